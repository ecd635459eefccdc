#pragma once

#include "ui/pedals/SolmeaPadPedal.h"
#include "ui/pedals/SolmeaReverbPedal.h"
#include "engine/state/VedizurProcessor.h"
#include "ui/nordeditor/NordPresetLibrary.h"
#include "ui/nordeditor/NordProgramChip.h"
#include "ui/nordeditor/NordProgramList.h"
#include "ui/nordeditor/NordQuickMix.h"
#include "ui/nordeditor/NordQuickPresets.h"
#include "ui/nordeditor/programmemory/NordProgramMemoryOperations.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/formats/NordStage4Program.h"
#include "ui/nordpanel/NordStage4FaithfulCanvas.h"
#include "ui/toast/StageToast.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace belvarion::nord
{

/** The full-size editor of one engine channel that plays a Nord Stage 4 sound: a header bar, the drawn instrument
    (the canvas), the studio controls of ORGAN, PIANO, SYNTH / PAD and FX & SPLITS, the expression pedal bar and the
    reverb and pad pedals. It keeps no copy of the sound: a 15 Hz timer mirrors the engine into the controls and the
    canvas, and every control writes through engine operations or host-parameter attachments.

    A template over the engine; the product instantiates it only on VedizurProcessor (the member definitions live in
    the NordStageEditorOverlay*.cpp files, which instantiate it there). Everything runs on the message thread. */
template <typename Engine>
class NordStageEditorOverlay : public juce::Component, public juce::Timer
{
public:
    using Canvas = NordStage4FaithfulCanvas<Engine>;
    using QuickPresetEntry = belvarion::nord::QuickPresetEntry;
    using Stage4ProgramItem = belvarion::nord::Stage4ProgramItem;
    using PresetLibItem = belvarion::nord::PresetLibItem;

    /** The on-screen expression pedal: a slim bar whose position goes to the engine as controller 11 on MIDI
        channel 1, like a physical expression pedal. The refresh writes `value` directly, which never sends. */
    class PedalBar : public juce::Component, public juce::SettableTooltipClient
    {
    public:
        ~PedalBar() override = default;
        void mouseDown (const juce::MouseEvent& e) override { setFromPointer (e.getPosition().x); }
        void mouseDrag (const juce::MouseEvent& e) override { setFromPointer (e.getPosition().x); }
        void paint (juce::Graphics&) override;

        /** The value a pointer at `x` in a bar `width` wide stands for, 0..127 (halves to even). */
        static int valueAt (int x, int width) noexcept;

        std::function<void (int)> onValueChanged;
        int value = 0;

    private:
        void setFromPointer (int x);
    };

    NordStageEditorOverlay (Engine& processor, int channel);
    ~NordStageEditorOverlay() override;

    //==============================================================================
    // Owner hooks, set by the console right after construction; an empty hook is skipped.
    std::function<void()> onCloseRequest;
    std::function<void (int)> onImportRequest;
    std::function<void()> onEngineChanged;
    std::function<void()> onProgramsChanged;

    Engine& processor;
    const int channel;

    int organLayer = 0, pianoLayer = 0, synthLayer = 0;
    int filterAttachmentLayer = -1, filterAttachmentSubLayer = -1;
    int eqAttachmentLayer = -1, eqAttachmentSection = -1, eqAttachmentSubLayer = -1;
    bool detached = false;
    bool refreshing = false;
    bool sectionChosenByUser = false;
    bool consoleMode = false;
    bool fullNordMode = false;
    juce::WeakReference<juce::Component> homeParent;
    bool compactPanels = false;
    int currentSection = 1;
    bool pianoIsElectricOrClav = false;
    bool stringResAvailable = true;
    bool pedalNoiseAvailable = true;
    int activeVoiceCount = 0;
    int pianoCategory = 0;
    /** The section sliders' ratios, pins and references. */
    NordQuickMix quickMix;
    juce::String programText { "Nord Stage 4" };
    juce::String engineInfoText { "Nord Piano Library" };
    juce::String pianoText { "Zezer Irero" };
    juce::String splitText { "FULL KEYBOARD" };
    std::vector<QuickPresetEntry> quickPresets;
    std::vector<Stage4ProgramItem> stage4Programs;
    std::vector<Stage4ProgramItem> liveStage4Programs;
    bool programMemoryHasList = false;
    /** The program-memory panel, its undo steps, STORE AS and the backup job (created by the constructor). */
    std::unique_ptr<NordProgramMemoryOperations> programMemory;
    std::vector<PresetLibItem> presetLibrary;
    int presetLibrarySection = -1;
    bool presetLibraryOneLayer = false;
    bool presetLibraryAuditioned = false;
    int presetLibraryIndex = 0;
    NordStage4Program presetLibrarySnapshot;
    juce::String presetLibrarySnapshotName;
    Canvas canvas;
    juce::Rectangle<int> headerArea, canvasArea, pedalCaptionArea;
    std::array<juce::Rectangle<int>, 4> panelAreas;
    juce::Rectangle<int> pianoPhotoArea;
    std::array<juce::Rectangle<int>, 3> rowLabelAreas, quickMixLabelAreas;
    juce::TextButton prevButton, nextButton;
    NordProgramChip programsButton;
    juce::TextButton catalogButton, consoleButton, fullNordButton, midiLearnButton, wholeViewButton;
    int lastLearnSerial = 0;
    juce::TextButton sceneButton, releaseNotesButton, auditionButton, importButton, backButton, panicButton, moreButton;
    std::array<bool, 7> headerOverflow {};
    juce::TextButton camButton;
    PedalBar pedalBar;
    SolmeaReverbPedal reverbPedal;
    juce::TextButton reverbButton;
    bool reverbPedalShown = true;
    float reverbPedalPosition[2] { -1.0f, -1.0f };
    SolmeaPadPedal padPedal;
    juce::TextButton padButton;
    bool padPedalShown = true;
    float padPedalPosition[2] { -1.0f, -1.0f };
    bool pedalsPaired = false;
    juce::WeakReference<juce::Component> studioNavButton;
    std::array<juce::TextButton, 4> sectionButtons;
    std::array<juce::TextButton, 3> layerButtons;
    std::array<juce::Slider, 3> quickMixSliders;
    std::array<juce::TextButton, 6> voicingButtons;
    std::array<juce::TextButton, 3> touchButtons;
    std::array<juce::TextButton, 4> dynCompButtons;
    std::array<juce::TextButton, 4> unisonButtons;
    juce::TextButton stringResButton, softReleaseButton, pedalNoiseButton;
    juce::Slider resLevelSlider;
    std::array<juce::TextButton, 6> pianoCategoryButtons;
    juce::TextButton prevModelButton, nextModelButton, sampleEditorButton;
    std::array<juce::TextButton, 4> synthEngineButtons;
    juce::TextButton prevWaveButton, nextWaveButton, filterOnButton, sampleBrightButton;
    std::array<juce::TextButton, 6> filterTypeButtons;
    juce::Slider cutoffSlider, resonanceSlider, envAmountSlider;
    juce::Slider attackSlider, decaySlider, releaseSlider, oscCtrlSlider;
    std::array<juce::TextButton, 6> organModelButtons;
    std::array<juce::Slider, 9> drawbarSliders;
    juce::TextButton percOnButton, percThirdButton, percFastButton, percSoftButton, vibChorusButton, rotaryStopButton,
        rotarySlowButton, rotaryFastButton;
    juce::Slider rotaryDriveSlider;
    std::array<juce::TextButton, 5> fxButtons;
    std::array<juce::Slider, 5> fxAmountSliders;
    juce::TextButton splitOnButton, splitLowButton, splitMidButton, splitHighButton, xfadeButton, transposeDownButton,
        transposeUpButton, eqOnButton;
    juce::Slider eqBassSlider, eqMidSlider, eqMidFreqSlider, eqTrebleSlider;
    std::unique_ptr<juce::ButtonParameterAttachment> eqOnAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> eqBassAttachment, eqMidAttachment, eqMidFreqAttachment,
        eqTrebleAttachment;
    std::unique_ptr<juce::ButtonParameterAttachment> filterOnAttachment, sampleBrightAttachment;
    std::unique_ptr<juce::SliderParameterAttachment> cutoffAttachment, resonanceAttachment, envAmountAttachment;

    //==============================================================================
    // Construction helpers and the shared looks.
    static void configureLedButton (juce::TextButton&, const juce::String& text, const juce::String& tooltip);
    static void setLedButtonActive (juce::TextButton&, bool on, bool enabled);
    static void styleSubLayerButton (juce::TextButton&, int index, bool selected, bool on, bool compact);

    // Text formatters of the studio panels.
    static juce::String formatSplitNoteName (int note);
    static juce::String formatHzValue (double value);
    static juce::String formatDbValue (double value);

    //==============================================================================
    // Refresh from the engine.
    void refreshStateFromEngine();
    /** The snapshot the refresh hands the canvas (public for the refresh's own tests and the benchmark). */
    typename Canvas::DisplaySnapshot buildDisplaySnapshot();
    /** The section's LAYER buttons, from the snapshot's on flags. */
    void styleLayerButtons (const typename Canvas::DisplaySnapshot&, bool narrow);
    /** The unison row's LEDs for a unison setting (clamped 0..3). */
    void showUnisonLeds (int unison);
    /** The piano rows (timbre, touch, compression, unison in the piano section, the three switches) and the
        snapshot's piano fields from one set of settings; the switches use `stringResAvailable` and
        `pedalNoiseAvailable` as they stand. */
    void showPianoRows (typename Canvas::DisplaySnapshot&, int timbre, int touch, int dynComp, int unison, bool stringRes,
                        bool softRelease, bool pedalNoise);
    /** True when the overlay counts as narrow for the texts the refresh composes: 1 ≤ width ≤ 859. */
    static bool isNarrowForText (int width) noexcept { return (unsigned) (width - 1) < 859u; }

    //==============================================================================
    // Lifecycle.
    void determineInitialSection();
    void rebindHostParameterAttachments (int synthChannel, int eqChannel);
    void resetParameterAttachments();
    void setFullNordMode (bool on);
    void liftToWindow (bool on);
    void detachFromProcessor();

    //==============================================================================
    // Effect target and panel commands.
    std::pair<int, int> currentFxTargetSecAndSub() const;
    NordLayerFxState readCurrentTargetFx() const;
    /** The effect target's state for an edit that writes it back: host EQ moves on the bound layer are taken into
        the program first, so the write keeps them. */
    NordLayerFxState readTargetFxForEdit();
    void handlePanelCommand (typename Canvas::PanelCmd command, int argument);
    void applyHardwareSynthKnobDelta (int knob, float delta);
    /** The canvas's EQ and glide knobs; delta is the turn as a fraction of the knob's travel. */
    void applyPanelKnob (typename Canvas::PanelKnob knob, float delta);
    void toggleHardwareFxUnit (int unit);
    void cycleFxUnitMode (int unit, int direction);
    void applyFxSliderValue (int index, float value);
    void applyVoicing (int index);
    void applyTouch (int index);
    void applyDynComp (int index);
    void applyUnison (int index);
    /** The unison the synth envelope knobs pass on: the instance playing the selected synth sub-layer (piano
        sub-layer outside the synth section), else the program's record, else 0. */
    int resolveCurrentUnison() const;
    void toggleStringResonance();
    /** RES LEVEL: the string-resonance level in percent (0..150) of the layer playing the selected piano sub-layer;
        a level above 1 % switches string resonance on. */
    void applyStringResonanceLevel (double percent);
    void toggleSoftRelease();
    void togglePedalNoise();

    //==============================================================================
    // Program lists, quick presets and the preset library (NordStageEditorOverlayPrograms.cpp): what the header,
    // the canvas's PROGRAMA controls, the panel commands and the arrow keys call.
    void rebuildQuickPresetList();
    void openStage4ProgramMenu();
    void openQuickPresetMenu();
    void stepStage4Program (int step);
    void stepPreset (int step);
    void selectStage4SlotInCurrentPage (int slot);
    int findCurrentStage4ProgramIndex (bool byNameToo) const;
    /** The program chip's text: the running program's place and name, "Programas" when none is shown yet. */
    juce::String programChipText() const;
    ProgramChipSession programChipSession() const;
    /** Acts on the PROGRAMAS menu's chosen item id (0 or below: dismissed), against the lists as they stand now. */
    void handleStage4ProgramMenuResult (int result);
    /** Replaces `presetLibrary` with the presets of a section (0 organ, 1 piano, any other value synth). */
    void rebuildPresetLibrary (int section);
    /** Hands the preset library's browse state to the canvas's browse line; repaints the canvas only on a change. */
    void publishPresetBrowse();
    /** Auditions the library item at `presetLibraryIndex` into the channel's program (the section, or the focused
        layer in one-layer mode); a preset that cannot be read leaves the program as it was. Then publishes. */
    void loadPresetLibraryItem();
    /** Asks for a listed program in the channel; false when the load was refused at once. The program is read on
        the engine's library pool and the editor goes on from it when it lands; `landed` is told then whether it
        loaded, unless a newer load took the channel first or the editor went away. */
    bool loadStage4Item (Stage4ProgramItem item, std::function<void (bool)> landed = {});
    void loadQuickPresetAt (size_t index);
    int findCurrentPresetIndex() const;
    void refillProgramLists();
    /** The program list and the Live list from program memory and the Nord folders and bundles (message thread);
        true when program memory keeps its own list. Also used by the picker's bundle import. */
    static bool collectStage4Programs (std::vector<Stage4ProgramItem>& programs, std::vector<Stage4ProgramItem>& live)
    {
        return NordStage4ProgramLists::collectStage4Programs (programs, live);
    }
    /** The one bank 0..7 every program of a bundle lies in, or −1. */
    static int singleBankOfBundle (const juce::File& bundle) { return NordStage4ProgramLists::singleBankOfBundle (bundle); }
    /** Opens the section preset library (0 organ, 1 piano, 2 synth; one layer only for piano and synth); the same
        request again closes it, another one switches without restoring. */
    void enterPresetLibrary (int section, bool oneLayer);
    /** Closes the library; unless `keep`, restores the section as it was when the library opened, when an item was
        loaded meanwhile and the same program still plays. */
    void exitPresetLibrary (bool keep);
    // Program memory, STORE AS and backup.
    void openStoreAs();
    void refreshProgramMemoryPanel();
    void openProgramMemoryPanel();
    void confirmEmptyProgramMemory();
    void storeActiveProgramAt (int bank, int slot);
    void saveProgramBackup();
    void openStageOverflowMenu();
    /** What a "Mais ▾" item does (ids as the menu gives them): the click of its header, section or layer button. */
    void runStageOverflowItem (int id);
    // Header and quick-mix actions that build on the panel's control layer.
    void selectOrToggleSubLayer (int index);
    void lockQuickMixRatiosFromEngineIfUnpinned (int section);
    void applyQuickMixSectionLevel (int section, int level);
    void armMidiLearnFor (faithful::Id control, bool alternate);
    void syncMidiLearn();

    /** Mapped input with the editor open or hidden: a host parameter's new position 0..1 for a panel control (the
        layer faders and the drawbars), and a mapped MIDI action's press (mode 1, or 2 with SHIFT) or dial step
        (mode 3 down, 4 up). Both edit the running program through the canvas and end in a refresh. */
    void applyMappedPanelValue (faithful::Id control, float value);
    void pressMappedPanelControl (faithful::Id control, int mode);

    //==============================================================================
    // "▶ Ouvir" (NordStageEditorOverlayAudition.cpp).
    /** Previews the Nord file of the effect target's layer (else the running program's source) through the engine's
        preview player; says on the overlay what is being prepared, or why nothing can play. */
    void auditionLoadedSound();
    /** The 15 Hz timer: follows the preview "▶ Ouvir" asked for until it plays or fails, and says which. */
    void watchAudition();
    /** Shows a short notice under the header and writes it to the log. */
    void showOverlayNotice (const juce::String& text);
    /** The overlay's short notice. */
    StageToast auditionNotice;

    /** Over the drawn instrument while the engine holds nothing (the canvas then names no sound and the keys play
        nothing): says so, and where a sound comes from. Never takes a press. */
    juce::Label nothingLoadedNotice;
    /** The last snapshot found nothing loaded: no layer has a name or a Nord instance, and no pad plays. */
    bool nothingLoaded = false;
    /** The notice's words for an overlay this wide. */
    static juce::String nothingLoadedText (int width);
    /** Shows or hides the notice and lays it over the top of the canvas. */
    void placeNothingLoadedNotice();
    /** The preview generation being followed (−1: none) and the name it is shown with. */
    int auditionWatchGeneration = -1;
    juce::String auditionWatchName;

    /** Performs a LIVE store the canvas still holds, before a program load or step moves to another program. */
    void flushPendingLiveStore() { canvas.flushPendingLiveStore(); }

    //==============================================================================
    // Layout (NordStageEditorOverlayLayout.cpp).
    void hideAllInteractiveControls();
    void layoutFullNord (juce::Rectangle<int> area, bool narrow);
    void layoutStageHeaderOverflow (bool shortHeight, bool narrow, bool stripHidden);
    void layoutPedals();
    static int layoutButtonStrip (juce::Rectangle<int> area, juce::TextButton* first, int count, int maxGap);
    static int layoutButtonPrtStrip (juce::Rectangle<int> area, juce::TextButton* const* buttons, int count, int maxGap);
    static void layoutKnobRow (juce::Rectangle<int> area, juce::Slider* const* sliders, int count, bool compactText);
    /** The same for sliders stored side by side. */
    static void layoutKnobRow (juce::Rectangle<int> area, juce::Slider* sliders, int count, bool compactText);

    //==============================================================================
    void paint (juce::Graphics&) override;
    /** The header bar: its gradient and lines, the "NORD" badge, the program title and the voice count. */
    void paintHeader (juce::Graphics&, bool narrow, bool shortWindow);
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void parentSizeChanged() override;
    void timerCallback() override;

    /** The buttons of the header, in the order they are added. */
    std::vector<juce::TextButton*> headerButtons();
    /** Where the header paints its "NORD" badge in the header as last laid out; the studio header keeps its
        controls off it. */
    juce::Rectangle<int> nordBadgeArea() const;

private:
    /** The place the running program stores for itself (its container header's bank and slot, clamped as the
        program list clamps them): shown when the program is not in the list, as for a program inside a bundle. */
    juce::String storedProgramLocation() const;

    /** The program-memory panel as a component while it is open, else null. */
    juce::Component* programMemoryPanelComponent() const;
    void buildHeaderButtons();
    void buildPedals();
    void buildSectionControls();
    /** The split, transpose and organ switch actions (NordStageEditorOverlayActions.cpp). */
    void installSectionActions();
    void installCanvasHooks();
    bool hasProgramSession() const;
    /** Copies what the EQ and filter host parameters hold into the session before its selection or scene moves. */
    void pushHostEditsIntoSession();
    /** The Nord source file path and entry of an engine layer, copied under the engine's names lock. */
    std::pair<juce::String, juce::String> channelNordSource (int layer) const;
    /** Where the session's program came from: its source file (else the Nord file of the anchor layer) and the
        bundle entry path. */
    std::pair<juce::File, juce::String> activeProgramSource() const;
    /** The steps every load shares (pending LIVE store, mouse notes, attachments, quick-mix memory), then the load
        on the library pool. `then` runs when it hands back, still the channel's newest load, with the editor still
        there: true when it landed (the shared steps are taken again for the program that came in first). */
    bool loadIntoChannel (const juce::File& file, const juce::String& entryPath, const Stage4ProgramItem* program,
                          std::function<void (bool)> then);
    void prepareForLoad();
    /** What the editor asked the channel to load and has not landed yet: the steps go on from it as from what plays. */
    struct PendingChannelLoad
    {
        juce::File file;
        juce::String entryPath;
        bool program = false;    // a listed program (a session once it lands), else a catalogue entry
        int bank = 0, slot = 0;  // the program's stored place
        int request = 0;         // 0: none
    };
    PendingChannelLoad pendingLoad;
    int channelLoadRequests = 0;
    /** The editor's load while it is still on its way and still the channel's newest, else null. */
    const PendingChannelLoad* pendingChannelLoad() const;
    /** Whether the steps go through the program list: a program plays, or one is on its way to the channel. */
    bool stepsThroughPrograms() const;
    void closePresetLibrary();
    NordProgramMemoryOperations::Host makeProgramMemoryHost();
    void layoutStudio (juce::Rectangle<int> bounds);
    void layoutStudioPanels (juce::Rectangle<int> area, bool shortH, bool narrow);
    void layoutCompactPanels (juce::Rectangle<int> area, bool narrow);
    void writePanelParameterPositions();
    /** One piano setting: on the instance that plays the selected piano sub-layer (copied into the program), else
        on the program's piano layer; nothing without either. Ends with a refresh. */
    void editPianoSetting (const std::function<void (NordLayerInstance::PianoOverrides&)>& onInstance,
                           const std::function<void (NordPianoLayerState&)>& onProgram);

    JUCE_DECLARE_WEAK_REFERENCEABLE (NordStageEditorOverlay)
    JUCE_DECLARE_NON_COPYABLE (NordStageEditorOverlay)
};


} // namespace belvarion::nord

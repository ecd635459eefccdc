#pragma once

#include "nord/formats/NordLayerFxState.h"
#include "nord/formats/NordSplit.h"
#include "nord/formats/NordStage4Program.h"
#include "ui/nordpanel/PanelArtwork.h"
#include "ui/nordpanel/PanelCanvasView.h"
#include "ui/nordpanel/PanelState.h"
#include "ui/nordpanel/StaticArtworkCache.h"
#include "model/PanelMap.h"
#include "nord/synth/maps/NordSynthMaps.h"
#include "model/PianoVisualState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace belvarion::nord
{

/** The on-screen Stage 4 front panel of one engine channel. It draws the instrument from the cached static artwork and
    the live state, turns pointer and wheel input into notes on the drawn keyboard and edits of the channel's running
    Nord program, and reports to its host (the editor overlay) through the hooks below; the engine never knows it.

    A template over the engine so that the edit layer can be exercised against a recording fake; the product uses it
    only as NordStage4FaithfulCanvas<VedizurProcessor>. Every member runs on the message thread. */
template <typename Engine>
class NordStage4FaithfulCanvas : public juce::Component, private juce::Timer
{
public:
    using View = canvasview::View;
    using Id = faithful::Id;

    enum class SectionFocus : int { Organ = 0, Piano = 1, Synth = 2 };
    enum class PanelKnob : int { EqBass = 0, EqMid, EqMidFreq, EqTreble, Glide };
    enum class PanelCmd : int
    {
        PianoTimbre = 0, PianoKbTouch, PianoDynComp, PianoUnison, PianoStringRes, PianoSoftRelease, PianoPedalNoise,
        SynthFilterOn, SynthOscPitch, SynthFilterType, SynthEngine, SynthWaveStep, SynthVoiceMode, SynthVibrato,
        SynthUnison, SampleEditor, EqOn, QuickPresets, PresetPage, Exit, EnterLibrary, LibraryStep, LibrarySlot,
        LibraryExit
    };

    /** What the overlay tells the panel to show; the canvas keeps its own copy, and its own edits write the few
        fields they change straight into it so the panel shows an edit before the next report. */
    using DisplaySnapshot = faithful::DisplaySnapshot;

    NordStage4FaithfulCanvas (Engine& engine, int engineChannel)
        : processor (engine), channel (engineChannel)
    {
        // Shown until the overlay's first report.
        snapshot.location = "A:11";
        snapshot.programName = "Nord Stage 4";
        snapshot.organText = "B3";
        snapshot.pianoName = "Grand";
        snapshot.synthName = "Synth";
        snapshot.synthInfo = juce::String::fromUTF8 ("SAMPLE  \xc2\xb7  LP24");
        snapshot.layerOn = { false, false, true, false, false, false, false };
        snapshot.layerLevel = { 100, 100, 100, 100, 100, 100, 100 };
        snapshot.drawbars = { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
        snapshot.kbTouch = 1;
        snapshot.eqMidFreq = 0.5f;
        snapshot.fxTargetSection = 1;

        setOpaque (false);
        startTimerHz (timerHz);
    }

    ~NordStage4FaithfulCanvas() override
    {
        stopTimer();
        releaseAllMouseNotes();
    }

    //==============================================================================
    // Hooks, set by the host right after construction; an empty hook is skipped.
    std::function<void (SectionFocus)> onSectionFocus;
    std::function<void (int section, int sub)> onSubLayerSelect;
    std::function<void()> onOpenProgramMenu;
    std::function<void (int steps)> onProgramStep;
    std::function<void (int slot)> onProgramSlot;
    std::function<void()> onStoreAs;
    std::function<void (const juce::File&)> onProgramStored;
    std::function<void()> onEdited;
    std::function<void (int knob, float delta)> onSynthKnob;
    std::function<void (int knob, float delta)> onFxKnob;             // never fired by the canvas
    std::function<void (int unit)> onFxUnitToggle;                    // never fired by the canvas
    std::function<void (int unit, int direction)> onFxUnitCycle;      // never fired by the canvas
    std::function<void (PanelCmd, int)> onPanelCommand;
    std::function<void (PanelKnob, float delta)> onPanelKnob;
    std::function<void (const std::function<void (NordLayerFxState&)>&)> onFxEdit;
    std::function<void()> onLayersChanged;
    std::function<void (Id, bool secondFunction)> onMidiLearn;

    //==============================================================================
    // Host-set state.
    bool twoRowAllowed = false;
    float pedalReserveLeft = 0.0f, pedalBlockRight = 0.0f;
    bool pedalBlockFixed = false;
    int libraryBrowse = -1;
    /** The preset-library browse the overlay publishes while `libraryBrowse` ≥ 0: whether one layer is browsed, whether
        nothing has been loaded yet in this browse, the item's name and its position line. */
    bool libraryBrowseSingleLayer = false, libraryNothingLoaded = false;
    juce::String libraryItemName, libraryPosition;
    /** MIDI-learn display, written by the host: the armed control, its caption and whether it was confirmed. */
    bool learnMode = false;
    Id learnTargetId = 0;
    juce::String learnText;
    bool learnConfirmed = false;
    double learnShownAt = 0.0;
    DisplaySnapshot snapshot;

    /** The engine's published key-state record (the host passes the one the engine feeds); null draws no keys. */
    void setKeyState (std::shared_ptr<PianoVisualState> state) { keyState = std::move (state); }

    /** Takes the host's new snapshot; repaints and answers true only when the snapshot or the panel-state signature
        changed. An unchanged report costs one comparison and one signature and allocates nothing. */
    bool updateDisplaySnapshot (const DisplaySnapshot&);

    /** A 64-bit hash of every rotary control's drawn position (MASTER LEVEL aside) and every LED's shown colour. */
    std::uint64_t panelStateSignature() const;
    std::uint64_t lastPanelSignature = 0;

    /** A mapped controller value 0..1 (clamped) for a continuous control: a layer fader, a drawbar or a rotary control.
        A value that would change nothing is dropped before any engine call. */
    void setMappedValue (Id, float value);

    /** A mapped note or button on a control: its press, or with `shifted` its SHIFT function (on a rotary control only
        the master-clock sync toggle). */
    void pressMapped (Id, bool shifted);

    /** Where a rotary control is drawn, 0..1; 0.5 for an Id that is no rotary control. */
    float knobNorm (Id) const;

    /** The readout split into label and value, with the control's normalised value (−1 when it has none) and whether
        its bar is centred. */
    void hudLabelAndValue (juce::String& label, juce::String& value, float& norm, bool& bipolar) const;
    float hudNorm (bool& bipolar) const;

    /** The PROGRAMA button (0..7) the displayed location selects, or −1. */
    int currentProgramButton() const;

    /** What the LED rules read from the canvas and the engine now. */
    faithful::LedInputs ledInputs() const;

    /** A free rectangle around the drawn instrument for the overlay's pedals, in canvas pixels, inset by 8. */
    struct PedalArea
    {
        juce::Rectangle<int> area;
        bool below = false; // under the instrument: pedals stand against its top edge
    };

    juce::Rectangle<int> getPedalRestArea() const;
    std::vector<PedalArea> getPedalFreeAreas() const;

    /** Live painters, in photo space (public so tests can paint them into an image). */
    void paintControlsLive (juce::Graphics&) const;
    void paintFadersAndDrawbars (juce::Graphics&) const;
    void paintProgramOled (juce::Graphics&) const;
    void paintSynthOled (juce::Graphics&) const;
    void paintKeysLive (juce::Graphics&) const;
    void paintSplitMarkers (juce::Graphics&) const;
    void paintDynamicPanel (juce::Graphics&);

    /** Performs a LIVE store that is still waiting, at once. The host calls it before it loads or steps a program, so
        that an edit made less than 1.5 s before is stored into the program it was made on, not into the next one. */
    void flushPendingLiveStore()
    {
        if (liveStoreDueMs > 0.0)
            performLiveStore();
    }

    /** The host calls it before it goes away: stores what is pending, releases held notes and stops all refresh. */
    void detach()
    {
        if (detached)
            return;

        flushPendingLiveStore();
        releaseAllMouseNotes();
        detached = true;
        stopTimer();
    }

    //==============================================================================
    View computeView() const
    {
        canvasview::ViewInputs in;
        in.pixelScale = pixelScale;
        in.twoRowAllowed = twoRowAllowed;
        in.pedalReserveLeft = pedalReserveLeft;
        in.pedalBlockRight = pedalBlockRight;
        in.pedalBlockFixed = pedalBlockFixed;
        return canvasview::computeView (getLocalBounds().toFloat(), in);
    }

    bool hudIsContinuous() const { return canvasview::isContinuousHud (hudControl); }
    static juce::Rectangle<float> controlScreenRect (const View& v, Id id) { return canvasview::controlScreenRect (v, id); }
    static juce::String noteName (int note) { return canvasview::noteName (note); }
    static juce::String knobTitle (Id id) { return canvasview::knobTitle (id); }

    /** Screen areas of the overlays and of the regions the refresh repaints (empty when there is nothing). */
    juce::Rectangle<float> panelArea (const View&) const;
    juce::Rectangle<float> hoverTagRect (const View&, Id, const juce::Font&) const;
    juce::Rectangle<int> hoverArea (const View&, Id) const;
    static juce::Rectangle<int> bayArea (const View&);
    static juce::Rectangle<int> masterArea (const View&);
    juce::Rectangle<float> chipBox (const View&) const;
    juce::Rectangle<float> learnTargetArea (const View&, juce::Rectangle<float>* ring, juce::Rectangle<float>* caption) const;

    /** Marks the cached artwork bands the current view draws as used (building them when `force` or showing) and
        lets the cache release the bands idle for 15 s. */
    void refreshStripUse (bool force);

    void showHud (const juce::String& text)
    {
        hudText = text;
        hudAlpha = 1.0f;
        hudShownAt = now();
        repaint();
    }

    /** After an edit of the running program: re-arms the LIVE store, tells the host, repaints. */
    void notifyMutated()
    {
        rearmLiveStore();
        if (onEdited) onEdited();
        repaint();
    }

    void selectSection (SectionFocus s)
    {
        if (s == focus)
            return;

        focus = s;
        if (onSectionFocus) onSectionFocus (s);
        repaint();
    }

    void selectSectionAndSub (int section, int sub)
    {
        if (section == 2) synthSub = juce::jlimit (0, 2, sub);
        else if (section == 1) pianoSub = sub >= 1 ? 1 : 0;
        else if (section == 0) organSub = sub >= 1 ? 1 : 0;

        if (section >= 0 && section <= 2)
            selectSection ((SectionFocus) section);

        if (onSubLayerSelect) onSubLayerSelect (section, sub);
    }

    void releaseAllMouseNotes()
    {
        if (mouseNote >= 0)
            inject (juce::MidiMessage::noteOff (1, mouseNote, (juce::uint8) 0));

        mouseNote = -1;

        for (int n = 0; n < 128; ++n)
            if (latchedNotes[(size_t) n])
            {
                latchedNotes[(size_t) n] = false;
                inject (juce::MidiMessage::noteOff (1, n, (juce::uint8) 0));
            }

        if (pitchTouched)
        {
            pitchTouched = false;
            inject (juce::MidiMessage::pitchWheel (1, 8192));
        }
    }

    //==============================================================================
    // Pointer input (NordStage4FaithfulCanvasInput.h), public for the host's mapped controls and for tests.
    void handlePointerDownAt (juce::Point<float>, const juce::ModifierKeys&);
    void handlePointerDragAt (juce::Point<float>, const juce::ModifierKeys&);
    void handlePointerUp();
    void handleWheelDeltaAt (juce::Point<float>, float dy);
    /** A touch that lands between controls moves onto the nearest one when it is clearly the nearest. */
    juce::Point<float> resolveTouchPos (juce::Point<float>) const;
    /** Starts a touch-and-hold on a control with a second function; false when the touch is an ordinary press. */
    bool beginTouchHold (juce::Point<float>, const juce::ModifierKeys&);

    //==============================================================================
    // Edit layer (NordStage4FaithfulCanvasEdits.h).
    void handleButtonPress (Id, const juce::ModifierKeys&);
    bool toggleMasterClockSync (Id);
    void knobDelta (Id, float delta);
    void encoderStep (Id, int steps);
    void synthKnob (int index, float delta);
    juce::String encoderValueText (int encoder) const;
    juce::String morphHud (const char* label) const;

    /** The mirror's telemetry pass: keys, wheels and the heads-up fade. */
    void syncTelemetryNow();

    //==============================================================================
    // State read by tests and the host.
    Engine& processor;
    const int channel;
    bool detached = false;
    int organSub = 0, pianoSub = 0, synthSub = 0;
    bool liveMode = false;
    double liveStoreDueMs = 0.0;
    SectionFocus focus = SectionFocus::Piano;
    float pixelScale = 1.0f;
    bool pixelScaleKnown = false;
    juce::Rectangle<float> visiblePhotoRect;
    int pressRow = 0;
    std::array<bool, 88> keyHeld {}, keySounding {};
    std::array<int, 88> keyStrikes {};
    std::array<float, 88> keyFlash {};
    bool keysPrimed = false;
    std::array<bool, 128> latchedNotes {};
    float pitchStickValue = 0.0f, modWheelValue = 0.0f, masterLevelValue = 0.8f;
    int dragMode = 0;
    Id pressedId = 0, activeId = 0, hoveredId = 0;
    int mouseNote = -1;
    bool pitchTouched = false;
    juce::Point<float> pressPoint, lastPoint;
    float faderGrab = 0.0f, dialRemainder = 0.0f, knobRemainder = 0.0f;
    bool holdPending = false, holdDeferred = false;
    juce::Point<float> holdStart, touchOffset;
    int holdSerial = 0;
    juce::String hudText;
    float hudAlpha = 0.0f;
    double hudShownAt = 0.0;
    Id hudControl = 0;
    int timerHz = 30;

    int morphSource = -1;
    int synthPage = 0;
    double lastClockTapMs = 0.0, clockTapAverageMs = 0.0, lastDelayTapMs = 0.0;
    int rememberedFxMasks[3][3] {};
    int lastSoloKind = 0;
    float programDialAngle = 0.0f, pianoModelDialAngle = 0.0f;

    /** The clock of every time rule here; tests replace it. */
    std::function<double()> clock;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override { repaint(); }
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;

    StaticArtworkCache artwork;

private:
    std::shared_ptr<PianoVisualState> keyState;

    double now() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }
    void inject (const juce::MidiMessage& m) { processor.injectLiveMidiMessage (m); }

    void rearmLiveStore()
    {
        if (liveMode)
            liveStoreDueMs = now() + 1500.0;
    }

    void performLiveStore()
    {
        liveStoreDueMs = 0.0;
        juce::String message;
        const auto file = processor.storeNordProgram (message, -1, -1);
        showHud ("LIVE " + message);
        if (file != juce::File() && onProgramStored) onProgramStored (file);
    }

    int subOf (int section) const { return section == 0 ? organSub : section == 1 ? pianoSub : synthSub; }
    static int slotOf (int section, int sub) { return section == 0 ? sub : section == 1 ? 2 + sub : 4 + sub; }

    const NordStage4Program* activeProgram() const;
    /** Sends an overlay command. The commands that change the sound (0 to 14 and EqOn) are program edits the overlay
        performs: with LIVE MODE on they re-arm the store like every other edit; navigation, presets and the library
        do not. */
    void command (PanelCmd c, int arg)
    {
        if (onPanelCommand) onPanelCommand (c, arg);

        const int code = (int) c;
        if (code <= (int) PanelCmd::SynthUnison || c == PanelCmd::EqOn)
            rearmLiveStore();
    }
    void fxEdit (std::function<void (NordLayerFxState&)> m) { if (onFxEdit) onFxEdit (m); }
    template <typename Mutator> void synthEdit (Mutator&&);

    void layerButton (int section, int sub);
    void octaveButton (int section, int direction);
    void setOrganModel (int model);
    void vibCycleButton (int direction);
    void percEdit (bool on, bool third, bool fast, bool soft, const char* text);
    void setPianoBank (int bank);
    void tapMasterClock();
    void soloToggle (int kind);
    void organPresetButton (bool force);
    void fxTarget (int section);
    void tapDelay();
    void splitButton();
    void layerEffects();
    bool pressOrganPiano (Id, bool plain, int direction);
    bool pressProgramMaster (Id, bool plain, int direction, const juce::ModifierKeys&);
    bool pressSynth (Id, bool plain, int direction, const juce::ModifierKeys&);
    bool pressEffects (Id, bool plain, int direction);
    void typeCycle (int unit);

    int velocityAt (int note, float photoY) const;
    void writeBackLayer (int section, int sub, int level);
    void applyFaderFromPhotoY (Id, float y);
    void applyDrawbarFromPhotoY (int k, float y);
    void applyPitchStick (juce::Point<float>);
    void applyModWheel (juce::Point<float> photo);
    void fireTouchHold();
    void setHover (Id);
    juce::RangedAudioParameter* volumeParameter() const
    {
        return channel >= 0 && channel < 14 ? processor.layers[(size_t) channel].vol : nullptr;
    }

    void paintRow (juce::Graphics&, const juce::Rectangle<float>& clip, const juce::Rectangle<float>& mapping,
                   const juce::Rectangle<float>& stripClip);
    bool inPaintArea (const juce::Rectangle<float>&) const;
    float encoderBarValue (int encoder) const;
    void paintRowGlyph (juce::Graphics&, int row, juce::Rectangle<float>, float lineWidth) const;
    void paintHoverTag (juce::Graphics&, const View&) const;
    void paintValueChip (juce::Graphics&, const View&) const;
    void paintLearnTarget (juce::Graphics&, const View&) const;
    int faderSection = 0, faderSub = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NordStage4FaithfulCanvas)
    JUCE_DECLARE_NON_COPYABLE (NordStage4FaithfulCanvas)
};

} // namespace belvarion::nord

#include "ui/nordpanel/NordStage4FaithfulCanvasEdits.h"
#include "ui/nordpanel/NordStage4FaithfulCanvasInput.h"
#include "ui/nordpanel/NordStage4FaithfulCanvasPaint.h"
#include "ui/nordpanel/NordStage4FaithfulCanvasLive.h"

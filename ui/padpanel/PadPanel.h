#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class PadProcessor;

/** The player page of the continuous pad ("Pad Contínuo"): a small floating panel over the main window with the
    twelve tone tiles (C .. B, three across and four down), volume and cut-off knobs, "Parar", "Editar" and a close
    button. A tile starts, switches or stops the pad's key according to the tone's trigger mode; each tone can also
    have a computer key and a learned MIDI key. Each tile has a menu of per-tone settings.

    The panel refers to one `PadProcessor` (not owned, may be null: every operation that needs it then does
    nothing). It talks to the pad only through the pad's atomics (`selectedKey`, `lastKey`, `gain`), its two
    parameters, `loaderWakeEvent` and the per-tone `tomSettings`.

    Message thread only. */
class PadPanel : public juce::Component,
                 private juce::Timer
{
public:
    /** One MIDI key mapped to a tone or to stop, for display only. */
    struct TeclaMapeada
    {
        juce::String rotulo;          // note name with octave ("+" when several keys); empty when none is mapped
        bool tecladoLigado = true;    // false when the key belongs to a keyboard that is not connected now
        int nota = -1;                // MIDI note, -1 unknown
        int canal = 0;                // MIDI channel, 0 unknown
        juce::String dispositivo;     // input keyboard's name
    };

    /** A learned controller button per tone (and one for stop), written by the main window. */
    struct BotaoDeCC
    {
        bool mapeado = false;   // a learned pad or pedal button drives this tone
        bool trava = false;     // that button latches
    };

    /** What a panel of a given size lays out (pure, so the numbers can be checked without a window). */
    struct Layout
    {
        bool compact = false;
        juce::Rectangle<int> title, display, volumeKnob, volumeLabel, cutoffKnob, cutoffLabel, stopButton,
            editButton, closeButton, closeHitArea;
        std::array<juce::Rectangle<float>, 12> tiles;
    };

    /** How the current tone was last set. */
    enum ToneOrigin { originNone = 0, originPanel = 1, originComputerKey = 2, originOutside = 3 };

    explicit PadPanel (PadProcessor* processor);
    ~PadPanel() override;

    //==============================================================================
    // Hooks installed by the main window; each is called only when set.
    std::function<void()> onClose;
    std::function<void (int target)> onLearnTone;          // learn mode: a tone 0..11, or -1 for stop
    std::function<void (int tone)> onRequestLearnTone;     // "Aprender MIDI para este tom…" outside learn mode
    std::function<void()> onStateChanged;                  // the pad's source changed through the panel
    std::function<void (int tone, bool latching)> onCcButtonModeChanged;

    //==============================================================================
    void refreshState();
    /** The host gave up a tone the pad could not play and chose the pad's key again (the key that still sounds, or
        none): the panel shows that key, with the origin it had when it was shown before. */
    void tomRecusado();
    void refreshFromProcessor();
    void setMidiLearnMode (bool on);
    void setTeclasMapeadas (const std::array<TeclaMapeada, 12>& tones, TeclaMapeada stop);
    void atualizarFocoDeTeclado();

    int tomEm (juce::Point<float> point) const;
    static juce::String noteName (int tone);
    juce::String textoDaTeclaDoComputador (int tone) const;

    void select (int tone);
    void handleUserSelection (int tone);
    void marcarPressionado (int tone);
    /** The end of a mouse press from one input source: ends a hold in "Enquanto pressionado" that this source
        started (a release from another pointer leaves it playing). */
    void liberarMouse (int sourceIndex);
    void atualizarHover (int tone);

    /** The tone menu: built fresh on every call (the bundle entry list with it), shown asynchronously. */
    void mostrarMenuDoTom (int tone);
    juce::PopupMenu construirMenuDoTom (int tone);
    void aplicarEscolhaDoMenu (int tone, int id);

    /** Lets the user pick a Nord pad file and installs it; reports the result to `done` when set. Until
        `nordPadImporter` is installed the import reports false. */
    void importarPadNord (std::function<void (bool)> done);

    /** How a Nord pad import runs (the file dialog, the library folders and the pad's reader), installed by the
        main window (belvarion::padpanel::criarImportadorPadNord). It receives the processor and the completion. */
    std::function<void (PadProcessor&, std::function<void (bool)>)> nordPadImporter;

    static Layout computeLayout (int width, int height, bool desktopControls);
    static juce::String volumeText (double value);
    static juce::String cutoffText (double value);

    //==============================================================================
    // Read by the main window and by tests.
    std::array<juce::Rectangle<float>, 12> areasDosTons;
    std::array<BotaoDeCC, 13> botoesDeCC;

    int getCurrentTone() const noexcept { return currentTone; }
    /** What the display says of the current tone: "● TOCANDO" ("● TOCANDO • MIDI" when it came from outside), or
        "NÃO TOCA" while the pad could not prepare it; empty while no tone is current. */
    juce::String textoDoEstado() const;
    int getToneOrigin() const noexcept { return toneOrigin; }
    int getHoverTone() const noexcept { return hoverTone; }
    int getPressedTone() const noexcept { return pressedTone; }
    int getToneAwaitingKey() const noexcept { return toneAwaitingKey; }
    bool isMidiLearnMode() const noexcept { return midiLearnMode; }
    bool isEditMode() const noexcept { return editMode; }
    bool isCompact() const noexcept { return compact; }
    int getTimerIntervalMs() const noexcept { return timerInterval; }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::Rectangle<float> getDisplayArea() const noexcept { return displayArea; }
    const std::array<TeclaMapeada, 12>& getTeclasMapeadas() const noexcept { return teclasMapeadas; }
    /** The entry paths of the bundle block of the last menu built. */
    const juce::StringArray& getBundleEntryPaths() const noexcept { return bundleEntryPaths; }

    juce::Slider volumeKnob, cutoffKnob;
    juce::Label volumeLabel, cutoffLabel;
    juce::TextButton stopButton, editButton, closeButton, closeHitArea;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    bool keyStateChanged (bool isKeyDown) override;
    void focusLost (FocusChangeType) override;
    void focusOfChildComponentChanged (FocusChangeType) override;
    void resized() override;

    /** One tick of the timer (public so tests can drive the animation clock). */
    void timerCallback() override;

private:
    void applyTimerRule();
    void repaintTile (int tone);
    void refreshKnobsFromProcessor();
    void refreshLabels();
    void updateStopButtonText();
    void endKeyHoldWhenFocusGone();
    int triggerModeOf (int tone) const;
    bool pressFlashPending() const;
    /** The current tone becomes `tone`; the one it replaces is remembered with its origin. */
    void showTone (int tone, int origin);
    /** The pad could not prepare the current tone's sound. */
    bool currentToneUnavailable() const;

    // Drawing (PadPanelPaint.cpp).
    void desenharDisplay (juce::Graphics&, bool desktop);
    void desenharPad (juce::Graphics&, int tone, bool desktop);
    juce::String customPadNameIfAny() const;

    PadProcessor* processor = nullptr;

    int currentTone = -1;
    int toneOrigin = originNone;
    int previousTone = -1;
    int previousOrigin = originNone;
    bool shownUnavailable = false;
    int hoverTone = -1;
    int pressedTone = -1;
    juce::uint32 flashEndMs = 0;
    int mouseHeldTone = -1;
    int mouseHeldSource = -1;
    int keyHeldTone = -1;
    int keyDown = 0;
    int toneAwaitingKey = -1;
    bool midiLearnMode = false;
    bool editMode = false;
    bool compact = false;
    bool dragging = false;
    juce::ComponentDragger dragger;
    int timerInterval = 0;
    juce::Rectangle<int> titleArea;
    juce::Rectangle<float> displayArea;

    std::array<TeclaMapeada, 12> teclasMapeadas {};
    juce::String stopKeyLabel;
    bool stopKeyConnected = true;
    juce::StringArray bundleEntryPaths;

    /** Adds the sub-menu of a bundle's usable entries (grouped by kind) when it has at least two. */
    void addBundleMenu (juce::PopupMenu& menu, const juce::File& bundle, const juce::String& currentSubpath);

    JUCE_DECLARE_WEAK_REFERENCEABLE (PadPanel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadPanel)
};

#pragma once

// The note monitor at the bottom of the main window: an 88-key keyboard lit by what is struck, held and
// sustained, the chord being played with its note names, and the sustain pedal with a count of sounding notes.
// It never receives MIDI: it samples the shared key-state model on a timer (30 Hz, 60 Hz while something moves),
// so the MIDI and audio threads never wait for drawing. The resting keyboard is drawn once into a picture.
// Message thread only.

#include "ui/look/ChordDetect.h"
#include "model/PianoVisualState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class PerformanceDock : public juce::Component,
                        public juce::SettableTooltipClient,
                        private juce::Timer
{
public:
    explicit PerformanceDock (std::shared_ptr<PianoVisualState> state);
    ~PerformanceDock() override;

    std::function<void()> onShowStagePanel;
    std::function<void()> onShowEffects;
    /** The "NORD STAGE 4" shortcut is drawn only while this is set (and its hook is). */
    bool mostrarBotaoNord = false;

    void paint (juce::Graphics&) override;
    void visibilityChanged() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    /** One tick at a time in milliseconds of the high-resolution clock (the timer calls it); true when the dock
        must repaint. */
    bool avancar (double nowMs);
    /** Forgets the strikes seen so far (what becoming visible does). */
    void sincronizarGolpes();

    struct Nota
    {
        int32_t golpes = 0;
        bool held = false, sounding = false;
        float heldLevel = 0.0f, soundingLevel = 0.0f, flash = 0.0f;
    };
    const Nota& nota (int note) const { return notas[(size_t) juce::jlimit (0, 127, note)]; }
    bool sustainOn() const noexcept { return sustain; }
    int timerRate() const noexcept { return rate; }
    const ChordDetect::Result& acorde() const noexcept { return tracker.result; }
    /** The number of sounding notes and its line ("Monitor MIDI", "1 nota", "n notas"). */
    int notasSoando() const;
    juce::String linhaDoPedal() const;
    juce::String nomesDasNotas() const;

    /** The areas of the last paint (empty when not drawn). */
    struct Areas
    {
        juce::Rectangle<int> harmony, nord, effects, keyboard, pedal;
    };
    Areas calcularAreas() const;
    const Areas& areasPintadas() const noexcept { return painted; }

    void paintHarmony (juce::Graphics&, juce::Rectangle<int>) const;
    void paintKeyboard (juce::Graphics&, juce::Rectangle<float>) const;
    void paintPedal (juce::Graphics&, juce::Rectangle<int>) const;
    void ensureRestingBedCached (juce::Rectangle<int>, float scale) const;
    void paintWhiteKey (juce::Graphics&, juce::Rectangle<float>, int note, float whiteWidth, float held, float lit,
                        float sustainedOnly) const;
    void paintBlackKey (juce::Graphics&, juce::Rectangle<float>, float held, float lit, float sustainedOnly) const;

    /** How many times the resting picture was drawn. */
    int restingBedRenders() const noexcept { return bedRenders; }

private:
    void timerCallback() override;
    void setRate (int hz);

    std::shared_ptr<PianoVisualState> state;
    std::array<Nota, 128> notas {};
    bool sustain = false;
    LiveChordTracker tracker;
    double lastTickMs = 0.0;
    int rate = 30;
    bool hoverNord = false;
    Areas painted;

    mutable juce::Image bed;
    mutable juce::Rectangle<int> bedBounds;
    mutable float bedScale = 0.0f;
    mutable int bedRenders = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformanceDock)
};

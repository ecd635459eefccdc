#pragma once

#include "ui/pedals/SolmeaReverbPedal.h"

#include <array>
#include <functional>

/** The on-screen stompbox of the continuous pad: a display, a one-octave keyboard (C ... B) that chooses the key in
    which the pad sounds, the VOLUME and CORTE (cut-off) knobs and an ON / OFF footswitch that starts the pad in its
    preset key or stops it.

    Like the reverb pedal it holds no audio state: twenty times a second it pulls a State snapshot through getState,
    repaints when anything changed, and reports every user action through the owner's function objects (an empty one
    is simply not called). It draws with the reverb pedal's shared operations.

    Message thread only. */
class SolmeaPadPedal : public juce::Component,
                       public juce::Timer
{
public:
    struct State
    {
        int key = -1;          // the key the pad sounds in, 0 (C) ... 11 (B); −1 while silent
        int footswitchKey = 0; // the key the footswitch starts
        bool installed = true; // pad content is available
        float volume = 0.6f;   // 0 ... 1: the pad gain 0 ... 1.5 over 1.5
        float cutoff = 1.0f;   // 0 ... 1: 1 is a fully open filter
    };

    struct Layout
    {
        juce::Rectangle<float> body, statusStrip, display, keysArea, brand, footswitch, led;
        std::array<juce::Rectangle<float>, 12> keys;  // C ... B
        std::array<juce::Rectangle<float>, 2> knobs, knobLabels; // VOLUME, CUTOFF
        float scale = 0.0f;
        bool wide = false;
    };

    enum Part
    {
        partNothing = 0,
        partBody = 1,
        partDisplay = 2,
        partVolume = 3,
        partCutoff = 4,
        partFirstKey = 5, // 5 ... 16
        partFootswitch = 17
    };

    enum Knob { volumeKnob = 0, cutoffKnob = 1 };

    static constexpr int numKeys = 12;
    static constexpr int knobShowMs = 1400;

    SolmeaPadPedal();
    ~SolmeaPadPedal() override;

    //==================================================================================================================
    std::function<State()> getState;
    std::function<void (int key)> onKeyChanged;               // −1 stops the pad
    std::function<void (int knob, float value)> onKnobChanged; // 0 VOLUME, 1 CUTOFF
    std::function<void()> onNotInstalled;
    std::function<void (juce::Rectangle<int> bounds)> onMoved;

    bool movable = true;

    /** Where a body drag may take the pedal, in the parent's coordinates; empty keeps it inside the parent. */
    juce::Rectangle<int> dragLimit;

    /** The millisecond counter the knob display times itself by (a test may replace it). */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    //==================================================================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    Layout computeLayout() const;
    int partAt (const Layout&, juce::Point<float>) const;

    /** VOLUME as the pad gain in per cent; CUTOFF in Hz or kHz (decimal comma), "aberto" at the top. */
    static juce::String knobText (int knob, float value);
    static const char* keyName (int key);

    void drawDisplay (juce::Graphics&, const Layout&, bool playing) const;
    void drawKeys (juce::Graphics&, const Layout&, bool playing) const;

    const State& getShownState() const noexcept { return shown; }
    int getPressedPart() const noexcept { return pressedPart; }
    int getShownKnob() const noexcept { return shownKnob; }

private:
    void setKnobValue (int knob, float value);
    void showKnob (int knob);
    void changeKey (int key);
    float knobValue (int knob) const noexcept { return knob == volumeKnob ? shown.volume : shown.cutoff; }

    State shown;
    int pressedPart = 0;
    juce::Rectangle<int> boundsAtPress;
    float knobValueAtPress = 0.0f;
    int shownKnob = -1;
    juce::uint32 shownUntil = 0;
    bool moved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolmeaPadPedal)
};

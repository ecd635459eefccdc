#pragma once

#include "ui/look/RoroVazuRozUder.h"

/** The knob that transposes a mixer channel in semitones. In the desktop shell a flat arc knob with the value in its
    centre; elsewhere a hardware-style knob with a ring of 25 LEDs (−12..+12), a pointer and a small amber display.
    Only the rotary slider differs from the default look. Stateless; message thread. */
class TransposeKnobLookAndFeel : public RoroVazuRozUder
{
public:
    TransposeKnobLookAndFeel() = default;

    /** The knob, then, on the hardware face, which has no focus look, the ring while it holds the keys. */
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;

    /** The small semitone display of the hardware face, centred in the area. */
    static void drawDisplay (juce::Graphics&, juce::Rectangle<float> area, juce::Slider&, float knobRadius);

    /** The slider's value as whole semitones, halves away from zero. */
    static int semitones (const juce::Slider&);

    /** Whether the LED of semitone i (−12..12) is lit for value v. */
    static bool ledLit (int i, int v);

    /** The colour of a lit LED: amber at 0, yellow above, orange below. */
    static juce::Colour ledColour (int i);

    /** The display number's colour for value v. */
    static juce::Colour displayColour (int v);

    /** "+n" above zero, the number alone otherwise. */
    static juce::String valueText (int v);

    /** The hardware face's size class: true (large) from a knob radius of 22. */
    static bool isLarge (float knobRadius) { return knobRadius >= 22.0f; }

private:
    void drawKnob (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                   float endAngle, juce::Slider&);
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's single short notice: a pill at the top of an area that hides itself 2.6 s after the last
    notice. It never takes clicks or keyboard focus, so it cannot get in the way of a player reaching for a control.
    Message thread. */
class StageToast : public juce::Component,
                   private juce::Timer
{
public:
    static constexpr int visibleMs = 2600;

    StageToast();

    /** Shows the text centred at the top of `area`, sized from `scale` (clamped to 0.44..1.4) and the text's
        width. A notice shown while another is up replaces it and restarts the 2.6 s. */
    void show (const juce::String& text, juce::Rectangle<int> area, float scale);

    const juce::String& getText() const noexcept { return text; }
    float getScale() const noexcept { return scale; }
    /** The font the notice is drawn in at the current scale. */
    juce::Font noticeFont() const;

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    juce::String text;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageToast)
};

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The main window's single short notice: a pill at the top of an area that hides itself 2.6 s after the last
    notice, or later for a longer text (a player reads it between two chords). A text wider than the area, or one
    with line breaks, takes up to `maximumLines` lines. It never takes clicks or keyboard focus, so it cannot get in
    the way of a player reaching for a control. Message thread. */
class StageToast : public juce::Component,
                   private juce::Timer
{
public:
    static constexpr int visibleMs = 2600;
    static constexpr int longestVisibleMs = 8000;
    static constexpr int maximumLines = 3;

    /** How long a text stays up: 2.6 s, and for a long text time to read it (at most 8 s). */
    static int visibleMsFor (const juce::String& text) noexcept;

    StageToast();

    /** Shows the text centred at the top of `area`, sized from `scale` (clamped to 0.44..1.4) and the text's
        width. A notice shown while another is up replaces it and restarts the 2.6 s. */
    void show (const juce::String& text, juce::Rectangle<int> area, float scale);

    const juce::String& getText() const noexcept { return text; }
    float getScale() const noexcept { return scale; }
    /** The font the notice is drawn in at the current scale. */
    juce::Font noticeFont() const;
    /** The lines the current text takes. */
    int getNumLines() const noexcept { return lines; }

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    juce::String text;
    float scale = 1.0f;
    int lines = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StageToast)
};

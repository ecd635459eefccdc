#pragma once

#include "model/ProgramDisplayRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

/** The main window's program display: a dark rounded panel in the manner of an instrument's screen, with a red
    title badge, the program or status line, the chord being held and, when tall enough, the channel list under
    "CANAIS" with icons, volume texts and live level bars. It computes none of its content: the owner hands it the
    title, subtitle and rows, and two providers that the display polls 20 times a second. It repaints only when
    something visible changed and passes mouse clicks to its parent.

    Message thread only. */
class OledDisplay : public juce::Component,
                    private juce::Timer
{
public:
    static constexpr int numChannels = 14;

    using Icon = ProgramDisplayIcon;
    using Row = ProgramDisplayRow;

    enum class Layout
    {
        strip,
        compact,
        full
    };

    OledDisplay();
    ~OledDisplay() override;

    /** The chord to show; empty means no chip. */
    std::function<juce::String()> chordTextProvider;
    /** The live linear level of layer channel 0..13. */
    std::function<float (int)> channelLevelProvider;

    juce::String title;
    juce::String subtitle;
    juce::String chordText;
    std::vector<Row> rows;
    std::array<float, numChannels> channelLevels {};

    /** Takes the content over and repaints, unless it equals what is shown. */
    void setProgram (const juce::String& newTitle, const juce::String& newSubtitle, std::vector<Row> newRows);
    /** Same length and every pair of rows equal (valueDb within 0.05). */
    bool sameRows (const std::vector<Row>& other) const;

    /** One poll of the providers (the display's own 20 Hz timer). */
    void poll();

    /** Counts the visible changes taken (each one repainted the display). */
    int contentRevision() const noexcept { return revision; }

    static Layout layoutFor (int height) noexcept;
    /** The channel whose level a row's bar shows. */
    static int barChannelOf (const Row& row) noexcept;
    /** The drawn share 0..1 of a bar's track for a level; 0 draws no fill. */
    static float barFillOf (float level) noexcept;

    void paint (juce::Graphics&) override;

private:
    struct ListSizes;

    void timerCallback() override { poll(); }
    void changed();
    void paintStrip (juce::Graphics&, juce::Rectangle<float> content);
    void paintCompact (juce::Graphics&, juce::Rectangle<float> content);
    void paintFull (juce::Graphics&, juce::Rectangle<float> content);
    void paintChannelList (juce::Graphics&, juce::Rectangle<float> area, bool full);
    void paintRow (juce::Graphics&, const Row&, juce::Rectangle<float> row, const ListSizes&);
    static void paintBadge (juce::Graphics&, juce::Rectangle<float> badge, float radius);
    static void paintIcon (juce::Graphics&, Icon, juce::Rectangle<float> box, juce::Colour colour);

    int revision = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OledDisplay)
};

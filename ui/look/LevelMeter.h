#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** A vertical one- or two-channel level meter with falling bars, held peaks, a clip indicator and a limiter
    indicator. It never listens to audio: its owner hands it callbacks that return a channel's current linear level
    and whether the source clipped or limits, and the meter polls them 45 times a second. It repaints only what
    changed (the bar area alone when only the bars moved), and rests while it is hidden so that peaks gathered
    meanwhile are not shown when it comes back. Two drawing styles: continuous bars (default) or LED segments.

    Message thread only (the callbacks are called on the message thread; they read the audio side's atomics). */
class LevelMeter : public juce::Component,
                   public juce::Timer
{
public:
    using LevelProvider = std::function<float (int channel)>;
    using FlagProvider = std::function<bool()>;

    /** The last drawn state of one LED column, for change detection. */
    struct LedFrame
    {
        int litSegments = -1;
        float peakY = -1.0f;
        bool peakRed = false;

        bool operator== (const LedFrame& o) const noexcept
        {
            return litSegments == o.litSegments && peakY == o.peakY && peakRed == o.peakRed;
        }
        bool operator!= (const LedFrame& o) const noexcept { return ! operator== (o); }
    };

    static constexpr float floorDb = -60.0f;
    static constexpr float silenceLevel = 0.00001f;

    /** `channelCount` is clamped to 1..2. Starts the 45 Hz timer; the meter rests until its first visible tick. */
    LevelMeter (int channelCount, LevelProvider levelProvider, FlagProvider clipProvider = {});
    ~LevelMeter() override;

    //==============================================================================
    // Options and state, set by the owner after construction.
    /** Told the overall level as a fraction 0..1, only when it changed by more than 0.04 or fell below 0.02. */
    std::function<void (float)> onLevelChanged;
    float topDb = 6.0f;
    LedFrame ledCache[2];
    const int channels;
    LevelProvider levelProvider;
    FlagProvider clipProvider;
    FlagProvider limitProvider;
    /** Called when a lit clip indicator is clicked. With it set, the indicator follows `clipProvider`. */
    std::function<void (const juce::MouseEvent&)> onClipReset;
    bool limitLit = false;
    float levelDb[2] { floorDb, floorDb };
    float peakDb[2] { floorDb, floorDb };
    float shownLevelDb[2] { floorDb, floorDb };
    float shownPeakDb[2] { floorDb, floorDb };
    int holdTicks[2] { 0, 0 };
    bool clipLit = false;
    /** 1: the clip indicator mirrors `clipProvider`; otherwise it latches until clicked. */
    int clipFollowsSource = 0;
    bool showChannelLabels = false;
    bool showScale = false;
    bool showReadout = false;
    bool ledStyle = false;
    float ledScale = 1.0f;
    const int timerHz = 45;
    const float decayDbPerTick;
    const float peakFallDbPerTick;
    const int peakHoldTicks;
    bool parked = true;
    float lastReported = -1.0f;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    /** One poll of the providers (the meter's own timer). */
    void timerCallback() override;

    /** The bar colour of a level. */
    static juce::Colour colourForDb (float dB);
    /** The LED state of one channel at the current size. */
    LedFrame skinFrame (int channel) const;

    /** The fraction 0..1 of the scale height at which a level sits. */
    float scaleFraction (float dB) const noexcept;
    /** The part repainted when only the bars moved. */
    juce::Rectangle<int> barRepaintArea() const;
    /** True while a lit clip indicator stays lit until clicked (it does not mirror its source). */
    bool clipLatches() const noexcept { return clipFollowsSource != 1; }

private:
    struct BarLayout
    {
        juce::Rectangle<float> indicator, bars, readout, labels, scale;
    };

    BarLayout barLayout() const;
    void rest (int channel) noexcept;
    void paintBars (juce::Graphics&);
    void paintLeds (juce::Graphics&);
    void paintIndicatorChip (juce::Graphics&, juce::Rectangle<float> strip);
    void reportLevel (bool allIdle);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};

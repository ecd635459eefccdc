#pragma once

#include "ui/look/LimiterMeterBallistics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small "GR" meter of the mixer console's master section: how many decibels the master limiter is taking
    off, as a falling segmented bar, a held peak marker and the value as text. It polls a function (normally a
    lock-free read of the master processor's gainReductionDb) 45 times a second and repaints only when what it
    shows has changed. Message thread only. */
class LimiterReductionMeter : public juce::Component,
                              public juce::SettableTooltipClient,
                              public juce::Timer
{
public:
    /** The source returns the reduction in dB (0 or below); it may be empty. */
    explicit LimiterReductionMeter (std::function<float()> source);
    ~LimiterReductionMeter() override;

    void paint (juce::Graphics&) override;
    /** One refresh: advances the meter while it is on screen, rests it otherwise. */
    void timerCallback() override;

    /** One refresh step as if the meter were (or were not) on screen; returns whether it repainted. */
    bool refresh (bool onScreen);

    const LimiterMeterBallistics& getBallistics() const noexcept { return ballistics; }

    /** The reduction the scale reaches at the bottom of the body. */
    static constexpr float scaleBottomDb = -16.0f;

private:
    bool isActive() const noexcept { return ballistics.getBar() < -0.4f; }
    void paintBody (juce::Graphics&, juce::Rectangle<float> body) const;

    std::function<float()> source;
    LimiterMeterBallistics ballistics;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterReductionMeter)
};

#pragma once

#include "nord/fx/NordStageModFx.h"

#include <cmath>
#include <vector>

namespace belvarion::nord::fxtest
{

/** A stereo block of a sine (left) and a slightly detuned sine (right) at the given level. */
inline juce::AudioBuffer<float> sineBlock (int n, float level, double rate, double hz = 440.0, int start = 0)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (start + i) / rate;
        b.setSample (0, i, level * (float) std::sin (2.0 * 3.14159265358979 * hz * t));
        b.setSample (1, i, level * (float) std::sin (2.0 * 3.14159265358979 * hz * 1.01 * t));
    }
    return b;
}

/** Publishes a state and lets one empty block take it, as the rendering thread would. */
inline void publishAndAdopt (NordStageModFx& fx, const NordLayerFxState& s, int tempo = 120)
{
    fx.setTargetsFromFxState (s, tempo, false);
    fx.adoptPublishedConfiguration();
}

inline float peakOf (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    float p = 0.0f;
    for (int i = start; i < start + count; ++i)
        p = std::max (p, std::abs (b.getSample (channel, i)));
    return p;
}

/** Runs blocks of silence until the unit leaves its tail (or the limit); returns the samples run. */
inline int runSilenceUntilIdle (NordStageModFx& fx, int block, int limitSamples)
{
    juce::AudioBuffer<float> b (2, block);
    int run = 0;
    while (fx.tailActive && run < limitSamples)
    {
        b.clear();
        fx.process (b, block);
        run += block;
    }
    return run;
}

} // namespace belvarion::nord::fxtest

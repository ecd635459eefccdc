#pragma once

// Shared helpers of the reverb tests.

#include "dsp/WorshipReverb.h"
#include "tests/dsp/FxTestSignals.h"

#include <functional>
#include <vector>

namespace fxtest
{

struct ReverbRun
{
    std::vector<float> left, right;
};

/** Processes a signal through the reverb in blocks; `beforeBlock(start)` runs before each block (requests). */
inline ReverbRun renderReverb (WorshipReverb& reverb, ReverbRun signal, int blockSize,
                               const std::function<void (int)>& beforeBlock = {})
{
    const int total = (int) signal.left.size();

    for (int start = 0; start < total; start += blockSize)
    {
        if (beforeBlock)
            beforeBlock (start);

        const int n = std::min (blockSize, total - start);
        float* channels[2] = { signal.left.data() + start, signal.right.data() + start };
        juce::AudioBuffer<float> block (channels, 2, n);
        reverb.process (block);
    }

    return signal;
}

inline ReverbRun silence (int numSamples)
{
    return { std::vector<float> ((size_t) numSamples, 0.0f), std::vector<float> ((size_t) numSamples, 0.0f) };
}

inline ReverbRun noiseBurst (int numSamples, float amplitude, juce::int64 seed)
{
    return { noise (numSamples, amplitude, seed), noise (numSamples, amplitude, seed + 77) };
}

/** A reverb prepared for one machine and rate, with the default knobs. */
inline void prepareReverb (WorshipReverb& reverb, int machine, double rate = 48000.0, int block = 256)
{
    reverb.requestedMachine = machine;
    reverb.prepare (rate, block);
}

} // namespace fxtest

#pragma once

// Shared helpers of the master processor tests: rendering whole signals through the processor in blocks.

#include "dsp/MasterProcessor.h"
#include "tests/dsp/FxTestSignals.h"

#include <vector>

namespace fxtest
{

struct StereoSignal
{
    std::vector<float> left, right;
};

inline StereoSignal stereoNoise (int numSamples, float amplitude, juce::int64 seed)
{
    return { noise (numSamples, amplitude, seed), noise (numSamples, amplitude, seed + 1000) };
}

/** Processes a whole signal in blocks; `beforeBlock(start)` runs before each block (message-thread changes). */
template <typename BeforeBlock>
StereoSignal renderMaster (MasterProcessor& master, StereoSignal signal, int blockSize, BeforeBlock&& beforeBlock)
{
    juce::MidiBuffer midi;
    const int total = (int) signal.left.size();

    for (int start = 0; start < total; start += blockSize)
    {
        beforeBlock (start);
        const int n = std::min (blockSize, total - start);
        float* channels[2] = { signal.left.data() + start, signal.right.data() + start };
        juce::AudioBuffer<float> block (channels, 2, n);
        master.processBlock (block, midi);
    }

    return signal;
}

inline StereoSignal renderMaster (MasterProcessor& master, StereoSignal signal, int blockSize)
{
    return renderMaster (master, std::move (signal), blockSize, [] (int) {});
}

} // namespace fxtest

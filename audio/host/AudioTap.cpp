/*
 * Copies audio from a device callback into a queue of blocks, or only measures its peak. Each push
 * picks its path by the armed flag: armed, it cuts the input into chunks, stamps them from the
 * shared timeline fields and publishes them through the fifo; otherwise it clears the timeline
 * and, when metering, raises the peak. Arming makes the blocks first, so an armed push finds them
 * ready.
 */
#include "audio/host/AudioTap.h"

#include <cmath>

namespace solmeastudio
{

AudioTap::AudioTap() = default;

AudioTap::~AudioTap() = default;

void AudioTap::allocateBlocks()
{
    std::call_once (blocksOnce, [this]
    {
        blocks.reset (new Block[(size_t) numSlots]);
        // Published only once every block is constructed, so whoever acquires a non-null pointer
        // also sees the cleared contents.
        blockStorage.store (blocks.get(), std::memory_order_release);
    });
}

void AudioTap::raisePeak (float value) noexcept
{
    auto current = peak.load (std::memory_order_relaxed);

    // A failed exchange reloads current, so when a reader resets the peak to 0 midway, the value
    // is compared again with 0 and is not lost.
    while (value > current && ! peak.compare_exchange_weak (current, value, std::memory_order_relaxed))
    {
    }
}

void AudioTap::resetForDeviceStart (double deviceRate) noexcept
{
    sampleRate = (std::isfinite (deviceRate) && deviceRate > 0.0) ? deviceRate : 48000.0;
    startMs = 0.0;
    samplesSinceStart = 0;
    ++generation;
}

void AudioTap::discardQueued() noexcept
{
    while (takeBlock ([] (const Block&) {}))
    {
    }
}

void AudioTap::push (const float* const* channels, int numChannels, int numFrames) noexcept
{
    if (channels == nullptr || numChannels < 1 || numFrames < 1)
        return;

    const float* first = channels[0];
    const float* second = numChannels >= 2 ? channels[1] : nullptr;

    if (armed.load (std::memory_order_acquire))
    {
        // Armed means the blocks were made before the flag went up.
        Block* const storage = blockStorage.load (std::memory_order_acquire);

        callbackCount.fetch_add (1, std::memory_order_relaxed);

        // A start of 0 means no anchor: a device start and each valid unarmed push set it, so the
        // next armed push begins a timeline under a new generation.
        if (startMs == 0.0)
        {
            startMs = juce::Time::getMillisecondCounterHiRes();
            samplesSinceStart = 0;
            ++generation;
        }

        // 5000 frames become chunks of 2048, 2048 and 904.
        for (int offset = 0; offset < numFrames; offset += maxBlockFrames)
        {
            const int length = std::min (maxBlockFrames, numFrames - offset);
            // The slot is committed when the scope ends, after the block is filled, so the reader
            // cannot meet a half-written one.
            const auto scope = fifo.write (1);

            if (scope.blockSize1 < 1)
            {
                droppedBlocks.fetch_add (1, std::memory_order_relaxed);
            }
            else
            {
                auto& block = storage[(size_t) scope.startIndex1];
                block.numFrames = length;
                block.sampleRate = sampleRate;
                block.position = (int64_t) samplesSinceStart;
                block.generation = generation;
                // At 48000 Hz the chunk at position 2048 is stamped about 42.67 ms after the
                // anchor.
                block.timestampMs = (double) samplesSinceStart * 1000.0 / sampleRate + startMs;

                float largest = 0.0f;

                for (int i = 0; i < length; ++i)
                {
                    const float l = first != nullptr ? first[offset + i] : 0.0f;
                    const float r = second != nullptr ? second[offset + i] : l;
                    const float cleanL = std::isfinite (l) ? l : 0.0f;
                    const float cleanR = std::isfinite (r) ? r : 0.0f;
                    block.left[i] = cleanL;
                    block.right[i] = cleanR;
                    largest = std::max (largest, std::max (std::abs (cleanL), std::abs (cleanR)));
                }

                raisePeak (largest);
            }

            // A lost chunk still moves the position on, so the reader sees the gap.
            samplesSinceStart += (uint64_t) length;
        }

        return;
    }

    startMs = 0.0;
    samplesSinceStart = 0;

    if (! metering.load (std::memory_order_relaxed))
        return;

    float largest = 0.0f;

    for (int ch = 0; ch < (numChannels == 1 ? 1 : 2); ++ch)
    {
        const float* data = channels[ch];

        if (data == nullptr)
            continue;

        for (int i = 0; i < numFrames; ++i)
            if (std::isfinite (data[i]))
                largest = std::max (largest, std::abs (data[i]));
    }

    raisePeak (largest);
    callbackCount.fetch_add (1, std::memory_order_relaxed);
}

} // namespace solmeastudio

/*
 * Carries each block from the audio device through the whole output chain: the graph, stems, the
 * test tone and the output guard, then a copy for the session tap and the measurements.
 * aboutToStart resets the counters and prepares every stage, process runs once per block, and
 * stopped releases the stages again. What the audio callback shares with other threads, such as
 * the running device, the worst block and the input counters, goes through atomics. The order
 * inside process matters, since each stage works on the buffers the previous one left.
 */
#include "audio/host/DeviceOutputPath.h"
#include "audio/host/AudioActivity.h"
#include "dsp/AudioSideThread.h"
#include "dsp/BlockTimeRecorder.h"

#include <cmath>
#include <cstring>

namespace belvarion::audiohost
{

DeviceOutputPath::DeviceOutputPath (juce::AudioIODeviceCallback& graphPlayer) : player (graphPlayer) {}

float DeviceOutputPath::peakOf (const float* const* channels, int numChannels, int numSamples) noexcept
{
    float peak = 0.0f;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* data = channels[ch];

        if (data == nullptr)
            continue;

        // Four maxima take every fourth sample each and are merged at the end. With 10 samples the
        // main loop covers 0 to 7 and the tail loop puts 8 and 9 into m0. Null channels are
        // skipped, and with nothing to read the peak is 0.
        float m0 = 0.0f, m1 = 0.0f, m2 = 0.0f, m3 = 0.0f;
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            m0 = std::max (m0, std::abs (data[i]));
            m1 = std::max (m1, std::abs (data[i + 1]));
            m2 = std::max (m2, std::abs (data[i + 2]));
            m3 = std::max (m3, std::abs (data[i + 3]));
        }

        for (; i < numSamples; ++i)
            m0 = std::max (m0, std::abs (data[i]));

        peak = std::max (peak, std::max (std::max (m0, m1), std::max (m2, m3)));
    }

    return peak;
}

uint64_t DeviceOutputPath::pack (belvarion::realtime::BlockLoad block) noexcept
{
    // The bits of the load go in the upper half and the causes in the lower, so one atomic word
    // holds both and a reader cannot pair one block's load with another's causes.
    uint32_t bits = 0;
    std::memcpy (&bits, &block.load, sizeof bits);
    return ((uint64_t) bits << 32) | block.causes;
}

belvarion::realtime::BlockLoad DeviceOutputPath::unpack (uint64_t word) noexcept
{
    const auto bits = (uint32_t) (word >> 32);
    belvarion::realtime::BlockLoad block;
    std::memcpy (&block.load, &bits, sizeof bits);
    // The cast drops the upper half, which leaves exactly the causes that pack stored.
    block.causes = (uint32_t) word;
    return block;
}

void DeviceOutputPath::process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                int numSamples, const juce::AudioIODeviceCallbackContext& context) noexcept
{
    const belvarion::realtime::AudioSideScope audioSide;
    auto& blockTimes = belvarion::realtime::BlockTimeRecorder::program();

    // The first block of each device start runs the thread in real time from then on (when the program asks for
    // it), with its stack mapped.
    if (scheduling.load (std::memory_order_relaxed) == AudioThreadScheduling::unknown)
    {
        scheduling.store (liftsDeviceThreads() ? raiseCallingThreadToRealtime() : AudioThreadScheduling::leftAsItIs,
                          std::memory_order_relaxed);
        touchCallingThreadStack();
    }

    // Starts the timing before any stage runs; endBlock comes after the tap and the peak search,
    // so their cost is part of the load.
    blockTimes.beginBlock();
    processedBlocks.fetch_add (1, std::memory_order_relaxed);

    // 1. Input withheld unless authorised; count what was withheld.
    const bool authorised = audioInputAuthorised.load (std::memory_order_relaxed);

    if (! authorised && numInputs > 0)
    {
        blockedInputCallbacks.fetch_add (1, std::memory_order_relaxed);
        auto widest = maxBlockedInputChannels.load (std::memory_order_relaxed);

        // Raises the maximum without losing a larger value stored meanwhile. A failed exchange
        // reloads widest: with 2 stored and 8 inputs it tries to write 8, but stops if another
        // thread has already put 8 or more there.
        while (numInputs > widest && ! maxBlockedInputChannels.compare_exchange_weak (widest, numInputs, std::memory_order_relaxed))
        {
        }
    }

    // 2. The graph.
    if (authorised)
        player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, numSamples, context);
    else
        player.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, numOutputs, numSamples, context);

    // 3–5. Stems, test tone, the guard.
    playbackEngine.getNextAudioBlock (outputs, numOutputs, numSamples);
    testTone.processAdd (outputs, numOutputs, numSamples);
    // Runs after everything that adds sound, so it covers the graph, the stems and the tone
    // together. The tap and the audibility check below then see the guarded signal.
    outputGuard.process (outputs, numOutputs, numSamples);

    // 6. The studio's copy of exactly what leaves the computer.
    if (outputs != nullptr)
        sessionAudioTap->push (outputs, numOutputs, numSamples);

    // 7. Last audible time.
    if (outputs != nullptr && numOutputs > 0 && numSamples > 0 && peakOf (outputs, numOutputs, numSamples) > 0.00001f)
        BelvarionAudioActivity::lastAudibleMs.store (juce::Time::currentTimeMillis(), std::memory_order_relaxed);

    const double load = blockTimes.endBlock (numSamples, sampleRate);

    // Only a strictly higher load replaces the stored one, so on a tie the earlier block and its
    // causes stay.
    if ((float) load > unpack (worstBlock.load (std::memory_order_relaxed)).load)
        worstBlock.store (pack ({ (float) load, blockTimes.causesOfLastBlock() }), std::memory_order_relaxed);

    // Pairs with the release store in aboutToStart, so what was written before the device was
    // published is visible here. Without a device, -1 stands in for the xrun count.
    auto* device = runningDevice.load (std::memory_order_acquire);
    dropouts.blockEnded (numSamples, load > 1.0, device != nullptr ? device->getXRunCount() : -1);
}

void DeviceOutputPath::aboutToStart (juce::AudioIODevice* device)
{
    blockedInputCallbacks.store (0);
    maxBlockedInputChannels.store (0);
    // Back to unknown because a new start may bring a new callback thread; the first block then
    // settles the scheduling again.
    scheduling.store (AudioThreadScheduling::unknown);
    belvarion::realtime::BlockTimeRecorder::program().mark (belvarion::realtime::BlockTimeRecorder::deviceStart);

    // The tap's timeline restarts with the device, so the recorder sees a new generation.
    sessionAudioTap->resetForDeviceStart (device != nullptr ? device->getCurrentSampleRate() : 0.0);

    if (device != nullptr)
        player.audioDeviceAboutToStart (device);

    // Without a device the stages are still prepared, with 44100 Hz, 512 samples and 2 channels as
    // fallbacks.
    const double rate = device != nullptr ? device->getCurrentSampleRate() : 44100.0;
    sampleRate = rate;
    dropouts.start (rate, device != nullptr ? device->getXRunCount() : -1);
    // Published only after the dropout counter has received the device's current xrun count as its
    // starting point, so blocks do not compare against a count from before this start.
    runningDevice.store (device, std::memory_order_release);
    const int blockSize = device != nullptr ? device->getCurrentBufferSizeSamples() : 512;
    const int channels = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 2;

    playbackEngine.prepareToPlay (blockSize, rate);
    testTone.prepare (rate);

    // A guard that cannot prepare leaves the output silent and has logged why itself, without letting anything
    // escape into this callback.
    outputGuard.prepare (rate, blockSize, channels);
}

void DeviceOutputPath::stopped()
{
    // Withdrawn before the stages are released, so a block that reads the pointer after this no
    // longer asks the device for its xrun count.
    runningDevice.store (nullptr, std::memory_order_release);
    playbackEngine.releaseStems();
    player.audioDeviceStopped();
    testTone.clear();
    outputGuard.release();
}

} // namespace belvarion::audiohost

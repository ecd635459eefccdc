#pragma once

#include "dsp/BlockTimeRecorder.h"
#include "dsp/FinalStereoOutputGuard.h"
#include "dsp/StereoLookaheadLimiter.h"
#include "audio/host/AudioTap.h"
#include "audio/host/AudioThreadPriority.h"
#include "audio/host/BelvarionPlaybackEngine.h"
#include "audio/host/DiagnosticTestTone.h"
#include "audio/host/DropoutCounter.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <cstdint>

namespace belvarion::audiohost
{

/** The last stage of the road from a key to the loudspeaker, run for every block the device asks for: the graph
    player (with the interface's input only while it is authorised), the backing stems, the output test tone, the
    final output guard, and the time of the last audible block. The main component is the device callback and
    hands each call on to this object. Each block is timed in the program's block times
    (`BlockTimeRecorder::program()`); the first block after each device start lifts its thread to real time when the
    program asks for it (`setLiftDeviceThreads`) and maps the stack the blocks use.

    Thread contract: `process`, `aboutToStart` and `stopped` run on the device's audio thread (start and stop never
    overlap a block); they take no lock of ours and allocate nothing in the block path. `audioInputAuthorised` is
    written by the message thread only; the counters are written by the audio thread and taken by exchange on the
    message thread. */
class DeviceOutputPath
{
public:
    explicit DeviceOutputPath (juce::AudioIODeviceCallback& graphPlayer);

    /** Audio thread. One device block. */
    void process (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs, int numSamples,
                  const juce::AudioIODeviceCallbackContext& context) noexcept;

    /** Device start; `device` may be null. */
    void aboutToStart (juce::AudioIODevice* device);

    /** Device stop. */
    void stopped();

    /** The largest absolute sample over every non-null channel (four samples at a time, then the rest). */
    static float peakOf (const float* const* channels, int numChannels, int numSamples) noexcept;

    BelvarionPlaybackEngine playbackEngine;
    DiagnosticTestTone testTone;
    FinalStereoOutputGuard<StereoLookaheadLimiter> outputGuard;

    /** The recording studio's session-audio tap: it receives exactly what leaves the computer, after the guard.
        Made with the path and never empty; the studio holds a second reference. Its timeline restarts at every
        device start. */
    const std::shared_ptr<solmeastudio::AudioTap> sessionAudioTap { std::make_shared<solmeastudio::AudioTap>() };

    /** Message thread writes; the audio thread reads it once per block. */
    std::atomic<bool> audioInputAuthorised { false };

    /** Blocks that arrived with input channels while input was not authorised, and the widest such block. Set to
        0 at every device start; the message thread takes both by exchange. */
    std::atomic<uint64_t> blockedInputCallbacks { 0 };
    std::atomic<int32_t> maxBlockedInputChannels { 0 };

    /** The dropouts of the running device, each once: the blocks whose callback overran and the driver's own
        xruns, one dropout where both tell of it. Restarted at every device start. */
    DropoutCounter dropouts;

    /** Every block the device asked for, ever: the message thread watches it advance to know the device runs. */
    std::atomic<uint64_t> processedBlocks { 0 };

    /** How the device's thread is scheduled: `unknown` from each device start until its first block lifts it to
        real time (or learns that it cannot). The audio thread writes it; any thread reads. */
    std::atomic<AudioThreadScheduling> scheduling { AudioThreadScheduling::unknown };

    /** The block of the largest load (its time over its length) since the message thread last took it, with the
        causes it carried (a thread put aside or a processor taken away shows there); none after. Audio thread
        writes it; the self-test's answers take it, to tell a block of the program's that ran long from a cycle the
        device, its server or the machine held up. */
    belvarion::realtime::BlockLoad takeWorstBlock() noexcept { return unpack (worstBlock.exchange (0, std::memory_order_relaxed)); }

private:
    // The load's bits above, its causes below: one word, so an answer never pairs one block's load with another's causes.
    static uint64_t pack (belvarion::realtime::BlockLoad block) noexcept;
    static belvarion::realtime::BlockLoad unpack (uint64_t word) noexcept;
    std::atomic<uint64_t> worstBlock { 0 };
    juce::AudioIODeviceCallback& player;
    /** The running device, whose driver's xrun count each block reads; set at its start, cleared at its stop. */
    std::atomic<juce::AudioIODevice*> runningDevice { nullptr };
    /** The running device's rate, set at its start (the block times are measured against it). */
    double sampleRate = 44100.0;
};

} // namespace belvarion::audiohost

// The timbre audition: a file's first five seconds previewed at the engine's rate, normalised with at most +12 dB,
// faded in and out over 12 ms and at its end over 40 ms; failures, stale requests, stops, and the audio thread
// skipping a block rather than waiting for the swap.

#include "engine/realtime/TimbreAudition.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace belvarion::test;
using belvarion::engine::TimbreAudition;

namespace
{
    // This is -24 dB as a gain, 10^(-24/20), the level of a preview whose volume was never set.
    // Samples brought to full scale therefore come out at exactly this value.
    constexpr float defaultAuditionVolume = 0.063095734f;

    // The value callback receives the frame index first and the channel second, so a stereo file
    // can carry a different signal on each side.
    juce::File auditionWav (const juce::String& name, double rate, int channels, int frames,
                            const std::function<float (int, int)>& value)
    {
        const auto file = freshFolder ("audition").getChildFile (name);
        library::writeWav (file, rate, channels, frames, value);
        return file;
    }

    bool waitForStatus (TimbreAudition& a, int status)
    {
        return pumpUntil ([&] { return a.status() == status; }, 10000);
    }

    /** Renders blocks at `rate` until the preview stops playing (or `maximumBlocks`); both channels. */
    std::array<std::vector<float>, 2> playOut (TimbreAudition& a, double rate, int block = 512, int maximumBlocks = 4000)
    {
        // The flag is read before each block, so the block in which the preview ends is kept
        // whole, with the zeros after its last sample. The block limit keeps a preview that never
        // ends from hanging the test.
        std::array<std::vector<float>, 2> out;
        juce::AudioBuffer<float> buffer (2, block);

        for (int b = 0; b < maximumBlocks && a.sharedState().playing; ++b)
        {
            // The preview is added to what the buffer holds, so without clearing, each block would
            // pile up on the one before.
            buffer.clear();
            a.renderAdd (buffer, rate);

            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + block);
        }

        return out;
    }

    // Index of the last sample above a tiny threshold, which skips the zeros that pad the final
    // block; -1 when the data is empty or silent throughout.
    int lastAudible (const std::vector<float>& data)
    {
        for (int i = (int) data.size(); --i >= 0;)
            if (std::abs (data[(size_t) i]) > 1.0e-7f)
                return i;

        return -1;
    }

    /** A renderer of a constant value at a rate, `frames` long. */
    TimbreAudition::Renderer constant (float value, double rate, int frames = 4000)
    {
        // The captures are copies because the renderer runs after this function has returned. It
        // fills one channel only and relies on the preview to put that on both sides.
        return [=] (juce::AudioBuffer<float>& b, double& r, const std::function<bool()>&)
        {
            r = rate;
            b.setSize (1, frames);
            b.clear();

            for (int i = 0; i < frames; ++i)
                b.setSample (0, i, value);

            return true;
        };
    }
}

TEST (TimbreAudition, AFilesFirstFiveSecondsPlayAtTheEnginesRateWithFadesAtStartAndEnd)
{
    // 20 s of a constant 0.5 at 48 kHz, on an engine at 44.1 kHz: 240,000 frames are decoded, raised to full
    // scale and played at the preview volume, 48000/44100 source frames per output frame.
    const auto file = auditionWav ("longo.wav", 48000.0, 2, 20 * 48000, [] (int, int c) { return c == 0 ? 0.5f : -0.5f; });
    TimbreAudition a;
    a.request (file);
    EXPECT_EQ (a.status(), TimbreAudition::preparing);
    ASSERT_TRUE (waitForStatus (a, TimbreAudition::playing));
    // Five seconds at the file's own 48 kHz, out of the 960,000 frames written: the cut is counted
    // in source frames, before any change of rate.
    EXPECT_EQ (a.sharedState().buffer.getNumSamples(), 240000);
    EXPECT_EQ (a.readyGeneration(), a.generation());

    const auto out = playOut (a, 44100.0);
    // One step of the fade-in at the output rate: 1 / 529.2, about 0.0019. The first sample
    // already carries one step, about 0.00012 after the volume, and the tolerance is tight enough
    // to refuse a plain zero there.
    const float step = (float) (1.0 / (0.012 * 44100.0));

    EXPECT_NEAR (out[0][0], defaultAuditionVolume * step, 1.0e-5f) << "the fade starts from silence";
    EXPECT_NEAR (out[0][600], defaultAuditionVolume, 1.0e-4f) << "full level after 12 ms";
    EXPECT_NEAR (out[1][600], -defaultAuditionVolume, 1.0e-4f) << "the right channel is the file's right";

    // The last 40 ms fade out; the preview ends after about 5 s.
    const int end = lastAudible (out[0]);
    // 240,000 source frames at 48000/44100 per output frame give 220,500 output frames. Two frames
    // of slack cover the interpolation at the end and the last steps of the fade.
    EXPECT_NEAR (end, 240000.0 * 44100.0 / 48000.0, 2.0);
    const int tailStart = end - (int) (0.04 * 44100.0);
    EXPECT_NEAR (out[0][(size_t) tailStart], defaultAuditionVolume, 2.0e-4f);
    // Half level halfway through the 1764-frame tail shows that the fade is linear. The cast
    // applies to the sum, which is then halved.
    EXPECT_NEAR (out[0][(size_t) (tailStart + end) / 2], defaultAuditionVolume / 2.0f, 3.0e-3f);
    // The preview becomes idle by playing to its end, with no stop call.
    EXPECT_EQ (a.status(), TimbreAudition::idle);
}

TEST (TimbreAudition, AMonoFileSoundsOnBothSidesAndQuietFilesAreRaisedByTwelveDecibelsAtMost)
{
    struct Case { float peak; float expectedOutput; };
    // A peak of 0.5 needs a gain of 2 and reaches full scale. A peak of 0.1 would need 10 but gets
    // 4, hence 0.4 of the volume. The tolerance of 0.0001 holds for a factor of 4, not for 3.981,
    // which would come out 0.00012 lower.
    const Case cases[] = { { 0.5f, defaultAuditionVolume }, { 0.1f, 0.4f * defaultAuditionVolume } };

    for (const auto& c : cases)
    {
        const auto file = auditionWav ("mono.wav", 44100.0, 1, 44100, [&] (int, int) { return c.peak; });
        TimbreAudition a;
        a.request (file);
        ASSERT_TRUE (waitForStatus (a, TimbreAudition::playing));

        const auto out = playOut (a, 44100.0);
        EXPECT_NEAR (out[0][2000], c.expectedOutput, 1.0e-4f) << c.peak;
        // Exact equality holds because both sides are fed from the same single channel.
        EXPECT_EQ (out[0][2000], out[1][2000]);
    }
}

TEST (TimbreAudition, UnusablePreviewsFailAndPlayNothing)
{
    struct Case { const char* what; double rate; int frames; float value; };
    // Each case breaks one condition alone: no level to raise, a rate too low, a rate too high, or
    // too few frames. The other values of each case are ordinary, so the failure points at that
    // condition.
    const Case cases[] = { { "silence", 44100.0, 4410, 0.0f }, { "4 kHz", 4000.0, 4000, 0.5f },
                           { "256 kHz", 256000.0, 25600, 0.5f }, { "a single sample", 44100.0, 1, 0.5f } };

    for (const auto& c : cases)
    {
        const auto file = auditionWav ("ruim.wav", c.rate, 1, c.frames, [&] (int, int) { return c.value; });
        TimbreAudition a;
        a.request (file);
        EXPECT_TRUE (waitForStatus (a, TimbreAudition::failed)) << c.what;
        EXPECT_FALSE (a.sharedState().playing) << c.what;
    }

    TimbreAudition missing;
    missing.request (juce::File ("/nao/existe.wav"));
    EXPECT_TRUE (waitForStatus (missing, TimbreAudition::failed));

    TimbreAudition empty;
    // A null renderer is a request like any other and must end as failed, not throw when it is
    // called.
    empty.requestCustom (nullptr);
    EXPECT_TRUE (waitForStatus (empty, TimbreAudition::failed));

    TimbreAudition refused;
    refused.requestCustom ([] (juce::AudioBuffer<float>&, double&, const std::function<bool()>&) { return false; });
    EXPECT_TRUE (waitForStatus (refused, TimbreAudition::failed));
}

TEST (TimbreAudition, NonFiniteSamplesBecomeSilenceBeforeTheyPlay)
{
    TimbreAudition a;
    a.requestCustom ([] (juce::AudioBuffer<float>& b, double& r, const std::function<bool()>&)
    {
        r = 44100.0;
        b.setSize (1, 4000);
        b.clear();

        // NaN on the even frames and 0.25 on the odd ones: the peak has to be found among the
        // finite samples, or the gain itself would be spoilt.
        for (int i = 0; i < 4000; ++i)
            b.setSample (0, i, i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.25f);

        return true;
    });

    ASSERT_TRUE (waitForStatus (a, TimbreAudition::playing));
    const auto out = playOut (a, 44100.0);

    for (const float v : out[0])
        ASSERT_TRUE (std::isfinite (v));

    // File and engine share one rate, so output 1001 is source frame 1001, an odd one. It lies
    // past the 529-frame fade-in and before the tail begins near 2236, so only the gain of 4 and
    // the volume act on it.
    EXPECT_NEAR (out[0][1001], defaultAuditionVolume, 1.0e-4f) << "0.25 raised to full scale";
}

TEST (TimbreAudition, OnlyTheNewestOfTwoQuickRequestsEverPlays)
{
    TimbreAudition a;
    std::atomic<bool> firstRunning { false }, release { false };

    a.requestCustom ([&] (juce::AudioBuffer<float>& b, double& r, const std::function<bool()>&)
    {
        firstRunning = true;

        // The first renderer ignores its cancel callback and finishes only after the second
        // request exists, so its result is certain to be out of date when it arrives.
        while (! release.load())
            juce::Thread::sleep (1);

        // A rate unlike the second request's 16000 lets the final check tell whose audio is in
        // place.
        r = 8000.0;
        b.setSize (1, 800);
        b.clear();
        b.setSample (0, 10, 0.5f);
        return true;
    });

    ASSERT_TRUE (pumpUntil ([&] { return firstRunning.load(); }, 5000));
    a.requestCustom (constant (0.5f, 16000.0));
    const int newest = a.generation();
    release = true;

    ASSERT_TRUE (waitForStatus (a, TimbreAudition::playing));
    // Messages go on being handled for a while after the newer preview starts, so that a late
    // result of the first would have its chance to replace it.
    pumpMessages (50);
    EXPECT_EQ (a.readyGeneration(), newest);
    EXPECT_DOUBLE_EQ (a.sharedState().sourceRate, 16000.0);
}

TEST (TimbreAudition, AStopFadesOutWithinTwelveMillisecondsAndAnImmediateOneSilencesTheNextBlock)
{
    for (const bool immediate : { false, true })
    {
        TimbreAudition a;
        a.requestCustom (constant (0.5f, 48000.0, 48000));
        ASSERT_TRUE (waitForStatus (a, TimbreAudition::playing));

        // At 48 kHz the 12 ms fade takes about 576 frames. The first block of 1024 therefore ends
        // at full level, and the second has room for the whole fade-out and the silence after it.
        juce::AudioBuffer<float> buffer (2, 1024);
        buffer.clear();
        a.renderAdd (buffer, 48000.0);
        a.stop (immediate);
        // The status turns idle at the stop itself, although the fade is still to be rendered; the
        // playing flag falls only with the next block.
        EXPECT_EQ (a.status(), TimbreAudition::idle);

        buffer.clear();
        a.renderAdd (buffer, 48000.0);
        const int fadeFrames = (int) (0.012 * 48000.0);

        if (immediate)
        {
            EXPECT_EQ (buffer.getMagnitude (0, 0, 1024), 0.0f);
        }
        else
        {
            EXPECT_GT (buffer.getSample (0, 0), 0.9f * defaultAuditionVolume);
            EXPECT_EQ (buffer.getMagnitude (0, fadeFrames + 1, 1024 - fadeFrames - 1), 0.0f);
        }

        EXPECT_FALSE (a.sharedState().playing);
    }
}

TEST (TimbreAudition, TheEnginesPanicSilencesThePreviewAtItsNextBlock)
{
    auto engine = std::make_unique<VedizurProcessor>();
    engine->prepareToPlay (48000.0, 256);
    auto* a = engine->timbreAudition();
    ASSERT_NE (a, nullptr);

    a->requestCustom (constant (0.5f, 48000.0, 48000));
    ASSERT_TRUE (waitForStatus (*a, TimbreAudition::playing));

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Ten blocks are 2560 frames, well past the fade-in, so the preview is at full level when
    // panic comes.
    for (int i = 0; i < 10; ++i)
        engine->processBlock (buffer, midi);

    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.5f * defaultAuditionVolume) << "the preview plays through the engine";

    engine->panic();
    buffer.clear();
    engine->processBlock (buffer, midi);
    // A 12 ms fade would still sound throughout a block of 256 frames, so this passes only if
    // panic cuts the preview at once.
    EXPECT_LT (buffer.getMagnitude (0, 0, 256), 1.0e-6f);
}

TEST (TimbreAudition, ABlockThatFindsTheSwapUnderWaySkipsThePreviewAndTheNextGoesOn)
{
    TimbreAudition a;
    a.requestCustom (constant (0.5f, 48000.0, 48000));
    ASSERT_TRUE (waitForStatus (a, TimbreAudition::playing));

    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    a.renderAdd (buffer, 48000.0);
    const double position = a.sharedState().position;

    {
        // The lock is held by the very thread that renders. A SpinLock is not re-entrant, so a
        // renderAdd that waited for it would hang here instead of returning.
        const juce::SpinLock::ScopedLockType held (a.sharedState().lock);
        AllocationTrap trap;
        buffer.clear();
        a.renderAdd (buffer, 48000.0);
        EXPECT_EQ (trap.count(), 0);
        EXPECT_EQ (trap.locks(), 0);
    }

    EXPECT_EQ (buffer.getMagnitude (0, 0, 256), 0.0f);
    // The skipped block uses up no source frames: the preview resumes where it stood instead of
    // jumping ahead.
    EXPECT_EQ (a.sharedState().position, position);

    AllocationTrap trap;
    buffer.clear();
    a.renderAdd (buffer, 48000.0);
    EXPECT_EQ (trap.count(), 0);
    EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f);
    EXPECT_GT (a.sharedState().position, position);
}

TEST (TimbreAudition, ThePreviewVolumeFollowsTheSettingWithinItsRange)
{
    struct Case { float db; float gain; };
    // The setting is limited to -48 to -12 dB: -60 gives 10^(-48/20), about 0.00398, and 0 gives
    // 10^(-12/20), about 0.251. NaN falls back to the default of -24 dB.
    const Case cases[] = { { -24.0f, 0.063095734f }, { -60.0f, 0.0039810717f }, { 0.0f, 0.25118864f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.063095734f } };

    for (const auto& c : cases)
    {
        TimbreAudition a;
        a.setVolumeDecibels (c.db);
        EXPECT_NEAR (a.volume(), c.gain, 1.0e-6f) << c.db;
    }

    // A rate the engine could not play at leaves the preview where it is.
    TimbreAudition a;
    a.requestCustom (constant (0.5f, 48000.0, 48000));
    ASSERT_TRUE (waitForStatus (a, TimbreAudition::playing));
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    // One clearing serves both calls, since neither may add a sample or move the position from its
    // exact start.
    a.renderAdd (buffer, 4000.0);
    a.renderAdd (buffer, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (buffer.getMagnitude (0, 0, 256), 0.0f);
    EXPECT_EQ (a.sharedState().position, 0.0);
}

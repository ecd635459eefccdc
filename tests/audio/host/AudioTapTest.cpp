// The studio's session-audio tap on its own: chunking, channel handling, cleaning, the full queue and the
// timeline's anchor and generations.

#include "audio/host/AudioTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using solmeastudio::AudioTap;

namespace
{
    // An owning copy of a block. AudioTap::Block hands out raw pointers, so the samples are copied
    // while the callback runs.
    struct TakenBlock
    {
        std::vector<float> left, right;
        double sampleRate = 0.0, timestampMs = 0.0;
        int64_t position = 0;
        uint64_t generation = 0;
    };

    // Empties the queue in order. takeBlock does its work through the callback and returns false
    // once nothing is left, which is why the loop has no body.
    std::vector<TakenBlock> drainTap (AudioTap& tap)
    {
        std::vector<TakenBlock> taken;

        while (tap.takeBlock ([&] (const AudioTap::Block& b)
                              {
                                  taken.push_back ({ std::vector<float> (b.left, b.left + b.numFrames),
                                                     std::vector<float> (b.right, b.right + b.numFrames),
                                                     b.sampleRate, b.timestampMs, b.position, b.generation });
                              }))
        {
        }

        return taken;
    }

    // The frame count comes from the left vector, so the right one must be at least as long.
    void pushStereo (AudioTap& tap, std::vector<float>& l, std::vector<float>& r)
    {
        const float* channels[] = { l.data(), r.data() };
        tap.push (channels, 2, (int) l.size());
    }
}

// 5000 frames split into 2048 + 2048 + 904, at positions 0, 2048 and 4096. At 48 kHz the second
// chunk is stamped 42.67 ms and the third 85.33 ms after the anchor, although all three were
// pushed in one call.
TEST (AudioTap, AFiveThousandFramePushBecomesThreeChunksWhoseTimesFollowTheirPositions)
{
    AudioTap tap;
    tap.resetForDeviceStart (48000.0);
    tap.armed = true;

    std::vector<float> l (5000), r (5000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        // A rising ramp gives each frame its own value, so a shifted chunk shows at its first or
        // last sample, and the opposite sign on the right reveals swapped channels.
        l[i] = (float) i / 10000.0f;
        r[i] = -(float) i / 10000.0f;
    }

    const double before = juce::Time::getMillisecondCounterHiRes();
    pushStereo (tap, l, r);
    const double after = juce::Time::getMillisecondCounterHiRes();

    const auto blocks = drainTap (tap);
    ASSERT_EQ (blocks.size(), 3u);

    const int expectedFrames[] = { 2048, 2048, 904 };
    const double anchor = blocks[0].timestampMs;
    // The first block sits at position 0, so its time is the anchor itself and must fall within
    // the push, measured on the same clock.
    EXPECT_GE (anchor, before);
    EXPECT_LE (anchor, after);

    for (size_t b = 0; b < 3; ++b)
    {
        SCOPED_TRACE (b);
        EXPECT_EQ ((int) blocks[b].left.size(), expectedFrames[b]);
        EXPECT_EQ (blocks[b].position, (int64_t) b * 2048);
        EXPECT_DOUBLE_EQ (blocks[b].timestampMs, anchor + (double) blocks[b].position * 1000.0 / 48000.0);
        EXPECT_EQ (blocks[b].sampleRate, 48000.0);
        EXPECT_FLOAT_EQ (blocks[b].left.front(), l[(size_t) blocks[b].position]);
        EXPECT_FLOAT_EQ (blocks[b].right.back(), r[(size_t) blocks[b].position + blocks[b].right.size() - 1]);
    }

    // Calls are counted, not chunks. The peak is the last frame of the ramp, 4999 / 10000.
    EXPECT_EQ (tap.callbackCount.load(), 1u);
    EXPECT_FLOAT_EQ (tap.takePeak(), 0.4999f);
    EXPECT_EQ (tap.takePeak(), 0.0f) << "taking the peak resets it";
}

TEST (AudioTap, ChannelLayoutsFillBothSides)
{
    struct Case
    {
        const char* name;
        int numChannels;
        bool firstNull, secondNull;
        float expectedLeft, expectedRight;
    };

    // Channel 1 carries 0.25, channel 2 carries -0.5, a third channel 0.9 that must be ignored.
    const Case cases[] = {
        { "mono copies left into right", 1, false, false, 0.25f, 0.25f },
        { "stereo keeps both", 2, false, false, 0.25f, -0.5f },
        { "a third channel is ignored", 3, false, false, 0.25f, -0.5f },
        { "null first channel of a mono push is silence on both", 1, true, false, 0.0f, 0.0f },
        { "null first channel of a stereo push is silent on the left only", 2, true, false, 0.0f, -0.5f },
        { "null second channel repeats the left", 2, false, true, 0.25f, 0.25f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        AudioTap tap;
        tap.armed = true;
        std::vector<float> one (64, 0.25f), two (64, -0.5f), three (64, 0.9f);
        // Three pointers are passed in every case and numChannels says how many may be used. In
        // the mono cases the second one is valid and holds -0.5, so reading it by mistake would
        // show on the right.
        const float* channels[] = { c.firstNull ? nullptr : one.data(), c.secondNull ? nullptr : two.data(), three.data() };
        tap.push (channels, c.numChannels, 64);

        const auto blocks = drainTap (tap);
        ASSERT_EQ (blocks.size(), 1u);
        EXPECT_EQ (blocks[0].left[17], c.expectedLeft);
        EXPECT_EQ (blocks[0].right[17], c.expectedRight);
        // The peak is the louder side by magnitude, so 0.25 and -0.5 give 0.5. The ignored third
        // channel would raise it to 0.9.
        EXPECT_FLOAT_EQ (tap.takePeak(), std::max (std::abs (c.expectedLeft), std::abs (c.expectedRight)));
    }
}

TEST (AudioTap, NonFiniteSamplesAreNeverPassedOnNorRaiseThePeak)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (const float value : bad)
    {
        SCOPED_TRACE (value);

        // Armed: stored as 0.
        AudioTap tap;
        tap.armed = true;
        // Each bad sample faces a finite one on the other side, so the test also shows that a
        // single sample is zeroed and not the whole frame. The peak of 0.2 comes from -0.2, by
        // magnitude.
        std::vector<float> l { 0.1f, value, -0.2f, 0.0f }, r { value, 0.05f, 0.0f, value };
        pushStereo (tap, l, r);
        const auto blocks = drainTap (tap);
        ASSERT_EQ (blocks.size(), 1u);
        EXPECT_EQ (blocks[0].left, (std::vector<float> { 0.1f, 0.0f, -0.2f, 0.0f }));
        EXPECT_EQ (blocks[0].right, (std::vector<float> { 0.0f, 0.05f, 0.0f, 0.0f }));
        EXPECT_FLOAT_EQ (tap.takePeak(), 0.2f);

        // Only metering: skipped, the rest still counts.
        AudioTap meter;
        meter.metering = true;
        pushStereo (meter, l, r);
        EXPECT_FLOAT_EQ (meter.takePeak(), 0.2f);
        EXPECT_EQ (meter.callbackCount.load(), 1u);
        EXPECT_EQ (meter.queuedBlocks(), 0) << "metering queues nothing";

        // A mono metering push reads only channel 1.
        AudioTap mono;
        mono.metering = true;
        // The loud sample follows the bad one, so the peak must recover after it. The second
        // pointer is null and must not be read with a channel count of 1.
        std::vector<float> loud { value, 0.7f };
        const float* one[] = { loud.data(), nullptr };
        mono.push (one, 1, 2);
        EXPECT_FLOAT_EQ (mono.takePeak(), 0.7f);
    }
}

TEST (AudioTap, AFullQueueCountsDropsAndTheNextBlockShowsTheGap)
{
    AudioTap tap;
    tap.armed = true;
    std::vector<float> l (512, 0.1f), r (512, 0.1f);

    // The queue holds one block fewer than it has slots, here 127. A push of 512 frames is below
    // the chunk size and so makes exactly one block.
    for (int i = 0; i < AudioTap::numSlots - 1; ++i)
        pushStereo (tap, l, r);

    EXPECT_EQ (tap.queuedBlocks(), 127);
    EXPECT_EQ (tap.droppedBlocks.load(), 0u);

    // Pushes 128 and 129 find the queue full. They are dropped whole but still count as callbacks:
    // 127 + 2 = 129.
    pushStereo (tap, l, r);
    pushStereo (tap, l, r);
    EXPECT_EQ (tap.droppedBlocks.load(), 2u);
    EXPECT_EQ (tap.callbackCount.load(), 129u);

    auto queued = drainTap (tap);
    ASSERT_EQ (queued.size(), 127u);
    EXPECT_EQ (queued.back().position, 126 * 512);

    pushStereo (tap, l, r);
    const auto next = drainTap (tap);
    ASSERT_EQ (next.size(), 1u);
    // The last queued block starts at 126 * 512 = 64512 and the next one at 129 * 512 = 66048. A
    // reader sees the loss as a jump of three blocks where one would follow on.
    EXPECT_EQ (next[0].position, 129 * 512) << "the two lost chunks still advanced the position";
}

TEST (AudioTap, ReArmingReanchorsTheClockAndStartsANewGeneration)
{
    AudioTap tap;
    tap.resetForDeviceStart (44100.0);
    // Read after the device start, which begins a generation of its own, so that the counts below
    // cover the armings alone.
    const auto startGeneration = tap.currentGeneration();
    std::vector<float> l (300, 0.1f), r (300, 0.1f);

    tap.armed = true;
    pushStereo (tap, l, r);
    pushStereo (tap, l, r);
    auto first = drainTap (tap);
    ASSERT_EQ (first.size(), 2u);
    EXPECT_EQ (first[1].position, 300);
    EXPECT_EQ (first[0].generation, startGeneration + 1);
    EXPECT_EQ (first[0].sampleRate, 44100.0);

    tap.armed = false;
    // This push is what lets the tap notice the disarming: it clears the anchor, and the next
    // armed push then sets a new one.
    pushStereo (tap, l, r);
    EXPECT_EQ (tap.anchorMs(), 0.0) << "a disarmed push clears the anchor";
    juce::Thread::sleep (5);
    tap.armed = true;
    pushStereo (tap, l, r);

    const auto second = drainTap (tap);
    ASSERT_EQ (second.size(), 1u);
    EXPECT_EQ (second[0].position, 0);
    EXPECT_EQ (second[0].generation, startGeneration + 2);
    // At position 0 the timestamp is the anchor, so a kept anchor would repeat the first value.
    // The pause makes the difference at least 5 ms.
    EXPECT_GE (second[0].timestampMs, first[0].timestampMs + 5.0) << "anchored anew, after the pause";
}

TEST (AudioTap, DeviceStartSetsTheRateAndANewGeneration)
{
    struct Case { double deviceRate, expected; };
    // Zero, negative and NaN rates all fall back to 48000, so a device that reports nonsense can't
    // spoil the division that turns positions into times.
    const Case cases[] = { { 96000.0, 96000.0 }, { 0.0, 48000.0 }, { -44100.0, 48000.0 },
                           { std::numeric_limits<double>::quiet_NaN(), 48000.0 } };

    AudioTap tap;
    uint64_t generation = tap.currentGeneration();

    for (const auto& c : cases)
    {
        tap.resetForDeviceStart (c.deviceRate);
        EXPECT_EQ (tap.currentSampleRate(), c.expected);
        // Each start must add exactly one, even when the rate was rejected or is the same as
        // before; the last three cases all end at 48000.
        EXPECT_EQ (tap.currentGeneration(), ++generation);
    }
}

TEST (AudioTap, EmptyPushesAndAnIdleTapChangeNothing)
{
    AudioTap tap;
    tap.armed = true;
    std::vector<float> l (64, 0.5f);
    const float* channels[] = { l.data() };

    // No channels, no frames and no channel array are each turned away before anything is counted,
    // although the tap is armed.
    tap.push (channels, 0, 64);
    tap.push (channels, 1, 0);
    tap.push (nullptr, 1, 64);
    EXPECT_EQ (tap.callbackCount.load(), 0u);
    EXPECT_EQ (tap.queuedBlocks(), 0);
    EXPECT_EQ (tap.peak.load(), 0.0f);

    AudioTap idle;
    // Valid audio this time, but the tap is neither armed nor metering, so the push must leave no
    // trace at all.
    idle.push (channels, 1, 64);
    EXPECT_EQ (idle.callbackCount.load(), 0u);
    EXPECT_EQ (idle.peak.load(), 0.0f);
    EXPECT_EQ (idle.queuedBlocks(), 0);
}

TEST (AudioTap, TheQueueIsMadeAtTheFirstArmingAndKeptFromThenOn)
{
    // Every output path and microphone carries a tap; most never record. Their queue (two megabytes, cleared)
    // is made when the tap is first armed, off the pushing thread, never at construction.
    AudioTap tap;
    tap.resetForDeviceStart (48000.0);
    EXPECT_FALSE (tap.holdsBlocks());

    std::vector<float> l (256, 0.25f), r (256, -0.5f);
    tap.metering = true;
    pushStereo (tap, l, r);
    EXPECT_FALSE (tap.holdsBlocks()) << "metering needs no queue";
    EXPECT_FLOAT_EQ (tap.takePeak(), 0.5f);

    tap.armed = false;
    EXPECT_FALSE (tap.holdsBlocks()) << "disarming makes nothing";

    // Assigning true does more than set a flag: the queue exists as soon as the assignment
    // returns, before any push.
    tap.armed = true;
    ASSERT_TRUE (tap.holdsBlocks());
    pushStereo (tap, l, r);
    auto taken = drainTap (tap);
    ASSERT_EQ (taken.size(), 1u);
    EXPECT_EQ (taken[0].left, l);
    EXPECT_EQ (taken[0].right, r);

    // Disarmed and armed again (as every new recording does), the same queue serves.
    tap.armed = false;
    EXPECT_TRUE (tap.holdsBlocks());
    // Arms through store() with an explicit memory order instead of an assignment, so both ways of
    // arming are covered.
    tap.armed.store (true, std::memory_order_release);
    pushStereo (tap, l, r);
    EXPECT_EQ (drainTap (tap).size(), 1u);
}

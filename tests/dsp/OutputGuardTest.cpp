#include "dsp/FinalStereoOutputGuard.h"
#include "tests/dsp/FxTestSignals.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <functional>

#include <limits>
#include <new>

namespace
{
    using Guard = FinalStereoOutputGuard<StereoLookaheadLimiter>;
    // The limiter's ceiling as a linear value, -1 dB: 10^(-1 / 20) = 0.8913.
    constexpr float guardCeiling = 0.8912509f;

    /** Device output channels: owned arrays plus the pointer table the callback hands over. */
    struct DeviceBlock
    {
        // The pointers are collected once all the arrays exist. Resizing an array later would
        // leave its entry in the table dangling.
        DeviceBlock (int channels, int samples) : data ((size_t) channels, std::vector<float> ((size_t) samples, 0.0f))
        {
            for (auto& c : data)
                pointers.push_back (c.data());
        }

        std::vector<std::vector<float>> data;
        std::vector<float*> pointers;
    };

    void fill (DeviceBlock& block, float amplitude, juce::int64 seed)
    {
        // Copies into the existing storage, so the pointer table stays valid.
        for (size_t c = 0; c < block.data.size(); ++c)
        {
            // Each channel gets its own seed, so swapped or mixed-up channels would not go
            // unnoticed.
            const auto n = fxtest::noise ((int) block.data[c].size(), amplitude, seed + (juce::int64) c);
            std::copy (n.begin(), n.end(), block.data[c].begin());
        }
    }

    /** A limiter whose preparation runs out of memory, for the device-start failure path. */
    struct StarvedLimiter
    {
        // Static because the guard creates its limiters itself and a test cannot reach them. The
        // values therefore persist between tests, and each test has to set them before use.
        static inline int prepared = 0;
        static inline int failOnPrepare = 1;

        void prepare (double, int)
        {
            // Counts first, then compares: with failOnPrepare = 2 the first limiter succeeds and
            // the second throws.
            if (++prepared >= failOnPrepare)
                throw std::bad_alloc();
        }

        void reset() noexcept {}
        void process (juce::AudioBuffer<float>& b) noexcept { b.clear(); }
    };

    // Throws something other than bad_alloc, so the guard's handling of general exceptions is
    // reached too.
    struct ThrowingOtherLimiter
    {
        void prepare (double, int) { throw std::runtime_error ("framework failure"); }
        void reset() noexcept {}
        void process (juce::AudioBuffer<float>&) noexcept {}
    };
}

TEST (FinalStereoOutputGuard, ExtraChannelsAreSilencedAndReported)
{
    Guard guard;
    ASSERT_TRUE (guard.prepare (48000.0, 256, 2));

    DeviceBlock block (4, 256);
    fill (block, 0.3f, 10);
    // process works in place, so the input is copied for the later comparison.
    const auto input = block.data;

    // Prepared for two channels but given four: the two without a limiter are silenced and the
    // result is false, while the first pair plays on.
    EXPECT_FALSE (guard.process (block.pointers.data(), 4, 256));
    EXPECT_EQ (fxtest::peak (block.data[2]), 0.0f);
    EXPECT_EQ (fxtest::peak (block.data[3]), 0.0f);

    // Channels 0 and 1 are limited: quiet input comes out delayed by the look-ahead.
    for (int i = 144; i < 256; ++i)
    {
        // At 0.3 the limiter has nothing to reduce, so the samples must come through exactly.
        ASSERT_EQ (block.data[0][(size_t) i], input[0][(size_t) (i - 144)]);
        ASSERT_EQ (block.data[1][(size_t) i], input[1][(size_t) (i - 144)]);
    }

    DeviceBlock covered (2, 256);
    fill (covered, 0.3f, 11);
    // The earlier mismatch must not stick: with a matching channel count the same guard reports
    // success again.
    EXPECT_TRUE (guard.process (covered.pointers.data(), 2, 256));
}

TEST (FinalStereoOutputGuard, OddChannelCountLimitsTheLastChannelWithASilentPartner)
{
    Guard guard;
    ASSERT_TRUE (guard.prepare (48000.0, 512, 3));
    // Three channels need two limiters: one for channels 0 and 1, one for channel 2 alone.
    EXPECT_EQ (guard.getNumLimiters(), 2);

    StereoLookaheadLimiter reference;
    reference.prepare (48000.0, 512);

    std::vector<float> loud = fxtest::sine (4096, 150.0, 48000.0, 2.5f);
    std::vector<float> silent (4096, 0.0f);
    std::vector<float> refLeft = loud;
    // The reference is fed the loud tone with a silent right channel, which is what the guard has
    // to supply for the missing partner.
    fxtest::renderInBlocks (refLeft, silent, 512, [&] (juce::AudioBuffer<float>& b) { reference.process (b); });

    DeviceBlock block (3, 4096);
    fill (block, 0.1f, 3);
    std::copy (loud.begin(), loud.end(), block.data[2].begin());

    for (int start = 0; start < 4096; start += 512)
    {
        float* chunk[3] = { block.pointers[0] + start, block.pointers[1] + start, block.pointers[2] + start };
        EXPECT_TRUE (guard.process (chunk, 3, 512));
    }

    // Exact equality also shows that the noise on channels 0 and 1 does not influence the gain of
    // channel 2.
    EXPECT_EQ (block.data[2], refLeft);
    EXPECT_LE (fxtest::peak (block.data[2]), guardCeiling);
}

TEST (FinalStereoOutputGuard, UnpreparedOrReleasedGuardSilencesEveryChannel)
{
    Guard guard;
    DeviceBlock block (2, 256);
    fill (block, 0.5f, 1);
    // Without limiters nothing may reach the device, so the channels are cleared instead of passed
    // through.
    EXPECT_FALSE (guard.process (block.pointers.data(), 2, 256));
    EXPECT_EQ (fxtest::peak (block.data[0]), 0.0f);
    EXPECT_EQ (fxtest::peak (block.data[1]), 0.0f);

    ASSERT_TRUE (guard.prepare (44100.0, 256, 2));
    fill (block, 0.5f, 2);
    EXPECT_TRUE (guard.process (block.pointers.data(), 2, 256));
    // The first 133 outputs are the empty delay line, so the 256-sample block is long enough to
    // carry sound.
    EXPECT_GT (fxtest::peak (block.data[0]), 0.0f); // after the 133 samples of look-ahead

    guard.release();
    EXPECT_FALSE (guard.isPrepared());
    fill (block, 0.5f, 3);
    EXPECT_FALSE (guard.process (block.pointers.data(), 2, 256));
    EXPECT_EQ (fxtest::peak (block.data[0]), 0.0f);
    EXPECT_EQ (fxtest::peak (block.data[1]), 0.0f);

    // A null pointer array with an unprepared guard is left alone.
    EXPECT_FALSE (guard.process (nullptr, 2, 256));
}

TEST (FinalStereoOutputGuard, UnusableDeviceParametersLeaveTheGuardSilent)
{
    struct Case { double rate; int block; int channels; };
    // Just outside the accepted ranges: more than 256 channels, a negative count and a rate below
    // 8000 Hz, followed by rates that are not finite.
    const Case cases[] = {
        { 48000.0, 256, 257 }, { 48000.0, 256, -1 }, { 7999.0, 256, 2 },
        { std::numeric_limits<double>::quiet_NaN(), 256, 2 }, { std::numeric_limits<double>::infinity(), 256, 2 },
    };

    for (const auto& c : cases)
    {
        Guard guard;
        // Prepared successfully first, so the failing call also has to discard the working
        // limiters. Keeping them would let the guard run with the settings of the old device.
        ASSERT_TRUE (guard.prepare (48000.0, 256, 2));
        EXPECT_FALSE (guard.prepare (c.rate, c.block, c.channels));
        EXPECT_FALSE (guard.isPrepared());
        EXPECT_FALSE (guard.getLastError().isEmpty());

        DeviceBlock block (2, 64);
        fill (block, 0.5f, 9);
        EXPECT_FALSE (guard.process (block.pointers.data(), 2, 64));
        EXPECT_EQ (fxtest::peak (block.data[0]), 0.0f);
    }

    Guard limits;
    // 256 channels are still allowed and make 128 pairs. The block length is kept within 64 to
    // 8192: 16 is raised to 64, and 100000 is cut to 8192 below.
    ASSERT_TRUE (limits.prepare (48000.0, 16, 256));
    EXPECT_EQ (limits.getNumLimiters(), 128);
    EXPECT_EQ (limits.getPreparedBlockLength(), 64);
    // Zero channels count as a valid request, unlike a negative number.
    ASSERT_TRUE (limits.prepare (48000.0, 100000, 0));
    EXPECT_EQ (limits.getPreparedBlockLength(), 8192);
    EXPECT_TRUE (limits.getLastError().isEmpty());
}

TEST (FinalStereoOutputGuard, LongBlocksRunInChunksWithContinuousState)
{
    Guard guard;
    ASSERT_TRUE (guard.prepare (48000.0, 64, 2));

    StereoLookaheadLimiter reference;
    reference.prepare (48000.0, 64);

    // Both signals are far over the ceiling, so the gain is moving at the chunk edges and any
    // break in the limiter's state would be audible in the result.
    auto left = fxtest::noise (512 * 6, 4.0f, 21);
    auto right = fxtest::sine (512 * 6, 330.0, 48000.0, 3.0f);
    auto refLeft = left, refRight = right;
    // The reference receives all 3072 samples in one call, while the guard gets 512 at a time and
    // has been prepared for 64.
    fxtest::renderInBlocks (refLeft, refRight, 512 * 6, [&] (juce::AudioBuffer<float>& b) { reference.process (b); });

    for (int start = 0; start < 512 * 6; start += 512)
    {
        float* channels[2] = { left.data() + start, right.data() + start };
        EXPECT_TRUE (guard.process (channels, 2, 512));
    }

    // The match must be exact: chunk size may not influence the gain curve at all.
    EXPECT_EQ (left, refLeft);
    EXPECT_EQ (right, refRight);
}

TEST (FinalStereoOutputGuard, ZeroSamplesTouchNothing)
{
    Guard guard;
    DeviceBlock block (2, 16);
    fill (block, 0.5f, 5);
    const auto before = block.data;
    // The guard is not prepared, yet the result is true and the noise stays: with zero samples
    // there is nothing to silence.
    EXPECT_TRUE (guard.process (block.pointers.data(), 2, 0));
    EXPECT_EQ (block.data, before);
}

TEST (FinalStereoOutputGuard, NullChannelPointersAreSkipped)
{
    Guard guard;
    ASSERT_TRUE (guard.prepare (48000.0, 128, 4));

    DeviceBlock block (4, 128);
    fill (block, 2.0f, 6);
    // Removes one channel from each pair, the right one of the first and the left one of the
    // second, so each limiter has to run with a single real channel.
    block.pointers[1] = nullptr;
    block.pointers[2] = nullptr;

    EXPECT_TRUE (guard.process (block.pointers.data(), 4, 128));
    EXPECT_LE (fxtest::peak (block.data[0]), guardCeiling);
    EXPECT_LE (fxtest::peak (block.data[3]), guardCeiling);
}

TEST (FinalStereoOutputGuard, EightChannelsOfLoudAndNonFiniteAudioStayBelowTheCeiling)
{
    Guard guard;
    ASSERT_TRUE (guard.prepare (96000.0, 256, 8));

    // The guard lives through all the rounds while the block is new each time, so damage to the
    // limiters' state from one round would show in the next.
    for (int round = 0; round < 40; ++round)
    {
        DeviceBlock block (8, 256);
        fill (block, 30.0f, 100 + round);
        // The bad samples move through channels and positions and stay in range: 39 x 5 = 195 is
        // below 256. The two channels always differ, for example 1 and 4 in round 9.
        block.data[(size_t) (round % 8)][(size_t) (round * 5)] = std::numeric_limits<float>::quiet_NaN();
        block.data[(size_t) ((round + 3) % 8)][(size_t) (round * 3)] = -std::numeric_limits<float>::infinity();

        EXPECT_TRUE (guard.process (block.pointers.data(), 8, 256));

        for (const auto& channel : block.data)
        {
            ASSERT_TRUE (fxtest::allFinite (channel.data(), 256));
            ASSERT_LE (fxtest::peak (channel), guardCeiling);
        }
    }
}

TEST (FinalStereoOutputGuard, OutOfMemoryDuringPrepareIsCaughtAndLeavesSilence)
{
    // The second limiter's preparation runs out of memory inside the device-start callback.
    StarvedLimiter::prepared = 0;
    // Four channels need two limiters, so the failure strikes when the first one is already
    // prepared.
    StarvedLimiter::failOnPrepare = 2;
    FinalStereoOutputGuard<StarvedLimiter> guard;

    // Starts as true so that a later false can only come from prepare.
    bool result = true;
    EXPECT_NO_THROW (result = guard.prepare (48000.0, 256, 4));
    EXPECT_FALSE (result);
    EXPECT_FALSE (guard.isPrepared());
    // The limiter that did succeed must be dropped as well; a half-built set would leave channels
    // uncovered.
    EXPECT_EQ (guard.getNumLimiters(), 0);
    EXPECT_TRUE (guard.getLastError().contains (juce::String::fromUTF8 ("memória")));

    DeviceBlock block (4, 64);
    fill (block, 0.5f, 8);
    EXPECT_FALSE (guard.process (block.pointers.data(), 4, 64));

    for (const auto& channel : block.data)
        EXPECT_EQ (fxtest::peak (channel), 0.0f);

    // The next device start succeeds again.
    StarvedLimiter::prepared = 0;
    // Far above the two preparations needed, so this attempt goes through and has to clear the old
    // error text.
    StarvedLimiter::failOnPrepare = 100;
    EXPECT_TRUE (guard.prepare (48000.0, 256, 4));
    EXPECT_TRUE (guard.getLastError().isEmpty());

    FinalStereoOutputGuard<ThrowingOtherLimiter> other;
    EXPECT_NO_THROW (result = other.prepare (48000.0, 256, 2));
    EXPECT_FALSE (result);
    EXPECT_FALSE (other.getLastError().isEmpty());
}

// Every failed preparation is logged by the guard itself, once, and a log that fails cannot carry the failure
// into the device-start callback that prepares the guard.
TEST (FinalStereoOutputGuard, EveryFailedPrepareIsLoggedOnceAndALogThatThrowsStaysInside)
{
    struct Lines : juce::Logger
    {
        // Installs itself as JUCE's current logger and remembers the previous one, which the
        // destructor puts back even if the test leaves early.
        Lines() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~Lines() override { juce::Logger::setCurrentLogger (previous); }

        void logMessage (const juce::String& message) override
        {
            // The line is stored before the throw, so the count is right in both modes.
            lines.add (message);

            if (throws)
                throw std::bad_alloc();
        }

        juce::Logger* previous;
        juce::StringArray lines;
        bool throws = false;
    };

    // Each entry builds its own guard inside the function, so no case inherits state from another
    // or from the first pass.
    const struct { const char* name; std::function<bool()> prepare; const char* reason; } cases[] = {
        { "a rate below 8 kHz", [] { Guard g; return g.prepare (4000.0, 256, 2); }, "Parâmetros do dispositivo" },
        { "too many channels", [] { Guard g; return g.prepare (48000.0, 256, 257); }, "Parâmetros do dispositivo" },
        { "no memory", [] { StarvedLimiter::prepared = 0; StarvedLimiter::failOnPrepare = 1;
                            FinalStereoOutputGuard<StarvedLimiter> g; return g.prepare (48000.0, 256, 2); }, "Sem memória" },
        { "another failure", [] { FinalStereoOutputGuard<ThrowingOtherLimiter> g; return g.prepare (48000.0, 256, 2); },
          "Falha ao preparar" },
    };

    for (const bool logThrows : { false, true })
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (logThrows ? ", the log throws" : ""));
            // Created anew for each case and before prepare runs, so exactly one line is expected
            // each time.
            Lines log;
            log.throws = logThrows;
            bool result = true;
            EXPECT_NO_THROW (result = c.prepare());
            EXPECT_FALSE (result);
            // Stops here on a wrong count, since the next check reads the first line.
            ASSERT_EQ (log.lines.size(), 1);
            EXPECT_TRUE (log.lines[0].startsWith ("AUDIO: " + juce::String::fromUTF8 (c.reason))) << log.lines[0];
        }
    }
}

TEST (FinalStereoOutputGuard, ProcessDoesNotAllocate)
{
    Guard guard;
    ASSERT_TRUE (guard.prepare (48000.0, 64, 8));
    DeviceBlock block (10, 512);
    fill (block, 3.0f, 12);

    belvarion::test::AllocationTrap trap;
    // 512 samples against a prepared 64 take the chunked path. The next call passes ten channels
    // where eight are prepared, which adds the silencing of the surplus ones.
    guard.process (block.pointers.data(), 8, 512);
    guard.process (block.pointers.data(), 10, 512);
    EXPECT_EQ (trap.count(), 0);
}

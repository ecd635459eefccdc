/*
 * Renders generated noise and sines through a MasterProcessor in blocks and checks what comes out:
 * the level ramp, the input guard, the limiter's readings, sleep and wake, and freedom from
 * allocation. Settings made before prepareToPlay are in force from the first sample, while
 * settings made after it ramp, so the order of those calls decides what a test measures. Output
 * trails input by the look-ahead, which is why comparisons shift one index by it. Meter readings
 * and flags are atomics that outlive the block that wrote them, so they are read after rendering.
 */
#include "tests/dsp/MasterTestSupport.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

using fxtest::StereoSignal;

namespace
{
    // Look-ahead at 48 kHz: 0.003 s x 48000 = 144 samples, so input sample 0 leaves at output
    // index 144.
    constexpr int latency48k = 144;

    // JUCE delivers change messages asynchronously and merges those still pending, so the count
    // grows only while messages are pumped and may be lower than the number of changes made.
    struct ChangeCounter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    };
}

TEST (MasterProcessor, IdentityBusesAndParameter)
{
    MasterProcessor master;
    EXPECT_EQ (master.getName(), "Master");
    EXPECT_EQ (master.getBus (true, 0)->getName(), "Entrada");
    EXPECT_EQ (master.getBus (false, 0)->getName(), "Saida");
    EXPECT_EQ (master.getTotalNumInputChannels(), 2);
    EXPECT_EQ (master.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (master.acceptsMidi());
    EXPECT_FALSE (master.hasEditor());
    EXPECT_EQ (master.getNumPrograms(), 1);
    EXPECT_EQ (master.getTailLengthSeconds(), 0.0);

    ASSERT_EQ (master.getParameters().size(), 1);
    auto& p = master.getMasterDbParameter();
    EXPECT_EQ (p.paramID, "masterdb");
    EXPECT_EQ (p.getName (64), "Master (dB)");
    EXPECT_EQ (p.getVersionHint(), 1);
    EXPECT_EQ (p.range.start, -60.0f);
    EXPECT_EQ (p.range.end, 10.0f);
    EXPECT_EQ (p.range.interval, 0.1f);
    EXPECT_EQ (p.get(), 0.0f);

    // Stereo in and out is the accepted layout; a mono input is refused even when the output set
    // is right.
    juce::AudioProcessor::BusesLayout stereo, mono;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (master.checkBusesLayoutSupported (stereo));
    EXPECT_FALSE (master.checkBusesLayoutSupported (mono));

    // The look-ahead is 3 ms rounded up to whole samples: 44100 x 0.003 = 132.3 gives 133. The
    // same processor is prepared three times, so the reported latency has to follow every new
    // rate.
    for (auto [rate, look] : { std::pair { 44100.0, 133 }, std::pair { 48000.0, 144 }, std::pair { 96000.0, 288 } })
    {
        master.prepareToPlay (rate, 256);
        EXPECT_EQ (master.getLatencySamples(), look);
    }
}

TEST (MasterProcessor, WithEveryStageOffTheOutputIsTheDelayedInput)
{
    MasterProcessor master;
    master.prepareToPlay (48000.0, 256);

    // Noise of 0.3 stays under the limiter's ceiling, so its gain must remain exactly one. The
    // length is no multiple of 256: after 23 full blocks a shorter one of 112 samples is left.
    const auto in = fxtest::stereoNoise (6000, 0.3f, 5);
    const auto out = fxtest::renderMaster (master, in, 256);

    // Compared with exact equality, not a tolerance: stages that are off must not even round the
    // signal. The first 144 outputs are the empty delay line.
    for (int i = 0; i < 6000; ++i)
    {
        ASSERT_EQ (out.left[(size_t) i], i < latency48k ? 0.0f : in.left[(size_t) (i - latency48k)]) << i;
        ASSERT_EQ (out.right[(size_t) i], i < latency48k ? 0.0f : in.right[(size_t) (i - latency48k)]) << i;
    }

    EXPECT_FALSE (master.overloadFlag.load());
    EXPECT_EQ (master.gainReductionDb.load(), 0.0f);
}

TEST (MasterProcessor, MasterLevelRampsOver50Milliseconds)
{
    // Down to -60 dB: silence once the 2400-sample ramp and the look-ahead have passed.
    {
        MasterProcessor master;
        master.prepareToPlay (48000.0, 240);
        // Called after prepareToPlay on purpose, so the level starts at 0 dB and has to ramp; 50
        // ms x 48000 = 2400 samples.
        master.setMasterDb (-60.0f);

        const auto in = fxtest::stereoNoise (9600, 0.2f, 1);
        const auto out = fxtest::renderMaster (master, in, 240);

        // The gain falls linearly, not in dB: at k = 1199 it is 1 - 1200 / 2400 = 0.5. The ramp is
        // applied before the delay, hence the output index k + 144.
        const int k = 1199; // halfway along the ramp
        EXPECT_NEAR (out.left[(size_t) (k + latency48k)] / in.left[(size_t) k], 1.0f - (k + 1) / 2400.0f, 1.0e-4f);
        EXPECT_GT (fxtest::peak (out.left, 2300 + latency48k, 2399 + latency48k), 0.0f);
        // The bottom of the range is true zero gain. Taken literally, -60 dB would be a factor of
        // 0.001 and leave a faint signal, and this exact comparison would fail.
        EXPECT_EQ (fxtest::peak (out.left, 2400 + latency48k), 0.0f);
        EXPECT_EQ (fxtest::peak (out.right, 2400 + latency48k), 0.0f);
    }

    // Up to +10 dB: x 3.1623 before the limiter, which leaves a quiet signal alone.
    {
        MasterProcessor master;
        // Set before prepareToPlay, so there is no ramp and the full gain already applies at
        // sample 0.
        master.setMasterDb (10.0f);
        master.prepareToPlay (48000.0, 256);

        // 0.02 x 3.1623 is about 0.063, far below the ceiling, so the limiter adds no gain change
        // of its own to the comparison.
        const auto in = fxtest::stereoNoise (4000, 0.02f, 2);
        const auto out = fxtest::renderMaster (master, in, 256);

        for (int i = 0; i < 4000 - latency48k; i += 37)
            ASSERT_NEAR (out.left[(size_t) (i + latency48k)], 3.1622777f * in.left[(size_t) i], 1.0e-6f);
    }
}

TEST (MasterProcessor, SetMasterDbClampsIgnoresNonFiniteAndNotifies)
{
    MasterProcessor master;
    ChangeCounter listener;
    master.addChangeListener (&listener);

    struct Case { float in; float stored; };
    // The order matters: the last case leaves 3 dB stored, and the non-finite calls further down
    // must not disturb that value.
    const Case cases[] = { { 20.0f, 10.0f }, { -100.0f, -60.0f }, { -6.0f, -6.0f }, { 3.0f, 3.0f } };

    for (const auto& c : cases)
    {
        master.setMasterDb (c.in);
        EXPECT_NEAR (master.getMasterDbParameter().get(), c.stored, 1.0e-4f);
    }

    master.setMasterDb (std::numeric_limits<float>::quiet_NaN());
    master.setMasterDb (std::numeric_limits<float>::infinity());
    EXPECT_NEAR (master.getMasterDbParameter().get(), 3.0f, 1.0e-4f);

    // The changes above may be merged into one message, so at least one is required rather than
    // one per call.
    belvarion::test::pumpUntil ([&] { return listener.count > 0; }, 2000);
    EXPECT_GE (listener.count, 1);

    // Both switches start off, so setting them to false changes nothing. Pumping for a while gives
    // a wrongly sent message the chance to arrive before the count is checked.
    listener.count = 0;
    master.setAutoEq (false); // unchanged: no message
    master.setPunch (false);
    belvarion::test::pumpMessages (50);
    EXPECT_EQ (listener.count, 0);

    master.setAutoEq (true);
    EXPECT_TRUE (master.autoEqEnabled.load());
    belvarion::test::pumpUntil ([&] { return listener.count > 0; }, 2000);
    // A single real change after the reset must produce exactly one message.
    EXPECT_EQ (listener.count, 1);

    // The broadcaster keeps a plain pointer, and the listener, declared later, is destroyed before
    // the master.
    master.removeChangeListener (&listener);
}

TEST (MasterProcessor, NonFiniteBlockBecomesSilenceAndEveryStageStartsAfresh)
{
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        MasterProcessor used, fresh;

        // Both processors get identical settings and preparation, because their outputs are later
        // compared for exact equality.
        for (auto* m : { &used, &fresh })
        {
            m->setAutoEq (true);
            m->setPunch (true);
            m->prepareToPlay (48000.0, 512);
        }

        // Fills the filters, compressor, limiter and delay line of one processor, so there is old
        // state that could leak through.
        fxtest::renderMaster (used, fxtest::stereoNoise (4096, 0.5f, 3), 512);

        auto poisoned = fxtest::stereoNoise (512, 0.5f, 4);
        // One bad sample in one channel is enough to silence the whole block in both channels.
        // That includes the delayed audio of the previous block, which would otherwise fill the
        // first 144 outputs.
        poisoned.right[100] = bad;
        const auto silent = fxtest::renderMaster (used, poisoned, 512);
        EXPECT_EQ (fxtest::peak (silent.left), 0.0f);
        EXPECT_EQ (fxtest::peak (silent.right), 0.0f);

        const auto next = fxtest::stereoNoise (2048, 0.5f, 5);
        // Any state surviving the bad block, in a filter, an envelope or the delay line, would
        // make this output differ from that of the processor that never ran.
        const auto afterBad = fxtest::renderMaster (used, next, 512);
        const auto fromScratch = fxtest::renderMaster (fresh, next, 512);
        EXPECT_EQ (afterBad.left, fromScratch.left);
        EXPECT_EQ (afterBad.right, fromScratch.right);
    }
}

TEST (MasterProcessor, InputPeaksAbove24AreScaledDown)
{
    MasterProcessor master;
    master.setMasterDb (-30.0f);
    // One block holds the whole tone, ten cycles of 100 Hz, so its full peak is there when the
    // input guard looks at the block.
    master.prepareToPlay (48000.0, 4800);

    // A peak of 48 becomes 24, then -30 dB: 0.759, below the limiter's threshold.
    const auto tone = fxtest::sine (4800, 100.0, 48000.0, 48.0f);
    const auto out = fxtest::renderMaster (master, { tone, tone }, 4800);
    // This tells the guard apart from the limiter: without scaling, 48 x 0.0316 = 1.52 would be
    // limited to about 0.891 instead of arriving at 0.759.
    EXPECT_NEAR (fxtest::peak (out.left, latency48k), 24.0f * 0.031622777f, 1.0e-3f);
    // The flag looks at the level after the master gain. The input is far above 4, but 0.759
    // reaches the limiter.
    EXPECT_TRUE (master.overloadFlag.load() == false);
}

TEST (MasterProcessor, OverloadFlagIsSetAboveFourEnteringTheLimiter)
{
    // The threshold is exclusive: exactly 4 does not raise the flag, the slightest excess does.
    for (auto [level, expected] : { std::pair { 4.0f, false }, std::pair { 4.0001f, true } })
    {
        MasterProcessor master;
        master.prepareToPlay (48000.0, 256);

        StereoSignal in { std::vector<float> (256, 0.0f), std::vector<float> (256, 0.0f) };
        // A negative peak in the right channel shows that the magnitude counts and that the left
        // channel alone does not decide.
        in.right[10] = -level;
        fxtest::renderMaster (master, in, 256);
        EXPECT_EQ (master.overloadFlag.load(), expected) << level;
    }
}

TEST (MasterProcessor, SleepsAfterSilenceAndWakesOnSignal)
{
    struct Case { double rate; int limit; };

    // The silence needed is 350 ms, but at least 2048 samples: 48000 x 0.35 = 16800, while 4000 x
    // 0.35 = 1400 is raised to 2048. Both limits are multiples of the block length 16, so the
    // limit falls exactly on a block boundary.
    for (const auto& c : { Case { 48000.0, 16800 }, Case { 4000.0, 2048 } })
    {
        MasterProcessor master;
        master.setAutoEq (true);
        master.setPunch (true);
        master.prepareToPlay (c.rate, 16);

        // Loud enough to make the limiter work, which leaves a non-zero reading that falling
        // asleep has to clear.
        fxtest::renderMaster (master, fxtest::stereoNoise (1600, 2.0f, 8), 16);
        ASSERT_LT (master.gainReductionDb.load(), -0.5f);

        // Silent blocks below the limit still play the tails out.
        StereoSignal silence { std::vector<float> ((size_t) c.limit - 16, 0.0f), std::vector<float> ((size_t) c.limit - 16, 0.0f) };
        // The run stops one block short of the limit: 16784 silent samples at 48 kHz. The audio
        // still in the delay line must come out first, and the processor must stay awake.
        const auto tail = fxtest::renderMaster (master, silence, 16);
        EXPECT_GT (fxtest::peak (tail.left, 0, 100), 0.0f) << c.rate;
        EXPECT_FALSE (master.isSleeping()) << c.rate;

        // These 16 samples complete the limit, so sleep begins within this very block.
        const auto last = fxtest::renderMaster (master, { std::vector<float> (16, 0.0f), std::vector<float> (16, 0.0f) }, 16);
        EXPECT_TRUE (master.isSleeping()) << c.rate;
        EXPECT_EQ (master.gainReductionDb.load(), 0.0f);
        EXPECT_EQ (fxtest::peak (last.left), 0.0f);

        // A signal wakes it, and it starts from clean state: the output equals a fresh processor's.
        MasterProcessor fresh;
        fresh.setAutoEq (true);
        fresh.setPunch (true);
        fresh.prepareToPlay (c.rate, 16);
        // Equality with a processor that never played proves that no filter or envelope state is
        // carried through the sleep.
        const auto wake = fxtest::stereoNoise (800, 0.3f, 9);
        const auto woken = fxtest::renderMaster (master, wake, 16);
        EXPECT_FALSE (master.isSleeping());
        EXPECT_EQ (woken.left, fxtest::renderMaster (fresh, wake, 16).left);
    }
}

TEST (MasterProcessor, ToneStagesStayStableAtLowSampleRates)
{
    // At 4 kHz the 3 kHz section would sit above the Nyquist frequency; the chain must still sound.
    for (double rate : { 4000.0, 6000.0, 8000.0 })
    {
        MasterProcessor master;
        master.setAutoEq (true);
        master.setPunch (true);
        master.prepareToPlay (rate, 64);

        // One second of noise at each rate. The 11 kHz shelf of the auto-EQ lies above the Nyquist
        // frequency at all three rates, the 3 kHz section at or above it at 4 and 6 kHz.
        const auto in = fxtest::stereoNoise ((int) rate, 0.2f, 13);
        const auto out = fxtest::renderMaster (master, in, 64);
        EXPECT_TRUE (fxtest::allFinite (out.left.data(), (int) rate)) << rate;
        // Measured over the second half, after the start has settled. Half the input level is the
        // lower bound against a muted chain, and the gain reduction check catches a filter that
        // grows and drives the limiter.
        EXPECT_GT (fxtest::rms (out.left, (int) rate / 2), 0.5 * fxtest::rms (in.left)) << rate;
        EXPECT_GT (master.gainReductionDb.load(), -3.0f) << rate;
    }
}

TEST (MasterProcessor, MonoBufferIsGuardedEqualisedAndMeteredOnChannelZero)
{
    MasterProcessor master;
    master.setAutoEq (true);
    master.setPunch (true);
    master.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    auto signal = fxtest::sine (512 * 8, 80.0, 48000.0, 0.5f);
    // Processing happens in place, so the untouched input has to be copied first.
    const auto dry = signal;

    for (int start = 0; start < (int) signal.size(); start += 512)
    {
        // The buffer refers to the signal's own memory, so each block is written back where it was
        // read.
        float* channel[1] = { signal.data() + start };
        juce::AudioBuffer<float> block (channel, 1, 512);
        master.processBlock (block, midi);
    }

    EXPECT_TRUE (fxtest::allFinite (signal.data(), (int) signal.size()));
    // The second half is compared, past the delay and the settling. A factor of 1.2 is about 1.6
    // dB, so the lift must exceed what the auto-EQ's +1.5 dB shelf gives alone.
    EXPECT_GT (fxtest::rms (signal, 2048), fxtest::rms (dry, 2048) * 1.2); // low shelves lift 80 Hz
    EXPECT_GT (master.peakForMixer[0].load(), 0.0f);
    // With no second channel, its meter must keep its initial zero.
    EXPECT_EQ (master.peakForMixer[1].load(), 0.0f);

    std::vector<float> poisoned (512, 0.1f);
    poisoned[7] = std::numeric_limits<float>::quiet_NaN();
    float* channel[1] = { poisoned.data() };
    juce::AudioBuffer<float> block (channel, 1, 512);
    master.processBlock (block, midi);
    EXPECT_EQ (fxtest::peak (poisoned), 0.0f);
}

TEST (MasterProcessor, MeterReadingsGrowAndAreResetByTheirReaders)
{
    MasterProcessor master;
    master.prepareToPlay (48000.0, 256);

    // Noise of 3.0 is well over the ceiling, so the limiter must reduce the gain.
    fxtest::renderMaster (master, fxtest::stereoNoise (4096, 3.0f, 11), 256);
    const float reduction = master.gainReductionDb.load();
    EXPECT_LT (reduction, -0.5f);
    EXPECT_GE (reduction, -100.0f);

    // Reading by exchange returns the held maximum and restarts it from zero in one atomic step,
    // so a peak written in between is not lost.
    const float peakMixer = master.peakForMixer[0].exchange (0.0f);
    EXPECT_GT (peakMixer, 0.5f);
    EXPECT_LE (peakMixer, 0.8912509f);
    EXPECT_EQ (master.peakForMainWindow[0].load(), peakMixer); // the other reader's slot is its own

    // The first 144 outputs of this block are still the loud noise from the delay line, so the new
    // reading is only required to be lower than the old one, not near 0.01.
    fxtest::renderMaster (master, fxtest::stereoNoise (256, 0.01f, 12), 256);
    EXPECT_GT (master.peakForMixer[0].load(), 0.0f);
    EXPECT_LT (master.peakForMixer[0].load(), peakMixer);
    EXPECT_EQ (master.peakForMainWindow[0].load(), peakMixer);
}

TEST (MasterProcessor, ProcessBlockDoesNotAllocate)
{
    MasterProcessor master;
    master.setAutoEq (true);
    master.setPunch (true);
    master.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> buffer (2, 512);
    // Creates a temporary vector and therefore allocates, so it must be called before the trap is
    // set.
    auto fillBlock = [&] (float amplitude, juce::int64 seed)
    {
        const auto n = fxtest::noise (512, amplitude, seed);
        buffer.copyFrom (0, 0, n.data(), 512);
        buffer.copyFrom (1, 0, n.data(), 512);
    };

    int allocations = 0;

    for (int round = 0; round < 12; ++round)
    {
        // Rounds steer into different paths: 50 exceeds the input limit of 24 and is scaled down,
        // round 3 carries a NaN and is silenced, and round 6 starts the fades and the level ramp.
        fillBlock (round == 5 ? 50.0f : 0.8f, round);

        if (round == 3)
            buffer.setSample (0, 9, std::numeric_limits<float>::quiet_NaN());

        if (round == 6)
        {
            master.setAutoEq (false); // ramps while processing
            master.setPunch (false);
            master.setMasterDb (-12.0f);
        }

        // Set up only now, so that preparing the round is not counted; the count is read before
        // the trap goes out of scope.
        belvarion::test::AllocationTrap trap;
        master.processBlock (buffer, midi);
        allocations += trap.count();
    }

    // Longer than both the prepared 512 samples and the 8192-sample scratch, so it runs as 8192 +
    // 1808. The single non-zero sample keeps the buffer from being pure silence.
    juce::AudioBuffer<float> longBuffer (2, 10000);
    longBuffer.clear();
    longBuffer.setSample (0, 4, 0.5f);
    {
        belvarion::test::AllocationTrap trap;
        master.processBlock (longBuffer, midi);
        allocations += trap.count();
    }

    EXPECT_EQ (allocations, 0);
}

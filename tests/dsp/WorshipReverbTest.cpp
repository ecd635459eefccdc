/*
 * Checks a reverb with eight delay lines by comparing its numbers and its output with values
 * worked out in the tests. A test sets the requested fields, prepares the reverb for a rate and a
 * block size, sends blocks through process, and then reads the getters or the audio. The requests
 * take effect inside process, so a change made after prepare needs at least one block before its
 * result can be read. Blocks are processed in place, with the output overwriting the input. Each
 * test builds its own reverbs, and where two are compared they get equal settings and differ in
 * one thing only.
 */
#include "tests/dsp/ReverbTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <limits>

using fxtest::ReverbRun;

namespace
{
    constexpr double reverbRate = 48000.0;
}

TEST (WorshipReverb, BeforePrepareTheBusIsOnlyCleared)
{
    WorshipReverb reverb;
    EXPECT_FALSE (reverb.prepared);
    EXPECT_EQ (reverb.requestedMachine, WorshipReverb::cloud);

    juce::AudioBuffer<float> bus (2, 128);
    // Asking for a write pointer takes off the buffer's cleared mark, so the mark found after
    // process can only come from process itself.
    bus.getWritePointer (0)[5] = 1.0f;
    reverb.process (bus);
    EXPECT_TRUE (bus.hasBeenCleared());
    EXPECT_FALSE (reverb.active);
}

TEST (WorshipReverb, NetworkLineLengthsPerMachineAndRate)
{
    struct Case { double rate; int machine; std::array<int, 8> lengths; };
    const Case cases[] = {
        { 48000.0, WorshipReverb::bloom, { 1759, 2137, 2477, 3019, 3491, 4073, 4751, 5501 } },
        { 48000.0, WorshipReverb::cloud, { 1933, 2351, 2741, 3323, 3851, 4483, 5233, 6053 } },
        { 48000.0, WorshipReverb::room, { 1069, 1303, 1511, 1847, 2131, 2477, 2897, 3359 } },
        { 48000.0, WorshipReverb::swell, { 1913, 2311, 2699, 3271, 3793, 4421, 5153, 5953 } },
        { 44100.0, WorshipReverb::cloud, { 1783, 2161, 2521, 3061, 3539, 4127, 4813, 5569 } },
        { 44100.0, WorshipReverb::room, { 983, 1193, 1399, 1693, 1951, 2281, 2663, 3083 } },
        { 96000.0, WorshipReverb::plate, { 2503, 3041, 3539, 4297, 4973, 5801, 6763, 7829 } },
        { 96000.0, WorshipReverb::cloud, { 3881, 4703, 5479, 6653, 7699, 8971, 10477, 12119 } },
    };

    for (const auto& c : cases)
    {
        WorshipReverb reverb;
        fxtest::prepareReverb (reverb, c.machine, c.rate);

        // The lengths are read by machine number and again through slotA, which shows that prepare
        // also loaded the chosen machine into the set that process works with.
        for (int line = 0; line < 8; ++line)
        {
            EXPECT_EQ (reverb.getLineLength (c.machine, line), c.lengths[(size_t) line]) << c.rate << " machine " << c.machine;
            EXPECT_EQ (reverb.getLineLength (WorshipReverb::slotA, line), c.lengths[(size_t) line]); // the set in use
        }
    }

    // Every length of every machine is an odd prime at any rate.
    for (double rate : { 8000.0, 22050.0, 44100.0, 88200.0, 192000.0 })
    {
        WorshipReverb reverb;
        reverb.prepare (rate, 512);

        for (int m = 0; m < 12; ++m)
            for (int line = 0; line < 8; ++line)
            {
                const int n = reverb.getLineLength (m, line);
                // Oddness is asserted first because the trial division below uses odd divisors
                // only and would let an even number such as 2 x 1759 through.
                ASSERT_TRUE (n % 2 == 1 && n >= 3);

                // Divisors up to the square root are enough: for 1759 the last one tried is 41, as
                // 43 x 43 = 1849 is already larger.
                for (int d = 3; d * d <= n; d += 2)
                    ASSERT_NE (n % d, 0) << n << " at " << rate;
            }
    }
}

TEST (WorshipReverb, BufferSizesFollowRateAndBlock)
{
    WorshipReverb reverb;
    reverb.prepare (reverbRate, 64);
    // The sum is the block, 0.3 s of delay and 8 spare samples: 64 + 0.3 x 48000 + 8 = 14472. At 8
    // kHz the middle term shrinks to 2400.
    EXPECT_EQ (reverb.getPreDelayLength(), 64 + 14400 + 8);
    // Preparing the same object again must resize it both up and down, so nothing may carry over
    // from the earlier call.
    reverb.prepare (reverbRate, 512);
    EXPECT_EQ (reverb.getPreDelayLength(), 512 + 14400 + 8);
    reverb.prepare (reverbRate, 16); // blocks below 64 count as 64
    EXPECT_EQ (reverb.getPreDelayLength(), 64 + 14400 + 8);
    for (double unusable : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -44100.0 })
    {
        reverb.prepare (unusable, 64); // counts as 8 kHz
        EXPECT_EQ (reverb.sampleRate, 8000.0);
        EXPECT_EQ (reverb.getPreDelayLength(), 64 + 2400 + 8);
    }

    // The loop above prepared last at what counts as 8 kHz, so these two figures belong to that
    // rate and not to 48 kHz.
    const auto& voice = reverb.getShimmerVoice();
    EXPECT_EQ (voice.getWindow(), 576.0f);
    EXPECT_EQ (voice.getMinimumDelay(), 32.0f);
}

TEST (WorshipReverb, BandGainsGiveEachBandItsDecayTime)
{
    WorshipReverb reverb;
    fxtest::prepareReverb (reverb, WorshipReverb::cloud);

    auto expectedGain = [] (int length, double t60, double k) { return std::min (0.993, std::pow (0.001, length / 48000.0 / t60) * k); };

    // CLOUD at DECAY 0.5 and TONE 0.5: mid 12.5 x 1.185 s, low 10 x 0.96 s, high 5.5 x 0.84 s.
    for (int line : { 0, 7 })
    {
        const int n = reverb.getLineLength (WorshipReverb::cloud, line);
        EXPECT_NEAR (reverb.getBandGain (WorshipReverb::cloud, line, 1), expectedGain (n, 12.5 * 1.185, 1.0), 1.0e-5);
        EXPECT_NEAR (reverb.getBandGain (WorshipReverb::cloud, line, 0), expectedGain (n, 10.0 * 0.96, 1.0), 1.0e-5);
        EXPECT_NEAR (reverb.getBandGain (WorshipReverb::cloud, line, 2), expectedGain (n, 5.5 * 0.84, 1.0), 1.0e-5);
    }

    // SHIMMER's feedback takes 1.8 % off every band.
    const int s0 = reverb.getLineLength (WorshipReverb::shimmer, 0);
    EXPECT_NEAR (reverb.getBandGain (WorshipReverb::shimmer, 0, 1), expectedGain (s0, 9.5 * 1.185, 0.982), 1.0e-5);

    // DECAY at 0 quarters the times (never below 0.4 s); at 1 they grow four times and the gains stop at 0.993.
    reverb.requestedDecay = 0.0f;
    // One block is enough to carry the new DECAY into the gains, and it does so for ROOM as well,
    // although CLOUD is the machine in use.
    reverb.process (*std::make_unique<juce::AudioBuffer<float>> (2, 64));
    const int r7 = reverb.getLineLength (WorshipReverb::room, 7);
    // This band sits on the 0.4 s floor: 3359 samples last 70 ms, which gives a gain of about
    // 0.30.
    EXPECT_NEAR (reverb.getBandGain (WorshipReverb::room, 7, 2), expectedGain (r7, 0.4, 1.0), 1.0e-5);
    EXPECT_NEAR (reverb.getBandGain (WorshipReverb::cloud, 0, 1),
                 expectedGain (reverb.getLineLength (WorshipReverb::cloud, 0), 12.5 * 1.185 * 0.25, 1.0), 1.0e-5);

    reverb.requestedDecay = 1.0f;
    reverb.process (*std::make_unique<juce::AudioBuffer<float>> (2, 64));
    // Four times 14.81 s would ask for about 0.9953, so the ceiling decides and the comparison can
    // be exact.
    EXPECT_EQ (reverb.getBandGain (WorshipReverb::cloud, 0, 1), 0.993f);
    EXPECT_EQ (reverb.getBandGain (WorshipReverb::slotA, 0, 1), 0.993f); // the set in use follows at once
}

TEST (WorshipReverb, ImpulseWakesItAndSilenceLetsItGoIdle)
{
    WorshipReverb reverb;
    fxtest::prepareReverb (reverb, WorshipReverb::cloud);

    juce::AudioBuffer<float> bus (2, 256);
    bus.clear();
    // Writing a sample also removes the cleared mark set by clear, so process sees a bus that
    // carries signal.
    bus.setSample (0, 0, 1.0f);
    bus.setSample (1, 0, 1.0f);
    reverb.process (bus);
    EXPECT_TRUE (reverb.active);

    // ROOM dies away quickly enough to watch the whole tail.
    WorshipReverb room;
    fxtest::prepareReverb (room, WorshipReverb::room);
    // Eight seconds are 384000 samples, exactly 1500 blocks of 256, so the fixed block size below
    // never reads past the end.
    auto run = fxtest::silence (48000 * 8);
    run.left[0] = run.right[0] = 1.0f;

    int lastAudible = -1, idleAt = -1;

    for (int start = 0; start < (int) run.left.size() && idleAt < 0; start += 256)
    {
        float* channels[2] = { run.left.data() + start, run.right.data() + start };
        // This buffer only refers to the vectors' memory, so after process the same samples hold
        // the output that is searched for the last audible one.
        juce::AudioBuffer<float> block (channels, 2, 256);
        room.process (block);

        for (int i = 0; i < 256; ++i)
            if (std::abs (run.left[(size_t) (start + i)]) >= 1.0e-6f || std::abs (run.right[(size_t) (start + i)]) >= 1.0e-6f)
                lastAudible = start + i;

        if (! room.active)
            idleAt = start + 256;
    }

    ASSERT_GT (lastAudible, 4800);
    ASSERT_GT (idleAt, 0);
    // Idle after 36000 samples (0.75 s) of blocks that were all inaudible.
    const int firstQuietBlock = (lastAudible / 256 + 1) * 256;
    EXPECT_GE (idleAt - firstQuietBlock, 36000);
    EXPECT_LT (idleAt - firstQuietBlock, 36000 + 256);

    // Idle: silent blocks come back untouched, a cleared bus stays cleared.
    std::vector<float> zeros (256, 0.0f), zerosRight (256, 0.0f);
    float* channels[2] = { zeros.data(), zerosRight.data() };
    juce::AudioBuffer<float> plain (channels, 2, 256);
    room.process (plain);
    EXPECT_FALSE (room.active);
    EXPECT_EQ (fxtest::peak (zeros), 0.0f);

    juce::AudioBuffer<float> cleared (2, 256);
    cleared.clear();
    room.process (cleared);
    EXPECT_TRUE (cleared.hasBeenCleared());
}

TEST (WorshipReverb, OneChannelBusGetsTheMeanOfBothOutputs)
{
    WorshipReverb stereo, mono;
    fxtest::prepareReverb (stereo, WorshipReverb::plate);
    fxtest::prepareReverb (mono, WorshipReverb::plate);

    const auto input = fxtest::noise (24000, 0.3f, 3);
    // Both channels get the same noise, so the stereo run hears what the one-channel run hears and
    // only the number of outputs differs.
    const auto out = fxtest::renderReverb (stereo, { input, input }, 256);

    auto monoData = input;

    for (int start = 0; start < 24000; start += 256)
    {
        float* channel[1] = { monoData.data() + start };
        // 24000 is not a multiple of 256: the last block starts at 23808 and has 192 samples.
        juce::AudioBuffer<float> block (channel, 1, std::min (256, 24000 - start));
        mono.process (block);
    }

    for (int i = 0; i < 24000; ++i)
        ASSERT_NEAR (monoData[(size_t) i], 0.5f * (out.left[(size_t) i] + out.right[(size_t) i]), 1.0e-6f) << i;

    // Two silent outputs would also agree, so the second half must carry real signal.
    EXPECT_GT (fxtest::rms (monoData, 12000), 0.01);
}

TEST (WorshipReverb, NonFiniteInputCountsAsSilence)
{
    auto dirty = fxtest::noiseBurst (24000, 0.4f, 5);
    auto clean = dirty;

    // The odd step flips the parity of i each time, so -infinity at 17 is followed by NaN at 630.
    // The last i is 23924, which keeps i + 1 inside the buffer.
    for (int i = 17; i < 24000; i += 613)
    {
        const float bad = i % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : -std::numeric_limits<float>::infinity();
        dirty.left[(size_t) i] = bad;
        clean.left[(size_t) i] = 0.0f;
        dirty.right[(size_t) (i + 1)] = std::numeric_limits<float>::infinity();
        clean.right[(size_t) (i + 1)] = 0.0f;
    }

    WorshipReverb a, b;
    fxtest::prepareReverb (a, WorshipReverb::shimmer);
    fxtest::prepareReverb (b, WorshipReverb::shimmer);
    const auto outDirty = fxtest::renderReverb (a, dirty, 256);
    const auto outClean = fxtest::renderReverb (b, clean, 256);

    // Equality is exact here, sample for sample: a bad value that left even a small trace in the
    // delay lines would show up later in the tail.
    EXPECT_EQ (outDirty.left, outClean.left);
    EXPECT_EQ (outDirty.right, outClean.right);
    EXPECT_TRUE (fxtest::allFinite (outDirty.left.data(), 24000));

    // An idle reverb handed nothing but a NaN does not hand it back.
    WorshipReverb idle;
    fxtest::prepareReverb (idle, WorshipReverb::hall);
    juce::AudioBuffer<float> bus (2, 64);
    bus.clear();
    bus.setSample (1, 9, std::numeric_limits<float>::quiet_NaN());
    idle.process (bus);
    EXPECT_FALSE (idle.active);
    EXPECT_TRUE (fxtest::allFinite (bus.getReadPointer (1), 64));
}

TEST (WorshipReverb, HoldFreezesTheTailAndMutesNewInput)
{
    // Brings a reverb to a full hold with a known history. Both copies get the same seeds, so they
    // stand in the same state when their inputs part.
    auto makeHeld = [] (WorshipReverb& r)
    {
        fxtest::prepareReverb (r, WorshipReverb::room);
        fxtest::renderReverb (r, fxtest::noiseBurst (24000, 0.3f, 8), 256);
        r.requestedHold = true;
        // 80 ms at 48 kHz are 3840 samples; the extra 256 make 16 whole blocks and let the ramp
        // finish.
        fxtest::renderReverb (r, fxtest::noiseBurst (3840 + 256, 0.3f, 9), 256); // the 80 ms ramp, same input
    };

    WorshipReverb playing, quiet;
    makeHeld (playing);
    makeHeld (quiet);
    // The ramp must have arrived at exactly 1, because the equality test below leaves no room for
    // input that still leaks in.
    EXPECT_EQ (playing.getControlValue (WorshipReverb::holdControl), 1.0f);

    // From here the input no longer matters, and the tail sustains.
    const auto withInput = fxtest::renderReverb (playing, fxtest::noiseBurst (96000, 0.6f, 10), 256);
    const auto withoutInput = fxtest::renderReverb (quiet, fxtest::silence (96000), 256);
    EXPECT_EQ (withInput.left, withoutInput.left);

    // Compares the first half second with the last of the two seconds: a frozen tail may drift by
    // at most 1.5 dB between them.
    const double early = fxtest::rms (withoutInput.left, 0, 24000);
    const double late = fxtest::rms (withoutInput.left, 72000, 96000);
    EXPECT_GT (early, 1.0e-3);
    EXPECT_NEAR (fxtest::toDb (late / early), 0.0, 1.5);

    // Released, ROOM's own short decay returns within 80 ms.
    quiet.requestedHold = false;
    const auto released = fxtest::renderReverb (quiet, fxtest::silence (96000), 256);
    EXPECT_LT (quiet.getControlValue (WorshipReverb::holdControl), 1.0e-6f);
    EXPECT_LT (fxtest::toDb (fxtest::rms (released.left, 72000, 96000) / fxtest::rms (released.left, 0, 24000)), -30.0);
}

// A cosine of 1 with a sine of 0 leaves a pair of lines as it is, so the four pairs together add
// nothing to the fixed matrix.
TEST (WorshipReverb, MachinesWithoutRotationKeepThePlainHadamardMatrix)
{
    for (int machine : { WorshipReverb::nonlinear, WorshipReverb::reflections, WorshipReverb::room, WorshipReverb::spring })
    {
        WorshipReverb reverb;
        fxtest::prepareReverb (reverb, machine);
        fxtest::renderReverb (reverb, fxtest::noiseBurst (4800, 0.3f, 11), 256);

        for (int pair = 0; pair < 4; ++pair)
        {
            EXPECT_EQ (reverb.getRotationCosine (pair), 1.0f) << machine;
            EXPECT_EQ (reverb.getRotationSine (pair), 0.0f) << machine;
        }
    }

    // MOD at 0 takes the rotation away from CLOUD too; at its default CLOUD rotates.
    WorshipReverb flat, moving;
    // MOD is set before prepare, so the reverb has no earlier block in which CLOUD could have
    // begun to rotate.
    flat.requestedMod = 0.0f;
    fxtest::prepareReverb (flat, WorshipReverb::cloud);
    fxtest::prepareReverb (moving, WorshipReverb::cloud);
    fxtest::renderReverb (flat, fxtest::noiseBurst (4800, 0.3f, 12), 256);
    fxtest::renderReverb (moving, fxtest::noiseBurst (4800, 0.3f, 12), 256);
    EXPECT_EQ (flat.getRotationSine (0), 0.0f);
    EXPECT_NE (moving.getRotationSine (0), 0.0f);

    // The squares must add up to 1, or the rotation would add or remove energy on each trip round
    // the feedback loop.
    for (int pair = 0; pair < 4; ++pair)
        EXPECT_NEAR (moving.getRotationCosine (pair) * moving.getRotationCosine (pair)
                     + moving.getRotationSine (pair) * moving.getRotationSine (pair), 1.0f, 1.0e-6f);
}

TEST (WorshipReverb, EveryMachineStaysBoundedOnLoudInput)
{
    for (int machine = 0; machine < 12; ++machine)
    {
        WorshipReverb reverb;
        // The longest decay and the deepest modulation are combined, since gains near the ceiling
        // leave the loop the least margin against growth.
        reverb.requestedDecay = 1.0f;
        reverb.requestedMod = 1.0f;
        fxtest::prepareReverb (reverb, machine, reverbRate, 512);

        const auto out = fxtest::renderReverb (reverb, fxtest::noiseBurst (48000, 1.0f, 20 + machine), 512);
        ASSERT_TRUE (fxtest::allFinite (out.left.data(), 48000)) << machine;
        ASSERT_TRUE (fxtest::allFinite (out.right.data(), 48000)) << machine;
        EXPECT_LT (fxtest::peak (out.left), 6.0f) << machine;
        EXPECT_GT (fxtest::rms (out.left, 24000), 0.01) << machine;
    }
}

TEST (WorshipReverb, ProcessDoesNotAllocate)
{
    WorshipReverb reverb;
    fxtest::prepareReverb (reverb, WorshipReverb::shimmer, reverbRate, 256);
    juce::AudioBuffer<float> bus (2, 256);
    int allocations = 0;

    for (int round = 0; round < 80; ++round)
    {
        // The noise is made before the trap is set up, so the vector's own memory is not counted.
        const auto n = fxtest::noise (256, 0.5f, round);
        bus.copyFrom (0, 0, n.data(), 256);
        bus.copyFrom (1, 0, n.data(), 256);

        // Machine changes, knob moves and HOLD along the way.
        reverb.requestedMachine = round < 20 ? WorshipReverb::shimmer : WorshipReverb::hall;
        reverb.requestedDecay = round % 7 == 0 ? 0.3f : 0.6f;
        reverb.requestedTone = round % 5 == 0 ? 0.9f : 0.2f;
        reverb.requestedMod = round % 3 == 0 ? 1.0f : 0.4f;
        reverb.requestedHold = round > 60;

        belvarion::test::AllocationTrap trap;
        reverb.process (bus);
        reverb.clearSignalState(); // as a panic would, now and then
        // The second call starts from emptied signal state and takes the first call's output as
        // its input.
        reverb.process (bus);
        allocations += trap.count();
    }

    EXPECT_EQ (allocations, 0);
}

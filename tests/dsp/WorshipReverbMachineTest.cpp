// Machine requests (settle, cross-fade, reversal), the pedal knobs and the shimmer pitch voice.

#include "tests/dsp/ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using fxtest::ReverbRun;

namespace
{
    constexpr double machineRate = 48000.0;
    constexpr int settle = 1200;     // 25 ms
    constexpr int crossfade = 5760;  // 120 ms

    /** A reverb with a CLOUD tail sounding (one second of noise, then silence from here on). */
    void startTail (WorshipReverb& reverb, int block = 64)
    {
        fxtest::prepareReverb (reverb, WorshipReverb::cloud, machineRate, block);
        fxtest::renderReverb (reverb, fxtest::noiseBurst (48000, 0.3f, 40), block);
        ASSERT_TRUE (reverb.active);
    }

    /** Short-window levels (dB) of a signal. */
    std::vector<double> windowLevels (const std::vector<float>& x, int window)
    {
        std::vector<double> levels;

        for (int start = 0; start + window <= (int) x.size(); start += window)
            levels.push_back (fxtest::toDb (fxtest::rms (x.data() + start, window)));

        return levels;
    }
}

TEST (WorshipReverbMachines, RequestWhileIdleTakesEffectInTheSameBlock)
{
    WorshipReverb reverb;
    fxtest::prepareReverb (reverb, WorshipReverb::cloud);
    ASSERT_FALSE (reverb.active);

    reverb.requestedMachine = WorshipReverb::hall;
    fxtest::renderReverb (reverb, fxtest::silence (256), 256);
    EXPECT_EQ (reverb.getCurrentMachine(), WorshipReverb::hall);
    EXPECT_EQ (reverb.getPendingMachine(), WorshipReverb::hall);
    EXPECT_EQ (reverb.getCrossfadeState(), 0);
    EXPECT_EQ (reverb.getLineLength (WorshipReverb::slotA, 0), reverb.getLineLength (WorshipReverb::hall, 0));
    EXPECT_EQ (reverb.getControlValue (WorshipReverb::sizeControl), WorshipReverb::preset (WorshipReverb::hall)[3]);

    // A request outside the table means its nearest machine, once.
    reverb.requestedMachine = 40;
    fxtest::renderReverb (reverb, fxtest::silence (256), 256);
    EXPECT_EQ (reverb.getCurrentMachine(), WorshipReverb::swell);
    EXPECT_EQ (WorshipReverb::preset (40)[0], 13.5f);
    EXPECT_EQ (WorshipReverb::preset (-3)[0], 8.5f);
}

TEST (WorshipReverbMachines, ChangeWhileSoundingSettlesThenCrossfades)
{
    WorshipReverb changing, steady;
    startTail (changing);
    startTail (steady);

    changing.requestedMachine = WorshipReverb::hall;
    std::vector<int> states;
    const auto out = fxtest::renderReverb (changing, fxtest::silence (9600), 64, [&] (int) { states.push_back (changing.getCrossfadeState()); });
    const auto reference = fxtest::renderReverb (steady, fxtest::silence (9600), 64);

    // Nothing changes for the 25 ms settle time.
    for (int i = 0; i < settle; ++i)
        ASSERT_EQ (out.left[(size_t) i], reference.left[(size_t) i]) << i;

    EXPECT_NE (out.left[(size_t) (settle + 200)], reference.left[(size_t) (settle + 200)]);

    // States per 64-sample block: settling through the block holding sample 1199, cross-fading for 120 ms, done.
    EXPECT_EQ (states[1], 1);
    EXPECT_EQ (states[settle / 64], 1);
    EXPECT_EQ (states[settle / 64 + 1], 2);
    EXPECT_EQ (states[(settle + crossfade) / 64], 2);
    EXPECT_EQ (states[(settle + crossfade) / 64 + 1], 0);
    EXPECT_EQ (changing.getCurrentMachine(), WorshipReverb::hall);
    EXPECT_EQ (changing.getLineLength (WorshipReverb::slotA, 3), changing.getLineLength (WorshipReverb::hall, 3));
}

TEST (WorshipReverbMachines, MachineChangeKeepsTheTailWithoutGapOrJump)
{
    for (int target : { WorshipReverb::room, WorshipReverb::plate, WorshipReverb::swell })
    {
        WorshipReverb reverb;
        startTail (reverb, 256);

        const auto before = fxtest::renderReverb (reverb, fxtest::silence (4800), 256);
        reverb.requestedMachine = target;
        const auto during = fxtest::renderReverb (reverb, fxtest::silence (9600), 256);

        // 5 ms windows: the level never drops or jumps by more than a few dB from one window to the next.
        std::vector<float> joined (before.left);
        joined.insert (joined.end(), during.left.begin(), during.left.end());
        const auto levels = windowLevels (joined, 240);

        for (size_t w = 1; w < levels.size(); ++w)
        {
            EXPECT_GT (levels[w] - levels[w - 1], -4.0) << "machine " << target << " window " << w;
            EXPECT_LT (levels[w] - levels[w - 1], 3.0) << "machine " << target << " window " << w;
        }

        EXPECT_EQ (reverb.getCurrentMachine(), target);
    }
}

TEST (WorshipReverbMachines, ScrollingThroughMachinesStartsOneChangeFromTheLastRequest)
{
    WorshipReverb reverb;
    startTail (reverb, 256);

    const int requests[] = { WorshipReverb::bloom, WorshipReverb::hall, WorshipReverb::plate };
    std::vector<int> controlsSeen;
    int block = 0, crossfadeStartedAfter = -1;

    fxtest::renderReverb (reverb, fxtest::silence (256 * 40), 256, [&] (int start)
    {
        reverb.requestedMachine = requests[std::min (block, 2)];

        if (crossfadeStartedAfter < 0 && reverb.getCrossfadeState() == 2)
            crossfadeStartedAfter = start;

        controlsSeen.push_back (reverb.getControlsMachine());
        ++block;
    });

    // The PLATE request came with the third block (sample 512); its 1200-sample settle ends inside block 6.
    EXPECT_EQ (crossfadeStartedAfter, 7 * 256);

    for (int m : controlsSeen)
        EXPECT_TRUE (m == WorshipReverb::cloud || m == WorshipReverb::plate) << m;

    EXPECT_EQ (reverb.getCurrentMachine(), WorshipReverb::plate);
}

TEST (WorshipReverbMachines, RequestingTheOldMachineDuringTheSettleCancelsSilently)
{
    WorshipReverb changing, steady;
    startTail (changing);
    startTail (steady);

    int block = 0;
    const auto out = fxtest::renderReverb (changing, fxtest::silence (9600), 64, [&] (int)
    {
        changing.requestedMachine = block++ < 8 ? WorshipReverb::hall : WorshipReverb::cloud;
    });
    const auto reference = fxtest::renderReverb (steady, fxtest::silence (9600), 64);

    EXPECT_EQ (out.left, reference.left);
    EXPECT_EQ (changing.getCrossfadeState(), 0);
    EXPECT_EQ (changing.getPendingMachine(), WorshipReverb::cloud);
}

TEST (WorshipReverbMachines, RequestingTheOldMachineMidCrossfadeTurnsItBack)
{
    WorshipReverb reverb;
    startTail (reverb);

    reverb.requestedMachine = WorshipReverb::room;
    fxtest::renderReverb (reverb, fxtest::silence (settle + 64 * 30), 64);
    ASSERT_EQ (reverb.getCrossfadeState(), 2);
    const float position = reverb.getCrossfadePosition();
    ASSERT_GT (position, 0.2f);
    ASSERT_LT (position, 0.5f);

    reverb.requestedMachine = WorshipReverb::cloud;
    fxtest::renderReverb (reverb, fxtest::silence (64), 64);
    EXPECT_EQ (reverb.getPendingMachine(), WorshipReverb::cloud);
    EXPECT_NEAR (reverb.getCrossfadePosition(), 1.0f - position + 64.0f / crossfade, 1.0e-4f);
    EXPECT_EQ (reverb.getControlsMachine(), WorshipReverb::cloud);

    // Asking for ROOM again meanwhile is held back until the turn-back ends.
    reverb.requestedMachine = WorshipReverb::room;
    fxtest::renderReverb (reverb, fxtest::silence (64), 64);
    EXPECT_EQ (reverb.getPendingMachine(), WorshipReverb::cloud);

    reverb.requestedMachine = WorshipReverb::cloud;
    fxtest::renderReverb (reverb, fxtest::silence (crossfade), 64);
    EXPECT_EQ (reverb.getCrossfadeState(), 0);
    EXPECT_EQ (reverb.getCurrentMachine(), WorshipReverb::cloud);
    EXPECT_EQ (reverb.getLineLength (WorshipReverb::slotA, 0), reverb.getLineLength (WorshipReverb::cloud, 0));
}

TEST (WorshipReverbMachines, TurnedBackChangeEndsOnTheCurrentMachinesUpToDateSet)
{
    // CLOUD is sounding, a change to ROOM is cross-fading, DECAY moves, and CLOUD is asked for again. Whether
    // the turned-back fade runs out or the owner cancels it (panic, release), CLOUD must end up playing with its
    // own line lengths and the band gains of the DECAY now set.
    struct Case { const char* name; bool cancelMidFade; };

    for (const auto& c : { Case { "fade runs out", false }, Case { "cancelled mid fade", true } })
    {
        SCOPED_TRACE (c.name);
        WorshipReverb reverb;
        startTail (reverb);

        reverb.requestedMachine = WorshipReverb::room;
        fxtest::renderReverb (reverb, fxtest::silence (settle + 64 * 20), 64);
        ASSERT_EQ (reverb.getCrossfadeState(), 2);

        reverb.requestedDecay = 0.2f;
        fxtest::renderReverb (reverb, fxtest::silence (64), 64);
        reverb.requestedMachine = WorshipReverb::cloud;
        fxtest::renderReverb (reverb, fxtest::silence (64 * 5), 64);
        ASSERT_EQ (reverb.getCrossfadeState(), 2);
        ASSERT_EQ (reverb.getPendingMachine(), WorshipReverb::cloud);

        if (c.cancelMidFade)
        {
            reverb.clearSignalState();
            reverb.cancelPendingMachineChange();
        }
        else
        {
            fxtest::renderReverb (reverb, fxtest::silence (crossfade), 64);
        }

        ASSERT_EQ (reverb.getCrossfadeState(), 0);
        ASSERT_EQ (reverb.getCurrentMachine(), WorshipReverb::cloud);

        for (int slot : { WorshipReverb::slotA, WorshipReverb::slotB })
            for (int line = 0; line < WorshipReverb::numLines; ++line)
            {
                EXPECT_EQ (reverb.getLineLength (slot, line), reverb.getLineLength (WorshipReverb::cloud, line));

                for (int band = 0; band < 3; ++band)
                    EXPECT_EQ (reverb.getBandGain (slot, line, band), reverb.getBandGain (WorshipReverb::cloud, line, band))
                        << "slot " << slot << " line " << line << " band " << band;
            }

        // The gains in use are the lower DECAY's, not those the fade started with.
        WorshipReverb reference;
        fxtest::prepareReverb (reference, WorshipReverb::cloud);
        EXPECT_LT (reverb.getBandGain (WorshipReverb::slotA, 0, 1), reference.getBandGain (WorshipReverb::slotA, 0, 1) - 0.01f);
    }
}

TEST (WorshipReverbMachines, OutOfRangeRequestWhileSoundingDoesNotLoop)
{
    WorshipReverb reverb;
    startTail (reverb);
    reverb.requestedMachine = WorshipReverb::swell;
    fxtest::renderReverb (reverb, fxtest::silence (settle + crossfade + 640), 64);
    ASSERT_EQ (reverb.getCurrentMachine(), WorshipReverb::swell);

    // 12 resolves to SWELL, which is already playing: no change starts.
    reverb.requestedMachine = 12;
    std::vector<int> states;
    fxtest::renderReverb (reverb, fxtest::silence (48000), 64, [&] (int) { states.push_back (reverb.getCrossfadeState()); });

    for (int s : states)
        ASSERT_EQ (s, 0);
}

TEST (WorshipReverbMachines, CancelPendingMachineChangeReturnsToTheCurrentMachine)
{
    WorshipReverb reverb;
    startTail (reverb);
    reverb.requestedMachine = WorshipReverb::hall;
    fxtest::renderReverb (reverb, fxtest::silence (settle + 640), 64);
    ASSERT_EQ (reverb.getCrossfadeState(), 2);

    reverb.clearSignalState();
    reverb.cancelPendingMachineChange();
    EXPECT_FALSE (reverb.active);
    EXPECT_EQ (reverb.getCrossfadeState(), 0);
    EXPECT_EQ (reverb.getPendingMachine(), WorshipReverb::cloud);
    EXPECT_EQ (reverb.getCrossfadePosition(), 1.0f);
    EXPECT_EQ (reverb.getLineLength (WorshipReverb::slotB, 5), reverb.getLineLength (WorshipReverb::cloud, 5));

    // Silent now, the still-requested HALL applies at once.
    fxtest::renderReverb (reverb, fxtest::silence (64), 64);
    EXPECT_EQ (reverb.getCurrentMachine(), WorshipReverb::hall);
}

TEST (WorshipReverbMachines, PreDelayKnobAndTheLineLimit)
{
    // PRE-DELAY at 1.0 on SWELL asks for 72 + 140 ms = 10176 samples; the first early reflection follows 11.3 ms
    // later. Prepared for 64-sample blocks the line allows 10148 samples, for 512-sample blocks all of it.
    auto onset = [] (int block)
    {
        WorshipReverb reverb;
        reverb.requestedPreDelay = 1.0f;
        fxtest::prepareReverb (reverb, WorshipReverb::swell, machineRate, block);
        EXPECT_NEAR (reverb.getControlTarget (WorshipReverb::preDelayControl), 10176.0f, 0.01f);

        auto run = fxtest::silence (16384);
        run.left[0] = run.right[0] = 1.0f;
        const auto out = fxtest::renderReverb (reverb, run, block);

        for (int i = 0; i < 16384; ++i)
            if (std::abs (out.left[(size_t) i]) > 1.0e-12f || std::abs (out.right[(size_t) i]) > 1.0e-12f)
                return i;

        return -1;
    };

    EXPECT_EQ (onset (64), 10148 + 542);
    EXPECT_EQ (onset (512), 10176 + 542);

    // Below the middle the machine's own pre-delay is scaled down towards 0.
    WorshipReverb shorter;
    shorter.requestedPreDelay = 0.25f;
    fxtest::prepareReverb (shorter, WorshipReverb::swell);
    EXPECT_NEAR (shorter.getControlTarget (WorshipReverb::preDelayControl), 0.5f * 72.0f * 48.0f, 0.01f);
}

TEST (WorshipReverbMachines, ModToneAndDecayKnobs)
{
    // MOD at 1.0 on ROOM (no rotation of its own): 0.18 Hz and 2.5 degrees.
    WorshipReverb room;
    room.requestedMod = 1.0f;
    fxtest::prepareReverb (room, WorshipReverb::room);
    EXPECT_NEAR (room.getControlTarget (WorshipReverb::rotationRateControl), 0.18f, 1.0e-6f);
    EXPECT_NEAR (room.getControlTarget (WorshipReverb::rotationDepthControl), 2.5f * juce::MathConstants<float>::pi / 180.0f, 1.0e-6f);

    // MOD at 0.25 halves CLOUD's depth and keeps its rate.
    WorshipReverb cloud;
    cloud.requestedMod = 0.25f;
    fxtest::prepareReverb (cloud, WorshipReverb::cloud);
    EXPECT_NEAR (cloud.getControlTarget (WorshipReverb::rotationRateControl), 0.16f, 1.0e-6f);
    EXPECT_NEAR (cloud.getControlTarget (WorshipReverb::rotationDepthControl), 2.5f * juce::MathConstants<float>::pi / 180.0f, 1.0e-6f);

    // TONE at 1.0 at 44.1 kHz: 20 kHz asked, 0.45 x 44100 = 19845 Hz given.
    WorshipReverb bright;
    bright.requestedTone = 1.0f;
    bright.prepare (44100.0, 256);
    EXPECT_NEAR (bright.getToneCoefficient(), 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 19845.0f / 44100.0f), 1.0e-6f);

    // A NaN knob behaves like 0.5.
    WorshipReverb odd;
    odd.requestedDecay = std::numeric_limits<float>::quiet_NaN();
    odd.requestedTone = std::numeric_limits<float>::infinity();
    fxtest::prepareReverb (odd, WorshipReverb::hall);
    EXPECT_EQ (odd.getDecayKnob(), 0.5f);
    EXPECT_EQ (odd.getToneKnob(), 0.5f);

    // While the reverb sounds, MOD and PRE-DELAY glide (400, 650, 800 ms) while TONE changes at once.
    startTail (cloud);
    cloud.requestedMod = 1.0f;
    cloud.requestedTone = 0.0f;
    cloud.requestedPreDelay = 0.0f;
    fxtest::renderReverb (cloud, fxtest::silence (64), 64);
    EXPECT_TRUE (cloud.isControlRamping (WorshipReverb::rotationRateControl));
    EXPECT_TRUE (cloud.isControlRamping (WorshipReverb::preDelayControl));
    EXPECT_NEAR (cloud.getToneCoefficient(), 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 2000.0f / 48000.0f), 1.0e-6f);
    fxtest::renderReverb (cloud, fxtest::silence (48000), 64);
    EXPECT_FALSE (cloud.isControlRamping (WorshipReverb::rotationRateControl));
    EXPECT_EQ (cloud.getControlValue (WorshipReverb::preDelayControl), 0.0f);
}

TEST (WorshipReverbMachines, ShimmerVoiceRaisesThePitchByItsRatio)
{
    WorshipReverb::PitchVoice voice;
    voice.prepare (machineRate, 1.9899023f, 72.0f);
    EXPECT_EQ (voice.getWindow(), 3456.0f);
    EXPECT_EQ (voice.getMinimumDelay(), 72.0f);
    EXPECT_NEAR (voice.getPhaseIncrement(), 0.9899023f / 3456.0f, 1.0e-9f);
    EXPECT_EQ (voice.getBufferLength(), 3528 + 16);

    const auto in = fxtest::sine (48000, 440.0, machineRate, 0.5f);
    std::vector<float> outA (in.size()), outB (in.size());

    for (size_t i = 0; i < in.size(); ++i)
        voice.process (in[i], -in[i], outA[i], outB[i]);

    // The grains repeat 13.75 times a second, so the output's lines sit on multiples of that rate: the strongest
    // lies within half of it from 1.9899 x 440 Hz.
    const double f = fxtest::dominantFrequency (outA.data() + 8000, 16384, machineRate, 400.0, 1200.0, 1.0);
    EXPECT_NEAR (f, 440.0 * 1.9899023, 13.75 / 2.0);
    EXPECT_NEAR (outB[20000], -outA[20000], 1.0e-6f);

    // The Hann cross-fade keeps the level steady within a few dB.
    const auto levels = windowLevels (outA, 960);

    for (size_t w = 5; w < levels.size(); ++w)
        EXPECT_NEAR (levels[w], levels[5], 3.0) << w;
}

/*
 * Pins the numeric behaviour of the effect models: control rates, gains, loop lengths, ramp times
 * and output bounds. Each test builds its own models, sets them up and feeds them frame by frame,
 * often discarding a settling stretch before it measures. Nothing is shared between tests.
 * Expected values are literals, so a deliberate change to a model's constants has to be repeated
 * here.
 */
#include "nord/fx/NordAmpModels.h"
#include "nord/fx/NordDelayModels.h"
#include "nord/fx/NordFx1Models.h"
#include "nord/fx/NordFx2Models.h"
#include "nord/fx/NordReverbs.h"

#include <gtest/gtest.h>

#include <cmath>

namespace belvarion::nord
{


TEST (NordFxModels, ControlDecimationFollowsTheHostRate)
{
    struct Case { double rate; int decimation; double usedRate; bool chip; };
    // Decimation grows with the rate, from 1 at 8000 to 16 at 400000. A rate of 500 is not used as
    // given but replaced by 48000.
    const Case cases[] = { { 44100.0, 2, 44100.0, false }, { 48000.0, 2, 48000.0, false }, { 96000.0, 4, 96000.0, false },
                           { 500.0, 2, 48000.0, false }, { 8000.0, 1, 8000.0, false }, { kNordChipRate, 4, kNordChipRate, true },
                           { 400000.0, 16, 400000.0, false } };

    for (const auto& c : cases)
    {
        const auto r = NordModelRate::forHostRate (c.rate);
        EXPECT_EQ (r.decimation, c.decimation) << c.rate;
        EXPECT_EQ (r.hostRate, c.usedRate) << c.rate;
        EXPECT_EQ (r.chipRate, c.chip) << c.rate;
        // The time scale makes up for the rounded decimation: 2 at 48000 and 4 at 96000 give the
        // same value.
        EXPECT_NEAR (r.timeScale, c.decimation * kNordControlRate / c.usedRate, 1.0e-12);
    }

    EXPECT_EQ (NordModelRate::forHostRate (kNordChipRate).smoothing, 0.99078f);
}

TEST (NordFxModels, DelayGainsFollowTheAmount)
{
    struct Case { float amount; float input; float dry; };
    // The table fits two squared ramps that meet at 64. Input is (amount / 64) squared, so 32
    // gives 0.25, and holds at 1 from 64 up. Dry holds at 1 up to 64, then follows ((128 - amount)
    // / 64) squared, so 96 gives 0.25 and 127 gives 1/4096.
    const Case cases[] = { { 0.0f, 0.0f, 1.0f }, { 32.0f, 0.25f, 1.0f }, { 64.0f, 1.0f, 1.0f },
                           { 96.0f, 1.0f, 0.25f }, { 127.0f, 1.0f, 1.0f / 4096.0f } };

    for (const auto& c : cases)
    {
        NordDelay d;
        d.prepare (48000.0);
        d.setParams (0.3f, c.amount, 0.0f, false, 0, false, 0);
        EXPECT_FLOAT_EQ (d.getInputGain(), c.input) << c.amount;
        EXPECT_FLOAT_EQ (d.getDryGain(), c.dry) << c.amount;
    }
}

TEST (NordFxModels, DelayLoopTimeAndRunawayFeedback)
{
    NordDelay d;
    d.prepare (48000.0);
    d.setParams (0.25f, 64.0f, 0.0f, false, 0, false, 0);
    // 0.25 s at 48000 frames per second is 12000 frames. The ring is much longer, 131072 frames or
    // about 2.7 s.
    EXPECT_EQ (d.loopFrames(), 12000);
    EXPECT_EQ (d.getRingFrames(), 131072);

    // An impulse comes back one loop later (after the parameters have settled).
    for (int i = 0; i < 48000; ++i)
    {
        float yl, yr, ol, orr;
        // routeInput fills yl and yr, which finishFrame then takes, so the two calls must run in
        // this order once per frame.
        d.routeInput (0.0f, 0.0f, yl, yr);
        d.finishFrame (0.0f, 0.0f, yl, yr, ol, orr);
    }

    // Stays -1 if no echo arrives, which fails the check after the loop.
    int echoAt = -1;
    for (int i = 0; i < 13000; ++i)
    {
        const float x = i == 0 ? 0.5f : 0.0f;
        float yl, yr, ol, orr;
        d.routeInput (x, x, yl, yr);
        d.finishFrame (x, x, yl, yr, ol, orr);
        // Frame 0 is skipped because the dry impulse itself passes there, the dry gain being 1 at
        // amount 64. Only the first echo is recorded.
        if (i > 0 && std::abs (ol) > 0.1f && echoAt < 0)
            echoAt = i;
    }
    EXPECT_NEAR (echoAt, 12000, 3);

    // Full feedback with a sustained input in step with the loop: the loop gain falls instead of letting the
    // echoes pile up without bound.
    d.setParams (0.05f, 64.0f, 127.0f, false, 0, false, 0);
    float peak = 0.0f;
    for (int i = 0; i < 48000 * 20; ++i)
    {
        // The sine's period is 240 frames and the loop is 0.05 s, or 2400 frames, so ten whole
        // periods fit and each echo adds in phase. That is the worst case for build-up.
        const float x = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * i / 240.0);
        float yl, yr, ol, orr;
        d.routeInput (x, x, yl, yr);
        d.finishFrame (x, x, yl, yr, ol, orr);
        peak = std::max (peak, std::abs (ol));
    }
    // A gain below 0.9 shows that the reduction took place, and the lower limit that it does not
    // shut the loop off.
    EXPECT_LT (d.getLoopGain (0), 0.9f);
    EXPECT_GE (d.getLoopGain (0), 0.25f);
    EXPECT_LT (peak, 8.0f);
}

TEST (NordFxModels, CompressorAtAmountZeroOnlyLimitsAboveFullScale)
{
    NordCompressor comp;
    comp.amount = 0.0f;
    comp.prepare (48000.0);
    EXPECT_EQ (comp.getMakeup(), 1.0f);
    EXPECT_EQ (comp.getThresholdDb(), 0.0f);

    float maxOut = 0.0f, minRatio = 10.0f;
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0.9f * (float) std::sin (i * 0.01), r = l;
        const float in = l;
        comp.exchange (l, r);
        if (i > 2 && std::abs (in) > 0.5f)
            minRatio = std::min (minRatio, std::abs (l) / 0.9f);
        maxOut = std::max (maxOut, std::abs (l));
    }
    // The output peak must equal the input peak of 0.9, so neither gain nor reduction is applied.
    EXPECT_NEAR (maxOut, 0.9f, 0.001f);   // below 0 dBFS nothing changes

    for (int i = 0; i < 48000; ++i)
    {
        float l = 2.0f * (float) std::sin (i * 0.01), r = l;
        comp.exchange (l, r);
        // The first half second is left out so that the limiter's onset does not count. The
        // maximum carries over from the quiet run, which is harmless since 0.9 lies below the
        // limit.
        if (i > 24000)
            maxOut = std::max (maxOut, std::abs (l));
    }
    EXPECT_LT (maxOut, 1.3f);   // the limiter holds the peaks near full scale
    (void) minRatio;
}

TEST (NordFxModels, SpaceAndFlangerRingSizes)
{
    NordSpace space;
    space.prepare (48000.0);
    const int left[4] = { 252, 615, 487, 380 };
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ (space.ringLength (0, s), left[s]) << s;

    NordFlanger flanger;
    flanger.prepare (48000.0);
    // At knob 30 the feedback target is exactly zero; at 127 it reaches its negative extreme.
    flanger.setKnobs (64.0f, 30.0f, true);
    EXPECT_EQ (flanger.feedbackTarget(), 0.0f);
    flanger.setKnobs (64.0f, 127.0f, true);
    EXPECT_FLOAT_EQ (flanger.feedbackTarget(), -0.85f);
}

TEST (NordFxModels, SpinRampsBetweenItsSpeeds)
{
    // Speeding up and slowing down take different times, so each direction has its own row.
    struct Case { float from, to; double seconds; };
    const Case cases[] = { { 0.0f, 127.0f, 1.216 }, { 127.0f, 0.0f, 2.32 } };

    for (const auto& c : cases)
    {
        NordSpin spin;
        // Knobs set before prepare give the starting speed. The second call, after prepare, moves
        // only the target, and the loop times the way there.
        spin.setKnobs (c.from, 64.0f, false);
        spin.prepare (48000.0);
        spin.setKnobs (c.to, 64.0f, false);
        const double goal = spin.getSpeedTarget() * kNordLfoHz;
        int frames = 0;

        // The ramp counts as finished within 1.0 of the goal. The five-second cap turns a ramp
        // that never arrives into a failed check instead of a hang.
        while (std::abs (spin.getSpeed() - goal) > 1.0 && frames < 48000 * 5)
        {
            float l = 0.0f, r = 0.0f;
            spin.process (l, r);
            ++frames;
        }

        EXPECT_NEAR (frames / 48000.0, c.seconds, 0.02) << c.from;
    }
}

TEST (NordFxModels, SilentAndNeutralSettingsLeaveTheSignalAlone)
{
    // Pump with depth 0 passes the signal; with depth 127 its gain spans 0..1 each cycle.
    NordPump pump;
    pump.setKnobs (100.0f, 0.0f, 0.0f);
    pump.prepare (48000.0);
    float low = 2.0f, high = -1.0f;
    for (int i = 0; i < 48000; ++i)
    {
        float l = 0.5f, r = 0.5f;
        pump.process (l, r);
        // Exact equality: at depth 0 the sample must not change even by rounding.
        ASSERT_EQ (l, 0.5f);
    }
    pump.setKnobs (100.0f, 127.0f, 0.0f);
    pump.restart();
    for (int i = 0; i < 96000; ++i)
    {
        float l = 1.0f, r = 1.0f;
        const float g = pump.process (l, r);
        // The first second after the restart is skipped, so the extremes come from the settled
        // cycle only.
        if (i > 48000)
        {
            low = std::min (low, g);
            high = std::max (high, g);
        }
    }
    EXPECT_LT (low, 0.05f);
    EXPECT_GT (high, 0.9f);

    // The auto-wah keeps its sweep at 0 on silence.
    NordAutoWah wah;
    wah.prepare (48000.0);
    wah.setKnobs (127.0f, 64.0f, true);
    for (int i = 0; i < 4800; ++i)
    {
        float l = 0.0f, r = 0.0f;
        wah.process (l, r);
    }
    // Exactly zero, not merely small: silence must not move the sweep at all.
    EXPECT_EQ (wah.band.sweep[0], 0.0f);

    // The EQ with all gains at 0 dB is transparent.
    NordEq eq;
    eq.prepare (48000.0);
    eq.setGains (0.0f, 0.0f, 0.0f, 1000.0f);
    float eqError = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        const float x = 0.5f * (float) std::sin (i * 0.3);
        float l = x, r = x;
        eq.process (l, r);
        eqError = std::max (eqError, std::abs (l - x));
    }
    EXPECT_LT (eqError, 1.0e-6f);

    // The ring modulator fades itself in over about 46 ms, and out again at rate 0.
    NordRingMod ring;
    ring.setKnobs (60.0f, 127.0f, false);
    ring.prepare (48000.0);
    // With the rate set before prepare, the ramp starts fully in at -1. Rate 0 then moves it up to
    // 0, which is fully out.
    EXPECT_EQ (ring.ramp, -1.0f);
    ring.setKnobs (0.0f, 127.0f, false);
    int framesToFade = 0;
    while (ring.ramp < 0.0f && framesToFade < 48000)
    {
        float l = 0.0f, r = 0.0f;
        ring.process (l, r);
        ++framesToFade;
    }
    // 0.046 s is about 2208 frames at 48000.
    EXPECT_NEAR (framesToFade / 48000.0, 0.046, 0.003);

    // Chorus 2's LFO rounding runs from 0.9998 at rate 0 to 0.997 at rate 127.
    NordChorusAnalog chorus;
    chorus.prepare (kNordControlRate);
    chorus.setKnobs (0.0f, 64.0f);
    EXPECT_FLOAT_EQ (chorus.roundingCoefficient(), 0.9998f);
    chorus.setKnobs (127.0f, 64.0f);
    EXPECT_NEAR (chorus.roundingCoefficient(), 0.997f, 1.0e-6f);
}

TEST (NordFxModels, DriveAndAmpKeepTheirBounds)
{
    // Inputs far beyond full scale are clamped before the shaper: the drive never puts out more than 3.
    NordDrive drive;
    drive.setKnob (127.0f);
    drive.clear();
    float peak = 0.0f;
    for (int i = 0; i < 20000; ++i)
    {
        float l = 50.0f * (float) std::sin (i * 0.01), r = -l;
        drive.process (l, r);
        // The first 2000 frames are left out as settling time.
        if (i > 2000)
            peak = std::max (peak, std::max (std::abs (l), std::abs (r)));
    }
    EXPECT_LE (peak, 3.0f);
    // Rules out a silent output, which would meet the upper bound trivially.
    EXPECT_GT (peak, 0.01f);

    // Record 4 with drive 0: identity filters and no shaper, so only the output DC blocker (gain 2) remains.
    NordAmpModel amp;
    amp.record = &fxfw::kAmpModel[4];
    amp.driveTarget = 0.0f;
    amp.clear();
    float out = 0.0f;
    for (int i = 0; i < 40000; ++i)
    {
        // A 1 kHz tone lies far above the DC blocker's range, so its gain can be read directly: a
        // 0.3 peak should come out near 0.6.
        const float x = 0.3f * (float) std::sin (2.0 * 3.14159265 * 1000.0 * i / kNordChipRate);
        float l = x, r = x;
        amp.process (l, r);
        if (i > 20000)
            out = std::max (out, std::abs (l));
    }
    EXPECT_NEAR (out / 0.3f, 2.0f, 0.01f);
}

TEST (NordFxModels, RoomReverbSilenceFlagAndPresetChangeMidTail)
{
    NordRoomReverb room;
    room.prepare (kNordChipRate);   // the bridge is bypassed: one chip frame per call
    EXPECT_TRUE (room.isSilent());

    // The outputs start at 1 so that the zeros below prove the call writes them.
    float l = 1.0f, r = 1.0f;
    for (int i = 0; i < 40000; ++i)
    {
        room.engineFrame (0.0f, 0.0f, l, r);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
    // The core must not run at all while the reverb is silent.
    EXPECT_EQ (room.getCoreCalls(), 0);

    // One loud frame is enough to clear the flag; everything heard afterwards is tail.
    room.engineFrame (0.8f, 0.8f, l, r);
    EXPECT_FALSE (room.isSilent());

    float tail = 0.0f;
    for (int i = 0; i < 40000; ++i)
    {
        room.engineFrame (0.0f, 0.0f, l, r);
        tail = std::max (tail, std::abs (l) + std::abs (r));
    }
    EXPECT_GT (tail, 0.001f);

    // A new preset continues the running tail: the memories are not cleared.
    room.setPreset (0, 2, 1);
    float after = 0.0f;
    for (int i = 0; i < 4000; ++i)
    {
        room.engineFrame (0.0f, 0.0f, l, r);
        after = std::max (after, std::abs (l) + std::abs (r));
    }
    EXPECT_GT (after, 0.0f);
    EXPECT_EQ (room.getFamily(), 0);

    // The tail decays to zero in the 16-bit memory and the flag comes back.
    int frames = 0;
    // Capped at 120 s of chip frames, so a tail that never dies fails the check below instead of
    // looping forever.
    while (! room.isSilent() && frames < (int) (kNordChipRate * 120.0))
    {
        room.engineFrame (0.0f, 0.0f, l, r);
        ++frames;
    }
    EXPECT_TRUE (room.isSilent());
    // The count is taken after the tail has ended. It must stay the same through 4000 more silent
    // frames, which shows that the core is skipped again.
    const int calls = room.getCoreCalls();
    for (int i = 0; i < 4000; ++i)
        room.engineFrame (0.0f, 0.0f, l, r);
    EXPECT_EQ (room.getCoreCalls(), calls);
}

} // namespace belvarion::nord

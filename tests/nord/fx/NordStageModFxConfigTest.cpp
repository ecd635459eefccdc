/*
 * Checks how the programmed effect settings in a NordLayerFxState become the audio targets of a
 * NordStageModFx. Settings are published first and reach the targets only when the configuration
 * is adopted, by adoptPublishedConfiguration or by process, while the host EQ and the morph
 * positions act at once. A morphed target is the programmed value plus position times amount,
 * clamped to the knob's range and then scaled. Positions and the adopted configuration live on in
 * the object, so the order of calls within a test matters.
 */
#include "tests/nord/fx/FxTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace belvarion::nord
{


TEST (NordFxConfig, ShortNamesClampTheirIndex)
{
    // Valid types run from 0 to 11 in both lists: -3 gets the names of 0, and 40 those of 11.
    struct Case { int type; const char* fx1; const char* fx2; };
    const Case cases[] = { { -3, "PAN 1", "PHAS 1" }, { 0, "PAN 1", "PHAS 1" }, { 3, "TREM 2", "FLANG 2" },
                           { 5, "RING ST", "CHOR 2" }, { 7, "A-WAH 2", "VIBE 2" }, { 9, "WAH PED", "ENS 2" },
                           { 10, "PUMP LFO", "SPIN 1" }, { 11, "PUMP PED", "SPIN 2" }, { 40, "PUMP PED", "SPIN 2" } };

    for (const auto& c : cases)
    {
        EXPECT_EQ (std::string (NordLayerFxState::fx1TypeShortName (c.type)), c.fx1) << c.type;
        EXPECT_EQ (std::string (NordLayerFxState::fx2TypeShortName (c.type)), c.fx2) << c.type;
    }
}

TEST (NordFxConfig, EvaluateMorphedMovesOnlyValuesWithAmounts)
{
    NordLayerFxState s;
    s.delayTempo = 16300;
    s.delayTempoMorph.wheel = 100;
    s.mod1Amount = 120;
    s.mod1AmountMorph.pedal = 30;
    s.reverbAmount = 10;
    s.reverbAmountMorph.aftertouch = -40;
    s.mod2Rate = 77;   // no amounts: copied unchanged

    // Row two: 16300 + 0.5 × 100 = 16350, below the tempo's limit of 16383, while the other knobs
    // stop at 127. In the last row an unclamped aftertouch of -1 would turn the reverb's 10 into
    // 10 + 40.
    struct Case { float wheel, aftertouch, pedal; int delayTempo, mod1Amount, reverbAmount; };
    const Case cases[] = {
        { 1.0f, 0.0f, 0.0f, 16383, 120, 10 },   // 16400 clamps to 16383
        { 0.5f, 0.0f, 0.5f, 16350, 127, 10 },   // 120 + 15 clamps to 127
        { 0.0f, 0.5f, 0.0f, 16300, 120, 0 },    // 10 - 20 clamps to 0
        { 0.0f, 0.1f, 0.0f, 16300, 120, 6 },    // 10 - 4 = 6
        { 3.0f, -1.0f, 0.0f, 16383, 120, 10 },  // positions clamp to 0..1
    };

    for (const auto& c : cases)
    {
        NordMorphState m;
        m.wheel = c.wheel;
        m.aftertouch = c.aftertouch;
        m.pedal = c.pedal;
        const auto r = s.evaluateMorphed (m);
        EXPECT_EQ (r.delayTempo, c.delayTempo) << c.wheel << " " << c.aftertouch << " " << c.pedal;
        EXPECT_EQ (r.mod1Amount, c.mod1Amount);
        EXPECT_EQ (r.reverbAmount, c.reverbAmount);
        EXPECT_EQ (r.mod2Rate, 77);
    }

    NordLayerFxState plain;
    plain.mod1Amount = 99;
    EXPECT_FALSE (plain.hasAnyMorph());
    EXPECT_TRUE (plain.evaluateMorphed ({ 1.0f, 1.0f, 1.0f }) == plain);
    EXPECT_TRUE (s.hasAnyMorph());
}

TEST (NordFxConfig, StageTargetsFollowTheStateWithThresholds)
{
    NordStageModFx fx;

    NordLayerFxState chorus2;
    chorus2.mod2On = true;
    chorus2.mod2Type = 5;
    chorus2.mod2Amount = 0;
    fxtest::publishAndAdopt (fx, chorus2);
    EXPECT_TRUE (fx.fx2Active);   // CHOR 2 stays on at zero amount

    chorus2.mod2Type = 4;
    fxtest::publishAndAdopt (fx, chorus2);
    EXPECT_FALSE (fx.fx2Active);

    // A morphed amount landing at 0.00005 is off, one at 0.0002 is on; 127 plus a positive morph stays 127.
    NordLayerFxState fx1;
    fx1.mod1On = true;
    fx1.mod1Amount = 0;
    fx1.mod1AmountMorph.wheel = 1;
    fxtest::publishAndAdopt (fx, fx1);
    EXPECT_FALSE (fx.fx1Active);
    // With a base of 0 and an amount of 1, the wheel position is itself the knob value. The live
    // targets keep this fraction; rounding to whole knob steps would give 0 and leave the effect
    // off even at 0.0002.
    fx.setMorphState ({ 0.00005f, 0.0f, 0.0f });
    EXPECT_FALSE (fx.fx1Active);
    fx.setMorphState ({ 0.0002f, 0.0f, 0.0f });
    EXPECT_TRUE (fx.fx1Active);

    // The wheel still stands at 0.0002 from above, so the sum is 127.01 and must be cut to 127
    // before it is scaled to 1.
    fx1.mod1Amount = 127;
    fx1.mod1AmountMorph.wheel = 50;
    fxtest::publishAndAdopt (fx, fx1);
    EXPECT_FLOAT_EQ (fx.fx1Amount, 1.0f);
}

TEST (NordFxConfig, MidKnobMapsToItsFrequency)
{
    // The points fit two exponential curves that meet at knob 64: 200 × 5^(knob / 64) below it and
    // 1000 × 8^((knob - 64) / 63) above. Knob 32 gives 200 × √5 = 447.2136, and knob 85 gives 1000
    // × 8^(1/3) = 2000. A tolerance of 0 marks the points that must be exact.
    struct Case { int knob; float hz; float tolerance; };
    const Case cases[] = { { 0, 200.0f, 0.0f }, { 32, 447.2136f, 0.01f }, { 64, 1000.0f, 0.0f },
                           { 85, 2000.0f, 0.5f }, { 127, 8000.0f, 0.01f } };
    NordStageModFx fx;

    for (const auto& c : cases)
    {
        NordLayerFxState s;
        s.ampEqOn = true;
        s.eqMidFreq = c.knob;
        fxtest::publishAndAdopt (fx, s);

        if (c.tolerance == 0.0f)
            EXPECT_EQ (fx.ampMidHz, c.hz) << c.knob;
        else
            EXPECT_NEAR (fx.ampMidHz, c.hz, c.tolerance) << c.knob;

        EXPECT_EQ (fx.ampMidKnob, (float) c.knob);
    }
}

TEST (NordFxConfig, HostAmpEqGatesOnAnyAudibleGain)
{
    // Gains stop at ±15 dB and the frequency at 200 and 8000 Hz; a NaN gain becomes 0 and a NaN
    // frequency 850. Switched off, the gains read 0 but the frequency still follows the call, as
    // the 500 of the third row shows.
    struct Case { bool on; float bass, mid, treble, hz; bool active; float outBass, outMid, outTreble, outHz; };
    const float nan = std::nanf ("");
    const Case cases[] = {
        { true, 0.004f, -0.004f, 3.0f, 1000.0f, true, 0.004f, -0.004f, 3.0f, 1000.0f },
        { true, 0.0f, 0.0f, 0.0f, 500.0f, false, 0.0f, 0.0f, 0.0f, 500.0f },
        { false, 6.0f, 6.0f, 6.0f, 500.0f, false, 0.0f, 0.0f, 0.0f, 500.0f },
        { true, 40.0f, nan, -40.0f, 100.0f, true, 15.0f, 0.0f, -15.0f, 200.0f },
        { true, 1.0f, 0.0f, 0.0f, nan, true, 1.0f, 0.0f, 0.0f, 850.0f },
        { true, 1.0f, 0.0f, 0.0f, 20000.0f, true, 1.0f, 0.0f, 0.0f, 8000.0f },
    };
    NordStageModFx fx;

    for (const auto& c : cases)
    {
        fx.setHostAmpEq (c.on, c.bass, c.mid, c.treble, c.hz);
        EXPECT_EQ (fx.eqActive, c.active) << c.bass << " " << c.hz;
        EXPECT_EQ (fx.eqBassDb, c.outBass);
        EXPECT_EQ (fx.eqMidDb, c.outMid);
        EXPECT_EQ (fx.eqTrebleDb, c.outTreble);
        EXPECT_EQ (fx.ampMidHz, c.outHz);
    }
}

TEST (NordFxConfig, ProgramEqAppliesOnlyWhenAskedAndDropsMidAboveAmpSeven)
{
    NordStageModFx fx;
    NordLayerFxState s;
    s.ampEqOn = true;
    s.eqBass = 20;     // 5 dB
    s.eqMid = -40;     // -10 dB
    s.eqTreble = 4;    // 1 dB
    s.ampType = 8;

    // One knob step is a quarter dB, so 20 gives 5 dB. The mid's -10 dB are dropped because
    // ampType is 8. The final true asks for the program's EQ.
    fx.setTargetsFromFxState (s, 120, true);
    fx.adoptPublishedConfiguration();
    EXPECT_TRUE (fx.eqActive);
    EXPECT_FLOAT_EQ (fx.eqBassDb, 5.0f);
    EXPECT_FLOAT_EQ (fx.eqMidDb, 0.0f);
    EXPECT_FLOAT_EQ (fx.eqTrebleDb, 1.0f);

    fx.setHostAmpEq (false, 0.0f, 0.0f, 0.0f, 850.0f);
    fxtest::publishAndAdopt (fx, s);   // without the flag the host's EQ stays
    EXPECT_FALSE (fx.eqActive);
}

TEST (NordFxConfig, ClearedTargetsIgnoreMorphsUntilTheNextPublication)
{
    NordStageModFx fx;
    NordLayerFxState s;
    s.reverbOn = true;
    s.reverbAmount = 40;
    s.reverbAmountMorph.wheel = 60;
    fxtest::publishAndAdopt (fx, s);
    ASSERT_TRUE (fx.reverbActive);

    // Clearing is published like a new program, hence the adoption call after it.
    fx.clearTargets();
    fx.adoptPublishedConfiguration();
    EXPECT_FALSE (fx.reverbActive);
    EXPECT_EQ (fx.reverbAmount, 0.0f);

    // The position is recorded, yet 40 + 60 = 100 must not bring the reverb back, since the
    // cleared configuration takes no morphs.
    fx.setMorphWheel (127);
    EXPECT_FLOAT_EQ (fx.getMorphState().wheel, 1.0f);
    EXPECT_FALSE (fx.reverbActive);
    EXPECT_EQ (fx.reverbAmount, 0.0f);
    EXPECT_FALSE (fx.hasAmpMidFreqMorph());
}

TEST (NordFxConfig, WheelAftertouchAndPedalMoveTheMorphedTargets)
{
    NordStageModFx fx;
    NordLayerFxState s;
    s.ampEqOn = true;
    s.ampDrive = 20;
    s.ampDriveMorph.wheel = 100;
    s.eqMidFreq = 64;
    s.eqMidFreqMorph.aftertouch = 63;
    s.delayOn = true;
    s.delayMix = 0;
    s.delayMixMorph.pedal = 127;
    fxtest::publishAndAdopt (fx, s);

    EXPECT_FLOAT_EQ (fx.ampDrive, 20.0f / 127.0f);
    EXPECT_FALSE (fx.delayActive);
    EXPECT_TRUE (fx.hasAmpMidFreqMorph());

    // Full wheel gives 20 + 100 = 120, full aftertouch 64 + 63 = 127 and so 8000 Hz, and pedal 64
    // gives 64/127 × 127 = 64, which switches the delay on.
    fx.setMorphWheel (127);
    EXPECT_FLOAT_EQ (fx.ampDrive, 120.0f / 127.0f);
    fx.setMorphAftertouch (127);
    EXPECT_NEAR (fx.ampMidHz, 8000.0f, 0.01f);
    fx.setMorphControlPedal (64);
    EXPECT_TRUE (fx.delayActive);
    EXPECT_NEAR (fx.delayMix, 64.0f / 127.0f, 1.0e-6f);

    // Reset: positions back to 0 and the programmed values return.
    fx.reset();
    EXPECT_EQ (fx.getMorphState().wheel, 0.0f);
    EXPECT_EQ (fx.getMorphState().pedal, 0.0f);
    EXPECT_FLOAT_EQ (fx.ampDrive, 20.0f / 127.0f);
    EXPECT_FLOAT_EQ (fx.ampMidHz, 1000.0f);
    EXPECT_FALSE (fx.delayActive);
}

TEST (NordFxConfig, APublishedConfigurationTakesEffectOnlyAtTheRenderingThreadsNextBlock)
{
    NordStageModFx fx;
    NordLayerFxState s;
    s.compOn = true;
    s.compAmount = 64;

    fx.setTargetsFromFxState (s, 120, false);
    EXPECT_FALSE (fx.compActive);   // the message thread never writes a target

    juce::AudioBuffer<float> b (2, 32);
    b.clear();
    fx.process (b, 32);
    EXPECT_TRUE (fx.compActive);
    EXPECT_FLOAT_EQ (fx.compAmount, 64.0f / 127.0f);
}

TEST (NordFxConfig, PrepareKeepsMorphsOnlyWithAValidConfiguration)
{
    NordStageModFx fx;
    const void* set = fx.workingSetAddress();
    // No configuration has been adopted yet, so prepare puts the wheel back to 0; after the
    // publication below it keeps 1 and the drive stays at 0 + 127. The working set must stay at
    // one address through both calls.
    fx.setMorphWheel (127);
    fx.prepare (44100.0);
    EXPECT_EQ (fx.getMorphState().wheel, 0.0f);
    EXPECT_EQ (fx.workingSetAddress(), set);

    NordLayerFxState s;
    s.ampEqOn = true;
    s.ampDriveMorph.wheel = 127;
    fxtest::publishAndAdopt (fx, s);
    fx.setMorphWheel (127);
    fx.prepare (96000.0);
    EXPECT_FLOAT_EQ (fx.getMorphState().wheel, 1.0f);
    EXPECT_FLOAT_EQ (fx.ampDrive, 1.0f);
    EXPECT_EQ (fx.workingSetAddress(), set);
}

} // namespace belvarion::nord

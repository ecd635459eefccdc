/*
 * Tests the piano engine in two layers: first the fixed-point tables and pure functions, then
 * whole engines built on a small test bank. The engine tests strike keys, advance time by
 * rendering, and read voices, declick tails, clocks and smoothed values directly. Time passes only
 * through rendering, so strikes made without a render between them have the same age, which the
 * stealing tests rely on. Engines that share a voice budget are linked through setPoolPeers. The
 * last tests replay one scripted performance to check that output repeats exactly and that no heap
 * or lock call is made.
 */
#include "nord/engines/NordPianoEngine.h"
#include "nord/engines/NordPianoTables.h"
#include "tests/nord/engines/PianoEngineSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace belvarion::nord
{

using namespace belvarion::test::pianofixture;

//==============================================================================
TEST (NordPianoTables, TouchCurvesPassTheirAnchorsAndFallMonotonically)
{
    // Steps are attenuation, so a harder strike has a smaller number: touch 1 falls from 78 steps
    // at velocity 64 to 11 at velocity 112. Full velocity costs nothing.
    struct Anchor { int touch, velocity, steps; };
    const Anchor anchors[] = { { 0, 64, 68 }, { 1, 64, 78 }, { 2, 64, 88 }, { 0, 112, 4 }, { 1, 112, 11 },
                               { 2, 112, 19 }, { 0, 127, 0 }, { 2, 127, 0 } };

    for (const auto& a : anchors)
        EXPECT_EQ (computeNordTouchAtten (a.velocity, a.touch), a.steps) << a.touch << "/" << a.velocity;

    const auto& t = NordPianoTables::get();

    for (int touch = 0; touch < 3; ++touch)
    {
        // Entry 0 holds 200, but the lookup function does not return it for velocity 0, as the
        // checks below show.
        EXPECT_EQ (t.touchAtten[(size_t) touch][0], 200);

        for (int v = 1; v < 128; ++v)
            EXPECT_LE (t.touchAtten[(size_t) touch][(size_t) v], t.touchAtten[(size_t) touch][(size_t) v - 1]);

        // Velocities below 2 all use the entry of velocity 1; touch outside 0..2 is clamped.
        EXPECT_EQ (computeNordTouchAtten (0, touch), t.touchAtten[(size_t) touch][1]);
        EXPECT_EQ (computeNordTouchAtten (-5, touch), t.touchAtten[(size_t) touch][1]);
    }

    // Touch 7 is read as 2 and touch -1 as 0, which gives the anchors 88 and 68 from the list
    // above.
    EXPECT_EQ (computeNordTouchAtten (64, 7), 88);
    EXPECT_EQ (computeNordTouchAtten (64, -1), 68);
}

TEST (NordPianoTables, DynamicLevelAndGainFollowTheCompressionPairs)
{
    // With compression 0 the level is atten x 109 / 128, rounded down: 200 gives 170.3 and so 170,
    // 255 gives 217.1 and so 217. With compression 2 even an attenuation of -40 leaves a level of
    // 10, not a negative one.
    struct Case { int atten, comp, level; };
    const Case cases[] = { { 0, 0, 0 }, { 128, 0, 109 }, { 128, 1, 95 }, { 128, 2, 81 }, { 128, 3, 67 },
                           { 200, 0, 170 }, { -40, 2, 10 }, { 100, 9, 55 }, { 255, 0, 217 } };

    for (const auto& c : cases)
        EXPECT_EQ (computeNordDynamicLevel (c.atten, c.comp), c.level) << c.atten << "/" << c.comp;

    EXPECT_FLOAT_EQ (computeNordDynamicGain (0, 0, 1), 1.0f);
    // Attenuation 128 becomes level 109, and 218 / 60 equals 109 / 30, so 30 level steps halve the
    // gain. A third argument of 4 halves it once more.
    EXPECT_NEAR (computeNordDynamicGain (128, 0, 1), std::pow (2.0, -218.0 / 60.0), 1e-7);
    EXPECT_NEAR (computeNordDynamicGain (128, 0, 4), std::pow (2.0, -218.0 / 60.0) / 2.0, 1e-7);
}

TEST (NordPianoTables, ReleaseAndPedalCurvesPassTheirAnchors)
{
    const auto& t = NordPianoTables::get();
    // One struct serves tables of different scales. Fractions are divided by 2^23 or 2^21 before a
    // tolerant comparison, while whole microseconds and milliseconds are cast to int and must
    // match exactly.
    struct Point { int index; double value; };

    for (const auto& p : { Point { 0, 0.811516 }, Point { 10, 0.936089 }, Point { 40, 0.997914 }, Point { 100, 0.999998 } })
        EXPECT_NEAR (t.releaseExpQ23[(size_t) p.index] / 8388608.0, p.value, 1e-6) << p.index;

    for (const auto& p : { Point { 0, 1000 }, Point { 1, 1100 }, Point { 2, 1300 }, Point { 3, 1400 }, Point { 4, 1600 },
                           Point { 5, 1800 }, Point { 6, 2000 }, Point { 20, 10000 }, Point { 60, 1000000 },
                           Point { 100, 100000000 } })
        EXPECT_EQ (t.releaseLinearMicros[(size_t) p.index], (int) p.value) << p.index;

    // Each step computes m x mul - sub. At index 0 the first step from 1 gives 1.262062 - 0.263512
    // = 0.99855. The recurrence rests at sub / (mul - 1), about 1.0055, and because m starts just
    // below that point its distance grows by the factor mul each step: the fall starts gently and
    // ends steeply.
    EXPECT_NEAR (t.releaseCurveMulQ23[0] / 8388608.0, 1.262062, 1e-6);
    EXPECT_NEAR (t.releaseCurveSubQ23[0] / 8388608.0, 0.263512, 1e-6);
    EXPECT_NEAR (t.releaseCurveMulQ23[49] / 8388608.0, 1.000040, 1e-6);
    EXPECT_NEAR (t.releaseCurveSubQ23[49] / 8388608.0, 0.000040, 1e-6);

    for (const auto& p : { Point { 0, 0.0 }, Point { 10, 0.1052 }, Point { 40, 0.4774 }, Point { 50, 0.6036 },
                           Point { 80, 0.8851 }, Point { 100, 1.0 } })
        EXPECT_NEAR (t.pedalMixQ21[(size_t) p.index] / 2097152.0, p.value, 1e-6) << p.index;

    // From 71 to 83 the time falls in a straight line from 500 to 100 ms, a third of 100 ms per
    // index. Index 72 gives 466.7, rounded to 467, and index 73 gives 433.3, rounded to 433.
    // Outside that span it stays constant.
    for (const auto& p : { Point { 0, 500 }, Point { 71, 500 }, Point { 72, 467 }, Point { 73, 433 }, Point { 74, 400 },
                           Point { 83, 100 }, Point { 127, 100 } })
        EXPECT_EQ (t.pedalUpRampMs[(size_t) p.index], (int) p.value) << p.index;

    // The microsecond table may repeat a value between neighbours, so it is only held to not
    // falling. The other two must rise at every index.
    for (int i = 1; i <= 100; ++i)
    {
        EXPECT_GT (t.releaseExpQ23[(size_t) i], t.releaseExpQ23[(size_t) i - 1]);
        EXPECT_GE (t.releaseLinearMicros[(size_t) i], t.releaseLinearMicros[(size_t) i - 1]);
        EXPECT_GT (t.pedalMixQ21[(size_t) i], t.pedalMixQ21[(size_t) i - 1]);
    }

    // Every curved release leaves 1 and reaches 0, the slower the higher its index.
    int previousSteps = 0;

    // Steps of 7 take in both ends of the curved range, 0 and 49.
    for (int i = 0; i < 50; i += 7)
    {
        float m = 1.0f;
        int steps = 0;

        while (m > 0.0f && steps < 2000000)
        {
            // The clamp gives the curve an exact end, since the bare recurrence would run on below
            // zero. Index 0 gets there in about 23 steps. The step limit turns a curve that never
            // ends into a failed check rather than a hang.
            m = std::max (0.0f, m * (float) (t.releaseCurveMulQ23[(size_t) i] / 8388608.0)
                                    - (float) (t.releaseCurveSubQ23[(size_t) i] / 8388608.0));
            ++steps;
        }

        EXPECT_EQ (m, 0.0f) << i;
        EXPECT_GT (steps, previousSteps) << i;
        previousSteps = steps;
    }
}

TEST (NordPianoTables, InterpolatorHasUnitGainAtEveryPhaseAndTheStepItsFixedPoint)
{
    const auto& t = NordPianoTables::get();

    for (int p = 0; p < 256; ++p)
    {
        // The sum must be 64 bits wide because the expected total of 2^31 does not fit a signed
        // 32-bit integer.
        int64_t sum = 0;

        for (auto tap : t.tapQ31[(size_t) p])
            sum += tap;

        EXPECT_EQ (sum, int64_t (1) << 31) << p;
    }

    // A constant passes unchanged at every phase.
    const int32_t flat[6] = { 1000, 1000, 1000, 1000, 1000, 1000 };

    // Steps of 17 reach both the first phase, 0, and the last, 255.
    for (int p = 0; p < 256; p += 17)
        EXPECT_EQ (nordPianoReadStroke (flat, p), 1000) << p;

    // Near phase 0 the third frame dominates, near the top the fourth.
    const int32_t ramp[6] = { 0, 0, 4096, 8192, 8192, 8192 };
    EXPECT_NEAR (nordPianoReadStroke (ramp, 0), 4096, 64);
    EXPECT_NEAR (nordPianoReadStroke (ramp, 255), 8192, 64);

    // Steps are fractions of 2^24. Zero cents gives one unit less than 1, whereas the whole
    // octaves listed are exact. 100 cents is computed as -1100 cents and doubled. -1573 cents
    // takes the rounded value for -373 and halves it with the fraction dropped, so rounding has to
    // come before the octave shift.
    struct Step { int cents; double value; };
    const Step steps[] = { { 0, 0xFFFFFF / 16777216.0 }, { 1200, 2.0 }, { 2400, 4.0 }, { -1200, 0.5 },
                           { 100, std::round (std::pow (2.0, -1100.0 / 1200.0) * 16777216.0) * 2.0 / 16777216.0 },
                           { -373, std::round (std::pow (2.0, -373.0 / 1200.0) * 16777216.0) / 16777216.0 },
                           { -1573, std::floor (std::round (std::pow (2.0, -373.0 / 1200.0) * 16777216.0) / 2.0) / 16777216.0 } };

    for (const auto& s : steps)
        EXPECT_DOUBLE_EQ (nordPianoStep (s.cents), s.value) << s.cents;
}

TEST (NordPianoTables, MeterCountsWholeDecibelsFromTheBitLength)
{
    NordPianoEngine::Voice v;
    // Fractions of a decibel are dropped: 1.5 times the reference is 3.5 dB and reads 3, 1.99
    // times is 5.98 dB and reads 5. Silence and a gain of 1.0e-7 both read the floor of -96.
    struct Case { float gain; int db; };
    // 0.25 of full scale is the meter's 0 dB; each halving is 6 dB; the fine table fills in between.
    const Case cases[] = { { 0.25f, 0 }, { 0.125f, -6 }, { 0.5f, 6 }, { 0.0f, -96 }, { 0.25f * 1.5f, 3 },
                           { 0.25f * 1.99f, 5 }, { 1.0e-7f, -96 } };

    for (const auto& c : cases)
    {
        v.gain = c.gain;
        v.pedalGain = 1.0f;
        EXPECT_EQ (NordPianoEngine::meterDb (v, true), c.db) << c.gain;
    }

    // Without the pedal gain the meter reads four times the level.
    v.gain = 0.125f;
    // A pedal gain of 0 shows which path the flag selects. With false it is ignored, and 0.125
    // reads -6 + 12 = 6; with true it silences the reading.
    v.pedalGain = 0.0f;
    EXPECT_EQ (NordPianoEngine::meterDb (v, false), 6);
    EXPECT_EQ (NordPianoEngine::meterDb (v, true), -96);
}

//==============================================================================
TEST (NordPianoEngine, TimbrePresetFollowsBankTypeAndVoicing)
{
    // With type 0 the category makes the choice. Category 2 with voicing 5 gives 19, the same as
    // type 3 with voicing 1, because 5 & 3 = 1. Category 3 takes its preset from voicingCode, as
    // type 4 does.
    struct Case { uint8_t type; int category; int voicing; int clavEq; int preset; };
    const Case cases[] = {
        { 5, 0, 1, 0, 25 }, { 6, 0, 1, 0, 25 }, { 1, 0, 1, 0, 16 }, { 5, 0, 2, 0, 17 }, { 5, 0, 3, 0, 18 },
        { 5, 0, 0, 0, 0 },  { 5, 0, 5, 0, 25 },  // voicing & 3
        { 2, 0, 3, 0, 21 }, { 3, 0, 1, 0, 19 }, { 2, 0, 0, 0, 0 }, { 2, 0, 4, 0, 0 },
        { 4, 0, 0, 5, 9 },  { 4, 0, 0, 15, 15 }, { 0, 3, 0, 2, 4 }, { 0, 2, 5, 0, 19 } };

    for (const auto& c : cases)
    {
        PianoBankOptions o;
        o.typeCode = c.type;   // generation 5: electric-piano voicings are read & 3
        auto bank = pianoTestBank (o);
        ASSERT_NE (bank, nullptr);
        auto p = pianoTestParams();
        p.category = c.category;
        p.voicing = c.voicing;
        p.voicingCode = c.clavEq;
        EXPECT_EQ (nordPianoTimbrePreset (*bank, p), c.preset) << (int) c.type << "/" << c.voicing << "/" << c.clavEq;
    }
}

TEST (NordPianoEngine, NothingStartsWithoutVelocitySplitGainOrBank)
{
    auto engine = pianoTestEngine (pianoTestBank());
    engine->noteOn (60, 0.0f, 1.0f);
    engine->noteOn (60, -0.5f, 1.0f);
    engine->noteOn (60, std::nanf (""), 1.0f);
    // The split gain limit is exclusive: 0.0001 starts nothing, while 0.00011 further down does.
    // NaN must be turned away as well, for velocity and for split gain.
    engine->noteOn (60, 0.8f, 0.0001f);
    engine->noteOn (60, 0.8f, std::nanf (""));
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);

    engine->noteOn (60, 0.8f, 0.00011f);
    EXPECT_GT (engine->getActiveVoiceCount(), 0);

    NordPianoEngine bare;
    bare.prepare (48000.0, 128);
    bare.noteOn (60, 1.0f, 1.0f);
    EXPECT_EQ (bare.getActiveVoiceCount(), 0);
    // The buffers start at 0.25 so that an engine without a bank is seen to leave them untouched;
    // with zeroed buffers, an engine that cleared them would pass unnoticed.
    std::vector<float> l (128, 0.25f), r (128, 0.25f);
    bare.renderBlock (l.data(), r.data(), 128);
    EXPECT_EQ (l[0], 0.25f);
}

TEST (NordPianoEngine, StrikeLevelsFollowTouchSoftPedalAndVoicing)
{
    auto params = pianoTestParams();
    params.stringResonance = false;   // single strokes: no pairs, no repeat variation
    auto engine = pianoTestEngine (pianoTestBank(), params);

    engine->noteOn (60, 64.0f / 127.0f, 1.0f);
    auto plain = pianoVoicesOf (*engine, 60);
    ASSERT_EQ (plain.size(), 1u);
    const auto& hard = engine->getVoice (plain[0]);
    EXPECT_EQ (hard.dynLevel, 78);                  // touch 1 at velocity 64
    EXPECT_EQ (hard.dspVoices, 2);                  // an acoustic grand strike counts two
    EXPECT_EQ (hard.strikeDynOffset, 66 - 78);      // level 78 x 109 / 128 = 66: generation 5 compresses nothing
    EXPECT_EQ (hard.strikeRelOffset, 0);
    // The gain is copied here, so the comparison below does not depend on what the next strike
    // does to this voice.
    const auto plainGain = hard.gain;

    engine->setSoftPedal (true);
    engine->noteOn (62, 64.0f / 127.0f, 1.0f);
    const auto& soft = engine->getVoice (pianoVoicesOf (*engine, 62)[0]);
    EXPECT_EQ (soft.dynLevel, 98);                  // 20 steps softer stroke selection
    // Minus 4 dB is a factor of about 0.631. That is the whole loss of gain, although the stroke
    // is chosen 20 steps softer.
    EXPECT_NEAR (soft.gain / plainGain, std::pow (10.0, -4.0 / 20.0), 1e-5);
}

TEST (NordPianoEngine, UnisonPansThePairAndCentresSingleStrikes)
{
    auto params = pianoTestParams();
    params.stringResonance = false;
    auto engine = pianoTestEngine (pianoTestBank(), params);
    engine->noteOn (40, 0.7f, 1.0f);
    const auto& centre = engine->getVoice (pianoVoicesOf (*engine, 40)[0]);
    EXPECT_EQ (centre.panL, 0.875f);
    EXPECT_EQ (centre.panR, 0.875f);

    params.unison = 2;
    engine->setParams (params);
    engine->noteOn (50, 0.7f, 1.0f);
    const auto pair = pianoVoicesOf (*engine, 50);
    ASSERT_EQ (pair.size(), 2u);
    // The voices may sit in either slot order, so the primary flag decides which one is which.
    const auto& primary = engine->getVoice (pair[0]).primary ? engine->getVoice (pair[0]) : engine->getVoice (pair[1]);
    const auto& partner = engine->getVoice (pair[0]).primary ? engine->getVoice (pair[1]) : engine->getVoice (pair[0]);
    EXPECT_EQ (primary.panL, 0.703125f);
    EXPECT_EQ (primary.panR, 0.296875f);
    EXPECT_EQ (partner.panL, 0.296875f);
    EXPECT_EQ (partner.panR, 0.703125f);
    // Key 50 lies more than a semitone below its zone's root: the partner takes the next zone up (root 72).
    EXPECT_EQ (primary.zone, 0);
    EXPECT_EQ (partner.zone, 1);
    // Detuned by 2 cents each way around the played key; the partner's stroke is an octave higher.
    EXPECT_NEAR (primary.step / partner.step, std::pow (2.0, 4.0 / 1200.0) * 2.0, 1e-3);
}

TEST (NordPianoEngine, AMonoStrokeAtCentreGivesEqualChannels)
{
    auto engine = pianoTestEngine (pianoTestBank());
    engine->noteOn (60, 0.8f, 1.0f);
    const auto out = pianoRender (*engine, 4800);
    EXPECT_GT (out.rms(), 0.001);
    EXPECT_EQ (out.left, out.right);
}

TEST (NordPianoEngine, KeysSoundInTuneAcrossZonesAtEveryRate)
{
    // The keys cover both zones and one root, key 60 and key 72 each, at several host rates. The
    // expected pitch does not contain the host rate, so an error in rate conversion shows up as a
    // detuned key.
    struct Case { int key; double rate; };
    const Case cases[] = { { 60, 48000.0 }, { 48, 48000.0 }, { 67, 44100.0 }, { 72, 96000.0 }, { 84, 48000.0 } };

    for (const auto& c : cases)
    {
        auto params = pianoTestParams();
        params.stringResonance = false;
        auto engine = pianoTestEngine (pianoTestBank(), params, c.rate, 256);
        engine->noteOn (c.key, 0.8f, 1.0f);
        const auto out = pianoRender (*engine, (int) (0.25 * c.rate), 256);
        const auto root = c.key < 64 ? 60 : 72;
        // At step 1 the test stroke repeats every 100 voice frames, and a root key is read 373
        // cents lower. Key 48 lies an octave under root 60, so it is read at -1200 - 373 = -1573
        // cents.
        const auto expected = 0.01 * kNordVoiceRate * std::pow (2.0, (100.0 * (c.key - root) - 373.0) / 1200.0);
        // The first 20 ms are left out of the measurement. The tolerance of 0.3 % is about 5
        // cents.
        EXPECT_NEAR (pianoMeasuredHz (out, (size_t) (0.02 * c.rate), out.left.size(), c.rate), expected, expected * 0.003)
            << c.key << " @ " << c.rate;
    }
}

//==============================================================================
TEST (NordPianoEngine, PooledEnginesNeverExceedTheSharedBudget)
{
    // Stroke pairs (string resonance with pedal-down recordings) count two, single grand strikes count two.
    for (const bool pairs : { true, false })
    {
        PianoBankOptions o;
        // Release strokes and pedal noise are switched off so that only key strikes draw on the
        // budget, which keeps the counts below predictable.
        o.pedalDownStrokes = pairs;
        o.releaseStrokes = false;
        o.pedalNoise = false;
        auto bank = pianoTestBank (o);
        auto a = pianoTestEngine (bank);
        auto b = pianoTestEngine (bank);
        // The list for a holds a null pointer and a itself next to b. Neither may count as a peer,
        // so the peer count is 1 although 3 entries are passed.
        NordPianoEngine* forA[] = { b.get(), nullptr, a.get() };
        NordPianoEngine* forB[] = { a.get() };
        a->setPoolPeers (forA, 3);
        b->setPoolPeers (forB, 1);
        EXPECT_EQ (a->getPeerCount(), 1);

        a->noteOn (60, 0.8f, 1.0f);
        EXPECT_EQ (a->getDspVoicesInUse(), 2);
        EXPECT_EQ (a->getActiveVoiceCount(), pairs ? 2 : 1);

        for (int i = 0; i < 150; ++i)
        {
            auto& engine = (i % 3 == 0) ? *b : *a;
            // Multiplying by 7 modulo 88 visits all 88 keys from 21 to 108 before one repeats.
            // Every third strike goes to b, so either engine may have to give up voices for the
            // other.
            engine.noteOn (21 + (i * 7) % 88, 0.3f + 0.004f * (float) i, 1.0f);
            ASSERT_LE (a->getDspVoicesInUse() + b->getDspVoicesInUse(), NordPianoEngine::kDspBudget) << i;

            if (i % 10 == 0)
            {
                pianoAdvance (*a, 128);
                pianoAdvance (*b, 128);
            }
        }

        // The strikes ask for about 300 units in all, far above the budget, so the two engines
        // together must end exactly at the limit. The check on b shows that a, with twice as many
        // strikes, has not taken everything.
        EXPECT_EQ (a->getDspVoicesInUse() + b->getDspVoicesInUse(), NordPianoEngine::kDspBudget);
        EXPECT_GT (b->getDspVoicesInUse(), 0);
    }
}

namespace
{
    /** A full budget of 57 held grand strikes on keys 30..86 (no pairs, no release strokes), rendered 20 ms; key 50
        is struck softly, every other key hard. */
    std::unique_ptr<NordPianoEngine> pianoFullBudget()
    {
        PianoBankOptions o;
        o.pedalDownStrokes = false;
        o.releaseStrokes = false;
        o.pedalNoise = false;
        o.keyReleaseIndex = 100;   // releases that last: released voices stay to be stolen
        auto engine = pianoTestEngine (pianoTestBank (o));

        // 57 strikes at two units each fill the budget of 114 exactly, so one more strike has to
        // steal.
        for (int k = 30; k <= 86; ++k)
            engine->noteOn (k, k == 50 ? 0.3f : 0.9f, 1.0f);

        // Rendering ages every strike beyond the 3 ms during which stealing spares it. Without
        // this the held voices would count as young.
        pianoAdvance (*engine, 960);
        return engine;
    }
}

TEST (NordPianoEngine, StealingTakesReleasedBeforeHeldQuieterFirstAndSparesYoungVoices)
{
    auto engine = pianoFullBudget();
    ASSERT_EQ (engine->getDspVoicesInUse(), 114);
    // The loud key is released before the soft one. Key 50 is then stolen first because it is
    // quieter, not because it was released earlier.
    engine->noteOff (60);
    engine->noteOff (50);
    ASSERT_TRUE (engine->getVoice (pianoVoicesOf (*engine, 50)[0]).releasing);

    // Released voices go first, the quieter one (the soft key 50) before the loud key 60.
    engine->noteOn (100, 0.9f, 1.0f);
    EXPECT_TRUE (pianoVoicesOf (*engine, 50).empty());
    EXPECT_EQ (pianoVoicesOf (*engine, 60).size(), 1u);
    engine->noteOn (101, 0.9f, 1.0f);
    EXPECT_TRUE (pianoVoicesOf (*engine, 60).empty());

    // Then held voices, never the strikes younger than 3 ms while older held voices remain.
    for (int k = 102; k < 112; ++k)
    {
        // Nothing is rendered between these strikes, so those from key 100 upwards all remain
        // young, while plenty of the 57 older voices are still there to be taken.
        engine->noteOn (k, 0.9f, 1.0f);

        for (int young = 100; young <= k; ++young)
            ASSERT_EQ (pianoVoicesOf (*engine, young).size(), 1u) << k << " took " << young;

        EXPECT_EQ (engine->getDspVoicesInUse(), 114);
    }

    // With nothing else left, young voices are taken too: the budget still holds.
    auto crowded = pianoFullBudget();
    // No time passes during these 120 strikes either, and the 57 older voices cannot make room for
    // all of them.
    for (int k = 0; k < 120; ++k)
    {
        crowded->noteOn (k, 0.9f, 1.0f);
        ASSERT_LE (crowded->getDspVoicesInUse(), 114);
    }
}

TEST (NordPianoEngine, StolenVoicesLeaveDeclickTailsThatReuseSlotsRoundRobin)
{
    auto engine = pianoFullBudget();

    // Each new strike steals one older held voice; record what each steal must leave behind.
    std::vector<float> lastOutputs;

    // 18 steals against 16 tails force the first two tails to be used a second time.
    for (int s = 0; s < 18; ++s)
    {
        std::set<int> before;

        for (int i = 0; i < NordPianoEngine::kVoiceCount; ++i)
            if (engine->getVoice (i).active)
                before.insert (i);

        // Serial and last output are stored in the order of the set, which lets the loop after the
        // strike match entry j with its slot again.
        std::vector<std::pair<uint64_t, float>> snapshot;

        for (auto i : before)
            snapshot.emplace_back (engine->getVoice (i).serial, engine->getVoice (i).lastL);

        engine->noteOn (100 + (s % 20), 0.9f, 1.0f);

        for (size_t j = 0; j < snapshot.size(); ++j)
        {
            const auto i = *std::next (before.begin(), (long) j);

            // An active slot alone does not prove that the old voice survived, because the new
            // strike may already occupy it. A changed serial reveals that case.
            if (! engine->getVoice (i).active || engine->getVoice (i).serial != snapshot[j].first)
                lastOutputs.push_back (snapshot[j].second);
        }
    }

    ASSERT_EQ (lastOutputs.size(), 18u);

    for (int t = 0; t < NordPianoEngine::kTailCount; ++t)
        EXPECT_TRUE (engine->getTail (t).active) << t;

    // Tails 0 and 1 were taken again by steals 17 and 18: each adds the whole remainder of the tail it replaced.
    EXPECT_FLOAT_EQ (engine->getTail (0).valueL, lastOutputs[16] + lastOutputs[0]);
    // No frame is rendered between the steals, so the old tail has not decayed and the sum
    // contains its full value. Tail 5 was used once and holds a single output.
    EXPECT_FLOAT_EQ (engine->getTail (1).valueL, lastOutputs[17] + lastOutputs[1]);
    EXPECT_FLOAT_EQ (engine->getTail (5).valueL, lastOutputs[5]);
    EXPECT_EQ (engine->getTail (0).length, 130);

    // The tails decay to nothing within their 130 voice frames.
    pianoAdvance (*engine, 256);

    for (int t = 0; t < NordPianoEngine::kTailCount; ++t)
        EXPECT_FALSE (engine->getTail (t).active) << t;
}

//==============================================================================
TEST (NordPianoEngine, OutputPathRunsItsTailThenGoesIdleAndRestartsClean)
{
    PianoBankOptions o;
    o.releaseStrokes = false;
    o.keyReleaseIndex = 0;   // the fastest exponential release
    auto engine = pianoTestEngine (pianoTestBank (o));
    engine->noteOn (60, 0.8f, 1.0f);
    pianoAdvance (*engine, 2400);
    engine->noteOff (60);

    // Stays -1 while a voice is sounding, becomes 0 in the frame where the last one ends, and then
    // counts the frames until the engine reports no more audio.
    int sinceLast = -1;
    std::vector<float> l (1), r (1);

    // Blocks of one frame make the count exact, and the limit of 20000 keeps the loop finite if
    // the engine never goes idle.
    for (int i = 0; i < 20000 && engine->hasActiveAudio(); ++i)
    {
        engine->renderBlock (l.data(), r.data(), 1);

        if (sinceLast >= 0)
            ++sinceLast;
        else if (engine->getActiveVoiceCount() == 0)
            sinceLast = 0;
    }

    // 4 ms at 48 kHz are 192 frames, and 64 more make 256.
    EXPECT_EQ (sinceLast, (int) (48000.0 * 0.004) + 64);
    EXPECT_EQ (engine->getTailFramesLeft(), 0);

    // Idle: nothing is added, not even the up-sampler's last breath.
    const auto idle = pianoRender (*engine, 1024);
    EXPECT_EQ (idle.rms(), 0.0);

    // A new strike after idling sounds exactly as the first strike of a fresh engine.
    auto fresh = pianoTestEngine (pianoTestBank (o));
    engine->noteOn (64, 0.6f, 1.0f);
    fresh->noteOn (64, 0.6f, 1.0f);
    const auto again = pianoRender (*engine, 2048);
    const auto first = pianoRender (*fresh, 2048);
    // The comparison is exact, so anything the earlier note left behind in the output path would
    // show in the samples.
    EXPECT_EQ (again.left, first.left);
}

TEST (NordPianoEngine, SingleFrameBlocksRenderAtMostOneVoiceFrameEach)
{
    // Blocks of one frame are the hardest case for rate conversion: the voice clock may stand
    // still or move by one, but must not run ahead in bursts.
    auto engine = pianoTestEngine (pianoTestBank(), pianoTestParams(), 44100.0, 64);
    engine->noteOn (60, 0.8f, 1.0f);
    std::vector<float> l (1), r (1);

    for (int i = 0; i < 4410; ++i)
    {
        const auto before = engine->getSampleClock();
        engine->renderBlock (l.data(), r.data(), 1);
        ASSERT_LE (engine->getSampleClock() - before, 1u) << i;
    }

    // Over the whole run the voice clock kept pace with the ratio of the rates.
    EXPECT_NEAR ((double) engine->getSampleClock(), 4410 * kNordVoiceRate / 44100.0, 3.0);
}

TEST (NordPianoEngine, AtTheEngineRateTheBridgeIsBypassedFrameForFrame)
{
    auto engine = pianoTestEngine (pianoTestBank(), pianoTestParams(), kNordEngineRate, 256);
    EXPECT_TRUE (engine->getBridge().isBypassed());
    engine->noteOn (60, 0.8f, 1.0f);
    const auto out = pianoRender (*engine, 8192, 256);
    // The voices run at half the engine rate, so 8192 output frames take 4096 voice frames.
    EXPECT_NEAR ((double) engine->getSampleClock(), 8192 / 2.0, 1.0);
    EXPECT_GT (out.rms(), 0.001);
    EXPECT_TRUE (out.allFinite());
    // The first frames come straight from the up-sampler: no bridge latency before the attack shows.
    int firstSound = -1;
    for (size_t i = 0; i < out.left.size() && firstSound < 0; ++i)
        if (out.left[i] != 0.0f)
            firstSound = (int) i;
    EXPECT_GE (firstSound, 0);
    EXPECT_LT (firstSound, 12);
}

TEST (NordPianoEngine, LevelAndBendGlideWithAFourMillisecondConstant)
{
    auto engine = pianoTestEngine (pianoTestBank());
    engine->noteOn (60, 0.8f, 1.0f);
    pianoAdvance (*engine, 480);
    auto p = pianoTestParams();
    p.gain = 0.5f;
    engine->setParams (p);
    engine->setBendSemitones (2.0f);
    // The clock is read around the render because the decay is worked out from the voice frames
    // that really ran, not from the 192 host frames requested.
    const auto clock = engine->getSampleClock();
    pianoAdvance (*engine, 192);
    const auto frames = (double) (engine->getSampleClock() - clock);
    // 192 frames at 48 kHz are 4 ms, one time constant, so the level has moved 63 % of the way
    // from 1 to 0.5, to about 0.68. The bend by then is near 1.26 of its 2 semitones, well inside
    // the wide limits below.
    const auto expected = 0.5 + 0.5 * std::exp (-frames / (0.004 * kNordVoiceRate));
    EXPECT_NEAR (engine->getLevelSmoothed(), expected, 0.01);
    EXPECT_GT (engine->getBendSmoothed(), 0.5f);
    EXPECT_LT (engine->getBendSmoothed(), 1.8f);

    // A layer that does not follow the pitch stick keeps its pitch.
    p.flag9 = false;
    engine->setParams (p);
    // The applied bend is zero as soon as the parameters are set, with no frame rendered in
    // between.
    EXPECT_EQ (engine->getBendApplied(), 0.0f);
}

//==============================================================================
namespace
{
    /** One scripted performance: strikes, repeats, pedals, releases and steals across two pooled engines. */
    std::vector<float> pianoPerformance (double rate, bool trap, int* heapCalls = nullptr, int* lockCalls = nullptr)
    {
        auto bank = pianoTestBank();
        auto a = pianoTestEngine (bank, pianoTestParams(), rate, 128);
        auto params = pianoTestParams();
        params.unison = 3;
        params.voicing = 1;
        auto b = pianoTestEngine (bank, params, rate, 128);
        std::vector<float> out;
        // 300 blocks of 128 stereo frames are 76800 samples, so the reserved 96000 keep push_back
        // from allocating while the trap is active.
        out.reserve (48000 * 2);
        std::vector<float> l (128), r (128);
        NordPianoEngine* peersA[] = { b.get() };
        NordPianoEngine* peersB[] = { a.get() };

        // The trap starts only after the bank, engines and buffers exist, so their construction is
        // not counted.
        std::unique_ptr<test::AllocationTrap> guard;

        if (trap)
            guard = std::make_unique<test::AllocationTrap>();

        for (int block = 0; block < 300; ++block)
        {
            // The engines are linked afresh for every block and unlinked after rendering, so the
            // peer calls are also run under the trap.
            a->setPoolPeers (peersA, 1);
            b->setPoolPeers (peersB, 1);

            if (block % 3 == 0) a->noteOn (36 + (block * 5) % 60, 0.2f + 0.7f * (float) ((block * 13) % 10) / 10.0f, 1.0f);
            if (block % 4 == 1) b->noteOn (40 + (block * 7) % 50, 0.9f, 0.8f);
            // The release aims at the key of two blocks earlier: block 15 strikes 36 + 75 % 60 =
            // 51 and block 17 releases 51. When that earlier block had no strike, the release may
            // meet a key that is not held, which the engine must also cope with.
            if (block % 5 == 2) a->noteOff (36 + ((block - 2) * 5) % 60);
            if (block % 7 == 3) b->noteOff (40 + ((block - 2) * 7) % 50);
            if (block == 40) { a->setPedalState (2); b->setPedalState (4); }
            if (block == 80) { a->setPedalState (4); a->setSostenutoPedal (true); }
            if (block == 120) { a->setPedalState (0); b->setPedalState (1); a->setSoftPedal (true); }
            if (block == 160) { a->setSostenutoPedal (false); b->setBendSemitones (1.5f); }
            if (block == 200) { a->allNotesOff(); b->setPedalState (0); }
            if (block == 240) b->reset();

            // Both engines add into the same buffers, so these are cleared first. Otherwise each
            // block would pile up on the one before.
            std::fill (l.begin(), l.end(), 0.0f);
            std::fill (r.begin(), r.end(), 0.0f);
            a->renderBlock (l.data(), r.data(), 128);
            b->renderBlock (l.data(), r.data(), 128);
            a->setPoolPeers (nullptr, 0);
            b->setPoolPeers (nullptr, 0);

            for (int i = 0; i < 128; ++i)
            {
                out.push_back (l[(size_t) i]);
                out.push_back (r[(size_t) i]);
            }
        }

        if (guard != nullptr)
        {
            if (heapCalls != nullptr) *heapCalls = guard->count();
            if (lockCalls != nullptr) *lockCalls = guard->locks();
        }

        return out;
    }
}

TEST (NordPianoEngine, IdenticalInputGivesIdenticalFiniteOutput)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto first = pianoPerformance (rate, false);
        const auto second = pianoPerformance (rate, false);
        EXPECT_EQ (first, second) << rate;

        // Two silent runs would also be identical, so the summed energy must show that something
        // was played.
        double energy = 0.0;

        for (auto x : first)
        {
            ASSERT_TRUE (std::isfinite (x)) << rate;
            energy += (double) x * x;
        }

        EXPECT_GT (energy, 1.0) << rate;
    }
}

TEST (NordPianoEngine, EveryRenderAndEventPathRunsWithoutHeapOrLocks)
{
    // The engine rate is included because the bridge is bypassed there, which is a separate render
    // path.
    for (const double rate : { 44100.0, 48000.0, kNordEngineRate })
    {
        // The counters start at -1, so a performance that never filled them in would fail the
        // checks for 0.
        int heap = -1, locks = -1;
        pianoPerformance (rate, true, &heap, &locks);
        EXPECT_EQ (heap, 0) << rate;
        EXPECT_EQ (locks, 0) << rate;
    }
}

} // namespace belvarion::nord

// The sample voice's unison layout over alternative keys, its key-tracked tone filter and fixed EQ, and the FM
// operators' start phases.

#include "nord/synth/NordSampleTone.h"
#include "nord/synth/NordSynthEngine.h"
#include "tests/nord/synth/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace belvarion::test
{
namespace
{
using namespace belvarion::nord;
using synth::allFinite;
using synth::preparedEngine;
using synth::render;
using synth::rms;

constexpr double pi = 3.14159265358979323846;

/** The steady-state gain of `tone` for a sine of `hz` at `rate` (left channel). */
double toneGainAt (smpdyn::Tone tone, double hz, double rate)
{
    const int n = (int) rate;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        float l = (float) std::sin (2.0 * pi * hz * i / rate), r = l;
        const double x = l;
        tone.process (l, r);
        if (i >= n / 2)
        {
            in += x * x;
            out += (double) l * l;
        }
    }
    return std::sqrt (out / in);
}

double db (double gain) { return 20.0 * std::log10 (gain); }

NsmpUnisonMap mapWithAlternatives()
{
    NsmpUnisonMap map;
    map.enabled = true;
    map.topKey = 127;
    map.detune[0] = 400;
    map.detune[1] = 800;
    map.detune[2] = 1600;
    map.detune[3] = 3200;
    for (int i = 0; i < 3; ++i)
    {
        map.mixA[i] = 0.8f;
        map.mixB[i] = 0.6f;
        map.spread[i] = 0.5f;
    }
    map.pairCount[60] = 1;
    map.pairs[60][0] = 62;
    map.pairCount[64] = 2;
    map.pairs[64][0] = 65;
    map.pairs[64][1] = 67;
    return map;
}

TEST (NordSampleUnison, LayoutsOverAlternativeKeys)
{
    const auto cents = [] (int code) { return (float) code * 625.0f / 16384.0f; };
    struct Case
    {
        const char* what;
        int key, unison, turnClass;
        bool turns, bypass, forcePlain;
        int turnType;
        int count;
        int alternatives[3];
        float detunes[3];
    };
    const Case cases[] = {
        { "no unison, one alternative", 60, 0, 0, false, false, false, 0, 1, { 0 }, { 0.0f } },
        { "unison 1 spreads key and alternative", 60, 1, 0, false, false, false, 0, 2, { 0, 1 }, { cents (800), -cents (800) } },
        { "unison 3 with two alternatives", 64, 3, 0, false, false, false, 0, 3, { 0, 1, 2 }, { 0.0f, cents (3200), -cents (3200) } },
        { "unison 1 on a key without alternatives", 70, 1, 0, false, false, false, 0, 1, { 0 }, { 0.0f } },
        { "force plain with unison", 60, 2, 0, false, false, true, 0, 2, { 0, 0 }, { cents (1600), -cents (1600) } },
        { "bypass", 64, 3, 0, false, true, false, 0, 1, { 0 }, { 0.0f } },
        { "slow repeats never turn", 60, 0, 0, true, false, false, 1, 1, { 0 }, { 0.0f } },
    };

    for (const auto& c : cases)
    {
        auto map = mapWithAlternatives();
        map.byteAfterSpread = c.turns ? 1 : 0;
        map.trailerFlag = c.bypass;
        map.noPairTable = c.forcePlain;
        map.pairCount2[(size_t) c.key] = (uint8_t) c.turnType;
        uint8_t state = 0;
        const auto layout = smpuni::layoutOf (map, c.key, c.unison, c.turnClass, state);
        ASSERT_EQ (layout.count, c.count) << c.what;
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_EQ (layout.members[i].alternativeKey, c.alternatives[i]) << c.what << " member " << i;
            EXPECT_NEAR (layout.members[i].detuneCents, c.detunes[i], 1.0e-4f) << c.what << " member " << i;
        }
    }

    // A bypassed map keeps one member at unity gain on both sides.
    auto bypassed = mapWithAlternatives();
    bypassed.trailerFlag = true;
    uint8_t state = 0;
    const auto single = smpuni::layoutOf (bypassed, 64, 3, 0, state);
    EXPECT_FLOAT_EQ (single.members[0].gain1, 1.0f);
    EXPECT_FLOAT_EQ (single.members[0].gain2, 1.0f);

    // Three members: the centre takes the map's third value, the sides its two gains crossed.
    const auto three = smpuni::layoutOf (mapWithAlternatives(), 64, 3, 0, state);
    EXPECT_FLOAT_EQ (three.members[0].gain1, 0.5f);
    EXPECT_FLOAT_EQ (three.members[1].gain1, 0.8f);
    EXPECT_FLOAT_EQ (three.members[2].gain1, 0.6f);

    EXPECT_EQ (smpuni::alternativeKeyOf (mapWithAlternatives(), 64, 2), 67);
    EXPECT_EQ (smpuni::alternativeKeyOf (mapWithAlternatives(), 64, 0), 64);
}

TEST (NordSampleUnison, QuickRepeatsTakeTurnsOverTheKeys)
{
    auto map = mapWithAlternatives();
    map.byteAfterSpread = 1;       // turns on
    map.pairCount2[60] = 1;        // the key and its alternative alternate
    map.pairCount2[64] = 2;        // three keys rotate

    uint8_t state = 0;
    std::vector<int> turns;
    for (int i = 0; i < 4; ++i)
        turns.push_back (smpuni::layoutOf (map, 60, 0, 3, state).members[0].alternativeKey);
    EXPECT_EQ (turns, (std::vector<int> { 1, 0, 1, 0 }));

    // The rotation over three keys never strikes the same one twice in a row, and returns to the start row
    // after its last turn row.
    state = 0;
    int previous = -1;
    for (int i = 0; i < 40; ++i)
    {
        const int k = smpuni::layoutOf (map, 64, 0, 2, state).members[0].alternativeKey;
        EXPECT_NE (k, previous) << i;
        previous = k;
        EXPECT_GE (state, 1);
        EXPECT_LE (state, 37);
    }
}

/** A bank with a zone per key range: keys up to 61 play a 220 Hz sine, keys 62 and up a 330 Hz one. */
std::shared_ptr<NsmpBank> twoZoneBank()
{
    auto bank = std::make_shared<NsmpBank>();
    bank->loaded = true;
    for (int i = 0; i < 2; ++i)
    {
        NsmpDecodedSample s;
        s.sampleRate = 48000.0;
        s.numChannels = 1;
        s.numFrames = 48000;
        s.rootKey = 60;
        s.audio.setSize (1, 48000);
        for (int f = 0; f < 48000; ++f)
            s.audio.setSample (0, f, (float) std::sin (2.0 * pi * (i == 0 ? 220.0 : 330.0) * f / 48000.0));
        bank->samples.push_back (std::move (s));
        NsmpZoneDesc z;
        z.rootKey = 60;
        z.keyLow = i == 0 ? 0 : 62;
        z.keyHigh = i == 0 ? 61 : 127;
        z.sampleIndex = i;
        bank->zones.push_back (z);
    }
    bank->unison = mapWithAlternatives();
    return bank;
}

TEST (NordSampleUnison, AMemberOnAnAlternativeKeyPlaysThatKeysRecording)
{
    NordSynthParams p;
    p.oscBank = sampleBank;
    p.unison = 1;
    auto engine = preparedEngine (48000.0, p);
    const auto bank = twoZoneBank();
    engine->setSampleBank (bank);
    engine->noteOn (60, 1.0f, 1.0f);

    std::vector<const NsmpZoneDesc*> zones;
    for (int slot = 0; slot < 184; ++slot)
        if (engine->getVoice (slot).active)
            zones.push_back (engine->getVoice (slot).zone);
    ASSERT_EQ (zones.size(), 2u);
    EXPECT_NE (zones[0], zones[1]);
    EXPECT_TRUE (allFinite (render (*engine, 4800).left));

    // An alternative without a recording of its own falls back to the played key's.
    auto sparse = twoZoneBank();
    sparse->zones.resize (1);
    sparse->zones[0].keyHigh = 127;
    auto second = preparedEngine (48000.0, p);
    second->setSampleBank (sparse);
    second->noteOn (60, 1.0f, 1.0f);
    int active = 0;
    for (int slot = 0; slot < 184; ++slot)
        if (second->getVoice (slot).active)
        {
            ++active;
            EXPECT_EQ (second->getVoice (slot).zone, &sparse->zones[0]);
        }
    EXPECT_EQ (active, 2);
}

TEST (NordSampleTone, GainsPackIntoSixteenBits)
{
    struct Case { double linear; double tolerance; };
    for (const auto c : { Case { 1.0, 0.0 }, Case { 2.0, 0.0 }, Case { 0.5, 0.0 }, Case { 0.1, 0.1 / 2048.0 },
                          Case { 3.981, 3.981 / 2048.0 }, Case { 1.0e-4, 0.0 } })
    {
        const auto code = smpdyn::packGain (c.linear);
        if (c.linear < 1.0 / 128.0)
            EXPECT_EQ ((code >> 11) & 15, 0) << c.linear;   // below the smallest exponent its bits are 0
        else
            EXPECT_NEAR (smpdyn::unpackGain (code), c.linear, c.tolerance) << c.linear;
    }
    EXPECT_EQ (smpdyn::packGain (0.0), 0);
    EXPECT_FLOAT_EQ (smpdyn::unpackGain (0x8000 | smpdyn::packGain (2.0)), -2.0f);
}

NsmpStyPreset eqPreset (int midTenthsDb, int lowTenthsDb = 0, int highTenthsDb = 0)
{
    NsmpStyPreset preset;
    preset.present = true;
    preset.selector = 1;
    preset.groupA = { { 250, lowTenthsDb, lowTenthsDb }, false };
    preset.groupB = { { 1000, midTenthsDb, midTenthsDb }, false };
    preset.groupC = { { 4000, highTenthsDb, highTenthsDb }, false };
    return preset;
}

TEST (NordSampleTone, EqFollowsTheKey)
{
    const auto preset = eqPreset (60, -60, 120);
    const auto mid = smpdyn::eqOfKey (preset, 0);
    EXPECT_NEAR (smpdyn::unpackGain (mid.levelCode1), std::pow (10.0, 6.0 / 20.0), 2.0e-3);

    // Past the lowest key the levels stop at the low values while the frequency keeps falling.
    const auto low = smpdyn::eqOfKey (preset, -24);
    const auto lower = smpdyn::eqOfKey (preset, -30);
    EXPECT_NEAR (smpdyn::unpackGain (low.levelCode1), std::pow (10.0, -6.0 / 20.0), 1.0e-3);
    EXPECT_EQ (lower.levelCode1, low.levelCode1);
    EXPECT_NE (lower.coefficients[0], low.coefficients[0]);
    EXPECT_NEAR (smpdyn::unpackGain (smpdyn::eqOfKey (preset, 24).levelCode2), std::pow (10.0, 12.0 / 20.0), 4.0e-3);

    // Levels below -20 dB stop there.
    EXPECT_NEAR (smpdyn::unpackGain (smpdyn::eqOfKey (eqPreset (-400), 0).levelCode1), 0.1, 1.0e-4);
}

/** A preset whose filter index is `filterIndex` (the chunk's byte 4), with an EQ of `eqTenthsDb` at 1 kHz. */
NsmpStyPreset filterPreset (int filterIndex, int eqTenthsDb = 0)
{
    auto preset = eqPreset (eqTenthsDb);
    preset.toneBytes[4] = (uint8_t) filterIndex;
    preset.toneBytes[85] = preset.toneBytes[86] = preset.toneBytes[87] = 64;  // touch opens from the middle
    return preset;
}

TEST (NordSampleTone, CellsAndFilterResponse)
{
    constexpr double rate = 48000.0;
    const uint32_t soft = 20u << 24, hard = 0x7fffffffu;

    // Without a preset nothing is filtered.
    smpdyn::Tone none;
    none.start (smpdyn::Cells(), rate, false, 0);
    EXPECT_FALSE (none.anyFiltering);

    // Four touch-opened lowpass sections: a soft note is darker than a hard one, and the bass passes both.
    const auto lowpass = filterPreset (0);
    smpdyn::Tone softTone, hardTone;
    softTone.start (smpdyn::toneCellsOf (lowpass, 60, 60, soft, true), rate, false, 0);
    hardTone.start (smpdyn::toneCellsOf (lowpass, 60, 60, hard, true), rate, false, 0);
    EXPECT_EQ (softTone.onePoleCount, 4);
    EXPECT_LT (toneGainAt (softTone, 4000.0, rate), 0.5 * toneGainAt (hardTone, 4000.0, rate));
    EXPECT_GT (toneGainAt (softTone, 20.0, rate), 0.9);

    // Without the touch flag every note gets the hard-touch tone.
    smpdyn::Tone untouched;
    untouched.start (smpdyn::toneCellsOf (lowpass, 60, 60, soft, false), rate, false, 0);
    EXPECT_NEAR (toneGainAt (untouched, 4000.0, rate), toneGainAt (hardTone, 4000.0, rate), 1.0e-6);

    // The key-tracked EQ (filter index 3): a boost and a cut at 1 kHz, unity at DC, at 48 and 96 kHz.
    for (const double r : { 48000.0, 96000.0 })
    {
        smpdyn::Tone boost, cut;
        boost.start (smpdyn::toneCellsOf (filterPreset (3, 90), 60, 60, hard, true), r, false, 0);
        cut.start (smpdyn::toneCellsOf (filterPreset (3, -90), 60, 60, hard, true), r, false, 0);
        ASSERT_TRUE (boost.biquadOn);
        EXPECT_GT (db (toneGainAt (boost, 1000.0, r)), 6.0) << r;
        EXPECT_LT (db (toneGainAt (cut, 1000.0, r)), -6.0) << r;
        EXPECT_NEAR (db (toneGainAt (boost, 30.0, r)), 0.0, 1.0) << r;
        EXPECT_NEAR (db (toneGainAt (cut, 30.0, r)), 0.0, 1.0) << r;
    }
}

TEST (NordSampleTone, FixedEqKeepsItsResponseAtEveryRate)
{
    smpdyn::Tone reference, moved;
    reference.start (smpdyn::Cells(), 43402.34375, true, 0);
    moved.start (smpdyn::Cells(), 96000.0, true, 0);
    ASSERT_TRUE (moved.fixedEqOn);
    EXPECT_NEAR (db (toneGainAt (moved, 1000.0, 96000.0)), db (toneGainAt (reference, 1000.0, 43402.34375)), 0.05);

    // The input gain falls toward the top of the keyboard.
    smpdyn::Tone top;
    top.start (smpdyn::Cells(), 48000.0, true, 60);
    EXPECT_LT (top.fixedInputGain, moved.fixedInputGain);

    // A section with no numerator cannot move and is left as it was.
    smpdyn::Tone::Section section;
    const double zero[3] = { 0.0, 0.5, 0.1 };
    EXPECT_FALSE (smpdyn::Tone::moveToRate (zero, -0.5, 0.1, 0.9, 1000.0, 48000.0, section));
    EXPECT_FLOAT_EQ (section.b0, 1.0f);
}

TEST (NordFmPhases, PoliciesSetTheOperatorsStartPhases)
{
    double phases[4];
    uint32_t seed = 12345u;

    // The fixed shift moves every operator and draws nothing.
    nord::fmfw::startPhases (nord::fmfw::kPhaseShiftAll, seed, phases);
    for (auto p : phases)
        EXPECT_NEAR (p, 0.185, 1.0e-12);
    EXPECT_EQ (seed, 12345u);

    // In phase: all operators at 0, the seed still advanced once per operator choice.
    nord::fmfw::startPhases (0x000f, seed, phases);
    for (auto p : phases)
        EXPECT_EQ (p, 0.0);
    EXPECT_EQ (seed, ((12345u * 1664525u + 1013904223u) * 1664525u + 1013904223u) * 1664525u + 1013904223u);

    // Random eighths: every modulator on an odd sixteenth.
    const auto policy = nord::fmfw::phasePolicyOf (2, true, 10);
    nord::fmfw::startPhases (policy, seed, phases);
    EXPECT_EQ (phases[0], 0.0);
    for (int op = 1; op < 4; ++op)
        EXPECT_NEAR (std::fmod (phases[op] * 16.0, 2.0), 1.0, 1.0e-9) << op;

    // Every policy of every category, bank and wave (clamped) gives phases in [0, 1).
    for (int category = -1; category <= 5; ++category)
        for (const bool inharmonic : { false, true })
            for (int wave = -1; wave <= 61; ++wave)
            {
                nord::fmfw::startPhases (nord::fmfw::phasePolicyOf (category, inharmonic, wave), seed, phases);
                for (auto p : phases)
                    ASSERT_TRUE (p >= 0.0 && p < 1.0);
            }
}

TEST (NordSampleTone, SampleVoicesRunTheirToneFilter)
{
    NordSynthParams p;
    p.oscBank = sampleBank;
    p.sampleDynamics = 0;
    auto bank = twoZoneBank();
    bank->style = filterPreset (0);
    bank->unison = NsmpUnisonMap();

    const auto levelAt = [&] (float velocity)
    {
        auto engine = preparedEngine (48000.0, p);
        engine->setSampleBank (bank);
        engine->noteOn (84, velocity, 1.0f);     // two octaves up: the recording plays at 880 Hz
        const auto out = render (*engine, 9600);
        EXPECT_TRUE (allFinite (out.left));
        return rms (out.left, 4800);
    };
    EXPECT_LT (levelAt (0.15f), 0.7 * levelAt (1.0f));
}

} // namespace
} // namespace belvarion::test

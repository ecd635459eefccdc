// The synth engine's knob maps, its parameter record's defaults and the two analog numberings.

#include "nord/synth/maps/NordAnalogNumbering.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace belvarion::nord;

TEST (NordSynthMaps, TimeTablesRiseThroughTheirTellingRows)
{
    struct Row
    {
        int knob;
        float attack;
        float decay;
    };

    // Only the first element names its type, because the list's element type is deduced from it;
    // the plain braces after it are then converted to Row.
    for (const auto& r : { Row { 0, 0.0005f, 0.003f }, { 1, 0.0006f, 0.0035f }, { 16, 0.0073f, 0.023f }, { 32, 0.054f, 0.12f },
                           { 48, 0.269f, 0.467f }, { 64, 1.02f, 1.49f }, { 80, 3.21f, 4.1f }, { 96, 8.72f, 10.0f },
                           { 100, 11.0f, 12.0f }, { 112, 21.0f, 23.0f }, { 126, 43.0f, 43.0f }, { 127, 45.0f, 45.0f } })
    {
        EXPECT_FLOAT_EQ (nordKnobToAttackSeconds (r.knob), r.attack) << r.knob;
        EXPECT_FLOAT_EQ (nordKnobToDecayReleaseSeconds (r.knob), r.decay) << r.knob;
    }

    // Starts at 1 because each entry is compared with the one before it. A strict rise means that
    // no two knob positions share a time.
    for (int k = 1; k < 128; ++k)
    {
        EXPECT_GT (fw::kSynAttackSec[(size_t) k], fw::kSynAttackSec[(size_t) k - 1]) << k;
        EXPECT_GT (fw::kSynDecayReleaseSec[(size_t) k], fw::kSynDecayReleaseSec[(size_t) k - 1]) << k;
    }

    // Knob values outside the table are held at its ends: -5 reads row 0 and 500 reads row 127.
    EXPECT_EQ (nordKnobToAttackSeconds (-5), 0.0005f);
    EXPECT_EQ (nordKnobToAttackSeconds (500), 45.0f);

    // The flag has to be written in both directions. The call at 127 sets it, and the call at 126
    // must clear it again rather than leave the earlier true standing.
    bool atTop = false;
    EXPECT_EQ (nordKnobToDecayReleaseSeconds (127, &atTop), 45.0f);
    EXPECT_TRUE (atTop);
    EXPECT_EQ (nordKnobToDecayReleaseSeconds (126, &atTop), 43.0f);
    EXPECT_FALSE (atTop);
    EXPECT_EQ (nordKnobToEnvSeconds (126, true), 43.0f);
}

TEST (NordSynthMaps, ArpeggiatorAndDelayTablesThroughTheirTellingRows)
{
    for (const auto& [knob, steps] : { std::pair<int, int> { 0, 32 }, { 1, 32 }, { 2, 36 }, { 16, 108 }, { 32, 168 },
                                       { 48, 216 }, { 64, 284 }, { 80, 408 }, { 96, 636 }, { 112, 1264 }, { 120, 1820 },
                                       { 126, 2312 }, { 127, 2400 } })
        EXPECT_EQ (fw::kArpStepsPerMinute[(size_t) knob], steps) << knob;

    // The comparison starts at 2 because entries 0 and 1 are both 32; from there on each step is
    // faster than the last.
    for (int k = 2; k < 128; ++k)
        EXPECT_GT (fw::kArpStepsPerMinute[(size_t) k], fw::kArpStepsPerMinute[(size_t) k - 1]) << k;

    // This table runs the other way round: it is indexed by milliseconds and holds the knob value,
    // which shrinks as the delay grows and reaches 0 at 1500 ms.
    for (const auto& [ms, knob] : { std::pair<int, int> { 0, 16383 }, { 19, 16383 }, { 20, 16256 }, { 21, 16194 }, { 50, 14592 },
                                    { 100, 13537 }, { 200, 11503 }, { 300, 10368 }, { 400, 8448 }, { 500, 5248 },
                                    { 600, 3328 }, { 750, 2048 }, { 1000, 1280 }, { 1200, 640 }, { 1400, 184 },
                                    { 1499, 2 }, { 1500, 0 } })
        EXPECT_EQ (fw::kDelayKnobByMs[(size_t) ms], knob) << ms;

    // Starts at 21 so that the first comparison is with the entry at 20 ms; the entries checked
    // below that, 0 and 19, share the value 16383.
    for (int ms = 21; ms <= 1500; ++ms)
        EXPECT_LT (fw::kDelayKnobByMs[(size_t) ms], fw::kDelayKnobByMs[(size_t) ms - 1]) << ms;
}

TEST (NordSynthMaps, CutoffAndLfo)
{
    // Up to knob 117 the cutoff rises an octave every 12 steps from 13.75 Hz, so knob 60 is 13.75
    // × 2^5 = 440 Hz. Above the knee it climbs faster: the same law would give about 21.1 kHz at
    // 127, where the map gives 31.87 kHz.
    EXPECT_EQ (nordKnobToCutoffHz (117.0f), kCutoffKneeHz);
    EXPECT_EQ (kCutoffKneeHz, 11839.8212890625f);
    EXPECT_NEAR (nordKnobToCutoffHz (0.0f), 13.75f, 1.0e-4f);
    EXPECT_NEAR (nordKnobToCutoffHz (60.0f), 440.0f, 1.0e-3f);
    EXPECT_NEAR (nordKnobToCutoffHz (127.0f), 31870.0f, 5.0f);
    EXPECT_NEAR (nordKnobToCutoffHz (200.0f), nordKnobToCutoffHz (127.0f), 1.0e-3f);
    // A NaN knob counts as 0, and a knob above 127 counts as 127.
    EXPECT_EQ (nordKnobToCutoffHz (std::numeric_limits<float>::quiet_NaN()), nordKnobToCutoffHz (0.0f));
    EXPECT_NEAR (nordCutoffHzToKnob (440.0f), 60.0f, 1.0e-4f);
    // Knob 122 lies above the knee, so this round trip covers the steeper part, which the 440 Hz
    // case does not reach.
    EXPECT_NEAR (nordCutoffHzToKnob (nordKnobToCutoffHz (122.0f)), 122.0f, 1.0e-3f);
    EXPECT_EQ (nordCutoffHzToKnob (10.0f), 0.0f);
    EXPECT_EQ (nordCutoffHzToKnob (1.0e9f), 127.0f);

    // The free rate doubles every 9 knob steps, hence exactly half at 118. Going down the whole
    // range, 523.25 / 2^(127/9) gives the 0.02957 Hz expected at the bottom, where -1 is held.
    EXPECT_NEAR (nordKnobToLfoHz (127.0f), 523.25116f, 1.0e-3f);
    EXPECT_NEAR (nordKnobToLfoHz (118.0f), 523.25116f / 2.0f, 1.0e-3f);
    EXPECT_EQ (nordKnobToLfoHz (-1.0f), 0.029569408f);
    // A synced rate is beats per second divided by beats per cycle. At 120 BPM that is 2 / 0.0625
    // = 32 Hz at the top and 2 / 16 = 0.125 Hz at the bottom.
    EXPECT_EQ (nordLfoRateHz (127.0f, true, 120.0f), 32.0f);
    EXPECT_EQ (nordLfoRateHz (0.0f, true, 120.0f), 0.125f);
    // The tempo is clamped too: 20 BPM gives the same rate as 30, and 1000 BPM acts as 300, which
    // is 5 beats per second.
    EXPECT_EQ (nordLfoRateHz (0.0f, true, 20.0f), nordLfoRateHz (0.0f, true, 30.0f));
    EXPECT_EQ (nordLfoRateHz (127.0f, true, 1000.0f), 5.0f / 0.0625f);
}

TEST (NordSynthMaps, ArpeggiatorRatesAndRange)
{
    // The free rate is the table's steps per minute divided by 60, so 2400 becomes 40 Hz. Knob 1.5
    // falls between rows: halfway from 32 to 36 is 34.
    EXPECT_FLOAT_EQ (nordArpStepHz (0.0f, false, 120.0f), 32.0f / 60.0f);
    EXPECT_FLOAT_EQ (nordArpStepHz (127.0f, false, 120.0f), 40.0f);
    EXPECT_FLOAT_EQ (nordArpStepHz (1.5f, false, 120.0f), 34.0f / 60.0f);
    EXPECT_FLOAT_EQ (nordArpStepHz (0.0f, true, 120.0f), 2.0f / 2.0f);       // 2 beats per step
    EXPECT_FLOAT_EQ (nordArpStepHz (127.0f, true, 120.0f), 2.0f / 0.125f);

    // The range agrees with 48 × knob / 127 brought to a whole number: 64 gives 24.19 and reads
    // 24, 1 gives 0.38 and reads 0. A negative knob also reads 0.
    EXPECT_EQ (nordArpRangeSemitones (127.0f), 48);
    EXPECT_EQ (nordArpRangeSemitones (1.0f), 0);
    EXPECT_EQ (nordArpRangeSemitones (-4.0f), 0);
    EXPECT_EQ (nordArpRangeSemitones (64.0f), 24);

    // At 120 BPM the clock spans 16 beats per cycle at knob 0 to an eighth of a beat at 127.
    EXPECT_FLOAT_EQ (nordMod1ClockHz (0.0f, 120.0f), 2.0f / 16.0f);
    EXPECT_FLOAT_EQ (nordMod1ClockHz (127.0f, 120.0f), 2.0f / 0.125f);
}

TEST (NordSynthMaps, DelayReverbAndLevel)
{
    // The delay knob is reversed: its highest value is the shortest time, 20 ms, and 0 is the
    // longest, 1.5 s. Value 13537 is the table's entry for 100 ms.
    EXPECT_FLOAT_EQ (nordDelaySeconds (16383.0f, false, 120.0f), 0.02f);
    EXPECT_FLOAT_EQ (nordDelaySeconds (0.0f, false, 120.0f), 1.5f);
    EXPECT_NEAR (nordDelaySeconds (13537.0f, false, 120.0f), 0.1f, 1.0e-6f);
    // Synced, knob 0 means two beats, and at 120 BPM a beat lasts 0.5 s.
    EXPECT_FLOAT_EQ (nordDelaySeconds (0.0f, true, 120.0f), 1.0f);
    EXPECT_FLOAT_EQ (nordDelaySeconds (16383.0f, true, 300.0f), 0.02f);
    EXPECT_NEAR (nordDelaySecondsToKnob (0.1f), 13537.0f, 0.5f);
    EXPECT_EQ (nordDelaySecondsToKnob (5.0f), 0.0f);
    // Going back, any time shorter than 20 ms is read as 20 ms, so the answer is that entry,
    // 16256, and not the 16383 stored below it.
    EXPECT_EQ (nordDelaySecondsToKnob (0.0f), 16256.0f);

    EXPECT_FLOAT_EQ (nordReverbWet (64.0f), 0.375f);
    EXPECT_NEAR (nordReverbWet (127.0f), 1.0f, 1.0e-6f);
    EXPECT_EQ (nordReverbWet (0.0f), 0.0f);

    EXPECT_NEAR (nordLevelToLinearGain (100.0f), 0.616595f, 1.0e-6f);
    EXPECT_NEAR (nordLinearGainToLevelKnob (nordLevelToLinearGain (100.0f)), 100.0f, 1.0e-3f);
    EXPECT_NEAR (nordLevelToLinearGain (10.0f), 0.012589254f, 1.0e-9f);
    // Below knob 10 the gain falls in a straight line to zero, so 5 gives half the gain of 10.
    EXPECT_NEAR (nordLevelToLinearGain (5.0f), 0.012589254f / 2.0f, 1.0e-9f);
    EXPECT_EQ (nordLevelToLinearGain (127.0f), 1.0f);
    EXPECT_EQ (nordLevelToLinearGain (0.0f), 0.0f);
    // An infinite knob value gives silence and not full level.
    EXPECT_EQ (nordLevelToLinearGain (std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (nordLinearGainToLevelKnob (-1.0f), 0.0f);
    EXPECT_EQ (nordLinearGainToLevelKnob (2.0f), 127.0f);

    // The loop stays above the straight part, where the curve and its inverse must undo each other
    // to within a thousandth of a knob step.
    for (int knob = 11; knob < 127; ++knob)
        EXPECT_NEAR (nordLinearGainToLevelKnob (nordLevelToLinearGain ((float) knob)), (float) knob, 1.0e-3f) << knob;
}

TEST (NordSynthMaps, VelocityGainAndOscillatorLevel)
{
    // Curve 3 spans -18 dB (0.1259) at velocity 0 to +6 dB (1.995) at 127; a velocity above 127 is
    // held there.
    EXPECT_EQ (nordSynthVelocityGain (3, 0), 0.12589253f);
    EXPECT_EQ (nordSynthVelocityGain (3, 127), 1.9952623f);
    EXPECT_EQ (nordSynthVelocityGain (3, 400), 1.9952623f);

    // Curve 0 ignores velocity, so the gain stays exactly 1 over the whole range.
    for (int v = 0; v <= 127; v += 9)
        EXPECT_EQ (nordSynthVelocityGain (0, v), 1.0f) << v;

    EXPECT_GT (nordSynthVelocityGain (2, 64), nordSynthVelocityGain (2, 32));

    EXPECT_EQ (nordOscillatorLevel (sampleBank, 0, 0), 0.49134156f);
    EXPECT_EQ (nordOscillatorLevel (analogBank, 3, 3), 0.4968f);
    EXPECT_EQ (nordOscillatorLevel (analogBank, 1, 20), 0.2477f);   // the wave clamped to the category's last
    // An analog category past the last one and the wave bank both get the level 0.25.
    EXPECT_EQ (nordOscillatorLevel (analogBank, 8, 0), 0.25f);
    EXPECT_EQ (nordOscillatorLevel (waveBank, 0, 0), 0.25f);
}

TEST (NordAnalogNumbering, BothDirections)
{
    struct Case
    {
        int olderCategory, olderWave;
        int currentCategory, currentWave;
    };

    // Pairs that convert both ways.
    for (const auto& c : { Case { 0, 3, 0, 3 }, { 1, 2, 3, 2 }, { 2, 4, 4, 4 }, { 3, 0, 5, 1 }, { 4, 1, 6, 1 },
                           { 5, 8, 2, 8 }, { 7, 1, 7, 0 }, { 7, 2, 7, 1 }, { 7, 0, 0, 6 } })
    {
        int category = c.olderCategory, wave = c.olderWave;
        nordAnalogLegacyToCanonical (category, wave);
        EXPECT_EQ (category, c.currentCategory) << c.olderCategory << "/" << c.olderWave;
        EXPECT_EQ (wave, c.currentWave) << c.olderCategory << "/" << c.olderWave;

        // Both variables now hold the converted pair, so this call has to bring back the pair the
        // row started from.
        EXPECT_TRUE (nordAnalogCanonicalToLegacy (category, wave));
        EXPECT_EQ (category, c.olderCategory);
        EXPECT_EQ (wave, c.olderWave);
    }

    // Older category 6 becomes the current (7, 2), which stores back as (6, 0).
    int category = 6, wave = 3;
    nordAnalogLegacyToCanonical (category, wave);
    EXPECT_EQ (category, 7);
    EXPECT_EQ (wave, 2);
    // The way back cannot restore the wave: older 6/3 went to 7/2, and that returns as 6/0.
    EXPECT_TRUE (nordAnalogCanonicalToLegacy (category, wave));
    EXPECT_EQ (category, 6);
    EXPECT_EQ (wave, 0);

    // No older form: nothing changes.
    for (const auto& [c, w] : { std::pair<int, int> { 1, 2 }, { 5, 0 }, { 5, -1 }, { 8, 1 }, { -1, 0 } })
    {
        // The conversion takes its arguments by reference, so it gets copies to compare with the
        // original pair. Current 5/0 has no older form because older category 3 starts at current
        // wave 1.
        int cc = c, ww = w;
        EXPECT_FALSE (nordAnalogCanonicalToLegacy (cc, ww)) << c << "/" << w;
        EXPECT_EQ (cc, c);
        EXPECT_EQ (ww, w);
    }

    int unknown = 9, unknownWave = 4;
    // An older category that is not known passes through unchanged.
    nordAnalogLegacyToCanonical (unknown, unknownWave);
    EXPECT_EQ (unknown, 9);
    EXPECT_EQ (unknownWave, 4);
}

TEST (NordSynthParams, DefaultsOfANewEngine)
{
    const NordSynthParams p;
    EXPECT_EQ (p.oscBank, 0);
    EXPECT_EQ (p.modEnvAttack, 0.002f);
    // The default decay is the top row of the decay table, 45 s.
    EXPECT_EQ (p.ampDecay, 45.0f);
    EXPECT_EQ (p.ampSustain, 1.0f);
    EXPECT_EQ (p.ampVelocity, 1);
    EXPECT_EQ (p.filterType, 1);
    // The voice filter falls back to this same cutoff when it is given a NaN.
    EXPECT_EQ (p.filterCutoffHz, 18000.0f);
    EXPECT_EQ (p.filterEnvRelease, 0.55f);
    EXPECT_EQ (p.vibratoDelay, 0.35f);
    EXPECT_EQ (p.vibratoAmount, 25);
    EXPECT_EQ (p.lfoDestination, 1);
    EXPECT_TRUE (p.arpPatternOn);
    EXPECT_EQ (p.arpPatternSteps, 16);
    EXPECT_EQ (p.arpRateHz, 8.0f);
    EXPECT_EQ (p.arpRangeAmount, 1.0f);
    EXPECT_TRUE (p.sustainPedalEnabled && p.pitchBendOn);
    EXPECT_EQ (p.pitchBendRange, 2);
    EXPECT_EQ (p.level, 1.0f);
}

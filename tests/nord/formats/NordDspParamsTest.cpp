// Piano and synth layers into the engines' parameter records.

#include "nord/formats/NordStage4Program.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

// Values outside a field's range are held at the nearer end, not wrapped or rejected: category 9
// becomes 5, voicing code 20 becomes 15 and touch -1 becomes 0. Voicing 4 and unison 3 are in
// range and pass through.
TEST (NordDspParams, PianoLayer)
{
    NordPianoLayerState l;
    l.category = 9;
    l.value18 = 5;
    l.voicingCode = 20;
    l.kbTouch = -1;
    l.dynComp = 7;
    l.voicing = 4;
    l.unison = 3;
    l.softRelease = true;
    l.stringResonance = true;
    l.pedalNoise = false;
    l.flag9 = false;
    l.sustainPedal = false;
    l.octaveShift = -6;
    l.level = 100;

    const auto p = l.toDspParams();
    EXPECT_EQ (p.category, 5);
    EXPECT_EQ (p.value18, 3);
    EXPECT_EQ (p.voicingCode, 15);
    EXPECT_EQ (p.kbTouch, 0);
    EXPECT_EQ (p.dynComp, 3);
    EXPECT_EQ (p.voicing, 4);
    EXPECT_EQ (p.unison, 3);
    EXPECT_TRUE (p.softRelease);
    EXPECT_TRUE (p.stringResonance);
    // The layer stores only a switch; the engine gets a fixed amount of 0.45 when it is on and
    // zero when it is off.
    EXPECT_EQ (p.stringResonanceAmount, 0.45f);
    EXPECT_FALSE (p.pedalNoise);
    EXPECT_FALSE (p.flag9);
    EXPECT_FALSE (p.sustainPedal);
    EXPECT_EQ (p.octaveShift, -4);
    // The expected gain comes from the same conversion function, so this proves that the level
    // goes through it, not that its curve is right.
    EXPECT_EQ (p.gain, nordLevelToLinearGain (100.0f));

    l.stringResonance = false;
    EXPECT_EQ (l.toDspParams().stringResonanceAmount, 0.0f);
}

// Fills the record with a mix of end-of-scale, out-of-range and ordinary values, so that one
// conversion shows scaling, limits and routing together.
TEST (NordDspParams, SynthLayerFieldsAndConversions)
{
    NordSynthLayerState l;
    l.oscBank = 2;
    l.oscType = 3;
    l.oscWave = 17;
    l.oscControl = 254;
    l.oscPitch = -30;
    l.oscFineTune = 70;
    l.octaveShift = -6;
    l.oscEnvAttack = 64;
    l.oscEnvDecay = 32;
    l.oscEnvRelease = 127;
    l.oscEnvAmount = -30;
    l.oscEnvToPitch = true;
    l.ampEnvAttack = 16;
    l.ampEnvDecay = 127;
    l.ampEnvRelease = 48;
    l.ampEnvVelocity = 9;
    l.value117 = 2;
    l.filterBright = true;
    l.filterOn = false;
    l.filterType = 8;
    l.filterCutoff = 60;
    l.filterResonance = 127;
    l.filterKeyTrack = 3;
    l.filterDrive = 5;
    l.filterEnvAmount = 254;
    l.filterEnvAttack = 0;
    l.filterEnvDecay = 126;
    l.filterEnvRelease = 1;
    l.filterEnvVelocity = true;
    l.unison = 2;
    l.voiceMode = 1;
    l.value71 = 3;
    l.glide = 127;
    l.vibratoMode = 9;
    l.lfoWave = 6;
    l.lfoDestination = 3;
    l.lfoRate = 127;
    l.lfoMasterClock = true;
    l.lfoAmount = 127;
    l.arpRun = true;
    l.arpMode = 4;
    l.arpPatternOn = false;
    l.arpKbSync = true;
    l.flag165 = true;
    l.arpDirection = 3;
    l.arpRange = 127;
    l.arpSteps = 1;
    l.arpRate = 0;
    l.arpMasterClock = false;
    // Three different bytes, so that a mix-up between the accent, step type and pan masks would
    // show.
    l.arpPattern[0] = 0x11;
    l.arpPattern[1] = 0x22;
    l.arpPattern[2] = 0x33;
    l.flag63 = false;
    l.flag58 = false;
    l.count59 = 14;
    l.level = 127;
    l.pan = -90;

    const auto p = l.toDspParams (120);
    EXPECT_EQ (p.oscBank, 2);
    EXPECT_EQ (p.oscCategory, 3);
    EXPECT_EQ (p.oscWave, 17);
    EXPECT_EQ (p.oscControl, 1.0f);
    // The stored -30 semitones are held at two octaves down, and the fine tune of 70 below at 50.
    EXPECT_EQ (p.transpose, -24);
    EXPECT_EQ (p.fineTune, 50.0f);
    EXPECT_EQ (p.octaveShift, -6);
    EXPECT_EQ (p.modEnvAttack, nordKnobToAttackSeconds (64));
    EXPECT_EQ (p.modEnvDecay, nordKnobToDecayReleaseSeconds (32));
    // The top of the knob gives exactly 45 seconds; position 126 on the filter decay further down
    // gives 43.
    EXPECT_EQ (p.modEnvRelease, 45.0f);
    EXPECT_EQ (p.modEnvAmount, -0.5f);
    EXPECT_TRUE (p.modEnvToPitch);
    EXPECT_FALSE (p.modEnvVelocity);
    EXPECT_EQ (p.ampAttack, nordKnobToAttackSeconds (16));
    // A decay of 127 means hold, so the sustain is full instead of zero. The next test shows that
    // 126 is still an ordinary decay.
    EXPECT_TRUE (p.ampDecayHold);
    EXPECT_EQ (p.ampSustain, 1.0f);
    EXPECT_EQ (p.ampRelease, nordKnobToDecayReleaseSeconds (48));
    EXPECT_EQ (p.ampVelocity, 3);
    EXPECT_EQ (p.sampleDynamics, 2);
    EXPECT_TRUE (p.sampleToneOption);
    // Switching the filter off clears only this flag; its other settings are still converted
    // below.
    EXPECT_FALSE (p.filterOn);
    EXPECT_EQ (p.filterType, 5);
    // Stored 60 lands on 440 Hz, and the tolerance leaves room for float rounding in the
    // conversion.
    EXPECT_NEAR (p.filterCutoffHz, 440.0f, 1.0e-3f);
    EXPECT_EQ (p.filterResonance, 1.0f);
    EXPECT_EQ (p.filterKeyTrack, 3);
    EXPECT_EQ (p.filterDrive, 3);
    EXPECT_EQ (p.filterEnvAmount, 1.0f);
    // Even at zero the attack keeps half a millisecond, so the envelope never gets a zero-length
    // segment here.
    EXPECT_EQ (p.filterEnvAttack, 0.0005f);
    EXPECT_EQ (p.filterEnvDecay, 43.0f);
    EXPECT_EQ (p.filterEnvRelease, 0.0035f);
    EXPECT_TRUE (p.filterEnvVelocity);
    EXPECT_TRUE (p.filterBright);
    EXPECT_FALSE (p.filterNordMode);
    EXPECT_EQ (p.unison, 2);
    EXPECT_EQ (p.voiceMode, 1);
    EXPECT_EQ (p.notePriority, 2);
    EXPECT_EQ (p.glide, 1.0f);
    EXPECT_EQ (p.vibratoMode, 5);
    EXPECT_TRUE (p.sharedModulation);
    EXPECT_EQ (p.lfoWave, 4);
    // Destinations are renumbered, not clamped: stored 3 is the engine's 1. The next test goes
    // through the other values.
    EXPECT_EQ (p.lfoDestination, 1);
    // At 120 there are two beats a second, so this is sixteen cycles per beat.
    EXPECT_EQ (p.lfoRateHz, 32.0f);          // following the clock at 120
    EXPECT_EQ (p.lfoAmount, 1.0f);
    EXPECT_TRUE (p.lfoClockSync);
    EXPECT_TRUE (p.arpOn);
    EXPECT_EQ (p.arpVoiceMode, 2);
    EXPECT_FALSE (p.arpPatternOn);
    EXPECT_TRUE (p.arpKbSync);
    EXPECT_TRUE (p.arpAlternate);
    EXPECT_EQ (p.arpDirection, 3);
    // The full range of 127 spans four octaves.
    EXPECT_EQ (p.arpRangeSemitones, 48);
    // One stored step is raised to two, the shortest pattern; the next test shows the same for a
    // negative count.
    EXPECT_EQ (p.arpPatternSteps, 2);
    // Running free, the lowest rate is 32 steps a minute, about 0.53 Hz, and the tempo of 120
    // plays no part.
    EXPECT_FLOAT_EQ (p.arpRateHz, 32.0f / 60.0f);
    EXPECT_FALSE (p.arpClockSync);
    EXPECT_EQ (p.arpAccentBits, 0x11u);
    EXPECT_EQ (p.arpStepTypeBits, 0x22u);
    EXPECT_EQ (p.arpStepPanBits, 0x33u);
    EXPECT_EQ (p.arpRangeAmount, 1.0f);
    EXPECT_FALSE (p.sustainPedalEnabled);
    EXPECT_FALSE (p.pitchBendOn);
    EXPECT_EQ (p.pitchBendRange, 12);
    EXPECT_EQ (p.level, 1.0f);
    EXPECT_EQ (p.pan, -1.0f);
}

TEST (NordDspParams, SynthRulesOfTheirOwn)
{
    NordSynthLayerState l;

    l.ampEnvDecay = 126;
    auto p = l.toDspParams (120);
    EXPECT_FALSE (p.ampDecayHold);
    EXPECT_EQ (p.ampSustain, 0.0f);

    struct DelayCase
    {
        int stored;
        float seconds;
    };

    // The delay is stored in tenths of a second and held between 1 and 30, so 0 gives 0.1 s, 7
    // gives 0.7 s and 45 gives 3 s.
    for (const auto& c : { DelayCase { 1, 0.1f }, { 30, 3.0f }, { 0, 0.1f }, { 45, 3.0f }, { 7, 0.7f } })
    {
        l.vibratoDelay = c.stored;
        EXPECT_FLOAT_EQ (l.toDspParams (120).vibratoDelay, c.seconds) << c.stored;
    }

    struct RateCase
    {
        int rate;
        double hz;
    };

    // The rate is a phase increment of the slow chip clock: index 0 is 2.0 Hz, index 60 is 7.9 Hz.
    for (const auto& c : { RateCase { 0, 395776 * 21701.171875 / 4294967296.0 }, { 127, 1563648 * 21701.171875 / 4294967296.0 },
                           { 64, (395776 + 19456 * 30 + 256) * 21701.171875 / 4294967296.0 },
                           { 38, (395776 + 19456 * 18) * 21701.171875 / 4294967296.0 } })
    {
        // The knob's 0 to 127 is spread over steps 0 to 60: 38 * 60 / 127 is 17.95 and lands on
        // step 18, while 64 gives 30.2 and lands on 30.
        l.vibratoRate = c.rate;
        // The steps aren't perfectly even: step 30 has 256 extra in its increment. That is only
        // about 0.0013 Hz, so the tolerance has to be this tight to notice it.
        EXPECT_NEAR (l.toDspParams (120).vibratoRateHz, c.hz, 1.0e-5) << c.rate;
    }

    l.vibratoRate = 0;
    EXPECT_NEAR (l.toDspParams (120).vibratoRateHz, 2.0f, 0.002f);
    l.vibratoRate = 127;
    EXPECT_NEAR (l.toDspParams (120).vibratoRateHz, 7.9f, 0.002f);

    l.vibratoAmount = 50;
    l.useOscillator = true;
    // For an oscillator the depth is scaled to 100 * 127 / 128, which is 99.21875; otherwise it is
    // the plain amount. The amount field keeps 50 in the oscillator case, and a stored 63 is held
    // at 50.
    EXPECT_EQ (l.toDspParams (120).vibratoDepth, 99.21875f);
    EXPECT_EQ (l.toDspParams (120).vibratoAmount, 50);
    l.useOscillator = false;
    EXPECT_EQ (l.toDspParams (120).vibratoDepth, 50.0f);
    l.vibratoAmount = 63;
    EXPECT_EQ (l.toDspParams (120).vibratoAmount, 50);

    struct LfoCase
    {
        int destination;
        int expected;
        float amount;
    };

    l.lfoAmount = 127;

    // The LFO amount is at full for all rows, so a zero here comes from the destination alone: 0
    // and the unknown 5 switch modulation off, though both report destination 0, just as the
    // active stored 1 does.
    for (const auto& c : { LfoCase { 0, 0, 0.0f }, { 1, 0, 1.0f }, { 2, 2, 1.0f }, { 3, 1, 1.0f }, { 5, 0, 0.0f } })
    {
        l.lfoDestination = c.destination;
        p = l.toDspParams (120);
        EXPECT_EQ (p.lfoDestination, c.expected) << c.destination;
        EXPECT_EQ (p.lfoAmount, c.amount) << c.destination;
    }

    l.arpSteps = -3;
    EXPECT_EQ (l.toDspParams (120).arpPatternSteps, 2);

    // The tempo matters only for rates that follow the master clock.
    l.lfoMasterClock = false;
    l.arpMasterClock = true;
    l.arpRate = 0;
    // With its clock switch off, the LFO must give the same rate at both tempos.
    EXPECT_EQ (l.toDspParams (60).lfoRateHz, l.toDspParams (180).lfoRateHz);
    // Clocked rate 0 is one step every two beats: 0.5 Hz at 60 and 1.5 Hz at 180.
    EXPECT_FLOAT_EQ (l.toDspParams (60).arpRateHz, 0.5f);
    EXPECT_FLOAT_EQ (l.toDspParams (180).arpRateHz, 1.5f);

    // The piano shift is held to four octaves, the synth's keeps six.
    NordPianoLayerState piano;
    piano.octaveShift = -6;
    EXPECT_EQ (piano.toDspParams().octaveShift, -4);
    l.octaveShift = -6;
    EXPECT_EQ (l.toDspParams (120).octaveShift, -6);
}

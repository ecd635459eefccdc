#include "tests/engine/NordStageRig.h"

namespace belvarion::test
{

namespace
{
    /** An engine whose session owns layer 0, the one clocked layer, listening on every channel. */
    struct ClockRig : NordStageRig
    {
        explicit ClockRig (int bpm = 120, int syncMode = 0) : NordStageRig ("0", 512)
        {
            engine->nordClockBpm.store (bpm);
            engine->nordClockSyncMode.store (syncMode);
            engine->nordClockLayerMask.store (1u);
            publishSession (1u);
        }

        void press (int at, int note = 60) { render (events ({ { noteOn (1, note, 100), at } })); }
    };
}

TEST (NordMasterClock, TempoGivesTheSpeedWithinThirtyToThreeHundredBeatsPerMinute)
{
    struct Case { int bpm; double beatsPerMinute; };

    for (const auto c : { Case { 120, 120.0 }, Case { 20, 30.0 }, Case { 400, 300.0 }, Case { 240, 240.0 } })
    {
        ClockRig rig (c.bpm);
        rig.render();
        const double perSample = c.beatsPerMinute / (48000.0 * 60.0);
        EXPECT_DOUBLE_EQ (rig.stage->beatsPerSample(), perSample) << c.bpm;

        const double start = rig.stage->beatAtBlockEnd();
        rig.render();
        EXPECT_DOUBLE_EQ (rig.stage->beatAtBlockStart(), start) << c.bpm;
        EXPECT_NEAR (rig.stage->beatAtBlockEnd() - start, 512.0 * perSample, 1e-12) << c.bpm;
    }

    ClockRig standard;
    standard.render();
    EXPECT_DOUBLE_EQ (standard.stage->beatsPerSample(), 1.0 / 24000.0);
    EXPECT_NEAR (standard.stage->beatAtBlockEnd(), 0.021333, 1e-6);
}

TEST (NordMasterClock, WithoutASessionThePhaseStandsStillAndHeldKeysAreForgotten)
{
    ClockRig rig (120, 2);
    rig.press (0);
    rig.render();
    const double phase = rig.stage->beatAtBlockEnd();

    rig.engine->nordSessionActive.store (false);
    rig.render();
    rig.render();
    EXPECT_EQ (rig.stage->beatsPerSample(), 0.0);
    EXPECT_DOUBLE_EQ (rig.stage->beatAtBlockStart(), phase);
    EXPECT_DOUBLE_EQ (rig.stage->beatAtBlockEnd(), phase);

    // The key held before the pause no longer counts: the next press is a first key again and restarts.
    rig.engine->nordSessionActive.store (true);
    rig.press (10, 62);
    EXPECT_EQ (rig.stage->restartCount(), 1);
    EXPECT_DOUBLE_EQ (rig.stage->beatAtBlockStart(), phase);
}

TEST (NordMasterClock, ModeTwoRestartsAtTheFirstKeyAfterSilenceOnly)
{
    ClockRig rig (120, 2);
    rig.render();
    rig.press (200);
    ASSERT_EQ (rig.stage->restartCount(), 1);
    EXPECT_EQ (rig.stage->restartAt (0), 200);
    EXPECT_DOUBLE_EQ (rig.stage->phaseAt (199), rig.stage->beatAtBlockStart() + 199.0 / 24000.0);
    EXPECT_DOUBLE_EQ (rig.stage->beatAtBlockEnd(), 312.0 / 24000.0);

    // The session's effect units follow the same phase line from the block start; other layers follow none.
    double beat = 1.0, perSample = 1.0;
    rig.stage->effectClock (0, beat, perSample);
    EXPECT_DOUBLE_EQ (beat, -200.0 / 24000.0);
    EXPECT_DOUBLE_EQ (perSample, 1.0 / 24000.0);
    rig.stage->effectClock (3, beat, perSample);
    EXPECT_EQ (beat, 0.0);
    EXPECT_EQ (perSample, 0.0);

    // A second key while the first is held does not restart; releasing both and pressing again does.
    rig.press (10, 64);
    EXPECT_EQ (rig.stage->restartCount(), 0);
    rig.render (EngineRig::events ({ { noteOff (1, 60), 0 }, { noteOff (1, 64), 1 }, { noteOn (1, 67, 90), 300 } }));
    ASSERT_EQ (rig.stage->restartCount(), 1);
    EXPECT_EQ (rig.stage->restartAt (0), 300);
}

TEST (NordMasterClock, ModeOneRestartsOnlyAtLeastOneBeatAwayFromTheReleaseModuloThirtyTwo)
{
    // 240 beats per minute: a beat is 12,000 samples. The key goes up at sample 100 of a 512-sample block.
    struct Case { int samplesAfterRelease; bool restarts; };

    for (const auto c : { Case { 6000, false }, Case { 36000, true }, Case { 32 * 12000, false }, Case { 33 * 12000 + 6000, true } })
    {
        ClockRig rig (240, 1);
        rig.render (EngineRig::events ({ { noteOn (1, 60, 100), 0 }, { noteOff (1, 60), 100 } }));
        rig.advance (c.samplesAfterRelease - 412);
        rig.press (0, 62);
        EXPECT_EQ (rig.stage->restartCount(), c.restarts ? 1 : 0) << c.samplesAfterRelease;
    }
}

TEST (NordMasterClock, AtMostEightRestartsAreRecordedInOneBlock)
{
    ClockRig rig (120, 2);
    juce::MidiBuffer midi;

    for (int k = 0; k < 9; ++k)
    {
        midi.addEvent (noteOn (1, 60, 100), 10 + 50 * k);
        midi.addEvent (noteOff (1, 60), 30 + 50 * k);
    }

    rig.render (midi);
    ASSERT_EQ (rig.stage->restartCount(), 8);
    EXPECT_EQ (rig.stage->restartAt (7), 360);
    // The phase still runs from the last recorded restart.
    EXPECT_DOUBLE_EQ (rig.stage->beatAtBlockEnd(), (512.0 - 360.0) / 24000.0);
}

TEST (NordMasterClock, OnlyKeysAClockedEffectivelyOnLayerAcceptsAreCounted)
{
    // Layer 0 plays keys 48..72 on channel 2; each case presses a key, releases it and presses another
    // that does count: that second press restarts only when the first one did not count as held.
    struct Case { const char* what; int channel; int note; bool sectionOn; bool restartsAgain; };

    for (const auto c : { Case { "counted", 2, 60, true, false },
                          Case { "outside the key range", 2, 80, true, true },
                          Case { "on another channel", 3, 60, true, true },
                          Case { "section switched off", 2, 60, false, true } })
    {
        ClockRig rig (120, 2);
        rig.engine->midiCh[0].store (2);
        rig.engine->noteLo[0].store (48);
        rig.engine->noteHi[0].store (72);
        rig.engine->nordSectionOn[0].store (c.sectionOn);
        rig.render (EngineRig::events ({ { noteOn (c.channel, c.note, 100), 0 } }));
        rig.engine->nordSectionOn[0].store (true);
        rig.render (EngineRig::events ({ { noteOn (2, 62, 100), 100 } }));
        EXPECT_EQ (rig.stage->restartCount(), c.restartsAgain ? 1 : 0) << c.what;
    }
}

TEST (NordMasterClock, AllNotesOffEmptiesTheHeldKeys)
{
    for (const int controller : { 120, 123 })
    {
        ClockRig rig (120, 2);
        rig.press (0);
        rig.render (EngineRig::events ({ { cc (5, controller, 0), 50 }, { noteOn (1, 64, 100), 100 } }));
        ASSERT_EQ (rig.stage->restartCount(), 1) << controller;
        EXPECT_EQ (rig.stage->restartAt (0), 100) << controller;
    }
}

} // namespace belvarion::test

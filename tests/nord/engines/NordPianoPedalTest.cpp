/*
 * Sends key, pedal and bank changes to a piano engine and checks the state its voices show
 * afterwards, not the sound they make. pianoTestEngine supplies an engine with bank and parameters
 * set, and voices are then looked up by note because the engine picks their slots. Between an
 * event and checks on its course, pianoAdvance renders the time that has to pass. Those advances
 * count host frames, 48 to the millisecond, while ramp lengths are counted at 44,100 and release
 * steps at 22,050 per second.
 */
#include "nord/engines/NordPianoEngine.h"
#include "nord/engines/NordPianoTables.h"
#include "tests/nord/engines/PianoEngineSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace belvarion::nord
{

using namespace belvarion::test::pianofixture;

namespace
{
    // Slots of the two recordings struck for one key. A value of -1 means no such voice was found,
    // so tests assert both before indexing.
    struct PianoPair
    {
        int up = -1, down = -1;
    };

    PianoPair pianoPairOf (const NordPianoEngine& engine, int note)
    {
        PianoPair pair;

        for (auto i : pianoVoicesOf (engine, note))
        {
            // One-shot voices such as release strokes carry the same note but belong to no pair.
            // Of two voices with the same variant the later slot wins, so this suits a key struck
            // once.
            if (engine.getVoice (i).oneShot)
                continue;
            (engine.getVoice (i).variant == 0 ? pair.up : pair.down) = i;
        }

        return pair;
    }
}

TEST (NordPianoPedals, HalfPedalSoundsTheDownPartnerSoftlyAndCrossfadesBothWays)
{
    auto params = pianoTestParams();
    // Pedal noise would be a voice of its own; with it off, the count of 2 below can only be the
    // struck pair.
    params.pedalNoise = false;
    auto engine = pianoTestEngine (pianoTestBank(), params);
    engine->setPedalState (2);
    engine->noteOn (60, 0.8f, 1.0f);
    const auto pair = pianoPairOf (*engine, 60);
    ASSERT_GE (pair.up, 0);
    ASSERT_GE (pair.down, 0);
    EXPECT_EQ (engine->getDspVoicesInUse(), 2);
    EXPECT_EQ (engine->getVoice (pair.up).partnerIndex, pair.down);
    EXPECT_EQ (engine->getVoice (pair.down).partnerSerial, engine->getVoice (pair.up).serial);
    EXPECT_FLOAT_EQ (engine->getVoice (pair.down).pedalGain, 0.0953674f);
    EXPECT_FLOAT_EQ (engine->getVoice (pair.up).pedalGain, 1.0f);
    pianoAdvance (*engine, 480);

    // Down to state 4: both ramp over 700 ms towards the key's pedal mix (position 50 of the test bank).
    engine->setPedalState (4);
    const auto& up = engine->getVoice (pair.up);
    const auto& down = engine->getVoice (pair.down);
    // The table is in Q21, so 2,097,152 stands for a gain of 1. Each partner scales this mix by
    // its own pairGain, so the two targets may differ.
    const auto mix = NordPianoTables::get().pedalMixQ21[50] / 2097152.0f;
    const auto upTarget = up.pairGain * mix, downTarget = down.pairGain * mix;
    // The two ramp segments must add up to the whole time: 700 * 441 / 10 = 30,870 steps.
    // Multiplying first matters, as 441 / 10 alone would be cut to 44.
    EXPECT_EQ (up.rampFirst + up.rampSecond, 700 * 441 / 10);
    EXPECT_FLOAT_EQ (up.pedalTarget, upTarget);
    EXPECT_FLOAT_EQ (down.pedalTarget, downTarget);

    // Half-way the rising partner has come 70 % of its way (the knee), the falling one 30 %.
    pianoAdvance (*engine, 350 * 48);
    EXPECT_NEAR (down.pedalGain, 0.0953674f + 0.7f * (downTarget - 0.0953674f), 0.02f);
    EXPECT_NEAR (up.pedalGain, 1.0f + 0.3f * (upTarget - 1.0f), 0.02f);
    // This makes 750 ms since the pedal moved, longer than the 700 ms ramp, so both gains must now
    // equal their targets exactly.
    pianoAdvance (*engine, 400 * 48);
    EXPECT_EQ (down.pedalGain, downTarget);
    EXPECT_EQ (up.pedalGain, upTarget);

    // Lifting to 0 brings the pedal-down partner to silence over the key's pedal-up time (500 ms at key 60).
    engine->setPedalState (0);
    EXPECT_EQ (down.rampFirst + down.rampSecond, 500 * 441 / 10);
    EXPECT_EQ (down.pedalTarget, 0.0f);
    EXPECT_EQ (up.pedalTarget, up.pairGain);
    pianoAdvance (*engine, 520 * 48);
    EXPECT_EQ (down.pedalGain, 0.0f);
    EXPECT_TRUE (up.active);
}

// At state 4 both partners still get a voice. The up recording is muted by a gain of 0 rather than
// left out, so it can be faded in when the pedal rises.
TEST (NordPianoPedals, PedalDownStrikesPlayTheDownRecordingAlone)
{
    auto engine = pianoTestEngine (pianoTestBank());
    engine->setPedalState (4);
    engine->noteOn (72, 0.8f, 1.0f);
    const auto pair = pianoPairOf (*engine, 72);
    ASSERT_GE (pair.down, 0);
    ASSERT_GE (pair.up, 0);
    EXPECT_EQ (engine->getVoice (pair.down).pedalGain, 1.0f);
    EXPECT_EQ (engine->getVoice (pair.up).pedalGain, 0.0f);

    // Without string resonance or sustain there are no pairs.
    auto p = pianoTestParams();
    p.stringResonance = false;
    engine->setParams (p);
    engine->noteOn (74, 0.8f, 1.0f);
    EXPECT_EQ (pianoVoicesOf (*engine, 74).size(), 1u);
}

// The damper mode picks how a released voice fades, but with the pedal at 1 modes 0 and 2 both use
// entry 35 of the exponential table. A fresh engine per case keeps pedal state and voices from
// carrying over.
TEST (NordPianoPedals, ReleaseCurvesFollowModeIndexAndPedal)
{
    const auto& t = NordPianoTables::get();
    struct Case { uint8_t mode; int pedal; bool soft; const char* what; };
    const Case cases[] = { { 0, 0, false, "exponential" }, { 0, 1, false, "exponential, pedal at 1" },
                           { 2, 0, false, "curved" }, { 2, 1, false, "curved, pedal at 1" }, { 7, 0, false, "linear" },
                           { 255, 0, false, "undamped" } };

    for (const auto& c : cases)
    {
        PianoBankOptions o;
        o.damperModeA = c.mode;
        o.keyReleaseIndex = 20;
        // With release strokes and string resonance off, a strike is one voice, so element 0 of
        // the lookup below is the struck one.
        o.releaseStrokes = false;
        auto p = pianoTestParams();
        p.stringResonance = false;
        auto engine = pianoTestEngine (pianoTestBank (o), p);
        engine->setPedalState (c.pedal);
        engine->noteOn (60, 0.8f, 1.0f);
        pianoAdvance (*engine, 480);
        const auto index = pianoVoicesOf (*engine, 60)[0];
        engine->noteOff (60);
        const auto& v = engine->getVoice (index);

        if (c.mode == 255)
        {
            EXPECT_FALSE (v.releasing) << c.what;
            pianoAdvance (*engine, 9600);
            EXPECT_TRUE (v.active) << c.what;
            continue;
        }

        EXPECT_TRUE (v.releasing) << c.what;

        // The pedal is tested before the mode, otherwise mode 2 with the pedal at 1 would be
        // checked against the curved release. In these Q23 tables 8,388,608 stands for 1.
        if (c.pedal == 1)
            EXPECT_FLOAT_EQ (v.releaseMul, (float) (t.releaseExpQ23[35] / 8388608.0)) << c.what;
        else if (c.mode == 0)
            EXPECT_FLOAT_EQ (v.releaseMul, (float) (t.releaseExpQ23[20] / 8388608.0)) << c.what;
        else if (c.mode == 2)
        {
            EXPECT_EQ (v.releaseMul, 1.0f) << c.what;
            EXPECT_FLOAT_EQ (v.releaseCurveMul, (float) (t.releaseCurveMulQ23[20] / 8388608.0)) << c.what;
        }
        else
        {
            // 10 ms at 22,050 steps per second: 220 steps to nothing.
            EXPECT_FLOAT_EQ (v.releaseLinStep, -1.0f / 220.0f) << c.what;
            // After 9 ms about 198 of the 220 steps are done, so the voice must still sound; 12 ms
            // would be about 264 steps, so by then it must be gone.
            pianoAdvance (*engine, 9 * 48);
            EXPECT_TRUE (v.active) << c.what;
            pianoAdvance (*engine, 3 * 48);
            EXPECT_FALSE (v.active) << c.what;
        }
    }
}

TEST (NordPianoPedals, SostenutoHoldsOnlyKeysDownWhenPressed)
{
    PianoBankOptions o;
    o.releaseStrokes = false;
    // Entry 0 has to give a release short enough to end within the 4800 frames (100 ms) rendered
    // before the checks for empty lists.
    o.keyReleaseIndex = 0;
    auto p = pianoTestParams();
    p.stringResonance = false;
    auto engine = pianoTestEngine (pianoTestBank (o), p);

    engine->noteOn (48, 0.8f, 1.0f);
    engine->noteOn (55, 0.8f, 1.0f);
    pianoAdvance (*engine, 480);
    engine->noteOff (48);                  // released before the sostenuto: not caught
    engine->setSostenutoPedal (true);
    engine->noteOff (55);                  // held while pressed: keeps sounding
    engine->noteOn (62, 0.8f, 1.0f);       // struck after the press: not caught
    engine->noteOff (62);
    pianoAdvance (*engine, 4800);

    EXPECT_TRUE (pianoVoicesOf (*engine, 48).empty());
    EXPECT_TRUE (pianoVoicesOf (*engine, 62).empty());
    ASSERT_EQ (pianoVoicesOf (*engine, 55).size(), 1u);
    EXPECT_FALSE (engine->getVoice (pianoVoicesOf (*engine, 55)[0]).releasing);

    engine->setSostenutoPedal (false);
    pianoAdvance (*engine, 4800);
    EXPECT_TRUE (pianoVoicesOf (*engine, 55).empty());
}

TEST (NordPianoPedals, SustainCatchesReleasedKeysAndLetsGoAtState1OrBelow)
{
    PianoBankOptions o;
    o.releaseStrokes = false;
    o.pedalNoise = false;
    o.keyReleaseIndex = 60;
    auto p = pianoTestParams();
    p.stringResonance = false;
    auto engine = pianoTestEngine (pianoTestBank (o), p);

    engine->noteOn (60, 0.8f, 1.0f);
    const auto index = pianoVoicesOf (*engine, 60)[0];
    const auto& v = engine->getVoice (index);
    engine->noteOff (60);
    EXPECT_TRUE (v.releasing);
    engine->setPedalState (3);             // a releasing voice is caught again
    EXPECT_FALSE (v.releasing);
    EXPECT_TRUE (v.sustainHeld);
    engine->setPedalState (1);
    EXPECT_TRUE (v.releasing);
    EXPECT_EQ (v.releasePedalState, 1);

    // A layer that does not answer the sustain pedal keeps state 0.
    p.sustainPedal = false;
    engine->setParams (p);
    engine->setPedalState (4);
    EXPECT_EQ (engine->getPedalState(), 0);
}

// Undamped strings and a fully pressed pedal would each keep these notes sounding. The sostenuto
// goes down before the strikes and so catches neither; it is there to check that allNotesOff
// resets it.
TEST (NordPianoPedals, AllNotesOffEndsEvenUndampedStrings)
{
    PianoBankOptions o;
    o.damperModeA = 255;
    o.releaseStrokes = false;
    auto engine = pianoTestEngine (pianoTestBank (o));
    engine->setPedalState (4);
    engine->setSostenutoPedal (true);
    engine->noteOn (60, 0.8f, 1.0f);
    engine->noteOn (72, 0.8f, 1.0f);
    pianoAdvance (*engine, 480);
    engine->allNotesOff();
    EXPECT_EQ (engine->getPedalState(), 0);
    EXPECT_FALSE (engine->isSostenutoDown());

    for (int i = 0; i < NordPianoEngine::kVoiceCount; ++i)
    {
        const auto& v = engine->getVoice (i);
        if (! v.active)
            continue;
        EXPECT_TRUE (v.releasing);
        EXPECT_FALSE (v.sustainHeld);
        if (! v.oneShot)
            EXPECT_FLOAT_EQ (v.releaseMul, 0.9990788f);
    }

    // About 50 ms time constant: the release reaches 0.00001 after about 0.58 s.
    pianoAdvance (*engine, (int) (0.55 * 48000));
    EXPECT_FALSE (pianoVoicesOf (*engine, 60).empty());
    pianoAdvance (*engine, (int) (0.05 * 48000));
    EXPECT_TRUE (pianoVoicesOf (*engine, 60).empty());
    EXPECT_TRUE (pianoVoicesOf (*engine, 72).empty());
}

// A second strike joins the first instead of replacing it, so one noteOff has two voices to
// release but may add only a single stroke.
TEST (NordPianoPedals, ARepeatedKeyReleasesEveryStrikeWithOneReleaseStroke)
{
    auto p = pianoTestParams();
    p.stringResonance = false;
    auto engine = pianoTestEngine (pianoTestBank(), p);
    engine->noteOn (60, 0.5f, 1.0f);
    pianoAdvance (*engine, 480);
    engine->noteOn (60, 0.9f, 1.0f);
    pianoAdvance (*engine, 480);
    ASSERT_EQ (pianoVoicesOf (*engine, 60).size(), 2u);
    engine->noteOff (60);

    int releasing = 0, strokes = 0;

    for (auto i : pianoVoicesOf (*engine, 60))
    {
        const auto& v = engine->getVoice (i);
        releasing += (v.releasing && ! v.oneShot) ? 1 : 0;
        strokes += v.oneShot ? 1 : 0;
    }

    EXPECT_EQ (releasing, 2);
    EXPECT_EQ (strokes, 1);

    // Older banks model the release stroke on the voice's energy and give it its own slow release.
    PianoBankOptions old;
    old.containerVersion = 1212;   // generation 3
    auto older = pianoTestEngine (pianoTestBank (old), p);
    older->noteOn (60, 0.9f, 1.0f);
    pianoAdvance (*older, 2400);
    older->noteOff (60);
    int found = 0;

    for (auto i : pianoVoicesOf (*older, 60))
    {
        const auto& v = older->getVoice (i);

        if (v.oneShot)
        {
            ++found;
            EXPECT_FLOAT_EQ (v.releaseMul, 0.99986833f);
            EXPECT_GT (v.gain, 0.002f);
            EXPECT_LE (v.gain, 1.25f);
        }
    }

    EXPECT_EQ (found, 1);
}

// Noise voices carry note -1 and are looked up under that number, although their key field reads
// 60.
TEST (NordPianoPedals, PressingTheSustainPedalPlaysItsNoiseOnce)
{
    auto engine = pianoTestEngine (pianoTestBank());
    engine->setPedalState (3);
    ASSERT_EQ (pianoVoicesOf (*engine, -1).size(), 1u);
    const auto& noise = engine->getVoice (pianoVoicesOf (*engine, -1)[0]);
    EXPECT_TRUE (noise.oneShot);
    EXPECT_EQ (noise.key, 60);
    engine->setPedalState (4);             // already down: no second noise
    EXPECT_EQ (pianoVoicesOf (*engine, -1).size(), 1u);

    auto p = pianoTestParams();
    p.pedalNoise = false;
    auto quiet = pianoTestEngine (pianoTestBank(), p);
    quiet->setPedalState (4);
    EXPECT_TRUE (pianoVoicesOf (*quiet, -1).empty());
}

// With the bank gone, noteOff and setPedalState still have to work. The final count of 0 also
// shows that the pedal press started no noise voice, although these parameters have pedal noise
// on.
TEST (NordPianoPedals, WithoutABankReleasesStillEnd)
{
    auto engine = pianoTestEngine (pianoTestBank());
    engine->noteOn (60, 0.8f, 1.0f);
    const auto index = pianoVoicesOf (*engine, 60)[0];
    engine->setBank (nullptr);   // silences everything at once
    EXPECT_FALSE (engine->getVoice (index).active);
    engine->noteOff (60);
    engine->setPedalState (4);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0);
}

} // namespace belvarion::nord

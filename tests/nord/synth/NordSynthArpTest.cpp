// The synth engine's arpeggiator: note lists, walks, steps, gates and the master clock.

#include "tests/nord/synth/SynthTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

// Each test file of this executable keeps its helpers in a namespace of its own: the files are compiled together.
namespace belvarion::nord::synth_arp_tests
{

using namespace belvarion::test::synth;

NordSynthParams arpParams (int direction = 0, int voiceMode = 0)
{
    NordSynthParams p;
    p.oscBank = analogBank;
    p.oscCategory = 0;
    p.oscWave = 0;
    p.arpOn = true;
    p.arpVoiceMode = voiceMode;
    p.arpDirection = direction;
    p.arpRateHz = 10.0f;
    p.ampRelease = 0.003f;
    return p;
}

std::vector<int> soundingKeyDownNotes (const NordSynthEngine& engine)
{
    std::vector<int> notes;
    for (int i = 0; i < NordSynthEngine::maxVoices; ++i)
        if (engine.getVoice (i).active && engine.getVoice (i).keyDown)
            notes.push_back (engine.getVoice (i).note);
    std::sort (notes.begin(), notes.end());
    return notes;
}

TEST (NordSynthArp, NoteListsTakeOctaveCopiesWithinTheRange)
{
    struct Case { std::vector<int> keys; int range; std::vector<int> expected; };
    const Case cases[] = {
        { { 64, 60 }, 12, { 60, 64, 72 } },             // 76 lies 16 above the lowest note
        { { 60 }, 0, { 60 } },
        { { 60 }, 48, { 60, 72, 84, 96, 108 } },
        { { 120, 60 }, 24, { 60, 120, 72, 84 } },        // copies above 127 are dropped
    };

    for (const auto& c : cases)
    {
        auto p = arpParams();
        p.arpRangeSemitones = c.range;
        auto engine = preparedEngine (48000.0, p);
        for (auto k : c.keys)
            engine->noteOn (k, 0.8f, 1.0f);
        int notes[80], keys[80], keyCount = 0;
        const int n = engine->buildArpNoteList (notes, keys, keyCount);
        EXPECT_EQ (std::vector<int> (notes, notes + n), c.expected);
        EXPECT_EQ (keyCount, (int) c.keys.size());
    }
}

TEST (NordSynthArp, WalksThroughTheListByDirection)
{
    struct Case { const char* what; int direction; bool alternate; int n; std::vector<int> expected; };
    const Case cases[] = {
        { "up", 0, false, 3, { 0, 1, 2, 0, 1, 2 } },
        { "down", 1, false, 3, { 2, 1, 0, 2, 1, 0 } },
        { "up and down", 2, false, 3, { 0, 1, 2, 1, 0, 1, 2 } },
        { "as played", 4, false, 3, { 0, 1, 2, 0 } },
        { "alternating up", 0, true, 4, { 0, 2, 1, 3, 2, 3, 0, 2 } },
        { "alternating down, from position 64", 1, true, 4, { 1, 0, 3, 1, 2, 0, 1, 0 } },
        { "single entry", 0, false, 1, { 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        auto p = arpParams (c.direction);
        p.arpAlternate = c.alternate;
        auto engine = preparedEngine (48000.0, p);
        engine->noteOn (60, 0.8f, 1.0f);   // sets the walk's start
        std::vector<int> got;
        for (size_t i = 0; i < c.expected.size(); ++i)
            got.push_back (engine->arpWalk (c.n));
        EXPECT_EQ (got, c.expected) << c.what;
    }

    // Random steps stay inside the list.
    auto engine = preparedEngine (48000.0, arpParams (3));
    for (int i = 0; i < 200; ++i)
    {
        const int r = engine->arpWalk (5);
        ASSERT_GE (r, 0);
        ASSERT_LT (r, 5);
    }
}

TEST (NordSynthArp, ClockMultipliers)
{
    struct Case { double ratio, expected; };
    const Case cases[] = { { 5.0, 6.0 }, { 0.0, 2.0 }, { -3.0, 2.0 }, { 1000.0, 512.0 }, { 32.0, 32.0 },
                           { std::sqrt (2.0 * 3.0), 2.0 }, { std::sqrt (4.0 * 6.0), 4.0 }, { 40.0, 48.0 },
                           { 100.0, 96.0 } };
    for (const auto& c : cases)
        EXPECT_EQ (NordSynthEngine::masterClockMultiplier (c.ratio), c.expected) << c.ratio;
}

TEST (NordSynthArp, StepsFireOnTheExactSampleInsideABlock)
{
    auto engine = preparedEngine (48000.0, arpParams (0));   // 10 steps per second: 4800 samples per step
    engine->noteOn (60, 0.8f, 1.0f);
    engine->noteOn (64, 0.8f, 1.0f);
    EXPECT_EQ (soundingKeyDownNotes (*engine), std::vector<int> {});   // no key sync: waits for the first step

    // The first step comes one step length after the start; notes are cut at half a step.
    render (*engine, 4799, 1000);
    EXPECT_TRUE (soundingKeyDownNotes (*engine).empty());
    render (*engine, 1, 1);
    EXPECT_EQ (soundingKeyDownNotes (*engine), std::vector<int> { 60 });
    render (*engine, 2399, 1000);
    EXPECT_EQ (soundingKeyDownNotes (*engine), std::vector<int> { 60 });
    render (*engine, 1, 1);
    EXPECT_TRUE (soundingKeyDownNotes (*engine).empty());
    render (*engine, 2400, 700);
    EXPECT_EQ (soundingKeyDownNotes (*engine), std::vector<int> { 64 });

    // The last key released ends the arpeggio.
    engine->noteOff (60);
    engine->noteOff (64);
    EXPECT_EQ (engine->getActiveArpKeyCount(), 0);
    EXPECT_TRUE (soundingKeyDownNotes (*engine).empty());
}

TEST (NordSynthArp, KeySyncChordRestAndTie)
{
    auto p = arpParams (0, 1);
    p.arpKbSync = true;
    p.arpPatternSteps = 4;
    // Steps: 0 normal, 1 rest, 2 tie, 3 normal.
    p.arpStepTypeBits = (3u << 2) | (2u << 4);
    auto engine = preparedEngine (48000.0, p);

    engine->noteOn (60, 0.8f, 1.0f);
    engine->noteOn (67, 0.8f, 1.0f);
    // Key sync: the first key steps at once; a chord of one key is that key.
    EXPECT_EQ (soundingKeyDownNotes (*engine), std::vector<int> { 60 });

    render (*engine, 4800, 4800);   // step 1: a rest
    EXPECT_TRUE (soundingKeyDownNotes (*engine).empty());
    render (*engine, 4800, 4800);   // step 2: a tie plays the whole chord
    EXPECT_EQ (soundingKeyDownNotes (*engine), (std::vector<int> { 60, 67 }));
    render (*engine, 4800, 4800);   // step 3: the tied notes sound on into it
    EXPECT_EQ (soundingKeyDownNotes (*engine), (std::vector<int> { 60, 67 }));

    // Switching the arpeggiator off releases its voices and empties the slots.
    p.arpOn = false;
    engine->setParams (p);
    EXPECT_TRUE (soundingKeyDownNotes (*engine).empty());
    EXPECT_EQ (engine->getActiveArpKeyCount(), 0);
}

TEST (NordSynthArp, GateModeLevelsAndPans)
{
    struct Case { const char* what; uint32_t accents, types, pans; float left, right; };
    const Case cases[] = {
        { "no accents anywhere", 0u, 0u, 0u, 1.0f, 1.0f },
        { "accented step", 1u, 0u, 0u, 1.4125400f, 1.4125400f },
        { "plain step among accents", 1u << 2, 0u, 0u, 0.7079460f, 0.7079460f },
        { "rest step", 0u, 3u, 0u, 0.0f, 0.0f },
        { "panned left", 0u, 0u, 1u, 1.0f, 0.0f },
        { "panned right", 0u, 0u, 2u, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto p = arpParams (0, 2);
        p.arpKbSync = true;
        p.arpAccentBits = c.accents;
        p.arpStepTypeBits = c.types;
        p.arpStepPanBits = c.pans;
        auto engine = preparedEngine (48000.0, p);
        engine->noteOn (60, 0.8f, 1.0f);
        EXPECT_FLOAT_EQ (engine->getArpGateTargetLeft(), c.left) << c.what;
        EXPECT_FLOAT_EQ (engine->getArpGateTargetRight(), c.right) << c.what;
        // Gate mode plays the key itself.
        EXPECT_EQ (soundingKeyDownNotes (*engine), std::vector<int> { 60 }) << c.what;
    }

    // The gate shapes the output: a rest pattern silences the held note after its first gate closes.
    auto p = arpParams (0, 2);
    p.arpStepTypeBits = 0xffffffffu;
    auto engine = preparedEngine (48000.0, p);
    engine->noteOn (57, 1.0f, 1.0f);
    const auto out = render (*engine, 19200);
    EXPECT_GT (rms (out.left, 0, 1200), 0.01);
    EXPECT_LT (rms (out.left, 9600, 19200), 1.0e-4);
}

TEST (NordSynthArp, MasterClockSyncAndRestart)
{
    auto p = arpParams (0);
    p.arpClockSync = true;
    p.arpRateHz = 8.0f;
    auto engine = preparedEngine (48000.0, p);
    // 960 ticks per second: 8 steps per second ask for 8 x 32 / 960 steps per 32 ticks, nearest 2.
    const double ticksPerSample = 960.0 / 48000.0;
    engine->setMasterClock (100.0, ticksPerSample);
    EXPECT_EQ (engine->clockMultFor (8.0), 2.0);
    const double expected = 100.0 * engine->clockMultFor (8.0) / 32.0;
    EXPECT_NEAR (engine->getArpPhase(), expected - std::floor (expected), 1.0e-9);

    // An error below 1e-6 leaves the phase alone.
    const double phase = engine->getArpPhase();
    engine->setMasterClock (100.0 + 1.0e-7 * 32.0 / engine->clockMultFor (8.0), ticksPerSample);
    EXPECT_EQ (engine->getArpPhase(), phase);

    // A restart without held keys makes the next first key step at once.
    engine->masterClockReset();
    EXPECT_EQ (engine->getArpPhase(), 0.0);
    engine->noteOn (62, 0.8f, 1.0f);
    EXPECT_EQ (soundingKeyDownNotes (*engine), std::vector<int> { 62 });
    EXPECT_EQ (engine->getActiveArpKeyCount(), 1);
}

TEST (NordSynthArp, AHeldKeyCountsAsSoundingAndStepsNeverAllocate)
{
    auto p = arpParams (2, 1);
    p.arpStepTypeBits = 0xffffffffu;   // all rests: keys held, nothing sounds
    p.arpRateHz = 48.0f;
    auto engine = preparedEngine (48000.0, p);

    std::vector<float> left (512), right (512);
    belvarion::test::AllocationTrap trap;
    for (int k = 0; k < 20; ++k)
        engine->noteOn (40 + k, 0.8f, 1.0f);
    for (int b = 0; b < 20; ++b)
        engine->renderBlock (left.data(), right.data(), 512);
    EXPECT_EQ (engine->getActiveVoiceCount(), 1u);

    p.arpStepTypeBits = 0;
    engine->setParams (p);
    for (int b = 0; b < 20; ++b)
        engine->renderBlock (left.data(), right.data(), 512);
    EXPECT_GT (engine->getActiveVoiceCount(), 1u);
    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (engine->getActiveArpKeyCount(), 16);   // more than 16 keys overwrite the oldest slots
}

} // namespace belvarion::nord::synth_arp_tests

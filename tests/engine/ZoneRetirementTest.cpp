// Zones leaving a layer: they wait on the retirement list while a voice in its release (or a stream) reads them,
// the purge frees whichever set is free first, a clear frees the zones as well, and retiring never allocates while
// the callback lock is held: without room on the list the zones' voices are silenced and the zones freed after the
// lock, once no stream reads them.

#include "engine/content/ZonePurgeDelay.h"
#include "engine/realtime/SuspendScope.h"
#include "tests/engine/ContentTestRig.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::content;

namespace
{
    /** Purges every 200 ms instead of every 1.5 s: these tests check what a purge frees and what it keeps, not its
        pace. */
    constexpr int shortPurgeMs = 200;

    struct ShortPurges
    {
        ShortPurges() { setEnv ("BELVARION_QA_ZONE_PURGE_MS", juce::String (shortPurgeMs)); }
        ~ShortPurges() { setEnv ("BELVARION_QA_ZONE_PURGE_MS", {}); }
    };

    void holdNote (ContentRig& rig, int note)
    {
        rig.play (2048, [note] (juce::MidiBuffer& m, int first)
        {
            if (first == 0)
                m.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        });
    }
}

TEST (ZoneRetirement, AReleasingVoiceKeepsTheOldZonesUntilItEnds)
{
    const ShortPurges purges;
    ContentRig rig;
    rig.makeTimbre ("First", { 60 }, 3.0);
    rig.makeTimbre ("Second", { 60 }, 3.0);
    rig.start();
    ASSERT_TRUE (rig.load (0, "First"));
    const auto first = rig.watchZones (0);

    // The key goes up: its voice plays its release on the first timbre while the second one arrives.
    holdNote (rig, 60);
    *rig.engine->layers[0].release = 12.0f;
    rig.play (256, [] (juce::MidiBuffer& m, int) { m.addEvent (juce::MidiMessage::noteOff (1, 60), 0); });
    ASSERT_TRUE (rig.load (0, "Second"));
    ASSERT_EQ (rig.engine->retiredZoneSets.size(), 1u);
    ASSERT_EQ (rig.activeVoices (0), 1);

    // Purges come and go while the voice still reads the zones.
    pumpMessages (3 * shortPurgeMs + 100);
    EXPECT_FALSE (ContentRig::allFreed (first));
    EXPECT_EQ (rig.engine->retiredZoneSets.size(), 1u);

    // Once the voice has gone, the next purge frees them on the pool.
    rig.engine->requestLayerVoiceFlush (0);
    rig.play (256);
    EXPECT_EQ (rig.activeVoices (0), 0);
    EXPECT_TRUE (pumpUntil ([&] { return ContentRig::allFreed (first); }, 5000));
    EXPECT_TRUE (rig.engine->retiredZoneSets.empty());
}

TEST (ZoneRetirement, ThePurgeFreesWhicheverSetIsFreeFirst)
{
    const ShortPurges purges;
    ContentRig rig;
    rig.makeTimbre ("First", { 60 }, 6.0);
    rig.makeTimbre ("Second", { 60 }, 6.0);
    rig.makeTimbre ("Third", { 60 }, 6.0);
    rig.start();

    ASSERT_TRUE (rig.load (0, "First"));
    const auto first = rig.watchZones (0);
    holdNote (rig, 60); // held: it moves to the second timbre and the first one's voice is released

    ASSERT_TRUE (rig.load (0, "Second"));
    const auto second = rig.watchZones (0);
    rig.play (2048);
    *rig.engine->layers[0].release = 12.0f;
    rig.play (256, [] (juce::MidiBuffer& m, int) { m.addEvent (juce::MidiMessage::noteOff (1, 60), 0); });

    // The first set is no longer read (its voice's release was short and has been rendered out); the second one's
    // voice is in a long release.
    rig.play (96000);
    ASSERT_TRUE (rig.load (0, "Third"));
    ASSERT_EQ (rig.engine->retiredZoneSets.size(), 2u);

    EXPECT_TRUE (pumpUntil ([&] { return ContentRig::allFreed (first); }, 5000));
    EXPECT_FALSE (ContentRig::allFreed (second));
    EXPECT_EQ (rig.engine->retiredZoneSets.size(), 1u);
}

TEST (ZoneRetirement, ClearingALayerFreesItsZones)
{
    const ShortPurges purges;
    ContentRig rig;
    rig.makeTimbre ("Grand", { 48, 60 }, 1.0);
    rig.start();
    ASSERT_TRUE (rig.load (0, "Grand"));
    const auto zones = rig.watchZones (0);
    rig.playNote (60, 100, 4800, 1, 2400);

    rig.engine->clearLayer (0);
    EXPECT_TRUE (rig.engine->layers[0].zones.empty());
    EXPECT_TRUE (rig.timbreOf (0).isEmpty());

    for (const auto& list : rig.engine->layers[0].zonesByNote.byNote)
        EXPECT_TRUE (list.empty());

    rig.play (48000); // the release ends
    EXPECT_TRUE (pumpUntil ([&] { return ContentRig::allFreed (zones); }, 5000));
    EXPECT_TRUE (rig.engine->retiredZoneSets.empty());
}

TEST (ZoneRetirement, RetiringAllocatesNothingUnderTheLockAndWithoutRoomFreesOnceNothingReads)
{
    const ShortPurges purges;
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 3.0);
    rig.start();
    auto& engine = *rig.engine;

    const auto retireLayer = [&] (bool& retired, int& allocations)
    {
        VedizurProcessor::ZoneList zones;
        const belvarion::engine::SuspendScope suspended (engine);
        const juce::ScopedLock callback (engine.getCallbackLock());
        zones = std::move (engine.layers[0].zones);
        engine.layers[0].zonesByNote.clear();

        AllocationTrap trap;
        retired = engine.retireZonesWhileSuspended (zones);
        allocations = trap.count();
        return zones;
    };

    // With room reserved first: the set moves to the list.
    ASSERT_TRUE (rig.load (0, "Grand"));
    holdNote (rig, 60);
    ASSERT_TRUE (engine.reserveZoneRetirement());
    bool retired = false;
    int allocations = -1;
    auto left = retireLayer (retired, allocations);
    EXPECT_TRUE (retired);
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (left.empty());
    EXPECT_EQ (engine.retiredZoneSets.size(), 1u);
    EXPECT_EQ (rig.activeVoices (0), 1); // the voice keeps reading them
    engine.schedulePurge();

    // Without room (as when the list could not grow): nothing is allocated, the voice playing the zones stops at
    // once, the zones come back to the caller, which frees them once no stream reads them.
    engine.requestLayerVoiceFlush (0);
    rig.play (256);
    ASSERT_TRUE (pumpUntil ([&] { return engine.retiredZoneSets.empty(); }, 5000));

    ASSERT_TRUE (rig.load (0, "Grand"));
    holdNote (rig, 60);
    const auto zones = rig.watchZones (0);
    engine.retiredZoneSets.shrink_to_fit();
    ASSERT_EQ (engine.retiredZoneSets.capacity(), 0u);
    left = retireLayer (retired, allocations);
    EXPECT_FALSE (retired);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (left.size(), 1u);
    EXPECT_EQ (rig.activeVoices (0), 0);
    EXPECT_TRUE (engine.retiredZoneSets.empty());

    engine.freeZonesOnceUnused (left);
    EXPECT_TRUE (left.empty());
    EXPECT_TRUE (ContentRig::allFreed (zones));

    // An empty list asks for nothing.
    VedizurProcessor::ZoneList none;
    EXPECT_FALSE (engine.retireZonesWhileSuspended (none));
}

TEST (ZoneRetirement, ATestsShorterPurgeDelayIsReadOnlyWithinTheProductsOwn)
{
    const std::pair<const char*, int> cases[] = {
        { "", 1500 }, { "200", 200 }, { " 50 ", 50 }, { "1500", 1500 }, { "49", 1500 }, { "0", 1500 }, { "1501", 1500 },
        { "99999", 1500 }, { "-200", 1500 }, { "200ms", 1500 },
    };

    for (auto& [value, ms] : cases)
        EXPECT_EQ (zonePurgeDelayMsFrom (value), ms) << "\"" << value << "\"";
}

#pragma once

// A SoundFont loaded into a layer the way the program loads one: the file is read on the engine's library pool and
// the player lands through the message loop, which the test pumps until the job has handed back.

#include "engine/state/VedizurProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace belvarion::test
{

/** Starts the load and waits until no load of the engine is under way: true when the player landed in the layer,
    false when the load was refused at once, failed when it handed back (the failure kept as the engine keeps it) or
    was overtaken. */
inline bool loadSoundFontAndWait (VedizurProcessor& engine, int layer, const juce::File& file, int preset, bool applyToneDefaults)
{
    if (! engine.loadSoundFontIntoLayer (layer, file, preset, applyToneDefaults))
        return false;

    const auto l = (size_t) layer;
    const int generation = engine.loadGeneration[l].load();

    if (! pumpUntil ([&] { return engine.loadsInFlight->load() == 0; }, waitBoundMs))
        return false;

    return engine.loadGeneration[l].load() == generation && ! engine.loadFailed[l].load() && engine.soundFont[l].load();
}

/** Holds the engine's library pool (both its threads) from construction until `letGo` or the end of the scope, so
    that a test can look while a job it started is surely still queued, however fast the machine is. */
struct LibraryPoolHold
{
    explicit LibraryPoolHold (VedizurProcessor& engine)
    {
        for (int thread = 0; thread < 2; ++thread)
            EXPECT_TRUE (engine.startWorkerThread ([go = go, holding = holding] { ++*holding; go->wait (-1); }));

        EXPECT_TRUE (pumpUntil ([this] { return holding->load() == 2; }, waitBoundMs));
    }

    ~LibraryPoolHold() { letGo(); }
    void letGo() { go->signal(); }

    std::shared_ptr<juce::WaitableEvent> go = std::make_shared<juce::WaitableEvent> (true);
    std::shared_ptr<std::atomic<int>> holding = std::make_shared<std::atomic<int>> (0);
};

/** Waits until no load of the engine is under way (each lands through the message loop, which this pumps). */
inline bool waitForLoadsToLand (VedizurProcessor& engine)
{
    return pumpUntil ([&engine] { return engine.loadsInFlight->load() == 0; }, waitBoundMs);
}

} // namespace belvarion::test

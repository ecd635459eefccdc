#pragma once

// A SoundFont loaded into a layer the way the program loads one: the file is read on the engine's library pool and
// the player lands through the message loop, which the test pumps until the job has handed back.

#include "engine/state/VedizurProcessor.h"
#include "tests/support/TestEnvironment.h"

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

} // namespace belvarion::test

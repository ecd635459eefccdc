#pragma once

// A Nord file loaded into a layer the way the program loads one: the file is read and its engine built on the
// engine's library pool, and the engine lands through the message loop, which the test pumps until the job has
// handed back.

#include "engine/state/VedizurProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <memory>
#include <optional>

namespace belvarion::test
{

/** Starts the load and waits until no load of the engine is under way: true when it landed in the layer, false
    when it was refused at once, failed when it handed back (the failure kept as the engine keeps it) or was
    overtaken. */
inline bool loadNordAndWait (VedizurProcessor& engine, int layer, const juce::File& file, const juce::String& subPath,
                             bool resetParameters)
{
    auto landed = std::make_shared<std::optional<bool>>();

    if (! engine.loadNordIntoLayer (layer, file, subPath, resetParameters, [landed] (bool l) { *landed = l; }))
        return false;

    if (! pumpUntil ([&] { return engine.loadsInFlight->load() == 0; }, waitBoundMs))
        return false;

    return landed->value_or (false);
}

/** Pumps the message loop until every load of the engine (a restore's too) has handed back; false when one is
    still under way after the shared bound. */
inline bool waitForEngineLoads (VedizurProcessor& engine)
{
    return pumpUntil ([&] { return engine.loadsInFlight->load() == 0; }, waitBoundMs);
}

} // namespace belvarion::test

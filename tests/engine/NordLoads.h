#pragma once

// A Nord file loaded into a layer the way the program loads one: the file is read and its engine built on the
// engine's library pool, and the engine lands through the message loop, which the test pumps until the job has
// handed back.

#include "engine/state/VedizurProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <memory>
#include <mutex>
#include <optional>
#include <thread>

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

/** Without pumping the message loop: waits until the job that raises `begun` has taken the engine's turn at the
    disk and let go of it again, so that it has read and only its hand-back, which the message loop runs, is left;
    false when it did not begin within the shared bound. */
inline bool waitUntilTheJobHasRead (VedizurProcessor& engine, const std::shared_ptr<std::atomic<bool>>& begun)
{
    if (begun == nullptr)
        return false;

    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs;

    while (! begun->load() && juce::Time::getMillisecondCounter() < until)
        std::this_thread::yield();

    if (! begun->load())
        return false;

    const std::lock_guard<std::mutex> turn (*engine.decodeMutex);
    return true;
}

/** Pumps the message loop until every load of the engine (a restore's too) has handed back; false when one is
    still under way after the shared bound. */
inline bool waitForEngineLoads (VedizurProcessor& engine)
{
    return pumpUntil ([&] { return engine.loadsInFlight->load() == 0; }, waitBoundMs);
}

} // namespace belvarion::test

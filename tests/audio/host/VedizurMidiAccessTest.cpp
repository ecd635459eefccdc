// The MIDI side reaches a layer engine's insert plug-ins through the engine's reader cells: a hold keeps the
// plug-in alive past an unload and keeps the engine from being deleted until it is given back.

#include "audio/host/VedizurMidiAccess.h"
#include "tests/support/FakePluginFormat.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

TEST (VedizurMidiAccess, InsertHoldsGoThroughTheEnginesReaderCells)
{
    FakePluginHost host;
    FakePluginSpec spec;
    spec.name = "Eco Mapeado";
    const auto effect = host.add (spec);

    auto engine = std::make_unique<VedizurProcessor>();
    engine->setPluginResources (&host.known, &host.formats, &host.quarantine);
    belvarion::audiohost::VedizurMidiAccess access (*engine);

    EXPECT_EQ (access.acquireInsertForMidiMapping (6), nullptr) << "an empty slot";

    bool loaded = false;
    ASSERT_TRUE (engine->loadInsert (6, effect, nullptr, [&] (bool ok, const juce::String&) { loaded = ok; }, false));
    ASSERT_TRUE (pumpUntil ([&] { return loaded; }, 5000));

    auto* held = access.acquireInsertForMidiMapping (6);
    ASSERT_EQ (held, engine->insertPlugins[6].get());
    EXPECT_FALSE (engine->canDestroyWithoutBlockingOnMidiMapping());

    const int live = FakeHostedPlugin::liveInstances();
    engine->unloadInsert (6);
    engine->reclaimRetiredInsertProcessors (false);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live) << "the held plug-in outlives its unload";
    EXPECT_EQ (access.acquireInsertForMidiMapping (6), nullptr);

    access.releaseInsertForMidiMapping (6, held);
    EXPECT_TRUE (engine->canDestroyWithoutBlockingOnMidiMapping());
    engine->reclaimRetiredInsertProcessors (false);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live - 1);
}

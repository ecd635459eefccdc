// Saved labels turned back into content against a catalogue of generated timbres, and the demo set an empty engine
// plays at its first start.

#include "tests/engine/ContentTestRig.h"
#include "tests/support/FakePluginFormat.h"

using namespace belvarion::test;
using namespace belvarion::test::content;

namespace
{
    // Label and library are copied under one hold of namesLock, so they belong to the same
    // request.
    juce::String loadingLabelOf (VedizurProcessor& engine, int layer, juce::String* library = nullptr)
    {
        const juce::ScopedLock names (engine.namesLock);

        if (library != nullptr)
            *library = engine.loadingLib[(size_t) layer];

        return engine.loadingLabel[(size_t) layer];
    }

    // Gives an empty string for an unknown timbre. The caller must check for that, because an
    // empty library in a request matches whichever library has the name.
    juce::String libraryOf (ContentRig& rig, const juce::String& name)
    {
        const auto* e = rig.entry (name);
        return e != nullptr ? e->library : juce::String();
    }
}

TEST (LabelLoading, ALabelLoadsOnlyByItsExactNameAndLibrary)
{
    ContentRig rig;
    rig.makeTimbre ("Piano Claro", { 60 }, 0.5);
    rig.start();
    const auto library = libraryOf (rig, "Piano Claro");
    ASSERT_TRUE (library.isNotEmpty());

    struct Case { const char* label; juce::String library; bool loads; };
    // In order: name and library exact, library left open, another letter case, another library,
    // and just the beginning of the name. The first two load.
    const Case cases[] = { { "Piano Claro", library, true }, { "Piano Claro", {}, true }, { "piano claro", library, false },
                           { "Piano Claro", "Outra Biblioteca", false }, { "Piano", {}, false } };

    for (const auto& c : cases)
    {
        // Emptied before each case, so neither the timbre nor the kept label of the case before
        // can satisfy the checks.
        rig.engine->clearLayer (3);
        rig.engine->requestLayerLoad (3, c.label, c.library);
        rig.waitForLoads();

        EXPECT_EQ (rig.timbreOf (3) == "Piano Claro", c.loads) << c.label << " / " << c.library;

        if (! c.loads)
        {
            // The layer stays empty but keeps the name it asked for, and a save writes that name.
            juce::String keptLibrary;
            EXPECT_EQ (loadingLabelOf (*rig.engine, 3, &keptLibrary), c.label);
            EXPECT_EQ (keptLibrary, c.library);
            EXPECT_FALSE (rig.engine->loadFailed[3].load()) << "a missing label is not a failure";
        }
    }
}

TEST (LabelLoading, BeforeTheCatalogueIsReadyOnlyTheNewestRequestOfALayerWaitsAndLoadsAfterTheScan)
{
    ContentRig rig;
    rig.makeTimbre ("Primeiro", { 60 }, 0.3);
    rig.makeTimbre ("Segundo", { 60 }, 0.3);
    rig.start();

    // Puts the engine back into the state before its scan has finished, so requests have to wait
    // instead of being looked up.
    rig.engine->entriesReady = false;
    rig.engine->requestLayerLoad (3, "Primeiro", {});
    // Replaces the waiting request for the same layer: there is one waiting label per layer, not a
    // queue.
    rig.engine->requestLayerLoad (3, "Segundo", {});
    rig.engine->requestLayerLoad (14, "Primeiro", {});
    // An empty label leaves nothing waiting for its layer.
    rig.engine->requestLayerLoad (4, "", {});

    {
        const juce::ScopedLock names (rig.engine->namesLock);
        EXPECT_EQ (rig.engine->pendingLoadLabel[3], "Segundo");
        EXPECT_TRUE (rig.engine->pendingLoadLabel[4].isEmpty());
    }

    // No load has started yet; a waiting request already counts as loading.
    EXPECT_TRUE (rig.engine->isBusyLoading());
    // The end of this scan is what starts the waiting request.
    rig.engine->startEntriesScanAsync (true);
    ASSERT_TRUE (rig.waitForCatalogue());
    rig.waitForLoads();
    EXPECT_EQ (rig.timbreOf (3), "Segundo");
}

TEST (LabelLoading, TheDemoSetFillsAnEmptyEngineAndKeepsItsSendsAfterTheLoadsCommit)
{
    ContentRig rig;
    rig.makeTimbre ("Pianos/Studio Grand", { 60 }, 0.3);
    rig.makeTimbre ("Pianos/Upright", { 60 }, 0.3);
    rig.makeTimbre ("Pads/Airy Pad", { 60 }, 0.3);
    rig.makeTimbre ("Strings/Warm Strings", { 60 }, 0.3);
    rig.start();

    rig.engine->showroomPending = true;
    rig.engine->applyShowroomIfPending();
    // Cleared by the call itself, before the loads have finished, so the same request is not
    // carried out twice.
    EXPECT_FALSE (rig.engine->showroomPending);
    rig.waitForLoads();

    // Two pianos are on offer and the grand is taken over the upright.
    EXPECT_EQ (rig.timbreOf (0), "Studio Grand");
    EXPECT_EQ (rig.timbreOf (1), "Airy Pad");
    EXPECT_EQ (rig.timbreOf (2), "Warm Strings");

    // The loads' own tone defaults ran at their commits; the demo's sends and compression stand after them.
    const auto& e = *rig.engine;
    EXPECT_FLOAT_EQ (e.layers[0].rvb->get(), 0.2f);
    EXPECT_FLOAT_EQ (e.layers[1].rvb->get(), 0.45f);
    EXPECT_FLOAT_EQ (e.layers[1].comp->get(), 0.12f);
    EXPECT_FLOAT_EQ (e.layers[2].rvb->get(), 0.28f);
    EXPECT_EQ (e.rvbpreset->getIndex(), 1);
    EXPECT_FLOAT_EQ (e.rvbreturn->get(), 0.72f);

    // Asked again, it finds content and does nothing.
    *rig.engine->layers[0].rvb = 0.0f;
    // The first layer's send was just set to 0 as a marker: had the demo set run again, it would
    // be back at 0.2.
    rig.engine->showroomPending = true;
    rig.engine->applyShowroomIfPending();
    rig.waitForLoads();
    EXPECT_FALSE (rig.engine->showroomPending);
    EXPECT_FLOAT_EQ (e.layers[0].rvb->get(), 0.0f);
}

TEST (LabelLoading, WithoutPianosTheDemoSetLeavesTheFirstLayerEmptyButStillSetsTheReverb)
{
    ContentRig rig;
    rig.makeTimbre ("Pads/Dark Pad", { 60 }, 0.3);
    rig.start();
    *rig.engine->rvbpreset = 7;
    *rig.engine->rvbreturn = 0.1f;

    // Preset and return were moved to 7 and 0.1 first, so the final 1 and 0.72 must come from the
    // demo set.
    rig.engine->showroomPending = true;
    rig.engine->applyShowroomIfPending();
    rig.waitForLoads();

    EXPECT_EQ (rig.timbreOf (0), "");
    // No piano was found, so the layer's send is left alone too.
    EXPECT_FLOAT_EQ (rig.engine->layers[0].rvb->get(), 0.0f);
    EXPECT_EQ (rig.timbreOf (1), "Dark Pad") << "the first pad when none is airy";
    EXPECT_FLOAT_EQ (rig.engine->layers[1].rvb->get(), 0.45f);
    EXPECT_EQ (rig.timbreOf (2), "");
    EXPECT_EQ (rig.engine->rvbpreset->getIndex(), 1);
    EXPECT_FLOAT_EQ (rig.engine->rvbreturn->get(), 0.72f);
}

TEST (LabelLoading, ADemoSetRequestMeetingAHostedInstrumentIsDropped)
{
    ContentRig rig;
    rig.makeTimbre ("Pianos/Studio Grand", { 60 }, 0.3);
    rig.start();

    FakePluginHost host;
    // No inputs, MIDI in and declared as an instrument, so the load below accepts it.
    FakePluginSpec spec;
    spec.name = "Teclado Externo";
    spec.declaredInstrument = true;
    spec.inputs = 0;
    spec.acceptsMidi = true;
    rig.engine->setPluginResources (&host.known, &host.formats, &host.quarantine);

    bool done = false;
    // Layer 7 lies outside the three layers the demo set fills, so content elsewhere in the engine
    // is enough to stop it.
    ASSERT_TRUE (rig.engine->loadInstrumentPlugin (7, host.add (spec), true, nullptr, [&] (bool, const juce::String&) { done = true; }));
    ASSERT_TRUE (pumpUntil ([&] { return done; }, 5000));

    rig.engine->showroomPending = true;
    rig.engine->applyShowroomIfPending();
    rig.waitForLoads();

    EXPECT_FALSE (rig.engine->showroomPending);
    EXPECT_EQ (rig.timbreOf (0), "");
    // The engine was given pointers into the host, which is destroyed before the rig, so the
    // engine has to go first.
    rig.engine.reset();
}

TEST (LabelLoading, ADemoSetAskedForBeforeTheCatalogueIsReadyPlaysWhenTheScanEnds)
{
    ContentRig rig;
    rig.makeTimbre ("Pianos/Studio Grand", { 60 }, 0.3);
    // The engine is created here directly, so the flag can be raised before the catalogue is
    // ready.
    rig.engine = std::make_unique<VedizurProcessor>();
    rig.engine->showroomPending = true; // as the chain's first start raises it

    // The test never calls applyShowroomIfPending; the end of the scan has to act on the flag.
    ASSERT_TRUE (rig.waitForCatalogue());
    rig.waitForLoads();
    EXPECT_EQ (rig.timbreOf (0), "Studio Grand");
    EXPECT_FLOAT_EQ (rig.engine->layers[0].rvb->get(), 0.2f);
}

/*
 * Builds a bare engine with no audio device or editor and checks the state it starts in, the one
 * bus layout it takes, how it is destroyed and where its editor comes from. Most tests make the
 * engine on the heap and read its public fields directly, without rendering a block. The editor
 * factory belongs to the class and not to one engine, so the test that installs it must also take
 * it out again.
 */
#include "engine/state/VedizurProcessor.h"
#include "nord/library/NordLibraryResolver.h"
#include "tests/engine/FakePluginInstance.h"

#include <gtest/gtest.h>

TEST (VedizurProcessor, ConstructsHeadlessWithItsNameBusesAndPrograms)
{
    auto engine = std::make_unique<VedizurProcessor>();

    EXPECT_EQ (engine->getName(), "Solmea Live");
    EXPECT_EQ (engine->getNumPrograms(), 1);
    EXPECT_EQ (engine->getCurrentProgram(), 0);
    EXPECT_EQ (engine->getProgramName (0), "");
    EXPECT_EQ (engine->getParameters().size(), 577);
    EXPECT_EQ (engine->getBusCount (true), 0);
    ASSERT_EQ (engine->getBusCount (false), 1);
    EXPECT_EQ (engine->getBus (false, 0)->getName(), "Saida");
    EXPECT_EQ (engine->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (engine->getBus (false, 0)->isEnabled());
    EXPECT_TRUE (engine->acceptsMidi());
    EXPECT_FALSE (engine->producesMidi());
    EXPECT_FALSE (engine->isMidiEffect());
    EXPECT_FALSE (engine->supportsMPE());
    EXPECT_EQ (engine->getBypassParameter(), nullptr);
    EXPECT_TRUE (engine->hasEditor());
    // The engine needs 64-byte alignment. A heap object gets that only through aligned operator
    // new, which make_unique uses from C++17 on.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (engine.get()) % 64, 0u);

    // Its one Nord sound index exists from the start, empty, and is the engine's own.
    ASSERT_NE (engine->nordResolver, nullptr);
    EXPECT_EQ (engine->nordResolver->locationCount(), 0u);
    // The temporary engine lives until the end of this statement, so both indexes exist at once
    // and cannot share an address by reuse of memory.
    EXPECT_NE (std::make_unique<VedizurProcessor>()->nordResolver, engine->nordResolver);
}

TEST (VedizurProcessor, EveryLayerStartsEmptyOnOmniOverTheWholeKeyboard)
{
    auto engine = std::make_unique<VedizurProcessor>();

    for (int l = 0; l < VedizurProcessor::numLayers; ++l)
    {
        SCOPED_TRACE ("layer " + std::to_string (l));
        const auto i = (size_t) l;
        EXPECT_EQ (engine->noteLo[i].load(), 0);
        EXPECT_EQ (engine->noteHi[i].load(), 127);
        EXPECT_EQ (engine->midiCh[i].load(), 0);
        EXPECT_FALSE (engine->midiChUser[i]);
        EXPECT_TRUE (engine->midiDev[i].isEmpty());
        EXPECT_EQ (engine->cor[i], -1);
        EXPECT_FLOAT_EQ (engine->layers[i].velocityLut[0], 0.05f);
        // The curve is 0.05 + 0.95 * (v / 127)^2. For 64 that is 0.05 + 0.95 * 0.254, about 0.291;
        // the ends give 0.05 and 1.
        EXPECT_FLOAT_EQ (engine->layers[i].velocityLut[64], 0.05f + 0.95f * (64.0f / 127.0f) * (64.0f / 127.0f));
        EXPECT_FLOAT_EQ (engine->layers[i].velocityLut[127], 1.0f);
        EXPECT_EQ (engine->categoryGain[i].load(), 1.0f);
        // -1 matches no real choice, so the first value a block compares with it counts as a
        // change, even choice 0.
        EXPECT_EQ (engine->lastRotaryChoice[i].value.load(), -1);
        EXPECT_EQ (engine->lastOrganSustain[i].value.load(), -1);
        EXPECT_EQ (engine->lastInstrumentSustain[i].value.load(), -1);
        EXPECT_EQ (engine->lastSoundFontSustain[i].value.load(), -1);
        EXPECT_EQ (engine->lastNordSustain[i].value.load(), -1);
        EXPECT_FALSE (engine->restorePending[i].load());
        EXPECT_TRUE (engine->layers[i].on->get());
    }

    for (int s = 0; s < VedizurProcessor::numInsertSlots; ++s)
        EXPECT_EQ (engine->insertRoute[(size_t) s].load(), 0) << "slot " << s;

    EXPECT_EQ (engine->selectedLayer.load(), -1);
    EXPECT_EQ (engine->externalReverbSlot.load(), -1);
    EXPECT_EQ (engine->layersWithContent.load(), 0u);
    EXPECT_TRUE (engine->forcedMidiDevices.isEmpty());
    EXPECT_EQ (belvarion::velocity::toString (engine->velCustomCurve), "1:1,127:127");
    EXPECT_FALSE (engine->requiresSuspensionForStateCapture());
}

TEST (VedizurProcessor, AcceptsOnlyAStereoMainOutput)
{
    auto engine = std::make_unique<VedizurProcessor>();
    juce::AudioProcessor::BusesLayout layout;

    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_TRUE (engine->isBusesLayoutSupported (layout));

    // Replaced in place, so the layout still has exactly one output bus and only its channel set
    // differs.
    layout.outputBuses.getReference (0) = juce::AudioChannelSet::mono();
    EXPECT_FALSE (engine->isBusesLayoutSupported (layout));

    layout.outputBuses.getReference (0) = juce::AudioChannelSet::create5point1();
    EXPECT_FALSE (engine->isBusesLayoutSupported (layout));
}

TEST (VedizurProcessor, DeletingThroughTheChangeBroadcasterFreesTheWholeEngine)
{
    bool pluginDeleted = false;

    struct Watched : belvarion::test::FakePluginInstance
    {
        explicit Watched (bool& flag) : FakePluginInstance ("Watched", {}), deleted (flag) {}
        ~Watched() override { deleted = true; }
        // A reference to the test's local flag, which is declared first and so outlives the plugin
        // that sets it.
        bool& deleted;
    };

    auto* engine = new VedizurProcessor();
    engine->insertPlugins[57] = std::make_unique<Watched> (pluginDeleted);

    juce::ChangeBroadcaster* asBroadcaster = engine;
    // Both sides are cast to void* because comparing the typed pointers would first convert the
    // engine to its base and find them equal.
    EXPECT_NE (static_cast<void*> (asBroadcaster), static_cast<void*> (engine)) << "the second base sits further in";
    // The pointer is not the start of the allocation. Only a virtual destructor in this base runs
    // the whole engine's destructor, and with it the one of the plugin in slot 57.
    delete asBroadcaster;

    EXPECT_TRUE (pluginDeleted);
}

TEST (VedizurProcessor, EditorComesFromTheInstalledFactory)
{
    auto engine = std::make_unique<VedizurProcessor>();
    EXPECT_EQ (engine->createEditor(), nullptr);

    // Static, so that the lambda can write to it without a capture.
    static VedizurProcessor* askedFor = nullptr;
    VedizurProcessor::setEditorFactory ([] (VedizurProcessor& e) -> juce::AudioProcessorEditor* {
        askedFor = &e;
        return nullptr;
    });

    engine->createEditor();
    EXPECT_EQ (askedFor, engine.get());
    // Left installed, the factory would answer for the engines of later tests in the same process.
    VedizurProcessor::setEditorFactory (nullptr);
}

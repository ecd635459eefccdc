// Hosted instruments in a layer: which plug-ins count as instruments, the one sampler family's buses, states on
// fresh choices and restores, a restore whose plug-in fails, the scratch buffer, the removal, and the sound of an
// installed instrument through the engine.

#include "tests/engine/HostedPluginRig.h"

using namespace belvarion::test;
using namespace belvarion::test::hosted;

// Each case first puts a working instrument in layer 4 and then loads a candidate over it. A
// refused candidate must be deleted and reported once, with the first instrument still in place.
TEST (InstrumentPluginLoading, OnlyAPlugInThatIsReallyAnInstrumentIsInstalledAndAFailureKeepsTheLayersInstrument)
{
    struct Case
    {
        const char* what;
        FakePluginSpec spec;
        const char* message; // null: installs
    };

    // Neither its own declaration nor its category calls this an instrument; what remains is its
    // shape, with no inputs, MIDI and outputs, and that is enough.
    auto undeclared = instrumentSpec ("Sem Papel");
    undeclared.declaredInstrument = false;
    undeclared.category = "Fx";

    // Taking MIDI does not turn an effect into an instrument while it has audio inputs.
    auto effectWithInputs = effectSpec ("Eco");
    effectWithInputs.acceptsMidi = true;

    // The second argument is the number of output channels, here none.
    auto silent = instrumentSpec ("Mudo", 0);

    auto deaf = instrumentSpec ("Surdo");
    deaf.acceptsMidi = false;

    // The message tells which rule applied. With the category Synth it counts as an instrument and
    // is refused for its missing outputs; were the category ignored, it would be refused as an
    // effect.
    auto byCategory = instrumentSpec ("Categoria Synth", 0);
    byCategory.declaredInstrument = false;
    byCategory.category = "Synth";

    // This one passes the checks on its role and fails in prepare, while the next never exists as
    // an instance. Both must leave the layer just as untouched as a refusal.
    auto failingPrepare = instrumentSpec ("Quebra No Prepare");
    failingPrepare.throwOnPrepare = true;

    auto notCreated = instrumentSpec ("Nao Criado");
    notCreated.creationError = "modulo ausente";

    const Case cases[] = {
        { "no inputs, MIDI and outputs make an instrument of an undeclared plug-in", undeclared, nullptr },
        { "an effect chosen as an instrument", effectWithInputs, "Plugin validado como efeito, nao instrumento" },
        { "a declared instrument without outputs", silent, "Instrumento nao oferece saida de audio" },
        { "a declared instrument that takes no MIDI", deaf, "Instrumento nao aceita MIDI" },
        { "a category that declares an instrument", byCategory, "Instrumento nao oferece saida de audio" },
        { "a plug-in that throws while preparing", failingPrepare, "Plugin falhou durante prepare/restore" },
        { "a plug-in the format could not create", notCreated, "modulo ausente" },
    };

    for (const auto& c : cases)
    {
        // A fresh rig for each case, so that the list of untold failures further down holds this
        // case's failure and nothing from an earlier one.
        PluginRig rig;
        LogCapture log;
        const auto first = rig.host.add (instrumentSpec ("Primeiro"));
        ASSERT_TRUE (rig.loadInstrument (4, first).ok);

        const auto candidate = rig.host.add (c.spec);
        // Taken with the first instrument already installed, so returning to this number means the
        // candidate is gone and the first one is not.
        const int liveBefore = FakeHostedPlugin::liveInstances();
        const auto outcome = rig.loadInstrument (4, candidate);

        if (c.message == nullptr)
        {
            EXPECT_TRUE (outcome.ok) << c.what << ": " << outcome.message;
            ASSERT_NE (rig.instrumentOf (4), nullptr) << c.what;
            EXPECT_EQ (rig.instrumentOf (4)->getName(), c.spec.name) << c.what;
            continue;
        }

        EXPECT_FALSE (outcome.ok) << c.what;
        EXPECT_EQ (outcome.message, c.message) << c.what;
        // Exactly one callback: a failure must not be reported twice or be left unreported.
        EXPECT_EQ (outcome.calls, 1) << c.what;
        ASSERT_NE (rig.instrumentOf (4), nullptr) << c.what;
        EXPECT_EQ (rig.instrumentOf (4)->getName(), "Primeiro") << c.what << ": the layer keeps what it played";
        EXPECT_EQ (FakeHostedPlugin::liveInstances(), liveBefore) << c.what << ": the refused instance is deleted";
        // A flag left raised here would make the layer look as if it were still loading.
        EXPECT_FALSE (rig.engine->instrumentLoadPending[4]) << c.what;

        // Kept for the screen, which names the channel, the plug-in and the reason.
        const std::vector<belvarion::engine::LayerLoadFailure> told { { 4, c.spec.name, c.message } };
        // The whole list is compared, so it must hold one entry: layer index 4, the plug-in's name
        // and the same reason the callback gave.
        EXPECT_EQ (rig.engine->takeUntoldLoadFailures(), told) << c.what;

        if (c.spec.creationError.isNotEmpty())
        {
            EXPECT_TRUE (log.all().contains ("PLUGIN: falha ao criar instrumento Nao Criado: modulo ausente"));
        }
    }
}

TEST (InstrumentPluginLoading, TheSamplerFamilyKeepsOnlyItsMainOutputWhateverTheLetterCase)
{
    struct Case { const char* name; bool onlyMain; };
    const Case cases[] = { { "KONTAKT 7", true }, { "Kontakt Player", true }, { "Amostrador Grande", false } };

    for (const auto& c : cases)
    {
        PluginRig rig;
        auto spec = instrumentSpec (c.name);
        // Seven extra buses and the main one make the 8 output buses expected below.
        spec.extraOutputBuses = 7;
        ASSERT_TRUE (rig.loadInstrument (0, rig.host.add (spec)).ok) << c.name;

        auto* plugin = rig.instrumentOf (0);
        ASSERT_NE (plugin, nullptr);
        ASSERT_EQ (plugin->getBusCount (false), 8);
        EXPECT_TRUE (plugin->getBus (false, 0)->isEnabled()) << c.name;

        // Bus 0 is the main output and was checked above. For the two family names buses 1 to 7
        // must be off; for the other sampler all of them stay on.
        for (int bus = 1; bus < 8; ++bus)
            EXPECT_EQ (plugin->getBus (false, bus)->isEnabled(), ! c.onlyMain) << c.name << " bus " << bus;
    }
}

TEST (InstrumentPluginLoading, AFreshChoiceIgnoresAStateARestoreAppliesItsOwn)
{
    PluginRig rig;
    const auto d = rig.host.add (instrumentSpec ("Com Estado"));
    const auto state = bytes ({ 7, 1, 9 });

    // The third argument marks a fresh choice. A state is passed on purpose, to show that it is
    // not handed to the plug-in.
    ASSERT_TRUE (rig.loadInstrument (0, d, true, &state).ok);
    EXPECT_EQ (rig.instrumentOf (0)->stateGiven.getSize(), 0u) << "a fresh choice starts from the plug-in's own sound";

    // Same plug-in and same state as before, with just the fresh-choice flag turned off, so the
    // flag alone decides whether the state is applied.
    ASSERT_TRUE (rig.loadInstrument (1, d, false, &state).ok);
    EXPECT_EQ (rig.instrumentOf (1)->stateGiven, state);

    // The pointer is not null but the block has no bytes; the load has to succeed as if no state
    // had been given.
    const juce::MemoryBlock empty;
    ASSERT_TRUE (rig.loadInstrument (2, d, false, &empty).ok);
    EXPECT_EQ (rig.instrumentOf (2)->stateGiven.getSize(), 0u) << "an empty block is no state";

    // The installation names the layer and marks it as holding content.
    const juce::ScopedLock names (rig.engine->namesLock);
    // The names are strings shared under namesLock, so the lock is held while they are read.
    EXPECT_EQ (rig.engine->layers[1].vstName, "Com Estado");
    EXPECT_EQ (rig.engine->layers[1].vstId, d.createIdentifierString());
    // Bit n stands for layer n, so layer 1 is the value 2.
    EXPECT_NE (rig.engine->layersWithContent.load() & (1u << 1), 0u);
    EXPECT_TRUE (rig.engine->instrumentPrepared[1].load());
    // No block is processed in this test, so the flag is read just as the installation left it.
    EXPECT_TRUE (rig.engine->instrumentPitchResetPending[1].load());
}

TEST (InstrumentPluginLoading, ARestoreWhosePlugInFailsLeavesTheLayerEmptyPendingAndWritesTheSavedIdentityBack)
{
    PluginRig rig;
    auto spec = instrumentSpec ("Falha Ao Preparar");
    // The identifier is known and the instance can be created; the restore breaks only when the
    // plug-in is prepared.
    spec.throwOnPrepare = true;
    const auto d = rig.host.add (spec);
    const auto state = bytes ({ 1, 2, 3, 4 });

    juce::XmlElement document ("VEDIZUR2");
    document.setAttribute ("transposeSchema", 1);
    auto* layer = document.createNewChildElement ("LAYER");
    layer->setAttribute ("index", 6);
    layer->setAttribute ("vstId", d.createIdentifierString());
    layer->setAttribute ("vstState", state.toBase64Encoding());
    rig.restore (document);

    // Checked before any message is pumped, as the plug-in is created asynchronously and the
    // restore returns before it exists.
    EXPECT_TRUE (rig.engine->hasStateRestoreLoadInFlight()) << "the plug-in is being created";
    // Waits for a creation as well as for the end of the load; without the first condition, a load
    // that had not started would look like one that had finished.
    ASSERT_TRUE (pumpUntil ([&] { return rig.host.format->creations > 0 && ! rig.engine->hasStateRestoreLoadInFlight(); }, 5000));

    EXPECT_EQ (rig.instrumentOf (6), nullptr);
    EXPECT_TRUE (rig.engine->restorePending[6].load());
    EXPECT_TRUE (rig.engine->hasPendingStateRestore());
    // A pending layer does not count as holding content: bit 6, the value 64, stays clear.
    EXPECT_EQ (rig.engine->layersWithContent.load() & (1u << 6), 0u);

    const auto saved = rig.capture();
    // No instrument is left to ask, so identifier and state must come from the kept restore data.
    // That is how a session saved after the failure can still bring the plug-in back later.
    const auto* written = PluginRig::layerElement (*saved, 6);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("vstId"), d.createIdentifierString());
    EXPECT_EQ (written->getStringAttribute ("vstState"), state.toBase64Encoding());
}

// A choice made while a layer waits for its saved plug-in replaces what the layer waits for, so a
// save made before the new instrument arrives already names the new one.
TEST (InstrumentPluginLoading, ChoosingAnInstrumentWhileTheRestoreIsPendingRetargetsTheRestore)
{
    PluginRig rig;
    const auto chosen = rig.host.add (instrumentSpec ("Escolhido"));

    juce::XmlElement document ("VEDIZUR2");
    auto* layer = document.createNewChildElement ("LAYER");
    layer->setAttribute ("index", 2);
    // This identifier belongs to no registered plug-in, which leaves the layer pending.
    layer->setAttribute ("vstId", "FakeFormat-Inexistente-1-2");
    layer->setAttribute ("vstState", bytes ({ 5, 5 }).toBase64Encoding());
    rig.restore (document);
    ASSERT_TRUE (rig.engine->restorePending[2].load());

    // Holding the creation opens the gap between request and installation in which the save below
    // is taken.
    rig.host.format->holdCreations = true;
    Outcome outcome;
    ASSERT_TRUE (rig.engine->loadInstrumentPlugin (2, chosen, true, nullptr, recordInto (outcome)));

    const auto saved = rig.capture();
    const auto* written = PluginRig::layerElement (*saved, 2);
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("vstId"), chosen.createIdentifierString());
    // The old state belonged to the other plug-in, so it must not be written beside the new
    // identifier.
    EXPECT_EQ (written->getStringAttribute ("vstState"), "");

    rig.host.format->holdCreations = false;
    rig.host.format->deliverHeld();
    // Delivering the held creation does not by itself finish the load; the callback marks the
    // point where the result can be checked.
    ASSERT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 5000));
    EXPECT_TRUE (outcome.ok);
    EXPECT_FALSE (rig.engine->restorePending[2].load());
    EXPECT_FALSE (rig.engine->hasPendingStateRestore());
}

// The newest content of a layer wins, whatever the order of arrival: the instrument is requested
// first, the organ is loaded while the creation is held, and the late instance must be dropped.
TEST (InstrumentPluginLoading, ContentLoadedWhileTheInstrumentIsBeingCreatedWinsAndTheInstrumentNeverLands)
{
    PluginRig rig;
    const auto d = rig.host.add (instrumentSpec ("Tarde Demais"));
    rig.host.format->holdCreations = true;

    Outcome outcome;
    ASSERT_TRUE (rig.engine->loadInstrumentPlugin (3, d, true, nullptr, recordInto (outcome)));
    ASSERT_TRUE (rig.engine->loadSolmeaOrganIntoLayer (3, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));

    rig.host.format->deliverHeld();
    // There is no callback to wait for, since the expected result is that none comes, so the test
    // pumps for a fixed time instead.
    pumpMessages (100);

    // A load overtaken by newer content ends silently, neither as a success nor as a failure, so a
    // caller cannot count on being called back.
    EXPECT_EQ (outcome.calls, 0);
    EXPECT_EQ (rig.instrumentOf (3), nullptr);
    EXPECT_TRUE (rig.engine->solmeaOrgan[3].load());
}

TEST (InstrumentPluginLoading, TheScratchBufferGrowsForTheWidestInstrumentAndNeverShrinks)
{
    PluginRig rig;
    ASSERT_TRUE (rig.loadInstrument (0, rig.host.add (instrumentSpec ("Dois Canais", 2))).ok);
    ASSERT_TRUE (rig.loadInstrument (1, rig.host.add (instrumentSpec ("Oito Canais", 8))).ok);

    // The widest instrument decides, here 8 channels.
    EXPECT_EQ (rig.engine->instrumentScratchChannels, 8);
    EXPECT_GE (rig.engine->instrumentScratchFrames, 8192);
    EXPECT_EQ (rig.engine->instrumentScratch.getNumChannels(), 8);

    // The wide instrument goes and a stereo one arrives, so a size recomputed from the instruments
    // now installed would fall to 2.
    rig.engine->clearInstrumentPlugin (1);
    EXPECT_EQ (rig.instrumentOf (1), nullptr);
    ASSERT_TRUE (rig.loadInstrument (2, rig.host.add (instrumentSpec ("Mais Dois", 2))).ok);
    EXPECT_EQ (rig.engine->instrumentScratchChannels, 8) << "removing the wide one gives nothing back";
    EXPECT_GE (rig.engine->instrumentScratchFrames, 8192);
}

TEST (InstrumentPluginLoading, RemovingTheInstrumentReleasesItAndTheLayerKeepsTheContentItStillHas)
{
    PluginRig rig;
    ASSERT_TRUE (rig.loadInstrument (5, rig.host.add (instrumentSpec ("Removivel"))).ok);
    auto* plugin = rig.instrumentOf (5);
    ASSERT_NE (plugin, nullptr);

    std::vector<std::pair<int, juce::AudioPluginInstance*>> announced;
    // Records which layer and which instance the engine announces. The pointer is only compared
    // afterwards, as the plug-in is deleted by then.
    rig.engine->onHostedPluginWillRetire = [&] (VedizurProcessor::HostedPluginLocation where, int index, juce::AudioPluginInstance* p)
    {
        EXPECT_EQ (where, VedizurProcessor::HostedPluginLocation::instrument);
        announced.emplace_back (index, p);
    };

    // The built-in organ's flag stands for content the layer holds besides the instrument.
    rig.engine->solmeaOrgan[5].store (true);
    // Nothing else holds this instrument, so it must be gone when the call returns, without a
    // reclaim asked for by the test.
    const int live = FakeHostedPlugin::liveInstances();
    rig.engine->clearInstrumentPlugin (5);

    ASSERT_EQ (announced.size(), 1u);
    EXPECT_EQ (announced[0].first, 5);
    EXPECT_EQ (announced[0].second, plugin);
    EXPECT_EQ (FakeHostedPlugin::liveInstances(), live - 1);
    // The content bit follows everything the layer holds: the organ's flag keeps bit 5 set
    // although the instrument is gone.
    EXPECT_NE (rig.engine->layersWithContent.load() & (1u << 5), 0u);

    rig.engine->solmeaOrgan[5].store (false);
    // The second call finds no instrument but still has to work out the content bit again, now
    // without the organ, so bit 5 clears.
    rig.engine->clearInstrumentPlugin (5);
    EXPECT_EQ (rig.engine->layersWithContent.load() & (1u << 5), 0u);
    EXPECT_EQ (announced.size(), 1u) << "an empty layer announces nothing";
}

TEST (InstrumentPluginLoading, AnInstalledInstrumentSoundsThroughTheEngineOnItsLayer)
{
    PluginRig rig;
    ASSERT_TRUE (rig.loadInstrument (0, rig.host.add (instrumentSpec ("Seno"))).ok);

    juce::AudioBuffer<float> buffer (2, 256);
    float peak = 0.0f;

    for (int block = 0; block < 20; ++block)
    {
        juce::MidiBuffer midi;

        // One note-on at the first frame of the first block; it keeps sounding through the other
        // blocks, since no note-off follows.
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

        buffer.clear();
        rig.engine->processBlock (buffer, midi);
        peak = std::max (peak, buffer.getMagnitude (0, 0, 256));
    }

    EXPECT_GT (peak, 0.05f);
    // Together with the peak this ties the sound to the plug-in: the engine really called it.
    EXPECT_GT (rig.instrumentOf (0)->processCalls.load(), 0);
}

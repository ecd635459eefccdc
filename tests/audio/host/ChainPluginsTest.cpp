// Hosted plug-ins in the chain slots, through a plug-in format of the tests' own: the load transaction's commit and
// what it replaces, the newer request winning, quarantine at the request and during the load, the slot roles, a
// refused state, an instance that cannot be made, a refusing graph, a wiring that fails and is rolled back, and a
// slot whose earlier node still retires.

#include "audio/host/ChainHost.h"
#include "audio/host/ChainStateXml.h"
#include "tests/audio/host/HostTestSupport.h"
#include "tests/support/FakePluginFormat.h"
#include "tests/support/Text.h"
#include "midi/MidiMappingState.h"

#include <set>
#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::host;
using belvarion::audiohost::ChainHost;
using belvarion::audiohost::NodeID;

namespace
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    /** A chain over a prepared graph with its fixed nodes, the fake format, and an owner that records what the
        chain asks of it. */
    struct PluginChainRig : ChainHost::Owner
    {
        // Prepares the graph, adds the fixed nodes, then builds the chain over them and wires it
        // once. Tests therefore start with seven nodes, empty slots and the pads already routed.
        PluginChainRig()
        {
            graph.setPlayConfigDetails (2, 2, 48000.0, 256);
            graph.prepareToPlay (48000.0, 256);
            fixed.audioInput = add (std::make_unique<IO> (IO::audioInputNode));
            fixed.audioOutput = add (std::make_unique<IO> (IO::audioOutputNode));
            fixed.midiInput = add (std::make_unique<IO> (IO::midiInputNode));
            fixed.master = add (std::make_unique<ProbeProcessor> (2, 2, false, "Master"));
            fixed.ombrast = add (std::make_unique<ProbeProcessor> (2, 2, false, "Ombrast"));
            fixed.pad = add (std::make_unique<ProbeProcessor> (0, 2, false, "Pad"));
            fixed.padSynth = add (std::make_unique<ProbeProcessor> (0, 2, true, "Pad Synth"));

            // The format manager takes ownership in addFormat; the rig's own pointer is just
            // borrowed, to hold, deliver and count creations.
            format = new FakePluginFormat();
            formats.addFormat (format);
            // The chain works on the rig's own graph, list and problems, so a test can change
            // problems after this point and the chain sees it. The rig also passes itself as the
            // owner that receives the callbacks.
            chain = std::make_unique<ChainHost> (graph, known, formats, problems, authorised, false, *this);
            chain->setFixedNodes (fixed, nullptr, nullptr, nullptr);
            chain->rebuildGraphConnections();
        }

        // The chain goes first, while the graph and the owner's overrides still work. Left to
        // member destruction it would outlive alerts, editorsShown and the leaving lists, which
        // are declared after it and which its callbacks write to.
        ~PluginChainRig() override
        {
            chain.reset();
            graph.releaseResources();
            graph.clear();
        }

        NodeID add (std::unique_ptr<juce::AudioProcessor> p) { return graph.addNode (std::move (p))->nodeID; }

        /** Offers a plug-in to the list and the format; returns its description. */
        juce::PluginDescription offer (const FakePluginSpec& kind)
        {
            // The format must know the kind to create it, and the list must hold its description.
            // Tests compare slots against the identifier string made from this same description.
            const auto d = format->add (kind);
            known.addType (d);
            return d;
        }

        /** Loads and waits for the completion (the format always completes on a later message-loop turn). */
        void load (int slot, const juce::PluginDescription& d, const juce::MemoryBlock* state = nullptr, bool user = false)
        {
            // The generation tells whether the request was accepted. A request refused on the spot
            // leaves it unchanged and nothing is pending, so there is no wait; otherwise the pump
            // runs until the pending ID empties or the time limit ends. Tests that hold creations
            // call loadPlugin directly, since a held one would keep this waiting for the full
            // limit.
            const auto before = chain->slot (slot).loadGeneration;
            chain->loadPlugin (slot, d, state, user, user);

            if (chain->slot (slot).loadGeneration != before)
                pumpUntil ([this, slot] { return chain->slot (slot).pendingPluginId.isEmpty(); }, 5000);
        }

        juce::AudioProcessor* processorIn (int slot)
        {
            // An empty slot has the default NodeID, which no graph node carries, so the lookup
            // gives null and so does this method.
            auto* node = graph.getNodeForId (chain->slot (slot).nodeId);
            return node != nullptr ? node->getProcessor() : nullptr;
        }

        juce::PropertiesFile* chainSettings() override { return settings.properties.get(); }
        void showSlotEditor (int slot) override { editorsShown.add (slot); }
        // Records the node and, at the same index in leavingWithLockFree, whether another thread
        // could have taken the handshake lock during the callback.
        void nodeLeaving (NodeID node) override
        {
            leaving.push_back (node);

            // Whether a MIDI callback (another thread) could take the live handshake now.
            bool free = false;
            // The probe needs its own thread: a JUCE CriticalSection is re-entrant, so trying it
            // from here would succeed even if this thread already held it.
            std::thread probe ([&free]
            {
                auto& lock = BelvarionMidiMapping::liveHandshakeLock();
                // tryEnter returns at once. A blocking enter would deadlock with the join below if
                // the caller held the lock.
                free = lock.tryEnter();

                if (free)
                    lock.exit();
            });
            // Joining comes before free is read, since the probe writes to it by reference.
            probe.join();
            leavingWithLockFree.push_back (free);
        }
        void showPluginAlert (const juce::String& title, const juce::String& message) override { alerts.add (title + "|" + message); }
        double deviceSampleRate() override { return 48000.0; }
        int deviceBlockSize() override { return 256; }

        // Reads the ID from the settings as a restart would find it, not from the live slot. The
        // text "<sem cadeia>" means no chain could be read; an empty result means the slot is
        // saved as empty or has no entry.
        juce::String savedSlotId (int slot)
        {
            const auto xml = settings.properties->getXmlValue ("chain");
            auto state = belvarion::audiohost::ChainStateXml::fromXml (xml.get());

            if (! state.has_value())
                return "<sem cadeia>";

            for (auto& entry : state->slots)
                if (entry.index == slot)
                    return entry.id;

            return {};
        }

        LogCapture log;
        ScratchSettings settings;
        juce::AudioProcessorGraph graph;
        belvarion::audiohost::FixedGraphNodes fixed;
        juce::KnownPluginList known;
        juce::AudioPluginFormatManager formats;
        juce::StringArray problems;
        std::atomic<bool> authorised { false };
        FakePluginFormat* format = nullptr;
        std::unique_ptr<ChainHost> chain;
        juce::StringArray alerts;
        juce::Array<int> editorsShown;
        std::vector<NodeID> leaving;
        // Runs parallel to leaving, one entry per callback.
        std::vector<bool> leavingWithLockFree;
    };

    FakePluginSpec effect (const char* name, float offset = 0.0f)
    {
        FakePluginSpec k;
        k.name = name;
        k.offset = offset;
        return k;
    }
}

TEST (ChainPlugins, AChosenEffectTakesTheSlotOnlyWhenItsCompletionCommits)
{
    PluginChainRig rig;
    const auto d = rig.offer (effect ("Eco"));
    const auto id = d.createIdentifierString();
    // Completions now wait for deliverHeld, which opens a window to look at the slot between
    // request and commit.
    rig.format->holdCreations = true;
    rig.chain->loadPlugin (1, d, nullptr, true, true);

    // In flight: the empty slot already names the plug-in, so a save made now keeps it.
    auto& slot = rig.chain->slot (1);
    EXPECT_EQ (slot.nodeId, NodeID());
    EXPECT_EQ (slot.pendingPluginId, id);
    EXPECT_EQ (slot.preservedPluginId, id);
    // Saving in mid-load must write the requested ID although no node exists yet; otherwise
    // quitting at this moment would lose the choice.
    ASSERT_TRUE (rig.chain->saveChainState());
    EXPECT_EQ (rig.savedSlotId (1), id);

    // Gives the message loop time to bring the request to the format. The creation stays held, so
    // nothing is committed yet.
    pumpMessages (30);
    ASSERT_EQ (rig.format->heldCount(), 1);
    rig.format->deliverHeld (1);

    ASSERT_NE (slot.nodeId, NodeID());
    EXPECT_EQ (slot.slotId, id);
    EXPECT_TRUE (slot.pendingPluginId.isEmpty());
    // The preserved ID stands in for a plug-in that is not loaded; once the node is there, slotId
    // takes over.
    EXPECT_TRUE (slot.preservedPluginId.isEmpty());
    // The slot's atomic pointer and the graph's node must name the same processor, or code using
    // the pointer would act on something that is not playing.
    EXPECT_EQ (slot.processor.load(), rig.processorIn (1));
    EXPECT_TRUE (slot.openEditorButton.isEnabled());
    // Exactly one entry: the editor opens once, for the slot that was loaded.
    EXPECT_EQ (rig.editorsShown, juce::Array<int> ({ 1 }));
    EXPECT_TRUE (rig.alerts.isEmpty());
    EXPECT_TRUE (rig.chain->lastWiredEdges().contains ("effect_to_master")) << rig.chain->lastWiredEdges().joinIntoString (",");
    EXPECT_EQ (rig.savedSlotId (1), id) << "saved after success";
    EXPECT_TRUE (rig.graph.isConnected (slot.nodeId, rig.fixed.master));
}

TEST (ChainPlugins, OnlyTheNewestRequestCommitsAndTheReplacedContentLeavesWithItsEditor)
{
    PluginChainRig rig;
    const auto first = rig.offer (effect ("Primeiro"));
    const auto a = rig.offer (effect ("A"));
    const auto b = rig.offer (effect ("B"));

    // Gives slot 2 content of its own, so that the test can follow what happens to it when a later
    // request replaces it.
    rig.load (2, first);
    const auto firstNode = rig.chain->slot (2).nodeId;
    ASSERT_NE (firstNode, NodeID());

    // A then B before either completes, then A again: only the last request may commit.
    rig.format->holdCreations = true;
    rig.chain->loadPlugin (2, a, nullptr, false, false);
    rig.chain->loadPlugin (2, b, nullptr, false, false);
    pumpMessages (30);
    EXPECT_EQ (rig.chain->slot (2).nodeId, firstNode) << "the previous content plays on meanwhile";
    EXPECT_EQ (rig.chain->slot (2).pendingPluginId, b.createIdentifierString());
    // Delivers the completions for A and B together. A's request was overtaken by B's, so its
    // instance is dropped and just B reaches the slot.
    rig.format->deliverHeld (2);

    EXPECT_EQ (rig.processorIn (2)->getName(), "B");
    EXPECT_EQ (rig.graph.getNodeForId (firstNode), nullptr);
    ASSERT_FALSE (rig.leaving.empty());
    // The set folds repeated reports of one node together: what matters is that firstNode was
    // reported and no other node was.
    EXPECT_EQ (std::set<NodeID> (rig.leaving.begin(), rig.leaving.end()), std::set<NodeID> ({ firstNode })) << "its editor and window go first";
    EXPECT_TRUE (rig.leavingWithLockFree.front()) << "an editor's teardown never holds up a MIDI callback";
    // Primeiro, A and B were each created once. Being overtaken does not stop a creation that is
    // under way; it is the result that gets discarded.
    EXPECT_EQ (rig.format->creations, 3);
    // Seven fixed nodes plus B. A ninth would be either the replaced plug-in or the discarded A.
    EXPECT_EQ (rig.graph.getNumNodes(), 7 + 1) << "the dropped instance never joined the graph";

    // An unload cancels what is in flight.
    rig.chain->loadPlugin (2, a, nullptr, false, false);
    pumpMessages (30);
    ASSERT_TRUE (rig.chain->unloadSlot (2));
    // The completion arrives after the unload and must not fill the slot again, so the node count
    // stays at seven.
    rig.format->deliverHeld (1);
    EXPECT_EQ (rig.chain->slot (2).nodeId, NodeID());
    EXPECT_EQ (rig.graph.getNumNodes(), 7);
}

TEST (ChainPlugins, AQuarantinedPlugInIsRefusedAtTheRequestAndDuringTheLoad)
{
    PluginChainRig rig;
    const auto d = rig.offer (effect ("Suspeito"));

    // Added in upper case while the log below shows the plug-in's own spelling, so the quarantine
    // match has to ignore case.
    rig.problems.add (d.fileOrIdentifier.toUpperCase());
    rig.chain->loadPlugin (1, d, nullptr, true, true);
    pumpMessages (30);
    EXPECT_TRUE (rig.log.has ("PLUGIN LOAD: pedido bloqueado por quarentena fake:Suspeito"));
    // The refusal comes before the format is asked, so none of the plug-in's code is run to create
    // it.
    EXPECT_EQ (rig.format->creations, 0);
    EXPECT_TRUE (rig.alerts.isEmpty()) << "whatever the flags";
    // Unlike a failed creation, a quarantined request leaves no ID behind, so a save would not
    // bring the plug-in back at the next start.
    EXPECT_TRUE (rig.chain->slot (1).preservedPluginId.isEmpty());

    rig.problems.clear();
    rig.format->holdCreations = true;
    rig.chain->loadPlugin (1, d, nullptr, true, true);
    pumpMessages (30);
    // The request passed the first check with an empty list. Adding the entry while the creation
    // is held shows that the list is consulted again before the commit.
    rig.problems.add (d.fileOrIdentifier);
    rig.format->deliverHeld (1);

    EXPECT_TRUE (rig.log.has ("PLUGIN LOAD: candidato entrou em quarentena durante carga fake:Suspeito"));
    EXPECT_EQ (rig.chain->slot (1).nodeId, NodeID());
    EXPECT_TRUE (rig.chain->slot (1).pendingPluginId.isEmpty());
    // The instance had been created by then, but it must not have joined the graph.
    EXPECT_EQ (rig.graph.getNumNodes(), 7);
    EXPECT_TRUE (rig.alerts.isEmpty());
}

TEST (ChainPlugins, EachSlotTakesOnlyItsRole)
{
    struct Case
    {
        int slot;
        int ins, outs;
        bool midi, instrument;
        const char* category;
        const char* reason;   // empty: the plug-in is taken
    };

    // The role comes from more than the declared flag. No audio input, with MIDI and an output,
    // counts as an instrument even in category Fx, as in { 2, 0, 2, true, false, "Fx" }; the same
    // shape undeclared is accepted in slot 0. A category of "Instrument|Synth" is enough to refuse
    // a 2-in, 2-out plug-in as an effect. Without MIDI or a declaration, 0-in, 2-out counts as an
    // effect and fails for its missing input.
    const Case cases[] = {
        { 0, 2, 2, false, false, "", "o plugin foi identificado como efeito, não instrumento" },
        { 0, 2, 2, true, false, "Fx", "o plugin foi identificado como efeito, não instrumento" },
        { 1, 0, 2, true, true, "", "o plugin foi identificado como instrumento, não efeito" },
        { 1, 2, 2, false, false, "Instrument|Synth", "o plugin foi identificado como instrumento, não efeito" },
        { 2, 0, 2, true, false, "Fx", "o plugin foi identificado como instrumento, não efeito" },
        { 0, 0, 0, true, true, "", "o instrumento não oferece saída de áudio" },
        { 0, 0, 2, false, true, "", "o instrumento não aceita MIDI" },
        { 2, 0, 2, false, false, "", "o efeito precisa oferecer entrada e saída de áudio" },
        { 3, 2, 0, false, false, "", "o efeito precisa oferecer entrada e saída de áudio" },
        { 0, 0, 2, true, false, "", "" },
        { 0, 2, 2, true, true, "", "" },
        { 3, 2, 2, true, false, "Fx", "" },
        { 1, 1, 1, false, false, "", "" },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        PluginChainRig rig;
        FakePluginSpec k;
        // A new name per case gives each plug-in its own identity, and the name also opens the
        // expected message.
        k.name = "Papel" + juce::String (n++);
        k.inputs = c.ins;
        k.outputs = c.outs;
        k.acceptsMidi = c.midi;
        k.declaredInstrument = c.instrument;
        k.category = c.category;
        const auto d = rig.offer (k);

        // Chosen by the user: a refusal raises the box; restored at start-up it is only logged.
        for (const bool user : { true, false })
        {
            // Both passes share one rig, so what the first one logged or raised has to go before
            // the second is judged.
            rig.alerts.clear();
            rig.log.clear();
            rig.load (c.slot, d, nullptr, user);
            const auto message = k.name + ": " + utf8 (c.reason) + "; o conteudo anterior do slot foi preservado.";

            if (juce::String (c.reason).isEmpty())
            {
                EXPECT_NE (rig.chain->slot (c.slot).nodeId, NodeID()) << k.name;
                // The first pass has filled the slot, and the second exists to compare how
                // refusals are reported, so an accepted plug-in needs no repeat.
                break;
            }

            EXPECT_EQ (rig.chain->slot (c.slot).nodeId, NodeID()) << k.name;
            EXPECT_TRUE (rig.log.has ("PLUGIN LOAD: " + message)) << message;
            // Title and message are joined with "|" by the owner's showPluginAlert. The log line
            // is the same for both passes; just the box depends on the user flag.
            EXPECT_EQ (rig.alerts, user ? juce::StringArray ("Plugin incompativel com o slot|" + message) : juce::StringArray());
            EXPECT_EQ (rig.graph.getNumNodes(), 7);
        }
    }
}

TEST (ChainPlugins, RefusalsKeepWhatTheSlotPlays)
{
    PluginChainRig rig;
    FakePluginSpec synth;
    synth.name = "Sinte";
    synth.inputs = 0;
    synth.acceptsMidi = true;
    synth.declaredInstrument = true;
    // With an instrument in slot 0 the effect in slot 1 has a link on both sides, so a route that
    // is restored halfway would be noticed.
    rig.load (0, rig.offer (synth));
    ASSERT_NE (rig.chain->slot (0).nodeId, NodeID());
    const auto playing = rig.offer (effect ("Tocando"));
    rig.load (1, playing);
    const auto node = rig.chain->slot (1).nodeId;
    ASSERT_NE (node, NodeID());

    auto stateThrows = effect ("Teimoso");
    // Takes effect when a state is applied, which is why the cases below are loaded with one.
    stateThrows.throwOnSetState = true;
    auto cannot = effect ("Ausente");
    cannot.creationError = "arquivo sumiu";
    auto dropsInputs = effect ("Mutante");
    // Passes the role check with its inputs and loses them on being prepared, so the failure
    // surfaces at the wiring step, after the candidate has joined the graph.
    dropsInputs.dropInputsWhenPrepared = true;

    const juce::MemoryBlock state ("abc", 3);

    struct Case { juce::PluginDescription d; const char* log; const char* alert; };
    // The log and the box differ on purpose in two cases: a creation error starts a new line in
    // the box, and previous_route_ok=1, which reports the rollback, is written to the log alone.
    const Case cases[] = {
        { rig.offer (stateThrows), "PLUGIN LOAD: Teimoso: o plugin rejeitou o estado salvo; o plugin anterior foi preservado.",
          "Erro ao restaurar plugin|Teimoso: o plugin rejeitou o estado salvo; o plugin anterior foi preservado." },
        { rig.offer (cannot), "PLUGIN LOAD: Ausente: arquivo sumiu", "Erro ao carregar plugin|Ausente:\narquivo sumiu" },
        { rig.offer (dropsInputs),
          "PLUGIN LOAD: Mutante: a configuração de canais não pode ser ligada ao mixer; o plugin anterior foi preservado. previous_route_ok=1",
          "Erro ao rotear plugin|Mutante: a configuração de canais não pode ser ligada ao mixer; o plugin anterior foi preservado." },
    };

    for (const auto& c : cases)
    {
        rig.alerts.clear();
        rig.load (1, c.d, &state, true);
        EXPECT_TRUE (rig.log.has (utf8 (c.log))) << c.log;
        EXPECT_EQ (rig.alerts, juce::StringArray (utf8 (c.alert)));
        // The same node ID shows that the earlier plug-in was kept in place and not loaded afresh.
        EXPECT_EQ (rig.chain->slot (1).nodeId, node);
        EXPECT_EQ (rig.chain->slot (1).slotId, playing.createIdentifierString());
        EXPECT_TRUE (rig.graph.isConnected (rig.chain->slot (0).nodeId, node)) << "the previous route is back";
        EXPECT_TRUE (rig.graph.isConnected (node, rig.fixed.master));
        // Seven fixed nodes, the instrument and the playing effect make nine. Ten would mean that
        // the refused candidate stayed behind.
        EXPECT_EQ (rig.graph.getNumNodes(), 9);
        EXPECT_EQ (rig.savedSlotId (1), playing.createIdentifierString()) << "saved after the failure";
    }

    // A graph that refuses the node.
    rig.chain->addPluginNode = [] (std::unique_ptr<juce::AudioProcessor>) -> juce::AudioProcessorGraph::Node* { return nullptr; };
    rig.alerts.clear();
    // No state is passed, and the creation itself succeeds, so the null returned by addPluginNode
    // is the one thing that can fail.
    rig.load (1, rig.offer (effect ("Recusado")), nullptr, true);
    EXPECT_TRUE (rig.log.has (utf8 ("PLUGIN LOAD: Recusado: não foi possível inserir o plugin no grafo de áudio.")));
    EXPECT_EQ (rig.alerts, juce::StringArray (utf8 ("Erro ao carregar plugin|Recusado: não foi possível inserir o plugin no grafo de áudio.")));
    EXPECT_EQ (rig.chain->slot (1).nodeId, node);
    EXPECT_EQ (rig.graph.getNumNodes(), 9);
}

TEST (ChainPlugins, AnInstanceThatCannotBeMadeForAnEmptySlotIsKeptForTheNextStart)
{
    PluginChainRig rig;
    auto k = effect ("Dormindo");
    k.creationError = utf8 ("licença não encontrada");
    const auto d = rig.offer (k);
    const juce::MemoryBlock state ("estado", 6);

    // Loaded as a restore, with user false: the slot is empty, the creation fails, and the failure
    // is logged without a box.
    rig.load (1, d, &state, false);
    EXPECT_TRUE (rig.log.has (utf8 ("PLUGIN LOAD: Dormindo: licença não encontrada")));
    EXPECT_TRUE (rig.alerts.isEmpty()) << "a restore only logs";

    const auto& slot = rig.chain->slot (1);
    EXPECT_EQ (slot.nodeId, NodeID());
    // The slot has no node but keeps the ID and the encoded state, so a later save writes them out
    // again and the plug-in can return once it can be created.
    EXPECT_EQ (slot.preservedPluginId, d.createIdentifierString());
    EXPECT_EQ (slot.preservedPluginState, belvarion::audiohost::encodeStateText (state));
    ASSERT_TRUE (rig.chain->saveChainState());
    EXPECT_EQ (rig.savedSlotId (1), d.createIdentifierString());

    // A request without a state keeps the state an earlier one preserved.
    auto other = effect ("Outro");
    other.creationError = "x";
    rig.load (1, rig.offer (other), nullptr, false);
    // The ID stays that of the first plug-in too. ID and state are kept as a pair; taking the new
    // ID alone would attach one plug-in's state to another.
    EXPECT_EQ (slot.preservedPluginId, d.createIdentifierString());
    EXPECT_EQ (slot.preservedPluginState, belvarion::audiohost::encodeStateText (state));
}

TEST (ChainPlugins, ASlotWhoseEarlierNodeStillRetiresTakesNoPlugIn)
{
    PluginChainRig rig;
    const auto d = rig.offer (effect ("Paciente"));
    // Set by hand to an ID the graph does not hold. It imitates a removal that is still waiting,
    // and lets the retry below find the node already gone.
    rig.chain->slot (3).retiringNodeId = NodeID { 4242 };
    rig.chain->loadPlugin (3, d, nullptr, true, true);
    pumpMessages (30);

    EXPECT_TRUE (rig.log.has ("PLUGIN LOAD: slot aguardando retirada segura do no anterior"));
    EXPECT_EQ (rig.format->creations, 0);
    // Unloading is refused as well while the earlier node is retiring, so both ways of changing
    // the slot wait for the same condition.
    EXPECT_FALSE (rig.chain->unloadSlot (3));

    // The tick finds the node gone and frees the slot.
    rig.chain->retryDeferredRemovals();
    EXPECT_EQ (rig.chain->slot (3).retiringNodeId, NodeID());
    // The same request that was refused above now goes through, which shows that nothing else was
    // blocking the slot.
    rig.load (3, d);
    EXPECT_NE (rig.chain->slot (3).nodeId, NodeID());
}

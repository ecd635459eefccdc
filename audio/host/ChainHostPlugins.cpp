// Hosted plug-ins in the chain slots: the guarded load transaction. A slot's previous content plays until a new
// plug-in has passed every check and its wiring has succeeded; every failure leaves the slot as it was and says why.

#include "audio/host/ChainHost.h"
#include "audio/host/ChainStateXml.h"
#include "engine/state/VedizurProcessor.h"
#include "midi/MidiSide.h"
#include "midi/TargetIdentity.h"
#include "plugins/PluginRoles.h"

namespace belvarion::audiohost
{

using BelvarionMidiMapping::liveHandshakeLock;

/** Everything a completion needs, copied when the request is made: the slot may have moved on by the time the
    instance arrives, and only the generation tells. */
struct ChainHost::PluginLoadRequest
{
    // Goes null once the host is destroyed, so the completion lambda can ask for the host without
    // touching freed memory.
    juce::WeakReference<ChainHost> host;
    // Shared with the host through aliveToken, so the flag stays readable for as long as a request
    // exists, whatever has become of the host. completePluginLoad reads it before it goes back to
    // a member.
    std::shared_ptr<std::atomic<bool>> alive;
    int slot = -1;
    juce::PluginDescription description;
    juce::String identifier;
    juce::String mappingIdentity;
    // The slot's loadGeneration as it stood right after this request raised it. If one load gets 5
    // and a second one then gets 6, the first completion finds 6 in the slot, no longer counts as
    // current and gives up.
    uint64_t generation = 0;
    juce::MemoryBlock state;
    bool hasState = false;
    bool openEditorWhenDone = false;
    bool saveChainWhenDone = false;

    // Decides whether a failure is also shown as an alert; without either flag it is only logged.
    bool userStarted() const noexcept { return openEditorWhenDone || saveChainWhenDone; }
};

namespace
{
    /** Why a live instance does not fit the slot, or empty when it does. */
    juce::String roleMismatch (int slot, const juce::PluginDescription& description, const juce::AudioPluginInstance& instance)
    {
        const int ins = instance.getTotalNumInputChannels();
        const int outs = instance.getTotalNumOutputChannels();
        const bool midi = instance.acceptsMidi();
        // One sign out of three is enough. The last covers a plug-in whose description says
        // nothing: 0 inputs, 2 outputs and MIDI make an instrument, while 2 inputs, 2 outputs and
        // MIDI need the description or the category to say so.
        const bool instrument = description.isInstrument || BelvarionPluginScan::categoriaDeclaraInstrumento (description.category)
                                || (ins == 0 && outs >= 1 && midi);
        const auto utf8 = [] (const char* t) { return juce::String::fromUTF8 (t); };

        // Slot 0 takes instruments only and the other slots effects only. The kind is tested
        // before channels and MIDI, so a plug-in of the wrong kind is reported as such and not by
        // a missing channel.
        if (slot == 0 && ! instrument)
            return utf8 ("o plugin foi identificado como efeito, não instrumento");

        if (slot != 0 && instrument)
            return utf8 ("o plugin foi identificado como instrumento, não efeito");

        if (slot == 0 && outs < 1)
            return utf8 ("o instrumento não oferece saída de áudio");

        if (slot == 0 && ! midi)
            return utf8 ("o instrumento não aceita MIDI");

        // Also catches a plug-in with no inputs that takes no MIDI: it did not count as an
        // instrument above, yet it has nothing to process as an effect.
        if (slot != 0 && (ins < 1 || outs < 1))
            return utf8 ("o efeito precisa oferecer entrada e saída de áudio");

        return {};
    }
}

//==============================================================================
void ChainHost::loadPlugin (int s, const juce::PluginDescription& description, const juce::MemoryBlock* state,
                            bool openEditorWhenDone, bool saveChainWhenDone)
{
    if (! juce::isPositiveAndBelow (s, numSlots))
        return;

    auto& slot = slots[(size_t) s];

    // A slot has room for one retiring node, and committing a new plug-in may need that place for
    // the node it replaces. This refusal and the next come before the generation is raised, so a
    // load already under way stays valid.
    if (slot.retiringNodeId != NodeID())
    {
        juce::Logger::writeToLog ("PLUGIN LOAD: slot aguardando retirada segura do no anterior");
        return;
    }

    if (isQuarantined (description))
    {
        juce::Logger::writeToLog ("PLUGIN LOAD: pedido bloqueado por quarentena " + description.fileOrIdentifier);
        return;
    }

    PluginLoadRequest request;
    request.host = this;
    request.alive = aliveToken;
    request.slot = s;
    request.description = description;
    request.identifier = description.createIdentifierString();
    request.mappingIdentity = BelvarionMidiMapping::hostedPluginIdentityForDescription (description);
    // From here on every earlier request for this slot is stale, even if its instance arrives
    // after this one's.
    request.generation = ++slot.loadGeneration;
    // A null pointer and an empty block both mean "no state": setStateInformation is then not
    // called at all.
    request.hasState = state != nullptr && state->getSize() > 0;
    request.openEditorWhenDone = openEditorWhenDone;
    request.saveChainWhenDone = saveChainWhenDone;

    // The pointer is the caller's and is not kept; the completion works from this copy.
    if (request.hasState)
        request.state = *state;

    slot.pendingPluginId = request.identifier;

    // An empty slot names the plug-in at once, so a chain saved while it loads (or after it failed) keeps it; a
    // slot that plays something keeps playing it untouched.
    if (slot.nodeId == NodeID())
    {
        // Id and state text are replaced as a pair, so the preserved entry describes one plug-in
        // throughout.
        if (request.hasState)
        {
            slot.preservedPluginId = request.identifier;
            slot.preservedPluginState = encodeStateText (request.state);
            slot.slotId.clear();
        }
        else if (slot.preservedPluginId == request.identifier || slot.preservedPluginState.isEmpty())
        {
            // Reached when the entry already names this plug-in or holds no state text. An entry
            // that pairs another plug-in with its state is left alone, because changing only the
            // id would attach that state to the wrong plug-in.
            slot.preservedPluginId = request.identifier;
            slot.slotId.clear();
        }
    }

    // The lambda holds its own copy of the request, since the local one is gone when this method
    // returns.
    formatManager.createPluginInstanceAsync (description, owner.deviceSampleRate(), owner.deviceBlockSize(),
        [request] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            if (auto* host = request.host.get(); host != nullptr && request.alive->load())
                host->completePluginLoad (request, std::move (instance), error);
        });
}

bool ChainHost::requestIsCurrent (const PluginLoadRequest& request) const
{
    // The order matters: the alive flag comes first and ends the test before any member is read,
    // and the range check comes before the slot is indexed.
    return request.alive->load() && request.host.get() == this && juce::isPositiveAndBelow (request.slot, numSlots)
           && slots[(size_t) request.slot].loadGeneration == request.generation;
}

void ChainHost::reportPluginLoadFailure (const PluginLoadRequest& request, const juce::String& message, const juce::String& title)
{
    // Ends the request for a slot that keeps its content: nothing is pending any more and the
    // chooser is selected afresh. Callers make sure the request is current first, because the slot
    // is indexed and changed without another check.
    slots[(size_t) request.slot].pendingPluginId.clear();
    reselectChooser (request.slot);
    juce::Logger::writeToLog ("PLUGIN LOAD: " + message);

    if (request.userStarted())
        owner.showPluginAlert (title, message);

    // A save that was asked for happens after a failure too, and then records what the slot holds
    // now, including the id an empty slot preserves.
    if (request.saveChainWhenDone)
        saveChainState();
}

void ChainHost::dropQuarantinedCandidate (const PluginLoadRequest& request)
{
    // Unlike reportPluginLoadFailure, this neither alerts nor saves, even for a load the user
    // started.
    slots[(size_t) request.slot].pendingPluginId.clear();
    reselectChooser (request.slot);
    juce::Logger::writeToLog ("PLUGIN LOAD: candidato entrou em quarentena durante carga " + request.description.fileOrIdentifier);
}

void ChainHost::removeCandidateNode (NodeID node)
{
    // A default NodeID stands for "no node" and is ignored.
    if (node != NodeID())
    {
        graph.removeNode (node, juce::AudioProcessorGraph::UpdateKind::sync);
        markGraphChange();
    }
}

//==============================================================================
void ChainHost::completePluginLoad (const PluginLoadRequest& request, std::unique_ptr<juce::AudioPluginInstance> instance,
                                    const juce::String& error)
{
    // A newer request, an unload or a re-choice of the current entry has replaced this one.
    if (! requestIsCurrent (request))
        return;

    auto& slot = slots[(size_t) request.slot];
    const auto& name = request.description.name;

    // loadPlugin has tested this already, but the plug-in may have entered quarantine while its
    // instance was being created.
    if (isQuarantined (request.description))
    {
        dropQuarantinedCandidate (request);
        return;
    }

    if (instance == nullptr)
    {
        // The slot keeps what it played; an empty slot goes on naming the plug-in so the next start tries again.
        if (slot.nodeId == NodeID())
        {
            slot.slotId.clear();

            // The same pairing rule as in loadPlugin: a request with a state replaces id and text
            // together, one without a state never puts its id beside another plug-in's text.
            if (request.hasState)
            {
                slot.preservedPluginId = request.identifier;
                slot.preservedPluginState = encodeStateText (request.state);
            }
            else if (slot.preservedPluginId == request.identifier || slot.preservedPluginState.isEmpty())
            {
                slot.preservedPluginId = request.identifier;
            }
        }

        slot.pendingPluginId.clear();
        reselectChooser (request.slot);
        juce::Logger::writeToLog ("PLUGIN LOAD: " + name + ": " + error);

        if (request.userStarted())
            owner.showPluginAlert ("Erro ao carregar plugin", name + ":\n" + error);

        if (request.saveChainWhenDone)
            saveChainState();

        return;
    }

    // The state goes in while the instance is still outside the graph, so a refusal only discards
    // the instance and no wiring has to be undone.
    if (request.hasState)
    {
        bool refused = false;

        // The call runs the plug-in's own code, which may throw anything; an exception becomes an
        // ordinary load failure here.
        try
        {
            instance->setStateInformation (request.state.getData(), (int) request.state.getSize());
        }
        catch (...)
        {
            refused = true;
        }

        if (refused)
        {
            // The plug-in's code has just run, so the slot is reported on only if it still belongs
            // to this request.
            if (requestIsCurrent (request))
                reportPluginLoadFailure (request, name + ": o plugin rejeitou o estado salvo; o plugin anterior foi preservado.",
                                         "Erro ao restaurar plugin");
            return;
        }
    }

    if (! requestIsCurrent (request))
        return;

    // loadPlugin refused slots with a retiring node, but a retirement may have begun since then.
    if (slot.retiringNodeId != NodeID())
    {
        slot.pendingPluginId.clear();
        reselectChooser (request.slot);
        return;
    }

    // Tested on the live instance, because channel counts and MIDI input are read from it and not
    // from the description alone.
    if (const auto reason = roleMismatch (request.slot, request.description, *instance); reason.isNotEmpty())
    {
        reportPluginLoadFailure (request, name + ": " + reason + "; o conteudo anterior do slot foi preservado.",
                                 "Plugin incompativel com o slot");
        return;
    }

    if (isQuarantined (request.description))
    {
        dropQuarantinedCandidate (request);
        return;
    }

    // The instance is moved away in either branch, so from here on only the node stands for it.
    // The pointer is a plain one: the graph's own reference keeps the node alive.
    auto* node = addPluginNode != nullptr ? addPluginNode (std::move (instance))
                                          : graph.addNode (std::move (instance), {}, juce::AudioProcessorGraph::UpdateKind::sync).get();
    markGraphChange();

    // Asked separately because requestIsCurrent is false both for a dead host and for a replaced
    // request, and the branch below for a replaced request still uses the graph.
    if (! request.alive->load())
        return;

    // The candidate was never wired for this slot. It is taken out and the connections are rebuilt
    // from what the slots hold now.
    if (! requestIsCurrent (request))
    {
        if (node != nullptr)
            removeCandidateNode (node->nodeID);

        rebuildGraphConnections();
        return;
    }

    if (node == nullptr)
    {
        reportPluginLoadFailure (request, name + juce::String::fromUTF8 (": não foi possível inserir o plugin no grafo de áudio."),
                                 "Erro ao carregar plugin");
        return;
    }

    const auto newNode = node->nodeID;

    // The new node takes the slot's place in the wiring; the previous content stays in the graph, unwired, until
    // the commit. A failed wiring restores the previous one.
    if (! rebuildGraphConnections (request.slot, newNode))
    {
        // As after adding the node, a dead host must be ruled out before the clean-up below
        // touches members.
        if (! request.alive->load())
            return;

        if (! requestIsCurrent (request))
        {
            rebuildGraphConnections();
            removeCandidateNode (newNode);
            return;
        }

        // Without arguments the wiring follows the slots, and this slot still names its previous
        // node. The candidate is removed only after that, and the result decides what the message
        // says about the old route.
        const bool previousOk = rebuildGraphConnections();
        removeCandidateNode (newNode);

        if (requestIsCurrent (request))
        {
            const auto outcome = previousOk ? juce::String ("o plugin anterior foi preservado.")
                                            : juce::String ("o plugin anterior continua selecionado, mas a rota de áudio também precisa ser revisada.");
            const auto message = name + juce::String::fromUTF8 (": a configuração de canais não pode ser ligada ao mixer; ") + outcome;
            slot.pendingPluginId.clear();
            reselectChooser (request.slot);
            juce::Logger::writeToLog ("PLUGIN LOAD: " + message + " previous_route_ok=" + (previousOk ? "1" : "0"));

            if (request.userStarted())
                owner.showPluginAlert ("Erro ao rotear plugin", message);

            if (request.saveChainWhenDone)
                saveChainState();
        }

        return;
    }

    if (! request.alive->load())
        return;

    // The wiring has succeeded but nothing is recorded in the slot yet, so this is the last point
    // where the load can be dropped by rewiring and removing the candidate.
    if (! requestIsCurrent (request) || isQuarantined (request.description))
    {
        // One of two reasons led here. If the request is still current, the reason must be
        // quarantine; a replaced request leaves the slot's pending entry to its successor.
        const bool quarantined = requestIsCurrent (request);
        rebuildGraphConnections();
        removeCandidateNode (newNode);

        if (quarantined)
            dropQuarantinedCandidate (request);

        return;
    }

    commitPlugin (request, *node);
}

// Swaps the slot over to a node that is already wired. The slot's fields and the mapping target
// are pointed at the new processor first and the old node is removed last, so the slot does not
// name a removed processor in between.
void ChainHost::commitPlugin (const PluginLoadRequest& request, juce::AudioProcessorGraph::Node& node)
{
    const int s = request.slot;
    auto& slot = slots[(size_t) s];
    const auto old = slot.nodeId;
    const auto newNode = node.nodeID;
    auto* processor = node.getProcessor();

    // A layer engine that a MIDI-mapping reader may still hold cannot go yet: it retires, unwired, and the
    // housekeeping tick removes it. Only one node of a slot retires at a time.
    if (old != NodeID())
    {
        if (auto* oldNode = graph.getNodeForId (old))
        {
            if (auto* engine = dynamic_cast<VedizurProcessor*> (oldNode->getProcessor());
                engine != nullptr && ! engine->canDestroyWithoutBlockingOnMidiMapping())
            {
                // The retiring place is taken by another node, so the commit is given up.
                // slot.nodeId has not changed yet, which is why a plain rebuild brings the old
                // wiring back.
                if (slot.retiringNodeId != NodeID() && slot.retiringNodeId != old)
                {
                    rebuildGraphConnections();
                    removeCandidateNode (newNode);
                    slot.pendingPluginId.clear();
                    reselectChooser (s);
                    return;
                }

                slot.retiringNodeId = old;
            }
        }
    }

    slot.nodeId = newNode;
    slot.slotId = request.identifier;
    slot.keptStateText.clear();
    slot.keptStateBaseline.reset();

    {
        // The mapping fields, the processor pointer and the mapping target change under one lock,
        // so code holding the same lock sees either the old set or the new one.
        const juce::ScopedLock live (liveHandshakeLock());
        slot.mappingIdentity = request.mappingIdentity;
        slot.transposeParameterIndex = -1;
        slot.processor.exchange (processor);
        slot.engineKeyState.reset();

        if (midiSide != nullptr)
            midiSide->targets().setSlot (s, processor, nullptr, slot.mappingIdentity, true, -1);
    }

    // The preserved entry stood in for a plug-in that was not loaded; slotId names the running one
    // now.
    slot.preservedPluginId.clear();
    slot.preservedPluginState.clear();
    slot.pendingPluginId.clear();
    slot.openEditorButton.setEnabled (true);

    if (auto* listener = owner.slotParameterListener())
        processor->addListener (listener);

    refreshInsertMappingCaches();
    reselectChooser (s);
    juce::Logger::writeToLog ("PLUGIN LOAD: " + request.description.name + " carregado no slot " + juce::String (s));

    if (old != NodeID())
    {
        // Views of the old node go before the node itself and without the lock held; the lock is
        // taken only for the removal.
        releaseNodeViews (s, old);
        const juce::ScopedLock live (liveHandshakeLock());
        removeNodeForSlot (s, old);
    }

    // Everything above may have let a newer request in, and saving or opening an editor for that
    // one is not this request's business.
    if (requestIsCurrent (request))
    {
        if (request.saveChainWhenDone)
            saveChainState();

        if (request.openEditorWhenDone)
            openEditorForSlot (s);
    }
}

} // namespace belvarion::audiohost

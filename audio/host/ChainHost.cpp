// The slots of the chain: placing layer engines, emptying slots, deferred removal, the choosers and the wiring.

#include "audio/host/ChainHost.h"
#include "audio/host/ChainStateXml.h"
#include "audio/host/PianoKeyDisplay.h"
#include "dsp/MasterProcessor.h"
#include "engine/state/VedizurProcessor.h"
#include "midi/MidiSide.h"
#include "midi/TargetIdentity.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"
#include "plugins/PluginRoles.h"

namespace belvarion::audiohost
{

using BelvarionMidiMapping::liveHandshakeLock;

ChainSlot::ChainSlot()
{
    chooser.setTextWhenNothingSelected ("(vazio)");
    chooser.setWantsKeyboardFocus (false);
    openEditorButton.setEnabled (false);
}

// The graph, plug-in list, format manager, problem list, input flag and owner are held by
// reference, so each has to outlive this object.
ChainHost::ChainHost (juce::AudioProcessorGraph& g, juce::KnownPluginList& list, juce::AudioPluginFormatManager& formats,
                      const juce::StringArray& problems, std::atomic<bool>& authorised, bool safe, Owner& o)
    : graph (g), knownPlugins (list), formatManager (formats), problemList (problems), inputAuthorised (authorised),
      safeMode (safe), owner (o)
{
}

ChainHost::~ChainHost() = default;

void ChainHost::setFixedNodes (const FixedGraphNodes& nodes, MasterProcessor* m, PadProcessor* p, PadSynthProcessor* s)
{
    // Engines receive `master` once, in configureNewEngine, so this has to run before the first
    // engine is placed; an engine configured earlier would be handed null.
    fixed = nodes;
    master = m;
    pad = p;
    padSynth = s;
}

int ChainHost::instanceForSlotId (const juce::String& id)
{
    return layerEngineInstanceOf (id);
}

juce::String ChainHost::slotIdForInstance (int instance)
{
    const char* ids[4] = { "internal:timbres", "internal:vedizur2", "internal:vedizur3", "internal:vedizur4" };
    // The index is clamped, so an instance outside 0 to 3 still gives a valid id: 7 gives
    // "internal:vedizur4" and -1 gives "internal:timbres".
    return ids[juce::jlimit (0, 3, instance)];
}

VedizurProcessor* ChainHost::getSolmeaLive() const
{
    // An empty slot holds null and a hosted plug-in is no VedizurProcessor, so the cast skips
    // both. An engine that is only waiting for removal is not found either, because unloadSlot has
    // already cleared the slot's pointer.
    for (auto& s : slots)
        if (auto* engine = dynamic_cast<VedizurProcessor*> (s.processor.load()))
            return engine;

    return nullptr;
}

//==============================================================================
bool ChainHost::rebuildGraphConnections (int overrideSlot, NodeID overrideNode)
{
    std::array<NodeID, numSlots> nodes;

    // The override wires a node that the slot does not record yet. With the default of -1 no index
    // matches and every slot contributes its own node, a default id standing for an empty slot.
    for (int s = 0; s < numSlots; ++s)
        nodes[(size_t) s] = s == overrideSlot ? overrideNode : slots[(size_t) s].nodeId;

    auto result = rebuildChainConnections (graph, fixed, nodes, inputAuthorised.load());

    // A failed wiring puts the former connections back, so the former list of edges still
    // describes the graph and is kept.
    if (result.ok)
        wiredEdges = result.edges;

    return result.ok;
}

void ChainHost::refreshInsertMappingCaches()
{
    if (midiSide == nullptr)
        return;

    for (int s = 0; s < numSlots; ++s)
        midiSide->targets().refreshInsertMappingIdentityCacheForSlot (s);
}

bool ChainHost::isQuarantined (const juce::PluginDescription& d) const
{
    const auto& blacklist = knownPlugins.getBlacklistedFiles();
    // The comparison ignores case, so a path that differs only in capitals still counts as
    // quarantined.
    auto listed = [&d] (const juce::StringArray& list) { return list.contains (d.fileOrIdentifier, true); };
    return listed (blacklist) || listed (problemList);
}

//==============================================================================
void ChainHost::refreshSlotChoices()
{
    const auto types = knownPlugins.getTypes();

    for (int s = 0; s < numSlots; ++s)
    {
        auto& slot = slots[(size_t) s];
        // Each slot keeps its own copy of the descriptions it offers, because the chooser's item
        // ids are positions in this array. The array and the chooser are therefore emptied and
        // refilled together.
        slot.choices.clear();
        slot.chooser.clear (juce::dontSendNotification);
        slot.chooser.addItem ("(vazio)", 1);

        if (s == 0)
            slot.chooser.addItem ("Solmea Live (nativo)", builtInEngineItemId);

        for (auto& type : types)
        {
            // A type may declare itself an instrument by its flag or only by its category. Either
            // way it is offered in slot 0 alone: the first test sorts the types without the flag,
            // sending category instruments to slot 0 and effects to slots 1 to 3, and the second
            // keeps flagged instruments out of the effect slots.
            const bool instrument = type.isInstrument || BelvarionPluginScan::categoriaDeclaraInstrumento (type.category);

            if (! type.isInstrument && instrument != (s == 0))
                continue;

            if (type.isInstrument && s != 0)
                continue;

            if (isQuarantined (type))
                continue;

            slot.choices.add (type);
            auto text = type.name;

            if (type.pluginFormatName.isNotEmpty())
                text << juce::String::fromUTF8 (" · ") << type.pluginFormatName;

            if (type.manufacturerName.isNotEmpty())
                text << juce::String::fromUTF8 (" · ") << type.manufacturerName;

            // Item ids start at 2, since 1 is the empty entry. The description has just been
            // added, so the first one gets 2 + 1 - 1 = 2 and the third gets 4;
            // slotSelectionChanged subtracts 2 to get back to the array index.
            slot.chooser.addItem (text, 2 + slot.choices.size() - 1);
        }

        reselectChooser (s);
    }
}

void ChainHost::reselectChooser (int s)
{
    auto& slot = slots[(size_t) s];
    // While a load is in flight the chooser names the requested plug-in, although the slot still
    // runs its previous content.
    const auto key = slot.pendingPluginId.isNotEmpty() ? slot.pendingPluginId : slot.slotId;

    if (key.startsWith ("internal:timbres"))
    {
        slot.chooser.setSelectedId (builtInEngineItemId, juce::dontSendNotification);
        return;
    }

    int id = 0;

    if (key.isNotEmpty())
        for (int i = 0; i < slot.choices.size(); ++i)
            if (slot.choices.getReference (i).createIdentifierString() == key)
                id = 2 + i;

    // Id 0 selects nothing, so the chooser falls back to its "(vazio)" text. This happens for an
    // empty slot and also when the plug-in named by the key is not among the choices offered.
    if (id > 0)
        slot.chooser.setSelectedId (id, juce::dontSendNotification);
    else
        slot.chooser.setSelectedId (0, juce::dontSendNotification);
}

void ChainHost::slotSelectionChanged (int s)
{
    if (! juce::isPositiveAndBelow (s, numSlots))
        return;

    auto& slot = slots[(size_t) s];
    const int id = slot.chooser.getSelectedId();

    // No selection (0) and the empty entry (1) both empty the slot.
    if (id == 1 || id == 0)
    {
        // A slot whose earlier node still waits for its removal keeps what it runs: the chooser and the saved
        // chain go on naming it.
        if (! unloadSlot (s))
        {
            juce::Logger::writeToLog ("PLUGIN LOAD: slot aguardando retirada segura do no anterior");
            reselectChooser (s);
            return;
        }

        // unloadSlot leaves these three fields alone, so they are cleared here, before the save;
        // otherwise the slot would go on naming a plug-in the user has just dismissed.
        slot.slotId.clear();
        slot.preservedPluginId.clear();
        slot.preservedPluginState.clear();
        saveChainState();
        return;
    }

    if (id == builtInEngineItemId)
    {
        // Picking the engine that already plays must not replace it, which would lose its current
        // state. The node is tested as well because slotId survives unloadSlot and may name an
        // engine that is gone.
        if (slot.nodeId == NodeID() || ! slot.slotId.startsWith ("internal:timbres"))
        {
            loadInternalVedizur (s, nullptr, 0);
            saveChainState();

            if (slot.nodeId != NodeID())
                owner.showSlotEditor (s);
        }

        return;
    }

    const int index = id - 2;

    if (juce::isPositiveAndBelow (index, slot.choices.size()))
    {
        const auto& description = slot.choices.getReference (index);
        const auto identifier = description.createIdentifierString();

        if (slot.nodeId == NodeID() || identifier != slot.slotId)
        {
            juce::MemoryBlock state;
            // The preserved state goes along only if it belongs to this very plug-in and its text
            // decodes; in any other case the plug-in is loaded without a state.
            const bool withState = slot.preservedPluginState.isNotEmpty() && identifier == slot.preservedPluginId
                                   && decodeStateText (slot.preservedPluginState, state);
            loadPlugin (s, description, withState ? &state : nullptr, true, true);
            return;
        }
    }

    // The entry the slot already holds: cancel a load in flight.
    ++slot.loadGeneration;
    // Raising the generation makes the completion still to come outdated, and clearing the pending
    // id lets the chooser name what the slot holds again.
    slot.pendingPluginId.clear();
}

void ChainHost::openEditorForSlot (int s)
{
    if (juce::isPositiveAndBelow (s, numSlots) && slots[(size_t) s].nodeId != NodeID())
        owner.showSlotEditor (s);
}

//==============================================================================
std::shared_ptr<PianoVisualState> ChainHost::configureNewEngine (VedizurProcessor& engine, VedizurMidiAccess* access, int instance)
{
    auto& hooks = engine.hostHooks;
    // Without a MIDI side the engine gets a null topology counter; the reader count is passed on
    // as it stands.
    hooks.setMappingCounters (midiSide != nullptr ? &midiSide->targets().topologyGeneration() : nullptr, mappingReaderCount);

    // The hook stays with the engine and may be called after the MIDI side is gone, hence the weak
    // reference. `access` is captured as a plain pointer, so the slot has to keep that object
    // until the engine's node has left the graph.
    juce::WeakReference<BelvarionMidiMapping::MidiSide> side (midiSide);
    hooks.setInsertPluginWillRetire ([side, access] (int insert, juce::AudioPluginInstance* plugin)
    {
        if (auto* s = side.get())
            s->targets().retireInsertParameterListener (access, insert, plugin);
    });

    hooks.setMasterProcessor (master);
    const auto padAccess = owner.padBridgeHostAccess();
    hooks.setExternalPadBridge (makeExternalPadBridge (padAccess));
    engine.setPluginResources (&knownPlugins, &formatManager, &problemList);
    hooks.setPluginMappingIdentity ([] (const juce::PluginDescription& d)
                                    { return BelvarionMidiMapping::hostedPluginIdentityForDescription (d); });
    hooks.setExternalPanic (makeExternalPanic (padAccess));
    hooks.setExternalReleaseNotes (makeExternalReleaseNotes (padAccess));
    hooks.setOpenPadEditor ([&o = owner, padAccess] (int layer, const juce::String& label)
    {
        // The accessor itself may be empty, and it may also return null; in both cases the request
        // to open the pad editor is dropped.
        if (padAccess && padAccess() != nullptr)
            o.showPadEditor (layer, label);
    });

    // Only instances 1 to 3 take a sample folder and an entries scan here; instance 0 gets
    // neither. The folder is set first, so that `root` is already in place when the scan hook
    // receives the engine.
    if (instance >= 1 && instance <= 3)
    {
        if (contentHooks.samplesFolder)
            engine.root = contentHooks.samplesFolder (instance);

        if (contentHooks.startEntriesScan)
            contentHooks.startEntriesScan (engine);
    }

    // The engine's own key picture, fed by its audio blocks, and the main one, fed with what is played into it.
    auto own = std::make_shared<PianoVisualState>();
    // The main model may be null, and the engine then gets only its own display. The engine's own
    // model is shared between that display and the slot, which receives it through the return
    // value.
    auto main = owner.mainKeyState();
    engine.setKeyDisplays (std::make_shared<PianoKeyDisplay> (own),
                           main != nullptr ? std::make_shared<PianoKeyDisplay> (std::move (main)) : nullptr);
    return own;
}

// Empties the slot, builds and configures an engine outside the graph, restores its state, adds it
// as a node and hands it to commitEngine. An early return after the unload leaves the slot empty,
// so callers check nodeId afterwards.
void ChainHost::loadInternalVedizur (int s, const juce::MemoryBlock* state, int instance)
{
    if (! juce::isPositiveAndBelow (s, numSlots))
        return;

    auto& slot = slots[(size_t) s];

    // A slot can track one retiring node at a time, so nothing is placed while an earlier one
    // waits. The engine unloaded just below may itself become the retiring one, and the new engine
    // is still placed beside it.
    if (slot.retiringNodeId != NodeID())
        return;

    unloadSlot (s);
    // Read after the unload, which raises the counter itself: a slot at 5 goes to 6, and 6 is the
    // value this placement has to find again once its node is in the graph.
    const auto generation = slot.loadGeneration;

    auto engine = std::make_unique<VedizurProcessor>();
    auto access = std::make_unique<VedizurMidiAccess> (*engine);
    auto keyState = configureNewEngine (*engine, access.get(), instance);

    // The state goes in before the engine joins the graph, so the graph never renders an engine
    // that is halfway through its restore.
    if (state != nullptr && state->getSize() > 0)
        engine->setStateInformation (state->getData(), (int) state->getSize());

    auto* enginePointer = engine.get();
    auto node = graph.addNode (std::move (engine), {}, juce::AudioProcessorGraph::UpdateKind::sync);
    markGraphChange();

    if (node == nullptr)
        return;

    // The slot received a newer request while the engine was being prepared or added, so this node
    // is taken out again instead of overwriting what came later.
    if (slot.loadGeneration != generation)
    {
        graph.removeNode (node->nodeID, juce::AudioProcessorGraph::UpdateKind::sync);
        markGraphChange();
        rebuildGraphConnections();
        return;
    }

    commitEngine (s, *enginePointer, node->nodeID, instance, std::move (access), std::move (keyState));
}

void ChainHost::placeStandInEngine (int s)
{
    if (! juce::isPositiveAndBelow (s, numSlots))
        return;

    auto& slot = slots[(size_t) s];
    // These are copies on purpose: loadInternalVedizur clears the pending id and raises the
    // generation through unloadSlot, and commitEngine clears the preserved pair.
    const auto pending = slot.pendingPluginId;
    const auto generation = slot.loadGeneration;
    const auto preservedId = slot.preservedPluginId;
    const auto preservedState = slot.preservedPluginState;

    loadInternalVedizur (s, nullptr, 0);

    // The engine only stands in: the plug-in's load stays the slot's latest request, and what names it stays
    // until that load commits or fails.
    if (pending.isNotEmpty() && slot.nodeId != NodeID())
    {
        // Putting the old number back keeps the plug-in's load current. If it was requested at
        // generation 5 and placing the engine moved the slot to 6, its completion would be
        // rejected as outdated without this.
        slot.loadGeneration = generation;
        slot.pendingPluginId = pending;
        slot.preservedPluginId = preservedId;
        slot.preservedPluginState = preservedState;
        reselectChooser (s);
    }
}

void ChainHost::commitEngine (int s, VedizurProcessor& engine, NodeID node, int instance,
                              std::unique_ptr<VedizurMidiAccess> access, std::shared_ptr<PianoVisualState> keyState)
{
    auto& slot = slots[(size_t) s];
    slot.engineKeyState = std::move (keyState);
    slot.nodeId = node;
    slot.slotId = slotIdForInstance (instance);
    // An index of -1 means the engine offers no transpose parameter.
    const int transposeIndex = engine.gtransp != nullptr ? engine.gtransp->getParameterIndex() : -1;

    {
        // The slot's fields and the MIDI side's target change under one lock, so a MIDI callback
        // that holds it sees either the empty slot or the complete engine, never a pointer without
        // its identity or access object.
        const juce::ScopedLock live (liveHandshakeLock());
        slot.mappingIdentity = BelvarionMidiMapping::builtInEngineIdentity (slot.slotId);
        slot.transposeParameterIndex = transposeIndex;
        slot.processor.store (&engine);
        slot.engineAccess = std::move (access);

        if (midiSide != nullptr)
            midiSide->targets().setSlot (s, &engine, slot.engineAccess.get(), slot.mappingIdentity, false, transposeIndex);
    }

    // The slot now has real content, so the plug-in it was remembered for is forgotten;
    // placeStandInEngine puts the pair back when a load is still pending.
    slot.preservedPluginId.clear();
    slot.preservedPluginState.clear();
    slot.openEditorButton.setEnabled (true);

    if (auto* listener = owner.slotParameterListener())
        engine.addListener (listener);

    if (auto* listener = owner.engineChangeListener())
        engine.addChangeListener (listener);

    slot.chooser.setSelectedId (builtInEngineItemId, juce::dontSendNotification);
    // The wiring reads each slot's nodeId, so it can only follow the assignment above; until then
    // the new node is in the graph without connections.
    rebuildGraphConnections();
    refreshInsertMappingCaches();
}

//==============================================================================
bool ChainHost::unloadSlot (int s)
{
    if (! juce::isPositiveAndBelow (s, numSlots))
        return false;

    auto& slot = slots[(size_t) s];

    // Refused before anything is touched, because a second engine that could not be deleted yet
    // would have no place to be recorded.
    if (slot.retiringNodeId != NodeID())
        return false;

    // The engine's links back to the host are cut first, since the engine may live on as a
    // retiring node after the slot has let go of it.
    if (auto* engine = dynamic_cast<VedizurProcessor*> (slot.processor.load()))
    {
        engine->hostHooks.clearMappingRevision();
        engine->hostHooks.setExternalPadBridge ({});
    }

    // Every unload also cancels a plug-in load in flight, whose completion then no longer matches
    // the slot's generation.
    ++slot.loadGeneration;
    slot.pendingPluginId.clear();
    slot.openEditorButton.setEnabled (false);
    slot.keptStateText.clear();
    slot.keptStateBaseline.reset();

    const auto old = slot.nodeId;
    // The id is cleared before the rewiring below, which is what leaves the old node out of the
    // new connections. The views are released here, ahead of the lock.
    slot.nodeId = {};
    releaseNodeViews (s, old);

    {
        const juce::ScopedLock live (liveHandshakeLock());
        slot.transposeParameterIndex = -1;
        slot.mappingIdentity.clear();
        // The pointer is withdrawn and the MIDI target cleared before the node is removed, all
        // under the same lock, so no MIDI callback can pick up the processor while it goes.
        slot.processor.store (nullptr);
        slot.engineKeyState.reset();

        if (midiSide != nullptr)
            midiSide->targets().clearSlot (s);

        if (old != NodeID())
            removeNodeForSlot (s, old);
    }

    // A node whose removal was deferred is still in the graph at this point. Rewiring drops every
    // connection and joins only the slots' current nodes, so the retiring engine is no longer
    // heard.
    rebuildGraphConnections();
    refreshInsertMappingCaches();
    return true;
}

void ChainHost::releaseNodeViews (int s, NodeID node)
{
    auto* n = node != NodeID() ? graph.getNodeForId (node) : nullptr;

    if (n == nullptr)
        return;

    auto* engine = dynamic_cast<VedizurProcessor*> (n->getProcessor());

    // An engine that will retire keeps its editor until it really goes.
    if (engine != nullptr && ! engine->canDestroyWithoutBlockingOnMidiMapping())
        return;

    // removeNodeForSlot makes these owner calls again for the same node, so the owner's overrides
    // have to cope with a repeat.
    if (engine != nullptr && s == 0)
        owner.closeAudioPage();

    owner.nodeLeaving (node);
}

void ChainHost::removeNodeForSlot (int s, NodeID node)
{
    if (node == NodeID() || ! juce::isPositiveAndBelow (s, numSlots))
        return;

    auto& slot = slots[(size_t) s];
    std::unique_ptr<VedizurMidiAccess> access;

    // If the graph no longer knows the node, this block is skipped and only the bookkeeping below
    // is done.
    if (auto* n = graph.getNodeForId (node))
    {
        auto* processor = n->getProcessor();
        auto* engine = dynamic_cast<VedizurProcessor*> (processor);

        // The MIDI view of this node's engine, whichever of the two the slot keeps it in.
        for (auto* held : { &slot.engineAccess, &slot.retiringEngineAccess })
            if (*held != nullptr && &(*held)->processor() == processor)
                access = std::move (*held);

        // A MIDI-mapping reader may still reach this engine, so it stays in the graph with its
        // listeners and editor, and its access object is parked in the slot. retryDeferredRemovals
        // comes back for it later.
        if (engine != nullptr && ! engine->canDestroyWithoutBlockingOnMidiMapping())
        {
            if (slot.retiringNodeId == NodeID())
                slot.retiringNodeId = node;

            if (slot.retiringNodeId == node)
                slot.retiringEngineAccess = std::move (access);
            else if (access != nullptr)
                slot.engineAccess = std::move (access);   // another node retires; try again later

            return;
        }

        // This listener was put on the processor at commit, so it comes off hosted plug-ins and
        // layer engines alike; the change listener below concerns engines only.
        if (auto* listener = owner.slotParameterListener())
            processor->removeListener (listener);

        if (engine != nullptr)
        {
            if (auto* listener = owner.engineChangeListener())
                engine->removeChangeListener (listener);

            if (s == 0)
                owner.closeAudioPage();
        }
    }

    // Its editor, docked or floating, goes before the processor does.
    owner.nodeLeaving (node);
    graph.removeNode (node, juce::AudioProcessorGraph::UpdateKind::sync);
    markGraphChange();

    if (slot.retiringNodeId == node)
        slot.retiringNodeId = {};

    // The access object goes last because it refers to the engine, and the engine's retire hook
    // holds a plain pointer to it.
    access.reset();
}

void ChainHost::retryDeferredRemovals()
{
    for (int s = 0; s < numSlots; ++s)
    {
        auto& slot = slots[(size_t) s];
        const auto id = slot.retiringNodeId;

        if (id == NodeID())
            continue;

        auto* node = graph.getNodeForId (id);

        // The node has already left the graph by another way, so only the slot's record of it is
        // cleared. Until that record is empty, unloadSlot and loadInternalVedizur refuse to work
        // on the slot.
        if (node == nullptr)
        {
            slot.retiringNodeId = {};
            slot.retiringEngineAccess.reset();
            continue;
        }

        auto* engine = dynamic_cast<VedizurProcessor*> (node->getProcessor());

        // An engine still in use is simply left for the next tick. The removal asks the same
        // question again and would defer once more if the answer had changed.
        if (engine == nullptr || engine->canDestroyWithoutBlockingOnMidiMapping())
            removeNodeForSlot (s, id);
    }
}

//==============================================================================
void ChainHost::detachEnginesFromHost()
{
    // This finds the engines through the slots' processor pointers, so it has to run before
    // clearAllSlotsAndGraph, which sets those pointers to null.
    for (auto& slot : slots)
    {
        if (auto* engine = dynamic_cast<VedizurProcessor*> (slot.processor.load()))
        {
            engine->hostHooks.clearMappingRevision();
            engine->hostHooks.setExternalPadBridge ({});
        }
    }
}

void ChainHost::clearAllSlotsAndGraph()
{
    // The lock is held for the whole teardown: the slots and fixed processors are first withdrawn
    // from the MIDI side, and only then does the graph drop its nodes.
    const juce::ScopedLock live (liveHandshakeLock());

    for (int s = 0; s < numSlots; ++s)
    {
        auto& slot = slots[(size_t) s];
        slot.processor.exchange (nullptr);
        slot.nodeId = {};

        if (midiSide != nullptr)
            midiSide->targets().clearSlot (s);
    }

    if (midiSide != nullptr)
        midiSide->targets().setFixedProcessors (nullptr, nullptr, nullptr);

    master = nullptr;
    pad = nullptr;
    padSynth = nullptr;
    // Clearing the graph takes out retiring nodes as well, without asking whether a reader still
    // holds them, so mapping readers have to be finished by now.
    graph.clear (juce::AudioProcessorGraph::UpdateKind::sync);

    // The access objects are released only after the graph is cleared, in the same order as in
    // removeNodeForSlot, because the engines' hooks point at them.
    for (auto& slot : slots)
    {
        slot.engineAccess.reset();
        slot.retiringEngineAccess.reset();
        slot.retiringNodeId = {};
        slot.engineKeyState.reset();
    }
}

} // namespace belvarion::audiohost

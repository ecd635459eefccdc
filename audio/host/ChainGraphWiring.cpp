/*
 * Connects the processors of the chain inside an audio graph as one transaction. The same
 * edge-making pass runs up to twice through a Wiring: first as a plan that changes nothing, then,
 * unless the plan succeeds and matches the graph as it stands, for real after the old connections
 * are removed. If a required edge fails in the real pass, the old connections are put back. A zero
 * node id marks an empty slot or an absent optional node throughout.
 */
#include "audio/host/ChainGraphWiring.h"

#include <algorithm>

namespace belvarion::audiohost
{

namespace
{
    using Graph = juce::AudioProcessorGraph;
    using Connection = Graph::Connection;
    constexpr auto none = Graph::UpdateKind::async;

    /** Makes the chain's edges in the graph or, when only planning, works out which connections that would give
        (an edge the graph already has counts as made) and keeps the log lines for later. */
    class Wiring
    {
    public:
        Wiring (Graph& g, bool planOnly) : graph (g), planning (planOnly) {}

        /** While planning: the connections the wiring would make, and the lines it would log. */
        std::vector<Connection> planned;
        // Held back because a real pass logs the same problems itself; writing these lines too
        // would double them.
        juce::StringArray plannedLog;

        // Returns false only for a failed required edge.
        bool audioEdge (const char* name, NodeID source, NodeID destination, bool required, ChainWiringResult& result)
        {
            const auto requiredText = juce::String (required ? 1 : 0);
            auto* from = graph.getNodeForId (source);
            auto* to = graph.getNodeForId (destination);

            // A missing node fails the wiring only when the edge is required; an optional edge is
            // logged and skipped.
            if (from == nullptr || to == nullptr)
            {
                log ("AUDIO_GRAPH node_missing edge=" + juce::String (name) + " required=" + requiredText);
                return ! required;
            }

            const int outs = from->getProcessor()->getTotalNumOutputChannels();
            const int ins = to->getProcessor()->getTotalNumInputChannels();

            if (outs <= 0 || ins <= 0)
            {
                log ("AUDIO_GRAPH incompatible_io edge=" + juce::String (name) + " outputs="
                                          + juce::String (outs) + " inputs=" + juce::String (ins) + " required=" + requiredText);
                return ! required;
            }

            // Only the first two channels of either side are used. One output into two inputs
            // gives 0-0 and 0-1, so mono reaches both sides; two into two gives 0-0 and 1-1; two
            // into one gives 0-0 and 1-0, which the graph sums on the single input.
            std::vector<std::pair<int, int>> pairs { { 0, 0 } };

            if (outs == 1 && ins >= 2)
                pairs.push_back ({ 0, 1 });

            if (outs >= 2)
                pairs.push_back (ins >= 2 ? std::pair<int, int> { 1, 1 } : std::pair<int, int> { 1, 0 });

            bool ok = true;
            bool any = false;

            for (auto [s, d] : pairs)
            {
                if (connect ({ { source, s }, { destination, d } }))
                {
                    any = true;
                    continue;
                }

                log ("AUDIO_GRAPH connection_failed edge=" + juce::String (name) + " source_channel="
                                          + juce::String (s) + " destination_channel=" + juce::String (d)
                                          + " required=" + requiredText);
                ok = false;
            }

            // An edge is listed as soon as one of its channel pairs is connected, so a listed edge
            // can still have made a required one fail.
            if (any)
                result.edges.add (name);

            return ok || ! required;
        }

        bool midiEdge (const char* name, NodeID source, NodeID destination, bool required, ChainWiringResult& result)
        {
            // MIDI uses one reserved channel index on both ends, so the edge is a single
            // connection and cannot be half made.
            const Connection c { { source, Graph::midiChannelIndex }, { destination, Graph::midiChannelIndex } };

            if (connect (c))
            {
                result.edges.add (name);
                return true;
            }

            log ("AUDIO_GRAPH connection_failed edge=" + juce::String (name)
                                      + " required=" + juce::String (required ? 1 : 0));
            return ! required;
        }

    private:
        bool connect (const Connection& c)
        {
            if (! planning)
                return graph.addConnection (c, none);

            // With every connection removed first, exactly the legal ones can be made.
            if (! graph.isConnected (c) && ! graph.canConnect (c))
                return false;

            planned.push_back (c);
            return true;
        }

        void log (const juce::String& line)
        {
            if (planning)
                plannedLog.add (line);
            else
                juce::Logger::writeToLog (line);
        }

        Graph& graph;
        const bool planning;
    };

    void removeAll (Graph& graph)
    {
        // The graph returns its connections as a copy, so removing them does not disturb the loop.
        for (auto& c : graph.getConnections())
            graph.removeConnection (c, none);
    }

    /** The chain's edges, in order, through `wire`. */
    ChainWiringResult makeEdges (Graph& graph, Wiring& wire, const FixedGraphNodes& fixed,
                                 const std::array<NodeID, 4>& slotNodes, bool audioInputAuthorised)
    {
        ChainWiringResult result;
        const NodeID zero;
        const NodeID instrument = slotNodes[0];

        std::vector<NodeID> effects;
        std::vector<NodeID> effectMidiSources;

        // Effects are gathered without gaps, and each keeps the MIDI source of its own slot, or
        // the shared MIDI input when that slot has none. Slots {A, 0, B, 0} give the effects {B}
        // with the source at effectMidiInputs[1]. Both lists must grow together, as the MIDI edges
        // below use one index for both.
        for (size_t s = 1; s < 4; ++s)
        {
            if (slotNodes[s] != zero)
            {
                effects.push_back (slotNodes[s]);
                effectMidiSources.push_back (fixed.effectMidiInputs[s - 1] != zero ? fixed.effectMidiInputs[s - 1]
                                                                                     : fixed.midiInput);
            }
        }

        // With no effects the chain starts at the master, so the instrument and the device input
        // feed it directly.
        const NodeID head = effects.empty() ? fixed.master : effects.front();
        // The edge is made before this runs, as its argument, so one failure does not stop the
        // later edges from being tried and logged.
        auto require = [&result] (bool ok) { result.ok = result.ok && ok; };

        // Audio edges, in order.
        if (instrument != zero)
            require (wire.audioEdge ("vedizur_to_chain", instrument, head, true, result));

        if (audioInputAuthorised)
        {
            auto* inputNode = graph.getNodeForId (fixed.audioInput);
            // A device without inputs leaves this edge optional, so the chain is still wired for
            // playback alone.
            const bool required = inputNode != nullptr && inputNode->getProcessor()->getTotalNumOutputChannels() > 0;
            require (wire.audioEdge ("device_input_to_chain", fixed.audioInput, head, required, result));
        }

        // Written as i + 1 < size because size - 1 would wrap round to a huge number when there
        // are no effects.
        for (size_t i = 0; i + 1 < effects.size(); ++i)
            require (wire.audioEdge ("effect_to_effect", effects[i], effects[i + 1], true, result));

        if (! effects.empty())
            require (wire.audioEdge ("effect_to_master", effects.back(), fixed.master, true, result));

        if (fixed.pad != zero)
            require (wire.audioEdge ("pad_to_master", fixed.pad, fixed.master, true, result));

        if (fixed.padSynth != zero)
            require (wire.audioEdge ("pad_synth_to_master", fixed.padSynth, fixed.master, true, result));

        require (wire.audioEdge ("master_to_ombrast", fixed.master, fixed.ombrast, true, result));

        {
            // As with the input, the edge is required only when the device has channels to take
            // it.
            auto* outputNode = graph.getNodeForId (fixed.audioOutput);
            const bool required = outputNode != nullptr && outputNode->getProcessor()->getTotalNumInputChannels() > 0;
            require (wire.audioEdge ("ombrast_to_device_output", fixed.ombrast, fixed.audioOutput, required, result));
        }

        // MIDI edges.
        if (instrument != zero)
            require (wire.midiEdge ("midi_to_instrument", fixed.midiInput, instrument, true, result));

        if (fixed.padSynth != zero)
            require (wire.midiEdge ("midi_to_pad_synth", fixed.padSynthMidiInput != zero ? fixed.padSynthMidiInput
                                                                                         : fixed.midiInput,
                                    fixed.padSynth, true, result));

        // An effect that takes no MIDI is passed over without a log line, and a failed MIDI edge
        // to an effect does not fail the wiring.
        for (size_t e = 0; e < effects.size(); ++e)
            if (auto* node = graph.getNodeForId (effects[e]))
                if (node->getProcessor()->acceptsMidi())
                    wire.midiEdge ("midi_to_effect", effectMidiSources[e], effects[e], false, result);

        return result;
    }

    // Compares the lists as sets, whatever their order or repeats. Sorting comes first because
    // std::unique drops only neighbouring duplicates; the lists are taken by value, so the
    // caller's own stay as they were.
    bool sameConnections (std::vector<Connection> a, std::vector<Connection> b)
    {
        for (auto* list : { &a, &b })
        {
            std::sort (list->begin(), list->end());
            list->erase (std::unique (list->begin(), list->end()), list->end());
        }

        return a == b;
    }
}

ChainWiringResult rebuildChainConnections (Graph& graph, const FixedGraphNodes& fixed,
                                           const std::array<NodeID, 4>& slotNodes, bool audioInputAuthorised)
{
    // A wiring that comes out as the graph stands (a device change, a repeated request) leaves the graph alone:
    // every rebuild builds and hands the audio thread a new render sequence, with new buffers for it to touch.
    {
        Wiring plan (graph, true);
        auto planned = makeEdges (graph, plan, fixed, slotNodes, audioInputAuthorised);

        // A plan that fails goes on to the real pass, which logs the failure and rolls back.
        if (planned.ok && sameConnections (plan.planned, graph.getConnections()))
        {
            for (auto& line : plan.plannedLog)
                juce::Logger::writeToLog (line);

            return planned;
        }
    }

    // Taken before anything is removed, as it is the only record of the old wiring.
    const auto rollbackBackup = graph.getConnections();
    removeAll (graph);

    Wiring wire (graph, false);
    auto result = makeEdges (graph, wire, fixed, slotNodes, audioInputAuthorised);

    if (! result.ok)
    {
        // Clears what the failed pass did connect, so that the restored graph holds none of the
        // new edges.
        removeAll (graph);
        bool restored = true;

        for (auto& c : rollbackBackup)
            restored = graph.addConnection (c, none) && restored;

        juce::Logger::writeToLog ("AUDIO_GRAPH transaction_rollback restored=" + juce::String (restored ? 1 : 0));
        // The result stays not ok, and its edge names go because those edges were taken out again.
        result.edges.clear();
    }

    // One rebuild, at once, on the message thread.
    graph.removeIllegalConnections (Graph::UpdateKind::sync);
    // Reached after a rollback as well, but not when the plan matched and the graph was left
    // alone.
    markGraphChange();
    return result;
}

} // namespace belvarion::audiohost

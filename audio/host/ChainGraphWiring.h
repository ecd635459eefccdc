#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace belvarion::audiohost
{

using NodeID = juce::AudioProcessorGraph::NodeID;

/** The seven fixed nodes of the graph; a default id means the node does not exist. */
struct FixedGraphNodes
{
    NodeID audioInput, audioOutput, midiInput, master, ombrast, pad, padSynth;
};

struct ChainWiringResult
{
    /** Every required edge was made (false after a rollback). */
    bool ok = true;
    /** The named edges made, in order (an audio edge is named once even when it carries two channel pairs). */
    juce::StringArray edges;
};

/** Wires the whole graph anew as one transaction: removes every connection, makes the chain's edges from slot 0
    (the instrument) through the non-empty effect slots 1..3 to the master, both pads to the master, the master
    through the saturation stage to the device output, the device input to the head of the chain while input is
    authorised, and MIDI to the instrument, the pad synthesizer and every effect that accepts MIDI. A failed
    required edge restores the connections in force before the call. All edits are made without updating the
    graph, which is rebuilt once at the end, so the audio thread never plays a half-wired graph.

    Every failure is logged with the edge's name and whether it was required. Message thread. */
ChainWiringResult rebuildChainConnections (juce::AudioProcessorGraph& graph, const FixedGraphNodes& fixed,
                                           const std::array<NodeID, 4>& slotNodes, bool audioInputAuthorised);

} // namespace belvarion::audiohost

#pragma once

#include "dsp/BlockTimeRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

namespace belvarion::audiohost
{

using NodeID = juce::AudioProcessorGraph::NodeID;

/** The fixed nodes of the graph; a default id means the node does not exist. */
struct FixedGraphNodes
{
    NodeID audioInput, audioOutput, midiInput, master, ombrast, pad, padSynth;

    /** MIDI input nodes of their own for the pad synthesizer and for the effects in slots 1 to 3. The framework's
        graph copies a MIDI buffer by assignment, allocating on the audio thread, for every consumer of one MIDI
        source but the last; with one input node per consumer (`midiInput` feeding the instrument) every consumer
        reads the block's MIDI straight from its own node. A default id falls back to `midiInput`. */
    NodeID padSynthMidiInput;
    std::array<NodeID, 3> effectMidiInputs {};
};

struct ChainWiringResult
{
    /** Every required edge was made (false after a rollback). */
    bool ok = true;
    /** The named edges made, in order (an audio edge is named once even when it carries two channel pairs). */
    juce::StringArray edges;
};

/** Tags the next device block as the first after a change of the graph's nodes or wiring. Message thread, right
    after the change. */
inline void markGraphChange() noexcept
{
    belvarion::realtime::BlockTimeRecorder::program().mark (belvarion::realtime::BlockTimeRecorder::graphChange);
}

/** Wires the whole graph anew as one transaction: removes every connection, makes the chain's edges from slot 0
    (the instrument) through the non-empty effect slots 1..3 to the master, both pads to the master, the master
    through the saturation stage to the device output, the device input to the head of the chain while input is
    authorised, and MIDI to the instrument, the pad synthesizer and every effect that accepts MIDI (each from its own
    MIDI input node when the graph has one for it). A failed
    required edge restores the connections in force before the call. All edits are made without updating the
    graph, which is rebuilt once at the end, so the audio thread never plays a half-wired graph. When the wiring
    would come out exactly as the graph already stands, the graph is not touched at all (no rebuild, so the audio
    thread keeps its render sequence); the log lines the wiring writes are written all the same.

    Every failure is logged with the edge's name and whether it was required. Message thread. */
ChainWiringResult rebuildChainConnections (juce::AudioProcessorGraph& graph, const FixedGraphNodes& fixed,
                                           const std::array<NodeID, 4>& slotNodes, bool audioInputAuthorised);

} // namespace belvarion::audiohost

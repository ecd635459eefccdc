// The graph's wiring transaction: the named edge sets for the chain's shapes, mono devices, optional edges, the
// rollback of a failed required edge, and a wiring that changes nothing leaving the graph alone.

#include "audio/host/ChainGraphWiring.h"
#include "tests/audio/host/HostTestSupport.h"
#include "tests/support/AllocationTrap.h"

using namespace belvarion::test;
using namespace belvarion::test::host;
using belvarion::audiohost::FixedGraphNodes;
using belvarion::audiohost::NodeID;

namespace
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    /** A graph with the seven fixed nodes for a device with the given channel counts. */
    struct GraphRig
    {
        // Sets the channel counts first, then adds the seven nodes and keeps their IDs in fixed.
        // It makes no connection, so a test starts from an unwired graph and sees just what wire()
        // adds.
        explicit GraphRig (int deviceInputs = 2, int deviceOutputs = 2)
        {
            // Must come before the I/O nodes are added, because they take their channel counts
            // from the graph at that moment. GraphRig (0, 2), for example, gets an audio input
            // node with no channel to connect from.
            graph.setPlayConfigDetails (deviceInputs, deviceOutputs, 48000.0, 256);
            fixed.audioInput = add (std::make_unique<IO> (IO::audioInputNode));
            fixed.audioOutput = add (std::make_unique<IO> (IO::audioOutputNode));
            fixed.midiInput = add (std::make_unique<IO> (IO::midiInputNode));
            // The probe's arguments are inputs, outputs, MIDI and name. Both pads have no audio
            // input, and of these four nodes just the pad synth takes MIDI, which is why the
            // expected edges name midi_to_pad_synth alone among them.
            fixed.master = add (std::make_unique<ProbeProcessor> (2, 2, false, "Master"));
            fixed.ombrast = add (std::make_unique<ProbeProcessor> (2, 2, false, "Ombrast"));
            fixed.pad = add (std::make_unique<ProbeProcessor> (0, 2, false, "Pad"));
            fixed.padSynth = add (std::make_unique<ProbeProcessor> (0, 2, true, "Pad Synth"));
        }

        // The graph takes ownership of the processor; the tests hold on to the ID, which is also
        // the form the wiring takes.
        NodeID add (std::unique_ptr<juce::AudioProcessor> p)
        {
            return graph.addNode (std::move (p))->nodeID;
        }

        // slots[0] holds the instrument and slots[1] to slots[3] the effects in playing order. A
        // default NodeID marks an empty slot, so wire ({}) means four empty ones. The device input
        // joins the chain when input is true.
        belvarion::audiohost::ChainWiringResult wire (std::array<NodeID, 4> slots, bool input = false)
        {
            return belvarion::audiohost::rebuildChainConnections (graph, fixed, slots, input);
        }

        bool audioConnected (NodeID from, int fromChannel, NodeID to, int toChannel) const
        {
            return graph.isConnected ({ { from, fromChannel }, { to, toChannel } });
        }

        // JUCE represents a MIDI link as a connection whose two ends both use the reserved
        // midiChannelIndex, so audio channels play no part here.
        bool midiConnected (NodeID from, NodeID to) const
        {
            return graph.isConnected ({ { from, juce::AudioProcessorGraph::midiChannelIndex },
                                        { to, juce::AudioProcessorGraph::midiChannelIndex } });
        }

        juce::AudioProcessorGraph graph;
        FixedGraphNodes fixed;
        LogCapture log;
    };
}

TEST (ChainGraph, WithAnEmptyInstrumentSlotOnlyThePadsAndTheMasterAreWired)
{
    GraphRig rig;
    const auto result = rig.wire ({});

    EXPECT_TRUE (result.ok);
    // The arrays are compared element by element, so this fixes the order of the names as well as
    // the set.
    EXPECT_EQ (result.edges, juce::StringArray ({ "pad_to_master", "pad_synth_to_master", "master_to_ombrast",
                                                  "ombrast_to_device_output", "midi_to_pad_synth" }));
    // Four stereo edges make two connections apiece and the MIDI edge makes one: 2 * 4 + 1 = 9. A
    // stray connection without a name would show up here.
    EXPECT_EQ (rig.graph.getConnections().size(), 2u * 4u + 1u);
    EXPECT_EQ (rig.log.count ("AUDIO_GRAPH"), 0);
}

TEST (ChainGraph, EffectsCloseUpAroundAnEmptySlotAndOnlyMidiEffectsGetMidi)
{
    GraphRig rig;
    const auto instrument = rig.add (std::make_unique<ProbeProcessor> (0, 2, true, "Instrumento"));
    const auto effect1 = rig.add (std::make_unique<ProbeProcessor> (2, 2, false, "Efeito 1"));
    const auto effect3 = rig.add (std::make_unique<ProbeProcessor> (2, 2, true, "Efeito 3"));

    // Slot 2 is empty, so the expected audio path is instrument, effect1, effect3, master, with
    // effect1 joined straight to effect3.
    const auto result = rig.wire ({ instrument, effect1, NodeID(), effect3 });
    ASSERT_TRUE (result.ok);
    EXPECT_EQ (result.edges, juce::StringArray ({ "vedizur_to_chain", "effect_to_effect", "effect_to_master",
                                                  "pad_to_master", "pad_synth_to_master", "master_to_ombrast",
                                                  "ombrast_to_device_output", "midi_to_instrument", "midi_to_pad_synth",
                                                  "midi_to_effect" }));

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_TRUE (rig.audioConnected (instrument, ch, effect1, ch));
        EXPECT_TRUE (rig.audioConnected (effect1, ch, effect3, ch));
        EXPECT_TRUE (rig.audioConnected (effect3, ch, rig.fixed.master, ch));
        // A direct link left beside the effects would mix the unprocessed instrument into the
        // master.
        EXPECT_FALSE (rig.audioConnected (instrument, ch, rig.fixed.master, ch));
    }

    EXPECT_TRUE (rig.midiConnected (rig.fixed.midiInput, instrument));
    EXPECT_FALSE (rig.midiConnected (rig.fixed.midiInput, effect1)) << "an effect without MIDI gets no MIDI edge";
    EXPECT_TRUE (rig.midiConnected (rig.fixed.midiInput, effect3));
    EXPECT_EQ (rig.log.count ("AUDIO_GRAPH"), 0) << "a skipped optional edge is not a failure";
}

TEST (ChainGraph, AuthorisedInputFeedsTheHeadOfTheChain)
{
    // The four cases vary one thing at a time: plain stereo, an effect in slot 1, a mono input and
    // a mono output.
    struct Case { int deviceInputs, deviceOutputs; bool effect; };
    const Case cases[] = { { 2, 2, false }, { 2, 2, true }, { 1, 2, false }, { 2, 1, false } };

    for (const auto& c : cases)
    {
        GraphRig rig (c.deviceInputs, c.deviceOutputs);
        const auto effect = c.effect ? rig.add (std::make_unique<ProbeProcessor> (2, 2)) : NodeID();
        // The instrument slot stays empty in these cases, so the input enters at the effect when
        // there is one and at the master otherwise.
        const auto head = c.effect ? effect : rig.fixed.master;
        const auto result = rig.wire ({ NodeID(), effect, NodeID(), NodeID() }, true);
        ASSERT_TRUE (result.ok);
        EXPECT_TRUE (result.edges.contains ("device_input_to_chain"));

        if (c.deviceInputs == 1)
        {
            // A mono input feeds both sides of the chain's head.
            EXPECT_TRUE (rig.audioConnected (rig.fixed.audioInput, 0, head, 0));
            EXPECT_TRUE (rig.audioConnected (rig.fixed.audioInput, 0, head, 1));
        }
        else
        {
            // Checking channel 1 to channel 1 tells a stereo input from a mono one, where channel
            // 0 would feed both sides.
            EXPECT_TRUE (rig.audioConnected (rig.fixed.audioInput, 1, head, 1));
        }

        if (c.deviceOutputs == 1)
        {
            // Both sides of the saturation stage meet in a mono output.
            EXPECT_TRUE (rig.audioConnected (rig.fixed.ombrast, 0, rig.fixed.audioOutput, 0));
            // The graph sums connections that end on the same channel, so the right side is mixed
            // into output 0 and not lost.
            EXPECT_TRUE (rig.audioConnected (rig.fixed.ombrast, 1, rig.fixed.audioOutput, 0));
        }
    }
}

TEST (ChainGraph, DevicesWithoutInputsOrOutputsOnlyLogTheOptionalEdges)
{
    {
        GraphRig rig (0, 2);
        const auto result = rig.wire ({}, true);
        EXPECT_TRUE (result.ok);
        // In the log line, outputs counts the source's channels and inputs the destination's: 0
        // from the device, 2 on the master. required=0 marks the edge as optional, which is why
        // the result stays ok.
        EXPECT_TRUE (rig.log.has ("AUDIO_GRAPH incompatible_io edge=device_input_to_chain outputs=0 inputs=2 required=0"));
    }

    GraphRig rig (2, 0);
    const auto result = rig.wire ({});
    EXPECT_TRUE (result.ok);
    // The names list what was really connected, so an optional edge that was skipped must be
    // absent even though the call succeeded.
    EXPECT_FALSE (result.edges.contains ("ombrast_to_device_output"));
    EXPECT_TRUE (rig.log.has ("AUDIO_GRAPH incompatible_io edge=ombrast_to_device_output outputs=2 inputs=0 required=0"));
}

TEST (ChainGraph, AFailedRequiredEdgeRollsBackToThePreviousWiring)
{
    GraphRig rig;
    const auto instrument = rig.add (std::make_unique<ProbeProcessor> (0, 2, true));
    ASSERT_TRUE (rig.wire ({ instrument, NodeID(), NodeID(), NodeID() }).ok);
    // A copy of the wiring in force. Adding a node later creates no connection, so it stays a
    // valid reference for both failures below.
    const auto before = rig.graph.getConnections();

    // An "effect" without an audio input cannot take the instrument's output.
    const auto deaf = rig.add (std::make_unique<ProbeProcessor> (0, 2, false, "Surdo"));
    const auto result = rig.wire ({ instrument, deaf, NodeID(), NodeID() });

    EXPECT_FALSE (result.ok);
    // A failed call reports no edges, so a caller cannot take part of the attempted set for the
    // current wiring.
    EXPECT_TRUE (result.edges.isEmpty());
    EXPECT_EQ (rig.graph.getConnections(), before) << "the wiring in force before the call is back";
    EXPECT_TRUE (rig.log.has ("AUDIO_GRAPH incompatible_io edge=vedizur_to_chain outputs=2 inputs=0 required=1"));
    EXPECT_TRUE (rig.log.has ("AUDIO_GRAPH transaction_rollback restored=1"));

    // A node that is gone fails its edge the same way.
    const auto missing = NodeID { 4242 };
    EXPECT_FALSE (rig.wire ({ instrument, missing, NodeID(), NodeID() }).ok);
    EXPECT_TRUE (rig.log.has ("AUDIO_GRAPH node_missing edge=vedizur_to_chain required=1"));
    // The second failure starts from an already restored graph and must end in the same place;
    // rollbacks do not wear the wiring down.
    EXPECT_EQ (rig.graph.getConnections(), before);
}

TEST (ChainGraph, AWiringThatChangesNothingLeavesTheGraphTheAudioThreadPlays)
{
    // Without device outputs the ombrast_to_device_output edge fails on each wiring. That gives
    // the test a log line to count, while the call itself still succeeds.
    GraphRig rig (2, 0);
    rig.graph.prepareToPlay (48000.0, 256);
    const auto instrument = rig.add (std::make_unique<ProbeProcessor> (0, 2, true));
    const std::array<NodeID, 4> slots { instrument, NodeID(), NodeID(), NodeID() };
    const auto first = rig.wire (slots);
    ASSERT_TRUE (first.ok);
    const auto wired = rig.graph.getConnections();

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    rig.graph.processBlock (buffer, midi);   // the audio side takes the wiring and settles its buffers

    // The same wiring again, as a device change asks for it: the graph is not rebuilt, so the next block plays on
    // without a heap call (a rebuilt graph reallocates its output buffer on its first block). The optional edge the
    // device cannot take is logged again.
    const auto again = rig.wire (slots);
    EXPECT_TRUE (again.ok);
    EXPECT_EQ (again.edges, first.edges);
    EXPECT_EQ (rig.graph.getConnections(), wired);
    // One line from the first call and one from the repeat: leaving the graph alone does not skip
    // the checks or their logging.
    EXPECT_EQ (rig.log.count ("AUDIO_GRAPH incompatible_io edge=ombrast_to_device_output"), 2);

    {
        // The inner scope limits the trap to a single processBlock, so allocations made by the
        // wiring and the checks around it are not counted.
        AllocationTrap trap;
        rig.graph.processBlock (buffer, midi);
        EXPECT_EQ (trap.count(), 0);
    }

    // A wiring that does change reaches the graph.
    const auto effect = rig.add (std::make_unique<ProbeProcessor> (2, 2, false, "Efeito"));
    // Guards against a comparison that finds everything equal: the same instrument with a new
    // effect must replace the direct route to the master.
    ASSERT_TRUE (rig.wire ({ instrument, effect, NodeID(), NodeID() }).ok);
    EXPECT_TRUE (rig.audioConnected (instrument, 0, effect, 0));
    EXPECT_FALSE (rig.audioConnected (instrument, 0, rig.fixed.master, 0));
}

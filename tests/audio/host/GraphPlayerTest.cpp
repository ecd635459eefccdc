// The graph player and its MIDI queue: where each queued message lands in a block (against a given clock), the
// room a block gives the graph and the order of what waits, a full ring, and the whole road on the fake device —
// every MIDI consumer of the graph hears the same block, and nothing on the audio side touches the heap.

#include "audio/host/BelvarionAudioDeviceManager.h"
#include "audio/host/ChainGraphWiring.h"
#include "audio/host/GraphPlayer.h"
#include "audio/host/PlayerMidiQueue.h"
#include "tests/audio/host/HostTestSupport.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/FakeAudioDevice.h"

#include <array>
#include <limits>
#include <vector>

using namespace belvarion::test;
using belvarion::audiohost::GraphPlayer;
using belvarion::audiohost::NodeID;
using belvarion::audiohost::PlayerMidiQueue;

namespace
{
    constexpr double rate = 48000.0;
    constexpr double previousBlockMs = 1000.0;

    juce::MidiMessage noteAt (int note, double seconds)
    {
        auto m = juce::MidiMessage::noteOn (1, note, (juce::uint8) 100);
        m.setTimeStamp (seconds);
        return m;
    }

    struct Placed
    {
        int note, position;
        bool operator== (const Placed& o) const { return note == o.note && position == o.position; }
    };

    std::vector<Placed> placedIn (const juce::MidiBuffer& buffer)
    {
        std::vector<Placed> out;

        for (const auto meta : buffer)
            out.push_back ({ meta.getMessage().getNoteNumber(), meta.samplePosition });

        return out;
    }

    void PrintTo (const Placed& p, std::ostream* os) { *os << "{note " << p.note << " at " << p.position << "}"; }
}

TEST (PlayerMidiQueue, PlacesEachMessageByItsTimeSinceThePreviousBlock)
{
    // The previous block ran at 1000 ms. Times are binary fractions of a second, so positions are exact:
    // 1/1024 s is 46.875 samples at 48 kHz (46), 15/16 s is 45000.
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, double>> messages;   // note, seconds after the previous block
        double elapsedMs;
        int blockSize;
        std::vector<Placed> expected;
    };

    const Case cases[] = {
        { "a short wait puts the message towards the block's end (96 source samples in 256)",
          { { 60, 1.0 / 1024 } }, 2.0, 256, { { 60, 206 } } },
        { "a message stamped before the previous block lands earlier, never before the block",
          { { 60, -1.0 / 1024 }, { 61, -1.0 } }, 2.0, 256, { { 61, 0 }, { 60, 114 } } },
        { "a wait longer than the block squeezes the source time into it (480 samples into 256)",
          { { 60, 1.0 / 1024 }, { 62, 0.0078125 } }, 10.0, 256, { { 60, 24 }, { 62, 199 } } },
        { "after a long stall only the last 32 blocks' worth is kept",
          { { 60, 1.0 / 1024 }, { 64, 0.9375 } }, 1000.0, 256, { { 64, 162 } } },
        { "a message more than a second older than a later one is dropped, even inside a long window",
          { { 60, 0.25 }, { 67, 1.375 } }, 1400.0, 2048, { { 67, 2010 } } },
        { "a time stamp far in the future lands at the block's last sample",
          { { 60, 1.0e12 } }, 2.0, 256, { { 60, 255 } } },
        { "a time stamp that is no number lands where the previous block ended",
          { { 61, std::numeric_limits<double>::quiet_NaN() } }, 2.0, 256, { { 61, 160 } } },
        { "messages at the same time keep the order they were queued in",
          { { 72, 1.0 / 1024 }, { 48, 1.0 / 1024 }, { 60, 1.0 / 1024 } }, 2.0, 256,
          { { 72, 206 }, { 48, 206 }, { 60, 206 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        PlayerMidiQueue queue;
        queue.resetAt (rate, previousBlockMs);

        for (auto [note, after] : c.messages)
            ASSERT_TRUE (queue.push (noteAt (note, previousBlockMs * 0.001 + after)));

        juce::MidiBuffer block;
        block.ensureSize (PlayerMidiQueue::capacityBytes);
        queue.takeBlockAt (previousBlockMs + c.elapsedMs, block, c.blockSize, PlayerMidiQueue::capacityBytes);
        EXPECT_EQ (placedIn (block), c.expected);

        block.clear();
        queue.takeBlockAt (previousBlockMs + c.elapsedMs + 5.0, block, c.blockSize, PlayerMidiQueue::capacityBytes);
        EXPECT_TRUE (block.isEmpty()) << "each message is handed on once";
        EXPECT_EQ (queue.droppedMessages(), 0u);
    }
}

TEST (PlayerMidiQueue, ABlockHandsOnOnlyItsRoomAndTheRestWaitsInOrder)
{
    // The emergency release of every channel: 80 three-byte messages (9 bytes each in a MidiBuffer) at one time.
    // 56 fit in 512 bytes; the other 24 open the next block, before anything queued later.
    PlayerMidiQueue queue;
    queue.resetAt (rate, previousBlockMs);

    for (int i = 0; i < 80; ++i)
        ASSERT_TRUE (queue.push (noteAt (i, 1.0 + 1.0 / 1024)));

    juce::MidiBuffer block;
    block.ensureSize (PlayerMidiQueue::capacityBytes);
    queue.takeBlockAt (1002.0, block, 256, 512);

    auto first = placedIn (block);
    ASSERT_EQ (first.size(), 56u);
    EXPECT_LE (block.data.size(), 512);

    for (int i = 0; i < 56; ++i)
        EXPECT_EQ (first[(size_t) i].note, i);

    EXPECT_EQ (queue.waitingMessages(), 24);

    ASSERT_TRUE (queue.push (noteAt (100, 1.002 + 1.0 / 1024)));
    block.clear();
    queue.takeBlockAt (1004.0, block, 256, 512);
    auto second = placedIn (block);
    ASSERT_EQ (second.size(), 25u);

    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (second[(size_t) i], (Placed { 56 + i, 0 })) << "what waited opens the next block, in order";

    EXPECT_EQ (second[24], (Placed { 100, 206 })) << "a message queued later keeps its own place";
    EXPECT_EQ (queue.waitingMessages(), 0);

    // A lone message larger than the room still goes (waiting could never make it fit); what follows it waits.
    std::vector<juce::uint8> sysex (600, 0x11);
    auto big = juce::MidiMessage::createSysExMessage (sysex.data(), (int) sysex.size());
    big.setTimeStamp (1.004 + 1.0 / 1024);
    ASSERT_TRUE (queue.push (big));
    ASSERT_TRUE (queue.push (noteAt (101, 1.004 + 1.0 / 1024)));
    block.clear();
    queue.takeBlockAt (1006.0, block, 256, 512);
    ASSERT_EQ (block.getNumEvents(), 1);
    EXPECT_TRUE ((*block.cbegin()).getMessage().isSysEx());
    EXPECT_EQ ((*block.cbegin()).getMessage().getSysExDataSize(), 600);

    block.clear();
    queue.takeBlockAt (1008.0, block, 256, 512);
    EXPECT_EQ (placedIn (block), (std::vector<Placed> { { 101, 0 } }));
    EXPECT_EQ (queue.droppedMessages(), 0u);
}

TEST (PlayerMidiQueue, AFullRingRefusesAndCountsWithoutTouchingWhatItHolds)
{
    PlayerMidiQueue queue;
    queue.resetAt (rate, previousBlockMs);

    int accepted = 0;

    while (queue.push (noteAt (accepted % 128, 1.0 + 1.0 / 1024)))
        ++accepted;

    ASSERT_GT (accepted, 1000);
    EXPECT_EQ (queue.droppedMessages(), 1u);
    EXPECT_FALSE (queue.push (noteAt (1, 1.0)));
    EXPECT_EQ (queue.droppedMessages(), 2u);

    // Everything accepted comes out whole and in order, a block's room at a time; the ring has room again.
    juce::MidiBuffer block;
    block.ensureSize (PlayerMidiQueue::capacityBytes);
    int seen = 0;
    int outOfOrder = 0;

    for (int b = 0; b < 1000 && seen < accepted; ++b)
    {
        block.clear();
        queue.takeBlockAt (1002.0 + 2.0 * b, block, 256, 512);
        EXPECT_LE (block.data.size(), 512);

        for (const auto meta : block)
            if (meta.getMessage().getNoteNumber() != seen++ % 128)
                ++outOfOrder;
    }

    EXPECT_EQ (seen, accepted);
    EXPECT_EQ (outOfOrder, 0);
    EXPECT_EQ (queue.droppedMessages(), 2u);
    EXPECT_TRUE (queue.push (noteAt (5, 1.5)));
}

namespace
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

    /** A MIDI consumer that keeps every event it hears in a fixed table (its block allocates nothing). */
    class MidiRecorder final : public host::ProbeProcessor
    {
    public:
        MidiRecorder (int ins, int outs, juce::String name) : ProbeProcessor (ins, outs, true, std::move (name)) {}

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            for (const auto meta : midi)
                if (count < heard.size())
                    heard[count++] = { meta.getMessage().getNoteNumber(), blocks * 10000 + meta.samplePosition };

            ++blocks;
            buffer.clear();
        }

        std::vector<Placed> events() const { return { heard.begin(), heard.begin() + (long) count }; }

        std::array<Placed, 256> heard {};
        size_t count = 0;
        int blocks = 0;
    };

    /** The fake device playing a graph with the fixed nodes, an instrument and a MIDI effect in slot 1, all
        wired by the chain's transaction; the pad synthesizer and the effect get MIDI input nodes of their own
        when `ownMidiInputs` is set. */
    struct PlayerRig
    {
        explicit PlayerRig (bool ownMidiInputs)
        {
            world.install();
            manager = std::make_unique<belvarion::audiohost::BelvarionAudioDeviceManager>();
            EXPECT_EQ (manager->initialise (0, 2, nullptr, true), juce::String());
            player.setProcessor (&graph);
            manager->addAudioCallback (&player);

            fixed.audioInput = add (std::make_unique<IO> (IO::audioInputNode));
            fixed.audioOutput = add (std::make_unique<IO> (IO::audioOutputNode));
            fixed.midiInput = add (std::make_unique<IO> (IO::midiInputNode));
            fixed.master = add (std::make_unique<host::ProbeProcessor> (2, 2));
            fixed.ombrast = add (std::make_unique<host::ProbeProcessor> (2, 2));
            fixed.pad = add (std::make_unique<host::ProbeProcessor> (0, 2));
            fixed.padSynth = add (std::make_unique<MidiRecorder> (0, 2, "Pad Synth"));

            if (ownMidiInputs)
            {
                fixed.padSynthMidiInput = add (std::make_unique<IO> (IO::midiInputNode));

                for (auto& input : fixed.effectMidiInputs)
                    input = add (std::make_unique<IO> (IO::midiInputNode));
            }

            instrument = add (std::make_unique<MidiRecorder> (0, 2, "Instrumento"));
            effect = add (std::make_unique<MidiRecorder> (2, 2, "Efeito MIDI"));
            result = belvarion::audiohost::rebuildChainConnections (graph, fixed, { instrument, effect, NodeID(), NodeID() },
                                                                    false);

            for (auto id : { instrument, fixed.padSynth, effect })
                consumers.push_back (static_cast<MidiRecorder*> (graph.getNodeForId (id)->getProcessor()));
        }

        ~PlayerRig()
        {
            manager->removeAudioCallback (&player);
            player.setProcessor (nullptr);
            manager.reset();
        }

        NodeID add (std::unique_ptr<juce::AudioProcessor> p) { return graph.addNode (std::move (p))->nodeID; }

        void queue (const juce::MidiMessage& message)
        {
            auto m = message;
            m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
            player.addMessageToQueue (m);
        }

        FakeAudioWorld world;
        std::unique_ptr<belvarion::audiohost::BelvarionAudioDeviceManager> manager;
        juce::AudioProcessorGraph graph;
        GraphPlayer player;
        belvarion::audiohost::FixedGraphNodes fixed;
        belvarion::audiohost::ChainWiringResult result;
        NodeID instrument, effect;
        std::vector<MidiRecorder*> consumers;
    };
}

TEST (GraphPlayer, EveryMidiConsumerHearsTheSameBlockAndOnlyOwnInputNodesKeepTheHeapUntouched)
{
    // One MIDI input node feeding three consumers makes the framework's graph copy the block's MIDI for the first
    // two, by an assignment that allocates on the audio thread; one input node per consumer copies nothing.
    struct Case { bool ownMidiInputs; bool heapTouched; };

    for (const auto c : { Case { true, false }, Case { false, true } })
    {
        SCOPED_TRACE (c.ownMidiInputs ? "one input node per consumer" : "one input node shared");
        PlayerRig rig (c.ownMidiInputs);
        ASSERT_TRUE (rig.result.ok);
        EXPECT_EQ (rig.result.edges.joinIntoString (","),
                   "vedizur_to_chain,effect_to_master,pad_to_master,pad_synth_to_master,master_to_ombrast,"
                   "ombrast_to_device_output,midi_to_instrument,midi_to_pad_synth,midi_to_effect");
        ASSERT_NE (rig.world.openDevice(), nullptr);
        rig.world.runBlocks (4);

        for (auto* consumer : rig.consumers)
        {
            consumer->count = 0;
            consumer->blocks = 0;
        }

        for (int note : { 60, 64, 67 })
            rig.queue (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));

        int heapCalls = 0;

        {
            AllocationTrap trap;
            rig.world.runBlocks (3);
            rig.queue (juce::MidiMessage::noteOff (1, 64));
            rig.world.runBlocks (3);
            heapCalls = trap.count();
        }

        EXPECT_EQ (heapCalls > 0, c.heapTouched) << heapCalls << " heap calls";

        const auto heard = rig.consumers[0]->events();
        ASSERT_EQ (heard.size(), 4u);
        EXPECT_EQ (heard[0].position / 10000, 0) << "the chord plays in the first block";
        EXPECT_EQ (heard[3].note, 64);
        EXPECT_GE (heard[3].position / 10000, 3) << "the note-off plays after it was queued";

        for (const auto& e : heard)
            EXPECT_LT (e.position % 10000, 256);

        EXPECT_EQ (rig.consumers[1]->events(), heard) << "the pad synthesizer hears the same events at the same samples";
        EXPECT_EQ (rig.consumers[2]->events(), heard) << "so does the MIDI effect";
    }
}

TEST (GraphPlayer, AnEmergencyReleaseReachesTheGraphInTwoBlocksWithoutAHeapCall)
{
    PlayerRig rig (true);
    ASSERT_NE (rig.world.openDevice(), nullptr);
    rig.world.runBlocks (4);

    // 16 channels of five releases each: more MIDI than one graph node's buffer holds.
    for (int ch = 1; ch <= 16; ++ch)
    {
        rig.queue (juce::MidiMessage::controllerEvent (ch, 64, 0));
        rig.queue (juce::MidiMessage::controllerEvent (ch, 121, 0));
        rig.queue (juce::MidiMessage::pitchWheel (ch, 8192));
        rig.queue (juce::MidiMessage::allNotesOff (ch));
        rig.queue (juce::MidiMessage::allSoundOff (ch));
    }

    for (auto* consumer : rig.consumers)
    {
        consumer->count = 0;
        consumer->blocks = 0;
    }

    {
        AllocationTrap trap;
        rig.world.runBlocks (3);
        EXPECT_EQ (trap.count(), 0);
    }

    for (auto* consumer : rig.consumers)
    {
        const auto heard = consumer->events();
        ASSERT_EQ (heard.size(), 80u);
        EXPECT_EQ (heard[55].position / 10000, 0);
        EXPECT_EQ (heard[56].position, 10000) << "the rest opens the next block";
        EXPECT_EQ (heard[79].position, 10000);
    }

    EXPECT_EQ (rig.player.droppedMidiMessages(), 0u);
}

TEST (GraphPlayer, TheFirstBlockAfterADeviceStartOrARewiringPlaysTheGraphWithoutAHeapCall)
{
    // The framework's graph sizes its output buffer on the first block it plays after being prepared; the player
    // has it play that block of silence when it prepares it, so the device's own first block is clean. A graph
    // wired anew while the device runs (a plug-in moved to another slot) hands the audio thread a new render
    // sequence, whose buffer starts at another shape than the block's: its first block keeps the room it has.
    PlayerRig rig (true);
    ASSERT_NE (rig.world.openDevice(), nullptr);
    rig.world.runBlocks (2);

    for (const auto& slots : { std::array<NodeID, 4> { rig.instrument, NodeID(), rig.effect, NodeID() },
                               std::array<NodeID, 4> { rig.instrument, rig.effect, NodeID(), NodeID() } })
    {
        ASSERT_TRUE (belvarion::audiohost::rebuildChainConnections (rig.graph, rig.fixed, slots, false).ok);
        AllocationTrap trap;
        rig.world.runBlocks (1);
        EXPECT_EQ (trap.count(), 0) << "the first block of the graph wired anew";
    }

    for (int restart = 0; restart < 2; ++restart)
    {
        SCOPED_TRACE (restart);
        rig.manager->closeAudioDevice();
        rig.manager->restartLastAudioDevice();
        ASSERT_NE (rig.world.openDevice(), nullptr);

        rig.queue (juce::MidiMessage::noteOn (1, 60 + restart, (juce::uint8) 100));
        AllocationTrap trap;
        rig.world.runBlocks (1);
        EXPECT_EQ (trap.count(), 0);
    }

    EXPECT_EQ (rig.consumers[0]->events().size(), 2u) << "both notes reach the instrument";
}

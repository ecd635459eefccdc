// The cost of one message on the MIDI input road (the MIDI thread's time per message) and of one lock-free route
// publish. The road has no audio block, so the figure is nanoseconds per message rather than a real-time factor.

#include "midi/MidiLearnSession.h"
#include "midi/MidiSide.h"
#include "midi/TargetIdentity.h"

#include <benchmark/benchmark.h>

namespace
{
    using namespace BelvarionMidiMapping;

    // Stands in for the processor graph at the end of the road. Handing the raw data pointer to
    // DoNotOptimize keeps the compiler from dropping the call, while adding next to nothing to the
    // measured time.
    class NullGraph : public GraphMidiInput
    {
    public:
        void addMessageToQueue (const juce::MidiMessage& m) override { benchmark::DoNotOptimize (m.getRawData()); }
    };

    struct Road
    {
        Road()
        {
            side.setGraphMidiInput (&graph);
            auto& st = side.state();
            // Held until the constructor returns, so the map and its generation change under one
            // hold of the lock.
            const juce::ScopedLock l (st.midiMapLock);

            for (int cc = 1; cc <= 100; ++cc)
                if (isMappableController (cc))
                    st.controllerMap[{ "midi:kbd", 1, cc, false, "Teclado" }] = { -1, -1, -1, "Master", "master",
                                                                                  masterProcessorIdentity() };

            st.bumpGeneration();
        }

        // Declaration order matters: side is built from host and is given a pointer to graph, so
        // it comes last and is destroyed first.
        MidiSideHost host;
        NullGraph graph;
        MidiSide side { host, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bench.settings"), nullptr };
    };

    void unmappedNotes (benchmark::State& state)
    {
        // Declared before the road, so that JUCE's message manager exists for as long as the
        // MidiSide does.
        juce::ScopedJuceInitialiser_GUI framework;
        Road road;
        int n = 0;

        for (auto _ : state)
        {
            // Keys run from 36 to 83 and wrap: n = 47 gives 83, n = 48 gives 36 again. Each note
            // is released in the same iteration, so none stay held.
            const auto note = 36 + (n++ % 48);
            road.side.handleIncomingMidi (true, "kbd", "Teclado", juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
            road.side.handleIncomingMidi (true, "kbd", "Teclado", juce::MidiMessage::noteOff (1, note));
        }

        // An iteration sends a note-on and a note-off, so the item rate is per message while the
        // iteration time covers both.
        state.SetItemsProcessed (state.iterations() * 2);
    }

    void routedControllers (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        Road road;
        road.side.routes().rebuildControllerRoutesIfNeeded (true);
        int n = 0;

        for (auto _ : state)
        {
            road.side.handleIncomingMidi (true, "kbd", "Teclado", juce::MidiMessage::controllerEvent (1, 74, n++ & 127));

            ControllerRouteEvent e;
            // Emptied within the timed loop, so the figure includes taking the event out and the
            // next message meets an empty queue.
            while (road.side.routes().dispatcher().tryConsumeNext (e)) {}
        }

        state.SetItemsProcessed (state.iterations());
    }

    void routePublish (benchmark::State& state)
    {
        ControllerRouteTable table;
        char source[32];

        for (size_t i = 0; i < 128; ++i)
        {
            // Each i yields a different route: i = 127 gives device 7, channel 1 + 15 = 16 and
            // controller 127, the very route the loop publishes to.
            const auto len = (size_t) std::snprintf (source, sizeof (source), "midi:device-%zu", i % 8);
            table.publishRoute (i, source, len, 1 + (int) (i / 8) % 16, (int) i % 128, false);
        }

        table.setGeneration (1);
        const auto len = (size_t) std::snprintf (source, sizeof (source), "midi:device-%d", 7);
        int v = 0;

        for (auto _ : state)
        {
            benchmark::DoNotOptimize (table.tryPublish (source, len, 16, 127, false, v++ & 127, 1));

            ControllerRouteEvent e;
            // v has already been incremented here, so the queue is drained after the 64th publish,
            // the 128th and so on, which spreads the drain's cost over 64 iterations.
            if ((v & 63) == 0)
                while (table.tryConsumeNext (e)) {}
        }

        state.SetItemsProcessed (state.iterations());
    }
}

namespace
{
    /** A host whose learn hooks reach a learn session, as the main component's do. */
    class LearningHost : public MidiSideHost
    {
    public:
        bool publishLearnControl (const LearnControlEvent& e) override { return session != nullptr && session->publish (e); }
        uint64_t learnTargetGeneration() override { return session != nullptr ? session->targetGeneration() : 0; }
        // Null until the session exists: the session is built on the MidiSide, which itself needs
        // this host first. Until then the hooks answer false and 0.
        MidiLearnSession* session = nullptr;
    };

    /** Controllers while learn is on and a parameter waits for its control: the MIDI thread's cost of the
        controller path up to the learn queue (the message thread takes the events between batches). */
    void learnedControllers (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI framework;
        LearningHost host;
        NullGraph graph;
        MidiSide side { host, juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("bench-learn.settings"), nullptr };
        side.setGraphMidiInput (&graph);
        MidiLearnSession session (side);
        host.session = &session;
        side.targets().setFixedProcessors (nullptr, nullptr, nullptr);
        session.reset (true);
        side.state().pendingLearnTargetSlot.store (targetSlotMaster);
        int n = 0;

        for (auto _ : state)
        {
            side.handleIncomingMidi (true, "kbd", "Teclado", juce::MidiMessage::controllerEvent (1, 74, n++ & 127));

            MidiLearnControlQueue::Event e;
            // Drained after every eighth message, inside the timed loop; the events are thrown
            // away.
            if ((n & 7) == 0)
                while (session.queue().tryTake (e)) {}
        }

        state.SetItemsProcessed (state.iterations());
    }
}

BENCHMARK (unmappedNotes);
BENCHMARK (learnedControllers);
BENCHMARK (routedControllers);
BENCHMARK (routePublish);
// This main does not start JUCE, so the benchmarks that build a MidiSide each hold their own
// initialiser.
BENCHMARK_MAIN();

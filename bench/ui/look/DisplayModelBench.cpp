// What the key-state model costs the MIDI and audio threads per message, and what naming a key set costs the
// message thread. Neither has an audio block of its own, so the figures are nanoseconds per call.

#include "ui/look/ChordDetect.h"
#include "model/PianoVisualState.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    /** A played passage: notes on and off on two channels, with the pedal going down and up. */
    std::vector<juce::MidiMessage> passage()
    {
        std::vector<juce::MidiMessage> m;

        for (int i = 0; i < 64; ++i)
        {
            const int note = 36 + (i * 7) % 60;
            m.push_back (juce::MidiMessage::noteOn (1 + i % 2, note, (juce::uint8) 90));

            if (i % 8 == 0)
                m.push_back (juce::MidiMessage::controllerEvent (1, 64, i % 16 == 0 ? 127 : 0));

            m.push_back (juce::MidiMessage::noteOff (1 + i % 2, note));
        }

        return m;
    }

    void observePerMessage (benchmark::State& state)
    {
        PianoVisualState model;
        const auto messages = passage();
        size_t i = 0;

        for (auto _ : state)
        {
            model.observe (messages[i]);
            i = (i + 1) % messages.size();
        }

        state.SetItemsProcessed (state.iterations());
    }

    void observeHostPerMessage (benchmark::State& state)
    {
        PianoVisualState model;
        const auto messages = passage();
        size_t i = 0;

        for (auto _ : state)
        {
            model.applySustainLatch (false);
            model.observeHost (messages[i], false);
            i = (i + 1) % messages.size();
        }

        state.SetItemsProcessed (state.iterations());
    }

    /** Every non-empty pitch-class set with every bass it holds: 4095 sets, 24,576 analyses per round. */
    void analyseEverySetAndBass (benchmark::State& state)
    {
        std::vector<std::pair<uint16_t, int>> inputs;

        for (int set = 1; set < 4096; ++set)
            for (int bass = 0; bass < 12; ++bass)
                if ((set >> bass) & 1)
                    inputs.emplace_back ((uint16_t) set, bass);

        size_t i = 0;

        for (auto _ : state)
        {
            const auto& [set, bass] = inputs[i];
            benchmark::DoNotOptimize (ChordDetect::analyse (set, bass, -1));
            i = (i + 1) % inputs.size();
        }

        state.SetItemsProcessed (state.iterations());
        state.counters["inputs"] = (double) inputs.size();
    }
}

BENCHMARK (observePerMessage);
BENCHMARK (observeHostPerMessage);
BENCHMARK (analyseEverySetAndBass);

BENCHMARK_MAIN();

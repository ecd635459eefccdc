// Real-time factor of the layer engine's Nord stage at 48 kHz in blocks of 128 samples: render time / audio time
// (the "rtf" counter; below 1 is faster than real time). Four Nord piano layers and three synth layers, each
// holding a chord, on 0 to 3 worker lanes; and a Nord organ layer of each model holding a ten-note chord. The
// "allocations" counter counts heap calls made while measuring and must stay 0.

#include "engine/realtime/NordLayerStage.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "nord/engines/NordOrganPipe.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"
#include "tests/nord/engines/PianoTestBank.h"

#include "bench/support/CountingNew.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

namespace
{
    // Builds a fresh VedizurProcessor for each benchmark run, puts Nord instances or an organ
    // player into its layers, starts a held chord and then times blocks that carry no new MIDI.
    // The piano and synth benchmark goes through processBlock, so it measures the engine's whole
    // block. The organ benchmark calls the Nord stage's renderOrganLayer directly and measures one
    // layer alone. In both, the heap counter is read after the chord has started and again after
    // the timed loop, so setup stays out of the reported count.
    constexpr double nordStageRate = 48000.0;
    constexpr int nordStageBlock = 128;

    void reportNordStage (benchmark::State& state, long allocationsBefore)
    {
        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - allocationsBefore);
        // Each iteration stands for 128 / 48000 s = 2.667 ms of audio. The library multiplies by
        // the iterations and divides by the elapsed time, and kInvert turns that over: a block
        // rendered in 0.267 ms gives a rate of 10 and an rtf of 0.1.
        state.counters["rtf"] = benchmark::Counter (nordStageBlock / nordStageRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    // Takes ownership of the instance and hands it to the layer's atomic slot as a raw pointer; a
    // null instance leaves the layer as it was.
    void installNordInstance (VedizurProcessor& e, int layer, std::unique_ptr<belvarion::nord::NordLayerInstance> instance)
    {
        if (instance == nullptr)
            return;

        e.suspendProcessing (true);
        instance->markInstalled();
        // The exchange returns the slot's previous instance, which is deleted here while
        // processing is suspended; on an empty slot the delete does nothing.
        delete e.layerNordInstance[(size_t) layer].exchange (instance.release());
        e.nordActive[(size_t) layer].store (true);
        // One bit per layer, added without clearing the others: layers 0 to 6 together give 0x7F.
        e.layersWithContent.fetch_or (1u << layer);
        e.suspendProcessing (false);
    }

    void nordPianosAndSynthsOnLanes (benchmark::State& state)
    {
        // Set before the processor is constructed and prepared; the final argument 1 lets each run
        // replace an existing value.
        const auto lanes = std::to_string (state.range (0));
        ::setenv ("BELVARION_PARALLEL_NORD", lanes.c_str(), 1);
        belvarion::nord::installNordInstanceSynthEngine();

        auto e = std::make_unique<VedizurProcessor>();
        e->prepareToPlay (nordStageRate, nordStageBlock);

        belvarion::test::pianofixture::PianoBankOptions o;
        o.attackFrames = 40000;   // long looped strokes: the chords keep sounding while measured
        const auto bank = belvarion::test::pianofixture::pianoTestBank (o);
        belvarion::nord::NordPianoParams piano;
        piano.kbTouch = 1;
        piano.gain = 1.0f;

        for (int l = 0; l < 4; ++l)
            installNordInstance (*e, l, belvarion::nord::NordLayerInstance::createPiano (bank, piano, nordStageRate, nordStageBlock, {}, {}));

        belvarion::nord::NordSynthParams synth;
        synth.oscBank = belvarion::nord::NordSynthOscBank::analogBank;

        for (int l = 4; l < 7; ++l)
            installNordInstance (*e, l, belvarion::nord::NordLayerInstance::createSynth (nullptr, synth, nordStageRate, nordStageBlock, {}, {}));

        juce::AudioBuffer<float> out (2, nordStageBlock);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);

        for (int k = 0; k < 6; ++k)
            midi.addEvent (juce::MidiMessage::noteOn (1, 52 + 3 * k, (juce::uint8) 100), k);

        e->processBlock (out, midi);

        // 50 blocks are about 133 ms of audio, rendered before the heap count is taken so that
        // first-use work is not measured.
        for (int b = 0; b < 50; ++b)
        {
            midi.clear();
            e->processBlock (out, midi);
        }

        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            midi.clear();
            e->processBlock (out, midi);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        reportNordStage (state, before);
        e->releaseResources();

        // The slots hold owning raw pointers, so each is emptied as its instance is deleted,
        // leaving no dangling pointer for the processor's destructor.
        for (auto& slot : e->layerNordInstance)
            delete slot.exchange (nullptr);

        belvarion::nord::setNordInstanceSynthFactory (nullptr);
        ::unsetenv ("BELVARION_PARALLEL_NORD");
    }

    template <class Player>
    void nordOrganModelChord (benchmark::State& state, std::unique_ptr<Player>& slot, VedizurProcessor& e, int kind)
    {
        slot = std::make_unique<Player>();
        slot->prepare (nordStageRate);
        // The nine hex digits fill bits 0 to 35 and the model starts at bit 45, so the two never
        // overlap. The cast is needed because a shift by 45 exceeds the width of an int.
        e.nordOrganSettings[0].store (0x888888888ull | ((uint64_t) kind << 45));
        // Raised after the settings are stored, so a reader that sees the new revision also sees
        // the new settings.
        e.nordOrganRevision[0].fetch_add (1);

        auto* stage = dynamic_cast<belvarion::engine::NordLayerStage*> (e.nordStage.get());
        juce::AudioBuffer<float> buffer (2, nordStageBlock);
        juce::MidiBuffer chord, none;

        for (int k = 0; k < 10; ++k)
            chord.addEvent (juce::MidiMessage::noteOn (1, 48 + 3 * k, (juce::uint8) 100), k);

        // The chord goes in once, outside the timed loop; later blocks pass an empty buffer and no
        // note-off, so the keys stay held.
        stage->renderOrganLayer (0, buffer, chord, nordStageBlock);
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            stage->renderOrganLayer (0, buffer, none, nordStageBlock);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        reportNordStage (state, before);
    }

    void nordOrganModels (benchmark::State& state)
    {
        const int kind = (int) state.range (0);
        auto e = std::make_unique<VedizurProcessor>();
        e->prepareToPlay (nordStageRate, nordStageBlock);

        switch (kind)
        {
            case 0: nordOrganModelChord (state, e->nordOrganB3Players[0], *e, kind); break;
            case 3: nordOrganModelChord (state, e->nordOrganVoxPlayers[0], *e, kind); break;
            case 4: nordOrganModelChord (state, e->nordOrganFarfisaPlayers[0], *e, kind); break;
            // Models 1 and 2 share the pipe player and differ only in the kind written into the
            // settings.
            default: nordOrganModelChord (state, e->nordOrganPipePlayers[0], *e, kind); break;
        }
    }
}

// Wall-clock time is used because the default, the main thread's CPU time, would leave out work
// done on the worker lanes.
BENCHMARK (nordPianosAndSynthsOnLanes)->ArgName ("lanes")->DenseRange (0, 3)->UseRealTime();
// 0 tonewheel, 1 Pipe 1, 2 Pipe 2, 3 Vox, 4 Farfisa.
BENCHMARK (nordOrganModels)->ArgName ("model")->DenseRange (0, 4);

int main (int argc, char** argv)
{
    // Declared first so that JUCE stays initialised until every benchmark's processor is gone.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Speed of the fourteen per-layer Nord effect units in blocks of 128 samples:
// - every stage on (FX1, FX2, EQ, amp with cabinet, compressor, delay with its space effect, room reverb, rotary)
//   at 44.1, 48 and 96 kHz,
// - fourteen idle units (nothing published, nothing sounding), as most layers of a running engine are.
// "realtime_factor" is work time divided by the audio time it produced (below 1 is faster than real time); the
// "allocations" counter must stay 0.

#include "nord/fx/NordStageModFx.h"

#include "bench/support/CountingNew.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

namespace
{
    // Times fourteen effect units as one load, so a factor below 1 means that the whole set keeps
    // up. FxBenchRig owns the units and the one stereo buffer they take turns with; it prepares
    // them and, for a busy rig, gives them states from everyStageOn that vary by unit. Two
    // benchmarks refill the buffer and process it unit by unit, while the third advances busy
    // units without audio. Allocations are counted from after the rig is built.
    constexpr int fxBenchBlock = 128;
    constexpr int fxBenchUnits = 14;

    // Spreads the units over the effect types. With fourteen layers, layer % 11 gives mod1 types 0
    // to 10 and then 0 to 2 again. Steps of 5 modulo 12 go 0, 5, 10, 3, 8 and so on, reaching all
    // twelve mod2 types by layer 11 because 5 and 12 share no factor. Layer 7, for example, gets
    // mod1 type 7, mod2 type 11, amp type 2 and reverb type 9.
    belvarion::nord::NordLayerFxState everyStageOn (int layer)
    {
        belvarion::nord::NordLayerFxState s;
        s.mod1On = true;
        s.mod1Type = layer % 11;
        s.mod1Rate = 70;
        s.mod1Amount = 100;
        s.mod2On = true;
        s.mod2Type = (layer * 5) % 12;
        s.mod2Rate = 60;
        s.mod2Amount = 90;
        s.ampEqOn = true;
        s.ampType = 1 + layer % 6;   // amp model and cabinet
        s.ampDrive = 60;
        s.eqBass = 8;
        s.eqTreble = -12;
        s.compOn = true;
        s.compAmount = 70;
        s.delayOn = true;
        s.delayTempo = 9000;
        s.delayMix = 50;
        s.delayFeedback = 70;
        s.delayEffect = 10;
        s.reverbOn = true;
        s.reverbAmount = 80;
        s.reverbType = 2 + layer % 10;   // the room family
        return s;
    }

    struct FxBenchRig
    {
        std::array<std::unique_ptr<belvarion::nord::NordStageModFx>, fxBenchUnits> units;
        juce::AudioBuffer<float> buffer { 2, fxBenchBlock };
        double rate = 48000.0;

        FxBenchRig (double sampleRate, bool busy) : rate (sampleRate)
        {
            for (int l = 0; l < fxBenchUnits; ++l)
            {
                auto& u = units[(size_t) l];
                u = std::make_unique<belvarion::nord::NordStageModFx>();
                u->prepare (sampleRate);

                if (busy)
                {
                    // An idle rig skips both calls, so its units are prepared but hold no
                    // published state.
                    u->setTargetsFromFxState (everyStageOn (l), 120, true);
                    u->setRotary (true, true, 127, 64, false, 0, false);
                }
            }
        }

        // Writes a sine that runs on smoothly from block to block when start grows by the block
        // length. The right channel has twice the left's frequency, so the two sides differ.
        void fill (int start)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < fxBenchBlock; ++i)
                    buffer.setSample (c, i, 0.3f * (float) std::sin (0.031 * (start + i) * (c + 1)));
        }
    };

    void reportFxRealTimeFactor (benchmark::State& state, double audioSeconds)
    {
        state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * audioSeconds,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void fourteenUnitsEveryStageOn (benchmark::State& state)
    {
        const double rate = state.range (0) == 0 ? 44100.0 : (state.range (0) == 1 ? 48000.0 : 96000.0);
        FxBenchRig rig (rate, true);
        int position = 0;

        // Let every mix settle and every tail start before measuring.
        for (int k = 0; k < 200; ++k)
            for (auto& u : rig.units)
            {
                // The position stays 0 here, so one block repeats 200 times: 25,600 frames, about
                // 0.53 s at 48 kHz and 0.27 s at 96 kHz.
                rig.fill (position);
                u->setRotary (true, true, 127, 64, false, 0, false);
                u->process (rig.buffer, fxBenchBlock);
            }

        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            for (auto& u : rig.units)
            {
                // The units share the buffer, so without a refill a unit would start from what the
                // one before it left there. The refill is timed too: 256 sines a unit are part of
                // the result.
                rig.fill (position);
                u->setRotary (true, true, 127, 64, false, 0, false);
                u->process (rig.buffer, fxBenchBlock);
            }

            position += fxBenchBlock;
            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        }

        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
        reportFxRealTimeFactor (state, fxBenchBlock / rate);
    }
    BENCHMARK (fourteenUnitsEveryStageOn)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);

    void fourteenIdleUnits (benchmark::State& state)
    {
        FxBenchRig rig (48000.0, false);
        int position = 0;
        // There is no settling run, so the first blocks after prepare are timed and their
        // allocations counted.
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            for (auto& u : rig.units)
            {
                rig.fill (position);
                u->setRotary (false, false, 0, 0, false, 0, false);
                u->process (rig.buffer, fxBenchBlock);
            }

            position += fxBenchBlock;
            benchmark::DoNotOptimize (rig.buffer.getReadPointer (0));
        }

        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
        reportFxRealTimeFactor (state, fxBenchBlock / 48000.0);
    }
    BENCHMARK (fourteenIdleUnits)->Unit (benchmark::kMicrosecond);

    // The units hold the busy state, but advanceSilently gets a frame count and no buffer, so this
    // is the cost of moving them forward without sound.
    void fourteenSilentLayersAdvancing (benchmark::State& state)
    {
        FxBenchRig rig (48000.0, true);
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
            for (auto& u : rig.units)
                u->advanceSilently (fxBenchBlock);

        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
        reportFxRealTimeFactor (state, fxBenchBlock / 48000.0);
    }
    BENCHMARK (fourteenSilentLayersAdvancing)->Unit (benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();

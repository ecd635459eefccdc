// What a full repaint of the drawn Stage 4 costs the message thread at 1400 × 900, the cached artwork already built:
// the blit of the static bands plus every live layer (stick and wheel, knob pointers, faders with their meters,
// drawbars with their LED columns, both displays with the value readout, the lit LEDs, held keys and split markers),
// in one row and in two rows. The counter "frame60" is the share of a 60 Hz frame the repaint takes.

#include "tests/ui/nordpanel/CanvasFakeEngine.h"

#include <benchmark/benchmark.h>

namespace
{
    void fullLiveRepaint (benchmark::State& state)
    {
        belvarion::test::canvas::FakeEngine engine;
        belvarion::test::canvas::Canvas canvas (engine, 0);
        canvas.twoRowAllowed = state.range (0) == 1;
        canvas.setBounds (0, 0, 1400, 900);
        canvas.snapshot.layerOn = { true, true, true, true, true, true, true };

        for (int note = 48; note < 72; note += 3)
            canvas.latchedNotes[(size_t) note] = true;

        canvas.snapshot.split.on = canvas.snapshot.split.lowOn = canvas.snapshot.split.highOn = true;
        canvas.hudControl = 163;
        canvas.showHud ("EQ BASS");
        juce::Image screen (juce::Image::ARGB, 1400, 900, true);

        const auto repaint = [&]
        {
            juce::Graphics g (screen);
            canvas.paint (g);
        };

        repaint(); // builds the tiles once

        for (auto _ : state)
            repaint();

        state.counters["frame60"] = benchmark::Counter ((double) state.iterations() / 60.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
} // namespace

BENCHMARK (fullLiveRepaint)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// What the drawn Stage 4's static artwork costs the message thread: building every tile of one band (done once per
// window size, pixel scale and view), and blitting a built band as each repaint does.

#include "ui/nordpanel/PanelArtwork.h"
#include "ui/nordpanel/StaticArtworkCache.h"

#include <benchmark/benchmark.h>

namespace
{
    // One band to draw: y0 and y1 are its top and bottom in the artwork's own coordinates, while
    // viewWidth is in window units before the pixel scale.
    struct BandCase
    {
        float viewWidth, pixelScale;
        float y0, y1;
        bool panelOnly;
    };

    // range(0): 0 the whole instrument in one row, 1 the panel row of two rows; range(1): the pixel scale (1 or 2).
    BandCase bandOf (const benchmark::State& state)
    {
        const bool panelRow = state.range (0) == 1;
        // The whole instrument spans 97 to 641, the 544 units that the blit's view height is
        // computed from; the panel row spans 126 to 350.
        return { 1400.0f, (float) state.range (1), panelRow ? 126.0f : 97.0f, panelRow ? 350.0f : 641.0f, panelRow };
    }

    void buildOneBand (benchmark::State& state)
    {
        const auto band = bandOf (state);

        for (auto _ : state)
        {
            // A new cache per pass means no tile survives from the pass before, so every pass pays
            // for the full build.
            belvarion::nord::StaticArtworkCache cache;
            cache.setPixelScale (band.pixelScale);
            // The first argument is device pixels per artwork unit: 1400 / 2130 is about 0.66 at
            // pixel scale 1 and 1.31 at scale 2.
            auto& strip = cache.stripFor (band.pixelScale * band.viewWidth / 2130.0f, band.y0, band.y1, band.panelOnly, 1.0f);

            for (int i = 0; i < (int) strip.tiles.size(); ++i)
                cache.buildTile (strip, i);

            benchmark::DoNotOptimize (strip.tiles.front().getPixelData());
        }
    }

    void blitBuiltBand (benchmark::State& state)
    {
        const auto band = bandOf (state);
        const juce::Rectangle<float> view (0.0f, 0.0f, band.viewWidth, 544.0f * band.viewWidth / 2130.0f);
        // The view is about 357.6 units high. The cast drops the fraction and the added row covers
        // it, giving 358 rows at scale 1 and 716 at scale 2.
        juce::Image screen (juce::Image::ARGB, (int) (band.viewWidth * band.pixelScale), (int) (view.getHeight() * band.pixelScale) + 1, true);

        belvarion::nord::StaticArtworkCache cache;
        cache.setPixelScale (band.pixelScale);

        const auto draw = [&]
        {
            // A new context each time keeps the scale transform from piling up over repeated
            // draws.
            juce::Graphics g (screen);
            g.addTransform (juce::AffineTransform::scale (band.pixelScale));
            cache.drawStaticStrip (g, view, band.y0, band.y1, band.panelOnly, 1.0f);
        };

        draw(); // builds the tiles once

        for (auto _ : state)
            draw();
    }
} // namespace

BENCHMARK (buildOneBand)->ArgsProduct ({ { 0, 1 }, { 1, 2 } })->Unit (benchmark::kMillisecond);
BENCHMARK (blitBuiltBand)->ArgsProduct ({ { 0, 1 }, { 1, 2 } })->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // Has to outlive the benchmark run, since the benchmarks draw through JUCE; it is released
    // when main returns.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace
{
    // Paints one part of the artwork directly, with no tile cache, to show how the build cost
    // divides between the parts.
    void paintPart (benchmark::State& state)
    {
        juce::Image image (juce::Image::ARGB, 1400, 360, true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            // Moves first, then scales: artwork point (21, 97) lands on the image's origin and x =
            // 2151 on its right edge at 1400.
            g.addTransform (juce::AffineTransform::translation (-21.0f, -97.0f).scaled (1400.0f / 2130.0f));
            switch (state.range (0))
            {
                case 0: belvarion::nord::faithful::paintBody (g); break;
                case 1: belvarion::nord::faithful::paintPanels (g); break;
                case 2: belvarion::nord::faithful::paintStaticControls (g); break;
                case 3: belvarion::nord::faithful::paintKeys (g); break;
                default: belvarion::nord::faithful::paintLogo (g); break;
            }
        }
    }
}
// Registration happens during static initialisation, so this runs although it stands below main.
// Both ends of the range count, and 4 reaches the default case, the logo.
BENCHMARK (paintPart)->DenseRange (0, 4)->Unit (benchmark::kMillisecond);

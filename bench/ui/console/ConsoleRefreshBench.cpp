// What one change notice of the layer engine costs the message thread: the console re-reads all 14 loaded layers
// and paints itself (with its children) once, in the desktop grid and in the compact grid. Microseconds per pass.

#include "ui/console/VedizurEditor.h"
#include "engine/state/VedizurProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
    struct LoadedConsole
    {
        explicit LoadedConsole (int width, int height)
        {
            for (int layer = 0; layer < VedizurProcessor::numLayers; ++layer)
            {
                {
                    const juce::ScopedLock names (engine.namesLock);
                    engine.layers[(size_t) layer].timbre = "Timbre " + juce::String (layer + 1);
                    engine.layers[(size_t) layer].lib = "Biblioteca";
                }

                engine.layersWithContent.fetch_or (1u << layer);
            }

            console = std::make_unique<VedizurEditor> (engine);
            console->setSize (width, height);
            console->refreshFromProcessor();
        }

        VedizurProcessor engine;
        std::unique_ptr<VedizurEditor> console;
    };

    void refreshAndPaint (benchmark::State& state)
    {
        const bool desktop = state.range (0) != 0;
        LoadedConsole loaded (desktop ? 1280 : 800, desktop ? 720 : 600);
        juce::Image image (juce::Image::ARGB, loaded.console->getWidth(), loaded.console->getHeight(), true);

        for (auto _ : state)
        {
            loaded.console->refreshFromProcessor();
            juce::Graphics g (image);
            loaded.console->paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (10, 10));
        }

        state.SetLabel (desktop ? "desktop 1280x720" : "compact 800x600");
    }
}

BENCHMARK (refreshAndPaint)->Arg (1)->Arg (0)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Headless whatever the session has (a display no server serves), and the framework alive around every run
    // and shut down before the program's statics go.
    ::setenv ("DISPLAY", ":65431", 1);
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

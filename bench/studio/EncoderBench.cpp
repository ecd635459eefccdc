// The studio's movie writer at 1920 x 1080: the time to convert and encode one frame, as a share of the 1/30 s a
// recording leaves it (the "rtf" counter; below 1 keeps up with 30 frames a second), and frames per second.
// The frames change from one to the next (a moving bar over a gradient), as a live picture does.

#include "studio/MovieWriter.h"

#include <benchmark/benchmark.h>

namespace
{
    void studioEncode1080p (benchmark::State& state)
    {
        const auto folder = juce::File::createTempFile ("belvarion-encoder-bench");
        folder.createDirectory();
        solmeastudio::MovieWriter writer;

        if (writer.open (folder.getChildFile ("video.mov"), 1920, 1080).failed())
        {
            state.SkipWithError ("the movie could not be opened");
            return;
        }

        std::vector<juce::Image> frames;

        for (int i = 0; i < 8; ++i)
        {
            juce::Image frame (juce::Image::ARGB, 1920, 1080, false, juce::SoftwareImageType());
            juce::Graphics g (frame);
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff25171f), 0, 0, juce::Colour (0xff30a0c0), 1920, 1080, false));
            g.fillAll();
            g.setColour (juce::Colours::white);
            g.fillRect (i * 220, 300, 160, 480);
            frames.push_back (frame);
        }

        int n = 0;

        for (auto _ : state)
        {
            const auto result = writer.append (frames[(size_t) (n % 8)], n / 30.0);
            ++n;

            if (result.failed())
            {
                state.SkipWithError (result.getErrorMessage().toRawUTF8());
                break;
            }
        }

        writer.finish (n / 30.0);
        folder.deleteRecursively();

        state.counters["rtf"] = benchmark::Counter (1.0 / 30.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["fps"] = benchmark::Counter (1.0, benchmark::Counter::kIsIterationInvariantRate);
    }
}

BENCHMARK (studioEncode1080p)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();

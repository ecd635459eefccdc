// Real-time factor of one device block of the audio host at 48 kHz: render time / audio time (the "rtf" counter;
// below 1 is faster than real time). The graph holds the fixed nodes and the built-in layer engine in slot 0,
// wired as the main component wires it; the output path adds the stems, the test tone and the output guard.

#include "audio/fx/MasterProcessor.h"
#include "audio/fx/OmbrastProcessor.h"
#include "audio/host/ChainGraphWiring.h"
#include "audio/host/DeviceOutputPath.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include <benchmark/benchmark.h>

#include <juce_audio_utils/juce_audio_utils.h>

namespace
{
    constexpr double sampleRate = 48000.0;

    /** Just enough of a device for the player's and the guard's preparation. */
    class BenchDevice : public juce::AudioIODevice
    {
    public:
        explicit BenchDevice (int block) : juce::AudioIODevice ("Banco", "Banco"), blockSize (block) {}
        juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
        juce::StringArray getInputChannelNames() override { return {}; }
        juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
        juce::Array<int> getAvailableBufferSizes() override { return { blockSize }; }
        int getDefaultBufferSize() override { return blockSize; }
        juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
        void close() override {}
        bool isOpen() override { return true; }
        void start (juce::AudioIODeviceCallback*) override {}
        void stop() override {}
        bool isPlaying() override { return true; }
        juce::String getLastError() override { return {}; }
        int getCurrentBufferSizeSamples() override { return blockSize; }
        double getCurrentSampleRate() override { return sampleRate; }
        int getCurrentBitDepth() override { return 32; }
        juce::BigInteger getActiveOutputChannels() const override { return juce::BigInteger (3); }
        juce::BigInteger getActiveInputChannels() const override { return {}; }
        int getOutputLatencyInSamples() override { return 0; }
        int getInputLatencyInSamples() override { return 0; }

    private:
        int blockSize;
    };

    void reportRealTimeFactor (benchmark::State& state, int blockSize)
    {
        state.counters["rtf"] = benchmark::Counter (blockSize / sampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void deviceBlock (benchmark::State& state, bool withChord)
    {
        const int blockSize = (int) state.range (0);
        using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;

        juce::AudioProcessorGraph graph;
        graph.setPlayConfigDetails (0, 2, sampleRate, blockSize);
        belvarion::audiohost::FixedGraphNodes fixed;
        auto add = [&graph] (std::unique_ptr<juce::AudioProcessor> p) { return graph.addNode (std::move (p))->nodeID; };
        fixed.audioInput = add (std::make_unique<IO> (IO::audioInputNode));
        fixed.audioOutput = add (std::make_unique<IO> (IO::audioOutputNode));
        fixed.midiInput = add (std::make_unique<IO> (IO::midiInputNode));
        fixed.master = add (std::make_unique<MasterProcessor>());
        fixed.ombrast = add (std::make_unique<OmbrastProcessor>());
        fixed.pad = add (std::make_unique<PadProcessor>());
        fixed.padSynth = add (std::make_unique<PadSynthProcessor>());
        const auto engine = add (std::make_unique<VedizurProcessor>());

        juce::AudioProcessorPlayer player;
        player.setProcessor (&graph);
        belvarion::audiohost::DeviceOutputPath path (player);
        BenchDevice device (blockSize);
        path.aboutToStart (&device);
        belvarion::audiohost::rebuildChainConnections (graph, fixed, { engine, {}, {}, {} }, false);

        juce::AudioBuffer<float> out (2, blockSize);
        juce::AudioIODeviceCallbackContext context;
        auto& collector = player.getMidiMessageCollector();

        for (int i = 0; i < 50; ++i)
            path.process (nullptr, 0, out.getArrayOfWritePointers(), 2, blockSize, context);

        int counter = 0;

        for (auto _ : state)
        {
            if (withChord && (++counter % 64) == 0)
                for (int note : { 48, 55, 60, 64 })
                {
                    auto m = juce::MidiMessage::noteOn (1, note, (juce::uint8) ((counter / 64) % 2 == 0 ? 100 : 0));
                    m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
                    collector.addMessageToQueue (m);
                }

            path.process (nullptr, 0, out.getArrayOfWritePointers(), 2, blockSize, context);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        path.stopped();
        player.setProcessor (nullptr);
        reportRealTimeFactor (state, blockSize);
    }

    void deviceBlockIdle (benchmark::State& state) { deviceBlock (state, false); }
    void deviceBlockWithChords (benchmark::State& state) { deviceBlock (state, true); }

    void outputPathPeakScan (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        juce::AudioBuffer<float> out (8, blockSize);
        juce::Random random (7);

        for (int c = 0; c < 8; ++c)
            for (int i = 0; i < blockSize; ++i)
                out.setSample (c, i, random.nextFloat() - 0.5f);

        for (auto _ : state)
            benchmark::DoNotOptimize (belvarion::audiohost::DeviceOutputPath::peakOf (out.getArrayOfReadPointers(), 8, blockSize));

        reportRealTimeFactor (state, blockSize);
    }
}

BENCHMARK (deviceBlockIdle)->Arg (64)->Arg (256);
BENCHMARK (deviceBlockWithChords)->Arg (64)->Arg (256);
BENCHMARK (outputPathPeakScan)->Arg (256);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

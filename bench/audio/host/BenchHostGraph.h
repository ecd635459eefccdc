#pragma once

// The audio host as the device benchmarks run it: the graph with its fixed nodes and the layer engine in slot 0,
// wired as the main component wires it, played through the output path by a device of our own at 48 kHz.

#include "dsp/MasterProcessor.h"
#include "dsp/OmbrastProcessor.h"
#include "audio/host/ChainGraphWiring.h"
#include "audio/host/DeviceOutputPath.h"
#include "audio/host/GraphPlayer.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include <memory>

namespace belvarion::bench
{

constexpr double hostSampleRate = 48000.0;

/** Just enough of a device for the player's and the guard's preparation. */
class BenchDevice : public juce::AudioIODevice
{
public:
    explicit BenchDevice (int block) : juce::AudioIODevice ("Banco", "Banco"), blockSize (block) {}
    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { hostSampleRate }; }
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
    double getCurrentSampleRate() override { return hostSampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return juce::BigInteger (3); }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int blockSize;
};

/** The graph, its player and output path, started on the bench device. */
class BenchHost
{
public:
    explicit BenchHost (int block) : blockSize (block), device (block), path (player), out (2, block)
    {
        using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
        graph.setPlayConfigDetails (0, 2, hostSampleRate, blockSize);
        auto add = [this] (std::unique_ptr<juce::AudioProcessor> p) { return graph.addNode (std::move (p))->nodeID; };

        auto engineProcessor = std::make_unique<VedizurProcessor>();
        auto padSynthProcessor = std::make_unique<PadSynthProcessor>();
        engine = engineProcessor.get();
        padSynth = padSynthProcessor.get();

        fixed.audioInput = add (std::make_unique<IO> (IO::audioInputNode));
        fixed.audioOutput = add (std::make_unique<IO> (IO::audioOutputNode));
        fixed.midiInput = add (std::make_unique<IO> (IO::midiInputNode));
        fixed.padSynthMidiInput = add (std::make_unique<IO> (IO::midiInputNode));
        fixed.master = add (std::make_unique<MasterProcessor>());
        fixed.ombrast = add (std::make_unique<OmbrastProcessor>());
        fixed.pad = add (std::make_unique<PadProcessor>());
        fixed.padSynth = add (std::move (padSynthProcessor));
        const auto engineNode = add (std::move (engineProcessor));

        player.setProcessor (&graph);
        path.aboutToStart (&device);
        belvarion::audiohost::rebuildChainConnections (graph, fixed, { engineNode, {}, {}, {} }, false);
    }

    ~BenchHost()
    {
        path.stopped();
        player.setProcessor (nullptr);
    }

    /** One device block. */
    void process() noexcept
    {
        path.process (nullptr, 0, out.getArrayOfWritePointers(), 2, blockSize, context);
    }

    /** Queues a message for the next block, as a keyboard would. */
    void send (juce::MidiMessage m)
    {
        m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        player.addMessageToQueue (m);
    }

    /** Switches the pad synthesizer on, listening on `channel` (0: every channel). */
    void startPadSynth (int channel)
    {
        padSynth->setEngineEnabled (true);
        auto* p = padSynth->globalParameters[(size_t) PadSynthProcessor::midiChannel];
        p->setValueNotifyingHost (p->convertTo0to1 ((float) channel));
    }

    const int blockSize;
    juce::AudioProcessorGraph graph;
    belvarion::audiohost::FixedGraphNodes fixed;
    VedizurProcessor* engine = nullptr;
    PadSynthProcessor* padSynth = nullptr;
    belvarion::audiohost::GraphPlayer player;
    BenchDevice device;
    belvarion::audiohost::DeviceOutputPath path;
    juce::AudioBuffer<float> out;
    juce::AudioIODeviceCallbackContext context;
};

} // namespace belvarion::bench

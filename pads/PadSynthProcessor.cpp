/*
 * Connects the voice engine to the host: construction registers the parameters and loads program
 * 3, and each block passes one settings snapshot and its MIDI to the engine. The parameters must
 * exist before the programs are built and applied. A panic request crosses to the audio thread
 * through an atomic flag that one block takes and clears.
 */
#include "pads/PadSynthProcessor.h"
#include "dsp/AudioSideThread.h"

PadSynthProcessor::PadSynthProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Pad Engine", juce::AudioChannelSet::stereo(), true))
{
    createGlobalParameters();

    for (int layer = 0; layer < numLayers; ++layer)
        createLayerParameters (layer);

    createFactoryPrograms();
    applyParameterState (programs[3].snapshot);
    currentProgram.store (3);
}

PadSynthProcessor::~PadSynthProcessor() = default;

bool PadSynthProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    return ! layouts.outputBuses.isEmpty() && layouts.outputBuses.getReference (0) == juce::AudioChannelSet::stereo();
}

void PadSynthProcessor::prepareToPlay (double sampleRate, int)
{
    engine.prepare (sampleRate, readBlockSettings());
}

void PadSynthProcessor::releaseResources()
{
    engine.release();
}

void PadSynthProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const belvarion::realtime::AudioSideScope audioSide;
    juce::ScopedNoDenormals noDenormals;

    buffer.clear();

    const auto numSamples = buffer.getNumSamples();

    // Returning here leaves a panic request pending for the next usable block.
    if (buffer.getNumChannels() < 2 || numSamples <= 0)
        return;

    const auto settings = readBlockSettings();
    engine.queueMidi (midi, numSamples);

    // Runs before render, so notes queued in this same block can still start after the panic.
    if (panicRequested.exchange (false))
        engine.panic();

    engine.render (buffer, numSamples, settings);
}

void PadSynthProcessor::setEngineEnabled (bool shouldBeOn)
{
    if (auto* parameter = globalParameters[engineEnabled])
        parameter->setValueNotifyingHost (shouldBeOn ? 1.0f : 0.0f);

    sendChangeMessage();
}

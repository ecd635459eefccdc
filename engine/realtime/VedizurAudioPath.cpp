// The engine's audio entry points. The real-time path (voices, streamer, render workers, layer chains, reverb
// bus and inserts) is built in this folder; until it is, a prepared engine renders silence and consumes its MIDI.

#include "engine/state/VedizurProcessor.h"

void VedizurProcessor::prepareToPlay (double sampleRate, int maximumBlock)
{
    engineSampleRate = sampleRate;
    engineMaximumBlock = maximumBlock;
    enginePrepared = true;
}

void VedizurProcessor::releaseResources()
{
    enginePrepared = false;
}

void VedizurProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

double VedizurProcessor::getTailLengthSeconds() const
{
    // An external reverb plug-in may ring for long; so may the built-in reverb bus, whose machine presets join
    // with it. Until then the engine reports the longest tail either can have.
    return 30.0;
}

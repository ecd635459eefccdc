#pragma once

// The do-nothing answers of a processor or plug-in that a test (or a benchmark) stands in for: it plays nothing, has
// no editor, no tail, one program and no state, and takes no MIDI. A stand-in derives from it and overrides only
// what it is about, plus `getName` (and `fillInPluginDescription` for a plug-in instance). Header only, JUCE only,
// so benchmarks can use it without the test support library.

#include <juce_audio_processors/juce_audio_processors.h>

namespace belvarion::test
{

/** `Base` is juce::AudioProcessor or juce::AudioPluginInstance; its constructors are passed on. */
template <typename Base = juce::AudioProcessor>
class StubProcessor : public Base
{
public:
    using Base::Base;

    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace belvarion::test

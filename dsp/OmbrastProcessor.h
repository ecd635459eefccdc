#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Soft saturation on the master bus, between the master processor and the device output: a normalised
    hyperbolic-tangent curve, y = tanh(d * x) / tanh(d), that leaves +-1.0 where it is, steepens small signals and
    never exceeds +-1 / tanh(d). Bypassed (the default) the signal passes bit for bit. */
class OmbrastProcessor : public juce::AudioProcessor
{
public:
    OmbrastProcessor();
    ~OmbrastProcessor() override;

    const juce::String getName() const override { return "Ombrast"; }
    /** Called by the graph while processing is stopped, never alongside processBlock. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    /** Audio thread only. */
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }

    /** Message thread writes, the audio thread reads once per block. */
    void setOmbrastBypassed (bool shouldBeBypassed) noexcept { bypassed.store (shouldBeBypassed, std::memory_order_relaxed); }
    /** Any thread. */
    bool isOmbrastBypassed() const noexcept { return bypassed.load (std::memory_order_relaxed); }

    /** Message thread. Curve steepness, clamped to 1 ... 4 (a NaN becomes 1). A change ramps over the next block. */
    void setDrive (float newDrive) noexcept;
    /** Any thread. */
    float getDrive() const noexcept { return drive.load (std::memory_order_relaxed); }

    static constexpr float defaultDrive = 1.8f;

private:
    std::atomic<bool> bypassed { true };
    std::atomic<float> drive { defaultDrive };
    float previousDrive = defaultDrive; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OmbrastProcessor)
};

#pragma once

#include "dsp/LinearRamp.h"
#include "dsp/StereoLookaheadLimiter.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>

/** The master bus of the audio graph: the sum of the instrument slots and both pads comes in, and the output goes
    on to the saturation stage and the device. Stages, in order: input guard, automatic tonal balance (auto-EQ),
    density enhancer (punch), master level ("masterdb"), punch make-up, overload check, look-ahead true-peak
    limiter, meter readings. After 0.35 s of input at or below -140 dBFS it sleeps (output cleared, state reset)
    until a non-silent block or a switch change wakes it.

    The processor saves nothing of its own: the chain state keeps the master level and the two switches and
    writes them back through the setters. Signal state belongs to the audio thread; the switches and meter
    readings are single lock-free atomics. */
class MasterProcessor : public juce::AudioProcessor,
                        public juce::ChangeBroadcaster
{
public:
    MasterProcessor();
    ~MasterProcessor() override;

    const juce::String getName() const override { return "Master"; }

    /** Called by the graph while processing is stopped, never alongside processBlock. */
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    /** Called by the graph while processing is stopped, never alongside processBlock. */
    void releaseResources() override;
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
    bool isBusesLayoutSupported (const BusesLayout&) const override;

    /** Message thread. Ignores a non-finite level; clamps to -60 ... +10 dB, assigns "masterdb" (the host is
        notified) and sends a change message. */
    void setMasterDb (float dB);
    /** Message thread. Switch the auto-EQ or punch stage; a change message goes out only when the value changed. */
    void setAutoEq (bool on);
    void setPunch (bool on);

    /** Any thread. The "masterdb" parameter (owned by the processor). */
    juce::AudioParameterFloat& getMasterDbParameter() noexcept { return *masterDb; }

    static constexpr float minimumDb = -60.0f;
    static constexpr float maximumDb = 10.0f;
    static constexpr float overloadLevel = 4.0f;  // +12.04 dBFS entering the limiter
    static constexpr float inputPeakLimit = 24.0f; // +27.6 dBFS

    // Meter readings and switches. The audio thread only raises the peaks (by compare-and-swap), only sets the
    // overload flag and writes the gain reduction; the message thread's meters exchange, read or clear them.
    // Any thread.
    std::atomic<float> peakForMainWindow[2] { { 0.0f }, { 0.0f } };
    std::atomic<float> peakForMixer[2] { { 0.0f }, { 0.0f } };
    std::atomic<bool> overloadFlag { false };
    std::atomic<bool> autoEqEnabled { false };
    std::atomic<bool> punchEnabled { false };
    /** The limiter's gain at the end of the last block, in dB, -100 ... 0. */
    std::atomic<float> gainReductionDb { 0.0f };

    /** Audio thread, or any thread while processing is stopped (for checks). */
    bool isSleeping() const noexcept { return sleeping; }
    const StereoLookaheadLimiter& getLimiter() const noexcept { return limiter; }

private:
    using Filter = juce::dsp::IIR::Filter<float>;

    void resetAllFilters() noexcept;
    void resetAutoEqSections() noexcept;
    void resetPunchSections() noexcept;
    float targetMasterGain() const noexcept;
    void processAutoEq (juce::AudioBuffer<float>&) noexcept;
    void processPunch (juce::AudioBuffer<float>&) noexcept;
    void applyMasterGain (juce::AudioBuffer<float>&) noexcept;
    void applyMakeUp (juce::AudioBuffer<float>&) noexcept;

    juce::AudioParameterFloat* masterDb = nullptr;

    Filter autoEq[2][4];
    juce::AudioBuffer<float> autoEqScratch;
    belvarion::fx::LinearRamp autoEqMix;
    bool autoEqIdleReset = false;

    Filter punchSideHighPass[2];
    Filter punchLowShelf[2];
    Filter punchPeak[2];
    juce::dsp::Compressor<float> punchCompressor;
    juce::AudioBuffer<float> punchCopy, punchSide;
    belvarion::fx::LinearRamp punchMix;
    belvarion::fx::LinearRamp punchMakeUpDb;
    bool punchIdleReset = false;

    belvarion::fx::LinearRamp masterGain;

    StereoLookaheadLimiter limiter;

    double currentSampleRate = 48000.0;
    int silentSamples = 0;
    bool sleeping = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MasterProcessor)
};

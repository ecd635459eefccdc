#pragma once

#include "pads/PadSynthEngine.h"
#include "pads/PadSynthSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <map>

/** The pad synthesizer: a four-layer, 24-voice subtractive synthesizer with its own chorus, delay, tone stage,
    reverb and output gate, sixteen programs and a saved state ("PADSYNTH"). A fixed node of the audio graph: the
    keyboard MIDI comes in, stereo goes out to the master processor.

    Its whole sound is described by 163 host parameters (35 global, then 32 for each of the four layers); the audio
    thread reads them once per block into a snapshot. Parameters are written on the message thread (programs, state,
    controller targets) through the host-notifying setters. */
class PadSynthProcessor : public juce::AudioProcessor,
                          public juce::ChangeBroadcaster
{
public:
    static constexpr int numGlobalParameters = 35;
    static constexpr int numLayerParameters = 32;
    static constexpr int numLayers = 4;
    static constexpr int numFactoryPrograms = 16;

    /** Indices into `globalParameters`, in creation order. */
    enum GlobalParameter
    {
        engineEnabled, masterDb, midiChannel, transpose, velocityCurve, fixedVelocity, colour, group, holdMode,
        toggleMode, toneLow, toneMid, toneHigh, chorusMix, reverbMix, delayMix, delayTime, delayFeedback, eqEnabled,
        chorusEnabled, reverbEnabled, delayEnabled, macroAmbience, macroReverb, macroDelay, macroMaster, xyX, xyY,
        fadeIn, fadeOut, utilityAttack, utilityRelease, gateEnabled, gateRate, gateDepth
    };

    /** Indices into each row of `layerParameters`, in creation order. */
    enum LayerParameter
    {
        layerEnabled, osc1Wave, osc2Wave, subWave, noiseType, filterType, osc1Oct, osc2Oct, subOct, osc2Tune,
        osc1Level, osc2Level, subLevel, noiseLevel, cutoff, resonance, filterEnv, drive, attack, decay, sustain,
        release, modAttack, modDecay, modSustain, modRelease, pan, lfoWave, lfoRate, lfoDepth, lfoFade, lfoPhase
    };

    struct Program
    {
        juce::String name;
        juce::ValueTree snapshot { "PARAMS" };
    };

    /** The factory names by program index, and the names earlier versions wrote in their place. */
    static const char* const names[numFactoryPrograms];
    static const char* const legacyFactoryNames[numFactoryPrograms];

    /** Message thread. */
    PadSynthProcessor();
    ~PadSynthProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Belvarion Pad Engine"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 9.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return numFactoryPrograms; }
    int getCurrentProgram() override { return currentProgram.load(); }
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    /** Message thread. Sets `padEngineEnabled` (host notified) and always sends a change message. */
    void setEngineEnabled (bool shouldBeOn);

    /** "padL" + (layer + 1) + suffix. */
    static juce::String layerId (int layer, const juce::String& suffix);

    /** Message thread. The live parameters as a "PARAMS" tree of normalised values, ids in ascending order,
        without the engine switch and the MIDI channel. */
    juce::ValueTree captureParameterState() const;

    /** Message thread. Sets every known parameter named in the tree (clamped to 0..1), except the engine switch
        and the MIDI channel; unknown names are ignored. */
    void applyParameterState (const juce::ValueTree& snapshot);

    /** Message thread. Writes a value given in the parameter's own unit into a program's snapshot. */
    void setProgramActual (Program& program, const juce::String& id, float value);

    /** The parameter of an id, or null. Any thread (the map never changes after construction). */
    juce::RangedAudioParameter* getParameterById (const juce::String& id) const;

    static void appendStateXml (juce::XmlElement& parent, const juce::String& tag, const juce::ValueTree& snapshot);
    static juce::ValueTree readStateXml (const juce::XmlElement& element);

    /** Audio thread. The block snapshot of the current parameter values. */
    belvarion::pads::PadSynthBlockSettings readBlockSettings() const noexcept;

    /** Audio thread, or while the host is not processing (tests, meters). */
    belvarion::pads::PadSynthEngine& getEngine() noexcept { return engine; }

    //==============================================================================
    /** Any thread sets it; the audio thread takes it at its next block and silences every voice at once. */
    std::atomic<bool> panicRequested { false };

    /** Built by the constructor, never changed afterwards: any thread may read them. The main component reads and
        sets `padEngineEnabled` and `padMasterDb` through these. */
    std::array<juce::RangedAudioParameter*, numGlobalParameters> globalParameters {};
    std::array<std::array<juce::RangedAudioParameter*, numLayerParameters>, numLayers> layerParameters {};

    /** Message thread: the sixteen programs, their favourite flags and the current program index (atomic, so that
        any thread may read it). */
    std::array<Program, numFactoryPrograms> programs;
    std::array<bool, numFactoryPrograms> favourites {};
    std::atomic<int> currentProgram { 3 };

private:
    enum class Kind : uint8_t { boolean, integer, choice, real };

    struct Slot
    {
        juce::RangedAudioParameter* parameter = nullptr;
        Kind kind = Kind::real;

        float actual() const noexcept;
    };

    void createGlobalParameters();
    void createLayerParameters (int layer);
    void createFactoryPrograms();
    void addAndRegister (juce::RangedAudioParameter* parameter, Kind kind, Slot& slot);

    std::array<Slot, numGlobalParameters> globalSlots {};
    std::array<std::array<Slot, numLayerParameters>, numLayers> layerSlots {};
    std::map<juce::String, juce::RangedAudioParameter*> parametersById;

    belvarion::pads::PadSynthEngine engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadSynthProcessor)
};

#pragma once

#include "nord/engines/NordInstanceSynth.h"
#include "nord/engines/NordPianoEngine.h"
#include "nord/formats/NordSplit.h"
#include "nord/formats/NordStage4Program.h"
#include "nord/formats/NsmpBank.h"
#include "nord/synth/VoiceFilter.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

namespace belvarion::nord
{

/** The synth key-velocity curve: 128 values rising slowly from 0 to 127. Any thread. */
const std::array<uint8_t, 128>& nordSynthKeyVelocityTable();

/** A synth note's velocity through that curve (0 stays 0; anything sounding is at least 0.000001). Any thread. */
float nordSynthMappedVelocity (float velocity01) noexcept;

/** The tone preset values of a sample file that a synth layer applies. */
struct NordStyPresetValues
{
    bool valid = false;
    int32_t voiceMode = 0;        // 0..2
    int32_t ampVelocity = 0;      // 0..3
    int32_t vibrato = 0;          // 1..5 set the vibrato mode
    uint8_t envelope[3] = {};     // the largest non-zero one sets a held envelope with that release

    /** The values a sample file's stored tone preset carries: valid when the file has one; the voice mode and the
        velocity setting from its mode bytes, the vibrato from its selector byte (6, "none", when the chunk is too
        old to carry one) and the envelope from its three release bytes. Any thread. */
    static NordStyPresetValues fromSampleFile (const NsmpStyPreset& preset) noexcept;
};

/** One running Nord engine inside one layer: an emulated piano (NordPianoEngine) or synth (NordInstanceSynth).

    The central contract: the message thread never calls the engines of an installed instance. It writes the
    instance's shared fields (overrides, morph amounts, knobs, flags, all atomics) and then raises `dirty` with
    release ordering; the rendering thread takes `dirty` by an acquire exchange at the start of its next block and
    rebuilds the engine's parameters from the base block (fixed at creation), the overrides and the morphs. Every
    shared field has one writer after installation: the message thread for overrides, morphs and flags; the
    rendering thread for the morph sources and the filter group (which the message thread changes only through
    the layer's host filter parameters). The split routing is one atomic word, so it can never be read half
    written.

    Threads are named on every member. The factories and configuration run on the message thread; the real-time
    entry points on the one thread that renders the instance (audio thread or a Nord render lane). */
class NordLayerInstance
{
public:
    enum Kind : uint8_t { piano = 0, synth = 1 };

    /** One published split routing. */
    struct SplitSlot
    {
        bool enabled = false;
        int32_t kbZone = 5;
        NordSplitConfig config;
    };

    /** The piano overrides, each a copy of one piano parameter. */
    struct PianoOverrides
    {
        int32_t voicing = 0, touch = 1, dynComp = 0, unison = 0;
        bool stringRes = true;
        float stringResLevel = 0.45f;
        bool softRelease = false, pedalNoise = true;
    };

    ~NordLayerInstance();

    //==============================================================================
    // Factories and configuration: message thread.

    static std::unique_ptr<NordLayerInstance> createPiano (std::shared_ptr<const NpnoBank> bank, const NordPianoParams& params,
                                                           double sampleRate, int blockSize, const juce::String& path,
                                                           const juce::String& name);

    static std::unique_ptr<NordLayerInstance> createSynth (std::shared_ptr<const NsmpBank> bank, const NordSynthParams& params,
                                                           double sampleRate, int blockSize, const juce::String& path,
                                                           const juce::String& name);

    /** Message thread: the same instance for another rate or block size, with every override folded into its base. */
    std::unique_ptr<NordLayerInstance> cloneForSampleRate (double newSampleRate, int newBlockSize) const;

    /** Message thread, before or after installation: publishes the split at once (one atomic word). */
    void configureSplitRouting (const NordSplitConfig& config, int kbZone);

    /** Message thread: the four base morphs; clears the level-morph suspension. The caller raises dirty. */
    void configureMorphs (const NordMorphTriple& level, const NordMorphTriple& cutoff, const NordMorphTriple& oscControl,
                          const NordMorphTriple& pan);

    /** Message thread: the synth layer's seven extra morphs, its knobs, LFO target, syncs and tempo. */
    void configureSynthExtraMorphs (const NordSynthLayerState& layer, int tempoBpm);

    /** Any thread. */
    bool hasAnyMorph() const;

    /** Message thread: each stores an override (clamped) and raises dirty; none touches the engine. */
    void setSynthAmpEnvelope (float attackSec, float decaySec, float sustain, float releaseSec, bool decayInfinite);
    void setSynthOscMode (NordSynthOscBank bank, int type, int wave);
    void setSynthVoiceAndGlide (int voiceMode, float glide);
    void setSynthVibrato (int mode, float rateHz, float amount, int delay);
    void setSynthOscControl (float amount01);
    void setSynthUnison (int unison);
    void setSynthArpLfo (const NordSynthParams& p);
    void setPianoOverrides (const PianoOverrides& overrides);
    void setOctaveShift (int octaves);
    void setLevel (float linearGain);
    void setLevelMorphSuspended (bool suspended);
    void setLevelViaEffects (bool viaEffects);

    /** Message thread: applies a sample file's tone preset (synth only, valid presets only). Returns true when the
        preset switches the filter off: before installation that is written here; once installed the filter has
        one writer, the rendering thread, so the caller switches the layer's host filter parameter off instead. */
    bool applyStyPreset (const NordStyPresetValues& preset);

    /** Message thread: called by the installer just before the instance enters a layer. */
    void markInstalled() { installed.store (true, std::memory_order_release); }
    bool isInstalled() const { return installed.load (std::memory_order_acquire); }

    /** Message thread: publishes everything written since the last raise; the next block reconciles it. */
    void raiseDirty() { dirty.store (true, std::memory_order_release); }

    /** Any thread: the filter group with its ranges applied. */
    BelvarionNordSample::FilterSettings getAtomicFilterSettings() const;

    //==============================================================================
    // Real-time entry points: the thread that renders the instance.

    void noteOn (int note, float velocity01, int zoneNote);
    void noteOff (int note);
    void setSustain (bool down);
    void setPedalState (int level);
    void setSostenuto (bool down);
    void setSoftPedal (bool down);
    void pitchWheel (int value);
    void setModWheel (int value);
    void setAftertouch (int value);
    void setControlPedal (int value);
    void allSoundOff();
    void allNotesOff();
    void syncHostFilterSettings (const BelvarionNordSample::FilterSettings& settings);
    void setVoicePoolPeers (NordLayerInstance* const* peers, int count);
    int renderAdd (float* left, float* right, int n);
    bool isQuiet() const;
    int refreshActiveVoiceCount();

    /** Rendering thread, or the creating thread before installation. */
    void reconcileAtomicParams();

    //==============================================================================
    // Views. Any thread unless stated.

    Kind getKind() const { return kind; }
    const juce::String& getSourcePath() const { return sourcePath; }       // message thread
    const juce::String& getDisplayName() const { return displayName; }     // message thread
    double getSampleRate() const { return sampleRate; }
    SplitSlot getActiveSplit() const;
    bool isDirty() const { return dirty.load (std::memory_order_acquire); }
    int getActiveVoices() const { return activeVoices.load (std::memory_order_relaxed); }
    float getLastDeltaLeft() const { return lastDeltaLeft.load (std::memory_order_relaxed); }
    float getLastDeltaRight() const { return lastDeltaRight.load (std::memory_order_relaxed); }
    bool isLevelViaEffects() const { return levelViaEffects.load (std::memory_order_relaxed); }
    bool isLevelMorphSuspended() const { return levelMorphSuspended.load (std::memory_order_relaxed); }
    /** The piano bank the instance was created with (null for a synth); fixed for the instance's life. */
    const NpnoBank* getCreatedPianoBank() const { return pianoBank.get(); }
    float getPublishedLevelGain() const { return publishedLevelGain.load (std::memory_order_relaxed); }
    float getModWheel() const { return modWheel.load (std::memory_order_relaxed); }
    PianoOverrides getPianoOverrides() const;
    float getLevel() const { return level.load (std::memory_order_relaxed); }
    /** The unison (0..3) the next block applies; piano and synth share the one word. */
    int getUnison() const { return unison.load (std::memory_order_relaxed); }
    /** The synth's voice mode (0..2), glide (0..1) and vibrato mode (0..5) as the next block applies them. */
    int getSynthVoiceMode() const { return synthOverrides.voiceMode.load (std::memory_order_relaxed); }
    float getSynthGlide() const { return synthOverrides.glide.load (std::memory_order_relaxed); }
    int getSynthVibratoMode() const { return synthOverrides.vibratoMode.load (std::memory_order_relaxed); }
    int getOctaveShift() const { return octaveShift.load (std::memory_order_relaxed); }

    /** Rendering thread (tests: any thread while nothing renders). */
    const NordPianoEngine& getPianoEngine() const { return pianoEngine; }
    NordInstanceSynth* getSynthEngine() const { return synthEngine.get(); }
    const NordPianoParams& getPianoBase() const { return pianoBase; }
    /** Message thread: the sample bank the synth was created with (null for the oscillators). */
    const NsmpBank* getSynthSampleBank() const { return synthSampleBank.get(); }
    const NordSynthParams& getSynthBase() const { return synthBase; }
    const NordSynthParams& getLastSynthParams() const { return lastSynthParams; }
    /** Any thread: the arpeggiator switch and mode (0 "ARP", 1 "POLY", 2 "GATE") published for the next block. */
    bool isPendingArpOn() const { return synthOverrides.arpOn.load (std::memory_order_relaxed); }
    int getPendingArpVoiceMode() const { return synthOverrides.arpVoiceMode.load (std::memory_order_relaxed); }

private:
    NordLayerInstance() = default;

    struct AtomicTriple
    {
        std::atomic<int32_t> wheel { 0 }, aftertouch { 0 }, pedal { 0 };
        void store (const NordMorphTriple& t);
        NordMorphTriple load() const;
        bool any() const;
    };

    struct SynthOverrides
    {
        std::atomic<float> ampAttack { 0.0005f }, ampDecay { 45.0f }, ampSustain { 1.0f }, ampRelease { 0.35f };
        std::atomic<bool> ampDecayHold { false }, modEnvVelocity { false };
        std::atomic<int32_t> ampVelocity { -1 };    // -1: the base's
        std::atomic<float> oscControl { 0.0f };
        std::atomic<int32_t> oscBank { 0 }, oscCategory { 0 }, oscWave { 0 };
        std::atomic<int32_t> unison { 0 }, voiceMode { 0 };
        std::atomic<float> glide { 0.0f };
        std::atomic<int32_t> vibratoMode { 0 };
        std::atomic<float> vibratoRateHz { 5.6f }, vibratoDelay { 0.35f };
        std::atomic<int32_t> vibratoAmount { 25 };
        std::atomic<bool> sharedVibrato { false };   // the parameters' shared-modulation switch (the vibrato flag)
        std::atomic<bool> arpOn { false }, arpPatternOn { true }, arpKbSync { false }, arpAlternate { false };
        std::atomic<bool> arpClockSync { false }, lfoClockSync { false };
        std::atomic<int32_t> arpVoiceMode { 0 }, arpDirection { 0 }, arpRangeSemitones { 0 }, arpPatternSteps { 16 };
        std::atomic<float> arpRateHz { 8.0f }, arpRangeAmount { 1.0f };
        std::atomic<uint32_t> arpAccentBits { 0 }, arpStepTypeBits { 0 }, arpStepPanBits { 0 };
        std::atomic<int32_t> lfoWave { 0 }, lfoDestination { 1 };
        std::atomic<float> lfoRateHz { 2.5f }, lfoAmount { 0.0f };
        // The filter group: one writer, the rendering thread, once installed.
        std::atomic<bool> filterOn { false }, filterFlagA { false }, filterFlagB { false };
        std::atomic<int32_t> filterType { 1 }, filterModeA { 0 }, filterModeB { 0 };
        std::atomic<float> cutoffHz { 18000.0f }, resonance { 0.0f }, filterEnvAmount { 0.0f };
        std::atomic<float> filterAttack { 0.001f }, filterDecay { 45.0f }, filterRelease { 0.55f };
    };

    static BelvarionNordSample::FilterSettings sanitiseFilter (const BelvarionNordSample::FilterSettings& s);
    void storeFilter (const BelvarionNordSample::FilterSettings& s);
    void storeSynthOverridesFrom (const NordSynthParams& p);
    void foldSynthOverrides (NordSynthParams& p) const;
    void copyConfigurationInto (NordLayerInstance& clone) const;
    float morphAmount (const AtomicTriple& t, float w, float a, float p, bool normalised) const;
    bool synthHasPlayableSampleBank() const;

    Kind kind = piano;
    juce::String sourcePath, displayName;
    double sampleRate = 48000.0;
    int blockSize = 512;
    NordPianoEngine pianoEngine;
    std::unique_ptr<NordInstanceSynth> synthEngine;
    std::shared_ptr<const NpnoBank> pianoBank;
    std::shared_ptr<const NsmpBank> synthSampleBank;
    NordPianoParams pianoBase;
    NordSynthParams synthBase;
    NordSynthParams lastSynthParams;

    std::atomic<uint32_t> splitWord;
    std::atomic<float> modWheel { 0.0f }, aftertouch { 0.0f }, controlPedal { 0.0f };
    AtomicTriple levelMorph, cutoffMorph, oscControlMorph, panMorph;
    AtomicTriple resonanceMorph, filterEnvMorph, modEnvMorph, lfoRateMorph, lfoAmountMorph, arpRangeMorph, arpRateMorph;
    std::atomic<int32_t> lfoRateKnob { 40 }, lfoAmountKnob { 0 }, lfoTargetSetting { 1 };
    std::atomic<bool> lfoSync { false };
    std::atomic<int32_t> arpRangeKnob { 0 }, arpRateKnob { 64 };
    std::atomic<bool> arpSync { true };
    std::atomic<int32_t> tempoBpm { 120 };
    std::atomic<bool> dirty { false };
    std::atomic<bool> installed { false };

    std::atomic<int32_t> voicing { 0 }, touch { 1 }, dynComp { 0 }, unison { 0 };
    std::atomic<bool> stringRes { true };
    std::atomic<float> stringResLevel { 0.45f };
    std::atomic<bool> softRelease { false }, pedalNoise { true };
    std::atomic<int32_t> octaveShift { 0 };
    std::atomic<float> level { 1.0f };
    std::atomic<bool> levelMorphSuspended { false }, levelViaEffects { false };
    std::atomic<float> publishedLevelGain { 1.0f };
    SynthOverrides synthOverrides;

    std::atomic<int32_t> activeVoices { 0 };
    std::atomic<float> lastDeltaLeft { 0.0f }, lastDeltaRight { 0.0f };
};

} // namespace belvarion::nord

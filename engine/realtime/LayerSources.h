#pragma once

#include "nord/formats/NordLayerFxState.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <memory>

/** What a layer can play, seen from the layer engine's audio block. Each source kind is an interface here; the code
    that implements a kind (SoundFont player, built-in organ, Nord engines and their effect unit, sample voices,
    key display, audition, self-test) implements it or wraps its own class in a small adapter, and the engine calls
    only these members, in the block's order. Every member says which thread may call it. Members marked "audio
    thread" never allocate, lock, log, throw or wait without a bound. */
namespace belvarion::engine
{

/** The key display model the engine feeds (the engine's own one, and the note monitor's). Lock-free. */
class KeyDisplay
{
public:
    virtual ~KeyDisplay() = default;

    /** Any thread. One message with per-channel rules (keys played on the screen). */
    virtual void observe (const juce::MidiMessage& message) noexcept = 0;
    /** Any thread. One message of the engine's own stream, where the sustain pedal acts on all channels. */
    virtual void observeHost (const juce::MidiMessage& message, bool pedalInverted) noexcept = 0;
    /** Any thread. Latched global sustain on or off; the display re-evaluates its sustain mask. */
    virtual void applySustainLatch (bool latched) noexcept = 0;
};

//==============================================================================
/** A SoundFont player on one layer; all operations act on one MIDI channel of the player. */
class SoundFontLayerSource
{
public:
    virtual ~SoundFontLayerSource() = default;

    /** Audio thread. Ignored when out of range or already selected; otherwise ends every voice and selects it. */
    virtual void selectPreset (int preset) noexcept = 0;
    /** Audio thread. Note 0..127 and velocity 0..1 (0 acts as a note-off). */
    virtual void noteOn (int note, float velocity) noexcept = 0;
    /** Audio thread. */
    virtual void noteOff (int note) noexcept = 0;
    /** Audio thread. Releasing the pedal releases the voices it held. */
    virtual void setSustain (bool down) noexcept = 0;
    /** Audio thread. 0..16383, 8192 centre. */
    virtual void pitchWheel (int value) noexcept = 0;
    /** Audio thread. Stops every voice at once and releases the sustain. */
    virtual void allSoundOff() noexcept = 0;
    /** Audio thread. Releases every voice (release phase, not a cut). */
    virtual void allNotesOff() noexcept = 0;
    /** Audio thread. Adds n frames of stereo output into left and right (nothing for n < 1). */
    virtual void renderAdd (float* left, float* right, int n) noexcept = 0;
    /** Audio thread. True when no voice plays. */
    virtual bool isQuiet() const noexcept = 0;

    /** Any thread. The rate the player renders at. */
    virtual double getSampleRate() const noexcept = 0;
    /** Message thread, while the engine does not process. A new player of the same file and preset at another
        rate with at most `maximumVoices` voices, or none when it cannot be loaded. */
    virtual std::unique_ptr<SoundFontLayerSource> createForSampleRate (double sampleRate, int maximumVoices) const = 0;
};

//==============================================================================
/** The values the engine fixes when it prepares a built-in organ for a layer. */
struct OrganPrepareSpec
{
    double sampleRate = 44100.0;
    int maximumBlock = 8192;
    uint64_t seed = 0;
    int quality = 1;
    int family = 0;            // 0 tonewheel, 1 transistor, 2 pipe, 3 worship hybrid
    float transistorTrim = 0.045f;
    float pipeTrim = 0.082f;
    float pipeTuningA = 440.0f;
    float pipeStereoWidth = 0.72f;
};

/** The built-in organ processor of one layer. MIDI channels 1–3 play its manuals. */
class OrganLayerSource
{
public:
    virtual ~OrganLayerSource() = default;

    // Preparation side: message thread while the engine does not process.
    virtual bool prepare (const OrganPrepareSpec& spec) = 0;
    virtual void reset() = 0;
    virtual void setProcessingSuspended (bool suspended) = 0;
    virtual double preparedSampleRate() const = 0;
    virtual int preparedMaximumBlock() const = 0;
    virtual void getStateInformation (juce::MemoryBlock& destination) = 0;
    virtual bool setStateInformation (const void* data, size_t size) = 0;
    virtual bool selectFamilyWhileSuspended (int family) = 0;
    virtual void setFamilyOutputTrim (int family, float trim) = 0;
    virtual int activeFamily() const = 0;

    /** Any thread. Whether the last preparation succeeded. */
    virtual bool isPrepared() const noexcept = 0;

    /** Audio thread. One organ parameter in its plain unit (44 rotary mode: 0 stop, 1 slow, 2 fast; 45 rotary mix). */
    virtual void setParameterPlain (int id, float value) noexcept = 0;
    /** Audio thread. The layer's attack and release in seconds. */
    virtual void setChannelPerformanceEnvelopeSeconds (float attack, float release) noexcept = 0;
    /** Audio thread. Renders the buffer's length with the MIDI at its positions into channels 0 and 1; the aux
        buffer gets the family's reverb send (worship hybrid only) and is cleared otherwise. False, with both
        buffers cleared, when it did not render. */
    virtual bool processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                               juce::AudioBuffer<float>* aux) noexcept = 0;
};

//==============================================================================
/** The three morph positions of a layer's Nord effect unit, each 0..1. */
struct NordMorphState
{
    float wheel = 0.0f;
    float aftertouch = 0.0f;
    float controlPedal = 0.0f;
};

/** The Nord effect unit of one layer (program effect with morphs, host amp EQ, rotary, level and trims). Every
    layer may have one; the layer chain runs it between the three-band EQ and the rotary speaker. */
class NordEffectUnit
{
public:
    virtual ~NordEffectUnit() = default;

    /** Message thread, while the engine does not process. */
    virtual void prepare (double sampleRate) = 0;
    /** Audio thread, or while the engine does not process. Clears the signal state; the published effect
        configuration stays and is applied again with the morphs at rest. */
    virtual void reset() noexcept = 0;

    /** Message thread. Publishes the layer's program effect settings; the unit takes them at its next block. */
    virtual void setTargetsFromFxState (const belvarion::nord::NordLayerFxState& state, int tempo,
                                        bool applyProgramEq) = 0;
    /** Message thread, while the engine does not process. Publishes "no effect": every stage goes off. */
    virtual void clearTargets() = 0;

    // Audio thread.
    virtual void setMorphWheel (int value) noexcept = 0;
    virtual void setMorphAftertouch (int value) noexcept = 0;
    virtual void setMorphControlPedal (int value) noexcept = 0;
    virtual void setMorphState (const NordMorphState& state) noexcept = 0;
    virtual NordMorphState getMorphState() const noexcept = 0;
    virtual bool hasAmpMidFreqMorph() const noexcept = 0;
    virtual float morphedAmpMidHz() const noexcept = 0;
    virtual bool isProgramEffectOn() const noexcept = 0;
    virtual int programEffectType() const noexcept = 0;
    virtual void setHostAmpEq (bool on, float bassDb, float midDb, float trebleDb, float midHz) noexcept = 0;
    virtual void setTrims (float inputTrim, float outputTrim) noexcept = 0;
    virtual bool isLevelOn() const noexcept = 0;
    /** Level switch and gain; with `jumpSmoother` the level smoother takes the gain at once. */
    virtual void setLevel (bool on, float gain, bool jumpSmoother) noexcept = 0;
    virtual void setLevelBeforeRotary (bool levelFirst) noexcept = 0;
    virtual void setRotary (bool on, bool engaged, int speed, int drive, bool closeMic, int stopPreset,
                            bool programRotary) noexcept = 0;
    virtual void setMasterClock (double beatAtBlockStart, double beatsPerSample) noexcept = 0;
    virtual void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept = 0;
    virtual void advanceSilently (int numSamples) noexcept = 0;
    /** Audio thread. The unit's output has not died away yet. */
    virtual bool isActive() const noexcept = 0;
};

//==============================================================================
/** What the layer chain needs to know of a layer's running Nord piano or synth engine. */
struct NordLayerLevel
{
    bool hasInstance = false;
    bool synth = false;
    bool levelOn = false;
    float levelGain = 1.0f;
};

/** The Nord engine layers and Nord organ layers of the engine: the master clock, the lanes and the organ
    emulation. The engine calls it in this order in each block: advanceMasterClock, dispatch, then per layer
    processLayer for every Nord layer `isInLane` does not claim, then finish. */
class NordEngineStage
{
public:
    virtual ~NordEngineStage() = default;

    // Message thread, while the engine does not process.
    /** Starts up to `lanes` worker lanes (stopping running ones first); returns how many started. */
    virtual int startLanes (int lanes, double sampleRate, int blockSizeHint) = 0;
    /** Stops every worker lane once it is idle. */
    virtual void stopLanes() = 0;
    /** Clones instances made for another rate and prepares every organ player; resets each layer's sent sustain. */
    virtual void prepareLayers (double sampleRate, int blockSizeHint, int scratchLength) = 0;
    /** The layer lost its content; its instance goes to retirement. */
    virtual void clearLayer (int layer) = 0;

    // Audio thread.
    virtual void advanceMasterClock (int numSamples) noexcept = 0;
    virtual void dispatch (int numSamples) noexcept = 0;
    virtual bool isInLane (int layer) const noexcept = 0;
    virtual void processLayer (int layer, int numSamples) noexcept = 0;
    /** Renders the audio thread's lane and joins the workers: every job a worker has not begun is taken back and
        rendered here, so the wait is only for the one job a worker is inside. */
    virtual void finish() noexcept = 0;
    /** Renders a Nord organ layer (true when it produced sound). */
    virtual bool renderOrganLayer (int layer, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                   int numSamples) noexcept = 0;
    /** The layer flush: release every note of the layer's engine. */
    virtual void allNotesOff (int layer) noexcept = 0;
    virtual NordLayerLevel layerLevel (int layer) const noexcept = 0;
    /** The master-clock position the layer's effect unit follows in this block; (0, 0) when it follows none. */
    virtual void effectClock (int layer, double& beatAtBlockStart, double& beatsPerSample) const noexcept = 0;
    /** A Nord level knob position (0..127) as a linear gain. */
    virtual float levelToLinearGain (float level) const noexcept = 0;
};

//==============================================================================
/** Held notes per note and channel (channel index 0..15), saturating at 255. */
using HeldNoteCounts = std::array<std::array<uint8_t, 16>, 128>;

/** What the sample voice stage gets in each block. */
struct SampleVoiceBlock
{
    const juce::MidiBuffer* midi = nullptr;                  // the guarded block MIDI
    int numSamples = 0;
    std::array<juce::AudioBuffer<float>, 14>* layerBuffers = nullptr;
    std::array<juce::AudioBuffer<float>, 14>* workerBuffers = nullptr;
    std::array<bool, 14>* layerSounding = nullptr;
    bool globalSustain = false;                              // "gsus"
};

/** The sample voices of the engine and the key bookkeeping they keep: which keys are held on which channel, and
    the sustain pedal as the block saw it. The engine always has one (a key-only stage until sample voices are
    installed), because the other sources rely on the held keys and the pedal across blocks. */
class SampleVoiceStage
{
public:
    virtual ~SampleVoiceStage() = default;

    // Message thread, while the engine does not process.
    /** The streamer, worker 0 (when `parallelVoices`) and a clean start of every voice and all key state. */
    virtual void prepare (double sampleRate, int blockSizeHint, int scratchLength, bool parallelVoices) = 0;
    /** Stops worker 0 once idle. */
    virtual void release() = 0;
    /** Key state cleared, pedal up, every voice silenced without a click. Also under the callback lock. */
    virtual void stopAllVoices() noexcept = 0;

    // Audio thread.
    virtual bool isSustainPedalDown() const noexcept = 0;
    virtual const HeldNoteCounts& heldNoteCounts() const noexcept = 0;
    /** Releases every voice that only a sustain hold (or a lost key-up) keeps sounding. */
    virtual void releasePedalHeldVoices() noexcept = 0;
    /** Silences the layer's voices without a click (their last output goes to the layer's declick tail). */
    virtual void flushLayer (int layer) noexcept = 0;
    /** The block begins (voices started from now on are new). */
    virtual void beginBlock() noexcept = 0;
    /** Feeds the block's note and pedal events to the voices and renders them into the layer buffers, setting
        `layerSounding` for the layers that sounded; any wait on a worker is bounded. */
    virtual void render (const SampleVoiceBlock& block) noexcept = 0;
    /** After the layers rendered: remember when no voice is active, so later scans can be skipped. */
    virtual void noteIdleIfNoVoiceActive() noexcept = 0;

    /** Any thread. Word w (0..3) of the held-note set: bit n mod 32 of word n / 32 while note n is held. */
    virtual uint32_t heldNoteWord (int word) const noexcept = 0;
};

//==============================================================================
/** The timbre audition preview. */
class AuditionStage
{
public:
    virtual ~AuditionStage() = default;

    /** Any thread. Stops the preview at once (no fade). */
    virtual void cancelNow() noexcept = 0;
    /** Audio thread. Adds the current preview, if any, to the output. */
    virtual void renderAdd (juce::AudioBuffer<float>& output, double sampleRate) noexcept = 0;
};

/** The engine's self-test generator. */
class SelfTestStage
{
public:
    virtual ~SelfTestStage() = default;

    /** Message thread, from preparation. Reads its mode from the environment. */
    virtual void readConfiguration() = 0;
    /** Audio thread. */
    virtual bool isOn() const noexcept = 0;
    /** Audio thread. May append generated notes to the block's host MIDI. */
    virtual void tick (juce::MidiBuffer& hostMidi, int numSamples) noexcept = 0;
    /** Audio thread, at the end of the block: its load and output accounting. */
    virtual void account (const juce::AudioBuffer<float>& output, juce::int64 blockStartTicks) noexcept = 0;
};

} // namespace belvarion::engine

#pragma once

#include "pads/PadSynthEffects.h"
#include "pads/PadSynthSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace belvarion::pads
{

/** The pad synthesizer's voice engine: 24 voices, each sounding four subtractive layers (two oscillators, a
    sub-oscillator, noise, drive, a zero-delay-feedback state-variable filter, two envelopes, a modulation
    oscillator and equal-power panning), the engine on/off fade, the output level and gate, then the block effects.

    Design aims: nothing is allocated after prepare(); the MIDI of a block goes into a fixed queue of 256 events;
    oscillator increments are recomputed only at block starts, note-ons and bends; the filter's tangent is skipped
    while the cutoff moves by less than about 0.4 %; a fully idle instrument does no work.

    Thread contract: prepare() and release() run while the host is not processing; everything else is audio thread
    only, except the counters marked "any thread". */
class PadSynthEngine
{
public:
    static constexpr int numVoices = 24;
    static constexpr int numLayers = 4;
    static constexpr int eventQueueSize = 256;

    struct RawMidiEvent
    {
        int32_t position = 0;
        uint8_t status = 0, data1 = 0, data2 = 0;
    };

    PadSynthEngine();

    void prepare (double sampleRate, const PadSynthBlockSettings& settings);
    void release();

    /** Audio thread. Replaces the event queue with the block's MIDI. Events beyond the queue's size are counted and
        dropped, except note-offs, which are deferred to the block's last sample rather than lost. */
    void queueMidi (const juce::MidiBuffer& midi, int numSamples) noexcept;

    /** Audio thread. Releases every sustain pedal and silences every voice at once. */
    void panic() noexcept;

    /** Audio thread. Renders the queued MIDI and the voices into the first two channels (which the caller has
        cleared), then runs the effects and the silence detection. */
    void render (juce::AudioBuffer<float>& buffer, int numSamples, const PadSynthBlockSettings& settings) noexcept;

    // The steps of a block, public so that their rules can be checked one by one. Audio thread only.
    void handleMidiEvent (const RawMidiEvent& event, const PadSynthBlockSettings& settings) noexcept;
    void noteOn (int note, int channel, float velocity, bool toggle) noexcept;
    void noteOff (int note, int channel, bool holdOrToggle) noexcept;
    void allNotesOff (int channel, bool immediate) noexcept;
    void prepareActiveVoiceIncrements (const PadSynthBlockSettings& settings, int channel) noexcept;
    void renderVoices (const PadSynthBlockSettings& settings, float& left, float& right) noexcept;

    /** One sample of an oscillator wave (index into "Seno", "Triangulo", "Serra", "Quadrada", "Warm") at phase
        0..1, with a two-sample polynomial step correction on the ramp and the square. */
    static float waveform (int wave, float phase, float increment) noexcept;

    /** sin (2 pi p) from a polynomial, without a library call. */
    static float polySine (float p) noexcept;

    /** Velocity 1..127 shaped by a curve index: soft, normal, hard, fixed. */
    static float shapeVelocity (int velocity, int curve, int fixedVelocity) noexcept;

    // Inspection, audio thread (or while not processing).
    int getActiveVoiceCount() const noexcept;
    bool isVoiceActive (int voice) const noexcept;
    int getVoiceNote (int voice) const noexcept;
    float getVoiceVelocity (int voice) const noexcept;
    float getChannelBend (int channel) const noexcept;
    float getEngineGain() const noexcept { return engineGain; }
    bool isIdle() const noexcept { return idle; }
    int getQueuedEventCount() const noexcept { return eventCount; }
    double getSampleRate() const noexcept { return sampleRate; }
    PadSynthEffects& getEffects() noexcept { return effects; }

    /** Any thread. MIDI events dropped because a block held more than the queue's size. */
    uint32_t getDroppedEventCount() const noexcept { return droppedEvents.load (std::memory_order_relaxed); }

    /** Any thread. Note-offs that overflowed the queue and were applied at the end of their block. */
    uint32_t getDeferredNoteOffCount() const noexcept { return deferredNoteOffs.load (std::memory_order_relaxed); }

private:
    enum Stage : uint8_t { idleStage = 0, attackStage, decayStage, sustainStage, releaseStage };

    struct LayerState
    {
        uint8_t ampStage = idleStage, modStage = idleStage;
        float ampLevel = 0.0f, modLevel = 0.0f;
        float filter[2][2][2] {}; // [stage][channel][s1, s2]
        float osc1Phase = 0.0f, osc2Phase = 0.0f, subPhase = 0.0f, lfoPhase = 0.0f;
        float heldRandom = 0.0f, pinkMemory = 0.0f;
        float osc1Inc = 0.0f, osc2Inc = 0.0f, subInc = 0.0f, lfoInc = 0.0f;

        // Filter-coefficient cache: 1/base cutoff, octave offset, coefficient, first and second derivative terms.
        float cacheInvBase = 0.0f, cacheOctaves = 0.0f, cacheG = 0.0f, cacheD1 = 0.0f, cacheD2 = 0.0f;
        bool cacheValid = false;
    };

    struct Voice
    {
        bool active = false, keyDown = false, sustained = false;
        int note = -1, channel = 1;
        float velocity = 0.0f;
        uint32_t order = 0;
        uint64_t age = 0;
        uint32_t random = 0x1234567u;
        float lastOut[2] {};
        float carry[2] {};
        std::array<LayerState, numLayers> layers {};
    };

    /** Per-block envelope and fade steps of one layer, so that the per-sample work multiplies instead of dividing. */
    struct LayerRates
    {
        float ampAttack = 0.0f, ampDecay = 0.0f, ampRelease = 0.0f;
        float modAttack = 0.0f, modDecay = 0.0f, modRelease = 0.0f;
        float inverseFade = 0.0f;
    };

    void computeRates (const PadSynthBlockSettings& settings) noexcept;

    static void resetVoice (Voice& v) noexcept;
    static void releaseVoiceEnvelopes (Voice& v) noexcept;
    static float nextRandom (Voice& v) noexcept;
    void renderLayer (Voice& v, LayerState& st, const PadSynthLayerSettings& ls, const LayerRates& rates,
                      const PadSynthBlockSettings& s, float& outL, float& outR) noexcept;
    void dispatchDeferredNoteOffs (const PadSynthBlockSettings& settings) noexcept;

    double sampleRate = 44100.0;
    std::array<Voice, numVoices> voices {};
    std::array<LayerRates, numLayers> rates {};
    std::array<float, 16> bend {};
    std::array<bool, 16> pedal {};
    uint32_t noteCounter = 0;

    std::array<RawMidiEvent, eventQueueSize> events {};
    int eventCount = 0;
    uint8_t overflowNoteOffs[16][128] {};
    bool hasOverflowNoteOffs = false;
    std::atomic<uint32_t> droppedEvents { 0 }, deferredNoteOffs { 0 };

    float engineGain = 0.0f;
    float carryDecay = 0.0f;
    float gatePhase = 0.0f;
    bool idle = true;
    int64_t silentSamples = 0;

    PadSynthEffects effects;
};

} // namespace belvarion::pads

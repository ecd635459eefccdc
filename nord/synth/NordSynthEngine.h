#pragma once

#include "nord/formats/NsmpBank.h"
#include "nord/synth/NordSamplePlayer.h"
#include "nord/synth/NordSampleTone.h"
#include "nord/synth/VoiceFilter.h"
#include "nord/synth/maps/NordSynthParams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace belvarion::nord
{

/** The start phases of the FM operators. */
namespace fmfw
{
    /** A policy entry: bit 13 moves all four operators a fixed step ahead; otherwise bits 0..3 put operators 0..3
        on operator 0's phase and bits 4..6, 7..9 and 10..12 choose the random step added to operators 1, 2 and 3. */
    constexpr uint16_t kPhaseShiftAll = 1u << 13;

    /** The policy of a category (0..4), bank and wave (0..24 harmonic, 0..60 inharmonic; clamped). */
    uint16_t phasePolicyOf (int category, bool inharmonic, int wave) noexcept;

    /** Sets the four phases in [0, 1) by `policy`, advancing the voice's random `seed` once per random choice. */
    void startPhases (uint16_t policy, uint32_t& seed, double (&phases)[4]) noexcept;
}

struct NordFirmwareWave;

/** The voice engine of one synth layer of a Stage 4 program: one oscillator source (sample, analog, FM harmonic,
    FM inharmonic or wave) with unison, glide, mono and legato, a modulation and an amplifier envelope, a voice
    filter, an LFO, vibrato and an arpeggiator that follows the master clock.

    Design aims:
    - Everything a note needs lives in fixed arrays of the engine: 184 voice slots (46 notes of four unison
      voices), 16 declick tails, 16 arpeggiator key slots and a scratch buffer sized by `prepare`. Nothing on the
      note or render path allocates, locks or reports.
    - Up to four engines share one budget of 46 sounding notes through their pool peers. The oldest released
      note anywhere in the pool goes first, and a stolen voice fades out through a short tail instead of clicking.
    - The built-in wavetable bank is built by `prepare` on the preparing thread; `renderBlock` only reads it.

    Thread contract: one engine is used by one thread at a time. The thread that renders it (the audio thread or
    a worker lane) also delivers its notes, pedal, wheels and parameters. Engines of one pool must be driven by
    one thread at a time, since a note may switch off a peer's voices. `prepare` and `setSampleBank` allocate and
    belong to the preparing thread while the engine is not being rendered. */
class NordSynthEngine
{
public:
    /** One amplifier or modulation envelope: stages 0 off, 1 attack, 2 decay, 3 sustain, 4 release. */
    struct Envelope
    {
        double rate = 48000.0;
        float level = 0.0f, attackIncrement = 1.0f, decayCoefficient = 0.0f, releaseCoefficient = 0.0f, sustain = 1.0f;
        int32_t stage = 0;

        /** One sample; returns the level (0 once off). */
        float step() noexcept;
    };

    /** One voice slot. */
    struct Voice
    {
        bool active = false, keyDown = false, sustained = false, fromArp = false, arpMark = false;
        int32_t note = 60, velocity = 100;
        uint64_t sequence = 0, noteStamp = 0;
        float pitch = 60.0f, targetPitch = 60.0f, pitchOffset = 0.0f, gain = 1.0f;
        float level = 1.0f, levelTarget = 1.0f, unisonGain = 1.0f, panOffset = 0.0f;
        float sampleGainLeft = 1.0f, sampleGainRight = 1.0f;
        float panGainLeft = 0.70710677f, panGainRight = 0.70710677f;
        float lastOutLeft = 0.0f, lastOutRight = 0.0f;
        int32_t leaderSlot = -1, memberCount = 0;
        float mixGainLeft = 0.0f, mixGainRight = 0.0f;
        const NsmpZoneDesc* zone = nullptr;
        const NsmpDecodedSample* sample = nullptr;
        double sampleStart = 0.0;
        float attackPartGain = 1.0f;
        NordSamplePlayer::VoiceState samplePlay;
        double sampleVibratoPhase = 0.0;
        float sampleVibratoRamp = -0.9f, sampleVibratoDepth = 0.0f;
        smpdyn::ToneValues tone;                     // from the sample file's tone preset, at voice start
        smpdyn::Tone sampleTone;                     // the sample voice's tone filter, started with the voice
        float sampleDrift = 0.0f, pendingDepthFactor = 1.0f, latchedDepthFactor = 1.0f;
        double slowPhase = 0.0;                      // slow random modulation; kept when the slot is taken again
        float slowValue = 0.0f, slowStep = 0.0f, slowOut = 0.0f;
        float vibratoExcursion = 0.0f;               // the sample vibrato's depth envelope, for the brightness
        float brightPole = 0.0f, brightLeft = 0.0f, brightRight = 0.0f;
        int32_t brightCounter = 0;

        // Oscillators.
        double phase = 0.0, subPhase = 0.0;
        double syncRatio = 1.0, syncRatioControl = -1.0, chopRatio = 1.0, chopRatioControl = -1.0;
        double stackPhases[16] {};
        uint32_t noise = 1u;
        double redNoise = 0.0, pinkRows[10] {};
        uint32_t pinkCounter = 0;
        float brightPrevLeft = 0.0f, brightPrevRight = 0.0f;
        double dcIn = 0.0, dcOut = 0.0;
        double fmPhases[4] {};
        double fmIndex1 = 0.0, fmIndex2 = 0.0, fmCarrierFade = 1.0;
        double fmKeyDelta = -1.0, fmKeyControl = -1.0, fmKeyPitch = -1000.0, fmKeyRatio = -1.0;
        int32_t fmKeyCategory = -1;
        float fmDecimator[8] {};
        uint32_t wavePhases[8] {};
        uint32_t waveIncrement = 0;
        int32_t waveSlot = 0;
        float waveGain = 1.0f;
        const NordFirmwareWave* waveFor = nullptr;
        double waveDelta = -1.0;
        float historyLeft[65] {}, historyRight[65] {};
        int32_t historyPosition = 0;
        float chipOut[8] {};
        int32_t chipIndex = 4;
        float chipFilter[16] {};

        float glideStep = 1.0e9f, randomFactor = 1.0f;
        uint32_t seed = 305419896u;
        double startRandom[2] {};

        Envelope ampEnv, modEnv;
        BelvarionNordSample::VoiceFilter filter;

        // Renderer state.
        double timeSinceOn = 0.0, vibratoPhase = 0.0, lfoPhase = 0.0;
        float lfoHeld = 0.0f, lastPitch = -1000.0f;
        bool pitchChanged = true;
        double phaseIncrement = 0.0;
        int32_t filterCountdown = 0;
    };

    /** One declick tail: a linear fade of two gains to zero over `length` samples. */
    struct DeclickTail
    {
        bool active = false;
        float gainLeft = 0.0f, gainRight = 0.0f;
        int32_t position = 0, length = 128;
    };

    /** One arpeggiator key slot. */
    struct KeySlot
    {
        bool active = false, keyDown = false, sustained = false;
        int32_t note = 60;
        float velocity = 0.8f, gain = 1.0f;
        uint64_t order = 0;
    };

    static constexpr int maxVoices = 184;
    static constexpr int maxPoolNotes = 46;
    static constexpr int maxTails = 16;
    static constexpr int maxKeySlots = 16;
    static constexpr int maxPeers = 3;
    static constexpr int maxChunk = 512;
    static constexpr int scratchFloats = maxVoices * 1024;

    NordSynthEngine();
    ~NordSynthEngine();

    //==============================================================================
    // Lifecycle and parameters (preparing thread for prepare and setSampleBank; render thread for the rest).

    /** Sets the rate (at least 8000 Hz), designs the wave oscillator's anti-alias filter, builds the wavetable
        bank when no one has, sizes the scratch buffer and resets. The block size is accepted for the interface:
        rendering works in chunks of at most 512 samples. Preparing thread; allocates. */
    void prepare (double sampleRate, int blockSize);

    /** Silences everything and returns to the idle state. Render thread. */
    void reset() noexcept;

    /** Copies the record and applies it to the sounding voices. Render thread. */
    void setParams (const NordSynthParams& params) noexcept;

    /** Takes a new sample bank (may be null) and silences every voice. Preparing thread, engine not rendering. */
    void setSampleBank (std::shared_ptr<const NsmpBank> bank);

    const NordSynthParams& getParams() const noexcept { return params; }
    double getSampleRate() const noexcept { return rate; }

    //==============================================================================
    // Notes and performance inputs (render thread).

    /** Velocity 0..1, gain linear. Ignored outside 0..127, for velocity <= 0 or gain <= 0.00001. */
    void noteOn (int note, float velocity, float gain) noexcept;
    void noteOff (int note) noexcept;
    void setSustainPedal (bool down) noexcept;
    void allNotesOff() noexcept;
    void allSoundOff() noexcept;

    /** Pitch wheel -1..1, mod wheel and aftertouch 0..1, written by the layer instance. Render thread. */
    void setPitchWheel (float value) noexcept { pitchWheel = value; }
    void setModWheel (float value) noexcept { modWheel = value; }
    void setAftertouch (float value) noexcept { aftertouch = value; }

    //==============================================================================
    // Rendering (render thread).

    /** Adds `count` samples of everything the engine plays into both buffers; no-op for null buffers or count <= 0. */
    void renderBlock (float* left, float* right, int count) noexcept;

    /** Active voices plus active tails; 1 when that is 0 but the arpeggiator holds a key; else 0. Render thread. */
    unsigned getActiveVoiceCount() const noexcept;

    //==============================================================================
    // Note pool (render thread of the pool).

    /** Up to three other engines sharing this one's note budget; null entries and this engine are skipped. */
    void setPoolPeers (NordSynthEngine* const* engines, int count) noexcept;

    /** Distinct notes sounding in this engine (a unison note counts once). Render thread. */
    int getNotesInUse() const noexcept;

    /** This engine's steal candidate: the oldest released note, else the oldest held one. False when silent. */
    bool findNoteToSteal (uint64_t& stamp, bool& held) const noexcept;

    /** Switches off every voice of a note, each fading through a declick tail. */
    void stealNote (uint64_t stamp) noexcept;

    /** Makes room for one more note in the pool's budget of 46. */
    void reserveNote() noexcept;

    /** The slot for the next voice. */
    int allocateVoiceSlot() const noexcept;

    /** Starts a 3 ms declick tail from a stolen voice's last output. */
    void pushStolenDeclickTail (float left, float right) noexcept;

    //==============================================================================
    // Arpeggiator and master clock (render thread).

    /** Master clock position (ticks) and ticks per sample (0: no clock), before each rendered segment. */
    void setMasterClock (double position, double ticksPerSample) noexcept;

    /** A clock restart: position 0, and a synced arpeggiator starts over on the next step. */
    void masterClockReset() noexcept;

    /** The nearest of 2, 3, 4, 6, 8, … 384, 512 to `ratio`: m / 32 steps (or LFO cycles) per clock tick. Any thread. */
    static double masterClockMultiplier (double ratio) noexcept;

    /** `masterClockMultiplier` of rate x 32 / (ticks per sample x engine rate). */
    double clockMultFor (double rateHz) const noexcept;

    bool hasActiveArpKeys() const noexcept;
    int getActiveArpKeyCount() const noexcept;
    void triggerArpStep() noexcept;
    void releaseArpVoices() noexcept;

    //==============================================================================
    // Voice start (render thread).
    void triggerVoiceInternal (int note, float velocity, float gain, bool fromArp, float panOffset) noexcept;
    void setupVoiceEnvelopes (Voice& voice, bool fresh) noexcept;

    //==============================================================================
    // Oscillators, for the renderer and tests (render thread).
    bool renderAnalogSample (Voice& voice, double delta, float control, float& mono, float& left, float& right) const noexcept;
    void renderWaveSample (Voice& voice, const NordFirmwareWave& wave, double delta, float control, bool unison,
                           float& left, float& right) const noexcept;

    /** The anti-alias filter of the instrument-wave oscillator designed by `prepare`. */
    int getAntiAliasTapCount() const noexcept { return antiAliasTapCount; }
    const float* getAntiAliasTaps() const noexcept { return antiAliasTaps.data(); }

    //==============================================================================
    // State read by tests and by the layer engine.
    const Voice& getVoice (int slot) const noexcept { return voices[(size_t) slot]; }
    const DeclickTail& getTail (int index) const noexcept { return tails[(size_t) index]; }
    const KeySlot& getKeySlot (int index) const noexcept { return keySlots[(size_t) index]; }
    int getPeerCount() const noexcept { return peerCount; }
    NordSynthEngine* getPeer (int index) const noexcept { return peers[(size_t) index]; }
    double getArpPhase() const noexcept { return arpPhase; }
    bool isArpGateOpen() const noexcept { return arpGateOpen; }
    float getArpGateTargetLeft() const noexcept { return gateTargetLeft; }
    float getArpGateTargetRight() const noexcept { return gateTargetRight; }
    const BelvarionNordSample::FilterSettings& getFilterSettings() const noexcept { return filterSettings; }

    /** The note list walk of the arpeggiator over n entries (advances the walk). */
    int arpWalk (int n) noexcept;

    /** The note list of the current held keys: notes into `out` (at most 80); returns the count. */
    int buildArpNoteList (int* notes, int* keyOfEntry, int& keyCount) const noexcept;

    //==============================================================================
    // FM voices in vector lanes (render thread).

    /** How many FM voices render side by side: 0 (the default) as many as the processor's vectors hold, 1 each
        voice on its own through the one-voice renderer, 2..8 groups of at most that many. Every setting gives the
        same bits; tests compare them. Render thread. */
    void setFmLaneWidth (int width) noexcept { fmLaneWidth = width; }

private:
    struct Prepared;
    struct VoiceFrame;
    struct VoiceRun;
    void releaseVoice (Voice& voice) noexcept;
    void resetVoiceToIdle (Voice& voice) noexcept;
    void silenceVoice (Voice& voice) noexcept;
    void clearKeySlots() noexcept;
    void resetArpState() noexcept;
    void refreshFilterSettings() noexcept;
    void designAntiAlias();
    int groupSizeFor() const noexcept;
    void startVoiceAt (int slot, int memberIndex, int memberCount, int leader, int note, int vel, float key, float startPitch,
                       float glideStep, float gain, float velocityGain, float detune, float unisonGain, float pan,
                       float sampleGainL, float sampleGainR, const NsmpZoneDesc* zone, const NsmpDecodedSample* sample,
                       bool fromArp, float panOffsetArg, uint64_t stamp, bool leaderMixing, bool zonesFlag,
                       const smpdyn::ToneValues& tone, const smpdyn::Cells& toneCells) noexcept;
    /** The sample vibrato, drift and slow random modulation of one sample of a sample voice: its pitch offset and
        level factor. */
    void sampleModulation (Voice& voice, float vibratoDepth, double vibratoRate, double rampSpeed, float depthSmoothing,
                           float& pitchOffset, float& levelFactor) const noexcept;
    /** The brightness lowpass of a sample voice on its conditioned pair. */
    void brightnessLowpass (Voice& voice, float& left, float& right) const noexcept;
    void renderChunk (float* left, float* right, int offset, int count, const Prepared& pre) noexcept;
    void renderVoice (Voice& voice, int slot, float* left, float* right, int offset, int count, const Prepared& pre) noexcept;
    /** Sets up a voice's chunk context; false (the voice switched off) when a sample voice has no sample. */
    bool beginVoiceRun (VoiceRun& run, Voice& voice, int slot, float* left, float* right, int offset,
                        const Prepared& pre) noexcept;
    bool controlStep (VoiceRun& run, int s, VoiceFrame& f) noexcept;
    void outputStep (VoiceRun& run, int s, const VoiceFrame& f, float pairL, float pairR) noexcept;
    struct FmNoteParts;
    /** The note part of an FM voice's control steps over a chunk (`controlStep`'s arithmetic but the own vibrato's
        phase and the pitch's sum): the frames but their pitch, the control and the parts the pitch takes. Returns how
        many samples sound (fewer when the amplifier ends). */
    int fmNoteControls (VoiceRun& run, int count, VoiceFrame* frames, float* control, FmNoteParts& parts) noexcept;
    /** The voice part: the own vibrato and the pitch of each of `n` samples, into `pitch` and, when given, the
        frames' pitch. */
    void fmVoicePitches (Voice& voice, const Prepared& pre, int n, const VoiceFrame* frames, const FmNoteParts& parts,
                         float* pitch, VoiceFrame* framesOut) noexcept;
    /** Whether two voices of a note are in the same state for the note part. */
    bool sharesNoteControls (const Voice& a, const Voice& b, const Prepared& pre) const noexcept;
    /** A voice that took a note part from another: the state that part leaves, its own random draws replayed. */
    static void adoptNoteState (Voice& voice, const Voice& from, int lfoWraps) noexcept;
    /** The output steps of a group of FM voices, `outputStep`'s arithmetic a stage at a time: members' mixes, then
        the others queue their filters' inputs (`fmFlushQueue` runs the queue when it is full). */
    void fmOutputSteps (VoiceRun* runs, const int* sounding, int size, int count, int width) noexcept;
    /** The queued voices' filters (side by side where they can), then their amplifier and pan into the buffers. */
    void fmFlushQueue (int count, int width) noexcept;
    /** The chunk of an FM engine: its voices in the two passes' order, in groups whose operators run in lanes. */
    void renderFmChunk (float* left, float* right, int offset, int count, const Prepared& pre) noexcept;
    /** The FM operators over `count` samples, each times `level`; the operator settings are refreshed only when their
        inputs change. */
    void fmBlock (Voice& voice, const double* deltas, const float* controls, const float* pitches, int count, float level,
                  float* out, const Prepared& pre) const noexcept;
    void refreshFmSettings (Voice& voice, double delta, float control, float pitch, const Prepared& pre) const noexcept;
    void noteArpKeyOn (int note, float velocity, float gain) noexcept;

    NordSynthParams params;
    double rate = 48000.0;
    float smoothing = 0.005f;
    double dcBlockCoefficient = 0.997287;  // the oscillators' DC blocker, 0.9985^(86804.6875 / rate)
    double noiseScale = 0.743598;          // sqrt(rate / 86804.6875)
    double redNoiseCoefficient = 0.000904;   // 1 - 0.9995^(86804.6875 / rate)
    uint32_t pinkStep = 2;
    int antiAliasTapCount = 17;
    std::array<float, 65> antiAliasTaps {};

    uint64_t sampleClock = 0;
    std::array<uint64_t, 128> keyStrikeTime {};
    std::array<bool, 128> keyStruck {};
    std::array<uint8_t, 128> keyLayoutState {};
    int keyLayoutUnison = -1;

    std::array<NordSynthEngine*, maxPeers> peers {};
    int peerCount = 0;

    bool sustainDown = false;
    float pitchWheel = 0.0f, modWheel = 0.0f, aftertouch = 0.0f;

    double lfoPhase = 0.0, lfoOutput = 0.0, vibratoPhase = 0.0;
    float lfoRandom = 0.0f;
    uint32_t lfoRandomState = 22222u;
    double clockPosition = 0.0, clockTicksPerSample = 0.0;
    bool restartPending = false;
    float lastPlayedPitch = -1.0f;
    bool snapped = false;
    float smLevel = 1.0f, smPan = 0.0f, smOscControl = 0.0f, smCutoff = 18000.0f, smResonance = 0.0f,
          smFilterEnvAmount = 0.0f, smModEnvAmount = 0.0f, smLfoAmount = 0.0f;
    int tailOverwriteIndex = 0;
    uint64_t voiceSequence = 0;

    std::array<KeySlot, maxKeySlots> keySlots {};
    uint64_t keyOrderCounter = 0;
    double arpPhase = 0.0;
    int32_t arpStepCounter = 0, arpWalkPosition = 0;
    bool arpWalkFalling = false, arpGateOpen = false, arpTie = false;
    double arpGateFraction = 0.5;
    float gateTargetLeft = 1.0f, gateTargetRight = 1.0f, gateLeft = 1.0f, gateRight = 1.0f;
    uint32_t arpRandom = 610839777u;

    std::shared_ptr<const NsmpBank> bank;
    BelvarionNordSample::FilterSettings filterSettings;

    std::vector<Voice> voices;
    std::array<DeclickTail, maxTails> tails {};
    std::vector<float> scratch;
    std::vector<float> rows;   // 12 control rows of 512 samples

    int fmLaneWidth = 0;
    struct FmGroupBuffers;
    std::unique_ptr<FmGroupBuffers> fmGroup;   // built by prepare

    static std::atomic<uint64_t> noteStampCounter;
};

// Every voice steps two envelopes per sample: inline, so the renderer's control loop keeps them in registers.
inline float NordSynthEngine::Envelope::step() noexcept
{
    switch (stage)
    {
        case 1:
            level += attackIncrement;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = 2;
            }
            break;
        case 2:
            level = (level - sustain) * decayCoefficient + sustain;
            if (level - sustain < 1.0e-4f)
            {
                level = sustain;
                stage = sustain > 0.0f ? 3 : 0;
            }
            break;
        case 4:
            level *= releaseCoefficient;
            if (level < 1.0e-4f)
            {
                level = 0.0f;
                stage = 0;
            }
            break;
        default:
            break;
    }

    return stage == 0 ? 0.0f : level;
}

} // namespace belvarion::nord

#pragma once

#include "nord/engines/NordRateBridge.h"
#include "nord/engines/PianoVoicingEq.h"
#include "nord/formats/NpnoBank.h"
#include "nord/formats/NordStage4Program.h"

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace belvarion::nord
{

/** Touch attenuation steps of a strike (velocity below 2 counts as 1). Any thread. */
int computeNordTouchAtten (int velocity, int touch) noexcept;

/** The strike's dynamic level 0..249 for an attenuation and a dynamic compression setting. Any thread. */
int computeNordDynamicLevel (int atten, int dynComp) noexcept;

/** The linear gain of a dynamic level, shared out over the strike's voices. Any thread. */
float computeNordDynamicGain (int atten, int dynComp, int voices) noexcept;

/** The voicing preset 0..25 a bank plays with under the given parameters. Any thread. */
int nordPianoTimbrePreset (const NpnoBank& bank, const NordPianoParams& params) noexcept;

/** One channel of the 6-tap stroke interpolator: taps6 oldest first, phase8 0..255. Returns the sample in the
    stroke's integer scale. Any thread. */
int32_t nordPianoReadStroke (const int32_t* taps6, int phase8) noexcept;

/** The playback step for a pitch in cents (fixed point, 24 fraction bits within an octave). Any thread. */
double nordPianoStep (int cents) noexcept;

/** The repeat-strike variation: a seeded walk per key that detunes the level of repeated strikes a little. */
struct NordPianoRepeat
{
    uint32_t randomState = 0x12345678u;
    std::array<int32_t, 128> walk {};

    /** Steps the random state and the key's walk; returns (stroke-level offset, gain-level offset). */
    std::pair<int, int> vary (int key, int level, int repeatLevel, bool soft, int globalLevel, int keyLevel) noexcept;
    void reset() noexcept;
};

/** The emulated Nord piano: decoded strokes chosen by touch and pedal, release curves and release strokes, five
    sustain pedal states with pedal-up/pedal-down pairs, sostenuto and soft pedal; voices mixed at the voice rate,
    voiced, doubled to the engine rate and converted to the host rate.

    Threads: prepare, setBank and setParams run on the creating thread before installation; once installed, every
    member runs on the one thread that renders the owning layer instance (the layer engine's Nord lane). Peers in
    one voice pool must never be rendered at the same time on different threads: a strike may steal a peer's
    voice. Nothing allocates after prepare. */
class NordPianoEngine
{
public:
    static constexpr int kVoiceCount = 114;
    static constexpr int kDspBudget = 114;
    static constexpr int kTailCount = 16;
    static constexpr int kMaxPeers = 3;

    struct Voice
    {
        uint8_t active = 0, releasing = 0, oneShot = 0, sustainHeld = 0, sostenutoHeld = 0, primary = 0;
        uint8_t keyReleased = 0, pedalClass = 0, releasePedalState = 4;
        int32_t note = 0, key = 0, zone = 0, dynLevel = 0, strokeLevel = 0, strikeDynOffset = 0, strikeRelOffset = 0;
        int32_t dspVoices = 0;
        int32_t partnerIndex = -1;
        uint64_t partnerSerial = 0;
        uint8_t variant = 0, rebalanced = 0;
        float pairGain = 1.0f;
        float pedalGain = 1.0f, pedalSlope = 0.0f, pedalMin = 0.0f, pedalMax = 0.0f, pedalTarget = 0.0f;
        int32_t rampFirst = 0, rampSecond = 0;
        uint64_t serial = 0, startClock = 0;
        double step = 1.0, phase = 0.0;
        int32_t historyL[6] = {}, historyR[6] = {};   // oldest first
        int32_t loopStartFrames = 0;
        bool loopDecays = false, inLoop = false;
        double envelope = 1.0, loopDecay = 1.0, decay = 1.0;
        float gain = 0.0f, splitGain = 1.0f, panL = 0.875f, panR = 0.875f, releaseEnv = 1.0f;
        float releaseMul = 1.0f, releaseMulPrev = 1.0f, releaseCurveMul = 1.0f, releaseCurveAdd = 0.0f;
        float releaseLinStep = 0.0f;
        double releaseRef = 1.0;
        float releasePhase = 0.0f;
        uint8_t releaseIndexNormal = 0, releaseIndexSoft = 0;
        float energy = 0.0f, lastL = 0.0f, lastR = 0.0f;
        LpcBlockStream stream;
    };

    struct DeclickTail
    {
        bool active = false;
        float valueL = 0.0f, valueR = 0.0f;
        int32_t position = 0, length = 0;
    };

    NordPianoEngine();
    ~NordPianoEngine();

    NordPianoEngine (const NordPianoEngine&) = delete;
    NordPianoEngine& operator= (const NordPianoEngine&) = delete;

    /** Creating thread (allocates the work buffers). */
    void prepare (double hostRate, int blockSize);

    /** Creating thread, or the rendering thread with a bank that outlives its voices. */
    void setBank (std::shared_ptr<const NpnoBank> newBank);

    /** Rendering thread: never touches sounding voices. */
    void setParams (const NordPianoParams& newParams);
    void applyTimbre();

    /** Rendering thread: silence everything at once. */
    void reset();

    /** Rendering thread. */
    void noteOn (int note, float velocity01, float splitGain);
    void noteOff (int note);
    void allNotesOff();
    void setPedalState (int state);
    void setSostenutoPedal (bool down);
    void setSoftPedal (bool down);

    /** Rendering thread: the requested bend in semitones; it is applied only while the parameters follow the
        pitch stick. */
    void setBendSemitones (float semitones);

    /** Rendering thread, around each block: up to three other engines that share one voice budget. */
    void setPoolPeers (NordPianoEngine* const* engines, int count);

    /** Rendering thread (the layer engine's dispatcher reads them between blocks). */
    int getDspVoicesInUse() const;
    int getActiveVoiceCount() const;
    bool hasActiveAudio() const;

    /** Rendering thread: adds n host-rate frames into both buffers. */
    void renderBlock (float* left, float* right, int n);

    /** Rendering thread: adds voice-rate frames; true when anything was active. */
    bool renderChipFrames (float* left, float* right, int frames);

    /** Rendering thread: up-samples voice-rate scratch frames into the doubled-rate buffers. */
    void doubleChipFrames (int frames);

    /** Whole-decibel level meter of a voice, with or without its pedal gain. */
    static int meterDb (const Voice& voice, bool withPedalGain) noexcept;

    /** Bank generation 0..9 from the format version. */
    static int bankGeneration (const NpnoBank& bank) noexcept;

    // Read-only views for the owner, the benches and the tests.
    const Voice& getVoice (int index) const { return voices[(size_t) index]; }
    const DeclickTail& getTail (int index) const { return tails[(size_t) index]; }
    const NordPianoParams& getParams() const { return params; }
    const NordRateBridge& getBridge() const { return bridge; }
    const PianoVoicingEq& getVoicingEq() const { return voicingEq; }
    int getTimbrePreset() const { return timbrePreset; }
    int getPedalState() const { return pedalState; }
    bool isSostenutoDown() const { return sostenuto; }
    bool isSoftPedalDown() const { return softPedal; }
    int getTailFramesLeft() const { return tailFramesLeft; }
    int getTailFrames() const { return tailFrames; }
    int getBlockSize() const { return blockSize; }
    int getPeerCount() const { return peerCount; }
    float getLevelSmoothed() const { return levelSmoothed; }
    float getBendApplied() const { return bendApplied; }
    float getBendSmoothed() const { return bendSmoothed; }
    uint64_t getSampleClock() const { return sampleClock; }
    const NpnoBank* getBank() const { return bank.get(); }

private:
    bool bankPlayable() const noexcept;
    void applyVoicing();
    void playStrike (int zone, int note, int key, int tableKey, int selectionLevel, int dynLevel, int gainLevel,
                     float voicingGain, int detune, float pan, bool primary, float splitGain);
    int spawnSingleVoice (const NpnoStrokeDesc& stroke, int note, int key, int zone, int dynLevel, double pitchCents,
                          float gain, float splitGain, float pan, bool loop, bool releasing, bool primary,
                          int reserve, bool partnerDecay);
    void reserveDspVoices (int n);
    uint32_t stealKey (const Voice& v) const noexcept;
    void pushStolenDeclickTail (float left, float right);
    void stopVoice (Voice& v) noexcept;
    int releaseModeInUse() const noexcept;

    void beginKeyRelease (Voice& v, int state) const;
    void triggerKeyOffRelease (const NpnoBank& b, const Voice& v);
    void crossfadePedalPairs (int newClass, int oldClass);
    void rebalancePair (Voice& up, Voice& down);
    void rampPedalGain (Voice& v, float target, double ms, bool rising);

    void renderVoiceFrames (float* left, float* right, int frames, double pitchRatio);
    void clearOutputPath();

    double voiceRate = kNordVoiceRate;
    bool spare = false;
    NordRateBridge bridge;
    std::array<float, 4 * 2 * 2> upState {};
    std::vector<float> scratchL, scratchR, doubledL, doubledR;
    int32_t doubledRead = 0, doubledFill = 0;
    int32_t tailFramesLeft = 0, tailFrames = 256, blockSize = 512;
    double hostRate = 48000.0;
    uint64_t voiceSerial = 0, sampleClock = 0;
    std::array<NordPianoEngine*, kMaxPeers> peers {};
    int32_t peerCount = 0;
    std::shared_ptr<const NpnoBank> bank;
    NordPianoParams params;
    int32_t timbrePreset = 0;
    int32_t pedalState = 0;
    bool sostenuto = false, softPedal = false;
    int32_t strikeDynOffset = 0, strikeRelOffset = 0;
    NordPianoRepeat repeat;
    float bendRequested = 0.0f, bendApplied = 0.0f, bendSmoothed = 0.0f;
    bool bendInitialised = false;
    float energyCoeff = 0.0f, releaseStep = 0.5f, levelSmoothed = 1.0f, smoothCoeff = 0.0f;
    bool levelInitialised = false;
    int32_t tailCursor = 0;
    std::array<Voice, kVoiceCount> voices;
    std::array<DeclickTail, kTailCount> tails {};
    PianoVoicingEq voicingEq;
    std::vector<float> chunkL, chunkR;
};

} // namespace belvarion::nord

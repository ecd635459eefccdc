#pragma once

#include "nord/engines/NordRateBridge.h"
#include "nord/formats/NordLayerFxState.h"
#include "nord/fx/NordAmpModels.h"
#include "nord/fx/NordDelayModels.h"
#include "nord/fx/NordFx1Models.h"
#include "nord/fx/NordFx2Models.h"
#include "nord/fx/NordReverbs.h"
#include "nord/fx/NordRotary.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace belvarion::nord
{

/** The configuration of fresh slots: everything off, FX1 rate 56, FX2 type 4 with rate 48, mid knob 64. */
NordLayerFxState nordDefaultFxState() noexcept;

/** One published configuration of the effect unit. A slot that is not valid is never applied. */
struct NordFxConfigSlot
{
    NordLayerFxState state = nordDefaultFxState();
    int32_t tempo = 120;
    uint8_t applyProgramEq = 1;
    uint8_t valid = 0;
};

/** The linear ramp that hides a switchable stage's type change. */
struct NordStageDeclick
{
    int remaining = 0;
    int length = 192;
    float offset[2] {};
    float lastOut[2] {};
    bool primed = false;
    bool starting = false;
};

/** The Nord effect unit of one layer: FX1, FX2, EQ, amp, compressor, delay with its delay effect, level, rotary
    and reverb, switched and morphed as the layer's Stage 4 effect settings say.

    Threads. The message thread publishes configurations (setTargetsFromFxState, clearTargets) into a ring of four
    slots, each guarded by a sequence number, and then advances the published counter. Only the thread that renders
    the layer turns a configuration into stage targets: at the start of its next block (process, advanceSilently)
    or in a morph setter it copies the newest slot, copies again if the slot changed under it, and applies it. So
    a half-written slot is never used, and a program change meeting a wheel move can never leave a mix of two
    configurations. prepare runs while the engine does not process; reset never overlaps process. Nothing on the
    rendering side allocates, locks or logs. */
class NordStageModFx
{
public:
    using BaseFxConfigSlot = NordFxConfigSlot;
    using StageDeclick = NordStageDeclick;

    static NordLayerFxState defaultFxState() noexcept { return nordDefaultFxState(); }

    NordStageModFx();
    ~NordStageModFx();

    NordStageModFx (const NordStageModFx&) = delete;
    NordStageModFx& operator= (const NordStageModFx&) = delete;

    // Lifecycle.
    void prepare (double sampleRate);
    void reset() noexcept;

    // Publication (message thread).
    void setTargetsFromFxState (const NordLayerFxState& state, int tempo, bool applyProgramEq);
    void clearTargets();

    // Rendering thread.
    void setMorphWheel (int value) noexcept;
    void setMorphAftertouch (int value) noexcept;
    void setMorphControlPedal (int value) noexcept;
    void setMorphState (const NordMorphState& state) noexcept;
    NordMorphState getMorphState() const noexcept { return morph; }
    bool hasAmpMidFreqMorph() const noexcept;
    void setHostAmpEq (bool on, float bassDb, float midDb, float trebleDb, float midHz) noexcept;
    /** Takes a configuration published since the last call (a no-op otherwise). */
    void adoptPublishedConfiguration() noexcept;
    void applyConfigWithMorphs (const BaseFxConfigSlot& slot, const NordMorphState& positions) noexcept;
    void setRotary (bool on, bool engaged, int speed, int drive, bool closeMic, int stopPreset, bool monoInput) noexcept;
    void process (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    void advanceSilently (int numSamples) noexcept;

    /** Whether the unit would do anything on its next block (a stage, a mix, a tail or the rotary). */
    bool isActive() const noexcept;
    /** The configuration the rendering thread applies (its last adopted slot). */
    const BaseFxConfigSlot& appliedConfiguration() const noexcept { return applied; }
    bool hasWorkingSet() const noexcept { return dsp != nullptr; }
    const void* workingSetAddress() const noexcept { return dsp.get(); }

    static const char* fx1TypeShortName (int t) noexcept { return NordLayerFxState::fx1TypeShortName (t); }
    static const char* fx2TypeShortName (int t) noexcept { return NordLayerFxState::fx2TypeShortName (t); }

    //==============================================================================
    // Stage targets (written by the rendering thread only; read by the chain once per block).
    bool fx1Active = false;
    int fx1Type = 0;
    float fx1Rate = 0.44f, fx1ClockHz = 0.0f, fx1Amount = 0.0f;
    bool fx2Active = false;
    int fx2Type = 4;
    float fx2Rate = 0.38f, fx2Amount = 0.0f;
    bool ampActive = false;
    int ampType = 0;
    float ampDrive = 0.0f, ampMidHz = 850.0f, ampMidKnob = 64.0f;
    int ampMidGain = 0;
    bool eqActive = false;
    float eqBassDb = 0.0f, eqMidDb = 0.0f, eqTrebleDb = 0.0f;
    bool compActive = false;
    float compAmount = 0.0f;
    bool compFast = false;
    bool delayActive = false;
    float delaySeconds = 0.35f, delayMix = 0.0f, delayFeedback = 0.0f;
    bool delayAnalog = false, delayPingPong = false;
    int delayFilter = 0, delayFx = 0;
    bool reverbActive = false;
    float reverbAmount = 0.0f;
    int reverbType = 6, reverbBrightness = 0;

    // Per-block inputs written by the layer engine.
    float inputGain = 1.0f, outputGain = 1.0f;
    bool levelOn = false, levelBeforeReverb = false;
    float levelTarget = 1.0f, levelCurrent = 1.0f;
    double clockPosition = 0.0, clockTicksPerSample = 0.0;

    // Runtime state.
    double sampleRate = 48000.0;
    bool rotaryOn = false, rotaryMonoInput = false;
    double rotorFrameCarry = 0.0;
    float levelCoefficient = 0.995f;
    std::array<float, 7> stageMix {};
    bool tailActive = false;
    /** Some model ran (or was set) since the models were last cleared. A reset of models at rest has nothing to
        clear, and clearing the delay lines and reverbs of every layer's unit takes megabytes of memory writes that
        push the audio thread's data out of the caches. */
    bool modelsTouched = true;
    int tailSamples = 0;
    double tailHold = 0.0;   // seconds the current tail keeps the chain running once silent
    int lastFx1Type = -1, lastFx2Type = -1, lastAmpType = -1, lastDelayFx = 0;
    StageDeclick fx1Declick, fx2Declick, ampDeclick;
    NordMorphState morph;

    //==============================================================================
    struct FlamLine
    {
        std::vector<uint16_t> samples;
        int mask = 0, write = 0, delay = 1;
        bool second = false;
        double sizedFor = 0.0;
    };

    /** The working set: every model and buffer, allocated on the first prepare and kept for the unit's life. */
    struct DspBuffers
    {
        NordPhaser1 phaser1;
        NordPhaser2 phaser2;
        NordFlanger flanger;
        NordChorus chorus;
        NordChorusAnalog chorusAnalog;
        NordVibe vibe;
        NordEnsemble ensemble;
        NordSpin spin;
        NordDelay delay;
        NordEnsemble delayEnsemble;
        NordChorus delayChorus;
        NordChorusAnalog delayChorusAnalog;
        NordVibe delayVibe;
        FlamLine flamLine;
        NordSpace space;
        NordCompressor compressor;
        NordEq eq;
        NordDrive drive;
        NordAmpModel ampModel;
        NordCabinet cabinet;
        NordAmpFilter ampFilter;
        NordRateBridge ampBridge;
        NordAutoPan pan { 0 };
        NordAutoPan tremolo { 1 };
        NordRingMod ringMod;
        NordAutoWah autoWah;
        NordWah wah;
        NordPump pump;
        NordSpringReverb spring;
        NordRotary rotary;
        NordRateBridge rotaryBridge;
    };

    /** The models themselves; whoever reaches them may change them, so the next reset clears them again. */
    DspBuffers* workingSet() noexcept
    {
        modelsTouched = true;
        return dsp.get();
    }
    NordRoomReverb* room() noexcept { return roomReverb.get(); }

private:
    static constexpr int kSlotWords = (int) ((sizeof (BaseFxConfigSlot) + 3) / 4);

    struct SlotCell
    {
        std::atomic<uint32_t> sequence { 0 };
        std::array<std::atomic<uint32_t>, kSlotWords> words {};
    };

    void publish (const BaseFxConfigSlot& slot);
    bool readPublished (BaseFxConfigSlot& out, uint32_t& publication) const noexcept;
    void switchTargetsOff() noexcept;
    void prepareModels();
    void resetModels() noexcept;
    void restartRotaryStage (bool engaged) noexcept;
    void clearAmpStage() noexcept;
    void resetDelayEffect() noexcept;
    void runAmpChain (float& l, float& r) noexcept;
    void runRotaryStage (float& l, float& r) noexcept;
    void runReverb (float inL, float inR, float& outL, float& outR) noexcept;

    std::unique_ptr<DspBuffers> dsp;
    std::unique_ptr<NordRoomReverb> roomReverb;
    std::array<SlotCell, 4> slots;
    std::atomic<uint32_t> publishedSlot { 0 };
    std::mutex publishers;                   // message-thread publishers only
    BaseFxConfigSlot applied;                // rendering thread
    uint32_t adoptedPublication = 0;

    // Amp stage silence runs and the rotary stage's two-frame collection.
    int ampInputSilent = 128, ampEngineSilent = 128;
    float rotaryCollected[2][2] {}, rotaryPending[2][2] {};
    int rotaryFrame = 0;
    int compressorFastApplied = -1;
};

} // namespace belvarion::nord

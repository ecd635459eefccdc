#pragma once

#include "nord/synth/NordSynthFilter.h"

#include <cmath>
#include <cstdint>

/** The filter one voice carries: a cutoff envelope, key tracking and velocity response, an optional "bright"
    emphasis above 2600 Hz, and one of two filter paths, the Nord kernel (`belvarion::nord::NordSynthFilter`) or a
    plain two-stage state-variable filter with a tanh drive.

    Every voice of the Nord synth engine and every sample voice of the layer engine owns one. The synth's settings
    always select the kernel (`nordMode`), the layer engine's always the plain path. Each voice filter is touched
    only by the thread that renders its voice: no locks, no atomics, no allocation. */
namespace BelvarionNordSample
{

/** A voice filter's settings; the owner prepares one record per block and passes it by reference. */
struct FilterSettings
{
    uint8_t enabled = 0;       // the filter runs ("Sample Filter On")
    int32_t type = 1;          // 0 "LP12", 1 "LP24", 2 "LP M", 3 "LP+HP", 4 "BP", 5 "HP"
    float cutoffHz = 18000.0f; // base cutoff, 13.97–32000 Hz
    float resonance = 0.0f;    // 0–1
    int32_t keyTrack = 0;      // key-tracking step 0–3: 0, 1/3, 2/3, 1
    int32_t drive = 0;         // 0–3
    float envAmount = 0.0f;    // −1–1
    float envAttack = 0.001f;  // seconds
    float envDecay = 45.0f;    // seconds; 44.95 or more means no decay
    float envRelease = 0.55f;  // seconds
    bool velocity = false;     // velocity scales the envelope amount
    bool bright = false;       // apply the bright emphasis
    bool nordMode = false;     // true: the Nord kernel; false: the plain path
};

/** The modulated cutoff in Hz for a note, velocity (1–127) and envelope level: key tracking and the envelope
    move it in octaves, then it is held within 13.97 Hz … min(0.475 × rate, 32000) Hz. */
float cutoffFor (const FilterSettings& settings, int note, int velocity, float envelope, double sampleRate) noexcept;

class VoiceFilter
{
public:
    /** Envelope stages. */
    enum Stage : int32_t { idle = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

    VoiceFilter() noexcept;

    /** Note start: re-prepares the kernel only when the rate changed, clears the signal state and the
        remembered settings and arms the envelope in its attack. */
    void start (double sampleRate, const FilterSettings& settings) noexcept;

    /** Recomputes the filter for the note, velocity and envelope level and remembers its inputs. Returns the
        envelope level it was given. */
    float updateCoefficients (const FilterSettings& settings, int note, int velocity, float envelope) noexcept;

    /** Note release: the envelope coefficients are recomputed from the current settings exactly as `start`
        computes them, and an envelope that is not idle enters its release. */
    void releaseEnvelope (const FilterSettings& settings) noexcept;

    /** Silencing: the signal state and caches to their reset values and the envelope idle at level 0. */
    void reset() noexcept;

    /** The per-frame step on one output frame. */
    void processFrame (const FilterSettings& settings, int note, int velocity, float& left, float& right) noexcept;

    /** The per-frame step over `numFrames` frames of two separate channel arrays (the settings, note and velocity
        held for the whole stretch). Gives exactly what `processFrame` gives frame by frame. */
    void processBlock (const FilterSettings& settings, int note, int velocity,
                       float* left, float* right, int numFrames) noexcept;

    /** `processBlock` for two voices over the same number of frames. When both run the plain path with the same
        type, drive and bright switches (the same `groupClass`), they run as one group (each gets exactly what its
        own `processBlock` gives); otherwise one after the other. */
    static void processBlockPair (VoiceFilter& a, const FilterSettings& settingsA, int noteA, int velocityA,
                                  float* leftA, float* rightA,
                                  VoiceFilter& b, const FilterSettings& settingsB, int noteB, int velocityB,
                                  float* leftB, float* rightB, int numFrames) noexcept;

    /** One voice of a group: its filter, settings, note, velocity and the two channel arrays it filters, in place,
        or from `inLeft` and `inRight` when they are given. */
    struct GroupVoice
    {
        VoiceFilter* filter = nullptr;
        const FilterSettings* settings = nullptr;
        int note = 60, velocity = 100;
        float* left = nullptr;
        float* right = nullptr;
        const float* inLeft = nullptr;
        const float* inRight = nullptr;
    };

    /** The most voices `processBlockGroup` runs side by side on this processor: 16 where it has 512-bit vectors, 8
        where it has 256-bit ones, else 4. */
    static int groupWidth() noexcept;

    /** Which voices may share a group: the same value means the same plain path (type, drive and bright
        switches); −1 means the voice's filter runs on its own (the kernel path, or nothing to run). */
    static int groupClass (const FilterSettings& settings) noexcept;

    /** `processBlock` for `count` voices over the same number of frames. Voices of one group class run side by side
        in vector lanes, up to `width` at a time (4, 8 or 16 where the processor runs it; 0: `groupWidth()`), each
        getting exactly what its own `processBlock` gives, whatever the width. */
    static void processBlockGroup (const GroupVoice* voices, int count, int numFrames, int width = 0) noexcept;

    /** The kernel path's controls of one frame, as `processBlock` takes them before it filters the frame: the
        envelope step, the refresh check and the bright amount. True when the coefficients were recomputed. For
        renderers that run several voices' kernels side by side; the voice's render thread. */
    bool nordFrameControls (const FilterSettings& settings, int note, int velocity) noexcept;

    /** The kernel path's controls of `numFrames` frames at once where they provably recompute nothing: the
        envelope holds its level (sustain or idle) and every frame's cutoff, resonance, envelope amount and note
        (the arrays; the rest from `settings`) equal what the coefficients were last computed from. Then it leaves
        the filter exactly as `nordFrameControls` frame by frame would (only the refresh countdown moves) and
        returns true; otherwise it changes nothing and returns false. The voice's render thread. */
    bool nordControlsHold (const FilterSettings& settings, const float* cutoff, const float* resonance,
                           const float* envAmount, const int* note, int velocity, int numFrames) noexcept;

    /** What `processBlock` does after a frame whose result is not finite: the signal state and caches to their
        reset values (the envelope runs on). The voice's render thread. */
    void resetAfterFailure() noexcept { failureReset(); }

    /** Steps the envelope alone over `numFrames` frames (a voice that renders nothing keeps its time). */
    void advanceEnvelope (int numFrames) noexcept;

    /** One envelope step; returns the new level. */
    float nextEnvelopeLevel() noexcept;

    //==============================================================================
    // Fields, in order. Read by the owning voice's renderer and by tests.
    float svfState[8] {};   // (ic1, ic2) of stage 1, then of stage 2, for the left side; then the right side
    float stage1[4] {};     // a1, a2, a3, k
    float stage2[4] {};
    float brightState[2] {};
    belvarion::nord::NordSynthFilter kernel;
    double kernelRate = 0.0;
    int32_t kernelDrive = -1;
    uint8_t kernelEnabled = 0;
    double envRate = 44100.0;
    float envLevel = 0.0f;
    float attackStep = 1.0f;
    float decayCoef = 0.010001702f;
    float releaseCoef = 0.0f;
    float sustainLevel = 1.0f;
    int32_t envStage = idle;
    double rate = 44100.0;
    float brightCoef = 0.0f;
    float brightAmount = 0.0f;
    float lastRes = -1.0f, lastCutoff = -1.0f, lastEnvAmount = 2.0f, lastEnv = 2.0f;
    int32_t lastType = -1, lastKeyTrack = -1, lastNote = -1, lastVelocity = -1;
    int32_t brightVelocity = -1;
    bool lastVelocityFlag = false;
    int32_t refreshCountdown = 0;
    int32_t kernelType = -1, kernelDriveArg = -1;
    float kernelCutoff = -1.0f, kernelRes = -1.0f;

private:
    friend struct VoiceFilterGroups;

    void computeEnvelope (const FilterSettings& settings) noexcept;
    void failureReset() noexcept;

    /** Whether every frame's cutoff, resonance, envelope amount and note equal what the coefficients were last
        computed from (the resonance also within the refresh tolerance). */
    bool inputsHold (const float* cutoff, const float* resonance, const float* envAmount, const int* note,
                     int numFrames) const noexcept;
    void resetCaches() noexcept;
    /** True when it recomputed the coefficients. The frames between two checks cost one test here. */
    bool refreshIfNeeded (const FilterSettings& settings, int note, int velocity, float envelope) noexcept
    {
        if (settings.type == lastType && refreshCountdown > 1 && std::abs (settings.resonance - lastRes) <= 0.001f)
        {
            --refreshCountdown;
            return false;
        }

        return checkAndRefresh (settings, note, velocity, envelope);
    }

    bool checkAndRefresh (const FilterSettings& settings, int note, int velocity, float envelope) noexcept;
    void updateBrightAmount (int velocity) noexcept;

    template <int Type, bool Driven, bool Bright, bool Enabled>
    void plainBlock (const FilterSettings& settings, int note, int velocity, float* left, float* right, int numFrames) noexcept;

    template <int Type, bool Driven, bool Bright, bool Enabled>
    void plainFrame (const FilterSettings& settings, float& left, float& right) noexcept;

    template <int Type, bool Driven>
    float plainSide (const FilterSettings& settings, float x, float* state) noexcept;

    void nordFrame (const FilterSettings& settings, float& left, float& right) noexcept;
};

//==============================================================================
inline float VoiceFilter::nextEnvelopeLevel() noexcept
{
    // Sustain and idle hold their level: the common case costs one test.
    if (envStage == sustain || envStage == idle)
        return envLevel;

    switch (envStage)
    {
        case attack:
            envLevel += attackStep;

            if (envLevel >= 1.0f)
            {
                envLevel = 1.0f;
                envStage = decay;
            }
            break;

        case decay:
            envLevel = (envLevel - sustainLevel) * decayCoef + sustainLevel;

            if (envLevel - sustainLevel < 0.0001f)
            {
                envLevel = sustainLevel;
                envStage = sustainLevel > 0.0f ? sustain : idle;
            }
            break;

        case release:
            envLevel *= releaseCoef;

            if (envLevel < 0.0001f)
            {
                envLevel = 0.0f;
                envStage = idle;
            }
            break;

        default:
            break;
    }

    return envLevel;
}

} // namespace BelvarionNordSample

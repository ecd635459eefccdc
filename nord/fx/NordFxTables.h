#pragma once

#include <array>
#include <cstdint>

namespace belvarion::nord
{

/** Tables of the effect models. Those derived from the instrument's laws are built once on first use under
    thread-safe static initialisation and read-only afterwards; each accessor may be called from any thread (the
    unit calls every one of them in prepare, so the audio thread never builds one). */
namespace fxfw
{
    /** Ring modulator rate by rate knob: round (900 x 2^(k / 12.5)); entry 128 repeats 127. */
    const std::array<int32_t, 129>& ringRate();
    /** Phaser sweep coefficients tan (pi f_k / chip rate), f_k from 10.47 Hz to 12022.65 Hz. */
    const std::array<float, 129>& phaserSweep();
    /** The ensemble's LFO wave: a slow and a fast sine per table, guarded for interpolation. */
    const std::array<float, 1028>& ensembleLfo();
    /** EQ linear gain minus one by 60 + 4 x dB. */
    const std::array<float, 121>& eqGain();

    struct AmpModelRecord
    {
        float pre[5];      // b0, b1, b2, a1, a2
        float post[5];
        float slope, offset;
    };
    extern const AmpModelRecord kAmpModel[6];

    /** Drive pre and post gains by drive x 128 (entry 128 repeats 127) and the asymmetric drive shaper. */
    const std::array<float, 129>& drivePre();
    const std::array<float, 129>& drivePost();
    const std::array<float, 1025>& driveShape();

    struct CabinetRecord
    {
        int32_t length = 0;              // FIR taps used
        float tailGain = 0.0f;
        float taps[128] {};
        float sections[12][5] {};        // b0, b1, a1, b2, a2
    };
    const std::array<CabinetRecord, 3>& cabinet();

    /** Amp filter cut-off (value x 2^-23), resonance and gain by mid gain + 60. */
    const std::array<int32_t, 128>& ampFilterCut();
    const std::array<float, 121>& ampFilterRes();
    const std::array<float, 121>& ampFilterGain();

    /** Delay loop poles [effect index][filter setting] = (p0, p1, p2, p3). */
    using DelayLoopTable = std::array<std::array<std::array<float, 4>, 4>, 11>;
    const DelayLoopTable& delayLoop();
    /** The delay's soft saturation over -1..1. */
    const std::array<float, 1025>& delayShape();

    struct SpringRecord
    {
        int32_t cascadeLength, ring1Distance, ring2Distance;
        float t, u;
        float ring1Feedback, ring2Input;
        float mixSpring, mixRoom, mixCross;
        float biquadA[5], biquadB[5], biquadC[5];   // b0, b1, b2, -a1, -a2
        float ring3Coefficient;
    };
    extern const SpringRecord kSpring[6];
} // namespace fxfw

namespace modfx
{
    /** The cabinet taps arranged for the accumulator rings: [half][cabinet][128], 64 taps twice in a row. */
    const std::array<float, 2 * 3 * 128>& cabinetTaps();
} // namespace modfx

namespace roomfw
{
    /** One room reverb record of 61 words (floats or signed integers by position). */
    union Word
    {
        float f;
        int32_t i;
    };

    using Record = std::array<Word, 61>;
    /** [family][brightness][variant]. */
    using PresetTable = std::array<std::array<std::array<Record, 2>, 3>, 5>;
    const PresetTable& presets();
} // namespace roomfw

namespace rotarytables
{
    const std::array<std::array<float, 65>, 7>& hornTables();
    const std::array<std::array<float, 65>, 16>& bassTables();
    const std::array<float, 129>& driveIn();
    const std::array<float, 129>& driveOutBass();
    const std::array<float, 129>& driveOutHorn();
    const std::array<float, 1025>& shaper();

    struct Speaker
    {
        int32_t tailPosition = 0;
        float tailGain = 0.0f;
        float sections[4][5] {};   // b0, b1, a1, b2, a2
        float taps[360] {};
    };
    const Speaker& woofer();
    const Speaker& driver();

    /** The initial state block of the rotary model. */
    struct Block
    {
        float inputBiquad[5] { 0.30234f, -0.6f, 0.29769f, -1.9739f, 0.9742f };
        float drumBiquad[5] { 0.502377f, -1.0f, 0.497673f, -1.995197f, 0.995297f };
        float peakDecay = 0.999954f;
        float driveSmoothing = 0.99078f;
        uint32_t drumMicOffset = 25u << 24;
        uint32_t hornMicOffset = 34u << 24;
        float outputGain[2] { 1.6f, 1.6f };
        float peakingFilter[5] { 0.88247f, -1.666667f, 0.803267f, -1.665792f, 0.684853f };
        float lowPassFilter[5] { 0.076923f, 0.153846f, 0.076923f, -1.075966f, 0.384221f };
        float micWeights[8] { 0.828125f, 0.0f, 0.992188f, 0.0f, 0.578125f, 0.0f, 0.4375f, 0.0f };
        float speakerHeadGain = 19.175997f;
        float stateClamp = 1.0f;
        float dopplerSmoothing = 0.06985497f;
        float dopplerDamping = 1.089082f;
    };
    extern const Block kBlock;
} // namespace rotarytables

/** Builds every table above (the unit's prepare calls it, so that no table is first built on the audio thread). */
void warmNordFxTables();

} // namespace belvarion::nord

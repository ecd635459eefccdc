#pragma once

#include <array>
#include <cstdint>

namespace belvarion::nord
{

/** The piano engine's constant tables: touch and dynamics, voicing losses, the level meter's fine steps, the
    release and pedal curves, the stroke interpolator and the 2x up-sampler. Where the instrument gives only a few
    points of a curve, the table is a smooth monotone curve through exactly those points.

    Built once, on the first call of `get` (the engine's constructor makes that call, so the rendering thread only
    ever reads them). Read-only afterwards: any thread. */
struct NordPianoTables
{
    static const NordPianoTables& get();

    // Touch: attenuation steps of a strike by keyboard touch 0..2 and velocity 0..127 (200 at 0, 0 at 127).
    std::array<std::array<uint8_t, 128>, 3> touchAtten {};

    // Dynamic compression 0..3: (slope cut, offset).
    static constexpr int32_t dynCompPair[4][2] = { { 19, 0 }, { 38, 5 }, { 57, 10 }, { 76, 15 } };

    // Voicing preset of a clavinet EQ setting (& 7).
    static constexpr int32_t clavPreset[8] = { 0, 1, 4, 5, 8, 9, 12, 15 };

    // Voicing-equaliser mode of presets 16..25.
    static constexpr int32_t timbreMode[10] = { 1, 2, 3, 1, 2, 3, 4, 5, 0, 0 };

    // Stroke-level shift of presets 16..25.
    static constexpr int32_t strokeShift[10] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 40 };

    // Voicing loss by velocity (presets 16..25), the key scale of it (Q16) and the loss by key (Q8 dB).
    std::array<std::array<int16_t, 128>, 10> timbreVel {};
    std::array<uint16_t, 128> timbreKeySlope {};
    std::array<std::array<int16_t, 128>, 10> timbreKeyOffset {};

    // 6 x log2 (m / 32) rounded down, for mantissas 32..63.
    static constexpr int8_t meterFine[32] = { 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3,
                                              3, 3, 3, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5 };

    // Release curves by release index.
    std::array<int32_t, 101> releaseExpQ23 {};
    std::array<int32_t, 101> releaseLinearMicros {};
    std::array<int32_t, 50> releaseCurveMulQ23 {};
    std::array<int32_t, 50> releaseCurveSubQ23 {};

    // Release-index increase for a key released with the pedal at state 1, by pedal class.
    static constexpr int32_t pedalSetSteps[3] = { 0, 28, 25 };

    // Pedal-down mix curve by position 0..100 (Q21) and the pedal-up cross-fade length by key (ms).
    std::array<int32_t, 101> pedalMixQ21 {};
    std::array<int32_t, 128> pedalUpRampMs {};

    // Stroke interpolator: 256 phases x 6 taps, Q31; the taps of each phase sum to exactly 2^31.
    std::array<std::array<int32_t, 6>, 256> tapQ31 {};

    // The 2x up-sampler: four second-order sections (b0, b1, b2, a1, a2).
    static constexpr float up2[4][5] = { { 0.52125168f, 0.26240307f, 0.52125168f, -0.18746500f, 0.75508052f },
                                         { 0.65505469f, 0.52265853f, 0.65505469f, -0.04796080f, 0.39892295f },
                                         { 0.48229527f, 0.65409005f, 0.48229527f, 0.10542130f, 0.15842988f },
                                         { 0.21871883f, 0.41722202f, 0.21871883f, 0.20704810f, 0.02907800f } };

private:
    NordPianoTables();
};

/** A smooth curve through the given points (x rising) that never overshoots between them: a monotone cubic
    (Fritsch-Carlson tangents). Exact at every point; x outside the points is held at the end values. Any thread. */
double nordMonotoneCurve (const double* xs, const double* ys, int count, double x);

} // namespace belvarion::nord

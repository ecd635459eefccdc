#pragma once

#include "nord/formats/NsmpBank.h"

#include <cstdint>

namespace belvarion::nord::smpdyn
{

/** The tone cells a sample voice starts from, composed once per note from the sample file's tone preset: two
    one-pole coefficients, a pair and a second pair that make either two more one-pole sections or a key-tracked EQ
    biquad, the biquad's gain and the EQ index. Coefficients are given at the instrument's rate of 43402.34375 Hz.
    `cell (n)` is cell n of 1..8. The defaults are a sample without a tone preset (no filtering). */
struct Cells
{
    float values[8] = { 1.0f, 1.0f, 1.0f, -1.0f, 0.0f, 1.0f, 0.0f, 64.0f };

    float cell (int n) const noexcept { return values[n - 1]; }
    void setCell (int n, float v) noexcept { values[n - 1] = v; }
};

/** The key-tracked EQ of a sample file at one key: the two levels (soft and hard touch) as packed 16-bit gains, the
    boost and cut gains of the table, and the boost (0, 1) and cut (2, 3) coefficient pairs. */
struct EqValues
{
    uint16_t levelCode1 = 0, levelCode2 = 0;
    float gains[2] = { 1.0f, 1.0f };
    float coefficients[4] = { 1.0f, -1.0f, 1.0f, -1.0f };
};

/** The EQ of `preset` at key offset `keyOffset` from middle C (not clamped: the frequency keeps moving past the
    outer keys while the levels stop there). Any thread; no allocation. */
EqValues eqOfKey (const NsmpStyPreset& preset, int keyOffset) noexcept;

/** A linear gain packed into 16 bits (sign, 4-bit exponent from 2^-7, 11-bit mantissa) and back. */
uint16_t packGain (double linear) noexcept;
float unpackGain (uint16_t code) noexcept;

/** The tone cells of a note on `key` (transposed and clamped) whose unclamped transposed note is `keySum`, struck
    with the 31-bit velocity fraction `velocityFraction`; `velocityAttack` lets the touch open the tone. */
Cells toneCellsOf (const NsmpStyPreset& preset, int key, int keySum, uint32_t velocityFraction, bool velocityAttack) noexcept;

/** A sample voice's tone filter: up to four one-pole lowpass sections, the cells' EQ biquad and the fixed
    two-section EQ with its key-tracked input gain. Lives in the voice record; started at voice start, run by the
    renderer's thread without allocation. */
struct Tone
{
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    float onePole[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    int onePoleCount = 0;
    bool biquadOn = false, fixedEqOn = false, anyFiltering = false;
    float fixedInputGain = 1.0f;
    Section sections[3];                   // the cells' biquad, then the two fixed EQ sections
    float poleState[2][4] = {};
    float biquadState[2][3][2] = {};

    /** Converts the cells to `rate` (taken as at least 8000 Hz), arms the fixed EQ when asked and clears every state. */
    void start (const Cells& cells, double rate, bool fixedEq, int keyOffset) noexcept;

    /** One stereo frame through the filter (only call when `anyFiltering`). */
    void process (float& left, float& right) noexcept;

    /** Re-samples the biquad {b} / {1, a1, a2} given at 43402.34375 Hz by raising its poles and zeros to `ratio`,
        matching the gain at `refHz`; false (and `out` untouched) when it cannot. */
    static bool moveToRate (const double* b, double a1, double a2, double ratio, double refHz, double rate,
                            Section& out) noexcept;
};

} // namespace belvarion::nord::smpdyn

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

/** The synth filter's coefficient tables, all defined over the instrument's internal rate of 86804.6875 Hz.

    The 129-entry tables are read at a position p in [0, 128) with linear interpolation; the 1025-entry tables
    cover an input v in [−1, 1]. Every table is built once, on first use, under thread-safe static
    initialisation; afterwards it is read-only and may be read from any thread. */
namespace belvarion::nord::filterfw
{
    /** The instrument's internal sample rate. */
    constexpr double internalRate = 86804.6875;

    using Table129 = std::array<float, 129>;
    using Table1025 = std::array<float, 1025>;

    struct DriveRow
    {
        uint8_t shaperOn;
        float pre;
        float post;
    };

    /** Rows 0–3 serve every type but the ladder, rows 4–7 the ladder; selected by the drive 0–3. */
    extern const std::array<DriveRow, 8> kDrive;

    struct Tables
    {
        Table129 damp12, damp24, gainLp, gainBp, lpHpA, lpHpD, hpFreq;
        Table129 ladderB0, ladderB1, ladderA1, ladderFb, ladderPost, ladderPost2;
        Table1025 ladderSat, shaperSvf, shaperLadder;
    };

    /** Any thread. */
    const Tables& tables() noexcept;

    /** T[i] + (p − i)·(T[i + 1] − T[i]) with i = trunc(p); p must lie in [0, 128). */
    inline float read129 (const Table129& table, float p) noexcept
    {
        const int i = (int) p;
        return table[(std::size_t) i] + (p - (float) i) * (table[(std::size_t) i + 1] - table[(std::size_t) i]);
    }

    /** Position of a value x in [0, 1] within a 129-entry table: min(x, 0.99999994) × 128 (a negative or NaN x
        reads entry 0, so no input can index outside the table). */
    inline float position129 (float x) noexcept
    {
        x = x > 0.0f ? x : 0.0f;
        return (x < 0.99999994f ? x : 0.99999994f) * 128.0f;
    }

    /** Reads a 1025-entry table at clamp(scaled512, −512, 511.99997) + 512, where scaled512 is 512 × the input
        value, interpolating between entry i = min(trunc(p), 1023) and the next. A NaN input reads a safe entry and
        yields NaN, so the voice filter's non-finite check still sees it. */
    inline float read1025 (const Table1025& table, float scaled512) noexcept
    {
        float p = scaled512 < -512.0f ? -512.0f : scaled512;
        p = (p > 511.99997f ? 511.99997f : p) + 512.0f;
        int i = p >= 0.0f ? (int) p : 0;
        i = i > 1023 ? 1023 : i;
        return table[(std::size_t) i] + (p - (float) i) * (table[(std::size_t) i + 1] - table[(std::size_t) i]);
    }
}

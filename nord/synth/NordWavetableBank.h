#pragma once

#include <array>
#include <vector>

namespace belvarion::nord
{

/** The built-in band-limited wavetables that the wave oscillator plays when the instrument's own waves are not
    loaded: 46 tables x 8 bands x 2048 samples, each band holding harmonics 1..256, 1..128, …, 1..2.

    Built once per process by the first caller of `instance()` (the engine's prepare step, never the audio
    thread) and read-only afterwards: any thread may read it without locks. */
class NordWavetableBank
{
public:
    static constexpr int tableCount = 46;
    static constexpr int bandCount = 8;
    static constexpr int tableSize = 2048;
    static constexpr int bandMaxHarmonic[bandCount] = { 256, 128, 64, 32, 16, 8, 4, 2 };

    /** The process-wide bank; the first call builds it (tens of millions of sine terms). Any thread. */
    static const NordWavetableBank& instance();

    /** True once some caller has built the bank. Any thread. */
    static bool isBuilt() noexcept;

    /** The display name of wavetable `index` (clamped to 0..45). */
    static const char* getWavetableName (int index) noexcept;

    /** One sample of a table at `phase` (periods), from the band that keeps the harmonics below 0.45 of the rate
        for a phase increment `increment` (cycles per sample). Any thread. */
    float readSample (int table, double phase, double increment) const noexcept;

    /** The band `readSample` reads for an increment. */
    static int bandFor (double increment) noexcept;

    /** The first sample of table t, band b. */
    const float* band (int table, int bandIndex) const noexcept;

    /** Builds one table's band into `out` (2048 samples): zero mean, peak magnitude 1 (or silence). */
    static void buildBand (int table, int bandIndex, float* out);

    NordWavetableBank();

private:
    std::vector<float> samples;
};

/** -cos(2 pi n / 4096) for n = 0..4097: the FM oscillator's operator table, read with linear interpolation. */
extern const std::array<double, 4098>& nordFmCosTable() noexcept;

} // namespace belvarion::nord

/*
 * Supplies the tonewheel organ's raw material: the tuning and phases of the wheels, the choice of
 * wheel for a drawbar and key, and the background sounds of the mechanism. The bank holds each
 * wheel as a cosine and sine pair with a per-sample rotation, so no trigonometry is needed once it
 * is prepared. The character reads a few wheels from that bank every sample and adds hum and
 * noise, leaving the sum in leakage. Hashes of a seed fix detuning, phases and leak sources, so
 * the same seed reproduces the same instrument.
 */
#include "organ/tonewheel/TonewheelGenerator.h"
#include "organ/OrganMath.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::twoPi;
    using math::validRate;

    // Infinity becomes 0 like NaN, not 1: a broken control turns its effect off.
    float clampUnitOrZero (float v) noexcept { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; }
}

//==============================================================================
bool TonewheelBank::prepare (double sampleRate, std::uint64_t newSeed, double detuneCents) noexcept
{
    // A refused rate changes nothing, so a bank prepared earlier keeps its tuning and state.
    if (! validRate (sampleRate))
        return false;

    rate = sampleRate;
    seed = newSeed;
    const auto d = std::isfinite (detuneCents) ? std::clamp (detuneCents, 0.0, 2.0) : 0.0;

    for (int k = 0; k < numWheels; ++k)
    {
        const auto u = unitFromHash (mixedHash (seed ^ (static_cast<std::uint64_t> (k + 1) * goldenGamma)));
        // Wheel 45 is 440 Hz and wheel 0 about 32.7 Hz before detuning. With d = 2, a u of 0.75
        // raises the wheel by 1 cent and 0.5 leaves it in tune.
        frequencies[k] = 440.0 * std::pow (2.0, (k - 45) / 12.0) * std::pow (2.0, (2.0 * u - 1.0) * d / 1200.0);
        const auto w = twoPi * frequencies[k] / rate;
        rotCos[k] = static_cast<float> (std::cos (w));
        rotSin[k] = static_cast<float> (std::sin (w));
    }

    prepared = true;
    resetPhases();
    return true;
}

// Returns to the same seeded phases each time. The hash input is built differently from the one
// for tuning, so a wheel's phase does not follow its detuning. prepare has to set its flag before
// calling this.
void TonewheelBank::resetPhases() noexcept
{
    if (! prepared)
        return;

    for (int k = 0; k < numWheels; ++k)
    {
        const auto theta = twoPi * unitFromHash (mixedHash (seed + static_cast<std::uint64_t> (k + 1) * 0xD1B54A32D192ED03ull));
        cosState[k] = static_cast<float> (std::cos (theta));
        sinState[k] = static_cast<float> (std::sin (theta));
    }

    renormCounter = 0;
}

// Pulls each pair back to unit length without a square root, against the drift that rounding
// builds up. A squared length of 1.002 gives g = 0.999 and ends at about 0.999997. The
// approximation holds only for small drift.
void TonewheelBank::renormalise() noexcept
{
    for (int k = 0; k < numWheels; ++k)
    {
        const auto c = cosState[k], s = sinState[k];
        const auto g = 1.5f - 0.5f * (c * c + s * s);
        cosState[k] = c * g;
        sinState[k] = s * g;
    }

    renormCounter = 0;
}

double TonewheelBank::frequency (int wheel) const noexcept
{
    // The cast turns a negative index into a huge one, so one comparison covers both ends.
    return static_cast<unsigned> (wheel) < numWheels ? frequencies[wheel] : 0.0;
}

double TonewheelBank::frequencyForMidi (int note) const noexcept
{
    return (note >= 24 && note <= 119) ? frequency (note - 24) : 0.0;
}

double TonewheelBank::equalTemperedFrequency (int note) noexcept
{
    return 440.0 * std::pow (2.0, (note - 69) / 12.0);
}

//==============================================================================
const std::array<HarmonicFoldback::Definition, 9>& HarmonicFoldback::definitions() noexcept
{
    // Each row holds the label, the offset in semitones from the key, and the lowest and highest
    // MIDI note the drawbar may sound. The limits apply to the sounding note, not to the key.
    static const std::array<Definition, 9> rows { {
        { "16'", -12, 24, 95 },
        { "5 1/3'", 7, 31, 102 },
        { "8'", 0, 24, 107 },
        { "4'", 12, 36, 107 },
        { "2 2/3'", 19, 43, 110 },
        { "2'", 24, 48, 111 },
        { "1 3/5'", 28, 52, 112 },
        { "1 1/3'", 31, 55, 114 },
        { "1'", 36, 60, 119 },
    } };
    return rows;
}

// Moves a note outside the drawbar's range by whole octaves until it fits, which keeps its pitch
// class. Bad arguments return a default result.
FoldbackResult HarmonicFoldback::map (int drawbar, int note) noexcept
{
    if (drawbar < 0 || drawbar > 8 || note < 0 || note > 127)
        return {};

    const auto& def = definitions()[static_cast<std::size_t> (drawbar)];
    const int requested = note + def.semitoneOffset;
    int folded = requested;

    if (folded < def.lowestMidi)
        folded += 12 * ((def.lowestMidi - folded + 11) / 12);

    if (folded > def.highestMidi)
        folded -= 12 * ((folded - def.highestMidi + 11) / 12);

    if (folded < def.lowestMidi || folded < 24 || folded > 119)
        return {};

    FoldbackResult r;
    r.requestedMidi = requested;
    r.foldedMidi = folded;
    r.wheel = folded - 24;
    r.octaveShift = (folded - requested) / 12;
    r.valid = true;
    return r;
}

//==============================================================================
bool TonewheelCharacter::validSampleRate (double sampleRate) noexcept { return validRate (sampleRate); }

// The floor of one sample limits the coefficient to about 0.632. At 48000 Hz, 40 ms is 1920
// samples and gives about 0.00052.
float TonewheelCharacter::smoothingCoefficient (double sampleRate, double ms) noexcept
{
    return static_cast<float> (1.0 - std::exp (-1.0 / std::max (1.0, ms * sampleRate / 1000.0)));
}

TonewheelCharacterParameters TonewheelCharacter::sanitise (const TonewheelCharacterParameters& p, double sampleRate) noexcept
{
    if (! validRate (sampleRate))
        return {};

    TonewheelCharacterParameters s;
    s.leakage = clampUnitOrZero (p.leakage);
    s.crosstalk = clampUnitOrZero (p.crosstalk);
    s.hum = clampUnitOrZero (p.hum);
    s.age = clampUnitOrZero (p.age);
    s.noise = clampUnitOrZero (p.noise);
    s.transformer = clampUnitOrZero (p.transformer);
    s.humHz = std::isfinite (p.humHz) ? std::clamp (p.humHz, 45.0f, 65.0f) : 60.0f;
    s.smoothingMs = std::isfinite (p.smoothingMs) ? std::clamp (p.smoothingMs, 1.0f, 500.0f) : 40.0f;
    return s;
}

bool TonewheelCharacter::prepare (double sampleRate, std::uint64_t newSeed, const TonewheelCharacterParameters& parameters) noexcept
{
    // Cleared first, so a refused rate leaves the character switched off even if it was prepared
    // before.
    prepared = false;

    if (! validRate (sampleRate))
        return false;

    rate = sampleRate;
    seed = newSeed != 0 ? newSeed : seedTag ("CHARACTE");
    target = sanitise (parameters, rate);
    coefficient = smoothingCoefficient (rate, target.smoothingMs);

    // Four zones of wheels, 0-19, 20-39, 44-63 and 68-95, each supply two leak sources. The last
    // range ends at the top wheel, so these numbers must change together.
    static constexpr int bases[4] = { 0, 20, 44, 68 };
    static constexpr int ranges[4] = { 20, 20, 20, 28 };

    for (int i = 0; i < 8; ++i)
    {
        const auto h = mixedHash (seed ^ (static_cast<std::uint64_t> (i + 1) * goldenGamma));
        sourceWheels[i] = static_cast<std::uint8_t> (bases[i % 4] + static_cast<int> (h % static_cast<std::uint64_t> (ranges[i % 4])));
        const auto magnitude = 0.72f + 0.28f * std::abs (signedUnit (h >> 8));
        // Alternating signs let the sources partly cancel instead of adding up to one large sum.
        sourceWeights[i] = (i % 2 == 0) ? magnitude : -magnitude;
    }

    prepared = true;
    reset();
    return true;
}

void TonewheelCharacter::reset() noexcept
{
    humPhase = static_cast<float> (twoPi * unitFromHash (mixedHash (seed ^ seedTag ("HUMPHASE"))));
    const auto noiseKey = seed ^ seedTag ("MECHNOIS");
    // A zero state would keep the xorshift generator at zero, hence the 1 for that key.
    noiseState = (noiseKey + goldenGamma == 0) ? 1 : mixedHash (noiseKey);
    lowPassedNoise = 0.0f;
    // Jumps to the targets, so nothing glides after a reset.
    current = target;
    humIncrement = static_cast<float> (twoPi * current.humHz / rate);
    leakage = 0.0f;
}

void TonewheelCharacter::setParameters (const TonewheelCharacterParameters& parameters) noexcept
{
    if (! prepared)
        return;

    target = sanitise (parameters, rate);
    coefficient = smoothingCoefficient (rate, target.smoothingMs);
}

// Glides every control by one step, then builds this sample's background sum. Call it once per
// sample, since the glides, hum phase and noise all advance here.
void TonewheelCharacter::beginSample (const TonewheelBank& bank) noexcept
{
    if (! prepared)
    {
        leakage = 0.0f;
        return;
    }

    const auto c = coefficient;
    current.leakage += (target.leakage - current.leakage) * c;
    current.crosstalk += (target.crosstalk - current.crosstalk) * c;
    current.hum += (target.hum - current.hum) * c;
    current.age += (target.age - current.age) * c;
    current.noise += (target.noise - current.noise) * c;
    current.transformer += (target.transformer - current.transformer) * c;
    current.humHz += (target.humHz - current.humHz) * c;
    current.smoothingMs += (target.smoothingMs - current.smoothingMs) * c;

    // Age raises each level: full leakage goes from 0.008 when new to 0.022 at full age.
    const auto leakAmount = (0.014f * current.age + 0.008f) * current.leakage;
    const auto humAmount = (0.0025f * current.age + 0.002f) * current.hum;
    const auto noiseAmount = (0.002f * current.age + 0.0015f) * current.noise;

    float leak = 0.0f;

    if (leakAmount > 1.0e-9f)
    {
        for (int i = 0; i < 8; ++i)
            leak += sourceWeights[i] * bank.sample (sourceWheels[i]);

        leak *= 0.125f;
    }

    // Recomputed each sample because the hum frequency glides. The phase runs on while hum is
    // silent.
    humIncrement = static_cast<float> (twoPi * current.humHz / rate);
    humPhase += humIncrement;

    if (humPhase > static_cast<float> (twoPi))
        humPhase -= static_cast<float> (twoPi);

    float hum = 0.0f;

    if (humAmount > 1.0e-9f)
        hum = std::sin (humPhase) + 0.19f * std::sin (2.0f * humPhase + 0.37f);

    if (noiseAmount > 1.0e-9f)
    {
        // Only the scrambled copy is multiplied; the stored state stays a plain xorshift. Its top
        // 53 bits become a value from -1 up to 1. With noise off, state and filter stand still.
        auto s = noiseState;
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        noiseState = s;
        const auto white = static_cast<float> (2.0 * (static_cast<double> ((s * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0)) - 1.0);
        lowPassedNoise += (white - lowPassedNoise) * 0.0125f;
    }

    const auto value = lowPassedNoise * noiseAmount + leak * leakAmount + hum * humAmount;
    leakage = std::isfinite (value) ? value : 0.0f;
}

} // namespace solmeaorgan

#pragma once

// Small value types shared by every part of the built-in organ: the family and quality of an organ layer, the
// manuals, the time-stamped note events of the tonewheel engine, output block views, and the seeded hashing that
// makes every random choice of the organ reproducible from one seed.

#include <cstdint>
#include <cstring>

namespace solmeaorgan
{

/** The organ family of a layer. Values above 3 can arrive from outside (saved state, callers); every receiver
    checks them. */
enum class SolmeaOrganFamily : std::uint8_t
{
    tonewheel = 0,
    transistor = 1,
    pipe = 2,
    worshipHybrid = 3
};

/** 0 Eco, 1 Standard, 2 Ultra; every family maps any value other than 0 and 2 to 1. */
using SolmeaOrganLayerQuality = std::uint8_t;

/** 0 upper (MIDI channel 1), 1 lower (channel 2), 2 pedal (channel 3). */
enum class Manual : std::uint8_t
{
    upper = 0,
    lower = 1,
    pedal = 2
};

enum class EventType : std::uint8_t
{
    noteOn = 0,
    noteOff = 1,
    allNotesOff = 2,
    expression = 3,
    volume = 4,
    sustain = 5
};

/** A sample-stamped event of the tonewheel engine. `note` is 0 for events that concern no key; `value` is the
    velocity of a note-on, 127 or 0 for sustain, 0..127 for expression and volume. */
struct NoteEvent
{
    EventType type = EventType::noteOn;
    Manual manual = Manual::upper;
    std::uint8_t note = 0;
    std::uint8_t value = 0;
    std::uint32_t sampleOffset = 0;
};

/** One output block: `right` is null (or equal to `left`) for a single output channel. */
struct AudioBlockView
{
    float* left = nullptr;
    float* right = nullptr;
    std::uint64_t numSamples = 0;
};

constexpr int familyIndex (SolmeaOrganFamily f) noexcept { return static_cast<int> (f); }
constexpr int manualIndex (Manual m) noexcept { return static_cast<int> (m); }
constexpr bool validFamily (SolmeaOrganFamily f) noexcept { return static_cast<unsigned> (f) < 4u; }
constexpr bool validManual (Manual m) noexcept { return static_cast<unsigned> (m) < 3u; }
constexpr bool validQuality (SolmeaOrganLayerQuality q) noexcept { return q < 3u; }

/** Quality as each family reads it: 0 and 2 stay, anything else is 1. */
constexpr std::uint8_t familyQuality (SolmeaOrganLayerQuality q) noexcept { return q == 0 ? 0 : (q == 2 ? 2 : 1); }

/** Eight ASCII letters read as a big-endian 64-bit number: the per-engine and per-purpose seed tags. */
constexpr std::uint64_t seedTag (const char (&letters)[9]) noexcept
{
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = (v << 8) | static_cast<std::uint8_t> (letters[i]);
    return v;
}

constexpr std::uint64_t goldenGamma = 0x9E3779B97F4A7C15ull;

/** SplitMix64 finaliser of x + golden gamma. */
constexpr std::uint64_t mixedHash (std::uint64_t x) noexcept
{
    std::uint64_t z = x + goldenGamma;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

/** The top 53 bits of a hash as a number in [0, 1). */
constexpr double unitFromHash (std::uint64_t h) noexcept
{
    return static_cast<double> (h >> 11) * (1.0 / 9007199254740992.0);
}

inline float signedUnit (std::uint64_t h) noexcept { return static_cast<float> (2.0 * unitFromHash (h) - 1.0); }

inline std::uint32_t floatBits (float f) noexcept
{
    std::uint32_t u;
    std::memcpy (&u, &f, sizeof u);
    return u;
}

inline float bitsFloat (std::uint32_t u) noexcept
{
    float f;
    std::memcpy (&f, &u, sizeof f);
    return f;
}

} // namespace solmeaorgan

#pragma once

// The organ parameter catalogue: 66 fixed rows that name every setting of the built-in organ that a user, a saved
// state or another subsystem can change by number, and the lock-free store that holds one value per row.
//
// Writers on any thread call setPlain/setNormalised; readers on the audio thread compare revision() with the one
// they last applied and take a snapshot() when it moved. Nothing here allocates or blocks.

#include "organ/OrganTypes.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace solmeaorgan
{

/** The row position 0..65 in the catalogue. Ids outside 0..65 are ignored by writers and read as 0. */
using OrganParameterId = int;

constexpr int organParameterCount = 66;

/** Named ids of the catalogue rows, in row order. */
namespace OrganParam
{
    enum : OrganParameterId
    {
        family = 0, quality, masterGain, expression,
        upper16, upper5_1_3, upper8, upper4, upper2_2_3, upper2, upper1_3_5, upper1_1_3, upper1,
        lower16, lower5_1_3, lower8, lower4, lower2_2_3, lower2, lower1_3_5, lower1_1_3, lower1,
        pedal16, pedal8, pedalMode, splitNote,
        percussionEnabled, percussionHarmonic, percussionVolume, percussionDecay, percussionRetrigger,
        scannerMode, scannerMix, tonewheelProfile,
        characterAge, characterLeakage, characterCrosstalk, characterHum,
        contactsSpread, contactsClick, transformer, driveAmount, ampProfile, ampTone,
        rotaryMode, rotaryMix, rotaryHornLevel, rotaryDrumLevel, rotaryCrossover, rotaryMicDistance,
        rotaryMicAngle, rotaryStereoWidth, rotaryRoom,
        worshipIntensity, worshipPad, worshipAir, worshipStrings, worshipShimmer, worshipDucking,
        worshipAutoMix, worshipWidth, worshipAttack, worshipRelease,
        reverbAmount, performanceAttack, performanceRelease,
        count
    };
}

static_assert (OrganParam::count == organParameterCount, "the catalogue has 66 rows");

enum class OrganParameterKind : std::uint8_t
{
    continuous = 0,
    toggle = 1,
    choice = 2
};

struct OrganParameterDescriptor
{
    std::uint16_t id;
    const char* key;
    const char* label;
    const char* unit;
    float minimum;
    float maximum;
    float defaultValue;
    float step;
    float smoothingMs;
    OrganParameterKind kind;
};

/** The whole catalogue: a pointer to the first of its 66 rows. */
const OrganParameterDescriptor* organParameterCatalog() noexcept;

/** The row of an id; ids outside 0..65 yield row 0 ("organ.family"). */
const OrganParameterDescriptor& descriptor (OrganParameterId id) noexcept;

/** The id of a catalogue key, or -1 when no row has it. */
OrganParameterId organParameterIdForKey (const char* key) noexcept;

/** The value the store would keep: non-finite gives the default; clamped; toggles and choices rounded to their step
    (halves away from zero). */
float sanitiseOrganParameter (OrganParameterId id, float plain) noexcept;
float organParameterToNormalised (OrganParameterId id, float plain) noexcept;
float organParameterFromNormalised (OrganParameterId id, float normalised) noexcept;

/** A plain copy of the 66 values, indexed by id. */
struct OrganParameterSnapshot
{
    std::array<float, organParameterCount> values {};

    float operator[] (OrganParameterId id) const noexcept { return values[static_cast<std::size_t> (id)]; }
};

/** One atomic value per row, each on its own cache line, and a revision counter that moves on every real change.
    Any thread may write; any thread may read. */
class alignas (64) OrganParameterStore
{
public:
    OrganParameterStore() noexcept;

    /** Every value back to its default; the revision moves once, whether or not anything changed. */
    void resetToDefaults() noexcept;

    void setPlain (OrganParameterId id, float plain) noexcept;
    void setNormalised (OrganParameterId id, float normalised) noexcept;
    float getPlain (OrganParameterId id) const noexcept;
    float getNormalised (OrganParameterId id) const noexcept;

    OrganParameterSnapshot snapshot() const noexcept;
    std::uint32_t revision() const noexcept { return revisionCounter.load(); }

    OrganParameterStore (const OrganParameterStore&) = delete;
    OrganParameterStore& operator= (const OrganParameterStore&) = delete;

private:
    void store (OrganParameterId id, float value) noexcept;

    struct alignas (64) Slot
    {
        std::atomic<std::uint32_t> bits { 0 };
    };

    std::array<Slot, organParameterCount> values;
    alignas (64) std::atomic<std::uint32_t> revisionCounter { 0 };
};

} // namespace solmeaorgan

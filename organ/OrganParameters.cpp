/*
 * Holds the fixed table of parameter rows, the conversions between plain and 0..1 values, and the
 * store that keeps the current values as atomic bit patterns. Both setters turn their input into a
 * legal plain value by the limits of its row before store() writes it, so the getters and
 * snapshot() can hand out what they load without checking it again. A write comes before the
 * revision step that announces it, and readers depend on that order.
 */
#include "organ/OrganParameters.h"

#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    constexpr auto C = OrganParameterKind::continuous;
    constexpr auto T = OrganParameterKind::toggle;
    constexpr auto H = OrganParameterKind::choice;

    // id, key, label, unit, minimum, maximum, default, step, smoothing ms, kind
    const OrganParameterDescriptor catalogRows[organParameterCount] = {
        { 0, "organ.family", "FAMILY", "", 0, 3, 0, 1, 0, H },
        { 1, "organ.quality", "QUALITY", "", 0, 2, 1, 1, 0, H },
        { 2, "organ.master.gain", "MASTER", "dB", -24, 6, -6, 0, 18, C },
        { 3, "organ.expression", "EXPRESSION", "%", 0, 1, 1, 0, 12, C },
        { 4, "organ.drawbar.upper.16", "16'", "", 0, 8, 6, 1, 18, C },
        { 5, "organ.drawbar.upper.5_1_3", "5 1/3'", "", 0, 8, 0, 1, 18, C },
        { 6, "organ.drawbar.upper.8", "8'", "", 0, 8, 8, 1, 18, C },
        { 7, "organ.drawbar.upper.4", "4'", "", 0, 8, 4, 1, 18, C },
        { 8, "organ.drawbar.upper.2_2_3", "2 2/3'", "", 0, 8, 0, 1, 18, C },
        { 9, "organ.drawbar.upper.2", "2'", "", 0, 8, 0, 1, 18, C },
        { 10, "organ.drawbar.upper.1_3_5", "1 3/5'", "", 0, 8, 0, 1, 18, C },
        { 11, "organ.drawbar.upper.1_1_3", "1 1/3'", "", 0, 8, 0, 1, 18, C },
        { 12, "organ.drawbar.upper.1", "1'", "", 0, 8, 0, 1, 18, C },
        { 13, "organ.drawbar.lower.16", "16'", "", 0, 8, 0, 1, 18, C },
        { 14, "organ.drawbar.lower.5_1_3", "5 1/3'", "", 0, 8, 0, 1, 18, C },
        { 15, "organ.drawbar.lower.8", "8'", "", 0, 8, 8, 1, 18, C },
        { 16, "organ.drawbar.lower.4", "4'", "", 0, 8, 4, 1, 18, C },
        { 17, "organ.drawbar.lower.2_2_3", "2 2/3'", "", 0, 8, 0, 1, 18, C },
        { 18, "organ.drawbar.lower.2", "2'", "", 0, 8, 0, 1, 18, C },
        { 19, "organ.drawbar.lower.1_3_5", "1 3/5'", "", 0, 8, 0, 1, 18, C },
        { 20, "organ.drawbar.lower.1_1_3", "1 1/3'", "", 0, 8, 0, 1, 18, C },
        { 21, "organ.drawbar.lower.1", "1'", "", 0, 8, 0, 1, 18, C },
        { 22, "organ.drawbar.pedal.16", "PEDAL 16'", "", 0, 8, 8, 1, 18, C },
        { 23, "organ.drawbar.pedal.8", "PEDAL 8'", "", 0, 8, 4, 1, 18, C },
        { 24, "organ.pedal.mode", "PEDAL MODE", "", 0, 1, 0, 1, 0, H },
        { 25, "organ.manual.split_note", "SPLIT", "MIDI", 24, 96, 60, 1, 0, C },
        { 26, "organ.percussion.enabled", "PERC", "", 0, 1, 0, 1, 0, T },
        { 27, "organ.percussion.harmonic", "HARMONIC", "", 0, 1, 1, 1, 0, H },
        { 28, "organ.percussion.volume", "VOLUME", "", 0, 1, 0, 1, 0, H },
        { 29, "organ.percussion.decay", "DECAY", "", 0, 1, 0, 1, 0, H },
        { 30, "organ.percussion.retrigger", "RETRIGGER", "", 0, 2, 0, 1, 0, H },
        { 31, "organ.scanner.mode", "SCANNER", "", 0, 6, 0, 1, 0, H },
        { 32, "organ.scanner.mix", "SCANNER MIX", "%", 0, 1, 0.5f, 0, 24, C },
        { 33, "organ.tonewheel.profile", "PROFILE", "", 0, 3, 0, 1, 0, H },
        { 34, "organ.character.age", "AGE", "%", 0, 1, 0.12f, 0, 40, C },
        { 35, "organ.character.leakage", "LEAKAGE", "%", 0, 1, 0.08f, 0, 40, C },
        { 36, "organ.character.crosstalk", "CROSSTALK", "%", 0, 1, 0.05f, 0, 40, C },
        { 37, "organ.character.hum", "HUM", "%", 0, 1, 0, 0, 40, C },
        { 38, "organ.contacts.spread", "CONTACT", "%", 0, 1, 0.28f, 0, 18, C },
        { 39, "organ.contacts.click", "CLICK", "%", 0, 1, 0.34f, 0, 18, C },
        { 40, "organ.electronics.transformer", "TRANSFORMER", "%", 0, 1, 0.32f, 0, 32, C },
        { 41, "organ.drive.amount", "DRIVE", "%", 0, 1, 0.18f, 0, 22, C },
        { 42, "organ.amp.profile", "AMP", "", 0, 4, 0, 1, 0, H },
        { 43, "organ.amp.tone", "TONE", "%", 0, 1, 0.52f, 0, 32, C },
        { 44, "organ.rotary.mode", "ROTARY", "", 0, 3, 1, 1, 0, H },
        { 45, "organ.rotary.mix", "ROTARY MIX", "%", 0, 1, 0.82f, 0, 24, C },
        { 46, "organ.rotary.horn.level", "HORN", "dB", -18, 6, 0, 0, 30, C },
        { 47, "organ.rotary.drum.level", "DRUM", "dB", -18, 6, 0, 0, 30, C },
        { 48, "organ.rotary.crossover", "CROSSOVER", "Hz", 420, 1200, 760, 0, 50, C },
        { 49, "organ.rotary.mic.distance", "DISTANCE", "%", 0, 1, 0.38f, 0, 50, C },
        { 50, "organ.rotary.mic.angle", "ANGLE", "deg", -90, 90, 28, 0, 50, C },
        { 51, "organ.rotary.stereo.width", "WIDTH", "%", 0, 1, 0.72f, 0, 50, C },
        { 52, "organ.rotary.room", "ROOM", "%", 0, 1, 0.16f, 0, 60, C },
        { 53, "organ.worship.intensity", "INTENSITY", "%", 0, 1, 0.18f, 0, 70, C },
        { 54, "organ.worship.pad", "PAD", "%", 0, 1, 0.35f, 0, 80, C },
        { 55, "organ.worship.air", "AIR", "%", 0, 1, 0.2f, 0, 80, C },
        { 56, "organ.worship.strings", "STRINGS", "%", 0, 1, 0.18f, 0, 80, C },
        { 57, "organ.worship.shimmer", "SHIMMER", "%", 0, 1, 0.08f, 0, 100, C },
        { 58, "organ.worship.ducking", "DUCKING", "%", 0, 1, 0.24f, 0, 80, C },
        { 59, "organ.worship.auto_mix", "AUTO MIX", "%", 0, 1, 0.24f, 0, 120, C },
        { 60, "organ.worship.width", "WIDTH", "%", 0, 1, 0.68f, 0, 80, C },
        { 61, "organ.worship.attack", "ATTACK", "ms", 20, 4000, 850, 0, 100, C },
        { 62, "organ.worship.release", "RELEASE", "ms", 100, 12000, 4200, 0, 100, C },
        { 63, "organ.reverb.amount", "REVERB", "%", 0, 1, 0.22f, 0, 80, C },
        { 64, "organ.performance.attack", "ATTACK", "ms", 0, 2000, 0, 0, 40, C },
        { 65, "organ.performance.release", "RELEASE", "ms", 0, 12000, 0, 0, 60, C },
    };

    // Guards the array indexing below; a negative id cast to an unsigned index would land far
    // outside the table.
    constexpr bool inRange (OrganParameterId id) noexcept { return id >= 0 && id < organParameterCount; }

    // A NaN fails both comparisons and comes back unchanged, so callers test for finite values
    // before or after clamping.
    float clampTo (float v, float lo, float hi) noexcept { return v < lo ? lo : (v > hi ? hi : v); }
}

const OrganParameterDescriptor* organParameterCatalog() noexcept { return catalogRows; }

const OrganParameterDescriptor& descriptor (OrganParameterId id) noexcept
{
    // The id is used directly as the index, so a row's position in the table must equal its id
    // field. A bad id gets row 0, which keeps the returned reference valid.
    return catalogRows[inRange (id) ? id : 0];
}

// Compares the keys row by row, exactly and with regard to case. The null test must come first
// because strcmp needs a real string.
OrganParameterId organParameterIdForKey (const char* key) noexcept
{
    if (key == nullptr)
        return -1;

    for (const auto& row : catalogRows)
        if (std::strcmp (row.key, key) == 0)
            return row.id;

    return -1;
}

float sanitiseOrganParameter (OrganParameterId id, float plain) noexcept
{
    const auto& row = descriptor (id);

    // Infinities also take the default; they are not clamped to the nearer limit.
    if (! std::isfinite (plain))
        return row.defaultValue;

    auto v = clampTo (plain, row.minimum, row.maximum);

    // Steps are counted from the minimum. For "organ.rotary.mode" (0..3, step 1) 2.5 becomes 3.
    // Continuous rows skip this even when they have a step, so a drawbar at 5.5 stays at 5.5.
    if (row.kind != OrganParameterKind::continuous && row.step > 0.0f)
        v = row.minimum + row.step * std::round ((v - row.minimum) / row.step);

    // Rounding could leave the range if a row's span were not a whole number of steps. The present
    // toggle and choice rows span whole numbers with step 1, so for them this changes nothing.
    return clampTo (v, row.minimum, row.maximum);
}

// Gives the position of the legal value within its row's range. For "organ.master.gain" (-24..6) a
// plain -6 gives 18 / 30 = 0.6.
float organParameterToNormalised (OrganParameterId id, float plain) noexcept
{
    const auto& row = descriptor (id);
    const auto span = row.maximum - row.minimum;

    // Written as a negation so that a NaN span is caught along with a zero or negative one, before
    // the division.
    if (! (span > 0.0f))
        return 0.0f;

    const auto n = (sanitiseOrganParameter (id, plain) - row.minimum) / span;
    return std::isfinite (n) ? clampTo (n, 0.0f, 1.0f) : 0.0f;
}

// The inverse scaling, followed by the same rounding as for plain values: 0.6 on
// "organ.master.gain" gives about -6, and 0.5 on "organ.rotary.mode" gives 1.5, which becomes 2.
float organParameterFromNormalised (OrganParameterId id, float normalised) noexcept
{
    const auto& row = descriptor (id);
    // A non-finite position reads as 0 and so gives the row's minimum, whereas a non-finite plain
    // value gives the default.
    auto n = std::isfinite (normalised) ? clampTo (normalised, 0.0f, 1.0f) : 0.0f;
    const auto v = row.minimum + (row.maximum - row.minimum) * n;
    return std::isfinite (v) ? sanitiseOrganParameter (id, v) : row.defaultValue;
}

OrganParameterStore::OrganParameterStore() noexcept
{
    // The slots start as zero bits, which is not the default of every row. This call fills them
    // and leaves the revision at 1, so a reader that starts from 0 sees a change to apply.
    resetToDefaults();
}

void OrganParameterStore::resetToDefaults() noexcept
{
    // The defaults are stored as they stand, without sanitising, so each row's default must lie
    // within its limits and on its step.
    for (int i = 0; i < organParameterCount; ++i)
        values[static_cast<std::size_t> (i)].bits.store (floatBits (catalogRows[i].defaultValue));

    // Stepped after the loop, so a reader that sees this revision also finds the values written
    // before it.
    revisionCounter.fetch_add (1);
}

// Does not check the id; the setters do so before calling. The value must already be sanitised
// too.
void OrganParameterStore::store (OrganParameterId id, float value) noexcept
{
    const auto newBits = floatBits (value);
    // The exchange writes the new bits and fetches the old ones in one atomic step, so concurrent
    // writers of one value do not both count the same change.
    const auto oldBits = values[static_cast<std::size_t> (id)].bits.exchange (newBits);

    // The value is already in place when the revision moves. In the opposite order a reader could
    // note the new revision, copy the old value and not look again until the next change.
    if (oldBits != newBits)
        revisionCounter.fetch_add (1);
}

void OrganParameterStore::setPlain (OrganParameterId id, float plain) noexcept
{
    // Without this test a bad id would borrow the limits of row 0 and then write outside the
    // array.
    if (inRange (id))
        store (id, sanitiseOrganParameter (id, plain));
}

void OrganParameterStore::setNormalised (OrganParameterId id, float normalised) noexcept
{
    if (inRange (id))
        store (id, organParameterFromNormalised (id, normalised));
}

float OrganParameterStore::getPlain (OrganParameterId id) const noexcept
{
    // A bad id reads as 0, which need not be the default or even a legal value of any particular
    // row.
    return inRange (id) ? bitsFloat (values[static_cast<std::size_t> (id)].bits.load()) : 0.0f;
}

float OrganParameterStore::getNormalised (OrganParameterId id) const noexcept
{
    return inRange (id) ? organParameterToNormalised (id, getPlain (id)) : 0.0f;
}

OrganParameterSnapshot OrganParameterStore::snapshot() const noexcept
{
    OrganParameterSnapshot s;

    // Each load is atomic but the copy as a whole is not, so a concurrent writer can leave old and
    // new values mixed. A reader that fetches revision() before the snapshot notices such a write
    // at its next comparison, since the writer steps the revision afterwards.
    for (std::size_t i = 0; i < s.values.size(); ++i)
        s.values[i] = bitsFloat (values[i].bits.load());

    return s;
}

} // namespace solmeaorgan

/*
 * Turns note events into two per-sample results: a gain for each contact of each sounding key, and
 * a summed click signal. In both classes a note event only sets up per-note state and enters the
 * note in a dense active list; advance or renderSample then walks that list and drops notes that
 * have finished. The two objects share the list helpers but no state. Each needs a successful
 * prepare before it accepts notes, and resetting clears the press counters, so the same events
 * then give the same random values again.
 */
#include "organ/tonewheel/KeyContacts.h"
#include "organ/OrganMath.h"

#include <algorithm>
#include <cmath>

namespace solmeaorgan
{

namespace
{
    using math::twoPi;
    using math::validRate;
    using math::within;

    constexpr float twoPiF = 6.2831855f;

    // The sounding notes of a keying object: a dense list of notes and, for every note, its index in that list
    // (-1 when it is silent), so that a note joins and leaves in constant time.
    void addActiveNote (std::uint8_t (&notes)[128], std::int16_t (&position)[128], std::uint64_t& count, int note) noexcept
    {
        // A note already listed keeps its place, so a retrigger cannot enter it twice.
        if (position[note] >= 0 || count >= 128)
            return;

        position[note] = static_cast<std::int16_t> (count);
        notes[count++] = static_cast<std::uint8_t> (note);
    }

    void removeActiveNoteAt (std::uint8_t (&notes)[128], std::int16_t (&position)[128], std::uint64_t& count, int index) noexcept
    {
        const int note = notes[index];
        const auto last = static_cast<int> (--count);

        // The last note fills the gap, so list order is not kept. Removing index 0 from 60, 64, 67
        // leaves 67, 64 with position[67] = 0. A caller walking the list must visit the same index
        // again, since it now holds a different note.
        if (index != last)
        {
            notes[index] = notes[last];
            position[notes[index]] = static_cast<std::int16_t> (index);
        }

        position[note] = -1;
    }
}

// Index = drawbar in footage order: the 8' contact closes first and the 1' last; on release the 1' opens first.
const float MultiContactKeying::closingOrder[numContacts] = { 0.78f, 0.91f, 0.0f, 0.13f, 0.27f, 0.39f, 0.53f, 0.66f, 1.0f };
// Fractions of openSpreadMs rather than times: with 1.10 ms, an entry of 0.42 means 0.462 ms
// before jitter.
const float MultiContactKeying::openingOrder[numContacts] = { 0.88f, 1.0f, 0.74f, 0.57f, 0.42f, 0.29f, 0.18f, 0.08f, 0.0f };

float MultiContactKeying::smoothingCoefficient (double sampleRate, double ms) noexcept
{
    // One-pole smoothing step: after ms, about 63% of the distance to the target is covered. For
    // 0.42 ms at 48000 Hz, 20.16 samples give about 0.048.
    return static_cast<float> (1.0 - std::exp (-1.0 / (ms * sampleRate / 1000.0)));
}

float MultiContactKeying::decayCoefficient (double sampleRate, double ms) noexcept
{
    // Unlike the smoothing time above, ms here is the time to fall to 1/1000.
    return static_cast<float> (std::exp (-std::log (1000.0) / (ms * sampleRate / 1000.0)));
}

bool MultiContactKeying::validParameters (double sampleRate, const MultiContactParameters& p) noexcept
{
    // The nonzero lower limits on the times keep the coefficient formulas from dividing by zero.
    // Keeping bounceHz below 0.45 of the rate holds the phase step under half a turn, which
    // advance needs for its single-subtraction wrap.
    return validRate (sampleRate)
        && within (p.closeSpreadMs, 0.0f, 12.0f)
        && within (p.openSpreadMs, 0.0f, 12.0f)
        && within (p.attackMs, 0.02f, 20.0f)
        && within (p.releaseMs, 0.02f, 30.0f)
        && within (p.jitterMs, 0.0f, 4.0f)
        && within (p.bounceAmount, 0.0f, 0.35f)
        && within (p.bounceDecayMs, 0.1f, 30.0f)
        && within (p.bounceHz, 40.0f, 8000.0f)
        && p.bounceHz < 0.45 * sampleRate;
}

bool MultiContactKeying::prepare (double sampleRate, std::uint64_t newSeed, const MultiContactParameters& p) noexcept
{
    // A rejected call returns before anything is written, so an earlier configuration stays in
    // force.
    if (! validParameters (sampleRate, p))
        return false;

    params = p;
    rate = sampleRate;
    seed = newSeed;
    attackCoefficient = smoothingCoefficient (rate, params.attackMs);
    releaseCoefficient = smoothingCoefficient (rate, params.releaseMs);
    bounceDecay = decayCoefficient (rate, params.bounceDecayMs);
    bouncePhaseIncrement = static_cast<float> (twoPi * params.bounceHz / rate);
    reset();
    prepared = true;
    return true;
}

void MultiContactKeying::reset() noexcept
{
    for (auto& k : keys)
        k = Key {};

    // Zero is a valid list index, so silent notes need -1. The constructor relies on this fill,
    // because position has no initialiser of its own.
    std::fill (std::begin (position), std::end (position), static_cast<std::int16_t> (-1));
    activeCount = 0;
    // The revision is moved on rather than zeroed, so that a reader comparing it with a remembered
    // value notices the reset.
    ++revision;
}

void MultiContactKeying::setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept
{
    if (! prepared)
        return;

    // Only the coefficients change, not params, so a later call with 0 can return to the
    // configured times. Ramps already under way take the new speed at their next step.
    const auto a = (std::isfinite (attackMs) && attackMs > 0.0f) ? std::clamp (attackMs, 0.02f, 2000.0f) : params.attackMs;
    const auto r = (std::isfinite (releaseMs) && releaseMs > 0.0f) ? std::clamp (releaseMs, 0.02f, 12000.0f) : params.releaseMs;
    attackCoefficient = smoothingCoefficient (rate, a);
    releaseCoefficient = smoothingCoefficient (rate, r);
}

std::uint32_t MultiContactKeying::contactDelay (int note, int contact, std::uint32_t counter, bool closing) const noexcept
{
    if (static_cast<unsigned> (note) > 127u || static_cast<unsigned> (contact) > 8u)
        return 0;

    const auto n = static_cast<std::uint64_t> (note + 1);
    const auto i = static_cast<std::uint64_t> (contact + 1);
    const auto tag = closing ? 0xE7037ED1A0B428DBull : 0x8EBC6AF09C88C6E3ull;
    // The delay depends only on the arguments, the seed and the settings, with no running
    // generator behind it, so the order of calls does not matter. The tag gives presses and
    // releases separate random values.
    const auto u = unitFromHash (mixedHash (static_cast<std::uint64_t> (counter) ^ seed ^ tag ^ ((n << 36) + (i << 20))));
    const auto order = closing ? closingOrder[contact] : openingOrder[contact];
    const auto spread = closing ? params.closeSpreadMs : params.openSpreadMs;
    // Jitter goes both ways and may swap contacts that lie close in the order. For the contact
    // with order 0, u = 0.25 gives -0.08 ms, which is raised to 0. For order 1.0 while closing, u
    // = 0.5 gives 1.65 ms, or 79 samples at 48000 Hz.
    const auto delayMs = std::max (0.0, static_cast<double> (order) * spread + (2.0 * u - 1.0) * params.jitterMs);
    const auto samples = std::floor (delayMs * 0.001 * rate + 0.5);
    // Converting a double beyond the 32-bit range would be undefined behaviour, hence the
    // saturation.
    return samples >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t> (samples);
}

void MultiContactKeying::ensureActive (int note) noexcept
{
    addActiveNote (activeNotes, position, activeCount, note);
    ++revision;
}

void MultiContactKeying::removeActiveAt (int index) noexcept
{
    removeActiveNoteAt (activeNotes, position, activeCount, index);
    ++revision;
}

void MultiContactKeying::startMovement (int note, bool closing) noexcept
{
    auto& key = keys[note];
    key.settled = false;
    ++revision;
    // Releases advance the counter as well as presses, so each movement of a key draws fresh
    // delays and phases.
    const auto g = ++key.pressCounter;
    const auto n = static_cast<std::uint64_t> (note + 1);

    for (int c = 0; c < numContacts; ++c)
    {
        auto& contact = key.contacts[c];
        const auto i = static_cast<std::uint64_t> (c + 1);
        // Level and gain are left alone: a key struck again during its release continues from
        // where each contact stands, without a jump.
        contact.target = closing ? 1 : 0;
        contact.countdown = contactDelay (note, c, g, closing);
        // A full envelope also keeps advance from treating the contact as resting until the bounce
        // has run out.
        contact.bounceEnvelope = 1.0f;
        const auto phaseKey = closing ? (static_cast<std::uint64_t> (g) ^ seed ^ ((n << 33) + (i << 17)))
                                      : (static_cast<std::uint64_t> (g) ^ seed ^ 0xA0761D6478BD642Full ^ ((n << 31) + (i << 15)));
        contact.bouncePhase = static_cast<float> (twoPi * unitFromHash (mixedHash (phaseKey)));
    }
}

void MultiContactKeying::noteOn (int note, int velocity) noexcept
{
    if (! prepared || static_cast<unsigned> (note) > 127u)
        return;

    // Does not add a note that is still sounding, so pressing a key again only restarts its
    // contact movement. A velocity of 0 still counts as a press and is stored as 1.
    ensureActive (note);
    auto& key = keys[note];
    key.keyDown = true;
    key.velocity = static_cast<std::uint8_t> (std::clamp (velocity, 1, 127));
    startMovement (note, true);
}

void MultiContactKeying::noteOff (int note) noexcept
{
    // A release without a matching press is ignored, so it cannot restart the opening of a key
    // that is already up.
    if (! prepared || static_cast<unsigned> (note) > 127u || ! keys[note].keyDown)
        return;

    keys[note].keyDown = false;
    startMovement (note, false);
}

void MultiContactKeying::allNotesOff() noexcept
{
    // Goes through noteOff so that contacts still open with their delays and ramps instead of
    // being cut.
    for (int n = 0; n < 128; ++n)
        noteOff (n);
}

void MultiContactKeying::advance() noexcept
{
    const auto amount = params.bounceAmount;

    for (int index = 0; index < static_cast<int> (activeCount);)
    {
        const int note = activeNotes[index];
        auto& key = keys[note];

        // A settled key costs nothing here; its gains stay at 1 until startMovement clears the
        // flag.
        if (key.settled)
        {
            ++index;
            continue;
        }

        bool alive = key.keyDown;
        bool allRestingClosed = true;

        for (auto& c : key.contacts)
        {
            if (c.countdown > 0)
            {
                --c.countdown;
                // A contact waiting to open still sounds at its old level, so it must keep the
                // note listed. One that never closed does not.
                alive = alive || c.level > 1.0e-6f;
                allRestingClosed = false;
                continue;
            }

            const bool closing = c.target != 0;
            const float t = closing ? 1.0f : 0.0f;

            // The exact comparison works because the code below snaps the level to its target and
            // sets a finished bounce envelope to exactly 0.
            if (c.bounceEnvelope == 0.0f && c.level == t)
            {
                c.gain = t;
                alive = alive || closing;
                allRestingClosed = allRestingClosed && closing;
                continue;
            }

            allRestingClosed = false;

            c.level += (t - c.level) * (closing ? attackCoefficient : releaseCoefficient);
            // The bounce is scaled by the distance still to travel, so it fades out as the contact
            // arrives. At level 0.5, amount 0.055, full envelope and sine 1, e is 0.0275 and the
            // gain 0.5275.
            float e = closing ? 1.0f - c.level : c.level;
            bool bouncing = false;

            if (c.bounceEnvelope > 1.0e-6f && amount > 0.0f)
            {
                c.bounceEnvelope *= bounceDecay;
                c.bouncePhase += bouncePhaseIncrement;

                if (c.bouncePhase > twoPiF)
                    c.bouncePhase -= twoPiF;

                e *= std::sin (c.bouncePhase) * amount * c.bounceEnvelope;
                bouncing = c.bounceEnvelope > 1.0e-6f;
            }
            else
            {
                // Reached when the envelope has run down, or at once when bounceAmount is 0.
                c.bounceEnvelope = 0.0f;
                e = 0.0f;
            }

            c.gain = std::clamp (c.level + e, 0.0f, 1.0f);

            if (std::abs (t - c.level) < 1.0e-6f)
            {
                c.level = t;
                c.gain = t;
            }

            // A running bounce keeps the note listed even while its gain passes through zero.
            alive = alive || c.gain > 1.0e-6f || bouncing;
        }

        if (alive)
        {
            // Runs once per settling, since the key is skipped from the next sample on.
            if (allRestingClosed)
                ++revision;

            key.settled = allRestingClosed;
            ++index;
            continue;
        }

        // Only the contacts are cleared. pressCounter survives, so the next press does not repeat
        // the same random values.
        for (auto& c : key.contacts)
            c = Contact {};

        // The index stays put because the former last note may now occupy it.
        removeActiveAt (index);
    }
}

//==============================================================================
float KeyClickGenerator::filterCoefficient (double sampleRate, double hz) noexcept
{
    // One-pole coefficient for a cutoff in Hz: 850 Hz at 48000 Hz gives about 0.105.
    return static_cast<float> (1.0 - std::exp (-twoPi * hz / sampleRate));
}

float KeyClickGenerator::envelopeCoefficient (double sampleRate, double ms) noexcept
{
    return static_cast<float> (std::exp (-std::log (1000.0) / (ms * sampleRate / 1000.0)));
}

float KeyClickGenerator::nextNoise (std::uint64_t& s) noexcept
{
    // An xorshift generator with a final multiplication. The state must not be zero, as zero only
    // reproduces itself. The top 24 bits are scaled to the range from -1 up to but not including
    // 1, and a float holds them exactly: 8388608 maps to 0.
    s ^= s >> 12;
    s ^= s << 25;
    s ^= s >> 27;
    return static_cast<float> ((s * 0x2545F4914F6CDD1Dull) >> 40) * (1.0f / 8388608.0f) - 1.0f;
}

bool KeyClickGenerator::validParameters (double sampleRate, const KeyClickParameters& p) noexcept
{
    if (! validRate (sampleRate))
        return false;

    const auto nyquistLimit = static_cast<float> (0.45 * sampleRate);
    // The low cut must lie strictly below the high cut, so the two filters leave a band between
    // them.
    return within (p.pressLevel, 0.0f, 0.5f)
        && within (p.releaseLevel, 0.0f, 0.5f)
        && within (p.pressDecayMs, 0.25f, 80.0f)
        && within (p.releaseDecayMs, 0.25f, 80.0f)
        && within (p.lowCutHz, 20.0f, nyquistLimit)
        && p.highCutHz > p.lowCutHz && within (p.highCutHz, 40.0f, nyquistLimit)
        && within (p.velocitySensitivity, 0.0f, 1.0f);
}

bool KeyClickGenerator::prepare (double sampleRate, std::uint64_t newSeed, const KeyClickParameters& p) noexcept
{
    if (! validParameters (sampleRate, p))
        return false;

    params = p;
    rate = sampleRate;
    seed = newSeed;
    lowCutCoefficient = filterCoefficient (rate, params.lowCutHz);
    highCutCoefficient = filterCoefficient (rate, params.highCutHz);
    pressDecay = envelopeCoefficient (rate, params.pressDecayMs);
    releaseDecay = envelopeCoefficient (rate, params.releaseDecayMs);
    prepared = true;
    clearAll();
    return true;
}

void KeyClickGenerator::clearAll() noexcept
{
    // Clears held keys and press counters along with the clicks, so a noteOff for a key held
    // across a reset is ignored.
    for (auto& s : slots)
        s = Slot {};

    std::fill (std::begin (position), std::end (position), static_cast<std::int16_t> (-1));
    std::fill (std::begin (pressCounter), std::end (pressCounter), 0u);
    std::fill (std::begin (velocity), std::end (velocity), static_cast<std::uint8_t> (0));
    std::fill (std::begin (keyDown), std::end (keyDown), static_cast<std::uint8_t> (0));
    activeCount = 0;
}

void KeyClickGenerator::ensureActive (int note) noexcept
{
    addActiveNote (activeNotes, position, activeCount, note);
}

void KeyClickGenerator::removeActiveAt (int index) noexcept
{
    removeActiveNoteAt (activeNotes, position, activeCount, index);
}

void KeyClickGenerator::trigger (int note, int vel, bool release) noexcept
{
    const auto g = ++pressCounter[note];
    ensureActive (note);

    // There is one slot per note, so a release click replaces a press click that is still fading.
    auto& slot = slots[note];
    const auto level = release ? params.releaseLevel : params.pressLevel;
    // Sensitivity sets how much of the level depends on velocity. At 0.12, velocity 64 gives about
    // 0.94 of the level and 127 gives all of it.
    slot.amplitude = (static_cast<float> (vel) / 127.0f * params.velocitySensitivity + 1.0f - params.velocitySensitivity) * level;
    slot.decay = release ? releaseDecay : pressDecay;
    slot.lowPass = 0.0f;
    slot.bandPass = 0.0f;
    const auto key = ((static_cast<std::uint64_t> (note + 1) << 32) + g) ^ seed
                     ^ (release ? 0xD1B54A32D192ED03ull : 0x94D049BB133111EBull);
    // Avoids a zero noise state, from which nextNoise would return -1 on each call.
    slot.noiseState = (key + goldenGamma == 0) ? 1 : mixedHash (key);
    slot.active = true;
}

void KeyClickGenerator::noteOn (int note, int vel) noexcept
{
    if (! prepared || static_cast<unsigned> (note) > 127u)
        return;

    keyDown[note] = 1;
    velocity[note] = static_cast<std::uint8_t> (std::clamp (vel, 1, 127));
    trigger (note, velocity[note], false);
}

void KeyClickGenerator::noteOff (int note) noexcept
{
    if (! prepared || static_cast<unsigned> (note) > 127u || keyDown[note] == 0)
        return;

    keyDown[note] = 0;
    // The release click reuses the velocity stored at the press, since noteOff receives none.
    trigger (note, velocity[note], true);
}

void KeyClickGenerator::allNotesOff() noexcept
{
    for (int n = 0; n < 128; ++n)
        noteOff (n);
}

float KeyClickGenerator::renderSample() noexcept
{
    float sum = 0.0f;

    for (int index = 0; index < static_cast<int> (activeCount);)
    {
        const int note = activeNotes[index];
        auto& s = slots[note];
        const auto white = nextNoise (s.noiseState);
        // lowPass follows the noise below the low cut; subtracting it leaves the highs, which the
        // next line smooths at the high cut. Together they form the band-pass.
        s.lowPass += (white - s.lowPass) * lowCutCoefficient;
        s.bandPass += ((white - s.lowPass) - s.bandPass) * highCutCoefficient;
        sum += s.bandPass * s.amplitude;
        s.amplitude *= s.decay;

        // A press click starting at 0.075 with a 7.5 ms decay ends after about 12 ms, whether or
        // not the key is still held. With a level of 0 the slot leaves after one silent sample.
        if (s.amplitude < 1.0e-6f)
        {
            s = Slot {};
            removeActiveAt (index);
            continue;
        }

        ++index;
    }

    return sum;
}

} // namespace solmeaorgan

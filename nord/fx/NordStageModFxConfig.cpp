/*
 * Turns a stored knob configuration into the flags and levels of an effect chain, and hands it
 * from publishing threads to the reading side without a lock there. setTargetsFromFxState and
 * clearTargets publish whole slots into a ring of four numbered cells; adoptPublishedConfiguration
 * copies the newest and either applies it or switches the targets off. Morph positions are held
 * beside the adopted slot, and moving one recomputes the targets from that slot.
 */
#include "nord/fx/NordStageModFx.h"

#include "nord/synth/maps/NordSynthMaps.h"

#include <cstring>

namespace belvarion::nord
{

namespace
{
    // std::clamp lets NaN through, so non-finite input is caught first. Infinity therefore gives
    // 0, not 1.
    float configPosition (float v) noexcept
    {
        return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f;
    }

    bool configTripleSet (const NordMorphTriple& t) noexcept
    {
        return t.wheel != 0 || t.aftertouch != 0 || t.pedal != 0;
    }

    /** A morphable knob, kept fractional when any amount is set: value + (P pedal + (W wheel + A aftertouch)). */
    float configMorphedKnob (int32_t value, const NordMorphTriple& t, const NordMorphState& m, float top) noexcept
    {
        // Without amounts the controller positions play no part and the result is a whole number.
        if (! configTripleSet (t))
            return std::clamp ((float) value, 0.0f, top);

        // The limit is applied once, to the finished sum: value 100 with a wheel amount of 60 at
        // position 0.5 gives 130, which becomes 127 when top is 127.
        const float moved = (float) value
                          + ((float) t.pedal * configPosition (m.pedal)
                             + ((float) t.wheel * configPosition (m.wheel) + (float) t.aftertouch * configPosition (m.aftertouch)));
        return std::clamp (moved, 0.0f, top);
    }

    // Four steps make 1 dB: 20 steps give 5 dB, 60 give 15 dB, and larger values stay at 15.
    float configEqDb (int32_t steps) noexcept
    {
        return std::clamp ((float) steps / 60.0f * 15.0f, -15.0f, 15.0f);
    }
} // namespace

// With the sections off, the non-zero types and rates only take effect once a section is switched
// on. Fields not set here are left to the type's own default initialisation.
NordLayerFxState nordDefaultFxState() noexcept
{
    NordLayerFxState s;
    s.mod1On = false;
    s.mod1Type = 0;
    s.mod1Rate = 56;
    s.mod1Amount = 0;
    s.mod2On = false;
    s.mod2Type = 4;
    s.mod2Rate = 48;
    s.mod2Amount = 0;
    s.ampEqOn = false;
    s.eqTreble = s.eqMid = s.eqBass = 0;
    s.eqMidFreq = 64;
    s.ampDrive = 0;
    s.ampType = 0;
    s.compOn = false;
    s.compAmount = 0;
    s.delayOn = false;
    s.delayTempo = 0;
    s.delayMix = 0;
    s.delayFeedback = 0;
    s.delayEffect = 0;
    s.reverbOn = false;
    s.reverbAmount = 0;
    s.reverbColor = 0;
    s.reverbType = 0;
    return s;
}

//==============================================================================
void NordStageModFx::publish (const BaseFxConfigSlot& slot)
{
    // Copying through plain words with memcpy is only defined for trivially copyable types.
    static_assert (std::is_trivially_copyable_v<BaseFxConfigSlot>);
    uint32_t words[kSlotWords] {};
    std::memcpy (words, &slot, sizeof (BaseFxConfigSlot));

    // Orders the publishers among themselves, which is why relaxed loads are enough for the two
    // counters below. readPublished does not take this mutex.
    const std::lock_guard<std::mutex> writers (publishers);
    const uint32_t next = publishedSlot.load (std::memory_order_relaxed) + 1;
    // Successive publications use successive cells: number 4 goes to cell 0, number 5 to cell 1,
    // and cell 0 is not written again until number 8. A reader busy with number 4 is thus
    // undisturbed by the next three.
    auto& cell = slots[next & 3u];
    const uint32_t sequence = cell.sequence.load (std::memory_order_relaxed);

    // Odd while being written: a reader that sees it, or sees the number change, copies again.
    cell.sequence.store (sequence + 1, std::memory_order_relaxed);
    // Keeps the word stores from becoming visible ahead of the odd number, so a reader that picks
    // up a new word also finds the sequence changed at its second check.
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < kSlotWords; ++i)
        cell.words[(size_t) i].store (words[i], std::memory_order_relaxed);

    // The words and the even sequence must be out before the index: whoever acquires the new index
    // then finds that publication complete.
    cell.sequence.store (sequence + 2, std::memory_order_release);
    publishedSlot.store (next, std::memory_order_release);
}

// Copies into local words first and writes the outputs only after the copy has proved whole, so
// they keep their values on false.
bool NordStageModFx::readPublished (BaseFxConfigSlot& out, uint32_t& publication) const noexcept
{
    uint32_t words[kSlotWords];

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const uint32_t index = publishedSlot.load (std::memory_order_acquire);
        const auto& cell = slots[index & 3u];
        const uint32_t before = cell.sequence.load (std::memory_order_acquire);

        if ((before & 1u) != 0)
            continue;

        for (int i = 0; i < kSlotWords; ++i)
            words[i] = cell.words[(size_t) i].load (std::memory_order_relaxed);

        // Holds the word loads before the second sequence load. Without it the check could pass on
        // an old number although some words were already new.
        std::atomic_thread_fence (std::memory_order_acquire);

        if (cell.sequence.load (std::memory_order_relaxed) != before)
            continue;

        std::memcpy (&out, words, sizeof (BaseFxConfigSlot));
        // This is the index read at the start of the attempt. If the cell was refilled before the
        // copy began, the slot is newer than its number, and the next adoption copies it again.
        publication = index;
        return true;
    }

    // The writer kept the slot busy: the targets stay as they are and the next block tries again.
    return false;
}

// Leaves the targets alone until the slot is adopted. With applyProgramEq false, applying it keeps
// the EQ gains last given to setHostAmpEq.
void NordStageModFx::setTargetsFromFxState (const NordLayerFxState& state, int tempo, bool applyProgramEq)
{
    BaseFxConfigSlot slot;
    slot.state = state;
    slot.tempo = tempo;
    slot.applyProgramEq = applyProgramEq ? 1 : 0;
    slot.valid = 1;
    publish (slot);
}

void NordStageModFx::clearTargets()
{
    // Clearing uses the same ring, so it keeps its place in order among the configurations
    // published around it.
    publish (BaseFxConfigSlot {});
}

void NordStageModFx::adoptPublishedConfiguration() noexcept
{
    if (publishedSlot.load (std::memory_order_acquire) == adoptedPublication)
        return;

    BaseFxConfigSlot slot;
    uint32_t publication = 0;

    if (! readPublished (slot, publication))
        return;

    adoptedPublication = publication;
    // Kept as the base for later morph moves, which recompute from it without a new publication.
    applied = slot;

    if (applied.valid != 0)
        applyConfigWithMorphs (applied, morph);
    else
        switchTargetsOff();
}

// Types, rates and EQ gains keep their last values; the flags alone take the sections out.
// eqActive falls too, even when setHostAmpEq had raised it.
void NordStageModFx::switchTargetsOff() noexcept
{
    fx1Active = fx2Active = ampActive = eqActive = compActive = delayActive = reverbActive = false;
    fx1ClockHz = fx1Amount = fx2Amount = ampDrive = compAmount = delayMix = reverbAmount = 0.0f;
}

//==============================================================================
void NordStageModFx::setMorphWheel (int value) noexcept
{
    NordMorphState m = morph;
    // 127 maps to 1.0 and 64 to about 0.504; setMorphState limits anything outside 0..127.
    m.wheel = (float) value / 127.0f;
    setMorphState (m);
}

void NordStageModFx::setMorphAftertouch (int value) noexcept
{
    NordMorphState m = morph;
    m.aftertouch = (float) value / 127.0f;
    setMorphState (m);
}

void NordStageModFx::setMorphControlPedal (int value) noexcept
{
    NordMorphState m = morph;
    m.pedal = (float) value / 127.0f;
    setMorphState (m);
}

void NordStageModFx::setMorphState (const NordMorphState& s) noexcept
{
    morph.wheel = configPosition (s.wheel);
    morph.aftertouch = configPosition (s.aftertouch);
    morph.pedal = configPosition (s.pedal);

    // A configuration published meanwhile is taken whole, with the new positions.
    const uint32_t before = adoptedPublication;
    adoptPublishedConfiguration();

    // Adoption already computes with the new positions, so an unchanged number means that work is
    // still to be done. This keeps it to one pass per call.
    if (adoptedPublication == before && applied.valid != 0 && applied.state.hasAnyMorph())
        applyConfigWithMorphs (applied, morph);
}

// Looks at the amounts, not the positions, so it is also true while the controllers rest at 0.
bool NordStageModFx::hasAmpMidFreqMorph() const noexcept
{
    return dsp != nullptr && applied.valid != 0 && configTripleSet (applied.state.eqMidFreqMorph);
}

// Non-finite gains count as 0 dB, and gains that are all below 0.005 dB switch the EQ off. The mid
// frequency is updated even then, within the 200 to 8000 Hz that the program's knob spans.
void NordStageModFx::setHostAmpEq (bool on, float bassDb, float midDb, float trebleDb, float midHz) noexcept
{
    const auto gain = [] (float v) { return std::isfinite (v) ? std::clamp (v, -15.0f, 15.0f) : 0.0f; };
    const float bass = gain (bassDb), mid = gain (midDb), treble = gain (trebleDb);

    if (on && (std::abs (bass) >= 0.005f || std::abs (mid) >= 0.005f || std::abs (treble) >= 0.005f))
    {
        eqBassDb = bass;
        eqMidDb = mid;
        eqTrebleDb = treble;
        eqActive = true;
    }
    else
    {
        eqBassDb = eqMidDb = eqTrebleDb = 0.0f;
        eqActive = false;
    }

    ampMidHz = std::isfinite (midHz) ? std::clamp (midHz, 200.0f, 8000.0f) : 850.0f;
}

// Knobs start from the slot's stored values, not from earlier results, so repeated calls do not
// add up the morphs.
void NordStageModFx::applyConfigWithMorphs (const BaseFxConfigSlot& slot, const NordMorphState& m) noexcept
{
    const auto& s = slot.state;
    const float tempo = (float) slot.tempo;

    // 1. FX1.
    fx1Type = std::clamp ((int) s.mod1Type, 0, 11);
    // Kept on the 0..127 scale because nordMod1ClockHz takes the knob value; fx1Rate gets the same
    // value as 0..1.
    const float rate1 = configMorphedKnob (s.mod1Rate, s.mod1RateMorph, m, 127.0f);
    const float amount1 = configMorphedKnob (s.mod1Amount, s.mod1AmountMorph, m, 127.0f);
    fx1Rate = rate1 / 127.0f;
    fx1ClockHz = s.mod1MasterClock ? nordMod1ClockHz (rate1, tempo) : 0.0f;
    fx1Amount = amount1 / 127.0f;
    fx1Active = s.mod1On && amount1 > 0.0001f;

    // 2. FX2: CHOR 2 stays on at zero amount.
    fx2Type = std::clamp ((int) s.mod2Type, 0, 11);
    const float rate2 = configMorphedKnob (s.mod2Rate, s.mod2RateMorph, m, 127.0f);
    const float amount2 = configMorphedKnob (s.mod2Amount, s.mod2AmountMorph, m, 127.0f);
    fx2Rate = rate2 / 127.0f;
    fx2Amount = amount2 / 127.0f;
    fx2Active = s.mod2On && (amount2 > 0.0001f || s.mod2Type == 5);

    // 3. Amp.
    const float u = configMorphedKnob (s.eqMidFreq, s.eqMidFreqMorph, m, 127.0f);
    // Two exponential curves that meet in the middle: knob 0 gives 200 Hz, 32 about 447, 64 gives
    // 1000, 85 gives 2000 and 127 gives 8000.
    ampMidHz = u <= 64.0f ? 200.0f * std::pow (5.0f, u / 64.0f) : 1000.0f * std::pow (2.0f, 3.0f * (u - 64.0f) / 63.0f);
    // Pins the centre, so that it does not depend on how pow rounds.
    if (u == 64.0f)
        ampMidHz = 1000.0f;
    ampMidKnob = u;
    ampType = std::clamp ((int) s.ampType, 0, 9);
    ampMidGain = std::clamp ((int) s.eqMid, -60, 60);
    const float z = configMorphedKnob (s.ampDrive, s.ampDriveMorph, m, 127.0f);
    ampDrive = (z > 0.0001f && s.ampEqOn) ? z / 127.0f : 0.0f;
    // A type above 0 keeps the amp on without drive; type 0 needs some drive to count.
    ampActive = s.ampEqOn && (s.ampType > 0 || z > 0.0001f);

    // 4. Program EQ, only when asked for.
    if (slot.applyProgramEq != 0)
    {
        const float bass = configEqDb (s.eqBass);
        // Types 8 and 9 get no mid band here, while ampMidGain still carries their stored steps.
        const float mid = s.ampType > 7 ? 0.0f : configEqDb (s.eqMid);
        const float treble = configEqDb (s.eqTreble);

        // One step is 0.25 dB, so this threshold separates zero from any non-zero setting.
        if (s.ampEqOn && (std::abs (bass) > 0.05f || std::abs (mid) > 0.05f || std::abs (treble) > 0.05f))
        {
            eqBassDb = bass;
            eqMidDb = mid;
            eqTrebleDb = treble;
            eqActive = true;
        }
        else
        {
            eqBassDb = eqMidDb = eqTrebleDb = 0.0f;
            eqActive = false;
        }
    }

    // 5. Compressor.
    compAmount = std::clamp ((float) s.compAmount / 127.0f, 0.0f, 1.0f);
    compFast = s.compFast;
    compActive = s.compOn;

    // 6. Delay.
    const float time = configMorphedKnob (s.delayTempo, s.delayTempoMorph, m, 16383.0f);
    const float mix = configMorphedKnob (s.delayMix, s.delayMixMorph, m, 127.0f);
    const float feedback = configMorphedKnob (s.delayFeedback, s.delayFeedbackMorph, m, 127.0f);
    delaySeconds = nordDelaySeconds (time, s.delayMasterClock, tempo);
    delayMix = mix / 127.0f;
    delayFeedback = feedback / 127.0f;
    delayAnalog = s.delayAnalog;
    delayPingPong = s.delayPingPong;
    delayFilter = std::clamp ((int) s.delayFilter, 0, 3);
    // Values outside 2..11 select 0 instead of the nearest valid effect: 12 gives 0, not 11.
    delayFx = (s.delayEffect >= 2 && s.delayEffect <= 11) ? (int) s.delayEffect : 0;
    delayActive = s.delayOn && mix > 0.0001f;

    // 7. Reverb.
    const float amount = configMorphedKnob (s.reverbAmount, s.reverbAmountMorph, m, 127.0f);
    reverbAmount = amount / 127.0f;
    reverbType = std::clamp ((int) s.reverbType, 0, 11);
    reverbBrightness = std::clamp ((int) s.reverbColor, 0, 2);
    reverbActive = s.reverbOn && amount > 0.0001f;
}

} // namespace belvarion::nord

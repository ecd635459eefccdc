// The synth engine's arpeggiator: key slots, steps, the note walk and the master clock.

#include "nord/synth/NordSynthEngine.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    // Multipliers count arpeggio steps per 32 clock ticks, so 32 gives one step per tick.
    constexpr double arpClockCandidates[] = { 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256, 384, 512 };
    constexpr float arpAccentAddition = 0.44094488f;   // 56 / 127
}

// A slot stays active while its key is down or the pedal sustains it, so a released key can still
// feed the arpeggio.
bool NordSynthEngine::hasActiveArpKeys() const noexcept
{
    for (const auto& k : keySlots)
        if (k.active)
            return true;
    return false;
}

int NordSynthEngine::getActiveArpKeyCount() const noexcept
{
    int n = 0;
    for (const auto& k : keySlots)
        n += k.active ? 1 : 0;
    return n;
}

// Picks the candidate nearest on a logarithmic scale, so 20 goes to 24 (distance 0.18) and not to
// 16 (0.22). Non-finite or tiny ratios become 1e-9 to keep the logarithm defined and end at 2; on
// a tie the smaller candidate stays.
double NordSynthEngine::masterClockMultiplier (double ratio) noexcept
{
    ratio = std::max (std::isfinite (ratio) ? ratio : 1.0e-9, 1.0e-9);
    double best = arpClockCandidates[0];
    double bestDistance = std::abs (std::log (ratio / best));

    for (const auto c : arpClockCandidates)
    {
        const double d = std::abs (std::log (ratio / c));
        if (d < bestDistance)
        {
            best = c;
            bestDistance = d;
        }
    }

    return best;
}

// Callers must have checked that clockTicksPerSample is above zero, since it divides here. At 48
// ticks per second, 8 Hz gives 5.33, which becomes 6 steps per 32 ticks, or 9 Hz.
double NordSynthEngine::clockMultFor (double rateHz) const noexcept
{
    return masterClockMultiplier (rateHz * 32.0 / (clockTicksPerSample * rate));
}

void NordSynthEngine::noteArpKeyOn (int note, float velocity, float gain) noexcept
{
    // Read before the slot is filled, because only the first key of a phrase restarts the walk.
    const bool wasActive = hasActiveArpKeys();
    int slot = -1;

    // A repeated note reuses its own slot so it is listed once; otherwise a free slot is taken,
    // and with none free the oldest key gives way.
    for (int i = 0; i < maxKeySlots && slot < 0; ++i)
        if (keySlots[(size_t) i].active && keySlots[(size_t) i].note == note)
            slot = i;

    for (int i = 0; i < maxKeySlots && slot < 0; ++i)
        if (! keySlots[(size_t) i].active)
            slot = i;

    if (slot < 0)
    {
        slot = 0;
        for (int i = 1; i < maxKeySlots; ++i)
            if (keySlots[(size_t) i].order < keySlots[(size_t) slot].order)
                slot = i;
    }

    auto& k = keySlots[(size_t) slot];
    k.active = k.keyDown = true;
    k.sustained = false;
    k.note = note;
    k.velocity = velocity;
    k.gain = gain;
    k.order = ++keyOrderCounter;

    if (! wasActive)
    {
        // 64 lies past the end of usual lists, which the plain downward walk reads as a start from
        // the top entry.
        arpWalkPosition = params.arpDirection == 1 ? 64 : 0;
        arpWalkFalling = false;

        // A pending restart comes from a clock reset that found no keys; its first step is played
        // now.
        if (params.arpKbSync || restartPending)
        {
            restartPending = false;
            arpPhase = 0.0;
            arpStepCounter = 0;
            arpTie = false;
            triggerArpStep();
        }
    }
}

void NordSynthEngine::releaseArpVoices() noexcept
{
    for (auto& v : voices)
    {
        if (v.active && v.fromArp && v.keyDown)
        {
            v.keyDown = v.sustained = false;
            releaseVoice (v);
        }
    }

    arpGateOpen = false;
}

// Returns an index from 0 to n - 1 and moves the walk on. The list may change length between
// steps, so each branch first brings the stored position into range.
int NordSynthEngine::arpWalk (int n) noexcept
{
    const int d = params.arpDirection;

    if (n <= 1)
    {
        // Leaves the upward walks at entry 1, so a second key arriving next is played next.
        if (d == 0 || d == 2 || d == 4)
            arpWalkPosition = 1;
        return 0;
    }

    if (d == 3)
    {
        arpRandom ^= arpRandom << 13;
        arpRandom ^= arpRandom >> 17;
        arpRandom ^= arpRandom << 5;
        // Zero would repeat forever in this xorshift generator, hence the reseed.
        if (arpRandom == 0)
            arpRandom = 610839777u;
        return (int) (arpRandom % (uint32_t) n);
    }

    if (params.arpAlternate && n > 2)
    {
        // The cycle has 2n - 2 steps. With n = 4 it plays 0, 2, 1, 3, 2, 3, and direction 1
        // mirrors that to 3, 1, 2, 0, 1, 0.
        const int m = 2 * n - 2;
        const int i = (2 * n + ((arpWalkPosition % m) + m) % m - 2) % m;
        arpWalkPosition = (i + 1) % m;
        const int e = (i % 2 == 0) ? i / 2 : std::min (i / 2 + 2, n - 1);
        return d == 1 ? n - 1 - e : e;
    }

    if (d == 2)
    {
        const int p = std::min (arpWalkPosition, n - 1);
        int next;
        if (! arpWalkFalling)
        {
            next = p + 1;
            if (next >= n)
            {
                // The end entries are not repeated at the turn: three entries play 0, 1, 2, 1, 0,
                // 1.
                arpWalkFalling = true;
                next = n - 2;
            }
        }
        else if (p <= 0)
        {
            arpWalkFalling = false;
            next = 1;
        }
        else
        {
            next = p - 1;
        }
        arpWalkPosition = next;
        return std::max (p, 0);
    }

    if (d == 1)
    {
        // A position outside 1 to n - 1 restarts from the top, so both the initial 64 and a
        // finished descent return n - 1.
        const int p = (arpWalkPosition > 0 && arpWalkPosition < n) ? arpWalkPosition : n;
        arpWalkPosition = p - 1;
        return std::max (p - 1, 0);
    }

    const int result = ((arpWalkPosition % n) + n) % n;
    arpWalkPosition = (result + 1) % n;
    return result;
}

// Fills the sorted keys first, then their octave copies; keyOfEntry leads each entry back to its
// slot for velocity and gain. Both arrays need room for five entries per key slot.
int NordSynthEngine::buildArpNoteList (int* notes, int* keyOfEntry, int& keyCount) const noexcept
{
    int keys[maxKeySlots];
    keyCount = 0;
    for (int i = 0; i < maxKeySlots; ++i)
        if (keySlots[(size_t) i].active)
            keys[keyCount++] = i;

    // A stable insertion sort: std::stable_sort may take a buffer from the heap, and this runs on the render thread.
    const bool asPlayed = params.arpDirection == 4;
    const auto before = [this, asPlayed] (int a, int b) noexcept
    {
        const auto& ka = keySlots[(size_t) a];
        const auto& kb = keySlots[(size_t) b];
        return asPlayed ? ka.order < kb.order : ka.note < kb.note;
    };
    for (int i = 1; i < keyCount; ++i)
    {
        const int key = keys[i];
        int j = i;
        for (; j > 0 && before (key, keys[j - 1]); --j)
            keys[j] = keys[j - 1];
        keys[j] = key;
    }

    if (keyCount == 0)
        return 0;

    int lowest = 127;
    for (int i = 0; i < keyCount; ++i)
        lowest = std::min (lowest, keySlots[(size_t) keys[i]].note);

    const int range = std::clamp (params.arpRangeSemitones, 0, 48);
    int n = 0;

    for (int i = 0; i < keyCount; ++i)
    {
        notes[n] = keySlots[(size_t) keys[i]].note;
        keyOfEntry[n++] = keys[i];
    }

    // Copies are added octave by octave, limited by distance from the lowest key. Keys 60 and 64
    // with range 12 give 60, 64, 72; 76 is 16 above 60 and is dropped.
    for (int k = 1; k <= 4; ++k)
    {
        for (int i = 0; i < keyCount; ++i)
        {
            const int shifted = keySlots[(size_t) keys[i]].note + 12 * k;
            if (shifted <= 127 && shifted - lowest <= range)
            {
                notes[n] = shifted;
                keyOfEntry[n++] = keys[i];
            }
        }
    }

    return n;
}

void NordSynthEngine::triggerArpStep() noexcept
{
    const int steps = params.arpPatternOn ? std::clamp (params.arpPatternSteps, 2, 16) : 16;
    int s;

    // With a running clock the step follows the song position, so a relocation lands on the right
    // step. The tiny addition keeps rounding from falling one step short.
    if (clockTicksPerSample > 0.0 && params.arpClockSync && ! params.arpKbSync)
        s = (int) ((int64_t) std::floor (clockMultFor (params.arpRateHz) * clockPosition / 32.0 + 1.0e-6) % steps);
    else
        s = arpStepCounter % steps;

    // A negative clock position leaves a negative remainder, folded back here before it is used as
    // a shift.
    s = (s + steps) % steps;
    arpStepCounter = (s + 1) % steps;

    // The old tie must be saved before this step's type overwrites it.
    bool rest = false, previousTie = arpTie, accent = false;
    float pan = 0.0f;
    uint32_t accentBits = 0;

    if (params.arpPatternOn)
    {
        const auto type = (params.arpStepTypeBits >> (2 * s)) & 3u;
        arpTie = type == 2;
        arpGateFraction = type == 0 ? 0.5 : 2.0;
        rest = type == 3;
        const auto panBits = (params.arpStepPanBits >> (2 * s)) & 3u;
        pan = panBits == 1 ? -1.0f : panBits == 2 ? 1.0f : 0.0f;
        accentBits = params.arpAccentBits;
        // Accents beyond the pattern's end must not count below. Sixteen steps use the whole word,
        // and a shift by 32 would be undefined.
        if (steps < 16)
            accentBits &= (1u << (2 * steps)) - 1u;
        accent = ((accentBits >> (2 * s)) & 3u) != 0;
    }
    else
    {
        arpTie = false;
        arpGateFraction = 0.5;
    }

    // This mode shapes held voices through the gate targets and starts no notes. If the pattern
    // has accents, accented steps rise by about 3 dB and the others fall by as much.
    if (params.arpVoiceMode == 2)
    {
        float level = accentBits == 0 ? 1.0f : (accent ? 1.4125400f : 0.7079460f);
        if (rest)
            level = 0.0f;
        gateTargetLeft = pan > 0.0f ? 0.0f : level;
        gateTargetRight = pan < 0.0f ? 0.0f : level;
        return;
    }

    if (rest || ! hasActiveArpKeys())
    {
        releaseArpVoices();
        return;
    }

    // A tied step lets the sounding voices run on without a new attack.
    if (previousTie && arpGateOpen)
        return;

    // Old voices are marked now and released only after the new ones start. A voice that mono or
    // legato play retunes loses its mark and so survives.
    for (auto& v : voices)
        v.arpMark = v.active && v.fromArp && v.keyDown;

    const float addition = accent ? arpAccentAddition : 0.0f;
    int notes[80], keyOfEntry[80], keyCount = 0;
    const int length = buildArpNoteList (notes, keyOfEntry, keyCount);

    const auto play = [&] (int entry) noexcept
    {
        const auto& k = keySlots[(size_t) keyOfEntry[entry]];
        triggerVoiceInternal (notes[entry], std::min (k.velocity + addition, 1.0f), k.gain, true, pan);
    };

    if (params.arpVoiceMode == 1)
    {
        // Chord mode slides a window of keyCount entries: three keys in a list of six have four
        // possible starts.
        const int start = arpWalk (length - keyCount + 1);
        for (int i = start; i < std::min (start + keyCount, length); ++i)
            play (i);
    }
    else
    {
        play (arpWalk (length));
    }

    arpGateOpen = true;

    for (auto& v : voices)
    {
        if (v.arpMark && v.active && v.keyDown)
        {
            v.keyDown = v.sustained = false;
            releaseVoice (v);
        }
        v.arpMark = false;
    }
}

void NordSynthEngine::setMasterClock (double position, double ticksPerSample) noexcept
{
    clockPosition = std::isfinite (position) ? position : 0.0;
    clockTicksPerSample = std::isfinite (ticksPerSample) ? std::max (ticksPerSample, 0.0) : 0.0;

    if (clockTicksPerSample > 0.0 && params.arpOn && params.arpClockSync && ! params.arpKbSync)
    {
        const double x = clockPosition * clockMultFor (params.arpRateHz) / 32.0;
        double target = x - std::floor (x);
        const double diff = target - arpPhase;
        const double error = diff - std::round (diff);   // std::round: ties away from zero

        // The clock is ahead across a step boundary. From phase 0.98 to target 0.01 the error is
        // +0.03, so the phase goes to 1.0 to finish the step, not back to its beginning.
        if (target < arpPhase && error > 0.0)
            target = 1.0;
        if (std::abs (error) > 1.0e-6)
            arpPhase = target;
    }
}

void NordSynthEngine::masterClockReset() noexcept
{
    clockPosition = 0.0;

    if (! (params.arpOn && params.arpClockSync))
        return;

    arpPhase = 0.0;
    arpStepCounter = 0;
    arpTie = false;
    arpWalkPosition = params.arpDirection == 1 ? 64 : 0;
    arpWalkFalling = false;

    // Without keys the restart waits for noteArpKeyOn().
    if (hasActiveArpKeys())
        triggerArpStep();
    else
        restartPending = true;
}

} // namespace belvarion::nord

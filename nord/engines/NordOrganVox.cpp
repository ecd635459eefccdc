/*
 * Turns key, drawbar, pitch and vibrato changes into a mono organ signal, two frames per
 * renderPass(). Key events update per-tap key counts and velocity sums, and level() derives each
 * generator's level from them. schedule() writes one change at once and parks the others in a ring
 * of slots that tick() empties one at a time. generator() runs the 96 oscillators and sums them by
 * level into frameSums, which output() then filters and blends, so the two must run in that order.
 * All of it works on two word arrays that reset() copies from tables built at program start.
 */
#include "nord/engines/NordOrganVox.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace belvarion::nord
{
namespace voxtables
{
namespace
{
using b3tables::Word;
constexpr double voxPi = 3.14159265358979323846;

Word voxFloat (double v)
{
    Word w;
    w.f = (float) v;
    return w;
}

std::array<Word, kGeneratorWords> voxMakeGenerators()
{
    std::array<Word, kGeneratorWords> m {};
    m[words::pitch].i = 1 << 30;
    // Increments hold twice the wanted phase step, because the neutral pitch factor is 2^30, one
    // half in Q31. Generator 0 advances 6472423 / 2 per frame, about 32.7 Hz at 43402.34375 frames
    // a second.
    for (int g = 0; g < 84; ++g)
        m[(size_t) (words::increments + g)].i = (int32_t) std::llround (6472423.0 * std::pow (2.0, g / 12.0));
    // The shaping curve: a rounded transfer that turns the clipped triangle into the organ's soft-cornered wave.
    for (int i = -512; i <= 512; ++i)
        m[(size_t) (words::curveCentre + i)] = voxFloat (std::sin (0.5 * voxPi * i / 512.0) * (1.0 - 0.12 * std::abs (i) / 512.0));
    m[words::balanceTarget] = voxFloat (1.0);
    m[words::balance] = voxFloat (1.0);
    m[words::outputLevel] = voxFloat (1.0);
    m[words::topFactor].i = 1970443901;
    // generator() multiplies this factor back in, so the partial increments are divided by it in
    // advance; at neutral pitch the two cancel and note 0 sounds at about 4186 Hz.
    const double baseFactor = 1970443901.0 / 2147483648.0;
    int partial = 0;
    for (int note = 0; note < 12; ++note)
    {
        const double fundamental = 32.703195662574829 * std::pow (2.0, (84 + note) / 12.0);
        const double baseIncrement = fundamental / 43402.34375 * 4294967296.0 / baseFactor;
        // Higher notes get fewer partials so that the stored step fits an int32: a fourth partial
        // on note 4 would need about 0.53 of a turn, over the signed limit of 0.5. The total is 4
        // * 4 + 4 * 3 + 4 * 2 = 36.
        const int harmonics = note < 4 ? 4 : note < 8 ? 3 : 2;
        const double gains[4] = { 1.0, 0.1718, 0.166, 0.0841 };
        for (int h = 1; h <= harmonics; ++h)
        {
            // The fourth partial of note 3 lands almost exactly on 2^31, so the cap keeps the cast
            // in range.
            m[(size_t) (words::partialIncrements + partial)].i =
                (int32_t) std::min (2147483647.0, std::round (baseIncrement * h));
            m[(size_t) (words::partialGains + partial)] = voxFloat (gains[h - 1]);
            ++partial;
        }
    }
    // Odd polynomial for sin (pi / 2 * x) on -1..1; the coefficients add up to 1.0, the height of
    // the peak at x = 1.
    const double sine[4] = { 1.570791, -0.645891, 0.079431, -0.004331 };
    for (int k = 0; k < 4; ++k)
        m[(size_t) (words::sine + k)] = voxFloat (sine[k]);
    return m;
}

std::array<Word, kCoefficientWords> voxMakeCoefficients()
{
    std::array<Word, kCoefficientWords> m {};
    for (int g = 0; g < 84; ++g)
    {
        // Lower generators are clipped harder (a brighter wave); each has a one-pole low-pass above its pitch.
        m[(size_t) (words::shapingGain + g)] = voxFloat (3.2 - 1.6 * g / 83.0);
        // The cutoff is twelve times the generator's pitch: about 392 Hz for generator 0, with the
        // 16 kHz cap in force from generator 65 up.
        const double hz = std::min (16000.0, 32.703 * std::pow (2.0, g / 12.0) * 12.0);
        const double a = std::exp (-2.0 * voxPi * hz / 43402.34375);
        m[(size_t) (words::filterCoefficients + 3 * g)] = voxFloat (0.0);
        m[(size_t) (words::filterCoefficients + 3 * g + 1)] = voxFloat (1.0 - a);
        m[(size_t) (words::filterCoefficients + 3 * g + 2)] = voxFloat (a);
    }
    int partial = 0;
    for (int note = 0; note < 12; ++note)
    {
        // Must follow the same split and order as voxMakeGenerators(), since entry n here names
        // the note that partial n adds to.
        const int harmonics = note < 4 ? 4 : note < 8 ? 3 : 2;
        for (int h = 0; h < harmonics; ++h)
            m[(size_t) (words::partialMap + partial++)].i = note;
    }
    // Sections: a DC blocker, then two low-passes (the fully filtered path).
    const double lp1 = std::exp (-2.0 * voxPi * 2500.0 / 43402.34375);
    const double lp2 = std::exp (-2.0 * voxPi * 1200.0 / 43402.34375);
    const double sections[9] = { 1.0, -1.0, 0.995, 1.0 - lp1, 0.0, lp1, 1.0 - lp2, 0.0, lp2 };
    for (int k = 0; k < 9; ++k)
        m[(size_t) (words::sections + k)] = voxFloat (sections[k]);
    return m;
}
} // namespace

const std::array<Word, kGeneratorWords> kImageDM = voxMakeGenerators();
const std::array<Word, kCoefficientWords> kImagePM = voxMakeCoefficients();
} // namespace voxtables

namespace
{
constexpr float voxLevelScale = 1.0f / 8388608.0f;
constexpr double voxQ31 = 2147483648.0;

// Maps a key and tap to a generator; key 24 with offset 0 is generator 0. Pitches off either end
// fold into the nearest octave on the same note: key 24 with offset -5 gives -5, folded to 7, and
// key 100 with offset 48 gives 124, folded to 84 + 28 % 12 = 88.
int voxGenerator (int key, int tap)
{
    int g = key - 24 + voxtables::kRankOffset[(size_t) tap];
    if (g < 0)
        g = ((g % 12) + 12) % 12;
    else if (g > 95)
        g = 84 + (g - 96) % 12;
    return g;
}

// Q31 product rounded to nearest with ties to even.
int32_t voxQ31Multiply (int32_t a, int32_t b)
{
    const int64_t p = (int64_t) a * (int64_t) b;
    int64_t r = (p + (int64_t (1) << 30)) >> 31;
    // The shift above rounds ties upward; clearing bit 0 on an exact tie picks the even neighbour.
    // With b = 2^30, a = 1 makes 0.5, rounded to 1 and then 0, while a = 3 makes 1.5 and stays at
    // 2.
    if ((p & 0x7FFFFFFF) == (int64_t (1) << 30))
        r &= ~int64_t (1);
    return (int32_t) r;
}
} // namespace

NordOrganVox::NordOrganVox()
{
    using namespace voxtables;
    reset();
}

void NordOrganVox::reset()
{
    using namespace voxtables;
    // Copying the images also restarts phases and filter histories and restores neutral pitch with
    // no vibrato, none of which allNotesOff() does.
    memory = kImageDM;
    coefficients = kImagePM;
    tapGain.fill (0);
    for (auto& s : queue)
    {
        s.count = 0;
        for (auto& e : s.entries)
            e = Entry {};
    }
    keyVelocity.fill (0);
    genCount.fill (0);
    genSum.fill (0);
    genLevel.fill (0);
    for (auto& row : tapKeyCount)
        row.fill (0);
    keyHeld.fill (0);
    for (auto& e : pendingList)
        e = Entry {};
    heldKeys = pendingCount = nextSlot = passCounter = 0;
    // -1 equals no clamped position, so the next setDrawbars() applies all nine values, zeros
    // included.
    drawbar.fill (-1);
    frameSums.fill (0.0f);
}

// 1 << 30 is neutral and 1 << 29 is an octave down.
void NordOrganVox::setPitchFactor (int32_t q31)
{
    using namespace voxtables;
    memory[words::pitch].i = q31;
}

void NordOrganVox::setVibrato (bool on, int mode)
{
    using namespace voxtables;
    // The factor 256 takes the table from Q23 to Q31. Switching off only zeroes the depth; the
    // vibrato phase keeps running.
    memory[words::vibratoDepth].i = on ? kVibratoDepth[(size_t) std::clamp (mode, 0, 2)] * 256 : 0;
}

// A tap's gain counts once however many keys hold it, and the sum is scaled by the mean velocity
// of the key and tap pairs here. One key at velocity 100 stores 3276800, so a single tap at gain
// 2076180 gives 2076180 * 3276800 >> 23 = 811007. With no keys the sum is 0 and the division is
// skipped.
int32_t NordOrganVox::level (int generator) const
{
    using namespace voxtables;
    int64_t sum = 0;
    for (int t = 0; t < 20; ++t)
        if (tapKeyCount[(size_t) generator][(size_t) t] != 0)
            sum += tapGain[(size_t) t];
    if (genCount[(size_t) generator] != 0)
        sum = (sum * (genSum[(size_t) generator] / genCount[(size_t) generator])) >> 23;
    return (int32_t) std::min<int64_t> (sum, 8388607);
}

void NordOrganVox::writeLevel (int generator, int32_t value)
{
    using namespace voxtables;
    coefficients[(size_t) (words::levels + generator)].f = (float) value * voxLevelScale;
}

// genLevel takes the new value before the audible level word does, so later comparisons are made
// against the queue's target. One key event adds at most 20 entries and schedule() then empties
// the list, so 32 places are enough.
void NordOrganVox::appendPending (int generator, int32_t value)
{
    using namespace voxtables;
    if (value == genLevel[(size_t) generator] || pendingCount > 31)
        return;
    genLevel[(size_t) generator] = value;
    pendingList[(size_t) pendingCount++] = { 1, generator, value };
}

// A key already held is ignored, which keeps the counters in step with keyUp(). Velocity 0 is
// raised to 1 and still starts a note.
void NordOrganVox::keyDown (int key, int velocity)
{
    using namespace voxtables;
    if (key < 0 || key > 127 || keyHeld[(size_t) key] != 0)
        return;
    keyHeld[(size_t) key] = 1;
    ++heldKeys;
    keyVelocity[(size_t) key] = std::clamp (velocity, 1, 127) * 32768;
    for (int t = 0; t < 20; ++t)
    {
        const int g = voxGenerator (key, t);
        ++tapKeyCount[(size_t) g][(size_t) t];
        genSum[(size_t) g] += keyVelocity[(size_t) key];
        ++genCount[(size_t) g];
        // A tap with gain 0 has still counted the key, so setDrawbar() finds it when the gain
        // rises later.
        if (tapGain[(size_t) t] != 0)
            appendPending (g, level (g));
    }
    schedule (key, false);
}

void NordOrganVox::keyUp (int key)
{
    using namespace voxtables;
    if (key < 0 || key > 127 || keyHeld[(size_t) key] == 0)
        return;
    keyHeld[(size_t) key] = 0;
    --heldKeys;
    for (int t = 0; t < 20; ++t)
    {
        const int g = voxGenerator (key, t);
        genSum[(size_t) g] = std::max (0, genSum[(size_t) g] - keyVelocity[(size_t) key]);
        if (genCount[(size_t) g] > 0)
            --genCount[(size_t) g];
        auto& count = tapKeyCount[(size_t) g][(size_t) t];
        const bool lastOnTap = count == 1;
        if (count > 0)
            --count;
        if (lastOnTap && tapGain[(size_t) t] != 0)
            appendPending (g, level (g));
    }
    // Cleared after the loop, which needs the velocity to take this key out of each genSum.
    keyVelocity[(size_t) key] = 0;
    schedule (key, true);
}

void NordOrganVox::applySlot (QueueSlot& s)
{
    using namespace voxtables;
    for (int i = 0; i < s.count; ++i)
    {
        auto& e = s.entries[(size_t) i];
        if (e.pending != 0)
        {
            writeLevel (e.generator, e.level);
            e.pending = 0;
        }
    }
    s.count = 0;
}

void NordOrganVox::schedule (int key, bool up)
{
    using namespace voxtables;
    const int n = pendingCount;
    if (n == 0)
        return;
    // An older queued change for one of these generators is cancelled, or it could land after the
    // new value and undo it.
    for (auto& s : queue)
        for (int i = 0; i < s.count; ++i)
        {
            auto& e = s.entries[(size_t) i];
            if (e.pending == 0)
                continue;
            for (int j = 0; j < n; ++j)
                if (pendingList[(size_t) j].generator == e.generator)
                {
                    e.pending = 0;
                    break;
                }
        }

    // The mask is the largest power of two not above n, minus one, so start stays below n. With n
    // = 5 and key 62 the mask is 3 and start is 2: list entry 0 takes position 2 and entry 3 takes
    // position 0. A release mirrors the order, putting entry 3 at position 4.
    const int start = n == 1 ? 0 : (key & kStartMask[(size_t) (n - 2)]);
    int positionGenerator[kPendingEntries];
    for (int j = 0; j < n; ++j)
    {
        const int rotated = (start + j) % n;
        positionGenerator[up ? n - 1 - rotated : rotated] = pendingList[(size_t) j].generator;
    }
    // Two taps of one key can meet on a generator, as taps 10 and 11 do with offset 24, and leave
    // two entries. Taking the first unused match keeps their list order, so the newer level is
    // written last.
    bool used[kPendingEntries] {};
    const int lead = ((n - 1) >> 3) + 1;
    for (int position = 0; position < n; ++position)
    {
        int match = 0;
        for (int j = 0; j < n; ++j)
            if (! used[j] && pendingList[(size_t) j].generator == positionGenerator[position])
            {
                match = j;
                break;
            }
        used[match] = true;
        const auto& entry = pendingList[(size_t) match];
        if (position == 0)
        {
            writeLevel (entry.generator, entry.level);
            continue;
        }
        // With n = 20, lead is 3: positions 1 to 4 go to the next slot due, 5 to 8 one to four
        // slots later, and the rest five later.
        const int ahead = std::min (5, std::max (0, position - (lead + 1)));
        auto& s = queue[(size_t) ((nextSlot + ahead) % kQueueSlots)];
        // A full slot is applied early to make room, so its changes arrive sooner instead of being
        // lost.
        if (s.count >= kQueueEntries)
            applySlot (s);
        s.entries[(size_t) s.count++] = { 1, entry.generator, entry.level };
    }
    pendingCount = 0;
}

void NordOrganVox::setDrawbars (const int* values)
{
    using namespace voxtables;
    for (int i = 0; i < 9; ++i)
    {
        const int v = std::clamp (values[i], 0, 8);
        if (v != drawbar[(size_t) i])
            setDrawbar (i, v);
    }
}

void NordOrganVox::setDrawbar (int index, int value)
{
    using namespace voxtables;
    if (index < 0 || index > 8)
        return;
    const int position = std::clamp (value, 0, 8);
    drawbar[(size_t) index] = position;
    // Index 7 only stores its position. Index 8 sets the blend target that output() glides
    // towards.
    if (index == 7)
        return;
    if (index == 8)
    {
        memory[words::balanceTarget].f = kMix[(size_t) position][0];
        memory[words::balanceTarget + 1].f = kMix[(size_t) position][1];
        return;
    }
    const auto& ranks = kSlotRanks[(size_t) index];
    for (int k = 0; k < ranks[0]; ++k)
        tapGain[ranks[(size_t) k + 1]] = kRankGain[(size_t) position];
    // Queued levels were computed with the old gains and would overwrite the new ones later.
    // Flushing them, oldest slot first, also brings the level words up to genLevel, so the
    // comparison below can skip unchanged generators.
    for (int k = 0; k < kQueueSlots; ++k)
        applySlot (queue[(size_t) ((nextSlot + k) % kQueueSlots)]);
    for (int k = 0; k < ranks[0]; ++k)
    {
        const int t = ranks[(size_t) k + 1];
        for (int g = 0; g < 96; ++g)
        {
            if (tapKeyCount[(size_t) g][(size_t) t] == 0)
                continue;
            const int32_t v = level (g);
            if (v != genLevel[(size_t) g])
            {
                genLevel[(size_t) g] = v;
                writeLevel (g, v);
            }
        }
    }
}

// Silences at once, past the queue, but keeps drawbar gains and running phases. The slots must be
// emptied too, or a queued level would sound with no key held.
void NordOrganVox::allNotesOff()
{
    using namespace voxtables;
    keyVelocity.fill (0);
    genCount.fill (0);
    genSum.fill (0);
    genLevel.fill (0);
    for (auto& row : tapKeyCount)
        row.fill (0);
    keyHeld.fill (0);
    for (int g = 0; g < 96; ++g)
        writeLevel (g, 0);
    for (auto& s : queue)
        s.count = 0;
    pendingCount = 0;
    nextSlot = 0;
    heldKeys = 0;
}

// Releases one slot every 120 passes, which is 240 frames or about 5.5 ms.
void NordOrganVox::tick()
{
    using namespace voxtables;
    const int old = passCounter++;
    if (old == 119)
    {
        passCounter = 0;
        applySlot (queue[(size_t) nextSlot]);
        nextSlot = (nextSlot + 1) % kQueueSlots;
    }
}

// out needs room for two samples. tick() comes first so that levels falling due are heard in this
// pass.
void NordOrganVox::renderPass (float* out)
{
    using namespace voxtables;
    tick();
    generator();
    output (out);
}

void NordOrganVox::generator()
{
    using namespace voxtables;
    auto& w = memory;
    const auto& c = coefficients;
    int32_t factors[2];
    for (int f = 0; f < 2; ++f)
    {
        auto& phase = w[words::vibratoPhase];
        // About 5.97 Hz; the unsigned phase wraps once per cycle.
        phase.u += 591267u;
        w[words::vibratoPhase + 1] = phase;
        const double tri = std::clamp (4.0 * (std::abs (phase.i / voxQ31) - 0.5), -1.0, 1.0);
        // Clamping around a shifted centre makes the sweep lopsided, from -0.83 to 0.99.
        const double lfo = std::clamp (tri - 0.08, -0.91, 0.91) + 0.08;
        const auto lfoQ31 = (int64_t) std::clamp (std::llround (lfo * voxQ31), (long long) INT32_MIN, (long long) INT32_MAX);
        const auto mod = (int32_t) ((lfoQ31 * w[words::vibratoDepth].i) >> 31);
        // Neutral pitch gives 2 * 2^30 - 2^31 = 0, leaving just the vibrato; the halving and added
        // 2^30 below turn that back into a factor.
        const auto modulated = (int32_t) (2u * (uint32_t) w[words::pitch].i - 0x80000000u + (uint32_t) mod);
        w[(size_t) (words::modulatedPitch + f)].i = modulated;
        factors[f] = (modulated >> 1) + (1 << 30);
    }
    // The top octave follows bend and vibrato through the second frame's modulated pitch, once per pass.
    const auto topFactor = (int64_t) w[words::topFactor].i;
    const int64_t factorTop = topFactor + ((topFactor * (int64_t) w[(size_t) (words::modulatedPitch + 1)].i) >> 31);
    const float k1 = w[words::sine].f, k3 = w[words::sine + 1].f, k5 = w[words::sine + 2].f, k7 = w[words::sine + 3].f;

    for (int f = 0; f < 2; ++f)
    {
        for (int g = 0; g < 84; ++g)
        {
            auto& ph = w[(size_t) (words::phases + g)];
            ph.u += (uint32_t) voxQ31Multiply (w[(size_t) (words::increments + g)].i, factors[f]);
            const float p = (float) ph.i * (float) (1.0 / voxQ31);
            // Folds the phase ramp into a triangle of +-0.5. Generator 0 has gain 3.2, reaches 1.6
            // and is clipped, while generator 83 peaks at 0.8. The clamp also keeps the lookup
            // within 512 words of curveCentre.
            const float x = std::abs (p) - 0.5f;
            const float y = std::clamp (x * c[(size_t) (words::shapingGain + g)].f, -1.0f, 1.0f);
            float shaped = w[(size_t) (words::curveCentre + (int) std::lround (y * 512.0f))].f;
            // The phase is within about +-0.5 here, so the factor runs from 0.8 to 1.0 and tilts
            // the negative half of the wave.
            if (g >= 12 && g < 48 && shaped <= 0.0f)
                shaped *= 0.9f + 0.2f * p;
            auto& previousIn = w[(size_t) (words::filterStates + 2 * g)].f;
            auto& previousOut = w[(size_t) (words::filterStates + 2 * g + 1)].f;
            const float* k = &c[(size_t) (words::filterCoefficients + 3 * g)].f;
            const float out = k[1] * shaped + k[0] * previousIn + k[2] * previousOut;
            previousIn = shaped;
            previousOut = out;
            w[(size_t) (words::generatorOutputs + g)].f = out;
        }

        // Partials are added into these words, so they start each frame at zero.
        for (int note = 0; note < 12; ++note)
            w[(size_t) (words::generatorOutputs + 84 + note)].f = 0.0f;
        for (int partial = 0; partial < 36; ++partial)
        {
            const auto increment = (uint32_t) (((int64_t) w[(size_t) (words::partialIncrements + partial)].i * factorTop) >> 31);
            auto& ph = w[(size_t) (words::partialPhases + partial)];
            ph.u += increment;
            const float x = std::abs ((float) ph.i * (float) (1.0 / 1073741824.0)) - 1.0f;
            const float x2 = x * x;
            const float value = w[(size_t) (words::partialGains + partial)].f * x * (k1 + x2 * (k3 + x2 * (k5 + x2 * k7)));
            int note = c[(size_t) (words::partialMap + partial)].i;
            if (note >= 12 || note < 0)
                note = 0;
            w[(size_t) (words::generatorOutputs + 84 + note)].f += value;
        }

        // The generators keep one frame: its level-weighted sum is taken here for output().
        float sum = 0.0f;
        for (int g = 0; g < 96; ++g)
        {
            const float lv = c[(size_t) (words::levels + g)].f;
            // Silent generators skip the sum, yet their phases still advance, so a new key joins a
            // wave already in motion.
            if (lv != 0.0f)
                sum += lv * w[(size_t) (words::generatorOutputs + g)].f;
        }
        frameSums[(size_t) f] = sum;
    }
}

void NordOrganVox::output (float* out)
{
    using namespace voxtables;
    auto& w = memory;
    const auto& c = coefficients;
    for (int f = 0; f < 2; ++f)
    {
        float x = frameSums[(size_t) f];
        float first = 0.0f;
        for (int s = 0; s < 3; ++s)
        {
            auto& previousIn = w[(size_t) (words::sectionStates + 2 * s)].f;
            auto& previousOut = w[(size_t) (words::sectionStates + 2 * s + 1)].f;
            const float y = c[(size_t) (words::sections + 3 * s)].f * x + c[(size_t) (words::sections + 3 * s + 1)].f * previousIn
                            + c[(size_t) (words::sections + 3 * s + 2)].f * previousOut;
            previousIn = x;
            previousOut = y;
            x = y;
            // The signal after the DC blocker alone is kept as the bright path.
            if (s == 0)
                first = y;
        }
        for (int k = 0; k < 2; ++k)
        {
            auto& current = w[(size_t) (words::balance + k)].f;
            const float target = w[(size_t) (words::balanceTarget + k)].f;
            // Steps of 0.001 per frame avoid a jump: 1.0 to 0.0 takes 1000 frames, about 23 ms,
            // and min or max stops exactly on the target.
            current = current < target ? std::min (target, current + 0.001f) : std::max (target, current - 0.001f);
        }
        out[f] = (w[words::balance + 1].f * first + w[words::balance].f * x) * 0.090075f * w[words::outputLevel].f;
    }
}

} // namespace belvarion::nord

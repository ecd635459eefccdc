/*
 * Plays a transistor combo organ in passes of two frames. Key events become slot levels and a bias
 * for each of four busses; the first bus takes effect at once and the other three wait in a ring
 * of queue slots. A pass first advances that ring, then runs the oscillators and their octave
 * stages, then sums the stages by bus level and filters the sums through six voices into the
 * output. Coefficients, filter states and voicing cells share one word memory, which reset reloads
 * from a constant image, so the index constants and that image must agree.
 */
#include "nord/engines/NordOrganFarfisa.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace belvarion::nord
{
namespace
{
// Levels and biases are integers with 2^23 as 1.0; phases and pitch factors use 2^31.
constexpr float farfLevelScale = 1.0f / 8388608.0f;
constexpr float farfQ31Scale = 1.0f / 2147483648.0f;
constexpr int farfKindLevel = 1;
constexpr int farfKindBias = 2;

// Slot of a key on a footage bus, and whether the key lies in the bus's direct range.
int farfSlot (int bus, int k, bool& direct)
{
    // Keys outside a bus's range fold back by octaves onto slots that direct keys also use. Key 60
    // takes slots 36, 48, 60 and 63 on the four busses; output reads the last bus four words
    // further on, at divider 67.
    direct = true;
    switch (bus)
    {
        case 0:
            if (k < 24) { direct = false; return k % 12; }
            if (k >= 121) { direct = false; return k - 48; }
            if (k >= 109) { direct = false; return k - 36; }
            return k - 24;
        case 1:
            if (k < 12) { direct = false; return k; }
            if (k >= 121) { direct = false; return k - 36; }
            if (k >= 109) { direct = false; return k - 24; }
            return k - 12;
        case 2:
            if (k >= 97) { direct = false; return 85 + (k - 97) % 12; }
            return k;
        default:
            if (k >= 90) { direct = false; return 81 + (k - 90) % 12; }
            return k + 3;
    }
}

constexpr int farfSlotCount[4] = { 85, 97, 97, 93 };

// Transposed direct form II on coefficients (b0 b1 b2 a1 a2) and two states.
float farfBiquad (const b3tables::Word* c, b3tables::Word* s, float x)
{
    const float y = c[0].f * x + s[0].f;
    // The first state needs the old second state, so the second is written last.
    s[0].f = c[1].f * x + s[1].f - c[3].f * y;
    s[1].f = c[2].f * x - c[4].f * y;
    return y;
}
} // namespace

NordOrganFarfisa::NordOrganFarfisa()
{
    using namespace farftables;
    reset();
}

void NordOrganFarfisa::reset()
{
    using namespace farftables;
    // Restores coefficients, phases and filter states together. The key function's lists need no
    // clearing, as each run rebuilds them and their counts before reading them.
    memory = kImageDM;
    levelMemory.fill (0.0f);
    keyLevel.fill (0);
    for (auto& b : busLevel)
        b.fill (0);
    keyHeld.fill (0);
    for (auto& s : queue)
    {
        s.count = 0;
        for (auto& e : s.entries)
            e = QueueEntry {};
    }
    tabMask = 0;
    nextSlot = scheduleRotation = passCounter = heldKeys = 0;
}

float NordOrganFarfisa::dividerOutput (int index, int frame) const
{
    using namespace farftables;
    return memory[(size_t) ((frame == 0 ? words::dividerFirst : words::dividerSecond) + index)].f;
}

void NordOrganFarfisa::setPitchFactor (int32_t q31)
{
    using namespace farftables;
    memory[words::pitch].i = q31;
}

void NordOrganFarfisa::setVibrato (bool on, int mode)
{
    using namespace farftables;
    const auto& v = kVibrato[(size_t) std::clamp (mode, 0, 3)];
    memory[words::vibratoRate].i = v.rate;
    // Switching off only zeroes the depth. The rate stays set, so the phase keeps running.
    memory[words::vibratoDepth].i = on ? v.depth : 0;
}

void NordOrganFarfisa::setTabs (unsigned mask)
{
    using namespace farftables;
    tabMask = mask & 0x1FFu;
    for (const auto& g : kVoiceGroup)
    {
        // Packs the group's own tabs into a row number, lowest tab first. For group mask 0x044,
        // tab mask 0x040 gives c = 2, so with two cells and base 8 the words 12 and 13 go to cells
        // 5 and 6. A group with mask 0 always uses row 0.
        int c = 0, bit = 0;
        for (int t = 0; t < 9; ++t)
            if ((g.tabMask >> t) & 1u)
                c |= (int) ((tabMask >> t) & 1u) << bit++;
        for (int n = 0; n < g.cellCount; ++n)
            memory[kVoiceCell[(size_t) (g.firstCell + n)]].f = kVoiceData[(size_t) (c * g.cellCount + g.dataBase + n)];
    }
}

void NordOrganFarfisa::keyDown (int key, int velocity)
{
    using namespace farftables;
    // A repeated key-down is ignored, which keeps heldKeys a true count. Velocity 0 is raised to 1
    // below and does not release the key.
    if (key < 0 || key > 127 || keyHeld[(size_t) key] != 0)
        return;
    keyHeld[(size_t) key] = 1;
    keyLevel[(size_t) key] = std::clamp (velocity, 1, 127) * 2048;
    ++heldKeys;
    keyFunction (key, true);
}

void NordOrganFarfisa::keyUp (int key)
{
    using namespace farftables;
    if (key < 0 || key > 127 || keyHeld[(size_t) key] == 0)
        return;
    // The flag must drop before the key function runs, so that the released key is left out. Its
    // level may stay, since levels are read only for held keys.
    keyHeld[(size_t) key] = 0;
    --heldKeys;
    keyFunction (key, false);
}

void NordOrganFarfisa::applyEntry (const QueueEntry& e)
{
    using namespace farftables;
    const float v = (float) e.value * farfLevelScale;
    // A bias entry carries slot -1, so the kind must be tested before the slot serves as an index.
    if (e.kind == farfKindLevel)
        levelMemory[(size_t) (kTable[e.bus] + e.slot)] = v;
    else
        memory[(size_t) kBias[e.bus]].f = v;
}

// Runs when the slot falls due, or early when it is full. Cancelled entries are skipped, and the
// zero count lets the slot be refilled.
void NordOrganFarfisa::applySlot (QueueSlot& s)
{
    using namespace farftables;
    for (int i = 0; i < s.count; ++i)
    {
        auto& e = s.entries[(size_t) i];
        if (e.pending != 0)
        {
            applyEntry (e);
            e.pending = 0;
        }
    }
    s.count = 0;
}

// Drops waiting values that a newer entry for the same target replaces. Otherwise an older level
// in a later slot would overwrite the newer one.
void NordOrganFarfisa::cancelPending (const QueueEntry& e)
{
    using namespace farftables;
    for (auto& s : queue)
        for (int i = 0; i < s.count; ++i)
        {
            auto& q = s.entries[(size_t) i];
            if (q.pending != 0 && q.kind == e.kind && q.bus == e.bus && q.slot == e.slot)
                q.pending = 0;
        }
}

void NordOrganFarfisa::keyFunction (int key, bool down)
{
    using namespace farftables;
    int64_t sums[4][97] {};
    int counts[4][97] {};
    int active[4] {};
    for (int k = 0; k < 128; ++k)
    {
        if (keyHeld[(size_t) k] == 0)
            continue;
        for (int bus = 0; bus < 4; ++bus)
        {
            bool direct;
            const int slot = farfSlot (bus, k, direct);
            // A folded key counts as active only if no lower held key already has its slot; a
            // direct key always counts.
            if (direct || counts[bus][slot] == 0)
                ++active[bus];
            sums[bus][slot] += keyLevel[(size_t) k];
            ++counts[bus][slot];
        }
    }

    for (int bus = 0; bus < 4; ++bus)
    {
        int n = 0;
        int64_t levelSum = 0;
        int nonZero = 0;
        for (int slot = 0; slot < farfSlotCount[bus]; ++slot)
        {
            // Keys sharing a slot are averaged, and levels fall as more keys sound. One key at
            // velocity 127 gives 260096 * 2 / 6 = 86698; two such keys in separate slots give
            // 520192 / 7 = 74313 each.
            const int32_t level = counts[bus][slot] == 0
                                      ? 0
                                      : (int32_t) (((sums[bus][slot] / counts[bus][slot]) * 2) / (active[bus] + 5));
            if (level != 0)
            {
                levelSum += level;
                ++nonZero;
            }
            // busLevel holds the newest target, not what sounds now, so an unchanged slot may
            // still have a valid entry waiting in the queue.
            if (level != busLevel[(size_t) bus][(size_t) slot])
            {
                busLevel[(size_t) bus][(size_t) slot] = level;
                lists[(size_t) bus][(size_t) n++] = { 1, (uint8_t) farfKindLevel, (uint8_t) bus, (int16_t) slot, level };
            }
        }
        const int32_t avg = nonZero > 0 ? (int32_t) (levelSum / nonZero) : 0;
        // Equals avg * -59 / 128 rounded down, taken in two parts: -30208 is 65536 * -59 / 128. An
        // average of 86698 gives -9755 - 30208 = -39963 for each active key.
        const int32_t bias = (((avg & 0xFFFF) * -59) >> 7) + (avg >> 16) * -30208;
        // The bias is listed even when no level changed, so a list holds between 1 and 98 entries,
        // the size of its array.
        lists[(size_t) bus][(size_t) n++] = { 1, (uint8_t) farfKindBias, (uint8_t) bus, -1, bias * active[bus] };
        listCounts[(size_t) bus] = n;
        for (int i = 0; i < n; ++i)
            cancelPending (lists[(size_t) bus][(size_t) i]);
    }

    scheduleRotation = (scheduleRotation + 1) % 8;
    const auto& row = kPattern[(size_t) scheduleRotation];
    int order[4];
    // Key 61 down takes the busses in the order 1, 2, 3, 0; key 61 up takes them as 0, 3, 2, 1.
    for (int i = 0; i < 4; ++i)
        order[i] = down ? (key + i) % 4 : (key + 3 - i) % 4;

    for (int i = 0; i < listCounts[(size_t) order[0]]; ++i)
        applyEntry (lists[(size_t) order[0]][(size_t) i]);

    int previous = 0;
    for (int i = 1; i < 4; ++i)
    {
        const int d = row[(size_t) i];
        // A row value of 1 means the next slot due. Row 0, 1, 2, 4 puts the waiting busses 0, 1
        // and 3 slots ahead. The largest value, 5, gives 4, which stays inside the ring of eight.
        const int ahead = std::max (previous, d <= 1 ? 0 : d - 1);
        previous = ahead;
        auto& s = queue[(size_t) ((nextSlot + ahead) % kQueueSlots)];
        const int bus = order[i];
        for (int e = 0; e < listCounts[(size_t) bus]; ++e)
        {
            // A full slot is applied early, so no entry is lost or written past the array.
            if (s.count >= kQueueEntries)
                applySlot (s);
            s.entries[(size_t) s.count++] = lists[(size_t) bus][(size_t) e];
        }
    }
}

// Clears the levels directly, without the queue. Zero counts are enough to drop waiting entries,
// since nothing past the count is read. Phases and filter states are kept, so the filters can
// still ring out.
void NordOrganFarfisa::allNotesOff()
{
    using namespace farftables;
    keyLevel.fill (0);
    keyHeld.fill (0);
    for (auto& b : busLevel)
        b.fill (0);
    levelMemory.fill (0.0f);
    for (int bus = 0; bus < 4; ++bus)
        memory[(size_t) kBias[(size_t) bus]].f = 0.0f;
    heldKeys = 0;
    for (auto& s : queue)
        s.count = 0;
    nextSlot = 0;
}

void NordOrganFarfisa::tick()
{
    using namespace farftables;
    const int old = passCounter++;
    // The counter runs from 0 to 119, so one queue slot falls due every 120 passes, or 240 frames.
    if (old == 119)
    {
        passCounter = 0;
        applySlot (queue[(size_t) nextSlot]);
        nextSlot = (nextSlot + 1) % kQueueSlots;
    }
}

void NordOrganFarfisa::renderPass (float* out)
{
    using namespace farftables;
    // The order matters: due levels go in first, and output reads the divider words that generator
    // writes.
    tick();
    generator();
    output (out);
}

void NordOrganFarfisa::generator()
{
    using namespace farftables;
    // Vibrato: a sine-shaped triangle modulates the pitch factor once per pass.
    auto& phase = memory[words::vibratoPhase];
    phase.u += (uint32_t) memory[words::vibratoRate].i;
    memory[words::vibratoPhase + 1] = phase;
    // The signed phase folds into a triangle between -1 and 1, which the odd polynomial then
    // shapes. Adding to the phase as unsigned lets it wrap at the end of a cycle.
    const float x = 2.0f * std::abs ((float) phase.i * farfQ31Scale) - 1.0f;
    const float x2 = x * x;
    const float shape = x * (memory[words::shape].f + x2 * (memory[words::shape + 2].f + x2 * memory[words::shape + 4].f));
    const double factorValue = (double) memory[words::pitch].i * farfQ31Scale
                               * (1.0 + (double) memory[words::vibratoDepth].i * farfQ31Scale * shape);
    // The clamp to 32 bits keeps the product with a 32-bit increment below within 64 bits.
    const auto factor = (int64_t) std::clamp (std::llround (factorValue * 2147483648.0),
                                              (long long) std::numeric_limits<int32_t>::min(),
                                              (long long) std::numeric_limits<int32_t>::max());

    for (int f = 0; f < 2; ++f)
    {
        auto* divider = &memory[(size_t) (f == 0 ? words::dividerFirst : words::dividerSecond)];
        // The decay below needs the frame before: for frame 0 that is the second frame of the last
        // pass, for frame 1 the first frame of this one.
        const auto* previous = &memory[(size_t) (f == 0 ? words::dividerSecond : words::dividerFirst)];
        int record = words::shaping;
        int osc = words::oscillators;
        for (int p = 0; p < 6; ++p)
        {
            const int stages = std::clamp (memory[(size_t) (words::stageCounts + p)].i, 0, 9);
            for (int m = 0; m < 2; ++m)
            {
                auto& ph = memory[(size_t) (osc + 2 + m)];
                ph.u += (uint32_t) (((int64_t) memory[(size_t) (osc + m)].i * factor) >> 31);
                uint32_t phi = ph.u;
                for (int k = 0; k < stages; ++k)
                {
                    // Doubling the copied phase raises the pitch by an octave per stage, and the
                    // bits lost are whole cycles. The stored phase itself moves once per frame.
                    if (k > 0)
                        phi = 2u * phi + (uint32_t) memory[(size_t) (osc + 4 + 2 * (k - 1) + m)].i;
                    const auto* r = &memory[(size_t) (record + 8 * k)];
                    const float y = std::clamp ((std::abs ((float) (int32_t) phi * farfQ31Scale) + r[m].f) * r[2 + m].f,
                                                -1.0f, 1.0f);
                    // The index counts semitones: stage k = 2 with p = 1 and m = 1 gives 24 + 2 +
                    // 1 = 27.
                    const int d = 12 * k + 2 * p + m;
                    const float z = previous[d].f * r[4 + m].f + y * r[6 + m].f;
                    // The output follows a rise of y at once, but a fall is held up by the
                    // decaying previous value.
                    divider[d].f = std::max (y, z);
                }
            }
            // Both areas are packed pair after pair, so the steps depend on the stage count: 8
            // stages take 64 shaping words and 4 + 14 = 18 oscillator words.
            record += 8 * stages;
            osc += 4 + 2 * (stages - 1);
        }
    }
}

void NordOrganFarfisa::output (float* out)
{
    using namespace farftables;
    using namespace farftables::words;
    auto w = [this] (int index) -> b3tables::Word& { return memory[(size_t) index]; };
    auto cell = [this] (int n) { return memory[kVoiceCell[(size_t) n]].f; };
    for (int f = 0; f < 2; ++f)
    {
        const auto* divider = &memory[(size_t) (f == 0 ? dividerFirst : dividerSecond)];
        float bus[4];
        for (int b = 0; b < 4; ++b)
        {
            float acc = memory[(size_t) kBias[(size_t) b]].f;
            const int offset = b == 3 ? 4 : 0;
            const float* levels = &levelMemory[(size_t) kTable[(size_t) b]];
            for (int s = 0; s < farfSlotCount[b]; ++s)
                if (levels[s] != 0.0f)
                    acc += levels[s] * divider[s + offset].f;
            bus[b] = acc;
        }
        const float g0 = cell (17) * bus[0], g1 = cell (18) * bus[1], g2 = cell (19) * bus[2];
        const float g3 = w (busThreeGain).f * bus[3];
        // m1 feeds only the first low-pass lane; m4 feeds everything that starts from voiced.
        const float m1 = w (mixOne).f * g0 + w (mixOne + 1).f * g1 + w (mixOne + 2).f * g2 + w (mixOne + 3).f * g3;
        const float m4 = g0 + g1 + w (mixFour).f * g2 + w (mixFour + 1).f * g3;

        float voiced = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            auto& st = w (onePoleState + k).f;
            st += w (onePoleK + k).f * (m4 - st);
            voiced += cell (13 + k) * st;
        }
        voiced *= 16.0f;

        // Low-pass lanes.
        float lane[4];
        for (int l = 0; l < 2; ++l)
        {
            float x = l == 0 ? 16.0f * m1 : voiced;
            for (int s = 0; s < 4; ++s)
            {
                auto& st = w (chainAStates + 4 * l + s).f;
                // Each stage subtracts its scaled input. With positive coefficients these four
                // stages keep the sign and the three of the second chain reverse it, which counts
                // when the lanes are summed.
                st = w (chainACoefficients + 2 * l).f * st - w (chainACoefficients + 2 * l + 1).f * x;
                x = st;
            }
            lane[l] = x;
            float y = voiced;
            for (int s = 0; s < 3; ++s)
            {
                auto& st = w (chainBStates + 3 * l + s).f;
                st = w (chainBCoefficients + 2 * l).f * st - w (chainBCoefficients + 2 * l + 1).f * y;
                y = st;
            }
            lane[2 + l] = y;
        }
        const int weightCells[4] = { 0, 1, 5, 6 };
        float chainSum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            auto& weight = w (chainWeights + k).f;
            chainSum += lane[k] * weight;
            // Closes 0.23 percent of the gap to the cell per frame, about half of it in 300
            // frames, so a tab change fades in. The weight is used before it moves.
            weight = cell (weightCells[k]) + (weight - cell (weightCells[k])) * 0.9977f;
        }

        // Voice 1: section and low-pass.
        const float x1 = chainSum * cell (7);
        auto& sectionState = w (voiceOneStates).f;
        const float y1 = sectionState + x1;
        // The state holds the cell times this output minus this input, which makes a high-pass
        // that blocks a constant input. Voice 6 and the output stage have the same form.
        sectionState = cell (8) * y1 - x1;
        auto& lowState = w (voiceOneStates + 1).f;
        lowState += cell (9) * (y1 - lowState);
        const float voice1 = lowState;

        // Voices 2 and 3: the first biquad chain in one of its two sets.
        float voice2 = 0.0f, voice3 = 0.0f;
        // Cell 11 acts as a switch, not a gain. The set that is not chosen does not run and keeps
        // its states until it is chosen again.
        const bool five = cell (11) != 0.0f;
        for (int l = 0; l < 2; ++l)
        {
            float x = voiced;
            const int sections = five ? 5 : 4;
            // Each section takes 5 coefficients and 2 states. Lane 1, section 2 of the
            // five-section set is section 7 overall, at 1229 + 35 = 1264 with states at 1279 + 14
            // = 1293.
            for (int s = 0; s < sections; ++s)
                x = five ? farfBiquad (&memory[(size_t) (setTwo + (l * 5 + s) * 5)], &memory[(size_t) (setTwoStates + (l * 5 + s) * 2)], x)
                         : farfBiquad (&memory[(size_t) (setOne + (l * 4 + s) * 5)], &memory[(size_t) (setOneStates + (l * 4 + s) * 2)], x);
            const float g = w (laneGains + (five ? 2 : 0) + l).f;
            (l == 0 ? voice2 : voice3) = x * g;
        }
        // Voices 4 and 5: the second biquad chain.
        float voice4 = 0.0f, voice5 = 0.0f;
        for (int l = 0; l < 2; ++l)
        {
            float x = voiced;
            for (int s = 0; s < 3; ++s)
                x = farfBiquad (&memory[(size_t) (chainTwo + (l * 3 + s) * 5)], &memory[(size_t) (chainTwoStates + (l * 3 + s) * 2)], x);
            (l == 0 ? voice4 : voice5) = x * w (laneGains + 4 + l).f;
        }
        // Voice 6: the 2 2/3' bus alone.
        const float x6 = g3 * w (voiceSix).f;
        auto& st6 = w (voiceSix + 2).f;
        float y6 = st6 + x6;
        st6 = w (voiceSix + 1).f * y6 - x6;
        for (int k = 0; k < 3; ++k)
        {
            auto& s = w (voiceSix + 6 + k).f;
            s += w (voiceSix + 3 + k).f * (y6 - s);
            y6 = s;
        }

        const float voices[6] = { voice1, voice2, voice3, voice4, voice5, y6 };
        // Entry k belongs to voices[k] and must match the order in which the mix weights lie in
        // memory.
        const int mixCells[6] = { 10, 2, 3, 4, 12, 20 };
        float mix = 0.0f;
        for (int k = 0; k < 6; ++k)
        {
            auto& weight = w (mixWeights + k).f;
            mix += voices[k] * weight;
            weight = cell (mixCells[k]) + (weight - cell (mixCells[k])) * 0.9977f;
        }

        const float xo = mix * w (outputGainIn).f;
        auto& so = w (outputState).f;
        const float yo = so + xo;
        so = w (outputCoefficient).f * yo - xo;
        auto& gain = w (outputGain).f;
        // Moves 1 percent of the way to the target per frame and, unlike the mix weights, moves
        // before it is used.
        gain = w (outputGainTarget).f + (gain - w (outputGainTarget).f) * 0.99f;
        out[f] = 2.0f * yo * gain * w (outputLevel).f;
    }
}

} // namespace belvarion::nord

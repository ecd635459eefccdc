/*
 * Plays the short transients that shape a key contact as it closes or opens, from a fixed pool of
 * slots. writeContact and startPercussionTrigger claim a slot and fill in its pattern, source,
 * level and destination; processSlots then moves each unpinned slot one step per call and adds its
 * product to an accumulator. Both sides share the slot records, the parameter words in memory and
 * the quietSlots cache, so rewriting a slot must also reset its cache entry. A contact's wheel sum
 * changes at once, and its transient has the opposite sign to smooth that step.
 */
#include "nord/engines/NordOrganB3.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace belvarion::nord
{
namespace
{
using namespace b3tables;

constexpr int contactManualBase[4] = { 24, 24, 0, 12 };
constexpr int contactManualRange[4] = { 80, 80, 56, 68 };
constexpr float contactLevelScale = 1.0f / 8388608.0f;
constexpr float contactQ31Scale = 1.0f / 2147483648.0f;
constexpr int32_t contactCounterBound = 2126008811;

int32_t contactAccumulator (int kind)
{
    return imageBAddress ((kind == 0 || kind == 2) ? layout::accumulatorA : layout::accumulatorB);
}
} // namespace

b3tables::Word& NordOrganB3::slotParameter (int slotIndex, int parameter)
{
    // The two slots of a pair keep their parameters interleaved.
    const int pair = slotIndex >> 1;
    return b (layout::slotParameters + pair * 2 * layout::slotParameterCount + parameter * 2 + (slotIndex & 1));
}

// Finished and dropped slots match too, since active is not tested, so a release can take over the
// slot its press used. A percussion trigger stores key and footage as -1, which keeps real
// contacts from matching it.
int NordOrganB3::findSlot (int kind, int key, int footage) const
{
    for (int k = 0; k < kSlotCount; ++k)
    {
        const auto& s = slots[(size_t) k];
        if (s.manualKind == kind && s.key == key && s.footage == footage)
            return k;
    }
    return -1;
}

// Takes the first slot whose end lies strictly before the clock. With none free it steals the slot
// that started last, the lowest index on a tie, so older transients keep running.
int NordOrganB3::allocateSlot() const
{
    for (int k = 0; k < kSlotCount; ++k)
        if (slots[(size_t) k].endTick < clock)
            return k;
    int latest = 0;
    for (int k = 1; k < kSlotCount; ++k)
        if (slots[(size_t) k].startTick > slots[(size_t) latest].startTick)
            latest = k;
    return latest;
}

void NordOrganB3::writeContact (Manual& manual, int key, int footage, int wheel, int amount, int delay)
{
    const int t = wheel - contactManualBase[manual.kind];
    if (t < 0 || t >= contactManualRange[manual.kind])
        return;
    // The sums take the signed amount before any slot logic, so they stay right even when the
    // transition is dropped below.
    manual.wheelSums[(size_t) t] += amount;
    manual.totalLevel += amount;

    int u = findSlot (manual.kind, key, footage);
    if (amount < 0 && u >= 0 && slots[(size_t) u].active && slots[(size_t) u].releasing == 0
        && clock < slots[(size_t) u].switchTick)
    {
        // The key went up before this contact closed: the closing transition is dropped, nothing opens.
        slotParameter (u, slotDestination).i = imageBAddress (layout::idle);
        slots[(size_t) u].active = false;
    }
    else
    {
        if (u < 0)
            u = allocateSlot();
        const int half = delay / 2;
        const PatternRecord* r;
        int patternBase;
        auto& s = slots[(size_t) u];
        if (amount >= 0)
        {
            downPatternIndex = (downPatternIndex + 1) % (int) kDownPatterns.size();
            r = &kDownPatterns[(size_t) downPatternIndex];
            patternBase = layout::closingPatterns;
            s.releasing = 0;
        }
        else
        {
            upPatternIndex = (upPatternIndex + 1) % (int) kUpPatterns.size();
            r = &kUpPatterns[(size_t) upPatternIndex];
            patternBase = layout::openingPatterns;
            s.releasing = 1;
        }
        quietSlots[(size_t) u] = QuietSlot {};
        allSlotsPinned = false;
        s.startTick = clock;
        // With a delay of 20 and a length of 16, the switch falls 10 ticks from now and the end
        // 26. The counter below starts at -18, stays clamped at the pattern's first position until
        // it reaches -7, and hits the last position, 7, on the 25th pass.
        s.switchTick = clock + half;
        s.endTick = clock + half + r->length;
        s.manualKind = manual.kind;
        s.key = key;
        s.footage = footage;
        slotParameter (u, slotMask).i = r->mask;
        slotParameter (u, slotShift).i = r->shift + 8;
        slotParameter (u, slotSource).i = imageBAddress (layout::wheelOutputs + 2 * wheel);
        slotParameter (u, slotCentre).i = imageBAddress (patternBase + r->start + r->length);
        slotParameter (u, slotCounter).i = -(half + r->length / 2);
        // A pattern value of 127 in the top byte is 127/128 of full scale, and 258/256 makes up
        // for that: the product is about 0.99994. The level is negated because the sums already
        // hold the new state: a closing transient subtracts until its pattern reaches 0, an
        // opening one adds the old level back while it decays.
        const auto scaled = (int32_t) (float) ((int64_t) amount * 258 / 256);
        slotParameter (u, slotLevel).f = (float) -scaled * contactLevelScale;
        slotParameter (u, slotLimit).i = r->length / 2 - 1;
        slotParameter (u, slotGain).f = 1.0f;
        slotParameter (u, slotDestination).i = contactAccumulator (manual.kind);
        s.active = true;
    }
    writeBusLevel (manual, t);
}

// Uses the same slots and closing patterns as a contact, but reads a constant source and feeds its
// own accumulator. There is no delay, so the counter starts one step before the first position.
// Velocity 0 counts as 1.
void NordOrganB3::startPercussionTrigger (int velocity)
{
    const int u = allocateSlot();
    downPatternIndex = (downPatternIndex + 1) % (int) kDownPatterns.size();
    const auto& r = kDownPatterns[(size_t) downPatternIndex];
    auto& s = slots[(size_t) u];
    quietSlots[(size_t) u] = QuietSlot {};
    allSlotsPinned = false;
    s.startTick = s.switchTick = clock;
    s.endTick = clock + r.length;
    s.manualKind = 1;
    s.key = -1;
    s.footage = -1;
    s.releasing = 0;
    slotParameter (u, slotSource).i = imageBAddress (layout::triggerConstant);
    slotParameter (u, slotCentre).i = imageBAddress (layout::closingPatterns + r.start + r.length);
    slotParameter (u, slotCounter).i = -(r.length / 2);
    slotParameter (u, slotLevel).f = (float) (std::clamp (velocity, 1, 127) * -258) * contactLevelScale;
    slotParameter (u, slotLimit).i = r.length / 2 - 1;
    slotParameter (u, slotMask).i = r.mask;
    slotParameter (u, slotShift).i = r.shift + 8;
    slotParameter (u, slotGain).f = 1.0f;
    slotParameter (u, slotDestination).i = imageBAddress (layout::accumulatorTrigger);
    s.active = true;
}

void NordOrganB3::processSlots()
{
    int pinned = 0;
    for (int k = 0; k < kSlotCount; ++k)
    {
        // A pinned slot adds nothing until it is written again, and writing it sets its level and counter afresh:
        // neither needs to move meanwhile.
        auto& quiet = quietSlots[(size_t) k];
        if (quiet.pinned)
        {
            ++pinned;
            continue;
        }
        auto& levelWord = slotParameter (k, slotLevel);
        levelWord.f = std::abs (slotParameter (k, slotGain).f) * levelWord.f;
        auto& counterWord = slotParameter (k, slotCounter);
        // Widened to 64 bits so that the increment cannot overflow before the clamp.
        int64_t counter = (int64_t) counterWord.i + 1;
        counter = std::min<int64_t> (counter, std::numeric_limits<int32_t>::max());
        counterWord.i = (int32_t) std::clamp<int64_t> (counter, -contactCounterBound, contactCounterBound);
        const int32_t limit = slotParameter (k, slotLimit).i;
        // std::clamp needs its bounds in order: a pattern length of 0 or 1 gives a limit of -1,
        // and both bounds then become 1.
        const int32_t position = std::clamp<int32_t> (counterWord.i, -limit, std::max (limit, -limit));
        const int32_t address = slotParameter (k, slotCentre).i + 2 * position;
        const auto mask = (uint32_t) slotParameter (k, slotMask).i;
        const int shift = slotParameter (k, slotShift).i & 31;

        // A pattern at 0 adds a signed zero to an accumulator that never holds -0: nothing changes. Only the
        // constant contact patterns are remembered that way.
        // A slot past the end of its pattern stays there (its counter only grows) until it is written again.
        const bool atEnd = counterWord.i >= std::max (limit, -limit);
        // The remembered address holds zero bits under this mask and shift, so a match saves the
        // reads. The slot is pinned once the counter can no longer move the address.
        if (quiet.address == address && quiet.mask == (int32_t) mask && quiet.shift == shift)
        {
            quiet.pinned = atEnd;
            continue;
        }
        const int32_t patternIndex = address - imageBAddress (0);
        if (patternIndex >= layout::closingPatterns && patternIndex + 1 < layout::masterPhases
            && ((readWord (address).u & mask) << shift) == 0 && ((readWord (address + 1).u & mask) << shift) == 0)
        {
            quiet = QuietSlot { address, (int32_t) mask, shift, atEnd };
            continue;
        }

        const int32_t source = slotParameter (k, slotSource).i;
        const int destination = resolve (slotParameter (k, slotDestination).i);
        const int destinationNext = resolve (slotParameter (k, slotDestination).i + 1);
        for (int f = 0; f < 2; ++f)
        {
            const auto pattern = (int32_t) ((readWord (address + f).u & mask) << shift);
            const float transient = levelWord.f * ((float) pattern * contactQ31Scale) * readWord (source + f).f;
            memory[(size_t) (f == 0 ? destination : destinationNext)].f += transient;
        }
    }
    memory[(size_t) kScratch].u = 0;
    // Slots pinned in this pass are counted from the next one on.
    allSlotsPinned = pinned == kSlotCount;
}

} // namespace belvarion::nord

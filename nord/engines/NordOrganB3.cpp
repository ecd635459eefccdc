/*
 * Turns key, drawbar and settings changes into the levels the tone generator reads from the
 * engine's word memory. A key goes from keyDown or keyUp to noteOn or noteOff, which count the
 * load on its wheels and pass each contact with an open drawbar to writeContact. Drawbar and mode
 * changes instead rebuild a manual's wheel sums from its held keys in recomputeManual. Sums plus
 * crosstalk from leakage become bus levels, and the manual's total level picks a compensation
 * value. bassMode decides which pair of manuals keys and drawbars reach, so held keys have to be
 * released before it changes.
 */
#include "nord/engines/NordOrganB3.h"
#include "dsp/ProcessorFeatures.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{
namespace
{
using namespace b3tables;

// Indexed by Manual::kind: the first wheel a manual's sums cover and how many wheels follow. Kinds
// 0 and 1 cover wheels 24 to 103, kind 2 wheels 0 to 55, kind 3 wheels 12 to 79. Entry t of
// wheelSums therefore stands for wheel base + t.
constexpr int b3ManualBase[4] = { 24, 24, 0, 12 };
constexpr int b3ManualRange[4] = { 80, 80, 56, 68 };
// Levels are added up as integers and scaled by 2^-23 only when written to the engine memory, so
// adding a contact and later taking it away leaves no rounding residue.
constexpr float b3LevelScale = 1.0f / 8388608.0f;

// Percussion levels by (soft, fast).
constexpr float b3PercussionLevel[2][2] = { { 0.3480413f, 0.5046598f }, { 0.080236316f, 0.116342664f } };
// The organ's level under normal (not soft) percussion.
constexpr float b3LevelUnderPercussion = 0.6999999f;
// The dry signal a chorus adds to the scanner's, and the scanner's level while the vibrato is on.
constexpr float b3ChorusDryMix = 0.6999999f;
constexpr float b3VibratoWet = 0.9999999f;
// The percussion envelope's recharge (always) and decay (slow, fast): multiplier, addend.
constexpr float b3Recharge[2] = { 0.99912f, 0.00088989735f };
// Read as x = multiplier * x + addend, the negative addend puts the resting point below zero (here
// about -2.29, from -2.2888184e-05 / 0.00001), so the envelope reaches zero in finite time instead
// of creeping towards it.
constexpr float b3SlowDecay[2] = { 0.99999f, -2.2888184e-05f };
constexpr float b3FastDecay[2] = { 0.9999399f, -5.4955482e-05f };

// Scanner taps per vibrato depth.
constexpr int b3VibratoTaps[3][9] = { { 0, 2, 4, 6, 8, 10, 12, 14, 16 },
                                      { 0, 2, 4, 6, 8, 12, 16, 20, 22 },
                                      { 0, 2, 8, 14, 18, 24, 30, 34, 36 } };
} // namespace

NordOrganB3::NordOrganB3()
{
    wideLanes = wideLanesAvailable();
    reset();
}

bool NordOrganB3::wideLanesAvailable()
{
#if BELVARION_B3_WIDE
    return belvarion::realtime::processorHasAvx2();
#else
    return false;
#endif
}

void NordOrganB3::useWideLanes (bool wide)
{
    // A request for wide lanes on a processor without them falls back to the baseline lanes.
    wideLanes = wide && wideLanesAvailable();
}

void NordOrganB3::reset()
{
    using namespace b3tables::layout;
    // The images come first: they overwrite the whole memory apart from the scratch word, so a
    // value written earlier would be lost, and the prepare calls below work from what they
    // contain.
    std::copy (kImageA.begin(), kImageA.end(), memory.begin());
    std::copy (kImageB.begin(), kImageB.end(), memory.begin() + kBOffset);
    std::copy (kImageC.begin(), kImageC.end(), memory.begin() + kCOffset);
    memory[(size_t) kScratch].u = 0;

    // Contacts per key, in order of kind. The counts must match the widths of the key tables that
    // keyWheel and keyLevel read for that kind.
    const int counts[4] = { 9, 2, 2, 6 };
    Manual* manuals[4] = { &upper, &percussion, &bassA, &bassB };
    for (int k = 0; k < 4; ++k)
    {
        *manuals[k] = Manual {};
        manuals[k]->kind = k;
        manuals[k]->footageCount = counts[k];
    }
    for (auto& s : slots)
        s = ContactSlot {};
    for (auto& q : quietSlots)
        q = QuietSlot {};
    allSlotsPinned = false;
    // The bus level words have just been replaced, so the copies that generator() multiplies with
    // must be taken again.
    busQuadsStale = true;
    prepareWheelShapes();
    prepareOutputLine (upperLine, upperHead, upperHistory, 32);
    prepareOutputLine (percussionLine, percussionHead, percussionHistory, 60);
    incrementsValid = false;
    wheelLoad.fill (0);
    upperDrawbars.fill (0);
    bassDrawbars.fill (0);
    permutationRow = downPatternIndex = upPatternIndex = 0;
    tickPhase = 0;
    clock = 100000;
    leakageMode = 2;
    // Mode 5 is the deepest chorus: 5 / 2 selects tap row 2 and the odd value adds the dry signal.
    // The tap and dry mix words written below have to agree with it, while the enable word stays
    // 0.
    vibratoMode = 5;
    percussionOn = percussionThird = percussionFast = percussionSoft = vibratoOn = false;
    a (mainUnderPercussion).f = 1.0f;
    a (vibratoEnable).f = 0.0f;
    a (chorusDryMix).f = b3ChorusDryMix;
    for (int k = 0; k < 9; ++k)
        a (scannerTaps + k).i = b3VibratoTaps[2][k];
    prepareScannerTaps();
    a (rechargeCoefficients).f = b3Recharge[0];
    a (rechargeCoefficients + 1).f = b3Recharge[1];
    a (decayCoefficients).f = b3SlowDecay[0];
    a (decayCoefficients + 1).f = b3SlowDecay[1];
    // The fresh Manual has all levels at zero. This opens contact 0, the choice that goes with
    // percussionThird being false.
    percussion.drawbarLevels[0] = 127;
    // Comes last because it needs the manuals' kinds, counts and drawbar levels. It follows
    // whichever bassMode was in force before the reset.
    applyDrawbars();
}

// Maps a processor address to an index in the one memory array, where the three images lie end to
// end. An address outside all three windows gives the scratch word, so the result is always a
// valid index.
int NordOrganB3::resolve (int32_t address) const
{
    if (address >= kImageAAddress && address < kImageAAddress + kImageASize)
        return address - kImageAAddress;
    if (address >= kImageBAddress && address < kImageBAddress + kImageBSize)
        return kBOffset + address - kImageBAddress;
    if (address >= kImageCAddress && address < kImageCAddress + kImageCSize)
        return kCOffset + address - kImageCAddress;
    return kScratch;
}

b3tables::Word NordOrganB3::readWord (int32_t address) const
{
    const int index = resolve (address);
    // The scratch word itself is not returned, so an unmapped address reads as zero whatever that
    // word holds.
    if (index == kScratch)
        return Word { 0.0f };
    return memory[(size_t) index];
}

float NordOrganB3::wheelGain (int wheel) const { return a (layout::wheelGain + wheel).f; }
float NordOrganB3::upperBusLevel (int slotIndex) const { return a (layout::upperBus + slotIndex).f; }
float NordOrganB3::percussionBusLevel (int slotIndex) const { return a (layout::percussionBus + slotIndex).f; }
float NordOrganB3::mainCompensation() const { return a (layout::mainCompensation).f; }
float NordOrganB3::percussionCompensation() const { return a (layout::percussionCompensation).f; }
float NordOrganB3::percussionEnvelope() const { return a (layout::envelopeValue).f; }
// The two frames of a wheel lie side by side: wheel 30, frame 1 is at offset 61.
float NordOrganB3::wheelSample (int wheel, int frame) const { return b (layout::wheelOutputs + 2 * wheel + frame).f; }

void NordOrganB3::setPitchFactor (int32_t q31)
{
    a (layout::pitchFactor).i = q31;
}

// Each kind has its own table. Neither key nor footage is checked here: callers keep key below
// kKeyCount and footage below the manual's footageCount.
int NordOrganB3::keyWheel (const Manual& manual, int key, int footage) const
{
    switch (manual.kind)
    {
        case 0: return kKeyWheelsA[(size_t) key][(size_t) footage];
        case 1: return kKeyWheelsB[(size_t) key][(size_t) footage];
        case 2: return kKeyWheelsC[(size_t) key][(size_t) footage];
        default: return kKeyWheelsD[(size_t) key][(size_t) footage];
    }
}

int NordOrganB3::keyLevel (const Manual& manual, int key, int footage) const
{
    switch (manual.kind)
    {
        case 0: return kKeyLevelsA[(size_t) key][(size_t) footage];
        case 1: return kKeyLevelsB[(size_t) key][(size_t) footage];
        case 2: return kKeyLevelsC[(size_t) key][(size_t) footage];
        default: return kKeyLevelsD[(size_t) key][(size_t) footage];
    }
}

void NordOrganB3::updateWheelGain (int wheel)
{
    // wheelLoad counts the key contacts resting on the wheel over all manuals, and kLoad turns
    // that count into the factor that scales the wheel's own step.
    const int factor = kLoad[wheelLoad[(size_t) wheel]];
    const int product = kWheelBase[(size_t) wheel] * (32640 - kWheelStep[(size_t) wheel] * factor);
    a (layout::wheelGain + wheel).f = (float) product * b3LevelScale;
}

void NordOrganB3::loadWheel (int wheel)
{
    // The count stops at 99, which keeps the index into kLoad bounded however many contacts share
    // a wheel.
    if (wheelLoad[(size_t) wheel] <= 98)
        ++wheelLoad[(size_t) wheel];
    updateWheelGain (wheel);
}

void NordOrganB3::unloadWheel (int wheel)
{
    if (wheelLoad[(size_t) wheel] != 0)
        --wheelLoad[(size_t) wheel];
    updateWheelGain (wheel);
}

void NordOrganB3::writeBusLevel (const Manual& manual, int slotIndex)
{
    // Kinds 0 and 2 share one bus and kinds 1 and 3 the other. This works because the normal and
    // bass manuals are not played at the same time; slotIndex counts from the manual's own base
    // wheel.
    const int bus = (manual.kind == 0 || manual.kind == 2) ? layout::upperBus : layout::percussionBus;
    a (bus + slotIndex).f = (float) (manual.wheelLeakage[(size_t) slotIndex] + manual.wheelSums[(size_t) slotIndex])
                            * b3LevelScale;
    busQuadsStale = true;
}

// A piecewise linear curve of 15 segments, each 2^23 wide, with a constant from 0x7800000 upwards.
// The top bits pick the segment and the rest is scaled by a shift: a total of 20,000,000 lies in
// segment 2 with remainder 3,222,784. The early return also keeps s within 0 to 14 for the tables.
float NordOrganB3::mainCompensationFor (uint32_t total)
{
    if (total >= 0x7800000u)
        return 0.998046875f;
    const uint32_t s = total >> 23;
    const int32_t v = (int32_t) ((total & 0x7FFFFFu) >> (-kCompMainShift[s])) + kCompMainOffset[s];
    return (float) v * b3LevelScale;
}

float NordOrganB3::percussionCompensationFor (uint32_t total)
{
    if (total >= 0x1E00000u)
        return 0.92181396484375f;
    const uint32_t s = total >> 21;
    const uint32_t f = total & 0x1FFFFFu;
    const int sh = kCompPercShift[s];
    // The segments are 2^21 wide here. Segment 0 shifts its remainder left and the others shift
    // right by the negated table value, so the sign of a table entry depends on its segment.
    const int32_t v = (int32_t) (s == 0 ? f << sh : f >> (-sh)) + kCompPercOffset[s];
    return (float) v * b3LevelScale;
}

void NordOrganB3::recomputeCompensation (const Manual& manual)
{
    const auto total = (uint32_t) manual.totalLevel;
    if (manual.kind == 1)
        a (layout::percussionCompensation).f = percussionCompensationFor (total);
    else if (manual.kind == 3)
        a (layout::percussionCompensation).f = mainCompensationFor (total);
    else
        a (layout::mainCompensation).f = mainCompensationFor (total);
}

void NordOrganB3::keyDown (int key, int velocity)
{
    if (key < 0 || key >= kKeyCount)
        return;
    if (bassMode)
    {
        noteOn (bassA, key, velocity, 0);
        noteOn (bassB, key, velocity, 0);
        leakage (bassA);
        leakage (bassB);
        return;
    }
    noteOn (upper, key, velocity, 0);
    if (percussionOn)
    {
        // Only the first key of a phrase triggers the percussion; keys added while another is held
        // do not. The test has to come before noteOn, which raises heldKeys.
        if (percussion.heldKeys == 0)
        {
            startPercussionTrigger (velocity);
            a (layout::envelopeState).f = 0.0f;
        }
        noteOn (percussion, key, velocity, 100);
    }
    leakage (upper);
    leakage (percussion);
}

void NordOrganB3::keyUp (int key)
{
    if (key < 0 || key >= kKeyCount)
        return;
    if (bassMode)
    {
        noteOff (bassA, key);
        noteOff (bassB, key);
        leakage (bassA);
        leakage (bassB);
        return;
    }
    noteOff (upper, key);
    if (percussionOn)
    {
        noteOff (percussion, key);
        // The envelope state goes back to 1 only when the last percussion key is up, matching the
        // single trigger in keyDown.
        if (percussion.heldKeys == 0)
            a (layout::envelopeState).f = 1.0f;
    }
    leakage (upper);
    leakage (percussion);
}

void NordOrganB3::noteOn (Manual& manual, int key, int velocity, int delayBase)
{
    if (manual.keyIsDown[(size_t) key] == 0)
    {
        const int vel = std::clamp (velocity, 1, 127);
        manual.keyVelocity[(size_t) key] = (uint8_t) vel;
        int written = 0;
        for (int j = 0; j < manual.footageCount; ++j)
        {
            // Kind 0 closes its contacts in an order taken from the current permutation row; the
            // other kinds go in table order.
            const int contact = manual.kind == 0 ? kPermutations[(size_t) permutationRow][(size_t) j] : j;
            const int wheel = keyWheel (manual, key, contact);
            // A wheel is loaded even when its drawbar is closed. noteOff unloads on the same
            // terms, so the counts stay balanced if a drawbar moves while the key is held.
            loadWheel (wheel);
            if (manual.drawbarLevels[(size_t) contact] != 0)
            {
                // With drawbar level 127, velocity 127 and a key level of 64, the bracket gives
                // 8128 >> 4 = 508 and the amount is 64516. noteOff and recomputeManual repeat this
                // expression exactly; a different rounding in one of them would leave a remainder
                // in the sums.
                const int amount = manual.drawbarLevels[(size_t) contact] * ((vel * keyLevel (manual, key, contact)) >> 4);
                // The delay is picked by the number of contacts written so far, not by j, so
                // closed drawbars leave no gaps in the delay pattern.
                writeContact (manual, key, contact, wheel, amount,
                              delayBase + kDownDelays[(size_t) permutationRow][(size_t) written]);
                ++written;
            }
        }
        ++manual.heldKeys;
        manual.keyIsDown[(size_t) key] = 1;
    }
    recomputeCompensation (manual);
    // Runs through rows 0 to 16 and back to 0. It moves on at every call, even for a key already
    // down, so a press that reaches two manuals advances it twice.
    permutationRow = permutationRow > 15 ? 0 : permutationRow + 1;
}

void NordOrganB3::noteOff (Manual& manual, int key)
{
    if (manual.keyIsDown[(size_t) key] != 0)
    {
        // The velocity stored at key down is used, so the amount taken away equals the amount
        // added.
        const int vel = manual.keyVelocity[(size_t) key];
        int released = 0;
        for (int c = 0; c < manual.footageCount; ++c)
        {
            const int wheel = keyWheel (manual, key, c);
            if (manual.drawbarLevels[(size_t) c] != 0)
            {
                const int amount = manual.drawbarLevels[(size_t) c] * ((vel * keyLevel (manual, key, c)) >> 4);
                writeContact (manual, key, c, wheel, -amount, kUpDelays[(size_t) released]);
                ++released;
            }
            unloadWheel (wheel);
        }
        --manual.heldKeys;
        manual.keyIsDown[(size_t) key] = 0;
    }
    recomputeCompensation (manual);
}

// Silences a manual at once, without contact release patterns: wheel loads are given back key by
// key, then sums, leakage and total are cleared and the manual's contact slots are freed.
void NordOrganB3::dropManual (Manual& manual)
{
    for (int key = 0; key < kKeyCount; ++key)
    {
        if (manual.keyIsDown[(size_t) key] == 0)
            continue;
        for (int c = 0; c < manual.footageCount; ++c)
            unloadWheel (keyWheel (manual, key, c));
        manual.keyIsDown[(size_t) key] = 0;
    }
    manual.heldKeys = 0;
    manual.wheelSums.fill (0);
    manual.wheelLeakage.fill (0);
    manual.totalLevel = 0;
    for (int k = 0; k < kSlotCount; ++k)
    {
        auto& s = slots[(size_t) k];
        if (s.active && s.manualKind == manual.kind)
        {
            // Clearing active changes only the key-side record. The slot's words in the engine
            // memory need their destination moved to the idle word as well.
            slotParameter (k, slotDestination).i = imageBAddress (layout::idle);
            s.active = false;
            s.endTick = 0;
        }
    }
    for (int t = 0; t < 80; ++t)
        writeBusLevel (manual, t);
    recomputeCompensation (manual);
}

void NordOrganB3::applyDrawbars()
{
    // The two bass drawbars, each 0 to 8, select one of 81 records: positions 8 and 3 give record
    // 75. Its first two levels belong to bassA and the next six to bassB.
    const auto& record = kBassGain[(size_t) (9 * bassDrawbars[0] + bassDrawbars[1])];
    bassA.drawbarLevels[0] = record[0];
    bassA.drawbarLevels[1] = record[1];
    for (int j = 0; j < 6; ++j)
        bassB.drawbarLevels[(size_t) j] = record[(size_t) (2 + j)];
    if (bassMode)
    {
        recomputeManual (bassA);
        recomputeManual (bassB);
        return;
    }
    for (int i = 0; i < 9; ++i)
        upper.drawbarLevels[(size_t) i] = kDrawbarGain[upperDrawbars[(size_t) i]];
    recomputeManual (upper);
    recomputeManual (percussion);
}

// Rebuilds the sums and the total from the held keys rather than adjusting them, so it can follow
// any change of drawbar levels. Closed drawbars and wheels outside the manual's range add nothing.
void NordOrganB3::recomputeManual (Manual& manual)
{
    const int base = b3ManualBase[manual.kind];
    const int range = b3ManualRange[manual.kind];
    manual.wheelSums.fill (0);
    manual.totalLevel = 0;
    for (int key = 0; key < kKeyCount; ++key)
    {
        if (manual.keyIsDown[(size_t) key] == 0)
            continue;
        const int vel = manual.keyVelocity[(size_t) key];
        for (int c = 0; c < manual.footageCount; ++c)
        {
            if (manual.drawbarLevels[(size_t) c] == 0)
                continue;
            const int t = keyWheel (manual, key, c) - base;
            if (t < 0 || t >= range)
                continue;
            const int amount = manual.drawbarLevels[(size_t) c] * ((vel * keyLevel (manual, key, c)) >> 4);
            manual.wheelSums[(size_t) t] += amount;
            manual.totalLevel += amount;
        }
    }
    for (int t = 0; t < range; ++t)
        writeBusLevel (manual, t);
    recomputeCompensation (manual);
    // Has to follow the rebuilt sums, since leakage is worked out from them; it then rewrites just
    // the bus levels whose leakage changed.
    leakage (manual);
}

// For each wheel from 24 up, weights the manual's wheel sums with that wheel's crosstalk column.
// The result is kept apart from wheelSums, so leakage never feeds further leakage, and mode 0 sets
// it to zero.
void NordOrganB3::leakage (Manual& manual)
{
    const int base = b3ManualBase[manual.kind];
    const int range = b3ManualRange[manual.kind];
    const int end = base + (manual.kind < 2 ? 79 : range);
    for (int w = 24; w < end; ++w)
    {
        int32_t value = 0;
        if (leakageMode != 0)
        {
            // Mode 1 starts 12 entries below the wheel's own, or at entry 0 near the bottom. For
            // wheel 50 of kind 0, w - base is 26 and the sum starts at entry 14. Other nonzero
            // modes take in the whole range.
            const int j0 = leakageMode == 1 ? std::max (w - base, 12) - 12 : 0;
            // Summed in 64 bits, because up to 80 products of a table value and a level sum can
            // exceed 32 bits before the shift brings them down.
            int64_t sum = 0;
            for (int j = j0; j < range; ++j)
                sum += (int64_t) kCrosstalk[(size_t) (j + base)][(size_t) (w - 24)] * manual.wheelSums[(size_t) j];
            value = (int32_t) (sum >> (leakageMode == 1 ? 14 : 12));
        }
        const int t = w - base;
        if (value != manual.wheelLeakage[(size_t) t])
        {
            manual.wheelLeakage[(size_t) t] = value;
            writeBusLevel (manual, t);
        }
    }
}

void NordOrganB3::applySettings (uint64_t settingsWord, const int* drawbars)
{
    using namespace b3tables::layout;
    auto bit = [settingsWord] (int n) { return ((settingsWord >> n) & 1u) != 0; };

    const bool newBassMode = bit (44);
    if (newBassMode != bassMode)
    {
        // keyUp picks its manuals by bassMode, so held keys are released while the old mode still
        // stands. After the switch their noteOff would go to the wrong pair and the keys would
        // stay down.
        for (int key = 0; key < kKeyCount; ++key)
            if (upper.keyIsDown[(size_t) key] || percussion.keyIsDown[(size_t) key] || bassA.keyIsDown[(size_t) key]
                || bassB.keyIsDown[(size_t) key])
                keyUp (key);
        bassMode = newBassMode;
    }

    // A reset leaves mode 2, so the first settings word after it switches to mode 1 and works the
    // leakage out again for the manuals in use.
    if (leakageMode != 1)
    {
        leakageMode = 1;
        leakage (bassMode ? bassA : upper);
        leakage (bassMode ? bassB : percussion);
    }

    // Wheels under load got their gain from loadWheel or unloadWheel. The idle ones may still hold
    // the value copied from the image at reset, so they are brought up to date here.
    for (int w = 0; w < kWheelCount; ++w)
        if (wheelLoad[(size_t) w] == 0)
            updateWheelGain (w);

    const bool wasOn = percussionOn;
    percussionOn = bit (36);
    percussionThird = bit (37);
    percussionFast = bit (38);
    percussionSoft = bit (39);
    a (rechargeCoefficients).f = b3Recharge[0];
    a (rechargeCoefficients + 1).f = b3Recharge[1];
    a (decayCoefficients).f = (percussionFast ? b3FastDecay : b3SlowDecay)[0];
    a (decayCoefficients + 1).f = (percussionFast ? b3FastDecay : b3SlowDecay)[1];
    if (percussionOn)
    {
        a (percussionLevel).f = b3PercussionLevel[percussionSoft ? 1 : 0][percussionFast ? 1 : 0];
        a (mainUnderPercussion).f = percussionSoft ? 1.0f : b3LevelUnderPercussion;
        a (layout::percussionSoft).f = percussionSoft ? 1.0f : 0.0f;
    }
    else
    {
        a (mainUnderPercussion).f = 1.0f;
        // With percussion off, keyUp no longer reaches this manual, so keys still held would keep
        // their levels and wheel loads for good unless dropped now.
        if (wasOn)
            dropManual (percussion);
    }

    // The percussion manual has two contacts and exactly one is open. Held keys load the wheels of
    // both, so moving the choice needs only the sums rebuilt, which applyDrawbars does.
    percussion.drawbarLevels[0] = percussionThird ? 0 : 127;
    percussion.drawbarLevels[1] = percussionThird ? 127 : 0;

    // upperDrawbars and bassDrawbars still hold the previous positions here; the second call below
    // brings in the new ones.
    applyDrawbars();

    vibratoOn = bit (40);
    // Three bits can hold up to 7, so 6 and 7 are taken as 5. Half the mode is the depth row and
    // an odd mode is a chorus: mode 3 gives row 1 with the dry signal added.
    vibratoMode = std::min (5, (int) ((settingsWord >> 41) & 7u));
    for (int k = 0; k < 9; ++k)
        a (scannerTaps + k).i = b3VibratoTaps[vibratoMode / 2][k];
    // The tap reads are derived from the tap words, so they must be worked out again after every
    // write to those words.
    prepareScannerTaps();
    a (chorusDryMix).f = (vibratoMode & 1) != 0 ? b3ChorusDryMix : 0.0f;
    a (vibratoEnable).f = vibratoOn ? b3VibratoWet : 0.0f;

    for (int i = 0; i < 9; ++i)
        upperDrawbars[(size_t) i] = (uint8_t) std::clamp (drawbars != nullptr ? drawbars[i] : 0, 0, 8);
    bassDrawbars[0] = upperDrawbars[0];
    bassDrawbars[1] = upperDrawbars[1];
    applyDrawbars();
}

} // namespace belvarion::nord

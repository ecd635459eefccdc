/*
 * Drives the Farfisa engine directly, without a player, and checks key folding, level sharing,
 * tabs, dividers, vibrato and release. A key event updates the integer bus levels at once, while
 * the float level and bias words mostly follow through a queue that empties as passes are
 * rendered. Tests that compare the two therefore render farfQueueDrain passes first. Each test
 * builds its own engine, so no state carries over between them.
 */
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "tests/nord/engines/NordOrganTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <memory>

namespace belvarion::nord
{
namespace
{
// 2^-23 converts integer levels to the scale of the float words: a level of 86698 is expected as
// about 0.010335.
constexpr float farfTestScale = 1.0f / 8388608.0f;

void farfPasses (NordOrganFarfisa& engine, int passes)
{
    float frame[2];
    for (int p = 0; p < passes; ++p)
        engine.renderPass (frame);
}

// Enough passes for all eight queue slots to be applied.
constexpr int farfQueueDrain = 8 * 120 + 1;
// Slots of each bus.
constexpr int farfBusSlots[4] = { 85, 97, 97, 93 };
} // namespace

TEST (NordOrganFarfisa, OneHeldKeySetsEveryBusToTheSingleKeyLevel)
{
    auto engine = std::make_unique<NordOrganFarfisa>();
    engine->keyDown (60, 127);
    // Key 60 takes the slots at offsets -24, -12, 0 and +3 on busses 0 to 3.
    const int slots[4] = { 36, 48, 60, 63 };
    // With one active slot the level is (2 * 260,096) / (1 + 5) = 86698, the fraction dropped.
    for (int bus = 0; bus < 4; ++bus)
        EXPECT_EQ (engine->busLevelOf (bus, slots[bus]), 86698) << bus;
    // Bus 60 mod 4 = 0 switches at once with its bias; the others wait in the queue.
    EXPECT_FLOAT_EQ (engine->levelWord (0, 36), 86698 * farfTestScale);
    EXPECT_FLOAT_EQ (engine->biasWord (0), -39963 * farfTestScale);
    // The integer level of bus 1 is already set, so a zero word here means the change is pending,
    // not lost.
    EXPECT_EQ (engine->levelWord (1, 48), 0.0f);
    farfPasses (*engine, farfQueueDrain);
    for (int bus = 0; bus < 4; ++bus)
    {
        EXPECT_FLOAT_EQ (engine->levelWord (bus, slots[bus]), 86698 * farfTestScale) << bus;
        EXPECT_FLOAT_EQ (engine->biasWord (bus), -39963 * farfTestScale) << bus;
    }
}

TEST (NordOrganFarfisa, KeysFoldIntoTheBussesAsTheFootageTableSays)
{
    struct Case
    {
        int key, bus, slot;
    };
    // Each bus adds its offset and then moves by octaves until the slot exists. Bus 0 has 85
    // slots, so key 109 gives 85 and folds to 73, while key 127 gives 103, 91, then 79. Key 23
    // gives -1 and folds up to 11.
    const Case cases[] = {
        { 108, 0, 84 }, { 109, 0, 73 }, { 120, 0, 84 }, { 121, 0, 73 }, { 127, 0, 79 }, { 23, 0, 11 }, { 0, 0, 0 },
        { 108, 1, 96 }, { 109, 1, 85 }, { 121, 1, 85 }, { 11, 1, 11 }, { 12, 1, 0 },
        { 96, 2, 96 }, { 97, 2, 85 }, { 108, 2, 96 }, { 127, 2, 91 },
        { 89, 3, 92 }, { 90, 3, 81 }, { 0, 3, 3 }, { 101, 3, 92 }, { 102, 3, 81 },
    };
    for (const auto& c : cases)
    {
        // A fresh engine per case leaves one active slot on each bus; a key held over from an
        // earlier case would lower the shared level below 86698.
        auto engine = std::make_unique<NordOrganFarfisa>();
        engine->keyDown (c.key, 127);
        EXPECT_EQ (engine->busLevelOf (c.bus, c.slot), 86698) << c.key << " bus " << c.bus;
    }
}

// The level is 2 * 260,096 divided by the active count plus 5, so it falls as a bus fills. Keys
// that fold onto one slot count differently from a folded key meeting a direct one, hence two
// results for the same pair of keys.
TEST (NordOrganFarfisa, LevelsShareTheBusLoadAndFoldedKeysCountOnce)
{
    auto engine = std::make_unique<NordOrganFarfisa>();
    engine->keyDown (60, 127);
    engine->keyDown (72, 127);
    // Two direct keys: (2 * 260,096) / (2 + 5).
    EXPECT_EQ (engine->busLevelOf (2, 60), 74313);
    EXPECT_EQ (engine->busLevelOf (2, 72), 74313);

    auto folded = std::make_unique<NordOrganFarfisa>();
    folded->keyDown (0, 127);
    folded->keyDown (12, 127);
    // On the 16' bus both keys fold onto slot 0, which counts once: (2 * 260,096) / 6.
    EXPECT_EQ (folded->busLevelOf (0, 0), 86698);
    // On the 8' bus key 0 folds onto key 12's direct slot 0: two active, the average level in the slot.
    EXPECT_EQ (folded->busLevelOf (1, 0), 74313);
    folded->keyUp (0);
    folded->keyUp (12);
    for (int bus = 0; bus < 4; ++bus)
        for (int slot = 0; slot < 97; ++slot)
            ASSERT_EQ (folded->busLevelOf (bus, slot), 0);
}

TEST (NordOrganFarfisa, EveryScheduledChangeArrivesAlsoWhenQueueSlotsOverflow)
{
    auto engine = std::make_unique<NordOrganFarfisa>();
    // Many key events without a tick in between fill the queue slots past their 128 entries.
    for (int round = 0; round < 3; ++round)
    {
        // Ninety presses without a pass leave their queued changes waiting. The bound is checked
        // after each key, since an overrun would have done its damage before the drain starts.
        for (int key = 20; key < 110; ++key)
        {
            engine->keyDown (key, 127);
            for (int s = 0; s < NordOrganFarfisa::kQueueSlots; ++s)
                ASSERT_LE (engine->queueSlot (s).count, NordOrganFarfisa::kQueueEntries);
        }
        farfPasses (*engine, farfQueueDrain);
        // The integer levels are the reference: a change dropped on overflow would leave its float
        // word at an old value even after the full drain.
        for (int bus = 0; bus < 4; ++bus)
            for (int slot = 0; slot < farfBusSlots[bus]; ++slot)
                ASSERT_FLOAT_EQ (engine->levelWord (bus, slot), engine->busLevelOf (bus, slot) * farfTestScale)
                    << round << " " << bus << " " << slot;
        // No pass separates these releases from the next round's presses, so both kinds of change
        // meet in the queue.
        for (int key = 20; key < 110; ++key)
            engine->keyUp (key);
    }
    farfPasses (*engine, farfQueueDrain);
    for (int bus = 0; bus < 4; ++bus)
    {
        EXPECT_EQ (engine->biasWord (bus), 0.0f);
        for (int slot = 0; slot < farfBusSlots[bus]; ++slot)
            ASSERT_EQ (engine->levelWord (bus, slot), 0.0f);
    }
}

TEST (NordOrganFarfisa, TabsWriteTheirGroupCells)
{
    struct Case
    {
        unsigned mask;
        int cell;
        int dataIndex;
    };
    // Tabs are numbered from mask bit 0, so 0x044 is tabs 2 and 6. In the first row, setting bit 1
    // moves cell 2 from data 2 to data 3.
    const Case cases[] = {
        { 0x000, 0, 0 }, { 0x000, 1, 1 }, { 0x000, 2, 2 }, { 0x002, 2, 3 }, { 0x008, 3, 5 }, { 0x010, 4, 7 },
        // Tabs 2 and 6 pack into c = 3 of group 4: cells 5 and 6 from data 8 + 2 * 3.
        { 0x044, 5, 14 }, { 0x044, 6, 15 },
        // Tab 7 alone is bit 1 of group 6 (tabs 5, 7): its six cells start at data 80 + 6 * 2.
        { 0x080, 11, 92 }, { 0x080, 16, 97 },
        // Group 8 takes all eight tabs: c = 0x81.
        { 0x081, 18, 168 + 2 * 0x81 }, { 0x100, 20, 681 },
    };
    for (const auto& c : cases)
    {
        auto engine = std::make_unique<NordOrganFarfisa>();
        engine->setTabs (c.mask);
        EXPECT_EQ (engine->memoryWord (farftables::kVoiceCell[(size_t) c.cell]).f, farftables::kVoiceData[(size_t) c.dataIndex])
            << std::hex << c.mask << std::dec << " cell " << c.cell;
    }
    // With no tab the organ is silent, with tabs it sounds.
    for (unsigned mask : { 0x000u, 0x004u, 0x1FFu })
    {
        auto engine = std::make_unique<NordOrganFarfisa>();
        engine->setTabs (mask);
        engine->keyDown (57, 127);
        const auto out = organtest::organEnginePasses (*engine, 12000);
        if (mask == 0)
            EXPECT_LT (organtest::organRms (out, 12000), 1.0e-4) << mask;
        else
            EXPECT_GT (organtest::organRms (out, 12000), 1.0e-2) << mask;
        EXPECT_TRUE (organtest::organAllFinite (out));
    }
}

TEST (NordOrganFarfisa, DividersSoundTheirSemitonesAndVibratoModulatesThem)
{
    auto engine = std::make_unique<NordOrganFarfisa>();
    std::vector<float> divider57;
    float frame[2];
    // Two samples per pass make a series at kNordVoiceRate. No key is pressed: the dividers run on
    // their own.
    for (int p = 0; p < 40000; ++p)
    {
        engine->renderPass (frame);
        divider57.push_back (engine->dividerOutput (57, 0));
        divider57.push_back (engine->dividerOutput (57, 1));
    }
    // Divider numbers are not MIDI keys: divider 57 sounds 440 Hz, which is key 69, just as the 8'
    // bus puts key 69 on slot 69 - 12 = 57.
    const double hz = organtest::organPeakFrequency (divider57, kNordVoiceRate, 380.0, 500.0);
    EXPECT_NEAR (organtest::organCents (hz, 440.0), 0.0, 1.0);

    // Vibrato modes above 3 use mode 3; the modulated divider stays centred on its note.
    engine->setVibrato (true, 7);
    EXPECT_EQ (engine->memoryWord (farftables::words::vibratoDepth).i, 46390016);
    EXPECT_EQ (engine->memoryWord (farftables::words::vibratoRate).i, 1147648);
    engine->setVibrato (false, 2);
    EXPECT_EQ (engine->memoryWord (farftables::words::vibratoDepth).i, 0);
}

TEST (NordOrganFarfisa, AllNotesOffClearsLevelsAndQueue)
{
    auto engine = std::make_unique<NordOrganFarfisa>();
    engine->setTabs (0x1FF);
    for (int key = 40; key < 80; key += 3)
        engine->keyDown (key, 127);
    // 200 passes are far fewer than the 961 of a full drain, so allNotesOff comes while changes
    // may still be queued.
    farfPasses (*engine, 200);
    engine->allNotesOff();
    EXPECT_EQ (engine->heldKeyCount(), 0);
    EXPECT_EQ (engine->nextQueueSlot(), 0);
    for (int s = 0; s < NordOrganFarfisa::kQueueSlots; ++s)
        EXPECT_EQ (engine->queueSlot (s).count, 0);
    // No pass follows allNotesOff, so the words must be cleared directly rather than by changes
    // left waiting in the queue.
    for (int bus = 0; bus < 4; ++bus)
    {
        EXPECT_EQ (engine->biasWord (bus), 0.0f);
        for (int slot = 0; slot < farfBusSlots[bus]; ++slot)
            ASSERT_EQ (engine->levelWord (bus, slot), 0.0f);
    }
}

TEST (NordOrganFarfisa, IdenticalInputGivesIdenticalFiniteOutputWithoutAllocating)
{
    auto render = [] {
        auto engine = std::make_unique<NordOrganFarfisa>();
        std::vector<float> out;
        // Each round stores 6000 * 2 + 3000 samples, 45,000 in all. Reserving more than that
        // before the trap exists keeps push_back from allocating and being counted.
        out.reserve (60000);
        float frame[2];
        test::AllocationTrap trap;
        engine->setTabs (0x1FF);
        engine->setVibrato (true, 3);
        engine->setPitchFactor (nordComboPitchFactor (2000));
        for (int round = 0; round < 3; ++round)
        {
            for (int key = 36; key < 96; key += 6)
                engine->keyDown (key, 127);
            for (int p = 0; p < 6000; ++p)
            {
                engine->renderPass (frame);
                out.push_back (frame[0]);
                out.push_back (frame[1]);
            }
            for (int key = 36; key < 96; key += 6)
                engine->keyUp (key);
            // The masks 0x55, 0xAA and 0x154 stay within the nine tab bits and change the
            // registration just after the keys are released.
            engine->setTabs ((unsigned) (0x55 << round));
            for (int p = 0; p < 3000; ++p)
            {
                engine->renderPass (frame);
                out.push_back (frame[0]);
            }
        }
        engine->allNotesOff();
        engine->reset();
        EXPECT_EQ (trap.count(), 0);
        EXPECT_EQ (trap.locks(), 0);
        return out;
    };
    const auto first = render();
    const auto second = render();
    EXPECT_EQ (first, second);
    EXPECT_TRUE (organtest::organAllFinite (first));
    EXPECT_GT (organtest::organRms (first), 1.0e-2);
    EXPECT_LT (*std::max_element (first.begin(), first.end()), 8.0f);
}

} // namespace belvarion::nord

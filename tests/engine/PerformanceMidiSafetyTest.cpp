/*
 * Feeds small hand-built MIDI blocks to the note-off ledger, the full panic and the pitch-bend
 * guard, and checks the messages and state that come out. The ledger tests record note-ons and
 * then ask which note each release must go to; every answer uses up an entry, so the order of
 * calls matters. The guard tests send one block after another through the same guard, whose held
 * notes, bend and pending recentre carry over between blocks. Many expectations depend on whether
 * two events share a sample position within one block.
 */
#include "engine/realtime/PerformanceMidiSafety.h"
#include "tests/engine/EngineBlockFixtures.h"

#include <gtest/gtest.h>

using namespace BelvarionPerformanceMidiSafety;
using belvarion::test::MidiLog;

namespace
{
    // MidiBuffer sorts by position and keeps events at the same position in the order they were
    // added, so the order of the list decides ties.
    juce::MidiBuffer buffer (std::initializer_list<std::pair<juce::MidiMessage, int>> list)
    {
        juce::MidiBuffer b;

        for (const auto& e : list)
            b.addEvent (e.first, e.second);

        return b;
    }

    // The output starts empty on each call, so the log holds this block alone, while g keeps its
    // state for the next call.
    MidiLog guard (PitchBendGuard& g, const juce::MidiBuffer& in, bool holdAll = false, int pedal = 0)
    {
        juce::MidiBuffer out;
        g.process (in, out, holdAll, pedal);
        MidiLog log;
        log.addAll (out);
        return log;
    }

    // Centre is 8192, which is 0x40 << 7, so it travels as low byte 0 and high byte 0x40. The
    // channel is ignored: a result of 16 counts centres across all channels.
    int wheelCentresAt (const MidiLog& log, int position)
    {
        int c = 0;

        for (int i = 0; i < log.count; ++i)
            if (log[i].type() == 0xE0 && log[i].bytes[1] == 0 && log[i].bytes[2] == 0x40 && log[i].position == position)
                ++c;

        return c;
    }

    // Unlike reset (true), this adds no centring of its own to the first block, so every centre a
    // test counts comes from the events it sent.
    PitchBendGuard idleGuard()
    {
        PitchBendGuard g;
        g.reset (false);
        return g;
    }
}

TEST (NoteTransposeLedger, NoteOffsFollowTheShiftTheirNoteOnsHad)
{
    // Layers count from 0 to 13 here, while channels count from 1 as in JUCE's messages.
    NoteTransposeLedger<14> ledger;

    // Transposition raised between press and release: the note-off still goes to the note that sounds.
    ASSERT_TRUE (ledger.recordNoteOn (0, 1, 60, 60));
    EXPECT_EQ (ledger.translatedNoteOff (0, 1, 60), 60);

    // Key 120 on a layer transposed +12 plays 127; its note-off goes there.
    ASSERT_TRUE (ledger.recordNoteOn (1, 1, 120, 127));
    EXPECT_EQ (ledger.translatedNoteOff (1, 1, 120), 127);

    // Three presses of one key with offsets 0, +12, −12 release in order.
    ASSERT_TRUE (ledger.recordNoteOn (2, 1, 64, 64));
    ASSERT_TRUE (ledger.recordNoteOn (2, 1, 64, 76));
    ASSERT_TRUE (ledger.recordNoteOn (2, 1, 64, 52));
    EXPECT_EQ (ledger.translatedNoteOff (2, 1, 64), 64);
    EXPECT_EQ (ledger.translatedNoteOff (2, 1, 64), 76);
    EXPECT_EQ (ledger.translatedNoteOff (2, 1, 64), 52);
    // Each translated note-off removes the entry it used, so three releases leave none of the
    // three presses waiting.
    EXPECT_EQ (ledger.pendingCount (2, 1, 64), 0);

    // Nothing recorded: the note keeps its number; out of range: clamped.
    EXPECT_EQ (ledger.translatedNoteOff (3, 1, 70), 70);
    // Layer 14 is one past the last, so no entry can match, and 200 is cut to 127 to remain a
    // valid note number.
    EXPECT_EQ (ledger.translatedNoteOff (14, 1, 200), 127);
}

TEST (NoteTransposeLedger, EightWaitingNoteOnsFitTheNinthIsRefused)
{
    NoteTransposeLedger<14> ledger;

    // The limit applies to one combination of layer, channel and key, so all eight presses repeat
    // the same one.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (ledger.recordNoteOn (5, 3, 40, 45)) << i;

    EXPECT_FALSE (ledger.recordNoteOn (5, 3, 40, 45));
    // These three are refused for their range, not for lack of room: layer -1, channel 17 and key
    // 128 each lie just outside what the ledger holds.
    EXPECT_FALSE (ledger.recordNoteOn (-1, 3, 40, 45));
    EXPECT_FALSE (ledger.recordNoteOn (0, 17, 40, 45));
    EXPECT_FALSE (ledger.recordNoteOn (0, 1, 128, 45));

    // A release frees one place again.
    EXPECT_EQ (ledger.translatedNoteOff (5, 3, 40), 45);
    EXPECT_TRUE (ledger.recordNoteOn (5, 3, 40, 45));
}

TEST (NoteTransposeLedger, NoteOffOnAnotherChannelTakesTheLowestWaitingChannel)
{
    NoteTransposeLedger<14> ledger;
    ASSERT_TRUE (ledger.recordNoteOn (0, 3, 60, 67));
    // Nothing waits on channel 5, so the search falls back to channel 3 and uses up its entry. The
    // next part therefore starts from an empty ledger.
    EXPECT_EQ (ledger.translatedNoteOff (0, 5, 60), 67);

    ASSERT_TRUE (ledger.recordNoteOn (0, 3, 60, 67));
    // Channel 2 is recorded after channel 3 but is still chosen, which shows that the fallback
    // goes by channel number and not by age.
    ASSERT_TRUE (ledger.recordNoteOn (0, 2, 60, 55));
    EXPECT_EQ (ledger.translatedNoteOff (0, 5, 60), 55);

    // The search stays within the note-off's layer.
    ASSERT_TRUE (ledger.recordNoteOn (1, 1, 61, 73));
    EXPECT_EQ (ledger.translatedNoteOff (2, 1, 61), 61);
}

TEST (NoteTransposeLedger, ForgettingALayerOrEverything)
{
    NoteTransposeLedger<14> ledger;
    // Both layers use the same channel and key, so only the layer index keeps the two entries
    // apart.
    ASSERT_TRUE (ledger.recordNoteOn (4, 1, 60, 72));
    ASSERT_TRUE (ledger.recordNoteOn (6, 1, 60, 48));
    EXPECT_TRUE (ledger.isLayerUsed (4));

    ledger.forgetLayer (4);
    EXPECT_FALSE (ledger.isLayerUsed (4));
    // With its entry gone, the note-off falls back to the key itself, 60, instead of the shifted
    // 72.
    EXPECT_EQ (ledger.translatedNoteOff (4, 1, 60), 60);
    EXPECT_EQ (ledger.pendingCount (6, 1, 60), 1);

    ledger.forgetAll();
    EXPECT_EQ (ledger.translatedNoteOff (6, 1, 60), 60);
}

//==============================================================================
TEST (FullPanic, EightyMessagesInChannelOrder)
{
    juce::MidiBuffer b;
    // An event already in the buffer has to survive the append. It takes index 0 of the log and
    // makes the total 1 + 16 * 5 = 81.
    const uint8_t existing[3] { 0x90, 60, 100 };
    b.addEvent (existing, 3, 0);
    appendFullPanic (b, 7);

    MidiLog log;
    log.addAll (b);
    ASSERT_EQ (log.count, 81);
    EXPECT_EQ (log[0].status(), 0x90);

    for (int c = 0; c < 16; ++c)
    {
        // Each channel fills five places after the existing note-on: channel index 0 has 1 to 5,
        // and index 15 has 76 to 80.
        const int base = 1 + c * 5;
        EXPECT_EQ (log[base].status(), 0xB0 | c);
        // The order within a channel is sustain pedal (64), controller reset (121), wheel centre,
        // all notes off (123), all sound off (120).
        EXPECT_EQ (log[base].bytes[1], 64);
        EXPECT_EQ (log[base + 1].bytes[1], 121);
        EXPECT_EQ (log[base + 2].status(), 0xE0 | c);
        EXPECT_EQ (log[base + 2].bytes[2], 0x40);
        EXPECT_EQ (log[base + 3].bytes[1], 123);
        EXPECT_EQ (log[base + 4].bytes[1], 120);

        for (int k = 0; k < 5; ++k)
            EXPECT_EQ (log[base + k].position, 7);
    }
}

//==============================================================================
TEST (PitchBendGuard, ReleasedBentWheelIsCentredBeforeTheNextNoteOn)
{
    struct Case
    {
        const char* name;
        int nextNotePosition;
        bool nextBlock;
        int expectedCentres;
    };

    const Case cases[] {
        { "later in the same block", 300, false, 1 },
        { "in the very instant of the release", 100, false, 0 },
        { "in a later block at the same position", 100, true, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto g = idleGuard();
        // The key is already held when the wheel bends at 10, so the note-off at 100 is the
        // channel's last release and arms the recentring.
        guard (g, buffer ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0 } }));
        auto block = buffer ({ { juce::MidiMessage::pitchWheel (1, 10000), 10 },
                               { juce::MidiMessage::noteOff (1, 60), 100 } });

        // Added after the note-off, so in the case at position 100 the guard sees the release
        // first and the new note second, both at one instant.
        if (! c.nextBlock)
            block.addEvent (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), c.nextNotePosition);

        auto log = guard (g, block);

        // The position is again 100, but the release belongs to the previous block. The exemption
        // for the same instant must not carry over, so one centre is expected.
        if (c.nextBlock)
            log = guard (g, buffer ({ { juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100), c.nextNotePosition } }));

        EXPECT_EQ (wheelCentresAt (log, c.nextNotePosition), c.expectedCentres);

        if (c.expectedCentres == 1)
        {
            // The centre comes right before the note-on.
            for (int i = 0; i < log.count; ++i)
            {
                if (log[i].type() == 0x90)
                {
                    EXPECT_EQ (log[i - 1].type(), 0xE0);
                }
            }

            // The guard's own record follows the centre it inserted; in the exempt case it keeps
            // the player's 10000.
            EXPECT_EQ (g.channel (1).bend, 8192);
        }
        else
        {
            EXPECT_EQ (g.channel (1).bend, 10000);
        }
    }
}

TEST (PitchBendGuard, AWheelMovedAfterTheReleaseWins)
{
    auto g = idleGuard();
    // The release at 50 arms a recentring of the 3000 bend, and the move to 5000 at 60 cancels it.
    // The next note must start with the player's new bend.
    guard (g, buffer ({ { juce::MidiMessage::pitchWheel (1, 3000), 0 },
                        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 1 },
                        { juce::MidiMessage::noteOff (1, 60), 50 },
                        { juce::MidiMessage::pitchWheel (1, 5000), 60 } }));
    const auto log = guard (g, buffer ({ { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 10 } }));
    EXPECT_EQ (wheelCentresAt (log, 10), 0);
}

TEST (PitchBendGuard, SustainHoldsTheBendUntilThePedalGoesUp)
{
    // Held by the pedal while the last note is released: nothing is armed.
    auto g = idleGuard();
    // The pedal goes down at 5, before the key is released at 20, so the note may still sound and
    // centring the wheel would be heard as a jump in pitch.
    guard (g, buffer ({ { juce::MidiMessage::pitchWheel (1, 12000), 0 },
                        { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 90), 0 },
                        { juce::MidiMessage::controllerEvent (1, 64, 127), 5 },
                        { juce::MidiMessage::noteOff (1, 60), 20 } }));
    EXPECT_FALSE (g.channel (1).recentrePending);

    // Pedal up at 40: armed, exempt only for a note-on at 40 of the same block.
    auto log = guard (g, buffer ({ { juce::MidiMessage::controllerEvent (3, 64, 0), 40 },
                                   { juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 40 } }), false, -1);
    EXPECT_EQ (wheelCentresAt (log, 40), 0);

    // Held by the latched sustain, released through the block-start state: armed with no exemption.
    auto h = idleGuard();
    // The hold ends only through the flag changing from true to false between the blocks. No event
    // marks the moment, so even a note-on at position 0 gets a centre before it.
    guard (h, buffer ({ { juce::MidiMessage::pitchWheel (2, 12000), 0 },
                        { juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 0 },
                        { juce::MidiMessage::noteOff (2, 60), 20 } }), true, 0);
    EXPECT_FALSE (h.channel (2).recentrePending);
    log = guard (h, buffer ({ { juce::MidiMessage::noteOn (2, 61, (juce::uint8) 90), 0 } }), false, 0);
    EXPECT_EQ (wheelCentresAt (log, 0), 1);
}

TEST (PitchBendGuard, ResetBurstsBecomeOneCleanReset)
{
    auto g = idleGuard();
    guard (g, buffer ({ { juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 0 } }));

    const auto log = guard (g, buffer ({ { juce::MidiMessage::allSoundOff (1), 30 },
                                         { juce::MidiMessage::allSoundOff (2), 30 },
                                         { juce::MidiMessage::allNotesOff (2), 30 },
                                         { juce::MidiMessage::allSoundOff (1), 30 } }));
    // Sixteen centres plus three distinct resets make 19: the second all-sound-off on channel 1 is
    // dropped.
    ASSERT_EQ (log.count, 19);

    // Every wheel is centred ahead of the resets, although only channels 1 and 2 were named in the
    // input.
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (log[i].status(), 0xE0 | i);
        EXPECT_EQ (log[i].position, 30);
    }

    EXPECT_EQ (log[16].status(), 0xB0);
    EXPECT_EQ (log[16].bytes[1], 120);
    EXPECT_EQ (log[17].status(), 0xB1);
    EXPECT_EQ (log[17].bytes[1], 120);
    // The resets come out by channel, and on channel 2 all sound off precedes all notes off.
    EXPECT_EQ (log[18].status(), 0xB1);
    EXPECT_EQ (log[18].bytes[1], 123);
    EXPECT_EQ (g.channel (2).heldNotes, 0);
}

TEST (PitchBendGuard, ControllerResetIsCopiedThenAllWheelsCentred)
{
    auto g = idleGuard();
    guard (g, buffer ({ { juce::MidiMessage::noteOn (4, 60, (juce::uint8) 90), 0 } }));
    const auto log = guard (g, buffer ({ { juce::MidiMessage::controllerEvent (4, 121, 0), 12 } }));

    ASSERT_EQ (log.count, 17);
    EXPECT_EQ (log[0].status(), 0xB3);
    EXPECT_EQ (wheelCentresAt (log, 12), 16);
    // A controller reset ends no notes, so the held count stays at 1, whereas the sound-off burst
    // brings it to 0.
    EXPECT_EQ (g.channel (4).heldNotes, 1);
}

// A full panic resets the controllers of all sixteen channels at one position: centring every wheel again at each
// reset made hundreds of messages that every layer then walked through in that one block.
TEST (PitchBendGuard, ControllerResetsAtOnePositionCentreTheWheelsOnceWhileNoneMoves)
{
    const auto resets = [] (std::initializer_list<std::pair<int, int>> channelsAt)
    {
        juce::MidiBuffer b;

        for (const auto& [channel, position] : channelsAt)
            b.addEvent (juce::MidiMessage::controllerEvent (channel, 121, 0), position);

        return b;
    };

    juce::MidiBuffer everyChannel, bentBetween, panic;

    for (int c = 1; c <= 16; ++c)
        everyChannel.addEvent (juce::MidiMessage::controllerEvent (c, 121, 0), 12);

    // All three share position 12, so the order of these calls puts the bend between the two
    // resets.
    bentBetween.addEvent (juce::MidiMessage::controllerEvent (1, 121, 0), 12);
    bentBetween.addEvent (juce::MidiMessage::pitchWheel (3, 10000), 12);
    bentBetween.addEvent (juce::MidiMessage::controllerEvent (2, 121, 0), 12);
    appendFullPanic (panic, 7);

    struct Case
    {
        const char* name;
        juce::MidiBuffer block;
        int wheelMessages;
    };

    // The bent case gives 16 centres, the bend itself, then 16 more, which is 33. The panic brings
    // 16 centres of its own and the guard adds 16 once, which is 32.
    const Case cases[] {
        { "one channel's reset", resets ({ { 4, 12 } }), 16 },
        { "every channel's reset at one position", everyChannel, 16 },
        { "resets at two positions", resets ({ { 1, 12 }, { 2, 40 } }), 32 },
        { "a wheel bent between two resets", bentBetween, 33 },
        { "the full panic: its own centres and the guard's once", panic, 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto g = idleGuard();
        const auto log = guard (g, c.block);
        int wheels = 0;

        for (int i = 0; i < log.count; ++i)
            wheels += log[i].type() == 0xE0 ? 1 : 0;

        EXPECT_EQ (wheels, c.wheelMessages);
        // Channel 3 is the one bent between two resets, so this shows that the second reset
        // centred it again.
        EXPECT_EQ (g.channel (3).bend, 8192);
    }
}

TEST (PitchBendGuard, FirstBlockAfterPreparationCentresEveryWheelEvenWithoutInput)
{
    PitchBendGuard g;
    // Asks for all wheels to be centred in the next block, whatever that block contains; the
    // request is spent after one block.
    g.reset (true);
    auto log = guard (g, {});
    EXPECT_EQ (wheelCentresAt (log, 0), 16);

    // An empty block with an unchanged hold leaves the output empty.
    log = guard (g, {});
    EXPECT_EQ (log.count, 0);

    // System exclusive passes unchanged.
    juce::MidiBuffer sysex;
    const uint8_t bytes[] { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
    sysex.addEvent (bytes, (int) sizeof (bytes), 3);
    juce::MidiBuffer out;
    // The output must hold the one six-byte event and nothing else, so no centre may be added here
    // either.
    g.process (sysex, out, false, 0);
    ASSERT_EQ (out.getNumEvents(), 1);
    EXPECT_EQ ((*out.begin()).numBytes, 6);
}

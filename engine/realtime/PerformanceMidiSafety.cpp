/*
 * Builds the messages that silence every channel, and filters each block's MIDI so that a note
 * does not start on a wheel left bent by earlier notes. The filter tracks held notes, wheel value
 * and sustain per channel while it copies events across. When a channel falls silent with its
 * wheel off centre, the centre is not sent at once but just before a later note-on. All sound off
 * and all notes off are withheld and rebuilt as one group. Channel and pedal state carries over
 * between blocks, while marks, masks and the open group start afresh in each.
 */
#include "engine/realtime/PerformanceMidiSafety.h"

namespace BelvarionPerformanceMidiSafety
{

namespace
{
    void addController (juce::MidiBuffer& out, int channelIndex, int controller, int value, int position)
    {
        const uint8_t bytes[3] { (uint8_t) (0xB0 | channelIndex), (uint8_t) controller, (uint8_t) value };
        out.addEvent (bytes, 3, position);
    }

    void addWheelCentre (juce::MidiBuffer& out, int channelIndex, int position)
    {
        const uint8_t bytes[3] { (uint8_t) (0xE0 | channelIndex), 0x00, 0x40 };
        out.addEvent (bytes, 3, position);
    }

    void addAllWheelCentres (juce::MidiBuffer& out, int position)
    {
        for (int c = 0; c < 16; ++c)
            addWheelCentre (out, c, position);
    }
}

void appendFullPanic (juce::MidiBuffer& buffer, int samplePosition)
{
    // The pedal goes up first, because a receiver may keep notes ringing through all notes off
    // while it is down. All sound off comes last and cuts whatever is still fading.
    for (int c = 0; c < 16; ++c)
    {
        addController (buffer, c, 64, 0, samplePosition);
        addController (buffer, c, 121, 0, samplePosition);
        addWheelCentre (buffer, c, samplePosition);
        addController (buffer, c, 123, 0, samplePosition);
        addController (buffer, c, 120, 0, samplePosition);
    }
}

//==============================================================================
void PitchBendGuard::reset (bool centre) noexcept
{
    for (auto& ch : channels)
        ch = Channel {};

    pedalDown = false;
    centreOnNextBlock = centre;
    marks = {};
    soundOffMask = notesOffMask = 0;
    groupOpen = false;
    groupPosition = 0;
}

// Sends nothing itself. The mark keeps the release position, so that a note-on at that very
// position counts as legato and keeps the bend. With bend 12000 and the last release at 100, a
// note-on at 100 stays bent, while one at 101 gets a wheel centre in front of it.
void PitchBendGuard::arm (int c, int position) noexcept
{
    auto& ch = channels[(size_t) c];
    ch.recentrePending = ch.bend != 8192;
    marks[(size_t) c].set = ch.recentrePending;
    marks[(size_t) c].position = position;
}

void PitchBendGuard::centreAllWheels (juce::MidiBuffer& output, int position) noexcept
{
    if (centredAt == position)
        return;

    addAllWheelCentres (output, position);
    centredAt = position;
}

// Writes at most one 120 and one 123 per flagged channel, then treats all sixteen channels as
// silent and centred, flagged or not. The pedal counts as released, so only holdAll can keep a
// channel sustained.
void PitchBendGuard::flushResetGroup (juce::MidiBuffer& output, bool holdAll) noexcept
{
    centreAllWheels (output, groupPosition);

    for (int c = 0; c < 16; ++c)
    {
        if ((soundOffMask & (1u << c)) != 0)
            addController (output, c, 120, 0, groupPosition);

        if ((notesOffMask & (1u << c)) != 0)
            addController (output, c, 123, 0, groupPosition);
    }

    pedalDown = false;

    for (auto& ch : channels)
    {
        ch.noteDepth.fill (0);
        ch.heldNotes = 0;
        ch.bend = 8192;
        ch.recentrePending = false;
        ch.sustained = holdAll;
    }

    marks = {};
    soundOffMask = notesOffMask = 0;
    groupOpen = false;
}

void PitchBendGuard::process (const juce::MidiBuffer& input, juce::MidiBuffer& output, bool holdAll, int pedalState) noexcept
{
    output.clear();
    // Forgets the previous block's centring, since positions start again from 0 and an equal
    // number would wrongly suppress the centres.
    centredAt = -1;

    if (pedalState >= 0)
        pedalDown = pedalState != 0;

    if (centreOnNextBlock)
    {
        centreAllWheels (output, 0);
        centreOnNextBlock = false;
    }

    marks = {};
    soundOffMask = notesOffMask = 0;
    groupOpen = false;

    bool hold = holdAll || pedalDown;

    // Channel 0 can stand for the rest because sustained is written to all sixteen channels alike.
    // A sustain change still has to go through below, even in a block without events.
    if (input.isEmpty() && hold == channels[0].sustained)
        return;

    if (hold)
    {
        for (auto& ch : channels)
            ch.sustained = true;
    }
    else
    {
        for (int c = 0; c < 16; ++c)
        {
            auto& ch = channels[(size_t) c];
            const bool was = ch.sustained;
            ch.sustained = false;

            // Sustain ended between events, so there is no release position. -1 matches no event
            // in the block, and the next note-on gets its centre wherever it falls.
            if (was && ch.heldNotes == 0)
                arm (c, -1);
        }
    }

    for (const auto meta : input)
    {
        const auto* d = meta.data;
        const int size = meta.numBytes;
        const int pos = meta.samplePosition;

        // A withheld group goes out before the first event at another position, which keeps the
        // output in time order.
        if (groupOpen && pos != groupPosition)
            flushResetGroup (output, holdAll);

        if (size < 1 || d[0] < 0x80 || d[0] >= 0xF0)
        {
            output.addEvent (d, size, pos);
            continue;
        }

        const int c = d[0] & 0x0F;
        const int type = d[0] & 0xF0;
        auto& ch = channels[(size_t) c];
        auto& mark = marks[(size_t) c];

        if (type == 0xE0 && size >= 3)
        {
            // Low seven bits come first: bytes 0x00 0x50 give 80 * 128 = 10240, and 0x00 0x40 give
            // the centre, 8192.
            ch.bend = (int) d[1] | ((int) d[2] << 7);

            if (ch.bend != 8192)
                centredAt = -1;

            // A wheel moved while the channel is silent is a new setting for the next note, so the
            // pending centre is dropped.
            if (ch.heldNotes == 0 && ! ch.sustained)
            {
                ch.recentrePending = false;
                mark = {};
            }

            output.addEvent (d, size, pos);
        }
        else if (type == 0x90 && size >= 3 && d[2] > 0)
        {
            if (ch.recentrePending && ! (mark.set && mark.position == pos))
            {
                addWheelCentre (output, c, pos);
                ch.bend = 8192;
            }

            ch.recentrePending = false;
            mark = {};

            auto& depth = ch.noteDepth[(size_t) (d[1] & 0x7F)];

            // heldNotes moves only together with depth, so it stays the sum of the depths even
            // when a key's count stops at 255.
            if (d[1] <= 127 && depth < 255)
            {
                ++depth;
                ++ch.heldNotes;
            }

            output.addEvent (d, size, pos);
        }
        else if ((type == 0x80 || type == 0x90) && size >= 3)
        {
            // A note-on with velocity 0 lands here as a note-off. One without a matching note-on
            // leaves the counts alone.
            auto& depth = ch.noteDepth[(size_t) (d[1] & 0x7F)];

            if (d[1] <= 127 && depth > 0)
            {
                --depth;
                ch.heldNotes = std::max (0, ch.heldNotes - 1);
            }

            if (ch.heldNotes == 0 && ! ch.sustained)
                arm (c, pos);

            output.addEvent (d, size, pos);
        }
        else if (type == 0xB0 && size >= 3 && d[1] == 64)
        {
            // The pedal acts on all sixteen channels, whichever channel sent it. Lifting it
            // changes nothing while holdAll is on.
            pedalDown = d[2] >= 64;
            hold = pedalDown || holdAll;

            if (hold)
            {
                for (auto& other : channels)
                    other.sustained = true;
            }
            else
            {
                for (int k = 0; k < 16; ++k)
                {
                    channels[(size_t) k].sustained = false;

                    if (channels[(size_t) k].heldNotes == 0)
                        arm (k, pos);
                }
            }

            output.addEvent (d, size, pos);
        }
        else if (type == 0xB0 && size >= 3 && d[1] == 121)
        {
            pedalDown = false;

            // Held-note counts are kept, because a controller reset does not end notes.
            for (auto& other : channels)
            {
                other.bend = 8192;
                other.sustained = holdAll;
                other.recentrePending = false;
            }

            marks = {};
            output.addEvent (d, size, pos);
            centreAllWheels (output, pos);
        }
        else if (type == 0xB0 && size >= 3 && (d[1] == 120 || d[1] == 123))
        {
            // The message is not copied here. Its channel bit is set, so repeats at this position
            // collapse into one.
            if (! groupOpen)
            {
                groupOpen = true;
                groupPosition = pos;
            }

            if (d[1] == 120)
                soundOffMask = (uint16_t) (soundOffMask | (1u << c));
            else
                notesOffMask = (uint16_t) (notesOffMask | (1u << c));
        }
        else
        {
            output.addEvent (d, size, pos);
        }
    }

    // A group still open at the end of the block is written now, since the next call would discard
    // it.
    if (groupOpen)
        flushResetGroup (output, holdAll);
}

} // namespace BelvarionPerformanceMidiSafety

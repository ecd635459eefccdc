#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace belvarion::engine
{

/** Writes a buffer's MIDI events in the order of their positions: each event goes after every event already there,
    where the framework's own `addEvent` would put it, but without its search for the place from the buffer's
    start. A layer's routing writes its events in order, and a block with a full panic brings it hundreds of them
    (every controller reset broadcast to every channel a layer plays): searched for one by one, their places took
    the block longer than the layers' rendering did.

    An event of one to three bytes at or after the last position is appended to the buffer's data in the
    framework's own layout (position, size, bytes); anything else is left to `addEvent`. Audio thread: nothing
    allocates beyond what `addEvent` would (the buffer's reserved room). */
class OrderedMidi
{
public:
    /** The buffer is expected empty (or holding only events at or before what will be added). */
    explicit OrderedMidi (juce::MidiBuffer& target) noexcept : buffer (target) {}

    void add (const uint8_t* bytes, int numBytes, int position) noexcept
    {
        if (numBytes < 1 || numBytes > 3 || position < last || bytes[0] < 0x80 || bytes[0] >= 0xF0)
        {
            buffer.addEvent (bytes, numBytes, position);
            last = std::max (last, position);
            return;
        }

        // The length the framework would keep of it: what its status byte takes, at most what was given.
        const int length = std::min (numBytes, juce::MidiMessage::getMessageLengthFromFirstByte (bytes[0]));
        constexpr int header = (int) (sizeof (int32_t) + sizeof (uint16_t));
        auto& data = buffer.data;
        const int offset = data.size();
        data.insertMultiple (offset, 0, header + length);

        if (data.size() != offset + header + length)
            return;

        auto* d = data.begin() + offset;
        juce::writeUnaligned<int32_t> (d, (int32_t) position);
        juce::writeUnaligned<uint16_t> (d + sizeof (int32_t), (uint16_t) length);
        std::memcpy (d + header, bytes, (size_t) length);
        last = position;
    }

    void add (int status, int data1, int data2, int position) noexcept
    {
        const uint8_t bytes[3] { (uint8_t) status, (uint8_t) data1, (uint8_t) data2 };
        add (bytes, 3, position);
    }

    juce::MidiBuffer& target() noexcept { return buffer; }

private:
    juce::MidiBuffer& buffer;
    int last = std::numeric_limits<int>::min();
};

} // namespace belvarion::engine

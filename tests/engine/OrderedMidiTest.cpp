// The routing's own writer of a layer's MIDI: what it writes reads back exactly as the framework's `addEvent` would
// have placed it, in order, out of order, and for messages it leaves to the framework.

#include "engine/realtime/OrderedMidi.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    struct Event
    {
        std::vector<uint8_t> bytes;
        int position;
    };

    std::vector<Event> readBack (const juce::MidiBuffer& buffer)
    {
        std::vector<Event> events;

        for (const auto meta : buffer)
            events.push_back ({ std::vector<uint8_t> (meta.data, meta.data + meta.numBytes), meta.samplePosition });

        return events;
    }
}

TEST (OrderedMidi, ReadsBackAsTheFrameworksOwnAddWouldHavePlacedIt)
{
    const uint8_t sysex[] { 0xF0, 0x43, 0x10, 0x01, 0xF7 };

    // Same positions, rising ones, a two-byte message handed over with three bytes, a one-byte message, a system
    // exclusive message, an event before the last position, and a status-less byte.
    const std::vector<Event> written {
        { { 0x90, 60, 100 }, 0 }, { { 0xB0, 64, 0 }, 0 }, { { 0xB1, 64, 0 }, 0 }, { { 0xC2, 5, 99 }, 3 },
        { { 0xF8 }, 3 }, { { 0xE0, 0x00, 0x40 }, 17 }, { { sysex, sysex + sizeof (sysex) }, 17 },
        { { 0x80, 60, 0 }, 9 }, { { 0x91, 61, 90 }, 40 }, { { 0x40, 1, 2 }, 41 }, { { 0xB0, 123, 0 }, 40 },
    };

    juce::MidiBuffer ordered, framework;
    ordered.ensureSize (4096);
    belvarion::engine::OrderedMidi writer (ordered);

    for (const auto& e : written)
    {
        writer.add (e.bytes.data(), (int) e.bytes.size(), e.position);
        framework.addEvent (e.bytes.data(), (int) e.bytes.size(), e.position);
    }

    const auto got = readBack (ordered), expected = readBack (framework);
    ASSERT_EQ (got.size(), expected.size());

    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (got[i].position, expected[i].position);
        EXPECT_EQ (got[i].bytes, expected[i].bytes);
    }

    EXPECT_EQ (ordered.getNumEvents(), framework.getNumEvents());
    EXPECT_EQ (ordered.getLastEventTime(), framework.getLastEventTime());
}

#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace belvarion::velocity
{

/** One point of a drawn keyboard response: the played velocity and the velocity sent on. */
struct Point
{
    int32_t in = 1;
    int32_t out = 1;
};

/** A drawn keyboard response of up to 12 points; only the first `count` points carry meaning. A plain value,
    copied whole. */
struct Curve
{
    static constexpr int maxPoints = 12;

    std::array<Point, maxPoints> points {};
    int32_t count = 0;
};

/** Output velocity per incoming velocity; entry 0 is always 0, entries 1..127 lie in 1..127. */
using Table = std::array<uint8_t, 128>;

/** The straight line (1, 1)–(127, 127). */
Curve identity() noexcept;

/** The curve made valid: 2..12 points with inputs rising strictly from 1 to 127, every value in 1..127.
    Pure and allocation-free; any thread. */
Curve sanitised (Curve curve) noexcept;

/** The 128-entry table of a curve (sanitised first), by shape-preserving cubic interpolation. Pure and
    allocation-free; any thread. */
Table buildTable (const Curve& curve) noexcept;

/** "in:out,in:out,..." of the first `count` points as they stand. Any thread. */
juce::String toString (const Curve& curve);

/** Parses the text form; anything malformed gives the identity curve. The result is sanitised. Any thread. */
Curve fromString (const juce::String& text);

/** The ready keyboard responses, by their choice index: 0 "Muito leve", 1 "Leve", 2 "Natural", 3 "Pesada",
    4 "Fixa". Maps a note-on velocity 1..127; velocity 0 and unknown indices pass unchanged. Pure,
    allocation-free; any thread (the audio block may call it per note-on). */
int builtInResponse (int choiceIndex, int velocity) noexcept;

} // namespace belvarion::velocity

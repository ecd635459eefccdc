#pragma once

// How long a requested save of the setup waits, and the quiet it asks for before it writes: a save never lands
// while the player is playing.

#include "app/QaMilliseconds.h"

#include <juce_core/juce_core.h>

namespace belvarion::setupsave
{

/** The product's pause between a request and the first look at the keyboard. */
inline constexpr int productDelayMs = 2000;

/** The pause for a "BELVARION_QA_SETUP_SAVE_DELAY_MS" value (tests of what the debounce does rather than of its
    length): its whole milliseconds from 200 to `productDelayMs`, else `productDelayMs`. Pure. */
inline int delayMsFrom (const juce::String& qaMilliseconds)
{
    return belvarion::qa::millisecondsWithin (qaMilliseconds, 200, productDelayMs);
}

/** The MIDI silence a save asks for: 2.5 s at the product's pause, in proportion to a shorter one. Pure. */
inline juce::uint32 midiQuietMs (int delayMs) { return (juce::uint32) (delayMs * 5 / 4); }

/** The time since the output was last audible a save asks for: 1.2 s at the product's pause, in proportion to a
    shorter one. Pure. */
inline juce::int64 audibleQuietMs (int delayMs) { return (juce::int64) (delayMs * 3 / 5); }

} // namespace belvarion::setupsave

#pragma once

// How often the retirement list is looked at again: zones that leave a layer are freed at the first look that
// finds no voice and no stream reading them.

#include <juce_core/juce_core.h>

/** The delay between two looks at the retirement list. */
inline constexpr int zonePurgeDelayMs = 1500;

/** The delay in milliseconds for a "BELVARION_QA_ZONE_PURGE_MS" value (tests that wait for a purge rather than test
    its pace): its whole milliseconds from 50 to `zonePurgeDelayMs`, else `zonePurgeDelayMs`. Pure. */
int zonePurgeDelayMsFrom (const juce::String& qaMilliseconds);

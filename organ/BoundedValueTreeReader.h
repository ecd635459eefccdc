#pragma once

// Reads a binary value-tree stream from outside bytes without trusting its counts. The framework's reader believes
// every length and count it finds (a corrupt count can make it allocate gigabytes or loop for billions of
// iterations, and deep nesting can exhaust the stack), so the bytes are first walked here within fixed limits of
// size, depth and count; only a stream that passes is handed to the framework, inside a guard.

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

namespace solmeaorgan
{

struct ValueTreeReadLimits
{
    std::size_t maximumBytes = 1u << 20;
    int maximumDepth = 8;
    int maximumProperties = 512;
    int maximumChildren = 64;
    int maximumArrayElements = 256;
};

/** True when `data` holds a complete, well-formed stream within the limits. */
bool isBoundedValueTreeStream (const void* data, std::size_t size, const ValueTreeReadLimits& limits = {}) noexcept;

/** The tree read from `data`, or an invalid tree when the bytes are not a well-formed stream within the limits or
    the framework's reader fails. Never throws. */
juce::ValueTree readBoundedValueTree (const void* data, std::size_t size, const ValueTreeReadLimits& limits = {});

} // namespace solmeaorgan

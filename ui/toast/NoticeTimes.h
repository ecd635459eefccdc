#pragma once

// How long the program's notices stay on screen: the stage notice (and the hold that keeps a session import's
// notice from being covered), the scene panel's notice and the save control's outcome. Each keeps its own product
// time; this is the one place those times pass through on their way to a timer.

#include <juce_core/juce_core.h>

#include <atomic>

namespace belvarion::notices
{

namespace detail
{
    inline std::atomic<int> testDivisor { 1 };
}

/** The time a notice whose product time is `productMs` stays up: `productMs`, except under the test seam below.
    Any thread. */
inline int onScreenMs (int productMs) noexcept
{
    const int divisor = detail::testDivisor.load (std::memory_order_relaxed);
    return divisor > 1 ? juce::jmax (1, productMs / divisor) : productMs;
}

/** Test seam: while above 1, every notice stays up that fraction of its product time (tests of what follows a
    notice, or of the order of two, rather than of its length); 1 gives the product's times back. The program calls
    it only in self-test mode, when its tests ask for it. */
inline void setDivisorForTest (int divisor) noexcept
{
    detail::testDivisor.store (juce::jmax (1, divisor), std::memory_order_relaxed);
}

} // namespace belvarion::notices

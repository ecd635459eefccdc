/*
 * Merges two streams of reports, late callbacks and the driver's running xrun total, into one
 * count of dropouts. Each block first moves a sample clock on and drops waiting reports that are
 * too old, then passes on its own overrun and each fresh driver xrun to be paired or counted.
 * While blocks run, the audio thread alone writes the counts, so a relaxed load and store can
 * stand in for an atomic add.
 */
#include "audio/host/DropoutCounter.h"

#include <algorithm>
#include <cmath>

namespace belvarion::audiohost
{

void DropoutCounter::Waiting::forgetOlderThan (int64_t oldest) noexcept
{
    while (size > 0 && at[(size_t) first] < oldest)
    {
        first = (first + 1) % maxWaiting;
        --size;
    }
}

bool DropoutCounter::Waiting::takeOne() noexcept
{
    if (size == 0)
        return false;

    first = (first + 1) % maxWaiting;
    --size;
    return true;
}

void DropoutCounter::Waiting::add (int64_t where) noexcept
{
    // The evicted report was counted when it came; it only loses its chance to pair.
    if (size == maxWaiting)
        takeOne();

    at[(size_t) ((first + size) % maxWaiting)] = where;
    ++size;
}

void DropoutCounter::start (double sampleRate, int driverXruns) noexcept
{
    position = 0;
    // At 48,000 Hz the window is 12,000 samples. An unusable rate gives 0, which leaves only
    // reports at the same position to pair.
    window = sampleRate > 0.0 && std::isfinite (sampleRate) ? (int64_t) std::ceil (sampleRate * matchSeconds) : 0;
    lastDriverXruns = driverXruns;
    waitingOverruns.clear();
    waitingDriverXruns.clear();
    dropoutCount.store (0, std::memory_order_relaxed);
    driverCount.store (0, std::memory_order_relaxed);
    overrunCount.store (0, std::memory_order_relaxed);
}

void DropoutCounter::report (Waiting& otherKind, Waiting& ownKind) noexcept
{
    if (otherKind.takeOne())
        return;   // the other half of a dropout already counted

    dropoutCount.store (dropoutCount.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    ownKind.add (position);
}

void DropoutCounter::blockEnded (int numSamples, bool callbackOverran, int driverXruns) noexcept
{
    position += std::max (0, numSamples);
    waitingOverruns.forgetOlderThan (position - window);
    waitingDriverXruns.forgetOlderThan (position - window);

    if (callbackOverran)
    {
        overrunCount.store (overrunCount.load (std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        report (waitingDriverXruns, waitingOverruns);
    }

    if (driverXruns < 0)
        return;

    // A driver that did not count at the start, or whose count went back, counts from here.
    const int fresh = lastDriverXruns >= 0 && driverXruns > lastDriverXruns ? driverXruns - lastDriverXruns : 0;
    lastDriverXruns = driverXruns;

    if (fresh == 0)
        return;

    driverCount.store (driverCount.load (std::memory_order_relaxed) + fresh, std::memory_order_relaxed);

    // However many came at once, only the last few can still find or await a pair.
    const int beyondPairing = std::max (0, fresh - 2 * maxWaiting);
    // With 40 fresh xruns, 8 are counted here and 32 go through the loop: at most 16 use up
    // waiting overruns, and 16 more can fill the waiting list.
    dropoutCount.store (dropoutCount.load (std::memory_order_relaxed) + beyondPairing, std::memory_order_relaxed);

    for (int i = beyondPairing; i < fresh; ++i)
        report (waitingOverruns, waitingDriverXruns);
}

} // namespace belvarion::audiohost

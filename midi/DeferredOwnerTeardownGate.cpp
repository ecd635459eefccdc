#include "midi/DeferredOwnerTeardownGate.h"

namespace BelvarionMidiMapping
{

namespace
{
    // Decrements the count bits with a compare-and-swap loop, so that a release without a lease can never borrow
    // from the closing bit (a plain subtract-then-undo would clear it for a moment and let a close be lost).
    // Returns the previous word, or nothing when no lease was held.
    bool releaseOne (std::atomic<uint32_t>& word, uint32_t& previous) noexcept
    {
        auto v = word.load (std::memory_order_acquire);

        for (;;)
        {
            if ((v & DeferredOwnerTeardownGate::countMask) == 0)
                return false;

            if (word.compare_exchange_weak (v, v - 1, std::memory_order_acq_rel, std::memory_order_acquire))
            {
                previous = v;
                return true;
            }
        }
    }
}

bool DeferredOwnerTeardownGate::tryAcquire() noexcept
{
    auto v = leaseWord.load (std::memory_order_acquire);

    if ((v & closingBit) != 0 || (v & countMask) >= countMask)
        return false;

    return leaseWord.compare_exchange_strong (v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire);
}

void DeferredOwnerTeardownGate::release() noexcept
{
    uint32_t previous = 0;

    if (releaseOne (leaseWord, previous) && previous == (closingBit | 1u))
        fireDrainedOnce();
}

void DeferredOwnerTeardownGate::close() noexcept
{
    const auto previous = leaseWord.fetch_or (closingBit, std::memory_order_acq_rel);

    if ((previous & countMask) == 0)
        fireDrainedOnce();
}

void DeferredOwnerTeardownGate::reset() noexcept
{
    auto expected = closingBit;

    if (leaseWord.load (std::memory_order_acquire) == closingBit)
    {
        drainNotified.store (false, std::memory_order_release);
        leaseWord.compare_exchange_strong (expected, 0u, std::memory_order_acq_rel);
    }
}

void DeferredOwnerTeardownGate::fireDrainedOnce() noexcept
{
    bool expected = false;

    if (drainNotified.compare_exchange_strong (expected, true, std::memory_order_acq_rel) && drainedCallback != nullptr)
        drainedCallback (callbackContext);
}

bool OwnerLeaseCounter::tryAcquire() noexcept
{
    auto v = word.load (std::memory_order_acquire);

    for (;;)
    {
        if ((v & closingBit) != 0 || (v & countMask) >= countMask)
            return false;

        if (word.compare_exchange_weak (v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire))
            return true;
    }
}

void OwnerLeaseCounter::release() noexcept
{
    uint32_t previous = 0;
    releaseOne (word, previous);
}

} // namespace BelvarionMidiMapping

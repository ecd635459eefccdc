#pragma once

#include <atomic>
#include <cstdint>

namespace BelvarionMidiMapping
{

/** Holder count with a closing bit, shared by the application and its main component.

    Deferred work (MIDI mapping steps, engine callbacks) takes a lease before it touches the main component; once
    the application starts closing, no new lease is granted, and the main component is destroyed only after the
    last lease is gone. The count lives in the low 31 bits of one word and bit 31 is the closing bit, so the
    whole state changes with single atomic operations.

    Thread contract: leases are taken and released on any thread; close, isDrained, reset and
    clearDrainNotified run on the message thread. The drained callback may run on the thread that releases the
    last lease, so it must only post work to the message thread.
*/
class DeferredOwnerTeardownGate
{
public:
    static constexpr uint32_t closingBit = 0x80000000u;
    static constexpr uint32_t countMask = 0x7fffffffu;

    using DrainedCallback = void (*) (void* context);

    void* callbackContext = nullptr;
    DrainedCallback drainedCallback = nullptr;

    /** Any thread. One attempt: refused when closing, saturated, or when another thread changed the word at the
        same moment. A refused caller skips its work. */
    bool tryAcquire() noexcept;

    /** Any thread. A release without a lease is ignored and never disturbs the closing bit. */
    void release() noexcept;

    /** Message thread. Sets the closing bit; fires the drained callback at once when no lease is held. */
    void close() noexcept;

    /** Any thread. True once closing and no lease is held. */
    bool isDrained() const noexcept { return leaseWord.load (std::memory_order_acquire) == closingBit; }

    /** Message thread. Only when drained: back to a clean, open gate for a later teardown. */
    void reset() noexcept;

    /** Message thread. Allows the drained callback to fire again. */
    void clearDrainNotified() noexcept { drainNotified.store (false, std::memory_order_release); }

    uint32_t word() const noexcept { return leaseWord.load (std::memory_order_acquire); }

    /** Scoped holder of one lease; `held()` tells whether it was granted. */
    class Lease
    {
    public:
        explicit Lease (DeferredOwnerTeardownGate* g) noexcept : gate (g != nullptr && g->tryAcquire() ? g : nullptr) {}
        ~Lease() { if (gate != nullptr) gate->release(); }
        bool held() const noexcept { return gate != nullptr; }
        Lease (const Lease&) = delete;
        Lease& operator= (const Lease&) = delete;

    private:
        DeferredOwnerTeardownGate* gate;
    };

private:
    void fireDrainedOnce() noexcept;

    std::atomic<uint32_t> leaseWord { 0 };
    std::atomic<bool> drainNotified { false };
};

/** The main component's own lease counter: same encoding as the gate, no drained callback (the owner polls).
    Acquire is refused once closing; a release without a lease changes nothing. Any thread. */
class OwnerLeaseCounter
{
public:
    static constexpr uint32_t closingBit = DeferredOwnerTeardownGate::closingBit;
    static constexpr uint32_t countMask = DeferredOwnerTeardownGate::countMask;

    bool tryAcquire() noexcept;
    void release() noexcept;
    void close() noexcept { word.fetch_or (closingBit, std::memory_order_acq_rel); }
    uint32_t heldCount() const noexcept { return word.load (std::memory_order_acquire) & countMask; }
    bool isClosing() const noexcept { return (word.load (std::memory_order_acquire) & closingBit) != 0; }

    /** The raw word, for engines that only need to know whether any lease is held. */
    std::atomic<uint32_t>& raw() noexcept { return word; }

private:
    std::atomic<uint32_t> word { 0 };
};

} // namespace BelvarionMidiMapping

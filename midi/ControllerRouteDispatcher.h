#pragma once

// A fixed table of controller routes that MIDI threads match and post to without locks or allocation. Each route
// keeps at most one pending value, the newest; the message thread drains the oldest pending routes first and drops
// values that a newer publish overtook or that were published for another mapping generation.
//
// Thread contract: publishRoute, setGeneration and deactivateFrom run on the message thread while the MIDI
// callback lock is held (no producer runs then); matchesActiveRoute and tryPublish run on MIDI threads under the
// MIDI callback lock (one producer at a time); tryConsumeNext runs on the message thread without that lock. The
// slots' spin flags separate producer and consumer.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace BelvarionMidiMapping
{

struct ControllerRouteEvent
{
    uint16_t slotIndex = 0;
    uint8_t value = 0;
    uint64_t routeId = 0;
    uint64_t generation = 0;
    uint64_t sequence = 0;
    uint64_t publishSequence = 0;
};

enum class RoutePublishResult : int
{
    published = 0,
    noRoute = 1,
    stale = 2,
    dropped = 3
};

/** FNV-1a over the source bytes from a basis of our own; only ever used inside the process to speed up matching. */
inline uint64_t controllerRouteSourceHash (const char* bytes, size_t length) noexcept
{
    uint64_t h = 0x14650fb0739d0383ull;

    for (size_t i = 0; i < length; ++i)
    {
        h ^= (uint8_t) bytes[i];
        h *= 0x100000001b3ull;
    }

    return h;
}

template <size_t Routes, size_t SourceBytes>
class FixedControllerRouteDispatcher
{
public:
    static_assert (SourceBytes % 8 == 0, "sources compare as 64-bit words");
    static constexpr size_t words = SourceBytes / 8;
    static constexpr int publishSpinAttempts = 128;

    /** Message thread, MIDI callback lock held. The new route id, or 0 when refused. */
    uint64_t publishRoute (size_t slot, const char* source, size_t sourceBytes, int channel, int number, bool isNote)
    {
        if (slot >= Routes || source == nullptr || sourceBytes < 1 || sourceBytes > SourceBytes
            || channel < 1 || channel > 16 || number < 0 || number > 127)
            return 0;

        auto& r = slots[slot];
        r.routeId.store (0, std::memory_order_release);
        r.sourceHash = controllerRouteSourceHash (source, sourceBytes);
        r.sourceLength = sourceBytes;
        std::array<char, SourceBytes> padded {};
        std::memcpy (padded.data(), source, sourceBytes);
        std::memcpy (r.sourceWords.data(), padded.data(), SourceBytes);
        r.channel = (uint64_t) channel;
        r.number = (uint64_t) number;
        r.isNote = isNote ? 1u : 0u;

        auto id = r.version.fetch_add (1, std::memory_order_acq_rel) + 1;

        if (id == 0)
            id = r.version.fetch_add (1, std::memory_order_acq_rel) + 1;

        r.routeId.store (id, std::memory_order_release);
        return id;
    }

    /** Message thread, MIDI callback lock held. Slots from `first` on become inactive. */
    void deactivateFrom (size_t first)
    {
        for (size_t i = first; i < Routes; ++i)
            slots[i].routeId.store (0, std::memory_order_release);
    }

    /** Message thread, MIDI callback lock held. 0 while a rebuild runs. */
    void setGeneration (uint64_t g) noexcept { generation.store (g, std::memory_order_release); }
    uint64_t currentGeneration() const noexcept { return generation.load (std::memory_order_acquire); }

    /** MIDI thread. */
    bool matchesActiveRoute (const char* source, size_t sourceBytes, int channel, int number, bool isNote) const
    {
        return findSlot (source, sourceBytes, channel, number, isNote) >= 0;
    }

    /** MIDI thread. */
    RoutePublishResult tryPublish (const char* source, size_t sourceBytes, int channel, int number, bool isNote,
                                   int value, uint64_t publisherGeneration)
    {
        if (number < 0 || number > 127 || source == nullptr || sourceBytes < 1 || sourceBytes > SourceBytes
            || channel < 1 || channel > 16)
            return RoutePublishResult::noRoute;

        if (publisherGeneration != generation.load (std::memory_order_acquire))
            return RoutePublishResult::stale;

        const auto index = findSlot (source, sourceBytes, channel, number, isNote);

        if (index < 0)
            return RoutePublishResult::noRoute;

        auto& r = slots[(size_t) index];
        const auto routeIdSeen = r.routeId.load (std::memory_order_acquire);
        const auto f = r.publishSequence.fetch_add (1, std::memory_order_acq_rel) + 1;

        bool locked = false;

        for (int i = 0; i < publishSpinAttempts && ! locked; ++i)
            locked = ! r.lock.exchange (true, std::memory_order_acquire);

        if (! locked)
        {
            droppedCount.fetch_add (1, std::memory_order_relaxed);
            return RoutePublishResult::dropped;
        }

        if (r.routeId.load (std::memory_order_acquire) != routeIdSeen
            || generation.load (std::memory_order_acquire) != publisherGeneration)
        {
            r.lock.store (false, std::memory_order_release);
            return RoutePublishResult::stale;
        }

        if (r.publishSequence.load (std::memory_order_acquire) > f)
        {
            r.lock.store (false, std::memory_order_release);
            droppedCount.fetch_add (1, std::memory_order_relaxed);
            return RoutePublishResult::dropped;
        }

        const auto s = eventSequence.fetch_add (1, std::memory_order_acq_rel) + 1;

        if (r.pending)
            coalescedCount.fetch_add (1, std::memory_order_relaxed);

        r.event.slotIndex = (uint16_t) index;
        r.event.value = (uint8_t) (value < 0 ? 0 : (value > 127 ? 127 : value));
        r.event.routeId = routeIdSeen;
        r.event.generation = publisherGeneration;
        r.event.sequence = s;
        r.event.publishSequence = f;
        r.pending = true;
        r.lock.store (false, std::memory_order_release);
        return RoutePublishResult::published;
    }

    /** Message thread. The oldest pending event; false when none, or when a slot is busy (try again later). */
    bool tryConsumeNext (ControllerRouteEvent& out)
    {
        for (int pass = 0; pass < 4; ++pass)
        {
            int chosen = -1;
            uint64_t chosenSequence = 0;

            for (size_t i = 0; i < Routes; ++i)
            {
                auto& r = slots[i];

                if (r.lock.exchange (true, std::memory_order_acquire))
                    return false;

                const bool pending = r.pending;
                const auto seq = r.event.sequence;
                r.lock.store (false, std::memory_order_release);

                if (pending && (chosen < 0 || seq < chosenSequence))
                {
                    chosen = (int) i;
                    chosenSequence = seq;
                }
            }

            if (chosen < 0)
                return false;

            auto& r = slots[(size_t) chosen];

            if (r.lock.exchange (true, std::memory_order_acquire))
                return false;

            if (r.pending && r.event.sequence == chosenSequence)
            {
                out = r.event;
                r.pending = false;
                r.lock.store (false, std::memory_order_release);

                if (r.publishSequence.load (std::memory_order_acquire) <= out.publishSequence)
                    return true;

                staleCount.fetch_add (1, std::memory_order_relaxed);
                continue;
            }

            r.lock.store (false, std::memory_order_release);
        }

        return false;
    }

    /** Message thread. Whether a slot holds a pending event or its lock is busy (the drain must run again). */
    bool anyPendingOrBusy()
    {
        for (auto& r : slots)
        {
            if (r.lock.exchange (true, std::memory_order_acquire))
                return true;

            const bool pending = r.pending;
            r.lock.store (false, std::memory_order_release);

            if (pending)
                return true;
        }

        return false;
    }

    uint64_t routeIdOf (size_t slot) const noexcept
    {
        return slot < Routes ? slots[slot].routeId.load (std::memory_order_acquire) : 0;
    }

    uint64_t coalesced() const noexcept { return coalescedCount.load(); }
    uint64_t dropped() const noexcept { return droppedCount.load(); }
    uint64_t stale() const noexcept { return staleCount.load(); }

    static constexpr size_t capacity() noexcept { return Routes; }

private:
    struct Slot
    {
        std::atomic<uint64_t> version { 0 };
        std::atomic<uint64_t> routeId { 0 };
        uint64_t sourceHash = 0;
        uint64_t sourceLength = 0;
        std::array<uint64_t, words> sourceWords {};
        uint64_t channel = 0;
        uint64_t number = 0;
        uint64_t isNote = 0;
        std::atomic<uint64_t> publishSequence { 0 };
        std::atomic<bool> lock { false };
        bool pending = false;
        ControllerRouteEvent event;
    };

    int findSlot (const char* source, size_t sourceBytes, int channel, int number, bool isNote) const
    {
        if (source == nullptr || sourceBytes < 1 || sourceBytes > SourceBytes)
            return -1;

        const auto hash = controllerRouteSourceHash (source, sourceBytes);
        std::array<uint64_t, words> key {};
        std::memcpy (key.data(), source, sourceBytes);

        for (size_t i = 0; i < Routes; ++i)
        {
            const auto& r = slots[i];
            const auto id = r.routeId.load (std::memory_order_acquire);

            if (id == 0 || r.sourceHash != hash || r.sourceLength != sourceBytes || r.channel != (uint64_t) channel
                || r.number != (uint64_t) number || r.isNote != (isNote ? 1u : 0u))
                continue;

            bool same = true;

            for (size_t w = 0; w < words && same; ++w)
                same = r.sourceWords[w] == key[w];

            if (same && r.routeId.load (std::memory_order_acquire) == id)
                return (int) i;
        }

        return -1;
    }

    std::array<Slot, Routes> slots;
    std::atomic<uint64_t> generation { 0 };
    std::atomic<uint64_t> eventSequence { 0 };
    std::atomic<uint64_t> coalescedCount { 0 };
    std::atomic<uint64_t> droppedCount { 0 };
    std::atomic<uint64_t> staleCount { 0 };
};

using ControllerRouteTable = FixedControllerRouteDispatcher<128, 192>;

} // namespace BelvarionMidiMapping

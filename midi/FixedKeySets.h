#pragma once

// Fixed-capacity key structures of the MIDI input road. They never allocate after construction (keys copy
// reference-counted strings), refuse invalid keys, and fail open when full: the caller lets the message play as if
// nothing were mapped. Every operation runs with the map lock held by the caller.

#include "midi/MidiSourceIds.h"

#include <array>
#include <cstdint>
#include <utility>

namespace BelvarionMidiMapping
{

template <size_t N>
class FixedControllerKeySet
{
public:
    struct Slot
    {
        ControllerKey key;
        bool occupied = false;
    };

    /** False for an invalid key or a full set; true when inserted or already present. */
    bool insert (const ControllerKey& key)
    {
        if (! key.isValid())
            return false;

        Slot* freeSlot = nullptr;

        for (auto& s : slots)
        {
            if (s.occupied)
            {
                if (s.key.sameKey (key))
                    return true;
            }
            else if (freeSlot == nullptr)
            {
                freeSlot = &s;
            }
        }

        if (freeSlot == nullptr)
            return false;

        freeSlot->key = key;
        freeSlot->occupied = true;
        ++count;
        return true;
    }

    bool erase (const ControllerKey& key)
    {
        for (auto& s : slots)
        {
            if (s.occupied && s.key.sameKey (key))
            {
                freeSlot (s);
                return true;
            }
        }

        return false;
    }

    template <typename Predicate>
    void eraseIf (Predicate&& predicate)
    {
        for (auto& s : slots)
            if (s.occupied && predicate (s.key))
                freeSlot (s);
    }

    bool contains (const ControllerKey& key) const
    {
        for (const auto& s : slots)
            if (s.occupied && s.key.sameKey (key))
                return true;

        return false;
    }

    void clear()
    {
        for (auto& s : slots)
            if (s.occupied)
                freeSlot (s);
    }

    bool empty() const noexcept { return count == 0; }
    uint64_t size() const noexcept { return count; }
    static constexpr size_t capacity() noexcept { return N; }

    template <typename Fn>
    void forEach (Fn&& fn) const
    {
        for (const auto& s : slots)
            if (s.occupied)
                fn (s.key);
    }

private:
    void freeSlot (Slot& s)
    {
        s.key.clear();
        s.occupied = false;
        --count;
    }

    std::array<Slot, N> slots {};
    uint64_t count = 0;
};

//==============================================================================
/** Which sources hold the sustain pedal now. The merged pedal is down while any source holds its pedal. */
class SourceAwareSustainState
{
public:
    /** Returns (changed, mergedDown). */
    std::pair<bool, bool> update (const juce::String& source, int channel, bool down)
    {
        const bool wasDown = isDown();

        ControllerKey key;
        key.source = source;
        key.channel = juce::jlimit (1, 16, channel);
        key.number = 64;

        if (key.isValid())
        {
            if (down)
            {
                if (! keys.insert (key))
                    overflowed = true;
            }
            else
            {
                keys.erase (key);
            }
        }

        const bool mergedDown = isDown();
        return { mergedDown != wasDown, mergedDown };
    }

    bool isDown() const noexcept { return overflowed || ! keys.empty(); }

    /** Forgets every source not listed (case-sensitive). */
    void retainOnlySources (const juce::StringArray& sources)
    {
        keys.eraseIf ([&] (const ControllerKey& k) { return ! sources.contains (k.source); });
    }

    void clear()
    {
        keys.clear();
        overflowed = false;
    }

    FixedControllerKeySet<256> keys;
    bool overflowed = false;
};

//==============================================================================
/** Which pedal-range controllers (64 to 69) are held down now. */
class RawCCTransactionGestureLatch
{
public:
    bool insert (const ControllerKey& key)
    {
        if (keys.insert (key))
            return true;

        if (key.isValid())
            overflowed = true;

        return false;
    }

    bool erase (const ControllerKey& key) { return keys.erase (key); }

    /** Drops every key of that (normalised) source and channel: a Reset All Controllers. */
    void clearSourceChannel (const juce::String& source, int channel)
    {
        keys.eraseIf ([&] (const ControllerKey& k)
                      { return k.channel == channel && normalizeMidiSourceId (k.source) == source; });
    }

    void clear()
    {
        keys.clear();
        overflowed = false;
    }

    bool emptyAndClean() const noexcept { return keys.empty() && ! overflowed; }

    FixedControllerKeySet<512> keys;
    bool overflowed = false;
};

//==============================================================================
/** The notes whose note-on was consumed and whose note-off must not reach the engines. */
template <size_t Entries, unsigned NestingLimit>
class SuppressedMidiNoteLedger
{
public:
    static_assert (NestingLimit < 65536, "count is 16-bit");

    struct Entry
    {
        ControllerKey key;
        uint16_t count = 0;
        bool saturated = false;
        bool occupied = false;
    };

    bool tryAcquire (const ControllerKey& key)
    {
        if (! key.isValid() || poisoned)
            return false;

        Entry* freeEntry = nullptr;

        for (auto& e : entries)
        {
            if (e.occupied)
            {
                if (e.key.sameKey (key))
                {
                    if (e.saturated)
                        return false;

                    if (e.count < NestingLimit)
                    {
                        ++e.count;
                        return true;
                    }

                    e.count = 0;
                    e.saturated = true;
                    return false;
                }
            }
            else if (freeEntry == nullptr)
            {
                freeEntry = &e;
            }
        }

        if (freeEntry == nullptr)
        {
            poisoned = true;
            return false;
        }

        freeEntry->key = key;
        freeEntry->count = 1;
        freeEntry->saturated = false;
        freeEntry->occupied = true;
        ++occupiedCount;
        return true;
    }

    /** Undoes one acquire, and is also how a note-off is swallowed: 0 nothing matched (or poisoned, or
        saturated), 1 the count dropped, 2 the entry was freed. */
    int cancelAcquire (const ControllerKey& key)
    {
        if (poisoned)
            return 0;

        for (auto& e : entries)
        {
            if (e.occupied && e.key.sameKey (key))
            {
                if (e.saturated)
                    return 0;

                if (e.count > 1)
                {
                    --e.count;
                    return 1;
                }

                freeEntry (e);
                return 2;
            }
        }

        return 0;
    }

    /** Polyphonic aftertouch of a consumed note is swallowed too; nothing changes. */
    bool holds (const ControllerKey& key) const
    {
        if (poisoned)
            return false;

        for (const auto& e : entries)
            if (e.occupied && e.key.sameKey (key))
                return ! e.saturated && e.count > 0;

        return false;
    }

    /** All Sound Off / All Notes Off: frees every entry of that source and channel outright. */
    void freeSourceChannel (const juce::String& source, int channel)
    {
        for (auto& e : entries)
            if (e.occupied && e.key.source == source && e.key.channel == channel)
                freeEntry (e);
    }

    void reset()
    {
        for (auto& e : entries)
            if (e.occupied)
                freeEntry (e);

        occupiedCount = 0;
        poisoned = false;
    }

    bool isPoisoned() const noexcept { return poisoned; }
    uint64_t occupied() const noexcept { return occupiedCount; }

    template <typename Fn>
    void forEachActive (Fn&& fn) const
    {
        for (const auto& e : entries)
            if (e.occupied && e.count > 0)
                fn (e.key);
    }

private:
    void freeEntry (Entry& e)
    {
        e.key.clear();
        e.count = 0;
        e.saturated = false;
        e.occupied = false;

        if (occupiedCount > 0)
            --occupiedCount;
    }

    std::array<Entry, Entries> entries {};
    uint64_t occupiedCount = 0;
    bool poisoned = false;
};

using SuppressedNotes = SuppressedMidiNoteLedger<256, 255>;

} // namespace BelvarionMidiMapping

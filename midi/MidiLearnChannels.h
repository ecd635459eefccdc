#pragma once

// The two channels that carry learn input from threads that must never block to the message thread: controllers
// and notes from MIDI input threads, and parameter changes that plug-ins and engines report from any thread. Both
// are fixed arrays of cells with a sequence number each (the bounded multi-producer scheme): a producer claims a
// position by compare-and-swap, fills the cell and publishes it with one release store; the single consumer on the
// message thread takes cells in order. Nothing here allocates or locks; a full channel refuses, counts the refusal
// and the input goes on as if learn were off.

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstring>

namespace BelvarionMidiMapping
{

template <size_t Capacity, size_t SourceBytes, size_t DeviceBytes>
class FixedMidiLearnControlQueue
{
public:
    static constexpr size_t capacity = Capacity;
    static constexpr size_t sourceBytes = SourceBytes;
    static constexpr size_t deviceBytes = DeviceBytes;

    /** One taken event, copied out of its cell (plain bytes; the consumer turns them into text). */
    struct Event
    {
        std::array<char, SourceBytes> source {};
        std::array<char, DeviceBytes> device {};
        uint16_t sourceLength = 0;
        uint16_t deviceLength = 0;
        uint8_t channel = 0;
        uint8_t number = 0;
        uint8_t value = 0;
        bool isNote = false;
        bool releaseOnly = false;
        uint64_t targetGeneration = 0;
        uint64_t ticket = 0;
    };

    FixedMidiLearnControlQueue()
    {
        for (size_t i = 0; i < Capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** MIDI threads. False (counted, overflow flag set) for a bad argument, a full queue or exhausted attempts. */
    bool tryPublish (const char* source, size_t sourceLength, const char* device, size_t deviceLength, int channel,
                     int number, int value, bool isNote, bool releaseOnly, uint64_t targetGeneration) noexcept
    {
        const bool valid = deviceLength <= DeviceBytes && source != nullptr && sourceLength >= 1
                           && sourceLength <= SourceBytes && (unsigned) number <= 127u
                           && (deviceLength == 0 || device != nullptr) && channel >= 1 && channel <= 16;

        if (valid)
        {
            for (int attempt = 0; attempt < 32; ++attempt)
            {
                auto position = enqueuePosition.load (std::memory_order_relaxed);
                auto& cell = cells[position % Capacity];

                if (cell.sequence.load (std::memory_order_acquire) != position)
                    break;   // full

                if (! enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_acq_rel))
                    continue;

                std::memset (cell.event.source.data(), 0, SourceBytes);
                std::memset (cell.event.device.data(), 0, DeviceBytes);
                std::memcpy (cell.event.source.data(), source, sourceLength);

                if (deviceLength > 0)
                    std::memcpy (cell.event.device.data(), device, deviceLength);

                cell.event.sourceLength = (uint16_t) sourceLength;
                cell.event.deviceLength = (uint16_t) deviceLength;
                cell.event.channel = (uint8_t) channel;
                cell.event.number = (uint8_t) number;
                cell.event.value = (uint8_t) juce::jlimit (0, 127, value);
                cell.event.isNote = isNote;
                cell.event.releaseOnly = releaseOnly;
                cell.event.targetGeneration = targetGeneration;
                cell.event.ticket = position + 1;
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }

        droppedEvents.fetch_add (1, std::memory_order_relaxed);
        overflowFlag.store (true, std::memory_order_release);
        return false;
    }

    /** Message thread (the single consumer). Takes the next published event; false when none waits. */
    bool tryTake (Event& out) noexcept
    {
        auto& cell = cells[dequeuePosition % Capacity];

        if (cell.sequence.load (std::memory_order_acquire) != dequeuePosition + 1)
            return false;

        out = cell.event;
        cell.sequence.store (dequeuePosition + Capacity, std::memory_order_release);
        ++dequeuePosition;
        return true;
    }

    /** Message thread, MIDI callback lock held: every waiting event is marked consumed; the overflow flag clears. */
    void discardAll() noexcept
    {
        Event ignored;

        while (tryTake (ignored)) {}

        overflowFlag.store (false, std::memory_order_release);
    }

    uint64_t dropped() const noexcept { return droppedEvents.load (std::memory_order_acquire); }
    bool overflowed() const noexcept { return overflowFlag.load (std::memory_order_acquire); }

    /** Message thread. */
    bool overflowLogged = false;

private:
    struct Cell
    {
        std::atomic<uint64_t> sequence { 0 };
        Event event;
    };

    std::array<Cell, Capacity> cells;
    std::atomic<uint64_t> enqueuePosition { 0 };
    uint64_t dequeuePosition = 0;
    std::atomic<uint64_t> droppedEvents { 0 };
    std::atomic<bool> overflowFlag { false };
};

using MidiLearnControlQueue = FixedMidiLearnControlQueue<16, 192, 128>;

//==============================================================================
template <size_t Cells>
class ParameterTouchMailbox
{
public:
    struct Touch
    {
        juce::AudioProcessor* processor = nullptr;
        int parameterIndex = -1;
        uint64_t learnGeneration = 0;
        uint64_t topologyGeneration = 0;
        uint64_t ticket = 0;
    };

    ParameterTouchMailbox()
    {
        for (size_t i = 0; i < Cells; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Any thread. False (counted) when the mailbox is full or the attempts ran out. */
    bool tryPost (juce::AudioProcessor* processor, int parameterIndex, uint64_t learnGeneration,
                  uint64_t topologyGeneration) noexcept
    {
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            auto position = enqueuePosition.load (std::memory_order_relaxed);
            auto& cell = cells[position % Cells];

            if (cell.sequence.load (std::memory_order_acquire) != position)
                break;

            if (! enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_acq_rel))
                continue;

            cell.touch = { processor, parameterIndex, learnGeneration, topologyGeneration, position + 1 };
            cell.sequence.store (position + 1, std::memory_order_release);
            return true;
        }

        droppedTouches.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    /** Message thread (the single consumer). */
    bool tryTake (Touch& out) noexcept
    {
        auto& cell = cells[dequeuePosition % Cells];

        if (cell.sequence.load (std::memory_order_acquire) != dequeuePosition + 1)
            return false;

        out = cell.touch;
        cell.sequence.store (dequeuePosition + Cells, std::memory_order_release);
        ++dequeuePosition;
        return true;
    }

    uint64_t dropped() const noexcept { return droppedTouches.load (std::memory_order_acquire); }

private:
    struct Cell
    {
        std::atomic<uint64_t> sequence { 0 };
        Touch touch;
    };

    std::array<Cell, Cells> cells;
    std::atomic<uint64_t> enqueuePosition { 0 };
    std::atomic<uint64_t> droppedTouches { 0 };
    uint64_t dequeuePosition = 0;
};

} // namespace BelvarionMidiMapping

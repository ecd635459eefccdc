#include "audio/host/PlayerMidiQueue.h"

#include "dsp/MidiRoom.h"

#include <cmath>
#include <cstring>

namespace belvarion::audiohost
{

namespace
{
    // Positions are kept within a billion samples (hours at any rate), far from the integer limits.
    constexpr double positionLimit = 1.0e9;
}

PlayerMidiQueue::PlayerMidiQueue()
{
    ring.calloc ((size_t) capacityBytes);
    payload.calloc ((size_t) capacityBytes);
    belvarion::realtime::touchMemory (ring.get(), (size_t) capacityBytes);
    belvarion::realtime::touchMemory (payload.get(), (size_t) capacityBytes);

    for (auto* buffer : { &staging, &waiting, &stillWaiting })
        belvarion::realtime::reserveMidiRoom (*buffer, capacityBytes);
}

bool PlayerMidiQueue::push (const juce::MidiMessage& message) noexcept
{
    const int numBytes = message.getRawDataSize();

    if (numBytes <= 0)
        return false;

    const Header header { message.getTimeStamp(), (int32_t) numBytes };
    const int total = (int) sizeof (Header) + numBytes;

    const juce::SpinLock::ScopedLockType lock (producerLock);

    // Only this (locked) side takes free space away, so what is free now stays free until the write below.
    if (fifo.getFreeSpace() < total)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite (total, start1, size1, start2, size2);

    // Copies `length` bytes to the record's logical offset `offset`, across the ring's end when needed.
    auto copyIn = [&] (int offset, const void* source, int length)
    {
        auto* bytes = static_cast<const uint8_t*> (source);

        if (offset < size1)
        {
            const int first = juce::jmin (length, size1 - offset);
            std::memcpy (ring + start1 + offset, bytes, (size_t) first);
            bytes += first;
            length -= first;
            offset = size1;
        }

        if (length > 0)
            std::memcpy (ring + start2 + (offset - size1), bytes, (size_t) length);
    };

    copyIn (0, &header, (int) sizeof (Header));
    copyIn ((int) sizeof (Header), message.getRawData(), numBytes);
    fifo.finishedWrite (size1 + size2);
    return true;
}

void PlayerMidiQueue::readBytes (void* destination, int numBytes) noexcept
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead (numBytes, start1, size1, start2, size2);
    auto* out = static_cast<uint8_t*> (destination);

    if (size1 > 0)
        std::memcpy (out, ring + start1, (size_t) size1);

    if (size2 > 0)
        std::memcpy (out + size1, ring + start2, (size_t) size2);

    fifo.finishedRead (size1 + size2);
}

bool PlayerMidiQueue::popRecord (Header& header, uint8_t* destination) noexcept
{
    // A record is published whole (header and message in one write), so a ready header means a ready message.
    if (fifo.getNumReady() < (int) sizeof (Header))
        return false;

    readBytes (&header, (int) sizeof (Header));

    if (header.numBytes <= 0 || header.numBytes > fifo.getNumReady())
    {
        // Cannot happen with whole records; never read past what was written.
        fifo.finishedRead (fifo.getNumReady());
        return false;
    }

    readBytes (destination, header.numBytes);
    return true;
}

void PlayerMidiQueue::resetAt (double newSampleRate, double nowMs) noexcept
{
    Header header {};

    while (popRecord (header, payload))
    {
    }

    staging.clear();
    waiting.clear();
    stillWaiting.clear();
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    lastBlockMs = nowMs;
}

void PlayerMidiQueue::reset (double newSampleRate) noexcept
{
    resetAt (newSampleRate, juce::Time::getMillisecondCounterHiRes());
}

void PlayerMidiQueue::takeBlock (juce::MidiBuffer& destination, int numSamples, int roomBytes) noexcept
{
    takeBlockAt (juce::Time::getMillisecondCounterHiRes(), destination, numSamples, roomBytes);
}

void PlayerMidiQueue::keepWaiting (const uint8_t* bytes, int numBytes) noexcept
{
    if (waiting.data.size() + eventOverheadBytes + numBytes > capacityBytes)
    {
        dropped.fetch_add (1, std::memory_order_relaxed);
        return;
    }

    waiting.addEvent (bytes, numBytes, 0);
}

void PlayerMidiQueue::place (juce::MidiBuffer& destination, const uint8_t* bytes, int numBytes, int position,
                             int roomBytes) noexcept
{
    if (overflowing || (! destination.isEmpty() && destination.data.size() + eventOverheadBytes + numBytes > roomBytes))
    {
        // Once one message waits, every later one waits behind it: the order is kept.
        overflowing = true;
        keepWaiting (bytes, numBytes);
        return;
    }

    destination.addEvent (bytes, numBytes, position);
}

void PlayerMidiQueue::takeBlockAt (double nowMs, juce::MidiBuffer& destination, int numSamples, int roomBytes) noexcept
{
    if (numSamples <= 0 || numSamples > (1 << 20))
        return;

    const double previousMs = lastBlockMs;
    const double msElapsed = nowMs - previousMs;
    lastBlockMs = nowMs;

    // 1. Messages that waited for room go first, at the block's start.
    overflowing = false;

    if (! waiting.isEmpty())
    {
        stillWaiting.clear();

        for (const auto meta : waiting)
        {
            if (! overflowing && (destination.isEmpty()
                                  || destination.data.size() + eventOverheadBytes + meta.numBytes <= roomBytes))
            {
                destination.addEvent (meta.data, meta.numBytes, 0);
            }
            else
            {
                overflowing = true;
                stillWaiting.addEvent (meta.data, meta.numBytes, 0);
            }
        }

        waiting.swapWith (stillWaiting);
    }

    // 2. The ring, in the order the messages were pushed, at their time since the previous block. As each one
    //    arrives, whatever lies more than one second before it is dropped.
    staging.clear();
    Header header {};

    while (popRecord (header, payload))
    {
        // A time stamp far from now (or not a number) lands at a bounded position; the arithmetic below stays in
        // range whatever a sender wrote.
        const double samples = (header.timeStampSeconds - 0.001 * previousMs) * sampleRate;
        const auto position = std::isfinite (samples) ? (int) juce::jlimit (-positionLimit, positionLimit, samples) : 0;

        if (staging.data.size() + eventOverheadBytes + header.numBytes > capacityBytes)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        staging.addEvent (payload, header.numBytes, position);

        if (position > sampleRate)
            staging.clear (0, position - (int) sampleRate);
    }

    if (staging.isEmpty())
        return;

    // 3. Into the block: squeezed when more than a block's time has passed (the last 32 blocks' worth at most),
    //    otherwise towards the block's end.
    int numSourceSamples = juce::jmax (1, (int) std::lround (juce::jlimit (0.0, positionLimit, msElapsed * 0.001 * sampleRate)));

    if (numSourceSamples > numSamples)
    {
        const int maxBlockLengthToUse = numSamples << 5;
        int startSample = 0;
        auto it = staging.cbegin();

        if (numSourceSamples > maxBlockLengthToUse)
        {
            startSample = numSourceSamples - maxBlockLengthToUse;
            numSourceSamples = maxBlockLengthToUse;
            it = staging.findNextSamplePosition (startSample);
        }

        const int scale = (numSamples << 10) / numSourceSamples;

        for (; it != staging.cend(); ++it)
        {
            const auto meta = *it;
            const auto position = (((juce::int64) meta.samplePosition - startSample) * scale) >> 10;
            place (destination, meta.data, meta.numBytes, (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, position),
                   roomBytes);
        }
    }
    else
    {
        const int startSample = numSamples - numSourceSamples;

        for (const auto meta : staging)
            place (destination, meta.data, meta.numBytes,
                   (int) juce::jlimit ((juce::int64) 0, (juce::int64) numSamples - 1, (juce::int64) meta.samplePosition + startSample),
                   roomBytes);
    }
}

} // namespace belvarion::audiohost

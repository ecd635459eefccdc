#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace belvarion::audiohost
{

/** The MIDI that reaches the graph player from the input road, and its placement in each audio block.

    Producers (the MIDI input threads, the message thread) push time-stamped messages into a fixed ring of bytes;
    they are serialised among themselves by a spin lock that the audio thread never touches. The audio thread pops
    the whole ring once per block, lock-free, and places the messages in the block the way the framework's
    collector does: a message's position is its time since the previous block, scaled into the block when more
    time than one block has passed (only the last 32 blocks' worth is kept), and a message more than one second
    older than a later one is dropped.

    Everything is allocated at construction; popping and placing allocate nothing. A block hands on at most
    `roomBytes` bytes of MIDI (counted as a MidiBuffer stores them: 6 bytes plus the message): the graph's own
    per-node MIDI buffers have a fixed room and grow on the audio thread past it. What does not fit waits, in
    order, at the start of the next block; a lone message larger than the room still goes, since waiting cannot
    make it fit. A message that finds the ring or the waiting room full is dropped and counted. */
class PlayerMidiQueue
{
public:
    /** Bytes of the ring, and of each preallocated block buffer. */
    static constexpr int capacityBytes = 1 << 16;

    /** Bytes a MidiBuffer spends on one event besides the message itself. */
    static constexpr int eventOverheadBytes = (int) (sizeof (int32_t) + sizeof (uint16_t));

    PlayerMidiQueue();

    /** Any thread but the audio thread. False (and counted) when the ring has no room for the message. */
    bool push (const juce::MidiMessage& message) noexcept;

    /** Empties the ring and the waiting messages and restarts the block clock at `sampleRate`. Only while no block
        runs (device start). */
    void reset (double sampleRate) noexcept;

    /** Audio thread. Appends this block's messages to `destination` (which must have room for `capacityBytes`),
        placed in 0 .. numSamples - 1; at most `roomBytes` bytes of MIDI in total. */
    void takeBlock (juce::MidiBuffer& destination, int numSamples, int roomBytes) noexcept;

    /** Same, with the block clock given in milliseconds (the framework's high-resolution counter). */
    void takeBlockAt (double nowMs, juce::MidiBuffer& destination, int numSamples, int roomBytes) noexcept;

    /** Restarts the block clock at `nowMs` (as `reset`, for a caller that gives the clock). */
    void resetAt (double sampleRate, double nowMs) noexcept;

    /** Messages dropped because the ring or the waiting room was full. Any thread. */
    uint64_t droppedMessages() const noexcept { return dropped.load (std::memory_order_relaxed); }

    /** Messages waiting for room in a later block. Audio thread (or while no block runs). */
    int waitingMessages() const noexcept { return waiting.getNumEvents(); }

    PlayerMidiQueue (const PlayerMidiQueue&) = delete;
    PlayerMidiQueue& operator= (const PlayerMidiQueue&) = delete;

private:
    struct Header
    {
        double timeStampSeconds;
        int32_t numBytes;
    };

    bool popRecord (Header& header, uint8_t* payload) noexcept;
    void readBytes (void* destination, int numBytes) noexcept;
    void place (juce::MidiBuffer& destination, const uint8_t* bytes, int numBytes, int position, int roomBytes) noexcept;
    void keepWaiting (const uint8_t* bytes, int numBytes) noexcept;

    juce::AbstractFifo fifo { capacityBytes };
    juce::HeapBlock<uint8_t> ring;
    juce::SpinLock producerLock;

    // Audio thread only (or while no block runs).
    juce::MidiBuffer staging, waiting, stillWaiting;
    juce::HeapBlock<uint8_t> payload;
    double sampleRate = 44100.0;
    double lastBlockMs = 0.0;
    bool overflowing = false;

    std::atomic<uint64_t> dropped { 0 };
};

} // namespace belvarion::audiohost

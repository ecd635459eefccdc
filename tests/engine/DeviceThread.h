#pragma once

#include "engine/state/VedizurProcessor.h"
#include "tests/support/AllocationTrap.h"
#include "tests/support/TestEnvironment.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace belvarion::test
{

/** The device of the layer-hold tests: renders the engine block by block on its own thread, as the device path
    does (a suspended engine gives silence; `likeTheGraph`: under the engine's callback lock, and a block that
    waited for it longer than a block lasts counts as silent, as the device would have missed it), and keeps each block's smallest and largest magnitude and its first and
    last sample of channel 0. Every note the test asks for goes into the next block's host MIDI. */
struct DeviceThread
{
    static constexpr int maxBlocks = 20000;

    DeviceThread (VedizurProcessor& e, int block, bool graph) : engine (e), blockSize (block), likeTheGraph (graph)
    {
        smallest.resize (maxBlocks);
        peak.resize (maxBlocks);
        first.resize (maxBlocks);
        last.resize (maxBlocks);
    }

    ~DeviceThread() { stop(); }

    void start()
    {
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> out (2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize (256);
            std::unique_ptr<AllocationTrap> trap;
            const auto started = std::chrono::steady_clock::now();

            for (int b = 0; b < maxBlocks && running.load(); ++b)
            {
                if (b == trapFromBlock.load())
                    trap = std::make_unique<AllocationTrap>();

                midi.clear();

                if (const int key = pendingNote.exchange (0); key != 0)
                {
                    const int channel = (key >> 8) & 0xFF, note = key & 0x7F, velocity = key >> 16;
                    midi.addEvent (velocity > 0 ? juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity)
                                                : juce::MidiMessage::noteOff (channel, note),
                                   0);
                }

                out.clear();
                bool missed = false;

                if (! likeTheGraph)
                {
                    if (! engine.isSuspended())
                        engine.processBlock (out, midi);
                }
                else
                {
                    // As the graph renders the engine: under its callback lock, silence while it is suspended. A
                    // block that waited for the lock longer than it lasts came too late for the device: silence.
                    const auto asked = std::chrono::steady_clock::now();
                    const juce::ScopedLock callback (engine.getCallbackLock());
                    missed = std::chrono::steady_clock::now() - asked > std::chrono::microseconds ((int64_t) blockSize * 1000000 / 48000);

                    if (! engine.isSuspended())
                        engine.processBlock (out, midi);
                }

                const auto* x = out.getReadPointer (0);
                float low = std::abs (x[0]), high = low;

                for (int i = 1; i < blockSize; ++i)
                {
                    low = std::min (low, std::abs (x[i]));
                    high = std::max (high, std::abs (x[i]));
                }

                smallest[(size_t) b] = missed ? 0.0f : low;
                peak[(size_t) b] = missed ? 0.0f : high;
                first[(size_t) b] = x[0];
                last[(size_t) b] = x[blockSize - 1];

                if (trap != nullptr && b == trapToBlock.load())
                {
                    trapAllocations.store (trap->allocations());
                    trapLocks.store (trap->locks());
                    trap.reset();
                }

                blocks.store (b + 1);

                // A device at its own pace, so that the disk keeps up with streamed voices as it would.
                if (realTime)
                    std::this_thread::sleep_until (started + std::chrono::microseconds ((int64_t) (b + 1) * blockSize * 1000000 / 48000));
                else
                    std::this_thread::yield();
            }
        });
    }

    void stop()
    {
        running.store (false);

        if (thread.joinable())
            thread.join();
    }

    /** A note-on (velocity 0: a note-off) in the next block. */
    void play (int channel, int note, int velocity = 100) { pendingNote.store ((velocity << 16) | (channel << 8) | note); }

    /** Waits (pumping the message loop) until `more` further blocks have been rendered; false on time out. */
    bool waitBlocks (int more, int timeoutMs = 3000)
    {
        const int target = blocks.load() + more;
        return pumpUntil ([&] { return blocks.load() >= target; }, timeoutMs);
    }

    /** The same without pumping, for a wait inside a change (the message loop must not run there). Short: a
        change that keeps every block out (the whole engine's) would wait for nothing. */
    bool waitBlocksHere (int more, int timeoutMs = 250)
    {
        const int target = blocks.load() + more;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (blocks.load() < target)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            std::this_thread::yield();
        }

        return true;
    }

    VedizurProcessor& engine;
    const int blockSize;
    const bool likeTheGraph;
    /** Blocks come at the pace of a 48 kHz device instead of back to back. */
    bool realTime = false;
    std::vector<float> smallest, peak, first, last;
    std::atomic<int> blocks { 0 }, pendingNote { 0 };
    std::atomic<int> trapFromBlock { -1 }, trapToBlock { -1 }, trapAllocations { -1 }, trapLocks { -1 };
    std::atomic<bool> running { true };
    std::thread thread;
};

} // namespace belvarion::test

#pragma once

#include "dsp/BlockTimeRecorder.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace belvarion::engine
{

/** The block side of a layer hold: the audio thread marks each block it runs (odd while inside, even between) and
    reads, once at the block's start, which layers are held out of it. A held layer is skipped whole in that block
    (its source, its sample-voice starts, its chain and its mix), so the message thread may change what belongs to
    that layer alone while every other layer goes on sounding.

    The message thread raises a layer's bit, then waits only for a block that began before the bit was up: the
    bit and the mark are sequentially consistent, so either that block saw the bit or the message thread sees the
    block's odd mark. No block running (the device stopped, or none was ever started) means no wait at all: the
    next block to start sees the bit. The audio thread never waits here. */
class LayerBlockGate
{
public:
    static constexpr int maxLayers = 32;

    /** Audio thread, at the start of every block: the layers this block must leave alone. */
    uint32_t blockBegins() noexcept
    {
        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_seq_cst);
        return held.load (std::memory_order_seq_cst);
    }

    /** Audio thread, when the block is done with every layer (its helper threads joined). */
    void blockEnds() noexcept
    {
        sequence.store (sequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    /** Message thread. Holds the layer out of the blocks; returns once no block touches it. Nested holds of one
        layer are counted. */
    void hold (int layer) noexcept
    {
        if (layer < 0 || layer >= maxLayers || depth[(size_t) layer]++ > 0)
            return;

        held.fetch_or (1u << layer, std::memory_order_seq_cst);
        const auto seen = sequence.load (std::memory_order_seq_cst);

        if ((seen & 1u) == 0)
            return;

        // A block that may have started before the bit was up is still running: it ends within its own length.
        while (sequence.load (std::memory_order_acquire) == seen)
            std::this_thread::yield();
    }

    /** Message thread. Lets the layer back into the blocks once its outermost hold ends. */
    void release (int layer) noexcept
    {
        if (layer < 0 || layer >= maxLayers || depth[(size_t) layer] <= 0 || --depth[(size_t) layer] > 0)
            return;

        held.fetch_and (~(1u << layer), std::memory_order_seq_cst);
    }

    /** Message thread: the layer is held by this thread now. */
    bool isHeld (int layer) const noexcept
    {
        return layer >= 0 && layer < maxLayers && depth[(size_t) layer] > 0;
    }

    /** Any thread: blocks begun so far (diagnostics and tests). */
    uint64_t blocksBegun() const noexcept { return (sequence.load (std::memory_order_acquire) + 1) / 2; }

private:
    std::atomic<uint64_t> sequence { 0 };
    std::atomic<uint32_t> held { 0 };
    int depth[maxLayers] {};
};

/** Holds one layer out of the engine's blocks for a scope while a change touches only that layer's own state,
    and lets it back in on every exit. The other layers and the engine's shared parts keep playing; the held layer
    is silent meanwhile. The device blocks at both ends carry the cause "content change" in the block times, as
    the whole-engine suspension's do. Message thread. */
class LayerSuspendScope
{
public:
    LayerSuspendScope (LayerBlockGate& g, int l) : gate (g), layer (l)
    {
        markContentChange();
        gate.hold (layer);
    }

    ~LayerSuspendScope()
    {
        gate.release (layer);
        markContentChange();
    }

    LayerSuspendScope (const LayerSuspendScope&) = delete;
    LayerSuspendScope& operator= (const LayerSuspendScope&) = delete;

private:
    static void markContentChange() noexcept
    {
        belvarion::realtime::BlockTimeRecorder::program().mark (belvarion::realtime::BlockTimeRecorder::contentChange);
    }

    LayerBlockGate& gate;
    const int layer;
};

} // namespace belvarion::engine

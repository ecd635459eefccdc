#pragma once

#include "dsp/BlockTimeRecorder.h"
#include "engine/realtime/SuspendScope.h"

#include <atomic>
#include <cstdint>
#include <optional>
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
    static constexpr int maxLayers = 16;

    /** What a hold keeps the blocks away from: the whole layer (its source, its sample-voice starts, its chain and
        its mix), or only its chain (its source plays on, so it misses no MIDI, but the layer is not heard). */
    enum class Part { whole, chain };

    /** The holds a block saw: bit L of `whole` and of `chain` for layer L (a whole hold sets both). */
    struct Holds
    {
        uint32_t whole = 0, chain = 0;
    };

    /** Audio thread, at the start of every block: the layers this block must leave alone. */
    Holds blockBegins() noexcept
    {
        const auto s = sequence.load (std::memory_order_relaxed);
        sequence.store (s + 1, std::memory_order_seq_cst);
        const auto word = held.load (std::memory_order_seq_cst);
        const uint32_t whole = word & 0xFFFFu;
        return { whole, whole | (word >> 16) };
    }

    /** Audio thread, when the block is done with every layer (its helper threads joined). */
    void blockEnds() noexcept
    {
        sequence.store (sequence.load (std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    /** Message thread. Holds the layer (or its chain) out of the blocks; returns once no block touches it. Nested
        holds are counted. */
    void hold (int layer, Part part = Part::whole) noexcept
    {
        const int bit = bitOf (layer, part);

        if (bit < 0 || depth[(size_t) bit]++ > 0)
            return;

        held.fetch_or (1u << bit, std::memory_order_seq_cst);
        const auto seen = sequence.load (std::memory_order_seq_cst);

        if ((seen & 1u) == 0)
            return;

        // A block that may have started before the bit was up is still running: it ends within its own length.
        while (sequence.load (std::memory_order_acquire) == seen)
            std::this_thread::yield();
    }

    /** Message thread. Lets the layer (or its chain) back into the blocks once its outermost hold ends. */
    void release (int layer, Part part = Part::whole) noexcept
    {
        const int bit = bitOf (layer, part);

        if (bit < 0 || depth[(size_t) bit] <= 0 || --depth[(size_t) bit] > 0)
            return;

        held.fetch_and (~(1u << bit), std::memory_order_seq_cst);
    }

    /** Message thread: the whole layer is held by this thread now. */
    bool isHeld (int layer) const noexcept
    {
        const int bit = bitOf (layer, Part::whole);
        return bit >= 0 && depth[(size_t) bit] > 0;
    }

    /** Any thread: blocks begun so far (diagnostics and tests). */
    uint64_t blocksBegun() const noexcept { return (sequence.load (std::memory_order_acquire) + 1) / 2; }

private:
    static int bitOf (int layer, Part part) noexcept
    {
        return layer < 0 || layer >= maxLayers ? -1 : layer + (part == Part::chain ? 16 : 0);
    }

    std::atomic<uint64_t> sequence { 0 };
    std::atomic<uint32_t> held { 0 };
    int depth[2 * maxLayers] {};
};

/** Holds one layer (or only its chain) out of the engine's blocks for a scope while a change touches only that
    layer's own state, and lets it back in on every exit. The other layers and the engine's shared parts keep playing; the held layer
    is silent meanwhile. The device blocks at both ends carry the cause "content change" in the block times, as
    the whole-engine suspension's do. Message thread. */
class LayerSuspendScope
{
public:
    LayerSuspendScope (LayerBlockGate& g, int l, LayerBlockGate::Part p = LayerBlockGate::Part::whole)
        : gate (g), layer (l), part (p)
    {
        markContentChange();
        gate.hold (layer, part);
    }

    ~LayerSuspendScope()
    {
        gate.release (layer, part);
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
    const LayerBlockGate::Part part;
};

/** A change to one layer's content: with `layerOnly` only that layer is held out of the blocks, else the whole
    engine is suspended (as SuspendScope does). Message thread. */
class ContentChangeScope
{
public:
    ContentChangeScope (juce::AudioProcessor& engine, LayerBlockGate& gate, int layer, bool layerOnly)
    {
        if (layerOnly)
            layerHeld.emplace (gate, layer);
        else
            suspended.emplace (engine);
    }

    bool holdsLayerOnly() const noexcept { return layerHeld.has_value(); }

private:
    std::optional<LayerSuspendScope> layerHeld;
    std::optional<SuspendScope> suspended;
};

/** The engine's callback lock for a scope, unless the change holds only its layer: the blocks of the others must
    not wait on it. Message thread. */
class CallbackLockUnlessLayerOnly
{
public:
    CallbackLockUnlessLayerOnly (juce::AudioProcessor& engine, const ContentChangeScope& change)
    {
        if (! change.holdsLayerOnly())
            lock.emplace (engine.getCallbackLock());
    }

private:
    std::optional<juce::ScopedLock> lock;
};

} // namespace belvarion::engine

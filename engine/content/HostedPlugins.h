#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace BelvarionPluginLoading
{

/** Identifies the newest load request of one plug-in slot: only a result that carries the current value may be
    installed, and installing happens under the same mutex that advancing takes, so a cancel can never interleave
    with an installation. The counter starts at 0; the first request gets 1, so 0 never names a request. */
class RequestGeneration
{
public:
    /** Message thread. A new request (or a cancel, whose value nobody keeps). */
    uint64_t advance()
    {
        const std::lock_guard<std::mutex> l (mutex);
        return counter.fetch_add (1, std::memory_order_acq_rel) + 1;
    }

    /** Any thread; for early exits only. */
    bool isCurrent (uint64_t g) const noexcept { return g != 0 && g == counter.load (std::memory_order_acquire); }

    /** Runs `step` under the mutex when `g` is still the newest request; true when it ran. */
    template <typename Step>
    bool commitIfCurrent (uint64_t g, Step&& step)
    {
        const std::lock_guard<std::mutex> l (mutex);

        if (g == 0 || g != counter.load (std::memory_order_acquire))
            return false;

        step();
        return true;
    }

    /** For sections that must hold the generation together with other locks (the engine's locks come first). */
    std::mutex& lock() noexcept { return mutex; }
    uint64_t value() const noexcept { return counter.load (std::memory_order_acquire); }

private:
    std::mutex mutex;
    std::atomic<uint64_t> counter { 0 };
};

} // namespace BelvarionPluginLoading

namespace belvarion::engine
{

/** Where a hosted plug-in sits in the layer engine: an insert slot 0..57 or a layer's instrument 0..13. */
enum class HostedPluginLocation
{
    insert = 0,
    instrument = 1
};

/** Called once per request on the message thread: (true, "") after an installation, (false, reason) after a
    failure, never for a superseded request. */
using PluginLoadCompletion = std::function<void (bool, const juce::String&)>;

/** One of the eight cells through which the MIDI mapping reaches an insert's plug-in without a lock. A cell is
    free when it is not in use and no reader holds it; a plug-in is deleted only once its cell has no readers. */
struct InsertReaderCell
{
    /** The plug-in the cell stands for (not owned). Written on the message thread, read by readers. */
    std::atomic<juce::AudioPluginInstance*> instance { nullptr };
    /** MIDI-mapping readers currently holding the plug-in. Any thread. */
    std::atomic<int32_t> readers { 0 };
    /** The cell belongs to an installed, retiring or reserved plug-in. Message thread. */
    bool inUse = false;

    bool isFree() const noexcept { return ! inUse && readers.load (std::memory_order_acquire) == 0; }
};

/** A plug-in taken out of an insert slot that may still be held by a reader; it stays alive here. Message thread. */
struct RetiredInsert
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    InsertReaderCell* cell = nullptr;
    bool releaseNeeded = false;
};

/** The engine's hosted plug-in bookkeeping: the request generations, the parked completions, the retirement hooks,
    the recorded identities of requests, the insert slots' reader cells and retired plug-ins, and the external
    reverb role. The layer engine derives from this record; its code is in engine/content. Every member says who
    guards it. */
struct HostedPluginSlots
{
    static constexpr int hostedLayers = 14;
    static constexpr int hostedInsertSlots = 58;
    static constexpr int cellsPerInsert = 8;

    /** Counts the changes the hosted plug-ins report of themselves (a parameter, their program or their state), so
        that whoever compares their saved state asks a plug-in for it only after one. Each plug-in is listened to from
        its installation on, after the state its load gave it. Counted are the reports made on the thread that reads
        the count (the message thread: an edit in the plug-in's window, a learned control, the engine's own writes);
        those made while it renders (its meters, its own modulation) would ask for its state block after block and
        are left out. Notified on any thread, lock-free. Declared first: it outlives every plug-in the record and the
        engine keep. */
    struct ReportedChanges final : juce::AudioProcessorListener
    {
        /** The reading thread's count. */
        uint32_t read() noexcept
        {
            reader.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
            return count.load (std::memory_order_relaxed);
        }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { note(); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { note(); }

    private:
        void note() noexcept
        {
            if (juce::Thread::getCurrentThreadId() == reader.load (std::memory_order_relaxed))
                count.fetch_add (1, std::memory_order_relaxed);
        }

        std::atomic<juce::Thread::ThreadID> reader { nullptr };
        std::atomic<uint32_t> count { 0 };
    };
    ReportedChanges hostedPluginChanges;

    /** The newest request of each layer's instrument and of each insert slot. */
    std::array<BelvarionPluginLoading::RequestGeneration, hostedLayers> instrumentRequestGeneration;
    std::array<BelvarionPluginLoading::RequestGeneration, hostedInsertSlots> insertRequestGeneration;

    /** While above zero, load results are parked instead of installed. Any thread. */
    std::atomic<int32_t> hostedPluginFinishDeferrals { 0 };
    /** At most one parked completion per slot, under `deferredFinishLock`. */
    std::array<std::function<void()>, hostedLayers> deferredInstrumentFinishes;
    std::array<std::function<void()>, hostedInsertSlots> deferredInsertFinishes;
    juce::CriticalSection deferredFinishLock;

    /** Announcement before a hosted instance leaves its slot: installed by the editor that shows plug-in windows.
        Under `retireCallbackLock` (copied there, called outside it, on the message thread only). */
    std::function<void (HostedPluginLocation, int, juce::AudioPluginInstance*)> onHostedPluginWillRetire;
    juce::CriticalSection retireCallbackLock;

    /** Per layer, under the engine's `namesLock`: the description of the newest instrument request. */
    std::array<juce::PluginDescription, hostedLayers> pendingInstrumentDescription;
    std::array<bool, hostedLayers> hasPendingInstrumentDescription {};

    /** Per insert slot, under the processor's callback lock: the description of the newest request. */
    std::array<juce::PluginDescription, hostedInsertSlots> pendingInsertDescription;
    std::array<bool, hostedInsertSlots> hasPendingInsertDescription {};

    /** The channels and frames the instrument scratch buffer was last reserved for (the audio thread narrows its
        visible size to each block without giving memory back). Message thread. */
    int instrumentScratchChannels = 2;
    int instrumentScratchFrames = 0;

    /** The mapping identity of each installed insert (empty for an empty slot). Message thread. */
    std::array<juce::String, hostedInsertSlots> insertIdentities;

    /** Reader cells of each slot, the cell of its installed plug-in, the cell the MIDI mapping may acquire (null
        while the slot is empty), and the plug-ins that left the slot but may still be read. */
    std::array<std::array<InsertReaderCell, cellsPerInsert>, hostedInsertSlots> insertReaderCells;
    std::array<InsertReaderCell*, hostedInsertSlots> liveInsertCell {};
    std::array<std::atomic<InsertReaderCell*>, hostedInsertSlots> mappingInsertCell {};
    std::array<std::array<RetiredInsert, cellsPerInsert>, hostedInsertSlots> retiredInserts;

    /** The external reverb role: the holder's "MIX" and "EFFECT TYPE" parameters, and the "MIX" each slot had when
        it gained the role. Message thread, changed while processing is suspended. */
    juce::AudioProcessorParameter* externalReverbMix = nullptr;
    juce::AudioProcessorParameter* externalReverbType = nullptr;
    std::array<float, hostedInsertSlots> savedReverbMix {};
    std::array<bool, hostedInsertSlots> reverbMixSaved {};

    /** Index checks. */
    static bool isInsertSlot (int slot) noexcept { return slot >= 0 && slot < hostedInsertSlots; }
    static bool isLayer (int layer) noexcept { return layer >= 0 && layer < hostedLayers; }
};

/** The first parameter whose name (at most 48 characters) contains `text`, ignoring case; null for a null plug-in.
    Message thread. */
juce::AudioProcessorParameter* findPluginParameterByName (juce::AudioProcessor* plugin, const juce::String& text);

/** Sets a parameter's normalised value inside a change gesture, notifying the host. */
void setParameterWithGesture (juce::AudioProcessorParameter& parameter, float value);

} // namespace belvarion::engine

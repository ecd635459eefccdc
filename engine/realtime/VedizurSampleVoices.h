#pragma once

#include "engine/realtime/LayerSources.h"
#include "engine/realtime/SampleVoiceStage.h"

namespace belvarion::engine
{

/** The layer engine's own sample voices behind the block's voice-stage interface: the disk streamer ("Belvarion
    stream") with its 616 voice streams, the pool of 616 voices with the held-key bookkeeping, render worker 0
    and the stage that drives them inside the block.

    The engine refreshes `pool.layers` (parameters, routing and content of each layer) at the start of every
    block and before content loading starts voices for held keys; content loading reads `pool.voices` and the
    streamer's streams (with processing suspended and the callback lock held) to tell when a retired zone is free.

    Threads: `prepare`, `release` and `shutDown` on the message thread while no block runs; the block's calls on
    the audio thread; `heldNoteWord` on any thread. */
class VedizurSampleVoices final : public SampleVoiceStage
{
public:
    static constexpr int numVoices = SampleVoicePool::numVoices;

    VedizurSampleVoices();
    ~VedizurSampleVoices() override;

    // SampleVoiceStage
    void prepare (double sampleRate, int blockSizeHint, int scratchLength, bool parallelVoices) override;
    void release() override;
    void stopAllVoices() noexcept override;
    bool isSustainPedalDown() const noexcept override { return pool.sustainPedalDown; }
    const HeldNoteCounts& heldNoteCounts() const noexcept override { return pool.heldNoteCounts; }
    void releasePedalHeldVoices() noexcept override { pool.releasePedalHeldVoices(); }
    void flushLayer (int layer) noexcept override;
    void beginBlock() noexcept override { pool.beginBlock(); }
    void render (const SampleVoiceBlock& block) noexcept override;
    void noteIdleIfNoVoiceActive() noexcept override { pool.updateIdleEpoch(); }
    uint32_t heldNoteWord (int word) const noexcept override;

    /** Message thread, engine teardown: worker 0 and the disk thread stop (each waits for work in progress), then
        every stream forgets the source it was serving, so no stream names a zone that is about to be freed. */
    void shutDown();

    /** Message thread, processing suspended and the callback lock held: true while an active voice plays one of
        the zones, or a voice stream asks for or reads one of their sources. */
    template <typename ZoneRange>
    bool anyInUse (const ZoneRange& zones) const noexcept
    {
        for (const auto& z : zones)
            if (z != nullptr && isInUse (*z))
                return true;

        return false;
    }

    bool isInUse (const SampleZone& zone) const noexcept;

    /** Message thread, processing suspended and the callback lock held: silences without a click every voice that
        plays one of the zones. */
    template <typename ZoneRange>
    void silenceVoicesOf (const ZoneRange& zones) noexcept
    {
        for (auto& v : pool.voices)
            if (v.active)
                for (const auto& z : zones)
                    if (z != nullptr && v.zone == z.get())
                        pool.silenceVoiceWithoutClick (v);
    }

    SampleStreamer streamer;
    SampleVoicePool pool { streamer };
    BelvarionVoiceRenderWorker worker0;
    ::SampleVoiceStage stage { pool, streamer, worker0 };

private:
    bool parallelVoices = true;
};

} // namespace belvarion::engine

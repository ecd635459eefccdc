#pragma once

#include "engine/realtime/LayerSources.h"

#include <atomic>

namespace belvarion::engine
{

/** The engine's sample voice stage while no sample voices are installed: it keeps only the key bookkeeping that
    every other source relies on across blocks (held counts per note and channel, the per-note channel masks, the
    held-note set the user interface reads, and the sustain pedal), and renders nothing. */
class HeldKeyStage final : public SampleVoiceStage
{
public:
    void prepare (double, int, int, bool) override { stopAllVoices(); }
    void release() override {}
    void stopAllVoices() noexcept override;

    bool isSustainPedalDown() const noexcept override { return sustainPedalDown; }
    const HeldNoteCounts& heldNoteCounts() const noexcept override { return counts; }
    void releasePedalHeldVoices() noexcept override {}
    void flushLayer (int) noexcept override {}
    void beginBlock() noexcept override {}
    void render (const SampleVoiceBlock& block) noexcept override;
    void noteIdleIfNoVoiceActive() noexcept override {}
    uint32_t heldNoteWord (int word) const noexcept override;

private:
    void keyDown (int channel, int note) noexcept;
    void keyUp (int channel, int note) noexcept;

    HeldNoteCounts counts {};
    std::array<uint16_t, 128> channelMask {};
    std::array<std::atomic<uint32_t>, 4> heldSet {};
    bool sustainPedalDown = false;
};

} // namespace belvarion::engine

#pragma once

// Organ family 3, the worship hybrid: a tonewheel organ with a bed of worship textures under it and an auto-mix.
// This build holds the hybrid's settings, its embedded tonewheel engine's parameter store and its event intake as
// the organ layer processor uses them; the hybrid's rendering is not built yet and writes silence. Everything the
// layer processor calls is here with its final signature.
//
// Threads: single-threaded; the owning layer processor calls it on the audio thread, or while processing is
// suspended.

#include "organ/OrganTypes.h"
#include "organ/hybrid/AutoMixTypes.h"
#include "organ/hybrid/WorshipLayerEngine.h"
#include "organ/tonewheel/TonewheelOrganEngine.h"

#include <cstdint>

namespace solmeaorgan
{

struct WorshipHybridPrepareSpec
{
    double sampleRate = 48000.0;
    std::uint64_t maximumBlock = 512;
    std::uint64_t seed = seedTag ("HYBRIDOR");
    std::uint8_t quality = 1;
};

struct WorshipHybridAudioBlock
{
    float* mainLeft = nullptr;
    float* mainRight = nullptr;
    float* auxiliaryLeft = nullptr;
    float* auxiliaryRight = nullptr;
    std::uint64_t numFrames = 0;
};

struct WorshipHybridDiagnostics
{
    std::uint64_t renderedFrames = 0;
    std::uint64_t droppedEvents = 0;
    std::uint32_t activeOrganKeys = 0;
};

class WorshipHybridEngine
{
public:
    bool prepare (const WorshipHybridPrepareSpec& spec) noexcept;
    void reset() noexcept;
    bool render (const WorshipHybridAudioBlock& block) noexcept;

    bool queueNoteOn (Manual manual, int note, int velocity, std::uint32_t sampleOffset) noexcept;
    bool queueNoteOff (Manual manual, int note, std::uint32_t sampleOffset) noexcept;
    bool queueSustain (Manual manual, bool down, std::uint32_t sampleOffset) noexcept;
    bool queueAllNotesOff (Manual manual, std::uint32_t sampleOffset) noexcept;

    void setWorshipIntensity (float intensity) noexcept;
    float worshipIntensity() const noexcept { return intensity; }
    void setAutoMixParameters (const AutoMixParameters& parameters) noexcept { autoMixSettings = parameters; }
    const AutoMixParameters& autoMixParameters() const noexcept { return autoMixSettings; }
    void setAutoMixControlFrame (const AutoMixControlFrame& frame) noexcept { controls = frame; }
    const AutoMixControlFrame& autoMixControlFrame() const noexcept { return controls; }

    TonewheelOrganEngine& tonewheel() noexcept { return organ; }
    const TonewheelOrganEngine& tonewheel() const noexcept { return organ; }
    WorshipLayerEngine& worshipLayer() noexcept { return layers; }
    const WorshipLayerEngine& worshipLayer() const noexcept { return layers; }

    WorshipHybridDiagnostics diagnostics() const noexcept { return published; }
    const WorshipHybridPrepareSpec& prepareSpec() const noexcept { return spec; }

private:
    bool accept (Manual manual, std::uint32_t sampleOffset) noexcept;

    WorshipHybridPrepareSpec spec;
    TonewheelOrganEngine organ;
    WorshipLayerEngine layers;
    AutoMixParameters autoMixSettings;
    AutoMixControlFrame controls;
    float intensity = 0.35f;
    std::uint8_t keyDown[3][128] {};
    std::uint32_t heldCount = 0;
    std::uint32_t queued = 0;
    WorshipHybridDiagnostics published;
    bool prepared = false;
};

} // namespace solmeaorgan

#pragma once

// The bed of sustained worship textures under the hybrid organ: seven layers (pad, air, strings, shimmer, octave,
// breath, bloom). This build holds their settings as the organ layer processor configures them; the synthesiser
// itself is not built yet.
//
// Threads: single-threaded, driven by its owning hybrid engine.

#include <array>
#include <cstdint>

namespace solmeaorgan
{

/** 0 pad, 1 air, 2 strings, 3 shimmer, 4 octave, 5 breath, 6 bloom. */
using WorshipLayer = std::uint8_t;
constexpr int worshipLayerCount = 7;

struct WorshipLayerParameters
{
    bool enabled = true;
    float level = 0.0f;
    float attackMs = 250.0f;
    float releaseMs = 1600.0f;
    std::uint8_t lowNote = 0;
    std::uint8_t highNote = 127;
    float velocityDepth = 0.0f;
    float expressionDepth = 0.8f;
    float width = 0.5f;
    float highPassHz = 120.0f;
    float lowPassHz = 12000.0f;
    float duckingDepth = 0.7f;
    float send = 0.35f;
};

class WorshipLayerEngine
{
public:
    WorshipLayerEngine() noexcept;

    /** The built-in settings of a layer (the neutral record for an index above 6). */
    static WorshipLayerParameters defaultParameters (WorshipLayer layer) noexcept;

    WorshipLayerParameters layerParameters (WorshipLayer layer) const noexcept;
    void setLayerParameters (WorshipLayer layer, const WorshipLayerParameters& parameters) noexcept;
    void setExternalDucking (float amount) noexcept;
    float externalDucking() const noexcept { return ducking; }

private:
    std::array<WorshipLayerParameters, worshipLayerCount> layers;
    float ducking = 0.0f;
};

} // namespace solmeaorgan

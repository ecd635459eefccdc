#include "organ/hybrid/WorshipHybridEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    constexpr int eventCapacity = 1024;
}

//==============================================================================
WorshipLayerEngine::WorshipLayerEngine() noexcept
{
    for (int i = 0; i < worshipLayerCount; ++i)
        layers[static_cast<std::size_t> (i)] = defaultParameters (static_cast<WorshipLayer> (i));
}

WorshipLayerParameters WorshipLayerEngine::defaultParameters (WorshipLayer layer) noexcept
{
    // level, attack, release, low, high, velocity depth, expression depth, width, high-pass, low-pass, ducking, send
    static constexpr float table[worshipLayerCount][12] = {
        { 0.46f, 420, 2400, 24, 112, 0.14f, 0.84f, 0.58f, 105, 7800, 0.72f, 0.36f },
        { 0.16f, 680, 3100, 36, 127, 0.04f, 0.92f, 0.88f, 1750, 16500, 0.86f, 0.64f },
        { 0.29f, 285, 1850, 36, 112, 0.24f, 0.78f, 0.72f, 165, 10600, 0.66f, 0.40f },
        { 0.12f, 930, 4100, 48, 127, 0.02f, 0.96f, 0.92f, 620, 17200, 0.92f, 0.80f },
        { 0.18f, 190, 1250, 36, 100, 0.12f, 0.86f, 0.38f, 135, 9200, 0.58f, 0.30f },
        { 0.105f, 1250, 4600, 24, 127, 0.0f, 0.72f, 1.0f, 480, 6800, 1.0f, 0.68f },
        { 0.17f, 1080, 2900, 36, 112, 0.08f, 0.90f, 0.82f, 185, 11600, 0.82f, 0.58f },
    };

    WorshipLayerParameters p;

    if (layer >= worshipLayerCount)
        return p;

    const auto* row = table[layer];
    p.level = row[0];
    p.attackMs = row[1];
    p.releaseMs = row[2];
    p.lowNote = static_cast<std::uint8_t> (row[3]);
    p.highNote = static_cast<std::uint8_t> (row[4]);
    p.velocityDepth = row[5];
    p.expressionDepth = row[6];
    p.width = row[7];
    p.highPassHz = row[8];
    p.lowPassHz = row[9];
    p.duckingDepth = row[10];
    p.send = row[11];
    return p;
}

WorshipLayerParameters WorshipLayerEngine::layerParameters (WorshipLayer layer) const noexcept
{
    return layer < worshipLayerCount ? layers[layer] : WorshipLayerParameters {};
}

void WorshipLayerEngine::setLayerParameters (WorshipLayer layer, const WorshipLayerParameters& parameters) noexcept
{
    if (layer < worshipLayerCount)
        layers[layer] = parameters;
}

void WorshipLayerEngine::setExternalDucking (float amount) noexcept
{
    ducking = std::isfinite (amount) ? std::clamp (amount, 0.0f, 1.0f) : 0.0f;
}

//==============================================================================
bool WorshipHybridEngine::prepare (const WorshipHybridPrepareSpec& newSpec) noexcept
{
    prepared = false;

    if (! std::isfinite (newSpec.sampleRate) || newSpec.sampleRate < 32000.0 || newSpec.sampleRate > 192000.0
        || newSpec.maximumBlock < 1 || newSpec.maximumBlock > 4096)
        return false;

    spec = newSpec;

    if (spec.quality >= 3)
        spec.quality = 1;

    if (spec.seed == 0)
        spec.seed = seedTag ("HYBRIDOR");

    prepared = true;
    reset();
    return true;
}

void WorshipHybridEngine::reset() noexcept
{
    std::memset (keyDown, 0, sizeof keyDown);
    heldCount = 0;
    queued = 0;
    published = WorshipHybridDiagnostics {};
}

bool WorshipHybridEngine::render (const WorshipHybridAudioBlock& block) noexcept
{
    if (! prepared || block.mainLeft == nullptr || block.numFrames == 0 || block.numFrames > spec.maximumBlock)
        return false;

    const auto n = static_cast<std::size_t> (block.numFrames);

    for (auto* p : { block.mainLeft, block.mainRight, block.auxiliaryLeft, block.auxiliaryRight })
        if (p != nullptr)
            std::fill (p, p + n, 0.0f);

    queued = 0;
    published.renderedFrames += block.numFrames;
    published.activeOrganKeys = heldCount;
    return true;
}

bool WorshipHybridEngine::accept (Manual manual, std::uint32_t) noexcept
{
    if (! prepared || ! validManual (manual) || queued >= eventCapacity)
    {
        ++published.droppedEvents;
        return false;
    }

    ++queued;
    return true;
}

bool WorshipHybridEngine::queueNoteOn (Manual manual, int note, int velocity, std::uint32_t sampleOffset) noexcept
{
    if (velocity <= 0)
        return queueNoteOff (manual, note, sampleOffset);

    if (note < 0 || note > 127)
    {
        ++published.droppedEvents;
        return false;
    }

    if (! accept (manual, sampleOffset))
        return false;

    auto& k = keyDown[manualIndex (manual)][note];
    heldCount += k == 0 ? 1 : 0;
    k = 1;
    return true;
}

bool WorshipHybridEngine::queueNoteOff (Manual manual, int note, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127)
    {
        ++published.droppedEvents;
        return false;
    }

    if (! accept (manual, sampleOffset))
        return false;

    auto& k = keyDown[manualIndex (manual)][note];
    heldCount -= k != 0 ? 1 : 0;
    k = 0;
    return true;
}

bool WorshipHybridEngine::queueSustain (Manual manual, bool, std::uint32_t sampleOffset) noexcept
{
    return accept (manual, sampleOffset);
}

bool WorshipHybridEngine::queueAllNotesOff (Manual manual, std::uint32_t sampleOffset) noexcept
{
    if (! accept (manual, sampleOffset))
        return false;

    for (auto& k : keyDown[manualIndex (manual)])
    {
        heldCount -= k != 0 ? 1 : 0;
        k = 0;
    }

    return true;
}

void WorshipHybridEngine::setWorshipIntensity (float value) noexcept
{
    intensity = std::isfinite (value) ? std::clamp (value, 0.0f, 1.0f) : 0.35f;
    organ.parameters().setPlain (OrganParam::family, 3.0f);
    organ.parameters().setPlain (OrganParam::worshipIntensity, intensity);
}

} // namespace solmeaorgan

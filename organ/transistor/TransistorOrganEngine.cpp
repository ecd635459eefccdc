#include "organ/transistor/TransistorOrganEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    constexpr int eventCapacity = 512;

    float unitOrZero (float v) noexcept { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; }
    bool within (double v, double lo, double hi) noexcept { return std::isfinite (v) && v >= lo && v <= hi; }
}

const char* TransistorOrganEngine::tabName (TransistorOrganTab tab) noexcept
{
    static const char* const names[transistorTabCount] = { "Bass 16", "Principal 8", "Reed 8", "Flute 4",
                                                           "String 4", "Bright 2", "Mixture", "Brilliance" };
    return tab < transistorTabCount ? names[tab] : "";
}

std::array<float, transistorTabCount> TransistorOrganEngine::defaultTabLevels (TransistorOrganProfile profile) noexcept
{
    static constexpr float levels[3][transistorTabCount] = {
        { 0.0f, 0.88f, 0.62f, 0.5f, 0.7f, 0.25f, 0.35f, 0.15f },
        { 0.2f, 0.75f, 0.85f, 0.4f, 0.65f, 0.42f, 0.5f, 0.28f },
        { 0.35f, 0.82f, 0.45f, 0.62f, 0.4f, 0.3f, 0.28f, 0.12f },
    };

    std::array<float, transistorTabCount> out {};
    std::copy (std::begin (levels[profile <= 2 ? profile : 0]), std::end (levels[profile <= 2 ? profile : 0]), out.begin());
    return out;
}

bool TransistorOrganEngine::validSpec (const TransistorOrganPrepareSpec& s) noexcept
{
    return within (s.sampleRate, 32000.0, 384000.0) && s.maximumBlock >= 1 && s.maximumBlock <= 8192 && s.profile <= 2
        && within (s.outputTrim, 0.0, 0.25) && within (s.drive, 0.0, 1.0) && within (s.vibratoDepth, 0.0, 1.0)
        && within (s.stereoWidth, 0.0, 1.0);
}

bool TransistorOrganEngine::prepare (const TransistorOrganPrepareSpec& newSpec) noexcept
{
    if (! validSpec (newSpec))
        return false;

    spec = newSpec;
    tabLevels = defaultTabLevels (spec.profile);
    prepared = true;
    reset();
    return true;
}

void TransistorOrganEngine::reset() noexcept
{
    std::memset (held, 0, sizeof held);
    heldCount = 0;
    queued = 0;
    dropped = 0;
}

bool TransistorOrganEngine::render (const TransistorAudioBlockView& view) noexcept
{
    if (! prepared || view.numSamples > spec.maximumBlock || (view.numSamples > 0 && view.left == nullptr))
        return false;

    std::fill (view.left, view.left + view.numSamples, 0.0f);

    if (view.right != nullptr)
        std::fill (view.right, view.right + view.numSamples, 0.0f);

    queued = 0;
    return true;
}

bool TransistorOrganEngine::accept (std::uint32_t sampleOffset) noexcept
{
    if (! prepared || sampleOffset >= spec.maximumBlock || queued >= eventCapacity)
    {
        ++dropped;
        return false;
    }

    ++queued;
    return true;
}

bool TransistorOrganEngine::queueUpperNoteOn (int note, int velocity, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127 || velocity < 1 || velocity > 127 || ! accept (sampleOffset))
        return false;

    if (held[note] == 0)
    {
        held[note] = 1;
        ++heldCount;
    }

    return true;
}

bool TransistorOrganEngine::queueUpperNoteOff (int note, std::uint32_t sampleOffset) noexcept
{
    if (note < 0 || note > 127 || ! accept (sampleOffset))
        return false;

    if (held[note] != 0)
    {
        held[note] = 0;
        --heldCount;
    }

    return true;
}

bool TransistorOrganEngine::queueUpperAllNotesOff (std::uint32_t sampleOffset) noexcept
{
    if (! accept (sampleOffset))
        return false;

    std::memset (held, 0, sizeof held);
    heldCount = 0;
    return true;
}

void TransistorOrganEngine::setProfile (TransistorOrganProfile profile, bool loadDefaults) noexcept
{
    if (profile > 2)
        return;

    spec.profile = profile;

    if (loadDefaults)
        tabLevels = defaultTabLevels (profile);
}

void TransistorOrganEngine::setTabLevel (TransistorOrganTab tab, float level) noexcept
{
    if (tab < transistorTabCount)
        tabLevels[tab] = unitOrZero (level);
}

void TransistorOrganEngine::setVibratoDepth (float depth) noexcept { spec.vibratoDepth = unitOrZero (depth); }
void TransistorOrganEngine::setDrive (float d) noexcept { spec.drive = unitOrZero (d); }
void TransistorOrganEngine::setStereoWidth (float w) noexcept { spec.stereoWidth = unitOrZero (w); }

void TransistorOrganEngine::setOutputTrim (float trim) noexcept
{
    if (std::isfinite (trim))
        spec.outputTrim = std::clamp (trim, 0.0f, 0.25f);
}

void TransistorOrganEngine::setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept
{
    if (! prepared)
        return;

    performanceAttackMs = (std::isfinite (attackMs) && attackMs > 0.0f) ? std::clamp (attackMs, 0.02f, 2000.0f) : 0.38f;
    performanceReleaseMs = (std::isfinite (releaseMs) && releaseMs > 0.0f) ? std::clamp (releaseMs, 0.02f, 12000.0f) : 1.45f;
}

} // namespace solmeaorgan

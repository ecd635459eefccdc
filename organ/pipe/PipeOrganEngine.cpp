/*
 * Validates and keeps the control state of a three-manual organ: registration, couplers, swell,
 * crescendo, tremulants, temperament and the keys that are down; its render writes silence. Events
 * and rendering are refused until prepare has succeeded. A note call first passes a shared gate
 * that takes one place in the event budget, then changes the key table at once, and each
 * successful render empties that budget. Setters work at any time, but prepare puts levels,
 * couplers and tremulants back to their defaults.
 */
#include "organ/pipe/PipeOrganEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    constexpr int eventCapacity = 1024;

    // Infinity gives 0 like any other non-finite value, not the upper limit.
    float unitOrZero (float v) noexcept { return std::isfinite (v) ? std::clamp (v, 0.0f, 1.0f) : 0.0f; }
    bool within (double v, double lo, double hi) noexcept { return std::isfinite (v) && v >= lo && v <= hi; }
}

// Loads the default registration, so levels can be read before the first prepare.
PipeOrganEngine::PipeOrganEngine() noexcept
{
    for (int m = 0; m < pipeManualCount; ++m)
        for (int r = 0; r < pipeRankCount; ++r)
            rankLevels[m][r] = defaultRankLevel (static_cast<PipeOrganManual> (m), static_cast<PipeOrganRank> (r));
}

const char* PipeOrganEngine::rankName (PipeOrganRank rank) noexcept
{
    static const char* const names[pipeRankCount] = { "Principal", "Flute", "Gedackt", "Bourdon", "Octave", "Mixture",
                                                      "Strings", "Reed", "Trumpet", "Choir", "Pedal" };
    // The rank is unsigned, so one bound is enough; an unknown rank yields an empty string rather
    // than null.
    return rank < pipeRankCount ? names[rank] : "";
}

float PipeOrganEngine::defaultRankLevel (PipeOrganManual manual, PipeOrganRank rank) noexcept
{
    static constexpr float levels[pipeManualCount][pipeRankCount] = {
        { 0.8f, 0.3f, 0.0f, 0.0f, 0.48f, 0.16f, 0.14f, 0.0f, 0.0f, 0.0f, 0.0f },
        { 0.0f, 0.38f, 0.72f, 0.0f, 0.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0.44f, 0.0f },
        { 0.18f, 0.0f, 0.0f, 0.54f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.84f },
    };

    return (manual < pipeManualCount && rank < pipeRankCount) ? levels[manual][rank] : 0.0f;
}

// All limits are inclusive, and a NaN or infinite value fails its check.
bool PipeOrganEngine::validSpec (const PipeOrganPrepareSpec& s) noexcept
{
    return within (s.sampleRate, 32000.0, 384000.0) && s.maximumBlock >= 1 && s.maximumBlock <= 8192 && s.quality <= 2
        && s.temperament <= 3 && within (s.tuningA, 400.0, 480.0) && within (s.engineTrim, 0.0, 0.25)
        && within (s.stereoWidth, 0.0, 1.0);
}

bool PipeOrganEngine::prepare (const PipeOrganPrepareSpec& newSpec) noexcept
{
    // Checked before anything is written, so a refused spec leaves the previous state usable.
    if (! validSpec (newSpec))
        return false;

    spec = newSpec;
    // Swell, crescendo and the performance envelope are not touched here and carry over into the
    // new preparation.
    std::memset (couplers, 0, sizeof couplers);

    for (int m = 0; m < pipeManualCount; ++m)
    {
        tremulantEnabled[m] = false;
        tremulantDepth[m] = 0.42f;
        tremulantRate[m] = defaultPipeTremulantRates[m];

        for (int r = 0; r < pipeRankCount; ++r)
            rankLevels[m][r] = defaultRankLevel (static_cast<PipeOrganManual> (m), static_cast<PipeOrganRank> (r));
    }

    prepared = true;
    reset();
    return true;
}

// Clears keys and counters only; registration and the prepared state stay.
void PipeOrganEngine::reset() noexcept
{
    std::memset (keyDown, 0, sizeof keyDown);
    heldCount = 0;
    queued = 0;
    rejected = 0;
}

bool PipeOrganEngine::render (const PipeOrganAudioBlockView& view) noexcept
{
    // A missing left pointer is accepted for an empty block, which still goes on to empty the
    // event budget.
    if (! prepared || view.numSamples > spec.maximumBlock || (view.numSamples > 0 && view.left == nullptr))
        return false;

    std::fill (view.left, view.left + view.numSamples, 0.0f);

    if (view.right != nullptr)
        std::fill (view.right, view.right + view.numSamples, 0.0f);

    queued = 0;
    return true;
}

// Each accepted event uses one of the 1024 places until the next render. The offset must lie below
// the prepared maximum: with 128, the last valid one is 127.
bool PipeOrganEngine::accept (unsigned sampleOffset) noexcept
{
    if (! prepared || sampleOffset >= spec.maximumBlock || queued >= eventCapacity)
    {
        ++rejected;
        return false;
    }

    ++queued;
    return true;
}

void PipeOrganEngine::setKey (int manual, int note, bool down) noexcept
{
    auto& k = keyDown[manual][note];

    // The held count moves only when a key really changes, so a repeated note-on or a stray
    // note-off cannot make it drift from the table.
    if ((k != 0) == down)
        return;

    k = down ? 1 : 0;
    heldCount = down ? heldCount + 1 : heldCount - 1;
}

bool PipeOrganEngine::queueNoteOn (PipeOrganManual manual, int note, int velocity, unsigned sampleOffset) noexcept
{
    // The gate comes last in the condition, so an out-of-range argument neither takes a place nor
    // counts as rejected. Velocity 0 is refused, not read as a note-off.
    if (velocity < 1 || velocity > 127 || note < 0 || note > 127 || manual >= pipeManualCount || ! accept (sampleOffset))
        return false;

    setKey (manual, note, true);
    return true;
}

bool PipeOrganEngine::queueNoteOff (PipeOrganManual manual, int note, unsigned sampleOffset) noexcept
{
    if (note < 0 || note > 127 || manual >= pipeManualCount || ! accept (sampleOffset))
        return false;

    setKey (manual, note, false);
    return true;
}

bool PipeOrganEngine::queueAllNotesOff (PipeOrganManual manual, unsigned sampleOffset) noexcept
{
    // Takes a single place in the budget, however many keys it releases.
    if (manual >= pipeManualCount || ! accept (sampleOffset))
        return false;

    for (int n = 0; n < 128; ++n)
        setKey (manual, n, false);

    return true;
}

void PipeOrganEngine::setRankLevel (PipeOrganManual manual, PipeOrganRank rank, float level) noexcept
{
    if (manual >= pipeManualCount || rank >= pipeRankCount)
        return;

    rankLevels[manual][rank] = (std::isfinite (level) && level > 0.0f) ? std::min (level, 1.0f) : 0.0f;
}

float PipeOrganEngine::targetRankLevel (PipeOrganManual manual, PipeOrganRank rank) const noexcept
{
    return (manual < pipeManualCount && rank < pipeRankCount) ? rankLevels[manual][rank] : 0.0f;
}

void PipeOrganEngine::setCoupler (PipeOrganManual from, PipeOrganManual to, bool enabled) noexcept
{
    // A manual cannot be coupled to itself; such a request is ignored, and the query below answers
    // false for it.
    if (from < pipeManualCount && to < pipeManualCount && from != to)
        couplers[from][to] = enabled;
}

bool PipeOrganEngine::couplerEnabled (PipeOrganManual from, PipeOrganManual to) const noexcept
{
    return from < pipeManualCount && to < pipeManualCount && from != to && couplers[from][to];
}

void PipeOrganEngine::setSwell (PipeOrganManual manual, float value) noexcept
{
    if (manual < pipeManualCount)
        swell[manual] = unitOrZero (value);
}

void PipeOrganEngine::setCrescendo (float value) noexcept
{
    crescendoLevel = (std::isfinite (value) && value > 0.0f) ? std::min (value, 1.0f) : 0.0f;
}

void PipeOrganEngine::setTremulant (PipeOrganManual manual, bool enabled, float depth, float rateHz) noexcept
{
    if (manual >= pipeManualCount)
        return;

    tremulantEnabled[manual] = enabled;
    tremulantDepth[manual] = unitOrZero (depth);

    if (std::isfinite (rateHz))
        tremulantRate[manual] = std::clamp (rateHz, 2.0f, 9.0f);
}

void PipeOrganEngine::setTemperament (PipeOrganTemperament t) noexcept
{
    // An unknown temperament leaves the current one. The value lives in the spec, so the next
    // prepare replaces it.
    if (t <= 3)
        spec.temperament = t;
}

void PipeOrganEngine::setPerformanceEnvelopeMilliseconds (float attackMs, float releaseMs) noexcept
{
    // Zero stands for no override, so the lower clamp applies just to positive times: 0.005 ms
    // becomes 0.02, while -3 becomes 0.
    performanceAttackMs = (std::isfinite (attackMs) && attackMs > 0.0f) ? std::clamp (attackMs, 0.02f, 2000.0f) : 0.0f;
    performanceReleaseMs = (std::isfinite (releaseMs) && releaseMs > 0.0f) ? std::clamp (releaseMs, 0.02f, 12000.0f) : 0.0f;
}

} // namespace solmeaorgan

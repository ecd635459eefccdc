// The FM engine's chunk renderer: voices in groups whose operators run side by side in vector lanes.
//
// A chunk visits the voices in the order of the one-voice renderer's two passes (unison members, then leaders and
// voices of their own), a group of them at a time. For each group: every voice's control steps over the chunk,
// then the group's operators in lanes, then every voice's output steps, in the visiting order. A voice's own state
// goes through the same steps in the same order as when it renders alone, and every buffer receives its voices'
// samples in the same order, so the output is the one-voice renderer's to the bit.

#include "nord/synth/NordSynthVoiceRun.h"

#include "nord/synth/NordFmOperators.h"
#include "nord/synth/NordSynthFilterLanes.h"
#include "nord/synth/NordWavetableBank.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace belvarion::nord
{

void NordSynthEngine::renderFmChunk (float* left, float* right, int offset, int count, const Prepared& pre) noexcept
{
    auto& g = *fmGroup;

    // A member whose leader has gone stops here, as it does before the one-voice renderer reaches it: leaders
    // only change when they render, after every member. The others are visited note by note, each leader after
    // its members: every leader still adds into the buffers in slot order, and finds its members' mix complete.
    int memberCount[maxVoices] {};
    int members[maxVoices][3];
    bool byNote = true;
    for (int i = 0; i < maxVoices; ++i)
    {
        auto& v = voices[(size_t) i];
        if (! v.active || v.leaderSlot < 0)
            continue;

        const auto& leader = voices[(size_t) v.leaderSlot];
        if (! leader.active || leader.noteStamp != v.noteStamp || scratch.empty())
        {
            v.active = false;
            v.lastOutLeft = v.lastOutRight = 0.0f;
            continue;
        }

        auto& known = memberCount[v.leaderSlot];
        if (known < 3)
            members[v.leaderSlot][known] = i;
        else
            byNote = false;   // more members than a unison makes: the passes' order below
        ++known;
    }

    int visits = 0;
    for (int pass = byNote ? 1 : 0; pass < 2; ++pass)
    {
        for (int i = 0; i < maxVoices; ++i)
        {
            const auto& v = voices[(size_t) i];
            if (! v.active || (pass == 0) != (v.leaderSlot >= 0))
                continue;
            if (byNote)
                for (int m = 0; m < memberCount[i]; ++m)
                    g.order[visits++] = members[i][m];
            g.order[visits++] = i;
        }
    }

    const int width = fmLaneWidth > 0 ? std::min (fmLaneWidth, (int) FmGroupBuffers::maxLanes)
                                      : std::min (fmops::laneWidth(), (int) FmGroupBuffers::maxLanes);
    const double invRate = 1.0 / rate;

    // The filters queue up to a full queue whatever the operators' groups are (two filter groups of voices that
    // stay mono), unless a narrower grouping was asked for.
    const int filterWidth = fmLaneWidth > 0 ? width : 0;

    fmops::LaneSetup setup;
    setup.settings = { rate, pre.fmRatio, pre.fmCategory, pre.fmRow };
    setup.cosTable = nordFmCosTable().data();
    setup.invRate = invRate;
    setup.level = pre.oscLevel;

    VoiceRun runs[FmGroupBuffers::maxLanes];
    int sounding[FmGroupBuffers::maxLanes], takesFrom[FmGroupBuffers::maxLanes];
    fmops::LaneVoice lanes[FmGroupBuffers::maxLanes];
    int laneMember[FmGroupBuffers::maxLanes];

    for (int first = 0; first < visits; first += width)
    {
        const int size = std::min (width, visits - first);
        bool modulated = false;
        int laneCount = 0;

        // The voices of a note whose states agree take the note's controls from the first of them.
        for (int j = 0; j < size; ++j)
        {
            const auto& v = voices[(size_t) g.order[first + j]];
            takesFrom[j] = j;
            for (int e = 0; e < j; ++e)
            {
                if (takesFrom[e] == e && sharesNoteControls (v, voices[(size_t) g.order[first + e]], pre))
                {
                    takesFrom[j] = e;
                    break;
                }
            }
        }

        for (int j = 0; j < size; ++j)
        {
            const int slot = g.order[first + j];
            auto& v = voices[(size_t) slot];
            auto& run = runs[j];
            beginVoiceRun (run, v, slot, left, right, offset, pre);

            auto* frames = g.frames[j];
            const int from = takesFrom[j];
            int n;
            if (from == j)
            {
                n = fmNoteControls (run, count, frames, g.control[j], g.parts[j]);
            }
            else
            {
                n = sounding[from];
                adoptNoteState (v, *runs[from].voice, g.parts[from].lfoWraps);
                if (! run.member)
                    std::copy (g.frames[from], g.frames[from] + n, frames);
            }
            sounding[j] = n;

            const float* control = g.control[from];
            fmVoicePitches (v, pre, n, g.frames[from], g.parts[from], g.pitch[j], frames);

            bool finite = true;
            for (int s = 0; s < n; ++s)
            {
                finite = finite && std::isfinite (g.pitch[j][s]) && std::isfinite (control[s]);
                modulated = modulated || g.pitch[j][s] != g.pitch[j][0] || control[s] != control[0];
            }

            if (n == count && finite)
            {
                auto& lane = lanes[laneCount];
                lane.phases = v.fmPhases;
                lane.decimator = v.fmDecimator;
                lane.pitch = g.pitch[j];
                lane.control = control;
                lane.out = g.out[j];
                laneMember[laneCount++] = j;
            }
            else if (n > 0)
            {
                // A voice ending inside the chunk, or one whose inputs are not finite: on its own.
                double deltas[maxChunk];
                for (int s = 0; s < n; ++s)
                {
                    const float pitch = g.pitch[j][s];
                    if (pitch != v.lastPitch || v.pitchChanged)
                    {
                        v.lastPitch = pitch;
                        v.pitchChanged = false;
                        v.phaseIncrement = fmops::incrementOf ((double) pitch, rate, invRate);
                    }
                    deltas[s] = v.phaseIncrement;
                }
                fmBlock (v, deltas, control, g.pitch[j], n, pre.oscLevel, g.out[j], pre);
            }
        }

        setup.modulated = modulated;
        fmops::runLanes (setup, lanes, laneCount, count, width);

        // The caches the one-voice renderer keeps, as it leaves them after the chunk's last sample.
        for (int l = 0; l < laneCount; ++l)
        {
            const int j = laneMember[l];
            auto& v = *runs[j].voice;
            const auto& lane = lanes[l];
            v.lastPitch = g.pitch[j][count - 1];
            v.pitchChanged = false;
            v.phaseIncrement = lane.increment;
            v.fmKeyDelta = lane.increment;
            v.fmKeyControl = g.control[takesFrom[j]][count - 1];
            v.fmKeyPitch = g.pitch[j][count - 1];
            v.fmKeyCategory = pre.fmCategory;
            v.fmKeyRatio = pre.fmRatio;
            v.fmIndex1 = lane.index1;
            v.fmIndex2 = lane.index2;
            v.fmCarrierFade = lane.carrierFade;
        }

        fmOutputSteps (runs, sounding, size, count, filterWidth);
    }

    fmFlushQueue (count, filterWidth);
}

void NordSynthEngine::fmOutputSteps (VoiceRun* runs, const int* sounding, int size, int count, int width) noexcept
{
    using namespace synthrender;
    auto& g = *fmGroup;
    const float* cutoffRow = rows.data() + rowCutoff * maxChunk;
    const int filterWidth = width > 0 ? width : FmGroupBuffers::maxQueued;

    for (int j = 0; j < size; ++j)
    {
        auto& run = runs[j];
        auto& v = *run.voice;
        const int n = sounding[j];
        const float* out = g.out[j];

        // A member adds into its leader's mix.
        if (run.member)
        {
            for (int s = 0; s < n; ++s)
            {
                run.mixLeft[s] += out[s] * v.mixGainLeft;
                run.mixRight[s] += out[s] * v.mixGainRight;
            }
            if (n < count)
            {
                v.active = false;
                v.lastOutLeft = v.lastOutRight = 0.0f;
            }
            continue;
        }

        // Any other voice takes its mix and its filter's inputs and waits for its filter: the filters of several
        // run side by side, and every voice then adds into the buffers in the visiting order.
        const int q = g.queued++;
        g.queuedRuns[q] = run;
        g.queuedSounding[q] = n;
        float* pairLeft = g.left[q];
        float* pairRight = g.right[q];
        if (v.memberCount > 0 && run.mixLeft != nullptr)
        {
            for (int s = 0; s < n; ++s)
            {
                pairLeft[s] = run.mixLeft[s] + out[s] * v.mixGainLeft;
                pairRight[s] = run.mixRight[s] + out[s] * v.mixGainRight;
            }
        }
        else
        {
            std::copy (out, out + n, pairLeft);
            std::copy (out, out + n, pairRight);
        }

        // The filter's settings of each frame, as the output step sets them.
        const auto* frames = g.frames[j];
        std::copy (frames, frames + n, g.queuedFrames[q]);
        float* cutoff = g.cutoff[q];
        int* note = g.note[q];
        bool anyEnabled = false, allEnabled = true;
        float roundedPitch = std::numeric_limits<float>::quiet_NaN();   // the pitch `rounded` is of (none yet)
        int rounded = 0;
        for (int s = 0; s < n; ++s)
        {
            const auto& f = frames[s];
            const bool lfo = std::abs (f.lfoOctaves) > 1.0e-4f;
            cutoff[s] = lfo ? std::clamp (cutoffRow[s] * std::exp2 (f.lfoOctaves), 13.97f, 32000.0f) : cutoffRow[s];
            if (! (f.glidePitch == roundedPitch))   // the pitch only moves while it glides
            {
                roundedPitch = f.glidePitch;
                rounded = std::clamp ((int) std::lround (f.glidePitch), 0, 127);
            }
            note[s] = rounded;
            const bool enabled = filterSettings.enabled != 0 || lfo;
            anyEnabled = anyEnabled || enabled;
            allEnabled = allEnabled && enabled;
        }

        auto enabledSettings = filterSettings;
        enabledSettings.enabled = 1;
        g.queuedFilter[q] = ! anyEnabled && ! filterSettings.bright ? FmGroupBuffers::envelopeOnly
                          : allEnabled && n == count && filterlanes::canRun (v.filter, enabledSettings) ? FmGroupBuffers::inLanes
                          : FmGroupBuffers::frameByFrame;

        if (g.queued == filterWidth || g.queued == FmGroupBuffers::maxQueued)
            fmFlushQueue (count, width);
    }
}

void NordSynthEngine::fmFlushQueue (int count, int width) noexcept
{
    using namespace synthrender;
    auto& g = *fmGroup;
    const float* row = rows.data();
    const float* levelRow = row + rowLevel * maxChunk;
    const float* gateLeftRow = row + rowGateLeft * maxChunk;
    const float* gateRightRow = row + rowGateRight * maxChunk;

    filterlanes::Voice laneFilters[FmGroupBuffers::maxQueued];
    int laneCount = 0;

    for (int q = 0; q < g.queued; ++q)
    {
        auto& run = g.queuedRuns[q];
        auto& v = *run.voice;
        const int n = g.queuedSounding[q];

        switch (g.queuedFilter[q])
        {
            case FmGroupBuffers::envelopeOnly:
                v.filter.advanceEnvelope (n);
                break;

            case FmGroupBuffers::inLanes:
            {
                auto& lane = laneFilters[laneCount++];
                lane.filter = &v.filter;
                lane.cutoff = g.cutoff[q];
                lane.note = g.note[q];
                lane.left = g.left[q];
                lane.right = g.right[q];
                lane.velocity = v.velocity;
                break;
            }

            default:
            {
                auto& now = run.filterSettingsNow;
                const auto* frames = g.queuedFrames[q];
                for (int s = 0; s < n; ++s)
                {
                    now.cutoffHz = g.cutoff[q][s];
                    now.resonance = row[rowResonance * maxChunk + s];
                    now.envAmount = row[rowFilterEnv * maxChunk + s];
                    now.enabled = filterSettings.enabled != 0 || std::abs (frames[s].lfoOctaves) > 1.0e-4f ? 1 : 0;
                    v.filter.processFrame (now, g.note[q][s], v.velocity, g.left[q][s], g.right[q][s]);
                }
                break;
            }
        }
    }

    if (laneCount > 0)
    {
        filterlanes::Shared shared;
        shared.settings = filterSettings;
        shared.settings.enabled = 1;
        shared.resonance = row + rowResonance * maxChunk;
        shared.envAmount = row + rowFilterEnv * maxChunk;
        filterlanes::run (shared, laneFilters, laneCount, count, width);
    }

    // Amplifier and pan into the buffers, voice after voice in the visiting order.
    for (int q = 0; q < g.queued; ++q)
    {
        auto& run = g.queuedRuns[q];
        auto& v = *run.voice;
        const int n = g.queuedSounding[q];
        const auto* frames = g.queuedFrames[q];
        const float* pairLeft = g.left[q];
        const float* pairRight = g.right[q];
        float* left = run.left + run.offset;
        float* right = run.right + run.offset;
        const float target = v.levelTarget, gain = v.gain;
        float level = v.level, panLeft = v.panGainLeft, panRight = v.panGainRight;
        float lastLeft = v.lastOutLeft, lastRight = v.lastOutRight;

        for (int s = 0; s < n; ++s)
        {
            smoothToward (level, target, smoothing);
            if (run.panMoving)
            {
                const float total = std::clamp (run.panRow[s] + v.panOffset, -1.0f, 1.0f);
                const float theta = (total + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
                panLeft = std::sqrt (2.0f) * std::cos (theta);
                panRight = std::sqrt (2.0f) * std::sin (theta);
            }
            const auto& f = frames[s];
            const float gainNow = f.amp * level * gain * levelRow[s] * f.lfoAmpFactor;
            const float outL = gateLeftRow[s] * gainNow * pairLeft[s] * panLeft;
            const float outR = gateRightRow[s] * gainNow * pairRight[s] * panRight;

            if (std::isfinite (outL) && std::isfinite (outR))
            {
                lastLeft = outL;
                lastRight = outR;
                left[s] += outL;
                right[s] += outR;
            }
        }

        v.level = level;
        v.panGainLeft = panLeft;
        v.panGainRight = panRight;
        v.lastOutLeft = lastLeft;
        v.lastOutRight = lastRight;

        if (n < count)
        {
            v.active = false;
            v.lastOutLeft = v.lastOutRight = 0.0f;
        }
    }

    g.queued = 0;
}

} // namespace belvarion::nord

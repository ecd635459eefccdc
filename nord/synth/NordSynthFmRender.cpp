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

namespace belvarion::nord
{

int NordSynthEngine::fmControlSteps (VoiceRun& run, int count, VoiceFrame* frames, float* pitchOut,
                                     float* controlOut) noexcept
{
    using namespace synthrender;
    auto& v = *run.voice;
    const auto& pre = *run.pre;
    const double invRate = run.invRate;
    const float* lfoAmountRow = run.rows + rowLfoAmount * maxChunk;
    const float* lfoRow = run.rows + rowLfo * maxChunk;
    const float* vibratoRow = run.rows + rowVibrato * maxChunk;
    const float* modEnvRow = run.rows + rowModEnv * maxChunk;
    const float* controlRow = run.rows + rowOscControl * maxChunk;

    // What holds for the whole chunk.
    const bool velocityScaled = params.modEnvVelocity && v.velocity < 127;
    const float velocityScale = (float) v.velocity / 128.0f;
    const bool ownLfo = ! pre.sharedLfo;
    const int lfoWave = params.lfoWave, destination = params.lfoDestination;
    const double lfoStep = pre.lfoRate * invRate;
    const float lfoPitchScale = ownLfo ? 0.5f : pre.lfoPitchScale;
    const bool sharedVibrato = pre.sharedVibrato;
    const bool ownVibrato = ! sharedVibrato && params.vibratoMode > 0;
    const int rampIndex = pre.vibratoDelayIndex;
    const float sharedDepth = (float) pre.vibratoDepth;
    const double vibratoStep = v.randomFactor * 1.0f * pre.vibratoRate * invRate;
    const bool delayed = params.vibratoMode <= 3;
    const double delay = params.vibratoMode * params.vibratoDelay * 1.0f;
    const double delayDivisor = std::max (delay, 0.05);
    const float heldWeight = params.vibratoMode == 4 ? modWheel : aftertouch;
    const float ownDepth = params.vibratoDepth / 100.0f * 1.0f;
    const bool toPitch = params.modEnvToPitch;
    const float pitchOffset = v.pitchOffset, bend = pre.bend, target = v.targetPitch, glideStep = v.glideStep;

    Envelope amp = v.ampEnv, mod = v.modEnv;
    float pitch = v.pitch, lfoHeld = v.lfoHeld;
    double lfoPhase = v.lfoPhase, timeSinceOn = v.timeSinceOn, vibratoPhase = v.vibratoPhase;
    uint32_t seed = v.seed;

    // The own vibrato's sines are taken after the loop, several at a time: the loop keeps their arguments and the
    // parts of the pitch around them.
    double sineArgument[maxChunk];
    float weight[maxChunk], pitchBefore[maxChunk], pitchAfter[maxChunk], envelopePitch[maxChunk];

    int n = 0;
    for (; n < count; ++n)
    {
        const float a = amp.step();
        if (amp.stage == 0)
            break;

        float modEnv = mod.step();
        if (velocityScaled)
            modEnv *= velocityScale;

        if (pitch != target)
        {
            const float diff = target - pitch;
            pitch = std::abs (diff) <= glideStep ? target : pitch + (diff > 0.0f ? glideStep : -glideStep);
        }

        const float lfoAmount = lfoAmountRow[n];
        float lfoValue;
        if (! ownLfo)
        {
            lfoValue = lfoRow[n] - pre.lfoOffset;
        }
        else
        {
            lfoPhase += lfoStep;
            if (lfoPhase >= 1.0)
            {
                lfoPhase -= std::floor (lfoPhase);
                seed = seed * 1664525u + 1013904223u;
                lfoHeld = (float) ((seed >> 8) * (1.0 / 8388608.0) - 1.0);
            }
            const double p = lfoPhase;
            lfoValue = lfoWave == 0 ? (float) (p < 0.5 ? 1.0 - 4.0 * p : 4.0 * p - 3.0) : lfoShape (lfoWave, p, lfoHeld);
        }

        float controlMod = 0.0f, lfoOctaves = 0.0f, lfoPitch = 0.0f, lfoAmpFactor = 1.0f;
        switch (destination)
        {
            case 0: controlMod = lfoValue * 0.5f * lfoAmount; break;
            case 1: lfoOctaves = ownLfo ? lfoValue * lfoAmount * 3.5f : lfoValue * 0.5f * lfoAmount * 10.666667f; break;
            case 2:
            {
                const float depth = lookupInterpolated (fw::kLfoPitchSemitones, 128, lfoAmount * 127.0f);
                lfoPitch = lfoValue * lfoPitchScale * depth;
                break;
            }
            case 3: lfoAmpFactor = std::clamp (lfoValue * lfoAmount * 0.5f + 1.0f - lfoAmount * 0.5f, 0.0f, 1.5f); break;
            default: break;
        }

        float vibratoPitch = 0.0f;
        if (sharedVibrato)
        {
            timeSinceOn += invRate;
            float ramp = 1.0f;
            if (rampIndex > 0)
            {
                const auto d = (size_t) rampIndex;
                ramp = (float) std::clamp ((nordvib::kRampInc[d] * renderQuarterRate * timeSinceOn + nordvib::kRampStart[d]
                                            + 33554432.0) * (1.0 / 67108864.0), 0.0, 1.0);
            }
            vibratoPitch = vibratoRow[n] * sharedDepth / 128.0f * ramp;
        }
        else if (ownVibrato)
        {
            timeSinceOn += invRate;
            vibratoPhase += vibratoStep;
            // The phase's floor: 0 or 1 for a phase that stays in [0, 1) and moves by less than a cycle.
            vibratoPhase -= vibratoPhase > 0.0 && vibratoPhase < 1.0 ? 0.0
                          : (vibratoPhase >= 1.0 && vibratoPhase < 2.0 ? 1.0 : std::floor (vibratoPhase));
            if (! delayed)
            {
                weight[n] = heldWeight;
            }
            else
            {
                // Once the delay has passed, the quotient is at least 1 and the weight is 1.
                const double passed = timeSinceOn - delay * 0.5;
                weight[n] = passed >= delayDivisor ? 1.0f : (float) std::clamp (passed / delayDivisor, 0.0, 1.0);
            }
            sineArgument[n] = renderTwoPi * vibratoPhase;
        }

        float envPitch = 0.0f, envControl = 0.0f;
        const float modAmount = modEnvRow[n];
        if (toPitch)
            envPitch = (modAmount < 0.0f ? -1.0f : 1.0f) * oscEnvPitchWord (std::abs (modAmount) * 60.0f) * 48.0f * modEnv;
        else
            envControl = modEnv * modAmount * 60.0f / 127.0f;

        auto& f = frames[n];
        f.amp = a;
        f.control = controlOut[n] = std::clamp (controlRow[n] + controlMod + envControl, 0.0f, 1.0f);
        f.lfoOctaves = lfoOctaves;
        f.lfoAmpFactor = lfoAmpFactor;
        f.ampFactor = 1.0f;
        f.glidePitch = pitch;

        if (ownVibrato)
        {
            pitchBefore[n] = pitch + pitchOffset + bend;
            pitchAfter[n] = lfoPitch;
            envelopePitch[n] = envPitch;
        }
        else
        {
            f.pitch = pitchOut[n] = pitch + pitchOffset + bend + vibratoPitch + lfoPitch + envPitch;
        }
    }

    if (ownVibrato && n > 0)
    {
        float sines[maxChunk];
        fmops::sinesOf (sineArgument, sines, n);
        for (int s = 0; s < n; ++s)
        {
            const float vibratoPitch = ownDepth * sines[s] * weight[s];
            frames[s].pitch = pitchOut[s] = pitchBefore[s] + vibratoPitch + pitchAfter[s] + envelopePitch[s];
        }
    }

    v.ampEnv = amp;
    v.modEnv = mod;
    v.pitch = pitch;
    v.lfoHeld = lfoHeld;
    v.lfoPhase = lfoPhase;
    v.timeSinceOn = timeSinceOn;
    v.vibratoPhase = vibratoPhase;
    v.seed = seed;
    return n;
}

void NordSynthEngine::renderFmChunk (float* left, float* right, int offset, int count, const Prepared& pre) noexcept
{
    auto& g = *fmGroup;
    int visits = 0;

    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < maxVoices; ++i)
        {
            auto& v = voices[(size_t) i];
            if (! v.active || (pass == 0) != (v.leaderSlot >= 0))
                continue;

            // A member whose leader has gone stops here, as it does before the one-voice renderer reaches it:
            // leaders only change when they render, after every member.
            if (v.leaderSlot >= 0)
            {
                const auto& leader = voices[(size_t) v.leaderSlot];
                if (! leader.active || leader.noteStamp != v.noteStamp || scratch.empty())
                {
                    v.active = false;
                    v.lastOutLeft = v.lastOutRight = 0.0f;
                    continue;
                }
            }

            g.order[visits++] = i;
        }
    }

    const int width = fmLaneWidth > 0 ? std::min (fmLaneWidth, (int) FmGroupBuffers::maxLanes)
                                      : std::min (fmops::laneWidth(), (int) FmGroupBuffers::maxLanes);
    const double invRate = 1.0 / rate;

    fmops::LaneSetup setup;
    setup.settings = { rate, pre.fmRatio, pre.fmCategory, pre.fmRow };
    setup.cosTable = nordFmCosTable().data();
    setup.invRate = invRate;
    setup.level = pre.oscLevel;

    VoiceRun runs[FmGroupBuffers::maxLanes];
    int sounding[FmGroupBuffers::maxLanes];
    fmops::LaneVoice lanes[FmGroupBuffers::maxLanes];
    int laneMember[FmGroupBuffers::maxLanes];

    for (int first = 0; first < visits; first += width)
    {
        const int size = std::min (width, visits - first);
        bool modulated = false;
        int laneCount = 0;

        for (int j = 0; j < size; ++j)
        {
            const int slot = g.order[first + j];
            auto& v = voices[(size_t) slot];
            auto& run = runs[j];
            beginVoiceRun (run, v, slot, left, right, offset, pre);

            auto* frames = g.frames[j];
            const int n = fmControlSteps (run, count, frames, g.pitch[j], g.control[j]);
            sounding[j] = n;

            bool finite = true;
            for (int s = 0; s < n; ++s)
            {
                finite = finite && std::isfinite (g.pitch[j][s]) && std::isfinite (g.control[j][s]);
                modulated = modulated || g.pitch[j][s] != g.pitch[j][0] || g.control[j][s] != g.control[j][0];
            }

            if (n == count && finite)
            {
                auto& lane = lanes[laneCount];
                lane.phases = v.fmPhases;
                lane.decimator = v.fmDecimator;
                lane.pitch = g.pitch[j];
                lane.control = g.control[j];
                lane.out = g.out[j];
                laneMember[laneCount++] = j;
            }
            else if (n > 0)
            {
                // A voice ending inside the chunk, or one whose inputs are not finite: on its own.
                double deltas[maxChunk];
                for (int s = 0; s < n; ++s)
                {
                    const float pitch = frames[s].pitch;
                    if (pitch != v.lastPitch || v.pitchChanged)
                    {
                        v.lastPitch = pitch;
                        v.pitchChanged = false;
                        v.phaseIncrement = fmops::incrementOf ((double) pitch, rate, invRate);
                    }
                    deltas[s] = v.phaseIncrement;
                }
                fmBlock (v, deltas, g.control[j], g.pitch[j], n, pre.oscLevel, g.out[j], pre);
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
            v.fmKeyControl = g.control[j][count - 1];
            v.fmKeyPitch = g.pitch[j][count - 1];
            v.fmKeyCategory = pre.fmCategory;
            v.fmKeyRatio = pre.fmRatio;
            v.fmIndex1 = lane.index1;
            v.fmIndex2 = lane.index2;
            v.fmCarrierFade = lane.carrierFade;
        }

        fmOutputSteps (runs, sounding, size, count, width);
    }
}

void NordSynthEngine::fmOutputSteps (VoiceRun* runs, const int* sounding, int size, int count, int width) noexcept
{
    using namespace synthrender;
    auto& g = *fmGroup;
    const float* row = rows.data();
    const float* cutoffRow = row + rowCutoff * maxChunk;
    const float* levelRow = row + rowLevel * maxChunk;
    const float* gateLeftRow = row + rowGateLeft * maxChunk;
    const float* gateRightRow = row + rowGateRight * maxChunk;

    filterlanes::Voice laneFilters[FmGroupBuffers::maxLanes];
    int laneCount = 0;

    // Members add into their leaders' mixes; the others take their mix and their filter's inputs.
    for (int j = 0; j < size; ++j)
    {
        auto& run = runs[j];
        auto& v = *run.voice;
        const int n = sounding[j];
        const float* out = g.out[j];

        if (run.member)
        {
            for (int s = 0; s < n; ++s)
            {
                run.mixLeft[s] += out[s] * v.mixGainLeft;
                run.mixRight[s] += out[s] * v.mixGainRight;
            }
            continue;
        }

        float* pairLeft = g.left[j];
        float* pairRight = g.right[j];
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
        float* cutoff = g.cutoff[j];
        int* note = g.note[j];
        bool anyEnabled = false, allEnabled = true;
        for (int s = 0; s < n; ++s)
        {
            const auto& f = frames[s];
            const bool lfo = std::abs (f.lfoOctaves) > 1.0e-4f;
            cutoff[s] = lfo ? std::clamp (cutoffRow[s] * std::exp2 (f.lfoOctaves), 13.97f, 32000.0f) : cutoffRow[s];
            note[s] = std::clamp ((int) std::lround (f.glidePitch), 0, 127);
            const bool enabled = filterSettings.enabled != 0 || lfo;
            anyEnabled = anyEnabled || enabled;
            allEnabled = allEnabled && enabled;
        }

        auto enabledSettings = filterSettings;
        enabledSettings.enabled = 1;

        if (! anyEnabled && ! filterSettings.bright)
        {
            v.filter.advanceEnvelope (n);
        }
        else if (allEnabled && n == count && filterlanes::canRun (v.filter, enabledSettings))
        {
            auto& lane = laneFilters[laneCount++];
            lane.filter = &v.filter;
            lane.cutoff = cutoff;
            lane.note = note;
            lane.left = pairLeft;
            lane.right = pairRight;
            lane.velocity = v.velocity;
        }
        else
        {
            auto& now = run.filterSettingsNow;
            for (int s = 0; s < n; ++s)
            {
                now.cutoffHz = cutoff[s];
                now.resonance = row[rowResonance * maxChunk + s];
                now.envAmount = row[rowFilterEnv * maxChunk + s];
                now.enabled = filterSettings.enabled != 0 || std::abs (frames[s].lfoOctaves) > 1.0e-4f ? 1 : 0;
                v.filter.processFrame (now, note[s], v.velocity, pairLeft[s], pairRight[s]);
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
    for (int j = 0; j < size; ++j)
    {
        auto& run = runs[j];
        auto& v = *run.voice;
        const int n = sounding[j];

        if (! run.member)
        {
            const auto* frames = g.frames[j];
            const float* pairLeft = g.left[j];
            const float* pairRight = g.right[j];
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
        }

        if (n < count)
        {
            v.active = false;
            v.lastOutLeft = v.lastOutRight = 0.0f;
        }
    }
}

} // namespace belvarion::nord

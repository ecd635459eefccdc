// The control steps of the FM engine's voices, a chunk at a time: `controlStep`'s arithmetic in two parts.
//
// The note part (envelopes, glide, LFO, the vibrato's shared row or its weight, the modulation envelope, the
// control) depends on nothing a unison voice has of its own: the voices of a note whose states agree at the start
// of a chunk take it once. The voice part (the own vibrato's phase and sine, the detune and the sum of the pitch)
// is every voice's own.

#include "nord/synth/NordSynthVoiceRun.h"

#include "nord/synth/NordFmOperators.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace belvarion::nord
{

// Steps a note's envelopes, glide and LFO sample by sample into `frames`, `controlOut` and
// `parts`, from which the pitches are then summed per voice. `sharesNoteControls` has to compare
// two voices before either advances. `fmNoteControls` then runs for the first, and
// `adoptNoteState` gives the second the state reached at the end. `fmVoicePitches` comes last for
// each voice, reading the frames and parts of whichever voice did the work. The count returned is
// the samples sounded before the amplitude envelope ended, and only those entries are filled.
int NordSynthEngine::fmNoteControls (VoiceRun& run, int count, VoiceFrame* frames, float* controlOut,
                                     FmNoteParts& parts) noexcept
{
    using namespace synthrender;
    auto& v = *run.voice;
    const auto& pre = *run.pre;
    const double invRate = run.invRate;
    // Each control has a stretch of `maxChunk` floats in `rows`, read here from its start, so
    // `count` must not exceed `maxChunk`.
    const float* lfoAmountRow = run.rows + rowLfoAmount * maxChunk;
    const float* lfoRow = run.rows + rowLfo * maxChunk;
    const float* vibratoRow = run.rows + rowVibrato * maxChunk;
    const float* modEnvRow = run.rows + rowModEnv * maxChunk;
    const float* controlRow = run.rows + rowOscControl * maxChunk;

    // What holds for the whole chunk.
    const bool velocityScaled = params.modEnvVelocity && v.velocity < 127;
    // Velocity 64 gives 0.5. Velocity 127 skips the scaling and keeps the full envelope, not
    // 127/128 of it.
    const float velocityScale = (float) v.velocity / 128.0f;
    const bool ownLfo = ! pre.sharedLfo;
    const int lfoWave = params.lfoWave, destination = params.lfoDestination;
    const double lfoStep = pre.lfoRate * invRate;
    const float lfoPitchScale = ownLfo ? 0.5f : pre.lfoPitchScale;
    const bool sharedVibrato = pre.sharedVibrato;
    const bool ownVibrato = ! sharedVibrato && params.vibratoMode > 0;
    const int rampIndex = pre.vibratoDelayIndex;
    const float sharedDepth = (float) pre.vibratoDepth;
    const bool delayed = params.vibratoMode <= 3;
    const double delay = params.vibratoMode * params.vibratoDelay * 1.0f;
    // The fade begins at half the delay and lasts the whole of it: with a delay of 0.4 s it starts
    // at 0.2 s and is full at 0.6 s. The floor of 0.05 keeps a zero delay from dividing by zero.
    const double delayDivisor = std::max (delay, 0.05);
    const float heldWeight = params.vibratoMode == 4 ? modWheel : aftertouch;
    const bool toPitch = params.modEnvToPitch;
    const float target = v.targetPitch, glideStep = v.glideStep;

    Envelope amp = v.ampEnv, mod = v.modEnv;
    float pitch = v.pitch, lfoHeld = v.lfoHeld;
    double lfoPhase = v.lfoPhase, timeSinceOn = v.timeSinceOn;
    uint32_t seed = v.seed;
    int wraps = 0;

    int n = 0;
    for (; n < count; ++n)
    {
        // The amplitude envelope steps first, so the sample on which it ends leaves the modulation
        // envelope, glide, LFO and time unmoved.
        const float a = amp.step();
        if (amp.stage == 0)
            break;

        float modEnv = mod.step();
        if (velocityScaled)
            modEnv *= velocityScale;

        if (pitch != target)
        {
            const float diff = target - pitch;
            // The last step lands exactly on the target, so the glide neither overshoots nor hunts
            // around it: from 60 to 61 by 0.375 it goes 60.375, 60.75, 61.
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
                // The top 24 bits of the seed, 0 to 16777215, map to -1 up to just below 1.
                lfoHeld = (float) ((seed >> 8) * (1.0 / 8388608.0) - 1.0);
                // Voices that adopt this state replay as many draws on their own seeds.
                ++wraps;
            }
            const double p = lfoPhase;
            // Wave 0 is a triangle starting at its peak: phase 0 gives 1, 0.25 gives 0, 0.5 gives
            // -1.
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
            // For LFO values from -1 to 1 the level only dips: at full amount, 1 gives a factor of
            // 1 and -1 gives 0; at half amount the lowest is 0.5.
            case 3: lfoAmpFactor = std::clamp (lfoValue * lfoAmount * 0.5f + 1.0f - lfoAmount * 0.5f, 0.0f, 1.5f); break;
            default: break;
        }

        float vibrato = 0.0f;
        if (sharedVibrato)
        {
            timeSinceOn += invRate;
            float ramp = 1.0f;
            if (rampIndex > 0)
            {
                const auto d = (size_t) rampIndex;
                // A sum of -33554432 before the offset gives 0, zero gives 0.5 and 33554432 gives
                // 1.
                ramp = (float) std::clamp ((nordvib::kRampInc[d] * renderQuarterRate * timeSinceOn + nordvib::kRampStart[d]
                                            + 33554432.0) * (1.0 / 67108864.0), 0.0, 1.0);
            }
            vibrato = vibratoRow[n] * sharedDepth / 128.0f * ramp;
        }
        else if (ownVibrato)
        {
            timeSinceOn += invRate;
            if (! delayed)
            {
                vibrato = heldWeight;
            }
            else
            {
                // Once the delay has passed, the quotient is at least 1 and the weight is 1.
                const double passed = timeSinceOn - delay * 0.5;
                vibrato = passed >= delayDivisor ? 1.0f : (float) std::clamp (passed / delayDivisor, 0.0, 1.0);
            }
        }

        float envPitch = 0.0f, envControl = 0.0f;
        // The amount's sign is taken off for the pitch lookup and put back after it. The envelope
        // moves either the pitch or the control, never both.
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
        // With the shared vibrato this is a finished pitch offset; with the voice's own it is only
        // the weight for a sine that `fmVoicePitches` supplies.
        parts.vibrato[n] = vibrato;
        parts.lfoPitch[n] = lfoPitch;
        parts.envPitch[n] = envPitch;
    }

    // Reached after an early break too, when the stored amplitude envelope is at stage 0.
    v.ampEnv = amp;
    v.modEnv = mod;
    v.pitch = pitch;
    v.lfoHeld = lfoHeld;
    v.lfoPhase = lfoPhase;
    v.timeSinceOn = timeSinceOn;
    v.seed = seed;
    parts.lfoWraps = wraps;
    return n;
}

// `frames` may belong to another voice, or be the same array as `framesOut`: only `glidePitch` is
// read and only `pitch` is written. A null `framesOut` leaves just `pitchOut` filled.
void NordSynthEngine::fmVoicePitches (Voice& v, const Prepared& pre, int n, const VoiceFrame* frames,
                                      const FmNoteParts& parts, float* pitchOut, VoiceFrame* framesOut) noexcept
{
    using namespace synthrender;
    const float pitchOffset = v.pitchOffset, bend = pre.bend;
    // Must match the test in `fmNoteControls`, since it decides how `parts.vibrato` is read.
    const bool ownVibrato = ! pre.sharedVibrato && params.vibratoMode > 0;

    if (! ownVibrato)
    {
        // With no vibrato at all, `parts.vibrato` holds zeros and the sum still stands.
        for (int s = 0; s < n; ++s)
            pitchOut[s] = frames[s].glidePitch + pitchOffset + bend + parts.vibrato[s] + parts.lfoPitch[s] + parts.envPitch[s];
    }
    else
    {
        // The phases in turn, then their sines several at a time.
        const double step = v.randomFactor * 1.0f * pre.vibratoRate * (1.0 / rate);
        const float depth = params.vibratoDepth / 100.0f * 1.0f;
        double phase = v.vibratoPhase;
        double argument[maxChunk];
        float sines[maxChunk];

        for (int s = 0; s < n; ++s)
        {
            phase += step;
            // The phase's floor: 0 or 1 for a phase that stays in [0, 1) and moves by less than a cycle.
            phase -= phase > 0.0 && phase < 1.0 ? 0.0 : (phase >= 1.0 && phase < 2.0 ? 1.0 : std::floor (phase));
            argument[s] = renderTwoPi * phase;
        }

        v.vibratoPhase = phase;
        if (n > 0)
            fmops::sinesOf (argument, sines, n);

        for (int s = 0; s < n; ++s)
        {
            const float vibrato = depth * sines[s] * parts.vibrato[s];
            pitchOut[s] = frames[s].glidePitch + pitchOffset + bend + vibrato + parts.lfoPitch[s] + parts.envPitch[s];
        }
    }

    if (framesOut != nullptr)
        for (int s = 0; s < n; ++s)
            framesOut[s].pitch = pitchOut[s];
}

bool NordSynthEngine::sharesNoteControls (const Voice& a, const Voice& b, const Prepared& pre) const noexcept
{
    // Compares bits, not values: 0.0 and -0.0 count as different. A false answer only means that
    // the voice works out its own controls.
    const auto same = [] (const auto& x, const auto& y) noexcept { return std::memcmp (&x, &y, sizeof x) == 0; };

    // The own LFO's random wave holds each voice's own random values.
    if (! pre.sharedLfo && (params.lfoWave < 0 || params.lfoWave > 3))
        return false;

    // `seed` and `lfoHeld` are left out because each voice keeps its own. `targetPitch` and
    // `glideStep` must agree because they steer the glide, though the note part never changes
    // them.
    return a.noteStamp == b.noteStamp && a.velocity == b.velocity && same (a.ampEnv, b.ampEnv) && same (a.modEnv, b.modEnv)
        && same (a.pitch, b.pitch) && same (a.targetPitch, b.targetPitch) && same (a.glideStep, b.glideStep)
        && same (a.timeSinceOn, b.timeSinceOn) && same (a.lfoPhase, b.lfoPhase);
}

// `from` must already have been advanced over the chunk, and `lfoWraps` must be the count from
// that same run.
void NordSynthEngine::adoptNoteState (Voice& v, const Voice& from, int lfoWraps) noexcept
{
    v.ampEnv = from.ampEnv;
    v.modEnv = from.modEnv;
    v.pitch = from.pitch;
    v.lfoPhase = from.lfoPhase;
    v.timeSinceOn = from.timeSinceOn;

    // The LFO's wraps drew from this voice's own random sequence.
    for (int w = 0; w < lfoWraps; ++w)
    {
        // The same draw as in `fmNoteControls`, and the two must stay alike. With no wraps, the
        // held value and the seed stay as they were.
        v.seed = v.seed * 1664525u + 1013904223u;
        v.lfoHeld = (float) ((v.seed >> 8) * (1.0 / 8388608.0) - 1.0);
    }
}

} // namespace belvarion::nord

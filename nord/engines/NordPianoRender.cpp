/*
 * Mixes the active piano voices into the caller's stereo buffers in three stages, each at its own
 * rate. `renderVoiceFrames` sums the voices at the voice rate, and `renderChipFrames` adds the
 * fading tails, the voicing EQ and the smoothed gain. `doubleChipFrames` then up-samples that
 * scratch signal by two into the doubled buffer, which `renderBlock` drains straight or through
 * `bridge` at the output rate. Unread doubled frames, up-sampler state and smoothers carry over
 * between calls, so a block continues where the last one stopped, whatever its length.
 */
#include "nord/engines/NordPianoEngine.h"

#include "nord/engines/NordPianoTables.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace belvarion::nord
{

// Adds to `left` and `right` rather than overwriting them, so the caller decides what they hold
// beforehand. Work goes in chunks of at most `blockSize` frames; on null buffers, an empty block
// or an unplayable bank nothing is touched.
void NordPianoEngine::renderBlock (float* left, float* right, int n)
{
    if (left == nullptr || right == nullptr || n < 1 || ! bankPlayable())
        return;

    const auto capacity = (int) doubledL.size();
    const auto scratchSize = (int) scratchL.size();

    if (capacity == 0 || scratchSize == 0)
        return;

    // One more voice-rate frame, doubled, when the doubled buffer runs dry inside a chunk.
    auto topUp = [this, capacity]
    {
        // Callers come here only once every doubled frame is read, so rewinding both indices frees
        // the whole buffer for the two new frames.
        if (doubledRead >= doubledFill)
            doubledRead = doubledFill = 0;

        if (doubledFill + 2 > capacity)
            return;

        // Slot 0 can be reused because `doubleChipFrames` has already consumed this chunk's
        // scratch. It must be zeroed since `renderChipFrames` adds to it.
        scratchL[0] = scratchR[0] = 0.0f;

        if (renderChipFrames (scratchL.data(), scratchR.data(), 1))
            tailFramesLeft = tailFrames;

        doubleChipFrames (1);
    };

    for (int done = 0; done < n;)
    {
        const auto k = std::min (blockSize, n - done);

        // Move the unread frames to the front so that all free space lies behind `doubledFill`.
        // The ranges may overlap, hence memmove.
        if (doubledRead > 0)
        {
            const auto unread = doubledFill - doubledRead;

            if (unread > 0)
            {
                std::memmove (doubledL.data(), doubledL.data() + doubledRead, sizeof (float) * (size_t) unread);
                std::memmove (doubledR.data(), doubledR.data() + doubledRead, sizeof (float) * (size_t) unread);
            }

            doubledFill = std::max (0, unread);
            doubledRead = 0;
        }

        // The engine frames this chunk can take: every frame of a bypassed bridge, else at most one per ratio step.
        const auto needed = bridge.isBypassed() ? k : (int) std::ceil (k / bridge.getRatio());
        const auto missing = needed - doubledFill;
        // Two doubled frames come from each voice-rate frame, so round up: needing 64 with 1 left
        // over gives missing 63 and h 32, which leaves one frame for the next chunk. If enough is
        // left over, h is 0.
        auto h = missing < -2 ? 0 : std::min (scratchSize, (missing + 1) / 2);
        h = std::clamp (std::min (h, (capacity - doubledFill) / 2), 0, scratchSize);

        std::fill (scratchL.begin(), scratchL.begin() + h, 0.0f);
        std::fill (scratchR.begin(), scratchR.begin() + h, 0.0f);
        // With h at 0 the render call returns false even while notes sound, so the voice count is
        // asked as well. The render call stands first because it must run in every chunk, also to
        // advance the smoothers and `sampleClock`.
        const auto produced = renderChipFrames (scratchL.data(), scratchR.data(), h) || getActiveVoiceCount() > 0;

        if (produced)
        {
            tailFramesLeft = tailFrames;
        }
        else if (tailFramesLeft <= 0)
        {
            done += k;
            continue;
        }

        // During the tail the scratch is silent, but it still goes through the filter so that its
        // ringing is played out.
        doubleChipFrames (h);

        for (int i = 0; i < k; ++i)
        {
            float outL = 0.0f, outR = 0.0f;

            if (bridge.isBypassed())
            {
                if (doubledRead >= doubledFill)
                    topUp();

                if (doubledRead < doubledFill)
                {
                    outL = doubledL[(size_t) doubledRead];
                    outR = doubledR[(size_t) doubledRead];
                    ++doubledRead;
                }
            }
            else
            {
                // The bridge pulls doubled frames through this callback as it needs them. If the
                // buffer stays dry after a top-up, it receives silence.
                bridge.processOutput (outL, outR, [&] (float& l, float& r)
                {
                    if (doubledRead >= doubledFill)
                        topUp();

                    l = r = 0.0f;

                    if (doubledRead < doubledFill)
                    {
                        l = doubledL[(size_t) doubledRead];
                        r = doubledR[(size_t) doubledRead];
                        ++doubledRead;
                    }
                });
            }

            left[done + i] += outL;
            right[done + i] += outR;
        }

        // The tail is counted in output frames: 100 left with chunks of 64 goes to 36, then to
        // -28, and the path is cleared once.
        if (! produced && getActiveVoiceCount() == 0)
        {
            tailFramesLeft -= k;

            if (tailFramesLeft <= 0)
            {
                tailFramesLeft = 0;
                clearOutputPath();
            }
        }

        done += k;
    }
}

// Puts a zero after each input frame and filters the result through four cascaded sections,
// writing two frames per input frame. Frames beyond the free space are dropped; `renderBlock`
// limits h to that space beforehand.
void NordPianoEngine::doubleChipFrames (int frames)
{
    static const auto& up = NordPianoTables::up2;
    const auto capacity = (int) doubledL.size();
    frames = std::min (frames, (capacity - doubledFill) / 2);

    for (int i = 0; i < frames; ++i)
    {
        for (int half = 0; half < 2; ++half)
        {
            float y[2];

            for (int ch = 0; ch < 2; ++ch)
            {
                // The inserted zeros halve the level, so the real sample is doubled to make up for
                // it.
                auto x = half == 0 ? 2.0f * (ch == 0 ? scratchL : scratchR)[(size_t) i] : 0.0f;

                for (int s = 0; s < 4; ++s)
                {
                    // Two states per section and channel are interleaved: section 1, second state,
                    // right channel is index 7. `s1` must be updated before `s2`, as it needs the
                    // old `s2`.
                    auto& s1 = upState[(size_t) ((s * 2 + 0) * 2 + ch)];
                    auto& s2 = upState[(size_t) ((s * 2 + 1) * 2 + ch)];
                    const auto* c = up[s];
                    const auto out = c[0] * x + s1;
                    s1 = c[1] * x - c[3] * out + s2;
                    s2 = c[2] * x - c[4] * out;
                    x = out;
                }

                y[ch] = x;
            }

            doubledL[(size_t) doubledFill] = y[0];
            doubledR[(size_t) doubledFill] = y[1];
            ++doubledFill;
        }
    }
}

// Adds voice-rate frames to the buffers and returns whether a voice or tail was active in any
// chunk. The first call sets gain and bend directly to their targets, so they don't glide in from
// a stale value.
bool NordPianoEngine::renderChipFrames (float* left, float* right, int frames)
{
    if (! levelInitialised)
    {
        levelSmoothed = params.gain;
        levelInitialised = true;
    }

    if (! bendInitialised)
    {
        bendSmoothed = bendApplied;
        bendInitialised = true;
    }

    bool anyActive = false;
    const auto room = std::min (blockSize, (int) chunkL.size());

    if (left == nullptr || right == nullptr || room < 1)
        return false;

    for (int done = 0; done < frames;)
    {
        const auto m = std::min (room, frames - done);

        if (std::abs (bendApplied - bendSmoothed) > 0.0001f)
        {
            // Compounds the per-frame smoothing over the chunk: a coefficient of 0.01 over 64
            // frames covers 1 - 0.99^64, about 47% of the distance. Longer chunks move no further
            // than 64 frames would.
            const auto fraction = 1.0 - std::pow (1.0 - (double) smoothCoeff, (double) std::min (m, 64));
            bendSmoothed += (float) ((bendApplied - bendSmoothed) * fraction);
        }

        const auto pitchRatio = std::abs (bendSmoothed) <= 0.00001f ? 1.0 : std::pow (2.0, bendSmoothed / 12.0);

        std::fill (chunkL.begin(), chunkL.begin() + m, 0.0f);
        std::fill (chunkR.begin(), chunkR.begin() + m, 0.0f);
        bool chunkActive = false;

        for (auto& t : tails)
        {
            if (! t.active)
                continue;

            chunkActive = true;

            for (int i = 0; i < m; ++i)
            {
                if (t.position >= t.length)
                    break;

                // Linear fade that ends exactly at zero: a length of 4 gives 0.75, 0.5, 0.25, 0.
                // The check above also keeps a zero length out of the division.
                const auto share = (float) (t.length - 1 - t.position) / (float) t.length;
                chunkL[(size_t) i] += t.valueL * share;
                chunkR[(size_t) i] += t.valueR * share;
                ++t.position;
            }

            if (t.position >= t.length)
                t.active = false;
        }

        // Checked before rendering, because a voice that ends within this chunk has still put
        // sound into it.
        for (const auto& v : voices)
            chunkActive = chunkActive || v.active;

        if (chunkActive)
            renderVoiceFrames (chunkL.data(), chunkR.data(), m, pitchRatio);

        const auto target = params.gain;

        if (chunkActive)
        {
            voicingEq.processStereo (chunkL.data(), chunkR.data(), m);

            for (int i = 0; i < m; ++i)
            {
                levelSmoothed += (target - levelSmoothed) * smoothCoeff;
                left[done + i] += levelSmoothed * chunkL[(size_t) i];
                right[done + i] += levelSmoothed * chunkR[(size_t) i];
            }
        }
        else
        {
            // Keep following the gain in silence, so the next note starts at the current setting
            // instead of gliding to it.
            for (int i = 0; i < m; ++i)
                levelSmoothed += (target - levelSmoothed) * smoothCoeff;
        }

        anyActive = anyActive || chunkActive;
        sampleClock += (uint64_t) m;
        done += m;
    }

    return anyActive;
}

// Adds every active voice to the buffers, before EQ and master gain. `pitchRatio` holds for the
// whole call, and a voice that ends leaves the remaining frames untouched.
void NordPianoEngine::renderVoiceFrames (float* left, float* right, int frames, double pitchRatio)
{
    const auto& taps = NordPianoTables::get().tapQ31;
    const auto mono = bank != nullptr && bank->channels < 2;
    constexpr float sampleScale = 1.0f / 4096.0f;

    for (auto& v : voices)
    {
        if (! v.active)
            continue;

        const auto advance = v.step * pitchRatio;

        for (int i = 0; i < frames; ++i)
        {
            // The phase lies in 0..1 and picks one of 256 tap sets, interpolating between
            // `history[2]` and `history[3]`. The taps sum to 2^31, so six equal frames of 4096
            // give 4096 after the rounded shift, and 1.0 after scaling.
            const auto& tap = taps[(size_t) ((int) (v.phase * 256.0) & 255)];
            int64_t sumL = 0;

            for (int t = 0; t < 6; ++t)
                sumL += (int64_t) v.historyL[t] * tap[(size_t) t];

            const auto sampleL = (float) ((sumL + (int64_t (1) << 30)) >> 31) * sampleScale;
            auto sampleR = sampleL;

            if (! mono)
            {
                int64_t sumR = 0;

                for (int t = 0; t < 6; ++t)
                    sumR += (int64_t) v.historyR[t] * tap[(size_t) t];

                sampleR = (float) ((sumR + (int64_t (1) << 30)) >> 31) * sampleScale;
            }

            const auto a = v.gain * (float) v.envelope * v.releaseEnv * v.splitGain * v.pedalGain;
            v.lastL = a * v.panL * sampleL;
            v.lastR = a * v.panR * sampleR;
            left[i] += v.lastL;
            right[i] += v.lastR;

            if (v.rampFirst > 0)
            {
                v.pedalGain = std::clamp (v.pedalGain + v.pedalSlope, v.pedalMin, v.pedalMax);

                // The second ramp starts from the gain actually reached: from 0.4 to a target of
                // 1.0 in 300 frames, the slope is 0.002. At its end the gain is set to the target,
                // which removes accumulated rounding.
                if (--v.rampFirst == 0)
                    v.pedalSlope = (v.pedalTarget - v.pedalGain) / (float) std::max (v.rampSecond, 1);
            }
            else if (v.rampSecond > 0)
            {
                v.pedalGain = std::clamp (v.pedalGain + v.pedalSlope, v.pedalMin, v.pedalMax);

                if (--v.rampSecond == 0)
                {
                    v.pedalSlope = 0.0f;
                    v.pedalGain = v.pedalTarget;
                }
            }

            const auto eg = (float) v.envelope * v.gain;
            // Smoothed power of the strike from its gain and envelope only; release, pan, split
            // and pedal gain don't affect it.
            v.energy += ((sampleL * sampleL + sampleR * sampleR) / 2.0f * eg * eg - v.energy) * energyCoeff;

            bool ended = false;

            if (v.releasing)
            {
                v.releasePhase += releaseStep;

                // Release steps run at their own rate: a `releaseStep` of 0.25 gives one every
                // four frames, and above 1 the loop does several per frame.
                while (v.releasePhase >= 1.0f)
                {
                    v.releasePhase -= 1.0f;
                    // Dividing by the envelope cancels its later multiplication in the output, so
                    // the audible level changes by a constant amount per step even while the note
                    // decays.
                    const auto add = v.releaseLinStep != 0.0f
                                   ? (float) (v.releaseLinStep * v.releaseRef / std::max (v.envelope, 1.0e-30))
                                   : 0.0f;
                    v.releaseEnv = std::max (0.0f, v.releaseEnv * v.releaseMulPrev + add);
                    // With a curve factor of 1 and an add of 0 the multiplier stays constant,
                    // giving an exponential release. With 1.25 and -0.26 it goes 1, 0.99, 0.9775,
                    // falling ever faster.
                    v.releaseMul = std::max (0.0f, v.releaseMul * v.releaseCurveMul + v.releaseCurveAdd);
                    v.releaseMulPrev = v.releaseMul;
                }

                ended = v.releaseEnv < 0.00001f;
            }

            v.envelope *= v.inLoop ? v.loopDecay : v.decay;
            ended = ended || v.envelope < 0.00001;

            if (! ended)
            {
                v.phase += advance;

                // Draws one stream frame per whole phase step: 0.25 plus an advance of 2.5 takes
                // two frames and leaves 0.75. The newest frame goes in at index 5.
                while (v.phase >= 1.0)
                {
                    v.phase -= 1.0;
                    int32_t frame[2];

                    if (! v.stream.nextFrameInt (frame))
                    {
                        ended = true;
                        break;
                    }

                    std::memmove (v.historyL, v.historyL + 1, sizeof (int32_t) * 5);
                    std::memmove (v.historyR, v.historyR + 1, sizeof (int32_t) * 5);
                    v.historyL[5] = frame[0];
                    v.historyR[5] = frame[1];
                }

                // Latches once the stream has looped or delivered `loopStartFrames` frames; from
                // the next frame on, `loopDecay` replaces `decay`.
                if (v.loopDecays && ! v.inLoop
                    && (v.stream.hasLooped() || (int64_t) v.stream.framesProduced() >= v.loopStartFrames))
                    v.inLoop = true;
            }

            if (ended)
            {
                stopVoice (v);
                break;
            }
        }
    }
}

} // namespace belvarion::nord

/*
 * Renders a voice one frame at a time and keeps it moving through a stretch whose stream data is
 * missing. The two functions hand over through the voice's own fields: a miss fades out the last
 * output, advances the envelope and position without sound and zeroes `fadeIn`, and the next
 * frames rendered here ramp up from that. Both add to the output buffers rather than overwrite
 * them, and both leave `position`, `blockEndLevel` and `lastOutput` ready for the next call.
 */
#include "engine/realtime/SampleVoiceKernel.h"
#include "dsp/BlockTimeRecorder.h"

#include "engine/realtime/SampleVoiceReaders.h"

#include <algorithm>
#include <cmath>

// The kernel's frame-by-frame path (loop wraps, end fades, fade-in after a miss, the tail of a stolen voice) and
// the handling of a stream window that is not ready.

using namespace SampleVoiceReaders;

namespace
{
    inline bool tailIsZero (const float (&pair)[2]) noexcept
    {
        return pair[0] == 0.0f && pair[1] == 0.0f;
    }
}

//==============================================================================
void SampleVoiceRenderer::renderSlow (SampleVoice& v, const Source& src, int n, float* outLeft, float* outRight, bool& ended) noexcept
{
    const auto& settings = layerFilters[(size_t) v.layer];
    const bool filtered = layerNeedsSampleFilter[(size_t) v.layer];
    const double inc = v.increment;
    const bool exact = std::abs (inc - 1.0) < 1.0e-9;
    const double total = (double) src.total;
    const double loopLength = src.loopEnd - src.loopStart;
    // A rise of 5 ms: at 48 kHz the divisor is 240 frames. The floor of 1 keeps the step at or
    // below 1.
    const float fadeInStep = 1.0f / (float) std::max (0.005 * pool.sampleRate, 1.0);
    const int64_t lastIndex = src.available - 1;
    float lastLeft = v.lastOutput[0], lastRight = v.lastOutput[1], lastEnv = v.blockEndLevel;
    bool wrote = false;

    for (int j = 0; j < n; ++j)
    {
        if (src.looping && v.position >= src.loopEnd)
        {
            // The remainder copes with steps longer than the loop and keeps the fraction. With a
            // loop from 1000 to 1500, position 1500.25 gives fmod (500.25, 500) = 0.25 and the
            // read resumes at 1000.25.
            double wrapped = std::fmod (v.position - src.loopStart, loopLength);

            if (wrapped < 0.0)
                wrapped += loopLength;

            v.position = src.loopStart + wrapped;

            // The filter sections carry state from the frames before the jump, so they restart up
            // to 64 frames ahead of the loop start, but not before frame 0.
            if (v.antiAlias)
                restartAntiAlias (v, std::max<int64_t> ((int64_t) src.loopStart - 64, 0));
        }
        else if (v.position + 2.0 >= total)
        {
            // Interpolation reaches two frames past the position, so with 1000 frames in total the
            // voice stops at 998. The remaining output frames stay untouched.
            ended = true;
            break;
        }

        const float e = v.envelope.nextLevel();
        lastEnv = e;

        if (v.envelope.isIdle())
        {
            // A release that reaches zero ends the voice before this frame is written, with
            // `lastEnv` already at 0.
            ended = true;
            break;
        }

        // The end fade is linear: with `fadeLength` 100 and 25 frames left the factor is 0.25. A
        // zero length never gets as far as the division, since more than two frames remain here.
        const float m = (! src.looping && total - v.position < src.fadeLength)
                            ? (float) std::max (0.0, (total - v.position) / src.fadeLength) : 1.0f;

        if (v.fadeIn < 1.0f)
            v.fadeIn = std::min (1.0f, v.fadeIn + fadeInStep);

        float l = 0.0f, r = 0.0f;

        // Without data the source stays silent, yet the filter, the steal tail and the position
        // still advance.
        if (src.available > 0)
        {
            if (v.antiAlias)
            {
                readNativeAntiAliased (v, src.left, src.right, src.base, src.available, src.total, src.mono, l, r);
            }
            else
            {
                // Every tap is held inside the data, so no read can leave it (a wrap can move the position
                // outside a stream window).
                const auto i = (int64_t) std::floor (v.position) - src.base;
                const auto at = [lastIndex] (int64_t x) { return std::clamp<int64_t> (x, 0, lastIndex); };

                if (exact)
                {
                    l = src.left[at (i)];
                    r = src.right[at (i)];
                }
                else
                {
                    // Position 10.25 with base 0 reads taps 9 to 12 at t = 0.25. At the edges of
                    // the data the clamp repeats the border frame.
                    const auto t = (float) (v.position - std::floor (v.position));
                    const int64_t a = at (i - 1), b = at (i), c = at (i + 1), d = at (i + 2);
                    l = hermite (src.left[a], src.left[b], src.left[c], src.left[d], t);
                    r = src.mono ? l : hermite (src.right[a], src.right[b], src.right[c], src.right[d], t);
                }
            }
        }

        if (filtered)
            v.filter.processFrame (settings, v.playedNote, v.velocity, l, r);

        float outL = l * v.fadeIn * m * v.gain * e;
        float outR = r * v.fadeIn * m * v.gain * e;

        // The tail is added after gain and envelope, so the new voice's attack does not shape it.
        if (! tailIsZero (v.stealTail))
        {
            outL += v.stealTail[0];
            outR += v.stealTail[1];

            for (auto& tail : v.stealTail)
            {
                tail *= 0.9858f;

                // Setting tiny values to exactly zero is what lets `tailIsZero` end the tail; from
                // 1.0 that takes about 800 frames.
                if (std::abs (tail) < 0.00001f)
                    tail = 0.0f;
            }
        }

        outLeft[j] += outL;
        outRight[j] += outR;
        lastLeft = outL;
        lastRight = outR;
        wrote = true;
        v.position += inc;
    }

    if (wrote || ended)
    {
        // A voice that ended without writing a frame leaves silence here, so no old level remains
        // for a later fade.
        v.lastOutput[0] = wrote ? lastLeft : 0.0f;
        v.lastOutput[1] = wrote ? lastRight : 0.0f;
    }

    v.blockEndLevel = lastEnv;
}

void SampleVoiceRenderer::handleMiss (SampleVoice& v, SampleStreamer::VoiceStream* stream, int64_t total, int n,
                                      float* outLeft, float* outRight, bool& streamRequest, bool& ended) noexcept
{
    pool.streamMisses.fetch_add (1, std::memory_order_relaxed);
    belvarion::realtime::BlockTimeRecorder::program().mark (belvarion::realtime::BlockTimeRecorder::streamMiss);

    // The position is posted before it advances below. The flag is only ever raised here, because
    // the caller gathers it over many voices.
    if (stream != nullptr && stream->post ((int64_t) std::floor (v.position)))
        streamRequest = true;

    if (! tailIsZero (v.lastOutput))
    {
        const int m = std::min ((int) std::floor (0.005 * pool.sampleRate), n);

        for (int i = 0; i < m; ++i)
        {
            // The ramp reaches zero on its last frame, also when n cuts it short: m = 4 gives
            // 0.75, 0.5, 0.25, 0. That matters because `lastOutput` is cleared afterwards.
            const float fade = 1.0f - (float) (i + 1) / (float) m;
            outLeft[i] += v.lastOutput[0] * fade;
            outRight[i] += v.lastOutput[1] * fade;
        }
    }

    // The envelope is stepped frame by frame until it is idle or in sustain, where further steps
    // would not change the level.
    for (int i = 0; i < n && ! v.envelope.isIdle() && v.envelope.stage != VoiceEnvelope::Stage::sustain; ++i)
        v.envelope.nextLevel();

    if (layerNeedsSampleFilter[(size_t) v.layer])
        v.filter.advanceEnvelope (n);

    v.blockEndLevel = v.envelope.level;
    // With the last output at zero, a second miss in a row does not play the fade again.
    v.lastOutput[0] = v.lastOutput[1] = 0.0f;
    v.fadeIn = 0.0f;
    v.position += v.increment * n;

    if (v.envelope.isIdle() || v.position + 2.0 >= (double) total)
        ended = true;
}

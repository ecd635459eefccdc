#include "engine/realtime/SampleVoiceKernel.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int sliceFrames = 256;
    /** The batched anti-aliased read serves increments up to this; faster voices read frame by frame. */
    constexpr int batchedAntiAliasMaxStep = 8;
    constexpr int antiAliasScratch = 8 + sliceFrames * batchedAntiAliasMaxStep + 16;

    /** Four-point cubic Hermite (Catmull-Rom) interpolation at fraction t between y0 and y1. */
    inline float hermite (float ym1, float y0, float y1, float y2, float t) noexcept
    {
        const float c1 = (y1 - ym1) * 0.5f;
        const float c3 = (y2 - y0) * 0.5f + 2.0f * (y0 - y1) + c1;
        const float c2 = -(y0 - y1 + c3 + c1);
        return ((c3 * t + c2) * t + c1) * t + y0;
    }

    /** One source frame through the four anti-alias sections (transposed direct form II). */
    inline float antiAliasStep (const SampleVoice::Biquad* s, float (*z)[2], float x) noexcept
    {
        for (int k = 0; k < 4; ++k)
        {
            // (b1·x + z2) − a1·y: the feedback product is the last operation, which keeps the recurrence short.
            const float y = s[k].b0 * x + z[k][0];
            z[k][0] = (s[k].b1 * x + z[k][1]) - s[k].a1 * y;
            z[k][1] = s[k].b2 * x - s[k].a2 * y;
            x = y;
        }

        return x;
    }

    void restartAntiAlias (SampleVoice& v, int64_t from) noexcept
    {
        std::fill (&v.antiAliasState[0][0][0], &v.antiAliasState[0][0][0] + 16, 0.0f);

        for (auto& slot : v.antiAliasRing)
            slot.frame = -1;

        v.antiAliasCursor = v.antiAliasValidFrom = from;
    }

    inline int64_t antiAliasRestartDistance (double increment) noexcept
    {
        return std::max<int64_t> (64, 2 * (int64_t) std::ceil (increment) + 4);
    }

    inline bool isZero (const float (&pair)[2]) noexcept
    {
        return pair[0] == 0.0f && pair[1] == 0.0f;
    }

    /** A left/right pair in one vector register (lanes 0 and 1; the other two ride along). Every operation on
        it is the scalar arithmetic done on both sides at once, so results are the same to the bit. */
    typedef float Pair __attribute__ ((vector_size (16)));

    inline Pair pairOf (float l, float r) noexcept { return Pair { l, r, 0.0f, 0.0f }; }
    inline Pair splat (float x) noexcept { return Pair { x, x, x, x }; }

    inline Pair hermite (Pair ym1, Pair y0, Pair y1, Pair y2, Pair t) noexcept
    {
        const Pair half = splat (0.5f), two = splat (2.0f);
        const Pair c1 = (y1 - ym1) * half;
        const Pair c3 = (y2 - y0) * half + two * (y0 - y1) + c1;
        const Pair c2 = -(y0 - y1 + c3 + c1);
        return ((c3 * t + c2) * t + c1) * t + y0;
    }

    /** The four anti-alias sections' coefficients, each broadcast to both sides. */
    struct PairSections
    {
        Pair b0[4], b1[4], b2[4], a1[4], a2[4];

        explicit PairSections (const SampleVoice::Biquad* s) noexcept
        {
            for (int k = 0; k < 4; ++k)
            {
                b0[k] = splat (s[k].b0);
                b1[k] = splat (s[k].b1);
                b2[k] = splat (s[k].b2);
                a1[k] = splat (s[k].a1);
                a2[k] = splat (s[k].a2);
            }
        }
    };
}

struct SampleVoiceRenderer::Source
{
    const float* left = nullptr;
    const float* right = nullptr;
    int64_t base = 0;
    int64_t available = 0;
    int64_t total = 0;
    bool mono = false;
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
    double fadeLength = 0.0;
};

void SampleVoiceRenderer::beginBlock (int preparedBlockSize, int blockLength) noexcept
{
    for (int layer = 0; layer < numLayers; ++layer)
    {
        layerFilters[(size_t) layer] = pool.nordFilterSettingsFor (layer);
        layerNeedsSampleFilter[(size_t) layer] = layerFilters[(size_t) layer].enabled || layerFilters[(size_t) layer].bright;
    }

    prefetchFrames = std::max ({ preparedBlockSize, blockLength, 1 });
}

void SampleVoiceRenderer::renderSampleVoices (int firstFrame, int frameCount, int selector, bool& streamRequest) noexcept
{
    if (frameCount <= 0)
        return;

    const auto wanted = [&] (int i)
    {
        const auto& v = pool.voices[(size_t) i];

        if (! v.active || v.zone == nullptr)
            return false;

        return selector < 0 || (voiceAssignment != nullptr && (*voiceAssignment)[(size_t) i]) == (selector == 1);
    };

    int next = 0;

    while (next < numVoices && ! wanted (next))
        ++next;

    while (next < numVoices)
    {
        const int i = next;

        for (++next; next < numVoices && ! wanted (next); ++next) {}

        if (next < numVoices)
            prefetchSource (pool.voices[(size_t) next], frameCount);

        renderVoice (i, firstFrame, frameCount, selector == 1, streamRequest);
    }
}

void SampleVoiceRenderer::prefetchSource (const SampleVoice& v, int frameCount) noexcept
{
    // The source lines the next voice will read, asked for while this voice renders: with hundreds of voices
    // the hardware cannot follow that many streams by itself.
    const SampleZone& zone = *v.zone;
    const auto first = (int64_t) v.position - 1;
    const auto last = first + (int64_t) (std::abs (v.increment) * frameCount) + 4;

    if (first < 0 || last >= zone.headFrames())
        return;

    for (int c = 0; c < std::min (2, zone.numChannels()); ++c)
    {
        const float* data = zone.head.getReadPointer (c);

        for (int64_t f = first; f <= last; f += 16)
            __builtin_prefetch (data + f);

        __builtin_prefetch (data + last);
    }
}

//==============================================================================
void SampleVoiceRenderer::readNativeAntiAliased (SampleVoice& v, const float* left, const float* right, int64_t baseFrame,
                                                 int64_t available, int64_t totalFrames, bool mono,
                                                 float& outLeft, float& outRight) noexcept
{
    if (available <= 0 || totalFrames <= 0)
    {
        outLeft = outRight = 0.0f;
        return;
    }

    const auto c = (int64_t) std::floor (v.position);

    if (v.antiAliasCursor < baseFrame || c - v.antiAliasCursor > antiAliasRestartDistance (v.increment))
        restartAntiAlias (v, std::max ({ (int64_t) 0, baseFrame, c - 32 }));

    const int64_t last = std::min (c + 2, totalFrames - 1);

    for (int64_t f = v.antiAliasCursor; f <= last; ++f)
    {
        const auto index = std::clamp<int64_t> (f - baseFrame, 0, available - 1);
        const float l = antiAliasStep (v.antiAliasSections, v.antiAliasState[0], left[index]);
        const float r = mono ? l : antiAliasStep (v.antiAliasSections, v.antiAliasState[1], right[index]);
        v.antiAliasRing[f & 7] = { l, r, f };
        v.antiAliasCursor = f + 1;
    }

    const int64_t valid = v.antiAliasValidFrom;
    float yl[4], yr[4];

    for (int k = 0; k < 4; ++k)
    {
        const int64_t f = std::max (c - 1 + k, valid);
        const auto& slot = v.antiAliasRing[f & 7];
        const bool present = f >= 0 && slot.frame == f;
        yl[k] = present ? slot.left : 0.0f;
        yr[k] = present ? slot.right : 0.0f;
    }

    const auto t = (float) (v.position - (double) c);
    outLeft = hermite (yl[0], yl[1], yl[2], yl[3], t);
    outRight = hermite (yr[0], yr[1], yr[2], yr[3], t);
}

void SampleVoiceRenderer::readNativeAntiAliasedBlock (SampleVoice& v, const float* left, const float* right,
                                                      int64_t baseFrame, int64_t available, int64_t totalFrames,
                                                      bool mono, double start, int firstIndex, int count,
                                                      float* outLeft, float* outRight) noexcept
{
    const double inc = v.increment;
    const auto c0 = (int64_t) std::floor (start + (double) firstIndex * inc);

    if (v.antiAliasCursor < baseFrame || c0 - v.antiAliasCursor > antiAliasRestartDistance (inc))
        restartAntiAlias (v, std::max ({ (int64_t) 0, baseFrame, c0 - 32 }));

    // Filtered frames from (cursor − 8) on, as left/right pairs: the ring's eight, then the frames pushed now.
    const int64_t cursor = v.antiAliasCursor;
    const int64_t origin = cursor - 8;
    const auto cLast = (int64_t) std::floor (start + (double) (firstIndex + count - 1) * inc);
    const int64_t last = std::min (cLast + 2, totalFrames - 1);
    Pair filtered[antiAliasScratch];

    for (int k = 0; k < 8; ++k)
    {
        const int64_t f = origin + k;
        const auto& slot = v.antiAliasRing[f & 7];
        const bool present = f >= 0 && slot.frame == f;
        filtered[k] = present ? pairOf (slot.left, slot.right) : splat (0.0f);
    }

    if (last >= cursor)
    {
        // The filter state stays in registers for the whole stretch; both sides run as one vector.
        const PairSections c (v.antiAliasSections);
        Pair z1[4], z2[4];

        for (int k = 0; k < 4; ++k)
        {
            z1[k] = pairOf (v.antiAliasState[0][k][0], v.antiAliasState[1][k][0]);
            z2[k] = pairOf (v.antiAliasState[0][k][1], v.antiAliasState[1][k][1]);
        }

        const float* const r = mono ? left : right;
        const bool inside = cursor - baseFrame >= 0 && last - baseFrame < available;
        Pair* out = filtered + (cursor - origin);

        for (int64_t f = cursor; f <= last; ++f)
        {
            const int64_t index = inside ? f - baseFrame : std::clamp<int64_t> (f - baseFrame, 0, available - 1);
            Pair x = pairOf (left[index], r[index]);

            for (int k = 0; k < 4; ++k)
            {
                const Pair y = c.b0[k] * x + z1[k];
                z1[k] = (c.b1[k] * x + z2[k]) - c.a1[k] * y;
                z2[k] = c.b2[k] * x - c.a2[k] * y;
                x = y;
            }

            *out++ = x;
        }

        for (int k = 0; k < 4; ++k)
        {
            v.antiAliasState[0][k][0] = z1[k][0];
            v.antiAliasState[1][k][0] = z1[k][1];
            v.antiAliasState[0][k][1] = z2[k][0];
            v.antiAliasState[1][k][1] = z2[k][1];
        }

        for (int64_t f = std::max (cursor, last - 7); f <= last; ++f)
        {
            const Pair& x = filtered[f - origin];
            v.antiAliasRing[f & 7] = { x[0], x[1], f };
        }

        v.antiAliasCursor = last + 1;
    }

    const int64_t valid = v.antiAliasValidFrom;
    const bool clearOfValid = c0 - 1 >= valid; // positions only grow, so then every frame is clear of it

    for (int j = 0; j < count; ++j)
    {
        const double p = start + (double) (firstIndex + j) * inc;
        const auto c = (int64_t) p;
        const Pair t = splat ((float) (p - (double) c));
        Pair y;

        if (clearOfValid)
        {
            const Pair* at = filtered + (c - origin);
            y = hermite (at[-1], at[0], at[1], at[2], t);
        }
        else
        {
            y = hermite (filtered[std::max (c - 1, valid) - origin], filtered[std::max (c, valid) - origin],
                         filtered[std::max (c + 1, valid) - origin], filtered[std::max (c + 2, valid) - origin], t);
        }

        outLeft[j] = y[0];
        outRight[j] = y[1];
    }
}

//==============================================================================
void SampleVoiceRenderer::renderVoice (int index, int firstFrame, int n, bool toWorkerBuffers, bool& streamRequest) noexcept
{
    if (n <= 0)
        return;

    auto& v = pool.voices[(size_t) index];

    if (! v.active || v.zone == nullptr || v.layer < 0 || v.layer >= numLayers)
        return;

    auto* buffer = (toWorkerBuffers ? workerBuffers : layerBuffers)[(size_t) v.layer];

    if (buffer == nullptr || buffer->getNumChannels() < 2 || buffer->getNumSamples() < firstFrame + n)
        return;

    float* outLeft = buffer->getWritePointer (0) + firstFrame;
    float* outRight = buffer->getWritePointer (1) + firstFrame;
    const SampleZone& zone = *v.zone;
    const bool streamed = zone.streamed && zone.streamSource != nullptr;
    const int64_t head = zone.headFrames();
    const int64_t total = streamed ? zone.streamSource->totalFrames : head;
    auto* stream = pool.streamFor (index);

    Source source;
    source.total = total;
    source.mono = zone.numChannels() < 2;
    source.looping = zone.loopOn && zone.loopStart >= 0 && zone.loopEnd - zone.loopStart > 256
                     && (int64_t) zone.loopEnd <= total - 2;
    source.loopStart = zone.loopStart;
    source.loopEnd = zone.loopEnd;
    source.fadeLength = std::min (0.1 * (double) total, 2000.0);

    const double inc = v.increment;
    const auto need = (int64_t) std::ceil (std::abs (inc) * n) + 4;
    SampleStreamer::VoiceStream::ReadAccess access;
    bool ended = false;

    if (! streamed || (double) head > v.position + (double) need)
    {
        // Prefetch: half a second before the head runs out, ask for the first window.
        if (streamed && stream != nullptr && ! v.prefetchRequested && v.position > (double) head - 0.5 * pool.sampleRate && head > 0)
        {
            const auto ahead = (int) std::min<int64_t> ((int64_t) std::ceil (prefetchFrames * std::abs (inc)), 16382);
            const int readAhead = std::clamp (std::max (stream->readAhead.load (std::memory_order_relaxed), ahead + 4),
                                              SampleStreamer::initialReadAhead, SampleStreamer::maximumRequestFrames);
            stream->readAhead.store (readAhead, std::memory_order_relaxed);

            if (stream->post (std::max<int64_t> (0, head - readAhead)))
            {
                v.prefetchRequested = true;
                streamRequest = true;
            }
        }

        if (zone.numChannels() > 0)
        {
            source.left = zone.head.getReadPointer (0);
            source.right = source.mono ? source.left : zone.head.getReadPointer (1);
        }

        source.available = zone.numChannels() > 0 ? head : 0;
    }
    else
    {
        const auto frame = (int64_t) std::floor (v.position);

        if (total - frame <= 2)
        {
            pool.endVoice (v);
            return;
        }

        int offset = 0;
        const float* l = nullptr;
        const float* r = nullptr;

        if (stream == nullptr || ! stream->acquire (frame, (int) std::min<int64_t> (need, total - frame), l, r, offset, access))
        {
            handleMiss (v, stream, total, n, outLeft, outRight, streamRequest, ended);

            if (ended)
                pool.endVoice (v);

            return;
        }

        source.left = l;
        source.right = r;
        source.mono = false; // windows always hold both channels (a mono file fills both)
        source.base = frame - offset;
        source.available = SampleStreamer::windowLength;

        // Keep one window ahead: once the window just read is full and current, ask for the next one.
        const int w = access.window, other = 1 - w;
        const int g = stream->generation.load (std::memory_order_acquire);

        if (! stream->hasPendingRequest() && (g & 1) == 0
            && stream->windowFrames[w].load (std::memory_order_relaxed) == SampleStreamer::windowLength
            && stream->windowGeneration[w].load (std::memory_order_relaxed) == g)
        {
            const int64_t next = stream->windowStart[w].load (std::memory_order_relaxed) + SampleStreamer::windowLength
                                 - stream->readAhead.load (std::memory_order_relaxed);
            const bool ready = stream->windowGeneration[other].load (std::memory_order_relaxed) == g
                               && stream->windowStart[other].load (std::memory_order_relaxed) == next
                               && stream->windowFrames[other].load (std::memory_order_relaxed) > 0;
            const bool filling = stream->windowBusy[other].load (std::memory_order_acquire) == -1;

            if (! ready && ! filling && stream->post (next))
                streamRequest = true;
        }
    }

    const auto p0 = (int64_t) std::floor (v.position) - source.base;
    const auto p1 = (int64_t) std::floor (v.position + inc * n + 2.0) - source.base;
    const bool inRange = p0 > 0 && p1 + 2 < source.available;

    if (inRange)
        pool.liberarVozInaudivel (v, source.left, source.right, (int) p0, (int) p1, n);

    const double end = v.position + inc * n + 2.0;
    const bool clearOfEnd = source.looping ? source.loopEnd - end > 2.0 : (double) total - end > source.fadeLength;

    if (isZero (v.stealTail) && v.fadeIn >= 1.0f && inRange && ! v.envelope.isIdle() && clearOfEnd)
    {
        renderFast (v, source, n, outLeft, outRight);
        ended = v.envelope.isIdle();
    }
    else
    {
        renderSlow (v, source, n, outLeft, outRight, ended);
    }

    access.release();

    if (ended)
        pool.endVoice (v);
}

//==============================================================================
void SampleVoiceRenderer::renderFast (SampleVoice& v, const Source& src, int n, float* outLeft, float* outRight) noexcept
{
    const double start = v.position;
    const double inc = v.increment;
    const auto& settings = layerFilters[(size_t) v.layer];
    const bool filtered = layerNeedsSampleFilter[(size_t) v.layer];
    const bool constant = ! v.released && v.blockEndLevel > 0.0f && v.blockEndLevel == v.envelope.sustainLevel;
    const float gain = v.gain;
    const float g = gain * v.envelope.sustainLevel;
    const bool exact = std::abs (inc - 1.0) < 1.0e-9;
    const float* const left = src.left;
    const float* const right = src.right;
    const int64_t base = src.base;

    float bufLeft[sliceFrames], bufRight[sliceFrames], env[sliceFrames];
    float lastLeft = 0.0f, lastRight = 0.0f, lastEnv = v.blockEndLevel;

    // A voice at exactly the source rate from a whole frame, unfiltered: a plain multiply-add from the source.
    if (exact && ! filtered && inc == 1.0 && start == std::floor (start))
    {
        const float* sl = left + ((int64_t) start - base);
        const float* sr = right + ((int64_t) start - base);

        for (int s = 0; s < n; s += sliceFrames)
        {
            const int k = std::min (sliceFrames, n - s);
            float* __restrict ol = outLeft + s;
            float* __restrict orr = outRight + s;
            const float* __restrict il = sl + s;
            const float* __restrict ir = sr + s;

            if (constant)
            {
                for (int j = 0; j < k; ++j)
                {
                    ol[j] += il[j] * g;
                    orr[j] += ir[j] * g;
                }

                lastLeft = il[k - 1] * g;
                lastRight = ir[k - 1] * g;
            }
            else
            {
                v.envelope.render (env, k);

                for (int j = 0; j < k; ++j)
                {
                    ol[j] += il[j] * gain * env[j];
                    orr[j] += ir[j] * gain * env[j];
                }

                lastLeft = il[k - 1] * gain * env[k - 1];
                lastRight = ir[k - 1] * gain * env[k - 1];
                lastEnv = env[k - 1];
            }
        }
    }
    else
    {
        const bool batchedAntiAlias = v.antiAlias && std::ceil (inc) <= batchedAntiAliasMaxStep;
        const bool oneChannel = src.mono && ! v.antiAlias;

        for (int s = 0; s < n; s += sliceFrames)
        {
            const int k = std::min (sliceFrames, n - s);

            if (batchedAntiAlias)
            {
                readNativeAntiAliasedBlock (v, left, right, base, src.available, src.total, src.mono, start, s, k, bufLeft, bufRight);
            }
            else if (v.antiAlias)
            {
                for (int j = 0; j < k; ++j)
                {
                    v.position = start + (double) (s + j) * inc;
                    readNativeAntiAliased (v, left, right, base, src.available, src.total, src.mono, bufLeft[j], bufRight[j]);
                }
            }
            else if (exact)
            {
                for (int j = 0; j < k; ++j)
                {
                    const auto i = (int64_t) (start + (double) (s + j) * inc) - base;
                    bufLeft[j] = left[i];
                    bufRight[j] = right[i];
                }
            }
            else if (oneChannel)
            {
                for (int j = 0; j < k; ++j)
                {
                    const double p = start + (double) (s + j) * inc;
                    const auto ip = (int64_t) p;
                    const auto t = (float) (p - (double) ip);
                    const float* d = left + (ip - base);
                    bufLeft[j] = hermite (d[-1], d[0], d[1], d[2], t);
                }
            }
            else
            {
                for (int j = 0; j < k; ++j)
                {
                    const double p = start + (double) (s + j) * inc;
                    const auto ip = (int64_t) p;
                    const float* dl = left + (ip - base);
                    const float* dr = right + (ip - base);
                    const Pair y = hermite (pairOf (dl[-1], dr[-1]), pairOf (dl[0], dr[0]), pairOf (dl[1], dr[1]),
                                            pairOf (dl[2], dr[2]), splat ((float) (p - (double) ip)));
                    bufLeft[j] = y[0];
                    bufRight[j] = y[1];
                }
            }

            const float* readRight = oneChannel ? bufLeft : bufRight;

            if (filtered)
            {
                if (oneChannel)
                    std::copy (bufLeft, bufLeft + k, bufRight);

                v.filter.processBlock (settings, v.playedNote, v.velocity, bufLeft, bufRight, k);
                readRight = bufRight;
            }

            float* __restrict ol = outLeft + s;
            float* __restrict orr = outRight + s;

            if (constant)
            {
                for (int j = 0; j < k; ++j)
                {
                    ol[j] += bufLeft[j] * g;
                    orr[j] += readRight[j] * g;
                }

                lastLeft = bufLeft[k - 1] * g;
                lastRight = readRight[k - 1] * g;
            }
            else
            {
                v.envelope.render (env, k);

                for (int j = 0; j < k; ++j)
                {
                    ol[j] += bufLeft[j] * gain * env[j];
                    orr[j] += readRight[j] * gain * env[j];
                }

                lastLeft = bufLeft[k - 1] * gain * env[k - 1];
                lastRight = readRight[k - 1] * gain * env[k - 1];
                lastEnv = env[k - 1];
            }
        }
    }

    v.position = start + (double) n * inc;
    v.lastOutput[0] = lastLeft;
    v.lastOutput[1] = lastRight;
    v.blockEndLevel = lastEnv;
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
    const float fadeInStep = 1.0f / (float) std::max (0.005 * pool.sampleRate, 1.0);
    const int64_t lastIndex = src.available - 1;
    float lastLeft = v.lastOutput[0], lastRight = v.lastOutput[1], lastEnv = v.blockEndLevel;
    bool wrote = false;

    for (int j = 0; j < n; ++j)
    {
        if (src.looping && v.position >= src.loopEnd)
        {
            double wrapped = std::fmod (v.position - src.loopStart, loopLength);

            if (wrapped < 0.0)
                wrapped += loopLength;

            v.position = src.loopStart + wrapped;

            if (v.antiAlias)
                restartAntiAlias (v, std::max<int64_t> ((int64_t) src.loopStart - 64, 0));
        }
        else if (v.position + 2.0 >= total)
        {
            ended = true;
            break;
        }

        const float e = v.envelope.nextLevel();
        lastEnv = e;

        if (v.envelope.isIdle())
        {
            ended = true;
            break;
        }

        const float m = (! src.looping && total - v.position < src.fadeLength)
                            ? (float) std::max (0.0, (total - v.position) / src.fadeLength) : 1.0f;

        if (v.fadeIn < 1.0f)
            v.fadeIn = std::min (1.0f, v.fadeIn + fadeInStep);

        float l = 0.0f, r = 0.0f;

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

        if (! isZero (v.stealTail))
        {
            outL += v.stealTail[0];
            outR += v.stealTail[1];

            for (auto& tail : v.stealTail)
            {
                tail *= 0.9858f;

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
        v.lastOutput[0] = wrote ? lastLeft : 0.0f;
        v.lastOutput[1] = wrote ? lastRight : 0.0f;
    }

    v.blockEndLevel = lastEnv;
}

void SampleVoiceRenderer::handleMiss (SampleVoice& v, SampleStreamer::VoiceStream* stream, int64_t total, int n,
                                      float* outLeft, float* outRight, bool& streamRequest, bool& ended) noexcept
{
    pool.streamMisses.fetch_add (1, std::memory_order_relaxed);

    if (stream != nullptr && stream->post ((int64_t) std::floor (v.position)))
        streamRequest = true;

    if (! isZero (v.lastOutput))
    {
        const int m = std::min ((int) std::floor (0.005 * pool.sampleRate), n);

        for (int i = 0; i < m; ++i)
        {
            const float fade = 1.0f - (float) (i + 1) / (float) m;
            outLeft[i] += v.lastOutput[0] * fade;
            outRight[i] += v.lastOutput[1] * fade;
        }
    }

    for (int i = 0; i < n && ! v.envelope.isIdle() && v.envelope.stage != VoiceEnvelope::Stage::sustain; ++i)
        v.envelope.nextLevel();

    if (layerNeedsSampleFilter[(size_t) v.layer])
        v.filter.advanceEnvelope (n);

    v.blockEndLevel = v.envelope.level;
    v.lastOutput[0] = v.lastOutput[1] = 0.0f;
    v.fadeIn = 0.0f;
    v.position += v.increment * n;

    if (v.envelope.isIdle() || v.position + 2.0 >= (double) total)
        ended = true;
}

/*
 * Adds the sound of each listed voice to the stereo buffer of its layer. prepare picks the memory
 * to read and the path, groupKey decides whether the voice waits for others it can be rendered
 * with, and finish gives back the stream window and ends a voice that has run out. beginBlock must
 * have taken the filter settings first, because grouping, reading and filtering all depend on
 * them. A job keeps its stream window from prepare to finish, and its source pointers are meant
 * for that span. Fast voices move in slices through scratch arrays on the stack, and their
 * position and last output go back to the voice once, at the end of the stretch.
 */
#include "engine/realtime/SampleVoiceKernel.h"

#include "engine/realtime/SampleVoiceReaders.h"

#include <algorithm>
#include <cmath>

using namespace SampleVoiceReaders;

namespace
{
    // The longest slice, and the size of the scratch arrays, so no slice count may exceed it. A
    // stretch of 600 frames is rendered as 256, 256 and 88.
    constexpr int sliceFrames = 256;

    // An exact test: a tail that is merely very small still counts as present and keeps its voice
    // on the slow path.
    inline bool isZero (const float (&pair)[2]) noexcept
    {
        return pair[0] == 0.0f && pair[1] == 0.0f;
    }
}

/** One voice made ready for its render: its source, where it writes and which path it takes. */
struct SampleVoiceRenderer::Job
{
    SampleVoice* voice = nullptr;
    Source source;
    // Holds the stream window while the job waits in a group; finish releases it. A voice read
    // from its zone's head acquires nothing here.
    SampleStreamer::VoiceStream::ReadAccess access;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    int frames = 0;
    bool fast = false;
    // The slow path sets this while it renders; for a fast job finish fills it in from the
    // envelope.
    bool ended = false;
};

/** A fast-path voice during its render: what holds for the whole stretch, and what it last wrote. */
struct SampleVoiceRenderer::FastVoice
{
    SampleVoice* v = nullptr;
    const Source* src = nullptr;
    float* outLeft = nullptr;
    float* outRight = nullptr;
    const BelvarionNordSample::FilterSettings* settings = nullptr;
    // Positions are worked out as start + index × inc, not by repeated adding, so rounding errors
    // do not build up along the stretch.
    double start = 0.0, inc = 0.0;
    bool filtered = false, constant = false, exact = false, oneChannel = false;
    float gain = 0.0f, g = 0.0f;
    // The voice's own contribution to the last frame, without what other voices added to the same
    // buffer; endFast stores it in the voice.
    float lastLeft = 0.0f, lastRight = 0.0f, lastEnv = 0.0f;
};

void SampleVoiceRenderer::beginBlock (int preparedBlockSize, int blockLength) noexcept
{
    for (int layer = 0; layer < numLayers; ++layer)
    {
        layerFilters[(size_t) layer] = pool.nordFilterSettingsFor (layer);
        // A layer with `bright` set goes through the sample filter even when its filter is not
        // enabled.
        layerNeedsSampleFilter[(size_t) layer] = layerFilters[(size_t) layer].enabled || layerFilters[(size_t) layer].bright;
    }

    // The larger of the two lengths, so a short block does not shorten the read-ahead, and at
    // least 1.
    prefetchFrames = std::max ({ preparedBlockSize, blockLength, 1 });
}

//==============================================================================
void SampleVoiceRenderer::renderSampleVoices (int firstFrame, int frameCount, int selector, bool& streamRequest) noexcept
{
    if (frameCount <= 0)
        return;

    int16_t list[numVoices];
    int count = 0;

    // With no assignment table the comparison treats each voice as unassigned: selector 0 then
    // takes them all and selector 1 takes none.
    for (int i = 0; i < numVoices; ++i)
    {
        // The side is decided before the voice is looked at: during a split the other side may be ending its
        // own voices at this very moment, so their fields are not ours to read.
        if (selector >= 0 && (voiceAssignment != nullptr && (*voiceAssignment)[(size_t) i]) != (selector == 1))
            continue;

        const auto& v = pool.voices[(size_t) i];

        if (v.active && v.zone != nullptr)
            list[count++] = (int16_t) i;
    }

    renderVoiceList (list, count, firstFrame, frameCount, selector == 1, streamRequest);
}

void SampleVoiceRenderer::renderVoiceList (const int16_t* list, int count, int firstFrame, int frameCount,
                                           bool toWorkerBuffers, bool& streamRequest) noexcept
{
    // Voices whose work is a recurrence (the anti-alias filter, the sample filter) are gathered into groups:
    // their recurrences are latency-bound, and several voices side by side cost little more than one. A few
    // groups stay open at a time; a full group is rendered at once, the rest at the end of the list.
    struct Open
    {
        // A key of −1 marks a free slot; the keys groupKey gives to voices that can be grouped
        // start at 0.
        int key = -1, capacity = 0, count = 0;
        Job jobs[maximumGroup];
    };

    Open open[openGroups];

    // Renders what the slot holds and frees it. A lone voice takes the ordinary single path, and
    // an empty slot is merely reset, so flushing a free one does no harm.
    const auto flush = [this] (Open& g)
    {
        if (g.count == 1)
        {
            execute (g.jobs[0]);
        }
        else if (g.count > 1)
        {
            renderFastGroup (g.jobs, g.count);

            // Jobs are finished after the whole group is rendered, since the slices of all its
            // voices are interleaved and each source is needed until the last slice.
            for (int i = 0; i < g.count; ++i)
                finish (g.jobs[i]);
        }

        g.key = -1;
        g.count = 0;
    };

    for (int k = 0; k < count; ++k)
    {
        if (k + 1 < count)
            prefetchSource (list[k + 1], frameCount);

        Job job;

        // False means there is nothing left to render here: the voice was skipped, has ended, or
        // its stream miss has already been handled.
        if (! prepare (list[k], firstFrame, frameCount, toWorkerBuffers, streamRequest, job))
            continue;

        int capacity = 1;
        const int key = groupKey (job, capacity);

        if (key < 0)
        {
            execute (job);
            continue;
        }

        Open* g = nullptr;

        for (auto& candidate : open)
            if (candidate.key == key)
                g = &candidate;

        if (g == nullptr)
        {
            // A free slot, or the fullest group makes room.
            g = &open[0];

            // With no free slot, groups holding 3, 7 and 5 voices give up the one with 7, which
            // has gained the most from waiting. Once a free slot is chosen, an occupied one cannot
            // replace it.
            for (auto& candidate : open)
                if (candidate.key < 0 || (g->key >= 0 && candidate.count > g->count))
                    g = &candidate;

            flush (*g);
            g->key = key;
            g->capacity = capacity;
        }

        g->jobs[g->count++] = job;

        // Flushing at capacity keeps the next append inside `jobs`, because groupKey limits the
        // capacity to maximumGroup.
        if (g->count == g->capacity)
            flush (*g);
    }

    // Groups that never filled up still hold voices that have not been heard and stream windows
    // that have not been released.
    for (auto& g : open)
        flush (g);
}

void SampleVoiceRenderer::prefetchSource (int index, int frameCount) noexcept
{
    if (! pool.voices[(size_t) index].active || pool.voices[(size_t) index].zone == nullptr)
        return;

    // The source lines the next voice will read, asked for while this voice renders: with hundreds of voices
    // the hardware cannot follow that many streams by itself. Only a hint: nothing is read or claimed here.
    const SampleVoice& v = pool.voices[(size_t) index];
    const SampleZone& zone = *v.zone;
    // Interpolation also reads one frame before the position and two after it. At position 1000.5
    // with increment 1.5 and 256 frames, the range starts at 999 and is 384 + 5 = 389 frames long.
    const auto first = (int64_t) v.position - 1;
    const auto frames = (int64_t) (std::abs (v.increment) * frameCount) + 5;
    const float* data[2] {};
    int64_t offset = first;

    if (first < 0)
        return;

    if (first + frames < zone.headFrames())
    {
        for (int c = 0; c < std::min (2, zone.numChannels()); ++c)
            data[c] = zone.head.getReadPointer (c);
    }
    else if (auto* stream = zone.streams ? pool.streamFor (index) : nullptr)
    {
        // The window the voice read last, when it still holds the range.
        const int w = stream->lastReadWindow.load (std::memory_order_relaxed);

        // Negative means there is no last-read window to go by.
        if (w < 0)
            return;

        // Relaxed loads are enough, since these values only choose addresses for a hint; an
        // outdated one costs a useless prefetch, not a wrong sample.
        const int64_t start = stream->windowStart[w].load (std::memory_order_relaxed);
        offset = first - start;

        if (offset < 0 || offset + frames > stream->windowFrames[w].load (std::memory_order_relaxed))
            return;

        data[0] = stream->windows[w].getReadPointer (0);
        data[1] = stream->windows[w].getReadPointer (1);
    }

    for (const float* channel : data)
    {
        // A zone with one channel leaves the second pointer null.
        if (channel == nullptr)
            continue;

        // Sixteen floats are 64 bytes, so each step moves on by one cache line of that size.
        for (int64_t f = 0; f < frames; f += 16)
            __builtin_prefetch (channel + offset + f);

        // The range need not start on a line boundary, so its last frame can lie one line beyond
        // the last step. With 389 frames the steps stop at 384, while the last frame is 388.
        __builtin_prefetch (channel + offset + frames - 1);
    }
}

int SampleVoiceRenderer::groupKey (const Job& job, int& capacity) const noexcept
{
    if (! job.fast)
        return -1;

    const SampleVoice& v = *job.voice;
    // Faster voices are read frame by frame in readSlice, so their anti-alias filters have no
    // batch to join.
    const bool batchedAntiAlias = v.antiAlias && std::ceil (v.increment) <= maximumStep;

    if (layerNeedsSampleFilter[(size_t) v.layer])
    {
        const int filterClass = BelvarionNordSample::VoiceFilter::groupClass (layerFilters[(size_t) v.layer]);

        // A negative class means this filter setting cannot share a group.
        if (filterClass < 0)
            return -1;

        // Anti-aliased voices apart from the others, so that their reads pair up too; and voices whose filter
        // refreshes fall on the same frames together, so that the group changes its coefficients all at once.
        const int phase = (v.filter.refreshCountdown - 1) & 7;
        capacity = std::min (maximumGroup, BelvarionNordSample::VoiceFilter::groupWidth());
        // Packs class, phase and anti-aliasing into one number: class 2, phase 3 with
        // anti-aliasing gives 1 + 2 × 19 + 1 = 40. The leading 1 keeps key 0 for unfiltered
        // anti-aliased voices. The layer is not part of the key, so voices of different layers can
        // meet in a group, each with its own settings.
        return 1 + 2 * (8 * filterClass + phase) + (batchedAntiAlias ? 1 : 0);
    }

    if (! batchedAntiAlias)
        return -1; // nothing latency-bound to share

    capacity = std::min (maximumGroup, 2 * antiAliasGroupWidth());
    return 0;
}

//==============================================================================
void SampleVoiceRenderer::readNativeAntiAliased (SampleVoice& v, const float* left, const float* right, int64_t baseFrame,
                                                 int64_t available, int64_t totalFrames, bool mono,
                                                 float& outLeft, float& outRight) noexcept
{
    // Without data the answer is silence; the clamp below also needs `available` to be at least 1
    // for its bounds to be in order.
    if (available <= 0 || totalFrames <= 0)
    {
        outLeft = outRight = 0.0f;
        return;
    }

    const auto c = (int64_t) std::floor (v.position);

    // The filter is recursive and must be fed the source frames in order. If its cursor lies
    // before the readable data or too far behind the position, it starts again up to 32 frames
    // early, so that it has some run-in. With c = 1000 that is frame 968, or 980 if the data
    // begins there.
    if (v.antiAliasCursor < baseFrame || c - v.antiAliasCursor > antiAliasRestartDistance (v.increment))
        restartAntiAlias (v, std::max ({ (int64_t) 0, baseFrame, c - 32 }));

    const int64_t last = std::min (c + 2, totalFrames - 1);

    // Feeds only frames the filter has not seen. Going from position 10.0 to 11.5, the frames up
    // to 12 are already done, so only frame 13 is filtered.
    for (int64_t f = v.antiAliasCursor; f <= last; ++f)
    {
        // A frame outside the readable range is replaced by the nearest edge frame.
        const auto index = std::clamp<int64_t> (f - baseFrame, 0, available - 1);
        const float l = antiAliasStep (v.antiAliasSections, v.antiAliasState[0], left[index]);
        const float r = mono ? l : antiAliasStep (v.antiAliasSections, v.antiAliasState[1], right[index]);
        // The ring keeps the latest eight filtered frames, of which the interpolation needs four.
        // The frame number stored with each one shows whether a slot has been overwritten or was
        // never filled.
        v.antiAliasRing[f & 7] = { l, r, f };
        v.antiAliasCursor = f + 1;
    }

    const int64_t valid = v.antiAliasValidFrom;
    float yl[4], yr[4];

    for (int k = 0; k < 4; ++k)
    {
        // Frames before the first valid one repeat it: with valid = 100 and c = 100, the four
        // points are 100, 100, 101 and 102.
        const int64_t f = std::max (c - 1 + k, valid);
        const auto& slot = v.antiAliasRing[f & 7];
        // A slot that holds another frame counts as silence, as happens for points past the end of
        // the sample, which are never filtered.
        const bool present = f >= 0 && slot.frame == f;
        yl[k] = present ? slot.left : 0.0f;
        yr[k] = present ? slot.right : 0.0f;
    }

    const auto t = (float) (v.position - (double) c);
    const Lanes y = hermite (lanesOf (yl[0], yr[0]), lanesOf (yl[1], yr[1]), lanesOf (yl[2], yr[2]), lanesOf (yl[3], yr[3]), splat (t));
    outLeft = y[0];
    outRight = y[1];
}

void SampleVoiceRenderer::readNativeAntiAliasedBlock (SampleVoice& v, const float* left, const float* right,
                                                      int64_t baseFrame, int64_t available, int64_t totalFrames,
                                                      bool mono, double start, int firstIndex, int count,
                                                      float* outLeft, float* outRight) noexcept
{
    readAntiAliasedStretch (v, { left, right, baseFrame, available, totalFrames, mono }, start, firstIndex, count, outLeft, outRight);
}

//==============================================================================
bool SampleVoiceRenderer::prepare (int index, int firstFrame, int n, bool toWorkerBuffers, bool& streamRequest, Job& job) noexcept
{
    if (n <= 0)
        return false;

    auto& v = pool.voices[(size_t) index];

    if (! v.active || v.zone == nullptr || v.layer < 0 || v.layer >= numLayers)
        return false;

    auto* buffer = (toWorkerBuffers ? workerBuffers : layerBuffers)[(size_t) v.layer];

    // The buffer must hold the whole stretch, because the render loops write without checking
    // bounds. A voice without such a buffer is passed over before anything in it changes.
    if (buffer == nullptr || buffer->getNumChannels() < 2 || buffer->getNumSamples() < firstFrame + n)
        return false;

    job.voice = &v;
    job.frames = n;
    job.outLeft = buffer->getWritePointer (0) + firstFrame;
    job.outRight = buffer->getWritePointer (1) + firstFrame;
    const SampleZone& zone = *v.zone;
    const bool streamed = zone.streams && zone.source != nullptr;
    const int64_t head = zone.headFrames();
    // When the zone is not streamed, the head is the whole sample.
    const int64_t total = streamed ? zone.source->length : head;
    auto* stream = pool.streamFor (index);

    Source& source = job.source;
    source.total = total;
    source.mono = zone.numChannels() < 2;
    // A loop counts only if it is longer than 256 frames and ends at least two frames before the
    // sample does; with 48000 frames, loopEnd may be at most 47998.
    source.looping = zone.hasLoop && zone.loopStart >= 0 && zone.loopEnd - zone.loopStart > 256
                     && (int64_t) zone.loopEnd <= total - 2;
    source.loopStart = zone.loopStart;
    source.loopEnd = zone.loopEnd;
    // A tenth of the sample, but no more than 2000 frames: 5000 frames give 500, and 48000 give
    // 2000.
    source.fadeLength = std::min (0.1 * (double) total, 2000.0);

    const double inc = v.increment;
    // The source frames this stretch passes over, plus four for the interpolation's neighbours:
    // increment 1.5 over 256 frames needs 388.
    const auto need = (int64_t) std::ceil (std::abs (inc) * n) + 4;

    if (! streamed || (double) head > v.position + (double) need)
    {
        // Prefetch: half a second before the head runs out, ask for the first window.
        if (streamed && stream != nullptr && ! v.prefetchRequested && v.position > (double) head - 0.5 * pool.sampleRate && head > 0)
        {
            // The frames one block can consume at this speed: 512 output frames at increment 2
            // give 1024, so at least 1028 are asked for, within the streamer's limits. Taking the
            // maximum with the stored value keeps a slower voice from lowering it.
            const auto ahead = (int) std::min<int64_t> ((int64_t) std::ceil (prefetchFrames * std::abs (inc)), 16382);
            const int readAhead = std::clamp (std::max (stream->readAhead.load (std::memory_order_relaxed), ahead + 4),
                                              SampleStreamer::initialReadAhead, SampleStreamer::maximumRequestFrames);
            stream->readAhead.store (readAhead, std::memory_order_relaxed);

            // The window starts before the head ends, so the two overlap and a stretch that no
            // longer fits in the head can be read wholly from the window.
            if (stream->post (std::max<int64_t> (0, head - readAhead)))
            {
                // Marked only once the request is accepted; a refused one is tried again on the
                // next stretch.
                v.prefetchRequested = true;
                streamRequest = true;
            }
        }

        if (zone.numChannels() > 0)
        {
            source.left = zone.head.getReadPointer (0);
            // A mono zone uses one pointer for both sides, so readers that take left and right
            // need no special case.
            source.right = source.mono ? source.left : zone.head.getReadPointer (1);
        }

        source.available = zone.numChannels() > 0 ? head : 0;
    }
    else
    {
        const auto frame = (int64_t) std::floor (v.position);

        // With two frames or fewer left there is not enough data for another interpolated read, so
        // the voice ends here.
        if (total - frame <= 2)
        {
            pool.endVoice (v);
            return false;
        }

        int offset = 0;
        const float* l = nullptr;
        const float* r = nullptr;

        // The request is cut to what remains of the sample, so a voice near the end does not miss
        // over frames that do not exist.
        if (stream == nullptr || ! stream->acquire (frame, (int) std::min<int64_t> (need, total - frame), l, r, offset, job.access))
        {
            bool ended = false;
            handleMiss (v, stream, total, n, job.outLeft, job.outRight, streamRequest, ended);

            if (ended)
                pool.endVoice (v);

            return false;
        }

        source.left = l;
        source.right = r;
        source.mono = false; // windows always hold both channels (a mono file fills both)
        // The source frame at index 0 of the pointers: frame 50010 found at offset 10 gives base
        // 50000. Later reads subtract it from the position.
        source.base = frame - offset;
        source.available = SampleStreamer::windowLength;

        // Keep one window ahead: once the window just read is full and current, ask for the next one.
        const int w = job.access.window, other = 1 - w;
        const int g = stream->generation.load (std::memory_order_acquire);

        if (! stream->hasPendingRequest() && (g & 1) == 0
            && stream->windowFrames[w].load (std::memory_order_relaxed) == SampleStreamer::windowLength
            && stream->windowGeneration[w].load (std::memory_order_relaxed) == g)
        {
            // The next window overlaps this one by the read-ahead, so a stretch that runs over the
            // end of one can be read whole from the other. With a read-ahead of 1028 it starts
            // 1028 frames before this window ends.
            const int64_t nextWindow = stream->windowStart[w].load (std::memory_order_relaxed) + SampleStreamer::windowLength
                                       - stream->readAhead.load (std::memory_order_relaxed);
            const bool ready = stream->windowGeneration[other].load (std::memory_order_relaxed) == g
                               && stream->windowStart[other].load (std::memory_order_relaxed) == nextWindow
                               && stream->windowFrames[other].load (std::memory_order_relaxed) > 0;
            const bool filling = stream->windowBusy[other].load (std::memory_order_acquire) == -1;

            // Nothing is posted when the other window already holds that range or is being filled.
            if (! ready && ! filling && stream->post (nextWindow))
                streamRequest = true;
        }
    }

    // Indexes into the source memory. With base 50000, position 50010.25, increment 1.5 and 256
    // frames, p0 is 10 and p1 is 396; the range then needs more than 398 available frames, plus
    // one before p0.
    const auto p0 = (int64_t) std::floor (v.position) - source.base;
    const auto p1 = (int64_t) std::floor (v.position + inc * n + 2.0) - source.base;
    const bool inRange = p0 > 0 && p1 + 2 < source.available;

    // Called only when both indexes lie inside the data they refer to.
    if (inRange)
        pool.liberarVozInaudivel (v, source.left, source.right, (int) p0, (int) p1, n);

    const double end = v.position + inc * n + 2.0;
    // The fast path knows neither loop wraps nor end fades, so the stretch must stop short of
    // both. For 48000 frames with a fade of 2000, `end` must stay below 46000.
    const bool clearOfEnd = source.looping ? source.loopEnd - end > 2.0 : (double) total - end > source.fadeLength;
    // Every condition must hold for the whole stretch, since the fast loops do not test again; if
    // one fails, the voice goes frame by frame.
    job.fast = isZero (v.stealTail) && v.fadeIn >= 1.0f && inRange && ! v.envelope.isIdle() && clearOfEnd;
    return true;
}

void SampleVoiceRenderer::execute (Job& job) noexcept
{
    if (job.fast)
        renderFast (job);
    else
        renderSlow (*job.voice, job.source, job.frames, job.outLeft, job.outRight, job.ended);

    finish (job);
}

void SampleVoiceRenderer::finish (Job& job) noexcept
{
    // The fast loops do not watch for the envelope's end, so it is looked up once after the
    // stretch. The window is given back before the voice is ended.
    if (job.fast)
        job.ended = job.voice->envelope.isIdle();

    job.access.release();

    if (job.ended)
        pool.endVoice (*job.voice);
}

//==============================================================================
void SampleVoiceRenderer::beginFast (FastVoice& f, Job& job) noexcept
{
    SampleVoice& v = *job.voice;
    f.v = &v;
    f.src = &job.source;
    f.outLeft = job.outLeft;
    f.outRight = job.outRight;
    f.settings = &layerFilters[(size_t) v.layer];
    f.filtered = layerNeedsSampleFilter[(size_t) v.layer];
    f.start = v.position;
    f.inc = v.increment;
    // An unreleased voice whose last level is exactly its sustain level no longer moves, so one
    // gain serves the stretch and the envelope is not stepped. A sustain of zero does not qualify.
    f.constant = ! v.released && v.blockEndLevel > 0.0f && v.blockEndLevel == v.envelope.sustainLevel;
    f.gain = v.gain;
    f.g = v.gain * v.envelope.sustainLevel;
    f.exact = std::abs (f.inc - 1.0) < 1.0e-9;
    // Only the left side is read and the right is made from it later. Mono files read from a
    // stream window do not come here as mono, since prepare clears the flag for them.
    f.oneChannel = job.source.mono && ! v.antiAlias;
    // Starts from the previous level, so that a constant voice, which never updates it, has the
    // same level stored back.
    f.lastEnv = v.blockEndLevel;
}

void SampleVoiceRenderer::endFast (FastVoice& f, int n) noexcept
{
    // Also replaces the intermediate positions that readSlice puts in the voice for very fast
    // anti-aliased reads.
    f.v->position = f.start + (double) n * f.inc;
    f.v->lastOutput[0] = f.lastLeft;
    f.v->lastOutput[1] = f.lastRight;
    f.v->blockEndLevel = f.lastEnv;
}

void SampleVoiceRenderer::readSlice (FastVoice& f, int s, int k, float* bufLeft, float* bufRight) noexcept
{
    SampleVoice& v = *f.v;
    const Source& src = *f.src;
    const float* const left = src.left;
    const float* const right = src.right;
    const int64_t base = src.base;
    const double start = f.start, inc = f.inc;

    if (v.antiAlias)
    {
        if (std::ceil (inc) <= maximumStep)
        {
            readNativeAntiAliasedBlock (v, left, right, base, src.available, src.total, src.mono, start, s, k, bufLeft, bufRight);
        }
        else
        {
            for (int j = 0; j < k; ++j)
            {
                // The single-frame reader takes its position from the voice, so it is set for each
                // frame; endFast puts the final one in place.
                v.position = start + (double) (s + j) * inc;
                readNativeAntiAliased (v, left, right, base, src.available, src.total, src.mono, bufLeft[j], bufRight[j]);
            }
        }
    }
    else if (f.exact)
    {
        for (int j = 0; j < k; ++j)
        {
            // At the source rate the position's fraction stays practically the same throughout, so
            // it is dropped and whole frames are copied.
            const auto i = (int64_t) (start + (double) (s + j) * inc) - base;
            bufLeft[j] = left[i];
            bufRight[j] = right[i];
        }
    }
    else
    {
        int32_t index[sliceFrames];
        float fraction[sliceFrames];
        framePositions (start, inc, s, k, base, index, fraction);
        interpolate (left, f.oneChannel ? nullptr : right, index, fraction, k, bufLeft, bufRight);
    }
}

const float* SampleVoiceRenderer::filterSlice (FastVoice& f, int k, float* bufLeft, float* bufRight) noexcept
{
    // For an unfiltered mono voice the left buffer serves as the right one too; callers must use
    // the returned pointer, not bufRight.
    if (! f.filtered)
        return f.oneChannel ? bufLeft : bufRight;

    // The filter works on both channels in place, so the right one must hold the signal before it
    // runs.
    if (f.oneChannel)
        std::copy (bufLeft, bufLeft + k, bufRight);

    f.v->filter.processBlock (*f.settings, f.v->playedNote, f.v->velocity, bufLeft, bufRight, k);
    return bufRight;
}

void SampleVoiceRenderer::levelSlice (FastVoice& f, int s, int k, const float* bufLeft, const float* readRight) noexcept
{
    // Several voices share a layer's buffer, so the loops add to it and never overwrite.
    // `__restrict` promises that the two outputs overlap neither each other nor the input, which
    // lets the loops be vectorised.
    float* __restrict ol = f.outLeft + s;
    float* __restrict orr = f.outRight + s;

    if (f.constant)
    {
        const float g = f.g;

        for (int j = 0; j < k; ++j)
        {
            ol[j] += bufLeft[j] * g;
            orr[j] += readRight[j] * g;
        }

        f.lastLeft = bufLeft[k - 1] * g;
        f.lastRight = readRight[k - 1] * g;
    }
    else
    {
        float env[sliceFrames];
        // This moves the envelope on by k frames, so it must run exactly once per slice and in
        // slice order.
        f.v->envelope.render (env, k);
        const float gain = f.gain;

        for (int j = 0; j < k; ++j)
        {
            ol[j] += bufLeft[j] * gain * env[j];
            orr[j] += readRight[j] * gain * env[j];
        }

        f.lastLeft = bufLeft[k - 1] * gain * env[k - 1];
        f.lastRight = readRight[k - 1] * gain * env[k - 1];
        f.lastEnv = env[k - 1];
    }
}

void SampleVoiceRenderer::renderFast (Job& job) noexcept
{
    FastVoice f;
    beginFast (f, job);
    const int n = job.frames;

    // A voice at exactly the source rate from a whole frame, unfiltered: a plain multiply-add from the source.
    if (f.exact && ! f.filtered && f.inc == 1.0 && f.start == std::floor (f.start))
    {
        // The source index of the first frame: start 50010 with base 50000 reads from index 10.
        // Each slice then adds its own offset.
        const float* sl = f.src->left + ((int64_t) f.start - f.src->base);
        const float* sr = f.src->right + ((int64_t) f.start - f.src->base);
        float env[sliceFrames];

        for (int s = 0; s < n; s += sliceFrames)
        {
            const int k = std::min (sliceFrames, n - s);
            float* __restrict ol = f.outLeft + s;
            float* __restrict orr = f.outRight + s;
            const float* __restrict il = sl + s;
            const float* __restrict ir = sr + s;

            if (f.constant)
            {
                for (int j = 0; j < k; ++j)
                {
                    ol[j] += il[j] * f.g;
                    orr[j] += ir[j] * f.g;
                }

                f.lastLeft = il[k - 1] * f.g;
                f.lastRight = ir[k - 1] * f.g;
            }
            else
            {
                f.v->envelope.render (env, k);

                for (int j = 0; j < k; ++j)
                {
                    ol[j] += il[j] * f.gain * env[j];
                    orr[j] += ir[j] * f.gain * env[j];
                }

                f.lastLeft = il[k - 1] * f.gain * env[k - 1];
                f.lastRight = ir[k - 1] * f.gain * env[k - 1];
                f.lastEnv = env[k - 1];
            }
        }
    }
    else
    {
        float bufLeft[sliceFrames], bufRight[sliceFrames];

        for (int s = 0; s < n; s += sliceFrames)
        {
            const int k = std::min (sliceFrames, n - s);
            readSlice (f, s, k, bufLeft, bufRight);
            // The filter call is an argument, so it has finished changing both buffers before
            // levelSlice reads them.
            levelSlice (f, s, k, bufLeft, filterSlice (f, k, bufLeft, bufRight));
        }
    }

    endFast (f, n);
}

void SampleVoiceRenderer::renderFastGroup (Job* jobs, int count) noexcept
{
    FastVoice f[maximumGroup];
    float left[maximumGroup][sliceFrames], right[maximumGroup][sliceFrames];
    BelvarionNordSample::VoiceFilter::GroupVoice filters[maximumGroup];
    // Jobs in a group come from one renderVoiceList call and so share one frame count.
    const int n = jobs[0].frames;
    bool filtered = false;

    bool contiguous[maximumGroup] {};

    for (int i = 0; i < count; ++i)
    {
        beginFast (f[i], jobs[i]);
        filtered = filtered || f[i].filtered;
        // Only filtered voices skip the copy into scratch, because it is the filter call that can
        // take its input from elsewhere.
        contiguous[i] = f[i].filtered && f[i].exact && f[i].inc == 1.0 && f[i].start == std::floor (f[i].start);
    }

    // The filters' state is asked for before the reads, which then hide its cache misses.
    if (filtered)
    {
        for (int i = 0; i < count; ++i)
        {
            const char* bytes = reinterpret_cast<const char*> (&f[i].v->filter);

            for (std::size_t b = 0; b < sizeof (f[i].v->filter); b += 64)
                __builtin_prefetch (bytes + b);
        }
    }

    for (int s = 0; s < n; s += sliceFrames)
    {
        const int k = std::min (sliceFrames, n - s);

        // The reads; anti-aliased voices side by side, so that their filters share vectors.
        SampleVoiceReaders::AntiAliasGroupRead reads[maximumGroup];
        int antiAliased = 0;

        for (int i = 0; i < count; ++i)
        {
            SampleVoice& v = *f[i].v;

            if (contiguous[i])
                continue;

            // The same limit as in groupKey; voices beyond it are read singly even though their
            // filters share the group.
            if (v.antiAlias && std::ceil (v.increment) <= maximumStep)
                reads[antiAliased++] = { &v, jobs[i].source.antiAlias(), f[i].start, left[i], right[i] };
            else
                readSlice (f[i], s, k, left[i], right[i]);
        }

        // The reads were only collected above, so this must run before the filters take left and
        // right as input.
        if (antiAliased > 0)
            readAntiAliasedGroup (reads, antiAliased, s, k);

        if (filtered)
        {
            for (int i = 0; i < count; ++i)
            {
                filters[i] = { &f[i].v->filter, f[i].settings, f[i].v->playedNote, f[i].v->velocity, left[i], right[i] };

                if (contiguous[i])
                {
                    // Read at the source rate from a whole frame: the filter reads the source itself.
                    const auto at = (int64_t) f[i].start + s - jobs[i].source.base;
                    // Only the input moves to the source; the result still lands in the scratch
                    // arrays, where levelSlice looks for it. With start 50010, slice offset 256
                    // and base 50000, reading begins at index 266.
                    filters[i].inLeft = jobs[i].source.left + at;
                    filters[i].inRight = (f[i].oneChannel ? jobs[i].source.left : jobs[i].source.right) + at;
                }
                else if (f[i].oneChannel)
                {
                    std::copy (left[i], left[i] + k, right[i]);
                }
            }

            BelvarionNordSample::VoiceFilter::processBlockGroup (filters, count, k);

            // Filtering has filled both channels, so mono voices need no special case here, unlike
            // in the unfiltered branch.
            for (int i = 0; i < count; ++i)
                levelSlice (f[i], s, k, left[i], right[i]);
        }
        else
        {
            for (int i = 0; i < count; ++i)
                levelSlice (f[i], s, k, left[i], f[i].oneChannel ? left[i] : right[i]);
        }
    }

    // The voices' positions are stored only after the last slice, since each slice counts from the
    // start kept in FastVoice.
    for (int i = 0; i < count; ++i)
        endFast (f[i], n);
}

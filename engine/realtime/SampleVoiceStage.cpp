/*
 * Renders one audio block by playing the voices up to each relevant MIDI event, applying the event
 * to the pool and going on from there. Each gap is cut into chunks, which the audio thread renders
 * alone or shares with the worker. In a shared chunk the worker writes to buffers of its own,
 * which are added to the layer buffers only once it has finished or its job was taken back.
 * Requests for stream data collect in one flag, which wakes the streamer between chunks and at the
 * end of the block.
 */
#include "engine/realtime/SampleVoiceStage.h"

#include <algorithm>
#include <cmath>

#if JUCE_LINUX
 #include <sched.h>
#endif

SampleVoiceStage::SampleVoiceStage (SampleVoicePool& p, SampleStreamer& s, BelvarionVoiceRenderWorker& w)
    : processorCount (availableProcessors()), pool (p), streamer (s), worker (w), renderer (p)
{
}

int SampleVoiceStage::availableProcessors() noexcept
{
#if JUCE_LINUX
    // The processors this process may run on: confined to fewer than the machine has (a CPU set, taskset), a
    // split would only make the audio thread and the worker take turns on the same processor.
    cpu_set_t set;
    CPU_ZERO (&set);

    // Process id 0 asks about the calling thread. If the call fails, the machine's processor count
    // below is used.
    if (sched_getaffinity (0, sizeof set, &set) == 0)
        return std::max (1, CPU_COUNT (&set));
#endif
    return std::max (1, juce::SystemStats::getNumCpus());
}

// `fetch_add` returns the old value, so no two claims overlap, whichever thread makes them. With
// 20 voices and no helper the worker claims from 0, 8 and 16 and renders 8, 8 and 4; the next
// claim, 24, ends the loop.
void SampleVoiceStage::SplitJob::operator()() noexcept
{
    for (int k = nextClaim.fetch_add (workerClaim, std::memory_order_acq_rel); k < count;
         k = nextClaim.fetch_add (workerClaim, std::memory_order_acq_rel))
        renderer->renderVoiceList (voices.data() + k, std::min (workerClaim, count - k), firstFrame, frameCount, true, streamRequest);
}

int SampleVoiceStage::chunkLimit (const SampleVoicePool& pool, int remaining) noexcept
{
    int chunk = remaining;

    for (const auto& v : pool.voices)
    {
        // A zero increment reads no new source and would divide by zero below.
        if (! v.active || v.zone == nullptr || ! v.zone->streams || v.increment == 0.0)
            continue;

        // An increment of 4 allows floor (16382 / 4) = 4095 frames. The limit to `remaining` comes
        // before the cast because a tiny increment gives a quotient too large for an int; the
        // minimum of 1 keeps the chunk loop moving.
        const double frames = std::floor (maximumStreamedChunkSourceFrames / std::abs (v.increment));
        chunk = std::min (chunk, std::max (1, (int) std::min (frames, (double) remaining)));
    }

    return chunk;
}

bool SampleVoiceStage::shouldSplit (bool parallelVoices, int processors, int countedVoices, int chunkFrames,
                                    bool workerAvailable) noexcept
{
    // The limits are inclusive: 32 voices over 128 frames may split, 127 frames may not.
    return parallelVoices && processors >= 4 && countedVoices >= 32 && chunkFrames >= 128 && workerAvailable;
}

int SampleVoiceStage::assignVoices (const SampleVoicePool& pool, const std::array<bool, numLayers>& needsFilter,
                                    std::array<bool, numVoices>& toWorker) noexcept
{
    int audioLoad = 0, workerLoad = 0, assigned = 0;

    for (int i = 0; i < numVoices; ++i)
    {
        const auto& v = pool.voices[(size_t) i];
        toWorker[(size_t) i] = false;

        if (! v.active || v.zone == nullptr || v.layer < 0 || v.layer >= numLayers)
            continue;

        // A plain voice costs 1, a filtered one 4, an anti-aliased one 3 and one with both 6.
        const int cost = 1 + (needsFilter[(size_t) v.layer] ? 3 : 0) + (v.antiAlias ? 2 : 0);

        // Ties go to the audio thread, so it gets the first voice. With costs 4, 1, 1 it takes the
        // 4 and the worker both others, since 4 > 0 and then 4 > 1.
        if (audioLoad > workerLoad)
        {
            toWorker[(size_t) i] = true;
            workerLoad += cost;
            ++assigned;
        }
        else
        {
            audioLoad += cost;
        }
    }

    return assigned;
}

//==============================================================================
void SampleVoiceStage::render (const juce::MidiBuffer& blockMidi, int n, const Outputs& out, bool parallelVoices) noexcept
{
    if (n <= 0)
        return;

    // The caller's struct is only borrowed for this call; the pointer is cleared again at the end.
    outputs = &out;
    parallel = parallelVoices;
    streamRequest = false;
    renderer.beginBlock (preparedBlock, n);
    renderer.layerBuffers = out.layerBuffers;
    renderer.workerBuffers = out.workerBuffers;
    renderer.voiceAssignment = &voiceAssignment;

    pool.auditVoices();
    pool.reconcileHeldState();

    int last = 0;

    for (const auto metadata : blockMidi)
    {
        const uint8_t* data = metadata.data;

        // Shorter messages have no second data byte, which the code below reads.
        if (metadata.numBytes < 3)
            continue;

        // Status byte 0x93 splits into note-on (0x90) and channel 4, as channels count from 1
        // here.
        const int status = data[0] & 0xf0;
        const int channel = (data[0] & 0x0f) + 1;
        const bool counted = status == 0x90 || status == 0x80
                             || (status == 0xb0 && (data[1] == 64 || data[1] == 121 || data[1] == 123 || data[1] == 120));

        // Ignored events are dropped before the rendering step, so a stream of other controllers
        // does not chop the block into small stretches.
        if (! counted)
            continue;

        const int p = std::clamp (metadata.samplePosition, 0, n - 1);

        // Voices are rendered up to the event before it changes them. With n = 256 and two events
        // at 100, frames 0 to 99 are rendered, both events are applied, and the rest follows after
        // the loop.
        if (p > last)
        {
            renderVoiceRange (last, p - last);
            last = p;
        }

        if (status == 0x90 && data[2] > 0)
        {
            pool.noteOn (channel, data[1], data[2]);
        }
        else if (status == 0x90 || status == 0x80)
        {
            pool.noteOff (channel, data[1]);
        }
        else if (data[1] == 64 && data[2] >= 64)
        {
            pool.sustainPedalDown = true;
        }
        else if (data[1] == 64 || data[1] == 121)
        {
            pool.sustainPedalDown = false;

            // While `globalSustain` is set, voices held by the pedal keep sounding when the pedal
            // rises.
            if (! pool.globalSustain)
                pool.releasePedalHeldVoices();
        }
        else
        {
            // Only controllers 123 and 120 get this far, and both are handled alike.
            pool.stopAllNotes();
        }
    }

    renderVoiceRange (last, n - last);

    if (streamRequest)
        streamer.wakeIfPending();

    outputs = nullptr;
}

void SampleVoiceStage::renderVoiceRange (int start, int count) noexcept
{
    if (count <= 0)
        return;

    // With no voices to render, a declick tail may still have to fade out.
    if (pool.poolIsIdle())
    {
        addDeclickTails (start, count);
        return;
    }

    for (int done = 0; done < count;)
    {
        const int chunkStart = start + done;
        // The limit is worked out anew for each chunk, because voices can end in the one before.
        const int chunk = chunkLimit (pool, count - done);

        std::array<int, numLayers> perLayer {};
        int counted = 0;

        for (const auto& v : pool.voices)
        {
            if (v.active && v.zone != nullptr && v.layer >= 0 && v.layer < numLayers)
            {
                ++perLayer[(size_t) v.layer];
                ++counted;
            }
        }

        for (int layer = 0; layer < numLayers; ++layer)
            if (perLayer[(size_t) layer] > 0 && outputs->layerSounding != nullptr)
                (*outputs->layerSounding)[(size_t) layer] = true;

        // `renderer` sees this array through a pointer, so the last chunk's assignment must not
        // linger.
        voiceAssignment.fill (false);
        bool audioRequest = false;
        job.streamRequest = false;

        if (shouldSplit (parallel, processorCount, counted, chunk, worker.isAvailable()))
        {
            job.count = 0;
            assignVoices (pool, renderer.layerNeedsSampleFilter, voiceAssignment);

            for (int i = 0; i < numVoices; ++i)
                if (voiceAssignment[(size_t) i])
                    job.voices[(size_t) job.count++] = (int16_t) i;

            for (int layer = 0; layer < numLayers; ++layer)
            {
                auto* wb = outputs->workerBuffers[(size_t) layer];

                // The mix below adds this whole range, so leftovers in it would be heard. A buffer
                // still marked as cleared is silent already.
                if (perLayer[(size_t) layer] > 0 && wb != nullptr && ! wb->hasBeenCleared())
                    for (int c = 0; c < std::min (2, wb->getNumChannels()); ++c)
                        wb->clear (c, chunkStart, chunk);
            }

            // The job has to be complete before `dispatch`, since the worker may start claiming
            // voices at once.
            job.renderer = &renderer;
            job.firstFrame = chunkStart;
            job.frameCount = chunk;
            job.nextClaim.store (0, std::memory_order_relaxed);

            if (worker.dispatch (job))
            {
                renderer.renderSampleVoices (chunkStart, chunk, 0, audioRequest);

                // Whatever the worker has not started is rendered here, into the layer buffers.
                for (int k = job.nextClaim.fetch_add (SplitJob::helperClaim, std::memory_order_acq_rel); k < job.count;
                     k = job.nextClaim.fetch_add (SplitJob::helperClaim, std::memory_order_acq_rel))
                    renderer.renderVoiceList (job.voices.data() + k, std::min (SplitJob::helperClaim, job.count - k), chunkStart,
                                              chunk, false, audioRequest);

                // Here every voice has been claimed, but the worker may still be rendering its
                // last group. Its buffers and its plain `streamRequest` flag may be read only
                // after it is idle or the job was taken back.
                if (! worker.takeBackUnstartedJob())
                    worker.waitUntilIdle();

                for (int layer = 0; layer < numLayers; ++layer)
                {
                    auto* wb = outputs->workerBuffers[(size_t) layer];
                    auto* lb = outputs->layerBuffers[(size_t) layer];

                    if (perLayer[(size_t) layer] == 0 || wb == nullptr || lb == nullptr || wb->hasBeenCleared())
                        continue;

                    for (int c = 0; c < 2; ++c)
                        lb->addFrom (c, chunkStart, *wb, c, chunkStart, chunk);
                }

                splitChunks.fetch_add (1, std::memory_order_relaxed);
            }
            else
            {
                // The assignment is already filled in although the worker did not take the job, so
                // −1 has this thread render all voices, including the worker's share.
                renderer.renderSampleVoices (chunkStart, chunk, -1, audioRequest);
            }
        }
        else
        {
            renderer.renderSampleVoices (chunkStart, chunk, -1, audioRequest);
        }

        // The worker reports through its own flag, so the two threads never write the same one.
        streamRequest = streamRequest || audioRequest || job.streamRequest;
        addDeclickTails (chunkStart, chunk);
        done += chunk;

        // Waking now lets the streamer begin while the next chunk renders. A request from the last
        // chunk stays set for `render` to handle.
        if (done < count && streamRequest)
        {
            streamer.wakeIfPending();
            streamRequest = false;
        }
    }
}

void SampleVoiceStage::addDeclickTails (int start, int count) noexcept
{
    for (int layer = 0; layer < numLayers; ++layer)
    {
        auto& tail = pool.declickTail[layer];

        for (int side = 0; side < 2; ++side)
        {
            // Taking the value and zeroing it in one atomic step keeps an amount added by another
            // thread at the same moment from being lost.
            const float pending = pool.pendingDeclick[(size_t) layer][(size_t) side].exchange (0.0f, std::memory_order_acq_rel);

            // New amounts join a tail that is still fading, within full scale: 0.8 + 0.5 becomes
            // 1.0.
            if (pending != 0.0f)
                tail[side] = std::clamp (tail[side] + pending, -1.0f, 1.0f);
        }

        if (tail[0] == 0.0f && tail[1] == 0.0f)
            continue;

        auto* buffer = outputs->layerBuffers[(size_t) layer];

        // If the buffer is missing or too short, the tail neither plays nor decays and waits for a
        // later call.
        if (buffer != nullptr && buffer->getNumChannels() >= 2 && buffer->getNumSamples() >= start + count)
        {
            float* left = buffer->getWritePointer (0) + start;
            float* right = buffer->getWritePointer (1) + start;
            float tl = tail[0], tr = tail[1];

            for (int i = 0; i < count; ++i)
            {
                left[i] += tl;
                right[i] += tr;
                tl *= 0.9858f;
                tr *= 0.9858f;
            }

            // The decayed level is stored, so the next stretch continues the curve without a step.
            tail[0] = tl;
            tail[1] = tr;
        }

        // Multiplying alone would leave a tiny remainder for very long; exact zero lets the check
        // above skip the layer.
        for (auto& t : tail)
            if (std::abs (t) < 0.00001f)
                t = 0.0f;

        // A tail counts as sound even when the layer has no voice left.
        if (outputs->layerSounding != nullptr)
            (*outputs->layerSounding)[(size_t) layer] = true;
    }
}

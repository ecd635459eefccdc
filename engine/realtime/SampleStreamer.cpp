/*
 * Keeps two disk-fed windows per voice filled ahead of playback. The reader side calls acquire for
 * a range and post for a frame it lacks; post raises a shared flag, and wakeIfPending turns that
 * flag into a wake of the thread. The thread visits each stream in turn, and fillImpl claims the
 * request, reads into the window the voice is not using and publishes it. Retargeting changes the
 * generation, which makes older windows and work in progress count as stale. Failed reads go back
 * as requests with a growing delay.
 */
#include "engine/realtime/SampleStreamer.h"
#include "files/RegularFiles.h"

#include <algorithm>

namespace
{
    bool casRequest (std::atomic<int64_t>& request, int64_t from, int64_t to) noexcept
    {
        // from is a by-value copy, so the value that a failed exchange writes into it is lost on
        // purpose; callers learn only whether the swap took place.
        return request.compare_exchange_strong (from, to, std::memory_order_acq_rel);
    }
}

//==============================================================================
void SampleStreamer::VoiceStream::ReadAccess::release() noexcept
{
    if (stream != nullptr && window >= 0)
        stream->windowBusy[window].store (0, std::memory_order_release);

    stream = nullptr;
    window = -1;
}

void SampleStreamer::VoiceStream::retarget (const Source* newSource) noexcept
{
    // An odd generation turns away both acquire and fillImpl while the fields change. Windows need
    // no clearing: after 4, 5, 6, a window stamped 4 no longer matches.
    generation.fetch_add (1, std::memory_order_acq_rel);
    source.store (newSource, std::memory_order_release);
    lastFilledWindow.store (-1, std::memory_order_relaxed);
    lastReadWindow.store (-1, std::memory_order_relaxed);
    request.store (-1, std::memory_order_release);
    readAhead.store (initialReadAhead, std::memory_order_relaxed);
    generation.fetch_add (1, std::memory_order_acq_rel);
}

bool SampleStreamer::VoiceStream::acquire (int64_t frame, int frameCount, const float*& left, const float*& right,
                                           int& offset, ReadAccess& access) noexcept
{
    // Must come first: a window still lent through this access would be busy and so be skipped
    // below.
    access.release();

    if (frameCount < 1 || frameCount > maximumRequestFrames)
        return false;

    readAhead.store (std::clamp (std::max (readAhead.load (std::memory_order_relaxed), frameCount),
                                 initialReadAhead, maximumRequestFrames),
                     std::memory_order_relaxed);

    const int g = generation.load (std::memory_order_acquire);

    if ((g & 1) != 0)
        return false;

    for (int w = 0; w < 2; ++w)
    {
        int expected = 0;

        // Taking the window with acquire order pairs with the release store that gave it up, which
        // is why its start, length and generation can be read relaxed.
        if (! windowBusy[w].compare_exchange_strong (expected, 1, std::memory_order_acquire))
            continue;

        const int64_t start = windowStart[w].load (std::memory_order_relaxed);
        const int frames = windowFrames[w].load (std::memory_order_relaxed);

        // The whole range must lie in one window. A window at 1000 with 32768 frames ends before
        // 33768, so frame 33000 with 768 frames fits and with 769 does not.
        if (frames > 0 && windowGeneration[w].load (std::memory_order_relaxed) == g
            && start <= frame && frame + frameCount <= start + frames)
        {
            offset = (int) (frame - start);
            left = windows[w].getReadPointer (0);
            right = windows[w].getNumChannels() > 1 ? windows[w].getReadPointer (1) : left;
            access.stream = this;
            access.window = w;
            // The window stays busy until access is released. This note keeps the streamer off it
            // afterwards too, in the gap before the voice's next acquire.
            lastReadWindow.store (w, std::memory_order_release);
            return true;
        }

        windowBusy[w].store (0, std::memory_order_release);
    }

    return false;
}

bool SampleStreamer::VoiceStream::post (int64_t frame) noexcept
{
    // Only an empty slot takes a frame, so a second post is refused until the first has been
    // served or dropped.
    if (frame < 0 || ! casRequest (request, -1, frame))
        return false;

    if (wakeFlag != nullptr)
        wakeFlag->store (true, std::memory_order_release);

    return true;
}

bool SampleStreamer::VoiceStream::garantirJanelas() noexcept
{
    try
    {
        for (auto& window : windows)
        {
            // Storage is allocated at the first service. A window without it has zero frames, so
            // acquire cannot have lent its pointers while it is resized.
            if (window.getNumChannels() < 2 || window.getNumSamples() < windowLength)
            {
                window.setSize (2, windowLength, false, true, false);
                window.clear();
            }
        }

        return true;
    }
    catch (...)
    {
        return false;
    }
}

// For the thread that holds the window. The busy flag is freed last, so whoever takes the window
// next sees it as empty.
void SampleStreamer::VoiceStream::invalidateWindow (int window) noexcept
{
    windowStart[window].store (0, std::memory_order_relaxed);
    windowFrames[window].store (0, std::memory_order_relaxed);
    windowGeneration[window].store (-1, std::memory_order_relaxed);
    windowBusy[window].store (0, std::memory_order_release);
}

void SampleStreamer::VoiceStream::clearRetryMemory() noexcept
{
    retrySource = nullptr;
    retryFrame = -1;
    retryGeneration = -1;
    retryAttempts = 0;
    retryAt = 0.0;
}

//==============================================================================
SampleStreamer::SampleStreamer()
    : juce::Thread ("Belvarion stream")
{
    formatManager.registerBasicFormats();
}

SampleStreamer::~SampleStreamer()
{
    // The thread walks the streams, so it must have ended before they are destroyed.
    stopStreaming();
    streams.clear();
}

void SampleStreamer::createStreams (int streamCount)
{
    streams.clear();
    // A negative count is raised to 0 here, as the cast would otherwise turn it into an enormous
    // size.
    streams.reserve ((size_t) std::max (0, streamCount));

    for (int i = 0; i < streamCount; ++i)
        streams.push_back (std::make_unique<VoiceStream> (wakePending));
}

void SampleStreamer::stopStreaming()
{
    // The exit flag is set before the wake, so the woken thread sees it instead of sleeping again.
    // The negative timeout waits as long as a running read takes.
    signalThreadShouldExit();
    wake.post();
    stopThread (-1);
}

void SampleStreamer::prepare (int streamCount)
{
    stopStreaming();
    createStreams (streamCount);
    startThread (juce::Thread::Priority::high);
}

void SampleStreamer::wakeIfPending() noexcept
{
    // The exchange takes the flag and clears it in one step, so several posts lead to one wake and
    // a post arriving afterwards is kept for the next call.
    if (wakePending.exchange (false, std::memory_order_acq_rel))
        wake.post();
}

double SampleStreamer::nowMs() noexcept
{
    return juce::Time::getMillisecondCounterHiRes();
}

void SampleStreamer::rearmRequestForRetry (VoiceStream& stream, int g, const Source* src, int64_t frame,
                                           int64_t& requestFrame) noexcept
{
    // frame was passed by value, so it survives this even when the caller hands in the same
    // variable for both.
    requestFrame = -1;
    const bool sameAsMemory = stream.retryGeneration == g && stream.retrySource == src && stream.retryFrame == frame;

    // The request goes back only if it is still claimed for the same source and generation. After
    // a retarget the slot belongs to the new start and must not be overwritten.
    if (g < 0 || (g & 1) != 0 || src == nullptr || frame < 0
        || stream.generation.load (std::memory_order_acquire) != g
        || stream.source.load (std::memory_order_acquire) != src
        || ! casRequest (stream.request, -2, frame))
    {
        if (! sameAsMemory)
            stream.clearRetryMemory();

        return;
    }

    // Attempts stop at 8. The delays run 2, 4, 8 and so on to 128 ms, and the eighth, 256, is cut
    // to 250.
    stream.retryAttempts = sameAsMemory ? std::min (stream.retryAttempts, 7) + 1 : 1;
    stream.retrySource = src;
    stream.retryFrame = frame;
    stream.retryGeneration = g;
    stream.retryAt = nowMs() + std::min (std::ldexp (1.0, stream.retryAttempts), 250.0);
}

bool SampleStreamer::fillImpl (VoiceStream& stream, int& lockedWindow, int& claimedGeneration,
                               int64_t& requestFrame, const Source*& claimedSource)
{
    // Clears sourceInUse on every way out, exceptions included; a name left behind would keep the
    // source from being freed.
    struct InUse
    {
        VoiceStream& s;
        ~InUse() { s.sourceInUse.store (nullptr, std::memory_order_release); }
    };

    const int g = stream.generation.load (std::memory_order_acquire);

    if ((g & 1) != 0)
        return false;

    // Publish the source in use, then look again: content loading frees a source only when no stream names it
    // in either word, so once the second look still finds it, it stays alive for this service. (Sequentially
    // consistent, so that this store and the loads after it cannot pass each other.)
    const Source* src = stream.source.load();
    stream.sourceInUse.store (src);
    InUse inUse { stream };
    const int64_t r = stream.request.load (std::memory_order_acquire);

    if (stream.generation.load() != g || stream.source.load() != src)
        return true;

    if (r == -1)
    {
        stream.clearRetryMemory();
        return false;
    }

    if (r < 0)
        return false;

    // The delay binds only the request that failed. Another frame, source or generation is served
    // at once.
    if (stream.retryGeneration == g && stream.retrySource == src && stream.retryFrame == r)
    {
        if (stream.retryAt > nowMs())
            return false;
    }
    else
    {
        stream.clearRetryMemory();
    }

    if (! casRequest (stream.request, r, -2))
        return false;

    // Reported only after the claim. If something throws earlier, the caller still holds -1 and
    // null, and the retry is refused.
    claimedGeneration = g;
    requestFrame = r;
    claimedSource = src;

    const auto releaseClaim = [&]
    {
        // Does nothing if a retarget has already replaced the claim, so a newer request is left
        // alone.
        casRequest (stream.request, -2, -1);
        requestFrame = -1;
    };

    // The swap compares only the frame number. A retarget followed by a post of the same frame
    // would pass it, so the identity is checked again.
    if (stream.generation.load (std::memory_order_acquire) != g || stream.source.load (std::memory_order_acquire) != src)
    {
        releaseClaim();
        return true;
    }

    if (src == nullptr || src->length <= 0)
    {
        releaseClaim();
        return false;
    }

    // The open reader is reused while source and generation both match. The generation also
    // catches a different source that happens to sit at the same address.
    if (stream.reader == nullptr || stream.readerSource != src || stream.readerGeneration != g)
    {
        stream.reader.reset();
        stream.readerSource = nullptr;
        stream.reader = belvarion::files::readerForRegularFile (formatManager, src->file);
        stream.readerSource = src;
        stream.readerGeneration = g;
    }

    if (stream.reader == nullptr || ! stream.garantirJanelas())
    {
        rearmRequestForRetry (stream, g, src, r, requestFrame);
        return false;
    }

    const int last = stream.lastFilledWindow.load (std::memory_order_relaxed);
    // Windows alternate: after 0 comes 1, and after 1 or a retarget comes 0.
    const int preferred = last == 0 ? 1 : 0;
    int window = -1;

    for (int w : { preferred, 1 - preferred })
    {
        int expected = 0;

        if (! stream.windowBusy[w].compare_exchange_strong (expected, -1, std::memory_order_acquire))
            continue;

        // Checked while the window is held, so the reader cannot take it between this test and the
        // fill.
        if (w == stream.lastReadWindow.load (std::memory_order_acquire))
        {
            stream.windowBusy[w].store (0, std::memory_order_release);
            continue;
        }

        window = w;
        break;
    }

    if (window < 0)
    {
        // Both windows are in use by the reader (or one is and the other was read last): the window the voice
        // plays from is never overwritten. The request waits for the next pass.
        casRequest (stream.request, -2, r);
        requestFrame = -1;
        return false;
    }

    // From here on the caller must free the window if anything throws.
    lockedWindow = window;
    int64_t n = src->length - r;

    if (n <= 0)
    {
        stream.invalidateWindow (window);
        lockedWindow = -1;
        stream.clearRetryMemory();
        releaseClaim();
        return false;
    }

    // With 100000 frames in the source, a request at 90000 reads 10000, and one at 50000 is cut to
    // 32768.
    n = std::min<int64_t> (n, windowLength);
    const int64_t fileLength = stream.reader->lengthInSamples;

    // The file holds fewer frames than the source expects. Dropping the reader makes the retry
    // open the file again.
    if (src->startFrame < 0 || fileLength < 0 || fileLength < src->startFrame + r + n)
    {
        stream.invalidateWindow (window);
        lockedWindow = -1;
        stream.reader.reset();
        rearmRequestForRetry (stream, g, src, r, requestFrame);
        return false;
    }

    auto& buffer = stream.windows[window];
    buffer.clear();
    const bool ok = stream.reader->read (&buffer, 0, (int) n, r + src->startFrame, true, true);

    if (ok && stream.reader->numChannels == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, (int) n);

    if (ok)
    {
        // A retarget may have come during the read, in which case these frames belong to an
        // earlier start.
        const bool unchanged = stream.generation.load (std::memory_order_acquire) == g
                               && stream.source.load (std::memory_order_acquire) == src
                               && stream.request.load (std::memory_order_acquire) == -2;

        if (unchanged)
        {
            stream.windowStart[window].store (r, std::memory_order_relaxed);
            stream.windowFrames[window].store ((int) n, std::memory_order_relaxed);
            stream.windowGeneration[window].store (g, std::memory_order_relaxed);
            // Freeing the window publishes the three values above. The claim is released after
            // that, so hasPendingRequest turns false only once the frames can be acquired.
            stream.windowBusy[window].store (0, std::memory_order_release);
            stream.lastFilledWindow.store (window, std::memory_order_release);
            lockedWindow = -1;
            stream.clearRetryMemory();
            releaseClaim();
            return true;
        }

        stream.invalidateWindow (window);
        lockedWindow = -1;
        releaseClaim();
        // True makes the thread look again at once, as the new start may already have posted.
        return true;
    }

    stream.invalidateWindow (window);
    lockedWindow = -1;
    stream.reader.reset();
    rearmRequestForRetry (stream, g, src, r, requestFrame);
    return false;
}

void SampleStreamer::run()
{
    while (! threadShouldExit())
    {
        bool progress = false, anyAttached = false;

        for (auto& streamPointer : streams)
        {
            if (threadShouldExit())
                return;

            auto& stream = *streamPointer;
            int lockedWindow = -1, claimedGeneration = -1;
            int64_t requestFrame = -1;
            const Source* claimedSource = nullptr;

            try
            {
                // fillImpl stands on the left of the or, so that earlier progress cannot
                // short-circuit it and skip this stream.
                progress = fillImpl (stream, lockedWindow, claimedGeneration, requestFrame, claimedSource) || progress;
            }
            catch (...)
            {
                // A window left at -1 would stay closed to both the reader and the streamer.
                if (lockedWindow >= 0)
                    stream.invalidateWindow (lockedWindow);

                stream.reader.reset();
                stream.sourceInUse.store (nullptr, std::memory_order_release);
                rearmRequestForRetry (stream, claimedGeneration, claimedSource, requestFrame, requestFrame);
            }

            if (stream.source.load (std::memory_order_relaxed) != nullptr)
                anyAttached = true;
        }

        // Back-offs and requests put back for want of a free window raise no wake, so attached
        // streams are polled every 2 ms; with none attached, 100 ms is enough.
        if (! progress)
            wake.wait (anyAttached ? 2 : 100);
    }
}

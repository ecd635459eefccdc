/*
 * Runs one HTTP GET through libcurl and offers its body as a JUCE input stream. Options belong
 * before connect, which starts the transfer and waits for the end of the headers; read then hands
 * out the body from a memory buffer. Both drive the transfer through pump, on the calling thread,
 * where libcurl's callbacks fill the header list and the buffer. Another thread takes part only
 * through cancel, which sets a flag and wakes the wait in pump.
 */
#include "services/DistributionStream.h"

#include "services/CurlLibrary.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace BelvarionServices
{
namespace
{
    // What may wait in memory before libcurl is asked to pause the transfer.
    constexpr size_t bufferHighWater = 1024 * 1024;
}

// One libcurl transfer: its handles, what the callbacks received and how far it got. The callbacks
// hold a pointer to it, so it must stay at one address while the easy handle lives.
struct DistributionStream::Transfer
{
    const CurlLibrary* curl = nullptr; // set once, before the stream is shared with another thread
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* requestHeaders = nullptr;

    // Unread bytes run from readOffset to the end; a read moves the offset instead of shifting the
    // data.
    std::vector<char> buffer;
    size_t readOffset = 0;
    bool paused = false;

    juce::StringArray headerLines;
    int lastStatus = 0;
    bool headersDone = false;
    bool done = false;
    bool failedToStart = false;
    CURLcode result = CURLE_OK;

    size_t available() const { return buffer.size() - readOffset; }

    // libcurl calls this once per complete header line, status line and closing blank line
    // included. Returning anything but the full length would abort the transfer.
    static size_t onHeader (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const auto length = size * count;
        const auto line = juce::String::fromUTF8 (data, (int) length).trimEnd();

        if (line.startsWith ("HTTP/"))
        {
            // A new status line: the headers of an interim (1xx) response are forgotten.
            t.headerLines.clear();
            t.lastStatus = line.fromFirstOccurrenceOf (" ", false, false).getIntValue();
        }
        else if (line.isEmpty())
        {
            // The blank line after an interim 100 ends nothing, as the final response is still to
            // come.
            if (t.lastStatus >= 200 || t.lastStatus == 0)
                t.headersDone = true;
        }
        else
        {
            t.headerLines.add (line);
        }

        return length;
    }

    static size_t onBody (char* data, size_t size, size_t count, void* user)
    {
        auto& t = *static_cast<Transfer*> (user);
        const auto length = size * count;
        t.headersDone = true;

        // Pausing takes nothing from this chunk; libcurl keeps it and delivers it again after the
        // pause. The test looks at what is already waiting, so the buffer can pass the mark by one
        // chunk.
        if (t.available() >= bufferHighWater)
        {
            t.paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }

        if (t.readOffset > 0 && t.readOffset == t.buffer.size())
        {
            t.buffer.clear();
            t.readOffset = 0;
        }

        t.buffer.insert (t.buffer.end(), data, data + length);
        return length;
    }

    // The order matters to libcurl: the easy handle leaves the multi handle before it is cleaned
    // up, and the header list, which libcurl uses without copying, is freed after the easy handle.
    ~Transfer()
    {
        if (easy != nullptr)
        {
            if (multi != nullptr)
                curl->curl_multi_remove_handle (multi, easy);

            curl->curl_easy_cleanup (easy);
        }

        if (requestHeaders != nullptr)
            curl->curl_slist_free_all (requestHeaders);

        if (multi != nullptr)
            curl->curl_multi_cleanup (multi);
    }
};

DistributionStream::DistributionStream (const juce::String& u, bool plainHttp)
    : transfer (std::make_unique<Transfer>()), url (u), allowPlainHttp (plainHttp)
{
    auto& t = *transfer;

    // Without the library (logged where it was looked for) the stream fails to start: connect returns false and
    // isError is true, the caller's path for a network failure.
    if ((t.curl = curlLibrary()) == nullptr)
        return;

    // Made here, not in connect, so that `cancel` from another thread always finds the same handle.
    t.multi = t.curl->curl_multi_init();
}

DistributionStream::~DistributionStream() = default;

DistributionStream& DistributionStream::withExtraHeaders (const juce::String& headers)
{
    extraHeaders << headers;

    if (! extraHeaders.endsWithChar ('\n'))
        extraHeaders << "\n";

    return *this;
}

DistributionStream& DistributionStream::withConnectionTimeout (int milliseconds)
{
    connectTimeoutMs = milliseconds;
    return *this;
}

DistributionStream& DistributionStream::withStallTimeout (int seconds)
{
    stallTimeoutSeconds = juce::jmax (1, seconds);
    return *this;
}

DistributionStream& DistributionStream::withDeadline (double millisecondCounter)
{
    deadlineMs = millisecondCounter;
    return *this;
}

DistributionStream& DistributionStream::withNumRedirectsToFollow (int redirects)
{
    // Redirects are never followed: connect turns them off, and a 3xx comes back as an ordinary
    // response.
    jassert (redirects == 0);
    juce::ignoreUnused (redirects);
    return *this;
}

bool DistributionStream::connect (void*)
{
    // The transfer runs once. A later call reports how the first went; statusCode is above 0 only
    // if headers arrived.
    if (connected)
        return statusCode > 0 && ! cancelled;

    connected = true;
    auto& t = *transfer;

    if (cancelled || t.multi == nullptr || (t.easy = t.curl->curl_easy_init()) == nullptr)
    {
        t.failedToStart = true;
        return false;
    }

    juce::StringArray lines;
    lines.addLines (extraHeaders);

    for (auto& line : lines)
        if (line.trim().isNotEmpty())
            t.requestHeaders = t.curl->curl_slist_append (t.requestHeaders, line.trim().toRawUTF8());

    const char* protocols = allowPlainHttp ? "http,https" : "https";

    // The chain stops at the first option libcurl refuses, and connect then fails rather than run
    // without, say, the protocol limit. libcurl reads numeric options as long, hence the 1L and
    // the casts. NOSIGNAL keeps it from using signals, which matters with several threads.
    bool ok = t.curl->curl_easy_setopt (t.easy, CURLOPT_URL, url.toRawUTF8()) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_PROTOCOLS_STR, protocols) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_USERAGENT, "Belvarion") == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_HTTPHEADER, t.requestHeaders) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_HEADERDATA, &t) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_WRITEDATA, &t) == CURLE_OK
              // A transfer that stalls (half a minute unless set) is over; cancellation ends it sooner.
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK
              && t.curl->curl_easy_setopt (t.easy, CURLOPT_LOW_SPEED_TIME, (long) stallTimeoutSeconds) == CURLE_OK;

    if (ok && connectTimeoutMs > 0)
        ok = t.curl->curl_easy_setopt (t.easy, CURLOPT_CONNECTTIMEOUT_MS, (long) connectTimeoutMs) == CURLE_OK;

    if (! ok || t.curl->curl_multi_add_handle (t.multi, t.easy) != CURLM_OK)
    {
        t.failedToStart = true;
        return false;
    }

    // A 404 or 500 gets past this as well: what counts is that headers came, not the status.
    if (! pump (true) || ! t.headersDone)
        return false;

    long code = 0;
    t.curl->curl_easy_getinfo (t.easy, CURLINFO_RESPONSE_CODE, &code);
    statusCode = (int) code;

    curl_off_t length = -1;

    if (t.curl->curl_easy_getinfo (t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
        contentLength = (juce::int64) length;

    for (auto& line : t.headerLines)
    {
        const auto name = line.upToFirstOccurrenceOf (":", false, false).trim();
        const auto value = line.fromFirstOccurrenceOf (":", false, false).trim();

        if (name.isEmpty())
            continue;

        const auto previous = responseHeaders[name];
        responseHeaders.set (name, previous.isEmpty() ? value : previous + "," + value);
    }

    // A response arrived: a body that then ended badly is for the reader to see through isError.
    return ! cancelled;
}

// Drives the transfer until the headers are complete or, with false, until at least one body byte
// waits. A false result means cancelled, past the deadline, failed to start, or ended without what
// was asked for.
bool DistributionStream::pump (bool untilHeaders)
{
    auto& t = *transfer;

    // A transfer that never started has nothing to wait for (a read after a failed connect lands here).
    if (t.failedToStart)
        return false;

    for (;;)
    {
        if (cancelled || deadlineReached)
            return false;

        // Seen here, around every wait: a server that trickles its answer a byte at a time is cut off as surely as
        // one that says nothing.
        if (deadlineMs > 0.0 && juce::Time::getMillisecondCounterHiRes() >= deadlineMs)
        {
            deadlineReached = true;
            return false;
        }

        // Tested before done, so bytes that came with the end of the transfer are still delivered.
        if (untilHeaders ? t.headersDone : t.available() > 0)
            return true;

        if (t.done)
            return untilHeaders ? t.headersDone : false;

        if (t.paused && t.available() < bufferHighWater)
        {
            // Cleared before the call, because curl_easy_pause may run onBody at once and that may
            // set it again.
            t.paused = false;
            t.curl->curl_easy_pause (t.easy, CURLPAUSE_CONT);
        }

        int running = 0;

        if (t.curl->curl_multi_perform (t.multi, &running) != CURLM_OK)
        {
            t.done = true;
            t.result = CURLE_FAILED_INIT;
            continue;
        }

        int queued = 0;

        while (auto* message = t.curl->curl_multi_info_read (t.multi, &queued))
        {
            if (message->msg == CURLMSG_DONE && message->easy_handle == t.easy)
            {
                t.done = true;
                t.result = message->data.result;
            }
        }

        if (t.done || (untilHeaders ? t.headersDone : t.available() > 0))
            continue;

        int waitMs = 250;

        // Rounded up and kept from 1 to 250: 90.3 ms left waits 91 and 0.2 ms waits 1, so the loop
        // does not spin on zero waits just before the deadline.
        if (deadlineMs > 0.0)
            waitMs = juce::jlimit (1, 250, (int) std::ceil (deadlineMs - juce::Time::getMillisecondCounterHiRes()));

        t.curl->curl_multi_poll (t.multi, nullptr, 0, waitMs, nullptr);
    }
}

bool DistributionStream::isError() const
{
    const auto& t = *transfer;
    return cancelled || deadlineReached || t.failedToStart || (t.done && t.result != CURLE_OK);
}

void DistributionStream::cancel()
{
    // The flag is set before the wake-up, so the woken pump sees it. curl_multi_wakeup is made for
    // calls from another thread; the easy handle is not touched here.
    cancelled = true;

    if (transfer->multi != nullptr)
        transfer->curl->curl_multi_wakeup (transfer->multi);
}

bool DistributionStream::isExhausted()
{
    const auto& t = *transfer;
    // Buffered bytes count first: even after a failure or a cancel the stream is not exhausted
    // until they are read.
    return t.available() == 0 && (t.done || isError());
}

int DistributionStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0)
        return 0;

    if (! connected && ! connect())
        return 0;

    auto& t = *transfer;

    // Waits only when the buffer is empty, so a read may return fewer bytes than asked. A 0 here
    // is the end or a failure; isError tells which.
    if (t.available() == 0 && ! pump (false))
        return 0;

    const auto n = std::min ((size_t) maxBytesToRead, t.available());
    std::memcpy (destBuffer, t.buffer.data() + t.readOffset, n);
    t.readOffset += n;
    position += (juce::int64) n;

    if (t.readOffset == t.buffer.size())
    {
        t.buffer.clear();
        t.readOffset = 0;
    }

    return (int) n;
}

} // namespace BelvarionServices

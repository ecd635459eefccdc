/*
 * Performs a GET as a chain of single connections: open calls openOne for each hop, checks the
 * status, and lets resolveRedirect decide where the next hop may go. The stream of the current hop
 * is owned here, while the interrupt holds only a raw pointer to it. That pointer is set under the
 * interrupt's mutex before connecting and cleared under the same mutex before the stream is
 * destroyed.
 */
#include "services/DesktopUpdateRequest.h"
#include "services/DistributionConfig.h"

namespace BelvarionDesktopUpdate
{

bool stopRequested (BelvarionServices::FetchInterrupt* interrupt)
{
    return juce::Thread::currentThreadShouldExit() || (interrupt != nullptr && interrupt->isCancelled());
}

DesktopUpdateRequest::DesktopUpdateRequest (BelvarionServices::FetchInterrupt* i) : interrupt (i) {}

DesktopUpdateRequest::~DesktopUpdateRequest()
{
    release();
}

void DesktopUpdateRequest::release()
{
    if (current == nullptr)
        return;

    if (interrupt != nullptr)
    {
        const std::lock_guard<std::mutex> lock (interrupt->mutex);

        // Cleared only if it is still this request's stream, so a registration made by another
        // request survives.
        if (interrupt->activeStream == current.get())
            interrupt->activeStream = nullptr;
    }

    current.reset();
}

int DesktopUpdateRequest::statusCode() const
{
    return current != nullptr ? current->getStatusCode() : 0;
}

bool DesktopUpdateRequest::openOne (const juce::String& url, int connectTimeoutMs, int stallTimeoutSeconds,
                                    double deadlineMs)
{
    release();

    if (stopRequested (interrupt))
        return false;

    auto stream = BelvarionServices::openDistributionStream (url);

    if (stream == nullptr)
        return false;

    // The transport follows no redirects itself, so each Location has to pass resolveRedirect
    // first.
    stream->withNumRedirectsToFollow (0).withStallTimeout (stallTimeoutSeconds).withDeadline (deadlineMs);

    if (connectTimeoutMs > 0)
        stream->withConnectionTimeout (connectTimeoutMs);

    if (interrupt != nullptr)
    {
        // The cancelled check and the registration share one lock, so a cancel that takes this
        // mutex cannot fall between them.
        const std::lock_guard<std::mutex> lock (interrupt->mutex);

        // A cancel that came before the stream was registered must still stop it.
        if (interrupt->cancelled)
            return false;

        interrupt->activeStream = stream.get();
    }

    current = std::move (stream);

    // The thread's own stop request reaches a blocked connect only through the interrupt; without one the
    // transport's time-outs bound the wait. A response whose transfer broke after its headers is still a response:
    // what arrived of its body is read, and the reader judges it.
    return current->connect (nullptr) || current->getStatusCode() > 0;
}

bool DesktopUpdateRequest::open (const juce::String& url, int connectTimeoutMs, int stallTimeoutSeconds,
                                 int maxRedirects, double deadlineMs)
{
    auto address = url;

    for (int redirects = 0;; ++redirects)
    {
        if (! openOne (address, connectTimeoutMs, stallTimeoutSeconds, deadlineMs))
        {
            release();
            return false;
        }

        const auto status = current->getStatusCode();
        const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;

        // With maxRedirects 2, the hops at counts 0 and 1 are followed and a third redirect is
        // returned as the response.
        if (! redirect || redirects >= maxRedirects)
            return true;

        const auto next = resolveRedirect (address, current->getResponseHeaders().getValue ("Location", {}));

        // A Location that is missing or refused leaves the 3xx response open for the caller to
        // judge.
        if (next.isEmpty())
            return true;

        address = next;
    }
}

juce::String DesktopUpdateRequest::resolveRedirect (const juce::String& from, const juce::String& location)
{
    const auto target = location.trim();

    if (target.isEmpty() || target.containsAnyOf (" \t\r\n\\"))
        return {};

    if (target.startsWith ("https://"))
        return target;

    // A target starting with two slashes names another host, so it is not a path on this origin.
    if (target.startsWithChar ('/') && ! target.startsWith ("//") && from.startsWith ("https://"))
    {
        // Skips the 8 characters of the scheme: for "host/a?b" end is 4, so target "/c" gives
        // "host/c" after the scheme.
        const auto rest = from.substring (8);
        const auto end = rest.indexOfAnyOf ("/?#");
        return "https://" + (end < 0 ? rest : rest.substring (0, end)) + target;
    }

    return {};
}

} // namespace BelvarionDesktopUpdate

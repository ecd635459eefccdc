#pragma once

#include "services/DistributionFetch.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace BelvarionDesktopUpdate
{

/** True when the fetch was cancelled through its interrupt (may be null) or the calling thread was asked to stop. */
bool stopRequested (BelvarionServices::FetchInterrupt* interrupt);

/** One GET through the distribution transport that follows at most a given number of redirects (to https addresses
    or paths on the same origin). While it is open, its stream is registered with the interrupt, so a cancel from
    another thread ends a blocked connect or read at once. Belongs to the thread that opened it. */
class DesktopUpdateRequest
{
public:
    explicit DesktopUpdateRequest (BelvarionServices::FetchInterrupt* interrupt);
    ~DesktopUpdateRequest();

    /** True when a response came, whatever its status: a redirect beyond the limit is that response. False when no
        stream could be opened or connected, when a stop was requested or when the deadline passed.
        `stallTimeoutSeconds` ends a transfer that receives nothing for that long, the wait for the response
        included; `deadlineMs` (on the clock of juce::Time::getMillisecondCounterHiRes, 0 for none) ends every
        transfer of the request, redirects and the body's reading included, at that instant. */
    bool open (const juce::String& url, int connectTimeoutMs, int stallTimeoutSeconds, int maxRedirects,
               double deadlineMs = 0.0);

    /** The stream of the last response; null before a successful `open`. */
    BelvarionServices::DistributionStream* stream() const { return current.get(); }

    /** The last response's status code (0 when none came). */
    int statusCode() const;

    /** Where a redirect's Location leads from `from`: an https URL as it is, an absolute path on the same origin;
        empty for anything else. */
    static juce::String resolveRedirect (const juce::String& from, const juce::String& location);

private:
    bool openOne (const juce::String& url, int connectTimeoutMs, int stallTimeoutSeconds, double deadlineMs);
    void release();

    BelvarionServices::FetchInterrupt* interrupt;
    std::unique_ptr<BelvarionServices::DistributionStream> current;

    JUCE_DECLARE_NON_COPYABLE (DesktopUpdateRequest)
};

} // namespace BelvarionDesktopUpdate

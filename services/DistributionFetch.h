#pragma once

#include "services/DistributionStream.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

namespace BelvarionDistribution
{
/** Why a distribution document is missing: 0 none, 1 no HTTPS response, 2 a response outside 200..299, 3 a 2xx
    response whose content was refused. */
enum Failure : int
{
    none = 0,
    noConnection = 1,
    serverError = 2,
    notValidated = 3
};
} // namespace BelvarionDistribution

namespace BelvarionServices
{

/** Cancels the distribution fetch of one checking thread. Owned by the thread's owner; `cancel` may come from any
    thread, once cancelled it stays cancelled. */
struct FetchInterrupt
{
    std::mutex mutex;
    DistributionStream* activeStream = nullptr; // the attempt in progress, guarded by `mutex`
    bool cancelled = false;                       // guarded by `mutex`

    /** Any thread: sets `cancelled` and cancels the stream in progress. */
    void cancel();
    bool isCancelled();

    /** Keeps an interrupt's view of the attempt in progress (the interrupt may be null: nothing to keep); cleared
        on every way out of the attempt. The fetching thread. */
    struct Registration
    {
        Registration (FetchInterrupt* i, DistributionStream* s) : interrupt (i), stream (s) {}
        ~Registration();

        /** False when the interrupt was already cancelled: the attempt must not start. */
        bool registerStream();

        FetchInterrupt* interrupt;
        DistributionStream* stream;
        bool registered = false;

        JUCE_DECLARE_NON_COPYABLE (Registration)
    };
};

/** What one fetch brought back. `body` is empty whenever `error` is set. */
struct DistributionResponse
{
    int statusCode = 0;
    juce::int64 dateEpochSeconds = 0; // the response's "Date", 0 when absent or unreadable
    juce::String body;
    juce::String error;
};

/** The pause between two connection attempts of a distribution document. */
inline constexpr int distributionRetryPauseMs = 350;

/** The pause in milliseconds for a "BELVARION_QA_DISTRIBUTION_RETRY_PAUSE_MS" value (tests of what failed fetches
    do, not of how long they wait): its whole milliseconds from 0 to `distributionRetryPauseMs`, else
    `distributionRetryPauseMs`. Pure. */
int distributionRetryPauseMsFrom (const juce::String& qaMilliseconds);

/** An HTTPS GET of a distribution document with fixed headers, no redirect, up to three connection attempts
    (`distributionRetryPauseMs` apart), the body capped at `byteLimit` bytes and at `deadlineMs` (on the hi-res
    millisecond counter; 0 or less: none). The status is not judged here. Blocks: background threads only. */
DistributionResponse fetchDistributionJson (const juce::String& url, int byteLimit, int connectTimeoutMs,
                                            double deadlineMs, FetchInterrupt* interrupt);

/** Reads a whole stream of at most `byteLimit` bytes before `deadlineMs`; only on success is `out` assigned (the
    bytes decoded as UTF-8). Never asks for more than one byte beyond the limit. */
bool readStreamWithLimit (juce::InputStream& stream, int byteLimit, juce::String& out, double deadlineMs);

/** Unix seconds of an HTTP date of the fixed form "Tue, 15 Dec 2026 07:01:38 GMT" within the years 2020-2100;
    0 for anything else. */
juce::int64 parseHttpDateEpochSeconds (const juce::String& text);

/** What the tries of one distribution document came to. */
struct DocumentAttempts
{
    bool accepted = false;
    juce::String body;  // the accepted response's body
    juce::String error; // the last failed try: URL + ": " + fetch error, or URL + " / HTTP " + status + ": " + reason
    BelvarionDistribution::Failure failure = BelvarionDistribution::noConnection; // the worst kind seen
};

/** Fetches a document at its plain URL and, unless accepted, once more with "?retry=1", each try with the time
    left before `deadlineMs` as its connect time-out. A redirect or another status outside 200..299 is refused
    here; `judge` decides a 2xx response: the reason it refuses, or an empty text to accept, which ends the tries.
    Blocks: background threads only. */
DocumentAttempts fetchDocumentWithRetry (const juce::String& url, int byteLimit, double deadlineMs,
                                         FetchInterrupt* interrupt,
                                         const std::function<juce::String (const DistributionResponse&)>& judge);

} // namespace BelvarionServices


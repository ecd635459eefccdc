#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace BelvarionServices
{

/** One GET request to the distribution service, read as a stream. Our own small libcurl client rather than the
    framework's web stream, whose Linux version drops the first response header (the "Date" the update policy
    trusts, or the "Content-Range" of a resumed download) and times connections only in whole seconds.

    Never follows a redirect. `cancel` may come from any thread and makes a blocked connect or read return at once;
    everything else belongs to the thread that uses the stream. */
class DistributionStream : public juce::InputStream
{
public:
    /** `allowPlainHttp` is for the tests' local server only; the product opens https only. */
    DistributionStream (const juce::String& url, bool allowPlainHttp);
    ~DistributionStream() override;

    /** Lines "Name: value" separated by new lines. */
    DistributionStream& withExtraHeaders (const juce::String& headers);
    /** 0 keeps libcurl's default; otherwise milliseconds. */
    DistributionStream& withConnectionTimeout (int milliseconds);
    /** How long a transfer may go without receiving a byte, the wait for the response included, before it fails;
        30 seconds unless set. */
    DistributionStream& withStallTimeout (int seconds);
    /** Tests only: from now on no stream waits longer than `seconds` for a stalled transfer (0 lifts the limit),
        for tests about giving up rather than about how long giving up takes. Any thread. */
    static void limitStallTimeoutForTesting (int seconds);
    /** Only 0 is supported: the distribution service never redirects. */
    DistributionStream& withNumRedirectsToFollow (int redirects);

    /** Sends the request and waits for the status line and headers. False when no response came (refused,
        timed out, cancelled); a 4xx or 5xx response is a successful connect, and so is a response whose body
        already ended badly (isError tells). */
    bool connect (void* unusedListener = nullptr);

    int getStatusCode() const { return statusCode; }
    /** Header names compare without regard to case. */
    juce::StringPairArray getResponseHeaders() const { return responseHeaders; }

    /** True once the transfer failed or was cancelled. */
    bool isError() const;

    /** Any thread. */
    void cancel();

    // InputStream
    juce::int64 getTotalLength() override { return contentLength; }
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override { return newPosition == position; }

private:
    struct Transfer;
    std::unique_ptr<Transfer> transfer;

    juce::String url;
    juce::String extraHeaders;
    int connectTimeoutMs = 0;
    int stallTimeoutSeconds = 30;
    bool allowPlainHttp = false;
    bool connected = false;
    int statusCode = 0;
    juce::StringPairArray responseHeaders { true };
    juce::int64 contentLength = -1;
    juce::int64 position = 0;
    std::atomic<bool> cancelled { false };

    bool pump (bool untilHeaders);
    int effectiveStallTimeoutSeconds() const;

    JUCE_DECLARE_NON_COPYABLE (DistributionStream)
};

} // namespace BelvarionServices

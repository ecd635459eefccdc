/*
 * Fetches distribution documents over HTTPS under a byte limit and a deadline, with retries and
 * cancellation from another thread. fetchDocumentWithRetry tries up to two URLs; each goes through
 * fetchDistributionJson, which makes up to three connection attempts and reads the first answer it
 * gets with readStreamWithLimit. An attempt registers its stream with the caller's FetchInterrupt,
 * so a cancel reaches the stream in use and also stops later attempts. The tries share one
 * deadline on the hi-res counter; it is not renewed.
 */
#include "services/DistributionFetch.h"
#include "services/DistributionConfig.h"

#include <array>
#include <cmath>

namespace BelvarionServices
{

void FetchInterrupt::cancel()
{
    // The lock is held across the stream's cancel: ~Registration needs the same lock, so the
    // fetching thread cannot destroy the stream while it is being cancelled here.
    const std::lock_guard<std::mutex> lock (mutex);
    cancelled = true;

    if (activeStream != nullptr)
        activeStream->cancel();
}

bool FetchInterrupt::isCancelled()
{
    const std::lock_guard<std::mutex> lock (mutex);
    return cancelled;
}

bool FetchInterrupt::Registration::registerStream()
{
    if (interrupt == nullptr)
        return true;

    const std::lock_guard<std::mutex> lock (interrupt->mutex);

    // The check and the registration share one lock, so a cancel is either seen here or finds the
    // stream to cancel; it cannot fall between the two.
    if (interrupt->cancelled)
        return false;

    interrupt->activeStream = stream;
    registered = true;
    return true;
}

FetchInterrupt::Registration::~Registration()
{
    if (interrupt == nullptr || ! registered)
        return;

    const std::lock_guard<std::mutex> lock (interrupt->mutex);

    if (interrupt->activeStream == stream)
        interrupt->activeStream = nullptr;
}

namespace
{
    constexpr const char* unavailable = "HTTPS indisponivel";

    bool deadlinePassed (double deadlineMs)
    {
        return deadlineMs > 0.0 && juce::Time::getMillisecondCounterHiRes() >= deadlineMs;
    }
}

int distributionRetryPauseMsFrom (const juce::String& qaMilliseconds)
{
    const auto text = qaMilliseconds.trim();

    // "120" gives 120 and "900" is cut to 350; "-5" and "1000" give 350. The variable can only
    // shorten the pause.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 3)
        return distributionRetryPauseMs;

    return juce::jmin (text.getIntValue(), distributionRetryPauseMs);
}

DistributionResponse fetchDistributionJson (const juce::String& url, int byteLimit, int connectTimeoutMs,
                                            double deadlineMs, FetchInterrupt* interrupt)
{
    DistributionResponse response;
    const int pauseMs = distributionRetryPauseMsFrom (
        juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_DISTRIBUTION_RETRY_PAUSE_MS", {}));
    const juce::String headers ("Accept: application/json\nCache-Control: no-cache\n");

    for (int attempt = 0; attempt < 3; ++attempt)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        if (attempt > 0)
        {
            juce::Thread::sleep (pauseMs);

            if (juce::Thread::currentThreadShouldExit())
                break;
        }

        auto stream = openDistributionStream (url);

        if (stream == nullptr)
            continue;

        // The deadline bounds the wait for the connection and the answer as well as the body: a server that takes
        // the connection and says nothing must not hold a check past its budget.
        stream->withExtraHeaders (headers).withNumRedirectsToFollow (0).withDeadline (deadlineMs);

        if (connectTimeoutMs != 0)
            stream->withConnectionTimeout (connectTimeoutMs);

        // Declared after the stream, so it is destroyed first and the interrupt lets go of the
        // pointer before the stream is freed.
        FetchInterrupt::Registration registration (interrupt, stream.get());

        if (! registration.registerStream())
            break;

        const bool connected = stream->connect (nullptr);
        response.statusCode = stream->getStatusCode();

        if (! connected || stream->isError())
        {
            if (stream->deadlinePassed())
                break;

            continue;
        }

        // Header names compare without regard to case ("date" is found like "Date").
        const auto responseHeaders = stream->getResponseHeaders();
        response.dateEpochSeconds = parseHttpDateEpochSeconds (responseHeaders.getValue ("Date", {}));

        juce::String body;

        if (readStreamWithLimit (*stream, byteLimit, body, deadlineMs))
            response.body = body;
        else
            response.error = "Resposta excedeu tamanho ou prazo";

        // An answer ends the attempts whatever its status, and even when its body was refused;
        // only failed connections are retried.
        return response;
    }

    response.error = unavailable;
    response.body.clear();
    return response;
}

DocumentAttempts fetchDocumentWithRetry (const juce::String& url, int byteLimit, double deadlineMs,
                                         FetchInterrupt* interrupt,
                                         const std::function<juce::String (const DistributionResponse&)>& judge)
{
    DocumentAttempts attempts;

    for (const auto& target : { url, url + "?retry=1" })
    {
        // Rounded down: with 0.7 ms left this is 0 and the try is skipped, so the 0 that would set
        // no connect time-out is never passed on.
        const auto remaining = (int) std::floor (deadlineMs - juce::Time::getMillisecondCounterHiRes());

        if (remaining <= 0)
            break;

        const auto response = fetchDistributionJson (target, byteLimit, remaining, deadlineMs, interrupt);

        if (response.error.isNotEmpty())
        {
            // The failure kind is left alone: it starts as noConnection, and a worse kind from the
            // first try must survive.
            attempts.error = target + ": " + response.error;
            continue;
        }

        const auto status = response.statusCode;
        const bool success = status >= 200 && status <= 299;
        juce::String reason;

        if (status >= 300 && status <= 399)
            reason = "Redirecionamento HTTPS recusado";
        else if (! success)
            reason = "Resposta HTTP sem sucesso";
        else
            reason = judge (response);

        if (success && reason.isEmpty())
        {
            attempts.accepted = true;
            attempts.body = response.body;
            attempts.failure = BelvarionDistribution::none;
            return attempts;
        }

        // The numeric order of the kinds ranks them: a refused 200 (3) followed by a 503 (2) stays
        // notValidated, while the error text is that of the last try.
        attempts.failure = std::max (attempts.failure, success ? BelvarionDistribution::notValidated
                                                               : BelvarionDistribution::serverError);
        attempts.error = target + " / HTTP " + juce::String (status) + ": " + reason;
    }

    return attempts;
}

bool readStreamWithLimit (juce::InputStream& stream, int byteLimit, juce::String& out, double deadlineMs)
{
    if (byteLimit <= 0)
        return false;

    constexpr int chunkBytes = 16384;
    juce::MemoryOutputStream buffer (256);
    std::array<char, chunkBytes> chunk;
    juce::int64 total = 0;

    for (;;)
    {
        if (deadlinePassed (deadlineMs))
            return false;

        // Asking for one byte past the limit tells a full body from an oversized one: with a limit
        // of 100, 100 bytes leave a last read of 1 that must find the end.
        const auto want = (int) std::min<juce::int64> (chunkBytes, (juce::int64) byteLimit + 1 - total);
        const auto n = stream.read (chunk.data(), want);

        // A read can block, so one that comes back too late is refused even if it brought the last
        // bytes.
        if (deadlinePassed (deadlineMs))
            return false;

        if (n <= 0)
            break;

        if (total + n > byteLimit)
            return false;

        if (! buffer.write (chunk.data(), (size_t) n))
            return false;

        total += n;
    }

    out = juce::String::fromUTF8 (static_cast<const char*> (buffer.getData()), (int) buffer.getDataSize());
    return true;
}

juce::int64 parseHttpDateEpochSeconds (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim(), " ,:", {});
    tokens.removeEmptyStrings (false);

    // "Tue, 15 Dec 2026 07:01:38 GMT" splits into exactly eight parts. The weekday is checked for
    // its length only, not against the date.
    if (tokens.size() != 8 || tokens[0].length() != 3 || tokens[7] != "GMT")
        return 0;

    for (int i : { 1, 3, 4, 5, 6 })
        if (tokens[i].isEmpty() || ! tokens[i].containsOnly ("0123456789") || tokens[i].length() > 9)
            return 0;

    static const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    int month = 0;

    while (month < 12 && tokens[2] != months[month])
        ++month;

    if (month == 12)
        return 0;

    const auto day = tokens[1].getLargeIntValue();
    const auto year = tokens[3].getLargeIntValue();
    const auto hour = tokens[4].getLargeIntValue();
    const auto minute = tokens[5].getLargeIntValue();
    auto second = tokens[6].getLargeIntValue();

    if (year < 2020 || year > 2100)
        return 0;

    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static const int lengths[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const int monthLength = lengths[month] + (month == 1 && leap ? 1 : 0);

    if (day < 1 || day > monthLength || hour > 23 || minute > 59 || second > 60)
        return 0;

    // A leap second, as in 23:59:60, counts as second 59 so that it stays within its day.
    if (second == 60)
        second = 59;

    // Days from 1970-01-01 to the civil date (proleptic Gregorian).
    const juce::int64 y = year - (month < 2 ? 1 : 0);
    const juce::int64 m = month + 1;
    const juce::int64 era = y / 400;
    const juce::int64 yearOfEra = y - era * 400;
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. 15 December is day (153 * 9 + 2) / 5 + 14 = 289 from 1 March.
    const juce::int64 dayOfYear = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const juce::int64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 15 Dec 2026: era 5, year 26 of it, day 9785 of the era, so 730485 + 9785 - 719468 =
    // 20802 days.
    const juce::int64 days = era * 146097 + dayOfEra - 719468;

    return days * 86400 + hour * 3600 + minute * 60 + second;
}

} // namespace BelvarionServices

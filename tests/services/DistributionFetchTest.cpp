// The one fetch routine of distribution documents, over a local server: limits, redirects, retries, cancellation,
// the HTTP date it hands on as the trusted clock, and a system without the transfer library.

#include "services/DistributionConfig.h"
#include "services/DistributionFetch.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using belvarion::test::DistributionRedirect;
using belvarion::test::LocalHttpServer;

namespace
{
    // One header text and the Unix seconds it must give; 0 means the text is refused.
    struct DateCase
    {
        const char* text;
        juce::int64 expected;
    };

    class FetchTest : public ::testing::Test
    {
    protected:
        // A fatal failure here skips the test body, so no test runs against a server that did not
        // start.
        void SetUp() override { ASSERT_TRUE (server.start()); }

        // The deadline is a point on the getMillisecondCounterHiRes clock, not a duration; the
        // default 0.0 sets none. The limit counts body bytes.
        DistributionResponse fetch (const char* path, int limit = 1000, double deadline = 0.0,
                                    FetchInterrupt* interrupt = nullptr)
        {
            return fetchDistributionJson (redirect.url (path), limit, 2000, deadline, interrupt);
        }

        LocalHttpServer server;
        // Built from the server, so it must stay declared after it; it is also destroyed before
        // it.
        DistributionRedirect redirect { server };
    };
}

TEST (HttpDate, OnlyTheFixedFormWithinTheYearsIsRead)
{
    // Blanks around the text are accepted, extra words are not. In the leap second row, second 60
    // gives 1797318119, which is 21 more than the row for second 38, hence second 59. The year of
    // twenty digits must give 0 and not a wrapped number.
    const DateCase cases[] = {
        { "Tue, 15 Dec 2026 07:01:38 GMT", 1797318098 },
        { "  Tue, 15 Dec 2026 07:01:38 GMT  ", 1797318098 },
        { "Tue, 15 Dec 2026 07:01:60 GMT", 1797318119 },  // a leap second reads as second 59
        { "Thu, 29 Feb 2024 00:00:00 GMT", 1709164800 },
        { "Wed, 01 Jan 2020 00:00:00 GMT", 1577836800 },
        { "Fri, 01 Jan 2100 00:00:00 GMT", 4102444800 },
        { "Sun, 06 Nov 1994 08:49:37 GMT", 0 },           // before 2020
        { "Mon, 29 Feb 2021 10:00:00 GMT", 0 },           // no such day
        { "Mon, 31 Apr 2026 10:00:00 GMT", 0 },
        { "Tue, 15 dec 2026 07:01:38 GMT", 0 },           // month name case
        { "Tue, 15 Dec 2026 07:01:38 UTC", 0 },
        { "Tue, 15 Dec 2026 24:00:00 GMT", 0 },
        { "Tue, 15 Dec 2026 07:60:00 GMT", 0 },
        { "Tue, 15 Dec 2026 07:01:61 GMT", 0 },
        { "Tuesday, 15 Dec 2026 07:01:38 GMT", 0 },
        { "Tue, 15 Dec 2026 07:01 GMT", 0 },
        { "Tue, 15 Dec 2026 07:01:38 GMT extra", 0 },
        { "Tue, 1x Dec 2026 07:01:38 GMT", 0 },
        { "Tue, 15 Dec 99999999999999999999 07:01:38 GMT", 0 },
        { "", 0 },
    };

    for (auto& c : cases)
        EXPECT_EQ (parseHttpDateEpochSeconds (c.text), c.expected) << c.text;
}

TEST_F (FetchTest, BodyExactlyAtTheLimitIsReadOneByteMoreIsRefused)
{
    // The fixture's default limit is 1000, so 1000 bytes pass and the 1001 of the next route do
    // not.
    LocalHttpServer::Response atLimit;
    atLimit.body = std::string (1000, 'a');
    server.setRoute ("/at", atLimit);

    auto over = atLimit;
    over.body += "b";
    server.setRoute ("/over", over);

    const auto ok = fetch ("/at");
    EXPECT_EQ (ok.statusCode, 200);
    EXPECT_TRUE (ok.error.isEmpty());
    EXPECT_EQ (ok.body.length(), 1000);
    // The route sets no date of its own, so the test can ask only for a time after 1 January 2020,
    // not for a fixed value.
    EXPECT_GT (ok.dateEpochSeconds, 1577836800);

    const auto refused = fetch ("/over");
    // The status stays 200 although the fetch failed, so a caller has to look at the error as
    // well. The body comes back empty rather than cut to 1000 bytes.
    EXPECT_EQ (refused.statusCode, 200);
    EXPECT_EQ (refused.error, "Resposta excedeu tamanho ou prazo");
    EXPECT_TRUE (refused.body.isEmpty());

    // Without a length the server streams until it closes: the limit still holds.
    over.contentLength = false;
    server.setRoute ("/endless", over);
    EXPECT_EQ (fetch ("/endless").error, "Resposta excedeu tamanho ou prazo");
}

TEST_F (FetchTest, RedirectIsReportedNeverFollowed)
{
    LocalHttpServer::Response moved;
    moved.status = 301;
    // The target is a working route on the same server, so a followed redirect would show up as
    // status 200 and a request to /elsewhere.
    moved.headers.push_back ({ "Location", redirect.url ("/elsewhere").toStdString() });
    server.setRoute ("/moved", moved);
    server.setRoute ("/elsewhere", LocalHttpServer::Response { 200, {}, "{}" });

    const auto response = fetch ("/moved");
    EXPECT_EQ (response.statusCode, 301);
    // A redirect is no error to the fetch; the caller can tell it from a document only by the
    // status code.
    EXPECT_TRUE (response.error.isEmpty());
    EXPECT_EQ (server.requestCount ("/elsewhere"), 0);
    EXPECT_EQ (server.requestCount ("/moved"), 1); // a connected attempt is never retried
}

TEST_F (FetchTest, HeadersAndDateAreReadWhateverTheirCase)
{
    LocalHttpServer::Response response;
    // The name is in lower case on purpose; the fixed date lets the result be compared exactly.
    response.headers.push_back ({ "date", "Tue, 15 Dec 2026 07:01:38 GMT" });
    response.body = "{}";
    server.setRoute ("/doc", response);

    const auto result = fetch ("/doc");
    EXPECT_EQ (result.dateEpochSeconds, 1797318098);

    const auto sent = server.requests().back();
    EXPECT_EQ (sent.method, "GET");
    EXPECT_EQ (sent.header ("accept"), "application/json");
    EXPECT_EQ (sent.header ("cache-control"), "no-cache");
}

TEST_F (FetchTest, ErrorStatusIsAFinishedFetch)
{
    // An HTTP error is still an answer: status and body are handed on, the error text stays empty,
    // and the single request shows that no retry follows.
    server.setRoute ("/broken", LocalHttpServer::Response { 503, {}, "down" });
    const auto result = fetch ("/broken");
    EXPECT_EQ (result.statusCode, 503);
    EXPECT_TRUE (result.error.isEmpty());
    EXPECT_EQ (result.body, "down");
    EXPECT_EQ (server.requestCount ("/broken"), 1);
}

TEST_F (FetchTest, SlowDripEndsAtTheDeadline)
{
    LocalHttpServer::Response slow;
    // 400 bytes in chunks of 10 with 100 ms between them take about 4 seconds, far beyond the 600
    // ms deadline. The body stays under the 1000 byte limit, so the error, which both limits
    // share, can come only from the deadline.
    slow.body = std::string (400, 'x');
    slow.dripDelayMs = 100;
    slow.dripChunkBytes = 10;
    server.setRoute ("/slow", slow);

    const auto result = fetch ("/slow", 1000, juce::Time::getMillisecondCounterHiRes() + 600);
    EXPECT_EQ (result.error, "Resposta excedeu tamanho ou prazo");
    // The server notices the dropped connection some time after the fetch returns, so the count is
    // polled up to a bound instead of read once.
    EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return server.answersLeftUnfinished ("/slow") == 1; },
                                             belvarion::test::waitBoundMs))
        << "the deadline cuts the read short: the client leaves before the body's end";
}

// The deadline holds while the fetch still waits for the answer, not only between reads of the body: a server that
// takes the connection and says nothing ends the fetch at the deadline, with no further attempt (a fetch given up by
// the stall guard would try again).
TEST_F (FetchTest, ASilentServerEndsTheFetchAtTheDeadline)
{
    LocalHttpServer::Response silent;
    silent.delayBeforeHeadersMs = 60000;
    server.setRoute ("/silent", silent);

    // The server holds its answer for 60 seconds and the timeout passed is 30000, so of the three
    // times the 600 ms deadline comes first.
    const auto result = fetchDistributionJson (redirect.url ("/silent"), 1000, 30000,
                                               juce::Time::getMillisecondCounterHiRes() + 600, nullptr);

    // With no answer begun, the deadline reads as an unreachable server; the slow body above, cut
    // off midway, gives the size or time error instead.
    EXPECT_EQ (result.error, "HTTPS indisponivel");
    EXPECT_TRUE (result.body.isEmpty());
    EXPECT_EQ (server.requestCount ("/silent"), 1);
    EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return server.answersLeftUnfinished ("/silent") == 1; },
                                             belvarion::test::waitBoundMs))
        << "the fetch left before the answer the server held back";
}

TEST (DistributionFetch, ThreeRefusedConnectionsPauseBetweenAttempts)
{
    // The product's own pause, not the short one the other tests run with.
    const auto shortPause = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_DISTRIBUTION_RETRY_PAUSE_MS", {});
    // An empty value selects the built-in pause of 350 ms. The earlier value is put back below, so
    // later tests keep their short pause.
    belvarion::test::setEnv ("BELVARION_QA_DISTRIBUTION_RETRY_PAUSE_MS", {});
    const auto port = LocalHttpServer::closedPort();

    // Ignores the URL asked for and gives each attempt a new stream to a port where nobody
    // listens, so every connection is refused.
    BelvarionServices::setDistributionTransportForTesting ([port] (const juce::String&)
    {
        return std::make_unique<DistributionStream> ("http://127.0.0.1:" + juce::String (port) + "/x", true);
    });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = fetchDistributionJson ("https://dist.belvarion.test/x", 100, 1000, 0.0, nullptr);
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
    // The transport is shared by the whole process; left in place, it would send later tests to
    // the closed port.
    BelvarionServices::setDistributionTransportForTesting ({});
    belvarion::test::setEnv ("BELVARION_QA_DISTRIBUTION_RETRY_PAUSE_MS", shortPause);

    EXPECT_EQ (result.error, "HTTPS indisponivel");
    EXPECT_EQ (result.statusCode, 0);
    EXPECT_TRUE (result.body.isEmpty());
    // Three attempts have two pauses between them: 2 x 350 = 700 ms. There is no upper bound, as a
    // busy machine may take longer.
    EXPECT_GE (elapsed, 700.0);
}

TEST (DistributionFetch, ATestsRetryPauseIsReadOnlyWithinTheProductsOwn)
{
    // Whole numbers from 0 to 350 are taken, with blanks trimmed. Anything else falls back to 350
    // and is not clamped to the nearer end: -5 gives 350, not 0.
    const std::pair<const char*, int> cases[] = {
        { "", 350 }, { "20", 20 }, { " 0 ", 0 }, { "350", 350 }, { "351", 350 }, { "999", 350 }, { "1000", 350 },
        { "-5", 350 }, { "20ms", 350 }, { "abc", 350 },
    };

    for (auto& [value, ms] : cases)
        EXPECT_EQ (BelvarionServices::distributionRetryPauseMsFrom (value), ms) << "\"" << value << "\"";
}

TEST_F (FetchTest, CancelledInterruptMakesNoConnection)
{
    server.setRoute ("/doc", LocalHttpServer::Response { 200, {}, "{}" });
    FetchInterrupt interrupt;
    // Cancelled before the fetch begins: the interrupt keeps that state, and the fetch must see it
    // before it opens a connection.
    interrupt.cancel();

    const auto result = fetch ("/doc", 1000, 0.0, &interrupt);
    EXPECT_EQ (result.error, "HTTPS indisponivel");
    EXPECT_EQ (server.requestCount ("/doc"), 0);
    EXPECT_EQ (interrupt.activeStream, nullptr);
}

TEST_F (FetchTest, CancellingFromAnotherThreadEndsABlockedFetch)
{
    LocalHttpServer::Response hanging;
    // The 20 second hold and the 30000 timeout are both far longer than the test needs, so a
    // prompt end can come only from the cancel.
    hanging.delayBeforeHeadersMs = 20000;
    server.setRoute ("/hang", hanging);

    FetchInterrupt interrupt;
    DistributionResponse result;

    // The thread writes result and uses interrupt by reference, so both are declared before it and
    // must outlive the join.
    std::thread fetcher ([&] { result = fetchDistributionJson (redirect.url ("/hang"), 100, 30000, 0.0, &interrupt); });

    // Cancelled once the request has reached the server, which holds back its answer: the fetch is blocked.
    const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) belvarion::test::waitBoundMs;

    // The wait is bounded: if the request never arrives, the test still goes on to cancel and
    // join, and the checks below report the failure.
    while (server.requestCount ("/hang") == 0 && juce::Time::getMillisecondCounter() < giveUp)
        juce::Thread::sleep (2);

    // Cancel has to come before join, which would otherwise wait out the blocked fetch. After the
    // join the thread's write to result is complete and can be read without a lock.
    interrupt.cancel();
    fetcher.join();

    EXPECT_EQ (result.error, "HTTPS indisponivel");
    // The fetch clears its stream from the interrupt when it ends, so a later cancel finds no
    // pointer to a destroyed stream.
    EXPECT_EQ (interrupt.activeStream, nullptr);
    EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return server.answersLeftUnfinished ("/hang") == 1; },
                                             belvarion::test::waitBoundMs))
        << "the cancel ended the fetch before the answer the server held back";
}

// The transfer library is opened by name on the first transfer: on a system without it every fetch fails as a
// network failure, the missing library is named once in the log, and nothing crashes, cancellation included.
TEST_F (FetchTest, WithoutTheTransferLibraryAFetchFailsAsUnreachable)
{
    // The route would answer 200, so a request count of 0 shows that the fetch failed before it
    // reached the network.
    server.setRoute ("/doc", LocalHttpServer::Response { 200, {}, "{}" });
    belvarion::test::LogCapture log;
    const juce::String missing ("libbelvarion-missing-transfers.so.0");
    belvarion::test::setEnv ("BELVARION_QA_CURL_LIBRARY", missing);

    const auto result = fetch ("/doc");

    // A second use while the library is missing, this time on the stream itself: it must fail in
    // the same way without adding another log line.
    DistributionStream stream (redirect.url ("/doc"), true);
    EXPECT_FALSE (stream.connect());
    EXPECT_TRUE (stream.isError());
    EXPECT_TRUE (stream.isExhausted());
    char byte = 0;
    // A stream that did not connect reads as ended, with 0 bytes, and cancelling it must do no
    // harm.
    EXPECT_EQ (stream.read (&byte, 1), 0);
    stream.cancel();

    belvarion::test::setEnv ("BELVARION_QA_CURL_LIBRARY", {});

    EXPECT_EQ (result.error, "HTTPS indisponivel");
    EXPECT_EQ (result.statusCode, 0);
    EXPECT_EQ (server.requestCount ("/doc"), 0);
    // Only the start of the line is compared, up to the colon; what follows it is left open.
    // fromUTF8 is needed for the accented letters.
    const auto named = log.startingWith (juce::String::fromUTF8 ("[rede] biblioteca de transferência indisponível (")
                                         + missing + "): ");
    EXPECT_EQ (named.size(), 1) << log.all().joinIntoString ("\n");

    // The library the build found still serves.
    const auto again = fetch ("/doc");
    // A failed opening is not remembered for good: with the variable cleared, the same process
    // fetches the document.
    EXPECT_EQ (again.statusCode, 200);
    EXPECT_EQ (again.body, "{}");
}

TEST (DistributionTransport, TheProductOpensHttpsOnlyAndTheBaseUrlIsAnOrigin)
{
    // The scheme decides: the same address is refused over http and opened over https. A refusal
    // is a null stream, which callers must check for.
    EXPECT_EQ (openDistributionStream ("http://dist.belvarion.app/app/android/manifest.json"), nullptr);
    EXPECT_EQ (openDistributionStream ("file:///etc/passwd"), nullptr);
    EXPECT_NE (openDistributionStream ("https://dist.belvarion.app/app/android/manifest.json"), nullptr);

    // An origin is https, a host and an optional port. Even a lone final slash counts as a path
    // and is refused, as are a user name and the ports 0 and 70000; blanks around it are trimmed.
    const struct { const char* url; bool taken; } cases[] = {
        { "https://dist.example.org", true },
        { "https://127.0.0.1:9", true },
        { " https://dist.example.org ", true },
        { "http://dist.example.org", false },
        { "https://dist.example.org/", false },
        { "https://dist.example.org/path", false },
        { "https://user@dist.example.org", false },
        { "https://dist.example.org:0", false },
        { "https://dist.example.org:70000", false },
        { "https://", false },
        { "", false },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (setDistributionBaseUrl (c.url), c.taken) << c.url;
        EXPECT_EQ (distributionBaseUrl(), c.taken ? juce::String (c.url).trim() : juce::String (defaultDistributionBaseUrl))
            << c.url;
    }

    // The base URL is process-wide, so the test ends on the default whatever its last row was.
    setDistributionBaseUrl ({});
    EXPECT_EQ (distributionBaseUrl(), defaultDistributionBaseUrl);
}

// The start-up check: what the panel shows for a check result (installed library, earlier choice, offline, a
// cached-only catalogue), the check thread's posted result (waiting for the catalogue only when the starter has to
// be offered), its cancellation (also of a real blocked fetch), and retiring a thread that will not stop without
// blocking the caller.

#include "app/startup/StartupCheckThread.h"
#include "tests/support/Text.h"
#include "tests/app/startup/StartupTestSupport.h"
#include "services/InstalledLibraries.h"
#include "services/UpdatePolicyState.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/LocalHttpServer.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::startup;
using BelvarionServices::StartupCheck;

namespace
{
    using belvarion::test::utf8;

    // Builds a check result by hand, so the panel's decision is tested without a thread or a
    // network. The flags are set independently of each other, which allows contradictory results
    // too, such as an installed library whose check never ran.
    StartupCheck checkWith (bool libraryChecked, bool libraryInstalled, bool live, bool cached, bool withPack)
    {
        StartupCheck check;
        check.installedLibraryChecked = libraryChecked;
        check.hasInstalledLibrary = libraryInstalled;
        check.catalogFetchedLive = live;
        check.catalogFromCache = cached;

        if (withPack)
        {
            // Without a pack the manifest keeps its defaults, so a live catalogue with nothing to
            // offer can be told from one with a starter.
            check.manifest.ok = true;
            // The sizes are in bytes and the panel counts in decimal megabytes: 350000000 is
            // expected as "350,0 MB" in the offer's text.
            check.manifest.packs.push_back (downloadablePack ("dezav-offline", 350000000, 400000000));
        }

        return check;
    }

    struct DecisionFixture : public ::testing::Test
    {
        // Declared first, so it is in place before the panel is built and is destroyed after it.
        ScopedPlaces places;
        // Held by pointer so that a test can close the panel while its continue is still pending.
        std::unique_ptr<StartupPanel> panel = std::make_unique<StartupPanel> (juce::Image());
        // Counters rather than flags: a second continue or retry would show up as 2.
        int continues = 0, retries = 0;

        DecisionFixture() { panel->onContinue = [this] { ++continues; }; }

        void apply (const StartupCheck& check)
        {
            // Applies the result to the same panel each time, so a later call has to replace
            // whatever an earlier one left on it.
            applyStartupCheck (*panel, check, [this] { ++retries; });
        }
    };
}

TEST_F (DecisionFixture, AnInstalledLibraryShowsReadyAndContinuesWithoutAButton)
{
    // Library checked and installed, with neither a live nor a cached catalogue: the library alone
    // must be enough for the ready note.
    apply (checkWith (true, true, false, false, false));

    EXPECT_EQ (panel->getHeaderText(), "PRONTO");
    EXPECT_FALSE (panel->getPrimaryButton().isVisible());
    EXPECT_FALSE (panel->getSecondaryButton().isVisible());
    EXPECT_FALSE (places.choiceFile().exists()) << "an installed library is no recorded choice";

    // 200 ms lies well inside the 350 ms of the ready note, so a continue seen here came too
    // early. The 50 ms pumped after the first continue would catch a second one.
    pumpMessages (200);
    EXPECT_EQ (continues, 0) << "the ready note stays 350 ms";
    EXPECT_TRUE (pumpUntil ([this] { return continues == 1; }, waitBoundMs));
    pumpMessages (50);
    EXPECT_EQ (continues, 1);
}

TEST_F (DecisionFixture, AnEarlierChoiceSkipsTheOfferEvenOffline)
{
    // Must be stored before the result is applied. The result itself says there is no library, so
    // only this stored choice can lead to the ready note.
    ASSERT_TRUE (BelvarionServices::rememberStarterChoiceCompleted());
    apply (checkWith (true, false, false, false, false));

    EXPECT_EQ (panel->getHeaderText(), "PRONTO");
    EXPECT_TRUE (pumpUntil ([this] { return continues == 1; }, waitBoundMs));
}

TEST_F (DecisionFixture, WithoutLibraryOrChoiceTheOfferFollowsTheCatalogue)
{
    struct Case
    {
        const char* name;
        StartupCheck check;
        const char* bodyStart;
        const char* primary; // empty: hidden
    };

    // The rows run in turn on one panel. In the second row a pack is known from the cache and the
    // panel must still ask for a retry; in the last, the library answer is yes but unmarked, so
    // the offer has to appear as if there were none.
    const Case cases[] = {
        { "offline, nothing cached", checkWith (true, false, false, false, false),
          "Não foi possível falar com o servidor agora.", "Tentar novamente" },
        { "offline with a cached catalogue", checkWith (true, false, false, true, true),
          "Não foi possível falar com o servidor agora.", "Tentar novamente" },
        { "live catalogue with a light pack", checkWith (true, false, true, false, true),
          "DEZAV OFFLINE  /  download 350,0 MB", "Baixar Dezav offline" },
        { "live catalogue without packs", checkWith (true, false, true, false, false),
          "O pack inicial ainda não foi publicado no catálogo.", "" },
        // A yes without the mark that the library check ran does not count.
        { "library answer without the check mark", checkWith (false, true, true, false, true),
          "DEZAV OFFLINE  /  download", "Baixar Dezav offline" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        apply (c.check);

        EXPECT_EQ (panel->getHeaderText(), utf8 ("PRIMEIRA CONFIGURAÇÃO"));
        // Compared by its start only, since a row gives no more of the text than it cares about;
        // the last row stops before the size.
        EXPECT_TRUE (panel->getBodyText().startsWith (utf8 (c.bodyStart))) << panel->getBodyText();
        // The first character decides: an empty string starts with its terminator, 0, and so
        // stands for a hidden button.
        EXPECT_EQ (panel->getPrimaryButton().isVisible(), *c.primary != 0);

        if (*c.primary != 0)
        {
            EXPECT_EQ (panel->getPrimaryButton().getButtonText(), c.primary);
        }

        EXPECT_EQ (panel->getSecondaryButton().getButtonText(), "Abrir sem baixar");
    }

    // The retry button runs the retry the application handed over.
    apply (checkWith (true, false, false, false, false));
    // The last row left a download button here, so the offline result is applied again first. The
    // handler is called directly, without a mouse event. A count of exactly 1 also shows that none
    // of the earlier results ran the retry by themselves.
    panel->getPrimaryButton().onClick();
    EXPECT_EQ (retries, 1);

    // Longer than the 350 ms of the ready note, so a continue wrongly scheduled by one of the
    // offers above would have arrived by now.
    pumpMessages (500);
    EXPECT_EQ (continues, 0);
}

TEST_F (DecisionFixture, APanelClosedBeforeTheDelayIsNotContinued)
{
    // This starts the ready note's delay. The panel is destroyed while the delay still runs, and
    // 600 ms of messages go well past its end, so a pending continue that survived the panel would
    // be counted.
    apply (checkWith (true, true, true, false, false));
    panel.reset();
    pumpMessages (600);
    EXPECT_EQ (continues, 0);
}

//==============================================================================
namespace
{
    /** Receives the thread's posted result on the message thread. */
    struct Received
    {
        int count = 0;
        StartupCheck last;
    };

    // The completion shares ownership of the record, so a result delivered after the thread object
    // is gone still writes to live memory, and the test can see it as a wrong count.
    BelvarionStartupCheckThread::Completion recordInto (std::shared_ptr<Received> r)
    {
        return [r] (StartupCheck check)
        {
            ++r->count;
            r->last = std::move (check);
        };
    }
}

TEST (StartupCheckThread, WaitsForTheCatalogueOnlyWhenTheStarterHasToBeOffered)
{
    struct Case
    {
        const char* name;
        bool library, choice, offer;
    };

    // The starter is offered only when both answers are no; either yes is enough to post the
    // result without the catalogue.
    const Case cases[] = {
        { "a library installed", true, false, false },
        { "the first-run choice made before", false, true, false },
        { "a library and the choice", true, true, false },
        { "a first run", false, false, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto received = std::make_shared<Received>();
        // Atomic because the check thread writes it while the test's thread polls it; the same
        // holds for the flag below.
        std::atomic<int> catalogueCalls { 0 };
        std::atomic<bool> onOwnThread { false };
        juce::WaitableEvent serviceAnswers;
        // The result's snapshot starts at -1, a value no real count can have, so a result that
        // never arrived cannot pass for one with 0 notices.
        int notices = 0, noticesAtResult = -1; // message thread

        BelvarionStartupCheckThread thread (
            [&, received] (StartupCheck check)
            {
                // Takes the number of notices at the moment the result arrives, which is how the
                // order of the two is proved later.
                noticesAtResult = notices;
                ++received->count;
                received->last = std::move (check);
            },
            // A service that answers only when the test lets it.
            [&] (BelvarionServices::FetchInterrupt&)
            {
                ++catalogueCalls;
                // getCurrentThread gives null on a thread that JUCE did not start, such as the one
                // running the test, so the pointer is tested before its name is read.
                onOwnThread = juce::Thread::getCurrentThread() != nullptr
                              && juce::Thread::getCurrentThread()->getThreadName() == "Belvarion startup check";
                // Bounded, so that a failing test still ends.
                serviceAnswers.wait (waitBoundMs);
                StartupCheck check;
                // This mark and the error text below let the test see whether the posted result
                // carries the service's answer.
                check.catalogFetchedLive = true;
                check.catalogError = "nenhum";
                return check;
            },
            [&c] { return c.library; },
            [&c] { return c.choice; });

        // Set before the thread starts, so the thread cannot miss it or read it while it is being
        // written.
        thread.onCatalogueNeeded = [&notices] { ++notices; };

        EXPECT_EQ (thread.getThreadName(), "Belvarion startup check");
        thread.startThread (juce::Thread::Priority::normal);

        // The service is still held in both branches. With an offer no result may come yet;
        // without one the result has to arrive although the service has not answered.
        if (c.offer)
        {
            ASSERT_TRUE (pumpUntil ([&] { return catalogueCalls.load() == 1; }, waitBoundMs));
            pumpMessages (100);
            EXPECT_EQ (received->count, 0) << "the offer waits for the catalogue";
        }
        else
        {
            EXPECT_TRUE (pumpUntil ([&] { return received->count == 1; }, waitBoundMs)) << "the result waited for the service";
        }

        // The event stays signalled until a wait takes it, so a refresh that reaches its wait only
        // after this line still gets through.
        serviceAnswers.signal();
        ASSERT_TRUE (pumpUntil ([&] { return received->count == 1; }, waitBoundMs));

        // Without an offer the result was posted before the service answered, so the catalogue
        // fields must still have their defaults: false and an empty error.
        EXPECT_EQ (received->last.catalogFetchedLive, c.offer);
        EXPECT_EQ (received->last.catalogError, c.offer ? "nenhum" : "");
        EXPECT_TRUE (received->last.installedLibraryChecked);
        EXPECT_EQ (received->last.hasInstalledLibrary, c.library);

        // The start-up window is called for, before the result, only when the starter is offered.
        EXPECT_EQ (noticesAtResult, c.offer ? 1 : 0);

        // Without an offer the catalogue is still asked once, after the result, to refresh its local copy.
        EXPECT_TRUE (thread.waitForThreadToExit (waitBoundMs));
        // The thread has ended, so whatever it posted is already queued; pumping once more would
        // deliver a second result or notice.
        pumpMessages (50);
        EXPECT_EQ (received->count, 1);
        EXPECT_EQ (notices, noticesAtResult);
        EXPECT_EQ (catalogueCalls.load(), 1);
        EXPECT_TRUE (onOwnThread.load());
    }
}

TEST (StartupCheckThread, ARefreshAfterTheResultIsCutShortByAStop)
{
    auto received = std::make_shared<Received>();
    juce::WaitableEvent inRefresh;

    auto thread = std::make_unique<BelvarionStartupCheckThread> (
        recordInto (received),
        [&] (BelvarionServices::FetchInterrupt& interrupt)
        {
            inRefresh.signal();

            // Nothing but the interrupt ends this loop, so the thread can exit in time only if the
            // stop reaches the refresh.
            while (! interrupt.isCancelled())
                juce::Thread::sleep (1);

            return StartupCheck();
        },
        [] { return true; }, [] { return false; });

    thread->startThread();
    ASSERT_TRUE (pumpUntil ([&] { return received->count == 1; }, waitBoundMs)) << "the result does not wait for the refresh";
    ASSERT_TRUE (inRefresh.wait (waitBoundMs));

    // The deadline is a point on the millisecond counter, not a duration, hence the current time
    // plus the bound.
    EXPECT_TRUE (stopCheckThreadBefore (*thread, juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs));
    thread.reset();
    pumpMessages (50);
    EXPECT_EQ (received->count, 1);
}

TEST (StartupCheckThread, AStoppedCheckPostsNothing)
{
    // Stopped while the catalogue is asked.
    {
        auto received = std::make_shared<Received>();
        juce::WaitableEvent inCheck;

        auto thread = std::make_unique<BelvarionStartupCheckThread> (
            recordInto (received),
            [&] (BelvarionServices::FetchInterrupt& interrupt)
            {
                // Tells the test that the fetch has begun, so the stop meets it midway and not
                // before it starts.
                inCheck.signal();

                // Like the real fetch: returns early once interrupted.
                while (! interrupt.isCancelled())
                    juce::Thread::sleep (1);

                return StartupCheck();
            },
            [] { return false; }, [] { return false; });

        thread->startThread();
        ASSERT_TRUE (inCheck.wait (waitBoundMs));

        EXPECT_TRUE (stopCheckThreadBefore (*thread, juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs));
        EXPECT_TRUE (thread->cancelFlag.load());
        thread.reset();
        pumpMessages (50);
        EXPECT_EQ (received->count, 0);
    }

    // Stopped while it still looks at this computer: the catalogue is never asked.
    {
        auto received = std::make_shared<Received>();
        std::atomic<bool> catalogueAsked { false };
        juce::WaitableEvent inLibraryQuery, release;

        auto thread = std::make_unique<BelvarionStartupCheckThread> (
            recordInto (received),
            [&] (BelvarionServices::FetchInterrupt&)
            {
                catalogueAsked = true;
                return StartupCheck();
            },
            [&]
            {
                inLibraryQuery.signal();
                release.wait (waitBoundMs);
                return false;
            },
            [] { return false; });

        thread->startThread();
        ASSERT_TRUE (inLibraryQuery.wait (waitBoundMs));
        // The order matters: the library query is released only after the stop was requested, so
        // the thread finds the request when the query returns. Released first, it could go on to
        // the catalogue before the stop.
        thread->requestStop();
        release.signal();

        EXPECT_TRUE (thread->waitForThreadToExit (waitBoundMs));
        EXPECT_FALSE (catalogueAsked.load());
        thread.reset();
        pumpMessages (50);
        EXPECT_EQ (received->count, 0);
    }
}

TEST (StartupCheckThread, StoppingCutsABlockedNetworkFetchShort)
{
    ScopedPlaces places;
    LocalHttpServer server;
    ASSERT_TRUE (server.start());

    // The service refuses the policy at once, and the policy this computer accepted before vouches for a catalogue,
    // whose answer is then always on its way and never done, within a check whose budget outlasts the test.
    // Nothing but the stop ends that read.
    {
        BelvarionServices::UpdatePolicy accepted;
        accepted.signatureVerified = true;
        accepted.accepted = true;
        accepted.policySerial = 1;
        // The clock gives milliseconds; the policy's time is in seconds.
        accepted.trustedNow = juce::Time::currentTimeMillis() / 1000;
        // Two characters repeated 32 times give 64, the length of a SHA-256 in hexadecimal.
        accepted.payloadSha256 = juce::String::repeatedString ("ab", 32);
        accepted.catalogSha256 = juce::String::repeatedString ("cd", 32);
        // Held while the state is saved and let go at the end of this block, before the check
        // thread starts.
        const std::lock_guard<std::mutex> lock (BelvarionServices::updatePolicyStateMutex());
        ASSERT_TRUE (BelvarionServices::saveAcceptedUpdatePolicyState (accepted));
    }

    const std::string catalogue ("/app/android/manifest.json");
    server.setRoute (catalogue, LocalHttpServer::bodyThatNeverEnds());

    DistributionRedirect redirect (server);
    auto received = std::make_shared<Received>();
    auto thread = std::make_unique<BelvarionStartupCheckThread> (
        recordInto (received),
        [] (BelvarionServices::FetchInterrupt& interrupt) { return BelvarionServices::checkRemoteManifest (3600 * 1000, &interrupt); },
        [] { return false; }, [] { return false; });
    thread->startThread();

    // Waits until the request has reached the server, so the stop is tried on a fetch that is
    // really under way.
    ASSERT_TRUE (pumpUntil ([&] { return server.requestCount (catalogue) == 1; }, waitBoundMs));
    EXPECT_TRUE (stopCheckThreadBefore (*thread, juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs))
        << "the interrupt must cut the read short";
    server.stop(); // ends a read the stop did not
    thread.reset();
    pumpMessages (50);
    EXPECT_EQ (received->count, 0);
    EXPECT_EQ (server.requestCount (catalogue + "?retry=1"), 0) << "a stopped check asks nothing more";
}

TEST (StartupCheckThread, RetiringAStubbornThreadNeverBlocksTheCaller)
{
    auto received = std::make_shared<Received>();
    auto alive = std::make_shared<int> (0);
    // The token is moved into the check's captures below, which leaves the thread's function as
    // its owner. This weak pointer expires when that function is destroyed, and so shows when the
    // thread object is gone without touching it.
    std::weak_ptr<int> watch = alive;
    juce::WaitableEvent inCheck;
    // Shared with the check, because the thread may outlive this test's scope if an assertion ends
    // the test early.
    auto release = std::make_shared<juce::WaitableEvent>();

    // A check that ignores every stop request until the test lets it return.
    auto thread = std::make_unique<BelvarionStartupCheckThread> (
        recordInto (received),
        [&inCheck, release, keep = std::move (alive)] (BelvarionServices::FetchInterrupt&)
        {
            inCheck.signal();
            release->wait (waitBoundMs);
            return StartupCheck();
        });

    thread->startThread();
    ASSERT_TRUE (inCheck.wait (waitBoundMs));

    // The caller is back while the check still holds on: it did not wait for the thread.
    retireCheckThreadNonBlocking (thread);
    // Retiring takes the thread out of the caller's pointer, so the caller cannot use or destroy
    // it any more.
    EXPECT_EQ (thread, nullptr);
    EXPECT_FALSE (watch.expired()) << "the thread still runs, owned by the background";

    // Once its check returns, the background destroys it; its result is never posted.
    release->signal();
    EXPECT_TRUE (pumpUntil ([&] { return watch.expired(); }, waitBoundMs));
    pumpMessages (50);
    EXPECT_EQ (received->count, 0);

    // Retiring nothing is fine.
    retireCheckThreadNonBlocking (thread);
    EXPECT_EQ (thread, nullptr);
}

TEST (StartupCheckThread, RetiringAThreadThatStopsDestroysItAtOnce)
{
    auto alive = std::make_shared<int> (0);
    std::weak_ptr<int> watch = alive;
    juce::WaitableEvent inCheck;

    auto thread = std::make_unique<BelvarionStartupCheckThread> (
        [] (StartupCheck) {},
        [&inCheck, keep = std::move (alive)] (BelvarionServices::FetchInterrupt& interrupt)
        {
            inCheck.signal();

            while (! interrupt.isCancelled())
                juce::Thread::sleep (1);

            return StartupCheck();
        });

    thread->startThread();
    ASSERT_TRUE (inCheck.wait (waitBoundMs));
    retireCheckThreadNonBlocking (thread);
    EXPECT_EQ (thread, nullptr);
    // Tested without pumping or waiting: a thread that heeds the interrupt is already destroyed
    // when the call returns.
    EXPECT_TRUE (watch.expired());
}

TEST (StartupCheckThread, AStubbornThreadMissesTheSharedDeadline)
{
    juce::WaitableEvent inCheck, release;
    auto thread = std::make_unique<BelvarionStartupCheckThread> (
        [] (StartupCheck) {},
        [&] (BelvarionServices::FetchInterrupt&)
        {
            inCheck.signal();
            release.wait (waitBoundMs);
            return StartupCheck();
        });

    thread->startThread();
    ASSERT_TRUE (inCheck.wait (waitBoundMs));

    // The check is held by an event that is signalled only further down, so these 100 ms are bound
    // to run out.
    const auto deadline = juce::Time::getMillisecondCounter() + 100;
    EXPECT_FALSE (stopCheckThreadBefore (*thread, deadline));
    EXPECT_GE (juce::Time::getMillisecondCounter(), deadline) << "it gave up only once the deadline had come";
    // A missed deadline leaves the thread running and still owned by the caller, who has to see to
    // its end.
    EXPECT_TRUE (thread->isThreadRunning());

    // A deadline already passed does not wait at all.
    EXPECT_FALSE (stopCheckThreadBefore (*thread, deadline));
    // The check has to return before the thread object goes, and it uses both events by reference,
    // so it must also end before they do.
    release.signal();
    thread.reset();
}

/*
 * Starts real child processes and checks what the coordinator makes of each way a child can
 * answer, misbehave, stay silent or die. A ScanHarness is built first, because it puts the
 * script's name into the environment that the child inherits; the scan then runs, and the test
 * reads the report's records, the log and the one-shot inconclusive flag. The scan call returns
 * false when the plug-in itself is held to blame, as after a crash in its code, and true when it
 * may be tried again. The other tests cover the deadline settings, the reports made without a
 * child, and the search for candidates, which has its own entry point and its own error texts.
 */
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

using namespace BelvarionPluginScan;
using belvarion::test::ScanHarness;

namespace
{
    // A format with nothing but a name. It finds no types itself, so a description in the results
    // can only have come from a child process.
    struct NamedFormatForScan : juce::AudioPluginFormat
    {
        explicit NamedFormatForScan (juce::String n) : name (std::move (n)) {}
        juce::String getName() const override { return name; }
        void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
        bool fileMightContainThisPluginType (const juce::String&) override { return true; }
        juce::String getNameOfPluginFromIdentifier (const juce::String& f) override { return f; }
        bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
        bool doesPluginStillExist (const juce::PluginDescription&) override { return true; }
        bool canScanForPlugins() const override { return true; }
        bool isTrivialToScan() const override { return false; }
        // The made-up path "inner" would show up in a result if a wrapper asked this format
        // instead of using its own list.
        juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return { "inner" }; }
        juce::FileSearchPath getDefaultLocationsToSearch() override { return juce::FileSearchPath ("/usr/lib/vst3"); }
        bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
        void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback cb) override { cb (nullptr, "no"); }
        juce::String name;
    };
}

TEST (ScanTimeout, PerPluginDeadlineFromTheEnvironment)
{
    // A value that does not start with a positive number falls back to 120000. Other values are
    // clamped to 10000 up to 300000, so "1" gives 10000 and "900000" gives 300000. Text after the
    // digits is ignored, as in "45000ms".
    const std::pair<const char*, int> cases[] = {
        { "", 120000 }, { "0", 120000 }, { "-5", 120000 }, { "abc", 120000 }, { "5000", 10000 }, { "1", 10000 },
        { "10000", 10000 }, { "45000", 45000 }, { "45000ms", 45000 }, { "299999", 299999 }, { "900000", 300000 },
    };

    for (auto& [value, expected] : cases)
    {
        belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", value);
        EXPECT_EQ (BelvarionPluginScanner::timeoutForPluginMs(), expected) << value;
    }

    // A test's own deadline goes below the user's floor; one it cannot read leaves the user's in force.
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", "45000");
    // This variable is read more strictly. Surrounding blanks are allowed, but trailing text is
    // not, and a value outside 100 to 300000 is dropped rather than clamped: "300001" gives the
    // user's 45000, not 300000.
    const std::pair<const char*, int> qaCases[] = {
        { "", 45000 }, { "1500", 1500 }, { " 2000 ", 2000 }, { "100", 100 }, { "300000", 300000 }, { "99", 45000 },
        { "0", 45000 }, { "-1500", 45000 }, { "1500ms", 45000 }, { "300001", 45000 }, { "9999999", 45000 },
    };

    for (auto& [value, expected] : qaCases)
    {
        belvarion::test::setEnv ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", value);
        EXPECT_EQ (BelvarionPluginScanner::timeoutForPluginMs(), expected) << "QA " << value;
    }

    // Both variables belong to the whole process, and later tests start scanners that read them.
    belvarion::test::setEnv ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", {});
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", {});
}

TEST (ScanCoordinator, ClassCountsOutsideTheirBoundsAreProtocolFailures)
{
    // One count above the limit, one below zero and one left out; all three must end in the same
    // record.
    for (auto mode : { "inventory:4097", "inventory:-1", "inventory:missing" })
    {
        ScanHarness h (mode);
        juce::OwnedArray<juce::PluginDescription> results;
        const auto bundle = h.fakeBundle();
        // A broken answer from the worker says nothing about the plug-in, so the call reports
        // success with no results and the plug-in is not blocked.
        EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, bundle.getFullPathName())) << mode;
        EXPECT_TRUE (results.isEmpty());

        const auto records = h.records();
        // A single record means that no class was validated after the bad count.
        ASSERT_EQ (records.size(), 1) << mode;
        EXPECT_EQ (records[0]["status"].toString(), "host_internal_error");
        EXPECT_EQ (records[0]["failureStage"].toString(), "protocol");
        EXPECT_EQ (records[0]["errorCode"].toString(), "invalid_vst3_class_count");
        EXPECT_EQ (records[0]["errorMessage"].toString(), "VST3 factory returned an invalid class count");
        // Reading the flag also clears it, which is why the same call gives the opposite answer on
        // the next line.
        EXPECT_TRUE (h.scanner->consumeLastScanWasInconclusive());
        EXPECT_FALSE (h.scanner->consumeLastScanWasInconclusive());
        EXPECT_TRUE (ScanHarness::noZombie());
    }
}

TEST (ScanCoordinator, ASkippedControllerClassAndAValidatedClassYieldOneDescription)
{
    // Two classes: the scripted worker skips class 0 as a controller and validates class 1.
    // Together with the inventory that makes three records.
    ScanHarness h ("inventory:2");
    juce::OwnedArray<juce::PluginDescription> results;
    const auto bundle = h.fakeBundle();
    EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, bundle.getFullPathName()));

    ASSERT_EQ (results.size(), 1);
    EXPECT_EQ (results[0]->name, "Class 1");
    EXPECT_EQ (results[0]->fileOrIdentifier, bundle.getFullPathName());

    const auto records = h.records();
    ASSERT_EQ (records.size(), 3);
    EXPECT_EQ (records[0]["status"].toString(), "inventoried");
    EXPECT_EQ (records[1]["status"].toString(), "class_skipped");
    EXPECT_EQ (records[1]["classIndex"].toString(), "0");
    EXPECT_EQ (records[2]["status"].toString(), "loaded_success");
    EXPECT_EQ (records[2]["classIndex"].toString(), "1");
    EXPECT_EQ (records[2]["name"].toString(), "Class 1");
    EXPECT_EQ (records[2]["architectureCompatible"].toString(), "1");
    // The event the child sent when it selected the class, carried over into the record of its
    // result.
    EXPECT_EQ (records[2]["events"].size(), 1);
    EXPECT_FALSE (h.scanner->consumeLastScanWasInconclusive());

    const auto done = h.logLines ("PLUGIN_SCAN candidate_done");
    ASSERT_EQ (done.size(), 1);
    // The skipped controller counts as a factory class, but neither as an audio class nor among
    // the skipped ones, so a healthy bundle shows zero in the last two fields.
    EXPECT_EQ (done[0], "PLUGIN_SCAN candidate_done format=VST3 path=" + bundle.getFullPathName()
                        + " factory_classes=2 audio_classes=1 validated=1 fatal=0 retryable_or_skipped=0");
    EXPECT_TRUE (ScanHarness::noZombie());
}

TEST (ScanCoordinator, AValidatedClassThatNamesAnotherBundleOrFormatIsRefused)
{
    // Each bundle has one class. The first mode answers with another path, the second with the
    // right path but another format.
    for (auto mode : { "identity:1", "otherformat:1" })
    {
        ScanHarness h (mode);
        juce::OwnedArray<juce::PluginDescription> results;
        EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, h.fakeBundle().getFullPathName())) << mode;
        EXPECT_TRUE (results.isEmpty()) << mode;

        const auto records = h.records();
        ASSERT_EQ (records.size(), 2) << mode;
        // The child claimed loaded_success. The coordinator compares the description with its own
        // request and replaces the status, so a worker cannot put a plug-in on the list under
        // another bundle's name.
        EXPECT_EQ (records[1]["status"].toString(), "host_internal_error");
        EXPECT_EQ (records[1]["errorCode"].toString(), "invalid_validated_description");
        // The class selection was announced before the reply, yet no call is named, because the
        // fault lies in the reply and not in a plug-in call.
        EXPECT_EQ (records[1]["failureCall"].toString(), "");
        EXPECT_TRUE (h.scanner->consumeLastScanWasInconclusive()) << mode;
    }
}

TEST (ScanCoordinator, AReplyThatIsNotXmlIsAnEmptyResult)
{
    ScanHarness h ("garbage");
    juce::OwnedArray<juce::PluginDescription> results;
    EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, h.fakeBundle().getFullPathName()));
    const auto records = h.records();
    ASSERT_EQ (records.size(), 1);
    EXPECT_EQ (records[0]["status"].toString(), "host_internal_error");
    EXPECT_EQ (records[0]["errorCode"].toString(), "empty_result");
    EXPECT_EQ (records[0]["errorMessage"].toString(), "worker returned no XML result");
    // The phase comes from the request, since nothing could be read from the reply.
    EXPECT_EQ (records[0]["phase"].toString(), "vst3_inventory");
    EXPECT_TRUE (h.scanner->consumeLastScanWasInconclusive());
}

TEST (ScanCoordinator, AChildLostInsidePluginCodeIsACrashNamedByItsLastProgress)
{
    ScanHarness h ("crash_after_progress");
    juce::OwnedArray<juce::PluginDescription> results;
    // The only scan in this file expected to return false: the child died inside a plug-in call,
    // so the plug-in takes the blame.
    EXPECT_FALSE (h.scanner->findPluginTypesFor (h.vst3, results, h.fakeBundle().getFullPathName()));

    const auto records = h.records();
    ASSERT_EQ (records.size(), 1);
    EXPECT_EQ (records[0]["status"].toString(), "crash");
    // Stage, call and code are copied from the last progress event, which began a call and was
    // never followed by its end.
    EXPECT_EQ (records[0]["failureStage"].toString(), "activate");
    EXPECT_EQ (records[0]["failureCall"].toString(), "VST3 IComponent::setActive(true)");
    EXPECT_EQ (records[0]["errorCode"].toString(), "42");
    EXPECT_EQ (records[0]["errorMessage"].toString(), "scanner child terminated while inside plugin code");
    // The child left through an immediate exit without a signal, so no crash file exists and the
    // fixed text stands in for the stack.
    EXPECT_EQ (records[0]["stack"].toString(), "stack unavailable; worker crashed before a stack could be captured");
    EXPECT_EQ (records[0]["events"].size(), 1);
    // A crash is a definite verdict, unlike a time-out or a protocol failure.
    EXPECT_FALSE (h.scanner->consumeLastScanWasInconclusive());

    const auto progress = h.logLines ("PLUGIN_SCAN token=");
    ASSERT_EQ (progress.size(), 1);
    // Only the end of the line is compared, because the token before it differs on every run.
    EXPECT_TRUE (progress[0].endsWith (" phase=vst3_inventory stage=activate call=\"VST3 IComponent::setActive(true)\" "
                                       "event=begin success=1 code=42 elapsedMs=0")) << progress[0];
    EXPECT_TRUE (ScanHarness::noZombie());
}

TEST (ScanCoordinator, AChildThatSendsTooMuchIsNoLongerTrusted)
{
    for (auto mode : { "huge", "flood" })
    {
        ScanHarness h (mode);
        // The flooding child never answers: only the count of its events or the deadline ends the wait. Reading
        // the twenty thousand events takes seconds on a loaded machine or under the sanitizers, so the deadline is
        // the program's default here rather than the harness's shortest one; the count still ends it long before.
        belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", "120000");
        juce::OwnedArray<juce::PluginDescription> results;
        // The returned value is left open here; what matters is that the wait ends, the child is
        // gone and one record tells of it.
        h.scanner->findPluginTypesFor (h.vst3, results, h.fakeBundle().getFullPathName());

        const auto records = h.records();
        ASSERT_EQ (records.size(), 1) << mode;
        EXPECT_EQ (records[0]["status"].toString(), "crash") << mode;
        // The child sends five events more than the limit, but the record never holds more than
        // the limit.
        EXPECT_LE (records[0]["events"].size(), ScannerSuperprocess::maxProgressEvents) << mode;
        EXPECT_TRUE (ScanHarness::noZombie()) << mode;
    }
}

TEST (ScanCoordinator, ACancelEndsTheWaitAtOnceAndWritesNothing)
{
    ScanHarness h ("silent");
    juce::OwnedArray<juce::PluginDescription> results;

    // The stop comes while the coordinator waits for the answer: once the child has the request (its mark file),
    // however long the child took to start.
    const auto mark = belvarion::test::freshFolder ("scan-cancel").getChildFile ("request-received");
    // Must be set before the child starts, because a child gets its environment at launch.
    belvarion::test::setEnv ("BELVARION_FAKE_SCAN_WORKER_MARK", mark.getFullPathName());

    // The stop has to come from another thread, since runPhase below blocks this one until the
    // wait ends.
    std::thread stopper ([&]
    {
        const auto giveUp = juce::Time::getMillisecondCounter() + (juce::uint32) belvarion::test::waitBoundMs;

        // The time limit keeps join from hanging when the child never starts; the stop is then
        // requested anyway, and the check for the mark file fails the test.
        while (! mark.exists() && juce::Time::getMillisecondCounter() < giveUp)
            juce::Thread::sleep (10);

        h.scanner->requestStop();
    });

    ScanRequest request;
    request.phase = phaseVst3Inventory;
    request.token = makeScanToken();
    request.format = "VST3";
    request.path = h.fakeBundle().getFullPathName();

    // Calls a single phase directly, because its outcome and whether the child was reaped cannot
    // be seen from findPluginTypesFor.
    auto attempt = h.scanner->runPhase (request);
    // The thread uses the harness and the mark file by reference, so it has to finish before
    // either goes away.
    stopper.join();
    belvarion::test::setEnv ("BELVARION_FAKE_SCAN_WORKER_MARK", {});

    // The child never answers: only the stop, not the plug-in's deadline (a wait that missed the stop runs it out
    // and times out), ended the wait, and the idle child was ended and reaped.
    EXPECT_TRUE (mark.exists());
    EXPECT_EQ (attempt.outcome, BelvarionPluginScanner::PhaseAttempt::cancelled);
    EXPECT_TRUE (attempt.reaped);

    // The stop stays in force: a later scan also ends with no record and no summary line, and
    // still returns true so that the plug-in is not blocked.
    EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, h.fakeBundle().getFullPathName()));
    EXPECT_TRUE (h.records().isEmpty());
    EXPECT_TRUE (h.logLines ("PLUGIN_SCAN candidate_done").isEmpty());
    EXPECT_TRUE (ScanHarness::noZombie());
}

TEST (ScanCoordinator, AnUnreapedChildStopsEveryLaterLaunch)
{
    ScanHarness h ("inventory:2");
    // A static switch that makes the next attempt to reap a child report failure, so it has to be
    // set before the scan.
    ScannerSuperprocess::failNextReapForTest = true;
    juce::OwnedArray<juce::PluginDescription> results;
    const auto bundle = h.fakeBundle();

    EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, bundle.getFullPathName()));
    EXPECT_TRUE (h.scanner->hasUnreapedChild());
    // The second scan must not start a child while an earlier one may still be running; it only
    // writes the same failure again.
    EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, bundle.getFullPathName()));
    EXPECT_TRUE (results.isEmpty());

    const auto records = h.records();
    ASSERT_EQ (records.size(), 2);

    for (auto& r : records)
    {
        EXPECT_EQ (r["status"].toString(), "host_internal_error");
        EXPECT_EQ (r["failureStage"].toString(), "worker_shutdown");
        EXPECT_EQ (r["errorCode"].toString(), "child_reap_failed");
        EXPECT_EQ (r["errorMessage"].toString(), "scanner child could not be terminated and reaped");
    }

    // No time passed in the second attempt because no child was launched. For the same reason the
    // log line about forced termination appears only once.
    EXPECT_EQ (records[1]["elapsedMs"].toString(), "0");
    EXPECT_EQ (h.logLines ("PLUGIN_SCAN child_reap_failed after forced termination").size(), 1);
    EXPECT_TRUE (h.scanner->consumeLastScanWasInconclusive());
    // The failure was only pretended, so no dead child may be left waiting.
    EXPECT_TRUE (ScanHarness::noZombie());
}

TEST (ScanCoordinator, AChildThatNeverAnswersTimesOutWithoutBlockingThePlugin)
{
    ScanHarness h ("silent");
    // Must come before the scan. It uses the test-only variable, because the user's own setting
    // cannot go below ten seconds.
    h.shortenDeadline();
    juce::OwnedArray<juce::PluginDescription> results;
    EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, h.fakeBundle().getFullPathName()));

    const auto records = h.records();
    ASSERT_EQ (records.size(), 1);
    EXPECT_EQ (records[0]["status"].toString(), "timeout");
    // The child sent no progress, so the time-out is put down to the start of the worker and not
    // to a plug-in call.
    EXPECT_EQ (records[0]["failureStage"].toString(), "worker_startup");
    // The code carries the deadline in force, here "timeout_2000ms", which also proves that the
    // shortened one was used.
    EXPECT_EQ (records[0]["errorCode"].toString(), "timeout_" + juce::String (ScanHarness::shortDeadlineMs) + "ms");
    EXPECT_EQ (records[0]["stack"].toString(), "unavailable: process was alive but unresponsive");
    EXPECT_GE (records[0]["elapsedMs"].toString().getIntValue(), ScanHarness::shortDeadlineMs);
    // A slow machine can cause a time-out as well as a bad plug-in can, so the result stays open
    // and the plug-in is not blocked.
    EXPECT_TRUE (h.scanner->consumeLastScanWasInconclusive());
    EXPECT_TRUE (ScanHarness::noZombie());
}

TEST (ScanCoordinator, OtherFormatsAreDiscoveredThenValidatedOneDescriptionAtATime)
{
    ScanHarness h ("generic");
    // The name decides the route: a format other than VST3 is discovered as a whole and then
    // validated one description at a time.
    NamedFormatForScan format ("AudioUnit");
    juce::OwnedArray<juce::PluginDescription> results;
    const juce::String id = "AudioUnit:Synths/aumu,abcd,Fake";

    // One description validated, one whose child died, one element that is not a description: listed, not blocked.
    EXPECT_TRUE (h.scanner->findPluginTypesFor (format, results, id));
    ASSERT_EQ (results.size(), 1);
    EXPECT_EQ (results[0]->name, "Good");

    const auto records = h.records();
    // One record for each validated description. Unlike the VST3 inventory, a successful discovery
    // writes none of its own.
    ASSERT_EQ (records.size(), 2);
    EXPECT_EQ (records[0]["status"].toString(), "loaded_success");
    EXPECT_EQ (records[0]["name"].toString(), "Good");
    EXPECT_EQ (records[1]["status"].toString(), "crash");
    // The child died without a reply, so the name comes from the description the coordinator had
    // sent it.
    EXPECT_EQ (records[1]["name"].toString(), "Dies");
    // Discovered counts Good and Dies, validated is Good and fatal is Dies. The element that was
    // no description is counted only in the last field.
    EXPECT_EQ (h.logLines ("PLUGIN_SCAN candidate_done")[0],
               "PLUGIN_SCAN candidate_done format=AudioUnit path=" + id
               + " discovered=2 validated=1 fatal=1 retryable_or_skipped=1");
    EXPECT_TRUE (h.scanner->consumeLastScanWasInconclusive());   // the element that was not a description

    // A system unit never starts a child.
    results.clear();
    // The last code in the identifier, appl, marks a component of the system. It gets a record and
    // a log line, but no validation.
    EXPECT_TRUE (h.scanner->findPluginTypesFor (format, results, "AudioUnit:Mixers/aumx,mcmx,appl"));
    EXPECT_EQ (h.records().getLast()["status"].toString(), "skipped_system_component");
    EXPECT_EQ (h.logLines ("PLUGIN_SCAN skip_system_component path=AudioUnit:Mixers/aumx,mcmx,appl").size(), 1);
    EXPECT_TRUE (ScanHarness::noZombie());
}

TEST (ScanCoordinator, PreflightReports)
{
    juce::String path = "AudioUnit:Mixers/aumx,mcmx,appl";
    const auto skip = BelvarionPluginScanner::makePolicySkipReport ("AudioUnit", path);
    juce::StringArray names;

    for (int i = 0; i < skip->getNumAttributes(); ++i)
        names.add (skip->getAttributeName (i));

    // The order is compared as well. A report made without a child carries the timing and stack
    // fields too, so readers find the same fields in it.
    EXPECT_EQ (names.joinIntoString (","), "token,phase,format,path,status,failureStage,failureCall,errorCode,errorMessage,"
                                           "architecture,initializationTimeMs,totalTimeMs,stack");
    EXPECT_EQ (skip->getStringAttribute ("status"), "skipped_system_component");
    EXPECT_EQ (skip->getStringAttribute ("errorCode"), "host_policy_system_component");

    EnvironmentReport env;
    env.architecture = "arm64";
    // Only the architecture is filled in. The expected text names an x86_64 process and
    // "(native)", the case without translation.
    const auto arch = BelvarionPluginScanner::makeArchitectureReport ("VST3", "/x.vst3", nullptr, env);
    EXPECT_EQ (arch->getStringAttribute ("errorMessage"), "plugin architecture arm64 cannot load in process x86_64 (native)");
    EXPECT_EQ (arch->getStringAttribute ("stack"), "not applicable: rejected before loading");
    EXPECT_EQ (arch->getStringAttribute ("phase"), "preflight");
}

TEST (CandidateSearch, RepliesThatDoNotAnswerTheRequestAreRefused)
{
    struct Case { const char* mode; const char* error; };
    // Bytes that do not parse and a well-formed reply of the wrong kind give the same error, while
    // a child that dies gets its own.
    const Case cases[] = {
        { "garbage", "Resposta invalida na busca de VST3." },
        { "inventory:1", "Resposta invalida na busca de VST3." },   // a reply without CANDIDATES
        { "crash_after_progress", "O processo de busca de VST3 foi interrompido." },
    };

    for (auto& c : cases)
    {
        ScanHarness h (c.mode);
        std::atomic<bool> cancelled { false };
        juce::FileSearchPath path (h.reportFolder.getFullPathName());
        // The harness is here for its environment and its folder. The search does not go through
        // the harness's scanner, so it gets the worker program and a deadline of 20000
        // milliseconds directly.
        const auto r = searchPluginCandidates ("VST3", path, cancelled, 20000, juce::File (BELVARION_SCAN_TEST_WORKER));
        EXPECT_EQ (r.error, c.error) << c.mode;
        EXPECT_TRUE (r.candidates.isEmpty()) << c.mode;
        EXPECT_TRUE (ScanHarness::noZombie()) << c.mode;
    }
}

TEST (CandidateSearch, CancellingReturnsNothingAndNoError)
{
    ScanHarness h ("silent");
    std::atomic<bool> cancelled { false };
    // The silent worker never answers, so only this flag can end the search before its deadline of
    // twenty seconds.
    std::thread canceller ([&] { juce::Thread::sleep (300); cancelled = true; });
    const auto r = searchPluginCandidates ("VST3", {}, cancelled, 20000, juce::File (BELVARION_SCAN_TEST_WORKER));
    canceller.join();
    // Cancelling is the user's choice and not a failure, so no error text may come back.
    EXPECT_TRUE (r.error.isEmpty()) << r.error;
    EXPECT_TRUE (r.candidates.isEmpty());

    std::atomic<bool> already { true };
    // With the flag set beforehand the search must return quietly too; no worker program is named
    // here.
    EXPECT_TRUE (searchPluginCandidates ("VST3", {}, already, 20000).error.isEmpty());
}

TEST (CandidateSearch, BackgroundSearchHandsItsResultOutOnce)
{
    AsyncCandidateSearch search ([] (const std::atomic<bool>&) { return CandidateSearchResult { { "/a", "/b" }, {} }; });
    std::optional<CandidateSearchResult> r;
    // takeResult gives nothing while the background search is still running, so it is polled until
    // a value appears or five seconds have passed.
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { r = search.takeResult(); return r.has_value(); }, 5000));
    EXPECT_EQ (r->candidates.joinIntoString (","), "/a,/b");
    // The first successful call hands the result over, so a caller that keeps polling cannot
    // handle it twice.
    EXPECT_FALSE (search.takeResult().has_value());

    // Throws an int, which a handler for std::exception alone would miss. An exception that left
    // the background thread would end the whole program, so it has to become an error text.
    AsyncCandidateSearch throwing ([] (const std::atomic<bool>&) -> CandidateSearchResult { throw 5; });
    // The first poll overwrites the result kept from the search above, so the old value cannot
    // satisfy the wait.
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { r = throwing.takeResult(); return r.has_value(); }, 5000));
    EXPECT_EQ (r->error, "Falha ao procurar plugins.");
}


TEST (CandidateSearch, ASearchNeedsFoldersUnlessAnAudioUnitFormatIsThere)
{
    juce::AudioPluginFormatManager vst3Only;
    // The manager takes ownership of the format, so nothing deletes it here.
    vst3Only.addFormat (new NamedFormatForScan ("VST3"));
    // The second argument is the number of folders to search. VST3 bundles are found in folders,
    // so with none there is nothing to do.
    EXPECT_FALSE (podeIniciarBusca (vst3Only, 0));
    EXPECT_TRUE (podeIniciarBusca (vst3Only, 1));

    juce::AudioPluginFormatManager withAu;
    withAu.addFormat (new NamedFormatForScan ("VST3"));
    withAu.addFormat (new NamedFormatForScan ("AudioUnit"));
    // Audio Units are registered with the system and need no folder, so one such format is enough
    // to allow the search.
    EXPECT_TRUE (podeIniciarBusca (withAu, 0));

    NamedFormatForScan inner ("VST3");
    // Wraps a format together with the candidates already found. The wrapped format is declared
    // first and therefore outlives the wrapper.
    PreparedPluginFormat prepared (inner, { "/one.vst3", "/two.vst3" });
    // The list comes back as given: neither the path passed in nor the wrapped format's own
    // "inner" may appear, so the disk is not searched a second time.
    EXPECT_EQ (prepared.searchPathsForPlugins (juce::FileSearchPath ("/elsewhere"), true, true).joinIntoString (","),
               "/one.vst3,/two.vst3");
    // The wrapped format would offer /usr/lib/vst3. The wrapper offers no folder, which keeps the
    // scan to the prepared list, while the name is still passed through.
    EXPECT_EQ (prepared.getDefaultLocationsToSearch().getNumPaths(), 0);
    EXPECT_EQ (prepared.getName(), "VST3");
}

// Scan batches over fake searches and fake formats: the states a batch passes, cancelling in each, the counts,
// the last verification and the end-of-scan box.

#include "tests/ui/plugins/PluginPageTestSupport.h"

using namespace belvarion::test;
using namespace belvarion::test::pluginpage;
using BelvarionPluginScan::CandidateSearchResult;

namespace
{
    /** The formats' searches answer from a table of format name to candidates (or an error). */
    void answerFrom (PageRig& rig, std::map<juce::String, CandidateSearchResult> table)
    {
        // The table is captured by copy, because searches run after this function has returned and
        // its parameter is gone.
        rig.answerSearches ([table] (const juce::String& format)
        {
            // A format missing from the table answers with a default-constructed result, so a test
            // lists just the formats it cares about.
            auto it = table.find (format);
            return it != table.end() ? it->second : CandidateSearchResult {};
        });
    }

    juce::StringArray searchedFormats (PageRig& rig)
    {
        // Repeats are kept and the order is that of the recorded searches, so comparing the joined
        // names checks both which formats were searched and how often.
        juce::StringArray out;

        for (auto& s : rig.recordedSearches())
            out.add (s.format);

        return out;
    }
}

TEST (PluginBatch, WithoutAnyFolderOrAudioUnitTheScanIsRefused)
{
    PageRig rig;
    auto& page = rig.open();

    // triggerClick posts a message instead of running the click handler at once, so the checks
    // need the pumping that follows.
    page.scanButton.triggerClick();
    pumpMessages (50);

    EXPECT_FALSE (page.isBatchRunning());
    EXPECT_EQ (page.getStatusText(), "Selecione ao menos uma pasta de plugins");
    EXPECT_EQ (page.footerText(), juce::String::fromUTF8 ("Selecione ao menos uma pasta de plugins  ·  0 produtos / 0 formatos instalados"))
        << "the refusal stays on screen";
    EXPECT_EQ (page.scanButton.getButtonText(), "Escanear plugins");
    EXPECT_TRUE (page.scanButton.isEnabled());
    EXPECT_EQ (page.closeButton.getButtonText(), "Fechar");
    EXPECT_TRUE (rig.recordedSearches().empty());
}

TEST (PluginBatch, AudioUnitsFirstThenVst3OverTheEnabledFoldersOnly)
{
    PageRig rig (true);
    // One folder for each line of the setting. The first field is the switch: 1 keeps /srv/on in
    // the search, 0 leaves /srv/off out.
    rig.store ("belvarionPluginScanLocations", "1|1|/srv/on\n0|1|/srv/off");
    // A value no batch would write, so the later comparison shows that this batch replaced it.
    rig.store ("belvarionPluginLastVerification", "old");
    const auto unit = describe ("Unit", "Acme", "AudioUnit", "AudioUnit:Effects/aufx,unit,acme");
    const auto one = describe ("One", "Acme", "VST3", "/srv/on/One.vst3");
    rig.audioUnit->put (unit.fileOrIdentifier, unit);
    rig.vst3->put (one.fileOrIdentifier, one);
    // Three Audio Unit candidates go in and one is scanned: the identifier ending in appl is
    // dropped and the repeated one is kept once. The log line further down therefore reads
    // candidates=1.
    answerFrom (rig, { { "AudioUnit", { { "AudioUnit:Mixers/aumx,mcmx,appl", unit.fileOrIdentifier, unit.fileOrIdentifier }, {} } },
                       { "VST3", { { one.fileOrIdentifier }, {} } } });
    auto& page = rig.open();

    page.scanNow();
    // No messages are pumped between scanNow and these checks, so the running state, the status
    // and the button texts have to change inside the call itself.
    EXPECT_TRUE (page.isBatchRunning());
    EXPECT_EQ (page.getStatusText(), "Procurando plugins AudioUnit...");
    EXPECT_EQ (page.scanButton.getButtonText(), "ESCANEANDO...");
    EXPECT_FALSE (page.scanButton.isEnabled());
    EXPECT_EQ (page.closeButton.getButtonText(), "CANCELAR");
    ASSERT_TRUE (rig.waitForBatch());

    EXPECT_EQ (searchedFormats (rig).joinIntoString (","), "AudioUnit,VST3");
    EXPECT_EQ (rig.recordedSearches()[1].folders.joinIntoString ("|"), "/srv/on") << "a switched-off folder stays out";
    EXPECT_EQ (rig.audioUnit->scannedFiles().joinIntoString ("|"), unit.fileOrIdentifier) << "system units and repeats dropped";
    // The count is summed over the whole batch: one new Audio Unit and one new VST3 plug-in.
    EXPECT_EQ (page.getStatusText(), "Concluido - 2 plugin(s) novo(s)");
    EXPECT_EQ (page.footerText(), juce::String::fromUTF8 ("Concluido - 2 plugin(s) novo(s)  ·  2 produtos / 2 formatos instalados"))
        << "the outcome stays on screen after the batch";
    EXPECT_EQ (page.getScanProgress(), 1.0);
    EXPECT_EQ (rig.batchResults, std::vector<bool> { true });
    EXPECT_EQ (rig.known.getNumTypes(), 2);

    // Read back from the settings file, so the stamp must have been saved and not just shown on
    // the page.
    const auto stamp = rig.onDisk()->getValue ("belvarionPluginLastVerification");
    EXPECT_EQ (stamp, page.getLastVerification());
    EXPECT_NE (stamp, "old");
    // fromISO8601 gives time zero for text it can't parse, so a positive value means that the
    // stamp is readable. A date such as 2024-01-01 fills positions 0 to 9, which puts the T at
    // position 10.
    EXPECT_TRUE (juce::Time::fromISO8601 (stamp).toMilliseconds() > 0) << stamp;
    EXPECT_EQ (stamp.substring (10, 11), "T");

    EXPECT_EQ (rig.log.startingWith ("PLUGIN_SCAN enumeration_completed").joinIntoString ("\n"),
               "PLUGIN_SCAN enumeration_completed format=AudioUnit candidates=1\n"
               "PLUGIN_SCAN enumeration_completed format=VST3 candidates=1");
    // The cards have their own order: Unit was scanned first, yet One is shown before it.
    EXPECT_EQ (visibleNames (page).joinIntoString (","), "One,Unit");
}

TEST (PluginBatch, AFailedSearchEndsIncompleteAndKeepsTheLastVerification)
{
    PageRig rig;
    rig.store ("belvarionPluginScanLocations", "1|1|/srv/on");
    rig.store ("belvarionPluginLastVerification", "2024-01-01T10:00:00.000-03:00");
    // The first brace holds the candidates and the second the error text. A non-empty error makes
    // the search a failed one.
    answerFrom (rig, { { "VST3", { {}, "sem acesso a /srv/on" } } });
    auto& page = rig.open();

    page.scanNow();
    ASSERT_TRUE (rig.waitForBatch());

    EXPECT_EQ (page.getStatusText(), "Busca incompleta - sem acesso a /srv/on");
    // The old stamp must survive in both places, the settings file and the page, since a batch
    // with a failed search verified nothing completely.
    EXPECT_EQ (rig.onDisk()->getValue ("belvarionPluginLastVerification"), "2024-01-01T10:00:00.000-03:00");
    EXPECT_EQ (page.getLastVerification(), "2024-01-01T10:00:00.000-03:00");
    // A failed batch still reports its end, once, with false. Without that report waitForBatch
    // would have nothing to wait for.
    EXPECT_EQ (rig.batchResults, std::vector<bool> { false });
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN enumeration_failed sem acesso a /srv/on"), 1);
}

TEST (PluginBatch, NewPluginCountsNeverGoBelowZero)
{
    PageRig rig;
    rig.store ("belvarionPluginScanLocations", "1|1|/srv/on");
    const auto a1 = describe ("Twin A", "Acme", "VST3", "/srv/on/Twin.vst3");
    auto a2 = describe ("Twin B", "Acme", "VST3", "/srv/on/Twin.vst3");
    // The known list treats descriptions with the same file and ids as one entry, so with equal
    // ids the second addType would replace the first and the pair would not exist.
    a2.uniqueId = a2.deprecatedUid = 77;
    rig.known.addType (a1);
    rig.known.addType (a2);
    rig.vst3->put (a1.fileOrIdentifier, a1);   // the bundle now holds one of its two plug-ins
    answerFrom (rig, { { "VST3", { { a1.fileOrIdentifier }, {} } } });
    auto& page = rig.open();

    // Listed and up to date: skipped, nothing new.
    page.scanNow();
    // The first round fixes the baseline: the file is offered as a candidate, but the format does
    // not ask for a rescan, so the fake never gets to scan it.
    ASSERT_TRUE (rig.waitForBatch());
    EXPECT_EQ (page.getStatusText(), "Concluido - 0 plugin(s) novo(s)");
    EXPECT_TRUE (rig.vst3->scannedFiles().isEmpty());

    // Rescanned: the stale pair goes, one comes back; one fewer than before still reads 0.
    rig.vst3->rescanEverything = true;
    page.scanNow();
    ASSERT_TRUE (rig.waitForBatch());
    // One remaining type shows that the rescan really took place, so the 0 in the status comes
    // from 1 - 2 = -1 being raised to zero and not from a skipped file.
    EXPECT_EQ (rig.known.getNumTypes(), 1);
    EXPECT_EQ (page.getStatusText(), "Concluido - 0 plugin(s) novo(s)");
}

TEST (PluginBatch, CancellingASearchEndsTheBatchAtOnce)
{
    PageRig rig (true);
    rig.store ("belvarionPluginScanLocations", "1|1|/srv/on");
    // The first search gets no answer while this is set, which keeps the batch in its searching
    // state for as long as the test needs.
    rig.holdSearches = true;
    auto& page = rig.open();

    page.scanNow();
    // The cancel has to land while a search is open, so the test first waits until one has been
    // recorded.
    ASSERT_TRUE (pumpUntil ([&rig] { return ! rig.recordedSearches().empty(); }, 5000));
    page.closeButton.triggerClick();
    pumpMessages (30);

    // The held search still has not answered here. The batch ends without it, unlike a cancelled
    // scan, which has to wait for the file in progress.
    EXPECT_FALSE (page.isBatchRunning());
    EXPECT_EQ (page.getStatusText(), "Escaneamento cancelado");
    EXPECT_EQ (page.getScanProgress(), 0.0);
    EXPECT_EQ (rig.batchResults, std::vector<bool> { false });
    EXPECT_EQ (page.closeButton.getButtonText(), "Fechar");
    // Leaves time for a VST3 search to turn up, in case the cancelled batch still moved on to its
    // next format.
    pumpMessages (300);
    EXPECT_EQ (searchedFormats (rig).joinIntoString (","), "AudioUnit") << "the queued formats are dropped";

    // Once idle the same button closes the page.
    int closes = 0;
    page.onClose = [&closes] { ++closes; };
    page.closeButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (closes, 1);
}

TEST (PluginBatch, CancellingTheScanEndsAfterTheScanStopsAndDropsTheRest)
{
    PageRig rig (true);
    rig.store ("belvarionPluginScanLocations", "1|1|/srv/on");
    const auto slow = describe ("Slow", "Acme", "AudioUnit", "AudioUnit:Effects/aufx,slow,acme");
    rig.audioUnit->put (slow.fileOrIdentifier, slow);
    // The fake format stops at this file: gateReached tells that the scan has arrived there, and
    // signalling gate lets it go on.
    rig.audioUnit->gatedFile = slow.fileOrIdentifier;
    // Only the first candidate is known to the fake. The second is there to be left over when the
    // cancel comes.
    answerFrom (rig, { { "AudioUnit", { { slow.fileOrIdentifier, "AudioUnit:Effects/aufx,next,acme" }, {} } } });
    auto& page = rig.open();

    page.scanNow();
    // A wait of zero only polls the event, so pumpUntil can go on delivering messages. A blocking
    // wait here would hold up the message thread that drives the batch.
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.audioUnit->gateReached.wait (0); }, 5000));
    ASSERT_TRUE (pumpUntil ([&page] { return page.getStatusText().startsWith ("Escaneando"); }, 5000));
    EXPECT_EQ (page.getStatusText(), "Escaneando AudioUnit - 2 candidato(s)");
    // The text shows the part of the identifier after the slash, without AudioUnit:Effects in
    // front.
    ASSERT_TRUE (pumpUntil ([&page] { return page.getCurrentPluginText() == "aufx,slow,acme"; }, 5000));

    page.closeOrCancel();
    // Cancelling is only a request at this point: the scan is held at the gate, so the page must
    // show an intermediate status and go on counting as busy.
    EXPECT_EQ (page.getStatusText(), "Cancelando o escaneamento...");
    EXPECT_TRUE (page.isBatchRunning()) << "the scan has not stopped yet";

    // The batch can only end once the file in progress returns, so the gate must open before
    // waitForBatch.
    rig.audioUnit->gate.signal();
    ASSERT_TRUE (rig.waitForBatch());
    EXPECT_EQ (page.getStatusText(), "Escaneamento cancelado");
    EXPECT_EQ (rig.audioUnit->scannedFiles().joinIntoString ("|"), slow.fileOrIdentifier) << "the next file is never scanned";
    EXPECT_EQ (searchedFormats (rig).joinIntoString (","), "AudioUnit") << "the VST3 step was discarded";
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN batch_cancelled remaining_formats_discarded"), 1);
    EXPECT_TRUE (rig.alerts.empty()) << "a cancelled scan shows no list of failed files";
}

TEST (PluginBatch, TheEndOfAScanListsCrashedAndFailedFilesOnce)
{
    PageRig rig;
    rig.store ("belvarionPluginScanLocations", "1|1|/srv/on");
    const auto good = describe ("Good", "Acme", "VST3", "/srv/on/Good.vst3");
    rig.vst3->put (good.fileOrIdentifier, good);
    // The three candidates cover the three outcomes: Crash.vst3 ends in the blacklist, Good.vst3
    // is added, and Empty.vst3 yields no type because nothing was put into the fake for it.
    rig.known.setCustomScanner (std::make_unique<CrashingFilesScanner> (juce::StringArray ("/srv/on/Crash.vst3")));
    answerFrom (rig, { { "VST3", { { "/srv/on/Crash.vst3", good.fileOrIdentifier, "/srv/on/Empty.vst3" }, {} } } });
    auto& page = rig.open();
    // The flag reads as set at every query, so retrying never clears it. The log must then hold a
    // single line with retry_count=3.
    page.getListScanner().takeInconclusiveFlag = [] { return true; };

    page.scanNow();
    ASSERT_TRUE (rig.waitForBatch());
    // Lets a box that is posted after the batch's end arrive, and a second one too, so the size
    // check also catches a repeat.
    pumpMessages (50);

    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ (rig.alerts[0].title, "Scan complete");
    // The box gives bare file names without folders, crashed files before those that failed to
    // load, and leaves Good.vst3 out.
    EXPECT_EQ (rig.alerts[0].text, "The following files encountered fatal errors during validation:\n\nCrash.vst3\n\n"
                                   "The following files appeared to be plugin files, but failed to load correctly:\n\nEmpty.vst3");
    EXPECT_EQ (rig.known.getBlacklistedFiles().joinIntoString ("|"), "/srv/on/Crash.vst3");
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN scan_inconclusive retry_count=3"), 1);
    // The file may be missing or present but empty. Only leftover content fails the check.
    EXPECT_FALSE (rig.problemList().existsAsFile() && rig.problemList().loadFileAsString().isNotEmpty())
        << "every file left the dead man's pedal once its scan returned";

    // The crasher is a failed card under "Com erro".
    page.filterButtons[4].triggerClick();
    pumpMessages (30);
    // Empty.vst3 was named in the box but gets no card, since only the crashed file went into the
    // blacklist.
    EXPECT_EQ (visibleNames (page).joinIntoString (","), "Crash");
}

TEST (PluginBatch, OneFormatScanAndWhatABatchRefuses)
{
    PageRig rig (true);
    rig.holdSearches = true;
    auto& page = rig.open();

    // No folder is stored in this rig. A full scan needs a folder or an Audio Unit to start, while
    // a scan of one format goes ahead with an empty folder list.
    page.scanSingleFormat (*rig.vst3);
    EXPECT_EQ (page.getStatusText(), "Procurando plugins VST3...");
    ASSERT_TRUE (pumpUntil ([&rig] { return ! rig.recordedSearches().empty(); }, 5000));
    EXPECT_TRUE (rig.recordedSearches()[0].folders.isEmpty()) << "one format needs no folder check";

    // This call and the two after it must leave the running batch alone. A second scan would show
    // up below, because this rig also has Audio Units and a full scan searches those first.
    page.scanNow();
    EXPECT_FALSE (page.revalidateDisabledPlugins ({}));
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN revalidate_ignored reason=batch_in_progress"), 1);
    page.showPluginMenu (0);
    rig.holdSearches = false;
    ASSERT_TRUE (rig.waitForBatch());
    EXPECT_EQ (searchedFormats (rig).joinIntoString (","), "VST3") << "nothing else started meanwhile";

    // The preview opens nothing while a batch runs.
    rig.known.addType (describe ("Echo", "Acme", "VST3", "/p/Echo.vst3"));
    // The list announces a change by a message that arrives later, so the rows are rebuilt here to
    // have the new card at once.
    page.rebuildPluginRows();
    rig.holdSearches = true;
    page.scanSingleFormat (*rig.vst3);
    EXPECT_FALSE (page.openButton.isEnabled());
    // Called directly as well, past the disabled button, so the method itself has to refuse. The
    // number of created instances shows whether it did.
    page.openSelectedPlugin();
    EXPECT_EQ (rig.vst3->creations, 0);
    // Ends the batch and then releases the held search, so neither is left pending when the rig is
    // destroyed.
    page.closeOrCancel();
    rig.holdSearches = false;
}

namespace
{
    int threadsOfThisProcess()
    {
        // Linux shows each thread of a process as a directory in /proc/self/task, so counting
        // directories counts threads.
        return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
    }
}

TEST (PluginBatch, AScanRunnerKeepsNoThreadBeyondItsScan)
{
    // A thread that stands idle until the runner is destroyed must then be stopped in a hurry, and the framework
    // kills one that does not stop in time: the program aborts at close. The scan's thread ends with the scan.
    juce::KnownPluginList known;
    FakeFormat format ("VST3", ".vst3");
    const auto good = describe ("Good", "Acme", "VST3", "/srv/on/Good.vst3");
    format.put (good.fileOrIdentifier, good);

    // The runner polls with a timer: the framework's timer thread starts soon after the first timer and stays.
    struct NoTimer : juce::Timer { void timerCallback() override {} } warm;
    const int bare = threadsOfThisProcess();
    warm.startTimer (1000);
    // The result is not asserted: if an earlier test already started the timer thread, the count
    // can't rise and the wait simply runs out. The baseline taken afterwards is right in both
    // cases.
    pumpUntil ([bare] { return threadsOfThisProcess() > bare; }, 2000);
    warm.stopTimer();
    const int before = threadsOfThisProcess();

    {
        PluginListScanRunner runner (known, {});
        // Empty.vst3 fails in both rounds, so the callback for the end-of-scan box is cleared.
        runner.showScanCompleteBox = nullptr;
        EXPECT_EQ (threadsOfThisProcess(), before) << "no thread before a scan";

        // Two rounds on one runner show that it can scan again after its thread has ended and that
        // threads do not add up.
        for (int round = 0; round < 2; ++round)
        {
            runner.scanFor (format, { good.fileOrIdentifier, "/srv/on/Empty.vst3" });
            ASSERT_TRUE (pumpUntil ([&runner] { return ! runner.isScanning(); }, 5000));
            // Polled and not compared once, because a thread can still be on its way out when
            // isScanning has already turned false.
            EXPECT_TRUE (pumpUntil ([&] { return threadsOfThisProcess() == before; }, 5000))
                << "round " << round << ": the scan's thread ended with its scan";
        }

        // Good.vst3 was offered twice but is listed once.
        EXPECT_EQ (known.getNumTypes(), 1);
    }

    EXPECT_EQ (threadsOfThisProcess(), before);
}

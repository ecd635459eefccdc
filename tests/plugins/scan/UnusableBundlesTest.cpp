// Bundles that are not what their name says: a module that is a FIFO, a socket or a folder, a bundle that is a FIFO,
// a link that leads nowhere or into itself. Nothing of them is opened, by the scan's own threads or by its worker,
// no child is started for them, and each is named with why; the worker's search lists the ones the format's own
// search passes over. And a child that never opens its channel costs the scan no more than its deadline.

#include "ScanTestSupport.h"
#include "tests/support/HostileFiles.h"

#include <gtest/gtest.h>

using namespace BelvarionPluginScan;
using belvarion::test::freshFolder;
using belvarion::test::InProcessWorker;
using belvarion::test::phaseRequest;
using belvarion::test::ScanHarness;

namespace
{
    // Only composes a path and touches nothing on disk: "FifoModule.vst3" gives
    // "FifoModule.vst3/Contents/x86_64-linux/FifoModule.so". The module's name follows the
    // bundle's, so a test that renames a bundle moves its module too.
    juce::File moduleOf (const juce::File& bundle)
    {
        return bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
    }

    // Puts the lines in one fixed order, so a comparison doesn't depend on the order a folder is
    // read in. The false keeps case significant: capitals sort ahead of small letters, which puts
    // "maker/Deep.vst3" after "Loop.vst3". The list is taken by value, so the caller's own stays
    // as it was.
    juce::String sorted (juce::StringArray lines)
    {
        lines.sort (false);
        return lines.joinIntoString ("\n");
    }
}

TEST (ScanCoordinator, ABundleThatIsNoFolderOrWhoseModuleIsNoRegularFileIsRefusedUnopenedWithoutAChild)
{
    // A child that got a request would leave its mark and then only wait.
    ScanHarness h ("silent");
    // Bounds the wait if a refusal ever stops working: the silent child would then hold each case
    // until the deadline.
    h.shortenDeadline();
    const auto folder = freshFolder ("unusable-bundles");
    const auto mark = folder.getChildFile ("a-child-got-a-request");
    // Children inherit the environment, which is how the path of the mark reaches them; it has to
    // be set before the first scan.
    belvarion::test::setEnv ("BELVARION_FAKE_SCAN_WORKER_MARK", mark.getFullPathName());

    struct Case { const char* bundle; const char* code; const char* kind; const char* reason; };
    // The code tells a bad module inside a bundle folder from a bad bundle. The two links share
    // one code and one reason, and only the file kind separates them: "unreadable" for the loop,
    // "missing" for the absent target.
    const Case cases[] = {
        { "FifoModule.vst3",   "vst3_module_not_regular", "fifo",   "o módulo não é um arquivo comum (FIFO)" },
        { "SocketModule.vst3", "vst3_module_not_regular", "socket", "o módulo não é um arquivo comum (socket)" },
        { "FolderModule.vst3", "vst3_module_not_regular", "folder", "o módulo não é um arquivo comum (pasta)" },
        { "Fifo.vst3",         "vst3_bundle_not_regular", "fifo",   "não é pasta nem arquivo comum (FIFO)" },
        { "Loop.vst3",         "vst3_bundle_unreachable", "unreadable", "link quebrado ou em laço" },
        { "Dangling.vst3",     "vst3_bundle_unreachable", "missing", "link quebrado ou em laço" },
    };

    const auto bundle = [&] (const char* name) { return folder.getChildFile (name); };
    const auto fifoModule = belvarion::test::makeFifo (moduleOf (bundle ("FifoModule.vst3")));
    const auto fifoBundle = belvarion::test::makeFifo (bundle ("Fifo.vst3"));
    ASSERT_NE (belvarion::test::makeSocketFile (moduleOf (bundle ("SocketModule.vst3"))), juce::File());
    ASSERT_TRUE (moduleOf (bundle ("FolderModule.vst3")).createDirectory());
    // The link is its own target, so resolving it can never arrive at a file. The next one names a
    // target under "unmounted", which this test doesn't create.
    belvarion::test::makeLink (bundle ("Loop.vst3"), bundle ("Loop.vst3"));
    belvarion::test::makeLink (bundle ("Dangling.vst3"), folder.getChildFile ("unmounted/Dangling.vst3"));
    ASSERT_NE (fifoModule, juce::File());
    ASSERT_NE (fifoBundle, juce::File());

    // Needs both FIFOs to exist, and has to stand before the loop so that it covers every scan in
    // it.
    const belvarion::test::FifoTripwire tripwire { fifoModule, fifoBundle };

    for (const auto& c : cases)
    {
        juce::OwnedArray<juce::PluginDescription> results;
        const auto path = bundle (c.bundle).getFullPathName();
        // True comes back together with an empty result list, so the return value doesn't say that
        // a plug-in was found; the refusal shows only in the record and the candidate problems.
        EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, path)) << c.bundle << ": refused, not blocked";
        EXPECT_TRUE (results.isEmpty()) << c.bundle;

        // One harness serves all the cases, so the newest record is the one for this bundle.
        const auto record = h.records().getLast();
        EXPECT_EQ (record["path"].toString(), path);
        EXPECT_EQ (record["phase"].toString(), "preflight") << c.bundle;
        EXPECT_EQ (record["status"].toString(), "initialization_failure") << c.bundle;
        EXPECT_EQ (record["failureStage"].toString(), "preflight") << c.bundle;
        EXPECT_EQ (record["errorCode"].toString(), c.code) << c.bundle;
        EXPECT_EQ (record["fileKind"].toString(), c.kind) << c.bundle;

        // Taken in every pass: the size of one also shows that nothing from the bundle before is
        // still held. The check is an ASSERT because begin() is dereferenced right after it.
        const auto problems = h.scanner->takeCandidateProblems();
        ASSERT_EQ (problems.size(), 1u) << c.bundle;
        EXPECT_EQ (problems.begin()->first, path);
        // The reasons hold accented letters as UTF-8 bytes, so they are decoded explicitly before
        // comparing.
        EXPECT_EQ (problems.begin()->second, juce::String::fromUTF8 (c.reason)) << c.bundle;
    }

    // The variable belongs to the whole process, and children started by later tests would inherit
    // it.
    belvarion::test::setEnv ("BELVARION_FAKE_SCAN_WORKER_MARK", {});
    EXPECT_EQ (tripwire.opened().joinIntoString (", "), "") << "nothing opened a FIFO";
    EXPECT_FALSE (mark.exists()) << "no child was given any of them";
    EXPECT_FALSE (h.scanner->consumeLastScanWasInconclusive()) << "a refused bundle asks for no repeat";
    EXPECT_TRUE (h.logLines ("PLUGIN_SCAN unusable_bundle path=" + bundle ("FifoModule.vst3").getFullPathName()
                             + " code=vst3_module_not_regular").size() == 1);
    EXPECT_TRUE (ScanHarness::noZombie());
}

TEST (ScanWorker, TheSearchListsTheBundlesTheFormatPassesOverAndOpensNone)
{
    const auto folder = freshFolder ("search-unusable");
    const auto fifo = belvarion::test::makeFifo (folder.getChildFile ("Fifo.vst3"));
    // An empty folder is enough to be listed, since the search goes by the name and not by what
    // the bundle holds.
    ASSERT_TRUE (folder.getChildFile ("Good.vst3").createDirectory());
    belvarion::test::makeLink (folder.getChildFile ("Loop.vst3"), folder.getChildFile ("Loop.vst3"));
    belvarion::test::makeLink (folder.getChildFile ("Dangling.vst3"), folder.getChildFile ("nowhere"));
    belvarion::test::makeLink (folder.getChildFile ("maker/Deep.vst3"), folder.getChildFile ("nowhere"));
    // Inside a bundle is the bundle's business, and a linked folder is not walked again.
    belvarion::test::makeLink (folder.getChildFile ("Good.vst3/Contents/Inner.vst3"), folder.getChildFile ("nowhere"));
    // If this link were followed, "again/Deep.vst3" would turn up as a sixth entry.
    belvarion::test::makeLink (folder.getChildFile ("again"), folder.getChildFile ("maker"));
    const belvarion::test::FifoTripwire tripwire { fifo };

    InProcessWorker w;
    auto r = phaseRequest (phaseEnumeration, folder);
    // For a search the path is this fixed word, and the folder to walk travels in the payload
    // instead.
    r.path = "candidate-search";
    r.payload = makeSearchPathsElement ({ folder.getFullPathName() })->toString();
    const auto& result = w.run (r);
    ASSERT_EQ (result.getStringAttribute ("status"), "enumerated");

    juce::StringArray ids;

    // The ids are full paths; cutting the folder off leaves "maker/Deep.vst3", for example. An id
    // from outside the folder would become an empty string and spoil the comparison.
    for (auto* c : result.getChildByName ("CANDIDATES")->getChildIterator())
        ids.add (c->getStringAttribute ("id").fromFirstOccurrenceOf (folder.getFullPathName() + "/", false, false));

    EXPECT_EQ (sorted (ids), "Dangling.vst3\nFifo.vst3\nGood.vst3\nLoop.vst3\nmaker/Deep.vst3");
    EXPECT_TRUE (tripwire.opened().isEmpty());
}

TEST (ScanWorker, AModuleThatIsAFifoIsNeverOpened)
{
    const auto bundle = freshFolder ("worker-fifo").getChildFile ("Piped.vst3");
    const auto fifo = belvarion::test::makeFifo (moduleOf (bundle));
    ASSERT_NE (fifo, juce::File());
    const belvarion::test::FifoTripwire tripwire { fifo };

    InProcessWorker w;
    // The request goes straight to the worker, without the coordinator's preflight, so the refusal
    // has to come from the worker itself; hence the stage "inventory" here.
    const auto& result = w.run (phaseRequest (phaseVst3Inventory, bundle));
    EXPECT_EQ (result.getStringAttribute ("status"), "initialization_failure");
    EXPECT_EQ (result.getStringAttribute ("failureStage"), "inventory");
    EXPECT_TRUE (tripwire.opened().isEmpty()) << "the worker's loader was never handed the FIFO";
}

TEST (ScanCoordinator, AChildThatNeverOpensItsChannelCostsNoMoreThanTheDeadline)
{
    ScanHarness h;
    h.shortenDeadline();
    const auto script = h.reportFolder.getSiblingFile (h.reportFolder.getFileName() + "-mute.sh");
    // With exec the sleep replaces the shell, so the process that was started is the one that
    // sleeps and ending it leaves no second one behind. Its 60 seconds far outlast the time
    // allowed below.
    ASSERT_TRUE (script.replaceWithText ("#!/bin/sh\nexec sleep 60\n", false, false, "\n"));
    script.setExecutePermission (true);
    h.scanner->setWorkerExecutable (script);

    juce::OwnedArray<juce::PluginDescription> results;
    const auto started = juce::Time::getMillisecondCounterHiRes();
    EXPECT_TRUE (h.scanner->findPluginTypesFor (h.vst3, results, h.fakeBundle().getFullPathName()));
    // Measured around the scan call alone. The limit below is the deadline plus 4000 ms: 2500 for
    // ending the child and 1500 on top.
    const auto took = juce::Time::getMillisecondCounterHiRes() - started;

    const auto record = h.records().getLast();
    EXPECT_EQ (record["status"].toString(), "timeout");
    // The child never reported a call, so the timeout is put down to starting the worker and not
    // to a plug-in stage.
    EXPECT_EQ (record["failureStage"].toString(), "worker_startup");
    EXPECT_EQ (record["errorCode"].toString(), "timeout_" + juce::String (ScanHarness::shortDeadlineMs) + "ms");
    // The deadline, then ending the child (at most 2.5 s); the channel's own patience is 15 s.
    EXPECT_LT (took, (double) ScanHarness::shortDeadlineMs + 2500.0 + 1500.0);
    // Unlike a refused bundle, a timeout settles nothing about the plug-in, so the scan counts as
    // inconclusive.
    EXPECT_TRUE (h.scanner->consumeLastScanWasInconclusive());
    EXPECT_TRUE (ScanHarness::noZombie());
}

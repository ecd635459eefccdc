/*
 * Runs the scan against fixture plug-ins that work, crash, hang or throw. The coordinator tests go
 * through JUCE's directory scanner with child processes, then compare the known list, the
 * blacklist and the JSON report. The worker tests feed serialised requests to a worker inside this
 * process and read the XML messages it sends back. Between them they cover the path from the
 * folder search through class validation to the stored description.
 */
#include "ScanTestSupport.h"

#include <gtest/gtest.h>

using namespace BelvarionPluginScan;
using belvarion::test::ScanHarness;
using belvarion::test::fixture;
using belvarion::test::fixtureFolder;
using belvarion::test::InProcessWorker;
using belvarion::test::phaseRequest;
using belvarion::test::recordFor;


TEST (ScanCoordinator, TheKnownListKeepsTheWorkingFixturesAndBlocksOnlyTheCrasher)
{
    ScanHarness h;
    // The hanging fixture ends only through the deadline, so a short one keeps the test quick.
    h.shortenDeadline();
    // The list takes over ownership of the scanner below, so this plain pointer is what remains
    // for reading the report. It is valid as long as the list lives.
    auto* scanner = h.scanner.get();
    juce::KnownPluginList list;
    scanner->setKnownList (&list);
    list.setCustomScanner (std::move (h.scanner));

    // What an earlier version of the effect's bundle gave: a class that is gone and a file inside the bundle.
    // The rescan of the bundle must take both off the list.
    for (auto [staleName, stalePath] : { std::pair<const char*, juce::String> { "FixtureGone", fixture ("Effect").getFullPathName() },
                                         { "FixtureOld", fixture ("Effect").getChildFile ("Contents/old.so").getFullPathName() } })
    {
        juce::PluginDescription stale;
        stale.name = staleName;
        stale.pluginFormatName = "VST3";
        stale.fileOrIdentifier = stalePath;
        // JUCE compares path and both ids to find duplicates, so ids taken from the name keep
        // these entries distinct from the real classes of the bundle.
        stale.uniqueId = stale.deprecatedUid = (int) juce::String (staleName).hashCode();
        list.addType (stale);
    }

    const auto pedal = belvarion::test::freshFolder ("pedal").getChildFile ("dead-mans-pedal.txt");
    juce::PluginDirectoryScanner directory (list, h.vst3, juce::FileSearchPath (fixtureFolder().getFullPathName()),
                                            true, pedal, false);
    juce::String name;

    // The true means that files listed as up to date are skipped. The stale entry for the bundle
    // has no modification time set, so it doesn't match the file's and the bundle is scanned
    // again.
    while (directory.scanNextFile (true, name)) {}

    juce::StringArray listed;

    for (auto& d : list.getTypes())
        listed.add (d.name);

    listed.sort (false);
    // The hanging and the throwing fixture are missing here and also from the blacklist below: a
    // failure without a crash keeps a plug-in off the list but doesn't block it.
    EXPECT_EQ (listed.joinIntoString (","), "FixtureEffect,FixtureInstrument");

    for (auto& d : list.getTypes())
    {
        EXPECT_EQ (d.pluginFormatName, "VST3");
        EXPECT_EQ (d.isInstrument, d.name == "FixtureInstrument") << d.name;
    }

    EXPECT_EQ (list.getBlacklistedFiles().joinIntoString (","), fixture ("Crash").getFullPathName());

    // The report holds one JSON object on each line. The empty text after the last newline is left
    // out, as it would otherwise become an empty record.
    const auto records = [&]
    {
        juce::Array<juce::var> out;

        for (auto& line : juce::StringArray::fromLines (scanner->getReportWriter().getFile().loadFileAsString()))
            if (line.isNotEmpty())
                out.add (juce::JSON::parse (line));

        return out;
    }();

    const auto crash = recordFor (records, fixture ("Crash"), "vst3_class_validation");
    EXPECT_EQ (crash["status"].toString(), "crash");
    // The crash happens while the component is being created, so the last call begun is the one to
    // blame. The stack text repeats that stage because it is the crash file the dying worker
    // wrote.
    EXPECT_EQ (crash["failureStage"].toString(), "creation");
    EXPECT_EQ (crash["failureCall"].toString(), "VST3 IPluginFactory::createInstance(IComponent)");
    EXPECT_TRUE (crash["stack"].toString().startsWith ("signal=11\nstage=creation\n")) << crash["stack"].toString();

    const auto hang = recordFor (records, fixture ("Hang"), "vst3_class_validation");
    EXPECT_EQ (hang["status"].toString(), "timeout");
    EXPECT_EQ (hang["failureStage"].toString(), "activate");
    EXPECT_EQ (hang["failureCall"].toString(), "VST3 IComponent::setActive(true)");   // where prepareToPlay runs
    // The error code contains the deadline in force, so this also proves that the shortened one
    // was used.
    EXPECT_EQ (hang["errorCode"].toString(), "timeout_" + juce::String (ScanHarness::shortDeadlineMs) + "ms");

    const auto thrown = recordFor (records, fixture ("Throw"), "vst3_class_validation");
    EXPECT_EQ (thrown["status"].toString(), "plugin_internal_error");
    EXPECT_EQ (thrown["failureStage"].toString(), "activate");
    EXPECT_EQ (thrown["failureCall"].toString(), "VST3 IComponent::setActive(true)");
    // The text is the one a scoped diagnostic call sends when an exception leaves it, which is how
    // the stage and call of the throw are known.
    EXPECT_EQ (thrown["errorMessage"].toString(), "call unwound without reporting a result");

    const auto effect = recordFor (records, fixture ("Effect"), "vst3_class_validation");
    EXPECT_EQ (effect["status"].toString(), "loaded_success");
    EXPECT_EQ (effect["architecture"].toString(), "x86_64");
    // The record names the binary for this architecture inside the bundle, while the list and the
    // blacklist use the path of the bundle.
    EXPECT_EQ (effect["executablePath"].toString(),
               fixture ("Effect").getChildFile ("Contents/x86_64-linux/FixtureEffect.so").getFullPathName());

    // Closes the scan, and has to come before the question whether it was inconclusive and before
    // the search for the log line.
    scanner->scanFinished();
    EXPECT_TRUE (scanner->consumeLastScanWasInconclusive());   // the hang's time-out asks for a repeat
    EXPECT_EQ (h.logLines ("PLUGIN_SCAN finished format=VST3 report=").size(), 1);
    // Also covers the workers that crashed or ran into the deadline: each must have been reaped.
    EXPECT_TRUE (ScanHarness::noZombie());
}

// Walks through the rule for dropping earlier entries: same format, and either the same path or a
// path below the bundle.
TEST (ScanCoordinator, ARescannedPathLosesOnlyItsOwnEarlierDescriptions)
{
    const auto root = belvarion::test::freshFolder ("stale");
    const auto bundle = root.getChildFile ("Old.vst3");
    // The bundle is a real folder, but Old.so is never created and must still be removed, since a
    // file that has gone is the very reason for a stale entry.
    ASSERT_TRUE (bundle.getChildFile ("Contents").createDirectory());

    // The path that continues with "-copy" shares all characters of the bundle's path, so a plain
    // prefix comparison would remove it by mistake; a folder boundary has to follow.
    struct Case { const char* format; juce::String path; bool removed; };
    const Case cases[] = {
        { "VST3", bundle.getFullPathName(), true },                                          // the path itself
        { "VST3", bundle.getChildFile ("Contents/Old.so").getFullPathName(), true },          // inside the bundle
        { "AudioUnit", bundle.getFullPathName(), false },                                    // another format
        { "VST3", root.getChildFile ("Old.vst3-copy").getFullPathName(), false },             // a name that only starts alike
        { "VST3", root.getChildFile ("Other.vst3").getFullPathName(), false },                // another bundle
    };

    juce::KnownPluginList list;
    int index = 0;

    for (auto& c : cases)
    {
        juce::PluginDescription d;
        d.name = "P" + juce::String (index);
        d.pluginFormatName = c.format;
        d.fileOrIdentifier = c.path;
        // The name was built before this increment, so the first entry is P0 with id 1. Distinct
        // ids also keep the list from merging entries.
        d.uniqueId = d.deprecatedUid = ++index;
        list.addType (d);
    }

    // P0 and P1 go, which leaves the three rows marked false.
    EXPECT_EQ (BelvarionPluginScanner::removeStaleDescriptions (list, "VST3", bundle.getFullPathName()), 2);

    juce::StringArray kept;

    for (auto& d : list.getTypes())
        kept.add (d.name);

    kept.sort (false);
    EXPECT_EQ (kept.joinIntoString (","), "P2,P3,P4");

    // A file path (not a bundle folder) removes only its exact match.
    EXPECT_EQ (BelvarionPluginScanner::removeStaleDescriptions (list, "AudioUnit", bundle.getFullPathName()), 1);
    // The AudioUnit entry P2 went this time; P3 and P4 remain because their format and path both
    // differ.
    EXPECT_EQ (list.getNumTypes(), 2);
}

TEST (ScanCoordinator, TheCandidateSearchFindsEveryFixtureInAChild)
{
    ScanHarness h;
    std::atomic<bool> cancelled { false };
    juce::FileSearchPath path;
    path.add (fixtureFolder());
    // A folder that doesn't exist must not turn the whole search into an error.
    path.add (juce::File ("/definitely/not/here"));
    const auto r = searchPluginCandidates ("VST3", path, cancelled, 60000, juce::File (BELVARION_SCAN_TEST_WORKER));
    EXPECT_TRUE (r.error.isEmpty()) << r.error;

    juce::StringArray names;

    for (auto& c : r.candidates)
        names.add (juce::File (c).getFileName());

    // Sorted because the order in which the folders are walked is not part of the check.
    names.sort (false);
    // The fixtures that crash, hang or throw are found as well, as the search only collects
    // candidates and leaves judging them to validation.
    EXPECT_EQ (names.joinIntoString (","), "FixtureCrash.vst3,FixtureEffect.vst3,FixtureHang.vst3,"
                                           "FixtureInstrument.vst3,FixtureThrow.vst3");
    EXPECT_TRUE (ScanHarness::noZombie());
}

TEST (ScanWorker, PhaseResultsOfAWorkingEffect)
{
    // One worker serves all the requests of this test. Each result is held by reference and read
    // completely before the next request is run.
    InProcessWorker w;
    const auto bundle = fixture ("Effect");

    const auto& inventory = w.run (phaseRequest (phaseVst3Inventory, bundle));
    EXPECT_EQ (inventory.getStringAttribute ("status"), "inventoried");
    EXPECT_EQ (inventory.getStringAttribute ("failureStage"), "none");
    // One class is the audio processor and the other its controller.
    EXPECT_EQ (inventory.getIntAttribute ("classCount"), 2);

    // A module's controller class is not an audio processor: skipped without a failure.
    const auto controllerIndex = [&]
    {
        for (int i = 0; i < 2; ++i)
            if (w.run (phaseRequest (phaseVst3ClassValidation, bundle, i)).getStringAttribute ("status") == "class_skipped")
                return i;

        return -1;
    }();
    // Stops here on -1, since 1 - (-1) would ask for class 2, which doesn't exist. With a valid
    // index the subtraction picks the other class: 0 gives 1 and 1 gives 0.
    ASSERT_GE (controllerIndex, 0);

    const auto& validated = w.run (phaseRequest (phaseVst3ClassValidation, bundle, 1 - controllerIndex));
    EXPECT_EQ (validated.getStringAttribute ("status"), "loaded_success") << validated.toString();
    EXPECT_EQ (validated.getStringAttribute ("phase"), "vst3_class_validation");
    EXPECT_EQ (validated.getStringAttribute ("name"), "FixtureEffect");
    // Whether a VST3 plug-in has an editor can only be asked by making its view, which a scan does not do.
    EXPECT_FALSE (validated.hasAttribute ("editorAdvertised"));
    EXPECT_EQ (validated.getStringAttribute ("editorValidation"), "deferred_until_open");
    EXPECT_EQ (validated.getStringAttribute ("runtimeAcceptsMidi"), "0");
    EXPECT_EQ (validated.getStringAttribute ("runtimeInputChannels"), "2");
    EXPECT_EQ (validated.getStringAttribute ("runtimeOutputChannels"), "2");
    EXPECT_EQ (validated.getStringAttribute ("isInstrument"), "0");
    EXPECT_TRUE (validated.hasAttribute ("initializationTimeMs"));
    EXPECT_TRUE (validated.hasAttribute ("totalTimeMs"));
    // The stack belongs to crash records; a successful result must not carry one.
    EXPECT_FALSE (validated.hasAttribute ("stack"));

    // The description travels as a child element and has to survive the way back through
    // loadFromXml, or the plug-in could not be listed.
    auto* plugin = validated.getChildByName ("PLUGIN");
    ASSERT_NE (plugin, nullptr);
    juce::PluginDescription runtime;
    ASSERT_TRUE (runtime.loadFromXml (*plugin));
    EXPECT_EQ (runtime.fileOrIdentifier, bundle.getFullPathName());

    // Our own reading of the class gives the framework's identity of the plug-in.
    juce::OwnedArray<juce::PluginDescription> framework;
    // This loads the module into the test process itself, which is why it is done with the working
    // effect.
    juce::VST3PluginFormat vst3;
    vst3.findAllTypesForFile (framework, bundle.getFullPathName());
    ASSERT_EQ (framework.size(), 1);
    // isDuplicateOf compares the path and the ids but not the category, so that is checked on its
    // own in the next line.
    EXPECT_TRUE (runtime.isDuplicateOf (*framework[0]));
    EXPECT_EQ (runtime.category, framework[0]->category);

    const auto& discovered = w.run (phaseRequest (phaseDiscovery, bundle));
    EXPECT_EQ (discovered.getStringAttribute ("status"), "discovered");
    // Discovery counts one description for two classes, because the controller is no plug-in of
    // its own.
    EXPECT_EQ (discovered.getIntAttribute ("descriptionCount"), 1);
    EXPECT_EQ (discovered.getChildByName ("DESCRIPTIONS")->getNumChildElements(), 1);

    // Every progress message of a request comes before its result and names the request.
    const auto& last = w.run (phaseRequest (phaseValidation, bundle));
    EXPECT_EQ (last.getTagName(), "SCAN_RESULT");
    // A refused request is still answered with a SCAN_RESULT as its last message, but has no total
    // time.
    EXPECT_EQ (last.getStringAttribute ("errorCode"), "invalid_description");
    EXPECT_FALSE (last.hasAttribute ("totalTimeMs"));
}

TEST (ScanWorker, AnInstrumentClassReportsItsRuntimeRole)
{
    InProcessWorker w;
    const auto bundle = fixture ("Instrument");

    for (int i = 0; i < 2; ++i)
    {
        const auto& r = w.run (phaseRequest (phaseVst3ClassValidation, bundle, i));

        // The controller class takes no part in the role check, whichever index it has.
        if (r.getStringAttribute ("status") == "class_skipped")
            continue;

        EXPECT_EQ (r.getStringAttribute ("status"), "loaded_success") << r.toString();
        EXPECT_EQ (r.getStringAttribute ("runtimeAcceptsMidi"), "1");
        // No inputs together with MIDI is the pattern that marks an instrument; the effect above
        // reports 2 inputs and no MIDI.
        EXPECT_EQ (r.getStringAttribute ("runtimeInputChannels"), "0");
        EXPECT_EQ (r.getStringAttribute ("isInstrument"), "1");

        // Joined as stage/event, so that one text shows both that activation was reached and that
        // its call came back.
        juce::StringArray progress;

        for (auto* e : w.sent)
            if (e->hasTagName ("PROGRESS"))
                progress.add (e->getStringAttribute ("stage") + "/" + e->getStringAttribute ("event"));

        EXPECT_TRUE (progress.contains ("discovery_class/info"));
        EXPECT_TRUE (progress.contains ("activate/end"));
        // The coordinator side can treat the result as the end of a request only if no progress
        // message follows it.
        EXPECT_EQ (w.sent.getLast()->getTagName(), "SCAN_RESULT");
    }
}

TEST (ScanWorker, RejectedAndUnknownFormatRequestsAreAnsweredInOrder)
{
    InProcessWorker w;
    juce::MemoryBlock bad;
    // A block with nothing but protocol number 2. The temporary stream trims the block to these
    // four bytes when it is destroyed at the end of the statement.
    juce::MemoryOutputStream (bad, false).writeInt (2);
    auto unknown = phaseRequest (phaseDiscovery, fixture ("Effect"));
    unknown.format = "LADSPA";

    w.runRaw (bad);
    w.runRaw (serialiseRequest (unknown));
    // Both blocks are already waiting when the worker is pumped by hand, so one pass has to answer
    // them and keep their order.
    w.worker.handleAsyncUpdate();

    juce::OwnedArray<juce::XmlElement> results;

    for (auto* e : w.sent)
        if (e->hasTagName ("SCAN_RESULT"))
            results.add (new juce::XmlElement (*e));

    ASSERT_EQ (results.size(), 2);
    EXPECT_EQ (results[0]->getStringAttribute ("errorMessage"), "unsupported scanner protocol");
    // Decoding stopped at the protocol number, so the phase is just the request's initial value
    // and the token is empty.
    EXPECT_EQ (results[0]->getStringAttribute ("phase"), "discovery");
    EXPECT_EQ (results[0]->getStringAttribute ("token"), "");
    EXPECT_EQ (results[0]->getStringAttribute ("errorCode"), "invalid_request");
    // This request was decoded in full and failed later, when its format was looked up, so its own
    // token comes back.
    EXPECT_EQ (results[1]->getStringAttribute ("token"), unknown.token);
    EXPECT_EQ (results[1]->getStringAttribute ("failureStage"), "factory");
    EXPECT_EQ (results[1]->getStringAttribute ("errorCode"), "format_not_registered");
    EXPECT_EQ (results[1]->getStringAttribute ("errorMessage"), "format not registered in scanner worker");
}

TEST (ScanWorker, EnumerationIgnoresRelativeAndMissingFolders)
{
    InProcessWorker w;
    auto r = phaseRequest (phaseEnumeration, fixtureFolder());
    // The folders to search come from the payload, so the path is a mere label here.
    r.path = "candidate-search";
    r.payload = makeSearchPathsElement ({ "relative/folder", "/no/such/folder" })->toString();
    const auto& result = w.run (r);
    EXPECT_EQ (result.getStringAttribute ("status"), "enumerated");
    // The element is there even when neither folder could be searched, so a reader need not treat
    // that as a special case.
    ASSERT_NE (result.getChildByName ("CANDIDATES"), nullptr);

    // Well-formed XML with the wrong root element is an error, unlike a list whose folders are
    // unusable.
    r.payload = "<OTHER/>";
    const auto& invalid = w.run (r);
    EXPECT_EQ (invalid.getStringAttribute ("errorCode"), "invalid_paths");
    EXPECT_EQ (invalid.getStringAttribute ("errorMessage"), "Invalid plugin search paths");
}

// What the end of a scan tells the player about the bundles it could not use: every one of them named, with why,
// by name whatever order their scans ended in; and a page closed during a scan, beside a bundle whose module is a
// FIFO, that closes without waiting for the per-plug-in deadline.

#include "plugins/BelvarionPluginScanner.h"
#include "tests/support/HostileFiles.h"
#include "tests/ui/plugins/PluginPageTestSupport.h"
#include "ui/look/RoroVazuRozUder.h"

#include <dlfcn.h>
#include <zlib.h>

using namespace belvarion::test;
using namespace belvarion::test::pluginpage;

namespace
{
    juce::File scanFixture (const char* name)
    {
        return juce::File (BELVARION_SCAN_FIXTURE_DIR).getChildFile (juce::String ("Fixture") + name + ".vst3");
    }

    juce::File moduleInside (const juce::File& bundle)
    {
        return bundle.getChildFile ("Contents/x86_64-linux/" + bundle.getFileNameWithoutExtension() + ".so");
    }

    /** The page over the VST3 format and the folders given, its list served by the crash-isolated coordinator
        with the real worker, the Portuguese strings installed: as the plug-in manager scans. */
    struct ScanningPage
    {
        ScanningPage (const juce::StringArray& folders, int deadlineMs)
        {
            setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", reportFolder.getFullPathName());
            setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", "10000");
            setEnv ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", juce::String (deadlineMs));
            RoroVazuRozUder::installPortugueseStrings();

            rig.formats.addFormat (new juce::VST3PluginFormat());
            auto scanner = std::make_unique<BelvarionPluginScan::BelvarionPluginScanner>();
            scanner->setWorkerExecutable (juce::File (BELVARION_SCAN_TEST_WORKER));
            scanner->setKnownList (&rig.known);
            coordinator = scanner.get();
            rig.known.setCustomScanner (std::move (scanner));

            juce::StringArray stored;

            for (auto& f : folders)
                stored.add ("1|1|" + f);

            const auto defaults = juce::VST3PluginFormat().getDefaultLocationsToSearch();

            for (int i = 0; i < defaults.getNumPaths(); ++i)
                stored.add ("0|0|" + defaults[i].getFullPathName());

            rig.store ("belvarionPluginScanLocations", stored.joinIntoString ("\n"));
            rig.open().searchFunction = [] (const juce::String& format, const juce::FileSearchPath& paths,
                                            const std::atomic<bool>& cancelled)
            {
                return BelvarionPluginScan::searchPluginCandidates (format, paths, cancelled, 120000,
                                                                    juce::File (BELVARION_SCAN_TEST_WORKER));
            };
        }

        ~ScanningPage()
        {
            rig.page.reset();
            juce::LocalisedStrings::setCurrentMappings (nullptr);
            setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});
            setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", {});
            setEnv ("BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS", {});
        }

        /** The paths the report has a record for. */
        juce::StringArray reportedPaths() const
        {
            juce::StringArray paths;

            for (auto& line : juce::StringArray::fromLines (coordinator->getReportWriter().getFile().loadFileAsString()))
                if (auto path = juce::JSON::parse (line)["path"].toString(); path.isNotEmpty())
                    paths.addIfNotAlreadyThere (path);

            return paths;
        }

        juce::File reportFolder = freshFolder ("scan-report");
        PageRig rig { false, true, false };
        BelvarionPluginScan::BelvarionPluginScanner* coordinator = nullptr;
    };

    juce::String textLines (std::initializer_list<const char*> utf8)
    {
        juce::StringArray out;

        for (auto* line : utf8)
            out.add (juce::String::fromUTF8 (line));

        return out.joinIntoString ("\n");
    }
}

TEST (PluginScanProblems, EveryBundleTheScanCouldNotUseIsNamedWithWhy)
{
    // Twelve bundles that give nothing and one that works. The fixtures take part through links to their bundles.
    const auto folder = freshFolder ("broken-vst3");
    const auto bundle = [&folder] (const char* name) { return folder.getChildFile (juce::String (name) + ".vst3"); };

    for (auto* name : { "Effect", "Crash", "Hang", "Throw" })
        makeLink (bundle ((juce::String ("Fixture") + name).toRawUTF8()), scanFixture (name));

    ASSERT_TRUE (bundle ("Empty").createDirectory());
    ASSERT_TRUE (moduleInside (bundle ("Garbage")).create());
    ASSERT_TRUE (moduleInside (bundle ("Garbage")).replaceWithText ("not a library at all"));

    juce::MemoryBlock library;
    ASSERT_TRUE (moduleInside (scanFixture ("Effect")).loadFileAsData (library));
    ASSERT_TRUE (moduleInside (bundle ("Truncated")).create());
    ASSERT_TRUE (moduleInside (bundle ("Truncated")).replaceWithData (library.getData(), 4096));

    // A real library that is no plug-in: it loads, and has no factory.
    Dl_info zlib {};
    ASSERT_NE (::dladdr (reinterpret_cast<void*> (&zlibVersion), &zlib), 0);
    ASSERT_TRUE (moduleInside (bundle ("NoFactory")).getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (juce::String::fromUTF8 (zlib.dli_fname)).copyFileTo (moduleInside (bundle ("NoFactory"))));

    makeLink (bundle ("Loop"), bundle ("Loop"));
    makeLink (bundle ("Dangling"), folder.getChildFile ("unmounted/Dangling.vst3"));
    const auto fifo = makeFifo (moduleInside (bundle ("FifoModule")));
    ASSERT_NE (fifo, juce::File());
    ASSERT_TRUE (moduleInside (bundle ("FolderModule")).createDirectory());
    ASSERT_TRUE (bundle ("Plain").replaceWithText ("a file named like a bundle"));

    // Far above what reaching the hanging call takes on a busy machine, far below the user's floor.
    ScanningPage s ({ folder.getFullPathName() }, 5000);
    const FifoTripwire tripwire { fifo };
    auto& page = *s.rig.page;

    page.scanNow();
    ASSERT_TRUE (s.rig.waitForBatch (180000));
    ASSERT_TRUE (pumpUntil ([&s] { return ! s.rig.alerts.empty(); }, 5000));

    EXPECT_EQ (page.getStatusText(), "Concluido - 1 plugin(s) novo(s)");
    ASSERT_EQ (s.rig.alerts.size(), 1u);
    EXPECT_EQ (s.rig.alerts[0].title, juce::String::fromUTF8 ("Escaneamento concluído"));
    EXPECT_EQ (s.rig.alerts[0].text, textLines ({
        "Falhas isoladas (crash, timeout ou incompatibilidade). O motivo exato foi salvo em ~/.config/Belvarion/PluginScan:",
        "",
        "FixtureCrash.vst3 — crash em VST3 IPluginFactory::createInstance(IComponent)",
        "Truncated.vst3 — crash em VST3 load module",
        "",
        "Plugins recusados na validação. Consulte etapa, chamada, código e stack no relatório de scan:",
        "",
        "Dangling.vst3 — link quebrado ou em laço",
        "Empty.vst3 — pacote sem módulo",
        "FifoModule.vst3 — o módulo não é um arquivo comum (FIFO)",
        "FixtureHang.vst3 — timeout em VST3 IComponent::setActive(true)",
        "FixtureThrow.vst3 — falha em VST3 IComponent::setActive(true)",
        "FolderModule.vst3 — o módulo não é um arquivo comum (pasta)",
        "Garbage.vst3 — o módulo não carregou",
        "Loop.vst3 — link quebrado ou em laço",
        "NoFactory.vst3 — o módulo não tem fábrica de plugins",
        "Plain.vst3 — o módulo não carregou" }));

    // The report where the box sends the player has a record of each of them.
    const auto reported = s.reportedPaths();

    for (auto* name : { "FixtureCrash", "FixtureHang", "FixtureThrow", "Empty", "Garbage", "Truncated", "NoFactory",
                        "Loop", "Dangling", "FifoModule", "FolderModule", "Plain" })
        EXPECT_TRUE (reported.contains (bundle (name).getFullPathName())) << name;

    EXPECT_TRUE (tripwire.opened().isEmpty()) << "the FIFO was never opened, by the page's threads or by a worker";
    EXPECT_EQ (workerLeft(), "");
}

TEST (PluginScanProblems, TheBoxListsItsFilesByNameWhateverOrderTheScansEndIn)
{
    // The fake format scans the candidates in the order given: the reverse of the names' order, cases mixed.
    PageRig rig;
    rig.store ("belvarionPluginScanLocations", "1|1|/srv/on");
    const juce::StringArray crashing { "/srv/on/Zulu.vst3", "/srv/on/bravo.vst3" };
    rig.known.setCustomScanner (std::make_unique<CrashingFilesScanner> (crashing));
    const juce::StringArray order { "/srv/on/Zulu.vst3", "/srv/on/yankee.vst3", "/srv/on/Plug 10.vst3",
                                    "/srv/on/Plug 9.vst3", "/srv/on/bravo.vst3", "/srv/on/Alfa.vst3" };
    rig.answerSearches ([order] (const juce::String&) { return BelvarionPluginScan::CandidateSearchResult { order, {} }; });
    auto& page = rig.open();
    page.getListScanner().takeProblemReasons = []
    {
        return std::map<juce::String, juce::String> { { "/srv/on/Zulu.vst3", "crash em VST3 load module" },
                                                      { "/srv/on/Alfa.vst3", "timeout em VST3 IComponent::initialize" } };
    };

    page.scanNow();
    ASSERT_TRUE (rig.waitForBatch());
    ASSERT_TRUE (pumpUntil ([&rig] { return ! rig.alerts.empty(); }, 5000));

    EXPECT_EQ (rig.vst3->scannedFiles().joinIntoString (","), "/srv/on/yankee.vst3,/srv/on/Plug 10.vst3,/srv/on/Plug 9.vst3,"
                                                               "/srv/on/Alfa.vst3")
        << "scanned in the order found (the crashers never reach the format)";
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].text, textLines ({
        "The following files encountered fatal errors during validation:",
        "",
        "bravo.vst3",
        "Zulu.vst3 — crash em VST3 load module",
        "",
        "The following files appeared to be plugin files, but failed to load correctly:",
        "",
        "Alfa.vst3 — timeout em VST3 IComponent::initialize",
        "Plug 9.vst3",
        "Plug 10.vst3",
        "yankee.vst3" }));
}

TEST (PluginScanProblems, ClosingThePageDuringAScanBesideAFifoModuleEndsWithinTheDeadline)
{
    // The bundle whose module is a FIFO comes first (its folder is searched first), the hang after it.
    const auto first = freshFolder ("close-first");
    const auto second = freshFolder ("close-second");
    const auto fifo = makeFifo (moduleInside (first.getChildFile ("Piped.vst3")));
    ASSERT_NE (fifo, juce::File());
    makeLink (second.getChildFile ("FixtureHang.vst3"), scanFixture ("Hang"));

    // A reader that waits on the FIFO is let go after a while, so that a page that would wait forever fails the
    // test instead of hanging it; a page that never opens it needs no rescue.
    FifoRescue rescue (fifo, 3000);
    constexpr int deadlineMs = 10000;
    ScanningPage s ({ first.getFullPathName(), second.getFullPathName() }, deadlineMs);

    s.rig.page->scanNow();
    ASSERT_TRUE (pumpUntil ([&s]
    {
        return s.rig.log.countContaining ("call=\"VST3 IComponent::setActive(true)\" event=begin success=1 code=0 elapsedMs=0 "
                                          "detail=\"FixtureHang\"") > 0;
    }, 60000)) << "the hanging fixture reached its hanging call";

    s.rig.page.reset();
    rescue.finished();

    EXPECT_EQ (s.rig.log.countContaining ("PLUGIN_SCAN result status=timeout"), 0)
        << "closing waited for the hang's own deadline instead of stopping it";
    EXPECT_FALSE (rescue.hadToRescue()) << "nothing waited on the FIFO";
    EXPECT_EQ (workerLeft(), "");
    EXPECT_EQ (s.rig.log.countContaining ("PLUGIN_SCAN unusable_bundle path=" + first.getChildFile ("Piped.vst3").getFullPathName()), 1);
}

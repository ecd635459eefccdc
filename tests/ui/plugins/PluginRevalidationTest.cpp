// Revalidating disabled plug-ins: what passes leaves the quarantine in the save that ends the batch, what crashes
// again or stays unclaimed stays, and every failure on the way (backup, save, cancel, closing) releases nothing.

#include "tests/ui/plugins/PluginPageTestSupport.h"

#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::pluginpage;

namespace
{
    // Puts a folder where the settings file was, so a later save cannot write there. The stored
    // settings are lost in the process, so copy the file first if the test still needs them.
    void breakSavingOf (const juce::File& settingsFile)
    {
        settingsFile.deleteFile();
        settingsFile.createDirectory();
    }

    /** UTF-16 little-endian with a byte-order mark, lines joined by CR LF. */
    juce::MemoryBlock utf16Lines (const juce::StringArray& lines)
    {
        // The stream writes straight into this block; false makes it start from the beginning
        // instead of appending.
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        out.writeByte ((char) 0xff);
        out.writeByte ((char) 0xfe);
        const auto text = lines.joinIntoString ("\r\n");

        // Writes one 16-bit unit for each character, low byte first: 'A' (0x41) becomes 41 00.
        // This holds for characters up to U+FFFF, which covers the ASCII paths used here; anything
        // higher would need a surrogate pair.
        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            out.writeShort ((short) *p);

        // The stream may have grown the block beyond what was written. Flushing trims it to the
        // real length, without which the byte comparison could fail on spare bytes at the end.
        out.flush();
        return bytes;
    }

    // A file that cannot be read gives an empty block. That cannot equal the expected bytes, which
    // start with a byte-order mark, so a missing backup fails the comparison.
    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }
}

TEST (PluginRevalidation, PassesLeaveCrashesAndUnclaimedStayAndTheOrderKeepsThemOutUntilSaved)
{
    PageRig rig;
    const auto good = describe ("Good", "Acme", "VST3", "/p/Good.vst3");
    // The fake format knows this file and no other, so Good is the one entry that can pass.
    rig.vst3->put (good.fileOrIdentifier, good);
    rig.known.setCustomScanner (std::make_unique<CrashingFilesScanner> (juce::StringArray ("/p/Crash.vst3")));
    rig.known.addToBlacklist ("/p/Crash.vst3");
    // With the blacklisted Crash this makes four entries, but the set expected below has three:
    // the AudioUnit identifier is dropped.
    rig.quarantine = { "/p/Good.vst3", "/p/Nothing.xyz", "AudioUnit:Mixers/aumx,mcmx,appl" };
    // Left over from an earlier scan, as it were. The check near the end expects the file to be
    // empty.
    rig.problemList().replaceWithText ("/p/Good.vst3");
    auto& page = rig.open();

    ASSERT_TRUE (page.revalidateDisabledPlugins ({}));

    // Before anything was scanned: the backup holds the set, the stored quarantine holds it, and only then were
    // the files released in memory.
    const juce::StringArray set { "/p/Good.vst3", "/p/Nothing.xyz", "/p/Crash.vst3" };
    // Compared as bytes, not as text, so that the encoding, the byte-order mark and the CR LF line
    // ends are checked too.
    EXPECT_EQ (bytesOf (rig.folder.getChildFile ("PluginsDesativados-antes-da-revalidacao.txt")), utf16Lines (set));
    EXPECT_EQ (rig.onDisk()->getValue ("pluginBlacklistMigrationQuarantine"), set.joinIntoString ("\n"));
    EXPECT_TRUE (rig.onDisk()->getBoolValue ("pluginBlacklistMigrationBackupsReady"));
    EXPECT_TRUE (rig.known.getBlacklistedFiles().isEmpty());
    EXPECT_TRUE (page.isRevalidationActive());
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN user_revalidate_disabled count=3"), 1);
    // No format claims the .xyz file, so it is logged and not scanned. It counts among the three
    // but stays quarantined, since nothing has shown that it works.
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN quarantine_unmatched count=1 ids=/p/Nothing.xyz"), 1);

    ASSERT_TRUE (rig.waitForBatch());

    // Good has left; the other two keep the order they had in the set.
    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), "/p/Nothing.xyz|/p/Crash.vst3");
    EXPECT_EQ (rig.known.getBlacklistedFiles().joinIntoString ("|"), "/p/Crash.vst3") << "it crashed again";
    EXPECT_EQ (rig.known.getNumTypes(), 1);
    EXPECT_EQ (page.getStatusText(), "Concluido - 1 plugin(s) novo(s)");
    EXPECT_EQ (rig.batchResults, std::vector<bool> { false }) << "two stay disabled";
    EXPECT_FALSE (page.isRevalidationActive());
    EXPECT_EQ (rig.problemList().loadFileAsString(), "") << "the old problem list was emptied; the scans left nothing in it";
    // Three in the set less one unclaimed leaves two files, Good and Crash. Each is handed over on
    // its own, hence two equal lines with count=1 and not one with count=2.
    EXPECT_EQ (rig.log.startingWith ("PLUGIN_SCAN explicit_revalidation").joinIntoString ("\n"),
               "PLUGIN_SCAN explicit_revalidation format=VST3 count=1\nPLUGIN_SCAN explicit_revalidation format=VST3 count=1");

    const auto disk = rig.onDisk();
    EXPECT_EQ (disk->getValue ("pluginBlacklistMigrationQuarantine"), "/p/Nothing.xyz\n/p/Crash.vst3");
    // Stays true while something is still quarantined; the next test empties the quarantine and
    // finds it false.
    EXPECT_TRUE (disk->getBoolValue ("pluginBlacklistMigrationPending"));
    // Rebuilds the list from the settings on disk, which shows that Good was saved and not merely
    // added in memory.
    juce::KnownPluginList stored;
    stored.recreateFromXml (*disk->getXmlValue ("pluginList"));
    EXPECT_EQ (stored.getNumTypes(), 1);
}

TEST (PluginRevalidation, ThreeThatComeBackCountAsNewAndEmptyTheQuarantine)
{
    PageRig rig;

    // Each plug-in is already a known type as well as quarantined. If those types stayed in the
    // list, the scan would find nothing new; removing them first takes the count from 3 to 0 and
    // back to 3.
    for (auto name : { "A", "B", "C" })
    {
        const auto d = describe (name, "Acme", "VST3", juce::String ("/p/") + name + ".vst3");
        rig.known.addType (d);
        rig.vst3->put (d.fileOrIdentifier, d);
        rig.quarantine.add (d.fileOrIdentifier);
    }

    // The batch runs on its own thread: held at its first file, it cannot have counted any type back yet.
    rig.vst3->gatedFile = "/p/A.vst3";
    auto& page = rig.open();
    ASSERT_TRUE (page.revalidateDisabledPlugins ({}));
    // wait (0) polls the event without blocking, so pumpUntil can keep delivering messages while
    // the scan thread gets to the gate.
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.vst3->gateReached.wait (0); }, 5000));
    EXPECT_EQ (rig.known.getNumTypes(), 0) << "their types leave before the batch counts";
    rig.vst3->gate.signal();
    ASSERT_TRUE (rig.waitForBatch());

    EXPECT_EQ (page.getStatusText(), "Concluido - 3 plugin(s) novo(s)");
    EXPECT_TRUE (rig.quarantine.isEmpty());
    EXPECT_EQ (rig.batchResults, std::vector<bool> { true });
    const auto disk = rig.onDisk();
    EXPECT_EQ (disk->getIntValue ("pluginBlacklistSemanticsVersion"), 3);
    // The fallback is true, so a missing key fails the check just as a stored true does.
    EXPECT_FALSE (disk->getBoolValue ("pluginBlacklistMigrationPending", true));
}

TEST (PluginRevalidation, NothingDisabledStartsNoScan)
{
    PageRig rig;
    auto& page = rig.open();

    // An empty set counts as success. The batch result is already there when the call returns,
    // with no messages pumped, and no backup is written.
    EXPECT_TRUE (page.revalidateDisabledPlugins ({}));
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN user_revalidate_disabled count=0"), 1);
    EXPECT_EQ (rig.batchResults, std::vector<bool> { true });
    EXPECT_FALSE (page.isBatchRunning());
    EXPECT_FALSE (rig.folder.getChildFile ("PluginsDesativados-antes-da-revalidacao.txt").exists());
}

TEST (PluginRevalidation, EachFailureBeforeTheReleaseKeepsEverythingDisabled)
{
    // Each case breaks one step that comes before the release: writing the backup, or saving the
    // quarantine.
    struct Case
    {
        const char* what;
        std::function<void (PageRig&)> breakIt;
        const char* log;
        const char* text;
    };

    const Case cases[] = {
        { "backup", [] (PageRig& r)
          {
              // A folder with something in it where the backup should go: it can be neither replaced nor removed.
              r.folder.getChildFile ("PluginsDesativados-antes-da-revalidacao.txt").getChildFile ("kept").create();
          },
          "PLUGIN_SCAN revalidate_failed reason=backup_write",
          "Não foi possível criar a cópia de segurança da lista de plugins desativados. Nenhum plugin foi liberado." },
        { "save", [] (PageRig& r) { breakSavingOf (r.settingsFile()); },
          "PLUGIN_SCAN revalidate_failed reason=quarantine_persist",
          "Não foi possível gravar a quarentena de plugins. Nenhum plugin foi liberado; verifique o espaço e as permissões da pasta de configuração." },
    };

    for (auto& c : cases)
    {
        PageRig rig;
        const auto d = describe ("Echo", "Acme", "VST3", "/p/Echo.vst3");
        rig.known.addType (d);
        rig.known.addToBlacklist ("/p/Old.vst3");
        rig.quarantine = { "/p/Echo.vst3" };
        auto& page = rig.open();
        // Done after the page has opened, so the opening itself works with an intact folder and
        // the failure falls in the revalidation.
        c.breakIt (rig);

        EXPECT_FALSE (page.revalidateDisabledPlugins ({})) << c.what;
        EXPECT_EQ (rig.log.countContaining (c.log), 1) << c.what;
        ASSERT_EQ (rig.alerts.size(), 1u) << c.what;
        EXPECT_EQ (rig.alerts[0].title, juce::String::fromUTF8 ("Não foi possível revalidar")) << c.what;
        EXPECT_EQ (rig.alerts[0].text, juce::String::fromUTF8 (c.text)) << c.what;
        // The next three checks cover what a release would change: the known type, the blacklist
        // and the quarantine. The last uses contains(), so it leaves open whether Old.vst3 has
        // joined the quarantine by then.
        EXPECT_EQ (rig.known.getNumTypes(), 1) << c.what;
        EXPECT_EQ (rig.known.getBlacklistedFiles().joinIntoString ("|"), "/p/Old.vst3") << c.what;
        EXPECT_TRUE (rig.quarantine.contains ("/p/Echo.vst3")) << c.what;
        EXPECT_FALSE (page.isBatchRunning()) << c.what;
    }
}

TEST (PluginRevalidation, AFailedSaveAtTheEndPutsTheSetBackAndSaysSo)
{
    PageRig rig;
    const auto echo = describe ("Echo", "Acme", "VST3", "/p/Echo.vst3");
    rig.vst3->put (echo.fileOrIdentifier, echo);
    // Holds the scan at this file, which gives the test a fixed point after the first save and
    // before the final one.
    rig.vst3->gatedFile = echo.fileOrIdentifier;
    rig.quarantine = { "/p/Echo.vst3" };
    auto& page = rig.open();

    ASSERT_TRUE (page.revalidateDisabledPlugins ({}));
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.vst3->gateReached.wait (0); }, 5000));

    // The last state that could be saved: the set still quarantined.
    const auto lastSaved = rig.folder.getChildFile ("last-saved.settings");
    // Must come before breakSavingOf(), which deletes the file being copied.
    ASSERT_TRUE (rig.settingsFile().copyFileTo (lastSaved));
    breakSavingOf (rig.settingsFile());
    rig.vst3->gate.signal();
    ASSERT_TRUE (rig.waitForBatch());

    // Echo passed its scan, but releasing it in memory alone would disagree with the stored
    // settings, so the whole set returns to the quarantine.
    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), "/p/Echo.vst3") << "it passed, but nothing unsaved is released";
    ASSERT_EQ (rig.alerts.size(), 1u);
    EXPECT_EQ (rig.alerts[0].title, "Plugins continuam protegidos");
    EXPECT_EQ (rig.alerts[0].text, juce::String::fromUTF8 ("A validação terminou, mas o resultado não pôde ser gravado. Os plugins permanecem desativados para não serem liberados sem segurança."));
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN quarantine_persist_failed during=batch_finish"), 1);
    EXPECT_EQ (rig.batchResults, std::vector<bool> { false });
    // Read from the copy, because a folder now stands where the settings file was. It shows that a
    // restart from the last good save would still find Echo disabled.
    EXPECT_EQ (juce::PropertiesFile (lastSaved, PageRig::options()).getValue ("pluginBlacklistMigrationQuarantine"), "/p/Echo.vst3");
}

TEST (PluginRevalidation, ACancelledRevalidationReleasesNothing)
{
    PageRig rig;
    const auto echo = describe ("Echo", "Acme", "VST3", "/p/Echo.vst3");
    rig.vst3->put (echo.fileOrIdentifier, echo);
    rig.vst3->gatedFile = echo.fileOrIdentifier;
    rig.quarantine = { "/p/Echo.vst3" };
    auto& page = rig.open();

    ASSERT_TRUE (page.revalidateDisabledPlugins ({}));
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.vst3->gateReached.wait (0); }, 5000));
    // While a batch runs, this button cancels it and the page stays open. The click is posted, so
    // it must be pumped before the gate opens; otherwise the scan could finish first and release
    // Echo.
    page.closeButton.triggerClick();
    pumpMessages (30);
    rig.vst3->gate.signal();
    ASSERT_TRUE (rig.waitForBatch());

    EXPECT_EQ (page.getStatusText(), "Escaneamento cancelado");
    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), "/p/Echo.vst3");
    EXPECT_EQ (rig.onDisk()->getValue ("pluginBlacklistMigrationQuarantine"), "/p/Echo.vst3");
    EXPECT_EQ (rig.batchResults, std::vector<bool> { false });
}

TEST (PluginRevalidation, ClosingThePageDuringARevalidationPutsItsSetBack)
{
    PageRig rig;
    const auto echo = describe ("Echo", "Acme", "VST3", "/p/Echo.vst3");
    rig.vst3->put (echo.fileOrIdentifier, echo);
    rig.vst3->gatedFile = echo.fileOrIdentifier;
    // Echo starts in the blacklist alone, so finding it in the quarantine at the end means the
    // revalidation put it there.
    rig.known.addToBlacklist ("/p/Echo.vst3");
    auto& page = rig.open();

    ASSERT_TRUE (page.revalidateDisabledPlugins ({}));
    ASSERT_TRUE (pumpUntil ([&rig] { return rig.vst3->gateReached.wait (0); }, 5000));
    rig.quarantine.clear();   // as if something had emptied it meanwhile

    // The closing page waits for its scan, which the fake format lets go a moment later.
    std::thread release ([&rig] { juce::Thread::sleep (200); rig.vst3->gate.signal(); });
    // Destroying the page blocks this thread until the scan ends, so the gate has to be opened
    // from another one. Signalling after this line would leave both waiting for each other.
    rig.page.reset();
    // The thread uses the rig by reference, so it has to finish before the rig is destroyed.
    release.join();

    // The list was cleared above, so the entry can come only from what the page itself remembered
    // of the running set.
    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), "/p/Echo.vst3");
    EXPECT_EQ (rig.onDisk()->getValue ("pluginBlacklistMigrationQuarantine"), "/p/Echo.vst3");
    EXPECT_TRUE (rig.onDisk()->getBoolValue ("pluginBlacklistMigrationPending"));
}

TEST (PluginRevalidation, OneCardsMenuRevalidatesTheWholeDisabledSet)
{
    PageRig rig;
    rig.quarantine = { "/p/A.vst3" };
    rig.known.addToBlacklist ("/p/B.vst3");
    rig.known.addToBlacklist ("/p/C.vst3");
    auto& page = rig.open();

    // The cards show the quarantined A together with the blacklisted B and C, so index 1 below is
    // B.
    ASSERT_EQ (visibleNames (page).joinIntoString (","), "A,B,C");
    page.showPluginMenu (1);
    ASSERT_EQ (rig.menuChoices.size(), 1u);
    // Runs the captured menu callback as if its item 1 had been chosen. The menu belongs to B, yet
    // the log must count three.
    rig.menuChoices[0] (1);

    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN user_revalidate_disabled count=3"), 1);
    EXPECT_TRUE (rig.known.getBlacklistedFiles().isEmpty()) << "every blacklisted entry of the set is let go for its scan";
    ASSERT_TRUE (rig.waitForBatch());
    EXPECT_EQ (rig.vst3->scannedFiles().joinIntoString ("|"), "/p/A.vst3|/p/B.vst3|/p/C.vst3");
}

TEST (PluginRevalidation, InconclusiveScansKeepTheirFilesQuarantined)
{
    PageRig rig;
    const auto echo = describe ("Echo", "Acme", "VST3", "/p/Echo.vst3");
    rig.vst3->put (echo.fileOrIdentifier, echo);
    rig.quarantine = { "/p/Echo.vst3" };
    auto& page = rig.open();
    // Reports every scan as inconclusive. It is set before the batch starts, and the format does
    // know Echo, so this flag is what keeps the file quarantined.
    page.getListScanner().takeInconclusiveFlag = [] { return true; };

    ASSERT_TRUE (page.revalidateDisabledPlugins ({}));
    ASSERT_TRUE (rig.waitForBatch());

    EXPECT_EQ (rig.quarantine.joinIntoString ("|"), "/p/Echo.vst3");
    EXPECT_EQ (rig.log.countContaining ("PLUGIN_SCAN scan_inconclusive retry_count=1"), 1);
    EXPECT_EQ (rig.batchResults, std::vector<bool> { false });
}

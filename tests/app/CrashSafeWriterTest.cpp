// The crash-safe writers killed at every step of their write: a second process runs the writer and stops before
// its n-th file call (open, write, truncate, sync, close, rename, unlink), this process kills it with SIGKILL and
// reads the file back. It holds the old content or the new one, byte for byte: never a mix, never nothing. The
// MIDI map pair is four files written in one transaction: after a killed save, the next start of the MIDI side
// finishes or undoes it, and the four files are then all old or all new. A service session's import replaces the
// chain, the scenes file and the scene pages: after a killed import the next start finds all three of one session.

#include "app/ServiceSessionLeftovers.h"
#include "app/StaleTemporaryFiles.h"
#include "app/BootRecovery.h"
#include "engine/content/TimbreLibrary.h"
#include "midi/MidiMapDurableFiles.h"
#include "tests/app/SessionImportFixture.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/Mutation.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace belvarion::test;

namespace
{
    struct Writer
    {
        const char* name;
        std::function<juce::File (const juce::File& folder)> target;
    };

    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    /** The helper loaded once; every write runs in a process of its own forked from it, which is a start of the
        helper without loading it again (see WriteStepHelper.cpp). */
    class WriteProcesses
    {
    public:
        WriteProcesses()
        {
            commands = freshFolder ("write-steps").getChildFile ("commands");

            if (::mkfifo (commands.getFullPathName().toRawUTF8(), 0600) != 0
                || ! helper.start ({ BELVARION_WRITE_STEP_HELPER, "zygote", commands.getFullPathName() }))
                return;

            // Opening blocks until the helper has opened its end.
            fd = ::open (commands.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        }

        ~WriteProcesses()
        {
            if (fd >= 0)
                ::close (fd);

            helper.waitForExit (waitBoundMs);
        }

        /** What a write that ran to its end said: whether it ended, the steps it took and whether it succeeded. */
        struct Run
        {
            bool ended = false, ok = false;
            int steps = -1;
        };

        /** Runs the writer to its end; with `sizeLimit`, no file may grow past that many bytes while it writes. */
        Run run (const char* writer, const juce::File& target, const char* variant, juce::int64 sizeLimit = 0)
        {
            Run r;

            if (! send (writer, target, 0, variant, sizeLimit))
                return r;

            juce::String line;

            while (helper.readLine (line, waitBoundMs))
            {
                if (line.startsWith ("DONE "))
                {
                    const auto parts = juce::StringArray::fromTokens (line, " ", "");
                    r.steps = parts[1].getIntValue();
                    r.ok = parts[2] == "1";
                }
                else if (line.startsWith ("EXIT "))
                {
                    const auto parts = juce::StringArray::fromTokens (line, " ", "");
                    r.ended = parts[2] == "0" && parts[3] == "0" && r.steps >= 0;
                    return r;
                }
            }

            return r;
        }

        /** Runs the writer to its end; the number of steps it took, or -1. */
        int runToTheEnd (const char* writer, const juce::File& target, const char* variant)
        {
            const auto r = run (writer, target, variant);
            return r.ended && r.ok ? r.steps : -1;
        }

        /** Runs the writer, kills its process with SIGKILL when it stops before step `stop`, and waits for it to
            be gone. */
        void killAtStep (const char* writer, const juce::File& target, int stop, const char* variant)
        {
            ASSERT_TRUE (send (writer, target, stop, variant));
            juce::StringArray seen;
            pid_t pid = -1;
            bool stopped = false;
            juce::String line;

            while ((pid <= 0 || ! stopped) && helper.readLine (line, waitBoundMs))
            {
                seen.add (line);

                if (line.startsWith ("PID "))
                    pid = (pid_t) line.substring (4).getIntValue();
                else if (line.startsWith ("STEP " + juce::String (stop) + " "))
                    stopped = true;
                else if (line.startsWith ("EXIT ") || line.startsWith ("DONE "))
                    break;
            }

            ASSERT_TRUE (pid > 0 && stopped) << seen.joinIntoString ("\n").toStdString();
            ASSERT_EQ (::kill (pid, SIGKILL), 0);
            seen.clear();
            ASSERT_TRUE (helper.waitForLineContaining ("EXIT " + juce::String ((int) pid) + " ", waitBoundMs, &seen));
            EXPECT_EQ (seen[seen.size() - 1], "EXIT " + juce::String ((int) pid) + " " + juce::String (SIGKILL) + " -1");
        }

    private:
        bool send (const char* writer, const juce::File& target, int stop, const char* variant, juce::int64 sizeLimit = 0)
        {
            const auto text = juce::String (writer) + "\t" + target.getFullPathName() + "\t" + juce::String (stop) + "\t"
                              + variant + (sizeLimit > 0 ? "\t" + juce::String (sizeLimit) : juce::String()) + "\n";
            const auto* bytes = text.toRawUTF8();
            const auto size = std::strlen (bytes);
            return fd >= 0 && ::write (fd, bytes, size) == (ssize_t) size;
        }

        juce::File commands;
        ChildRunner helper;
        int fd = -1;
    };

    /** The target and the temporary files a killed write left beside it. */
    void removeEverythingBeside (const juce::File& target)
    {
        for (const auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                         target.getFileNameWithoutExtension() + "*"))
            f.deleteFile();
    }

    /** Every file of a folder with its bytes. */
    struct FolderState
    {
        std::map<juce::String, juce::MemoryBlock> files;

        static FolderState of (const juce::File& folder)
        {
            FolderState s;

            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
                s.files[f.getFileName()] = bytesOf (f);

            return s;
        }

        void putBackInto (const juce::File& folder) const
        {
            for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
                f.deleteFile();

            for (const auto& [name, bytes] : files)
                folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize());
        }
    };

    /** The four files of the MIDI map pair (the two maps and their last good copies), absent ones as such, each
        with the id of the save transaction that wrote it cut out: a save draws a new random id, so the same maps
        saved twice differ only there. */
    struct MapPair
    {
        std::array<std::optional<juce::String>, 4> files;
        juce::StringArray transactionIds;

        bool operator== (const MapPair& o) const { return files == o.files; }
    };

    MapPair mapPairIn (const juce::File& folder)
    {
        MapPair pair;
        const auto targets = BelvarionMidiMapping::midiMapPairTargets (folder.getChildFile ("midi-cc-map.xml"),
                                                                       folder.getChildFile ("midi-note-map.xml"));

        for (size_t i = 0; i < targets.size(); ++i)
        {
            if (! targets[i].existsAsFile())
                continue;

            const auto bytes = bytesOf (targets[i]);
            auto text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
            const juce::String key ("transactionId=\"");
            const int at = text.indexOf (key);

            if (at >= 0)
            {
                const int end = text.indexOfChar (at + key.length(), '"');
                pair.transactionIds.addIfNotAlreadyThere (text.substring (at + key.length(), end));
                text = text.replaceSection (at + key.length(), end - at - key.length(), "*");
            }

            pair.files[i] = text;
        }

        return pair;
    }
}

TEST (CrashSafeWriters, AWriteKilledAtAnyStepLeavesTheOldOrTheNewContentByteForByte)
{
    const auto settingsIn = [] (const juce::File& folder) { return folder.getChildFile ("Belvarion.settings"); };

    // "setup" is the settings file as the main component's own writer writes it; "chain" changes every slot of the
    // chain; "favourites" changes only the pad synthesizer's favourite programs inside it: a small change rewrites
    // the whole file all the same. "plugins" is the plug-in manager's state in the settings file as start-up stores
    // it, "audioSetup" the audio side promoting the setup of a device that ran, "problemList" the list of plug-ins
    // that crashed a scan, "recoveryNotice" the boot recovery's notices that no start has shown yet.
    const Writer writers[] = {
        { "settings", settingsIn },
        { "setup", settingsIn },
        { "chain", settingsIn },
        { "favourites", settingsIn },
        { "index", [] (const juce::File&) { return VedizurTimbreLibrary::entriesCacheFile(); } },
        { "plugins", settingsIn },
        { "audioSetup", settingsIn },
        { "problemList", [] (const juce::File& folder) { return folder.getChildFile ("PluginsComProblema.txt"); } },
        { "recoveryNotice", [] (const juce::File& folder) { return folder.getChildFile ("boot-recovery.notice"); } },
    };

    WriteProcesses processes;

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        const auto target = w.target (freshFolder (juce::String ("kill-") + w.name));
        target.getParentDirectory().createDirectory();
        removeEverythingBeside (target);

        // The new content, as a write that nobody interrupts leaves it over the old one.
        ASSERT_GT (processes.runToTheEnd (w.name, target, "antigo"), 0);
        const auto oldBytes = bytesOf (target);
        const int steps = processes.runToTheEnd (w.name, target, "novo");
        ASSERT_GT (steps, 2);
        const auto newBytes = bytesOf (target);
        ASSERT_FALSE (oldBytes == newBytes);

        for (const int stop : killSteps (steps))
        {
            SCOPED_TRACE ("killed before step " + juce::String (stop));
            removeEverythingBeside (target);
            ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));

            processes.killAtStep (w.name, target, stop, "novo");

            const auto now = bytesOf (target);
            EXPECT_TRUE (target.existsAsFile());
            EXPECT_TRUE (now == oldBytes || now == newBytes)
                << "size " << now.getSize() << " (old " << oldBytes.getSize() << ", new " << newBytes.getSize() << ")";
        }
    }
}

// A disk that fills up in the middle of a save: each writer of the settings file runs with no file allowed to grow
// past one byte short of the file it writes, so that its last write stops short. The framework's store would move
// the cut-short file over the whole one and call that a success; here the file stays as it was, byte for byte, with
// no temporary beside it, and a writer that says whether it saved says it did not.
TEST (CrashSafeWriters, ASettingsSaveOnADiskThatFillsUpLeavesTheFileAsItWas)
{
    const auto settings = belvarionSettingsFile();
    const auto folder = settings.getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    WriteProcesses processes;

    const auto earlierSave = [&processes, settings] (const char* writer)
    {
        return [&processes, settings, writer] { ASSERT_GT (processes.runToTheEnd (writer, settings, "antigo"), 0); };
    };

    // Boot recovery after a crash with a pending audio setup and no good one: it moves the setup aside, and the
    // settings then lose it and its pending mark. (A long chain keeps the copies it writes well under the limit.)
    const auto pendingSetupAfterACrash = [settings]
    {
        juce::PropertiesFile store (settings, belvarionSettingsOptions());
        juce::String chain ("<CHAIN>");

        for (int i = 0; chain.length() < 40 * 1024; ++i)
            chain << "<SLOT index=\"" << i << "\" id=\"internal:timbres\"/>";

        store.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Quebrado\"/>");
        store.setValue ("chain", chain + "</CHAIN>");
        store.setValue ("audioSetupPending", 1);
        ASSERT_TRUE (store.save());
        ASSERT_TRUE (belvarionWriteBootFlag());
        belvarionSetRecoveryStrikes (0);
    };

    struct SizeLimited
    {
        const char* writer;
        const char* variant;
        std::function<void()> before;
        bool saysWhetherSaved;
    };

    // The setup as the main component saves it, the plug-in list as start-up stores it after a scan crashed, the
    // audio setup as the device side promotes it, and boot recovery.
    const SizeLimited writers[] = {
        { "setup", "novo", earlierSave ("setup"), true },
        { "plugins", "novo", earlierSave ("plugins"), true },
        { "audioSetup", "novo", earlierSave ("audioSetup"), true },
        { "recovery", "20260107-080000", pendingSetupAfterACrash, false },
    };

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.writer);

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();

        w.before();
        ASSERT_FALSE (testing::Test::HasFatalFailure());
        const auto before = FolderState::of (folder);
        const auto oldBytes = bytesOf (settings);

        // The same save with room enough: what it writes.
        ASSERT_TRUE (processes.run (w.writer, settings, w.variant).ended);
        const auto newBytes = bytesOf (settings);
        ASSERT_FALSE (newBytes == oldBytes);

        before.putBackInto (folder);
        const auto limited = processes.run (w.writer, settings, w.variant, (juce::int64) newBytes.getSize() - 1);
        ASSERT_TRUE (limited.ended);

        const auto now = bytesOf (settings);
        EXPECT_TRUE (now == oldBytes)
            << "size " << now.getSize() << " (old " << oldBytes.getSize() << ", new " << newBytes.getSize() << ")";
        EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*_temp*").size(), 0);

        if (w.saysWhetherSaved)
            EXPECT_FALSE (limited.ok) << "a save that did not reach the disk is not told as done";
    }
}

TEST (CrashSafeWriters, AMapPairSaveKilledAtAnyStepIsAllOldOrAllNewAfterTheNextStart)
{
    const auto folder = freshFolder ("kill-maps");
    const auto settings = folder.getChildFile ("Belvarion.settings");
    WriteProcesses processes;

    ASSERT_GT (processes.runToTheEnd ("maps", settings, "antigo"), 0);
    const auto before = FolderState::of (folder);
    const auto oldPair = mapPairIn (folder);
    ASSERT_TRUE (oldPair.files[0].has_value() && oldPair.files[1].has_value());

    const int steps = processes.runToTheEnd ("maps", settings, "novo");
    ASSERT_GT (steps, 2);
    const auto newPair = mapPairIn (folder);
    ASSERT_FALSE (newPair == oldPair);

    int rolledBack = 0, keptNew = 0;

    for (const int stop : killSteps (steps))
    {
        SCOPED_TRACE ("killed before step " + juce::String (stop));
        before.putBackInto (folder);

        processes.killAtStep ("maps", settings, stop, "novo");
        ASSERT_EQ (processes.runToTheEnd ("maps", settings, "abrir"), 0) << "the next start reads the folder and saves nothing";

        const auto now = mapPairIn (folder);
        EXPECT_TRUE (now == oldPair || now == newPair) << [&]
        {
            juce::String files;

            for (size_t i = 0; i < now.files.size(); ++i)
                files << " [" << (int) i << "] " << (! now.files[i].has_value() ? "absent"
                                                     : now.files[i] == oldPair.files[i] ? "old"
                                                     : now.files[i] == newPair.files[i] ? "new" : "other");

            return files.toStdString();
        }();
        EXPECT_EQ (now.transactionIds.size(), 1) << "all four files come from one save";

        if (now == oldPair)
        {
            EXPECT_EQ (now.transactionIds, oldPair.transactionIds) << "an undone save leaves the old files themselves";
        }

        rolledBack += now == oldPair ? 1 : 0;
        keptNew += now == newPair ? 1 : 0;
    }

    // Early deaths are undone and late ones kept: the test reached both sides of the transaction's commit.
    EXPECT_GT (rolledBack, 0);
    EXPECT_GT (keptNew, 0);
}

TEST (CrashSafeWriters, ASessionImportKilledAtAnyStepIsAllPreviousOrAllImportedAfterTheNextStart)
{
    using namespace belvarion::servicesession;
    using namespace belvarion::test::sessionimport;

    // The settings folder of this test itself: the start's own clean-up runs over it as it stands.
    const auto two = writeTwoSessions (belvarionSettingsFile());
    const auto folder = two.settings.getParentDirectory();
    const auto before = treeOf (folder);
    WriteProcesses processes;

    const int steps = processes.runToTheEnd ("sessionImport", two.settings, "importar");
    ASSERT_GT (steps, 2);
    const auto imported = treeOf (folder);
    ASSERT_FALSE (two.places.diario.exists()) << "a whole import leaves no journal";

    const auto isPageName = [] (const juce::String& name)
    {
        return name.endsWith (".solmeascene") && BelvarionLive::idDeEstadoDoMotorValido (name.dropLastCharacters (12));
    };

    const auto chainIs = [] (const juce::String& text, const juce::String& expected)
    {
        const auto a = juce::parseXML (text), b = juce::parseXML (expected);
        return a != nullptr && b != nullptr && a->isEquivalentTo (b.get(), false);
    };

    // The three places of each session: the chain, the scenes file's bytes and the pages with their bytes.
    const auto oldScenes = before.at ("live-scenes.xml"), newScenes = imported.at ("live-scenes.xml");
    const auto oldPages = pagesOf (before), newPages = pagesOf (imported);
    ASSERT_EQ (oldPages.size(), 2u);
    ASSERT_EQ (newPages.size(), 3u) << "the page only the previous scenes named went";
    ASSERT_FALSE (oldScenes == newScenes);

    int previous = 0, importedSide = 0;

    for (const int stop : killSteps (steps))
    {
        SCOPED_TRACE ("killed before step " + juce::String (stop));
        putTree (folder, before);
        processes.killAtStep ("sessionImport", two.settings, stop, "importar");

        // The next start, a while later: the recovery with the settings store the program then uses, its notice,
        // and the start's clean-up.
        ageTree (folder);
        juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
        const auto recovery = recuperarImportacaoInterrompida (store, two.places);
        const auto notice = avisoDaImportacaoRecuperada (recovery);
        esquecerImportacaoRecuperada (two.places);
        belvarionRemoveStaleTemporaryFilesAtStart();
        limparSobrasDaSessaoNaAbertura (store, two.places, juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0));

        const auto now = treeOf (folder);
        const auto chain = juce::PropertiesFile (two.settings, belvarionSettingsOptions()).getValue ("chain");
        const bool scenesOld = now.count ("live-scenes.xml") == 1 && now.at ("live-scenes.xml") == oldScenes;
        const bool scenesNew = now.count ("live-scenes.xml") == 1 && now.at ("live-scenes.xml") == newScenes;
        const bool chainOld = chainIs (chain, two.oldChain), chainNew = chainIs (chain, two.newChain);
        const bool pagesOld = pagesOf (now) == oldPages, pagesNew = pagesOf (now) == newPages;

        const bool allPrevious = scenesOld && chainOld && pagesOld;
        const bool allImported = scenesNew && chainNew && pagesNew;
        EXPECT_TRUE (allPrevious || allImported)
            << "scenes " << (scenesOld ? "previous" : scenesNew ? "imported" : "other")
            << ", chain " << (chainOld ? "previous" : chainNew ? "imported" : "other")
            << ", pages " << (pagesOld ? "previous" : pagesNew ? "imported" : "other") << " (" << pagesOf (now).size() << ")";

        // It says which, naming the session and the copy; a kill before anything was replaced needs no word.
        using R = RecuperacaoDaImportacao::Resultado;
        EXPECT_NE (recovery.resultado, R::falhou);

        if (recovery.resultado == R::desfeita || recovery.resultado == R::concluida)
        {
            EXPECT_EQ (recovery.resultado == R::desfeita, allPrevious);
            EXPECT_TRUE (notice.message.contains ("\"entrada.solmeaset.xml\"")) << notice.message;
            EXPECT_TRUE (notice.message.contains (recovery.copia.getFullPathName())) << notice.message;
            EXPECT_TRUE (recovery.copia.getChildFile ("live-scenes.xml").existsAsFile());
        }

        // Nothing is left over: no journal once told, no temporary, no half-made copy, no file set aside to be
        // deleted; every copy is whole.
        for (const auto& [path, bytes] : now)
        {
            const bool expected = path == "Belvarion.settings" || path == "live-scenes.xml" || path == "entrada.solmeaset.xml"
                                  || (path.startsWith ("live-scene-pages/") && isPageName (path.fromLastOccurrenceOf ("/", false, false)))
                                  || path.startsWith ("session-backups/antes-da-importacao-");
            EXPECT_TRUE (expected) << path;
        }

        for (const auto& copy : two.places.copias.findChildFiles (juce::File::findDirectories, false))
        {
            EXPECT_TRUE (copy.getChildFile ("live-scenes.xml").existsAsFile()) << copy.getFileName();
            EXPECT_TRUE (copy.getChildFile ("chain.xml").existsAsFile()) << copy.getFileName();
            EXPECT_EQ (copy.getChildFile ("live-scene-pages").getNumberOfChildFiles (juce::File::findFiles), 2) << copy.getFileName();
        }

        previous += allPrevious ? 1 : 0;
        importedSide += allImported ? 1 : 0;
    }

    // Early deaths are undone and late ones kept: the test reached both sides of the journal's mark.
    EXPECT_GT (previous, 0);
    EXPECT_GT (importedSide, 0);
}

TEST (CrashSafeWriters, ABootRecoveryKilledAtAnyStepIsToldByTheNextStartWithEveryCopyItMade)
{
    // The boot-recovery folder is the settings file's folder here, as on a player's computer.
    const auto settings = belvarionSettingsFile();
    const auto folder = settings.getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    WriteProcesses processes;

    // A second abnormal end in a row with a good setup known (the setup and the chain are moved aside), and a
    // pending setup without one (the setup is moved aside).
    struct Start
    {
        const char* name;
        bool pending, good;
        int strikes;
    };

    const Start starts[] = { { "a second abnormal end", false, true, 1 }, { "a pending setup", true, false, 0 } };

    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.name);

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();

        {
            juce::PropertiesFile store (settings, belvarionSettingsOptions());
            store.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Quebrado\"/>");
            store.setValue ("chain", "<CHAIN><SLOT index=\"0\" id=\"internal:timbres\"/></CHAIN>");
            store.setValue ("audioSetupPending", start.pending ? 1 : 0);

            if (start.good)
                store.setValue ("audioSetupGood", "<DEVICESETUP deviceType=\"Bom\"/>");

            ASSERT_TRUE (store.save());
        }

        ASSERT_TRUE (belvarionWriteBootFlag());
        belvarionSetRecoveryStrikes (start.strikes);
        const auto before = FolderState::of (folder);
        const int steps = processes.runToTheEnd ("recovery", settings, "20260106-090000");
        ASSERT_GT (steps, 2);

        for (const int stop : killSteps (steps))
        {
            SCOPED_TRACE ("killed before step " + juce::String (stop));
            before.putBackInto (folder);
            processes.killAtStep ("recovery", settings, stop, "20260106-090000");

            // The next start, at once, as the program makes it: its clean-up, then the recovery. Whatever the killed
            // one moved aside, its notice names it; a copy's temporary the kill left (its value still in the
            // settings) is gone, however young, and nothing else is left beside the copies unnamed.
            belvarionRemoveStaleTemporaryFilesAtStart();
            const auto next = belvarionRunBootRecovery (settings, false, "20260106-091500");
            const auto notice = belvarionRecoveryNoticeFor (belvarionRecoveryNoticesToShow (next));
            int copies = 0;

            for (const auto& copy : folder.findChildFiles (juce::File::findFiles, false, "*.recovered-*"))
            {
                ++copies;
                EXPECT_TRUE (notice.message.contains (copy.getFileName())) << copy.getFileName() << "\n" << notice.message;
            }

            if (copies > 0)
                EXPECT_TRUE (notice.title.isNotEmpty());
        }
    }
}

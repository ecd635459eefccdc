// The plug-in manager's saved state read back damaged: the problem list a crashed scan leaves beside the settings
// file, and the known-plug-in list, the quarantine and the scan folders stored in the settings. Whatever the damage,
// start-up quarantines every entry it read, never rewrites the problem list with less than it holds, and keeps a
// stored list it cannot read before anything stores the list again.

#include "app/BootRecovery.h"
#include "app/PluginListStartup.h"
#include "files/BoundedXml.h"
#include "plugins/PluginRoles.h"
#include "plugins/ScanLocations.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Mutation.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace BelvarionPluginScan;

namespace
{
    juce::MemoryBlock pluginStateBytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    juce::MemoryBlock pluginStateBytesOf (const juce::String& text)
    {
        return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** An emptied folder with a settings store in it, migrated already (the start-up's one-time migration is its
        own case). */
    struct PluginStateFolder
    {
        explicit PluginStateFolder (const juce::File& f)
            : folder (f), settingsFile (folder.getChildFile ("Belvarion.settings")),
              problemList (folder.getChildFile ("PluginsComProblema.txt"))
        {
            for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
                child.deleteRecursively();

            settings = std::make_unique<juce::PropertiesFile> (settingsFile, belvarionSettingsOptions());
            settings->setValue ("pluginBlacklistSemanticsVersion", 3);
        }

        explicit PluginStateFolder (const char* name) : PluginStateFolder (freshFolder (name)) {}

        juce::File folder, settingsFile, problemList;
        std::unique_ptr<juce::PropertiesFile> settings;
    };

    /** The entries a problem list's bytes hold, read independently of the product's reader: every NUL character
        taken as an ordinary one, so that nothing after it is lost; blank lines, system units and repeats left out. */
    juce::StringArray entriesHeldIn (juce::MemoryBlock bytes)
    {
        auto* b = static_cast<uint8_t*> (bytes.getData());
        const auto size = bytes.getSize();
        const bool utf16 = size >= 2 && ((b[0] == 0xff && b[1] == 0xfe) || (b[0] == 0xfe && b[1] == 0xff));

        if (utf16)
        {
            for (size_t i = 2; i + 1 < size; i += 2)
                if (b[i] == 0 && b[i + 1] == 0)
                    b[b[0] == 0xff ? i : i + 1] = '?';
        }
        else
        {
            for (size_t i = 0; i < size; ++i)
                if (b[i] == 0)
                    b[i] = '?';
        }

        juce::StringArray lines, entries;
        lines.addLines (juce::String::createStringFromData (b, (int) size));

        for (auto& line : lines)
            if (line.trim().isNotEmpty() && ! ehAudioUnitDeSistema (line))
                entries.add (line);

        removerVaziasERepetidas (entries, false);
        return entries;
    }

    juce::String knownListXml()
    {
        juce::KnownPluginList list;

        for (auto [name, file] : { std::pair { "Eco Sacro", "/usr/lib/vst3/EcoSacro.vst3" },
                                   std::pair { "Órgão Tubular", "/home/musico/.vst3/Orgao.vst3" } })
        {
            juce::PluginDescription d;
            d.name = utf8 (name);
            d.pluginFormatName = "VST3";
            d.category = "Fx|Reverb";
            d.manufacturerName = "Capela";
            d.version = "1.2.0";
            d.fileOrIdentifier = file;
            d.uniqueId = d.deprecatedUid = 0x45636f31;
            d.numInputChannels = d.numOutputChannels = 2;
            list.addType (d);
        }

        list.addToBlacklist ("/opt/vst3/Quebrado.vst3");
        return list.createXml()->toString();
    }
}

TEST (PluginStateMutation, ADamagedProblemListIsQuarantinedAsReadAndNeverRewrittenWithLessThanItHolds)
{
    const juce::StringArray entries { "/opt/vst3/Trava.vst3", "AudioUnit:Mixers/aumx,mcmx,appl",
                                      utf8 ("/usr/lib/vst3/Órgão Antigo.vst3"), "/home/musico/.vst3/Eco.vst3",
                                      "/opt/vst3/Trava.vst3" };
    PluginStateFolder scratch ("plugin-problem-list-fixtures");

    // As the scanner writes it (UTF-16 with its byte-order mark, CR LF), and as a hand-edited UTF-8 file.
    ASSERT_TRUE (escreverListaUtf16 (scratch.problemList, entries));
    const std::pair<const char*, juce::MemoryBlock> fixtures[] = {
        { "utf-16", pluginStateBytesOf (scratch.problemList) },
        { "utf-8", pluginStateBytesOf (entries.joinIntoString ("\n") + "\n") },
    };

    const auto folder = freshFolder ("plugin-problem-list");
    juce::int64 seed = 4911;
    const int inputs = mutationInputs (250);

    for (const auto& [name, good] : fixtures)
    {
        SCOPED_TRACE (name);
        Mutator mutator (seed++);

        for (int i = 0; i < inputs; ++i)
        {
            juce::String kind;
            const auto damaged = mutator.next (good, kind);
            SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

            PluginStateFolder s (folder);
            ASSERT_TRUE (s.problemList.replaceWithData (damaged.getData(), damaged.getSize()) || damaged.getSize() == 0);
            ASSERT_TRUE (s.problemList.existsAsFile() || s.problemList.create());

            const auto read = lerListaDeProblemas (s.problemList);
            ASSERT_TRUE (read.readOk);

            juce::KnownPluginList list;
            juce::StringArray quarantine;
            belvarionRestorePluginList (list, *s.settings, quarantine, s.settingsFile);

            // Every entry read is blocked and quarantined, system Audio Units aside.
            juce::StringArray expected;

            for (auto& line : read.lines)
                if (! ehAudioUnitDeSistema (line))
                    expected.add (line);

            for (auto& line : expected)
            {
                EXPECT_TRUE (quarantine.contains (line, true)) << line;
                EXPECT_TRUE (list.getBlacklistedFiles().contains (line, true)) << line;
            }

            // The file itself: as it was, or rewritten with exactly the entries read less system units and repeats.
            const auto now = pluginStateBytesOf (s.problemList);

            if (now != damaged)
            {
                EXPECT_TRUE (read.complete) << "a file read only in part is never rewritten";
                EXPECT_EQ (lerListaDeProblemas (s.problemList).lines, entriesHeldIn (damaged));
            }
        }
    }
}

TEST (PluginStateMutation, DamagedStoredListQuarantineAndFoldersAreReadWithoutLosingWhatCouldNotBeRead)
{
    const auto goodList = knownListXml();
    const auto goodQuarantine = juce::String ("/opt/vst3/Quebrado.vst3\n") + utf8 ("/srv/plugins/Coração.vst3\n");
    const auto goodFolders = utf8 ("1|0|/usr/lib/vst3\n1|1|/srv/Plug Ins\n0|2|/home/músico/Downloads\n1|1|/opt/a|b");

    // The fixtures themselves.
    {
        PluginStateFolder s ("plugin-state-fixture");
        s.settings->setValue ("pluginList", goodList);
        juce::KnownPluginList list;
        juce::StringArray quarantine;
        belvarionRestorePluginList (list, *s.settings, quarantine, s.settingsFile);
        ASSERT_EQ (list.getNumTypes(), 2);
        ASSERT_EQ (lerPastasDeScan (goodFolders).size(), 4);
    }

    const auto folder = freshFolder ("plugin-state");
    Mutator mutator (4921);
    const int inputs = mutationInputs (300);

    for (int i = 0; i < inputs; ++i)
    {
        // One stored value damaged at a time, as text the settings store holds (its reader takes any bytes).
        const int which = i % 3;
        const auto& good = which == 0 ? goodList : which == 1 ? goodQuarantine : goodFolders;
        juce::String kind;
        const auto damagedBytes = mutator.next (pluginStateBytesOf (good), kind);
        const auto damaged = juce::String::createStringFromData (damagedBytes.getData(), (int) damagedBytes.getSize());
        SCOPED_TRACE ("input " + juce::String (i) + " (" + (which == 0 ? "list" : which == 1 ? "quarantine" : "folders")
                      + "): " + kind);

        if (which == 2)
        {
            // The scan folders: whatever is read is a usable folder, and stores and reads back as itself.
            const auto folders = lerPastasDeScan (damaged);

            for (auto& l : folders)
            {
                EXPECT_TRUE (l.kind == defaultFolder || l.kind == custom || l.kind == downloads);
                EXPECT_TRUE (juce::File::isAbsolutePath (l.folder.getFullPathName())) << l.folder.getFullPathName();
            }

            const auto again = lerPastasDeScan (escreverPastasDeScan (folders));
            ASSERT_EQ (again.size(), folders.size());

            for (int k = 0; k < folders.size(); ++k)
            {
                EXPECT_EQ (again[k].folder, folders[k].folder);
                EXPECT_EQ (again[k].kind, folders[k].kind);
                EXPECT_EQ (again[k].enabled, folders[k].enabled);
            }

            continue;
        }

        // A plug-in that crashed a scan: start-up then stores the quarantine and the known list.
        PluginStateFolder s (folder);
        ASSERT_TRUE (s.problemList.replaceWithText ("/opt/vst3/Trava.vst3\n"));
        s.settings->setValue ("pluginList", which == 0 ? damaged : goodList);
        s.settings->setValue ("pluginBlacklistMigrationQuarantine", which == 1 ? damaged : goodQuarantine);

        LogCapture log;
        juce::KnownPluginList list;
        juce::StringArray quarantine;
        belvarionRestorePluginList (list, *s.settings, quarantine, s.settingsFile);

        EXPECT_TRUE (quarantine.contains ("/opt/vst3/Trava.vst3"));
        EXPECT_TRUE (list.getBlacklistedFiles().contains ("/opt/vst3/Trava.vst3"));

        if (which == 1)
        {
            juce::StringArray stored;
            stored.addLines (damaged);

            for (auto& line : stored)
                if (line.isNotEmpty())
                    EXPECT_TRUE (quarantine.contains (line, true)) << line;

            continue;
        }

        // Read as a list when the program's bounded reader takes it as one.
        const auto xml = belvarion::bounded::parseBoundedXmlText (damaged, belvarion::bounded::settingsXmlLimits);

        if (xml != nullptr && xml->hasTagName ("KNOWNPLUGINS"))
        {
            EXPECT_EQ (log.countContaining ("startup_plugin_list_unreadable"), 0);
            continue;
        }

        if (damaged.trim().isEmpty())
            continue;

        // Not a list: kept beside the settings byte for byte before the list was stored again.
        const auto aside = s.folder.findChildFiles (juce::File::findFiles, false, "pluginList-ilegivel-*.xml");
        ASSERT_EQ (aside.size(), 1);
        EXPECT_TRUE (pluginStateBytesOf (aside[0]) == pluginStateBytesOf (damaged));
        EXPECT_EQ (log.countContaining ("PLUGIN_SCAN startup_plugin_list_unreadable kept=" + aside[0].getFileName()), 1);
    }
}

TEST (PluginStateMutation, AnUnreadableStoredListIsKeptOnceAndNeverStoredOverWhenItCannotBeKept)
{
    PluginStateFolder s ("plugin-list-unreadable");
    const auto unreadable = knownListXml().dropLastCharacters (40);
    s.settings->setValue ("pluginList", unreadable);
    ASSERT_TRUE (s.problemList.replaceWithText ("/opt/vst3/Trava.vst3\n"));

    // Twice: the same text is kept in one file.
    for (int run = 0; run < 2; ++run)
    {
        s.settings->setValue ("pluginList", unreadable);
        juce::KnownPluginList list;
        juce::StringArray quarantine;
        belvarionRestorePluginList (list, *s.settings, quarantine, s.settingsFile);
    }

    const auto aside = s.folder.findChildFiles (juce::File::findFiles, false, "pluginList-ilegivel-*.xml");
    ASSERT_EQ (aside.size(), 1);
    EXPECT_EQ (aside[0].loadFileAsString(), unreadable);
    EXPECT_TRUE (s.settings->getXmlValue ("pluginList") != nullptr) << "stored again once kept";

    // Where its copy would go stands a folder with a file in it: the unreadable text stays where it is.
    PluginStateFolder locked ("plugin-list-unreadable-locked");
    locked.settings->setValue ("pluginList", unreadable);
    ASSERT_TRUE (locked.problemList.replaceWithText ("/opt/vst3/Trava.vst3\n"));
    const auto blocker = locked.folder.getChildFile ("pluginList-ilegivel-" + juce::String::toHexString (unreadable.hashCode64())
                                                     + ".xml");
    ASSERT_TRUE (blocker.createDirectory());
    ASSERT_TRUE (blocker.getChildFile ("ocupado").replaceWithText ("x"));

    LogCapture log;
    juce::KnownPluginList list;
    juce::StringArray quarantine;
    belvarionRestorePluginList (list, *locked.settings, quarantine, locked.settingsFile);

    EXPECT_EQ (locked.settings->getValue ("pluginList"), unreadable);
    EXPECT_TRUE (quarantine.contains ("/opt/vst3/Trava.vst3"));
    EXPECT_EQ (log.countContaining ("PLUGIN_SCAN startup_plugin_list_unreadable kept=nenhum"), 1);
}

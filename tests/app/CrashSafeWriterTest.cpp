// The crash-safe writers killed at every step of their write: a second process runs the writer and stops before
// its n-th file call (open, write, truncate, sync, close, rename, unlink), this process kills it with SIGKILL and
// reads the file back. It holds the old content or the new one, byte for byte: never a mix, never nothing. The
// MIDI map pair is four files written in one transaction: after a killed save, the next start of the MIDI side
// finishes or undoes it, and the four files are then all old or all new.

#include "engine/content/TimbreLibrary.h"
#include "midi/MidiMapDurableFiles.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/Mutation.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <functional>
#include <map>
#include <optional>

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

    /** Runs the writer to its end; the number of steps it took, or -1. */
    int runToTheEnd (const char* writer, const juce::File& target, const char* variant)
    {
        ChildRunner child;

        if (! child.start ({ BELVARION_WRITE_STEP_HELPER, writer, target.getFullPathName(), "0", variant }))
            return -1;

        juce::String line;

        while (child.readLine (line, 30000))
            if (line.startsWith ("DONE "))
            {
                child.waitForExit (30000);
                const auto parts = juce::StringArray::fromTokens (line, " ", "");
                return parts[2] == "1" ? parts[1].getIntValue() : -1;
            }

        return -1;
    }

    /** Runs the writer, kills it with SIGKILL when it stops before step `stop`, and waits for it to be gone. */
    void killAtStep (const char* writer, const juce::File& target, int stop, const char* variant)
    {
        ChildRunner child;
        ASSERT_TRUE (child.start ({ BELVARION_WRITE_STEP_HELPER, writer, target.getFullPathName(), juce::String (stop),
                                    variant }));
        juce::StringArray seen;
        ASSERT_TRUE (child.waitForLineContaining ("STEP " + juce::String (stop) + " ", 30000, &seen))
            << seen.joinIntoString ("\n").toStdString();
        child.sendSignal (SIGKILL);
        ASSERT_TRUE (child.waitForExit (30000));
        EXPECT_EQ (child.terminatingSignal(), SIGKILL);
    }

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

    // "chain" changes every slot of the chain; "favourites" changes only the pad synthesizer's favourite programs
    // inside it: a small change rewrites the whole file all the same. "plugins" is the plug-in manager's state in
    // the settings file as start-up stores it, "problemList" the list of plug-ins that crashed a scan.
    const Writer writers[] = {
        { "settings", settingsIn },
        { "chain", settingsIn },
        { "favourites", settingsIn },
        { "index", [] (const juce::File&) { return VedizurTimbreLibrary::entriesCacheFile(); } },
        { "plugins", settingsIn },
        { "problemList", [] (const juce::File& folder) { return folder.getChildFile ("PluginsComProblema.txt"); } },
    };

    for (const auto& w : writers)
    {
        SCOPED_TRACE (w.name);
        const auto target = w.target (freshFolder (juce::String ("kill-") + w.name));
        target.getParentDirectory().createDirectory();
        removeEverythingBeside (target);

        // The new content, as a write that nobody interrupts leaves it over the old one.
        ASSERT_GT (runToTheEnd (w.name, target, "antigo"), 0);
        const auto oldBytes = bytesOf (target);
        const int steps = runToTheEnd (w.name, target, "novo");
        ASSERT_GT (steps, 2);
        const auto newBytes = bytesOf (target);
        ASSERT_FALSE (oldBytes == newBytes);

        for (const int stop : killSteps (steps))
        {
            SCOPED_TRACE ("killed before step " + juce::String (stop));
            removeEverythingBeside (target);
            ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));

            killAtStep (w.name, target, stop, "novo");

            const auto now = bytesOf (target);
            EXPECT_TRUE (target.existsAsFile());
            EXPECT_TRUE (now == oldBytes || now == newBytes)
                << "size " << now.getSize() << " (old " << oldBytes.getSize() << ", new " << newBytes.getSize() << ")";
        }
    }
}

TEST (CrashSafeWriters, AMapPairSaveKilledAtAnyStepIsAllOldOrAllNewAfterTheNextStart)
{
    const auto folder = freshFolder ("kill-maps");
    const auto settings = folder.getChildFile ("Belvarion.settings");

    ASSERT_GT (runToTheEnd ("maps", settings, "antigo"), 0);
    const auto before = FolderState::of (folder);
    const auto oldPair = mapPairIn (folder);
    ASSERT_TRUE (oldPair.files[0].has_value() && oldPair.files[1].has_value());

    const int steps = runToTheEnd ("maps", settings, "novo");
    ASSERT_GT (steps, 2);
    const auto newPair = mapPairIn (folder);
    ASSERT_FALSE (newPair == oldPair);

    int rolledBack = 0, keptNew = 0;

    for (const int stop : killSteps (steps))
    {
        SCOPED_TRACE ("killed before step " + juce::String (stop));
        before.putBackInto (folder);

        killAtStep ("maps", settings, stop, "novo");
        ASSERT_EQ (runToTheEnd ("maps", settings, "abrir"), 0) << "the next start reads the folder and saves nothing";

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

// The settings file's own writer: a save that cannot be made leaves the file exactly as it was, removes its
// temporary and names the system's reason; one that can writes what the framework's store would, and a folder that
// cannot take a save is told before anything is written.

#include "files/SettingsSave.h"
#include "app/BootRecovery.h"
#include "tests/app/FileSizeLimit.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace belvarion::test;
using namespace belvarion::settingssave;

namespace settingsSaveTest
{
    juce::MemoryBlock fileBytes (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    /** A store over `file` with a chain of about `kilobytes` KiB, an audio setup and plain values. */
    std::unique_ptr<juce::PropertiesFile> storeWith (const juce::File& file, const juce::String& variant, int kilobytes)
    {
        auto options = belvarionSettingsOptions();
        options.millisecondsBeforeSaving = -1;
        auto store = std::make_unique<juce::PropertiesFile> (file, options);
        juce::String chain ("<CHAIN masterDb=\"-4.5\">");

        for (int i = 0; chain.length() < kilobytes * 1024; ++i)
            chain << "<SLOT index=\"" << i << "\" id=\"" << variant << "\"/>";

        store->setValue ("chain", chain + "</CHAIN>");
        store->setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"Placa " + variant + "\"/>");
        store->setValue ("masterLevel", 0.75);
        store->setValue ("nome", utf8 ("Culto de domingo — ") + variant + " <&> \"aspas\"");
        return store;
    }

    juce::StringArray temporariesBeside (const juce::File& file)
    {
        juce::StringArray names;

        for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*_temp*"))
            names.add (f.getFileName());

        return names;
    }
}

using namespace settingsSaveTest;

TEST (SettingsSave, TheFileHoldsWhatTheFrameworksStoreWouldWriteAndReadsBack)
{
    const auto folder = freshFolder ("settings-save-same");
    const auto ours = folder.getChildFile ("Belvarion.settings");
    const auto theirs = folder.getChildFile ("framework.settings");

    auto store = storeWith (ours, "novo", 40);
    const auto saved = saveIfNeeded (*store);
    ASSERT_TRUE (saved.ok);
    EXPECT_TRUE (saved.written);
    EXPECT_FALSE (store->needsToBeSaved());

    auto other = storeWith (theirs, "novo", 40);
    ASSERT_TRUE (other->save());
    EXPECT_EQ (fileBytes (ours), fileBytes (theirs));

    const juce::PropertiesFile reread (ours, belvarionSettingsOptions());
    EXPECT_EQ (reread.getValue ("nome"), store->getValue ("nome"));
    EXPECT_EQ (reread.getValue ("chain"), store->getValue ("chain"));
    EXPECT_TRUE (temporariesBeside (ours).isEmpty());

    // Nothing changed since: nothing is written.
    ASSERT_TRUE (ours.setLastModificationTime (juce::Time (2020, 0, 1, 0, 0)));
    const auto again = saveIfNeeded (*store);
    EXPECT_TRUE (again.ok);
    EXPECT_FALSE (again.written);
    EXPECT_EQ (ours.getLastModificationTime().getYear(), 2020);
}

// A disk that fills up in the middle of the write: the first write stops short, and the framework's store would
// rename what it got over the whole file. Here the file stays, and the reason is the system's.
TEST (SettingsSave, AWriteThatStopsShortLeavesTheFileAsItWasAndSaysWhy)
{
    const auto file = freshFolder ("settings-save-short").getChildFile ("Belvarion.settings");
    auto store = storeWith (file, "antigo", 20);
    ASSERT_TRUE (saveIfNeeded (*store).ok);
    const auto before = fileBytes (file);

    auto larger = storeWith (file, "novo", 60);
    const auto wanted = documentOf (*larger);
    ASSERT_GT (wanted.getSize(), before.getSize());

    // Past the old file's size and short of the new one's, and short of one write's buffer: the write that stops
    // is the last one.
    for (const auto limit : { (rlim_t) before.getSize() + 100, (rlim_t) wanted.getSize() - 1 })
    {
        SCOPED_TRACE ((int) limit);
        Outcome outcome;

        {
            FileSizeLimit limited (limit);
            ASSERT_TRUE (limited.ok);
            outcome = saveIfNeeded (*larger);
        }

        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.error, EFBIG);
        EXPECT_EQ (outcome.reason, utf8 ("o arquivo passou do tamanho que o sistema permite"));
        EXPECT_EQ (fileBytes (file), before) << "a failed save never changes the file";
        EXPECT_TRUE (temporariesBeside (file).isEmpty());
        EXPECT_TRUE (larger->needsToBeSaved()) << "what was not written is still to be saved";
    }

    // Room again: the next save writes it all.
    const auto outcome = saveIfNeeded (*larger);
    EXPECT_TRUE (outcome.ok);
    EXPECT_TRUE (outcome.reason.isEmpty());
    EXPECT_EQ (fileBytes (file), wanted);
}

TEST (SettingsSave, WhatStandsInTheWayIsNamedAndLeftAlone)
{
    const bool root = ::geteuid() == 0;

    struct Case
    {
        const char* what;
        std::function<juce::File (const juce::File& folder)> make;
        const char* reason;
        bool skipAsRoot = false;
    };

    const Case cases[] = {
        { "a folder at the file's path", [] (const juce::File& f)
          {
              const auto file = f.getChildFile ("Belvarion.settings");
              EXPECT_TRUE (file.createDirectory());
              EXPECT_TRUE (file.getChildFile ("dentro.txt").replaceWithText ("do jogador"));
              return file;
          }, "no lugar do arquivo há uma pasta ou outro item" },
        { "a file where its folder goes", [] (const juce::File& f)
          {
              EXPECT_TRUE (f.getChildFile ("pasta").replaceWithText ("do jogador"));
              return f.getChildFile ("pasta").getChildFile ("Belvarion.settings");
          }, "a pasta não existe" },
        { "a folder without write permission", [] (const juce::File& f)
          {
              const auto file = f.getChildFile ("protegida").getChildFile ("Belvarion.settings");
              EXPECT_TRUE (file.getParentDirectory().createDirectory());
              EXPECT_TRUE (file.replaceWithText ("<PROPERTIES/>"));
              EXPECT_EQ (::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0555), 0);
              return file;
          }, "a pasta é somente leitura", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.skipAsRoot && root)
            continue;   // the administrator writes into a folder without write permission

        const auto folder = freshFolder ("settings-save-blocked");
        const auto file = c.make (folder);
        const auto before = fileBytes (file);

        auto store = storeWith (file, "novo", 4);
        EXPECT_EQ (problemWithFolder (file, 1024), utf8 (c.reason));
        const auto outcome = saveIfNeeded (*store);
        EXPECT_FALSE (outcome.ok);
        EXPECT_EQ (outcome.reason, utf8 (c.reason));
        EXPECT_EQ (fileBytes (file), before);
        EXPECT_TRUE (temporariesBeside (file).isEmpty());

        ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755);
    }

    // A run that must not write the file at all says its own reason and touches nothing.
    const auto file = freshFolder ("settings-save-refused").getChildFile ("Belvarion.settings");
    ASSERT_TRUE (file.replaceWithText ("ilegivel"));
    auto store = storeWith (file, "novo", 4);
    const auto outcome = saveIfNeeded (*store, "mantido como estava");
    EXPECT_FALSE (outcome.ok);
    EXPECT_EQ (outcome.reason, "mantido como estava");
    EXPECT_EQ (file.loadFileAsString(), "ilegivel");
}

TEST (SettingsSave, AFolderIsCheckedWithoutWritingAnything)
{
    const auto folder = freshFolder ("settings-save-check");

    // A first start: the folder is made, as the first save would make it.
    const auto first = folder.getChildFile ("nova").getChildFile ("Belvarion").getChildFile ("Belvarion.settings");
    EXPECT_EQ (problemWithFolder (first, 64 * 1024), juce::String());
    EXPECT_TRUE (first.getParentDirectory().isDirectory());
    EXPECT_EQ (first.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // More than the disk holds: a full disk, told without filling it.
    struct statvfs fs {};
    ASSERT_EQ (::statvfs (folder.getFullPathName().toRawUTF8(), &fs), 0);
    const auto free = (juce::int64) fs.f_bfree * (juce::int64) fs.f_frsize;
    EXPECT_EQ (problemWithFolder (first, free + (juce::int64) 1024 * 1024 * 1024), utf8 ("o disco está cheio"));
    EXPECT_EQ (first.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

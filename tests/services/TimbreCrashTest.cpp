// The timbre crash matrix: a second process installs a timbre into a shared folder (or settles its commit) and is
// killed at a chosen step. Before the "committed" journal the next recovery puts the folder back exactly as it was;
// after it the commit is rolled forward and the next install finishes without a new download. Downloads killed
// half-way resume where they stopped.

#include "tests/services/TimbreTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/TimbreCommit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>


using namespace BelvarionTimbreCatalog;
using namespace belvarion::test;
using namespace belvarion::test::services;

namespace
{
    /** Five samples and a text; two of the sample names are already in the shared folder. */
    TimbreFiles fiveSamples (int seed)
    {
        TimbreFiles files;

        int n = 0;

        for (auto* note : { "C3", "D3", "E3", "F3", "G3" })
            files.push_back ({ std::string ("Amostras/Coro ") + note + ".wav", sampleBytes (40000 + seed, seed + n++) });

        files.push_back ({ "Coro.txt", "coro versao " + std::to_string (seed) });
        return files;
    }

    struct TimbreCrashFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        TimbreServer served;
        juce::File folder = places.libraries().getChildFile ("solmea-live/Imported");
        juce::File area = places.managed.getChildFile ("Downloads/vedizur");
        ServedTimbre timbre;

        /** The shared folder before the install: another timbre, and older copies of two of our five names. */
        void arrangeSharedFolder()
        {
            places.managed.getChildFile ("Libraries").deleteRecursively();
            area.deleteRecursively();
            writeBytes (folder.getChildFile ("Coro D3.wav"), "an older D3");
            writeBytes (folder.getChildFile ("Coro F3.wav"), "an older F3");
            writeBytes (folder.getChildFile ("Piano C4.wav"), "another timbre");
            writeBytes (folder.getChildFile (".belvarion-timbre-piano.json"), "{\"schema_version\":2}");
        }

        void killInstallAt (const juce::String& stop)
        {
            const auto catalog = freshFolder ("catalog").getChildFile ("catalog.json");
            ASSERT_TRUE (catalog.replaceWithText (catalogJsonOf (timbre.instrument)));
            runHelperUntilKilled ({ BELVARION_LIBRARY_INSTALL_HELPER, "timbre", places.managed.getFullPathName(),
                         served.redirect->origin, served.server.origin(), catalog.getFullPathName(), stop },
                       stop);
        }

        void killRecoveryAt (const juce::String& stop)
        {
            const auto catalog = freshFolder ("catalog").getChildFile ("catalog.json");
            ASSERT_TRUE (catalog.replaceWithText (catalogJsonOf (timbre.instrument)));
            runHelperUntilKilled ({ BELVARION_LIBRARY_INSTALL_HELPER, "timbre-recover", places.managed.getFullPathName(),
                         catalog.getFullPathName(), stop },
                       stop);
        }

        juce::Result recover()
        {
            const std::lock_guard<std::mutex> lock (installerCommitMutex());
            return recoverInterruptedInstallUnlocked (timbre.instrument, folder);
        }

        /** The shared folder after a whole install: the other timbre, our five samples and text, and our receipt. */
        void expectInstalledBeside (const std::map<std::string, std::string>& before)
        {
            auto expected = before;

            for (auto& [path, data] : fiveSamples (1))
                expected[path.substr (path.rfind ('/') + 1)] = data;

            auto files = folderSnapshot (folder);
            EXPECT_EQ (files.erase (".belvarion-timbre-coro.json"), 1u);
            EXPECT_EQ (files, expected);
            EXPECT_TRUE (timbre.instrument.isInstalledInFolder (folder));
            EXPECT_TRUE (childNames (area).isEmpty()) << childNames (area).joinIntoString (" ");
        }
    };
}

TEST_F (TimbreCrashFixture, ACommitKilledAtAnyStepIsRolledBackExactlyOrRolledForward)
{
    struct Case
    {
        const char* stop;
        bool rolledForward;
    };

    const std::vector<Case> cases {
        { "timbre-journal-committing", false },
        { "timbre-file-committed#2", false }, // two of the five samples moved in
        { "timbre-file-committed#6", false }, // every file moved, the receipt not yet
        { "timbre-receipt-placed", false },
        { "timbre-committed", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.stop);
        arrangeSharedFolder();
        timbre = served.addTimbre ("coro", fiveSamples (1), 2);
        const auto before = folderSnapshot (folder);
        const auto namesBefore = childNames (folder);
        const auto requestsBefore = served.requestsFor (timbre);

        killInstallAt (c.stop);
        EXPECT_EQ (served.requestsFor (timbre) - requestsBefore, 2);
        EXPECT_TRUE (installInProgressMarkerIn (timbre.instrument, folder).existsAsFile());
        EXPECT_FALSE (timbre.instrument.isInstalledInFolder (folder));

        if (! c.rolledForward)
        {
            // The recovery alone puts back every byte and removes every trace; the next install commits again from
            // the archive the killed one left, without downloading it again.
            ASSERT_TRUE (recover().wasOk());
            EXPECT_EQ (folderSnapshot (folder), before);
            EXPECT_EQ (childNames (folder), namesBefore);

            const auto next = installTimbreAndWait (timbre.instrument);
            ASSERT_TRUE (next->result.wasOk()) << next->message();
            EXPECT_TRUE (next->sawProgress ("Verificando arquivo completo..."));
        }
        else
        {
            // The next install's own recovery keeps the new files and finds the timbre installed.
            const auto next = installTimbreAndWait (timbre.instrument);
            ASSERT_TRUE (next->result.wasOk()) << next->message();
            EXPECT_EQ (next->progress, (std::vector<std::pair<float, juce::String>> { { 1.0f, "Pronto" } }));
        }

        EXPECT_EQ (served.requestsFor (timbre) - requestsBefore, 2);
        expectInstalledBeside (before);
    }
}

TEST_F (TimbreCrashFixture, ARepairKilledAfterItsReceiptMovedInPutsBackTheEarlierReceipt)
{
    arrangeSharedFolder();
    timbre = served.addTimbre ("coro", fiveSamples (1), 0);
    ASSERT_TRUE (installTimbreAndWait (timbre.instrument)->result.wasOk());

    // One sample lost: the receipt no longer holds, and the next install puts everything in again.
    ASSERT_TRUE (folder.getChildFile ("Coro C3.wav").deleteFile());
    ASSERT_FALSE (timbre.instrument.isInstalledInFolder (folder));
    const auto before = folderSnapshot (folder);

    killInstallAt ("timbre-receipt-placed");
    EXPECT_TRUE (folder.getChildFile ("Coro C3.wav").existsAsFile());

    ASSERT_TRUE (recover().wasOk());
    EXPECT_EQ (folderSnapshot (folder), before);
}

TEST_F (TimbreCrashFixture, ARecoveryKilledAfterItsRollbackIsFinishedByTheNextOne)
{
    arrangeSharedFolder();
    timbre = served.addTimbre ("coro", fiveSamples (1), 0);
    const auto before = folderSnapshot (folder);

    killInstallAt ("timbre-file-committed#3");
    killRecoveryAt ("timbre-recovery-rolled-back");
    EXPECT_TRUE (installInProgressMarkerIn (timbre.instrument, folder).existsAsFile());

    ASSERT_TRUE (recover().wasOk());
    EXPECT_EQ (folderSnapshot (folder), before);
}

TEST_F (TimbreCrashFixture, ADownloadKilledAfterAPartWasAssembledFetchesOnlyTheRest)
{
    arrangeSharedFolder();
    timbre = served.addTimbre ("coro", fiveSamples (1), 3);
    const auto before = folderSnapshot (folder);

    for (auto* stop : { "timbre-part-assembled#1", "timbre-part-assembled#2" })
    {
        SCOPED_TRACE (stop);
        killInstallAt (stop);
        EXPECT_EQ (folderSnapshot (folder), before);
    }

    const auto next = installTimbreAndWait (timbre.instrument);
    ASSERT_TRUE (next->result.wasOk()) << next->message();

    // Part 1 came in the first run, part 2 in the second, and part 3 only in the last.
    for (auto& target : timbre.targets)
        EXPECT_EQ (served.server.requestCount (target), 1) << target;

    expectInstalledBeside (before);
}

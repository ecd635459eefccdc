// The crash matrix: a second process installs a pack (or settles the journals) and is killed at each step; the next
// recovery and the next install must end with the whole new library, or with the whole previous one, and nothing
// else left in "Libraries".

#include "tests/services/LibraryTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/LibraryMarker.h"
#include "services/LibraryTransactions.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>


using namespace BelvarionServices;
using namespace belvarion::test;
using namespace belvarion::test::services;

namespace
{
    std::vector<PartFiles> partsOfVersion (int version)
    {
        // Parts larger than one download block, so that a kill during the download leaves a partial file.
        return { { { "Sons/", "" }, { "Sons/Piano C3 v1.wav", toneWav (80000, version * 10 + 1) },
                   { "Sons/Piano C4 v1.wav", toneWav (20000, version * 10 + 2) } },
                 { { "Sons/Piano C5 v1.wav", toneWav (100000, version * 10 + 3) }, { "Leia.txt", "versao " + std::to_string (version) } } };
    }

    /** The files a version installs, as `filesBelow` lists them. */
    std::vector<std::pair<std::string, std::string>> filesOfVersion (int version)
    {
        std::vector<std::pair<std::string, std::string>> files;

        for (auto& part : partsOfVersion (version))
            for (auto& file : part)
                if (file.first.back() != '/')
                    files.push_back (file);

        std::sort (files.begin(), files.end());
        return files;
    }

    struct CrashFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        PackServer served;
        juce::File libraries = places.libraries();
        ServedPack current;

        /** Installs version 1 in this process, then serves version 2 in its place. */
        void installPrevious()
        {
            const auto previous = served.addPack ("pk", "pk", 1, partsOfVersion (1));
            ASSERT_TRUE (installAndWait (previous.pack)->result.wasOk());
            ASSERT_EQ (versionOf (libraries.getChildFile ("pk"), "pk"), 1);
            current = served.addPack ("pk", "pk", 2, partsOfVersion (2));
        }

        void serveNewOnly() { current = served.addPack ("pk", "pk", 2, partsOfVersion (2)); }

        /** Runs the helper's install of the current pack and checks that it died at `stop`. */
        void killInstallAt (const juce::String& stop)
        {
            const auto packFile = freshFolder ("pack").getChildFile ("pack.json");
            ASSERT_TRUE (packFile.replaceWithText (PackServer::packJson (current.pack)));
            runHelperUntilKilled ({ BELVARION_LIBRARY_INSTALL_HELPER, "install", places.managed.getFullPathName(),
                         served.redirect->origin, served.server.origin(), packFile.getFullPathName(), stop },
                       stop);
        }

        void killRecoveryAt (const juce::String& stop)
        {
            runHelperUntilKilled ({ BELVARION_LIBRARY_INSTALL_HELPER, "recover", places.managed.getFullPathName(), stop }, stop);
        }

        void expectOnlyLibrary (int version)
        {
            const auto target = libraries.getChildFile ("pk");
            EXPECT_EQ (versionOf (target, "pk"), version);
            EXPECT_TRUE (filesBelow (target) == filesOfVersion (version));
            EXPECT_EQ (childNames (libraries), juce::StringArray ("pk"));
        }

        int requestsFor (int part) const { return served.server.requestCount (current.targets[(size_t) part]); }
    };
}

TEST_F (CrashFixture, AnActivationKilledAtAnyStepIsCompletedByTheNextRecovery)
{
    struct Case
    {
        const char* phase;
        bool update;
        bool targetMissingAfterTheKill;
    };

    const std::vector<Case> cases {
        { "prepared", false, true },      { "staging-moved", false, false }, { "activated", false, false },
        { "backup-removed", false, false }, { "prepared", true, false },   { "backup-moved", true, true },
        { "backed-up", true, true },      { "staging-moved", true, false },  { "activated", true, false },
        { "backup-removed", true, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.phase) + (c.update ? " (update)" : " (first install)"));
        libraries.deleteRecursively();

        if (c.update)
            installPrevious();
        else
            serveNewOnly();

        killInstallAt (c.phase);
        EXPECT_TRUE (libraryTransactionJournal (libraries, "pk").existsAsFile());
        EXPECT_EQ (libraries.getChildFile ("pk").exists(), ! c.targetMissingAfterTheKill);

        EXPECT_TRUE (recoverLibraryTransactions());
        expectOnlyLibrary (2);
    }
}

TEST_F (CrashFixture, AnInstallKilledBeforeActivationResumesAtTheNextAttempt)
{
    struct Case
    {
        const char* phase;
        int partOneRequestsAfter, partTwoRequestsAfter; // over both attempts
        const char* secondAttempt;                      // "" when the second attempt installs
    };

    const std::vector<Case> cases {
        { "part-downloading#1", 2, 1, "" },
        { "part-journaled#1", 1, 1, "" },
        { "part-downloading#2", 1, 2, "" },
        { "part-journaled#2", 1, 1, "" },
        { "marker-written", 1, 1, "" },
        // Killed while files of part 2 were being written: the staging no longer matches the journal and the
        // whole pack starts again.
        { "part-extracting#2", 2, 2, "O staging salvo nao corresponde ao journal. A retomada foi descartada; tente novamente." },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.phase);
        libraries.deleteRecursively();
        serveNewOnly();
        const auto partOneBefore = requestsFor (0), partTwoBefore = requestsFor (1);

        killInstallAt (c.phase);
        EXPECT_FALSE (libraryTransactionJournal (libraries, "pk").exists());
        EXPECT_TRUE (libraryInstallResumeJournal (libraries, "pk").existsAsFile());
        EXPECT_TRUE (recoverLibraryTransactions());

        auto outcome = installAndWait (current.pack);
        EXPECT_EQ (outcome->message(), c.secondAttempt);

        if (outcome->result.failed())
            outcome = installAndWait (current.pack);

        ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
        EXPECT_EQ (requestsFor (0) - partOneBefore, c.partOneRequestsAfter);
        EXPECT_EQ (requestsFor (1) - partTwoBefore, c.partTwoRequestsAfter);
        expectOnlyLibrary (2);
    }
}

TEST_F (CrashFixture, ARecoveryKilledHalfWayIsFinishedByTheNextOne)
{
    for (auto* recoveryStop : { "recovery-backup-moved", "recovery-staging-moved", "recovery-folders-removed" })
    {
        SCOPED_TRACE (recoveryStop);
        libraries.deleteRecursively();
        installPrevious();
        killInstallAt ("prepared");
        killRecoveryAt (recoveryStop);
        EXPECT_TRUE (libraryTransactionJournal (libraries, "pk").existsAsFile());

        EXPECT_TRUE (recoverLibraryTransactions());
        expectOnlyLibrary (2);
    }
}

TEST_F (CrashFixture, ADamagedStagingAfterTheBackupMoveIsRolledBack)
{
    installPrevious();
    killInstallAt ("backed-up");
    ASSERT_FALSE (libraries.getChildFile ("pk").exists());

    // The staging no longer reads as the new version.
    for (auto& folder : libraries.findChildFiles (juce::File::findDirectories, false, ".installing-pk-*"))
        folder.getChildFile (libraryMarkerName).deleteFile();

    EXPECT_TRUE (recoverLibraryTransactions());
    expectOnlyLibrary (1);
}

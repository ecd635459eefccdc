// Whole installs against the local server: a two-part pack installed, cancelled and resumed (its library then in
// the timbre catalogue), one result per run, a second installer of the same pack refused, a prompt cancel while
// connecting, updates, and the final checks.

#include "tests/services/LibraryTestSupport.h"
#include "engine/content/TimbreLibrary.h"
#include "services/DistributionConfig.h"
#include "services/InstalledLibraries.h"
#include "services/LibraryMarker.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using namespace belvarion::test;
using namespace belvarion::test::services;
using Request = LocalHttpServer::Request;

namespace
{
    // Members are built in the order written and destroyed in reverse: the places must exist
    // before libraries is read from them, and the server goes away before the places do. A test's
    // own installer is a local, so it is gone before either of them.
    struct InstallerFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        PackServer served;
        juce::File libraries = places.libraries();

        // Part 1 holds three entries but two files, because "Sons/" is a folder entry. Part 2 puts
        // a file in Sons without a folder entry of its own. The pack therefore installs 2 + 2 = 4
        // files, the number the marker is checked for later.
        std::vector<PartFiles> twoParts() const
        {
            return { { { "Sons/", "" }, { "Sons/Piano C3 v1.wav", toneWav (60000, 1) }, { "Sons/Piano C4 v1.wav", toneWav (60000, 2) } },
                     { { "Sons/Piano C5 v1.wav", toneWav (300000, 3) }, { "Leia.txt", "Piano de teste" } } };
        }

        /** Serves a part slowly, so that a test can act while it downloads. */
        void drip (const ServedPack& pack, int part, int delayMs = 5)
        {
            // The handler runs long after this call has returned, so it captures its own copy of
            // the bytes instead of a reference to the caller's pack.
            const auto bytes = pack.partBytes[(size_t) part];
            served.server.setHandler (pack.targets[(size_t) part], [bytes, delayMs] (const Request& r)
            {
                auto response = LocalHttpServer::rangedContent (r, bytes);
                response.dripDelayMs = delayMs;
                // Small chunks keep the transfer open long enough to act on: 1 MiB is 512 chunks
                // of 2048 bytes, so a 5 ms pause for each adds up to about 2.5 seconds. Byte
                // ranges are still answered; only the pace differs.
                response.dripChunkBytes = 2048;
                return response;
            });
        }

        // Takes the place of a handler set by drip for the same target. It must keep answering
        // ranges, because a resumed download asks only for the bytes it lacks.
        void serveNormally (const ServedPack& pack, int part)
        {
            const auto bytes = pack.partBytes[(size_t) part];
            served.server.setHandler (pack.targets[(size_t) part],
                                      [bytes] (const Request& r) { return LocalHttpServer::rangedContent (r, bytes); });
        }

        // Keeps the order in which the server lists its requests, so for a target fetched twice
        // index 1 is the later request. The target must match exactly.
        std::vector<Request> requestsFor (const std::string& target) const
        {
            std::vector<Request> found;

            for (auto& r : served.server.requests())
                if (r.target == target)
                    found.push_back (r);

            return found;
        }
    };

    // Meant for progress texts that go on after a fixed beginning, such as the download lines,
    // whose tail changes as bytes arrive. Texts known in full are looked up with sawProgress
    // instead.
    bool startsWith (const std::vector<std::pair<float, juce::String>>& progress, const juce::String& prefix)
    {
        return std::any_of (progress.begin(), progress.end(), [&] (auto& p) { return p.second.startsWith (prefix); });
    }
}

TEST_F (InstallerFixture, ATwoPartPackIsInstalledCancelledAndResumed)
{
    const auto pack = served.addPack ("piano-teste", "PianoTeste", 2, twoParts());
    // Indexes count from 0 while messages and file names count from 1, so index 1 slows "parte 2
    // de 2". Part 1 arrives at normal speed.
    drip (pack, 1);

    std::shared_ptr<InstallOutcome> first;
    auto installer = startInstaller (pack.pack, first);
    // This text shows that part 1 is finished with and that part 2 is downloading, which is the
    // one state in which a cancel leaves an extracted part beside a partial file.
    ASSERT_TRUE (pumpUntil ([&] { return startsWith (first->progress, "Baixando parte 2 de 2 - "); }, 30000));
    installer->cancel();
    // cancel() is only a request. The outcome is filled in while messages are pumped, so nothing
    // about it or the files on disk is checked before finished is set.
    ASSERT_TRUE (pumpUntil ([&] { return first->finished; }, 20000));
    installer.reset();
    // Gives a second completion, if one were still queued, the chance to arrive and be counted
    // before the count is checked.
    pumpMessages (50);

    EXPECT_EQ (first->completions, 1);
    EXPECT_EQ (first->message(),
               "Download cancelado. O arquivo parcial esta vinculado ao journal e foi preservado para retomar.");

    // Part 1 is in the staging folder and the journal; part 2 waits as a partial file.
    LibraryInstallResumeState saved;
    ASSERT_TRUE (readLibraryInstallResumeState (libraryInstallResumeJournal (libraries, "piano-teste"), saved));
    EXPECT_TRUE (saved.parts[0].extracted);
    EXPECT_EQ (saved.parts[0].fileCount, 2);
    // Entries include the folder entry "Sons/" and files do not, hence 3 against 2 for the same
    // archive.
    EXPECT_EQ (saved.parts[0].entryCount, 3);
    EXPECT_FALSE (saved.parts[1].extracted);
    // A part's download is deleted once its contents are in the staging folder, so from then on
    // the journal is what says the part is done.
    EXPECT_FALSE (libraries.getChildFile (".piano-teste.part-1.download.part").exists());
    const auto partial = libraries.getChildFile (".piano-teste.part-2.download.part");
    ASSERT_TRUE (partial.existsAsFile());
    const auto partialSize = partial.getSize();
    EXPECT_GT (partialSize, 0);
    // A size strictly between zero and the whole part proves that the cancel came mid-transfer;
    // otherwise the resume below would have nothing to continue.
    EXPECT_LT (partialSize, (juce::int64) pack.partBytes[1].size());
    // The partial file has to be an exact prefix of the part, since the next run asks for the rest
    // from that offset and adds it to the end.
    EXPECT_TRUE (readBytes (partial) == pack.partBytes[1].substr (0, (size_t) partialSize));
    // The final folder must not appear until the whole pack is ready, so a cancelled install
    // cannot be taken for a library.
    EXPECT_FALSE (libraries.getChildFile ("PianoTeste").exists());

    serveNormally (pack, 1);
    const auto second = installAndWait (pack.pack);
    ASSERT_TRUE (second->result.wasOk()) << second->message();
    EXPECT_EQ (second->completions, 1);
    EXPECT_FALSE (second->progressAfterCompletion);
    EXPECT_TRUE (second->sawProgress ("Parte 1 retomada do staging"));
    EXPECT_TRUE (second->sawProgress ("Conectando a parte 2 de 2..."));
    // A fatal check, because back() on an empty vector is undefined behaviour.
    ASSERT_FALSE (second->progress.empty());
    EXPECT_EQ (second->progress.back().first, 1.0f);
    EXPECT_EQ (second->progress.back().second, "Biblioteca instalada");

    // Starts at 1 to compare each value with the one before it. Equal neighbours are allowed, as
    // several texts may share one fraction, but the bar may not run backwards, even when a part is
    // taken from staging.
    for (size_t i = 1; i < second->progress.size(); ++i)
        EXPECT_LE (second->progress[i - 1].first, second->progress[i].first) << second->progress[i].second;

    // One request over both runs: the second run took part 1 from staging and did not download it
    // again.
    EXPECT_EQ (requestsFor (pack.targets[0]).size(), 1u);
    const auto partTwo = requestsFor (pack.targets[1]);
    ASSERT_EQ (partTwo.size(), 2u);
    // Offsets count from 0, so the size of the partial file is also the offset of the first
    // missing byte: with 4096 bytes on disk the header is "bytes=4096-".
    EXPECT_EQ (partTwo[1].header ("range"), "bytes=" + std::to_string (partialSize) + "-");

    // The library, exactly, and nothing else.
    const auto folder = libraries.getChildFile ("PianoTeste");
    // The pack is const and its files are in the order of the parts, so a copy is sorted for the
    // comparison. Comparing whole lists catches missing, altered and extra files alike.
    EXPECT_TRUE (filesBelow (folder) == [&] { auto f = pack.files; std::sort (f.begin(), f.end()); return f; }());
    // A single child means that the journal, the staging folder and both part downloads were
    // removed after success.
    EXPECT_EQ (childNames (libraries), juce::StringArray ("PianoTeste"));
    EXPECT_EQ (versionOf (folder, "piano-teste"), 2);

    juce::var marker;
    ASSERT_TRUE (readLibraryMarker (folder, marker));
    EXPECT_EQ (marker.getProperty ("name", {}).toString(), "Biblioteca piano-teste");
    EXPECT_EQ (marker.getProperty ("version_name", {}).toString(), "2.0");
    EXPECT_EQ ((juce::int64) marker.getProperty ("installed_bytes", {}), pack.pack.installedBytes);
    EXPECT_EQ ((int) marker.getProperty ("file_count", {}), 4);

    // The timbre catalogue lists it by its marker, and so does the installed-library listing.
    const auto previous = VedizurTimbreLibrary::libraryPlaces();
    VedizurTimbreLibrary::LibraryPlaces timbrePlaces;
    const auto managed = places.managed;
    timbrePlaces.managedDataFolder = [managed] { return managed; };
    VedizurTimbreLibrary::setLibraryPlaces (timbrePlaces);
    const auto known = VedizurTimbreLibrary::knownLibraries();
    VedizurTimbreLibrary::setLibraryPlaces (previous);

    ASSERT_EQ (known.size(), 1);
    EXPECT_EQ (known[0].name, "Biblioteca piano-teste");
    EXPECT_EQ (known[0].folder, folder);

    const auto listed = loadInstalledLibraryPacks();
    ASSERT_EQ (listed.size(), 1u);
    EXPECT_EQ (listed[0].id, "piano-teste");
    EXPECT_EQ (listed[0].version, 2);
    EXPECT_TRUE (hasAnyInstalledLibrary());
}

TEST_F (InstallerFixture, ASecondInstallerOfThePackIsRefusedWhileTheFirstRuns)
{
    const auto pack = served.addPack ("dezav-offline", "dezav-offline", 1, twoParts());
    // The first id is a prefix of this one, so a running check that compared only beginnings would
    // refuse this pack by mistake.
    const auto longer = served.addPack ("dezav-offline-v1", "dezav-offline-v1", 1, twoParts());

    // The first installer's answer waits until the test lets it go.
    HeldAnswer held;
    served.server.setHandler (pack.targets[0], held.serving (pack.partBytes[0]));

    std::shared_ptr<InstallOutcome> first;
    auto running = startInstaller (pack.pack, first);
    // A request at the server proves that the first installer is past its start and waiting for
    // the held answer, so the second one really meets a running install.
    ASSERT_TRUE (pumpUntil ([&] { return served.server.requestCount (pack.targets[0]) == 1; }, 30000));
    EXPECT_TRUE (LibraryInstaller::isPackInstallRunning ("dezav-offline"));

    // The same pack is refused; a pack whose id merely begins the same way installs beside it.
    const auto refused = installAndWait (pack.pack);
    EXPECT_EQ (refused->message(), "Esta biblioteca ja esta sendo instalada.");
    EXPECT_EQ (refused->completions, 1);
    const auto beside = installAndWait (longer.pack);
    EXPECT_TRUE (beside->result.wasOk()) << beside->message();
    // Without this check the install beside it might have succeeded only because the first had
    // already ended.
    EXPECT_FALSE (first->finished);

    held.release();
    ASSERT_TRUE (pumpUntil ([&] { return first->finished; }, 60000));
    EXPECT_TRUE (first->result.wasOk()) << first->message();
    running.reset();
    EXPECT_FALSE (LibraryInstaller::isPackInstallRunning ("dezav-offline"));
    EXPECT_EQ (versionOf (libraries.getChildFile ("dezav-offline"), "dezav-offline"), 1);
    EXPECT_EQ (versionOf (libraries.getChildFile ("dezav-offline-v1"), "dezav-offline-v1"), 1);
    EXPECT_EQ (childNames (libraries), juce::StringArray ({ "dezav-offline", "dezav-offline-v1" }));

    // Once the first has ended, the pack can be installed again.
    EXPECT_TRUE (installAndWait (pack.pack)->result.wasOk());
}

TEST_F (InstallerFixture, CancellingWhileConnectingReturnsWithoutWaitingForTheServer)
{
    const auto pack = served.addPack ("solo", "solo", 1, { { { "a.wav", toneWav (100, 1) } } });
    served.server.setHandler (pack.targets[0], [] (const Request&)
    {
        LocalHttpServer::Response hanging;
        hanging.delayBeforeHeadersMs = 120000;
        return hanging;
    });

    std::shared_ptr<InstallOutcome> outcome;
    auto installer = startInstaller (pack.pack, outcome);
    ASSERT_TRUE (pumpUntil ([&] { return outcome->sawProgress ("Conectando..."); }, 30000));
    // Both waits are needed: the text shows the installer's state, and the request count shows
    // that the server has the request and is holding back its headers. Only then does the cancel
    // fall inside the wait for an answer.
    ASSERT_TRUE (pumpUntil ([&] { return served.server.requestCount (pack.targets[0]) == 1; }, 30000));
    installer->cancel();

    // Far below the server's two minutes (and the 12-second connection time-out).
    ASSERT_TRUE (pumpUntil ([&] { return outcome->finished; }, 10000));
    EXPECT_EQ (outcome->message(),
               "Download cancelado. O arquivo parcial esta vinculado ao journal e foi preservado para retomar.");
    installer.reset();
}

TEST_F (InstallerFixture, DeletingARunningInstallerCancelsItAndItsResultStillArrives)
{
    const auto pack = served.addPack ("solo", "solo", 1, twoParts());
    drip (pack, 0, 30);

    std::shared_ptr<InstallOutcome> outcome;
    auto installer = startInstaller (pack.pack, outcome);
    ASSERT_TRUE (pumpUntil ([&] { return startsWith (outcome->progress, "Baixando parte 1 de 2 - "); }, 30000));
    // No cancel() here: destroying the installer has to stop the download by itself. The outcome
    // is shared, so the test can still read it once the installer is gone.
    installer.reset();

    ASSERT_TRUE (pumpUntil ([&] { return outcome->finished; }, 10000));
    pumpMessages (50);
    EXPECT_EQ (outcome->completions, 1);
    EXPECT_EQ (outcome->message(),
               "Download cancelado. O arquivo parcial esta vinculado ao journal e foi preservado para retomar.");
}

TEST_F (InstallerFixture, AnUpdateReplacesTheLibraryAndLeavesNoBackup)
{
    const auto v1 = served.addPack ("pk", "pk", 1, { { { "a.wav", toneWav (100, 1) }, { "old.wav", toneWav (100, 2) } } });
    ASSERT_TRUE (installAndWait (v1.pack)->result.wasOk());

    // A second server publishes the same id at version 2, so the update replaces a library that is
    // already on disk.
    PackServer newer;
    const auto v2 = newer.addPack ("pk", "pk", 2, { { { "a.wav", toneWav (200, 3) } } });
    const auto outcome = installAndWait (v2.pack);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
    EXPECT_EQ (versionOf (libraries.getChildFile ("pk"), "pk"), 2);
    // Version 2 has no old.wav, so an exact match shows that the folder was replaced and not
    // merged with the earlier one.
    EXPECT_TRUE (filesBelow (libraries.getChildFile ("pk")) == v2.files);
    EXPECT_EQ (childNames (libraries), juce::StringArray ("pk"));
}

TEST_F (InstallerFixture, TheFinishedStagingMustBeWhatThePackDeclares)
{
    struct Case
    {
        const char* what;
        std::vector<PartFiles> parts;
        juce::int64 installedBytesChange;
        const char* message;
    };

    // With one byte too many declared, extraction stays within the limit and only the final total
    // disagrees. In the second case b.WAV has an audio extension but no content, and an empty file
    // does not count as a sample.
    const std::vector<Case> cases {
        { "more installed bytes declared than expanded", { { { "a.wav", toneWav (100, 1) } } }, 1,
          "Pack expandido nao corresponde ao tamanho declarado" },
        { "no audio sample", { { { "a.txt", "texto" }, { "b.WAV", "" } } }, 0,
          "Pack instalado nao contem nenhum sample de audio suportado" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto pack = served.addPack ("pk", "pk", 1, c.parts);
        pack.pack.installedBytes += c.installedBytesChange;
        EXPECT_EQ (installAndWait (pack.pack)->message(), c.message);
        EXPECT_FALSE (libraries.getChildFile ("pk").exists());
        // A refused install may leave a journal and staging behind. The next case uses the same
        // id, so it must not resume from them.
        libraries.deleteRecursively();
    }

    auto unsafe = served.addPack ("pk", "pk", 1, twoParts()).pack;
    unsafe.installFolder = "../pk";
    EXPECT_EQ (installAndWait (unsafe)->message(), "Pack sem URL segura ou checksum valido");
    unsafe.installFolder = "pk";
    // Only the second part is changed, which shows that every part's address is checked before the
    // first one is requested.
    unsafe.parts[1].downloadUrl = "https://elsewhere.test/api/v1/library/files/pk-2.zip";
    EXPECT_EQ (installAndWait (unsafe)->message(), "Pack sem URL segura ou checksum valido");
    EXPECT_EQ (served.server.requests().size(), 2u); // the two single-part cases only
}

TEST_F (InstallerFixture, AnInstallWithNoPlacesFailsCleanly)
{
    const auto pack = served.addPack ("solo", "solo", 1, { { { "a.wav", toneWav (100, 1) } } });
    // Empty places leave the installer without a folder to work in. The install must still report
    // a result, not stay silent.
    setDistributionPlaces ({});
    EXPECT_EQ (installAndWait (pack.pack)->message(), "Nao foi possivel preparar o armazenamento");
}

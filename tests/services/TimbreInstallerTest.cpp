// Whole timbre installs against a local server: refusals before any disk work, an installed timbre that asks
// nothing, single and multi-part downloads with their progress, every resume case of one file, a torn assembly cut
// back, the digests, the free-space preflight, a prompt cancel while connecting, and one installer per timbre id.

#include "tests/services/TimbreTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/LibraryPack.h"
#include "services/TimbreCommit.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionTimbreCatalog;
using namespace belvarion::test;
using namespace belvarion::test::services;
using Request = LocalHttpServer::Request;
using Response = LocalHttpServer::Response;

namespace
{
    // Six entries, of which an install keeps four: the "Pad/" folder entry and the .png are left
    // out. The samples sit at two depths, so an install has to flatten paths. `stem` goes into
    // each kept name, so two timbres built with different stems can share one folder without
    // overwriting each other.
    TimbreFiles padFiles (int seed = 1, const std::string& stem = "Pad Quente")
    {
        return { { "Pad/", "" },
                 { "Pad/" + stem + " C3.wav", sampleBytes (150000, seed) },
                 { "Pad/" + stem + " C4.wav", sampleBytes (90000, seed + 1) },
                 { "Pad/Deep/" + stem + " C5.flac", sampleBytes (60000, seed + 2) },
                 { "leia " + stem + ".txt", "Pad de teste" },
                 { "cover.png", "png" } };
    }

    /** The files an install of `padFiles` puts into its folder, as name -> bytes. */
    std::map<std::string, std::string> installedPadFiles (int seed = 1, const std::string& stem = "Pad Quente")
    {
        // Paths are the keys' source, but only the last component is kept: "Pad/Deep/Pad Quente
        // C5.flac" becomes "Pad Quente C5.flac". For "leia Pad Quente.txt" there is no slash,
        // `rfind` gives npos, and npos + 1 wraps to 0, so the whole name is used.
        std::map<std::string, std::string> files;

        for (auto& [path, data] : padFiles (seed, stem))
            if (path.back() != '/' && path.find (".png") == std::string::npos)
                files[path.substr (path.rfind ('/') + 1)] = data;

        return files;
    }

    // `places` has to stay the first member: members are built in declaration order, and `area` is
    // computed from `places.managed`. `area` is the download work folder, where the tests plant
    // partial files and look for leftovers.
    struct TimbreInstallerFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        TimbreServer served;
        juce::File area = places.managed.getChildFile ("Downloads/vedizur");

        // Returns the requests in the order the server lists them, so callers can take [0] as the
        // first one and back() as the latest. The list covers the whole test, not one install,
        // which is why looping tests compare against a count taken beforehand.
        std::vector<Request> requestsTo (const std::string& target) const
        {
            std::vector<Request> found;

            for (auto& r : served.server.requests())
                if (r.target == target)
                    found.push_back (r);

            return found;
        }

        /** The folder's files without the receipt, and checks that the receipt is the only other thing there. */
        std::map<std::string, std::string> installedFiles (const ServedTimbre& timbre) const
        {
            // `erase` returns 1 only when the receipt was there, so this one line both proves the
            // receipt exists and removes it. Whatever else remains is returned, so a stray file
            // shows up as a difference in the caller's comparison.
            auto files = folderSnapshot (timbre.instrument.installFolder());
            EXPECT_EQ (files.erase (installedMarkerName (timbre.instrument.id).toStdString()), 1u);
            return files;
        }

        // Holds only when this timbre is alone in its folder and was built with the default stem,
        // because the folder must equal `installedPadFiles (seed)` exactly. The empty work area
        // shows that the archive and its part files were cleaned up after the commit.
        void expectInstalled (const ServedTimbre& timbre, int seed = 1)
        {
            EXPECT_TRUE (timbre.instrument.isInstalledInFolder (timbre.instrument.installFolder()));
            EXPECT_EQ (installedFiles (timbre), installedPadFiles (seed));
            EXPECT_TRUE (childNames (area).isEmpty()) << childNames (area).joinIntoString (" ");
        }
    };
}

TEST_F (TimbreInstallerFixture, EntriesThatCannotBeDownloadedAreRefusedBeforeAnyDiskWork)
{
    const auto timbre = served.addTimbre ("pad", padFiles(), 0);

    struct Case
    {
        const char* what;
        std::function<void (Instrument&)> change;
    };

    // Each case spoils a fresh copy of an entry that is otherwise installable, so a refusal comes
    // from that change. In the 65-part case `download_bytes` is set to 65 to agree with the sum of
    // 65 parts of 1 byte.
    const std::vector<Case> cases {
        { "not included", [] (Instrument& i) { i.included = false; } },
        { "not ready", [] (Instrument& i) { i.ready = false; } },
        { "65 parts", [] (Instrument& i)
          {
              i.download_url.clear();
              i.parts.clear();

              for (int p = 0; p < 65; ++p)
                  i.parts.push_back ({ i.download_url, i.sha256, 1 });

              i.download_bytes = 65;
          } },
        { "a digest of another form", [] (Instrument& i) { i.sha256 = "abc"; } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto instrument = timbre.instrument;
        c.change (instrument);
        const auto outcome = installTimbreAndWait (instrument);
        EXPECT_EQ (outcome->message(), "Timbre ainda nao disponivel para download individual");
        EXPECT_EQ (outcome->completions, 1);
        EXPECT_TRUE (outcome->progress.empty());
        // The folders are not reset between cases, so one created by an earlier case would fail
        // here too. A refusal must not even create an empty download folder.
        EXPECT_FALSE (places.managed.getChildFile ("Downloads").exists());
        EXPECT_FALSE (places.libraries().exists());
    }

    // Checked once after the loop: the server's list accumulates, so an empty list covers every
    // case above.
    EXPECT_TRUE (served.server.requests().empty());
}

TEST_F (TimbreInstallerFixture, ASingleArchiveIsDownloadedVerifiedExtractedAndCommittedThenNeverFetchedAgain)
{
    // A part count of 0 serves the archive as one download, so `targets[0]` is the whole archive
    // and `requestsFor` counts just that address.
    const auto timbre = served.addTimbre ("pad", padFiles(), 0);
    const auto outcome = installTimbreAndWait (timbre.instrument);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
    EXPECT_EQ (outcome->completions, 1);
    EXPECT_FALSE (outcome->progressAfterCompletion);
    expectInstalled (timbre);

    const auto requests = requestsTo (timbre.targets[0]);
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("range"), "");
    EXPECT_EQ (requests[0].header ("accept"), "application/zip");

    // (Reports closer than 0.002 to the one before, within 200 ms, are dropped: these all move the bar.)
    for (auto* text : { "Preparando download...", "Conectando Baixando Timbre pad", "Verificando arquivo completo...",
                        "Extraindo...", "Instalando 1/4...", "Instalando 4/4...", "Pronto" })
        EXPECT_TRUE (outcome->sawProgress (text)) << text;

    // The bar may stand still but must not move back, even across the change from downloading to
    // verifying, extracting and installing. Starting at 1 gives each report a predecessor to
    // compare with.
    for (size_t i = 1; i < outcome->progress.size(); ++i)
        EXPECT_GE (outcome->progress[i].first, outcome->progress[i - 1].first) << outcome->progress[i].second;

    EXPECT_EQ (outcome->progress.back(), (std::pair<float, juce::String> (1.0f, "Pronto")));

    // Installed: the next run only says so.
    const auto again = installTimbreAndWait (timbre.instrument);
    EXPECT_TRUE (again->result.wasOk());
    // A single report at 1.0 means the receipt check answered before any preparing, hashing or
    // extracting was announced; the request count below stays at the 1 from the first install.
    EXPECT_EQ (again->progress, (std::vector<std::pair<float, juce::String>> { { 1.0f, "Pronto" } }));
    EXPECT_EQ (served.requestsFor (timbre), 1);
}

TEST_F (TimbreInstallerFixture, PartsAreDownloadedOneByOneAndAssembledIntoTheArchive)
{
    // The last argument is the timbre's own folder, which ends up below "solmea-live" in the
    // libraries. The archive is cut into three pieces, each with its own target and digest.
    const auto timbre = served.addTimbre ("pad", padFiles(), 3, "Pads/Quentes");
    const auto outcome = installTimbreAndWait (timbre.instrument);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
    EXPECT_EQ (timbre.instrument.installFolder(), places.libraries().getChildFile ("solmea-live/Pads/Quentes"));
    expectInstalled (timbre);

    for (auto& target : timbre.targets)
        EXPECT_EQ (served.server.requestCount (target), 1) << target;

    EXPECT_TRUE (outcome->sawProgress ("Conectando Parte 1/3 - Timbre pad"));
    EXPECT_TRUE (outcome->sawProgress ("Parte 3/3 - Timbre pad"));
    EXPECT_TRUE (outcome->sawProgress ("Montando parte 2/3..."));
}

TEST_F (TimbreInstallerFixture, APartialFileIsResumedRestartedOrRefusedAsTheAnswerSays)
{
    const auto timbre = served.addTimbre ("pad", padFiles(), 0);
    const auto& bytes = timbre.archive;
    const auto target = timbre.targets[0];
    const auto archive = area.getChildFile ("pad-download.zip");
    // Byte offsets start at 0, so a file of 40000 bytes lacks byte 40000 onwards and the expected
    // header is "bytes=40000-".
    const size_t partial = 40000;
    const auto size = std::to_string (bytes.size());
    const juce::String label ("Baixando Timbre pad");

    // `onDisk` empty means that no file is planted, and `message` empty means that the attempt
    // succeeds. `leftOnDisk` is read only for failed attempts, so successful cases leave it empty.
    struct Case
    {
        const char* what;
        std::string onDisk;
        LocalHttpServer::Handler answer;
        juce::String message;       // of this attempt
        std::string rangeAsked;     // "" when no range was sent, "-" when no request was made
        std::string leftOnDisk;     // after a failed attempt ("-": no file)
    };

    // `ranged` honours the Range header, while `whole` ignores it and sends everything. Both
    // capture their own copy of the archive, so the handlers do not depend on the lifetime of the
    // `bytes` reference.
    const auto ranged = [bytes] (const Request& r) { return LocalHttpServer::rangedContent (r, bytes); };
    const auto whole = [bytes] (const Request&) { Response x; x.body = bytes; return x; };
    auto corrupt = bytes;
    // One byte is changed and the length stays the same, so size checks pass and only the digest
    // can tell this archive from the good one.
    corrupt[100] ^= 0x55;

    // The failures split by whether the bytes on disk are still usable. A wrong range, a wrong
    // length, an early end or a 503 says nothing against them, so they stay for a resume. A 416 or
    // a failed digest does, so the file goes and the next attempt starts from nothing. Appending
    // the "206 of the whole file" body would have put the archive's first byte at offset 40000.
    const std::vector<Case> cases {
        { "206 from the right offset", bytes.substr (0, partial), ranged, "", "bytes=40000-", "" },
        { "200 to a range: the whole file again", bytes.substr (0, partial), whole, "", "bytes=40000-", "" },
        { "206 of the whole file", bytes.substr (0, partial),
          [bytes, size] (const Request&)
          {
              // The last position in Content-Range is inclusive, hence size - 1. The header is
              // consistent with the body; what makes it invalid is that it starts at 0 when 40000
              // was asked for.
              Response x;
              x.status = 206;
              x.headers.push_back ({ "Content-Range", "bytes 0-" + std::to_string (bytes.size() - 1) + "/" + size });
              x.body = bytes;
              return x;
          },
          "Servidor respondeu uma faixa invalida: " + label, "bytes=40000-", bytes.substr (0, partial) },
        { "416", bytes.substr (0, partial), [] (const Request&) { Response x; x.status = 416; return x; },
          "Falha ao baixar " + label + " (HTTP 416)", "bytes=40000-", "-" },
        { "a length that does not match", bytes.substr (0, partial),
          [bytes] (const Request& r)
          {
              // The automatic length is switched off so that the 5 is the one announced. The body
              // also stops after 5 bytes, so header and body agree, and the mismatch is with the
              // bytes still missing after offset 40000.
              auto x = LocalHttpServer::rangedContent (r, bytes);
              x.contentLength = false;
              x.headers.push_back ({ "Content-Length", "5" });
              x.closeAfterBodyBytes = 5;
              return x;
          },
          "Tamanho HTTP divergente: " + label, "bytes=40000-", bytes.substr (0, partial) },
        { "an answer that ends early", "",
          [bytes] (const Request& r) { auto x = LocalHttpServer::rangedContent (r, bytes); x.closeAfterBodyBytes = 70000; return x; },
          "Download incompleto: " + label + ". A conexao terminou antes do tamanho esperado", "", bytes.substr (0, 70000) },
        { "a server error", bytes.substr (0, partial), [] (const Request&) { Response x; x.status = 503; return x; },
          "Falha ao baixar " + label + " (HTTP 503)", "bytes=40000-", bytes.substr (0, partial) },
        { "bytes that do not match the digest", "", [corrupt] (const Request&) { Response x; x.body = corrupt; return x; },
          "Hash invalido: " + label, "", "-" },
        { "an oversize file: deleted and fetched whole", bytes + "extra", ranged, "", "", "" },
        { "a complete file: only hashed again", bytes, ranged, "", "-", "" },
        { "a complete but corrupt file: fetched again", corrupt, ranged, "", "", "" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Both folders must go: with the timbre still installed the next attempt would report
        // "Pronto" without a request, and a leftover archive would change the offset it resumes
        // from.
        places.libraries().deleteRecursively();
        area.deleteRecursively();

        if (! c.onDisk.empty())
            writeBytes (archive, c.onDisk);

        served.server.setHandler (target, c.answer);
        // Requests from earlier cases stay in the list, so this count separates them from the ones
        // this attempt makes.
        const auto before = requestsTo (target).size();
        const auto outcome = installTimbreAndWait (timbre.instrument);
        EXPECT_EQ (outcome->message(), c.message);

        const auto requests = requestsTo (target);

        // With exactly one new request, back() is this attempt's request. Two or more would mean a
        // hidden retry, and none where one was expected would leave back() pointing at an earlier
        // case; both end in the failure branch.
        if (c.rangeAsked == "-")
            EXPECT_EQ (requests.size(), before);
        else if (requests.size() == before + 1)
            EXPECT_EQ (requests.back().header ("range"), c.rangeAsked);
        else
            ADD_FAILURE() << "requests: " << requests.size() - before;

        if (outcome->result.wasOk())
        {
            expectInstalled (timbre);
            continue;
        }

        if (c.leftOnDisk == "-")
            EXPECT_FALSE (archive.exists());
        else
            EXPECT_TRUE (readBytes (archive) == c.leftOnDisk);

        // The next attempt with a well-behaved server finishes from what was kept.
        served.serve (target, bytes);
        const auto next = installTimbreAndWait (timbre.instrument);
        ASSERT_TRUE (next->result.wasOk()) << next->message();
        // The size of what was kept decides the next request: 70000 bytes left by the early end
        // give "bytes=70000-", while a deleted file gives an empty string, meaning no range was
        // sent.
        const auto resumedFrom = c.leftOnDisk == "-" ? std::string() : "bytes=" + std::to_string (c.leftOnDisk.size()) + "-";
        EXPECT_EQ (requestsTo (target).back().header ("range"), resumedFrom);
        expectInstalled (timbre);
    }
}

TEST_F (TimbreInstallerFixture, ATornAssemblyIsCutBackToItsLastWholePart)
{
    // Parts of 100 and 50 bytes: what an archive of each size still needs.
    Installer installer ([]
    {
        // The installer is built but not started; the test calls its assembly methods directly.
        // The part sizes put the boundaries at 100 and 150 bytes, and the empty URLs and digests
        // are not needed for that arithmetic.
        Instrument i;
        i.id = "pad";
        i.parts = { { "", "", 100 }, { "", "", 50 } };
        i.download_bytes = 150;
        return i;
    }(), nullptr, nullptr);

    area.createDirectory();
    const auto archive = area.getChildFile ("pad-download.zip");
    const auto content = sampleBytes (200, 7);

    struct Case
    {
        int archiveBytes;
        int firstPart;
        int assembled;
        // Worked out from whole parts only. At 99 archive bytes no part counts, so (100 - 60) +
        // (50 - 30) = 60 remain. At 120 part 1 counts and the 20 extra bytes do not, leaving 50 -
        // 30 = 20. From 150 on nothing remains.
        juce::int64 remaining; // with part files of 60 bytes for part 1 and 30 bytes for part 2
    };

    // -1 stands for no archive at all, and 0 for an empty one. The others lie just below, on and
    // past a part boundary; 170 is longer than the whole archive and is cut back to 150.
    for (const auto& c : std::vector<Case> { { -1, 0, 0, 60 }, { 0, 0, 0, 60 }, { 99, 0, 0, 60 }, { 100, 1, 100, 20 },
                                             { 120, 1, 100, 20 }, { 150, 2, 150, 0 }, { 170, 2, 150, 0 } })
    {
        SCOPED_TRACE (c.archiveBytes);
        archive.deleteFile();

        if (c.archiveBytes >= 0)
            writeBytes (archive, content.substr (0, (size_t) c.archiveBytes));

        // Written again for each case, because preparing the assembly deletes the part files of
        // parts already in the archive.
        writeBytes (installer.partFileFor (area, 0), sampleBytes (60, 1));
        writeBytes (installer.partFileFor (area, 1), sampleBytes (30, 2));
        // Has to run before `prepareMultipartAssembly`, since it must reach the right figure from
        // the torn archive itself, before that call cuts it back.
        EXPECT_EQ (remainingDownloadBytes (installer.getInstrument(), area, archive), c.remaining);

        // -1 is a result no case expects, so an output that was left unset would be noticed.
        int first = -1;
        juce::int64 assembled = -1;
        ASSERT_TRUE (installer.prepareMultipartAssembly (area, archive, first, assembled).wasOk());
        EXPECT_EQ (first, c.firstPart);
        EXPECT_EQ (assembled, c.assembled);
        // An archive with no whole part may be either missing or empty afterwards; both count as 0
        // bytes here.
        EXPECT_EQ (archive.exists() ? archive.getSize() : 0, c.assembled);
        EXPECT_TRUE (readBytes (archive) == content.substr (0, (size_t) c.assembled));
        // `firstPart` is the index of the first part still needed. With 1, the file of index 0 is
        // gone and that of index 1 survives with its 30 bytes, ready to be resumed.
        EXPECT_EQ (installer.partFileFor (area, 0).exists(), c.firstPart < 1);
        EXPECT_EQ (installer.partFileFor (area, 1).exists(), c.firstPart < 2);
    }

    // Indexes start at 0 but file names count from 01, padded to two digits.
    EXPECT_EQ (installer.partFileFor (area, 0).getFileName(), "pad-p01.download.part");
    EXPECT_EQ (installer.partFileFor (area, 63).getFileName(), "pad-p64.download.part");
}

TEST_F (TimbreInstallerFixture, AnInstallResumesATornAssemblyAtItsFirstMissingPart)
{
    const auto timbre = served.addTimbre ("pad", padFiles(), 3);
    const auto& pieces = timbre.pieces;
    area.createDirectory();

    // Part 1 whole and half of part 2 assembled, and a part file holding the first 1,000 bytes of part 3.
    writeBytes (area.getChildFile ("pad-download.zip"), pieces[0] + pieces[1].substr (0, pieces[1].size() / 2));
    // The later part's partial file must survive while part 2 is fetched, or its 1,000 bytes would
    // be downloaded again.
    writeBytes (area.getChildFile ("pad-p03.download.part"), pieces[2].substr (0, 1000));

    const auto outcome = installTimbreAndWait (timbre.instrument);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
    expectInstalled (timbre);

    EXPECT_EQ (served.server.requestCount (timbre.targets[0]), 0);
    // The half of part 2 lived only inside the archive, which is cut back to the end of part 1.
    // With no part file of its own to resume, part 2 is fetched from its start, without a range.
    EXPECT_EQ (requestsTo (timbre.targets[1]).size(), 1u);
    EXPECT_EQ (requestsTo (timbre.targets[1])[0].header ("range"), "");
    EXPECT_EQ (requestsTo (timbre.targets[2])[0].header ("range"), "bytes=1000-");
}

TEST_F (TimbreInstallerFixture, AnAssembledArchiveThatMissesTheCatalogueDigestIsDeleted)
{
    auto timbre = served.addTimbre ("pad", padFiles(), 2);
    // 64 hex digits, so the entry passes the check on the digest's form that refuses "abc", and
    // the mismatch appears only once both parts are assembled.
    timbre.instrument.sha256 = juce::String::repeatedString ("0f", 32);

    const auto outcome = installTimbreAndWait (timbre.instrument);
    EXPECT_EQ (outcome->message(), "Hash invalido: Timbre pad");
    EXPECT_TRUE (childNames (area).isEmpty());

    // A part that misses its own digest is deleted before it reaches the archive.
    served.serve (timbre.targets[1], std::string (timbre.pieces[1].size(), 'x'));
    // With the right archive digest back, the failure must come from part 2, whose body of 'x' has
    // the correct length and so fails on its digest alone. Part 1 is fetched and assembled again
    // first, which is why the archive is left holding exactly that part.
    timbre.instrument.sha256 = sha256Of (timbre.archive);
    EXPECT_EQ (installTimbreAndWait (timbre.instrument)->message(), "Hash invalido: Parte 2/2 - Timbre pad");
    EXPECT_EQ (childNames (area), juce::StringArray ("pad-download.zip"));
    EXPECT_EQ (area.getChildFile ("pad-download.zip").getSize(), (juce::int64) timbre.pieces[0].size());
}

TEST_F (TimbreInstallerFixture, TheFreeSpacePreflightCountsWhatIsLeftTheMarginAndTheInstalledSize)
{
    auto timbre = served.addTimbre ("pad", padFiles(), 0);
    timbre.instrument.installed_bytes = 1000000000;
    // The 40000 bytes planted below are already on disk, so they must not be asked for again in
    // the free-space sum.
    const auto remaining = timbre.instrument.download_bytes - 40000;
    area.createDirectory();
    writeBytes (area.getChildFile ("pad-download.zip"), timbre.archive.substr (0, 40000));

    const juce::int64 needed = remaining + 268435456 + 1000000000;
    // 1500000 bytes short is reported as "1,5 MB": the message gives the shortfall rather than the
    // total, in units of a million bytes and with a decimal comma.
    BelvarionServices::setFreeSpaceProviderForTesting ([needed] (const juce::File&) { return needed - 1500000; });
    EXPECT_EQ (installTimbreAndWait (timbre.instrument)->message(),
               "Espaco insuficiente para baixar este timbre. Libere pelo menos 1,5 MB.");

    // A negative answer means the space is unknown. It stops the install with a message of its own
    // instead of being treated as a full disk.
    BelvarionServices::setFreeSpaceProviderForTesting ([] (const juce::File&) { return (juce::int64) -1; });
    EXPECT_EQ (installTimbreAndWait (timbre.instrument)->message(),
               "Nao foi possivel confirmar o espaco livre para baixar este timbre");
    EXPECT_TRUE (served.server.requests().empty());

    // Exactly enough is enough (the extraction asks again for its own room, with the same plenty).
    BelvarionServices::setFreeSpaceProviderForTesting ([needed] (const juce::File& f)
                                                       { return f.getFileName() == "vedizur" ? needed : (juce::int64) 1 << 50; });
    // The preflight asks about the work folder, "vedizur", and gets exactly `needed`, so the
    // comparison has to accept equality. One byte less counted for the partial file, or one more
    // in the margin, would make this install fail.
    EXPECT_TRUE (installTimbreAndWait (timbre.instrument)->result.wasOk());
}

TEST_F (TimbreInstallerFixture, CancellingWhileConnectingReturnsAtOnceAndKeepsThePartialFile)
{
    const auto timbre = served.addTimbre ("pad", padFiles(), 0);
    // The server holds its answer back for 10 s, well within the download's 30 s stall guard: a connection the
    // cancel did not end would take that answer and write on.
    Response hanging = LocalHttpServer::rangedContent ({}, timbre.archive);
    // Only the headers are delayed, so the client has sent its request and is waiting with nothing
    // received when the cancel comes.
    hanging.delayBeforeHeadersMs = 10000;
    served.server.setHandler (timbre.targets[0], [hanging] (const Request&) { return hanging; });
    writeBytes (area.getChildFile ("pad-download.zip"), timbre.archive.substr (0, 1234));

    std::shared_ptr<InstallOutcome> outcome;
    auto installer = startTimbreInstaller (timbre.instrument, outcome);
    // The cancel must not come before the request has reached the server, or the test would only
    // cover an install that had not connected yet. The extra 100 ms of pumping lets the installer
    // settle into its wait.
    ASSERT_TRUE (pumpUntil ([&] { return served.requestsFor (timbre) == 1; }, waitBoundMs));
    pumpMessages (100);

    installer->cancel();
    ASSERT_TRUE (pumpUntil ([&] { return outcome->finished; }, waitBoundMs));
    EXPECT_EQ (outcome->message(), "Cancelado");
    EXPECT_TRUE (pumpUntil ([&] { return served.server.answersLeftUnfinished (timbre.targets[0]) == 1; }, waitBoundMs))
        << "the cancel ended the connection before the answer the server held back";
    // Neither shortened nor extended: the 1234 bytes remain as a valid start for a later resume.
    EXPECT_EQ (area.getChildFile ("pad-download.zip").getSize(), 1234);
    installer.reset();
}

TEST_F (TimbreInstallerFixture, ASecondInstallerOfTheSameTimbreIsRefusedWhileTheFirstRuns)
{
    const auto timbre = served.addTimbre ("pad", padFiles(), 2);
    // Another stem and other seeds, so the two timbres share no file name or sample content in the
    // common folder.
    const auto beside = served.addTimbre ("pad2", padFiles (20, "Pad Frio"), 0);

    // The first installer's answer waits until the test lets it go.
    HeldAnswer held;
    // Only part 1 is held. Once it is released, part 2 is served normally and the first install
    // can run to its end.
    served.server.setHandler (timbre.targets[0], held.serving (timbre.pieces[0]));

    std::shared_ptr<InstallOutcome> running;
    auto installer = startTimbreInstaller (timbre.instrument, running);
    ASSERT_TRUE (pumpUntil ([&] { return served.server.requestCount (timbre.targets[0]) == 1; }, 30000));
    EXPECT_TRUE (Installer::isTimbreInstallRunning ("pad"));
    EXPECT_FALSE (Installer::isTimbreInstallRunning ("pad2"));

    // The same id is refused without touching the files the first one is writing; another id installs beside it,
    // into the same shared folder.
    const auto refused = installTimbreAndWait (timbre.instrument);
    EXPECT_EQ (refused->message(), "Este timbre ja esta sendo instalado.");
    EXPECT_EQ (refused->completions, 1);
    EXPECT_TRUE (refused->progress.empty());
    // Still the single request of the first installer: the refused one did not reach the network.
    EXPECT_EQ (served.server.requestCount (timbre.targets[0]), 1);

    const auto other = installTimbreAndWait (beside.instrument);
    EXPECT_TRUE (other->result.wasOk()) << other->message();
    // Shows that the second timbre committed into the shared folder while the first was still in
    // the middle of its download, so the guard goes by id and not by folder.
    EXPECT_FALSE (running->finished);

    held.release();
    ASSERT_TRUE (pumpUntil ([&] { return running->finished; }, 60000));
    EXPECT_TRUE (running->result.wasOk()) << running->message();
    installer.reset();
    EXPECT_FALSE (Installer::isTimbreInstallRunning ("pad"));

    const auto folder = timbre.instrument.installFolder();
    EXPECT_TRUE (timbre.instrument.isInstalledInFolder (folder));
    EXPECT_TRUE (beside.instrument.isInstalledInFolder (folder));
    // Four files from each timbre and one receipt each: 4 * 2 + 2 = 10. `expectInstalled` cannot
    // be used here, as it requires the folder to hold one timbre alone.
    EXPECT_EQ (folderSnapshot (folder).size(), installedPadFiles().size() * 2 + 2);
}

// Pack parts against a local server: range resume (200, 206, a wrong Content-Range, 416), short reads and early
// closes that keep the partial file, failed answers, digests, the exact copy, and the free-space message.

#include "tests/services/LibraryTestSupport.h"
#include "services/DistributionConfig.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionServices;
using namespace belvarion::test;
using namespace belvarion::test::services;
using Response = LocalHttpServer::Response;
using Request = LocalHttpServer::Request;

namespace
{
    /** An input stream that hands out scripted reads (a read may even return more than asked). */
    class ScriptedInput : public juce::InputStream
    {
    public:
        explicit ScriptedInput (std::vector<int> reads) : script (std::move (reads)) {}

        // The asked length is ignored, so a scripted 60 reaches a caller that wanted 50 as an
        // oversized read. Once the script is used up the stream answers 0, which the copy under
        // test has to treat as a closed connection.
        int read (void* dest, int) override
        {
            if (next >= script.size())
                return 0;

            const auto n = script[next++];
            // At most 131072 bytes are filled in and a negative entry fills none, yet n itself is
            // returned unchanged. The caller's buffer must therefore hold the smaller of n and
            // 131072 bytes, whatever length it passed.
            std::memset (dest, 'x', (size_t) juce::jmax (0, juce::jmin (n, 131072)));
            return n;
        }

        bool isExhausted() override { return next >= script.size(); }
        juce::int64 getPosition() override { return 0; }
        // -1 is the framework's value for an unknown length, so the copy has to rely on the total
        // it is given.
        juce::int64 getTotalLength() override { return -1; }
        bool setPosition (juce::int64) override { return false; }

        std::vector<int> script;
        // Index of the next scripted read. Tests compare it with the script's size to see whether
        // a read was left over or asked for in excess.
        size_t next = 0;
    };

    struct DownloadFixture : public ::testing::Test
    {
        // Declared first, so the private folder and the free-space answer are in place before the
        // server starts and stay until it has been destroyed.
        ScopedServicePlaces places;
        PackServer served;
        ServedPack one;

        void SetUp() override
        {
            // One part with a folder entry and two WAV files of 30000 mono 16-bit frames, about
            // 60000 bytes each. The seeds differ, so swapped files would be noticed. The version
            // is the 1 that expectInstalled looks for.
            one = served.addPack ("solo", "solo", 1, { { { "Sons/", "" }, { "Sons/a.wav", toneWav (30000, 1) },
                                                         { "Sons/b.wav", toneWav (30000, 2) } } });
        }

        // This name holds for a pack of one part; packs with several parts put the part number
        // into it.
        juce::File partFile() const { return places.libraries().getChildFile (".solo.download.part"); }
        const std::string& bytes() const { return one.partBytes[0]; }
        const std::string& target() const { return one.targets[0]; }

        // Filters the server's log by the part's path, so counts and the last element speak about
        // the part alone. The log grows through a whole test, across several installs.
        std::vector<Request> partRequests() const
        {
            std::vector<Request> found;

            for (auto& r : served.server.requests())
                if (r.target == target())
                    found.push_back (r);

            return found;
        }

        /** A first attempt that stopped after `bytes` bytes: the install folder and its journal exist. */
        void leavePartial (size_t count)
        {
            // The cut counts the body bytes of this one answer. There must be no part file on disk
            // beforehand: a resumed file would end up longer than count and fail the size check
            // below.
            served.server.setHandler (target(), [this, count] (const Request& r)
            {
                auto response = LocalHttpServer::rangedContent (r, bytes());
                response.closeAfterBodyBytes = (juce::int64) count;
                return response;
            });

            const auto outcome = installAndWait (one.pack);
            // An ASSERT in a helper leaves the helper only: a failure is recorded, but the calling
            // test goes on with its next line.
            ASSERT_EQ (outcome->message(), "Download incompleto na parte 1: A conexao terminou antes do tamanho esperado");
            ASSERT_EQ (partFile().getSize(), (juce::int64) count);
        }

        void serve (LocalHttpServer::Handler handler) { served.server.setHandler (target(), std::move (handler)); }
        void serveNormally()
        {
            serve ([this] (const Request& r) { return LocalHttpServer::rangedContent (r, bytes()); });
        }

        // Checks the marker's version, then each file's path and content, then that "solo" is the
        // single entry left. The last check also covers names starting with a dot, so a leftover
        // part file, staging folder or journal fails it.
        void expectInstalled()
        {
            const auto folder = places.libraries().getChildFile ("solo");
            EXPECT_EQ (versionOf (folder, "solo"), 1);
            EXPECT_TRUE (filesBelow (folder) == one.files);
            EXPECT_EQ (childNames (places.libraries()), juce::StringArray ("solo"));
        }
    };
}

// A header passes when its first byte equals start, its last byte equals total - 1 and its length
// equals total. For start 1000 and total 5000 that is 1000-4999/5000, with letter case and blanks
// ignored.
TEST (ContentRange, OnlyTheExactRemainderOfThePartIsAccepted)
{
    struct Case
    {
        const char* header;
        juce::int64 start, total;
        bool accepted;
    };

    // Two rows guard the arithmetic. For "bytes 0--1/0" the end does equal total - 1, yet an empty
    // part has no valid range. The long row of nines exceeds 64 bits and must be refused, not
    // wrapped into a plausible number.
    const std::vector<Case> cases {
        { "bytes 1000-4999/5000", 1000, 5000, true },
        { "  BYTES  1000 - 4999 / 5000 ", 1000, 5000, true },
        { "bytes 0-4999/5000", 1000, 5000, false },
        { "bytes 0-4999/5000", 0, 5000, true },
        { "bytes 1000-4999/*", 1000, 5000, false },
        { "bytes 1000-4998/5000", 1000, 5000, false },
        { "bytes 1000-4999/5001", 1000, 5000, false },
        { "bytes 1000-4999", 1000, 5000, false },
        { "bytes -4999/5000", 0, 5000, false },
        { "bytes 1000-/5000", 1000, 5000, false },
        { "items 1000-4999/5000", 1000, 5000, false },
        { "bytes=1000-4999/5000", 1000, 5000, false },
        { "bytes +1000-4999/5000", 1000, 5000, false },
        { "bytes 0--1/0", 0, 0, false },
        { "bytes 1000-99999999999999999999/5000", 1000, 5000, false },
        { "", 0, 5000, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.header);
        EXPECT_EQ (contentRangeMatches (c.header, c.start, c.total), c.accepted);
    }
}

TEST (CopyExactDownloadBytes, CopiesExactlyTheRestAndNamesEveryFault)
{
    struct Case
    {
        const char* what;
        std::vector<int> reads;
        juce::int64 start, total;
        const char* message;
        // The position in the part after the call, not the number of bytes copied: 950 already
        // there plus a read of 50 gives 1000. A refused range hands start back unchanged, even
        // when it is -1.
        juce::int64 written;
    };

    // 131072 + 100 makes exactly 131172, while 131072 + 99 stops at 131171 and counts as closed
    // early. With 50 bytes missing, a read of 60 is refused as a whole: none of it is counted and
    // the position stays at 950.
    const std::vector<Case> cases {
        { "whole", { 131072, 100 }, 0, 131172, "", 131172 },
        { "resumed", { 50 }, 950, 1000, "", 1000 },
        { "short reads add up", { 10, 20, 30 }, 0, 60, "", 60 },
        { "closed one byte early", { 131072, 99 }, 0, 131172, "A conexao terminou antes do tamanho esperado", 131171 },
        { "a read returns more than asked", { 60 }, 950, 1000, "O servidor enviou mais dados que o solicitado", 950 },
        { "start beyond the total", { 1 }, 10, 5, "Faixa de download invalida", 10 },
        { "negative start", { 1 }, -1, 5, "Faixa de download invalida", -1 },
        { "empty part", { 1 }, 0, 0, "Faixa de download invalida", 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScriptedInput in (c.reads);
        juce::MemoryOutputStream out;
        // Neither starting value is an expected one, so a call that returns without setting
        // written, or succeeds without reporting, fails its row.
        juce::int64 written = -99, lastReport = -1;
        const auto result = copyExactDownloadBytes (in, out, c.start, c.total, nullptr,
                                                    [&] (juce::int64 now) { lastReport = now; }, written);
        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_EQ (written, c.written);

        if (result.wasOk())
        {
            // The output holds the new bytes alone, while the report counts from the start of the
            // part: the resumed row writes 50 bytes and last reports 1000.
            EXPECT_EQ ((juce::int64) out.getDataSize(), c.total - c.start);
            EXPECT_EQ (lastReport, c.total);
            EXPECT_EQ (in.next, in.script.size()); // nothing beyond the total was asked for
        }
    }

    ScriptedInput in ({ 10, 10 });
    juce::MemoryOutputStream out;
    juce::int64 written = 0;
    int asked = 0;
    // The cancel check says no the first time and yes the second, so one read of 10 goes through
    // and the copy stops before the next. What was written by then still counts. The null report
    // callback must be tolerated.
    EXPECT_EQ (copyExactDownloadBytes (in, out, 0, 20, [&] { return ++asked > 1; }, nullptr, written).getErrorMessage(),
               "Download cancelado");
    EXPECT_EQ (written, 10);
}

TEST_F (DownloadFixture, AFreshDownloadUsesNoRangeAndTheOneOrTwoPartFileNames)
{
    const auto outcome = installAndWait (one.pack);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
    expectInstalled();

    const auto requests = partRequests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("range"), "");
    EXPECT_EQ (requests[0].header ("accept"), "application/zip");
    EXPECT_TRUE (outcome->sawProgress ("Conectando..."));
    EXPECT_TRUE (outcome->sawProgress ("Verificando parte 1 de 1..."));
    EXPECT_TRUE (outcome->sawProgress ("Validando estrutura da parte 1..."));

    // This installer is never started; it is built just to ask for names. The index counts from 0
    // and the name from 1, so index 1 of 2 gives part-2, and a lone part carries no number.
    auto installer = std::make_unique<LibraryInstaller> (one.pack, nullptr, nullptr);
    EXPECT_EQ (installer->partFileFor (places.libraries(), 0, 1).getFileName(), ".solo.download.part");
    EXPECT_EQ (installer->partFileFor (places.libraries(), 0, 2).getFileName(), ".solo.part-1.download.part");
    EXPECT_EQ (installer->partFileFor (places.libraries(), 1, 2).getFileName(), ".solo.part-2.download.part");
}

TEST_F (DownloadFixture, AnEarlyCloseKeepsThePartialFileAndTheNextAttemptAsksForTheRest)
{
    const auto partial = bytes().size() / 3;
    leavePartial (partial);
    // Compared inside EXPECT_TRUE, so a mismatch does not print the binary contents. The kept
    // bytes must be an exact prefix, or the resumed file would have the right length and a wrong
    // digest.
    EXPECT_TRUE (readBytes (partFile()) == bytes().substr (0, partial));

    serveNormally();
    const auto outcome = installAndWait (one.pack);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
    expectInstalled();

    const auto requests = partRequests();
    // The first request is the one leavePartial cut short. The second starts at the number of
    // bytes on disk, which is also the offset of the first missing byte because offsets count from
    // 0.
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[1].header ("range"), "bytes=" + std::to_string (partial) + "-");
}

TEST_F (DownloadFixture, AnAnswerClosingOneByteEarlyKeepsEveryByteItBrought)
{
    // With a single byte missing, the last short read has to reach the disk before the failure is
    // reported. A tail lost in a buffer would fail the size check in leavePartial.
    leavePartial (bytes().size() - 1);
    EXPECT_TRUE (readBytes (partFile()) == bytes().substr (0, bytes().size() - 1));
}

// An answer either completes the part, proves the partial file unusable for resuming, or says
// nothing about it. The first two leave no part file behind; the last, a 500, keeps it for another
// resume.
TEST_F (DownloadFixture, RangeAnswersDecideBetweenResumeRestartAndRefusal)
{
    const auto partial = bytes().size() / 2;

    struct Case
    {
        const char* what;
        std::function<Response (const Request&, const std::string&)> answer;
        const char* message; // of the attempt after the partial one
        // Read for failing rows alone; a successful row goes to expectInstalled, which already
        // demands that the part file is gone.
        bool partialKept;
    };

    // The 200 row sends the whole part although half of it is on disk. The body has to replace
    // that half; appending it would give one and a half times the size.
    const std::vector<Case> cases {
        { "206 with the right range",
          [] (const Request& r, const std::string& b) { return LocalHttpServer::rangedContent (r, b); }, "", false },
        { "200: the whole part again",
          [] (const Request&, const std::string& b) { Response x; x.body = b; return x; }, "", false },
        { "206 starting elsewhere",
          [] (const Request&, const std::string& b)
          {
              // The header and body agree with each other but start at 0 instead of the requested
              // offset. Appending this body would repeat the first half of the part.
              Response x;
              x.status = 206;
              x.headers.push_back ({ "Content-Range", "bytes 0-" + std::to_string (b.size() - 1) + "/" + std::to_string (b.size()) });
              x.body = b;
              return x;
          },
          "Servidor respondeu uma faixa invalida. A parte sera reiniciada.", false },
        { "206 of unknown length",
          [partial] (const Request&, const std::string& b)
          {
              // The body is the right remainder here, so the refusal rests on the header: without
              // a total, the answer cannot be matched against the part's size.
              Response x;
              x.status = 206;
              x.headers.push_back ({ "Content-Range", "bytes " + std::to_string (partial) + "-" + std::to_string (b.size() - 1) + "/*" });
              x.body = b.substr (partial);
              return x;
          },
          "Servidor respondeu uma faixa invalida. A parte sera reiniciada.", false },
        { "206 without Content-Range",
          [partial] (const Request&, const std::string& b)
          {
              Response x;
              x.status = 206;
              x.body = b.substr (partial);
              return x;
          },
          "Servidor respondeu uma faixa invalida. A parte sera reiniciada.", false },
        { "416",
          [] (const Request&, const std::string& b)
          {
              // A 416 rejects the offset itself, so keeping the partial file would make the next
              // attempt send the same Range again. It is dropped and the message asks for a retry.
              Response x;
              x.status = 416;
              x.headers.push_back ({ "Content-Range", "bytes */" + std::to_string (b.size()) });
              return x;
          },
          "O servidor rejeitou a retomada. Tente novamente para reiniciar a parte.", false },
        { "500", [] (const Request&, const std::string&) { Response x; x.status = 500; return x; },
          "Falha no download da parte 1 (HTTP 500)", true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removes what the previous row installed. With the pack, a part file or a journal still
        // there, leavePartial would not begin at byte 0.
        places.libraries().deleteRecursively();
        leavePartial (partial);
        // The request log is not cleared between rows, so the count is taken relative to this
        // value. Exactly one more request also shows that an attempt does not retry by itself.
        const auto before = partRequests().size();

        // The row's answer is copied into the handler, which stays registered with the server
        // until serveNormally replaces it.
        serve ([&, answer = c.answer] (const Request& r) { return answer (r, bytes()); });
        const auto outcome = installAndWait (one.pack);
        EXPECT_EQ (outcome->message(), c.message);

        const auto requests = partRequests();
        ASSERT_EQ (requests.size(), before + 1);
        EXPECT_EQ (requests.back().header ("range"), "bytes=" + std::to_string (partial) + "-");

        if (outcome->result.wasOk())
        {
            expectInstalled();
            continue;
        }

        EXPECT_EQ (partFile().existsAsFile(), c.partialKept);

        // The next attempt starts the part again from 0, or resumes the kept part.
        serveNormally();
        const auto next = installAndWait (one.pack);
        ASSERT_TRUE (next->result.wasOk()) << next->message();
        EXPECT_EQ (partRequests().back().header ("range"),
                   c.partialKept ? "bytes=" + std::to_string (partial) + "-" : std::string());
        expectInstalled();
    }
}

TEST_F (DownloadFixture, APartFileLargerThanThePartIsDeletedAndTheDownloadStartsAtZero)
{
    places.libraries().createDirectory();
    // The first bytes are the right ones and five follow them, so the length alone must rule the
    // file out. Resuming from it would ask for an offset past the end.
    writeBytes (partFile(), bytes() + "extra");
    const auto outcome = installAndWait (one.pack);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
    ASSERT_EQ (partRequests().size(), 1u);
    EXPECT_EQ (partRequests()[0].header ("range"), "");
    expectInstalled();
}

TEST_F (DownloadFixture, ACompletePartOnDiskIsVerifiedInsteadOfDownloaded)
{
    // The cut attempt comes first for its install folder and journal; the part file is then filled
    // up behind the installer's back. The one request counted below is that cut attempt, so the
    // second install downloads nothing.
    leavePartial (bytes().size() / 2);
    writeBytes (partFile(), bytes());

    const auto outcome = installAndWait (one.pack);
    ASSERT_TRUE (outcome->result.wasOk()) << outcome->message();
    EXPECT_TRUE (outcome->sawProgress ("Verificando parte concluida 1 de 1..."));
    EXPECT_EQ (partRequests().size(), 1u);
    expectInstalled();
}

TEST_F (DownloadFixture, AWrongDigestDiscardsThePart)
{
    // The expected digest is changed in a copy of the pack, while the server still sends the full,
    // right length, so the digest decides. A kept file would be taken for a finished part next
    // time and fail again.
    auto pack = one.pack;
    pack.parts[0].sha256 = juce::String::repeatedString ("0", 64);
    const auto outcome = installAndWait (pack);
    EXPECT_EQ (outcome->message(), "Checksum incorreto na parte 1. O arquivo foi descartado.");
    EXPECT_FALSE (partFile().exists());
}

TEST_F (DownloadFixture, FailedAnswersNameTheirStatusAndRedirectsAreNotFollowed)
{
    const auto elsewhere = std::string ("/api/v1/library/files/elsewhere.zip");
    serve ([&] (const Request&)
    {
        Response x;
        x.status = 301;
        // The target lies on the same local server, so a followed redirect would show up in its
        // request count.
        x.headers.push_back ({ "Location", served.redirect->url (elsewhere).toStdString() });
        return x;
    });
    EXPECT_EQ (installAndWait (one.pack)->message(), "Falha no download da parte 1 (HTTP 301)");
    EXPECT_EQ (served.server.requestCount (elsewhere), 0);

    // Nothing listening: no answer at all.
    const auto closed = LocalHttpServer::closedPort();
    setDistributionTransportForTesting ([closed] (const juce::String& url) -> std::unique_ptr<DistributionStream>
    {
        const auto path = url.fromFirstOccurrenceOf ("://", false, false).fromFirstOccurrenceOf ("/", true, false);
        return std::make_unique<DistributionStream> ("http://127.0.0.1:" + juce::String (closed) + path, true);
    });
    EXPECT_EQ (installAndWait (one.pack)->message(), "Falha no download da parte 1 (HTTP 0)");
}

TEST_F (DownloadFixture, TheSpaceMessageNamesWhatIsMissing)
{
    auto installer = std::make_unique<LibraryInstaller> (one.pack, nullptr, nullptr);
    const auto state = freshStateFor (one.pack);
    // Unpacked size plus archive size plus 250000 * 4096 = 1024000000 bytes. The 268435456 bytes
    // added next must be free as well, so the rows below test the exact limit.
    const auto needed = one.pack.installedBytes + one.pack.downloadBytes + 250000LL * 4096;
    const auto required = needed + 268435456;

    struct Case
    {
        juce::int64 free;
        const char* message;
    };

    // Free space equal to the requirement is enough. One byte less is shown as 1 KB, rounded up,
    // and 300000000 bytes as 300,0 MB, so units are decimal. A free space of 0 is taken as
    // unknown, not as a full disk.
    const std::vector<Case> cases {
        { required - 300000000, "Espaco insuficiente. Libere pelo menos 300,0 MB para continuar a instalacao por partes." },
        { required - 1, "Espaco insuficiente. Libere pelo menos 1 KB para continuar a instalacao por partes." },
        { required, "" },
        { 0, "Nao foi possivel confirmar o espaco livre do aparelho" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.free);
        // Takes the place of the very large value the fixture set up; the fixture's destructor
        // clears whichever provider is set last.
        setFreeSpaceProviderForTesting ([free = c.free] (const juce::File&) { return free; });
        EXPECT_EQ (installer->ensureStreamingInstallSpace (places.libraries(), state).getErrorMessage(), c.message);
    }

    // A partial part file counts as downloaded already.
    places.libraries().createDirectory();
    writeBytes (partFile(), bytes().substr (0, 1000));
    // Free space is short by exactly the 1000 bytes on disk, so this passes only if the partial
    // file lowers the requirement byte for byte.
    setFreeSpaceProviderForTesting ([required] (const juce::File&) { return required - 1000; });
    EXPECT_TRUE (installer->ensureStreamingInstallSpace (places.libraries(), state).wasOk());
    // Left in place, the file would lower the missing amount for the install below by 1000 bytes.
    partFile().deleteFile();

    // And the install stops with the message before it asks for anything.
    setFreeSpaceProviderForTesting ([required] (const juce::File&) { return required - 300000000; });
    EXPECT_EQ (installAndWait (one.pack)->message(),
               "Espaco insuficiente. Libere pelo menos 300,0 MB para continuar a instalacao por partes.");
    EXPECT_TRUE (partRequests().empty());
}

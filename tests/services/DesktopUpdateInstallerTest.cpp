// The installer of a desktop update: its download over a local server with the signed size and digest, a stop at
// any chunk that leaves no partial file, the assessment command and the opener.

#include "services/DesktopUpdateInstaller.h"
#include "services/DistributionValues.h"
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/DistributionRedirect.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace BelvarionDesktopUpdate;
using belvarion::test::DistributionRedirect;
using belvarion::test::LocalHttpServer;

namespace desktopUpdateInstaller
{

namespace
{
    // The fixed seed gives the same bytes on each run, so the digest and the byte counts in the
    // expected messages stay stable. The values run from 0 to 255, so the content holds zero bytes
    // and has to be handled by length, never as a C string.
    std::string installerBytes (size_t size)
    {
        std::string bytes (size, '\0');
        juce::Random random (1234);

        for (auto& b : bytes)
            b = (char) random.nextInt (256);

        return bytes;
    }

    juce::String sha256Of (const std::string& bytes)
    {
        return BelvarionServices::sha256Hex (bytes.data(), bytes.size());
    }

    // The result of the load is not looked at: a file that could not be read gives other content
    // than expected, and the comparison in the calling test fails. The explicit size keeps the
    // zero bytes of the content.
    std::string contentOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return std::string (static_cast<const char*> (block.getData()), block.getSize());
    }

    // Each test gets its own temporary folder and its own local server that offers the intact
    // installer. A test then adds a route or alters the policy, so that what is served and what
    // was announced differ in one respect.
    class InstallerDownload : public ::testing::Test
    {
    protected:
        // The assertion comes first, so a server that does not start ends the test here. TMPDIR
        // points into the test's own folder, which makes the download folder predictable and lets
        // a test search it for leftovers.
        void SetUp() override
        {
            ASSERT_TRUE (server.start());
            belvarion::test::setEnv ("TMPDIR", temp.getFullPathName());

            LocalHttpServer::Response r;
            r.body = content;
            server.setRoute ("/desktop/Belvarion-1.7.0.deb", r);
        }

        // Size and digest are taken from the bytes passed in, not from what the server holds at
        // the path. That separation is what lets a test announce one content and serve another.
        Policy policyFor (const juce::String& path, const std::string& bytes) const
        {
            Policy p;
            p.verified = true;
            p.installerUrl = redirect.url (path);
            p.installerSha256 = sha256Of (bytes);
            p.installerBytes = (juce::int64) bytes.size();
            return p;
        }

        Policy policy() const { return policyFor ("/desktop/Belvarion-1.7.0.deb", content); }

        // The expected place is spelled out here instead of being asked of the installer code; the
        // first test checks that both agree.
        juce::File folder() const { return temp.getChildFile ("BelvarionUpdate"); }

        // The length appears literally in the expected messages ("de 300000 bytes"), so both must
        // change together.
        const std::string content = installerBytes (300000);
        const juce::File temp = belvarion::test::freshFolder ("tmp");
        // The server must be declared before the redirect, which is built from it: members are
        // constructed in this order and destroyed in reverse.
        LocalHttpServer server;
        DistributionRedirect redirect { server };
    };
}

TEST_F (InstallerDownload, TheInstallerArrivesWholeWithItsProgress)
{
    std::vector<double> fractions;
    juce::File file;
    // Starting with text proves that a successful download clears the error, not merely that it
    // leaves it alone.
    juce::String error ("left over");

    ASSERT_TRUE (downloadAndVerifyInstaller (policy(), file, error, [&] (double f) { fractions.push_back (f); })) << error;

    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (installerDownloadFolder(), folder());
    EXPECT_EQ (file, folder().getChildFile ("Belvarion-1.7.0.deb"));
    EXPECT_TRUE (contentOf (file) == content);

    ASSERT_FALSE (fractions.empty());
    // Equal neighbours are allowed, a step back is not. The first report must already be above
    // zero, so progress is told only after bytes have arrived, and the last must be exactly the
    // whole.
    EXPECT_TRUE (std::is_sorted (fractions.begin(), fractions.end()));
    EXPECT_GT (fractions.front(), 0.0);
    EXPECT_DOUBLE_EQ (fractions.back(), 1.0);
}

TEST_F (InstallerDownload, EveryFaultIsNamedAndLeavesNoFileBehind)
{
    // Registers the response and hands the path back, so a row of the table can set up its route
    // and build its policy in one expression. All routes exist before the first case runs.
    const auto route = [this] (const char* path, LocalHttpServer::Response r)
    {
        server.setRoute (path, r);
        return juce::String (path);
    };

    LocalHttpServer::Response longer;
    longer.body = content + "x";

    LocalHttpServer::Response shorter;
    shorter.body = content.substr (0, content.size() - 1);

    // The full body is prepared but the connection closes after 1000 bytes, and that count has to
    // show up in the message.
    LocalHttpServer::Response cut;
    cut.body = content;
    cut.closeAfterBodyBytes = 1000;

    // Flipping one bit keeps the length at 300000, so the size check passes and only the digest
    // can refuse the file.
    LocalHttpServer::Response otherBytes;
    otherBytes.body = content;
    otherBytes.body[1234] ^= 0x20;

    // The error page is judged by its length: "not found" is 9 bytes, hence "9 de 300000 bytes" in
    // the table. The expected message does not mention the status.
    LocalHttpServer::Response missing;
    missing.status = 404;
    missing.body = "not found";

    // A size of zero counts as having no installer, and an unverified policy gets the same answer
    // even though its URL, size and digest are all filled in.
    auto noInstaller = policy();
    noInstaller.installerBytes = 0;
    auto unverified = policy();
    unverified.verified = false;
    auto otherHost = policy();
    otherHost.installerUrl = "https://downloads.example.com/Belvarion-1.7.0.deb";
    auto unreachable = policy(); // a trusted host that the transport cannot reach
    unreachable.installerUrl = "https://cdn.dist.belvarion.test/Belvarion-1.7.0.deb";

    // Changes only the URL; size and digest remain those of the intact content, against which each
    // altered response is measured.
    const auto at = [this] (const juce::String& path)
    {
        auto p = policy();
        p.installerUrl = redirect.url (path);
        return p;
    };

    const struct { const char* name; Policy policy; const char* error; } cases[] = {
        { "one byte longer", at (route ("/longer.deb", longer)), "Instalador maior do que o anunciado" },
        { "one byte shorter", at (route ("/shorter.deb", shorter)), "Instalador incompleto: 299999 de 300000 bytes" },
        { "the connection cut", at (route ("/cut.deb", cut)), "Instalador incompleto: 1000 de 300000 bytes" },
        { "one byte changed", at (route ("/changed.deb", otherBytes)), "SHA-256 do instalador nao confere" },
        { "an error page", at (route ("/missing.deb", missing)), "Instalador incompleto: 9 de 300000 bytes" },
        { "no installer", noInstaller, "Politica sem instalador para esta plataforma" },
        { "not verified", unverified, "Politica sem instalador para esta plataforma" },
        { "another host", otherHost, "URL do instalador recusada" },
        { "no stream", unreachable, "Nao foi possivel baixar o instalador" },
    };

    // The empty progress callback is part of the check: the download must work without one.
    for (auto& c : cases)
    {
        juce::File file;
        juce::String error;
        EXPECT_FALSE (downloadAndVerifyInstaller (c.policy, file, error, {})) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
        // Directories are searched as well as files, so a leftover of either kind fails the case.
        // A download folder that was never created counts as empty, which suits the cases refused
        // before any transfer.
        EXPECT_TRUE (folder().findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty()) << c.name;
    }

    // The extra byte stops the download before it is written.
    EXPECT_EQ (server.requestCount ("/longer.deb"), 1);
}

TEST_F (InstallerDownload, AnUnwritableTemporaryFolderIsNamed)
{
    // A regular file stands where the temporary folder should be. No folder can be created beneath
    // it, even by a user whom permission bits would not stop.
    const auto blocker = temp.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // This replaces the value from SetUp, so it has to come after the fixture is ready and before
    // the download.
    belvarion::test::setEnv ("TMPDIR", blocker.getFullPathName());

    juce::File file;
    juce::String error;
    EXPECT_FALSE (downloadAndVerifyInstaller (policy(), file, error, {}));
    EXPECT_EQ (error, "Sem permissao para gravar o instalador temporario");
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST_F (InstallerDownload, TheFileIsNamedAfterTheLastSegmentAndReplacesAStaleOne)
{
    // The odd paths below have no route of their own, so the fallback gives them the installer.
    // The transfer succeeds and only the file name is left to differ.
    server.setFallback ([this] (const LocalHttpServer::Request&)
    {
        LocalHttpServer::Response r;
        r.body = content;
        return r;
    });

    // Query and fragment are not part of the name. A last segment that is empty or made only of
    // dots gives the fixed name instead; ".." used as a name would otherwise refer to the parent
    // folder.
    const struct { const char* path; const char* name; } cases[] = {
        { "/desktop/Belvarion-1.7.0.deb", "Belvarion-1.7.0.deb" },
        { "/desktop/Belvarion-1.7.0.deb?token=abc#part", "Belvarion-1.7.0.deb" },
        { "/desktop/", "Belvarion-update.bin" },
        { "/desktop/...", "Belvarion-update.bin" },
        { "/desktop/..", "Belvarion-update.bin" },
    };

    for (auto& c : cases)
    {
        // Each case starts with a short stale file under the very name it expects. If the download
        // appended to it or kept it, the content comparison would fail.
        folder().deleteRecursively();
        ASSERT_TRUE (folder().getChildFile (c.name).create());
        ASSERT_TRUE (folder().getChildFile (c.name).replaceWithText ("stale"));

        auto p = policy();
        p.installerUrl = redirect.origin + c.path;
        juce::File file;
        juce::String error;
        ASSERT_TRUE (downloadAndVerifyInstaller (p, file, error, {})) << c.path << ": " << error;
        EXPECT_EQ (file, folder().getChildFile (c.name)) << c.path;
        EXPECT_TRUE (contentOf (file) == content) << c.path;
    }
}

TEST_F (InstallerDownload, ARedirectIsFollowed)
{
    // The name comes from the URL in the policy, not from the address the redirect leads to: the
    // file is "latest.deb" although the bytes come from the other path.
    LocalHttpServer::Response moved;
    moved.status = 302;
    moved.headers = { { "Location", "/desktop/Belvarion-1.7.0.deb" } };
    server.setRoute ("/latest.deb", moved);

    auto p = policy();
    p.installerUrl = redirect.url ("/latest.deb");
    juce::File file;
    juce::String error;
    ASSERT_TRUE (downloadAndVerifyInstaller (p, file, error, {})) << error;
    EXPECT_EQ (file.getFileName(), "latest.deb");
    EXPECT_TRUE (contentOf (file) == content);
}

// The cancel path reaches a read that is blocked on a stalled server: the stream is cancelled, the loop stops at
// that chunk and the partial file goes.
TEST_F (InstallerDownload, ACancelEndsAStalledDownloadAndDeletesThePartialFile)
{
    // The first 4096 bytes arrive and report progress, then the server waits a minute before the
    // next chunk. Without a working cancel the read would sit in that gap.
    LocalHttpServer::Response stalled;
    stalled.body = content;
    stalled.dripChunkBytes = 4096;
    stalled.dripDelayMs = 60000;
    server.setRoute ("/stalled.deb", stalled);

    auto p = policy();
    p.installerUrl = redirect.url ("/stalled.deb");

    BelvarionServices::FetchInterrupt interrupt;
    std::atomic<bool> started { false };
    // Waiting for the first progress report makes sure that the cancel meets a transfer under way,
    // with a partial file to remove, and not one still connecting.
    std::thread canceller ([&]
    {
        while (! started)
            juce::Thread::sleep (5);

        juce::Thread::sleep (100); // the read is now waiting for the next chunk
        interrupt.cancel();
    });

    juce::File file;
    juce::String error;
    const bool ok = downloadAndVerifyInstaller (p, file, error, [&] (double) { started = true; }, &interrupt);
    // The thread uses locals by reference and must be joined before they go; destroying a joinable
    // std::thread would end the process. The checks therefore follow the join.
    canceller.join();

    EXPECT_FALSE (ok);
    EXPECT_EQ (error, "Download do instalador cancelado");
    // The path is filled in even on failure, which lets the next check look at the exact file that
    // was being written.
    EXPECT_EQ (file, folder().getChildFile ("stalled.deb"));
    EXPECT_FALSE (file.exists());
}

// A stop request of the downloading thread itself ends the download at the next chunk.
TEST_F (InstallerDownload, TheThreadsStopRequestEndsTheDownloadAtTheNextChunk)
{
    LocalHttpServer::Response slow;
    slow.body = content;
    slow.dripChunkBytes = 1024;
    slow.dripDelayMs = 50; // the whole file would take about 15 seconds
    server.setRoute ("/slow.deb", slow);

    auto p = policy();
    p.installerUrl = redirect.url ("/slow.deb");

    // A juce::Thread is needed because the stop request belongs to the thread that runs the
    // download; no interrupt object is passed here.
    struct Downloader : juce::Thread
    {
        Downloader (Policy pol) : juce::Thread ("downloader"), policy (std::move (pol)) {}

        void run() override
        {
            result = downloadAndVerifyInstaller (policy, file, error, [this] (double) { started = true; });
        }

        Policy policy;
        juce::File file;
        juce::String error;
        // Polled from the test's thread while the download runs, hence atomic. The plain members
        // are read only after the thread has ended.
        std::atomic<bool> started { false };
        // Starts as true, so the later check passes only if the download really returned false.
        bool result = true;
    } downloader (p);

    downloader.startThread();
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return downloader.started.load(); }, 10000));
    downloader.signalThreadShouldExit();
    // The limit is shorter than the roughly 15 seconds of the full transfer, so a download that
    // ignored the request would still be running and fail here.
    ASSERT_TRUE (downloader.waitForThreadToExit (10000));

    EXPECT_FALSE (downloader.result);
    EXPECT_EQ (downloader.error, "Download do instalador cancelado");
    EXPECT_FALSE (downloader.file.exists());
}

//======================================================================================================================

namespace
{
    // The commands are set for the whole process, not per object, so TearDown restores the
    // defaults even after a failed assertion and the next test starts from them.
    class InstallerCommandsTest : public ::testing::Test
    {
    protected:
        void SetUp() override { ASSERT_TRUE (installer.replaceWithText ("installer")); }
        void TearDown() override { setInstallerCommands (defaultInstallerCommands()); }

        void assessWith (juce::StringArray program, int waitMs = 20000)
        {
            InstallerCommands commands = defaultInstallerCommands();
            commands.assessment = [program] (const juce::File& f)
            {
                auto line = program;
                line.add (f.getFullPathName());
                return line;
            };
            commands.assessmentWaitMs = waitMs;
            setInstallerCommands (commands);
        }

        const juce::File folder = belvarion::test::freshFolder ("commands");
        // The space in the name is deliberate in effect: a path that was split on its way to a
        // program would arrive as several arguments and fail the comparisons.
        const juce::File installer = folder.getChildFile ("Belvarion 1.7.0.deb");
    };
}

TEST_F (InstallerCommandsTest, TheAssessmentsAnswerDecidesTrust)
{
    // Exit code 0 means trust, any other code a refusal that quotes the tool's output with the
    // outer spaces trimmed. In the shell rows the final "sh" becomes $0, so the path appended by
    // assessWith arrives as $1. The slow row sleeps 30 seconds against a limit of 300 ms.
    const struct { const char* name; juce::StringArray program; int waitMs; bool trusted; juce::String error; } cases[] = {
        { "an accepting tool", { "/bin/true" }, 20000, true, "" },
        { "a refusing tool", { "/bin/false" }, 20000, false, "Gatekeeper recusou o instalador: " },
        { "a refusal with its reason", { "/bin/sh", "-c", "echo \"  rejeitado: $1 \" >&2; exit 3", "sh" }, 20000, false,
          "Gatekeeper recusou o instalador: rejeitado: " + installer.getFullPathName() },
        { "a tool that takes too long", { "/bin/sh", "-c", "sleep 30", "sh" }, 300, false,
          "Gatekeeper demorou demais para responder" },
        { "a tool that cannot start", { "/nonexistent/assessor" }, 20000, false, "Nao foi possivel consultar o Gatekeeper" },
    };

    for (auto& c : cases)
    {
        assessWith (c.program, c.waitMs);
        juce::String error ("left over");
        EXPECT_EQ (operatingSystemTrustsInstaller (installer, error), c.trusted) << c.name;
        EXPECT_EQ (error, c.error) << c.name;
    }

    // No assessment on this platform: size and digest are the trust.
    setInstallerCommands (defaultInstallerCommands());
    juce::String error;
    EXPECT_TRUE (operatingSystemTrustsInstaller (installer, error));
    // Even with no assessment tool the file must exist; a missing one is refused with its own
    // message.
    EXPECT_FALSE (operatingSystemTrustsInstaller (folder.getChildFile ("gone.deb"), error));
    EXPECT_EQ (error, "Instalador nao encontrado");
}

TEST_F (InstallerCommandsTest, ASlowAssessmentIsKilledWithWhatItStarted)
{
    // The marker proves that the child lived on for its two seconds; the other file holds the
    // child's process id, which the shell writes before it goes to sleep itself.
    const auto marker = folder.getChildFile ("still-running");
    const auto childPid = folder.getChildFile ("child-pid");
    // The tool starts a child that would write the marker later; killing the tool's group takes it too.
    assessWith ({ "/bin/sh", "-c", "(sleep 2; touch '" + marker.getFullPathName() + "') & echo $! > '" + childPid.getFullPathName()
                                       + "'; sleep 30", "sh" }, 300);

    juce::String error;
    EXPECT_FALSE (operatingSystemTrustsInstaller (installer, error));
    EXPECT_EQ (error, "Gatekeeper demorou demais para responder");

    // The child is gone (or a zombie) without writing; one that survived the kill would write and only then end.
    const int pid = childPid.loadFileAsString().trim().getIntValue();
    // An empty or missing file would read as 0, and the check for a vanished process could then
    // pass without having observed the child.
    ASSERT_GT (pid, 1);
    // No stat entry means that the process has ended. Otherwise the state letter follows the
    // command name, which stands in parentheses and may itself contain some, so the text after the
    // last one is read: "123 (sh) Z 1" gives "Z 1", a zombie.
    const auto gone = [pid]
    {
        const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
        return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWithChar ('Z');
    };
    // Ten seconds are well beyond the child's two, so a survivor has time to write the marker and
    // be noticed.
    const auto until = juce::Time::getMillisecondCounter() + 10000;

    while (! gone() && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (10);

    EXPECT_TRUE (gone());
    EXPECT_FALSE (marker.exists());
}

// Only the argument list is built and compared; nothing is run and the files need not exist, so
// this works on a platform without the tool.
TEST (InstallerAssessment, ADiskImageInAnyCaseIsAssessedAsAnOpenedFile)
{
    const juce::File folder ("/tmp/x");
    // The last extension decides, whatever its case: "Belvarion.dmg.pkg" is assessed as an
    // installation, not as a disk image.
    const struct { const char* name; juce::StringArray expected; } cases[] = {
        { "Belvarion.dmg", { "/usr/sbin/spctl", "--assess", "--type", "open", "--context", "context:primary-signature", "--verbose=4", "/tmp/x/Belvarion.dmg" } },
        { "Belvarion.DMG", { "/usr/sbin/spctl", "--assess", "--type", "open", "--context", "context:primary-signature", "--verbose=4", "/tmp/x/Belvarion.DMG" } },
        { "Belvarion.pkg", { "/usr/sbin/spctl", "--assess", "--type", "install", "--verbose=4", "/tmp/x/Belvarion.pkg" } },
        { "Belvarion.dmg.pkg", { "/usr/sbin/spctl", "--assess", "--type", "install", "--verbose=4", "/tmp/x/Belvarion.dmg.pkg" } },
    };

    for (auto& c : cases)
        EXPECT_EQ (macGatekeeperAssessmentCommand (folder.getChildFile (c.name)), c.expected) << c.name;
}

TEST_F (InstallerCommandsTest, TheOpenerGetsTheInstallerAndIsNotWaitedFor)
{
    const auto marker = folder.getChildFile ("opened");
    auto commands = defaultInstallerCommands();
    EXPECT_EQ (commands.opener, juce::StringArray ("xdg-open"));
    EXPECT_TRUE (commands.assessment == nullptr) << "no assessment on this platform";

    // The opener records its arguments, then stays running: the launch must return at once all the same.
    commands.opener = { "/bin/sh", "-c", "printf '%s|' \"$@\" > '" + marker.getFullPathName() + "'; sleep 5", "sh" };
    setInstallerCommands (commands);

    juce::String error ("left over");
    ASSERT_TRUE (launchInstaller (installer, error));
    EXPECT_TRUE (error.isEmpty());
    // The launch returns before the opener has necessarily written anything, so the test waits for
    // content to appear.
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return marker.getSize() > 0; }, 10000));
    // The shell's printf repeats its format for each argument, so a single bar at the end shows
    // that the opener got exactly one, with the space in the path intact.
    EXPECT_EQ (marker.loadFileAsString(), installer.getFullPathName() + "|");

    // Not waiting for the opener does not hide a failed start: a program that cannot be run is
    // still reported.
    commands.opener = { "/nonexistent/opener" };
    setInstallerCommands (commands);
    EXPECT_FALSE (launchInstaller (installer, error));
    EXPECT_EQ (error, "Nao foi possivel abrir o instalador");

    // The opener is still the one that cannot start, yet the message is about the file, so the
    // installer's existence is checked first.
    EXPECT_FALSE (launchInstaller (folder.getChildFile ("gone.deb"), error));
    EXPECT_EQ (error, "Instalador nao encontrado");
}

} // namespace desktopUpdateInstaller

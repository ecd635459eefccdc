// Starts the real Belvarion executable under a private X server with the log on standard output, and checks the
// whole start, close and crash-recovery paths from the outside, and the main window as it shows on the screen.

#include "app/AppIdentity.h"
#include "app/AppPaths.h"
#include "app/BootRecovery.h"
#include "app/MainLayout.h"
#include "plugins/BelvarionPluginScanner.h"
#include "services/DistributionConfig.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/SlowTcpServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace belvarion::test;

namespace
{
    constexpr int startTimeoutMs = waitBoundMs;
    // The shutdown is bounded (a 2 s network deadline plus 40 ms at most); the rest of it may take a loaded machine
    // as long as a start.
    constexpr int shutdownBoundMs = waitBoundMs;


    class ShellEndToEnd : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (turn.take());
            ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
            setEnv ("BELVARION_SELFTEST", "1");
            // The splash fills its bar in a quarter of the product's second: what these starts wait for (the update
            // check, a recovery notice) comes once it has gone.
            setEnv ("BELVARION_QA_SPLASH_TICK_MS", "25");
            keepWorkstationOffTheInternet();
        }

        void TearDown() override
        {
            setEnv ("BELVARION_QA_SPLASH_TICK_MS", {});
            setEnv ("BELVARION_QA_UPDATE_CHECK_SECONDS", {});
            setEnv ("BELVARION_QA_RECOVERY_STOP", {});
            setEnv ("BELVARION_QA_RECOVERY_NOTICE_MS", {});
        }

        /** The starts that follow look for their window for a recovery notice after this rather than the three
            seconds a player's start leaves the window to settle. */
        static constexpr int noticeFirstLookMs = 250;
        static void bringTheRecoveryNoticeForward() { setEnv ("BELVARION_QA_RECOVERY_NOTICE_MS", juce::String (noticeFirstLookMs)); }

        EndToEndTurn turn;

        // Starts the workstation and waits for its main window; returns the lines seen so far.
        juce::StringArray startWorkstation (ChildRunner& app)
        {
            juce::StringArray lines;
            EXPECT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
            EXPECT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
            return lines;
        }

        juce::StringArray quitWorkstation (ChildRunner& app)
        {
            app.sendSignal (SIGTERM);
            const bool ended = app.waitForExit (shutdownBoundMs);
            auto rest = app.readRemainingLines (waitBoundMs);
            EXPECT_TRUE (ended) << "the workstation did not end within the shutdown bound";
            EXPECT_TRUE (app.exitedNormally());
            EXPECT_EQ (app.exitCode(), 0);
            return rest;
        }

        /** Settings whose audio setup names a device that cannot open, beside the last good one and a chain. */
        static void saveABrokenAudioSetupBesideAGoodOne()
        {
            juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
            store.setValue ("audioSetup", "<DEVICESETUP deviceType=\"Quebrado\"/>");
            store.setValue ("audioSetupGood", "<DEVICESETUP deviceType=\"Bom\"/>");
            store.setValue ("chain", "<CHAIN/>");
            ASSERT_TRUE (store.save());
        }

        void crashWorkstation()
        {
            ChildRunner app;
            startWorkstation (app);
            app.sendSignal (SIGKILL);
            ASSERT_TRUE (app.waitForExit (waitBoundMs));
            EXPECT_EQ (app.terminatingSignal(), SIGKILL);
            EXPECT_TRUE (belvarionBootMarkerFile().existsAsFile()) << "a killed run leaves its boot flag";
        }

        // The update server's address, reached directly (any other https request still goes to the closed proxy).
        static void pointUpdateServerAt (int port)
        {
            setEnv ("no_proxy", "127.0.0.1");
            setEnv ("NO_PROXY", "127.0.0.1");
            juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
            store.setValue (BelvarionServices::distributionBaseUrlSettingKey, "https://127.0.0.1:" + juce::String (port));
            ASSERT_TRUE (store.save());
        }

        /** The screen as "<name>.png" in BELVARION_SNAPSHOT_DIR, when that names a folder. */
        static void keepScreen (const juce::String& name) { keepScreenAs (name); }

        static bool contains (const juce::StringArray& lines, const juce::String& prefix)
        {
            for (auto& l : lines)
                if (l.startsWith (prefix))
                    return true;
            return false;
        }
    };
}

TEST_F (ShellEndToEnd, StartsShowsTheWindowAndQuitsCleanly)
{
    ChildRunner app;
    auto lines = startWorkstation (app);

    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[0], "BELVARION_SHELL=computador");
    EXPECT_TRUE (contains (lines, "SELFTEST: pulando a primeira configuracao"));
    EXPECT_TRUE (belvarionBootMarkerFile().existsAsFile());
    EXPECT_FALSE (contains (lines, "RECOVERY:"));

    auto rest = quitWorkstation (app);
    ASSERT_FALSE (rest.isEmpty());
    EXPECT_TRUE (contains (rest, "SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit"));
    EXPECT_EQ (rest[rest.size() - 1], "Belvarion encerrado normalmente");
    EXPECT_FALSE (belvarionBootMarkerFile().exists()) << "a normal end removes the boot flag";
    EXPECT_FALSE (belvarionRecoveryStrikesFile().exists());

    // Self-test mode logs to standard output only.
    auto logFile = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                       .getChildFile ("Belvarion/Belvarion.log");
    EXPECT_FALSE (logFile.exists());
}

TEST_F (ShellEndToEnd, AnUnreachableDistributionServiceStillOpensTheMainWindow)
{
    ChildRunner app;
    auto lines = startWorkstation (app);
    EXPECT_FALSE (contains (lines, "DISTRIBUICAO:")) << "the closed port is a valid address";
    EXPECT_FALSE (contains (lines, "[update]")) << "the update check came before the main window";

    // The check runs beside the running window and gives up in its current version.
    ASSERT_TRUE (app.waitForLineContaining ("[update] ", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    EXPECT_EQ (lines[lines.size() - 1], "[update] indisponivel: Sem resposta do servidor de atualizacao");

    quitWorkstation (app);
}

// The update check never stands before the window, whatever its server does: refusing, taking the connection and
// saying nothing, or trickling its answer a byte every 0.4 s. The window comes first; the check ends afterwards,
// by its own deadline for the slow servers, shortened to 1 s there (the refusing server runs with the product's).
// (The time from spawn to window is measured by the start-up bench.)
TEST_F (ShellEndToEnd, TheMainWindowComesBeforeTheUpdateCheckWhateverItsServerDoes)
{
    enum Kind { refusing, silent, trickling };
    const auto late = juce::String ("[update] indisponivel: Servidor de atualizacao nao respondeu a tempo");
    const struct { const char* name; Kind kind; juce::String line; } cases[] = {
        { "refusing", refusing, "[update] indisponivel: Sem resposta do servidor de atualizacao" },
        { "silent", silent, late },
        { "trickling", trickling, late },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SlowTcpServer server;
        auto port = LocalHttpServer::closedPort();

        if (c.kind != refusing)
        {
            ASSERT_TRUE (server.start (c.kind == silent ? SlowTcpServer::Behaviour {} : SlowTcpServer::tlsTrickle (400)));
            port = server.port();
        }

        pointUpdateServerAt (port);
        setEnv ("BELVARION_QA_UPDATE_CHECK_SECONDS", c.kind == refusing ? "" : "1");

        ChildRunner app;
        auto lines = startWorkstation (app);
        EXPECT_FALSE (contains (lines, "[update]")) << lines.joinIntoString ("\n");

        ASSERT_TRUE (app.waitForLineContaining ("[update] ", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
        EXPECT_EQ (lines[lines.size() - 1], c.line);

        if (c.kind != refusing)
            EXPECT_GE (server.connectionCount(), 1) << "the check reached the server";

        quitWorkstation (app);
    }
}

// A quit while the update check still waits on a silent server ends within the shutdown bound, normally.
TEST_F (ShellEndToEnd, QuittingWhileTheUpdateCheckWaitsEndsCleanly)
{
    SlowTcpServer server;
    ASSERT_TRUE (server.start ({}));
    pointUpdateServerAt (server.port());

    ChildRunner app;
    startWorkstation (app);

    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) startTimeoutMs;

    while (server.connectionCount() == 0 && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep (10);

    ASSERT_GE (server.connectionCount(), 1) << "the check never reached the server";

    const auto rest = quitWorkstation (app);
    ASSERT_FALSE (rest.isEmpty());
    EXPECT_EQ (rest[rest.size() - 1], "Belvarion encerrado normalmente");
    EXPECT_FALSE (contains (rest, "[update]")) << "a stopped check reports nothing";
    EXPECT_FALSE (belvarionBootMarkerFile().exists());
}

TEST_F (ShellEndToEnd, KilledStartIsRecoveredByTheNextStart)
{
    crashWorkstation();

    ChildRunner app;
    auto lines = startWorkstation (app);
    EXPECT_EQ (lines[0], "BELVARION_SHELL=computador");
    EXPECT_TRUE (contains (lines, "RECOVERY: fechamento anterior terminou de forma anormal"));
    EXPECT_TRUE (contains (lines, "RECOVERY: fechamento anormal (1/2); abrindo com a configuracao salva, sem quarentena."));
    EXPECT_EQ (belvarionReadRecoveryStrikes(), 1);

    auto rest = quitWorkstation (app);
    EXPECT_EQ (rest[rest.size() - 1], "Belvarion encerrado normalmente");
    EXPECT_FALSE (belvarionRecoveryStrikesFile().exists()) << "a normal end resets the strikes";
}

TEST_F (ShellEndToEnd, TwoCrashesInARowRestoreTheLastGoodSetup)
{
    ASSERT_NO_FATAL_FAILURE (saveABrokenAudioSetupBesideAGoodOne());

    crashWorkstation();
    crashWorkstation();

    ChildRunner app;
    auto lines = startWorkstation (app);
    EXPECT_TRUE (contains (lines, "RECOVERY: segunda queda seguida; ultima configuracao boa restaurada (backup em audioSetup.recovered-"));

    juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
    EXPECT_TRUE (store.getValue ("audioSetup").contains ("Bom"));
    EXPECT_FALSE (store.containsKey ("chain"));
    EXPECT_EQ (belvarionSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "chain.recovered-*.xml").size(), 1);

    quitWorkstation (app);
}

TEST_F (ShellEndToEnd, SafeModeSwitchIsHonouredInAnyLetterCase)
{
    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE, "--BELVARION-SAFE-MODE" }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    ASSERT_GE (lines.size(), 2);
    EXPECT_EQ (lines[0], "BELVARION_SHELL=computador");
    EXPECT_EQ (lines[1], "SAFE_MODE: solicitado pela linha de comando");
    quitWorkstation (app);
}

TEST_F (ShellEndToEnd, InvalidScannerStartEndsWithoutBecomingAWorkstation)
{
    ChildRunner app;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE, "belvarion-plugin-scan", "sem-canal" }));
    ASSERT_TRUE (app.waitForExit (startTimeoutMs));
    auto lines = app.readRemainingLines (waitBoundMs);

    EXPECT_TRUE (app.exitedNormally());
    EXPECT_EQ (app.exitCode(), 1);
    EXPECT_FALSE (belvarionBootMarkerFile().exists()) << "a refused scanner start must not touch recovery state";
    EXPECT_FALSE (contains (lines, "WINDOW:"));
    EXPECT_FALSE (contains (lines, "Belvarion encerrado normalmente"));
}

TEST_F (ShellEndToEnd, WithoutADisplayItSaysSoAndEndsWithoutTouchingTheBootFlag)
{
    // What an earlier crash left, and a saved chain: two display-less starts must change none of it (they would
    // otherwise count as two crashes and move the chain aside).
    ASSERT_TRUE (belvarionBootMarkerFile().replaceWithText ("2026-01-01T00:00:00.000-03:00"));
    belvarionSetRecoveryStrikes (1);
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        store.setValue ("chain", "<CHAIN inputEnabled=\"0\" masterDb=\"-2.0\"/>");
        ASSERT_TRUE (store.save());
    }

    auto bytesOf = [] (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    };

    const auto flag = bytesOf (belvarionBootMarkerFile());
    const auto strikes = bytesOf (belvarionRecoveryStrikesFile());
    const auto settings = bytesOf (belvarionSettingsFile());
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    setEnv ("DISPLAY", headlessDisplay);

    for (int run = 0; run < 2; ++run)
    {
        ChildRunner app;
        ASSERT_TRUE (app.start ({ "/bin/sh", "-c", "exec \"$0\" 2>&1", BELVARION_EXECUTABLE }));
        const bool ended = app.waitForExit (startTimeoutMs);
        const auto lines = app.readRemainingLines (waitBoundMs);
        ASSERT_TRUE (ended) << lines.joinIntoString ("\n");

        EXPECT_TRUE (app.exitedNormally()) << "signal " << app.terminatingSignal();
        EXPECT_EQ (app.exitCode(), 1);
        EXPECT_TRUE (lines.contains (juce::String::fromUTF8 ("Belvarion: nenhuma tela disponível (DISPLAY=\"") + headlessDisplay
                                     + juce::String::fromUTF8 ("\"). O Belvarion precisa de uma sessão gráfica: abra-o na tela do "
                                                               "computador, ou por SSH com a tela encaminhada (ssh -X).")))
            << lines.joinIntoString ("\n");
        EXPECT_FALSE (contains (lines, "RECOVERY:"));
        EXPECT_FALSE (contains (lines, "WINDOW:"));
    }

    setEnv ("DISPLAY", display);
    EXPECT_EQ (bytesOf (belvarionBootMarkerFile()), flag);
    EXPECT_EQ (bytesOf (belvarionRecoveryStrikesFile()), strikes);
    EXPECT_EQ (bytesOf (belvarionSettingsFile()), settings);

    // Without an earlier crash, no flag appears either.
    belvarionBootMarkerFile().deleteFile();
    belvarionSetRecoveryStrikes (0);
    setEnv ("DISPLAY", headlessDisplay);
    ChildRunner app;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    EXPECT_TRUE (app.waitForExit (startTimeoutMs));
    setEnv ("DISPLAY", display);
    EXPECT_EQ (app.exitCode(), 1);
    EXPECT_FALSE (belvarionBootMarkerFile().exists());
    EXPECT_FALSE (belvarionRecoveryStrikesFile().exists());
}

TEST_F (ShellEndToEnd, DamagedAndLeftoverFilesNeitherHoldTheStartNorCostTheUsersSetup)
{
    const auto folder = belvarionSettingsFile().getParentDirectory();
    folder.createDirectory();

    // A settings file cut short, a problem list of 50,000 plug-ins, and leftovers of saves a crash interrupted.
    const juce::String damaged ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"chain\" val=\"&lt;CHAIN");
    ASSERT_TRUE (belvarionSettingsFile().replaceWithText (damaged));
    juce::MemoryBlock damagedBytes;
    ASSERT_TRUE (belvarionSettingsFile().loadFileAsData (damagedBytes));

    juce::StringArray plugins;

    for (int i = 0; i < 50000; ++i)
        plugins.add ("/opt/vst3/Plugin" + juce::String (i) + ".vst3");

    ASSERT_TRUE (folder.getChildFile ("PluginsComProblema.txt").replaceWithText (plugins.joinIntoString ("\n"), true, true, "\r\n"));

    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (2.0);
    const auto leftover = folder.getChildFile ("Belvarion_temp5e1f2a3b.settings");
    const auto stranger = folder.getChildFile ("Anotacoes_temp12.txt");

    for (const auto& f : { leftover, stranger })
    {
        ASSERT_TRUE (f.replaceWithText ("meio gravado"));
        ASSERT_TRUE (f.setLastModificationTime (old));
    }

    ChildRunner app;
    auto lines = startWorkstation (app);   // the window comes up within the start bound
    EXPECT_TRUE (contains (lines, "LIMPEZA: 1 temporario(s) de gravacao interrompida removido(s) em " + folder.getFullPathName()
                                      + ": Belvarion_temp5e1f2a3b.settings")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (contains (lines, "SETTINGS: Belvarion.settings ilegivel (danificado, ")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (contains (lines, "PLUGIN_SCAN startup_dead_man_truncated kept=2048 "));
    EXPECT_FALSE (leftover.exists());
    EXPECT_TRUE (stranger.exists());

    // And a close is honoured at once.
    auto rest = quitWorkstation (app);
    EXPECT_EQ (rest[rest.size() - 1], "Belvarion encerrado normalmente");

    const auto kept = folder.findChildFiles (juce::File::findFiles, false, "Belvarion.settings.corrupt-*");
    ASSERT_EQ (kept.size(), 1);
    juce::MemoryBlock keptBytes;
    ASSERT_TRUE (kept[0].loadFileAsData (keptBytes));
    EXPECT_EQ (keptBytes, damagedBytes) << "the user's file, byte for byte";
    EXPECT_TRUE (juce::PropertiesFile (belvarionSettingsFile(), belvarionSettingsOptions()).isValidFile());
}

namespace
{
    /** A copy of the executable with its own "PlugIns" folder beside it, as a release would be laid out. */
    juce::File releaseWithOwnPlugIn (juce::File& plugInLibrary)
    {
        const auto folder = freshFolder ("release");
        const auto exe = folder.getChildFile ("Belvarion");
        EXPECT_TRUE (juce::File (BELVARION_EXECUTABLE).copyFileTo (exe));
        EXPECT_TRUE (exe.setExecutePermission (true));
        plugInLibrary = folder.getChildFile ("PlugIns/Belvarion.vst3/Contents/x86_64-linux/Belvarion.so");
        EXPECT_TRUE (plugInLibrary.getParentDirectory().createDirectory());
        EXPECT_TRUE (plugInLibrary.replaceWithText ("the plug-in"));
        return exe;
    }

    juce::File installedOwnPlugIn()
    {
        return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
            .getChildFile (".vst3/Belvarion.vst3/Contents/x86_64-linux/Belvarion.so");
    }

    juce::File playerLogFile()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Belvarion/Belvarion.log");
    }

    /** Polls the player's log file until it holds every one of the texts; false on time-out. */
    bool waitForLog (const juce::StringArray& texts, int timeoutMs)
    {
        return pumpUntil ([&]
        {
            const auto log = playerLogFile().loadFileAsString();

            for (const auto& t : texts)
                if (! log.contains (t))
                    return false;

            return true;
        }, timeoutMs);
    }
}

TEST_F (ShellEndToEnd, ASelfTestBesideAPlugInsFolderInstallsNoPlugIn)
{
    juce::File library;
    const auto exe = releaseWithOwnPlugIn (library);

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ exe.getFullPathName() }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    lines.addArray (quitWorkstation (app));

    // The installer would have started with the log, long before the window: nothing of it ran.
    EXPECT_FALSE (contains (lines, "PLUGIN:")) << lines.joinIntoString ("\n");
    EXPECT_FALSE (installedOwnPlugIn().getParentDirectory().getParentDirectory().getParentDirectory().exists());
}

TEST_F (ShellEndToEnd, AnOrdinaryStartPrintsNothingLogsToItsFileAndInstallsTheOwnPlugIn)
{
    juce::File library;
    const auto exe = releaseWithOwnPlugIn (library);

    // A player's start whose first-run choice was made before: no start-up window stands before the main one.
    setEnv ("BELVARION_SELFTEST", {});
    const auto choice = AppPaths::managedDataFolder().getChildFile ("Services/starter-choice-completed");
    ASSERT_TRUE (choice.getParentDirectory().createDirectory());
    ASSERT_TRUE (choice.replaceWithText ("1"));

    // Everything the program prints, standard error included, is what its terminal would show.
    ChildRunner app;
    ASSERT_TRUE (app.start ({ "/bin/sh", "-c", "exec \"" + exe.getFullPathName() + "\" 2>&1" }));
    const bool running = waitForLog ({ "WINDOW: outer=", "PLUGIN: Belvarion.vst3 instalado" }, startTimeoutMs);
    app.sendSignal (SIGTERM);
    EXPECT_TRUE (app.waitForExit (shutdownBoundMs));
    const auto printed = app.readRemainingLines (waitBoundMs);
    setEnv ("BELVARION_SELFTEST", "1");
    ASSERT_TRUE (running) << playerLogFile().loadFileAsString();

    EXPECT_TRUE (app.exitedNormally());
    EXPECT_FALSE (printed.joinIntoString ("\n").contains ("BELVARION_SHELL")) << printed.joinIntoString ("\n");

    // The log has the line all the same: the first one after the file's start banner.
    juce::StringArray logged;
    logged.addLines (playerLogFile().loadFileAsString());
    logged.removeEmptyStrings();
    const auto banner = logged.indexOf ("Belvarion " + juce::String (belvarion::applicationVersion) + " iniciado");
    ASSERT_GE (banner, 0) << logged.joinIntoString ("\n");
    ASSERT_GT (logged.size(), banner + 2);
    EXPECT_TRUE (logged[banner + 1].startsWith ("Log started:")) << logged[banner + 1];
    EXPECT_EQ (logged[banner + 2], "BELVARION_SHELL=computador");
    EXPECT_EQ (logged[logged.size() - 1], "Belvarion encerrado normalmente");

    // A normal start installs the program's own plug-in when one lies beside it.
    EXPECT_EQ (installedOwnPlugIn().loadFileAsString(), "the plug-in");
    EXPECT_EQ (installedOwnPlugIn().getLastModificationTime(), library.getLastModificationTime());
}

TEST_F (ShellEndToEnd, ARecoveryNoticeStaysUntilAStartHasShownItAndNamesTheFilesAndTheirFolder)
{
    ASSERT_NO_FATAL_FAILURE (saveABrokenAudioSetupBesideAGoodOne());

    // The third start moves the setup and the chain aside and dies right after its window shows, before its
    // notice could.
    crashWorkstation();
    crashWorkstation();
    crashWorkstation();

    const auto folder = belvarionSettingsFile().getParentDirectory();
    const auto audioAside = folder.findChildFiles (juce::File::findFiles, false, "audioSetup.recovered-*.xml");
    const auto chainAside = folder.findChildFiles (juce::File::findFiles, false, "chain.recovered-*.xml");
    ASSERT_EQ (audioAside.size(), 1);
    ASSERT_EQ (chainAside.size(), 1);
    const auto pending = belvarionReadPendingRecoveryNotices (belvarionPendingRecoveryNoticeFile());
    ASSERT_EQ (pending.size(), 1u) << "the notice waits on disk for a start that shows it";
    juce::StringArray moved;
    moved.add (audioAside[0].getFileName());
    moved.add (chainAside[0].getFileName());
    EXPECT_EQ (pending[0].movedFiles, moved);
    EXPECT_EQ (pending[0].asideFolder, folder);

    // The next start (a first abnormal end of its own, with nothing new to say) shows it over its window.
    bringTheRecoveryNoticeForward();
    ChildRunner app;
    auto lines = startWorkstation (app);
    ASSERT_TRUE (app.waitForLineContaining ("AVISO: " + juce::String::fromUTF8 ("Abrimos com o seu áudio anterior"), startTimeoutMs, &lines))
        << lines.joinIntoString ("\n");
    ASSERT_TRUE (app.waitForLineContaining ("RECOVERY: aviso mostrado na tela; arquivo pendente removido", waitBoundMs, &lines))
        << lines.joinIntoString ("\n");
    EXPECT_TRUE (contains (lines, "RECOVERY: 1 aviso(s) de abertura anterior ainda nao mostrado(s)"));
    EXPECT_FALSE (belvarionPendingRecoveryNoticeFile().exists());

    keepScreen ("e2e-recovery-notice");

    quitWorkstation (app);

    // Shown once: the start after that has nothing to say, well past the moment its window would have shown it.
    ChildRunner next;
    lines = startWorkstation (next);
    EXPECT_FALSE (next.waitForLineContaining ("AVISO: ", noticeFirstLookMs + 2500, &lines)) << lines.joinIntoString ("\n");
    quitWorkstation (next);
}

TEST_F (ShellEndToEnd, SettingsAndScenesNestedPastTheStackAreKeptAsideAndTheStartReachesItsWindow)
{
    // A start after a crash, as a boot loop leaves it: the boot flag, a settings file and a scenes file whose
    // nesting ran every start out of stack before its window.
    const auto folder = belvarionSettingsFile().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const auto deep = nestedElements (stackBreakingDepth);
    const auto settingsText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"chain\">" + deep
                              + "</VALUE>\n</PROPERTIES>\n";
    const auto scenesText = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LIVESCENES schema=\"3\" active=\"-1\">" + deep
                            + "</LIVESCENES>\n";
    ASSERT_TRUE (belvarionSettingsFile().replaceWithData (settingsText.data(), settingsText.size()));
    const auto scenes = folder.getChildFile ("live-scenes.xml");
    ASSERT_TRUE (scenes.replaceWithData (scenesText.data(), scenesText.size()));
    ASSERT_TRUE (belvarionWriteBootFlag());

    // Both notices are said as the main component is built, before its window shows.
    ChildRunner app;
    auto lines = startWorkstation (app);
    EXPECT_TRUE (contains (lines, "AVISO: " + juce::String::fromUTF8 ("Arquivo de cenas protegido"))) << lines.joinIntoString ("\n");
    EXPECT_TRUE (contains (lines, "SETTINGS: Belvarion.settings ilegivel (danificado, ")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (contains (lines, "AVISO: " + juce::String::fromUTF8 ("Configurações não puderam ser lidas")));
    EXPECT_TRUE (contains (lines, "LIVE (cenas): arquivo ILEGIVEL; copia em live-scenes.xml.corrupt-"));
    quitWorkstation (app);

    // Both kept whole beside the settings: the settings moved aside, the scenes copied and left protected.
    const auto settingsKept = folder.findChildFiles (juce::File::findFiles, false, "Belvarion.settings.corrupt-*");
    ASSERT_EQ (settingsKept.size(), 1);
    EXPECT_EQ (settingsKept[0].getSize(), (juce::int64) settingsText.size());
    const auto scenesKept = folder.findChildFiles (juce::File::findFiles, false, "live-scenes.xml.corrupt-*");
    ASSERT_EQ (scenesKept.size(), 1);
    EXPECT_EQ (scenesKept[0].getSize(), (juce::int64) scenesText.size());
    EXPECT_EQ (scenes.getSize(), (juce::int64) scenesText.size());
}

TEST_F (ShellEndToEnd, AFifoInPlaceOfAFileTheStartReadsHoldsNeitherTheWindowNorTheClose)
{
    // Each file a start reads, one start each with a FIFO in its place (an open of it would wait for a writer that
    // never comes, the message thread with it): the window comes up, says what it says of a damaged file, answers,
    // and closes on SIGTERM. The strikes and the recovery notice are read after an abnormal end.
    struct Place
    {
        const char* name;
        std::function<juce::File()> file;
        bool afterACrash;
        juce::StringArray said;
    };

    const Place places[] = {
        { "Belvarion.settings", [] { return belvarionSettingsFile(); }, false,
          { "SETTINGS: Belvarion.settings ilegivel (trocado por uma FIFO, 0 bytes); guardado em Belvarion.settings.corrupt-",
            "AVISO: " + juce::String::fromUTF8 ("Configurações não puderam ser lidas") } },
        { "live-scenes.xml", [] { return belvarionSettingsFile().getSiblingFile ("live-scenes.xml"); }, false,
          { "AVISO: " + juce::String::fromUTF8 ("Arquivo de cenas protegido") } },
        { "boot-recovery.notice", [] { return belvarionPendingRecoveryNoticeFile(); }, true,
          { "RECOVERY: fechamento anormal (1/2)" } },
        { "boot-recovery.strikes", [] { return belvarionRecoveryStrikesFile(); }, true,
          { "RECOVERY: fechamento anormal (1/2)" } },
        { "library_root.txt", [] { return AppPaths::settingsFile(); }, false, {} },
        { "Nord/nord_user_folders.txt", [] { return AppPaths::managedDataFolder().getChildFile ("Nord/nord_user_folders.txt"); },
          false, {} },
        // Read as the console docks, after the window; the catalogue's fetch starts only once it was read.
        { "Services/timbre-catalog-v1.json",
          [] { return AppPaths::managedDataFolder().getChildFile ("Services/timbre-catalog-v1.json"); }, false,
          { "TIMBRE-CATALOG" } },
    };

    for (const auto& place : places)
    {
        SCOPED_TRACE (place.name);
        keepWorkstationOffTheInternet();
        const auto file = place.file();
        ASSERT_NE (makeFifo (file), juce::File());

        if (place.afterACrash)
            ASSERT_TRUE (belvarionWriteBootFlag());

        {
            const FifoTripwire tripwire ({ file });
            ChildRunner app;
            auto lines = startWorkstation (app);
            ControlsOnScreen controls (app, &lines);

            for (const auto& line : place.said)
                EXPECT_TRUE (controls.waitForLine (line, startTimeoutMs)) << line << "\n" << lines.joinIntoString ("\n");

            // Still answering: its controls are told on request, a notice box among them.
            EXPECT_TRUE (controls.waitFor ("close", {}, startTimeoutMs).has_value()) << lines.joinIntoString ("\n");

            // The notice's box over the window, once the splash has gone (the update check starts then).
            if (std::string (place.name) == "Belvarion.settings")
            {
                EXPECT_TRUE (controls.waitForLine ("[update] ", startTimeoutMs)) << lines.joinIntoString ("\n");
                EXPECT_TRUE (controls.waitFor ("Entendi", {}, startTimeoutMs).has_value()) << "the notice's box";
                keepScreen ("fifo-settings-notice");
            }

            quitWorkstation (app);
            EXPECT_TRUE (tripwire.opened().isEmpty()) << "the workstation opened the FIFO";
        }

        file.deleteFile();

        for (const auto& aside : belvarionSettingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                                            "*.corrupt-*"))
            aside.deleteFile();
    }
}

TEST_F (ShellEndToEnd, AStartKilledWhileItMovesTheSetupAsideLeavesTheNextOneANoticeNamingEveryCopy)
{
    // Settings as two crashes in a row leave them: the next start moves the setup and the chain aside. This one
    // is killed right after it moved the chain, before it finished.
    ASSERT_NO_FATAL_FAILURE (saveABrokenAudioSetupBesideAGoodOne());
    ASSERT_TRUE (belvarionWriteBootFlag());
    belvarionSetRecoveryStrikes (1);
    setEnv ("BELVARION_QA_RECOVERY_STOP", "depois-de-mover-chain");

    {
        ChildRunner killed;
        ASSERT_TRUE (killed.start ({ BELVARION_EXECUTABLE }));
        ASSERT_TRUE (killed.waitForExit (startTimeoutMs));
        EXPECT_EQ (killed.terminatingSignal(), SIGKILL);
    }

    setEnv ("BELVARION_QA_RECOVERY_STOP", {});
    const auto folder = belvarionSettingsFile().getParentDirectory();
    const auto chainAside = folder.findChildFiles (juce::File::findFiles, false, "chain.recovered-*.xml");
    const auto audioAside = folder.findChildFiles (juce::File::findFiles, false, "audioSetup.recovered-*.xml");
    ASSERT_EQ (chainAside.size(), 1);
    ASSERT_EQ (audioAside.size(), 1);

    // The next start tells what the killed one moved, by name, over its window.
    bringTheRecoveryNoticeForward();
    ChildRunner app;
    auto lines = startWorkstation (app);
    ASSERT_TRUE (app.waitForLineContaining ("RECOVERY: o aviso nomeia ", startTimeoutMs, &lines)) << lines.joinIntoString ("\n");
    EXPECT_TRUE (contains (lines, "RECOVERY: 1 aviso(s) de abertura anterior ainda nao mostrado(s)")) << lines.joinIntoString ("\n");

    juce::String named;

    for (const auto& l : lines)
        if (l.startsWith ("RECOVERY: o aviso nomeia "))
            named = l;

    EXPECT_TRUE (named.contains (chainAside[0].getFileName())) << named;
    EXPECT_TRUE (named.contains (audioAside[0].getFileName())) << named;
    ASSERT_TRUE (app.waitForLineContaining ("RECOVERY: aviso mostrado na tela; arquivo pendente removido", waitBoundMs, &lines))
        << lines.joinIntoString ("\n");
    keepScreen ("e2e-interrupted-recovery-notice");
    quitWorkstation (app);
}

#ifdef BELVARION_SCAN_FIXTURE_DIR
TEST (ScannerWorkerEndToEnd, TheWorkstationExecutableScansAsTheWorkerAndTheListBlocksOnlyTheCrasher)
{
    const auto report = freshFolder ("scan-report");
    setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", report.getFullPathName());
    setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", "10000");

    auto scanner = std::make_unique<BelvarionPluginScan::BelvarionPluginScanner>();
    scanner->setWorkerExecutable (juce::File (BELVARION_EXECUTABLE));
    juce::KnownPluginList list;
    list.setCustomScanner (std::move (scanner));
    juce::VST3PluginFormat vst3;
    const juce::File fixtures (BELVARION_SCAN_FIXTURE_DIR);
    juce::OwnedArray<juce::PluginDescription> found;

    for (auto name : { "FixtureEffect.vst3", "FixtureCrash.vst3" })
        list.scanAndAddFile (fixtures.getChildFile (name).getFullPathName(), false, found, vst3);

    setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});
    setEnv ("BELVARION_PLUGIN_SCAN_TIMEOUT_MS", {});

    ASSERT_EQ (list.getNumTypes(), 1);
    EXPECT_EQ (list.getTypes()[0].name, "FixtureEffect");
    EXPECT_EQ (list.getBlacklistedFiles().joinIntoString (","), fixtures.getChildFile ("FixtureCrash.vst3").getFullPathName());

    int status = 0;
    EXPECT_LE (::waitpid (-1, &status, WNOHANG), 0) << "a scanner child was left unreaped";
}
#endif

TEST_F (ShellEndToEnd, TheMainWindowShowsItsFormsAtTheQaSizes)
{
    using belvarion::mainlayout::computeMainLayout;
    using belvarion::mainlayout::LayoutInput;
    using belvarion::mainlayout::Control;

    struct Case { const char* size; bool shell, rail; };

    for (const auto& c : { Case { "800x700", false, false }, Case { "950x700", true, false }, Case { "1280x720", true, true } })
    {
        setEnv ("BELVARION_QA_WINDOW", c.size);
        ChildRunner app;
        auto lines = startWorkstation (app);
        juce::String windowLine;

        for (auto& line : lines)
            if (line.startsWith ("WINDOW: outer="))
                windowLine = line;

        ASSERT_TRUE (windowLine.isNotEmpty()) << lines.joinIntoString ("\n");

        // The content on screen and the layout the main component computes for its size (a first start: the
        // built-in engine alone in the chain).
        const auto content = mainContentOnScreen (windowLine, c.size);
        ASSERT_FALSE (content.isEmpty()) << windowLine;
        LayoutInput in;
        in.width = content.getWidth();
        in.height = content.getHeight();
        in.onlyInstrument = true;
        in.editorDocked = true;             // slot 0's mixer console docks at start-up
        in.dockedEditorIsLayerEngine = true;
        const auto l = computeMainLayout (in);
        ASSERT_EQ (l.desktopShell, c.shell) << c.size;
        ASSERT_EQ (l.desktopRail, c.rail) << c.size;

        auto on = [&content] (juce::Rectangle<int> r) { return r + content.getPosition(); };
        const auto border = on ({ l.contentArea.getX(), l.headerHeight - 1, l.contentArea.getWidth(), 1 });

        // Wait for the first paint: the header's border line shows.
        juce::Image screen;
        const bool painted = pumpUntil ([&]
        {
            screen = grabScreen();
            return screen.isValid() && shareNear (screen, border, juce::Colour (0xff22222bu)) > 0.9f;
        }, waitBoundMs);

        if (auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {})); folder.isDirectory() && screen.isValid())
        {
            juce::PNGImageFormat png;
            auto file = folder.getChildFile (juce::String ("e2e-") + c.size + ".png");
            file.deleteFile();

            if (auto out = file.createOutputStream())
                png.writeImageToStream (screen.getClippedImage (content), *out);
        }

        ASSERT_TRUE (painted) << c.size << ": the header was not drawn at " << border.toString();

        // The header band.
        if (c.shell && ! c.rail)
            EXPECT_GT (shareNear (screen, on ({ 200, 53, 500, 3 }), juce::Colour (0xff18181eu)), 0.9f) << c.size;
        else
            EXPECT_LT (meanBrightness (screen, on ({ l.contentArea.getX() + 200, 0, 300, 3 })), 40.0f) << c.size;

        // The docked mixer console: its dark margin along the left edge, and its master section, lighter, at the
        // right end.
        ASSERT_TRUE (l[Control::editorViewport].bounds.has_value()) << c.size;
        const auto console = *l[Control::editorViewport].bounds;
        const auto margin = on ({ console.getX() + 1, console.getY() + 40, 4, std::max (0, console.getHeight() - 80) });
        const auto masterColumn = on ({ console.getRight() - 120, console.getY() + 40, 60, std::max (0, console.getHeight() - 80) });
        EXPECT_LT (meanBrightness (screen, margin), 30.0f) << c.size;
        EXPECT_GT (meanBrightness (screen, masterColumn), meanBrightness (screen, margin) + 3.0f) << c.size;

        if (c.rail)
        {
            // The rail's background between its tools and the dock's slot, and the amber pill without a device.
            EXPECT_GT (shareNear (screen, on ({ 8, 400, 68, 40 }), juce::Colour (0xff0f0f13u)), 0.9f);
            EXPECT_GT (shareNear (screen, on (l.statusArea), juce::Colour (0xfff4b73bu), 40), 0.005f);
            EXPECT_EQ (shareNear (screen, on (l.statusArea), juce::Colour (0xff3ddc84u), 40), 0.0f);
        }

        quitWorkstation (app);
    }

    setEnv ("BELVARION_QA_WINDOW", {});
}

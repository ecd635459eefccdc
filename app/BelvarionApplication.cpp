#include "app/BelvarionApplication.h"
#include "app/AppIdentity.h"
#include "app/AppPaths.h"
#include "app/BootRecovery.h"
#include "app/CloseBound.h"
#include "app/CrashHandler.h"
#include "app/InstanceDoorbell.h"
#include "app/LoadGate.h"
#include "app/LostDisplay.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/QaMilliseconds.h"
#include "app/NativeWindowRaise.h"
#include "app/SplashWindow.h"
#include "app/StaleTemporaryFiles.h"
#include "audio/host/AudioThreadPriority.h"
#include "engine/realtime/SampleVoiceStage.h"
#include "app/startup/StartupCheckThread.h"
#include "app/startup/StartupWindow.h"
#include "BelvarionBinaryData.h"
#include "plugins/PluginScannerSubprocess.h"
#include "services/DesktopUpdatePolicy.h"
#include "services/DesktopUpdater.h"
#include "services/DistributionConfig.h"
#include "ui/toast/NoticeTimes.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

// The update policy compares the services' build code with published codes: it must be this version's.
static_assert (BelvarionDesktopUpdate::versionCodeOf (belvarion::applicationVersion)
                   == BelvarionDesktopUpdate::buildVersionCode,
               "the services' build version code must follow the application's version");

namespace
{
    // One bit per closing signal received and not yet acted on; the watcher on the message thread takes them. A
    // lock-free atomic is safe to change inside a signal handler.
    std::atomic<unsigned> closingSignalsReceived { 0 };
    static_assert (std::atomic<unsigned>::is_always_lock_free);

    constexpr int closingSignals[] = { SIGTERM, SIGINT, SIGHUP, SIGQUIT };

    void onClosingSignal (int signalNumber) { closingSignalsReceived.fetch_or (1u << signalNumber); }

    // A write to a pipe whose reader is gone (the terminal the program was started from closed, with a pager or a
    // tee that went with it) fails with its error instead of ending the program. A handler rather than SIG_IGN, so
    // that the processes this one starts get the ordinary behaviour back at their start.
    void onBrokenPipe (int) {}

    bool ignoredSinceStart (int signalNumber)
    {
        struct sigaction current {};
        return ::sigaction (signalNumber, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
    }

    /** The closing signals close the program as its close button does: SIGTERM, SIGINT, SIGHUP (its terminal was
        closed) and SIGQUIT (the terminal's quit key). Their default would end it at once, losing what was changed
        since the last save and leaving the boot flag, so that the next starts take it for a crash. A start that was
        asked to outlive its terminal (nohup, a background job) keeps ignoring its hang-up and quit key. */
    void installClosingSignals()
    {
        struct sigaction action {};
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        action.sa_handler = onClosingSignal;

        for (const int signalNumber : closingSignals)
            if ((signalNumber != SIGHUP && signalNumber != SIGQUIT) || ! ignoredSinceStart (signalNumber))
                ::sigaction (signalNumber, &action, nullptr);

        action.sa_handler = onBrokenPipe;
        ::sigaction (SIGPIPE, &action, nullptr);
    }

    const char* closingSignalName (int signalNumber)
    {
        switch (signalNumber)
        {
            case SIGTERM: return "SIGTERM";
            case SIGINT:  return "SIGINT";
            case SIGHUP:  return "SIGHUP";
            case SIGQUIT: return "SIGQUIT";
            default:      return "?";
        }
    }

    bool selfTestMode()
    {
        return juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {}).isNotEmpty();
    }

    /** The first look for the window that a recovery notice waits for: three seconds, so that it lands over a
        settled window. In self-test mode "BELVARION_QA_RECOVERY_NOTICE_MS" may bring it forward (tests of what the
        notice says and when it is forgotten, not of this pause): its whole milliseconds from 250 up to the three
        seconds, else the three seconds. */
    int recoveryNoticeFirstLookMs()
    {
        constexpr int productMs = 3000;

        if (! selfTestMode())
            return productMs;

        return belvarion::qa::millisecondsWithin (
            juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_RECOVERY_NOTICE_MS", {}), 250, productMs);
    }

    // The distribution services reach the application's folders and its distribution address through these;
    // installed before the update gate, the first thing that talks to the service. The settings are only read here.
    void installDistributionServices (const juce::File& settingsFile)
    {
        BelvarionServices::DistributionPlaces places;
        places.managedDataFolder = [] { return AppPaths::managedDataFolder(); };
        places.appFolder = [] { return AppPaths::appFolder(); };
        places.resourcesFolder = [] { return AppPaths::resourcesFolder(); };
        places.sharedBelvarionFolder = [] { return AppPaths::sharedBelvarionFolder(); };
        BelvarionServices::setDistributionPlaces (std::move (places));

        // A settings file the store cannot read safely (a FIFO in its place included) is left to the main
        // component's check, which keeps it aside; the default address serves until then.
        const auto settings = belvarionOpenSettingsStore (settingsFile);

        if (settings == nullptr)
            return;

        const auto address = settings->getValue (BelvarionServices::distributionBaseUrlSettingKey).trim();

        if (address.isNotEmpty() && ! BelvarionServices::setDistributionBaseUrl (address))
            juce::Logger::writeToLog ("DISTRIBUICAO: endereco do servico ignorado (precisa ser https://host): " + address);
    }

    // Lines said before the log file is open; they become its first lines once it is.
    juce::StringArray& linesBeforeTheLog()
    {
        static juce::StringArray lines;
        return lines;
    }

    // Before a logger exists: to standard output in self-test mode (so the first line of a self-test is the shell
    // line); otherwise kept for the log file, so a player's terminal shows nothing of an ordinary start.
    void earlyLog (const juce::String& text)
    {
        if (selfTestMode())
        {
            const auto line = text + "\n";
            std::fwrite (line.toRawUTF8(), 1, line.getNumBytesAsUTF8(), stdout);
            std::fflush (stdout);
        }
        else
        {
            linesBeforeTheLog().add (text);
        }
    }

    // A start that ends before it has a log says why where the person who started it looks.
    void earlyError (const juce::String& text)
    {
        if (selfTestMode())
        {
            earlyLog (text);
            return;
        }

        const auto line = text + "\n";
        std::fwrite (line.toRawUTF8(), 1, line.getNumBytesAsUTF8(), stderr);
        std::fflush (stderr);
    }
}

void StdoutLogger::logMessage (const juce::String& message)
{
    const auto line = message + "\n";
    std::fwrite (line.toRawUTF8(), 1, line.getNumBytesAsUTF8(), stdout);
    std::fflush (stdout);
}

BelvarionApplication::BelvarionApplication()
    : aliveFlag (std::make_shared<std::atomic<bool>> (true))
{
    teardownGate.callbackContext = this;
    teardownGate.drainedCallback = [] (void* context)
    { static_cast<BelvarionApplication*> (context)->triggerAsyncUpdate(); };
}

BelvarionApplication::~BelvarionApplication()
{
    aliveFlag.reset();
    instanceDoorbell.reset();
    loadGate.reset();
    mainWindow.reset();
    startupCheckThread.reset();
    startupWindow.reset();
    splashWindow.reset();
    pendingTeardownCallback = nullptr;
    pluginScanWorker.reset();
    stdoutLogger.reset();
    fileLogger.reset();
}

const juce::String BelvarionApplication::getApplicationName() { return belvarion::applicationName; }
const juce::String BelvarionApplication::getApplicationVersion() { return belvarion::applicationVersion; }

bool BelvarionApplication::isScannerCommandLine (const juce::String& commandLine)
{
    return commandLine.contains ("belvarion-plugin-scan");
}

bool BelvarionApplication::isSafeModeCommandLine (const juce::String& commandLine)
{
    return commandLine.containsIgnoreCase ("--belvarion-safe-mode");
}

bool BelvarionApplication::moreThanOneInstanceAllowed()
{
    return isScannerCommandLine (getCommandLineParameters());
}

void BelvarionApplication::initialise (const juce::String& commandLine)
{
    initialiseRan = true;
    earlyLog ("BELVARION_SHELL=computador");

    safeMode = isSafeModeCommandLine (commandLine);

    if (safeMode)
        earlyLog ("SAFE_MODE: solicitado pela linha de comando");

    if (isScannerCommandLine (commandLine))
    {
        auto worker = std::make_unique<BelvarionPluginScan::PluginScannerSubprocess>();

        if (worker->initialiseFromCommandLine (commandLine, "belvarion-plugin-scan", 0))
        {
            pluginScanWorker = std::move (worker);
            return;
        }

        // A second process that is not a valid scanner must not become a second workstation: it would run boot
        // recovery on the running instance's settings.
        earlyError ("PLUGIN_SCAN: linha de comando de scanner invalida; encerrando");
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Without a display the main window cannot exist: say so and end before anything of a workstation run (the
    // boot flag above all) is touched, so that such starts never count as crashes.
    if (! belvarionDisplayAvailable())
    {
        belvarionReportNoDisplay();
        setApplicationReturnValue (1);
        quit();
        return;
    }

    isWorkstation = true;

    // From here on a closing signal, however early, closes the workstation in order: the watcher acts on it once
    // the message loop runs, and the shutdown removes the boot flag as after any ordinary close.
    installClosingSignals();
    quitSignalWatcher.startTimer (50);

    // The display going away closes the program the same way, without touching it again.
    belvarionTakeOverLostDisplay (belvarionCloseWithoutTheDisplay);

    installLogging();

    // The workstation's device blocks run in real time where the system allows it.
    belvarion::audiohost::setLiftDeviceThreads (true);

    // Before any window shows: a click the X library read during another request reaches its window all the same.
    windowEventPump.start();

    // A later start is refused by the framework; it rings here instead, and this window comes to the front.
    instanceDoorbell = std::make_unique<InstanceDoorbell> ([this] (const juce::String& line) { anotherInstanceStarted (line); });

    if (! instanceDoorbell->isListening())
        juce::Logger::writeToLog ("INSTANCIA: aviso de nova abertura indisponivel (" + InstanceDoorbell::socketName() + ")");

    belvarionRemoveStaleTemporaryFilesAtStart();

    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto decision = belvarionRunBootRecovery (belvarionSettingsFile(), safeMode, stamp);
    safeMode = decision.safeMode;
    rememberRecoveryNotice (decision);

    belvarionWriteBootFlag();

    if (! pendingRecoveryNotices.empty())
        audioNoticeTimer.startTimer (recoveryNoticeFirstLookMs());

    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    RoroVazuRozUder::installPortugueseStrings();
    installDistributionServices (belvarionSettingsFile());

    // The window and the sound come first; the update check runs beside the running program (startUpdateGate).
    beginPostUpdateStartup();
}

void BelvarionApplication::startUpdateGate()
{
    if (updateGateStarted)
        return;

    updateGateStarted = true;

    BelvarionDesktopUpdate::runStartupUpdateGate ([this, alive = aliveFlag] (bool mustQuit)
    {
        if (! alive->load() || ! mustQuit)
            return;

        // The opened installer replaces the program: it ends as when the user closes it, its setup saved first.
        juce::Logger::writeToLog ("SHUTDOWN_REQUEST: instalador da atualizacao aberto");
        requestMainWindowTeardown ({}, true);
    });
}

void BelvarionApplication::installLogging()
{
    if (selfTestMode())
    {
        // A self-test touches nothing of the user's beyond its private folders: no plug-in is installed.
        stdoutLogger = std::make_unique<StdoutLogger>();
        juce::Logger::setCurrentLogger (stdoutLogger.get());
        belvarionInstallCrashHandler ({});
        return;
    }

    fileLogger.reset (juce::FileLogger::createDefaultAppLogger ("Belvarion", "Belvarion.log",
                                                                "Belvarion " + getApplicationVersion() + " iniciado",
                                                                512 * 1024));
    juce::Logger::setCurrentLogger (fileLogger.get());

    for (const auto& line : linesBeforeTheLog())
        juce::Logger::writeToLog (line);

    linesBeforeTheLog().clear();
    belvarionInstallCrashHandler (fileLogger->getLogFile());
    BelvarionBundledPlugins::installInBackground();
}

void BelvarionApplication::beginPostUpdateStartup()
{
    if (startupWindow != nullptr || startupCheckThread != nullptr || mainWindow != nullptr || mainWindowOpening)
        return;

    if (selfTestMode())
    {
        // "BELVARION_QA_NOTICE_DIVISOR" (2 to 4) keeps every notice up that fraction of its time: tests of what
        // follows a notice, not of how long it shows, which would otherwise wait seconds for each one to go.
        if (const auto divisor = juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_NOTICE_DIVISOR", {}).trim();
            divisor.length() == 1 && divisor.containsOnly ("234"))
            belvarion::notices::setDivisorForTest (divisor.getIntValue());

        juce::Logger::writeToLog ("SELFTEST: pulando a primeira configuracao");
        beginMainWindow();
        return;
    }

    // The check looks at this computer first; the start-up window shows only once the starter library has to be
    // offered (showStartupWindow), so an ordinary start goes straight to the splash and the main window.
    startStartupCheck();
}

void BelvarionApplication::showStartupWindow()
{
    if (startupWindow != nullptr || mainWindowOpening)
        return;

    const auto logo = juce::ImageCache::getFromMemory (BelvarionBinaryData::logo_round_png,
                                                       BelvarionBinaryData::logo_round_pngSize);
    startupWindow = std::make_unique<StartupWindow> (logo);

    auto& panel = startupWindow->getPanel();
    panel.showChecking();
    panel.onContinue = [this, alive = aliveFlag]
    {
        if (alive->load())
            beginMainWindow();
    };
}

void BelvarionApplication::startStartupCheck()
{
    retireCheckThreadNonBlocking (startupCheckThread);

    startupCheckThread = std::make_unique<BelvarionStartupCheckThread> (
        [this, alive = aliveFlag] (BelvarionServices::StartupCheck check)
        {
            if (alive->load())
                handleStartupCheck (std::move (check));
        });

    startupCheckThread->onCatalogueNeeded = [this, alive = aliveFlag]
    {
        if (alive->load())
            showStartupWindow();
    };

    startupCheckThread->startThread (juce::Thread::Priority::normal);
}

void BelvarionApplication::handleStartupCheck (BelvarionServices::StartupCheck check)
{
    if (mainWindowOpening)
        return;

    if (startupWindow == nullptr)
    {
        if (startupCheckOffersNothing (check))
        {
            juce::Logger::writeToLog (check.installedLibraryChecked && check.hasInstalledLibrary
                                          ? "STARTUP: biblioteca instalada; abrindo sem consultar o catalogo"
                                          : "STARTUP: primeira configuracao ja feita; abrindo sem consultar o catalogo");
            beginMainWindow();
            return;
        }

        showStartupWindow();
    }

    applyStartupCheck (startupWindow->getPanel(), check, [this, alive = aliveFlag]
    {
        if (alive->load())
            startStartupCheck();
    });
}

void BelvarionApplication::beginMainWindow()
{
    if ((mainWindow != nullptr && mainWindow->getContentComponent() != nullptr) || mainWindowOpening)
        return;

    mainWindowOpening = true;

    juce::MessageManager::callAsync ([this, alive = aliveFlag]
    {
        if (! alive->load())
            return;

        splashWindow = std::make_unique<SplashWindow>();
        startupWindow.reset();

        juce::Timer::callAfterDelay (100, [this, alive]
        {
            if (alive->load())
                createMainWindow();
        });
    });
}

void BelvarionApplication::createMainWindow()
{
    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), safeMode, &teardownGate);

    if (splashWindow != nullptr && mainWindow->getMainComponent() != nullptr)
    {
        loadGate = std::make_unique<LoadGate> (*splashWindow, *mainWindow->getMainComponent(),
                                               [this, alive = aliveFlag]
                                               {
                                                   if (! alive->load())
                                                       return;

                                                   splashWindow.reset();
                                                   startUpdateGate();
                                               },
                                               true,
                                               LoadGate::tickMsFrom (selfTestMode(),
                                                                     juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_SPLASH_TICK_MS", {})));
        return;
    }

    juce::Timer::callAfterDelay (900, [this, alive = aliveFlag]
    {
        if (! alive->load())
            return;

        splashWindow.reset();
        startUpdateGate();
    });
}

MainComponent* BelvarionApplication::getMainComponent() const
{
    return mainWindow != nullptr ? mainWindow->getMainComponent() : nullptr;
}

bool BelvarionApplication::mainComponentReady() const
{
    auto* mc = getMainComponent();
    return mc == nullptr || mc->ownerTeardownIsReady();
}

void BelvarionApplication::requestMainWindowTeardown (std::function<void()> callback, bool quit)
{
    if (teardownRequested)
    {
        quitAfterTeardown = quitAfterTeardown || quit;
        return;
    }

    teardownRequested = true;
    quitAfterTeardown = quit;
    pendingTeardownCallback = std::move (callback);
    teardownGate.close();

    if (auto* mc = getMainComponent())
        mc->beginOwnerTeardown();
}

void BelvarionApplication::systemRequestedQuit()
{
    juce::Logger::writeToLog ("SHUTDOWN_REQUEST: JUCEApplication::systemRequestedQuit");
    requestMainWindowTeardown ({}, true);
}

void BelvarionApplication::handleAsyncUpdate()
{
    teardownGate.clearDrainNotified();

    if (! teardownRequested)
        return;

    if (! teardownGate.isDrained() || ! mainComponentReady())
    {
        startTimer (1);
        return;
    }

    stopTimer();

    // From here the close runs against its bound: the main component writes what it keeps as it goes.
    if (quitAfterTeardown)
        belvarionBeginTheClose();

    mainWindow.reset();

    if (teardownGate.isDrained())
        teardownGate.reset();

    auto callback = std::move (pendingTeardownCallback);
    pendingTeardownCallback = nullptr;
    const bool quitRequested = quitAfterTeardown;
    teardownRequested = false;
    quitAfterTeardown = false;

    if (callback != nullptr)
        callback();

    if (quitRequested)
        quit();
}

void BelvarionApplication::timerCallback()
{
    if (! teardownRequested)
    {
        stopTimer();
        return;
    }

    if (! teardownGate.isDrained() || ! mainComponentReady())
        return;

    stopTimer();
    triggerAsyncUpdate();
}

void BelvarionApplication::shutdown()
{
    if (! initialiseRan)
    {
        reportRefusedSecondStart();
        return;
    }

    if (! isWorkstation)
        return;

    belvarionBeginTheClose();
    instanceDoorbell.reset();
    quitSignalWatcher.stopTimer();
    audioNoticeTimer.stopTimer();
    windowEventPump.stop();

    if (aliveFlag != nullptr)
        aliveFlag->store (false);

    cancelPendingUpdate();
    stopTimer();

    // A quit that did not go through the teardown still has its main window: it goes first, because its
    // component writes the settings file as it closes and would otherwise overwrite the promotion below.
    if (mainWindow != nullptr && mainWindow->getContentComponent() != nullptr)
    {
        // Nothing waits here any more: a recording the studio still finalises is completed now, not lost.
        if (auto* mc = getMainComponent())
            mc->completeStudioRecordingNow();

        teardownGate.close();

        if (auto* mc = getMainComponent())
            mc->beginOwnerTeardown();

        if (teardownGate.isDrained() && mainComponentReady())
        {
            mainWindow.reset();

            if (teardownGate.isDrained())
                teardownGate.reset();
        }
        else
        {
            juce::Logger::writeToLog ("SHUTDOWN: process-terminal surface retained because a plug-in frame is active");
            mainWindow.release();
        }
    }

    belvarionPromoteHealthyAudioSetupAtClose();

    // The close's writes are over: what follows is bounded by itself, and the watch no longer ends the process.
    belvarion::closing::settle();
    belvarionMarkTheRunEnded (belvarion::closing::leftUnwritten(), true);

    teardownRequested = false;
    quitAfterTeardown = false;
    pendingTeardownCallback = nullptr;

    // An update check still running is stopped (a bounded wait); an update question still open answers nobody.
    BelvarionDesktopUpdate::stopStartupUpdateGate();

    // A check blocked on the network gets one bounded wait and is then left to end in the background.
    if (startupCheckThread != nullptr)
    {
        if (! stopCheckThreadBefore (*startupCheckThread, juce::Time::getMillisecondCounter() + 2000))
            juce::Logger::writeToLog ("SHUTDOWN: uma verificacao de rede nao parou em 2 s; segue em segundo plano");

        retireCheckThreadNonBlocking (startupCheckThread);
    }

    loadGate.reset();
    splashWindow.reset();
    startupWindow.reset();

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::ImageCache::setCacheTimeout (0);
    juce::ImageCache::releaseUnusedImages();

    juce::Logger::writeToLog ("Belvarion encerrado normalmente");
    juce::Logger::setCurrentLogger (nullptr);
    fileLogger.reset();
}

void BelvarionApplication::suspended() {}

void BelvarionApplication::resumed()
{
    if (auto* mc = getMainComponent())
        mc->resetMidiTransportState (false);
}

void BelvarionApplication::memoryWarningReceived()
{
    juce::Logger::writeToLog ("MEMORY_WARNING: liberando caches descartaveis");

    if (auto* mc = getMainComponent())
        mc->handleMemoryWarning();

    juce::ImageCache::releaseUnusedImages();
}

void BelvarionApplication::anotherInstanceStarted (const juce::String&)
{
    if (! isWorkstation)
        return;

    if (teardownRequested)
    {
        juce::Logger::writeToLog ("INSTANCIA: nova abertura recusada durante o encerramento");
        return;
    }

    juce::TopLevelWindow* window = nullptr;

    for (juce::TopLevelWindow* candidate : { static_cast<juce::TopLevelWindow*> (mainWindow.get()),
                                             static_cast<juce::TopLevelWindow*> (startupWindow.get()),
                                             static_cast<juce::TopLevelWindow*> (splashWindow.get()) })
        if (window == nullptr && candidate != nullptr && candidate->isOnDesktop())
            window = candidate;

    if (window == nullptr)
    {
        juce::Logger::writeToLog ("INSTANCIA: nova abertura recusada; a janela ainda esta abrindo");
        return;
    }

    window->setVisible (true);

    if (auto* peer = window->getPeer(); peer != nullptr && peer->isMinimised())
        peer->setMinimised (false);

    window->toFront (true);

    if (auto* peer = window->getPeer())
        belvarionRaiseNativeWindow (peer->getNativeHandle());

    // A question the program is waiting on (an alert of its own window) stays in front of it.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal->isOnDesktop())
    {
        modal->toFront (true);

        if (auto* peer = modal->getPeer())
            belvarionRaiseNativeWindow (peer->getNativeHandle());
    }

    juce::Logger::writeToLog (juce::String ("INSTANCIA: nova abertura recusada; janela ")
                              + (window == mainWindow.get() ? "principal" : window == startupWindow.get() ? "de abertura" : "de carregamento")
                              + " trazida para a frente");
}

void BelvarionApplication::reportRefusedSecondStart()
{
    // The running workstation has the user's settings, devices and log: this process touches none of them. One
    // with other folders listens under another name: the process holding the framework's lock is rung by its
    // number, and says which folders it has.
    auto answer = InstanceDoorbell::ring (getCommandLineParameters(), 3000);

    if (! answer.answered)
        if (const int holder = InstanceDoorbell::lockHolder (InstanceDoorbell::instanceLockFile (getApplicationName()));
            holder > 0 && holder != (int) ::getpid())
            answer = InstanceDoorbell::ringProcess (holder, getCommandLineParameters(), 3000);

    const auto text = InstanceDoorbell::refusedStartMessage (answer, belvarionSettingsFile().getParentDirectory(),
                                                             AppPaths::managedDataFolder()) + "\n";
    std::fwrite (text.toRawUTF8(), 1, text.getNumBytesAsUTF8(), stdout);
    std::fflush (stdout);
}

void BelvarionApplication::rememberRecoveryNotice (const BootRecoveryDecision& decision)
{
    // The recovery put this start's notice on disk before it moved anything; those of earlier starts that never
    // showed theirs are there too.
    pendingRecoveryNotices = belvarionRecoveryNoticesToShow (decision);
    const auto earlier = std::count_if (pendingRecoveryNotices.begin(), pendingRecoveryNotices.end(),
                                        [&decision] (const PendingRecoveryNotice& n) { return ! (n == decision.notice); });

    if (earlier > 0)
        juce::Logger::writeToLog ("RECOVERY: " + juce::String ((int) earlier)
                                  + " aviso(s) de abertura anterior ainda nao mostrado(s); mostrando nesta abertura");
}

void BelvarionApplication::mostrarAvisoRecuperacao()
{
    if (pendingRecoveryNotices.empty())
    {
        audioNoticeTimer.stopTimer();
        return;
    }

    if (! recoveryNoticeOpened)
    {
        // Over the running main window: before it, or behind the splash that stays on top, it is easily missed.
        if (mainWindow == nullptr || ! mainWindow->isShowing() || splashWindow != nullptr)
        {
            audioNoticeTimer.startTimer (250);
            return;
        }

        const auto notice = belvarionRecoveryNoticeFor (pendingRecoveryNotices);
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (notice.title)
                                          .withMessage (notice.message)
                                          .withButton ("Entendi"),
                                      [this, alive = aliveFlag] (int)
                                      {
                                          if (alive->load())
                                              recoveryNoticeAnswered = true;
                                      });

        // The box just entered its modal state on this thread: it is the newest modal component.
        recoveryNoticeBox = juce::Component::getCurrentlyModalComponent();
        recoveryNoticeOpened = true;
        recoveryNoticeShownSinceMs = 0.0;
        juce::Logger::writeToLog ("AVISO: " + notice.title);

        juce::StringArray copies;

        for (const auto& own : belvarionRecoveredCopiesOf (pendingRecoveryNotices))
            copies.addArray (own);

        if (! copies.isEmpty())
            juce::Logger::writeToLog ("RECOVERY: o aviso nomeia " + copies.joinIntoString (", "));
        audioNoticeTimer.startTimer (250);
        return;
    }

    // Forgotten only once the box has been on screen for a moment (or the player closed it after seeing it): a
    // start that dies before that shows it again next time.
    const auto now = juce::Time::getMillisecondCounterHiRes();

    if (recoveryNoticeBox != nullptr && recoveryNoticeBox->isShowing() && ! recoveryNoticeAnswered)
    {
        if (recoveryNoticeShownSinceMs <= 0.0)
            recoveryNoticeShownSinceMs = now;

        if (now - recoveryNoticeShownSinceMs < 1000.0)
            return;
    }
    else if (recoveryNoticeShownSinceMs <= 0.0 && ! recoveryNoticeAnswered)
    {
        // Gone without ever showing (nothing closes it but its button): open it again.
        recoveryNoticeOpened = false;
        return;
    }

    audioNoticeTimer.stopTimer();
    pendingRecoveryNotices.clear();

    if (! belvarionWritePendingRecoveryNotices (belvarionPendingRecoveryNoticeFile(), {}))
        juce::Logger::writeToLog ("RECOVERY: aviso mostrado, mas o arquivo pendente nao foi removido");
    else
        juce::Logger::writeToLog ("RECOVERY: aviso mostrado na tela; arquivo pendente removido");
}

juce::File BelvarionApplication::belvarionSettingsFile()
{
    return ::belvarionSettingsFile();
}

void BelvarionApplication::ConfirmacaoAudioTimer::timerCallback()
{
    // The notice sets its own next look (or stops the timer) until the box has been on screen.
    app.mostrarAvisoRecuperacao();
}

void BelvarionApplication::QuitSignalWatcher::timerCallback()
{
    // A renderer's thread found the display gone and waits: the close runs here.
    if (belvarionDisplayLostElsewhere())
        belvarionCloseWithoutTheDisplay();

    const auto received = closingSignalsReceived.exchange (0);

    if (received == 0)
        return;

    for (const int signalNumber : closingSignals)
        if ((received & (1u << signalNumber)) != 0)
            juce::Logger::writeToLog (juce::String ("SHUTDOWN_REQUEST: sinal ") + closingSignalName (signalNumber));

    app.systemRequestedQuit();
}

bool belvarionDisplayAvailable()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

void belvarionReportNoDisplay()
{
    const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
    const auto text = juce::String::fromUTF8 ("Belvarion: nenhuma tela disponível (DISPLAY=\"") + display
                      + juce::String::fromUTF8 ("\"). O Belvarion precisa de uma sessão gráfica: abra-o na tela do "
                                                "computador, ou por SSH com a tela encaminhada (ssh -X).\n");
    std::fwrite (text.toRawUTF8(), 1, text.getNumBytesAsUTF8(), stderr);
    std::fflush (stderr);
}

int belvarionFastPhysicalCores()
{
    // Linux has no performance-core count by name; the framework's physical count stands in for it, but never more
    // than the processors this process may run on: confined to fewer (a CPU set, taskset), the engine's helpers
    // would only take turns with the audio thread on the same processors and make its blocks late.
    static const int physical = juce::jmax (1, juce::SystemStats::getNumPhysicalCpus());
    return juce::jmin (physical, SampleVoiceStage::availableProcessors());
}

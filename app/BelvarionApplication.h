#pragma once

#include "app/BootRecovery.h"
#include "app/QueuedWindowEvents.h"
#include "midi/DeferredOwnerTeardownGate.h"
#include "ui/look/RoroVazuRozUder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class InstanceDoorbell;
class SplashWindow;
class StartupWindow;
class BelvarionStartupCheckThread;
class MainComponent;
namespace BelvarionServices { struct StartupCheck; }
namespace BelvarionPluginScan { class PluginScannerSubprocess; }

/** Writes every log message to standard output, one line each, flushed at once (self-test mode). Any thread. */
class StdoutLogger : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override;
};

/** The application object: decides whether this process is a scanner child or the workstation, sets up logging,
    crash handling and boot recovery, leads through the start-up window and the splash to the main window, and owns the orderly shutdown.
    Message thread only. */
class BelvarionApplication : public juce::JUCEApplication,
                             private juce::AsyncUpdater,
                             private juce::Timer
{
public:
    class MainWindow;
    class LoadGate;

    BelvarionApplication();
    ~BelvarionApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;
    void memoryWarningReceived() override;
    /** A second start was refused while this workstation runs: its window comes to the front, and the log says so. */
    void anotherInstanceStarted (const juce::String& commandLine) override;

    void beginPostUpdateStartup();
    void beginMainWindow();
    void createMainWindow();

    /** Starts the desktop update check once the main window runs (its splash gone); once per process. Its question,
        when there is one, comes over the running window; an opened installer ends the program through the normal
        teardown. */
    void startUpdateGate();

    /** Retires the running start-up check without blocking and starts a new one. */
    void startStartupCheck();
    /** After a check: with nothing to offer and no start-up window, the main window opens at once; otherwise the
        start-up panel's next state. Ignored once the main window is on its way. */
    void handleStartupCheck (BelvarionServices::StartupCheck check);

    /** Starts, or joins, the two-phase teardown of the main window; `quit` asks the framework to quit afterwards. */
    void requestMainWindowTeardown (std::function<void()> callback, bool quit);

    /** The boot-recovery notice: shows the recoveries not shown yet (this start's and any earlier start's that
        ended before it showed them) over the main window once it is on screen, and forgets them only once the box
        has really been on screen. Runs on `audioNoticeTimer` until then. */
    void mostrarAvisoRecuperacao();

    /** The main settings file used by recovery and by the shutdown promotion. */
    static juce::File belvarionSettingsFile();

    /** The component the main window holds, or null. */
    MainComponent* getMainComponent() const;

    /** True exactly when the command line contains the scanner token (case-sensitive). */
    static bool isScannerCommandLine (const juce::String& commandLine);
    /** True when the command line asks for safe mode (case-insensitive). */
    static bool isSafeModeCommandLine (const juce::String& commandLine);

private:
    class ConfirmacaoAudioTimer : public juce::Timer
    {
    public:
        explicit ConfirmacaoAudioTimer (BelvarionApplication& a) : app (a) {}
        void timerCallback() override;

    private:
        BelvarionApplication& app;
    };

    /** Turns SIGTERM, SIGINT, SIGHUP and SIGQUIT into the same quit request the system would send. */
    class QuitSignalWatcher : public juce::Timer
    {
    public:
        explicit QuitSignalWatcher (BelvarionApplication& a) : app (a) {}
        void timerCallback() override;

    private:
        BelvarionApplication& app;
    };

    void handleAsyncUpdate() override;
    void timerCallback() override;
    bool mainComponentReady() const;
    void installLogging();
    /** Reads the notices earlier starts did not show, adds this start's recovery and writes them back to disk. */
    void rememberRecoveryNotice (const BootRecoveryDecision& decision);
    /** The start-up window in the checking state, when it is not there yet; its continue action opens the main
        window. */
    void showStartupWindow();
    /** A start the framework refused because a workstation runs: rings it and says so on standard output. */
    void reportRefusedSecondStart();

    /** The recoveries the player has not been shown yet, oldest first (kept on disk until shown). */
    std::vector<PendingRecoveryNotice> pendingRecoveryNotices;
    juce::Component::SafePointer<juce::Component> recoveryNoticeBox;
    bool recoveryNoticeOpened = false;
    bool recoveryNoticeAnswered = false;   // the player pressed its button: it was seen
    double recoveryNoticeShownSinceMs = 0.0;
    ConfirmacaoAudioTimer audioNoticeTimer { *this };
    std::unique_ptr<juce::FileLogger> fileLogger;
    std::unique_ptr<StdoutLogger> stdoutLogger;
    std::unique_ptr<BelvarionPluginScan::PluginScannerSubprocess> pluginScanWorker;
    RoroVazuRozUder lookAndFeel;
    BelvarionMidiMapping::DeferredOwnerTeardownGate teardownGate;
    std::function<void()> pendingTeardownCallback;
    bool teardownRequested = false;
    bool quitAfterTeardown = false;
    std::unique_ptr<SplashWindow> splashWindow;
    std::unique_ptr<StartupWindow> startupWindow;
    std::unique_ptr<BelvarionStartupCheckThread> startupCheckThread;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<LoadGate> loadGate;
    std::shared_ptr<std::atomic<bool>> aliveFlag;
    bool mainWindowOpening = false;
    bool updateGateStarted = false;
    bool safeMode = false;
    bool isWorkstation = false; // false in a scanner child and in a refused scanner start
    bool initialiseRan = false; // false only in a second start the framework refused
    std::unique_ptr<InstanceDoorbell> instanceDoorbell;
    QuitSignalWatcher quitSignalWatcher { *this };
    QueuedWindowEventPump windowEventPump;
};

/** Number of performance (fast) physical cores, used to size the engine's worker threads: never more than the
    processors the calling thread may run on. Any thread but the audio thread (it asks the system). */
int belvarionFastPhysicalCores();

/** True when a display answers (the main window can be shown). Message thread. */
bool belvarionDisplayAvailable();

/** The message on standard error for a start without a display. */
void belvarionReportNoDisplay();

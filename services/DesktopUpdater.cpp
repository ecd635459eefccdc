#include "services/DesktopUpdater.h"
#include "services/DesktopUpdateInstaller.h"
#include "services/DesktopUpdatePolicy.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <thread>

namespace BelvarionDesktopUpdate
{
namespace
{
    constexpr int cancelWaitMs = 20000;
    // How long the message thread waits for a stopped update check: a cancel wakes its transfer at once, so this is
    // only ever reached by a check stuck outside the network.
    constexpr int fetchStopWaitMs = 2000;

    juce::String text (const char* utf8)
    {
        return juce::String::fromUTF8 (utf8);
    }

    void log (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }

    //==================================================================================================================
    // The product's screens: the framework's progress window and alert boxes.

    class ProgressWindowHost final : public GateJobHandle,
                                     public juce::ThreadWithProgressWindow,
                                     private juce::Thread::Listener
    {
    public:
        ProgressWindowHost (const GateJobWindow& window, std::unique_ptr<GateJob> j)
            : ThreadWithProgressWindow (window.title, window.progressBar, window.cancelButtonText.isNotEmpty(),
                                        window.cancelWaitMs, window.cancelButtonText),
              job (std::move (j)),
              waitMs (window.cancelWaitMs),
              progress (*this)
        {
            addListener (this);
        }

        ~ProgressWindowHost() override
        {
            // Stopped here, while the job still exists: the base class would stop the thread only after it is gone.
            stopThread (waitMs);
            removeListener (this);
        }

        void run() override { job->run (progress); }

        // The job's owner may delete this window from here; nothing of it is touched afterwards.
        void threadComplete (bool userCancelled) override { job->threadComplete (userCancelled); }

    private:
        // The cancel button and the window's deletion both come through stopThread: the job hears it before the
        // wait, so a download blocked in a read ends at once instead of being killed with its file open.
        void exitSignalSent() override { job->stopRequested(); }

        struct Progress final : GateJobProgress
        {
            explicit Progress (ProgressWindowHost& h) : host (h) {}
            void setProgress (double fraction) override { host.ThreadWithProgressWindow::setProgress (fraction); }
            void setStatusMessage (const juce::String& t) override { host.ThreadWithProgressWindow::setStatusMessage (t); }
            bool threadShouldExit() const override { return host.Thread::threadShouldExit(); }
            ProgressWindowHost& host;
        };

        std::unique_ptr<GateJob> job;
        const int waitMs;
        Progress progress;
    };

    class ProductScreens final : public UpdateGateScreens
    {
    public:
        std::unique_ptr<GateJobHandle> startJob (const GateJobWindow& window, const juce::String& firstText,
                                                 std::unique_ptr<GateJob> job) override
        {
            auto host = std::make_unique<ProgressWindowHost> (window, std::move (job));
            host->setStatusMessage (firstText);
            host->launchThread (juce::Thread::Priority::normal);
            return host;
        }

        void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                  std::function<void (int)> answered) override
        {
            auto options = juce::MessageBoxOptions()
                               .withIconType (juce::MessageBoxIconType::InfoIcon)
                               .withTitle (title)
                               .withMessage (message);

            for (auto& b : buttons)
                options = options.withButton (b);

            juce::AlertWindow::showAsync (options, [answered] (int result) { answered (result); });
        }

        void warn (const juce::String& title, const juce::String& message, std::function<void()> closed) override
        {
            juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                              .withIconType (juce::MessageBoxIconType::WarningIcon)
                                              .withTitle (title)
                                              .withMessage (message)
                                              .withButton ("OK"),
                                          [closed] (int) { closed(); });
        }
    };

    std::shared_ptr<UpdateGateScreens>& testScreens()
    {
        static std::shared_ptr<UpdateGateScreens> screens;
        return screens;
    }

    //==================================================================================================================

    class UpdateGate;

    /** The process-wide holder of the gate. Deleted with the framework's other shutdown objects, so a gate still
        present when the application ends goes while the windowing system still exists. */
    class ActiveGate final : private juce::DeletedAtShutdown
    {
    public:
        static ActiveGate& get()
        {
            if (instance == nullptr)
                instance = new ActiveGate();

            return *instance;
        }

        static UpdateGate* current() { return instance != nullptr ? instance->gate.get() : nullptr; }

        static void clear()
        {
            if (instance != nullptr)
                instance->gate.reset();
        }

        std::unique_ptr<UpdateGate> gate;

    private:
        ~ActiveGate() override;
        static inline ActiveGate* instance = nullptr;
    };

    /** The policy check, on its own thread and without a window: the program is already running beside it. It keeps
        its results to itself until the message thread takes them, so that a check which has to be left behind
        refers to nothing else. */
    class FetchThread final : public juce::Thread
    {
    public:
        FetchThread (int deadlineMs, std::function<void()> done)
            : juce::Thread ("Belvarion update check"), budgetMs (deadlineMs), onDone (std::move (done))
        {
        }

        ~FetchThread() override
        {
            requestStop();
            stopThread (-1); // only ever reached once the thread has ended or off the message thread (`retire`)
        }

        /** Any thread. */
        void requestStop()
        {
            signalThreadShouldExit();
            interrupt.cancel();
        }

        /** Message thread: stops the check and deletes it, waiting a bounded time; a check that does not stop in
            that time is deleted in the background instead. */
        static void retire (std::unique_ptr<FetchThread> thread)
        {
            if (thread == nullptr)
                return;

            thread->requestStop();

            if (thread->waitForThreadToExit (fetchStopWaitMs))
                return;

            log ("[update] a verificacao nao parou em " + juce::String (fetchStopWaitMs) + " ms; segue em segundo plano");
            std::thread ([t = std::move (thread)]() mutable { t.reset(); }).detach();
        }

        // Written by the thread; read by the message thread once `onDone` has been called.
        Policy policy;
        juce::String error;
        Decision decision = Decision::undecided;

    private:
        void run() override
        {
            decision = fetchPolicy (policy, error, &interrupt, budgetMs);

            if (! threadShouldExit())
                juce::MessageManager::callAsync (onDone);
        }

        const int budgetMs;
        const std::function<void()> onDone;
        BelvarionServices::FetchInterrupt interrupt;
    };

    class UpdateGate
    {
    public:
        UpdateGate (std::function<void (bool)> c, std::shared_ptr<UpdateGateScreens> s)
            : continuation (std::move (c)), screens (std::move (s))
        {
        }

        ~UpdateGate() { stop(); }

        void start();

        /** Ends whatever still runs without calling the continuation: the check is stopped, a download is cancelled
            (which removes its partial file) and an open box is left to answer nobody. */
        void stop();

        // The download job's thread touches only these, which the message thread reads once the thread has ended.
        Policy policy;
        juce::String error;
        Decision decision = Decision::undecided;
        juce::File installerFile;
        bool installerReady = false;

        void afterFetch();
        void afterDownload (bool userCancelled);

    private:
        void askUser (const juce::String& message);
        void startDownload();
        void showAndFinish (const juce::String& title, const juce::String& message);
        void finish (bool quit);

        std::function<void (bool)> continuation;
        std::shared_ptr<UpdateGateScreens> screens;
        std::unique_ptr<FetchThread> fetchThread;
        std::unique_ptr<GateJobHandle> downloadJob;
        bool required = false;
        bool finished = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (UpdateGate)
    };

    ActiveGate::~ActiveGate()
    {
        gate.reset();
        instance = nullptr;
    }

    class DownloadJob final : public GateJob
    {
    public:
        DownloadJob (UpdateGate& g, const juce::String& message) : baseMessage (message), gate (g) {}

        void run (GateJobProgress& progress) override
        {
            gate.installerReady = downloadAndVerifyInstaller (gate.policy, gate.installerFile, gate.error,
                                                              [this, &progress] (double fraction)
                                                              {
                                                                  progress.setProgress (fraction);
                                                                  progress.setStatusMessage (
                                                                      baseMessage + " "
                                                                      + juce::String ((juce::int64) std::llround (fraction * 100.0))
                                                                      + "%");
                                                              },
                                                              &interrupt);

            if (! gate.installerReady)
                return;

            // A stopped job never hands on an installer that skipped its assessment.
            if (progress.threadShouldExit() || interrupt.isCancelled())
            {
                gate.installerReady = false;
                return;
            }

            progress.setProgress (-1.0);
            progress.setStatusMessage ("Conferindo a assinatura do instalador...");
            gate.installerReady = operatingSystemTrustsInstaller (gate.installerFile, gate.error, &interrupt);

            if (! gate.installerReady)
                gate.installerFile.deleteFile();
        }

        void stopRequested() override { interrupt.cancel(); }
        void threadComplete (bool userCancelled) override { gate.afterDownload (userCancelled); }

        const juce::String baseMessage;

    private:
        UpdateGate& gate;
        BelvarionServices::FetchInterrupt interrupt;
    };

    void UpdateGate::start()
    {
        const auto budgetMs = updateCheckBudgetMsFrom (
            juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_UPDATE_CHECK_SECONDS", {}));

        fetchThread = std::make_unique<FetchThread> (budgetMs, [weak = juce::WeakReference<UpdateGate> (this)]
        {
            if (auto* gate = weak.get())
                gate->afterFetch();
        });

        // Below the program's own work: the check mostly waits on the network.
        fetchThread->startThread (juce::Thread::Priority::low);
    }

    void UpdateGate::stop()
    {
        finished = true;
        continuation = nullptr;
        FetchThread::retire (std::move (fetchThread));
        downloadJob.reset();
    }

    void UpdateGate::afterFetch()
    {
        if (fetchThread == nullptr)
            return;

        // The thread posted this as its last step.
        fetchThread->waitForThreadToExit (fetchStopWaitMs);
        policy = fetchThread->policy;
        error = fetchThread->error;
        decision = fetchThread->decision;
        FetchThread::retire (std::move (fetchThread));

        if (decision == Decision::upToDate)
        {
            finish (false);
            return;
        }

        if (decision == Decision::undecided)
        {
            log ("[update] indisponivel: " + error);
            finish (false);
            return;
        }

        required = decision == Decision::updateRequired;

        if (! policy.hasPublishedInstaller())
        {
            log ("[update] versao " + policy.latestVersionName + " anunciada sem instalador para esta plataforma");
            finish (false);
            return;
        }

        auto* app = juce::JUCEApplicationBase::getInstance();
        const auto installed = app != nullptr ? app->getApplicationVersion() : juce::String (buildVersionCode);

        auto message = text ("Versão instalada: ") + installed + "\n" + text ("Nova versão: ") + policy.latestVersionName
                       + "\n\n";

        if (policy.updateMessage.isNotEmpty())
            message << policy.updateMessage << "\n\n";

        message << (required ? text ("Esta atualização é obrigatória para continuar usando o Belvarion.")
                             : juce::String ("Deseja atualizar agora?"));

        askUser (message);
    }

    void UpdateGate::askUser (const juce::String& message)
    {
        const auto title = required ? text ("Atualização obrigatória") : text ("Atualização disponível");
        const auto buttons = required ? juce::StringArray ("Atualizar agora")
                                      : juce::StringArray ("Atualizar agora", "Depois");

        screens->ask (title, message, buttons, [weak = juce::WeakReference<UpdateGate> (this)] (int result)
        {
            auto* gate = weak.get();

            if (gate == nullptr)
                return;

            // The mandatory box leads to the download however it is closed.
            if (! gate->required && result != 1)
                gate->finish (false);
            else
                gate->startDownload();
        });
    }

    void UpdateGate::startDownload()
    {
        auto job = std::make_unique<DownloadJob> (*this, text ("Baixando a atualização ") + policy.latestVersionName
                                                             + "...");
        const auto firstText = job->baseMessage;

        GateJobWindow window;
        window.title = "Belvarion";
        window.progressBar = true;
        window.cancelButtonText = required ? juce::String() : juce::String ("Cancelar");
        window.cancelWaitMs = cancelWaitMs;
        downloadJob = screens->startJob (window, firstText, std::move (job));
    }

    void UpdateGate::afterDownload (bool userCancelled)
    {
        downloadJob.reset();

        if (userCancelled)
        {
            if (installerFile != juce::File())
                installerFile.deleteFile();

            finish (false);
            return;
        }

        if (installerReady)
        {
            if (launchInstaller (installerFile, error))
            {
                // Recorded only once the installer has started: should it not raise the version, the next start
                // offers the update instead of insisting on it. An installer that never started changes nothing,
                // so a mandatory update stays mandatory.
                rememberInstallerWasRun (policy.installerSha256);
                finish (true);
                return;
            }

            installerFile.deleteFile();
            showAndFinish (text ("Não foi possível iniciar o instalador"),
                           error + text ("\n\nO Belvarion vai abrir na versão atual."));
            return;
        }

        log ("[update] falha: " + error);
        showAndFinish (text ("Não foi possível atualizar"),
                       error + text ("\n\nO Belvarion vai abrir na versão atual e tentará de novo depois."));
    }

    void UpdateGate::showAndFinish (const juce::String& title, const juce::String& message)
    {
        screens->warn (title, message, [weak = juce::WeakReference<UpdateGate> (this)]
        {
            if (auto* gate = weak.get())
                gate->finish (false);
        });
    }

    void UpdateGate::finish (bool quit)
    {
        if (finished)
            return;

        finished = true;
        auto c = std::move (continuation);
        continuation = nullptr;

        // Deleted on a later turn: this call may come from inside one of the gate's own callbacks.
        juce::MessageManager::callAsync ([] { ActiveGate::clear(); });

        if (c != nullptr)
            c (quit);
    }
}

std::unique_ptr<UpdateGateScreens> makeProductUpdateGateScreens()
{
    return std::make_unique<ProductScreens>();
}

void setUpdateGateScreensForTesting (std::shared_ptr<UpdateGateScreens> screens)
{
    testScreens() = std::move (screens);
}

bool startupUpdateGateExists()
{
    return ActiveGate::current() != nullptr;
}

void stopStartupUpdateGate()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* gate = ActiveGate::current())
    {
        gate->stop();
        ActiveGate::clear();
    }
}

void runStartupUpdateGate (std::function<void (bool)> completion)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (ActiveGate::current() != nullptr)
    {
        if (completion != nullptr)
            completion (false);

        return;
    }

    std::shared_ptr<UpdateGateScreens> screens = testScreens();

    if (screens == nullptr)
        screens = makeProductUpdateGateScreens();

    auto& holder = ActiveGate::get();
    holder.gate = std::make_unique<UpdateGate> (std::move (completion), std::move (screens));
    holder.gate->start();
}

} // namespace BelvarionDesktopUpdate

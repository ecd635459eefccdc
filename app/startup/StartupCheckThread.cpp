#include "app/startup/StartupCheckThread.h"
#include "app/startup/StartupPanel.h"
#include "services/InstalledLibraries.h"

#include <thread>

namespace
{
    constexpr int checkBudgetMs = 7000;
    constexpr int retireWaitMs = 40;
}

BelvarionStartupCheckThread::BelvarionStartupCheckThread (Completion c, CatalogueCheck catalogue, LibraryQuery libraries)
    : juce::Thread ("Belvarion startup check"),
      completion (std::move (c)),
      catalogueCheck (std::move (catalogue)),
      libraryQuery (std::move (libraries))
{
    if (catalogueCheck == nullptr)
        catalogueCheck = [] (BelvarionServices::FetchInterrupt& i) { return BelvarionServices::checkRemoteManifest (checkBudgetMs, &i); };

    if (libraryQuery == nullptr)
        libraryQuery = [] { return BelvarionServices::hasAnyInstalledLibrary(); };
}

BelvarionStartupCheckThread::~BelvarionStartupCheckThread()
{
    requestStop();
    stopThread (30000);
}

void BelvarionStartupCheckThread::requestStop()
{
    cancelFlag.store (true);
    signalThreadShouldExit();
    interrupt.cancel();
}

void BelvarionStartupCheckThread::run()
{
    auto check = catalogueCheck (interrupt);

    if (stopRequested())
        return;

    check.hasInstalledLibrary = libraryQuery();
    check.installedLibraryChecked = true;

    if (stopRequested() || completion == nullptr)
        return;

    juce::MessageManager::callAsync ([done = completion, result = std::move (check)]() mutable { done (std::move (result)); });
}

bool stopCheckThreadBefore (BelvarionStartupCheckThread& thread, juce::uint32 deadlineMs)
{
    thread.requestStop();

    while (thread.isThreadRunning())
    {
        const auto now = juce::Time::getMillisecondCounter();

        if (now >= deadlineMs)
            break;

        thread.waitForThreadToExit (std::max (1, (int) (deadlineMs - now)));
    }

    return ! thread.isThreadRunning();
}

void retireCheckThreadNonBlocking (std::unique_ptr<BelvarionStartupCheckThread>& thread)
{
    if (thread == nullptr)
        return;

    thread->requestStop();

    if (thread->waitForThreadToExit (retireWaitMs))
    {
        thread.reset();
        return;
    }

    // Its destructor waits until the thread has stopped: that wait happens off the message thread.
    std::thread ([retired = std::move (thread)]() mutable { retired.reset(); }).detach();
    thread.reset();
}

void applyStartupCheck (StartupPanel& panel, const BelvarionServices::StartupCheck& check, std::function<void()> retry)
{
    panel.onRetry = std::move (retry);

    const bool libraryInstalled = check.installedLibraryChecked && check.hasInstalledLibrary;

    if (libraryInstalled || BelvarionServices::starterChoiceCompletedFile().existsAsFile())
    {
        panel.showReady();

        juce::Timer::callAfterDelay (350, [safe = juce::Component::SafePointer<StartupPanel> (&panel)]
        {
            if (safe == nullptr)
                return;

            if (auto next = safe->onContinue)
                next();
        });
        return;
    }

    // Only a catalogue fetched from the service in this check is live; a cached one is not.
    panel.showStarterChoice (check.manifest.starterPack(), check.catalogFetchedLive);
}

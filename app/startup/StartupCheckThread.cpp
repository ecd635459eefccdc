#include "app/startup/StartupCheckThread.h"
#include "app/startup/StartupPanel.h"
#include "services/InstalledLibraries.h"

#include <thread>

namespace
{
    constexpr int checkBudgetMs = 7000;
    constexpr int retireWaitMs = 40;
}

BelvarionStartupCheckThread::BelvarionStartupCheckThread (Completion c, CatalogueCheck catalogue, LibraryQuery libraries,
                                                          ChoiceQuery choice)
    : juce::Thread ("Belvarion startup check"),
      completion (std::move (c)),
      catalogueCheck (std::move (catalogue)),
      libraryQuery (std::move (libraries)),
      choiceQuery (std::move (choice))
{
    if (catalogueCheck == nullptr)
        catalogueCheck = [] (BelvarionServices::FetchInterrupt& i) { return BelvarionServices::checkRemoteManifest (checkBudgetMs, &i); };

    if (libraryQuery == nullptr)
        libraryQuery = [] { return BelvarionServices::hasAnyInstalledLibrary(); };

    if (choiceQuery == nullptr)
        choiceQuery = [] { return BelvarionServices::starterChoiceCompletedFile().existsAsFile(); };
}

BelvarionStartupCheckThread::~BelvarionStartupCheckThread()
{
    requestStop();
    // The check's stream is cancelled above; wait for it, never kill it (a thread killed by force aborts the
    // whole program). The message thread never sits here: a running check is retired in the background.
    stopThread (-1);
}

void BelvarionStartupCheckThread::requestStop()
{
    cancelFlag.store (true);
    signalThreadShouldExit();
    interrupt.cancel();
}

void BelvarionStartupCheckThread::run()
{
    // The local answers come first: with a library or an earlier choice there is nothing to offer, and a captive or
    // silent network must not hold the start.
    const bool libraryInstalled = libraryQuery();

    if (stopRequested())
        return;

    const bool offerDue = ! libraryInstalled && ! choiceQuery();
    BelvarionServices::StartupCheck check;

    if (offerDue)
    {
        if (auto notice = onCatalogueNeeded)
            juce::MessageManager::callAsync (std::move (notice));

        check = catalogueCheck (interrupt);

        if (stopRequested())
            return;
    }

    check.hasInstalledLibrary = libraryInstalled;
    check.installedLibraryChecked = true;

    if (stopRequested())
        return;

    if (completion != nullptr)
        juce::MessageManager::callAsync ([done = completion, result = std::move (check)]() mutable { done (std::move (result)); });

    // The start went on without the service. The catalogue is still asked now, beside the running program, so that
    // its local copy (which the picker's downloadable packs read) stays as fresh as the service allows; nothing
    // waits for this answer, and a stop cuts it short like any other fetch.
    if (! offerDue)
        catalogueCheck (interrupt);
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

bool startupCheckOffersNothing (const BelvarionServices::StartupCheck& check)
{
    return (check.installedLibraryChecked && check.hasInstalledLibrary)
           || BelvarionServices::starterChoiceCompletedFile().existsAsFile();
}

void applyStartupCheck (StartupPanel& panel, const BelvarionServices::StartupCheck& check, std::function<void()> retry)
{
    panel.onRetry = std::move (retry);

    if (startupCheckOffersNothing (check))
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

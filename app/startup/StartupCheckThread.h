#pragma once

#include "services/DistributionFetch.h"
#include "services/RemoteManifest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class StartupPanel;

/** The background start-up check: asks the distribution service for the catalogue, then whether any sound library
    is installed, and posts the result to the message thread. It never touches the panel.

    It is stopped cooperatively (`cancelFlag`, the thread-exit signal and the fetch interrupt, which cuts a blocked
    network read short), so the message thread never waits on the network for long. */
class BelvarionStartupCheckThread : public juce::Thread
{
public:
    /** Runs on the message thread with the finished check. */
    using Completion = std::function<void (BelvarionServices::StartupCheck)>;
    /** The catalogue check (the product's: `checkRemoteManifest` with a 7000 ms budget). Tests replace it. */
    using CatalogueCheck = std::function<BelvarionServices::StartupCheck (BelvarionServices::FetchInterrupt&)>;
    /** Whether a library is installed (the product's: `hasAnyInstalledLibrary`). Tests replace it. */
    using LibraryQuery = std::function<bool()>;

    explicit BelvarionStartupCheckThread (Completion completion, CatalogueCheck catalogueCheck = {},
                                          LibraryQuery libraryQuery = {});

    /** Asks the thread to stop, then waits for it up to 30 s. */
    ~BelvarionStartupCheckThread() override;

    void run() override;

    /** Any thread: sets `cancelFlag`, signals the thread to exit and interrupts the fetch in progress. */
    void requestStop();

    std::atomic<bool> cancelFlag { false };
    BelvarionServices::FetchInterrupt interrupt;

private:
    bool stopRequested() { return threadShouldExit() || cancelFlag.load(); }

    Completion completion;
    CatalogueCheck catalogueCheck;
    LibraryQuery libraryQuery;

    JUCE_DECLARE_NON_COPYABLE (BelvarionStartupCheckThread)
};

/** Message thread. Asks the check to stop and waits for it until `deadlineMs` (on the millisecond counter), each
    wait getting the time left and at least 1 ms. True when it has stopped. */
bool stopCheckThreadBefore (BelvarionStartupCheckThread& thread, juce::uint32 deadlineMs);

/** Message thread. Ends a check thread without blocking for more than about 40 ms: asks it to stop, and when it is
    still running after 40 ms hands it to a detached system thread that destroys it once it has stopped. `thread`
    is empty afterwards. */
void retireCheckThreadNonBlocking (std::unique_ptr<BelvarionStartupCheckThread>& thread);

/** Message thread. The panel's next state after a check: ready (then `onContinue` 350 ms later) when a library is
    installed or the first-run choice was made before, otherwise the starter offer. `retry` becomes the panel's
    retry action. */
void applyStartupCheck (StartupPanel& panel, const BelvarionServices::StartupCheck& check, std::function<void()> retry);

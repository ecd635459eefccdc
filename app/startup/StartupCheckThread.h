#pragma once

#include "services/DistributionFetch.h"
#include "services/RemoteManifest.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

class StartupPanel;

/** The background start-up check: looks first at what is on this computer (an installed sound library, the first-run
    choice made before). Only when neither is there, so that the starter library has to be offered, does the result
    wait for the distribution service's catalogue; otherwise the result is posted at once and the catalogue is asked
    afterwards, only to keep its local copy fresh. A start with a library installed or the choice made therefore
    never waits on the network. The result goes to the message thread; the thread never touches the panel.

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
    /** Whether the first-run choice was made before (the product's: `starterChoiceCompletedFile` exists). Tests
        replace it. */
    using ChoiceQuery = std::function<bool()>;

    explicit BelvarionStartupCheckThread (Completion completion, CatalogueCheck catalogueCheck = {},
                                          LibraryQuery libraryQuery = {}, ChoiceQuery choiceQuery = {});

    /** Asks the thread to stop, then waits for it up to 30 s. */
    ~BelvarionStartupCheckThread() override;

    void run() override;

    /** Any thread: sets `cancelFlag`, signals the thread to exit and interrupts the fetch in progress. */
    void requestStop();

    /** Set on the message thread before `startThread`. Posted to the message thread when the starter offer is due
        (no library, no earlier choice), just before the catalogue is asked: the start-up window shows from then on.
        The result follows it. */
    std::function<void()> onCatalogueNeeded;

    std::atomic<bool> cancelFlag { false };
    BelvarionServices::FetchInterrupt interrupt;

private:
    bool stopRequested() { return threadShouldExit() || cancelFlag.load(); }

    Completion completion;
    CatalogueCheck catalogueCheck;
    LibraryQuery libraryQuery;
    ChoiceQuery choiceQuery;

    JUCE_DECLARE_NON_COPYABLE (BelvarionStartupCheckThread)
};

/** Message thread. Asks the check to stop and waits for it until `deadlineMs` (on the millisecond counter), each
    wait getting the time left and at least 1 ms. True when it has stopped. */
bool stopCheckThreadBefore (BelvarionStartupCheckThread& thread, juce::uint32 deadlineMs);

/** Message thread. Ends a check thread without blocking for more than about 40 ms: asks it to stop, and when it is
    still running after 40 ms hands it to a detached system thread that destroys it once it has stopped. `thread`
    is empty afterwards. */
void retireCheckThreadNonBlocking (std::unique_ptr<BelvarionStartupCheckThread>& thread);

/** Any thread. Whether a check leaves nothing to offer: a library is installed (the check says it looked) or the
    first-run choice was made before. */
bool startupCheckOffersNothing (const BelvarionServices::StartupCheck& check);

/** Message thread. The panel's next state after a check: ready (then `onContinue` 350 ms later) when the check
    offers nothing, otherwise the starter offer. `retry` becomes the panel's retry action. */
void applyStartupCheck (StartupPanel& panel, const BelvarionServices::StartupCheck& check, std::function<void()> retry);

#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** The start-up update gate: once the program runs it fetches the desktop update policy on a background thread,
    without a window and within one overall deadline, and, as the policy decides, stays silent, offers the update or
    insists on it with a box over the running window. Accepting downloads the installer behind a progress window,
    checks it and hands it to the system, and the application quits through its normal shutdown so the installer
    can replace it. Nothing of it ever waits before the program's window or sound: a server that refuses, says
    nothing or trickles costs the check its deadline and nothing else. */
namespace BelvarionDesktopUpdate
{

/** The desktop update gate run once at start-up, beside the running program. It calls `completion` exactly once on
    the message thread: true when an installer was opened and the application must quit, false when the program
    goes on in its current version. When a gate is already running it answers false at once, before returning.
    Message thread. */
void runStartupUpdateGate (std::function<void (bool mustQuit)> completion);

/** True while a gate exists (from its start until its deletion, a turn of the message loop after it finished).
    Message thread. */
bool startupUpdateGateExists();

/** Ends a gate that still runs, for the application's shutdown: its check is stopped within a bounded wait, a
    download is cancelled and its partial file removed, an open box answers nobody, and the completion is never
    called. Nothing happens when no gate exists. Message thread. */
void stopStartupUpdateGate();

// The gate's windows and boxes, behind a seam so its flows can run without a display.

/** What a background job's thread may tell its window. Any thread. */
class GateJobProgress
{
public:
    virtual ~GateJobProgress() = default;
    /** A fraction 0..1, or below 0 for a bar that shows activity without a fraction. */
    virtual void setProgress (double fraction) = 0;
    virtual void setStatusMessage (const juce::String& text) = 0;
    virtual bool threadShouldExit() const = 0;
};

/** A background job of the gate that the user waits for (the installer download), run on its own thread behind a
    progress window. */
class GateJob
{
public:
    virtual ~GateJob() = default;
    /** The job's thread. */
    virtual void run (GateJobProgress& progress) = 0;
    /** Any thread: the job was asked to stop (its cancel button, or the window going away); called before the wait
        for its thread, so a blocked transfer can be woken. */
    virtual void stopRequested() = 0;
    /** Message thread, once, after the thread has ended and the window has closed; `userCancelled` when the thread
        was still running at the cancel. The job and its window may be deleted from here (the window's owner does it
        as its last step). */
    virtual void threadComplete (bool userCancelled) = 0;
};

/** How a job's window looks. */
struct GateJobWindow
{
    juce::String title;
    bool progressBar = false;
    juce::String cancelButtonText; // empty: no cancel button
    int cancelWaitMs = 20000;      // how long a cancel or close waits for the thread
};

/** The running window of a job: deleting it stops the job's thread (waiting up to the cancel wait) and closes the
    window without calling `threadComplete`. */
class GateJobHandle
{
public:
    virtual ~GateJobHandle() = default;
};

/** The windows and boxes of the gate. The product's show the framework's progress windows and alert boxes; tests plug
    their own. Message thread. */
class UpdateGateScreens
{
public:
    virtual ~UpdateGateScreens() = default;

    /** Opens the job's window with its first text and starts the job's thread at normal priority. The job is owned
        by the returned window. */
    virtual std::unique_ptr<GateJobHandle> startJob (const GateJobWindow& window, const juce::String& text,
                                                     std::unique_ptr<GateJob> job) = 0;

    /** A question box with an information icon, shown without blocking; `answered` gets 1 for the first of two
        buttons and 0 for the second, a single button or any close. */
    virtual void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                      std::function<void (int)> answered) = 0;

    /** A warning box with one "OK" button, shown without blocking; `closed` runs when it is closed. */
    virtual void warn (const juce::String& title, const juce::String& message, std::function<void()> closed) = 0;
};

/** The product's screens. */
std::unique_ptr<UpdateGateScreens> makeProductUpdateGateScreens();

/** Tests only: the screens of the next gates (null restores the product's). Message thread. */
void setUpdateGateScreensForTesting (std::shared_ptr<UpdateGateScreens> screens);

} // namespace BelvarionDesktopUpdate

/*
 * Builds signed desktop policies and plays the update gate's windows and boxes in memory, so tests
 * read back what the gate showed. Starting a job creates a record shared by the test and a fake
 * window; the job thread writes texts and progress into it under its lock, while a 10 ms timer
 * looks for the thread's end or a pressed cancel. That timer then stops the thread, fills in the
 * outcome flags and calls the job's completion. Questions and warnings are stored at once and
 * answered through the message loop, so a test has to keep that loop running.
 */
#include "tests/services/DesktopUpdateSupport.h"
#include "services/DistributionConfig.h"

#include <juce_events/juce_events.h>

namespace belvarion::test::services
{

using namespace BelvarionDesktopUpdate;

juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

Payload DesktopPolicySpec::payload() const
{
    // A prefix other than "mac" makes "mac" the other platform, so the two installer triples never
    // share a name.
    const juce::String platform (installerPlatformPrefix);
    const juce::String other (platform == "mac" ? "linux" : "mac");

    Payload p;
    // Values go in as raw JSON: numbers stay bare and strings pass through quoted(). The policy
    // runs from an hour before now to 30 days after it, so a spec left at now = 0 would be issued
    // at -3600.
    p.members = {
        { "schema_version", "1" },
        { "policy_serial", juce::String (serial) },
        { "revokes_policy_serial", "0" },
        { "latest_version_code", juce::String (latest) },
        { "minimum_version_code", juce::String (minimum) },
        { "issued_at", juce::String (now - 3600) },
        { "expires_at", juce::String (now + 30 * 86400) },
        { "latest_version_name", quoted (versionName) },
        { "update_message", quoted (message) },
        { "mode", quoted ("normal") },
        { "product_id", quoted (BelvarionServices::applicationProductIdentifier) },
        { platform + "_installer_url", quoted (installerUrl) },
        { platform + "_installer_sha256", quoted (installerSha256) },
        { platform + "_installer_bytes", juce::String (installerBytes) },
        { other + "_installer_url", quoted ("https://dist.belvarion.app/desktop/Belvarion-" + versionName + ".bin") },
        { other + "_installer_sha256", quoted (juce::String::repeatedString ("0", 64)) },
        { other + "_installer_bytes", "1234" },
    };
    return p;
}

juce::String DesktopPolicySpec::signedDocument() const
{
    return signedEnvelope (payload().json(), 0, 1);
}

juce::StringArray FakeGateScreens::JobRecord::texts() const
{
    const std::lock_guard<std::mutex> l (lock);
    return textLog;
}

std::vector<double> FakeGateScreens::JobRecord::progress() const
{
    const std::lock_guard<std::mutex> l (lock);
    return progressLog;
}

namespace
{
    /** Runs a job as the framework's progress window does, without a window: the thread, a timer that notices its
        end or the cancel button, a stop with the cancel wait (which kills a thread that outlives it), then the
        completion on the message thread. */
    class FakeJobWindow final : public GateJobHandle,
                                private juce::Thread,
                                private juce::Timer,
                                private juce::Thread::Listener,
                                private GateJobProgress
    {
    public:
        FakeJobWindow (std::shared_ptr<FakeGateScreens::JobRecord> r, std::unique_ptr<GateJob> j)
            : juce::Thread ("Fake gate job"), record (std::move (r)), job (std::move (j))
        {
            // Registered before the thread starts, so a stop signal reaches the job however early
            // it comes.
            addListener (this);
            startThread();
            startTimer (10);
        }

        ~FakeJobWindow() override
        {
            // The timer goes first so no callback starts during teardown. The listener goes last
            // because stopThread signals the exit, and exitSignalSent must still pass it to the
            // job.
            stopTimer();
            stopThread (record->window.cancelWaitMs);
            removeListener (this);
        }

    private:
        void run() override { job->run (*this); }

        void timerCallback() override
        {
            // Read before stopThread, after which it would be false in every case: true here means
            // cancel was pressed while the job still ran.
            const bool running = isThreadRunning();

            if (running && ! record->cancelPressed)
                return;

            stopTimer();
            // stopThread returns false when the wait ran out and the thread was killed; for a
            // thread that already ended it returns true, so killed stays false.
            record->killed = ! stopThread (record->window.cancelWaitMs);
            record->userCancelled = running;
            record->completed = true;
            job->threadComplete (running); // may delete this
        }

        void exitSignalSent() override { job->stopRequested(); }

        void setProgress (double fraction) override
        {
            const std::lock_guard<std::mutex> l (record->lock);
            record->progressLog.push_back (fraction);
        }

        void setStatusMessage (const juce::String& text) override
        {
            const std::lock_guard<std::mutex> l (record->lock);

            // Drops a text equal to the one before it: A, A, B, A is kept as A, B, A.
            if (record->textLog.isEmpty() || record->textLog[record->textLog.size() - 1] != text)
                record->textLog.add (text);
        }

        // Answers the job's progress interface from the thread's own flag; without the qualified
        // name the call would recurse into itself.
        bool threadShouldExit() const override { return juce::Thread::threadShouldExit(); }

        std::shared_ptr<FakeGateScreens::JobRecord> record;
        std::unique_ptr<GateJob> job;
    };
}

std::unique_ptr<GateJobHandle> FakeGateScreens::startJob (const GateJobWindow& window, const juce::String& text,
                                                         std::unique_ptr<GateJob> job)
{
    auto record = std::make_shared<JobRecord>();
    record->window = window;
    // The opening text is the first log entry. No lock is needed yet, as the job thread starts
    // with the window below.
    record->textLog.add (text);
    jobs.push_back (record);
    return std::make_unique<FakeJobWindow> (record, std::move (job));
}

void FakeGateScreens::ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
                           std::function<void (int)> answered)
{
    questions.push_back ({ title, message, buttons });

    // The answer is copied now, so changing it later does not alter a reply already queued.
    if (answer >= 0)
        juce::MessageManager::callAsync ([answered, result = answer] { answered (result); });
}

void FakeGateScreens::warn (const juce::String& title, const juce::String& message, std::function<void()> closed)
{
    warnings.push_back ({ title, message });
    juce::MessageManager::callAsync ([closed] { closed(); });
}

} // namespace belvarion::test::services

#pragma once

// Builders of desktop update policies and a stand-in for the update gate's windows and boxes, so the gate's flows
// run without a display.

#include "services/DesktopUpdatePolicy.h"
#include "services/DesktopUpdater.h"
#include "tests/services/PolicySigning.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace belvarion::test::services
{

/** What a desktop policy publishes; `payload` writes the 17 members in a fixed order. */
struct DesktopPolicySpec
{
    juce::int64 now = 0;
    int serial = 1;
    int latest = 10700;
    int minimum = 100;
    juce::String versionName = "1.7.0";
    juce::String message = "Nova versao disponivel";
    juce::String installerUrl;
    juce::String installerSha256;
    juce::int64 installerBytes = 0;

    /** The members as raw JSON: this platform's installer triple and, unread here, the other platform's. */
    Payload payload() const;
    /** The payload signed in a desktop envelope (schema 1) with key row 0. */
    juce::String signedDocument() const;
};

/** The current time in Unix seconds. */
juce::int64 nowSeconds();

/** Records every window and box the gate opens and answers them as a test says. Message thread, apart from the
    job records, which the job threads fill under their own lock. */
class FakeGateScreens : public BelvarionDesktopUpdate::UpdateGateScreens
{
public:
    struct JobRecord
    {
        BelvarionDesktopUpdate::GateJobWindow window;
        std::atomic<bool> cancelPressed { false }; // set by a test: the user pressed the cancel button
        std::atomic<bool> completed { false };
        std::atomic<bool> userCancelled { false };
        std::atomic<bool> killed { false };         // the thread outlived the cancel wait and was killed

        juce::StringArray texts() const;
        std::vector<double> progress() const;

        mutable std::mutex lock;
        juce::StringArray textLog;
        std::vector<double> progressLog;
    };

    struct Question
    {
        juce::String title, message;
        juce::StringArray buttons;
    };

    struct Warning
    {
        juce::String title, message;
    };

    /** The button result each question gets (on a later turn of the message loop); -1 leaves it unanswered. */
    int answer = 1;

    std::vector<std::shared_ptr<JobRecord>> jobs;
    std::vector<Question> questions;
    std::vector<Warning> warnings;

    std::unique_ptr<BelvarionDesktopUpdate::GateJobHandle> startJob (const BelvarionDesktopUpdate::GateJobWindow& window,
                                                                     const juce::String& text,
                                                                     std::unique_ptr<BelvarionDesktopUpdate::GateJob> job) override;
    void ask (const juce::String& title, const juce::String& message, const juce::StringArray& buttons,
              std::function<void (int)> answered) override;
    void warn (const juce::String& title, const juce::String& message, std::function<void()> closed) override;
};

} // namespace belvarion::test::services

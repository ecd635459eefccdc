#pragma once

#include "app/LoadProgressSource.h"
#include "midi/DeferredOwnerTeardownGate.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** The main window's content and the orchestrator of the running application. It is built and destroyed on the
    message thread; its teardown runs in two phases: `beginOwnerTeardown` stops new deferred work, the application
    polls `ownerTeardownIsReady`, then deletes the window and with it this component. */
class MainComponent : public juce::Component,
                      public LoadProgressSource
{
public:
    MainComponent (bool safeMode, BelvarionMidiMapping::DeferredOwnerTeardownGate* teardownGate);
    ~MainComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // LoadProgressSource (message thread)
    bool isStillLoading() override;
    float getLoadingProgress() override;
    juce::String getLoadingDetail() override;

    /** Message thread. Marks the component closing: no new deferred work and no new lease from here on. */
    void beginOwnerTeardown();

    /** Any thread. True when no lease on the component's own counter is held. */
    bool ownerTeardownIsReady() const noexcept { return ownerLeaseCount.heldCount() == 0; }

    /** Any thread. A lease on the component for work that may outlive a message-loop turn; refused once
        teardown has begun. Every granted lease must be released exactly once. */
    bool acquireOwnerLease() noexcept;
    void releaseOwnerLease() noexcept { ownerLeaseCount.release(); }

    /** Message thread. Called when the system resumes: clears held-note and transport state of the MIDI road. */
    void resetMidiTransportState (bool fromUserAction);

    /** Message thread. Frees what can be rebuilt when memory runs short. */
    void handleMemoryWarning();

    bool isSafeMode() const noexcept { return safeMode; }
    bool isClosing() const noexcept { return closing; }

private:
    const bool safeMode;
    BelvarionMidiMapping::DeferredOwnerTeardownGate* const teardownGate;
    bool closing = false;
    std::shared_ptr<std::atomic<bool>> aliveFlag { std::make_shared<std::atomic<bool>> (true) };
    std::shared_ptr<std::atomic<bool>> pluginAliveFlag { std::make_shared<std::atomic<bool>> (true) };
    BelvarionMidiMapping::OwnerLeaseCounter ownerLeaseCount;
    std::atomic<bool> teardownBegun { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};

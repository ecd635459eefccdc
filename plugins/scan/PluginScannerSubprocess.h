#pragma once

#include "plugins/scan/ScanProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <deque>
#include <mutex>

namespace BelvarionPluginScan
{

/** The scanner worker: the application's own executable started with "belvarion-plugin-scan" by the scan
    coordinator. It runs each requested phase with the framework's plug-in hosting, streams every reported host call
    as "PROGRESS" and ends each request with one "SCAN_RESULT". A plug-in that crashes, hangs or throws takes down or
    blocks only this child. No window, no log file, no settings. */
class PluginScannerSubprocess : public juce::ChildProcessWorker,
                                private juce::AsyncUpdater
{
public:
    /** Message thread. Installs the crash capture. */
    PluginScannerSubprocess();
    ~PluginScannerSubprocess() override;

    /** Connection thread: queues the request. */
    void handleMessageFromCoordinator (const juce::MemoryBlock& message) override;
    /** Asks the application to quit. */
    void handleConnectionLost() override;

    /** Result builders (any thread). */
    static std::unique_ptr<juce::XmlElement> makeBaseResult (const ScanRequest& request);
    static void setFailure (juce::XmlElement& element, const juce::String& status, const juce::String& failureStage,
                            const juce::String& errorCode, const juce::String& errorMessage,
                            const juce::String& failureCall = {});
    void setFailureFromLastEvent (juce::XmlElement& element, const juce::String& status,
                                  const juce::String& defaultStage, const juce::String& defaultCode,
                                  const juce::String& defaultMessage);
    /** Sends one element as a reply; false when the channel is gone. Any thread. */
    bool sendXml (const juce::XmlElement& element);

    /** Runs one accepted request through its phase and sends its result (the phase's thread). */
    void executeAndSend (const ScanRequest& request);

    /** Test seam: where results and progress go instead of the coordinator's channel. */
    std::function<void (const juce::XmlElement&)> sendOverride;

    /** Handles every queued request now (message thread). */
    void handleAsyncUpdate() override;

private:
    class RequestThread;

    void beginDiagnostics (const ScanRequest& request);
    void finishDiagnostics();
    juce::AudioPluginFormat* findFormat (const juce::String& name);

    std::unique_ptr<juce::XmlElement> enumerate (const ScanRequest&, juce::AudioPluginFormat&);
    std::unique_ptr<juce::XmlElement> discover (const ScanRequest&, juce::AudioPluginFormat&);
    std::unique_ptr<juce::XmlElement> validate (const ScanRequest&, juce::AudioPluginFormat&);
    std::unique_ptr<juce::XmlElement> inventoryVST3 (const ScanRequest&, juce::AudioPluginFormat&);
    std::unique_ptr<juce::XmlElement> validateVST3Class (const ScanRequest&, juce::AudioPluginFormat&);

    bool runMessageThreadStep (juce::AudioPluginInstance& instance, const ScanRequest& request,
                               const juce::PluginDescription& requested, juce::XmlElement& result);
    std::unique_ptr<juce::XmlElement> copyLastFailureEvent();

    std::mutex queueLock, eventLock;
    std::deque<juce::MemoryBlock> incomingMessages;
    std::unique_ptr<juce::XmlElement> lastFailureEvent;
    juce::AudioPluginFormatManager formatManager;
    std::unique_ptr<RequestThread> requestThread;
    bool formatsRegistered = false;
};

} // namespace BelvarionPluginScan

#pragma once

#include "plugins/scan/ScanProtocol.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace BelvarionPluginScan
{

/** One scanner worker child for one request: launches it, keeps the channel (the framework's child-process message
    format over a named pipe, with pings), collects its progress and its single result, notices a lost child, and
    ends and reaps it. The channel is our own so that every child is reaped and nothing a child sends is trusted: a
    message beyond maxMessageBytes, or more progress events than maxProgressEvents, counts as a lost child. */
class ScannerSuperprocess
{
public:
    static constexpr int pingTimeoutMs = 15000;
    static constexpr int maxMessageBytes = 4 * 1024 * 1024;
    static constexpr int maxProgressEvents = 20000;

    struct Response
    {
        enum Status { pending = 0, received = 1, lost = 2 };
        int status = pending;
        std::unique_ptr<juce::XmlElement> result;
    };

    struct Progress
    {
        juce::OwnedArray<juce::XmlElement> events;
        juce::String stage, call, event, code;

        Progress() = default;
        Progress (Progress&&) = default;
        Progress& operator= (Progress&& other) noexcept
        {
            events.clear();
            events.swapWith (other.events);
            stage = std::move (other.stage);
            call = std::move (other.call);
            event = std::move (other.event);
            code = std::move (other.code);
            return *this;
        }
    };

    /** Launches the worker executable (the application's own unless given) and waits at most startTimeoutMs for
        it to open its end of the channel. Any thread but the message thread is fine; the caller reads `launched`
        right after. */
    explicit ScannerSuperprocess (const juce::File& workerExecutable = {}, int startTimeoutMs = pingTimeoutMs);
    ~ScannerSuperprocess();

    bool launched = false;

    /** Waits at most timeoutMs for the channel to take the message. The driving thread. */
    bool sendMessageToWorker (const juce::MemoryBlock& message, int timeoutMs = pingTimeoutMs);
    /** Waits at most 50 ms for something to happen. The driving thread. */
    Response getResponse();
    /** Moves the progress collected so far out. The driving thread. */
    Progress takeProgress();
    /** Ends and reaps the child once (grace 500 ms, kill wait 2000 ms); later calls return the first answer. */
    bool terminateAndReap();
    /** True while a launched child process is still running (reaps it when it has ended). The driving thread. */
    bool isWorkerProcessRunning();

    /** Test seam: the next termination reports failure although the child was ended. */
    static std::atomic<bool> failNextReapForTest;

private:
    class ReaderThread;
    class PingThread;

    void handleMessageFromWorker (const juce::MemoryBlock& message);
    void handleConnectionLost();
    bool writeMessage (const juce::MemoryBlock& message, int timeoutMs);
    bool killWorkerProcessAndWait (int graceMs, int killWaitMs);
    void closeChannel();

    std::mutex lock;
    std::condition_variable wakeUp;
    std::unique_ptr<juce::XmlElement> result;
    juce::OwnedArray<juce::XmlElement> progressEvents;
    int progressCount = 0;
    juce::String lastStage, lastCall, lastEvent, lastCode;
    bool connectionLost = false, resultReady = false, terminated = false, terminatedCleanly = false;

    std::mutex writeLock;
    std::unique_ptr<juce::ChildProcess> child;
    std::unique_ptr<juce::NamedPipe> pipe;
    std::unique_ptr<ReaderThread> reader;
    std::unique_ptr<PingThread> pinger;
    std::atomic<juce::uint32> lastHeardMs { 0 };
};

/** The candidates of one format's folders, found in a worker child so that walking plug-in folders cannot crash the
    application. */
struct CandidateSearchResult
{
    juce::StringArray candidates;
    juce::String error;
};

/** Blocks the calling thread until the search ends, fails, times out or is cancelled. */
CandidateSearchResult searchPluginCandidates (const juce::String& formatName, const juce::FileSearchPath& searchPath,
                                              const std::atomic<bool>& cancelled, int timeoutMs,
                                              const juce::File& workerExecutable = {});

/** A candidate search on a background thread, polled by the page. Message thread. */
class AsyncCandidateSearch
{
public:
    using SearchFunction = std::function<CandidateSearchResult (const std::atomic<bool>& cancelled)>;

    explicit AsyncCandidateSearch (SearchFunction searchFunction);
    ~AsyncCandidateSearch();

    /** The finished result once, then nothing; nothing while running or after cancellation. */
    std::optional<CandidateSearchResult> takeResult();

    struct State
    {
        std::atomic<bool> cancelled { false };
        std::mutex mutex;
        std::optional<CandidateSearchResult> result;
    };

private:
    std::shared_ptr<State> state;
};

/** Whether a candidate search can start: with enabled folders, or with a format whose name contains "AudioUnit"
    (Audio Units need no folders). */
bool podeIniciarBusca (juce::AudioPluginFormatManager& formatManager, int enabledFolderCount);

/** A format that makes the framework's directory scanner visit exactly the prepared candidates. */
class PreparedPluginFormat : public juce::AudioPluginFormat
{
public:
    PreparedPluginFormat (juce::AudioPluginFormat& innerFormat, juce::StringArray preparedCandidates)
        : inner (innerFormat), candidates (std::move (preparedCandidates)) {}

    juce::AudioPluginFormat& getInner() const noexcept { return inner; }

    juce::String getName() const override { return inner.getName(); }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& r, const juce::String& f) override { inner.findAllTypesForFile (r, f); }
    bool fileMightContainThisPluginType (const juce::String& f) override { return inner.fileMightContainThisPluginType (f); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& f) override { return inner.getNameOfPluginFromIdentifier (f); }
    bool pluginNeedsRescanning (const juce::PluginDescription& d) override { return inner.pluginNeedsRescanning (d); }
    bool doesPluginStillExist (const juce::PluginDescription& d) override { return inner.doesPluginStillExist (d); }
    bool canScanForPlugins() const override { return inner.canScanForPlugins(); }
    bool isTrivialToScan() const override { return inner.isTrivialToScan(); }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return candidates; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription& d) const override { return inner.requiresUnblockedMessageThreadDuringCreation (d); }

private:
    void createPluginInstance (const juce::PluginDescription& d, double rate, int block, PluginCreationCallback cb) override
    {
        inner.createPluginInstanceAsync (d, rate, block, std::move (cb));
    }

    juce::AudioPluginFormat& inner;
    juce::StringArray candidates;
};

} // namespace BelvarionPluginScan

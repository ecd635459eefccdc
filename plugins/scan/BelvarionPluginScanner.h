#pragma once

#include "plugins/scan/ScanProtocol.h"
#include "plugins/scan/ScanReport.h"
#include "plugins/scan/ScannerSuperprocess.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <mutex>

namespace BelvarionPluginScan
{

/** The descriptions validated for one VST3 candidate and the counters that decide whether it is blocked. */
struct CandidateValidationAccumulator
{
    explicit CandidateValidationAccumulator (juce::OwnedArray<juce::PluginDescription>& r) : results (r) {}

    void addLoaded (const juce::PluginDescription& d)
    {
        results.add (new juce::PluginDescription (d));
        ++validated;
    }

    juce::OwnedArray<juce::PluginDescription>& results;
    int validated = 0, fatal = 0, retryableOrSkipped = 0;
};

/** The known-plug-in list's custom scanner. It never loads plug-in code in the application process: every phase of
    every candidate runs in a fresh scanner worker child under the per-plug-in deadline; each outcome is classified
    and reported; validated descriptions reach the list, a candidate with only fatal failures is blocked, and
    inconclusive attempts flag the scan for a repeat.

    findPluginTypesFor runs on the list's scanning thread; scanFinished and consumeLastScanWasInconclusive on the
    message thread after that thread has stopped. */
class BelvarionPluginScanner : public juce::KnownPluginList::CustomScanner
{
public:
    BelvarionPluginScanner();
    ~BelvarionPluginScanner() override;

    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& results,
                             const juce::String& fileOrIdentifier) override;
    void scanFinished() override;

    /** The list this scanner serves. A rescanned path first loses the descriptions it gave before, so a plug-in
        taken out of a bundle does not stay listed under it. Message thread, before any scan. */
    void setKnownList (juce::KnownPluginList* list);

    /** The coordinator whose setKnownList named this list and that still lives, or null: the plug-in manager asks
        it whether the last scan stayed inconclusive. Message thread. */
    static BelvarionPluginScanner* installedOn (const juce::KnownPluginList& list);

    /** Removes from `list` every description of `formatName` whose file is `path` or, for a VST3 bundle folder, lies
        inside it; returns how many were removed. */
    static int removeStaleDescriptions (juce::KnownPluginList& list, const juce::String& formatName,
                                        const juce::String& path);

    /** Takes and clears the inconclusive flag. Any thread. */
    bool consumeLastScanWasInconclusive();

    /** Why each candidate examined since the last call yielded no plug-in, by its path, in the player's words (the
        words of the scan's end box); candidates that gave a plug-in, were skipped by policy or whose examination
        was cancelled are not named. Takes and clears. Any thread. */
    std::map<juce::String, juce::String> takeCandidateProblems();

    /** The per-plug-in deadline from "BELVARION_PLUGIN_SCAN_TIMEOUT_MS" (default 120000, within 10000..300000).
        "BELVARION_QA_PLUGIN_SCAN_TIMEOUT_MS" (tests that only wait for a hanging plug-in's deadline), when it holds
        whole milliseconds from 100 to 300000, takes its place below the user's floor. */
    static int timeoutForPluginMs();

    struct PhaseAttempt
    {
        enum Outcome { replied = 0, childLost = 1, timedOut = 2, cancelled = 3, launchFailed = 4, sendFailed = 5 };

        int outcome = launchFailed;
        std::unique_ptr<juce::XmlElement> result;
        ScannerSuperprocess::Progress progress;
        juce::String crashStack;
        int elapsedMs = 0;
        bool reaped = true;
    };

    /** Runs one request in one fresh child (the scanning thread). */
    PhaseAttempt runPhase (const ScanRequest& request);

    std::unique_ptr<juce::XmlElement> reportForAttempt (const ScanRequest& request, const PhaseAttempt& attempt,
                                                        const EnvironmentReport& environment,
                                                        const juce::PluginDescription* description);
    static void setReportFailure (juce::XmlElement& element, const juce::String& status, const juce::String& failureStage,
                                  const juce::String& errorCode, const juce::String& errorMessage,
                                  const juce::String& failureCall);
    static std::unique_ptr<juce::XmlElement> makePolicySkipReport (const juce::String& formatName, const juce::String& path);
    static std::unique_ptr<juce::XmlElement> makeArchitectureReport (const juce::String& formatName, const juce::String& path,
                                                                     const juce::PluginDescription* description,
                                                                     const EnvironmentReport& environment);
    /** The preflight report of a VST3 bundle that cannot be used without opening what must not be opened: a path
        that leads nowhere (a broken link, a loop of links), or that names, or whose module is, anything but a
        folder or a regular file (a FIFO would make whoever opens it wait). Null for a bundle worth examining;
        found from the file types alone. */
    static std::unique_ptr<juce::XmlElement> makeUnusableBundleReport (const juce::String& formatName, const juce::String& path,
                                                                       const EnvironmentReport& environment);

    ReportWriter& getReportWriter() noexcept { return reportWriter; }

    /** Test seams: the worker executable (default: this executable), and a stop request as the list's job would
        give it. */
    void setWorkerExecutable (const juce::File& exe) { workerExecutable = exe; }
    void requestStop() { stopRequested = true; }
    bool hasUnreapedChild() const noexcept { return childUnreaped.load(); }

private:
    juce::KnownPluginList* knownList = nullptr;
    /** A stop asked of the coordinator, of the pool job that scans, or of the plain thread that scans (the list's
        scan runner gives each scan a thread of its own). */
    bool stopWanted() const { return stopRequested.load() || shouldExit() || juce::Thread::currentThreadShouldExit(); }
    bool examineCandidate (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& results,
                           const juce::String& fileOrIdentifier);
    /** Writes a record and keeps the first reason a record of this candidate gives for its failure. */
    void appendReport (const juce::XmlElement& report);
    void noteInconclusiveAttempt (const PhaseAttempt& attempt);
    EnvironmentReport getEnvironment (const juce::String& path, const juce::PluginDescription* description);
    bool findVST3PluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& results,
                                 const juce::String& path, const EnvironmentReport& environment);
    static bool reachedVST3AudioClass (const PhaseAttempt& attempt);
    static bool descriptionBelongsToCandidate (const juce::String& descriptionPath, const juce::String& candidatePath);
    ScanRequest makeRequest (int phase, const juce::String& format, const juce::String& path,
                             const EnvironmentReport& environment) const;

    ReportWriter reportWriter;
    std::map<juce::String, EnvironmentReport> environmentCache;
    juce::String lastFormatName;
    std::atomic<bool> lastScanInconclusive { false };
    std::atomic<bool> childUnreaped { false };
    std::atomic<bool> stopRequested { false };
    juce::String candidateProblem;
    bool candidateSkippedByPolicy = false;
    std::mutex problemsLock;
    std::map<juce::String, juce::String> candidateProblems;
    juce::File workerExecutable;
};

} // namespace BelvarionPluginScan

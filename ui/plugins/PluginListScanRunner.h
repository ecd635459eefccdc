#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>

/** Scans a given list of plug-in files of one format into the known list, on one scanning thread, with whatever
    custom scanner the list has installed (the crash-isolated coordinator in the application). It reports its
    progress, the file being examined, whether it was cancelled and whether the coordinator found the scan
    inconclusive; it opens no progress window. Each file is added to the dead man's pedal file while it is examined
    and taken out again afterwards, files that already had the list's up-to-date types are skipped, and a file that
    is scanned first loses the types it gave before. At the end of a scan that was not cancelled, when files crashed
    or failed, it shows the "Scan complete" box.

    Message thread for everything public; the scan itself runs on a thread of its own that ends with it. */
class PluginListScanRunner : private juce::Timer
{
public:
    PluginListScanRunner (juce::KnownPluginList& list, juce::File deadMansPedalFile);
    /** Cancels a running scan and waits for its thread. */
    ~PluginListScanRunner() override;

    /** Starts scanning the files with the format (which must outlive the scan); nothing while a scan runs. */
    void scanFor (juce::AudioPluginFormat& format, const juce::StringArray& files);
    /** True from scanFor until the scan's end has been handled (the thread stopped, the flags set). */
    bool isScanning();
    /** Asks the running scan to stop before its next file; a running coordinator ends its child. */
    void cancelScan();
    /** 0 to 1; 0 when no scan runs. */
    double getScanProgress() const;
    /** The name of the plug-in file being examined; empty between files and when no scan runs. */
    juce::String getCurrentlyScannedPlugin() const;
    /** Each answers and clears its flag, set when a scan ends. */
    bool consumeLastScanWasCancelled();
    bool consumeLastScanWasInconclusive();

    /** The known list's blacklist as it can be read on the message thread: while a scan runs, the scanning thread
        may add to the list's own array (the framework guards it with no lock), so the copy taken when the scan
        started is answered until the scan's end has been handled. */
    juce::StringArray blacklistForReading() const;

    /** Removes the rows selected in this list from the known list. The page never selects any, so it removes
        nothing; kept so the options menu's entry does what the framework's list would. */
    void removeSelectedPlugins();

    /** Where the inconclusive flag comes from: by default the coordinator installed on the list. Message thread. */
    std::function<bool()> takeInconclusiveFlag;
    /** Why each file of the scan gave nothing, by path, in the player's words: by default what the coordinator
        installed on the list says. Message thread, once per scan's end. */
    std::function<std::map<juce::String, juce::String>()> takeProblemReasons;
    /** How the "Scan complete" box is shown (title, text); by default an information box when a display exists. */
    std::function<void (const juce::String&, const juce::String&)> showScanCompleteBox;

    /** The box's text for the files newly blacklisted and those that failed, under the framework's two headings,
        one file a line with why when a reason is known ("<name> — <reason>"), each list in the order of the names
        (a list the player reads does not change with the order the scans happened to end in); empty when both
        are empty. */
    static juce::String scanCompleteText (const juce::StringArray& newlyBlacklisted, const juce::StringArray& failed,
                                          const std::map<juce::String, juce::String>& reasons = {});

private:
    class ScanThread;

    void timerCallback() override;
    void finishIfDone();

    juce::KnownPluginList& list;
    const juce::File deadMansPedal;

    struct Shared
    {
        juce::CriticalSection lock;
        juce::String current;
        juce::StringArray failedFiles;
        std::atomic<double> progress { 0.0 };
        std::atomic<bool> cancelRequested { false };
        std::atomic<bool> jobDone { false };
        std::atomic<bool> stoppedEarly { false };
    };

    std::shared_ptr<Shared> shared;
    std::unique_ptr<ScanThread> scanThread;
    juce::StringArray blacklistBefore;
    bool scanning = false;
    bool lastCancelled = false, lastInconclusive = false;
};

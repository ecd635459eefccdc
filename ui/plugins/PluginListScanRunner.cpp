#include "ui/plugins/PluginListScanRunner.h"
#include "plugins/BelvarionPluginScanner.h"
#include "plugins/PluginRoles.h"

#include <algorithm>
#include <set>

namespace
{
    /** The dead man's pedal: the file being examined stays listed in it until its scan returns, so that a process
        that dies inside a plug-in finds the culprit at the next start. */
    void pedalRecord (const juce::File& pedal, const juce::String& file, bool add)
    {
        if (pedal == juce::File())
            return;

        auto lines = BelvarionPluginScan::lerListaDeProblemas (pedal).lines;
        lines.removeString (file);

        if (add)
            lines.add (file);

        if (lines.isEmpty() && ! pedal.existsAsFile())
            return;

        BelvarionPluginScan::escreverListaUtf16 (pedal, lines);
    }
}

/** One scan, on a thread of its own that ends with the scan: no idle thread is left behind for a teardown to stop
    in a hurry (a thread that is slow to stop gets killed by the framework, and a killed thread aborts the
    program). */
class PluginListScanRunner::ScanThread : public juce::Thread
{
public:
    ScanThread (juce::KnownPluginList& l, juce::AudioPluginFormat& f, juce::StringArray fs, juce::File pedal,
                std::shared_ptr<Shared> s)
        : juce::Thread ("Belvarion plug-in scan"), list (l), format (f), files (std::move (fs)),
          pedalFile (std::move (pedal)), shared (std::move (s))
    {
    }

    ~ScanThread() override
    {
        // The coordinator notices the stop within its poll and ends its child: give it the time that takes. An
        // in-process scan stuck inside a plug-in is the one case left to the framework's forced stop.
        stopThread (30000);
    }

    void run() override
    {
        const auto stopNow = [this] { return threadShouldExit() || shared->cancelRequested.load(); };

        for (int i = 0; i < files.size(); ++i)
        {
            if (stopNow())
                break;

            const auto& file = files[i];

            if (file.isNotEmpty() && ! list.isListingUpToDate (file, format))
            {
                setCurrent (format.getNameOfPluginFromIdentifier (file));
                pedalRecord (pedalFile, file, true);
                BelvarionPluginScan::BelvarionPluginScanner::removeStaleDescriptions (list, format.getName(), file);

                juce::OwnedArray<juce::PluginDescription> found;
                list.scanAndAddFile (file, true, found, format);
                pedalRecord (pedalFile, file, false);

                if (found.isEmpty() && ! list.getBlacklistedFiles().contains (file))
                {
                    const juce::ScopedLock held (shared->lock);
                    shared->failedFiles.add (file);
                }

                setCurrent ({});
            }

            shared->progress = (double) (i + 1) / (double) files.size();
        }

        // A stop asked for while the last file was examined still counts: that file's scan was cut short.
        shared->stoppedEarly = stopNow();
        shared->jobDone = true;
    }

private:
    void setCurrent (const juce::String& name)
    {
        const juce::ScopedLock held (shared->lock);
        shared->current = name;
    }

    juce::KnownPluginList& list;
    juce::AudioPluginFormat& format;
    const juce::StringArray files;
    const juce::File pedalFile;
    std::shared_ptr<Shared> shared;
};

//==============================================================================
PluginListScanRunner::PluginListScanRunner (juce::KnownPluginList& l, juce::File pedal)
    : list (l), deadMansPedal (std::move (pedal)), shared (std::make_shared<Shared>())
{
    takeInconclusiveFlag = [&l]
    {
        auto* coordinator = BelvarionPluginScan::BelvarionPluginScanner::installedOn (l);
        return coordinator != nullptr && coordinator->consumeLastScanWasInconclusive();
    };

    takeProblemReasons = [&l]
    {
        auto* coordinator = BelvarionPluginScan::BelvarionPluginScanner::installedOn (l);
        return coordinator != nullptr ? coordinator->takeCandidateProblems() : std::map<juce::String, juce::String> {};
    };

    showScanCompleteBox = [] (const juce::String& title, const juce::String& text)
    {
        // A box needs a display to lay itself out on.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, text);
    };
}

PluginListScanRunner::~PluginListScanRunner()
{
    stopTimer();
    shared->cancelRequested = true;
    scanThread.reset();

    if (scanning && shared->jobDone)
        list.scanFinished();
}

void PluginListScanRunner::scanFor (juce::AudioPluginFormat& format, const juce::StringArray& files)
{
    if (scanning)
        return;

    shared = std::make_shared<Shared>();
    scanning = true;

    // What a scan that was cut short left behind is not this scan's to tell.
    if (takeProblemReasons != nullptr)
        takeProblemReasons();

    // Files that were being examined when the process last died go last, and stay out of the list meanwhile.
    auto ordered = files;

    for (auto& crashed : BelvarionPluginScan::lerListaDeProblemas (deadMansPedal).lines)
    {
        for (int j = ordered.size(); --j >= 0;)
            if (ordered[j] == crashed)
                ordered.move (j, -1);

        if (! BelvarionPluginScan::ehAudioUnitDeSistema (crashed))
            list.addToBlacklist (crashed);
    }

    blacklistBefore = list.getBlacklistedFiles();
    // The last scan's thread has set its done flag, so it has ended or is about to.
    scanThread = std::make_unique<ScanThread> (list, format, ordered, deadMansPedal, shared);
    scanThread->startThread();
    startTimer (20);
}

bool PluginListScanRunner::isScanning()
{
    finishIfDone();
    return scanning;
}

void PluginListScanRunner::cancelScan()
{
    if (! scanning)
        return;

    shared->cancelRequested = true;

    if (scanThread != nullptr)
        scanThread->signalThreadShouldExit();
}

double PluginListScanRunner::getScanProgress() const
{
    return scanning ? shared->progress.load() : 0.0;
}

juce::String PluginListScanRunner::getCurrentlyScannedPlugin() const
{
    if (! scanning)
        return {};

    const juce::ScopedLock held (shared->lock);
    return shared->current;
}

bool PluginListScanRunner::consumeLastScanWasCancelled()
{
    return std::exchange (lastCancelled, false);
}

bool PluginListScanRunner::consumeLastScanWasInconclusive()
{
    return std::exchange (lastInconclusive, false);
}

juce::StringArray PluginListScanRunner::blacklistForReading() const
{
    return scanning ? blacklistBefore : list.getBlacklistedFiles();
}

void PluginListScanRunner::removeSelectedPlugins() {}

void PluginListScanRunner::timerCallback()
{
    finishIfDone();
}

void PluginListScanRunner::finishIfDone()
{
    if (! scanning || ! shared->jobDone.load())
        return;

    stopTimer();
    scanning = false;
    list.scanFinished();

    lastCancelled = shared->stoppedEarly.load();
    lastInconclusive = takeInconclusiveFlag != nullptr && takeInconclusiveFlag();
    const auto reasons = takeProblemReasons != nullptr ? takeProblemReasons() : std::map<juce::String, juce::String> {};

    if (lastCancelled)
        return;

    const auto now = list.getBlacklistedFiles();
    const std::set<juce::String> before (blacklistBefore.begin(), blacklistBefore.end());
    juce::StringArray newlyBlacklisted;

    for (auto& f : now)
        if (before.count (f) == 0)
            newlyBlacklisted.add (f);

    juce::StringArray failed;

    {
        const juce::ScopedLock held (shared->lock);
        failed = shared->failedFiles;
    }

    const auto text = scanCompleteText (newlyBlacklisted, failed, reasons);

    if (text.isNotEmpty() && showScanCompleteBox)
        showScanCompleteBox (TRANS ("Scan complete"), text);
}

juce::String PluginListScanRunner::scanCompleteText (const juce::StringArray& newlyBlacklisted, const juce::StringArray& failed,
                                                     const std::map<juce::String, juce::String>& reasons)
{
    juce::StringArray paragraphs;

    const auto add = [&paragraphs, &reasons] (const juce::StringArray& files, const juce::String& prefix)
    {
        if (files.isEmpty())
            return;

        juce::StringArray lines;

        for (auto& f : files)
        {
            auto line = juce::File::createFileWithoutCheckingPath (f).getFileName();

            if (const auto it = reasons.find (f); it != reasons.end() && it->second.isNotEmpty())
                line << juce::String::fromUTF8 (" \xe2\x80\x94 ") << it->second;

            lines.add (line);
        }

        // By name as a player reads it; two names that differ only in case still keep one order.
        std::sort (lines.begin(), lines.end(), [] (const juce::String& a, const juce::String& b)
        {
            const auto natural = a.compareNatural (b);
            return natural != 0 ? natural < 0 : a.compare (b) < 0;
        });
        paragraphs.add (prefix + ":\n\n" + lines.joinIntoString ("\n"));
    };

    add (newlyBlacklisted, TRANS ("The following files encountered fatal errors during validation"));
    add (failed, TRANS ("The following files appeared to be plugin files, but failed to load correctly"));
    return paragraphs.joinIntoString ("\n\n");
}

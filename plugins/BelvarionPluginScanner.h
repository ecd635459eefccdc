#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace BelvarionPluginScan
{

/** The scan report of the crash-isolated scanner. Until the scanner exists it writes nothing. */
class ReportWriter
{
public:
    ReportWriter() = default;
};

/** The known-plug-in list's custom scanner. Every plug-in is meant to be scanned in a child process, so a crashing
    plug-in can never take the workstation down. Until that scanner exists this one scans nothing in-process: it
    reports no types and no failure, so the list keeps what it has. Message thread. */
class BelvarionPluginScanner : public juce::KnownPluginList::CustomScanner
{
public:
    BelvarionPluginScanner() = default;
    ~BelvarionPluginScanner() override = default;

    bool findPluginTypesFor (juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                             const juce::String& fileOrIdentifier) override;

private:
    ReportWriter reportWriter;
};

} // namespace BelvarionPluginScan

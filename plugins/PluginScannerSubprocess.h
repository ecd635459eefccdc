#pragma once

#include <juce_events/juce_events.h>

namespace BelvarionPluginScan
{

/** The plug-in scanner worker of a child process started with "belvarion-plugin-scan". The application keeps it
    for the life of the process and does nothing else. Message thread only.

    Until the scan protocol exists this worker accepts the coordinator's connection, answers nothing and ends the
    process when the coordinator goes away. */
class PluginScannerSubprocess : public juce::ChildProcessWorker
{
public:
    PluginScannerSubprocess() = default;
    ~PluginScannerSubprocess() override = default;

    void handleMessageFromCoordinator (const juce::MemoryBlock&) override {}
    void handleConnectionLost() override;
};

} // namespace BelvarionPluginScan

namespace BelvarionBundledPlugins
{
/** Starts, and returns at once, the installation of the application's own plug-in bundles for the current user.
    The application ships no bundles yet, so there is nothing to install. Message thread. */
void installInBackground();
}

// A bare scanner worker process: what the application becomes when started with "belvarion-plugin-scan".

#include "plugins/scan/PluginScannerSubprocess.h"

int main (int argc, char** argv)
{
    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::ScopedJuceInitialiser_GUI framework;
    BelvarionPluginScan::PluginScannerSubprocess worker;

    if (! worker.initialiseFromCommandLine (args.joinIntoString (" "), BelvarionPluginScan::workerCommandLineId, 0))
        return 1;

    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}

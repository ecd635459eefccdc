#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The host calls of a VST3 plug-in's life, made by the scanner worker itself. The framework's hosting makes the same
    calls inside a few large operations (creating an instance, preparing it, deleting it), so a plug-in that crashes,
    hangs or throws in one of them could only be named by the operation. Here every call into the plug-in has its own
    host call scope, and the crash file and the last progress message name the very call. Scanner worker only. */
namespace BelvarionPluginScan::Vst3
{

enum class HostCallsOutcome
{
    notRun,     // no module, factory or audio processor class for the description: nothing was called
    notCreated, // the component could not be created or initialised, or its controller not created: the framework's
                // hosting, which makes the same calls, cannot create the plug-in either
    done        // the plug-in went through its calls (a failing call is in the reported events); all is released
};

/** Creates the audio processor class the description names (classIndex when it is 0 or more, otherwise the first
    audio processor class with the description's name), then, in the order a host uses them: initialises the
    component, creates, initialises and connects its controller, sets up processing at the given rate and block
    size, sets the bus arrangements, activates each audio bus, activates the component and starts processing, then
    stops processing, deactivates, disconnects, terminates the controller and the component, and releases both. The
    controller is never asked for an editor view. A failing critical call ends the calls that would build on it; what
    was already done is undone. The module stays entered (exitModule leaves it).
    Message thread: the plug-in expects its host's main thread for these calls. An exception thrown by the plug-in
    passes through, after its scope reported the call as unwound. */
HostCallsOutcome runHostCalls (const juce::PluginDescription& description, int classIndex, double sampleRate,
                               int blockSize);

} // namespace BelvarionPluginScan::Vst3

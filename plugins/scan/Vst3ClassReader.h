#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Steinberg { class IPluginFactory; }

/** Our own reading of a VST3 module's factory, one class at a time, so that a scan can look at each class in its own
    child without creating every class of the module. Written on the VST3 SDK that ships with the framework. Called
    in the scanner worker only; the thread that runs the phase. */
namespace BelvarionPluginScan::Vst3
{

/** The shared library inside a ".vst3" bundle ("Contents/x86_64-linux/<name>.so"), or the path itself when it is a
    file; an empty file when there is none. */
juce::File moduleBinaryFor (const juce::String& path);

/** Every "*.vst3" entry below the folders (not below a bundle, nor through a linked folder) that is neither a folder
    nor a regular file: a link that leads nowhere or into a loop, a FIFO, a device, a socket. The framework's search
    passes over these in silence; the scan names them to the player. Found from the file types, nothing is opened. */
juce::StringArray unusableBundleEntries (const juce::FileSearchPath& folders);

/** The factory of the module at the path, loading and entering the module first when needed (host call scopes
    "VST3 load module" and "VST3 GetPluginFactory"); null when there is none. The worker keeps the factory until
    exitModule. */
Steinberg::IPluginFactory* factoryFor (const juce::String& path);

/** Gives back the factory and leaves the module that factoryFor entered (host call scope "VST3 module exit"); nothing
    when the worker has not entered it. The library stays mapped: code of the plug-in may still run on its threads. */
void exitModule (const juce::String& path);

/** -1 when the path is not a VST3 module or no factory can be obtained from it; otherwise the factory's class
    count (0 when the factory reports a negative count). */
int getNumClassesForFile (const juce::String& path);

/** Appends the description of class classIndex when that class is an audio processor class and describable;
    nothing for a negative or too large index, a path that is not a module, or a module without factory. */
void findTypeForFileAtClassIndex (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& path,
                                  int classIndex);

/** The description the framework gives the same class (same unique IDs, name, vendor, category, version), with
    input and output channel counts 0. Builds a description from one record of class information. */
struct ClassRecord
{
    juce::String name, category, subCategories, vendor, version;
    juce::uint8 cid[16] = {};
};

void fillDescription (juce::PluginDescription& description, const juce::File& file, const ClassRecord& record);

/** The two hashes of a class ID that the framework stores in a description (uniqueId, deprecatedUid). */
int uniqueIdForClassId (const juce::uint8 (&cid)[16]);
int deprecatedUidForClassId (const juce::uint8 (&cid)[16]);

} // namespace BelvarionPluginScan::Vst3

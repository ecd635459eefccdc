// Opens the editor of the VST3 plug-in in the bundle given first the way the program does, in a process that keeps
// the stage and call of every reported host call in the scanner's crash capture, aimed at the token given second, as
// a scanner worker keeps them for a request. A plug-in that crashes leaves its crash file in the report folder; one
// that does not ends with status 0.

#include "plugins/scan/CrashCapture.h"
#include "plugins/scan/PluginHostDiagnostics.h"
#include "ui/plugins/PluginWindows.h"

int main (int argc, char** argv)
{
    if (argc < 3)
        return 2;

    const juce::ScopedJuceInitialiser_GUI framework;
    using BelvarionPluginScan::CrashCapture;
    CrashCapture::install();
    CrashCapture::setTarget (juce::String::fromUTF8 (argv[2]));
    CrashCapture::setActive ("worker_startup", "request accepted");
    juce::PluginHostDiagnostics::setCallback ([] (const juce::PluginHostDiagnostics::Event& e)
    {
        CrashCapture::setActive (e.stage, e.call);
    });

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, juce::String::fromUTF8 (argv[1]));

    if (found.isEmpty())
        return 3;

    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);

    if (plugin == nullptr)
        return 4;

    if (std::unique_ptr<juce::AudioProcessorEditor> editor (createEditorAndMakeActive (*plugin)); editor != nullptr)
        plugin->editorBeingDeleted (editor.get());

    plugin.reset();
    juce::PluginHostDiagnostics::clearCallback();
    return 0;
}

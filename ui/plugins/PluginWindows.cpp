#include "ui/plugins/PluginWindows.h"
#include "plugins/scan/PluginHostDiagnostics.h"

juce::AudioProcessorEditor* createEditorAndMakeActive (juce::AudioProcessor& processor)
{
    // An editor someone else already shows (the dock, another window) belongs to them: the framework would hand
    // that same editor out again, and two owners would delete it.
    if (processor.getActiveEditor() != nullptr)
        return nullptr;

    // A VST3 plug-in makes its editor view only here (a scan never asks for one), so a plug-in that crashes, hangs or
    // throws while making it is named by this call.
    if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (&processor))
    {
        const auto description = plugin->getPluginDescription();

        if (description.pluginFormatName == juce::VST3PluginFormat::getFormatName())
        {
            juce::PluginHostDiagnostics::ScopedCall call ("createEditor", "VST3 create editor wrapper", true,
                                                          description.name);
            auto* editor = processor.createEditorIfNeeded();
            call.finish (editor != nullptr, editor != nullptr ? 0 : -1, description.name);
            return editor;
        }
    }

    return processor.createEditorIfNeeded();
}

PluginWindow::PluginWindow (juce::AudioProcessorGraph::Node* node, std::function<void()> close)
    : PluginWindow (*node->getProcessor(), std::move (close), std::nullopt)
{
}

PluginWindow::PluginWindow (juce::AudioProcessor& processor, std::function<void()> close,
                            std::optional<juce::Point<int>> topLeft)
    : juce::DocumentWindow (processor.getName(), juce::Colour (0xff0a0a0du),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      onClose (std::move (close))
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (titleBarHeight);
    setTitleBarTextCentred (false);
    attachEditor (processor);

    if (topLeft.has_value())
        setTopLeftPosition (*topLeft);

    setVisible (true);
    toFront (true);
}

void PluginWindow::attachEditor (juce::AudioProcessor& processor)
{
    juce::AudioProcessorEditor* editor = nullptr;

    // A plug-in that throws while it makes its editor gets the generic one, as if it had none.
    try
    {
        editor = createEditorAndMakeActive (processor);
    }
    catch (...)
    {
        editor = nullptr;
    }

    ownEditor = editor != nullptr;

    if (editor != nullptr)
    {
        setContentOwned (editor, true);
        setResizable (editor->isResizable(), false);
        setResizeLimits (200, 150, 3840, 2160);
    }
    else
    {
        setContentOwned (new juce::GenericAudioProcessorEditor (processor), true);
        setResizable (true, false);
        setResizeLimits (200, 150, 2560, 1600);
    }
}

PluginWindow::~PluginWindow()
{
    // The processor must hear that its editor goes before it goes, so that it can open a new one later.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
        if (editor->processor.getActiveEditor() == editor)
            editor->processor.editorBeingDeleted (editor);

    clearContentComponent();
    onClose = nullptr;
}

void PluginWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

//==============================================================================
InsertPluginWindow::InsertPluginWindow (juce::AudioPluginInstance& p, std::function<void()> close)
    : PluginWindow (p, std::move (close), juce::Point<int> (220, 160)), plugin (p)
{
}

/*
 * Opens desktop windows around plug-in editors and takes them down in an order the processor can
 * follow. The base constructor picks the plug-in's own editor or the generic one and fixes the
 * size limits. The two derived windows only supply the processor and then present themselves, once
 * the content is in place.
 */
#include "plugins/PluginWindow.h"

namespace
{
    /** The processor a window shows; a node without one cannot be shown (the owner never asks for that). */
    juce::AudioProcessor& processorOf (juce::AudioProcessorGraph::Node* node)
    {
        jassert (node != nullptr && node->getProcessor() != nullptr);
        return *node->getProcessor();
    }
}

juce::AudioProcessorEditor* createEditorAndMakeActive (juce::AudioProcessor& processor)
{
    if (processor.getActiveEditor() != nullptr)
        return nullptr;

    // createEditorIfNeeded also records the editor as the processor's active one, which the
    // window's destructor relies on.
    return processor.createEditorIfNeeded();
}

PluginEditorWindowBase::PluginEditorWindowBase (juce::AudioProcessor& processor, std::function<void()> close)
    : juce::DocumentWindow (processor.getName(), juce::Colour (0xff0a0a0du),
                            juce::DocumentWindow::minimiseButton | juce::DocumentWindow::closeButton, true),
      onClose (std::move (close))
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (titleBarHeight);
    setTitleBarTextCentred (false);

    // A plug-in that throws while making its editor is shown with the generic editor, as one that makes none.
    juce::AudioProcessorEditor* editor = nullptr;

    try
    {
        editor = createEditorAndMakeActive (processor);
    }
    catch (...)
    {
        editor = nullptr;
    }

    if (editor != nullptr)
    {
        ownEditor = true;
        // Read before the window takes ownership, so the window follows what the editor itself
        // declares about resizing.
        const bool resizable = editor->isResizable();
        setContentOwned (editor, true);
        setResizable (resizable, false);
        setResizeLimits (200, 150, 3840, 2160);
    }
    else
    {
        setContentOwned (new juce::GenericAudioProcessorEditor (processor), true);
        setResizable (true, false);
        setResizeLimits (200, 150, 2560, 1600);
    }
}

PluginEditorWindowBase::~PluginEditorWindowBase()
{
    // The processor must hear of the deletion while the editor still exists. The comparison skips
    // the generic editor, which was made directly and is not the active one, so another owner's
    // active editor stays registered.
    if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
        if (editor->processor.getActiveEditor() == editor)
            editor->processor.editorBeingDeleted (editor);

    // Deletes the owned editor here, while the window is still whole.
    clearContentComponent();
    onClose = nullptr;
}

void PluginEditorWindowBase::closeButtonPressed()
{
    if (onClose != nullptr)
        onClose();
}

void PluginEditorWindowBase::present()
{
    setVisible (true);
    toFront (true);
}

PluginWindow::PluginWindow (juce::AudioProcessorGraph::Node* node, std::function<void()> close)
    : PluginEditorWindowBase (processorOf (node), std::move (close))
{
    present();
}

InsertPluginWindow::InsertPluginWindow (juce::AudioPluginInstance& p, std::function<void()> close)
    : PluginEditorWindowBase (p, std::move (close)), plugin (p)
{
    // Placed before it is shown, so the window does not appear elsewhere first.
    setTopLeftPosition (220, 160);
    present();
}

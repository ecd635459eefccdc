/*
 * Runs the steps of opening and closing a plug-in's editor in a window and turns what they throw
 * into failed results with readable text. prepareAndAttachEditor readies the processor and hands
 * the editor to the window, showEditorSafely makes that window modal, and hideAndClearEditorSafely
 * takes both back. The window owns the editor once it is its content, while the processor keeps
 * its own pointer to the active one, so a detach comes before the deletion.
 */
#include "ui/plugins/PluginPreview.h"
#include "ui/plugins/PluginWindows.h"

#include <exception>

namespace BelvarionPluginPreview
{

namespace
{
    juce::AudioProcessorEditor* editorContentOf (juce::DocumentWindow& window)
    {
        return dynamic_cast<juce::AudioProcessorEditor*> (window.getContentComponent());
    }

    void detachActiveEditor (juce::DocumentWindow& window, juce::AudioProcessor* processor)
    {
        if (processor == nullptr)
            return;

        // A generic editor, or one the processor does not hold as active, gets no call: the
        // processor would otherwise drop its pointer to an editor that is still alive elsewhere.
        if (auto* editor = editorContentOf (window); editor != nullptr && processor->getActiveEditor() == editor)
            processor->editorBeingDeleted (editor);
    }
}

juce::String currentExceptionMessage()
{
    try
    {
        // Rethrows the exception in flight to learn its type; with none in flight, the bare throw
        // ends the program.
        throw;
    }
    catch (const std::exception& e)
    {
        const auto message = juce::String::fromUTF8 (e.what()).trim();
        return message.isNotEmpty() ? message : juce::String ("Erro interno do plugin.");
    }
    catch (...)
    {
        return "Erro interno do plugin sem detalhes.";
    }
}

juce::Result prepareAndAttachEditor (juce::DocumentWindow& window, juce::AudioProcessor& processor, double sampleRate,
                                     int blockSize)
{
    // Declared outside the try so that the handler can still reach an editor made before the
    // throw.
    juce::AudioProcessorEditor* editor = nullptr;

    try
    {
        processor.enableAllBuses();
        processor.prepareToPlay (sampleRate, blockSize);
        editor = createEditorAndMakeActive (processor);

        // Null also means that another owner already shows the active editor; the generic one can
        // stand beside it.
        if (editor == nullptr)
            editor = new juce::GenericAudioProcessorEditor (processor);

        window.setResizable (editor->isResizable(), false);
        window.setContentOwned (editor, true);
        // The size is the one the window took from the editor in the line before, so this only
        // moves it.
        window.centreWithSize (window.getWidth(), window.getHeight());
        return juce::Result::ok();
    }
    catch (...)
    {
        // Read before the clean-up, whose own exception would be the current one inside the nested
        // handler.
        auto error = currentExceptionMessage();
        // Turns null if clearEditor deletes the editor, which tells the block below whether
        // anything is left to delete.
        juce::Component::SafePointer<juce::Component> made (editor);

        try
        {
            clearEditor (window, &processor);
        }
        catch (...)
        {
            error << " / Encerramento: " << currentExceptionMessage();
        }

        // An editor the window never took is still ours to delete, detached first.
        if (auto* left = dynamic_cast<juce::AudioProcessorEditor*> (made.getComponent());
            left != nullptr && window.getContentComponent() != left)
        {
            if (processor.getActiveEditor() == left)
                processor.editorBeingDeleted (left);

            delete left;
        }

        return juce::Result::fail (error);
    }
}

juce::Result showEditorSafely (juce::DocumentWindow& window)
{
    // Showing, going modal and coming to the front can each run callbacks that delete the window,
    // so it is checked after each call and not touched once gone.
    juce::Component::SafePointer<juce::DocumentWindow> safe (&window);
    const auto vanished = juce::Result::fail ("A janela do plugin foi fechada durante a abertura.");

    try
    {
        window.setVisible (true);

        if (safe == nullptr)
            return vanished;

        // The last argument keeps the window from being deleted when its modal state ends; its
        // owner does that.
        window.enterModalState (true, nullptr, false);

        if (safe == nullptr)
            return vanished;

        window.toFront (true);

        if (safe == nullptr)
            return vanished;

        return juce::Result::ok();
    }
    catch (...)
    {
        return juce::Result::fail (currentExceptionMessage());
    }
}

juce::Result hideAndClearEditorSafely (juce::DocumentWindow& window, juce::AudioProcessor* processor)
{
    juce::String errors;

    const auto note = [&errors] (const juce::String& text)
    {
        // Two failures read "first / second"; a single one stands without a separator.
        errors = errors.isEmpty() ? text : errors + " / " + text;
    };

    try
    {
        if (juce::Component::getCurrentlyModalComponent (0) == &window)
            window.exitModalState (0);
    }
    catch (...)
    {
        note (currentExceptionMessage());
    }

    try
    {
        window.setVisible (false);
    }
    catch (...)
    {
        note (currentExceptionMessage());
    }

    // Has to come before the content is cleared: the editor is found through the window and must
    // still exist when the processor is told.
    detachActiveEditor (window, processor);

    try
    {
        window.clearContentComponent();
    }
    catch (...)
    {
        note (currentExceptionMessage());
    }

    return errors.isEmpty() ? juce::Result::ok() : juce::Result::fail (errors);
}

void clearEditor (juce::DocumentWindow& window, juce::AudioProcessor* processor)
{
    detachActiveEditor (window, processor);
    window.clearContentComponent();
}

//==============================================================================
PluginPreviewWindow::PluginPreviewWindow (const juce::String& title, std::function<void()> callback)
    : juce::DocumentWindow (title, juce::Colour (0xff0f0f13u), juce::DocumentWindow::closeButton, true),
      closeCallback (std::move (callback))
{
    setUsingNativeTitleBar (false);
    setResizable (true, true);
    setResizeLimits (360, 260, 1800, 1200);
}

void PluginPreviewWindow::closeButtonPressed()
{
    // Captures a copy of the callback and not the window, so the message can still run after the
    // window is gone.
    juce::MessageManager::callAsync ([callback = closeCallback]
    {
        if (callback)
            callback();
    });
}

} // namespace BelvarionPluginPreview

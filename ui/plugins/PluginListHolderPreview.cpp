// The safe preview: a separate instance of the selected plug-in with its editor in a modal window of its own.

#include "ui/plugins/PluginListHolder.h"

namespace
{
    // Loads the selected plug-in asynchronously and shows its editor, with at most one preview
    // held by the page. openSelectedPlugin requests the instance, finishPreviewOpening builds the
    // window and either hands both to the page or takes them down, and closePluginPreview releases
    // what the page holds. previewLoading spans the wait and keeps scans and further openings out.
    // The page may vanish between steps, so the asynchronous part reaches it through a
    // SafePointer.
    constexpr double previewSampleRate = 44100.0;
    constexpr int previewBlockSize = 512;

    juce::String previewNameOf (const juce::PluginDescription& d) { return d.name; }
}

void PluginListHolder::openSelectedPlugin()
{
    if (selectedItem < 0 || selectedItem >= (int) visibleItems.size())
        return;

    const auto& item = visibleItems[(size_t) selectedItem];

    // Repeated here because opening from a card does not go through the button's enabled state.
    if (item.failed || previewLoading || batchRunning || listScanner.isScanning())
        return;

    // An open preview is raised even when another plug-in is selected; it has to be closed before
    // the next can load.
    if (previewWindow != nullptr)
    {
        previewWindow->toFront (true);
        return;
    }

    previewLoading = true;
    openButton.setEnabled (false);
    openButton.setButtonText ("ABRINDO...");

    // A copy, because item refers into visibleItems, which a rebuild can replace before the
    // callback runs.
    const auto description = item.description;
    juce::Component::SafePointer<PluginListHolder> page (this);

    try
    {
        formatManager.createPluginInstanceAsync (description, previewSampleRate, previewBlockSize,
            [page, description] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
            {
                // A page that is gone lets the instance go without calling into it.
                if (page != nullptr)
                    finishPreviewOpening (page, std::move (instance), error, description);
            });
    }
    catch (...)
    {
        // Covers a throw from the request itself; a load that fails later arrives in the callback
        // as a null instance with an error text.
        if (page != nullptr)
            page->reportPluginPreviewFailure (previewNameOf (description), BelvarionPluginPreview::currentExceptionMessage());
    }
}

// Owns the instance until it is moved into the page. It works through page instead of this, since
// the page can be deleted while plug-in code runs.
void PluginListHolder::finishPreviewOpening (juce::Component::SafePointer<PluginListHolder> page,
                                             std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                             const juce::PluginDescription& description)
{
    const auto name = previewNameOf (description);
    // Starts as a failure, so a null instance needs no branch of its own: it falls through to the
    // failure path with this text.
    auto result = juce::Result::fail (error.isNotEmpty() ? error : juce::String ("Falha sem detalhe do fabricante."));
    std::unique_ptr<PluginPreviewWindow> window;

    if (instance != nullptr)
    {
        try
        {
            window = std::make_unique<PluginPreviewWindow> (name.isNotEmpty() ? name : juce::String ("Plugin"), [page]
            {
                if (page != nullptr)
                    page->closePluginPreview();
            });

            result = BelvarionPluginPreview::prepareAndAttachEditor (*window, *instance, previewSampleRate, previewBlockSize);
        }
        catch (...)
        {
            result = juce::Result::fail (BelvarionPluginPreview::currentExceptionMessage());
        }
    }

    // The page is tested again after the editor was attached. If it is gone, even a successful
    // result is taken down, without a report.
    if (result.failed() || page == nullptr)
    {
        if (window != nullptr)
        {
            // The order matters: editor, window, resources, instance. A JUCE editor refers to its
            // processor and must be deleted before it.
            const auto closed = BelvarionPluginPreview::hideAndClearEditorSafely (*window, instance.get());

            if (closed.failed())
                juce::Logger::writeToLog ("PLUGIN_PREVIEW close_failed error=" + closed.getErrorMessage());

            window.reset();
        }

        if (instance != nullptr)
        {
            // A throw here is logged and swallowed, so the instance is still deleted and the
            // failure still reported.
            try
            {
                instance->releaseResources();
            }
            catch (...)
            {
                juce::Logger::writeToLog ("PLUGIN_PREVIEW release_failed plugin=" + name + " error="
                                          + BelvarionPluginPreview::currentExceptionMessage());
            }

            instance.reset();
        }

        if (page != nullptr)
            page->reportPluginPreviewFailure (name, result.getErrorMessage());

        return;
    }

    auto& self = *page;

    // An earlier preview goes through the ordered teardown; overwriting the two members would skip
    // it.
    if (self.previewWindow != nullptr || self.previewInstance != nullptr)
        self.closePluginPreview();

    // Both become members before the window is shown, so that its close callback finds them in
    // closePluginPreview.
    self.previewInstance = std::move (instance);
    self.previewWindow = std::move (window);
    self.previewLoading = false;
    self.openButton.setButtonText ("Abrir plugin");

    // Watches the window apart from the page, as either can be deleted while the editor is being
    // shown.
    juce::Component::SafePointer<juce::DocumentWindow> shownWindow (self.previewWindow.get());
    const auto shown = BelvarionPluginPreview::showEditorSafely (*self.previewWindow);

    // self refers to the deleted page here and must not be touched.
    if (page == nullptr)
        return;

    if (shown.wasOk())
    {
        self.refreshPluginRows();
        return;
    }

    // A window something else deleted while it opened is no longer ours to delete.
    if (shownWindow == nullptr)
        (void) self.previewWindow.release();

    // If the window was already gone, its pointer is now null and this call just releases the
    // instance.
    self.closePluginPreview();
    self.reportPluginPreviewFailure (name, shown.getErrorMessage());
}

void PluginListHolder::closePluginPreview()
{
    // Both are moved out first, so a nested call during teardown finds nothing left to close. With
    // no preview open, just the flag and the button text are reset.
    auto instance = std::move (previewInstance);
    auto window = std::move (previewWindow);
    previewLoading = false;
    openButton.setButtonText ("Abrir plugin");

    if (window != nullptr)
    {
        const auto closed = BelvarionPluginPreview::hideAndClearEditorSafely (*window, instance.get());

        if (closed.failed())
            juce::Logger::writeToLog ("PLUGIN_PREVIEW close_failed error=" + closed.getErrorMessage());

        window.reset();
    }

    if (instance != nullptr)
    {
        try
        {
            instance->releaseResources();
        }
        catch (...)
        {
            juce::Logger::writeToLog ("PLUGIN_PREVIEW release_failed error=" + BelvarionPluginPreview::currentExceptionMessage());
        }

        instance.reset();
    }
}

void PluginListHolder::reportPluginPreviewFailure (const juce::String& pluginName, const juce::String& error)
{
    // Cleared before the refresh, which would otherwise leave the open button disabled.
    previewLoading = false;
    openButton.setButtonText ("Abrir plugin");
    refreshPluginRows();

    const auto message = error.isNotEmpty() ? error : juce::String ("Falha sem detalhe do fabricante.");
    juce::Logger::writeToLog ("PLUGIN_PREVIEW open_failed plugin=" + pluginName + " error=" + message);

    if (showAlert)
        showAlert (juce::MessageBoxIconType::WarningIcon, juce::String::fromUTF8 ("Não foi possível abrir o plugin"),
                   pluginName + "\n\n" + message);
}

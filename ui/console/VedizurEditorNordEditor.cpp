// The console's Nord Stage editor: opening and closing the overlay, the main window's Nord entry, and the engine's
// Nord panel hooks that reach the overlay's canvas from host parameters and mapped MIDI actions.

#include "ui/console/VedizurEditor.h"

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/library/NordPaths.h"
#include "model/PanelMap.h"

using NordOverlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

NordOverlay* VedizurEditor::getNordStageEditorOverlay() const
{
    return dynamic_cast<NordOverlay*> (nordEditor.get());
}

void VedizurEditor::openNordStageEditor (int layer, bool show)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    // An editor shown now takes the place of the one the Nord entry still waits to open.
    if (show)
        ++nordEntryRequests;

    if (nordEditor != nullptr && nordEditorLayer == layer)
    {
        if (show)
        {
            nordEditor->setVisible (true);
            nordEditor->setBounds (getLocalBounds());
            nordEditor->toFront (true);
            nordEditor->grabKeyboardFocus();
            if (onNordEditorChanged) onNordEditorChanged();
        }
        return;
    }

    closeNordStageEditor();
    nordEditorLayer = layer;

    auto overlay = std::make_unique<NordOverlay> (engine, layer);
    auto* shown = overlay.get();
    const juce::Component::SafePointer<VedizurEditor> safe (this);
    const juce::Component::SafePointer<juce::Component> self (shown);

    // Close and import are posted, so the overlay is never deleted while its own handler runs; by then the console
    // may be gone or this overlay already replaced.
    overlay->onCloseRequest = [safe, self]
    {
        juce::MessageManager::callAsync ([safe, self]
        {
            if (safe != nullptr && self != nullptr && safe->nordEditor.get() == self.getComponent())
                safe->closeNordStageEditor();
        });
    };
    overlay->onImportRequest = [safe] (int target)
    {
        juce::MessageManager::callAsync ([safe, target]
        {
            if (safe == nullptr)
                return;
            safe->closeNordStageEditor();
            safe->importNordIntoLayer (target);
        });
    };
    overlay->onEngineChanged = [safe] { if (safe != nullptr) safe->refreshFromProcessor(); };
    overlay->onProgramsChanged = [safe] { if (safe != nullptr) safe->populateCombos(); };

    nordEditor = std::move (overlay);
    nordStageEditor = shown;

    if (show)
    {
        addAndMakeVisible (*shown);
        shown->setBounds (getLocalBounds());
        shown->toFront (true);
        shown->grabKeyboardFocus();
        if (onNordEditorChanged) onNordEditorChanged();
    }
    else
    {
        addChildComponent (*shown);
        shown->setBounds (getLocalBounds());
    }
}

void VedizurEditor::closeNordStageEditor()
{
    if (nordEditor == nullptr)
    {
        nordStageEditor = nullptr;
        nordEditorLayer = -1;
        return;
    }

    // The preview the overlay's "▶ Ouvir" started stops with it.
    if (auto* audition = engine.timbreAudition())
        audition->stop (false);

    nordEditorLayer = -1;
    if (auto* overlay = getNordStageEditorOverlay())
        overlay->detachFromProcessor();

    removeChildComponent (nordEditor.get());
    nordStageEditor = nullptr;

    // A posted message that is never delivered still frees the overlay when the queue drops it.
    std::shared_ptr<juce::Component> leaving (nordEditor.release());
    juce::MessageManager::callAsync ([leaving]() mutable { leaving.reset(); });

    if (onNordEditorChanged) onNordEditorChanged();
    repaint();
}

void VedizurEditor::destroyNordStageEditorNow()
{
    if (auto* overlay = getNordStageEditorOverlay())
        overlay->detachFromProcessor();

    nordEditor.reset();
    nordStageEditor = nullptr;
    nordEditorLayer = -1;
}

void VedizurEditor::openInteractiveNordStage4()
{
    enterNordStage (++nordEntryRequests);
}

void VedizurEditor::resumeNordEntryOnceLoaded()
{
    if (nordEntryWaiting == 0)
        return;

    const int request = std::exchange (nordEntryWaiting, 0);

    if (request == nordEntryRequests)
        enterNordStage (request);
}

void VedizurEditor::enterNordStage (int request)
{
    const auto firstNordLayer = [this]
    {
        if (engine.nordSession.active && juce::isPositiveAndBelow (engine.nordSession.baseLayer, 14))
            return engine.nordSession.baseLayer;
        for (int layer = 0; layer < 14; ++layer)
            if (engine.layerNordInstance[(size_t) layer].load() != nullptr)
                return layer;
        return -1;
    };

    int target = firstNordLayer();

    // An engine with nothing loaded gets a first sound, so the editor opens on something that plays: it opens once
    // that sound has landed.
    bool anyContent = engine.layersWithContent.load() != 0;
    for (int layer = 0; layer < 14 && ! anyContent; ++layer)
    {
        const juce::ScopedLock pl (engine.pluginLock);
        anyContent = engine.layers[(size_t) layer].instrument != nullptr;
    }

    // A layer still loading (a restore's saved sound on its way, a load the player asked for) is not empty: the
    // entry waits until it lands, then opens on what it brought rather than loading a first sound over it.
    bool anyLoading = false;
    for (int layer = 0; layer < 14 && ! anyLoading; ++layer)
        anyLoading = engine.layerLoadingName (layer).isNotEmpty() || engine.isNordLoading (layer);

    if (anyLoading && (! anyContent || target < 0))
    {
        nordEntryWaiting = request;
        return;
    }

    if (! anyContent)
    {
        // Up to 16 files each, in natural order, as the library's own folder walk gives them.
        using belvarion::nord::NordPaths;
        const auto collect = [] (const juce::Array<juce::File>& folders, const juce::String& pattern, int depth)
        {
            return NordPaths::findNordFilesInDirectories (folders, pattern, depth, 16);
        };

        // The first program the program memory shows, else (or when it does not load) the first piano.
        juce::Array<juce::File> candidates;
        const auto memory = NordPaths::programMemory();
        for (const auto& file : collect (NordPaths::discoverStage4ProgramDirectories(), "*.ns4p", 2))
            if (memory.showsProgram (file, {}))
            {
                candidates.add (file);
                break;
            }

        if (const auto pianos = collect (NordPaths::searchDirectories(), "*.npno", 3); ! pianos.isEmpty())
            candidates.add (pianos.getFirst());

        if (! candidates.isEmpty())
        {
            loadFirstNordSoundThenOpen (candidates, request);
            return;
        }
    }

    if (target < 0)
        target = juce::jlimit (0, 13, selectedStrip);

    openNordStageEditor (target, true);
}

void VedizurEditor::loadFirstNordSoundThenOpen (juce::Array<juce::File> candidates, int request)
{
    if (request != nordEntryRequests)
        return;

    if (candidates.isEmpty())
    {
        openNordStageEditor (juce::jlimit (0, 13, selectedStrip), true);
        return;
    }

    // The file is read on the library pool: until it lands the console stays, its first channel saying that it
    // loads, and PANIC answers.
    const auto file = candidates.removeAndReturn (0);
    const juce::Component::SafePointer<VedizurEditor> safe (this);

    const bool started = engine.loadNordIntoLayer (0, file, {}, true, [safe, candidates, request] (bool landed)
    {
        if (safe == nullptr || request != safe->nordEntryRequests)
            return;

        if (! landed)
        {
            safe->loadFirstNordSoundThenOpen (candidates, request);
            return;
        }

        safe->refreshFromProcessor();
        safe->openNordStageEditor (0, true);
    });

    if (! started)
        loadFirstNordSoundThenOpen (candidates, request);
}

//==============================================================================
NordOverlay* VedizurEditor::findNordOverlayForPanelHooks()
{
    if (auto* overlay = getNordStageEditorOverlay())
        return overlay;

    int layer = -1;
    if (engine.nordSession.active)
        layer = engine.nordSession.baseLayer;
    else
        for (int i = 0; i < 14 && layer < 0; ++i)
            if (engine.layerNordInstance[(size_t) i].load() != nullptr)
                layer = i;

    if (! juce::isPositiveAndBelow (layer, 14))
        return nullptr;

    openNordStageEditor (layer, false);
    return getNordStageEditorOverlay();
}

void VedizurEditor::installNordPanelHooks()
{
    engine.onNordPanelParameterChanged = [this] (int code, float value)
    {
        auto* overlay = findNordOverlayForPanelHooks();
        if (overlay == nullptr || overlay->detached)
            return;

        for (const auto& pair : belvarion::nord::panelmap::codes())
            if (pair.first == code)
            {
                if (pair.second != 0)
                    overlay->applyMappedPanelValue (pair.second, value);
                return;
            }
    };

    engine.onNordPanelAction = [this] (int arg)
    {
        auto* overlay = findNordOverlayForPanelHooks();
        if (overlay == nullptr || overlay->detached)
            return;

        belvarion::nord::panelmap::Target target;
        if (! belvarion::nord::panelmap::decodeActionArg (arg, target))
            return;

        overlay->pressMappedPanelControl (target.id, target.mode);
    };
}

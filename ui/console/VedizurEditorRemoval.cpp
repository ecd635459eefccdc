// Removing a layer's instrument: asked first whenever the layer really holds something, and the answer acts only
// when the layer still holds what the question named.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "ui/plugins/PluginWindows.h"

namespace
{
    bool removalAnchorsProgram (const VedizurProcessor& engine, int layer)
    {
        const auto& session = engine.nordSession;
        return session.active && session.ownedLayerMask != 0 && session.baseLayer == layer;
    }
}

bool VedizurEditor::layerHoldsSomethingToRemove (int layer) const
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return false;

    if ((engine.layersWithContent.load() & (1u << layer)) != 0 || removalAnchorsProgram (engine, layer))
        return true;

    const juce::ScopedLock plugins (engine.pluginLock);
    return engine.layers[(size_t) layer].instrument != nullptr;
}

juce::String VedizurEditor::layerInstrumentNameForRemoval (int layer) const
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return {};

    // The anchor of the playing Nord program takes the whole program with it, so the question names the program
    // the player chose, not the timbre of its first section.
    if (removalAnchorsProgram (engine, layer) && engine.nordSession.program.name.isNotEmpty())
        return engine.nordSession.program.name;

    juce::String name;
    {
        const juce::ScopedLock names (engine.namesLock);
        name = engine.layers[(size_t) layer].timbre;
    }

    if (name.isNotEmpty())
        return name;

    const juce::ScopedLock plugins (engine.pluginLock);

    if (auto* instance = engine.layers[(size_t) layer].instrument.get())
        return instance->getName();

    return {};
}

void VedizurEditor::confirmRemoveLayerInstrument (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    if (! layerHoldsSomethingToRemove (layer))
    {
        removeLayerInstrument (layer);
        return;
    }

    const auto name = layerInstrumentNameForRemoval (layer);
    const auto title = "Remover do canal " + juce::String (layer + 1);
    const auto subject = name.isNotEmpty() ? "\"" + name + "\"" : juce::String ("O instrumento");
    const auto consequence = removalAnchorsProgram (engine, layer) ? " (o programa Nord inteiro) sai da Mesa. " : " sai do canal. ";
    const auto message = subject + consequence + juce::String::fromUTF8 ("Isso n\xc3\xa3o tem como desfazer.");

    pendingRemoveLayer = layer;
    pendingRemoveName = name;

    auto answer = [safe = juce::Component::SafePointer<VedizurEditor> (this), layer] (bool confirmed)
    {
        if (safe != nullptr)
            safe->finishRemoveConfirmation (layer, confirmed);
    };

    if (askRemoveQuestion)
    {
        askRemoveQuestion (title, message, std::move (answer));
        return;
    }

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message, "Remover", "Cancelar", this,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
}

void VedizurEditor::finishRemoveConfirmation (int layer, bool confirmed)
{
    if (layer < 0 || layer != pendingRemoveLayer)
        return; // an answer to an older question

    if (! layerHoldsSomethingToRemove (layer))
    {
        pendingRemoveLayer = -1;
        pendingRemoveName.clear();
        return;
    }

    const bool sameInstrument = layerInstrumentNameForRemoval (layer) == pendingRemoveName;
    pendingRemoveLayer = -1;
    pendingRemoveName.clear();

    // The layer changed while the question was up (a scene, a load): the answer was about something else.
    if (confirmed && sameInstrument)
        removeLayerInstrument (layer);
}

void VedizurEditor::removeLayerInstrument (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    selectStrip (layer);
    instrumentWindows[(size_t) layer].reset();

    if (organEditor != nullptr && organEditorLayer == layer)
        closeSolmeaOrganEditor();

    if (nordStageEditor != nullptr && nordEditorLayer == layer)
        closeNordStageEditor();

    engine.clearLayer (layer, false, false, false, false);
    engine.clearInstrumentPlugin (layer);
    refreshFromProcessor();
}

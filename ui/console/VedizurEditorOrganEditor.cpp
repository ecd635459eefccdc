// The console's organ editor: opened over the whole console for one organ layer, closed without ever touching the
// layer, so the organ keeps sounding. Closing never deletes the editor at once: a close may come from the editor's
// own button or key handler, so the object leaves the console now and is deleted on a later message-loop turn.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"

VedizurSolmeaOrganOverlay* VedizurEditor::getSolmeaOrganOverlay() const
{
    return dynamic_cast<VedizurSolmeaOrganOverlay*> (organEditorOwner.get());
}

void VedizurEditor::openSolmeaOrganEditor (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14) || ! engine.solmeaOrgan[(size_t) layer].load())
        return;

    if (organEditorOwner != nullptr && organEditorLayer == layer)
    {
        organEditorOwner->toFront (false);
        return;
    }

    closeSolmeaOrganEditor();
    organEditorLayer = layer;

    auto overlay = std::make_unique<VedizurSolmeaOrganOverlay> (engine, layer);
    auto* shown = overlay.get();

    // The close is posted; by then the console may be gone, or this editor already replaced by another one.
    overlay->onClose = [safe = juce::Component::SafePointer<VedizurEditor> (this),
                        self = juce::Component::SafePointer<juce::Component> (shown)]
    {
        juce::MessageManager::callAsync ([safe, self]
        {
            if (safe != nullptr && self != nullptr && safe->organEditorOwner.get() == self.getComponent())
                safe->closeSolmeaOrganEditor();
        });
    };

    organEditorOwner = std::move (overlay);
    organEditor = shown;
    addAndMakeVisible (*shown);
    shown->setBounds (getLocalBounds());
    shown->toFront (true);
    shown->grabKeyboardFocus();
}

void VedizurEditor::closeSolmeaOrganEditor()
{
    if (organEditorOwner == nullptr)
    {
        organEditor = nullptr;
        organEditorLayer = -1;
        return;
    }

    organEditorLayer = -1;

    if (auto* overlay = getSolmeaOrganOverlay())
        overlay->getEditor().stopModelRefresh();

    removeChildComponent (organEditorOwner.get());
    organEditor = nullptr;

    // A posted message that is never delivered still frees the editor when the queue drops it.
    std::shared_ptr<juce::Component> leaving (organEditorOwner.release());
    juce::MessageManager::callAsync ([leaving]() mutable { leaving.reset(); });
    repaint();
}

void VedizurEditor::closeSolmeaOrganEditorIfLayerLeft()
{
    if (organEditorOwner != nullptr
        && (! juce::isPositiveAndBelow (organEditorLayer, 14) || ! engine.solmeaOrgan[(size_t) organEditorLayer].load()))
        closeSolmeaOrganEditor();
}

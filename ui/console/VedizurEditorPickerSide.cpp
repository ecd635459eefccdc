// The plug-in lists of the strips and of the master and channel effects, and the layer sub-editors a strip's open
// action and zone button reach.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "plugins/PluginDisplayNames.h"
#include "plugins/scan/PluginRoles.h"
#include "ui/plugins/PluginWindows.h"

namespace
{
    // Keeps the effect and instrument plug-in lists that the combos index into, and opens or
    // closes the editors that belong to one layer. The lists are rebuilt from the host's known
    // plug-ins plus whatever is loaded or pending. Combo ids are list positions, so a rebuild
    // records each selection by identifier first and looks it up again afterwards. The zone page
    // is owned by the console, one at a time, while plug-in windows sit in one slot per layer.
    // Both are destroyed from a posted message, so a page or window can ask for its own closing
    // from inside its handler.
    void addUniqueDescription (juce::Array<juce::PluginDescription>& list, const juce::PluginDescription& d)
    {
        const auto id = d.createIdentifierString();

        for (auto& existing : list)
            if (existing.createIdentifierString() == id)
                return;

        list.add (d);
    }

    juce::String identifierOfInstance (juce::AudioPluginInstance* instance)
    {
        return instance != nullptr ? instance->getPluginDescription().createIdentifierString() : juce::String();
    }
}

// Order matters here: known plug-ins go in first, then loaded and pending ones, and
// addUniqueDescription drops repeats by identifier. Indices into both lists are only good until
// the next call, so anything that must survive a rebuild has to be held as an identifier string.
void VedizurEditor::rebuildPluginCaches()
{
    effectPlugins.clearQuick();
    instrumentPlugins.clearQuick();

    if (auto* known = engine.hostHooks.knownPluginList())
    {
        for (auto& d : known->getTypes())
        {
            if (engine.isHostedPluginBlocked (d))
                continue;

            // Either the instrument flag or the category text is enough to class a plug-in as an
            // instrument; everything else lands among the effects, so a description from the known
            // list goes into one list and not both.
            if (d.isInstrument || BelvarionPluginScan::categoriaDeclaraInstrumento (d.category))
                addUniqueDescription (instrumentPlugins, d);
            else
                addUniqueDescription (effectPlugins, d);
        }
    }

    // What is loaded or still loading stays listed, even when it left the known list or is blocked.
    for (int slot = 0; slot < VedizurProcessor::numInsertSlots; ++slot)
    {
        if (auto* plugin = engine.insertPlugins[(size_t) slot].get())
            addUniqueDescription (effectPlugins, plugin->getPluginDescription());

        // A pending plug-in is still held back when blocked, whereas a loaded one is listed
        // regardless, because its instance is already in the slot.
        if (juce::PluginDescription pending; engine.getPendingInsertDescription (slot, pending) && ! engine.isHostedPluginBlocked (pending))
            addUniqueDescription (effectPlugins, pending);
    }

    for (int layer = 0; layer < VedizurProcessor::numLayers; ++layer)
    {
        if (auto* plugin = engine.layers[(size_t) layer].instrument.get())
            addUniqueDescription (instrumentPlugins, plugin->getPluginDescription());

        if (juce::PluginDescription pending; engine.getPendingInstrumentDescription (layer, pending) && ! engine.isHostedPluginBlocked (pending))
            addUniqueDescription (instrumentPlugins, pending);
    }
}

// Ids are positions: effect i has id i + 2 and instrument k has id 500000 + k. If a new plug-in is
// inserted ahead of effect 3, the old id 5 would point at a different plug-in, so the identifiers
// are read out before rebuildPluginCaches replaces the lists.
void VedizurEditor::refreshPluginCatalogPreservingSelection()
{
    // 1. What every combo shows, by identifier.
    std::array<juce::String, 2> masterShown;

    for (int s = 0; s < 2; ++s)
    {
        // Id 1 (no effect) gives -1 and an empty box gives -2; both fail the range test and fall
        // back to the instance in the slot.
        const int index = masterFxBoxes[(size_t) s].getSelectedId() - 2;

        if (juce::isPositiveAndBelow (index, effectPlugins.size()))
            masterShown[(size_t) s] = effectPlugins.getReference (index).createIdentifierString();
        else
            masterShown[(size_t) s] = identifierOfInstance (engine.insertPlugins[(size_t) s].get());
    }

    std::array<juce::String, 14> stripShown;

    for (int i = 0; i < 14; ++i)
    {
        // Ids of other kinds of sound lie below 500000 and come out negative, so those strips fall
        // back to their layer's plug-in, or to an empty string when there is none.
        const int index = strips[(size_t) i].instrumentBox.getSelectedId() - 500000;

        if (juce::isPositiveAndBelow (index, instrumentPlugins.size()))
            stripShown[(size_t) i] = instrumentPlugins.getReference (index).createIdentifierString();
        else
            stripShown[(size_t) i] = identifierOfInstance (engine.layers[(size_t) i].instrument.get());
    }

    // 2 to 6. Rebuild and reselect without notification.
    const bool wasSuppressing = suppressComboChanges;
    // Saved and restored rather than simply cleared, so a caller that is already suppressing combo
    // changes stays suppressed after this returns.
    suppressComboChanges = true;
    rebuildPluginCaches();

    for (int s = 0; s < 2; ++s)
    {
        auto& box = masterFxBoxes[(size_t) s];
        box.clear (juce::dontSendNotification);
        box.addItem ("Sem efeito", 1);
        int selected = 1;

        for (int i = 0; i < effectPlugins.size(); ++i)
        {
            const auto& d = effectPlugins.getReference (i);
            box.addItem (BelvarionPluginLoading::displayName (d, effectPlugins), i + 2);

            if (selected == 1 && masterShown[(size_t) s].isNotEmpty() && d.createIdentifierString() == masterShown[(size_t) s])
                selected = i + 2;
        }

        box.setSelectedId (selected, juce::dontSendNotification);
    }

    populateCombos();

    for (int i = 0; i < 14; ++i)
    {
        // A strip that showed no plug-in keeps whatever populateCombos left selected.
        if (stripShown[(size_t) i].isEmpty())
            continue;

        for (int k = 0; k < instrumentPlugins.size(); ++k)
            if (instrumentPlugins.getReference (k).createIdentifierString() == stripShown[(size_t) i])
            {
                strips[(size_t) i].instrumentBox.setSelectedId (500000 + k, juce::dontSendNotification);
                break;
            }
    }

    suppressComboChanges = wasSuppressing;
    resized();
    repaint();
}


//==============================================================================
void VedizurEditor::openZoneEditor (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    if (zoneEditorOwner != nullptr && zoneEditorLayer == layer)
    {
        zoneEditorOwner->toFront (true);
        return;
    }

    // One page at a time: the page of another layer goes before this one takes over the owner and
    // the layer index.
    closeZoneEditor();
    zoneEditorLayer = layer;

    juce::String name;
    {
        // The lock covers only the copying of the name, and is released before the page is built.
        const juce::ScopedLock names (engine.namesLock);
        const auto& l = engine.layers[(size_t) layer];
        name = l.vstName.isNotEmpty() ? l.vstName : VedizurProcessor::prettyLabel (l.timbre);
    }

    const int low = engine.noteLo[(size_t) layer].load();
    const int high = engine.noteHi[(size_t) layer].load();
    auto page = std::make_unique<ZoneEditorPanel> (layer + 1, name, low, high);
    auto* shown = page.get();
    const juce::Component::SafePointer<VedizurEditor> safe (this);

    // The refresh can itself close this page through closeZoneEditorIfLayerLeft. That works in the
    // middle of the callback because closeZoneEditor posts the deletion instead of doing it at
    // once.
    page->onZoneChanged = [safe, layer] (int lo, int hi)
    {
        if (safe == nullptr || ! juce::isPositiveAndBelow (layer, 14))
            return;

        safe->engine.setLayerNoteZone (layer, lo, hi);
        safe->refreshFromProcessor();
    };
    // The close is posted: the page's own button or key handler is still running when it asks.
    page->onClose = [safe, self = juce::Component::SafePointer<juce::Component> (shown)]
    {
        juce::MessageManager::callAsync ([safe, self]
        {
            // By the time the message runs, another layer's page may be open. Comparing the owner
            // with the page that asked keeps a late request from closing the newer one.
            if (safe != nullptr && self != nullptr && safe->zoneEditorOwner.get() == self.getComponent())
                safe->closeZoneEditor();
        });
    };

    zoneEditorOwner = std::move (page);
    zoneEditor = shown;
    addAndMakeVisible (*shown);
    shown->setBounds (getLocalBounds());
    shown->toFront (true);
    shown->grabKeyboardFocus();
}

void VedizurEditor::closeZoneEditor()
{
    zoneEditor = nullptr;
    zoneEditorLayer = -1;

    if (zoneEditorOwner == nullptr)
        return;

    // Out of the member now, so another page can open; still a child until the posted deletion runs.
    std::shared_ptr<ZoneEditorPanel> leaving (zoneEditorOwner.release());
    // The shared pointer is there because the posted function must be copyable, which a captured
    // unique_ptr would prevent. The last copy to go deletes the page.
    juce::MessageManager::callAsync ([leaving]() mutable { leaving.reset(); });
}

void VedizurEditor::closeZoneEditorIfLayerLeft()
{
    if (zoneEditorOwner == nullptr)
        return;

    // Stays true for an index out of range, so a page without a valid layer is closed as well.
    bool empty = true;

    if (juce::isPositiveAndBelow (zoneEditorLayer, 14))
    {
        const juce::ScopedLock names (engine.namesLock);
        const auto& l = engine.layers[(size_t) zoneEditorLayer];
        empty = l.timbre.isEmpty() && l.instrument == nullptr;
    }

    if (empty)
        closeZoneEditor();
}

// The tests run in order and the first match wins: SoundFont, stage program, pad or ambience,
// organ, then the hosted plug-in. A layer that plays the organ inside an active program therefore
// opens the stage editor, not the organ's own.
void VedizurEditor::openLayerPlugin (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    const auto idx = (size_t) layer;
    auto* instance = engine.layers[idx].instrument.get();
    auto& slot = instrumentWindows[idx];
    const bool organ = engine.solmeaOrgan[idx].load();

    // The first kind of editor that fits the layer's content.
    if (engine.soundFont[idx].load())
    {
        showSoundFontPresetMenu (layer);
        return;
    }

    if (engine.nordActive[idx].load() || (engine.nordSession.active && (engine.nordSession.ownedLayerMask & (1u << layer)) != 0))
    {
        openNordStageEditor (layer, true);
        return;
    }

    if (engine.isLayerPadOrAmbience (layer) && instance == nullptr && ! organ)
    {
        engine.requestOpenPadEditor (layer);
        return;
    }

    if (organ)
    {
        openSolmeaOrganEditor (layer);
        return;
    }

    if (slot != nullptr)
    {
        slot->toFront (true);
        return;
    }

    if (instance == nullptr)
        return;

    // The window's callback only posts the reset, since destroying the window inside its own close
    // call would pull it from under the running code. When the message runs, both the alive token
    // and the safe pointer must still hold before the slot is touched.
    slot = std::make_unique<InsertPluginWindow> (*instance,
        [safe = juce::Component::SafePointer<VedizurEditor> (this), weak = std::weak_ptr<std::atomic<bool>> (aliveToken), layer]
        {
            juce::MessageManager::callAsync ([safe, weak, layer]
            {
                const auto token = weak.lock();

                if (token != nullptr && token->load() && safe != nullptr)
                    safe->instrumentWindows[(size_t) layer].reset();
            });
        });
    keepPluginWindowOnTop (slot.get());
}

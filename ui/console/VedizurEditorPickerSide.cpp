// The plug-in lists of the strips and of the master and channel effects, the timbre catalogue fetch, and the
// layer sub-editors a strip's open action reaches.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "plugins/PluginDisplayNames.h"
#include "plugins/scan/PluginRoles.h"
#include "ui/plugins/PluginWindows.h"

namespace
{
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

void VedizurEditor::refreshPluginCatalogPreservingSelection()
{
    // 1. What every combo shows, by identifier.
    std::array<juce::String, 2> masterShown;

    for (int s = 0; s < 2; ++s)
    {
        const int index = masterFxBoxes[(size_t) s].getSelectedId() - 2;

        if (juce::isPositiveAndBelow (index, effectPlugins.size()))
            masterShown[(size_t) s] = effectPlugins.getReference (index).createIdentifierString();
        else
            masterShown[(size_t) s] = identifierOfInstance (engine.insertPlugins[(size_t) s].get());
    }

    std::array<juce::String, 14> stripShown;

    for (int i = 0; i < 14; ++i)
    {
        const int index = strips[(size_t) i].instrumentBox.getSelectedId() - 500000;

        if (juce::isPositiveAndBelow (index, instrumentPlugins.size()))
            stripShown[(size_t) i] = instrumentPlugins.getReference (index).createIdentifierString();
        else
            stripShown[(size_t) i] = identifierOfInstance (engine.layers[(size_t) i].instrument.get());
    }

    // 2 to 6. Rebuild and reselect without notification.
    const bool wasSuppressing = suppressComboChanges;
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

void VedizurEditor::ensureTimbreCatalogLoaded()
{
    // The cached catalogue now; the remote fetch is started by the picker when it needs fresh entries.
    timbreCatalog = BelvarionTimbreCatalog::loadCachedCatalog();
}

void VedizurEditor::startCatalogueFetch (std::function<BelvarionTimbreCatalog::Catalog (BelvarionTimbreCatalog::RemoteFetch*)> fetcher)
{
    if (! fetcher || (catalogueFetch != nullptr && ! catalogueFetch->finished))
        return;

    auto fetch = std::make_shared<BelvarionTimbreCatalog::RemoteFetch>();
    catalogueFetch = fetch;

    // The thread holds the shared fetch state and a weak view of the console; never the console itself.
    std::thread ([fetch, fetcher = std::move (fetcher), weak = std::weak_ptr<std::atomic<bool>> (aliveToken),
                  safe = juce::Component::SafePointer<VedizurEditor> (this)]
    {
        auto catalog = fetcher (fetch.get());
        fetch->markFinished();
        const auto token = weak.lock();

        if (token == nullptr || ! token->load())
            return;

        juce::MessageManager::callAsync ([weak, safe, catalog = std::move (catalog)]
        {
            const auto alive = weak.lock();

            if (alive != nullptr && alive->load() && safe != nullptr && catalog.ok)
                safe->timbreCatalog = catalog;
        });
    }).detach();
}

void VedizurEditor::closeZoneEditor() { zoneEditor = nullptr; }
void VedizurEditor::closeNordStageEditor() { nordStageEditor = nullptr; }
void VedizurEditor::openZoneEditor (int) {}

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
        return; // the Nord Stage editor opens with the Nord panel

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

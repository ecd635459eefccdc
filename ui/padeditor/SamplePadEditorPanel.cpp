// The sample-pad editor's list, target layer, loading and refresh rules.

#include "ui/padeditor/SamplePadEditorPanel.h"

#include "nord/formats/NordFormat.h"

#include <set>

namespace
{
    // Keeps a list of loadable pads in step with one engine and one target layer, and sends the
    // chosen row to that layer. A refresh rebuilds the two parallel row arrays, picks a row and
    // hands it to selectPadRow, which sets the waveform, button text and status. Loading reads
    // that same row and starts either a Nord load, a catalogue load or the import dialog. Engine
    // changes and a timer trigger refreshes while refreshEnabled is set. Changing the layer or the
    // engine also rebinds the knobs through rebuildAttachments.
    const char* const samplePadImportCategory = "__NORD_IMPORT_ACTION__";
}

// The row is recognised by its category, so its displayed text can be reworded without changing
// how it behaves.
bool SamplePadEditorPanel::isImportRow (const TimbreEntry& entry)
{
    return entry.category == samplePadImportCategory;
}

juce::String SamplePadEditorPanel::importRowName()
{
    return "Importar Pad Nord (.nsmp/.nsmp3/.nsmp4/.ns4y/.ns4b)...";
}

SamplePadEditorPanel::~SamplePadEditorPanel()
{
    // The timer and the change listener stop first, so neither can call into a panel that is being
    // taken apart.
    stopTimer();

    if (engine != nullptr)
        engine->removeChangeListener (this);

    // Attachments go before the controls they are bound to.
    onAttachment.reset();
    sliderAttachments.clear();
    buttonAttachments.clear();
    comboAttachments.clear();
    // The panel is its own list model, and padList is a member that outlives this body, so the
    // list must let go of the model here.
    padList.setModel (nullptr);
}

//==============================================================================
juce::String SamplePadEditorPanel::layerTimbreName (int layer) const
{
    if (engine == nullptr || layer < 0 || layer >= numLayers)
        return {};

    // The name is copied out while the lock is held, so callers work on their own string and never
    // keep the lock.
    const juce::ScopedLock names (engine->namesLock);
    return engine->layers[(size_t) layer].timbre;
}

// A row counts as a pad by its exact category, ignoring case, or by a word found anywhere in its
// name or library. "Warm Strings" in category "STRINGS" passes because of "warm".
bool SamplePadEditorPanel::looksLikePad (const TimbreEntry& entry)
{
    if (entry.category.equalsIgnoreCase ("PADS") || entry.category.equalsIgnoreCase ("AMBIENCIAS"))
        return true;

    const auto text = (entry.name + " " + entry.library).toLowerCase();

    for (auto* word : { "pad", "ambien", "atmos", "shimmer", "cloud", "worship", "synth", "warm" })
        if (text.contains (word))
            return true;

    return false;
}

void SamplePadEditorPanel::setProcessor (VedizurProcessor* newEngine)
{
    if (newEngine == engine)
    {
        // Setting the same engine again keeps the target layer and the bindings' owner, and
        // refreshes the view only while refreshing is switched on.
        if (refreshEnabled)
        {
            refreshChannelBox();
            refreshPadEntries (false);
            rebuildAttachments();
            repaint();
        }

        return;
    }

    // This must happen before the pointer is replaced, or the old engine would go on notifying
    // this panel.
    if (engine != nullptr)
        engine->removeChangeListener (this);

    engine = newEngine;
    // These attachments belong to the previous engine's parameters, so they are dropped even when
    // the new engine is null.
    onAttachment.reset();
    sliderAttachments.clear();
    buttonAttachments.clear();
    comboAttachments.clear();

    if (engine != nullptr)
    {
        engine->addChangeListener (this);
        const int selected = engine->selectedLayer.load();
        // The engine's selected layer is used when it lies in 0..13. Any other value, such as -1,
        // falls back to the first layer that holds a pad or ambience, or to layer 0 when none
        // does.
        targetLayer = juce::jlimit (0, numLayers - 1, (selected >= 0 && selected < numLayers) ? selected : firstLoadedPadLayer());
    }

    refreshChannelBox();
    refreshPadEntries (true);
    rebuildAttachments();
    repaint();
}

void SamplePadEditorPanel::setTargetLayer (int layer)
{
    targetLayer = juce::jlimit (0, numLayers - 1, layer);
    refreshChannelBox();
    rebuildAttachments();

    if (engine != nullptr)
    {
        const auto name = layerTimbreName (targetLayer);

        // The first row named like the layer's timbre is selected. With no match the earlier
        // selection stays as it was.
        for (int i = 0; i < padEntries.size(); ++i)
        {
            if (padEntries.getReference (i).name == name)
            {
                padList.selectRow (i);
                // Called directly because the list box sends no callback when the row is already
                // selected, and the status text must still name the new channel.
                selectPadRow (i);
                break;
            }
        }
    }
}

int SamplePadEditorPanel::firstLoadedPadLayer() const
{
    if (engine == nullptr)
        return 0;

    for (int i = 0; i < numLayers; ++i)
        if (engine->isLayerPadOrAmbience (i))
            return i;

    return 0;
}

void SamplePadEditorPanel::refreshChannelBox()
{
    // The flag makes onChannelBoxChanged ignore the box while its items are being replaced, so a
    // half-filled box cannot move the target layer.
    suppressChannelChange = true;
    channelBox.clear (juce::dontSendNotification);

    for (int i = 0; i < numLayers; ++i)
    {
        auto label = engine != nullptr ? VedizurProcessor::prettyLabel (layerTimbreName (i)) : juce::String();

        if (label.isEmpty())
            label = "Vazio";

        // Item ids are the layer index plus one, because a combo box uses id 0 for no selection.
        // Layer 0 has id 1 and layer 13 has id 14.
        channelBox.addItem ("Canal " + juce::String (i + 1) + juce::String::fromUTF8 ("  ·  ") + label, i + 1);
    }

    channelBox.setSelectedId (targetLayer + 1, juce::dontSendNotification);
    suppressChannelChange = false;
}

void SamplePadEditorPanel::onChannelBoxChanged()
{
    if (suppressChannelChange || channelBox.getSelectedId() <= 0)
        return;

    targetLayer = juce::jlimit (0, numLayers - 1, channelBox.getSelectedId() - 1);
    rebuildAttachments();
    repaint();
}

// Rebuilds the rows and then chooses one. With keepSelection the previously selected name is
// looked for, otherwise the name of the timbre in the target layer.
void SamplePadEditorPanel::refreshPadEntries (bool keepSelection)
{
    juce::String keptName;

    // The name is saved rather than the index, since rows can move when the list is rebuilt.
    if (keepSelection && selectedPadRow >= 0 && selectedPadRow < padEntries.size())
        keptName = padEntries.getReference (selectedPadRow).name;

    padEntries.clear();
    padSubpaths.clear();
    selectedPadRow = -1;
    std::set<juce::String> keys;

    if (engine == nullptr)
    {
        lastSeenEntryCount = 0;
    }
    else
    {
        // timerCallback compares the catalogue's size with this count to notice that entries were
        // added or removed.
        lastSeenEntryCount = engine->entries.size();

        for (const auto& entry : engine->entries)
        {
            if (! looksLikePad (entry) || entry.files.isEmpty())
                continue;

            // The first entry with a given library and name wins. The newline keeps the two parts
            // apart, so library "AB" with name "C" differs from "A" with "BC".
            if (! keys.insert (entry.library + "\n" + entry.name).second)
                continue;

            padEntries.add (entry);
            // padSubpaths must gain one item for each row of padEntries, because both are read
            // with the same index. A catalogue row has no sub-path.
            padSubpaths.add ({});
        }

        // Keyed "Nord Library\n" + path, so a file found through two search folders stays one row.
        appendNordRows (padEntries, padSubpaths, keys);

        TimbreEntry importRow;
        importRow.name = importRowName();
        importRow.category = samplePadImportCategory;
        importRow.library = "Nord Stage / Sample Library";
        padEntries.add (importRow);
        padSubpaths.add ({});
        // The list box has to know the new row count before a row can be selected below.
        padList.updateContent();
    }

    const auto layerName = layerTimbreName (targetLayer);
    int chosen = -1;

    for (int i = 0; i < padEntries.size() && chosen < 0; ++i)
    {
        const auto& name = padEntries.getReference (i).name;

        // A kept name takes full precedence: if its row has gone, the layer's name is not tried
        // and row 0 is chosen further down.
        if (keptName.isNotEmpty() ? name == keptName : (layerName.isNotEmpty() && name == layerName))
            chosen = i;
    }

    // With an engine the import row is present, so the list is empty only when there is no engine.
    if (padEntries.isEmpty())
    {
        padList.updateContent();
        waveform.setFile ({}, {});
        statusText = "Nenhum pad sampleado instalado";
        statusIsError = true;
        repaint();
        return;
    }

    if (chosen < 0)
        chosen = 0;

    padList.selectRow (chosen, false, true);
    selectPadRow (chosen);
    repaint();
}

void SamplePadEditorPanel::selectPadRow (int row)
{
    // Out-of-range rows are ignored, including the -1 a list box reports when nothing is selected,
    // so the last valid selection remains.
    if (row < 0 || row >= padEntries.size())
        return;

    selectedPadRow = row;
    const auto& entry = padEntries.getReference (row);

    if (isImportRow (entry))
    {
        loadButton.setButtonText ("Importar arquivo");
        waveform.setFile ({}, {});
        statusText = "Importar arquivo Nord para o canal " + juce::String (targetLayer + 1);
    }
    else
    {
        loadButton.setButtonText ("Carregar no canal");
        waveform.setFile (entry.files.isEmpty() ? juce::File() : entry.files.getFirst(), padSubpaths[row]);
        statusText = "Pronto para carregar no canal " + juce::String (targetLayer + 1);
    }

    // Selecting a row replaces any earlier status, so a caller that wants to show a load result
    // must set it after this call.
    statusIsError = false;
    repaint();
}

void SamplePadEditorPanel::loadSelectedPad()
{
    if (engine == nullptr || selectedPadRow < 0 || selectedPadRow >= padEntries.size())
    {
        statusText = "Selecione um pad instalado";
        statusIsError = true;
        repaint();
        return;
    }

    // Held by value, so the entry stays valid even if the list is rebuilt during the calls below.
    const auto entry = padEntries[selectedPadRow];

    if (isImportRow (entry))
    {
        importNordPadFile();
        return;
    }

    // The engine's selected layer follows the target, which is also where setProcessor looks first
    // for its starting layer.
    engine->selectedLayer.exchange (targetLayer < 0 ? -1 : std::min (targetLayer, numLayers - 1));

    const auto file = entry.files.isEmpty() ? juce::File() : entry.files.getFirst();

    // Only a first file that exists and has a recognised Nord format takes this path. Other rows
    // go to the catalogue loader.
    if (file.existsAsFile() && belvarion::nord::detectNordFormat (file) != belvarion::nord::NordFormatKind::Unknown)
    {
        auto subPath = padSubpaths[selectedPadRow];

        if (subPath.isEmpty())
            subPath = resolveDefaultPadSubpathForFile (file);

        // The file is read on the engine's library pool: the panel says so, and what came of it once it lands.
        const auto layer = targetLayer;
        // The layer and name are captured because the user may choose another channel or row
        // before the file lands. The weak reference covers a panel deleted in the meantime.
        const auto told = [safe = juce::WeakReference<SamplePadEditorPanel> (this), name = entry.name, layer] (bool loaded)
        {
            auto* self = safe.get();

            if (self == nullptr)
                return;

            self->rebuildAttachments();
            self->statusText = loaded ? "Carregado " + VedizurProcessor::prettyLabel (name) + " no canal " + juce::String (layer + 1)
                                      : "Falha ao carregar " + name;
            self->statusIsError = ! loaded;

            if (self->onLayerChanged)
                self->onLayerChanged();

            self->repaint();
        };

        // A refused load reports its failure through the same callback and returns, so the loading
        // message does not overwrite it.
        if (! engine->loadNordIntoLayer (layer, file, subPath, true, told))
        {
            told (false);
            return;
        }

        // The layer changes when the file lands; the answer above tells whoever follows it then.
        statusText = "Carregando " + VedizurProcessor::prettyLabel (entry.name) + " no canal " + juce::String (layer + 1)
                     + juce::String::fromUTF8 ("…");
        statusIsError = false;
        repaint();
        return;
    }
    else
    {
        // A catalogue timbre: the layer engine loads it in the background.
        engine->loadTimbreIntoLayer (targetLayer, entry, true);
        statusText = "Carregando " + VedizurProcessor::prettyLabel (entry.name) + " no canal " + juce::String (targetLayer + 1)
                     + juce::String::fromUTF8 ("…");
        statusIsError = false;
    }

    if (onLayerChanged)
        onLayerChanged();

    repaint();
}

void SamplePadEditorPanel::importNordPadFile()
{
    if (engine == nullptr || ! nordImporter)
        return;

    // The dialog can outlive the panel, so its answer is dropped when the weak reference is empty.
    nordImporter ([safe = juce::WeakReference<SamplePadEditorPanel> (this)] (const juce::File& file)
    {
        if (auto* self = safe.get())
            self->importChosenNordFile (file);
    });
}

//==============================================================================
int SamplePadEditorPanel::getNumRows()
{
    return padEntries.size();
}

void SamplePadEditorPanel::selectedRowsChanged (int row)
{
    selectPadRow (row);
}

void SamplePadEditorPanel::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    selectPadRow (row);
    loadSelectedPad();
}

void SamplePadEditorPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! refreshEnabled)
        return;

    // The refresh is posted to run after the notification has returned. Both the panel and the
    // flag are tested again because either may have changed while the message waited.
    juce::MessageManager::callAsync ([safe = juce::WeakReference<SamplePadEditorPanel> (this)]
    {
        auto* self = safe.get();

        if (self == nullptr || ! self->refreshEnabled)
            return;

        self->refreshChannelBox();
        self->refreshPadEntries (false);
        self->rebuildAttachments();
        self->repaint();
    });
}

void SamplePadEditorPanel::timerCallback()
{
    if (! refreshEnabled)
        return;

    if (! isShowing())
    {
        // Once the panel is hidden, clearing the flag also silences changeListenerCallback, so no
        // list is rebuilt out of sight.
        refreshEnabled = false;
        stopTimer();
        return;
    }

    if (engine != nullptr)
    {
        if (engine->entries.size() != lastSeenEntryCount)
            refreshPadEntries (false);

        // The meter rises at once and falls by 18 percent a tick. From 0.5 with an engine level of
        // 0.1 it shows 0.41, while a level of 0.9 is shown immediately.
        meterLevel = std::max (meterLevel * 0.82f, juce::jlimit (0.0f, 1.0f, engine->getLayerLevelShown (targetLayer)));
    }
    else
    {
        meterLevel *= 0.82f;
    }

    repaint (areas.meter);
}

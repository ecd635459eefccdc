// The MIDI mapping page in the main window: built hidden, opened inside MIDI mapping mode over the workspace, fed
// with every command a control can drive (built from the live maps and targets), and the page hooks the MIDI side
// calls while it is visible.

#include "app/MainComponent.h"

#include "audio/host/DeviceNames.h"
#include "services/ui/LibraryCatalogPanel.h"
#include "ui/about/AboutPanel.h"
#include "engine/state/NordPanelParameter.h"
#include "engine/state/VedizurProcessor.h"
#include "midi/MappingCommands.h"
#include "midi/MidiLearnSession.h"
#include "midi/TargetIdentity.h"
#include "model/PanelMap.h"
#include "ui/learn/MidiLearnConsoleOverlay.h"
#include "ui/learn/MidiLearnPanel.h"

#include <unordered_map>

using Command = MidiMappingPanel::Command;
using Kind = MidiMappingPanel::TargetKind;

namespace
{
    // juce::String's plain char constructor expects ASCII, so labels with accented letters go
    // through this to be read as UTF-8.
    juce::String mappingUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // A conflict is shown as an error. Idle, and a value outside the enum, fall through to the
    // Idle status after the switch.
    MidiMappingPanel::Status mappingPageStatusFor (BelvarionMidiMapping::MappingStatusKind kind)
    {
        using K = BelvarionMidiMapping::MappingStatusKind;

        switch (kind)
        {
            case K::success: return MidiMappingPanel::Status::Success;
            case K::warning: return MidiMappingPanel::Status::Warning;
            case K::conflict: return MidiMappingPanel::Status::Error;
            case K::idle: break;
        }

        return MidiMappingPanel::Status::Idle;
    }

    /** The parameters of a processor by stable id, for the many rows of one engine. */
    std::unordered_map<juce::String, juce::AudioProcessorParameter*> mappingParametersById (juce::AudioProcessor* p)
    {
        // Built once per listing so that the layer rows don't each scan the parameter list.
        // emplace keeps the first parameter when an id repeats, the same choice
        // mappingParameterWithId makes; parameters with an empty id are left out, and a null
        // processor gives an empty map.
        std::unordered_map<juce::String, juce::AudioProcessorParameter*> byId;

        if (p != nullptr)
            for (auto* parameter : p->getParameters())
                if (const auto id = BelvarionMidiMapping::stableParameterId (parameter); id.isNotEmpty())
                    byId.emplace (id, parameter);

        return byId;
    }

    // A linear search, meant for single lookups. It returns null for a null processor or an
    // unknown id, and parameterRow then lists the row without a binding.
    juce::AudioProcessorParameter* mappingParameterWithId (juce::AudioProcessor* p, const juce::String& id)
    {
        if (p != nullptr)
            for (auto* parameter : p->getParameters())
                if (BelvarionMidiMapping::stableParameterId (parameter) == id)
                    return parameter;

        return nullptr;
    }
}

//==============================================================================
void MainComponent::setUpMidiMappingPage()
{
    midiMappingPage = std::make_unique<MidiMappingPanel>();
    auto& page = *midiMappingPage;
    addChildComponent (page);

    page.onLearningChanged = [this] (bool on) { setMidiLearningFromPage (on); };
    page.onDetectDevices = [this] { detectMidiDevicesFromPage(); };
    page.onQuickMap = [this] { beginQuickMidiMapping(); };
    page.onImport = [this] { importMidiMappings(); };
    page.onExport = [this] { exportMidiMappings(); };
    // Clearing takes two steps through clearMapsButtonClicked. With the page's confirmation, a
    // request already pending needs one call; otherwise the first call may leave one pending and
    // the second answers it. Without confirmation the call only starts a request and never answers
    // a pending one, so nothing is cleared by accident.
    page.onClearAll = [this] (bool confirmed)
    {
        if (confirmed)
        {
            if (clearMapConfirmPending)
            {
                clearMapsButtonClicked();
            }
            else
            {
                clearMapsButtonClicked();

                if (clearMapConfirmPending)
                    clearMapsButtonClicked();
            }

            refreshMidiMappingPanel();
        }
        else if (! clearMapConfirmPending)
        {
            clearMapsButtonClicked();
        }
    };
    // Selecting a row arms it only while learn mode is active, so browsing the list changes no
    // target; onArm below has no such condition.
    page.onSelect = [this] (const Command& row)
    {
        if (midiSide->state().midiLearnModeActive.load())
            armMidiMappingCommand (row);
    };
    page.onDelete = [this] (const Command& row) { deleteMidiMappingCommand (row); };
    page.onArm = [this] (const Command& row) { armMidiMappingCommand (row); };
    page.onSave = [this] (const Command& row) { saveMidiMappingCommand (row); };

    mappingPageButton.setComponentID ("mappingPageButton");
    mappingPageButton.setTooltip ("Ver, editar, importar e exportar todos os mapeamentos MIDI");
    mappingPageButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1c1c24u));
    mappingPageButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff5a1420u));
    mappingPageButton.setWantsKeyboardFocus (false);
    mappingPageButton.onClick = [this]
    {
        if (mappingPageOpen)
            closeMidiMappingPage();
        else
            openMidiMappingPage();
    };
    addChildComponent (mappingPageButton);

    clearMapButton.onClick = [this] { clearMapsButtonClicked(); };
}

void MainComponent::openMidiMappingPage()
{
    // The page doesn't open before setUpMidiMappingPage has built it, nor while the libraries page
    // exists.
    if (midiMappingPage == nullptr || librariesPage != nullptr)
        return;

    if (! midiLearnActive)
        startMidiLearn();

    // Tested again because startMidiLearn may leave the mode off; the page must not open outside
    // mapping mode.
    if (! midiLearnActive)
        return;

    // The flag is set before the layout and refresh below: placeMidiMappingPage derives the page's
    // visibility from it, and refreshMidiMappingPanel returns early without it.
    mappingPageOpen = true;

    // The page has its own learn switch: learn over the console pauses until the user arms a row.
    resetMidiLearnTargetUnderCallbackBarrier (false);
    midiMappingPage->setLearning (false, false);

    if (auto* overlay = getMidiLearnOverlay())
    {
        overlay->clearTarget();
        overlay->setVisible (false);
    }

    midiMappingPage->setVisible (true);
    mappingPageButton.setToggleState (true, juce::dontSendNotification);
    mappingPageButton.setButtonText ("Voltar ao console");
    resized();
    // Must follow both the flag and setVisible, since mappingPageVisible tests the two together
    // and a refresh before them would leave the list unfilled.
    refreshMidiMappingPanel();
    juce::Logger::writeToLog ("MIDI MAP: pagina de mapeamentos aberta");
}

void MainComponent::closeMidiMappingPage()
{
    if (! mappingPageOpen)
        return;

    // Cleared first, so mappingPageVisible already answers false while the rest of the closing
    // runs.
    mappingPageOpen = false;

    if (midiMappingPage != nullptr)
    {
        midiMappingPage->setLearning (false, false);
        midiMappingPage->setVisible (false);
    }

    mappingPageButton.setToggleState (false, juce::dontSendNotification);
    mappingPageButton.setButtonText ("Lista de mapas");

    // Closing the page doesn't leave mapping mode. The target is reset with true, where opening
    // passed false, and the overlay returns with the panel asking for a new target. If mapping
    // mode has already ended, the overlay stays as it is.
    if (midiLearnActive)
    {
        resetMidiLearnTargetUnderCallbackBarrier (true);

        if (auto* overlay = getMidiLearnOverlay())
        {
            overlay->clearTarget();
            overlay->setVisible (true);
        }

        if (auto* panel = getMidiLearnPanel())
            panel->showChooseTarget();
    }

    resized();
    repaint();
}

void MainComponent::placeMidiMappingPage()
{
    using belvarion::mainlayout::Control;

    // The mode button stands in the mapping row the layout gave it, beside the clear button, while mapping mode is
    // on (quick mapping hides both).
    const bool mapping = midiLearnActive && clearMapButton.isVisible();
    // The clear button's visibility stands for the mapping row being shown, so it has to be
    // settled before this method runs.
    mappingPageButton.setVisible (mapping);

    if (midiMappingPage == nullptr)
        return;

    // The page takes the rectangle laid out for the scenes page, or the whole component when the
    // layout gave that control no bounds.
    const auto& pagePlace = layout.controls[(size_t) Control::scenesPage];
    const auto area = pagePlace.bounds.value_or (getLocalBounds());
    midiMappingPage->setBounds (area);
    midiMappingPage->setVisible (mappingPageOpen);

    if (mappingPageOpen)
    {
        // The order of these toFront calls is the stacking order: page first, then the three mode
        // buttons so they stay clickable above it, then a visible settings, about or libraries
        // page above both. Passing false leaves keyboard focus where it was.
        midiMappingPage->toFront (false);

        for (juce::Component* c : { (juce::Component*) &midiMapButton, (juce::Component*) &clearMapButton,
                                    (juce::Component*) &mappingPageButton })
            c->toFront (false);

        for (auto* overlay : { audioSettingsPage.get(), static_cast<juce::Component*> (aboutPanel.get()),
                               static_cast<juce::Component*> (librariesPage.get()) })
            if (overlay != nullptr && overlay->isVisible())
                overlay->toFront (false);
    }
    else if (mapping)
    {
        mappingPageButton.toFront (false);
    }
}

//==============================================================================
// The MIDI side's page hooks.
bool MainComponent::mappingPageVisible()
{
    // The open flag alone isn't enough, because the page is shown separately from setting it.
    // refreshMidiMappingPanel relies on this test to avoid building the whole list for a page
    // nobody sees.
    return midiMappingPage != nullptr && mappingPageOpen && midiMappingPage->isVisible();
}

// This hook and the three after it check only that the page exists, so they also update a page
// that is hidden; before the page is built their calls are dropped.
void MainComponent::mappingPageShowMapped (const juce::String& name, int channel, int number, bool saved, bool isNote)
{
    if (midiMappingPage != nullptr)
        midiMappingPage->showMapped (name, channel, number, saved, isNote);
}

void MainComponent::mappingPageSetStatus (const juce::String& text, BelvarionMidiMapping::MappingStatusKind kind)
{
    if (midiMappingPage != nullptr)
        midiMappingPage->setStatus (text, mappingPageStatusFor (kind));
}

void MainComponent::mappingPageShowActivity (const juce::String& description, int channel, int number, int value)
{
    if (midiMappingPage != nullptr)
        midiMappingPage->showActivity (description, channel, number, value);
}

void MainComponent::mappingPageShowPickup (const juce::String& description, int channel, int number)
{
    if (midiMappingPage != nullptr)
        midiMappingPage->showPickup (description, channel, number);
}

int MainComponent::getMidiMappingCount()
{
    // mappingCountUnderMapLock expects its caller to hold midiMapLock, hence the lock around the
    // call. A negative result is reported as 0.
    auto& st = midiSide->state();
    const juce::ScopedLock mapLock (st.midiMapLock);
    return juce::jmax (0, st.mappingCountUnderMapLock());
}

void MainComponent::publishMidiMappingCount()
{
    setMappingCount (getMidiMappingCount());
}

void MainComponent::afterMidiMappingChange()
{
    // To be called after the maps have changed. The note and action CC masks are rebuilt first,
    // then pickups are cleared and the pad's labels renewed, and the count and the page come last
    // so that they show the settled state. The final refresh returns at once while the page is
    // closed.
    midiSide->state().reconstruirMascaraDeNotas();
    midiSide->state().reconstruirMascaraDeCCsDeAcao();
    midiSide->routes().clearPickups();
    midiSide->actions().atualizarBotoesDeCCDoPad();
    atualizarEtiquetasDoPad();
    publishMidiMappingCount();
    refreshMidiMappingPanel();
}

namespace
{
    /** The mapping page's category of a drawn panel control, by the control's place on the panel. */
    juce::String nordPanelRowCategory (int controlId)
    {
        // The ranges are inclusive and follow one another without gaps from 1 to 134, so id 37 is
        // still organ and 38 is already piano. An id outside them falls to the effects category.
        if (controlId >= 1 && controlId <= 7) return "Nord Geral";
        if (controlId >= 8 && controlId <= 37) return juce::String::fromUTF8 ("Nord \xc3\x93rg\xc3\xa3o");
        if (controlId >= 38 && controlId <= 60) return "Nord Piano";
        if (controlId >= 61 && controlId <= 89) return "Nord Programa";
        if (controlId >= 90 && controlId <= 134) return "Nord Synth";
        return "Nord Efeitos";
    }
}

void MainComponent::refreshMidiMappingPanel()
{
    if (! mappingPageVisible())
        return;

    auto& page = *midiMappingPage;
    auto commands = buildMidiMappingCommands();

    // Only the first enabled input is named, even if several are on. When none is enabled the text
    // stays empty, which also passes false as the second argument of setDevice.
    juce::String device;

    for (const auto& input : midiInputsCached (clockNow()))
    {
        if (isMidiInputEnabled (input.identifier))
        {
            device = prettifyDeviceName (input.name);
            break;
        }
    }

    page.setDevice (device, device.isNotEmpty());
    page.mappingCount = getMidiMappingCount();
    page.repaint (page.getToolbarArea());
    page.setCommands (std::move (commands));
}

//==============================================================================
juce::Array<Command> MainComponent::buildMidiMappingCommands()
{
    using namespace BelvarionMidiMapping;

    auto& st = midiSide->state();
    auto& targets = midiSide->targets();
    auto* live = getSolmeaLive();
    // Stays -1 when there is no live engine or when it isn't found in a numbered slot. Rows are
    // still listed then, but processorOfSlot finds no processor for them and the insert rows
    // further down are skipped.
    int liveSlot = -1;

    for (int s = 0; s < MappingTargetDirectory::numSlots && live != nullptr; ++s)
        if (targets.slotProcessor (s) == live)
            liveSlot = s;

    auto processorOfSlot = [&] (int slot) -> juce::AudioProcessor*
    {
        // The three named targets are matched before the numbered slots; a number outside 0 to
        // numSlots - 1 gives null instead of reaching slotProcessor.
        switch (slot)
        {
            case targetSlotMaster: return targets.masterProcessor();
            case targetSlotContinuousPad: return targets.continuousPadProcessor();
            case targetSlotPadSynth: return targets.padSynthProcessor();
            default: return slot >= 0 && slot < MappingTargetDirectory::numSlots ? targets.slotProcessor (slot) : nullptr;
        }
    };

    auto deviceText = [&] (const ControllerKey& key)
    {
        const auto name = nomeDoAparelho (key.source);
        // The name saved with the mapping is preferred, then the one looked up from the source. If
        // the tidied result is empty, the text after "midi:" in the source is shown, so the source
        // "midi:abc" would appear as "abc".
        const auto chosen = key.sourceName.trim().isNotEmpty() ? key.sourceName.trim() : name.trim();
        auto text = prettifyDeviceName (chosen);

        if (text.isEmpty() && key.source.contains ("midi:"))
            text = key.source.fromFirstOccurrenceOf ("midi:", false, false);

        return text;
    };

    // Fills the binding as it is displayed, for example "Nota 60" or "CC 7". It copies nothing of
    // the stored target; parameterRow and the leftover rows add that with attachStored.
    auto bindFromKey = [&] (Command& row, const ControllerKey& key)
    {
        row.isBound = true;
        row.bindingKind = key.isNote ? "Nota" : "CC";
        row.channel = key.channel;
        row.number = key.number;
        row.deviceName = deviceText (key);
        row.bindingText = (key.isNote ? "Nota " : "CC ") + juce::String (key.number);
    };

    // Copies the mapping exactly as it is stored, apart from the row's current parameter fields.
    // The two can differ, for instance when a parameter now sits at another index, and the stored
    // set is what still identifies the entry in the map.
    auto attachStored = [] (Command& row, const ControllerKey& key, const PersistedCCTarget& target)
    {
        row.hasStoredTarget = true;
        row.storedSlotIndex = target.slot;
        row.storedParameterIndex = target.param;
        row.storedInsertIndex = target.insert;
        row.storedParameterId = target.id;
        row.storedParameterName = target.name;
        row.storedProcessorIdentity = target.pluginId;
        row.storedSource = key.source;
        row.storedSourceName = key.sourceName;
        row.storedChannel = key.channel;
        row.storedNumber = key.number;
        row.storedIsNote = key.isNote;
    };

    juce::Array<Command> rows;
    // The mappings that parameterRow has placed on a row. The last loop skips these and lists the
    // remaining ones, so this must be filled before that loop runs.
    std::vector<std::pair<ControllerKey, PersistedCCTarget>> claimed;

    // Adds exactly one row on each path. A null parameter gives a row with only its label and
    // place, a missing processor identity adds the parameter's id and name, and only a complete
    // candidate is looked up in the map and can be bound.
    auto parameterRow = [&] (const juce::String& name, const juce::String& category, Kind kind, int value, int slot,
                             juce::AudioProcessorParameter* parameter, int ordinal)
    {
        Command row;
        row.label = name;
        row.category = category;
        row.kind = kind;
        row.value = value;
        row.slotIndex = slot;
        row.subIndex = ordinal;

        if (parameter == nullptr)
        {
            rows.add (row);
            return;
        }

        row.parameterId = stableParameterId (parameter);
        row.parameterName = parameter->getName (32);
        auto* processor = processorOfSlot (slot);
        const int index = processor != nullptr ? processor->getParameters().indexOf (parameter) : -1;
        const auto identity = targets.cachedProcessorMappingIdentity (slot, -1, processor);
        PersistedCCTarget candidate { slot, index, -1, row.parameterName, row.parameterId, identity };

        // The master is matched by the fixed id "master" and index -1, not by its parameter's own
        // id and position. This has to happen before the comparison below, and it is why the row's
        // fields are then read back from the candidate.
        if (slot == targetSlotMaster)
        {
            candidate.param = -1;
            candidate.name = "Master";
            candidate.id = "master";
        }

        // Without an identity the candidate can't be compared with stored targets, so the row is
        // listed unbound; a mapping stored for it appears among the leftover rows instead.
        if (identity.isEmpty())
        {
            rows.add (row);
            return;
        }

        row.parameterIndex = candidate.param;
        row.insertIndex = -1;
        row.parameterId = candidate.id;
        row.parameterName = candidate.name;
        row.processorIdentity = identity;

        bool found = false;
        ControllerKey foundKey;
        PersistedCCTarget foundTarget;

        {
            // The lock covers only the search; the key and target are copied so that the device
            // name and the row are worked out after it is released. The first match wins. A second
            // controller mapped to the same target is not claimed, so it gets a row of its own at
            // the end.
            const juce::ScopedLock mapLock (st.midiMapLock);

            for (const auto& [key, target] : st.controllerMap)
            {
                if (MidiTargetIdentityPolicy::sameTarget (target, candidate))
                {
                    found = true;
                    foundKey = key;
                    foundTarget = target;
                    break;
                }
            }
        }

        if (found)
        {
            bindFromKey (row, foundKey);
            attachStored (row, foundKey, foundTarget);
            claimed.emplace_back (foundKey, foundTarget);
        }

        rows.add (row);
    };

    // Notes are searched before controllers under a single lock, so both maps are seen at the same
    // moment. The first match becomes the row's binding and a later one only sets
    // hasDuplicateBinding: an action held by a note and a CC shows the note and is marked as
    // duplicate.
    auto actionRow = [&] (const juce::String& name, const juce::String& category, Kind kind, int value, NoteAction action)
    {
        Command row;
        row.label = name;
        row.category = category;
        row.kind = kind;
        row.value = value;

        bool matched = false;
        ControllerKey first;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);

            for (const auto& [key, a] : st.noteActionMap)
            {
                if (! mappingActionsMatch (a, action))
                    continue;

                if (matched) { row.hasDuplicateBinding = true; continue; }

                matched = true;
                first = key;
                first.isNote = true;   // shown as a note binding
                row.mode = 1;
            }

            for (const auto& [key, entry] : st.controllerActionMap)
            {
                if (! mappingActionsMatch (entry.action, action))
                    continue;

                if (matched) { row.hasDuplicateBinding = true; continue; }

                matched = true;
                first = key;
                first.isNote = false;
                // In the row's mode, 1 is a note, 4 a controller that follows its level and 3 a
                // controller in another mode.
                row.mode = entry.mode == modoSeguirNivel ? 4 : 3;
            }
        }

        if (matched)
        {
            const int mode = row.mode;
            bindFromKey (row, first);
            row.mode = mode;
        }

        rows.add (row);
    };

    // Per-layer rows over the live engine's own parameters.
    const auto liveParameters = mappingParametersById (live);
    // Parameter ids end in the zero-based layer, while the labels count from one: stem "vol" with
    // layer 3 looks for "vol3" and is listed as Canal 4. An id the engine lacks gives null, and so
    // an unbound row.
    auto layerParameter = [&] (const char* stem, int layer) -> juce::AudioProcessorParameter*
    {
        const auto it = liveParameters.find (juce::String (stem) + juce::String (layer));
        return it != liveParameters.end() ? it->second : nullptr;
    };

    for (int l = 0; l < 14; ++l)
        parameterRow ("Volume  Canal " + juce::String (l + 1), "Mixer", Kind::LayerVolume, l, liveSlot, layerParameter ("vol", l), -1);

    parameterRow (mappingUtf8 ("Volume do Pad Contínuo"), "Pad / Trigger", Kind::PadVolume, -1, targetSlotContinuousPad,
                  mappingParameterWithId (targets.continuousPadProcessor(), "padVolume"), -1);
    parameterRow (mappingUtf8 ("Corte do Pad Contínuo"), "Pad / Trigger", Kind::PadCutoff, -1, targetSlotContinuousPad,
                  mappingParameterWithId (targets.continuousPadProcessor(), "padCutoff"), -1);

    for (int l = 0; l < 14; ++l)
        parameterRow ("Reverb  Canal " + juce::String (l + 1), "Efeitos", Kind::LayerReverb, l, liveSlot, layerParameter ("rvb", l), -1);

    for (int l = 0; l < 14; ++l)
        parameterRow (mappingUtf8 ("Compressão  Canal ") + juce::String (l + 1), "Efeitos", Kind::LayerCompression, l, liveSlot,
                      layerParameter ("comp", l), -1);

    struct LayerRow { const char* name; const char* category; const char* stem; };
    static const LayerRow layerRows[] = {
        { "Liga / desliga", "Mixer", "on" }, { "Mute", "Mixer", "mute" }, { "Solo", "Mixer", "solo" },
        { "Oitava", "Instrumentos", "oct" }, { "Transpose", "Instrumentos", "transp" },
        { "Attack", "Instrumentos", "attack" }, { "Release", "Instrumentos", "release" },
        { "EQ grave", "Efeitos", "eqLow" }, { "EQ medio", "Efeitos", "eqMid" }, { "EQ agudo", "Efeitos", "eqHigh" },
        { "Rotary modo", "Efeitos", "rotMode" }, { "Rotary intensidade", "Efeitos", "rotAmt" }, { "Delay", "Efeitos", "dly" },
    };

    // The limit 13 is the length of layerRows and must change with it. The table index travels as
    // the row's ordinal, which tells apart the 13 rows of a layer that otherwise share the same
    // kind and value. With 14 layers this adds 182 rows.
    for (int l = 0; l < 14; ++l)
        for (int r = 0; r < 13; ++r)
            parameterRow (juce::String (layerRows[r].name) + "  Canal " + juce::String (l + 1), layerRows[r].category,
                          Kind::Parameter, l, liveSlot, layerParameter (layerRows[r].stem, l), r);

    // Unlike the layer rows, which are listed unbound without an engine, these two are left out
    // altogether.
    if (live != nullptr)
    {
        const auto global = liveParameters.find ("gtransp");
        const auto ret = liveParameters.find ("rvbreturn");
        parameterRow ("Transpose global", "Instrumentos", Kind::Parameter, -1, liveSlot,
                      global != liveParameters.end() ? global->second : nullptr, -1);
        parameterRow ("Retorno de reverb", "Efeitos", Kind::Parameter, -1, liveSlot,
                      ret != liveParameters.end() ? ret->second : nullptr, -1);
    }

    auto* masterProcessorPointer = targets.masterProcessor();
    // The master volume is taken to be the first parameter of the master processor. A missing
    // processor or one without parameters passes null, which still lists the row.
    parameterRow ("Volume Master", "Mixer", Kind::MasterVolume, -1, targetSlotMaster,
                  masterProcessorPointer != nullptr && ! masterProcessorPointer->getParameters().isEmpty()
                      ? masterProcessorPointer->getParameters()[0] : nullptr, -1);

    if (auto* synth = targets.padSynthProcessor())
    {
        const auto& parameters = synth->getParameters();

        for (int i = 0; i < parameters.size(); ++i)
        {
            const auto id = stableParameterId (parameters[i]);

            // Only parameters whose id begins with padMacro, in either case, are offered. The
            // row's value is the parameter's index in the whole list, not a count of macros.
            if (id.startsWithIgnoreCase ("padMacro"))
                parameterRow (parameters[i]->getName (80), "Macros", Kind::Parameter, i, targetSlotPadSynth, parameters[i], -1);
        }
    }

    actionRow ("PANIC", "Transporte", Kind::Panic, -1, { actionPanic, -1 });
    actionRow (mappingUtf8 ("Próxima cena"), mappingUtf8 ("Live / Sessão"), Kind::NextScene, -1, { actionNextScene, -1 });
    actionRow ("Cena anterior", mappingUtf8 ("Live / Sessão"), Kind::PreviousScene, -1, { actionPreviousScene, -1 });

    for (int j = 0; j < 10; ++j)
    {
        juce::String name;

        if (liveScenes != nullptr)
            name = liveScenes->cenas[(size_t) j].name.trim();

        // A blank scene name, or no scenes at all, falls back to the position, so j = 0 reads
        // "Cena 1".
        actionRow ("Carregar  " + (name.isNotEmpty() ? name : "Cena " + juce::String (j + 1)), mappingUtf8 ("Live / Sessão"),
                   Kind::LoadScene, j, { actionScene, j });
    }

    actionRow ("Tap tempo", "Transporte", Kind::TapTempo, -1, { actionTapTempo, -1 });
    actionRow ("Alternar sustain", "Transporte", Kind::SustainToggle, -1, { actionGlobalSustain, -1 });

    for (int i = 0; i < 14; ++i)
        actionRow (nomeDaAcaoDeNota ({ actionMixer, i }), "Mixer", Kind::MixerAction, i, { actionMixer, i });

    for (int i : { 100, 101 })
        actionRow (nomeDaAcaoDeNota ({ actionMixer, i }), "Mixer", Kind::MixerAction, i, { actionMixer, i });

    // Inserts are read at j + 2 and their action argument is 202 + j, that is 200 plus the insert
    // number: j = 5 reads insert 7 and uses 207. Positions with no plugin, or with a nameless one,
    // get no row, so this part of the list changes with what is loaded.
    if (auto* engine = liveSlot >= 0 ? targets.slotEngine (liveSlot) : nullptr)
    {
        for (int j = 0; j < 56; ++j)
        {
            juce::AudioProcessor* plugin = nullptr;
            juce::String identity;
            engine->readInsert (j + 2, plugin, identity);

            if (plugin == nullptr || plugin->getName().isEmpty())
                continue;

            actionRow (nomeDaAcaoDeNota ({ actionMixer, 202 + j }) + "  (" + plugin->getName() + ")", "Efeitos",
                       Kind::MixerAction, 202 + j, { actionMixer, 202 + j });
        }
    }

    // The drawn Stage 4's controls: a continuous control is the live engine's panel parameter with that code, every
    // other way of driving a control (press, SHIFT, a step of an endless dial) a panel action.
    for (const auto& target : belvarion::nord::panelmap::targets())
    {
        const auto name = belvarion::nord::panelmap::displayName (target);
        const auto category = nordPanelRowCategory (target.id);

        if (target.mode == 0)
        {
            // Stays null when there is no live engine or no parameter carries this code; the
            // control is still listed, without a binding. The code is also passed as the row's
            // ordinal.
            juce::AudioProcessorParameter* parameter = nullptr;

            if (live != nullptr)
                for (auto* p : live->nordPanelParameters)
                    if (p != nullptr && p->getCode() == target.code)
                        parameter = p;

            parameterRow (name, category, Kind::Parameter, -1, liveSlot, parameter, target.code);
        }
        else
        {
            // Packs the control's code and its way of being driven into one argument: code 42
            // gives 42 in mode 1 and 2042 in mode 3. The results stay distinct as long as codes
            // are below 1000.
            const int arg = target.code + 1000 * (target.mode - 1);
            actionRow (name, category, Kind::NordControl, arg, { actionNordPanel, arg });
        }
    }

    // Every stored mapping no row claimed is listed on its own.
    std::vector<std::pair<ControllerKey, PersistedCCTarget>> stored;

    {
        // The map is copied under the lock and walked afterwards, so resolving processors and
        // reading parameter names below don't hold up other users of the map.
        const juce::ScopedLock mapLock (st.midiMapLock);
        stored.assign (st.controllerMap.begin(), st.controllerMap.end());
    }

    for (const auto& [key, target] : stored)
    {
        // Both key and target must be exactly equal here, a stricter test than the sameTarget
        // match used for claiming. It works because claimed holds copies taken from the map
        // itself.
        const bool isClaimed = std::any_of (claimed.begin(), claimed.end(), [&] (const auto& c)
        {
            return c.first.exactlyEqual (key) && persistedTargetsExactlyEqual (c.second, target);
        });

        if (isClaimed)
            continue;

        juce::String current;
        // current receives the identity of the processor now in that place. A processor without an
        // identity counts as unavailable too, since the stored identity would have nothing to be
        // checked against.
        auto* processor = targets.resolveCurrentMidiMappingProcessor (target.slot, target.insert, current);
        const bool unavailable = processor == nullptr || current.isEmpty();
        int index = -1;
        bool resolves = false;

        if (processor != nullptr)
        {
            const auto& parameters = processor->getParameters();

            // The master is always its first parameter, as in its own row above; other targets are
            // found again by stored id and name, so a change in parameter order doesn't lose them.
            if (target.slot == targetSlotMaster && target.insert < 0)
                index = parameters.isEmpty() ? -1 : 0;
            else
                index = resolveParameterIndex (parameters, target.id, target.name);

            resolves = index >= 0 && index < parameters.size();
        }

        Command row;
        row.kind = Kind::Parameter;
        row.slotIndex = target.slot;
        row.insertIndex = target.insert;
        // The current index when the parameter was found, otherwise the stored one, so that a
        // pending mapping keeps its details on the row.
        row.parameterIndex = resolves ? index : target.param;
        row.processorIdentity = current;

        if (resolves)
        {
            auto* parameter = processor->getParameters()[index];
            row.parameterName = parameter->getName (32);
            row.parameterId = stableParameterId (parameter);
        }
        else
        {
            row.parameterName = target.name;
            row.parameterId = target.id;
        }

        // A mapping stored without an identity is old; one stored with a different identity has
        // had its processor replaced. Both need an available processor to compare with, so at most
        // one of unavailable, oldMap and identityChanged is true.
        const bool oldMap = ! unavailable && target.pluginId.isEmpty();
        const bool identityChanged = ! unavailable && ! oldMap && target.pluginId != current;

        // The order decides the label when several conditions hold: a mapping whose processor
        // changed and whose parameter is also missing is listed under revalidation, not as
        // pending. Only the last branch can use the processor and the current parameter name
        // freely.
        if (unavailable)
        {
            row.label = "Mapa pendente (motor indisponivel)  - " + target.name;
            row.category = "Mapas pendentes";
        }
        else if (identityChanged)
        {
            row.label = "Revalidar identidade  - " + target.name;
            row.category = "Revalidar mapas";
        }
        else if (oldMap)
        {
            row.label = "Revalidar mapa antigo  - " + target.name;
            row.category = "Revalidar mapas";
        }
        else if (! resolves)
        {
            row.label = mappingUtf8 ("Mapa pendente (parâmetro não encontrado)  - ") + target.name;
            row.category = "Mapas pendentes";
        }
        else
        {
            row.label = processor->getName() + "  -  " + row.parameterName;
            row.category = target.insert >= 0 ? "Plugins / Inserts"
                                              : (target.pluginId.startsWith ("hosted:v2:") ? "Plugins externos" : "Outros controles");
        }

        bindFromKey (row, key);
        attachStored (row, key, target);
        // Set only if the parameter was found again. A row can therefore stand in the revalidation
        // category without this flag, when its parameter no longer resolves.
        row.needsRevalidation = (identityChanged || oldMap) && resolves && current.isNotEmpty();
        rows.add (row);
    }

    return rows;
}

//==============================================================================
juce::String MainComponent::describeCCTarget (const BelvarionMidiMapping::PersistedCCTarget& target)
{
    using namespace BelvarionMidiMapping;
    auto& targets = midiSide->targets();

    // Shared by the two pad targets. It returns whether revalidation is needed and hands the name
    // back through base: the stored name, replaced by the parameter's current one when it can be
    // found. The name is updated even if the identities differ, so the suffix and not the name
    // tells the user about a mismatch.
    auto padLike = [&] (juce::AudioProcessor* processor, const juce::String& identity, int nameLength, juce::String& base)
    {
        base = target.name;
        const bool needsRevalidation = processor == nullptr || target.pluginId.isEmpty() || target.pluginId != identity;

        if (processor != nullptr)
        {
            const auto& parameters = processor->getParameters();
            const int i = resolveParameterIndex (parameters, target.id, target.name);

            if (i >= 0 && i < parameters.size())
                base = parameters[i]->getName (nameLength);
        }

        return needsRevalidation;
    };

    switch (target.slot)
    {
        case targetSlotPadSynth:
        {
            juce::String base;
            const bool revalidate = padLike (targets.padSynthProcessor(), padSynthIdentity(), 64, base);
            return (base.isEmpty() ? juce::String ("PAD Engine") : base) + (revalidate ? "  - revalidar" : "");
        }

        case targetSlotContinuousPad:
        {
            juce::String base;
            const bool revalidate = padLike (targets.continuousPadProcessor(), continuousPadIdentity(), 32, base);

            if (base.isEmpty())
                return "Pad";

            // The prefix is added only when the name lacks it: "Volume" becomes "Pad  Volume",
            // while "Pad Cutoff" stays as it is.
            return (base.startsWithIgnoreCase ("Pad") ? base : "Pad  " + base) + (revalidate ? "  - revalidar" : "");
        }

        case targetSlotMaster:
            // The master's parameter isn't looked up; the processor must exist and the stored
            // identity must equal the current master identity.
            return targets.masterProcessor() != nullptr && target.pluginId == masterProcessorIdentity()
                       ? juce::String ("Master") : juce::String ("Master  - revalidar mapa antigo");

        default:
            break;
    }

    // The named targets have returned by now, so a number outside the slots is unknown and gives
    // an empty description.
    if (target.slot < 0 || target.slot >= MappingTargetDirectory::numSlots)
        return {};

    juce::String current;
    auto* processor = targets.resolveCurrentMidiMappingProcessor (target.slot, target.insert, current);
    auto base = target.name;
    bool liveTarget = false;

    // Stricter than padLike: unless both identities are present and equal, the parameter isn't
    // looked up and the stored name is kept, because a name match in a different plugin would
    // describe the wrong control.
    if (processor != nullptr && current.isNotEmpty() && target.pluginId.isNotEmpty() && current == target.pluginId)
    {
        const auto& parameters = processor->getParameters();
        const int i = resolveParameterIndex (parameters, target.id, target.name);

        if (i >= 0 && i < parameters.size())
        {
            liveTarget = true;
            base = parameters[i]->getName (32);
        }
    }

    if (base.isEmpty())
        base = "Parametro";

    // Returning here also protects the last line, which uses the processor: liveTarget is true
    // only when the processor was not null.
    if (! liveTarget)
        return base + "  - revalidar / alvo pendente";

    // A target inside an insert is prefixed with the plugin's name, since different plugins often
    // share parameter names.
    return target.insert < 0 ? base : processor->getName() + "  " + base;
}

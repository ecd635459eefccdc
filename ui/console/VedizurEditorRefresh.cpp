// The console re-reads the engine after every change notice and rewrites what its strips and master section show.

#include "ui/console/VedizurEditor.h"

#include "dsp/MasterProcessor.h"
#include "engine/state/VedizurProcessor.h"
#include "ui/look/BelvarionArtwork.h"
#include "ui/look/LevelMeter.h"
#include "ui/plugins/PluginWindows.h"

namespace
{
    // Copies engine state into the console's controls after a change notice. A notice from the
    // plug-in list or the master section updates just that part; other sources lead to
    // refreshFromProcessor, which settles the selection, works out which layers a stage program
    // hides, updates the 14 strips and then the master controls. Strips report layout changes
    // through a shared flag, so the console is laid out once at the end. Controls are mostly set
    // without notification, so that showing a value does not write it back. Strings shared with
    // the engine are copied under its locks.
    juce::String readUnderNames (const VedizurProcessor& engine, const juce::String& field)
    {
        const juce::ScopedLock names (engine.namesLock);
        return field;
    }

    // A program is shown through its base layer, and its other members are hidden. With base 2 and
    // mask 0x1c (layers 2, 3 and 4), layers 3 and 4 are hidden while 2 stays visible. The range
    // test comes before the shift, so a negative or oversized index never reaches it.
    bool programHidesLayer (const VedizurProcessor& engine, int layer)
    {
        const auto& session = engine.nordSession;
        return session.active && layer != session.baseLayer && juce::isPositiveAndBelow (layer, 14)
               && (session.ownedLayerMask & (1u << layer)) != 0;
    }

    // 0x3fff keeps the low 14 bits, one for each layer, so bits above them do not count as
    // members.
    bool sessionHasMembers (const VedizurProcessor& engine)
    {
        return engine.nordSession.active && (engine.nordSession.ownedLayerMask & 0x3fffu) != 0;
    }
}

//==============================================================================
void VedizurEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (auto* known = engine.hostHooks.knownPluginList(); known != nullptr && source == known)
    {
        refreshPluginCatalogPreservingSelection();
        return;
    }

    if (master != nullptr && source == master)
    {
        // The flag is up while the controls are being set from the master, and comes down before
        // the labels and colours are redone.
        updatingMaster = true;
        masterFader.setValue (master->getMasterDbParameter().get(), juce::dontSendNotification);
        masterAutoEqButton.setToggleState (master->autoEqEnabled.load(), juce::dontSendNotification);
        masterPunchButton.setToggleState (master->punchEnabled.load(), juce::dontSendNotification);
        updatingMaster = false;
        masterFader.setColour (juce::Slider::textBoxTextColourId, belvarion::console::masterLevelColour (masterFader.getValue()));
        masterFader.repaint();
        // Has to follow the two toggle updates, because the ON and OFF texts are read back from
        // the buttons.
        refreshMasterUtilityLabels();
        return;
    }

    refreshFromProcessor();
    resumeNordEntryOnceLoaded();
}

// Packs the visible layers to the front in ascending order. A layer's position in this list, not
// its index, gives the channel number that updateStrip shows.
VisibleMixerChannels VedizurEditor::buildVisibleMixerChannels() const
{
    VisibleMixerChannels v;

    for (int i = 0; i < 14; ++i)
        if (! programHidesLayer (engine, i))
            v.layers[(size_t) v.count++] = i;

    return v;
}

// Sends a hidden member to the base layer that stands for it on screen; other indices, including
// ones out of range, come back unchanged.
int VedizurEditor::mapHiddenProgramLayer (int layer) const
{
    return programHidesLayer (engine, layer) ? engine.nordSession.baseLayer : layer;
}

bool VedizurEditor::isLayerOccupied (int layer) const
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return false;

    if (readUnderNames (engine, engine.layers[(size_t) layer].timbre).isNotEmpty()
        || engine.layers[(size_t) layer].instrument != nullptr)
        return true;

    // A program's base counts as occupied even when its own timbre is empty and it has no plug-in,
    // since it stands for the members.
    return sessionHasMembers (engine) && engine.nordSession.baseLayer == layer;
}

// Applies the same conditions as the editable flag in updateStrip, so the two should change
// together. The plug-in is recognised by its stored name, not by its instance, and the pad test is
// asked last.
bool VedizurEditor::layerHasOwnEditor (int layer) const
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return false;

    const auto i = (size_t) layer;
    const bool hasPlugin = readUnderNames (engine, engine.layers[i].vstName).isNotEmpty();
    const bool inProgram = engine.nordSession.active && (engine.nordSession.ownedLayerMask & (1u << layer)) != 0;

    if (engine.solmeaOrgan[i].load() || engine.soundFont[i].load() || engine.nordActive[i].load() || hasPlugin || inProgram)
        return true;

    return engine.isLayerPadOrAmbience (layer);
}

//==============================================================================
void VedizurEditor::refreshFromProcessor()
{
    // Raised for the whole of the control updates and lowered before resized, so the layout pass
    // runs with the flag already down.
    refreshing = true;

    // 1. An organ editor whose layer no longer plays the organ.
    closeSolmeaOrganEditorIfLayerLeft();
    // Runs before the strips are updated, so a page whose layer has become empty is gone before
    // its strip is redrawn.
    closeZoneEditorIfLayerLeft();

    // 2. Catalogue.
    if (engine.entries.size() != populatedEntryCount)
        populateCombos();

    // 3. Selection.
    if (juce::isPositiveAndBelow (selectedStrip, 14))
    {
        // A selected strip that a program has just hidden hands the selection to the base layer,
        // and the engine's own selected layer is moved along with it.
        if (programHidesLayer (engine, selectedStrip))
        {
            selectedStrip = engine.nordSession.baseLayer;
            engine.selectedLayer.exchange (juce::jlimit (-1, 13, selectedStrip));
        }
    }
    else
    {
        // With no valid strip selected, the engine's choice is tried first, then the first visible
        // layer with content, and finally strip 0. A choice that falls on a hidden member is
        // mapped to the base before it is accepted.
        int c = engine.selectedLayer.load();

        if (juce::isPositiveAndBelow (c, 14) && programHidesLayer (engine, c))
            c = engine.nordSession.baseLayer;

        if (! juce::isPositiveAndBelow (c, 14))
        {
            for (int i = 0; i < 14; ++i)
            {
                if (programHidesLayer (engine, i))
                    continue;

                const bool content = readUnderNames (engine, engine.layers[(size_t) i].timbre).isNotEmpty()
                                     || engine.layers[(size_t) i].instrument != nullptr || engine.solmeaOrgan[(size_t) i].load();

                // A base layer without content of its own still qualifies, because its members
                // sound through that strip.
                if (content || (sessionHasMembers (engine) && engine.nordSession.baseLayer == i))
                {
                    c = i;
                    break;
                }
            }
        }

        selectedStrip = juce::isPositiveAndBelow (c, 14) ? c : 0;
        engine.selectedLayer.exchange (std::min (selectedStrip, 13));
    }

    // 4. Hidden layers.
    bool layoutChanged = false;
    uint32_t hidden = 0;

    // The members without the base: mask 0x1c with base 2 gives 0x18, layers 3 and 4. The base is
    // clamped first because shifting by a negative count is undefined.
    if (engine.nordSession.active)
        hidden = engine.nordSession.ownedLayerMask & 0x3fffu & ~(1u << juce::jlimit (0, 13, engine.nordSession.baseLayer));

    // Comparing with the mask of the last refresh limits the relayout to the moments when the set
    // of hidden layers changes.
    if (hidden != hiddenProgramLayers)
    {
        hiddenProgramLayers = hidden;
        layoutChanged = true;
    }

    // 5. The visible list and the device list, once for all strips; 6. each strip.
    const auto visible = buildVisibleMixerChannels();
    // The device list is fetched once and handed to every strip, so they all offer the same
    // devices in one pass; without a provider the list is empty.
    const auto devices = midiInputDevices ? midiInputDevices() : juce::Array<juce::MidiDeviceInfo>();

    for (int i = 0; i < 14; ++i)
        updateStrip (i, visible, devices, layoutChanged);

    // 7. Sub-editors that lost their layer close with the picker.

    // 8. Master effect boxes.
    for (int s = 0; s < 2; ++s)
    {
        juce::String wanted;

        // A pending plug-in takes precedence over the loaded one, so the box shows what is coming
        // while the old instance still sits in the slot.
        if (juce::PluginDescription pending; engine.getPendingInsertDescription (s, pending))
            wanted = pending.createIdentifierString();
        else if (auto* plugin = engine.insertPlugins[(size_t) s].get())
            wanted = plugin->getPluginDescription().createIdentifierString();

        // Id 1 is the no-effect entry and is kept when the wanted plug-in is not listed. Effect
        // index 0 has id 2.
        int id = 1;

        if (wanted.isNotEmpty())
            for (int i = 0; i < effectPlugins.size(); ++i)
                if (effectPlugins.getReference (i).createIdentifierString() == wanted)
                {
                    id = i + 2;
                    break;
                }

        masterFxBoxes[(size_t) s].setSelectedId (id, juce::dontSendNotification);
        // Only a loaded instance enables the open button; a pending plug-in is named in the box
        // but has no editor to open yet.
        const bool holds = engine.insertPlugins[(size_t) s] != nullptr;
        masterFxOpenButtons[(size_t) s].setEnabled (holds);
        masterFxOpenButtons[(size_t) s].setVisible (holds);
    }

    // 9. Routes and the reverb machine.
    refreshInsertRouteButtons();
    // ComboBox reserves id 0 for no selection, so machine -1 leaves the box unselected and machine
    // 0 selects id 1.
    reverbMachineBox.setSelectedId (std::max (-1, engine.getReverbMachine()) + 1, juce::dontSendNotification);

    // 10. Layout and repaint.
    refreshing = false;

    // A single layout for all strips, after the last of them has had its chance to set the flag.
    if (layoutChanged)
        resized();

    repaint();

    // 11. Status line and add buttons; the open picker's running downloads shown again.
    updateStatusLine();
    applyPickerDownloadState();
}

// Reads the layer once into locals, then derives the controls from them, so the parts of the strip
// agree with each other. The layoutChanged argument is only ever raised here, never lowered,
// because an earlier strip may already have asked for a layout.
void VedizurEditor::updateStrip (int i, const VisibleMixerChannels& visible, const juce::Array<juce::MidiDeviceInfo>& devices,
                                 bool& layoutChanged)
{
    auto& s = strips[(size_t) i];
    auto& layer = engine.layers[(size_t) i];
    const auto idx = (size_t) i;

    // a. Reads.
    juce::String timbre, lib, pluginName, sfPath, nordPath, nordEntry, boundDevice, boundName;
    {
        // The names are copied under one lock and the MIDI binding under another, taken one after
        // the other and never together. Everything below works on the copies without holding
        // either.
        const juce::ScopedLock names (engine.namesLock);
        timbre = layer.timbre;
        lib = layer.lib;
        pluginName = layer.vstName;
        sfPath = engine.sfPath[idx];
        nordPath = engine.nordPath[idx];
        nordEntry = engine.nordSubpath[idx];
    }
    {
        const juce::ScopedLock zone (engine.zoneLock);
        boundDevice = engine.midiDev[idx];
        boundName = engine.midiDevName[idx];
    }

    const bool organ = engine.solmeaOrgan[idx].load();
    const bool soundFont = engine.soundFont[idx].load();
    const bool nord = engine.nordActive[idx].load();
    const bool organLike = engine.organLike[idx];
    const auto& session = engine.nordSession;
    const bool isProgramBase = sessionHasMembers (engine) && session.baseLayer == i;
    const bool inProgram = session.active && (session.ownedLayerMask & (1u << i)) != 0;
    const bool hasPlugin = pluginName.isNotEmpty();
    // Drives the visibility of most of the strip. A program base counts as content even when its
    // own timbre is empty, otherwise the strip that represents the program would look free.
    const bool hasContent = nord || isProgramBase || timbre.isNotEmpty() || hasPlugin || organ || soundFont;
    const bool editable = (organ || soundFont || nord || hasPlugin || inProgram) ? true : engine.isLayerPadOrAmbience (i);
    juce::PluginDescription pendingInstrument;
    const bool instrumentPending = engine.getPendingInstrumentDescription (i, pendingInstrument);

    // Each refresh drops the plug-in window of a layer that no longer holds an instance.
    if (layer.instrument == nullptr)
        instrumentWindows[idx].reset();

    // b. and c. Instrument box selection and text.
    int selected = 1;
    bool overrideText = false;

    auto instrumentIndexOf = [this] (const juce::String& identifier)
    {
        for (int k = 0; k < instrumentPlugins.size(); ++k)
            if (instrumentPlugins.getReference (k).createIdentifierString() == identifier)
                return k;

        return -1;
    };

    // Tested first so that a plug-in still loading is shown in place of what the layer held
    // before. If its identifier is not in the list, the box falls back to id 1.
    if (instrumentPending)
    {
        const int k = instrumentIndexOf (pendingInstrument.createIdentifierString());
        selected = k >= 0 ? 500000 + k : 1;
    }
    else if (organ)
        selected = 400000 + juce::jlimit (0, 3, engine.organFamily[idx]);
    else if (soundFont && ! isProgramBase)
    {
        // Its entry of the folder listing; a file outside the listing keeps no id and shows its name.
        selected = 0;

        for (int k = 0; k < soundFontFiles.size(); ++k)
            if (soundFontFiles.getReference (k).getFullPathName() == sfPath)
            {
                selected = 450000 + k;
                break;
            }

        overrideText = selected == 0;
    }
    else if (hasPlugin && layer.instrument != nullptr)
    {
        const int k = instrumentIndexOf (layer.instrument->getPluginDescription().createIdentifierString());
        selected = k >= 0 ? 500000 + k : 1;
    }
    else if (isProgramBase || nord || soundFont)
    {
        selected = 0;
        overrideText = true;
    }
    else if (timbre.isNotEmpty())
    {
        selected = 1;

        for (int k = 0; k < engine.entries.size(); ++k)
        {
            const auto& entry = engine.entries.getReference (k);

            // The stored timbre may be the raw entry name or its pretty label, so both are
            // compared. The library is used to tell equal names apart, but only when one is
            // stored. The first match ends the search: entry 3 gives id 5.
            if ((VedizurProcessor::prettyLabel (entry.name) == timbre || entry.name == timbre)
                && (lib.isEmpty() || entry.library == lib))
            {
                if (VedizurProcessor::isSampleVedizuRelectableInPicker (entry, legacyPianoFilter))
                    selected = k + 2;
                else
                {
                    // An entry that the picker would not offer has no item to select, so its name
                    // is shown as text instead.
                    selected = 0;
                    overrideText = true;
                }

                break;
            }
        }
    }

    s.instrumentBox.setSelectedId (selected, juce::dontSendNotification);

    // Comes after the id is set, because selecting an id also rewrites the box's text and would
    // replace the name put here.
    if (overrideText || ((nord || soundFont) && timbre.isNotEmpty()))
        s.instrumentBox.setText (VedizurProcessor::prettyLabel (timbre), juce::dontSendNotification);

    // A SoundFont built again at the device's new rate is silent until it lands: the channel says that it is loading,
    // in the amber of the loads, as a channel a sound is loading into does.
    if (engine.isSoundFontRebuilding (i))
    {
        s.instrumentBox.setText (belvarion::console::loadingChannelText ({}), juce::dontSendNotification);
        s.instrumentBox.setTooltip (belvarion::console::loadingChannelText (engine.layerLoadingName (i)));
        s.instrumentBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffe0a83au));
    }
    else if (s.instrumentBox.isColourSpecified (juce::ComboBox::textColourId))
    {
        s.instrumentBox.setTooltip ({});
        s.instrumentBox.removeColour (juce::ComboBox::textColourId);
    }

    // d. Picture.
    const int previousKind = s.glyph.kind;
    const bool previousActive = s.glyph.active;
    const auto previousName = s.glyph.name;

    // The program base is tested before the plug-in, so the strip takes the program's picture even
    // if that layer also has a plug-in. The badge below tests them the other way round.
    if (isProgramBase)
        s.glyph.kind = 9;
    else if (hasPlugin)
        s.glyph.kind = pluginName.toLowerCase().contains ("kontakt") ? 10 : 11;
    else if (nord && ! BelvarionArtwork::isElectricPiano (timbre) && timbre.containsIgnoreCase ("piano"))
        s.glyph.kind = 9;
    else
        s.glyph.kind = TimbreGlyph::kindForName (timbre);

    s.glyph.active = hasContent;
    s.glyph.name = hasPlugin ? pluginName : timbre;

    if (s.glyph.kind != previousKind || s.glyph.active != previousActive || s.glyph.name != previousName)
        s.glyph.repaint();

    // e. Badge.
    juce::String badge;

    // The first match decides. Program members are labelled as stage sounds unless they play the
    // organ, and a plug-in name outranks every other kind.
    if (hasPlugin)
        badge = "PLUGIN";
    else if (isProgramBase)
        badge = "STAGE";
    else if (nord || inProgram)
        badge = organ ? juce::String::fromUTF8 ("\xc3\x93RG\xc3\x83O") : juce::String ("STAGE");
    else if (soundFont)
        badge = belvarion::console::badgeText (lib);
    else if (hasContent)
        badge = belvarion::console::badgeText (categoryTitleFor (timbre));

    s.categoryLabel.setText (badge, juce::dontSendNotification);

    // f. MIDI input: the items and the devices they bind, kept for the choice handler.
    const auto items = belvarion::console::midiInputItems (devices, boundDevice, boundName);
    // The kept items and the box are refilled from the same result, so the ids a user can choose
    // always have a matching device entry for the handler.
    s.midiInputItems = items.items;
    s.midiInputBox.clear (juce::dontSendNotification);

    for (auto& item : items.items)
        s.midiInputBox.addItem (item.text, item.id);

    s.midiInputBox.setSelectedId (items.selectedId, juce::dontSendNotification);
    s.midiInputBox.setEnabled (true);
    s.midiInputBox.setVisible (true);

    // g. Listen channel.
    s.midiChannelBox.setSelectedId (juce::jlimit (0, 16, engine.midiCh[idx].load()) + 1, juce::dontSendNotification);
    s.midiChannelBox.setEnabled (true);
    s.midiChannelBox.setVisible (true);

    // h. Zone.
    const int lo = engine.noteLo[idx].load(), hi = engine.noteHi[idx].load();
    const int zoneId = belvarion::console::zoneIdForRange (lo, hi);

    // Id 90 stands for a range that no preset covers. Its item is added the first time and renamed
    // afterwards, because a second item with the same id would be ambiguous. It must exist before
    // the id is selected below.
    if (zoneId == 90)
    {
        const auto text = belvarion::console::customZoneText (lo, hi);

        if (s.zoneBox.indexOfItemId (90) >= 0)
            s.zoneBox.changeItemText (90, text);
        else
            s.zoneBox.addItem (text, 90);
    }

    s.zoneBox.setSelectedId (zoneId, juce::dontSendNotification);
    s.zoneBox.setEnabled (true);
    s.zoneBox.setVisible (true);

    // i. Name.
    const int position = visible.indexOf (i);

    // Numbers follow the visible list: with layers 3 and 4 hidden, layer 5 is at position 3 and
    // reads "Canal 4". Hidden strips have no position and keep their old text, as do all strips in
    // the desktop grid.
    if (position >= 0 && ! desktopGridActive)
        s.nameLabel.setText ("Canal " + juce::String (position + 1), juce::dontSendNotification);

    s.nameLabel.setVisible (true);
    s.nameLabel.setColour (juce::Label::textColourId, i == selectedStrip ? juce::Colours::white : juce::Colour (0xffa3a1adu));

    // j. Knob colours.
    const auto colour = categoryColourFor (i);

    for (auto& knob : s.toneKnobs)
        knob.setColour (juce::Slider::rotarySliderFillColourId, colour);

    // k. Visibility by content.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &s.glyph, &s.categoryLabel, &s.levelReadout, &s.instrumentBox, &s.transposeKnob, &s.transposeLabel,
             &s.muteButton, &s.soloButton, &s.powerButton, &s.autoEqButton, &s.tonePageButton, &s.rotaryModeBox })
        c->setVisible (hasContent);

    for (int t = 0; t < 9; ++t)
    {
        s.toneKnobs[(size_t) t].setVisible (hasContent);
        s.toneLabels[(size_t) t].setVisible (hasContent);
    }

    // A fader that the layout gave no area stays hidden even when the strip has content.
    s.fader.setVisible (hasContent && ! s.fader.getBounds().isEmpty());
    updateTonePageVisibility (i);

    // l. Open button.
    s.openButton.setButtonText (nord || inProgram ? juce::String ("Stage")
                                : organ ? juce::String::fromUTF8 ("\xc3\x93rg\xc3\xa3o")
                                : soundFont ? juce::String ("SF2")
                                : engine.isLayerPadOrAmbience (i) ? juce::String ("Editar") : juce::String ("Abrir"));
    s.openButton.setVisible (hasContent);
    s.openButton.setEnabled (editable);

    // m. Source button.
    juce::String source;

    if (hasPlugin)
        source = pluginName;
    else if (isProgramBase)
        source = "Nord Stage 4";
    else if (inProgram && organ)
        source = "Nord Stage 4 Organ";
    else if (organ)
        source = "Solmea Organ";
    else if (nord || soundFont)
        source = lib;
    else if (hasContent)
        source = juce::String::fromUTF8 ("Nativo \xc2\xb7 ") + (lib.isNotEmpty() ? lib : juce::String ("Solmea Live"));

    s.sourceButton.setButtonText (source);
    s.sourceButton.setTooltip (source);

    // n. Chrome by content.
    s.zoneEditButton.setVisible (hasContent);
    s.sourceButton.setVisible (hasContent);
    s.clearButton.setVisible (hasContent);

    if (s.meter != nullptr)
        s.meter->setVisible (hasContent);

    s.activityBar.setVisible (hasContent);
    s.addButton.setVisible (! hasContent);

    // o. Layout flags.
    if (s.shownHasContent != hasContent || s.shownOrganLike != organLike || s.shownEditable != editable)
    {
        s.shownHasContent = hasContent;
        s.shownOrganLike = organLike;
        s.shownEditable = editable;
        layoutChanged = true;
    }
}

// Shares the knobs between two pages. The first holds compressor, reverb and delay, plus rotary
// for organ-like layers and attack and release for simple samples; the second holds low, mid and
// high. Everything stays hidden without a timbre or an instance, so a program base that has
// neither shows no tone knobs although its strip has content.
void VedizurEditor::updateTonePageVisibility (int layer)
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return;

    auto& s = strips[(size_t) layer];
    const auto i = (size_t) layer;
    const bool hasSound = readUnderNames (engine, engine.layers[i].timbre).isNotEmpty() || engine.layers[i].instrument != nullptr;
    const bool page = s.tonePage;
    const bool organLike = engine.organLike[i];
    // True when no plug-in, organ, SoundFont or stage sound plays the layer; attack and release
    // are offered in that case alone.
    const bool simpleSample = engine.layers[i].instrument == nullptr && ! engine.solmeaOrgan[i].load()
                              && ! engine.soundFont[i].load() && ! engine.nordActive[i].load();

    auto show = [&s] (int knob, bool visible)
    {
        s.toneKnobs[(size_t) knob].setVisible (visible);
        s.toneLabels[(size_t) knob].setVisible (visible);
    };

    for (int k : { comp, reverb, delay })
        show (k, hasSound && ! page);

    show (rotary, hasSound && ! page && organLike);
    s.rotaryModeBox.setVisible (hasSound && ! page && organLike);
    show (attack, hasSound && ! page && simpleSample);
    show (release, hasSound && ! page && simpleSample);

    for (int k : { low, mid, high })
        show (k, hasSound && page);

    s.tonePageButton.setVisible (hasSound);
    // The button names the page that a press leads to, not the one on screen: the first page shows
    // "EQ", and the EQ page shows "Efeitos" in the desktop grid or "ENV" elsewhere.
    s.tonePageButton.setButtonText (! page ? juce::String ("EQ") : desktopGridActive ? juce::String ("Efeitos") : juce::String ("ENV"));
}

// Picks one message by urgency: a load in progress hides an earlier failure, a failure hides the
// state of the library, and "Pronto" is left when nothing else applies.
void VedizurEditor::updateStatusLine()
{
    bool anyContent = false;
    int failedLayer = -1;

    for (int i = 0; i < 14; ++i)
    {
        const auto idx = (size_t) i;

        if (readUnderNames (engine, engine.layers[idx].timbre).isNotEmpty() || engine.layers[idx].instrument != nullptr
            || engine.nordActive[idx].load())
            anyContent = true;

        // Keeps the lowest failed layer, so with failures on layers 2 and 5 the status line gives
        // the text of layer 2.
        if (failedLayer < 0 && engine.loadFailed[idx].load())
            failedLayer = i;
    }

    // An empty catalogue matters only while no layer has content. entriesReady then separates a
    // library that was read and found empty from one that is still being read.
    const bool libraryEmpty = engine.entries.isEmpty() && ! anyContent;
    const bool libraryMissing = libraryEmpty && engine.entriesReady;
    const int inFlight = engine.loadsInFlight->load();
    juce::String text;
    juce::Colour colour;

    if (inFlight > 0)
    {
        text = "Carregando timbre...";
        colour = juce::Colour (0xffe0a83au);
    }
    else if (failedLayer >= 0)
    {
        text = readUnderNames (engine, engine.loadFailureText[(size_t) failedLayer]);
        colour = juce::Colour (0xffd83a3au);
    }
    else if (libraryMissing)
    {
        text = juce::String::fromUTF8 ("Biblioteca n\xc3\xa3o instalada \xe2\x80\x94 abra Bibliotecas");
        colour = juce::Colour (0xffd83a3au);
    }
    else if (libraryEmpty)
    {
        text = "Lendo biblioteca...";
        colour = juce::Colour (0xffe0a83au);
    }
    else
    {
        text = "Pronto";
        colour = juce::Colour (0xff6fcf6fu);
    }

    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setTooltip (text);
    statusColour = colour;
    focusButton.setEnabled (anyContent);
    repaint (0, 0, getWidth(), 140);

    for (int i = 0; i < 14; ++i)
    {
        auto& b = strips[(size_t) i].addButton;
        juce::String label = "Adicionar";
        // The base tooltip is taken from the button's property on every pass. Reading the current
        // tooltip instead would carry an old loading or failure text over into the next state.
        auto tooltip = b.getProperties()["belvarionAddTip"].toString();
        auto fill = juce::Colours::transparentBlack;
        auto textColour = juce::Colour (0xffa3a1adu);

        // Outside the desktop grid a missing library takes over every add button, ahead of loads
        // and failures. In the grid this case is skipped, so strip 0 can reach "Escolher timbre"
        // below while idle strips keep "Adicionar".
        if (libraryMissing && ! desktopGridActive)
        {
            label = "Abrir bibliotecas";
            fill = juce::Colour (0xff5a1420u);
            textColour = juce::Colours::white;
        }
        else if (const auto loading = engine.layerLoadingName (i); loading.isNotEmpty())
        {
            // The empty channel a sound is loading into says so, in the amber of the loads, until it lands.
            label = belvarion::console::loadingChannelText ({});
            textColour = juce::Colour (0xffe0a83au);
            tooltip = belvarion::console::loadingChannelText (loading);
        }
        else if (engine.loadFailed[(size_t) i].load())
        {
            // The empty channel whose load failed says so itself, in every layout, until the next load or clear.
            label = juce::String::fromUTF8 ("Não carregou");
            textColour = juce::Colour (0xffd83a3au);
            tooltip = readUnderNames (engine, engine.loadFailureText[(size_t) i])
                      + juce::String::fromUTF8 (". Toque para escolher de novo.");
        }
        else if (i == 0 && (libraryMissing || ! anyContent))
        {
            label = "Escolher timbre";
            textColour = juce::Colours::white;
        }

        b.setButtonText (label);
        b.setTooltip (tooltip);
        b.setColour (juce::TextButton::buttonColourId, fill);
        b.setColour (juce::TextButton::textColourOffId, textColour);
    }
}

// The ON and OFF suffix appears only in the tall layout outside the grid, so this has to run again
// after a toggle or a change of height or layout for the texts to stay right.
void VedizurEditor::refreshMasterUtilityLabels()
{
    if (desktopGridActive)
    {
        masterAutoEqButton.setButtonText ("Auto EQ");
        masterPunchButton.setButtonText ("Peso");
    }
    else if (getHeight() > 379)
    {
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        masterAutoEqButton.setButtonText ("AUTO EQ" + dot + (masterAutoEqButton.getToggleState() ? "ON" : "OFF"));
        masterPunchButton.setButtonText ("PESO" + dot + (masterPunchButton.getToggleState() ? "ON" : "OFF"));
    }
    else
    {
        masterAutoEqButton.setButtonText ("EQ");
        masterPunchButton.setButtonText ("PESO");
    }
}

void VedizurEditor::refreshInsertRouteButtons()
{
    // A largest send under 0.0005 is treated as none, so a tiny remainder on a knob does not count
    // as a channel that is sending.
    const bool noSend = engine.getMaxLayerReverbSend() < 0.0005f;

    for (int s = 0; s < 2; ++s)
    {
        auto& b = masterFxRouteButtons[(size_t) s];
        const int route = engine.insertRoute[(size_t) s].load();
        bool send = route == 1;

        // Route 1 is a send, and -1 leaves the choice to the loaded plug-in's name. An empty slot
        // at -1 is shown as an insert, as is any other value.
        if (route == -1)
        {
            auto* plugin = engine.insertPlugins[(size_t) s].get();
            send = plugin != nullptr && plugin->getName().containsIgnoreCase ("bigsky");
        }

        // A send fed by no channel gets the red button and the longer tooltip. The other branch
        // sets every colour again, so the warning disappears as soon as one channel sends or the
        // route changes.
        const bool warning = send && noSend;
        b.setButtonText (send ? "ENV" : "INS");

        if (warning)
        {
            b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff5a1420u));
            b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
            b.setTooltip ("ENVIO: este plugin so recebe a dose do knob REVERB de cada canal, e NENHUM canal esta enviando -- "
                          "ele esta recebendo silencio. Clique para passar o mix inteiro por ele (INSERT), ou abra o knob "
                          "REVERB dos canais.");
        }
        else
        {
            b.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

            if (send)
            {
                b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd9a23au));
                b.setTooltip ("ENVIO: o plugin recebe a dose do knob REVERB de cada canal. Clique para passar o mix inteiro "
                              "por ele (INSERT).");
            }
            else
            {
                b.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.8f));
                b.setTooltip ("INSERT: o mix inteiro dos canais passa dentro do plugin. Clique para transforma-lo em ENVIO "
                              "(dose pelo knob REVERB de cada canal).");
            }
        }

        b.repaint();
    }
}

// The console's construction: header, strips, master section and master effects, and the handlers of the
// console-level controls.

#include "ui/console/VedizurEditor.h"

#include "ui/look/LimiterReductionMeter.h"
#include "dsp/MasterProcessor.h"
#include "engine/state/VedizurProcessor.h"
#include "midi/BelvarionMidiLearnTarget.h"
#include "plugins/PluginDisplayNames.h"
#include "ui/look/LevelMeter.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/plugins/PluginWindows.h"

namespace
{
    const juce::Colour consoleGreyText (0xffa3a1adu);
    const juce::Colour consoleWine (0xff5a1420u);
    const juce::Colour consoleDeep (0xff1c1c23u);

    // Captions and tooltips with accents are written as UTF-8 bytes, which juce::String's plain
    // char constructor does not decode, so they pass through here.
    juce::String consoleUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    void setButtonColours (juce::Button& b, std::optional<juce::Colour> button, std::optional<juce::Colour> on,
                           std::optional<juce::Colour> textOff, std::optional<juce::Colour> textOn)
    {
        // An empty optional leaves that colour to the look-and-feel; passing a transparent colour
        // is different, since it really hides the part.
        if (button) b.setColour (juce::TextButton::buttonColourId, *button);
        if (on) b.setColour (juce::TextButton::buttonOnColourId, *on);
        if (textOff) b.setColour (juce::TextButton::textColourOffId, *textOff);
        if (textOn) b.setColour (juce::TextButton::textColourOnId, *textOn);
    }

    void plainLabel (juce::Label& label, const juce::String& text, juce::Font font, juce::Justification j,
                     juce::Colour colour)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (font);
        label.setJustificationType (j);
        label.setColour (juce::Label::textColourId, colour);
    }

    juce::Font boldFont (float height) { return juce::Font (height, juce::Font::bold); }

    /** A rotary tone knob of a strip. */
    void styleToneKnob (juce::Slider& knob, juce::Component& bubbleParent)
    {
        // The knob has no text box, so its value is shown in a bubble while it is dragged. The
        // bubble is parented to the component passed in, which keeps it inside the editor instead
        // of in a desktop window.
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        knob.setSliderSnapsToMousePosition (false);
        knob.setWantsKeyboardFocus (false);
        knob.getProperties().set ("solmeaViewportIgnore", true);
        knob.setPopupDisplayEnabled (true, false, &bubbleParent);
    }

    void styleStepKnob (juce::Slider& knob, int boxWidth)
    {
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, 15);
        // The wheel is switched off so that scrolling across the console cannot shift the pitch of
        // a channel by accident.
        knob.setScrollWheelEnabled (false);
        knob.setWantsKeyboardFocus (false);
        knob.getProperties().set ("solmeaViewportIgnore", true);
        knob.setDoubleClickReturnValue (true, 0.0);
    }

    struct ToneKnobSpec
    {
        const char* caption;
        // Given in the parameter's own units, so 0.65 for ROTARY is the 65% its tooltip promises.
        double doubleClick;
        int textKind; // 0 percent, 1 time, 2 signed dB
        const char* tooltip;
        // Goes through stripLearnName, which adds the channel number in front.
        const char* learnSuffix;
    };

    // The row order is a contract: row t describes toneKnobs[t] and must match case t of
    // toneParameter. Swapping two rows here alone would put the wrong caption and default on a
    // parameter. In the MID text the literal is split before the a, which the hex escape would
    // otherwise absorb.
    const ToneKnobSpec toneSpecs[9] {
        { "COMP", 0.0, 0, "COMP \xe2\x80\x94 compress\xc3\xa3o (punch/cola). Duplo-clique = 0", "Comp" },
        { "REVERB", 0.0, 0, "REVERB \xe2\x80\x94 quanto deste canal entra no ambiente worship. Duplo-clique = 0", "Reverb" },
        { "DELAY", 0.0, 0, "DELAY \xe2\x80\x94 eco do canal (~380 ms). Duplo-clique = 0", "Delay" },
        { "ROTARY", 0.65, 0, "ROTARY \xe2\x80\x94 profundidade do Leslie de \xc3\xb3rg\xc3\xa3o. Duplo-clique = 65%", "Rotary" },
        { "ATK", 0.003, 1, "ATTACK \xe2\x80\x94 tempo para o timbre chegar ao volume total", "Attack" },
        { "REL", 0.55, 1, "RELEASE \xe2\x80\x94 cauda depois de soltar a tecla ou o pedal", "Release" },
        { "LOW", 0.0, 2, "LOW \xe2\x80\x94 graves em dB. Centro = neutro", "EQ Low" },
        { "MID", 0.0, 2, "MID \xe2\x80\x94 corpo e presen\xc3\xa7" "a em dB. Centro = neutro", "EQ Mid" },
        { "HIGH", 0.0, 2, "HIGH \xe2\x80\x94 brilho e ar em dB. Centro = neutro", "EQ High" },
    };

    // Maps a row of toneSpecs to the layer's parameter. The result can be null, for an unknown row
    // or a parameter the layer lacks, and buildStrip then leaves that knob unattached.
    juce::RangedAudioParameter* toneParameter (VedizurProcessor::Layer& layer, int knob)
    {
        switch (knob)
        {
            case 0: return layer.comp;
            case 1: return layer.rvb;
            case 2: return layer.dly;
            case 3: return layer.rotAmt;
            case 4: return layer.attack;
            case 5: return layer.release;
            case 6: return layer.eqLow;
            case 7: return layer.eqMid;
            case 8: return layer.eqHigh;
            default: return nullptr;
        }
    }

    /** The learn name of a strip control: "Canal k" and the suffix, joined with a blank unless it has one. */
    juce::String stripLearnName (int layer, const char* suffix)
    {
        // Layers count from 0 and names from 1: layer 0 with "Comp" gives "Canal 1 Comp", and with
        // " Volume" gives "Canal 1 Volume", so a suffix may be written with or without its leading
        // blank.
        const juce::String s = consoleUtf8 (suffix);
        return "Canal " + juce::String (layer + 1) + (s.startsWithChar (' ') ? s : " " + s);
    }
}

//==============================================================================
VedizurEditor::VedizurEditor (VedizurProcessor& p)
    : juce::AudioProcessorEditor (p),
      engine (p),
      master (dynamic_cast<MasterProcessor*> (p.hostHooks.hostMasterProcessor()))
{
    // 2. The picker's preferences; 3. change listening.
    loadTimbrePickerPreferences();
    engine.addChangeListener (this);

    // master is null when the host supplies no master processor or one of another type. The master
    // section tests for that and is still built, without meters or a bound fader.
    if (master != nullptr)
        master->addChangeListener (this);

    if (auto* known = engine.hostHooks.knownPluginList())
        known->addChangeListener (this);

    // 4. Header; 5. the edit history over every parameter of the engine.
    buildHeader();
    editHistory = std::make_unique<ParameterEditHistory> (engine.getParameters());
    // An empty channel's card shows none of its controls: a stage tool's change there (switching empty channels off)
    // would cost an undo press that changes nothing on screen.
    editHistory->seenByPlayer = [this] (juce::AudioProcessorParameter& p)
    {
        // A negative layer means the parameter belongs to no channel, and its changes stay in the
        // history. The test comes first so that isLayerOccupied is asked about real layers.
        const int layer = VedizurProcessor::layerOfParameterIndex (p.getParameterIndex());
        return layer < 0 || isLayerOccupied (layer);
    };

    // 6. The Nord panel hooks.
    installNordPanelHooks();

    // 7. Channel cards and strips.
    for (int n = 0; n < 14; ++n)
        buildStrip (n);

    // 8 and 9. Master section; 10. master effects.
    buildMaster();
    buildMasterEffects();

    // 11. An empty catalogue whose scan has finished is scanned again.
    if (engine.entries.isEmpty() && engine.entriesReady)
    {
        // An empty list alone is not enough to start a scan; entriesReady still being false would
        // mean that one is under way.
        engine.entriesReady = false;
        engine.startEntriesScanAsync (false);
    }

    // 12. The combos, the first refresh, the catalogue, the size.
    populateCombos();
    // The refresh comes after the combos are filled because it writes the name of content they
    // could not select. The size is set last, since it triggers resized() and the layout needs the
    // controls built above.
    refreshFromProcessor();
    ensureTimbreCatalogLoaded();
    setSize (960, 622);

    // 13. The plug-in retire hook: a window that shows a leaving instance goes first.
    const juce::ScopedLock hook (engine.retireCallbackLock);
    // Assigned under the retire lock because the engine may call the hook from elsewhere. The hook
    // is stored in the engine and can outlast this editor, so it holds a safe pointer and a weak
    // token instead of a plain this.
    engine.onHostedPluginWillRetire = [safe = juce::Component::SafePointer<VedizurEditor> (this),
                                       weak = std::weak_ptr<std::atomic<bool>> (aliveToken)]
                                      (belvarion::engine::HostedPluginLocation where, int index, juce::AudioPluginInstance* instance)
    {
        // Locking the token keeps it alive for the rest of the call. A closed editor or a null
        // instance has no window to take down.
        const auto token = weak.lock();
        auto* self = safe.getComponent();

        if (token == nullptr || ! token->load() || self == nullptr || instance == nullptr)
            return;

        std::unique_ptr<InsertPluginWindow>* window = nullptr;

        // The index is read according to the location: a layer from 0 to 13 for instruments, a
        // slot from 0 to 57 for inserts. Anything else leaves the pointer null and the hook does
        // nothing.
        if (where == belvarion::engine::HostedPluginLocation::instrument && juce::isPositiveAndBelow (index, 14))
            window = &self->instrumentWindows[(size_t) index];
        else if (where == belvarion::engine::HostedPluginLocation::insert && juce::isPositiveAndBelow (index, 58))
            window = &self->insertWindows[(size_t) index];

        // The addresses are compared so that a window already showing a replacement in the same
        // slot stays open when the old instance leaves.
        if (window == nullptr || *window == nullptr || &(*window)->plugin != instance)
            return;

        // The begin and end calls must stay paired around the window's destruction, so no early
        // return may be placed between them.
        self->engine.beginDeferringHostedPluginFinishes();
        window->reset();
        self->engine.endDeferringHostedPluginFinishes();
    };
}

//==============================================================================
void VedizurEditor::buildHeader()
{
    plainLabel (brandLabel, "SOLMEA LIVE", RoroVazuRozUder::stageLabel (12), juce::Justification::centredLeft,
                juce::Colour (0xffd92b40u).withAlpha (0.92f));
    addAndMakeVisible (brandLabel);

    for (auto* arrow : { &prevChannelsButton, &nextChannelsButton })
    {
        setButtonColours (*arrow, juce::Colour (0xff282833u), {}, juce::Colours::white.withAlpha (0.92f), {});
        arrow->setWantsKeyboardFocus (false);
        // Added hidden; the arrows appear only when something later makes them visible.
        addChildComponent (*arrow);
    }

    prevChannelsButton.setButtonText (consoleUtf8 ("\xe2\x80\xb9"));
    nextChannelsButton.setButtonText (consoleUtf8 ("\xe2\x80\xba"));
    prevChannelsButton.setTooltip ("Canais anteriores");
    nextChannelsButton.setTooltip ("Proximos canais");
    // The arrows move the view by one channel at a time, not by a whole page.
    prevChannelsButton.onClick = [this] { stepChannels (-1); };
    nextChannelsButton.onClick = [this] { stepChannels (1); };

    plainLabel (statusLabel, {}, juce::Font (12.0f), juce::Justification::centredRight, consoleGreyText);
    addAndMakeVisible (statusLabel);

    focusButton.setButtonText ("Editar som");
    focusButton.setTooltip ("Abrir o canal selecionado em modo focado, sem interromper o audio");
    setButtonColours (focusButton, juce::Colour (0xff282833u), juce::Colour (0xff32323fu), consoleGreyText,
                      juce::Colour (0xfff5f3f4u));
    focusButton.onClick = [this]
    {
        // Both pages share the same area, so the master page is dropped whenever focus is
        // switched. The button's text and tooltip then name the action that leads back, and
        // resized() lays the console out for the new mode.
        focusedMode = ! focusedMode;
        masterPageShown = false;
        focusButton.setToggleState (focusedMode, juce::dontSendNotification);
        focusButton.setButtonText (focusedMode ? "Voltar ao mixer" : "Editar som");
        focusButton.setTooltip (focusedMode ? "Voltar para a visao geral dos cinco canais"
                                            : "Abrir o canal selecionado em modo focado, sem interromper o audio");
        resized();
        repaint();
    };
    addAndMakeVisible (focusButton);
}

void VedizurEditor::stepChannels (int delta)
{
    const auto visible = buildVisibleMixerChannels();
    const int c = std::max (1, visible.count);
    // The first visible strip stops where the last page is full. With 10 channels and 5 per page
    // the limit is 10 - 5 = 5, so a step from 5 asks for 6, is cut back to 5 and changes nothing.
    // Fewer channels than a page holds, or a page size below 1, give 0.
    const int next = stripsPerPage < 1 ? 0 : juce::jlimit (0, std::max (c - stripsPerPage, 0), firstVisibleStrip + delta);

    if (next == firstVisibleStrip)
        return;

    firstVisibleStrip = next;
    resized();
    repaint();
}

//==============================================================================
void VedizurEditor::buildStrip (int n)
{
    // The strip is a member, so the reference holds for this call. The handlers capture the index
    // n and look the strip up again, and k is the same number counted from 1 for display.
    auto& s = strips[(size_t) n];
    auto& layer = engine.layers[(size_t) n];
    const juce::String k (n + 1);

    // 1. The channel card of the focused view.
    auto& card = channelCards[(size_t) n];
    card.setButtonText ("Canal " + k);
    card.setTooltip ("Abrir controles do canal " + k);
    // The card itself draws nothing visible: it is a click and keyboard target lying over what the
    // console paints.
    setButtonColours (card, juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                      juce::Colours::transparentBlack, juce::Colours::transparentBlack);
    card.setWantsKeyboardFocus (true);
    // The console rings the tab under the card while the card holds the keys.
    RoroVazuRozUder::drawsItsOwnFocusMark (card);
    card.onClick = [this, n] { activateMobileLayerPage (n); };
    addChildComponent (card);

    // 2. Name.
    plainLabel (s.nameLabel, "Canal " + k, RoroVazuRozUder::stageLabel (11), juce::Justification::centred, consoleGreyText);
    addAndMakeVisible (s.nameLabel);

    // 3. Power.
    s.powerButton.setClickingTogglesState (true);
    s.powerButton.setComponentID ("channelPower");
    setButtonColours (s.powerButton, juce::Colour (0xff2c2c38u), consoleWine, consoleGreyText, juce::Colours::white);
    // Besides the text, the card area is repainted because the console draws it outside the
    // button's own bounds.
    s.powerButton.onClick = [this, n]
    {
        auto& strip = strips[(size_t) n];
        strip.powerButton.setButtonText (strip.powerButton.getToggleState() ? "ON" : "OFF");
        repaint (strip.cardBounds);
    };

    if (layer.on != nullptr)
    {
        // Each binding of a strip follows this pattern: a layer without the parameter still gets
        // its control, but no attachment and no MIDI learn tag. The attachment is held in the
        // strip so that it lives as long as the binding is needed.
        s.powerAttachment = std::make_unique<juce::ButtonParameterAttachment> (*layer.on, s.powerButton);
        BelvarionMidiLearnTarget::tag (s.powerButton, engine, *layer.on, stripLearnName (n, " Ligado"));
    }

    // Written once by hand, because without an attachment nothing has run the click handler and
    // the button would have no text.
    s.powerButton.setButtonText (s.powerButton.getToggleState() ? "ON" : "OFF");
    addAndMakeVisible (s.powerButton);

    // 4. Picture and badge.
    addAndMakeVisible (s.glyph);
    plainLabel (s.categoryLabel, {}, juce::Font (10.25f, juce::Font::bold), juce::Justification::centredLeft, consoleGreyText);
    s.categoryLabel.setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (s.categoryLabel);

    // 5. Add button, instrument box, routing boxes.
    s.addButton.setComponentID ("emptyChannelAdd");
    setButtonColours (s.addButton, juce::Colours::transparentBlack, {}, consoleGreyText, {});
    s.addButton.onClick = [this, n] { selectStrip (n); openPickerFor (n); };
    addChildComponent (s.addButton);

    s.instrumentBox.setComponentID ("channelInstrument");
    s.instrumentBox.setTextWhenNothingSelected ("Adicionar");
    // The visible choice is made in the picker, but the combo's items still matter: populateCombos
    // fills them, and the selected id is what applyInstrumentChoice reads.
    s.instrumentBox.onPopupRequest = [this, n] { openPickerFor (n); };

    s.midiInputBox.setTextWhenNothingSelected ("MIDI: Todos");
    s.midiInputBox.setTooltip ("Qual teclado controla este canal. Ex.: teclado 1 no piano, teclado 2 no pad.");
    s.midiInputBox.onChange = [this, n, token = aliveToken]
    {
        // The token guards against a late change while the editor is closing, and refreshing
        // against the editor's own updates, which would otherwise be written back to the engine as
        // if the player had made them.
        if (token->load() && ! refreshing)
            onMidiInputChosen (n);
    };
    addAndMakeVisible (s.midiInputBox);

    s.midiChannelBox.setTextWhenNothingSelected ("Canal: Todos");
    s.midiChannelBox.addItem ("Canal: Todos", 1);

    // Item ids are one above the channel because JUCE reserves 0 for no selection and 1 stands for
    // all channels. "Canal 10" therefore has id 11.
    for (int c = 1; c <= 16; ++c)
        s.midiChannelBox.addItem ("Canal " + juce::String (c), c + 1);

    s.midiChannelBox.setTooltip (consoleUtf8 ("Qual canal MIDI este canal do mixer escuta. Todos = qualquer canal. Ex.: bateria no canal 10."));
    s.midiChannelBox.onChange = [this, n, token = aliveToken]
    {
        if (! token->load() || refreshing)
            return;

        selectStrip (n);
        const int id = strips[(size_t) n].midiChannelBox.getSelectedId();
        engine.setLayerMidiListenChannel (n, id < 2 ? 0 : id - 1);
    };
    addAndMakeVisible (s.midiChannelBox);

    s.zoneBox.setTextWhenNothingSelected ("Zona: Toda");

    for (auto& preset : belvarion::console::zonePresets())
        s.zoneBox.addItem (consoleUtf8 (preset.text), preset.id);

    s.zoneBox.setTooltip (consoleUtf8 ("Regi\xc3\xa3o do teclado que toca esta camada. Ex.: baixo/pad na m\xc3\xa3o esquerda (Zona: at\xc3\xa9 B3) e piano na direita (Zona: de C4)."));
    s.zoneBox.onChange = [this, n, token = aliveToken]
    {
        if (token->load() && ! refreshing)
            onZoneChosen (n);
    };
    addAndMakeVisible (s.zoneBox);

    s.zoneEditButton.setTooltip ("Editar a zona no teclado (ver e arrastar a faixa)");
    s.zoneEditButton.onClick = [this, n, token = aliveToken]
    {
        if (! token->load())
            return;

        selectStrip (n);
        openZoneEditor (n);
    };
    addChildComponent (s.zoneEditButton);

    s.instrumentBox.onChange = [this, n, token = aliveToken]
    {
        // suppressComboChanges is tested as well as refreshing, since either may be set while
        // combos are changed by code, and a change let through here would load an instrument.
        if (token->load() && ! refreshing && ! suppressComboChanges)
            applyInstrumentChoice (n);
    };
    s.instrumentBox.setWantsKeyboardFocus (false);
    addAndMakeVisible (s.instrumentBox);

    // 6. Fader and its read-out.
    s.fader.setSliderStyle (juce::Slider::LinearVertical);
    s.fader.setComponentID ("channelFader");
    s.fader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    s.fader.setSliderSnapsToMousePosition (false);
    s.fader.setWantsKeyboardFocus (false);
    s.fader.getProperties().set ("solmeaViewportIgnore", true);
    s.fader.onDragStart = [this, n] { selectStrip (n); };
    // Installed before the attachment so that values arriving from the parameter, such as
    // automation or a recalled state, update the read-out in the same way as a drag.
    s.fader.onValueChange = [this, n]
    {
        auto& strip = strips[(size_t) n];
        const auto readout = belvarion::console::faderReadout (strip.fader.getValue());
        strip.levelReadout.setText (readout.text, juce::dontSendNotification);
        strip.levelReadout.setColour (juce::Label::textColourId, readout.colour);
        strip.levelReadout.repaint();
    };

    if (layer.vol != nullptr)
    {
        s.faderAttachment = std::make_unique<juce::SliderParameterAttachment> (*layer.vol, s.fader, nullptr);
        BelvarionMidiLearnTarget::tag (s.fader, engine, *layer.vol, stripLearnName (n, " Volume"));
    }

    addAndMakeVisible (s.fader);
    plainLabel (s.levelReadout, {}, juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::bold),
                juce::Justification::centred, consoleGreyText);
    s.levelReadout.setComponentID ("channelLevel");
    addAndMakeVisible (s.levelReadout);
    // Called by hand because plainLabel has just emptied the read-out and reset its colour, and
    // the attachment's first update came before that. Without it the strip would show no level
    // until the fader moved.
    s.fader.onValueChange();

    // 7. Meter and activity bar.
    s.meter = std::make_unique<LevelMeter> (2,
        [this, n] (int channel) -> float
        {
            auto& strip = strips[(size_t) n];

            // Both sides are fetched and cleared when channel 0 is asked for; channel 1 returns
            // the value stored then. The meter must therefore ask for 0 before 1, or the right
            // side shows the previous reading.
            if (channel == 0)
            {
                const int l = juce::jlimit (0, 13, n);
                // The exchange returns the highest peak since the last reading and starts a new
                // hold in one step, so a peak written by the audio thread in between is not lost.
                strip.meterPeaks[0] = engine.peakHoldLeft[(size_t) l].value.exchange (0.0f);
                strip.meterPeaks[1] = engine.peakHoldRight[(size_t) l].value.exchange (0.0f);

                // A Stage program's lead strip meters the loudest of the program's layers.
                const auto& session = engine.nordSession;

                // The second mask test asks whether the session owns a layer besides the lead.
                // With lead 2 and mask 28 (layers 2, 3 and 4), removing bit 4 leaves 24, so layers
                // 3 and 4 are read too.
                if (session.active && session.baseLayer == l && (session.ownedLayerMask & ~(1u << l)) != 0)
                {
                    for (int m = 0; m < 14; ++m)
                    {
                        if (m == l || (session.ownedLayerMask & (1u << m)) == 0)
                            continue;

                        // Left peaks of 0.2, 0.5 and 0.3 on the three layers give 0.5. The
                        // exchange also empties the owned layers' holds, so a later read of such a
                        // layer sees only what has arrived since.
                        strip.meterPeaks[0] = std::max (strip.meterPeaks[0], engine.peakHoldLeft[(size_t) m].value.exchange (0.0f));
                        strip.meterPeaks[1] = std::max (strip.meterPeaks[1], engine.peakHoldRight[(size_t) m].value.exchange (0.0f));
                    }
                }

                return strip.meterPeaks[0];
            }

            return strip.meterPeaks[1];
        },
        [this, n] { return engine.readAndResetLayerClip (n); });
    s.meter->showScale = true;
    s.meter->onLevelChanged = [this, n] (float level)
    {
        auto& bar = strips[(size_t) n].activityBar;
        const float v = juce::jlimit (0.0f, 1.0f, level);

        // The new level is compared with the one last drawn, not the one last received, so small
        // steps add up: from 0.50, a level of 0.52 is ignored and 0.54 is drawn. This spares
        // repaints on strips that barely move.
        if (std::abs (v - bar.level) > 0.03f)
        {
            bar.level = v;
            bar.repaint();
        }
    };
    // The meter and the bar are both added hidden, leaving the choice between them to the layout.
    addChildComponent (*s.meter);
    addChildComponent (s.activityBar);

    // 8. Transpose and octave.
    styleStepKnob (s.transposeKnob, 44);
    s.transposeKnob.setTextValueSuffix (" st");
    s.transposeKnob.setTooltip (consoleUtf8 ("TRANSPOSE \xe2\x80\x94 afina\xc3\xa7\xc3\xa3o do canal em semitons. Duplo-clique = 0"));
    s.transposeKnob.onDragStart = [this, n] { selectStrip (n); };

    if (layer.transp != nullptr)
    {
        s.transposeAttachment = std::make_unique<juce::SliderParameterAttachment> (*layer.transp, s.transposeKnob, nullptr);
        BelvarionMidiLearnTarget::tag (s.transposeKnob, engine, *layer.transp, stripLearnName (n, " Transpose"));
    }

    // Set after the attachment, which installs the parameter's default as the double-click value;
    // this puts back the 0 promised by the tooltip.
    s.transposeKnob.setDoubleClickReturnValue (true, 0.0);

    addAndMakeVisible (s.transposeKnob);
    plainLabel (s.transposeLabel, "TRANSPOSE", juce::Font (10.0f), juce::Justification::centred, consoleGreyText);
    addAndMakeVisible (s.transposeLabel);

    styleStepKnob (s.octaveKnob, 30);
    s.octaveKnob.setTooltip (consoleUtf8 ("OITAVA \xe2\x80\x94 desloca a regi\xc3\xa3o do teclado em oitavas. Duplo-clique = 0"));
    s.octaveKnob.onDragStart = [this, n] { selectStrip (n); };

    if (layer.oct != nullptr)
    {
        s.octaveAttachment = std::make_unique<juce::SliderParameterAttachment> (*layer.oct, s.octaveKnob, nullptr);
        BelvarionMidiLearnTarget::tag (s.octaveKnob, engine, *layer.oct, stripLearnName (n, " Oitava"));
    }

    // Repeated for the same reason as on the transpose knob.
    s.octaveKnob.setDoubleClickReturnValue (true, 0.0);

    addAndMakeVisible (s.octaveKnob);
    plainLabel (s.octaveLabel, "OITAVA", juce::Font (10.0f), juce::Justification::centred, consoleGreyText);
    s.octaveLabel.setMinimumHorizontalScale (0.62f);
    addAndMakeVisible (s.octaveLabel);

    // 9. Open, source and clear buttons.
    s.openButton.setComponentID ("stripAction");
    setButtonColours (s.openButton, consoleWine, {}, juce::Colours::white, {});
    s.openButton.onClick = [this, n] { selectStrip (n); openLayerPlugin (n); };
    addChildComponent (s.openButton);

    s.sourceButton.setComponentID ("stripAction");
    setButtonColours (s.sourceButton, consoleDeep, {}, juce::Colours::white.withAlpha (0.85f), {});
    s.sourceButton.onClick = [this, n]
    {
        selectStrip (n);

        // One button serves two cases: content with its own editor opens it, and anything else
        // goes back to the picker to choose another sound.
        if (layerHasOwnEditor (n))
            openLayerPlugin (n);
        else
            openPickerFor (n);
    };
    addChildComponent (s.sourceButton);

    s.clearButton.setButtonText (consoleUtf8 ("\xe2\x9c\x95"));
    s.clearButton.setComponentID ("stripAction");
    setButtonColours (s.clearButton, consoleDeep, {}, juce::Colours::white.withAlpha (0.85f), {});
    s.clearButton.setTooltip ("Limpar instrumento do canal");
    // Clearing goes through a confirmation, unlike choosing the empty row in the combo, which
    // clears the layer at once.
    s.clearButton.onClick = [this, n] { confirmRemoveLayerInstrument (n); };
    addChildComponent (s.clearButton);

    // 10. Auto EQ, mute, solo.
    s.autoEqButton.setClickingTogglesState (true);
    s.autoEqButton.setComponentID ("stripAction");
    s.autoEqButton.setTooltip ("Auto EQ do canal");
    setButtonColours (s.autoEqButton, {}, juce::Colour (0xffff5a6eu), {}, juce::Colours::white);

    if (layer.aeq != nullptr)
    {
        s.autoEqAttachment = std::make_unique<juce::ButtonParameterAttachment> (*layer.aeq, s.autoEqButton);
        BelvarionMidiLearnTarget::tag (s.autoEqButton, engine, *layer.aeq, stripLearnName (n, " Auto EQ"));
    }

    addAndMakeVisible (s.autoEqButton);

    s.muteButton.setClickingTogglesState (true);
    s.muteButton.setComponentID ("consoleMute");
    setButtonColours (s.muteButton, juce::Colour (0xff2c2c38u), juce::Colour (0xfff4b73bu), consoleGreyText, juce::Colours::black);

    if (layer.mute != nullptr)
    {
        s.muteAttachment = std::make_unique<juce::ButtonParameterAttachment> (*layer.mute, s.muteButton);
        BelvarionMidiLearnTarget::tag (s.muteButton, engine, *layer.mute, stripLearnName (n, " Mute"));
    }

    addAndMakeVisible (s.muteButton);

    s.soloButton.setClickingTogglesState (true);
    s.soloButton.setComponentID ("consoleSolo");
    setButtonColours (s.soloButton, juce::Colour (0xff2c2c38u), consoleWine, consoleGreyText, juce::Colours::white);

    if (layer.solo != nullptr)
    {
        s.soloAttachment = std::make_unique<juce::ButtonParameterAttachment> (*layer.solo, s.soloButton);
        BelvarionMidiLearnTarget::tag (s.soloButton, engine, *layer.solo, stripLearnName (n, " Solo"));
    }

    addAndMakeVisible (s.soloButton);

    // 11. The nine tone knobs and their captions.
    for (int t = 0; t < 9; ++t)
    {
        auto& knob = s.toneKnobs[(size_t) t];
        const auto& spec = toneSpecs[t];
        // The editor is the parent of the bubble, so the value is not clipped by the strip's
        // narrow bounds.
        styleToneKnob (knob, *this);
        knob.onDragStart = [this, n] { selectStrip (n); };
        knob.setTooltip (consoleUtf8 (spec.tooltip));

        if (auto* parameter = toneParameter (layer, t))
        {
            s.toneAttachments[(size_t) t] = std::make_unique<juce::SliderParameterAttachment> (*parameter, knob, nullptr);
            BelvarionMidiLearnTarget::tag (knob, engine, *parameter, stripLearnName (n, spec.learnSuffix));
        }

        // After the attachment, which installs the parameter's own text and default.
        knob.setDoubleClickReturnValue (true, spec.doubleClick);

        // Chooses the text shown in the drag bubble. Any kind other than 0 or 1 is formatted as
        // signed decibels, so a new kind needs its own case.
        switch (spec.textKind)
        {
            case 0: knob.textFromValueFunction = [] (double v) { return belvarion::console::percentText (v); }; break;
            case 1: knob.textFromValueFunction = [] (double v) { return belvarion::console::timeText (v); }; break;
            default: knob.textFromValueFunction = [] (double v) { return belvarion::console::signedDbText (v); }; break;
        }

        addAndMakeVisible (knob);
    }

    // A second pass over the nine rows, so the captions are added after the knobs and lie in front
    // of them where they overlap.
    for (int t = 0; t < 9; ++t)
    {
        plainLabel (s.toneLabels[(size_t) t], toneSpecs[t].caption, boldFont (10.5f), juce::Justification::centred, consoleGreyText);
        addAndMakeVisible (s.toneLabels[(size_t) t]);
    }

    // 12. Rotary speed.
    s.rotaryModeBox.addItem ("Slow", 1);
    s.rotaryModeBox.addItem ("Stop", 2);
    s.rotaryModeBox.addItem ("Fast", 3);
    s.rotaryModeBox.setTooltip ("Velocidade do Leslie: Slow, Stop ou Fast");
    s.rotaryModeBox.setWantsKeyboardFocus (false);

    if (layer.rotMode != nullptr)
    {
        // The items must be in place before this, because the attachment maps the parameter's
        // range across the number of items: with three, a normalised value of 0.5 selects index 1,
        // "Stop". Adding or reordering items changes what stored values mean.
        s.rotaryModeAttachment = std::make_unique<juce::ComboBoxParameterAttachment> (*layer.rotMode, s.rotaryModeBox);
        BelvarionMidiLearnTarget::tag (s.rotaryModeBox, engine, *layer.rotMode, stripLearnName (n, " Rotary Slow/Stop/Fast"));
    }

    addAndMakeVisible (s.rotaryModeBox);

    // 13. Tone page button.
    s.tonePageButton.setComponentID ("stripAction");
    s.tonePageButton.setTooltip ("Alternar entre envelope/efeitos e EQ");
    s.tonePageButton.onClick = [this, n]
    {
        // Visibility is switched before resized() runs, so that the layout places the controls of
        // the page now shown.
        strips[(size_t) n].tonePage = ! strips[(size_t) n].tonePage;
        updateTonePageVisibility (n);
        resized();
        repaint();
    };
    addAndMakeVisible (s.tonePageButton);
    // Brings the first visibility in line with tonePage, once all the controls it may touch have
    // been added.
    updateTonePageVisibility (n);
}

void VedizurEditor::onMidiInputChosen (int n)
{
    selectStrip (n);
    auto& s = strips[(size_t) n];
    const int id = s.midiInputBox.getSelectedId();

    // No selection and the first item both clear the binding with an empty identifier and name, so
    // the channel listens to all keyboards.
    if (id <= 1)
    {
        engine.setLayerMidiInputDevice (n, {}, {});
        return;
    }

    // The device the chosen item was written with: the device list may have changed since, and an offline item
    // keeps the identifier and name it was bound by, so a replugged keyboard keeps its layers.
    for (auto& item : s.midiInputItems)
    {
        // Looked up by id, not by position, so the order of the stored items does not matter. If
        // none matches, the binding is left as it was.
        if (item.id == id)
        {
            engine.setLayerMidiInputDevice (n, item.identifier, item.name);
            return;
        }
    }
}

void VedizurEditor::onZoneChosen (int n)
{
    selectStrip (n);
    const auto* preset = belvarion::console::zonePresetFor (strips[(size_t) n].zoneBox.getSelectedId());

    // An id without a preset leaves the layer's zone unchanged.
    if (preset == nullptr)
        return;

    // The low note is clamped first and then serves as the floor for the high one, so the zone
    // cannot be inverted: a preset of 60 to 48 would become 60 to 60, and a high of 200 would
    // become 127.
    const int low = juce::jlimit (0, 127, preset->low);
    engine.setLayerNoteZone (n, low, juce::jlimit (low, 127, preset->high));
}

//==============================================================================
void VedizurEditor::buildMaster()
{
    masterCard.setTooltip ("Abrir controles do master");
    setButtonColours (masterCard, juce::Colours::transparentBlack, juce::Colours::transparentBlack,
                      juce::Colours::transparentBlack, juce::Colours::transparentBlack);
    masterCard.setWantsKeyboardFocus (true);
    RoroVazuRozUder::drawsItsOwnFocusMark (masterCard);
    masterCard.onClick = [this] { activateMobileMasterPage(); };
    addChildComponent (masterCard);

    plainLabel (masterTitleLabel, "MASTER", juce::Font (13.0f, juce::Font::bold).withExtraKerningFactor (0.1f),
                juce::Justification::centred, juce::Colour (0xffff5a6eu));
    addAndMakeVisible (masterTitleLabel);

    masterFader.setSliderStyle (juce::Slider::LinearVertical);
    masterFader.setComponentID ("masterFader");
    masterFader.setWantsKeyboardFocus (false);
    masterFader.setSliderSnapsToMousePosition (false);
    masterFader.setRange (-60.0, 10.0, 0.1);
    // Half of the travel sits at -6 dB, so the upper half covers 16 dB and the lower half 54 dB,
    // giving finer control near unity. It must follow setRange because the skew is worked out from
    // the range's ends.
    masterFader.setSkewFactorFromMidPoint (-6.0);
    masterFader.setDoubleClickReturnValue (true, 0.0);
    masterFader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 74, 22);
    masterFader.textFromValueFunction = [] (double v) { return belvarion::console::masterLevelText (v); };
    // The master fader has no parameter attachment: moves go out through this handler, and values
    // from the master are set on the fader by code.
    masterFader.onValueChange = [this] { onMasterFaderMoved(); };
    addAndMakeVisible (masterFader);

    if (master != nullptr)
    {
        // The learn tag needs the master's first parameter, so an empty list leaves the fader
        // working but without MIDI learn.
        if (! master->getParameters().isEmpty())
            BelvarionMidiLearnTarget::tag (masterFader, *master, *master->getParameters()[0], "Master Volume");

        // Set without notification so that opening the editor does not write the level back to the
        // master. The handler is skipped as a result, which is why the text colour is set
        // separately below.
        masterFader.setValue (master->getMasterDbParameter().get(), juce::dontSendNotification);
        masterFader.setColour (juce::Slider::textBoxTextColourId, belvarion::console::masterLevelColour (masterFader.getValue()));

        // Reading a peak clears it, but the overload flag is only looked at: it stays lit until
        // the meter is clicked and onClipReset stores false. The strip meters differ, as reading
        // their clip state resets it.
        masterMeter = std::make_unique<LevelMeter> (2,
            [m = master] (int channel) { return m->peakForMixer[channel <= 0 ? 0 : 1].exchange (0.0f); },
            [m = master] { return m->overloadFlag.load(); });
        // The limiter mark needs more than half a decibel of reduction: -0.3 dB leaves it dark, -1
        // dB lights it.
        masterMeter->limitProvider = [m = master] { return m->gainReductionDb.load() < -0.5f; };
        masterMeter->onClipReset = [m = master] (const juce::MouseEvent&) { m->overloadFlag.store (false); };
        masterMeter->showChannelLabels = true;
        masterMeter->showReadout = true;
        addAndMakeVisible (*masterMeter);

        limiterMeter = std::make_unique<LimiterReductionMeter> ([m = master] { return m->gainReductionDb.load(); });
        addAndMakeVisible (*limiterMeter);
    }

    // 9. Panic, transpose, reverb row, toggles.
    panicButton.setComponentID ("panicOutline");
    setButtonColours (panicButton, juce::Colour (0xff1a1014u), {}, juce::Colour (0xffd92b40u), {});
    panicButton.onClick = [this]
    {
        // An external panic gets the first chance, and the engine's own runs only if that one
        // reports that it did nothing.
        if (! engine.hostHooks.runExternalPanic())
            engine.panic();
    };
    BelvarionMidiLearnTarget::tagAction (panicButton, 4, -1, "Panic");
    addAndMakeVisible (panicButton);

    globalTransposeKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    globalTransposeKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    globalTransposeKnob.setScrollWheelEnabled (false);
    globalTransposeKnob.setWantsKeyboardFocus (false);
    globalTransposeKnob.getProperties().set ("solmeaViewportIgnore", true);
    globalTransposeKnob.setDoubleClickReturnValue (true, 0.0);
    // JUCE does not take ownership of a look-and-feel set this way, so the knob must be detached
    // from it before the object is destroyed.
    globalTransposeKnob.setLookAndFeel (&transposeKnobLookAndFeel);
    globalTransposeKnob.setTooltip (consoleUtf8 ("TRANSPOSE GLOBAL \xe2\x80\x94 duplo-clique rep\xc3\xb5" "e a afina\xc3\xa7\xc3\xa3o em 0"));

    if (engine.gtransp != nullptr)
    {
        globalTransposeAttachment = std::make_unique<juce::SliderParameterAttachment> (*engine.gtransp, globalTransposeKnob, nullptr);
        BelvarionMidiLearnTarget::tag (globalTransposeKnob, engine, *engine.gtransp, "Transpose Global");
    }

    globalTransposeKnob.setDoubleClickReturnValue (true, 0.0);

    addAndMakeVisible (globalTransposeKnob);
    plainLabel (globalTransposeLabel, "Transpose global", juce::Font (10.0f), juce::Justification::centred, consoleGreyText);
    addAndMakeVisible (globalTransposeLabel);

    reverbMachineBox.setWantsKeyboardFocus (false);
    reverbMachineBox.setTextWhenNothingSelected ("Reverb");

    // Machine m is item m + 1, as 0 means no selection in a JUCE combo. Choosing the item with id
    // 4 therefore sets machine 3 in the handler below.
    for (int m = 0; m < 12; ++m)
        reverbMachineBox.addItem (VedizurProcessor::reverbMachineName (m), m + 1);

    reverbMachineBox.onChange = [this]
    {
        if (! refreshing && reverbMachineBox.getSelectedId() > 0)
            engine.setReverbMachine (reverbMachineBox.getSelectedId() - 1);
    };
    addChildComponent (reverbMachineBox);

    reverbEditButton.setTooltip ("Abrir o editor ou seletor do Reverb");
    reverbEditButton.onClick = [this]
    {
        // The order decides which editor opens: the slot marked as external reverb, then the first
        // two inserts if loaded. These two are tried whatever kind of effect they hold. With none
        // of them, the list of built-in machines drops down.
        const int external = engine.externalReverbSlot.load();

        if (external >= 0)
            openInsertEmbedded (external);
        else if (engine.insertPlugins[0] != nullptr)
            openInsertEmbedded (0);
        else if (engine.insertPlugins[1] != nullptr)
            openInsertEmbedded (1);
        else
            reverbMachineBox.showPopup();
    };
    addChildComponent (reverbEditButton);

    reverbReturnSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    reverbReturnSlider.setWantsKeyboardFocus (false);
    reverbReturnSlider.getProperties().set ("solmeaViewportIgnore", true);
    reverbReturnSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 20);
    reverbReturnSlider.setTooltip (consoleUtf8 ("Retorno \xe2\x80\x94 volume geral da cauda do reverb. Duplo-clique = 72%"));

    if (engine.rvbreturn != nullptr)
    {
        reverbReturnAttachment = std::make_unique<juce::SliderParameterAttachment> (*engine.rvbreturn, reverbReturnSlider, nullptr);
        BelvarionMidiLearnTarget::tag (reverbReturnSlider, engine, *engine.rvbreturn, "Reverb Return");
    }

    // These settings come after the attachment, which installs its own default and text
    // conversion. A value of 0.72 is then shown as "72%", and typed percentages are turned back by
    // parseReturnPercent.
    reverbReturnSlider.setDoubleClickReturnValue (true, 0.72);
    reverbReturnSlider.textFromValueFunction = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; };
    reverbReturnSlider.valueFromTextFunction = [] (const juce::String& t) { return belvarion::console::parseReturnPercent (t); };
    // The attachment has already written the text in the parameter's own format, so it is rebuilt
    // with the new function.
    reverbReturnSlider.updateText();

    addChildComponent (reverbReturnSlider);
    plainLabel (reverbReturnLabel, "RETORNO", RoroVazuRozUder::stageLabel (9), juce::Justification::centredLeft, consoleGreyText);
    addChildComponent (reverbReturnLabel);

    sustainToggle.setButtonText ("Sustain");
    sustainToggle.setTooltip (consoleUtf8 ("Sustain global: mant\xc3\xa9m as notas mesmo sem pedal f\xc3\xadsico"));

    if (engine.gsus != nullptr)
        sustainAttachment = std::make_unique<juce::ButtonParameterAttachment> (*engine.gsus, sustainToggle);

    // Sustain is tagged as an action instead of a parameter, so the tag is set even when the
    // engine has no sustain parameter to attach.
    BelvarionMidiLearnTarget::tagAction (sustainToggle, 9, -1, "Sustain");
    addAndMakeVisible (sustainToggle);

    pedalInvertToggle.setButtonText ("Inverter pedal");
    pedalInvertToggle.setTooltip ("Inverter a polaridade do pedal de sustain");

    if (engine.pedinv != nullptr)
    {
        pedalInvertAttachment = std::make_unique<juce::ButtonParameterAttachment> (*engine.pedinv, pedalInvertToggle);
        BelvarionMidiLearnTarget::tag (pedalInvertToggle, engine, *engine.pedinv, "Inverter pedal");
    }

    addAndMakeVisible (pedalInvertToggle);

    // Sets up a master switch that has no parameter attachment. The button is captured by
    // reference because it is a member, while apply is copied, since the argument is gone once
    // this call returns.
    auto setUpMasterToggle = [this] (juce::TextButton& b, bool state, const char* tooltip, int argument, const char* learn,
                                     std::function<void (bool)> apply)
    {
        b.setClickingTogglesState (true);
        b.setToggleState (state, juce::dontSendNotification);
        setButtonColours (b, {}, consoleWine, {}, juce::Colours::white);
        b.setTooltip (consoleUtf8 (tooltip));
        BelvarionMidiLearnTarget::tagAction (b, 12, argument, consoleUtf8 (learn));
        b.onClick = [this, &b, apply]
        {
            // This test also protects the functions passed in below, which use master without
            // checking it. The labels are refreshed in either case, so the buttons do not keep a
            // text that disagrees with the master.
            if (master != nullptr && ! updatingMaster)
                apply (b.getToggleState());

            refreshMasterUtilityLabels();
        };
        addAndMakeVisible (b);
    };

    // Without a master the button starts off, as the null test stops the flag from being read.
    setUpMasterToggle (masterAutoEqButton, master != nullptr && master->autoEqEnabled.load(),
                       "Auto EQ Master: curva global otimizada para mix de louvor", 100, "Auto EQ do master",
                       [this] (bool on) { master->setAutoEq (on); });
    setUpMasterToggle (masterPunchButton, master != nullptr && master->punchEnabled.load(),
                       "Punch / Peso: refor\xc3\xa7o de impacto e corpo no master", 101, "Peso do master",
                       [this] (bool on) { master->setPunch (on); });
    refreshMasterUtilityLabels();
}

void VedizurEditor::onMasterFaderMoved()
{
    const double v = masterFader.getValue();

    // A value being copied from the master is not sent back while updatingMaster is set, and a
    // non-finite one is dropped before it can reach the gain. The colour below is updated in all
    // cases.
    if (master != nullptr && ! updatingMaster && std::isfinite (v))
        master->setMasterDb ((float) juce::jlimit (-60.0, 10.0, v));

    masterFader.setColour (juce::Slider::textBoxTextColourId, belvarion::console::masterLevelColour (v));
    masterFader.repaint();
}

//==============================================================================
void VedizurEditor::buildMasterEffects()
{
    plainLabel (masterFxTitleLabel, "MASTER FX", juce::Font (10.5f, juce::Font::bold).withExtraKerningFactor (0.08f),
                juce::Justification::centred, consoleGreyText);
    addAndMakeVisible (masterFxTitleLabel);
    // The boxes below are filled from effectPlugins, so the caches have to be rebuilt first.
    rebuildPluginCaches();

    for (int s = 0; s < 2; ++s)
    {
        auto& box = masterFxBoxes[(size_t) s];
        box.setWantsKeyboardFocus (false);
        box.setTextWhenNothingSelected ("Sem efeito");
        box.addItem ("Sem efeito", 1);

        // Id 1 is "Sem efeito" and plug-in i gets i + 2, so the third plug-in (i = 2) has id 4.
        // onMasterFxChosen takes 2 away again and relies on effectPlugins keeping its order while
        // these items stand.
        for (int i = 0; i < effectPlugins.size(); ++i)
            box.addItem (BelvarionPluginLoading::displayName (effectPlugins.getReference (i), effectPlugins), i + 2);

        box.onChange = [this, s, token = aliveToken]
        {
            if (token->load() && ! refreshing && ! suppressComboChanges)
                onMasterFxChosen (s);
        };
        addAndMakeVisible (box);

        auto& open = masterFxOpenButtons[(size_t) s];
        open.setButtonText ("Editar");
        open.setTooltip ("Abrir o editor do efeito carregado");
        open.onClick = [this, s] { openInsertEmbedded (s); };
        addChildComponent (open);

        auto& route = masterFxRouteButtons[(size_t) s];
        route.setWantsKeyboardFocus (false);
        route.onClick = [this, s, token = aliveToken]
        {
            if (token->load())
                onMasterRouteClicked (s);
        };
        addAndMakeVisible (route);
    }

    const char* captions[3] { "Insert 1", "Insert 2", "Reverb" };

    for (int i = 0; i < 3; ++i)
    {
        auto& label = masterFxLabels[(size_t) i];
        plainLabel (label, captions[i], juce::Font (13.0f), juce::Justification::centredLeft, consoleGreyText);
        // The captions let clicks through to whatever lies beneath them, and the border is removed
        // so that the text starts at the label's edge.
        label.setInterceptsMouseClicks (false, false);
        label.setBorderSize ({});
        addAndMakeVisible (label);
    }

    // The route buttons were added without text; this call comes once both exist.
    refreshInsertRouteButtons();

    channelEffectsButton.setTooltip ("Efeitos do canal (plugins em serie)");
    channelEffectsButton.onClick = [this]
    {
        // The selected strip is read at the moment of the click, so the button follows the
        // selection without being updated. With no callback installed it does nothing.
        if (onOpenChannelEffects)
            onOpenChannelEffects (selectedStrip);
    };
    addChildComponent (channelEffectsButton);
}

namespace
{
    bool nameHasBigSky (const juce::String& name) { return name.containsIgnoreCase ("bigsky"); }
}

void VedizurEditor::onMasterFxChosen (int s)
{
    // The old effect's window goes first, because the effect it shows is about to be unloaded or
    // replaced.
    insertWindows[(size_t) s].reset();
    const int id = masterFxBoxes[(size_t) s].getSelectedId();
    const int index = id - 2;
    const bool valid = id >= 2 && juce::isPositiveAndBelow (index, effectPlugins.size());

    // The route is chosen automatically only while it is still -1; a route set earlier survives a
    // change of effect. A reverb, known by its name or category, becomes a send (1), and anything
    // else, including "Sem efeito", becomes 0.
    if (engine.insertRoute[(size_t) s].load() == -1)
    {
        bool send = false;

        if (valid)
        {
            const auto& d = effectPlugins.getReference (index);
            send = nameHasBigSky (d.name) || d.category.containsIgnoreCase ("reverb");
        }

        engine.setInsertRoute (s, send ? 1 : 0);
    }

    // An id of 0, or one past the end of the list, neither unloads nor loads, so the slot keeps
    // what it has.
    if (id == 1)
        engine.unloadInsert (s);
    else if (valid)
        engine.loadInsert (s, effectPlugins.getReference (index), nullptr, {}, false);

    refreshInsertRouteButtons();
}

void VedizurEditor::onMasterRouteClicked (int s)
{
    const int route = engine.insertRoute[(size_t) s].load();
    int next = 0;

    // A set route simply flips between 1 and 0.
    if (route == 1)
        next = 0;
    else if (route == 0)
        next = 1;
    else
    {
        auto* plugin = engine.insertPlugins[(size_t) s].get();
        // An unset route is flipped away from the one the effect would be expected to have: a
        // matching name counts as a send already, so the first click gives 0, while another effect
        // or an empty slot goes to 1.
        next = (plugin != nullptr && nameHasBigSky (plugin->getName())) ? 0 : 1;
    }

    engine.setInsertRoute (s, next);
    refreshInsertRouteButtons();
}

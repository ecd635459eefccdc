// The overlay's construction, its controls' looks, the hooks it installs on the canvas and the pedals, and its
// lifecycle (timer, keys, Full Nord, attachments, detaching).

#include "ui/nordeditor/NordStageEditorOverlay.h"

#include "ui/nordeditor/NordOverlayControls.h"
#include "ui/nordeditor/NordOverlayValues.h"

#include "midi/BelvarionMidiLearnTarget.h"
#include "nord/engines/NordLayerInstance.h"
#include "model/PanelMap.h"
#include "nord/synth/maps/NordSynthMaps.h"
#include "ui/look/SolmeaLiveSkin.h"

namespace belvarion::nord
{

namespace
{
    // Shared palette as opaque ARGB values. The muted grey is the resting text colour
    // configureLedButton gives its buttons; bright replaces it on the few bar buttons recoloured
    // at the end of buildPedals.
    const juce::Colour red (0xffd92b40), bright (0xfff5f3f4), muted (0xffa3a1ad);

    // Accented letters and symbols are written as UTF-8 byte escapes. JUCE's plain const char*
    // constructor expects ASCII, so literals with such bytes pass through here, while the
    // unaccented ones are handed over directly.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Look for the bar's ordinary buttons. It leaves tooltip, toggle behaviour and click handler
    // alone, so each caller sets those itself. The redStyle flag changes just the resting
    // background; the lit colour is the same red either way.
    void styleHeader (juce::TextButton& b, const juce::String& text, bool redStyle)
    {
        b.setButtonText (text);
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (redStyle ? 0xff5a1420 : 0xff20222a));
        b.setColour (juce::TextButton::buttonOnColourId, red);
        b.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.92f));
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }

    // The range goes in before the value because a slider clips a value to the range it has at
    // that moment: an initial 45 for a 0 to 127 knob would otherwise be cut to the slider's
    // default range. The value is set without notification, so dressing a knob never counts as an
    // edit.
    void styleRotary (juce::Slider& s, double lo, double hi, double step, const juce::String& suffix, double initial)
    {
        s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (lo, hi, step);
        s.setTextValueSuffix (suffix);
        s.setValue (initial, juce::dontSendNotification);
        s.setColour (juce::Slider::rotarySliderFillColourId, red);
        s.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff292d37));
        s.setColour (juce::Slider::thumbColourId, juce::Colours::white);
    }
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::configureLedButton (juce::TextButton& button, const juce::String& text,
                                                    const juce::String& tooltip)
{
    // Look for the lamp-style buttons. Clicking does not flip the toggle state here, so a lamp
    // shows what code sets, for example through setLedButtonActive after a refresh, and not merely
    // that the button was pressed.
    button.setButtonText (text);
    button.setTooltip (tooltip);
    button.setClickingTogglesState (false);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff20232b));
    button.setColour (juce::TextButton::buttonOnColourId, red);
    button.setColour (juce::TextButton::textColourOffId, muted);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
}

template <typename E>
void NordStageEditorOverlay<E>::setLedButtonActive (juce::TextButton& button, bool on, bool enabled)
{
    // The namespace must stay in this call. Inside the class the bare name finds this member
    // first, and the function would call itself without end instead of reaching the free function
    // in belvarion::nord.
    belvarion::nord::setLedButtonActive (button, on, enabled);
}

template <typename E>
void NordStageEditorOverlay<E>::styleSubLayerButton (juce::TextButton& button, int index, bool selected, bool on,
                                                     bool compact)
{
    // Forwards to the free function of the same name; as with setLedButtonActive, the full
    // qualification is what keeps it from recursing into itself.
    belvarion::nord::styleSubLayerButton (button, index, selected, on, compact);
}

//==============================================================================
template <typename E>
NordStageEditorOverlay<E>::NordStageEditorOverlay (E& engine, int engineChannel)
    : processor (engine), channel (engineChannel), canvas (engine, engineChannel)
{
    // An opaque component tells JUCE not to draw what lies behind it, so painting has to cover the
    // overlay's whole area; an uncovered patch would show stale pixels.
    setOpaque (true);
    setWantsKeyboardFocus (true);
    canvas.twoRowAllowed = true; // the studio view starts on the two-row panel; "Ver inteiro" and Full Nord change it
    addAndMakeVisible (canvas);

    // These builders only style controls and store callbacks that capture this; nothing in them
    // fires yet. Their order matters in one place: buildPedals recolours camButton, which
    // buildHeaderButtons has to have styled first, or the later styling would put the muted text
    // back.
    installCanvasHooks();
    buildHeaderButtons();
    buildPedals();

    // Added without being made visible. Showing a bar button is a separate, later decision, so a
    // new button starts hidden until some layout code turns it on.
    for (auto* b : headerButtons())
        addChildComponent (b);

    buildSectionControls();
    installSectionActions();

    // Above everything it covers, and never in the way of a press.
    addChildComponent (auditionNotice);

    // The component ID gives the notice a stable name to be found by, so treat the string as part
    // of the interface and not as display text.
    nothingLoadedNotice.setComponentID ("nordNothingLoaded");
    nothingLoadedNotice.setInterceptsMouseClicks (false, false);
    nothingLoadedNotice.setJustificationType (juce::Justification::centred);
    // A long message may be squeezed to three quarters of its normal width before JUCE shortens it
    // with an ellipsis.
    nothingLoadedNotice.setMinimumHorizontalScale (0.75f);
    nothingLoadedNotice.setColour (juce::Label::backgroundColourId, juce::Colour (0xf01c1c24));
    nothingLoadedNotice.setColour (juce::Label::outlineColourId, juce::Colour (0xfff4b73b).withAlpha (0.75f));
    nothingLoadedNotice.setColour (juce::Label::textColourId, juce::Colour (0xfff5f3f4));
    addChildComponent (nothingLoadedNotice);

    // The opening section is settled before the effects target is asked for, so that the
    // attachments below are bound for the section the overlay opens on.
    determineInitialSection();
    const auto target = currentFxTargetSecAndSub();
    // Two engine channels are resolved separately: the one for the selected synth sub-layer
    // (section 2) and the one the effects are currently aimed at. They can differ, for example
    // when the overlay opens on the organ while the synth controls still belong to a synth layer.
    rebindHostParameterAttachments (processor.resolveStandaloneNordSectionChannel (channel, 2, synthLayer),
                                    processor.resolveStandaloneNordSectionChannel (channel, target.first, target.second));

    rebuildQuickPresetList();
    refillProgramLists();
    // The onProgramStored hook uses this pointer without testing it, so it has to be set before
    // the constructor returns to the message loop and events can arrive.
    programMemory = std::make_unique<NordProgramMemoryOperations> (makeProgramMemoryHost());

    // Gives the controls the engine's values in place of the defaults the builders wrote, such as
    // drawbars at 888000000, before the overlay is first shown.
    refreshStateFromEngine();
    // Fifteen ticks a second, one about every 66 ms. Started last, when the lists, the attachments
    // and programMemory that a tick may rely on are all in place.
    startTimerHz (15);
}

template <typename E>
NordStageEditorOverlay<E>::~NordStageEditorOverlay()
{
    // The look is shared and belongs to SolmeaLiveSkin, while the button belongs to this overlay.
    // Dropping the pointer here undoes the setLookAndFeel made in buildHeaderButtons, so no
    // reference to the look outlives its user.
    panicButton.setLookAndFeel (nullptr);
    // Released by hand, ahead of the detaching and of ordinary member destruction, because its
    // host was made by this overlay and may reach back into it. At this point the members and the
    // processor link are still whole.
    programMemory.reset();
    detachFromProcessor();
}

template <typename E>
juce::Component* NordStageEditorOverlay<E>::programMemoryPanelComponent() const
{
    // Borrowed pointer: programMemory keeps ownership, so callers should not delete it or hold it
    // past the overlay. It is null while programMemory does not exist, which is the case early in
    // construction and after the reset in the destructor.
    return programMemory != nullptr ? programMemory->programMemoryPanel.get() : nullptr;
}

template <typename E>
bool NordStageEditorOverlay<E>::hasProgramSession() const
{
    // The handlers below ask this before they trust nordSession.program. Without a session they
    // fall back to something neutral: piano bank 0, a default synth layer state, or no write to
    // the program at all.
    return processor.nordSession.active;
}

template <typename E>
std::vector<juce::TextButton*> NordStageEditorOverlay<E>::headerButtons()
{
    // The constructor adds exactly the buttons in this list as children, so a new bar button that
    // is missing here would be styled and wired but have no parent and never appear. The pointers
    // refer to members and are valid only as long as the overlay.
    return { &prevButton, &nextButton, &programsButton, &catalogButton, &sceneButton, &releaseNotesButton,
             &auditionButton, &importButton, &backButton, &consoleButton, &fullNordButton, &camButton,
             &wholeViewButton, &midiLearnButton, &reverbButton, &padButton, &panicButton, &moreButton };
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::installCanvasHooks()
{
    using SectionFocus = typename Canvas::SectionFocus;
    using PanelCmd = typename Canvas::PanelCmd;

    // Focus chosen on the canvas becomes the section index by a plain cast, and the section tabs
    // cast the other way. The enum therefore has to keep the tabs' order: 0 organ, 1 piano, 2
    // synth.
    canvas.onSectionFocus = [this] (SectionFocus s)
    {
        sectionChosenByUser = true;
        currentSection = (int) s;
        // State first, then layout, then paint, so that what gets placed and drawn already holds
        // the new section's values.
        refreshStateFromEngine();
        resized();
        repaint();
    };
    canvas.onOpenProgramMenu = [this] { openStage4ProgramMenu(); };
    canvas.onProgramStep = [this] (int step)
    {
        // Done before the step, while the program being left is still the current one; after the
        // step the pending store could no longer be told apart from the newly loaded program.
        flushPendingLiveStore();
        if (stage4Programs.empty() || (! stepsThroughPrograms() && ! quickPresets.empty()))
            stepPreset (step);
        else
            stepStage4Program (step);
    };
    canvas.onProgramSlot = [this] (int slot)
    {
        // Same order as for stepping: pending live changes are written out before another slot
        // replaces the current program. The slot counts within the page now shown, not across the
        // whole program list.
        flushPendingLiveStore();
        selectStage4SlotInCurrentPage (slot);
    };
    canvas.onStoreAs = [this] { openStoreAs(); };
    canvas.onProgramStored = [this] (const juce::File& file) { programMemory->programStored (file); };
    // The usual tail of an edit: first the overlay mirrors the engine, then the owner is told.
    // onEngineChanged is optional and is tested each time because calling an empty std::function
    // throws.
    canvas.onEdited = [this]
    {
        refreshStateFromEngine();
        if (onEngineChanged) onEngineChanged();
    };
    canvas.onSynthKnob = [this] (int knob, float delta) { applyHardwareSynthKnobDelta (knob, delta); };
    canvas.onSubLayerSelect = [this] (int section, int index)
    {
        // The synth has three sub-layers, so its index is held to 0..2 and a 5 becomes 2. Piano
        // and organ have two, so any index from 1 up means the second and anything lower the
        // first. Another section number changes no selection and just causes a refresh.
        if (section == 2) synthLayer = juce::jlimit (0, 2, index);
        else if (section == 1) pianoLayer = index >= 1 ? 1 : 0;
        else if (section == 0) organLayer = index >= 1 ? 1 : 0;
        refreshStateFromEngine();
    };
    // The quick-mix ratios were locked for the layers as they stood. Once the layers change they
    // no longer apply, so they are dropped and the next drag takes fresh ones from the engine.
    canvas.onLayersChanged = [this] { quickMix.resetLocks(); };
    canvas.onPanelCommand = [this] (PanelCmd c, int arg) { handlePanelCommand (c, arg); };
    canvas.onPanelKnob = [this] (typename Canvas::PanelKnob knob, float delta) { applyPanelKnob (knob, delta); };
    canvas.onFxEdit = [this] (const std::function<void (NordLayerFxState&)>& edit)
    {
        // Read, modify, write: the canvas's function changes the fields it cares about in a full
        // copy, and the whole copy is written back, so untouched effects keep their values. The
        // target is looked up again after the edit, so the function must not change the section or
        // sub-layer, or the state would land on a different layer.
        auto state = readTargetFxForEdit();
        edit (state);
        const auto target = currentFxTargetSecAndSub();
        processor.setNordProgramLayerFx (channel, target.first, target.second, state);
        refreshStateFromEngine();
    };
}

template <typename E>
void NordStageEditorOverlay<E>::buildHeaderButtons()
{
    styleHeader (prevButton, utf8 ("\xe2\x97\x80"), false);
    styleHeader (nextButton, utf8 ("\xe2\x96\xb6"), false);
    // One lambda, copied into both arrow buttons, with the direction as its argument.
    const auto stepBy = [this] (int step)
    {
        flushPendingLiveStore();
        // Presets are stepped whenever program stepping is off or the program list is empty. The
        // canvas hook differs in one case: with program stepping off, five programs and no quick
        // presets, the canvas steps programs while these arrows call stepPreset.
        if (! stepsThroughPrograms() || stage4Programs.empty())
            stepPreset (step);
        else
            stepStage4Program (step);
    };
    prevButton.onClick = [stepBy] { stepBy (-1); };
    nextButton.onClick = [stepBy] { stepBy (+1); };

    styleHeader (programsButton, utf8 ("Programas A\xe2\x80\x93H \xe2\x96\xbe"), true);
    programsButton.onClick = [this] { openStage4ProgramMenu(); };
    // The button is given a function to ask, not a copy of the session, so it can fetch the
    // current state whenever it needs it.
    programsButton.readSession = [this] { return programChipSession(); };
    styleHeader (catalogButton, utf8 ("Cat\xc3\xa1logo Nord \xe2\x96\xbe"), false);
    catalogButton.onClick = [this] { openQuickPresetMenu(); };

    styleHeader (sceneButton, "Scene I", false);
    sceneButton.onClick = [this]
    {
        // EQ and filter moves made through the host parameters belong to the scene that is leaving.
        pushHostEditsIntoSession();
        // Each scene has its own section layers, so ratios locked under the old scene would be
        // wrong for the new one.
        quickMix.resetLocks();
        // Decided before the session exists: a first press makes the program and lands on scene II.
        const bool wasActive = hasProgramSession();
        // With a session the press alternates: active scene 0 gives 1, and 1 gives 0. Without one
        // the first test already decides for 1, and activeScene is not consulted.
        const int scene = (! wasActive || processor.nordSession.program.activeScene == 0) ? 1 : 0;
        // Makes the session when needed, switches the scene, its global effects and its section layers.
        processor.setNordProgramScene (channel, scene);
        refreshStateFromEngine();
        if (onEngineChanged) onEngineChanged();
    };

    styleHeader (releaseNotesButton, "Soltar notas", false);
    releaseNotesButton.setComponentID ("nordBarRelease");
    releaseNotesButton.onClick = [this]
    {
        // After detaching, the overlay may still exist and receive a click, but it must no longer
        // act on the processor.
        if (detached)
            return;
        juce::Logger::writeToLog (juce::String ("PANIC: notas soltas pela barra do ") + (fullNordMode ? "Full Nord" : "Stage")
                                  + " (Soltar notas)");
        // Keys held by the mouse are let go first, so the canvas forgets them and does not go on
        // showing or holding a note. The All Notes Off message then goes out on channel 1, which
        // JUCE counts from 1; by the MIDI standard it acts like releasing the keys, so release
        // tails may still ring.
        canvas.releaseAllMouseNotes();
        processor.injectLiveMidiMessage (juce::MidiMessage::allNotesOff (1));
        // The application answers it where the player looks, as its own "Soltar notas".
        processor.hostHooks.runExternalReleaseNotes();
    };

    styleHeader (moreButton, utf8 ("Mais \xe2\x96\xbe"), false);
    moreButton.setTooltip (utf8 ("O que n\xc3\xa3o coube na barra nesta janela"));
    moreButton.onClick = [this] { openStageOverflowMenu(); };

    panicButton.setButtonText ("PANIC");
    panicButton.setTooltip ("Corta todo o som na hora (o mesmo PANIC da Mesa)");
    panicButton.setComponentID ("nordBarPanic");
    // These properties are looked up by their string names, so a misspelt key is not caught by the
    // compiler; it would simply have no effect.
    panicButton.getProperties().set ("solmeaSkin", "panic");
    panicButton.getProperties().set ("solmeaU", 0.44);
    // setLookAndFeel keeps a pointer and takes no ownership. The destructor clears it again; the
    // two calls belong together.
    panicButton.setLookAndFeel (&SolmeaLiveSkin::lookAndFeel());
    // Neither tabbing nor clicking moves keyboard focus to this button, so after a press the keys
    // still go where they went before.
    panicButton.setWantsKeyboardFocus (false);
    panicButton.setMouseClickGrabsKeyboardFocus (false);
    panicButton.onClick = [this]
    {
        if (detached)
            return;
        juce::Logger::writeToLog ("PANIC: barra do Full Nord");
        canvas.releaseAllMouseNotes();
        // The application gets the first chance to handle the panic. Only when the hook answers
        // false does the processor's own panic run, so a handled press is not carried out twice.
        if (! processor.hostHooks.runExternalPanic())
            processor.panic();
    };

    styleHeader (auditionButton, utf8 ("\xe2\x96\xb6 Ouvir"), true);
    auditionButton.setTooltip ("Tocar previa estereo do timbre Nord carregado");
    auditionButton.onClick = [this] { auditionLoadedSound(); };

    styleHeader (importButton, utf8 ("Importar\xe2\x80\xa6"), false);
    importButton.setTooltip (utf8 ("Importar arquivo .npno, .nsmp4, .ns4p ou pacote .ns4b / .ns4pbundle do computador. "
                                   "Para as ondas Wave originais do synth, importe o \"Update Nord Stage 4 OS\" "
                                   "(.zip do site da Nord)"));
    // The channel goes along with the request, so the owner knows which engine channel the
    // imported sound is for.
    importButton.onClick = [this] { if (onImportRequest) onImportRequest (channel); };

    styleHeader (backButton, utf8 ("\xe2\x86\x90 Mesa"), false);
    backButton.setComponentID ("nordBarBack");
    backButton.setTooltip ("Voltar para a Mesa sem interromper o som (Esc)");
    backButton.onClick = [this] { if (onCloseRequest) onCloseRequest(); };

    // The literal is split after the accented letter on purpose. A hex escape swallows every hex
    // digit that follows, and the d of the next syllable is one, so an unsplit string would be
    // read as the single oversized escape bad instead of byte ba and a d.
    configureLedButton (consoleButton, "Console", utf8 ("Alternar entre modo Est\xc3\xba" "dio e Console de Hardware Completo"));
    consoleButton.onClick = [this]
    {
        consoleMode = ! consoleMode;
        // The caption names the mode the next press leads to, not the current one: in console mode
        // the button offers the studio view.
        consoleButton.setButtonText (consoleMode ? utf8 ("Est\xc3\xba" "dio") : juce::String ("Console"));
        resized();
        repaint();
    };

    configureLedButton (fullNordButton, "Full Nord",
                        "Mostrar so o Nord Stage 4 em tela cheia: tudo se controla nele (Esc volta)");
    // The change goes through setFullNordMode instead of flipping the flag here, so that the
    // button shares whatever that mode switch has to do with the other ways in and out, such as
    // Esc.
    fullNordButton.onClick = [this] { setFullNordMode (! fullNordMode); };

    configureLedButton (camButton, "SolmeaCam",
                        "Abrir o SolmeaCam para gravar a tela, a webcam e o audio (fica vermelho gravando)");
    camButton.onClick = [this]
    {
        // The bar button only passes the press on to studioNavButton. The cast gives null both
        // when no such component is set and when it is not a button, and the press then does
        // nothing. triggerClick delivers the click asynchronously, after this handler has
        // returned.
        if (auto* b = dynamic_cast<juce::Button*> (studioNavButton.get()))
            b->triggerClick();
    };
}

template <typename E>
void NordStageEditorOverlay<E>::buildPedals()
{
    pedalBar.setTooltip (utf8 ("Pedal de express\xc3\xa3o (CC11): arraste para trazer as camadas presas ao pedal, como "
                               "cordas e pads. Um pedal ou bot\xc3\xa3o MIDI em CC11 faz o mesmo"));
    pedalBar.onValueChanged = [this] (int v)
    {
        // The bar's value enters as controller 11 on channel 1 through the live MIDI input, so it
        // is handled like a hardware expression pedal. It has to be a MIDI data value, 0 to 127.
        processor.injectLiveMidiMessage (juce::MidiMessage::controllerEvent (1, 11, v));
    };
    addChildComponent (pedalBar);

    configureLedButton (wholeViewButton, "Ver inteiro",
                        utf8 ("Alternar entre o painel em duas fileiras (maior, com as 88 teclas inteiras embaixo) e o "
                              "Nord inteiro na largura da tela, com o pitch stick e a roda"));
    wholeViewButton.onClick = [this]
    {
        canvas.twoRowAllowed = ! canvas.twoRowAllowed;
        // Switching the layout moves the controls under a pointer that has not moved, so the
        // remembered hover would highlight the wrong one. It is cleared before the repaint.
        canvas.hoveredId = 0;
        canvas.repaint();
        resized();
        repaint();
    };

    configureLedButton (midiLearnButton, "Mapear MIDI",
                        utf8 ("Mapear o seu controlador: ligue, clique num knob, fader, drawbar ou bot\xc3\xa3o do painel "
                              "e mexa no controle f\xc3\xadsico. Bot\xc3\xa3o direito escolhe a fun\xc3\xa7\xc3\xa3o "
                              "impressa embaixo do bot\xc3\xa3o. Clique aqui de novo para concluir e salvar"));
    midiLearnButton.onClick = [this]
    {
        // The learn mode lives in the host component, not in this overlay. findHost may return
        // null, in which case nothing is switched, and the sync below then brings the button and
        // canvas in line with the host's actual state instead of assuming that the press worked.
        if (auto* host = BelvarionMidiLearnTarget::findHost (this))
            host->setMidiLearnModeActive (! host->isMidiLearnModeActive());
        syncMidiLearn();
    };
    // With the mode on, a press on the canvas arms that control; the alternate flag chooses the
    // function printed under the button.
    canvas.onMidiLearn = [this] (faithful::Id control, bool alternate) { armMidiLearnFor (control, alternate); };
    getProperties().set ("belvarionMidiLearnSelfHandled", true);

    configureLedButton (reverbButton, "Reverb",
                        utf8 ("Mostrar ou esconder o pedal de reverb em cima do teclado: 12 m\xc3\xa1quinas, DECAY, "
                              "PRE-DELAY, MIX, TONE, MOD, ON e HOLD (congela a cauda). Arraste o pedal pela caixa para "
                              "mudar de lugar"));
    reverbButton.onClick = [this]
    {
        // Unpaired, the button concerns the reverb pedal alone. Paired, a visible reverb pedal
        // means both are hidden. Otherwise both take the opposite of padPedalShown: both off
        // becomes both on, while a pad flag already set becomes both off. The flags record what is
        // wanted, and the resized() that follows applies them.
        if (! pedalsPaired)
            reverbPedalShown = ! reverbPedalShown;
        else if (reverbPedal.isVisible())
            reverbPedalShown = padPedalShown = false;
        else
            reverbPedalShown = padPedalShown = ! padPedalShown;
        resized();
    };

    // The pedal pulls its picture through this function instead of keeping its own copy, so
    // changes made by automation or by another view reach it the next time it asks.
    reverbPedal.getState = [this]
    {
        SolmeaReverbPedal::State s;
        // A negative machine number, which is no usable index, is shown as machine 0.
        s.machine = juce::jmax (0, processor.getReverbMachine());
        // Array position is the knob number used by the pedal, by getReverbPedalPluginText and by
        // setReverbPedalKnob: 0 decay, 1 pre-delay, 2 return (the MIX knob), 3 tone, 4 mod.
        // Reordering it would show one parameter's value under another's name.
        const juce::RangedAudioParameter* knobs[] = { processor.rvbdecay, processor.rvbpredelay, processor.rvbreturn,
                                                      processor.rvbtone, processor.rvbmod };
        for (int k = 0; k < 5; ++k)
        {
            // getValue is the normalised 0 to 1 position, not milliseconds or dB. A missing
            // parameter rests at the middle, 0.5.
            s.knobs[(size_t) k] = knobs[k] != nullptr ? knobs[k]->getValue() : 0.5f;
            // A text supplied by the hosted reverb plug-in wins because it is in that plug-in's
            // own units. An empty answer falls back to the built-in wording worked out from the
            // normalised position.
            const auto external = processor.getReverbPedalPluginText (k);
            s.knobTexts[(size_t) k] = external.isNotEmpty() ? external
                                                            : SolmeaReverbPedal::nativeKnobText (k, s.knobs[(size_t) k]);
        }
        s.on = processor.rvbon != nullptr && processor.rvbon->get();
        s.hold = processor.rvbhold != nullptr && processor.rvbhold->get();
        // The atomic is read once into a local, so the bounds test and the indexing use the same
        // number even if the slot changes meanwhile. A slot of -1 or one past the end fails the
        // test, an empty slot fails the null check, and pluginName then stays empty.
        const int slot = processor.externalReverbSlot.load();
        if (juce::isPositiveAndBelow (slot, (int) processor.insertPlugins.size()))
            if (auto* plugin = processor.insertPlugins[(size_t) slot].get())
                s.pluginName = plugin->getName();
        return s;
    };
    reverbPedal.onMachineChanged = [this] (int machine) { processor.setReverbMachine (machine); };
    reverbPedal.onKnobChanged = [this] (int knob, float value) { processor.setReverbPedalKnob (knob, value); };
    // A toggle is wrapped in a begin and end gesture so that a host recording automation sees one
    // complete touch. setValueNotifyingHost takes a normalised value, hence 1 and 0 for a bool.
    // The lambda captures nothing and can be copied into both callbacks.
    const auto setFlag = [] (juce::AudioParameterBool* p, bool on)
    {
        if (p != nullptr)
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (on ? 1.0f : 0.0f);
            p->endChangeGesture();
        }
    };
    reverbPedal.onPowerToggled = [this, setFlag] (bool on) { setFlag (processor.rvbon, on); };
    reverbPedal.onHoldToggled = [this, setFlag] (bool hold)
    {
        // Hold is sent to two places: the built-in reverb's parameter and the hosted plug-in's
        // machine parameter. Setting one of them alone would let the built-in and the plug-in
        // reverb disagree.
        setFlag (processor.rvbhold, hold);
        processor.setPluginReverbMachineParam ("_Hold", hold ? 1.0f : 0.0f);
    };
    reverbPedal.onMoved = [this] (juce::Rectangle<int> b)
    {
        // The position is kept as a fraction of the overlay's size, so it keeps its meaning when
        // the window changes: x = 300 in a width of 1200 is stored as 0.25. The lower bound of 1
        // prevents a division by zero before the overlay has a size.
        reverbPedalPosition[0] = (float) b.getX() / (float) juce::jmax (getWidth(), 1);
        reverbPedalPosition[1] = (float) b.getY() / (float) juce::jmax (getHeight(), 1);
    };
    addChildComponent (reverbPedal);

    configureLedButton (padButton, "Pad",
                        utf8 ("Mostrar ou esconder o pedal do Pad Cont\xc3\xadnuo em cima do teclado: ON / OFF, o tom "
                              "(uma oitava), VOLUME e CORTE. Arraste o pedal pela caixa para mudar de lugar"));
    padButton.onClick = [this]
    {
        // Unlike the reverb button, this one changes its own flag only, whether or not the pedals
        // are paired.
        padPedalShown = ! padPedalShown;
        resized();
    };

    for (auto* b : { &camButton, &wholeViewButton, &midiLearnButton, &reverbButton, &padButton })
    {
        // This has to come after configureLedButton, which sets the resting text to the muted
        // grey. camButton got its styling in buildHeaderButtons, the other four just above.
        b->getProperties().set ("brightText", true);
        b->setColour (juce::TextButton::textColourOffId, bright);
    }

    padPedal.getState = [this]
    {
        SolmeaPadPedal::State s;
        // The bridge is fetched anew on each request, and each of its functions may be empty.
        // Every field therefore has a stand-alone default: key -1, footswitch key 0, installed,
        // volume 0.6 and cutoff fully open at 1.
        const auto bridge = processor.hostHooks.externalPadBridge();
        s.key = bridge.padKey ? bridge.padKey() : -1;
        s.footswitchKey = bridge.scenePadKey ? bridge.scenePadKey() : 0;
        s.installed = bridge.padContentAvailable ? bridge.padContentAvailable() : true;
        // The bridge counts volume from 0 to 1.5 while the knob runs from 0 to 1, so 0.9 shows as
        // 0.6, the same position as the default. onKnobChanged multiplies by the same 1.5; change
        // both together, or the knob will jump after each move.
        s.volume = bridge.padVolume ? bridge.padVolume() / 1.5f : 0.6f;
        s.cutoff = bridge.padCutoff ? bridge.padCutoff() : 1.0f;
        return s;
    };
    padPedal.onKeyChanged = [this] (int key)
    {
        const auto bridge = processor.hostHooks.externalPadBridge();
        if (bridge.setPadKey) bridge.setPadKey (key);
    };
    padPedal.onKnobChanged = [this] (int knob, float value)
    {
        const auto bridge = processor.hostHooks.externalPadBridge();
        // Knob 0 is volume, scaled back so that a position of 0.5 sends 0.75, and knob 1 is
        // cutoff, passed on as it is. Other numbers are ignored, and so is a knob whose setter is
        // empty.
        if (knob == 0 && bridge.setPadVolume) bridge.setPadVolume (value * 1.5f);
        else if (knob == 1 && bridge.setPadCutoff) bridge.setPadCutoff (value);
    };
    padPedal.onNotInstalled = [this]
    {
        const auto bridge = processor.hostHooks.externalPadBridge();
        if (bridge.openPadWindow) bridge.openPadWindow();
    };
    padPedal.onMoved = [this] (juce::Rectangle<int> b)
    {
        // Stored as a fraction like the reverb pedal's position, but in its own array, so the two
        // pedals can be moved independently.
        padPedalPosition[0] = (float) b.getX() / (float) juce::jmax (getWidth(), 1);
        padPedalPosition[1] = (float) b.getY() / (float) juce::jmax (getHeight(), 1);
    };
    addChildComponent (padPedal);
}

template <typename E>
void NordStageEditorOverlay<E>::buildSectionControls()
{
    // The index in this table is the section number used throughout: 0 organ, 1 piano, 2 synth, 3
    // effects and splits.
    static const char* sectionNames[] = { "ORGAN", "PIANO", "SYNTH / PAD", "FX & SPLITS" };
    for (int i = 0; i < 4; ++i)
    {
        configureLedButton (sectionButtons[(size_t) i], sectionNames[i], "Selecionar secao do Nord Stage 4");
        sectionButtons[(size_t) i].onClick = [this, i]
        {
            sectionChosenByUser = true;
            currentSection = i;
            // The canvas has a focus for the first three sections only, so the effects tab leaves
            // the canvas where it was. Focus is written directly, without going through
            // onSectionFocus, since this handler does the refresh and layout itself.
            if (i < 3 && (int) canvas.focus != i)
            {
                canvas.focus = (typename Canvas::SectionFocus) i;
                canvas.repaint();
            }
            refreshStateFromEngine();
            resized();
            repaint();
        };
    }

    for (int i = 0; i < 3; ++i)
    {
        // Adding the index to 'A' gives an int, so it is cast back to a character: 0, 1 and 2
        // become LAYER A, B and C. Without the cast it would not be treated as a letter.
        configureLedButton (layerButtons[(size_t) i], "LAYER " + juce::String::charToString ((juce::juce_wchar) ('A' + i)),
                            "Selecionar / ativar sub-camada Nord Stage 4 (Clique duplo muta/ativa)");
        layerButtons[(size_t) i].onClick = [this, i] { selectOrToggleSubLayer (i); };
    }

    static const char* mixTips[] = { "Volume da camada Organ ativa (A/B)", "Volume da camada Piano ativa (A/B)",
                                     "Volume do Pad / Synth ativo (A/B/C)" };
    static const juce::uint32 mixTracks[] = { 0xfff4b73b, 0xffff5a6e, 0xff48ea9b };
    for (int i = 0; i < 3; ++i)
    {
        auto& s = quickMixSliders[(size_t) i];
        s.setSliderStyle (juce::Slider::LinearHorizontal);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (0.0, 127.0, 1.0);
        s.setValue (0.0, juce::dontSendNotification);
        s.setTooltip (mixTips[i]);
        s.setColour (juce::Slider::trackColourId, juce::Colour (mixTracks[i]));
        s.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff232632));
        s.setColour (juce::Slider::thumbColourId, juce::Colours::white);
        // JUCE reports the start of a drag before the first value change, so the ratios between
        // layers are taken from the engine while it still holds the levels from before the drag.
        s.onDragStart = [this, i] { lockQuickMixRatiosFromEngineIfUnpinned (i); quickMix.setDragging (i, true); };
        s.onDragEnd = [this, i] { quickMix.setDragging (i, false); };
        s.onValueChange = [this, i]
        {
            // A refresh also moves these sliders. Without the refreshing test, values coming from
            // the engine would be sent back to it as if the player had moved them.
            if (! refreshing && ! detached)
                applyQuickMixSectionLevel (i, juce::roundToInt (quickMixSliders[(size_t) i].getValue()));
        };
    }

    static const char* voicing[] = { "OFF", "SOFT", "MID", "BRIGHT", "DYNO 1", "DYNO 2" };
    static const char* voicingTips[] = {
        "Resposta natural sem curva adicional de timbre", "Feltro macio e agudos suaves para worship / baladas",
        "Presenca focada nos medios (1.5 kHz) para cortar no mix", "Ataque brilhante e cristalino nos harmonicos superiores",
        "Curva classica Dyno Preamp 1 (campana cristalina em 3.5 kHz)", "Curva Dyno Preamp 2 (corpo em 120 Hz + brilho harmonico)"
    };
    // The button's position is the value handed to applyVoicing, so names, tips and engine values
    // share one order. The touch, dynamics and unison rows below work the same way.
    for (int i = 0; i < 6; ++i)
    {
        configureLedButton (voicingButtons[(size_t) i], voicing[i], voicingTips[i]);
        voicingButtons[(size_t) i].onClick = [this, i] { applyVoicing (i); };
    }
    static const char* touch[] = { "LIGHT", "NORMAL", "HEAVY" };
    for (int i = 0; i < 3; ++i)
    {
        configureLedButton (touchButtons[(size_t) i], touch[i], "Curva de resposta de velocidade do teclado (KB Touch)");
        touchButtons[(size_t) i].onClick = [this, i] { applyTouch (i); };
    }
    static const char* dyn[] = { "OFF", "SOFT", "MID", "HEAVY" };
    static const char* uni[] = { "OFF", "1", "2", "3" };
    for (int i = 0; i < 4; ++i)
    {
        configureLedButton (dynCompButtons[(size_t) i], dyn[i], "Compressao dinamica de pianissimo estilo Nord Stage 4");
        dynCompButtons[(size_t) i].onClick = [this, i] { applyDynComp (i); };
        configureLedButton (unisonButtons[(size_t) i], uni[i], "Unison por zonas vizinhas sem comb-filtering");
        unisonButtons[(size_t) i].onClick = [this, i] { applyUnison (i); };
    }
    configureLedButton (stringResButton, "STRING RES", "Ressonancia simpatica fisica de 128 cordas abertas");
    stringResButton.onClick = [this] { toggleStringResonance(); };
    configureLedButton (softReleaseButton, "SOFT RELEASE", "Amortecimento longo dos abafadores ao soltar as teclas");
    softReleaseButton.onClick = [this] { toggleSoftRelease(); };
    configureLedButton (pedalNoiseButton, "PEDAL NOISE", "Ruido mecanico e impacto acustico dos abafadores no sustain");
    pedalNoiseButton.onClick = [this] { togglePedalNoise(); };
    styleRotary (resLevelSlider, 0.0, 150.0, 1.0, " %", 45.0);
    // The slider speaks percent, up to 150, and the value is passed on unscaled; any conversion is
    // up to applyStringResonanceLevel.
    resLevelSlider.onValueChange = [this] { if (! refreshing) applyStringResonanceLevel (resLevelSlider.getValue()); };

    static const char* categories[] = { "GRAND", "UPR", "ELEC", "CLAV", "DIGI", "MISC" };
    const auto modelStep = [this] (int bank, int step)
    {
        // Step 0 picks a bank without moving inside it, as the category buttons do; -1 and +1 move
        // to a neighbouring model. The mirror and the owner are updated only when the engine
        // reports success, so a refused choice causes no refresh.
        if (processor.selectNordPianoBankModel (channel, pianoLayer, bank, step, -1))
        {
            refreshStateFromEngine();
            if (onEngineChanged) onEngineChanged();
        }
    };
    const auto currentBank = [this]
    {
        // Read at the moment of the press, so the model arrows follow a category changed
        // elsewhere. The clamp keeps the index within the two piano sub-layers, and without a
        // session the arrows work in bank 0.
        return hasProgramSession() ? processor.nordSession.program.piano.layers[(size_t) juce::jlimit (0, 1, pianoLayer)].category
                                   : 0;
    };
    for (int i = 0; i < 6; ++i)
    {
        configureLedButton (pianoCategoryButtons[(size_t) i], categories[i], "Categoria da Nord Piano Library");
        pianoCategoryButtons[(size_t) i].onClick = [modelStep, i] { modelStep (i, 0); };
    }
    configureLedButton (prevModelButton, "< MODEL", "Modelo anterior da categoria");
    prevModelButton.onClick = [modelStep, currentBank] { modelStep (currentBank(), -1); };
    configureLedButton (nextModelButton, "MODEL >", "Proximo modelo da categoria");
    nextModelButton.onClick = [modelStep, currentBank] { modelStep (currentBank(), +1); };
    configureLedButton (sampleEditorButton, "EDITOR COMPLETO DE SAMPLE / PAD",
                        "Abrir editor completo de envelope, filtro e loop de sample");
    sampleEditorButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff5a1420));
    sampleEditorButton.onClick = [this]
    {
        // The layer is resolved before the overlay is asked to close, while the selection still
        // stands. A negative result means none was found, and the editor opens on the overlay's
        // own channel. The close request must not delete the overlay within the call, since
        // processor and channel are read after it.
        const int layer = processor.resolveStandaloneNordSectionChannel (channel, 2, synthLayer);
        if (onCloseRequest) onCloseRequest();
        processor.requestOpenPadEditor (layer >= 0 ? layer : channel);
    };

    static const char* engines[] = { "SAMPLE", "ANALOG", "WAVE", "FM" };
    for (int i = 0; i < 4; ++i)
        configureLedButton (synthEngineButtons[(size_t) i], engines[i],
                            "Motor do Nord Stage 4 Synth (Sample Library / Osciladores)");
    configureLedButton (prevWaveButton, "< WAVE/SMP", "Sample ou forma de onda anterior");
    configureLedButton (nextWaveButton, "WAVE/SMP >", "Proximo sample ou forma de onda");
    configureLedButton (filterOnButton, "FILTER ON", "Ativar filtro dedicado Nord Synth / Sample");
    configureLedButton (sampleBrightButton, "BRIGHT", "Realce harmonico de brilho do sample");
    static const char* filterTypes[] = { "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" };
    for (int i = 0; i < 6; ++i)
        configureLedButton (filterTypeButtons[(size_t) i], filterTypes[i], "Topologia do filtro do motor Nord Synth");
    // This knob works in hertz, while the session stores cutoff as 0 to 127; applyFilter below
    // converts between them. Resonance and envelope amount run from 0 to 1 here and are also
    // stored as 0 to 127.
    styleRotary (cutoffSlider, 13.97, 32000.0, 0.1, " Hz", 13.97);
    styleRotary (resonanceSlider, 0.0, 1.0, 0.01, {}, 0.0);
    styleRotary (envAmountSlider, 0.0, 1.0, 0.01, {}, 0.0);
    styleRotary (attackSlider, 0.0, 127.0, 1.0, {}, 0.0);
    styleRotary (decaySlider, 0.0, 127.0, 1.0, {}, 127.0);
    styleRotary (releaseSlider, 0.0, 127.0, 1.0, {}, 45.0);
    styleRotary (oscCtrlSlider, 0.0, 127.0, 1.0, {}, 0.0);

    static const char* organModels[] = { "B3", "VOX", "FARF", "PIPE 1", "PIPE 2", "BASS" };
    for (int i = 0; i < 6; ++i)
    {
        configureLedButton (organModelButtons[(size_t) i], organModels[i], "Modelo do motor Nord Stage 4 Organ");
        organModelButtons[(size_t) i].onClick = [this, i]
        {
            processor.setNordProgramOrganModel (channel, organLayer, i);
            refreshStateFromEngine();
            if (onEngineChanged) onEngineChanged();
        };
    }
    for (int i = 0; i < 9; ++i)
    {
        auto& s = drawbarSliders[(size_t) i];
        s.setSliderStyle (juce::Slider::LinearVertical);
        s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        s.setRange (0.0, 8.0, 1.0);
        // Starting picture with the first three drawbars fully out and the rest in, 888000000. It
        // is set without notification, before the handler is attached, so it does not reach the
        // engine.
        s.setValue (i < 3 ? 8.0 : 0.0, juce::dontSendNotification);
        s.setColour (juce::Slider::trackColourId, red);
        s.setColour (juce::Slider::backgroundColourId, juce::Colour (0xff1a1d24));
        s.setColour (juce::Slider::thumbColourId, juce::Colours::white);
        s.onValueChange = [this, i]
        {
            // The refresh at the end of this handler may write the drawbars again. The refreshing
            // flag stops that write from coming back in as another edit.
            if (refreshing || detached)
                return;
            processor.setNordProgramOrganDrawbar (channel, organLayer, i, juce::roundToInt (drawbarSliders[(size_t) i].getValue()));
            refreshStateFromEngine();
        };
    }
    configureLedButton (percOnButton, "PERC ON", "Ativar percussao harmonica B3");
    configureLedButton (percThirdButton, "3RD", "Harmonica 3rd (ligado) vs 2nd (desligado)");
    configureLedButton (percFastButton, "FAST", "Decaimento rapido da percussao");
    configureLedButton (percSoftButton, "SOFT", "Volume suave da percussao");
    configureLedButton (vibChorusButton, "VIB / CHOR", "Scanner Vibrato / Chorus");
    configureLedButton (rotaryStopButton, "STOP", "Parar alto-falante rotativo Leslie");
    configureLedButton (rotarySlowButton, "SLOW", "Velocidade Chorale (Slow)");
    configureLedButton (rotaryFastButton, "FAST", "Velocidade Tremolo (Fast)");
    styleRotary (rotaryDriveSlider, 0.0, 100.0, 1.0, " %", 0.0);

    static const char* fxNames[] = { "FX 1", "FX 2", "COMP", "DELAY", "REVERB" };
    // Maps the five buttons to the engine's unit numbers, which are not consecutive: button 2,
    // COMP, is unit 3 and button 4, REVERB, is unit 5. Using the button index as the unit would
    // address the wrong effect from COMP onwards.
    static const int fxUnits[] = { 0, 1, 3, 4, 5 };
    const juce::String cycleTip ("Clique: ligar/desligar modulo Nord Stage 4 | Shift+Clique: trocar algoritmo "
                                 "(Pan/Trem/AutoWah / Phaser/Chorus/Ensemble/Spin)");
    for (int i = 0; i < 5; ++i)
    {
        configureLedButton (fxButtons[(size_t) i], fxNames[i], i < 2 ? cycleTip : juce::String ("Ativar modulo de efeito Nord Stage 4"));
        const int unit = fxUnits[i];
        fxButtons[(size_t) i].onClick = [this, unit]
        {
            // Shift changes the algorithm on the first two units only; on the other three a
            // Shift-click toggles the unit like a plain click.
            if (unit <= 1 && juce::ModifierKeys::getCurrentModifiers().isShiftDown())
                cycleFxUnitMode (unit, +1);
            else
                toggleHardwareFxUnit (unit);
        };
        styleRotary (fxAmountSliders[(size_t) i], 0.0, 100.0, 1.0, " %", 0.0);
        fxAmountSliders[(size_t) i].onValueChange = [this, i]
        {
            // This passes the slider's position in the row, 0 to 4, and not the engine unit number
            // the buttons use. The percentage becomes a fraction, so 50 arrives as 0.5.
            if (! refreshing && ! detached)
                applyFxSliderValue (i, (float) (fxAmountSliders[(size_t) i].getValue() / 100.0));
        };
    }

    configureLedButton (splitOnButton, "SPLIT ON", "Ativar divisao de zonas no teclado (Splits)");
    configureLedButton (splitLowButton, "LOW", "Ponto de divisao grave (Shift+Clique ou arraste o LED verde no teclado para mudar nota)");
    configureLedButton (splitMidButton, "MID", "Ponto de divisao central (Shift+Clique ou arraste o LED verde no teclado para mudar nota)");
    configureLedButton (splitHighButton, "HIGH", "Ponto de divisao agudo (Shift+Clique ou arraste o LED verde no teclado para mudar nota)");
    configureLedButton (xfadeButton, "XFADE", "Largura de crossfade de potencia constante (Off / 6st / 12st)");
    configureLedButton (transposeDownButton, "TR -", "Transposicao global -1 semitom");
    configureLedButton (transposeUpButton, "TR +", "Transposicao global +1 semitom");
    configureLedButton (eqOnButton, "EQ ON", "Ativar equalizador de palco Nord de 3 bandas neste canal");
    styleRotary (eqBassSlider, -15.0, 15.0, 0.1, " dB", 0.0);
    styleRotary (eqMidSlider, -15.0, 15.0, 0.1, " dB", 0.0);
    styleRotary (eqMidFreqSlider, 200.0, 8000.0, 1.0, " Hz", 200.0);
    styleRotary (eqTrebleSlider, -15.0, 15.0, 0.1, " dB", 0.0);

    // Synth engine, wave and filter: engine operations on the selected synth sub-layer, then the mirror.
    const auto synthState = [this]
    {
        // Returns a copy, so callers work on a snapshot that does not change under them when they
        // alter the engine afterwards. Without a session the copy is a default state.
        return hasProgramSession() ? processor.nordSession.program.synth.layers[(size_t) juce::jlimit (0, 2, synthLayer)]
                                   : NordSynthLayerState();
    };
    const auto afterSynthEdit = [this]
    {
        refreshStateFromEngine();
        if (onEngineChanged) onEngineChanged();
    };
    for (int i = 0; i < 4; ++i)
        synthEngineButtons[(size_t) i].onClick = [this, i, synthState, afterSynthEdit]
        {
            const auto current = synthState();
            // A second FM press switches between the two FM banks.
            const int bank = i == 0 ? 0 : i == 1 ? 1 : i == 2 ? 4 : (current.useOscillator && current.oscBank == 2 ? 3 : 2);
            // Buttons and banks are numbered differently: SAMPLE is bank 0, ANALOG 1, WAVE 4, and
            // FM 2 or 3. From a sample, FM selects bank 2; pressed again with oscBank at 2 it
            // selects 3, and from 3 it returns to 2. The flag i > 0 separates oscillators from
            // samples, and the two zeros mean no stepping.
            processor.selectNordSynthSampleOrOsc (channel, synthLayer, i > 0, bank, 0, 0);
            afterSynthEdit();
        };
    const auto waveStep = [this, synthState, afterSynthEdit] (int step)
    {
        const auto current = synthState();
        const bool session = hasProgramSession();
        // Stays in the current source and bank and moves by one. Without a session it steps
        // through samples in bank 0.
        processor.selectNordSynthSampleOrOsc (channel, synthLayer, session && current.useOscillator, session ? current.oscBank : 0,
                                              step, step);
        afterSynthEdit();
    };
    prevWaveButton.onClick = [waveStep] { waveStep (-1); };
    nextWaveButton.onClick = [waveStep] { waveStep (+1); };

    const auto applyFilter = [this]
    {
        // A refresh writing the engine's values into these controls is not an edit.
        if (detached || refreshing)
            return;
        // When the controls are bound to host parameters, the channel already holds the new
        // values, so the session is copied from there. Both indices must be valid for that.
        // Otherwise the session layer is written straight from the controls. In either case
        // nothing is stored without a session.
        if (filterAttachmentLayer >= 0 && filterAttachmentSubLayer >= 0)
        {
            if (hasProgramSession())
                processor.syncNordProgramSynthFilterFromChannel (filterAttachmentSubLayer, filterAttachmentLayer);
        }
        else if (hasProgramSession())
        {
            // A reference, so the assignments below change the session's layer itself. The rounded
            // results are clamped to 0..127: a resonance of 0.5 gives 63.5, which lround takes up
            // to 64.
            auto& l = processor.nordSession.program.synth.layers[(size_t) juce::jlimit (0, 2, synthLayer)];
            l.filterOn = filterOnButton.getToggleState();
            l.filterBright = sampleBrightButton.getToggleState();
            l.filterCutoff = juce::jlimit (0, 127, (int) std::lround (nordCutoffHzToKnob ((float) cutoffSlider.getValue())));
            l.filterResonance = juce::jlimit (0, 127, (int) std::lround (resonanceSlider.getValue() * 127.0));
            l.filterEnvAmount = juce::jlimit (0, 127, (int) std::lround (envAmountSlider.getValue() * 127.0));
        }
        setLedButtonActive (filterOnButton, filterOnButton.getToggleState(), true);
        setLedButtonActive (sampleBrightButton, sampleBrightButton.getToggleState(), true);
        repaint();
    };
    filterOnButton.onClick = applyFilter;
    sampleBrightButton.onClick = applyFilter;
    for (auto* slider : { &cutoffSlider, &resonanceSlider, &envAmountSlider })
        slider->onValueChange = [this, applyFilter] { if (! refreshing) applyFilter(); };

    // The filter types, the envelope knobs, the organ switches, the rotary speaker and transpose:
    // installSectionActions (NordStageEditorOverlayActions.cpp).

    const auto applyEq = [this]
    {
        if (refreshing || detached)
            return;
        // Same two ways as the filter. The bound way needs three valid indices here, because the
        // equaliser belongs to a section as well as to a sub-layer and a channel.
        if (eqAttachmentLayer >= 0 && eqAttachmentSection >= 0 && eqAttachmentSubLayer >= 0)
        {
            if (hasProgramSession())
                processor.syncNordProgramAmpEqFromChannel (eqAttachmentSection, eqAttachmentSubLayer, eqAttachmentLayer);
        }
        else if (hasProgramSession())
        {
            // Starts from the target's complete effects state and replaces the equaliser fields
            // alone, because the write below stores the whole state; a fresh one would wipe the
            // layer's other effects. The helpers turn the sliders' dB and hertz into the units the
            // state keeps.
            auto state = readCurrentTargetFx();
            state.ampEqOn = eqOnButton.getToggleState();
            state.eqBass = eqGainQuarterDb (eqBassSlider.getValue());
            state.eqMid = eqGainQuarterDb (eqMidSlider.getValue());
            state.eqTreble = eqGainQuarterDb (eqTrebleSlider.getValue());
            state.eqMidFreq = eqMidFrequencyKnob (eqMidFreqSlider.getValue());
            const auto [section, sub] = currentFxTargetSecAndSub();
            processor.setNordProgramLayerFx (channel, section, sub, state);
        }
        setLedButtonActive (eqOnButton, eqOnButton.getToggleState(), true);
        repaint();
    };
    eqOnButton.onClick = applyEq;
    for (auto* slider : { &eqBassSlider, &eqMidSlider, &eqMidFreqSlider, &eqTrebleSlider })
        slider->onValueChange = [this, applyEq] { if (! refreshing) applyEq(); };

    // Added hidden, panel by panel; the layout shows what fits.
    for (auto& b : sectionButtons) addChildComponent (b);
    for (auto& b : layerButtons) addChildComponent (b);
    for (auto& s : quickMixSliders) addChildComponent (s);
    for (auto& b : voicingButtons) addChildComponent (b);
    for (auto& b : touchButtons) addChildComponent (b);
    for (auto& b : dynCompButtons) addChildComponent (b);
    for (auto& b : unisonButtons) addChildComponent (b);
    // The element type is spelled out because the list mixes buttons and a slider, and a braced
    // list of different pointer types cannot be deduced. The other mixed lists below need it for
    // the same reason.
    for (auto* c : std::initializer_list<juce::Component*> { &stringResButton, &softReleaseButton, &pedalNoiseButton,
                                                             &resLevelSlider })
        addChildComponent (c);
    for (auto& b : pianoCategoryButtons) addChildComponent (b);
    for (auto* c : std::initializer_list<juce::Component*> { &prevModelButton, &nextModelButton, &sampleEditorButton })
        addChildComponent (c);
    for (auto& b : synthEngineButtons) addChildComponent (b);
    for (auto* c : std::initializer_list<juce::Component*> { &prevWaveButton, &nextWaveButton, &filterOnButton, &sampleBrightButton })
        addChildComponent (c);
    for (auto& b : filterTypeButtons) addChildComponent (b);
    for (auto* c : std::initializer_list<juce::Component*> { &cutoffSlider, &resonanceSlider, &envAmountSlider, &attackSlider,
                                                             &decaySlider, &releaseSlider, &oscCtrlSlider })
        addChildComponent (c);
    for (auto& b : organModelButtons) addChildComponent (b);
    for (auto& s : drawbarSliders) addChildComponent (s);
    for (auto* c : std::initializer_list<juce::Component*> { &percOnButton, &percThirdButton, &percFastButton, &percSoftButton,
                                                             &vibChorusButton, &rotaryStopButton, &rotarySlowButton,
                                                             &rotaryFastButton, &rotaryDriveSlider })
        addChildComponent (c);
    for (auto& b : fxButtons) addChildComponent (b);
    for (auto& s : fxAmountSliders) addChildComponent (s);
    for (auto* c : std::initializer_list<juce::Component*> { &splitOnButton, &splitLowButton, &splitMidButton, &splitHighButton,
                                                             &xfadeButton, &transposeDownButton, &transposeUpButton, &eqOnButton,
                                                             &eqBassSlider, &eqMidSlider, &eqMidFreqSlider, &eqTrebleSlider })
        addChildComponent (c);
}

// The product's one engine.
template void NordStageEditorOverlay<VedizurProcessor>::configureLedButton (juce::TextButton& button, const juce::String& text, const juce::String& tooltip);
// The member bodies are in this .cpp, so other translation units can link only to what is
// instantiated here. A new member defined in this file needs its own line with the exact
// signature, or its callers fail at link time. The list goes member by member because others are
// defined elsewhere, such as in NordStageEditorOverlayActions.cpp.
template void NordStageEditorOverlay<VedizurProcessor>::setLedButtonActive (juce::TextButton& button, bool on, bool enabled);
template void NordStageEditorOverlay<VedizurProcessor>::styleSubLayerButton (juce::TextButton& button, int index, bool selected, bool on, bool compact);
template NordStageEditorOverlay<VedizurProcessor>::NordStageEditorOverlay (VedizurProcessor& engine, int engineChannel);
template NordStageEditorOverlay<VedizurProcessor>::~NordStageEditorOverlay();
template juce::Component* NordStageEditorOverlay<VedizurProcessor>::programMemoryPanelComponent() const;
template bool NordStageEditorOverlay<VedizurProcessor>::hasProgramSession() const;
template std::vector<juce::TextButton*> NordStageEditorOverlay<VedizurProcessor>::headerButtons();
template void NordStageEditorOverlay<VedizurProcessor>::installCanvasHooks();
template void NordStageEditorOverlay<VedizurProcessor>::buildHeaderButtons();
template void NordStageEditorOverlay<VedizurProcessor>::buildPedals();
template void NordStageEditorOverlay<VedizurProcessor>::buildSectionControls();

} // namespace belvarion::nord

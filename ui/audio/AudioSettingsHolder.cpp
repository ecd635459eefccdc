/*
 * Builds and runs the audio and MIDI settings page: it wraps the framework's device selector, adds
 * MIDI, key response and input controls, and lays them out in three cards or, when narrow, in one
 * column. Announced device changes arrive through a listener; a 700 ms timer compares the state
 * last shown with the manager's and rebuilds the selector if they differ. A separate sync brings
 * the other controls up to date from the host, which is tested for null because the main component
 * can go first. Closing the page or the curve editor is posted to the message loop, so neither is
 * deleted inside its own handler.
 */
#include "ui/audio/AudioSettingsHolder.h"

namespace belvarion::audiopage
{

namespace
{
    juce::String utf8Text (const char* text) { return juce::String::fromUTF8 (text); }

    void styleCombo (juce::ComboBox& combo)
    {
        combo.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff2b2b37u));
        combo.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff2b2b36u));
        combo.setColour (juce::ComboBox::textColourId, juce::Colour (0xfff5f3f4u));
        combo.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffff5a6eu));
    }

    void styleButton (juce::TextButton& b, juce::uint32 colour, juce::Colour text)
    {
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
        b.setColour (juce::TextButton::textColourOffId, text);
        b.setColour (juce::TextButton::textColourOnId, text);
    }

    // Gives the framework's controls the page's colours and captions, walking down the tree. It
    // runs on every timer tick as well as after a rebuild, so it has to be repeatable: a label
    // already renamed matches none of the framework's captions and keeps its text.
    void styleRestyledTree (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            {
                styleCombo (*combo);
                continue;   // its own children are the framework's business
            }

            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                label->setColour (juce::Label::textColourId, juce::Colour (0xffa3a1adu));
                label->setFont (juce::Font (12.0f));
                const auto text = label->getText();

                // Compared through TRANS because the selector writes its captions in the current
                // translation; plain English text would stop matching once a translation is
                // installed.
                if (text == TRANS ("Audio device type:"))
                    label->setText ("Driver:", juce::dontSendNotification);
                else if (text == TRANS ("Output:"))
                    label->setText ("Placa de som:", juce::dontSendNotification);
                else if (text == TRANS ("Audio buffer size:"))
                    label->setText ("Buffer:", juce::dontSendNotification);

                // The boxes that show the device are known by name to the window checks.
                if (auto* box = dynamic_cast<juce::ComboBox*> (label->getAttachedComponent()))
                {
                    // Read again after the renaming, so the first pass and the later ones take the
                    // same branch. For a driver whose inputs and outputs are one device the
                    // selector writes "Device:", and that box counts as the output.
                    const auto shown = label->getText();

                    if (shown == "Driver:")
                        box->setComponentID ("audioDriver");
                    else if (shown == "Placa de som:" || shown == TRANS ("Device:"))
                        box->setComponentID ("audioOutput");
                    else if (shown == TRANS ("Sample rate:"))
                        box->setComponentID ("audioRate");
                }
            }
            else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child))
            {
                toggle->setColour (juce::ToggleButton::textColourId, juce::Colour (0xfff5f3f4u));
                toggle->setColour (juce::ToggleButton::tickColourId, juce::Colour (0xffff5a6eu));
                toggle->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff7d7b88u));
            }
            else if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                const auto text = button->getButtonText();

                if (text.containsIgnoreCase ("Resetar") || text.containsIgnoreCase ("Reset"))
                    styleButton (*button, 0xff3a2226u, juce::Colour (0xffe08a6au));
                else
                    styleButton (*button, 0xff1c1c24u, juce::Colour (0xfff5f3f4u));
            }
            else if (auto* list = dynamic_cast<juce::ListBox*> (child))
            {
                list->setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff1f1f27u));
                list->setColour (juce::ListBox::outlineColourId, juce::Colour (0xff22222bu));
                list->setColour (juce::ListBox::textColourId, juce::Colour (0xfff5f3f4u));
                list->setOutlineThickness (1);
            }

            // The selector keeps its device controls in a panel of its own, so they are reached by
            // going down a level.
            styleRestyledTree (*child);
        }
    }

    /** What the framework's selector shows of the device manager: the current driver, the outputs it offers, and
        the device with its rate, buffer and output channels. */
    juce::String deviceStateShown (const juce::AudioDeviceManager& manager)
    {
        // Joined into one string so that two states can be compared with a single test. With the
        // first two output channels active the text ends in "11"; a rate going from 48000 to
        // 44100, or an output joining the list, makes it differ.
        juce::String state = manager.getCurrentAudioDeviceType();

        if (auto* type = manager.getCurrentDeviceTypeObject())
            state << "|" << type->getTypeName() << "|" << type->getDeviceNames (false).joinIntoString ("\n");

        if (auto* device = manager.getCurrentAudioDevice())
            state << "|" << device->getTypeName() << "|" << device->getName() << "|" << manager.getAudioDeviceSetup().outputDeviceName
                  << "|" << device->getCurrentSampleRate() << "|" << device->getCurrentBufferSizeSamples()
                  << "|" << device->getActiveOutputChannels().toString (2);
        else
            state << "|none";

        return state;
    }

    // Searches the tree for a combo box whose menu is open. The menu is not a child of the combo,
    // so the mouse state of the tree alone would not show that the player is choosing.
    bool anyListOpen (const juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* combo = dynamic_cast<const juce::ComboBox*> (child); combo != nullptr && combo->isPopupActive())
                return true;

            if (anyListOpen (*child))
                return true;
        }

        return false;
    }

    /** A warning box needs a display to lay itself out on; without one the log line is all there is. */
    bool displayPresent()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }
}

//==============================================================================
AudioSettingsHolder::AudioSettingsHolder (juce::Component& ownerComponent, AudioPageHost& h)
    : owner (&ownerComponent),
      hostRef (&h),
      deviceManager (h.audioDeviceManager()),
      outputTestAction ([safe = juce::Component::SafePointer<juce::Component> (&ownerComponent), hp = &h]
                        {
                            // The host pointer is a raw one, so it is followed only while the
                            // owner component still exists.
                            if (safe != nullptr)
                                hp->startOutputTestTone();
                        })
{
    // Told before the selector exists, so that any device change from here on counts as the
    // user's. The destructor takes it back.
    h.setAudioPageOpen (true);

    setWantsKeyboardFocus (true);
    setTitle (utf8Text ("Áudio e MIDI"));

    selectorViewport.setScrollBarsShown (true, false);
    selectorViewport.setScrollBarThickness (8);
    selectorViewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (selectorViewport);

    // The page listens before the selector does: the device manager tells its last listener first, so the page
    // hears of a change once the selector and its lists have taken it.
    deviceManager.addChangeListener (this);
    // Has to exist before the first layout: both layouts use the selector without testing it, and
    // syncDesktopCards may call resized() before setSize does.
    selector = makeSelector();

    // The host is looked up at each click and not captured, so a switch pressed after the main
    // component has gone does nothing.
    midiSwitches.onToggle = [this] (const juce::String& identifier, bool on)
    {
        if (auto* hp = host())
            hp->audioDeviceManager().setMidiInputDeviceEnabled (identifier, on);
    };
    // With false the viewport does not own its content; the switches belong to the page.
    midiViewport.setViewedComponent (&midiSwitches, false);
    midiViewport.setScrollBarsShown (true, false);
    midiViewport.setScrollBarThickness (6);
    midiViewport.setWantsKeyboardFocus (false);
    addAndMakeVisible (midiViewport);

    inputCombo.setWantsKeyboardFocus (false);
    inputCombo.setTooltip (utf8Text ("A entrada da placa onde estão o microfone ou a guitarra"));
    inputCombo.onChange = [this] { chooseInputDevice(); };
    addAndMakeVisible (inputCombo);

    inputLevelBar.meter = h.audioDeviceManager().getInputLevelGetter();
    inputLevelBar.startTimerHz (20);
    addAndMakeVisible (inputLevelBar);

    doneButton.setButtonText ("Concluir");
    styleButton (doneButton, 0xffd92b40u, juce::Colours::white);
    doneButton.onClick = [this] { requestClose(); };
    addAndMakeVisible (doneButton);

    // The switch belongs to the main component and is borrowed as a child while the page lives.
    // Listening to it lets the cards follow a click without replacing the action the main
    // component attached.
    auto& inputSwitch = h.audioInputSwitch();
    inputSwitch.addListener (this);
    startTimer (700);
    addAndMakeVisible (inputSwitch);

    launchkeyToggle.setButtonText (utf8Text ("Mapeamento automático do Launchkey"));
    launchkeyToggle.setTooltip (utf8Text ("Quando desligado, o Launchkey funciona apenas como entrada MIDI comum; faders, "
                                          "knobs e pads deixam de controlar o Belvarion automaticamente."));
    launchkeyToggle.setToggleState (h.launchkeyMappingOn(), juce::dontSendNotification);
    launchkeyToggle.onClick = [this]
    {
        if (auto* hp = host())
            hp->setLaunchkeyMappingEnabled (launchkeyToggle.getToggleState());
    };
    addAndMakeVisible (launchkeyToggle);

    auto* engine = h.liveEngine();
    invertSustainToggle.setButtonText ("Inverter pedal de sustain");
    invertSustainToggle.setTooltip ("Ligue se o sustain soa ao contrario (solto = segurando): pedais de outras marcas.");
    // Without an engine, or with an engine that has no such parameter, the toggle starts off.
    invertSustainToggle.setToggleState (engine != nullptr && engine->pedinv != nullptr && engine->pedinv->get(),
                                        juce::dontSendNotification);
    invertSustainToggle.onClick = [this]
    {
        // The engine is asked for again at the click, so the change reaches the one that is live
        // now and not the one seen when the page opened. The parameter takes a normalised value,
        // hence 1.0 and 0.0.
        auto* hp = host();
        auto* live = hp != nullptr ? hp->liveEngine() : nullptr;

        if (live != nullptr && live->pedinv != nullptr)
            live->pedinv->setValueNotifyingHost (invertSustainToggle.getToggleState() ? 1.0f : 0.0f);
    };
    addAndMakeVisible (invertSustainToggle);

    keyResponseLabel.setText ("Resposta do teclado:", juce::dontSendNotification);
    keyResponseLabel.setJustificationType (juce::Justification::centredRight);
    keyResponseLabel.setFont (juce::Font (12.0f));
    keyResponseLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa3a1adu));
    addAndMakeVisible (keyResponseLabel);

    keyResponseCombo.setWantsKeyboardFocus (false);

    // With an engine the combo is handed to keyResponseBox. Without one it shows a single disabled
    // line, and the absent box also keeps the curve button disabled further down.
    if (engine != nullptr)
    {
        keyResponseBox = std::make_unique<VedizurProcessor::KeyboardResponseBox> (*engine, keyResponseCombo);
    }
    else
    {
        keyResponseCombo.addItem (utf8Text ("Solmea Live não carregado"), 1);
        keyResponseCombo.setSelectedId (1, juce::dontSendNotification);
        keyResponseCombo.setEnabled (false);
    }

    keyResponseCombo.setTooltip ("Leve = o instrumento soa cheio com menos força (teclas pesadas de martelo). Pesada = exige "
                                 "mais força (teclado leve que manda velocity alta em qualquer toque). Fixa = ignora a "
                                 "dinâmica, bom para órgão e pad.");
    styleCombo (keyResponseCombo);
    styleCombo (inputCombo);
    addAndMakeVisible (keyResponseCombo);

    editCurveButton.setButtonText ("Editar curva");
    editCurveButton.setTooltip (utf8Text ("Desenhe a resposta das teclas ponto a ponto e veja onde o seu toque cai."));
    editCurveButton.setMouseClickGrabsKeyboardFocus (false);
    editCurveButton.setWantsKeyboardFocus (false);
    styleButton (editCurveButton, 0xff23232cu, juce::Colours::white);
    editCurveButton.setEnabled (keyResponseBox != nullptr);
    editCurveButton.onClick = [this] { openCurveEditor(); };
    addAndMakeVisible (editCurveButton);

    closeButton.setComponentID ("timbrePickerClose");
    closeButton.setButtonText (utf8Text ("×"));
    styleButton (closeButton, 0xff2b2b37u, juce::Colours::white);
    closeButton.onClick = [this] { requestClose(); };
    addAndMakeVisible (closeButton);

    restartButton.setButtonText (utf8Text ("↻ Reiniciar áudio"));
    styleButton (restartButton, 0xff23232cu, juce::Colours::white);
    restartButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff5a6eu));
    restartButton.setTooltip ("Fecha e reabre o driver de áudio sem desligar o app.");
    restartButton.onClick = [this] { restartAudio(); };
    addAndMakeVisible (restartButton);

    // The sync comes before the size, so the MIDI list already has its rows when setSize triggers
    // the layout.
    syncDesktopCards();
    setSize (1020, 650);
}

// Takes the page down in order. The timer, the pending update and the device listener go first, so
// that none of them calls into a page half dismantled. Then the viewports and the selector let go
// of what they point at, without deleting it. Last, if the main component is still there, it gets
// its switch back and saves the audio state.
AudioSettingsHolder::~AudioSettingsHolder()
{
    stopTimer();
    cancelPendingUpdate();
    deviceManager.removeChangeListener (this);
    inputLevelBar.stopTimer();
    curvePanel.reset();
    selectorViewport.setViewedComponent (nullptr, false);
    selector->replacement = nullptr;
    selector->onReplacementPlaced = nullptr;
    midiViewport.setViewedComponent (nullptr, false);

    if (auto* hp = host())
    {
        auto& inputSwitch = hp->audioInputSwitch();
        inputSwitch.removeListener (this);
        removeChildComponent (&inputSwitch);
        // resized() gave the borrowed switch a caption for this page, so the main component's
        // wording is put back.
        inputSwitch.setButtonText (utf8Text ("Entrada de áudio (guitarra/mic)"));
        hp->setAudioPageOpen (false);
        hp->saveAudioStateNow();
    }
}

// Builds a selector with the page's buffer buttons, captions and colours, shows it in the viewport
// and records the state it displays. The caller owns the result and the viewport only borrows it,
// so the viewport has to be emptied before a selector is destroyed.
std::unique_ptr<GuardedAudioDeviceSelector> AudioSettingsHolder::makeSelector()
{
    auto made = std::make_unique<GuardedAudioDeviceSelector> (deviceManager, outputTestAction);
    made->setItemHeight (36);

    // The quick buffer buttons stand over the framework's buffer combo, which keeps applying the size.
    made->replacement = &bufferButtons;
    // shown is a raw pointer to the selector being made; the callback is cleared before that
    // selector is dropped. The combo is looked up at each placing because the framework makes a
    // new one when it rebuilds its panel. If there is none, the cast gives null.
    made->onReplacementPlaced = [this, shown = made.get()]
    {
        bufferButtons.driverCombo = dynamic_cast<juce::ComboBox*> (shown->trackedBufferCombo.getComponent());
        bufferButtons.refresh();
    };
    made->addChildComponent (bufferButtons);
    restyleSelector (*made);
    made->placeBufferReplacement();
    selectorViewport.setViewedComponent (made.get(), false);
    // Taken from the manager as the selector is finished, so followDeviceManager finds no
    // difference until something changes again.
    stateShown = deviceStateShown (deviceManager);
    return made;
}

void AudioSettingsHolder::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The selector has just rebuilt its lists from what the device manager holds.
    stateShown = deviceStateShown (deviceManager);
    // Several changes told before the message loop turns merge into one update, which runs after
    // this callback has returned.
    triggerAsyncUpdate();
}

void AudioSettingsHolder::handleAsyncUpdate()
{
    // The controls the framework made carry the page's words and guards now, not at the next refresh.
    restyleSelector (*selector);
    // The rebuild may have replaced the combo that the buffer buttons cover, so they are placed
    // anew.
    selector->placeBufferReplacement();
    syncDesktopCards();
}

// True while a mouse button is held on the selector or one of its menus is open. Replacing the
// selector at that moment would take the control away from under the player's hand.
bool AudioSettingsHolder::playerChoosingInSelector() const
{
    return selector->isMouseButtonDown (true) || anyListOpen (*selector);
}

// Rebuilds the selector when the state strings differ. While the player is choosing it returns
// with stateShown untouched, so a later tick finds the same difference: the rebuild is put off,
// not lost.
void AudioSettingsHolder::followDeviceManager()
{
    if (host() == nullptr || deviceStateShown (deviceManager) == stateShown || playerChoosingInSelector())
        return;

    // The device manager changed without telling: a selector built now shows what it holds, where the one it
    // replaces would go on showing a device that is gone.
    const bool focusWasInside = selector->hasKeyboardFocus (true);
    const auto scrolled = selectorViewport.getViewPosition();
    // The old selector is cut off from the page's members before it is destroyed: the replacement
    // pointer, the callback, the child and the viewport. makeSelector then gives the same buffer
    // buttons to the new one.
    selector->replacement = nullptr;
    selector->onReplacementPlaced = nullptr;
    selector->removeChildComponent (&bufferButtons);
    selectorViewport.setViewedComponent (nullptr, false);
    selector.reset();

    selector = makeSelector();
    // Ten pixels are left for the 8 px scroll bar and a gap, and the width stays at 1 or more: a
    // viewport 300 wide gives 290, one of 0 gives 1. The size is set before the scroll position,
    // which the viewport limits to what its content allows.
    selector->setSize (std::max (selectorViewport.getWidth(), 11) - 10, 600);
    selectorViewport.setViewPosition (scrolled);

    // The focused control went with the old selector. The page takes the focus itself, so Escape
    // still reaches keyPressed.
    if (focusWasInside)
        grabKeyboardFocus();
}

//==============================================================================
void AudioSettingsHolder::requestClose()
{
    // The page is deleted by its owner, never inside its own click handler.
    juce::MessageManager::callAsync ([safe = owner, hp = hostRef]
    {
        // Tested when the message is delivered and not when it is posted, as the main component
        // can be destroyed in between.
        if (safe != nullptr)
            hp->closeAudioSettingsPage();
    });
}

// A press outside the panel goes through the close button, so it takes the same route as a click
// on the button or Escape.
void AudioSettingsHolder::mouseDown (const juce::MouseEvent& e)
{
    if (! panelArea.contains (e.getPosition()))
        closeButton.triggerClick();
}

bool AudioSettingsHolder::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        closeButton.triggerClick();
        return true;
    }

    // Other keys are reported as unused, which lets them travel on to the parent component.
    return false;
}

void AudioSettingsHolder::buttonClicked (juce::Button*)
{
    // The switch's own action (the main component's) runs after its listeners: the cards follow it on the next
    // message-loop turn.
    syncDesktopCards();
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AudioSettingsHolder> (this)]
    {
        if (auto* page = safe.getComponent())
            page->syncDesktopCards();
    });
}

// Opens the response editor over the panel. The editor calls its close callback from its own
// buttons, so the removal is posted: deleting it there would destroy an object whose code is still
// running. The safe pointer covers the page being closed before the message arrives.
void AudioSettingsHolder::openCurveEditor()
{
    auto* hp = host();
    auto* engine = hp != nullptr ? hp->liveEngine() : nullptr;

    if (engine == nullptr)
        return;

    auto editor = hp->makeCurveEditor (*engine, [safe = juce::Component::SafePointer<AudioSettingsHolder> (this)]
    {
        juce::MessageManager::callAsync ([safe]
        {
            if (auto* page = safe.getComponent())
            {
                page->curvePanel.reset();
                page->grabKeyboardFocus();
            }
        });
    });

    if (editor == nullptr)
        return;

    // Takes ownership, which also destroys an editor that was still open. From here on resized()
    // keeps the new one on the panel.
    curvePanel = std::move (editor);
    addAndMakeVisible (*curvePanel);
    curvePanel->setBounds (panelArea);
    curvePanel->toFront (true);
    curvePanel->grabKeyboardFocus();
}

// Disables the button, restarts the driver on a later message so that the click handler has
// returned, and restores the button 600 ms afterwards. While it is disabled a second press cannot
// come in and read "..." as the usual text.
void AudioSettingsHolder::restartAudio()
{
    const auto usualText = restartButton.getButtonText();
    restartButton.setEnabled (false);
    restartButton.setButtonText ("...");

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AudioSettingsHolder> (this), usualText]
    {
        // What came of it shows at once, a failure included.
        if (auto* page = safe.getComponent())
            if (auto* hp = page->host())
            {
                hp->restartAudioDevice();
                page->syncDesktopCards();
            }

        // Started once the restart has returned, so the time the driver takes is not part of the
        // 600 ms. The button is restored even when the host has gone, as long as the page exists.
        juce::Timer::callAfterDelay (600, [safe, usualText]
        {
            if (auto* page = safe.getComponent())
            {
                page->restartButton.setEnabled (true);
                page->restartButton.setButtonText (usualText);
            }
        });
    });
}

//==============================================================================
void AudioSettingsHolder::timerCallback()
{
    if (auto* hp = host())
        dialogLine.write (audiohost::audioDialogLine (hp->audioDeviceManager()));

    // Looked at behind what is already posted (a change the device manager told, on its way to the selector), so
    // that only a change nobody told is left to it.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<AudioSettingsHolder> (this)]
    {
        if (auto* page = safe.getComponent())
            page->followDeviceManager();
    });

    // The framework can rebuild its panel between ticks and bring back its own captions and combo,
    // so both are put right here too. The check posted above may replace this selector later;
    // makeSelector dresses the new one itself.
    restyleSelector (*selector);
    selector->placeBufferReplacement();
    syncDesktopCards();
}

void AudioSettingsHolder::restyleSelector (juce::Component& root)
{
    styleRestyledTree (root);
}

// Refreshes what lies outside the framework's selector. Because it runs on every tick it must not
// disturb the player: the input combo is set without notification, its entries are rebuilt on a
// difference, and the status is repainted on a change.
void AudioSettingsHolder::syncDesktopCards()
{
    auto* hp = host();

    if (hp == nullptr)
        return;

    auto& manager = hp->audioDeviceManager();
    const auto now = juce::Time::getMillisecondCounter();
    // An empty list still takes the height of one row, so going from no inputs to one needs no new
    // layout, while going from one to two does.
    const int earlierRows = std::max (midiSwitches.getNumRows(), 1);
    // The unsigned difference stays right when the millisecond counter wraps: activity at
    // 0xFFFFFF00 seen at 0x100 is 512 ms old, within the 1100 ms limit. The limit is longer than
    // the 700 ms tick, so with the timer on time a single note is still recent at the next sync.
    midiSwitches.sync (hp->cachedMidiInputs (now), manager, (juce::uint32) (now - hp->lastMidiActivityMs()) < 1100u);

    if (std::max (midiSwitches.getNumRows(), 1) != earlierRows)
        resized();

    bufferButtons.refresh();

    auto* type = manager.getCurrentDeviceTypeObject();
    const auto setup = manager.getAudioDeviceSetup();
    const bool separateInputs = type == nullptr || type->hasSeparateInputsAndOutputs();
    juce::StringArray names;

    // A driver whose devices carry both directions has no input list of its own, so its one
    // candidate is the current output device. If that name is empty, the entry is removed again
    // below.
    if (type != nullptr)
        names = type->hasSeparateInputsAndOutputs() ? type->getDeviceNames (true) : juce::StringArray (setup.outputDeviceName);

    names.removeEmptyStrings();

    // The list open in front of the player keeps the entries it shows until it closes.
    if (names != inputDeviceNames && ! inputCombo.isPopupActive())
    {
        // inputDeviceNames mirrors the combo: entry i has id i + 1, because id 0 means no
        // selection. chooseInputDevice relies on this to turn an id back into a name.
        inputDeviceNames = names;
        inputCombo.clear (juce::dontSendNotification);

        for (int i = 0; i < names.size(); ++i)
            inputCombo.addItem (names[i], i + 1);
    }

    auto current = type != nullptr && ! type->hasSeparateInputsAndOutputs() ? setup.outputDeviceName : setup.inputDeviceName;

    // With no input chosen the combo points at the input that shares the output's name, or else at
    // the driver's default. An index outside the list reads as an empty string, which matches no
    // entry.
    if (current.isEmpty() && type != nullptr)
        current = names.contains (setup.outputDeviceName) ? setup.outputDeviceName : names[type->getDefaultDeviceIndex (true)];

    // A name that is not in the list has index -1 and so gives id 0, which brings up the
    // placeholder text. Without notification this does not run chooseInputDevice.
    if (! inputCombo.isPopupActive())
        inputCombo.setSelectedId (names.indexOf (current) + 1, juce::dontSendNotification);

    inputCombo.setTextWhenNothingSelected (names.isEmpty() ? "Sem entrada neste driver" : "Escolha a entrada");
    // When one device serves both directions the combo shows its name but stays disabled, since
    // the input follows the output there.
    inputCombo.setEnabled (separateInputs && hp->audioInputSwitch().getToggleState() && ! names.isEmpty());

    const bool open = manager.getCurrentAudioDevice() != nullptr;
    // Failure and offer are asked for only while no device is open, so both texts empty themselves
    // once one opens.
    const auto failure = open ? juce::String() : hp->audioFailureText();
    const auto offer = open ? juce::String() : offerTextFor (hp->offeredOutput());

    // Only the chip and the footer line depend on these three values, so a change repaints those
    // two areas and an unchanged tick repaints neither.
    if (open != deviceOpen || failure != failureText || offer != offerText)
    {
        deviceOpen = open;
        failureText = failure;
        offerText = offer;
        repaint (statusChipArea);
        repaint (footerHintArea);
    }
}

// An output "Fones" of "Driver A" becomes: Saída de áudio disponível: "Fones" (Driver A). Toque em
// Reiniciar áudio para abri-la. Without an output name the text is empty.
juce::String AudioSettingsHolder::offerTextFor (const audiohost::AudioDeviceHost::OfferedOutput& offered)
{
    // The button is named without its arrow: the page's typeface has no glyph for it.
    if (offered.output.isEmpty())
        return {};

    return utf8Text ("Saída de áudio disponível: \"") + offered.output + "\" (" + offered.driver
           + utf8Text ("). Toque em Reiniciar áudio para abri-la.");
}

// An open device decides first. Without one, a failure text makes the difference between an audio
// failure and there simply being no audio.
juce::String AudioSettingsHolder::statusChipText() const
{
    if (deviceOpen)
        return "Pronto para tocar";

    return utf8Text (failureText.isNotEmpty() ? "Falha de áudio" : "Sem áudio");
}

// Opens the input the player picked. The id is looked up in inputDeviceNames, from which the combo
// was filled, and not in the driver's present list, which may have changed while the menu was
// open. No selection gives index -1 and ends here.
void AudioSettingsHolder::chooseInputDevice()
{
    auto* hp = host();
    const int index = inputCombo.getSelectedId() - 1;

    if (hp == nullptr || ! juce::isPositiveAndBelow (index, inputDeviceNames.size()))
        return;

    auto& manager = hp->audioDeviceManager();
    auto setup = manager.getAudioDeviceSetup();
    const auto name = inputDeviceNames[index];

    // Picking the input already in use leaves the setup as it is, its channels included.
    if (setup.inputDeviceName == name)
        return;

    setup.inputDeviceName = name;
    // The default channels are turned off so that the mask below counts. setRange (0, 2, true)
    // sets bits 0 and 1, the first two inputs.
    setup.useDefaultInputChannels = false;
    setup.inputChannels.clear();
    setup.inputChannels.setRange (0, 2, true);
    // With true the manager takes the setup as the user's choice and includes it in the state it
    // saves. An empty text means success; the log line is written either way.
    const auto error = manager.setAudioDeviceSetup (setup, true);

    auto line = "AUDIO_INPUT device=\"" + name + "\"";

    if (error.isNotEmpty())
        line << " error=\"" << error << "\"";

    juce::Logger::writeToLog (line);

    if (error.isNotEmpty() && displayPresent())
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                TRANS ("Error when trying to open audio device!"), error);

    // Runs after a failure too, so the combo goes back to what the manager holds now.
    syncDesktopCards();
}

//==============================================================================
void AudioSettingsHolder::resized()
{
    const auto b = getLocalBounds();
    const int x = b.getX(), y = b.getY(), W = b.getWidth(), H = b.getHeight();
    // The panel leaves 20 px at each side and 16 px above and below, up to 1320 × 780. A page of
    // 1020 × 650 gives a panel of 980 × 618 at (20, 16). The width does not fall under 320, so on
    // a narrower page the centred panel runs past both edges.
    const int pw = std::min (std::max (W, 360) - 40, 1320);
    const int ph = std::min (std::max (H, 392) - 32, 780);
    const int px = x + (W - pw) / 2, py = y + (H - ph) / 2;
    panelArea = { px, py, pw, ph };

    if (curvePanel != nullptr)
        curvePanel->setBounds (panelArea);

    closeButton.setBounds (px + pw - 60, py + 22, 40, 40);
    statusChipArea = W >= 660 ? juce::Rectangle<int> (closeButton.getX() - 184, py + 26, 168, 32) : juce::Rectangle<int>();

    // Only layoutWide fills these two again, so after a change to the narrow form no card or hint
    // of the wide one remains in them.
    paintedTexts.clear();
    cardAreas = {};
    launchkeyToggle.setButtonText (utf8Text ("Launchkey automático"));

    if (auto* hp = host())
        hp->audioInputSwitch().setButtonText (utf8Text ("Usar entrada de áudio"));

    keyResponseLabel.setText ("Resposta das teclas", juce::dontSendNotification);
    keyResponseLabel.setJustificationType (juce::Justification::centredLeft);
    keyResponseLabel.setFont (juce::Font (13.0f));

    const int top = py + headerHeight;
    const int body = std::max (ph - headerHeight, 0);
    const int fh = std::min (body, 68);
    footerArea = { px, top + body - fh, pw, fh };
    const int content = body - fh;

    doneButton.setBounds (px + pw - 144, footerArea.getY() + 14, 120, fh - 28);
    // The restart button ends 12 px before the done button. In a 980 px panel it is 176 wide and
    // starts 648 px in, 16 px after a hint of 608. In a 320 px panel it shrinks to 140, reaches
    // the left margin and leaves the hint no width.
    const int rw = std::min (pw - 180, 176);
    restartButton.setBounds (px + pw - 156 - rw, footerArea.getY() + 14, rw, fh - 28);

    const int cx = px + 24, cw = pw - 48;
    footerHintArea = { cx, footerArea.getY() + 14, std::max (0, pw - 180 - rw - 16), std::max (0, fh - 28) };

    if (W < wideLayoutWidth)
        layoutNarrow ({ cx, top + 20, cw, std::max (content - 40, 0) });
    else
        layoutWide (cx, top, content);
}

// Gives the switches their full height and lets the viewport scroll when that exceeds the area.
// Then 8 px of width are kept back for the 6 px scroll bar and a gap.
void AudioSettingsHolder::placeMidiList (juce::Rectangle<int> area)
{
    midiViewport.setBounds (area);
    const int n = std::max (midiSwitches.getNumRows(), 1);
    const int rowsHeight = n * MidiInputSwitches::rowHeight;
    const int width = rowsHeight <= area.getHeight() ? area.getWidth() : std::max (0, area.getWidth() - 8);
    midiSwitches.setSize (width, rowsHeight);
}

// Cuts one row after another off the bottom of the column and leaves the remaining height to the
// selector. The order of the cuts is therefore the order on screen read from below.
void AudioSettingsHolder::layoutNarrow (juce::Rectangle<int> column)
{
    const auto panel = panelArea;
    const int cw = column.getWidth();

    auto row = column.removeFromBottom (40);

    if (auto* hp = host())
    {
        hp->audioInputSwitch().setBounds (row.removeFromLeft (cw / 2));
        inputCombo.setBounds (row.reduced (0, 2));
    }
    else
    {
        inputCombo.setBounds (row.reduced (0, 2));
    }

    column.removeFromBottom (6);
    row = column.removeFromBottom (30);
    launchkeyToggle.setBounds (row.removeFromLeft (cw / 2));
    invertSustainToggle.setBounds (row);

    column.removeFromBottom (6);
    row = column.removeFromBottom (40);
    keyResponseLabel.setBounds (column.getX(), row.getY(), 160, row.getHeight());
    // 216 is the 188 px before the combo plus the 28 px after the button. The button takes 45% of
    // the rest, at most 112: a 320 px panel gives it 46 and the combo 50, with 8 px between them.
    const int ew = std::min ((panel.getWidth() - 216) * 45 / 100, 112);
    const int editX = panel.getRight() - 28 - ew;
    editCurveButton.setBounds (juce::Rectangle<int> (editX, row.getY(), std::max (ew, 0), row.getHeight()).reduced (0, 4));
    const int comboX = panel.getX() + 188;
    keyResponseCombo.setBounds (juce::Rectangle<int> (comboX, row.getY(), std::max (0, editX - 8 - comboX), row.getHeight()).reduced (0, 4));

    column.removeFromBottom (6);
    const int n = std::max (midiSwitches.getNumRows(), 1);
    // With less than 300 px left the list gets one row and scrolls, which keeps height for the
    // selector above. Otherwise it grows with its rows up to 88 px.
    const int wanted = column.getHeight() < 300 ? MidiInputSwitches::rowHeight : std::min (n * MidiInputSwitches::rowHeight, 88);
    placeMidiList (column.removeFromBottom (wanted));

    // The narrow form has no row for the meter; layoutWide makes it visible again.
    inputLevelBar.setVisible (false);

    column.removeFromBottom (6);
    selectorViewport.setBounds (column);
    selector->setSize (std::max (selectorViewport.getWidth(), 11) - 10, 600);
}

void AudioSettingsHolder::layoutWide (int cx, int top, int content)
{
    const auto panel = panelArea;
    const int pw = panel.getWidth();
    paintedTexts.push_back ({ footerHintArea, utf8Text ("Se o som parar, reinicie o áudio. Suas configurações ficam como estão."), false });

    const int cardTop = top + 20;
    const int cardHeight = std::max (content, 40) - 40;
    // 80 is two margins of 24 and two gaps of 16. The third card takes the remainder, so rounding
    // loses no pixel: a 980 px panel gives 337, 323 and 240, together 900.
    const int w1 = (pw - 80) * 120 / 320, w2 = (pw - 80) * 115 / 320, w3 = pw - 80 - w1 - w2;
    cardAreas[0] = { cx, cardTop, w1, cardHeight };
    cardAreas[1] = { cardAreas[0].getRight() + 16, cardTop, w2, cardHeight };
    cardAreas[2] = { cardAreas[1].getRight() + 16, cardTop, w3, cardHeight };

    auto contentOf = [] (juce::Rectangle<int> card)
    {
        return juce::Rectangle<int> (card.getX() + 20, card.getY() + 64, std::max (0, card.getWidth() - 40),
                                     std::max (0, card.getHeight() - 84));
    };
    auto hint = [this] (juce::Rectangle<int> area, const char* text, bool secondary, bool indented)
    {
        // The indented hints are the ones that explain the switch just above them.
        if (indented)
            area = area.withTrimmedLeft (42);

        paintedTexts.push_back ({ area, utf8Text (text), secondary });
    };

    // Card 1: the output and its buffer.
    {
        auto c = contentOf (cardAreas[0]);
        // Cut off before the selector is placed, so the hint keeps its 20 px and the selector
        // takes the height that is left.
        hint (c.removeFromBottom (20), "Buffer menor dá menos atraso. Se o som estalar, suba um passo.", true, false);
        c.removeFromBottom (8);
        selectorViewport.setBounds (c);
        selector->setSize (std::max (selectorViewport.getWidth(), 11) - 10, 600);
    }

    // Card 2: the keyboards, the response and the pedal.
    {
        auto c = contentOf (cardAreas[1]);
        hint (c.removeFromTop (20), "Entradas MIDI", false, false);
        c.removeFromTop (6);
        const int n = std::max (midiSwitches.getNumRows(), 1);
        // 216 is the sum of the cuts below the list, from the 16 px gap to the last hint, so a row
        // added or resized there has to change it too. The list grows until it would push those
        // rows out: with 400 px it may take 184. Counting at least 260 still allows it 44 px in a
        // low card.
        placeMidiList (c.removeFromTop (std::max (0, std::min (n * MidiInputSwitches::rowHeight, std::max (c.getHeight(), 260) - 216))));
        c.removeFromTop (16);
        keyResponseLabel.setBounds (c.removeFromTop (20));
        c.removeFromTop (6);
        auto row = c.removeFromTop (36);
        // In a 980 px panel this row is 283 wide. 45% would be 127, so the button stops at 112 and
        // the combo gets 163 after the 8 px gap.
        editCurveButton.setBounds (row.removeFromRight (std::min (row.getWidth() * 45 / 100, 112)));
        row.removeFromRight (8);
        keyResponseCombo.setBounds (row);
        c.removeFromTop (4);
        hint (c.removeFromTop (18), "Como a força do toque vira volume.", true, false);
        c.removeFromTop (16);
        launchkeyToggle.setBounds (c.removeFromTop (26));
        hint (c.removeFromTop (20), "Faders, knobs e pads do Launchkey já vêm mapeados.", true, true);
        c.removeFromTop (8);
        invertSustainToggle.setBounds (c.removeFromTop (26));
        hint (c.removeFromTop (20), "Ligue se o pedal segurar a nota ao contrário.", true, true);
    }

    // Card 3: the optional audio input.
    {
        auto c = contentOf (cardAreas[2]);

        // The row is cut off even without a host, so the controls below keep their places.
        if (auto* hp = host())
            hp->audioInputSwitch().setBounds (c.removeFromTop (26));
        else
            c.removeFromTop (26);

        hint (c.removeFromTop (38), "Para guitarra ou microfone. Deixe desligada se você só toca teclado.", true, true);
        c.removeFromTop (12);
        hint (c.removeFromTop (20), "Entrada", false, false);
        c.removeFromTop (6);
        inputCombo.setBounds (c.removeFromTop (36));
        c.removeFromTop (16);
        hint (c.removeFromTop (20), "Nível de entrada", false, false);
        c.removeFromTop (8);
        inputLevelBar.setBounds (c.removeFromTop (8));
        inputLevelBar.setVisible (true);
    }
}

} // namespace belvarion::audiopage


// MIDI learn over the console: starting and finishing it, arming a parameter or an action (by a click on a tagged
// control, a touch of a parameter or a page's request), the learn panel and console overlay that show each step,
// and the learn hooks the MIDI side reaches.

#include "app/MainComponent.h"
#include "ui/padpanel/PadPanel.h"

#include "engine/state/VedizurProcessor.h"
#include "midi/BelvarionMidiLearnTarget.h"
#include "midi/MidiLearnSession.h"
#include "midi/TargetIdentity.h"
#include "ui/learn/MidiLearnConsoleOverlay.h"
#include "ui/learn/MidiLearnPanel.h"

// Everything learn owns, kept behind one pointer so the code below can test a single learnParts
// for null before setup. Members are destroyed in reverse order: the timer goes first, then the
// overlay and panel, and the session last, so no touch tick can run against a session that is
// already gone.
struct MainComponent::MidiLearnParts
{
    // Dereferences midiSide straight away, so the MIDI side must exist before setUpMidiLearn()
    // builds this object.
    explicit MidiLearnParts (MainComponent& o) : owner (o), session (*o.midiSide) {}

    /** Drains the touch mailbox every 30 ms while learn is on. */
    struct TouchTimer : public juce::Timer
    {
        explicit TouchTimer (MainComponent& o) : owner (o) {}
        // Goes through the owner rather than the session, so the tick passes the same null check
        // on learnParts as other callers.
        void timerCallback() override { owner.consumeMidiLearnParameterMailbox(); }
        MainComponent& owner;
    };

    MainComponent& owner;
    BelvarionMidiMapping::MidiLearnSession session;
    MidiLearnPanel panel;
    MidiLearnConsoleOverlay overlay;
    TouchTimer touchTimer { owner };
    // Goes up by one for each mapping reported through noteMidiLearnMapped(), so two results with
    // identical text can still be told apart.
    juce::uint32 mappedSerial = 0;
    juce::String mappedText;
};

// Defined here because MidiLearnParts is complete only in this file; code that sees just the
// forward declaration could not delete it properly.
void MainComponent::MidiLearnPartsDeleter::operator() (MidiLearnParts* parts) const noexcept
{
    delete parts;
}

namespace
{
    const char* const learnToneNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };

    // Fallback label for an action armed without a display name. Scene arguments count from zero,
    // so kind 3 with arg 2 reads "Cena 3". A kind without a case, such as 7, 11 or 12, gets the
    // generic word at the end.
    juce::String learnActionName (int kind, int arg)
    {
        switch (kind)
        {
            // The clamp keeps the index inside the twelve-entry table: arg -1 reads "Pad C" and
            // arg 14 reads "Pad B".
            case 1: return "Pad " + juce::String (learnToneNames[juce::jlimit (0, 11, arg)]);
            case 2: return "Pad Parar";
            case 3: return "Cena " + juce::String (arg + 1);
            case 4: return "Panic";
            // fromUTF8 is needed for the accented letter; the plain const char* constructor of
            // juce::String expects ASCII.
            case 5: return juce::String::fromUTF8 ("Próxima Cena");
            case 6: return "Cena Anterior";
            case 8: return "Tap Tempo";
            case 9: return "Sustain";
            default: break;
        }

        return juce::String::fromUTF8 ("Ação");
    }

    // True when the click landed on the control, on one of its children, or anywhere inside its
    // screen bounds. The bounds test covers clicks reported against another component lying above
    // the control, or against none at all; it counts only while the control is showing, since a
    // hidden one keeps its old bounds.
    bool learnComponentHits (juce::Component& control, juce::Component* clicked, juce::Point<int> screen)
    {
        return clicked == &control || (clicked != nullptr && control.isParentOf (clicked))
               || (control.isShowing() && control.getScreenBounds().contains (screen));
    }
}

//==============================================================================
void MainComponent::setUpMidiLearn()
{
    // The parts must be in place before the callbacks below are wired, because those look
    // learnParts up again each time they run.
    learnParts.reset (new MidiLearnParts (*this));
    auto& parts = *learnParts;

    // Ties the touch timer to the session's own learning state, so it also runs when a page starts
    // learning without the console overlay.
    parts.session.onLearningChanged = [this] (bool learning)
    {
        if (learning)
            learnParts->touchTimer.startTimer (30);
        else
            learnParts->touchTimer.stopTimer();
    };
    parts.session.showMoveHardware = [this] (const juce::String& text) { learnParts->panel.showMoveHardware (text); };

    // addChildComponent() adds both hidden; startMidiLearn() shows them and finishMidiLearn()
    // hides them again.
    addChildComponent (parts.panel);
    addChildComponent (parts.overlay);
    // Answers true over the learn button, the clear button and the learn panel. The comparison
    // uses screen coordinates, so it does not matter which parent each one sits in, and a hidden
    // one never matches.
    parts.overlay.passThroughTest = [this] (juce::Point<int> screen)
    {
        for (juce::Component* c : { (juce::Component*) &midiMapButton, (juce::Component*) &clearMapButton,
                                    (juce::Component*) &learnParts->panel })
            if (c->isShowing() && c->getScreenBounds().contains (screen))
                return true;

        return false;
    };
    // Only the screen point is used; the overlay's local point is ignored, because the targets are
    // looked up in other components' coordinates.
    parts.overlay.clickHandler = [this] (juce::Component* clicked, juce::Point<int>, juce::Point<int> screen)
    {
        pickMidiLearnTarget (clicked, screen);
    };

    midiMapButton.onClick = [this] { toggleMidiLearn(); };

    // The channel-effects dock handles learn clicks on its cards itself and arms the slot's toggle action.
    channelFxDock.source.armLearn = [this] (int channel, int slot, juce::Rectangle<int> screenArea)
    {
        const auto action = channelFxLearnAction (channel, slot);
        // The card is passed as a rectangle with no component to outline, so its screen area is
        // first converted to the overlay's coordinates.
        armMidiLearnAction (action.kind, action.argument, action.label, nullptr,
                            learnParts->overlay.getLocalArea (nullptr, screenArea));
    };
}

// Null until setUpMidiLearn() has run, as with the two getters below, so callers must check the
// result.
MidiLearnPanel* MainComponent::getMidiLearnPanel() const noexcept
{
    return learnParts != nullptr ? &learnParts->panel : nullptr;
}

MidiLearnConsoleOverlay* MainComponent::getMidiLearnOverlay() const noexcept
{
    return learnParts != nullptr ? &learnParts->overlay : nullptr;
}

BelvarionMidiMapping::MidiLearnSession* MainComponent::getMidiLearnSession() const noexcept
{
    return learnParts != nullptr ? &learnParts->session : nullptr;
}

//==============================================================================
void MainComponent::startMidiLearn()
{
    // A second start must not get through: it would save the dock choice after it had been forced
    // to false, and the notes dock would then not return at the end. The libraries page also
    // blocks learn while it exists.
    if (learnParts == nullptr || midiLearnActive || librariesPage != nullptr)
        return;

    auto& parts = *learnParts;

    // Learn starts over the console: the session page over the workspace gives way to it.
    if (performancePanelOpen)
        showDesktopWorkspace();

    if (padEditorOpen)
        closePadEditor();

    closeScenesPage();

    // The notes dock gives way to the effects dock (its cards are learnable) until learn ends.
    midiLearnSavedDockToggle = bottomDockShowsNotes;
    // Changed in memory only; the stored setting is not written here. With the notes dock open,
    // the saved flag is true and this one false, and finishMidiLearn() sees the difference and
    // switches back.
    bottomDockShowsNotes = false;
    quickMappingActive = false;

    // Drops any target left pending and puts the session into learning before the flag and the
    // controls say so.
    resetMidiLearnTargetUnderCallbackBarrier (true);
    clearMapConfirmPending = false;
    midiLearnActive = true;

    clearMapButton.setVisible (true);
    // Without dontSendNotification the change could count as a click and re-enter
    // toggleMidiLearn() halfway through the start.
    midiMapButton.setToggleState (true, juce::dontSendNotification);
    midiMapButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffb32d2eu));
    programDisplay.setVisible (false);

    // The list page is closed and taken out of its own learning state, since learn now runs on the
    // console itself.
    if (midiMappingPage != nullptr)
    {
        mappingPageOpen = false;
        midiMappingPage->setLearning (false, false);
        midiMappingPage->setVisible (false);
    }

    parts.overlay.clearTarget();
    parts.overlay.setVisible (true);

    if (padPanel != nullptr)
        padPanel->setMidiLearnMode (true);

    {
        auto& st = midiSide->state();
        // The count is read under the map lock, and the scope ends right after it so that the lock
        // is not held during layout. A negative count is shown as 0.
        const juce::ScopedLock mapLock (st.midiMapLock);
        parts.panel.setMappingCount (juce::jmax (0, st.mappingCountUnderMapLock()));
    }

    // The keyboards as the header's device bar names them; the housekeeping tick keeps this current.
    const auto keyboards = belvarion::audiohost::summariseMidiInputs (midiInputCache, [this] (const juce::String& id) { return isMidiInputEnabled (id); });
    parts.panel.setKeyboard (keyboards.hasMidi, keyboards.text);
    parts.panel.showChooseTarget();
    parts.panel.setVisible (true);

    resized();
    // Each toFront() call puts its component above the earlier ones, so the overlay must go first:
    // the panel and both buttons then stay on top of it. Passing false leaves the keyboard focus
    // where it is.
    parts.overlay.toFront (false);
    parts.panel.toFront (false);
    clearMapButton.toFront (false);
    midiMapButton.toFront (false);
    setHostedPluginWindowsOnTop (true);

    juce::Logger::writeToLog ("MIDI MAP: modo de aprendizado visual aberto sobre o console");
    repaint();

    // Lays out and paints once more after the current message has been handled. The component may
    // be deleted before then, hence the SafePointer.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (auto* self = safe.getComponent())
        {
            self->resized();
            self->repaint();
        }
    });
}

// Ends learn and puts the console back. With commit false the clean-up and the saving are skipped,
// but the interface is restored in the same way.
void MainComponent::finishMidiLearn (bool commit)
{
    // A lit button is enough to go on even if the flag is off, so a button that disagrees with the
    // flag still gets reset.
    if (learnParts == nullptr || (! midiLearnActive && ! midiMapButton.getToggleState()))
        return;

    auto& parts = *learnParts;
    auto& st = midiSide->state();
    quickMappingActive = false;

    {
        // Queued control events are consumed before the reset, because the reset drops the target
        // they belong to; in the other order a knob moved just before finishing would be lost.
        // Holding the callback lock over both steps keeps other holders of that lock from getting
        // in between.
        const juce::ScopedLock callbackLock (st.midiCallbackLock);
        parts.session.consumeControlEvents();
        resetMidiLearnTargetUnderCallbackBarrier (false);
    }

    if (commit)
    {
        // Empty CC buttons are removed first, so that neither the refreshed pad nor the saved maps
        // still contain them.
        midiSide->actions().limparBotoesDeCCVazios();
        midiSide->actions().atualizarBotoesDeCCDoPad();
        // A failed save does not stop the finish: the user gets a message that does not block, the
        // chain state and settings are still written, and learn closes.
        const bool saved = midiSide->store().saveMidiMapPair();

        if (! saved)
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Mapeamentos MIDI",
                                                    juce::String::fromUTF8 ("Os mapas funcionam nesta sessão, mas não puderam ser "
                                                                            "salvos. Verifique o acesso ao disco e tente concluir "
                                                                            "novamente."));

        chain.saveChainState();

        saveSettingsFile();

        juce::Logger::writeToLog (saved ? "MIDI MAP: mapas salvos com sucesso ao concluir"
                                        : "MIDI MAP: aviso ao salvar par ao concluir");
    }

    clearMapConfirmPending = false;
    clearMapButton.setVisible (false);
    midiLearnActive = false;
    midiMapButton.setToggleState (false, juce::dontSendNotification);
    midiMapButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff2c171du));
    // The program display was hidden at the start; it returns only if the live scene panel is
    // absent or not visible.
    programDisplay.setVisible (liveScenePanel == nullptr || ! liveScenePanel->isVisible());
    parts.panel.setVisible (false);
    parts.overlay.clearTarget();
    parts.overlay.setVisible (false);

    if (padPanel != nullptr)
    {
        padPanel->setMidiLearnMode (false);
        // Runs after learn mode is switched off, so the pad works out its keyboard focus from its
        // normal state.
        padPanel->atualizarFocoDeTeclado();
    }
    setHostedPluginWindowsOnTop (false);

    if (midiMappingPage != nullptr)
    {
        mappingPageOpen = false;
        midiMappingPage->setLearning (false, false);
        midiMappingPage->setVisible (false);
        mappingPageButton.setToggleState (false, juce::dontSendNotification);
        mappingPageButton.setButtonText ("Lista de mapas");
    }

    // The notes dock comes back as it was when learn started.
    if (bottomDockShowsNotes != midiLearnSavedDockToggle)
    {
        // The restored choice is also written to the settings, so the stored value agrees with the
        // dock on screen: a saved true writes "notes", false writes "fx".
        bottomDockShowsNotes = midiLearnSavedDockToggle;

        if (auto* settings = appProperties.getUserSettings())
            settings->setValue ("bottomDock", bottomDockShowsNotes ? "notes" : "fx");
    }

    int count = 0;

    {
        // Counted again here because the session may have added mappings since the start; logging
        // waits until the lock is released.
        const juce::ScopedLock mapLock (st.midiMapLock);
        count = juce::jmax (0, st.mappingCountUnderMapLock());
    }

    juce::Logger::writeToLog ("MIDI MAP: concluido com " + juce::String (count) + " mapeamento(s)");
    resized();
    repaint();

    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (auto* self = safe.getComponent())
        {
            self->resized();
            self->repaint();
        }
    });
}

// Starts only when both the flag and the button are off, the exact opposite of the guard in
// finishMidiLearn(), so each click does one or the other.
void MainComponent::toggleMidiLearn()
{
    if (! midiLearnActive && ! midiMapButton.getToggleState())
        startMidiLearn();
    else
        finishMidiLearn (true);
}

// Learn as run by a page: the session and the pad switch over, but midiLearnActive, the overlay
// and the learn panel stay as they are.
void MainComponent::setMidiLearningFromPage (bool learning)
{
    if (learnParts == nullptr)
        return;

    resetMidiLearnTargetUnderCallbackBarrier (learning);

    if (padPanel != nullptr)
        padPanel->setMidiLearnMode (learning);

    if (! learning)
    {
        // Saves only when the clean-up removed something, so leaving the page unchanged writes no
        // file from here.
        if (midiSide->actions().limparBotoesDeCCVazios())
            midiSide->store().saveMidiMap (false, false);

        // Refreshed in either case, since mappings learned meanwhile can change the pad's buttons
        // even when none was removed.
        midiSide->actions().atualizarBotoesDeCCDoPad();
    }
}

// Builds the master target by hand instead of going through armParameter(), which starts from a
// processor and a parameter index. The master has its own slot constant and a fixed identity, so
// it can be marked unique without a lookup.
void MainComponent::armMasterAsLearnTarget()
{
    if (learnParts == nullptr)
        return;

    BelvarionMidiMapping::PendingLearnTarget master;
    master.slotIndex = BelvarionMidiMapping::targetSlotMaster;
    // Carries over the generation of the session's current pending target, so the new target
    // belongs to the same topology.
    master.topologyGeneration = learnParts->session.pendingTarget().topologyGeneration;
    master.identityUnique = true;
    master.displayName = "Master";
    master.parameterId = "master";
    master.processorIdentity = BelvarionMidiMapping::masterProcessorIdentity();
    learnParts->session.armValidatedParameter (master);
    midiSide->triggerUpdate();
}

// Takes no lock itself. A caller that must keep this together with other steps holds
// midiCallbackLock around the call, as finishMidiLearn() does.
void MainComponent::resetMidiLearnTargetUnderCallbackBarrier (bool learning)
{
    if (learnParts != nullptr)
        learnParts->session.reset (learning);
}

//==============================================================================
bool MainComponent::armMidiLearnParameter (juce::AudioProcessor* processor, int parameterIndex, juce::Component* outlined,
                                           const juce::String& displayName)
{
    // The result is false before setup, and also when the session refuses the parameter.
    if (learnParts == nullptr)
        return false;

    juce::String shown;
    int slot = BelvarionMidiMapping::targetSlotNone;

    // The session validates the parameter and fills in the shown name and the slot. On refusal it
    // returns before the panel or overlay is touched, so the previous step stays on screen.
    if (! learnParts->session.armParameter (processor, parameterIndex, displayName, shown, slot))
        return false;

    learnParts->panel.showMoveHardware (shown);
    learnParts->overlay.setTarget (outlined, shown, {});
    juce::Logger::writeToLog ("MIDI MAP: controle selecionado: " + shown + " (slot=" + juce::String (slot)
                              + " param=" + juce::String (parameterIndex) + ")");
    return true;
}

// The outline comes from a component or, for things that are only drawn, from an area in overlay
// coordinates; callers here give one of the two, or neither when a page arms the action.
bool MainComponent::armMidiLearnAction (int kind, int arg, const juce::String& displayName, juce::Component* outlined,
                                        juce::Rectangle<int> area)
{
    if (learnParts == nullptr || ! learnParts->session.armAction (kind, arg))
        return false;

    // A name from the caller wins; an empty one falls back to the built-in label, so kind 4 shows
    // "Panic".
    const auto name = displayName.isNotEmpty() ? displayName : learnActionName (kind, arg);
    learnParts->panel.showPlayNote (name);
    learnParts->overlay.setTarget (outlined, name, area);
    juce::Logger::writeToLog (juce::String::fromUTF8 ("MIDI MAP: ação selecionada: ") + name + " (kind=" + juce::String (kind)
                              + " arg=" + juce::String (arg) + ")");
    return true;
}

// Turns a click on the overlay into a target. The tests run from specific to general: the two
// learn buttons, tagged components, the drawn pad tiles, and finally a click on nothing learnable.
void MainComponent::pickMidiLearnTarget (juce::Component* clicked, juce::Point<int> screen)
{
    if (learnParts == nullptr || ! midiLearnActive)
        return;

    // Tested before the search for targets; otherwise a click here would fall through to the end
    // and merely clear the target instead of finishing learn.
    if (learnComponentHits (midiMapButton, clicked, screen))
    {
        finishMidiLearn (true);
        return;
    }

    if (learnComponentHits (clearMapButton, clicked, screen))
    {
        clearMapButton.triggerClick();
        return;
    }

    // Climbs from the clicked component through its parents, so a click on a label inside a tagged
    // knob finds the knob. The nearest tag wins, and the climb stops at the main component or the
    // overlay.
    for (auto* c = clicked; c != nullptr && c != this && c != &learnParts->overlay; c = c->getParentComponent())
    {
        juce::AudioProcessor* processor = nullptr;
        int index = -1;

        // On one component a parameter tag takes precedence over an action tag. The search ends
        // here even if the session then refuses the parameter.
        if (BelvarionMidiLearnTarget::readParameter (*c, processor, index))
        {
            armMidiLearnParameter (processor, index, c, BelvarionMidiLearnTarget::readDisplayName (*c));
            return;
        }

        int kind = 0, arg = -1;
        juce::String name;

        if (BelvarionMidiLearnTarget::readAction (*c, kind, arg, name))
        {
            armMidiLearnAction (kind, arg, name, c, {});
            return;
        }
    }

    // A tone tile of the pad panel (drawn by the panel, not a child component).
    if (padPanel != nullptr && padPanel->isShowing() && padPanel->getScreenBounds().contains (screen))
    {
        // tomEm() works in the panel's own coordinates, so the screen point is converted first.
        // Tone 0 is a real tile, which is why the test below is >= 0.
        const int tone = padPanel->tomEm (padPanel->getLocalPoint (nullptr, screen).toFloat());

        if (tone >= 0)
        {
            // Tile areas are fractional; rounding outwards makes the outline enclose the whole
            // tile. The area then goes from panel to screen, and from screen to overlay
            // coordinates.
            const auto tile = padPanel->localAreaToGlobal (padPanel->areasDosTons[(size_t) tone].getSmallestIntegerContainer());
            armMidiLearnAction (1, tone, "Pad " + PadPanel::noteName (tone), nullptr, learnParts->overlay.getLocalArea (nullptr, tile));
            return;
        }
    }

    // Nothing learnable under the click: back to the first step.
    resetMidiLearnTargetUnderCallbackBarrier (true);
    // Only the target is dropped; the reset above passed true, so learning goes on and the next
    // click can pick again.
    learnParts->overlay.clearTarget();
    learnParts->panel.showChooseTarget();
}

void MainComponent::consumeMidiLearnParameterMailbox()
{
    if (learnParts != nullptr)
        learnParts->session.consumeParameterMailbox (juce::Time::getMillisecondCounter());
}

// Only hands the touch to the session; arming follows when the 30 ms timer drains the mailbox on
// the message thread.
void MainComponent::noteLearnParameterTouched (juce::AudioProcessor* processor, int index) noexcept
{
    if (learnParts != nullptr)
        learnParts->session.parameterTouched (processor, index);
}

//==============================================================================
// The learn host of the pages.
bool MainComponent::isMidiLearnModeActive() const { return midiLearnActive; }

// Asking for the state already in force does nothing. Switching off from a page saves, just as the
// button does.
void MainComponent::setMidiLearnModeActive (bool active)
{
    if (active == midiLearnActive)
        return;

    if (active)
        startMidiLearn();
    else
        finishMidiLearn (true);
}

// Arms for a page, which has no console control to outline, so the overlay gets a null component.
bool MainComponent::armMidiLearnParameterTarget (juce::AudioProcessor& processor, int parameterIndex,
                                                 const juce::String& displayName)
{
    return armMidiLearnParameter (&processor, parameterIndex, nullptr, displayName);
}

bool MainComponent::armMidiLearnActionTarget (int kind, int arg, const juce::String& displayName)
{
    if (! midiLearnActive)
        return false;

    // Kind 12 accepts three separate argument ranges: 13, 100 and 257 pass, while 14, 102 and 258
    // are refused before anything is armed.
    if (kind == 12 && ! ((arg >= 0 && arg <= 13) || (arg >= 100 && arg <= 101) || (arg >= 200 && arg <= 257)))
        return false;

    if (kind == 11)
    {
        BelvarionMidiMapping::NordPanelTarget target;

        // Decoding serves only as a validity test; the decoded target is discarded and the packed
        // argument itself is armed.
        if (! BelvarionMidiMapping::decodeNordPanelActionArg (arg, target))
            return false;
    }

    return armMidiLearnAction (kind, arg, displayName, nullptr, {});
}

// Returns 0 both before setup and before the first mapping. Callers should compare for a
// difference, not for a larger value, because the unsigned counter can wrap.
juce::uint32 MainComponent::getMidiLearnMappedSerial() const
{
    return learnParts != nullptr ? learnParts->mappedSerial : 0;
}

juce::String MainComponent::getMidiLearnMappedText() const
{
    return learnParts != nullptr ? learnParts->mappedText : juce::String();
}

void MainComponent::noteMidiLearnMapped (const juce::String& text)
{
    if (learnParts == nullptr)
        return;

    // The text is stored before the serial goes up, so a changed serial always comes with its own
    // text.
    learnParts->mappedText = text;
    ++learnParts->mappedSerial;
}

//==============================================================================
// The MIDI side's learn hooks.
bool MainComponent::publishLearnControl (const BelvarionMidiMapping::LearnControlEvent& event)
{
    // False tells the MIDI side that learn did not take the event, which is also the answer before
    // setup.
    return learnParts != nullptr && learnParts->session.publish (event);
}

uint64_t MainComponent::learnTargetGeneration()
{
    return learnParts != nullptr ? learnParts->session.targetGeneration() : 0;
}

void MainComponent::discardLearnEventsForRoutingTransaction()
{
    if (learnParts != nullptr)
        learnParts->session.discardForRoutingTransaction();
}

void MainComponent::consumeMidiLearnControlEvents()
{
    if (learnParts != nullptr)
        learnParts->session.consumeControlEvents();
}

int MainComponent::takeLearnNotifiedNumber()
{
    return learnParts != nullptr ? learnParts->session.takeNotifiedNumber() : -1;
}

// The fallback of -1 lies outside the MIDI value range of 0 to 127, so it cannot be mistaken for a
// controller resting at 0.
int MainComponent::lastLearnEventValueFor (const BelvarionMidiMapping::ControllerKey& key)
{
    return learnParts != nullptr ? learnParts->session.lastEventValueFor (key) : -1;
}

void MainComponent::showParameterLearnReceipts (bool somethingShown)
{
    if (learnParts != nullptr)
        learnParts->session.showParameterLearnReceipts (somethingShown);
}

// Like the other panel hooks below, this drops the message silently when learn has not been set
// up, so the MIDI side needs no check of its own.
void MainComponent::learnPanelShowAviso (const juce::String& title, const juce::String& detail)
{
    if (learnParts != nullptr)
        learnParts->panel.showAviso (title, detail);
}

void MainComponent::learnPanelShowReceipt (const juce::String& name, const juce::String& sourceName, int channel, int number,
                                           bool isNote, bool saved, int value)
{
    if (learnParts != nullptr)
        learnParts->panel.showReceipt (name, sourceName, channel, number, isNote, saved, value);
}

void MainComponent::learnPanelShowUnmappedNote (int note, const juce::String& detail)
{
    if (learnParts != nullptr)
        learnParts->panel.showUnmappedNote (note, detail);
}

void MainComponent::learnPanelShowActivity (const juce::String& description, int number, int value)
{
    if (learnParts != nullptr)
        learnParts->panel.showActivity (description, number, value);
}

void MainComponent::learnPanelShowPickup (const juce::String& description, int number)
{
    if (learnParts != nullptr)
        learnParts->panel.showPickup (description, number);
}

void MainComponent::overlayReceipt (const juce::String& text, bool saved)
{
    // The current millisecond count goes along so that the overlay knows when the receipt was
    // shown.
    if (learnParts != nullptr)
        learnParts->overlay.showReceipt (text, saved, juce::Time::getMillisecondCounter());
}

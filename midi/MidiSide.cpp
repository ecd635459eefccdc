/*
 * Joins the MIDI components over one shared state and carries results from the MIDI threads to the
 * message thread. Incoming messages go straight to the input road with a description of their
 * origin; what that road leaves in the learn mailboxes is picked up later by the asynchronous
 * update, which saves the maps, refreshes derived state and tells the host. Teardown clears the
 * lifetime token, which turns later updates into no-ops, and the shutdown flush does this before
 * it writes the maps.
 */
#include "midi/MidiSide.h"

namespace BelvarionMidiMapping
{

// Members are built in the order the class declares them, so the shared state exists before the
// components that use it. Each component receives a reference to a MidiSide that is still under
// construction; its constructor must not reach for components declared after it.
MidiSide::MidiSide (MidiSideHost& h, const juce::File& settingsFile, DeferredOwnerTeardownGate* g)
    : hostRef (h),
      gate (g),
      directory (sharedState, h),
      controllerRoutes (*this),
      actionExecutor (*this),
      routingTransaction (*this),
      mapStore (*this, settingsFile),
      inputRoad (*this)
{
    // Set in the body because the weak-reference master is declared last in the class and is ready
    // only once all members are built.
    inputRoad.setSelfReference (juce::WeakReference<MidiSide> (this));
}

MidiSide::~MidiSide()
{
    // Repeating the teardown is harmless: it stores the same false values and cancels an update
    // only if one is pending.
    beginTeardown();
    // Cleared before the members are destroyed, so a weak reference checked from here on gives
    // null instead of a half-destroyed object.
    masterReference.clear();
}

void MidiSide::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    MidiInputOrigin origin;

    if (source != nullptr)
    {
        origin.present = true;
        origin.identifier = source->getIdentifier();
        origin.name = source->getName();
    }

    inputRoad.handle (origin, message);
}

void MidiSide::handleIncomingMidi (bool hasInput, const juce::String& identifier, const juce::String& name,
                                   const juce::MidiMessage& message)
{
    MidiInputOrigin origin;
    origin.present = hasInput;

    if (hasInput)
    {
        origin.identifier = identifier;
        origin.name = name;
    }

    inputRoad.handle (origin, message);
}

void MidiSide::restoreAtStartup()
{
    mapStore.runStartup();
}

void MidiSide::beginTeardown()
{
    // The token goes first: code that tests it stops working even if it was already posted, while
    // the cancel below reaches only this object's own pending update.
    sharedState.lifetimeToken->store (false);
    sharedState.midiLearnModeActive.store (false);
    cancelPendingUpdate();
}

bool MidiSide::flushAtShutdown()
{
    // No asynchronous update, and so no learn receipt or requested save, can run on the message
    // thread between this and the final save.
    beginTeardown();
    return mapStore.flushAtShutdown();
}

//==============================================================================
void MidiSide::updateMappingCount()
{
    int count = 0;

    {
        // The lock covers only the count. The host is called after it is released, so page code
        // never runs while MIDI threads wait for the maps.
        const juce::ScopedLock mapLock (sharedState.midiMapLock);
        count = sharedState.mappingCountUnderMapLock();
    }

    hostRef.setMappingCount (count);
}

void MidiSide::handleAsyncUpdate()
{
    // Leaving early during a routing transaction consumes nothing, so learn numbers stay in their
    // mailboxes. This update does not trigger itself again; another trigger has to deliver them.
    if (! sharedState.lifetimeToken->load() || sharedState.midiMapRoutingTransactionActive.load())
        return;

    hostRef.consumeMidiLearnControlEvents();
    // Routes are brought up to date before their queued events are consumed, so the events meet
    // routes that match the current maps.
    controllerRoutes.rebuildControllerRoutesIfNeeded (false);
    controllerRoutes.consumeControllerRouteEvents();

    // Taking the number resets it to -1, so one learn clears the pickups once and not on every
    // later update.
    if (hostRef.takeLearnNotifiedNumber() >= 0)
        controllerRoutes.clearPickups();

    // Action receipts come first because the parameter-learn receipts are told whether something
    // was already shown.
    const bool shown = showActionLearnReceipts();
    hostRef.showParameterLearnReceipts (shown);
    mapStore.runRequestedSave();
}

namespace
{
    juce::String suffixFor (bool saved) { return saved ? juce::String() : juce::String ("  [NAO SALVOU]"); }

    // The receipt for an action just bound to a note (isNote) or to a controller: learn panel, overlay,
    // mapping page and log line.
    void showActionMappedReceipt (MidiSideHost& host, const ControllerKey& key, const juce::String& name, int number,
                                  bool isNote, bool saved)
    {
        // For a name "X" and note 36 the text is "X / Nota 36"; the overlay adds the save result,
        // while the log line carries channel and source and gets a suffix only when saving failed.
        const auto text = name + (isNote ? " / Nota " : " / CC ") + juce::String (number);
        host.learnPanelShowReceipt (name, key.sourceName, key.channel, number, isNote, saved, host.lastLearnEventValueFor (key));
        host.overlayReceipt (text + (saved ? " / salvo" : juce::String::fromUTF8 (" / não salvo")), saved);
        host.noteMidiLearnMapped (text);

        if (host.mappingPageVisible())
        {
            host.refreshMidiMappingPanel();
            host.mappingPageShowMapped (name, key.channel, number, saved, isNote);
        }

        host.log (juce::String (isNote ? "MIDI MAP: aprendida nota " : "MIDI MAP: aprendido CC ") + juce::String (number)
                  + " canal " + juce::String (key.channel) + " de " + key.source + " -> " + name + suffixFor (saved));
    }
}

bool MidiSide::showActionLearnReceipts()
{
    // The blocks run in a fixed order and each empties its own mailbox, so one update can show
    // several receipts. -1 means empty, and number 0 is a valid note or controller.
    auto& st = sharedState;
    auto& host = hostRef;
    bool shown = false;

    // A note refused because it already drives a parameter.
    {
        int n = -1;
        juce::String owner;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            // Number and owner are taken under one lock, so the text belongs to this number. The
            // exchange empties the mailbox, and the lock is dropped before the host is called.
            n = st.refusedNoteNumber.exchange (-1);
            owner = st.refusedNoteOwner;
        }

        if (n >= 0)
        {
            shown = true;
            host.learnPanelShowAviso ("Nota " + juce::String (n) + juce::String::fromUTF8 (" não foi usada"),
                                      owner + juce::String::fromUTF8 (" já usa essa nota"));

            if (host.mappingPageVisible())
                host.mappingPageSetStatus (juce::String::fromUTF8 ("Essa nota já controla ") + owner, MappingStatusKind::warning);

            host.log ("MIDI MAP: nota " + juce::String (n) + " recusada porque ja controla " + owner);
        }
    }

    // A note bound to an action, or released from one.
    {
        int n = -1;
        ControllerKey key;
        NoteAction action;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            n = st.learnedNoteNumber.exchange (-1);
            key = st.lastLearnedNoteKey;
            action = st.lastLearnedNoteAction;
        }

        if (n >= 0)
        {
            shown = true;
            // Saving comes before the messages because their wording depends on its result. A
            // failed save does not undo the binding; it holds for this session only.
            const bool saved = mapStore.saveNoteMap (false, false);
            // Must run without midiMapLock held by the block above: it takes the lock itself. A
            // full rebuild is what clears the bit of a released note, unless another key with the
            // same number still has an action.
            st.reconstruirMascaraDeNotas();
            host.atualizarEtiquetasDoPad();
            updateMappingCount();

            // Kind 0 marks a release: the note plays as a note again, so there is no action name
            // to show.
            if (action.kind != 0)
            {
                showActionMappedReceipt (host, key, nomeDaAcaoDeNota (action), n, true, saved);
            }
            else
            {
                const auto where = " canal " + juce::String (key.channel) + " de " + key.source + " -> ";
                host.learnPanelShowUnmappedNote (n, saved ? juce::String ("Mapeamento salvo automaticamente")
                                                          : juce::String::fromUTF8 ("Vale só nesta sessão — volta ao fechar"));

                if (host.mappingPageVisible())
                {
                    host.refreshMidiMappingPanel();
                    host.mappingPageSetStatus ("Nota " + juce::String (n)
                                                   + (saved ? juce::String (" liberada e salva automaticamente")
                                                            : juce::String::fromUTF8 (" liberada apenas nesta sessão")),
                                               saved ? MappingStatusKind::success : MappingStatusKind::warning);
                }

                host.log ("MIDI MAP: DESMAPEADA nota " + juce::String (n) + where + "volta a tocar nota" + suffixFor (saved));
            }
        }
    }

    // A controller refused as an action button.
    {
        int n = -1;
        juce::String text;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            n = st.refusedPadButtonNumber.exchange (-1);
            text = st.refusedPadButtonText;
        }

        if (n >= 0)
        {
            // A refusal saves nothing here, but the pad's buttons and the count are still
            // refreshed.
            shown = true;
            actionExecutor.atualizarBotoesDeCCDoPad();
            updateMappingCount();
            host.learnPanelShowAviso ("CC " + juce::String (n) + juce::String::fromUTF8 (" não foi usado"),
                                      text + juce::String::fromUTF8 (" — aperte outro pad para este tom"));
            host.log ("MIDI MAP: CC " + juce::String (n) + " recusado como botao do Pad (" + text + ")");
        }
    }

    // A controller whose action binding was removed by pressing it in learn mode.
    if (const auto n = st.releasedPadButtonNumber.exchange (-1); n >= 0)
    {
        // This mailbox has no companion key or text to keep in step, so the atomic exchange is
        // enough without the map lock.
        shown = true;
        const bool saved = mapStore.saveMidiMap (false, false);
        actionExecutor.atualizarBotoesDeCCDoPad();
        updateMappingCount();
        host.learnPanelShowAviso ("CC " + juce::String (n) + " liberado",
                                  saved ? juce::String::fromUTF8 ("Esse pad não comanda mais o Pad")
                                        : juce::String::fromUTF8 ("Vale só nesta sessão — volta ao fechar"));
        host.log ("MIDI MAP: DESMAPEADO CC " + juce::String (n) + " do Pad" + suffixFor (saved));
    }

    // A controller bound to an action.
    {
        int n = -1;
        ControllerKey key;
        NoteAction action;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            n = st.learnedActionControllerNumber.exchange (-1);
            key = st.lastLearnedActionKey;
            action = st.lastLearnedControllerAction;
        }

        if (n >= 0)
        {
            shown = true;
            // Action controllers are saved through the CC map, not the note map, although both
            // carry a NoteAction.
            const bool saved = mapStore.saveMidiMap (false, false);
            // Rebuilt before the pad buttons and the count are refreshed, so MIDI threads find the
            // new controller in the mask by the time the receipt appears.
            st.reconstruirMascaraDeCCsDeAcao();
            actionExecutor.atualizarBotoesDeCCDoPad();
            updateMappingCount();
            showActionMappedReceipt (host, key, nomeDaAcaoDeNota (action), n, false, saved);
        }
    }

    // True when at least one mailbox held a number, including refusals and releases.
    return shown;
}

} // namespace BelvarionMidiMapping

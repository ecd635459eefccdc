/*
 * Takes one MIDI message at a time from an input and decides whether a binding, learn or a
 * controller route takes it, or whether it goes on to the graph's MIDI queue. `handle` tries
 * action bindings first and then parameter controls; what is left has its sustain merged and its
 * channel forced before it is queued. Maps, ledger and latches in `side.state()` are used under
 * `midiMapLock`, while masks and mode flags are read without it so that unbound input leaves
 * early. A swallowed note-on keeps a ledger entry by which its note-off is swallowed later.
 * Actions are posted with the map generation they were found in, which must still be current when
 * they run.
 */
#include "midi/MidiInputRoad.h"

#include "midi/ButtonDecision.h"
#include "midi/MidiSide.h"

namespace BelvarionMidiMapping
{

namespace
{
    int clampChannel (int channel) noexcept { return juce::jlimit (1, 16, channel); }

    // The clamp keeps the shift between 0 and 15: channel 1 gives 0x0001 and channel 16 gives
    // 0x8000.
    uint16_t channelBit (int channel) noexcept { return (uint16_t) (1u << (clampChannel (channel) - 1)); }

    const juce::String& otherParameterText()
    {
        static const juce::String text (juce::String::fromUTF8 ("outro parâmetro"));
        return text;
    }

    /** The first learned note control that is the same physical control as this note, and its target's name. */
    bool findNoteControlConflict (const MidiMappingState& st, const ControllerKey& key, juce::String& owner)
    {
        // Keys from `montarChaveDeNota` carry `isNote` false, but a learned note control has it
        // true, so a copy is switched before the comparison.
        auto asNote = key;
        asNote.isNote = true;

        for (const auto& [entryKey, target] : st.controllerMap)
        {
            if (entryKey.isNote && samePhysicalMidiControl (entryKey, asNote, st.midiSourceDescriptors, true))
            {
                // On a match `owner` is never left empty; without a match it is not touched.
                owner = target.name.isNotEmpty() ? target.name : otherParameterText();
                return true;
            }
        }

        return false;
    }
}

MidiInputRoad::MidiInputRoad (MidiSide& s) : side (s) {}

// A message without an input and an input without an identifier both end up under one shared
// source, normalised in the same way as real identifiers so that keys compare alike.
juce::String MidiInputRoad::sourceOf (const MidiInputOrigin& origin)
{
    return normalizeMidiSourceId (origin.present && origin.identifier.isNotEmpty() ? origin.identifier
                                                                                   : juce::String ("unknown"));
}

ControllerKey MidiInputRoad::montarChaveDeNota (const MidiInputOrigin& origin, const juce::MidiMessage& message, int note)
{
    ControllerKey key;
    key.source = sourceOf (origin);
    key.channel = clampChannel (message.getChannel());
    key.number = note;
    // Note actions and the suppression ledger use keys with `isNote` false. Note-on, note-off and
    // aftertouch must build their keys here, or a note-off would not find the entry its note-on
    // made.
    key.isNote = false;
    key.sourceName = origin.present ? origin.name : juce::String();
    return key;
}

// False means that the ledger took no entry; callers then let the note play, because a swallowed
// note-on without an entry would leave its note-off to pass alone.
bool MidiInputRoad::reservarNotaSuprimidaUnderMapLock (const ControllerKey& key)
{
    auto& st = side.state();

    if (st.suppressedNotes.tryAcquire (key))
    {
        // The mask knows note numbers only, so a set bit means "perhaps": the same note on another
        // channel sets it too, and the ledger decides with the full key.
        st.mascaraDeSuprimidas.set (key.number);
        return true;
    }

    st.reconstruirMascaraDeSuprimidas();
    return false;
}

//==============================================================================
void MidiInputRoad::handle (const MidiInputOrigin& origin, const juce::MidiMessage& message)
{
    auto& st = side.state();
    // Held until the message is done. The map lock is taken inside it in short scopes, and the
    // live handshake lock only after the map lock has been released.
    const juce::ScopedLock callbackLock (st.midiCallbackLock);

    if (message.isNoteOnOrOff())
        st.lastMidiActivityMs.exchange (juce::Time::getMillisecondCounter());

    // These collect what must follow the message: a merged pedal value in its place, a pedal press
    // after it, and one bit for each other channel that needs a pedal release.
    bool replaceSustain = false, reassert = false;
    int sustainValue = 0;
    uint16_t releaseChannels = 0;

    if (message.isController())
    {
        const auto source = sourceOf (origin);
        const auto sourceName = origin.present ? origin.name : juce::String();
        const auto number = message.getControllerNumber();
        const auto value = message.getControllerValue();
        const auto rawChannel = message.getChannel();
        const auto channel = clampChannel (rawChannel);

        if (number == 120 || number == 123)
        {
            // All sound off (120) and all notes off (123) end the notes of this source and
            // channel, so their ledger entries are freed; otherwise they would go on taking room
            // and swallowing later note-offs.
            const juce::ScopedLock mapLock (st.midiMapLock);
            st.suppressedNotes.freeSourceChannel (source, channel);
            st.reconstruirMascaraDeSuprimidas();
        }

        // Runs before the latch, the sustain merge and the routes: a sustain pedal consumed as a
        // button therefore never counts as a held pedal.
        if (ccDeAcaoFoiConsumido (number, value, source, rawChannel, sourceName))
            return;

        {
            // This scope ends before `processControllerCC`, so the map lock is not held while the
            // routes and the host are called.
            const juce::ScopedLock mapLock (st.midiMapLock);
            const ControllerKey key { source, channel, number, false, sourceName };

            // Controllers 64 to 69 are treated as switches, with 64 as the lowest "down" value: 63
            // removes the key and 64 inserts it.
            if (number >= 64 && number <= 69)
            {
                if (value >= 64)
                    st.rawCCGestureLatch.insert (key);
                else
                    st.rawCCGestureLatch.erase (key);
            }
            else if (number == 121)
            {
                st.rawCCGestureLatch.clearSourceChannel (normalizeMidiSourceId (source), channel);
            }
        }

        // The result is ignored on purpose of flow: a controller that moves a parameter still
        // reaches the engines, whereas a note taken as a control stops in the note branch below.
        processControllerCC (number, value, source, rawChannel, false, sourceName);

        if (number == 11)
            return;   // expression reaches actions, routes and learn, never the engines

        if (number == 64)
        {
            // Pedals of all sources are merged into one state, and a message that does not change
            // it ends here. A value of 80 counts as down and goes on as 127, so intermediate pedal
            // positions are not forwarded.
            const juce::ScopedLock mapLock (st.midiMapLock);
            const auto [changed, mergedDown] = st.sustainState.update (source, rawChannel, value >= 64);

            if (! changed)
                return;

            replaceSustain = true;
            sustainValue = mergedDown ? 127 : 0;

            if (mergedDown)
            {
                st.sustainPressedChannels |= channelBit (channel);
            }
            else
            {
                // The forwarded message releases its own channel, so only the others need an extra
                // release. If the press went out on channel 1 (mask 0x0001) and the last release
                // comes on channel 2, the mask is 0x0001 and channel 1 gets its own release.
                releaseChannels = (uint16_t) (st.sustainPressedChannels & ~channelBit (channel));
                st.sustainPressedChannels = 0;
            }
        }
        else if (number == 121)
        {
            // A reset counts as this source lifting its pedal. If another source still holds the
            // merged pedal, it has to be pressed again after the reset has gone out.
            const juce::ScopedLock mapLock (st.midiMapLock);
            const auto [changed, mergedDown] = st.sustainState.update (source, rawChannel, false);
            reassert = mergedDown;

            if (changed && ! mergedDown)
            {
                // The last pedal went up through a reset: channels other than this one still sustain.
                releaseChannels = (uint16_t) (st.sustainPressedChannels & ~channelBit (channel));
                st.sustainPressedChannels = 0;
            }
            else if (reassert)
            {
                st.sustainPressedChannels |= channelBit (channel);   // pressed again below
            }
            else
            {
                // No pedal is down and nothing changed, so the reset itself is enough for this
                // channel and only its bit is cleared.
                st.sustainPressedChannels &= (uint16_t) ~channelBit (channel);
            }
        }
        else if (number == 120 || number == 123)
        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            // These messages do not alter the merged pedal state, so a pedal that is still held is
            // pressed again once the message has passed.
            reassert = st.sustainState.isDown();

            if (reassert)
                st.sustainPressedChannels |= channelBit (channel);   // pressed again below
        }
    }
    else if (message.isNoteOnOrOff() || message.isAftertouch())
    {
        if (notaFoiConsumida (origin, message))
            return;

        // A note-on with velocity 0 is a note-off here and is not offered as a control.
        if (message.isNoteOn (false))
        {
            const auto key = montarChaveDeNota (origin, message, message.getNoteNumber());
            bool acquired = false;

            {
                const juce::ScopedLock mapLock (st.midiMapLock);
                // The entry is acquired before the note is offered, so that a note taken as a
                // control is certain to have its note-off swallowed. With a full ledger the note
                // is not offered at all and simply plays.
                acquired = st.suppressedNotes.tryAcquire (key);

                if (acquired)
                    st.mascaraDeSuprimidas.set (key.number);
                else
                    st.reconstruirMascaraDeSuprimidas();
            }

            if (acquired)
            {
                if (processControllerCC (key.number, message.getVelocity(), key.source, message.getChannel(), true,
                                         key.sourceName))
                    return;   // taken as a control: its ledger entry stays so that its note-off is swallowed too

                const juce::ScopedLock mapLock (st.midiMapLock);

                // Nobody took the note, so the entry is given back. A result of 2 calls for a mask
                // rebuild, since the bit set above may no longer have an entry behind it.
                if (st.suppressedNotes.cancelAcquire (key) == 2)
                    st.reconstruirMascaraDeSuprimidas();
            }
        }
    }

    // Covers the engine lookup and everything queued after it, so the message and its follow-ups
    // are handled with one engine pointer.
    const juce::ScopedLock handshake (liveHandshakeLock());
    auto copy = replaceSustain ? juce::MidiMessage::controllerEvent (message.getChannel(), 64, sustainValue) : message;
    auto* engine = side.targets().liveEngine();

    if (origin.present && engine != nullptr && origin.identifier.isNotEmpty())
    {
        const auto forced = engine->forcedChannelForDevice (origin.identifier);

        // Values outside 1 to 16 leave the channel alone. Only the message kinds listed below are
        // moved; others, such as program changes, keep their channel.
        if (forced >= 1 && forced <= 16 && forced != copy.getChannel())
        {
            if (copy.isNoteOn (false))
                copy = juce::MidiMessage::noteOn (forced, copy.getNoteNumber(), copy.getVelocity());
            else if (copy.isNoteOff (true))
                copy = juce::MidiMessage::noteOff (forced, copy.getNoteNumber(), copy.getVelocity());
            else if (copy.isAftertouch())
                copy = juce::MidiMessage::aftertouchChange (forced, copy.getNoteNumber(), copy.getAfterTouchValue());
            else if (copy.isChannelPressure())
                copy = juce::MidiMessage::channelPressureChange (forced, copy.getChannelPressureValue());
            else if (copy.isPitchWheel())
                copy = juce::MidiMessage::pitchWheel (forced, copy.getPitchWheelValue());
            else if (copy.isController())
            {
                const auto n = copy.getControllerNumber();

                // Sustain and the reset and all-off messages keep their channel because
                // `sustainPressedChannels` records original channels. With channel 5 forced,
                // controller 1 from channel 2 goes out on 5, but its pedal stays on 2, where the
                // releases will look for it.
                if (n != 64 && n != 120 && n != 121 && n != 123)
                    copy = juce::MidiMessage::controllerEvent (forced, n, copy.getControllerValue());
            }
        }
    }

    // Messages built above start with a time stamp of zero, so the original one is put back.
    copy.setTimeStamp (message.getTimeStamp());

    // Read once, so that the message, its releases and the new press are all observed with the
    // same pedal setting.
    const bool pedalInverted = engine != nullptr && engine->pedalInverted();

    if (engine != nullptr)
        side.host().setPictureGlobalSustain (engine->globalSustainOn());

    queueToGraph (copy, engine, pedalInverted);

    for (int ch = 1; ch <= 16; ++ch)
    {
        if ((releaseChannels & channelBit (ch)) == 0)
            continue;

        auto release = juce::MidiMessage::controllerEvent (ch, 64, 0);
        release.setTimeStamp (message.getTimeStamp());
        queueToGraph (release, engine, pedalInverted);
    }

    if (reassert)
    {
        auto press = juce::MidiMessage::controllerEvent (copy.getChannel(), 64, 127);
        // The press is stamped 5 ms after the message so that it sorts behind the reset or all-off
        // it has to outlive: 12.000 s gives 12.005 s. Without a stamp the current time in seconds
        // is the base.
        const auto base = message.getTimeStamp() > 0.0 ? message.getTimeStamp()
                                                       : juce::Time::getMillisecondCounterHiRes() * 0.001;
        press.setTimeStamp (base + 0.005);
        queueToGraph (press, engine, pedalInverted);
    }
}

// The host observes each message before it is queued, and does so even when there is no graph, in
// which case the message ends here.
void MidiInputRoad::queueToGraph (const juce::MidiMessage& message, LayerEngineAccess* engine, bool pedalInverted)
{
    auto& host = side.host();

    if (engine != nullptr)
        host.observeHostNote (message, pedalInverted);
    else
        host.observeNote (message);

    if (message.isNoteOn (false) || message.isNoteOff (true))
        host.recordHostKey (! message.isNoteOn (false), message.getChannel(), message.getNoteNumber());

    if (auto* graph = side.graphMidiInput())
        graph->addMessageToQueue (message);
}

//==============================================================================
bool MidiInputRoad::notaFoiConsumida (const MidiInputOrigin& origin, const juce::MidiMessage& message)
{
    auto& st = side.state();
    const auto note = message.getNoteNumber();

    if (note < 0 || note > 127)
        return false;

    if (message.isNoteOn (false))
    {
        // While a transaction is active, a note in `transactionNoteKeys` is swallowed without
        // running an action. Both outcomes return, so learn and the note map are not consulted.
        if (st.midiMapRoutingTransactionActive.load (std::memory_order_acquire))
        {
            const auto key = montarChaveDeNota (origin, message, note);
            const juce::ScopedLock mapLock (st.midiMapLock);

            if (st.transactionNoteKeys.count (key) == 0)
                return false;

            if (st.suppressedNotes.tryAcquire (key))
            {
                st.mascaraDeSuprimidas.set (note);
                return true;
            }

            st.reconstruirMascaraDeSuprimidas();
            return false;
        }

        const bool learnOn = st.midiLearnModeActive.load (std::memory_order_acquire);

        // Without learn, an unbound note leaves here before a key with its strings is built or the
        // map lock is taken.
        if (! learnOn && ! st.mascaraDeNotas.test (note))
            return false;

        const auto key = montarChaveDeNota (origin, message, note);

        if (learnOn)
        {
            const juce::ScopedLock mapLock (st.midiMapLock);

            if (st.pendingLearnAction.kind != 0)
            {
                // The entry comes first: if the ledger is full nothing is learned, the note plays
                // and the pending action stays armed.
                if (! reservarNotaSuprimidaUnderMapLock (key))
                    return false;

                juce::String owner;

                // A note already learned as a parameter control is refused. It is still swallowed,
                // and the pending action stays armed for another note.
                if (findNoteControlConflict (st, key, owner))
                {
                    st.refusedNoteOwner = owner;
                    st.refusedNoteNumber.store (note);
                    side.triggerUpdate();
                    return true;
                }

                const auto pending = st.pendingLearnAction;
                st.noteActionMap[key] = pending;
                st.noteMapDirtyEpoch.fetch_add (1);
                // Without this bit the new binding would never fire, since with learn off the mask
                // test above returns before the map is searched.
                st.mascaraDeNotas.set (note);
                st.lastLearnedNoteKey = key;
                st.lastLearnedNoteAction = pending;
                st.learnedNoteNumber.store (note);
                // A new generation makes actions already posted from the old map stale, so
                // `postAction` drops them.
                st.bumpGeneration();
                side.triggerUpdate();
                st.pendingLearnAction = NoteAction::none();
                st.lastMidiLearnEventMs.store (juce::Time::getMillisecondCounter());
                side.triggerUpdate();
                return true;
            }

            // With no action pending, playing a bound note in learn mode removes its binding. The
            // mask bit stays set, which costs only a lookup: the map decides whether the note is
            // bound.
            if (const auto found = st.noteActionMap.find (key); found != st.noteActionMap.end())
            {
                if (! reservarNotaSuprimidaUnderMapLock (key))
                    return false;

                st.noteActionMap.erase (found);
                st.noteMapDirtyEpoch.fetch_add (1);
                st.lastLearnedNoteKey = key;
                st.lastLearnedNoteAction = NoteAction::none();
                st.learnedNoteNumber.store (note);
                st.bumpGeneration();
                side.triggerUpdate();
                st.lastMidiLearnEventMs.store (juce::Time::getMillisecondCounter());
                side.triggerUpdate();
                return true;
            }
        }

        if (st.mascaraDeNotas.test (note))
        {
            NoteAction action;
            uint64_t generation = 0;

            {
                // Action and generation are copied under one lock so that they belong together;
                // the posting happens after the lock is released.
                const juce::ScopedLock mapLock (st.midiMapLock);
                const auto found = st.noteActionMap.find (key);

                if (found == st.noteActionMap.end() || found->second.kind == 0)
                    return false;

                action = found->second;
                generation = st.midiMappingGeneration.load();

                if (! reservarNotaSuprimidaUnderMapLock (key))
                    return false;   // the ledger is full: the note plays
            }

            postAction (action, generation);
            return true;
        }

        return false;
    }

    // From here on the message is a note-off or aftertouch, and one whose number has no suppressed
    // note passes without a lock.
    if (! st.mascaraDeSuprimidas.test (note))
        return false;

    const auto key = montarChaveDeNota (origin, message, note);
    const juce::ScopedLock mapLock (st.midiMapLock);

    if (message.isNoteOff (true))
    {
        // Results 1 and 2 both mean that the key had an entry and the note-off is swallowed; 2
        // also needs the mask rebuilt. Any other result lets the note-off through.
        switch (st.suppressedNotes.cancelAcquire (key))
        {
            case 1:  return true;
            case 2:  st.reconstruirMascaraDeSuprimidas(); return true;
            default: return false;
        }
    }

    // Aftertouch is swallowed while its note is suppressed, but leaves the entry for the note-off.
    return message.isAftertouch() && st.suppressedNotes.holds (key);
}

//==============================================================================
bool MidiInputRoad::ccDeAcaoFoiConsumido (int number, int value, const juce::String& source, int channel,
                                          const juce::String& sourceName)
{
    auto& st = side.state();

    if (number > 127)
        return false;

    const bool routing = st.midiMapRoutingTransactionActive.load (std::memory_order_acquire);
    const bool learnOn = st.midiLearnModeActive.load (std::memory_order_acquire);

    // The barrier belongs in this test because pedals latched during a transaction must still be
    // followed after it ends; otherwise their release would not clear the latch.
    if (! routing && ! st.transactionGestureBarrier.load (std::memory_order_acquire) && ! learnOn
        && ! st.mascaraDeCCsDeAcao.test (number))
        return false;

    const ControllerKey key { source, clampChannel (channel), number, false, sourceName };

    if (! key.isValid())
        return false;

    const auto now = juce::Time::getMillisecondCounter();
    const bool pedalRange = number >= 64 && number <= 69;

    // Mirrors the latch into a flag that can be read without the lock. It is called with the map
    // lock held, before each return that follows a latch check or change.
    auto recomputeBarrier = [&st]
    {
        st.transactionGestureBarrier.store (! st.transactionGestureLatch.emptyAndClean());
    };

    {
        const juce::ScopedLock mapLock (st.midiMapLock);

        // The release itself also returns false, so whoever received the press gets the release
        // too, even if the controller is now bound to an action.
        if (st.transactionGestureLatch.keys.contains (key))
        {
            // A pedal held when the transaction began passes through until it is released.
            if (value <= 63)
                st.transactionGestureLatch.erase (key);

            recomputeBarrier();
            return false;
        }

        // After an overflow the latch cannot tell which pedals were held, so every controller from
        // 64 to 69 passes rather than having a release swallowed.
        if (st.transactionGestureLatch.overflowed && pedalRange)
        {
            recomputeBarrier();
            return false;
        }

        if (routing)
        {
            const auto found = st.transactionControllerActions.find (key);

            if (found != st.transactionControllerActions.end() && found->second.action.kind != 0)
            {
                auto& entry = found->second;
                // The button state keeps advancing during the transaction, but its decisions are
                // put aside instead of posted. The controller is consumed even when there is no
                // decision.
                const auto decision = decidirBotaoCC (entry.state, entry.mode, value, now);

                if (decision != decisaoNada)
                    st.deferredButtonDecisions.append (entry.action, decision);

                return true;
            }

            if (pedalRange)
            {
                // An unbound pedal pressed now is remembered, so that a binding that becomes
                // active before its release does not swallow that release.
                if (value >= 64)
                    st.transactionGestureLatch.insert (key);
                else
                    st.transactionGestureLatch.erase (key);
            }

            recomputeBarrier();
            return false;
        }
    }

    if (learnOn)
    {
        NoteAction pending;
        juce::String conflict;
        bool hasConflict = false;

        {
            const juce::ScopedLock mapLock (st.midiMapLock);
            pending = st.pendingLearnAction;

            for (const auto& [entryKey, target] : st.controllerMap)
            {
                if (samePhysicalMidiControl (entryKey, key, st.midiSourceDescriptors, true))
                {
                    hasConflict = true;
                    conflict = target.name;
                    break;
                }
            }
        }

        if (pending.kind != 0)
        {
            // A controller that cannot be mapped goes on as usual and leaves the pending action
            // armed.
            if (! isMappableAction (number))
                return false;

            if (! hasConflict)
            {
                {
                    const juce::ScopedLock mapLock (st.midiMapLock);
                    AcaoDeCC entry;
                    entry.action = pending;
                    entry.mode = modoAlternar;
                    entry.underObservation = true;
                    // The learning value is fed to the new entry so that observation starts with
                    // it. The decision is discarded, so the press that teaches the button does not
                    // trigger it.
                    decidirBotaoCC (entry.state, modoAlternar, value, now);
                    st.controllerActionMap[key] = entry;
                    st.ccMapDirtyEpoch.fetch_add (1);
                    // Needed for the binding to be found once learn is off, because the mask is
                    // tested before the map.
                    st.mascaraDeCCsDeAcao.set (number);
                    st.lastLearnedActionKey = key;
                    st.lastLearnedControllerAction = pending;
                    st.learnedActionControllerNumber.store (number);
                    st.bumpGeneration();
                    side.triggerUpdate();
                    st.pendingLearnAction = NoteAction::none();
                }

                st.lastMidiLearnEventMs.store (now);
                side.triggerUpdate();
                return true;
            }

            {
                // A controller already used for a parameter is consumed but not bound, and the
                // pending action waits for another one.
                const juce::ScopedLock mapLock (st.midiMapLock);
                st.refusedPadButtonText = conflict.isNotEmpty() ? conflict : otherParameterText();
                st.refusedPadButtonNumber.store (number);
            }

            side.triggerUpdate();
            return true;
        }

        const juce::ScopedLock mapLock (st.midiMapLock);
        const auto found = st.controllerActionMap.find (key);

        if (found == st.controllerActionMap.end())
            return false;

        auto& entry = found->second;

        // Returning false lets `handle` pass the same value to `processControllerCC`, which offers
        // it to the armed parameter learn.
        if (st.pendingLearnTargetSlot.load() != targetSlotNone)
        {
            // The action binding gives way to the parameter learn.
            entry.action = NoteAction::none();
            st.bumpGeneration();
            side.triggerUpdate();
            return false;
        }

        if (entry.underObservation)
        {
            decidirBotaoCC (entry.state, entry.mode, value, now);

            // A fresh binding that shows too many distinct values is taken for a continuous
            // control and loses its action. The kind check makes this happen once; later values
            // are just consumed.
            if (entry.state.distinctCount >= knobDistinctValueThreshold && entry.action.kind != 0)
            {
                entry.action = NoteAction::none();
                st.bumpGeneration();
                side.triggerUpdate();
                st.refusedPadButtonText = juce::String::fromUTF8 ("isso parece um knob / pedal de expressão");
                st.refusedPadButtonNumber.store (number);
                side.triggerUpdate();
            }

            return true;
        }

        // Moving a bound button in learn mode unbinds it. With a press of 127 and a release of 0,
        // the press clears the action and the release finds kind 0 and is only consumed.
        if (entry.action.kind != 0)
        {
            entry.action = NoteAction::none();
            st.bumpGeneration();
            side.triggerUpdate();
            st.releasedPadButtonNumber.exchange (number);
            st.lastMidiLearnEventMs.exchange (now);
            side.triggerUpdate();
        }

        return true;
    }

    // Repeated because the barrier alone may have let an unbound number past the first test.
    if (! st.mascaraDeCCsDeAcao.test (number))
        return false;

    NoteAction action;
    uint64_t generation = 0;
    DecisaoDeBotaoCC decision = decisaoNada;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);
        const auto found = st.controllerActionMap.find (key);

        if (found == st.controllerActionMap.end() || found->second.action.kind == 0)
            return false;

        action = found->second.action;
        generation = st.midiMappingGeneration.load();
        // Decided under the lock because the call advances the state stored in the map entry.
        decision = decidirBotaoCC (found->second.state, found->second.mode, value, now);
    }

    if (decision != decisaoNada)
        postDecision (action, decision, generation);

    return true;   // a bound controller is consumed even when nothing is decided
}

//==============================================================================
bool MidiInputRoad::processControllerCC (int number, int value, const juce::String& source, int channel, bool isNote,
                                         const juce::String& sourceName)
{
    auto& st = side.state();

    if (st.midiMapRoutingTransactionActive.load (std::memory_order_acquire))
        return false;

    number = juce::jlimit (0, 127, number);
    value = juce::jlimit (0, 127, value);
    channel = clampChannel (channel);

    // Notes skip the controller check, since any note number may serve as a control.
    if (source.isEmpty() || (! isNote && ! isMappableController (number)))
        return false;

    st.lastMidiActivityMs.store (juce::Time::getMillisecondCounter());
    const auto generation = st.midiMappingGeneration.load();
    auto& routes = side.routes();
    const auto utf8 = source.toUTF8();
    // `sizeInBytes` includes the terminating zero: "unknown" takes 8 bytes and gives a length of
    // 7.
    const auto length = utf8.sizeInBytes() - 1;
    const bool matched = routes.dispatcher().matchesActiveRoute (utf8.getAddress(), length, channel, number, isNote);

    if (st.midiLearnModeActive.load (std::memory_order_acquire))
    {
        const bool armed = st.pendingLearnTargetSlot.load() != targetSlotNone;

        // An armed target takes any control. Without one, only notes are reported, when they match
        // a route or when the routes have overflowed and a match could have been missed; these are
        // marked `releaseOnly`.
        if (armed || (isNote && (matched || routes.routesOverflowed())))
        {
            const auto name = sourceName.toUTF8();
            LearnControlEvent event;
            event.sourceBytes = utf8.getAddress();
            event.sourceLength = length;
            event.nameBytes = name.getAddress();
            event.nameLength = name.sizeInBytes() - 1;
            event.channel = channel;
            event.number = number;
            event.value = value;
            event.isNote = isNote;
            event.releaseOnly = ! armed;
            event.targetGeneration = side.host().learnTargetGeneration();

            const bool published = side.host().publishLearnControl (event);

            if (published)
                side.triggerUpdate();

            // A note reported only because of the overflow is not claimed, so it still plays. A
            // refused event is not claimed either.
            return (armed || matched) && published;
        }
    }

    const auto result = routes.dispatcher().tryPublish (utf8.getAddress(), length, channel, number, isNote, value,
                                                        generation);

    if (result == RoutePublishResult::published)
        side.triggerUpdate();

    // A control that matches a route counts as taken even if this value could not be published, so
    // a note used as a control does not sound.
    return matched || result == RoutePublishResult::published;
}

//==============================================================================
void MidiInputRoad::postAction (NoteAction action, uint64_t generation)
{
    // The callback runs later on the message thread, so it captures copies and a weak reference,
    // not `this`. With generation 7 captured, a map change to 8 before it runs drops the action.
    juce::MessageManager::callAsync ([self = selfReference, token = side.state().lifetimeToken, generation, action]
    {
        auto* s = self.get();

        if (! token->load() || s == nullptr || s->state().midiMappingGeneration.load() != generation)
            return;   // a map changed in between, or the owner is closing: the stale action is dropped

        s->actions().executarAcaoDeNota (action);
    });
}

void MidiInputRoad::postDecision (NoteAction action, DecisaoDeBotaoCC decision, uint64_t generation)
{
    juce::MessageManager::callAsync ([self = selfReference, token = side.state().lifetimeToken, generation, action,
                                      decision]
    {
        auto* s = self.get();

        // The same conditions as in `postAction`: the token must still be set, the side must exist
        // and the generation must match, or the decision is dropped.
        if (! token->load() || s == nullptr || s->state().midiMappingGeneration.load() != generation)
            return;

        s->actions().aplicarDecisaoDeBotaoNoTom (action, decision);
    });
}

} // namespace BelvarionMidiMapping

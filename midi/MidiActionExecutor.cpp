/*
 * Turns mapped MIDI actions into calls on the host and on the live layer engine. Button decisions
 * enter through aplicarDecisaoDeBotaoNoTom, which settles pad tones and pad stop itself and hands
 * everything else to executarAcaoDeNota; from there mixer actions go to executeMixer and a panic
 * goes to resetMidiTransportState. Other methods read or edit controllerActionMap under
 * midiMapLock and pass the resulting pad button markers to the host once the lock is released.
 */
#include "midi/MidiActionExecutor.h"

#include "midi/MidiSide.h"

namespace BelvarionMidiMapping
{

namespace
{
    constexpr int numLayers = 14;
    constexpr int numInsertPositions = 58;

    /** Per channel 1 to 16: sustain off, reset all controllers, pitch wheel centre, all notes off, all sound off. */
    void appendFullPanic (juce::MidiBuffer& buffer, int samplePosition)
    {
        for (int ch = 1; ch <= 16; ++ch)
        {
            // Sustain goes off before the notes do, because a receiver with the pedal down may
            // keep notes sounding after all notes off.
            buffer.addEvent (juce::MidiMessage::controllerEvent (ch, 64, 0), samplePosition);
            buffer.addEvent (juce::MidiMessage::controllerEvent (ch, 121, 0), samplePosition);
            buffer.addEvent (juce::MidiMessage::pitchWheel (ch, 8192), samplePosition);
            buffer.addEvent (juce::MidiMessage::allNotesOff (ch), samplePosition);
            buffer.addEvent (juce::MidiMessage::allSoundOff (ch), samplePosition);
        }
    }
}

MidiActionExecutor::MidiActionExecutor (MidiSide& s) : side (s) {}

// Tone -1 requests silence. The request is stored before the loader is woken, and the last tone is
// left as it was.
void MidiActionExecutor::stopPad()
{
    auto& host = side.host();
    host.setPadRequestedTone (-1);
    host.wakePadLoader();
    host.padPanelRefreshState();
}

// Returns -1 when the tap gives no tempo: no earlier tap, no active scene from 0 to 9, or a gap
// outside 200 to 2000 ms. A gap of 500 ms gives 60000 / 500 = 120 BPM.
double MidiActionExecutor::tapTempoBpm (const TapTempoFields& fields, uint32_t nowMs)
{
    if (! fields.hasPreviousTap || fields.activeScene < 0 || fields.activeScene > 9)
        return -1.0;

    // Unsigned subtraction stays right when the millisecond counter wraps: a previous tap at
    // 4294967196 and one now at 400 give 500.
    const auto interval = nowMs - fields.previousTapMs;

    if (interval < 200 || interval > 2000)
        return -1.0;

    return juce::jlimit (30.0, 300.0, 60000.0 / (double) interval);
}

void MidiActionExecutor::executarAcaoDeNota (NoteAction action)
{
    auto& host = side.host();

    switch (action.kind)
    {
        case actionPadTone:
        {
            if (! host.hasContinuousPad())
                return;

            // Arguments above 11 are held at 11 and negative ones become -1, so 14 plays tone 11
            // and -3 stops the pad. Only a real tone is remembered as the last one.
            const auto tone = juce::jmin (action.arg, 11);
            host.setPadRequestedTone (tone >= 0 ? tone : -1);

            if (action.arg >= 0)
                host.setPadLastTone (tone);

            host.wakePadLoader();
            host.padPanelRefreshState();
            return;
        }

        case actionPadStop:
            if (host.hasContinuousPad())
                stopPad();
            return;

        case actionScene:
            if (action.arg < 0 || action.arg > 9)
                return;

            if (host.sceneIsFilled (action.arg))
                host.aplicarCena (action.arg);
            else
                host.avisarCenaVazia (action.arg);
            return;

        case actionPanic:
            if (host.hasContinuousPad())
                stopPad();

            // Passing false drops a held sustain instead of pressing it again. The host's own
            // follow-up runs last, after the transport has been reset.
            host.padSynthRequestPanic();
            resetMidiTransportState (false);
            host.afterMappedPanic();
            return;

        case actionNextScene:
        {
            const auto active = host.activeScene();

            // Empty scenes are skipped and the search does not wrap: from scene 3 it tries 4 to 9,
            // and it does nothing if none is filled. With no active scene it starts at 0.
            for (int i = active >= 0 ? active + 1 : 0; i <= 9; ++i)
            {
                if (host.sceneIsFilled (i))
                {
                    host.aplicarCena (i);
                    return;
                }
            }

            return;
        }

        case actionPreviousScene:
        {
            const auto active = host.activeScene();

            if (active >= 0)
            {
                // An active index above 10 is cut to 10, so the downward search never starts above
                // scene 9.
                for (int i = juce::jmin (active, 10) - 1; i >= 0; --i)
                    if (host.sceneIsFilled (i)) { host.aplicarCena (i); return; }
            }
            else
            {
                // With no active scene there is nothing to step back from, so the first filled
                // scene is taken, just as for the next-scene action.
                for (int i = 0; i <= 9; ++i)
                    if (host.sceneIsFilled (i)) { host.aplicarCena (i); return; }
            }

            return;
        }

        case actionPadSynthProgram:
            if (action.arg < 0 || action.arg > 15 || host.padSynthProcessor() == nullptr)
                return;

            // The editor refresh and the save happen only when the switch reports success.
            if (host.padSynthSwitchProgram (action.arg))
            {
                host.padEditorRefreshFromProcessor();
                host.saveChainState();
            }
            return;

        case actionTapTempo:
        {
            TapTempoFields fields;

            if (host.performancePanelTapFields (fields))
            {
                const auto now = juce::Time::getMillisecondCounter();
                // The tap is reported even when the tempo is -1, so a first tap reaches the panel
                // too. The same time value serves both the calculation and the report.
                host.performancePanelTapped (now, fields.activeScene, tapTempoBpm (fields, now));
            }

            return;
        }

        case actionGlobalSustain:
        {
            auto* engine = side.targets().liveEngine();

            if (engine == nullptr)
                return;

            engine->toggleGlobalSustain();
            host.refreshPerformanceSessionPanel();
            host.agendarGravacaoDoSetup();
            return;
        }

        case actionPadSynthOff:
            host.padSynthSetEngineEnabled (false);
            host.padEditorRefreshFromProcessor();
            return;

        case actionNordPanel:
            if (auto* engine = side.targets().liveEngine())
                engine->runNordPanelAction (action.arg);
            return;

        case actionMixer:
            executeMixer (action.arg);
            return;

        default:
            return;
    }
}

// The argument selects the target by range: 100 and 101 toggle the master's auto EQ and punch, 0
// to 13 flush that layer's voices, and 200 to 257 flip an insert bypass, so 207 flips insert 7. A
// voice flush returns without scheduling a save.
void MidiActionExecutor::executeMixer (int arg)
{
    auto& host = side.host();
    auto* engine = side.targets().liveEngine();

    if (arg == 100 || arg == 101)
    {
        if (host.masterProcessor() == nullptr)
            return;

        if (arg == 100)
            host.setMasterAutoEq (! host.masterAutoEq());
        else
            host.setMasterPunch (! host.masterPunch());

        host.agendarGravacaoDoSetup();
        return;
    }

    if (arg < 200)
    {
        // Only a real layer reaches the engine: any other number would index past its layer table.
        if (engine != nullptr && arg >= 0 && arg < numLayers)
            engine->requestLayerVoiceFlush (arg);

        return;
    }

    if (engine == nullptr)
        return;

    if (arg - 200 < numInsertPositions)
        engine->flipInsertBypass (arg - 200);

    host.agendarGravacaoDoSetup();
}

// Pad tones need the release as well as the press, since a level-following button stops its tone
// when it goes off. Other actions run on a press or a toggle only.
void MidiActionExecutor::aplicarDecisaoDeBotaoNoTom (NoteAction action, DecisaoDeBotaoCC decision)
{
    if (decision == decisaoNada)
        return;

    auto& host = side.host();

    if (action.kind == actionPadTone || action.kind == actionPadStop)
    {
        if (! host.hasContinuousPad())
            return;

        if (action.kind == actionPadStop)
        {
            // Letting go of a stop button must do nothing; only its other decisions stop the pad.
            if (decision == decisaoDesligou)
                return;

            host.setPadRequestedTone (-1);
        }
        else
        {
            if (action.arg < 0 || action.arg > 11)
                return;

            const auto current = host.padRequestedTone();
            int target = current;

            // With tone 5 requested, a release of 5 stops it, but a release of 3 leaves 5 playing,
            // so a late release cannot silence a tone that has since replaced its own. A press of
            // 3 selects 3, and a toggle of 5 stops it.
            if (decision == decisaoDesligou)
                target = action.arg == current ? -1 : current;
            else if (decision == decisaoLigou)
                target = action.arg;
            else
                target = action.arg == current ? -1 : action.arg;

            // An unchanged request returns early, so a repeated press neither wakes the loader nor
            // refreshes the panel.
            if (target == current)
                return;

            host.setPadRequestedTone (target < 0 ? -1 : juce::jmin (target, 11));

            if (target >= 0)
                host.setPadLastTone (juce::jmin (target, 11));
        }

        host.wakePadLoader();
        host.padPanelRefreshState();
        return;
    }

    // Ignoring the release makes one push and release of a button run its action once.
    if (decision == decisaoDesligou)
        return;

    executarAcaoDeNota (action);
}

//==============================================================================
ModoDeBotaoCC MidiActionExecutor::modoDoBotaoDoTom (int tone) const
{
    auto& st = side.state();
    const juce::ScopedLock mapLock (st.midiMapLock);

    for (const auto& [key, entry] : st.controllerActionMap)
        if (entry.action.kind == actionPadTone && entry.action.arg == tone)
            return entry.mode;

    return modoAlternar;
}

bool MidiActionExecutor::tomTemBotaoDeCC (int tone) const
{
    auto& st = side.state();
    const juce::ScopedLock mapLock (st.midiMapLock);

    for (const auto& [key, entry] : st.controllerActionMap)
        if (entry.action.kind == actionPadTone && entry.action.arg == tone)
            return true;

    return false;
}

// Changes every controller bound to the tone, not just the first. Saving and notifying happen only
// if some entry really changed, and after midiMapLock is released, while the markers are refreshed
// in either case.
void MidiActionExecutor::definirModoDoBotaoDoTom (int tone, ModoDeBotaoCC mode)
{
    auto& st = side.state();
    bool changed = false;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);

        for (auto& [key, entry] : st.controllerActionMap)
        {
            if (entry.action.kind == actionPadTone && entry.action.arg == tone && entry.mode != mode)
            {
                entry.mode = mode;
                // The button state starts afresh so that a press recorded under the old mode is
                // not carried into the new one.
                entry.state = EstadoDeBotaoCC();
                changed = true;
            }
        }
    }

    if (changed)
    {
        st.ccMapDirtyEpoch.fetch_add (1);
        st.bumpGeneration();
        side.triggerUpdate();
        side.store().saveMidiMap (false, false);
    }

    atualizarBotoesDeCCDoPad();
}

void MidiActionExecutor::padPanelButtonModeChanged (int tone, bool followLevel)
{
    if (tone < 0 || tone > 11)
        return;

    definirModoDoBotaoDoTom (tone, followLevel ? modoSeguirNivel : modoAlternar);

    side.host().log (followLevel
                         ? "MIDI MAP: botao de CC do tom " + padToneName (tone) + " passou a seguir o nivel (pad com trava)"
                         : "MIDI MAP: botao de CC do tom " + padToneName (tone) + " voltou a alternar no aperto");
}

void MidiActionExecutor::atualizarBotoesDeCCDoPad()
{
    // Indexes 0 to 11 are the tones and 12 is the stop button. In each pair, first says that a
    // controller is bound and second that at least one of them follows the level.
    std::array<std::pair<bool, bool>, 13> markers {};
    auto& st = side.state();

    {
        const juce::ScopedLock mapLock (st.midiMapLock);

        for (const auto& [key, entry] : st.controllerActionMap)
        {
            if (entry.action.kind == actionPadStop)
            {
                markers[12].first = true;
                // The flag is accumulated, so a toggling button met later does not erase the mark
                // of a level-following one.
                markers[12].second = markers[12].second || entry.mode == modoSeguirNivel;
            }
            else if (entry.action.kind == actionPadTone && entry.action.arg >= 0 && entry.action.arg <= 11)
            {
                auto& m = markers[(size_t) entry.action.arg];
                m.first = true;
                m.second = m.second || entry.mode == modoSeguirNivel;
            }
        }
    }

    side.host().padPanelSetButtonMarkers (markers);
}

// Removes entries whose action kind is 0 and ends the observation of all the others. The result is
// true only if something was erased; clearing underObservation alone does not count as a change.
bool MidiActionExecutor::limparBotoesDeCCVazios()
{
    auto& st = side.state();
    bool erased = false;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);

        for (auto it = st.controllerActionMap.begin(); it != st.controllerActionMap.end();)
        {
            if (it->second.action.kind != 0)
            {
                it->second.underObservation = false;
                ++it;
            }
            else
            {
                // erase returns the next entry, so the iterator is advanced by hand only for
                // entries that stay.
                it = st.controllerActionMap.erase (it);
                erased = true;
            }
        }

        if (erased)
        {
            st.ccMapDirtyEpoch.fetch_add (1);
            st.bumpGeneration();
            side.triggerUpdate();
            // The mask is derived from the map, so it is rebuilt after the erasures and before the
            // lock is released.
            st.reconstruirMascaraDeCCsDeAcaoUnderMapLock();
        }
    }

    return erased;
}

//==============================================================================
void MidiActionExecutor::resetMidiTransportState (bool reassertHeldSustain)
{
    auto& st = side.state();
    auto& host = side.host();
    bool reassert = false;

    {
        const juce::ScopedLock mapLock (st.midiMapLock);
        st.suppressedNotes.reset();
        st.reconstruirMascaraDeSuprimidas();
        st.transactionGestureLatch.clear();
        st.transactionGestureBarrier.store (false);

        if (reassertHeldSustain)
        {
            // The pedal state is read under the lock and kept in a local, so the messages below
            // can be sent after the lock is released.
            reassert = st.sustainState.isDown();
        }
        else
        {
            st.sustainState.clear();
            st.rawCCGestureLatch.clear();
        }

        // The panic releases the pedal everywhere; a re-assertion presses it again on all 16 channels.
        st.sustainPressedChannels = reassert ? (uint16_t) 0xffff : (uint16_t) 0;
    }

    host.resetNotePicture();

    juce::MidiBuffer panic;
    panic.ensureSize (4096);
    appendFullPanic (panic, 0);

    const auto t = juce::Time::getMillisecondCounterHiRes() * 0.001;
    auto* graph = side.graphMidiInput();

    for (const auto metadata : panic)
    {
        auto message = metadata.getMessage();
        // Messages taken from the buffer carry their sample position as time stamp, here 0, so
        // each is restamped with the current time in seconds for the graph's queue.
        message.setTimeStamp (t);

        if (graph != nullptr)
            graph->addMessageToQueue (message);
    }

    auto* engine = side.targets().liveEngine();

    if (reassert)
    {
        const bool inverted = engine != nullptr && engine->pedalInverted();

        for (int ch = 1; ch <= 16; ++ch)
        {
            auto press = juce::MidiMessage::controllerEvent (ch, 64, 127);
            // The press is stamped 5 ms after the panic, so the sustain-off messages sort before
            // it and cannot cancel it.
            press.setTimeStamp (t + 0.005);

            // With a live engine the press is observed together with the engine's pedal polarity;
            // without one there is no polarity to pass on.
            if (engine != nullptr)
                host.observeHostNote (press, inverted);
            else
                host.observeNote (press);

            if (graph != nullptr)
                graph->addMessageToQueue (press);
        }
    }

    if (engine != nullptr)
        engine->panic();

    host.log ("MIDI SAFETY: transporte recentralizado apos hot-plug/resume");
}

} // namespace BelvarionMidiMapping

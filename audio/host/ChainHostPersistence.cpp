// The chain's saved form: what the four slots hold with each processor's state, the audio-input switch, the master
// section and both pads, under the settings key "chain".

#include "audio/host/ChainHost.h"
#include "audio/host/ChainStateXml.h"
#include "files/BoundedXml.h"
#include "files/RegularFiles.h"
#include "dsp/MasterProcessor.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "pads/PadStateXml.h"
#include "pads/PadSynthProcessor.h"

#include <cmath>
#include <utility>

namespace belvarion::audiohost
{

namespace
{
    /** Suspends a processor for the length of a capture and puts back the suspension it found. */
    class CaptureSuspension
    {
    public:
        CaptureSuspension (juce::AudioProcessor& p, bool needed) : processor (p), wasSuspended (p.isSuspended())
        {
            if (needed && ! wasSuspended)
            {
                processor.suspendProcessing (true);
                changed = true;
            }
        }

        ~CaptureSuspension()
        {
            if (changed)
                processor.suspendProcessing (wasSuspended);
        }

    private:
        juce::AudioProcessor& processor;
        const bool wasSuspended;
        bool changed = false;
    };

    /** A pad's state as the chain saves it: the stored text it could not take in while the pad still captures what
        it did right after the restore, else its own capture (and the kept text goes). */
    template <typename Kept>
    std::optional<juce::String> padStateToSave (juce::AudioProcessor* processor, Kept& kept)
    {
        if (processor == nullptr)
            return std::nullopt;

        juce::MemoryBlock block;
        processor->getStateInformation (block);

        if (kept.text.isNotEmpty() && block == kept.baseline)
            return kept.text;

        kept = {};

        if (block.getSize() == 0)
            return std::nullopt;

        return encodeStateText (block);
    }

    /** The stored text a pad could not take in, kept with the pad's capture as it starts without it. */
    template <typename Kept>
    void keepUnrestoredPadState (juce::AudioProcessor* processor, Kept& kept, const std::optional<juce::String>& text)
    {
        kept = {};

        if (processor == nullptr || ! text.has_value())
            return;

        processor->getStateInformation (kept.baseline);
        kept.text = *text;
    }

    /** Whether the continuous pad still plays the sound it started with beside its kept text, at the levels the
        restore or the last scene left it: nobody but a scene has changed it since. */
    template <typename Kept>
    bool continuousPadAsKept (PadProcessor& pad, const Kept& kept)
    {
        if (kept.text.isEmpty() || pad.levels() != PadProcessor::Levels { kept.gain, kept.cutoff })
            return false;

        juce::MemoryBlock sound;
        pad.getStateWithoutLevels (sound);
        return sound == kept.baseline;
    }

    /** The continuous pad's stored text that it could not take in, kept with its sound (its capture without the
        levels) and its levels as it starts without it. */
    template <typename Kept>
    void keepUnrestoredContinuousPadState (PadProcessor* pad, Kept& kept, const std::optional<juce::String>& text)
    {
        kept = {};

        if (pad == nullptr || ! text.has_value())
            return;

        pad->getStateWithoutLevels (kept.baseline);
        const auto levels = pad->levels();
        kept.gain = levels.gain;
        kept.cutoff = levels.cutoff;
        kept.text = *text;
    }

    /** The continuous pad in the chain as it is saved: its kept text with the levels beside it while the player
        has not changed the pad, else its own capture (and the kept text goes). */
    template <typename Kept>
    void continuousPadStateToSave (PadProcessor* pad, Kept& kept, ChainStateXml& chain)
    {
        if (pad == nullptr)
            return;

        if (continuousPadAsKept (*pad, kept))
        {
            chain.padState = kept.text;
            chain.padGain = kept.gain;
            chain.padCutoff = kept.cutoff;
            return;
        }

        kept = {};
        chain.padState = padStateToSave (pad, kept);
    }

    /** Copies a stored chain text that cannot be read beside the settings file, under a name no other file has;
        the copy's name, or empty when none could be written. */
    juce::String keepUnreadableChain (const juce::File& settingsFile, const juce::String& text)
    {
        const auto folder = settingsFile.getParentDirectory();
        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        auto file = folder.getChildFile ("chain.recovered-" + stamp + ".xml");

        for (int n = 2; file.exists() && n < 10000; ++n)
            file = folder.getChildFile ("chain.recovered-" + stamp + "-" + juce::String (n) + ".xml");

        if (file.exists() || ! file.replaceWithText (text, false, false, nullptr))
            return {};

        const auto in = belvarion::files::openRegularFile (file);
        return in != nullptr && in->readEntireStreamAsString() == text ? file.getFileName() : juce::String();
    }

    /** A stored pad state handed to its processor; false, leaving the pad as it is, when the text does not decode
        or the pad's own reader would not take it. */
    bool restorePadState (juce::AudioProcessor* processor, const std::optional<juce::String>& text, const char* root)
    {
        if (processor == nullptr || ! text.has_value())
            return true;

        juce::MemoryBlock block;

        if (! decodeStateText (*text, block))
            return false;

        if (block.getSize() == 0)
            return true;

        if (belvarion::pads::readPadStateXml (block.getData(), (int) block.getSize(), root) == nullptr)
            return false;

        processor->setStateInformation (block.getData(), (int) block.getSize());
        return true;
    }

    /** The notice of a state that could not be given back, in the form of the failed loads' ("<who>: falha ao
        carregar <what> — <why>"). */
    juce::String unrestoredStateNotice (const char* who)
    {
        return juce::String::fromUTF8 (who) + juce::String::fromUTF8 (": falha ao carregar o setup salvo — estado ilegível ou danificado");
    }
}

juce::StringArray ChainHost::takeUntoldStateFailures()
{
    return std::exchange (untoldStateFailures, {});
}

void ChainHost::setPadLevelsForScene (const std::function<void()>& set)
{
    if (pad == nullptr || keptPadState.text.isEmpty())
    {
        set();
        return;
    }

    // Levels the player set since the restore or the last scene are a change of the player's: the kept text goes
    // now, as it would at the next save, before the scene's values would make them look like the scene's own.
    if (pad->levels() != PadProcessor::Levels { keptPadState.gain, keptPadState.cutoff })
    {
        keptPadState = {};
        set();
        return;
    }

    set();
    const auto levels = pad->levels();
    keptPadState.gain = levels.gain;
    keptPadState.cutoff = levels.cutoff;
}

ChainSlot* ChainHost::liveEngineSlotKeepingText()
{
    auto* engine = getSolmeaLive();

    for (auto& slot : slots)
        if (engine != nullptr && slot.processor.load() == engine && slot.keptStateText.isNotEmpty())
            return &slot;

    return nullptr;
}

void ChainHost::liveEngineBeforeScene()
{
    // Only while a text is kept: then the engine is captured once before and once after the recall.
    auto* slot = liveEngineSlotKeepingText();
    juce::MemoryBlock now;

    // An engine that cannot be captured keeps its text, as a save that cannot capture it does.
    if (slot == nullptr || ! captureSlotState (*slot->processor.load(), now) || now == slot->keptStateBaseline)
        return;

    // What the player made of the engine is theirs: the next save writes it, as it would have without the scene.
    juce::Logger::writeToLog ("SETUP: o Solmea Live mudou desde o estado preservado; o texto preservado sera substituido");
    slot->keptStateText.clear();
    slot->keptStateBaseline.reset();
}

void ChainHost::liveEngineFromScene()
{
    auto* slot = liveEngineSlotKeepingText();
    juce::MemoryBlock now;

    if (slot == nullptr)
        return;

    // What the next save captures is compared with the scene's sound; an engine that cannot be captured now keeps
    // the baseline it had, so that only a save that cannot capture it either writes the text back.
    if (captureSlotState (*slot->processor.load(), now))
        slot->keptStateBaseline = std::move (now);
}

bool ChainHost::captureSlotState (juce::AudioProcessor& processor, juce::MemoryBlock& out)
{
    out.reset();

    if (auto* engine = dynamic_cast<VedizurProcessor*> (&processor))
    {
        bool failed = false;

        try
        {
            const CaptureSuspension suspension (*engine, engine->requiresSuspensionForStateCapture());
            engine->getStateInformation (out);
        }
        catch (...)
        {
            failed = true;
        }

        {
            const juce::ScopedLock sl (engine->contentLock);
            failed = engine->stateCaptureFailed.exchange (false) || failed;
        }

        return ! failed;
    }

    try
    {
        const CaptureSuspension suspension (processor, true);
        const juce::ScopedLock callback (processor.getCallbackLock());
        processor.getStateInformation (out);
        return true;
    }
    catch (...)
    {
        out.reset();
        return false;
    }
}

bool ChainHost::saveChainState()
{
    if (safeMode)
    {
        juce::Logger::writeToLog ("SAFE_MODE: cadeia salva preservada; nenhuma sobrescrita permitida");
        return true;
    }

    auto* settings = owner.chainSettings();

    if (settings == nullptr)
        return false;

    if (holdStoredChain)
        return false;

    failedStateCaptures.clear();

    // The chain as last written: a slot whose capture fails keeps the state text it had there.
    const auto previousXml = belvarion::bounded::xmlValueOf (*settings, "chain");
    const auto previous = ChainStateXml::fromXml (previousXml.get());

    ChainStateXml chain;
    chain.inputEnabled = inputAuthorised.load();
    chain.masterDb = owner.masterFaderDb();
    chain.masterAutoEq = master != nullptr && master->autoEqEnabled.load();
    chain.masterPunchSchema = 1;
    chain.masterPunch = master != nullptr && master->punchEnabled.load();
    continuousPadStateToSave (pad, keptPadState, chain);
    chain.padSynthState = padStateToSave (padSynth, keptPadSynthState);

    // The live engine's mark goes with the state text written for it: a state kept from an earlier save keeps the
    // mark it was saved with.
    auto* liveEngine = getSolmeaLive();
    bool liveStateWritten = false;

    for (int s = 0; s < numSlots; ++s)
    {
        auto& slot = slots[(size_t) s];
        ChainStateXml::Slot entry;
        entry.index = s;
        entry.id = slot.slotId;

        if (slot.nodeId != NodeID())
        {
            if (auto* node = graph.getNodeForId (slot.nodeId))
            {
                auto* processor = node->getProcessor();
                juce::MemoryBlock block;

                if (captureSlotState (*processor, block))
                {
                    if (processor == liveEngine)
                    {
                        chain.liveSceneMark = owner.liveSceneMarkFor (block);
                        liveStateWritten = true;
                    }

                    // The state restored at start-up is written back as it was read until the engine holds
                    // something other than what it started with: a state the engine could not take in (unreadable,
                    // or content it cannot load yet) is not replaced by the capture of an engine nobody changed.
                    if (slot.keptStateText.isNotEmpty() && block == slot.keptStateBaseline)
                        entry.state = slot.keptStateText;
                    else
                    {
                        slot.keptStateText.clear();
                        slot.keptStateBaseline.reset();
                        entry.state = encodeStateText (block);
                    }
                }
                else
                {
                    failedStateCaptures.addIfNotAlreadyThere (processor->getName());
                    juce::Logger::writeToLog ("SETUP: nao consegui salvar o estado de \"" + processor->getName()
                                              + "\" (slot " + juce::String (s) + ")");

                    if (slot.keptStateText.isNotEmpty())
                        entry.state = slot.keptStateText;
                    else if (previous.has_value())
                        entry.state = previous->stateFor (s, slot.slotId);
                }
            }
        }
        else if (slot.preservedPluginId.isNotEmpty())
        {
            entry.id = slot.preservedPluginId;
            entry.state = slot.preservedPluginState;
        }

        chain.slots.push_back (std::move (entry));
    }

    if (liveEngine != nullptr && ! liveStateWritten && previous.has_value())
        chain.liveSceneMark = previous->liveSceneMark;

    settings->setValue ("chain", chain.toXml().get());
    const bool saved = owner.saveChainSettings (*settings);

    if (! saved)
        juce::Logger::writeToLog ("SETUP: FALHA ao gravar o arquivo de configuracao");

    return saved;
}

void ChainHost::restoreChainState()
{
    untoldStateFailures.clear();
    keptPadState = {};
    keptPadSynthState = {};
    auto* settings = owner.chainSettings();
    const auto xml = settings != nullptr ? belvarion::bounded::xmlValueOf (*settings, "chain") : nullptr;
    const auto chain = ChainStateXml::fromXml (xml.get());

    auto fallback = [this]
    {
        slots[0].slotId = "internal:timbres";
        loadInternalVedizur (0, nullptr, 0);

        if (auto* engine = getSolmeaLive(); engine != nullptr && contentHooks.playDemoSet)
            contentHooks.playDemoSet (*engine);
    };

    if (! chain.has_value())
    {
        // A stored chain that cannot be read is kept before the default one can be saved over it.
        const auto text = settings != nullptr ? settings->getValue ("chain") : juce::String();

        if (text.trim().isNotEmpty())
        {
            const auto kept = keepUnreadableChain (settings->getFile(), text);

            if (kept.isNotEmpty())
            {
                juce::Logger::writeToLog ("SETUP: cadeia salva ilegivel; copia preservada em " + kept);
            }
            else
            {
                holdStoredChain = true;
                juce::Logger::writeToLog ("SETUP: cadeia salva ilegivel e sem copia possivel; a cadeia salva nao "
                                          "sera sobrescrita nesta execucao");
            }
        }

        fallback();
        return;
    }

    restoredLiveSceneMark = chain->liveSceneMark;
    inputAuthorised.store (chain->inputEnabled);
    owner.setAudioInputSwitch (chain->inputEnabled);

    // A level that is not a number ("nan", "inf" in a hand-edited or damaged file) leaves the fader and the master
    // where they are: a fader holding NaN would be written back into every later chain.
    const auto db = (float) chain->masterDb;

    if (std::isfinite (db))
        owner.setMasterFaderDb (db);

    if (master != nullptr)
    {
        if (std::isfinite (db))
            master->setMasterDb (db);

        master->setAutoEq (chain->masterAutoEq);
        master->setPunch (chain->masterPunchSchema > 0 && chain->masterPunch);
    }

    // The pads keep what they hold when their stored state cannot be read, and the stored text is written back as
    // it was until the pad is changed; the screen says so after the channels.
    juce::StringArray padFailures;

    if (! restorePadState (pad, chain->padState, belvarion::pads::padStateRoot))
    {
        juce::Logger::writeToLog ("SETUP: estado salvo do pad continuo ilegivel; o pad segue sem ele, texto preservado");
        padFailures.add (unrestoredStateNotice ("Pad contínuo"));

        // The levels saved beside the text are the pad's last ones (a scene's or the player's): the pad takes them
        // back, as it would have from a state it could read.
        if (pad != nullptr)
        {
            const auto now = pad->levels();
            pad->setLevels ({ (float) chain->padGain.value_or (now.gain), (float) chain->padCutoff.value_or (now.cutoff) });
        }

        keepUnrestoredContinuousPadState (pad, keptPadState, chain->padState);
    }

    if (padSynth != nullptr)
    {
        const bool restored = restorePadState (padSynth, chain->padSynthState, belvarion::pads::padSynthStateRoot);
        padSynth->setEngineEnabled (false);

        if (! restored)
        {
            juce::Logger::writeToLog ("SETUP: estado salvo do pad synth ilegivel; o pad synth segue sem ele, texto preservado");
            padFailures.add (unrestoredStateNotice ("Pad Synth"));
            keepUnrestoredPadState (padSynth, keptPadSynthState, chain->padSynthState);
        }
    }

    bool instrumentSeen = false;

    for (auto& entry : chain->slots)
    {
        if (! juce::isPositiveAndBelow (entry.index, numSlots) || entry.id.isEmpty())
            continue;

        auto& slot = slots[(size_t) entry.index];
        instrumentSeen = instrumentSeen || entry.index == 0;

        juce::MemoryBlock state;
        const bool undecodable = entry.state.has_value() && ! decodeStateText (*entry.state, state);

        if (const int instance = instanceForSlotId (entry.id); instance >= 0)
        {
            // The engine's own reader decides, as it will when the state is handed over: a state it refuses (past
            // its limits or damaged) leaves the engine empty.
            const bool unreadable = undecodable
                                    || (state.getSize() > 0 && VedizurProcessor::readSavedState (state.getData(), state.getSize()) == nullptr);
            slot.slotId = entry.id;
            loadInternalVedizur (entry.index, unreadable ? nullptr : &state, instance);

            if (unreadable)
            {
                juce::Logger::writeToLog ("SETUP: estado salvo ilegivel para \"" + entry.id + "\" (slot "
                                          + juce::String (entry.index) + "); iniciado sem estado, texto preservado");
                untoldStateFailures.addIfNotAlreadyThere (unrestoredStateNotice ("Canais 1 a 14"));

                // The engine does not hold the saved sound, so the mark saved with it says nothing of what plays.
                restoredLiveSceneMark.clear();
            }

            // Until the engine holds something other than what it started with, the saved text is what it runs.
            if (entry.state.has_value() && slot.slotId == entry.id)
                if (auto* node = graph.getNodeForId (slot.nodeId))
                    if (captureSlotState (*node->getProcessor(), slot.keptStateBaseline))
                        slot.keptStateText = *entry.state;

            continue;
        }

        const auto description = knownPlugins.getTypeForIdentifierString (entry.id);

        if (description != nullptr && ! isQuarantined (*description) && ! undecodable)
        {
            slot.slotId = entry.id;
            loadPlugin (entry.index, *description, entry.state.has_value() ? &state : nullptr, false, false);
            continue;
        }

        slot.preservedPluginId = entry.id;
        slot.preservedPluginState = entry.state.value_or (juce::String());
    }

    untoldStateFailures.addArray (padFailures);

    if (! instrumentSeen)
    {
        juce::Logger::writeToLog ("SETUP: slot de instrumento vazio; restaurando Solmea Live nativo");
        fallback();
    }
}

} // namespace belvarion::audiohost

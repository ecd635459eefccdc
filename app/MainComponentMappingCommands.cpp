// What the mapping page's rows and buttons do: arm learn for a row, save a hand-made binding, delete one, clear
// every map after a confirmation, quick mapping on screen, device detection, and the bundle export and import. Each
// change of the maps is one pair transaction (midi/MappingCommands.h); this side finds the live processor and
// parameter a row names and checks that the row still describes them.

#include "app/MainComponent.h"

#include "audio/host/DeviceNames.h"
#include "midi/MappingCommands.h"
#include "midi/MidiLearnSession.h"
#include "midi/TargetIdentity.h"
#include "ui/learn/MidiLearnConsoleOverlay.h"
#include "ui/learn/MidiLearnPanel.h"
#include "ui/look/ChooserFolders.h"

using Row = MidiMappingPanel::Command;
using RowKind = MidiMappingPanel::TargetKind;
using PageStatus = MidiMappingPanel::Status;

namespace
{
    // Wraps literals that carry accented letters. JUCE's plain `const char*` constructor expects
    // ASCII, so passing such text to it directly would garble the accents.
    juce::String commandUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The processor and parameter a row names now. */
    struct RowParameter
    {
        // Null when the place is empty. It can also be set while `parameter` is null, which means
        // the engine is there but the row's parameter was not found in it.
        juce::AudioProcessor* processor = nullptr;
        juce::AudioProcessorParameter* parameter = nullptr;
        // Stays at `targetSlotNone` for kinds that `liveParameterOfRow` does not resolve, so a
        // result left at its defaults names no slot.
        int slot = BelvarionMidiMapping::targetSlotNone;
        int insert = -1;
        // Set for layer rows when no live engine exists. It lets `armMidiMappingCommand` tell
        // "load the engine first" from "this target is unavailable".
        bool noLiveEngine = false;
    };

    // Splits rows in two: kinds 0 to 6 bind to a processor parameter, and the rest become a note
    // action through `mappingRowAction`. The test works on the enumerators' numeric order, so
    // inserting or reordering values in `TargetKind` silently moves rows from one path to the
    // other.
    bool isParameterKind (RowKind kind) { return (int) kind >= 0 && (int) kind <= 6; }

    const juce::String& busyPairText()
    {
        // Built once on the first call. The returned reference stays valid because the string is
        // static.
        static const auto text = juce::String::fromUTF8 ("Os mapas MIDI estão ocupados por outra gravação; nada foi alterado. "
                                                         "Tente novamente.");
        return text;
    }
}

//==============================================================================
namespace
{
    // Finds the row's target afresh among the processors loaded now, without trusting the
    // parameter index the row carries. The result is only a candidate: it does not compare the
    // row's processor identity, so callers still pass it through `targetOfRowParameter` and
    // `validateCurrentParameterCommand`. `live` may be null, and `liveSlot` is then whatever
    // placeholder the caller chose.
    RowParameter liveParameterOfRow (const Row& row, BelvarionMidiMapping::MappingTargetDirectory& targets,
                                     juce::AudioProcessor* live, int liveSlot)
    {
        using namespace BelvarionMidiMapping;
        RowParameter r;

        // Linear search by stable id, in which the first match wins. A null processor or an
        // unknown id both give null, so callers need no separate check before calling it.
        auto byId = [] (juce::AudioProcessor* p, const juce::String& id) -> juce::AudioProcessorParameter*
        {
            if (p != nullptr)
                for (auto* q : p->getParameters())
                    if (stableParameterId (q) == id)
                        return q;

            return nullptr;
        };

        switch (row.kind)
        {
            case RowKind::LayerVolume:
            case RowKind::LayerReverb:
            case RowKind::LayerCompression:
            {
                r.processor = live;
                r.slot = liveSlot;
                r.noLiveEngine = live == nullptr;
                // The layer number is appended to the stem to form the parameter id: a
                // `LayerReverb` row with value 3 looks up "rvb3", and a `LayerVolume` row with
                // value 0 looks up "vol0".
                const char* stem = row.kind == RowKind::LayerVolume ? "vol" : (row.kind == RowKind::LayerReverb ? "rvb" : "comp");

                // Layers run from 0 to 13. A value outside that range leaves `parameter` null with
                // `processor` set, which arming reports as an unavailable target rather than a
                // missing engine.
                if (live != nullptr && row.value >= 0 && row.value <= 13)
                    r.parameter = byId (live, juce::String (stem) + juce::String (row.value));

                break;
            }

            case RowKind::PadCutoff:
            case RowKind::PadVolume:
                r.processor = targets.continuousPadProcessor();
                r.slot = targetSlotContinuousPad;
                r.parameter = byId (r.processor, row.kind == RowKind::PadCutoff ? "padCutoff" : "padVolume");
                break;

            case RowKind::MasterVolume:
                r.processor = targets.masterProcessor();
                r.slot = targetSlotMaster;

                // The master is addressed by position, not by id: its first parameter is taken as
                // the volume.
                if (r.processor != nullptr && ! r.processor->getParameters().isEmpty())
                    r.parameter = r.processor->getParameters()[0];

                break;

            case RowKind::Parameter:
            {
                juce::String identity;
                r.slot = row.slotIndex;
                r.insert = row.insertIndex;
                // `identity` is filled by the call but not used here; the comparison with the
                // row's own identity happens later, in validation.
                r.processor = targets.resolveCurrentMidiMappingProcessor (row.slotIndex, row.insertIndex, identity);

                // With neither an id nor a name there is nothing to search by, so the processor is
                // returned without a parameter instead of guessing from the stored index.
                if (r.processor == nullptr || (row.parameterId.isEmpty() && row.parameterName.isEmpty()))
                    break;

                const auto& parameters = r.processor->getParameters();

                // The master itself (insert below 0) uses its first parameter whatever id the row
                // holds. An insert on the master bus, with index 0 or more, is an ordinary plugin
                // and goes through the id and name lookup below.
                if (row.slotIndex == targetSlotMaster && row.insertIndex < 0)
                {
                    if (! parameters.isEmpty())
                        r.parameter = parameters[0];
                }
                else
                {
                    // The position is worked out again from id and name, since a plugin may
                    // publish its parameters in another order than when the row was built. The
                    // range check also covers a failed lookup.
                    const int i = resolveParameterIndex (parameters, row.parameterId, row.parameterName);

                    if (i >= 0 && i < parameters.size())
                        r.parameter = parameters[i];
                }

                break;
            }

            // Note action kinds have no parameter, so they return the default result with null
            // pointers.
            default:
                break;
        }

        return r;
    }

    /** The stored form of the row's live parameter, when the place still holds that very processor. */
    bool targetOfRowParameter (const RowParameter& p, bool master, BelvarionMidiMapping::MappingTargetDirectory& targets,
                               BelvarionMidiMapping::PersistedCCTarget& target)
    {
        using namespace BelvarionMidiMapping;

        if (p.processor == nullptr || p.parameter == nullptr)
            return false;

        // Searches by pointer, which proves that the parameter belongs to this processor and gives
        // its present index. A parameter of another processor yields -1 and is refused.
        const int i = p.processor->getParameters().indexOf (p.parameter);

        if (i < 0)
            return false;

        juce::String current;

        // Asks the directory again who sits at this slot and insert. The pointer must match and
        // the identity must not be empty, otherwise the target would be stored under a plugin that
        // has been replaced or cannot be recognised yet.
        if (targets.resolveCurrentMidiMappingProcessor (p.slot, p.insert, current) != p.processor || current.isEmpty())
            return false;

        // The field order is slot, parameter, insert, name, id, plugin identity, so parameter
        // comes before insert. Parameter 5 of insert 0 in slot 2 gives { 2, 5, 0, name, id,
        // identity }. The master stores index -1 and the fixed name and id "Master" and "master",
        // so it does not depend on what its processor calls the parameter.
        target = { p.slot, master ? -1 : i, p.insert, master ? juce::String ("Master") : p.parameter->getName (32),
                   master ? juce::String ("master") : stableParameterId (p.parameter), current };
        return true;
    }
}

//==============================================================================
bool MainComponent::validateCurrentParameterCommand (const Row& row, const BelvarionMidiMapping::PersistedCCTarget& target,
                                                     juce::String& error)
{
    using namespace BelvarionMidiMapping;
    auto& targets = midiSide->targets();

    ParameterCommandSnapshot snapshot;
    snapshot.target = { row.slotIndex, row.parameterIndex, row.insertIndex, row.parameterName, row.parameterId,
                        row.processorIdentity };
    snapshot.pluginId = row.processorIdentity;
    // The row carries its stored mapping as well as its target, so a binding changed elsewhere
    // since the row was drawn can be noticed, not just a changed plugin.
    snapshot.hasStoredMapping = row.hasStoredTarget;
    snapshot.storedKey = { row.storedSource, row.storedChannel, row.storedNumber, row.storedIsNote, row.storedSourceName };
    snapshot.storedTarget = { row.storedSlotIndex, row.storedParameterIndex, row.storedInsertIndex, row.storedParameterName,
                              row.storedParameterId, row.storedProcessorIdentity };

    ParameterCommandObservation observation;
    juce::String current;
    auto* processor = targets.resolveCurrentMidiMappingProcessor (target.slot, target.insert, current);
    observation.pluginId = current;
    // Starts from the target the caller resolved, then replaces the identity with the one found
    // now. If nothing is loaded there, the observed identity is not the row's old one.
    observation.target = target;
    observation.target.pluginId = current;

    if (processor != nullptr && current.isNotEmpty())
    {
        if (target.slot == targetSlotMaster && target.insert < 0)
        {
            // The master is observed in its fixed form, with no search among its parameters,
            // matching the "Master" and "master" texts that `targetOfRowParameter` writes.
            observation.target = { -1, -1, -1, "Master", "master", current };
        }
        else
        {
            const auto& parameters = processor->getParameters();
            const int i = resolveParameterIndex (parameters, target.id, target.name);

            if (i >= 0 && i < parameters.size() && parameters[i] != nullptr)
                observation.target = { target.slot, i, target.insert, parameters[i]->getName (32),
                                       stableParameterId (parameters[i]), current };
            else
            {
                // The slot still has a processor but the parameter is gone from it. Clearing
                // index, name and id keeps the caller's values from being compared as if they had
                // been observed.
                observation.target.param = -1;
                observation.target.name.clear();
                observation.target.id.clear();
            }
        }
    }

    // Fills in the stored mapping side of the observation from the state, so it has to run before
    // the comparison on the next line.
    observeStoredMapping (midiSide->state(), snapshot, observation);
    const int code = validateParameterCommandSnapshot (snapshot, observation);
    error = parameterCommandValidationText (code);
    return code == 0;
}

//==============================================================================
void MainComponent::armMidiMappingCommand (const Row& row)
{
    using namespace BelvarionMidiMapping;

    if (midiMappingPage == nullptr || learnParts == nullptr)
        return;

    auto& page = *midiMappingPage;
    auto& targets = midiSide->targets();
    auto* session = getMidiLearnSession();
    // Read once, so the status text at the end reflects a single reading of the mode even if it is
    // switched meanwhile.
    const bool learning = midiSide->state().midiLearnModeActive.load();
    auto* live = getSolmeaLive();
    int liveSlot = -1;

    // Finds which slot holds the live engine by comparing pointers. `liveSlot` stays -1 when there
    // is no live engine or no slot holds it.
    for (int s = 0; s < MappingTargetDirectory::numSlots && live != nullptr; ++s)
        if (targets.slotProcessor (s) == live)
            liveSlot = s;

    if (isParameterKind (row.kind))
    {
        const auto p = liveParameterOfRow (row, targets, live, liveSlot);
        const bool layerKind = row.kind == RowKind::LayerVolume || row.kind == RowKind::LayerReverb
                               || row.kind == RowKind::LayerCompression;
        const auto unavailable = commandUtf8 ("Este alvo fica disponivel quando o motor correspondente estiver carregado");

        // Handled before the general check so that the user is told to load the engine, not that
        // the target is unavailable.
        if (layerKind && p.noLiveEngine)
        {
            page.setStatus (unavailable, PageStatus::Warning);
            return;
        }

        if (row.kind == RowKind::MasterVolume && p.parameter == nullptr)
            return;

        if (p.parameter == nullptr || p.processor == nullptr)
        {
            page.setStatus (p.processor == nullptr && layerKind ? unavailable : commandUtf8 ("Alvo indisponivel"),
                            PageStatus::Warning);
            return;
        }

        const auto& parameters = p.processor->getParameters();
        const int i = parameters.indexOf (p.parameter);

        if (i < 0)
            return;

        PersistedCCTarget target;

        // The parameter exists at this point, so a refusal means that the place no longer resolves
        // to this processor or that its identity is still empty. Trying again later can succeed,
        // hence the wording.
        if (! targetOfRowParameter (p, p.slot == targetSlotMaster, targets, target))
        {
            page.setStatus (commandUtf8 ("A identidade deste motor ainda não está pronta; tente novamente"), PageStatus::Warning);
            return;
        }

        juce::String error;

        // A row built before a plugin swap can still resolve to a similar parameter in the new
        // plugin; this check stops it from being armed. The panel is refreshed first and the
        // message set afterwards, so the message is the last thing written.
        if (! validateCurrentParameterCommand (row, target, error))
        {
            refreshMidiMappingPanel();
            page.setStatus (error + "; escolha o alvo novamente", PageStatus::Warning);
            return;
        }

        PendingLearnTarget pending;
        pending.slotIndex = p.slot;
        // The master is armed with index -1, the same form it is stored in; other targets carry
        // the index just found by pointer.
        pending.parameterIndex = p.slot == targetSlotMaster ? -1 : i;
        pending.insertIndex = p.insert;
        // Slot and insert numbers only have meaning for one layout of the engines. The generation
        // is recorded with them so that a change of layout between arming and the MIDI movement
        // can be detected.
        pending.topologyGeneration = targets.topologyGeneration().load();
        // Arming passes the uniqueness of the id along as a flag and goes on, whereas
        // `saveMidiMappingCommand` itself refuses a duplicate id.
        pending.identityUnique = parameterIdentityIsUnique (parameters, i);
        pending.displayName = p.parameter->getName (32);
        pending.parameterId = stableParameterId (p.parameter);
        pending.processorIdentity = target.pluginId;
        // The target is armed whether or not learn mode is on. Only the status text differs: it
        // asks for a movement in one case and for learn mode in the other.
        session->armValidatedParameter (pending);

        if (learning)
            page.setStatus ("Mova agora o controle MIDI para  " + row.label, PageStatus::Listening);
        else
            page.setStatus ("Alvo selecionado. Ative o modo de aprendizado para mapear.", PageStatus::Idle);

        return;
    }

    NoteAction action;

    // The row's kind number and value are translated into an action and its argument. False means
    // that the pair has no action, and nothing is armed.
    if (! mappingRowAction ((int) row.kind, row.value, action))
    {
        page.setStatus (commandUtf8 ("Alvo indisponivel"), PageStatus::Warning);
        return;
    }

    session->armAction (action.kind, action.arg);

    if (learning)
        page.setStatus ("Aperte uma tecla, pad ou pedal para  " + row.label, PageStatus::Listening);
    else
        page.setStatus ("Alvo selecionado. Ative o modo de aprendizado para mapear.", PageStatus::Idle);
}

//==============================================================================
void MainComponent::saveMidiMappingCommand (const Row& row)
{
    using namespace BelvarionMidiMapping;

    if (midiMappingPage == nullptr)
        return;

    auto& page = *midiMappingPage;
    auto& st = midiSide->state();
    auto& targets = midiSide->targets();
    // The row holds its binding type as text: exactly "Nota" is a note, and any other text takes
    // the controller path.
    const bool isNote = row.bindingKind == "Nota";
    const auto& inputs = midiInputsCached (clockNow());
    const auto noInput = commandUtf8 ("Conecte um controlador MIDI antes de salvar a atribuicao");

    const juce::MidiDeviceInfo* device = nullptr;

    // The row may hold either the raw device name or the prettified one, so both are compared. The
    // first match is kept. `device` points into `inputs`, so the list must stay unchanged until
    // the key has been built.
    for (const auto& input : inputs)
        if (device == nullptr && (input.name == row.deviceName || prettifyDeviceName (input.name) == row.deviceName))
            device = &input;

    // Runs only when no name matched, and takes the first enabled input. With a row naming an
    // unplugged device and two other inputs enabled, the binding goes to the first of those two.
    for (const auto& input : inputs)
        if (device == nullptr && isMidiInputEnabled (input.identifier))
            device = &input;

    if (device == nullptr)
    {
        page.setStatus (noInput, PageStatus::Warning);
        return;
    }

    // Values typed by hand are brought into MIDI range instead of being refused: channel 0 becomes
    // 1, channel 17 becomes 16, and number 130 becomes 127. The confirmation shows these corrected
    // values.
    const int channel = juce::jlimit (1, 16, row.channel);
    const int number = juce::jlimit (0, 127, row.number);

    MappingSaveRequest request;
    // The key is built on the device identifier, with the readable name carried alongside. Two
    // controllers of the same model can share a name, so the name alone would not tell them apart.
    request.newKey = { normalizeMidiSourceId ("midi:" + device->identifier), channel, number, isNote, device->name };
    request.storedKey = { row.storedSource, row.storedChannel, row.storedNumber, row.storedIsNote, row.storedSourceName };
    request.storedTarget = { row.storedSlotIndex, row.storedParameterIndex, row.storedInsertIndex, row.storedParameterName,
                             row.storedParameterId, row.storedProcessorIdentity };
    request.rowMode = row.mode;
    // A row awaiting revalidation may be tied to a new target, but only from the same physical
    // control. The checks that depend on this flag enforce both halves of that rule.
    request.relink = row.needsRevalidation;

    if (request.relink)
    {
        bool same = false;

        {
            // The source descriptors are shared state, so they are read under the map lock. The
            // inner block ends the lock before the status is set, which keeps interface work out
            // of it.
            const juce::ScopedLock mapLock (st.midiMapLock);
            same = samePhysicalMidiControl (request.newKey, request.storedKey, st.midiSourceDescriptors, true);
        }

        if (! same)
        {
            page.setStatus ("Para revalidar, mantenha o mesmo dispositivo, canal e controle fisico", PageStatus::Warning);
            return;
        }
    }

    auto* live = getSolmeaLive();
    int liveSlot = -1;

    for (int s = 0; s < MappingTargetDirectory::numSlots && live != nullptr; ++s)
        if (targets.slotProcessor (s) == live)
            liveSlot = s;

    // Kept apart from `hasTarget`, which is also false when no engine is loaded; without it both
    // cases would show the same message.
    bool duplicateId = false;

    if (isParameterKind (row.kind))
    {
        const auto p = liveParameterOfRow (row, targets, live, liveSlot);
        const bool master = row.kind == RowKind::MasterVolume || (row.kind == RowKind::Parameter && row.slotIndex == -1);
        request.hasTarget = targetOfRowParameter (p, master, targets, request.target);

        // A stored target is found again by its id, so an id shared by two parameters could later
        // drive the wrong one. The master is exempt because it is stored under a fixed id.
        if (request.hasTarget && ! master
            && ! parameterIdentityIsUnique (p.processor->getParameters(), p.processor->getParameters().indexOf (p.parameter)))
        {
            request.hasTarget = false;
            duplicateId = true;
        }
    }
    else
    {
        request.hasAction = mappingRowAction ((int) row.kind, row.value, request.action);
    }

    if (duplicateId)
    {
        page.setStatus ("O plugin publicou um identificador de parametro duplicado", PageStatus::Warning);
        return;
    }

    // Reached when the parameter could not be put in stored form, or when the row's kind and value
    // have no action.
    if (! request.hasTarget && ! request.hasAction)
    {
        page.setStatus (commandUtf8 ("O motor correspondente a este comando ainda não está carregado"), PageStatus::Warning);
        return;
    }

    juce::String error;

    if (request.hasTarget && ! validateCurrentParameterCommand (row, request.target, error))
    {
        refreshMidiMappingPanel();
        page.setStatus (error + "; atualize o painel e tente novamente", PageStatus::Warning);
        return;
    }

    // A pending map can be relinked only to a parameter target that the identity policy accepts.
    // An action row marked for revalidation has no target and is refused here.
    if (request.relink && ! (request.hasTarget && MidiTargetIdentityPolicy::mayExplicitlyRelink (request.storedTarget, request.target)))
    {
        refreshMidiMappingPanel();
        page.setStatus (commandUtf8 ("O parâmetro atual não é compatível com o mapa pendente"), PageStatus::Warning);
        return;
    }

    // Some numbers cannot be assigned, depending on note or controller and on parameter or action.
    // An empty text means the number is allowed; otherwise the text is shown as it is.
    if (const auto refusal = reservedNumberRefusal (isNote, request.hasTarget, number); refusal.isNotEmpty())
    {
        page.setStatus (refusal, PageStatus::Error);
        return;
    }

    // Gives the save command the same check to run again, since the plugin can change after the
    // first one. The row and target are captured as copies, so the callback does not depend on
    // later changes to the request.
    request.revalidate = [this, row, target = request.target] (juce::String& why)
    {
        return validateCurrentParameterCommand (row, target, why);
    };

    const auto result = saveMappingCommand (*midiSide, getMidiLearnSession(), request);
    // Runs for every outcome, refused saves included, and before the message is set.
    afterMidiMappingChange();

    switch (result.outcome)
    {
        case MappingChangeOutcome::done:
            page.showMapped (row.label, channel, number, true, isNote);
            break;
        case MappingChangeOutcome::conflict:
            page.showConflict (commandUtf8 ("Esse controle já está atribuído a  ")
                               + (result.text.isNotEmpty() ? result.text : juce::String ("outro comando")));
            break;
        case MappingChangeOutcome::stale:
            page.setStatus (result.text + "; atualize o painel e tente novamente", PageStatus::Warning);
            break;
        case MappingChangeOutcome::busy:
            page.setStatus (busyPairText(), PageStatus::Warning);
            break;
        // These three outcomes share one message because in each of them the new binding was not
        // stored and the earlier one stands.
        case MappingChangeOutcome::restored:
        case MappingChangeOutcome::nothingToDo:
        case MappingChangeOutcome::notStarted:
            page.setStatus (commandUtf8 ("Não foi possível salvar; a atribuição anterior foi preservada"), PageStatus::Error);
            break;
        case MappingChangeOutcome::failedBlocked:
            page.setStatus (commandUtf8 ("Falha grave ao restaurar os mapas; gravação suspensa"), PageStatus::Error);
            break;
    }
}

//==============================================================================
void MainComponent::deleteMidiMappingCommand (const Row& row)
{
    using namespace BelvarionMidiMapping;

    if (midiMappingPage == nullptr)
        return;

    auto& page = *midiMappingPage;
    auto& targets = midiSide->targets();
    auto* live = getSolmeaLive();
    // Starts at -2, not -1, because a slot of -1 means the master elsewhere in these commands. An
    // action row uses this value directly as its slot below, and with no live engine it must not
    // point at the master.
    int liveSlot = -2;

    for (int s = 0; s < MappingTargetDirectory::numSlots && live != nullptr; ++s)
        if (targets.slotProcessor (s) == live)
            liveSlot = s;

    MappingDeleteRequest request;
    // Both parts are needed: a real slot and a number of 0 or more. Number 0 is a valid controller
    // or note, so it counts as stored.
    request.hasStored = row.storedSlotIndex != targetSlotNone && row.storedNumber >= 0;
    request.storedKey = { row.storedSource, row.storedChannel, row.storedNumber, row.storedIsNote, row.storedSourceName };
    request.storedTarget = { row.storedSlotIndex, row.storedParameterIndex, row.storedInsertIndex, row.storedParameterName,
                             row.storedParameterId, row.storedProcessorIdentity };

    // A row without a stored parameter mapping can still stand for a note action, which is then
    // looked up by the action itself and not by a key.
    if (! request.hasStored)
        request.hasAction = mappingRowAction ((int) row.kind, row.value, request.action);

    // Guards against deleting from a row that was drawn for another plugin. A row without an
    // identity has nothing to compare, so it goes straight to the delete by its stored key.
    if (request.hasStored && row.processorIdentity.isNotEmpty())
    {
        // Parameter rows are checked at their own place; the others are checked against the live
        // engine's slot, with -1 for no insert.
        const auto p = isParameterKind (row.kind) ? liveParameterOfRow (row, targets, live, liveSlot) : RowParameter {};
        const int slot = isParameterKind (row.kind) ? p.slot : liveSlot;
        const int insert = isParameterKind (row.kind) ? p.insert : -1;
        juce::String current;
        auto* processor = targets.resolveCurrentMidiMappingProcessor (slot, insert, current);

        if (processor == nullptr || current.isEmpty() || current != row.processorIdentity)
        {
            refreshMidiMappingPanel();
            page.setStatus (commandUtf8 ("O plugin mudou desde a seleção; escolha o mapa novamente"), PageStatus::Warning);
            return;
        }

        PersistedCCTarget target;

        // The brace list follows the field order of `RowParameter`: processor, parameter, slot,
        // insert. The full comparison runs only if the parameter is still there; if it has
        // vanished from the same plugin, the mapping can still be deleted on the identity match
        // alone.
        if (p.parameter != nullptr && processor->getParameters().contains (p.parameter)
            && targetOfRowParameter ({ processor, p.parameter, slot, insert }, slot == targetSlotMaster, targets, target))
        {
            juce::String error;

            if (! validateCurrentParameterCommand (row, target, error))
            {
                refreshMidiMappingPanel();
                page.setStatus (error + "; escolha o mapa novamente", PageStatus::Warning);
                return;
            }
        }
    }

    const auto result = deleteMappingCommand (*midiSide, request);
    afterMidiMappingChange();

    switch (result.outcome)
    {
        case MappingChangeOutcome::done: page.setStatus ("Mapeamento removido", PageStatus::Success); break;
        case MappingChangeOutcome::nothingToDo: page.setStatus (commandUtf8 ("Este comando ainda não possui mapeamento"), PageStatus::Idle); break;
        case MappingChangeOutcome::busy: page.setStatus (busyPairText(), PageStatus::Warning); break;
        case MappingChangeOutcome::restored: page.setStatus ("Falha ao remover; o mapeamento anterior foi restaurado", PageStatus::Error); break;
        case MappingChangeOutcome::notStarted:
            page.setStatus (commandUtf8 ("Não foi possível iniciar a remoção com segurança"), PageStatus::Error);
            break;
        case MappingChangeOutcome::conflict:
        case MappingChangeOutcome::stale:
        case MappingChangeOutcome::failedBlocked:
            page.setStatus ("Falha grave ao restaurar os mapas", PageStatus::Error);
            break;
    }
}

//==============================================================================
void MainComponent::clearMapsButtonClicked()
{
    using namespace BelvarionMidiMapping;
    auto* panel = getMidiLearnPanel();

    if (! clearMapConfirmPending)
    {
        clearMapConfirmPending = true;
        clearMapButton.setButtonText ("Confirmar");

        if (panel != nullptr)
            panel->showClearConfirmation();

        // Withdraws the request after 4 seconds without a confirmation. The safe pointer covers
        // the window being closed in the meantime, and the flag test makes the callback do nothing
        // if the clearing has already gone through.
        juce::Timer::callAfterDelay (4000, [safe = juce::Component::SafePointer<MainComponent> (this)]
        {
            auto* self = safe.getComponent();

            if (self == nullptr || ! self->clearMapConfirmPending)
                return;

            self->clearMapConfirmPending = false;
            self->clearMapButton.setButtonText ("Limpar mapas");

            if (auto* p = self->getMidiLearnPanel())
                p->showChooseTarget();

            self->resized();
        });

        return;
    }

    const auto result = clearAllMidiMappings (*midiSide, getMidiLearnSession());
    // The confirmation is reset whatever the outcome, so another attempt after a failure needs
    // both clicks again.
    clearMapConfirmPending = false;
    clearMapButton.setButtonText ("Limpar mapas");
    publishMidiMappingCount();
    atualizarEtiquetasDoPad();
    resized();

    // Clearing can also be started while the mapping page is not on screen, so the page and the
    // learn panel are each told separately, if present.
    const bool pageShown = mappingPageVisible();
    const auto title = commandUtf8 ("Não foi possível apagar com segurança");

    switch (result.outcome)
    {
        case MappingChangeOutcome::done:
            if (panel != nullptr)
                panel->showChooseTarget();

            if (pageShown)
                midiMappingPage->setStatus ("Todos os mapeamentos MIDI foram apagados e salvos", PageStatus::Success);

            juce::Logger::writeToLog ("MIDI MAP: todos os mapeamentos foram apagados");
            break;

        case MappingChangeOutcome::busy:
            if (panel != nullptr)
                panel->showAviso (title, "Os mapas estavam ocupados; nada foi apagado");

            if (pageShown)
                midiMappingPage->setStatus (busyPairText(), PageStatus::Warning);

            juce::Logger::writeToLog ("MIDI MAP: limpeza adiada; par de mapas ocupado");
            break;

        case MappingChangeOutcome::failedBlocked:
            if (panel != nullptr)
                panel->showAviso (title, "Falha grave no rollback; preserve os backups");

            if (pageShown)
                midiMappingPage->setStatus ("Falha ao apagar e restaurar arquivos; verifique os backups", PageStatus::Error);

            juce::Logger::writeToLog ("MIDI MAP: ERRO GRAVE no rollback da limpeza");
            break;

        // Takes the outcomes not named above, which are reported as a failure that left the
        // earlier maps in place.
        default:
            if (panel != nullptr)
                panel->showAviso (title, "Os mapas anteriores foram restaurados");

            if (pageShown)
                midiMappingPage->setStatus ("Falha ao apagar; os mapeamentos anteriores foram restaurados", PageStatus::Warning);

            juce::Logger::writeToLog ("MIDI MAP: limpeza falhou; estado anterior restaurado");
            break;
    }
}

//==============================================================================
void MainComponent::beginQuickMidiMapping()
{
    // The full page is closed first because quick mapping picks its targets on the main screen.
    // The layout call comes last, after the flag and the clear button have changed.
    closeMidiMappingPage();
    startMidiLearn();
    quickMappingActive = true;
    clearMapButton.setVisible (false);
    juce::Logger::writeToLog ("MIDI MAP: modo rapido aberto; toque um controle da tela e mova o MIDI");
    resized();
}

void MainComponent::detectMidiDevicesFromPage()
{
    refreshMidiInputs();
    // Resets the time and the flag of the cached list before asking for it, so the count comes
    // from a new enumeration. This is done even without a mapping page; only the message and the
    // panel refresh need one.
    lastMidiEnumerationMs = 0;
    midiInputsEnumerated = false;
    const int n = midiInputsCached (clockNow()).size();

    if (midiMappingPage == nullptr)
        return;

    if (n > 0)
        midiMappingPage->setStatus (juce::String (n) + " dispositivo(s) MIDI encontrado(s)", PageStatus::Success);
    else
        midiMappingPage->setStatus ("Nenhum controlador MIDI encontrado", PageStatus::Warning);

    refreshMidiMappingPanel();
}

//==============================================================================
juce::String MainComponent::prepareMidiMappingsBundle()
{
    juce::String bundle, error;

    if (! BelvarionMidiMapping::buildMidiMapBundleText (*midiSide, bundle, error))
    {
        if (midiMappingPage != nullptr)
            midiMappingPage->setStatus (error, PageStatus::Error);

        return {};
    }

    return bundle;
}

void MainComponent::exportMidiMappings()
{
    // The text is built before the dialog opens, so the file holds the maps as they were when
    // export was requested, even if they change while the user picks a name.
    const auto bundle = prepareMidiMappingsBundle();

    if (bundle.isEmpty())
        return;

    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // `launchAsync` returns at once, so the chooser is kept in a member; as a local it would be
    // destroyed and the dialog closed with it.
    midiMapChooser = std::make_unique<juce::FileChooser> ("Exportar mapeamentos MIDI",
                                                          belvarion::choosers::chooserStart ("midiMaps", documents,
                                                                                             "Belvarion-MIDI.belvarion-midi.xml"),
                                                          "*.xml");
    auto* chooser = midiMapChooser.get();
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                              | juce::FileBrowserComponent::warnAboutOverwriting,
                          [safe = juce::Component::SafePointer<MainComponent> (this), bundle, chooser] (const juce::FileChooser& fc)
                          {
                              auto* self = safe.getComponent();

                              if (self == nullptr)
                                  return;

                              belvarion::choosers::remember ("midiMaps", fc.getResult());
                              self->finishMidiMappingsExport (fc.getResult(), bundle);

                              // The chooser goes after its own callback has returned.
                              juce::MessageManager::callAsync ([safe, chooser]
                              {
                                  // Compares the pointer so that a chooser opened in the meantime
                                  // is not destroyed by the clean-up of the previous one.
                                  if (auto* s = safe.getComponent(); s != nullptr && s->midiMapChooser.get() == chooser)
                                      s->midiMapChooser.reset();
                              });
                          });
}

void MainComponent::finishMidiMappingsExport (const juce::File& chosen, const juce::String& bundle)
{
    // Without the page nothing is written, even if a file was chosen.
    if (midiMappingPage == nullptr)
        return;

    // JUCE returns an empty `File` when the dialog is cancelled.
    if (chosen == juce::File())
    {
        midiMappingPage->setStatus ("Exportacao cancelada", PageStatus::Idle);
        return;
    }

    if (BelvarionMidiMapping::writeMidiMapBundleFile (chosen, bundle))
        midiMappingPage->setStatus ("Mapeamentos MIDI exportados", PageStatus::Success);
    else
        midiMappingPage->setStatus ("Falha ao exportar os mapeamentos", PageStatus::Error);
}

void MainComponent::importMidiMappings()
{
    // Uses the same member as the export, so starting an import replaces a chooser that is still
    // held. Nothing is read until the callback delivers the chosen file.
    midiMapChooser = std::make_unique<juce::FileChooser> ("Importar mapeamentos MIDI",
                                                          belvarion::choosers::chooserStart (
                                                              "midiMaps", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)),
                                                          "*.xml");
    auto* chooser = midiMapChooser.get();
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<MainComponent> (this), chooser] (const juce::FileChooser& fc)
                          {
                              auto* self = safe.getComponent();

                              if (self == nullptr)
                                  return;

                              belvarion::choosers::remember ("midiMaps", fc.getResult());
                              self->finishMidiMappingsImport (fc.getResult());

                              juce::MessageManager::callAsync ([safe, chooser]
                              {
                                  if (auto* s = safe.getComponent(); s != nullptr && s->midiMapChooser.get() == chooser)
                                      s->midiMapChooser.reset();
                              });
                          });
}

void MainComponent::finishMidiMappingsImport (const juce::File& chosen)
{
    using namespace BelvarionMidiMapping;

    // Unlike the export, an import goes ahead without the mapping page; the page is needed only
    // for the messages.
    if (chosen == juce::File())
    {
        if (midiMappingPage != nullptr)
            midiMappingPage->setStatus ("Importacao cancelada", PageStatus::Idle);

        return;
    }

    // The learn session is passed along with the maps, as in saving and clearing. The refresh that
    // follows runs for failed imports as well.
    const auto outcome = importMidiMapBundle (*midiSide, getMidiLearnSession(), chosen);
    afterMidiMappingChange();

    // The text comes from the outcome, and every outcome other than `imported` is shown as an
    // error.
    if (midiMappingPage != nullptr)
        midiMappingPage->setStatus (midiMapImportStatusText (outcome),
                                    outcome == MidiMapImportOutcome::imported ? PageStatus::Success : PageStatus::Error);
}

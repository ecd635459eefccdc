// The effect target, the panel commands the canvas sends, the studio controls' engine edits, and the entry points of
// the program lists, program memory, MIDI learn and quick mix that the header, the keys and the canvas call.

#include "ui/nordeditor/NordStageEditorOverlay.h"

#include "ui/nordeditor/NordOverlayControls.h"
#include "ui/nordeditor/NordOverlayValues.h"
#include "ui/nordeditor/NordOverlayLearn.h"
#include "ui/nordeditor/NordQuickMixSession.h"

#include "midi/BelvarionMidiLearnTarget.h"
#include "midi/MidiMapModel.h"
#include "nord/engines/NordLayerInstance.h"
#include "model/PanelMap.h"
#include "nord/synth/maps/NordSynthMaps.h"

namespace belvarion::nord
{

// Turns the panel's selection into a pair of section and sub-layer, where 0 is organ, 1 is piano
// and 2 is synth. Effect reads, effect edits and the sound preview all go through it, so they
// agree on one target. Organ and piano have two sub-layers and synth has three, and the stored
// selection is forced into that range: synthLayer 5 gives { 2, 2 }.
template <typename E>
std::pair<int, int> NordStageEditorOverlay<E>::currentFxTargetSecAndSub() const
{
    if (currentSection == 0) return { 0, organLayer > 0 ? 1 : 0 };
    if (currentSection == 1) return { 1, pianoLayer > 0 ? 1 : 0 };
    if (currentSection == 2) return { 2, juce::jlimit (0, 2, synthLayer) };

    // FX & SPLITS edits the first section that plays: piano, synth, organ; piano when none does.
    const auto plays = [this] (int section, int sub)
    {
        // A sub-layer counts as playing if it is active for this channel or if some channel
        // resolves for it; a negative result means no channel was found.
        return processor.isEffectiveNordSubLayerActive (channel, section, sub)
            || processor.resolveStandaloneNordSectionChannel (channel, section, sub) >= 0;
    };
    const int piano = pianoLayer > 0 ? 1 : 0, synth = juce::jlimit (0, 2, synthLayer), organ = organLayer > 0 ? 1 : 0;
    if (plays (1, piano)) return { 1, piano };
    if (plays (2, synth)) return { 2, synth };
    if (processor.isEffectiveNordSubLayerActive (channel, 0, organ)) return { 0, organ };
    if (processor.resolveStandaloneNordSectionChannel (channel, 0, organ) >= 0) return { 0, organ };
    // With nothing playing, the target is still a valid pair, so callers need no "no target" case.
    return { 1, piano };
}

// Returns a copy of the target's effect state, so changing the result alters nothing until it is
// written back with setNordProgramLayerFx. A program session is the source when there is one;
// without it the state comes from the channel that plays the target.
template <typename E>
NordLayerFxState NordStageEditorOverlay<E>::readCurrentTargetFx() const
{
    const auto [section, sub] = currentFxTargetSecAndSub();
    if (hasProgramSession())
    {
        const auto& p = processor.nordSession.program;
        if (section == 0) return p.organ.fx;
        if (section == 1) return p.piano.layers[(size_t) juce::jlimit (0, 1, sub)].fx;
        return p.synth.layers[(size_t) juce::jlimit (0, 2, sub)].fx;
    }
    const int layer = processor.resolveStandaloneNordSectionChannel (channel, section, sub);
    // A target without a channel resolves below 0, and the layer arrays hold 14 entries, so an
    // index outside 0 to 13 gives a default state instead of a read out of range.
    return juce::isPositiveAndBelow (layer, 14) ? processor.readFallbackLayerFxState (layer) : NordLayerFxState();
}

// Use this instead of readCurrentTargetFx when the state will be written back. The edit functions
// below change one or two fields but store the whole state, so each untouched field has to be up
// to date first.
template <typename E>
NordLayerFxState NordStageEditorOverlay<E>::readTargetFxForEdit()
{
    // The EQ controls drive the bound layer's parameters, not the program: take those edits in first, or the state
    // an edit writes back would put the program's older EQ over them.
    if (hasProgramSession() && eqAttachmentLayer >= 0 && eqAttachmentSection >= 0 && eqAttachmentSubLayer >= 0)
        processor.syncNordProgramAmpEqFromChannel (eqAttachmentSection, eqAttachmentSubLayer, eqAttachmentLayer);
    return readCurrentTargetFx();
}

// Central dispatch for canvas commands. The meaning of arg depends on the command: a value to set,
// an index, a direction or a yes/no flag. Commands that take a button index are range-checked
// here, because they index fixed arrays.
template <typename E>
void NordStageEditorOverlay<E>::handlePanelCommand (typename Canvas::PanelCmd command, int arg)
{
    using C = typename Canvas::PanelCmd;
    // Calls the handler at once and leaves the button's toggle state alone. triggerClick, used for
    // the filter, pitch and EQ switches, acts as a real click, and JUCE delivers it later through
    // the message queue.
    const auto run = [] (juce::Button& b) { if (b.onClick) b.onClick(); };

    switch (command)
    {
        case C::PianoTimbre:      applyVoicing (arg); break;
        case C::PianoKbTouch:     applyTouch (arg); break;
        case C::PianoDynComp:     applyDynComp (arg); break;
        case C::PianoUnison:
        case C::SynthUnison:      applyUnison (arg); break;
        case C::PianoStringRes:   toggleStringResonance(); break;
        case C::PianoSoftRelease: toggleSoftRelease(); break;
        case C::PianoPedalNoise:  togglePedalNoise(); break;
        case C::SynthFilterOn:    filterOnButton.triggerClick(); break;
        case C::SynthOscPitch:    sampleBrightButton.triggerClick(); break;
        case C::SynthFilterType:  if (juce::isPositiveAndBelow (arg, 6)) run (filterTypeButtons[(size_t) arg]); break;
        case C::SynthEngine:      if (juce::isPositiveAndBelow (arg, 4)) run (synthEngineButtons[(size_t) arg]); break;
        // Zero counts as forward, so just a negative arg goes to the previous wave.
        case C::SynthWaveStep:    run (arg >= 0 ? nextWaveButton : prevWaveButton); break;
        case C::SynthVoiceMode:
        case C::SynthVibrato:
            if (hasProgramSession())
            {
                const auto& l = processor.nordSession.program.synth.layers[(size_t) juce::jlimit (0, 2, synthLayer)];
                // The two commands share one engine call that takes both values. The one not being
                // edited, or a negative arg, falls back to the layer's stored value, so changing
                // the vibrato keeps the voice mode and the other way round.
                const int voice = command == C::SynthVoiceMode && arg >= 0 ? arg : l.voiceMode;
                const int vibrato = command == C::SynthVibrato && arg >= 0 ? arg : l.vibratoMode;
                processor.setNordProgramSynthLiveParams (channel, synthLayer, l.ampEnvAttack, l.ampEnvDecay, l.ampEnvRelease,
                                                         l.oscControl, l.unison, voice, l.glide, vibrato);
                refreshStateFromEngine();
            }
            break;
        case C::SampleEditor:     run (sampleEditorButton); break;
        // Here arg is the wanted state, not a toggle request. The click is sent just when the
        // button differs from it, so repeating "on" doesn't switch the EQ off.
        case C::EqOn:             if (eqOnButton.getToggleState() != (arg != 0)) eqOnButton.triggerClick(); break;
        case C::QuickPresets:     openQuickPresetMenu(); break;
        case C::PresetPage:
            // Pending edits are flushed before the step, while the program they were made in is
            // still the current one.
            flushPendingLiveStore();
            // Without a program list, paging moves through presets by arg. With one, it moves
            // eight programs at a time, so arg -1 goes back 8, unless stepping is set to presets
            // and quick presets exist.
            if (stage4Programs.empty()) stepPreset (arg);
            else if (stepsThroughPrograms() || quickPresets.empty()) stepStage4Program (8 * arg);
            else stepPreset (arg);
            break;
        case C::Exit:
            // Leaves one level at a time: in full mode the first Exit just ends that mode, and the
            // next one asks the owner to close.
            if (fullNordMode) setFullNordMode (false);
            else if (onCloseRequest) onCloseRequest();
            break;
        case C::EnterLibrary:
            // Section twice plus the one-layer flag; the division truncates, so -1 is the organ, one layer.
            enterPresetLibrary (arg / 2, arg % 2 != 0);
            break;
        case C::LibraryStep:
            if (presetLibrarySection >= 0 && ! presetLibrary.empty())
            {
                const int n = (int) presetLibrary.size();
                // Wraps in both directions. The extra + n is needed because % keeps the sign in
                // C++: with 5 items, index 0 and arg -1, -1 % 5 is -1, and adding 5 gives index 4.
                presetLibraryIndex = ((presetLibraryIndex + arg) % n + n) % n;
                loadPresetLibraryItem();
            }
            break;
        case C::LibrarySlot:
            if (presetLibrarySection >= 0 && ! presetLibrary.empty())
            {
                const int n = (int) presetLibrary.size();
                // Picks a slot within the current page of eight. At index 13, the page starts at
                // 13 / 8 * 8 = 8, so slot 2 gives item 10. On a short last page the result stops
                // at the last item: with 14 items, slot 7 would be 15 and becomes 13.
                presetLibraryIndex = juce::jmin (presetLibraryIndex / 8 * 8 + juce::jlimit (0, 7, arg), n - 1);
                loadPresetLibraryItem();
            }
            break;
        case C::LibraryExit:
            exitPresetLibrary (arg != 0);
            break;
        default: break;
    }
}

// Moves a synth control by a relative amount, where a delta of 1.0 covers the full travel.
// Resonance and envelope amount run from 0 to 1, so delta is added as it is; oscillator control,
// attack, decay and release run from 0 to 127, so it is scaled first.
template <typename E>
void NordStageEditorOverlay<E>::applyHardwareSynthKnobDelta (int knob, float delta)
{
    // Synchronous notification makes the slider's listeners run before setValue returns. The
    // filter sync at the end depends on this, as it reads back what those listeners have set on
    // the channel.
    const auto set = [] (juce::Slider& s, double v) { s.setValue (v, juce::sendNotificationSync); };
    switch (knob)
    {
        case 0:
        {
            // Cutoff is shown in hertz but moves in knob steps, so the delta is added on the 0 to
            // 127 scale and rounded before converting back. From knob position 60, a delta of 0.1
            // adds 12.7, giving 72.7, which becomes 73.
            const float k = juce::jlimit (0.0f, 127.0f, delta * 127.0f + nordCutoffHzToKnob ((float) cutoffSlider.getValue()));
            set (cutoffSlider, nordKnobToCutoffHz ((float) std::nearbyint (k)));
            break;
        }
        case 1: set (resonanceSlider, juce::jlimit (0.0, 1.0, resonanceSlider.getValue() + delta)); break;
        case 2: set (envAmountSlider, juce::jlimit (0.0, 1.0, envAmountSlider.getValue() + delta)); break;
        case 3: set (oscCtrlSlider, juce::jlimit (0.0, 127.0, oscCtrlSlider.getValue() + delta * 127.0)); break;
        case 4: set (attackSlider, juce::jlimit (0.0, 127.0, attackSlider.getValue() + delta * 127.0)); break;
        case 5: set (decaySlider, juce::jlimit (0.0, 127.0, decaySlider.getValue() + delta * 127.0)); break;
        case 6: set (releaseSlider, juce::jlimit (0.0, 127.0, releaseSlider.getValue() + delta * 127.0)); break;
        default: return;
    }
    // Knobs 0 to 2 are the filter controls, and their new values are copied from the playing
    // channel into the program. If no channel plays this synth layer there is nothing to copy
    // from, and the step is skipped.
    if (knob <= 2)
    {
        const int layer = processor.resolveStandaloneNordSectionChannel (channel, 2, synthLayer);
        if (layer >= 0)
            processor.syncNordProgramSynthFilterFromChannel (synthLayer, layer);
    }
}

// Switches one effect unit of the current target on or off: read the full state, flip the unit,
// write the state back, then refresh the panel from the engine.
template <typename E>
void NordStageEditorOverlay<E>::toggleHardwareFxUnit (int unit)
{
    auto state = readTargetFxForEdit();
    // A unit switched on with amount 0 would make no audible difference, so it gets a starting
    // amount. A non-zero amount is kept through off and on: mod 1 at 0 comes on at 64, and if then
    // set to 30 it comes back at 30.
    const auto flip = [] (bool& on, int32_t& amount, int defaultAmount)
    {
        on = ! on;
        if (on && amount == 0)
            amount = defaultAmount;
    };
    switch (unit)
    {
        case 0: flip (state.mod1On, state.mod1Amount, 64); break;
        case 1: flip (state.mod2On, state.mod2Amount, 64); break;
        case 2: state.ampEqOn = ! state.ampEqOn; break;
        case 3: flip (state.compOn, state.compAmount, 58); break;
        case 4: flip (state.delayOn, state.delayMix, 46); break;
        case 5: flip (state.reverbOn, state.reverbAmount, 54); break;
        default: break;
    }
    const auto [section, sub] = currentFxTargetSecAndSub();
    processor.setNordProgramLayerFx (channel, section, sub, state);
    refreshStateFromEngine();
}

// Steps the effect type of mod 1 (unit 0) or mod 2 (unit 1) and switches that unit on, so the new
// type can be heard. For other units the state is written back without a change of type.
template <typename E>
void NordStageEditorOverlay<E>::cycleFxUnitMode (int unit, int direction)
{
    auto state = readTargetFxForEdit();
    if (unit == 0 || unit == 1)
    {
        auto& type = unit == 0 ? state.mod1Type : state.mod2Type;
        auto& amount = unit == 0 ? state.mod1Amount : state.mod2Amount;
        // Keeps the type in 0 to 11 in both directions: from 0, direction -1 gives (-1 + 12) % 12
        // = 11, and from 11, direction +1 gives 0.
        type = ((type + direction) % 12 + 12) % 12;
        (unit == 0 ? state.mod1On : state.mod2On) = true;
        if (amount == 0)
            amount = 64;
    }
    const auto [section, sub] = currentFxTargetSecAndSub();
    processor.setNordProgramLayerFx (channel, section, sub, state);
    refreshStateFromEngine();
}

// Sets an effect amount from a slider, and the on switch follows from the same value. Slider
// indexes are not the unit numbers of toggleHardwareFxUnit: the EQ has no slider here, so index 2
// is the compressor, 3 the delay and 4 the reverb.
template <typename E>
void NordStageEditorOverlay<E>::applyFxSliderValue (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, 5))
        return;

    auto state = readTargetFxForEdit();
    const auto [amount, on] = fxSliderAmount (value);
    switch (index)
    {
        case 0: state.mod1Amount = amount; state.mod1On = on; break;
        case 1: state.mod2Amount = amount; state.mod2On = on; break;
        case 2: state.compAmount = amount; state.compOn = on; break;
        case 3: state.delayMix = amount; state.delayOn = on; break;
        // Just index 4 can reach this branch, because the range check above has turned away
        // everything outside 0 to 4.
        default: state.reverbAmount = amount; state.reverbOn = on; break;
    }
    const auto [section, sub] = currentFxTargetSecAndSub();
    processor.setNordProgramLayerFx (channel, section, sub, state);
    refreshStateFromEngine();
}

// Shared path for the piano edits. Callers pass the same change twice, once for the live
// instance's overrides and once for the program's layer, and just one of them runs. With an
// instance, the program copies the instance's result; this matters for toggles, since flipping
// both sides separately could leave them opposite if they had differed.
template <typename E>
void NordStageEditorOverlay<E>::editPianoSetting (const std::function<void (NordLayerInstance::PianoOverrides&)>& onInstance,
                                                  const std::function<void (NordPianoLayerState&)>& onProgram)
{
    const int layer = processor.resolveStandaloneNordSectionChannel (channel, 1, pianoLayer);
    // The acquire load pairs with a release store of the pointer: whatever was written to the
    // instance before it was published is visible here.
    auto* instance = juce::isPositiveAndBelow (layer, 14) ? processor.layerNordInstance[(size_t) layer].load (std::memory_order_acquire)
                                                          : nullptr;
    const bool inProgram = hasProgramSession() && (pianoLayer == 0 || pianoLayer == 1);

    if (instance != nullptr)
    {
        // The overrides are edited as a copy and set back in one call, so settings this edit
        // doesn't touch keep their values. The dirty flag is raised after the new values are in
        // place.
        auto o = instance->getPianoOverrides();
        onInstance (o);
        instance->setPianoOverrides (o);
        instance->raiseDirty();
        // All seven settings are mirrored, not just the edited one, so the program matches what
        // the instance holds. An instance of another kind leaves the program's piano layer
        // untouched.
        if (inProgram && instance->getKind() == NordLayerInstance::piano)
        {
            auto& l = processor.nordSession.program.piano.layers[(size_t) pianoLayer];
            l.voicing = o.voicing;
            l.kbTouch = o.touch;
            l.dynComp = o.dynComp;
            l.unison = o.unison;
            l.stringResonance = o.stringRes;
            l.softRelease = o.softRelease;
            l.pedalNoise = o.pedalNoise;
        }
    }
    else if (! hasProgramSession())
        return;
    else if (inProgram)
    {
        // No instance is loaded, so the edit goes straight to the program. Touch is then held to 0
        // to 2, and unison and compression to 0 to 3, whatever the callback wrote.
        auto& l = processor.nordSession.program.piano.layers[(size_t) pianoLayer];
        onProgram (l);
        l.kbTouch = juce::jlimit (0, 2, l.kbTouch);
        l.unison = juce::jlimit (0, 3, l.unison);
        l.dynComp = juce::jlimit (0, 3, l.dynComp);
    }
    refreshStateFromEngine();
}

// The voicing is limited to 0 to 5 here, before either callback sees it, because editPianoSetting
// doesn't limit that field itself.
template <typename E>
void NordStageEditorOverlay<E>::applyVoicing (int timbre)
{
    const int v = juce::jlimit (0, 5, timbre);
    editPianoSetting ([v] (auto& o) { o.voicing = v; }, [v] (auto& l) { l.voicing = v; });
}

template <typename E>
void NordStageEditorOverlay<E>::applyTouch (int touch)
{
    const int v = juce::jlimit (0, 2, touch);
    editPianoSetting ([v] (auto& o) { o.touch = v; }, [v] (auto& l) { l.kbTouch = v; });
}

template <typename E>
void NordStageEditorOverlay<E>::applyDynComp (int level)
{
    const int v = juce::jlimit (0, 3, level);
    editPianoSetting ([v] (auto& o) { o.dynComp = v; }, [v] (auto& l) { l.dynComp = v; });
}

template <typename E>
void NordStageEditorOverlay<E>::toggleStringResonance()
{
    editPianoSetting ([] (auto& o) { o.stringRes = ! o.stringRes; }, [] (auto& l) { l.stringResonance = ! l.stringResonance; });
}

// Takes the level in percent: 120 is stored as 1.2, and anything above 150 stops at 1.5. NaN is
// turned away first, because it would pass through jlimit unchanged and reach the instance.
template <typename E>
void NordStageEditorOverlay<E>::applyStringResonanceLevel (double percent)
{
    if (detached || std::isnan (percent))
        return;

    const float level = (float) juce::jlimit (0.0, 1.5, percent / 100.0);
    // Turning the level up is asking to hear it: a level the switch would silence would look like a dead knob.
    const bool switchOn = percent > 1.0;
    // The switch is turned on here but not off: at 1 percent or less the level changes and the
    // switch stays as it was. The program callback carries just the switch.
    editPianoSetting ([level, switchOn] (auto& o) { o.stringResLevel = level; if (switchOn) o.stringRes = true; },
                      [switchOn] (auto& l) { if (switchOn) l.stringResonance = true; });
}

template <typename E>
void NordStageEditorOverlay<E>::toggleSoftRelease()
{
    editPianoSetting ([] (auto& o) { o.softRelease = ! o.softRelease; }, [] (auto& l) { l.softRelease = ! l.softRelease; });
}

template <typename E>
void NordStageEditorOverlay<E>::togglePedalNoise()
{
    editPianoSetting ([] (auto& o) { o.pedalNoise = ! o.pedalNoise; }, [] (auto& l) { l.pedalNoise = ! l.pedalNoise; });
}

// Sets unison for the piano or the synth depending on the selected section, not on which of the
// two panel commands arrived: any section other than 2 edits the piano layer.
template <typename E>
void NordStageEditorOverlay<E>::applyUnison (int unison)
{
    const int u = juce::jlimit (0, 3, unison);
    if (currentSection != 2)
    {
        editPianoSetting ([u] (auto& o) { o.unison = u; }, [u] (auto& l) { l.unison = u; });
        return;
    }

    const int layer = processor.resolveStandaloneNordSectionChannel (channel, 2, synthLayer);
    if (auto* instance = juce::isPositiveAndBelow (layer, 14) ? processor.layerNordInstance[(size_t) layer].load() : nullptr)
    {
        // A loaded instance is updated directly; the program, if there is a session, is updated
        // further down. With neither there is nothing to edit, and the method returns without a
        // refresh.
        instance->setSynthUnison (u);
        instance->raiseDirty();
    }
    else if (! hasProgramSession())
        return;

    if (hasProgramSession())
    {
        // The engine call takes the complete set of live parameters, so the layer's other stored
        // values are passed along unchanged and just the unison is replaced.
        const auto& l = processor.nordSession.program.synth.layers[(size_t) juce::jlimit (0, 2, synthLayer)];
        processor.setNordProgramSynthLiveParams (channel, synthLayer, l.ampEnvAttack, l.ampEnvDecay, l.ampEnvRelease,
                                                 l.oscControl, u, l.voiceMode, l.glide, l.vibratoMode);
    }
    refreshStateFromEngine();
}

//==============================================================================
// The header's overflow menu (program lists and program memory: NordStageEditorOverlayPrograms.cpp).
template <typename E>
int NordStageEditorOverlay<E>::findCurrentStage4ProgramIndex (bool byNameToo) const
{
    if (! hasProgramSession())
        return -1;
    const auto [file, entry] = activeProgramSource();
    return findStage4ProgramIndex (stage4Programs, file, entry, byNameToo, processor.nordSession.program.name);
}
// Gathers the header's state, shows the menu and returns at once; the choice arrives later in
// runStageOverflowItem. The headerOverflow flags are read by position, so their order must match
// the code that fills them.
template <typename E>
void NordStageEditorOverlay<E>::openStageOverflowMenu()
{
    StageOverflowMenuState state;
    state.scene = headerOverflow[0];
    state.view = headerOverflow[1];
    state.releaseNotes = headerOverflow[2];
    state.catalogue = headerOverflow[3];
    state.listen = headerOverflow[4];
    state.import = headerOverflow[5];
    state.sectionAndLayer = headerOverflow[6];
    state.sceneTwoActive = hasProgramSession() && processor.nordSession.program.activeScene != 0;
    state.consoleView = consoleMode;
    state.selectedSection = currentSection;
    state.selectedSubLayer = currentSection == 0 ? organLayer : currentSection == 1 ? pianoLayer : synthLayer;
    for (auto& b : sectionButtons)
        state.sectionTexts.add (b.getButtonText());

    // The menu is asynchronous and the overlay may be deleted while it is open. The safe pointer
    // then becomes null and the callback does nothing. An id of 0 means the menu was dismissed
    // without a choice.
    juce::Component::SafePointer<NordStageEditorOverlay> self (this);
    buildStageOverflowMenu (state).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&moreButton).withStandardItemHeight (26),
        [self] (int id)
        {
            if (id > 0 && self != nullptr)
                self->runStageOverflowItem (id);
        });
}

// Item ids come in three groups and must agree with those given by buildStageOverflowMenu: 1 to 6
// for header buttons, 20 to 23 for sections and 30 to 32 for layers. Id 22, for example, clicks
// sectionButtons[2], and id 31 selects layer 1. Other ids are ignored.
template <typename E>
void NordStageEditorOverlay<E>::runStageOverflowItem (int id)
{
    // Each item does what its header button, section button or layer button does.
    juce::Button* const items[] = { &sceneButton, &consoleButton, &releaseNotesButton, &catalogButton, &auditionButton,
                                    &importButton };
    if (id >= 1 && id <= 6)
    {
        if (auto& click = items[id - 1]->onClick)
            click();
    }
    else if (id >= 20 && id <= 23)
    {
        if (auto& click = sectionButtons[(size_t) (id - 20)].onClick)
            click();
    }
    else if (id >= 30 && id <= 32)
    {
        // The ticked layer chosen again changes nothing: only a layer button's second click mutes.
        const int current = currentSection == 0 ? organLayer : currentSection == 1 ? pianoLayer : synthLayer;
        if (id - 30 != current)
            selectOrToggleSubLayer (id - 30);
    }
}

// Control actions of the header and quick mix that build on the panel's control layer.
template <typename E>
void NordStageEditorOverlay<E>::selectOrToggleSubLayer (int sub)
{
    // Edits made through the host parameters belong to the layer selected until now.
    pushHostEditsIntoSession();

    // The push above must come before the selection changes, or the edits would be credited to the
    // newly chosen layer. Section 3 has no sub-layer of its own, so its pointer is null and just
    // the updates at the end take place.
    const int section = currentSection;
    int* selection = section == 0 ? &organLayer : section == 1 ? &pianoLayer : section == 2 ? &synthLayer : nullptr;

    // A first click selects a sub-layer; a second click on the selected one mutes or un-mutes it.
    if (selection != nullptr && sub >= 0 && sub <= (section == 2 ? 2 : 1))
    {
        if (sub == *selection)
        {
            // The quick mix locks are dropped before the mute changes, so ratios locked with the
            // old set of active layers don't carry over to the new one.
            quickMix.resetLocks();
            processor.toggleEffectiveNordSubLayer (channel, section, sub);
        }
        *selection = sub;
    }

    // The drawn panel shows the selected sub-layer of every section.
    canvas.organSub = organLayer > 0 ? 1 : 0;
    canvas.pianoSub = pianoLayer > 0 ? 1 : 0;
    canvas.synthSub = juce::jlimit (0, 2, synthLayer);

    refreshStateFromEngine();
    if (onEngineChanged)
        onEngineChanged();
}

// The engine adapter exists just for this call, so anything that must last between calls lives in
// quickMix.
template <typename E>
void NordStageEditorOverlay<E>::lockQuickMixRatiosFromEngineIfUnpinned (int section)
{
    SessionQuickMixEngine<E> engine (processor, channel);
    quickMix.lockRatiosIfUnpinned (section, engine);
}

// Applies a section's quick mix level, then refreshes the panel and tells the owner. Sections
// other than 0 to 2 have no level and are ignored. The selected sub-layer is passed too, limited
// to what the section has.
template <typename E>
void NordStageEditorOverlay<E>::applyQuickMixSectionLevel (int section, int level)
{
    if (section < 0 || section > 2)
        return;

    SessionQuickMixEngine<E> engine (processor, channel);
    const int selected = section == 0 ? (organLayer > 0 ? 1 : 0) : section == 1 ? (pianoLayer > 0 ? 1 : 0)
                                                                               : juce::jlimit (0, 2, synthLayer);
    quickMix.applySectionLevel (section, level, selected, engine);
    refreshStateFromEngine();
    if (onEngineChanged)
        onEngineChanged();
}

// Arms MIDI learn for one panel control. The last seen serial moves on just when arming succeeds,
// so a failed attempt leaves it for syncMidiLearn as it was.
template <typename E>
void NordStageEditorOverlay<E>::armMidiLearnFor (faithful::Id control, bool alternate)
{
    juce::uint32 serial = (juce::uint32) lastLearnSerial;
    if (armPanelMidiLearn (BelvarionMidiLearnTarget::findHost (this), processor, canvas, control, alternate, serial))
        lastLearnSerial = (int) serial;
}

template <typename E>
void NordStageEditorOverlay<E>::applyMappedPanelValue (faithful::Id control, float value)
{
    // The canvas owns mapped input: faders, drawbars and every knob move through it, so a controller edits the
    // program exactly as the same gesture on screen would (readout, deferred LIVE store and refresh included).
    if (detached || control == 0)
        return;

    canvas.setMappedValue (control, value);
}

// Handles a mapped press according to mode: 4 steps the encoder up, 3 steps it down, and other
// modes are presses, with 2 setting the canvas's second press argument. Unlike
// applyMappedPanelValue, it refreshes the panel itself.
template <typename E>
void NordStageEditorOverlay<E>::pressMappedPanelControl (faithful::Id control, int mode)
{
    if (detached || control == 0)
        return;

    if (mode == 4 || mode == 3)
        canvas.encoderStep (control, mode == 4 ? +1 : -1);
    else
        canvas.pressMapped (control, mode == 2);
    refreshStateFromEngine();
}

template <typename E>
void NordStageEditorOverlay<E>::syncMidiLearn()
{
    juce::uint32 serial = (juce::uint32) lastLearnSerial;
    // In Full Nord the lifted overlay stays above whatever else the window shows while the player maps controls.
    syncPanelMidiLearn (BelvarionMidiLearnTarget::findHost (this), canvas, midiLearnButton, serial, [this]
    {
        // JUCE draws the last child on top, so the overlay is raised just when it isn't last
        // already, which avoids reordering on repeated calls. Passing false brings it forward
        // without asking for keyboard focus.
        if (fullNordMode && homeParent.get() != nullptr)
            if (auto* parent = getParentComponent(); parent != nullptr && parent->getChildren().getLast() != this)
                toFront (false);
    });
    lastLearnSerial = (int) serial;
}

// The product's one engine.
template std::pair<int, int> NordStageEditorOverlay<VedizurProcessor>::currentFxTargetSecAndSub() const;
// The method bodies are in this source file, not in the header, so other sources can link to them
// just through these explicit instantiations. A method added here and called from elsewhere needs
// its own line.
template NordLayerFxState NordStageEditorOverlay<VedizurProcessor>::readCurrentTargetFx() const;
template NordLayerFxState NordStageEditorOverlay<VedizurProcessor>::readTargetFxForEdit();
template void NordStageEditorOverlay<VedizurProcessor>::handlePanelCommand (typename Canvas::PanelCmd command, int arg);
template void NordStageEditorOverlay<VedizurProcessor>::applyHardwareSynthKnobDelta (int knob, float delta);
template void NordStageEditorOverlay<VedizurProcessor>::toggleHardwareFxUnit (int unit);
template void NordStageEditorOverlay<VedizurProcessor>::cycleFxUnitMode (int unit, int direction);
template void NordStageEditorOverlay<VedizurProcessor>::applyFxSliderValue (int index, float value);
template void NordStageEditorOverlay<VedizurProcessor>::editPianoSetting (const std::function<void (NordLayerInstance::PianoOverrides&)>& onInstance, const std::function<void (NordPianoLayerState&)>& onProgram);
template void NordStageEditorOverlay<VedizurProcessor>::applyVoicing (int timbre);
template void NordStageEditorOverlay<VedizurProcessor>::applyTouch (int touch);
template void NordStageEditorOverlay<VedizurProcessor>::applyDynComp (int level);
template void NordStageEditorOverlay<VedizurProcessor>::toggleStringResonance();
template void NordStageEditorOverlay<VedizurProcessor>::applyStringResonanceLevel (double);
template void NordStageEditorOverlay<VedizurProcessor>::toggleSoftRelease();
template void NordStageEditorOverlay<VedizurProcessor>::togglePedalNoise();
template void NordStageEditorOverlay<VedizurProcessor>::applyUnison (int unison);
template int NordStageEditorOverlay<VedizurProcessor>::findCurrentStage4ProgramIndex (bool byNameToo) const;
template void NordStageEditorOverlay<VedizurProcessor>::openStageOverflowMenu();
template void NordStageEditorOverlay<VedizurProcessor>::runStageOverflowItem (int);
template void NordStageEditorOverlay<VedizurProcessor>::selectOrToggleSubLayer (int);
template void NordStageEditorOverlay<VedizurProcessor>::lockQuickMixRatiosFromEngineIfUnpinned (int);
template void NordStageEditorOverlay<VedizurProcessor>::applyQuickMixSectionLevel (int, int);
template void NordStageEditorOverlay<VedizurProcessor>::armMidiLearnFor (faithful::Id control, bool alternate);
template void NordStageEditorOverlay<VedizurProcessor>::applyMappedPanelValue (faithful::Id control, float value);
template void NordStageEditorOverlay<VedizurProcessor>::pressMappedPanelControl (faithful::Id control, int mode);
template void NordStageEditorOverlay<VedizurProcessor>::syncMidiLearn();

} // namespace belvarion::nord

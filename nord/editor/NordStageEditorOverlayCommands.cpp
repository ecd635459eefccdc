// The effect target, the panel commands the canvas sends, the studio controls' engine edits, and the entry points of
// the program lists, program memory, MIDI learn and quick mix that the header, the keys and the canvas call.

#include "nord/editor/NordStageEditorOverlay.h"

#include "nord/editor/NordOverlayControls.h"
#include "nord/editor/NordOverlayLearn.h"
#include "nord/editor/NordQuickMixSession.h"

#include "midi/BelvarionMidiLearnTarget.h"
#include "midi/MidiMapModel.h"
#include "nord/panel/model/PanelMap.h"

namespace belvarion::nord
{

template <typename E>
std::pair<int, int> NordStageEditorOverlay<E>::currentFxTargetSecAndSub() const
{
    // The canvas's effect target follows its section focus; FX & SPLITS keeps editing the focused section's layer.
    const int section = juce::jlimit (0, 2, (int) canvas.focus);
    const int sub = section == 0 ? organLayer : section == 1 ? pianoLayer : synthLayer;
    return { section, juce::jlimit (0, section == 2 ? 2 : 1, sub) };
}

template <typename E>
NordLayerFxState NordStageEditorOverlay<E>::readCurrentTargetFx() const
{
    const auto [section, sub] = currentFxTargetSecAndSub();
    if (hasProgramSession())
    {
        const auto& p = processor.nordSession.program;
        if (section == 0) return p.organ.fx;
        if (section == 1) return p.piano.layers[(size_t) sub].fx;
        return p.synth.layers[(size_t) sub].fx;
    }
    const int layer = processor.resolveStandaloneNordSectionChannel (channel, section, sub);
    return juce::isPositiveAndBelow (layer, 14) ? processor.readFallbackLayerFxState (layer) : NordLayerFxState();
}

template <typename E>
void NordStageEditorOverlay<E>::handlePanelCommand (typename Canvas::PanelCmd, int)
{
    // The hardware panel's overlay commands change the program through the studio controls' own operations.
    refreshStateFromEngine();
}

template <typename E>
void NordStageEditorOverlay<E>::applyHardwareSynthKnobDelta (int, float) { refreshStateFromEngine(); }

template <typename E>
void NordStageEditorOverlay<E>::toggleHardwareFxUnit (int) { refreshStateFromEngine(); }

template <typename E>
void NordStageEditorOverlay<E>::cycleFxUnitMode (int, int) { refreshStateFromEngine(); }

template <typename E>
void NordStageEditorOverlay<E>::applyFxSliderValue (int index, float value)
{
    if (! juce::isPositiveAndBelow (index, 5))
        return;

    auto state = readCurrentTargetFx();
    const int amount = juce::jlimit (0, 127, (int) std::lround (value * 127.0f));
    const bool on = amount > 0;
    switch (index)
    {
        case 0: state.mod1Amount = amount; state.mod1On = on; break;
        case 1: state.mod2Amount = amount; state.mod2On = on; break;
        case 2: state.compAmount = amount; state.compOn = on; break;
        case 3: state.delayMix = amount; state.delayOn = on; break;
        default: state.reverbAmount = amount; state.reverbOn = on; break;
    }
    const auto [section, sub] = currentFxTargetSecAndSub();
    processor.setNordProgramLayerFx (channel, section, sub, state);
    refreshStateFromEngine();
}

template <typename E> void NordStageEditorOverlay<E>::applyVoicing (int) { refreshStateFromEngine(); }
template <typename E> void NordStageEditorOverlay<E>::applyTouch (int) { refreshStateFromEngine(); }
template <typename E> void NordStageEditorOverlay<E>::applyDynComp (int) { refreshStateFromEngine(); }
template <typename E> void NordStageEditorOverlay<E>::applyUnison (int) { refreshStateFromEngine(); }
template <typename E> void NordStageEditorOverlay<E>::toggleStringResonance() { refreshStateFromEngine(); }
template <typename E> void NordStageEditorOverlay<E>::toggleSoftRelease() { refreshStateFromEngine(); }
template <typename E> void NordStageEditorOverlay<E>::togglePedalNoise() { refreshStateFromEngine(); }

//==============================================================================
// Program lists, presets, program memory: the program-list work fills these in.
template <typename E> void NordStageEditorOverlay<E>::rebuildQuickPresetList() {}
template <typename E> void NordStageEditorOverlay<E>::openStage4ProgramMenu() {}
template <typename E> void NordStageEditorOverlay<E>::openQuickPresetMenu() {}
template <typename E> void NordStageEditorOverlay<E>::stepStage4Program (int) {}
template <typename E> void NordStageEditorOverlay<E>::stepPreset (int) {}
template <typename E> void NordStageEditorOverlay<E>::selectStage4SlotInCurrentPage (int) {}
template <typename E>
int NordStageEditorOverlay<E>::findCurrentStage4ProgramIndex (bool byNameToo) const
{
    if (! hasProgramSession())
        return -1;
    const auto& s = processor.nordSession;
    return findStage4ProgramIndex (stage4Programs, s.programFile, s.baseSubpath, byNameToo, s.program.name);
}
template <typename E> void NordStageEditorOverlay<E>::publishPresetBrowse() {}
template <typename E> void NordStageEditorOverlay<E>::openStoreAs() {}
template <typename E> void NordStageEditorOverlay<E>::refreshProgramMemoryPanel() {}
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

    juce::Component::SafePointer<NordStageEditorOverlay> self (this);
    buildStageOverflowMenu (state).showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&moreButton).withStandardItemHeight (26),
        [self] (int id)
        {
            if (id <= 0 || self == nullptr)
                return;

            // Each item does what its header button, section button or layer button does.
            juce::Button* const items[] = { &self->sceneButton, &self->consoleButton, &self->releaseNotesButton,
                                            &self->catalogButton, &self->auditionButton, &self->importButton };
            if (id >= 1 && id <= 6)
            {
                if (auto& click = items[id - 1]->onClick)
                    click();
            }
            else if (id >= 20 && id <= 23)
            {
                if (auto& click = self->sectionButtons[(size_t) (id - 20)].onClick)
                    click();
            }
            else if (id >= 30 && id <= 32)
            {
                const int section = self->currentSection;
                const int current = section == 0 ? self->organLayer : section == 1 ? self->pianoLayer : self->synthLayer;
                if (id - 30 != current)
                    self->selectOrToggleSubLayer (id - 30);
            }
        });
}

// Control actions of the header and quick mix that build on the panel's control layer.
template <typename E>
void NordStageEditorOverlay<E>::selectOrToggleSubLayer (int sub)
{
    // Edits made through the host parameters belong to the layer selected until now.
    if (hasProgramSession())
    {
        if (eqAttachmentLayer >= 0 && eqAttachmentSection >= 0 && eqAttachmentSubLayer >= 0)
            processor.syncNordProgramAmpEqFromChannel (eqAttachmentSection, eqAttachmentSubLayer, eqAttachmentLayer);
        if (filterAttachmentLayer >= 0 && filterAttachmentSubLayer >= 0)
            processor.syncNordProgramSynthFilterFromChannel (filterAttachmentSubLayer, filterAttachmentLayer);
    }

    const int section = currentSection;
    int* selection = section == 0 ? &organLayer : section == 1 ? &pianoLayer : section == 2 ? &synthLayer : nullptr;

    // A first click selects a sub-layer; a second click on the selected one mutes or un-mutes it.
    if (selection != nullptr && sub >= 0 && sub <= (section == 2 ? 2 : 1))
    {
        if (sub == *selection)
        {
            quickMix.resetLocks();
            processor.toggleEffectiveNordSubLayer (channel, section, sub);
        }
        *selection = sub;
    }

    refreshStateFromEngine();
    if (onEngineChanged)
        onEngineChanged();
}

template <typename E>
void NordStageEditorOverlay<E>::lockQuickMixRatiosFromEngineIfUnpinned (int section)
{
    SessionQuickMixEngine<E> engine (processor, channel);
    quickMix.lockRatiosIfUnpinned (section, engine);
}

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
    if (detached)
        return;

    const float v = juce::jlimit (0.0f, 1.0f, value);
    static const faithful::Id faders[] = { 9, 10, 39, 40, 91, 92, 93 };
    static const int kinds[] = { 0, 0, 1, 1, 2, 2, 2 }, subs[] = { 0, 1, 0, 1, 0, 1, 2 };
    for (int k = 0; k < 7; ++k)
        if (control == faders[k])
        {
            processor.setNordProgramSubLayerLevel (channel, kinds[k], subs[k], (int) std::lround (v * 127.0f));
            canvas.notifyMutated();
            return;
        }

    if (control >= 29 && control <= 37)
    {
        processor.setNordProgramOrganDrawbar (channel, organLayer, control - 29, (int) std::lround (v * 8.0f));
        canvas.notifyMutated();
    }
}

template <typename E>
void NordStageEditorOverlay<E>::pressMappedPanelControl (faithful::Id control, int mode)
{
    if (detached || control == 0)
        return;

    if (mode == 4 || mode == 3)
        canvas.encoderStep (control, mode == 4 ? +1 : -1);
    else
        canvas.handleButtonPress (control, mode == 2 ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier)
                                                     : juce::ModifierKeys());
    refreshStateFromEngine();
}

template <typename E>
void NordStageEditorOverlay<E>::syncMidiLearn()
{
    juce::uint32 serial = (juce::uint32) lastLearnSerial;
    // In Full Nord the lifted overlay stays above whatever else the window shows while the player maps controls.
    syncPanelMidiLearn (BelvarionMidiLearnTarget::findHost (this), canvas, midiLearnButton, serial, [this]
    {
        if (fullNordMode && homeParent.get() != nullptr)
            if (auto* parent = getParentComponent(); parent != nullptr && parent->getChildren().getLast() != this)
                toFront (false);
    });
    lastLearnSerial = (int) serial;
}

// The product's one engine.
template std::pair<int, int> NordStageEditorOverlay<VedizurProcessor>::currentFxTargetSecAndSub() const;
template NordLayerFxState NordStageEditorOverlay<VedizurProcessor>::readCurrentTargetFx() const;
template void NordStageEditorOverlay<VedizurProcessor>::handlePanelCommand (typename Canvas::PanelCmd, int);
template void NordStageEditorOverlay<VedizurProcessor>::applyHardwareSynthKnobDelta (int, float);
template void NordStageEditorOverlay<VedizurProcessor>::toggleHardwareFxUnit (int);
template void NordStageEditorOverlay<VedizurProcessor>::cycleFxUnitMode (int, int);
template void NordStageEditorOverlay<VedizurProcessor>::applyFxSliderValue (int index, float value);
template void NordStageEditorOverlay<VedizurProcessor>::applyVoicing (int);
template void NordStageEditorOverlay<VedizurProcessor>::applyTouch (int);
template void NordStageEditorOverlay<VedizurProcessor>::applyDynComp (int);
template void NordStageEditorOverlay<VedizurProcessor>::applyUnison (int);
template void NordStageEditorOverlay<VedizurProcessor>::toggleStringResonance();
template void NordStageEditorOverlay<VedizurProcessor>::toggleSoftRelease();
template void NordStageEditorOverlay<VedizurProcessor>::togglePedalNoise();
template void NordStageEditorOverlay<VedizurProcessor>::rebuildQuickPresetList();
template void NordStageEditorOverlay<VedizurProcessor>::openStage4ProgramMenu();
template void NordStageEditorOverlay<VedizurProcessor>::openQuickPresetMenu();
template void NordStageEditorOverlay<VedizurProcessor>::stepStage4Program (int);
template void NordStageEditorOverlay<VedizurProcessor>::stepPreset (int);
template void NordStageEditorOverlay<VedizurProcessor>::selectStage4SlotInCurrentPage (int);
template int NordStageEditorOverlay<VedizurProcessor>::findCurrentStage4ProgramIndex (bool byNameToo) const;
template void NordStageEditorOverlay<VedizurProcessor>::publishPresetBrowse();
template void NordStageEditorOverlay<VedizurProcessor>::openStoreAs();
template void NordStageEditorOverlay<VedizurProcessor>::refreshProgramMemoryPanel();
template void NordStageEditorOverlay<VedizurProcessor>::openStageOverflowMenu();
template void NordStageEditorOverlay<VedizurProcessor>::selectOrToggleSubLayer (int);
template void NordStageEditorOverlay<VedizurProcessor>::lockQuickMixRatiosFromEngineIfUnpinned (int);
template void NordStageEditorOverlay<VedizurProcessor>::applyQuickMixSectionLevel (int, int);
template void NordStageEditorOverlay<VedizurProcessor>::armMidiLearnFor (faithful::Id control, bool alternate);
template void NordStageEditorOverlay<VedizurProcessor>::applyMappedPanelValue (faithful::Id control, float value);
template void NordStageEditorOverlay<VedizurProcessor>::pressMappedPanelControl (faithful::Id control, int mode);
template void NordStageEditorOverlay<VedizurProcessor>::syncMidiLearn();

} // namespace belvarion::nord

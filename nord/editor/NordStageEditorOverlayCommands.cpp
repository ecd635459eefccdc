// The effect target, the panel commands the canvas sends, the studio controls' engine edits, and the entry points of
// the program lists, program memory, MIDI learn and quick mix that the header, the keys and the canvas call.

#include "nord/editor/NordStageEditorOverlay.h"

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
template <typename E> void NordStageEditorOverlay<E>::openStageOverflowMenu() {}

// Control actions of the header and quick mix that build on the panel's control layer.
template <typename E> void NordStageEditorOverlay<E>::selectOrToggleSubLayer (int) { refreshStateFromEngine(); }
template <typename E> void NordStageEditorOverlay<E>::lockQuickMixRatiosFromEngineIfUnpinned (int) {}
template <typename E> void NordStageEditorOverlay<E>::applyQuickMixSectionLevel (int, int) {}

template <typename E>
void NordStageEditorOverlay<E>::armMidiLearnFor (faithful::Id control, bool alternate)
{
    auto* host = BelvarionMidiLearnTarget::findHost (this);
    if (host == nullptr || ! host->isMidiLearnModeActive())
        return;

    for (const auto& pair : panelmap::codes())
        if (pair.second == control)
        {
            const int arg = panelmap::encodeActionArg (pair.first, alternate ? 2 : 1);
            panelmap::Target target;
            const juce::String name = panelmap::decodeActionArg (arg, target) ? panelmap::displayName (target)
                                                                               : juce::String (pair.first);
            host->armMidiLearnActionTarget (BelvarionMidiMapping::actionNordPanel, arg, name);
            return;
        }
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
    auto* host = BelvarionMidiLearnTarget::findHost (this);
    const bool active = host != nullptr && host->isMidiLearnModeActive();
    if (canvas.learnMode != active)
    {
        canvas.learnMode = active;
        canvas.repaint();
    }
    setLedButtonActive (midiLearnButton, active, true);
    if (host != nullptr)
    {
        const int serial = (int) host->getMidiLearnMappedSerial();
        if (serial != lastLearnSerial)
        {
            lastLearnSerial = serial;
            canvas.learnText = host->getMidiLearnMappedText();
            canvas.learnConfirmed = true;
            canvas.repaint();
        }
    }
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

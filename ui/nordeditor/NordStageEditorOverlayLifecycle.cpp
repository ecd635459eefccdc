// The overlay's lifecycle: initial section, host-parameter attachments, the 15 Hz tick, keys, the piano picture,
// Full Nord and detaching from the engine.

#include "ui/nordeditor/NordStageEditorOverlay.h"

#include "ui/nordeditor/NordOverlayControls.h"

#include "engine/state/NordPanelParameter.h"

#include "nord/engines/NordLayerInstance.h"
#include "model/PanelMap.h"

namespace belvarion::nord
{

// Chooses the section and layers to show first. A program session is read from its active scene;
// without one, the live channels decide. In both cases the choice ends in the canvas's focus and
// sub-layer fields, so drawing and controls agree.
template <typename E>
void NordStageEditorOverlay<E>::determineInitialSection()
{
    organLayer = pianoLayer = synthLayer = 0;

    if (hasProgramSession())
    {
        const auto& p = processor.nordSession.program;
        // Any scene number other than zero reads as the second scene, which keeps the index within
        // the two-entry arrays.
        const int scene = p.activeScene != 0 ? 1 : 0;
        const bool oA = p.organ.layers[0].on[scene], oB = p.organ.layers[1].on[scene];
        const bool pA = p.piano.layers[0].on[scene], pB = p.piano.layers[1].on[scene];
        const bool sA = p.synth.layers[0].on[scene], sB = p.synth.layers[1].on[scene], sC = p.synth.layers[2].on[scene];

        // The first layer that is on wins: with only B on the result is 1, with A and B on it is
        // 0. If none is on, the zero set at the start stays.
        if (oA || oB) organLayer = oA ? 0 : 1;
        if (pA || pB) pianoLayer = pA ? 0 : 1;
        if (sA || sB || sC) synthLayer = sA ? 0 : sB ? 1 : 2;
        // Piano goes before synth and synth before organ; a program with every layer off opens on
        // the piano, section 1.
        currentSection = (pA || pB) ? 1 : (sA || sB || sC) ? 2 : (oA || oB) ? 0 : 1;
    }
    else
    {
        // A channel outside 0 to 13 counts as off. A missing parameter does not silence a layer:
        // without an on switch it counts as on, without a mute switch as not muted.
        const auto layerOn = [this] (int kind, int index)
        {
            const int layer = processor.resolveStandaloneNordSectionChannel (channel, kind, index);
            if (! juce::isPositiveAndBelow (layer, 14))
                return false;
            const auto& L = processor.layers[(size_t) layer];
            const bool on = L.on == nullptr || L.on->get();
            const bool muted = L.mute != nullptr && L.mute->get();
            return on && ! muted;
        };

        // Layer B is chosen only when A is off and B is on; if both are off, the view stays on A.
        organLayer = (! layerOn (0, 0) && layerOn (0, 1)) ? 1 : 0;
        pianoLayer = (! layerOn (1, 0) && layerOn (1, 1)) ? 1 : 0;
        synthLayer = 0;
        for (int i = 0; i < 3; ++i)
            if (processor.isEffectiveNordSubLayerActive (channel, 2, i)) { synthLayer = i; break; }

        currentSection = 1;
        if (juce::isPositiveAndBelow (channel, 14))
        {
            // The acquire load pairs with a release store by whoever publishes the instance, so
            // its contents are visible before getKind() reads them. The organ flags are looked at
            // only when the channel has no instance.
            if (auto* instance = processor.layerNordInstance[(size_t) channel].load (std::memory_order_acquire))
                currentSection = instance->getKind() == NordLayerInstance::synth ? 2 : 1;
            else if (processor.solmeaOrgan[(size_t) channel].load() || processor.nordOrganLayer[(size_t) channel].load())
                currentSection = 0;
        }
    }

    // The focus is written and the canvas repainted only on a real change; the cast relies on the
    // enumerators following the section numbers 0 to 2.
    if (currentSection < 3 && (int) canvas.focus != currentSection)
    {
        canvas.focus = (typename Canvas::SectionFocus) currentSection;
        canvas.repaint();
    }
    canvas.organSub = organLayer > 0 ? 1 : 0;
    canvas.pianoSub = pianoLayer > 0 ? 1 : 0;
    canvas.synthSub = juce::jlimit (0, 2, synthLayer);
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::rebindHostParameterAttachments (int synthChannel, int eqChannel)
{
    // Anything outside the 14 channels becomes -1, the mark for "not bound", so later tests need
    // only compare with zero.
    if (! juce::isPositiveAndBelow (synthChannel, 14)) synthChannel = -1;
    if (! juce::isPositiveAndBelow (eqChannel, 14)) eqChannel = -1;
    const auto [section, sub] = currentFxTargetSecAndSub();

    // The EQ binding is known by channel, section and sub-layer together; when all three are
    // unchanged, the attachments stay as they are and nothing is rebuilt.
    if (eqAttachmentLayer != eqChannel || eqAttachmentSection != section || eqAttachmentSubLayer != sub)
    {
        // The EQ values of the channel being left go back into the program first. This has to
        // happen before the three stored numbers are overwritten, because they still name the old
        // target.
        if (eqAttachmentLayer >= 0 && eqAttachmentSection >= 0 && eqAttachmentSubLayer >= 0 && hasProgramSession())
            processor.syncNordProgramAmpEqFromChannel (eqAttachmentSection, eqAttachmentSubLayer, eqAttachmentLayer);

        // The old attachments go before new ones are made. A new attachment moves its control to
        // the parameter's value at once, and an old one still listening would write that value
        // into the previous channel.
        eqOnAttachment.reset();
        eqBassAttachment.reset();
        eqMidAttachment.reset();
        eqMidFreqAttachment.reset();
        eqTrebleAttachment.reset();
        eqAttachmentLayer = eqChannel;
        eqAttachmentSection = section;
        eqAttachmentSubLayer = sub;
        eqOnButton.setClickingTogglesState (true);

        // With no channel the controls stay unbound; a parameter that is null leaves just its own
        // control without an attachment.
        if (eqChannel >= 0)
        {
            const auto& L = processor.layers[(size_t) eqChannel];
            if (L.nAmpEqOn != nullptr) eqOnAttachment = std::make_unique<juce::ButtonParameterAttachment> (*L.nAmpEqOn, eqOnButton);
            if (L.nAmpBass != nullptr) eqBassAttachment = std::make_unique<juce::SliderParameterAttachment> (*L.nAmpBass, eqBassSlider);
            if (L.nAmpMid != nullptr) eqMidAttachment = std::make_unique<juce::SliderParameterAttachment> (*L.nAmpMid, eqMidSlider);
            if (L.nAmpMidHz != nullptr) eqMidFreqAttachment = std::make_unique<juce::SliderParameterAttachment> (*L.nAmpMidHz, eqMidFreqSlider);
            if (L.nAmpTreble != nullptr) eqTrebleAttachment = std::make_unique<juce::SliderParameterAttachment> (*L.nAmpTreble, eqTrebleSlider);
        }
    }

    // The filter follows the same steps as the EQ, but its key is only the channel and the synth
    // layer, so changing the section alone does not rebuild it.
    if (filterAttachmentLayer != synthChannel || filterAttachmentSubLayer != synthLayer)
    {
        if (filterAttachmentLayer >= 0 && filterAttachmentSubLayer >= 0 && hasProgramSession())
            processor.syncNordProgramSynthFilterFromChannel (filterAttachmentSubLayer, filterAttachmentLayer);

        filterOnAttachment.reset();
        sampleBrightAttachment.reset();
        cutoffAttachment.reset();
        resonanceAttachment.reset();
        envAmountAttachment.reset();
        filterAttachmentLayer = synthChannel;
        filterAttachmentSubLayer = synthLayer;
        filterOnButton.setClickingTogglesState (true);
        sampleBrightButton.setClickingTogglesState (true);

        if (synthChannel >= 0)
        {
            const auto& L = processor.layers[(size_t) synthChannel];
            if (L.nFilterOn != nullptr) filterOnAttachment = std::make_unique<juce::ButtonParameterAttachment> (*L.nFilterOn, filterOnButton);
            if (L.nFilterBright != nullptr) sampleBrightAttachment = std::make_unique<juce::ButtonParameterAttachment> (*L.nFilterBright, sampleBrightButton);
            if (L.nFilterCut != nullptr) cutoffAttachment = std::make_unique<juce::SliderParameterAttachment> (*L.nFilterCut, cutoffSlider);
            if (L.nFilterRes != nullptr) resonanceAttachment = std::make_unique<juce::SliderParameterAttachment> (*L.nFilterRes, resonanceSlider);
            if (L.nFilterEnvAmt != nullptr) envAmountAttachment = std::make_unique<juce::SliderParameterAttachment> (*L.nFilterEnvAmt, envAmountSlider);
        }
    }
}

// Drops the attachments without writing anything back to the program. The numbers return to -1, so
// the next rebind to a real channel sees a change and binds afresh, and does not try to save an
// old target.
template <typename E>
void NordStageEditorOverlay<E>::resetParameterAttachments()
{
    eqOnAttachment.reset();
    eqBassAttachment.reset();
    eqMidAttachment.reset();
    eqMidFreqAttachment.reset();
    eqTrebleAttachment.reset();
    filterOnAttachment.reset();
    sampleBrightAttachment.reset();
    cutoffAttachment.reset();
    resonanceAttachment.reset();
    envAmountAttachment.reset();
    filterAttachmentLayer = filterAttachmentSubLayer = -1;
    eqAttachmentLayer = eqAttachmentSection = eqAttachmentSubLayer = -1;
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::timerCallback()
{
    // The state is refreshed first because the steps after it work from it, the canvas snapshot
    // among them. If the overlay is detached by then, the rest of the tick is skipped.
    refreshStateFromEngine();
    if (detached)
        return;

    if (fullNordMode && programsButton.isVisible())
        programsButton.refreshChip (stage4Programs, programText);

    writePanelParameterPositions();
    syncMidiLearn();
    watchAudition();
}

template <typename E>
void NordStageEditorOverlay<E>::writePanelParameterPositions()
{
    // The host reads the panel's real positions; writing `value` directly keeps the host's own setter (and the panel
    // hook behind it) out of this loop.
    const auto& pairs = panelmap::codes();
    for (auto* parameter : processor.nordPanelParameters)
    {
        if (parameter == nullptr)
            continue;

        // The id stays 0 if the parameter's code is not in the panel map; the position then comes
        // from the canvas's answer for id 0.
        faithful::Id id = 0;
        for (const auto& pair : pairs)
            if (pair.first == parameter->getCode()) { id = pair.second; break; }

        float position = 0.0f;
        // The place in this table is the index into layerLevel, so the order matters: id 39 is
        // third and reads layerLevel[2]. A level of 127 gives 1.0.
        static const faithful::Id faders[] = { 9, 10, 39, 40, 91, 92, 93 };
        bool fader = false;
        for (int k = 0; k < 7; ++k)
            if (id == faders[k])
            {
                position = (float) canvas.snapshot.layerLevel[(size_t) k] / 127.0f;
                fader = true;
            }
        // Ids 29 to 37 are the nine drawbars, in steps of an eighth: id 31 reads drawbars[2], and
        // a value of 4 gives 0.5. Other ids take the knob position from the canvas.
        if (! fader)
            position = (id >= 29 && id <= 37) ? (float) canvas.snapshot.drawbars[(size_t) (id - 29)] * 0.125f
                                              : canvas.knobNorm (id);
        parameter->value.store (juce::jlimit (0.0f, 1.0f, position));
    }
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::mouseDown (const juce::MouseEvent& e)
{
    // A click on the piano picture steps to another model, forwards normally and backwards with
    // the popup-menu click. The click is used up here even if the processor reports no change;
    // then nothing is refreshed.
    if (currentSection == 1 && ! pianoPhotoArea.isEmpty() && pianoPhotoArea.contains (e.getPosition()))
    {
        const int bank = hasProgramSession()
                             ? processor.nordSession.program.piano.layers[(size_t) juce::jlimit (0, 1, pianoLayer)].category
                             : 0;
        const int step = e.mods.isPopupMenu() ? -1 : +1;
        if (processor.selectNordPianoBankModel (channel, pianoLayer, bank, step, -1))
        {
            refreshStateFromEngine();
            if (onEngineChanged) onEngineChanged();
        }
        return;
    }
    juce::Component::mouseDown (e);
}

template <typename E>
bool NordStageEditorOverlay<E>::keyPressed (const juce::KeyPress& key)
{
    // Escape goes back one level at a time: out of Full Nord first, and only from the studio view
    // does it ask to close, after releasing the notes held by the mouse.
    if (key == juce::KeyPress::escapeKey)
    {
        if (fullNordMode)
            setFullNordMode (false);
        else
        {
            canvas.releaseAllMouseNotes();
            if (onCloseRequest) onCloseRequest();
        }
        return true;
    }

    const int step = key == juce::KeyPress::leftKey ? -1 : key == juce::KeyPress::rightKey ? +1 : 0;
    if (step != 0)
    {
        // An edit still waiting to be stored is flushed before the step, while the program it was
        // made on is still the current one.
        flushPendingLiveStore();
        if (stepsThroughPrograms() && ! stage4Programs.empty())
            stepStage4Program (step);
        else
            stepPreset (step);
        return true;
    }
    return juce::Component::keyPressed (key);
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::setFullNordMode (bool on)
{
    if (fullNordMode == on)
        return;

    // The flag changes before the overlay is moved, since resized() and parentSizeChanged() read
    // it and may run during the move.
    fullNordMode = on;
    fullNordButton.setButtonText (on ? "Console" : "Full Nord");
    fullNordButton.setColour (juce::TextButton::textColourOffId, juce::Colour (on ? 0xfff5f3f4 : 0xffa3a1ad));
    fullNordButton.setTooltip (on ? juce::String ("Sair do Full Nord (Esc)")
                                  : juce::String ("Mostrar so o Nord Stage 4 em tela cheia: tudo se controla nele (Esc volta)"));
    // The whole-instrument view belongs to Full Nord; leaving it always brings back the two-row panel.
    const bool wantTwoRows = ! on;
    if (canvas.twoRowAllowed != wantTwoRows)
    {
        canvas.twoRowAllowed = wantTwoRows;
        // The control under the pointer is forgotten because the panel's arrangement changes and
        // another control may now be there.
        canvas.hoveredId = 0;
        canvas.repaint();
    }
    canvas.releaseAllMouseNotes();
    liftToWindow (on);
    // Called directly because a move that leaves the size unchanged would not trigger it, and the
    // two modes need different layouts even at the same size.
    resized();
    repaint();
}

template <typename E>
void NordStageEditorOverlay<E>::liftToWindow (bool on)
{
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    belvarion::nord::liftToWindow (*this, homeParent, on);
}

template <typename E>
void NordStageEditorOverlay<E>::parentSizeChanged()
{
    // Keeps the lifted overlay as large as its parent when the window is resized; outside Full
    // Nord its bounds are left to others.
    if (fullNordMode && homeParent.get() != nullptr)
        if (auto* parent = getParentComponent())
            setBounds (parent->getLocalBounds());
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::detachFromProcessor()
{
    // A second call does nothing, so detaching may be asked for from more than one place.
    if (detached)
        return;

    // The flag is set before the rest is taken down, so that a check of it, such as the one in
    // timerCallback(), already sees the overlay as detached.
    detached = true;
    stopTimer();
    // The canvas stores an edit still waiting for its LIVE store, releases held notes and stops its own refresh.
    canvas.detach();
    canvas.holdPending = false;
    // Each pedal's timer stops before its state callback is cleared, so no further tick of it
    // comes looking for that callback.
    reverbPedal.stopTimer();
    reverbPedal.getState = nullptr;
    padPedal.stopTimer();
    padPedal.getState = nullptr;
    onCloseRequest = nullptr;
    onImportRequest = nullptr;
    onProgramsChanged = nullptr;
    // The attachments refer to the processor's parameters and have to be gone before those are
    // destroyed. No values are written back at this point.
    resetParameterAttachments();
}

// The product's one engine.
template void NordStageEditorOverlay<VedizurProcessor>::determineInitialSection();
// As in the layout code, the bodies are defined in a .cpp, and these lines create them for the
// engine in use; without one, a call from another translation unit would fail to link.
template void NordStageEditorOverlay<VedizurProcessor>::rebindHostParameterAttachments (int synthChannel, int eqChannel);
template void NordStageEditorOverlay<VedizurProcessor>::resetParameterAttachments();
template void NordStageEditorOverlay<VedizurProcessor>::timerCallback();
template void NordStageEditorOverlay<VedizurProcessor>::writePanelParameterPositions();
template void NordStageEditorOverlay<VedizurProcessor>::mouseDown (const juce::MouseEvent& e);
template bool NordStageEditorOverlay<VedizurProcessor>::keyPressed (const juce::KeyPress& key);
template void NordStageEditorOverlay<VedizurProcessor>::setFullNordMode (bool on);
template void NordStageEditorOverlay<VedizurProcessor>::liftToWindow (bool on);
template void NordStageEditorOverlay<VedizurProcessor>::parentSizeChanged();
template void NordStageEditorOverlay<VedizurProcessor>::detachFromProcessor();

} // namespace belvarion::nord

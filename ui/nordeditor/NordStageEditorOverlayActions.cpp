// The section controls that edit the program directly: the keyboard split and transpose of FX & SPLITS, the synth's
// filter types and envelope knobs, and the organ's percussion, vibrato and rotary switches. Each press reads the
// running program (or the defaults before a session exists), writes the changed values through the engine and
// refreshes the overlay.

#include "ui/nordeditor/NordStageEditorOverlay.h"

#include "ui/nordeditor/NordOverlayValues.h"
#include "ui/nordeditor/NordSplitEdit.h"

#include "nord/engines/NordLayerInstance.h"
#include "nord/synth/maps/NordSynthMaps.h"

namespace belvarion::nord
{

template <typename E>
void NordStageEditorOverlay<E>::installSectionActions()
{
    const auto shiftHeld = [] { return juce::ModifierKeys::getCurrentModifiers().isShiftDown(); };

    const auto pressSplit = [this, shiftHeld] (SplitButton button)
    {
        // Read before the session exists: a first press starts from the default split, not the new program's.
        const auto current = hasProgramSession() ? processor.nordSession.program.split : NordSplitConfig {};
        const auto next = pressSplitButton (current, button, shiftHeld());
        processor.ensureActiveNordProgramForLayer (channel);
        processor.nordSession.program.split = next;
        processor.refreshNordSessionSplitsAndZones();
        refreshStateFromEngine();
    };

    splitOnButton.onClick = [pressSplit] { pressSplit (SplitButton::splitOn); };
    splitLowButton.onClick = [pressSplit] { pressSplit (SplitButton::low); };
    splitMidButton.onClick = [pressSplit] { pressSplit (SplitButton::mid); };
    splitHighButton.onClick = [pressSplit] { pressSplit (SplitButton::high); };
    xfadeButton.onClick = [pressSplit] { pressSplit (SplitButton::crossfade); };

    const auto stepTranspose = [this] (int step)
    {
        const bool session = hasProgramSession();
        const auto& p = processor.nordSession.program;
        const int semitones = steppedTranspose (session && p.transposeOn, session ? (int) p.transpose : 0, step);
        processor.ensureActiveNordProgramForLayer (channel);
        processor.setNordProgramTranspose (channel, semitones != 0, semitones); // re-applies splits and zones
        refreshStateFromEngine();
    };

    transposeDownButton.onClick = [stepTranspose] { stepTranspose (-1); };
    transposeUpButton.onClick = [stepTranspose] { stepTranspose (+1); };

    // Synth filter type: through the host parameter of the layer that plays the sub-layer (the program then copies
    // the layer's whole filter), or straight into the program's record when no layer plays it.
    for (int i = 0; i < 6; ++i)
        filterTypeButtons[(size_t) i].onClick = [this, i]
        {
            if (detached || refreshing)
                return;
            const int layer = processor.resolveStandaloneNordSectionChannel (channel, 2, synthLayer);
            if (layer >= 0)
            {
                if (juce::isPositiveAndBelow (layer, 14))
                    if (auto* type = processor.layers[(size_t) layer].nFilterType)
                    {
                        type->beginChangeGesture();
                        *type = i;
                        type->endChangeGesture();
                    }
                processor.syncNordProgramSynthFilterFromChannel (synthLayer, layer);
            }
            else if (hasProgramSession() && juce::isPositiveAndBelow (synthLayer, 3))
            {
                auto& l = processor.nordSession.program.synth.layers[(size_t) synthLayer];
                l.filterOn = filterOnButton.getToggleState();
                l.filterBright = sampleBrightButton.getToggleState();
                l.filterType = i;
                l.filterCutoff = juce::jlimit (0, 127, roundHalfEven (nordCutoffHzToKnob ((float) cutoffSlider.getValue())));
                l.filterResonance = juce::jlimit (0, 127, roundHalfEven (resonanceSlider.getValue() * 127.0));
                l.filterEnvAmount = juce::jlimit (0, 127, roundHalfEven (envAmountSlider.getValue() * 127.0));
            }
            refreshStateFromEngine();
        };

    // ATTACK, DECAY, RELEASE and OSC CTRL. The unison is what the selected layer plays; voice mode, glide and vibrato
    // are the program's. Before a program exists a stand-alone synth keeps its own: sending zeros would turn a mono
    // lead with glide into a plain poly sound the moment the player touches an envelope knob.
    const auto synthLive = [this]
    {
        if (refreshing || detached)
            return;
        const int unison = resolveCurrentUnison();
        int voiceMode = 0, glide = 0, vibrato = 0;
        if (hasProgramSession())
        {
            const auto& l = processor.nordSession.program.synth.layers[(size_t) juce::jlimit (0, 2, synthLayer)];
            voiceMode = l.voiceMode;
            glide = l.glide;
            vibrato = l.vibratoMode;
        }
        else if (const int layer = processor.resolveStandaloneNordSectionChannel (channel, 2, synthLayer);
                 juce::isPositiveAndBelow (layer, 14))
        {
            auto* instance = processor.layerNordInstance[(size_t) layer].load (std::memory_order_acquire);
            if (instance != nullptr && instance->getKind() == NordLayerInstance::synth)
            {
                voiceMode = instance->getSynthVoiceMode();
                glide = juce::jlimit (0, 127, roundHalfEven (instance->getSynthGlide() * 127.0));
                vibrato = instance->getSynthVibratoMode();
            }
        }
        processor.setNordProgramSynthLiveParams (channel, synthLayer, roundHalfEven (attackSlider.getValue()),
                                                 roundHalfEven (decaySlider.getValue()), roundHalfEven (releaseSlider.getValue()),
                                                 roundHalfEven (oscCtrlSlider.getValue()), unison, voiceMode, glide, vibrato);
        refreshStateFromEngine();
    };
    for (auto* slider : { &attackSlider, &decaySlider, &releaseSlider, &oscCtrlSlider })
        slider->onValueChange = synthLive;

    // Organ percussion: the clicked switch inverted, the others as the program has them.
    const auto pressPercussion = [this] (int which)
    {
        bool sw[4] = {};
        if (hasProgramSession())
        {
            const auto& layer = processor.nordSession.program.organ.layers[organLayer > 0 ? 1 : 0];
            sw[0] = layer.percussionOn;
            sw[1] = layer.percussionThird;
            sw[2] = layer.percussionFast;
            sw[3] = layer.percussionSoft;
            sw[which] = ! sw[which];
        }
        else
        {
            sw[which] = true;
        }
        processor.setNordProgramOrganPerc (channel, organLayer, sw[0], sw[1], sw[2], sw[3]);
        refreshStateFromEngine();
    };

    percOnButton.onClick = [pressPercussion] { pressPercussion (0); };
    percThirdButton.onClick = [pressPercussion] { pressPercussion (1); };
    percFastButton.onClick = [pressPercussion] { pressPercussion (2); };
    percSoftButton.onClick = [pressPercussion] { pressPercussion (3); };

    vibChorusButton.onClick = [this]
    {
        bool on = true;
        int mode = 2;
        if (hasProgramSession())
        {
            const auto& organ = processor.nordSession.program.organ;
            const auto& layer = organ.layers[organLayer > 0 ? 1 : 0];
            on = ! layer.vibratoOn;
            // The setting kept for the layer's model family.
            mode = layer.model == 2 ? (int) organ.farfisaVibratoMode : layer.model == 1 ? 2 * (int) organ.voxVibratoMode
                                                                                      : (int) organ.b3VibratoMode;
        }
        processor.setNordProgramOrganVib (channel, organLayer, on, mode);
        refreshStateFromEngine();
    };

    const auto setRotary = [this] (bool on, bool fast)
    {
        processor.setNordProgramRotary (channel, on, fast, rotaryDriveFromPercent (rotaryDriveSlider.getValue()));
        refreshStateFromEngine();
    };

    rotaryStopButton.onClick = [setRotary] { setRotary (false, false); };
    rotarySlowButton.onClick = [setRotary] { setRotary (true, false); };
    rotaryFastButton.onClick = [setRotary] { setRotary (true, true); };

    rotaryDriveSlider.onValueChange = [this]
    {
        if (refreshing)
            return;
        const bool session = hasProgramSession();
        const auto& organ = processor.nordSession.program.organ;
        processor.setNordProgramRotary (channel, session ? organ.rotaryOn : true, session && organ.rotaryFast,
                                        rotaryDriveFromPercent (rotaryDriveSlider.getValue()));
        refreshStateFromEngine();
    };
}

template <typename E>
int NordStageEditorOverlay<E>::resolveCurrentUnison() const
{
    const bool synth = currentSection == 2;
    const int sub = synth ? juce::jlimit (0, 2, synthLayer) : (pianoLayer > 0 ? 1 : 0);
    const int layer = processor.resolveStandaloneNordSectionChannel (channel, synth ? 2 : 1, sub);
    if (juce::isPositiveAndBelow (layer, 14))
        if (auto* instance = processor.layerNordInstance[(size_t) layer].load (std::memory_order_acquire))
            return juce::jlimit (0, 3, instance->getUnison());
    if (hasProgramSession())
    {
        const auto& p = processor.nordSession.program;
        return juce::jlimit (0, 3, (int) (synth ? p.synth.layers[(size_t) sub].unison : p.piano.layers[(size_t) sub].unison));
    }
    return 0;
}

template <typename E>
void NordStageEditorOverlay<E>::pushHostEditsIntoSession()
{
    if (! hasProgramSession())
        return;
    if (eqAttachmentLayer >= 0 && eqAttachmentSection >= 0 && eqAttachmentSubLayer >= 0)
        processor.syncNordProgramAmpEqFromChannel (eqAttachmentSection, eqAttachmentSubLayer, eqAttachmentLayer);
    if (filterAttachmentLayer >= 0 && filterAttachmentSubLayer >= 0)
        processor.syncNordProgramSynthFilterFromChannel (filterAttachmentSubLayer, filterAttachmentLayer);
}

template <typename E>
void NordStageEditorOverlay<E>::applyPanelKnob (typename Canvas::PanelKnob knob, float delta)
{
    using K = typename Canvas::PanelKnob;
    // The EQ knobs move the studio sliders with a synchronous notification, so the slider's own action (and the host
    // attachment when the layer is bound) carries the change: one path for mouse, panel and host.
    const auto moveGain = [delta] (juce::Slider& s)
    {
        s.setValue (turnEqGain (s.getValue(), delta, s.getMinimum(), s.getMaximum()), juce::sendNotificationSync);
    };
    switch (knob)
    {
        case K::EqBass: moveGain (eqBassSlider); return;
        case K::EqMid: moveGain (eqMidSlider); return;
        case K::EqTreble: moveGain (eqTrebleSlider); return;
        case K::EqMidFreq: eqMidFreqSlider.setValue (turnEqMidFrequency (eqMidFreqSlider.getValue(), delta), juce::sendNotificationSync); return;
        case K::Glide:
        {
            if (! hasProgramSession())
                return;
            const auto& l = processor.nordSession.program.synth.layers[(size_t) juce::jlimit (0, 2, synthLayer)];
            processor.setNordProgramSynthLiveParams (channel, synthLayer, l.ampEnvAttack, l.ampEnvDecay, l.ampEnvRelease,
                                                     l.oscControl, l.unison, l.voiceMode, turnGlide (l.glide, delta),
                                                     l.vibratoMode);
            refreshStateFromEngine();
            return;
        }
        default: return;
    }
}

// The product's one engine.
template void NordStageEditorOverlay<VedizurProcessor>::installSectionActions();
template int NordStageEditorOverlay<VedizurProcessor>::resolveCurrentUnison() const;
template void NordStageEditorOverlay<VedizurProcessor>::pushHostEditsIntoSession();
template void NordStageEditorOverlay<VedizurProcessor>::applyPanelKnob (Canvas::PanelKnob knob, float delta);

} // namespace belvarion::nord

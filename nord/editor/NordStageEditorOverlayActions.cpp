// The section controls that edit the program directly: the keyboard split and transpose of FX & SPLITS, and the
// organ's percussion, vibrato and rotary switches. Each press reads the running program (or the defaults before a
// session exists), writes the changed values through the engine and refreshes the overlay.

#include "nord/editor/NordStageEditorOverlay.h"

#include "nord/editor/NordOverlayValues.h"
#include "nord/editor/NordSplitEdit.h"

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
template void NordStageEditorOverlay<VedizurProcessor>::applyPanelKnob (Canvas::PanelKnob knob, float delta);

} // namespace belvarion::nord

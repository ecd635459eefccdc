// The mirror: one pass that reads the engine, writes it into the studio controls and hands the canvas its snapshot.
// It keeps no copy of the sound; controls are written without notification while `refreshing` is set, so nothing
// echoes back into the engine.

#include "ui/nordeditor/NordStageEditorOverlay.h"

#include "ui/nordeditor/NordOverlayValues.h"
#include "ui/nordeditor/NordQuickMixSession.h"

#include "engine/content/TimbreLibrary.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/formats/NordSplit.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"
#include "nord/synth/NordFirmwareWaves.h"
#include "nord/synth/maps/NordSynthCatalogue.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <cmath>

namespace belvarion::nord
{

namespace
{
    // Indexed by the organ model, which buildDisplaySnapshot clamps to 0..5 first. The table
    // therefore needs exactly one entry for each of those six values, in model order.
    const char* const kOrgNames[] = { "B3", "Vox", "Farfisa", "Pipe 1", "Pipe 2", "B3 Bass" };

    // The two escaped bytes are the UTF-8 form of a middle dot. Going through fromUTF8 keeps the
    // separator independent of the encoding the source is compiled with.
    juce::String dot() { return juce::String::fromUTF8 ("  \xc2\xb7  "); }

    /** A slider the user holds keeps its value; any other takes the engine's, silently. */
    void setSliderQuietly (juce::Slider& s, double value)
    {
        // Two tests, because a thumb can count as being dragged when the mouse button state alone
        // does not show it. Returning here means a refresh in the middle of a gesture cannot pull
        // the thumb back to an older engine value.
        if (s.isMouseButtonDown() || s.getThumbBeingDragged() >= 0)
            return;
        // An unchanged value is not written again, so a pass in which nothing moved leaves the
        // slider alone.
        if (s.getValue() != value)
            s.setValue (value, juce::dontSendNotification);
    }
}

//==============================================================================
template <typename E>
juce::String NordStageEditorOverlay<E>::formatSplitNoteName (int note)
{
    // The full qualification matters: inside this member the bare name finds the member itself,
    // and the call would recurse without end instead of reaching the free function.
    return belvarion::nord::formatSplitNoteName (note);
}

// Forwards to the free function, qualified for the same reason as above. The Hz readouts in the
// snapshot's synth line go through here.
template <typename E>
juce::String NordStageEditorOverlay<E>::formatHzValue (double value)
{
    return belvarion::nord::formatHzValue (value);
}

// Same forwarding as the two formatters above, again with the namespace spelled out to avoid
// calling itself.
template <typename E>
juce::String NordStageEditorOverlay<E>::formatDbValue (double value)
{
    return belvarion::nord::formatDbValue (value);
}

// The order inside is deliberate: pick the section, rebind the host attachments, publish the
// selected sub-layers to the canvas, then build the snapshot, and only then decide what to
// repaint. Later steps read what earlier ones left in members and controls.
template <typename E>
void NordStageEditorOverlay<E>::refreshStateFromEngine()
{
    // A detached overlay returns before touching the processor, the controls or the `refreshing`
    // flag.
    if (detached)
        return;

    // The studio's recording state shows on the camera button.
    if (auto* nav = dynamic_cast<juce::Button*> (studioNavButton.get()); nav != nullptr && camButton.isVisible())
    {
        // The recording state travels as a property on the navigation button. A button that never
        // had the property set reads as not recording.
        const bool recording = (bool) nav->getProperties().getWithDefault ("recording", false);
        if (recording != camButton.getToggleState())
        {
            // The toggle state doubles as the memory of what was last shown, so state and caption
            // must change together; the caption is only rewritten when the state flips.
            camButton.setToggleState (recording, juce::dontSendNotification);
            camButton.setButtonText (recording ? juce::String::fromUTF8 ("\xe2\x97\x8f Gravando") : juce::String ("SolmeaCam"));
        }
    }

    // A physical expression pedal moves the on-screen bar too; the engine stores the last controller 11 atomically.
    if (pedalBar.isVisible() && ! pedalBar.isMouseButtonDown())
    {
        // Relaxed order is enough because this one number stands alone and no other data is read
        // on the strength of it. The clamp keeps the bar within the controller range 0..127.
        const int cc11 = juce::jlimit (0, 127, processor.nordSessionControlPedal.load (std::memory_order_relaxed));
        if (cc11 != pedalBar.value)
        {
            pedalBar.value = cc11;
            pedalBar.repaint();
        }
    }

    // The earlier value is kept and put back at the end instead of writing false, so a refresh
    // that runs while the flag is already set does not clear it for the outer caller. An early
    // return added below this point would have to restore it too.
    const bool wasRefreshing = refreshing;
    refreshing = true;

    // Without a session the section follows what the channel plays, until the user picks one.
    if (! hasProgramSession() && ! sectionChosenByUser && juce::isPositiveAndBelow (channel, 14))
        if (auto* instance = processor.layerNordInstance[(size_t) channel].load (std::memory_order_acquire))
        {
            // Only two outcomes: a synth instance selects section 2, and an instance of any other
            // kind selects section 1. An empty slot never gets here, so the section stays as it
            // was.
            const int wanted = instance->getKind() == NordLayerInstance::synth ? 2 : 1;
            if (wanted != currentSection)
            {
                currentSection = wanted;
                // The canvas holds its own focus beside currentSection. It is compared separately,
                // because the two can already agree when only the editor's section was behind.
                if ((int) canvas.focus != wanted)
                {
                    canvas.focus = (typename Canvas::SectionFocus) wanted;
                    canvas.repaint();
                }
                // The preset list and the layout are redone only after currentSection has its new
                // value, and only when it really changed, which keeps this work out of an ordinary
                // pass.
                rebuildQuickPresetList();
                resized();
            }
        }

    // The effect target is a pair of section and sub-layer, which may differ from the synth layer
    // being edited; hence two separately resolved channels. Rebinding comes before the snapshot,
    // since the snapshot uses filterAttachmentLayer and eqAttachmentLayer to choose its sources
    // and reads the sliders back.
    const auto target = currentFxTargetSecAndSub();
    rebindHostParameterAttachments (processor.resolveStandaloneNordSectionChannel (channel, 2, synthLayer),
                                    processor.resolveStandaloneNordSectionChannel (channel, target.first, target.second));

    // Organ and piano have two sub-layers, so any positive index means the second one; the synth
    // has three and is clamped to 0..2.
    canvas.organSub = organLayer > 0 ? 1 : 0;
    canvas.pianoSub = pianoLayer > 0 ? 1 : 0;
    canvas.synthSub = juce::jlimit (0, 2, synthLayer);

    // Voice counts are published by the rendering threads as single atomic words: read them, never walk voices.
    int voices = 0;
    // Null slots add nothing. The total covers all 14 slots, not just the channel this editor
    // shows.
    for (size_t i = 0; i < 14; ++i)
        if (auto* instance = processor.layerNordInstance[i].load (std::memory_order_acquire))
            voices += instance->getActiveVoices();
    activeVoiceCount = voices;

    for (int i = 0; i < 4; ++i)
        setLedButtonActive (sectionButtons[(size_t) i], currentSection == i, true);

    // Cleared first because buildDisplaySnapshot assigns it only when there is no session. Without
    // this line a notice raised earlier would survive the loading of a program.
    nothingLoaded = false;
    const auto snapshot = buildDisplaySnapshot();
    const bool changed = canvas.updateDisplaySnapshot (snapshot);

    // The notice is placed again only when its wanted visibility differs from the actual one, so
    // it costs nothing in a steady state.
    if (nothingLoaded != nothingLoadedNotice.isVisible())
        placeNothingLoadedNotice();

    // A changed snapshot or a hidden canvas repaints the whole overlay. Otherwise the canvas
    // picture is still valid and only the area around it is repainted.
    if (changed || ! canvas.isVisible())
        repaint();
    else if (! getLocalBounds().isEmpty())
    {
        // Subtracting the canvas leaves only the strips around it. A canvas in the middle of the
        // overlay, for example, leaves pieces above, below, left and right, and each gets its own
        // repaint.
        juce::RectangleList<int> outside (getLocalBounds());
        outside.subtract (canvas.getBounds());
        for (const auto& r : outside)
            repaint (r);
    }

    refreshing = wasRefreshing;
}

// More than a getter: while it fills the snapshot it also writes sliders, LEDs, captions and
// members such as programText, pianoText and nothingLoaded. It relies on the caller having set
// `refreshing`. Sources are layered from weak to strong: defaults, then the program or the
// channel's layers, then running instances, and last the controls read back.
template <typename E>
typename NordStageEditorOverlay<E>::Canvas::DisplaySnapshot NordStageEditorOverlay<E>::buildDisplaySnapshot()
{
    // What the panel shows before the engine says anything else.
    typename Canvas::DisplaySnapshot s;
    s.location = "A:11";
    s.programName = "Nord Stage 4";
    s.organText = "B3 Organ";
    s.pianoName = "Zezer Irero";
    s.synthName = "Warm Pad";
    s.synthInfo = "SAMPLE" + dot() + "LP24";
    s.layerOn = { false, false, true, false, false, false, false };
    s.layerLevel = { 100, 100, 100, 100, 100, 100, 100 };
    // Without a session no later step writes the drawbars, the rotary state or the vibrato mode,
    // so these starting values are what the panel then shows.
    s.drawbars = { 8, 8, 8, 0, 0, 0, 0, 0, 0 };
    s.rotaryOn = true;
    s.kbTouch = 1;
    s.stringResonance = true;
    s.synthKnobs = { 0.8f, 0.0f, 0.0f, 0.0f, 0.02f, 0.55f, 0.3f };
    s.split = NordSplitConfig();
    // Zones are replaced by the program's in a session; without one all seven layers keep the
    // value 5.
    s.kbZone = { 5, 5, 5, 5, 5, 5, 5 };
    s.vibratoChorusMode = 2;
    s.filterOn = true;
    s.filterType = 1;
    s.fxTargetSection = 1;

    const bool narrow = isNarrowForText (getWidth());
    const bool session = hasProgramSession();
    const auto& nordSession = processor.nordSession;
    // The two tables translate the flat layer index used by layerOn, layerLevel and kbZone into
    // section and sub-layer. Indices 0 and 1 are organ, 2 and 3 piano, 4 to 6 synth; k = 5 gives
    // kind 2, sub 1, the second synth layer.
    static const int kinds[7] = { 0, 0, 1, 1, 2, 2, 2 }, subs[7] = { 0, 1, 0, 1, 0, 1, 2 };

    const auto layerName = [this] (int layer)
    {
        // An unresolved channel arrives here as a negative number and yields an empty name, so
        // callers can test the name alone.
        if (! juce::isPositiveAndBelow (layer, 14))
            return juce::String();
        // The lock is held just long enough to return the string by value; the caller then works
        // on its own String object outside the lock.
        const juce::ScopedLock sl (processor.namesLock);
        return processor.layers[(size_t) layer].timbre;
    };
    const auto instanceOf = [this] (int layer) -> NordLayerInstance*
    {
        // Acquire order makes sure that whatever was written to the instance before its pointer
        // was stored with release order is visible here. The result is null for an empty slot as
        // well as for a channel out of range, so every use below checks it.
        return juce::isPositiveAndBelow (layer, 14) ? processor.layerNordInstance[(size_t) layer].load (std::memory_order_acquire)
                                                    : nullptr;
    };

    for (int k = 0; k < 7; ++k)
    {
        s.layerOn[(size_t) k] = processor.isEffectiveNordSubLayerActive (channel, kinds[k], subs[k]);
        s.layerLevel[(size_t) k] = processor.getEffectiveNordSubLayerLevel (channel, kinds[k], subs[k]);
    }

    // A negative result means no stand-alone layer serves that section for this channel; the tests
    // for >= 0 further down depend on that.
    const int pianoChannel = processor.resolveStandaloneNordSectionChannel (channel, 1, pianoLayer);
    const int synthChannel = processor.resolveStandaloneNordSectionChannel (channel, 2, synthLayer);
    // Synth layers start at index 4 in the flat numbering, so synth layer 2 is slot 6.
    const int selectedSynthSlot = 4 + juce::jlimit (0, 2, synthLayer);

    // The continuous pad of the host stands in for synth A when nothing else plays it.
    const auto externalPadName = [&]() -> juce::String
    {
        // The host pad can only stand in for the first synth layer. An empty string from this
        // helper means "no host pad", whatever the reason.
        if (synthLayer != 0)
            return {};
        // A session that maps its own layer to slot 4, or that was loaded from a program, already
        // has a synth sound of its own, so the host pad is not named.
        if (session && (nordSession.sectionLayers[4] >= 0 || nordSession.loadedFromProgram))
            return {};
        if (processor.resolveStandaloneNordSectionChannel (channel, 2, 0) >= 0)
            return {};
        const auto bridge = processor.hostHooks.externalPadBridge();
        // The bridge's members are callables that may be unset. Each is tested before it is
        // called, and the pad must also report itself active at this moment.
        if (! bridge.padActive || ! bridge.padActive() || ! bridge.padLabel)
            return {};
        return bridge.padLabel();
    };
    const auto externalPadInfo = [&]
    {
        // Reads s.layerOn by reference at call time, so it must be called after the loop above has
        // filled in the real layer states; earlier it would report the defaults.
        return juce::String (s.layerOn[(size_t) selectedSynthSlot] ? "PAD WORSHIP EXTERNO" : "PAD EXTERNO (MUTE)");
    };

    int pianoType = 0;
    // Both pointers refer into the session's program and stay null without a session. Code further
    // down may dereference them only behind a `session` test.
    const NordSynthLayerState* programSynth = nullptr;
    const NordPianoLayerState* programPiano = nullptr;

    if (session)
    {
        const auto& p = nordSession.program;
        const int index = findCurrentStage4ProgramIndex (false);
        if (index >= 0)
            s.location = stage4Programs[(size_t) index].location;
        else
        {
            // The program is not in the current list, so its own stored location is shown instead.
            s.location = storedProgramLocation();
        }
        s.programName = p.name.isNotEmpty() ? p.name : juce::String ("Nord Stage 4");
        s.scene = p.activeScene;
        s.masterClockBpm = p.masterClockBpm;
        s.split = p.split;

        for (int k = 0; k < 7; ++k)
            s.kbZone[(size_t) k] = kinds[k] == 0 ? p.organ.layers[subs[k]].kbZone
                                 : kinds[k] == 1 ? p.piano.layers[subs[k]].kbZone
                                                 : p.synth.layers[subs[k]].kbZone;

        // Organ.
        const auto& organ = p.organ.layers[(size_t) juce::jlimit (0, 1, organLayer)];
        // Collects the nine positions as plain digits for the organ line: drawbars 8, 8, 8 and six
        // zeros on model 0 give "B3 888000000".
        juce::String bars;
        for (int d = 0; d < 9; ++d)
        {
            s.drawbars[(size_t) d] = organ.drawbars[d];
            bars << juce::String (organ.drawbars[d]);
        }
        // The clamp is what makes the lookup in kOrgNames below valid for any stored model number.
        s.organModel = juce::jlimit (0, 5, organ.model);
        s.vibratoChorusOn = organ.vibratoOn;
        s.percussionOn = organ.percussionOn;
        s.percussionThird = organ.percussionThird;
        s.percussionFast = organ.percussionFast;
        s.percussionSoft = organ.percussionSoft;
        s.rotaryOn = p.organ.rotaryOn;
        s.rotaryFast = p.organ.rotaryFast;
        s.rotaryStopMode = p.organ.rotaryStopMode;
        s.rotaryDrive = p.organ.rotaryDrive;
        s.synthKbHold = p.synth.kbHold;
        // One display field serves three organ models with different mode counts. Model 1 has
        // modes 0..2, which are spread to 0, 2 and 4; model 2 uses 0..3 directly; the other models
        // take the B3 mode as stored.
        s.vibratoChorusMode = s.organModel == 1 ? juce::jlimit (0, 2, p.organ.voxVibratoMode) * 2
                  : s.organModel == 2 ? juce::jlimit (0, 3, p.organ.farfisaVibratoMode)
                                      : p.organ.b3VibratoMode;
        s.organOctave = organ.octaveShift;
        s.transpose = p.transpose;
        s.transposeOn = p.transposeOn;
        s.organText = juce::String (kOrgNames[s.organModel]) + " " + bars;

        // Piano: the catalogue's name, or the missing piano with the one that plays in its place.
        const auto& piano = p.piano.layers[(size_t) juce::jlimit (0, 1, pianoLayer)];
        programPiano = &piano;
        pianoType = juce::jlimit (0, 5, piano.category);
        s.pianoType = pianoType;
        s.pianoOctave = piano.octaveShift;
        if (processor.nordResolver != nullptr)
        {
            const auto& resolver = *processor.nordResolver;
            const auto name = resolver.resolvePianoDisplayName (piano.pianoHash, pianoType);
            if (name.isNotEmpty())
            {
                s.pianoName = name;
                pianoText = name;
            }
            if (const auto standIn = resolver.findPianoStandIn (piano.pianoHash, pianoType))
            {
                s.pianoName = standIn->missingName;
                s.pianoMissing = true;
                s.pianoStandIn = standIn->standInName;
                if (standIn->standInName.isNotEmpty())
                    pianoText = standIn->standInName;
            }
        }

        // Synth.
        const auto& synth = p.synth.layers[(size_t) juce::jlimit (0, 2, synthLayer)];
        programSynth = &synth;
        s.synthOctave = synth.octaveShift;
        // Collapses the oscillator banks to the four engine buttons: 0 for samples, 1 for bank 1,
        // 2 for bank 4, and 3 for the rest. Both FM banks, 2 and 3, therefore light the same
        // button.
        s.synthOscMode = ! synth.useOscillator ? 0 : synth.oscBank == 1 ? 1 : synth.oscBank == 4 ? 2 : 3;
        s.vibratoMode = synth.vibratoMode;
        s.voiceMode = synth.voiceMode;
        s.synthUnison = synth.unison;
        s.glide = (float) synth.glide / 127.0f;

        // What the synth line names: a stand-alone layer, the host's pad, or the program's own sound.
        const int mapped = nordSession.sectionLayers[(size_t) selectedSynthSlot];
        // The host is asked only if the session maps no layer to this slot and no stand-alone
        // synth channel exists. That gives the order below: stand-alone layer, host pad, then the
        // program's oscillator or sample.
        const auto padName = mapped < 0 && synthChannel < 0 ? externalPadName() : juce::String();
        if (mapped < 0 && synthChannel >= 0)
        {
            if (const auto name = layerName (synthChannel); name.isNotEmpty())
                s.synthName = VedizurTimbreLibrary::prettyLabel (name);
            s.synthInfo = "MIXER PAD";
        }
        else if (mapped < 0 && padName.isNotEmpty())
        {
            s.synthName = padName;
            s.synthInfo = externalPadInfo();
        }
        else if (synth.useOscillator)
        {
            const int type = juce::jlimit (0, 4, (int) synth.oscBank);
            static const char* const kOscNames[] = { "Sample", "Analog", "FM-H", "FM-I", "Wave" };
            // Bank 4, and bank 1 with type 6 from wave 2 upwards, depend on the firmware waves. If
            // these are not loaded, the line is marked "aprox." to tell the player the sound is an
            // approximation.
            const bool needsWaves = synth.oscBank == 4 || (synth.oscBank == 1 && synth.oscType == 6 && synth.oscWave >= 2);
            const bool wavesLoaded = NordFirmwareWaves::slot().load (std::memory_order_acquire) != nullptr;
            s.synthName = nordOscWaveName (synth.oscBank, synth.oscType, synth.oscWave);
            s.synthInfo = juce::String (kOscNames[type]) + (needsWaves && ! wavesLoaded ? " aprox." : "") + dot()
                        + formatHzValue (cutoffSlider.getValue());
        }
        else
        {
            if (processor.nordResolver != nullptr)
                s.synthName = processor.nordResolver->resolveSampleDisplayName (synth.sampleHash, synth.sampleId);
            s.synthInfo = "SAMPLE" + dot() + formatHzValue (cutoffSlider.getValue());
        }

        s.fx = readCurrentTargetFx();
        programText = s.programName;

        sceneButton.setButtonText (p.activeScene == 1 ? "Scene II" : "Scene I");
        setLedButtonActive (sceneButton, p.activeScene == 1, true);
        // Must follow the loop that fills s.layerOn, because the buttons take their on state from
        // the snapshot.
        styleLayerButtons (s, narrow);

        for (int m = 0; m < 6; ++m)
            setLedButtonActive (organModelButtons[(size_t) m], s.organModel == m, true);
        for (int d = 0; d < 9; ++d)
            setSliderQuietly (drawbarSliders[(size_t) d], organ.drawbars[d]);
        setLedButtonActive (percOnButton, s.percussionOn, true);
        // The last argument is availability: these three options keep showing their stored state
        // but follow the main percussion switch, as the split points below follow splitOnButton.
        setLedButtonActive (percThirdButton, s.percussionThird, s.percussionOn);
        setLedButtonActive (percFastButton, s.percussionFast, s.percussionOn);
        setLedButtonActive (percSoftButton, s.percussionSoft, s.percussionOn);
        setLedButtonActive (vibChorusButton, s.vibratoChorusOn, true);
        // The three conditions exclude each other, so exactly one rotary button is lit. With the
        // rotary off, a stored fast flag is ignored and only Stop lights.
        setLedButtonActive (rotaryStopButton, ! s.rotaryOn, true);
        setLedButtonActive (rotarySlowButton, s.rotaryOn && ! s.rotaryFast, true);
        setLedButtonActive (rotaryFastButton, s.rotaryOn && s.rotaryFast, true);
        // Stored amounts run 0..127 and the slider shows percent: 127 / 1.27 = 100, and 64 gives
        // about 50.4. The effect amounts below use the same factor.
        setSliderQuietly (rotaryDriveSlider, s.rotaryDrive / 1.27);

        for (int m = 0; m < 4; ++m)
            setLedButtonActive (synthEngineButtons[(size_t) m], s.synthOscMode == m, true);
        setSliderQuietly (attackSlider, synth.ampEnvAttack);
        setSliderQuietly (decaySlider, synth.ampEnvDecay);
        setSliderQuietly (releaseSlider, synth.ampEnvRelease);
        setSliderQuietly (oscCtrlSlider, synth.oscControl);

        const auto& sp = p.split;
        const auto pointText = [narrow] (const char* name, int position)
        {
            // A narrow layout shows only the name of the point; otherwise the note is added after
            // a dot.
            return narrow ? juce::String (name)
                          : juce::String (name) + juce::String::fromUTF8 (" \xc2\xb7 ") + formatSplitNoteName (splitMidiNote (position));
        };
        splitLowButton.setButtonText (pointText ("LOW", sp.lowPosition));
        splitMidButton.setButtonText (pointText ("MID", sp.midPosition));
        splitHighButton.setButtonText (pointText ("HIGH", sp.highPosition));
        setLedButtonActive (splitOnButton, sp.on, true);
        setLedButtonActive (splitLowButton, sp.lowOn, sp.on);
        setLedButtonActive (splitMidButton, sp.midOn, sp.on);
        setLedButtonActive (splitHighButton, sp.highOn, sp.on);
        // The crossfade has no switch of its own here: any middle width above zero counts as on.
        setLedButtonActive (xfadeButton, sp.midWidth > 0, sp.on);

        splitText = sp.on ? "SPLITS ATIVOS" : "FULL KEYBOARD";
        // A transpose of zero is not mentioned even when it is switched on. Positive values get an
        // explicit plus, so 3 reads "+3", while negative numbers bring their own sign.
        if (p.transposeOn && p.transpose != 0)
            splitText << dot() << "TRANSPOSE " << (p.transpose > 0 ? "+" : "") << juce::String (p.transpose);

        for (int m = 0; m < 6; ++m)
            setLedButtonActive (pianoCategoryButtons[(size_t) m], pianoType == m, true);
    }
    else
    {
        s.location = "LIVE";
        const int organ = processor.resolveStandaloneNordSectionChannel (channel, 0, organLayer);
        // No range test is needed for the organ channel, since layerName answers an unresolved one
        // with an empty string and the default text then stays.
        if (const auto name = layerName (organ); name.isNotEmpty())
            s.organText = VedizurTimbreLibrary::prettyLabel (name);

        if (const auto name = layerName (pianoChannel); pianoChannel >= 0 && name.isNotEmpty())
        {
            s.pianoName = VedizurTimbreLibrary::prettyLabel (name);
            programText = s.pianoName;
        }

        const auto padName = externalPadName();
        if (const auto name = layerName (synthChannel); synthChannel >= 0 && name.isNotEmpty())
        {
            s.synthName = VedizurTimbreLibrary::prettyLabel (name);
            s.synthInfo = "PAD / SYNTH ATIVO";
            // The title follows the piano by default. The synth takes it over when there is no
            // piano channel or when the synth section is open.
            if (pianoChannel < 0 || currentSection == 2)
                programText = s.synthName;
        }
        else if (padName.isNotEmpty())
        {
            s.synthName = padName;
            s.synthInfo = externalPadInfo();
            if (currentSection == 2 && pianoChannel < 0)
                programText = s.synthName;
        }

        // Empty means no host pad, and in all 14 slots neither a timbre name nor an instance. Both
        // are checked because either alone counts as something loaded; the loop stops at the first
        // hit.
        bool empty = padName.isEmpty();
        for (int layer = 0; layer < 14 && empty; ++layer)
            empty = layerName (layer).isEmpty() && instanceOf (layer) == nullptr;

        nothingLoaded = empty;

        // An empty engine shows what it plays: nothing. The instrument names no program, organ, piano or pad and
        // lights no layer, so that nothing on the page reads as loaded; the notice over it says where a sound comes
        // from.
        if (empty)
        {
            s.programName = s.organText = s.pianoName = s.synthName = s.synthInfo = {};
            // Has to happen before styleLayerButtons below, otherwise the buttons would still
            // light from the earlier layer states.
            s.layerOn.fill (false);
            programText = {};
        }

        s.fx = readCurrentTargetFx();
        styleLayerButtons (s, narrow);
    }

    // Effect units of the effect target.
    fxButtons[0].setButtonText (narrow ? juce::String ("FX 1") : "FX1 " + juce::String (NordLayerFxState::fx1TypeShortName (s.fx.mod1Type)));
    fxButtons[1].setButtonText (narrow ? juce::String ("FX 2") : "FX2 " + juce::String (NordLayerFxState::fx2TypeShortName (s.fx.mod2Type)));
    // Both arrays use the order of fxButtons and fxAmountSliders: the two modulation units,
    // compressor, delay, reverb. A change in one order has to be made in all four.
    const bool unitOn[5] = { s.fx.mod1On, s.fx.mod2On, s.fx.compOn, s.fx.delayOn, s.fx.reverbOn };
    const int unitAmount[5] = { s.fx.mod1Amount, s.fx.mod2Amount, s.fx.compAmount, s.fx.delayMix, s.fx.reverbAmount };
    for (int i = 0; i < 5; ++i)
    {
        setLedButtonActive (fxButtons[(size_t) i], unitOn[i], true);
        setSliderQuietly (fxAmountSliders[(size_t) i], unitAmount[i] / 1.27);
    }

    // Piano engine: the piano that really plays on this channel wins over what the program stores.
    auto* pianoInstance = instanceOf (pianoChannel);
    if (pianoInstance != nullptr && pianoInstance->getKind() == NordLayerInstance::piano)
    {
        const auto* bank = pianoInstance->getCreatedPianoBank();
        // A bank can exist before its content is there, so it must be loaded and have both zones
        // and strokes before its name and type are used. Until then the values set above stay.
        if (bank != nullptr && bank->loaded && ! bank->zones.empty() && ! bank->strokes.empty())
        {
            const auto name = bank->name.isNotEmpty() ? bank->name : pianoInstance->getDisplayName();
            // In a session the category stays the one the program stores; only without a session
            // is it taken from the bank that plays.
            if (! session)
            {
                // The piano names the page unless the synth section is open and a synth channel
                // exists, in which case the synth's name is kept.
                if (! (currentSection == 2 && synthChannel >= 0))
                    programText = name;
                pianoType = juce::jlimit (0, 5, bank->pianoType());
                s.pianoType = pianoType;
            }
            if (! s.pianoMissing)
                s.pianoName = name;
            pianoText = name;
            if (currentSection == 1)
            {
                juce::StringArray parts;
                if (const auto info = bank->informationLine(); info.isNotEmpty())
                    parts.add (info);
                parts.add (juce::String ((int) bank->zones.size()) + " Keyzones");
                parts.add ("35.0 kHz Native");
                engineInfoText = parts.joinIntoString (dot());
            }
            // These three flags are members and must be set before showPianoRows, which reads two
            // of them. While the bank is not ready they hold their previous values.
            pianoIsElectricOrClav = bank->isElectricOrClav();
            stringResAvailable = bank->supportsStringResonance();
            pedalNoiseAvailable = bank->isAcousticGrandOrUpright() || bank->hasPedalNoise;
        }

        // Read from the instance and not from the program, so the rows show the overrides the
        // running piano actually uses, in a session or out of it.
        const auto o = pianoInstance->getPianoOverrides();
        showPianoRows (s, o.voicing, o.touch, o.dynComp, o.unison, o.stringRes, o.softRelease, o.pedalNoise);
        resLevelSlider.setEnabled (stringResAvailable && o.stringRes);
        setSliderQuietly (resLevelSlider, 100.0 * o.stringResLevel);
    }
    else if (session && pianoInstance == nullptr)
    {
        const auto& piano = *programPiano;
        // With no bank to ask, availability is derived from the category. Category 2, for example,
        // counts as electric or clav, offers no string resonance, but does offer pedal noise.
        pianoIsElectricOrClav = pianoType == 2 || pianoType == 3;
        stringResAvailable = pianoType < 2;
        pedalNoiseAvailable = pianoType <= 2;
        showPianoRows (s, piano.voicing, piano.kbTouch, piano.dynComp, piano.unison, piano.stringResonance, piano.softRelease,
                       piano.pedalNoise);
        resLevelSlider.setEnabled (stringResAvailable && piano.stringResonance);
    }

    // Synth engine: the unison a running synth plays, and what it is.
    auto* synthInstance = instanceOf (synthChannel);
    if (synthInstance != nullptr && synthInstance->getKind() == NordLayerInstance::synth)
    {
        // The running synth wins over the unison copied from the program earlier.
        const int unison = synthInstance->getUnison();
        s.synthUnison = juce::jlimit (0, 3, unison);
        if (! session)
        {
            s.synthName = synthInstance->getDisplayName();
            if (currentSection == 2 || pianoChannel < 0)
                programText = s.synthName;
        }
        // The unison LEDs and the engine info line are shared with the piano section, so the synth
        // may write them only while its own section is open.
        if (currentSection == 2)
        {
            if (const auto* bank = synthInstance->getSynthSampleBank())
                engineInfoText = juce::String ((int) bank->zones.size()) + " Keyzones" + dot() + "Nord Sample Library";
            else
                engineInfoText = "Nord Stage 4 Synth Engine";
            showUnisonLeds (unison);
        }
    }
    else if (synthInstance == nullptr && session && currentSection == 2)
        showUnisonLeds (programSynth->unison);
    // The program's unison was copied without a clamp; this brings it into 0..3 for the cases
    // where no running synth replaced it.
    s.synthUnison = juce::jlimit (0, 3, s.synthUnison);

    // Filter controls: from the program while no host parameters drive them, else the layer's filter type.
    auto filterTypeParameter = [&]() -> int
    {
        // -1 stands for "type unknown": the LEDs are then left as they are and the snapshot keeps
        // its default type.
        if (! juce::isPositiveAndBelow (synthChannel, 14) || processor.layers[(size_t) synthChannel].nFilterType == nullptr)
            return -1;
        return processor.layers[(size_t) synthChannel].nFilterType->getIndex();
    };
    int filterType = -1;
    // A filterAttachmentLayer of zero or more means host parameters drive the filter controls.
    // Writing program values then would compete with them, so only the type is read.
    if (filterAttachmentLayer < 0 && session)
    {
        const auto& synth = *programSynth;
        filterType = synth.filterType;
        filterOnButton.setToggleState (synth.filterOn, juce::dontSendNotification);
        sampleBrightButton.setToggleState (synth.filterBright, juce::dontSendNotification);
        // The program stores a knob position 0..127 while the slider works in Hz, hence the
        // conversion; resonance and envelope amount are only scaled to 0..1.
        setSliderQuietly (cutoffSlider, nordKnobToCutoffHz ((float) juce::jlimit (0, 127, synth.filterCutoff)));
        setSliderQuietly (resonanceSlider, juce::jlimit (0.0, 1.0, synth.filterResonance / 127.0));
        setSliderQuietly (envAmountSlider, juce::jlimit (0.0, 1.0, synth.filterEnvAmount / 127.0));
    }
    else
        filterType = filterTypeParameter();
    if (filterType >= 0)
        for (int i = 0; i < 6; ++i)
            setLedButtonActive (filterTypeButtons[(size_t) i], juce::jlimit (0, 5, filterType) == i, true);

    // EQ controls: from the effect state while no host parameters drive them.
    if (eqAttachmentLayer < 0)
    {
        eqOnButton.setToggleState (s.fx.ampEqOn, juce::dontSendNotification);
        // Stored gains count in quarter steps, so 60 becomes 15, the end of the slider, and -24
        // becomes -6.
        setSliderQuietly (eqBassSlider, juce::jlimit (-15.0, 15.0, s.fx.eqBass * 0.25));
        setSliderQuietly (eqMidSlider, juce::jlimit (-15.0, 15.0, s.fx.eqMid * 0.25));
        setSliderQuietly (eqTrebleSlider, juce::jlimit (-15.0, 15.0, s.fx.eqTreble * 0.25));
        const double m = juce::jlimit (0, 127, (int) s.fx.eqMidFreq);
        // Exponential mapping with a ratio of 40 between the ends: 0 gives 200 Hz, 127 gives 8000
        // Hz, and 64 gives about 1283 Hz. Equal knob steps are thus equal musical intervals.
        setSliderQuietly (eqMidFreqSlider, juce::jlimit (200.0, 8000.0, 200.0 * std::pow (40.0, m / 127.0)));
    }

    // Placed after the piano and synth blocks because both may still change programText. In a
    // session the program's own name stays.
    if (! session)
        s.programName = programText;
    pianoCategory = juce::jlimit (0, 5, pianoType);

    // The panel's synth knobs and switches show the controls as they now stand.
    s.synthKnobs[0] = (float) juce::jlimit (0.0, 1.0, nordCutoffHzToKnob ((float) cutoffSlider.getValue()) / 127.0);
    s.synthKnobs[1] = (float) juce::jlimit (0.0, 1.0, resonanceSlider.getValue());
    s.synthKnobs[2] = (float) juce::jlimit (0.0, 1.0, envAmountSlider.getValue());
    s.synthKnobs[3] = (float) juce::jlimit (0.0, 1.0, oscCtrlSlider.getValue() / 127.0);
    s.synthKnobs[4] = (float) juce::jlimit (0.0, 1.0, attackSlider.getValue() / 127.0);
    s.synthKnobs[5] = (float) juce::jlimit (0.0, 1.0, decaySlider.getValue() / 127.0);
    s.synthKnobs[6] = (float) juce::jlimit (0.0, 1.0, releaseSlider.getValue() / 127.0);

    // The toggle state may have come from the program, the effect state or an attachment. Setting
    // the LED from the button's own state gives all these sources the same look.
    setLedButtonActive (eqOnButton, eqOnButton.getToggleState(), true);
    setLedButtonActive (filterOnButton, filterOnButton.getToggleState(), true);
    setLedButtonActive (sampleBrightButton, sampleBrightButton.getToggleState(), true);
    s.fxTargetSection = currentFxTargetSecAndSub().first;
    s.filterOn = filterOnButton.getToggleState();
    s.sampleBright = sampleBrightButton.getToggleState();
    if (filterType >= 0)
        s.filterType = juce::jlimit (0, 5, filterType);
    s.eqOn = eqOnButton.getToggleState();
    // Maps -15..15 to 0..1 for the panel: flat is 0.5 and -6 is 0.3.
    s.eqBass = (float) ((eqBassSlider.getValue() + 15.0) / 30.0);
    s.eqMid = (float) ((eqMidSlider.getValue() + 15.0) / 30.0);
    s.eqTreble = (float) ((eqTrebleSlider.getValue() + 15.0) / 30.0);
    const double f = eqMidFreqSlider.getValue();
    // Inverse of the mapping above; the divisor is the natural logarithm of 40, so 8000 Hz gives
    // 1. Values below 200 are set to 0, which also keeps the logarithm away from zero and negative
    // input, and values above 8000 are capped.
    s.eqMidFreq = f < 200.0 ? 0.0f : (float) (std::log (juce::jmin (f, 8000.0) / 200.0) / 3.6888794541139363);

    // Quick mix: the loudest sub-layer that is on, per section; unpinned ratios follow the engine. A slider under
    // the player's hand is left alone so it never jumps.
    SessionQuickMixEngine<E> mixEngine (processor, channel);
    for (int sec = 0; sec < 3; ++sec)
    {
        // The step runs for every section even while its slider is held; only the write to the
        // slider is skipped. quickMixDragging covers drags the slider's own mouse and thumb tests
        // do not report.
        const int level = quickMix.refreshStep (sec, mixEngine);
        auto& slider = quickMixSliders[(size_t) sec];
        if (! quickMix.quickMixDragging[(size_t) sec] && ! slider.isMouseButtonDown() && slider.getThumbBeingDragged() < 0)
            setSliderQuietly (slider, level);
    }

    return s;
}

// Serves one row of buttons for whichever section is open, taking the on state from the snapshot
// and the selection from the editor's own layer members.
template <typename E>
void NordStageEditorOverlay<E>::styleLayerButtons (const typename Canvas::DisplaySnapshot& s, bool narrow)
{
    // Sections from 3 upwards have no sub-layers in the flat numbering, so there is nothing to
    // style.
    if (currentSection >= 3)
        return;
    // Start of the section in the flat numbering. With the synth open, first is 4 and count is 3,
    // so the third button reads s.layerOn[6].
    const int first = currentSection == 0 ? 0 : currentSection == 1 ? 2 : 4;
    const int count = currentSection == 2 ? 3 : 2;
    const int selected = currentSection == 0 ? organLayer : currentSection == 1 ? pianoLayer : synthLayer;
    for (int i = 0; i < count; ++i)
        styleSubLayerButton (layerButtons[(size_t) i], i, selected == i, s.layerOn[(size_t) (first + i)], narrow);
}

// Lights exactly one of the four buttons; a value outside 0..3 lights the nearest end. Piano and
// synth share these buttons, so callers check the open section first.
template <typename E>
void NordStageEditorOverlay<E>::showUnisonLeds (int unison)
{
    const int u = juce::jlimit (0, 3, unison);
    for (int i = 0; i < 4; ++i)
        setLedButtonActive (unisonButtons[(size_t) i], i == u, true);
}

// Common end of both piano paths, the running instance and the stored program. It clamps the
// values into the snapshot first and lights the buttons from there, so panel and buttons cannot
// disagree. stringResAvailable and pedalNoiseAvailable must already be up to date.
template <typename E>
void NordStageEditorOverlay<E>::showPianoRows (typename Canvas::DisplaySnapshot& s, int timbre, int touch, int dynComp,
                                               int unison, bool stringRes, bool softRelease, bool pedalNoise)
{
    s.pianoTimbre = juce::jlimit (0, 5, timbre);
    s.kbTouch = juce::jlimit (0, 2, touch);
    s.dynComp = juce::jlimit (0, 3, dynComp);
    s.pianoUnison = juce::jlimit (0, 3, unison);
    for (int i = 0; i < 6; ++i)
        setLedButtonActive (voicingButtons[(size_t) i], i == s.pianoTimbre, true);
    for (int i = 0; i < 3; ++i)
        setLedButtonActive (touchButtons[(size_t) i], i == s.kbTouch, true);
    for (int i = 0; i < 4; ++i)
        setLedButtonActive (dynCompButtons[(size_t) i], i == s.dynComp, true);
    // With another section open the shared unison buttons belong to that section, so only the
    // snapshot receives the piano's value.
    if (currentSection == 1)
        showUnisonLeds (s.pianoUnison);

    s.stringResonance = stringRes;
    s.softRelease = softRelease;
    s.pedalNoise = pedalNoise;
    // The snapshot keeps the stored setting even if this piano cannot use it; the button alone
    // shows that, through its caption and the availability argument.
    stringResButton.setButtonText (stringResAvailable ? "STRING RES" : "STRING RES (N/A)");
    setLedButtonActive (stringResButton, stringRes, stringResAvailable);
    setLedButtonActive (softReleaseButton, softRelease, true);
    pedalNoiseButton.setButtonText (pedalNoiseAvailable ? "PEDAL NOISE" : "PEDAL NOISE (N/A)");
    setLedButtonActive (pedalNoiseButton, pedalNoise, pedalNoiseAvailable);
}

// The product's one engine.
template juce::String NordStageEditorOverlay<VedizurProcessor>::formatSplitNoteName (int note);
// The template bodies live in this source file, so other translation units can link to them only
// through these explicit instantiations. A new member defined above needs its own line here, with
// a signature that matches exactly.
template juce::String NordStageEditorOverlay<VedizurProcessor>::formatHzValue (double value);
template juce::String NordStageEditorOverlay<VedizurProcessor>::formatDbValue (double value);
template void NordStageEditorOverlay<VedizurProcessor>::refreshStateFromEngine();
template typename NordStageEditorOverlay<VedizurProcessor>::Canvas::DisplaySnapshot NordStageEditorOverlay<VedizurProcessor>::buildDisplaySnapshot();
template void NordStageEditorOverlay<VedizurProcessor>::styleLayerButtons (const Canvas::DisplaySnapshot&, bool);
template void NordStageEditorOverlay<VedizurProcessor>::showUnisonLeds (int);
template void NordStageEditorOverlay<VedizurProcessor>::showPianoRows (Canvas::DisplaySnapshot&, int, int, int, int, bool, bool, bool);

} // namespace belvarion::nord

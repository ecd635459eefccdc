/*
 * Turns presses on panel buttons into changes of the running program and of the view.
 * handleButtonPress offers the id to pressOrganPiano, pressProgramMaster and pressSynth in turn;
 * the first to return true ends the search, and pressEffects gets what remains. A typical edit
 * changes the program through the processor, copies the result into the snapshot the painters
 * read, shows a text and calls notifyMutated. Other presses go through command or, for fields of
 * the synth layer, through synthEdit. Code that writes to nordSession.program directly first calls
 * ensureActiveNordProgramForLayer.
 */
#pragma once
// header-check: part of ui/nordpanel/NordStage4FaithfulCanvas.h

// The edit layer of the panel canvas: what pressing a button, turning a knob or stepping a dial does to the running
// program. Included by NordStage4FaithfulCanvas.h only.

namespace belvarion::nord
{

namespace canvasdetail
{
    // Any section other than 0 and 1 reads as SYNTH, so a wrong number shows up as a wrong name
    // and not as an error.
    inline const char* sectionName (int s) { return s == 0 ? "ORGAN" : s == 1 ? "PIANO" : "SYNTH"; }
    // Counts on from 'A', so 0 gives A and 2 gives C. There is no range check; sub has to be a
    // valid layer index.
    inline juce::String letter (int sub) { return juce::String::charToString ((juce::juce_wchar) ('A' + sub)); }
    inline juce::String onOff (bool on) { return on ? "ON" : "OFF"; }
}

// Null while no session program is active, so each caller needs a fallback. The pointer leads
// straight into the processor's session and is not a copy, so reading through it after an edit
// shows the new value.
template <typename E>
const NordStage4Program* NordStage4FaithfulCanvas<E>::activeProgram() const
{
    return processor.nordSession.active ? &processor.nordSession.program : nullptr;
}

// Runs the mutator on the current synth layer and then does the follow-up work: it rearms the live
// store, tells onEdited and repaints. It writes neither the snapshot nor the readout, so callers
// read the new value back from the program for their text.
template <typename E>
template <typename Mutator>
void NordStage4FaithfulCanvas<E>::synthEdit (Mutator&& mutator)
{
    // The section is selected before synthSub is read below, so the edit goes to the layer that is
    // current after the selection.
    selectSection (SectionFocus::Synth);

    processor.editNordProgramSynthLayer (channel, synthSub, std::forward<Mutator> (mutator));
    rearmLiveStore();
    if (onEdited) onEdited();
    repaint();
}

//==============================================================================
template <typename E>
void NordStage4FaithfulCanvas<E>::handleButtonPress (Id id, const juce::ModifierKeys& mods)
{
    // Set before the handlers run, because hudNorm uses this id to find the bar that belongs to
    // the text they show.
    hudControl = id;
    // Shift and the right button both ask for a button's second function, but only the right
    // button reverses the direction. A Shift click therefore counts as not plain and still steps
    // forward.
    const bool plain = ! mods.isShiftDown() && ! mods.isRightButtonDown();
    const int direction = mods.isRightButtonDown() ? -1 : 1;

    // The id range is tested first, so faithful::item is asked only for ids from 4 to 203. Round
    // items are knobs and dials and have no press action here.
    if (id >= 4 && id <= 203 && ! faithful::isRound (faithful::item (id).kind))
        if (! pressOrganPiano (id, plain, direction))
            if (! pressProgramMaster (id, plain, direction, mods))
                if (! pressSynth (id, plain, direction, mods))
                    pressEffects (id, plain, direction);

    repaint();
}

// Selects the layer, toggles it in the processor and then reads the outcome back instead of
// assuming it. Snapshot, readout and notification follow from that reading.
template <typename E>
void NordStage4FaithfulCanvas<E>::layerButton (int section, int sub)
{
    selectSectionAndSub (section, sub);
    if (onLayersChanged) onLayersChanged();
    processor.toggleEffectiveNordSubLayer (channel, section, sub);

    // The synth has three layers, the other sections two. has guards each use of slotOf with sub,
    // since an invalid sub would index outside the snapshot arrays.
    const bool has = sub >= 0 && sub < (section == 2 ? 3 : 2);
    const bool active = processor.isEffectiveNordSubLayerActive (channel, section, sub);
    // A layer that was just switched off keeps the level the snapshot already had, so its fader
    // does not jump. The processor is asked for the level only when the layer is on.
    const int level = active ? processor.getEffectiveNordSubLayerLevel (channel, section, sub)
                             : (has ? juce::jlimit (0, 127, snapshot.layerLevel[(size_t) slotOf (section, sub)]) : 100);

    if (has)
    {
        snapshot.layerLevel[(size_t) slotOf (section, sub)] = level;
        snapshot.layerOn[(size_t) slotOf (section, sub)] = active;
    }

    const int shown = section == 2 ? juce::jmin (sub, 2) : (sub == 0 ? 0 : 1);
    const bool on = has ? snapshot.layerOn[(size_t) slotOf (section, shown)] : active;
    showHud (juce::String (canvasdetail::sectionName (section)) + " " + canvasdetail::letter (shown) + ": "
             + canvasdetail::onOff (on));
    notifyMutated();
}

// Steps the octave shift of the chosen layer within -4 to 4. At the limit the value stays: from 4
// upwards sum is 5, shift is 4 and the text still reads +4.
template <typename E>
void NordStage4FaithfulCanvas<E>::octaveButton (int section, int direction)
{
    // A reference to the snapshot field of the section, so the assignment further down updates the
    // right one without a second case distinction.
    int& shown = section == 0 ? snapshot.organOctave : section == 1 ? snapshot.pianoOctave : snapshot.synthOctave;
    const int sum = shown + direction;
    const int shift = juce::jlimit (-4, 4, sum);
    // The program is written directly below, so an active one has to exist first.
    processor.ensureActiveNordProgramForLayer (channel);
    auto& program = processor.nordSession.program;

    if (section == 0) program.organ.layers[organSub].octaveShift = shift;
    else if (section == 1) program.piano.layers[pianoSub].octaveShift = shift;
    else program.synth.layers[synthSub].octaveShift = shift;

    // The shift was written past the processor's setters, so the splits and zones are brought up
    // to date by this separate call.
    processor.refreshNordSessionSplitsAndZones();
    shown = shift;
    showHud ("OITAVA: " + juce::String (sum > 0 ? "+" : "") + juce::String (shift));
    notifyMutated();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::setOrganModel (int model)
{
    static const char* const names[] = { "B3", "VOX", "FARFISA", "PIPE 1", "PIPE 2", "B3 BASS" };
    // Clamped before use, because the same number goes to the processor, the snapshot and the
    // index into names.
    model = juce::jlimit (0, 5, model);
    processor.setNordProgramOrganModel (channel, organSub, model);
    snapshot.organModel = model;
    showHud (juce::String ("ORGAN MODEL: ") + names[model]);
    notifyMutated();
}

// vibCycle decides on and mode together from the present pair and the organ model, so both have to
// be stored. The clamp on the name index protects the lookup only, not the stored mode.
template <typename E>
void NordStage4FaithfulCanvas<E>::vibCycleButton (int direction)
{
    static const char* const names[] = { "V1", "C1", "V2", "C2", "V3", "C3" };
    const auto next = canvasview::vibCycle (snapshot.organModel, snapshot.vibratoChorusOn, snapshot.vibratoChorusMode, direction);
    processor.setNordProgramOrganVib (channel, organSub, next.on, next.mode);
    snapshot.vibratoChorusOn = next.on;
    snapshot.vibratoChorusMode = next.mode;
    showHud (next.on ? juce::String ("VIB/CHORUS: ") + names[juce::jlimit (0, 5, next.mode)] : juce::String ("VIB/CHORUS: OFF"));
    notifyMutated();
}

// The processor takes the four percussion switches as one set. A caller that changes one must pass
// the current values of the other three, or they would be overwritten.
template <typename E>
void NordStage4FaithfulCanvas<E>::percEdit (bool on, bool third, bool fast, bool soft, const char* text)
{
    processor.setNordProgramOrganPerc (channel, organSub, on, third, fast, soft);
    snapshot.percussionOn = on;
    snapshot.percussionThird = third;
    snapshot.percussionFast = fast;
    snapshot.percussionSoft = soft;
    showHud (text);
    notifyMutated();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::setPianoBank (int bank)
{
    static const char* const names[] = { "GRAND", "UPRIGHT", "ELECTRIC", "CLAV", "DIGITAL", "MISC" };

    // If the bank cannot be selected, the method leaves before touching the snapshot, so the panel
    // goes on showing the previous piano type and no message appears.
    if (! processor.selectNordPianoBankModel (channel, pianoSub, bank, 0, -1))
        return;

    snapshot.pianoType = bank;
    showHud (juce::String ("PIANO: ") + names[juce::jlimit (0, 5, bank)]);
    notifyMutated();
}

// Measures the time since the last tap and feeds it to a running average. A tempo is set only once
// that average is above zero; until then a tap just shows the tempo in force.
template <typename E>
void NordStage4FaithfulCanvas<E>::tapMasterClock()
{
    const double t = now();
    const double interval = t - lastClockTapMs;
    lastClockTapMs = t;
    clockTapAverageMs = canvasview::tapAverage (interval, clockTapAverageMs);

    if (clockTapAverageMs > 0.0)
    {
        // Converts milliseconds per beat to beats per minute: an average of 500 ms gives 60000 /
        // 500 = 120. The check above also keeps this from dividing by zero.
        processor.setNordProgramMasterClock (channel, (int) std::lround (60000.0 / clockTapAverageMs));
        // Read back from the program instead of reusing the computed number, so the snapshot shows
        // what was really stored. Without a program it falls back to 120.
        snapshot.masterClockBpm = activeProgram() != nullptr ? activeProgram()->masterClockBpm : 120;
    }

    const int bpm = activeProgram() != nullptr ? activeProgram()->masterClockBpm : 120;
    showHud ("MASTER CLOCK: " + juce::String (bpm) + " BPM  (toque no ritmo)");

    // A tap that set no tempo changed nothing in the program, so it must not count as an edit.
    if (clockTapAverageMs > 0.0)
        notifyMutated();
}

// With force the preset is switched on whatever its state was; without it the switch flips. The
// sub-layer is reduced to 0 or 1 because it indexes the organ layers directly.
template <typename E>
void NordStage4FaithfulCanvas<E>::organPresetButton (bool force)
{
    selectSection (SectionFocus::Organ);
    const int sub = organSub >= 1 ? 1 : 0;

    // The organ layer's preset switch is field 12 of its record: on, the preset's drawbars play; off, the live ones.
    bool flag = force;
    // The old state is read before ensureActiveNordProgramForLayer runs. With no active program
    // there is nothing to flip, and the result is off.
    if (! force)
        flag = activeProgram() != nullptr ? ! activeProgram()->organ.layers[sub].flag12 : false;

    processor.ensureActiveNordProgramForLayer (channel);
    processor.nordSession.program.organ.layers[sub].flag12 = flag;
    // The switch was written straight into the session, so the change message to the processor's
    // listeners is sent by hand.
    processor.sendChangeMessage();

    showHud (force ? "SYNC: PRESET = DRAWBARS" : flag ? "PRESET: ON" : "PRESET: OFF (DRAWBAR LIVE)");
    notifyMutated();
}

// Kind 1 solos the current layer, any other kind the whole section in focus. Pressing the same
// button again clears the solo; pressing the other one changes its kind without switching it off
// first. No notifyMutated call follows, since the program itself is not edited.
template <typename E>
void NordStage4FaithfulCanvas<E>::soloToggle (int kind)
{
    // Both tests are needed: the mask may have been cleared elsewhere while lastSoloKind still
    // holds the old kind, and the press must then start a new solo.
    if (processor.nordSoloMask.load() != 0 && kind == lastSoloKind)
    {
        processor.nordSoloMask.store (0);
        lastSoloKind = 0;
        showHud ("SOLO: OFF");
        return;
    }

    const int section = (int) focus;

    if (kind == 1)
    {
        processor.setNordSolo (section, subOf (section));
        showHud (juce::String ("SOLO: ") + canvasdetail::sectionName (section) + " " + canvasdetail::letter (subOf (section)));
    }
    else
    {
        // The -1 stands in place of a layer index and asks for the section as a whole.
        processor.setNordSolo (section, -1);
        showHud (juce::String ("SECTION SOLO: ") + canvasdetail::sectionName (section));
    }

    lastSoloKind = kind;
}

// Works on a copy of the snapshot's split and then writes the whole record to the program and back
// to the snapshot, so both hold the same state.
template <typename E>
void NordStage4FaithfulCanvas<E>::splitButton()
{
    auto split = snapshot.split;
    // Taken before the toggle, since it has to describe the old state. Points that were already
    // chosen keep the middle one from being added.
    const bool wasClear = ! split.on && ! split.lowOn && ! split.midOn && ! split.highOn;
    split.on = ! split.on;

    if (wasClear)
        split.midOn = true; // turning the split on with no point chosen picks the middle one

    processor.ensureActiveNordProgramForLayer (channel);
    processor.nordSession.program.split = split;
    processor.refreshNordSessionSplitsAndZones();
    snapshot.split = split;
    showHud (juce::String ("SPLIT: ") + canvasdetail::onOff (split.on));
    notifyMutated();
}

// Handles the rotary, organ and piano buttons and returns false for any other id, which lets
// handleButtonPress try the next group. The alias s is the live snapshot, so a toggle here is what
// the next paint shows.
template <typename E>
bool NordStage4FaithfulCanvas<E>::pressOrganPiano (Id id, bool plain, int direction)
{
    auto& s = snapshot;

    switch (id)
    {
        case 4:
            if (plain)
            {
                s.rotaryOn = ! s.rotaryOn;
                processor.setNordProgramRotary (channel, s.rotaryOn, s.rotaryFast, -1);
                showHud (s.rotaryOn ? "ROTARY: ON" : "ROTARY: STOP");
            }
            else
            {
                // The microphone setting is read from the program, not the snapshot. Without a
                // program the first press chooses CLOSE.
                const bool close = activeProgram() != nullptr ? ! activeProgram()->organ.rotaryMicClose : true;
                processor.setNordProgramRotaryMicClose (channel, close);
                showHud (close ? "ROTARY MIC: CLOSE" : "ROTARY MIC: AMBIENT");
            }
            notifyMutated();
            return true;
        case 6:
            if (plain)
            {
                s.rotaryStopMode = ! s.rotaryStopMode;
                processor.setNordProgramRotaryStopMode (channel, s.rotaryStopMode);
                showHud (s.rotaryStopMode ? "ROTARY STOP MODE: FAST/STOP" : "ROTARY STOP MODE: FAST/SLOW");
            }
            else
            {
                // Steps through seven settings, where 0 means free and 1 to 6 are angles: from 6
                // the next is 7 % 7 = 0. The clamp keeps a stored value outside that range from
                // leading out of it.
                const int next = activeProgram() != nullptr ? (juce::jlimit (0, 6, activeProgram()->organ.rotaryStopPreset) + 1) % 7 : 1;
                processor.setNordProgramRotaryStopPreset (channel, next);
                showHud (next == 0 ? juce::String ("ROTARY STOP: FREE") : "ROTARY STOP: ANGLE " + juce::String (next));
            }
            notifyMutated();
            return true;
        case 7:
            // A stopped rotor starts in the slower state first, and only further presses switch
            // the speed. That is why the processor is always told true for on.
            if (s.rotaryOn) s.rotaryFast = ! s.rotaryFast;
            else { s.rotaryOn = true; s.rotaryFast = false; }
            processor.setNordProgramRotary (channel, true, s.rotaryFast, -1);
            showHud (s.rotaryFast ? "ROTARY: FAST" : s.rotaryStopMode ? "ROTARY: STOP" : "ROTARY: SLOW");
            notifyMutated();
            return true;
        case 8: selectSection (SectionFocus::Organ); s.fxTargetSection = 0; showHud ("ORGAN"); return true;
        case 11: layerButton (0, 0); return true;
        case 13: organPresetButton (! plain); return true;
        case 12:
            if (plain) { layerButton (0, 1); return true; }
            {
                const bool on = activeProgram() != nullptr ? ! activeProgram()->organ.pitchStick : true;
                processor.setNordProgramOrganPitchStick (channel, on);
                showHud (juce::String ("ORGAN PSTICK: ") + canvasdetail::onOff (on));
                notifyMutated();
            }
            return true;
        case 14: case 15: selectSection (SectionFocus::Organ); octaveButton (0, id == 14 ? -1 : 1); return true;
        case 16: selectSection (SectionFocus::Organ); setOrganModel (canvasview::wrapChoice (s.organModel, direction, 6)); return true;
        case 17: case 18: case 19: case 20: case 21: case 22:
        {
            // Translates the button order on the panel into model numbers: button 17 gives 2,
            // FARFISA, and button 21 gives 0, B3. The numbers must fit the names in setOrganModel.
            static constexpr int models[] = { 2, 3, 1, 4, 0, 5 };
            selectSection (SectionFocus::Organ);
            setOrganModel (models[id - 17]);
            return true;
        }
        case 23: selectSection (SectionFocus::Organ); vibCycleButton (direction); return true;
        case 24:
            selectSection (SectionFocus::Organ);
            s.vibratoChorusOn = ! s.vibratoChorusOn;
            processor.setNordProgramOrganVib (channel, organSub, s.vibratoChorusOn, s.vibratoChorusMode);
            showHud (juce::String ("VIB/CHORUS: ") + canvasdetail::onOff (s.vibratoChorusOn));
            notifyMutated();
            return true;
        // The text is picked from the inverted flag, so it names the new state. The arguments are
        // evaluated before percEdit runs and changes the snapshot.
        case 25: selectSection (SectionFocus::Organ); percEdit (s.percussionOn, s.percussionThird, s.percussionFast, ! s.percussionSoft, ! s.percussionSoft ? "PERCUSSION: SOFT" : "PERCUSSION: NORMAL"); return true;
        case 26: selectSection (SectionFocus::Organ); percEdit (s.percussionOn, s.percussionThird, ! s.percussionFast, s.percussionSoft, ! s.percussionFast ? "PERCUSSION: DECAY FAST" : "PERCUSSION: DECAY SLOW"); return true;
        case 27: selectSection (SectionFocus::Organ); percEdit (s.percussionOn, ! s.percussionThird, s.percussionFast, s.percussionSoft, ! s.percussionThird ? "PERCUSSION: THIRD" : "PERCUSSION: SECOND"); return true;
        case 28: selectSection (SectionFocus::Organ); percEdit (! s.percussionOn, s.percussionThird, s.percussionFast, s.percussionSoft, ! s.percussionOn ? "PERCUSSION: ON" : "PERCUSSION: OFF"); return true;
        case 38: selectSection (SectionFocus::Piano); s.fxTargetSection = 1; showHud ("PIANO"); return true;
        case 41: case 42: layerButton (1, id - 41); return true;
        case 43:
            selectSection (SectionFocus::Piano);
            if (plain)
            {
                // Treats the two switches as a two-bit counter, soft release as 1 and string
                // resonance as 2. Repeated presses go through none, soft release, resonance, both,
                // and back to none.
                const int c = (s.softRelease ? 1 : 0) + (s.stringResonance ? 2 : 0);
                const int next = (c + 1) % 4;
                // Only a switch whose bit changes gets its command. From 1 to 2 both bits differ,
                // so both are sent. c and next are fixed beforehand, so the first command cannot
                // disturb the second test.
                if (((c ^ next) & 1) != 0) command (PanelCmd::PianoSoftRelease, 0);
                if (((c ^ next) & 2) != 0) command (PanelCmd::PianoStringRes, 0);
            }
            else
            {
                command (PanelCmd::PianoPedalNoise, 0);
            }
            return true;
        case 44: selectSection (SectionFocus::Piano); command (PanelCmd::PianoSoftRelease, 0); return true;
        case 45: selectSection (SectionFocus::Piano); command (PanelCmd::PianoStringRes, 0); return true;
        case 46: selectSection (SectionFocus::Piano); command (PanelCmd::PianoPedalNoise, 0); return true;
        // The mask wraps four values in both directions: 3 + 1 gives 0, and 0 - 1 gives 3. It
        // works only for counts that are a power of two, which is why the three touch settings use
        // wrapChoice.
        case 47: selectSection (SectionFocus::Piano); command (PanelCmd::PianoUnison, (s.pianoUnison + direction) & 3); return true;
        case 48: selectSection (SectionFocus::Piano); command (PanelCmd::PianoKbTouch, canvasview::wrapChoice (s.kbTouch, direction, 3)); return true;
        case 49: selectSection (SectionFocus::Piano); command (PanelCmd::PianoDynComp, (s.dynComp + direction) & 3); return true;
        case 50: case 51: case 52: case 53: case 54: case 55:
        {
            static constexpr int banks[] = { 2, 3, 1, 4, 0, 5 };
            selectSection (SectionFocus::Piano);
            setPianoBank (banks[id - 50]);
            return true;
        }
        case 56:
        {
            static const char* const banks[] = { "GRAND", "UPRIGHT", "ELECTRIC", "CLAV", "DIGITAL", "MISC" };
            static const char* const touches[] = { "LIGHT", "NORMAL", "HEAVY" };
            auto text = "PIANO " + canvasdetail::letter (pianoSub) + ": " + s.pianoName;

            if (s.pianoMissing)
                text << " (FALTA NA BIBLIOTECA" << (s.pianoStandIn.isNotEmpty() ? ": TOCA " + s.pianoStandIn : juce::String()) << ")";

            if (const auto* program = activeProgram())
            {
                const auto& l = program->piano.layers[pianoSub];
                text << " - " << banks[juce::jlimit (0, 5, l.category)] << " - TOUCH " << touches[juce::jlimit (0, 2, l.kbTouch)]
                     << " - DYN COMP " << juce::String (l.dynComp) << (l.stringResonance ? " - STRING RES" : "");
            }

            showHud (text);
            return true;
        }
        case 58: selectSection (SectionFocus::Piano); command (PanelCmd::PianoTimbre, canvasview::wrapChoice (s.pianoTimbre, direction, 6)); return true;
        case 59: case 60: selectSection (SectionFocus::Piano); octaveButton (1, id == 59 ? -1 : 1); return true;
        default: return false;
    }
}

// Handles morph, clock, store, library, scene, solo and exit. Several buttons change their meaning
// while the library is being browsed, which browsing records before any command can alter it.
template <typename E>
bool NordStage4FaithfulCanvas<E>::pressProgramMaster (Id id, bool plain, int direction, const juce::ModifierKeys&)
{
    juce::ignoreUnused (direction);
    auto& s = snapshot;
    const bool browsing = libraryBrowse >= 0;

    switch (id)
    {
        case 61: case 62: case 63:
            // Pressing the active morph source again releases it. The ids 61 to 63 become sources
            // 0 to 2, and -1 means none.
            morphSource = morphSource == id - 61 ? -1 : id - 61;
            showHud (morphSource < 0 ? juce::String ("MORPH: OFF") : morphHud ("gire um knob de efeito"));
            return true;
        case 64: splitButton(); return true;
        case 65:
            if (plain) { tapMasterClock(); return true; }
            {
                static const char* const names[] = { "OFF", "SOFT (so depois de uma seminima)", "ON" };
                int next = 2;
                if (activeProgram() != nullptr)
                {
                    const int k = activeProgram()->masterClockKbdSync;
                    // The steps run from OFF (0) to ON (2) to SOFT (1) and back to OFF, which is
                    // not the numeric order. With no program next stays at 2.
                    next = k == 0 ? 2 : k == 2 ? 1 : 0;
                }
                processor.setNordProgramMasterClockKbdSync (channel, next);
                showHud (juce::String ("MASTER CLOCK KB SYNC: ") + names[next]);
                notifyMutated();
            }
            return true;
        case 66:
            s.transposeOn = ! s.transposeOn;
            processor.setNordProgramTranspose (channel, s.transposeOn, s.transpose);
            showHud (! s.transposeOn ? juce::String ("TRANSPOSE: OFF")
                                     : "TRANSPOSE: " + juce::String (s.transpose > 0 ? "+" : "") + juce::String (s.transpose));
            notifyMutated();
            return true;
        case 67: case 77: if (onOpenProgramMenu) onOpenProgramMenu(); return true;
        case 68:
            if (! plain) { if (onStoreAs) onStoreAs(); return true; }
            {
                // A plain STORE stores at once, which also settles a pending LIVE store.
                liveStoreDueMs = 0.0;
                juce::String message;
                const auto file = processor.storeNordProgram (message, -1, -1);
                // The message is shown whether or not the store worked, but onProgramStored is
                // told only when a file came back.
                showHud (message);
                if (file != juce::File() && onProgramStored) onProgramStored (file);
            }
            return true;
        case 69: case 70: case 71:
            // Packs the section and the kind of press into one number: button 70 gives 2 when
            // plain and 3 with Shift or the right button. Button 69 gives 0 either way, as it has
            // no second form.
            command (PanelCmd::EnterLibrary, 2 * (id - 69) + ((! plain && id != 69) ? 1 : 0));
            return true;
        case 73: case 74:
            // While browsing, the page buttons move eight entries at a time, which matches the
            // eight slot buttons 78 to 85.
            if (browsing) command (PanelCmd::LibraryStep, id == 73 ? -8 : 8);
            else command (PanelCmd::PresetPage, id == 73 ? -1 : 1);
            return true;
        case 75:
            liveMode = ! liveMode;
            liveStoreDueMs = 0.0;
            showHud (liveMode ? "LIVE MODE: ON - edicoes gravadas sozinhas" : "LIVE MODE: OFF");
            return true;
        case 76:
            s.scene = s.scene == 0 ? 1 : 0;
            processor.setNordProgramScene (channel, s.scene);
            showHud (s.scene == 1 ? "SCENE II" : "SCENE I");
            notifyMutated();
            return true;
        case 78: case 79: case 80: case 81: case 82: case 83: case 84: case 85:
            if (browsing) { command (PanelCmd::LibrarySlot, id - 78); return true; }
            if (onProgramSlot) onProgramSlot (id - 78);
            showHud ("PROGRAMA " + juce::String (id - 77));
            return true;
        case 86: soloToggle (1); return true;
        case 87: soloToggle (2); return true;
        case 88:
        {
            const int section = focus == SectionFocus::Organ ? 0 : focus == SectionFocus::Piano ? 1 : 2;
            const int sub = subOf (section);
            // n is the number of layers that received the copy, and it also picks the singular or
            // plural word in the text.
            const int n = processor.copyNordProgramLayerToSiblings (channel, section, sub);
            showHud (juce::String ("COPY: ") + canvasdetail::sectionName (section) + " " + canvasdetail::letter (sub)
                     + " -> " + juce::String (n) + (n == 1 ? " camada" : " camadas"));
            notifyMutated();
            return true;
        }
        case 89:
            // While browsing, a plain press sends 1 and a modified one 0, which answers to the
            // hint on the program display: EXIT confirms, SHIFT + EXIT cancels.
            if (browsing) command (PanelCmd::LibraryExit, plain ? 1 : 0);
            else command (PanelCmd::Exit, 0);
            return true;
        case 140:
            morphSource = -1;
            // Leaves the vibrato page, number 3, for the oscillator page; pages 0 to 2 stay as
            // they are.
            synthPage = juce::jmin (synthPage, 2);
            command (PanelCmd::Exit, 0);
            showHud ("EXIT");
            return true;
        default: return false;
    }
}

// Handles the synth buttons. Many have a second function on Shift or the right button, and where
// that function is taken by a switch, a plain press can only step forward, as with the arpeggiator
// mode.
template <typename E>
bool NordStage4FaithfulCanvas<E>::pressSynth (Id id, bool plain, int direction, const juce::ModifierKeys& mods)
{
    auto& s = snapshot;
    // Looks the layer up anew at each call, so the text after a synthEdit names the new value. It
    // also covers the case that no program is active, for which the callers have a fallback.
    auto layer = [this]() -> const NordSynthLayerState*
    {
        const auto* p = activeProgram();
        return p != nullptr ? &p->synth.layers[juce::jlimit (0, 2, synthSub)] : nullptr;
    };
    static const char* const arpModes[] = { "ARP", "POLY", "GATE" };
    static const char* const arpDirs[] = { "UP", "DOWN", "UP/DOWN", "RANDOM" };
    static const char* const lfoWaves[] = { "TRIANGLE", "SAW DOWN", "SAW UP", "SQUARE", "S&H" };
    static const char* const lfoDests[] = { "OFF", "OSC CTRL", "PITCH", "FILTER" };

    switch (id)
    {
        case 90: selectSection (SectionFocus::Synth); s.fxTargetSection = 2; showHud ("SYNTH"); return true;
        case 94: case 95: case 96: layerButton (2, id - 94); return true;
        case 97:
            s.synthKbHold = ! s.synthKbHold;
            processor.setNordProgramKbHold (channel, s.synthKbHold);
            showHud (juce::String ("KB HOLD: ") + canvasdetail::onOff (s.synthKbHold));
            notifyMutated();
            return true;
        case 98:
            if (plain)
            {
                synthEdit ([] (NordSynthLayerState& l) { l.arpRun = ! l.arpRun; });
                showHud (layer() != nullptr && layer()->arpRun ? "ARPEGGIATOR: RUN" : "ARPEGGIATOR: STOP");
            }
            else
            {
                synthEdit ([] (NordSynthLayerState& l) { l.arpKbSync = ! l.arpKbSync; });
                showHud ("ARP KB SYNC: " + canvasdetail::onOff (layer() != nullptr && layer()->arpKbSync));
            }
            return true;
        case 99: case 100: selectSection (SectionFocus::Synth); octaveButton (2, id == 99 ? -1 : 1); return true;
        case 101:
            selectSection (SectionFocus::Synth);
            // Only the right button opens the sample editor. A Shift click still leads to the
            // quick presets, because this case looks at the modifiers and not at plain.
            command (mods.isRightButtonDown() ? PanelCmd::SampleEditor : PanelCmd::QuickPresets, 0);
            return true;
        case 105: selectSection (SectionFocus::Synth); command (PanelCmd::SynthEngine, (s.synthOscMode + direction) & 3); return true;
        // These two buttons pick engines 0 and 1 directly, while button 105 steps through all
        // four.
        case 106: case 107: selectSection (SectionFocus::Synth); command (PanelCmd::SynthEngine, id - 106); return true;
        case 110: selectSection (SectionFocus::Synth); command (PanelCmd::SynthWaveStep, direction); return true;
        case 112:
            if (plain)
            {
                synthEdit ([] (NordSynthLayerState& l) { l.arpMode = (l.arpMode + 1) % 3; });
                showHud (juce::String ("ARP MODE: ") + arpModes[layer() != nullptr ? juce::jlimit (0, 2, layer()->arpMode) : 0]);
            }
            else
            {
                synthEdit ([] (NordSynthLayerState& l) { l.arpPatternOn = ! l.arpPatternOn; });
                showHud ("ARP PATTERN: " + canvasdetail::onOff (layer() != nullptr && layer()->arpPatternOn));
            }
            return true;
        case 114:
            synthEdit ([direction] (NordSynthLayerState& l) { l.arpDirection = (l.arpDirection + direction) & 3; });
            showHud (juce::String ("ARP DIRECTION: ") + arpDirs[layer() != nullptr ? juce::jlimit (0, 3, layer()->arpDirection) : 0]);
            return true;
        case 115: selectSection (SectionFocus::Synth); command (PanelCmd::SynthVoiceMode, canvasview::wrapChoice (s.voiceMode, direction, 3)); return true;
        case 117: selectSection (SectionFocus::Synth); command (PanelCmd::SynthVibrato, canvasview::wrapChoice (s.vibratoMode, direction, 6)); return true;
        // Changes only the page of the synth display, not the program, so there is no
        // notification. The numbers used by this and the other DISPLAY cases must match the page
        // order in the painters.
        case 118: synthPage = 3; showHud ("DISPLAY: VIBRATO (RATE / AMOUNT / DELAY)"); return true;
        case 119:
            // Five waves do not fit a bit mask, so wrapChoice does the wrapping here, while the
            // four destinations of button 122 use & 3.
            synthEdit ([direction] (NordSynthLayerState& l) { l.lfoWave = canvasview::wrapChoice (l.lfoWave, direction, 5); });
            showHud (juce::String ("LFO WAVE: ") + lfoWaves[layer() != nullptr ? juce::jlimit (0, 4, layer()->lfoWave) : 0]);
            return true;
        case 122:
            synthEdit ([direction] (NordSynthLayerState& l) { l.lfoDestination = (l.lfoDestination + direction) & 3; });
            showHud (juce::String ("LFO DEST: ") + lfoDests[layer() != nullptr ? juce::jlimit (0, 3, layer()->lfoDestination) : 0]);
            return true;
        case 123:
            if (plain) { selectSection (SectionFocus::Synth); command (PanelCmd::SynthOscPitch, 0); return true; }
            synthEdit ([] (NordSynthLayerState& l) { l.oscEnvToPitch = ! l.oscEnvToPitch; });
            showHud ("OSC ENV TO PITCH: " + canvasdetail::onOff (layer() != nullptr && layer()->oscEnvToPitch));
            return true;
        case 124:
            if (plain) { synthPage = 2; showHud ("DISPLAY: OSCILLATOR"); return true; }
            synthEdit ([] (NordSynthLayerState& l) { l.oscEnvVelocity = ! l.oscEnvVelocity; });
            showHud ("OSC ENV VELOCITY: " + canvasdetail::onOff (layer() != nullptr && layer()->oscEnvVelocity));
            return true;
        case 127: selectSection (SectionFocus::Synth); command (PanelCmd::SynthFilterType, canvasview::wrapChoice (s.filterType, direction, 6)); return true;
        case 128:
            if (plain) { synthPage = 1; showHud ("DISPLAY: FILTER"); return true; }
            synthEdit ([] (NordSynthLayerState& l) { l.filterEnvVelocity = ! l.filterEnvVelocity; });
            showHud ("FILTER ENV VELOCITY: " + canvasdetail::onOff (layer() != nullptr && layer()->filterEnvVelocity));
            return true;
        case 132: selectSection (SectionFocus::Synth); command (PanelCmd::SynthFilterOn, 0); return true;
        case 133:
            if (plain) { synthPage = 0; showHud ("DISPLAY: AMP ENVELOPE"); return true; }
            // Counts 0, 1, 2, 3 and back to 0, where 0 is shown as OFF.
            synthEdit ([] (NordSynthLayerState& l) { l.ampEnvVelocity = (l.ampEnvVelocity + 1) & 3; });
            {
                // The braces around this block are needed: v is initialised inside the switch, and
                // C++ does not allow the jump to a later case to pass over that while v is in
                // scope.
                const int v = layer() != nullptr ? layer()->ampEnvVelocity : 0;
                showHud ("AMP VELOCITY: " + (v >= 1 && v <= 3 ? juce::String (v) : juce::String ("OFF")));
            }
            return true;
        case 134: selectSection (SectionFocus::Synth); command (PanelCmd::SynthUnison, (s.synthUnison + direction) & 3); return true;
        default: return false;
    }
}

} // namespace belvarion::nord

#include "ui/nordpanel/NordStage4FaithfulCanvasFx.h"

/*
 * Turns button presses, knob movements and encoder steps on the panel into state changes and a
 * short on-screen text. A numeric control id picks a case, which edits the layer effects through
 * fxEdit or the synth layer through synthEdit, or else sends a panel command, a callback or a
 * processor call. Small helper lambdas bundle the edit, the text and the re-arming of the live
 * store, so a new case should go through them or repeat those steps. Values shown afterwards come
 * mostly from snapshot or the active program. State kept between events includes the remembered
 * effect masks, the last tap time, the dial remainders and the chosen morph source.
 */
#pragma once
// header-check: part of ui/nordpanel/NordStage4FaithfulCanvas.h

// The effects buttons, knobs, dials and encoders of the panel canvas. Included by NordStage4FaithfulCanvasEdits.h.

namespace belvarion::nord
{

namespace canvasdetail
{
    /** Switches MOD 1 (unit 0), MOD 2 (1) or the reverb (2) to a type family, keeping the variant within the family,
        turns the unit on and gives a silent unit its default amount. */
    inline void selectFxFamily (NordLayerFxState& f, int unit, int family)
    {
        // References choose the unit's fields once, so the writes below land in f itself. A unit
        // value other than 0 or 1 means the reverb.
        auto& t = unit == 0 ? f.mod1Type : unit == 1 ? f.mod2Type : f.reverbType;
        auto& o = unit == 0 ? f.mod1On : unit == 1 ? f.mod2On : f.reverbOn;
        auto& a = unit == 0 ? f.mod1Amount : unit == 1 ? f.mod2Amount : f.reverbAmount;
        // A type number is family * 2 plus a variant bit. Type 5 (family 2, variant 1) moved to
        // family 4 becomes 4 * 2 + 1 = 9.
        t = family * 2 + (t & 1);
        o = true;
        // Only a zero amount is replaced, so a level the player has already set survives a change
        // of family.
        if (a == 0) a = unit == 2 ? 54 : 64;
    }
}

// Points the effects at a section. Asking for the section that is already the target steps to its
// next sub-layer instead: organ and piano flip between 0 and 1, synth runs 0, 1, 2, 0. The
// comparison needs the old target, which is why fxTargetSection is written last, and the sub index
// moves before the callback reports it.
template <typename E>
void NordStage4FaithfulCanvas<E>::fxTarget (int section)
{
    if (section == snapshot.fxTargetSection)
    {
        if (section == 0) organSub ^= 1;
        else if (section == 1) pianoSub ^= 1;
        else synthSub = (synthSub + 1) % 3;

        selectSection ((SectionFocus) section);
        if (onSubLayerSelect) onSubLayerSelect (section, subOf (section));
    }
    else
    {
        selectSection ((SectionFocus) section);
    }

    snapshot.fxTargetSection = section;
    showHud (juce::String ("LAYER FX: ") + canvasdetail::sectionName (section) + " " + canvasdetail::letter (subOf (section)));
}

// Acts as one switch for the six effect units of the layer. If at least one is on, the pattern is
// remembered and all six go off; if none is on, the remembered pattern comes back.
template <typename E>
void NordStage4FaithfulCanvas<E>::layerEffects()
{
    const auto& fx = snapshot.fx;
    // One bit per unit, in the same order as the lambda below reads them back. With MOD 1 and the
    // reverb on, m is 1 | 32 = 33, and a later press with everything off restores exactly those
    // two. A new unit needs its bit in both places.
    const int m = (fx.mod1On ? 1 : 0) | (fx.mod2On ? 2 : 0) | (fx.ampEqOn ? 4 : 0) | (fx.compOn ? 8 : 0)
                | (fx.delayOn ? 16 : 0) | (fx.reverbOn ? 32 : 0);
    const int section = juce::jlimit (0, 2, snapshot.fxTargetSection);
    // Each piano and synth sub-layer has its own remembered mask, while the organ shares slot 0
    // between its sub-layers. This is a reference, so assigning to it updates the table.
    int& slot = rememberedFxMasks[section][section == 0 ? 0 : subOf (section)];
    // Staying at 0 means switching everything off; the restore branch below replaces it with the
    // stored mask.
    int apply = 0;

    if (m != 0)
    {
        slot = m;
    }
    else
    {
        // With nothing on and nothing remembered there is no pattern to restore, so the method
        // leaves before editing the program or re-arming the store.
        if (slot == 0)
        {
            showHud ("LAYER EFFECTS: nenhum efeito para religar nesta camada");
            return;
        }
        apply = slot;
    }

    fxEdit ([apply] (NordLayerFxState& f)
    {
        f.mod1On = (apply & 1) != 0;
        f.mod2On = (apply & 2) != 0;
        f.ampEqOn = (apply & 4) != 0;
        f.compOn = (apply & 8) != 0;
        f.delayOn = (apply & 16) != 0;
        f.reverbOn = (apply & 32) != 0;
    });
    // The EQ switch is also sent as a panel command, so it has to follow the same mask bit as
    // ampEqOn.
    command (PanelCmd::EqOn, (apply & 4) != 0 ? 1 : 0);
    showHud (m != 0 ? "LAYER EFFECTS: OFF" : "LAYER EFFECTS: ON");
    rearmLiveStore(); // the switched units are part of the program: LIVE MODE must store them
}

// Sets the delay time from the gap between two successive taps.
template <typename E>
void NordStage4FaithfulCanvas<E>::tapDelay()
{
    const double t = now();
    const double interval = t - lastDelayTapMs;
    // The tap is stored before the range test, so even a rejected one becomes the reference for
    // the next. After a long pause the first tap only shows the prompt, and a second one 500 ms
    // later sets the time.
    lastDelayTapMs = t;

    // Gaps under 20 ms or over 1500 ms are not taken as a tempo; both limits themselves are
    // accepted.
    if (interval < 20.0 || interval > 1500.0)
    {
        showHud ("DELAY TAP  (toque de novo no tempo)");
        return;
    }

    // The gap is in milliseconds and the conversion takes seconds, so 500 ms goes in as 0.5. A
    // tapped time also releases the delay from the master clock, since the two would compete for
    // the tempo.
    const int k = (int) std::lround (nordDelaySecondsToKnob ((float) (interval / 1000.0)));
    fxEdit ([k] (NordLayerFxState& f) { f.delayTempo = k; f.delayMasterClock = false; });
    showHud ("DELAY TAP: " + juce::String ((int) std::lround (interval)) + " ms");
    rearmLiveStore();
}

// Moves a unit to the next family in panel row order. It neither shows text nor re-arms the live
// store; pressEffects does both after the call.
template <typename E>
void NordStage4FaithfulCanvas<E>::typeCycle (int unit)
{
    const auto& fx = snapshot.fx;
    const bool on = unit == 0 ? fx.mod1On : unit == 1 ? fx.mod2On : fx.reverbOn;
    const int type = unit == 0 ? fx.mod1Type : unit == 1 ? fx.mod2Type : fx.reverbType;
    // A unit that is off counts as row -1, so the first press turns it on at row 0 instead of
    // skipping ahead. From row 5 the step wraps: (5 + 1) % 6 = 0.
    const int row = on ? canvasview::familyRow (type) : -1;
    const int family = canvasview::kFamRows[(row + 1) % 6];

    fxEdit ([unit, family] (NordLayerFxState& f) { canvasdetail::selectFxFamily (f, unit, family); });
}

// Handles a press on an effects button and returns true if the id belongs here, false so that the
// caller can tell it was not consumed. For buttons with two functions, plain selects the main one
// and its absence the alternative, such as next type against variation.
template <typename E>
bool NordStage4FaithfulCanvas<E>::pressEffects (Id id, bool plain, int direction)
{
    juce::ignoreUnused (direction);
    const auto& fx = snapshot.fx;
    using F = NordLayerFxState;

    // Every effect change below is part of the program: with LIVE MODE on it re-arms the store like any other edit.
    auto edit = [this] (std::function<void (F&)> m, const char* text)
    {
        fxEdit (std::move (m));
        showHud (text);
        rearmLiveStore();
    };

    // The row is the button's position within its group, found by subtracting the group's first
    // id. The ids in a group must therefore stay consecutive and in the order of kFamRows.
    auto rowEdit = [&edit] (int unit, int row, const char* text)
    {
        const int family = canvasview::kFamRows[row];
        edit ([unit, family] (F& f) { canvasdetail::selectFxFamily (f, unit, family); }, text);
    };

    switch (id)
    {
        case 135: layerEffects(); return true;
        case 137:
            if (plain) { fxTarget (0); return true; }
            // This clears the same six flags as layerEffects but does not write a remembered mask.
            fxEdit ([] (F& f) { f.mod1On = f.mod2On = f.ampEqOn = f.compOn = f.delayOn = f.reverbOn = false; });
            command (PanelCmd::EqOn, 0);
            showHud ("LAYER FX: ALL FX OFF");
            rearmLiveStore();
            return true;
        case 138: fxTarget (1); return true;
        case 139: fxTarget (2); return true;
        case 143: case 153: case 201:
        {
            const int unit = id == 143 ? 0 : id == 153 ? 1 : 2;
            const char* names[] = { "MOD 1", "MOD 2", "REVERB" };

            if (plain)
            {
                typeCycle (unit);
                showHud (juce::String (names[unit]) + ": TIPO");
            }
            else
            {
                // Flipping the lowest bit swaps the two variants without leaving the family: type
                // 6 becomes 7, and 7 becomes 6.
                fxEdit ([unit] (F& f)
                {
                    auto& t = unit == 0 ? f.mod1Type : unit == 1 ? f.mod2Type : f.reverbType;
                    (unit == 0 ? f.mod1On : unit == 1 ? f.mod2On : f.reverbOn) = true;
                    t ^= 1;
                });
                showHud (juce::String (names[unit]) + ": VARIACAO");
            }
            rearmLiveStore();
            return true;
        }
        // Switching on with a zero amount would be inaudible, so a default is filled in; switching
        // off leaves the amount alone. The delay, compressor and reverb switches below follow the
        // same pattern with their own defaults.
        case 144: edit ([] (F& f) { f.mod1On = ! f.mod1On; if (f.mod1On && f.mod1Amount == 0) f.mod1Amount = 64; }, "MOD 1"); return true;
        case 154: edit ([] (F& f) { f.mod2On = ! f.mod2On; if (f.mod2On && f.mod2Amount == 0) f.mod2Amount = 64; }, "MOD 2"); return true;
        case 145: case 146: case 147: case 148: case 149: case 150: rowEdit (0, id - 145, "MOD 1: TIPO"); return true;
        case 155: case 156: case 157: case 158: case 159: case 160: rowEdit (1, id - 155, "MOD 2: TIPO"); return true;
        case 195: case 196: case 197: case 198: case 199: case 200: rowEdit (2, id - 195, "REVERB: TIPO"); return true;
        case 166:
            if (plain)
            {
                // The next type is worked out from the state before the edit, because the edit
                // itself turns the unit on.
                const int next = canvasview::nextAmpType (fx.ampEqOn, fx.ampType);
                edit ([next] (F& f) { f.ampType = next; f.ampEqOn = true; }, "AMP: TIPO");
            }
            else
            {
                // Types 1 to 6 form the pairs 1-2, 3-4 and 5-6. Since pairs start at 1, the value
                // is shifted down before the bit flip and back up after: 3 gives (2 ^ 1) + 1 = 4,
                // and 4 gives 3. Types outside that range keep their value, but the unit still
                // turns on.
                edit ([] (F& f) { if (f.ampType >= 1 && f.ampType <= 6) f.ampType = ((f.ampType - 1) ^ 1) + 1; f.ampEqOn = true; },
                      "AMP: VARIACAO");
            }
            return true;
        case 167:
        {
            // The new state is fixed once, so the edit, the text and the EqOn command all agree on
            // it.
            const bool on = ! fx.ampEqOn;
            edit ([on] (F& f) { f.ampEqOn = on; }, on ? "AMP/EQ: ON" : "AMP/EQ: OFF");
            command (PanelCmd::EqOn, on ? 1 : 0);
            return true;
        }
        case 168: case 169: case 170: case 171: case 172: case 173:
        {
            // Indexed by button position, so id 168 selects type 5 and id 171 selects type 8.
            static constexpr int kFirst[] = { 5, 7, 3, 8, 1, 9 };
            const int type = kFirst[id - 168];
            edit ([type] (F& f) { f.ampType = type; f.ampEqOn = true; }, "AMP: TIPO");
            return true;
        }
        case 177:
            // Effects from 2 up come in even-odd pairs, so the variation flips the lowest bit, 4
            // to 5 and back. Values 0 and 1 are left alone.
            if (plain) edit ([] (F& f) { f.delayEffect = canvasview::nextDelayEffect (f.delayEffect); }, "DELAY: EFEITO");
            else edit ([] (F& f) { if (f.delayEffect > 1) f.delayEffect ^= 1; }, "DELAY: VARIACAO");
            return true;
        case 178:
            // The filter cycles 0, 2, 3, 1 and back to 0, which is off, HP, BP, LP in the
            // numbering used by the three direct filter buttons below.
            if (plain)
                edit ([] (F& f) { f.delayFilter = f.delayFilter == 0 ? 2 : f.delayFilter == 2 ? 3 : f.delayFilter == 3 ? 1 : 0; }, "DELAY: FILTER");
            else
                edit ([] (F& f) { f.delayPingPong = ! f.delayPingPong; }, "DELAY: PING-PONG");
            return true;
        case 179:
            // tapDelay shows its own text and re-arms the store itself, so it does not go through
            // edit.
            if (plain) tapDelay();
            else edit ([] (F& f) { f.delayAnalog = ! f.delayAnalog; }, "DELAY: ANALOG");
            return true;
        case 180: edit ([] (F& f) { f.delayOn = ! f.delayOn; if (f.delayOn && f.delayMix == 0) f.delayMix = 46; }, "DELAY"); return true;
        case 181: case 182: case 183: case 184: case 185:
        {
            static constexpr int kDly[] = { 3, 4, 2, 5, 1 };
            const int c = kDly[id - 181];
            // Pressing the button of the active pair turns the effect off; another button changes
            // pair and keeps the variant. From effect 7, id 181 (pair 3) gives 0, while id 182
            // (pair 4) gives 4 * 2 + 1 = 9.
            edit ([c] (F& f) { f.delayEffect = f.delayEffect / 2 == c ? 0 : c * 2 + (f.delayEffect & 1); }, "DELAY: EFEITO");
            return true;
        }
        case 186: edit ([] (F& f) { f.delayFilter = f.delayFilter == 2 ? 0 : 2; }, "DELAY FILTER: HP"); return true;
        case 187: edit ([] (F& f) { f.delayFilter = f.delayFilter == 3 ? 0 : 3; }, "DELAY FILTER: BP"); return true;
        case 188: edit ([] (F& f) { f.delayFilter = f.delayFilter == 1 ? 0 : 1; }, "DELAY FILTER: LP"); return true;
        case 190: edit ([] (F& f) { f.compFast = ! f.compFast; }, "COMP: FAST"); return true;
        case 191: edit ([] (F& f) { f.compOn = ! f.compOn; if (f.compOn && f.compAmount == 0) f.compAmount = 58; }, "COMP"); return true;
        case 192: edit ([] (F& f) { f.reverbColor = f.reverbColor == 2 ? 0 : 2; }, "REVERB: BRIGHT"); return true;
        case 193: edit ([] (F& f) { f.reverbColor = f.reverbColor == 1 ? 0 : 1; }, "REVERB: DARK"); return true;
        // Steps through 0, 2 (bright), 1 (dark) and back to 0, matching the values set by the two
        // direct colour buttons above.
        case 194: edit ([] (F& f) { f.reverbColor = f.reverbColor == 0 ? 2 : f.reverbColor == 2 ? 1 : 0; }, "REVERB: COR"); return true;
        case 203: edit ([] (F& f) { f.reverbOn = ! f.reverbOn; if (f.reverbOn && f.reverbAmount == 0) f.reverbAmount = 54; }, "REVERB"); return true;
        default: return false;
    }
}

//==============================================================================
template <typename E>
juce::String NordStage4FaithfulCanvas<E>::morphHud (const char* label) const
{
    static const char* const names[] = { "WHEEL", "AFTER TOUCH", "CTRL PEDAL" };

    // Outside 0 to 2 no morph source is selected and the label stays as it is. With source 0, "MOD
    // 1 RATE" becomes "MORPH WHEEL -> MOD 1 RATE".
    if (morphSource < 0 || morphSource > 2)
        return label;

    return juce::String ("MORPH ") + names[morphSource] + " -> " + label;
}

// Updates the on-screen copy of a synth knob, limited to 0..1, then passes the change on. The
// callback receives the movement as it came in, not the limited value, so the receiver has to
// apply its own range.
template <typename E>
void NordStage4FaithfulCanvas<E>::synthKnob (int index, float delta)
{
    auto& v = snapshot.synthKnobs[(size_t) juce::jlimit (0, 6, index)];
    v = juce::jlimit (0.0f, 1.0f, v + delta);
    if (onSynthKnob) onSynthKnob (index, delta);
    rearmLiveStore(); // a synth knob changes the program's synth layer
    repaint();
}

// Flips the master clock link of the arpeggiator, LFO, MOD 1 or delay. A false result means the id
// has no such link, though hudControl has been set to it by then.
template <typename E>
bool NordStage4FaithfulCanvas<E>::toggleMasterClockSync (Id id)
{
    hudControl = id;
    const auto* program = activeProgram();
    const auto* layer = program != nullptr ? &program->synth.layers[juce::jlimit (0, 2, synthSub)] : nullptr;

    switch (id)
    {
        case 111:
            synthEdit ([] (NordSynthLayerState& l) { l.arpMasterClock = ! l.arpMasterClock; });
            // The layer is fetched again after the edit, so the text reports the state the program
            // really ended up with. Without an active program it reports the link as not set.
            layer = activeProgram() != nullptr ? &activeProgram()->synth.layers[juce::jlimit (0, 2, synthSub)] : nullptr;
            showHud ("ARP MST CLK: " + canvasdetail::onOff (layer != nullptr && layer->arpMasterClock));
            return true;
        case 121:
            synthEdit ([] (NordSynthLayerState& l) { l.lfoMasterClock = ! l.lfoMasterClock; });
            layer = activeProgram() != nullptr ? &activeProgram()->synth.layers[juce::jlimit (0, 2, synthSub)] : nullptr;
            showHud ("LFO MST CLK: " + canvasdetail::onOff (layer != nullptr && layer->lfoMasterClock));
            return true;
        case 141:
        {
            // Taking the negated value once and capturing it keeps the edit and the displayed
            // state the same.
            const bool on = ! snapshot.fx.mod1MasterClock;
            fxEdit ([on] (NordLayerFxState& f) { f.mod1MasterClock = on; });
            showHud ("MOD 1 MST CLK: " + canvasdetail::onOff (on));
            rearmLiveStore();
            return true;
        }
        case 174:
        {
            const bool on = ! snapshot.fx.delayMasterClock;
            fxEdit ([on] (NordLayerFxState& f) { f.delayMasterClock = on; });
            showHud ("DELAY MST CLK: " + canvasdetail::onOff (on));
            rearmLiveStore();
            return true;
        }
        default:
            return false;
    }
}

// Applies a relative movement to the knob with this id. Effect knobs go through fxKnob, EQ and
// glide through panelKnob, and synth controls through synthKnob or synthEdit; the text is built so
// that it shows the value after the move.
template <typename E>
void NordStage4FaithfulCanvas<E>::knobDelta (Id id, float delta)
{
    hudControl = id;
    using F = NordLayerFxState;
    auto pct = [] (float v) { return juce::String ((int) std::lround (v * 100.0f)) + "%"; };
    auto readLayer = [this]() -> const NordSynthLayerState*
    {
        const auto* p = activeProgram();
        return p != nullptr ? &p->synth.layers[juce::jlimit (0, 2, synthSub)] : nullptr;
    };

    // Effect knobs: the base value, or the selected morph source's amount, moved by whole steps.
    auto fxKnob = [&] (int F::*value, NordMorphTriple F::*morph, bool F::*onFlag, bool onFollowsAmount, int maxValue,
                       int steps, const char* label)
    {
        // The source is copied to a local so that the edit captures its value, not the canvas. A
        // negative value means no morph is being set and the knob moves its base value.
        const int m = morphSource;
        fxEdit ([=] (F& f)
        {
            if (m < 0)
            {
                f.*value = juce::jlimit (0, maxValue, f.*value + steps);
                // With onFollowsAmount the switch tracks the level: an amount of 3 moved by -5
                // stops at 0 and turns the unit off. Otherwise a turn switches the unit on. A null
                // onFlag leaves the switch untouched.
                if (onFlag != nullptr) f.*onFlag = onFollowsAmount ? f.*value > 0 : true;
            }
            else if (morph != nullptr)
            {
                auto& t = f.*morph;
                int& a = m == 0 ? t.wheel : m == 1 ? t.aftertouch : t.pedal;
                // Morph amounts are signed, so a morph can also pull the value down: 10 moved by
                // -20 becomes -10. The on flag is not changed here.
                a = juce::jlimit (-maxValue, maxValue, a + steps);
            }
        });
        showHud (morphHud (label));
        rearmLiveStore(); // effect amounts are part of the program too
    };

    auto panelKnob = [&] (PanelKnob k, float& mirror, const juce::String& text)
    {
        // mirror is the snapshot field itself, passed by reference. The callback gets the
        // unlimited movement, as in synthKnob.
        mirror = juce::jlimit (0.0f, 1.0f, mirror + delta);
        if (onPanelKnob) onPanelKnob (k, delta);
        showHud (text);
        rearmLiveStore(); // EQ and glide are stored in the program
    };

    switch (id)
    {
        case 3:
            if (auto* volume = volumeParameter())
            {
                const float v = juce::jlimit (0.0f, 1.0f, volume->getValue() + delta);
                masterLevelValue = v;
                volume->setValueNotifyingHost (v);
                showHud ("MASTER LEVEL  " + pct (v));
            }
            break;
        case 5:
        {
            auto& s = snapshot;
            // Drive is held as 0..127 and displayed as a whole percentage, rounded down: 64 * 100
            // / 127 shows 50%.
            s.rotaryDrive = juce::jlimit (0, 127, s.rotaryDrive + canvasview::stepsFromDelta (delta, knobRemainder));
            processor.setNordProgramRotary (channel, s.rotaryOn, s.rotaryFast, s.rotaryDrive);
            showHud ("ROTARY DRIVE  " + juce::String (s.rotaryDrive * 100 / 127) + "%");
            notifyMutated();
            break;
        }
        case 102: case 103: case 104:
        {
            const int k = id - 102;
            // These tables map the three encoders to synth knob indices for pages 0 and 1.
            // encoderValueText holds the same mapping for the display, so both must change
            // together.
            static constexpr int page0[] = { 4, 5, 6 };
            static constexpr int page1[] = { 0, 1, 2 };
            static const char* const labels[4][3] = { { "ATTACK", "DECAY", "RELEASE" }, { "FREQ", "RES", "ENV AMT" },
                                                      { "OSC CTRL", "GLIDE", "UNISON" },
                                                      { "VIB RATE", "VIB AMOUNT", "VIB DELAY" } };
            const int p = juce::jlimit (0, 3, synthPage);

            if (p == 0) synthKnob (page0[k], delta);
            else if (p == 1) synthKnob (page1[k], delta);
            else if (p == 2)
            {
                if (k == 0) synthKnob (3, delta);
                else if (k == 1) { snapshot.glide = juce::jlimit (0.0f, 1.0f, snapshot.glide + delta); if (onPanelKnob) onPanelKnob (PanelKnob::Glide, delta); rearmLiveStore(); }
                else
                {
                    // Unison has only four settings, so movement is gathered until it is worth a
                    // step. A delta of 0.25 adds 32.5; from an empty remainder that sends two
                    // commands and leaves 4.5 for the next turn. The sign is kept, so turning back
                    // first uses up what was gathered.
                    dialRemainder += delta * 130.0f;
                    while (std::abs (dialRemainder) >= 14.0f)
                    {
                        const int s = dialRemainder > 0.0f ? 1 : -1;
                        dialRemainder -= 14.0f * (float) s;
                        command (PanelCmd::SynthUnison, juce::jlimit (0, 3, snapshot.synthUnison + s));
                    }
                }
            }
            else
            {
                // Vibrato lives in the synth layer of the program, not in snapshot, so this page
                // edits it directly and gives each value its own range. The delay runs from 1 to
                // 30 in tenths of a second.
                const int steps = canvasview::stepsFromDelta (delta, knobRemainder);
                synthEdit ([k, steps] (NordSynthLayerState& l)
                {
                    if (k == 0) l.vibratoRate = juce::jlimit (0, 127, l.vibratoRate + steps);
                    else if (k == 1) l.vibratoAmount = juce::jlimit (0, 50, l.vibratoAmount + steps);
                    else l.vibratoDelay = juce::jlimit (1, 30, l.vibratoDelay + steps);
                });
            }

            showHud (juce::String (labels[p][k]) + "  " + encoderValueText (k));
            break;
        }
        case 111: case 113: case 120: case 121:
        {
            const int steps = canvasview::stepsFromDelta (delta, knobRemainder);
            synthEdit ([id, steps] (NordSynthLayerState& l)
            {
                int& v = id == 111 ? l.arpRate : id == 113 ? l.arpRange : id == 120 ? l.lfoAmount : l.lfoRate;
                v = juce::jlimit (0, 127, v + steps);
            });
            // Read after the edit, so the text shows the limited value; with no active program it
            // falls back to 0.
            const auto* l = readLayer();

            if (id == 113)
            {
                const int t = nordArpRangeSemitones ((float) (l != nullptr ? l->arpRange : 0));
                // Splits semitones into octaves and a rest: 19 gives 1 OCT +7, and 24 gives just 2
                // OCT.
                const int o = t / 12, s = t - 12 * o;
                showHud ("ARP RANGE  " + juce::String (o) + " OCT" + (s != 0 ? " +" + juce::String (s) : juce::String()));
            }
            else
            {
                const int v = l == nullptr ? 0 : id == 111 ? l->arpRate : id == 120 ? l->lfoAmount : l->lfoRate;
                showHud ((id == 111 ? "ARP RATE  " : id == 120 ? "LFO AMOUNT  " : "LFO RATE  ") + juce::String (v));
            }
            break;
        }
        // The text argument is built before panelKnob moves the mirror, so the same limited sum is
        // computed here to show the new value.
        case 116: panelKnob (PanelKnob::Glide, snapshot.glide, "GLIDE  " + pct (juce::jlimit (0.0f, 1.0f, snapshot.glide + delta))); break;
        case 125: case 129: case 130: case 131:
        {
            // Panel order differs from knob order, so each id is mapped to its synthKnobs index.
            // synthKnob must run before the text, which reads the updated value.
            const int index = id == 125 ? 3 : id == 129 ? 2 : id == 130 ? 0 : 1;
            const char* label = id == 125 ? "OSC CTRL  " : id == 129 ? "FILTER ENV AMT  " : id == 130 ? "FILTER FREQ  " : "FILTER RES  ";
            synthKnob (index, delta);
            showHud (label + pct (snapshot.synthKnobs[(size_t) index]));
            break;
        }
        // The rate knobs pass no on flag, so turning them does not switch a unit on; the amount
        // knobs do so through their level.
        case 141: fxKnob (&F::mod1Rate, &F::mod1RateMorph, nullptr, false, 127, canvasview::stepsFromDelta (delta, knobRemainder), "MOD 1 RATE"); break;
        case 142: fxKnob (&F::mod1Amount, &F::mod1AmountMorph, &F::mod1On, true, 127, canvasview::stepsFromDelta (delta, knobRemainder), "MOD 1 AMOUNT"); break;
        case 151: fxKnob (&F::mod2Rate, &F::mod2RateMorph, nullptr, false, 127, canvasview::stepsFromDelta (delta, knobRemainder), "MOD 2 RATE"); break;
        case 152: fxKnob (&F::mod2Amount, &F::mod2AmountMorph, &F::mod2On, true, 127, canvasview::stepsFromDelta (delta, knobRemainder), "MOD 2 AMOUNT"); break;
        case 161: fxKnob (&F::ampDrive, &F::ampDriveMorph, &F::ampEqOn, false, 127, canvasview::stepsFromDelta (delta, knobRemainder), "AMP DRIVE"); break;
        case 162: panelKnob (PanelKnob::EqMidFreq, snapshot.eqMidFreq, "EQ MID FREQ"); break;
        case 163: panelKnob (PanelKnob::EqBass, snapshot.eqBass, "EQ BASS"); break;
        case 164: panelKnob (PanelKnob::EqMid, snapshot.eqMid, "EQ MID"); break;
        case 165: panelKnob (PanelKnob::EqTreble, snapshot.eqTreble, "EQ TREBLE"); break;
        // Delay time has a far finer range than the other knobs, so the movement is scaled
        // straight to 0..16383: a delta of 0.01 gives 164 steps.
        case 174: fxKnob (&F::delayTempo, &F::delayTempoMorph, nullptr, false, 16383, (int) std::lround (delta * 16383.0f), "DELAY TIME"); break;
        case 175: fxKnob (&F::delayFeedback, &F::delayFeedbackMorph, nullptr, false, 127, canvasview::stepsFromDelta (delta, knobRemainder), "DELAY FEEDBACK"); break;
        case 176: fxKnob (&F::delayMix, &F::delayMixMorph, &F::delayOn, true, 127, canvasview::stepsFromDelta (delta, knobRemainder), "DELAY MIX"); break;
        case 189:
        {
            const int steps = canvasview::stepsFromDelta (delta, knobRemainder);
            // The flag must be set first, while compAmount still holds the old value. From 3 moved
            // by -2 the sum is 1 and the compressor stays on; in the reverse order the steps would
            // count twice, giving -1 and off.
            fxEdit ([steps] (F& f) { f.compOn = f.compAmount + steps > 0; f.compAmount = juce::jlimit (0, 127, f.compAmount + steps); });
            showHud ("COMP AMOUNT");
            rearmLiveStore();
            break;
        }
        case 202: fxKnob (&F::reverbAmount, &F::reverbAmountMorph, &F::reverbOn, true, 127, canvasview::stepsFromDelta (delta, knobRemainder), "REVERB AMOUNT"); break;
        default:
            // Ids without a label produce no text.
            if (faithful::item (id).label != nullptr)
                showHud (canvasview::knobTitle (id) + ": sem motor ligado neste app");
            break;
    }

    repaint();
}

// Handles the two stepped dials, for piano model and program. Their drawn angle moves with the
// steps regardless of whether a new selection results.
template <typename E>
void NordStage4FaithfulCanvas<E>::encoderStep (Id id, int steps)
{
    hudControl = id;

    if (id == 57)
    {
        pianoModelDialAngle += (float) steps * 0.5f;
        // Text and change notice depend on the processor accepting the step, so a refused one
        // changes only the dial's angle.
        if (processor.selectNordPianoBankModel (channel, pianoSub, snapshot.pianoType, steps, -1))
        {
            showHud (steps < 0 ? "PIANO: MODELO ANTERIOR" : "PIANO: PROXIMO MODELO");
            notifyMutated();
        }
    }
    else if (id == 72)
    {
        programDialAngle += (float) steps * 0.5f;
        // While the library is being browsed the dial moves through it; otherwise it steps
        // programs, if a listener is set.
        if (libraryBrowse >= 0) command (PanelCmd::LibraryStep, steps);
        else if (onProgramStep) onProgramStep (steps);
    }

    repaint();
}

// Gives the value text for encoder k on the current synth page. knobDelta calls it after the
// change, so it returns the new value.
template <typename E>
juce::String NordStage4FaithfulCanvas<E>::encoderValueText (int k) const
{
    k = juce::jlimit (0, 2, k);
    const int p = juce::jlimit (0, 3, synthPage);

    if (p == 3)
    {
        const auto* program = activeProgram();
        if (program == nullptr)
            return "-";

        const auto& l = program->synth.layers[juce::jlimit (0, 2, synthSub)];
        if (k == 0) return juce::String (l.vibratoRate);
        if (k == 1) return juce::String (l.vibratoAmount);
        // The stored delay counts tenths of a second, so 12 reads as 1.2 s.
        return juce::String (l.vibratoDelay * 0.1, 1) + " s";
    }

    // Unison is a count, not a 0..1 level, so it is handled before the scaling below.
    if (p == 2 && k == 2)
        return snapshot.synthUnison == 0 ? juce::String ("OFF") : juce::String (snapshot.synthUnison);

    static constexpr int page0[] = { 4, 5, 6 };
    static constexpr int page1[] = { 0, 1, 2 };
    // On page 2 only k of 0 or 1 can reach this point: 1 is glide and 0 is synth knob 3.
    const float v = p == 1 ? snapshot.synthKnobs[(size_t) page1[k]]
                  : p == 0 ? snapshot.synthKnobs[(size_t) page0[k]]
                  : k == 1 ? snapshot.glide : snapshot.synthKnobs[3];
    // Levels are held as 0..1 but shown on a 0..127 scale, so 0.5 gives 63.5 and reads 64.
    return juce::String ((int) std::lround (v * 127.0f));
}

} // namespace belvarion::nord

/*
 * Decides from the current settings whether an LED is lit and in which colour. ledState looks at
 * the id first, answers what the live snapshot or the interface state can tell, and passes the
 * rest to synthLayerLed or effectLed, which read the selected synth layer of the stored program
 * and the current effect state. The sub number picks one LED among those that share an id. The
 * functions only read their inputs, so the same inputs give the same picture.
 */
#include "ui/nordpanel/PanelState.h"

namespace belvarion::nord::faithful
{
namespace
{

// The stored program keeps a few switches in fields whose names come from their place in the file, not from the
// panel; these are the ones the panel's LEDs show.
bool organPresetOn (const NordStage4Program& p, int layer) { return p.organ.layers[layer <= 0 ? 0 : 1].flag12; }
bool organPoly (const NordStage4Program& p) { return p.organ.flag112; }
bool rotaryMorphed (const NordStage4Program& p) { return p.organ.value116 != 0; }
bool pianoPitchStick (const NordPianoLayerState& l) { return l.flag9; }
bool synthSustainPedal (const NordSynthLayerState& l) { return l.flag58; }
bool synthPitchStick (const NordSynthLayerState& l) { return l.flag63; }

// One assigned source is enough. The test is against zero and not for a positive amount, so a
// negative one would count too.
bool morphed (const NordMorphTriple& m) { return m.wheel != 0 || m.aftertouch != 0 || m.pedal != 0; }

// Five of the six selector grids light LED i for the value 2, 3, 1, 4, 0, 5 respectively.
constexpr int gridValue[6] = { 2, 3, 1, 4, 0, 5 };

// The array is indexed by LED and holds the value that lights it. Value 3 is at index 1, so the
// second LED lights, which is the right one in the top row. A value outside 0 to 5 lights none.
bool gridLit (int value, int led) { return led >= 0 && led < 6 && gridValue[led] == value; }

// An LED pair whose "both" value lights the two at once (unison, dynamic compression and the like).
bool pairLit (int value, int sub, int both) { return value == sub + 1 || value == both; }

// The rules for the LEDs that read the effect state of the current effect target.
bool effectLed (Id id, int sub, const NordLayerFxState& fx, const NordStage4Program* program)
{
    switch (id)
    {
        case 135: return sub == 0 && (fx.mod1On || fx.mod2On || fx.ampEqOn || fx.compOn || fx.delayOn || fx.reverbOn);
        case 141: return sub == 0 ? fx.mod1MasterClock : sub == 1 && morphed (fx.mod1RateMorph);
        case 142: return sub == 1 && morphed (fx.mod1AmountMorph);
        // The type packs two things: the lowest bit is this LED and the rest picks the grid LED
        // further down. Type 7 gives bit 1 and 7 / 2 = 3, so ids 143 and 146 light. This LED
        // follows the bit even while the effect is off, whereas the grid needs it on.
        case 143: return sub == 0 && (fx.mod1Type & 1) != 0;
        case 144: return sub == 0 && fx.mod1On;
        case 151: return sub == 1 && morphed (fx.mod2RateMorph);
        case 152: return sub == 1 && morphed (fx.mod2AmountMorph);
        case 153: return sub == 0 && (fx.mod2Type & 1) != 0;
        case 154: return sub == 0 && fx.mod2On;
        case 161: return sub == 0 ? fx.ampEqOn && fx.ampDrive > 0 : sub == 1 && morphed (fx.ampDriveMorph);
        case 162: return sub == 1 && morphed (fx.eqMidFreqMorph);
        // Types 1 to 6 come in pairs that share a grid LED, and this LED marks the second of each
        // pair.
        case 166: return sub == 0 && (fx.ampType == 2 || fx.ampType == 4 || fx.ampType == 6);
        case 167: return sub == 0 && fx.ampEqOn;
        case 174: return sub == 0 ? fx.delayMasterClock : sub == 1 && morphed (fx.delayTempoMorph);
        case 175: return sub == 1 && morphed (fx.delayFeedbackMorph);
        case 176: return sub == 1 && morphed (fx.delayMixMorph);
        // Delay effects also come in pairs, and the odd one is marked here. The lower limit keeps
        // effect 1 dark, since 0 and 1 light none of the LEDs 181, 183 and 185.
        case 177: return sub == 0 && fx.delayEffect >= 2 && (fx.delayEffect & 1) != 0;
        case 178: return sub == 0 && fx.delayPingPong;
        case 179: return sub == 0 && fx.delayAnalog;
        case 180: return sub == 0 ? fx.delayOn : sub == 1 && program != nullptr && program->globalDelay;
        // Effects 6 and 7 light this LED alone, and 8 and 9 light it together with 183. In the
        // same way 4 and 5 light 183, 2 and 3 light 185, and 10 and 11 light 183 with 185.
        case 181: return sub == 0 && fx.delayOn && fx.delayEffect >= 6 && fx.delayEffect <= 9;
        case 183:
            return sub == 0 && fx.delayOn
                && ((fx.delayEffect >= 4 && fx.delayEffect <= 5) || (fx.delayEffect >= 8 && fx.delayEffect <= 11));
        case 185:
            return sub == 0 && fx.delayOn
                && ((fx.delayEffect >= 2 && fx.delayEffect <= 3) || (fx.delayEffect >= 10 && fx.delayEffect <= 11));
        // The filter value works as two bits: 1 lights 188, 2 lights 186 and 3 lights both.
        case 186: return sub == 0 && (fx.delayFilter == 2 || fx.delayFilter == 3);
        case 188: return sub == 0 && (fx.delayFilter == 1 || fx.delayFilter == 3);
        case 189: return sub == 0 && fx.compOn && fx.compAmount > 0;
        case 190: return sub == 0 && fx.compFast;
        case 191: return sub == 0 ? fx.compOn : sub == 1 && program != nullptr && program->globalCompressor;
        case 192: return sub == 0 && fx.reverbColor == 2;
        case 193: return sub == 0 && fx.reverbColor == 1;
        case 201: return sub == 0 && (fx.reverbType & 1) != 0;
        case 202: return sub == 1 && morphed (fx.reverbAmountMorph);
        case 203: return sub == 0 ? fx.reverbOn : sub == 1 && program != nullptr && program->globalReverb;
        default: break;
    }

    // From here on only grid LEDs remain, and those have sub 0.
    if (sub != 0)
        return false;

    // Halving drops the lowest bit, so both variants of a type light the same grid LED.
    if (id >= 145 && id <= 150)
        return fx.mod1On && gridLit (fx.mod1Type / 2, id - 145);
    if (id >= 155 && id <= 160)
        return fx.mod2On && gridLit (fx.mod2Type / 2, id - 155);
    if (id >= 195 && id <= 200)
        return fx.reverbOn && gridLit (fx.reverbType / 2, id - 195);

    // Amplifier types do not follow gridValue, hence the separate switch. Type 4, for example,
    // lights 170 here and 166 above as the second of its pair. Type 0 lights none.
    if (id >= 168 && id <= 173 && fx.ampEqOn)
    {
        const int t = fx.ampType;
        switch (id)
        {
            case 168: return t == 5 || t == 6;
            case 169: return t == 7;
            case 170: return t == 3 || t == 4;
            case 171: return t == 8;
            case 172: return t == 1 || t == 2;
            default: return t == 9;
        }
    }

    return false;
}

// The rules that read the selected synth layer of the program.
bool synthLayerLed (Id id, int sub, const NordSynthLayerState& l)
{
    switch (id)
    {
        case 94: return sub == 1 && synthSustainPedal (l);
        case 95: return sub == 1 && synthPitchStick (l);
        case 97: return sub == 1 && ! l.kbHold;
        case 98: return sub == 0 ? l.arpRun : sub == 1 && l.arpKbSync;
        case 111: return sub == 0 ? l.arpMasterClock : sub == 1 && morphed (l.arpRateMorph);
        // The mode counts from 0, so pairLit does not fit: 0 lights sub 0, 1 lights sub 1 and 2
        // lights both. Sub 2 is independent and shows the pattern switch.
        case 112: return sub == 2 ? l.arpPatternOn : (sub == 0 || sub == 1) && (l.arpMode == sub || l.arpMode == 2);
        case 113: return sub == 1 && morphed (l.arpRangeMorph);
        case 120: return sub == 1 && morphed (l.lfoAmountMorph);
        case 121: return sub == 0 ? l.lfoMasterClock : sub == 1 && morphed (l.lfoRateMorph);
        // The order is reversed here: destination 1 lights sub 1, destination 2 lights sub 0, and
        // 3 lights both.
        case 122: return (sub == 0 && l.lfoDestination == 2) || (sub == 1 && l.lfoDestination == 1)
                      || ((sub == 0 || sub == 1) && l.lfoDestination == 3);
        case 123: return sub == 1 && l.oscEnvToPitch;
        case 124: return sub == 1 && l.oscEnvVelocity;
        case 125: return sub == 1 && morphed (l.oscControlMorph);
        case 126: return sub == 1 && morphed (l.oscEnvAmountMorph);
        case 128: return sub == 1 && l.filterEnvVelocity;
        case 129: return sub == 1 && morphed (l.filterEnvAmountMorph);
        case 130: return sub == 1 && morphed (l.filterCutoffMorph);
        case 131: return sub == 1 && morphed (l.filterResonanceMorph);
        // Subs 1 and 2 match values 1 and 2 directly, with 3 for both, because sub 0 of this id
        // belongs to the display page.
        case 133: return (sub == 1 || sub == 2) && (l.ampEnvVelocity == sub || l.ampEnvVelocity == 3);
        default: return false;
    }
}

} // namespace

// Tells whether LED sub of a zone display is lit. Without a split, or with a split that has no
// point switched on, every sub is lit.
bool zoneLed (const NordSplitConfig& split, int zone, int sub)
{
    if (! split.on)
        return true;

    // One bit per split point: low 1, mid 2, high 4. Low and high together give 5, which selects
    // the region mask for the given zone.
    const int arrangement = (split.lowOn ? 1 : 0) + (split.midOn ? 2 : 0) + (split.highOn ? 4 : 0);

    if (arrangement == 0)
        return true;

    // The range check comes before the shift, because shifting by a negative count or by the width
    // of the type or more is undefined.
    return sub >= 0 && sub < 31 && ((getNordKbZoneRegionMask (arrangement, zone) >> sub) & 1) != 0;
}

// Ids outside 4 to 203 and a missing snapshot give a dark LED. A missing program is allowed: LEDs
// that need it are dark, except id 13, which is then lit. A case that ends in break instead of
// return goes on to the range checks below, so a new case has to choose between the two on
// purpose.
bool ledState (const LedPos& led, const LedInputs& in)
{
    if (led.id < 4 || led.id > 203 || in.snapshot == nullptr)
        return false;

    const auto& s = *in.snapshot;
    const auto* program = in.program;
    const int sub = led.sub;
    const Id id = led.id;
    // The selected layers are forced into range because they index arrays: two organ layers, two
    // piano layers and three synth layers. A selection of -1 is treated as layer 0.
    const int organLayer = in.selectedOrganLayer <= 0 ? 0 : 1;
    const int pianoLayer = in.selectedPianoLayer <= 0 ? 0 : 1;
    const int synthLayer = juce::jlimit (0, 2, in.selectedSynthLayer);

    switch (id)
    {
        // Rotary and organ.
        case 5: return sub == 0 && (s.rotaryOn || (s.fx.ampEqOn && s.fx.ampType == 7));
        // Sub 0 comes from the live snapshot, sub 2 from the stored program.
        case 4: return sub == 0 ? s.rotaryOn : sub == 2 && program != nullptr && program->organ.rotaryMicClose;
        case 6: return sub == 0 && s.rotaryStopMode;
        case 7:
            // Subs 0 and 1 are opposites, so exactly one of them is lit. With the rotary off it is
            // sub 0, whatever the speed setting says.
            if (sub == 0)
                return ! (s.rotaryOn && s.rotaryFast);
            if (sub == 1)
                return s.rotaryOn && s.rotaryFast;
            return sub == 2 && program != nullptr && rotaryMorphed (*program);
        case 8: return sub == 0 ? (s.layerOn[0] || s.layerOn[1]) : sub == 1 && s.fxTargetSection == 0;
        case 11:
        case 12:
            if (sub == 0)
                return s.layerOn[(size_t) (id - 11)];
            // For id 11 the pedal setting belongs to the selected organ layer; for id 12 the pitch
            // stick setting is shared by the whole organ.
            if (sub == 1 && program != nullptr)
                return id == 11 ? program->organ.layers[organLayer].sustainPedal : program->organ.pitchStick;
            return false;
        case 13: return sub == 0 && (program == nullptr || organPresetOn (*program, organLayer));
        // kbZone and layerOn share one layout: organ at 0 and 1, piano at 2 and 3, synth from 4 to
        // 6.
        case 14: return sub >= 0 && sub < 4 && zoneLed (s.split, s.kbZone[(size_t) organLayer], sub);
        case 23:
        {
            // Indexed by mode and holding the sub to light: mode 0 lights sub 5 and mode 3 lights
            // sub 0. The clamp keeps a stray mode inside the array.
            constexpr int ledOfMode[6] = { 5, 4, 3, 0, 1, 2 };
            return s.vibratoChorusOn && sub == ledOfMode[juce::jlimit (0, 5, s.vibratoChorusMode)];
        }
        case 24: return sub == 0 && s.vibratoChorusOn;
        case 25: return sub == 0 ? s.percussionSoft : sub == 1 && program != nullptr && organPoly (*program);
        case 26: return sub == 0 && s.percussionFast;
        case 27: return sub == 0 && s.percussionThird;
        case 28: return sub == 0 && s.percussionOn;

        // Piano.
        case 38: return sub == 0 ? (s.layerOn[2] || s.layerOn[3]) : sub == 1 && s.fxTargetSection == 1;
        case 41:
        case 42:
            if (sub == 0)
                return s.layerOn[(size_t) (id - 41 + 2)];
            if (sub == 1 && program != nullptr)
            {
                const auto& layer = program->piano.layers[pianoLayer];
                return id == 41 ? layer.sustainPedal : pianoPitchStick (layer);
            }
            return false;
        case 44: return sub == 0 && s.softRelease;
        case 45: return sub == 0 && s.stringResonance;
        case 46: return sub == 0 && s.pedalNoise;
        case 47: return (sub == 0 || sub == 1) && pairLit (s.pianoUnison, sub, 3);
        // Value 0 lights both here, unlike pairLit, where 0 means dark.
        case 48: return (sub == 0 || sub == 1) && (s.kbTouch == sub + 1 || s.kbTouch == 0);
        case 49: return (sub == 0 || sub == 1) && pairLit (s.dynComp, sub, 3);
        case 58:
            // Values 1 to 3 light one LED, counting from sub 2 back to sub 0; 4 lights the upper
            // two and 5 the lower two. Any other value is dark.
            switch (s.pianoTimbre)
            {
                case 1: return sub == 2;
                case 2: return sub == 1;
                case 3: return sub == 0;
                case 4: return sub == 0 || sub == 1;
                case 5: return sub == 1 || sub == 2;
                default: return false;
            }
        case 59: return sub >= 0 && sub < 4 && zoneLed (s.split, s.kbZone[(size_t) (2 + pianoLayer)], sub);

        // Program and master.
        case 61:
        case 62:
        case 63: return sub == 0 && in.morphSource == id - 61;
        case 64:
            // The points keep their own switches while the split is off, so the main switch has to
            // be tested first.
            if (! s.split.on)
                return false;
            return sub == 0 ? s.split.lowOn : sub == 1 ? s.split.midOn : sub == 2 && s.split.highOn;
        case 66: return sub == 0 && s.transposeOn;
        case 69:
        case 70:
        case 71: return sub == 0 && in.libraryBrowseSection == id - 69;
        case 75: return sub == 0 && in.liveMode;
        case 76: return sub == 0 && s.scene == 1;
        // The two solo LEDs share one mask and differ by mode; an empty mask keeps both dark.
        case 86: return sub == 0 && in.soloMode == 1 && in.soloMask != 0;
        case 87: return sub == 0 && in.soloMode == 2 && in.soloMask != 0;

        // Synth.
        case 90: return sub == 0 ? (s.layerOn[4] || s.layerOn[5] || s.layerOn[6]) : sub == 1 && s.fxTargetSection == 2;
        // Only sub 0 is answered here. The break lets sub 1 reach synthLayerLed through the range
        // check for 97 to 133; ids 124, 128 and 133 work the same way.
        case 97: if (sub == 0) return s.synthKbHold; break;
        case 99: return sub >= 0 && sub < 4 && zoneLed (s.split, s.kbZone[(size_t) (4 + synthLayer)], sub);
        case 106: return sub == 0 && s.synthOscMode == 0;
        case 107: return sub == 0 && s.synthOscMode != 0;
        case 115: return (sub == 0 || sub == 1) && s.voiceMode == sub + 1;
        case 117:
            switch (s.vibratoMode)
            {
                case 1: return sub == 2;
                case 2: return sub == 1;
                case 3: return sub == 0;
                case 4: return sub == 0 || sub == 1;
                case 5: return sub == 1 || sub == 2;
                default: return false;
            }
        case 118: return sub == 0 && in.synthDisplayPage == 3;
        case 124: if (sub == 0) return in.synthDisplayPage == 2; break;
        case 128: if (sub == 0) return in.synthDisplayPage == 1; break;
        case 132: return sub == 0 && s.filterOn;
        case 133: if (sub == 0) return in.synthDisplayPage == 0; break;
        case 134: return (sub == 0 || sub == 1) && pairLit (s.synthUnison, sub, 3);

        // Effect focus.
        case 137: return sub == 0 && s.fxTargetSection == 0;
        // Here sub is the layer number itself, so one LED of the row shows which layer has the
        // focus. Id 139 does the same for the synth.
        case 138: return s.fxTargetSection == 1 && in.selectedPianoLayer == sub;
        case 139: return s.fxTargetSection == 2 && in.selectedSynthLayer == sub;
        default: break;
    }

    if (id >= 17 && id <= 22)
        return sub == 0 && gridLit (s.organModel, id - 17);
    if (id >= 50 && id <= 55)
        return sub == 0 && gridLit (s.pianoType, id - 50);
    if (id >= 78 && id <= 85)
        return sub == 0 && in.currentProgramButton == id - 78;

    // Sub 0 shows whether the layer sounds, from entries 4 to 6 of layerOn, and needs no program.
    // The other subs read the selected layer, not the layer the id stands for.
    if (id == 94 || id == 95 || id == 96)
    {
        if (sub == 0)
            return s.layerOn[(size_t) (id - 94 + 4)];
        return program != nullptr && synthLayerLed (id, sub, program->synth.layers[synthLayer]);
    }

    if (id >= 97 && id <= 133)
        return program != nullptr && synthLayerLed (id, sub, program->synth.layers[synthLayer]);

    // Ids 137 to 139 have already returned, and the check at the top limits this range to 203.
    if (id >= 135)
        return effectLed (id, sub, s.fx, program);

    return false;
}

// Gives the colour for a lit LED without testing whether it is lit; ledState answers that. The
// layer LEDs of the section that the effects act on turn amber: both of them for the organ, only
// the selected one for piano and synth. With section 2 and synth layer 1 that is id 95. LEDs with
// another sub keep the colour from the table, as do all of them without a snapshot.
std::uint32_t litLedColour (const LedPos& led, const LedInputs& in)
{
    if (led.sub == 0 && in.snapshot != nullptr)
    {
        const int section = in.snapshot->fxTargetSection;
        const bool target = (section == 0 && (led.id == 11 || led.id == 12))
                         || (section == 1 && led.id == 41 + (in.selectedPianoLayer <= 0 ? 0 : 1))
                         || (section == 2 && led.id == 94 + juce::jlimit (0, 2, in.selectedSynthLayer));
        if (target)
            return 0xffffb02a;
    }

    return led.argb;
}

} // namespace belvarion::nord::faithful

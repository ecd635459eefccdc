// The panel's live state: the display snapshot's equality and the rule that lights each LED from the snapshot, the
// canvas's own members and the engine's active program.

#include "ui/nordpanel/PanelState.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace fa = belvarion::nord::faithful;
using belvarion::nord::NordStage4Program;

namespace
{

using LedKey = std::pair<int, int>;

// Asks the rule about every row of the table, so comparing the result with a set catches LEDs that
// light unexpectedly as well as those that stay dark.
std::set<LedKey> stateLitLeds (const fa::LedInputs& in)
{
    std::set<LedKey> lit;
    for (const auto& led : fa::ledTable())
        if (fa::ledState (led, in))
            lit.insert ({ led.id, led.sub });
    return lit;
}

// Answers from the first table row with this id and sub-index. A pair that is not in the table is
// recorded as a failure, because the plain false returned with it would otherwise satisfy an
// EXPECT_FALSE.
bool stateLit (const fa::LedInputs& in, int id, int sub)
{
    for (const auto& led : fa::ledTable())
        if (led.id == id && led.sub == sub)
            return fa::ledState (led, in);
    ADD_FAILURE() << "no LED " << id << "." << sub;
    return false;
}

// A panel with no program, everything at its rest value.
struct PanelLedFixture : public ::testing::Test
{
    // The inputs point at these two members, so a test can change the snapshot or the program at
    // any time and the next query sees it. The program pointer stays null until withProgram() is
    // called.
    fa::DisplaySnapshot snapshot;
    NordStage4Program program;
    fa::LedInputs in;

    void SetUp() override { in.snapshot = &snapshot; }
    void withProgram() { in.program = &program; }
};

} // namespace

TEST (PanelSnapshot, EveryFieldTakesPartInEquality)
{
    using Change = std::function<void (fa::DisplaySnapshot&)>;
    // Each entry changes one field to a value other than its default, including fields inside fx
    // and split and single elements of the arrays. A field added to the snapshot needs an entry
    // here, or its absence from the comparison goes unnoticed. The index in a failure message
    // counts entries from left to right: index 10 is layerOn[6].
    const Change changes[] = {
        [] (auto& s) { s.location = "A:12"; },          [] (auto& s) { s.programName = "x"; },
        [] (auto& s) { s.organText = "B3 888000000"; }, [] (auto& s) { s.pianoName = "x"; },
        [] (auto& s) { s.pianoMissing = true; },        [] (auto& s) { s.pianoStandIn = "x"; },
        [] (auto& s) { s.synthName = "x"; },            [] (auto& s) { s.synthInfo = "x"; },
        [] (auto& s) { s.scene = 1; },                  [] (auto& s) { s.masterClockBpm = 121; },
        [] (auto& s) { s.layerOn[6] = true; },          [] (auto& s) { s.layerLevel[3] = 5; },
        [] (auto& s) { s.drawbars[8] = 1; },            [] (auto& s) { s.organModel = 2; },
        [] (auto& s) { s.vibratoChorusOn = true; },     [] (auto& s) { s.percussionOn = true; },
        [] (auto& s) { s.rotaryOn = true; },            [] (auto& s) { s.rotaryFast = true; },
        [] (auto& s) { s.rotaryStopMode = true; },      [] (auto& s) { s.synthKbHold = true; },
        [] (auto& s) { s.pianoType = 1; },              [] (auto& s) { s.pianoTimbre = 1; },
        [] (auto& s) { s.kbTouch = 1; },                [] (auto& s) { s.stringResonance = true; },
        [] (auto& s) { s.softRelease = true; },         [] (auto& s) { s.pedalNoise = true; },
        [] (auto& s) { s.synthKnobs[6] = 0.5f; },       [] (auto& s) { s.fx.reverbAmount = 1; },
        [] (auto& s) { s.fx.delayMixMorph.pedal = 1; }, [] (auto& s) { s.split.highWidth = 1; },
        [] (auto& s) { s.kbZone[4] = 3; },              [] (auto& s) { s.percussionThird = true; },
        [] (auto& s) { s.percussionFast = true; },      [] (auto& s) { s.percussionSoft = true; },
        [] (auto& s) { s.vibratoChorusMode = 3; },      [] (auto& s) { s.rotaryDrive = 9; },
        [] (auto& s) { s.dynComp = 2; },                [] (auto& s) { s.pianoUnison = 2; },
        [] (auto& s) { s.organOctave = -1; },           [] (auto& s) { s.pianoOctave = 1; },
        [] (auto& s) { s.synthOctave = 2; },            [] (auto& s) { s.synthOscMode = 3; },
        [] (auto& s) { s.filterOn = true; },            [] (auto& s) { s.sampleBright = true; },
        [] (auto& s) { s.filterType = 4; },             [] (auto& s) { s.voiceMode = 2; },
        [] (auto& s) { s.vibratoMode = 5; },            [] (auto& s) { s.synthUnison = 3; },
        [] (auto& s) { s.glide = 0.25f; },              [] (auto& s) { s.eqOn = true; },
        [] (auto& s) { s.eqBass = 0.1f; },              [] (auto& s) { s.eqMid = 0.1f; },
        [] (auto& s) { s.eqMidFreq = 0.1f; },           [] (auto& s) { s.eqTreble = 0.1f; },
        [] (auto& s) { s.transpose = -2; },             [] (auto& s) { s.transposeOn = true; },
        [] (auto& s) { s.fxTargetSection = 2; },
    };

    const fa::DisplaySnapshot base;
    EXPECT_TRUE (base == fa::DisplaySnapshot {});

    int index = 0;
    for (const auto& change : changes)
    {
        // Starts again from the defaults each time, so that an earlier change cannot hide a field
        // the comparison leaves out.
        auto other = base;
        change (other);
        EXPECT_FALSE (other == base) << "change " << index;
        EXPECT_TRUE (other != base) << "change " << index;
        // A copy must equal its source, which shows that the difference found above comes from the
        // changed field and that copying carries that field along.
        EXPECT_TRUE (other == fa::DisplaySnapshot (other)) << "change " << index;
        ++index;
    }
}

TEST (PanelSnapshot, ANaNNeverComparesEqual)
{
    // Sets one float at a time to NaN: glide, then one element of the synthKnobs array, then
    // eqMidFreq. The conditional expression yields the chosen field itself, so the assignment
    // writes into the snapshot.
    for (int field = 0; field < 3; ++field)
    {
        fa::DisplaySnapshot s;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        (field == 0 ? s.glide : field == 1 ? s.synthKnobs[2] : s.eqMidFreq) = nan;
        const auto copy = s;
        // Comparing an object with itself rules out a shortcut by address or by raw bytes, since
        // both would call it equal. A snapshot that holds a NaN thus counts as changed at every
        // comparison.
        EXPECT_FALSE (s == s) << field;
        EXPECT_FALSE (s == copy) << field;
        EXPECT_FALSE (copy == fa::DisplaySnapshot {}) << field;
    }
}

TEST_F (PanelLedFixture, AtRestWithAndWithoutAProgram)
{
    // Without a program only the snapshot's rest values and ORGAN PRESET light: SLOW, the effect focus on the organ,
    // B3 and GRAND in their grids, both KB TOUCH LEDs (touch 0), SAMPLES, the amp-envelope page, every KB ZONE LED
    // (the split is off).
    const std::set<LedKey> atRest { { 7, 0 },  { 8, 1 },  { 13, 0 }, { 14, 0 }, { 14, 1 },  { 14, 2 },  { 14, 3 }, { 21, 0 },
                                    { 48, 0 }, { 48, 1 }, { 54, 0 }, { 59, 0 }, { 59, 1 },  { 59, 2 },  { 59, 3 }, { 99, 0 },
                                    { 99, 1 }, { 99, 2 }, { 99, 3 }, { 106, 0 }, { 133, 0 }, { 137, 0 } };
    EXPECT_EQ (stateLitLeds (in), atRest);

    // A default program adds what its switches hold: the sustain and pitch-stick switches of the layers, the
    // arpeggiator's master-clock rate and ARP mode, the LFO on OSC CTRL and amp velocity 1.
    withProgram();
    // Starts from the rest set because a default program only adds LEDs: everything lit without a
    // program, LED 13.0 included, stays lit with it.
    auto withDefaults = atRest;
    withDefaults.insert ({ { 11, 1 }, { 41, 1 }, { 42, 1 }, { 94, 1 }, { 95, 1 }, { 111, 0 }, { 112, 0 }, { 122, 1 }, { 133, 1 } });
    EXPECT_EQ (stateLitLeds (in), withDefaults);

    // No snapshot: nothing to show.
    in.snapshot = nullptr;
    // The program is still attached here, so its LEDs must go dark as well: without a snapshot the
    // rule lights nothing, whatever else the inputs hold.
    EXPECT_TRUE (stateLitLeds (in).empty());
}

TEST_F (PanelLedFixture, ProgramLedsStayDarkWithoutAProgram)
{
    // Everything the program could light set on, then the program taken away.
    program.organ.rotaryMicClose = true;
    program.organ.value116 = 3;
    program.organ.flag112 = true;
    program.organ.pitchStick = true;
    program.organ.layers[0].flag12 = false;
    program.globalDelay = program.globalCompressor = program.globalReverb = true;
    // Sets every synth layer alike, so the result does not depend on which one is selected.
    for (auto& l : program.synth.layers)
    {
        l.kbHold = false;
        l.arpRun = l.arpKbSync = l.arpPatternOn = l.lfoMasterClock = true;
        l.oscEnvToPitch = l.oscEnvVelocity = l.filterEnvVelocity = true;
        // Gives each of three parameters a different morph source: the wheel for the arpeggiator
        // rate, the pedal for the LFO rate and aftertouch for the filter cutoff.
        l.arpRateMorph.wheel = l.lfoRateMorph.pedal = l.filterCutoffMorph.aftertouch = 4;
        l.ampEnvVelocity = 3;
        l.lfoDestination = 3;
    }

    withProgram();
    // These LEDs must first be seen lit. Otherwise their darkness without a program would prove
    // nothing, as a wrong pair or a forgotten switch would look the same.
    const LedKey programLeds[] = { { 4, 2 },   { 7, 2 },   { 25, 1 },  { 12, 1 },  { 97, 1 },  { 98, 0 },  { 98, 1 },
                                   { 112, 2 }, { 111, 1 }, { 121, 0 }, { 121, 1 }, { 122, 0 }, { 123, 1 }, { 124, 1 },
                                   { 128, 1 }, { 130, 1 }, { 133, 2 }, { 180, 1 }, { 191, 1 }, { 203, 1 } };
    for (const auto& [id, sub] : programLeds)
        EXPECT_TRUE (stateLit (in, id, sub)) << id << "." << sub;
    EXPECT_FALSE (stateLit (in, 13, 0)); // the preset switch of organ A is off

    // Only the pointer is cleared. The program object keeps all its values, so any LED that
    // changes now does so for want of a program.
    in.program = nullptr;
    for (const auto& [id, sub] : programLeds)
        EXPECT_FALSE (stateLit (in, id, sub)) << id << "." << sub;
    // This LED works the other way round from the list: it follows flag12 of the first organ layer
    // when there is a program, and lights when there is none. That is why it is kept out of
    // programLeds.
    EXPECT_TRUE (stateLit (in, 13, 0));
}

TEST_F (PanelLedFixture, RulesOfSingleControls)
{
    struct Case
    {
        const char* what;
        std::function<void (fa::DisplaySnapshot&, fa::LedInputs&)> set;
        // Holds the complete answer for the watched ids: a sub-index of one of them that lights
        // without being listed fails the case, and LEDs with other ids are ignored. An empty set
        // means that all the watched LEDs stay dark.
        std::set<LedKey> lit;  // among the LEDs of `ids`
        std::set<int> ids;
    };

    // Each case starts from default values and sets only what its rule needs. In "rotary on and
    // fast", 7.1, 5.0 and 4.0 light, and because id 7 is watched, 7.0 has to go out. Where a
    // control has fewer LEDs than settings, combinations tell them apart: pianoUnison 2 lights
    // 47.1 alone, and 3 lights 47.0 and 47.1. Values past the end of a range, such as vibratoMode
    // 6 or organModel 6, light nothing instead of falling back to a neighbour.
    const Case cases[] = {
        { "rotary off, fast held", [] (auto& s, auto&) { s.rotaryFast = true; }, { { 7, 0 } }, { 7, 5, 4 } },
        { "rotary on and fast", [] (auto& s, auto&) { s.rotaryOn = s.rotaryFast = true; }, { { 7, 1 }, { 5, 0 }, { 4, 0 } }, { 7, 5, 4 } },
        { "amp to rotary lights DRIVE ON with the rotary off",
          [] (auto& s, auto&) { s.fx.ampEqOn = true; s.fx.ampType = 7; },
          { { 7, 0 }, { 5, 0 }, { 169, 0 }, { 167, 0 } }, { 7, 5, 4, 167, 168, 169, 170, 171, 172, 173, 166 } },
        { "amp twin variation", [] (auto& s, auto&) { s.fx.ampEqOn = true; s.fx.ampType = 2; }, { { 172, 0 }, { 166, 0 }, { 167, 0 } },
          { 166, 167, 168, 169, 170, 171, 172, 173 } },
        { "touch 1", [] (auto& s, auto&) { s.kbTouch = 1; }, { { 48, 0 } }, { 48 } },
        { "touch 2", [] (auto& s, auto&) { s.kbTouch = 2; }, { { 48, 1 } }, { 48 } },
        { "unison and compression 3", [] (auto& s, auto&) { s.pianoUnison = 3; s.dynComp = 3; s.synthUnison = 3; },
          { { 47, 0 }, { 47, 1 }, { 49, 0 }, { 49, 1 }, { 134, 0 }, { 134, 1 } }, { 47, 49, 134 } },
        { "unison 2", [] (auto& s, auto&) { s.pianoUnison = 2; }, { { 47, 1 } }, { 47 } },
        { "vibrato/chorus mode 7 is C3", [] (auto& s, auto&) { s.vibratoChorusOn = true; s.vibratoChorusMode = 7; },
          { { 23, 2 }, { 24, 0 } }, { 23, 24 } },
        { "vibrato/chorus V1", [] (auto& s, auto&) { s.vibratoChorusOn = true; s.vibratoChorusMode = 0; }, { { 23, 5 }, { 24, 0 } }, { 23, 24 } },
        { "vibrato/chorus off", [] (auto& s, auto&) { s.vibratoChorusMode = 7; }, {}, { 23, 24 } },
        { "timbre DYNO1", [] (auto& s, auto&) { s.pianoTimbre = 4; }, { { 58, 0 }, { 58, 1 } }, { 58 } },
        { "timbre SOFT", [] (auto& s, auto&) { s.pianoTimbre = 1; }, { { 58, 2 } }, { 58 } },
        { "synth vibrato A.T.", [] (auto& s, auto&) { s.vibratoMode = 4; }, { { 117, 0 }, { 117, 1 } }, { 117 } },
        { "synth vibrato PED", [] (auto& s, auto&) { s.vibratoMode = 5; }, { { 117, 1 }, { 117, 2 } }, { 117 } },
        { "synth vibrato out of range", [] (auto& s, auto&) { s.vibratoMode = 6; }, {}, { 117 } },
        { "organ model out of range", [] (auto& s, auto&) { s.organModel = 6; }, {}, { 17, 18, 19, 20, 21, 22 } },
        { "organ model VOX", [] (auto& s, auto&) { s.organModel = 1; }, { { 19, 0 } }, { 17, 18, 19, 20, 21, 22 } },
        { "piano type CLAV", [] (auto& s, auto&) { s.pianoType = 3; }, { { 51, 0 } }, { 50, 51, 52, 53, 54, 55 } },
        { "MOD 1 needs its block on", [] (auto& s, auto&) { s.fx.mod1Type = 5; }, { { 143, 0 } }, { 143, 144, 145, 146, 147, 148, 149, 150 } },
        { "MOD 1 A-WAH variation", [] (auto& s, auto&) { s.fx.mod1On = true; s.fx.mod1Type = 7; },
          { { 143, 0 }, { 144, 0 }, { 146, 0 }, { 135, 0 } }, { 135, 143, 144, 145, 146, 147, 148, 149, 150 } },
        { "reverb HALL", [] (auto& s, auto&) { s.fx.reverbOn = true; s.fx.reverbType = 8; s.fx.reverbColor = 2; },
          { { 198, 0 }, { 203, 0 }, { 192, 0 } }, { 192, 193, 195, 196, 197, 198, 199, 200, 201, 203 } },
        { "delay filter BP", [] (auto& s, auto&) { s.fx.delayFilter = 3; }, { { 186, 0 }, { 188, 0 } }, { 186, 188 } },
        { "compressor active needs an amount", [] (auto& s, auto&) { s.fx.compOn = true; }, { { 191, 0 } }, { 189, 191 } },
        { "split off", [] (auto& s, auto&) { s.split.lowOn = true; }, {}, { 64 } },
        { "split middle point", [] (auto& s, auto&) { s.split.on = s.split.midOn = true; }, { { 64, 1 } }, { 64 } },
        { "SOLO without a solo in force", [] (auto&, auto& in) { in.soloMode = 1; }, {}, { 86, 87 } },
        { "SOLO", [] (auto&, auto& in) { in.soloMode = 1; in.soloMask = 4; }, { { 86, 0 } }, { 86, 87 } },
        { "SECTION", [] (auto&, auto& in) { in.soloMode = 2; in.soloMask = 1; }, { { 87, 0 } }, { 86, 87 } },
        { "program button 6", [] (auto&, auto& in) { in.currentProgramButton = 5; }, { { 83, 0 } }, { 78, 79, 80, 81, 82, 83, 84, 85 } },
        { "morph from the pedal", [] (auto&, auto& in) { in.morphSource = 2; }, { { 63, 0 } }, { 61, 62, 63 } },
        { "library browsing piano", [] (auto&, auto& in) { in.libraryBrowseSection = 1; }, { { 70, 0 } }, { 69, 70, 71 } },
        { "synth pages", [] (auto&, auto& in) { in.synthDisplayPage = 3; }, { { 118, 0 } }, { 118, 124, 128, 133 } },
        { "piano B effects", [] (auto& s, auto& in) { s.fxTargetSection = 1; in.selectedPianoLayer = 1; },
          { { 38, 1 }, { 138, 1 } }, { 8, 38, 90, 137, 138, 139 } },
        { "synth C effects", [] (auto& s, auto& in) { s.fxTargetSection = 2; in.selectedSynthLayer = 2; },
          { { 90, 1 }, { 139, 2 } }, { 8, 38, 90, 137, 138, 139 } },
        { "voice LEGATO", [] (auto& s, auto&) { s.voiceMode = 2; }, { { 115, 1 } }, { 115 } },
        { "layers on", [] (auto& s, auto&) { s.layerOn[1] = s.layerOn[3] = s.layerOn[6] = true; },
          { { 8, 0 }, { 12, 0 }, { 38, 0 }, { 42, 0 }, { 90, 0 }, { 96, 0 } }, { 8, 11, 12, 38, 41, 42, 90, 94, 95, 96 } },
        { "scene II and transpose", [] (auto& s, auto& in) { s.scene = 1; s.transposeOn = true; in.liveMode = true; },
          { { 76, 0 }, { 66, 0 }, { 75, 0 } }, { 66, 75, 76 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        fa::DisplaySnapshot s;
        // With the default focus on the organ LED 8.1 would be lit, and the "layers on" case,
        // which watches id 8 but expects only 8.0, would fail.
        s.fxTargetSection = -1; // no effect focus unless the case sets one
        fa::LedInputs inputs;
        // The fixture's own inputs are not used, so nothing carries over from one case to the
        // next. No program is attached, so these rules must hold from the snapshot and the other
        // inputs alone.
        inputs.snapshot = &s;
        c.set (s, inputs);

        std::set<LedKey> lit;
        for (const auto& led : fa::ledTable())
            if (c.ids.count (led.id) != 0 && fa::ledState (led, inputs))
                lit.insert ({ led.id, led.sub });

        // Compares whole sets, so a failure prints both the lit and the expected LEDs, with the
        // case named by the trace above.
        EXPECT_EQ (lit, c.lit);
    }
}

TEST_F (PanelLedFixture, DelayEffectTypesShareThreeLeds)
{
    snapshot.fx.delayOn = true;
    // CHOR, VIBE, ENS and VARIATION for types 0 to 11.
    const std::array<std::array<bool, 4>, 12> expected { { { false, false, false, false }, { false, false, false, false },
                                                           { false, false, true, false },  { false, false, true, true },
                                                           { false, true, false, false },  { false, true, false, true },
                                                           { true, false, false, false },  { true, false, false, true },
                                                           { true, true, false, false },   { true, true, false, true },
                                                           { false, true, true, false },   { false, true, true, true } } };

    // From type 2 on the types come in pairs that share their LEDs, and the odd one adds
    // VARIATION: 8 lights CHOR and VIBE, 9 lights both with VARIATION. Types 0 and 1 light
    // nothing, so oddness alone does not decide.
    for (int type = 0; type < 12; ++type)
    {
        snapshot.fx.delayEffect = type;
        // The columns of the table follow the order 181, 183, 185, 177, so the variation LED comes
        // last although its id is the lowest.
        EXPECT_EQ (stateLit (in, 181, 0), expected[(size_t) type][0]) << type;
        EXPECT_EQ (stateLit (in, 183, 0), expected[(size_t) type][1]) << type;
        EXPECT_EQ (stateLit (in, 185, 0), expected[(size_t) type][2]) << type;
        EXPECT_EQ (stateLit (in, 177, 0), expected[(size_t) type][3]) << type;
    }

    snapshot.fx.delayOn = false;
    // Type 9 lights CHOR, VIBE and VARIATION while the delay is on, so it shows which of them
    // depend on the switch.
    snapshot.fx.delayEffect = 9;
    EXPECT_FALSE (stateLit (in, 181, 0));
    EXPECT_FALSE (stateLit (in, 183, 0));
    EXPECT_TRUE (stateLit (in, 177, 0)); // the variation shows whether or not the delay runs
}

TEST_F (PanelLedFixture, ZoneLedsFollowTheSplit)
{
    // Every layer gets a zone equal to its own index, so the zone that shows up reveals which
    // layer was read. Organ layers start at 0, piano layers at 2 and synth layers at 4: selecting
    // organ 1, piano 0 and synth 2 must give zones 1, 2 and 6.
    snapshot.kbZone = { 0, 1, 2, 3, 4, 5, 6 };
    in.selectedOrganLayer = 1;
    in.selectedPianoLayer = 0;
    in.selectedSynthLayer = 2;

    // Off, or on with no point switched on: every zone LED lit.
    snapshot.split.on = true;
    // The split itself is on, but none of its three points is, so the keyboard is still undivided
    // and all four LEDs of each section light.
    for (const int id : { 14, 59, 99 })
        for (int sub = 0; sub < 4; ++sub)
            EXPECT_TRUE (stateLit (in, id, sub)) << id << "." << sub;

    // Counts through the combinations of points as bits: 1 for low, 2 for middle and 4 for high,
    // so 5 means low and high without the middle. 0 is the case checked just above.
    for (int arrangement = 1; arrangement < 8; ++arrangement)
    {
        snapshot.split.lowOn = (arrangement & 1) != 0;
        snapshot.split.midOn = (arrangement & 2) != 0;
        snapshot.split.highOn = (arrangement & 4) != 0;

        const std::pair<int, int> sections[] = { { 14, 1 }, { 59, 2 }, { 99, 6 } }; // LED, zone of the selected layer
        for (const auto& [id, zone] : sections)
        {
            // The expected pattern comes from the engine's own function, with bit n of the mask
            // standing for LED sub-index n. The panel and the engine therefore have to agree on
            // which keys a zone covers.
            const int mask = belvarion::nord::getNordKbZoneRegionMask (arrangement, zone);
            for (int sub = 0; sub < 4; ++sub)
                EXPECT_EQ (stateLit (in, id, sub), ((mask >> sub) & 1) != 0) << arrangement << " " << id << "." << sub;
        }
    }
}

TEST_F (PanelLedFixture, NeverLitLedsStayDarkWithEverythingOn)
{
    auto& s = snapshot;
    s.layerOn.fill (true);
    s.rotaryOn = s.rotaryFast = s.vibratoChorusOn = s.percussionOn = s.synthKbHold = s.transposeOn = true;
    s.split.on = s.split.lowOn = s.split.midOn = s.split.highOn = true;
    s.fx.mod1On = s.fx.mod2On = s.fx.ampEqOn = s.fx.compOn = s.fx.delayOn = s.fx.reverbOn = true;
    s.scene = 1;
    in.liveMode = true;
    in.soloMode = 1;
    in.soloMask = 1;
    program.organ.flag112 = program.organ.rotaryMicClose = true;
    // Switched on in every layer, so that no choice of selected layer can hide an LED that lights
    // by mistake.
    for (auto& l : program.synth.layers)
        l.arpRun = l.arpPatternOn = l.arpKbSync = true;
    withProgram();

    // Many of these share an id with an LED that does light: 75.0 lights in live mode while 75.1
    // never does. Each pair must still be a row of the table, since stateLit reports a missing one
    // as a failure.
    const LedKey never[] = { { 11, 2 },  { 12, 2 },  { 41, 2 },  { 42, 2 },  { 94, 2 },  { 95, 2 },  { 96, 2 },
                             { 65, 0 },  { 65, 1 },  { 68, 0 },  { 75, 1 },  { 76, 1 },  { 77, 0 },  { 77, 1 },
                             { 110, 0 }, { 105, 1 }, { 114, 0 }, { 114, 1 }, { 119, 0 }, { 119, 1 }, { 127, 0 },
                             { 127, 1 }, { 123, 0 }, { 115, 2 }, { 115, 3 }, { 179, 1 } };
    for (const auto& [id, sub] : never)
        EXPECT_FALSE (stateLit (in, id, sub)) << id << "." << sub;

    // A row naming an Id outside the panel's LEDs, or a sub-index no rule names, is dark too.
    EXPECT_FALSE (fa::ledState ({ 3, 0, 0, 0 }, in));
    // These rows are made by hand and passed straight to the rule, because stateLit can only ask
    // about rows of the table.
    EXPECT_FALSE (fa::ledState ({ 204, 0, 0, 0 }, in));
    EXPECT_FALSE (fa::ledState ({ 28, 0, 0, 1 }, in));
}

TEST_F (PanelLedFixture, TheEffectTargetsLayerLedIsAmber)
{
    // Returns the colour an LED has when lit, without asking whether it is lit: no layer is
    // switched on anywhere in this test. An id without a row gives 0, which matches none of the
    // expected colours.
    const auto colourOf = [&] (int id)
    {
        for (const auto& led : fa::ledTable())
            if (led.id == id && led.sub == 0)
                return fa::litLedColour (led, in);
        return 0u;
    };

    snapshot.fxTargetSection = 0;
    // With the focus on the organ both of its layer LEDs turn amber. For the piano and the synth,
    // further down, amber follows the selected layer, and the checked neighbours keep their green.
    EXPECT_EQ (colourOf (11), 0xffffb02au);
    EXPECT_EQ (colourOf (12), 0xffffb02au);
    EXPECT_EQ (colourOf (41), 0xff9be02eu);

    snapshot.fxTargetSection = 1;
    in.selectedPianoLayer = 1;
    EXPECT_EQ (colourOf (11), 0xff9be02eu);
    EXPECT_EQ (colourOf (41), 0xff9be02eu);
    EXPECT_EQ (colourOf (42), 0xffffb02au);

    snapshot.fxTargetSection = 2;
    // Synth layer LEDs start at id 94, so selected layer 1 is LED 95.
    in.selectedSynthLayer = 1;
    EXPECT_EQ (colourOf (95), 0xffffb02au);
    EXPECT_EQ (colourOf (96), 0xff9be02eu);
    EXPECT_EQ (colourOf (64), 0xfff25a52u); // every other LED keeps its own colour
}

TEST_F (PanelLedFixture, ARefreshComparesAndLightsWithoutAllocating)
{
    // The canvas compares snapshots and lights every LED on each refresh of its timer: none of it may touch the heap.
    snapshot.location = "A:11";
    snapshot.programName = "Culto de domingo";
    // Copied before the trap is set, so that whatever the copy may allocate is not counted.
    const auto other = snapshot;
    withProgram();

    // The results live outside the trapped block so that they can be checked after it. Using them
    // also keeps the comparison and the LED loop from being optimised away.
    int lit = 0;
    bool equal = false;
    // Without this call, building the table could fall inside the trap and be counted as an
    // allocation of the refresh.
    fa::ledTable(); // built once, on first use

    {
        belvarion::test::AllocationTrap trap;
        equal = other == snapshot;
        for (const auto& led : fa::ledTable())
            lit += fa::ledState (led, in) ? 1 : 0;
        EXPECT_EQ (trap.count(), 0);
    }

    // Equal snapshots are the longest comparison, as no early difference can cut it short.
    // Together with at least one lit LED this shows that the trapped block did real work.
    EXPECT_TRUE (equal);
    EXPECT_GT (lit, 0);
}

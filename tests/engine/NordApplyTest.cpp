// A section layer's settings on a layer's controls: the organ settings word and level-morph word the audio thread
// decodes, the organ publication's revision and reset request, the level curve, the amp EQ parameters, and the
// session snapshot and clock words.

#include "tests/engine/NordSessionRig.h"

#include "engine/content/OrganLayerControls.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"
#include "tests/nord/engines/PianoTestBank.h"

using namespace belvarion::test;
using namespace belvarion::test::nordsession;
using belvarion::nord::NordOrganSectionState;

namespace
{
    // Takes `count` bits starting at bit `first`: bits 4..7 of 0x65 give 6. The one being shifted
    // is 64 bits wide, and count must stay below 64.
    uint64_t nordWordBits (uint64_t word, int first, int count) { return (word >> first) & ((uint64_t (1) << count) - 1); }
}

// The settings word holds nine drawbars of four bits each (bits 0..35), percussion (36..39), the
// vibrato switch (40), the vibrato mode (41..43), the bass flag (44) and the engine selector from
// bit 45 up. Changing a position here means changing whatever decodes the word too.
TEST (NordOrganWords, SettingsWordCarriesDrawbarsPercussionVibratoAndEngine)
{
    NordOrganSectionState s;
    auto& a = s.layers[0];
    // The ninth value, 12, is above the range but would still fit in four bits, so reading back 8
    // proves a clamp and not a mask.
    const int drawbars[9] = { 8, 7, 6, 5, 4, 3, 2, 1, 12 };
    std::copy (std::begin (drawbars), std::end (drawbars), a.drawbars);
    a.percussionOn = a.percussionThird = a.percussionSoft = true;
    a.vibratoOn = true;
    s.b3VibratoMode = 4;
    s.voxVibratoMode = 9;
    s.farfisaVibratoMode = 2;

    const auto b3 = VedizurProcessor::nordOrganSettingsWord (s, 0);

    for (int d = 0; d < 8; ++d)
        EXPECT_EQ (nordWordBits (b3, 4 * d, 4), (uint64_t) drawbars[d]) << d;

    EXPECT_EQ (nordWordBits (b3, 32, 4), 8u);                  // drawbar 9 clamped
    // Read from the low bit up: on = 1, third = 1, slow = 0, soft = 1, which makes 0b1011.
    EXPECT_EQ (nordWordBits (b3, 36, 4), 0b1011u);             // on, third, slow, soft
    EXPECT_EQ (nordWordBits (b3, 40, 1), 1u);
    EXPECT_EQ (nordWordBits (b3, 41, 3), 4u);
    EXPECT_EQ (nordWordBits (b3, 44, 1), 0u);
    EXPECT_EQ (b3 >> 45, 0u);

    struct Case { int model; uint64_t selector; uint64_t vibrato; uint64_t bass; uint64_t percussion; };

    // The selector is not the model number: 1 gives 3 and 3 gives 1. Model 5 shares selector 0
    // with the first word and is told apart by the bass bit. The vibrato mode comes from the
    // model's own setting: model 1 has its 9 limited to 2, model 2 takes the Farfisa 2, and the
    // rest use the B3 mode 4.
    for (const auto& c : { Case { 1, 3, 2, 0, 1 }, Case { 2, 4, 2, 0, 1 }, Case { 3, 1, 4, 0, 1 },
                           Case { 4, 2, 4, 0, 1 }, Case { 5, 0, 4, 1, 0 } })
    {
        a.model = c.model;
        const auto w = VedizurProcessor::nordOrganSettingsWord (s, 0);
        EXPECT_EQ (w >> 45, c.selector) << c.model;
        EXPECT_EQ (nordWordBits (w, 41, 3), c.vibrato) << c.model;
        EXPECT_EQ (nordWordBits (w, 44, 1), c.bass) << c.model;
        EXPECT_EQ (nordWordBits (w, 36, 1), c.percussion) << c.model;   // never percussion on the bass model
    }
}

TEST (NordOrganWords, ScannerModeAndLevelMorphAndRotaryWords)
{
    NordOrganSectionState s;
    auto& a = s.layers[0];
    a.vibratoOn = true;

    struct Scanner { int model; int b3, vox, farfisa; int expected; };

    // The result isn't simply the stored mode plus one. B3 mode 1 gives 4 while mode 5 gives 6,
    // and Farfisa modes 2 and 3 both give 3. Each row writes all three modes, so nothing carries
    // over from the row before.
    for (const auto& c : { Scanner { 1, 0, 2, 0, 3 }, Scanner { 2, 0, 0, 1, 1 }, Scanner { 2, 0, 0, 2, 3 },
                           Scanner { 2, 0, 0, 3, 3 }, Scanner { 0, 1, 0, 0, 4 }, Scanner { 3, 5, 0, 0, 6 } })
    {
        a.model = c.model;
        s.b3VibratoMode = c.b3;
        s.voxVibratoMode = c.vox;
        s.farfisaVibratoMode = c.farfisa;
        EXPECT_EQ (VedizurProcessor::nordOrganScannerMode (s, 0), c.expected) << c.model << "/" << c.farfisa;
    }

    // The last row's model and mode are still set, so the 0 comes from the vibrato switch alone.
    a.vibratoOn = false;
    EXPECT_EQ (VedizurProcessor::nordOrganScannerMode (s, 0), 0);

    // Without a morph the whole word is 0, and even the level of 90 is left out. With one, bit 32
    // is set, so a reader can tell a morph from none.
    a.level = 90;
    EXPECT_EQ (VedizurProcessor::nordOrganLevelMorphWord (a), 0u);
    // The three amounts are stored as signed bytes. -200 must be clamped to -127; plain truncation
    // to eight bits would turn it into 56. The int8_t casts below bring the sign back.
    a.levelMorph = { 20, -200, 5 };
    const auto m = VedizurProcessor::nordOrganLevelMorphWord (a);
    EXPECT_EQ (nordWordBits (m, 0, 8), 90u);
    EXPECT_EQ ((int8_t) nordWordBits (m, 8, 8), 20);
    EXPECT_EQ ((int8_t) nordWordBits (m, 16, 8), -127);
    EXPECT_EQ ((int8_t) nordWordBits (m, 24, 8), 5);
    EXPECT_EQ (m >> 32, 1u);

    // Drive 300 and stop preset 9 are out of range and come back as 127 and 7, so neither spills
    // into its neighbour's bits. The low byte is the speed: 127 for fast, 64 for slow and 0 for
    // stop.
    s.rotaryFast = true;
    s.rotaryDrive = 300;
    s.rotaryStopPreset = 9;
    s.rotaryMicClose = true;
    EXPECT_EQ (VedizurProcessor::nordRotaryControlWord (s), 127u | (127u << 8) | (7u << 16) | (1u << 20));
    s.rotaryFast = false;
    EXPECT_EQ (VedizurProcessor::nordRotaryControlWord (s) & 0xFFu, 64u);
    s.rotaryStopMode = true;
    EXPECT_EQ (VedizurProcessor::nordRotaryControlWord (s) & 0xFFu, 0u);
}

TEST (NordOrganPublication, AModelChangeAsksForAResetADrawbarChangeOnlyBumpsTheRevision)
{
    NordRig r;
    r.start();
    NordOrganSectionState s;
    s.layers[0].model = 0;
    // The first push sets up the layer. The reset request is then cleared by hand, so a request
    // seen later must come from a later push.
    r.e().pushNordB3Settings (3, s, 0, false);
    ASSERT_TRUE (r.e().nordOrganLayer[3].load());
    r.e().nordOrganResetRequest[3].store (false);
    const int revision = r.e().nordOrganRevision[3].load();

    s.layers[0].drawbars[4] = 6;
    r.e().pushNordB3Settings (3, s, 0, false);
    // One push raises the revision by exactly one. Drawbar index 4 sits at bits 16..19, where the
    // new 6 is read back.
    EXPECT_EQ (r.e().nordOrganRevision[3].load(), revision + 1);
    EXPECT_FALSE (r.e().nordOrganResetRequest[3].load());
    EXPECT_EQ (nordWordBits (r.e().nordOrganSettings[3].load(), 16, 4), 6u);

    s.layers[0].model = 1;
    // The player for this model doesn't exist until the model is first pushed, so this check has
    // to come before the push.
    EXPECT_EQ (r.e().nordOrganVoxPlayers[3], nullptr);
    r.e().pushNordB3Settings (3, s, 0, false);
    EXPECT_TRUE (r.e().nordOrganResetRequest[3].load());
    EXPECT_EQ (r.e().nordOrganSettings[3].load() >> 45, 3u);
    EXPECT_NE (r.e().nordOrganVoxPlayers[3], nullptr);

    // An unknown model publishes nothing and takes the layer off the organ emulation.
    s.layers[0].model = 9;
    // The word kept here still describes model 1. Comparing it after the push shows that the
    // refused model left the published settings alone.
    const auto word = r.e().nordOrganSettings[3].load();
    r.e().pushNordB3Settings (3, s, 0, false);
    EXPECT_FALSE (r.e().nordOrganLayer[3].load());
    EXPECT_EQ (r.e().nordOrganSettings[3].load(), word);
}

TEST (NordOrganApplication, BassModelDrawbarsRotaryAndZone)
{
    NordRig r;
    r.start();
    NordOrganSectionState s;
    s.layers[0].model = 5;
    // Drawbars 0 and 2 are set to 0 on purpose: the 8s expected below can't then be copies of the
    // stored values.
    s.layers[0].drawbars[0] = 0;
    s.layers[0].drawbars[2] = 0;
    s.layers[0].percussionOn = true;
    s.layers[0].kbZone = 0;
    s.rotaryOn = true;
    s.rotaryFast = false;
    s.rotaryStopMode = false;
    // With the split on and a low split point, zone 0 covers part of the keyboard rather than the
    // whole of it.
    belvarion::nord::NordSplitConfig split;
    split.on = true;
    split.lowOn = true;

    ASSERT_TRUE (r.e().applyNordOrganStateToLayer (2, s, 0, "Culto (Organ A)", &split, 0, 120));

    // The cast gives null if the layer holds something other than an organ, and the assertion
    // stops the test before the pointer is used.
    auto* organ = dynamic_cast<belvarion::engine::OrganLayerControls*> (r.e().organProcessors[2].get());
    ASSERT_NE (organ, nullptr);
    EXPECT_EQ (organ->parameterPlain (4), 8.0f);
    EXPECT_EQ (organ->parameterPlain (6), 8.0f);

    for (int id : { 5, 7, 8, 9, 10, 11, 12, 26 })
        EXPECT_EQ (organ->parameterPlain (id), 0.0f) << id;

    const auto word = r.e().nordOrganSettings[2].load();
    EXPECT_EQ (nordWordBits (word, 44, 1), 1u);
    // Percussion was switched on in the state, yet the bass model publishes it as off.
    EXPECT_EQ (nordWordBits (word, 36, 1), 0u);
    EXPECT_EQ (r.e().layers[2].rotMode->getIndex(), 0);   // on and slow: "Slow"
    EXPECT_FLOAT_EQ (r.e().layers[2].rotAmt->get(), 0.85f);
    EXPECT_EQ (r.timbre (2), "Culto (Organ A)");
    EXPECT_EQ (r.lib (2), "Nord Stage 4 Organ");

    const auto bounds = belvarion::nord::computeNordZoneNoteBounds (split, 0);
    EXPECT_EQ (r.zone (2), std::make_pair ((int) belvarion::nord::nordZoneLowNote (bounds),
                                           (int) belvarion::nord::nordZoneHighNote (bounds)));
    // The expected zone comes from the same bounds function the engine may use, so this line adds
    // an independent check that the split really narrowed the range.
    EXPECT_NE (r.zone (2), std::make_pair (0, 127));
}

TEST (NordLevelAndEq, LevelCurveSendsAndAmpEqParameters)
{
    NordRig r;
    r.start();
    auto& L = r.e().layers[6];
    belvarion::nord::NordLayerFxState fx;

    struct Level { int knob; float expectedGain; };

    // Knob 10 stands for -38 dB, a gain of about 0.0126; 0 is true silence, and 300 is held at
    // full level. Reverb and rotary amounts are set to other values before each call, so the zeros
    // read afterwards prove the call wrote them.
    for (const auto& c : { Level { 0, 0.0f }, Level { 10, std::pow (10.0f, -38.0f / 20.0f) }, Level { 127, 1.0f },
                           Level { 300, 1.0f } })
    {
        *L.rvb = 0.5f;
        *L.rotAmt = 0.7f;
        // Octave 5 and transpose -20 lie outside the controls' ranges and must arrive as 2 and
        // -12.
        r.e().applyNordFxAndLevelToLayer (6, fx, c.knob, 5, -20, 120);
        EXPECT_NEAR (L.vol->get(), c.expectedGain, 1.0e-4f) << c.knob;
        EXPECT_EQ (L.oct->get(), 2);
        EXPECT_EQ (L.transp->get(), -12);
        EXPECT_EQ (L.rvb->get(), 0.0f);
        EXPECT_EQ (L.rotAmt->get(), 0.0f);   // not an organ layer
    }

    struct Eq { bool on; int midKnob; int bass; float expectedHz; float expectedBass; };

    // The middle frequency rises geometrically, 200 * 40^(knob / 127), so knob 64 gives about 1283
    // Hz. Bass is a quarter of the knob, held within 15 either way: 8 gives 2, and -80 gives -15
    // instead of -20. With the EQ off, the knobs are ignored and 850 Hz and 0 come out.
    for (const auto& c : { Eq { true, 127, 60, 8000.0f, 15.0f }, Eq { true, 0, -80, 200.0f, -15.0f },
                           Eq { true, 64, 8, 200.0f * std::pow (40.0f, 64.0f / 127.0f), 2.0f },
                           Eq { false, 127, 60, 850.0f, 0.0f } })
    {
        fx.ampEqOn = c.on;
        fx.eqMidFreq = c.midKnob;
        fx.eqBass = c.bass;
        r.e().syncNordAmpEqFromFxState (6, fx);
        EXPECT_EQ (L.nAmpEqOn->get(), c.on);
        EXPECT_NEAR (L.nAmpMidHz->get(), c.expectedHz, 0.5f) << c.midKnob;
        EXPECT_NEAR (L.nAmpBass->get(), c.expectedBass, 1.0e-4f) << c.bass;
    }
}

TEST (NordLevelAndEq, OnTheSessionsBaseLayerALevelEditMovesTheProgramGainNotTheFader)
{
    NordRig r;
    r.start();
    auto& s = r.e().nordSession;
    s.active = true;
    s.baseLayer = 4;
    // The mask has one bit per layer, so bit 4 marks layer 4 as owned by the session.
    s.ownedLayerMask = 1u << 4;
    *r.e().layers[4].vol = 0.7f;

    // The gain goes to primarySubGain and is published in nordOwnLevel; the fader set to 0.7 above
    // must not move.
    r.e().applyNordFxAndLevelToLayer (4, {}, 127, 0, 0, 120);
    EXPECT_FLOAT_EQ (s.primarySubGain, 1.0f);
    EXPECT_FLOAT_EQ (r.e().layers[4].vol->get(), 0.7f);
    EXPECT_FLOAT_EQ (r.e().nordOwnLevel[4].load(), 1.0f);

    r.e().applyNordFxAndLevelToLayer (4, {}, 0, 0, 0, 120);
    EXPECT_FLOAT_EQ (s.primarySubGain, 0.0f);
    EXPECT_FLOAT_EQ (r.e().nordOwnLevel[4].load(), 0.0f);

    // While a load rewrites the session, the level goes to the fader.
    r.e().nordSessionBusy = true;
    // The edit before left primarySubGain at 0. It stays there while the fader goes to 1, which
    // shows that the two paths don't both run.
    r.e().applyNordFxAndLevelToLayer (4, {}, 127, 0, 0, 120);
    r.e().nordSessionBusy = false;
    EXPECT_FLOAT_EQ (r.e().layers[4].vol->get(), 1.0f);
    EXPECT_FLOAT_EQ (s.primarySubGain, 0.0f);
}

TEST (NordSessionSnapshot, LaterSectionLayersDecideSharedLayersAndTheClockFollowsFx1)
{
    NordRig r;
    r.start();
    auto& s = r.e().nordSession;
    s.active = true;
    s.baseLayer = 1;
    s.program = emptyProgram();
    s.program.masterClockBpm = 96;
    turnOnOrgan (s.program, 0);
    s.program.synth.sectionOn[0] = true;   // synth B stays off in the scene
    // Entries 0 and 5 both point at layer 2. The later one decides, so the layer reads as off
    // although organ A is on.
    s.sectionLayers[0] = 2;                // organ A, on
    s.sectionLayers[5] = 2;                // synth B, off: decides layer 2
    s.sectionLayers[6] = 3;                // synth C, off
    s.ownedLayerMask = (1u << 1) | (1u << 2) | (1u << 3);
    s.primarySubGain = 0.5f;

    auto& synthC = s.program.synth.layers[2];
    // The arpeggiator clocks are turned off so that the first modulation effect is the only
    // possible reason for a clock bit.
    synthC.arpMasterClock = false;
    synthC.fx.mod1On = true;
    synthC.fx.mod1MasterClock = true;
    synthC.fx.mod1Type = 10;               // "PUMP LFO"
    s.program.synth.layers[1].arpMasterClock = false;
    s.program.synth.layers[1].fx.mod1On = true;
    s.program.synth.layers[1].fx.mod1MasterClock = true;
    s.program.synth.layers[1].fx.mod1Type = 4;   // not driven by an LFO

    r.e().publishNordSessionAtomics();
    EXPECT_FALSE (r.e().nordSectionOn[2].load());
    EXPECT_FALSE (r.e().nordSectionOn[3].load());
    EXPECT_TRUE (r.e().nordSectionOn[1].load());
    // Only the base layer takes primarySubGain as its own level; layer 2 stays at 1.
    EXPECT_FLOAT_EQ (r.e().nordOwnLevel[1].load(), 0.5f);
    EXPECT_FLOAT_EQ (r.e().nordOwnLevel[2].load(), 1.0f);
    // Layer 3 gets its clock bit even though synth C is off in the scene. Layer 2 has the master
    // clock on too, but its effect type doesn't use it.
    EXPECT_EQ (r.e().nordClockLayerMask.load(), 1u << 3);
    EXPECT_EQ (r.e().nordClockBpm.load(), 96);
    EXPECT_TRUE (r.e().nordSessionActive.load());

    // An inactive session publishes every layer as its own.
    s = VedizurProcessor::ActiveNordProgramSession();
    r.e().publishNordSessionAtomics();
    EXPECT_FALSE (r.e().nordSessionActive.load());
    EXPECT_EQ (r.e().nordSessionLayerMask.load(), 0u);
    EXPECT_EQ (r.e().nordClockLayerMask.load(), 0u);

    // Without a session, a layer must be on at full own level, or the values published before
    // would go on muting it.
    for (int n = 0; n < VedizurProcessor::numLayers; ++n)
        EXPECT_TRUE (r.e().nordSectionOn[(size_t) n].load() && r.e().nordOwnLevel[(size_t) n].load() == 1.0f) << n;
}

TEST (NordSessionQueries, EffectiveLevelFollowsTheWheelMorphAndFallsBackToTheFader)
{
    NordRig r;
    r.start();
    auto& s = r.e().nordSession;
    s.active = true;
    s.loadedFromProgram = true;
    s.program = emptyProgram();
    s.program.piano.layers[0].level = 100;
    // The wheel is fully up, so the whole morph amount is added to the level.
    r.e().liveNordModWheel.store (1.0f);

    struct Case { int wheelAmount; int expected; };

    // The sum is held at 127: 100 + 20 gives 120, while 100 + 40 would be 140 and gives 127. An
    // amount of 0 counts as having no morph.
    for (const auto& c : { Case { 0, 100 }, Case { 20, 120 }, Case { 40, 127 } })
    {
        s.program.piano.layers[0].levelMorph.wheel = c.wheelAmount;
        EXPECT_EQ (r.e().getEffectiveNordSubLayerLevel (0, 1, 0), c.expected) << c.wheelAmount;
        EXPECT_EQ (r.e().hasActiveNordSubLayerLevelMorph (1, 0), c.wheelAmount != 0);
    }

    EXPECT_EQ (r.e().getEffectiveNordSubLayerLevel (0, 1, 2), 0);
    EXPECT_EQ (r.e().resolveStandaloneNordSectionChannel (0, 1, 0), -1);   // a program session maps, or nothing

    // Without a session a standalone Nord piano layer answers with its fader as a level knob.
    s = VedizurProcessor::ActiveNordProgramSession();
    // The session has been cleared before this, because an active program session would keep the
    // standalone lookup from finding the layer. The queries below depend on the commit, hence the
    // assertion.
    ASSERT_TRUE (r.e().commitNordLayerInstance (5, belvarion::nord::NordLayerInstance::createPiano (
                     pianofixture::pianoTestBank(), {}, 48000.0, 256, "p", "P"), "p", {}, "P", "l", {}, true));
    *r.e().layers[5].vol = 1.0f;
    EXPECT_EQ (r.e().resolveStandaloneNordSectionChannel (0, 1, 0), 5);
    // A fader at 1.0 reads as knob 127.
    EXPECT_EQ (r.e().getEffectiveNordSubLayerLevel (0, 1, 0), 127);
    // The lone piano answers just for the first piano layer; the second one and another section
    // find no channel and give -1.
    EXPECT_EQ (r.e().resolveStandaloneNordSectionChannel (0, 1, 1), -1);
    EXPECT_EQ (r.e().resolveStandaloneNordSectionChannel (0, 3, 0), -1);
}

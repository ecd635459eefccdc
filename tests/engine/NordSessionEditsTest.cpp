// The Nord program session's panel edits on a real engine: the default program a first edit makes, the rules of
// the level and switch edits, the organ section, program-wide settings, sound stepping, and edits running on the
// message thread while another thread processes blocks.

#include "engine/content/SolmeaOrganLayerSource.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/synth/maps/NordSynthCatalogue.h"
#include "nord/synth/maps/NordSynthMaps.h"
#include "organ/OrganParameters.h"
#include "tests/engine/EngineBlockFixtures.h"
#include "tests/engine/NordLoads.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace belvarion::test
{
namespace
{
namespace OrganParam = solmeaorgan::OrganParam;
using belvarion::nord::nordLevelToLinearGain;

// Builds the piano from bytes in memory, so the caller needs no library file. It returns null when
// the bank refuses the bytes. The name goes to the test bytes, the bank's file name and the
// instance.
std::unique_ptr<nord::NordLayerInstance> nordEditsPiano (const std::string& name = "Test Grand")
{
    const auto bytes = nordlib::playablePiano (name);
    auto bank = std::make_shared<nord::NpnoBank>();
    if (! bank->loadFromMemory (bytes.data(), bytes.size(), juce::String (name) + ".npno"))
        return nullptr;
    return nord::NordLayerInstance::createPiano (bank, nord::NordPianoParams {}, 48000.0, 256, "piano.npno", name);
}

// The synth counterpart of nordEditsPiano, with the same null result when the bank refuses the
// bytes. Its instance is called "Pad", and so is the timbre that installSynth passes on.
std::unique_ptr<nord::NordLayerInstance> nordEditsSynth()
{
    const auto bytes = nordlib::playableSample();
    auto bank = std::make_shared<nord::NsmpBank>();
    if (! bank->loadFromMemory (bytes.data(), bytes.size(), "pad.nsmp4", true))
        return nullptr;
    return nord::NordLayerInstance::createSynth (bank, nord::NordSynthParams {}, 48000.0, 256, "pad.nsmp4", "Pad");
}

// A JUCE parameter reports its value in the range 0 to 1. Converting it back gives plain units, so
// a fader can be compared directly with a linear gain.
float nordEditsParam (juce::RangedAudioParameter* p) { return p->convertFrom0to1 (p->getValue()); }

struct NordEditsRig
{
    // Member order matters here. The places exist before the engine is built and are removed after
    // it is destroyed, and the reference e can bind only once rig has been constructed.
    nordlib::ScopedNordPlaces places;
    EngineRig rig;
    VedizurProcessor& e = *rig.engine;

    NordEditsRig()
    {
        nord::installNordInstanceSynthEngine();
        // Marks the library as indexed by hand. Tests that need library files write them under
        // places and call scanDirectory themselves.
        e.nordLibraryIndexed = true;
    }

    // The instance keeps its own name, "Test Grand", while the layer gets the timbre. The two
    // differ, so a test that expects "Piano de Cauda" as program name shows that it comes from the
    // layer.
    nord::NordLayerInstance* installPiano (int layer, const juce::String& timbre = "Piano de Cauda")
    {
        auto instance = nordEditsPiano();
        // The plain pointer is taken before the move, because the unique_ptr is empty afterwards.
        // It does not own the instance and is only good while the engine keeps that instance on
        // the layer.
        auto* raw = instance.get();
        EXPECT_TRUE (e.commitNordLayerInstance (layer, std::move (instance), "piano.npno", {}, timbre, "Nord", "PIANOS", true));
        return raw;
    }

    nord::NordLayerInstance* installSynth (int layer)
    {
        auto instance = nordEditsSynth();
        auto* raw = instance.get();
        EXPECT_TRUE (e.commitNordLayerInstance (layer, std::move (instance), "pad.nsmp4", {}, "Pad", "Nord", "PADS", true));
        return raw;
    }

    engine::SolmeaOrganLayerSource* installOrgan (int layer, solmeaorgan::SolmeaOrganFamily family = solmeaorgan::SolmeaOrganFamily::tonewheel)
    {
        if (! e.loadSolmeaOrganIntoLayer (layer, family, nullptr, true))
            return nullptr;
        // The cast gives null if the layer's processor is of another type, so a null result covers
        // both a failed load and an unexpected source. Tests that use the pointer assert on it
        // first.
        return dynamic_cast<engine::SolmeaOrganLayerSource*> (e.organProcessors[(size_t) layer].get());
    }

    /** A loaded program whose piano A plays on `layer` (the anchor), piano B off and unmapped. */
    void loadedProgramOnPianoLayer (int layer)
    {
        auto& s = e.nordSession;
        // Starts from an empty session, so nothing from an earlier edit remains in the mapping,
        // the mask or the program.
        s = {};
        s.active = true;
        s.loadedFromProgram = true;
        s.program.parsed = true;
        s.program.kind = 5;
        s.program.piano.sectionOn[0] = true;
        s.program.piano.layers[0].on[0] = true;
        // A morph that is not empty, so that a level edit which clears it leaves a visible
        // difference.
        s.program.piano.layers[0].levelMorph = { 30, 0, 10 };
        s.baseLayer = layer;
        // The seven slots are laid out as organ A and B at 0 and 1, piano A and B at 2 and 3, and
        // synth A to C at 4 to 6. Slot 2 is therefore piano A.
        s.sectionLayers[2] = layer;
        s.ownedLayerMask = 1u << layer;
        // This must come after the direct writes above: the atomics are separate from nordSession
        // and would otherwise still describe the session as it was before.
        e.publishNordSessionAtomics();
    }
};
} // namespace

//==============================================================================
TEST (NordDefaultProgram, AFirstEditTurnsTheEditedLayerIntoAProgramThatKeepsItsLevel)
{
    NordEditsRig r;
    r.installPiano (3, "Piano de Cauda");
    *r.e.layers[3].vol = 0.5f;

    r.e.ensureActiveNordProgramForLayer (3);

    const auto& s = r.e.nordSession;
    ASSERT_TRUE (s.active);
    EXPECT_FALSE (s.loadedFromProgram);
    EXPECT_EQ (s.program.name, "Piano de Cauda");
    EXPECT_EQ (s.baseLayer, 3);
    EXPECT_EQ (s.sectionLayers[2], 3);
    EXPECT_EQ (s.ownedLayerMask, 1u << 3);
    EXPECT_TRUE (s.program.isPianoLayerActive (0));
    // The level moves into the session gain; the fader goes to unity, so what is heard does not change.
    EXPECT_FLOAT_EQ (s.primarySubGain, 0.5f);
    EXPECT_FLOAT_EQ (nordEditsParam (r.e.layers[3].vol), 1.0f);
    EXPECT_FLOAT_EQ (r.e.nordOwnLevel[3].load(), 0.5f);
    EXPECT_TRUE (r.e.nordSessionActive.load());
    // The expected knob is worked out from the gain of 0.5 by the inverse curve, rounded to the
    // nearest step and held within 0 to 127, the range of a Nord level.
    EXPECT_EQ (s.program.piano.layers[0].level,
               juce::jlimit (0, 127, (int) std::lround (nord::nordLinearGainToLevelKnob (0.5f))));

    // A session exists now: a second call changes nothing.
    *r.e.layers[3].vol = 0.8f;
    // Layer 5 is used because it differs from the anchor: if the session were made again,
    // baseLayer would no longer be 3.
    r.e.ensureActiveNordProgramForLayer (5);
    EXPECT_EQ (r.e.nordSession.baseLayer, 3);
}

TEST (NordDefaultProgram, WhatTheEditedLayerHoldsDecidesTheSectionLayer)
{
    struct Case
    {
        const char* what;
        std::function<void (NordEditsRig&)> fill;
        // The slot that should point at layer 2: 0 is organ A and 4 is synth A. The other slots
        // must stay at -1.
        int mappedSlot;            // -1: nothing owned
        // A null name leaves the program's name unchecked for that case.
        const char* name;
    };
    const std::vector<Case> cases {
        { "empty layer", [] (NordEditsRig&) {}, -1, "Live Vavazoz" },
        { "organ", [] (NordEditsRig& r) { ASSERT_NE (r.installOrgan (2), nullptr); }, 0, nullptr },
        { "Nord synth", [] (NordEditsRig& r) { r.installSynth (2); }, 4, "Pad" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs a new rig, because ensureActiveNordProgramForLayer changes nothing once
        // a session exists.
        NordEditsRig r;
        c.fill (r);
        r.e.ensureActiveNordProgramForLayer (2);

        const auto& s = r.e.nordSession;
        ASSERT_TRUE (s.active);
        for (int slot = 0; slot < 7; ++slot)
            EXPECT_EQ (s.sectionLayers[(size_t) slot], slot == c.mappedSlot ? 2 : -1);
        EXPECT_EQ (s.ownedLayerMask, c.mappedSlot < 0 ? 0u : 1u << 2);
        // A session that owns nothing is not published as active.
        EXPECT_EQ (r.e.nordSessionActive.load(), c.mappedSlot >= 0);
        if (c.name != nullptr)
            EXPECT_EQ (s.program.name, c.name);
    }
}

//==============================================================================
TEST (NordLiveEdits, LevelsBelowFiveStoreTheLevelWithoutSwitchingTheLayerOn)
{
    NordEditsRig r;
    r.installPiano (4);
    r.loadedProgramOnPianoLayer (4);
    auto& p = r.e.nordSession.program;

    // The arguments are the engine layer, the section kind (1 is piano), the sub-layer in that
    // section (1 is piano B) and the level. Level 3 is stored, but piano B stays off.
    r.e.setNordProgramSubLayerLevel (4, 1, 1, 3);
    EXPECT_EQ (p.piano.layers[1].level, 3);
    EXPECT_FALSE (p.isPianoLayerActive (1));

    // 5 switches it on in the active scene and gives it a free layer, which plays a piano from the library.
    const auto folder = r.places.data.getChildFile ("Pianos");
    nordlib::writeFileBytes (folder.getChildFile ("Electric.npno"), nordlib::playablePiano ("Electric"));
    r.e.nordResolver->scanDirectory (folder, 3);

    r.e.setNordProgramSubLayerLevel (4, 1, 1, 5);
    ASSERT_TRUE (waitForEngineLoads (r.e));   // the new piano's bank is read on the library pool
    EXPECT_EQ (p.piano.layers[1].level, 5);
    EXPECT_TRUE (p.isPianoLayerActive (1));
    // Only the active scene's switch changes. Scene 1 is index 0, so on[0] turns true while on[1]
    // for scene 2 stays as it was.
    EXPECT_TRUE (p.piano.layers[1].on[0]);
    EXPECT_FALSE (p.piano.layers[1].on[1]);
    // Slot 3 is piano B. The anchor holds layer 4, so the next free layer is 5, and the owned mask
    // grows from 16 to 16 + 32 = 48.
    const int m = r.e.nordSession.sectionLayers[3];
    ASSERT_EQ (m, 5);
    EXPECT_NE (r.e.layerNordInstance[5].load(), nullptr);
    EXPECT_EQ (r.e.nordSession.ownedLayerMask, (1u << 4) | (1u << 5));
    EXPECT_NEAR (nordEditsParam (r.e.layers[5].vol), nordLevelToLinearGain (5.0f), 1.0e-4f);
    EXPECT_EQ (r.e.nordSessionLayerMask.load(), (1u << 4) | (1u << 5));
}

TEST (NordSceneSync, ASceneChangeBuildsTheSectionLayersItSwitchesOnAndSilencesTheOthers)
{
    NordEditsRig r;
    r.installPiano (4);
    r.loadedProgramOnPianoLayer (4);
    auto& p = r.e.nordSession.program;
    // Scene indexes start at 0, so sectionOn[1] and on[1] both belong to scene 2. Synth A sounds
    // only if its section and its own switch are on there.
    p.synth.sectionOn[1] = true;
    p.synth.layers[0].on[1] = true;            // synth A plays in scene 2 only

    r.e.setNordProgramScene (4, 1);

    // Synth A found no sample: it plays the oscillator pad on the first free layer after the anchor.
    EXPECT_EQ (r.e.nordSession.sectionLayers[4], 5);
    auto* synth = r.e.layerNordInstance[5].load();
    ASSERT_NE (synth, nullptr);
    EXPECT_EQ (synth->getKind(), nord::NordLayerInstance::synth);
    EXPECT_TRUE (p.synth.layers[0].useOscillator);
    EXPECT_TRUE (r.e.layers[5].on->get());
    // Piano A is on in scene 1 only, so its layer is silenced through nordSectionOn. Its instance
    // stays loaded, which lets the way back to scene 1 work without building it again.
    EXPECT_FALSE (r.e.nordSectionOn[4].load());
    EXPECT_TRUE (r.e.nordSectionOn[5].load());
    EXPECT_TRUE (r.e.layerNordInstance[4].load() != nullptr);

    r.e.setNordProgramScene (4, 0);
    // Going back keeps synth A mapped to layer 5 and only switches that layer off, so the mapping
    // outlives a scene in which the synth is silent.
    EXPECT_EQ (r.e.nordSession.sectionLayers[4], 5);
    EXPECT_FALSE (r.e.layers[5].on->get());
    EXPECT_TRUE (r.e.layers[4].on->get());      // the anchor's switch stays the user's
    EXPECT_TRUE (r.e.nordSectionOn[4].load());
    EXPECT_FALSE (r.e.nordSectionOn[5].load());
}

TEST (NordLiveEdits, TheAnchorsLevelGoesToTheSessionGainAndStopsTheLevelMorph)
{
    NordEditsRig r;
    auto* instance = r.installPiano (4);
    r.loadedProgramOnPianoLayer (4);
    *r.e.layers[4].vol = 0.7f;

    // Layer 4 is the anchor and 80 is piano A's new level. The fader was set to 0.7 beforehand, so
    // the checks can tell the user's fader from the program's level.
    r.e.setNordProgramSubLayerLevel (4, 1, 0, 80);

    const auto& s = r.e.nordSession;
    EXPECT_FLOAT_EQ (s.primarySubGain, nordLevelToLinearGain (80.0f));
    EXPECT_FLOAT_EQ (nordEditsParam (r.e.layers[4].vol), 0.7f);
    EXPECT_FLOAT_EQ (r.e.nordOwnLevel[4].load(), nordLevelToLinearGain (80.0f));
    EXPECT_EQ (s.program.piano.layers[0].level, 80);
    // The rig loaded a morph of 30, 0, 10 here. A panel edit clears it in the program and also
    // suspends it in the running instance, so the morph cannot move the level away from 80.
    EXPECT_EQ (s.program.piano.layers[0].levelMorph, nord::NordMorphTriple {});
    EXPECT_TRUE (instance->isLevelMorphSuspended());
    // The instance itself stays at unity, because the gain for 80 is already carried by the
    // session; having it in both places would apply it twice.
    EXPECT_FLOAT_EQ (instance->getLevel(), 1.0f);
    EXPECT_TRUE (instance->isDirty());

    // The same edit on a layer that is not the anchor moves that layer's fader instead.
    r.e.nordSession.baseLayer = 0;
    // With the anchor moved to layer 0, layer 4 is an ordinary section layer. Its fader takes the
    // gain for 100, and primarySubGain keeps the value from the earlier edit to 80.
    r.e.setNordProgramSubLayerLevel (4, 1, 0, 100);
    EXPECT_FLOAT_EQ (nordEditsParam (r.e.layers[4].vol), nordLevelToLinearGain (100.0f));
    EXPECT_FLOAT_EQ (r.e.nordSession.primarySubGain, nordLevelToLinearGain (80.0f));
}

TEST (NordLiveEdits, ToggleOfAStandaloneLayerAtZeroVolumeBringsItToKnob100WithoutASession)
{
    NordEditsRig r;
    r.installPiano (1);
    *r.e.layers[1].vol = 0.0f;
    *r.e.layers[1].on = false;
    *r.e.layers[1].mute = true;

    // One toggle has to undo three separate causes of silence: the switch, the mute and the fader
    // at zero.
    r.e.toggleEffectiveNordSubLayer (1, 1, 0);

    EXPECT_FALSE (r.e.nordSession.active);
    EXPECT_TRUE (r.e.layers[1].on->get());
    EXPECT_FALSE (r.e.layers[1].mute->get());
    EXPECT_NEAR (nordEditsParam (r.e.layers[1].vol), nordLevelToLinearGain (100.0f), 1.0e-4f);

    // A standalone level edit sets the fader; a level too low to hear creates no program either.
    r.e.setNordProgramSubLayerLevel (1, 1, 0, 64);
    EXPECT_NEAR (nordEditsParam (r.e.layers[1].vol), nordLevelToLinearGain (64.0f), 1.0e-4f);
    // This asks for synth C on a layer that holds a piano, at a level below the switch-on
    // threshold of 5, so there is nothing that would need a session.
    r.e.setNordProgramSubLayerLevel (1, 2, 2, 3);
    EXPECT_FALSE (r.e.nordSession.active);
}

TEST (NordLiveEdits, SoloMaskFollowsTheMappingOfASectionOrOneLayer)
{
    NordEditsRig r;
    auto& s = r.e.nordSession;
    s.active = true;
    // Slot 3, piano B, is unmapped, and synth C sits on layer 13 instead of 6. That way a mask
    // built from slot numbers instead of layer numbers would give a different result.
    s.sectionLayers = { 0, 1, 2, -1, 4, 5, 13 };

    // Kind 0 is organ, 1 is piano and 2 is synth; index -1 takes the whole section. For the last
    // case, organ index 2 must not run on into slot 2, which is piano A's and would give the mask
    // 0b100.
    const struct { int kind, index; uint32_t mask; } cases[] = {
        { 0, -1, 0b11u },
        { 1, -1, 0b100u },
        { 2, -1, (1u << 4) | (1u << 5) | (1u << 13) },
        { 2, 2, 1u << 13 },
        { 1, 1, 0u },   // unmapped
        { 0, 2, 0u },   // beyond the section
    };
    for (const auto& c : cases)
    {
        r.e.setNordSolo (c.kind, c.index);
        EXPECT_EQ (r.e.nordSoloMask.load(), c.mask) << c.kind << "/" << c.index;
    }
}

//==============================================================================
TEST (NordLiveEdits, RotaryEditsSetTheOrganLayersSpeedAmountDriveAndPublishedWord)
{
    NordEditsRig r;
    auto* organ = r.installOrgan (6);
    ASSERT_NE (organ, nullptr);
    r.e.ensureActiveNordProgramForLayer (6);
    ASSERT_EQ (r.e.nordSession.sectionLayers[0], 6);
    auto& L = r.e.layers[6];

    r.e.setNordProgramRotaryStopMode (6, true);
    // The rotary is on at slow speed with a drive of 200. Since stop mode was set first, slow
    // means stopped, and the drive is held at 127.
    r.e.setNordProgramRotary (6, true, false, 200);
    EXPECT_EQ (L.rotMode->getIndex(), 1);               // "Stop"
    EXPECT_FLOAT_EQ (L.rotAmt->get(), 0.85f);
    // The published word packs several values: the speed in the low seven bits, the drive in seven
    // bits from bit 8 and the stop preset in three bits from bit 16.
    EXPECT_EQ (r.e.nordSessionRotary.load() & 0x7fu, 0u);
    EXPECT_EQ ((r.e.nordSessionRotary.load() >> 8) & 0x7fu, 127u);
    EXPECT_EQ (r.e.nordSession.program.organ.rotaryDrive, 127);
    EXPECT_EQ (r.e.nordOrganRotaryDrive[6].load(), 127);
    // The organ takes drive in the range 0 to 1, so the full 127 arrives as 1.0.
    EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::driveAmount), 1.0f);

    r.e.setNordProgramRotaryMicClose (6, true);
    r.e.setNordProgramRotary (6, true, true, -1);
    EXPECT_EQ (L.rotMode->getIndex(), 2);               // "Fast"
    EXPECT_FLOAT_EQ (L.rotAmt->get(), 1.0f);
    EXPECT_EQ (r.e.nordSessionRotary.load() & 0x7fu, 127u);
    EXPECT_NE (r.e.nordSessionRotary.load() & (1u << 20), 0u);

    // Fast is still requested, but switching the rotary off wins: the mode returns to index 1 and
    // the amount drops to 0.
    r.e.setNordProgramRotary (6, false, true, -1);
    EXPECT_EQ (L.rotMode->getIndex(), 1);
    EXPECT_FLOAT_EQ (L.rotAmt->get(), 0.0f);

    // 9 is held at 6, the highest preset, which also fits the three bits that the published word
    // has for it.
    r.e.setNordProgramRotaryStopPreset (6, 9);
    EXPECT_EQ (r.e.nordSession.program.organ.rotaryStopPreset, 6);
    EXPECT_EQ (r.e.nordOrganStopPreset[6].load(), 6);
    EXPECT_EQ ((r.e.nordSessionRotary.load() >> 16) & 0x7u, 6u);
}

TEST (NordLiveEdits, OrganVibratoDrawbarAndPercussionReachTheBuiltInOrgan)
{
    NordEditsRig r;
    auto* organ = r.installOrgan (6);
    ASSERT_NE (organ, nullptr);
    r.e.ensureActiveNordProgramForLayer (6);
    auto& section = r.e.nordSession.program.organ;

    // Each row gives the organ model, the mode asked for, the mode stored and the scanner mode
    // sent to the organ. For the Vox, 5 / 2 = 2 is stored and 3 is sent; the last row shows -3
    // held at 0, which sends 1.
    const struct { int model, mode, stored, scanner; } cases[] = {
        { 1, 5, 2, 3 },    // Vox: mode / 2, scanner its mode + 1
        { 0, 5, 5, 6 },    // B3 through [1, 4, 2, 5, 3, 6]
        { 0, 1, 1, 4 },
        { 2, 2, 2, 3 },    // Farfisa 2..3 → 3
        { 2, 1, 1, 1 },
        { 1, -3, 0, 1 },
    };
    for (const auto& c : cases)
    {
        // The model is set before the call because it decides which field receives the mode and
        // how the mode becomes a scanner value.
        section.layers[0].model = c.model;
        r.e.setNordProgramOrganVib (6, 0, true, c.mode);
        // The three models keep their vibrato modes in separate fields of the organ section, so
        // the check has to read the one that belongs to the current model.
        const int stored = c.model == 1 ? section.voxVibratoMode : c.model == 2 ? section.farfisaVibratoMode : section.b3VibratoMode;
        EXPECT_EQ (stored, c.stored) << c.model << "/" << c.mode;
        EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::scannerMode), (float) c.scanner) << c.model << "/" << c.mode;
    }
    // Scanner mode 0 means off, which is why even the lowest vibrato mode in the table is sent as
    // 1.
    r.e.setNordProgramOrganVib (6, 0, false, 3);
    EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::scannerMode), 0.0f);

    // The last row of the table left the Vox model in place, so the model is put back before the
    // drawbar edit.
    section.layers[0].model = 0;
    const int revision = r.e.nordOrganRevision[6].load();
    // Both values are too large: drawbar 11 becomes index 8, the ninth and last, and position 12
    // becomes 8. The ninth drawbar reaches the organ as upper1 and is published in the four bits
    // from bit 32.
    r.e.setNordProgramOrganDrawbar (6, 0, 11, 12);
    EXPECT_EQ (section.layers[0].drawbars[8], 8);
    EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::upper1), 8.0f);
    EXPECT_GT (r.e.nordOrganRevision[6].load(), revision);
    EXPECT_EQ ((r.e.nordOrganSettings[6].load() >> 32) & 0xfu, 8u);

    r.e.setNordProgramOrganPerc (6, 0, true, true, false, true);
    EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::percussionEnabled), 1.0f);
    EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::percussionHarmonic), 1.0f);
    EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::percussionDecay), 0.0f);
    EXPECT_FLOAT_EQ (organ->parameterPlain (OrganParam::percussionVolume), 1.0f);

    r.e.setNordProgramOrganPitchStick (6, true);
    EXPECT_TRUE (r.e.nordOrganPitchStick[6].load());
}

TEST (NordLiveEdits, ProgramWideSettingsAreClampedAndReachTheLayers)
{
    NordEditsRig r;
    auto* instance = r.installPiano (4);
    r.loadedProgramOnPianoLayer (4);
    auto& p = r.e.nordSession.program;

    // Written straight into the program, so it reaches the layer only with the transpose edit that
    // follows. The shift of 3 is then shared out: the layer's octave parameter takes 2 and the
    // instance the remaining 1.
    p.piano.layers[0].octaveShift = 3;
    r.e.setNordProgramTranspose (4, true, 9);
    EXPECT_EQ (p.transpose, 6);
    EXPECT_EQ (r.e.layers[4].transp->get(), 6);
    EXPECT_EQ (r.e.layers[4].oct->get(), 2);
    EXPECT_EQ (instance->getOctaveShift(), 1);

    p.split.on = true;
    p.split.lowOn = true;
    p.piano.layers[0].kbZone = 0;
    // The split and the zone were written directly into the program, so the note ranges have to be
    // worked out again before they are read.
    r.e.refreshNordSessionSplitsAndZones();
    const auto bounds = nord::computeNordZoneNoteBounds (p.split, 0);
    EXPECT_EQ (r.e.noteLo[4].load(), juce::jlimit (0, 127, nord::nordZoneLowNote (bounds)));
    // The lower limit here is the published low note, so the range can never end below the note it
    // starts on.
    EXPECT_EQ (r.e.noteHi[4].load(), juce::jlimit (r.e.noteLo[4].load(), 127, nord::nordZoneHighNote (bounds)));
    // Shows that the split really cuts the keyboard; with the full range, the two checks above
    // could pass without any split.
    EXPECT_LT (r.e.noteHi[4].load(), 127);

    // Pairs of the tempo asked for and the tempo stored: one below the range of 30 to 240, one
    // above it and one inside, which must pass unchanged.
    for (const auto& [asked, stored] : { std::pair { 20, 30 }, { 300, 240 }, { 96, 96 } })
    {
        r.e.setNordProgramMasterClock (4, asked);
        EXPECT_EQ (p.masterClockBpm, stored);
        EXPECT_EQ (r.e.nordClockBpm.load(), stored);
    }
    r.e.setNordProgramMasterClockKbdSync (4, 7);
    EXPECT_EQ (p.masterClockKbdSync, 2);
    EXPECT_EQ (r.e.nordClockSyncMode.load(), 2);

    // Scene index 5 is held at 1, which is scene 2.
    r.e.setNordProgramScene (4, 5);
    EXPECT_EQ (p.activeScene, 1);
    EXPECT_FALSE (p.isPianoLayerActive (0));       // piano A is on in scene 1 only
    EXPECT_FALSE (r.e.nordSectionOn[4].load());
    r.e.setNordProgramScene (4, 0);
    EXPECT_TRUE (r.e.nordSectionOn[4].load());
}

//==============================================================================
TEST (NordSoundSelection, OscillatorStepsWrapAcrossCategoriesAndTheSampleBankIsRefused)
{
    NordEditsRig r;

    // No categories on the sample bank: refused before anything changes, and no session is made.
    EXPECT_FALSE (r.e.selectNordSynthSampleOrOsc (2, 0, true, 0, 1, 0));
    EXPECT_FALSE (r.e.nordSession.active);

    r.installSynth (2);
    r.e.ensureActiveNordProgramForLayer (2);
    auto& a = r.e.nordSession.program.synth.layers[0];
    const auto before = a.oscBank;
    EXPECT_FALSE (r.e.selectNordSynthSampleOrOsc (2, 0, true, 0, -1, 0));
    EXPECT_EQ (a.oscBank, before);

    const int bank = nord::NordSynthOscBank::waveBank;
    const int n = nord::nordOscCategoryCount (bank);
    // With a single category, a step forward would wrap back to category 0 and could not be told
    // from no step at all.
    ASSERT_GT (n, 1);
    // The bank is set by hand first, so the next call stays within the same bank and steps from
    // this position; a bank change would start over instead.
    a.oscBank = bank;
    a.oscType = 0;
    a.oscWave = 0;
    EXPECT_TRUE (r.e.selectNordSynthSampleOrOsc (2, 0, true, bank, -1, 0));
    // One step back from the first wave of the first category lands on the last wave of the last
    // category.
    EXPECT_EQ (a.oscType, n - 1);
    EXPECT_EQ (a.oscWave, nord::nordOscWaveCount (bank, n - 1) - 1);
    EXPECT_TRUE (a.useOscillator);

    a.oscType = 0;
    // The last wave of category 0, so a single step forward has to cross into category 1 and start
    // at its first wave.
    a.oscWave = nord::nordOscWaveCount (bank, 0) - 1;
    EXPECT_TRUE (r.e.selectNordSynthSampleOrOsc (2, 0, true, bank, 1, 0));
    EXPECT_EQ (a.oscType, 1);
    EXPECT_EQ (a.oscWave, 0);

    // A change of bank (not from the sample bank) starts over: the analog bank at wave 2, the others at 0.
    EXPECT_TRUE (r.e.selectNordSynthSampleOrOsc (2, 0, true, nord::NordSynthOscBank::analogBank, 0, 0));
    EXPECT_EQ (a.oscType, 0);
    EXPECT_EQ (a.oscWave, 2);
}

TEST (NordLiveEdits, APanelSynthEditChangesTheProgramAndReachesTheRunningSynth)
{
    NordEditsRig r;

    // A synth layer's edit turns it into the program's synth A; the vibrato and arpeggiator reach its engine.
    auto* synth = r.installSynth (2);
    ASSERT_NE (synth, nullptr);
    int calls = 0;
    r.e.editNordProgramSynthLayer (2, 7, [&calls] (nord::NordSynthLayerState& l) { ++calls; l.vibratoAmount = 40; });
    ASSERT_TRUE (r.e.nordSession.active);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (r.e.nordSession.program.synth.layers[2].vibratoAmount, 40);   // sub-layer 7 clamps to synth C
    EXPECT_EQ (r.e.nordSession.sectionLayers[4], 2);

    // The edit of synth A, which plays on layer 2, raises the running synth's hand-over flag.
    r.rig.render();
    EXPECT_FALSE (synth->isDirty());
    r.e.editNordProgramSynthLayer (2, 0, [] (nord::NordSynthLayerState& l) { l.vibratoAmount = 30; });
    EXPECT_EQ (r.e.nordSession.program.synth.layers[0].vibratoAmount, 30);
    EXPECT_TRUE (synth->isDirty());
}

TEST (NordSoundSelection, PianoStepsWrapAndAnExplicitIndexWins)
{
    NordEditsRig r;
    const auto folder = r.places.data.getChildFile ("Pianos");
    for (const char* name : { "Alpha Grand", "Bravo Upright", "Charlie Grand" })
        nordlib::writeFileBytes (folder.getChildFile (juce::String (name) + ".npno"), nordlib::playablePiano (name));
    r.e.nordResolver->scanDirectory (folder, 3);

    // Category 0 may hold none of the written pianos, in which case the whole list is used. The
    // checks compare hashes by list position, so they don't depend on how the resolver sorts the
    // names.
    auto list = r.e.nordResolver->getAvailablePianos (0);
    if (list.empty())
        list = r.e.nordResolver->getAvailablePianos (-1);
    ASSERT_EQ (list.size(), 3u);

    r.installPiano (5);
    r.e.ensureActiveNordProgramForLayer (5);
    auto& piano = r.e.nordSession.program.piano.layers[0];

    // Starts on the last of the three pianos, so the step forward must wrap to the first; the step
    // back after it then wraps to the last again.
    piano.pianoHash = list[2].headerHash;
    r.e.selectNordPianoBankModel (5, 0, 0, 1, -1);
    EXPECT_EQ (piano.pianoHash, list[0].headerHash);

    r.e.selectNordPianoBankModel (5, 0, 0, -1, -1);
    EXPECT_EQ (piano.pianoHash, list[2].headerHash);

    // The current piano is list[2], so the step of 1 alone would give list[0]. Getting list[1]
    // shows that the explicit index replaces the step.
    r.e.selectNordPianoBankModel (5, 0, 0, 1, 1);
    EXPECT_EQ (piano.pianoHash, list[1].headerHash);

    // A hash that matches no piano in the list gives no position to step from, and the selection
    // then falls back to the first entry, even for a step back.
    piano.pianoHash = 0x12345678u;
    r.e.selectNordPianoBankModel (5, 0, 0, -1, -1);
    EXPECT_EQ (piano.pianoHash, list[0].headerHash);
}

TEST (NordSoundSelection, CopyingSynthBKeepsTheSiblingsZonesAndSwitches)
{
    NordEditsRig r;
    // Layer 0 is empty, so the session owns no layer and the copy is tested on the program's state
    // alone.
    r.e.ensureActiveNordProgramForLayer (0);
    auto& synth = r.e.nordSession.program.synth;
    synth.layers[0].kbZone = 1; synth.layers[0].on[0] = true;
    synth.layers[2].kbZone = 9; synth.layers[2].on[1] = true;
    // Synth B is the source. Its own switches are not set here, so copying them as well would
    // clear the switches set on A and C.
    synth.layers[1].oscWave = 7; synth.layers[1].level = 33; synth.layers[1].fx.reverbAmount = 50;

    // The result is the number of siblings written: two for a synth. The piano section has only
    // one other layer, hence the 1 at the end of the test.
    EXPECT_EQ (r.e.copyNordProgramLayerToSiblings (0, 2, 1), 2);
    for (int j : { 0, 2 })
    {
        EXPECT_EQ (synth.layers[j].oscWave, 7);
        EXPECT_EQ (synth.layers[j].level, 33);
        // The effects go to the program's scene copies as well. The synths start at index 3 there,
        // so A is entry 3 and C is entry 5.
        EXPECT_EQ (r.e.nordSession.program.sceneFxCopies[3 + j].reverbAmount, 50);
    }
    EXPECT_EQ (synth.layers[0].kbZone, 1);
    EXPECT_TRUE (synth.layers[0].on[0]);
    EXPECT_FALSE (synth.layers[0].on[1]);
    EXPECT_EQ (synth.layers[2].kbZone, 9);
    EXPECT_FALSE (synth.layers[2].on[0]);
    EXPECT_TRUE (synth.layers[2].on[1]);
    EXPECT_EQ (r.e.copyNordProgramLayerToSiblings (0, 1, 0), 1);
}

TEST (NordSoundSelection, APianoPresetIntoPianoBOnlyLeavesPianoAAlone)
{
    NordEditsRig r;
    r.e.ensureActiveNordProgramForLayer (0);
    auto& mine = r.e.nordSession.program.piano;
    mine.layers[0].pianoHash = 0xaaaa;
    mine.layers[1].kbZone = 4;

    nord::NordStage4Program preset;
    preset.parsed = true;
    preset.piano.layers[0].pianoHash = 0xbbbb;
    preset.piano.layers[0].on[0] = true;

    // The preset's piano A is written into the program's piano B. The sound and the switch come
    // from the preset, while the keyboard zone of 4 belongs to the target and stays.
    EXPECT_TRUE (r.e.applyNordSectionFrom (0, 1, preset, 1, 0x5150u, false));
    EXPECT_EQ (mine.layers[0].pianoHash, 0xaaaau);
    EXPECT_EQ (mine.layers[1].pianoHash, 0xbbbbu);
    EXPECT_EQ (mine.layers[1].kbZone, 4);
    EXPECT_TRUE (mine.layers[1].on[0]);
    EXPECT_TRUE (mine.sectionOn[0]);
    // The preset name is kept per sub-layer, so loading into piano B must leave piano A's entry at
    // 0.
    EXPECT_EQ (mine.presetNameHash[0], 0u);
    EXPECT_EQ (mine.presetNameHash[1], 0x5150u);

    // A preset that was not parsed is refused, even though its fields still hold the values that
    // were accepted above.
    preset.parsed = false;
    EXPECT_FALSE (r.e.applyNordSectionFrom (0, 1, preset, 1, 0, false));
    EXPECT_FALSE (r.e.applyNordSectionFrom (0, 3, nord::NordStage4Program {}, 0, 0, false));
}

//==============================================================================
TEST (NordSessionConcurrency, PanelEditsWhileAnotherThreadProcessesBlocks)
{
    NordEditsRig r;
    r.installPiano (4);
    auto* organ = r.installOrgan (6);
    ASSERT_NE (organ, nullptr);
    // The session is anchored on the piano at layer 4. The organ on layer 6 is there before the
    // session starts and gets its own drawbar edits in the loop.
    r.e.ensureActiveNordProgramForLayer (4);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };

    // The thread captures the locals by reference, so it must be joined before they go out of
    // scope. Until then the test uses no ASSERT, since an early return would destroy a running
    // std::thread and end the process.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int n = 0;
        while (! stop.load())
        {
            midi.clear();
            // A note starts every eighth block and all notes are released four blocks later. With
            // n at 0, 8 and 16 the notes are 60, 68 and 64, and then the cycle repeats.
            if (n % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + n % 12, (juce::uint8) 100), 0);
            if (n % 8 == 4)
                midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
            {
                // As a host's player does: the block runs under the callback lock, and not while suspended.
                const juce::ScopedLock callback (r.e.getCallbackLock());
                if (! r.e.isSuspended())
                    r.e.processBlock (buffer, midi);
            }
            // The buffer belongs to this thread, so it can be searched for infinite or NaN samples
            // after the callback lock has been released.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
            ++n;
            blocks = n;
        }
    });

    // The values stay within their ranges while changing every round: the level runs from 20 to
    // 98, the transpose from -6 to 6 and the clock from 60 to 99. The scene changes each round, so
    // layers are switched while notes sound.
    for (int round = 0; round < 40; ++round)
    {
        r.e.setNordProgramSubLayerLevel (4, 1, 0, 20 + round * 2);
        r.e.setNordProgramRotary (4, round % 2 == 0, round % 3 == 0, round * 3);
        r.e.setNordProgramTranspose (4, true, round % 13 - 6);
        r.e.setNordProgramMasterClock (4, 60 + round);
        r.e.setNordSolo (1, round % 3 - 1);
        r.e.setNordProgramScene (4, round % 2);
        r.e.toggleNordProgramSubLayer (4, 1, 0);
        r.e.setNordProgramKbHold (4, round % 2 == 1);
        // Synth A comes and goes: the first time it is built on a free layer while the blocks run.
        r.e.toggleEffectiveNordSubLayer (4, 2, 0);
        r.e.setNordProgramSynthLiveParams (4, 0, round, 100, 40, round * 2, round % 4, round % 3, 10, round % 6);
        r.e.setNordProgramOrganDrawbar (6, 0, round % 9, round % 9);
    }

    // Waits for twenty more blocks after the last edit, so the state that the edits leave behind
    // is also played and checked, not only the states in between.
    const int target = blocks.load() + 20;
    while (blocks.load() < target)
        std::this_thread::yield();
    stop = true;
    // The join comes before the checks, so that no block is still running while the session, which
    // is not atomic, is read.
    audio.join();

    EXPECT_TRUE (finite.load());
    EXPECT_TRUE (r.e.nordSession.active);
    // Synth A may be switched off at the end, but once built it must still be mapped to a layer.
    EXPECT_GE (r.e.nordSession.sectionLayers[4], 0);
    EXPECT_GT (blocks.load(), 20);
}

} // namespace belvarion::test

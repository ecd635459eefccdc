// A Stage 4 program spread over the real engine's layers as the session: which layers it takes, the routing and
// fader they inherit, what the real-time path then computes from the published snapshot, a failed load that must
// leave the playing session alone, and a foreign load into an owned layer that ends the session.

#include "tests/engine/NordSessionRig.h"

using namespace belvarion::test;
using namespace belvarion::test::nordsession;

namespace
{
    /** Organ A, piano A (the library's "Grand" piano) and synth A on the oscillator. */
    belvarion::nord::NordStage4Program nordThreeSectionProgram (uint32_t pianoHash)
    {
        auto p = emptyProgram ("Louvor");
        turnOnOrgan (p, 0);
        turnOnPiano (p, 0, pianoHash);
        turnOnOscillatorSynth (p, 0);
        p.organ.layers[0].level = 100;
        return p;
    }
}

TEST (NordProgramLoad, SpreadsOverFreeLayersThatFollowTheBaseLayersInput)
{
    struct Case { bool layerSixBusy; std::array<int, 3> expected; };

    for (const auto& c : { Case { false, { 5, 6, 7 } }, Case { true, { 5, 7, 8 } } })
    {
        NordRig r;
        r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
        r.start();
        r.indexLibrary();
        r.bindInput (5, "teclado-1", 3);

        if (c.layerSixBusy)
            ASSERT_TRUE (r.e().loadSolmeaOrganIntoLayer (6, solmeaorgan::SolmeaOrganFamily (0), nullptr, true));

        ASSERT_TRUE (r.e().loadNordProgramSessionIntoLayers (5, nordThreeSectionProgram (r.pianoHash ("Grand")), {}, {}, true));

        const auto& s = r.e().nordSession;
        EXPECT_TRUE (s.active && s.loadedFromProgram);
        EXPECT_EQ (s.baseLayer, 5);
        EXPECT_EQ (s.sectionLayers[0], c.expected[0]);   // organ A
        EXPECT_EQ (s.sectionLayers[2], c.expected[1]);   // piano A
        EXPECT_EQ (s.sectionLayers[4], c.expected[2]);   // synth A
        EXPECT_EQ (s.ownedLayerMask, (1u << c.expected[0]) | (1u << c.expected[1]) | (1u << c.expected[2]));

        ASSERT_NE (r.instance (c.expected[1]), nullptr);
        EXPECT_EQ (r.instance (c.expected[1])->getKind(), belvarion::nord::NordLayerInstance::piano);
        ASSERT_NE (r.instance (c.expected[2]), nullptr);
        EXPECT_EQ (r.instance (c.expected[2])->getKind(), belvarion::nord::NordLayerInstance::synth);
        EXPECT_EQ (r.timbre (c.expected[2]), "Louvor - Stage 4 Synth");
        EXPECT_EQ (r.lib (c.expected[1]), "Nord Stage 4 Piano");

        for (int l : { c.expected[1], c.expected[2] })
        {
            const juce::ScopedLock zone (r.e().zoneLock);
            EXPECT_EQ (r.e().midiDev[(size_t) l], "teclado-1");
            EXPECT_EQ (r.e().midiCh[(size_t) l].load(), 3);
        }

        // The layer that was busy keeps its own organ, outside the session.
        if (c.layerSixBusy)
            EXPECT_TRUE (r.e().solmeaOrgan[6].load() && (s.ownedLayerMask & (1u << 6)) == 0);

        // Published for the block: active last, the owned layers and the anchor.
        EXPECT_TRUE (r.e().nordSessionActive.load());
        EXPECT_EQ (r.e().nordSessionLayerMask.load(), s.ownedLayerMask);
        EXPECT_EQ (r.e().nordSessionAnchorLayer.load(), 5);
    }
}

TEST (NordProgramLoad, TheProgramLevelMovesIntoTheSessionGainAndTheFaderStaysTheUsers)
{
    // Organ A at level 100 is placed on the base layer: its gain is the program gain.
    const float level100 = std::pow (10.0f, -4.2f / 20.0f);

    for (const bool reset : { true, false })
    {
        NordRig r;
        r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
        r.start();
        r.indexLibrary();
        *r.e().layers[5].vol = 0.8f;
        *r.e().layers[6].vol = 0.5f;

        ASSERT_TRUE (r.e().loadNordProgramSessionIntoLayers (5, nordThreeSectionProgram (r.pianoHash ("Grand")), {}, {}, reset));

        const auto& s = r.e().nordSession;
        EXPECT_NEAR (s.primarySubGain, level100, 1.0e-4f) << reset;
        EXPECT_FLOAT_EQ (r.e().layers[5].vol->get(), reset ? 1.0f : 0.8f);
        EXPECT_NEAR (r.e().nordOwnLevel[5].load(), level100, 1.0e-4f);

        // What the block computes from it: the anchor plays at its fader times the program gain, another owned
        // layer at the anchor's fader times its own.
        const float anchorVol = r.e().layers[5].vol->get();
        EXPECT_NEAR (r.e().computeLayerPostFaderTargetGainRT (5, false, 1.0f), anchorVol * level100, 1.0e-4f);
        EXPECT_NEAR (r.e().computeLayerPostFaderTargetGainRT (6, false, 1.0f), anchorVol * r.e().layers[6].vol->get(), 1.0e-4f);

        // The anchor switched off silences the whole program.
        *r.e().layers[5].on = false;
        EXPECT_EQ (r.e().computeLayerPostFaderTargetGainRT (7, false, 1.0f), 0.0f);
    }
}

TEST (NordProgramLoad, AProgramThatCannotSoundLeavesThePlayingSessionAlone)
{
    NordRig r;
    r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    r.start();
    r.indexLibrary();
    ASSERT_TRUE (r.e().loadNordProgramSessionIntoLayers (5, nordThreeSectionProgram (r.pianoHash ("Grand")), {}, {}, true));
    const auto ownedBefore = r.e().nordSession.ownedLayerMask;

    // Into layer 9, which the session does not own: its only section layer names a piano the library lacks.
    auto missing = emptyProgram ("Sem piano");
    turnOnPiano (missing, 0, 0x0badf00du);
    EXPECT_FALSE (r.e().loadNordProgramSessionIntoLayers (9, missing, {}, {}, true));

    EXPECT_TRUE (r.e().nordSession.active);
    EXPECT_EQ (r.e().nordSession.baseLayer, 5);
    EXPECT_EQ (r.e().nordSession.ownedLayerMask, ownedBefore);
    EXPECT_NE (r.instance (6), nullptr);
    EXPECT_NE (r.instance (7), nullptr);
    EXPECT_TRUE (r.e().nordSessionActive.load());
    EXPECT_EQ (r.e().nordSessionLayerMask.load(), ownedBefore);
    EXPECT_FALSE (r.holdsContent (9));

    // A program that does sound replaces it: the old layers are emptied and the new session is based on 9.
    auto organOnly = emptyProgram ("Orgao");
    turnOnOrgan (organOnly, 0);
    ASSERT_TRUE (r.e().loadNordProgramSessionIntoLayers (9, organOnly, {}, {}, true));
    EXPECT_EQ (r.e().nordSession.baseLayer, 9);
    EXPECT_EQ (r.e().nordSession.ownedLayerMask, 1u << 9);
    EXPECT_EQ (r.instance (6), nullptr);
    EXPECT_EQ (r.instance (7), nullptr);
    EXPECT_FALSE (r.holdsContent (6) || r.holdsContent (7));
}

TEST (NordProgramLoad, ANewProgramIntoAnOwnedLayerReplacesTheSessionInPlace)
{
    NordRig r;
    r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    r.start();
    r.indexLibrary();
    ASSERT_TRUE (r.e().loadNordProgramSessionIntoLayers (5, nordThreeSectionProgram (r.pianoHash ("Grand")), {}, {}, true));

    // Into layer 6: based on 5 again, reusing 5 and 6, and emptying 7 which it no longer needs.
    auto two = emptyProgram ("Dois");
    turnOnOrgan (two, 0);
    turnOnOscillatorSynth (two, 1);
    ASSERT_TRUE (r.e().loadNordProgramSessionIntoLayers (6, two, {}, {}, true));

    const auto& s = r.e().nordSession;
    EXPECT_EQ (s.baseLayer, 5);
    EXPECT_EQ (s.sectionLayers[0], 5);
    EXPECT_EQ (s.sectionLayers[5], 6);
    EXPECT_EQ (s.ownedLayerMask, (1u << 5) | (1u << 6));
    EXPECT_EQ (r.instance (7), nullptr);
    EXPECT_FALSE (r.holdsContent (7));
}

TEST (NordProgramLoad, ForeignContentInAnOwnedLayerEndsTheSession)
{
    NordRig r;
    r.libraryFile ("Grand.npno", nordlib::playablePiano ("Grand"));
    r.rig.makeTimbre ("Strings", { 60 });
    r.start();
    r.indexLibrary();
    ASSERT_TRUE (r.e().loadNordProgramSessionIntoLayers (5, nordThreeSectionProgram (r.pianoHash ("Grand")), {}, {}, true));
    r.e().setLayerNoteZone (7, 40, 80);

    // A layer the session does not own changes nothing.
    r.e().teardownOwnedNordProgramIfReplacing (10);
    EXPECT_TRUE (r.e().nordSession.active);

    // A timbre chosen for owned layer 6: the session ends, its other layers are emptied with full zones, and
    // layer 6 plays the timbre.
    ASSERT_TRUE (r.rig.load (6, "Strings"));

    const auto& s = r.e().nordSession;
    EXPECT_FALSE (s.active);
    EXPECT_EQ (s.ownedLayerMask, 0u);

    for (const int mapped : s.sectionLayers)
        EXPECT_EQ (mapped, -1);

    EXPECT_FALSE (r.e().nordSessionActive.load());
    EXPECT_FALSE (r.holdsContent (5));
    EXPECT_FALSE (r.holdsContent (7));
    EXPECT_EQ (r.instance (7), nullptr);
    EXPECT_EQ (r.zone (7), std::make_pair (0, 127));
    EXPECT_EQ (r.timbre (6), "Strings");
}

TEST (NordProgramLoad, ProgramBytesOnAnEmptySceneArePlayedOnTheSceneThatHasSound)
{
    // Organ on in scene 2 only (bit 279), stored scene 1: the load switches to scene 2.
    auto blocks = nordfiles::stage4ProgramBlocks();
    blocks[0].put (279, 1, 1);
    const auto sceneTwo = nordfiles::stage4Program (blocks);

    NordRig r;
    r.start();
    r.indexLibrary();
    ASSERT_TRUE (r.e().loadNordBytesIntoLayerInternal (2, sceneTwo.data(), sceneTwo.size(), "Cena.ns4p", {}, {}, true));
    EXPECT_EQ (r.e().nordSession.program.activeScene, 1);
    EXPECT_EQ (r.e().nordSession.sectionLayers[0], 2);

    // Nothing on in either scene: nothing loads.
    const auto silent = nordfiles::stage4Program (nordfiles::stage4ProgramBlocks());
    EXPECT_FALSE (r.e().loadNordBytesIntoLayerInternal (9, silent.data(), silent.size(), "Nada.ns4p", {}, {}, true));
    EXPECT_FALSE (r.holdsContent (9));
}

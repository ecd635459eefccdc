// The emergency piano and the auto patch choosing from what is really installed, in the main component on the fake
// device: a General MIDI SoundFont's piano, pad, strings and organ; a sample cut to four frames or holding silence,
// which loads but does not sound and gives way to the next candidate; a piano that loads without a damaged file,
// said in the tool's own notice; a channel that already sounds a piano, which the emergency piano leaves on.

#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/StageToolsRig.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/SoundFontBuilder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::stage::PatchChoice;
using belvarion::stage::PatchOffer;

namespace
{
    /** A General MIDI SoundFont in the SoundFonts folder: a piano, a drawbar organ, a string ensemble (silent when
        asked) and a warm pad, each a sine of its own. */
    juce::File installGeneralMidiSoundFont (bool silentStrings)
    {
        SoundFontBuilder b;
        const auto tone = [&b] (const char* name, int period, float amplitude)
        {
            return b.addInstrument (name, { { b.addSineSample (name, period, 40, 44100, 60, amplitude) } });
        };
        b.addPreset ("Grand Piano", 0, 0, tone ("piano", 100, 0.5f));
        b.addPreset ("Drawbar Organ", 0, 16, tone ("organ", 80, 0.5f));
        b.addPreset ("String Ensemble", 0, 48, tone ("strings", 120, silentStrings ? 0.0f : 0.5f));
        b.addPreset ("Warm Pad", 0, 89, tone ("pad", 140, 0.5f));
        const auto file = VedizurTimbreLibrary::soundFontsFolder().getChildFile ("GeneralUser.sf2");
        EXPECT_TRUE (b.writeTo (file));
        return file;
    }

    /** The self-test's shorter SoundFont look that a test sets, taken back when the test ends. */
    struct SelfTestLookTakenBack
    {
        ~SelfTestLookTakenBack()
        {
            setEnv ("BELVARION_SELFTEST", {});
            setEnv ("BELVARION_QA_SOUNDFONT_LOOK_MS", {});
        }
    };

    struct PatchRig
    {
        PatchRig()
        {
            removeNordFolder();
            VedizurTimbreLibrary::soundFontsFolder().deleteRecursively();
            EXPECT_TRUE (stageEngineReady (rig));
            mc.getStageServices().askAutoPatch = [this] (const PatchOffer& offer, std::function<void (PatchChoice)> answer)
            {
                offers.push_back (offer);
                pending = std::move (answer);
            };
        }

        ~PatchRig() { VedizurTimbreLibrary::soundFontsFolder().deleteRecursively(); }

        MainComponentRig rig;
        MainComponent& mc = rig.start();
        VedizurProcessor& engine = *rig.engine();
        std::vector<PatchOffer> offers;
        std::function<void (PatchChoice)> pending;
    };
}

TEST (MainComponentStagePatches, TheEmergencyPianoTakesASoundFontsPianoAndLeavesOnAChannelThatSoundsAPiano)
{
    // The trial's machine: only a General MIDI SoundFont, its piano playing on channel 2.
    PatchRig t;
    const auto font = installGeneralMidiSoundFont (false);
    ASSERT_TRUE (loadSoundFontAndWait (t.engine, 1, font, 0, true));
    *t.engine.layers[1].on = true;

    t.mc.activateEmergencyPiano();
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("PIANO SEGURO: canal 1 = ") == 1; }, waitBoundMs)) << t.rig.log.all().joinIntoString ("\n");

    EXPECT_TRUE (t.engine.soundFont[0].load()) << "a piano on channel 1, not the organ";
    EXPECT_FALSE (t.engine.solmeaOrgan[0].load());
    EXPECT_EQ (layerContent (t.engine, 0), "Grand Piano");
    EXPECT_TRUE (*t.engine.layers[1].on) << "the piano on channel 2 keeps sounding";
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("PIANO SEGURO: Grand Piano no canal 1\nTambém: notas, pads e efeitos cortados"));
    EXPECT_EQ (t.rig.log.count ("PIANO SEGURO: canal 1 = Grand Piano (soundfont)"), 1);
    EXPECT_GT (levelOfAChord (t.rig, 3), 0.001f);
}

TEST (MainComponentStagePatches, TheEmergencyPianoPassesOverAPianoThatLoadsWithoutSound)
{
    PatchRig t;
    t.engine.entries = { stageTimbre ("Piano Cortado", "PIANOS", TimbreSound::fourFrames), stageTimbre ("Piano Inteiro", "PIANOS") };

    t.mc.activateEmergencyPiano();
    EXPECT_TRUE (pumpUntil ([&] { return t.mc.getStageToast().getText() == u8 ("PIANO SEGURO: carregando Piano Cortado…"); }, waitBoundMs));
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("PIANO SEGURO: canal 1 = ") == 1; }, 15000)) << t.rig.log.all().joinIntoString ("\n");

    EXPECT_EQ (layerContent (t.engine, 0), "Piano Inteiro");
    const auto notice = juce::StringArray::fromLines (t.mc.getStageToast().getText());
    EXPECT_EQ (notice[0], "PIANO SEGURO: Piano Inteiro no canal 1");
    EXPECT_EQ (notice[2], "Piano Cortado carregou sem som");
    EXPECT_EQ (t.rig.log.count ("STAGE: canal 1: Piano Cortado carregou sem som"), 1);
    EXPECT_GT (levelOfAChord (t.rig), 0.001f);
}

TEST (MainComponentStagePatches, TheEmergencyPianoSaysInItsOwnNoticeWhichFilesItsPianoWentWithout)
{
    PatchRig t;
    t.engine.entries = { stageTimbre ("Piano Rachado", "PIANOS", TimbreSound::oneFileCut) };
    MainComponentOnScreen screen (t.mc, 1280, 720);

    t.mc.activateEmergencyPiano();
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("PIANO SEGURO: canal 1 = ") == 1; }, 15000)) << t.rig.log.all().joinIntoString ("\n");
    const auto notice = t.mc.getStageToast().getText();
    EXPECT_TRUE (notice.startsWith ("PIANO SEGURO: Piano Rachado no canal 1")) << notice;
    EXPECT_TRUE (notice.contains (u8 ("Canal 1: Piano Rachado pronto sem Piano Rachado C5.wav (cabeçalho incompleto)"))) << notice;

    // Said once, with the tool's result: the next looks at the channels' news find nothing to cover it with.
    t.mc.runHousekeepingTick();
    t.mc.runHousekeepingTick();
    pumpPending();
    EXPECT_EQ (t.mc.getStageToast().getText(), notice);
    EXPECT_EQ (t.rig.log.count ("AVISO: "), 0) << t.rig.log.all().joinIntoString ("\n");
}

TEST (MainComponentStagePatches, TheAutoPatchOffersTheSoundFontsAndCountsOnlyWhatSounds)
{
    PatchRig t;
    installGeneralMidiSoundFont (true);
    t.engine.entries = { stageTimbre ("Piano Cortado", "PIANOS", TimbreSound::fourFrames), stageTimbre ("Piano Bom", "PIANOS"),
                         stageTimbre ("Cordas Mudas", "STRINGS", TimbreSound::silence) };

    // The SoundFont's pad stands where the catalogue has none.
    t.mc.showAutoPatchBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return t.offers.size() == 1u; }, waitBoundMs));
    EXPECT_EQ (t.offers[0].available, (std::array<bool, 4> { true, true, true, true }));
    EXPECT_EQ (t.offers[0].soundName[1], "Warm Pad (GeneralUser)");

    PatchChoice all;
    all.chosen = { true, true, true, true };
    t.pending (all);
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("AUTO PATCH: canal ") == 1
                                         || t.rig.log.count ("AUTO PATCH: nada carregou") == 1; }, 20000))
        << t.rig.log.all().joinIntoString ("\n");

    // The piano cut to four frames gave way to the next; the strings, silent in the catalogue and in the
    // SoundFont, are not called built, and their channel goes off with the rest. The SoundFont's silent preset is
    // no load at all: its channel names the file and why.
    EXPECT_EQ (t.mc.getStageToast().getText(),
               u8 ("AUTO PATCH: Piano + Pad + Órgão · não carregou: Strings\n"
                   "Canal 3: falha ao carregar GeneralUser.sf2 — o preset String Ensemble não deu som; "
                   "Piano Cortado, Cordas Mudas carregaram sem som"));
    EXPECT_EQ (layerContent (t.engine, 0), "Piano Bom");
    EXPECT_EQ (layerContent (t.engine, 1), "Warm Pad");
    EXPECT_TRUE (t.engine.solmeaOrgan[3].load());

    for (int l = 0; l < VedizurProcessor::numLayers; ++l)
        EXPECT_EQ ((bool) *t.engine.layers[(size_t) l].on, l == 0 || l == 1 || l == 3) << "channel " << l + 1;

    EXPECT_GT (levelOfAChord (t.rig), 0.001f);
}

// A player's SoundFonts folder holds hundreds of files; the only piano lies in the last by name. Both tools look at
// every file and take it. A look that runs out of its time (a folder on a slow disk; here the self-test's shortest)
// never calls a piano missing: it says how many of the files it looked at.
TEST (MainComponentStagePatches, BothToolsFindThePianoInTheLastOfHundredsOfSoundFontsOrSayHowManyTheyLookedAt)
{
    PatchRig t;
    constexpr int files = 300;
    const auto folder = VedizurTimbreLibrary::soundFontsFolder();
    ASSERT_TRUE (folder.createDirectory());
    {
        SoundFontBuilder choir;
        choir.addPreset ("Choir Aahs", 0, 52, choir.addInstrument ("choir", { { choir.addSineSample ("choir", 90, 40, 44100, 60) } }));
        const auto bytes = choir.build();

        for (int i = 1; i < files; ++i)
            ASSERT_TRUE (folder.getChildFile ("Banco " + juce::String (i) + ".sf2").replaceWithData (bytes.getData(), bytes.getSize()));

        SoundFontBuilder piano;
        piano.addPreset ("Grand Piano", 0, 0, piano.addInstrument ("piano", { { piano.addSineSample ("piano", 100, 40, 44100, 60) } }));
        ASSERT_TRUE (piano.writeTo (folder.getChildFile ("Banco " + juce::String (files) + ".sf2")));
    }

    t.mc.activateEmergencyPiano();
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("PIANO SEGURO: canal 1 = ") == 1; }, waitBoundMs)) << t.rig.log.all().joinIntoString ("\n");
    EXPECT_TRUE (t.engine.soundFont[0].load()) << "the piano on channel 1, not the organ";
    EXPECT_EQ (layerContent (t.engine, 0), "Grand Piano");
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("PIANO SEGURO: Grand Piano no canal 1\nTambém: notas, pads e efeitos cortados"));
    EXPECT_GT (levelOfAChord (t.rig), 0.001f);

    t.mc.showAutoPatchBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return t.offers.size() == 1u; }, waitBoundMs));
    EXPECT_EQ (t.offers[0].soundName[0], "Grand Piano (Banco 300)");
    EXPECT_EQ (t.offers[0].soundFontFilesLookedAt, files);
    PatchChoice piano;
    piano.chosen = { true, false, false, false };
    t.pending (piano);
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("AUTO PATCH: canal ") == 1; }, 20000)) << t.rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (t.rig.log.count ("AUTO PATCH: canal 1 = Grand Piano (Banco 300)"), 1) << t.rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (t.mc.getStageToast().getText(), "AUTO PATCH: Piano");

    // The look's time runs out before the first file: nothing is called missing, the count is said.
    SelfTestLookTakenBack restore;
    setEnv ("BELVARION_SELFTEST", "1");
    setEnv ("BELVARION_QA_SOUNDFONT_LOOK_MS", "0");
    const auto leftOut = u8 ("Só 0 de 300 SoundFonts puderam ser examinados a tempo");

    t.mc.activateEmergencyPiano();
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("PIANO SEGURO: canal 1 = ") == 2; }, 15000)) << t.rig.log.all().joinIntoString ("\n");
    EXPECT_TRUE (t.engine.solmeaOrgan[0].load());
    const auto notice = juce::StringArray::fromLines (t.mc.getStageToast().getText());
    ASSERT_GE (notice.size(), 3) << t.mc.getStageToast().getText();
    EXPECT_EQ (notice[0], u8 ("PIANO SEGURO: nenhum piano encontrado — órgão Vavazoz Hybrid no canal 1"));
    EXPECT_EQ (notice[1], leftOut);
    EXPECT_TRUE (notice[2].startsWith (u8 ("Também: "))) << notice[2];
    EXPECT_EQ (t.rig.log.count ("PIANO SEGURO: 0 de 300 SoundFonts examinados no tempo da busca"), 1);

    t.mc.showAutoPatchBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return t.offers.size() == 2u; }, waitBoundMs));
    EXPECT_FALSE (t.offers[1].available[0]);
    EXPECT_EQ (t.offers[1].soundFontFiles, files);
    EXPECT_EQ (t.offers[1].soundFontFilesLookedAt, 0);
    PatchChoice pianoAndOrgan;
    pianoAndOrgan.chosen = { true, false, false, true };
    t.pending (pianoAndOrgan);
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("AUTO PATCH: canal ") == 2; }, 20000)) << t.rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("AUTO PATCH: Órgão · faltou: Piano\n") + leftOut);
}

// The mixer's "Desfazer" after a stage tool: one press puts back the channel setup the tool made, as the player sees
// it on the mixer, and "Refazer" brings it again; empty channels a tool only switches off are no step of their own.
TEST (MainComponentStagePatches, TheMixersUndoTakesAStageToolsChannelSetupBackInOnePress)
{
    PatchRig t;
    installGeneralMidiSoundFont (false);
    MainComponentOnScreen screen (t.mc, 1920, 1080);
    ASSERT_NE (t.mc.getConsole(), nullptr);
    auto& undoButton = *t.mc.componentFor (belvarion::mainlayout::Control::undoButton);
    auto& redoButton = *t.mc.componentFor (belvarion::mainlayout::Control::redoButton);
    const auto buttons = [&]
    {
        t.mc.runHousekeepingTick();
        return t.mc.getUndoButtonState();
    };
    const auto volume = [&] (int layer) { return t.engine.layers[(size_t) layer].vol->get(); };
    const auto on = [&] (int layer) { return (bool) *t.engine.layers[(size_t) layer].on; };
    const auto runAutoPatch = [&] (std::array<bool, 4> chosen, int count)
    {
        t.pending = nullptr;
        t.mc.showAutoPatchBuilder();
        ASSERT_TRUE (pumpUntil ([&] { return t.pending != nullptr; }, waitBoundMs));
        PatchChoice choice;
        choice.chosen = chosen;
        t.pending (choice);
        ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("AUTO PATCH: canal ") == count; }, 20000))
            << t.rig.log.all().joinIntoString ("\n");
    };

    // A channel of the player's own that the patch switches off.
    ASSERT_TRUE (t.engine.loadSoundFontIntoLayer (6, VedizurTimbreLibrary::soundFontsFolder().getChildFile ("GeneralUser.sf2"), 0, true));
    pumpUntil ([&] { return ! t.engine.isBusyLoading(); }, 10000);
    ASSERT_TRUE (on (6));
    EXPECT_EQ (buttons(), std::make_pair (false, false));

    runAutoPatch ({ true, true, true, true }, 1);
    ASSERT_FLOAT_EQ (volume (1), 0.7f);
    ASSERT_FALSE (on (6));
    EXPECT_EQ (buttons(), std::make_pair (true, false));

    // One press: the pad's, the strings' and the organ's volumes and channel 7 come back together.
    ASSERT_TRUE (undoButton.isVisible());
    dynamic_cast<juce::Button&> (undoButton).triggerClick();
    pumpMessages (5);
    EXPECT_FLOAT_EQ (volume (1), 1.0f);
    EXPECT_FLOAT_EQ (volume (2), 1.0f);
    EXPECT_FLOAT_EQ (volume (3), 1.0f);
    EXPECT_TRUE (on (6));
    EXPECT_EQ (buttons(), std::make_pair (false, true)) << "nothing left to undo: the empty channels were no step";

    dynamic_cast<juce::Button&> (redoButton).triggerClick();
    pumpMessages (5);
    EXPECT_FLOAT_EQ (volume (1), 0.7f);
    EXPECT_FLOAT_EQ (volume (3), 0.8f);
    EXPECT_FALSE (on (6));
    EXPECT_EQ (buttons(), std::make_pair (true, false));

}

TEST (MainComponentStagePatches, AStageToolThatOnlySwitchesEmptyChannelsOffLeavesNothingToUndo)
{
    // A piano alone on a fresh desk: channel 1 already stands at the piano's volume, and only the empty channels
    // go off, which the mixer does not show.
    PatchRig t;
    installGeneralMidiSoundFont (false);
    MainComponentOnScreen screen (t.mc, 1920, 1080);
    ASSERT_NE (t.mc.getConsole(), nullptr);

    t.mc.showAutoPatchBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return t.pending != nullptr; }, waitBoundMs));
    PatchChoice piano;
    piano.chosen = { true, false, false, false };
    t.pending (piano);
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("AUTO PATCH: canal 1 = ") == 1; }, 20000))
        << t.rig.log.all().joinIntoString ("\n");
    EXPECT_FALSE ((bool) *t.engine.layers[9].on);

    t.mc.runHousekeepingTick();
    EXPECT_EQ (t.mc.getUndoButtonState(), std::make_pair (false, false));
}

// The box and the build that follows it make one look at the SoundFonts folder: the sounds the box named and the
// count it said are the ones the build uses and says, whatever the folder holds by the answer and however long a
// look at it would take then.
TEST (MainComponentStagePatches, TheAutoPatchBuildsFromTheLookItsBoxShowed)
{
    struct Case
    {
        const char* name;
        /** The self-test's look at the box and at the answer; null for none (the whole second). */
        const char* boxLookMs;
        const char* answerLookMs;
        const char* notice;
    };

    const Case cases[] = {
        { "the box looked at every file, a look at the answer would look at none", nullptr, "0", "AUTO PATCH: Piano + Órgão" },
        { "the box's look ran out, the answer's would look at every file", "0", nullptr,
          "AUTO PATCH: Órgão · faltou: Piano\nSó 0 de 40 SoundFonts puderam ser examinados a tempo" },
    };

    SelfTestLookTakenBack restore;

    const auto lookFor = [] (const char* ms)
    {
        setEnv ("BELVARION_SELFTEST", ms != nullptr ? "1" : "");
        setEnv ("BELVARION_QA_SOUNDFONT_LOOK_MS", ms != nullptr ? ms : "");
    };

    PatchRig t;
    const auto folder = VedizurTimbreLibrary::soundFontsFolder();
    SoundFontBuilder choir;
    choir.addPreset ("Choir Aahs", 0, 52, choir.addInstrument ("choir", { { choir.addSineSample ("choir", 90, 40, 44100, 60) } }));
    const auto choirBytes = choir.build();
    SoundFontBuilder piano;
    piano.addPreset ("Grand Piano", 0, 0, piano.addInstrument ("piano", { { piano.addSineSample ("piano", 100, 40, 44100, 60) } }));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (piano.writeTo (folder.getChildFile ("Banco 00.sf2")));

        for (int i = 1; i < 40; ++i)
            ASSERT_TRUE (folder.getChildFile ("Banco " + juce::String (i).paddedLeft ('0', 2) + ".sf2")
                             .replaceWithData (choirBytes.getData(), choirBytes.getSize()));

        lookFor (c.boxLookMs);
        const auto offers = t.offers.size();
        t.mc.showAutoPatchBuilder();
        ASSERT_TRUE (pumpUntil ([&] { return t.offers.size() == offers + 1; }, waitBoundMs));
        const auto& offer = t.offers.back();
        EXPECT_EQ (offer.soundFontFiles, 40);

        // While the box is open, more SoundFonts arrive, and the disk's pace changes.
        for (int i = 40; i < 43; ++i)
            ASSERT_TRUE (folder.getChildFile ("Banco " + juce::String (i) + ".sf2").replaceWithData (choirBytes.getData(), choirBytes.getSize()));

        lookFor (c.answerLookMs);
        const int builtBefore = t.rig.log.count ("AUTO PATCH: canal ");
        PatchChoice pianoAndOrgan;
        pianoAndOrgan.chosen = { true, false, false, true };
        t.pending (pianoAndOrgan);
        ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("AUTO PATCH: canal ") > builtBefore; }, 20000))
            << t.rig.log.all().joinIntoString ("\n");

        EXPECT_EQ (t.mc.getStageToast().getText(), u8 (c.notice));

        if (offer.available[0])
            EXPECT_EQ (layerContent (t.engine, 0), "Grand Piano") << "the piano the box named: " << offer.soundName[0];
    }
}

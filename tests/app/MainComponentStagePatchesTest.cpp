// The emergency piano and the auto patch choosing from what is really installed, in the main component on the fake
// device: a General MIDI SoundFont's piano, pad, strings and organ; a sample cut to four frames or holding silence,
// which loads but does not sound and gives way to the next candidate; a piano that loads without a damaged file,
// said in the tool's own notice; a channel that already sounds a piano, which the emergency piano leaves on.

#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/StageToolsRig.h"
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
    ASSERT_TRUE (t.engine.loadSoundFontIntoLayer (1, font, 0, true));
    *t.engine.layers[1].on = true;

    t.mc.activateEmergencyPiano();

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
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("PIANO SEGURO: carregando Piano Cortado…"));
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
    ASSERT_EQ (t.offers.size(), 1u);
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
                   "Canal 3: falha ao carregar GeneralUser — o preset String Ensemble não deu som; "
                   "Piano Cortado, Cordas Mudas carregaram sem som"));
    EXPECT_EQ (layerContent (t.engine, 0), "Piano Bom");
    EXPECT_EQ (layerContent (t.engine, 1), "Warm Pad");
    EXPECT_TRUE (t.engine.solmeaOrgan[3].load());

    for (int l = 0; l < VedizurProcessor::numLayers; ++l)
        EXPECT_EQ ((bool) *t.engine.layers[(size_t) l].on, l == 0 || l == 1 || l == 3) << "channel " << l + 1;

    EXPECT_GT (levelOfAChord (t.rig), 0.001f);
}

// The performance panel's stage actions in the main component on the fake device: the emergency piano (Nord
// piano, piano timbre, organ, a piano that fails, no engine) heard at the output and undone by a scene recall; the
// stage test's tone at the output and its report with and without a device; the auto patch from what is
// installed, cancelled and through its own dialog.

#include "dsp/MasterProcessor.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/RealPointer.h"
#include "tests/app/StageToolsRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/Xvfb.h"

#include <cmath>

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::stage::PatchChoice;
using belvarion::stage::PatchInstrument;
using belvarion::stage::PatchOffer;

//==============================================================================
TEST (MainComponentStageServices, EmergencyPianoTakesTheNordPianoSilencesTheRestAndASceneRecallUndoesIt)
{
    removeNordFolder();
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (stageEngineReady (rig));
    auto* engine = rig.engine();

    // A setup worth keeping: an organ on channel 2, channel 1 empty and off, the master low; recorded as scene 1.
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (1, solmeaorgan::SolmeaOrganFamily::transistor, nullptr, true));
    *engine->layers[0].on = false;
    *engine->layers[1].on = true;
    mc.getMasterProcessor()->setMasterDb (-30.0f);
    mc.getLiveScenes().cenas[0].transition = 0.0;
    ASSERT_EQ (mc.capturarCena (0), BelvarionLive::Resultado::Ok);

    // Trouble on stage: channel 1 transposed and muted, channel 2 soloed, sustain latched.
    *engine->layers[0].transp = 7;
    *engine->layers[0].mute = true;
    *engine->layers[1].solo = true;
    *engine->gsus = true;
    engine->setLayerMidiListenChannel (0, 9);
    installNordPiano ("Palco XL.npno", "Palco Grand#Palco Grand XL");
    // The master reverb as the player set it: the piano leaves it alone.
    *engine->rvbpreset = 2;
    *engine->rvbreturn = 0.72f;

    mc.activateEmergencyPiano();
    ASSERT_TRUE (pumpUntil ([&] { return rig.log.count ("PIANO SEGURO: canal 1 = ") == 1; }, waitBoundMs)) << rig.log.all().joinIntoString ("\n");

    EXPECT_TRUE (engine->nordActive[0].load());
    EXPECT_TRUE (*engine->layers[0].on);
    EXPECT_FALSE (*engine->layers[0].mute);
    EXPECT_EQ (parameterValue (engine->layers[0].transp), 0.0f);
    EXPECT_EQ (engine->midiCh[0].load(), 0) << "every channel reaches the piano";

    for (int l = 1; l < VedizurProcessor::numLayers; ++l)
    {
        EXPECT_FALSE (*engine->layers[(size_t) l].on) << l;
        EXPECT_FALSE (*engine->layers[(size_t) l].solo) << l;
    }

    EXPECT_FALSE (*engine->gsus);
    EXPECT_FLOAT_EQ (parameterValue (engine->gain), 1.0f);
    EXPECT_FLOAT_EQ (mc.getMasterProcessor()->getMasterDbParameter().get(), -12.0f) << "the master is brought up to be heard";
    EXPECT_EQ (engine->rvbpreset->getIndex(), 2);
    EXPECT_FLOAT_EQ (engine->rvbreturn->get(), 0.72f);

    // The notice names the piano, then every other change it made.
    const auto notice = juce::StringArray::fromLines (mc.getStageToast().getText());
    ASSERT_EQ (notice.size(), 2) << mc.getStageToast().getText();
    EXPECT_TRUE (notice[0].startsWith ("PIANO SEGURO: ") && notice[0].endsWith (" no canal 1")) << notice[0];
    EXPECT_EQ (notice[1], juce::String::fromUTF8 ("Também: notas, pads e efeitos cortados · canal 2 desligado · solo desfeito · "
                                                  "sustain solto · master de −30 para −12 dB"));
    EXPECT_EQ (rig.log.count ("PIANO SEGURO: acionado"), 1);
    EXPECT_EQ (linesContaining (rig.log, "(nord)"), 1) << rig.log.all().joinIntoString ("\n");
    EXPECT_GT (levelOfAChord (rig, 5), 0.001f) << "the piano sounds from a keyboard on channel 5";

    // Recalling the scene brings the setup back.
    mc.aplicarCena (0, 0, false);
    ASSERT_TRUE (pumpUntil ([&] { return ! engine->nordActive[0].load() && *engine->layers[1].on && ! engine->isBusyLoading(); }, 10000));
    EXPECT_TRUE (engine->solmeaOrgan[1].load());
    EXPECT_FALSE (*engine->layers[0].on);
    EXPECT_NEAR (mc.getMasterProcessor()->getMasterDbParameter().get(), -30.0f, 0.01f);
    removeNordFolder();
}

TEST (MainComponentStageServices, EmergencyPianoFallsBackFromPianoTimbreToOrganAndSaysWhenNothingCanPlay)
{
    removeNordFolder();

    struct Case
    {
        const char* label;
        bool pianoTimbre, brokenPiano;
        const char* expectedLog;
        const char* firstLine;   // of the notice
    };
    const Case cases[] = {
        { "a piano timbre", true, false, "(timbre)", "PIANO SEGURO: Piano de Cauda no canal 1" },
        // The organ is never passed off as a piano: the notice says none is there, or that none loaded.
        { "no piano at all", false, false, "(orgao)", "PIANO SEGURO: nenhum piano instalado — órgão Vavazoz Hybrid no canal 1" },
        { "a piano timbre that cannot be read", true, true, "(orgao)",
          "PIANO SEGURO: nenhum piano carregou (Piano de Cauda) — órgão Vavazoz Hybrid no canal 1" },
    };

    for (const auto& c : cases)
    {
        MainComponentRig rig;
        auto& mc = rig.start();
        ASSERT_TRUE (stageEngineReady (rig)) << c.label;
        auto* engine = rig.engine();
        engine->entries = { stageTimbre ("Pad Quente", "PADS") };

        if (c.pianoTimbre)
            engine->entries.add (stageTimbre ("Piano de Cauda", "PIANOS", c.brokenPiano ? TimbreSound::notAudio : TimbreSound::sine));

        mc.activateEmergencyPiano();
        ASSERT_TRUE (pumpUntil ([&] { return linesContaining (rig.log, c.expectedLog) == 1; }, 15000)) << c.label << "\n"
                                                                                          << rig.log.all().joinIntoString ("\n");
        ASSERT_TRUE (pumpUntil ([&] { return (engine->layersWithContent.load() & 1u) != 0 && ! engine->isBusyLoading(); }, 15000)) << c.label;

        const bool organExpected = ! c.pianoTimbre || c.brokenPiano;
        EXPECT_EQ (engine->solmeaOrgan[0].load(), organExpected) << c.label;
        const auto notice = juce::StringArray::fromLines (mc.getStageToast().getText());
        EXPECT_EQ (notice[0], juce::String::fromUTF8 (c.firstLine)) << c.label;

        if (c.brokenPiano)
            EXPECT_EQ (notice[2], juce::String::fromUTF8 ("Canal 1: falha ao carregar Piano de Cauda — nenhuma amostra pôde ser lida"))
                << "the piano's own failure, beside the result";

        if (! organExpected)
        {
            const juce::ScopedLock names (engine->namesLock);
            EXPECT_EQ (engine->layers[0].timbre, "Piano de Cauda") << c.label;
        }

        EXPECT_GT (levelOfAChord (rig), 0.001f) << c.label;
    }

    // No layer engine in the chain: nothing can play, and the player is told.
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (stageEngineReady (rig));
    ASSERT_TRUE (mc.getChain().unloadSlot (0));
    ASSERT_TRUE (pumpUntil ([&] { return mc.getSolmeaLive() == nullptr; }, 5000));
    mc.activateEmergencyPiano();
    EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("PIANO SEGURO: nada pode tocar — nenhum motor de timbres"));
    EXPECT_EQ (rig.log.count ("PIANO SEGURO: nada pode tocar"), 1);
}

//==============================================================================
TEST (MainComponentStageServices, StageTestPlaysTheToneAndReportsDeviceAndMidi)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    mc.setMidiInputSeam ([]
                         {
                             juce::Array<juce::MidiDeviceInfo> inputs;
                             inputs.add ({ "Teclado Palco", "midi-1" });
                             inputs.add ({ "Controlador", "midi-2" });
                             return inputs;
                         },
                         [] (const juce::String& id) { return id == "midi-1"; });

    juce::StringArray reports;
    mc.getStageServices().showReport = [&] (const juce::String& title, const juce::String& text)
    {
        EXPECT_EQ (title, "TESTE DE PALCO");
        reports.add (text);
    };

    // The device runs: the notice comes first and nothing sounds while it stands; then the tone reaches the
    // output at a level a PA left open takes, and the report names what it found. The blocks run on this thread: a
    // machine that holds it up past a block's length makes a real dropout, which the report rightly tells
    // ("ATENÇÃO"), and the test is run again.
    rig.world.runBlocks (4);
    juce::String report;
    float toneLevel = 0.0f;

    for (int attempt = 1; attempt <= 3; ++attempt)
    {
        SCOPED_TRACE ("attempt " + std::to_string (attempt));
        const int dropoutsBefore = mc.getOutputPath().dropouts.dropouts();
        reports.clear();
        mc.runStageDiagnostic();
        EXPECT_TRUE (reports.isEmpty()) << "the report waits for the device's blocks";
        EXPECT_TRUE (mc.getStageToast().isVisible());
        EXPECT_EQ (mc.getStageToast().getText(),
                   juce::String::fromUTF8 ("TESTE DE PALCO: em 1 s, um tom de 440 Hz baixo (−20 dBFS) por 1 s em todas as saídas"));
        EXPECT_LT (outputLevel (rig, 40), 1.0e-6f) << "the tone waits for the notice to be read";
        ASSERT_TRUE (pumpUntil ([&] { return rig.log.count ("TESTE DE PALCO: tom de 440 Hz a -20 dBFS") == attempt; }, 3000));
        toneLevel = outputLevel (rig, 80);
        ASSERT_TRUE (pumpUntil ([&] { return reports.size() == 1; }, 3000));
        report = reports[0];

        if (mc.getOutputPath().dropouts.dropouts() == dropoutsBefore)
            break;

        EXPECT_TRUE (report.startsWith (juce::String::fromUTF8 ("ATENÇÃO"))) << "a dropout during the test is told\n" << report;

        // The next run begins once this run's tone has gone.
        ASSERT_TRUE (pumpUntil ([&] { return outputLevel (rig, 8) < 1.0e-6f; }, 5000)) << "the tone ends";
    }

    EXPECT_NEAR (toneLevel, 0.1f, 0.01f) << "the 440 Hz tone at -20 dBFS";

    auto* device = rig.world.openDevice();
    EXPECT_TRUE (report.startsWith ("TUDO PRONTO PARA TOCAR")) << report;
    EXPECT_TRUE (report.contains (juce::String::fromUTF8 ("Áudio: Placa Teste"))) << report;
    EXPECT_TRUE (report.contains (juce::String ((int) device->getCurrentSampleRate()) + juce::String::fromUTF8 (" Hz · bloco ")
                                  + juce::String (device->getCurrentBufferSizeSamples()))) << report;
    EXPECT_TRUE (report.contains ("carga ")) << report;
    EXPECT_TRUE (report.contains (juce::String::fromUTF8 ("Tom de teste: 440 Hz a −20 dBFS por 1 s nas 2 saídas"))) << report;
    EXPECT_TRUE (report.contains ("MIDI: Teclado Palco, Controlador (fechada)")) << report;
    EXPECT_EQ (rig.log.count ("TESTE DE PALCO: TUDO PRONTO PARA TOCAR | "), 1);

    // A device that stopped asking for blocks: the report says the tone did not go out.
    mc.runStageDiagnostic();
    ASSERT_TRUE (pumpUntil ([&] { return reports.size() == 2; }, 3000));
    EXPECT_TRUE (reports[1].startsWith (juce::String::fromUTF8 ("ATENÇÃO"))) << reports[1];
    EXPECT_TRUE (reports[1].contains (juce::String::fromUTF8 ("Tom de teste: o aparelho não está processando áudio"))) << reports[1];
}

TEST (MainComponentStageServices, StageTestWithoutADeviceSaysSo)
{
    FakeDeviceSpec broken;
    broken.failToOpen = true;
    MainComponentRig rig ({ broken });
    auto& mc = rig.start();
    mc.setMidiInputSeam ([] { return juce::Array<juce::MidiDeviceInfo>(); }, [] (const juce::String&) { return false; });
    juce::StringArray reports;
    mc.getStageServices().showReport = [&] (const juce::String&, const juce::String& text) { reports.add (text); };

    mc.runStageDiagnostic();
    ASSERT_EQ (reports.size(), 1) << "nothing to wait for";
    EXPECT_TRUE (reports[0].contains (juce::String::fromUTF8 ("Áudio: nenhum aparelho aberto"))) << reports[0];
    EXPECT_TRUE (reports[0].contains (juce::String::fromUTF8 ("Tom de teste: não tocado (sem aparelho de áudio)"))) << reports[0];
    EXPECT_TRUE (reports[0].contains ("MIDI: nenhuma entrada vista")) << reports[0];
    EXPECT_EQ (mc.getOutputPath().testTone.request.load(), 0) << "no tone is left waiting for a device";
}

//==============================================================================
TEST (MainComponentStageServices, AutoPatchBuildsWhatIsInstalledAndShowsWhatIsNot)
{
    removeNordFolder();
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (stageEngineReady (rig));
    auto* engine = rig.engine();
    engine->entries = { stageTimbre ("Piano Ensaio", "PIANOS"), stageTimbre ("Pad Ceu", "PADS") };
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (6, solmeaorgan::SolmeaOrganFamily::pipe, nullptr, true));
    *engine->layers[6].on = true;

    std::vector<PatchOffer> offers;
    std::function<void (PatchChoice)> pending;
    mc.getStageServices().askAutoPatch = [&] (const PatchOffer& offer, std::function<void (PatchChoice)> answer)
    {
        offers.push_back (offer);
        pending = std::move (answer);
    };

    mc.showAutoPatchBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return offers.size() == 1u; }, waitBoundMs));
    EXPECT_EQ (offers[0].available, (std::array<bool, 4> { true, true, false, true }));
    EXPECT_EQ (offers[0].soundName[0], VedizurProcessor::prettyLabel ("Piano Ensaio"));
    EXPECT_EQ (offers[0].soundName[3], VedizurProcessor::solmeaOrganName (3));

    // A cancelled dialog changes nothing.
    pending ({});
    EXPECT_EQ (rig.log.count ("AUTO PATCH: cancelado"), 1);
    EXPECT_TRUE (*engine->layers[6].on);

    // Piano, pad and organ; strings asked for though missing. While the timbres load the patch says so, and it
    // counts them only once they play.
    mc.showAutoPatchBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return offers.size() == 2u; }, waitBoundMs));
    PatchChoice choice;
    choice.chosen = { true, true, true, true };
    pending (choice);
    EXPECT_TRUE (pumpUntil ([&] { return mc.getStageToast().getText() == juce::String::fromUTF8 ("AUTO PATCH: carregando Piano, Pad…"); },
                            waitBoundMs)) << mc.getStageToast().getText();
    ASSERT_TRUE (pumpUntil ([&] { return mc.getStageToast().getText().contains ("+"); }, 15000)) << mc.getStageToast().getText();
    ASSERT_TRUE (pumpUntil ([&] { return (engine->layersWithContent.load() & 0x7u) == 0x7u && ! engine->isBusyLoading(); }, 15000));

    {
        const juce::ScopedLock names (engine->namesLock);
        EXPECT_EQ (engine->layers[0].timbre, "Piano Ensaio");
        EXPECT_EQ (engine->layers[1].timbre, "Pad Ceu");
    }

    EXPECT_TRUE (engine->solmeaOrgan[2].load());
    EXPECT_EQ (engine->organFamily[2], (int) solmeaorgan::SolmeaOrganFamily::worshipHybrid);

    for (int l = 0; l < VedizurProcessor::numLayers; ++l)
        EXPECT_EQ ((bool) *engine->layers[(size_t) l].on, l < 3) << l;

    EXPECT_GT (parameterValue (engine->layers[0].vol), parameterValue (engine->layers[1].vol)) << "the piano leads";
    EXPECT_EQ (mc.getStageToast().getText(), juce::String::fromUTF8 ("AUTO PATCH: Piano + Pad + Órgão · faltou: Strings"));
    EXPECT_GT (levelOfAChord (rig), 0.001f);

    // Without a layer engine there is nothing to build with.
    ASSERT_TRUE (mc.getChain().unloadSlot (0));
    ASSERT_TRUE (pumpUntil ([&] { return mc.getSolmeaLive() == nullptr; }, 5000));
    mc.showAutoPatchBuilder();
    EXPECT_EQ (offers.size(), 2u) << "no dialog";
    EXPECT_EQ (mc.getStageToast().getText(), "AUTO PATCH: nenhum motor de timbres carregado");
}

TEST (MainComponentStageServices, AutoPatchCountsATimbreOnlyWhenItPlaysAndNamesTheOnesThatDidNotLoad)
{
    removeNordFolder();
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (stageEngineReady (rig));
    auto* engine = rig.engine();
    std::function<void (PatchChoice)> pending;
    mc.getStageServices().askAutoPatch = [&] (const PatchOffer&, std::function<void (PatchChoice)> answer) { pending = std::move (answer); };

    // A playing organ on channel 6 that a failed patch must not silence.
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (5, solmeaorgan::SolmeaOrganFamily::pipe, nullptr, true));
    *engine->layers[5].on = true;

    struct Case
    {
        const char* label;
        bool pianoBroken, padBroken, organ;
        const char* notice;
        uint32_t layersOn;   // the channels left on
    };
    const Case cases[] = {
        // The damaged piano decodes to nothing: it is named, the pad after it is built and heard, the rest goes off.
        // The damaged piano decodes to nothing: it is named with the channel's own failure, the pad after it is
        // built and heard, the rest goes off.
        { "a damaged piano beside a good pad", true, false, false,
          "AUTO PATCH: Pad · não carregou: Piano\nCanal 1: falha ao carregar Piano Quebrado — nenhuma amostra pôde ser lida", 0x2u },
        { "a damaged piano beside the pad and the organ", true, false, true,
          "AUTO PATCH: Pad + Órgão · faltou: Strings · não carregou: Piano\n"
          "Canal 1: falha ao carregar Piano Quebrado — nenhuma amostra pôde ser lida", 0x6u },
        // Nothing plays: the patch says so and leaves every channel as it was (the pad and the organ of the patch
        // before, and channel 6).
        { "everything damaged", true, true, false,
          "AUTO PATCH: nada pôde ser carregado · não carregou: Piano, Pad\n"
          "Canal 1: falha ao carregar Piano Quebrado — nenhuma amostra pôde ser lida; "
          "Canal 2: falha ao carregar Pad Claro — nenhuma amostra pôde ser lida", 0x26u },
    };

    for (const auto& c : cases)
    {
        engine->entries = { stageTimbre ("Piano Quebrado", "PIANOS", c.pianoBroken ? TimbreSound::notAudio : TimbreSound::sine),
                            stageTimbre ("Pad Claro", "PADS", c.padBroken ? TimbreSound::notAudio : TimbreSound::sine) };
        *engine->layers[5].on = true;

        mc.showAutoPatchBuilder();
        ASSERT_TRUE (pumpUntil ([&] { return pending != nullptr; }, waitBoundMs)) << c.label;
        PatchChoice choice;
        choice.chosen[(size_t) PatchInstrument::piano] = true;
        choice.chosen[(size_t) PatchInstrument::pad] = true;
        choice.chosen[(size_t) PatchInstrument::strings] = c.organ;
        choice.chosen[(size_t) PatchInstrument::organ] = c.organ;
        pending (choice);
        pending = nullptr;

        // Until the loads have finished nothing is switched off and nothing is called built.
        EXPECT_TRUE (pumpUntil ([&] { return mc.getStageToast().getText().startsWith ("AUTO PATCH: carregando "); }, waitBoundMs))
            << c.label << ": " << mc.getStageToast().getText();
        EXPECT_TRUE (*engine->layers[5].on) << c.label;

        const auto notice = juce::String::fromUTF8 (c.notice);
        ASSERT_TRUE (pumpUntil ([&] { return mc.getStageToast().getText() == notice; }, 15000))
            << c.label << ": " << mc.getStageToast().getText() << "\n" << rig.log.all().joinIntoString ("\n");

        for (int l = 0; l < VedizurProcessor::numLayers; ++l)
            EXPECT_EQ ((bool) *engine->layers[(size_t) l].on, (c.layersOn & (1u << l)) != 0) << c.label << " channel " << l + 1;

        EXPECT_GT (linesContaining (rig.log, "AUTO PATCH: Piano nao carregou ("), 0) << c.label;
        EXPECT_GT (levelOfAChord (rig), 0.001f) << c.label << ": something still sounds";
    }
}

TEST (MainComponentStageServices, AutoPatchOwnDialogBuildsFromItsTickBoxesAndGoesAway)
{
    removeNordFolder();
    MainComponentRig rig;
    auto& mc = rig.start();
    mc.setSize (1100, 700);
    ASSERT_TRUE (stageEngineReady (rig));
    auto* engine = rig.engine();
    engine->entries = { stageTimbre ("Cordas Suaves", "STRINGS") };

    mc.showAutoPatchBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return mc.getStageServices().autoPatchDialog != nullptr; }, waitBoundMs));
    auto* dialog = mc.getStageServices().autoPatchDialog.get();
    EXPECT_EQ (dialog->getParentComponent(), &mc);
    EXPECT_EQ (dialog->getBounds(), mc.getLocalBounds());
    EXPECT_FALSE (dialog->tickBox (PatchInstrument::piano).isEnabled());

    dialog->tickBox (PatchInstrument::organ).triggerClick();   // strings only
    dialog->getBuildButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return mc.getStageServices().autoPatchDialog == nullptr; }, 2000));
    ASSERT_TRUE (pumpUntil ([&] { return (engine->layersWithContent.load() & 1u) != 0 && ! engine->isBusyLoading(); }, 15000));
    ASSERT_TRUE (pumpUntil ([&] { return mc.getStageToast().getText() == "AUTO PATCH: Strings"; }, 5000)) << mc.getStageToast().getText();

    {
        const juce::ScopedLock names (engine->namesLock);
        EXPECT_EQ (engine->layers[0].timbre, "Cordas Suaves");
        EXPECT_FALSE (*engine->layers[1].on);
    }

    // The window closes with the dialog open.
    mc.showAutoPatchBuilder();
    ASSERT_TRUE (pumpUntil ([&] { return mc.getStageServices().autoPatchDialog != nullptr; }, waitBoundMs));
    rig.stop();
    pumpMessages (100);
}

TEST (MainComponentStageServices, OnScreenTheAutoPatchDialogAnswersARealPointer)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    removeNordFolder();

    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (stageEngineReady (rig));
    auto* engine = rig.engine();
    engine->entries = { stageTimbre ("Piano Ensaio", "PIANOS") };

    {
        MainComponentOnScreen screen (mc, 1100, 700);
        mc.showAutoPatchBuilder();
        ASSERT_TRUE (pumpUntil ([&] { return mc.getStageServices().autoPatchDialog != nullptr; }, waitBoundMs));
        pumpMessages (200);
        auto* dialog = mc.getStageServices().autoPatchDialog.get();
        const auto picture = keepWindowSnapshot (mc, "auto-patch-dialog");

        // The card stands out from the dimmed window around it, and the missing pad is drawn greyed.
        const auto card = dialog->getCardBounds();
        EXPECT_NE (picture.getPixelAt (card.getX() + 6, card.getCentreY()), picture.getPixelAt (card.getX() - 6, card.getCentreY()));
        EXPECT_FALSE (dialog->tickBox (PatchInstrument::pad).isEnabled());

        // The window grows: the dialog still covers it.
        mc.setSize (1200, 760);
        EXPECT_EQ (dialog->getBounds(), mc.getLocalBounds());

        // A real pointer unticks the organ and presses "MONTAR".
        ASSERT_TRUE (RealPointer::click (dialog->tickBox (PatchInstrument::organ).getScreenBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return ! dialog->tickBox (PatchInstrument::organ).getToggleState(); }, 3000));
        ASSERT_TRUE (RealPointer::click (dialog->getBuildButton().getScreenBounds().getCentre()));
        ASSERT_TRUE (pumpUntil ([&] { return mc.getStageServices().autoPatchDialog == nullptr; }, 3000));
    }

    ASSERT_TRUE (pumpUntil ([&] { return (engine->layersWithContent.load() & 1u) != 0 && ! engine->isBusyLoading(); }, 15000));
    ASSERT_TRUE (pumpUntil ([&] { return mc.getStageToast().getText() == "AUTO PATCH: Piano"; }, 5000)) << mc.getStageToast().getText();
    EXPECT_FALSE (*engine->layers[1].on) << "the organ was left out";
    const juce::ScopedLock names (engine->namesLock);
    EXPECT_EQ (engine->layers[0].timbre, "Piano Ensaio");
}


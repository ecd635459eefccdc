// The scene tools of the performance panel in the main component on the fake device, telling the truth:
// "GRAVAR SOM ATUAL" asks before it replaces a recorded scene and says what it recorded or why not; "APAGAR" says
// what goes with the scene (the sound on stage, for the scene on air) and that "DESFAZER" brings it back, and it
// does, also for a scene deleted from another page; "TAP" without a
// scene on air says why it does nothing; "DESFAZER" and "REFAZER" say what they changed; "CARREGAR CENA" on a
// scene whose page is damaged says so; on a full disk or a protected scenes file "CARREGAR CENA" says which scene was
// not loaded, why and which is on air, and "TAP" without a scene on air says why none can go on air.

#include "tests/app/FileSizeLimit.h"
#include "tests/app/StageToolsRig.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using BelvarionLive::Resultado;

namespace
{
    /** The questions the window asks, answered as the test says. */
    struct Questions
    {
        explicit Questions (MainComponent& mc)
        {
            mc.getStageServices().askConfirmation = [this] (const juce::String& title, const juce::String& text,
                                                            const juce::String& confirm, const juce::String&,
                                                            std::function<void (bool)> answer)
            {
                titles.add (title);
                texts.add (text);
                confirms.add (confirm);
                answer (nextAnswer);
            };
        }

        juce::StringArray titles, texts, confirms;
        bool nextAnswer = true;
    };

    /** The two ways the scenes file refuses a write, with why, as the notices say it. */
    struct NotSavedCase { const char* label; bool fullDisk; const char* why; };
    const NotSavedCase notSavedCases[] = {
        { "a full disk", true, "o disco não aceitou o arquivo de cenas (cheio ou sem acesso)" },
        { "a protected scenes file", false, "o arquivo de cenas está protegido (versão mais nova ou danificado)" },
    };

    /** The session page open on a ready engine whose channel 1 plays the built-in organ. */
    struct SceneToolsRig
    {
        SceneToolsRig()
        {
            EXPECT_TRUE (stageEngineReady (rig));
            EXPECT_TRUE (rig.engine()->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::worshipHybrid, nullptr, true));
            organName = layerContent (*rig.engine(), 0);

            for (auto& c : mc.getLiveScenes().cenas)
                c.transition = 0.0;

            mc.showPerformancePanel();
        }

        MainComponentRig rig;
        MainComponent& mc = rig.start();
        Questions questions { mc };
        juce::String organName;
        PerformanceSessionPanel& panel = *mc.getPerformanceSessionPanel();
        belvarion::scenes::LiveScenes& scenes = mc.getLiveScenes();
    };
}

TEST (MainComponentSceneTools, RecordingAsksBeforeItReplacesASceneAndSaysWhatItRecordedOrWhyNot)
{
    SceneToolsRig t;

    // An empty scene: recorded at once, and the notice names what sounds in it.
    t.panel.aoGravar (0);
    EXPECT_TRUE (t.questions.titles.isEmpty());
    ASSERT_TRUE (t.scenes.cenas[0].filled);
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("GRAVAR SOM ATUAL: cena 1 gravada — ") + t.organName);
    const auto firstPage = t.scenes.cenas[0].idDeEstadoDoMotor;

    // Over the recorded scene: asked first; "Cancelar" keeps it as it was.
    t.scenes.cenas[0].name = "Louvor";
    ASSERT_TRUE (t.rig.engine()->loadSolmeaOrganIntoLayer (1, solmeaorgan::SolmeaOrganFamily::pipe, nullptr, true));
    t.questions.nextAnswer = false;
    t.panel.aoGravar (0);
    ASSERT_EQ (t.questions.titles.size(), 1);
    EXPECT_EQ (t.questions.titles[0], "Substituir cena 1");
    EXPECT_TRUE (t.questions.texts[0].startsWith (u8 ("A cena \"Louvor\" já tem um som gravado."))) << t.questions.texts[0];
    EXPECT_TRUE (t.questions.texts[0].contains ("DESFAZER"));
    EXPECT_EQ (t.questions.confirms[0], "Substituir");
    EXPECT_EQ (t.scenes.cenas[0].idDeEstadoDoMotor, firstPage);

    // "Substituir" records the sound now on the desk, and says so with both channels.
    t.questions.nextAnswer = true;
    t.panel.aoGravar (0);
    EXPECT_NE (t.scenes.cenas[0].idDeEstadoDoMotor, firstPage);
    const auto secondOrgan = layerContent (*t.rig.engine(), 1);
    EXPECT_EQ (t.mc.getStageToast().getText(),
               u8 ("GRAVAR SOM ATUAL: cena 1 \"Louvor\" gravada — ") + t.organName + " + " + secondOrgan);

    // A capture that is refused is said, with its reason; the scene stays as it was.
    struct Refusal
    {
        const char* label;
        std::function<void()> arrange, undo;
        const char* notice;
    };
    const Refusal refusals[] = {
        { "the scenes file is protected", [&] { t.scenes.gravacaoDeCenasBloqueada = true; },
          [&] { t.scenes.gravacaoDeCenasBloqueada = false; },
          "GRAVAR SOM ATUAL: cena 2 não gravada — o arquivo de cenas está protegido (versão mais nova ou danificado)" },
        { "a timbre still loading", [&]
          {
              t.rig.engine()->loadTimbreIntoLayer (2, stageTimbre ("Piano Lento", "PIANOS"), true);
          },
          [&] { EXPECT_TRUE (pumpUntil ([&] { return ! t.rig.engine()->isBusyLoading(); }, 15000)); },
          "GRAVAR SOM ATUAL: cena 2 não gravada — um timbre ainda está carregando; toque de novo em instantes" },
    };

    for (const auto& r : refusals)
    {
        r.arrange();
        t.panel.aoGravar (1);
        EXPECT_FALSE (t.scenes.cenas[1].filled) << r.label;
        EXPECT_EQ (t.mc.getStageToast().getText(), u8 (r.notice)) << r.label;
        r.undo();
    }
}

TEST (MainComponentSceneTools, DeletingSaysUndoBringsTheSceneBackAndItDoesFromEveryPage)
{
    SceneToolsRig t;

    // Recorded and deleted on the scenes page while the session page is shut, so that the session page never saw
    // the scene: the question says what is true.
    t.mc.closePerformancePanel();
    ASSERT_FALSE (t.panel.isVisible());
    ASSERT_EQ (t.mc.capturarCena (1), Resultado::Ok);
    t.scenes.cenas[1].name = u8 ("Ofertório");
    ASSERT_TRUE (t.scenes.salvarCenas());
    const auto page = t.scenes.cenas[1].idDeEstadoDoMotor;
    t.mc.apagarCena (1);
    ASSERT_EQ (t.questions.texts.size(), 1);
    EXPECT_EQ (t.questions.titles[0], "Apagar cena 2");
    // The recording put it on air: the question says that the sound on stage goes with it, and the notice after it
    // says what went and how it comes back.
    EXPECT_EQ (t.questions.texts[0],
               u8 ("A cena \"Ofertório\" está no ar: apagá-la também tira o som do palco, e todos os canais ficam vazios. "
                   "Para trazer a cena e o som de volta, toque em DESFAZER na página Sessão."));
    ASSERT_FALSE (t.scenes.cenas[1].filled);
    EXPECT_EQ (t.mc.getStageToast().getText(),
               u8 ("APAGAR: cena 2 \"Ofertório\" apagada e canais esvaziados — DESFAZER na página Sessão traz a cena e o som de volta"));
    EXPECT_TRUE (layerContent (*t.rig.engine(), 0).isEmpty()) << "the organ went with the scene on air";

    // "DESFAZER" on the session page brings it back, sound and all, and says what it changed; "REFAZER" deletes it
    // again.
    t.mc.showPerformancePanel();
    t.panel.aoDesfazer();
    ASSERT_TRUE (t.scenes.cenas[1].filled);
    EXPECT_EQ (t.scenes.cenas[1].idDeEstadoDoMotor, page);
    EXPECT_TRUE (t.scenes.paginas().arquivo (page).existsAsFile());
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("DESFEITO: cena 2 \"Ofertório\" de volta e no ar"));
    EXPECT_TRUE (pumpUntil ([&] { return layerContent (*t.rig.engine(), 0) == t.organName; }, 10000))
        << "the organ came back with the scene, as the notice said";
    EXPECT_EQ (t.mc.aplicarCena (1, 0, false), Resultado::Ok) << "its page loads";

    t.mc.refreshPerformanceSessionPanel();
    t.panel.aoDesfazer();
    t.panel.aoRefazer();
    t.panel.aoRefazer();
    EXPECT_FALSE (t.scenes.cenas[1].filled);
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("REFEITO: cena 2 \"Ofertório\" esvaziada, nenhuma cena no ar"));

    // Deleted on the session page and undone at once: it comes back. Meanwhile the page shows it gone and nothing on
    // air, with "DESFAZER" ready.
    t.panel.aoDesfazer();
    ASSERT_TRUE (t.scenes.cenas[1].filled);
    ASSERT_EQ (t.scenes.cenaAtiva, 1);
    t.panel.selecionar (1);
    t.panel.aoApagar (1);
    ASSERT_FALSE (t.scenes.cenas[1].filled);
    EXPECT_EQ (t.panel.getAtiva(), -1);
    EXPECT_EQ (t.panel.textoDoTitulo(), u8 ("CENA 2  (vazia)"));
    EXPECT_TRUE (t.panel.botao ("DESFAZER")->isEnabled());
    t.panel.aoDesfazer();
    EXPECT_TRUE (t.scenes.cenas[1].filled);
    EXPECT_EQ (t.scenes.cenas[1].idDeEstadoDoMotor, page);

    // A recall the page did not ask for (a scene key, a pedal) shows on it too.
    t.panel.aoGravar (0);
    ASSERT_EQ (t.panel.getAtiva(), 0);
    EXPECT_TRUE (t.mc.keyPressed (juce::KeyPress ('2')));
    EXPECT_EQ (t.scenes.cenaAtiva, 1);
    EXPECT_EQ (t.panel.getAtiva(), 1);
}

TEST (MainComponentSceneTools, TapAndLoadSayWhyTheyDidNothing)
{
    SceneToolsRig t;
    auto& tap = *t.panel.botao ("TAP");

    // No scene on air: the tap cannot set a tempo, and says why.
    ASSERT_EQ (t.scenes.cenaAtiva, -1);
    tap.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("TAP: nenhuma cena no ar — carregue uma cena para marcar o andamento dela"));

    // With a scene on air: the first tap asks for the next, the second sets the tempo and says it.
    t.panel.aoGravar (0);
    ASSERT_EQ (t.scenes.cenaAtiva, 0);
    tap.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("TAP: toque de novo, no tempo da música"));
    pumpMessages (480);
    tap.triggerClick();
    pumpMessages (20);
    const auto said = t.mc.getStageToast().getText();
    EXPECT_TRUE (said.startsWith ("TAP: cena 1 em ") && said.endsWith (" BPM")) << said;
    EXPECT_EQ (said, "TAP: cena 1 em " + juce::String ((int) std::lround (t.scenes.cenas[0].bpm)) + " BPM");

    // "CARREGAR CENA" on a scene whose page was damaged on the disk: the notice says so, and the scene on air stays.
    // (Another sound than scene 1's, so that the two do not share one page.)
    t.rig.engine()->layers[0].vol->setValueNotifyingHost (0.3f);
    t.panel.aoGravar (3);
    t.panel.aoCarregar (0);
    ASSERT_EQ (t.scenes.cenaAtiva, 0);
    ASSERT_NE (t.scenes.cenas[3].idDeEstadoDoMotor, t.scenes.cenas[0].idDeEstadoDoMotor);
    ASSERT_TRUE (t.scenes.paginas().arquivo (t.scenes.cenas[3].idDeEstadoDoMotor).replaceWithText ("danificada"));
    t.panel.selecionar (3);
    t.panel.botao ("CARREGAR CENA")->triggerClick();
    pumpMessages (20);
    // (The scene buttons' notice, which the stage notice repeats once the window shows.)
    EXPECT_EQ (t.mc.getLiveScenePanel().getAviso(), u8 ("CENA 4 — PÁGINA DE SOM AUSENTE OU DANIFICADA"));
    EXPECT_EQ (t.scenes.cenaAtiva, 0);
}

TEST (MainComponentSceneTools, UndoAfterDeletingTheSceneOnAirBringsBackWhatWasSoundingOrSaysItBringsTheSceneAsRecorded)
{
    SceneToolsRig t;
    auto& engine = *t.rig.engine();

    // Scene 1: two organs. Then "AUTO PATCH" puts its own organ alone on the desk over it.
    ASSERT_TRUE (engine.loadSolmeaOrganIntoLayer (1, solmeaorgan::SolmeaOrganFamily::pipe, nullptr, true));
    t.panel.aoGravar (0);
    ASSERT_EQ (t.scenes.cenaAtiva, 0);
    t.mc.getStageServices().askAutoPatch = [] (const belvarion::stage::PatchOffer&, std::function<void (belvarion::stage::PatchChoice)> answer)
    {
        belvarion::stage::PatchChoice organ;
        organ.chosen = { false, false, false, true };
        answer (organ);
    };
    t.panel.botao ("AUTO PATCH")->triggerClick();
    pumpMessages (5);
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("AUTO PATCH: canal ") == 1; }, 20000));
    const auto patched = layerContent (engine, 0);
    ASSERT_FALSE ((bool) *engine.layers[1].on) << "the quick setup leaves its own channel alone";
    ASSERT_EQ (t.scenes.cenaComAjustesMantidos(), 0);

    // "APAGAR" on it: the box, the notice and "DESFAZER" promise the scene and the sound, and "DESFAZER" brings the
    // sound that was playing back (the quick setup's organ, its second channel still off), with scene 1 on air and the
    // changes over it kept, as before.
    t.panel.selecionar (0);
    int asked = t.questions.texts.size();
    t.panel.botao ("APAGAR")->triggerClick();
    pumpMessages (5);
    ASSERT_EQ (t.questions.texts.size(), asked + 1);
    EXPECT_TRUE (t.questions.texts[asked].endsWith (u8 ("Para trazer a cena e o som de volta, toque em DESFAZER na página Sessão.")))
        << t.questions.texts[asked];
    ASSERT_FALSE (t.scenes.cenas[0].filled);
    EXPECT_EQ (t.mc.getStageToast().getText(),
               u8 ("APAGAR: cena 1 apagada e canais esvaziados — DESFAZER na página Sessão traz a cena e o som de volta"));
    ASSERT_TRUE (layerContent (engine, 0).isEmpty());

    // The scene history holds a page of what was sounding, which no scene names: it is kept on disk for the step.
    juce::String soundPage;

    for (const auto& point : t.mc.getSceneHistory())
        if (point.somTirado.has_value() && point.somTirado->guardado)
            soundPage = point.somTirado->som.idDeEstadoDoMotor;

    ASSERT_TRUE (soundPage.isNotEmpty());
    EXPECT_TRUE (t.scenes.paginas().arquivo (soundPage).existsAsFile());

    t.panel.aoDesfazer();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.isBusyLoading() && ! engine.hasPendingStateRestore(); }, 15000));
    pumpMessages (20);
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("DESFEITO: cena 1 de volta e no ar"));
    EXPECT_EQ (t.scenes.cenaAtiva, 0);
    EXPECT_EQ (layerContent (engine, 0), patched) << "what was sounding came back";
    EXPECT_TRUE ((bool) *engine.layers[0].on);
    EXPECT_FALSE ((bool) *engine.layers[1].on) << "not the scene's own second organ";
    EXPECT_EQ (t.scenes.cenaComAjustesMantidos(), 0) << "scene 1 on air with the quick setup's sound kept over it";
    EXPECT_TRUE (t.mc.getSceneStrip().fichaComAjustes (0));
    EXPECT_GT (levelOfAChord (t.rig), 0.001f) << "the desk sounds";

    // The scene's own sound is still the one its chip brings.
    EXPECT_EQ (t.mc.aplicarCena (0, 0, false), Resultado::Ok);
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.isBusyLoading() && ! engine.hasPendingStateRestore(); }, 15000));
    EXPECT_TRUE ((bool) *engine.layers[1].on);
    EXPECT_EQ (t.scenes.cenaComAjustesMantidos(), -1);

    // A timbre still loading when the scene on air is deleted: its sound cannot be kept, and every text says that
    // "DESFAZER" brings the scene back as it was recorded, which it does.
    // The library pool's two threads are held, so that the timbre is still loading when "APAGAR" is pressed however
    // fast the machine reads it (and however many tests share the cores).
    struct PoolHold
    {
        std::shared_ptr<juce::WaitableEvent> go = std::make_shared<juce::WaitableEvent> (true);
        std::shared_ptr<std::atomic<int>> holding = std::make_shared<std::atomic<int>> (0);
        ~PoolHold() { go->signal(); }
    } hold;

    for (int thread = 0; thread < 2; ++thread)
        ASSERT_TRUE (engine.startWorkerThread ([go = hold.go, holding = hold.holding] { ++*holding; go->wait (-1); }));

    ASSERT_TRUE (pumpUntil ([&] { return hold.holding->load() == 2; }, waitBoundMs));
    engine.loadTimbreIntoLayer (2, stageTimbre ("Piano Lento", "PIANOS"), true);
    ASSERT_TRUE (engine.isBusyLoading());
    asked = t.questions.texts.size();
    t.panel.botao ("APAGAR")->triggerClick();
    pumpMessages (5);
    ASSERT_EQ (t.questions.texts.size(), asked + 1);
    EXPECT_TRUE (t.questions.texts[asked].endsWith (u8 ("DESFAZER na página Sessão traz a cena de volta como foi gravada, mas não o "
                                                    "som que toca agora: um timbre ainda está carregando.")))
        << t.questions.texts[asked];
    ASSERT_FALSE (t.scenes.cenas[0].filled);
    EXPECT_EQ (t.mc.getStageToast().getText(),
               u8 ("APAGAR: cena 1 apagada e canais esvaziados — DESFAZER na página Sessão traz a cena de volta como foi gravada"));
    hold.go->signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.isBusyLoading(); }, 15000));

    t.panel.aoDesfazer();
    ASSERT_TRUE (pumpUntil ([&] { return ! engine.isBusyLoading() && ! engine.hasPendingStateRestore(); }, 15000));
    pumpMessages (20);
    EXPECT_EQ (t.mc.getStageToast().getText(), u8 ("DESFEITO: cena 1 de volta e no ar, como foi gravada"));
    EXPECT_EQ (t.scenes.cenaAtiva, 0);
    EXPECT_TRUE ((bool) *engine.layers[1].on) << "the scene as it was recorded";
    EXPECT_EQ (t.scenes.cenaComAjustesMantidos(), -1);
}

TEST (MainComponentSceneTools, OnAFullDiskSavingDetailsAndDeletingSayWhatWasNotSavedWhyAndWhatStays)
{
    SceneToolsRig t;
    t.panel.aoGravar (0);
    ASSERT_EQ (t.scenes.cenaAtiva, 0);
    auto details = t.scenes.cenas[0];
    details.name = "Louvor antes";
    t.panel.aoSalvarDetalhes (0, details);
    ASSERT_EQ (t.scenes.cenas[0].name, "Louvor antes");
    const auto file = t.scenes.arquivoDeCenas();
    const auto before = file.loadFileAsString();
    auto& scenesPage = *t.mc.getScenesPage();


    for (const auto& c : notSavedCases)
    {
        SCOPED_TRACE (c.label);
        const auto detailsNotice = u8 ("SALVAR DETALHES: detalhes da cena 1 \"Louvor antes\" não gravados — ") + u8 (c.why)
                                   + u8 ("; a cena ficou como estava");
        {
            // Smaller than any scenes file, with or without the scene.
            FileSizeLimit limited (64);
            ASSERT_TRUE (limited.ok);
            t.scenes.gravacaoDeCenasBloqueada = ! c.fullDisk;

            // "SALVAR DETALHES" with a new name typed: not kept, and said; the editor still holds what was typed.
            t.panel.selecionar (0);
            t.panel.editor (0).setText ("Louvor novo", juce::dontSendNotification);
            t.panel.botao ("SALVAR DETALHES")->triggerClick();
            pumpMessages (5);
            EXPECT_EQ (t.mc.getStageToast().getText(), detailsNotice);
            EXPECT_EQ (t.scenes.cenas[0].name, "Louvor antes");
            EXPECT_EQ (t.panel.editor (0).getText(), "Louvor novo");

            // The scenes page's details go the same way.
            auto edited = t.scenes.cenas[0];
            edited.song = "Hino novo";
            scenesPage.aoSalvarDetalhes (0, edited);
            EXPECT_EQ (t.mc.getStageToast().getText(), detailsNotice);
            EXPECT_TRUE (t.scenes.cenas[0].song.isEmpty());

            // "APAGAR": the scene is kept, on air with its sound, and the notice says so and why.
            t.panel.botao ("APAGAR")->triggerClick();
            pumpMessages (5);
            EXPECT_EQ (t.mc.getStageToast().getText(),
                       u8 ("APAGAR: cena 1 \"Louvor antes\" não apagada — ") + u8 (c.why) + u8 ("; a cena ficou como estava"));
            EXPECT_TRUE (t.scenes.cenas[0].filled);
            EXPECT_EQ (t.scenes.cenaAtiva, 0);
            EXPECT_EQ (layerContent (*t.rig.engine(), 0), t.organName);
            t.scenes.gravacaoDeCenasBloqueada = false;
        }

        EXPECT_EQ (file.loadFileAsString(), before) << "the file on disk is the one before";
        EXPECT_EQ (t.rig.log.count ("LIVE: cena 1 NAO apagada; memoria restaurada"), &c == notSavedCases ? 1 : 2);
    }
}

TEST (MainComponentSceneTools, OnAFullDiskARenameAndATappedTempoSayWhatWasNotSavedWhyAndWhatStays)
{
    SceneToolsRig t;
    t.panel.aoGravar (0);
    t.panel.aoGravar (1);
    ASSERT_EQ (t.scenes.cenaAtiva, 1);
    ASSERT_EQ (t.mc.aplicarCena (0, 0, false), Resultado::Ok);
    t.mc.refreshPerformanceSessionPanel();
    auto details = t.scenes.cenas[0];
    details.name = "Louvor antes";
    details.bpm = 120.0;
    t.panel.aoSalvarDetalhes (0, details);
    ASSERT_EQ (t.scenes.cenas[0].name, "Louvor antes");
    auto& row = t.mc.getLiveScenePanel();
    ASSERT_EQ (row.botao (0).getButtonText(), "Louvor antes");
    const auto file = t.scenes.arquivoDeCenas();
    const auto before = file.loadFileAsString();


    for (const auto& c : notSavedCases)
    {
        SCOPED_TRACE (c.label);
        {
            FileSizeLimit limited (64);
            ASSERT_TRUE (limited.ok);
            t.scenes.gravacaoDeCenasBloqueada = ! c.fullDisk;

            // The Live row's rename: the name that was not kept, why and the one the scene keeps.
            row.aoRenomear (0, "Hino novo");
            EXPECT_EQ (t.mc.getStageToast().getText(),
                       u8 ("RENOMEAR: cena 1 \"Louvor antes\" não renomeada para \"Hino novo\" — ") + u8 (c.why)
                           + u8 ("; o nome continua \"Louvor antes\""));
            EXPECT_EQ (t.scenes.cenas[0].name, "Louvor antes");
            EXPECT_EQ (row.botao (0).getButtonText(), "Louvor antes");
            EXPECT_EQ (row.getAviso(), u8 ("NÃO GRAVOU NO DISCO"));

            // An unnamed scene, and a name taken away.
            row.aoRenomear (1, u8 ("Ofertório"));
            EXPECT_EQ (t.mc.getStageToast().getText(),
                       u8 ("RENOMEAR: cena 2 não renomeada para \"Ofertório\" — ") + u8 (c.why) + u8 ("; a cena continua sem nome"));
            row.aoRenomear (0, "  ");
            EXPECT_EQ (t.mc.getStageToast().getText(),
                       u8 ("RENOMEAR: cena 1 \"Louvor antes\" não ficou sem nome — ") + u8 (c.why)
                           + u8 ("; o nome continua \"Louvor antes\""));

            // "TAP" 600 ms after the previous tap (about 100 BPM): the notice says that tempo was not kept and why, and
            // the scene keeps its 120 BPM, on the page too.
            const auto tappedNotice = [&c] (const juce::String& notice)
            {
                const int tapped = notice.fromFirstOccurrenceOf ("TAP: andamento de ", false, false).getIntValue();
                return notice == u8 ("TAP: andamento de ") + juce::String (tapped) + u8 (" BPM da cena 1 \"Louvor antes\" não gravado — ")
                                     + u8 (c.why) + "; a cena continua em 120 BPM"
                       && tapped >= 30 && tapped <= 100;
            };
            t.panel.tocar (juce::Time::getMillisecondCounter() - 600);
            t.panel.triggerTapTempo();
            pumpMessages (5);
            EXPECT_TRUE (tappedNotice (t.mc.getStageToast().getText())) << t.mc.getStageToast().getText();
            EXPECT_TRUE (t.panel.andamentoRecusado());
            EXPECT_EQ (t.scenes.cenas[0].bpm, 120.0);
            EXPECT_EQ (t.panel.cena (0).bpm, 120.0);

            // The MIDI tap says the same.
            t.panel.tocar (juce::Time::getMillisecondCounter() - 600);
            t.mc.showStageNotice ("-");
            t.mc.getMidiSide().actions().executarAcaoDeNota ({ BelvarionMidiMapping::actionTapTempo, -1 });
            pumpMessages (5);
            EXPECT_TRUE (tappedNotice (t.mc.getStageToast().getText())) << t.mc.getStageToast().getText();
            EXPECT_EQ (t.scenes.cenas[0].bpm, 120.0);
            t.scenes.gravacaoDeCenasBloqueada = false;
        }

        EXPECT_EQ (file.loadFileAsString(), before) << "the file on disk is the one before";
    }

    // With the file writable again the tap is kept and said as before.
    t.panel.tocar (juce::Time::getMillisecondCounter() - 600);
    t.panel.triggerTapTempo();
    pumpMessages (5);
    EXPECT_FALSE (t.panel.andamentoRecusado());
    EXPECT_NE (t.scenes.cenas[0].bpm, 120.0);
    EXPECT_EQ (t.mc.getStageToast().getText(),
               "TAP: cena 1 em " + juce::String ((int) std::lround (t.scenes.cenas[0].bpm)) + " BPM");
}

TEST (MainComponentSceneTools, OnAFullDiskLoadingASceneSaysWhichSceneWasNotLoadedWhyAndWhichStaysOnAir)
{
    SceneToolsRig t;
    auto& organVolume = *t.rig.engine()->layers[0].vol;
    organVolume = 0.4f;
    t.panel.aoGravar (0);
    organVolume = 1.2f;
    t.panel.aoGravar (1);
    auto details = t.scenes.cenas[0];
    details.name = "Louvor antes";
    t.panel.aoSalvarDetalhes (0, details);
    const auto file = t.scenes.arquivoDeCenas();

    const auto load = [&t] (int scene)
    {
        t.panel.selecionar (scene);
        t.panel.botao ("CARREGAR CENA")->triggerClick();
        pumpMessages (5);
    };


    for (const auto& c : notSavedCases)
    {
        SCOPED_TRACE (c.label);
        ASSERT_EQ (t.mc.aplicarCena (0, 0, false), Resultado::Ok);
        ASSERT_FLOAT_EQ (organVolume.get(), 0.4f);
        const auto before = file.loadFileAsString();

        {
            FileSizeLimit limited (64);
            ASSERT_TRUE (limited.ok);
            t.scenes.gravacaoDeCenasBloqueada = ! c.fullDisk;

            // Scene 2 from scene 1 on air: scene 1 comes back on air with its sound, and the notice says so.
            const int backOnAir = t.rig.log.count ("LIVE: cena 1 aplicada");
            load (1);
            EXPECT_EQ (t.mc.getStageToast().getText(),
                       u8 ("Cena 2 não carregada — ") + u8 (c.why) + u8 ("; a cena 1 \"Louvor antes\" continua no ar"));
            EXPECT_TRUE (pumpUntil ([&] { return t.rig.log.count ("LIVE: cena 1 aplicada") > backOnAir; }, waitBoundMs));
            pumpMessages (5);
            EXPECT_EQ (t.scenes.cenaAtiva, 0);
            EXPECT_FLOAT_EQ (organVolume.get(), 0.4f) << "scene 1's sound";
            EXPECT_EQ (t.mc.getLiveScenePanel().getAviso(), u8 ("NÃO GRAVOU NO DISCO"));

            // The scene on air asked for again sounds as recorded, and stays on air.
            organVolume = 0.9f;
            load (0);
            EXPECT_EQ (t.mc.getStageToast().getText(),
                       u8 ("Cena 1 \"Louvor antes\" recarregada sem gravar — ") + u8 (c.why) + u8 ("; ela continua no ar"));
            EXPECT_FLOAT_EQ (organVolume.get(), 0.4f);
            EXPECT_EQ (t.scenes.cenaAtiva, 0);
            t.scenes.gravacaoDeCenasBloqueada = false;
        }

        EXPECT_EQ (file.loadFileAsString(), before) << "the file on disk is the one before";
    }

    // The scene on air recorded before engine pages: its sound cannot be kept as its page on the full disk, so the
    // load changes nothing.
    ASSERT_EQ (t.scenes.cenaAtiva, 0);
    t.scenes.cenas[0].idDeEstadoDoMotor = {};
    {
        FileSizeLimit limited (64);
        ASSERT_TRUE (limited.ok);
        load (1);
        EXPECT_EQ (t.mc.getStageToast().getText(),
                   u8 ("Cena 2 não carregada — o som da cena no ar não pôde ser guardado (disco ou ajustes de um plugin); a cena 1 "
                       "\"Louvor antes\" continua no ar"));
        EXPECT_EQ (t.scenes.cenaAtiva, 0);
        EXPECT_FLOAT_EQ (organVolume.get(), 0.4f);
    }

    // With no scene on air (an empty scene prepared), the loaded sound plays without a scene on air, and it says so.
    EXPECT_EQ (t.mc.aplicarCena (5, 0, false), Resultado::Vazia);
    {
        FileSizeLimit limited (64);
        ASSERT_TRUE (limited.ok);
        t.panel.selecionar (1);
        t.panel.botao ("CARREGAR CENA")->triggerClick();
        pumpMessages (5);
        EXPECT_EQ (t.mc.getStageToast().getText(),
                   u8 ("Cena 2 não ficou no ar — o disco não aceitou o arquivo de cenas (cheio ou sem acesso); o som dela toca, "
                       "mas nenhuma cena está no ar"));
        EXPECT_EQ (t.scenes.cenaAtiva, -1);
        EXPECT_FLOAT_EQ (organVolume.get(), 1.2f) << "scene 2's sound";
    }
}

TEST (MainComponentSceneTools, ATapWithNoSceneOnAirAfterAStartOnAFullDiskSaysWhyNoSceneCanGoOnAir)
{
    MainComponentRig rig;
    rig.start();
    ASSERT_TRUE (stageEngineReady (rig));
    rig.mc().getLiveScenes().cenas[0].transition = 0.0;
    ASSERT_EQ (rig.mc().getLiveScenePanel().aoGravar (0), Resultado::Ok);
    rig.stop();

    // Started again on a full disk: the scene on air at the close is applied again, but the file does not take it.
    FileSizeLimit limited (64);
    ASSERT_TRUE (limited.ok);
    rig.log.clear();
    auto& mc = rig.start();
    ASSERT_TRUE (pumpUntil ([&] { return rig.log.count ("LIVE: cena 1 aplicada, mas indice ativo NAO foi gravado") == 1; }, 20000))
        << rig.log.all().joinIntoString ("\n");
    ASSERT_EQ (mc.getLiveScenes().cenaAtiva, -1);
    mc.showPerformancePanel();
    mc.getPerformanceSessionPanel()->botao ("TAP")->triggerClick();
    pumpMessages (5);
    EXPECT_EQ (mc.getStageToast().getText(),
               u8 ("TAP: nenhuma cena no ar — o disco não aceitou o arquivo de cenas (cheio ou sem acesso); uma cena só fica no ar "
                   "quando o arquivo de cenas é gravado"));
}

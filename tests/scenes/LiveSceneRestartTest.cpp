// The scene on air across a restart: the mark the setup save keeps beside the engine's state decides whether the
// start applies the saved active scene again (setup saved before the scene, or left as the scene made it, or
// written by an older version) or keeps the restored setup, changed by the player after the scene, with the scene
// still on air.

#include "scenes/LiveScenes.h"
#include "tests/scenes/SceneFakes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::scenes;
using BelvarionLive::Resultado;
using belvarion::test::scenes::FakeSceneHost;
using belvarion::test::scenes::FakeSceneEngine;

namespace
{
    /** One run of the program: its own engine, pad and master, over the scenes folder of the first run. */
    struct ProgramRun
    {
        explicit ProgramRun (const juce::File& f) : folder (f) {}

        juce::File folder;
        FakeSceneHost host;
        LiveScenes scenes { host, folder.getChildFile ("live-scenes.xml"), folder.getChildFile ("live-scene-pages") };

        FakeSceneEngine& engine() { return host.engine; }

        /** What the setup save keeps with the engine's state as it is now. */
        juce::String setupMark()
        {
            juce::MemoryBlock state;
            engine().captureState (state);
            return scenes.marcaParaOSetup (state);
        }

        Resultado record (int slot, const juce::String& content, float vol0, double transition)
        {
            engine().content = content;
            engine().setNormalised ("vol0", vol0);
            scenes.cenas[(size_t) slot].transition = transition;
            const auto r = scenes.capturarCena (slot);
            host.settle();
            return r;
        }

        /** Starts over the files, with an engine that already holds the restored setup and the mark saved with it. */
        void start (const juce::String& restoredContent, float restoredVol0, const juce::String& mark)
        {
            scenes.restaurarCenas (nullptr);
            engine().content = restoredContent;
            engine().setNormalised ("vol0", restoredVol0);
            engine().sets.clear();
            scenes.setupRestauradoComMarca (mark);
            scenes.agendarReconciliacaoDoStartup();
            host.advance (2000);
        }
    };
}

TEST (LiveSceneRestart, ASetupChangedAfterTheSceneIsKeptWithTheSceneOnAir)
{
    belvarion::test::LogCapture log;
    const auto folder = belvarion::test::freshFolder ("scenes-restart");

    juce::String mark;
    {
        // The rehearsal: the organ recorded into scene 3, then a second instrument and a lower organ.
        ProgramRun first (folder);
        ASSERT_EQ (first.record (2, "organ", 0.5f, 0.0), Resultado::Ok);
        first.engine().content = "organ+piano";
        first.engine().setNormalised ("vol0", 0.2f);
        mark = first.setupMark();
        ASSERT_TRUE (mark.isNotEmpty());
    }

    ProgramRun second (folder);
    second.start ("organ+piano", 0.2f, mark);

    EXPECT_EQ (second.engine().restores, 0) << "the scene's page is not put over the restored setup";
    EXPECT_EQ (second.engine().panics, 0);
    EXPECT_EQ (second.engine().content, "organ+piano");
    EXPECT_NEAR (second.engine().normalised ("vol0"), 0.2f, 1e-6f);
    EXPECT_TRUE (second.engine().sets.empty()) << "no value of the scene is applied";
    EXPECT_EQ (second.scenes.cenaAtiva, 2) << "the scene stays on air";
    EXPECT_EQ (second.scenes.cenaComAjustesMantidos(), 2) << "every view of the scene on air says the desk differs";
    EXPECT_EQ (second.scenes.cenaPendenteDoStartup, -1);
    EXPECT_EQ (second.host.lastRefreshActive, 2);
    EXPECT_EQ (second.host.selectedActive, 2);
    EXPECT_EQ (second.host.notices, juce::StringArray (belvarion::test::utf8 ("CENA 3 NO AR • AJUSTES MANTIDOS")));
    EXPECT_EQ (log.countContaining ("LIVE: cena 3 continua no ar com os ajustes feitos depois dela; setup restaurado "
                                    "como estava, nada foi descartado"), 1);
    EXPECT_EQ (log.countContaining ("LIVE: cena 3 aplicada"), 0);

    // The next setup save still tells the changes apart from the scene, so a second restart keeps them as well.
    const auto again = second.setupMark();
    EXPECT_TRUE (again.startsWith (second.scenes.noAr.aplicacao + " "));
    ProgramRun third (folder);
    third.start ("organ+piano", 0.2f, again);
    EXPECT_EQ (third.engine().restores, 0);
    EXPECT_EQ (third.scenes.cenaAtiva, 2);
    EXPECT_EQ (third.scenes.cenaComAjustesMantidos(), 2);

    // Recalling the scene by hand is the player's choice: it puts the scene's own sound back, and the desk is the
    // scene's again.
    EXPECT_EQ (third.scenes.aplicarCena (2, 0, false), Resultado::Ok);
    EXPECT_EQ (third.engine().content, "organ");
    EXPECT_EQ (third.scenes.cenaComAjustesMantidos(), -1);

    // Recording the desk into the scene on air ends it as well.
    third.engine().content = "organ+bass";
    const auto changedAgain = third.setupMark();
    ProgramRun fourth (folder);
    fourth.start ("organ+bass", 0.2f, changedAgain);
    ASSERT_EQ (fourth.scenes.cenaComAjustesMantidos(), 2);
    EXPECT_EQ (fourth.scenes.capturarCena (2), Resultado::Ok);
    EXPECT_EQ (fourth.scenes.cenaComAjustesMantidos(), -1);
}

TEST (LiveSceneRestart, TheSceneIsAppliedAgainWhenTheSetupDoesNotHoldLaterChanges)
{
    struct Case
    {
        const char* what;
        std::function<juce::String (ProgramRun&)> rehearsal; // returns the mark saved with the setup
    };

    const Case cases[] = {
        { "the setup was left as the scene made it, after a glide",
          [] (ProgramRun& r)
          {
              r.record (1, "piano", 0.6f, 0.0);
              r.record (0, "organ", 0.1f, 0.5);
              r.scenes.aplicarCena (1, 0, false);
              r.host.advance (100);
              r.scenes.aplicarCena (0, 0, false); // glides from 0.6 to 0.1 over half a second
              r.host.advance (1000);
              return r.setupMark();
          } },
        { "the setup was saved before the scene was recalled (the program was killed before the next save)",
          [] (ProgramRun& r)
          {
              r.record (0, "organ", 0.3f, 0.0);
              r.record (1, "piano", 0.9f, 0.0);
              r.engine().content = "piano+strings";
              const auto saved = r.setupMark();
              r.scenes.aplicarCena (0, 0, false);
              r.host.advance (100);
              return saved;
          } },
        { "the setup was saved by a version without marks",
          [] (ProgramRun& r)
          {
              r.record (0, "organ", 0.3f, 0.0);
              r.engine().content = "organ+piano";
              return juce::String();
          } },
        { "the engine was emptied after the scene: no mark goes with an emptied engine",
          [] (ProgramRun& r)
          {
              r.record (0, "organ", 0.3f, 0.0);
              r.scenes.limparMotorLiveParaPaginaVazia (r.engine());
              EXPECT_TRUE (r.setupMark().isEmpty());
              return r.setupMark();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        belvarion::test::LogCapture log;
        const auto folder = belvarion::test::freshFolder ("scenes-restart-again");
        juce::String mark;
        int active = -1;

        {
            ProgramRun first (folder);
            mark = c.rehearsal (first);
            active = first.scenes.cenaAtiva;
            ASSERT_GE (active, 0);
        }

        log.clear();
        ProgramRun second (folder);
        second.start ("restored", 1.0f, mark);
        EXPECT_EQ (second.scenes.cenaAtiva, active);
        EXPECT_EQ (second.engine().restores, 1) << "the scene's page is applied";
        EXPECT_EQ (second.engine().content, active == 0 ? "organ" : "piano");
        EXPECT_EQ (log.countContaining ("LIVE: cena " + juce::String (active + 1) + " aplicada"), 1);
        EXPECT_EQ (log.countContaining ("continua no ar com os ajustes"), 0);
    }
}

TEST (LiveSceneRestart, EveryApplicationIsSavedWithItsOwnMarkAndAFailedSaveKeepsThePreviousOne)
{
    ProgramRun r (belvarion::test::freshFolder ("scenes-on-air"));
    ASSERT_EQ (r.record (0, "organ", 0.3f, 0.0), Resultado::Ok);
    const auto recorded = r.scenes.noAr;
    EXPECT_EQ (recorded.aplicacao.length(), 32);
    EXPECT_EQ (recorded.impressao.length(), 64);

    const auto text = r.scenes.arquivoDeCenas().loadFileAsString();
    EXPECT_TRUE (text.contains ("onAir=\"" + recorded.aplicacao + "\""));
    EXPECT_TRUE (text.contains ("onAirState=\"" + recorded.impressao + "\""));

    // The same scene recalled again is a new application with the same sound.
    ASSERT_EQ (r.scenes.aplicarCena (0, 0, false), Resultado::Ok);
    EXPECT_NE (r.scenes.noAr.aplicacao, recorded.aplicacao);
    EXPECT_EQ (r.scenes.noAr.impressao, recorded.impressao);
    EXPECT_EQ (r.scenes.aplicacaoDoSetup, r.scenes.noAr.aplicacao);

    // A recall whose save fails leaves the application that is on air, on disk and in memory.
    r.record (1, "piano", 0.9f, 0.0);
    ASSERT_EQ (r.scenes.aplicarCena (0, 0, false), Resultado::Ok);
    const auto beforeFailure = r.scenes.noAr;
    const auto setupBefore = r.scenes.aplicacaoDoSetup;
    r.scenes.gravacaoDeCenasBloqueada = true;
    EXPECT_EQ (r.scenes.aplicarCena (1, 0, false), Resultado::NaoGravou);
    EXPECT_EQ (r.scenes.noAr.aplicacao, beforeFailure.aplicacao);
    EXPECT_EQ (r.scenes.aplicacaoDoSetup, setupBefore);
    EXPECT_TRUE (r.scenes.arquivoDeCenas().loadFileAsString().contains ("onAir=\"" + beforeFailure.aplicacao + "\""));

    // No active scene: nothing of it is written.
    r.scenes.gravacaoDeCenasBloqueada = false;
    r.scenes.cenaAtiva = -1;
    ASSERT_TRUE (r.scenes.salvarCenas());
    EXPECT_FALSE (r.scenes.arquivoDeCenas().loadFileAsString().contains ("onAir"));

    // Malformed marks in the file read as none.
    for (auto* attributes : { "onAir=\"xyz\" onAirState=\"00\"", "onAir=\"\"", "onAirState=\"ab\"" })
    {
        const auto root = juce::parseXML (juce::String ("<LIVESCENES ") + attributes + "/>");
        const auto read = lerCenaNoAr (*root);
        EXPECT_TRUE (read.aplicacao.isEmpty()) << attributes;
        EXPECT_TRUE (read.impressao.isEmpty()) << attributes;
    }
}

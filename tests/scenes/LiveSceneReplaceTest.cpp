// The whole bank replaced at once on a fake engine whose clock the test steps: an earlier bank put back (the scene
// on air kept only while filled and marked when it comes back as another recording of itself than the stage plays,
// pages only the replaced bank named let go unless retained), and an imported
// session's bank, which cancels running recall work and waits for the engine as a start does.

#include "scenes/LiveScenes.h"
#include "tests/scenes/SceneFakes.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::scenes;
using BelvarionLive::Resultado;
using belvarion::test::scenes::FakeSceneHost;

namespace
{
    struct ReplaceRig
    {
        juce::File folder = belvarion::test::freshFolder ("scenes-replace");
        FakeSceneHost host;
        LiveScenes scenes { host, folder.getChildFile ("live-scenes.xml"), folder.getChildFile ("live-scene-pages") };

        Resultado record (int slot, const juce::String& content, float vol0, double transition = 0.0)
        {
            host.engine.content = content;
            host.engine.setNormalised ("vol0", vol0);
            scenes.cenas[(size_t) slot].transition = transition;
            const auto r = scenes.capturarCena (slot);
            host.settle();
            return r;
        }

        bool pageExists (const juce::String& id) const { return scenes.paginas().arquivo (id).existsAsFile(); }
    };
}

TEST (LiveSceneReplace, AnEarlierBankPutBackKeepsTheSceneOnAirOnlyWhileItIsFilled)
{
    ReplaceRig rig;
    const auto earlier = rig.scenes.cenas;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    ASSERT_EQ (rig.record (1, "organ", 0.2f), Resultado::Ok);
    const auto piano = rig.scenes.cenas[0].idDeEstadoDoMotor;
    const auto organ = rig.scenes.cenas[1].idDeEstadoDoMotor;
    const auto later = rig.scenes.cenas;

    // A file that refuses the save: nothing changes.
    rig.scenes.gravacaoDeCenasBloqueada = true;
    EXPECT_FALSE (rig.scenes.substituirBanco (earlier, {}));
    EXPECT_TRUE (BelvarionLive::mesmoBanco (rig.scenes.cenas, later));
    EXPECT_EQ (rig.scenes.cenaAtiva, 1);
    rig.scenes.gravacaoDeCenasBloqueada = false;

    // The organ's page is retained by someone else; the piano's is not.
    rig.scenes.reterPaginas ([&organ] (const juce::String& id) { return id == organ; });
    auto onlyFirst = earlier;
    onlyFirst[0] = later[0];
    BelvarionLive::Setlist s;
    s.name = "Culto";
    s.size = 1;
    s.entradas[0] = 0;
    EXPECT_TRUE (rig.scenes.substituirBanco (onlyFirst, s));
    EXPECT_EQ (rig.scenes.cenaAtiva, -1) << "the scene on air is empty in the bank put back";
    EXPECT_TRUE (rig.pageExists (organ));
    EXPECT_TRUE (rig.pageExists (piano));
    EXPECT_EQ (rig.scenes.setlist.name, "Culto");
    EXPECT_TRUE (rig.scenes.arquivoDeCenas().loadFileAsString().contains ("name=\"Culto\""));

    rig.scenes.reterPaginas (nullptr);
    EXPECT_TRUE (rig.scenes.substituirBanco (earlier, {}));
    EXPECT_FALSE (rig.pageExists (piano)) << "no scene and nothing else names it";
    EXPECT_TRUE (rig.pageExists (organ)) << "only pages the replaced bank named are looked at";
}

TEST (LiveSceneReplace, TheSceneOnAirPutBackWithAnotherRecordingOfItselfIsMarkedAsTheStageNoLongerSoundsAsIt)
{
    // The scene history keeps the pages its points name.
    ReplaceRig rig;
    rig.scenes.reterPaginas ([] (const juce::String&) { return true; });
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    const auto firstRecording = rig.scenes.cenas;
    auto renamed = firstRecording;
    renamed[0].name = "Louvor";

    // Details only: the stage still sounds as the scene on air.
    ASSERT_TRUE (rig.scenes.substituirBanco (renamed, {}));
    EXPECT_EQ (rig.scenes.cenaAtiva, 0);
    EXPECT_EQ (rig.scenes.cenaComAjustesMantidos(), -1);

    // Recorded again over itself (the organ), then that recording undone: the stage plays the organ, the scene holds
    // the piano, and the scene on air says so until a recall brings the piano.
    ASSERT_EQ (rig.record (0, "organ", 0.2f), Resultado::Ok);
    ASSERT_TRUE (rig.scenes.substituirBanco (firstRecording, {}));
    EXPECT_EQ (rig.scenes.cenaAtiva, 0);
    EXPECT_EQ (rig.scenes.cenaComAjustesMantidos(), 0);
    EXPECT_EQ (rig.host.lastRefreshActive, 0);
    EXPECT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Ok);
    rig.host.settle();
    EXPECT_EQ (rig.host.engine.content, "piano");
    EXPECT_EQ (rig.scenes.cenaComAjustesMantidos(), -1);
}

TEST (LiveSceneReplace, AnImportedBankCancelsRecallWorkAndWaitsForTheEngineAsAtAStart)
{
    ReplaceRig rig;
    ASSERT_EQ (rig.record (0, "piano", 0.5f), Resultado::Ok);
    ASSERT_EQ (rig.record (1, "organ", 0.1f, 2.0), Resultado::Ok);
    auto imported = rig.scenes.cenas;
    imported[4] = imported[0];
    imported[4].name = "Importada";
    imported[1] = {};

    // A glide is on its way when the session comes in.
    ASSERT_EQ (rig.scenes.aplicarCena (0, 0, false), Resultado::Ok);
    ASSERT_EQ (rig.scenes.aplicarCena (1, 0, false), Resultado::Ok);
    rig.host.advance (300);
    const int frames = rig.scenes.framesDaUltimaTransicao;

    rig.scenes.gravacaoDeCenasBloqueada = true;
    EXPECT_FALSE (rig.scenes.importarSessao (imported, {}, 4, { "ab", "" }));
    EXPECT_EQ (rig.scenes.cenaPendenteDoStartup, -1);
    EXPECT_TRUE (rig.scenes.cenas[1].filled);
    rig.scenes.gravacaoDeCenasBloqueada = false;

    ASSERT_TRUE (rig.scenes.importarSessao (imported, {}, 4, { "ab", "" }));
    EXPECT_EQ (rig.scenes.cenaAtiva, -1);
    EXPECT_EQ (rig.scenes.cenaPendenteDoStartup, 4);
    EXPECT_EQ (rig.host.selectedActive, -1) << "the scene panel targets nothing until the scene is back";
    EXPECT_TRUE (rig.scenes.arquivoDeCenas().loadFileAsString().contains ("active=\"4\""))
        << "a restart now would bring the same scene back";

    rig.host.engine.content = "whatever the imported chain holds";
    rig.host.advance (3000);
    EXPECT_EQ (rig.scenes.framesDaUltimaTransicao, frames) << "the old glide stopped";

    rig.scenes.agendarReconciliacaoDoStartup();
    rig.host.advance (1000);
    EXPECT_EQ (rig.scenes.cenaAtiva, 4);
    EXPECT_EQ (rig.host.engine.content, "piano");

    // An active index that points at an empty scene brings nothing back.
    ASSERT_TRUE (rig.scenes.importarSessao (imported, {}, 1, {}));
    EXPECT_EQ (rig.scenes.cenaPendenteDoStartup, -1);
}

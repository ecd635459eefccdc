// The scene on air against what the stage sounds like, on a fake engine whose clock the test steps: a change to
// anything the scene holds (a channel's mix or sound, the rest of its engine page: an EQ, the sustain switch, the
// reverb, a key zone, the settings inside an insert's or a channel's plug-in; the transposition, the pad stopped by
// PANIC or its volume, the master) marks the scene on air with the changes kept over it, while what it does not hold
// (the notes cut by a panic, a transposition of a scene without its LIVE values, the sounds and page settings of a
// scene recorded before engine pages) and what the player did not do (the pad giving back a key it cannot play, the
// values the engine sets itself with a sound it loads, a plug-in's report that leaves its settings as they were, the
// plug-in a slot waited for arriving) mark nothing, and neither does a recall's own glide; a change another hand makes during a glide (a stage tool, a
// fader, the pad's knob, the master) stays while the rest glides on; and a step through the setlist past an empty
// scene says the scene it put on air.

#include "scenes/LiveScenes.h"
#include "tests/scenes/SceneFakes.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::scenes;
using BelvarionLive::Resultado;
using belvarion::test::scenes::FakeSceneHost;
using belvarion::test::scenes::FakeSceneEngine;

namespace
{
    struct OnAirRig
    {
        juce::File folder = belvarion::test::freshFolder ("scenes-on-air");
        FakeSceneHost host;
        LiveScenes scenes { host, folder.getChildFile ("live-scenes.xml"), folder.getChildFile ("live-scene-pages") };

        FakeSceneEngine& engine() { return host.engine; }

        /** Scene 1: a piano on channel 1 and an organ on channel 3 at their volumes, the pad playing D at 0.8,
            the master at -3 dB; scene 2 the same at other volumes; neither glides. Scene 1 on air. */
        OnAirRig()
        {
            for (auto& c : scenes.cenas)
                c.transition = 0.0;

            engine().names[0] = "Piano";
            engine().names[2] = "Organ";
            engine().contentMask = 0b101;
            host.pad.playing = 2;
            host.pad.vol = 0.8f;
            host.master.level = -3.0f;
            engine().setNormalised ("vol0", 0.6f);
            engine().setNormalised ("vol2", 0.3f);
            EXPECT_EQ (scenes.capturarCena (1), Resultado::Ok);
            engine().setNormalised ("vol0", 0.5f);
            EXPECT_EQ (scenes.capturarCena (0), Resultado::Ok);
            host.settle();
        }

        /** Scene 1 on air again, recalled as a press on its chip does. */
        void recallScene1()
        {
            EXPECT_EQ (scenes.aplicarCena (0, 0, false), Resultado::Ok);
            host.settle();
        }

        bool marked() { return scenes.cenaComAjustesMantidos() == 0; }
    };
}

TEST (LiveSceneOnAir, AChangeToWhatTheSceneHoldsMarksItAndNothingElseDoes)
{
    struct Case
    {
        const char* what;
        std::function<void (OnAirRig&)> before;   // how the scene on air was put there
        std::function<void (OnAirRig&)> change;
        bool marks;
        const char* place = nullptr;   // where the log says the change is, when the case looks
    };

    const auto asRecorded = [] (OnAirRig& t) { t.recallScene1(); };
    const Case cases[] = {
        { "nothing", asRecorded, [] (OnAirRig&) {}, false },
        { "PANIC stopping the pad", asRecorded, [] (OnAirRig& t) { t.host.pad.setKey (-1, false); }, true },
        { "the pad's volume", asRecorded, [] (OnAirRig& t) { t.host.pad.setVolume (0.5f); }, true },
        { "the pad's cutoff", asRecorded, [] (OnAirRig& t) { t.host.pad.setCutoff (0.4f); }, true },
        { "another key of the pad", asRecorded, [] (OnAirRig& t) { t.host.pad.setKey (7, true); }, true },
        { "the transposition", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("gtransp", 2.0f); }, true },
        { "a channel's fader", asRecorded, [] (OnAirRig& t) { t.engine().setNormalised ("vol2", 0.9f); }, true },
        { "a channel switched off", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("on0", 0.0f); }, true },
        { "a channel soloed", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("solo2", 1.0f); }, true },
        { "a channel's octave", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("oct0", 1.0f); }, true },
        { "a channel's reverb send", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("rvb0", 0.4f); }, true },
        { "another sound in a channel", asRecorded, [] (OnAirRig& t) { t.engine().names[2] = "Strings"; }, true },
        { "the engine's volume", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("gain", 0.5f); }, true },
        { "the master's level", asRecorded, [] (OnAirRig& t) { t.host.master.setDb (-12.0f); }, true },
        { "the master's automatic EQ", asRecorded, [] (OnAirRig& t) { t.host.master.setAutoEq (true); }, true },
        { "a change below what a fader sets", asRecorded, [] (OnAirRig& t) { t.engine().setNormalised ("vol0", 0.5002f); }, false },
        { "the pad giving back a key it cannot play", asRecorded,
          [] (OnAirRig& t) { t.host.pad.setKey (-1, false); t.scenes.padRecusouTom (2, -1); }, false },
        { "the notes cut by a panic", asRecorded, [] (OnAirRig& t) { t.engine().stopForSceneChange(); t.engine().injectAllNotesOff(); }, false },
        { "the transposition of a scene without its LIVE values",
          [] (OnAirRig& t) { t.scenes.cenas[0].temLive = false; t.recallScene1(); },
          [] (OnAirRig& t) { t.engine().setValue ("gtransp", 3.0f); }, false },
        { "the master of a scene without its MASTER values",
          [] (OnAirRig& t) { t.scenes.cenas[0].temMaster = false; t.recallScene1(); },
          [] (OnAirRig& t) { t.host.master.setDb (-20.0f); }, false },
        { "another sound in a channel of a scene recorded before engine pages",
          [] (OnAirRig& t) { t.scenes.cenas[0].idDeEstadoDoMotor = {}; t.recallScene1(); },
          [] (OnAirRig& t) { t.engine().names[2] = "Strings"; }, false },
        { "the pad of a scene just recorded", [] (OnAirRig& t) { t.scenes.capturarCena (0); t.host.settle(); },
          [] (OnAirRig& t) { t.host.pad.setKey (-1, false); }, true },
        { "a channel's EQ", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("eqLow2", 0.7f); }, true, "canal 3" },
        { "the sustain switch", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("gsus", 1.0f); }, true, "sustain" },
        { "the reverb's preset", asRecorded, [] (OnAirRig& t) { t.engine().setValue ("rvbpreset", 0.4f); }, true, "reverb" },
        { "a channel's key zone", asRecorded, [] (OnAirRig& t) { t.engine().zones[0] = "36-60"; }, true, "canal 1" },
        { "an EQ moved and back before the look", asRecorded,
          [] (OnAirRig& t) { t.engine().setValue ("eqLow2", 0.7f); t.engine().setValue ("eqLow2", 0.0f); }, false },
        { "an EQ the engine sets itself with a sound it loads", asRecorded,
          [] (OnAirRig& t) { t.engine().setOwn ("eqLow0", 0.5f); }, false },
        { "an EQ of a scene recorded before engine pages",
          [] (OnAirRig& t) { t.scenes.cenas[0].idDeEstadoDoMotor = {}; t.recallScene1(); },
          [] (OnAirRig& t) { t.engine().setValue ("eqLow2", 0.7f); }, false },
        { "an insert's own settings", asRecorded, [] (OnAirRig& t) { t.engine().changePlugin (0, "mix 0.9"); }, true, "canal 2" },
        { "a plug-in instrument's own settings", asRecorded, [] (OnAirRig& t) { t.engine().changePlugin (1, "cutoff 20"); }, true,
          "canal 5" },
        { "a plug-in's report that leaves its settings as they were", asRecorded,
          [] (OnAirRig& t) { t.engine().changePlugin (0, "mix 0.5"); }, false },
        { "the plug-in a slot waited for arriving with its own reading of its settings",
          [] (OnAirRig& t) { t.engine().insertWaitsOnRestore = true; t.recallScene1(); },
          [] (OnAirRig& t) { t.engine().pluginPlaying[0] = 99; t.engine().changePlugin (0, "mix 0.50"); }, false },
        { "a plug-in's settings in a scene recorded before engine pages",
          [] (OnAirRig& t) { t.scenes.cenas[0].idDeEstadoDoMotor = {}; t.recallScene1(); },
          [] (OnAirRig& t) { t.engine().changePlugin (1, "cutoff 20"); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        belvarion::test::LogCapture log;
        OnAirRig t;
        c.before (t);
        ASSERT_EQ (t.scenes.cenaAtiva, 0);
        ASSERT_FALSE (t.marked());
        const int refreshes = t.host.panelRefreshes;

        c.change (t);
        // Asked twice after the change, looked at once.
        t.scenes.agendarConferenciaDoPalco();
        t.scenes.agendarConferenciaDoPalco();
        t.host.settle();

        EXPECT_EQ (t.marked(), c.marks);
        EXPECT_EQ (t.scenes.cenaAtiva, 0) << "the scene stays on air";
        EXPECT_EQ (t.host.panelRefreshes > refreshes, c.marks) << "the views are told";
        EXPECT_EQ (log.countContaining ("LIVE: cena 1 continua no ar com ajustes por cima"), c.marks ? 1 : 0);

        if (c.place != nullptr)
        {
            EXPECT_EQ (log.countContaining ("LIVE: cena 1 continua no ar com ajustes por cima (" + juce::String (c.place) + ")"), 1);
        }

        // The look that follows (a tick) changes nothing more; a recall of the scene brings its sound back unmarked.
        t.scenes.conferirPalcoSobreACena();
        EXPECT_EQ (log.countContaining ("LIVE: cena 1 continua no ar com"), c.marks ? 1 : 0);
        t.recallScene1();
        EXPECT_FALSE (t.marked());
        EXPECT_EQ (t.host.pad.key(), 2);

        if (t.scenes.cenas[0].idDeEstadoDoMotor.isNotEmpty())
        {
            for (const auto& [id, place] : t.engine().pagePlaces)
                EXPECT_EQ (t.engine().value (id), 0.0f) << id << ": the page brings it back";

            EXPECT_TRUE (t.engine().zones[0].isEmpty()) << "the page brings the key zone back";
            EXPECT_EQ (t.engine().pluginStates, (std::array<juce::String, 2> { "mix 0.5", "cutoff 80" }))
                << "the page brings the plug-ins' settings back";
        }

        t.scenes.conferirPalcoSobreACena();
        EXPECT_FALSE (t.marked());
    }
}

TEST (LiveSceneOnAir, AChangeAnotherHandMakesDuringAGlideStaysAndTheRestGlidesOn)
{
    struct Case
    {
        const char* what;
        std::function<void (OnAirRig&)> change;   // made a third of the way through the glide
        std::function<float (OnAirRig&)> read;    // the value it changed
        const char* place;                         // as the glide's last line says it; none: nothing gave way
    };

    const auto volume0 = [] (OnAirRig& t) { return t.engine().normalised ("vol0"); };
    const Case cases[] = {
        { "nothing", [] (OnAirRig&) {}, volume0, nullptr },
        { "a sound landing in a channel with its own reverb send and volume",
          [] (OnAirRig& t) { t.engine().setOwn ("rvb0", 0.0f); t.engine().setOwn ("vol2", 1.0f); },
          [] (OnAirRig& t) { return t.engine().value ("rvb0"); }, nullptr },
        { "a stage tool's channel volume", [] (OnAirRig& t) { t.engine().setNormalised ("vol0", 1.0f); }, volume0, "canal 1" },
        { "a channel's reverb send", [] (OnAirRig& t) { t.engine().setValue ("rvb0", 0.8f); },
          [] (OnAirRig& t) { return t.engine().value ("rvb0"); }, "canal 1" },
        { "the engine's volume", [] (OnAirRig& t) { t.engine().setValue ("gain", 1.9f); },
          [] (OnAirRig& t) { return t.engine().value ("gain"); }, "volume geral ou retorno do reverb" },
        { "the pad's knob", [] (OnAirRig& t) { t.host.pad.setVolume (1.3f); }, [] (OnAirRig& t) { return t.host.pad.volume(); }, "pad" },
        { "the master's fader", [] (OnAirRig& t) { t.host.master.setDb (-20.0f); }, [] (OnAirRig& t) { return t.host.master.db(); }, "master" },
        // A tool that writes what the glide left there (its gesture says it took the value up).
        { "a gesture on the engine's volume, written as it was", [] (OnAirRig& t) { t.scenes.soltarDaTransicao ("gain"); },
          [] (OnAirRig& t) { return t.engine().value ("gain"); }, "volume geral ou retorno do reverb" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        belvarion::test::LogCapture log;
        OnAirRig t;

        // Scene 1 holds other levels than scene 2, which is on air; scene 1 glides in over half a second.
        auto& scene = t.scenes.cenas[0];
        scene.camadas[2].vol = 0.9f;
        scene.camadas[0].send = 0.2f;
        scene.liveGain = 0.4f;
        scene.padGain = 0.3f;
        scene.padCutoff = 0.5f;
        scene.masterDb = -10.0f;
        ASSERT_EQ (t.scenes.aplicarCena (1, 0, false), Resultado::Ok);
        t.host.settle();
        scene.transition = 0.5;
        ASSERT_EQ (t.scenes.aplicarCena (0, 0, false), Resultado::Ok);
        const int saves = t.host.setupSaveRequests;

        t.host.advance (160.0);
        c.change (t);
        const float changed = c.read (t);
        t.host.advance (1000.0);
        t.host.settle();

        if (c.place != nullptr)
        {
            EXPECT_EQ (c.read (t), changed) << "the other hand's value stays";
        }

        // Everything else lands on the scene's own values.
        EXPECT_FLOAT_EQ (t.engine().normalised ("vol2"), 0.9f);
        EXPECT_FLOAT_EQ (t.host.pad.cutoff(), 0.5f);

        if (juce::String (c.what) != "the master's fader")
        {
            EXPECT_FLOAT_EQ (t.host.master.db(), -10.0f);
        }

        if (c.place == nullptr)
        {
            EXPECT_FLOAT_EQ (volume0 (t), scene.camadas[0].vol);
            EXPECT_FLOAT_EQ (t.engine().value ("rvb0"), scene.camadas[0].send);
            EXPECT_EQ (log.countContaining ("LIVE: transicao da cena 1"), 0);
            EXPECT_EQ (t.host.setupSaveRequests, saves);
            EXPECT_FALSE (t.marked());
            continue;
        }

        EXPECT_EQ (log.countContaining ("LIVE: transicao da cena 1 concluida; ficou como foi mudado por cima: " + juce::String (c.place)), 1);
        EXPECT_GT (t.host.setupSaveRequests, saves) << "the change the glide gave way to is saved as any";
        EXPECT_TRUE (t.marked()) << "and marks the scene on air";
    }
}

TEST (LiveSceneOnAir, ARecallOnItsWayIsNoChangeOverTheScene)
{
    belvarion::test::LogCapture log;
    OnAirRig t;

    // Scene 2 glides in over half a second: neither its frames nor its end count as changes.
    t.scenes.cenas[1].transition = 0.5;
    ASSERT_EQ (t.scenes.aplicarCena (1, 0, false), Resultado::Ok);

    for (int frame = 0; frame < 40; ++frame)
    {
        t.host.advance (16.0);
        t.scenes.conferirPalcoSobreACena();
    }

    t.host.settle();
    t.scenes.conferirPalcoSobreACena();
    EXPECT_EQ (t.scenes.cenaAtiva, 1);
    EXPECT_EQ (t.scenes.cenaComAjustesMantidos(), -1);

    // A recall still waiting for its timbre leaves the scene before it on air, unmarked, until it lands.
    t.engine().busyPollsAfterRestore = 3;
    ASSERT_EQ (t.scenes.aplicarCena (0, 0, false), Resultado::Carregando);
    t.scenes.conferirPalcoSobreACena();
    EXPECT_EQ (t.scenes.cenaComAjustesMantidos(), -1);
    t.host.advance (2000);
    t.scenes.conferirPalcoSobreACena();
    EXPECT_EQ (t.scenes.cenaAtiva, 0);
    EXPECT_EQ (t.scenes.cenaComAjustesMantidos(), -1);
    EXPECT_EQ (log.countContaining ("continua no ar com"), 0);
}

TEST (LiveSceneOnAir, AStepPastEmptyScenesSaysTheSceneItPutOnAir)
{
    OnAirRig t;
    t.scenes.cenas[1].name = "Louvor";
    auto& s = t.scenes.setlist;
    // The service 2, 5, 1, 5, 6, 2, 6, 1 with scenes 5 and 6 never recorded.
    s.size = 8;
    s.entradas = {};
    int at = 0;

    for (int scene : { 1, 4, 0, 4, 5, 1, 5, 0 })
        s.entradas[(size_t) at++] = scene;

    s.pos = 0;

    struct Step { const char* what; juce::Array<int> passed; int position; bool loading; juce::String notice; };
    const Step steps[] = {
        { "one empty scene", { 4 }, 2, false, juce::String::fromUTF8 ("Cena 5 vazia — cena 1 no ar") },
        { "two empty scenes, to a named scene", { 4, 5 }, 5, false,
          juce::String::fromUTF8 ("Cenas 5 e 6 vazias — cena 2 \"Louvor\" no ar") },
        { "a step that waits for its timbre, said once it lands", { 5 }, 7, true,
          juce::String::fromUTF8 ("Cena 6 vazia — cena 1 no ar") },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        t.host.toasts.clear();
        t.engine().busyPollsAfterRestore = step.loading ? 2 : 0;
        t.scenes.avisarCenasVaziasPassadas (step.passed);
        const auto r = t.scenes.aplicarCenaNaPosicao (step.position);
        EXPECT_EQ (r, step.loading ? Resultado::Carregando : Resultado::Ok);

        if (step.loading)
        {
            EXPECT_FALSE (t.host.toasts.contains (step.notice)) << "not yet on air";
            t.host.advance (1000);
        }

        t.host.settle();
        EXPECT_EQ (t.host.toasts.joinIntoString ("|").fromLastOccurrenceOf ("|", false, false), step.notice);
    }

    // A recall from elsewhere after a step past an empty scene whose own recall failed says nothing of it.
    t.engine().busyPollsAfterRestore = 0;
    t.host.toasts.clear();
    t.scenes.avisarCenasVaziasPassadas ({ 4 });
    t.scenes.gravacaoDeCenasBloqueada = true;
    EXPECT_EQ (t.scenes.aplicarCenaNaPosicao (0), Resultado::NaoGravou);
    t.scenes.gravacaoDeCenasBloqueada = false;
    t.host.advance (1000);
    EXPECT_EQ (t.scenes.aplicarCena (1, 0, false), Resultado::Ok);
    t.host.settle();

    for (const auto& toast : t.host.toasts)
        EXPECT_FALSE (toast.contains ("no ar")) << toast;
}

// Which scene is on air, in the main component on the fake device: every place that shows it (the header's chips,
// the row of scene buttons, the session page, the scenes page, the program display and the scenes file) names the
// same scene after every way a scene changes, the session page's pick follows a recall, and a press on a scene's
// chip brings that scene's sound unless the stage already sounds as it — also after "PIANO SEGURO" and "AUTO PATCH"
// have put another sound on stage over the scene, PANIC has stopped its pad or the pad's volume, the transposition,
// a channel's EQ, the sustain switch or a drawbar of its organ has changed over it, each marked in every view; and a
// stage tool pressed while a scene glides in keeps its channels' levels once the glide is over.

#include "engine/content/SolmeaOrganLayerSource.h"
#include "pads/PadProcessor.h"
#include "tests/app/PadFolderFixture.h"
#include "tests/app/StageToolsRig.h"

#include <cmath>

using namespace belvarion::test;
using namespace belvarion::test::app;
using BelvarionLive::Resultado;

namespace
{
    struct OnAirRig
    {
        OnAirRig (int width, int height, bool sceneRow) : w (width), h (height), sceneRowShown (sceneRow)
        {
            open();
            // Pad content whose keys play: a key that cannot sound would be given back at once.
            writeOnScreenPadFolder (PadProcessor::getServices().managedDataFolder().getChildFile ("Libraries").getChildFile ("Pads"));
            EXPECT_TRUE (rig.engine()->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::worshipHybrid, nullptr, true));
            organ = layerContent (*rig.engine(), 0);
            drawbarRecorded = drawbar();

            for (auto& c : scenes().cenas)
                c.transition = 0.0;

            // Four scenes, each with the organ at a volume of its own.
            for (int i = 0; i < 4; ++i)
            {
                rig.engine()->layers[0].vol->setValueNotifyingHost (volumeOf (i));
                EXPECT_EQ (mc().getLiveScenePanel().aoGravar (i), Resultado::Ok);
            }
        }

        /** The window started on a ready engine, at the rig's size, questions answered "yes". */
        void open()
        {
            rig.start();
            EXPECT_TRUE (stageEngineReady (rig));
            mc().getStageServices().askConfirmation = [] (const juce::String&, const juce::String&, const juce::String&,
                                                          const juce::String&, std::function<void (bool)> answer) { answer (true); };
            mc().setSize (w, h);
            pumpMessages (10);

            // The compact header's Live shows the row of scene buttons, with the program display above it.
            if (sceneRowShown && ! mc().getLiveScenePanel().isVisible())
                mc().getLiveButton().triggerClick();

            pumpMessages (10);
        }

        /** Closed (the setup saved as at a quit) and started again. */
        void restart()
        {
            rig.stop();
            rig.log.clear();
            open();
        }

        static float volumeOf (int scene) { return 0.2f + 0.15f * (float) scene; }

        /** A press on the header chip of a scene, where the strip draws it. */
        void pressChip (int scene)
        {
            auto& strip = mc().getSceneStrip();

            if (strip.getWidth() < 400)
                strip.setSize (900, 30);

            for (const auto& chip : strip.calcular (SolmeaLiveSkin::metricsOf (strip)).fichas)
            {
                if (chip.indice != scene)
                    continue;

                const auto p = chip.area.getCentre().toFloat();
                const auto now = juce::Time::getCurrentTime();
                strip.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                                                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f,
                                                   0.0f, 0.0f, 0.0f, &strip, &strip, now, p, now, 1, false));
                return;
            }

            ADD_FAILURE() << "no chip for scene " << scene + 1;
        }

        /** A press on the session page's button, with the page open as a player has it to press it. */
        void click (const juce::String& text)
        {
            if (! mc().isPerformancePanelOpen())
                mc().showPerformancePanel();

            auto* b = session().botao (text);
            ASSERT_NE (b, nullptr) << text;
            b->triggerClick();
            pumpMessages (5);
        }

        /** Back from the session page to where the rig stands: the mixer, with the row of scene buttons when the
            compact header shows it. */
        void leaveSessionPage()
        {
            if (sceneRowShown)
            {
                if (! mc().getLiveScenePanel().isVisible())
                    mc().getLiveButton().triggerClick();
            }
            else
            {
                mc().closePerformancePanel();
            }

            pumpMessages (5);
        }

        int activeOnDisk()
        {
            auto xml = juce::parseXML (scenes().arquivoDeCenas());
            return xml != nullptr ? xml->getIntAttribute ("active", -1) : -99;
        }

        /** Every view names the scene on air (and the changes kept over it) as the bank does. */
        void expectViewsAgree (const juce::String& after)
        {
            const int a = scenes().cenaAtiva;
            const int kept = scenes().cenaComAjustesMantidos();
            const auto what = after.toStdString();
            EXPECT_EQ (mc().getSceneStrip().getAtiva(), a) << what << ": the header's chips";
            EXPECT_EQ (mc().getSceneStrip().fichaComAjustes (a), a >= 0 && kept == a) << what << ": the chip's changes mark";
            EXPECT_EQ (mc().getLiveScenePanel().getAtiva(), a) << what << ": the row of scene buttons";

            for (int i = 0; i < BelvarionLive::numCenas; ++i)
                EXPECT_EQ (mc().getLiveScenePanel().botaoDeCena (i).comAjustes, i == a && kept == a)
                    << what << ": the row's changes mark on scene " << i + 1;

            EXPECT_EQ (activeOnDisk(), a) << what << ": the scenes file";
            EXPECT_EQ (mc().getScenesPage()->getAtiva(), a) << what << ": the scenes page";
            EXPECT_EQ (mc().getScenesPage()->ajustesNoAr(), a >= 0 && kept == a) << what << ": the scenes page's changes mark";

            if (a >= 0)
            {
                // The program display names the scene before its channel count: its name, or its number.
                const auto& c = scenes().cenas[(size_t) a];
                const auto dot = juce::String::fromUTF8 (" · ");
                const auto prefix = (c.name.isNotEmpty() ? c.name : juce::String (a + 1)) + dot;
                const auto& display = mc().getProgramDisplay();
                EXPECT_TRUE (display.title.contains (dot + prefix) || display.subtitle.startsWith (prefix)
                             || display.title.startsWith (prefix))
                    << what << ": the program display shows \"" << display.title << "\" / \"" << display.subtitle << "\"";
            }

            // The session page as the player finds it: open, or opened now (the compact header shows it in place of
            // the row of scene buttons, and its Live brings the row back).
            const bool wasOpen = mc().isPerformancePanelOpen();

            if (! wasOpen)
                mc().showPerformancePanel();

            EXPECT_EQ (session().getAtiva(), a) << what << ": the session page";

            if (a >= 0)
            {
                EXPECT_EQ (session().getSelecionada(), a) << what << ": the session page's pick follows the scene on air";
                EXPECT_TRUE (session().textoDoTitulo().contains (juce::String::fromUTF8 ("NO AR: ") + juce::String (a + 1)))
                    << what << ": " << session().textoDoTitulo();
            }

            if (! wasOpen)
                leaveSessionPage();

        }

        float volumeNow()
        {
            auto* vol = rig.engine()->layers[0].vol;
            return vol->convertTo0to1 (vol->get());
        }

        /** The stage sounds as scene `s` was recorded: its organ at its volume. */
        void expectSoundOf (int s, const juce::String& after)
        {
            EXPECT_EQ (layerContent (*rig.engine(), 0), organ) << after;
            EXPECT_NEAR (volumeNow(), volumeOf (s), 1.0e-4f) << after;
            EXPECT_TRUE ((bool) *rig.engine()->layers[0].on) << after;
        }

        MainComponent& mc() { return rig.mc(); }
        PadProcessor& pad() { return *rig.mc().getContinuousPad(); }

        /** A knob of the console turned to `value`: one gesture, as the console's knobs make it. */
        static void turnKnob (juce::RangedAudioParameter& knob, float value)
        {
            knob.beginChangeGesture();
            knob.setValueNotifyingHost (knob.convertTo0to1 (value));
            knob.endChangeGesture();
        }

        /** "PIANO SEGURO" pressed, until it says what it put on channel 1. */
        void safePiano()
        {
            const auto before = rig.log.count ("PIANO SEGURO: canal 1 = ");
            click ("PIANO SEGURO");
            ASSERT_TRUE (pumpUntil ([&] { return rig.log.count ("PIANO SEGURO: canal 1 = ") > before; }, 20000));
        }

        /** "AUTO PATCH" pressed and answered with the organ alone, until it says what it built. */
        void autoPatch()
        {
            mc().getStageServices().askAutoPatch = [] (const belvarion::stage::PatchOffer&, std::function<void (belvarion::stage::PatchChoice)> answer)
            {
                belvarion::stage::PatchChoice organOnly;
                organOnly.chosen = { false, false, false, true };
                answer (organOnly);
            };
            const auto before = rig.log.count ("AUTO PATCH: canal ");
            click ("AUTO PATCH");
            ASSERT_TRUE (pumpUntil ([&] { return rig.log.count ("AUTO PATCH: canal ") > before; }, 20000));
        }

        /** The first drawbar of channel 1's organ, and the same pulled elsewhere, as the organ's panel sets it. */
        float drawbar()
        {
            auto* source = dynamic_cast<belvarion::engine::SolmeaOrganLayerSource*> (rig.engine()->organProcessors[0].get());
            return source != nullptr ? source->processor().parameters().getPlain (solmeaorgan::OrganParam::upper16) : -1.0f;
        }
        void pullDrawbar()
        {
            if (auto* source = dynamic_cast<belvarion::engine::SolmeaOrganLayerSource*> (rig.engine()->organProcessors[0].get()))
                source->processor().setParameterPlain (solmeaorgan::OrganParam::upper16, drawbarRecorded > 4.0f ? 0.0f : 8.0f);
            else
                ADD_FAILURE() << "channel 1 plays no organ";
        }

        /** The pad on a key, as its panel's tile plays it. */
        void playPad (int key)
        {
            pad().selectedKey.store (key);
            pad().loaderWakeEvent.signal();
        }
        belvarion::scenes::LiveScenes& scenes() { return rig.mc().getLiveScenes(); }
        PerformanceSessionPanel& session() { return *rig.mc().getPerformanceSessionPanel(); }

        MainComponentRig rig;
        int w, h;
        bool sceneRowShown;
        juce::String organ;
        float drawbarRecorded = -1.0f;
    };
}

TEST (MainComponentSceneOnAir, EveryViewNamesTheSameSceneAfterEveryWayAScenesChangesAndAChipBringsItsSound)
{
    // The desktop header with its chips, and the compact one with the row of scene buttons and the program display.
    struct Size { int w, h; bool sceneRow; };

    for (const auto size : { Size { 1280, 720, false }, Size { 960, 570, true } })
    {
    SCOPED_TRACE (juce::String (size.w) + "x" + juce::String (size.h));
    OnAirRig t (size.w, size.h, size.sceneRow);
    t.expectViewsAgree ("the recordings");

    struct Way
    {
        const char* name;
        std::function<void()> act;
        int onAir;           // the scene on air after it (-1 none)
        bool changesKept;    // the stage holds another sound over it
        int sounds;          // the scene whose recorded sound plays after it (-1: not looked at)
    };

    const auto safePiano = [&t] { t.safePiano(); };
    const auto autoPatch = [&t] { t.autoPatch(); };

    const Way ways[] = {
        { "a chip", [&] { t.pressChip (1); }, 1, false, 1 },
        { "the row of scene buttons", [&] { t.mc().getLiveScenePanel().botao (2).triggerClick(); }, 2, false, 2 },
        { "CARREGAR CENA", [&] { t.session().selecionar (0); t.click ("CARREGAR CENA"); }, 0, false, 0 },
        { "GRAVAR SOM ATUAL", [&] { t.session().selecionar (1); t.click ("GRAVAR SOM ATUAL"); }, 1, false, 0 },
        { "CARREGAR CENA after GRAVAR SOM ATUAL", [&] { t.session().selecionar (0); t.click ("CARREGAR CENA"); }, 0, false, 0 },
        { "the lit chip of the scene before", [&] { t.pressChip (1); }, 1, false, 0 },
        { "chips in turn", [&] { for (int s : { 3, 0, 1, 2, 3, 1, 0, 3, 1, 2 }) t.pressChip (s); }, 2, false, 2 },
        { "PRÓXIMA", [&] { t.click (u8 ("PRÓXIMA")); }, 3, false, 3 },
        { "ANTERIOR", [&] { t.click ("ANTERIOR"); }, 2, false, 2 },
        { "a MIDI scene action", [&] { t.mc().getMidiSide().actions().executarAcaoDeNota ({ BelvarionMidiMapping::actionScene, 3 }); }, 3, false, 3 },
        { "the chip on air, sounding as recorded", [&] { t.pressChip (3); }, 3, false, 3 },
        { "PIANO SEGURO", safePiano, 3, true, -1 },
        { "the chip of the scene under PIANO SEGURO", [&] { t.pressChip (3); }, 3, false, 3 },
        { "AUTO PATCH", autoPatch, 3, true, -1 },
        { "the chip of the scene under AUTO PATCH", [&] { t.pressChip (3); }, 3, false, 3 },
        { "GRAVAR SOM ATUAL with the pad playing", [&] { t.playPad (2); t.session().selecionar (3); t.click ("GRAVAR SOM ATUAL"); }, 3, false, 3 },
        { "PANIC stopping the pad", [&] { t.click ("PANIC"); }, 3, true, -1 },
        { "the chip of the scene under PANIC", [&] { t.pressChip (3); }, 3, false, 3 },
        { "the safety dock's PANIC", [&] { t.mc().getStageSafetyDock().onPanic(); }, 3, true, -1 },
        { "the chip of the scene under the dock's PANIC", [&] { t.pressChip (3); }, 3, false, 3 },
        { "Soltar notas", [&] { t.mc().getStageSafetyDock().onReleaseNotes(); }, 3, false, 3 },
        { "the pad's volume", [&] { t.session().aoVolumeDoPad (0.4f); }, 3, true, -1 },
        { "the chip of the scene under the pad's volume", [&] { t.pressChip (3); }, 3, false, 3 },
        { "the transposition", [&] { t.click ("+"); }, 3, true, -1 },
        { "the chip of the scene under the transposition", [&] { t.pressChip (3); }, 3, false, 3 },
        { "a channel's EQ on the console", [&] { t.turnKnob (*t.rig.engine()->layers[0].eqLow, 6.0f); }, 3, true, -1 },
        { "the chip of the scene under the EQ", [&] { t.pressChip (3); }, 3, false, 3 },
        { "SUSTAIN on the session page", [&] { t.click ("SUSTAIN"); }, 3, true, -1 },
        { "the chip of the scene under SUSTAIN", [&] { t.pressChip (3); }, 3, false, 3 },
        // The organ's panel tells nobody: the window's next look finds it, within a second.
        { "a drawbar of the organ", [&] { t.pullDrawbar(); ASSERT_TRUE (pumpUntil ([&] { return t.scenes().cenaComAjustesMantidos() == 3; }, waitBoundMs)); },
          3, true, -1 },
        { "the chip of the scene under the drawbar", [&] { t.pressChip (3); }, 3, false, 3 },
        { "APAGAR", [&] { t.session().selecionar (3); t.click ("APAGAR"); }, -1, false, -1 },
        { "DESFAZER", [&] { t.click ("DESFAZER"); }, 3, false, 3 },
        { "REFAZER", [&] { t.click ("REFAZER"); }, -1, false, -1 },
        { "DESFAZER again", [&] { t.click ("DESFAZER"); }, 3, false, 3 },
    };

    for (const auto& way : ways)
    {
        const auto applied = t.rig.log.count (" aplicada");
        way.act();
        ASSERT_TRUE (pumpUntil ([&] { return ! t.rig.engine()->isBusyLoading() && ! t.rig.engine()->hasPendingStateRestore(); }, 15000));
        pumpMessages (20);

        if (t.mc().isPerformancePanelOpen())
            t.leaveSessionPage();

        if (size.sceneRow)
            EXPECT_TRUE (t.mc().getLiveScenePanel().isVisible()) << way.name;

        EXPECT_EQ (t.scenes().cenaAtiva, way.onAir) << way.name;
        EXPECT_EQ (t.scenes().cenaComAjustesMantidos() == way.onAir && way.onAir >= 0, way.changesKept) << way.name;
        t.expectViewsAgree (way.name);

        if (way.sounds >= 0)
            t.expectSoundOf (way.sounds, way.name);

        // From the recording with the pad on, scene 4 holds the pad on D, its volume and no transposition, and its
        // page its flat EQ and the sustain off.
        if (way.sounds == 3 && t.scenes().cenas[3].padKey >= 0)
        {
            EXPECT_EQ (t.pad().selectedKey.load(), 2) << way.name;
            EXPECT_NEAR (t.pad().gain.load(), t.scenes().cenas[3].padGain, 1.0e-4f) << way.name;
            EXPECT_EQ (t.rig.engine()->gtransp->get(), 0) << way.name;
            EXPECT_EQ (t.rig.engine()->layers[0].eqLow->get(), 0.0f) << way.name;
            EXPECT_FALSE (t.rig.engine()->gsus->get()) << way.name;
            EXPECT_EQ (t.drawbar(), t.drawbarRecorded) << way.name;
        }

        if (juce::String (way.name) == "the chip on air, sounding as recorded")
            EXPECT_EQ (t.rig.log.count (" aplicada"), applied) << "a press on the chip of the scene that sounds as recorded does nothing";
    }
    }
}

TEST (MainComponentSceneOnAir, AStageToolPressedDuringASceneGlideKeepsItsChannelsAndEveryViewSaysSo)
{
    struct Tool
    {
        const char* name;
        void (OnAirRig::*press)();
    };

    for (const auto& tool : { Tool { "PIANO SEGURO", &OnAirRig::safePiano }, Tool { "AUTO PATCH", &OnAirRig::autoPatch } })
    {
        SCOPED_TRACE (tool.name);
        // Outlives the rig, whose glide reads it.
        double ahead = 0.0;
        OnAirRig t (1280, 720, false);
        const auto settle = [&t]
        {
            ASSERT_TRUE (pumpUntil ([&] { return ! t.rig.engine()->isBusyLoading() && ! t.rig.engine()->hasPendingStateRestore(); }, 15000));
        };

        // The glide's clock runs as the framework's, until the test moves it on past the glide's end.
        t.mc().setSceneClock ([&ahead] { return juce::Time::getMillisecondCounterHiRes() + ahead; });

        // Scene 2 on air; scene 1 glides in over the longest transition, and the tool is pressed while it runs.
        t.pressChip (1);
        ASSERT_NO_FATAL_FAILURE (settle());
        t.scenes().cenas[0].transition = 15.0;
        t.pressChip (0);
        ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("LIVE: cena 1 aplicada") == 1; }, 20000)) << t.rig.log.all().joinIntoString ("\n");
        ASSERT_NO_FATAL_FAILURE ((t.*tool.press)());
        ASSERT_NO_FATAL_FAILURE (settle());
        const float toolLevel = t.volumeNow();
        ASSERT_TRUE (t.scenes().gravacaoDoSetupSuprimida()) << "the glide still runs once the tool has acted";
        EXPECT_GT (std::abs (toolLevel - OnAirRig::volumeOf (0)), 0.01f) << "the tool's level is not scene 1's";

        // The glide ends with the tool's level on channel 1, says so, and every view says scene 1 has changes over it.
        ahead = 15000.0;
        EXPECT_TRUE (pumpUntil ([&] { return t.rig.log.count ("LIVE: transicao da cena 1 concluida; ficou como foi mudado por cima: canal 1") == 1; },
                                waitBoundMs))
            << t.rig.log.all().joinIntoString ("\n");
        pumpMessages (20);
        EXPECT_NEAR (t.volumeNow(), toolLevel, 1.0e-4f) << "the glide finished over the tool's volume";
        EXPECT_EQ (t.scenes().cenaAtiva, 0);
        EXPECT_EQ (t.scenes().cenaComAjustesMantidos(), 0);
        t.expectViewsAgree (juce::String (tool.name) + " during the glide");
    }
}

TEST (MainComponentSceneOnAir, ARestartAndAnImportLeaveEveryViewOnTheSceneOnAir)
{
    OnAirRig t (1280, 720, false);
    const auto settle = [&t] (const char* what)
    {
        ASSERT_TRUE (pumpUntil ([&] { return ! t.rig.engine()->isBusyLoading() && ! t.rig.engine()->hasPendingStateRestore(); }, 15000)) << what;
        pumpMessages (20);
    };

    // Scene 2 on air, then the emergency piano over it; a restart keeps the piano with scene 2 on air under it, and
    // every view says so; a press on its chip brings scene 2's own sound back.
    t.pressChip (1);
    settle ("the chip");
    t.click ("PIANO SEGURO");
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("PIANO SEGURO: canal 1 = ") == 1; }, 20000));
    ASSERT_EQ (t.scenes().cenaComAjustesMantidos(), 1);
    t.restart();
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("LIVE: cena 2 continua no ar com os ajustes feitos depois dela") == 1; }, 20000))
        << t.rig.log.all().joinIntoString ("\n");
    settle ("the restart over the piano");
    EXPECT_EQ (t.scenes().cenaAtiva, 1);
    EXPECT_EQ (t.scenes().cenaComAjustesMantidos(), 1);
    t.expectViewsAgree ("a restart over the emergency piano");
    t.pressChip (1);
    settle ("the chip after the restart");
    EXPECT_EQ (t.scenes().cenaComAjustesMantidos(), -1);
    t.expectViewsAgree ("the chip of the scene kept under the piano after a restart");
    t.expectSoundOf (1, "the chip of the scene kept under the piano after a restart");

    // A restart over the scene as it was applied applies it again.
    t.restart();
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("LIVE: cena 2 aplicada") == 1; }, 20000)) << t.rig.log.all().joinIntoString ("\n");
    settle ("the restart");
    t.expectViewsAgree ("a restart");
    t.expectSoundOf (1, "a restart");

    // A session exported with scene 2 on air and imported while scene 4 plays: scene 2 goes on air again, and every
    // view follows.
    const auto file = freshFolder ("on-air-session").getChildFile ("Culto.solmeaset.xml");
    t.mc().setSessionFileChooser ([file] (bool, const juce::File&, std::function<void (juce::File)> done) { done (file); });
    t.session().aoExportar();
    ASSERT_TRUE (t.rig.log.count ("SESSAO: exportada") >= 1) << t.rig.log.all().joinIntoString ("\n");
    t.pressChip (3);
    settle ("the chip before the import");
    ASSERT_EQ (t.scenes().cenaAtiva, 3);
    t.rig.log.clear();
    t.session().aoImportar();
    ASSERT_TRUE (pumpUntil ([&] { return t.rig.log.count ("LIVE: cena 2 aplicada") == 1; }, 20000)) << t.rig.log.all().joinIntoString ("\n");
    settle ("the import");
    t.expectViewsAgree ("an import");
    t.expectSoundOf (1, "an import");
}

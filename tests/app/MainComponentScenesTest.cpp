// The live scenes in the main component on the fake device: scenes recorded and recalled through the scene
// buttons' hooks and the number keys, the saved active scene re-applied after a restart, the save control's texts
// and log line, the stage-safety dock's release, and, on a private X server, the scene buttons and the dock shown
// as their buttons show them; the scenes page opened by its button and by the strip, editing a scene and running
// the reset of all timbres from its header; the note monitor's stage hook putting the scene views away.

#include "app/BootRecovery.h"
#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/ShortNotices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using BelvarionLive::Resultado;

namespace
{
    bool sceneEngineReady (MainComponentRig& rig)
    {
        return pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, 20000);
    }

    void setLayerVolume (VedizurProcessor& engine, int layer, float normalised)
    {
        for (auto* p : engine.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                                                                          && ranged->getParameterID() == "vol" + juce::String (layer))
                ranged->setValueNotifyingHost (normalised);
    }

    float layerVolume (VedizurProcessor& engine, int layer)
    {
        for (auto* p : engine.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                                                                          && ranged->getParameterID() == "vol" + juce::String (layer))
                return ranged->getValue();

        return -1.0f;
    }
}

TEST (MainComponentScenes, RecordRecallAndTheActiveSceneComesBackAfterARestart)
{
    MainComponentRig rig;
    {
        auto& mc = rig.start();
        ASSERT_TRUE (sceneEngineReady (rig));
        auto& panel = mc.getLiveScenePanel();

        setLayerVolume (*rig.engine(), 0, 0.25f);
        mc.getLiveScenes().cenas[0].transition = 0.0;
        EXPECT_EQ (panel.aoGravar (0), Resultado::Ok);
        setLayerVolume (*rig.engine(), 0, 0.75f);
        mc.getLiveScenes().cenas[1].transition = 0.0;
        EXPECT_EQ (panel.aoGravar (1), Resultado::Ok);
        EXPECT_EQ (panel.getAtiva(), 1);

        // The number key 1 recalls scene 1.
        EXPECT_TRUE (mc.keyPressed (juce::KeyPress ('1')));
        ASSERT_TRUE (pumpUntil ([&] { return mc.getLiveScenes().cenaAtiva == 0; }, 5000));
        EXPECT_NEAR (layerVolume (*rig.engine(), 0), 0.25f, 1e-4f);
        EXPECT_EQ (panel.getAtiva(), 0);
        EXPECT_EQ (rig.log.count ("LIVE: cena 1 aplicada"), 1);

        // An empty slot's key only reports it.
        EXPECT_TRUE (mc.keyPressed (juce::KeyPress ('5')));
        EXPECT_EQ (mc.getStageToast().getText(), "Cena 5 vazia");
        pumpMessages (100);
    }
    rig.stop();

    rig.log.clear();
    auto& again = rig.start();
    EXPECT_EQ (again.getLiveScenes().cenaPendenteDoStartup, 0);
    ASSERT_TRUE (pumpUntil ([&] { return again.getLiveScenes().cenaAtiva == 0; }, 30000)) << rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (rig.log.count ("LIVE: cena 1 aplicada"), 1);
    EXPECT_EQ (again.getLiveScenePanel().getAtiva(), 0);
}

TEST (MainComponentScenes, SaveControlReportsItsOutcomeAndReleaseTouchesOnlyTheEngine)
{
    // What the control says and in which order, not how long each outcome stays up.
    ShortNotices notices (8);
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (sceneEngineReady (rig));

    mc.salvarTudo();
    EXPECT_EQ (mc.getSaveButton().getButtonText(), juce::String::fromUTF8 ("✓ Salvo!"));
    EXPECT_FALSE (mc.saveFailed());
    ASSERT_TRUE (pumpUntil ([&] { return mc.getSaveButton().getButtonText() == juce::String::fromUTF8 ("✓ Salvo"); }, 3000));

    // The engine still loading a timbre for the active scene: the scene part fails, the rest is saved.
    ASSERT_EQ (mc.capturarCena (2), Resultado::Ok);
    rig.engine()->entriesReady = false;
    mc.salvarTudo();
    EXPECT_EQ (mc.getSaveButton().getButtonText(), juce::String::fromUTF8 ("⚠ FALHOU"));
    EXPECT_EQ (mc.getLiveScenePanel().getAviso(), juce::String::fromUTF8 ("CARREGANDO TIMBRE… TOQUE SALVAR DE NOVO"));
    EXPECT_EQ (rig.log.count ("SALVAR: falhou em cena atual "), 1);
    // Well past the failure's time on the control.
    pumpMessages (2 * belvarion::notices::onScreenMs (3000) + 200);
    EXPECT_EQ (mc.getSaveButton().getButtonText(), juce::String::fromUTF8 ("⚠ FALHOU")) << "failure stays until a save succeeds";
    rig.engine()->entriesReady = true;

    mc.soltarNotasPresas();
    EXPECT_EQ (rig.log.count ("PANIC: notas soltas pelo botao fixo (Soltar notas)"), 1);
}

// "Zerar todos os timbres" that emptied the channels but could not write the empty setup says that, and what to do;
// it does not claim that nothing happened.
TEST (MainComponentScenes, AResetWhoseEmptySetupIsNotWrittenSaysWhatHappened)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (sceneEngineReady (rig));
    setLayerVolume (*rig.engine(), 0, 0.25f);
    mc.getLiveScenes().cenas[3].transition = 0.0;
    ASSERT_EQ (mc.capturarCena (3), Resultado::Ok);

    // The settings file cannot be replaced: a folder with something in it stands where it is written.
    const auto settings = belvarionSettingsFile();
    const auto keptSettings = settings.getSiblingFile ("kept.settings");
    ASSERT_TRUE (! settings.existsAsFile() || settings.moveFileTo (keptSettings));
    ASSERT_TRUE (settings.getChildFile ("occupied").create().wasOk());

    mc.zerarVedizurEAvisar();
    EXPECT_EQ (mc.getLiveScenePanel().getAviso(), juce::String::fromUTF8 ("CANAIS ZERADOS, SETUP NÃO GRAVADO - TOQUE SALVAR"));
    EXPECT_EQ (rig.log.count ("LIVE: timbres zerados, mas o setup vazio NAO foi gravado"), 1);
    EXPECT_EQ (mc.getLiveScenes().cenaAtiva, -1) << "the channels were emptied all the same";
    EXPECT_TRUE (mc.getLiveScenes().cenas[3].filled) << "saved scenes stay";

    // Once the setup can be written again, the same reset says it is done.
    ASSERT_TRUE (settings.deleteRecursively());
    ASSERT_TRUE (! keptSettings.existsAsFile() || keptSettings.moveFileTo (settings));
    setLayerVolume (*rig.engine(), 0, 0.6f);
    mc.zerarVedizurEAvisar();
    EXPECT_EQ (mc.getLiveScenePanel().getAviso(), "VEDIZUR ZERADOS - CENAS SALVAS PRESERVADAS");
    EXPECT_EQ (rig.log.count ("LIVE: todos os timbres e canais foram zerados"), 1);
}

TEST (MainComponentScenes, OnScreenTheSceneButtonsTakeTheDisplayRowTheDockStaysReachableAndMesaPutsThemAway)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        MainComponentRig rig;
        auto& mc = rig.start();
        mc.setSize (1100, 700);
        mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        mc.setVisible (true);
        pumpMessages (200);

        // The row of scene buttons, as a compact window's Live leaves it when the window grows.
        auto& panel = mc.getLiveScenePanel();
        panel.setVisible (true);
        mc.resized();
        pumpMessages (200);
        ASSERT_TRUE (panel.isVisible());
        EXPECT_EQ (panel.getParentComponent(), &mc);
        EXPECT_GT (panel.getWidth(), 200);
        EXPECT_EQ (mc.getLayout()[belvarion::mainlayout::Control::liveScenePanel].bounds.value_or (juce::Rectangle<int>()), panel.getBounds());

        auto& dock = mc.getStageSafetyDock();
        EXPECT_TRUE (dock.isVisible());
        EXPECT_EQ (dock.getBounds(), mc.getSafetyDockPlacement().bounds);
        EXPECT_EQ (mc.findChildWithID ("performanceDock") != nullptr || ! mc.bottomDockShowsPlayedNotes(), true);

        // The snapshot: the scene buttons' row is not the window's plain background, and the dock's PANIC is drawn.
        const auto image = mc.createComponentSnapshot (mc.getLocalBounds(), true, 1.0f);
        const auto first = panel.botao (0).getBounds() + panel.getPosition();
        const auto centre = image.getPixelAt (first.getCentreX(), first.getCentreY());
        EXPECT_NE (centre, image.getPixelAt (first.getCentreX(), panel.getBottom() + 40)) << "the button is drawn";
        EXPECT_FALSE (mc.componentFor (belvarion::mainlayout::Control::undoButton)->isVisible()) << "the scene buttons take the display row";
        const auto panicArea = dock.panicButton().getBounds() + dock.getPosition();
        EXPECT_NE (image.getPixelAt (panicArea.getCentreX(), panicArea.getY() + 2), image.getPixelAt (0, mc.getHeight() - 1));

        if (auto dir = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {})); dir.isDirectory())
        {
            juce::PNGImageFormat png;
            auto file = dir.getChildFile ("scenes-live-panel.png");
            file.deleteFile();

            if (auto out = file.createOutputStream())
                png.writeImageToStream (image, *out);
        }

        // In the desktop shell Mesa brings the mixer back without them, press after press.
        for (int press = 0; press < 2; ++press)
        {
            mc.getLiveButton().triggerClick();
            pumpMessages (50);
            EXPECT_FALSE (panel.isVisible()) << "press " << press + 1;
        }

        mc.setVisible (false);
        mc.removeFromDesktop();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (MainComponentScenes, OnScreenTheScenesPageOpensOverTheWindowEditsAndResetsTheTimbres)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        MainComponentRig rig;
        auto& mc = rig.start();
        mc.setSize (1280, 800);
        mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        mc.setVisible (true);
        pumpMessages (200);
        ASSERT_TRUE (sceneEngineReady (rig));

        auto* page = mc.getScenesPage();
        ASSERT_NE (page, nullptr);
        EXPECT_EQ (page->getParentComponent(), &mc);
        EXPECT_FALSE (page->isVisible()) << "built hidden";
        EXPECT_EQ (page->getSelecionada(), 0) << "the first refresh picked scene 1";

        // Scene 2 recorded through the page's own hook; the panel, the strip and the page all hear of it.
        mc.getLiveScenes().cenas[1].transition = 0.0;
        ASSERT_EQ (page->aoGravar (1), Resultado::Ok);
        EXPECT_EQ (page->getAtiva(), 1);
        EXPECT_TRUE (page->cena (1).filled);
        EXPECT_EQ (mc.getSceneStrip().getAtiva(), 1);

        // The strip's icon opens the page over the area from the display row down.
        mc.getSceneStrip().aoAbrirPagina();
        pumpMessages (100);
        ASSERT_TRUE (mc.isScenesPageOpen());
        ASSERT_TRUE (page->isVisible());
        const auto placed = mc.getLayout()[belvarion::mainlayout::Control::scenesPage].bounds.value_or (juce::Rectangle<int>());
        EXPECT_EQ (page->getBounds(), placed);
        EXPECT_GT (page->getWidth(), 900);
        EXPECT_FALSE (mc.getLiveScenePanel().isVisible());
        EXPECT_DOUBLE_EQ ((double) page->getProperties()["solmeaU"], (double) mc.getLayout().layoutScale);
        EXPECT_GT (mc.getIndexOfChildComponent (page), mc.getIndexOfChildComponent (&mc.getLiveScenePanel()));
        EXPECT_FALSE (page->hasKeyboardFocus (true)) << "the window's shortcuts stay with the window";

        // Clicking row 2 selects it and reloads it; typing a song stores it in the bank.
        const auto l = page->calcularLayout (SolmeaLiveSkin::metricsOf (*page));
        const auto rowCentre = l.linhas[1].getCentre();
        page->mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), rowCentre.toFloat(), {}, 1.0f, 0.0f,
                                           0.0f, 0.0f, 0.0f, page, page, juce::Time::getCurrentTime(), rowCentre.toFloat(),
                                           juce::Time::getCurrentTime(), 1, false));
        EXPECT_EQ (page->getSelecionada(), 1);
        ASSERT_TRUE (pumpUntil ([&] { return page->getAviso() == "Cena carregada"; }, 5000));
        ASSERT_TRUE (page->getEditorMusica().isVisible());
        page->getEditorMusica().setText ("Santo", false);
        page->commitDetalhes();
        EXPECT_EQ (mc.getLiveScenes().cenas[1].song, "Santo");
        EXPECT_EQ (page->textoDoNoAr(), "NO AR  02  Santo");
        pumpMessages (100);

        // The picture: the page covers the window below the header, its on-air row carries the accent badge.
        const auto image = keepWindowSnapshot (mc, "scenes-page-1280x800");
        const auto at = [&] (juce::Point<int> local) { return image.getPixelAt (page->getX() + local.x, page->getY() + local.y).withAlpha (1.0f); };
        const auto row = l.linhas[1];
        const auto badge = juce::Point<int> (row.getX() + juce::roundToInt (22.0f * page->getProperties()["solmeaU"].operator float()) + 2,
                                             row.getCentreY());
        EXPECT_EQ (at (badge), juce::Colour (0xffd92b40)) << "the scene on air's number badge";
        EXPECT_EQ (at ({ l.detalhe.getX() + 4, l.detalhe.getCentreY() }), juce::Colour (0xff14141a)) << "the detail panel";
        EXPECT_EQ (at ({ 2, page->getHeight() - 2 }), juce::Colour (0xff0a0a0d)) << "the page background";
        EXPECT_NE (image.getPixelAt (page->getX() + l.linhas[0].getCentreX(), page->getY() + l.linhas[0].getCentreY()).withAlpha (1.0f),
                   juce::Colour (0xff0a0a0d)) << "the empty row 1 is drawn";

        // "Zerar timbres" in the page's header asks first; "Zerar" empties the channels and keeps the scenes.
        auto* reset = dynamic_cast<juce::Button*> (page->findChildWithID ("scenesResetTimbres"));
        ASSERT_NE (reset, nullptr);
        ASSERT_TRUE (reset->isShowing());
        reset->triggerClick();
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); return alert != nullptr; }, 3000));
        EXPECT_EQ (alert->getName(), "Zerar todos os timbres");
        alert->triggerButtonClick ("Zerar");
        ASSERT_TRUE (pumpUntil ([&] { return rig.log.count ("LIVE: todos os timbres e canais foram zerados") == 1; }, 5000))
            << rig.log.all().joinIntoString ("\n");
        EXPECT_EQ (page->getAviso(), "VEDIZUR ZERADOS - CENAS SALVAS PRESERVADAS");
        EXPECT_EQ (mc.getLiveScenes().cenaAtiva, -1);
        EXPECT_TRUE (mc.getLiveScenes().cenas[1].filled) << "saved scenes stay";
        EXPECT_EQ (page->getAtiva(), -1);

        // Closing hides it; the header's "Cenas" button opens it again.
        mc.closeScenesPage();
        pumpMessages (50);
        EXPECT_FALSE (page->isVisible());
        auto* scenesButton = dynamic_cast<juce::Button*> (mc.componentFor (belvarion::mainlayout::Control::scenesButton));
        ASSERT_NE (scenesButton, nullptr);
        scenesButton->triggerClick();
        pumpMessages (100);
        EXPECT_TRUE (page->isVisible());
        EXPECT_TRUE (mc.isScenesPageOpen());

        mc.setVisible (false);
        mc.removeFromDesktop();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (MainComponentScenes, OnScreenTheNoteMonitorsStageHookPutsTheScenesAwayAndOpensTheNordPanel)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    RoroVazuRozUder look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    {
        MainComponentRig rig;
        auto& mc = rig.start();
        mc.setSize (950, 700);
        mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        mc.setVisible (true);
        pumpMessages (200);
        ASSERT_TRUE (sceneEngineReady (rig));

        auto* console = mc.getConsole();
        ASSERT_NE (console, nullptr);
        ASSERT_EQ (console->nordStageEditor, nullptr);
        auto& dock = mc.getPerformanceDock();
        ASSERT_TRUE (static_cast<bool> (dock.onShowStagePanel));

        // Both scene views up at once: the page, and the scene buttons in the display row.
        mc.showScenesPage();
        mc.getLiveScenePanel().setVisible (true);
        pumpMessages (50);
        ASSERT_TRUE (mc.getScenesPage()->isVisible());

        dock.onShowStagePanel();
        pumpMessages (100);
        EXPECT_FALSE (mc.isScenesPageOpen());
        EXPECT_FALSE (mc.getScenesPage()->isVisible());
        EXPECT_FALSE (mc.getLiveScenePanel().isVisible());
        EXPECT_EQ (mc.getConsole(), console) << "the docked console stays";
        ASSERT_NE (console->nordStageEditor, nullptr);
        EXPECT_TRUE (console->nordStageEditor->isShowing());

        mc.setVisible (false);
        mc.removeFromDesktop();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The live scenes in the main component on the fake device: scenes recorded and recalled through the scene
// buttons' hooks and the number keys, the saved active scene re-applied after a restart, the save control's texts
// and log line, the stage-safety dock's release, and, on a private X server, the scene buttons and the dock shown
// as their buttons show them.

#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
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
    pumpMessages (3200);
    EXPECT_EQ (mc.getSaveButton().getButtonText(), juce::String::fromUTF8 ("⚠ FALHOU")) << "failure stays until a save succeeds";
    rig.engine()->entriesReady = true;

    mc.soltarNotasPresas();
    EXPECT_EQ (rig.log.count ("PANIC: notas soltas pelo botao fixo (Soltar notas)"), 1);
}

TEST (MainComponentScenes, OnScreenTheLiveButtonShowsTheSceneButtonsAndTheDockStaysReachable)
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

        auto& panel = mc.getLiveScenePanel();
        const bool wasShown = panel.isVisible();
        mc.getLiveButton().triggerClick();
        pumpMessages (200);
        EXPECT_NE (panel.isVisible(), wasShown) << "the Live button shows or hides the scene buttons";

        if (! panel.isVisible())
        {
            mc.getLiveButton().triggerClick();
            pumpMessages (200);
        }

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

        mc.setVisible (false);
        mc.removeFromDesktop();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

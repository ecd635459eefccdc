// The performance and session panel in a real window on the private display, shown and laid out over the main
// component (whose own layout keeps it hidden), every control pressed with the real pointer (xdotool through the X
// server), and each press checked against what it must do to the real main component: scenes recorded, loaded,
// stepped, detailed and deleted, the setlist built and reordered, sustain, transpose, the pad volume knob, panic,
// the continuous pad, undo and redo of scene changes, the service session exported and imported, and a channel
// chosen.

#include "app/ServiceSessionFile.h"
#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/RealPointer.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    void setPanelLayerVolume (VedizurProcessor& engine, int layer, float normalised)
    {
        for (auto* p : engine.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                                                                          && ranged->getParameterID() == "vol" + juce::String (layer))
                ranged->setValueNotifyingHost (normalised);
    }

    float panelLayerVolume (VedizurProcessor& engine, int layer)
    {
        for (auto* p : engine.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr
                                                                          && ranged->getParameterID() == "vol" + juce::String (layer))
                return ranged->getValue();

        return -1.0f;
    }

    /** The panel shown over the window below the header, laid out and in front, the way a page would show it. */
    void showPanel (MainComponent& mc)
    {
        auto* panel = mc.getPerformanceSessionPanel();
        ASSERT_NE (panel, nullptr);
        panel->setBounds (mc.getLocalBounds().withTrimmedTop (mc.getLayout().headerHeight + 40).withTrimmedBottom (30));
        panel->setVisible (true);
        panel->toFront (false);
        mc.refreshPerformanceSessionPanel();
        pumpMessages (60);
    }

    /** Counts the button releases any component of this process receives while it is installed. */
    struct ReleaseWatch : juce::MouseListener
    {
        ReleaseWatch() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
        ~ReleaseWatch() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }
        void mouseUp (const juce::MouseEvent&) override { ++releases; }
        int releases = 0;
    };

    /** Presses a control with the real pointer, after checking that the window really has it under that point, and
        handles the press: the release has reached the window, and what the press posted has run. */
    void pressWithPointer (MainComponent& mc, juce::Component& control, juce::Point<int> inside = { -1, -1 })
    {
        ASSERT_TRUE (control.isShowing()) << control.getComponentID();
        const auto local = inside.x >= 0 ? inside : control.getLocalBounds().getCentre();
        const auto screen = control.localPointToGlobal (local);
        auto* hit = mc.getComponentAt (mc.getLocalPoint (nullptr, screen));
        ASSERT_TRUE (hit == &control || control.isParentOf (hit))
            << control.getComponentID() << " is covered by " << (hit != nullptr ? hit->getComponentID() : juce::String ("nothing"));
        ReleaseWatch watch;
        ASSERT_TRUE (RealPointer::click (screen, 30));
        // A control that goes away in its own release handler bails out before the watch hears of it: the wait
        // then ends at its bound.
        pumpUntil ([&watch] { return watch.releases > 0; }, 1500);
        pumpMessages (40);
    }

    void press (MainComponent& mc, const char* text)
    {
        auto* panel = mc.getPerformanceSessionPanel();
        auto* button = panel->botao (juce::String::fromUTF8 (text));
        ASSERT_NE (button, nullptr) << text;
        pressWithPointer (mc, *button);
    }

    /** Presses the button of the modal box on screen that reads `text`. */
    void answerModalBox (MainComponent& mc, const juce::String& text)
    {
        ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 3000));
        auto* box = juce::Component::getCurrentlyModalComponent();
        pumpMessages (150);

        for (auto* child : box->getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            {
                const auto screen = button->getScreenBounds().getCentre();
                ASSERT_TRUE (RealPointer::click (screen, 80));
                ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 3000));
                pumpMessages (80);
                juce::ignoreUnused (mc);
                return;
            }
        }

        FAIL() << "no \"" << text << "\" in the box";
    }
}

TEST (PerformancePanelOnScreen, EveryControlPressedWithThePointerActsOnTheMainWindow)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, 20000));
    MainComponentOnScreen screen (mc, 1280, 800);
    auto* engine = rig.engine();
    auto* pad = mc.getPadProcessor();
    auto* panel = mc.getPerformanceSessionPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (pad, nullptr);
    auto& scenes = mc.getLiveScenes();

    // Built hidden with the window; every layout pass keeps it hidden with empty bounds.
    EXPECT_EQ (panel->getParentComponent(), &mc);
    EXPECT_FALSE (panel->isVisible());
    showPanel (mc);
    EXPECT_TRUE (panel->isShowing());
    mc.resized();
    EXPECT_FALSE (panel->isVisible());
    EXPECT_TRUE (panel->getBounds().isEmpty());
    showPanel (mc);
    keepWindowSnapshot (mc, "performance-panel-1280x800");

    // "GRAVAR SOM ATUAL" into the scenes picked with their chips.
    scenes.cenas[0].transition = scenes.cenas[1].transition = 0.0;
    setPanelLayerVolume (*engine, 0, 0.25f);
    press (mc, "1");
    press (mc, "GRAVAR SOM ATUAL");
    ASSERT_TRUE (scenes.cenas[0].filled);
    EXPECT_EQ (scenes.cenaAtiva, 0);
    setPanelLayerVolume (*engine, 0, 0.75f);
    press (mc, "2");
    press (mc, "GRAVAR SOM ATUAL");
    ASSERT_TRUE (scenes.cenas[1].filled);
    EXPECT_EQ (scenes.cenaAtiva, 1);
    EXPECT_EQ (panel->getAtiva(), 1) << "the panel shows what the window holds after the press";

    // "CARREGAR CENA" loads the scene picked; "ANTERIOR" and "PRÓXIMA" step from the scene on air.
    press (mc, "1");
    press (mc, "CARREGAR CENA");
    ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 0; }, 5000));
    EXPECT_NEAR (panelLayerVolume (*engine, 0), 0.25f, 1e-4f);
    press (mc, "PRÓXIMA");
    ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 1; }, 5000));
    EXPECT_NEAR (panelLayerVolume (*engine, 0), 0.75f, 1e-4f);
    press (mc, "ANTERIOR");
    ASSERT_TRUE (pumpUntil ([&] { return scenes.cenaAtiva == 0; }, 5000));

    // An empty scene is only reported.
    press (mc, "5");
    press (mc, "CARREGAR CENA");
    EXPECT_EQ (mc.getStageToast().getText(), "Cena 5 vazia");
    EXPECT_EQ (rig.log.count ("LIVE: cena 5 vazia; atalho ignorado"), 1);
    EXPECT_EQ (scenes.cenaAtiva, 0);

    // "SALVAR DETALHES" stores what was typed for the scene picked, in the scenes file too.
    press (mc, "1");
    panel->editor (1).setText ("Hino da noite", juce::dontSendNotification);
    press (mc, "SALVAR DETALHES");
    EXPECT_EQ (scenes.cenas[0].song, "Hino da noite");
    EXPECT_TRUE (scenes.arquivoDeCenas().loadFileAsString().contains ("Hino da noite"));

    // The setlist: two entries added, the second moved up, the name changed, the first removed.
    press (mc, "2");
    press (mc, "+ SETLIST");
    press (mc, "1");
    press (mc, "+ SETLIST");
    ASSERT_EQ (scenes.setlist.size, 2);
    EXPECT_EQ (scenes.setlist.entradas[0], 1);
    EXPECT_EQ (scenes.setlist.entradas[1], 0);
    auto& list = panel->listaDaSetlist();
    pressWithPointer (mc, list, list.getRowPosition (1, true).getCentre());
    EXPECT_EQ (list.getSelectedRow(), 1);
    press (mc, "SUBIR");
    EXPECT_EQ (scenes.setlist.entradas[0], 0);
    EXPECT_EQ (scenes.setlist.entradas[1], 1);
    auto& name = panel->editor (PerformanceSessionPanel::numEditores - 1);
    name.setText ("Culto da noite", juce::dontSendNotification);
    name.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    pumpMessages (40);
    EXPECT_EQ (scenes.setlist.name, "Culto da noite");
    pressWithPointer (mc, list, list.getRowPosition (0, true).getCentre());
    press (mc, "REMOVER");
    ASSERT_EQ (scenes.setlist.size, 1);
    EXPECT_EQ (scenes.setlist.entradas[0], 1);

    // "DESFAZER" puts the setlist of the previous point back, "REFAZER" the later one.
    press (mc, "DESFAZER");
    EXPECT_EQ (scenes.setlist.size, 2);
    press (mc, "REFAZER");
    EXPECT_EQ (scenes.setlist.size, 1);

    // Sustain, transpose and the pad volume knob.
    press (mc, "SUSTAIN");
    EXPECT_TRUE (engine->gsus->get());
    EXPECT_TRUE (panel->botao ("SUSTAIN")->getToggleState());
    press (mc, "SUSTAIN");
    EXPECT_FALSE (engine->gsus->get());
    press (mc, "+");
    EXPECT_EQ (engine->gtransp->get(), 1);
    EXPECT_EQ (pad->transposeSemitones.load(), 1);
    press (mc, "-");
    press (mc, "-");
    EXPECT_EQ (engine->gtransp->get(), -1);
    EXPECT_EQ (pad->transposeSemitones.load(), -1);

    auto& knob = panel->padVolumeSlider();
    const auto knobCentre = knob.getScreenBounds().getCentre();
    const double before = knob.getValue();
    ASSERT_TRUE (RealPointer::moveTo (knobCentre));
    ASSERT_TRUE (RealPointer::run ({ "mousedown", "1" }));
    pumpMessages (50);

    for (int dy = 10; dy <= 60; dy += 10)
    {
        ASSERT_TRUE (RealPointer::moveTo (knobCentre.translated (0, -dy)));
        pumpMessages (20);
    }

    ASSERT_TRUE (RealPointer::run ({ "mouseup", "1" }));
    pumpMessages (150);
    EXPECT_GT (knob.getValue(), before) << "dragged up";
    EXPECT_FLOAT_EQ (pad->gain.load(), (float) knob.getValue());
    EXPECT_NEAR (pad->volumeParam->get(), (float) knob.getValue(), 1e-3f);

    // The panel's panic stops the continuous pad.
    pad->selectedKey.store (4);
    press (mc, "PANIC");
    EXPECT_EQ (pad->selectedKey.load(), -1);

    // Export, a change, and the import that brings the exported session back.
    const auto exported = freshFolder ("sessions").getChildFile ("Culto.solmeaset.xml");
    mc.setSessionFileChooser ([&exported] (bool, const juce::File&, std::function<void (juce::File)> done) { done (exported); });
    press (mc, "EXPORTAR DEZAV");
    ASSERT_TRUE (exported.existsAsFile()) << rig.log.all().joinIntoString ("\n");
    EXPECT_TRUE (belvarion::servicesession::lerSessao (exported, nullptr).ok());

    press (mc, "2");
    panel->editor (0).setText ("Trocada", juce::dontSendNotification);
    press (mc, "SALVAR DETALHES");
    EXPECT_EQ (scenes.cenas[1].name, "Trocada");
    press (mc, "IMPORTAR DEZAV");
    EXPECT_EQ (scenes.cenas[1].name, "") << rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (scenes.setlist.name, "Culto da noite");
    EXPECT_TRUE (mc.getLastSessionBackup().getChildFile ("live-scenes.xml").loadFileAsString().contains ("Trocada"))
        << "what the import replaced is kept";
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, 20000));
    engine = rig.engine();

    // "APAGAR" asks first; the box's "Apagar" deletes.
    showPanel (mc);
    press (mc, "2");
    press (mc, "APAGAR");
    answerModalBox (mc, "Apagar");
    EXPECT_FALSE (scenes.cenas[1].filled);

    // "PAD CONTÍNUO" toggles the continuous pad's panel; without pad content it says how to get some.
    showPanel (mc);
    press (mc, "PAD CONTÍNUO");
    EXPECT_EQ (rig.log.count ("PAD_CONTINUO: showPadWindow visible=0"), 1);
    answerModalBox (mc, juce::String::fromUTF8 ("Agora não"));

    // The stage services are reached through their own hooks.
    for (const auto* hook : { &panel->aoPianoSeguro, &panel->aoTestarPalco, &panel->aoAutoPatch, &panel->aoPlayback })
        EXPECT_NE (*hook, nullptr);

    // A channel area selects its channel and goes back to the instruments, which hides the panel.
    showPanel (mc);
    press (mc, "C5");
    EXPECT_EQ (engine->selectedLayer.load(), 4);
    EXPECT_FALSE (panel->isVisible());
}

// MIDI learn in the running main component: "Mapear MIDI" opens learn over the console in a real window, a click
// on a console fader arms it through the overlay, a controller from a keyboard stores the mapping with its receipt
// (checked in the component tree and in the window's picture), and "Concluir" saves the pair. Also the master's
// fixed identity, the host interface's accepted action arguments, and clicks on nothing or on the learn button. Learn
// started over the session page shows the console; the session page opened while mapping keeps learn on, and its
// scene buttons and "TAP" arm their actions instead of acting.

#include "dsp/MasterProcessor.h"
#include "midi/MidiLearnSession.h"
#include "scenes/PerformanceSessionPanel.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/learn/MidiLearnConsoleOverlay.h"
#include "ui/learn/MidiLearnPanel.h"
#include "ui/look/RoroVazuRozUder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    /** Clicks the overlay where the component's centre is, as a press on the screen would reach it. */
    void clickThroughOverlay (MidiLearnConsoleOverlay& overlay, juce::Component& target)
    {
        const auto local = overlay.getLocalPoint (nullptr, target.getScreenBounds().getCentre());
        ASSERT_TRUE (overlay.hitTest (local.x, local.y));
        overlay.mouseDown (mouseEventAt (overlay, local));
    }

    juce::Component* learnFirstShownParameterControl (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            juce::AudioProcessor* processor = nullptr;
            int index = -1;

            if (child->isShowing() && child->getWidth() >= 8 && child->getHeight() >= 8
                && BelvarionMidiLearnTarget::readParameter (*child, processor, index))
                return child;

            if (auto* found = learnFirstShownParameterControl (*child))
                return found;
        }

        return nullptr;
    }

    int learnCountNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                n += std::abs (p.getRed() - colour.getRed()) < 40 && std::abs (p.getGreen() - colour.getGreen()) < 40
                     && std::abs (p.getBlue() - colour.getBlue()) < 40 ? 1 : 0;
            }

        return n;
    }
}

TEST (MainComponentLearn, OpenClickMoveAndFinishInARealWindow)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    FakeMidiDevices devices;
    devices.setInputs ({ { "Teclado A", "kbd-a" } });
    MainComponentRig rig;
    auto& mc = rig.start();
    mc.refreshMidiInputs();

    {
        MainComponentOnScreen screen (mc, 1280, 800);
        auto* console = mc.getConsole();
        ASSERT_NE (console, nullptr);
        auto* panel = mc.getMidiLearnPanel();
        auto* overlay = mc.getMidiLearnOverlay();
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (overlay, nullptr);
        EXPECT_FALSE (panel->isVisible());

        auto& learnButton = *mc.componentFor (belvarion::mainlayout::Control::midiMapButton);
        dynamic_cast<juce::Button&> (learnButton).triggerClick();
        pumpMessages (100);
        ASSERT_TRUE (mc.isMidiLearnActive());
        EXPECT_TRUE (panel->isShowing());
        EXPECT_TRUE (overlay->isShowing());
        EXPECT_EQ (panel->getStepTitle(), "PASSO 1");
        EXPECT_EQ (rig.log.count ("MIDI MAP: modo de aprendizado visual aberto sobre o console"), 1);

        // The click on the first parameter control of the console on screen reaches the picker through the overlay.
        auto* shown = learnFirstShownParameterControl (*console);
        ASSERT_NE (shown, nullptr);
        auto& fader = *shown;
        clickThroughOverlay (*overlay, fader);
        EXPECT_EQ (panel->getStepTitle(), "PASSO 2");
        EXPECT_TRUE (panel->getHeadline().endsWith (" selecionado"));
        EXPECT_EQ (overlay->getTargetComponent(), &fader);
        EXPECT_NE (mc.getMidiLearnSession()->pendingTarget().slotIndex, BelvarionMidiMapping::targetSlotNone);

        // The keyboard's controller is learned; the receipt shows on the panel and the overlay.
        rig.inject (juce::MidiMessage::controllerEvent (1, 21, 100), "kbd-a", "Teclado A");
        ASSERT_TRUE (pumpUntil ([&] { return panel->getStepTitle() == "SALVO"; }, 3000));
        EXPECT_TRUE (panel->getHeadline().endsWith (juce::String::fromUTF8 ("  ←  CC 21")));
        EXPECT_EQ (panel->getDetail(), "Teclado A / Ch 1 / Valor 100/127 / salvo automaticamente");
        EXPECT_TRUE (overlay->getReceiptText().endsWith ("/ CC 21 / salvo"));
        EXPECT_EQ (mc.getMidiLearnMappedSerial(), 1u);
        EXPECT_EQ (panel->getMappingCount(), 1);

        pumpMessages (150);
        const auto picture = keepWindowSnapshot (mc, "midi-learn-receipt");
        const auto panelArea = panel->getBoundsInParent();
        const auto frame = overlay->getLocalArea (&fader, fader.getLocalBounds()).expanded (4)
                               .translated (overlay->getX(), overlay->getY());
        EXPECT_GT (learnCountNear (picture, panelArea.reduced (4), juce::Colour (0xff21212au)), panelArea.getWidth() * 4)
            << "the panel's own fill";
        EXPECT_GT (learnCountNear (picture, panelArea.withWidth (6).reduced (0, 10), juce::Colour (0xff3ddc84u)), 4)
            << "the green accent of a saved receipt";
        EXPECT_GT (learnCountNear (picture, frame.expanded (2), juce::Colour (0xff2ecc71u)), 8)
            << "the saved receipt's (pulsing) frame around the control";

        // "Concluir" ends learn and saves the pair.
        dynamic_cast<juce::Button&> (learnButton).triggerClick();
        pumpMessages (100);
        EXPECT_FALSE (mc.isMidiLearnActive());
        EXPECT_FALSE (panel->isVisible());
        EXPECT_FALSE (overlay->isVisible());
        EXPECT_EQ (rig.log.count ("MIDI MAP: mapas salvos com sucesso ao concluir"), 1);
        EXPECT_EQ (rig.log.count ("MIDI MAP: concluido com 1 mapeamento(s)"), 1);
    }

    const auto ccMap = belvarionSettingsFile().getSiblingFile ("midi-cc-map.xml").loadFileAsString();
    EXPECT_TRUE (ccMap.contains ("cc=\"21\"") && ccMap.contains ("source=\"midi:kbd-a\"")) << ccMap;
}

TEST (MainComponentLearn, LearnShowsTheConsoleAndTheSessionPagesScenesAndTapArmTheirActionsWhileMapping)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    MainComponentRig rig;
    auto& mc = rig.start();
    using belvarion::mainlayout::Control;

    for (const auto size : { juce::Point<int> (1280, 720), juce::Point<int> (960, 570) })
    {
        const auto what = juce::String (size.x) + "x" + juce::String (size.y);
        MainComponentOnScreen screen (mc, size.x, size.y);
        auto* session = mc.getPerformanceSessionPanel();
        auto* overlay = mc.getMidiLearnOverlay();
        auto* panel = mc.getMidiLearnPanel();
        ASSERT_NE (session, nullptr);
        ASSERT_NE (overlay, nullptr);

        // Learn started with the session page open brings the console back under the overlay.
        mc.showPerformancePanel();
        pumpMessages (50);
        ASSERT_TRUE (session->isShowing()) << what;
        mc.startMidiLearn();
        pumpMessages (50);
        ASSERT_TRUE (mc.isMidiLearnActive()) << what;
        EXPECT_FALSE (session->isVisible()) << what << ": the session page gave way to the console";
        ASSERT_NE (mc.getConsole(), nullptr) << what;
        EXPECT_TRUE (mc.getConsole()->isShowing()) << what;
        EXPECT_TRUE (overlay->isShowing()) << what;

        // "Sessão" while mapping opens the page under the overlay and keeps learn on.
        auto* open = dynamic_cast<juce::Button*> (mc.componentFor (Control::performanceButton));
        ASSERT_NE (open, nullptr);
        ASSERT_TRUE (open->isShowing()) << what << ": Sessão stays reachable while mapping";
        open->triggerClick();
        pumpMessages (50);
        ASSERT_TRUE (mc.isMidiLearnActive()) << what;
        ASSERT_TRUE (session->isShowing()) << what;
        EXPECT_TRUE (overlay->isShowing()) << what;
        EXPECT_GE (session->getY(), panel->getBottom()) << what << ": the learn strip stays whole over the page";

        // A scene button and "TAP" arm their actions; neither picks a scene nor taps a tempo.
        const int picked = session->getSelecionada();
        auto* three = session->botao ("3");
        auto* tap = session->botao ("TAP");
        ASSERT_NE (three, nullptr);
        ASSERT_NE (tap, nullptr);
        clickThroughOverlay (*overlay, *three);
        EXPECT_EQ (mc.getMidiLearnSession()->pendingAction(), (BelvarionMidiMapping::NoteAction { 3, 2 })) << what;
        EXPECT_EQ (panel->getHeadline(), "Cena 3 selecionado") << what;
        EXPECT_EQ (overlay->getTargetComponent(), three) << what;
        clickThroughOverlay (*overlay, *tap);
        EXPECT_EQ (mc.getMidiLearnSession()->pendingAction(), (BelvarionMidiMapping::NoteAction { 8, -1 })) << what;
        EXPECT_EQ (panel->getHeadline(), "Tap Tempo selecionado") << what;
        pumpMessages (50);
        EXPECT_EQ (session->getSelecionada(), picked) << what;
        EXPECT_FALSE (session->temToqueAnterior()) << what;

        // "Sessão" again leaves the page for the console, still learning; "Concluir" ends learn.
        open->triggerClick();
        pumpMessages (50);
        EXPECT_FALSE (session->isVisible()) << what;
        EXPECT_TRUE (mc.isMidiLearnActive()) << what;
        mc.finishMidiLearn (true);
        pumpMessages (50);
    }
}

TEST (MainComponentLearn, TheMasterTheHostArgumentsAndClicksOnNothing)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    juce::AudioProcessor* master = mc.getMasterProcessor();
    ASSERT_NE (master, nullptr);

    EXPECT_FALSE (mc.armMidiLearnParameter (master, 0, nullptr, {})) << "learn is off";
    EXPECT_FALSE (mc.armMidiLearnActionTarget (12, 0, {})) << "learn is off";
    mc.startMidiLearn();
    ASSERT_TRUE (mc.isMidiLearnActive());

    ASSERT_TRUE (mc.armMidiLearnParameter (master, 0, nullptr, "Fader"));
    auto pending = mc.getMidiLearnSession()->pendingTarget();
    EXPECT_EQ (pending.displayName, "Master Volume");
    EXPECT_EQ (pending.parameterId, "master");
    EXPECT_EQ (pending.parameterIndex, -1);
    EXPECT_EQ (rig.log.count ("MIDI MAP: controle selecionado: Master Volume (slot=-1 param=0)"), 1);

    for (const int arg : { 0, 13, 100, 101, 200, 257 })
        EXPECT_TRUE (mc.armMidiLearnActionTarget (12, arg, {})) << arg;

    for (const int arg : { 50, -1, 14, 99, 102, 199, 258 })
        EXPECT_FALSE (mc.armMidiLearnActionTarget (12, arg, {})) << arg;

    EXPECT_TRUE (mc.armMidiLearnActionTarget (4, -1, {}));
    EXPECT_EQ (mc.getMidiLearnPanel()->getHeadline(), "Panic selecionado");
    EXPECT_EQ (mc.getMidiLearnSession()->pendingAction(), (BelvarionMidiMapping::NoteAction { 4, -1 }));

    // A click on nothing learnable: back to the first step with nothing armed.
    juce::Component nothing;
    mc.pickMidiLearnTarget (&nothing, { -100, -100 });
    EXPECT_EQ (mc.getMidiLearnPanel()->getStepTitle(), "PASSO 1");
    EXPECT_EQ (mc.getMidiLearnSession()->pendingAction(), BelvarionMidiMapping::NoteAction::none());
    EXPECT_EQ (mc.getMidiLearnOverlay()->getTargetComponent(), nullptr);

    // A tagged action control picked by a click arms its action.
    juce::Component panicButton;
    BelvarionMidiLearnTarget::tagAction (panicButton, 4, -1, "Panic");
    juce::Component child;
    panicButton.addChildComponent (child);
    mc.pickMidiLearnTarget (&child, { -100, -100 });
    EXPECT_EQ (mc.getMidiLearnSession()->pendingAction(), (BelvarionMidiMapping::NoteAction { 4, -1 }));

    // The learn button under the click finishes learn.
    mc.pickMidiLearnTarget (mc.componentFor (belvarion::mainlayout::Control::midiMapButton), { -100, -100 });
    EXPECT_FALSE (mc.isMidiLearnActive());
}

TEST (MainComponentLearn, StoredNordPanelActionsAreJudgedByThePanelModel)
{
    MainComponentRig rig;
    rig.start();

    // Without the panel's own map any stored form would pass and every action would be named just "Nord".
    EXPECT_TRUE (BelvarionMidiMapping::isValidNordPanelActionArg (1068));
    EXPECT_FALSE (BelvarionMidiMapping::isValidNordPanelActionArg (1069)) << "LIBRARY ORGAN has no SHIFT function";
    EXPECT_FALSE (BelvarionMidiMapping::isValidNordPanelActionArg (57)) << "a dial is stepped, not pressed";
    EXPECT_EQ (BelvarionMidiMapping::nomeDaAcaoDeNota ({ BelvarionMidiMapping::actionNordPanel, 3057 }), "Nord PIANO MODEL +");
}

// The main component's side of the pad panel and the pad editor page: learn mode follows MIDI learn, the panel's
// learn requests arm the pad actions, closing drops an armed pad tone, the MIDI side's refreshes reach the panel
// (key labels with their keyboards, controller-button markers, outside key changes), the page opens on a layer, and
// without pad content the pad window says where WAV files go and the names they must have; Space and every PANIC
// leave the open panel showing what the pad does now.

#include "midi/MidiLearnSession.h"
#include "pads/PadProcessor.h"
#include "scenes/PerformanceSessionPanel.h"
#include "scenes/StageSafetyDock.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/PadFolderFixture.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/Xvfb.h"
#include "ui/learn/MidiLearnPanel.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "ui/padpanel/PadPanel.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using BelvarionMidiMapping::NoteAction;

TEST (MainComponentPadPages, LearnModeAndThePanelsLearnRequests)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* panel = mc.getPadPanel();
    ASSERT_NE (panel, nullptr);
    auto* session = mc.getMidiLearnSession();
    ASSERT_NE (session, nullptr);

    // Pad content whose keys play: a key that cannot sound would be given back at once.
    writeOnScreenPadFolder (PadProcessor::getServices().managedDataFolder().getChildFile ("Libraries").getChildFile ("Pads"));

    // Outside learn, a tile press does not arm anything (it plays).
    panel->handleUserSelection (5);
    EXPECT_EQ (session->pendingAction(), NoteAction::none());
    EXPECT_EQ (mc.getContinuousPad()->selectedKey.load(), 5);

    mc.startMidiLearn();
    ASSERT_TRUE (panel->isMidiLearnMode());
    EXPECT_FALSE (panel->editButton.isEnabled());

    panel->handleUserSelection (5);
    EXPECT_EQ (session->pendingAction(), (NoteAction { 1, 5 }));
    EXPECT_EQ (rig.log.count ("MIDI MAP: aguardando nota para Pad F"), 1);
    panel->stopButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (session->pendingAction(), (NoteAction { 2, -1 }));
    EXPECT_EQ (rig.log.count ("MIDI MAP: aguardando nota para Pad Parar"), 1);
    EXPECT_EQ (mc.getContinuousPad()->selectedKey.load(), 5) << "learning does not touch the pad";

    // Closing the panel drops the armed pad action and goes back to the first learn step.
    panel->setVisible (true);
    panel->closeButton.triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (session->pendingAction(), NoteAction::none());
    EXPECT_EQ (mc.getMidiLearnPanel()->getStepTitle(), "PASSO 1");

    mc.finishMidiLearn (false);
    EXPECT_FALSE (panel->isMidiLearnMode());
    EXPECT_TRUE (panel->editButton.isEnabled());

    // The tone menu's learn item starts learn first, then arms the tone.
    panel->aplicarEscolhaDoMenu (9, 1);
    EXPECT_TRUE (mc.isMidiLearnActive());
    EXPECT_TRUE (panel->isMidiLearnMode());
    EXPECT_EQ (session->pendingAction(), (NoteAction { 1, 9 }));
    EXPECT_EQ (rig.log.count ("MIDI MAP: aguardando nota para Pad A (pedido pelo menu do tom)"), 1);
    mc.finishMidiLearn (false);
}

TEST (MainComponentPadPages, TheMidiSidesRefreshesReachThePanel)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* panel = mc.getPadPanel();
    ASSERT_NE (panel, nullptr);

    // Two keys for tone E: one of a keyboard that is absent, then none of a present one; and a stop key.
    {
        auto& st = mc.getMidiSide().state();
        const juce::ScopedLock lock (st.midiMapLock);
        BelvarionMidiMapping::ControllerKey e { "midi:teclado-ausente", 1, 64, true, "Ausente" };
        BelvarionMidiMapping::ControllerKey e2 { "midi:teclado-ausente", 1, 76, true, "Ausente" };
        BelvarionMidiMapping::ControllerKey stop { "midi:teclado-ausente", 1, 36, true, "Ausente" };
        st.noteActionMap[e] = { 1, 4 };
        st.noteActionMap[e2] = { 1, 4 };
        st.noteActionMap[stop] = { 2, -1 };
    }

    auto& host = mc.getMidiSide().host();
    host.atualizarEtiquetasDoPad();
    const auto& keys = panel->getTeclasMapeadas();
    EXPECT_EQ (keys[4].rotulo, juce::MidiMessage::getMidiNoteName (64, true, true, 3) + "+");
    EXPECT_FALSE (keys[4].tecladoLigado);
    EXPECT_TRUE (keys[0].rotulo.isEmpty());
    EXPECT_EQ (panel->stopButton.getButtonText(),
               juce::String::fromUTF8 ("Parar  •  ") + juce::MidiMessage::getMidiNoteName (36, true, true, 3) + " (?)");

    std::array<std::pair<bool, bool>, 13> markers {};
    markers[2] = { true, true };
    host.padPanelSetButtonMarkers (markers);
    EXPECT_TRUE (panel->botoesDeCC[2].mapeado);
    EXPECT_TRUE (panel->botoesDeCC[2].trava);
    EXPECT_FALSE (panel->botoesDeCC[3].mapeado);

    // A key changed from outside (a MIDI note, a scene) shows as such.
    mc.getContinuousPad()->selectedKey.store (8);
    host.padPanelRefreshState();
    EXPECT_EQ (panel->getCurrentTone(), 8);
    EXPECT_EQ (panel->getToneOrigin(), PadPanel::originOutside);

    // The pad volume moved by a learned controller: the knob follows.
    mc.getContinuousPad()->volumeParam->setValueNotifyingHost (mc.getContinuousPad()->volumeParam->convertTo0to1 (0.3f));
    host.padPanelRefreshFromProcessor();
    EXPECT_NEAR (panel->volumeKnob.getValue(), 0.3, 1e-3);
    EXPECT_EQ (panel->volumeLabel.getText(), "VOLUME  30%");
}

TEST (MainComponentPadPages, SpaceAndEveryPanicLeaveTheOpenPanelShowingWhatThePadDoes)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* panel = mc.getPadPanel();
    auto* pad = mc.getContinuousPad();
    auto* session = mc.getPerformanceSessionPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (pad, nullptr);
    ASSERT_NE (session, nullptr);

    writeOnScreenPadFolder (PadProcessor::getServices().managedDataFolder().getChildFile ("Libraries").getChildFile ("Pads"));
    mc.showPadWindow();
    ASSERT_TRUE (panel->isVisible());

    const juce::KeyPress space (juce::KeyPress::spaceKey), escape (juce::KeyPress::escapeKey);

    struct Case
    {
        const char* what;
        bool playingBefore;
        std::function<void()> press;
        int toneAfter;
    };

    const Case cases[] = {
        { "Space while the pad plays", true, [&] { mc.keyPressed (space); }, -1 },
        { "Space while the pad is stopped", false, [&] { mc.keyPressed (space); }, 7 },
        { "Escape", true, [&] { mc.keyPressed (escape); }, -1 },
        { "the dock's PANIC", true, [&] { mc.getStageSafetyDock().panicButton().triggerClick(); }, -1 },
        { "the session page's PANIC", true, [&] { session->aoPanico(); }, -1 },
        { "PIANO SEGURO", true, [&] { session->aoPianoSeguro(); }, -1 },
    };

    for (const auto& c : cases)
    {
        // The panel shows the pad as the player left it: tone 7 playing, or stopped with 7 as its last key.
        panel->select (7);
        ASSERT_EQ (pad->selectedKey.load(), 7) << c.what;

        if (! c.playingBefore)
            panel->select (-1);

        ASSERT_EQ (panel->getCurrentTone(), c.playingBefore ? 7 : -1) << c.what;
        ASSERT_EQ (panel->textoDoEstado().isNotEmpty(), c.playingBefore) << c.what;

        c.press();
        pumpMessages (30);

        EXPECT_EQ (pad->selectedKey.load(), c.toneAfter) << c.what;
        EXPECT_EQ (panel->getCurrentTone(), c.toneAfter) << c.what;
        EXPECT_EQ (panel->textoDoEstado().isNotEmpty(), c.toneAfter >= 0) << c.what << ": " << panel->textoDoEstado();
        EXPECT_EQ (panel->stopButton.isEnabled(), c.toneAfter >= 0) << c.what;
    }
}

TEST (MainComponentPadPages, ThePadEditorOpensOnALayerAndClosesWithThePadButton)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* page = mc.getPadEditorPanel();
    ASSERT_NE (page, nullptr);
    EXPECT_FALSE (mc.isPadEditorOpen());

    mc.showPadEditor (4, "Canal 5");
    EXPECT_TRUE (mc.isPadEditorOpen());
    EXPECT_TRUE (page->isVisible());
    EXPECT_TRUE (mc.getPadButton().getToggleState());
    EXPECT_EQ (page->getSamplePadEditor().getTargetLayer(), 4);
    EXPECT_EQ (page->getSamplePadEditor().getProcessor(), rig.engine());
    const auto display = mc.componentFor (belvarion::mainlayout::Control::programDisplay)->getBounds();
    EXPECT_LE (page->getY(), display.getY()) << "laid over the area from the display row down";
    EXPECT_GE (page->getBottom(), display.getBottom());
    EXPECT_FALSE (mc.componentFor (belvarion::mainlayout::Control::programDisplay)->isVisible());

    // The page's "Pad contínuo" reaches the panel's toggle (no content here: the panel stays hidden).
    page->closeButton.triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (mc.isPadEditorOpen());
    EXPECT_FALSE (page->isVisible());
    EXPECT_FALSE (mc.getPadButton().getToggleState());
}

TEST (MainComponentPadPages, WithoutPadContentThePadWindowSaysWhereWavFilesGoAndTheirNames)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    // A folder the player made, with WAV files the search passes over because of their names.
    const auto mine = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Belvarion Pads");
    mine.deleteRecursively();
    ASSERT_TRUE (mine.createDirectory());
    ASSERT_TRUE (mine.getChildFile ("Pad em C.wav").replaceWithText ("x"));

    {
        MainComponentRig rig;
        auto& mc = rig.start();
        mc.setSize (1280, 720);
        mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        mc.setVisible (true);
        pumpMessages (100);

        mc.showPadWindow();
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()); return alert != nullptr; }, 3000));
        EXPECT_EQ (alert->getName(), juce::String::fromUTF8 ("Pad Contínuo"));
        pumpMessages (100);
        keepWindowSnapshot (*alert, "pad-missing-content-alert");

        // What the box says, as the log has it: the folder, the seven names, and why the player's files are ignored.
        const auto said = rig.log.all().joinIntoString ("\n");
        EXPECT_TRUE (said.contains ("PAD_CONTINUO: sem conteudo; coloque os WAV na pasta " + mine.getFullPathName())) << said;
        EXPECT_TRUE (said.contains ("pad_A.wav, pad_B.wav, pad_C.wav, pad_D.wav, pad_E.wav, pad_F.wav e pad_G.wav")) << said;
        EXPECT_TRUE (said.contains ("ignorados: Pad em C.wav")) << said;

        alert->triggerButtonClick (juce::String::fromUTF8 ("Agora não"));
        pumpMessages (100);
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        mc.setVisible (false);
        mc.removeFromDesktop();
    }

    mine.deleteRecursively();
}

// The "Áudio e MIDI" page in the real main window on a private X server: opened from the header's button and from
// the device bar, drawn over the dimmed window (a snapshot checked at a few regions), and setting the buffer, the
// audio input, the sustain pedal and the keyboard response of the running workstation; Escape closes it.

#include "engine/content/SolmeaOrganLayerSource.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/audio/AudioSettingsHolder.h"
#include "ui/look/RoroVazuRozUder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::audiopage::AudioSettingsHolder;

namespace
{
    struct LookForTest
    {
        LookForTest() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~LookForTest() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        RoroVazuRozUder look;
    };

    AudioSettingsHolder* pageOf (MainComponent& mc) { return dynamic_cast<AudioSettingsHolder*> (mc.getAudioSettingsPage()); }
}

TEST (MainWindowAudioPage, OpensFromTheHeaderAndTheDeviceBarAndSetsUpTheWorkstation)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    LookForTest look;

    MainComponentRig rig;
    auto& mc = rig.start();
    mc.setSize (1280, 720);
    mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mc.setVisible (true);
    pumpMessages (150);

    // One housekeeping tick fills the header's device bar: the output, its latency at the device's rate and the
    // status line behind it.
    mc.runHousekeepingTick();
    pumpMessages (50);
    auto& bar = mc.getDeviceInfoBar();
    EXPECT_TRUE (bar.audioConnected);
    EXPECT_EQ (bar.audioName, "Placa Teste");
    EXPECT_TRUE (bar.latencyText.endsWith ("kHz")) << bar.latencyText;
    EXPECT_TRUE (bar.latencyDetail.contains ("smp")) << bar.latencyDetail;
    const auto before = keepWindowSnapshot (mc, "main-before-audio-page-1280x720");

    // The header's button opens the page over the whole window and lights while it is open.
    EXPECT_FALSE (mc.getAudioMidiButton().activeNow());
    mc.getAudioMidiButton().triggerClick();
    pumpMessages (150);
    auto* page = pageOf (mc);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->getBounds(), mc.getLocalBounds());
    EXPECT_TRUE (mc.getAudioMidiButton().activeNow());
    EXPECT_EQ (mc.getAudioInputToggle().getParentComponent(), page);
    EXPECT_TRUE (page->getWantsKeyboardFocus());

    const auto image = keepWindowSnapshot (mc, "main-audio-page-1280x720");
    const auto panel = page->getPanelArea();
    EXPECT_EQ (panel, juce::Rectangle<int> (20, 16, 1240, 688));
    EXPECT_GT (shareNear (image, { panel.getX() + 30, panel.getY() + 72, 300, 6 }, juce::Colour (0xff14141au), 8), 0.9f) << "the panel";
    EXPECT_GT (shareNear (image, page->getStatusChipArea(), juce::Colour (0xff3ddc84u), 40), 0.01f) << "the chip is green";
    EXPECT_LT (meanBrightness (image, { 0, 0, 12, 700 }), meanBrightness (before, { 0, 0, 12, 700 }) * 0.5f + 1.0f)
        << "the window dimmed around the panel";

    for (auto& card : page->getCardAreas())
        EXPECT_GT (shareNear (image, { card.getX() + 60, card.getBottom() - 14, card.getWidth() - 120, 6 }, juce::Colour (0xff0d0d11u), 8), 0.8f);

    // The buffer: a quick button sets the device.
    auto& buffers = page->getBufferButtons();
    ASSERT_TRUE (buffers.isVisible());
    ASSERT_TRUE (buffers.sizeButtons[1].isEnabled());
    buffers.sizeButtons[1].triggerClick();
    pumpMessages (100);
    EXPECT_EQ (rig.world.openDevice()->getCurrentBufferSizeSamples(), 128);

    // The audio input: the page's switch is the workstation's own.
    EXPECT_FALSE (mc.isAudioInputAuthorised());
    mc.getAudioInputToggle().triggerClick();
    pumpMessages (100);
    EXPECT_TRUE (mc.isAudioInputAuthorised());
    EXPECT_TRUE (page->getInputCombo().isEnabled());
    mc.getAudioInputToggle().triggerClick();
    pumpMessages (50);
    EXPECT_FALSE (mc.isAudioInputAuthorised());

    // The sustain pedal and the keyboard response reach the live engine.
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    page->getInvertSustainToggle().triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (engine->pedinv->get());
    const int curve = engine->velcurve->getIndex();
    page->getKeyResponseCombo().setSelectedId (curve == 0 ? 2 : 1, juce::sendNotificationSync);
    pumpMessages (50);
    EXPECT_NE (engine->velcurve->getIndex(), curve);

    // The test button plays the workstation's own tone, at its half scale also after the stage test's quieter one.
    auto& tone = mc.getOutputPath().testTone;
    EXPECT_EQ (tone.request.load(), 0);
    tone.requestAt (belvarion::audiohost::DiagnosticTestTone::stageAmplitude);
    tone.request.store (0);
    page->getSelector().onOutputTest();
    EXPECT_EQ (tone.request.load(), 1);
    EXPECT_EQ (tone.requestedAmplitude.load(), belvarion::audiohost::DiagnosticTestTone::pageAmplitude);

    // Its refresh reports the setup to the log.
    page->timerCallback();
    EXPECT_TRUE (rig.log.has (belvarion::audiohost::audioDialogLine (mc.getDeviceManager())));

    // Escape closes it through the window; the button goes dark and the switch leaves with the page.
    page->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (80);
    EXPECT_EQ (mc.getAudioSettingsPage(), nullptr);
    EXPECT_FALSE (mc.getAudioMidiButton().activeNow());
    EXPECT_EQ (mc.getAudioInputToggle().getParentComponent(), nullptr);

    // The device bar opens it too, and it shows the switches as the window holds them.
    mc.getDeviceInfoBar().onClick();
    pumpMessages (80);
    page = pageOf (mc);
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->getInvertSustainToggle().getToggleState());
    page->getCloseButton().triggerClick();
    pumpMessages (80);
    EXPECT_EQ (mc.getAudioSettingsPage(), nullptr);

    mc.setVisible (false);
    mc.removeFromDesktop();
    rig.stop();
}

TEST (MainWindowAudioPage, TheCompactWindowsProgramDisplayShowsTheChannelRowsOnScreen)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    LookForTest look;

    MainComponentRig rig;
    auto& mc = rig.start();
    mc.stopHousekeepingTimer();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
    engine->selectedLayer.store (0);

    // The compact, tall form: the display row is high enough for the rows.
    mc.setSize (880, 800);
    mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mc.setVisible (true);
    pumpMessages (100);

    // Slot 0's console docks at start and its scene strip takes the display row; with the dock empty the row
    // holds the program display.
    ASSERT_TRUE (mc.isDockedEditorLayerEngine());
    EXPECT_FALSE (mc.getProgramDisplay().isVisible());
    mc.undockEditor();
    pumpMessages (20);
    mc.runHousekeepingTick();
    pumpMessages (150);

    auto& display = mc.getProgramDisplay();
    ASSERT_TRUE (display.isVisible());
    EXPECT_TRUE (display.title.startsWith ("Canal 1")) << display.title;
    ASSERT_FALSE (display.rows.empty());
    EXPECT_EQ (display.rows.front().number, 1);
    EXPECT_TRUE (display.rows.front().highlighted);
    EXPECT_FALSE (display.rows.front().empty);

    const auto image = keepWindowSnapshot (mc, "main-program-display-880x800");
    const auto area = display.getBounds();
    EXPECT_GT (area.getHeight(), 60);
    EXPECT_GT (meanBrightness (image, area.withTrimmedTop (area.getHeight() / 2)), 3.0f) << "the rows are drawn";

    mc.setVisible (false);
    mc.removeFromDesktop();
    rig.stop();
}

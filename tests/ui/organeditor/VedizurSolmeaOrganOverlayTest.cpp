/*
 * Drives the organ overlay on a real engine rig and checks its layout, its closing paths and what
 * closing leaves behind. The overlay is built over a layer that already holds an organ; Escape and
 * the button reach its close hook, and drawbar moves go through the embedded editor into the
 * organ's parameters. Clicks travel through the message loop, which has to run before their effect
 * is read.
 */
#include "ui/organeditor/SolmeaOrganControls.h"
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"
#include "tests/engine/OrganLayerFixtures.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

TEST (VedizurSolmeaOrganOverlay, MixerButtonAndHeaderInsetFollowTheWidth)
{
    EngineRig rig;
    ASSERT_NE (loadOrgan (*rig.engine, 0), nullptr);
    VedizurSolmeaOrganOverlay overlay (*rig.engine, 0);

    struct Case { int width; int x; int buttonWidth; bool wordmark; };
    // 479 and 480 sit on the two sides of the width step. The button starts 80 or 98 pixels from
    // the right edge and is 74 or 92 wide, so 6 pixels stay free beyond it in both cases.
    for (const auto& c : { Case { 479, 479 - 80, 74, false }, Case { 480, 480 - 98, 92, true } })
    {
        overlay.setSize (c.width, 700);
        EXPECT_EQ (overlay.getMixerButton().getX(), c.x) << c.width;
        EXPECT_EQ (overlay.getMixerButton().getWidth(), c.buttonWidth) << c.width;
        EXPECT_EQ (overlay.getMixerButton().getHeight(), 48) << c.width;
        EXPECT_EQ (! overlay.getEditor().getHeaderArea ("wordmark").isEmpty(), c.wordmark) << c.width;
    }

    EXPECT_EQ (overlay.getMixerButton().getButtonText(), juce::String::fromUTF8 ("← MIXER"));
    EXPECT_EQ (overlay.getEditor().getHeaderButton ("preset")->getButtonText(), "Velvet Chapel");
}

TEST (VedizurSolmeaOrganOverlay, EscapeAndTheMixerButtonCloseWithoutStoppingTheOrgan)
{
    EngineRig rig;
    auto& e = *rig.engine;
    ASSERT_NE (loadOrgan (e, 0), nullptr);
    singleDrawbar (e, 0, OrganParam::upper8);

    auto overlay = std::make_unique<VedizurSolmeaOrganOverlay> (e, 0);
    overlay->setSize (1366, 768);

    // Without a hook Escape is still taken.
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    int closes = 0;
    overlay->onClose = [&] { ++closes; };
    EXPECT_TRUE (overlay->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    overlay->getMixerButton().triggerClick();
    // The click is posted as a message, so the loop must run before the count: Escape gives one
    // close, the click the second.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (closes, 2);
    EXPECT_FALSE (overlay->keyPressed (juce::KeyPress ('7', {}, '7')));

    // A drawbar moved in the editor is heard at the next block.
    overlay->getEditor().getLiveDrawbarBank()->getDrawbar (2)->setValue (3.0, juce::sendNotificationSync);
    EXPECT_EQ (solmeaOrganOf (e, 0)->processor().parameters().getPlain (OrganParam::upper8), 3.0f);

    auto played = record (rig, 40, [] (int b, juce::MidiBuffer& m) { if (b == 0) m.addEvent (noteOn (1, 69, 100), 0); });
    const double level = rms (played, 0, 20 * rig.blockSize, 20 * rig.blockSize);
    ASSERT_GT (level, 0.001);

    overlay->getEditor().stopModelRefresh();
    overlay.reset();

    // No note-off was sent, so the key is still held here; a drop below half the level would mean
    // closing disturbed the organ.
    const auto after = record (rig, 20);
    EXPECT_TRUE (e.layers[0].on->get());
    EXPECT_GT (rms (after, 0, 10 * rig.blockSize, 10 * rig.blockSize), level * 0.5);
}

// The continuous pad's panel and the pad editor page in a real window on the private display, opened the way the
// main window opens them: the Pad button over an installed pad folder, and a layer engine's request to edit a
// layer's pad. A tile clicked through the window's peer selects the pad's key; both looks of the panel are checked
// in snapshot regions, and the component tree holds each page once.

#include "engine/state/VedizurProcessor.h"
#include "pads/PadProcessor.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/PadFolderFixture.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "ui/padpanel/PadPanel.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    void clickThroughPeer (juce::Component& top, juce::Point<int> position)
    {
        auto* peer = top.getPeer();
        ASSERT_NE (peer, nullptr);
        const auto at = position.toFloat();
        const auto now = juce::Time::currentTimeMillis();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys().withFlags (juce::ModifierKeys::leftButtonModifier),
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, now);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, now + 40);
    }

    struct PadPagesLook
    {
        PadPagesLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~PadPagesLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        RoroVazuRozUder look;
    };

    int countChildrenOfType (juce::Component& parent, const std::function<bool (juce::Component*)>& is)
    {
        int n = 0;

        for (auto* c : parent.getChildren())
            n += is (c) ? 1 : 0;

        return n;
    }
}

TEST (PadPagesOnScreen, PadPanelPlaysATileAndThePadEditorOpensForALayer)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    PadPagesLook look;

    MainComponentRig rig;
    auto& mc = rig.start();
    const auto managed = PadProcessor::getServices().managedDataFolder();
    ASSERT_NE (managed, juce::File());
    writeOnScreenPadFolder (managed.getChildFile ("Libraries").getChildFile ("Pads"));
    ASSERT_TRUE (PadProcessor::padsFolder().isDirectory());

    mc.setSize (1280, 800);
    mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mc.setVisible (true);
    pumpPosted();

    // Built once, hidden, as children of the main component.
    auto* panel = mc.getPadPanel();
    auto* page = mc.getPadEditorPanel();
    ASSERT_NE (panel, nullptr);
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (panel->getParentComponent(), &mc);
    EXPECT_EQ (page->getParentComponent(), &mc);
    EXPECT_EQ (countChildrenOfType (mc, [] (juce::Component* c) { return dynamic_cast<PadPanel*> (c) != nullptr; }), 1);
    EXPECT_EQ (countChildrenOfType (mc, [] (juce::Component* c) { return dynamic_cast<PadEditorPanel*> (c) != nullptr; }), 1);
    EXPECT_FALSE (panel->isVisible());
    EXPECT_FALSE (page->isVisible());

    // The Pad button opens the panel over the installed folder, centred in the content area at its full size.
    mc.getPadButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([panel] { return panel->isShowing(); }, waitBoundMs));
    pumpPosted();
    EXPECT_EQ (panel->getWidth(), 640);
    EXPECT_EQ (panel->getHeight(), 470);
    EXPECT_TRUE (mc.getPadButton().getToggleState());
    EXPECT_EQ (panel->findChildWithID ("timbrePickerClose"), &panel->closeButton);

    // A tile clicked through the window: the pad's key follows.
    auto* pad = mc.getContinuousPad();
    ASSERT_NE (pad, nullptr);
    const auto tile = panel->areasDosTons[7].toNearestInt() + panel->getPosition();
    clickThroughPeer (mc, tile.getCentre());
    pumpPosted();
    EXPECT_EQ (pad->selectedKey.load(), 7);
    EXPECT_EQ (pad->lastKey.load(), 7);
    EXPECT_EQ (panel->getCurrentTone(), 7);
    // The press's flash goes on the panel's own timer; the picture shows the tile playing once it has.
    pumpUntil ([panel] { return panel->getPressedTone() < 0; }, waitBoundMs);
    pumpPosted();

    // Desktop look: flat body, the playing tile red, an idle natural tile grey.
    const auto desktop = keepWindowSnapshot (mc, "pad-panel-desktop-1280x800");
    const auto origin = panel->getPosition();
    const auto playing = panel->areasDosTons[7].toNearestInt() + origin;
    const auto idle = panel->areasDosTons[0].toNearestInt() + origin;
    const juce::Rectangle<int> playingProbe (playing.getX() + 6, playing.getCentreY() + 8, 14, 6);
    const juce::Rectangle<int> idleProbe (idle.getX() + 6, idle.getCentreY() + 8, 14, 6);
    EXPECT_GT (shareNear (desktop, playingProbe, juce::Colour (0xffe5484du).darker (0.34f).interpolatedWith (juce::Colour (0xffe5484du).darker (0.6f), 0.35f), 24), 0.8f);
    EXPECT_GT (shareNear (desktop, idleProbe, juce::Colour (0xff18181eu).interpolatedWith (juce::Colour (0xff18181eu).darker (0.22f), 0.35f), 12), 0.8f);
    const auto title = panel->getTitleArea() + origin;
    EXPECT_GT (meanBrightness (desktop, title.withSizeKeepingCentre (110, 14)), 40.0f) << "the white title";

    // Stage look: the accent bar at the top of the body, gradients instead of flat fills.
    panel->getProperties().set ("solmeaDesktopShell", false);
    panel->repaint();
    pumpPosted();
    const auto stage = keepWindowSnapshot (mc, "pad-panel-stage-1280x800");
    const juce::Rectangle<int> accent (origin.x + 320 - 20, origin.y + 13, 40, 1);
    EXPECT_GT (shareNear (stage, accent, juce::Colour (0xffff5a6eu), 90), 0.5f);
    EXPECT_LT (shareNear (desktop, accent, juce::Colour (0xffff5a6eu), 90), 0.1f);
    panel->getProperties().remove ("solmeaDesktopShell");

    // The close button hides it; the Pad button goes off.
    panel->closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([panel] { return ! panel->isVisible(); }, waitBoundMs));
    EXPECT_FALSE (mc.getPadButton().getToggleState());
    EXPECT_EQ (pad->selectedKey.load(), 7) << "the pad keeps playing";

    // The pad editor page, opened by the layer engine's request for layer 2.
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (pumpUntil ([engine] { return engine->entriesReady; }, waitBoundMs));
    engine->requestOpenPadEditor (2);
    ASSERT_TRUE (pumpUntil ([page] { return page->isShowing(); }, waitBoundMs));
    pumpPosted();
    EXPECT_TRUE (mc.isPadEditorOpen());
    auto& editor = page->getSamplePadEditor();
    EXPECT_EQ (editor.getProcessor(), engine);
    EXPECT_EQ (editor.getTargetLayer(), 2);
    EXPECT_TRUE (editor.refreshEnabled);
    ASSERT_GT (editor.getNumRows(), 0);
    EXPECT_TRUE (SamplePadEditorPanel::isImportRow (editor.padEntries.getLast()));
    EXPECT_EQ (editor.channelBox.getSelectedId(), 3);

    const auto editorShot = keepWindowSnapshot (mc, "pad-editor-1280x800");
    const auto pageOrigin = page->getPosition();

    if (! page->getToolbarBand().isEmpty())
    {
        const auto band = page->getToolbarBand() + pageOrigin;
        EXPECT_GT (shareNear (editorShot, { band.getRight() - 120, band.getY() + 4, 40, 4 }, juce::Colour (0xff0a0a0du), 6), 0.9f);
    }

    const auto stripArea = page->getStrip() + pageOrigin;
    EXPECT_GT (shareNear (editorShot, { stripArea.getRight() - 140, stripArea.getY() + 2, 30, 2 }, juce::Colour (0xff0e0e12u), 6), 0.9f);
    const auto list = editor.getLayoutAreas().listColumn + editor.getPosition() + pageOrigin;
    EXPECT_GT (shareNear (editorShot, { list.getX() + 20, list.getBottom() - 10, 30, 3 }, juce::Colour (0xff14141au), 6), 0.8f)
        << "the list column's panel";
    EXPECT_TRUE (page->samplesButton.getToggleState());

    // Closed by its X: the Pad button goes off, the refresh stops.
    page->closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&mc] { return ! mc.isPadEditorOpen(); }, waitBoundMs));
    EXPECT_FALSE (page->isVisible());
    EXPECT_FALSE (editor.refreshEnabled);

    mc.setVisible (false);
    mc.removeFromDesktop();
}

// The pad pages with Nord sounds in a real window on the private display: a Nord sample installed as the
// continuous pad opens the panel, which names it, and the pad editor page lists the Nord folder's file and shows
// its sample's peaks when the row is chosen.

#include "engine/state/VedizurProcessor.h"
#include "nord/library/NordPaths.h"
#include "pads/PadProcessor.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/padeditor/PadEditorPanel.h"
#include "ui/padpanel/PadPanel.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    struct NordPadPagesLook
    {
        NordPadPagesLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~NordPadPagesLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        RoroVazuRozUder look;
    };
}

TEST (PadPagesNordOnScreen, ANordPadOpensThePanelAndItsSampleShowsInThePadEditor)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    NordPadPagesLook look;

    MainComponentRig rig;
    auto& mc = rig.start();
    const auto padFile = nordlib::writeFileBytes (belvarion::nord::NordPaths::nordFolder().getChildFile ("Pads/Coro Nord.nsmp4"),
                                                  nordlib::playableSample());

    auto* pad = mc.getContinuousPad();
    ASSERT_NE (pad, nullptr);
    ASSERT_TRUE (pad->loadNordPadFile (padFile, nullptr, {}));
    const auto padName = pad->getCustomNordPadName();
    EXPECT_TRUE (padName.isNotEmpty());

    mc.setSize (1280, 800);
    mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mc.setVisible (true);
    pumpPosted();

    // Without a pad folder, the Nord pad alone is content enough for the Pad button to open the panel.
    auto* panel = mc.getPadPanel();
    ASSERT_NE (panel, nullptr);
    mc.getPadButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([panel] { return panel->isShowing(); }, waitBoundMs));
    pad->selectedKey.store (2);
    pad->loaderWakeEvent.signal();
    panel->refreshState();
    pumpPosted();

    const auto panelShot = keepWindowSnapshot (mc, "pad-panel-nord-1280x800");
    const auto display = panel->getDisplayArea().toNearestInt() + panel->getPosition();
    EXPECT_GT (meanBrightness (panelShot, display.reduced (8)), 10.0f) << "the display with the Nord pad's name";
    EXPECT_NE (panel->findChildWithID ("timbrePickerClose"), nullptr);
    panel->closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([panel] { return ! panel->isVisible(); }, waitBoundMs));

    // The pad editor page for layer 2 lists the Nord folder's file as a row of its own.
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_TRUE (pumpUntil ([engine] { return engine->entriesReady; }, waitBoundMs));
    engine->requestOpenPadEditor (2);
    auto* page = mc.getPadEditorPanel();
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (pumpUntil ([page] { return page->isShowing(); }, waitBoundMs));
    auto& editor = page->getSamplePadEditor();
    EXPECT_TRUE (static_cast<bool> (editor.nordImporter)) << "the main window installs the Nord import";

    int row = -1;

    for (int i = 0; i < editor.padEntries.size(); ++i)
        if (editor.padEntries.getReference (i).name == "Coro Nord")
            row = i;

    ASSERT_GE (row, 0);
    EXPECT_EQ (editor.padEntries.getReference (row).library, "Nord Sample / Synth");
    EXPECT_TRUE (SamplePadEditorPanel::isImportRow (editor.padEntries.getLast()));
    editor.padList.selectRow (row);
    pumpPosted();
    EXPECT_EQ (editor.waveform.getPeaks().size(), 160u);

    const auto editorShot = keepWindowSnapshot (mc, "pad-editor-nord-1280x800");
    const auto wave = editor.waveform.getBounds() + editor.getPosition() + page->getPosition();
    EXPECT_GT (shareNear (editorShot, wave.reduced (wave.getWidth() / 4, wave.getHeight() / 3), juce::Colour (0xffef3153u), 90), 0.05f)
        << "the sample's red peak bars";

    page->closeButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([&mc] { return ! mc.isPadEditorOpen(); }, waitBoundMs));
    mc.setVisible (false);
    mc.removeFromDesktop();
}

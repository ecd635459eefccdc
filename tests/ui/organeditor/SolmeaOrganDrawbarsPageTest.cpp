/*
 * Checks the drawbars page against a recording sink, in both directions. Gestures on its controls
 * must turn into sink calls with the right arguments, and showSnapshot() must bring the controls
 * to the given state without making any call. The page does not update its percussion button from
 * the click itself; a later snapshot does that, so the tests set the snapshot first and then act.
 * Layout is checked separately, at widths on both sides of the points where the arrangement
 * changes.
 */
#include "ui/organeditor/SolmeaOrganDrawbarsPage.h"
#include "tests/ui/organeditor/FakeOrganSink.h"
#include "tests/ui/organeditor/OrganPageTestSupport.h"

using namespace belvarion::organ;
using namespace belvarion::test;
using DrawbarsCalls = std::vector<std::string>;
using DrawbarsRect = juce::Rectangle<int>;

TEST (DrawbarsEditingPage, PanelsSideBySideFrom600AndTheBankInTwoRowsBelow480)
{
    FakeOrganSink sink;

    struct Case
    {
        int width;
        DrawbarsRect drawbars, percussion, chorus;
        bool twoRows;
    };

    // Visible height 700, page 720: body (pad, 102, width - 2 pad, 610); narrow pages have a pad of 8 and an 88 header.
    const Case cases[] = {
        { 600, { 14, 102, 572, 345 }, { 14, 457, 281, 255 }, { 305, 457, 281, 255 }, false },
        { 599, { 14, 102, 571, 366 }, { 14, 478, 571, 112 }, { 14, 600, 571, 112 }, false },
        { 480, { 8, 96, 464, 369 }, { 8, 475, 464, 113 }, { 8, 598, 464, 114 }, false },
        { 479, { 8, 96, 463, 369 }, { 8, 475, 463, 113 }, { 8, 598, 463, 114 }, true },
    };

    for (const auto& c : cases)
    {
        DrawbarsEditingPage page (sink);
        OrganPageInViewport view (page, c.width, 700, 720);
        EXPECT_EQ (page.getDrawbarPanel().getBounds(), c.drawbars) << c.width;
        EXPECT_EQ (page.getPercussionPanel().getBounds(), c.percussion) << c.width;
        EXPECT_EQ (page.getChorusPanel().getBounds(), c.chorus) << c.width;
        EXPECT_EQ (page.getDrawbarBank().isTwoRowLayout(), c.twoRows) << c.width;
        // Content bounds are relative to the panel, so the panel's position is added before
        // comparing them with the page's controls.
        EXPECT_EQ (page.getDrawbarBank().getBounds(), page.getDrawbarPanel().getContentBounds() + c.drawbars.getPosition()) << c.width;
        EXPECT_EQ (page.getScannerControl().getBounds(), page.getChorusPanel().getContentBounds() + c.chorus.getPosition()) << c.width;

        // The percussion button takes a third of its panel, at most 72 pixels; the harmonic control the rest after 6.
        const auto p = page.getPercussionPanel().getContentBounds() + c.percussion.getPosition();
        // A content width of 265 has a third of 88, so the button is held to 72 and the harmonic
        // control gets 265 - 72 - 6 = 187.
        const int b = juce::jmin (p.getWidth() / 3, 72);
        EXPECT_EQ (page.getPercussionButton().getBounds(), DrawbarsRect (p.getX(), p.getY(), b, p.getHeight())) << c.width;
        EXPECT_EQ (page.getHarmonicControl().getBounds(), DrawbarsRect (p.getX() + b + 6, p.getY(), p.getWidth() - b - 6, p.getHeight()))
            << c.width;
    }

    EXPECT_TRUE (sink.calls.empty()) << "laying out asked the sink for something";
}

TEST (DrawbarsEditingPage, GesturesMakeOneSinkCallEach)
{
    FakeOrganSink sink;
    DrawbarsEditingPage page (sink);
    page.setSize (1000, 720);
    // Puts the controls in a known state before the gestures: percussion on, so the click asks for
    // 0, and the third harmonic shown, so choosing option 0 and then option 1 counts as two
    // changes.
    page.showSnapshot (sink.snapshot);
    ASSERT_TRUE (sink.calls.empty());

    page.getDrawbarBank().getDrawbar (4)->setValue (7.0, juce::sendNotificationSync);
    clickOrganButton (page.getPercussionButton());
    page.getHarmonicControl().setSelectedIndex (0, juce::sendNotification);
    page.getHarmonicControl().setSelectedIndex (1, juce::sendNotification);

    // Every scanner option sends its own mode: 0 off, 1..3 V1..V3, 4..6 C1..C3.
    for (int option : { 3, 1, 2, 4, 5, 6, 0 })
        page.getScannerControl().setSelectedIndex (option, juce::sendNotification);

    EXPECT_EQ (sink.calls, (DrawbarsCalls { "setDrawbar 4 7", "setPercussionEnabled 0", "setPercussionHarmonic 2",
                                            "setPercussionHarmonic 3", "setChorusMode 3", "setChorusMode 1",
                                            "setChorusMode 2", "setChorusMode 4", "setChorusMode 5", "setChorusMode 6",
                                            "setChorusMode 0" }));

    // The button waits for the refresh before it changes.
    EXPECT_EQ (page.getPercussionButton().getButtonText(), "ON");
    EXPECT_TRUE (page.getPercussionButton().getToggleState());
}

TEST (DrawbarsEditingPage, RefreshShowsTheSnapshotWithoutEcho)
{
    FakeOrganSink sink;
    DrawbarsEditingPage page (sink);
    page.setSize (1000, 720);

    auto& s = sink.snapshot;
    s.drawbars = { 8, 0, 8, 1, 2, 3, 4, 5, 6 };
    s.midiDrawbar = 2;
    s.midiDrawbarPickup = true;
    s.percussionEnabled = false;
    s.percussionHarmonic = 2;
    s.chorusMode = 3;
    page.showSnapshot (s);

    // The values were set directly in the snapshot, so equality here means the page shows them in
    // the same order and unaltered.
    EXPECT_EQ (page.getDrawbarBank().getValues(), s.drawbars);
    EXPECT_TRUE (page.getDrawbarBank().getDrawbar (2)->isMidiPickup());
    EXPECT_EQ (page.getPercussionButton().getButtonText(), "OFF");
    EXPECT_FALSE (page.getPercussionButton().getToggleState());
    // Option 0 is the second harmonic, so a snapshot value of 2 selects index 0.
    EXPECT_EQ (page.getHarmonicControl().getSelectedIndex(), 0);
    EXPECT_EQ (page.getScannerControl().getSelectedIndex(), 3) << "V3 stays V3 here (the LIVE card folds it onto C2)";
    EXPECT_TRUE (sink.calls.empty());

    // With percussion off a click asks to switch it on.
    clickOrganButton (page.getPercussionButton());
    // The request is the opposite of the state last shown, so after a snapshot with percussion off
    // it carries a 1.
    EXPECT_EQ (sink.calls, (DrawbarsCalls { "setPercussionEnabled 1" }));

    // Harmonics other than 2 show the third; out-of-range scanner modes are limited by the control.
    for (const auto& [harmonic, option] : { std::pair<int, int> { 3, 1 }, { 7, 1 }, { 2, 0 } })
    {
        s.percussionHarmonic = harmonic;
        page.showSnapshot (s);
        EXPECT_EQ (page.getHarmonicControl().getSelectedIndex(), option) << harmonic;
    }

    // The scanner has seven options, so mode 9 ends on the last one, index 6.
    s.chorusMode = 9;
    page.showSnapshot (s);
    EXPECT_EQ (page.getScannerControl().getSelectedIndex(), 6);

    EXPECT_EQ (page.getTitle(), "Drawbars");
    EXPECT_EQ (page.getPercussionButton().getTitle(), "Percussion power");
    EXPECT_EQ (page.getScannerControl().getOptionButton (3)->getButtonText(), "V3");
    EXPECT_EQ (page.getDrawbarPanel().getDetail(), "9 HARMONICS");
}

// The key zone page: the drawn range and key geometry, the gestures on the keyboard, the ready ranges, "DESFAZER",
// the range label and the keys.

#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/ui/picker/EditorMouse.h"
#include "ui/picker/ZoneEditorPanel.h"

#include <gtest/gtest.h>

namespace
{
using belvarion::test::utf8;
using namespace belvarion::test::picker;

struct ZoneRig
{
    ZoneRig (int low, int high, int width = 1000, int height = 600) : page (3, "Piano", low, high)
    {
        page.onZoneChanged = [this] (int lo, int hi) { reported.push_back ({ lo, hi }); };
        page.onClose = [this] { ++closes; };
        page.setSize (width, height);
    }

    ZoneKeyEditor& keys() { return page.keyboard; }

    /** The centre of a key's lower part (a white key below the black keys). */
    juce::Point<float> whiteKeyAt (int note)
    {
        for (auto& k : keys().whiteKeys)
            if (k.note == note)
                return { k.x + k.width * 0.5f, k.y + k.height * 0.9f };

        ADD_FAILURE() << "note " << note << " not drawn";
        return {};
    }

    ZoneEditorPanel page;
    std::vector<std::pair<int, int>> reported;
    int closes = 0;
};

} // namespace

TEST (ZoneKeyEditor, SetZoneLimitsItsValues)
{
    struct Case { int low, high, wantLow, wantHigh; };
    const Case cases[] = { { -5, 200, 0, 127 }, { 60, 40, 60, 60 }, { 48, 72, 48, 72 }, { 130, 10, 127, 127 } };

    for (auto& c : cases)
    {
        ZoneKeyEditor keys;
        keys.setZone (c.low, c.high);
        EXPECT_EQ (std::make_pair (keys.zoneLow, keys.zoneHigh), std::make_pair (c.wantLow, c.wantHigh)) << c.low << " " << c.high;
    }
}

TEST (ZoneKeyEditor, DrawnRangeFollowsWidthAndZone)
{
    struct Case { int width, low, high, first, last; };
    const Case cases[] = {
        { 1000, 0, 127, 21, 108 },  // the whole zone keeps the 88 keys
        { 1000, 0, 47, 0, 108 },    // a low zone reaches down to note 0
        { 650, 0, 127, 36, 96 },
        { 650, 30, 100, 29, 100 },  // 30 is black: the first key moves down to 29; 100 is white
        { 650, 40, 98, 36, 98 },
        { 650, 50, 97, 36, 98 },    // 97 is black: the last key moves up to 98
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " " + juce::String (c.low) + ".." + juce::String (c.high));
        ZoneKeyEditor keys;
        keys.setZone (c.low, c.high);
        keys.setSize (c.width, 160);
        EXPECT_EQ (keys.firstNote, c.first);
        EXPECT_EQ (keys.lastNote, c.last);
        ASSERT_FALSE (keys.whiteKeys.empty());
        EXPECT_EQ (keys.whiteKeys.front().note, c.first);
        EXPECT_EQ (keys.whiteKeys.back().note, c.last);

        // White keys tile the width less 6 on each side; every black key straddles a white boundary.
        EXPECT_FLOAT_EQ (keys.whiteKeys.front().x, 6.0f);
        EXPECT_NEAR (keys.whiteKeys.back().x + keys.whiteKeys.back().width, (float) c.width - 6.0f, 0.01f);

        for (auto& b : keys.blackKeys)
            EXPECT_NEAR (b.width, 0.62f * keys.whiteKeyWidth, 0.001f);
    }

    // A zone set later that leaves the drawn keys widens them at once.
    ZoneKeyEditor keys;
    keys.setSize (650, 160);
    keys.setZone (30, 100);
    EXPECT_EQ (std::make_pair (keys.firstNote, keys.lastNote), std::make_pair (29, 100));
}

TEST (ZoneKeyEditor, NoteUnderThePointer)
{
    ZoneKeyEditor keys;
    keys.setSize (650, 160);

    for (auto& k : keys.whiteKeys)
        EXPECT_EQ (keys.noteAtX (k.x + k.width * 0.5f), k.note); // clear of the black keys either side

    for (auto& k : keys.blackKeys)
        EXPECT_EQ (keys.noteAtX (k.x + k.width * 0.5f), k.note); // a black key wins over the white one below

    EXPECT_EQ (keys.noteAtX (-50.0f), 36);
    EXPECT_EQ (keys.noteAtX (5000.0f), 96);
}

TEST (ZoneEditorPanel, DraggingChoosesTheZone)
{
    ZoneRig rig (48, 72);
    auto& keys = rig.keys();
    juce::StringArray labels;
    keys.onZoneChanging = [&] (int lo, int hi) { rig.page.updateRangeLabel (lo, hi); labels.add (rig.page.rangeLabel.getText()); };

    // A new range dragged from E3 up to G4.
    editorDrag (keys, rig.whiteKeyAt (52), rig.whiteKeyAt (67));
    ASSERT_EQ (rig.reported.size(), 1u);
    EXPECT_EQ (rig.reported.back(), std::make_pair (52, 67));
    EXPECT_EQ (rig.page.rangeLabel.getText(), utf8 ("E3  –  G4"));
    EXPECT_EQ (labels[0], utf8 ("E3  –  E3"));

    // The high edge dragged below the low edge stops there.
    const juce::Point<float> highEdge (keys.highEdgeX(), rig.whiteKeyAt (60).y);
    editorDrag (keys, highEdge, rig.whiteKeyAt (40));
    EXPECT_EQ (rig.reported.back(), std::make_pair (52, 52));

    // The low edge dragged above the high edge stops there, and the reverse.
    keys.setZone (52, 67);
    editorDrag (keys, { keys.lowEdgeX(), highEdge.y }, rig.whiteKeyAt (79));
    EXPECT_EQ (rig.reported.back(), std::make_pair (67, 67));

    // A press near neither edge released at once is a one-note zone.
    keys.setZone (48, 72);
    const auto c6 = rig.whiteKeyAt (84);
    keys.mouseDown (editorMouse (keys, c6, c6, false));
    keys.mouseUp (editorMouse (keys, c6, c6, false));
    EXPECT_EQ (rig.reported.back(), std::make_pair (84, 84));
    EXPECT_EQ (rig.page.rangeLabel.getText(), utf8 ("C6  –  C6"));
}

TEST (ZoneEditorPanel, ASelectionOverTheWholeDrawnKeyboardReadsOpenWhileDragging)
{
    ZoneRig rig (48, 72);
    auto& keys = rig.keys();
    const auto first = rig.whiteKeyAt (21), last = rig.whiteKeyAt (108);
    keys.mouseDown (editorMouse (keys, first, first, false));
    keys.mouseDrag (editorMouse (keys, last, first, true));
    EXPECT_EQ (rig.page.rangeLabel.getText(), "Todo o teclado");
    keys.mouseUp (editorMouse (keys, last, first, true));
    EXPECT_EQ (rig.reported.back(), std::make_pair (21, 108));
    EXPECT_EQ (rig.page.rangeLabel.getText(), utf8 ("A0  –  C8"));
}

TEST (ZoneEditorPanel, ReadyRangesAndUndo)
{
    ZoneRig rig (36, 59);
    const std::pair<int, int> expected[] = { { 0, 127 }, { 0, 47 }, { 48, 127 }, { 0, 59 }, { 60, 127 }, { 0, 71 }, { 72, 127 } };

    for (int i = 0; i < 7; ++i)
    {
        rig.page.rangeButtons[i]->triggerClick();
        belvarion::test::pumpMessages (10);
        EXPECT_EQ (rig.reported.back(), expected[i]) << i;
    }

    EXPECT_EQ (rig.page.rangeLabel.getText(), utf8 ("C5  –  G9"));
    rig.page.rangeButtons[0]->triggerClick();
    belvarion::test::pumpMessages (10);
    EXPECT_EQ (rig.page.rangeLabel.getText(), "Todo o teclado");

    // "DESFAZER" goes back to the opening zone and reports it once, each time it is pressed.
    editorDrag (rig.keys(), rig.whiteKeyAt (64), rig.whiteKeyAt (65));
    const auto before = rig.reported.size();
    rig.page.undoButton.triggerClick();
    belvarion::test::pumpMessages (10);
    ASSERT_EQ (rig.reported.size(), before + 1);
    EXPECT_EQ (rig.reported.back(), std::make_pair (36, 59));
    EXPECT_EQ (rig.page.rangeLabel.getText(), utf8 ("C2  –  B3"));
}

TEST (ZoneEditorPanel, KeysAndLayout)
{
    ZoneRig rig (0, 127, 650, 400);
    EXPECT_TRUE (rig.page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (rig.closes, 1);
    EXPECT_FALSE (rig.page.keyPressed (juce::KeyPress ('x')));
    rig.page.onClose = nullptr;
    EXPECT_TRUE (rig.page.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    rig.page.backButton.triggerClick();
    belvarion::test::pumpMessages (10);
    EXPECT_EQ (rig.closes, 1); // no hook any more

    // Narrow: a 52-pixel header, 46-pixel range buttons sharing the width; the keyboard between.
    EXPECT_EQ (rig.page.headerBounds.getHeight(), 52);
    EXPECT_EQ (rig.page.rangeButtons[0]->getHeight(), 46);
    EXPECT_EQ (rig.page.rangeButtons[0]->getX(), 10);
    EXPECT_EQ (rig.page.rangeButtons[6]->getRight(), 640);
    EXPECT_LT (rig.keys().getBottom(), rig.page.rangeButtons[0]->getY());
    EXPECT_GT (rig.keys().getY(), rig.page.rangeLabel.getBottom());
    EXPECT_EQ (rig.page.rangeLabel.getText(), "Todo o teclado");
    EXPECT_EQ (rig.keys().firstNote, 36);

    rig.page.setSize (1200, 700);
    EXPECT_EQ (rig.page.headerBounds.getHeight(), 44);
    EXPECT_EQ (rig.page.rangeButtons[0]->getHeight(), 34);
    EXPECT_EQ (rig.keys().firstNote, 21);
    EXPECT_FALSE (rig.keys().getWantsKeyboardFocus());
}

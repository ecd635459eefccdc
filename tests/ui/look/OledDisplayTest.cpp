// The program display: when new content is taken (and repainted), the three layouts by height, the row rules and
// the provider polling.

#include "tests/ui/look/WidgetTestSupport.h"
#include "ui/look/OledDisplay.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;

namespace
{
    // Builds fresh rows on each call, so a test can edit its copy and compare it with an untouched
    // one. Only the organ is highlighted, which makes highlighting the piano a real change in the
    // table below.
    std::vector<OledDisplay::Row> twoRows()
    {
        OledDisplay::Row piano;
        piano.number = 1;
        piano.icon = OledDisplay::Icon::Keys;
        piano.label = "Piano de cauda";
        piano.value = "-6.0";
        piano.valueDb = -6.0f;

        OledDisplay::Row organ;
        organ.number = 2;
        organ.icon = OledDisplay::Icon::Drawbars;
        organ.label = "Órgão";
        organ.value = "+1.5";
        organ.valueDb = 1.5f;
        organ.highlighted = true;
        return { piano, organ };
    }

    const juce::Colour amber { 0xffffb648 };
}

TEST (OledDisplay, TakesNewContentOnlyWhenSomethingVisibleChanged)
{
    OledDisplay display;
    display.setProgram ("PROGRAMA", "Culto de domingo", twoRows());
    // Revisions are compared with this value and not with fixed numbers, so the test does not
    // depend on where the counter starts.
    const int taken = display.contentRevision();
    EXPECT_EQ (display.rows.size(), 2u);

    display.setProgram ("PROGRAMA", "Culto de domingo", twoRows());
    EXPECT_EQ (display.contentRevision(), taken) << "the same content every second repaints nothing";

    struct Change { const char* what; std::function<void (OledDisplay::Row&)> edit; bool taken; };
    // The first two rows bracket the tolerance for valueDb: from -6.0 to -5.96 is ignored, to
    // -5.94 is taken. The value text stays "-6.0" in both, so the number alone decides. Each later
    // row alters one field, so a field left out of the comparison shows up by name.
    const Change changes[] = {
        { "valueDb by 0.04", [] (auto& r) { r.valueDb += 0.04f; }, false },
        { "valueDb by 0.06", [] (auto& r) { r.valueDb += 0.06f; }, true },
        { "label", [] (auto& r) { r.label = "Rhodes"; }, true },
        { "value text", [] (auto& r) { r.value = "-7.0"; }, true },
        { "icon", [] (auto& r) { r.icon = OledDisplay::Icon::Bell; }, true },
        { "on", [] (auto& r) { r.on = false; }, true },
        { "highlighted", [] (auto& r) { r.highlighted = true; }, true },
        { "empty", [] (auto& r) { r.empty = true; }, true },
        { "level channel", [] (auto& r) { r.levelChannel = 4; }, true },
        { "number", [] (auto& r) { r.number = 9; }, true },
    };

    for (const auto& c : changes)
    {
        SCOPED_TRACE (c.what);
        // A new display for each change, so that neither an ignored nor a taken edit affects the
        // next case.
        OledDisplay d;
        d.setProgram ("PROGRAMA", "Culto", twoRows());
        const int before = d.contentRevision();
        auto rows = twoRows();
        c.edit (rows[0]);
        d.setProgram ("PROGRAMA", "Culto", rows);
        EXPECT_EQ (d.contentRevision() != before, c.taken);
    }

    display.setProgram ("PROGRAMA", "Culto de domingo", { twoRows()[0] });
    // The remaining row equals the old first row, so only the length of the list can reveal the
    // change. One call raises the revision by exactly one.
    EXPECT_EQ (display.contentRevision(), taken + 1) << "a shorter list is a change";
    display.setProgram ("CENA 2", "Culto de domingo", { twoRows()[0] });
    EXPECT_EQ (display.contentRevision(), taken + 2);
}

TEST (OledDisplay, ChoosesItsLayoutByHeight)
{
    using L = OledDisplay::Layout;

    // Both limits are tested from each side: 40 is the first compact height and 90 the first full
    // one. Only the first entry spells out std::pair, because the type of the list is deduced from
    // it and the bare braces then convert.
    for (auto [h, layout] : { std::pair { 0, L::strip }, { 39, L::strip }, { 40, L::compact }, { 89, L::compact },
                              { 90, L::full }, { 300, L::full } })
        EXPECT_EQ (OledDisplay::layoutFor (h), layout) << h;
}

TEST (OledDisplay, RowBarsReadTheirChannelClampedAndTheSquareRootOfTheLevel)
{
    OledDisplay::Row row;
    row.number = 3;
    row.levelChannel = -1;
    // A levelChannel of -1 falls back to the row's number, which counts from one: number 3 reads
    // channel 2. Results are held within 0 to 13, so 20 becomes 13, and number 0, which would give
    // -1, becomes 0.
    EXPECT_EQ (OledDisplay::barChannelOf (row), 2);
    row.levelChannel = 20;
    EXPECT_EQ (OledDisplay::barChannelOf (row), 13);
    row.levelChannel = 5;
    EXPECT_EQ (OledDisplay::barChannelOf (row), 5);
    row.levelChannel = -1;
    row.number = 0;
    EXPECT_EQ (OledDisplay::barChannelOf (row), 0);

    // The root of 0.0001 is 0.01, and the fill has to be exactly zero, not merely small. Levels
    // above one fill the bar, and negative ones give zero.
    EXPECT_EQ (OledDisplay::barFillOf (0.0001f), 0.0f) << "v = 0.01 draws an empty track";
    EXPECT_EQ (OledDisplay::barFillOf (1.5f), 1.0f);
    EXPECT_NEAR (OledDisplay::barFillOf (0.25f), 0.5f, 1e-6f);
    EXPECT_EQ (OledDisplay::barFillOf (-1.0f), 0.0f);
}

TEST (OledDisplay, TheStripDropsTheChordChipWhenNinetyPixelsOrLessRemain)
{
    // A long title makes the badge 24 % of the content; what is left is 0.76 x content - 7.
    for (auto [width, chipShown] : { std::pair { 144, false }, { 146, true }, { 400, true } })
    {
        // Setting 0.76 × content - 7 to 90 gives a content width of about 127.6 pixels. The widths
        // 144 and 146 lie just on either side of that limit once the margins are taken off.
        OledDisplay display;
        display.setProgram ("UM TITULO BEM COMPRIDO PARA O DISPLAY", "Louvor", {});
        display.chordText = "Am7";
        display.setSize (width, 30);
        const auto image = paintAlone (display);
        // Amber stands for the chip: any pixel within the tolerance of 24 counts as shown, so the
        // test does not depend on the chip's exact place.
        const float share = shareNear (image, image.getBounds(), amber, 24);
        EXPECT_EQ (share > 0.0f, chipShown) << width;
    }
}

TEST (OledDisplay, RowsThatDoNotFitAreLeftOut)
{
    // Full layout 120 px high: 95 px of content, 18 for the caption, line and gaps; rows of 15.4 px from y 30.5;
    // five fit, a sixth would start at 107.5.
    std::vector<OledDisplay::Row> rows;

    for (int i = 1; i <= 8; ++i)
    {
        OledDisplay::Row r;
        r.number = i;
        r.label = "Canal " + juce::String (i);
        // Only the sixth row is marked, as the first one without room: 12.5 of margin plus 95 of
        // content ends at 107.5, just where it would begin.
        r.highlighted = i == 6;
        rows.push_back (r);
    }

    OledDisplay display;
    display.setProgram ("P", "", rows);
    display.setSize (500, 120);
    const auto image = paintAlone (display);
    keepPicture (image, "oled_rows_left_out");

    // The highlighted sixth row would paint a red backdrop below the fifth.
    const juce::Rectangle<int> list (285, 109, 190, 9);
    EXPECT_EQ (shareWhere (image, list, [] (juce::Colour c) { return c.getRed() > c.getGreen() + 30; }), 0.0f);

    // The counter-check: it proves that the red test above can see a backdrop at all. The fifth
    // row spans 30.5 + 4 × 15.4 = 92.1 to 107.5, so the sample from 94 to 104 lies inside it. The
    // field is written directly because paintAlone draws afresh without needing a new revision.
    display.rows[4].highlighted = true;
    const auto fifth = paintAlone (display);
    EXPECT_GT (shareWhere (fifth, { 285, 94, 190, 10 }, [] (juce::Colour c) { return c.getRed() > c.getGreen() + 30; }), 0.1f);
}

TEST (OledDisplay, PollsItsProvidersOnlyWhileShowingAndTakesRealChanges)
{
    ASSERT_TRUE (screenReady());
    OledDisplay display;
    juce::String chord;
    // The providers capture these by reference, so an assignment below is seen at the next poll.
    // The 14 entries match channels 0 to 13.
    std::array<float, 14> levels {};
    int polls = 0;
    display.chordTextProvider = [&] { ++polls; return chord; };
    display.channelLevelProvider = [&] (int c) { return levels[(size_t) c]; };

    display.setSize (500, 120);
    display.poll();
    EXPECT_EQ (polls, 0) << "a display that is not showing polls nothing";

    OnScreen screen (display, 500, 120);
    display.poll();
    // An exact count: the display must not have polled by itself between being shown and this
    // call.
    EXPECT_EQ (polls, 1);
    // Read after the first visible poll, so anything that poll took in is already part of the
    // baseline.
    const int start = display.contentRevision();

    chord = "C";
    display.poll();
    EXPECT_EQ (display.chordText, "C");
    EXPECT_EQ (display.contentRevision(), start + 1);

    levels[3] = 0.012f;
    display.poll();
    EXPECT_EQ (display.channelLevels[3], 0.0f) << "a change of 0.012 is neither stored nor drawn";
    EXPECT_EQ (display.contentRevision(), start + 1);

    // The difference is measured from the stored 0, not from the 0.012 seen last. Had the ignored
    // value been kept, this step would be only 0.0005 and a slow rise would never be drawn.
    levels[3] = 0.0125f;
    display.poll();
    EXPECT_EQ (display.channelLevels[3], 0.0125f);
    EXPECT_EQ (display.contentRevision(), start + 2);
}

TEST (OledDisplay, LetsMouseClicksThroughToItsParent)
{
    OledDisplay display;
    // Both start as true, so the expected false can only have been written by the call.
    bool self = true, children = true;
    display.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

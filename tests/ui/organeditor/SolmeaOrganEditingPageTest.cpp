/*
 * Checks what the editing pages are made of: a page header that adapts to the space on show, the
 * upper-casing of accented titles, and the grid of parameter cells. Pages and groups are sized
 * without a window and their bounds compared with fixed pixel values, so a changed margin or gap
 * moves many numbers at once. The groups work on a fake sink with two sides: it records a
 * control's calls as text, and it holds the snapshot that showSnapshot turns back into slider
 * values. Clearing the recorded calls between the two directions keeps a user's change apart from
 * a refresh.
 */
#include "tests/ui/organeditor/FakeOrganSink.h"
#include "tests/ui/organeditor/OrganPageTestSupport.h"
#include "tests/support/Text.h"

#include <set>

using namespace belvarion::organ;
using belvarion::test::FakeOrganSink;
using belvarion::test::OrganPageInViewport;
using belvarion::test::utf8;
using PageRect = juce::Rectangle<int>;

TEST (EditingPageBase, HeaderFollowsTheVisibleHeightAndTheWidth)
{
    struct Case
    {
        int width, visible;
        int pad, header;
        bool compact;
        float titleFont;
        int titleBand, subtitleBand, subtitleLines;
    };

    // The page is 900 high in all rows, and the visible part alone flips the header between 460
    // and 459. A full header is the sum of its bands: 18 for the eyebrow, 42 and 34 make 94. At
    // width 480 the title shrinks and the subtitle gets two lines, so 18 + 34 + 36 makes 88.
    const Case cases[] = {
        { 1000, 700, 14, 94, false, 30.0f, 42, 34, 1 },
        { 1000, 460, 14, 94, false, 30.0f, 42, 34, 1 },
        { 1000, 459, 14, 26, true, 16.0f, 26, 0, 0 },
        { 500, 700, 14, 94, false, 30.0f, 42, 34, 1 },
        { 480, 700, 8, 88, false, 24.0f, 34, 36, 2 },
    };

    for (const auto& c : cases)
    {
        EditingPageBase page (utf8 ("Personalidade do órgão"), "Character", "Sub");
        OrganPageInViewport view (page, c.width, c.visible, 900);
        const auto l = page.headerLayout();
        const auto label = std::to_string (c.width) + "x" + std::to_string (c.visible);

        EXPECT_EQ (page.pagePadding(), c.pad) << label;
        EXPECT_EQ (page.headerHeight(), c.header) << label;
        // Eight pixels stay free above the header and below the body. At 1000 x 700 the body
        // starts at 8 + 94 = 102 and is 900 - 16 - 94 = 790 high, so it ends at 892. Its height
        // comes from the page, not from the part in view.
        EXPECT_EQ (page.bodyBounds(), PageRect (c.pad, 8 + c.header, c.width - 2 * c.pad, 900 - 16 - c.header)) << label;
        EXPECT_EQ (l.compact, c.compact) << label;
        EXPECT_EQ (l.titleFontHeight, c.titleFont) << label;
        EXPECT_EQ (l.title.getHeight(), c.titleBand) << label;
        EXPECT_EQ (l.subtitle.getHeight(), c.subtitleBand) << label;
        EXPECT_EQ (l.subtitleLines, c.subtitleLines) << label;

        if (c.compact)
        {
            // The upper-cased eyebrow 12 pixels to the right of the title's width, no subtitle.
            const int tw = (int) SolmeaOrganDesignTokens::valueFont (16.0f).getStringWidthFloat ("Character");
            // The compact header is a single row, so the eyebrow shares it with the title and gets
            // what is left up to the right padding.
            EXPECT_EQ (l.eyebrow.getX(), c.pad + tw + 12) << label;
            EXPECT_EQ (l.eyebrow.getRight(), c.width - c.pad) << label;
        }
        else
        {
            EXPECT_EQ (l.eyebrow, PageRect (c.pad, 8, c.width - 2 * c.pad, 18)) << label;
            EXPECT_EQ (l.title.getY(), 26) << label;
        }
    }

    // Outside a viewport the page's own height decides; a page lower than its header has an empty body.
    EditingPageBase loose ("a", "b", "c");
    loose.setSize (800, 459);
    EXPECT_EQ (loose.headerHeight(), 26);
    loose.setSize (800, 30);
    // The body starts at 8 + 26 = 34, already below the page's 30 pixels, and its height would
    // come to 30 - 16 - 26 = -12. It is held at 0, while x and width stay those of a normal page.
    EXPECT_EQ (loose.bodyBounds(), PageRect (14, 34, 772, 0));
    // The second and third constructor arguments also serve as the accessible title and
    // description of the page.
    EXPECT_EQ (loose.getTitle(), "b");
    EXPECT_EQ (loose.getDescription(), "c");
}

TEST (EditingPageBase, UpperWithAccentsCapitalisesLatinOneLetters)
{
    struct Case { const char* in; const char* out; };
    // Latin-1 small letters from à (U+00E0) to þ (U+00FE) lie 32 above their capitals. The
    // division sign (U+00F7) sits in that span without being a letter, so it needs an exception:
    // 32 lower is the multiplication sign.
    const Case cases[] = {
        { "Personalidade do órgão", "PERSONALIDADE DO ÓRGÃO" },
        { "ação é vôo à luz", "AÇÃO É VÔO À LUZ" },
        { "àþ", "ÀÞ" },
        { "÷", "÷" },
        { "Memória de performance", "MEMÓRIA DE PERFORMANCE" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (upperWithAccents (utf8 (c.in)), utf8 (c.out)) << c.in;

    // ÿ is past the mapped range: it never turns into ß.
    EXPECT_EQ (upperWithAccents (utf8 ("ÿ")), utf8 ("ÿ").toUpperCase());
    // ÿ is U+00FF, and 32 less is U+00DF, which is ß; its capital lies outside Latin-1.
    EXPECT_NE (upperWithAccents (utf8 ("ÿ")), utf8 ("ß"));
}

TEST (ParameterGroup, GridColumnsByWidth)
{
    FakeOrganSink sink;
    std::vector<ParameterSpec> eight;

    for (int i = 0; i < 8; ++i)
        eight.push_back ({ "K" + juce::String (i), static_cast<SolmeaOrganParameter> (14 + i) });

    struct Case { int width; int columns; int rows; int cellWidth; int lastColumnWidth; };
    // Cells have whole widths and the last column takes the remainder. At 600 the padding leaves
    // 584, three gaps of 7 take 21, and 563 / 4 gives 140 with 3 over, hence 143. The pairs 580 /
    // 579 and 360 / 359 are the edges where a column is lost.
    const Case cases[] = {
        { 600, 4, 2, 140, 143 },
        { 580, 4, 2, 135, 138 },
        { 579, 3, 3, 183, 183 },
        { 500, 3, 3, 156, 158 },
        { 360, 3, 3, 110, 110 },
        { 359, 2, 4, 168, 168 },
        { 300, 2, 4, 138, 139 },
    };

    for (const auto& c : cases)
    {
        ParameterGroup group (sink, "CABINET, MOTORS & MICS", "ADVANCED", eight);
        group.setSize (c.width, 700);
        // The distinct left and top edges of the cells give the number of columns and rows without
        // asking the group for them.
        std::set<int> xs, ys;

        for (int i = 0; i < 8; ++i)
        {
            const auto b = group.getCell (i)->getBounds();
            xs.insert (b.getX());
            ys.insert (b.getY());
            // With three columns the eighth cell stands in the middle one (7 % 3 = 1), so a last
            // row that is not full is not stretched to the right edge.
            const bool lastColumn = i % c.columns == c.columns - 1;
            EXPECT_EQ (b.getWidth(), lastColumn ? c.lastColumnWidth : c.cellWidth) << c.width << " cell " << i;
        }

        EXPECT_EQ ((int) xs.size(), c.columns) << c.width;
        EXPECT_EQ ((int) ys.size(), c.rows) << c.width;
    }
}

TEST (ParameterGroup, CellHeightIsCappedAndTheGridCentred)
{
    FakeOrganSink sink;
    const std::vector<ParameterSpec> three { { "DRIVE", SolmeaOrganParameter::drive },
                                             { "AMPLIFIER", SolmeaOrganParameter::amplifier },
                                             { "CABINET", SolmeaOrganParameter::cabinet } };

    // The panel keeps 8 pixels of padding and a 36-pixel title band: content height = group height - 52.
    struct Case { int contentHeight; int cellHeight; int offset; };
    // At 400 the spare height is halved: (400 - 210) / 2 = 95. At 211 the single spare pixel
    // halves to 0. A width of 500 puts the three cells on one row, so one cell's height is the
    // height of the grid.
    for (const auto& c : { Case { 100, 100, 0 }, Case { 400, 210, 95 }, Case { 210, 210, 0 }, Case { 211, 210, 0 } })
    {
        ParameterGroup group (sink, "AMPLIFIER & CABINET", "OUTPUT", three);
        group.setSize (500, c.contentHeight + 52);
        const auto content = group.getPanel().getContentBounds();
        ASSERT_EQ (content.getHeight(), c.contentHeight);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (group.getCell (i)->getHeight(), c.cellHeight) << c.contentHeight;
            EXPECT_EQ (group.getCell (i)->getY(), content.getY() + c.offset) << c.contentHeight;
        }
    }

    // A low group that was laid out before keeps up to four cells on one row.
    std::vector<ParameterSpec> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back ({ "K", SolmeaOrganParameter::pad });

    ParameterGroup low (sink, "WORSHIP LAYER", "SCULPT", eight);
    low.setSize (300, 140);
    EXPECT_EQ (low.getCell (1)->getY(), low.getCell (0)->getY());
    EXPECT_NE (low.getCell (2)->getY(), low.getCell (0)->getY()) << "two columns at first";
    // A second setSize with the same size would not call resized, so the pass is asked for
    // directly. The row rule looks at the height the cells got in the pass before, which is why
    // the first pass falls back to the two columns of a group 300 wide.
    low.resized();
    EXPECT_EQ (low.getCell (3)->getY(), low.getCell (0)->getY()) << "four columns once the cells have a height";
}

TEST (ParameterGroup, CellsWriteTheirControlAndTheRefreshDoesNotEcho)
{
    FakeOrganSink sink;
    ParameterGroup group (sink, "TONEWHEEL", "SOURCE",
                          { { "AGE", SolmeaOrganParameter::age }, { "TONE", SolmeaOrganParameter::tone },
                            { "TRANSFORMER", SolmeaOrganParameter::transformer } });
    group.setSize (600, 300);

    auto& cell = *group.getCell (1);
    EXPECT_EQ (cell.getCaption().getText(), "TONE");
    // The slider carries the same text as its accessible title, so an accessible caption would
    // announce the name twice.
    EXPECT_FALSE (cell.getCaption().isAccessible());
    EXPECT_EQ (cell.getSlider().getTitle(), "TONE");
    EXPECT_EQ (cell.getSlider().getTextValueSuffix(), "%");
    EXPECT_EQ (cell.getSlider().getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (cell.getCaption().getBounds(), PageRect (0, 0, cell.getWidth(), 18));
    EXPECT_EQ (cell.getSlider().getBounds(), PageRect (0, 18, cell.getWidth(), cell.getHeight() - 18));

    // The slider counts in percent and the sink from 0 to 1, so 37 goes out as 0.37. The
    // synchronous notification runs the listener before setValue returns, and the call can be read
    // on the next line.
    cell.getSlider().setValue (37.0, juce::sendNotificationSync);
    EXPECT_EQ (sink.calls, (std::vector<std::string> { "setParameter 13 0.37" }));

    sink.calls.clear();
    sink.snapshot.parameters[(size_t) SolmeaOrganParameter::age] = 0.25f;
    sink.snapshot.parameters[(size_t) SolmeaOrganParameter::tone] = 0.9f;
    // The way back multiplies by 100. 0.9f is slightly less than 0.9, yet the slider has to read
    // exactly 90.0.
    group.showSnapshot (sink.snapshot);
    EXPECT_EQ (group.getCell (0)->getSlider().getValue(), 25.0);
    EXPECT_EQ (cell.getSlider().getValue(), 90.0);
    EXPECT_TRUE (sink.calls.empty());
}

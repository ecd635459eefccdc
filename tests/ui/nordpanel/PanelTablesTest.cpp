// The panel's fixed tables: the legend rows (their attributes, their generated columns, where their ink lands) and the
// LED rows (colours, shapes, measured and generated centres), and the still instrument painted from both.

#include "ui/nordpanel/PanelArtwork.h"
#include "tests/ui/nordpanel/PanelArtTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace fa = belvarion::nord::faithful;
namespace look = belvarion::test::look;
using namespace belvarion::test::panelart;

namespace
{

// Bounds of all the ink a row produces. txtPlaced returns the text outline and writes the mark
// outlines to a separate path, so both have to be measured. A row with just one kind of ink gives
// that kind's bounds, and a row with neither gives an empty rectangle, which the ink check over
// the whole table treats as a failure.
juce::Rectangle<float> tablesInkOf (const fa::Txt& row)
{
    juce::Path marks;
    const auto outline = fa::txtPlaced (row, &marks);
    if (outline.isEmpty())
        return marks.getBounds();
    if (marks.isEmpty())
        return outline.getBounds();
    return outline.getBounds().getUnion (marks.getBounds());
}

// Counts one byte value in a C string; a null text counts as zero because the loop condition tests
// the pointer before reading through it.
int tablesCountByte (const char* text, char byte)
{
    int n = 0;
    for (const char* p = text; p != nullptr && *p != 0; ++p)
        n += *p == byte ? 1 : 0;
    return n;
}

} // namespace

TEST (PanelLegendTable, RowsAndTheirAttributes)
{
    const auto& rows = fa::textTable();
    // ASSERT rather than EXPECT, because the samples below index rows up to 404, the last valid
    // index of 405 rows.
    ASSERT_EQ (rows.size(), 405u);
    // Two calls must return the same object, so references to rows taken from one call stay
    // comparable with those from another.
    EXPECT_EQ (&rows, &fa::textTable());

    // The expected fields of one sampled row; row is its index in the table, so inserting or
    // moving a legend shifts every sample after it.
    struct Telling
    {
        int row;
        const char* text;
        float x, y, height;
        int justification, tone;
        float fit;
    };

    // Bytes 1 to 5 inside a text stand for drawn marks, not letters. A fit of 0 means the row has
    // no fit width. The three justifications, the height classes and tones 0 to 7 all occur among
    // these samples.
    const Telling telling[] = {
        { 0, "MONITOR", 469.9779f, 124.264305f, 2.8296f, 1, 0, 0 },
        { 1, "IN", 469.9779f, 128.22575f, 2.8296f, 1, 0, 0 },
        { 21, "POWER ON/OFF", 1354.0864f, 124.264305f, 2.8296f, 1, 0, 0 },
        { 22, "MASTER LEVEL", 426.96796f, 143.87343f, 3.197448f, 1, 0, 0 },
        { 23, "ROTARY", 426.82648f, 194.53743f, 2.8296f, 1, 6, 23.3442f },
        { 28, "CLOSE MIC\x01", 419.3846f, 270.3424f, 3.197448f, 0, 0, 0 },
        { 34, "ORGAN", 452.33533f, 139.36024f, 4.711284f, 0, 6, 35.03045f },
        { 38, "SOLO\x02", 564.3875f, 140.85992f, 3.197448f, 0, 3, 0 },
        { 40, "AUX KB", 459.6923f, 233.51518f, 2.8296f, 0, 1, 0 },
        { 49, "\x03 OCTAVE SHIFT \x04", 481.90463f, 314.88034f, 3.197448f, 1, 0, 0 },
        { 53, "FARF", 545.37256f, 173.06076f, 3.197448f, 2, 0, 0 },
        { 54, "PIPE1", 560.2421f, 173.06076f, 3.197448f, 0, 0, 0 },
        { 68, "B3 PERCUSSION", 707.50867f, 157.34233f, 2.8296f, 1, 4, 46.70255f },
        { 102, "PIANO", 774.556f, 138.97824f, 4.711284f, 0, 6, 30.503088f },
        { 120, "2", 885.0095f, 163.83626f, 3.197448f, 1, 0, 0 },
        { 131, "PIANO SELECT", 873.6203f, 246.98407f, 2.8296f, 1, 4, 41.0575f },
        { 153, "WHEEL\x05", 927.8496f, 143.02457f, 3.197448f, 0, 0, 0 },
        { 167, "PAGE NAME", 935.29144f, 205.55873f, 3.0135243f, 1, 1, 0 },
        { 170, "PRESET LIBRARY", 1016.8406f, 177.40419f, 2.8296f, 1, 5, 48.782307f },
        { 178, "\x03  BANK  \x04", 939.6915f, 271.55914f, 3.197448f, 1, 0, 0 },
        { 184, "PROGRAM", 1016.9254f, 283.23123f, 2.8296f, 1, 6, 29.753246f },
        { 219, "C", 1188.8661f, 233.0483f, 3.5794442f, 0, 7, 4.5273604f },
        { 241, "KEEP EDITS\x02", 1359.7456f, 216.08484f, 3.0135243f, 0, 1, 0 },
        { 244, "ARPEGGIATOR/GATE", 1451.9623f, 154.1449f, 2.8296f, 1, 4, 61.02033f },
        { 261, "GLIDE", 1433.8812f, 248.76672f, 2.8296f, 0, 0, 0 },
        { 285, "AMP", 1503.56f, 267.79578f, 2.8296f, 1, 5, 13.185936f },
        { 297, "1", 1492.6378f, 302.62814f, 3.197448f, 2, 2, 0 },
        { 299, "UNISON", 1503.461f, 310.73495f, 2.8296f, 1, 4, 22.410433f },
        { 303, "LAYER EFFECTS", 1530.6818f, 140.49207f, 4.711284f, 0, 6, 77.969635f },
        { 304, "FX FOCUS", 1529.7339f, 150.8484f, 2.8296f, 0, 6, 27.871563f },
        { 333, "\x01", 1683.7349f, 201.30017f, 3.197448f, 0, 0, 0 },
        { 391, "REVERB", 1797.3434f, 263.0845f, 2.8296f, 1, 4, 23.726198f },
        { 404, "GLOBAL\x01", 1812.7928f, 340.8702f, 3.197448f, 0, 0, 0 },
    };

    for (const auto& t : telling)
    {
        // Adds the row number to any failure in this pass, since the comparisons themselves print
        // just the values.
        SCOPED_TRACE (t.row);
        const auto& r = rows[(size_t) t.row];
        EXPECT_STREQ (r.text, t.text);
        EXPECT_FLOAT_EQ (r.x, t.x);
        EXPECT_FLOAT_EQ (r.y, t.y);
        EXPECT_FLOAT_EQ (r.height, t.height);
        EXPECT_EQ ((int) r.justification, t.justification);
        EXPECT_EQ ((int) r.tone, t.tone);
        EXPECT_FLOAT_EQ (r.fitWidth, t.fit);
    }

    // The whole table by its attributes: each miscopied row shows up in one of these tallies.
    std::map<float, int> heights;
    std::map<int, int> tones;
    // marks is indexed directly by the byte value 1 to 5, so slot 0 stays unused.
    int fitted = 0, marks[6] = {};

    for (const auto& r : rows)
    {
        // The key is the exact float, so a height that differs from its class even in the last bit
        // opens a new entry and fails the map comparison below.
        ++heights[r.height];
        ++tones[(int) r.tone];
        // Tones 4 to 7 are the ones that carry a fit width, and the rule holds in both directions:
        // row 23 has tone 6 and fit 23.3442, row 0 has tone 0 and fit 0.
        const bool boxedOrTitled = (int) r.tone >= 4 && (int) r.tone <= 7;
        EXPECT_EQ (r.fitWidth > 0.0f, boxedOrTitled) << r.text;
        // Counts fitted rows on their own; the total has to agree with the tone tally, where tones
        // 4 to 7 give 15 + 6 + 12 + 7 = 40.
        fitted += r.fitWidth > 0.0f ? 1 : 0;
        for (int b = 1; b <= 5; ++b)
            marks[b] += tablesCountByte (r.text, (char) b) > 0 ? 1 : 0;
    }

    EXPECT_EQ (fitted, 40);
    // The counts add up to the 405 rows (59 + 16 + 15 + 304 + 7 + 4), so adding a legend means
    // changing the row count, one height entry and one tone entry together.
    const std::map<float, int> expectedHeights { { 2.8296f, 59 }, { 2.90034f, 16 }, { 3.0135243f, 15 },
                                                 { 3.197448f, 304 }, { 3.5794442f, 7 }, { 4.711284f, 4 } };
    EXPECT_EQ (heights, expectedHeights);
    const std::map<int, int> expectedTones { { 0, 282 }, { 1, 17 }, { 2, 63 }, { 3, 3 }, { 4, 15 }, { 5, 6 }, { 6, 12 }, { 7, 7 } };
    EXPECT_EQ (tones, expectedTones);
    // These are numbers of rows, not of marks: a row that held the same byte twice would still add
    // one.
    EXPECT_EQ (marks[1], 28);
    EXPECT_EQ (marks[2], 17);
    EXPECT_EQ (marks[3], 8);
    EXPECT_EQ (marks[4], 8);
    EXPECT_EQ (marks[5], 5);

    // Exactly the connector strip lies above the panel band, so the reduced picture leaves out just those.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i].y < fa::panelOnlyTextTop, i < 22) << i;
}

TEST (PanelLegendTable, GeneratedColumnsStepEvenly)
{
    const auto& rows = fa::textTable();

    // Drawbar footages: rows 77, 80, ... (three rows a column, the last two columns two rows each).
    const int footageRows[9] = { 77, 80, 83, 86, 89, 92, 95, 98, 100 };
    // The fractions are written as UTF-8 escapes. A hex escape runs on for as long as hex digits
    // follow, and the apostrophe after each one ends it.
    const char* footages[9] = { "16'", "5\xe2\x85\x93'", "8'", "4'", "2\xe2\x85\x94'", "2'", "1\xe2\x85\x97'",
                                "1\xe2\x85\x93'", "1'" };
    for (int j = 0; j < 9; ++j)
    {
        const auto& r = rows[(size_t) footageRows[j]];
        EXPECT_STREQ (r.text, footages[j]);
        EXPECT_FLOAT_EQ (r.y, 344.15256f);
        // Each column is measured from row 77, not from its neighbour, so rounding can't build up.
        // The pitch is 19.4 × 1.4148 = 27.447, which puts the last column (j = 8) 219.58 to the
        // right of the first.
        EXPECT_NEAR (r.x - rows[77].x, 19.4f * 1.4148f * (float) j, 0.01f) << j;
        // The row after each footage is the second legend of the same column, 8.15 × 1.4148 =
        // 11.53 further right. For j = 8 that is row 101, the last row of the group.
        EXPECT_NEAR (rows[(size_t) footageRows[j] + 1].x - r.x, 8.15f * 1.4148f, 0.01f) << j;
    }
    EXPECT_STREQ (rows[101].text, "2 2/3");

    // Program buttons: four rows a column from row 185.
    const char* upper[4] = { "SYSTEM", "SOUND", "ORGANIZE", "AUX KB" };
    for (int i = 0; i < 4; ++i)
    {
        // Points at the first of the column's four rows: 185, 189, 193 and 197 for i = 0 to 3.
        // col[0] and col[1] share an x, and col[2] and col[3] are the two digits.
        const auto* col = &rows[(size_t) (185 + 4 * i)];
        EXPECT_STREQ (col[0].text, upper[i]);
        EXPECT_NEAR (col[0].x - rows[185].x, 19.3f * 1.4148f * (float) i, 0.01f);
        EXPECT_FLOAT_EQ (col[1].x, col[0].x);
        // The first button shows 1 and 5, the last 4 and 8. The temporary String lives until the
        // comparison is finished, so its raw pointer is valid for that long.
        EXPECT_STREQ (col[2].text, juce::String (i + 1).toRawUTF8());
        EXPECT_STREQ (col[3].text, juce::String (i + 5).toRawUTF8());
        EXPECT_NEAR (col[2].x - col[0].x, 2.87f * 1.4148f, 0.01f);
    }
}

TEST (PanelLegendTable, InkLandsOnItsAnchors)
{
    const auto& rows = fa::textTable();

    // Fit width, ink edges and the baseline: the rows the panel is measured by.
    const auto rotary = tablesInkOf (rows[23]);
    // Row 23 has justification 1 and a fit width: its ink must be exactly that wide and centred on
    // x. Row 53 (justification 2) must end at its x, and row 54 (justification 0) must start
    // there.
    EXPECT_NEAR (rotary.getWidth(), 23.3442f, 0.01f);
    EXPECT_NEAR (rotary.getCentreX(), 426.82648f, 0.01f);
    EXPECT_NEAR (tablesInkOf (rows[53]).getRight(), 545.37256f, 0.01f);
    EXPECT_NEAR (tablesInkOf (rows[54]).getX(), 560.2421f, 0.01f);

    const auto master = tablesInkOf (rows[22]);
    // y is the middle of the capitals, not the baseline: 143.87343 ± 1.598724 gives ink from about
    // 142.27 to 145.47. The 0.25 leaves room for letters that are not exactly as tall as the
    // nominal height.
    EXPECT_NEAR (master.getY(), 143.87343f - 3.197448f / 2, 0.25f);
    EXPECT_NEAR (master.getBottom(), 143.87343f + 3.197448f / 2, 0.25f);

    // Row 333 is the hollow mark alone: no text ink, only the separate mark outline, placed by its own bounds.
    juce::Path marks;
    EXPECT_TRUE (fa::txtPlaced (rows[333], &marks).isEmpty());
    EXPECT_FALSE (marks.isEmpty());
    EXPECT_NEAR (marks.getBounds().getX(), 1683.7349f, 0.01f);

    // The blanks inside the BANK arrows widen the row.
    fa::Txt tight = rows[178];
    // Same row without the two blanks on either side of the word. The literal is split because B
    // and A are hex digits, and "\x03BANK" would read them as part of the escape.
    tight.text = "\x03" "BANK" "\x04";
    EXPECT_GT (tablesInkOf (rows[178]).getWidth(), tablesInkOf (tight).getWidth() + 2.0f);

    // Every row that has a text has ink, the fraction footages included: the face has no glyphs for them, so they are
    // composed from its digits.
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_FALSE (tablesInkOf (rows[i]).isEmpty()) << i << " " << rows[i].text;

    // The four footages with a fraction: columns 1, 4, 6 and 7 of the drawbar group.
    for (int row : { 80, 89, 95, 98 })
    {
        fa::Txt whole = rows[(size_t) row], digit = rows[(size_t) row];
        // The same row with its fraction taken out, so the whole number and the apostrophe are
        // equal in both. The fraction alone must then add more than 0.8 of the text height; a
        // fraction dropped without a trace would leave the widths the same.
        digit.text = row == 95 ? "1'" : row == 89 ? "2'" : row == 98 ? "1'" : "5'";
        EXPECT_GT (tablesInkOf (whole).getWidth(), tablesInkOf (digit).getWidth() + 0.8f * whole.height) << row;
    }
}

TEST (PanelLedTable, ColoursShapesAndPlaces)
{
    const auto& leds = fa::ledTable();
    ASSERT_EQ (leds.size(), 231u);
    EXPECT_EQ (&leds, &fa::ledTable());

    std::map<std::uint32_t, int> colours;
    std::map<int, int> shapes;
    std::set<std::pair<int, int>> seen, green, amber;

    for (const auto& l : leds)
    {
        EXPECT_GE (l.id, 4);
        EXPECT_LE (l.id, 203);
        // The pair of id and sub identifies an LED. insert reports false for a pair already
        // present, so a duplicate fails here, and find below can stop at its first hit.
        EXPECT_TRUE (seen.insert ({ l.id, l.sub }).second) << l.id << "." << l.sub;
        ++colours[l.argb];
        ++shapes[l.shape];
        if (l.argb == 0xff9be02e)
            green.insert ({ l.id, l.sub });
        if (l.argb == 0xffffb02a)
            amber.insert ({ l.id, l.sub });
        // A coarse bound on the positions, which catches a coordinate left in other units for the
        // LEDs that are not among the sampled places.
        EXPECT_TRUE (l.x > 400.0f && l.x < 1840.0f && l.y > 126.0f && l.y < 350.0f) << l.id << "." << l.sub;
    }

    // Both tallies add up to the 231 LEDs: 200 + 21 + 9 + 1 here and 189 + 18 + 18 + 3 + 3 for the
    // shapes.
    const std::map<std::uint32_t, int> expectedColours { { 0xfff25a52, 200 }, { 0xff9be02e, 21 }, { 0xffffb02a, 9 }, { 0xffffe03a, 1 } };
    EXPECT_EQ (colours, expectedColours);
    const std::map<int, int> expectedShapes { { 0, 189 }, { 1, 18 }, { 2, 18 }, { 3, 3 }, { 4, 3 } };
    EXPECT_EQ (shapes, expectedShapes);

    const std::set<std::pair<int, int>> expectedGreen { { 7, 0 },  { 11, 0 }, { 12, 0 }, { 14, 0 }, { 14, 1 }, { 14, 2 }, { 14, 3 },
                                                        { 59, 0 }, { 59, 1 }, { 59, 2 }, { 59, 3 }, { 99, 0 }, { 99, 1 }, { 99, 2 },
                                                        { 99, 3 }, { 41, 0 }, { 42, 0 }, { 61, 0 }, { 94, 0 }, { 95, 0 }, { 96, 0 } };
    EXPECT_EQ (green, expectedGreen);
    const std::set<std::pair<int, int>> expectedAmber { { 8, 1 },   { 38, 1 },  { 90, 1 },  { 137, 0 }, { 138, 0 },
                                                        { 138, 1 }, { 139, 0 }, { 139, 1 }, { 139, 2 } };
    EXPECT_EQ (amber, expectedAmber);

    // Returns a pointer into the table, or null when no LED has that pair; the caller asserts on
    // it before reading through it.
    const auto find = [&] (int id, int sub) -> const fa::LedPos*
    {
        for (const auto& l : leds)
            if (l.id == id && l.sub == sub)
                return &l;
        return nullptr;
    };

    struct Place
    {
        int id, sub;
        float x, y;
        int shape;
    };

    // Generated places go from the grid's own units to photo units as (u - 132) × gx + 409 and (v
    // - 193) × gx + 359.97. LED 78 at (532.6, 144.1) therefore lands at about (975.77, 290.79).
    // The grid samples of shape 1 sit 1.85 units left of their column line, those of shape 2 the
    // same distance right.
    const float gx = 1.4148f;
    const Place places[] = {
        { 5, 0, 443.21f, 204.33f, 0 },     { 4, 0, 416.65f, 245.39f, 0 },     { 4, 2, 414.96f, 270.24f, 0 },
        { 11, 0, 457.33f, 241.41f, 0 },    { 11, 1, 455.45f, 266.10f, 0 },    { 11, 2, 477.66f, 233.33f, 0 },
        { 14, 0, 470.13f, 342.29f, 0 },    { 14, 3, 493.69f, 342.29f, 0 },    { 23, 0, 625.12f, 175.69f, 3 },
        { 23, 2, 641.41f, 175.69f, 3 },    { 23, 4, 633.13f, 181.21f, 4 },    { 64, 0, 1012.88f, 142.66f, 0 },
        { 64, 1, 1024.00f, 142.66f, 0 },   { 64, 2, 1035.11f, 142.66f, 0 },   { 137, 0, 1542.45f, 171.94f, 0 },
        { 138, 1, 1547.91f, 218.65f, 0 },  { 139, 0, 1531.90f, 265.89f, 0 },  { 139, 2, 1552.63f, 265.89f, 0 },
        { 181, 0, 1775.22f, 168.36f, 0 },  { 185, 0, 1775.22f, 184.37f, 0 },  { 203, 1, 1808.36f, 340.67f, 0 },
        // Generated: the grids' first and last LEDs, and the program row.
        { 17, 0, (233.7f - 1.85f - 132) * gx + 409, (60.9f - 193) * gx + 359.97f, 1 },
        { 22, 0, (233.7f + 1.85f - 132) * gx + 409, (60.9f + 11.7f - 193) * gx + 359.97f, 2 },
        { 200, 0, (1124.5f + 1.85f - 132) * gx + 409, (129.7f + 11.7f - 193) * gx + 359.97f, 2 },
        { 168, 0, (1025.0f - 1.85f - 132) * gx + 409, (125.4f - 193) * gx + 359.97f, 1 },
        { 78, 0, (532.6f - 132) * gx + 409, (144.1f - 193) * gx + 359.97f, 0 },
        { 85, 0, (532.6f + 57.9f - 132) * gx + 409, (164.45f - 193) * gx + 359.97f, 0 },
    };

    for (const auto& p : places)
    {
        const auto* l = find (p.id, p.sub);
        ASSERT_NE (l, nullptr) << p.id << "." << p.sub;
        EXPECT_NEAR (l->x, p.x, 0.01f) << p.id << "." << p.sub;
        EXPECT_NEAR (l->y, p.y, 0.01f) << p.id << "." << p.sub;
        EXPECT_EQ ((int) l->shape, p.shape) << p.id << "." << p.sub;
    }

    // The order of the table matters as well as its contents: the painting test below picks an LED
    // by index.
    EXPECT_EQ (leds.front().id, 5);
    EXPECT_EQ (leds.back().id, 203);
    EXPECT_EQ (leds.back().sub, 1);
}

TEST (PanelLedTable, EveryLedSitsBesideALegendAndOnNone)
{
    // An LED lies a few units beside the legend it lights (left of its start, or under a heading above it); one that
    // lands on a legend's ink, or far from every legend, is misplaced.
    std::vector<juce::Rectangle<float>> inks;
    // Measured once per legend, before the LED loop, because every LED is compared with all 405
    // boxes.
    for (const auto& row : fa::textTable())
        inks.push_back (tablesInkOf (row));

    for (const auto& led : fa::ledTable())
    {
        float nearest = std::numeric_limits<float>::max();
        for (const auto& b : inks)
        {
            // Horizontal gap to the box, zero when the LED is level with it. For a box from 100 to
            // 110, an LED at 95 gives max (5, 0, -15) = 5 and one at 105 gives 0. With dy found
            // the same way, hypot is the distance to the nearest edge or corner.
            const float dx = std::max ({ b.getX() - led.x, 0.0f, led.x - b.getRight() });
            const float dy = std::max ({ b.getY() - led.y, 0.0f, led.y - b.getBottom() });
            nearest = std::min (nearest, std::hypot (dx, dy));
        }

        // Inside a box the distance is 0, so this lower bound rejects an LED on a legend as well
        // as one that nearly touches it. The box is the bounds of the ink, so gaps between letters
        // count as covered.
        EXPECT_GE (nearest, 1.0f) << led.id << "." << led.sub;
        EXPECT_LE (nearest, 7.0f) << led.id << "." << led.sub;
    }
}

TEST (PanelLedTable, StillInstrumentPaintsBothTables)
{
    // The full picture with the real tables, at a scale where legends and LEDs are several pixels across.
    const float scale = 3.0f;
    const auto image = renderPhotoBand (scale, 120.0f, 360.0f, [] (juce::Graphics& g) { fa::paintStaticInstrument (g, false); });
    dumpImage (image, "still-instrument-with-tables");

    // The light ink of "MASTER LEVEL" and the unlit grey of a triangle LED.
    const auto& master = fa::textTable()[22];
    // Converts photo units to image pixels by taking off the photo's left edge (21) and the band's
    // top (120), then scaling. The area spans 8 units either side of the row's centre: it starts
    // at pixel (1193, 67) and measures 48 × 9.
    const juce::Rectangle<int> masterArea ((int) ((master.x - 8 - 21) * scale), (int) ((master.y - 1.5f - 120) * scale),
                                           (int) (16 * scale), (int) (3 * scale));
    EXPECT_GT (look::shareWhere (image, masterArea, [] (juce::Colour c) { return c.getBrightness() > 0.8f; }), 0.1f);

    const auto& triangle = fa::ledTable()[20]; // the organ model grid's first LED
    // The index relies on table order, so these two asserts stop the test before it samples some
    // other LED.
    ASSERT_EQ (triangle.id, 17);
    ASSERT_EQ (triangle.shape, 1);
    EXPECT_TRUE (look::near (photoPixel (image, scale, 120.0f, triangle.x, triangle.y), juce::Colour (0xff5c5c5d), 12));
}

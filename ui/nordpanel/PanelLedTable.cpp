/*
 * Builds the list of LED positions once and hands out the same list from then on. LedTableBuilder
 * appends one row per LED, either at written coordinates or at an offset from the control's
 * rectangle as given by item(). Each row carries an id and a sub number, and ledState uses that
 * pair to decide whether the LED is lit, so the numbers here and the cases there have to change
 * together.
 */
#include "ui/nordpanel/PanelArtwork.h"

// The panel's 231 LEDs in drawing order, band by band from left to right. The measured centres are written out; the
// others sit beside their legends, placed from their control's place in the item table.

namespace belvarion::nord::faithful
{
namespace
{

constexpr std::uint32_t ledRed = 0xfff25a52, ledGreen = 0xff9be02e, ledAmber = 0xffffb02a, ledYellow = 0xffffe03a;

// The reference space of the generated rows is 1.4148 times smaller than photo space.
float ledRefX (float x) { return (x - 132.0f) * 1.4148f + 409.0f; }
float ledRefY (float y) { return (y - 193.0f) * 1.4148f + 359.97f; }

// Collects the rows in the order they are to be drawn. The helpers differ only in how they find
// the position; each of them ends in at().
struct LedTableBuilder
{
    std::vector<LedPos> rows;

    // The row stores x and y before sub, while the arguments here have sub first, so take care
    // when adding a field to either. Without further arguments an LED is red with shape 0.
    void at (Id id, int sub, float x, float y, std::uint32_t argb = ledRed, std::uint8_t shape = 0)
    {
        rows.push_back ({ id, x, y, sub, argb, shape });
    }

    // Above a button's top edge, dx from its left edge (the ON, SUSTPED and similar LEDs over a key).
    void above (Id id, int sub, float dx, std::uint32_t argb = ledRed)
    {
        const auto& it = item (id);
        at (id, sub, it.x + dx, it.y - 5.5f, argb);
    }

    // Below a button's bottom edge, dx from its left edge.
    void below (Id id, int sub, float dx, std::uint32_t argb = ledRed)
    {
        const auto& it = item (id);
        at (id, sub, it.x + dx, it.y + it.h + 5.0f, argb);
    }

    // Beside a knob: sub 0 (MST CLK, ON) over its left shoulder, sub 1 (its morph LED) over its right.
    void knob (Id id, int sub)
    {
        const auto& it = item (id);
        at (id, sub, it.x + (sub == 0 ? -1.0f : 1.0f) * (it.w + 1.5f), it.y - it.w + 1.0f);
    }

    // At the left end of a labelled LED field, on its centre line.
    void field (Id id)
    {
        const auto& it = item (id);
        at (id, 0, it.x + 3.0f, it.y + it.h * 0.5f);
    }

    // Six LEDs with consecutive ids, in two columns and three rows around the middle line x0. The
    // column is i % 2 and the row i / 2, so with first 17 the LED for i = 3 is id 20, right
    // column, middle row. The shape tells the columns apart: 1 on the left, 2 on the right.
    // gridLit relies on this numbering from left to right, then down.
    void grid (Id first, float x0, float y0)
    {
        for (int i = 0; i < 6; ++i)
        {
            const bool right = (i % 2) != 0;
            at (first + i, 0, ledRefX (right ? x0 + 1.85f : x0 - 1.85f), ledRefY (y0 + 5.85f * (float) (i / 2)), ledRed,
                right ? 2 : 1);
        }
    }

    // Four LEDs that share one id and differ in sub, from left to right; ledState passes that sub
    // to zoneLed as the bit to test. From x0 = 470.13 the last one lands at 493.69.
    void zone (Id id, float x0, float y)
    {
        for (int s = 0; s < 4; ++s)
            at (id, s, x0 + 7.853f * (float) s, y, ledGreen);
    }

    // The order of the calls is the order of the rows. Ids need not ascend: 77 comes before 69,
    // for instance.
    void build()
    {
        // This sets capacity only; further rows still fit, at the price of a reallocation.
        rows.reserve (231);

        // Rotary.
        at (5, 0, 443.21f, 204.33f);
        at (4, 0, 416.65f, 245.39f);
        at (4, 2, 414.96f, 270.24f);
        above (6, 0, 3.0f);
        at (7, 0, 417.0f, 316.55f, ledGreen);
        at (7, 1, 413.5f, 341.2f);
        at (7, 2, 428.0f, 341.2f);

        // Organ.
        at (8, 0, 530.0f, 145.9f);
        at (8, 1, 514.0f, 145.9f, ledAmber);
        at (11, 0, 457.33f, 241.41f, ledGreen);
        at (12, 0, 490.29f, 241.41f, ledGreen);
        at (11, 1, 455.45f, 266.10f);
        at (12, 1, 488.41f, 266.10f);
        at (11, 2, 477.66f, 233.33f);
        at (12, 2, 510.62f, 233.33f);
        above (13, 0, 4.0f);
        zone (14, 470.13f, 342.29f);
        // Takes ids 17 to 22, the range ledState checks against the organ model, so the first id
        // must match there.
        grid (17, 233.7f, 60.9f);
        // The six LEDs of id 23 form two rows of three, subs 0 to 2 above and 3 to 5 below. The
        // offsets are listed because the gaps are uneven, 8.01 and then 8.28. ledState turns the
        // vibrato mode into one of these subs through a small table.
        for (int s = 0; s < 3; ++s)
            at (23, s, 625.12f + (s == 0 ? 0.0f : s == 1 ? 8.01f : 16.29f), 175.69f, ledRed, 3);
        for (int s = 0; s < 3; ++s)
            at (23, 3 + s, 625.12f + (s == 0 ? 0.0f : s == 1 ? 8.01f : 16.29f), 181.21f, ledRed, 4);
        at (24, 0, 612.0f, 195.5f);
        above (25, 0, 4.0f);
        above (26, 0, 4.0f);
        above (27, 0, 4.0f);
        below (25, 1, 4.0f);
        at (28, 0, 737.5f, 193.8f);

        // Piano.
        at (38, 0, 853.0f, 145.5f);
        at (38, 1, 837.0f, 145.5f, ledAmber);
        at (41, 0, 780.19f, 241.27f, ledGreen);
        at (42, 0, 813.29f, 241.27f, ledGreen);
        at (41, 1, 778.32f, 265.96f);
        at (42, 1, 811.42f, 265.96f);
        at (41, 2, 800.53f, 233.19f);
        at (42, 2, 833.63f, 233.19f);
        field (44);
        field (45);
        field (46);
        at (47, 0, 877.0f, 168.9f);
        at (47, 1, 885.0f, 168.9f);
        at (48, 0, 856.0f, 205.0f);
        at (48, 1, 856.0f, 215.0f);
        at (49, 0, 886.0f, 210.0f);
        at (49, 1, 894.0f, 210.0f);
        grid (50, 460.2f, 119.2f);
        // Sub 0 is the top LED at y 281 and sub 2 the bottom one at y 297. ledState lights the
        // bottom one for timbre 1, so the count there runs upwards.
        for (int s = 0; s < 3; ++s)
            at (58, s, 806.5f, 281.0f + 8.0f * (float) s);
        zone (59, 792.57f, 342.15f);

        // Program and master.
        at (61, 0, 923.85f, 143.02f, ledGreen);
        at (62, 0, 949.3f, 143.02f);
        at (63, 0, 974.8f, 143.02f);
        at (64, 0, 1012.88f, 142.66f);
        at (64, 1, 1024.00f, 142.66f, ledYellow);
        at (64, 2, 1035.11f, 142.66f);
        at (65, 0, 1051.2f, 167.9f);
        at (65, 1, 1051.2f, 175.0f);
        at (66, 0, 1083.3f, 145.0f);
        above (68, 0, 4.0f);
        at (77, 0, 1005.9f, 272.0f);
        at (77, 1, 1030.6f, 272.0f);
        above (69, 0, 4.0f);
        above (70, 0, 4.0f);
        above (71, 0, 4.0f);
        above (75, 0, 4.0f);
        below (75, 1, 4.0f);
        above (76, 0, 4.0f);
        below (76, 1, 4.0f);
        // Eight ids in two rows of four. For i = 5 the id is 83, in the second column of the
        // second row: reference point (551.9, 164.45), which becomes about (1003.07, 319.58).
        for (int i = 0; i < 8; ++i)
            at (78 + i, 0, ledRefX (532.6f + 19.3f * (float) (i % 4)), ledRefY (i < 4 ? 144.1f : 164.45f));
        above (86, 0, 4.0f);
        above (87, 0, 4.0f);

        // Synth.
        at (90, 0, 1234.0f, 145.1f);
        at (90, 1, 1218.0f, 145.1f, ledAmber);
        at (94, 0, 1128.09f, 240.84f, ledGreen);
        at (95, 0, 1161.19f, 240.84f, ledGreen);
        at (96, 0, 1194.44f, 240.84f, ledGreen);
        at (94, 1, 1126.22f, 265.53f);
        at (95, 1, 1159.32f, 265.53f);
        at (94, 2, 1148.43f, 232.76f);
        at (95, 2, 1181.53f, 232.76f);
        at (96, 2, 1214.78f, 232.76f);
        // The two LEDs of this id take their state from different places: sub 0 from the snapshot,
        // sub 1 from the stored program.
        at (97, 0, 1125.64f, 279.27f);
        below (97, 1, 4.0f);
        above (98, 0, 4.0f);
        below (98, 1, 4.0f);
        zone (99, 1141.45f, 342.15f);
        field (106);
        field (107);
        below (105, 1, 4.0f);
        at (110, 0, 1355.75f, 216.08f);
        at (111, 0, 1392.47f, 199.76f);
        at (111, 1, 1402.0f, 162.0f);
        at (112, 0, 1439.0f, 166.0f);
        at (112, 1, 1439.0f, 176.0f);
        below (112, 2, 4.0f);
        knob (113, 1);
        at (114, 0, 1499.0f, 162.0f);
        at (114, 1, 1496.0f, 200.3f);
        at (115, 0, 1393.3f, 221.0f);
        at (115, 1, 1393.3f, 228.5f);
        at (115, 2, 1393.3f, 256.3f);
        at (115, 3, 1407.5f, 256.3f);
        for (int s = 0; s < 3; ++s)
            at (117, s, 1471.0f, 216.0f + 8.0f * (float) s);
        at (118, 0, 1499.0f, 222.75f);
        above (119, 0, 4.0f);
        below (119, 1, 4.0f);
        knob (120, 1);
        at (121, 0, 1202.25f, 340.6f);
        knob (121, 1);
        at (122, 0, 1252.0f, 315.5f);
        at (122, 1, 1252.0f, 323.5f);
        above (123, 0, 4.0f);
        below (123, 1, 4.0f);
        above (124, 0, 4.0f);
        below (124, 1, 4.0f);
        knob (125, 1);
        knob (126, 1);
        above (127, 0, 4.0f);
        below (127, 1, 4.0f);
        above (128, 0, 4.0f);
        below (128, 1, 4.0f);
        // This morph LED has written coordinates instead of a knob() call, so it does not follow
        // the item when that moves.
        at (129, 1, 1450.5f, 272.0f);
        knob (130, 1);
        knob (131, 1);
        above (132, 0, 6.8f);
        above (133, 0, 4.0f);
        at (133, 1, 1496.64f, 302.63f);
        at (133, 2, 1508.6f, 302.63f);
        at (134, 0, 1495.0f, 323.5f);
        at (134, 1, 1505.0f, 323.5f);

        // Layer effects.
        at (135, 0, 1629.0f, 145.0f);
        at (137, 0, 1542.45f, 171.94f, ledAmber);
        at (138, 0, 1536.79f, 218.65f, ledAmber);
        at (138, 1, 1547.91f, 218.65f, ledAmber);
        at (139, 0, 1531.90f, 265.89f, ledAmber);
        at (139, 1, 1542.45f, 265.89f, ledAmber);
        at (139, 2, 1552.63f, 265.89f, ledAmber);
        at (141, 0, 1570.81f, 199.61f);
        knob (141, 1);
        knob (142, 1);
        grid (145, 1020.4f, 52.5f);
        at (143, 0, 1651.0f, 201.3f);
        above (144, 0, 6.8f);
        knob (151, 1);
        knob (152, 1);
        grid (155, 1020.4f, 88.8f);
        // The only LED of this button sits below it yet has sub 0, so the side an LED is on does
        // not tell its sub.
        below (153, 0, 4.0f);
        above (154, 0, 6.8f);
        knob (161, 0);
        knob (161, 1);
        knob (162, 1);
        // These ids look like the other selector grids, but effectLed matches them to amplifier
        // types with a switch of its own, not with gridLit.
        grid (168, 1025.0f, 125.4f);
        below (166, 0, 4.0f);
        above (167, 0, 6.8f);
        at (174, 0, 1724.32f, 203.93f);
        knob (174, 1);
        // Three separate ids in one column, not one id with subs. effectLed can light two
        // neighbours together: delay effect 8 lights 181 and 183, effect 10 lights 183 and 185.
        at (181, 0, 1775.22f, 168.36f);
        at (183, 0, 1775.22f, 176.27f);
        at (185, 0, 1775.22f, 184.37f);
        below (177, 0, 4.0f);
        knob (175, 1);
        field (186);
        field (188);
        at (178, 0, 1799.5f, 218.0f);
        // Here sub 0 is below the button and sub 1 above it, the reverse of ids 25 and 75.
        // Swapping them would show the state of sub 0 in the wrong place.
        below (179, 0, 4.0f);
        above (179, 1, 4.0f);
        at (176, 1, 1758.0f, 250.0f);
        above (180, 0, 12.7f);
        at (180, 1, 1808.5f, 256.63f);
        knob (189, 0);
        field (190);
        above (191, 0, 12.7f);
        at (191, 1, 1724.32f, 340.67f);
        field (192);
        field (193);
        grid (195, 1124.5f, 129.7f);
        below (201, 0, 4.0f);
        at (202, 1, 1758.0f, 338.0f);
        above (203, 0, 12.7f);
        at (203, 1, 1808.36f, 340.67f);
    }
};

} // namespace

// The first call builds the table, and C++ guarantees that this happens once even when several
// threads arrive together. Item positions are read only during that call, so later changes to an
// item do not move its LED. The reference stays valid until the program ends.
const std::vector<LedPos>& ledTable()
{
    static const std::vector<LedPos> table = []
    {
        LedTableBuilder builder;
        builder.build();
        // A member of a local object is not moved out automatically on return, so without
        // std::move the rows would be copied.
        return std::move (builder.rows);
    }();
    return table;
}

} // namespace belvarion::nord::faithful

/*
 * Holds the geometry, kind and label of each panel control in a table indexed by control id, and
 * converts points on the drawn keyboard to MIDI notes. The table is filled once, on first use, and
 * read through a lookup that never leaves its bounds. The keyboard half works in a single
 * horizontal scale: white key edges come from a fitted curve, and black keys are placed relative
 * to those edges. Hit testing first brings the point into that scale, then tries black keys before
 * white ones. Ids and labels are read elsewhere to build action codes and names, so they carry
 * more than drawing data.
 */
#include "model/PanelModel.h"

#include <cmath>

namespace belvarion::nord::faithful
{
namespace
{

// Fills the table row by row. The standard sizes are exact; the other positions and sizes are the panel's own.
struct ItemTableBuilder
{
    // Rows start out empty, and an id that is never put stays that way; the code list relies on
    // this to skip the gaps in the numbering.
    std::array<Item, numItems> rows {};

    void put (Id id, Kind kind, float x, float y, float w, float h, const char* label)
    {
        // The id is the array index, so the order of the calls in build does not matter, and a
        // second put for the same id would replace the first without notice. The id must lie
        // between 0 and numItems - 1.
        rows[(size_t) id] = Item { id, kind, x, y, w, h, label };
    }

    // A control of a standard size: buttons, grey keys, upright buttons, knobs, fader and drawbar slots.
    void std (Id id, Kind kind, float x, float y, const char* label)
    {
        // The kind alone decides the size here, so changing a control's kind also changes its
        // shape and the area it covers.
        switch (kind)
        {
            case Kind::TallGrayKey:
            case Kind::TallButton: put (id, kind, x, y, tallW, tallH, label); break;
            case Kind::Knob:
            case Kind::MasterKnob:
            case Kind::Dial:
            case Kind::Encoder:
            // Round controls carry their radius in the width field and zero in the height, so code
            // that reads w and h as a rectangle must look at the kind first. All five kinds get
            // the same radius, the big knob included.
            case Kind::BigKnob: put (id, kind, x, y, knobRadius, 0.0f, label); break;
            case Kind::LevelFader: put (id, kind, x, y, faderSlotW, faderSlotH, label); break;
            case Kind::Drawbar: put (id, kind, x, y, drawbarSlotW, drawbarSlotH, label); break;
            // Grey keys, red buttons and framed buttons land here with plain buttons. A display
            // area or LED would also get the button size, which is why those go through put and
            // led with sizes of their own.
            default: put (id, kind, x, y, buttonW, buttonH, label); break;
        }
    }

    // A framed button in the upright size (the synth's WAVEFORM, ARP MENU and VIBRATO MENU).
    void tallFramed (Id id, float x, float y, const char* label) { put (id, Kind::FramedButton, x, y, tallW, tallH, label); }

    // LED fields vary in size from group to group, so the caller gives the full rectangle. Within
    // the selector groups x and y are the top left corner: the organ model rows at 168.94 and
    // 177.21 lie one height of 8.28 apart, up to rounding.
    void led (Id id, float x, float y, float w, float h, const char* label) { put (id, Kind::LedChoice, x, y, w, h, label); }

    void build()
    {
        using K = Kind;

        // Left side: wheels, master, rotary.
        put (1, K::Area, 275.58f, 168.97f, 47.54f, 18.96f, "PITCH STICK");
        put (2, K::Area, 348.73f, 192.67f, 10.61f, 80.50f, "MOD WHEEL");
        std (3, K::MasterKnob, 426.83f, 162.46f, "MASTER LEVEL");
        // The bracketed part of a label is parsed, not just shown. It makes this control offer a
        // SHIFT target named "CLOSE MIC", stored as (2 - 1) × 1000 + 4 = 1004. Keep the two spaces
        // before the bracket and the colon inside it, or the name and the target change.
        std (4, K::GrayKey, 413.95f, 251.03f, "ROTARY ORGAN  (botão direito: CLOSE MIC)");
        std (5, K::Knob, 426.69f, 221.39f, "ROTARY DRIVE");
        std (6, K::Button, 413.95f, 287.96f, "ROTARY STOP MODE  (botão direito: ANGLE)");
        std (7, K::Button, 413.95f, 322.05f, "ROTARY SLOW/FAST");

        // Organ.
        std (8, K::Button, 536.05f, 134.03f, "ORGAN");
        // Layer faders and the layer keys below them share labels; the display name tells them
        // apart by id, adding VOLUME for 9 and 10 and ON/OFF for 11 and 12. A control given a new
        // id would lose that suffix.
        std (9, K::LevelFader, 455.97f, 151.43f, "ORGAN A");
        std (10, K::LevelFader, 488.79f, 151.43f, "ORGAN B");
        std (11, K::GrayKey, 452.86f, 246.93f, "ORGAN A");
        std (12, K::GrayKey, 485.82f, 246.93f, "ORGAN B");
        std (13, K::Button, 469.27f, 288.52f, "ORGAN PRESET");
        std (14, K::Button, 455.97f, 318.94f, "ORGAN OITAVA -");
        std (15, K::Button, 482.00f, 318.94f, "ORGAN OITAVA +");
        std (16, K::Button, 540.01f, 196.14f, "ORGAN MODEL");
        // Ids run across the two columns, odd on the left and even on the right, so 17 and 18 form
        // the top row. The calls are grouped by column instead. The common label is only a
        // placeholder for the name, which the group table picks by id in this same order.
        led (17, 534.49f, 168.94f, 18.39f, 8.28f, "ORGAN MODEL");
        led (19, 534.49f, 177.21f, 18.39f, 8.28f, "ORGAN MODEL");
        led (21, 534.49f, 185.49f, 18.39f, 8.28f, "ORGAN MODEL");
        led (18, 552.89f, 168.94f, 19.24f, 8.28f, "ORGAN MODEL");
        led (20, 552.89f, 177.21f, 19.24f, 8.28f, "ORGAN MODEL");
        led (22, 552.89f, 185.49f, 19.24f, 8.28f, "ORGAN MODEL");
        std (23, K::Button, 591.37f, 171.80f, "VIB/CHORUS");
        std (24, K::GrayKey, 605.66f, 199.39f, "VIB/CHORUS ON");
        std (25, K::Button, 664.65f, 174.91f, "PERC SOFT");
        std (26, K::Button, 694.79f, 174.91f, "PERC FAST");
        std (27, K::Button, 724.92f, 174.91f, "PERC THIRD");
        std (28, K::GrayKey, 724.78f, 199.25f, "PERC ON");
        // Drawbars are evenly spaced, so x follows from the id: 29 sits at 515.11 and 37 at 515.11
        // + 8 × 27.447 = 734.69. The group table names them by the same order, from 16' on the
        // left to 1' on the right.
        for (Id id = 29; id <= 37; ++id)
            std (id, K::Drawbar, 515.11f + 27.447f * (float) (id - 29), 232.64f, "DRAWBAR");

        // Piano.
        std (38, K::Button, 859.19f, 133.88f, "PIANO");
        std (39, K::LevelFader, 778.97f, 151.43f, "PIANO A");
        std (40, K::LevelFader, 812.08f, 151.43f, "PIANO B");
        std (41, K::GrayKey, 775.72f, 246.79f, "PIANO A");
        std (42, K::GrayKey, 808.82f, 246.79f, "PIANO B");
        std (43, K::Button, 844.33f, 177.74f, "ACOUSTICS  (botão direito: PED NOISE)");
        // The LEDs 44 to 46 that follow have labels of their own and belong to no name group, so
        // these labels are what the user sees.
        led (44, 842.64f, 160.48f, 29.71f, 6.93f, "SOFT RELEASE");
        led (45, 842.64f, 168.55f, 29.71f, 6.93f, "STRING RES");
        led (46, 842.64f, 193.45f, 32.54f, 6.93f, "PEDAL NOISE");
        std (47, K::Button, 877.44f, 177.74f, "UNISON");
        std (48, K::Button, 844.33f, 226.27f, "KB TOUCH");
        std (49, K::Button, 877.58f, 226.27f, "DYN COMP");
        // The same left and right pairing as the organ models, with even ids on the left this time
        // because the group starts at 50.
        led (50, 846.88f, 251.42f, 26.46f, 8.28f, "PIANO SELECT");
        led (52, 846.88f, 259.70f, 26.46f, 8.28f, "PIANO SELECT");
        led (54, 846.88f, 267.97f, 26.46f, 8.28f, "PIANO SELECT");
        led (51, 873.34f, 251.42f, 25.18f, 8.28f, "PIANO SELECT");
        led (53, 873.34f, 259.70f, 25.18f, 8.28f, "PIANO SELECT");
        led (55, 873.34f, 267.97f, 25.18f, 8.28f, "PIANO SELECT");
        std (56, K::Button, 860.75f, 278.19f, "PIANO INFO");
        // A dial has no position to set, so it is mapped as two step targets, 2057 for down and
        // 3057 for up, and never as a press or a continuous value.
        std (57, K::Dial, 873.34f, 322.90f, "PIANO MODEL");
        std (58, K::TallButton, 778.40f, 279.89f, "TIMBRE");
        std (59, K::Button, 778.40f, 318.80f, "PIANO OITAVA -");
        std (60, K::Button, 804.15f, 318.80f, "PIANO OITAVA +");

        // Program and master.
        std (61, K::Button, 921.30f, 148.46f, "MORPH WHEEL");
        std (62, K::Button, 946.77f, 148.46f, "MORPH A.T.");
        std (63, K::Button, 972.23f, 148.46f, "MORPH CTRL PED");
        std (64, K::Button, 1011.28f, 152.84f, "SPLIT");
        std (65, K::Button, 1047.22f, 148.74f, "MST CLK TAP  (botão direito: KB SYNC DO CLOCK)");
        std (66, K::Button, 1083.29f, 148.74f, "TRANSPOSE");
        std (67, K::Button, 1083.15f, 177.60f, "PROG VIEW");
        std (68, K::RedButton, 921.16f, 183.97f, "STORE  (botão direito: STORE AS)");
        std (69, K::Button, 978.74f, 189.20f, "LIBRARY ORGAN");
        std (70, K::Button, 1004.14f, 189.20f, "LIBRARY PIANO");
        std (71, K::Button, 1029.53f, 189.20f, "LIBRARY SYNTH");
        std (72, K::Dial, 939.69f, 229.53f, "PROGRAMA");
        std (73, K::Button, 914.23f, 254.99f, "PAGE -");
        std (74, K::Button, 939.69f, 254.99f, "PAGE +");
        std (75, K::GrayKey, 921.16f, 285.83f, "LIVE MODE");
        std (76, K::Button, 921.16f, 323.04f, "SCENE II");
        // One of the two display areas that the code list leaves out by id; its kind alone would
        // not exclude it.
        put (77, K::Area, 971.24f, 216.51f, 91.25f, 46.12f, "PROGRAMAS A-H");
        const float programX[] = { 963.04f, 990.34f, 1017.65f, 1044.95f };
        // The upper row takes ids 78 to 81 and the lower row 82 to 85, so i = 2 places 80 above
        // 84, which are listed as programs 3 and 7.
        for (int i = 0; i < 4; ++i)
        {
            std (78 + i, K::Button, programX[i], 296.30f, "PROGRAMA");
            std (82 + i, K::Button, programX[i], 325.17f, "PROGRAMA");
        }
        std (86, K::Button, 1083.15f, 212.83f, "SOLO");
        std (87, K::Button, 1083.15f, 247.07f, "SECTION");
        std (88, K::Button, 1083.01f, 277.35f, "MON/COPY");
        std (89, K::TallGrayKey, 1091.64f, 312.43f, "EXIT");

        // Synth.
        std (90, K::Button, 1240.48f, 133.46f, "SYNTH");
        std (91, K::LevelFader, 1127.29f, 151.43f, "SYNTH A");
        std (92, K::LevelFader, 1160.40f, 151.43f, "SYNTH B");
        std (93, K::LevelFader, 1193.51f, 151.43f, "SYNTH C");
        std (94, K::GrayKey, 1123.62f, 246.36f, "SYNTH A");
        std (95, K::GrayKey, 1156.72f, 246.36f, "SYNTH B");
        std (96, K::GrayKey, 1189.97f, 246.36f, "SYNTH C");
        std (97, K::Button, 1123.47f, 284.99f, "KB HOLD");
        std (98, K::RedButton, 1156.01f, 284.84f, "ARP RUN  (botão direito: KB SYNC)");
        std (99, K::Button, 1127.29f, 318.80f, "SYNTH OITAVA -");
        std (100, K::Button, 1153.04f, 318.80f, "SYNTH OITAVA +");
        put (101, K::Area, 1243.45f, 154.97f, 91.96f, 46.41f, "EDITOR SAMPLE/PAD");
        // The three encoders are listed with "SYNTH " in front, added by id, since the bare label
        // does not say which section they belong to.
        std (102, K::Encoder, 1244.24f, 246.22f, "ENCODER 1");
        std (103, K::Encoder, 1289.06f, 246.22f, "ENCODER 2");
        std (104, K::Encoder, 1333.88f, 246.22f, "ENCODER 3");
        std (105, K::Button, 1348.71f, 176.61f, "SYNTH MODE");
        led (106, 1347.58f, 159.07f, 30.28f, 7.64f, "SAMPLES");
        led (107, 1347.58f, 167.13f, 30.28f, 7.64f, "ANALOG");
        // Ids 108 and 109 are not used and the numbering goes on at 110. Later controls must not
        // be moved down to close the gap, because ids are written into stored mappings. This
        // button also needs its own helper: the same kind passed to std would get the flat button
        // size.
        tallFramed (110, 1360.88f, 222.17f, "WAVEFORM");
        std (111, K::Knob, 1402.16f, 176.89f, "ARP RATE/TIME  (botão direito: MST CLK)");
        std (112, K::Button, 1426.81f, 180.57f, "ARP MODE  (botão direito: PATTERN)");
        std (113, K::Knob, 1477.46f, 177.32f, "ARP RANGE");
        tallFramed (114, 1501.23f, 168.97f, "ARP MENU");
        std (115, K::Button, 1389.31f, 237.17f, "VOICE");
        std (116, K::Knob, 1439.43f, 233.66f, "GLIDE");
        std (117, K::Button, 1467.27f, 239.00f, "VIBRATO");
        tallFramed (118, 1501.23f, 228.25f, "VIBRATO MENU");
        std (119, K::FramedButton, 1195.63f, 278.90f, "LFO WAVEFORM");
        std (120, K::Knob, 1253.44f, 288.85f, "LFO MOD AMT");
        std (121, K::Knob, 1212.08f, 317.98f, "LFO RATE  (botão direito: MST CLK)");
        std (122, K::Button, 1240.76f, 329.83f, "LFO DESTINO");
        // Framed like the menu buttons above but of the standard size, so it goes through std; the
        // two sizes share one kind and differ only in w and h.
        std (123, K::FramedButton, 1285.89f, 280.32f, "OSC PITCH/SMP  (botão direito: ENV TO PITCH)");
        std (124, K::FramedButton, 1332.02f, 280.32f, "OSC ENVELOPE  (botão direito: VELOCITY)");
        std (125, K::BigKnob, 1298.53f, 324.39f, "OSC CTRL");
        std (126, K::Knob, 1344.89f, 324.39f, "OSC ENV AMT");
        std (127, K::FramedButton, 1375.87f, 280.32f, "FILTER TYPE");
        std (128, K::FramedButton, 1414.07f, 280.32f, "FILTER ENVELOPE  (botão direito: VELOCITY)");
        std (129, K::Knob, 1464.62f, 285.31f, "FILTER ENV AMT");
        std (130, K::BigKnob, 1394.95f, 324.39f, "FILTER FREQ");
        std (131, K::Knob, 1441.29f, 324.39f, "FILTER RES");
        std (132, K::TallButton, 1463.31f, 317.81f, "FILTER ON");
        std (133, K::FramedButton, 1490.76f, 280.32f, "AMP ENVELOPE  (botão direito: VELOCITY)");
        std (134, K::Button, 1490.61f, 330.26f, "UNISON");

        // Effects.
        std (135, K::Button, 1635.49f, 132.89f, "LAYER EFFECTS");
        // Id 136 is skipped as well, and its row stays empty.
        std (137, K::Button, 1529.95f, 182.41f, "FX ORGAN  (botão direito: ALL FX OFF)");
        std (138, K::Button, 1529.80f, 228.82f, "FX PIANO");
        std (139, K::Button, 1529.66f, 276.07f, "FX SYNTH");
        std (140, K::TallButton, 1535.61f, 314.41f, "SHIFT");
        std (141, K::Knob, 1581.54f, 176.82f, "MOD 1 RATE  (botão direito: MST CLK)");
        std (142, K::Knob, 1626.31f, 176.82f, "MOD 1 AMOUNT");
        std (143, K::Button, 1653.03f, 183.97f, "MOD 1 TIPO  (botão direito: VARIATION)");
        std (144, K::TallGrayKey, 1693.92f, 173.50f, "MOD 1 ON");
        // The LEDs repeat the label of the selector button 143 without its hint, so only the
        // button offers VARIATION as a SHIFT function. In the list they appear as "MOD 1 RM", "MOD
        // 1 A-WAH" and so on.
        led (145, 1646.10f, 157.05f, 19.81f, 8.28f, "MOD 1 TIPO");
        led (147, 1646.10f, 165.33f, 19.81f, 8.28f, "MOD 1 TIPO");
        led (149, 1646.10f, 173.61f, 19.81f, 8.28f, "MOD 1 TIPO");
        led (146, 1665.91f, 157.05f, 22.64f, 8.28f, "MOD 1 TIPO");
        led (148, 1665.91f, 165.33f, 22.64f, 8.28f, "MOD 1 TIPO");
        led (150, 1665.91f, 173.61f, 22.64f, 8.28f, "MOD 1 TIPO");
        std (151, K::Knob, 1581.39f, 229.60f, "MOD 2 RATE");
        std (152, K::Knob, 1626.18f, 229.60f, "MOD 2 AMOUNT");
        std (153, K::Button, 1652.75f, 235.33f, "MOD 2 TIPO  (botão direito: VARIATION)");
        std (154, K::TallGrayKey, 1693.92f, 225.28f, "MOD 2 ON");
        led (155, 1645.54f, 208.41f, 20.37f, 8.28f, "MOD 2 TIPO");
        led (157, 1645.54f, 216.69f, 20.37f, 8.28f, "MOD 2 TIPO");
        led (159, 1645.54f, 224.96f, 20.37f, 8.28f, "MOD 2 TIPO");
        led (156, 1665.91f, 208.41f, 16.98f, 8.28f, "MOD 2 TIPO");
        led (158, 1665.91f, 216.69f, 16.98f, 8.28f, "MOD 2 TIPO");
        led (160, 1665.91f, 224.96f, 16.98f, 8.28f, "MOD 2 TIPO");
        std (161, K::Knob, 1581.29f, 279.54f, "AMP DRIVE");
        std (162, K::Knob, 1625.59f, 279.47f, "EQ MID FREQ");
        std (163, K::Knob, 1580.91f, 324.74f, "EQ BASS");
        std (164, K::Knob, 1625.71f, 324.74f, "EQ MID");
        std (165, K::Knob, 1671.14f, 324.74f, "EQ TREBLE");
        std (166, K::Button, 1659.54f, 286.82f, "AMP TIPO  (botão direito: VARIATION)");
        std (167, K::TallGrayKey, 1693.64f, 308.33f, "AMP/EQ ON");
        led (168, 1651.19f, 260.19f, 21.22f, 8.28f, "AMP TIPO");
        led (170, 1651.19f, 268.47f, 21.22f, 8.28f, "AMP TIPO");
        led (172, 1651.19f, 276.74f, 21.22f, 8.28f, "AMP TIPO");
        led (169, 1672.42f, 260.19f, 31.13f, 8.28f, "AMP TIPO");
        led (171, 1672.42f, 268.47f, 31.13f, 8.28f, "AMP TIPO");
        led (173, 1672.42f, 276.74f, 31.13f, 8.28f, "AMP TIPO");
        std (174, K::Knob, 1735.11f, 181.18f, "DELAY TEMPO  (botão direito: MST CLK)");
        std (175, K::Knob, 1817.96f, 169.44f, "DELAY FEEDBACK");
        std (176, K::Knob, 1775.34f, 237.97f, "DELAY MIX");
        std (177, K::Button, 1762.54f, 190.05f, "DELAY EFFECT  (botão direito: VARIATION)");
        std (178, K::Button, 1801.87f, 212.26f, "DELAY FILTER  (botão direito: PING PONG)");
        std (179, K::Button, 1722.22f, 226.84f, "DELAY TAP  (botão direito: ANALOG)");
        std (180, K::GrayKey, 1807.25f, 237.17f, "DELAY ON");
        // Unlike the other effect selectors, the delay LEDs have a separate label each and no
        // entry in the group table; their names come straight from here.
        led (181, 1758.72f, 164.30f, 18.96f, 7.92f, "DELAY FX CHOR");
        led (183, 1758.72f, 172.37f, 18.96f, 7.92f, "DELAY FX VIBE");
        led (185, 1758.72f, 180.43f, 18.96f, 7.92f, "DELAY FX ENS");
        led (182, 1777.96f, 168.41f, 15.56f, 8.21f, "DELAY FX FLAM");
        led (184, 1777.96f, 176.61f, 15.56f, 7.92f, "DELAY FX SPACE");
        led (186, 1803.71f, 194.72f, 12.73f, 7.92f, "DELAY HP");
        led (188, 1803.71f, 202.64f, 12.73f, 7.92f, "DELAY LP");
        led (187, 1816.73f, 198.68f, 8.49f, 7.92f, "DELAY BP");
        std (189, K::Knob, 1734.07f, 289.47f, "COMP AMOUNT");
        led (190, 1721.09f, 305.64f, 17.54f, 7.64f, "COMP FAST");
        std (191, K::GrayKey, 1722.92f, 321.20f, "COMP ON");
        led (192, 1761.55f, 266.88f, 22.64f, 7.64f, "REVERB BRIGHT");
        led (193, 1761.55f, 274.94f, 22.64f, 7.64f, "REVERB DARK");
        std (194, K::Button, 1761.97f, 284.42f, "REVERB COLOR");
        // Odd ids on the left again, as the group begins at 195; the order must match the names
        // from ROOM to CATHEDRAL in the group table.
        led (195, 1790.55f, 266.27f, 22.64f, 8.28f, "REVERB TIPO");
        led (197, 1790.55f, 274.55f, 22.64f, 8.28f, "REVERB TIPO");
        led (199, 1790.55f, 282.83f, 22.64f, 8.28f, "REVERB TIPO");
        led (196, 1813.19f, 266.27f, 20.66f, 8.28f, "REVERB TIPO");
        led (198, 1813.19f, 274.55f, 20.66f, 8.28f, "REVERB TIPO");
        led (200, 1813.19f, 282.83f, 20.66f, 8.28f, "REVERB TIPO");
        std (201, K::Button, 1800.17f, 293.33f, "REVERB TIPO  (botão direito: VARIATION)");
        std (202, K::Knob, 1776.89f, 325.97f, "REVERB AMOUNT");
        std (203, K::GrayKey, 1806.96f, 321.20f, "REVERB ON");

        // The keyboard.
        put (204, K::Area, 75.0f, 372.0f, 2024.0f, 231.0f, "TECLADO");
    }
};

// Semitones above C for the seven white keys of an octave; the next line holds the same for the
// five black ones.
constexpr int kScale[7] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int kBlacks[5] = { 1, 3, 6, 8, 10 };
// For each black key, the white key of the octave on its left, counted from C = 0. The jump from 1
// to 3 skips the gap between E and F, where there is no black key.
constexpr int kGap[5] = { 0, 1, 3, 4, 5 };
// How far each black key's centre lies from the edge between its two white neighbours; negative is
// to the left. The values follow the order of kGap.
constexpr float kOff[5] = { -2.92f, 4.12f, -4.7f, 0.43f, 5.69f };
// One position for each split point in ascending order; splitLedPos keeps the index within the
// array.
constexpr int kSplitGap[numSplitPoints] = { 8, 11, 15, 18, 22, 25, 29, 32, 36, 39, 43 };

} // namespace

const std::array<Item, numItems>& itemTable()
{
    // A function-local static is initialised once even when several threads arrive together, so
    // the table needs no lock and references into it stay valid while the program runs.
    static const std::array<Item, numItems> table = []
    {
        ItemTableBuilder builder;
        builder.build();
        return builder.rows;
    }();
    return table;
}

const Item& item (Id id)
{
    // Every caller passes 0..204; anything else reads as no control rather than past the table.
    return itemTable()[(size_t) (id >= 0 && id < numItems ? id : noControl)];
}

// Gives the right edge of white key k, which is also the left edge of key k + 1; the 52 white keys
// are numbered 0 to 51. The cubic corrects the nearly even spacing of about 39.5: k = 10 gives
// 117.18 + 394.73 - 4.66 + 0.69 = 507.94. It rises throughout, which the left-to-right scan in
// noteAtPhotoPoint depends on. The outermost edges are the fixed ends of the keyboard.
float whiteEdge (int k) noexcept
{
    if (k < 0)
        return keysLeft;
    if (k > 50)
        return keysRight;

    const float kf = (float) k;
    return 117.1782f + 39.47275f * kf - 0.04656f * kf * kf + 0.00069f * kf * kf * kf;
}

// Expects k from 0 to 51. The keyboard starts with A0 and B0, which do not fill an octave, so they
// are answered apart and octaves are counted from the C at k = 2. For k = 9, j is 7, which gives
// 24 + 12 + 0 = 36; k = 51 gives 108.
int whiteIndexToMidi (int k) noexcept
{
    if (k == 0)
        return 21;
    if (k == 1)
        return 23;

    const int j = k - 2;
    return 24 + 12 * (j / 7) + kScale[j % 7];
}

// Here b counts black keys from the first C sharp, leaving out A sharp 0, which callers treat
// apart. b = 0 gives 25 and b = 7 gives 24 + 12 + 6 = 42.
int blackIndexToMidi (int b) noexcept
{
    return 24 + 12 * (b / 5) + kBlacks[b % 5];
}

float blackCentreRef (int b) noexcept
{
    const int o = b / 5, p = b % 5;
    // The 2 steps over A0 and B0 to reach the first C. For b = 0 the edge is whiteEdge (2) =
    // 195.94, and the offset of -2.92 puts the centre at 193.02.
    return whiteEdge (7 * o + kGap[p] + 2) + kOff[p];
}

float blackKeyCentre (int j) noexcept
{
    // This index does include A sharp 0 as key 0, so it runs one ahead of the one blackCentreRef
    // takes: j = 1 is the first C sharp. A sharp 0 has a centre of its own because it lies before
    // the first full octave.
    return j <= 0 ? aSharp0Centre : blackCentreRef (j - 1);
}

int splitLedPos (int i) noexcept
{
    // An index outside the range gets the first or last split position instead of reading past the
    // array.
    return kSplitGap[i < 0 ? 0 : (i >= numSplitPoints ? numSplitPoints - 1 : i)];
}

int noteAtPhotoPoint (float x, float y) noexcept
{
    // Written as a negated range so that a NaN coordinate, for which each comparison is false, is
    // also rejected.
    if (! (y >= keysTop && y <= keysBottom))
        return -1;

    // The conversion needs y as well as x; from here on only kx may be compared with edges and
    // centres, because those are defined in that scale.
    const float kx = toKeyX (x, y);

    if (! (kx >= keysLeft && kx <= keysRight))
        return -1;

    // Black keys lie over the edges between white ones, so they are tried first, but only down to
    // their lower end. A point between two black keys, or below them, falls through to the white
    // keys.
    if (y <= blackKeysBottom)
    {
        if (std::abs (kx - aSharp0Centre) <= blackKeyHalfWidth)
            return 22;

        // One fewer than the number of black keys, because A sharp 0 has just been tested and
        // blackCentreRef does not count it.
        for (int b = 0; b < numBlackKeys - 1; ++b)
            if (std::abs (kx - blackCentreRef (b)) <= blackKeyHalfWidth)
                return blackIndexToMidi (b);
    }

    // The first edge to the right of the point names the key, so a point exactly on an edge
    // belongs to the key on its right. With kx = 120, edge 0 at 117.18 is passed and edge 1 at
    // 156.61 is not, which gives key 1, note 23.
    for (int k = 0; k <= 50; ++k)
        if (kx < whiteEdge (k))
            return whiteIndexToMidi (k);

    // Past edge 50 only the last white key is left, note 108; the check on kx above has already
    // ruled out points beyond its right end.
    return whiteIndexToMidi (51);
}

} // namespace belvarion::nord::faithful

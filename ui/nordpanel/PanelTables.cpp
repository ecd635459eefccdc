/*
 * Builds the list of printed legends once and hands out the same list on every later call. One
 * builder method per panel section appends rows through add(), and build() calls those methods in
 * the order the rows are to be drawn. Literal rows give photo-space coordinates directly, while
 * the generated ones pass their x through legendRefX first; y is in photo space in both. Nothing
 * is drawn here: a row just carries position, text, height, justification, tone and fit width for
 * the code that reads the table.
 */
#include "ui/nordpanel/PanelArtwork.h"

// The panel's legend table: every printed legend in drawing order, band by band from left to right. Most rows are
// literal; the connector names, the drawbar legends and the program-button legends are generated from the reference
// coordinates they were measured in, 1.4148 times smaller than photo space.

namespace belvarion::nord::faithful
{
namespace
{

// Text heights, already scaled to photo space: hS is 2 * 1.4148, hN is 2.26 * 1.4148 and hT is
// 3.33 * 1.4148. Do not scale them again.
constexpr float hS = 2.8296f, hP = 2.90034f, hM = 3.0135243f, hN = 3.197448f, hL = 3.5794442f, hT = 4.711284f;
// Justification codes stored in the row as plain bytes. They say which end of the text x belongs
// to, so changing a row's code without changing its x moves the legend.
constexpr std::uint8_t jL = 0, jC = 1, jR = 2;

// Reference x 132 lands on photo x 409. For example 214 becomes 82 * 1.4148 + 409 = 525.01, which
// is the centre of the first drawbar cap as drawbarCapRect places it. This is for x alone; the
// callers write y in photo space.
float legendRefX (float x) { return (x - 132.0f) * 1.4148f + 409.0f; }

// Collects the rows for a single build. textTable() moves the vector out afterwards, so a builder
// is not meant to be used again.
struct TextTableBuilder
{
    std::vector<Txt> rows;

    // The defaults describe the commonest legend: height hN, left-justified, tone 0 and no fit
    // width. Arguments are positional, so a row that needs another tone must spell out height and
    // justification too, which is why many rows say hN, jL before the tone. Callers pass string
    // literals, or pointers to them, and those outlive the table whether a row keeps the pointer
    // or copies the text.
    void add (float x, float y, const char* text, float height = hN, std::uint8_t justification = jL, int tone = 0,
              float fitWidth = 0.0f)
    {
        // The tone arrives as a plain int and is cast without a range check, so a number that Tone
        // does not define would go through unnoticed.
        rows.push_back ({ x, y, text, height, justification, (Tone) tone, fitWidth });
    }

    void connectors()
    {
        struct Entry
        {
            float x;
            const char* first;
            const char* second;
        };

        // The x values are reference coordinates, unlike those in the literal rows of the other
        // methods. A null second word marks a legend of one line.
        const Entry entries[] = {
            { 175.1f, "MONITOR", "IN" }, { 190.3f, "HEADPHONES", nullptr }, { 208.1f, "OUT 1", nullptr },
            { 226.8f, "OUT 2", nullptr }, { 245.2f, "OUT 3", nullptr }, { 263.6f, "OUT 4", nullptr },
            { 282.05f, "CONTROL", "PEDAL" }, { 300.35f, "ORGAN", "SWELL" }, { 318.75f, "SUSTAIN", "PEDAL" },
            { 340.15f, "TRIPLE", "PEDAL" }, { 445.95f, "MIDI IN", nullptr }, { 469.5f, "MIDI OUT", nullptr },
            { 491.7f, "ROTOR PEDAL", nullptr }, { 510.2f, "USB", nullptr }, { 528.6f, "FOOT SWITCH", nullptr },
            { 747.8f, "AC IN", nullptr }, { 800.0f, "POWER ON/OFF", nullptr },
        };

        for (const auto& e : entries)
        {
            // Both lines of a connector name share this centre, and the second sits 3.96 lower.
            // MONITOR at 175.1 becomes 43.1 * 1.4148 + 409 = 469.98.
            const float x = legendRefX (e.x);
            add (x, 124.264305f, e.first, hS, jC);
            if (e.second != nullptr)
                add (x, 128.22575f, e.second, hS, jC);
        }
    }

    void masterAndRotary()
    {
        add (426.96796f, 143.87343f, "MASTER LEVEL", hN, jC);
        // One heading made of two rows, each with its own fit width; move both together to keep
        // them centred on the same x.
        add (426.82648f, 194.53743f, "ROTARY", hS, jC, 6, 23.3442f);
        add (426.82648f, 198.11687f, "SPEAKER", hS, jC, 6, 27.30564f);
        add (434.25418f, 204.42688f, "ON");
        add (426.685f, 236.45795f, "DRIVE", hM, jC);
        add (420.65f, 245.39f, "ORGAN");
        // Here and below, the escapes \x01 to \x05 put control codes into the text. They are not
        // printable characters, so the code that draws a row has to handle them itself, and a
        // change to a code must be made on both sides.
        add (419.3846f, 270.3424f, "CLOSE MIC\x01");
        add (420.95f, 282.46f, "STOP MODE");
        add (426.7f, 306.8f, "ANGLE", hN, jC);
        add (421.0f, 316.55f, "SLOW");
        add (417.5f, 341.2f, "FAST");
        add (431.5f, 341.2f, "MORPH");
    }

    void organ()
    {
        add (452.33533f, 139.36024f, "ORGAN", hT, jL, 6, 35.03045f);
        add (451.95334f, 144.82135f, "SECTION", hN, jL, 2);
        add (514.0f, 140.9f, "FX FOCUS", hN, jC, 2);
        add (530.0f, 140.9f, "ON", hN, jC, 2);
        add (564.3875f, 140.85992f, "SOLO\x02", hN, jL, 3);
        // The layer letter and its AUX KB are separate rows because they differ in height and
        // tone. The B pair repeats the layout about 33.1 further right, and the piano section uses
        // nearly the same spacing.
        add (451.95334f, 233.51518f, "A", hL, jL, 7, 4.8103204f);
        add (459.6923f, 233.51518f, "AUX KB", hS, jL, 1);
        add (485.10208f, 233.51518f, "B", hL, jL, 7, 4.711284f);
        add (492.84f, 233.51518f, "AUX KB", hS, jL, 1);
        add (455.5f, 254.0f, "ON/OFF\x02", hN, jL, 2);
        add (488.5f, 254.0f, "ON/OFF\x02", hN, jL, 2);
        add (459.45f, 266.1f, "SUSTPED");
        add (492.41f, 266.1f, "PSTICK");
        add (477.27f, 283.02f, "PRESET");
        add (473.27f, 307.5f, "SYNC\x01");
        add (481.90463f, 314.88034f, "\x03 OCTAVE SHIFT \x04", hN, jC);
        add (481.9f, 337.0f, "\x03 KB ZONE \x04", hN, jC);

        add (552.7437f, 155.5597f, "ORGAN", hS, jC, 4, 20.712673f);
        add (552.7437f, 159.50697f, "MODEL", hS, jC, 4, 20.52875f);
        // Two columns with a gap between them: the left names end at x 545.37 and the right names
        // start at 560.24. Each line is 8.2766 lower than the one before, which is 5.85 * 1.4148.
        add (545.37256f, 173.06076f, "FARF", hN, jR);
        add (560.2421f, 173.06076f, "PIPE1");
        add (545.37256f, 181.33736f, "VOX", hN, jR);
        add (560.2421f, 181.33736f, "PIPE2");
        add (545.37256f, 189.61396f, "B3", hN, jR);
        add (560.2421f, 189.61396f, "B3");
        // BASS completes the B3 row above it on the same line, as a row of its own with its own x;
        // moving one means moving the other.
        add (566.0f, 189.61396f, "BASS");

        add (617.86694f, 157.5121f, "VIB/CHORUS", hS, jC, 4, 38.41182f);
        add (625.12f, 170.5f, "C2", hN, jC);
        add (633.13f, 170.5f, "V3", hN, jC);
        add (641.41f, 170.5f, "C3", hN, jC);
        add (625.12f, 186.4f, "V2", hN, jC);
        add (633.13f, 186.4f, "C1", hN, jC);
        add (641.41f, 186.4f, "V1", hN, jC);
        add (612.0f, 190.5f, "ON", hN, jC);

        add (707.50867f, 157.34233f, "B3 PERCUSSION", hS, jC, 4, 46.70255f);
        add (677.4f, 163.5f, "VOLUME", hN, jC);
        add (707.5f, 163.5f, "DECAY", hN, jC);
        add (737.6f, 163.5f, "HARMONIC", hN, jC);
        add (672.65f, 169.41f, "SOFT");
        add (702.79f, 169.41f, "FAST");
        add (732.92f, 169.41f, "THIRD");
        add (672.65f, 194.06f, "POLY\x01");
        add (737.5f, 188.8f, "ON", hN, jC);
    }

    void drawbars()
    {
        // The escapes here are UTF-8 bytes, so these texts must be decoded as UTF-8 and not as one
        // byte per character. The apostrophe that follows is no hex digit and therefore ends the
        // escape.
        const char* footages[] = { "16'", "5\xe2\x85\x93'", "8'", "4'", "2\xe2\x85\x94'", "2'", "1\xe2\x85\x97'",
                                   "1\xe2\x85\x93'", "1'" };
        // footages, stops and seconds are read with the same index j, one entry per drawbar from
        // left to right, so all three need nine entries in matching order.
        const char* stops[] = { "BASS16", "STR16", "FLUTE8", "OBOE8", "TRMP8", "STR8", "FLUTE4", "STR4", "2 2/3" };
        const char* seconds[] = { "16'", "8'", "4'", "2'", "II", "III", "IV", "", "" };

        for (int j = 0; j < 9; ++j)
        {
            // The 19.4 step equals the 27.447 photo units between drawbar caps, so each footage is
            // centred under its cap: j = 8 gives r = 369.2 and x = 744.59, the centre of the last
            // cap. If the caps move, this has to follow.
            const float r = 214.0f + 19.4f * (float) j;
            add (legendRefX (r), 344.15256f, footages[j], hN, jC);
            // The stop names are shifted right by 8.15 * 1.4148 = 11.53, which puts them above the
            // column of lit segments beside the cap: 536.54 for the first drawbar, whose segments
            // span 535.50 to 542.29.
            const float x = legendRefX (r + 8.15f);
            add (x, 224.92734f, stops[j], hP, jC);
            // A blank second line adds no row, so a column contributes either two or three rows.
            if (seconds[j][0] != 0)
                add (x, 228.95952f, seconds[j], hP, jC);
        }
    }

    void piano()
    {
        add (774.556f, 138.97824f, "PIANO", hT, jL, 6, 30.503088f);
        add (774.2f, 144.5f, "SECTION", hN, jL, 2);
        add (837.0f, 140.5f, "FX FOCUS", hN, jC, 2);
        add (853.0f, 140.5f, "ON", hN, jC, 2);
        add (887.0f, 140.5f, "SOLO\x02", hN, jL, 3);
        add (774.7541f, 233.3454f, "A", hL, jL, 7, 4.8103204f);
        add (782.49f, 233.3454f, "AUX KB", hS, jL, 1);
        add (807.88873f, 233.3454f, "B", hL, jL, 7, 4.711284f);
        add (815.63f, 233.3454f, "AUX KB", hS, jL, 1);
        add (778.4f, 253.9f, "ON/OFF\x02", hN, jL, 2);
        add (811.5f, 253.9f, "ON/OFF\x02", hN, jL, 2);
        add (782.32f, 265.96f, "SUSTPED");
        add (815.42f, 265.96f, "PSTICK");
        add (857.1f, 156.0f, "ACOUSTICS", hN, jC);
        add (890.2f, 173.5f, "UNISON", hN, jC);
        add (849.64f, 163.95f, "SOFT REL");
        add (849.64f, 172.02f, "STRING RES");
        add (849.64f, 196.92f, "PED NOISE\x01");
        // From left to right the digits read 1, 3, 2, at x 877, 881 and 885, and the rows are not
        // listed in that order. DYN COMP below and UNISON in the synth section use the same
        // arrangement, so do not sort them.
        add (885.0095f, 163.83626f, "2", hN, jC);
        add (877.0f, 163.83626f, "1", hN, jC);
        add (881.0f, 163.83626f, "3", hN, jC);
        add (857.1f, 221.5f, "KB TOUCH", hN, jC);
        add (890.3f, 221.5f, "DYN COMP", hN, jC);
        add (852.0f, 205.0f, "MED", hN, jR);
        add (852.0f, 215.0f, "HEAVY", hN, jR);
        add (860.0f, 210.0f, "LIGHT");
        add (894.0f, 205.0f, "2", hN, jC);
        add (886.0f, 205.0f, "1", hN, jC);
        add (890.0f, 205.0f, "3", hN, jC);
        add (873.6203f, 246.98407f, "PIANO SELECT", hS, jC, 4, 41.0575f);
        add (866.7f, 255.56f, "ELECTRIC", hN, jR);
        add (880.0f, 255.56f, "CLAV");
        add (866.7f, 263.84f, "UPRIGHT", hN, jR);
        add (880.0f, 263.84f, "DIGITAL");
        add (866.7f, 272.12f, "GRAND", hN, jR);
        add (880.0f, 272.12f, "MISC");
        add (873.5f, 296.6f, "INFO", hM, jC);
        add (885.5f, 311.0f, "MODEL");
        add (880.84f, 338.04f, "LIST", hN, jC);
        add (785.2f, 275.0f, "TIMBRE", hN, jC);
        // The two columns interleave: BRIGHT, MID and SOFT stand at y 281, 289 and 297 on the
        // left, DYNO1 and DYNO2 halfway between them at 285 and 293 on the right.
        add (802.5f, 281.0f, "BRIGHT", hN, jR);
        add (802.5f, 289.0f, "MID", hN, jR);
        add (802.5f, 297.0f, "SOFT", hN, jR);
        add (810.5f, 285.0f, "DYNO1");
        add (810.5f, 293.0f, "DYNO2");
        add (804.4f, 314.7f, "\x03 OCTAVE SHIFT \x04", hN, jC);
        add (804.35f, 337.0f, "\x03 KB ZONE \x04", hN, jC);
    }

    void program()
    {
        add (959.49866f, 135.39879f, "MORPH ASSIGN", hS, jC, 6, 44.820866f);
        add (1024.0844f, 135.21486f, "SPLIT", hS, jC, 6, 15.817465f);
        add (1060.1476f, 135.21486f, "MST CLK", hS, jC, 6, 23.91012f);
        add (1096.0269f, 135.21486f, "TRANSP", hS, jC, 6, 22.07088f);
        add (927.8496f, 143.02457f, "WHEEL\x05");
        add (953.3f, 143.02457f, "A.T.\x05");
        add (978.8f, 143.02457f, "CTRLPED\x05");
        add (959.5f, 166.5f, "CLEAR MORPH", hN, jC);
        add (1023.9004f, 149.30629f, "ON/SET\x02", hN, jC);
        add (1024.0f, 171.0f, "SET KEY", hN, jC);
        add (1055.2f, 167.9f, "TAP/SET\x02");
        add (1055.2f, 175.0f, "PEDAL TAP");
        add (1087.3f, 145.0f, "ON/SET\x02");
        add (1096.0f, 166.0f, "PANIC", hN, jC);
        add (1095.9f, 173.5f, "PROG VIEW", hN, jC);
        add (1095.9f, 195.0f, "PRESET NAME", hN, jC);
        add (929.2f, 178.47f, "STORE");
        add (933.9f, 201.0f, "STORE AS...", hN, jC);
        add (935.29144f, 205.55873f, "PAGE NAME", hM, jC, 1);
        add (1005.9f, 267.0f, "MIDI", hN, jC);
        add (1030.6f, 267.0f, "EXTERN", hN, jC);
        add (1016.8406f, 177.40419f, "PRESET LIBRARY", hS, jC, 5, 48.782307f);
        add (986.74f, 183.7f, "ORGAN", hN, jL, 2);
        add (1012.14f, 183.7f, "PIANO", hN, jL, 2);
        add (1037.53f, 183.7f, "SYNTH", hN, jL, 2);
        add (1016.8f, 207.0f, "SINGLE LAYER", hN, jC, 2);
        add (952.0f, 222.0f, "PROGRAM");
        add (951.36f, 242.75f, "LIST", hN, jC);
        add (939.7f, 250.5f, "\x03 PAGE/CAT \x04", hN, jC);
        // The blank after \x03 is needed: a hex escape takes in all hex digits that follow, so
        // without it the B and A of BANK would become part of the code.
        add (939.6915f, 271.55914f, "\x03  BANK  \x04", hN, jC);
        add (929.16f, 280.33f, "LIVE MODE");
        add (929.16f, 304.98f, "NUM PAD");
        add (929.16f, 311.5f, "LAYER");
        add (929.16f, 317.54f, "SCENE II");
        add (929.16f, 342.19f, "PEDAL");
        add (1016.9254f, 283.23123f, "PROGRAM", hS, jC, 6, 29.753246f);

        const char* upper[] = { "SYSTEM", "SOUND", "ORGANIZE", "AUX KB" };
        const char* lower[] = { "OUTPUT", "PEDAL", "MIDI", "EXTERN" };
        const char* first[] = { "1", "2", "3", "4" };
        const char* second[] = { "5", "6", "7", "8" };

        // Four columns of two program buttons, each with a digit and a name. Column 0 is centred
        // at 975.77 and the columns are 19.3 * 1.4148 = 27.31 apart, so the last one is at
        // 1057.69.
        for (int i = 0; i < 4; ++i)
        {
            const float r = 532.6f + 19.3f * (float) i;
            add (legendRefX (r), 313.70605f, upper[i], hM, jC, 1);
            add (legendRefX (r), 342.42648f, lower[i], hM, jC, 1);
            // The digits start 2.87 * 1.4148 = 4.06 right of the column centre and use the default
            // left justification. Each stands about 22.7 above the name that belongs to it, so 1
            // goes with SYSTEM and 5 with OUTPUT.
            add (legendRefX (r + 2.87f), 290.95605f, first[i]);
            add (legendRefX (r + 2.87f), 319.71893f, second[i]);
        }

        add (1091.15f, 207.33f, "SOLO");
        add (1095.9f, 230.0f, "UNDO", hN, jC);
        add (1091.15f, 241.57f, "SECTION");
        add (1085.0f, 265.0f, "EDIT\x05");
        add (1095.9f, 270.5f, "LAYER INIT", hN, jC);
        add (1095.7f, 274.9f, "MON/COPY", hN, jC);
        add (1095.7f, 295.0f, "PASTE\x05", hN, jC);
        add (1098.4f, 322.0f, "SHIFT", hN, jC, 2);
        add (1098.4f, 330.0f, "EXIT", hN, jC, 2);
    }

    void synth()
    {
        add (1121.6348f, 138.6104f, "SYNTH", hT, jL, 6, 33.714684f);
        add (1121.3f, 144.3f, "SECTION", hN, jL, 2);
        add (1218.0f, 140.1f, "FX FOCUS", hN, jC, 2);
        add (1234.0f, 140.1f, "ON", hN, jC, 2);
        add (1268.0f, 140.1f, "SOLO\x02", hN, jL, 3);
        // Three layers here instead of two, each with its letter, AUX KB and ON/OFF. The literal x
        // values are not evenly spaced: B is 33.52 right of A, but C is just 32.95 right of B, so
        // one column cannot be derived from another by a fixed step.
        add (1122.3988f, 233.0483f, "A", hL, jL, 7, 4.8103204f);
        add (1130.14f, 233.0483f, "AUX KB", hS, jL, 1);
        add (1155.9154f, 233.0483f, "B", hL, jL, 7, 4.711284f);
        add (1163.66f, 233.0483f, "AUX KB", hS, jL, 1);
        add (1188.8661f, 233.0483f, "C", hL, jL, 7, 4.5273604f);
        add (1196.61f, 233.0483f, "AUX KB", hS, jL, 1);
        add (1127.3f, 253.5f, "ON/OFF\x02", hN, jL, 2);
        add (1160.4f, 253.5f, "ON/OFF\x02", hN, jL, 2);
        add (1193.6f, 253.5f, "ON/OFF\x02", hN, jL, 2);
        add (1130.22f, 265.53f, "SUSTPED");
        add (1163.32f, 265.53f, "PSTICK/RNG\x02");
        add (1196.5f, 265.53f, "PAN\x02");
        add (1130.08f, 279.47f, "KB HOLD");
        add (1164.01f, 279.34f, "ARP RUN");
        add (1131.47f, 304.14f, "EXCLUDE\x01");
        add (1164.01f, 303.99f, "KB SYNC\x01");
        add (1153.0f, 314.7f, "\x03 OCTAVE SHIFT \x04", hN, jC);
        add (1153.2f, 337.0f, "\x03 KB ZONE \x04", hN, jC);
        add (1256.0f, 205.5f, "INFO", hM, jC);
        add (1289.0f, 205.5f, "LIST", hM, jC);
        add (1322.0f, 205.5f, "LIST", hM, jC);

        add (1361.4434f, 154.1449f, "MODE", hS, jC, 5, 17.515224f);
        add (1354.58f, 162.89f, "SAMPLES", hN, jL, 2);
        add (1354.58f, 170.95f, "ANALOG", hN, jL, 2);
        add (1356.71f, 195.76f, "EXTERN", hN, jL, 2);
        add (1367.7f, 206.0f, "WAVEFORM", hN, jC);
        add (1359.7456f, 216.08484f, "KEEP EDITS\x02", hM, jL, 1);
        // SOUND INIT is split into two centred rows 4 units apart, since this table breaks lines
        // by adding rows.
        add (1367.7f, 252.0f, "SOUND", hN, jC);
        add (1367.7f, 256.0f, "INIT", hN, jC);

        add (1451.9623f, 154.1449f, "ARPEGGIATOR/GATE", hS, jC, 4, 61.02033f);
        // POLY and ARP end at the same x while GATE is centred on the other side, at a height
        // between the two. GATE also has tone 2, so it cannot take the defaults.
        add (1435.0f, 176.0f, "POLY", hN, jR);
        add (1435.0f, 166.0f, "ARP", hN, jR);
        add (1448.67f, 171.02f, "GATE", hN, jC, 2);
        add (1406.0f, 162.0f, "RATE/TIME");
        add (1396.91f, 199.96f, "MST CLK");
        add (1434.81f, 199.72f, "PATTERN\x01");
        add (1492.86f, 168.42f, "RANGE");
        add (1486.79f, 191.89f, "ENV", hN, jC, 2);
        add (1503.0f, 162.0f, "MENU");
        add (1500.0f, 200.3f, "GROUP\x01");

        add (1420.9783f, 209.78897f, "VOICE", hS, jC, 4, 17.515224f);
        add (1490.9401f, 209.68994f, "VIBRATO", hS, jC, 4, 25.607882f);
        add (1397.3f, 221.0f, "MONO");
        add (1397.3f, 228.5f, "LEGATO");
        add (1397.3f, 256.3f, "LO\x01");
        add (1411.5f, 256.3f, "HI\x01");
        add (1433.8812f, 248.76672f, "GLIDE", hS);
        // Another staggered pair of columns, read in zigzag: WHL 216, A.T. 220, DLY 224, PED 228
        // and ON 232.
        add (1467.0f, 216.0f, "WHL", hN, jR);
        add (1467.0f, 224.0f, "DLY", hN, jR);
        add (1467.0f, 232.0f, "ON", hN, jR);
        add (1475.0f, 220.0f, "A.T.");
        add (1475.0f, 228.0f, "PED");
        add (1503.0f, 222.75f, "MENU");

        add (1232.6542f, 267.9797f, "LFO", hS, jC, 5, 10.356337f);
        add (1203.63f, 273.4f, "WAVEFORM", hN, jL, 2);
        add (1203.63f, 298.05f, "GROUP\x01", hN, jL, 2);
        add (1268.84f, 279.95f, "MOD AMT", hN, jL, 2);
        add (1227.48f, 309.08f, "RATE/TIME", hN, jL, 2);
        add (1206.69f, 340.8f, "MST CLK");
        // The left pair ends at x 1248 and FILTER starts at 1256, midway in height between them at
        // 319.5.
        add (1248.0f, 315.5f, "OSC PITCH", hN, jR, 2);
        add (1248.0f, 323.5f, "OSC CTRL", hN, jR, 2);
        add (1256.0f, 319.5f, "FILTER", hN, jL, 2);

        add (1321.447f, 267.9797f, "OSCILLATORS", hS, jC, 5, 39.925655f);
        add (1293.89f, 274.82f, "PITCH/SMP", hN, jL, 2);
        add (1340.02f, 274.82f, "ENVELOPE", hN, jL, 2);
        add (1293.89f, 299.47f, "ENV TO PITCH\x01", hN, jL, 2);
        add (1340.02f, 299.47f, "VELOCITY\x01", hN, jL, 2);
        add (1313.93f, 315.49f, "OSC CTRL");
        add (1360.29f, 315.49f, "ENV AMT", hN, jL, 2);

        add (1426.3545f, 267.8948f, "FILTER", hS, jC, 5, 18.448992f);
        add (1503.56f, 267.79578f, "AMP", hS, jC, 5, 13.185936f);
        add (1383.87f, 274.82f, "TYPE", hN, jL, 2);
        add (1422.07f, 274.82f, "ENVELOPE", hN, jL, 2);
        add (1383.87f, 299.47f, "GROUP\x01", hN, jL, 2);
        add (1422.07f, 299.47f, "VELOCITY\x01", hN, jL, 2);
        add (1454.5f, 272.0f, "ENV AMT", hN, jL, 2);
        add (1410.35f, 315.49f, "FREQ");
        add (1456.69f, 315.49f, "RES/FREQ HP", hN, jL, 2);
        // FILTER and ON form one legend in two rows with different justification: the first is
        // centred on 1470.1, the second starts at 1474.11.
        add (1470.1f, 305.0f, "FILTER", hN, jC, 2);
        add (1474.11f, 312.31f, "ON", hN, jL, 2);
        add (1498.76f, 274.82f, "ENVELOPE", hN, jL, 2);
        add (1503.5f, 297.0f, "VELOCITY\x01", hN, jC, 2);
        add (1492.6378f, 302.62814f, "1", hN, jR, 2);
        add (1504.6f, 302.62814f, "2", hN, jR, 2);

        add (1503.461f, 310.73495f, "UNISON", hS, jC, 4, 22.410433f);
        add (1505.0f, 318.0f, "2", hN, jC);
        add (1495.0f, 318.0f, "1", hN, jC);
        add (1500.0f, 318.0f, "3", hN, jC);
    }

    void effects()
    {
        add (1530.6818f, 140.49207f, "LAYER EFFECTS", hT, jL, 6, 77.969635f);
        add (1529.7339f, 150.8484f, "FX FOCUS", hS, jL, 6, 27.871563f);
        add (1629.0f, 140.0f, "ON", hN, jC, 2);
        // One row covers both organ layers with a single centred text, whereas the piano and synth
        // letters below are separate rows with an x each.
        add (1542.45f, 166.0f, "ORGAN", hN, jC);
        add (1542.45f, 177.5f, "A B", hN, jC);
        add (1542.7f, 200.0f, "ALL FX OFF", hN, jC);
        add (1542.3f, 212.5f, "PIANO", hN, jC);
        add (1536.79f, 224.0f, "A", hN, jC);
        add (1547.91f, 224.0f, "B", hN, jC);
        add (1533.0f, 247.0f, "GROUP\x01");
        add (1542.2f, 259.5f, "SYNTH", hN, jC);
        add (1531.9f, 271.0f, "A", hN, jC);
        add (1542.45f, 271.0f, "B", hN, jC);
        add (1552.63f, 271.0f, "C", hN, jC);
        add (1533.0f, 294.5f, "GROUP\x01");
        add (1542.4f, 322.0f, "SHIFT", hN, jC, 2);
        add (1542.4f, 330.0f, "EXIT", hN, jC, 2);

        add (1603.9401f, 151.31529f, "MOD 1", hS, jC, 4, 17.3313f);
        add (1596.94f, 167.92f, "RATE");
        add (1592.9f, 191.71f, "SENS", hN, jC);
        add (1575.25f, 199.81f, "MST CLK");
        add (1641.71f, 167.92f, "AMOUNT");
        add (1659.29f, 161.19f, "RM", hN, jR);
        add (1659.29f, 169.47f, "TREM", hN, jR);
        add (1659.29f, 177.74f, "A-PAN", hN, jR);
        add (1681.05f, 161.19f, "A-WAH", hN, jC);
        add (1678.78f, 169.54f, "WAH", hN, jC, 2);
        add (1680.06f, 177.82f, "PUMP", hN, jC, 2);
        // VARIATION, PED and the trailing code form one line but need three rows, because a row
        // has a single tone and PED uses 2 while its neighbours use 0. Their x values are set by
        // hand, so a change to the first text means shifting the other two. MOD 2 has no such
        // insert and gets by with one row.
        add (1655.0f, 201.30017f, "VARIATION");
        add (1678.71f, 201.3f, "PED", hN, jC, 2);
        add (1683.7349f, 201.30017f, "\x01");
        add (1698.0f, 163.0f, "ON");

        add (1604.223f, 206.39345f, "MOD 2", hS, jC, 4, 18.265068f);
        add (1596.79f, 220.7f, "RATE");
        add (1641.58f, 220.7f, "AMOUNT");
        // Two columns of three effect names, 13.23 apart, with a line step of about 8.28. The
        // REVERB types further down repeat the same grid.
        add (1659.29f, 212.55f, "CHOR", hN, jR);
        add (1659.29f, 220.83f, "FLANG", hN, jR);
        add (1659.29f, 229.1f, "PHAS", hN, jR);
        add (1672.52f, 212.55f, "VIBE");
        add (1672.52f, 220.83f, "ENS");
        add (1672.52f, 229.1f, "SPIN");
        add (1660.75f, 254.48f, "VARIATION\x01");
        add (1698.0f, 214.8f, "ON");

        add (1603.7561f, 256.8735f, "AMP SIM/EQ", hS, jC, 4, 37.29413f);
        add (1569.89f, 265.64f, "ON", hN, jC);
        add (1596.69f, 270.64f, "DRIVE");
        // FREQ occurs twice in this block, here with tone 0 and in the next row with tone 2 at
        // another position. They are separate legends, so a search by text alone finds both.
        add (1640.99f, 270.57f, "FREQ");
        add (1626.01f, 299.84f, "FREQ", hN, jC, 2);
        add (1665.9f, 264.33f, "SMALL", hN, jR);
        add (1665.9f, 272.61f, "JC", hN, jR);
        add (1665.9f, 280.88f, "TWIN", hN, jR);
        add (1691.41f, 264.12f, "TO ROTARY", hN, jC);
        add (1689.89f, 272.5f, "LP FILTER", hN, jC, 2);
        add (1689.89f, 280.64f, "HP FILTER", hN, jC, 2);
        add (1667.54f, 305.97f, "VARIATION\x01");
        add (1697.0f, 297.8f, "ON");
        add (1580.91f, 338.5f, "BASS", hN, jC);
        add (1620.0f, 338.5f, "MID");
        add (1630.82f, 339.39f, "RES", hN, jC, 2);
        add (1671.14f, 338.5f, "TREBLE", hN, jC);

        add (1774.466f, 151.21625f, "DELAY", hS, jC, 4, 19.014912f);
        add (1750.51f, 172.28f, "TEMPO");
        add (1728.76f, 204.13f, "MST CLK");
        add (1768.2f, 158.0f, "EFFECTS", hN, jC);
        // CHOR, VIBE and ENS end at x 1771.22, and FLAM and SPACE start 8 further right, each
        // about halfway between two lines of the left column.
        add (1771.22f, 168.36f, "CHOR", hN, jR);
        add (1771.22f, 176.27f, "VIBE", hN, jR);
        add (1771.22f, 184.37f, "ENS", hN, jR);
        add (1779.22f, 172.3f, "FLAM");
        add (1779.22f, 180.3f, "SPACE");
        add (1770.54f, 209.2f, "VARIATION\x01");
        add (1806.0f, 156.5f, "FEEDBACK");
        add (1810.0f, 190.5f, "FILTER", hN, jC);
        add (1802.71f, 198.68f, "HP", hN, jR);
        add (1802.71f, 206.6f, "LP", hN, jR);
        add (1810.71f, 202.64f, "BP");
        add (1795.5f, 218.0f, "PING PONG\x01", hN, jR);
        add (1730.22f, 221.34f, "TAP/SET\x02", hN, jL, 2);
        add (1730.22f, 245.99f, "ANALOG\x01", hN, jL, 2);
        add (1762.0f, 250.0f, "DRY");
        add (1782.0f, 250.0f, "WET");
        add (1819.95f, 226.67f, "ON", hN, jC);
        add (1812.94f, 256.83f, "GLOBAL\x01");

        add (1734.0734f, 263.0845f, "COMP", hS, jC, 4, 17.3313f);
        add (1726.67f, 275.5f, "ACTIVE");
        add (1734.1f, 301.5f, "AMOUNT", hN, jC);
        add (1728.09f, 309.46f, "FAST");
        add (1743.0f, 315.7f, "ON", hN, jC);
        add (1728.76f, 340.87f, "GLOBAL\x01");

        add (1797.3434f, 263.0845f, "REVERB", hS, jC, 4, 23.726198f);
        add (1768.55f, 270.7f, "BRIGHT");
        add (1768.55f, 278.76f, "DARK");
        add (1806.57f, 270.41f, "ROOM", hN, jR);
        add (1806.57f, 278.69f, "BOOTH", hN, jR);
        add (1806.57f, 286.96f, "SPRING", hN, jR);
        add (1819.8f, 270.41f, "STAGE");
        add (1819.8f, 278.69f, "HALL");
        add (1819.8f, 286.96f, "CATH");
        add (1808.17f, 312.48f, "VAR | CHORALE\x01");
        add (1762.0f, 338.0f, "DRY");
        add (1786.0f, 338.0f, "WET");
        add (1819.66f, 305.7f, "ON", hN, jC);
        add (1812.7928f, 340.8702f, "GLOBAL\x01");
    }

    void build()
    {
        // Room for the rows added below: 22 + 12 + 43 + 25 + 47 + 61 + 93 + 102 = 405. The number
        // just spares the vector from growing in steps; if rows are added without raising it, the
        // table is still complete.
        rows.reserve (405);
        connectors();
        masterAndRotary();
        organ();
        drawbars();
        piano();
        program();
        synth();
        effects();
    }
};

} // namespace

const std::vector<Txt>& textTable()
{
    // The local static is filled on the first call, and the language guarantees that this happens
    // once even if several threads arrive together. The vector then lives until the program ends
    // and is never changed, so callers may keep the reference.
    static const std::vector<Txt> table = []
    {
        TextTableBuilder builder;
        builder.build();
        // rows is a member of the local builder, so returning it plainly would copy all the rows;
        // std::move hands over the storage instead.
        return std::move (builder.rows);
    }();
    return table;
}

} // namespace belvarion::nord::faithful

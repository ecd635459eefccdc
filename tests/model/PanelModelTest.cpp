// The panel's item table and the drawn keyboard's key geometry: the rows that callers rely on, and the note under a
// photo-space point at the edges of the keyboard, of the black keys and of the white keys, in perspective.

#include "model/PanelModel.h"

#include <gtest/gtest.h>

#include <set>

namespace fa = belvarion::nord::faithful;

// A used id must find the row that repeats it, and a gap must read as id 0 without a label. A row
// dropped from the middle would shift those behind it, and their ids would stop matching.
TEST (PanelItemTable, RowsCarryTheirOwnIdAndOnlyTheUnusedIdsAreEmpty)
{
    const auto& table = fa::itemTable();

    for (fa::Id id = 0; id < fa::numItems; ++id)
    {
        const bool empty = id == 0 || id == 108 || id == 109 || id == 136;
        const auto& row = fa::item (id);
        // Addresses are compared, not contents: item() has to hand out the table's own row and not
        // a copy of it.
        EXPECT_EQ (&row, &table[(size_t) id]);

        if (empty)
        {
            EXPECT_EQ (row.id, 0) << id;
            EXPECT_EQ (row.label, nullptr) << id;
        }
        else
        {
            EXPECT_EQ (row.id, id);
            ASSERT_NE (row.label, nullptr) << id;
            EXPECT_GT (row.w, 0.0f) << id;
            // A round control keeps its one size in w and has an h of exactly 0. The check runs
            // both ways: id 3 with 9.9036 and 0 must be round, id 4 with 25.4664 by 14.148 must
            // not.
            EXPECT_EQ (row.h == 0.0f, fa::isRound (row.kind)) << id;
        }
    }
}

TEST (PanelItemTable, IdsOutsideTheTableReadAsNoControl)
{
    // 205 is the first id past the keyboard's row 204, and -1 would turn into a huge index once
    // cast to size_t, so both ends need a check before indexing.
    for (fa::Id id : { -1, 205, 100000 })
    {
        EXPECT_EQ (fa::item (id).id, 0) << id;
        EXPECT_EQ (fa::item (id).label, nullptr) << id;
    }
}

TEST (PanelItemTable, RowsOfEveryKindSitWhereThePanelHasThem)
{
    struct Case
    {
        fa::Id id;
        fa::Kind kind;
        float x, y, w, h;
        const char* label;
    };

    // A change to one of these rows has to be repeated here. The drawbar's x is a start plus eight
    // steps, 515.11 + 8 * 27.447 = 734.686. The bytes c3 a3 are ã in UTF-8; the escape ends before
    // the o, which is no hex digit.
    const Case cases[] = {
        { 1, fa::Kind::Area, 275.58f, 168.97f, 47.54f, 18.96f, "PITCH STICK" },
        { 3, fa::Kind::MasterKnob, 426.83f, 162.46f, 9.9036f, 0.0f, "MASTER LEVEL" },
        { 4, fa::Kind::GrayKey, 413.95f, 251.03f, 25.4664f, 14.148f, "ROTARY ORGAN  (bot\xc3\xa3o direito: CLOSE MIC)" },
        { 10, fa::Kind::LevelFader, 488.79f, 151.43f, 4.81032f, 74.98441f, "ORGAN B" },
        { 21, fa::Kind::LedChoice, 534.49f, 185.49f, 18.39f, 8.28f, "ORGAN MODEL" },
        { 37, fa::Kind::Drawbar, 515.11f + 27.447f * 8.0f, 232.64f, 19.8072f, 108.93961f, "DRAWBAR" },
        { 57, fa::Kind::Dial, 873.34f, 322.90f, 9.9036f, 0.0f, "PIANO MODEL" },
        { 58, fa::Kind::TallButton, 778.40f, 279.89f, 13.58208f, 26.31528f, "TIMBRE" },
        { 68, fa::Kind::RedButton, 921.16f, 183.97f, 25.4664f, 14.148f, "STORE  (bot\xc3\xa3o direito: STORE AS)" },
        { 85, fa::Kind::Button, 1044.95f, 325.17f, 25.4664f, 14.148f, "PROGRAMA" },
        { 89, fa::Kind::TallGrayKey, 1091.64f, 312.43f, 13.58208f, 26.31528f, "EXIT" },
        { 103, fa::Kind::Encoder, 1289.06f, 246.22f, 9.9036f, 0.0f, "ENCODER 2" },
        { 110, fa::Kind::FramedButton, 1360.88f, 222.17f, 13.58208f, 26.31528f, "WAVEFORM" },
        { 119, fa::Kind::FramedButton, 1195.63f, 278.90f, 25.4664f, 14.148f, "LFO WAVEFORM" },
        { 130, fa::Kind::BigKnob, 1394.95f, 324.39f, 9.9036f, 0.0f, "FILTER FREQ" },
        { 182, fa::Kind::LedChoice, 1777.96f, 168.41f, 15.56f, 8.21f, "DELAY FX FLAM" },
        { 184, fa::Kind::LedChoice, 1777.96f, 176.61f, 15.56f, 7.92f, "DELAY FX SPACE" },
        { 203, fa::Kind::GrayKey, 1806.96f, 321.20f, 25.4664f, 14.148f, "REVERB ON" },
        { 204, fa::Kind::Area, 75.0f, 372.0f, 2024.0f, 231.0f, "TECLADO" },
    };

    for (const auto& c : cases)
    {
        const auto& row = fa::item (c.id);
        SCOPED_TRACE (c.id);
        EXPECT_EQ (row.kind, c.kind);
        EXPECT_FLOAT_EQ (row.x, c.x);
        EXPECT_FLOAT_EQ (row.y, c.y);
        EXPECT_FLOAT_EQ (row.w, c.w);
        EXPECT_FLOAT_EQ (row.h, c.h);
        EXPECT_STREQ (row.label, c.label);
    }
}

TEST (PanelKeyGeometry, WhiteAndBlackKeysNameEachOfThe88NotesOnce)
{
    std::set<int> notes;

    for (int k = 0; k < fa::numWhiteKeys; ++k)
        EXPECT_TRUE (notes.insert (fa::whiteIndexToMidi (k)).second) << k;

    notes.insert (22); // A#0 stands apart from the indexed black keys

    // numBlackKeys counts A#0 too, so the indexed black keys end one earlier.
    for (int b = 0; b < fa::numBlackKeys - 1; ++b)
        EXPECT_TRUE (notes.insert (fa::blackIndexToMidi (b)).second) << b;

    // 21 to 108 spans 88 notes, so 88 different values with these two as lowest and highest leave
    // no gap.
    ASSERT_EQ (notes.size(), 88u);
    EXPECT_EQ (*notes.begin(), 21);
    EXPECT_EQ (*notes.rbegin(), 108);

    // whiteEdge (k) is the right edge of white key k, and -1 gives the left end of the keyboard.
    // Both ends agree with row 204: 75 + 2024 = 2099.
    EXPECT_FLOAT_EQ (fa::whiteEdge (-1), 75.0f);
    EXPECT_FLOAT_EQ (fa::whiteEdge (51), 2099.0f);
    EXPECT_NEAR (fa::whiteEdge (50), 2060.67f, 0.01f);
    // A split position gives the white edge to the left of a C, so the key it opens is one index
    // higher: 8 leads to white key 9, note 36, and 43 to white key 44, note 96.
    EXPECT_EQ (fa::splitLedPos (0), 8);
    EXPECT_EQ (fa::splitLedPos (10), 43);
    EXPECT_EQ (fa::whiteIndexToMidi (fa::splitLedPos (4) + 1), 60); // the split point C4 is the left edge of middle C
}

TEST (PanelKeyGeometry, NoteAtPhotoPointAtTheEdges)
{
    // Points are given in key space and put in perspective at their height, as the keys are drawn.
    struct Case
    {
        const char* what;
        float keyX, y;
        int note;
    };

    const float c4 = (fa::whiteEdge (22) + fa::whiteEdge (23)) * 0.5f; // middle of the white key of note 60
    // This index leaves out A#0 and starts at C#1 with five black keys an octave, so 15 is three
    // octaves up.
    const float cs4 = fa::blackCentreRef (15);                         // C#4

    // The limits themselves belong to the keys: y from 372 to 603 is on the keyboard, and y up to
    // 514 can hit a black key. A black key reaches about 11 to either side of its centre; past
    // that the white key answers, 60 to the left of C#4 and 62 to its right.
    const Case cases[] = {
        { "top edge is on the keyboard", c4, 372.0f, 60 },
        { "above the top edge", c4, 371.99f, -1 },
        { "bottom edge is on the keyboard", c4, 603.0f, 60 },
        { "below the bottom edge", c4, 603.01f, -1 },
        { "black key at its depth", cs4, 514.0f, 61 },
        { "below the black keys only white", cs4, 514.01f, fa::whiteIndexToMidi (23) },
        { "black key left edge", cs4 - 10.99f, 450.0f, 61 },
        { "black key right edge", cs4 + 10.99f, 450.0f, 61 },
        { "just left of the black key", cs4 - 11.02f, 450.0f, 60 },
        { "just right of the black key", cs4 + 11.02f, 450.0f, 62 },
        { "A#0", fa::aSharp0Centre + 10.9f, 400.0f, 22 },
        { "left end of the keys", 75.0f, 590.0f, 21 },
        { "left of the keys", 74.9f, 590.0f, -1 },
        { "first white key up to its edge", 117.1f, 590.0f, 21 },
        { "beyond white edge 50 is C8", fa::whiteEdge (50) + 0.1f, 450.0f, 108 },
        { "right end of the keys", 2099.0f, 590.0f, 108 },
        { "right of the keys", 2099.1f, 590.0f, -1 },
    };

    // Both calls get the same y, because the perspective depends on it and noteAtPhotoPoint has to
    // undo what toPhotoX did.
    for (const auto& c : cases)
        EXPECT_EQ (fa::noteAtPhotoPoint (fa::toPhotoX (c.keyX, c.y), c.y), c.note) << c.what;

    // The perspective is what maps: the same photo x at the back and the front of the keyboard lands on different
    // key-space positions near the ends.
    EXPECT_EQ (fa::noteAtPhotoPoint (2099.0f, 372.0f), -1);
    EXPECT_EQ (fa::noteAtPhotoPoint (2099.0f, 603.0f), 108);
}

TEST (PanelKeyGeometry, EveryDrawnKeyReturnsItsNote)
{
    for (int k = 0; k < fa::numWhiteKeys; ++k)
    {
        const float mid = (fa::whiteEdge (k - 1) + fa::whiteEdge (k)) * 0.5f;
        // Both heights lie below the black keys' end at 514, since further up a black key can
        // cover part of a white one.
        for (float y : { 530.0f, 600.0f })
            EXPECT_EQ (fa::noteAtPhotoPoint (fa::toPhotoX (mid, y), y), fa::whiteIndexToMidi (k)) << k << " at " << y;
    }

    for (int j = 0; j < fa::numBlackKeys; ++j)
    {
        // A#0 comes first in this order, so the indexed keys follow one place later: j = 1 is
        // blackIndexToMidi (0).
        const int note = j == 0 ? 22 : fa::blackIndexToMidi (j - 1);
        for (float y : { 380.0f, 500.0f })
            EXPECT_EQ (fa::noteAtPhotoPoint (fa::toPhotoX (fa::blackKeyCentre (j), y), y), note) << j << " at " << y;
    }
}

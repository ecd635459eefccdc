// Chord naming: chords, inversions, slash chords, intervals, note sets, spelling, the previous-root tie-break,
// the key-flag entry point and the live tracker's settling.

#include "ui/look/ChordDetect.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace
{
    using belvarion::test::utf8;

    // Bit p of the mask stands for pitch class p, so a repeated class collapses into one bit and
    // the order of the list is lost. C, E and G give 1 + 16 + 128 = 0x091. Values must stay within
    // 0 to 11, since bit 12 and above lie outside the twelve classes.
    uint16_t setOf (std::initializer_list<int> pitchClasses)
    {
        uint16_t set = 0;

        for (int p : pitchClasses)
            set = (uint16_t) (set | (1u << p));

        return set;
    }

    /** Notes joined by the display separator. */
    juce::String names (std::initializer_list<const char*> list)
    {
        juce::StringArray a;

        for (auto* n : list)
            a.add (n);

        // The separator is a middle dot between double spaces, written as UTF-8 bytes, so it goes
        // through utf8 before it is joined.
        return a.joinIntoString (utf8 ("  \xc2\xb7  "));
    }

    // The values count semitones above C, so each equals a MIDI key number modulo 12 and serves as
    // bit index, bass and root alike. The flat names here are mere labels: Db also stands for the
    // root that the results spell C#.
    enum { C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B };

    struct NamingCase
    {
        const char* what;
        uint16_t set;
        // Both are pitch classes. A previousRoot of -1 means that no chord was shown before, so
        // nothing favours one reading over another.
        int bass, previousRoot;
        // The table uses 1 for a single note, 2 for an interval, 3 for a chord, power chords
        // included, and 4 for a set without a chord name. The empty set gives 0.
        int kind;
        const char* name;
        const char* label;
        juce::String notes;
        // The root keeps its own pitch class when another note is in the bass, as D does in D7/C.
        // It is -1 for single notes, intervals and note sets.
        int root;
        bool omittedFifth;
    };
}

TEST (ChordDetect, NamesChordsInversionsIntervalsAndNoteSets)
{
    // Rows that share a set show what else decides the name. E, G, A and C over E read as Am7/E
    // without a previous root, but as C6/E when C was the previous one. Notes of the larger chords
    // are listed upward from the root, not from the bass, so D7/C still starts at D.
    const NamingCase cases[] = {
        { "major triad in root position", setOf ({ C, E, G }), C, -1, 3, "C", "Acorde", names ({ "C", "E", "G" }), C, false },
        { "first inversion names the bass", setOf ({ C, E, G }), E, -1, 3, "C/E", "Inversão", names ({ "C", "E", "G" }), C, false },
        { "minor on C# takes the sharp root", setOf ({ Db, E, Ab }), Db, -1, 3, "C#m", "Acorde", names ({ "C#", "E", "G#" }), Db, false },
        { "major on C# keeps the flat root", setOf ({ Db, F, Ab }), Db, -1, 3, "Db", "Acorde", names ({ "Db", "F", "Ab" }), Db, false },
        { "minor on G# takes the sharp root", setOf ({ Ab, B, Eb }), Ab, -1, 3, "G#m", "Acorde", names ({ "G#", "B", "D#" }), Ab, false },
        { "A major spells its sharp third", setOf ({ A, Db, E }), A, -1, 3, "A", "Acorde", names ({ "A", "C#", "E" }), A, false },
        { "diminished seventh spells the double flat", setOf ({ C, Eb, Gb, A }), C, -1, 3, "Cdim7", "Acorde",
          names ({ "C", "Eb", "Gb", "Bbb" }), C, false },
        { "augmented spells the raised fifth", setOf ({ C, E, Ab }), C, -1, 3, "Caug", "Acorde", names ({ "C", "E", "G#" }), C, false },
        { "half-diminished spells the lowered fifth", setOf ({ B, D, F, A }), B, -1, 3, "Bm7b5", "Acorde",
          names ({ "B", "D", "F", "A" }), B, false },
        { "sharp ninth beside the major third", setOf ({ C, E, G, Bb, Eb }), C, -1, 3, "C7(#9)", "Acorde",
          names ({ "C", "D#", "E", "G", "Bb" }), C, false },
        { "seventh without its fifth", setOf ({ C, E, Bb }), C, -1, 3, "C7", "Quinta omitida", names ({ "C", "E", "Bb" }), C, true },
        { "built name with two alterations and no fifth", setOf ({ C, E, Bb, Db, Eb }), C, -1, 3, "C7(b9,#9)", "Quinta omitida",
          names ({ "C", "Db", "D#", "E", "Bb" }), C, true },
        { "slash chord over its seventh", setOf ({ D, Gb, A, C }), C, -1, 3, "D7/C", "Inversão", names ({ "D", "F#", "A", "C" }), D, false },
        { "minor seventh over its third", setOf ({ E, G, A, C }), E, -1, 3, "Am7/E", "Inversão", names ({ "A", "C", "E", "G" }), A, false },
        { "the previous root keeps the other reading", setOf ({ E, G, A, C }), E, C, 3, "C6/E", "Inversão",
          names ({ "C", "E", "G", "A" }), C, false },
        { "power chord", setOf ({ C, G }), C, -1, 3, "C5", "Power chord", names ({ "C", "G" }), C, false },
        { "power chord over its fifth", setOf ({ C, F }), C, -1, 3, "F5/C", "Power chord", names ({ "C", "F" }), F, false },
        { "major third", setOf ({ C, E }), C, -1, 2, "C + E", "3ª maior", names ({ "C", "E" }), -1, false },
        { "tritone from the upper note", setOf ({ F, B }), B, -1, 2, "B + F", "Tritono", names ({ "B", "F" }), -1, false },
        { "one note", setOf ({ C }), C, -1, 1, "C", "Nota", names ({ "C" }), -1, false },
        { "three neighbours form no chord", setOf ({ C, Db, D }), C, -1, 4, "Notas", "Conjunto de notas",
          names ({ "C", "Db", "D" }), -1, false },
        { "all twelve classes", 0x0fff, C, -1, 4, "Cluster", "Conjunto de notas",
          names ({ "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" }), -1, false },
        { "a bass outside the set falls to the lowest class", setOf ({ C, E, G }), F, -1, 3, "C", "Acorde",
          names ({ "C", "E", "G" }), C, false },
        { "bits above the twelve classes are ignored", (uint16_t) (0xf000 | setOf ({ C, E, G })), C, -1, 3, "C", "Acorde",
          names ({ "C", "E", "G" }), C, false },
    };

    for (const auto& c : cases)
    {
        // The trace adds the row's description to every failure below, which would otherwise not
        // tell which chord went wrong.
        SCOPED_TRACE (c.what);
        const auto r = ChordDetect::analyse (c.set, c.bass, c.previousRoot);
        EXPECT_EQ (r.kind, c.kind);
        EXPECT_EQ (r.name, utf8 (c.name));
        EXPECT_EQ (r.label, utf8 (c.label));
        EXPECT_EQ (r.notes, c.notes);
        EXPECT_EQ (r.root, c.root);
        EXPECT_EQ (r.omittedFifth, c.omittedFifth);
        // The result reports the masked set, not the raw argument: 0xf091 comes back as 0x091.
        EXPECT_EQ (r.pitchClasses, (uint16_t) (c.set & 0x0fff));
    }

    // A bass of 4 is passed on purpose. With no classes to fall back on, the result drops it and
    // reports -1 instead of keeping E.
    const auto empty = ChordDetect::analyse (0, 4, -1);
    EXPECT_EQ (empty.kind, 0);
    EXPECT_EQ (empty.bass, -1);
    EXPECT_EQ (empty.root, -1);
    EXPECT_TRUE (empty.name.isEmpty());
}

TEST (ChordDetect, EveryIntervalHasItsPortugueseName)
{
    const char* expected[12] = { "Unissono", "2ª menor", "2ª maior", "3ª menor", "3ª maior", "4ª justa", "Tritono",
                                 "5ª justa", "6ª menor", "6ª maior", "7ª menor", "7ª maior" };

    // Zero is left out because D with itself sets a single bit and would be analysed as one note,
    // so the first entry of the table is never compared.
    for (int i = 1; i < 12; ++i)
    {
        // The upper note wraps into the octave: i = 11 gives 13 % 12 = 1, which is Db. Unwrapped,
        // it would set bit 13, which analyse ignores.
        const auto r = ChordDetect::analyse (setOf ({ D, (D + i) % 12 }), D, -1);

        // Seven semitones are a fifth, and five are a fifth turned upside down: D and G form G5
        // over D. Both are named as power chords, so their entries in the table are not compared
        // either.
        if (i == 5 || i == 7)
        {
            EXPECT_EQ (r.label, "Power chord") << i;
            continue;
        }

        EXPECT_EQ (r.label, utf8 (expected[i])) << i;
        EXPECT_EQ (r.name, "D + " + ChordDetect::noteName (D + i)) << i;
    }
}

TEST (ChordDetect, NameForKeysGivesOnlyChordSymbols)
{
    // The list refers to its numbers without owning them. They live as long as the table because
    // it is brace-initialised in place; a Case copied to outlive the table would be left dangling.
    struct Case { std::initializer_list<int> notes; const char* name; };
    const Case cases[] = {
        { { 60, 64 }, "" },                 // an interval
        { { 60 }, "" },                     // one note
        { { 60, 61, 62 }, "" },             // a note set
        { {}, "" },
        { { 48, 55 }, "C5" },               // a power chord is a chord
        { { 52, 57, 60, 64 }, "Am/E" },     // the lowest key is the bass
        { { 45, 64, 72, 76 }, "Am" },
    };

    for (const auto& c : cases)
    {
        // The flags are indexed by MIDI key and start cleared for each row, so no key held in one
        // case leaks into the next. Keys 45, 64, 72 and 76 reduce to the classes 9, 4, 0 and 4:
        // the doubled E counts once, and key 45 makes A the bass.
        bool keys[128] {};

        for (int n : c.notes)
            keys[n] = true;

        EXPECT_EQ (ChordDetect::nameFor (keys), c.name);
    }
}

// The test passes the clock in as milliseconds, so the limits can be checked exactly without
// waiting. The first update that sees a new set starts its settling time and returns false; a
// later one returns true once the time has passed.
TEST (LiveChordTracker, AnalysesASetOnceAfterItSettled)
{
    bool keys[128] {};
    LiveChordTracker t;

    // An idle keyboard has the signature of the empty set: nothing to analyse.
    EXPECT_FALSE (t.update (keys, 0.0));
    EXPECT_FALSE (t.update (keys, 1000.0));

    keys[60] = keys[64] = keys[67] = true;
    EXPECT_FALSE (t.update (keys, 1000.0));
    EXPECT_FALSE (t.update (keys, 1064.9));
    // The limit is inclusive: 1065 - 1000 is exactly the 65 ms a sounding set needs, while 64.9 ms
    // was still too short.
    ASSERT_TRUE (t.update (keys, 1065.0));
    EXPECT_EQ (t.result.name, "C");
    EXPECT_EQ (t.lastSignature, LiveChordTracker::signatureOf (setOf ({ C, E, G }), C));
    // The signature combines bass and classes: bass C contributes 1 * 4096 and the set 0x091,
    // together 0x1091. The bass is part of it, so an inversion of the same classes counts as a new
    // set.
    EXPECT_EQ (t.lastSignature, (1 * 4096) | 0x091);
    EXPECT_FALSE (t.update (keys, 1200.0)) << "the same set is analysed once";

    // Keys changing faster than the settle time give no result.
    keys[67] = false;
    keys[69] = true;
    EXPECT_FALSE (t.update (keys, 1300.0));
    keys[64] = false;
    keys[65] = true;
    EXPECT_FALSE (t.update (keys, 1350.0));
    // It is 100 ms since the first change but 50 ms since the second, because the change at 1350
    // restarted the wait. The result is due at 1350 + 65 = 1415.
    EXPECT_FALSE (t.update (keys, 1400.0));
    ASSERT_TRUE (t.update (keys, 1415.0));
    EXPECT_EQ (t.result.name, "F/C");

    // Releasing everything clears the display 220 ms later.
    std::fill (std::begin (keys), std::end (keys), false);
    EXPECT_FALSE (t.update (keys, 1500.0));
    EXPECT_FALSE (t.update (keys, 1719.0));
    ASSERT_TRUE (t.update (keys, 1720.0));
    // Clearing is reported as a result too: update returns true with kind 0, which tells the
    // caller to refresh its display.
    EXPECT_EQ (t.result.kind, 0);
}

TEST (LiveChordTracker, ASetPlayedAgainIsAnalysedAgainOnlyAfterTheEmptySet)
{
    bool keys[128] {};
    LiveChordTracker t;
    keys[57] = keys[60] = keys[64] = true;
    EXPECT_FALSE (t.update (keys, 0.0));
    ASSERT_TRUE (t.update (keys, 100.0));
    EXPECT_EQ (t.result.name, "Am");

    // A release shorter than 220 ms: the set comes back with the signature already shown.
    std::fill (std::begin (keys), std::end (keys), false);
    // This starts the wait for the empty set. The keys are back at 300, after 150 ms, so the empty
    // set never becomes the shown result.
    EXPECT_FALSE (t.update (keys, 150.0));
    keys[57] = keys[60] = keys[64] = true;
    EXPECT_FALSE (t.update (keys, 300.0));
    EXPECT_FALSE (t.update (keys, 900.0));

    // A full release, then the same keys: analysed again.
    std::fill (std::begin (keys), std::end (keys), false);
    EXPECT_FALSE (t.update (keys, 1000.0));
    ASSERT_TRUE (t.update (keys, 1220.0));
    keys[57] = keys[60] = keys[64] = true;
    EXPECT_FALSE (t.update (keys, 1300.0));
    EXPECT_TRUE (t.update (keys, 1365.0));
}

TEST (LiveChordTracker, KeepsTheRootItShowedWhileTheBassMoves)
{
    bool keys[128] {};
    LiveChordTracker t;

    // C6 in root position...
    keys[48] = keys[52] = keys[55] = keys[57] = true;
    // The return value is ignored because this call merely starts the settling time; the next one,
    // 70 ms later, passes the 65 ms limit.
    t.update (keys, 0.0);
    ASSERT_TRUE (t.update (keys, 70.0));
    EXPECT_EQ (t.result.name, "C6");

    // ...then the same classes over E: the root shown before breaks the near-tie with Am7/E.
    keys[48] = false;
    // Moving C from key 48 to key 60 leaves the classes unchanged but makes key 52, an E, the
    // lowest. The new bass alone is enough for a second analysis.
    keys[60] = true;
    t.update (keys, 100.0);
    ASSERT_TRUE (t.update (keys, 170.0));
    EXPECT_EQ (t.result.name, "C6/E");

    // A fresh tracker reads the same keys the other way.
    LiveChordTracker fresh;
    // The keys are still those of the last step, so the differing name can come only from what
    // each tracker has shown before.
    fresh.update (keys, 0.0);
    ASSERT_TRUE (fresh.update (keys, 70.0));
    EXPECT_EQ (fresh.result.name, "Am7/E");
}

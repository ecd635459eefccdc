/*
 * Pins down, table by table, how sample file names are read into a base name, a root note and a
 * velocity. Each parser for one form of name gets its own table of accepted and rejected
 * spellings, and the last test runs whole names through the classifier that combines them. The
 * parsers return success as a bool and deliver their values through reference arguments, which the
 * tests read only after a success.
 */
#include "engine/content/TimbreLibrary.h"

#include <gtest/gtest.h>

using Library = VedizurTimbreLibrary;

TEST (SampleNames, NoteNamesWithOctaves)
{
    // The note is (octave + 2) * 12 plus the semitone, so C3 is 5 * 12 = 60 and G8 is 10 * 12 + 7
    // = 127. Accidentals may cross the octave: Cb3 is 59 and B#3 is 72. The letter may be in
    // either case, but a flat must be a lower-case "b", and huge octaves must fail instead of
    // wrapping into range.
    const struct { const char* text; int midi; } cases[] = {
        { "C3", 60 }, { "c3", 60 }, { "C-2", 0 }, { "G8", 127 }, { "C#-2", 1 }, { "Cb3", 59 }, { "B#3", 72 },
        { "A4", 81 }, { "Bb2", 58 }, { "F#2", 54 }, { "Eb4", 75 },
        { "G#8", -1 },   // 128
        { "Cb-2", -1 },  // −1
        { "C", -1 },     // needs an octave
        { "C#", -1 }, { "", -1 }, { "H3", -1 }, { "CB3", -1 }, { "C3x", -1 }, { "C 3", -1 },
        { "C99999999999999999999", -1 }, { "C-99999999999999999999", -1 },
    };

    for (auto& c : cases)
        EXPECT_EQ (Library::noteNameToMidi (c.text), c.midi) << c.text;
}

TEST (SampleNames, DashFormTable)
{
    // The base may itself hold dashes, and so may the note: "My-Bell-C-1-V3-x" splits into
    // "My-Bell", C-1 (12) and 3. The "V" is optional but upper case, the last part may be empty,
    // though its dash is needed, and a velocity outside 1 to 127 rejects the name.
    const struct { const char* name; bool ok; const char* base; int note; int velocity; } cases[] = {
        { "Grand-C3-V100-1", true, "Grand", 60, 100 },
        { "Soft Keys-F#2-64-b", true, "Soft Keys", 54, 64 },
        { "My-Bell-C-1-V3-x", true, "My-Bell", 12, 3 },
        { "Pad-Eb4-2-", true, "Pad", 75, 2 },
        { "Piano-C3-V100-", true, "Piano", 60, 100 },
        { "Piano-C-1-V80-x", true, "Piano", 12, 80 },
        { " Grand -C3-V100-1", true, "Grand", 60, 100 },
        { "Grand-C3-V0-1", false, "", 0, 0 },
        { "Grand-C3-V128-1", false, "", 0, 0 },
        { "C3-V100-1", false, "", 0, 0 },
        { "Grand-H3-V100-1", false, "", 0, 0 },
        { "C-1-V80-x", false, "", 0, 0 },
        { "Piano-C3-v80-x", false, "", 0, 0 },
        { "Piano-C-V100-1", false, "", 0, 0 },
        { "Piano-C3-V-1", false, "", 0, 0 },
        { " -C3-V100-1", false, "", 0, 0 },
        { "Piano-C3-V99999999999999999999-1", false, "", 0, 0 },
    };

    for (auto& c : cases)
    {
        juce::String base;
        // No row expects -7, so a parser that reports success without setting an output is caught.
        int note = -7, velocity = -7;
        ASSERT_EQ (Library::parseSampleName (c.name, base, note, velocity), c.ok) << c.name;

        if (c.ok)
        {
            EXPECT_EQ (base, c.base) << c.name;
            EXPECT_EQ (note, c.note) << c.name;
            EXPECT_EQ (velocity, c.velocity) << c.name;
        }
    }
}

TEST (SampleNames, SpaceAndUnderscoreFormTable)
{
    // Unlike the dash form, this one clamps the velocity: 0 becomes 1 and 900 becomes 127. The
    // note is not clamped, so 128 rejects the name. Underscores in the base turn into spaces, runs
    // of separators count as one, and "036" is decimal 36.
    const struct { const char* name; bool ok; const char* base; int note; int velocity; } cases[] = {
        { "Organ 60 100", true, "Organ", 60, 100 },
        { "Full_Organ_036_127", true, "Full Organ", 36, 127 },
        { "Grand Piano_60_100", true, "Grand Piano", 60, 100 },
        { "Grand_60_100", true, "Grand", 60, 100 },
        { "Grand  60  100", true, "Grand", 60, 100 },
        { "Strings 60 0", true, "Strings", 60, 1 },
        { "Strings 60 900", true, "Strings", 60, 127 },
        { "Strings 128 90", false, "", 0, 0 },
        { "60 100", false, "", 0, 0 },
        { "Strings 60 1x", false, "", 0, 0 },
        { "_ 60_100", false, "", 0, 0 },
    };

    for (auto& c : cases)
    {
        juce::String base;
        int note = -7, velocity = -7;
        ASSERT_EQ (Library::parseSpaceMidiName (c.name, base, note, velocity), c.ok) << c.name;

        if (c.ok)
        {
            EXPECT_EQ (base, c.base) << c.name;
            EXPECT_EQ (note, c.note) << c.name;
            EXPECT_EQ (velocity, c.velocity) << c.name;
        }
    }

    juce::String base;
    int note = 0, velocity = 0;
    // The separator is an argument here, and the doubled ";" adds no empty part to the base.
    EXPECT_TRUE (Library::parseSpaceMidiTok ("A;;40;90", ";", base, note, velocity));
    EXPECT_EQ (base, "A");
    EXPECT_FALSE (Library::parseSpaceMidiTok ("Organ 60 100", "", base, note, velocity));
}

TEST (SampleNames, NumberedFormTable)
{
    // Numbers step in minor thirds from 24, as 24 + 3 * (n - 1): 12 gives 57 and 35 gives 126. 36
    // would give 129, above the MIDI range, so it fails. The number must come first, and more than
    // digits must follow it.
    const struct { const char* name; bool ok; const char* base; int note; } cases[] = {
        { "01 Strings", true, "Strings", 24 },
        { "12Choir", true, "Choir", 57 },
        { "2 Pad", true, "Pad", 27 },
        { "35 Bell", true, "Bell", 126 },
        { "0 Pad", false, "", 0 },
        { "36 Bell", false, "", 0 },
        { "7 99", false, "", 0 },
        { "2024", false, "", 0 },
        { "Strings 01", false, "", 0 },
        { "99999999999999999999 Bell", false, "", 0 },
    };

    for (auto& c : cases)
    {
        juce::String base;
        int note = -7;
        ASSERT_EQ (Library::parseNumberedName (c.name, base, note), c.ok) << c.name;

        if (c.ok)
        {
            EXPECT_EQ (base, c.base) << c.name;
            EXPECT_EQ (note, c.note) << c.name;
        }
    }
}

TEST (SampleNames, NoteOnlyFormTable)
{
    // A note without an octave is placed in octave 3, so "e" is 64. That is why "A-1" gives 69 and
    // not 21: its "-1" is taken as a suffix. "G9" would be 139 and fails.
    const struct { const char* name; bool ok; int note; } cases[] = {
        { "C3", true, 60 }, { "Bb2", true, 58 }, { "e", true, 64 }, { "E", true, 64 }, { "F#", true, 66 },
        { "C3-2", true, 60 }, { "G4-2", true, 79 }, { "A-3", true, 69 }, { "A-1", true, 69 }, { " D2 ", true, 50 },
        { "C3-", true, 60 }, { "C-2", true, 60 }, // a trailing "-2" is a numbered suffix
        { "C3 soft", false, 0 }, { "60", false, 0 }, { "", false, 0 }, { "H", false, 0 }, { "G9", false, 0 },
        { "-C3", false, 0 },
    };

    for (auto& c : cases)
    {
        int note = -7;
        ASSERT_EQ (Library::parseNoteOnlyName (c.name, note), c.ok) << c.name;

        if (c.ok)
        {
            EXPECT_EQ (note, c.note) << c.name;
        }
    }
}

TEST (SampleNames, ClassificationTriesTheParsersInOrder)
{
    // Velocity falls back to 127 when the name carries none, and the root to 60 when no form
    // matches. As "C" also gives 60, only the last column tells a root that was read from one that
    // was assumed.
    const struct { const char* name; const char* base; int root; int velocity; bool fromName; } cases[] = {
        { "Grand-C3-V100-1", "Grand", 60, 100, true },
        { "Organ 36 90", "Organ", 36, 90, true },
        { "Grand Piano_60_100", "Grand Piano", 60, 100, true },
        { "12Choir", "Choir", 57, 127, true },
        { "G4-2", "", 79, 127, true },
        { "C", "", 60, 127, true },
        { "Piano-C3-v80-x", "", 60, 127, false },   // lower-case "v": no parser accepts it
        { "Piano-C-V100-1", "", 60, 127, false },   // the dash form needs an octave
        { "Grand-C3-V0-1", "", 60, 127, false },    // a failed parser's velocity does not leak
        { "Strings 128 90", "", 60, 127, false },
    };

    for (auto& c : cases)
    {
        const auto info = Library::classifySampleName (c.name);
        EXPECT_EQ (info.base, c.base) << c.name;
        EXPECT_EQ (info.rootNote, c.root) << c.name;
        EXPECT_EQ (info.velocity, c.velocity) << c.name;
        EXPECT_EQ (info.rootFromName, c.fromName) << c.name;
    }
}

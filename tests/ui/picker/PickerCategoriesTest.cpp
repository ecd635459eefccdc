// The category rules of instrument names and Nord entries, the titles of a key, the colours of a kind and the
// filter a key opens the picker on. Each table row names why it is there.

#include "tests/support/Text.h"
#include "ui/picker/PickerCategories.h"

#include <gtest/gtest.h>

using namespace belvarion::picker;
using belvarion::test::utf8;

TEST (PickerCategories, NamesTakeTheFirstRuleThatMatches)
{
    struct Case { const char* name; const char* key; };
    const Case cases[] {
        { "Ambient Bells", "AMBIENCIAS" },      // ambience is tried before bells
        { "Tubular Bells", "BELLS" },
        { "Warm Vox", "PADS" },                 // warm and vox are pad words here
        { "EP Grand", "EP & TECLAS" },          // starts with the letters e and p
        { "Grand EP", "PIANOS" },               // "ep" elsewhere is no electric piano
        { "Epic Strings", "STRINGS" },          // strings come before the "ep" prefix
        { "B3 Drawbars", "ORGAOS" },
        { "Pipe Cathedral", "ORGAOS" },
        { "Farfalla", "ORGAOS" },
        { "Tines Mk", "EP & TECLAS" },
        { "Soft Keys", "EP & TECLAS" },
        { "Upright Felt", "PIANOS" },
        { "Analog Brass", "LEADS & SYNTHS" },
        { "Plucked Harp", "LEADS & SYNTHS" },
        { "Choir Aahs", "OUTROS" },
        { "", "OUTROS" },
    };

    for (auto& c : cases)
        EXPECT_EQ (categoryFor (c.name), juce::String (c.key)) << c.name;
}

TEST (PickerCategories, NordEntriesReadNameAndPathByExtension)
{
    struct Case { const char* name; const char* path; const char* ext; const char* key; };
    const Case cases[] {
        { "Ambient Bells", "/lib/misc", ".nsmp", "BELLS" },           // the bell group before any ambience rule
        { "Warm Vox", "/lib/misc", ".nsmp3", "ORGAOS" },              // the organ group holds "vox"
        { "Nothing Here", "/lib/misc", ".nsmp", "PADS" },             // a sample without keywords is a pad
        { "Nothing Here", "/lib/misc", ".ns4b", "OUTROS" },           // a bundle without keywords
        { "Nothing Here", "/lib/misc", ".ns4p", "OUTROS" },
        { "Nothing Here", "/lib/Strings", ".nsmp", "STRINGS" },       // the folder counts too
        { "Bright Grand", "/lib/misc", ".npno", "PIANOS" },
        { "Bright Grand", "/lib/RHODES", ".npno", "EP & TECLAS" },    // case ignored in the path
        { "Anything", "/lib", ".ns4o", "ORGAOS" },
        { "Shimmer Wash", "/lib", ".ns4p", "PADS" },
        { "Royal Felt", "/lib", ".ns4l", "PIANOS" },
        { "Tubular", "/lib", ".npdl", "OUTROS" },
    };

    for (auto& c : cases)
        EXPECT_EQ (nordEntryCategory (c.name, c.path, c.ext), juce::String (c.key)) << c.name << " " << c.path << c.ext;
}

TEST (PickerCategories, TitlesColoursAndFiltersOfKeys)
{
    struct Case { const char* key; const char* display; const char* caption; int filter; };
    const Case cases[] {
        { "PIANOS", "Piano ac\xc3\xbastico", "Piano", 3 },
        { "EP & TECLAS", "EP & Teclas", "EP & Teclas", 3 },
        { "ORGAOS", "\xc3\x93rg\xc3\xa3o", "\xc3\x93rg\xc3\xa3o", 4 },
        { "PADS", "Pad atmosf\xc3\xa9rico", "Pad", 5 },
        { "AMBIENCIAS", "Ambi\xc3\xaancia", "Ambi\xc3\xaancia", 5 },
        { "BELLS", "Bell", "Bell", 6 },
        { "STRINGS", "Strings", "Strings", 7 },
        { "LEADS & SYNTHS", "Lead / Synth", "Lead / Synth", 8 },
        { "PLUGINS", "Instrumento", "Instrumento", 9 },
        { "OUTROS", "Instrumento", "Instrumento", -1 },
        { "pianos", "Instrumento", "Instrumento", -1 },   // keys are exact
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (categoryDisplayTitle (c.key), utf8 (c.display)) << c.key;
        EXPECT_EQ (categoryCaptionTitle (c.key), utf8 (c.caption)) << c.key;
        EXPECT_EQ (filterIndexForCategory (c.key), c.filter) << c.key;
    }

    struct Colour { int kind; juce::uint32 argb; };
    const Colour colours[] { { 1, 0xff66818a }, { 9, 0xff66818a }, { 2, 0xff94643f }, { 3, 0xff557f76 }, { 4, 0xff55728f },
                             { 5, 0xff78678b }, { 6, 0xff78678b }, { 7, 0xffa38a54 }, { 10, 0xff96643f }, { 11, 0xff96643f },
                             { 0, 0xffa3a1ad }, { 8, 0xffa3a1ad }, { 12, 0xffa3a1ad } };

    for (auto& c : colours)
        EXPECT_EQ (kindColour (c.kind).getARGB(), c.argb) << c.kind;
}

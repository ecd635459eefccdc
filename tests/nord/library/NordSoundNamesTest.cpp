// Sound names: the name hash, stems, family keys, catalogue display names and bank guesses.

#include "nord/library/NordSoundNames.h"

#include <gtest/gtest.h>

using belvarion::nord::buildNordCandidateStems;
using belvarion::nord::collapseRepeatedSpaces;
using belvarion::nord::formatCatalogDisplayKey;
using belvarion::nord::inferPianoBankFromPath;
using belvarion::nord::normalizeNordFamilyKey;
using belvarion::nord::nordSoundNameHash;
using belvarion::nord::stripBrowserDuplicateSuffix;
using belvarion::nord::stripNordEditionSuffix;
using belvarion::nord::stripNordVersionSuffix;

TEST (NordSoundNames, NameHash)
{
    // The exact values are pinned, so a change of byte order or letter-case handling shows at
    // once. Since a text whose hash comes out as 0 gives 1 instead, an empty text's 0 can't be
    // mistaken for a real name.
    struct HashCase { const char* text; uint32_t hash; };

    for (const auto& c : { HashCase { "abc", 0x13577C9Bu }, HashCase { "abcd", 0xA71AB2C5u }, HashCase { "", 0u },
                           HashCase { "WZ6x4ca", 1u } })   // its hash comes out as 0, which means "none"
        EXPECT_EQ (nordSoundNameHash (juce::String::fromUTF8 (c.text)), c.hash) << c.text;

    EXPECT_NE (nordSoundNameHash ("abcd"), 0x26873021u);   // the little-endian reading
    EXPECT_NE (nordSoundNameHash ("Soft Grand"), nordSoundNameHash ("soft grand"));
}

TEST (NordSoundNames, DuplicateVersionAndEditionMarks)
{
    // A copy mark is a number in brackets at the end after a space or an underscore: "Piano_(12)"
    // loses it, "Piano(2)" has no separator and keeps it, and the four digits of "(1234)" are not
    // taken for one.
    struct TextCase { const char* in; const char* out; };

    for (const auto& c : { TextCase { "Soft Piano (2)", "Soft Piano" }, TextCase { "Piano_(12)", "Piano" },
                           TextCase { "Piano (1234)", "Piano (1234)" }, TextCase { "Piano(2)", "Piano(2)" },
                           TextCase { "(2)", "(2)" }, TextCase { "Name )", "Name )" }, TextCase { "_(2)", "" },
                           TextCase { " x ", "x" } })
        EXPECT_EQ (stripBrowserDuplicateSuffix (c.in), juce::String (c.out)) << c.in;

    // A version is two numbers with a dot at the end, with or without a v, after a separator.
    // "5.3.1" has three numbers and stays, and a name that is nothing but a version is kept, so
    // the result doesn't become empty.
    for (const auto& c : { TextCase { "Silver Upright v5.3", "Silver Upright" }, TextCase { " Name V10.25 ", "Name" },
                           TextCase { "Bright_Grand_6.0", "Bright_Grand" }, TextCase { "Piano 5.3.1", "Piano 5.3.1" },
                           TextCase { "Piano5.3", "Piano5.3" }, TextCase { "v5.3", "v5.3" }, TextCase { " 5.3 ", "5.3" },
                           TextCase { "", "" } })
        EXPECT_EQ (stripNordVersionSuffix (c.in), juce::String (c.out)) << c.in;

    // Size and version marks are removed in either order, so "XL_6.0" and "5.4 XL" both go.
    // Underscores become spaces, and a name that is just "XL" is left alone.
    for (const auto& c : { TextCase { "Soft_Grand_XL_6.0", "Soft Grand" }, TextCase { "Soft Grand 5.4 XL", "Soft Grand" },
                           TextCase { "Soft Grand Lrg v5.4", "Soft Grand" }, TextCase { "Soft Grand Medium", "Soft Grand" },
                           TextCase { "Soft Grand (2)", "Soft Grand" }, TextCase { "XL", "XL" },
                           TextCase { "Soft   Grand", "Soft Grand" } })
        EXPECT_EQ (stripNordEditionSuffix (c.in), juce::String (c.out)) << c.in;

    // Runs of spaces shrink to one and the ends are trimmed, but tabs inside the text stay.
    EXPECT_EQ (collapseRepeatedSpaces ("  a    b\t\tc  "), "a b\t\tc");
}

TEST (NordSoundNames, CandidateStemsOfAnEntryPath)
{
    // The 41 stems are 7 forms of the name itself, 7 more versions with XL, and 27 for the other
    // editions, from Lrg to Sml. Version 6.0 is absent from the second group because the first
    // already has "Soft Grand XL 6.0".
    const auto stems = buildNordCandidateStems ("Piano/Grand/07__Soft_Grand_XL_6.0.npno");
    ASSERT_EQ (stems.size(), 41);

    // The order is checked as well as the content: forms of the given name come first, then other
    // versions of the same edition, newest first, and then other editions. A lookup that takes the
    // first hit thus gets the closest name.
    const juce::StringArray head { "Soft_Grand_XL_6.0", "07__Soft_Grand_XL_6.0", "Soft Grand XL 6.0", "07  Soft Grand XL 6.0",
                                   "Soft_Grand_XL", "Soft Grand XL", "Soft Grand", "Soft Grand XL 6.3", "Soft Grand XL 6.2",
                                   "Soft Grand XL 6.1", "Soft Grand XL 5.4", "Soft Grand XL 5.3", "Soft Grand XL 5.2",
                                   "Soft Grand XL 5.0", "Soft Grand Lrg", "Soft Grand Lrg 6.3" };

    for (int i = 0; i < head.size(); ++i)
        EXPECT_EQ (stems[i], head[i]) << i;

    EXPECT_EQ (stems[40], "Soft Grand Sml 5.0");

    // The comparison respects letter case, so this looks for exact repeats.
    juce::StringArray distinct (stems);
    distinct.removeDuplicates (false);
    EXPECT_EQ (distinct.size(), stems.size());

    EXPECT_TRUE (buildNordCandidateStems ({}).isEmpty());
    // Nothing follows the two underscores, so they are not treated as the end of a number prefix,
    // and the spaced form trims to "a".
    EXPECT_EQ (buildNordCandidateStems ("a__"), (juce::StringArray { "a__", "a" }));
    EXPECT_EQ (buildNordCandidateStems ("C:\\Lib\\Bells.nsmp4")[0], "Bells");
}

TEST (NordSoundNames, FamilyKeysDisplayKeysAndBanks)
{
    // The key is what editions of one sound share. In the first case the folders, the extension,
    // "07__", "XL" and "6.0" fall away, and the rest is lower-cased to "soft grand".
    struct KeyCase { const char* in; const char* key; };

    for (const auto& c : { KeyCase { "Piano\\Grand\\07__Soft_Grand_XL_6.0.npno", "soft grand" },
                           KeyCase { "/Lib/Silver Upright Lrg v5.3 (2).npno", "silver upright" },
                           KeyCase { "Bells_Med.nsmp4", "bells" }, KeyCase { "", "" } })
        EXPECT_EQ (normalizeNordFamilyKey (c.in), juce::String (c.key)) << c.in;

    // Known short forms get their own capitals, such as XL, MK1, EP and EGrand, while other words
    // get just a leading one. Blank text gives an empty result.
    for (const auto& c : { KeyCase { "soft grand xl", "Soft Grand XL" }, KeyCase { "suitcase mk1 ep", "Suitcase MK1 EP" },
                           KeyCase { "b3_full", "B3 Full" }, KeyCase { "egrand deluxe", "EGrand Deluxe" },
                           KeyCase { "cpx stage", "CPX Stage" }, KeyCase { "   ", "" }, KeyCase { "", "" } })
        EXPECT_EQ (formatCatalogDisplayKey (c.in), juce::String (c.key)) << c.in;

    // Folder names count as well as the file name, so "EP/x" gives 2. "Electric Grand" gives 0, so
    // the word grand outranks electric. A name that matches nothing gives -1, which differs from
    // the 5 of a Misc folder.
    struct BankCase { const char* path; int bank; };

    for (const auto& c : { BankCase { "/Lib/Electric Grand.npno", 0 }, BankCase { "/Lib/Rhodes Mk1.npno", 2 },
                           BankCase { "/Lib/EP/x.npno", 2 }, BankCase { "/Lib/Bells.npno", -1 },
                           BankCase { "/Upright/a.npno", 1 }, BankCase { "/x/Harpsichord.npno", 3 },
                           BankCase { "/x/Digital One.npno", 4 }, BankCase { "/Misc/x.npno", 5 } })
        EXPECT_EQ (inferPianoBankFromPath (c.path), c.bank) << c.path;
}

// The favourites and recents file: its exact bytes, what the reader keeps of bad or cut files, the list rules, and
// writing through a temporary file.

#include "tests/support/TestEnvironment.h"
#include "ui/picker/PickerPreferences.h"

#include <gtest/gtest.h>

using belvarion::picker::PickerPreferences;

namespace
{
    /** Bytes of a preferences file, built field by field. */
    struct PrefsBytes
    {
        juce::MemoryBlock data;

        PrefsBytes& i32 (int32_t v)
        {
            const auto u = (uint32_t) v;
            const uint8_t b[] { (uint8_t) u, (uint8_t) (u >> 8), (uint8_t) (u >> 16), (uint8_t) (u >> 24) };
            data.append (b, 4);
            return *this;
        }

        PrefsBytes& str (const char* s) { data.append (s, std::strlen (s) + 1); return *this; }
        PrefsBytes& raw (std::initializer_list<uint8_t> bytes) { for (auto b : bytes) data.append (&b, 1); return *this; }
        PrefsBytes& header() { return i32 (0x54505246).i32 (1); }

        PickerPreferences decodeOnto (PickerPreferences prefs) const
        {
            prefs.decode (data.getData(), data.getSize());
            return prefs;
        }
    };

    PickerPreferences withLists (juce::StringArray favs, juce::StringArray recents)
    {
        PickerPreferences p;
        p.favorites = std::move (favs);
        p.recents = std::move (recents);
        return p;
    }
}

TEST (PickerPreferences, TwoFavouritesAndNoRecentsGiveTheseBytes)
{
    const auto bytes = withLists ({ "A|x", "SOUNDFONTS|Grand" }, {}).encode();
    const uint8_t expected[] {
        0x46, 0x52, 0x50, 0x54, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        'A', '|', 'x', 0,
        'S', 'O', 'U', 'N', 'D', 'F', 'O', 'N', 'T', 'S', '|', 'G', 'r', 'a', 'n', 'd', 0,
        0x00, 0x00, 0x00, 0x00 };

    ASSERT_EQ (bytes.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (bytes.getData(), expected, sizeof (expected)), 0);
}

TEST (PickerPreferences, ReaderKeepsOrRefusesAsTheBytesSay)
{
    const auto before = withLists ({ "old fav" }, { "old recent" });

    struct Case
    {
        const char* what;
        PrefsBytes bytes;
        juce::StringArray favorites, recents;
    };

    std::vector<Case> cases;
    cases.push_back ({ "wrong magic leaves the lists", (PrefsBytes().i32 (0x12345678).i32 (1).i32 (0).i32 (0)), { "old fav" }, { "old recent" } });
    cases.push_back ({ "newer version leaves the lists", (PrefsBytes().i32 (0x54505246).i32 (2).i32 (0).i32 (0)), { "old fav" }, { "old recent" } });
    cases.push_back ({ "shorter than 8 bytes leaves the lists", (PrefsBytes().raw ({ 0x46, 0x52, 0x50 })), { "old fav" }, { "old recent" } });
    cases.push_back ({ "favourite count 200 rejects both", (PrefsBytes().header().i32 (200).str ("a").i32 (1).str ("b")), {}, {} });
    cases.push_back ({ "recent count 200 rejects both", (PrefsBytes().header().i32 (1).str ("a").i32 (200).str ("b")), {}, {} });
    cases.push_back ({ "negative count is a huge unsigned count", (PrefsBytes().header().i32 (-1)), {}, {} });
    cases.push_back ({ "empty strings skipped, repeats once", (PrefsBytes().header().i32 (4).str ("a").str ("").str ("a").str ("b").i32 (2).str ("r").str ("r")), { "a", "b" }, { "r" } });
    cases.push_back ({ "a cut string keeps what came before", (PrefsBytes().header().i32 (3).str ("a").str ("b").raw ({ 'c', 'u' })), { "a", "b" }, {} });
    cases.push_back ({ "missing recent count keeps the favourites", (PrefsBytes().header().i32 (1).str ("a")), { "a" }, {} });

    for (auto& c : cases)
    {
        const auto after = c.bytes.decodeOnto (before);
        EXPECT_EQ (after.favorites, c.favorites) << c.what;
        EXPECT_EQ (after.recents, c.recents) << c.what;
    }
}

TEST (PickerPreferences, TwelveRecentsBeforeGarbageLoadAndMoreAreCut)
{
    PrefsBytes twelve;
    twelve.header().i32 (0).i32 (12);

    for (int i = 0; i < 12; ++i)
        twelve.str (juce::String ("recent " + juce::String (i)).toRawUTF8());

    twelve.raw ({ 0xde, 0xad, 0xbe, 0xef, 0x00, 0xff });
    const auto loaded = twelve.decodeOnto ({});
    ASSERT_EQ (loaded.recents.size(), 12);
    EXPECT_EQ (loaded.recents[0], "recent 0");
    EXPECT_EQ (loaded.recents[11], "recent 11");

    PrefsBytes twenty;
    twenty.header().i32 (0).i32 (20);

    for (int i = 0; i < 20; ++i)
        twenty.str (juce::String ("r" + juce::String (i)).toRawUTF8());

    EXPECT_EQ (twenty.decodeOnto ({}).recents.size(), 12);
}

TEST (PickerPreferences, NeverHoldsOrWritesMoreFavouritesThanTheReaderTakes)
{
    PickerPreferences p;

    for (int i = 0; i < 140; ++i)
        p.setFavorite ("fav " + juce::String (i), true);

    EXPECT_EQ (p.favorites.size(), 128);
    EXPECT_FALSE (p.setFavorite ("one more", true));

    // A list made longer by hand is still written with 128 only, and reads back whole.
    for (int i = 0; i < 10; ++i)
        p.favorites.add ("extra " + juce::String (i));

    p.recents = { "r1" };
    const auto bytes = p.encode();
    EXPECT_EQ (static_cast<const uint8_t*> (bytes.getData())[8], 128);

    PickerPreferences back;
    back.decode (bytes.getData(), bytes.getSize());
    EXPECT_EQ (back.favorites.size(), 128);
    EXPECT_EQ (back.recents, juce::StringArray { "r1" });

    // Removing takes every occurrence; an empty key does nothing.
    EXPECT_TRUE (p.setFavorite ("fav 0", false));
    EXPECT_FALSE (p.favorites.contains ("fav 0"));
    EXPECT_FALSE (p.setFavorite ({}, true));
}

TEST (PickerPreferences, RecentsMoveToTheFrontAndKeepTwelve)
{
    PickerPreferences p;

    for (int i = 0; i < 3; ++i)
        p.rememberRecent ("same");

    EXPECT_EQ (p.recents, juce::StringArray { "same" });

    for (int i = 0; i < 12; ++i)
        p.rememberRecent ("k" + juce::String (i));

    ASSERT_EQ (p.recents.size(), 12);
    EXPECT_EQ (p.recents[0], "k11");
    EXPECT_FALSE (p.recents.contains ("same")) << "the thirteenth drops the oldest";
    EXPECT_FALSE (p.rememberRecent ({}));
}

TEST (PickerPreferences, FileRoundTripAndAFailedWriteKeepsTheOldFile)
{
    const auto folder = belvarion::test::freshFolder ("picker-prefs");
    const auto file = folder.getChildFile ("Belvarion/timbre-picker-preferences.bin");
    const auto saved = withLists ({ juce::String::fromUTF8 ("\xc3\x93rg\xc3\xa3os|Pipe") }, { "a", "b" });
    ASSERT_TRUE (saved.save (file)) << "the folder is created";

    PickerPreferences loaded;
    loaded.load (file);
    EXPECT_EQ (loaded.favorites, saved.favorites);
    EXPECT_EQ (loaded.recents, saved.recents);
    EXPECT_EQ (folder.getChildFile ("Belvarion").getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file stays";

    // The target's folder cannot be made (a plain file stands there): false, and nothing else is touched.
    const auto blocker = folder.getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (saved.save (blocker.getChildFile ("timbre-picker-preferences.bin")));
    EXPECT_EQ (blocker.loadFileAsString(), "x");

    // A missing file leaves the lists as they are.
    auto untouched = withLists ({ "f" }, { "r" });
    untouched.load (folder.getChildFile ("missing.bin"));
    EXPECT_EQ (untouched.favorites, juce::StringArray { "f" });
    EXPECT_EQ (untouched.recents, juce::StringArray { "r" });
}

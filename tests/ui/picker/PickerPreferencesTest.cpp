// The favourites and recents file: its exact bytes, what the reader keeps of bad, damaged or cut files, the list
// rules, writing through a temporary file, and the copy of a damaged file kept before anything writes over it.

#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"
#include "ui/picker/PickerPreferences.h"

#include <gtest/gtest.h>

#include <functional>

using belvarion::picker::PickerPreferences;

namespace
{
    /** Bytes of a preferences file, built field by field. */
    struct PrefsBytes
    {
        // Grows with each call below. The builder methods return *this, so a file is written as
        // one chain in the order of its fields.
        juce::MemoryBlock data;

        PrefsBytes& i32 (int32_t v)
        {
            // Going through unsigned keeps the shifts well defined for negative values: -1 becomes
            // ff ff ff ff. The low byte is written first whatever the machine's byte order, so
            // 0x54505246 is stored as 46 52 50 54.
            const auto u = (uint32_t) v;
            const uint8_t b[] { (uint8_t) u, (uint8_t) (u >> 8), (uint8_t) (u >> 16), (uint8_t) (u >> 24) };
            data.append (b, 4);
            return *this;
        }

        // The terminating zero is part of the format, being the only mark of a string's end. An
        // empty string is thus a single zero byte.
        PrefsBytes& str (const char* s) { data.append (s, std::strlen (s) + 1); return *this; }
        // Adds no terminator, which makes it the way to write strings cut off in the middle and
        // garbage.
        PrefsBytes& raw (std::initializer_list<uint8_t> bytes) { for (auto b : bytes) data.append (&b, 1); return *this; }
        // The eight bytes before the favourite count: the magic and version 1. The favourite count
        // therefore sits at offset 8.
        PrefsBytes& header() { return i32 (0x54505246).i32 (1); }

        // Takes the starting lists by value, so one set of lists can serve many cases. What it
        // starts from matters, because a refused file must leave the lists as they were.
        PickerPreferences decodeOnto (PickerPreferences prefs) const
        {
            prefs.decode (data.getData(), data.getSize());
            return prefs;
        }
    };

    PickerPreferences withLists (juce::StringArray favs, juce::StringArray recents)
    {
        // Sets the lists directly, past the limits and checks of setFavorite and rememberRecent,
        // so that a test can start from any content.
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
        // The layout in order: magic, version, favourite count 2, two strings each with its zero
        // byte, recent count 0. That makes 12 + 4 + 17 + 4 = 37 bytes. An empty list still writes
        // its count.
        0x46, 0x52, 0x50, 0x54, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
        'A', '|', 'x', 0,
        'S', 'O', 'U', 'N', 'D', 'F', 'O', 'N', 'T', 'S', '|', 'G', 'r', 'a', 'n', 'd', 0,
        0x00, 0x00, 0x00, 0x00 };

    // The size has to stop the test when it differs, since the comparison below would otherwise
    // read past the end of the shorter block.
    ASSERT_EQ (bytes.getSize(), sizeof (expected));
    EXPECT_EQ (std::memcmp (bytes.getData(), expected, sizeof (expected)), 0);
}

TEST (PickerPreferences, ReaderKeepsOrRefusesAsTheBytesSay)
{
    // Neither list is empty, so a file that was refused (old entries stay) can be told from one
    // that was accepted but held nothing (lists end up empty).
    const auto before = withLists ({ "old fav" }, { "old recent" });

    struct Case
    {
        const char* what;
        PrefsBytes bytes;
        juce::StringArray favorites, recents;
    };

    // Two outcomes are kept apart. A wrong magic or fewer than 8 bytes refuses the file and leaves
    // the lists alone; once the header is accepted, both lists are replaced, even if nothing could
    // be read into them.
    std::vector<Case> cases;
    cases.push_back ({ "wrong magic leaves the lists", (PrefsBytes().i32 (0x12345678).i32 (1).i32 (0).i32 (0)), { "old fav" }, { "old recent" } });
    cases.push_back ({ "another version is read by the known layout", (PrefsBytes().i32 (0x54505246).i32 (2).i32 (1).str ("a").i32 (0)), { "a" }, {} });
    cases.push_back ({ "shorter than 8 bytes leaves the lists", (PrefsBytes().raw ({ 0x46, 0x52, 0x50 })), { "old fav" }, { "old recent" } });
    // The reader looks for a split that suits the file. After one string, "a", the next four bytes
    // give a recent count of 1, and the single string "b" then ends exactly at the end of the
    // file. With no favourite, the bytes 61 00 01 00 would be the recent count, 65633, which
    // cannot fit.
    cases.push_back ({ "favourite count 200 is read as the count that fits the file", (PrefsBytes().header().i32 (200).str ("a").i32 (1).str ("b")), { "a" }, { "b" } });
    // Here the recent count is the bad one. The favourites before it are already settled, so the
    // strings after it are simply read to the end of the file.
    cases.push_back ({ "recent count 200 keeps the favourites and the strings after it", (PrefsBytes().header().i32 (1).str ("a").i32 (200).str ("b")), { "a" }, { "b" } });
    // The header is good, so the old lists are replaced by empty ones, unlike the wrong magic case
    // above, where they stay.
    cases.push_back ({ "negative count with nothing after it leaves nothing", (PrefsBytes().header().i32 (-1)), {}, {} });
    // The string of bytes 01 and 02 is properly terminated, so the zero byte alone does not make a
    // key: control characters rule it out.
    cases.push_back ({ "garbage that cannot be a key is dropped", (PrefsBytes().header().i32 (300).str ("a").raw ({ 0x01, 0x02, 0 }).i32 (0)), { "a" }, {} });
    // The stored count covers skipped strings too: four strings are consumed to give two
    // favourites. Counting only the kept ones would start the recent count at the wrong byte.
    cases.push_back ({ "empty strings skipped, repeats once", (PrefsBytes().header().i32 (4).str ("a").str ("").str ("a").str ("b").i32 (2).str ("r").str ("r")), { "a", "b" }, { "r" } });
    // The last two bytes have no zero after them, so they are not taken as a short key. No recent
    // count follows, which gives an empty list and not the old one.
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

    // These bytes lie behind the twelfth string. The count is honoured first, so what follows
    // cannot turn into a thirteenth recent or spoil the twelve.
    twelve.raw ({ 0xde, 0xad, 0xbe, 0xef, 0x00, 0xff });
    const auto loaded = twelve.decodeOnto ({});
    ASSERT_EQ (loaded.recents.size(), 12);
    EXPECT_EQ (loaded.recents[0], "recent 0");
    EXPECT_EQ (loaded.recents[11], "recent 11");

    PrefsBytes twenty;
    twenty.header().i32 (0).i32 (20);

    for (int i = 0; i < 20; ++i)
        twenty.str (juce::String ("r" + juce::String (i)).toRawUTF8());

    // A count of 20 is above the limit for recents, yet it does not make the reader give up: the
    // list is cut to twelve.
    EXPECT_EQ (twenty.decodeOnto ({}).recents.size(), 12);
}

TEST (PickerPreferences, NeverHoldsOrWritesMoreFavouritesThanTheReaderTakes)
{
    PickerPreferences p;

    for (int i = 0; i < 140; ++i)
        p.setFavorite ("fav " + juce::String (i), true);

    // The last 12 of the 140 calls had to be refused, since a full list takes no new key. The
    // return value reports whether the list changed.
    EXPECT_EQ (p.favorites.size(), 128);
    EXPECT_FALSE (p.setFavorite ("one more", true));

    // A list made longer by hand is still written with 128 only, and reads back whole.
    for (int i = 0; i < 10; ++i)
        p.favorites.add ("extra " + juce::String (i));

    // The recent is there to check the alignment: it reads back correctly only if the favourite
    // count written equals the number of favourite strings written.
    p.recents = { "r1" };
    const auto bytes = p.encode();
    // Offset 8 is the low byte of the favourite count. The cast to uint8_t is needed because 128
    // in a signed char would compare as -128.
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

    // Remembering a key that is already there moves it instead of adding it, so three calls leave
    // one entry.
    for (int i = 0; i < 3; ++i)
        p.rememberRecent ("same");

    EXPECT_EQ (p.recents, juce::StringArray { "same" });

    // Twelve new keys after "same" make thirteen. The newest goes to the front, so "k11" ends up
    // at index 0 and "same", by then the oldest, falls off the end.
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
    // The subfolder does not exist yet: save() has to create it, as a first start on a new machine
    // would need.
    const auto file = folder.getChildFile ("Belvarion/timbre-picker-preferences.bin");
    // The accented letters take two bytes each in the file, so this round trip also checks that
    // strings are stored and read as UTF-8.
    const auto saved = withLists ({ juce::String::fromUTF8 ("\xc3\x93rg\xc3\xa3os|Pipe") }, { "a", "b" });
    ASSERT_TRUE (saved.save (file)) << "the folder is created";

    PickerPreferences loaded;
    loaded.load (file);
    EXPECT_EQ (loaded.favorites, saved.favorites);
    EXPECT_EQ (loaded.recents, saved.recents);
    // The write goes through a temporary file that replaces the target. Exactly one file in the
    // folder means that it was renamed or removed.
    EXPECT_EQ (folder.getChildFile ("Belvarion").getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary file stays";

    // The target's folder cannot be made (a plain file stands there): false, and nothing else is touched.
    const auto blocker = folder.getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // A plain file stands where the parent folder would be, so the folder cannot be created
    // whatever the user's permissions are, and save() must report failure.
    EXPECT_FALSE (saved.save (blocker.getChildFile ("timbre-picker-preferences.bin")));
    EXPECT_EQ (blocker.loadFileAsString(), "x");

    // A missing file leaves the lists as they are.
    auto untouched = withLists ({ "f" }, { "r" });
    // load() does not clear the lists beforehand. A caller that wants empty lists for a missing
    // file has to start from a new object.
    untouched.load (folder.getChildFile ("missing.bin"));
    EXPECT_EQ (untouched.favorites, juce::StringArray { "f" });
    EXPECT_EQ (untouched.recents, juce::StringArray { "r" });
}

// The file moves from the place earlier versions used to the settings folder once: copied whole, then the old one
// removed; a move cut short finishes; an old file with other bytes, or a move that cannot be made, loses nothing.
TEST (PickerPreferences, AnOlderFileMovesBesideTheSettingsOnceAndIsNeverLost)
{
    const auto root = belvarion::test::freshFolder ("picker-move");
    const auto older = root.getChildFile ("config/Belvarion/timbre-picker-preferences.bin");
    const auto current = root.getChildFile ("settings/timbre-picker-preferences.bin");
    // The two contents differ, so the bytes found at a place after the move show which of the
    // files ended up there.
    const auto oldBytes = withLists ({ "LIB|Grand" }, { "LIB|Pad" }).encode();
    const auto newBytes = withLists ({ "LIB|Strings" }, {}).encode();

    const auto write = [] (const juce::File& f, const juce::MemoryBlock& bytes)
    {
        EXPECT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        EXPECT_TRUE (f.replaceWithData (bytes.getData(), bytes.getSize()));
    };

    const auto bytesOf = [] (const juce::File& f)
    {
        // The block stays empty if the file is missing, so a comparison with one of the two
        // expected contents fails then too.
        juce::MemoryBlock bytes;
        f.loadFileAsData (bytes);
        return bytes;
    };

    // Describes one place before or after the move: no file, or a file with one of the two
    // contents.
    enum class Where { absent, oldBytes, newBytes };

    // The rule behind the table: the older file is removed only when its bytes are known to be at
    // the new place, either copied just now or found there already. If the contents differ or the
    // copy cannot be made, it stays.
    const struct
    {
        const char* name;
        Where older, current;
        bool blockSettingsFolder;
        bool usesCurrent;
        Where olderAfter, currentAfter;
    } cases[] = {
        { "only the older file: moved", Where::oldBytes, Where::absent, false, true, Where::absent, Where::oldBytes },
        { "a move cut short after its copy: finished", Where::oldBytes, Where::oldBytes, false, true, Where::absent, Where::oldBytes },
        { "both, with other bytes: the settings' one is used, the older one left", Where::oldBytes, Where::newBytes, false, true,
          Where::oldBytes, Where::newBytes },
        { "only the settings' file", Where::absent, Where::newBytes, false, true, Where::absent, Where::newBytes },
        { "nothing yet", Where::absent, Where::absent, false, true, Where::absent, Where::absent },
        { "the settings folder cannot be made: the older file stays in use", Where::oldBytes, Where::absent, true, false,
          Where::oldBytes, Where::absent },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Clears what the previous case left, including the plain file put in place of the
        // settings folder. The folders are made again by whichever write needs them.
        root.deleteRecursively();
        const auto place = [&] (const juce::File& f, Where w)
        {
            if (w != Where::absent)
                write (f, w == Where::oldBytes ? oldBytes : newBytes);
        };

        // The older file has to be placed first: writing it creates the root folder again, and the
        // blocking file below needs that folder to exist.
        place (older, c.older);
        place (current, c.current);

        // A plain file with the name of the settings folder makes creating that folder fail, which
        // stands for a settings place that cannot be used.
        if (c.blockSettingsFolder)
            ASSERT_TRUE (current.getParentDirectory().replaceWithText ("a file where the folder should be"));

        // Starts after the files are set up and lives for one case only, so the count at the end
        // of the loop covers just this move.
        belvarion::test::LogCapture log;
        // The returned file is the one the caller must go on using. When the move fails that is
        // still the older file, so the favourites stay reachable.
        const auto used = belvarion::picker::movePickerPreferences (older, current);
        EXPECT_EQ (used, c.usesCurrent ? current : older);

        const auto expect = [&] (const juce::File& f, Where w)
        {
            if (w == Where::absent)
                EXPECT_FALSE (f.existsAsFile()) << f.getFullPathName();
            else
                EXPECT_TRUE (bytesOf (f) == (w == Where::oldBytes ? oldBytes : newBytes)) << f.getFullPathName();
        };

        expect (older, c.olderAfter);
        expect (current, c.currentAfter);

        // Skipped in the blocked case, where the parent is a plain file and has no children to
        // count.
        if (! c.blockSettingsFolder)
            EXPECT_EQ (current.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);

        // One line is logged when there is something to move, whether it succeeds or not: the
        // first and the last case. Finishing a cut move, leaving two different files alone or
        // finding nothing to do logs nothing.
        EXPECT_EQ (log.all().size(), c.older == Where::oldBytes && c.current == Where::absent ? 1 : 0) << log.all().joinIntoString ("\n");
    }

    // The same place for both: nothing to move.
    write (older, oldBytes);
    // With one path for both, copying and then removing the older file would delete the only copy,
    // so equal paths have to be caught first.
    EXPECT_EQ (belvarion::picker::movePickerPreferences (older, older), older);
    EXPECT_TRUE (bytesOf (older) == oldBytes);
}

namespace
{
    // The number is padded to two digits, so index 0 gives "LIB|Timbre 01" and index 11
    // "LIB|Timbre 12". Every key is then 13 bytes long, and the offsets in the damage table depend
    // on that.
    juce::String favouriteKey (int i) { return "LIB|Timbre " + juce::String (i + 1).paddedLeft ('0', 2); }

    /** Favourites i0..i1 - 1 of the twelve the damage cases start from. */
    juce::StringArray favouriteKeys (int i0, int i1)
    {
        juce::StringArray keys;

        for (int i = i0; i < i1; ++i)
            keys.add (favouriteKey (i));

        return keys;
    }

    /** Twelve favourites of 13 bytes each (favourite i at 12 + 14 i, its zero byte 13 further), then the recent
        count at 180 and three recents of 5 bytes each from 184 on: 202 bytes. */
    juce::MemoryBlock twelveFavouritesFile()
    {
        // The parts add up as 12 + 12 * 14 = 180, then 4 bytes of recent count, then 3 * 6 bytes
        // of recents, 202 in all. A change to a key or to the format moves the offsets used below.
        return withLists (favouriteKeys (0, 12), { "REC|A", "REC|B", "REC|C" }).encode();
    }

    /** One damage to the file above and what must be read back from it. */
    struct PrefsDamage
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> damage;
        juce::StringArray favorites, recents;
    };

    std::vector<PrefsDamage> prefsDamageTable()
    {
        // The inner lambda copies the offset and the value, because the parameters of the outer
        // one are gone by the time the damage is applied.
        const auto setByte = [] (size_t at, uint8_t value) { return [=] (juce::MemoryBlock& b) { b[at] = (char) value; }; };
        const auto cutTo = [] (size_t size) { return [=] (juce::MemoryBlock& b) { b.setSize (size); }; };
        const auto all = favouriteKeys (0, 12);
        const juce::StringArray recents { "REC|A", "REC|B", "REC|C" };

        // The zero byte of favourite 4 is at 12 + 14 * 4 + 13 = 81. Overwriting it with 'X' joins
        // favourites 4 and 5 into "LIB|Timbre 05XLIB|Timbre 06". The count still says 12 while 11
        // strings are left, yet the recents must not be read one string too early.
        auto mergedFifthAndSixth = favouriteKeys (0, 4);
        mergedFifthAndSixth.add (favouriteKey (4) + "X" + favouriteKey (5));
        mergedFifthAndSixth.addArray (favouriteKeys (6, 12));

        // The count 0x8c is 140, above the limit of 128, but 0x20 is 32 and passes a plain range
        // check, so the count has to be tested against the file as well. Offset 189 is the zero
        // after "REC|A". A cut to 193 leaves "REC" of the second recent; one to 12 + 14 * 7 + 5 =
        // 115 leaves seven whole favourites and five bytes of the eighth.
        return {
            { "the version", setByte (4, 0x07), all, recents },
            { "the favourite count, out of range", setByte (8, 0x8c), all, recents },
            { "the favourite count, in range", setByte (8, 0x20), all, recents },
            { "the favourite count's high byte", setByte (11, 0x40), all, recents },
            { "a favourite's end", setByte (12 + 14 * 4 + 13, 'X'), mergedFifthAndSixth, recents },
            { "the recent count", setByte (180, 0xc8), all, recents },
            { "a recent's end", setByte (189, 'X'), all, { "REC|AXREC|B", "REC|C" } },
            { "cut inside the recents", cutTo (193), all, { "REC|A" } },
            { "cut inside the favourites", cutTo (12 + 14 * 7 + 5), favouriteKeys (0, 7), {} },
        };
    }

    juce::MemoryBlock damaged (const PrefsDamage& d)
    {
        // Built anew for each damage, so that one case does not inherit the changes of another.
        auto bytes = twelveFavouritesFile();
        d.damage (bytes);
        return bytes;
    }

    juce::StringArray keptCopies (const juce::File& file)
    {
        juce::StringArray names;

        // Searches only the folder of the file itself, because a copy set aside must stay beside
        // the original, under its full name plus a suffix.
        for (const auto& f : file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                       file.getFileName() + ".corrupt-*"))
            names.add (f.getFileName());

        return names;
    }
}

TEST (PickerPreferences, OneDamagedByteOrACutCostsOnlyWhatItTouched)
{
    const auto intact = twelveFavouritesFile();
    // The table addresses bytes by fixed offset. If this size changes, those offsets no longer hit
    // the fields they are named for, so the test stops here.
    ASSERT_EQ (intact.getSize(), 202u);
    PickerPreferences whole;
    EXPECT_EQ (whole.decode (intact.getData(), intact.getSize()), PickerPreferences::Reading::whole);

    for (const auto& d : prefsDamageTable())
    {
        SCOPED_TRACE (d.what);
        const auto bytes = damaged (d);
        PickerPreferences prefs;
        // The result is "damaged" even when both lists come back complete, as with a changed
        // version byte. Callers rely on it to decide whether a copy must be kept.
        EXPECT_EQ (prefs.decode (bytes.getData(), bytes.getSize()), PickerPreferences::Reading::damaged);
        EXPECT_EQ (prefs.favorites, d.favorites);
        EXPECT_EQ (prefs.recents, d.recents);
    }
}

TEST (PickerPreferences, ADamagedFileIsCopiedAsideOnceBeforeTheNextWrite)
{
    int n = 0;

    for (const auto& d : prefsDamageTable())
    {
        SCOPED_TRACE (d.what);
        // A folder for each damage keeps the copies apart; otherwise the count of copies at the
        // end of the loop would include those of earlier cases.
        const auto file = belvarion::test::freshFolder ("picker-damage-" + juce::String (++n))
                              .getChildFile ("Belvarion/timbre-picker-preferences.bin");
        const auto bytes = damaged (d);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        belvarion::test::LogCapture log;

        PickerPreferences prefs;
        // The time stamp is passed in and not read from the clock, so the name of the copy can be
        // predicted. The call reads what it can into prefs and sets the file aside in one step.
        const auto check = belvarion::picker::loadPickerPreferencesKeepingDamage (prefs, file, "20260101-120000");
        ASSERT_EQ (check.outcome, belvarion::picker::PickerPreferencesCheck::Outcome::setAside);
        // Writing is allowed only because the copy now exists. A save before that would destroy
        // the damaged bytes for good.
        EXPECT_TRUE (check.mayWrite());
        EXPECT_EQ (check.asideName, "timbre-picker-preferences.bin.corrupt-20260101-120000");
        EXPECT_EQ (prefs.favorites, d.favorites);
        EXPECT_EQ (prefs.recents, d.recents);

        juce::MemoryBlock kept;
        ASSERT_TRUE (file.getSiblingFile (check.asideName).loadFileAsData (kept));
        EXPECT_EQ (kept, bytes) << "kept byte for byte";
        // The whole line is compared: the reason, the size of the damaged file, the name of the
        // copy and how many entries were recovered. The log text has no accents, while the notice
        // for the user does.
        EXPECT_EQ (log.startingWith ("FAVORITOS:"),
                   juce::StringArray ("FAVORITOS: timbre-picker-preferences.bin ilegivel (danificado, " + juce::String (bytes.getSize())
                                      + " bytes); guardado em " + check.asideName + "; " + juce::String (d.favorites.size())
                                      + " favorito(s) e " + juce::String (d.recents.size()) + " recente(s) recuperados"));
        EXPECT_EQ (check.noticeTitle(), juce::String::fromUTF8 ("Arquivo de favoritos danificado"));
        EXPECT_EQ (check.noticeMessage(), juce::String::fromUTF8 (
            "O arquivo de favoritos e recentes do seletor de instrumentos está danificado. Ele foi guardado como "
            "\"timbre-picker-preferences.bin.corrupt-20260101-120000\", na mesma pasta, e nada foi apagado.\n\n"
            "Foram recuperados ") + juce::String (d.favorites.size()) + " favorito(s) e " + juce::String (d.recents.size())
            + juce::String::fromUTF8 (" recente(s): confira os seus favoritos no seletor."));

        // The next start finds the same bytes: no second copy, nothing new to tell.
        PickerPreferences again;
        // A later stamp with unchanged bytes. The existing copy is recognised by its content, so
        // its name is returned and the new stamp goes unused. Without this, each start before the
        // next save would add another copy.
        const auto second = belvarion::picker::loadPickerPreferencesKeepingDamage (again, file, "20260102-120000");
        EXPECT_EQ (second.outcome, belvarion::picker::PickerPreferencesCheck::Outcome::alreadyKept);
        EXPECT_EQ (second.asideName, check.asideName);
        // An empty title means that there is no notice to show, so the user is told of the same
        // damage only once.
        EXPECT_TRUE (second.noticeTitle().isEmpty());
        EXPECT_EQ (again.favorites, d.favorites);

        // The next pick writes what was kept over the file; the copy stays as it was.
        ASSERT_TRUE (again.rememberRecent ("LIB|Nova"));
        ASSERT_TRUE (again.save (file));
        // loadFileAsData appends to the block it is given, so the bytes read earlier must be
        // cleared or the comparison would see both copies in a row.
        kept.reset();
        ASSERT_TRUE (file.getSiblingFile (check.asideName).loadFileAsData (kept));
        EXPECT_EQ (kept, bytes);

        PickerPreferences afterwards;
        const auto third = belvarion::picker::loadPickerPreferencesKeepingDamage (afterwards, file, "20260103-120000");
        // The save wrote a well-formed file, so the third start sees nothing wrong, although the
        // favourites are only those recovered from the damage.
        EXPECT_EQ (third.outcome, belvarion::picker::PickerPreferencesCheck::Outcome::readable);
        EXPECT_EQ (afterwards.favorites, d.favorites);
        EXPECT_EQ (afterwards.recents[0], "LIB|Nova");
        // Three loads and one save leave a single copy, the one from the first load.
        EXPECT_EQ (keptCopies (file), juce::StringArray (check.asideName));
    }
}

TEST (PickerPreferences, OtherFilesAtThatNameAreKeptOrLeftAsTheySay)
{
    const auto folder = belvarion::test::freshFolder ("picker-other-files");
    const auto file = folder.getChildFile ("timbre-picker-preferences.bin");
    using Outcome = belvarion::picker::PickerPreferencesCheck::Outcome;
    // Captures for the whole test, so the check for an empty log has to come before the first
    // damaged file is loaded.
    belvarion::test::LogCapture log;

    // No file, and a whole file: nothing is copied, logged or told.
    PickerPreferences prefs;
    // A missing file is an outcome of its own and not damage: there is nothing to copy and nothing
    // to report.
    EXPECT_EQ (belvarion::picker::loadPickerPreferencesKeepingDamage (prefs, file, "1").outcome, Outcome::absent);
    const auto intact = twelveFavouritesFile();
    ASSERT_TRUE (file.replaceWithData (intact.getData(), intact.getSize()));
    const auto whole = belvarion::picker::loadPickerPreferencesKeepingDamage (prefs, file, "1");
    EXPECT_EQ (whole.outcome, Outcome::readable);
    EXPECT_TRUE (whole.noticeTitle().isEmpty());
    EXPECT_EQ (prefs.favorites.size(), 12);
    EXPECT_TRUE (keptCopies (file).isEmpty());
    EXPECT_TRUE (log.startingWith ("FAVORITOS:").isEmpty());

    // Another kind of file, or an empty one: kept aside as well, though nothing of it can be read.
    const struct { const char* what; juce::MemoryBlock bytes; const char* reason; } others[] = {
        { "another magic", juce::MemoryBlock ("PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "danificado" },
        { "empty", {}, "vazio" },
    };

    // The first block is given an explicit length of 16 because it contains zero bytes, at which a
    // length taken from the string would stop. The empty file gets its own reason, "vazio".
    for (const auto& o : others)
    {
        SCOPED_TRACE (o.what);
        // The file must be gone first, since the data is appended below and would otherwise land
        // behind the previous content.
        file.deleteFile();
        ASSERT_TRUE (file.create());   // the writer of an empty block would remove the file instead
        ASSERT_TRUE (file.appendData (o.bytes.getData(), o.bytes.getSize()));
        PickerPreferences none;
        // The case's name serves as the stamp. The two copies thus get different names in the
        // shared folder.
        const auto check = belvarion::picker::loadPickerPreferencesKeepingDamage (none, file, o.what);
        EXPECT_EQ (check.outcome, Outcome::setAside);
        EXPECT_EQ (check.reason, o.reason);
        EXPECT_TRUE (none.favorites.isEmpty());
        EXPECT_TRUE (check.noticeMessage().contains (juce::String::fromUTF8 ("Nenhum favorito pôde ser recuperado"))) << check.noticeMessage();
        juce::MemoryBlock kept;
        file.getSiblingFile (check.asideName).loadFileAsData (kept);
        EXPECT_EQ (kept, o.bytes);
    }

    // A damaged file that cannot be copied (here: the copy's name is longer than the system allows) must not be
    // written over: the check says so, and the notice tells the user nothing will be saved.
    const auto bytes = damaged (prefsDamageTable()[0]);
    // This is the table's first damage, the version byte. Nothing else is touched, so all twelve
    // favourites can still be read.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    PickerPreferences kept;
    // A stamp of 300 characters exceeds the 255 that common file systems allow for one name, so
    // the copy fails without any need to change permissions.
    const auto stuck = belvarion::picker::loadPickerPreferencesKeepingDamage (kept, file, juce::String::repeatedString ("9", 300));
    EXPECT_EQ (stuck.outcome, Outcome::keptInPlace);
    // The caller has to ask this before each save. The damaged file is the only copy left here, so
    // favourites and recents changed in this session must stay in memory.
    EXPECT_FALSE (stuck.mayWrite());
    EXPECT_EQ (kept.favorites.size(), 12) << "what could be read is still used";
    EXPECT_EQ (stuck.noticeTitle(), juce::String::fromUTF8 ("Arquivo de favoritos danificado"));
    EXPECT_TRUE (stuck.noticeMessage().contains (juce::String::fromUTF8 ("não vai gravar favoritos nem recentes"))) << stuck.noticeMessage();
    // The size is still 202 because the damage changed a byte without cutting the file. The line
    // also records that nothing will be saved in this session, matching what mayWrite() returns.
    EXPECT_TRUE (log.startingWith ("FAVORITOS:").contains ("FAVORITOS: timbre-picker-preferences.bin ilegivel (danificado, 202 bytes) e nao "
                                                           "pode ser guardado a parte; favoritos e recentes nao serao gravados nesta sessao"));
}

// The timbre catalogue: official archive names and parts, safe folders, the metadata check, the reading rules of
// an entry, the receipt and legacy rules that decide "installed", and the remote fetch with its cache, its retry and
// its cancel against a local server.

#include "tests/services/TimbreTestSupport.h"
#include "services/DistributionConfig.h"
#include "services/TimbreCatalog.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using namespace BelvarionTimbreCatalog;
using namespace belvarion::test;
using namespace belvarion::test::services;
using Response = LocalHttpServer::Response;

namespace
{
    // Thirty-two pairs make 64 lower-case hex digits, the length the metadata check accepts. The
    // lower case matters too: the parse test feeds this digest in upper case and expects exactly
    // this text back.
    const juce::String catalogDigestA = juce::String::repeatedString ("ab", 32);

    // The base is asked for on every call instead of being stored, so the URL follows whatever
    // distribution base is in force when the test runs.
    juce::String timbreUrl (const juce::String& name)
    {
        return BelvarionServices::distributionBaseUrl() + "/app/android/vedizur/" + name;
    }

    // An entry that passes the whole metadata check. Tests change one field of a copy, so a
    // refusal can be put down to that field. The library and the install folder keep their
    // defaults, which lead to solmea-live/Imported.
    Instrument validSingle()
    {
        Instrument i;
        i.id = "piano-suave";
        i.name = "Piano Suave";
        i.download_url = timbreUrl ("piano-suave.zip");
        i.sha256 = catalogDigestA;
        i.download_bytes = 1000;
        i.included = true;
        return i;
    }

    // Turns the single archive into a list of parts whose sizes add up to the declared total:
    // three parts of 1000 give download_bytes 3000. The single URL is cleared so that the entry
    // describes its download through the parts alone, while the digest of the whole stays set.
    Instrument withParts (int count, juce::int64 each)
    {
        auto i = validSingle();
        i.download_url.clear();
        i.download_bytes = 0;

        for (int p = 0; p < count; ++p)
        {
            // Numbers are padded to two digits and stop at 64, so a 65th part repeats the name
            // part64. Its URL therefore stays official, and the refusal of 65 parts cannot come
            // from a number out of range.
            i.parts.push_back ({ timbreUrl ("piano-suave.zip.part" + juce::String (juce::jmin (p + 1, 64)).paddedLeft ('0', 2)),
                                 catalogDigestA, each });
            i.download_bytes += each;
        }

        return i;
    }

    // The blanks around the library fields make every catalogue built here pass through the
    // trimming. The entries are pasted in as they are, so the caller supplies the commas and
    // well-formed JSON.
    juce::String catalogOf (const juce::String& entries)
    {
        return "{\"library_id\":\" solmea-live \",\"library_name\":\" Solmea \",\"instruments\":[" + entries + "]}";
    }
}

TEST (TimbreUrls, OnlyArchivesAndNumberedPartsUnderTheOfficialFolderAreOfficial)
{
    struct Case
    {
        juce::String url;
        bool official;
    };

    // The secondary base is accepted like the first one, but the same folder must follow it.
    const juce::String secondary (BelvarionServices::secondaryDistributionBaseUrl);
    // Rows sit on both sides of each limit. 196 letters plus ".zip" make a name of 200 characters,
    // the longest accepted. A part number has exactly two digits from 01 to 64, so part1, part011,
    // part00 and part65 fail. Upper case is tolerated in the extension but not in the scheme, and
    // outer blanks are trimmed before the comparison.
    const std::vector<Case> cases {
        { timbreUrl ("a.zip"), true },
        { timbreUrl ("a.ZIP"), true },
        { timbreUrl ("a.zip.part01"), true },
        { timbreUrl ("a.zip.part64"), true },
        { timbreUrl ("Piano_Suave-2.Zip.Part07"), true },
        { "  " + timbreUrl ("a.zip") + "\t", true },
        { secondary + "/app/android/vedizur/a.zip.part02", true },
        { timbreUrl (juce::String::repeatedString ("n", 196) + ".zip"), true },
        { timbreUrl (juce::String::repeatedString ("n", 197) + ".zip"), false }, // a name of 201 characters
        { timbreUrl ("a.zip.part00"), false },
        { timbreUrl ("a.zip.part65"), false },
        { timbreUrl ("a.zip.part1"), false },
        { timbreUrl ("a.zip.part011"), false },
        { timbreUrl (".zip.part01"), false },
        { timbreUrl ("a.zip?v=2"), false },
        { timbreUrl ("a.zip#x"), false },
        { timbreUrl ("sub/a.zip"), false },
        { timbreUrl ("sub\\a.zip"), false },
        { timbreUrl ("a b.zip"), false },
        { timbreUrl ("a.rar"), false },
        { timbreUrl (""), false },
        { "http://dist.belvarion.app/app/android/vedizur/a.zip", false },
        { "HTTPS://dist.belvarion.app/app/android/vedizur/a.zip", false },
        { BelvarionServices::distributionBaseUrl() + "/app/android/packs/a.zip", false },
        { "https://elsewhere.example/app/android/vedizur/a.zip", false },
    };

    for (auto& c : cases)
    {
        // The trace names the row in a failure message, and EXPECT lets the remaining rows run
        // after a mismatch.
        SCOPED_TRACE (c.url);
        EXPECT_EQ (isOfficialTimbreDownloadUrl (c.url), c.official);
    }
}

TEST (TimbrePaths, InstallFoldersMustStayRelativeAndPayloadKindsFollowTheExtension)
{
    // A backslash separates like a slash, and outer blanks are ignored. Every segment must be a
    // real name, so an empty one is refused, also the one behind a trailing slash, and so are "."
    // and "..". 320 characters are still accepted, 321 are not.
    const std::vector<std::pair<juce::String, bool>> folders {
        { "Pads/Warm", true },      { "Imported", true },  { " Pads/Warm ", true }, { "Pads\\Warm", true },
        { "Pads//Warm", false },    { "Pads/./Warm", false }, { "../x", false },    { "Pads/..", false },
        { "/abs", false },          { "\\abs", false },    { "C:x", false },        { "Pads/", false },
        { "", false },              { "a\nb", false },     { juce::String::repeatedString ("p", 320), true },
        { juce::String::repeatedString ("p", 321), false },
    };

    for (auto& [path, safe] : folders)
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (isSafeInstallRelativePath (path), safe);
    }

    // The extension comes back in lower case with its dot and is taken from the last path segment:
    // the dot in "dir.v2/file" belongs to the folder and gives an empty text. An extension alone
    // does not make a file count, as .mp3 shows.
    const std::vector<std::tuple<juce::String, juce::String, bool>> names {
        { "Piano/C4.WAV", ".wav", true }, { "x.flac", ".flac", true }, { "x.aif", ".aif", true },
        { "x.Aiff", ".aiff", true },      { "x.mp3", ".mp3", false },  { "dir.v2/file", "", false },
        { "dir.v2\\file", "", false },    { "noext", "", false },      { "a.tar.WAV", ".wav", true },
    };

    for (auto& [name, extension, audio] : names)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (extensionFromPathText (name), extension);
        EXPECT_EQ (isTimbreAudioFileName (name), audio);
    }
}

TEST (TimbreMetadata, SizesDigestsIdentifiersFoldersAndPartsDecideWhetherAnEntryCanBeDownloaded)
{
    struct Case
    {
        const char* what;
        // A function instead of a finished entry, so each row builds its own instrument and no
        // change leaks into the next one.
        std::function<Instrument()> make;
        bool valid;
    };

    // The total must stay below 8 GiB (8 x 1024^3 = 8589934592), while a part may reach 520 MiB
    // (520 x 1048576 = 545259520) exactly. Rows that break a part rule keep the sum right, so that
    // the sum is not what refuses them: 1000 + 545259521 = 545260521, and 1000 + 0 = 1000 for the
    // empty part.
    const std::vector<Case> cases {
        { "single archive", [] { return validSingle(); }, true },
        { "upper-case digest", [] { auto i = validSingle(); i.sha256 = i.sha256.toUpperCase(); return i; }, true },
        { "short digest", [] { auto i = validSingle(); i.sha256 = i.sha256.dropLastCharacters (1); return i; }, false },
        { "digest not hex", [] { auto i = validSingle(); i.sha256 = juce::String::repeatedString ("zz", 32); return i; }, false },
        { "no bytes", [] { auto i = validSingle(); i.download_bytes = 0; return i; }, false },
        { "just below 8 GiB", [] { auto i = validSingle(); i.download_bytes = 8589934591LL; return i; }, true },
        { "8 GiB", [] { auto i = validSingle(); i.download_bytes = 8589934592LL; return i; }, false },
        { "unsafe id", [] { auto i = validSingle(); i.id = "piano suave"; return i; }, false },
        { "unsafe library", [] { auto i = validSingle(); i.library_id = "../lib"; return i; }, false },
        { "escaping folder", [] { auto i = validSingle(); i.install_relative = "../x"; return i; }, false },
        { "nested folder", [] { auto i = validSingle(); i.install_relative = "Pads/Warm"; return i; }, true },
        { "unofficial single URL", [] { auto i = validSingle(); i.download_url = "https://elsewhere.example/a.zip"; return i; }, false },
        { "64 parts adding up", [] { return withParts (64, 1000); }, true },
        { "65 parts", [] { return withParts (65, 1000); }, false },
        { "a part of 520 MiB", [] { return withParts (2, 545259520LL); }, true },
        { "a part one byte above 520 MiB",
          [] { auto i = withParts (2, 1000); i.parts[1].download_bytes = 545259521LL; i.download_bytes = 545260521LL; return i; }, false },
        { "parts one byte short of the total", [] { auto i = withParts (3, 1000); i.download_bytes += 1; return i; }, false },
        { "a part without a digest", [] { auto i = withParts (3, 1000); i.parts[2].sha256.clear(); return i; }, false },
        { "a part named part00", [] { auto i = withParts (2, 1000); i.parts[0].download_url = timbreUrl ("a.zip.part00"); return i; }, false },
        { "an empty part", [] { auto i = withParts (2, 1000); i.parts[1].download_bytes = 0; i.download_bytes = 1000; return i; }, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (c.make().hasValidDownloadMetadata(), c.valid);
    }
}

TEST (TimbreCatalogParse, EntriesAreReadWithTheirDefaultsAndEntriesWithoutIdOrNameAreDropped)
{
    const auto url = timbreUrl ("cordas.zip");
    // One text carries the awkward inputs together: numbers written as strings, a number as id, a
    // fraction as a size, a digest in upper case with blanks, and list members that are no
    // objects. None of them may spoil the entries beside it.
    const auto text = catalogOf (
        "{\"id\":\" cordas \",\"name\":\" Cordas \",\"raw_label\":\" CRD \",\"category\":\"Orquestra\",\"download_url\":\""
        + url + "\",\"sha256\":\" " + catalogDigestA.toUpperCase() + " \",\"file_count\":\"12\",\"download_bytes\":1000,"
        "\"installed_bytes\":85899345920,\"included\":true},"
        "{\"name\":\"Sem id\"},{\"id\":\"sem-nome\",\"name\":\"  \"},17,[1],"
        "{\"id\":42,\"name\":\"Numero\",\"installed_bytes\":90000000000,\"included\":1,\"ready\":true},"
        "{\"id\":\"neg\",\"name\":\"Neg\",\"library_id\":\"\",\"install_relative\":\" \",\"installed_bytes\":-5,"
        "\"download_bytes\":2.9,\"parts\":[{\"download_url\":\"" + timbreUrl ("neg.zip.part01") + "\",\"sha256\":\""
        + catalogDigestA.toUpperCase() + "\",\"download_bytes\":\"7\"},\"x\",{}]}");

    const auto catalog = parseCatalogJson (text);
    ASSERT_TRUE (catalog.ok);
    EXPECT_EQ (catalog.error, "");
    EXPECT_EQ (catalog.libraryId, "solmea-live");
    EXPECT_EQ (catalog.libraryName, "Solmea");
    // Seven members go in and three come out: the ones without an id, with a blank name, the 17
    // and the [1] are dropped, and the order of the rest is kept. ASSERT is needed because the
    // lines below index into the list.
    ASSERT_EQ (catalog.instruments.size(), 3u);

    const auto& cordas = catalog.instruments[0];
    EXPECT_EQ (cordas.id, "cordas");
    EXPECT_EQ (cordas.name, "Cordas");
    EXPECT_EQ (cordas.raw_label, "CRD");
    EXPECT_EQ (cordas.category, "Orquestra");
    EXPECT_EQ (cordas.library_id, "solmea-live");
    EXPECT_EQ (cordas.install_relative, "Imported");
    // The digest is trimmed and lower-cased while reading, so later comparisons can be made on
    // plain text.
    EXPECT_EQ (cordas.sha256, catalogDigestA);
    EXPECT_EQ (cordas.file_count, 12);
    // 85899345920 is 80 GiB and is kept. The 90000000000 of the next entry is not cut down to a
    // limit but read as 0, the same result as for the negative size in the third.
    EXPECT_EQ (cordas.installed_bytes, 85899345920LL);
    EXPECT_TRUE (cordas.included);
    EXPECT_TRUE (cordas.ready); // no "ready": the metadata check decides

    const auto& numero = catalog.instruments[1];
    // A JSON number is accepted as an id and turned into text, so the entry counts as having one.
    EXPECT_EQ (numero.id, "42");
    EXPECT_EQ (numero.installed_bytes, 0);
    // The number 1 reads as true here, like the literal in the first entry.
    EXPECT_TRUE (numero.included);
    EXPECT_TRUE (numero.ready); // said so by the file, though nothing could be downloaded
    EXPECT_FALSE (numero.hasValidDownloadMetadata());

    const auto& neg = catalog.instruments[2];
    EXPECT_EQ (neg.installed_bytes, 0);
    // An empty library falls back to the one named at the top of the catalogue, and a blank folder
    // to "Imported". Both fields therefore always end up filled for this entry, and its install
    // path can be built.
    EXPECT_EQ (neg.library_id, "solmea-live");
    EXPECT_EQ (neg.install_relative, "Imported");
    // The fraction is cut off, not rounded: 2.9 becomes 2.
    EXPECT_EQ (neg.download_bytes, 2);
    EXPECT_FALSE (neg.included); // missing "included" reads as false
    EXPECT_FALSE (neg.ready);
    // Of the three members the text "x" is dropped, but the empty object is kept as a part without
    // URL, digest or size. Such a part cannot pass the metadata check, so the gap stays visible
    // instead of shortening the list.
    ASSERT_EQ (neg.parts.size(), 2u);
    EXPECT_EQ (neg.parts[0].sha256, catalogDigestA);
    EXPECT_EQ (neg.parts[0].download_bytes, 7);
    EXPECT_EQ (neg.parts[1].download_url, "");
}

TEST (TimbreCatalogParse, TextsWithoutAUsableEntryAreRefused)
{
    // The rows go from no JSON at all to lists in which no member has both an id and a name. The
    // last one gives "id" twice in one object and is refused although a name is there as well. All
    // end in the same message, so a caller cannot tell them apart by it.
    for (auto* text : { "", "not json", "[]", "{}", "{\"instruments\":{}}", "{\"instruments\":[1,\"x\",[]]}",
                        "{\"instruments\":[{\"name\":\"a\"},{\"id\":\"b\"},{\"id\":\" \",\"name\":\"c\"}]}",
                        "{\"instruments\":[{\"id\":\"a\",\"id\":\"b\",\"name\":\"c\"}]}" })
    {
        SCOPED_TRACE (text);
        const auto catalog = parseCatalogJson (text);
        EXPECT_FALSE (catalog.ok);
        EXPECT_EQ (catalog.error, "Catalogo de timbres vazio ou invalido");
        EXPECT_TRUE (catalog.instruments.empty());
    }
}

namespace
{
    // Gives each test its own libraries folder and writes the files and receipts of one timbre
    // with the id "pad" into it. Nothing creates the folder beforehand; it appears with the first
    // file written.
    struct InstalledFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        // Members are built in the order of declaration, so this one has to stay below the places
        // it asks for its root. It must also match the library and folder of pad(), which the
        // first test of the fixture checks.
        juce::File folder = places.libraries().getChildFile ("solmea-live/Pads");

        // The id is part of the hidden file names, so changing it here means changing the name
        // used in receipt() as well. A count of 0 stands for an entry that declares none.
        Instrument pad (int fileCount = 2) const
        {
            auto i = validSingle();
            i.id = "pad";
            i.name = "Pad Quente";
            i.install_relative = "Pads";
            i.file_count = fileCount;
            return i;
        }

        // The content is filler, because a receipt records names and sizes and no digest of each
        // file. The name may hold a sub-folder.
        void write (const juce::String& name, int bytes) const
        {
            writeBytes (folder.getChildFile (name), std::string ((size_t) bytes, 'x'));
        }

        // Writes to the name that installedMarker() gives for pad(). Tests call it repeatedly,
        // each time replacing the receipt before.
        void receipt (const juce::String& json) const
        {
            writeBytes (folder.getChildFile (".belvarion-timbre-pad.json"), json.toStdString());
        }
    };
}

TEST_F (InstalledFixture, PathsFollowTheLibraryAndTheFolderAndUnsafeEntriesPointNowhere)
{
    const auto i = pad();
    EXPECT_EQ (i.installFolder(), folder);
    EXPECT_EQ (i.installInProgressMarker(), folder.getChildFile (".belvarion-timbre-pad.installing"));
    EXPECT_EQ (i.installedMarker(), folder.getChildFile (".belvarion-timbre-pad.json"));
    // The marker can also be asked for in a folder other than the entry's own; the name still
    // comes from the id.
    EXPECT_EQ (installInProgressMarkerIn (i, places.managed), places.managed.getChildFile (".belvarion-timbre-pad.installing"));

    auto nested = i;
    // The backslash becomes a folder level, and the empty library falls back to solmea-live even
    // without a catalogue having been parsed.
    nested.install_relative = "Pads\\Warm";
    nested.library_id = "";
    EXPECT_EQ (nested.installFolder(), places.libraries().getChildFile ("solmea-live/Pads/Warm"));

    auto escaping = i;
    // An unsafe folder gives the empty juce::File instead of a path outside the libraries. The
    // markers built on it are empty too, and the installed check answers false for it, so callers
    // need no check of their own beforehand.
    escaping.install_relative = "../../outside";
    EXPECT_EQ (escaping.installFolder(), juce::File());
    EXPECT_EQ (escaping.installedMarker(), juce::File());
    EXPECT_FALSE (escaping.isInstalledInFolder (escaping.installFolder()));
}

TEST_F (InstalledFixture, ASchemaTwoReceiptCountsOnlyWhenEveryListedFileIsThereWithItsSize)
{
    struct Case
    {
        const char* what;
        juce::String receipt;
        int fileCount;
        bool installed;
    };

    // The size of D4 is written as text and must count like a number. The text file is listed as
    // well but is no audio: three files are listed and two of them are samples, so a declared
    // count of 3 is not reached.
    const juce::String twoFiles ("[{\"name\":\"C4.wav\",\"bytes\":10},{\"name\":\"D4.wav\",\"bytes\":\"20\"},"
                                 "{\"name\":\"info.txt\",\"bytes\":3}]");
    // Most rows differ from the first in one respect. The name given twice would reach the count
    // of 2 with a single file on disk, so names are compared without case. The missing file is
    // listed with 0 bytes because the size of an absent file also reads as 0 in JUCE; its
    // existence has to be checked separately.
    const std::vector<Case> cases {
        { "exact", "{\"schema_version\":2,\"id\":\"pad\",\"files\":" + twoFiles + "}", 2, true },
        { "no file count given", "{\"schema_version\":2,\"id\":\"pad\",\"files\":" + twoFiles + "}", 0, true },
        { "a newer schema", "{\"schema_version\":3,\"id\":\"pad\",\"files\":" + twoFiles + "}", 2, true },
        { "a size one byte off", "{\"schema_version\":2,\"id\":\"pad\",\"files\":[{\"name\":\"C4.wav\",\"bytes\":11},"
                                 "{\"name\":\"D4.wav\",\"bytes\":20}]}", 2, false },
        { "one name twice in two cases", "{\"schema_version\":2,\"id\":\"pad\",\"files\":[{\"name\":\"C4.wav\",\"bytes\":10},"
                                         "{\"name\":\"c4.WAV\",\"bytes\":10}]}", 2, false },
        { "another timbre's receipt", "{\"schema_version\":2,\"id\":\"pad2\",\"files\":" + twoFiles + "}", 2, false },
        { "no files", "{\"schema_version\":2,\"id\":\"pad\",\"files\":[]}", 2, false },
        { "a path", "{\"schema_version\":2,\"id\":\"pad\",\"files\":[{\"name\":\"x/C4.wav\",\"bytes\":10}]}", 1, false },
        { "a negative size", "{\"schema_version\":2,\"id\":\"pad\",\"files\":[{\"name\":\"C4.wav\",\"bytes\":-1}]}", 1, false },
        { "a missing file", "{\"schema_version\":2,\"id\":\"pad\",\"files\":[{\"name\":\"E4.wav\",\"bytes\":0}]}", 1, false },
        { "too few audio files", "{\"schema_version\":2,\"id\":\"pad\",\"files\":" + twoFiles + "}", 3, false },
        { "no audio file", "{\"schema_version\":2,\"id\":\"pad\",\"files\":[{\"name\":\"info.txt\",\"bytes\":3}]}", 0, false },
        { "not an object", "[1,2]", 2, false },
        { "not JSON", "{\"schema_version\":2,", 2, false },
    };

    // The files stay the same for every row, so the answers differ through the receipt and the
    // declared count alone.
    write ("C4.wav", 10);
    write ("D4.wav", 20);
    write ("info.txt", 3);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        receipt (c.receipt);
        EXPECT_EQ (pad (c.fileCount).isInstalledInFolder (folder), c.installed);
    }

    // A receipt whose parse fails is not overruled by the files, even when there are enough of them.
    for (int n = 0; n < 8; ++n)
        write ("S" + juce::String (n) + ".wav", 5);

    receipt ("[1,2]");
    EXPECT_FALSE (pad (0).isInstalledInFolder (folder));

    // An older receipt leaves the decision to the files.
    receipt ("{\"schema_version\":1,\"id\":\"pad\"}");
    // Ten non-empty samples lie in the folder by now, C4, D4 and the eight S files, and eight are
    // enough when no count is declared.
    EXPECT_TRUE (pad (0).isInstalledInFolder (folder));
}

TEST_F (InstalledFixture, AJournalBesideAValidReceiptMeansNotInstalled)
{
    write ("C4.wav", 10);
    receipt ("{\"schema_version\":2,\"id\":\"pad\",\"files\":[{\"name\":\"C4.wav\",\"bytes\":10}]}");
    // Checked first, so that the refusal after the next write can come from nothing but the
    // journal.
    EXPECT_TRUE (pad (1).isInstalledInFolder (folder));

    // The marker is empty: its presence alone decides, whatever it contains. It takes precedence
    // over the receipt, since an install that was interrupted may have left files half replaced.
    write (".belvarion-timbre-pad.installing", 0);
    EXPECT_FALSE (pad (1).isInstalledInFolder (folder));
    EXPECT_FALSE (pad (1).isInstalledInFolder (folder.getChildFile ("missing")));
}

TEST_F (InstalledFixture, WithoutAReceiptEnoughNonEmptyAudioFilesCount)
{
    struct Case
    {
        const char* what;
        int nonEmpty, empty, inSubfolder, fileCount;
        bool installed;
    };

    // Empty files are there to be ignored: 7 + 3 make ten files but count as seven, and 2 + 1 as
    // two of the declared three. In the last row 4 files in the folder and 4 below it add up to
    // the eight needed.
    const std::vector<Case> cases {
        { "eight when no count is given", 8, 0, 0, 0, true },
        { "seven are not enough", 7, 3, 0, 0, false },
        { "the declared count", 3, 0, 0, 3, true },
        { "one short of the declared count", 2, 1, 0, 3, false },
        { "sub-folders count in a dedicated folder", 4, 0, 4, 0, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Files left from the row before would be counted again; the eight of the first row alone
        // would turn the second one into an installed timbre.
        folder.deleteRecursively();

        for (int n = 0; n < c.nonEmpty; ++n)
            write ("Pad " + juce::String (n) + ".wav", 4);

        for (int n = 0; n < c.empty; ++n)
            write ("Empty " + juce::String (n) + ".flac", 0);

        for (int n = 0; n < c.inSubfolder; ++n)
            write ("Deep/Pad " + juce::String (n) + ".aif", 4);

        // A non-empty file that is no audio. If it were counted, the row with seven samples would
        // reach eight.
        write ("notes.txt", 4);
        EXPECT_EQ (pad (c.fileCount).isInstalledInFolder (folder), c.installed);
    }
}

TEST_F (InstalledFixture, TheSharedImportFolderCountsOnlyStemsOfThisTimbreAndDoesNotRecurse)
{
    const auto imported = places.libraries().getChildFile ("solmea-live/Imported");
    auto strings = validSingle();
    strings.id = "cordas";
    strings.name = "Cordas Lentas";
    strings.file_count = 3;

    // The first three names count: the timbre's name may stand anywhere in the stem and in any
    // case. The piano belongs to another timbre, and the last file matches by name but lies in a
    // sub-folder.
    for (auto* name : { "cordas lentas C3.wav", "CORDAS LENTAS D3.flac", "Meu Cordas Lentas E3.aiff", "Piano C3.wav",
                        "Deep/Cordas Lentas F3.wav" })
        writeBytes (imported.getChildFile (name), "data");

    // Matches by name but holds no data, so it must not raise the count either.
    writeBytes (imported.getChildFile ("Cordas Lentas G3.wav"), "");

    EXPECT_EQ (strings.installFolder(), imported);
    EXPECT_EQ (strings.countInstalledAudioPayload (imported, false), 3);
    EXPECT_TRUE (strings.isInstalledInFolder (imported));
    EXPECT_TRUE (strings.matchesInstalledStem ("x cordas lentas y"));

    // Four would be reached if the empty file or the one in the sub-folder were counted.
    strings.file_count = 4;
    EXPECT_FALSE (strings.isInstalledInFolder (imported));

    // The raw label, when given, is the key instead of the name.
    strings.raw_label = "Piano";
    // "Piano C3.wav" is the one match for the new key, so a declared count of 1 fits it.
    strings.file_count = 1;
    EXPECT_EQ (strings.countInstalledAudioPayload (imported, false), 1);
    EXPECT_FALSE (strings.matchesInstalledStem ("Cordas Lentas C3"));

    // With neither label nor name there is no key left. An empty text is contained in every other,
    // so without this rule each file of the shared folder would count as this timbre's.
    strings.raw_label.clear();
    strings.name.clear();
    EXPECT_FALSE (strings.matchesInstalledStem ("anything"));
}

//==============================================================================
namespace
{
    const std::string catalogTarget = "/app/android/vedizur/timbre-catalog-v1.json";
    // The second attempt asks for another target, so the server can give it a different answer and
    // count it apart from the first.
    const std::string retryTarget = catalogTarget + "?retry=1";

    // Joins a private folder for the cache, a local server that gives the answers, and a capture
    // of the log. The log runs on through the whole test, so a test with several fetches has to
    // remember where each one began.
    struct FetchFixture : public ::testing::Test
    {
        ScopedServicePlaces places;
        TimbreServer served;
        LogCapture log;

        // One line already ends in CR LF while the others end in LF. The cached copy must have a
        // single CR LF everywhere, so the CR that is there must not be doubled.
        std::string twoEntries() const
        {
            return ("{\n\"library_id\": \"solmea-live\",\n\"instruments\": [\n{\"id\": \"a\", \"name\": \"A\"},\r\n"
                    "{\"id\": \"b\", \"name\": \"B\"}\n]\n}\n");
        }

        // Sets the answer for one target. A later call for the same target is meant to take the
        // place of the earlier one, which the table of failures relies on.
        void answer (const std::string& target, int status, const std::string& body)
        {
            Response r;
            r.status = status;
            r.body = body;
            served.server.setRoute (target, r);
        }

        juce::File cache() const { return places.managed.getChildFile ("Services/timbre-catalog-v1.json"); }
    };
}

TEST_F (FetchFixture, AParsedCatalogIsCachedWithCrLfLineBreaks)
{
    // A cache that does not exist yet is not ok but carries no message either, unlike a text that
    // fails to parse.
    EXPECT_FALSE (loadCachedCatalog().ok);
    EXPECT_EQ (loadCachedCatalog().error, "");

    answer (catalogTarget, 200, twoEntries());
    const auto catalog = fetchRemoteCatalog (nullptr);
    ASSERT_TRUE (catalog.ok) << catalog.error;
    EXPECT_EQ (catalog.instruments.size(), 2u);
    // A first answer that parses ends the fetch, so the retry target is not asked.
    EXPECT_EQ (served.server.requestCount (retryTarget), 0);
    EXPECT_EQ (readBytes (cache()), "{\r\n\"library_id\": \"solmea-live\",\r\n\"instruments\": [\r\n"
                                    "{\"id\": \"a\", \"name\": \"A\"},\r\n{\"id\": \"b\", \"name\": \"B\"}\r\n]\r\n}\r\n");
    EXPECT_EQ (log.startingWith ("TIMBRE-CATALOG"), juce::StringArray ("TIMBRE-CATALOG ok n=2"));

    // The copy is parsed again from disk, which shows that the changed line breaks do not disturb
    // the reading.
    const auto cached = loadCachedCatalog();
    ASSERT_TRUE (cached.ok);
    EXPECT_EQ (cached.instruments[1].name, "B");
}

TEST_F (FetchFixture, EachFailedAnswerIsLoggedAndOnlyAParsedCatalogReplacesTheCache)
{
    // A catalogue that could be read, so that a cache overwritten or removed by a failed fetch
    // shows in the comparison.
    const std::string previous = "{\"instruments\":[{\"id\":\"old\",\"name\":\"Old\"}]}";

    struct Case
    {
        const char* what;
        int firstStatus;
        std::string firstBody;
        int retryStatus;
        std::string retryBody;
        bool ok;
        juce::String error;
        std::vector<juce::String> logLines; // "<url>" stands for the catalogue URL
    };

    // One byte more than 2 x 1024 x 1024 = 2097152, the smallest body that is too large.
    const std::string big (2097153, ' ');
    // A bad status, an empty body or an oversize one leads to the retry; a body that arrives but
    // does not parse ends the fetch at once, hence its single log line. The empty body leaves no
    // line of its own. The sizes are bytes, not characters: the accented letter takes two in
    // UTF-8, so 6 + 2 + 7 = 15.
    const std::vector<Case> cases {
        { "a server error, then the retry", 500, "", 200, "{\"instruments\":[{\"id\":\"n\",\"name\":\"N\"}]}", true, "",
          { "TIMBRE-CATALOG http=500 url=<url>", "TIMBRE-CATALOG ok n=1" } },
        { "an empty body, then the retry", 200, "", 200, "{\"instruments\":[{\"id\":\"n\",\"name\":\"N\"}]}", true, "",
          { "TIMBRE-CATALOG ok n=1" } },
        { "both missing", 404, "", 404, "", false, "Sem conexao com o catalogo de timbres",
          { "TIMBRE-CATALOG http=404 url=<url>", "TIMBRE-CATALOG http=404 url=<url>?retry=1",
            "TIMBRE-CATALOG: Sem conexao com o catalogo de timbres" } },
        { "oversize twice", 200, big, 200, big, false, "Sem conexao com o catalogo de timbres",
          { "TIMBRE-CATALOG resposta excedeu 2 MB url=<url>", "TIMBRE-CATALOG resposta excedeu 2 MB url=<url>?retry=1",
            "TIMBRE-CATALOG: Sem conexao com o catalogo de timbres" } },
        { "no entry", 200, "{\"instruments\":[]}", 200, "", false, "Catalogo de timbres vazio ou invalido",
          { "TIMBRE-CATALOG parse falhou bytes=18" } },
        { "not JSON", 200, "<html>\xc3\xa9</html>", 200, "", false, "Catalogo de timbres vazio ou invalido",
          { "TIMBRE-CATALOG parse falhou bytes=15" } },
    };

    const auto url = BelvarionServices::distributionBaseUrl() + juce::String (catalogTarget);

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Written again for every row, because the rows that succeed replace it.
        writeBytes (cache(), previous);
        answer (catalogTarget, c.firstStatus, c.firstBody);
        answer (retryTarget, c.retryStatus, c.retryBody);
        // Marks the end of the log before this fetch; the loop below reads from here on and so
        // leaves out the lines of earlier rows.
        const auto before = log.all().size();

        const auto catalog = fetchRemoteCatalog (nullptr);
        EXPECT_EQ (catalog.ok, c.ok);
        EXPECT_EQ (catalog.error, c.error);

        juce::StringArray expected, seen;

        for (auto& line : c.logLines)
            expected.add (line.replace ("<url>", url));

        for (int i = before; i < log.all().size(); ++i)
            if (log.all()[i].startsWith ("TIMBRE-CATALOG"))
                seen.add (log.all()[i]);

        EXPECT_EQ (seen, expected);

        if (! c.ok)
        {
            EXPECT_EQ (readBytes (cache()), previous);
        }
    }
}

TEST_F (FetchFixture, CancelAndWaitAbortsAHangingRequestAndNoRetryStarts)
{
    // An answer always on its way and never done: nothing but the cancel ends the request within the wait.
    served.server.setRoute (catalogTarget, LocalHttpServer::bodyThatNeverEnds());
    // The retry would get a good answer if it were asked, so a fetch that went on after the cancel
    // would succeed and show in the request count.
    answer (retryTarget, 200, twoEntries());

    auto fetch = std::make_shared<RemoteFetch>();
    Catalog result;
    // The worker holds its own share of the fetch, but writes to the result by reference. The
    // result may therefore be read only after the join.
    std::thread worker ([fetch, &result] { result = fetchRemoteCatalog (fetch.get()); });

    // The cancel has to meet a request in progress. Without this wait it could come before the
    // fetch starts, which is the separate case further down.
    ASSERT_TRUE (pumpUntil ([&] { return served.server.requestCount (catalogTarget) == 1; }, waitBoundMs));
    EXPECT_TRUE (fetch->cancelAndWait (waitBoundMs)) << "the cancel must abort the request in progress";
    worker.join();

    EXPECT_EQ (result.error, "Sem conexao com o catalogo de timbres");
    EXPECT_EQ (served.server.requestCount (retryTarget), 0);
    EXPECT_FALSE (cache().exists());

    // Cancelled before it starts: nothing is asked at all.
    auto early = std::make_shared<RemoteFetch>();
    early->cancel();
    EXPECT_FALSE (fetchRemoteCatalog (early.get()).ok);
    // A fetch that was cancelled before its start still reports itself finished, so a wait of zero
    // succeeds. The count below stays at the one request of the first half.
    EXPECT_TRUE (early->cancelAndWait (0));
    EXPECT_EQ (served.server.requestCount (catalogTarget), 1);

    // A waiter whose fetch never finishes gives up after its time-out.
    RemoteFetch idle;
    // No fetch runs with this object, so nobody marks it finished and the full 50 ms pass. After
    // markFinished() the same question is answered without waiting.
    EXPECT_FALSE (idle.cancelAndWait (50));
    idle.markFinished();
    EXPECT_TRUE (idle.cancelAndWait (0));
}

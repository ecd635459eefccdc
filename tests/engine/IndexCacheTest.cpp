/*
 * Checks the timbre index kept on disk: scanned entries are saved with a signature of their
 * libraries, and are loaded back only while that signature, the binary layout and the limits on
 * counts and size hold. The fixture builds a small library of real files, scans it and gives every
 * test the resulting entries. A test then changes either the library or the bytes of the cache
 * file and asks whether loading still succeeds. Well-formed files come mostly from the library's
 * own writer, malformed ones from a hand-built image. All tests use the one cache path, which the
 * fixture clears first.
 */
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::library;
using Library = VedizurTimbreLibrary;

namespace
{
    // The single byte written is not audio. That is enough here, because the scan in these tests
    // still turns such files into timbres.
    void touchFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("x");
    }

    // The library holds two timbres: "Bells" with two files at the top level, and "Pads/Warm" with
    // one file a level deeper. Together they cover records with several files and folders that are
    // nested.
    struct IndexCache : public ::testing::Test
    {
        IndexCache()
        {
            Library::entriesCacheFile().deleteFile();
            // Some tests write raw bytes straight to the cache path, so its folder must exist even
            // when the library's writer has not run.
            Library::entriesCacheFile().getParentDirectory().createDirectory();
            library = freshFolder ("cacheLib");
            touchFile (library.getChildFile ("Bells/a.wav"));
            touchFile (library.getChildFile ("Bells/b.wav"));
            touchFile (library.getChildFile ("Pads/Warm/a.wav"));
            libraries.add ({ "Solmea Live", library });
            entries = Library::scanVedizur (library, nullptr);

            // The scan is given a folder and no library name, so the name is filled in here to
            // match the definition added above.
            for (auto& e : entries)
                e.library = "Solmea Live";
        }

        // Returns whether the cache was accepted. Tests that need the entries, or need to see that
        // a refusal leaves them alone, pass their own array.
        bool load (juce::Array<Library::TimbreEntry>& out) { return Library::loadEntriesCache (libraries, out); }

        bool loads()
        {
            juce::Array<Library::TimbreEntry> out;
            return load (out);
        }

        juce::MemoryBlock image()
        {
            juce::MemoryBlock block;
            Library::entriesCacheFile().loadFileAsData (block);
            return block;
        }

        // Goes around the library's writer, so a test can put any bytes in the cache's place,
        // including cut or overlong ones.
        void writeImage (const void* data, size_t size)
        {
            Library::entriesCacheFile().replaceWithData (data, size);
        }

        // A cache image built by hand, for records the writer would never produce.
        struct Image
        {
            juce::MemoryOutputStream out;

            // Writes the 20-byte header: 4 bytes of magic, 4 of version, 8 of signature, 4 of
            // record count. Integers go out low byte first, so 0x43444958 becomes the bytes 58 49
            // 44 43, which read "XIDC". The count is written as given and is not tied to the
            // records added later.
            Image (uint64_t signature, int count, int magic = 0x43444958, int version = 3)
            {
                out.writeInt (magic);
                out.writeInt (version);
                out.writeInt64 ((juce::int64) signature);
                out.writeInt (count);
            }

            // Appends name, category, library, file count and then the paths, in the order the
            // loader reads them. Left at its default, declaredCount writes the real number of
            // paths; a larger value such as 50001 with one path makes a record that promises more
            // than it holds.
            Image& record (const juce::StringArray& paths, int declaredCount = -1)
            {
                out.writeString ("Name");
                out.writeString ("");
                out.writeString ("Lib");
                out.writeInt (declaredCount >= 0 ? declaredCount : paths.size());

                for (auto& p : paths)
                    out.writeString (p);

                return *this;
            }
        };

        void write (Image& i) { writeImage (i.out.getData(), i.out.getDataSize()); }

        juce::File library;
        juce::Array<Library::LibraryDef> libraries;
        juce::Array<Library::TimbreEntry> entries;
    };
}

TEST_F (IndexCache, RoundTripKeepsEveryEntryInOrder)
{
    Library::saveEntriesCache (libraries, entries);
    ASSERT_TRUE (Library::entriesCacheFile().existsAsFile());

    // Header: "XIDC", version 3, the signature, the count.
    const auto bytes = image();
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (b), 4), "XIDC");
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 4), 3u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (b + 8), Library::librariesSignature (libraries));
    // The count is of timbres, not files: three files on disk make two records.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (b + 16), 2u);

    juce::Array<Library::TimbreEntry> out;
    ASSERT_TRUE (load (out));
    ASSERT_EQ (out.size(), entries.size());

    // Comparing index by index makes the order part of the check, both of the entries and of the
    // files within each.
    for (int i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ (out[i].name, entries[i].name);
        EXPECT_EQ (out[i].category, entries[i].category);
        EXPECT_EQ (out[i].library, entries[i].library);
        EXPECT_EQ (out[i].files, entries[i].files);
    }
}

TEST_F (IndexCache, TheSignatureFollowsTheLibrariesAndEveryFolderTheScanReads)
{
    const auto base = Library::librariesSignature (libraries);
    // Two calls on an untouched library must agree. Without this, the inequalities below would
    // prove nothing.
    EXPECT_EQ (Library::librariesSignature (libraries), base);
    EXPECT_NE (Library::librariesSignature ({}), base);

    auto more = libraries;
    more.add ({ "VELTRIN", freshFolder ("second") });
    EXPECT_NE (Library::librariesSignature (more), base);

    auto renamed = libraries;
    // Only the name differs while the folder stays the same, so the name itself must be part of
    // the signature.
    renamed.getReference (0).name = "Other";
    EXPECT_NE (Library::librariesSignature (renamed), base);

    // Every change the scan would see, at any depth it walks, each undone again to show the signature returns.
    struct Change { const char* what; std::function<void()> make, undo; };
    const auto deep = library.getChildFile ("Pads/Warm/Deeper");
    const auto warmJson = library.getChildFile ("Pads/Warm/timbre.json");
    const Change changes[] = {
        { "a timbre folder added two levels down", [&] { touchFile (deep.getChildFile ("a.wav")); },
                                                   [&] { deep.deleteRecursively(); } },
        { "a file added to a nested timbre", [&] { touchFile (library.getChildFile ("Pads/Warm/b.wav")); },
                                             [&] { library.getChildFile ("Pads/Warm/b.wav").deleteFile(); } },
        { "a file removed from a nested timbre", [&] { library.getChildFile ("Pads/Warm/a.wav").deleteFile(); },
                                                 [&] { touchFile (library.getChildFile ("Pads/Warm/a.wav")); } },
        { "a nested file renamed", [&] { library.getChildFile ("Pads/Warm/a.wav").moveFileTo (library.getChildFile ("Pads/Warm/c.wav")); },
                                   [&] { library.getChildFile ("Pads/Warm/c.wav").moveFileTo (library.getChildFile ("Pads/Warm/a.wav")); } },
        { "a top-level folder added", [&] { library.getChildFile ("New Timbre").createDirectory(); },
                                      [&] { library.getChildFile ("New Timbre").deleteRecursively(); } },
        { "a naming JSON added", [&] { warmJson.replaceWithText ("{\"name\": \"Quente\"}"); },
                                 [&] { warmJson.deleteFile(); } },
    };

    for (const auto& change : changes)
    {
        change.make();
        EXPECT_NE (Library::librariesSignature (libraries), base) << change.what;
        change.undo();
    }

    // Folders the scan never enters change nothing: below its depth limit, and "__MACOSX".
    auto folder = library.getChildFile ("Pads");

    // "Pads" is already one level below the library, so after the loop the folder lies
    // maximumScanDepth + 1 levels down.
    for (int depth = 1; depth <= Library::maximumScanDepth; ++depth)
        folder = folder.getChildFile ("n" + juce::String (depth));

    folder.createDirectory();
    library.getChildFile ("Bells/__MACOSX").createDirectory();
    // Taken again after the folders exist, because creating them may itself change what the scan
    // sees. Only what is added inside them afterwards must make no difference.
    const auto withDeepFolders = Library::librariesSignature (libraries);
    touchFile (folder.getChildFile ("Below/a.wav"));
    touchFile (library.getChildFile ("Bells/__MACOSX/a.wav"));
    EXPECT_EQ (Library::librariesSignature (libraries), withDeepFolders);
}

TEST_F (IndexCache, ATimbreAddedOrRemovedInANestedFolderMakesTheCacheUnusable)
{
    Library::saveEntriesCache (libraries, entries);
    ASSERT_TRUE (loads());

    // Every file named in the cache is still present, so only the signature can reveal the added
    // timbre.
    touchFile (library.getChildFile ("Pads/Warm/Deeper/a.wav"));
    EXPECT_FALSE (loads()) << "a timbre added below the top level";
    library.getChildFile ("Pads/Warm/Deeper").deleteRecursively();

    // A fresh scan and save, then a nested timbre disappears.
    entries = Library::scanVedizur (library, nullptr);
    Library::saveEntriesCache (libraries, entries);
    ASSERT_TRUE (loads());
    ASSERT_TRUE (library.getChildFile ("Pads/Warm").deleteRecursively());
    EXPECT_FALSE (loads()) << "a nested timbre removed";
}

TEST_F (IndexCache, ChangedLibrariesMakeTheCacheUnusable)
{
    Library::saveEntriesCache (libraries, entries);
    ASSERT_TRUE (loads());

    const auto moved = library.getSiblingFile ("cacheLibMoved");
    ASSERT_TRUE (library.moveFileTo (moved));
    // The library keeps its name and contents and only its path changes. The cached paths lead to
    // the old place, so accepting them would give entries without files.
    libraries.getReference (0).folder = moved;
    EXPECT_FALSE (loads()) << "renamed library folder";
}

TEST_F (IndexCache, AVanishedFileRejectsTheWholeCache)
{
    Library::saveEntriesCache (libraries, entries);

    // Any file of a timbre, not only its first.
    ASSERT_TRUE (library.getChildFile ("Bells/b.wav").deleteFile());
    EXPECT_FALSE (loads());

    // Putting the file back and saving again gives an accepted cache, so the second half depends
    // on the removal of the other file alone.
    touchFile (library.getChildFile ("Bells/b.wav"));
    Library::saveEntriesCache (libraries, entries);
    ASSERT_TRUE (loads());
    ASSERT_TRUE (library.getChildFile ("Bells/a.wav").deleteFile());
    EXPECT_FALSE (loads());
}

TEST_F (IndexCache, EveryCutAndAnyTrailingByteIsRejected)
{
    Library::saveEntriesCache (libraries, entries);
    const auto whole = image();
    ASSERT_TRUE (loads());

    // Tries every proper prefix, from the empty file to one byte short, so cuts fall inside the
    // header, the strings and the counts alike.
    for (size_t size = 0; size < whole.getSize(); ++size)
    {
        writeImage (whole.getData(), size);
        juce::Array<Library::TimbreEntry> out;
        // A marker entry shows that a refused load leaves the caller's array as it was. A cut in
        // the second record, for example, must not leave the first one behind in it.
        out.add ({ "untouched", {}, {}, {} });
        EXPECT_FALSE (load (out)) << "cut at " << size;
        ASSERT_EQ (out.size(), 1);
        EXPECT_EQ (out[0].name, "untouched");
    }

    // All records are complete and the count is right here, so the leftover bytes are the only
    // reason to refuse. The loader must end exactly at the end of the file.
    auto longer = whole;
    longer.append ("\0", 1);
    writeImage (longer.getData(), longer.getSize());
    EXPECT_FALSE (loads()) << "a zero byte after the last record";

    longer = whole;
    longer.append ("/x", 2);
    writeImage (longer.getData(), longer.getSize());
    EXPECT_FALSE (loads()) << "bytes after the last record";
}

TEST_F (IndexCache, HeaderChecks)
{
    const auto signature = Library::librariesSignature (libraries);
    const auto first = library.getChildFile ("Bells/a.wav").getFullPathName();

    // The control case: a hand-built image with a real file is accepted. Each later image departs
    // from it, so its refusal is not caused by the way images are built.
    Image valid (signature, 1);
    valid.record ({ first });
    write (valid);
    EXPECT_TRUE (loads());

    Image version2 (signature, 1, 0x43444958, 2);
    version2.record ({ first });
    write (version2);
    EXPECT_FALSE (loads());

    // One higher than the right magic, which changes the first byte of the file from "X" to "Y".
    Image magic (signature, 1, 0x43444959);
    magic.record ({ first });
    write (magic);
    EXPECT_FALSE (loads());

    Image wrongSignature (signature + 1, 1);
    wrongSignature.record ({ first });
    write (wrongSignature);
    EXPECT_FALSE (loads());

    Image empty (signature, 0); // 20 bytes: below the size limit
    write (empty);
    EXPECT_FALSE (loads());

    Image negative (signature, -1);
    negative.record ({ first });
    write (negative);
    EXPECT_FALSE (loads());

    Image tooMany (signature, 50001);
    tooMany.record ({ first });
    write (tooMany);
    EXPECT_FALSE (loads());

    // The header promises two records and the file ends after one.
    Image short1 (signature, 2);
    short1.record ({ first });
    write (short1);
    EXPECT_FALSE (loads()) << "fewer records than counted";

    // The next full walk writes over a rejected file.
    Library::saveEntriesCache (libraries, entries);
    // A refusal is not remembered: once a good file is written, loading works again.
    EXPECT_TRUE (loads());
}

TEST_F (IndexCache, RecordChecks)
{
    const auto signature = Library::librariesSignature (libraries);
    const auto first = library.getChildFile ("Bells/a.wav").getFullPathName();

    // The first path is real and absolute, the second is relative, so a check of the first path
    // alone would let this record through.
    Image relative (signature, 1);
    relative.record ({ first, "relative/b.wav" });
    write (relative);
    EXPECT_FALSE (loads());

    Image none (signature, 1);
    none.record ({}, 0);
    write (none);
    EXPECT_FALSE (loads());

    Image negativeCount (signature, 1);
    negativeCount.record ({}, -3);
    write (negativeCount);
    EXPECT_FALSE (loads());

    Image overLong (signature, 1);
    // The declared count is one above the 50,000 files per record that are accepted further down.
    overLong.record ({ first }, 50001);
    write (overLong);
    EXPECT_FALSE (loads());

    // Ten records of 50,000 files and one more file: 500,001 in all.
    juce::StringArray many { first };

    // The filler path is absolute but is not created by the test; only the first path of the
    // record is. Being short, it also keeps the image small: ten records of 50,000 paths at 3
    // bytes each, terminator included, come to about 1.5 MB, far below the 64 MiB limit.
    for (int i = 1; i < 50000; ++i)
        many.add ("/a");

    // Each of the first ten records is within its own limit, so only the running total of 10 x
    // 50,000 + 1 can refuse this image.
    Image total (signature, 11);

    for (int r = 0; r < 10; ++r)
        total.record (many);

    total.record ({ first });
    write (total);
    EXPECT_FALSE (loads());

    // The same ten records without the extra file. Their acceptance shows that the limit includes
    // 500,000 itself, and that the refusal above came from the one file more.
    Image underTotal (signature, 10);

    for (int r = 0; r < 10; ++r)
        underTotal.record (many);

    write (underTotal);
    LogCapture log;
    EXPECT_TRUE (loads()) << "exactly 500,000 files";
    EXPECT_EQ (log.linesStartingWith ("BIBLIOTECA: indice rapido carregado (10 timbres, 500000 samples)").size(), 1);
}

TEST_F (IndexCache, SizeLimitAndASilentFailedWrite)
{
    {
        // A sparse file one byte over 64 MiB is refused by its size alone.
        juce::FileOutputStream out (Library::entriesCacheFile());
        ASSERT_TRUE (out.openedOk());
        // 64 x 1024 x 1024 is 67108864, so the byte written at that offset is the first one past
        // the limit. Seeking there avoids writing the 64 MiB before it.
        out.setPosition (67108864);
        out.writeByte (0);
    }

    // Read after the inner scope has closed the stream, so the size on disk is final. It also
    // proves that the file really is over the limit before its refusal is tested.
    EXPECT_EQ (Library::entriesCacheFile().getSize(), 67108865);
    EXPECT_FALSE (loads());

    // A non-empty folder in the file's place cannot be replaced: nothing is logged.
    Library::entriesCacheFile().deleteFile();
    // Turns the cache path itself into a folder with a file in it, so the save that follows cannot
    // put its file there.
    touchFile (Library::entriesCacheFile().getChildFile ("blocker"));
    LogCapture log;
    Library::saveEntriesCache (libraries, entries);
    EXPECT_TRUE (log.linesStartingWith ("BIBLIOTECA: indice atualizado").isEmpty());
    EXPECT_TRUE (Library::entriesCacheFile().isDirectory());
    // The fixture clears the path with deleteFile, which does not remove a folder that has
    // contents. Left here, it would block the tests that run after this one.
    Library::entriesCacheFile().deleteRecursively();
}

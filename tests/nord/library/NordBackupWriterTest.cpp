// The backup writer and reader: exact bytes of what is written, the refusals, copied and plain-file entries,
// cancellation, the save job, and every written file read back by the framework's ZIP reader.

#include "nord/library/NordBackupWriter.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace belvarion::test;
using namespace belvarion::test::nordlib;
using belvarion::nord::NordBackupSaveJob;
using belvarion::nord::NordBackupWriter;
using belvarion::nord::NordZip;
using belvarion::nord::NordZipEntryRef;

namespace
{
    // Sets neither file nor zipFile, so the writer takes the entry's bytes from data, even when
    // the text is empty.
    NordBackupWriter::Item memoryItem (const juce::String& path, const std::string& text)
    {
        NordBackupWriter::Item item;
        item.path = path;
        item.data.append (text.data(), text.size());
        return item;
    }

    Bytes fileBytes (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        const auto* p = static_cast<const uint8_t*> (b.getData());
        return Bytes (p, p + b.getSize());
    }

    // Reads a little-endian number as zip files store it: 50 4B 03 04 gives 0x04034B50. Each byte
    // is widened to unsigned before the shift, because a plain int would overflow for a top byte
    // from 0x80 up. The caller must keep at + 3 inside the array.
    uint32_t le32At (const Bytes& b, size_t at) { return (uint32_t) b[at] | ((uint32_t) b[at + 1] << 8) | ((uint32_t) b[at + 2] << 16) | ((uint32_t) b[at + 3] << 24); }
    uint32_t le16At (const Bytes& b, size_t at) { return (uint32_t) b[at] | ((uint32_t) b[at + 1] << 8); }

    /** Every entry of a written backup as the framework's ZIP reader sees it: path → content. */
    std::map<juce::String, std::string> readBackWithFramework (const juce::File& f)
    {
        // An entry that cannot be opened is left out, so the comparison with the expected map
        // fails. Entries sharing a name would fall together, as the map keeps the last.
        std::map<juce::String, std::string> found;
        juce::ZipFile zip (f);

        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i));

            if (in != nullptr)
                found[zip.getEntry (i)->filename] = in->readEntireStreamAsString().toStdString();
        }

        return found;
    }

    size_t hiddenTemporaries (const juce::File& folder)
    {
        // Matches a leading dot and "_temp", the way juce::TemporaryFile names its hidden files,
        // in this folder alone. findFiles includes hidden files unless told otherwise, so
        // leftovers of a broken-off write are counted.
        return (size_t) folder.findChildFiles (juce::File::findFiles, false, ".*_temp*").size();
    }
}

TEST (NordBackupWriter, AnEmptyBackupIsTheBareEndRecord)
{
    const auto folder = freshFolder ("writer-empty");
    // The target exists beforehand, to show that its old content is replaced and not added to.
    const auto target = writeTextFile (folder.getChildFile ("Old.ns4b"), "old content");
    NordBackupWriter writer;
    juce::String error;
    ASSERT_TRUE (writer.writeTo (target, {}, error)) << error;

    // A zip without entries is just its end record: the signature and eighteen zero bytes for the
    // counts, size, offset and comment length.
    Bytes expected (22, 0);
    expected[0] = 'P'; expected[1] = 'K'; expected[2] = 5; expected[3] = 6;
    EXPECT_EQ (fileBytes (target), expected);
    EXPECT_EQ (hiddenTemporaries (folder), 0u);

    std::vector<NordZipEntryRef> records;
    EXPECT_TRUE (NordZip::readDirectory (target, records, error));
    EXPECT_TRUE (records.empty());
}

TEST (NordBackupWriter, HeadersNamesAndChecksumsOfEntriesInMemory)
{
    const auto folder = freshFolder ("writer-names");
    const auto target = folder.getChildFile ("Backup.ns4b");
    NordBackupWriter writer;
    // The ç and ã take two bytes each in UTF-8, so this name of 26 characters is 28 bytes long and
    // needs the 0x0800 flag, which marks UTF-8 names. The plain ASCII names go without it.
    writer.items.push_back (memoryItem (utf8 ("Program/Bank A/Oração.ns4p"), "program bytes"));
    writer.items.push_back (memoryItem ("meta.xml", "<backup/>"));
    writer.items.push_back (memoryItem ("empty.bin", ""));
    juce::String error;
    ASSERT_TRUE (writer.writeTo (target, {}, error)) << error;

    const auto b = fileBytes (target);
    const auto firstName = std::string (utf8 ("Program/Bank A/Oração.ns4p").toRawUTF8());

    // The first local header.
    EXPECT_EQ (le32At (b, 0), 0x04034B50u);
    // Header fields by offset: version needed 4, flags 6, method 8, CRC 14, compressed size 18,
    // full size 22, name length 26, extra length 28. Method 0 is stored, so both sizes are equal.
    EXPECT_EQ (le16At (b, 4), 20u);
    EXPECT_EQ (le16At (b, 6), 0x0800u);
    EXPECT_EQ (le16At (b, 8), 0u);
    EXPECT_EQ (le32At (b, 14), (uint32_t) ::crc32 (0, reinterpret_cast<const Bytef*> ("program bytes"), 13));
    EXPECT_EQ (le32At (b, 18), 13u);
    EXPECT_EQ (le32At (b, 22), 13u);
    EXPECT_EQ (le16At (b, 26), firstName.size());
    EXPECT_EQ (le16At (b, 28), 0u);
    EXPECT_EQ (std::string (b.begin() + 30, b.begin() + 30 + (long) firstName.size()), firstName);

    std::vector<NordZipEntryRef> records;
    ASSERT_TRUE (NordZip::readDirectory (target, records, error));
    ASSERT_EQ (records.size(), 3u);
    EXPECT_EQ (records[0].name, utf8 ("Program/Bank A/Oração.ns4p"));
    EXPECT_EQ (records[0].flags, 0x0800);
    EXPECT_EQ (records[1].flags, 0);
    // The second header follows directly after the first entry: 30 + 28 + 13 = 71.
    EXPECT_EQ (records[1].localHeaderOffset, 30 + firstName.size() + 13);
    EXPECT_EQ (records[2].crc32, 0u);
    EXPECT_EQ (records[2].uncompressedSize, 0u);

    const auto end = b.size() - 22;
    EXPECT_EQ (le32At (b, end), 0x06054B50u);
    EXPECT_EQ (le16At (b, end + 8), 3u);
    EXPECT_EQ (le16At (b, end + 10), 3u);
    // Directory offset plus directory size must land exactly on the end record, with no gap
    // between them.
    EXPECT_EQ (le32At (b, end + 16) + le32At (b, end + 12), end);
    EXPECT_EQ (le16At (b, le32At (b, end + 16) + 4), 0x0020u);

    const std::map<juce::String, std::string> expected { { utf8 ("Program/Bank A/Oração.ns4p"), "program bytes" },
                                                         { "meta.xml", "<backup/>" }, { "empty.bin", "" } };
    EXPECT_EQ (readBackWithFramework (target), expected);

    juce::MemoryBlock stored;
    ASSERT_TRUE (NordZip::readStoredEntry (target, records[1], stored));
    EXPECT_EQ (stored.toString(), "<backup/>");
}

TEST (NordBackupWriter, RefusesWhatTheFormatCannotHold)
{
    const auto folder = freshFolder ("writer-4gb");
    const auto target = writeTextFile (folder.getChildFile ("Keep.ns4b"), "keep");
    const auto message = utf8 ("O backup passaria de 4 GB: tire alguns pianos / samples da memória ou salve um backup por vez.");
    juce::String error;

    // The entry count in the end record has 16 bits, so 65535 is the most it can hold. One more is
    // refused with the size message, although these entries are one byte each.
    NordBackupWriter many;
    many.items.assign (65536, memoryItem ("x", "1"));
    EXPECT_FALSE (many.writeTo (target, {}, error));
    EXPECT_EQ (error, message);

    NordBackupWriter huge;
    NordBackupWriter::Item big;
    // Only the recorded size is huge: the test creates no source.zip, so the refusal must come
    // from adding up sizes and not from copying.
    big.path = "Piano/Grand/Huge.npno";
    big.zipFile = folder.getChildFile ("source.zip");
    big.entry.compressedSize = 0xFFFFFFFFu;
    huge.items.push_back (big);
    error.clear();
    EXPECT_FALSE (huge.writeTo (target, {}, error));
    EXPECT_EQ (error, message);

    EXPECT_EQ (fileText (target), "keep");
    EXPECT_EQ (hiddenTemporaries (folder), 0u);
}

TEST (NordBackupWriter, CopiedAndPlainFileEntries)
{
    const auto folder = freshFolder ("writer-copies");
    // Built with the framework's own zip writer at level 9, so that the source is a compressed
    // entry the backup writer did not make. The builder takes ownership of the stream.
    const auto deflated = writeFileBytes (folder.getChildFile ("source.ns4pb"), [] {
        juce::ZipFile::Builder builder;
        const std::string text (5000, 'a');
        builder.addEntry (new juce::MemoryInputStream (text.data(), text.size(), true), 9, "Piano/Grand/Squeezed.npno", juce::Time::getCurrentTime());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        const auto* p = static_cast<const uint8_t*> (out.getData());
        return Bytes (p, p + out.getDataSize());
    }());

    std::vector<NordZipEntryRef> source;
    juce::String error;
    ASSERT_TRUE (NordZip::readDirectory (deflated, source, error));
    ASSERT_EQ (source.size(), 1u);
    // Were the entry stored, the test would not show that compressed bytes are copied as they are.
    ASSERT_NE (source[0].method, 0);

    // A file of zero bytes is a valid entry as long as it exists; a file that is gone is an error,
    // as the next test shows.
    const auto empty = folder.getChildFile ("Empty.nsmp");
    ASSERT_TRUE (empty.create());
    const auto plain = writeTextFile (folder.getChildFile ("Plain.nsmp"), "plain sample");

    NordBackupWriter writer;
    NordBackupWriter::Item copied;
    copied.path = "Piano/Grand/Squeezed.npno";
    copied.zipFile = deflated;
    copied.entry = source[0];
    writer.items.push_back (copied);

    for (const auto& f : { empty, plain })
    {
        NordBackupWriter::Item item;
        item.path = "Samp Lib/User/" + f.getFileName();
        item.file = f;
        writer.items.push_back (item);
    }

    std::vector<double> steps;
    const auto target = folder.getChildFile ("Out.ns4b");
    ASSERT_TRUE (writer.writeTo (target, [&steps] (double p) { steps.push_back (p); return true; }, error)) << error;

    // Two progress calls: the copied entry and the non-empty plain file; the empty file adds none.
    ASSERT_EQ (steps.size(), 2u);
    EXPECT_DOUBLE_EQ (steps.back(), 1.0);

    std::vector<NordZipEntryRef> written;
    ASSERT_TRUE (NordZip::readDirectory (target, written, error));
    ASSERT_EQ (written.size(), 3u);
    // Method, checksum and both sizes match the source because the entry is copied without
    // unpacking; 5000 is its unpacked size.
    EXPECT_EQ (written[0].method, source[0].method);
    EXPECT_EQ (written[0].crc32, source[0].crc32);
    EXPECT_EQ (written[0].compressedSize, source[0].compressedSize);
    EXPECT_EQ (written[0].uncompressedSize, 5000u);
    EXPECT_EQ (written[1].crc32, 0u);
    EXPECT_EQ (written[1].compressedSize, 0u);
    EXPECT_EQ (written[2].crc32, (uint32_t) ::crc32 (0, reinterpret_cast<const Bytef*> ("plain sample"), 12));

    const auto b = fileBytes (target);
    // A plain file's checksum is known only once the file has been read, yet the local header in
    // front of the data must hold it too, not just the directory.
    EXPECT_EQ (le32At (b, (size_t) written[2].localHeaderOffset + 14), written[2].crc32);

    const std::map<juce::String, std::string> expected { { "Piano/Grand/Squeezed.npno", std::string (5000, 'a') },
                                                         { "Samp Lib/User/Empty.nsmp", "" },
                                                         { "Samp Lib/User/Plain.nsmp", "plain sample" } };
    EXPECT_EQ (readBackWithFramework (target), expected);
}

TEST (NordBackupWriter, FailuresLeaveTheTargetUntouched)
{
    const auto folder = freshFolder ("writer-failures");
    const auto target = writeTextFile (folder.getChildFile ("Keep.ns4b"), "keep");
    const auto sourceZip = writeZip (folder.getChildFile ("src.ns4pb"), { { "Piano/A.npno", textBytes ("piano") } });
    std::vector<NordZipEntryRef> source;
    juce::String error;
    ASSERT_TRUE (NordZip::readDirectory (sourceZip, source, error));

    struct FailureCase { const char* what; NordBackupWriter::Item item; juce::String message; };
    NordBackupWriter::Item moved;
    moved.path = "Piano/Grand/A.npno";
    moved.zipFile = sourceZip;
    moved.entry = source[0];
    // One byte off, the offset no longer points at a local header signature, and the copy must
    // notice that instead of taking over shifted bytes.
    moved.entry.localHeaderOffset += 1;

    NordBackupWriter::Item missing;
    missing.path = "Samp Lib/User/Gone.nsmp";
    missing.file = folder.getChildFile ("Gone.nsmp");

    // A copied entry is named by its path in the new backup, a plain file by its own file name.
    for (const auto& c : { FailureCase { "local header moved", moved, "Falha ao copiar Piano/Grand/A.npno" },
                           FailureCase { "plain file gone", missing, "Falha ao copiar Gone.nsmp" } })
    {
        NordBackupWriter writer;
        // A good entry goes first, so that the failure comes with earlier content already accepted
        // and nothing of it may reach the target.
        writer.items.push_back (memoryItem ("first.txt", "first"));
        writer.items.push_back (c.item);
        error.clear();
        EXPECT_FALSE (writer.writeTo (target, {}, error)) << c.what;
        EXPECT_EQ (error, c.message) << c.what;
    }

    // The writer does not create missing folders, and the message names the folder, not the file.
    NordBackupWriter nowhere;
    error.clear();
    EXPECT_FALSE (nowhere.writeTo (folder.getChildFile ("no/such/folder/x.ns4b"), {}, error));
    EXPECT_EQ (error, utf8 ("Não foi possível gravar em ") + folder.getChildFile ("no/such/folder").getFullPathName());

    // A cancel answers false with no message.
    const auto large = writeFileBytes (folder.getChildFile ("Large.nsmp"), Bytes (3 * 1024 * 1024, 7));
    NordBackupWriter cancelled;
    NordBackupWriter::Item item;
    item.path = "Samp Lib/User/Large.nsmp";
    item.file = large;
    cancelled.items.push_back (item);
    // Filled beforehand, because an empty error is how the caller tells a cancel from a failure.
    error = "something";
    int calls = 0;
    // The first call answers true and the second false. The 3 MiB are enough to bring a second
    // progress call, and the count of 2 shows that none follows the refusal.
    EXPECT_FALSE (cancelled.writeTo (target, [&calls] (double) { return ++calls < 2; }, error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_EQ (calls, 2);

    EXPECT_EQ (fileText (target), "keep");
    EXPECT_EQ (hiddenTemporaries (folder), 0u);
}

TEST (NordZipReader, DirectoryRefusalsCommentsAndLatinNames)
{
    const auto folder = freshFolder ("zip-reader");
    std::vector<NordZipEntryRef> records;
    juce::String error;

    EXPECT_FALSE (NordZip::readDirectory (folder.getChildFile ("none.ns4b"), records, error));
    EXPECT_EQ (error, utf8 ("Não foi possível abrir none.ns4b"));

    // Two bytes cannot hold the 22-byte end record; the 120 bytes of the next case could, but have
    // no signature in them.
    EXPECT_FALSE (NordZip::readDirectory (writeTextFile (folder.getChildFile ("short.ns4b"), "PK"), records, error));
    EXPECT_EQ (error, utf8 ("short.ns4b não é um backup Nord"));

    EXPECT_FALSE (NordZip::readDirectory (writeTextFile (folder.getChildFile ("text.ns4b"), juce::String::repeatedString ("words ", 20)), records, error));
    EXPECT_EQ (error, utf8 ("text.ns4b não é um backup Nord"));

    Bytes zip64 (22, 0);
    nordfiles::putLe32 (zip64, 0, 0x06054B50u);
    // An entry count of 0xFFFF at offset 10 is the mark that the true count stands in a Zip64
    // record.
    nordfiles::putLe16 (zip64, 10, 0xFFFF);
    EXPECT_FALSE (NordZip::readDirectory (writeFileBytes (folder.getChildFile ("big.ns4b"), zip64), records, error));
    EXPECT_EQ (error, utf8 ("big.ns4b usa Zip64, que o Nord não usa"));

    Bytes beyond (22, 0);
    nordfiles::putLe32 (beyond, 0, 0x06054B50u);
    nordfiles::putLe16 (beyond, 10, 1);
    // Claims one entry and a 46-byte directory at offset 0, more than this 22-byte file can hold.
    nordfiles::putLe32 (beyond, 12, 46);
    EXPECT_FALSE (NordZip::readDirectory (writeFileBytes (folder.getChildFile ("bad.ns4b"), beyond), records, error));
    EXPECT_EQ (error, utf8 ("bad.ns4b: diretório do zip danificado"));

    // One stored entry named with a Latin-1 "ç", then the longest possible archive comment.
    Bytes latin;
    // 0xE7 is ç in Latin-1 and, followed by a dot, not valid UTF-8. The 0x0800 flag is not set
    // here, so the reader must take the name as single-byte characters.
    const Bytes name { 'c', 0xE7, '.', 'n', 's', '4', 'p' };
    nordfiles::putLe32 (latin, 0, 0x04034B50u);
    nordfiles::putLe16 (latin, 26, (uint32_t) name.size());
    nordfiles::growTo (latin, 30);
    latin.insert (latin.end(), name.begin(), name.end());
    latin.push_back ('Z');
    const auto directoryAt = latin.size();
    nordfiles::putLe32 (latin, directoryAt, 0x02014B50u);
    // The sizes are filled in here and not in the local header, so reading the entry depends on
    // the directory's values.
    nordfiles::putLe32 (latin, directoryAt + 20, 1);
    nordfiles::putLe32 (latin, directoryAt + 24, 1);
    nordfiles::putLe16 (latin, directoryAt + 28, (uint32_t) name.size());
    nordfiles::growTo (latin, directoryAt + 46);
    latin.insert (latin.end(), name.begin(), name.end());
    const auto endAt = latin.size();
    nordfiles::putLe32 (latin, endAt, 0x06054B50u);
    nordfiles::putLe16 (latin, endAt + 8, 1);
    nordfiles::putLe16 (latin, endAt + 10, 1);
    nordfiles::putLe32 (latin, endAt + 12, (uint32_t) (endAt - directoryAt));
    nordfiles::putLe32 (latin, endAt + 16, (uint32_t) directoryAt);
    // The comment length is a 16-bit field, so 65535 is its maximum. The end record then starts 22
    // + 65535 = 65557 bytes before the end of the file, and a shorter search backwards would miss
    // it.
    nordfiles::putLe16 (latin, endAt + 20, 65535);
    latin.resize (latin.size() + 65535, 'c');

    const auto file = writeFileBytes (folder.getChildFile ("latin.ns4b"), latin);
    ASSERT_TRUE (NordZip::readDirectory (file, records, error)) << error;
    ASSERT_EQ (records.size(), 1u);
    EXPECT_EQ (records[0].name, utf8 ("cç.ns4p"));

    juce::MemoryBlock data;
    ASSERT_TRUE (NordZip::readStoredEntry (file, records[0], data));
    EXPECT_EQ (data.toString(), "Z");
}

TEST (NordBackupSaveJob, CompletesOnTheMessageThread)
{
    const auto folder = freshFolder ("job-done");
    const auto target = folder.getChildFile ("Done.ns4b");
    NordBackupWriter writer;
    writer.items.push_back (memoryItem ("meta.xml", "<backup/>"));

    // A plain int is enough, because the callback runs while this thread pumps its messages.
    // Declared before the job, both variables also outlive it.
    int calls = 0;
    bool result = false;
    auto job = std::make_unique<NordBackupSaveJob> (writer, target, [&] (bool ok, juce::String) { ++calls; result = ok; });
    EXPECT_EQ (job->getThreadName(), "Belvarion backup Nord");
    job->startThread (juce::Thread::Priority::background);
    ASSERT_TRUE (pumpUntil ([&] { return calls > 0; }, 10000));
    EXPECT_TRUE (result);
    EXPECT_EQ (readBackWithFramework (target).count ("meta.xml"), 1u);
}

TEST (NordBackupSaveJob, AnOwnerThatDroppedTheJobIsNeverCalledBack)
{
    const auto folder = freshFolder ("job-dropped");
    NordBackupWriter writer;
    writer.items.push_back (memoryItem ("meta.xml", "<backup/>"));

    int calls = 0;
    auto job = std::make_unique<NordBackupSaveJob> (writer, folder.getChildFile ("Late.ns4b"), [&calls] (bool, juce::String) { ++calls; });
    job->startThread (juce::Thread::Priority::background);
    ASSERT_TRUE (job->waitForThreadToExit (10000));   // its completion is posted, not yet delivered

    // The pump gives the posted completion its chance to run; without it, a count of 0 would prove
    // nothing.
    job.reset();
    pumpMessages (100);
    EXPECT_EQ (calls, 0);
}

TEST (NordBackupSaveJob, DestroyingTheJobStopsALargeWriteAndKeepsTheTarget)
{
    const auto folder = freshFolder ("job-stopped");
    const auto target = writeTextFile (folder.getChildFile ("Keep.ns4b"), "keep");
    const auto large = folder.getChildFile ("Large.nsmp");

    {
        // A sparse file: large to write, nothing to store.
        juce::FileOutputStream out (large);
        // Moving to the last byte and writing one gives a file of 256 MiB. The block then closes
        // the stream, so the full size is in place before the job reads it.
        out.setPosition (256 * 1024 * 1024 - 1);
        out.writeByte (1);
    }

    NordBackupWriter writer;
    NordBackupWriter::Item item;
    item.path = "Samp Lib/User/Large.nsmp";
    item.file = large;
    writer.items.push_back (item);

    int calls = 0;
    auto job = std::make_unique<NordBackupSaveJob> (writer, target, [&calls] (bool, juce::String) { ++calls; });
    job->startThread (juce::Thread::Priority::background);

    // Waits until some of the file has been copied, so that the job is destroyed in the middle of
    // its work. The running check ends the wait if the job fails early.
    while (job->progress.load() == 0.0 && job->isThreadRunning())
        juce::Thread::yield();

    // Read before the reset destroys the job. At 1.0 the write would have been complete, and the
    // test would show nothing about stopping.
    const auto reached = job->progress.load();
    job.reset();
    pumpMessages (100);

    ASSERT_LT (reached, 1.0);
    EXPECT_EQ (calls, 0);
    EXPECT_EQ (fileText (target), "keep");
    EXPECT_EQ (hiddenTemporaries (folder), 0u);
    large.deleteFile();
}

/*
 * Feeds arbitrary bytes to the bundle, description and zip directory readers and checks what must
 * hold whatever the input is. Each function returns an empty text when the result is consistent
 * and otherwise a sentence naming the broken rule, on which the fuzz entry point aborts. Refusing
 * the input is a valid outcome, provided that the refusal leaves no half-read values behind or,
 * for the zip directory, names the file.
 */
#include "tests/nord/library/fuzz/NordLibraryFuzzTargets.h"

#include "nord/library/NordBackupWriter.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordBundleMeta.h"

namespace belvarion::test::nordfuzz
{

juce::String bundleScan (const uint8_t* data, size_t size)
{
    nord::NordBundleArchive archive;

    if (! archive.openFromMemory (data, size, "fuzz.ns4b"))
        return archive.entries.empty() && ! archive.meta.valid ? juce::String() : "a failed open kept entries";

    if (archive.entries.empty() && ! archive.meta.valid)
        return "an open archive with nothing in it";

    for (const auto& e : archive.entries)
    {
        if (e.kind == nord::NordFormatKind::Unknown || e.zipIndex < 0 || e.name.containsChar ('/') || e.path.containsChar ('\\'))
            return "an entry listed with impossible facts";

        // The range test relies on the program and preset kinds standing next to each other in the
        // enum, from Stage4Program to Stage4OrganPreset.
        if (e.hash != 0 && (e.kind >= nord::NordFormatKind::Stage4Program && e.kind <= nord::NordFormatKind::Stage4OrganPreset))
            return "a program entry with a sound hash";

        juce::MemoryBlock bytes;

        // A failed extraction is acceptable for damaged data; the bound applies to reads that
        // report success.
        if (archive.extractEntryBytes (e.zipIndex, bytes) && (int64_t) bytes.getSize() > nord::NordBundleArchive::maxEntryBytes)
            return "an entry read past the size bound";
    }

    return {};
}

juce::String bundleMeta (const uint8_t* data, size_t size)
{
    const auto meta = nord::NordBundleMeta::parseXml (juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size));

    if (! meta.valid && (! meta.entries.empty() || meta.fileVersion != 0 || meta.productId != 0))
        return "a refused description kept values";

    for (const auto& e : meta.entries)
    {
        if (e.depHashes.size() > 64 || e.depNames.size() > 64)
            return "more than 64 dependencies";

        if (e.name.isEmpty() && e.crc == 0 && e.hash == 0 && e.depHashes.empty() && e.depNames.isEmpty())
            return "an empty entry was listed";
    }

    return {};
}

juce::String zipDirectory (const uint8_t* data, size_t size)
{
    // The false means that the stream reads the fuzzer's buffer without copying it, so it must not
    // outlive this call.
    juce::MemoryInputStream in (data, size, false);
    std::vector<nord::NordZipEntryRef> entries;
    juce::String error;

    if (! nord::NordZip::readDirectory (in, "fuzz.ns4b", entries, error))
        return error.startsWith ("fuzz.ns4b") ? juce::String() : "a refusal without the file's name: " + error;

    if (! error.isEmpty())
        return "success with a message";

    // In a zip record 0xFFFFFFFF says that the real value is in a Zip64 field, so taking it as a
    // size or an offset would be wrong.
    for (const auto& e : entries)
        if (e.compressedSize == 0xFFFFFFFFu || e.uncompressedSize == 0xFFFFFFFFu || e.localHeaderOffset == 0xFFFFFFFFu
            || e.name.containsChar ('\\'))
            return "a record accepted with a Zip64 marker or a backslash";

    return {};
}

} // namespace belvarion::test::nordfuzz

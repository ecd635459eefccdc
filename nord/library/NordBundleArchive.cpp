// Nord bundles and backups: which ZIP entries count, what their headers say, the process-wide summary cache and
// extraction of one entry.

#include "nord/library/NordBundleArchive.h"

#include <cstring>

#include "files/RegularFiles.h"
#include "nord/formats/NordBytes.h"
#include "nord/library/NordPaths.h"
#include "nord/library/NordSoundNames.h"

#include <map>
#include <mutex>

namespace belvarion::nord
{

namespace
{
    // Summaries of scanned bundle files, shared by the whole process. `lock` guards the map; the
    // summaries are const and shared, so a caller may keep one after the map drops it.
    struct BundleSummaryCache
    {
        std::mutex lock;
        std::map<std::string, std::shared_ptr<const NordBundleArchive::CachedSummary>> summaries;
    };

    BundleSummaryCache& bundleSummaryCache()
    {
        static BundleSummaryCache cache;
        return cache;
    }

    void setBundleError (juce::String* error, const juce::String& text)
    {
        if (error != nullptr)
            *error = text;
    }

    /** Reads at most `limit` bytes of a stream; false when the stream holds more (or nothing could be read). */
    bool readBoundedStream (juce::InputStream& in, int64_t limit, juce::MemoryBlock& out)
    {
        juce::MemoryOutputStream sink (out, false);
        // Asks for one byte more than allowed, so that a stream of exactly `limit` bytes can be
        // told from a longer one: with a limit of 10, ten bytes pass, while eleven or more copy 11
        // and fail.
        const auto copied = sink.writeFromInputStream (in, limit + 1);
        sink.flush();
        return copied <= limit && (in.isExhausted() || copied < limit + 1);
    }

    // Relies on the order of the enum: a kind added between these two joins the range.
    bool isNordBytesHeaderKind (NordFormatKind k)
    {
        return k >= NordFormatKind::Stage4Program && k <= NordFormatKind::Stage4OrganPreset;
    }
}

void NordBundleArchive::resetFor (const juce::File& file, const juce::String& name)
{
    isOpen = false;
    entries.clear();
    meta = NordBundleMeta();
    memoryCopy.reset();
    sourceFile = file;
    displayName = nordListName (name);
}

// Collects the entries of supported kinds and parses "meta.xml". Expects the object to have been
// reset, since it appends to `entries`. True when at least one entry was kept or the description
// is valid.
bool NordBundleArchive::scanZipEntries (juce::ZipFile& zip)
{
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* zipEntry = zip.getEntry (i);

        if (zipEntry == nullptr || zipEntry->isSymbolicLink)
            continue;

        // The archive's names are copied byte for byte: one that is not valid UTF-8 would make every text
        // operation on it step past its end, so such an entry of a damaged bundle is left out.
        const auto* rawName = zipEntry->filename.toRawUTF8();

        if (! juce::CharPointer_UTF8::isValidString (rawName, (int) std::strlen (rawName)))
            continue;

        // From here on the folder test, the leaf and the lookup by path need to know only "/".
        const auto path = zipEntry->filename.replaceCharacter ('\\', '/');

        if (path.endsWithChar ('/') || path.startsWith ("__MACOSX/"))
            continue;

        const auto leaf = path.substring (path.lastIndexOfChar ('/') + 1);

        // Matched in any folder of the archive; when several are read, the last one replaces
        // `meta`.
        if (leaf.equalsIgnoreCase ("meta.xml"))
        {
            // A description larger than any real one is skipped rather than read whole.
            if (zipEntry->uncompressedSize > NordBundleMeta::maxTextBytes)
                continue;

            if (std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i)); in != nullptr)
            {
                juce::MemoryBlock text;

                if (readBoundedStream (*in, NordBundleMeta::maxTextBytes, text))
                    meta = NordBundleMeta::parseXml (text.toString());
            }

            continue;
        }

        const auto dot = leaf.lastIndexOfChar ('.');
        const auto extension = dot >= 0 ? leaf.substring (dot).toLowerCase() : juce::String();

        if (! isSupportedNordExtension (extension))
            continue;

        const auto extensionKind = detectNordFormatByExtension (extension);
        auto kind = extensionKind;
        uint8_t head[48] = {};
        int count = 0;

        // The first 48 bytes are unpacked only for this range of kinds, or when the extension
        // alone does not settle the kind.
        if (extensionKind == NordFormatKind::Unknown || (extensionKind >= NordFormatKind::PianoFile && extensionKind <= NordFormatKind::Stage4OrganPreset))
        {
            if (std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i)); in != nullptr)
                count = juce::jmax (0, in->read (head, (int) sizeof (head)));

            if (extensionKind == NordFormatKind::Unknown)
                kind = detectNordFormatFromBytes (head, (size_t) count, extension);
        }

        NordBundleEntryInfo e;
        // Index in the archive, not in `entries`: skipped entries leave gaps, and
        // `extractEntryBytes` needs the archive's number.
        e.zipIndex = i;
        e.path = path;
        e.name = nordListName (leaf);
        e.kind = kind;
        e.size = zipEntry->uncompressedSize;

        if (count >= 28 && std::memcmp (head, "CBIN", 4) == 0)
        {
            // A non-zero byte 4 puts the hash at offset 24, zero at 16; the former is why 28 bytes
            // are required. The test looks at the extension's kind, so an entry recognised only by
            // its bytes still gets a hash.
            if (! isNordBytesHeaderKind (extensionKind))
                e.hash = head[4] != 0 ? bytes::le32 (head + 24) : bytes::le32 (head + 16);

            e.headerLow = bytes::le16 (head + 12);
            e.headerHigh = bytes::le16 (head + 14);

            // A low part of 3 and a high part of 12 give 3 * 100 + 12 = 312.
            if (kind >= NordFormatKind::SampleV2 && kind <= NordFormatKind::SampleV4)
                e.versionCode = (uint16_t) (e.headerLow * 100 + e.headerHigh);
        }

        if (kind != NordFormatKind::Unknown)
            entries.push_back (std::move (e));
    }

    return ! entries.empty() || meta.valid;
}

std::shared_ptr<const NordBundleArchive::CachedSummary> NordBundleArchive::getCachedSummary (const juce::File& file, juce::String* error)
{
    if (! file.existsAsFile())
    {
        setBundleError (error, "Bundle file does not exist: " + file.getFullPathName());
        return nullptr;
    }

    // Size and modification time are part of the key, so a file in which either changed is scanned
    // anew; its old summary stays until the map is cleared.
    const auto key = (file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
                      + juce::String (file.getLastModificationTime().toMilliseconds())).toStdString();
    auto& cache = bundleSummaryCache();

    {
        // Held for the lookup only, so a slow scan does not block other callers. Two threads may
        // then scan the same file at once, and the later one replaces the earlier summary.
        const std::lock_guard<std::mutex> lock (cache.lock);

        if (const auto found = cache.summaries.find (key); found != cache.summaries.end())
            return found->second;
    }

    const auto archive = belvarion::files::openRegularZip (file);
    auto& zip = *archive;

    if (zip.getNumEntries() <= 0)
    {
        setBundleError (error, "Invalid or empty .ns4b PKZIP archive: " + file.getFullPathName());
        return nullptr;
    }

    NordBundleArchive scanned;

    if (! scanned.scanZipEntries (zip))
        return nullptr;

    auto summary = std::make_shared<CachedSummary>();
    summary->meta = std::move (scanned.meta);
    summary->entries = std::move (scanned.entries);

    const std::lock_guard<std::mutex> lock (cache.lock);

    // A full cache is emptied whole rather than entry by entry; summaries already handed out live
    // on through their shared pointers.
    if (cache.summaries.size() >= maxCachedSummaries)
        cache.summaries.clear();

    cache.summaries[key] = summary;
    return summary;
}

std::vector<NordBundleEntryInfo> NordBundleArchive::getCachedEntries (const juce::File& file, juce::String* error)
{
    const auto summary = getCachedSummary (file, error);
    return summary != nullptr ? summary->entries : std::vector<NordBundleEntryInfo>();
}

size_t NordBundleArchive::summaryCacheSize()
{
    auto& cache = bundleSummaryCache();
    const std::lock_guard<std::mutex> lock (cache.lock);
    return cache.summaries.size();
}

// Keeps the file's path, description and entry list but none of the entry data;
// `extractEntryBytes` opens the file again for each entry.
bool NordBundleArchive::openFromFile (const juce::File& file, juce::String* error)
{
    resetFor (file, file.getFileName());
    const auto summary = getCachedSummary (file, error);

    if (summary == nullptr)
        return false;

    meta = summary->meta;
    entries = summary->entries;
    isOpen = true;
    return true;
}

// Works on its own copy of the bytes, so the caller's buffer may go away after the call and
// entries can still be extracted later.
bool NordBundleArchive::openFromMemory (const void* data, size_t size, const juce::String& name, juce::String* error)
{
    resetFor ({}, name.isNotEmpty() ? name : juce::String ("Bundle.ns4b"));

    if (data == nullptr || size <= 3)
    {
        setBundleError (error, "Empty bundle memory buffer");
        return false;
    }

    memoryCopy.replaceAll (data, size);
    // The stream reads `memoryCopy` in place, so that block must outlive `zip`; the `true` hands
    // the stream to the ZIP object, which deletes it.
    juce::ZipFile zip (new juce::MemoryInputStream (memoryCopy, false), true);

    if (zip.getNumEntries() <= 0)
    {
        setBundleError (error, "Invalid PKZIP archive in memory");
        return false;
    }

    isOpen = scanZipEntries (zip);

    if (! isOpen)
    {
        entries.clear();
        meta = NordBundleMeta();
    }

    return isOpen;
}

std::vector<NordBundleEntryInfo> NordBundleArchive::getEntriesByKind (NordFormatKind kind) const
{
    std::vector<NordBundleEntryInfo> found;

    for (const auto& e : entries)
        if (e.kind == kind)
            found.push_back (e);

    return found;
}

std::vector<NordBundleEntryInfo> NordBundleArchive::getSampleEntries() const
{
    std::vector<NordBundleEntryInfo> found;

    for (const auto& e : entries)
        if (e.kind >= NordFormatKind::SampleV2 && e.kind <= NordFormatKind::SampleV4)
            found.push_back (e);

    return found;
}

// `zipIndex` is the value from `NordBundleEntryInfo`, not a position in `entries`. On failure
// `out` is left empty; an entry of zero bytes counts as a failure too.
bool NordBundleArchive::extractEntryBytes (int zipIndex, juce::MemoryBlock& out) const
{
    out.reset();

    if (zipIndex < 0 || ! isOpen)
        return false;

    std::unique_ptr<juce::ZipFile> zip;

    // An archive opened from memory has no source file, so the kept copy serves it.
    if (sourceFile.existsAsFile())
        zip = belvarion::files::openRegularZip (sourceFile);
    else if (! memoryCopy.isEmpty())
        zip = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (memoryCopy, false), true);
    else
        return false;

    // The file is opened afresh and may have changed since the scan, so the index is checked
    // against what it holds now.
    if (zipIndex >= zip->getNumEntries())
        return false;

    // An entry larger than any Nord file is refused before anything is inflated, and one whose stream runs past
    // its declared size is refused as soon as it passes the limit.
    if (const auto* entry = zip->getEntry (zipIndex); entry == nullptr || entry->uncompressedSize > maxEntryBytes)
        return false;

    std::unique_ptr<juce::InputStream> in (zip->createStreamForEntry (zipIndex));

    if (in == nullptr || ! readBoundedStream (*in, maxEntryBytes, out))
    {
        out.reset();
        return false;
    }

    return ! out.isEmpty();
}

bool NordBundleArchive::extractEntryByPath (const juce::String& path, juce::MemoryBlock& out) const
{
    const auto wanted = path.replaceCharacter ('\\', '/');

    // The first match wins, letter case ignored: "a\B.x" finds an entry stored as "A/b.x".
    for (const auto& e : entries)
        if (e.path.equalsIgnoreCase (wanted))
            return extractEntryBytes (e.zipIndex, out);

    return false;
}

} // namespace belvarion::nord

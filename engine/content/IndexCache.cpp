// The timbre index cache "timbre-index-v3.bin": the catalogue of the last full walk, used on a later start while
// the libraries and every folder their scan walks are unchanged. The file is disposable: any doubt about it and the
// scan walks the folders again.
//
// Layout (little-endian): "XIDC" magic, version 3, the 64-bit libraries signature, the entry count N; then N
// records of name, category and library texts (UTF-8 and a zero byte), a file count F and F full paths.

#include "engine/content/LibraryFiles.h"
#include "engine/content/TimbreLibrary.h"
#include "files/RegularFiles.h"

#include <set>

namespace
{
    constexpr int32_t cacheMagic = 0x43444958;
    constexpr int32_t cacheVersion = 3;
    constexpr juce::int64 minimumCacheBytes = 24;
    constexpr juce::int64 maximumCacheBytes = 67108864;
    constexpr int32_t maximumEntries = 50000;
    constexpr int32_t maximumFilesPerEntry = 50000;
    constexpr juce::int64 maximumFilesInAll = 500000;

    constexpr uint64_t fnvOffsetBasis = 14695981039346656037ULL;
    constexpr uint64_t fnvPrime = 1099511628211ULL;

    void feed (uint64_t& h, const juce::String& text)
    {
        for (auto p = text.toRawUTF8(); *p != 0; ++p)
            h = (h ^ (uint8_t) *p) * fnvPrime;
    }

    /** Every folder the catalogue scan enters, as the scan walks them (same depth, same folders skipped, each real
        folder once): its path below the library, its modification time, the names of its files and the JSON file
        that names its timbre. A timbre added, removed or renamed at any depth so changes the signature. */
    void feedFolder (uint64_t& h, const juce::File& folder, const juce::String& relative, int depth,
                     std::set<std::string>& visited)
    {
        if (depth > VedizurTimbreLibrary::maximumScanDepth)
            return;

        feed (h, "/" + relative);
        feed (h, juce::String (folder.getLastModificationTime().toMilliseconds()));

        // The names the scan groups by, and the JSON file that names a folder's timbre. Names rather than times
        // alone: a file added within the file system's timestamp step of an earlier change is still seen.
        bool jsonSeen = false;

        for (auto& f : VedizurLibraryFiles::childFiles (folder))
        {
            feed (h, "|" + f.getFileName());

            if (! jsonSeen && f.getFileExtension().equalsIgnoreCase (".json"))
            {
                jsonSeen = true;
                feed (h, juce::String (f.getLastModificationTime().toMilliseconds()) + ":" + juce::String (f.getSize()));
            }
        }

        for (auto& sub : VedizurLibraryFiles::childFolders (folder))
        {
            if (sub.getFileName().startsWith ("__MACOSX"))
                continue;

            if (! visited.insert (VedizurLibraryFiles::realPathOf (sub)).second)
                continue;

            feedFolder (h, sub, relative.isEmpty() ? sub.getFileName() : relative + "/" + sub.getFileName(), depth + 1, visited);
        }
    }

    void feedFolderTree (uint64_t& h, const juce::File& root, const juce::String& relative, int depth)
    {
        if (! root.isDirectory())
        {
            feed (h, "-");
            return;
        }

        std::set<std::string> visited { VedizurLibraryFiles::realPathOf (root) };
        feedFolder (h, root, relative, depth, visited);
    }

    // Reads the cache image; every read checks that its bytes are there, and a text must end in its zero byte
    // inside the image (a file cut inside a path is never read as a shorter path).
    class CacheReader
    {
    public:
        CacheReader (const juce::MemoryBlock& block)
            : data (static_cast<const uint8_t*> (block.getData())), size (block.getSize()) {}

        bool atEnd() const { return position == size; }

        bool readInt32 (int32_t& v)
        {
            if (size - position < 4)
                return false;

            v = (int32_t) juce::ByteOrder::littleEndianInt (data + position);
            position += 4;
            return true;
        }

        bool readInt64 (int64_t& v)
        {
            if (size - position < 8)
                return false;

            v = (int64_t) juce::ByteOrder::littleEndianInt64 (data + position);
            position += 8;
            return true;
        }

        bool readText (juce::String& v)
        {
            const auto* start = data + position;
            const auto* zero = static_cast<const uint8_t*> (std::memchr (start, 0, size - position));

            if (zero == nullptr)
                return false;

            v = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) (zero - start));
            position = (size_t) (zero - data) + 1;
            return true;
        }

    private:
        const uint8_t* data;
        size_t size;
        size_t position = 0;
    };
}

juce::File VedizurTimbreLibrary::entriesCacheFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Belvarion").getChildFile ("timbre-index-v3.bin");
}

uint64_t VedizurTimbreLibrary::librariesSignature (const juce::Array<LibraryDef>& libraries)
{
    uint64_t h = fnvOffsetBasis;

    for (auto& library : libraries)
    {
        feed (h, library.name);
        feed (h, library.folder.getFullPathName());
        feedFolderTree (h, library.folder, {}, 0);
    }

    return h;
}

bool VedizurTimbreLibrary::loadEntriesCache (const juce::Array<LibraryDef>& libraries, juce::Array<TimbreEntry>& out)
{
    const auto file = entriesCacheFile();

    if (! file.existsAsFile())
        return false;

    const auto fileSize = file.getSize();

    if (fileSize < minimumCacheBytes || fileSize > maximumCacheBytes)
        return false;

    juce::MemoryBlock image;

    if (! belvarion::files::readRegularFile (file, maximumCacheBytes, image) || (juce::int64) image.getSize() != fileSize)
        return false;

    CacheReader in (image);
    int32_t magic = 0, version = 0, count = 0;
    int64_t signature = 0;

    if (! in.readInt32 (magic) || magic != cacheMagic || ! in.readInt32 (version) || version != cacheVersion
        || ! in.readInt64 (signature) || (uint64_t) signature != librariesSignature (libraries)
        || ! in.readInt32 (count) || count < 0 || count > maximumEntries)
        return false;

    juce::Array<TimbreEntry> list;
    juce::int64 totalFiles = 0;

    while (list.size() < count && ! in.atEnd())
    {
        TimbreEntry e;
        int32_t fileCount = 0;

        if (! in.readText (e.name) || ! in.readText (e.category) || ! in.readText (e.library)
            || ! in.readInt32 (fileCount) || fileCount < 1 || fileCount > maximumFilesPerEntry)
            return false;

        totalFiles += fileCount;

        if (totalFiles > maximumFilesInAll)
            return false;

        for (int i = 0; i < fileCount; ++i)
        {
            juce::String path;

            if (in.atEnd() || ! in.readText (path) || ! juce::File::isAbsolutePath (path))
                return false;

            e.files.add (juce::File (path));
        }

        // One vanished timbre makes the whole cache doubtful.
        if (! e.files.getFirst().existsAsFile())
            return false;

        list.add (std::move (e));
    }

    // The exact count, and nothing after the last record.
    if (list.size() != count || ! in.atEnd())
        return false;

    out = std::move (list);
    juce::Logger::writeToLog ("BIBLIOTECA: indice rapido carregado (" + juce::String (count) + " timbres, "
                              + juce::String (totalFiles) + " samples)");
    return true;
}

void VedizurTimbreLibrary::saveEntriesCache (const juce::Array<LibraryDef>& libraries, const juce::Array<TimbreEntry>& entries)
{
    juce::MemoryOutputStream image;
    image.writeInt (cacheMagic);
    image.writeInt (cacheVersion);
    image.writeInt64 ((juce::int64) librariesSignature (libraries));
    image.writeInt (entries.size());

    for (auto& e : entries)
    {
        image.writeString (e.name);
        image.writeString (e.category);
        image.writeString (e.library);
        image.writeInt (e.files.size());

        for (auto& f : e.files)
            image.writeString (f.getFullPathName());
    }

    const auto file = entriesCacheFile();
    file.getParentDirectory().createDirectory();

    // The framework writes a temporary file beside the target, flushes it and moves it over the target.
    if (file.replaceWithData (image.getData(), image.getDataSize()))
        juce::Logger::writeToLog ("BIBLIOTECA: indice atualizado (" + juce::String (entries.size()) + " timbres)");
}

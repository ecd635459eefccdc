#pragma once

#include "nord/formats/NordFormat.h"
#include "nord/library/NordBundleMeta.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace belvarion::nord
{

/** One Nord entry listed in a bundle. */
struct NordBundleEntryInfo
{
    int32_t zipIndex = -1;
    juce::String path;              // "\" turned into "/"
    juce::String name;              // last component without its Nord suffix
    NordFormatKind kind = NordFormatKind::Unknown;
    int64_t size = 0;               // uncompressed, from the ZIP directory
    uint32_t hash = 0;              // the header's identity word (never for programs and presets)
    uint16_t versionCode = 0;       // samples: headerLow × 100 + headerHigh, the sample id
    int32_t headerLow = -1;         // u16 at header offset 12
    int32_t headerHigh = -1;        // u16 at header offset 14
};

/** A Nord bundle or backup (a ZIP archive) opened from a file or from bytes: its Nord entries, its description and
    the bytes of one entry on request. Scans of bundle files are cached for the whole process by path, size and
    modification time.

    Thread contract: queries and extraction may run on several threads at once; opening resets the archive and must
    not overlap any other use of the same object. */
class NordBundleArchive
{
public:
    struct CachedSummary
    {
        NordBundleMeta meta;
        std::vector<NordBundleEntryInfo> entries;
    };

    bool openFromFile (const juce::File& file, juce::String* error = nullptr);
    bool openFromMemory (const void* data, size_t size, const juce::String& name, juce::String* error = nullptr);

    static std::shared_ptr<const CachedSummary> getCachedSummary (const juce::File& file, juce::String* error = nullptr);
    static std::vector<NordBundleEntryInfo> getCachedEntries (const juce::File& file, juce::String* error = nullptr);
    /** The number of summaries the cache holds (for tests and diagnostics). */
    static size_t summaryCacheSize();

    bool scanZipEntries (juce::ZipFile& zip);

    std::vector<NordBundleEntryInfo> getEntriesByKind (NordFormatKind kind) const;
    std::vector<NordBundleEntryInfo> getSampleEntries() const;

    /** False for an entry whose size is above `maxEntryBytes`: such an entry is never read into memory. */
    bool extractEntryBytes (int zipIndex, juce::MemoryBlock& out) const;
    bool extractEntryByPath (const juce::String& path, juce::MemoryBlock& out) const;

    /** The largest entry that extraction reads: the largest Nord file the readers accept. */
    static constexpr int64_t maxEntryBytes = kMaxSampleFileBytes;
    static constexpr size_t maxCachedSummaries = 32;

    bool isOpen = false;
    juce::File sourceFile;
    juce::MemoryBlock memoryCopy;
    juce::String displayName;
    NordBundleMeta meta;
    std::vector<NordBundleEntryInfo> entries;

private:
    void resetFor (const juce::File& file, const juce::String& name);
};

} // namespace belvarion::nord

#pragma once

#include "nord/formats/NordFormat.h"
#include "nord/library/NordSoundCatalog.h"

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace belvarion::nord
{

class NordBundleArchive;
class NpnoBank;
class NsmpBank;

/** The index of Nord sounds: Stage 4 programs name their pianos and samples only by hash (and a bank or sample id),
    and the resolver finds them among the loose files, bundle files and in-memory bundles it was given, by hash,
    by name and by the catalogue's family names. It also keeps the decoded banks, each decoded once per source and
    shared read-only by every engine that plays it.

    Thread contract: every member is guarded by one mutex, so any thread may index, look up and load at once.
    Lookups hand out copies of the indexed records: a registration on another thread (an audition indexes on its
    own thread) may move the index's storage at any time. */
class NordLibraryResolver
{
public:
    struct SoundLocation
    {
        SoundLocation() = default;
        explicit SoundLocation (NordFormatKind k) : kind (k) {}

        NordFormatKind kind = NordFormatKind::Unknown;
        juce::File file;                 // a loose file; empty for a bundle entry
        juce::File bundleFile;           // the archive of an entry; empty for loose files and in-memory bundles
        int32_t zipIndex = -1;
        juce::String entryPath;          // in-memory bundles: "__MEMBUNDLE__" + slot + ":" + path
        juce::String entryName;
        juce::String displayName;        // loose pianos: header name and size
        uint32_t nameHash = 0;
        uint32_t headerHash = 0;
        uint16_t sampleId = 0;
        int32_t pianoBank = -1;
    };

    struct PianoStandIn
    {
        juce::String missingName;
        juce::String standInName;
    };

    explicit NordLibraryResolver (std::shared_ptr<const NordSoundCatalog> catalog = NordSoundCatalog::builtIn());
    ~NordLibraryResolver();

    NordLibraryResolver (const NordLibraryResolver&) = delete;
    NordLibraryResolver& operator= (const NordLibraryResolver&) = delete;

    //==============================================================================
    void scanDirectory (const juce::File& folder, int depth);
    void indexSingleFile (const juce::File& file);
    /** Indexes the entries of a bundle held in memory; one with the same name and bytes as a bundle indexed before is
        not indexed again. */
    void indexInMemoryBundle (std::shared_ptr<NordBundleArchive> bundle);
    void clear();

    /** The number of indexed locations (for tests and diagnostics). */
    size_t locationCount() const;

    //==============================================================================
    std::optional<SoundLocation> resolvePianoByHash (uint32_t hash, int bank) const;
    std::optional<SoundLocation> resolveSampleByHash (uint32_t hash, uint16_t sampleId) const;
    std::optional<PianoStandIn> findPianoStandIn (uint32_t hash, int bank) const;
    juce::String resolvePianoDisplayName (uint32_t hash, int bank) const;
    juce::String resolveSampleDisplayName (uint32_t hash, uint16_t sampleId) const;
    std::vector<SoundLocation> getAvailablePianos (int bank) const;
    std::vector<SoundLocation> getAvailableSamples() const;

    std::shared_ptr<const NpnoBank> loadPianoBank (const SoundLocation& location);
    std::shared_ptr<const NsmpBank> loadSampleBank (const SoundLocation& location);
    /** The bank of `location` when it is already decoded in memory, else null; never reads. */
    std::shared_ptr<const NpnoBank> findLoadedPianoBank (const SoundLocation& location) const;
    std::shared_ptr<const NsmpBank> findLoadedSampleBank (const SoundLocation& location) const;
    /** The two locations name the same decoded bank. */
    static bool sameBank (const SoundLocation& a, const SoundLocation& b);
    std::shared_ptr<const NpnoBank> loadPianoFromFile (const juce::File& file);
    std::shared_ptr<const NsmpBank> loadSampleFromFile (const juce::File& file);

    /** The scan's file patterns (".npdl" and ".zip" are indexed only when named directly). */
    static const juce::String& scanPatterns();

    static constexpr int maxScanFiles = 20000;

private:
    using Lock = std::unique_lock<std::mutex>;

    void registerLocationLocked (SoundLocation location);
    bool readLocationBytesLocked (const SoundLocation& location, juce::MemoryBlock& block) const;
    void indexArchive (const juce::File& file, const std::string& fileKey);

    const SoundLocation* pianoByHashOrFamilyLocked (uint32_t hash) const;
    const SoundLocation* sampleByHashOrFamilyLocked (uint32_t hash) const;
    const SoundLocation* firstPianoOfBankLocked (int bank) const;
    const SoundLocation* firstSampleWithIdLocked (uint16_t sampleId) const;

    template <typename Bank>
    std::shared_ptr<const Bank> findLoadedBank (const SoundLocation& location,
                                                const std::map<std::string, std::shared_ptr<const Bank>>& cache) const;

    template <typename Bank>
    std::shared_ptr<const Bank> loadBank (const SoundLocation& location, std::map<std::string, std::shared_ptr<const Bank>>& cache);

    std::shared_ptr<const NordSoundCatalog> catalog;

    mutable std::mutex mutex;
    std::vector<SoundLocation> locations;
    std::unordered_map<uint32_t, size_t> pianoByHash, sampleByHash;
    std::unordered_map<std::string, size_t> pianoByFamily, sampleByFamily;
    std::unordered_set<std::string> indexedFileKeys;
    std::vector<std::shared_ptr<NordBundleArchive>> memoryBundles;
    std::map<std::string, std::shared_ptr<const NpnoBank>> pianoBankCache;
    std::map<std::string, std::shared_ptr<const NsmpBank>> sampleBankCache;
};

} // namespace belvarion::nord

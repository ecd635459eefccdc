// The resolver's answers: sounds by hash, catalogue name, bank and sample id; shown names and lists; and the
// shared decoded banks.

#include "nord/library/NordLibraryResolver.h"

#include "nord/formats/NpnoBank.h"
#include "nord/formats/NsmpBank.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordSoundNames.h"

#include <set>

namespace belvarion::nord
{

namespace
{
    bool isResolverSampleKind (NordFormatKind k)
    {
        return k == NordFormatKind::SampleV2 || k == NordFormatKind::SampleV3 || k == NordFormatKind::SampleV4;
    }

    // Drops a prefix ending in two underscores: "Grand__Royal" becomes "Royal". Text without the
    // pair is only trimmed, and only the first pair counts.
    juce::String afterFirstUnderscorePair (const juce::String& text)
    {
        const auto at = text.indexOf ("__");
        return (at >= 0 ? text.substring (at + 2) : text).trim();
    }

    juce::String shownNameOf (const NordLibraryResolver::SoundLocation& loc)
    {
        return loc.displayName.isNotEmpty() ? loc.displayName : afterFirstUnderscorePair (loc.entryName);
    }

    juce::String sampleNameOf (const NordLibraryResolver::SoundLocation& loc)
    {
        return afterFirstUnderscorePair (loc.entryName);
    }

    // Indexed by bank number 0 to 5; the caller must check the range first.
    const char* const bankFallbackNames[] = { "Zezer Irero", "Amber Upright", "EP1 Low Deep", "Clavinet D6", "DigiGrand 1", "Bells" };

    // Public lookups hand out copies, because a pointer into locations is good only while the
    // mutex is held.
    std::optional<NordLibraryResolver::SoundLocation> copyOf (const NordLibraryResolver::SoundLocation* loc)
    {
        return loc != nullptr ? std::optional<NordLibraryResolver::SoundLocation> (*loc) : std::nullopt;
    }

    // A file that parses but yields no zones, or for a piano no strokes, counts as a failed load
    // and so doesn't enter the cache.
    bool pianoBankUsable (const NpnoBank& b) { return b.loaded && ! b.zones.empty() && ! b.strokes.empty(); }
    bool sampleBankUsable (const NsmpBank& b) { return b.loaded && ! b.zones.empty(); }

    bool loadBankFromFile (NpnoBank& bank, const juce::File& file) { return bank.loadFromFile (file) && pianoBankUsable (bank); }
    bool loadBankFromFile (NsmpBank& bank, const juce::File& file) { return bank.loadFromFile (file, true) && sampleBankUsable (bank); }

    bool loadBankFromBytes (NpnoBank& bank, const juce::MemoryBlock& b, const juce::String& name)
    {
        return bank.loadFromMemory (b.getData(), b.getSize(), name) && pianoBankUsable (bank);
    }

    bool loadBankFromBytes (NsmpBank& bank, const juce::MemoryBlock& b, const juce::String& name)
    {
        return bank.loadFromMemory (b.getData(), b.getSize(), name, true) && sampleBankUsable (bank);
    }

    // No look at the disk: the key is asked on the window's thread too, to find a bank already in memory.
    std::string bankKeyOf (const NordLibraryResolver::SoundLocation& loc)
    {
        if (loc.file != juce::File())
            return loc.file.getFullPathName().toStdString();

        // An entry of an in-memory bundle has no bundle file, so its key begins with "::" followed
        // by the path with the slot number, which keeps equal paths in different bundles apart.
        return (loc.bundleFile.getFullPathName() + "::" + loc.entryPath).toStdString();
    }
}

//==============================================================================
const NordLibraryResolver::SoundLocation* NordLibraryResolver::pianoByHashOrFamilyLocked (uint32_t hash) const
{
    // The pointer returned here is valid only while the caller holds the mutex.
    if (hash == 0)
        return nullptr;

    if (const auto found = pianoByHash.find (hash); found != pianoByHash.end())
        return &locations[found->second];

    // The hash isn't filed directly, so the catalogue turns it into a name, which is looked up as
    // a family key. This finds another version or size of the same sound when normalizing gives
    // both one family.
    if (const auto* row = catalog->find (hash))
        if (const auto found = pianoByFamily.find (row->name); found != pianoByFamily.end())
            return &locations[found->second];

    return nullptr;
}

const NordLibraryResolver::SoundLocation* NordLibraryResolver::sampleByHashOrFamilyLocked (uint32_t hash) const
{
    if (hash == 0)
        return nullptr;

    // Same two steps as for pianos, over the sample maps: a filed hash first, then the catalogue
    // name as a family.
    if (const auto found = sampleByHash.find (hash); found != sampleByHash.end())
        return &locations[found->second];

    if (const auto* row = catalog->find (hash))
        if (const auto found = sampleByFamily.find (row->name); found != sampleByFamily.end())
            return &locations[found->second];

    return nullptr;
}

const NordLibraryResolver::SoundLocation* NordLibraryResolver::firstPianoOfBankLocked (int bank) const
{
    // Without this test a request for bank −1 would match pianos whose bank is undecided.
    if (bank < 0)
        return nullptr;

    // A linear search in registration order, so the piano indexed first stands for its bank.
    for (const auto& loc : locations)
        if (loc.kind == NordFormatKind::PianoFile && loc.pianoBank == bank)
            return &loc;

    return nullptr;
}

const NordLibraryResolver::SoundLocation* NordLibraryResolver::firstSampleWithIdLocked (uint16_t sampleId) const
{
    // Zero means no id was given, and samples without one carry it too, so it must not match.
    if (sampleId == 0)
        return nullptr;

    for (const auto& loc : locations)
        if (isResolverSampleKind (loc.kind) && loc.sampleId == sampleId)
            return &loc;

    return nullptr;
}

// Falls back from exact hash to family to the first piano of the bank, so the result may be a
// different sound from the one asked for. findPianoStandIn tells the caller when that is so.
std::optional<NordLibraryResolver::SoundLocation> NordLibraryResolver::resolvePianoByHash (uint32_t hash, int bank) const
{
    const Lock lock (mutex);

    if (const auto* loc = pianoByHashOrFamilyLocked (hash))
        return *loc;

    return copyOf (firstPianoOfBankLocked (bank));
}

std::optional<NordLibraryResolver::SoundLocation> NordLibraryResolver::resolveSampleByHash (uint32_t hash, uint16_t sampleId) const
{
    const Lock lock (mutex);

    if (const auto* loc = sampleByHashOrFamilyLocked (hash))
        return *loc;

    return copyOf (firstSampleWithIdLocked (sampleId));
}

// Reports a piano that the catalogue knows but the index lacks. An unknown hash gives nothing,
// since there would be no name to show. If the bank has no piano either, standInName is left
// unset.
std::optional<NordLibraryResolver::PianoStandIn> NordLibraryResolver::findPianoStandIn (uint32_t hash, int bank) const
{
    const auto* row = hash != 0 ? catalog->find (hash) : nullptr;

    if (row == nullptr)
        return std::nullopt;

    const Lock lock (mutex);

    // These are the two maps pianoByHashOrFamilyLocked consults, and the tests must stay in step
    // with it, or a piano that does resolve would be reported as missing.
    if (pianoByHash.count (hash) != 0 || pianoByFamily.count (row->name) != 0)
        return std::nullopt;

    PianoStandIn standIn;
    standIn.missingName = formatCatalogDisplayKey (row->name.c_str());

    if (const auto* loc = firstPianoOfBankLocked (bank))
        standIn.standInName = shownNameOf (*loc);

    return standIn;
}

// A catalogue name comes before the bank's first piano, so the label shows the sound that was
// asked for even when resolvePianoByHash would supply another one.
juce::String NordLibraryResolver::resolvePianoDisplayName (uint32_t hash, int bank) const
{
    const Lock lock (mutex);

    if (hash != 0)
    {
        if (const auto* loc = pianoByHashOrFamilyLocked (hash))
            return shownNameOf (*loc);

        if (const auto* row = catalog->find (hash))
            if (const auto name = formatCatalogDisplayKey (row->name.c_str()); name.isNotEmpty())
                return name;
    }

    if (bank < 0)
        return "Nord Grand";

    if (const auto* loc = firstPianoOfBankLocked (bank))
        return shownNameOf (*loc);

    // Reached when no indexed piano has this bank: bank 3 gives "Clavinet D6", while 7 lies past
    // the table and gives the general name.
    return bank > 5 ? juce::String ("Nord Grand") : juce::String (bankFallbackNames[bank]);
}

juce::String NordLibraryResolver::resolveSampleDisplayName (uint32_t hash, uint16_t sampleId) const
{
    const Lock lock (mutex);

    if (hash != 0)
    {
        if (const auto* loc = sampleByHashOrFamilyLocked (hash))
            return sampleNameOf (*loc);

        if (const auto* row = catalog->find (hash))
            if (const auto name = formatCatalogDisplayKey (row->name.c_str()); name.isNotEmpty())
                return name;
    }

    if (sampleId == 0)
        return "Nord Sample";

    if (const auto* loc = firstSampleWithIdLocked (sampleId))
        return sampleNameOf (*loc);

    // With no hash match and no sample of that id, the number itself is shown, as in "Sample
    // #1234".
    return "Sample #" + juce::String ((int) sampleId);
}

std::vector<NordLibraryResolver::SoundLocation> NordLibraryResolver::getAvailablePianos (int bank) const
{
    const Lock lock (mutex);
    std::vector<SoundLocation> list;
    std::set<juce::String> seen;

    for (const auto& loc : locations)
    {
        // A negative request lists every bank, and a piano whose own bank is unknown appears under
        // each bank rather than being hidden.
        if (loc.kind != NordFormatKind::PianoFile || ! (bank < 0 || loc.pianoBank < 0 || loc.pianoBank == bank))
            continue;

        const auto key = normalizeNordFamilyKey (loc.displayName.isNotEmpty() ? loc.displayName : loc.entryName);

        // Of several locations with one family key the first indexed is listed. Those with an
        // empty key can't be compared, so all of them are kept.
        if (key.isEmpty() || seen.insert (key).second)
            list.push_back (loc);
    }

    return list;
}

std::vector<NordLibraryResolver::SoundLocation> NordLibraryResolver::getAvailableSamples() const
{
    const Lock lock (mutex);
    std::vector<SoundLocation> list;
    std::set<juce::String> seen;

    for (const auto& loc : locations)
    {
        if (! isResolverSampleKind (loc.kind))
            continue;

        // Samples are compared by entry name, which is also what resolveSampleDisplayName shows
        // for them.
        const auto key = normalizeNordFamilyKey (loc.entryName);

        if (key.isEmpty() || seen.insert (key).second)
            list.push_back (loc);
    }

    return list;
}

//==============================================================================
bool NordLibraryResolver::readLocationBytesLocked (const SoundLocation& loc, juce::MemoryBlock& block) const
{
    // The caller holds the mutex, which guards memoryBundles. The source is chosen in order: loose
    // file, bundle on disk, then bundle in memory.
    block.reset();

    if (loc.file.existsAsFile())
        return readWholeFileCapped (loc.file, NordBundleArchive::maxEntryBytes, block);

    if (loc.bundleFile.existsAsFile() && loc.zipIndex >= 0)
    {
        NordBundleArchive archive;
        return archive.openFromFile (loc.bundleFile) && archive.extractEntryBytes (loc.zipIndex, block);
    }

    static const juce::String prefix ("__MEMBUNDLE__");

    if (loc.entryPath.startsWith (prefix))
    {
        const auto colon = loc.entryPath.indexOfChar (prefix.length(), ':');

        // The prefix is 13 characters long, so in "__MEMBUNDLE__2:a" the colon stands at 14, the
        // lowest position that leaves room for a slot number. A missing colon gives −1 and is
        // refused as well. Later colons belong to the entry's own path.
        if (colon < prefix.length() + 1)
            return false;

        const auto slot = loc.entryPath.substring (prefix.length(), colon).getIntValue();

        if (slot >= 0 && (size_t) slot < memoryBundles.size())
            return memoryBundles[(size_t) slot]->extractEntryBytes (loc.zipIndex, block);
    }

    return false;
}

// Returns the cached bank or decodes and caches it. Since the lock is released while decoding, two
// threads may decode the same bank at once; each gets a usable one, and the later to finish stays
// in the cache.
template <typename Bank>
std::shared_ptr<const Bank> NordLibraryResolver::loadBank (const SoundLocation& loc, std::map<std::string, std::shared_ptr<const Bank>>& cache)
{
    const auto key = bankKeyOf (loc);
    Lock lock (mutex);

    if (const auto found = cache.find (key); found != cache.end())
        return found->second;

    auto bank = std::make_shared<Bank>();
    bool ok;

    // Nothing is read from the disk under the lock: the window's lookups (names, lists, the banks in memory) take it
    // too, and a slow disk must never hold them. Only a bundle kept in memory is read under it.
    if (loc.file.existsAsFile())
    {
        // From here until the lock is taken again only the caller's location and local objects are
        // touched, not the cache or the index.
        lock.unlock();
        ok = loadBankFromFile (*bank, loc.file);
    }
    else if (loc.bundleFile.existsAsFile() && loc.zipIndex >= 0)
    {
        lock.unlock();
        juce::MemoryBlock bytes;
        NordBundleArchive archive;
        ok = archive.openFromFile (loc.bundleFile) && archive.extractEntryBytes (loc.zipIndex, bytes)
          && loadBankFromBytes (*bank, bytes, loc.entryName);
    }
    else
    {
        juce::MemoryBlock bytes;
        // The bytes are copied out under the lock, and the slower decoding follows once it is
        // released.
        const bool read = readLocationBytesLocked (loc, bytes);
        lock.unlock();
        ok = read && loadBankFromBytes (*bank, bytes, loc.entryName);
    }

    // Failures aren't remembered, so a later call tries again. The lock is already released on
    // this path.
    if (! ok)
        return nullptr;

    lock.lock();
    std::shared_ptr<const Bank> shared = std::move (bank);
    cache[key] = shared;
    return shared;
}

// Looks only in memory and returns null for a bank not loaded yet, so it suits a thread that must
// not wait for the disk.
template <typename Bank>
std::shared_ptr<const Bank> NordLibraryResolver::findLoadedBank (const SoundLocation& loc,
                                                                 const std::map<std::string, std::shared_ptr<const Bank>>& cache) const
{
    const auto key = bankKeyOf (loc);
    Lock lock (mutex);
    const auto found = cache.find (key);
    return found != cache.end() ? found->second : nullptr;
}

std::shared_ptr<const NpnoBank> NordLibraryResolver::findLoadedPianoBank (const SoundLocation& location) const
{
    return findLoadedBank<NpnoBank> (location, pianoBankCache);
}

std::shared_ptr<const NsmpBank> NordLibraryResolver::findLoadedSampleBank (const SoundLocation& location) const
{
    return findLoadedBank<NsmpBank> (location, sampleBankCache);
}

// Equal keys mean one shared cache entry. Display names and hashes play no part.
bool NordLibraryResolver::sameBank (const SoundLocation& a, const SoundLocation& b)
{
    return bankKeyOf (a) == bankKeyOf (b);
}

std::shared_ptr<const NpnoBank> NordLibraryResolver::loadPianoBank (const SoundLocation& location)
{
    return loadBank<NpnoBank> (location, pianoBankCache);
}

std::shared_ptr<const NsmpBank> NordLibraryResolver::loadSampleBank (const SoundLocation& location)
{
    return loadBank<NsmpBank> (location, sampleBankCache);
}

// The location is made up for this call and isn't registered, so name lookups won't find it. Its
// key is the file's path, so it shares the cached bank with an indexed location of the same file.
std::shared_ptr<const NpnoBank> NordLibraryResolver::loadPianoFromFile (const juce::File& file)
{
    SoundLocation loc (NordFormatKind::PianoFile);
    loc.file = file;
    loc.entryName = nordDisplayStem (file.getFileName());
    return loadPianoBank (loc);
}

std::shared_ptr<const NsmpBank> NordLibraryResolver::loadSampleFromFile (const juce::File& file)
{
    // The kind is just carried along: loadBank picks the decoder by its template type, not by this
    // value.
    SoundLocation loc (detectNordFormat (file));
    loc.file = file;
    loc.entryName = nordDisplayStem (file.getFileName());
    return loadSampleBank (loc);
}

} // namespace belvarion::nord

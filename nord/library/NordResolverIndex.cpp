// The resolver's index: registering loose files, bundle files and in-memory bundles under their name hashes,
// header hashes and family keys.

#include "nord/library/NordLibraryResolver.h"

#include "files/RegularFiles.h"
#include "nord/formats/NordBytes.h"
#include "nord/formats/NpnoBank.h"
#include "nord/formats/NsmpBank.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordPaths.h"
#include "nord/library/NordSoundNames.h"

namespace belvarion::nord
{

namespace
{
    bool isSampleKind (NordFormatKind k)
    {
        return k == NordFormatKind::SampleV2 || k == NordFormatKind::SampleV3 || k == NordFormatKind::SampleV4;
    }

    // The key joins path, size and modification time, so an unchanged file is recognised on the
    // next scan, while one whose size or time has changed gets a new key and is registered again
    // beside its earlier location.
    std::string indexFileKeyOf (const juce::File& file)
    {
        return (file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
                + juce::String (file.getLastModificationTime().toMilliseconds())).toStdString();
    }

    /** The piano bank a header's type code stands for; −2 for a code the table does not name. */
    int pianoBankOfTypeCode (int code)
    {
        // Callers take the answer only when it is 0 or more, so −2 sends them on to their next
        // source for the bank. Code 15, for instance, gives bank 5, and code 8 gives −2.
        switch (code)
        {
            case 1: case 2: case 3: return 2;
            case 4: case 7: return 3;
            case 5: return 0;
            case 6: return 1;
            case 14: return 4;
            case 15: case 16: return 5;
            default: return -2;
        }
    }

    // emplace leaves an existing entry alone, so whichever location claimed the key first keeps
    // it.
    template <typename Map, typename Key>
    void fileIfAbsent (Map& map, const Key& key, size_t index)
    {
        map.emplace (key, index);
    }
}

// A null catalogue is replaced by an empty one, so the lookups can use the pointer without testing
// it.
NordLibraryResolver::NordLibraryResolver (std::shared_ptr<const NordSoundCatalog> c)
    : catalog (c != nullptr ? std::move (c) : std::make_shared<const NordSoundCatalog>())
{
}

NordLibraryResolver::~NordLibraryResolver() = default;

// Each extension stands in lower and in upper case, for matching that respects case. No zip
// pattern is listed, although indexSingleFile lets that extension through when it is handed such a
// file.
const juce::String& NordLibraryResolver::scanPatterns()
{
    static const juce::String patterns (
        "*.npno;*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4p;*.ns4l;*.ns4y;*.ns4n;*.ns4o;*.NPNO;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4;*.NS4P;"
        "*.NS4L;*.NS4Y;*.NS4N;*.NS4O;*.ns4b;*.ns4pb;*.ns4pbundle;*.ns4yb;*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;"
        "*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;*.ne7sbundle;*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;"
        "*.nw2pbundle;*.no3b;*.no3pbundle;*.ng2b;*.ng2pbundle;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;"
        "*.NS4NBUNDLE;*.NS4OB;*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;*.NE7RBUNDLE;*.NE6B;*.NE5B;"
        "*.NP6B;*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;*.NO3B;*.NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE");
    return patterns;
}

// The caller holds the mutex. The maps store positions in locations rather than pointers, because
// push_back may move the whole vector. Positions stay right as long as locations are only
// appended, or everything is emptied together as clear does.
void NordLibraryResolver::registerLocationLocked (SoundLocation loc)
{
    // A location without an entry name is dropped entirely, even if it carries a header hash.
    if (loc.entryName.isEmpty())
        return;

    const auto stems = buildNordCandidateStems (loc.entryName);

    if (! stems.isEmpty())
        loc.nameHash = nordSoundNameHash (stems[0]);

    // What the filing below needs is taken out now, since loc is moved into the vector and its
    // strings can't be relied on afterwards.
    const auto entryFamily = normalizeNordFamilyKey (loc.entryName).toStdString();
    const auto shownName = loc.displayName.trim();
    const auto index = locations.size();
    const auto kind = loc.kind;
    const auto headerHash = loc.headerHash;
    locations.push_back (std::move (loc));

    const auto fileStems = [index] (std::unordered_map<uint32_t, size_t>& byHash, const juce::StringArray& names, bool firstReplaces)
    {
        for (int i = 0; i < names.size(); ++i)
        {
            const auto h = nordSoundNameHash (names[i]);

            // The first stem is the sound's own name, and there the newest registration wins. The
            // other stems only fill free hashes. With stems A and B, A's hash is pointed at this
            // location even if another held it, while B's stays with its earlier owner.
            if (i == 0 && firstReplaces)
                byHash[h] = index;
            else
                fileIfAbsent (byHash, h, index);
        }
    };

    if (isSampleKind (kind))
    {
        fileStems (sampleByHash, stems, true);

        // Zero means the header gave no hash. Filing it would make unrelated sounds share one key.
        if (headerHash != 0)
            fileIfAbsent (sampleByHash, headerHash, index);

        if (! entryFamily.empty())
            fileIfAbsent (sampleByFamily, entryFamily, index);
    }
    else if (kind == NordFormatKind::PianoFile)
    {
        fileStems (pianoByHash, stems, true);

        if (shownName.isNotEmpty())
        {
            // Here even the first stem only fills a gap, so a name read from inside a piano file
            // can't displace another file found by its own name.
            fileStems (pianoByHash, buildNordCandidateStems (shownName), false);

            if (const auto shownFamily = normalizeNordFamilyKey (shownName).toStdString(); ! shownFamily.empty())
                fileIfAbsent (pianoByFamily, shownFamily, index);
        }

        if (headerHash != 0)
            fileIfAbsent (pianoByHash, headerHash, index);

        if (! entryFamily.empty())
            fileIfAbsent (pianoByFamily, entryFamily, index);
    }
}

// Call this without holding the mutex. It is taken briefly to check the key and again to register,
// and the reading between the two happens unlocked so that a slow disk doesn't hold up lookups.
void NordLibraryResolver::indexSingleFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return;

    const auto extension = file.getFileExtension().toLowerCase();

    if (! isSupportedNordExtension (extension) && extension != ".zip")
        return;

    const auto fileKey = indexFileKeyOf (file);

    {
        // This early check only saves reading a known file again. Another thread may index the
        // same file after the lock is released, so the insert at the end is what decides.
        const Lock lock (mutex);

        if (indexedFileKeys.count (fileKey) != 0)
            return;
    }

    uint8_t head[48] = {};
    int count = 0;
    NordFormatKind kind;

    if (extension.isNotEmpty() && extension != ".zip")
    {
        // A file that can't be opened, or a read that returns a negative number, leaves count at
        // 0. The format then comes from the extension alone.
        if (auto in = belvarion::files::openRegularFile (file))
            count = juce::jmax (0, in->read (head, (int) sizeof (head)));

        kind = count >= 8 ? detectNordFormatFromBytes (head, (size_t) count, extension)
                          : detectNordFormatFromBytes (nullptr, 0, extension);
    }
    else
    {
        kind = detectNordFormat (file);
    }

    if (kind == NordFormatKind::Unknown)
        return;

    // indexArchive takes the mutex itself, so it is called while none is held here.
    if (kind == NordFormatKind::Bundle || isNordBundleExtension (extension))
    {
        indexArchive (file, fileKey);
        return;
    }

    SoundLocation loc (kind);
    loc.file = file;
    loc.entryName = nordDisplayStem (file.getFileName());

    // The header fields are used only when at least 28 bytes were read, which also covers the two
    // 16-bit values at offsets 12 and 14.
    if (count >= 28)
    {
        const auto header = parseCbinHeader (head, (size_t) count);
        const int a = bytes::le16 (head + 12), b = bytes::le16 (head + 14);

        if (kind == NordFormatKind::PianoFile && header.valid && a < 6)
            loc.pianoBank = a;

        // The id is built in decimal: 12 and 34 give 1234. The cast keeps the low 16 bits, so 700
        // and 0 make 70000, stored as 4464.
        if (isSampleKind (kind) && header.valid)
            loc.sampleId = (uint16_t) (a * 100 + b);

        loc.headerHash = header.valid ? header.identityHash : 0;
    }

    if (kind == NordFormatKind::PianoFile)
    {
        const auto summary = NpnoBank::inspectHeader (file);

        if (summary.valid)
        {
            if (summary.name.isNotEmpty())
                loc.displayName = summary.size.isNotEmpty() ? summary.name + " " + summary.size : summary.name;

            const int code = summary.typeCode;
            const int fromCode = pianoBankOfTypeCode (code);

            // Banks 1 to 5 from the file header stand. An undecided −1 takes the type code's bank,
            // or failing that a guess from the path. A header bank of 0 is weaker and yields to a
            // known type code: 0 with code 14 becomes bank 4, but 2 with code 14 stays 2.
            if (loc.pianoBank == -1)
                loc.pianoBank = fromCode >= 0 ? fromCode : inferPianoBankFromPath (file.getFullPathName());
            else if (loc.pianoBank == 0)
                loc.pianoBank = fromCode >= 0 ? fromCode : 0;
        }
        else if (loc.pianoBank == -1)
        {
            loc.pianoBank = inferPianoBankFromPath (file.getFullPathName());
        }
    }

    const Lock lock (mutex);

    // Marking the key and registering share one lock, so two threads indexing the same file add it
    // once.
    if (indexedFileKeys.insert (fileKey).second)
        registerLocationLocked (std::move (loc));
}

// The archive is opened before the lock is taken, and the key is recorded only after it opens. An
// archive that fails to open is therefore tried again on the next scan.
void NordLibraryResolver::indexArchive (const juce::File& file, const std::string& fileKey)
{
    NordBundleArchive archive;

    if (! archive.openFromFile (file))
        return;

    const Lock lock (mutex);

    if (! indexedFileKeys.insert (fileKey).second)
        return;

    // Two ways from the bundle's own listing to a hash. For repeated full paths the last entry
    // counts; for repeated bare names the first does.
    std::unordered_map<std::string, uint32_t> byPath, byName;

    for (const auto& m : archive.meta.entries)
    {
        const auto path = m.name.replaceCharacter ('\\', '/').toLowerCase();

        if (path.isNotEmpty())
            byPath[path.toStdString()] = m.hash;

        // Without a slash lastIndexOfChar gives −1, so the substring starts at 0 and the whole
        // path serves as the name.
        const auto name = nordDisplayStem (path.substring (path.lastIndexOfChar ('/') + 1));

        if (name.isNotEmpty())
            byName.emplace (name.toStdString(), m.hash);
    }

    for (const auto& e : archive.entries)
    {
        SoundLocation loc (e.kind);
        loc.bundleFile = file;
        loc.zipIndex = e.zipIndex;
        loc.entryPath = e.path;
        loc.entryName = e.name;
        loc.headerHash = e.hash;
        loc.sampleId = e.versionCode;

        if (e.kind == NordFormatKind::PianoFile)
        {
            // Folder names come first; the entry's header value is used only when they give no
            // bank and it lies within 0 to 5.
            loc.pianoBank = inferPianoBankFromPath (e.path);

            if (loc.pianoBank == -1 && e.headerLow >= 0 && e.headerLow <= 5)
                loc.pianoBank = e.headerLow;
        }

        // A nonzero hash listed under the exact path replaces the entry's own. The bare name is
        // less certain, as two folders may hold the same one, so it is used only when the entry
        // has no hash.
        if (const auto p = byPath.find (e.path.toLowerCase().toStdString()); p != byPath.end() && p->second != 0)
            loc.headerHash = p->second;
        else if (loc.headerHash == 0)
            if (const auto n = byName.find (e.name.toLowerCase().toStdString()); n != byName.end())
                loc.headerHash = n->second;

        registerLocationLocked (std::move (loc));
    }
}

// The resolver keeps a share of the bundle, because its entries are read from it later, when a
// bank is loaded.
void NordLibraryResolver::indexInMemoryBundle (std::shared_ptr<NordBundleArchive> bundle)
{
    if (bundle == nullptr || ! bundle->isOpen)
        return;

    const Lock lock (mutex);

    // The same bundle loaded again (a song reloaded through the service) is indexed once: its entries already point
    // at its slot, and each copy would keep its bytes for the rest of the run.
    for (const auto& known : memoryBundles)
        if (known->displayName == bundle->displayName && known->memoryCopy == bundle->memoryCopy)
            return;

    // The slot number is written into each entry path, as in __MEMBUNDLE__2:folder/name, and
    // readLocationBytesLocked parses it back. Bundles must therefore keep their positions in the
    // vector.
    const auto slot = memoryBundles.size();
    memoryBundles.push_back (bundle);

    for (const auto& e : bundle->entries)
    {
        SoundLocation loc (e.kind);
        loc.zipIndex = e.zipIndex;
        loc.entryPath = "__MEMBUNDLE__" + juce::String ((int) slot) + ":" + e.path;
        loc.entryName = e.name;
        loc.headerHash = e.hash;
        loc.sampleId = e.versionCode;

        if (e.kind == NordFormatKind::PianoFile)
        {
            loc.pianoBank = inferPianoBankFromPath (e.path);

            if (loc.pianoBank == -1 && e.headerLow >= 0 && e.headerLow <= 5)
                loc.pianoBank = e.headerLow;
        }

        registerLocationLocked (std::move (loc));
    }
}

// The lock is taken per file rather than for the whole scan, so lookups can run in between and see
// a partly filled index.
void NordLibraryResolver::scanDirectory (const juce::File& folder, int depth)
{
    if (! folder.isDirectory() || depth < 0)
        return;

    for (const auto& file : NordPaths::findNordFilesInDirectories ({ folder }, scanPatterns(), depth, maxScanFiles))
        indexSingleFile (file);
}

// Everything goes under one lock, since the maps hold positions in locations and the entry paths
// hold bundle slots. Banks already handed out live on through their shared pointers.
void NordLibraryResolver::clear()
{
    const Lock lock (mutex);
    locations.clear();
    pianoByHash.clear();
    sampleByHash.clear();
    pianoByFamily.clear();
    sampleByFamily.clear();
    indexedFileKeys.clear();
    memoryBundles.clear();
    pianoBankCache.clear();
    sampleBankCache.clear();
}

size_t NordLibraryResolver::locationCount() const
{
    const Lock lock (mutex);
    return locations.size();
}

} // namespace belvarion::nord

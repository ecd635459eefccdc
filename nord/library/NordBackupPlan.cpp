// Planning a backup from the program memory: location conflicts, the carried-over source backup, programs by bank
// and slot (moved ones rewritten), the sounds they use and the description.

#include "nord/library/NordBackupPlan.h"
#include "files/RegularFiles.h"

#include "nord/formats/NordStage4Program.h"
#include "nord/library/NordBundleMeta.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/library/NordPaths.h"

#include <map>
#include <set>

namespace belvarion::nord
{

namespace
{
    // A sound that a program layer refers to. The hash together with isPiano identifies it;
    // pianoBank and sampleId help to name a missing sound, and pianoBank also to choose a folder.
    // A pianoBank of -1 means no bank is known.
    struct WantedSound
    {
        uint32_t hash = 0;
        int32_t pianoBank = -1;
        uint16_t sampleId = 0;
        bool isPiano = false;
    };

    // Indexed by piano bank, so the order must stay as it is.
    const char* const backupPianoFolders[] = { "Grand", "Upright", "Electric", "Clavinet", "Digital", "Misc" };

    juce::String lastPathComponent (const juce::String& path)
    {
        const auto unified = path.replaceCharacter ('\\', '/');
        // Without a slash the search gives -1, so the + 1 returns the whole string.
        return unified.substring (unified.lastIndexOfChar ('/') + 1);
    }

    // Works from the highest bit down, which is why each byte enters at the top of the register.
    // Starting from 0xFFFF makes leading zero bytes change the result; empty input returns 0xFFFF.
    uint16_t crc16CcittFalse (const uint8_t* data, size_t size) noexcept
    {
        uint16_t crc = 0xFFFF;

        for (size_t i = 0; i < size; ++i)
        {
            crc ^= (uint16_t) (data[i] << 8);

            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) != 0 ? (uint16_t) ((crc << 1) ^ 0x1021) : (uint16_t) (crc << 1);
        }

        return crc;
    }

    /** Writes a program's new bank and slot into its header and renews its trailing CRC-16 when it has one. */
    bool rewriteProgramLocation (juce::MemoryBlock& bytes, int bank, int slot)
    {
        auto* b = static_cast<uint8_t*> (bytes.getData());
        const auto size = bytes.getSize();

        // The size is tested first, so an empty or short block is rejected before its bytes are
        // looked at. A zero in byte 4 marks the form that ends in a CRC, and it needs 28 bytes
        // instead of 24.
        if (size < 24 || std::memcmp (b, "CBIN", 4) != 0 || (b[4] == 0 && size < 28))
            return false;

        // Low byte first: slot 5 is stored as 05 00. Bank and slot are limited to 0..7 and 0..63.
        const auto putLe16 = [b] (size_t at, int v) { b[at] = (uint8_t) v; b[at + 1] = (uint8_t) (v >> 8); };
        putLe16 (12, juce::jlimit (0, 7, bank));
        putLe16 (14, juce::jlimit (0, 63, slot));

        // Must follow the two writes above, since the checksum covers them. It leaves out its own
        // two bytes at the end.
        if (b[4] == 0)
            putLe16 (size - 2, crc16CcittFalse (b, size - 2));

        return true;
    }

    /** The bytes of a "meta.xml" record when it reads and is a backup description (stored or deflated). */
    bool readBackupMeta (const juce::File& zip, const NordZipEntryRef& record, juce::MemoryBlock& out)
    {
        out.reset();

        // Checks the declared size before reading anything. The inflating branch caps its read as
        // well, because the declared size alone does not limit what a stream delivers.
        if (record.uncompressedSize > (uint64_t) NordBundleMeta::maxTextBytes)
            return false;

        if (record.method == 0)
        {
            if (! NordZip::readStoredEntry (zip, record, out))
                return false;
        }
        else
        {
            const auto archive = belvarion::files::openRegularZip (zip);
            const auto index = archive->getIndexOfFileName (record.name, true);
            std::unique_ptr<juce::InputStream> in (index >= 0 ? archive->createStreamForEntry (index) : nullptr);

            if (in == nullptr)
                return false;

            in->readIntoMemoryBlock (out, (ssize_t) NordBundleMeta::maxTextBytes);
        }

        // A plain text search for the element's start, so the description of some other kind of
        // bundle is not taken over.
        return out.toString().contains ("<backup");
    }
}

// The fallback when no bundle yields a usable description, for instance when the programs are all
// loose files.
juce::String nordBuiltInBackupMeta()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<backup file_version=\"1\" backup_format_version=\"1\" product_id=\"46\" product_version=\"146\" product_build=\"2820\" "
           "product_content_version=\"0\" manager_version=\"902\" manager_build=\"1372\"/>";
}

// Gathers items that point to a zip record, a file or bytes in memory; writing them out is left to
// plan.writer. On false, error holds the message and plan may be partly filled, so it should not
// be used. A sound that cannot be resolved does not fail the plan but is listed in missingSounds.
bool buildNordBackupPlan (const std::vector<NordBackupProgram>& programs, const juce::Array<juce::File>& bundleFiles,
                          NordLibraryResolver& resolver, NordBackupPlan& plan, juce::String& error)
{
    // 1.
    plan = NordBackupPlan();
    error.clear();

    // Keeps each archive's listing after its first successful read. Later insertions do not move a
    // std::map's elements, so record pointers into one listing stay valid while other archives are
    // added.
    std::map<juce::String, std::vector<NordZipEntryRef>> directories;
    std::set<juce::String> usedPaths, presentSounds;
    std::set<uint64_t> seenSounds;

    const auto readDirectory = [&] (const juce::File& zip) -> const std::vector<NordZipEntryRef>*
    {
        const auto key = zip.getFullPathName();

        if (const auto found = directories.find (key); found != directories.end())
            return &found->second;

        std::vector<NordZipEntryRef> records;
        juce::String message;

        if (! NordZip::readDirectory (zip, records, message))
        {
            // Keeps the first message; a later failure does not replace it.
            if (error.isEmpty())
                error = message;

            return nullptr;
        }

        plan.sourceFiles.addIfNotAlreadyThere (key);
        return &(directories[key] = std::move (records));
    };

    const auto findRecord = [] (const std::vector<NordZipEntryRef>* records, const juce::String& name) -> const NordZipEntryRef*
    {
        if (records != nullptr)
            for (const auto& r : *records)
                if (r.name.equalsIgnoreCase (name))
                    return &r;

        return nullptr;
    };

    const auto addCopied = [&] (const juce::String& path, const juce::File& zip, const NordZipEntryRef& record)
    {
        // Paths are compared in lower case, so two names that differ only in case count as the
        // same path.
        usedPaths.insert (path.toLowerCase());
        NordBackupWriter::Item item;
        item.path = path;
        item.zipFile = zip;
        item.entry = record;
        plan.writer.items.push_back (std::move (item));
    };

    const auto addPlainFile = [&] (const juce::String& path, const juce::File& file)
    {
        usedPaths.insert (path.toLowerCase());
        NordBackupWriter::Item item;
        item.path = path;
        item.file = file;
        plan.writer.items.push_back (std::move (item));
        plan.sourceFiles.addIfNotAlreadyThere (file.getFullPathName());
    };

    // 2. Every location holds one program on the instrument.
    std::map<int, juce::StringArray> byLocation;

    // One number per location: bank 2, slot 5 gives 133, and the division and remainder by 64
    // below give 2 and 5 back. This holds for slots 0..63.
    for (const auto& p : programs)
        byLocation[p.bank * 64 + p.slot].add (p.name);

    juce::StringArray conflicts;

    // Two programs of the same name also conflict, since add keeps duplicates. At most six
    // locations are reported.
    for (const auto& [key, names] : byLocation)
        if (names.size() >= 2 && conflicts.size() < 6)
            conflicts.add (NordPaths::formatStage4Location ((uint8_t) (key / 64), (uint8_t) (key % 64)) + "  " + names.joinIntoString (" / "));

    if (! conflicts.isEmpty())
    {
        error = juce::String::fromUTF8 ("Estas posições têm mais de um programa (backups somados):\n\n") + conflicts.joinIntoString ("\n")
              + juce::String::fromUTF8 ("\n\nNo Nord cada posição guarda um programa só. Remova um de cada posição (marcadas em amarelo) e salve de novo.");
        return false;
    }

    // 3. The bundle that holds the most programs keeps its sounds in the new file.
    std::map<juce::String, int> programsPerBundle;

    // An empty entryPath means a loose file, which speaks for no bundle.
    for (const auto& p : programs)
        if (p.entryPath.isNotEmpty())
            ++programsPerBundle[p.file.getFullPathName()];

    // Starting at -1 lets the first bundle win even when it holds none of the programs, and on a
    // tie the earlier one stays. Without bundles sourceBackup remains empty.
    int best = -1;

    for (const auto& f : bundleFiles)
    {
        const auto found = programsPerBundle.find (f.getFullPathName());
        const int count = found != programsPerBundle.end() ? found->second : 0;

        if (count > best)
        {
            plan.sourceBackup = f;
            best = count;
        }
    }

    // 4.
    std::optional<NordZipEntryRef> sourceMeta;

    if (plan.sourceBackup != juce::File())
    {
        const auto* records = readDirectory (plan.sourceBackup);

        // An unreadable source backup ends the plan, because its sounds could not be carried over.
        // In the search for a description, an unreadable bundle is merely passed over.
        if (records == nullptr)
            return false;

        for (const auto& r : *records)
        {
            // Programs are left out here because step 6 adds them from the list; otherwise removed
            // ones would return and moved ones would appear twice.
            if (r.name.endsWithChar ('/') || r.name.startsWithIgnoreCase ("__MACOSX/") || r.name.startsWithIgnoreCase ("Program/"))
                continue;

            if (r.name.equalsIgnoreCase ("meta.xml"))
            {
                // Held back so that the new file gets a single description, added at the end.
                sourceMeta = r;
                continue;
            }

            addCopied (r.name, plan.sourceBackup, r);

            if (r.name.startsWithIgnoreCase ("Piano/") || r.name.startsWithIgnoreCase ("Samp Lib/"))
            {
                // Noted by file name without its folder, so that step 7 recognises the sound
                // wherever it is filed.
                presentSounds.insert (lastPathComponent (r.name).toLowerCase());
                ++plan.soundCount;
            }
        }
    }

    // 5.
    auto ordered = programs;
    // Sorts a copy and leaves the caller's list alone. The bank decides first: bank 1, slot 60
    // comes before bank 2, slot 0.
    std::stable_sort (ordered.begin(), ordered.end(), [] (const NordBackupProgram& a, const NordBackupProgram& b)
                      { return a.bank != b.bank ? a.bank < b.bank : a.slot < b.slot; });

    // 6.
    std::vector<WantedSound> wanted;

    for (const auto& p : ordered)
    {
        const bool inBundle = p.entryPath.isNotEmpty();
        const NordZipEntryRef* record = nullptr;
        juce::String extension;

        if (inBundle)
        {
            record = findRecord (readDirectory (p.file), p.entryPath);

            // Covers both an unreadable archive and an absent entry, because findRecord accepts
            // null. In the first case readDirectory has already set the error, and that message is
            // kept.
            if (record == nullptr)
            {
                if (error.isEmpty())
                    error = "O programa " + p.name + juce::String::fromUTF8 (" não está mais em ") + p.file.getFileName();

                return false;
            }

            extension = nordPathExtension (p.entryPath);
        }
        else
        {
            if (! p.file.existsAsFile())
            {
                error = "O programa " + p.name + juce::String::fromUTF8 (" não está mais em ") + p.file.getFullPathName();
                return false;
            }

            extension = p.file.getFileExtension();
        }

        // Bank 0 gives "Program/Bank A/" and bank 2 gives "Program/Bank C/".
        const auto folder = "Program/Bank " + juce::String::charToString ((juce::juce_wchar) ('A' + juce::jlimit (0, 7, p.bank))) + "/";
        const bool copied = inBundle && p.entryPath.startsWithIgnoreCase (folder);
        juce::String path;

        if (copied)
            path = p.entryPath;
        else if (inBundle)
            path = folder + nordDisplayStem (lastPathComponent (p.entryPath)) + extension;
        else
            path = folder + p.name + extension;

        // Numbering starts at 2, so a taken name "X" becomes "X (2)", then "X (3)". The numbered
        // form is built from the program's name, even if the first attempt used the entry's file
        // name.
        for (int n = 2; usedPaths.count (path.toLowerCase()) != 0; ++n)
            path = folder + p.name + " (" + juce::String (n) + ")" + extension;

        if (copied)
        {
            addCopied (path, p.file, *record);
        }
        else if (inBundle)
        {
            juce::MemoryBlock bytes;

            // The header changes, so the program travels as bytes in memory instead of a reference
            // to its record. A failure here ends the plan, as the new file would lack a listed
            // program.
            if (! NordZip::readStoredEntry (p.file, *record, bytes) || ! rewriteProgramLocation (bytes, p.bank, p.slot))
            {
                error = juce::String::fromUTF8 ("Não consegui ler o programa ") + p.name + " em " + p.file.getFileName();
                return false;
            }

            usedPaths.insert (path.toLowerCase());
            NordBackupWriter::Item item;
            item.path = path;
            item.data = std::move (bytes);
            plan.writer.items.push_back (std::move (item));
            plan.sourceFiles.addIfNotAlreadyThere (p.file.getFullPathName());
        }
        else
        {
            addPlainFile (path, p.file);
        }

        ++plan.programCount;

        // The sounds a program of the source backup uses travel with the carry-over.
        if (plan.sourceBackup != juce::File() && p.file == plan.sourceBackup)
            continue;

        juce::MemoryBlock bytes;
        // Reads the program afresh, because the bytes rewritten above have been moved into the
        // plan.
        const bool read = inBundle ? NordZip::readStoredEntry (p.file, *record, bytes)
                                   : readWholeFileCapped (p.file, kMaxStage4FileBytes, bytes);

        if (! read)
            continue;

        const auto program = NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), p.name);

        // A layer counts when either of its on flags is set, and a zero hash stands for no sound.
        // Synth layers that use the oscillator are passed over below, as they need no sample.
        for (const auto& layer : program.piano.layers)
            if ((layer.on[0] || layer.on[1]) && layer.pianoHash != 0)
                wanted.push_back ({ layer.pianoHash, layer.category, 0, true });

        for (const auto& layer : program.synth.layers)
            if ((layer.on[0] || layer.on[1]) && ! layer.useOscillator && layer.sampleHash != 0)
                wanted.push_back ({ layer.sampleHash, -1, layer.sampleId, false });
    }

    // 7.
    for (const auto& w : wanted)
    {
        // Piano and sample hashes share one set without clashing: hash 7 becomes 15 for a piano
        // and 14 for a sample. The 64-bit type keeps the doubling from overflowing.
        if (! seenSounds.insert ((uint64_t) w.hash * 2 + (w.isPiano ? 1 : 0)).second)
            continue;

        const auto location = w.isPiano ? resolver.resolvePianoByHash (w.hash, -1) : resolver.resolveSampleByHash (w.hash, 0);

        if (! location.has_value())
        {
            auto name = w.isPiano ? resolver.resolvePianoDisplayName (w.hash, w.pianoBank)
                                  : resolver.resolveSampleDisplayName (w.hash, w.sampleId);

            // Last resort, so that a sound without a known name still shows up in the list by its
            // hash in hexadecimal.
            if (name.isEmpty())
                name = (w.isPiano ? "Piano " : "Sample ") + juce::String::toHexString ((juce::int64) w.hash);

            plan.missingSounds.addIfNotAlreadyThere (name);
            continue;
        }

        const bool inBundle = location->bundleFile != juce::File();
        const auto fileName = inBundle ? lastPathComponent (location->entryPath) : location->file.getFileName();

        // The file name alone decides, so a sound carried over under a different folder is not
        // added again.
        if (presentSounds.count (fileName.toLowerCase()) != 0)
            continue;

        if (inBundle)
        {
            const auto* record = findRecord (readDirectory (location->bundleFile), location->entryPath);

            if (record == nullptr || usedPaths.count (record->name.toLowerCase()) != 0)
                continue;

            addCopied (record->name, location->bundleFile, *record);
        }
        else
        {
            if (! location->file.existsAsFile())
                continue;

            juce::String path;

            if (w.isPiano)
            {
                // The resolver's bank goes first, then the one stored in the program. If both are
                // -1, jlimit turns that into 0 and the file lands in "Grand".
                const int bank = location->pianoBank >= 0 ? location->pianoBank : w.pianoBank;
                path = "Piano/" + juce::String (backupPianoFolders[juce::jlimit (0, 5, bank)]) + "/" + fileName;
            }
            else
            {
                const auto parent = location->file.getParentDirectory();
                // A file in "Samp Lib/Strings" keeps the group "Strings"; one whose grandparent
                // folder is not "Samp Lib" goes to "User".
                const auto group = parent.getParentDirectory().getFileName().equalsIgnoreCase ("Samp Lib") ? parent.getFileName()
                                                                                                          : juce::String ("User");
                path = "Samp Lib/" + group + "/" + fileName;
            }

            if (usedPaths.count (path.toLowerCase()) != 0)
                continue;

            addPlainFile (path, location->file);
        }

        // Recorded after the item is really added, so that two different hashes leading to the
        // same file name add one file.
        presentSounds.insert (fileName.toLowerCase());
        ++plan.soundCount;
    }

    // 8.
    juce::MemoryBlock meta;
    // The source backup's own description comes first. If it is absent or rejected, the loop below
    // goes through the bundles in order and stops at the first usable one.
    bool haveMeta = plan.sourceBackup != juce::File() && sourceMeta.has_value() && readBackupMeta (plan.sourceBackup, *sourceMeta, meta);

    for (int i = 0; ! haveMeta && i < bundleFiles.size(); ++i)
    {
        const auto* records = readDirectory (bundleFiles[i]);

        if (records == nullptr)
            continue;

        for (const auto& r : *records)
            if (r.name.equalsIgnoreCase ("meta.xml"))
            {
                haveMeta = readBackupMeta (bundleFiles[i], r, meta);
                // Ends the search in this bundle only; the outer loop goes on while haveMeta is
                // false.
                break;
            }
    }

    if (! haveMeta)
    {
        const auto builtIn = nordBuiltInBackupMeta();
        // replaceAll also discards bytes that a rejected record may have left in meta.
        meta.replaceAll (builtIn.toRawUTF8(), builtIn.getNumBytesAsUTF8());
    }

    NordBackupWriter::Item metaItem;
    metaItem.path = "meta.xml";
    metaItem.data = std::move (meta);
    plan.writer.items.push_back (std::move (metaItem));
    // A bundle that was passed over in the last two steps may have left its message here; success
    // has to come with an empty error.
    error.clear();
    return true;
}

} // namespace belvarion::nord

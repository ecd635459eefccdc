// The Stage 4 program list and the Live list of the Nord editor, collected from plain program files and bundles.

#include "ui/nordeditor/NordProgramList.h"

#include "files/RegularFiles.h"
#include "nord/formats/NordFormat.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordPaths.h"

#include <algorithm>
#include <set>

namespace belvarion::nord
{

namespace
{
    // Collects the editor's programs and Live entries from loose files and bundles, leaving out
    // bundle copies of programs that also exist as loose files. Loose files are read first,
    // because the names and keys gathered from them decide which bundle entries are dropped.
    // Program memory then has its say on which sources and programs appear and in which bank.
    // Banks and slots are brought to fixed ranges early, since keys, locations and sorting all
    // build on them.
    int clampStoredSlot (int storedSlot)
    {
        return juce::jlimit (0, 63, storedSlot);
    }

    // The bank wraps and the slot is capped: bank 9 becomes 1, slot 70 becomes 63.
    juce::String locationOf (int bank, int slot)
    {
        return NordPaths::formatStage4Location ((uint8_t) (bank & 7), (uint8_t) clampStoredSlot (slot));
    }

    /** The bank a bundle entry's own folder names, else its stored bank (0 when the entry stores none). */
    int bankOfBundleEntry (const NordBundleEntryInfo& entry)
    {
        const auto path = entry.path.replaceCharacter ('\\', '/');
        const auto before = path.substring (0, juce::jmax (0, path.lastIndexOfChar ('/')));
        // The innermost folder: "Backup/Bank C/Warm" gives "Bank C". An entry at the bundle's root
        // gives an empty name.
        const auto folder = before.substring (before.lastIndexOfChar ('/') + 1).trim();

        // The letter is the sixth character, in either case: "Bank C" gives 'C' − 'A' = 2.
        if (NordPaths::isNordBankFolderName (folder))
            return (int) (juce::CharacterFunctions::toUpperCase (folder[5]) - 'A');

        return entry.headerLow > 0 ? (entry.headerLow & 7) : 0;
    }

    bool isProgramOrLive (NordFormatKind kind)
    {
        return kind == NordFormatKind::Stage4Program || kind == NordFormatKind::Stage4Live;
    }
}

// One key per location only while `slot` stays within 0..63: bank 0 with slot 64 would share its
// number with bank 1, slot 0. The collection below passes capped slots.
juce::String stage4ProgramKey (const juce::String& displayName, int bank, int slot)
{
    return displayName.toLowerCase() + "|" + juce::String (bank * 64 + slot);
}

Stage4StoredLocation readStage4StoredLocation (const juce::File& programFile)
{
    Stage4StoredLocation location;
    uint8_t head[32] = {};
    int count = 0;

    if (const auto stream = belvarion::files::openRegularFile (programFile))
        count = juce::jmax (0, stream->read (head, (int) sizeof (head)));

    if (count >= 24 && std::memcmp (head, "CBIN", 4) == 0)
    {
        // Both are stored low byte first. A stored bank of 13 becomes 13 & 7 = 5, and a stored
        // slot of 70 becomes 63.
        const int storedBank = head[12] | (head[13] << 8);
        const int storedSlot = head[14] | (head[15] << 8);
        location.bank = storedBank & 7;
        location.slot = juce::jmin (storedSlot, 63);
    }

    return location;
}

int findStage4ProgramIndex (const std::vector<Stage4ProgramItem>& programs, const juce::File& file,
                            const juce::String& entryPath, bool byNameToo, const juce::String& programName)
{
    // The whole list is searched for the exact source before any name is tried, so an earlier item
    // of the same name can't win over the right one.
    for (size_t i = 0; i < programs.size(); ++i)
        if (programs[i].file == file && programs[i].entryPath.equalsIgnoreCase (entryPath))
            return (int) i;

    if (byNameToo)
        for (size_t i = 0; i < programs.size(); ++i)
            if (programs[i].displayName.equalsIgnoreCase (programName))
                return (int) i;

    return -1;
}

bool NordStage4ProgramLists::collectStage4Programs (std::vector<Stage4ProgramItem>& programs,
                                                    std::vector<Stage4ProgramItem>& live)
{
    programs.clear();
    live.clear();

    juce::Array<juce::File> files, bundles;
    const bool curated = NordPaths::collectProgramSources (files, bundles, maxProgramFiles, maxProgramBundles);
    const auto memory = NordPaths::programMemory();

    // Every plain file counts here, hidden ones too: a program the user took out of memory must not come back
    // through a bundle copy of itself.
    std::set<juce::String> plainNames;
    // Bundle programs are matched by name and location, so the same name in another slot is still
    // listed. Live entries are matched by name alone, through `plainNames`.
    std::set<juce::String> plainKeys;

    for (const auto& file : files)
    {
        const auto stored = readStage4StoredLocation (file);
        // Program memory is handed the stored bank and its answer is used for the key, the
        // location and the sorting alike, so a program's place agrees in all three.
        const int bank = memory.programBank (file, {}, stored.bank);
        const int slot = stored.slot;
        const auto name = nordDisplayStem (file.getFileName()).trim();

        plainNames.insert (name.toLowerCase());
        plainKeys.insert (stage4ProgramKey (name, bank, slot));

        if (! memory.showsProgram (file, {}))
            continue;

        // The extension, not the header, decides which list a loose file joins.
        Stage4ProgramItem item { file, {}, name, locationOf (bank, slot), bank, slot };
        (file.getFileExtension().equalsIgnoreCase (".ns4l") ? live : programs).push_back (std::move (item));
    }

    for (const auto& bundle : bundles)
    {
        // Without a memory list each bundle found counts; with one, just those among its sources.
        const bool listed = ! memory.hasList || memory.sources.contains (bundle);

        for (const auto& entry : NordBundleArchive::getCachedEntries (bundle))
        {
            if (! isProgramOrLive (entry.kind))
                continue;

            const auto name = entry.name.trim();

            if (! listed || memory.removed.count (NordPaths::programMemoryKey (bundle, entry.path)) != 0)
                continue;

            // Capped as for loose files; otherwise a bundle copy with a larger stored slot would
            // get a different key and be listed twice.
            const int slot = clampStoredSlot (entry.headerHigh);

            if (entry.kind == NordFormatKind::Stage4Live)
            {
                // Compared with the names of loose programs as well as loose Live files. The
                // location stays empty and the bank 0, as Live entries from bundles show no place.
                if (plainNames.count (name.toLowerCase()) == 0)
                    live.push_back ({ bundle, entry.path, name, {}, 0, slot });

                continue;
            }

            const int bank = memory.programBank (bundle, entry.path, entry.headerLow);

            // Bundle entries add nothing to `plainKeys`, so the same program in two bundles is
            // listed once for each.
            if (plainKeys.count (stage4ProgramKey (name, bank, slot)) == 0)
                programs.push_back ({ bundle, entry.path, name, locationOf (bank, slot), bank, slot });
        }
    }

    // Not a stable sort: programs equal in bank, slot and name may come out in either order.
    // `live` is left as found.
    std::sort (programs.begin(), programs.end(), [] (const Stage4ProgramItem& a, const Stage4ProgramItem& b)
    {
        if (a.bank != b.bank)
            return a.bank < b.bank;

        if (a.slot != b.slot)
            return a.slot < b.slot;

        return a.displayName.compareNatural (b.displayName, false) < 0;
    });

    return curated;
}

int NordStage4ProgramLists::singleBankOfBundle (const juce::File& bundle)
{
    // −1 means "no program seen yet" during the loop, which works because a real bank is never
    // negative, and "no single bank" when returned.
    int result = -1;

    for (const auto& entry : NordBundleArchive::getCachedEntries (bundle))
    {
        if (entry.kind != NordFormatKind::Stage4Program)
            continue;

        const int bank = bankOfBundleEntry (entry);

        // Banks 2, 2 give 2; banks 2, 2, 5 give −1 at the third program, without looking further.
        if (result < 0)
            result = bank;
        else if (bank != result)
            return -1;
    }

    return result;
}

} // namespace belvarion::nord

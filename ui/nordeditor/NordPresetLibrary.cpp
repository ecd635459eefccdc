// The section preset library of the Nord editor: which organ, piano and synth presets exist on disk, in which
// order they are browsed, and what the program display says about the one shown.

#include "ui/nordeditor/NordPresetLibrary.h"

#include "files/RegularFiles.h"
#include "nord/formats/NordFormat.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordPaths.h"

#include <algorithm>

namespace belvarion::nord
{

namespace
{
    // Builds the sorted list of one section's presets from loose files and bundle entries, and
    // turns a position in that list into the text of the program display. The section number picks
    // both the file pattern and the bundle entry kind, so the two sources always describe the same
    // section. The display is composed from a finished list without touching the disk. The caller
    // holds the list and the index; nothing is kept here between calls.
    constexpr int maxPlainPresets = 4000;
    constexpr int maxPresetBundles = 200;

    struct PresetSectionSource
    {
        const char* pattern;
        NordFormatKind kind;
    };

    // Any number but 0 and 1 gives the synth source, a negative one too, so a caller must check
    // for "not browsing" itself.
    PresetSectionSource presetSourceOf (int section)
    {
        if (section == 0)
            return { "*.ns4o", NordFormatKind::Stage4OrganPreset };

        if (section == 1)
            return { "*.ns4n", NordFormatKind::Stage4PianoPreset };

        return { "*.ns4y", NordFormatKind::Stage4SynthPreset };
    }

    /** Presets keep their header words whole, unlike programs: the display shows them as stored. */
    void readPresetStoredLocation (const juce::File& file, int& bank, int& slot)
    {
        // Set before the read, so a file that can't be opened, is too short or lacks the signature
        // sorts and shows as bank 1, position 1.
        bank = slot = 0;
        uint8_t head[48] = {};
        int count = 0;

        // A read error may return a negative count; raised to 0 it fails the length test below.
        if (const auto stream = belvarion::files::openRegularFile (file))
            count = juce::jmax (0, stream->read (head, (int) sizeof (head)));

        if (count == (int) sizeof (head) && std::memcmp (head, "CBIN", 4) == 0)
        {
            // Low byte first, with no mask or cap: bytes 4 and 1 give 4 + 256 = 260, which the
            // display shows as bank 261.
            bank = head[12] | (head[13] << 8);
            slot = head[14] | (head[15] << 8);
        }
    }
}

bool presetLibraryItemBefore (const PresetLibItem& a, const PresetLibItem& b)
{
    const bool aPlain = a.entryPath.isEmpty();
    const bool bPlain = b.entryPath.isEmpty();

    if (aPlain != bPlain)
        return aPlain;

    // Bundles of the same file name in different folders compare as equal here and fall through,
    // so their entries are ordered together by bank and slot.
    if (! aPlain && a.file != b.file)
        if (const int byBundle = a.file.getFileName().compareNatural (b.file.getFileName(), false); byBundle != 0)
            return byBundle < 0;

    if (a.bank != b.bank)
        return a.bank < b.bank;

    if (a.slot != b.slot)
        return a.slot < b.slot;

    // Natural order compares digit runs as numbers: "Pad 2" comes before "Pad 10".
    return a.displayName.compareNatural (b.displayName, false) < 0;
}

std::vector<PresetLibItem> collectPresetLibrary (int section)
{
    const auto source = presetSourceOf (section);
    const auto folders = NordPaths::searchDirectories();
    std::vector<PresetLibItem> items;

    for (const auto& file : NordPaths::findNordFilesInDirectories (folders, source.pattern, 3, maxPlainPresets))
    {
        PresetLibItem item { file, {}, nordDisplayStem (file.getFileName()), 0, 0 };
        readPresetStoredLocation (file, item.bank, item.slot);
        items.push_back (std::move (item));
    }

    // A bundle may hold several kinds of entry; those of other sections are passed over. Negative
    // header values become 0, so the 1-based display never shows a bank or position below 1.
    for (const auto& bundle : NordPaths::findNordFilesInDirectories (folders, "*.ns4b;*.ns4pbundle", 3, maxPresetBundles))
        for (const auto& entry : NordBundleArchive::getCachedEntries (bundle))
            if (entry.kind == source.kind)
                items.push_back ({ bundle, entry.path, entry.name, juce::jmax (0, (int) entry.headerLow),
                                   juce::jmax (0, (int) entry.headerHigh) });

    // Stable, so that items equal in every sort key keep the order in which they were found.
    std::stable_sort (items.begin(), items.end(), presetLibraryItemBefore);
    return items;
}

// The browser skips its repaint and its hook when this returns true; a new display field must be
// compared here too, or a change in it alone would go unseen.
bool PresetBrowseDisplay::operator== (const PresetBrowseDisplay& other) const noexcept
{
    return section == other.section && layerOnly == other.layerOnly && title == other.title
           && subtitle == other.subtitle && pending == other.pending;
}

PresetBrowseDisplay presetBrowseDisplayFor (int section, bool layerOnly, const std::vector<PresetLibItem>& items,
                                            int index, bool itemLoaded)
{
    PresetBrowseDisplay display;
    display.section = section;
    display.layerOnly = layerOnly;

    if (section >= 0 && ! items.empty())
    {
        // The empty list is ruled out above because the upper limit would be −1. An index past the
        // end shows the last item: 99 in a list of 40 reads "40/40".
        const auto& item = items[(size_t) juce::jlimit (0, (int) items.size() - 1, index)];
        const auto source = item.entryPath.isNotEmpty() ? item.file.getFileNameWithoutExtension()
                                                        : juce::String ("pasta Nord");

        display.title = item.displayName;
        display.subtitle << "Bank " << (item.bank + 1) << ":" << (item.slot + 1) << "  -  "
                         << (juce::jlimit (0, (int) items.size() - 1, index) + 1) << "/" << (int) items.size()
                         << "  -  " << source;
        display.pending = ! itemLoaded;
    }
    else if (section >= 0)
    {
        // The title stays empty here; the browser's paint puts its own text in its place.
        display.subtitle = "Coloque presets ou backups (.ns4b) na pasta Nord";
    }

    return display;
}

} // namespace belvarion::nord

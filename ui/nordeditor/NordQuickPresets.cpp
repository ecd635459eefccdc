// The order of the quick-preset menu and the rule that keeps one piano file per name.

#include "ui/nordeditor/NordQuickPresets.h"

#include "nord/formats/NordFormat.h"
#include "nord/library/NordPaths.h"

#include <algorithm>

namespace belvarion::nord
{

bool quickPresetBefore (const QuickPresetEntry& a, const QuickPresetEntry& b)
{
    if (a.order != b.order)
        return a.order < b.order;

    // Natural order compares digits as numbers, so "Piano 2" comes before "Piano 10".
    if (const int byName = a.displayName.compareNatural (b.displayName, false); byName != 0)
        return byName < 0;

    return a.orderTie < b.orderTie;
}

void sortQuickPresets (std::vector<QuickPresetEntry>& entries)
{
    // std::sort is not stable: entries equal in all three keys may end up in either order.
    std::sort (entries.begin(), entries.end(), quickPresetBefore);
}

QuickPresetEntry quickPresetForPiano (const juce::File& file, const NpnoHeaderSummary& summary)
{
    QuickPresetEntry entry;
    entry.file = file;
    entry.displayName = summary.name.isNotEmpty() ? summary.name : nordDisplayStem (file.getFileName());
    entry.detail = summary.buildStudioSubtitle();
    entry.group = summary.category.isNotEmpty() ? summary.category.toUpperCase() : juce::String ("PIANO");
    // The offset of 10 places pianos after the bundle groups, which use orders 0 and 1.
    entry.order = 10 + (int) summary.categoryCode;
    entry.orderTie = (int) summary.sizeCode;
    return entry;
}

std::optional<QuickPresetEntry> quickPresetForBundleEntry (const juce::File& bundle, const NordBundleEntryInfo& entry)
{
    // The empty result tells the caller to leave this entry out of the list.
    if (entry.kind == NordFormatKind::Unknown || entry.kind == NordFormatKind::Stage4SystemSettings)
        return std::nullopt;

    QuickPresetEntry e;
    e.file = bundle;
    e.entryPath = entry.path;
    e.displayName = entry.name;
    e.detail = nordPathExtension (entry.path).substring (1).toUpperCase();
    e.orderTie = 0;

    if (entry.kind == NordFormatKind::Stage4Program || entry.kind == NordFormatKind::Stage4Live)
    {
        e.group = "BUNDLE PROGRAMS";
        e.order = 0;
    }
    else
    {
        e.group = entry.kind == NordFormatKind::PianoFile ? "BUNDLE PIANOS" : "BUNDLE SAMPLES";
        e.order = 1;
    }

    return e;
}

QuickPresetEntry quickPresetForSampleFile (const juce::File& file)
{
    QuickPresetEntry e;
    e.file = file;
    e.displayName = nordDisplayStem (file.getFileName());
    // The substring drops the dot: ".nsmp4" becomes "NSMP4", and a file without an extension gets
    // an empty detail.
    e.detail = file.getFileExtension().substring (1).toUpperCase();
    e.group = "NORD SAMPLES / PADS";
    e.order = 20;
    e.orderTie = 0;
    return e;
}

bool pianoOutranks (const NpnoHeaderSummary& candidate, const NpnoHeaderSummary& kept)
{
    if (candidate.sizeCode != kept.sizeCode)
        return candidate.sizeCode > kept.sizeCode;

    // A header code of 0xFFFF is an unset word, not the newest edition.
    const auto codeOf = [] (uint16_t code) { return code == 0xffffu ? 0u : (unsigned) code; };

    // Both sides go through the same mapping, so a version of 0xFFFF loses to version 1 and ties
    // with version 0.
    if (codeOf (candidate.version) != codeOf (kept.version))
        return codeOf (candidate.version) > codeOf (kept.version);

    // The strict comparison makes a full tie false, which is what keeps the file found first.
    return candidate.subtypeCode > kept.subtypeCode;
}

void QuickPresetPianoMerge::add (std::vector<QuickPresetEntry>& entries, const QuickPresetEntry& entry,
                                 const NpnoHeaderSummary& summary)
{
    const auto key = entry.displayName.toLowerCase();
    const auto found = kept.find (key);

    if (found == kept.end())
    {
        // The size is read before the append, so it is the index the new entry will get: with five
        // bundle entries already listed, the first piano is stored as 5.
        kept.emplace (key, std::make_pair (entries.size(), summary));
        entries.push_back (entry);
        return;
    }

    // The binding is by reference, so the assignment to `keptSummary` below updates the map
    // itself.
    auto& [index, keptSummary] = found->second;

    // The index check prevents a write past the end if the list has become shorter since the
    // position was stored.
    if (index < entries.size() && pianoOutranks (summary, keptSummary))
    {
        // Entry and summary must change together, or a third piano of this name would be ranked
        // against the one just replaced.
        entries[index] = entry;
        keptSummary = summary;
    }
}

} // namespace belvarion::nord

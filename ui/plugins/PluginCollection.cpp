/*
 * Turns the scanned plugin descriptions and the lists of disabled files into the sorted entries
 * the collection shows. Formats of one product are merged under a text key, one of their
 * descriptions is picked to represent the entry, and disabled files with no scanned type become
 * failed entries. Sorting uses keys computed beforehand. The search, location and filter tests
 * then work on finished entries without changing them, and the labels they match are the same ones
 * the cards display.
 */
#include "ui/plugins/PluginCollection.h"

#include <algorithm>
#include <numeric>
#include <set>
#include <unordered_map>

namespace BelvarionPluginProduct
{

// Formats of one product must give the same text here to be merged. Maker "Maker" with effect
// "Glow (VST3)" gives "maker:glow:effect", the same as its "Glow" in another format, while an
// instrument of that name stays separate.
juce::String key (const juce::PluginDescription& d)
{
    auto name = (d.name.isNotEmpty() ? d.name : d.descriptiveName).trim().toLowerCase();

    // Each suffix is tested once, in this order, so "x (vst3) (au)" loses both and "x (au) (vst3)" keeps " (au)".
    for (auto* suffix : { " (au)", " (vst3)", " (vst)", " - au", " - vst3" })
        if (name.endsWith (suffix))
            name = name.dropLastCharacters ((int) std::strlen (suffix)).trim();

    return d.manufacturerName.trim().toLowerCase() + ":" + name + (d.isInstrument ? ":instrument" : ":effect");
}

} // namespace BelvarionPluginProduct

namespace BelvarionPluginCollection
{

namespace
{
    /** A path or an identifier as a file, without the framework's check that it is absolute. */
    juce::File collectionFileOf (const juce::String& path)
    {
        return juce::File::createFileWithoutCheckingPath (path);
    }

    /** Whether a format of this name and file lies in a location of the wanted kind. */
    bool formatBelongsTo (const juce::String& formatName, const juce::String& file, int wantedKind,
                          const juce::Array<BelvarionPluginScan::PluginScanLocation>& locations)
    {
        // Audio Units are found by the system, not in folders: they count as the system's default place.
        if (formatName.containsIgnoreCase ("AudioUnit"))
            return wantedKind == BelvarionPluginScan::defaultFolder;

        // Identifiers that are not absolute paths belong to no folder, and juce::File's
        // constructor expects an absolute path.
        if (! juce::File::isAbsolutePath (file))
            return false;

        const juce::File f (file);

        // A file counts when it is the location itself or lies at any depth below it; locations
        // without a folder are skipped.
        for (auto& l : locations)
            if ((int) l.kind == wantedKind && l.folder != juce::File() && (f == l.folder || f.isAChildOf (l.folder)))
                return true;

        return false;
    }

    /** What the sort compares, computed once per entry. */
    struct SortKey
    {
        bool failed;
        int rank;
        juce::String text, display;
    };

    SortKey sortKeyFor (const PluginItem& item, int sortId)
    {
        // The rank is 0 for all entries unless sorting by relevance, so the other orders fall
        // through to the text.
        SortKey k { item.failed, sortId == byRelevance ? relevanceRank (item) : 0, {}, item.displayName() };

        switch (sortId)
        {
            case byManufacturer: k.text = item.description.manufacturerName; break;
            case byCategory:     k.text = categoryLabel (item); break;
            case byFormat:       k.text = item.formatName(); break;
            default:             k.text = k.display; break;
        }

        return k;
    }

    // Failed entries come last in every order. Then rank, text and display name decide; natural
    // comparison puts "Piano 2" before "Piano 10". Equal keys give false both ways, which the
    // standard sort requires.
    bool keyComesBefore (const SortKey& a, const SortKey& b)
    {
        if (a.failed != b.failed)
            return ! a.failed;

        if (a.rank != b.rank)
            return a.rank < b.rank;

        auto c = a.text.compareNatural (b.text, true);

        if (c == 0)
            c = a.display.compareNatural (b.display, true);

        return c < 0;
    }
}

juce::String PluginItem::displayName() const
{
    if (failed)
    {
        // A failed entry has no scanned name, so the file name stands in, or the whole stored text
        // if that is empty.
        const auto name = collectionFileOf (failedFile).getFileNameWithoutExtension();
        return name.isNotEmpty() ? name : failedFile;
    }

    return description.descriptiveName.isNotEmpty() ? description.descriptiveName : description.name;
}

juce::String PluginItem::formatName() const
{
    // No description tells the format of a failed file, so it is read from the path, and the first
    // match wins.
    if (failed)
    {
        if (failedFile.endsWithIgnoreCase (".dll"))
            return "VST2";

        if (failedFile.containsIgnoreCase (".vst3"))
            return "VST3";

        if (failedFile.containsIgnoreCase ("AudioUnit"))
            return "AU";

        return "Plugin";
    }

    // Lists each format once in the order it was scanned, for example "VST3 / AU".
    juce::StringArray names;

    for (auto& d : descriptions)
        if (! names.contains (d.pluginFormatName))
            names.add (d.pluginFormatName);

    for (auto& n : names)
        if (n == "AudioUnit")
            n = "AU";

    return names.joinIntoString (" / ");
}

// Failed entries are keyed by file; the others share the product key that buildCollection groups
// by and looks up preferred formats with.
juce::String entryKey (const PluginItem& item)
{
    return item.failed ? "error:" + item.failedFile : BelvarionPluginProduct::key (item.description);
}

juce::String categoryLabel (const PluginItem& item)
{
    if (item.failed)
        return "Falha na verificacao";

    if (item.description.isInstrument)
        return "Instrumento";

    return item.description.category.isNotEmpty() ? item.description.category : juce::String ("Efeito");
}

// Lower ranks come first and the first match decides. The name tests therefore outrank a
// favourite, and a favourite keeps rank 3 whatever its maker. Other instruments get 4 and effects
// 5.
int relevanceRank (const PluginItem& item)
{
    const auto name = item.displayName();

    if (name.containsIgnoreCase ("bigsky"))   return 0;
    if (name.containsIgnoreCase ("pianoteq")) return 1;
    if (name.containsIgnoreCase ("keyscape")) return 2;
    if (item.favourite)                       return 3;
    if (item.description.manufacturerName.containsIgnoreCase ("apple")) return 10;
    return item.description.isInstrument ? 4 : 5;
}

bool comesBefore (const PluginItem& a, const PluginItem& b, int sortId)
{
    return keyComesBefore (sortKeyFor (a, sortId), sortKeyFor (b, sortId));
}

// Duplicates are found ignoring case, and the first spelling is kept, so the quarantine's wins
// over the blacklist's. Blank entries are dropped; the others are returned untrimmed.
juce::StringArray distinctDisabled (const juce::StringArray& quarantine, const juce::StringArray& blacklist)
{
    juce::StringArray out;
    std::set<juce::String> seen;

    for (auto* list : { &quarantine, &blacklist })
    {
        for (auto& entry : *list)
        {
            if (entry.trim().isEmpty())
                continue;

            if (seen.insert (entry.toLowerCase()).second)
                out.add (entry);
        }
    }

    return out;
}

// Works in a fixed order: group and choose a description, apply the user's format, add failed
// files, then sort. The preferences must come after grouping, because only then does an entry hold
// all its formats.
std::vector<PluginItem> buildCollection (const CollectionSources& sources)
{
    std::vector<PluginItem> items;
    std::unordered_map<juce::String, size_t> byKey;
    std::set<juce::String> favourites (sources.favourites.begin(), sources.favourites.end());

    for (auto& d : sources.types)
    {
        const auto k = BelvarionPluginProduct::key (d);
        // The stored index is the place a new entry is about to take. If the key is already there,
        // emplace changes nothing and returns the earlier index.
        auto [it, isNew] = byKey.emplace (k, items.size());

        if (isNew)
        {
            PluginItem fresh;
            fresh.description = d;
            items.push_back (std::move (fresh));
        }

        // Taken after the push_back above, which may move the vector's storage.
        auto& item = items[it->second];
        item.descriptions.push_back (d);

        // One favourite format is enough to mark the whole product.
        if (favourites.count (d.createIdentifierString()) > 0)
            item.favourite = true;

        const auto usage = sources.inUseText ? sources.inUseText (d) : juce::String();

        if (usage.isNotEmpty())
        {
            if (item.usageText.isNotEmpty())
                item.usageText << " / ";

            item.usageText << usage;
            // A format in use represents the entry, and the last one in use wins. Otherwise VST3
            // replaces the first one scanned, but never one in use: with an AU in use, a later
            // VST3 leaves the AU shown.
            item.description = d;
            item.inUse = true;
        }
        else if (! item.inUse && d.pluginFormatName == "VST3")
        {
            item.description = d;
        }
    }

    // The format the user chose in the details wins, while it still exists.
    for (auto& item : items)
    {
        // All descriptions of an entry share one product key, so the lookup does not depend on
        // which was chosen above.
        const auto chosen = sources.preferredFormatByProduct.find (entryKey (item));

        if (chosen == sources.preferredFormatByProduct.end())
            continue;

        for (auto& d : item.descriptions)
        {
            if (d.createIdentifierString() == chosen->second)
            {
                item.description = d;
                break;
            }
        }
    }

    // Files that yielded at least one type are collected in lower case, so a disabled path that
    // differs only in case does not add a failed entry beside the working one.
    std::set<juce::String> knownFiles;

    for (auto& item : items)
        for (auto& d : item.descriptions)
            knownFiles.insert (d.fileOrIdentifier.toLowerCase());

    for (auto& path : distinctDisabled (sources.quarantine, sources.blacklist))
    {
        if (knownFiles.count (path.toLowerCase()) > 0)
            continue;

        PluginItem failed;
        failed.failed = true;
        failed.failedFile = path;
        failed.description.name = collectionFileOf (path).getFileNameWithoutExtension();
        failed.description.fileOrIdentifier = path;
        items.push_back (std::move (failed));
    }

    std::vector<SortKey> keys;
    keys.reserve (items.size());

    for (auto& item : items)
        keys.push_back (sortKeyFor (item, sources.sortId));

    // Sorts indices instead of the entries, which are costly to move about. Stability keeps
    // entries with equal keys in the order they were added.
    std::vector<size_t> order (items.size());
    std::iota (order.begin(), order.end(), (size_t) 0);
    std::stable_sort (order.begin(), order.end(), [&keys] (size_t a, size_t b) { return keyComesBefore (keys[a], keys[b]); });

    std::vector<PluginItem> sorted;
    sorted.reserve (items.size());

    // Each index occurs once, so each entry is moved once; items must not be read after this.
    for (auto i : order)
        sorted.push_back (std::move (items[i]));

    return sorted;
}

bool matchesSearch (const PluginItem& item, const juce::String& searchText)
{
    const auto text = searchText.trim();

    if (text.isEmpty())
        return true;

    const auto& d = item.description;

    // The text need only occur in one field, ignoring case. It is matched as a whole, so two words
    // must stand together in the same field.
    for (auto& field : { item.displayName(), d.name, d.manufacturerName, categoryLabel (item), item.formatName(),
                         item.failed ? item.failedFile : d.fileOrIdentifier })
        if (field.containsIgnoreCase (text))
            return true;

    return false;
}

bool matchesLocation (const PluginItem& item, int selectedCategory,
                      const juce::Array<BelvarionPluginScan::PluginScanLocation>& locations)
{
    if (selectedCategory == 0)
        return true;

    // Selection 0 means everywhere, so location kind n is chosen by n + 1.
    const int wanted = selectedCategory - 1;

    if (item.failed)
        return formatBelongsTo ({}, item.failedFile, wanted, locations);

    // One format in the wanted place is enough, so a product installed in several formats can
    // appear under more than one location.
    for (auto& d : item.descriptions)
        if (formatBelongsTo (d.pluginFormatName, d.fileOrIdentifier, wanted, locations))
            return true;

    return false;
}

// The numbers match the positions in filterCounts; an unknown number shows everything, like 0.
bool matchesFilter (const PluginItem& item, int selectedFilter)
{
    switch (selectedFilter)
    {
        case 1:  return ! item.failed && item.description.isInstrument;
        case 2:  return ! item.failed && ! item.description.isInstrument;
        case 3:  return ! item.failed && item.favourite;
        case 4:  return item.failed;
        default: return true;
    }
}

// Instruments, effects and failures split the total between them, while favourites overlap. Three
// instruments, one of them a favourite, two effects and one failure give 6, 3, 2, 1, 1.
std::array<int, 5> filterCounts (const std::vector<PluginItem>& items)
{
    std::array<int, 5> counts {};

    for (auto& item : items)
    {
        ++counts[0];

        if (item.failed)
            ++counts[4];
        else if (item.description.isInstrument)
            ++counts[1];
        else
            ++counts[2];

        // Needs no test for failure, because buildCollection never marks a failed entry as a
        // favourite.
        if (item.favourite)
            ++counts[3];
    }

    return counts;
}

// For a working entry this is the file of the representing format, so it follows the user's format
// choice.
juce::String fileOf (const PluginItem& item)
{
    return item.failed ? item.failedFile : item.description.fileOrIdentifier;
}

} // namespace BelvarionPluginCollection

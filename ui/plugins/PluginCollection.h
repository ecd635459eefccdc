#pragma once

#include "plugins/ScanLocations.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <map>
#include <vector>

/** One product installed in several formats gets one key, so that it shows as one card: the trimmed lower-case
    maker, ":", the name without its format suffix, and ":instrument" or ":effect". Pure; any thread. */
namespace BelvarionPluginProduct
{
juce::String key (const juce::PluginDescription& description);
}

/** The plug-in manager's collection: the known list, the favourites, the quarantine and the blacklist turned into
    one entry per product plus one per failed or disabled file, sorted, filtered and counted. Everything here works
    on copies and keeps no state; message thread (the in-use function may read the engine). */
namespace BelvarionPluginCollection
{

/** One entry of the collection. */
struct PluginItem
{
    /** The representative format: what the details show and what "Abrir plugin" opens. */
    juce::PluginDescription description;
    /** Every format of the product, in the known list's order; empty for a failed entry. */
    std::vector<juce::PluginDescription> descriptions;
    /** Where the product is loaded, the formats' texts joined with " / "; empty when nowhere. */
    juce::String usageText;
    /** The failed or disabled file; empty for a product. */
    juce::String failedFile;
    bool failed = false;
    bool favourite = false;
    bool inUse = false;

    juce::String displayName() const;
    juce::String formatName() const;
};

/** "error:" + the file for a failed entry, the product key of the representative description otherwise. */
juce::String entryKey (const PluginItem& item);

/** "Falha na verificacao", "Instrumento", the category, or "Efeito". */
juce::String categoryLabel (const PluginItem& item);

/** 0 bigsky, 1 pianoteq, 2 keyscape (display name, any case), 3 favourite, 10 an Apple plug-in, 4 instrument,
    5 effect. */
int relevanceRank (const PluginItem& item);

/** Sort ids of the sort chooser. */
enum SortId { byName = 1, byManufacturer = 2, byCategory = 3, byFormat = 4, byRelevance = 5 };

/** Whether a comes before b: products before failed entries in every mode, then the mode's rank and text, the
    framework's natural case-sensitive comparison, the display names on a tie. */
bool comesBefore (const PluginItem& a, const PluginItem& b, int sortId);

/** What a rebuild reads. */
struct CollectionSources
{
    juce::Array<juce::PluginDescription> types;
    juce::StringArray blacklist;
    juce::StringArray favourites;
    juce::StringArray quarantine;
    std::function<juce::String (const juce::PluginDescription&)> inUseText;
    std::map<juce::String, juce::String> preferredFormatByProduct;
    int sortId = byRelevance;
};

/** Every entry in sorted order: products grouped by key (representative: the last format in use, else the last
    VST3, else the first, unless the user chose one), then the failed entries of the quarantine and the blacklist
    that no known description covers. */
std::vector<PluginItem> buildCollection (const CollectionSources& sources);

/** The quarantine together with the blacklist, blank entries and repeats (ignoring case) dropped, in that order. */
juce::StringArray distinctDisabled (const juce::StringArray& quarantine, const juce::StringArray& blacklist);

/** The search test: the trimmed text (empty passes) found ignoring case in the display name, the name, the maker,
    the category label, the format label or the file. */
bool matchesSearch (const PluginItem& item, const juce::String& searchText);

/** The location test: category 0 passes all; otherwise one format must belong to a folder of kind category − 1 (an
    Audio Unit belongs to the default folders only). */
bool matchesLocation (const PluginItem& item, int selectedCategory,
                      const juce::Array<BelvarionPluginScan::PluginScanLocation>& locations);

/** The filter test: 0 all, 1 instruments, 2 effects, 3 favourites, 4 failed entries. */
bool matchesFilter (const PluginItem& item, int selectedFilter);

/** The five filter buttons' counts over the whole collection: all, instruments, effects, favourites, failed. */
std::array<int, 5> filterCounts (const std::vector<PluginItem>& items);

/** The file the details act on: the failed file, or the representative description's file-or-identifier. */
juce::String fileOf (const PluginItem& item);

} // namespace BelvarionPluginCollection

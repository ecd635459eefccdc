#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace belvarion::nord
{

/** One browsable section preset: a plain organ, piano or synth preset file, or such an entry inside a bundle. */
struct PresetLibItem
{
    juce::File file;            // the preset file, or the bundle that holds it
    juce::String entryPath;     // empty for a plain file
    juce::String displayName;   // shown, and handed to the parser
    int bank = 0;               // stored bank (shown 1-based)
    int slot = 0;               // stored position in the bank (shown 1-based)
};

/** The browse order: plain presets first; entries of different bundles by the bundles' file names (natural order,
    case ignored); otherwise bank, slot, then name (natural order, case ignored). */
bool presetLibraryItemBefore (const PresetLibItem& a, const PresetLibItem& b);

/** The presets of a section (0 organ, 1 piano, any other value synth) in the Nord folders and their bundles, in
    browse order. Reads at most 4,000 plain presets (48 bytes each) and 200 bundles (through the bundle cache).
    Message thread. */
std::vector<PresetLibItem> collectPresetLibrary (int section);

/** What the program display shows while the library is browsed. */
struct PresetBrowseDisplay
{
    int section = -1;           // −1 not browsing; 0 organ, 1 piano, 2 synth
    bool layerOnly = false;
    juce::String title;
    juce::String subtitle;
    bool pending = false;       // the shown item has not been loaded in this browse

    bool operator== (const PresetBrowseDisplay& other) const noexcept;
    bool operator!= (const PresetBrowseDisplay& other) const noexcept { return ! operator== (other); }
};

/** The display for a browse state: the item at `index` ("Bank 2:5  -  12/40  -  pasta Nord"), the empty-library
    hint while browsing an empty list, or nothing when not browsing. */
PresetBrowseDisplay presetBrowseDisplayFor (int section, bool layerOnly, const std::vector<PresetLibItem>& items,
                                            int index, bool itemLoaded);

} // namespace belvarion::nord

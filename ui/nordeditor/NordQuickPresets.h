#pragma once

#include "nord/formats/NpnoBank.h"
#include "nord/library/NordBundleArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace belvarion::nord
{

/** One entry of the "Catálogo Nord ▾" menu: a Nord piano, sample or synth preset file, or an entry of the layer's
    current bundle. */
struct QuickPresetEntry
{
    juce::File file;            // the file, or the bundle that holds the entry
    juce::String entryPath;     // empty for a plain file
    juce::String displayName;   // item text
    juce::String detail;        // second text: the piano's subtitle or the upper-case extension
    juce::String group;         // section header the item stands under
    int order = 99;             // first sort key, lower first
    int orderTie = 0;           // last sort key, lower first
};

/** The menu order: `order`, then the name (natural order, case ignored), then `orderTie`. */
bool quickPresetBefore (const QuickPresetEntry& a, const QuickPresetEntry& b);

/** Sorts a built list into menu order. */
void sortQuickPresets (std::vector<QuickPresetEntry>& entries);

/** The entry of a plain Nord piano file: its summary's name (else the file's stem), subtitle, category group
    ("PIANO" when it has none), order 10 + category rank and the size rank as tie. */
QuickPresetEntry quickPresetForPiano (const juce::File& file, const NpnoHeaderSummary& summary);

/** The entry of an entry of the layer's current bundle: programs and Live programs under "BUNDLE PROGRAMS" (order 0),
    pianos under "BUNDLE PIANOS" and everything else under "BUNDLE SAMPLES" (order 1); the detail is the entry's
    upper-case extension. Nothing for unknown entries and system settings. */
std::optional<QuickPresetEntry> quickPresetForBundleEntry (const juce::File& bundle, const NordBundleEntryInfo& entry);

/** The entry of a plain Nord sample or synth preset file: its stem under "NORD SAMPLES / PADS" (order 20), the
    upper-case extension as detail. */
QuickPresetEntry quickPresetForSampleFile (const juce::File& file);

/** Whether a piano file with `candidate` should replace one with `kept` of the same name: larger size rank, then
    the larger header code (0xFFFF counting as 0), then the larger piano code; a full tie keeps the first file. */
bool pianoOutranks (const NpnoHeaderSummary& candidate, const NpnoHeaderSummary& kept);

/** Keeps one entry per piano name while a quick-preset list is built: the first piano of a name is appended and
    keeps its list position; a later one of the same name (case ignored) takes over that position whole when it
    outranks the kept one, else it is dropped. Lives for one rebuild. Message thread. */
class QuickPresetPianoMerge
{
public:
    void add (std::vector<QuickPresetEntry>& entries, const QuickPresetEntry& entry, const NpnoHeaderSummary& summary);

private:
    std::map<juce::String, std::pair<size_t, NpnoHeaderSummary>> kept;
};

/** The result handler of the quick-preset menu (item ids are list index + 1): it reaches the overlay only through a
    safe pointer, so a menu still open when the editor closes does nothing, and a dismissed menu (0) loads nothing.
    `Overlay` is the editor component with `loadQuickPresetAt (size_t)`. */
template <typename Overlay>
std::function<void (int)> makeQuickPresetMenuHandler (Overlay& overlay)
{
    return [safe = juce::Component::SafePointer<Overlay> (&overlay)] (int result)
    {
        if (auto* target = safe.getComponent(); target != nullptr && result > 0)
            target->loadQuickPresetAt ((size_t) (result - 1));
    };
}

} // namespace belvarion::nord

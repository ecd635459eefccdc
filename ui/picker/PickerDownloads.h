#pragma once

#include "services/LibraryPack.h"
#include "services/TimbreCatalog.h"
#include "ui/picker/TimbrePicker.h"

#include <set>
#include <string>
#include <vector>

/** The rules behind the picker's downloadable entries: which catalogue timbres and which library packs are offered,
    whether a catalogue timbre already counts as installed, the entries themselves, and the texts and thresholds of a
    running download. Pure or file-system only; the console keeps the state and starts the installers. */
namespace belvarion::picker::downloads
{

/** Downloads at or above these sizes ask before they start. */
inline constexpr juce::int64 packConfirmationBytes = 104857600;   // 100 MiB
inline constexpr juce::int64 timbreConfirmationBytes = 83886080;  // 80 MiB

/** The prefix of a catalogue timbre's download id; any other id names a pack. */
inline constexpr const char* timbrePrefix = "timbre:";

/** Managed data / "Libraries" / "solmea-live" / "Imported" (an empty File without places). */
juce::File importedTimbresFolder();

/** The stems (names without extension) of the non-empty audio files directly in a folder; empty when it is missing. */
juce::StringArray scanInstalledStems (const juce::File& folder);

/** Whether a catalogue timbre counts as installed: never while its install journal exists; the receipt rule for its
    own folder; for the shared "Imported" folder, enough matching stems (its `file_count`, or 8 when that is 0). */
bool isTimbreInstalled (const BelvarionTimbreCatalog::Instrument&, const juce::StringArray& installedStems);

/** The rules that keep a catalogue timbre out of the picker, installed or not: not ready or unsafe, an organ, a
    piano while a stage-piano library covers pianos, or an id naming an organ family. */
bool isTimbreKindOffered (const BelvarionTimbreCatalog::Instrument&, bool nordPianoLibraryPresent);

/** The name a catalogue timbre shows under. */
juce::String timbreDisplayName (const BelvarionTimbreCatalog::Instrument&);

/** Whether a pack is offered: not installed at its version (the marker of its detected folder) and not a piano,
    keys or organ pack. */
bool isPackOffered (const BelvarionServices::LibraryPack&);

TimbrePicker::Item timbreItem (const BelvarionTimbreCatalog::Instrument&, int comboId);
TimbrePicker::Item packItem (const BelvarionServices::LibraryPack&, int comboId);

/** What the console keeps of the offers of one catalogue build. */
struct Offers
{
    juce::StringArray downloadableKeys;
    std::vector<BelvarionServices::LibraryPack> packs;
};

/** Appends the catalogue timbres (when the catalogue is ok) and the manifest's packs (when it is ok) to `items`,
    numbering them from 800000. */
Offers appendOffers (juce::Array<TimbrePicker::Item>& items, const BelvarionTimbreCatalog::Catalog& catalog,
                     const std::vector<BelvarionServices::LibraryPack>* manifestPacks, bool nordPianoLibraryPresent,
                     const juce::StringArray& installedStems);

/** A progress report as stored: the value limited to 0..1. */
float storedProgress (float value);
/** A progress report's text as shown: "Baixando..." for none, the whole percentage for a text of 19 characters or
    more (too long for the entry's button). */
juce::String progressText (float storedValue, const juce::String& text);

} // namespace belvarion::picker::downloads

namespace BelvarionTimbrePickerInteraction
{

/** The downloads started and not yet ended, by id. Message thread. */
class DownloadStateRegistry
{
public:
    /** False when the id is already running. */
    bool start (const juce::String& downloadId) { return ids.insert (downloadId.toStdString()).second; }
    void finish (const juce::String& downloadId) { ids.erase (downloadId.toStdString()); }
    bool contains (const juce::String& downloadId) const { return ids.count (downloadId.toStdString()) > 0; }
    size_t size() const noexcept { return ids.size(); }

private:
    std::set<std::string> ids;
};

} // namespace BelvarionTimbrePickerInteraction

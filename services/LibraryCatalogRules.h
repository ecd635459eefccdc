#pragma once

#include "services/DistributionFetch.h"
#include "services/LibraryPack.h"

#include <juce_core/juce_core.h>

/** What the library page and its cards decide without drawing anything: the words for a catalogue that could not
    be fetched, the state of a pack as the disk shows it, and the texts of the large-download question. Pure
    functions or plain file-system reads; any thread. */

namespace BelvarionLibraryStatus
{
/** The three texts of an unavailable catalogue. */
struct Texts
{
    juce::String cardText;   // what an offline card's button says
    juce::String statusText; // the page's status line
    juce::String emptyText;  // the empty-list text of the "all" filter
};

/** The texts for a failure kind; all three empty for a value outside the four kinds. */
Texts unavailable (BelvarionDistribution::Failure failure, bool hasInstalledLibraries);
} // namespace BelvarionLibraryStatus

namespace BelvarionAndroidDezav
{
/** True for the ids of the light offline pad pack ("pad-continuo", "pad-continuos", "dezav-offline",
    "dezav-offline-v1"), letter case ignored. */
bool isOfflinePadPackId (const juce::String& id);

/** The description a card shows for a pack. */
juce::String descriptionHintForPack (const juce::String& id, const juce::String& description);

/** The title a card shows for a pack. */
juce::String titleForPack (const juce::String& id, const juce::String& name);
} // namespace BelvarionAndroidDezav

namespace BelvarionServices
{

/** A pack as the disk shows it (read from its detected install folder). */
struct LibraryPackDiskState
{
    int markerVersion = 0; // the valid marker's version, 0 when none
    bool usable = false;   // the folder holds samples this pack can play
    bool needsRepair = false;
    bool installed = false; // installed and current
    bool updateAvailable = false;
};

/** Whether a folder holds samples this pack can play: for the continuous-pad packs all seven "pad_A.wav" …
    "pad_G.wav" together in the folder itself or in one of the folders below it; for any other pack one ".flac", ".wav", ".aif" or
    ".aiff" file anywhere below. Links are followed, no folder is entered twice, and the search stops at the first
    hit. */
bool containsUsableLibrarySample (const juce::File& folder, const juce::String& packId);

/** Reads the pack's detected install folder. A folder that cannot be read reads as not installed or as needing
    repair, never as an error. */
LibraryPackDiskState inspectInstalledPack (const LibraryPack& pack);

/** The badge, accent, button and state of a pack card. Colours are ARGB. */
struct LibraryPackCardLook
{
    juce::String badgeText;
    juce::uint32 accentArgb = 0xffffffff;
    juce::String buttonText;
    bool buttonEnabled = false;
    bool installed = false;
};

/** The first row of the card state table that holds, then the offline rule (`connectionText`, or "Sem conexão"
    when it is empty, on a disabled button) for every row but "installed". */
LibraryPackCardLook cardLookFor (const LibraryPack& pack, const LibraryPackDiskState& disk, bool online,
                                 const juce::String& connectionText);

/** The look after a failed install: "TENTE NOVAMENTE", a retry button enabled when online and downloadable. */
LibraryPackCardLook failedCardLook (const LibraryPack& pack, bool installed, bool online);

/** Packs of at least 100 MiB to download ask before they install. */
inline constexpr juce::int64 largeDownloadQuestionBytes = 104857600;

/** The space an install may need at its peak: the installed size, the largest part and a fixed reserve, each
    addition saturating. */
juce::int64 installPeakBytes (const LibraryPack& pack);

/** The question box of a large download. */
juce::String largeDownloadQuestionTitle (const LibraryPack& pack);
juce::String largeDownloadQuestionMessage (const LibraryPack& pack);

} // namespace BelvarionServices

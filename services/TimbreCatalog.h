#pragma once

#include "services/DistributionFetch.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <vector>

/** The catalogue of single timbres (one sampled instrument each) that can be downloaded one at a time, as an
    alternative to whole library packs, and every question asked of one entry.

    Design aims:
    - The catalogue is not signed: every entry is untrusted input. An entry is offered and installed only when its
      download data passes `hasValidDownloadMetadata` (official URLs, sizes within bounds, well-formed digests, safe
      identifiers and folders); an entry that does not pass stays listed, not ready, and the installer refuses it.
    - A fetched catalogue replaces the cached copy only when it parses with at least one entry, so a broken answer
      never costs the user the list they had.
    - Whether a timbre counts as installed rests on its receipt (the exact names and sizes the install wrote), and
      never while a commit journal of that timbre is in its folder.

    Everything here is pure or file-system only and may run on any thread, except that `fetchRemoteCatalog` blocks
    for up to two requests and belongs on a background thread. */
namespace BelvarionTimbreCatalog
{

/** Size limits of timbre downloads. */
inline constexpr juce::int64 maxPartBytes = 545259520LL;        // 520 MiB per part
inline constexpr juce::int64 maxDownloadBytes = 8589934591LL;   // below 8 GiB per archive
inline constexpr juce::int64 maxInstalledBytes = 85899345920LL; // 80 GiB
inline constexpr int maxParts = 64;

/** One download part of a multi-part archive; the parts, in order, concatenate into the archive. */
struct Part
{
    juce::String download_url;
    juce::String sha256; // lower case when read from a catalogue
    juce::int64 download_bytes = 0;

    /** An official URL, a 64-character hexadecimal digest and 1 to 545,259,520 bytes. */
    bool isValid() const;
};

/** One catalogue entry, copied by value into its installer. */
struct Instrument
{
    juce::String id;
    juce::String name;
    juce::String raw_label;
    juce::String category;
    juce::String library_id { "solmea-live" };
    juce::String install_relative { "Imported" };
    juce::String download_url;
    juce::String sha256;
    std::vector<Part> parts;
    int file_count = 0;
    juce::int64 download_bytes = 0;
    juce::int64 installed_bytes = 0;
    bool included = true;
    bool ready = false;

    /** The entry can be fetched and installed safely: digest, sizes, identifiers, folder and URLs all pass. */
    bool hasValidDownloadMetadata() const;

    /** Managed data / "Libraries" / library_id / install_relative (their defaults when empty). An empty File when
        the places are not installed or the identifier or the folder path is not safe, so that no query of an
        untrusted entry reaches outside "Libraries". */
    juce::File installFolder() const;
    /** installFolder() / ".belvarion-timbre-<id>.installing": the commit journal (a plain marker in older
        releases). */
    juce::File installInProgressMarker() const;
    /** installFolder() / ".belvarion-timbre-<id>.json": the receipt of the installed files. */
    juce::File installedMarker() const;

    /** The stem of an installed sample file starts with or contains raw_label (name when that is empty), ignoring
        case. */
    bool matchesInstalledStem (const juce::String& stem) const;
    /** The rule that decides whether the timbre counts as installed in a folder: no journal, and a receipt whose
        every file is there with its size, or (without a usable receipt) enough audio files. */
    bool isInstalledInFolder (const juce::File& folder) const;
    /** Non-empty audio files in a folder (only those whose stem matches, for the shared "Imported" folder). */
    int countInstalledAudioPayload (const juce::File& folder, bool recursive) const;

    /** install_relative trimmed equals "Imported" ignoring case: the folder other timbres share. */
    bool installsIntoSharedImportFolder() const;
};

/** What a parse brought. */
struct Catalog
{
    bool ok = false;
    juce::String libraryId;
    juce::String libraryName;
    juce::String error; // "" for a missing cache
    std::vector<Instrument> instruments;
};

/** Cancels a remote fetch and lets its owner wait for it. Shared (by a shared pointer) between the fetching thread
    and the owner; every field is guarded by the mutex. Once cancelled no request starts and the one in flight is
    cancelled. */
struct RemoteFetch : public BelvarionServices::FetchInterrupt
{
    std::condition_variable finishedCondition;
    bool finished = false;

    /** Any thread: cancels, then waits up to `timeoutMs` for the fetch to finish; returns whether it has. */
    bool cancelAndWait (int timeoutMs);

    /** The fetching side, once, whatever the outcome (also when its thread could not start): marks the fetch
        finished and wakes the waiters. `fetchRemoteCatalog` does it itself when it returns. */
    void markFinished();
};

/** Reads a catalogue; `ok` when at least one entry was accepted. */
Catalog parseCatalogJson (const juce::String& text);

/** Managed data / "Services" / "timbre-catalog-v1.json" (an empty File without places). */
juce::File cachedCatalogFile();

/** The cached catalogue; without a cached file `ok` is false and `error` empty. */
Catalog loadCachedCatalog();

/** Fetches the catalogue from the distribution service (one retry), caches it when it parses, and returns it.
    Blocks: background threads only. `fetch` may be null; when given it is marked finished on return. */
Catalog fetchRemoteCatalog (RemoteFetch* fetch);

/** The name of the journal and of the receipt of a timbre id. */
juce::String installInProgressMarkerName (const juce::String& id);
juce::String installedMarkerName (const juce::String& id);
/** folder / ".belvarion-timbre-<id>.installing". */
juce::File installInProgressMarkerIn (const Instrument& instrument, const juce::File& folder);

/** An https URL of the distribution service's timbre folder (under either host name) naming a ".zip" archive or
    one of its parts ".zip.part01" to ".zip.part64". */
bool isOfficialTimbreDownloadUrl (const juce::String& url);
/** A relative folder path of 1 to 320 characters without empty, "." or ".." segments, ":", CR or LF; "\" counts
    as "/". */
bool isSafeInstallRelativePath (const juce::String& path);
/** ".flac", ".wav", ".aif" or ".aiff", in any case. */
bool isTimbreAudioFileName (const juce::String& name);
/** The lower-cased extension of the last path segment (".wav"), or "". */
juce::String extensionFromPathText (const juce::String& path);

} // namespace BelvarionTimbreCatalog

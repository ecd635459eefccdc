#pragma once

#include "services/LibraryPack.h"

#include <vector>

/** The two small files of the libraries folder that make a pack install resumable and its activation crash-safe:
    the resume journal ".install-resume-<id>.json" (the staging folder of the install in progress and what every
    download part has put into it) and the transaction journal ".transaction-<id>.json" (the phase of the folder
    swap that activates a finished staging folder). Both are written as a whole (temporary file, then replace) and
    read defensively: a journal that fails a rule is never repaired, its install is discarded or refused instead.
    Pure or file-system only; any thread (the callers serialise writes with the library transaction lock). */
namespace BelvarionServices
{

/** Limits shared by the journals, the archive checks and the installer. */
inline constexpr int maxPackEntries = 250000;                 // archive entries per pack, over all its parts
inline constexpr juce::int64 maxArchiveEntryBytes = 1073741824LL; // one entry's uncompressed size (1 GiB)
inline constexpr int maxLibraryVersion = 1000000000;
inline constexpr int maxJournalNameLength = 180;
inline constexpr juce::int64 maxResumeJournalBytes = 524288;
inline constexpr juce::int64 maxTransactionJournalBytes = 65536;

/** What one download part has contributed to the staging folder. */
struct LibraryInstallResumePart
{
    juce::String downloadUrl;
    juce::String sha256;           // lower case
    juce::int64 downloadBytes = 0; // size of the part file
    bool extracted = false;        // expanded into the staging folder (and its file deleted)
    int entryCount = 0;            // archive entries of the part (0 until extracted)
    int fileCount = 0;             // entries that are not folders (0 until extracted)
    juce::int64 expandedBytes = 0; // uncompressed sizes of its files (0 until extracted)
};

/** One pack install in progress. */
struct LibraryInstallResumeState
{
    juce::String id;
    juce::String installFolder;
    juce::String stagingName; // ".installing-<id>-<hex>" inside the libraries folder
    int targetVersion = 0;
    juce::int64 installedBytes = 0;
    std::vector<LibraryInstallResumePart> parts;

    /** Safe names, every count and size within its limit and consistent with `extracted`, sums without overflow. */
    bool isValid() const;
};

/** One activation (the swap of a finished staging folder into the library folder). */
struct LibraryTransactionState
{
    juce::String id;
    juce::String installFolder;
    juce::String stagingName; // ".installing-<id>-<hex>"
    juce::String backupName;  // ".backup-<id>-<hex>"
    juce::String phase;       // "prepared", "backed_up" or "activated" (filled when read)
    int targetVersion = 0;
    bool previousWasValid = false; // the library folder held a valid library of this id when the swap began

    bool isValid() const;
};

/** True when `name` is `prefix` + `id` + "-" + 1 to 16 lower-case hexadecimal digits: the generated names of
    staging (".installing-") and backup (".backup-") folders. Nothing else matches, so the work folders of a pack
    whose id merely begins with this id and "-" are never taken for this pack's. */
bool isGeneratedWorkName (const juce::String& name, const juce::String& prefix, const juce::String& id);

/** A fresh random suffix for a work folder: the lower-case hexadecimal form of a 64-bit random number. */
juce::String newWorkNameSuffix();

/** Libraries / ".install-resume-<id>.json". */
juce::File libraryInstallResumeJournal (const juce::File& libraries, const juce::String& id);
/** Libraries / ".transaction-<id>.json". */
juce::File libraryTransactionJournal (const juce::File& libraries, const juce::String& id);

/** Replaces the resume journal of the state's id with the state as one line of JSON; false for an invalid state
    or a failed write. */
bool writeLibraryInstallResumeState (const juce::File& libraries, const LibraryInstallResumeState& state);

/** Reads a resume journal; the state is meaningful only when true. The file's name must be that of the id inside. */
bool readLibraryInstallResumeState (const juce::File& file, LibraryInstallResumeState& state);

/** The saved state belongs to this pack: same id, folder, version, declared size and the same parts (URL, size and
    digest, letter case of the digest ignored). */
bool libraryInstallResumeMatchesPack (const LibraryInstallResumeState& state, const LibraryPack& pack);

/** Replaces the transaction journal with the state at `phase` ("prepared", "backed_up" or "activated"). */
bool writeLibraryTransaction (const juce::File& libraries, const LibraryTransactionState& state,
                              const juce::String& phase);

/** Reads a transaction journal; the state is meaningful only when true. */
bool readLibraryTransaction (const juce::File& file, LibraryTransactionState& state);

} // namespace BelvarionServices

#pragma once

#include "services/TimbreCatalog.h"

#include <functional>
#include <mutex>
#include <vector>

/** The staged commit of a timbre install: the flat staging folder of an extracted archive becomes part of the
    timbre's install folder as one transaction.

    Design aims:
    - Every staged file is first moved beside its target under a temporary name, an existing file of the same name
      is moved aside as a backup, and only then is the new file moved into place. A journal in the install folder
      records the plan before the first move ("committing") and the outcome after the last one ("committed"); the
      receipt, written last, records exactly what was installed.
    - A failure in the process rolls the folder back to what it held before; a crash is settled by the next install
      of that timbre: an unfinished commit is rolled back, a finished one only cleaned up. Every recovery step can
      run again after a crash of its own.
    - The install folder may be shared with other timbres ("Imported"): the commit touches only the entries of its
      own plan and the work files named after its own timbre id, and a journal that names anything else is refused
      and left alone.
    - One process-wide lock serialises recovery and commit of every timbre install, so that two installs into one
      folder never interleave their moves.

    Everything here runs on an installer thread (or a test's); nothing touches the message thread. */
namespace BelvarionTimbreCatalog
{

/** Held for the whole of every commit from its recovery step on, and by the installer around its own recovery.
    Not recursive. */
std::mutex& installerCommitMutex();

struct InstalledFileIdentity
{
    juce::String name; // file name in the install folder
    juce::int64 bytes = 0;
};

/** One file of the transaction (the receipt is the last, without a source). */
struct CommitEntry
{
    juce::String name;
    juce::int64 bytes = 0;
    juce::File source;
    juce::File target;
    juce::File temporary;
    juce::File backup;
    bool had_target = false;
    bool committed = false; // in memory only
};

struct CommitOutcome
{
    juce::Result result = juce::Result::ok();
    std::vector<InstalledFileIdentity> files;
    int audioFileCount = 0;
};

/** "." + kind + "-" + id + "-": the start of every temporary ("installing") and backup ("backup") name of a timbre. */
juce::String installerArtifactPrefix (const juce::String& kind, const Instrument& instrument);

/** Moves a checked staging folder into the install folder as one transaction and writes the receipt. `shouldCancel`
    is asked before each file (until the receipt), `onCommitProgress (done, total)` told after each one; both may be
    empty. Takes `installerCommitMutex`. */
CommitOutcome commitStagingTransaction (const Instrument& instrument, const juce::File& staging,
                                        const juce::File& installFolder, const std::function<bool()>& shouldCancel,
                                        const std::function<void (int, int)>& onCommitProgress);

/** Lists a flat staging folder: unique safe names, the file count the catalogue declares. Clears and fills the
    outputs. */
juce::Result validateStagingPayload (const Instrument& instrument, const juce::File& staging,
                                     std::vector<juce::File>& files, std::vector<InstalledFileIdentity>& identities,
                                     int& audioCount, juce::int64& largestBytes);

/** Replaces the journal as a whole with the plan and its phase ("committing" or "committed"). */
juce::Result writeCommitJournal (const Instrument& instrument, const juce::File& installFolder,
                                 const std::vector<CommitEntry>& entries, const juce::String& phase);

/** Undoes the entries, last first, never stopping early; fails with the first problem met. `fromJournal` decides
    from the files on disk what a crashed process had moved. */
juce::Result rollbackCommitEntries (std::vector<CommitEntry>& entries, bool fromJournal);

/** Puts a staged file at its temporary name: by rename, or by copy when the volume has room for the largest staged
    file and a margin. */
juce::Result prepareStagedFileForCommit (const juce::File& source, const juce::File& temporary, juce::int64 largestBytes);

/** Settles a commit of this timbre that a crash interrupted (rolled back unless its journal says "committed", then
    cleaned up). The caller holds `installerCommitMutex`. */
juce::Result recoverInterruptedInstallUnlocked (const Instrument& instrument, const juce::File& installFolder);

/** Deletes the files directly in a folder whose names start with `installerArtifactPrefix (kind, instrument)`. */
juce::Result removeNamespacedInstallerArtifacts (const Instrument& instrument, const juce::File& folder,
                                                 const juce::String& kind);

/** True at once when nothing is there; otherwise deletes, retrying up to `retries` times `delayMs` apart; true when
    the file is gone. */
bool safeDeleteFileWithRetry (const juce::File& file, int retries, int delayMs);

/** Moves a file over `destination` (deleted first), renaming with retries and copying (then deleting the source)
    when every rename fails. False when the source is missing or the destination cannot be cleared or written. */
bool safeMoveFileWithRetry (const juce::File& source, const juce::File& destination, int retries, int delayMs);

} // namespace BelvarionTimbreCatalog

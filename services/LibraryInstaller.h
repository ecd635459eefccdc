#pragma once

#include "services/DistributionStream.h"
#include "services/InstallerSupport.h"
#include "services/LibraryInstallJournals.h"
#include "services/LibraryPack.h"

#include <functional>
#include <memory>
#include <mutex>

/** Installs one downloadable library pack into the managed data's "Libraries", streamed and transactionally.

    Design aims:
    - Only one part file needs disk space at a time: each part is downloaded (resuming a partial file with a range
      request), checked against its SHA-256 digest, checked as a ZIP archive and expanded into a hidden staging
      folder, and every finished part is recorded in the resume journal. A cancel, a lost connection or a killed
      process therefore continues later where it stopped, and nothing already verified is fetched twice.
    - The finished staging folder becomes the library by a journalled swap (the previous library kept in a backup
      folder until the new one is verified); a later start completes or rolls back a swap a crash interrupted, so
      the user never ends with neither library.
    - Every failure is a returned Portuguese message; the disk is left in a state the next attempt resumes from or
      starts clean from. Work folders are matched by their exact generated names, never by a prefix that another
      pack's id could share.
    - Two installers of one pack id would share the part files, the journal and the staging folder: a process-wide
      registry refuses the second while the first runs. */
namespace BelvarionServices
{

/** What an archive's directory declares: entries, files (entries that are not folders), their uncompressed sizes. */
struct ArchiveInspection
{
    int entryCount = 0;
    int fileCount = 0;
    juce::int64 expandedBytes = 0;
};

/** Files found in a staging folder (the root marker excluded) and their total size. */
struct StagingInspection
{
    int fileCount = 0;
    juce::int64 byteTotal = 0;
};

class LibraryInstaller : public juce::Thread
{
public:
    using ProgressCallback = std::function<void (float fraction, const juce::String& text)>;
    using CompletionCallback = std::function<void (const juce::Result& result)>;

    /** Message thread. Stores its arguments; the caller starts the thread (`startThread()`). The callbacks run on
        the message thread, from posted calls that carry their own copies: bind them to a weak reference of their
        owner, as they may arrive after the installer was deleted. */
    LibraryInstaller (LibraryPack pack, ProgressCallback progress, CompletionCallback completion);

    /** Cancels, then waits for the thread to end (no time limit). */
    ~LibraryInstaller() override;

    /** Any thread, any number of times: asks the thread to stop and aborts a blocked connection or read at once. The
        completion still arrives, with the message of the point where the run stopped. */
    void cancel();

    /** Any thread. */
    const LibraryPack& getPack() const noexcept { return pack; }

    /** The installer thread: claims the pack id, runs `install` and posts its Result. */
    void run() override;

    /** The whole install sequence. The installer thread (tools and tests may call it on their own thread when the
        thread is not started; progress is then still posted to the message thread). */
    juce::Result install();

    //==============================================================================
    // The steps of `install`, public for the tests. Installer thread (or the caller of `install`); "cancelled" means
    // the thread was asked to exit.

    /** Restores or removes a suffix-less backup folder left by older program versions. Holds the transaction lock. */
    juce::Result prepareTransactionArea (const juce::File& libraries);
    /** Resumes the saved install of this pack version, or discards every trace of an earlier attempt and starts a
        fresh staging folder. Holds the transaction lock. */
    juce::Result prepareOrResumeInstall (const juce::File& libraries, const std::vector<LibraryPart>& parts,
                                         LibraryInstallResumeState& state, juce::File& staging);
    /** Removes the saved staging folder (when given), every staging folder of this pack, its part files and its
        resume journal. */
    juce::Result discardResumeArtifacts (const juce::File& libraries, const LibraryInstallResumeState* saved);
    /** Deletes this pack's part files except those of the current part list of `count` parts. */
    juce::Result removeOrphanedPartFiles (const juce::File& libraries, int count);
    /** Deletes every part file of this pack. */
    juce::Result removeAllPackPartFiles (const juce::File& libraries);
    /** Swaps a finished staging folder into the library folder through the transaction journal. Holds the lock. */
    juce::Result activateStaging (const juce::File& libraries, const juce::File& staging);

    /** ".<id>.download.part" for a one-part pack, ".<id>.part-<index + 1>.download.part" otherwise. */
    juce::File partFileFor (const juce::File& libraries, int index, int count) const;
    /** The volume must hold the rest of the install: what is still to expand and to download, the entry reserve
        and a 256 MiB margin. */
    juce::Result ensureStreamingInstallSpace (const juce::File& libraries, const LibraryInstallResumeState& state);
    /** Gets, verifies, extracts and journals part `index` (skipped when the journal marks it as extracted). */
    juce::Result installPart (const juce::File& libraries, const juce::File& staging, LibraryInstallResumeState& state,
                              const LibraryPart& part, int index, int count);
    /** SHA-256 of a part file, lower-case hexadecimal; stops when cancelled. */
    juce::Result calculatePartSha256 (const juce::File& partFile, juce::String& digest);

    /** Checks, extracts and journals one verified part; deletes its file once the journal says it is extracted. */
    juce::Result extractValidatedPart (const juce::File& libraries, const juce::File& partFile, const juce::File& staging,
                                       LibraryInstallResumeState& state, int index);
    /** Checks an archive's directory against the pack's limits and against names that could escape the staging. */
    juce::Result inspectArchive (const juce::File& partFile, const juce::File& staging,
                                 const LibraryInstallResumeState& state, ArchiveInspection& inspection);
    /** Extracts one entry through a temporary file with exact size checks. */
    juce::Result extractArchiveEntryWithLimits (juce::ZipFile& zip, int entryIndex, const juce::File& staging);
    /** Counts the files of a staging folder, refusing links and anything beyond the pack's declared limits. */
    juce::Result inspectStagingContents (const juce::File& staging, StagingInspection& inspection);

    /** A relative archive path without empty, "." or ".." segments, control characters, ":" or a leading "/";
        "\" counts as "/"; one trailing "/" marks a folder. Pure. */
    static bool isSafeArchiveEntryName (const juce::String& name);

    /** The pack ids whose installers are running in this process (any thread). */
    static bool isPackInstallRunning (const juce::String& id);

private:
    bool cancelled() { return threadShouldExit(); }

    /** Throttled progress report: posted when first, final (0.9999 or more), moved by 0.002 or 200 ms after the last. */
    void publish (float fraction, const juce::String& text);
    /** Position f of part `index` of `count` as an overall fraction. */
    void publishPart (int index, int count, double position, const juce::String& text);
    void deliverFinished (const juce::Result& result);

    /** Fetches part `index` into its part file from `resumePosition` on (steps 6 to 15 of the part step). */
    juce::Result downloadPart (const juce::File& partFile, const LibraryPart& part, juce::int64 resumePosition,
                               int index, int count);
    /** Removes this pack's staging folders except `keep`; false at the first that stays. */
    bool removeStagingFoldersOfPack (const juce::File& libraries, const juce::File& keep);

    LibraryPack pack;
    ProgressCallback progressCallback;
    CompletionCallback completionCallback;

    ActiveDownload activeDownload;
    ProgressThrottle progressThrottle; // installer thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryInstaller)
};

} // namespace BelvarionServices

#pragma once

#include "services/InstallerSupport.h"
#include "services/TimbreCatalog.h"

#include <functional>

/** Downloads one timbre of the catalogue and installs it, on a thread of its own.

    Design aims:
    - Nothing is fetched twice while its bytes still match: the archive (or each numbered part, assembled into one
      archive) is resumed with a range request from what is on disk, and a complete file is only hashed again. The
      sizes on disk are the whole resume state; a torn assembly is cut back to its last whole part.
    - Nothing reaches the install folder before the complete archive has matched its digest and has been extracted
      into a flat staging folder; the staged commit then moves it in as one transaction (see TimbreCommit.h), and an
      interrupted commit of the same timbre is settled before anything else is done.
    - Every failure and every cancel is a returned Portuguese message and leaves the resume state in place.
    - Two installers of one timbre id would share the archive, the part files and the staging folder: a
      process-wide registry refuses the second while the first runs. Timbres with different ids download at
      once; only their recoveries and commits take turns. */
namespace BelvarionTimbreCatalog
{

/** The free space a download or an extraction leaves on the disk beyond what it writes. */
constexpr juce::int64 installSpaceMargin = 268435456; // 256 MiB

class Installer : public juce::Thread
{
public:
    using ProgressCallback = std::function<void (float progress, const juce::String& text)>;
    using CompletionCallback = std::function<void (const juce::Result& result)>;

    /** Message thread. Names the thread "Belvarion timbre installer"; the caller starts it. The callbacks run on the
        message thread from posted calls that carry their own copies (bind them to a weak reference of their owner:
        they may arrive after the installer was deleted); either may be empty. */
    Installer (Instrument instrument, ProgressCallback onProgress, CompletionCallback onFinished);

    /** Cancels, then waits for the thread without a time limit. */
    ~Installer() override;

    /** Any thread, also when nothing runs: asks the thread to stop and aborts a blocked connect or read at once. */
    void cancel();

    /** The installer thread: `install`, then the result is posted to `onFinished`. */
    void run() override;

    /** The whole install. The installer thread (tools and tests may call it on their own thread when the thread is
        not started). Refused while another install of the same id runs in this process. */
    juce::Result install();

    /** Any thread: the timbre ids whose installs are running in this process. */
    static bool isTimbreInstallRunning (const juce::String& id);

    /** Managed data / "Downloads" / "vedizur" (an empty File without places). */
    static juce::File downloadArea();

    const Instrument& getInstrument() const noexcept { return instrument; }

    //==============================================================================
    // The steps of `install`, public for the tests. Installer thread; "cancelled" means the thread was asked to exit.

    /** The free space for the rest of the download, a 256 MiB margin and the installed size. */
    juce::Result preflightDownloadSpace (const juce::File& folder, juce::int64 remaining);
    /** Fails with the amount missing when the volume of `folder` has fewer than `needed` free bytes. */
    juce::Result requireFreeSpace (const juce::File& folder, juce::int64 needed, const juce::String& what);
    /** Cuts a torn assembly back to its last whole part; `firstPart` is the first part still to fetch and
        `assembledBytes` what the archive holds of the parts before it. Deletes the part files already inside. */
    juce::Result prepareMultipartAssembly (const juce::File& area, const juce::File& archive, int& firstPart,
                                           juce::int64& assembledBytes);
    /** area / (id + "-p" + two-digit (index + 1) + ".download.part"). */
    juce::File partFileFor (const juce::File& area, int index) const;
    /** Downloads one file, resuming what is on disk, and checks it against its digest. */
    juce::Result downloadUrlToFile (const juce::String& url, const juce::File& file, juce::int64 expected,
                                    const juce::String& sha256, float from, float to, const juce::String& label);
    /** Appends a verified part at `offset` of the archive. */
    juce::Result appendPartToArchive (const juce::File& partFile, const juce::File& archive, juce::int64 offset,
                                      const Part& part, int index, int count);
    /** "Cancelado" when cancelled; "Hash invalido: " + label unless the file's SHA-256 equals `sha256`. */
    juce::Result verifyFileHash (const juce::File& file, const juce::String& sha256, const juce::String& label);
    /** Turns the verified archive into a flat staging folder of payload files (see TimbreArchive.cpp). */
    juce::Result extractArchive (const juce::File& archive, const juce::File& staging);
    /** The staged commit into the install folder, with its progress. */
    juce::Result installExtractedFiles (const juce::File& staging);

    /** An archive path that cannot leave the folder it is extracted into ("\" counts as "/"). Pure. */
    static bool isSafeArchivePath (const juce::String& path);
    /** The audio kinds, then ".json", ".sfz", ".xml" and ".txt". Pure. */
    static bool isSupportedPayloadFile (const juce::String& path);
    static bool isAudioPayloadFile (const juce::String& path);

    /** Posts a progress report unless it is too close to the last one. */
    void report (float progress, const juce::String& text);

private:
    bool cancelled() { return threadShouldExit(); }
    juce::Result runInstall();
    /** Removes what an earlier attempt left in the download area (archive, part files, staging). */
    void removeDownloadArtifacts (const juce::File& area, const juce::File& archive, const juce::File& staging);

    Instrument instrument;
    ProgressCallback onProgress;
    CompletionCallback onFinished;

    BelvarionServices::ActiveDownload activeDownload;
    BelvarionServices::ProgressThrottle progressThrottle; // installer thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Installer)
};

/** id + "-p" + two-digit (index + 1) + ".download.part": the file of part `index` in the download area. */
juce::String timbrePartFileName (const juce::String& id, int index);

/** Bytes of the archive still to fetch, from the archive and part files in the download area (for the space check). */
juce::int64 remainingDownloadBytes (const Instrument& instrument, const juce::File& area, const juce::File& archive);

} // namespace BelvarionTimbreCatalog

#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>
#include <vector>

/** Boot-crash recovery. Every workstation start writes a boot flag and a normal end removes it; a start that finds
    the flag decides, from the audio settings and a strike counter, whether to discard a pending audio setup,
    restore the last good one, move the audio setup and the chain aside, and whether to start in safe mode.
    Message thread only (it runs before the main component opens the settings store, and at shutdown). */

/** The options of the main settings store "Belvarion.settings" (shared with the main component). */
juce::PropertiesFile::Options belvarionSettingsOptions();

/** The main settings file used by recovery, by the shutdown promotion and by the main component. */
juce::File belvarionSettingsFile();

/** Whether a settings file may be handed to the framework's settings store: absent, or a regular file (never a
    FIFO, whose open would wait) of text the store's XML reader can walk safely (well-formed UTF-8, or UTF-16 with
    its byte-order mark) within `maxBytes`. The
    framework parses a file's bytes in place as UTF-8, and a damaged multi-byte sequence at the end makes it read
    past them; a file that fails here must never be opened by a store. */
bool belvarionSettingsFileIsSafeToParse (const juce::File& settings, juce::int64 maxBytes = 64 * 1024 * 1024);

/** The framework's settings store over the file, opened only when belvarionSettingsFileIsSafeToParse takes it; none
    otherwise (callers treat that as a file that cannot be read, and leave it alone). */
std::unique_ptr<juce::PropertiesFile> belvarionOpenSettingsStore (const juce::File& settings,
                                                                  juce::int64 maxBytes = 64 * 1024 * 1024);

juce::File belvarionBootMarkerFile();
juce::File belvarionRecoveryStrikesFile();

/** How much of the strike file is read: the count needs a few bytes, whatever the file's size. */
constexpr int maxRecoveryStrikesFileBytes = 64;

/** The strike count on disk: the leading digits of the trimmed head of the file (none gives 0), clamped to 0..9. */
int belvarionReadRecoveryStrikes();

/** count <= 0 deletes the strike file; otherwise writes the count in decimal. */
void belvarionSetRecoveryStrikes (int count);

/** Writes the boot flag (the start time in ISO 8601 with milliseconds); false when it could not be written. */
bool belvarionWriteBootFlag();

/** Copies the value of `sourceKey` to `targetKey` and saves; false when the file or the key is missing or the
    save failed. */
bool belvarionCopySetting (const juce::File& settings, const juce::String& sourceKey, const juce::String& targetKey);

/** Moves a value aside: writes it to key + ".recovered-" + stamp + ".xml" beside the settings file (or a free
    sibling of that name when it already exists), then removes the key and saves. The key is removed only once its
    copy is on disk. Returns the name of the aside file, or empty when nothing was moved. */
juce::String belvarionQuarantineSetting (const juce::File& settings, const juce::String& key, const juce::String& stamp);

/** One recovery the player has not been shown yet: its outcome, the start's stamp, what was moved where, and
    whether the run that ended had been opening the audio device (which decides whether the notice may say the
    driver locked the opening). */
struct PendingRecoveryNotice
{
    juce::String outcome, stamp;
    juce::File asideFolder;
    juce::StringArray movedFiles;
    bool duringAudioOpening = true;

    bool operator== (const PendingRecoveryNotice& other) const
    {
        return outcome == other.outcome && stamp == other.stamp && asideFolder == other.asideFolder
               && movedFiles == other.movedFiles && duringAudioOpening == other.duringAudioOpening;
    }
};

/** The start-up decision after an abnormal end. `outcome` is "restaurada", "descartada", "quarentena" or empty;
    `movedFiles` names the aside files written in `asideFolder` (the settings file's folder), in the order they
    were written; `notice` is this start's entry among the notices not shown yet (its outcome empty when nothing
    is to be told). */
struct BootRecoveryDecision
{
    juce::String outcome;
    bool safeMode = true;
    juce::StringArray movedFiles;
    juce::File asideFolder;
    bool duringAudioOpening = true;
    PendingRecoveryNotice notice;
};

/** Marks that this run is opening its audio device at start-up ("boot-recovery.audio-opening" in the boot-recovery
    folder, present only while it opens): a start after a crash learns from it whether the crash came while the
    device opened, or elsewhere (a file read, a session import). */
juce::File belvarionAudioOpeningMarkerFile();
void belvarionMarkAudioOpening (bool opening);

/** Runs the decision when the boot flag exists; otherwise returns the requested safe mode and no outcome.
    Whatever it moves aside is told before it moves anything: this start's notice goes on disk first as an
    interrupted recovery ("interrompida") and is rewritten after each move and with the outcome, so a start that
    dies halfway leaves the next one a notice naming every copy it made. Log lines go to the current logger. */
BootRecoveryDecision belvarionRunBootRecovery (const juce::File& settings, bool safeModeRequested, const juce::String& stamp);

/** At a normal end: copies a healthy "audioSetup" to "audioSetupGood", clears "audioSetupPending", saves and logs.
    When that changes the file, `mayWrite` (when given) decides first whether it may be written now. */
void belvarionPromoteHealthyAudioSetup (const juce::File& settings, const std::function<bool()>& mayWrite = {});

/** The notice shown three seconds after start for a recovery outcome; empty title for none. A crash that did not
    come while the audio device opened gets words that do not blame the driver. */
struct RecoveryNotice
{
    juce::String title, message;
};
RecoveryNotice belvarionRecoveryNoticeFor (const juce::String& outcome, bool duringAudioOpening = true);

/** The notices of recoveries whose start ended before it showed them: "boot-recovery.notice" in the boot-recovery
    folder. A start that shows them removes the file; until then every start shows them again. */
juce::File belvarionPendingRecoveryNoticeFile();

/** How many recoveries the file keeps (the newest; the copies an older one named are handed to the oldest kept);
    how large a file is read. */
constexpr int maxPendingRecoveryNotices = 4;
constexpr int maxPendingRecoveryNoticeFileBytes = 64 * 1024;

/** The notices in the file, oldest first; none when it is missing, too large, damaged or written by a newer
    version (such a file is left as it is). */
std::vector<PendingRecoveryNotice> belvarionReadPendingRecoveryNotices (const juce::File& file);

/** Replaces the file with the notices (the newest `maxPendingRecoveryNotices`, the copies of older ones handed to
    the oldest kept) through a temporary sibling, so a crash leaves the old list or the new one; an empty list
    removes the file. False when it could not be written. */
bool belvarionWritePendingRecoveryNotices (const juce::File& file, const std::vector<PendingRecoveryNotice>& notices);

/** The notices a start shows: those on disk, and this start's own when it could not be written there. */
std::vector<PendingRecoveryNotice> belvarionRecoveryNoticesToShow (const BootRecoveryDecision& decision);

/** The copies each notice names, in the notices' order: those it recorded, and every copy of its start still in its
    folder that no notice of the list recorded and no earlier one names (a start that died between a move and its
    notice's next write recorded less than it made; two starts in one second share a stamp). */
std::vector<juce::StringArray> belvarionRecoveredCopiesOf (const std::vector<PendingRecoveryNotice>& notices);

/** The one notice for recoveries not shown yet, oldest first: the newest one's title; each one's message, newest
    first, naming the files moved aside and their folder. Empty title for none. */
RecoveryNotice belvarionRecoveryNoticeFor (const std::vector<PendingRecoveryNotice>& notices);

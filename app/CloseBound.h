#pragma once

// The bound on a close. However the program is ended (its close button, a closing signal, a lost display), the close
// is over within `closeBoundMs`: the player's last change (the chain in the settings) is written first; every later
// write is made only while it still fits in the time left, judged by how long the disk's recent flushes took (a slow
// USB stick or SD card takes seconds for one); and when the time is up all the same (a write or a plug-in that does
// not come back), the program ends without waiting for it. What a close did not write is said in the log
// ("SHUTDOWN: ...") and, at the next start, in a notice once the window shows.
//
// One close per run. Message thread, except where said.

#include <juce_core/juce_core.h>

#include <functional>

namespace belvarion::closing
{

/** From the close's first moment to the end of the process. */
constexpr int closeBoundMs = 30000;

/** How many flushes a write of the MIDI map pair makes (its journal twice, each map and its last-good copy). */
constexpr int mapPairSyncs = 25;
/** How many a write of the settings file makes (the file, then its folder). */
constexpr int settingsSyncs = 2;

/** Starts the close's clock; a later call changes nothing. A bound other than the product's is for tests of what the
    bound does, not of its length. Any thread. */
void begin (int boundMs = closeBoundMs);

/** Whether a close has begun. Any thread. */
bool begun();

/** Whether a write of `syncs` flushes still fits in the close, with the time its own end needs kept aside; always
    true outside a close. When it does not fit: logs "SHUTDOWN: <logName> nao gravado(s): ..." and keeps `what`
    (the player's words: "os mapas MIDI") for the next start's notice. */
bool roomFor (const juce::String& what, const char* logName, int syncs);

/** The write under way (empty when none): what a close whose time runs out while it waits there leaves unwritten. */
void underWay (const juce::String& what);

/** What this close has left unwritten so far, in the player's words; with `includingUnderWay`, the write under way
    too. Any thread. */
juce::StringArray leftUnwritten (bool includingUnderWay = false);

/** How the program ends out of the ordinary way (the close's time is up, or it cannot go on): called once, with
    what was left unwritten, on the thread that found it; it must not return, and must not wait for the disk's
    flushes. */
using EndNow = std::function<void (const juce::StringArray& unwritten)>;

/** Watches the close from a thread of its own: once the time left is no more than its end needs, `endNow` runs
    there. Any thread. */
void watch (EndNow endNow);

/** Ends the close at once from this thread (the message thread found it cannot go on): `endNow` of `watch` runs
    here, unless the watch's thread already runs it (then this waits for the process to end). */
[[noreturn]] void endAtOnce();

/** The close goes on to its ordinary end: from here the watch no longer ends it, and its thread is gone. When the
    watch is ending the program already, this waits for the process to end. */
void settle();

/** The writes a close makes for what the main component keeps (its `writeWhatTheCloseKeeps`), for a close that
    cannot delete its windows; `owner` names who set them, and only it clears them. */
void setWriter (const void* owner, std::function<void()> writes);
void clearWriter (const void* owner);
/** Makes those writes, when there are any. */
void runWriter();

/** Forgets the close (its clock, what it left unwritten, the watch): for tests, which close more than once. */
void forget();

} // namespace belvarion::closing

//==============================================================================
// The application's end of a workstation run.

/** The close's clock starts (once), with its watch, which ends the process should the time run out. Any thread. */
void belvarionBeginTheClose();

/** A healthy audio setup becomes the last good one, when that write still fits in the close's time. */
void belvarionPromoteHealthyAudioSetupAtClose();

/** What every end of a workstation run leaves, however it came: what the close could not write, kept for the next
    start's notice (its file flushed or not); no boot flag and no strikes, since the run ended as it was asked to. */
void belvarionMarkTheRunEnded (const juce::StringArray& unwritten, bool flushed);

/** The display is gone (app/LostDisplay.h): the close as a closing signal makes it, without a window, and the
    process ends. Message thread. */
[[noreturn]] void belvarionCloseWithoutTheDisplay();

/** What the last close could not write, for the next start: "shutdown-unsaved.txt" beside the boot flag, one line per
    thing in the player's words. */
juce::File belvarionUnsavedAtCloseFile();

/** Adds the lines to those of an earlier close not shown yet, written through a temporary (and flushed, unless the
    close has no time left for it); false when it could not be written. */
bool belvarionRememberUnsavedAtClose (const juce::StringArray& unwritten, bool flushed = true);

/** The lines of the file (at most 16 of at most 200 characters, the file's first 4 KiB); none when there is no
    file or it cannot be read. */
juce::StringArray belvarionReadUnsavedAtClose();

/** The notice for those lines ("O último fechamento passou do tempo e não gravou …"); empty for none. */
juce::String belvarionUnsavedAtCloseNotice (const juce::StringArray& unwritten);

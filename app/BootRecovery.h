#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Boot-crash recovery. Every workstation start writes a boot flag and a normal end removes it; a start that finds
    the flag decides, from the audio settings and a strike counter, whether to discard a pending audio setup,
    restore the last good one, move the audio setup and the chain aside, and whether to start in safe mode.
    Message thread only (it runs before the main component opens the settings store, and at shutdown). */

/** The options of the main settings store "Belvarion.settings" (shared with the main component). */
juce::PropertiesFile::Options belvarionSettingsOptions();

/** The main settings file used by recovery, by the shutdown promotion and by the main component. */
juce::File belvarionSettingsFile();

/** Whether a settings file may be handed to the framework's settings store: absent, or text the store's XML
    reader can walk safely (well-formed UTF-8, or UTF-16 with its byte-order mark) within `maxBytes`. The
    framework parses a file's bytes in place as UTF-8, and a damaged multi-byte sequence at the end makes it read
    past them; a file that fails here must never be opened by a store. */
bool belvarionSettingsFileIsSafeToParse (const juce::File& settings, juce::int64 maxBytes = 64 * 1024 * 1024);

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

/** The start-up decision after an abnormal end. `outcome` is "restaurada", "descartada", "quarentena" or empty. */
struct BootRecoveryDecision
{
    juce::String outcome;
    bool safeMode = true;
};

/** Runs the decision when the boot flag exists; otherwise returns the requested safe mode and no outcome.
    Log lines go to the current logger. */
BootRecoveryDecision belvarionRunBootRecovery (const juce::File& settings, bool safeModeRequested, const juce::String& stamp);

/** At a normal end: copies a healthy "audioSetup" to "audioSetupGood", clears "audioSetupPending", saves and logs. */
void belvarionPromoteHealthyAudioSetup (const juce::File& settings);

/** The notice shown three seconds after start for a recovery outcome; empty title for none. */
struct RecoveryNotice
{
    juce::String title, message;
};
RecoveryNotice belvarionRecoveryNoticeFor (const juce::String& outcome);

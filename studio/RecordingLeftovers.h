#pragma once

// The hidden work folders of recordings that did not finish. A failed recording keeps its partial files there (a
// full disk, a device change), and so does a program that ended during one; beside the player's own folder they
// may hold hundreds of megabytes nobody sees. The studio lists each work folder in the settings as its recording
// starts and takes it off the list once the movie is saved; the next start says where the listed folders that
// still hold files are and how large, once, and empties the list.
//
// Message thread.

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace solmeastudio
{

/** Lists a recording's work folder in the settings (not saved here). */
void rememberRecordingWorkFolder (juce::PropertiesFile& settings, const juce::File& workFolder);

/** Takes a work folder off the list (not saved here): its recording was saved and the folder removed. */
void forgetRecordingWorkFolder (juce::PropertiesFile& settings, const juce::File& workFolder);

/** Whether any work folder is listed. */
bool recordingWorkFoldersListed (const juce::PropertiesFile& settings);

/** A listed work folder that still holds files, and their bytes. */
struct KeptRecording
{
    juce::File folder;
    juce::int64 bytes = 0;
};

/** The listed work folders that are still there and hold files, in the order their recordings started, each with
    the size of its files; the list is emptied (not saved here), so that each is told once. Only folders of the
    recorder's own name (".belvarion-recording-" and 32 hexadecimal digits) count, never a link; nothing is
    removed. */
std::vector<KeptRecording> takeKeptRecordings (juce::PropertiesFile& settings);

} // namespace solmeastudio

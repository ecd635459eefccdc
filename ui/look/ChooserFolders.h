#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the program's file choosers open. Many accounts have no "Documents" or "Music", and a chooser handed a
    folder that is not there opens in its parent with the folder's name in its file field (a field some choosers take
    no typing in): every chooser asks here instead, for a folder that exists, and tells here where the player chose,
    so that the next chooser of the same kind opens there. Message thread only. */
namespace belvarion::choosers
{

/** Where the last folders are kept between starts: the program's settings file, handed in by the main window (and
    taken back with null when it goes). Without it they are kept for this run only; a change of place forgets those. */
void keepFoldersIn (juce::PropertiesFile* settings);
/** Takes `settings` back when it is the one the folders are kept in (a window that goes). */
void stopKeepingFoldersIn (juce::PropertiesFile* settings);

/** The folder a chooser for `purpose` ("soundFont", "stems", …) opens in: the last folder chosen for that purpose
    while it still exists, else `preferred` when it exists (the documents or music folder the program suggests),
    else the home folder, else the program's working folder. */
juce::File startFolder (const juce::String& purpose, const juce::File& preferred = {});

/** What a chooser is handed as its start: the start folder itself, so that its file field is empty, or, for a
    chooser that saves, `proposedName` inside it. */
juce::File chooserStart (const juce::String& purpose, const juce::File& preferred, const juce::String& proposedName = {});

/** Remembers where the player chose for `purpose`: a chosen folder itself, a chosen file's folder. A cancelled choice
    (no file) changes nothing. */
void remember (const juce::String& purpose, const juce::File& chosen);
void remember (const juce::String& purpose, const juce::Array<juce::File>& chosen);

} // namespace belvarion::choosers

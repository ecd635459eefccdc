#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

/** Where the application's data lives. Every function is a pure query of the file system and the environment
    (nothing is cached, nothing is created), so it may be called from any thread. */
struct AppPaths
{
    /** "BELVARION_QA_DATA_DIR" when it is an absolute path, otherwise user application data / "Belvarion". */
    static juce::File managedDataFolder();

    /** The folder that holds the application: the parent of an ".app" bundle, otherwise the executable's folder. */
    static juce::File appFolder();

    /** The sibling "Resources" of the executable's folder when it exists, otherwise the application folder. */
    static juce::File resourcesFolder();

    /** Despite its name: the library-roots file, user application data / "Belvarion" / "library_root.txt". */
    static juce::File settingsFile();

    /** How much of the library-roots file is read; lines beyond it are ignored. */
    static constexpr int maxLibraryRootsFileBytes = 1024 * 1024;

    /** The existing folders named by the library-roots file, in file order, duplicates kept. */
    static juce::Array<juce::File> userLibraryRoots();
    static juce::File userLibraryRoot();

    /** A sample library by its folder name: the user roots first, then the application folder, then the shared
        library folder. Empty when none is found. */
    static juce::File findLibrary (std::initializer_list<const char*> candidates);
    static juce::File findLibrary (const juce::StringArray& candidates);

    /** `findLibrary`, then a breadth-first search of at most `maxDepth` levels below the user library roots.
        Each real folder is visited once, so symbolic-link loops end. */
    static juce::File findLibraryDeep (const juce::StringArray& candidates, int maxDepth);

    /** The computer-wide application data's "Belvarion" folder (shared by every user of the machine). */
    static juce::File sharedBelvarionFolder();

    /** The boot-recovery folder: "BELVARION_QA_SETTINGS_DIR" when absolute, else user application data / "Belvarion". */
    static juce::File bootRecoveryFolder();

    /** The folder named by an environment variable when its trimmed value is a non-empty absolute path. */
    static juce::File absoluteFolderFromEnvironment (const char* variableName);
};

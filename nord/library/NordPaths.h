#pragma once

#include "files/SavedPaths.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <set>

namespace belvarion::nord
{

/** The 27 bundle and backup extensions and ".zip" (the argument with its dot, any case). */
bool isNordBundleExtension (const juce::String& extension);

/** The bundle extensions without ".zip", and the 25 single-file extensions (with the dot, any case). */
bool isSupportedNordExtension (const juce::String& extension);

/** The extension of a path's last component ("/" and "\" both separate), from its last "." on, case kept;
    empty when the last component has no dot. */
juce::String nordPathExtension (const juce::String& path);

/** Where Nord files are found, the user's Nord library folders and the program memory (banks A to H). Static
    operations only; every one may run on any thread. The user-folder list and the three program-memory files in the
    Nord folder are the only state, and one process-wide recursive lock guards their read-modify-write sequences. */
class NordPaths
{
public:
    /** The application's folders, installed once at start-up by the application shell (which lies above this
        library). An empty function means "no such place". */
    struct Places
    {
        std::function<juce::File()> managedDataFolder;
        std::function<juce::File()> appFolder;
        std::function<juce::Array<juce::File>()> userLibraryRoots;
        std::function<juce::File()> sharedBelvarionFolder;   // the computer-wide "Belvarion" folder
    };

    static void setPlaces (Places places);
    static Places places();

    /** Tests point the Nord folder somewhere of their own; an empty file removes the override. */
    static void setTestFolderOverride (const juce::File& folder);
    static bool hasActiveTestFolderOverride();

    static juce::CriticalSection& userFoldersLock();

    //==============================================================================
    static juce::File nordFolder();
    static juce::Array<juce::File> searchDirectories();
    static juce::Array<juce::File> discoverStage4ProgramDirectories();

    /** The newest file named "*Nord Stage 4 OS*" with the extension zip, exe or bin in the Nord search folders
        and, unless a test folder override or BELVARION_QA_DATA_DIR is active, the user's "Downloads" folder and
        its "Nord" subfolder (not recursively); an empty file when there is none. Any thread. */
    static juce::File findStage4OsUpdate();
    static juce::File inferLibraryRoot (const juce::File& item);

    static juce::Array<juce::File> userFolders();
    static juce::StringArray persistedUserFolderStrings();
    /** True only when the root is (now) on the list: a list that could not be written answers false. */
    static bool addUserFolder (const juce::File& item);
    /** Any thread. A pad file imported from outside the Nord folder: its library is remembered among the player's
        folders, so that later refreshes and sample look-ups search it too; a file inside the Nord folder changes
        nothing. It stats folders and may write the folder list on what can be a slow disk, so an import runs it
        off the window's thread, in its load's turn. */
    static void rememberImportedPadLibrary (const juce::File& imported);
    /** The caller holds `userFoldersLock()`. */
    static bool writePersistedStringsUnlocked (const juce::StringArray& list);

    static juce::Array<juce::File> findNordFilesInDirectories (const juce::Array<juce::File>& folders,
                                                               const juce::String& patterns, int maxDepth, int maxResults);
    static bool shouldSkipSubdirectory (const juce::File& folder);

    static juce::Array<juce::File> collectCompanionSoundSources (const juce::File& program);
    static void collectCompanionSoundSources (const juce::File& program, juce::Array<juce::File>& files,
                                              juce::Array<juce::File>& folders);

    static juce::File resolveMovedNordFile (const juce::File& file);

    /** The folders the program's libraries live in: the managed data folder, the application folder, the
        computer-wide folder, the user's library roots and every folder the program looks for Nord files and
        programs in (the user folders the player added included). A path that a saved state carries is used only
        inside them. */
    static juce::Array<juce::File> libraryFolders();

    /** A Nord file that a saved state or session names, by the rules of files/SavedPaths.h: relative below the Nord
        folder, absolute inside the library folders. A missing file is looked for by its name in the Nord folders
        (it may have moved), and what is found there is held to the same rules. Nothing is added to the user-folder
        list: a saved state never changes where the program looks. */
    static belvarion::files::SavedPath resolveSavedNordFile (const juce::String& saved);
    static void resolveChosenSelectionAsync (const juce::File& chosen, const juce::URL& url, const juce::File& folder,
                                             const juce::String& extension, std::function<void (const juce::File&)> callback);

    static bool isNordSectionFolderName (const juce::String& name);
    static bool isNordBankFolderName (const juce::String& name);

    static constexpr const char* userFoldersFileName = "nord_user_folders.txt";

    //==============================================================================
    /** The program memory: which program files and bundles fill banks A to H, which programs were taken out, and
        the bank chosen for each imported bundle. */
    struct ProgramMemory
    {
        bool hasList = false;
        juce::Array<juce::File> sources;
        std::set<juce::String> removed;
        std::map<juce::String, int> banks;

        bool showsProgram (const juce::File& source, const juce::String& name) const;
        int bankFor (const juce::File& source, int fallbackBank) const;
        int programBank (const juce::File& source, const juce::String& name, int defaultBank) const;
    };

    static constexpr const char* programListFileName = "nord_memoria_programas.txt";
    static constexpr const char* banksFileName = "nord_memoria_bancos.txt";
    static constexpr const char* removedFileName = "nord_memoria_removidos.txt";

    static ProgramMemory programMemory();
    static juce::String programMemoryKey (const juce::File& source, const juce::String& name);
    static juce::String formatStage4Location (uint8_t bank, uint8_t slot);
    static bool collectProgramSources (juce::Array<juce::File>& programs, juce::Array<juce::File>& bundles,
                                       int maxPrograms, int maxBundles);
    static bool hasOtherProgramSources (const juce::File& source);
    /** The answer covers every file it writes, the removed list included. */
    static bool keepProgramSource (const juce::File& source, bool exclusive);
    static bool setProgramsRemoved (const juce::StringArray& keys, bool removed);
    static bool setProgramBank (const juce::File& source, int bank);
    static bool showAllProgramsInFolders();
    static bool emptyProgramMemory();
    static bool writeProgramMemory (const juce::Array<juce::File>& sources);
    static bool writeRemovedPrograms (const std::set<juce::String>& keys);

    /** The 27 bundle extensions (".zip" excluded) as a wildcard list, each once in lower and once in upper case. */
    static juce::String bundleWildcards();
};

} // namespace belvarion::nord

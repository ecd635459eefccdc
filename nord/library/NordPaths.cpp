// The Nord folder, the folders searched for Nord files, library roots, the user's Nord folders and the bounded
// file finder.

#include "nord/library/NordPaths.h"

#include "nord/library/CheckedFileWrite.h"
#include "files/RegularFiles.h"

#include <mutex>
#include <set>

namespace belvarion::nord
{

namespace
{
    // These three accessors hold function-local statics, which are built on first use and
    // therefore ready even for a call made during start-up. This mutex guards the installed places
    // only.
    std::mutex& nordPlacesMutex()
    {
        static std::mutex m;
        return m;
    }

    NordPaths::Places& nordInstalledPlaces()
    {
        static NordPaths::Places p;
        return p;
    }

    // Guarded by `userFoldersLock`, not by the mutex of the places.
    juce::File& nordFolderOverrideStorage()
    {
        static juce::File f;
        return f;
    }

    // A place that was not installed is an empty function; calling it would throw, so it becomes
    // an empty file.
    juce::File nordPlaceOf (const std::function<juce::File()>& place)
    {
        return place != nullptr ? place() : juce::File();
    }

    // A value of blanks counts as unset. While the variable is set, the searches leave out the
    // user's library roots and the downloads folder.
    bool nordQaDataFolderSet()
    {
        return juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_DATA_DIR", {}).trim().isNotEmpty();
    }

    /** Appends an existing folder that the list does not hold yet (files compared as the file system does). */
    void addSearchFolder (juce::Array<juce::File>& list, const juce::File& folder)
    {
        if (folder != juce::File() && folder.isDirectory() && ! list.contains (folder))
            list.add (folder);
    }

    // Keeps an absent place empty. Adding a name to an empty path would give a path that belongs
    // to no place and could still exist.
    juce::File childOfPlace (const juce::File& folder, const char* name)
    {
        return folder == juce::File() ? juce::File() : folder.getChildFile (name);
    }

    bool samePathAsFileSystem (const juce::String& a, const juce::String& b)
    {
        return juce::File::areFileNamesCaseSensitive() ? a == b : a.equalsIgnoreCase (b);
    }

    // Upper bound on what is read from the folder list, so that a huge file under that name cannot
    // fill memory.
    constexpr juce::int64 maxUserFolderListBytes = 1024 * 1024;

    juce::String readListFileHead (const juce::File& file)
    {
        const auto in = belvarion::files::openRegularFile (file);

        if (in == nullptr)
            return {};

        juce::MemoryBlock head;
        in->readIntoMemoryBlock (head, (ssize_t) maxUserFolderListBytes);
        return juce::String::fromUTF8 (static_cast<const char*> (head.getData()), (int) head.getSize());
    }

    /** The folders the library-root walk never takes as a root: home, its parent and the temporary folder. */
    struct WalkFixedFolders
    {
        // The order of declaration matters: members are initialised in this order, and
        // `homeParent` is computed from `home`.
        juce::File home, homeParent, temp;

        WalkFixedFolders()
            : home (juce::File::getSpecialLocation (juce::File::userHomeDirectory)),
              homeParent (home == juce::File() ? juce::File() : home.getParentDirectory()),
              temp (juce::File::getSpecialLocation (juce::File::tempDirectory))
        {
        }

        // Compares the folder itself only; a folder somewhere below home is not fixed.
        bool isFixed (const juce::File& f) const { return f == home || f == homeParent || f == temp; }
    };

    /** The finder's collected paths in the order met, with a set that makes the duplicate test cheap. */
    struct FoundNordPaths
    {
        juce::StringArray inOrder;
        std::set<juce::String> seen;

        int size() const { return inOrder.size(); }

        void add (const juce::String& path)
        {
            // insert() reports whether the path was new, so a file reached through two overlapping
            // search folders is listed once.
            if (seen.insert (path).second)
                inOrder.add (path);
        }
    };

    // Takes the files of a folder before entering its subfolders. Depth 0 means this folder's
    // files only. The depth falls by one at each level, which also ends the walk when a linked
    // folder leads back to one above it.
    void visitNordFolder (const juce::File& folder, const juce::String& patterns, int depth, int maxResults,
                          FoundNordPaths& found)
    {
        if (found.size() >= maxResults || depth < 0 || ! folder.isDirectory())
            return;

        // Both iterators stay on one level; the recursion is done by hand so that unwanted
        // subfolders can be left out before they are opened.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, patterns, juce::File::findFiles,
                                                                juce::File::FollowSymlinks::yes))
        {
            // Tested before each addition, so `maxResults` is never exceeded.
            if (found.size() >= maxResults)
                return;

            found.add (entry.getFile().getFullPathName());
        }

        if (found.size() >= maxResults || depth == 0)
            return;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findDirectories,
                                                                juce::File::FollowSymlinks::yes))
        {
            if (found.size() >= maxResults)
                return;

            if (! NordPaths::shouldSkipSubdirectory (entry.getFile()))
                visitNordFolder (entry.getFile(), patterns, depth - 1, maxResults, found);
        }
    }
}

//==============================================================================
bool isNordBundleExtension (const juce::String& extension)
{
    // Expects the extension with its dot, in any case. bundleWildcards() repeats this list without
    // ".zip", so a new bundle type has to be added in both places.
    static const juce::StringArray bundleExtensions { ".ns4b", ".ns4pb", ".ns4pbundle", ".ns4yb", ".ns4ybundle", ".ns4nb",
                                                      ".ns4nbundle", ".ns4ob", ".ns4obundle", ".ns4s", ".ns3b", ".ns2b",
                                                      ".ne7b", ".ne7pbundle", ".ne7sbundle", ".ne7rbundle", ".ne6b",
                                                      ".ne5b", ".np6b", ".np6pbundle", ".np5b", ".nw2b", ".nw2pbundle",
                                                      ".no3b", ".no3pbundle", ".ng2b", ".ng2pbundle", ".zip" };
    return bundleExtensions.contains (extension.toLowerCase());
}

// A ".zip" is a bundle by extension but not a supported Nord file, since most archives have
// nothing to do with Nord.
bool isSupportedNordExtension (const juce::String& extension)
{
    static const juce::StringArray singleFileExtensions { ".npno", ".npdl", ".nsmp", ".nsmp2", ".nsmp3", ".nsmp4", ".ns4p",
                                                          ".ns4y", ".ns4n", ".ns4o", ".ns4l", ".ns4t", ".np6p", ".np6l",
                                                          ".np6t", ".ne7p", ".ne7l", ".ne7s", ".ne7t", ".ne7r", ".nw2p",
                                                          ".nw2l", ".nw2s", ".no3p", ".ng2p" };
    const auto e = extension.toLowerCase();
    return (e != ".zip" && isNordBundleExtension (e)) || singleFileExtensions.contains (e);
}

// The folder part is cut off first, so that a dot in a folder name is not taken for an extension:
// "Bank.A\Grand" gives an empty string and "Samples/Choir.nsmp4" gives ".nsmp4". Backslashes count
// as separators on every platform because entry paths may use them.
juce::String nordPathExtension (const juce::String& path)
{
    const auto unified = path.replaceCharacter ('\\', '/');
    const auto last = unified.substring (unified.lastIndexOfChar ('/') + 1);
    const auto dot = last.lastIndexOfChar ('.');
    return dot >= 0 ? last.substring (dot) : juce::String();
}

juce::String NordPaths::bundleWildcards()
{
    juce::StringArray patterns;

    for (const auto* e : { "ns4b", "ns4pb", "ns4pbundle", "ns4yb", "ns4ybundle", "ns4nb", "ns4nbundle", "ns4ob", "ns4obundle",
                            "ns4s", "ns3b", "ns2b", "ne7b", "ne7pbundle", "ne7sbundle", "ne7rbundle", "ne6b", "ne5b", "np6b",
                            "np6pbundle", "np5b", "nw2b", "nw2pbundle", "no3b", "no3pbundle", "ng2b", "ng2pbundle" })
    {
        // Each extension is listed in lower and upper case for file systems that tell them apart;
        // there, a mixed spelling such as ".Ns4b" is not matched.
        patterns.add ("*." + juce::String (e));
        patterns.add ("*." + juce::String (e).toUpperCase());
    }

    return patterns.joinIntoString (";");
}

//==============================================================================
void NordPaths::setPlaces (Places newPlaces)
{
    const std::lock_guard<std::mutex> lock (nordPlacesMutex());
    nordInstalledPlaces() = std::move (newPlaces);
}

// Returns a copy, so callers run the place functions after the mutex is released and those may
// call back into this class.
NordPaths::Places NordPaths::places()
{
    const std::lock_guard<std::mutex> lock (nordPlacesMutex());
    return nordInstalledPlaces();
}

// A JUCE critical section may be entered again by the thread that holds it. The list functions
// depend on this: they hold the lock while calling nordFolder(), which takes it too.
juce::CriticalSection& NordPaths::userFoldersLock()
{
    static juce::CriticalSection lock;
    return lock;
}

// An empty file removes the override.
void NordPaths::setTestFolderOverride (const juce::File& folder)
{
    const juce::ScopedLock lock (userFoldersLock());
    nordFolderOverrideStorage() = folder;
}

bool NordPaths::hasActiveTestFolderOverride()
{
    const juce::ScopedLock lock (userFoldersLock());
    return nordFolderOverrideStorage() != juce::File();
}

// The override wins over the managed data folder's "Nord". The folder is created when missing, so
// even asking for it can write to disk. The result is empty when neither source gives a folder.
juce::File NordPaths::nordFolder()
{
    juce::File folder;

    {
        const juce::ScopedLock lock (userFoldersLock());
        folder = nordFolderOverrideStorage();
    }

    if (folder == juce::File())
        folder = childOfPlace (nordPlaceOf (places().managedDataFolder), "Nord");

    if (folder != juce::File() && ! folder.isDirectory())
        folder.createDirectory();   // a failure shows later as a failed write

    return folder;
}

// The order is a priority: searches with a result limit take the first match, so the Nord folder
// comes before the shared, application and library folders, and the user's own folders come last.
juce::Array<juce::File> NordPaths::searchDirectories()
{
    const auto p = places();
    juce::Array<juce::File> list;

    // Added without testing that it exists, unlike the others, so it keeps first place even when
    // it could not be created.
    if (const auto nord = nordFolder(); nord != juce::File())
        list.add (nord);

    addSearchFolder (list, childOfPlace (nordPlaceOf (p.sharedBelvarionFolder), "Nord"));
    addSearchFolder (list, childOfPlace (nordPlaceOf (p.appFolder), "Nord"));
    addSearchFolder (list, childOfPlace (childOfPlace (nordPlaceOf (p.managedDataFolder), "Libraries"), "Nord"));

    // Each root is passed through inferLibraryRoot, so a root that is a section folder such as
    // "Samples" may be widened to the library around it.
    if (! nordQaDataFolderSet() && p.userLibraryRoots != nullptr)
        for (const auto& root : p.userLibraryRoots())
            addSearchFolder (list, inferLibraryRoot (root));

    for (const auto& folder : userFolders())
        addSearchFolder (list, folder);

    return list;
}

juce::File NordPaths::findStage4OsUpdate()
{
    auto folders = searchDirectories();

    // Either test setting keeps the real downloads folder out of the result.
    if (! hasActiveTestFolderOverride() && ! nordQaDataFolderSet())
    {
        // The user's downloads: JUCE names no such folder on Linux, so it is the home folder's "Downloads".
        const auto downloads = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");
        addSearchFolder (folders, downloads);
        addSearchFolder (folders, downloads.getChildFile ("Nord"));
    }

    juce::File newest;
    juce::Time newestTime;

    for (const auto& folder : folders)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*Nord Stage 4 OS*");
        files.sort();   // listed by name, so that equal times give the same answer on every file system

        for (const auto& file : files)
        {
            // The name pattern also matches documents and folders' worth of other downloads, so
            // only these three file types count.
            if (! file.hasFileExtension ("zip;exe;bin"))
                continue;

            const auto modified = file.getLastModificationTime();
            // Strictly newer, so that equal times keep the file found first: the earlier folder,
            // then the earlier name.
            if (newest == juce::File() || modified > newestTime)
            {
                newest = file;
                newestTime = modified;
            }
        }
    }

    return newest;
}

// Adds three named subfolders of the downloads folder, not the folder itself. Here only the
// environment variable turns them off; a test folder override does not.
juce::Array<juce::File> NordPaths::discoverStage4ProgramDirectories()
{
    auto list = searchDirectories();

    if (! nordQaDataFolderSet())
    {
        const auto downloads = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Downloads");

        if (downloads.isDirectory())
            for (const auto* name : { "Program", "Programs", "Nord" })
                addSearchFolder (list, downloads.getChildFile (name));
    }

    return list;
}

// Finds the library folder around a file or folder by climbing at most four levels. For
// "MyNord/Samples/Choir.nsmp4" with "MyNord/Programs" beside it, the walk starts at "Samples",
// counts two section folders in "MyNord" and returns "MyNord". Without "Programs" it returns
// "Samples", and if no level has a section name, the starting folder.
juce::File NordPaths::inferLibraryRoot (const juce::File& item)
{
    if (item == juce::File())
        return {};

    const auto start = item.existsAsFile() ? item.getParentDirectory() : item;

    // A path that does not exist is returned unchanged, so callers must still test the result.
    if (! start.isDirectory())
        return start;

    const auto nord = nordFolder();
    const WalkFixedFolders fixed;
    juce::File best;
    auto current = start;

    for (int step = 0; step < 4; ++step)
    {
        if (! current.isDirectory())
            break;

        const auto parent = current.getParentDirectory();

        if (parent == current || ! parent.isDirectory())
            break;

        if (isNordSectionFolderName (current.getFileName()))
        {
            // Overwritten at each higher section folder, so the outermost one met is the answer
            // when no parent qualifies.
            best = current;
            const bool parentIsRoot = parent.getParentDirectory() == parent;
            // A root is later scanned as a whole. The file system's root, the fixed folders, the
            // Nord folder and every folder above it are therefore not accepted as one, even if
            // they hold several section folders.
            const bool parentExcluded = parentIsRoot || fixed.isFixed (parent) || parent == nord
                                     || (nord != juce::File() && nord.isAChildOf (parent));

            if (! parentExcluded)
            {
                int sections = 0;

                // The count includes `current`, so two means at least one sibling section. One
                // alone could be any folder that happens to be called "Samples".
                for (const auto& sub : parent.findChildFiles (juce::File::findDirectories, false, "*"))
                    if (isNordSectionFolderName (sub.getFileName()))
                        ++sections;

                if (sections >= 2)
                    return parent;
            }
        }

        current = parent;
    }

    return best.isDirectory() ? best : start;
}

//==============================================================================
juce::StringArray NordPaths::persistedUserFolderStrings()
{
    // Held while the file is read, so that a list being rewritten by addUserFolder in this process
    // is not read halfway.
    const juce::ScopedLock lock (userFoldersLock());
    const auto file = nordFolder().getChildFile (userFoldersFileName);
    juce::StringArray result;

    if (! file.existsAsFile())
        return result;

    juce::StringArray lines;
    lines.addLines (readListFileHead (file));

    for (auto line : lines)
    {
        line = line.trim();

        // Lines starting with "#" are comments. Relative paths are dropped because they would
        // depend on the working directory.
        if (line.isEmpty() || line.startsWith ("#") || ! juce::File::isAbsolutePath (line))
            continue;

        const auto path = juce::File (line).getFullPathName();
        bool seen = false;

        // Different spellings of one path count as the same where the file system ignores case;
        // the first spelling is kept.
        for (const auto& kept : result)
            seen = seen || samePathAsFileSystem (kept, path);

        if (! seen)
            result.add (path);
    }

    return result;
}

// The usable part of the saved list. A folder on a drive that is not connected is left out here
// but remains in the saved strings, so it returns with the drive. Folders inside the Nord folder
// are dropped because that one is searched anyway.
juce::Array<juce::File> NordPaths::userFolders()
{
    const auto nord = nordFolder();
    juce::Array<juce::File> result;

    for (const auto& path : persistedUserFolderStrings())
    {
        const juce::File folder (path);

        if (folder.isDirectory() && folder != nord && ! folder.isAChildOf (nord) && ! result.contains (folder))
            result.add (folder);
    }

    return result;
}

// The caller must hold `userFoldersLock`, and passes the complete list, since the file is replaced
// and not extended.
bool NordPaths::writePersistedStringsUnlocked (const juce::StringArray& list)
{
    const auto nord = nordFolder();
    nord.createDirectory();

    // The empty test comes first, so that no file name is built on an empty folder.
    if (nord == juce::File() || ! CheckedFileWrite::replaceWithText (nord.getChildFile (userFoldersFileName), list.joinIntoString ("\n")))
    {
        juce::Logger::writeToLog ("NORD: nao gravou nord_user_folders.txt; a lista anterior continua valendo");
        return false;
    }

    return true;
}

// Saves the inferred library root, not the item itself: adding one sample can register the whole
// library around it. Returns true also when the root was already listed.
bool NordPaths::addUserFolder (const juce::File& item)
{
    if (item == juce::File())
        return false;

    const auto root = inferLibraryRoot (item);
    const auto nord = nordFolder();

    // The Nord folder and everything in it are refused, as they are searched without being listed.
    if (! root.isDirectory() || root == nord || root.isAChildOf (nord))
        return false;

    // One lock spans reading, adding and writing; otherwise two threads could each write a list
    // that lacks the other's folder.
    const juce::ScopedLock lock (userFoldersLock());
    auto list = persistedUserFolderStrings();

    for (const auto& path : list)
        if (juce::File (path) == root)
            return true;

    list.add (root.getFullPathName());
    return writePersistedStringsUnlocked (list);
}

// The outcome of adding is not passed on, so a failed save does not disturb the import.
void NordPaths::rememberImportedPadLibrary (const juce::File& imported)
{
    if (! imported.isAChildOf (nordFolder()))
        addUserFolder (imported);
}

//==============================================================================
bool NordPaths::shouldSkipSubdirectory (const juce::File& folder)
{
    // Applied to subfolders met during a walk, not to the folders a search starts from: a folder
    // named "obj" is skipped below a search folder but searched when given directly.
    const auto name = folder.getFileName();

    if (name.isEmpty() || name.startsWith (".") || name.startsWith ("$") || name.startsWith ("__MACOSX")
        || name.startsWithIgnoreCase ("build-") || name.startsWithIgnoreCase ("cmake-build-"))
        return true;

    static const juce::StringArray skipped { "node_modules", "AppData", "CMakeFiles", "JUCE", "ThirdParty", "Windows",
                                             "Program Files", "Program Files (x86)", "ProgramData",
                                             "System Volume Information", "Telegram Desktop", "WhatsApp", "Standalone",
                                             "VST3", "venv", "target", "obj" };

    // The second argument makes the comparison ignore case.
    if (skipped.contains (name, true))
        return true;

    // Marks of a source tree. They are tested last because they need disk access, while the name
    // tests above do not.
    return folder.getChildFile (".git").exists() || folder.getChildFile ("CMakeLists.txt").existsAsFile();
}

// The limit applies in visiting order and sorting follows, so a full result holds the first files
// met, not the first by name. With a limit of 1 the order of `folders` decides.
juce::Array<juce::File> NordPaths::findNordFilesInDirectories (const juce::Array<juce::File>& folders,
                                                               const juce::String& patterns, int maxDepth, int maxResults)
{
    FoundNordPaths collected;

    if (maxResults <= 0)
        return {};

    for (const auto& folder : folders)
    {
        if (collected.size() >= maxResults)
            break;

        visitNordFolder (folder, patterns, maxDepth, maxResults, collected);
    }

    auto& found = collected.inOrder;
    found.sortNatural();
    juce::Array<juce::File> files;

    for (const auto& path : found)
        files.add (juce::File (path));

    return files;
}

//==============================================================================
void NordPaths::collectCompanionSoundSources (const juce::File& program, juce::Array<juce::File>& files,
                                              juce::Array<juce::File>& folders)
{
    // Results are added to the caller's arrays without clearing them, so several programs can
    // share one pair.
    if (program == juce::File())
        return;

    const auto start = program.existsAsFile() ? program.getParentDirectory() : program;

    if (! start.isDirectory())
        return;

    static const juce::String soundPatterns ("*.ns4b;*.ns4pb;*.ns4pbundle;*.ns4yb;*.ns4ybundle;*.ns4s;*.npno;*.npdl;*.nsmp;"
                                             "*.nsmp2;*.nsmp3;*.nsmp4;*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;"
                                             "*.NS4S;*.NPNO;*.NPDL;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4");
    const WalkFixedFolders fixed;
    auto current = start;

    // Unlike inferLibraryRoot, the climb goes on after a match. For "MyNord/Programs/Bank
    // A/x.ns4p" the first step collects from "Programs" because of "Bank A", and the second
    // collects from "MyNord" because of "Programs", which is where a "Samples" folder would be.
    for (int step = 0; step < 4; ++step)
    {
        if (! current.isDirectory())
            break;

        const auto parent = current.getParentDirectory();

        if (parent == current || ! parent.isDirectory())
            break;

        const auto name = current.getFileName();

        // The parent is what gets listed, so the file system's root, home, its parent and the
        // temporary folder are left out.
        if ((isNordSectionFolderName (name) || isNordBankFolderName (name))
            && parent.getParentDirectory() != parent && ! fixed.isFixed (parent))
        {
            // Only files directly in the parent are taken; section folders are returned as
            // folders, for the caller to scan.
            for (const auto& f : parent.findChildFiles (juce::File::findFiles, false, soundPatterns))
                files.addIfNotAlreadyThere (f);

            for (const auto& sub : parent.findChildFiles (juce::File::findDirectories, false, "*"))
                if (isNordSectionFolderName (sub.getFileName()))
                    folders.addIfNotAlreadyThere (sub);
        }

        current = parent;
    }
}

juce::Array<juce::File> NordPaths::collectCompanionSoundSources (const juce::File& program)
{
    juce::Array<juce::File> files, folders;
    collectCompanionSoundSources (program, files, folders);

    // Folders come first in the combined list, followed by the loose files.
    for (const auto& f : files)
        folders.addIfNotAlreadyThere (f);

    return folders;
}

// Looks for a missing file by its name alone, three levels deep, and takes the first match. When
// nothing is found the original path is returned, so the caller must still test that the file
// exists.
juce::File NordPaths::resolveMovedNordFile (const juce::File& file)
{
    if (file.existsAsFile())
        return file;

    const auto name = file.getFileName().trim();

    if (name.isEmpty())
        return file;

    const auto found = findNordFilesInDirectories (searchDirectories(), name, 3, 1);
    return found.isEmpty() ? file : found.getFirst();
}

// The folders a saved path is checked against. The places themselves are listed, not only their
// "Nord" subfolders, and entries need not exist.
juce::Array<juce::File> NordPaths::libraryFolders()
{
    const auto p = places();
    juce::Array<juce::File> folders;

    for (const auto& place : { p.managedDataFolder, p.appFolder, p.sharedBelvarionFolder })
        if (const auto folder = nordPlaceOf (place); folder != juce::File())
            folders.addIfNotAlreadyThere (folder);

    // Roots are taken as given here, without the climb of inferLibraryRoot that searchDirectories
    // applies.
    if (p.userLibraryRoots != nullptr)
        for (const auto& root : p.userLibraryRoots())
            folders.addIfNotAlreadyThere (root);

    for (const auto& folder : discoverStage4ProgramDirectories())
        folders.addIfNotAlreadyThere (folder);

    return folders;
}

belvarion::files::SavedPath NordPaths::resolveSavedNordFile (const juce::String& saved)
{
    const auto folders = libraryFolders();
    const auto home = nordFolder();
    const auto resolved = belvarion::files::resolveSavedPath (saved, home, folders);

    // A file that is not where the state says (a drive of another day, another machine) may have moved into the
    // libraries: one of its name is looked for there, by name only, so the path itself is never opened.
    if (! resolved.isMissing() && ! resolved.outsideFolders)
        return resolved;

    const auto name = resolved.file.getFileName().trim();

    // The name is used below as a search pattern, where "*" or "?" could match a different file.
    if (name.isEmpty() || name.containsAnyOf ("*?"))
        return resolved;

    const auto found = findNordFilesInDirectories (searchDirectories(), name, 3, 1);

    if (found.isEmpty())
        return resolved;

    // The file found goes through the same resolution as the saved path, so it has to meet the
    // same folder rules.
    return belvarion::files::resolveSavedPath (found.getFirst().getFullPathName(), home, folders);
}

// Despite its name it calls back before returning, on the caller's thread. Only the chosen file is
// looked at; if it does not exist the callback gets an empty file.
void NordPaths::resolveChosenSelectionAsync (const juce::File& chosen, const juce::URL&, const juce::File&,
                                             const juce::String&, std::function<void (const juce::File&)> callback)
{
    if (callback == nullptr)
        return;

    callback (chosen.existsAsFile() ? chosen : juce::File());
}

// The whole name must match, apart from case and outer blanks: "samples" does, "Samples old" does
// not.
bool NordPaths::isNordSectionFolderName (const juce::String& name)
{
    static const juce::StringArray sectionNames { "Program", "Programs", "Piano", "Pianos", "Samp Lib", "Sample Lib", "Sample",
                                                  "Samples", "Synth", "Synths", "Organ", "Organs", "Live", "Preset",
                                                  "Presets", "Organ Preset", "Piano Preset", "Synth Preset", "Live Preset" };
    return sectionNames.contains (name.trim(), true);
}

bool NordPaths::isNordBankFolderName (const juce::String& name)
{
    const auto t = name.trim();

    // The length test comes first, so that index 5 below exists. "Bank A" to "Bank H" pass in any
    // case; "Bank I" and "Bank 12" do not.
    if (t.length() != 6 || ! t.startsWithIgnoreCase ("Bank "))
        return false;

    const auto letter = juce::CharacterFunctions::toUpperCase (t[5]);
    return letter >= 'A' && letter <= 'H';
}

} // namespace belvarion::nord

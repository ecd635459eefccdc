/*
 * Finds out which sound libraries are present on this computer by looking at the folders
 * themselves. Marked libraries are direct children of the libraries folder and are accepted by
 * their marker, while Nord pianos carry no marker here and are found by searching folder trees for
 * piano files. Both public scans of the libraries folder call recoverLibraryTransactions before
 * listing it, so they see the state that recovery leaves. A last pair of functions records that
 * the starter choice was completed.
 */
#include "services/InstalledLibraries.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryMarker.h"
#include "services/LibraryTransactions.h"
#include "files/RegularFiles.h"

#include <climits>
#include <cstdlib>
#include <deque>
#include <set>

namespace BelvarionServices
{
namespace
{
    // A longer list of user folders is ignored as a whole, not cut short.
    constexpr juce::int64 maxUserFoldersFileBytes = 1024 * 1024;

    juce::File resolvedPlace (const std::function<juce::File()>& place)
    {
        return place != nullptr ? place() : juce::File();
    }

    // Passes an empty File through unchanged, so a place that is not configured stays empty and
    // does not become a path built from the name alone. containsValidNordPiano then answers false
    // for it.
    juce::File childOf (const juce::File& folder, const char* name)
    {
        return folder == juce::File() ? juce::File() : folder.getChildFile (name);
    }

    std::string realPathOf (const juce::File& folder)
    {
        char buffer[PATH_MAX];

        // Resolves links, so that two routes to one folder give the same text. If that fails, the
        // path is used as it stands and the folder can still be searched.
        if (::realpath (folder.getFullPathName().toRawUTF8(), buffer) != nullptr)
            return buffer;

        return folder.getFullPathName().toStdString();
    }

    // The direct child folders of the libraries folder in name order (links followed).
    juce::Array<juce::File> libraryFolders (const juce::File& libraries)
    {
        auto folders = libraries.findChildFiles (juce::File::findDirectories, false, "*");
        std::sort (folders.begin(), folders.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        return folders;
    }

    // Tests the size, then the four-byte signature at the start; nothing after that is examined,
    // so a damaged piano can still count.
    bool isNordPianoFile (const juce::File& file)
    {
        if (file.getSize() < 160)
            return false;

        const auto in = belvarion::files::openRegularFile (file);
        char head[4] {};
        return in != nullptr && in->read (head, 4) == 4 && std::memcmp (head, "CBIN", 4) == 0;
    }
}

// hasAnyInstalledLibrary and readInstalledLibraryPack skip these names before they look for a
// marker, so a folder with such a name never counts as installed, even with a valid marker inside.
bool isInstallerWorkFolderName (const juce::String& name)
{
    return name.startsWithChar ('.') || name.startsWithIgnoreCase ("installing-") || name.startsWithIgnoreCase ("backup-");
}

bool hasValidLibraryMarker (const juce::File& folder)
{
    juce::var marker;

    if (! readLibraryMarker (folder, marker))
        return false;

    const auto id = marker.getProperty ("id", {}).toString();
    // The id is checked first, so only a plain identifier is passed on to the version lookup.
    return isSafeIdentifier (id) && validLibraryMarkerVersion (folder, id) > 0;
}

bool containsValidNordPiano (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    // Breadth-first over real folders: a link back up the tree is seen as a folder already visited.
    std::set<std::string> visited { realPathOf (folder) };
    std::deque<juce::File> pending { folder };

    while (! pending.empty())
    {
        const auto current = pending.front();
        pending.pop_front();

        for (auto& file : current.findChildFiles (juce::File::findFiles, false, "*"))
            if (file.hasFileExtension ("npno") && isNordPianoFile (file))
                return true;

        for (auto& sub : current.findChildFiles (juce::File::findDirectories, false, "*"))
            if (visited.insert (realPathOf (sub)).second)
                pending.push_back (sub);
    }

    return false;
}

bool hasInstalledNordFactoryLibrary()
{
    const auto places = distributionPlaces();
    const auto managed = resolvedPlace (places.managedDataFolder);
    const auto managedNord = childOf (managed, "Nord");

    if (containsValidNordPiano (managedNord) || containsValidNordPiano (childOf (librariesFolder(), "Nord")))
        return true;

    juce::String list;

    if (readSmallTextFile (childOf (managedNord, "nord_user_folders.txt"), maxUserFoldersFileBytes, list))
    {
        juce::StringArray lines;
        lines.addLines (list);

        for (auto line : lines)
        {
            line = line.trim();

            // Blank lines, lines starting with "#" and relative paths are skipped; juce::File
            // expects an absolute path. A listed folder that no longer exists does no harm, since
            // the search answers false for it.
            if (line.isEmpty() || line.startsWith ("#") || ! juce::File::isAbsolutePath (line))
                continue;

            if (containsValidNordPiano (juce::File (line)))
                return true;
        }
    }

    // Test runs see only their own folders.
    if (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_DATA_DIR", {}).trim().isNotEmpty())
        return false;

    return containsValidNordPiano (childOf (resolvedPlace (places.appFolder), "Nord"))
           || containsValidNordPiano (childOf (resolvedPlace (places.resourcesFolder), "Nord"))
           || containsValidNordPiano (childOf (resolvedPlace (places.sharedBelvarionFolder), "Nord"));
}

bool hasAnyInstalledLibrary()
{
    recoverLibraryTransactions();

    const auto libraries = librariesFolder();

    // Markers are checked before the Nord search, which may have to walk whole folder trees.
    if (libraries != juce::File() && libraries.isDirectory())
        for (auto& folder : libraryFolders (libraries))
            if (! isInstallerWorkFolderName (folder.getFileName()) && hasValidLibraryMarker (folder))
                return true;

    return hasInstalledNordFactoryLibrary();
}

bool readInstalledLibraryPack (const juce::File& folder, LibraryPack& pack)
{
    const auto folderName = folder.getFileName();

    if (! folder.isDirectory() || isInstallerWorkFolderName (folderName) || ! isSafeIdentifier (folderName))
        return false;

    juce::var marker;

    if (! readLibraryMarker (folder, marker))
        return false;

    const auto id = memberText (marker, "id");
    auto name = memberText (marker, "name");
    auto versionName = memberText (marker, "version_name");
    juce::int64 version = 0, installedBytes = 0;

    // The upper bound of 1000000000 is what makes the later cast of the version to int lossless.
    // The number in the marker must also equal the one validLibraryMarkerVersion returns for this
    // id.
    if (! isSafeIdentifier (id) || ! readBoundedInteger (marker.getProperty ("version", {}), 1000000000, version)
        || version < 1 || validLibraryMarkerVersion (folder, id) != version)
        return false;

    if (name.isEmpty())
        name = id;

    if (name.length() > 80 || ! isSafeUpdateMessage (name))
        return false;

    // An unsuitable version name is only dropped, whereas a bad name, version or size refuses the
    // whole library.
    if (versionName.isNotEmpty() && ! isSafeUpdateVersionName (versionName))
        versionName.clear();

    // A missing size is accepted and stays 0; a size that is present must be a whole number from 0
    // to maxPackBytes.
    if (hasMember (marker, "installed_bytes")
        && ! readBoundedInteger (marker.getProperty ("installed_bytes", {}), maxPackBytes, installedBytes))
        return false;

    // Filled only after every check has passed, so on false the caller's pack is untouched.
    // installFolder takes the folder's actual name, while the id comes from the marker.
    pack = {};
    pack.id = id;
    pack.name = name;
    pack.versionName = versionName;
    pack.description = "Instalada neste computador. O catalogo online sera atualizado quando a conexao voltar.";
    pack.installFolder = folderName;
    pack.version = (int) version;
    pack.installedBytes = installedBytes;
    pack.included = true;
    return true;
}

std::vector<LibraryPack> loadInstalledLibraryPacks()
{
    recoverLibraryTransactions();

    std::vector<LibraryPack> packs;
    const auto libraries = librariesFolder();

    if (libraries == juce::File() || ! libraries.isDirectory())
        return packs;

    for (auto& folder : libraryFolders (libraries))
    {
        LibraryPack pack;

        if (! readInstalledLibraryPack (folder, pack))
            continue;

        // The first folder in name order wins: if folders "a" and "b" both carry the id "x", the
        // list holds the pack from "a". The sorting in libraryFolders keeps this choice the same
        // from run to run.
        if (std::none_of (packs.begin(), packs.end(), [&] (const LibraryPack& p) { return p.id == pack.id; }))
            packs.push_back (std::move (pack));
    }

    return packs;
}

juce::File starterChoiceCompletedFile()
{
    const auto folder = serviceFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile ("starter-choice-completed");
}

bool rememberStarterChoiceCompleted()
{
    const auto folder = serviceFolder();

    // The folder must be created first, because replaceFileWithText refuses to write where the
    // parent folder is missing. createDirectory also succeeds when the folder already exists, so
    // repeated calls are fine.
    if (folder == juce::File() || ! folder.createDirectory().wasOk())
        return false;

    return replaceFileWithText (starterChoiceCompletedFile(), "1");
}

} // namespace BelvarionServices

/*
 * Resolves folders afresh on each call from environment variables, JUCE's special locations and
 * the library-roots file. A library search widens step by step: findLibraryDeep first asks
 * findLibrary, which tries the user roots, the application folder and the shared folder, and only
 * then walks below the user roots. A lookup that finds nothing returns an empty juce::File, so
 * callers test the result.
 */
#include "app/AppPaths.h"
#include "files/RegularFiles.h"

#include <climits>
#include <cstdlib>
#include <set>

namespace
{
    juce::File userApplicationData()
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    }

    juce::File sharedLibraryFolder()
    {
        return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory).getChildFile ("Belvarion");
    }

    bool nameMatchesAny (const juce::String& name, const juce::StringArray& candidates)
    {
        for (auto& c : candidates)
            if (name.equalsIgnoreCase (c))
                return true;

        return false;
    }

    // The real path of a folder, so that two routes to one folder (symbolic links) count as one visit.
    std::string realPathOf (const juce::File& folder)
    {
        char buffer[PATH_MAX];

        // Fails when the folder has vanished or cannot be reached; the unresolved path then serves
        // as the visit key.
        if (::realpath (folder.getFullPathName().toRawUTF8(), buffer) != nullptr)
            return buffer;

        return folder.getFullPathName().toStdString();
    }
}

juce::File AppPaths::absoluteFolderFromEnvironment (const char* variableName)
{
    auto value = juce::SystemStats::getEnvironmentVariable (variableName, {}).trim();

    if (value.isNotEmpty() && juce::File::isAbsolutePath (value))
        return juce::File (value);

    return {};
}

juce::File AppPaths::managedDataFolder()
{
    auto qa = absoluteFolderFromEnvironment ("BELVARION_QA_DATA_DIR");
    return qa != juce::File() ? qa : userApplicationData().getChildFile ("Belvarion");
}

juce::File AppPaths::sharedBelvarionFolder()
{
    return sharedLibraryFolder();
}

juce::File AppPaths::bootRecoveryFolder()
{
    auto qa = absoluteFolderFromEnvironment ("BELVARION_QA_SETTINGS_DIR");
    return qa != juce::File() ? qa : userApplicationData().getChildFile ("Belvarion");
}

juce::File AppPaths::appFolder()
{
    auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // In a bundle the executable is Name.app/Contents/MacOS/Name, so three parents up is Name.app.
    auto bundle = exe.getParentDirectory().getParentDirectory().getParentDirectory();

    if (bundle.hasFileExtension (".app"))
        return bundle.getParentDirectory();

    return exe.getParentDirectory();
}

juce::File AppPaths::resourcesFolder()
{
    auto exe = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    auto resources = exe.getParentDirectory().getSiblingFile ("Resources");
    return resources.isDirectory() ? resources : appFolder();
}

juce::File AppPaths::settingsFile()
{
    // Not redirected by the environment override that moves managedDataFolder.
    return userApplicationData().getChildFile ("Belvarion").getChildFile ("library_root.txt");
}

juce::Array<juce::File> AppPaths::userLibraryRoots()
{
    juce::Array<juce::File> roots;
    auto file = settingsFile();

    if (! file.existsAsFile())
        return roots;

    // Written by the user or an outside installer: read only a bounded head of it, far more than any real list
    // of folders, so a runaway file cannot stall every library query.
    const auto in = belvarion::files::openRegularFile (file);

    if (in == nullptr)
        return roots;

    juce::MemoryBlock head;
    in->readIntoMemoryBlock (head, maxLibraryRootsFileBytes);

    juce::StringArray lines;
    // The read limit keeps the size well within int, so the cast loses nothing.
    lines.addLines (juce::String::createStringFromData (head.getData(), (int) head.getSize()));

    for (auto line : lines)
    {
        line = line.trim();

        // Tested before the juce::File is built, because its constructor expects an absolute path.
        // " /music/libs " passes once trimmed; "libs" and "# /music/libs" are skipped.
        if (line.isEmpty() || line.startsWith ("#") || ! juce::File::isAbsolutePath (line))
            continue;

        juce::File folder (line);

        // A root on an unmounted drive is left out of this result only: the next call reads the
        // file again.
        if (folder.isDirectory())
            roots.add (folder);
    }

    return roots;
}

juce::File AppPaths::userLibraryRoot()
{
    auto roots = userLibraryRoots();
    return roots.isEmpty() ? juce::File() : roots.getFirst();
}

juce::File AppPaths::findLibrary (std::initializer_list<const char*> candidates)
{
    juce::StringArray names;

    for (auto* c : candidates)
        if (c != nullptr)
            names.add (juce::String::fromUTF8 (c));

    return findLibrary (names);
}

juce::File AppPaths::findLibrary (const juce::StringArray& candidates)
{
    // Root order outranks candidate order: with roots A and B and candidates X and Y, A/Y wins
    // over B/X.
    for (auto& root : userLibraryRoots())
    {
        // A root may itself be the library. This match ignores case, while the child lookups below
        // follow the file system's own case rules.
        if (nameMatchesAny (root.getFileName(), candidates))
            return root;

        for (auto& c : candidates)
            if (root.getChildFile (c).isDirectory())
                return root.getChildFile (c);
    }

    for (auto& c : candidates)
        if (appFolder().getChildFile (c).isDirectory())
            return appFolder().getChildFile (c);

    for (auto& c : candidates)
        if (sharedLibraryFolder().getChildFile (c).isDirectory())
            return sharedLibraryFolder().getChildFile (c);

    return {};
}

juce::File AppPaths::findLibraryDeep (const juce::StringArray& candidates, int maxDepth)
{
    auto direct = findLibrary (candidates);

    if (direct.isDirectory())
        return direct;

    auto level = userLibraryRoots();

    if (level.isEmpty())
        return {};

    std::set<std::string> visited;

    // Seeded with the roots, so a link leading back to one is not walked again.
    for (auto& root : level)
        visited.insert (realPathOf (root));

    // Each pass reads one level: /m/a/Lib under root /m needs maxDepth 2, the first pass queuing
    // /m/a and the second finding Lib. With 0 the loop is skipped.
    for (int depth = 0; depth < maxDepth; ++depth)
    {
        juce::Array<juce::File> next;
        bool anySubFolder = false;

        for (auto& folder : level)
        {
            for (auto& sub : folder.findChildFiles (juce::File::findDirectories, false, "*"))
            {
                anySubFolder = true;

                // Compared before the visited check, so a matching link is returned even when its
                // target was already seen.
                for (auto& c : candidates)
                    if (sub.getFileName().equalsIgnoreCase (c))
                        return sub;

                if (visited.insert (realPathOf (sub)).second)
                    next.add (sub);
            }
        }

        // Subfolders may exist yet all resolve to visited folders; nothing is then left to walk.
        if (! anySubFolder || next.isEmpty())
            return {};

        level = std::move (next);
    }

    return {};
}

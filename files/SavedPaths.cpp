/*
 * Turns a path text from saved data into a verdict: usable, missing, or refused with a reason in
 * Portuguese. resolveSavedPath narrows it in steps: the text itself, the name against the allowed
 * folders, the same test with links resolved, and last the kind of what was found. A name outside
 * the folders is therefore refused before the disk is asked whether it exists.
 */
#include "files/SavedPaths.h"

#include "files/RegularFiles.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace belvarion::files
{

namespace
{
    // The reasons hold accented letters, which the String constructor for plain char text does not
    // take; fromUTF8 decodes them.
    juce::String savedPathText (const char* text) { return juce::String::fromUTF8 (text); }

    SavedPath refusedPath (const char* reason)
    {
        SavedPath p;
        p.status = SavedPath::Status::refused;
        p.reason = savedPathText (reason);
        return p;
    }

    SavedPath missingPath (const juce::File& named, Wanted wanted)
    {
        SavedPath p;
        p.status = SavedPath::Status::missing;
        p.file = named;
        p.reason = savedPathText (wanted == Wanted::folder ? "pasta não encontrada" : "arquivo não encontrado");
        return p;
    }

    /** A ".." anywhere: the framework would resolve it by the names alone, out of the folder. */
    bool climbs (const juce::String& path)
    {
        // Whole parts are compared, so "a/../b" climbs and "a..b" does not. With no quote
        // characters given, a quote in a name cannot hide a separator.
        juce::StringArray parts;
        parts.addTokens (path, "/\\", {});
        return parts.contains ("..");
    }

    bool liesWithin (const juce::File& file, const juce::File& folder)
    {
        // An unset folder contains nothing; a set one contains itself, so the library folder can
        // be the path wanted.
        return folder != juce::File() && (file == folder || file.isAChildOf (folder));
    }

    /** The path with every link resolved, or an empty file with the error in `error`. */
    juce::File realFileOf (const juce::File& file, int& error)
    {
        char buffer[PATH_MAX];
        error = 0;

        // realpath needs every part of the path to exist, so a missing file shows up here as
        // ENOENT or ENOTDIR.
        if (::realpath (file.getFullPathName().toRawUTF8(), buffer) != nullptr)
            return juce::File (juce::String::fromUTF8 (buffer));

        error = errno;
        return {};
    }

    const char* reasonOfKind (FileKind kind)
    {
        switch (kind)
        {
            case FileKind::folder:  return "é uma pasta, não um arquivo";
            case FileKind::regular: return "é um arquivo, não uma pasta";
            case FileKind::fifo:    return "é um FIFO, não um arquivo comum";
            case FileKind::device:  return "é um dispositivo, não um arquivo comum";
            case FileKind::socket:  return "é um socket, não um arquivo comum";
            case FileKind::missing:
            case FileKind::other:   break;
        }

        return "não pôde ser lido";
    }
}

SavedPath resolveSavedPath (const juce::String& saved, const juce::File& home, const juce::Array<juce::File>& folders,
                            Wanted wanted)
{
    const auto path = saved.trim();

    if (path.isEmpty())
        return refusedPath ("caminho vazio");

    if (climbs (path))
        return refusedPath ("o caminho sai da pasta da biblioteca");

    // Where the path may lead: below its home alone when relative, anywhere in the library folders when absolute.
    juce::Array<juce::File> allowed;
    juce::File named;

    if (juce::File::isAbsolutePath (path))
    {
        named = juce::File (path);
        allowed = folders;
        // An absolute path may also lie in the home, even when the caller did not list it among
        // the folders.
        allowed.addIfNotAlreadyThere (home);
    }
    else
    {
        if (home == juce::File())
            return refusedPath ("a pasta da biblioteca não existe neste computador");

        named = home.getChildFile (path);
        allowed.add (home);
    }

    // Unset folders go, and if none is left the test below finds no match and refuses the path.
    allowed.removeAllInstancesOf (juce::File());

    if (! std::any_of (allowed.begin(), allowed.end(), [&named] (const juce::File& f) { return liesWithin (named, f); }))
    {
        // The one refusal here that carries the file and sets outsideFolders, so a caller can tell
        // it from the others.
        auto outside = refusedPath ("o caminho fica fora das pastas do Belvarion");
        outside.file = named;
        outside.outsideFolders = true;
        return outside;
    }

    int error = 0;
    const auto real = realFileOf (named, error);

    if (real == juce::File())
    {
        if (error != ENOENT && error != ENOTDIR)
            return refusedPath (error == ELOOP ? "o caminho dá voltas em links" : "não pôde ser lido");

        return missingPath (named, wanted);
    }

    // A link may lead anywhere: the file it reaches must itself lie in the folders (themselves with links resolved).
    const bool realWithin = std::any_of (allowed.begin(), allowed.end(), [&real] (const juce::File& f)
    {
        // Both sides are compared resolved: if /lib links to /mnt/lib, then /lib/a.sf2 becomes
        // /mnt/lib/a.sf2 and would not match /lib as written. A folder that cannot be resolved
        // matches nothing.
        int ignored = 0;
        const auto realFolder = realFileOf (f, ignored);
        return realFolder != juce::File() && liesWithin (real, realFolder);
    });

    if (! realWithin)
        return refusedPath ("o link leva para fora das pastas do Belvarion");

    const auto kind = kindOf (real);

    if (kind != (wanted == Wanted::folder ? FileKind::folder : FileKind::regular))
    {
        // Gone between the two looks: as missing as if it had never been there.
        if (kind == FileKind::missing)
            return missingPath (named, wanted);

        return refusedPath (reasonOfKind (kind));
    }

    SavedPath usable;
    usable.status = SavedPath::Status::usable;
    // The caller gets the path as named, with its links unresolved.
    usable.file = named;
    return usable;
}

juce::String savedPathName (const juce::String& saved)
{
    // Backslashes count as separators on every system: "C:\Sons\piano.sf2" gives "piano.sf2".
    // Without a separator the index is -1, so the substring starts at 0 and keeps the whole text;
    // a path ending in a separator gives an empty name.
    const auto unified = saved.trim().replaceCharacter ('\\', '/');
    return unified.substring (unified.lastIndexOfChar ('/') + 1).trim();
}

} // namespace belvarion::files

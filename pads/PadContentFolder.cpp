// Where the continuous pad's sounds come from: the pad content folder with its file names, how it is found, and
// the process-wide services that the application installs for the lookups above this library.

#include "pads/PadProcessor.h"

namespace
{
    // A function-local static is built on first use, so the lock is ready even if another
    // translation unit's static initialiser calls setServices or getServices.
    juce::CriticalSection& servicesLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    // The reference is valid for the life of the process, but it may be read or written only while
    // servicesLock() is held, as both setServices and getServices do.
    belvarion::pads::PadServices& servicesStorage()
    {
        static belvarion::pads::PadServices services;
        return services;
    }

    // The order is a preference: when a folder holds the same pad name with several extensions,
    // the earliest one here wins.
    const char* const nordExtensions[] { ".nsmp4", ".nsmp3", ".nsmp" };

    // True only on a JUCE thread that has been asked to stop; on other threads, such as the
    // message thread, JUCE answers false and the search runs to its end.
    bool shouldGiveUp()
    {
        return juce::Thread::currentThreadShouldExit();
    }

    juce::Array<juce::File> subFoldersOf (const juce::File& folder)
    {
        // The file system gives no dependable order, so sorting makes the same folder win on each
        // run when several are complete.
        auto found = folder.findChildFiles (juce::File::findDirectories, false);
        found.sort();
        return found;
    }

    // The root, each of its sub-folders and, before the next one, that sub-folder's own sub-folders.
    juce::File searchTwoLevels (const juce::File& root)
    {
        if (! root.isDirectory())
            return {};

        if (PadProcessor::isCompletePadFolder (root))
            return root;

        for (const auto& child : subFoldersOf (root))
        {
            // Polled once per child, before its sub-folders are listed. Giving up returns the same
            // empty File as finding nothing, so a caller can't tell the two apart from the result.
            if (shouldGiveUp())
                return {};

            if (PadProcessor::isCompletePadFolder (child))
                return child;

            for (const auto& grandChild : subFoldersOf (child))
                if (PadProcessor::isCompletePadFolder (grandChild))
                    return grandChild;
        }

        return {};
    }
}

void PadProcessor::setServices (belvarion::pads::PadServices services)
{
    const juce::ScopedLock lock (servicesLock());
    servicesStorage() = std::move (services);
}

belvarion::pads::PadServices PadProcessor::getServices()
{
    // The returned copy is made before the lock is released, so callers can run the service
    // functions without holding it.
    const juce::ScopedLock lock (servicesLock());
    return servicesStorage();
}

//==============================================================================
juce::File PadProcessor::findNordPadFileInFolder (const juce::File& folder, char letter)
{
    if (! folder.isDirectory())
        return juce::File();

    // A letter's own file goes before the shared one: for 'C', pad_C.nsmp4, pad_C.nsmp3 and
    // pad_C.nsmp are tried, then pad.nsmp4 and so on. Letter 0 asks for the shared file alone.
    if (letter != 0)
        for (const auto* extension : nordExtensions)
            if (auto f = folder.getChildFile ("pad_" + juce::String::charToString (letter) + extension); f.existsAsFile())
                return f;

    for (const auto* extension : nordExtensions)
        if (auto f = folder.getChildFile (juce::String ("pad") + extension); f.existsAsFile())
            return f;

    return juce::File();
}

bool PadProcessor::isCompletePadFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    bool allWav = true;

    for (const char letter : { 'A', 'B', 'C', 'D', 'E', 'F', 'G' })
        allWav = allWav && folder.getChildFile ("pad_" + juce::String::charToString (letter) + ".wav").existsAsFile();

    // One shared pad file is enough for the whole folder. Past this test no shared file was found,
    // so the lookups below can succeed only through each letter's own file.
    if (allWav || findNordPadFileInFolder (folder, 0).existsAsFile())
        return true;

    // Letters may differ in extension, but WAV files don't fill gaps in this set: six WAVs plus
    // pad_G.nsmp is still incomplete.
    for (const char letter : { 'A', 'B', 'C', 'D', 'E', 'F', 'G' })
        if (! findNordPadFileInFolder (folder, letter).existsAsFile())
            return false;

    return true;
}

namespace
{
    const char* const padLetters = "ABCDEFG";

    juce::String wavNameFor (char letter) { return "pad_" + juce::String::charToString (letter) + ".wav"; }

    /** "a, b e c". */
    juce::String listInPortuguese (const juce::StringArray& items)
    {
        if (items.size() <= 1)
            return items.joinIntoString ({});

        juce::StringArray head (items);
        head.removeRange (items.size() - 1, 1);
        return head.joinIntoString (", ") + " e " + items[items.size() - 1];
    }

    /** The user's folders a player may put WAV files in, in search order. */
    juce::Array<juce::File> userPadFolders()
    {
        juce::Array<juce::File> folders;

        // Duplicates are skipped because a platform may resolve two of these locations to the same
        // directory, which would otherwise be reported twice.
        for (const auto location : { juce::File::userHomeDirectory, juce::File::userDocumentsDirectory,
                                     juce::File::userMusicDirectory })
            for (const auto* name : { "Belvarion Pads", "Pads" })
                folders.addIfNotAlreadyThere (juce::File::getSpecialLocation (location).getChildFile (name));

        return folders;
    }

    /** What a folder that exists but is not complete lacks, and its WAV files with other names; empty when it is
        not such a folder. */
    juce::String diagnoseFolder (const juce::File& folder)
    {
        // Since a full WAV set counts as complete, a folder that gets past this test lacks at
        // least one of the seven, which gives the sentence below something to list.
        if (! folder.isDirectory() || PadProcessor::isCompletePadFolder (folder))
            return {};

        juce::StringArray missing, wanted;

        for (const auto* c = padLetters; *c != 0; ++c)
        {
            wanted.add (wavNameFor (*c));

            if (! folder.getChildFile (wavNameFor (*c)).existsAsFile())
                missing.add (wavNameFor (*c));
        }

        juce::StringArray ignored;

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
            if (f.getFileExtension().equalsIgnoreCase (".wav") && ! wanted.contains (f.getFileName()))
                ignored.add (f.getFileName());

        ignored.sort (true);
        // At most five names are shown and the rest are counted: eight stray files give five names
        // and then "mais 3".
        const int shown = juce::jmin (ignored.size(), 5);
        juce::StringArray named;

        for (int i = 0; i < shown; ++i)
            named.add (ignored[i]);

        if (ignored.size() > shown)
            named.add (juce::String::fromUTF8 ("mais ") + juce::String (ignored.size() - shown));

        // The verb agrees with the count: "falta" for one missing file, "faltam" for several.
        auto text = "A pasta " + folder.getFullPathName() + " existe, mas falta" + (missing.size() > 1 ? "m " : " ")
                    + listInPortuguese (missing) + ".";

        // The accented text needs fromUTF8, because juce::String's plain char constructor expects
        // ASCII.
        if (! named.isEmpty())
            text << juce::String::fromUTF8 (" Arquivos WAV com outros nomes são ignorados: ") << named.joinIntoString (", ") << ".";

        return text;
    }
}

juce::String PadProcessor::wavFolderAdvice()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    const auto music = juce::File::getSpecialLocation (juce::File::userMusicDirectory);

    juce::StringArray names;

    for (const auto* c = padLetters; *c != 0; ++c)
        names.add (wavNameFor (*c));

    // The text starts in lower case, in the middle of a sentence, so it has to follow introductory
    // words.
    auto text = "na pasta " + home.getChildFile ("Belvarion Pads").getFullPathName()
                + juce::String::fromUTF8 (" (ou numa pasta 'Belvarion Pads' em ") + documents.getFullPathName() + " ou "
                + music.getFullPathName() + juce::String::fromUTF8 ("), com estes sete nomes, um por nota: ")
                + listInPortuguese (names) + ".";

    // The folders the player made that the search passed over, and why: at most two, the first ones searched.
    int told = 0;

    for (const auto& folder : userPadFolders())
    {
        if (const auto found = diagnoseFolder (folder); found.isNotEmpty() && told < 2)
        {
            text << "\n\n" << found;
            ++told;
        }
    }

    return text;
}

// Tries the managed folder's fixed place, the installed library lookup, a wider search of the
// managed folder, then the user's folders. Each candidate must pass isCompletePadFolder, so a
// partly filled folder never hides a complete one further on. An empty File means none was found.
juce::File PadProcessor::padsFolder()
{
    // Works on a copy, so the lock isn't held during the disk searches. Either function may be
    // unset.
    const auto services = getServices();
    const auto managed = services.managedDataFolder != nullptr ? services.managedDataFolder() : juce::File();
    const bool haveManaged = managed != juce::File();

    if (haveManaged)
        if (auto f = managed.getChildFile ("Libraries").getChildFile ("Pads"); isCompletePadFolder (f))
            return f;

    if (services.findLibrary != nullptr)
        if (auto f = services.findLibrary ({ "Pads", "Belvarion Pads" }); f != juce::File() && isCompletePadFolder (f))
            return f;

    if (haveManaged)
    {
        // Not covered by the next search: starting from the managed folder, two levels reach
        // Libraries/X, while starting here they also reach Libraries/X/Y.
        if (auto f = searchTwoLevels (managed.getChildFile ("Libraries")); f != juce::File())
            return f;

        if (auto f = searchTwoLevels (managed); f != juce::File())
            return f;
    }

    // Same places, names and order as userPadFolders(); keep the two in step, or wavFolderAdvice()
    // will report on folders that aren't searched.
    for (const auto location : { juce::File::userHomeDirectory, juce::File::userDocumentsDirectory,
                                 juce::File::userMusicDirectory })
    {
        const auto base = juce::File::getSpecialLocation (location);

        for (const auto* name : { "Belvarion Pads", "Pads" })
            if (auto f = base.getChildFile (name); isCompletePadFolder (f))
                return f;
    }

    return juce::File();
}

int PadProcessor::renderNoteForLetter (char letter) noexcept
{
    // MIDI notes around middle C (60). A and B come from the octave below, so the seven letters
    // span 57 to 67. C uses the default, as does any other character, lower-case letters included.
    switch (letter)
    {
        case 'A': return 57;
        case 'B': return 59;
        case 'D': return 62;
        case 'E': return 64;
        case 'F': return 65;
        case 'G': return 67;
        default:  return 60;
    }
}

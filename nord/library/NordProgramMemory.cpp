// The program memory of banks A to H: three text files in the Nord folder, read and changed under the lock that
// also guards the user-folder list.

#include "nord/library/CheckedFileWrite.h"
#include "files/RegularFiles.h"
#include "nord/library/NordPaths.h"

namespace belvarion::nord
{

namespace
{
    // Decides which program files and bundles appear in the eight banks and in which bank, and
    // saves the user's changes to that. programMemory() parses the text files into a fresh
    // snapshot, and the queries answer from such a snapshot. The changing methods take the lock,
    // load a snapshot, edit a copy and rewrite the whole file, so the lock must span all of these
    // steps or a parallel change is lost. programMemoryKey() gives the one spelling under which
    // removals and bank choices are stored and looked up. A missing program list means "show what
    // the folders hold", while a list without entries means "show nothing".
    const char* const programListHeader = "# Belvarion: backups e programas Nord nos bancos A-H";
    const char* const banksHeader = "# Belvarion: banco escolhido para cada pacote importado (o arquivo do pacote nao muda)";
    const char* const removedHeader = "# Belvarion: programas tirados dos bancos A-H (o arquivo continua no disco)";

    // Bytes past this limit are not read. It also keeps the size passed to fromUTF8 within an int.
    constexpr juce::int64 maxMemoryFileBytes = 8 * 1024 * 1024;

    // A missing or unopenable file gives no lines, the same as an empty one, so a caller to whom
    // the difference matters has to test for the file itself.
    juce::StringArray memoryFileLines (const juce::File& file)
    {
        juce::StringArray lines;

        if (! file.existsAsFile())
            return lines;

        const auto in = belvarion::files::openRegularFile (file);

        if (in == nullptr)
            return lines;

        juce::MemoryBlock head;
        in->readIntoMemoryBlock (head, (ssize_t) maxMemoryFileBytes);
        lines.addLines (juce::String::fromUTF8 (static_cast<const char*> (head.getData()), (int) head.getSize()));

        for (auto& line : lines)
            line = line.trim();

        return lines;
    }

    // Replaces the whole file, so the caller passes the complete list. It takes no lock itself;
    // the callers here already hold it.
    bool writeMemoryLines (const juce::String& fileName, const juce::String& header, const juce::StringArray& lines)
    {
        const auto nord = NordPaths::nordFolder();

        if (nord == juce::File() || ! nord.createDirectory())
            return false;

        juce::String text = header + "\n";

        for (const auto& line : lines)
            text << line << "\n";

        return CheckedFileWrite::replaceWithText (nord.getChildFile (fileName), text);
    }

    // A file that is already gone counts as success, so clearing something twice still answers
    // true.
    bool deleteMemoryFile (const juce::String& fileName)
    {
        const auto file = NordPaths::nordFolder().getChildFile (fileName);
        return ! file.existsAsFile() || file.deleteFile();
    }

    // No choices means no file. Otherwise each line is the bank letter, a bar and the key: bank 2
    // for /n/Set.zip becomes "C|/n/Set.zip|", the last bar being part of the key.
    bool writeBanksFile (const std::map<juce::String, int>& banks)
    {
        if (banks.empty())
            return deleteMemoryFile (NordPaths::banksFileName);

        juce::StringArray lines;

        for (const auto& [key, bank] : banks)
            lines.add (juce::String::charToString ((juce::juce_wchar) ('A' + bank)) + "|" + key);

        return writeMemoryLines (NordPaths::banksFileName, banksHeader, lines);
    }
}

// The path is lowered only where the file system ignores case, the name always, with its slashes
// unified. On a case-sensitive system /n/Set.zip with "Bank A\Lead.ns4p" gives "/n/Set.zip|bank
// a/lead.ns4p". An empty name leaves "path|", which stands for the file as a whole.
juce::String NordPaths::programMemoryKey (const juce::File& source, const juce::String& name)
{
    auto path = source.getFullPathName();

    if (! juce::File::areFileNamesCaseSensitive())
        path = path.toLowerCase();

    return path + "|" + name.replaceCharacter ('\\', '/').toLowerCase();
}

NordPaths::ProgramMemory NordPaths::programMemory()
{
    const juce::ScopedLock lock (userFoldersLock());
    const auto nord = nordFolder();
    ProgramMemory memory;

    for (const auto& line : memoryFileLines (nord.getChildFile (removedFileName)))
    {
        if (! line.containsChar ('|') || line.startsWith ("#"))
            continue;

        const auto bar = line.indexOfChar ('|');
        const auto pathPart = line.substring (0, bar);

        // A relative path is taken from the Nord folder and rebuilt as a key, or it would never
        // equal the full-path keys used in look-ups. An absolute line goes in as it stands, so it
        // must already have the key's spelling.
        if (! juce::File::isAbsolutePath (pathPart))
            memory.removed.insert (programMemoryKey (nord.getChildFile (pathPart), line.substring (bar + 1)));
        else
            memory.removed.insert (line);
    }

    for (const auto& line : memoryFileLines (nord.getChildFile (banksFileName)))
    {
        // The header needs no test of its own here: its second character is a space, not a bar.
        if (line.length() < 4 || line[1] != '|')
            continue;

        const auto letter = juce::CharacterFunctions::toUpperCase (line[0]);

        if (letter < 'A' || letter > 'H')
            continue;

        memory.banks[line.substring (2)] = (int) (letter - 'A');
    }

    const auto listFile = nord.getChildFile (programListFileName);

    if (listFile.existsAsFile())
    {
        // Set by the file's existence, not its entries, which is what lets an empty list hide
        // everything.
        memory.hasList = true;

        for (const auto& line : memoryFileLines (listFile))
        {
            if (line.isEmpty() || line.startsWith ("#") || line.startsWith ("$"))
                continue;

            const auto source = juce::File::isAbsolutePath (line) ? juce::File (line) : nord.getChildFile (line);
            memory.sources.addIfNotAlreadyThere (source);
        }
    }

    return memory;
}

bool NordPaths::ProgramMemory::showsProgram (const juce::File& source, const juce::String& name) const
{
    if (hasList && ! sources.contains (source))
        return false;

    return removed.count (programMemoryKey (source, name)) == 0;
}

// Looks up the whole-file key that setProgramBank() stores, so one choice covers all programs in a
// bundle.
int NordPaths::ProgramMemory::bankFor (const juce::File& source, int fallbackBank) const
{
    const auto found = banks.find (programMemoryKey (source, {}));
    return found != banks.end() ? found->second : fallbackBank;
}

int NordPaths::ProgramMemory::programBank (const juce::File& source, const juce::String& name, int defaultBank) const
{
    juce::String folder;

    if (name.isNotEmpty())
    {
        // The folder directly around the program decides: "Set/Bank C/Lead.ns4p" is cut to
        // "Set/Bank C", then to "Bank C". A name without a slash leaves the folder empty.
        const auto unified = name.replaceCharacter ('\\', '/');
        const auto before = unified.substring (0, juce::jmax (0, unified.lastIndexOfChar ('/')));
        folder = before.substring (before.lastIndexOfChar ('/') + 1).trim();
    }
    else
    {
        folder = source.getParentDirectory().getFileName().trim();
    }

    // "Bank C" has its letter at index 5, giving 2. Without a bank folder the default is raised to
    // at least 0 and wrapped to 0-7, so -1 gives 0 and 9 gives 1.
    const int bank = isNordBankFolderName (folder) ? (int) (juce::CharacterFunctions::toUpperCase (folder[5]) - 'A')
                                                   : (defaultBank > 0 ? defaultBank : 0) & 7;

    // For a program inside a bundle the user's choice beats the folder name; a loose file, passed
    // with an empty name, goes by its folder or the default alone.
    return name.isNotEmpty() ? bankFor (source, bank) : bank;
}

juce::String NordPaths::formatStage4Location (uint8_t bank, uint8_t slot)
{
    // The slot is clamped while the bank wraps: bank 9, slot 10 gives "B:23", and slot 70 is shown
    // as 63, "88".
    const int s = juce::jmin ((int) slot, 63);
    juce::String text;
    text << juce::String::charToString ((juce::juce_wchar) ('A' + bank % 8)) << ":" << (s / 8 + 1) << (s % 8 + 1);
    return text;
}

// Answers true when the saved list supplied the files, false when a folder search did. The two
// limits apply only to the search, and removed programs are not filtered out here.
bool NordPaths::collectProgramSources (juce::Array<juce::File>& programs, juce::Array<juce::File>& bundles,
                                       int maxPrograms, int maxBundles)
{
    const auto memory = programMemory();

    if (memory.hasList)
    {
        for (const auto& source : memory.sources)
        {
            // A listed file that is missing, perhaps on an unplugged disk, is passed over but
            // stays in the saved list.
            if (! source.existsAsFile())
                continue;

            const auto extension = source.getFileExtension().toLowerCase();

            if (extension == ".ns4p" || extension == ".ns4l")
                programs.add (source);
            else if (isNordBundleExtension (extension))
                bundles.add (source);
        }

        return true;
    }

    const auto folders = discoverStage4ProgramDirectories();
    programs = findNordFilesInDirectories (folders, "*.ns4p;*.NS4P;*.ns4l;*.NS4L", 3, maxPrograms);
    bundles = findNordFilesInDirectories (folders, bundleWildcards(), 3, maxBundles);
    return false;
}

bool NordPaths::hasOtherProgramSources (const juce::File& source)
{
    juce::Array<juce::File> programs, bundles;

    // Two results per search are enough: of two different files at most one can be the source
    // itself. With a saved list only its entries count; otherwise the source's own library is
    // searched too.
    if (! collectProgramSources (programs, bundles, 2, 2))
    {
        const juce::Array<juce::File> root { inferLibraryRoot (source) };
        programs.addArray (findNordFilesInDirectories (root, "*.ns4p;*.NS4P;*.ns4l;*.NS4L", 3, 2));
        bundles.addArray (findNordFilesInDirectories (root, bundleWildcards(), 3, 2));
    }

    for (const auto& f : programs)
        if (f != source)
            return true;

    for (const auto& f : bundles)
        if (f != source)
            return true;

    return false;
}

bool NordPaths::keepProgramSource (const juce::File& source, bool exclusive)
{
    const juce::ScopedLock lock (userFoldersLock());
    const auto memory = programMemory();
    const auto prefix = programMemoryKey (source, {});

    auto removed = memory.removed;

    // Keeping a source also brings back its removed programs; an exclusive one clears all
    // removals. The prefix ends in the bar, so /n/Set.zip does not match keys of /n/Set.zip2.
    if (exclusive)
        removed.clear();
    else
        for (auto it = removed.begin(); it != removed.end();)
            it = it->startsWith (prefix) ? removed.erase (it) : std::next (it);

    // The removed list is part of what the user asked for: a failed write of it is a failed answer.
    const bool removedOk = removed.size() == memory.removed.size() || writeRemovedPrograms (removed);

    // The write stands before removedOk so that it runs even when the removed list failed.
    if (exclusive)
        return writeProgramMemory ({ source }) && removedOk;

    // Without a list the folders decide what is shown, and starting one here would hide every
    // other source.
    if (! memory.hasList || memory.sources.contains (source))
        return removedOk;

    auto sources = memory.sources;
    sources.add (source);
    return writeProgramMemory (sources) && removedOk;
}

// The keys must come from programMemoryKey(), since they are compared as plain text.
bool NordPaths::setProgramsRemoved (const juce::StringArray& keys, bool removedFlag)
{
    const juce::ScopedLock lock (userFoldersLock());
    auto removed = programMemory().removed;

    for (const auto& key : keys)
    {
        if (removedFlag)
            removed.insert (key);
        else
            removed.erase (key);
    }

    return writeRemovedPrograms (removed);
}

bool NordPaths::setProgramBank (const juce::File& source, int bank)
{
    const juce::ScopedLock lock (userFoldersLock());
    auto banks = programMemory().banks;
    const auto key = programMemoryKey (source, {});

    // A bank outside 0-7 withdraws the choice, and programs fall back to their folder or default
    // bank.
    if (bank < 0 || bank > 7)
        banks.erase (key);
    else
        banks[key] = bank;

    return writeBanksFile (banks);
}

bool NordPaths::showAllProgramsInFolders()
{
    const juce::ScopedLock lock (userFoldersLock());

    // Deleting the list, rather than emptying it, hands control back to the folders. If that
    // fails, the removals stay as they were. Bank choices are kept either way.
    if (! deleteMemoryFile (programListFileName))
        return false;

    return writeRemovedPrograms ({});
}

bool NordPaths::emptyProgramMemory()
{
    const juce::ScopedLock lock (userFoldersLock());
    // Writes a list holding only its header, so nothing is shown until a source is kept.
    return writeProgramMemory ({}) && writeRemovedPrograms ({});
}

bool NordPaths::writeProgramMemory (const juce::Array<juce::File>& sources)
{
    const juce::ScopedLock lock (userFoldersLock());
    juce::StringArray lines;

    for (const auto& source : sources)
        lines.add (source.getFullPathName());

    return writeMemoryLines (programListFileName, programListHeader, lines);
}

bool NordPaths::writeRemovedPrograms (const std::set<juce::String>& keys)
{
    const juce::ScopedLock lock (userFoldersLock());

    // Here an empty set and a missing file mean the same, unlike the program list, so the file can
    // go.
    if (keys.empty())
        return deleteMemoryFile (removedFileName);

    juce::StringArray lines;

    for (const auto& key : keys)
        lines.add (key);

    return writeMemoryLines (removedFileName, removedHeader, lines);
}

} // namespace belvarion::nord

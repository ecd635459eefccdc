// Walking the library folders into the timbre catalogue. A folder of at most 120 audio files is one timbre; a
// larger folder, or one named "Imported", is grouped into timbres by the file names.

#include "engine/content/LibraryFiles.h"
#include "engine/content/TimbreLibrary.h"

#include <chrono>
#include <map>
#include <mutex>
#include <set>

namespace
{
    using namespace VedizurLibraryFiles;
    using Entry = VedizurTimbreLibrary::TimbreEntry;

    constexpr juce::int64 maximumFolderJsonBytes = 1048576;
    // Caps only the names quoted in the log line; the count of ignored files stays complete.
    constexpr int maximumIgnoredNamesNoted = 5;

    // One scan or cache access at a time in the whole process: every engine shares the cache file.
    std::timed_mutex& scanMutex()
    {
        // Made on first use, then shared by takeCatalogueTurn and scanAllLibraries. It is not
        // recursive, so a thread that holds the turn must give it up before it calls
        // scanAllLibraries.
        static std::timed_mutex m;
        return m;
    }

    bool cancelled (std::atomic<bool>* cancel)
    {
        // A null flag means the scan cannot be cancelled.
        return cancel != nullptr && cancel->load();
    }

    // Expects the entry to hold its fallback name and category already. A name in the JSON
    // replaces the folder's, while a category in it only fills an empty one.
    void readFolderJson (const juce::Array<juce::File>& files, Entry& entry)
    {
        for (auto& f : files)
        {
            if (! f.getFileExtension().equalsIgnoreCase (".json"))
                continue;

            // Only the first JSON file counts, whether or not it is usable.
            juce::var json;

            if (readJsonFile (f, maximumFolderJsonBytes, json) && json.isObject())
            {
                const auto name = json.getProperty ("name", {}).toString();
                const auto rawLabel = json.getProperty ("raw_label", {}).toString();

                if (name.isNotEmpty())
                    entry.name = name;
                else if (rawLabel.isNotEmpty())
                    entry.name = rawLabel;

                if (entry.category.isEmpty())
                {
                    // Goes through the same mapping as folder names, so an unrecognised category
                    // text leaves the entry without one.
                    const auto category = VedizurTimbreLibrary::categoryFromFolderName (json.getProperty ("category", {}).toString());

                    if (category.isNotEmpty())
                        entry.category = category;
                }
            }

            return;
        }
    }

    void groupByFileNames (const juce::File& folder, const juce::Array<juce::File>& audio, const juce::String& category,
                           juce::Array<Entry>& out)
    {
        std::map<juce::String, Entry> groups; // the framework's case-sensitive order of texts
        juce::StringArray noted;
        int ignored = 0;

        for (auto& file : audio)
        {
            const auto stem = file.getFileNameWithoutExtension();
            juce::String base;
            int note = 60, velocity = 127;

            // The parsers are tried in order and the first match wins. A failed parser may have
            // written to base, hence the reset before the next one. Note and velocity are dropped
            // here: files that differ only in those share a base and so become one timbre.
            if (VedizurTimbreLibrary::parseSampleName (stem, base, note, velocity)
                || VedizurTimbreLibrary::parseSpaceMidiName (stem, base = {}, note, velocity)
                || VedizurTimbreLibrary::parseNumberedName (stem, base = {}, note))
            {
                auto& e = groups[base];
                e.name = base;
                e.category = category;
                e.files.add (file);
            }
            else if (VedizurTimbreLibrary::parseNoteOnlyName (stem, note))
            {
                // Names that hold only a note have no base to group by, so all of them in this
                // folder go into one timbre, with a fixed category instead of the folder's.
                auto& e = groups["Ambiencia"];
                e.name = "Ambiencia";
                e.category = "AMBIENCIAS";
                e.files.add (file);
            }
            else
            {
                ++ignored;

                if (noted.size() < maximumIgnoredNamesNoted)
                    noted.add (file.getFileName());
            }
        }

        // With 7 ignored files the line gives the count 7, five names and ", ..."; with 5 it gives
        // all five names and no dots.
        if (ignored > 0)
            juce::Logger::writeToLog ("BIBLIOTECA: " + juce::String (ignored) + " arquivo(s) ignorado(s) em "
                                      + folder.getFullPathName() + " (nome fora dos padroes reconhecidos): "
                                      + noted.joinIntoString (", ") + (ignored > noted.size() ? ", ..." : ""));

        for (auto& g : groups)
            out.add (std::move (g.second));
    }

    void scanFolder (const juce::File& folder, const juce::String& parentCategory, juce::Array<Entry>& out, int depth,
                     std::atomic<bool>* cancel, std::set<std::string>& visited)
    {
        // A folder at exactly the maximum depth is still read; those below it return here.
        if (depth > VedizurTimbreLibrary::maximumScanDepth || cancelled (cancel))
            return;

        auto category = VedizurTimbreLibrary::categoryFromFolderName (folder.getFileName());

        // The nearest recognised folder name on the way up decides: a folder's own name comes
        // first, then what its parent passed down.
        if (category.isEmpty())
            category = parentCategory;

        const auto files = childFiles (folder);
        juce::Array<juce::File> audio;

        for (auto& f : files)
            if (VedizurTimbreLibrary::isTimbreAudioFile (f))
                audio.add (f);

        if (! audio.isEmpty())
        {
            const bool imported = folder.getFileName().equalsIgnoreCase ("Imported");

            // A folder with exactly the maximum number of files is still one timbre. "Imported",
            // in any letter case, is grouped even when it holds only a few.
            if (audio.size() <= VedizurTimbreLibrary::maximumFilesOfFolderTimbre && ! imported)
            {
                Entry entry { folder.getFileName(), {}, category, {} };
                // Gets the unfiltered file list, because audio no longer contains the JSON file.
                readFolderJson (files, entry);
                entry.files = audio;
                out.add (std::move (entry));
            }
            else
            {
                groupByFileNames (folder, audio, category, out);
            }
        }

        // Subfolders are walked even when this folder gave timbres of its own.
        for (auto& sub : childFolders (folder))
        {
            if (cancelled (cancel))
                return;

            // macOS archives keep companion files here that repeat the audio files' names and
            // extensions, so they would pass for samples.
            if (sub.getFileName().startsWith ("__MACOSX"))
                continue;

            // A symbolic link back to a folder this walk has entered would otherwise repeat it level after level.
            if (! visited.insert (realPathOf (sub)).second)
                continue;

            scanFolder (sub, category, out, depth + 1, cancel, visited);
        }
    }
}

bool VedizurTimbreLibrary::isTimbreAudioFile (const juce::File& file)
{
    // Extensions in any letter case: a library copied from another system may well say ".WAV".
    const auto ext = file.getFileExtension();
    return ext.equalsIgnoreCase (".wav") || ext.equalsIgnoreCase (".aif") || ext.equalsIgnoreCase (".aiff")
        || ext.equalsIgnoreCase (".flac");
}

void VedizurTimbreLibrary::scanFolderInto (const juce::File& folder, const juce::String& parentCategory,
                                           juce::Array<TimbreEntry>& out, int depth, std::atomic<bool>* cancel)
{
    // Seeded with the starting folder, so that a link back to it is skipped as well. The set lasts
    // for one call, so separate libraries do not hide each other's folders.
    std::set<std::string> visited { realPathOf (folder) };
    scanFolder (folder, parentCategory, out, depth, cancel, visited);
}

juce::Array<VedizurTimbreLibrary::TimbreEntry> VedizurTimbreLibrary::scanVedizur (const juce::File& libraryFolder,
                                                                                  std::atomic<bool>* cancel)
{
    juce::Array<TimbreEntry> list;
    scanFolderInto (libraryFolder, {}, list, 0, cancel);

    // The order is case-sensitive, and entries with equal names may come in any order.
    std::sort (list.begin(), list.end(), [] (const TimbreEntry& a, const TimbreEntry& b) { return a.name < b.name; });
    return list;
}

std::unique_lock<std::timed_mutex> VedizurTimbreLibrary::takeCatalogueTurn()
{
    // Waits without a time limit or a cancel flag. The turn lasts as long as the returned lock, so
    // the caller must keep it.
    return std::unique_lock<std::timed_mutex> (scanMutex());
}

juce::Array<VedizurTimbreLibrary::TimbreEntry> VedizurTimbreLibrary::scanAllLibraries (std::atomic<bool>* cancel,
                                                                                       bool allowIndexCache)
{
    // Another engine's scan may hold the turn for long: the wait goes in short steps, and an engine that is going
    // away stops waiting at once instead of sitting through that whole scan.
    std::unique_lock<std::timed_mutex> lock (scanMutex(), std::defer_lock);

    // The flag is looked at only after a failed try, so cancelling ends the wait within about 20
    // ms, while a free turn is taken even if the flag is set.
    while (! lock.try_lock_for (std::chrono::milliseconds (20)))
        if (cancelled (cancel))
            return {};

    const auto libraries = knownLibraries();
    juce::Array<TimbreEntry> result;

    // Passing false forces a fresh walk, which still rewrites the cache at the end.
    if (allowIndexCache && loadEntriesCache (libraries, result))
        return result;

    for (auto& library : libraries)
    {
        // A cancelled scan returns what it has so far, which looks like a full result; only the
        // caller's flag tells them apart.
        if (cancelled (cancel))
            return result;

        // Entries are sorted within each library, and the libraries follow one another in their
        // known order.
        for (auto& entry : scanVedizur (library.folder, cancel))
        {
            entry.library = library.name;
            result.add (std::move (entry));
        }
    }

    // A partial list saved here could later be loaded as the whole catalogue. An empty result is
    // not saved either, so the next call walks the folders again unless an earlier cache still
    // loads.
    if (! cancelled (cancel) && ! result.isEmpty())
        saveEntriesCache (libraries, result);

    return result;
}

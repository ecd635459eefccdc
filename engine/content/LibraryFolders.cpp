// Which sample libraries exist and where their root folders are: four built-in definitions, then the packs the
// library installer put under the managed data folder's "Libraries" with a ".belvarion-library.json" marker.

#include "engine/content/LibraryFiles.h"
#include "engine/content/TimbreLibrary.h"
#include "nord/library/NordPaths.h"

#include <mutex>

namespace
{
    using namespace VedizurLibraryFiles;

    // Guards `installedPlaces`. The lock is held only to replace or copy the set; its callbacks
    // run on the copy, after the lock is released, so they may call back into this class.
    std::mutex placesLock;
    VedizurTimbreLibrary::LibraryPlaces installedPlaces;

    // A place that was not set counts as an empty path, which the callers treat as absent.
    juce::File call (const std::function<juce::File()>& place)
    {
        return place != nullptr ? place() : juce::File();
    }

    // The order of the candidates is their precedence.
    juce::File firstExisting (std::initializer_list<juce::File> candidates)
    {
        for (auto& f : candidates)
            if (f != juce::File() && f.isDirectory())
                return f;

        return {};
    }

    // An empty parent stays empty through nested calls; otherwise the name alone would become a
    // path.
    juce::File childOf (const juce::File& folder, const char* name)
    {
        return folder == juce::File() ? juce::File() : folder.getChildFile (name);
    }

    constexpr juce::int64 maximumMarkerBytes = 1048576;
}

// The folder functions ask for the places on each call, so a new set applies from the next lookup.
void VedizurTimbreLibrary::setLibraryPlaces (LibraryPlaces places)
{
    const std::lock_guard<std::mutex> lock (placesLock);
    installedPlaces = std::move (places);
}

VedizurTimbreLibrary::LibraryPlaces VedizurTimbreLibrary::libraryPlaces()
{
    const std::lock_guard<std::mutex> lock (placesLock);
    return installedPlaces;
}

juce::File VedizurTimbreLibrary::defaultSamplesFolder()
{
    const auto places = libraryPlaces();
    const auto managed = call (places.managedDataFolder);
    const auto app = call (places.appFolder);
    const auto shared = call (places.sharedBelvarionFolder);

    // Managed data comes before the program's folder, and that before the shared one. The first
    // folder that exists wins, whatever it contains.
    const auto found = firstExisting ({ childOf (childOf (managed, "Libraries"), "Library"),
                                        childOf (childOf (managed, "Libraries"), "SolmeaLive"),
                                        childOf (childOf (managed, "Libraries"), "solmea-live"),
                                        childOf (app, "Library"),
                                        childOf (app, "SolmeaLive Library"),
                                        childOf (app, "SAMPLES"),
                                        childOf (shared, "Library") });

    if (found != juce::File())
        return found;

    // The deep search is the last resort, used only when none of the fixed candidates exists.
    if (places.findLibraryDeep == nullptr)
        return {};

    return places.findLibraryDeep (juce::StringArray { "SAMPLES", "Samples", "Library", "SolmeaLive Library" }, 3);
}

// A folder beside the program or in the shared place is returned as it is. Only one found under
// the user's library root is narrowed to its first "Samples" subfolder, at any depth.
juce::File VedizurTimbreLibrary::veltrinSamplesFolder()
{
    const auto places = libraryPlaces();
    const auto app = call (places.appFolder);

    const auto direct = firstExisting ({ childOf (app, "Library2"), childOf (app, "VELTRIN"),
                                         childOf (call (places.sharedBelvarionFolder), "Library2") });

    if (direct != juce::File())
        return direct;

    const auto root = call (places.userLibraryRoot);

    if (root == juce::File() || ! root.isDirectory())
        return {};

    const auto found = firstExisting ({ root.getChildFile ("Library2"), root.getChildFile ("VELTRIN") });

    if (found == juce::File())
        return {};

    const auto samples = findSubfolderDepthFirst (found, [] (const juce::File& f)
    {
        return f.getFileName().equalsIgnoreCase ("Samples");
    });

    // Without a "Samples" subfolder the library folder itself is the root.
    return samples != juce::File() ? samples : found;
}

// Looks in the same order as veltrinSamplesFolder, but narrows the result through
// worshipLicensedRoot wherever it was found.
juce::File VedizurTimbreLibrary::worshipSamplesFolder()
{
    const auto places = libraryPlaces();
    const auto app = call (places.appFolder);

    auto found = firstExisting ({ childOf (app, "Library3"), childOf (app, "Vavazoz"),
                                  childOf (call (places.sharedBelvarionFolder), "Library3") });

    if (found == juce::File())
    {
        const auto root = call (places.userLibraryRoot);

        if (root == juce::File() || ! root.isDirectory())
            return {};

        found = firstExisting ({ root.getChildFile ("Library3"), root.getChildFile ("Vavazoz") });

        if (found == juce::File())
            return {};
    }

    return worshipLicensedRoot (found);
}

// Narrows a library to its first pads folder, parents before children; a folder without one, or a
// path that is no folder, comes back unchanged.
juce::File VedizurTimbreLibrary::worshipLicensedRoot (const juce::File& folder)
{
    if (! folder.isDirectory())
        return folder;

    const auto pads = findSubfolderDepthFirst (folder, [] (const juce::File& f)
    {
        const auto name = f.getFileName();
        // Ignoring case, "Warm Pads" matches and "Drum Pads" does not. A refused folder is still
        // entered, so a match inside it counts.
        return name.containsIgnoreCase ("Pads") && ! name.containsIgnoreCase ("Drum");
    });

    return pads != juce::File() ? pads : folder;
}

// The user's library root is not consulted for this library.
juce::File VedizurTimbreLibrary::aldemorSamplesFolder()
{
    const auto places = libraryPlaces();
    const auto app = call (places.appFolder);

    return firstExisting ({ childOf (app, "Library4"), childOf (app, "Aldemor"),
                            childOf (call (places.sharedBelvarionFolder), "Library4") });
}

juce::File VedizurTimbreLibrary::soundFontsFolder()
{
    const auto managed = call (libraryPlaces().managedDataFolder);

    if (managed == juce::File())
        return {};

    auto folder = managed.getChildFile ("SoundFonts");
    // Asking for the folder also creates it, so a new installation has a place to put SoundFonts.
    folder.createDirectory();
    return folder;
}

juce::Array<juce::File> VedizurTimbreLibrary::libraryFolders()
{
    auto folders = belvarion::nord::NordPaths::libraryFolders();
    const auto places = libraryPlaces();

    // The Nord folders stay first. Empty places and repeated paths are dropped, but whether a
    // folder exists is not checked.
    for (const auto* place : { &places.managedDataFolder, &places.appFolder, &places.sharedBelvarionFolder, &places.userLibraryRoot })
        if (const auto folder = call (*place); folder != juce::File())
            folders.addIfNotAlreadyThere (folder);

    return folders;
}

// The built-in libraries come first, in a fixed order, then the installed packs in natural name
// order. Each call looks at the disk again, so the list follows folders that come and go.
juce::Array<VedizurTimbreLibrary::LibraryDef> VedizurTimbreLibrary::knownLibraries()
{
    juce::Array<LibraryDef> list;

    const auto addBuiltIn = [&list] (const char* name, const juce::File& folder)
    {
        // A built-in library whose folder is absent is left out rather than listed empty.
        if (folder != juce::File() && folder.isDirectory())
            list.add ({ name, folder });
    };

    addBuiltIn ("Solmea Live", defaultSamplesFolder());
    addBuiltIn ("VELTRIN", veltrinSamplesFolder());
    addBuiltIn ("Vavazoz", worshipSamplesFolder());
    addBuiltIn ("ALDEMOR", aldemorSamplesFolder());

    const auto managed = call (libraryPlaces().managedDataFolder);

    if (managed == juce::File())
        return list;

    const auto installed = managed.getChildFile ("Libraries");

    if (! installed.isDirectory())
        return list;

    for (auto& folder : childFolders (installed))
    {
        // Folders whose name starts with a dot are passed over even when they hold a marker.
        if (folder.getFileName().startsWithChar ('.'))
            continue;

        const auto marker = folder.getChildFile (".belvarion-library.json");

        if (! marker.existsAsFile())
            continue;

        // defaultSamplesFolder may already have chosen a folder in here, such as
        // "Libraries/Library"; without this test it would be listed twice.
        if (std::any_of (list.begin(), list.end(), [&folder] (const LibraryDef& d) { return d.folder == folder; }))
            continue;

        juce::var json;

        // One unreadable or oversized marker costs only its own pack; the scan goes on.
        if (! readJsonFile (marker, maximumMarkerBytes, json) || ! json.isObject())
            continue;

        // The id has to be present and not blank, but it is not kept in the list.
        if (json.getProperty ("id", {}).toString().trim().isEmpty())
            continue;

        const auto version = json.getProperty ("version", {});

        // The version has to be a number that truncates to 1 or more: 1.5 passes, while 0.9 and
        // the text "2" do not.
        if (! isJsonNumber (version) || toIntLikeJson (version) <= 0)
            continue;

        // A blank or absent name falls back to the folder's name.
        auto name = json.getProperty ("name", {}).toString().trim();
        list.add ({ name.isNotEmpty() ? name : folder.getFileName(), folder });
    }

    return list;
}

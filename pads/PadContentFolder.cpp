// Where the continuous pad's sounds come from: the pad content folder with its file names, how it is found, and
// the process-wide services that the application installs for the lookups above this library.

#include "pads/PadProcessor.h"

namespace
{
    juce::CriticalSection& servicesLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    belvarion::pads::PadServices& servicesStorage()
    {
        static belvarion::pads::PadServices services;
        return services;
    }

    const char* const nordExtensions[] { ".nsmp4", ".nsmp3", ".nsmp" };

    bool shouldGiveUp()
    {
        return juce::Thread::currentThreadShouldExit();
    }

    juce::Array<juce::File> subFoldersOf (const juce::File& folder)
    {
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
    const juce::ScopedLock lock (servicesLock());
    return servicesStorage();
}

//==============================================================================
juce::File PadProcessor::findNordPadFileInFolder (const juce::File& folder, char letter)
{
    if (! folder.isDirectory())
        return juce::File();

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

    if (allWav || findNordPadFileInFolder (folder, 0).existsAsFile())
        return true;

    for (const char letter : { 'A', 'B', 'C', 'D', 'E', 'F', 'G' })
        if (! findNordPadFileInFolder (folder, letter).existsAsFile())
            return false;

    return true;
}

juce::File PadProcessor::padsFolder()
{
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
        if (auto f = searchTwoLevels (managed.getChildFile ("Libraries")); f != juce::File())
            return f;

        if (auto f = searchTwoLevels (managed); f != juce::File())
            return f;
    }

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

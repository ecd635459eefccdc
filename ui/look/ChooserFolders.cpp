/*
 * Keeps one folder per purpose text, in the settings file while one is set and otherwise in a map
 * that lasts as long as the run. remember() writes to whichever store is current, and lastFolder()
 * reads that same one. Whether a kept folder still exists is tested when a chooser asks, so one on
 * an unplugged drive is passed over but stays stored and counts again once the drive is back.
 */
#include "ui/look/ChooserFolders.h"

#include <map>

namespace belvarion::choosers
{

namespace
{
    struct Memory
    {
        juce::PropertiesFile* settings = nullptr;
        std::map<juce::String, juce::File> thisRun;
    };

    Memory& memory()
    {
        static Memory m;
        return m;
    }

    juce::String settingsKey (const juce::String& purpose) { return "chooserFolder." + purpose; }

    /** The last folder chosen for `purpose`, as kept; none when nothing was kept or it is no absolute path. */
    juce::File lastFolder (const juce::String& purpose)
    {
        auto& m = memory();

        if (m.settings == nullptr)
        {
            const auto found = m.thisRun.find (purpose);
            return found != m.thisRun.end() ? found->second : juce::File();
        }

        const auto stored = m.settings->getValue (settingsKey (purpose)).trim();
        return juce::File::isAbsolutePath (stored) ? juce::File (stored) : juce::File();
    }

    bool isFolder (const juce::File& f) { return f != juce::File() && f.isDirectory(); }
}

void keepFoldersIn (juce::PropertiesFile* settings)
{
    memory().settings = settings;
    // The map's entries are dropped, not copied into the new settings file.
    memory().thisRun.clear();
}

void stopKeepingFoldersIn (juce::PropertiesFile* settings)
{
    // A window that closes after another has set its own file leaves that file in place.
    if (memory().settings == settings)
        keepFoldersIn (nullptr);
}

juce::File startFolder (const juce::String& purpose, const juce::File& preferred)
{
    for (const auto& candidate : { lastFolder (purpose), preferred, juce::File::getSpecialLocation (juce::File::userHomeDirectory) })
        if (isFolder (candidate))
            return candidate;

    return juce::File::getCurrentWorkingDirectory();
}

juce::File chooserStart (const juce::String& purpose, const juce::File& preferred, const juce::String& proposedName)
{
    const auto folder = startFolder (purpose, preferred);
    return proposedName.isNotEmpty() ? folder.getChildFile (proposedName) : folder;
}

void remember (const juce::String& purpose, const juce::File& chosen)
{
    if (chosen == juce::File())
        return;

    // A file about to be saved need not exist yet: it is no directory, so its parent is taken.
    const auto folder = chosen.isDirectory() ? chosen : chosen.getParentDirectory();

    if (! isFolder (folder))
        return;

    auto& m = memory();

    if (m.settings != nullptr)
        m.settings->setValue (settingsKey (purpose), folder.getFullPathName());
    else
        m.thisRun[purpose] = folder;
}

void remember (const juce::String& purpose, const juce::Array<juce::File>& chosen)
{
    // Of several chosen files the first one decides the folder.
    if (! chosen.isEmpty())
        remember (purpose, chosen.getFirst());
}

} // namespace belvarion::choosers

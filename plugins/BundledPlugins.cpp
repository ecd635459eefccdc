/*
 * Brings the user's plug-in folder up to date with the bundles shipped beside the executable. The
 * background entry point starts a thread that runs the per-user install, which feeds this system's
 * folder and item list to the general installer. Each outdated bundle is copied to a staging name
 * first and then swapped in. The resulting text travels back to the message thread for logging.
 */
#include "plugins/BundledPlugins.h"

#include <juce_events/juce_events.h>

namespace BelvarionBundledPlugins
{

juce::Array<Item> itemsForThisSystem()
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return { Item { "Belvarion.vst3", home.getChildFile (".vst3"), "Contents/x86_64-linux/Belvarion.so" } };
}

juce::File bundledPluginsFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("PlugIns");
}

namespace
{
    bool sameExecutable (const juce::File& a, const juce::File& b)
    {
        // A missing file counts as size 0 and time 0, so a bundle that is not installed yet
        // differs from a real one. Two missing executables compare equal, and the item is then
        // skipped.
        const auto size = [] (const juce::File& f) { return f.existsAsFile() ? f.getSize() : (juce::int64) 0; };
        const auto time = [] (const juce::File& f) { return f.existsAsFile() ? f.getLastModificationTime().toMilliseconds() : (juce::int64) 0; };
        return size (a) == size (b) && time (a) == time (b);
    }

    /** A recursive copy that keeps every file's modification time, so that the next start finds the copy current. */
    bool copyKeepingTimes (const juce::File& source, const juce::File& target)
    {
        juce::ChildProcess cp;

        if (! cp.start (juce::StringArray { "/bin/cp", "-a", source.getFullPathName(), target.getFullPathName() },
                        juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return false;

        if (! cp.waitForProcessToFinish (120000))
        {
            cp.kill();
            cp.waitForProcessToFinish (1000);
            return false;
        }

        return cp.getExitCode() == 0;
    }
}

juce::String installItems (const juce::File& sourceFolder, const juce::Array<Item>& items)
{
    juce::StringArray entries;

    for (auto& item : items)
    {
        const auto source = sourceFolder.getChildFile (item.name);

        if (! source.isDirectory())
            continue;

        const auto destination = item.destinationFolder.getChildFile (item.name);

        if (sameExecutable (source.getChildFile (item.executablePath), destination.getChildFile (item.executablePath)))
            continue;

        const auto staging = item.destinationFolder.getChildFile (item.name + ".novo");

        // A leftover staging folder has to go first, because cp would place the bundle inside an
        // existing directory instead of making it that directory.
        if (staging.exists())
            staging.deleteRecursively();

        item.destinationFolder.createDirectory();

        bool ok = copyKeepingTimes (source, staging);

        if (ok)
        {
            // The installed bundle is removed only once the copy has succeeded. Staging lies in
            // the same folder, so the last step is a rename.
            ok = (! destination.exists() || destination.deleteRecursively()) && staging.moveFileTo (destination);
        }

        if (! ok)
            staging.deleteRecursively();

        entries.add (item.name + (ok ? " instalado" : " FALHOU"));
    }

    return entries.joinIntoString (", ");
}

juce::String installForThisUser()
{
    return installItems (bundledPluginsFolder(), itemsForThisSystem());
}

void installInBackground()
{
    juce::Thread::launch ([]
    {
        const auto text = installForThisUser();

        if (text.isNotEmpty())
            juce::MessageManager::callAsync ([text] { juce::Logger::writeToLog ("PLUGIN: " + text); });
    });
}

} // namespace BelvarionBundledPlugins

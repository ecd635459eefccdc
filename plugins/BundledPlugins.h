#pragma once

#include <juce_core/juce_core.h>

/** Copies the application's own plug-in bundles into the current user's plug-in folder when the installed copy is
    missing or differs. A complete new copy is made beside the installed one before it replaces it. */
namespace BelvarionBundledPlugins
{

/** One bundle to install: its name in the "PlugIns" folder beside the executable, the user's folder it goes to, and
    the path of its executable inside the bundle (compared by size and modification time). */
struct Item
{
    juce::String name;
    juce::File destinationFolder;
    juce::String executablePath;
};

/** The bundles of this system: "Belvarion.vst3" into ".vst3" in the user's home folder. */
juce::Array<Item> itemsForThisSystem();

/** The "PlugIns" folder beside the running executable. */
juce::File bundledPluginsFolder();

/** Installs the items from the source folder; one entry per item installed ("<name> instalado") or failed
    ("<name> FALHOU"), joined with ", "; empty when nothing needed doing. Blocks; any thread but the message thread. */
juce::String installItems (const juce::File& sourceFolder, const juce::Array<Item>& items);

/** installItems for this system's bundles. */
juce::String installForThisUser();

/** Runs installForThisUser on a detached thread and logs "PLUGIN: " + its text on the message thread when there
    was anything to say. Message thread; returns at once. */
void installInBackground();

} // namespace BelvarionBundledPlugins

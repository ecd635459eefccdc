/*
 * Builds the text shown for a plug-in, adding format and maker only when the list holds its name
 * more than once.
 */
#include "plugins/PluginDisplayNames.h"

namespace BelvarionPluginLoading
{

bool hasDuplicateName (const juce::Array<juce::PluginDescription>& list, const juce::PluginDescription& description)
{
    const auto name = description.name.trim();
    int count = 0;

    // The described plug-in is normally in the list itself and counts as one match, so a second is
    // needed. With "Echo" and " echo " listed, the second entry ends the search with true.
    for (auto& entry : list)
        if (entry.name.trim().equalsIgnoreCase (name) && ++count == 2)
            return true;

    return false;
}

juce::String displayName (const juce::PluginDescription& description, const juce::Array<juce::PluginDescription>& list)
{
    auto name = description.name.trim();

    if (name.isEmpty())
        name = "Plugin";

    if (! hasDuplicateName (list, description))
        return name;

    auto format = description.pluginFormatName.trim();
    auto maker = description.manufacturerName.trim();

    if (format.isEmpty())
        format = "Formato desconhecido";

    if (maker.isEmpty())
        maker = "Fabricante desconhecido";

    return name + " [" + format + " | " + maker + "]";
}

} // namespace BelvarionPluginLoading

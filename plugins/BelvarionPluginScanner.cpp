/*
 * Answers every plugin type search with true, ignoring its arguments and adding nothing to the
 * results.
 */
#include "plugins/BelvarionPluginScanner.h"

namespace BelvarionPluginScan
{

bool BelvarionPluginScanner::findPluginTypesFor (juce::AudioPluginFormat&, juce::OwnedArray<juce::PluginDescription>&,
                                                 const juce::String&)
{
    return true;
}

} // namespace BelvarionPluginScan

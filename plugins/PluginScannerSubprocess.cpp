/*
 * Asks the running application, if there is one, to quit once the worker's connection is lost.
 */
#include "plugins/PluginScannerSubprocess.h"

namespace BelvarionPluginScan
{

void PluginScannerSubprocess::handleConnectionLost()
{
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->quit();
}

} // namespace BelvarionPluginScan

namespace BelvarionBundledPlugins
{
void installInBackground() {}
}

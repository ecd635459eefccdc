#include "services/DesktopUpdater.h"

#include <juce_events/juce_events.h>

namespace BelvarionDesktopUpdate
{

void runStartupUpdateGate (std::function<void (bool)> completion)
{
    if (completion == nullptr)
        return;

    // Answer on a later turn of the message loop, as a real check would.
    juce::MessageManager::callAsync ([c = std::move (completion)] { c (false); });
}

} // namespace BelvarionDesktopUpdate

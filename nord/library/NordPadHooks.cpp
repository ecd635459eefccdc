/*
 * Points three of the pads' service callbacks at this library; none captures state, so folders are
 * looked up at each call.
 */
#include "nord/library/NordPadHooks.h"

#include "nord/library/NordCustomPad.h"
#include "nord/library/NordPaths.h"

namespace belvarion::nord
{

void installNordPadHooks (belvarion::pads::PadServices& services)
{
    services.nordFolder = [] { return NordPaths::nordFolder(); };
    services.resolveSavedNordFile = [] (const juce::String& saved, juce::String& reason)
    {
        const auto resolved = NordPaths::resolveSavedNordFile (saved);
        reason = resolved.reason;
        // An empty file tells the pad to refuse; `reason` is set either way.
        return resolved.isUsable() ? resolved.file : juce::File();
    };
    services.loadCustomNordPad = loadCustomNordPad;
}

} // namespace belvarion::nord

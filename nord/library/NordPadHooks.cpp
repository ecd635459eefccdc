#include "nord/library/NordPadHooks.h"

#include "nord/library/NordCustomPad.h"
#include "nord/library/NordPaths.h"

namespace belvarion::nord
{

void installNordPadHooks (belvarion::pads::PadServices& services)
{
    services.nordFolder = [] { return NordPaths::nordFolder(); };
    services.resolveMovedNordFile = [] (const juce::File& file) { return NordPaths::resolveMovedNordFile (file); };
    services.addNordUserFolder = [] (const juce::File& item) { return NordPaths::addUserFolder (item); };
    services.loadCustomNordPad = loadCustomNordPad;
}

} // namespace belvarion::nord

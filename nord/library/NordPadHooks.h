#pragma once

#include "pads/PadServices.h"

namespace belvarion::nord
{

/** Fills the pads' Nord hooks from this library: the Nord folder, the rules that find the Nord file a saved pad
    names, and the reader of custom Nord pads (sample files, bundle entries and program synth layers). The other
    hooks are left as they are. */
void installNordPadHooks (belvarion::pads::PadServices& services);

} // namespace belvarion::nord

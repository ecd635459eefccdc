#pragma once

#include "pads/PadServices.h"

namespace belvarion::nord
{

/** Fills the pads' Nord hooks from this library: the Nord folder, the search for a Nord file that moved, the
    user-folder list that remembers the library a restored pad came from, and the reader of custom Nord pads
    (sample files, bundle entries and program synth layers). The other hooks are left as they are. */
void installNordPadHooks (belvarion::pads::PadServices& services);

} // namespace belvarion::nord

#pragma once

#include "nord/formats/NordSplit.h"

namespace belvarion::nord
{

/** The split and transpose buttons of the effects-and-splits page. */
enum class SplitButton { splitOn, low, mid, high, crossfade };

/** The program's split after one press. `current` is the session program's split, or a default split (switches
    off, positions 2, 4, 6, widths 0) when no session exists yet. A Shift+click on a point switches it on and moves
    it one position up, wrapping from 10 to 0, and keeps low ≤ mid ≤ high. Pure; any thread. */
NordSplitConfig pressSplitButton (const NordSplitConfig& current, SplitButton button, bool shift) noexcept;

/** The transpose after "TR -" (step −1) or "TR +" (step +1): ±1 when transpose is off (or no session exists),
    else one semitone further within −6..6. Transpose is on for any value but 0. */
int steppedTranspose (bool transposeOn, int semitones, int step) noexcept;

} // namespace belvarion::nord

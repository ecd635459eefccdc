#pragma once

#include "midi/MidiMapModel.h"

namespace BelvarionMidiMapping
{

/** The Nord panel map of the drawn panel's model: stored panel actions are decoded and named by its action codes, so
    a mode the control lacks is refused (and dropped when the maps are restored). One instance for the whole process,
    never destroyed; any thread. Installed at start-up, before the MIDI maps are restored. */
const NordPanelMap& nordPanelModelMap();

} // namespace BelvarionMidiMapping

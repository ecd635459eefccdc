#pragma once

#include "midi/MidiMapModel.h"

namespace BelvarionMidiMapping
{

/** Feeds one value of a controller bound to an action to its button memory and decides whether it counts as a
    press. Called on MIDI threads and on the message thread, always with the map lock held (the state lives in a
    map entry). */
DecisaoDeBotaoCC decidirBotaoCC (EstadoDeBotaoCC& state, ModoDeBotaoCC mode, int value, uint32_t nowMs) noexcept;

/** A control under observation that produced this many distinct values is a knob or expression pedal. */
constexpr int knobDistinctValueThreshold = 6;

} // namespace BelvarionMidiMapping

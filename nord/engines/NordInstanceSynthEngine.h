#pragma once

#include "nord/engines/NordInstanceSynth.h"

namespace belvarion::nord
{

/** A layer instance's synth: the Nord synth engine behind the instance's narrow interface. */
std::unique_ptr<NordInstanceSynth> makeNordInstanceSynthEngine();

/** Message thread, at start-up: makes synth layers use the Nord synth engine. */
void installNordInstanceSynthEngine();

} // namespace belvarion::nord

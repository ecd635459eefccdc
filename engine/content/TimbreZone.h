#pragma once

// The zone records of the timbre library are the sample voices' own; this header brings them in for the library's
// code (`VedizurTimbreLibrary::Zone`, `ZoneSource` and `SidecarToneDefaults` are aliases of them).

#include "engine/content/TimbreLibrary.h"
#include "engine/realtime/SampleZone.h"

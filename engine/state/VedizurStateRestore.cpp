#include "engine/state/VedizurProcessor.h"

void VedizurProcessor::setStateInformation (const void*, int)
{
    // Restoring a saved document needs nearly every source of the engine (sample timbres by label, organ,
    // SoundFont, Nord engines, hosted instruments and inserts); it is built together with them. Until then a
    // restore request leaves the engine as it is.
}

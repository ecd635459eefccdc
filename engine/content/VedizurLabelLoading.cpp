// Loading by label and the demo set resolve saved labels and the demo set's choices against the catalogue; they
// arrive with the state restore and the demo set. Until then no load is queued by label and no demo set is
// pending, so the catalogue's outcome finds nothing to hand them here.

#include "engine/state/VedizurProcessor.h"

bool VedizurProcessor::loadLayerByLabel (int, const juce::String&, const juce::String&)
{
    return false;
}

void VedizurProcessor::applyShowroomIfPending()
{
}

// Temporary bodies of the Nord layer and session members, so that callers link while the real ones are written.

#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"

bool VedizurProcessor::loadNordIntoLayer (int, const juce::File&, const juce::String&, bool) { return false; }
bool VedizurProcessor::loadNordFromMemoryIntoLayer (int, const void*, size_t, const juce::String&, bool) { return false; }
bool VedizurProcessor::loadNordBytesIntoLayerInternal (int, const void*, size_t, const juce::String&, const juce::String&,
                                                       const juce::String&, bool) { return false; }
bool VedizurProcessor::loadNordProgramSessionIntoLayers (int, const belvarion::nord::NordStage4Program&, const juce::String&,
                                                         const juce::String&, bool) { return false; }
void VedizurProcessor::applyStandaloneNsmpStyToLayer (int, const belvarion::nord::NsmpStyPreset&) {}
void VedizurProcessor::refreshNordLibraryIndex (const juce::File&) {}
void VedizurProcessor::indexCompanionSourcesFor (const juce::File&) {}
void VedizurProcessor::loadNordFirmwareWaves() {}
bool VedizurProcessor::materializeNordSessionSubLayer (int, int, int) { return false; }

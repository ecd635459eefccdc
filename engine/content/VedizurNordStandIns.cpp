// Temporary bodies of the Nord layer and session members, so that callers link while the real ones are written.

#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"

namespace belvarion::engine
{
// Complete though empty, so an owning pointer to it can be destroyed by code that follows.
class NordFirmwareWaveJob {};
}

// Numbers the section layers in one row: organ 0 and 1, piano 2 and 3, synth 4 to 6, so kind 2
// with index 1 gives 5. Other input gives -1, which callers must rule out before casting to size_t
// for an array index. This is not the order of sceneFxCopies, where the organ takes a single
// entry.
int VedizurProcessor::nordSectionSlot (int kind, int index) noexcept
{
    if (kind == 0 && index >= 0 && index < 2) return index;
    if (kind == 1 && index >= 0 && index < 2) return 2 + index;
    if (kind == 2 && index >= 0 && index < 3) return 4 + index;
    return -1;
}

// The instance is taken by value, so it is destroyed when the call ends although the result is
// false; a caller cannot try again with the same one.
bool VedizurProcessor::commitNordLayerInstance (int, std::unique_ptr<belvarion::nord::NordLayerInstance>, const juce::String&,
                                                const juce::String&, const juce::String&, const juce::String&,
                                                const juce::String&, bool) { return false; }
// Ownership ends here too: the instance is destroyed with the parameter, on the thread that made
// the call, so nothing may still be using it.
void VedizurProcessor::retireNordInstance (std::unique_ptr<belvarion::nord::NordLayerInstance>, int) {}
void VedizurProcessor::teardownOwnedNordProgramIfReplacing (int) {}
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
// The piano and synth selects pass this result on, so their caller gets false even though the
// program already holds the new selection.
bool VedizurProcessor::materializeNordSessionSubLayer (int, int, int) { return false; }
bool VedizurProcessor::applyNordOrganStateToLayer (int, const belvarion::nord::NordOrganSectionState&, int, const juce::String&,
                                                   const belvarion::nord::NordSplitConfig*, int, int) { return false; }
void VedizurProcessor::pushNordB3Settings (int, const belvarion::nord::NordOrganSectionState&, int, bool) {}
void VedizurProcessor::applyNordFxAndLevelToLayer (int, const belvarion::nord::NordLayerFxState&, int, int, int, int) {}
// setNordProgramLayerFx stores the state in the program before it calls this, so the edit is kept
// there.
void VedizurProcessor::applyNordFxOnlyToLayer (int, const belvarion::nord::NordLayerFxState&, int) {}
void VedizurProcessor::syncNordAmpEqFromFxState (int, const belvarion::nord::NordLayerFxState&) {}
void VedizurProcessor::applyNordSynthFilterToHostParameters (int, const belvarion::nord::NordSynthLayerState&) {}
uint64_t VedizurProcessor::nordOrganSettingsWord (const belvarion::nord::NordOrganSectionState&, int) noexcept { return 0; }
uint64_t VedizurProcessor::nordOrganLevelMorphWord (const belvarion::nord::NordOrganLayerState&) noexcept { return 0; }
int VedizurProcessor::nordOrganScannerMode (const belvarion::nord::NordOrganSectionState&, int) noexcept { return 0; }
uint32_t VedizurProcessor::nordRotaryControlWord (const belvarion::nord::NordOrganSectionState&) noexcept { return 0; }
void VedizurProcessor::publishNordSessionAtomics() {}
void VedizurProcessor::publishNordClockAtomics() {}
// -1 stands for no free layer, on which nordSelectionTargetLayer falls back to the clamped start
// layer.
int VedizurProcessor::findFreeNordSectionLayer() const { return -1; }
// -1 stands for no layer. The live parameter and effect setters test the range, so without a
// session they stop there.
int VedizurProcessor::resolveStandaloneNordSectionChannel (int, int, int) const { return -1; }
belvarion::nord::NordLayerFxState VedizurProcessor::readFallbackLayerFxState (int) const { return {}; }
bool VedizurProcessor::isEffectiveNordSubLayerActive (int, int, int) const { return false; }
int VedizurProcessor::getEffectiveNordSubLayerLevel (int, int, int) const { return 0; }
bool VedizurProcessor::hasActiveNordSubLayerLevelMorph (int, int) const { return false; }
juce::String VedizurProcessor::getNordProgramPianoArtNameForLayer (int) const { return {}; }
void VedizurProcessor::syncNordProgramAmpEqFromChannel (int, int, int) {}
void VedizurProcessor::syncNordProgramSynthFilterFromChannel (int, int) {}

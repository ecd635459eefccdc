// A section layer of the live program session built on a layer while the user plays (scene switches, panel
// edits, the saved state's restore): from the session's own program copy, with the program's split, the layer's
// controls set from the program, and a sound chosen from the library when the program names none.

#include "engine/content/NordSectionLoading.h"
#include "engine/content/ProgrammaticChange.h"

namespace
{
    struct NordMaterialiseBusyScope
    {
        explicit NordMaterialiseBusyScope (bool& f) : flag (f), saved (f) { flag = true; }
        ~NordMaterialiseBusyScope() { flag = saved; }
        bool& flag;
        const bool saved;
    };
}

bool VedizurProcessor::materializeNordSessionSubLayer (int layer, int kind, int index)
{
    if (layer < 0 || layer >= numLayers || ! nordSession.active)
        return false;

    const NordMaterialiseBusyScope busy (nordSessionBusy);
    auto& session = nordSession;
    auto& program = session.program;
    const int slot = nordSectionSlot (kind, index);

    if (slot < 0)
        return false;

    const int transpose = program.transposeOn ? (int) program.transpose : 0;
    const int tempo = program.masterClockBpm;
    const int anchor = juce::jlimit (0, numLayers - 1, session.baseLayer);
    const auto& A = layers[(size_t) anchor];
    const float anchorVol = A.vol->get();
    const bool anchorOn = A.on->get(), anchorMute = A.mute->get(), anchorSolo = A.solo->get();

    bool loaded;

    if (kind == 0)
    {
        // The program split is always applied to a session's section layers.
        const auto split = program.split;
        loaded = applyNordOrganStateToLayer (layer, program.organ, index,
                                             program.name + " (Organ " + (index == 0 ? "A)" : "B)"), &split, transpose, tempo);
    }
    else
    {
        belvarion::engine::nordsection::SectionLoad load { program, session.containerPath, session.baseSubpath,
                                                           transpose, tempo, true, true };
        loaded = kind == 1 ? belvarion::engine::nordsection::loadPianoSection (*this, load, layer, index, true)
                           : belvarion::engine::nordsection::loadSynthSection (*this, load, layer, index, true);
    }

    if (! loaded)
        return false;

    session.sectionLayers[(size_t) slot] = layer;
    session.ownedLayerMask |= 1u << layer;
    auto& L = layers[(size_t) layer];

    {
        const belvarion::engine::ProgrammaticChange change (programmaticChangeDepth);

        if (layer == anchor)
        {
            // The section level that was just written to "vol" becomes the program gain; the fader stays the user's.
            session.primarySubGain = L.vol->get();
            *L.vol = anchorVol;
            *L.on = anchorOn;
            *L.mute = anchorMute;
            *L.solo = anchorSolo;
        }
        else
        {
            *L.mute = false;
            *L.solo = false;

            const juce::ScopedLock zone (zoneLock);
            midiDev[(size_t) layer] = midiDev[(size_t) anchor];
            midiDevName[(size_t) layer] = midiDevName[(size_t) anchor];
            midiCh[(size_t) layer].store (midiCh[(size_t) anchor].load());
            midiChUser[(size_t) layer] = midiChUser[(size_t) anchor];
            rebuildMidiDeviceForceMap();
        }
    }

    publishNordSessionAtomics();
    return true;
}

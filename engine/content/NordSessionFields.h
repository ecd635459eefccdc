#pragma once

// Addressing of a Stage 4 program's section layers by kind (0 organ, 1 piano, 2 synth) and index, as the session's
// panel edits use it. Pure functions over the program record; any thread, on a copy the caller owns.

#include "nord/formats/NordStage4Program.h"

namespace belvarion::engine::nord_session
{

/** Section layers per kind: 2 organ, 2 piano, 3 synth, 0 for any other kind. */
inline int sectionLayerCount (int kind) noexcept
{
    return kind == 0 || kind == 1 ? 2 : kind == 2 ? 3 : 0;
}

inline bool validSectionLayer (int kind, int index) noexcept
{
    return index >= 0 && index < sectionLayerCount (kind);
}

/** The program's layer-active query: the section's and the layer's switch of the active scene. */
inline bool isSectionLayerActive (const belvarion::nord::NordStage4Program& p, int kind, int index) noexcept
{
    if (! validSectionLayer (kind, index))
        return false;
    return kind == 0 ? p.isOrganLayerActive (index) : kind == 1 ? p.isPianoLayerActive (index) : p.isSynthLayerActive (index);
}

/** The section layer's two per-scene on switches, or null. */
inline bool* layerOnSwitches (belvarion::nord::NordStage4Program& p, int kind, int index) noexcept
{
    if (! validSectionLayer (kind, index))
        return nullptr;
    return kind == 0 ? p.organ.layers[index].on : kind == 1 ? p.piano.layers[index].on : p.synth.layers[index].on;
}

inline bool* sectionOnSwitches (belvarion::nord::NordStage4Program& p, int kind) noexcept
{
    return kind == 0 ? p.organ.sectionOn : kind == 1 ? p.piano.sectionOn : kind == 2 ? p.synth.sectionOn : nullptr;
}

inline int32_t* layerLevel (belvarion::nord::NordStage4Program& p, int kind, int index) noexcept
{
    if (! validSectionLayer (kind, index))
        return nullptr;
    return kind == 0 ? &p.organ.layers[index].level : kind == 1 ? &p.piano.layers[index].level : &p.synth.layers[index].level;
}

inline belvarion::nord::NordMorphTriple* layerLevelMorph (belvarion::nord::NordStage4Program& p, int kind, int index) noexcept
{
    if (! validSectionLayer (kind, index))
        return nullptr;
    return kind == 0 ? &p.organ.layers[index].levelMorph
         : kind == 1 ? &p.piano.layers[index].levelMorph
                     : &p.synth.layers[index].levelMorph;
}

/** The effect state a section layer plays through (both organ layers share the section's). */
inline belvarion::nord::NordLayerFxState* layerFx (belvarion::nord::NordStage4Program& p, int kind, int index) noexcept
{
    if (! validSectionLayer (kind, index))
        return nullptr;
    return kind == 0 ? &p.organ.fx : kind == 1 ? &p.piano.layers[index].fx : &p.synth.layers[index].fx;
}

inline int activeSceneIndex (const belvarion::nord::NordStage4Program& p) noexcept
{
    return p.activeScene != 0 ? 1 : 0;
}

/** Sets the layer's and its section's switch of the active scene; a section switch is never cleared here. */
inline void switchOnInActiveScene (belvarion::nord::NordStage4Program& p, int kind, int index) noexcept
{
    const int scene = activeSceneIndex (p);
    if (auto* on = layerOnSwitches (p, kind, index))
        on[scene] = true;
    if (auto* section = sectionOnSwitches (p, kind))
        section[scene] = true;
}

} // namespace belvarion::engine::nord_session

#pragma once

#include "model/ProgramDisplayRow.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class VedizurProcessor;

/** What the main window's program display shows, computed once a second by the housekeeping tick: a title with the
    selected channel, the scene and the count of channels in use, a subtitle, and up to five channel rows around the
    selection. The computation is a pure function of a snapshot of the layer engine, the Nord program session, the
    scenes and the docked console, so it can be checked over any engine state; the snapshot is taken on the message
    thread. */
namespace belvarion::audiohost
{

struct ProgramLayerView
{
    juce::String timbreName;
    juce::String instrumentName;
    /** The layer's "vol" and "on" values; empty when the engine has no such parameter. */
    std::optional<float> volume;
    std::optional<float> on;
    /** The layer holds a hosted instrument plug-in. */
    bool hostedInstrument = false;
};

struct ProgramSceneView
{
    bool exists = false;
    juce::String name;
};

struct ProgramDisplayInput
{
    static constexpr int numLayers = 14;
    static constexpr int numScenes = 10;

    /** False when no slot holds a layer engine. */
    bool hasEngine = false;
    std::array<ProgramLayerView, numLayers> layers;
    /** −1 for none. */
    int selectedLayer = -1;

    bool sessionActive = false;
    int sessionAnchorLayer = 0;
    /** Bit j = layer j belongs to the session. */
    uint32_t sessionLayerMask = 0;
    juce::String sessionProgramName;

    /** The docked console shows its focused layout's master page. */
    bool masterMode = false;

    /** 0..9 for a scene, anything else for none. */
    int currentScene = -1;
    std::array<ProgramSceneView, numScenes> scenes;

    /** "BELVARION_QA_OLED_CHANNEL". */
    int qaChannel = 0;

    /** Timbre kind of a name (0 unmatched); empty reads as 0 for every name. */
    std::function<int (const juce::String&)> kindForName;
    /** The shown form of a timbre or instrument name; empty leaves names as they are. */
    std::function<juce::String (const juce::String&)> prettyLabel;
};

struct ProgramDisplayContent
{
    juce::String title;
    juce::String subtitle;
    std::vector<ProgramDisplayRow> rows;
};

/** The display's content for a snapshot. */
ProgramDisplayContent computeProgramDisplayContent (const ProgramDisplayInput& in);

/** The label of a layer: the session's program name on its anchor (unprettified), else the timbre or the hosted
    instrument's name made pretty; empty for a layer outside 0..13. */
juce::String layerDisplayLabel (const ProgramDisplayInput& in, int layer);

/** The icon number of a timbre kind. */
ProgramDisplayIcon iconForTimbreKind (int kind) noexcept;

/** Fills the engine part of a snapshot: names (under the engine's names lock), "vol" and "on", hosted
    instruments, the selected layer and the session words. Message thread. */
void readEngineIntoProgramDisplayInput (VedizurProcessor& engine, ProgramDisplayInput& in);

} // namespace belvarion::audiohost

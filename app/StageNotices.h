#pragma once

// What the stage notice says after the safety actions: a player presses PANIC or "Soltar notas" because something
// rings on, and wants to see at a glance what was cut, and that a latched sustain let go as well.

#include "scenes/LiveSceneModel.h"

#include <juce_core/juce_core.h>

namespace belvarion::stagenotice
{

enum class SafetyAction
{
    panic,            // notes, pads and effects: the fixed button, Escape, a mapped control, the control surface
    panicKeepingPad,  // the performance panel's panic: its pad synthesizer keeps playing
    releaseNotes      // "Soltar notas": the notes only
};

/** The notice after the action; `sustainReleased` when the latched sustain was on and let go. */
juce::String safetyActionNotice (SafetyAction action, bool sustainReleased);

/** What "GRAVAR SOM ATUAL" did with scene `index`: recorded, with what sounds in it (the channels on and not muted,
    by what they play), or why not; `scenesProtected` when the scenes file may not be written. */
juce::String sceneRecordNotice (BelvarionLive::Resultado result, int index, const BelvarionLive::Cena& scene,
                                bool scenesProtected);

/** One side of a step of the scene history. */
struct SceneBankPoint
{
    const BelvarionLive::Banco& cenas;
    const BelvarionLive::Setlist& setlist;
    int cenaAtiva = -1;
};

/** What a step of the scene history changed, from the bank the player had to the one the step brought back:
    "DESFEITO: cena 3 \"Louvor\" de volta", "REFEITO: cena 3 esvaziada, setlist (2 → 3 itens)". */
juce::String sceneHistoryStepNotice (bool undo, const SceneBankPoint& from, const SceneBankPoint& to);

} // namespace belvarion::stagenotice

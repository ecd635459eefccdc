#pragma once

#include "engine/state/VedizurProcessor.h"
#include "ui/stage/AutoPatchDialog.h"

#include <array>

namespace belvarion::stage
{

/** Where one instrument of a stage setup comes from. */
struct PatchSource
{
    enum class Kind { none, nordPiano, timbre, organ };

    Kind kind = Kind::none;
    /** The Nord piano file (`nordPiano`). */
    juce::File nordFile;
    /** The catalogue entry's index (`timbre`). */
    int entry = -1;
    /** The built-in organ's family (`organ`). */
    solmeaorgan::SolmeaOrganFamily organFamily = solmeaorgan::SolmeaOrganFamily::worshipHybrid;
    /** The name the player is shown. */
    juce::String name;
};

/** What the installed sounds give for each instrument of a quick setup. */
struct PatchPlan
{
    std::array<PatchSource, numPatchInstruments> sources;
    /** The catalogue's first piano timbre, also when the Nord piano is the piano: the fallback of a Nord piano that
        does not load. */
    PatchSource pianoTimbre;
    bool catalogueLoading = false;

    const PatchSource& source (PatchInstrument instrument) const noexcept { return sources[(size_t) instrument]; }
    /** The dialog's view: what is available and under which name. */
    PatchOffer offer() const;
};

/** Chooses each instrument's sound from what is installed: the piano is the best Nord piano (`nordPiano`, empty
    when none) or else the catalogue's first "PIANOS" timbre; the pad the first "PADS" timbre, else the first
    "AMBIENCIAS" one; the strings the first "STRINGS" timbre; the organ the built-in worship organ, which needs
    nothing installed. The catalogue counts only when `catalogueReady`. Any thread. */
PatchPlan planPatch (const juce::File& nordPiano, const juce::Array<VedizurProcessor::TimbreEntry>& entries,
                     bool catalogueReady);

/** The same for a live layer engine: its best Nord piano and its catalogue. Message thread. */
PatchPlan planPatch (const VedizurProcessor& engine);

/** The emergency piano's candidates, best first: the Nord piano, the piano timbre, the organ (those the plan has). */
std::vector<PatchSource> emergencyPianoCandidates (const PatchPlan& plan);

} // namespace belvarion::stage

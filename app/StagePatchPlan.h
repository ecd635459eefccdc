#pragma once

#include "engine/state/VedizurProcessor.h"
#include "soundfont/SoundFontPresets.h"
#include "ui/stage/AutoPatchDialog.h"

#include <array>
#include <functional>
#include <vector>

namespace belvarion::stage
{

/** Where one instrument of a stage setup comes from. */
struct PatchSource
{
    enum class Kind { none, nordPiano, timbre, soundFont, organ };

    Kind kind = Kind::none;
    /** The Nord piano file (`nordPiano`) or the SoundFont file (`soundFont`). */
    juce::File file;
    /** The catalogue entry's index (`timbre`). */
    int entry = -1;
    /** The preset's number in the player (`soundFont`). */
    int preset = -1;
    /** The built-in organ's family (`organ`). */
    solmeaorgan::SolmeaOrganFamily organFamily = solmeaorgan::SolmeaOrganFamily::worshipHybrid;
    /** The name the player is shown. */
    juce::String name;
};

/** An installed SoundFont and its presets. */
struct InstalledSoundFont
{
    juce::File file;
    std::vector<solmeasf2::PresetHeader> presets;
};

/** What is installed, as the stage tools choose from it. */
struct InstalledSounds
{
    /** The Nord piano files, best first. */
    juce::Array<juce::File> nordPianos;
    juce::Array<VedizurProcessor::TimbreEntry> entries;
    /** The sample catalogue has been read (until then its entries do not count). */
    bool catalogueReady = false;
    /** The SoundFonts that offer presets, among those looked at. */
    std::vector<InstalledSoundFont> soundFonts;
    /** The SoundFont files the folder holds, and how many of them were looked at: every one, unless the look ran
        out of its time first. */
    int soundFontFiles = 0, soundFontFilesLookedAt = 0;
};

/** How long a stage tool's press looks at the SoundFonts folder: every file is looked at, each costing a few small
    reads of its headers, unless a folder on a slow disk takes longer than this; what was not looked at by then is
    counted, and said. */
constexpr int soundFontLookMs = 1000;

/** Looks at `files` in their order, reading each one's preset headers, until every one was looked at or `lookMs`
    have passed since the first; fills `installed`'s SoundFonts and counts. Any thread (reads the files). */
void lookAtSoundFonts (InstalledSounds& installed, const juce::Array<juce::File>& files, int lookMs);

/** What the installed sounds give for each instrument of a quick setup: candidates, best first, each tried when
    the one before it does not load or does not sound. */
struct PatchPlan
{
    /** No instrument is tried from more than this many sounds. */
    static constexpr size_t maximumCandidates = 8;

    std::array<std::vector<PatchSource>, numPatchInstruments> candidates;
    bool catalogueLoading = false;
    /** The SoundFont files the folder holds, and how many were looked at (fewer when the look ran out of time). */
    int soundFontFiles = 0, soundFontFilesLookedAt = 0;

    const std::vector<PatchSource>& candidatesFor (PatchInstrument instrument) const noexcept
    {
        return candidates[(size_t) instrument];
    }

    /** The dialog's view: what is available and under which name (the first candidate's). */
    PatchOffer offer() const;
};

/** How well a SoundFont preset serves an instrument, lower is better, −1 when it does not: its General MIDI
    program in a melodic bank (acoustic pianos before electric ones, the warm pad first, the string ensembles
    before solo strings, drawbar and church organs first), else a name that says it; a variation bank ranks after
    the main one, the drum bank never serves. Any thread. */
int soundFontPresetRank (PatchInstrument instrument, const solmeasf2::PresetHeader& preset);

/** Each instrument's candidates from what is installed: the piano from the Nord pianos, then the catalogue's
    "PIANOS" timbres, then the SoundFonts' pianos; the pad from the "PADS" timbres, then the "AMBIENCIAS" ones, then
    the SoundFonts' pads; the strings from the "STRINGS" timbres, then the SoundFonts' strings; the organ from the
    built-in worship organ, which needs nothing installed, then the SoundFonts' organs. Any thread. */
PatchPlan planPatch (const InstalledSounds& installed);

/** What a live layer engine finds installed: its Nord pianos, its catalogue and the SoundFonts folder's files,
    their preset headers read for as long as `lookMs` lasts (`soundFontLookMs`, or the self-test's shorter
    "BELVARION_QA_SOUNDFONT_LOOK_MS"). Message thread. */
InstalledSounds installedSounds (const VedizurProcessor& engine);

/** What a live layer engine's catalogue holds now, with the Nord pianos, SoundFonts and counts of an earlier look
    (`installedSounds`, `lookAtInstalledSounds`): a tool that shows what it found and builds from it later uses that
    one look, so the sounds it named and the count it said are the ones it builds from. Message thread. */
InstalledSounds installedSoundsWith (const VedizurProcessor& engine, const InstalledSounds& soundFontsLookedAt);

/** The same look with the Nord pianos ranked and the SoundFonts' headers read on `pool`, within the one time of
    the look, so that a disk that is slow to open a file holds no press of the window: `done` gets what was found
    on the message thread once every file was looked at or the look's time has run out, whichever comes first (a
    file whose read is still under way then counts as not looked at; Nord pianos not ranked by then are not among
    those found). Message thread. */
void lookAtInstalledSounds (const VedizurProcessor& engine, VedizurLibraryPool& pool, std::function<void (InstalledSounds)> done);

/** The emergency piano's candidates, best first: the plan's pianos, then the built-in organ. */
std::vector<PatchSource> emergencyPianoCandidates (const PatchPlan& plan);

/** The layer is on, not muted, plays a piano (a "PIANOS" timbre or Nord piano, or a SoundFont piano preset, as its
    player has it) and that piano really sounds. Message thread. */
bool layerPlaysPiano (VedizurProcessor& engine, int layer);

} // namespace belvarion::stage

#pragma once

// The two steps that build one piano or one synth section layer of a Stage 4 program on a layer: shared by the
// program loader and the session's materialisation, which differ only in the switches below. Message thread.

#include "engine/content/NordLoadPreparation.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/formats/NpnoBank.h"
#include "nord/formats/NsmpBank.h"
#include "nord/library/NordLibraryResolver.h"

#include <optional>

namespace belvarion::engine::nordsection
{

/** A section's bank read on the library pool and handed to the build that follows on the message thread. */
struct HandedSectionBank
{
    belvarion::nord::NordLibraryResolver::SoundLocation location;
    std::shared_ptr<const belvarion::nord::NpnoBank> piano;
    std::shared_ptr<const belvarion::nord::NsmpBank> sample;
    /** The library chose the sound for a section that named none. */
    bool chosen = false;
    /** No bank: the section found no sound in a library nothing had walked yet, and waited for the walk; its sound
        is chosen now, as it would have been had the walk been made in its place. */
    bool libraryWalkedFirst = false;
};

struct SectionLoad
{
    /** The program the section layer comes from; materialisation writes sound choices back into it. */
    belvarion::nord::NordStage4Program& program;
    /** The file or bundle the program came from (empty for memory only) and the program entry inside a bundle. */
    juce::String path;
    juce::String baseSubpath;
    int transpose = 0;
    int tempo = 120;
    bool resetParameters = true;
    /** Materialisation: pick a piano or sample from the library when the program names none (a synth then never
        fails: it falls back to the oscillator pad), and always name the layer "program - sound". */
    bool chooseMissingSounds = false;

    /** A build on the window's thread that must not wait for the disk: a bank that is not in memory (nor handed
        in below) is not read; the section builds nothing and names the bank in `unread`, for a read on the
        library pool. */
    bool deferBankReads = false;
    /** The bank a read on the library pool brought for this section (null when it could not be read), used while
        the section's sound still lies where it was read from. */
    const HandedSectionBank* handed = nullptr;
    /** The banks the load's reading half on the library pool could not decode (none when null): taken as failed,
        never read again by this build. */
    const FailedNordBanks* failedOnPool = nullptr;
    std::optional<belvarion::nord::NordLibraryResolver::SoundLocation> unread;
    bool unreadWasChosen = false;
    /** A build that must not wait for the disk found no sound for a section that names none, in a library never
        indexed in this run: it builds nothing, for a build again once the walk on the library pool has filled the
        index. */
    bool needsLibraryIndex = false;
};

/** The piano parameters a loose piano file plays with: the type's documented defaults (touch 1, string resonance
    on at 0.45, pedal noise, sustain pedal, level gain 1.0). The parameter block's own member initialisers leave the
    level at 0 and the pedal off, which would load a silent piano that ignores the sustain pedal. */
belvarion::nord::NordPianoParams defaultPianoParams();

/** The kind-16 piano type and the electric and clavinet banks are "EP & TECLAS", every other piano "PIANOS". */
juce::String pianoCategory (const belvarion::nord::NpnoBank& bank);

bool loadPianoSection (VedizurProcessor& engine, SectionLoad& load, int target, int index, bool partOfProgram);
bool loadSynthSection (VedizurProcessor& engine, SectionLoad& load, int target, int index, bool partOfProgram);

/** The sample score of the materialisation's choice over the lower-cased "entry name + ' ' + display name". */
int sampleChoiceScore (const juce::String& lowerCasedText);

} // namespace belvarion::engine::nordsection

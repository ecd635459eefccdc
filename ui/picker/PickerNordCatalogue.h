#pragma once

#include "nord/formats/NpnoBank.h"
#include "nord/library/NordPaths.h"
#include "ui/picker/TimbrePicker.h"

#include <functional>
#include <optional>
#include <vector>

/** The Nord part of the layer catalogue: the Nord files found on the computer (pianos, samples, Stage 4 programs,
    Live lists and section presets, and the sounds inside bundles and backups) as picker entries with the ids
    460000 + i, and what each id loads.

    Piano files get one row per model, grouped into grands, uprights, electric and digital pianos, and clavinets
    and harpsichords, in the order of well-known models; everything else stands under "NORD STAGE / LIBRARY".
    Message thread (the build takes piano headers and program details from its caller, or else from the Nord
    services' cache and small program files on disk; bundle lists come through that cache). */
namespace belvarion::picker
{
    /** What id 460000 + i loads: a Nord file, or a sound inside a bundle (`entryPath` not empty). */
    struct NordCatalogueEntry
    {
        juce::File file;
        juce::String entryPath;
    };

    /** The piano name the layer engine's Nord library gives to a piano hash in a piano bank; empty when unknown. */
    using NordPianoNamer = std::function<juce::String (uint32_t hash, int bank)>;

    /** The entries and their catalogue items: the curated piano rows go before the organ engines, the rest after
        them. Item i of the two lists together (in that order) is entry i. */
    struct NordCatalogue
    {
        std::vector<NordCatalogueEntry> entries;
        juce::Array<TimbrePicker::Item> curatedItems;
        juce::Array<TimbrePicker::Item> libraryItems;
    };

    /** The position of a piano model in the curated order, from the first keyword the lower-cased name holds;
        200 for a name without any. */
    int curatedPianoRank (const juce::String& name);

    /** The wildcard list of every Nord file the catalogue lists, lower- and upper-case forms. */
    const juce::String& nordCatalogueWildcards();

    /** The Nord search folders, then each Stage 4 program folder not yet covered by itself or its parent. */
    juce::Array<juce::File> nordCatalogueFolders();

    /** The Nord files of those folders: three folders deep, at most 8000, in natural path order. */
    juce::Array<juce::File> findNordCatalogueFiles();

    /** A piano file's header summary as the catalogue gets it; an empty name lists the piano by its file's name. */
    using NordPianoHeaders = std::function<nord::NpnoHeaderSummary (const juce::File&)>;

    /** What a plain program file (.ns4p, .ns4l) of 4096 bytes or less tells its entry: where it is stored, whether
        only its organ sounds, and its piano layers. Empty for a bigger, unreadable or unparsed file. */
    struct NordProgramFacts
    {
        struct Piano
        {
            uint32_t hash = 0;
            int bank = 0;
            bool sounds = false;
        };

        juce::String location;
        bool organOnly = false;
        Piano pianos[2];
    };

    /** Reads a program file's facts from disk: any thread (a slow drive holds it, so not the window's). */
    NordProgramFacts readNordProgramFacts (const juce::File& file);

    /** A program file's facts as the catalogue gets them; none lists the program by its file's name alone. */
    using NordProgramReads = std::function<std::optional<NordProgramFacts> (const juce::File&)>;

    /** Builds the entries and items from found files (in their order). At most 6000 entries are made; files beyond
        that are not listed. The piano headers come from `pianoHeaders` when given, else from the Nord services'
        cache or the file; the program files' facts from `programReads` when given, else from the file. */
    NordCatalogue buildNordCatalogue (const juce::Array<juce::File>& files, const nord::NordPaths::ProgramMemory& memory,
                                      const NordPianoNamer& pianoNamer, const NordPianoHeaders& pianoHeaders = {},
                                      const NordProgramReads& programReads = {});
}

// Picking the installed Nord piano that best fits a text: the sampled pianos of old setups, the demo set and the
// self-test all ask for "a good grand" or "that electric piano" in words, and get the Nord piano whose name and
// header fit those words best. Only file headers are read (and those are cached), so a search costs little, unless
// the disk is slow: the stage tools rank on a thread of their own, for as long as their look may take.

#include "engine/state/VedizurProcessor.h"

#include "nord/formats/NpnoBank.h"
#include "nord/library/NordPaths.h"

namespace
{
    bool nordSearchContainsAny (const juce::String& text, std::initializer_list<const char*> words)
    {
        for (const auto* w : words)
            if (text.contains (w))
                return true;

        return false;
    }

    /** The default choice, when nothing was asked for: the best-loved grands first, then any grand or upright. */
    int nordSearchDefaultBonus (const juce::String& n, int pianoType)
    {
        struct Row { const char* name; int bonus; };
        static constexpr Row favourites[] = { { "zezer irero", 1000 }, { "royal grand", 950 }, { "studio grand 2", 910 },
                                              { "soft grand", 880 },   { "velvet grand", 850 }, { "silver grand", 820 } };

        for (const auto& row : favourites)
            if (n.contains (row.name))
                return row.bonus;

        if (pianoType == 6)
            return 400;

        return pianoType == 5 ? 600 : 0;
    }

    /** Words naming one piano model: each that the text and the name share adds on its own. */
    int nordSearchModelBonus (const juce::String& q, const juce::String& n)
    {
        struct Row { std::initializer_list<const char*> query; const char* name; };
        static const Row models[] = { { { "felt", "intimate" }, "felt" }, { { "pearl" }, "pearl" },
                                      { { "amber" }, "amber" },           { { "black upright" }, "black upright" },
                                      { { "imperial" }, "imperial" },     { { "studio grand" }, "studio grand" },
                                      { { "mks" }, "mks" },               { { "80s", "mk80" }, "mk80" } };
        int bonus = 0;

        for (const auto& row : models)
            if (nordSearchContainsAny (q, row.query) && n.contains (row.name))
                bonus += 1200;

        return bonus;
    }

    /** The piano family the text asks for: only the first family the text names counts. */
    int nordSearchFamilyBonus (const juce::String& q, const juce::String& n, int pianoType)
    {
        if (q.contains ("upright"))
            return pianoType == 6 ? 700 : 0;

        if (nordSearchContainsAny (q, { "wurli", "200a" }))
            return pianoType == 3 ? 800 : 0;

        if (q.contains ("clav"))
            return pianoType == 4 ? 800 : 0;

        if (q.contains ("harpsi"))
            return pianoType == 7 ? 800 : 0;

        if (nordSearchContainsAny (q, { "cp80", "cp-80", "cp70", "electric grand" }))
            return pianoType == 1 ? 850 : 0;

        if (nordSearchContainsAny (q, { "dx", "fm", "digi", "chorus" }))
            return pianoType == 14 || pianoType == 15 ? 750 : 0;

        if (nordSearchContainsAny (q, { "rhodes", "tines", "dyno", "mk i", "mk ii", "mk v" }) || q.startsWith ("ep"))
            return (pianoType == 2 ? 750 : 0) + (n.contains ("amped tines") ? 120 : 0);

        int extra = 0;

        if (n.contains ("zezer irero"))
            extra = 220;
        else if (n.contains ("royal grand"))
            extra = 190;
        else if (n.contains ("studio grand 2"))
            extra = 180;

        return (pianoType == 5 ? 650 : 0) + extra;
    }
}

int VedizurProcessor::scoreNordPianoCandidate (const juce::String& q, const juce::String& n, int pianoType, int sizeRank)
{
    int score = 12 * sizeRank;

    if (q.isEmpty())
        return score + nordSearchDefaultBonus (n, pianoType);

    if (n == q)
        score += 2000;
    else if (n.contains (q) || q.contains (n))
        score += 1400;

    return score + nordSearchModelBonus (q, n) + nordSearchFamilyBonus (q, n, pianoType);
}

juce::File VedizurProcessor::findBestNordPianoForQuery (const juce::String& query) const
{
    const auto ranked = rankNordPianosForQuery (query, 1);
    return ranked.isEmpty() ? juce::File() : ranked.getFirst();
}

juce::Array<juce::File> VedizurProcessor::rankNordPianosForQuery (const juce::String& query, int maximum) const
{
    return rankInstalledNordPianos (query, maximum, [] { return true; });
}

juce::Array<juce::File> VedizurProcessor::rankInstalledNordPianos (const juce::String& query, int maximum,
                                                                   const std::function<bool()>& keepGoing)
{
    using belvarion::nord::NordPaths;

    const auto candidates = NordPaths::findNordFilesInDirectories (NordPaths::searchDirectories(), "*.npno;*.NPNO", 3, 400);
    const auto q = prettyLabel (query).toLowerCase().trim();
    std::vector<std::pair<int, juce::File>> scored;

    for (const auto& file : candidates)
    {
        if (! keepGoing())
            break;

        const auto header = belvarion::nord::NpnoBank::inspectHeader (file);
        auto name = header.name;

        if (name.isEmpty())
        {
            name = file.getFileName();

            if (name.endsWithIgnoreCase (".npno"))
                name = name.dropLastCharacters (5);
        }

        scored.emplace_back (scoreNordPianoCandidate (q, name.toLowerCase(), header.typeCode, (int) header.sizeCode), file);
    }

    // Of equal ones, the first in path order comes first.
    std::stable_sort (scored.begin(), scored.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    juce::Array<juce::File> ranked;

    for (const auto& entry : scored)
        if (ranked.size() < maximum)
            ranked.add (entry.second);

    return ranked;
}

bool VedizurProcessor::redirectLegacyPianoLabel (int layer, const juce::String& label, const juce::String& library)
{
    // The picker's own labels ("__…") are never a sampled piano, whatever their words say.
    if (label.startsWith ("__") || ! looksLikeLegacyPiano (label, {}))
        return false;

    const auto piano = findBestNordPianoForQuery (label);

    if (! piano.existsAsFile())
        return false;

    // A Nord piano that does not load gives way to the catalogue's own timbre of the label, or waits for the
    // catalogue as the label would have.
    juce::WeakReference<VedizurProcessor> weak (this);

    return loadNordIntoLayer (layer, piano, {}, false, [weak, layer, label, library] (bool landed)
    {
        auto* engine = weak.get();

        if (landed || engine == nullptr)
            return;

        if (engine->entriesReady)
        {
            engine->loadLayerByLabelFromCatalogue (layer, label, library);
            return;
        }

        const juce::ScopedLock names (engine->namesLock);
        engine->pendingLoadLabel[(size_t) layer] = label;
        engine->pendingLoadLib[(size_t) layer] = library;
    });
}

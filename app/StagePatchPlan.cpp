#include "app/StagePatchPlan.h"

namespace belvarion::stage
{

namespace
{
    /** The index of the first entry of the category, −1 when it has none. */
    int firstOfCategory (const juce::Array<VedizurProcessor::TimbreEntry>& entries, const char* category)
    {
        for (int i = 0; i < entries.size(); ++i)
            if (entries.getReference (i).category == category && ! entries.getReference (i).files.isEmpty())
                return i;

        return -1;
    }

    PatchSource timbreSource (const juce::Array<VedizurProcessor::TimbreEntry>& entries, int index)
    {
        PatchSource s;

        if (index >= 0)
        {
            s.kind = PatchSource::Kind::timbre;
            s.entry = index;
            s.name = VedizurProcessor::prettyLabel (entries.getReference (index).name);
        }

        return s;
    }

    juce::String nordPianoDisplayName (const juce::File& file)
    {
        return file.getFileNameWithoutExtension();
    }
}

PatchOffer PatchPlan::offer() const
{
    PatchOffer o;
    o.catalogueLoading = catalogueLoading;

    for (size_t i = 0; i < sources.size(); ++i)
    {
        o.available[i] = sources[i].kind != PatchSource::Kind::none;
        o.soundName[i] = sources[i].name;
    }

    return o;
}

PatchPlan planPatch (const juce::File& nordPiano, const juce::Array<VedizurProcessor::TimbreEntry>& entries,
                     bool catalogueReady)
{
    static const juce::Array<VedizurProcessor::TimbreEntry> none;
    const auto& catalogue = catalogueReady ? entries : none;

    PatchPlan plan;
    plan.catalogueLoading = ! catalogueReady;

    auto& piano = plan.sources[(size_t) PatchInstrument::piano];
    plan.pianoTimbre = timbreSource (catalogue, firstOfCategory (catalogue, "PIANOS"));

    if (nordPiano.existsAsFile())
    {
        piano.kind = PatchSource::Kind::nordPiano;
        piano.nordFile = nordPiano;
        piano.name = nordPianoDisplayName (nordPiano);
    }
    else
    {
        piano = plan.pianoTimbre;
    }

    const int pad = firstOfCategory (catalogue, "PADS");
    plan.sources[(size_t) PatchInstrument::pad] = timbreSource (catalogue, pad >= 0 ? pad : firstOfCategory (catalogue, "AMBIENCIAS"));
    plan.sources[(size_t) PatchInstrument::strings] = timbreSource (catalogue, firstOfCategory (catalogue, "STRINGS"));

    auto& organ = plan.sources[(size_t) PatchInstrument::organ];
    organ.kind = PatchSource::Kind::organ;
    organ.name = VedizurProcessor::solmeaOrganName ((int) organ.organFamily);
    return plan;
}

PatchPlan planPatch (const VedizurProcessor& engine)
{
    return planPatch (engine.findBestNordPianoForQuery ({}), engine.entries, engine.entriesReady);
}

std::vector<PatchSource> emergencyPianoCandidates (const PatchPlan& plan)
{
    std::vector<PatchSource> candidates;

    for (const auto* source : { &plan.source (PatchInstrument::piano), &plan.pianoTimbre, &plan.source (PatchInstrument::organ) })
        if (source->kind != PatchSource::Kind::none
            && (candidates.empty() || candidates.back().kind != source->kind || candidates.back().entry != source->entry))
            candidates.push_back (*source);

    return candidates;
}

} // namespace belvarion::stage

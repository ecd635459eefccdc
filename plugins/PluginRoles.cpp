/*
 * Corrects the instrument flag of known plug-ins from their category text, and recognises system
 * Audio Units by identifier. The same identifier test serves to clean such units out of a stored
 * list of candidates, which is rewritten only when something was dropped.
 */
#include "plugins/PluginRoles.h"

namespace BelvarionPluginScan
{

bool categoriaDeclaraInstrumento (const juce::String& category)
{
    if (category.isEmpty())
        return false;

    juce::StringArray tokens;
    // "Fx|Synth" gives "Fx" and "Synth", and the second matches. Whole tokens are compared, so
    // "Synthetic" does not.
    tokens.addTokens (category, "|,;/", "\"'");

    for (auto token : tokens)
    {
        token = token.trim().toLowerCase();

        for (auto* word : { "instrument", "instruments", "synth", "synths", "sampler", "musicdevice", "music device", "vsti" })
            if (token == word)
                return true;
    }

    return false;
}

int normalizarPapeisDaListaConhecida (juce::KnownPluginList& list)
{
    int changed = 0;

    // getTypes returns a copy, so the list can be changed while this loop runs.
    for (auto description : list.getTypes())
    {
        if (description.isInstrument || ! categoriaDeclaraInstrumento (description.category))
            continue;

        // The old entry leaves before the corrected one is added, so the two never meet as
        // duplicates.
        list.removeType (description);
        description.isInstrument = true;
        list.addType (description);
        ++changed;
    }

    return changed;
}

bool ehAudioUnitDeSistema (const juce::String& identifier)
{
    if (! identifier.startsWithIgnoreCase ("AudioUnit:") || ! identifier.endsWithIgnoreCase (",appl"))
        return false;

    if (identifier.startsWithIgnoreCase ("AudioUnit:Mixers/") || identifier.startsWithIgnoreCase ("AudioUnit:Panners/"))
        return true;

    for (auto* code : { "augn,ttsp,", "augn,nrcv,", "augn,nsnd,", "augn,sspl,", "augn,afpl," })
        if (identifier.containsIgnoreCase (code))
            return true;

    return false;
}

bool escreverListaUtf16 (const juce::File& file, const juce::StringArray& lines)
{
    const auto text = lines.joinIntoString ("\n");
    return file.replaceWithText (text, true, true, "\r\n");
}

int removerAudioUnitsDeSistemaDoDeadMansPedal (const juce::File& file)
{
    if (! file.existsAsFile())
        return 0;

    juce::StringArray read;
    read.addLines (file.loadFileAsString());

    int total = 0;
    juce::StringArray kept;

    for (auto& line : read)
    {
        if (line.trim().isEmpty())
            continue;

        ++total;

        if (! ehAudioUnitDeSistema (line) && ! kept.contains (line))
            kept.add (line);
    }

    // Repeated lines count as removed too: five lines with one system unit and one repeat keep
    // three and return 2. Blank lines are not counted.
    const int removed = total - kept.size();

    if (removed == 0)
        return 0;

    return escreverListaUtf16 (file, kept) ? removed : -1;
}

} // namespace BelvarionPluginScan

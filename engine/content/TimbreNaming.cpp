// Turning the libraries' technical names into labels and categories, and the keyword tests that decide how the
// picker and the engine treat a timbre.

#include "engine/content/TimbreLibrary.h"

namespace
{
    // Both strings are stored as raw UTF-8 bytes, so turn them into text with
    // juce::String::fromUTF8; labels with accents would come out garbled otherwise.
    struct Label
    {
        const char* key;
        const char* label; // UTF-8
    };

    // Matched against the trimmed raw name, before cleanName runs, because cleaning would lose
    // these names. "FXLP4", "FX NS4" and "FXFC2" would all shrink to "FX", and "BELLP4" would lose
    // "LP4" and become "BEL", which no table knows.
    const Label exactLabels[] = {
        { "BELLP4", "Sinos 2" }, { "BELL FC", "Sinos" }, { "FXLP4", "Efeitos" }, { "FX NS4", "Efeitos 2" },
        { "FXFC2", "Efeitos 3" },
    };

    // Keys here are compared with the output of cleanName, so write them with spaces and without
    // the dropped suffixes. The whole text must match, so the order of entries does not matter. A
    // hex escape swallows any hex digit after it; split the literal if an accented letter is
    // followed by 0-9 or a-f.
    const Label renameLabels[] = {
        { "B3 Tavin Rotary", "\xc3\x93rg\xc3\xa3o Cl\xc3\xa1ssico Rotary" },
        { "B3 Tavin", "\xc3\x93rg\xc3\xa3o Cl\xc3\xa1ssico" },
        { "B3 Full Rotary", "\xc3\x93rg\xc3\xa3o Cheio Rotary" },
        { "B3 Full", "\xc3\x93rg\xc3\xa3o Cheio" },
        { "B3 Jazz Rotary", "\xc3\x93rg\xc3\xa3o Jazz Rotary" },
        { "B3 Jazz", "\xc3\x93rg\xc3\xa3o Jazz" },
        { "B3 Pop Rotary", "\xc3\x93rg\xc3\xa3o Pop Rotary" },
        { "B3 Pop", "\xc3\x93rg\xc3\xa3o Pop" },
        { "Farf Duo Rotary", "\xc3\x93rg\xc3\xa3o Combo Rotary" },
        { "Farf Duo", "\xc3\x93rg\xc3\xa3o Combo" },
        { "String Tavin", "Cordas Suaves" },
        { "EP Stockholm", "EP Vintage" },
        { "Tines MK I", "Tines Cl\xc3\xa1ssico" },
    };

    // Run-together names that title casing alone could not split: "PADMIX-LP4" is cleaned to
    // "PADMIX" and shown as "Pad Mix".
    const Label splitLabels[] = {
        { "PADMIX", "Pad Mix" }, { "PADDARK", "Pad Dark" }, { "PADVOX", "Pad Vox" }, { "SYNTHFULL", "Synth Full" },
        { "SYNTHPLAYER", "Synth Player" }, { "SYNTHSTRING", "Synth String" }, { "STHANALOG", "Synth Analog" },
        { "BELL", "Sinos" }, { "STRING", "Cordas" }, { "WARM", "Pad Quente" }, { "REV", "Reverso" },
        { "REV2", "Reverso 2" }, { "PLUCKED", "Dedilhado" }, { "PLUCKED2", "Dedilhado 2" },
    };

    // Tokens that prettyLabel writes in capitals wherever they stand as a whole word, so "soft ep"
    // becomes "Soft EP" and not "Soft Ep".
    const char* const capitalTokens[] = { "XL", "DX7", "CP70", "EP9", "B3", "MK1", "MK2", "TX", "JX", "II", "III",
                                          "IV", "EP", "FX", "AB", "FLP" };

    // The size is deduced from the array, so a table can grow without a count to update. The
    // result points into the static table, or is null when no key equals the whole text, ignoring
    // case.
    template <size_t N>
    const char* lookUp (const Label (&table)[N], const juce::String& text)
    {
        for (auto& l : table)
            if (text.equalsIgnoreCase (juce::String::fromUTF8 (l.key)))
                return l.label;

        return nullptr;
    }

    struct Rule
    {
        const char* word; // UTF-8, lower case
        const char* category;
        // True for words too short to be searched anywhere: "ep" inside "Deep Bass" must not make
        // it an electric piano.
        bool atStart;
    };

    // The first matching rule wins, so order is meaning. "Synth Pad" is filed under PADS because
    // "pad" stands before "synth", and "Electric Grand" under EP & TECLAS because "electric"
    // stands before "grand". Words must be lower case, since they are compared with a lowered
    // name.
    const Rule categoryRules[] = {
        { "ambien", "AMBIENCIAS", false }, { "atmo", "AMBIENCIAS", false },
        { "bell", "BELLS", false }, { "sino", "BELLS", false },
        { "organ", "ORGAOS", false }, { "orgao", "ORGAOS", false }, { "org\xc3\xa3o", "ORGAOS", false },
        { "\xc3\xb3rg\xc3\xa3o", "ORGAOS", false }, { "b3", "ORGAOS", false }, { "farf", "ORGAOS", false },
        { "pipe", "ORGAOS", false },
        { "string", "STRINGS", false }, { "corda", "STRINGS", false },
        { "pad", "PADS", false },
        { "lead", "LEADS & SYNTHS", false }, { "synth", "LEADS & SYNTHS", false },
        { "digital", "EP & TECLAS", false }, { "eletric", "EP & TECLAS", false }, { "electric", "EP & TECLAS", false },
        { "rhodes", "EP & TECLAS", false }, { "tines", "EP & TECLAS", false }, { "keys", "EP & TECLAS", false },
        { "ep", "EP & TECLAS", true },
        { "piano", "PIANOS", false }, { "grand", "PIANOS", false }, { "upright", "PIANOS", false },
    };

    // The comparison is case-sensitive, so callers pass lowered text and lower-case words.
    bool containsAny (const juce::String& text, std::initializer_list<const char*> words)
    {
        for (auto* w : words)
            if (text.contains (juce::String::fromUTF8 (w)))
                return true;

        return false;
    }

    juce::String titleCase (const juce::String& token)
    {
        return token.substring (0, 1).toUpperCase() + token.substring (1).toLowerCase();
    }

    bool isCapitalToken (const juce::String& token)
    {
        for (auto* t : capitalTokens)
            if (token.equalsIgnoreCase (t))
                return true;

        return false;
    }

    // Technical tokens and suffixes of the sample producers' names are dropped ("PADMIX-LP4", "BELLFC").
    juce::String cleanName (const juce::String& name)
    {
        // Underscores and hyphens count as spaces, so "BELL_FC" and "BELL-FC" split the same way.
        auto tokens = juce::StringArray::fromTokens (name.trim().replaceCharacter ('_', ' ').replaceCharacter ('-', ' '),
                                                     " ", "");
        tokens.removeEmptyStrings();

        // Runs from the end so that removing a token shifts only the ones already handled.
        for (int i = tokens.size(); --i >= 0;)
        {
            auto& t = tokens.getReference (i);
            const auto upper = t.toUpperCase();

            // Drops whole tokens only. "LP" must be followed by nothing but digits: "LP4" and
            // "LP12" go, while "LP" and "LPX" stay.
            if (upper == "FC" || upper == "NS4" || upper == "TC"
                || (upper.startsWith ("LP") && upper.length() > 2 && upper.substring (2).containsOnly ("0123456789")))
            {
                tokens.remove (i);
                continue;
            }

            // "LP4" has to be tried before "P4", or "PADLP4" would become "PADL" instead of "PAD".
            // The break below allows one suffix per token.
            for (auto* suffix : { "LP4", "P4", "FC2", "FC" })
            {
                const juce::String s (suffix);

                // At least two characters must remain: "FXLP4" becomes "FX", but "EP4" keeps its
                // "P4" because only "E" would be left.
                if (t.endsWithIgnoreCase (s) && t.length() >= s.length() + 2)
                {
                    t = t.dropLastCharacters (s.length());
                    break;
                }
            }
        }

        return tokens.joinIntoString (" ").trim();
    }
}

// Tries the raw name, then the cleaned name in two tables, and builds a label from the tokens only
// if all three miss. "synth_lead-LP4" is cleaned to "synth lead" and ends as "Synth Lead".
juce::String VedizurTimbreLibrary::prettyLabel (const juce::String& name)
{
    if (auto* label = lookUp (exactLabels, name.trim()))
        return juce::String::fromUTF8 (label);

    const auto cleaned = cleanName (name);

    if (auto* label = lookUp (renameLabels, cleaned))
        return juce::String::fromUTF8 (label);

    if (auto* label = lookUp (splitLabels, cleaned))
        return juce::String::fromUTF8 (label);

    auto tokens = juce::StringArray::fromTokens (cleaned, " ", "");
    tokens.removeEmptyStrings();

    // A name that uses both cases is taken as deliberately spelled and is changed less than one in
    // a single case.
    const bool mixed = cleaned != cleaned.toUpperCase() && cleaned != cleaned.toLowerCase();

    for (auto& t : tokens)
    {
        // The capital list goes first, or short tokens with a digit such as "b3" would fall to the
        // next branch, which leaves them as spelled.
        if (isCapitalToken (t))
            t = t.toUpperCase();
        else if (t.containsAnyOf ("0123456789") && t.length() < 4)
            continue;
        else if (mixed)
        {
            // In a mixed name only lower-case words of three letters or more are raised: "Bells of
            // north" becomes "Bells of North".
            if (t != t.toUpperCase() && t.length() >= 3 && t == t.toLowerCase())
                t = titleCase (t);
        }
        else if (t == t.toLowerCase() || t == t.toUpperCase())
            t = titleCase (t);
    }

    return tokens.joinIntoString (" ");
}

// Tests the rules in table order and returns an empty string when none fits, which callers treat
// as no category.
juce::String VedizurTimbreLibrary::categoryFromFolderName (const juce::String& name)
{
    const auto lower = name.toLowerCase();

    for (auto& rule : categoryRules)
    {
        const auto word = juce::String::fromUTF8 (rule.word);

        if (rule.atStart ? lower.startsWith (word) : lower.contains (word))
            return rule.category;
    }

    return {};
}

bool VedizurTimbreLibrary::looksLikeOrgan (const juce::String& name, const juce::String& category)
{
    // The category is searched too, so "ORGAOS" alone is enough. The words repeat those of the
    // ORGAOS rules in categoryRules; change both together, or a timbre could be filed as an organ
    // and not be treated as one here.
    return containsAny ((name + " " + category).toLowerCase(),
                        { "organ", "orgao", "org\xc3\xa3o", "\xc3\xb3rg\xc3\xa3o", "b3", "farf", "pipe" });
}

bool VedizurTimbreLibrary::looksLikeLegacyPiano (const juce::String& name, const juce::String& category)
{
    // A given category outranks the name; the name is consulted only when there is none.
    const auto c = category.isNotEmpty() ? category.trim() : categoryFromFolderName (name);

    // This comes before the organ and pad tests, so a timbre filed under PIANOS counts as a piano
    // even if its name contains "b3".
    if (c.equalsIgnoreCase ("PIANOS") || c.equalsIgnoreCase ("EP & TECLAS"))
        return true;

    const auto text = (name + " " + c).toLowerCase();

    if (looksLikeOrgan (name, c))
        return false;

    // The exclusions must precede the piano words, or "Piano Pad" would count as a piano.
    if (containsAny (text, { "pad", "ambien", "string", "violin", "cello", "bell", "lead", "brass" }))
        return false;

    // Reaches names the category rules do not know: "Wurli 200" has no category but is accepted
    // here.
    if (containsAny (text, { "piano", "grand", "upright", "rhodes", "wurli", "clavinet", "harpsi", "tines", "dyno",
                             "cp80", "cp-80", "mks-20", "mks20" }))
        return true;

    if (text.startsWith ("ep ") || text.startsWith ("ep1") || text.startsWith ("ep2"))
        return true;

    return text.endsWith (" ep");
}

bool VedizurTimbreLibrary::isSampleVedizuRelectableInPicker (const TimbreEntry& entry, bool hideLegacyPianos)
{
    const auto c = entry.category.isNotEmpty() ? entry.category : categoryFromFolderName (entry.name);

    // Organ samples are not offered: the built-in organ engine takes their place.
    if (looksLikeOrgan (entry.name, c))
        return false;

    // With hideLegacyPianos false, whatever passed the organ test is offered; with it true, pianos
    // and electric pianos drop out as well.
    return ! hideLegacyPianos || ! looksLikeLegacyPiano (entry.name, c);
}

juce::Colour VedizurTimbreLibrary::channelColour (int index)
{
    static constexpr juce::uint32 palette[] = { 0xff66818a, 0xff78678b, 0xffa38a54, 0xff557f76,
                                                0xff94643f, 0xff55728f, 0xff96643f };

    // Indices 0 to 6 pick from the palette, and anything else, negative included, gets the fixed
    // red. The bound 7 must follow the palette's size.
    return juce::Colour (index >= 0 && index < 7 ? palette[index] : 0xffd92b40);
}

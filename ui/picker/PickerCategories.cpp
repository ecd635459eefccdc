/*
 * Sorts instrument names into a small set of category keys and maps those keys to titles, filter
 * positions and a listing order. categoryFor goes by the name alone; nordEntryCategory looks at
 * the file extension and at words in the name and path, and turns to categoryFor when those do not
 * settle it. The keys are plain strings compared exactly, so a new or renamed key has to be
 * spelled alike in the rules, the titles, the filters and the order.
 */
#include "ui/picker/PickerCategories.h"

namespace belvarion::picker
{

namespace
{
    juce::String categoriesUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** True when the haystack holds any of the words. */
    bool categoryHaystackHasAny (const juce::String& haystack, std::initializer_list<const char*> words)
    {
        // The comparison is case-sensitive, so callers pass a lower-case haystack and the words
        // are written in lower case.
        for (auto* w : words)
            if (haystack.contains (w))
                return true;

        return false;
    }
}

juce::String categoryFor (const juce::String& name)
{
    const auto l = name.toLowerCase();

    // Order is the tie-break: ambience before bells, organs before strings, electric pianos before pianos.
    struct Rule { const char* word; bool prefix; const char* key; };
    // The first matching rule wins: "EP Strings" becomes STRINGS because that rule stands before
    // "ep". Only "ep" has to start the name, since it also occurs inside other words: "Deep Pad"
    // passes it by and ends in PADS.
    static const Rule rules[] {
        { "ambien", false, "AMBIENCIAS" }, { "bell", false, "BELLS" },
        { "b3", false, "ORGAOS" }, { "organ", false, "ORGAOS" }, { "pipe", false, "ORGAOS" }, { "farf", false, "ORGAOS" },
        { "string", false, "STRINGS" },
        { "ep", true, "EP & TECLAS" }, { "tines", false, "EP & TECLAS" }, { "keys", false, "EP & TECLAS" },
        { "piano", false, "PIANOS" }, { "grand", false, "PIANOS" }, { "upright", false, "PIANOS" },
        { "pad", false, "PADS" }, { "warm", false, "PADS" }, { "vox", false, "PADS" },
        { "lead", false, "LEADS & SYNTHS" }, { "saw", false, "LEADS & SYNTHS" }, { "sine", false, "LEADS & SYNTHS" },
        { "plucked", false, "LEADS & SYNTHS" }, { "synth", false, "LEADS & SYNTHS" }, { "analog", false, "LEADS & SYNTHS" },
    };

    for (auto& r : rules)
        if (r.prefix ? l.startsWith (r.word) : l.contains (r.word))
            return r.key;

    return "OUTROS";
}

juce::String nordEntryCategory (const juce::String& name, const juce::String& path, const juce::String& extension)
{
    // The path counts too, so a folder name can decide the category. The space keeps the end of
    // the name and the start of the path from forming a false word.
    const auto haystack = (name + " " + path).toLowerCase();
    const auto ext = extension.toLowerCase();

    if (ext == ".ns4o")
        return "ORGAOS";

    if (ext == ".npno" || ext == ".ns4n")
    {
        if (categoryHaystackHasAny (haystack, { "epiano", "electric", "rhodes", "wurli", "clav", "harpsi", "mk i", "mk ii",
                                                "mk v", "dx7", "digi", "mk80", "mks" }))
            return "EP & TECLAS";

        // Catches names such as "EP 1", which hold none of the words above. Any other result
        // becomes PIANOS, so these two extensions never reach the checks below.
        return categoryFor (name) == "EP & TECLAS" ? "EP & TECLAS" : "PIANOS";
    }

    // From here the words come before the extension, so a matching name is sorted even when its
    // extension is unknown. The order breaks ties: "String Organ" is STRINGS.
    if (categoryHaystackHasAny (haystack, { "str__", "string", "violin", "viola", "cello", "orchestr", "chamber", "quartet",
                                            "mellotron str" }))
        return "STRINGS";

    if (categoryHaystackHasAny (haystack, { "bell", "marimba", "vibe", "vibraphone", "celesta", "glock", "kalimba", "mallet",
                                            "chime", "music box" }))
        return "BELLS";

    if (categoryHaystackHasAny (haystack, { "organ", "b3", "farfisa", "vox", "pipe org", "drawbar" }))
        return "ORGAOS";

    if (categoryHaystackHasAny (haystack, { "brass", "trumpet", "trombone", "horn", "sax", "lead", "saw", "square", "arp",
                                            "pluck", "bass", "moog", "prophet", "oberheim" }))
        return "LEADS & SYNTHS";

    if (ext == ".nsmp" || ext == ".nsmp2" || ext == ".nsmp3" || ext == ".nsmp4" || ext == ".ns4y")
    {
        // Names without a keyword, and those that sound like pianos, are listed as pads here:
        // "Grand Wide" gives PIANOS first and then PADS.
        const auto key = categoryFor (name);
        return (key == "OUTROS" || key == "PIANOS") ? juce::String ("PADS") : key;
    }

    if (ext == ".ns4p" || ext == ".ns4l")
    {
        if (categoryHaystackHasAny (haystack, { "pad", "choir", "worship", "shimmer", "ambient", "atmos" }))
            return "PADS";

        // The space after "ep" also matches a name that ends in it, because a space joins the name
        // to the path.
        if (categoryHaystackHasAny (haystack, { "ep ", "rhodes", "wurli", "clav", "dx" }))
            return "EP & TECLAS";

        if (categoryHaystackHasAny (haystack, { "grand", "upright", "piano", "felt", "white", "royal" }))
            return "PIANOS";

        return categoryFor (name);
    }

    return "OUTROS";
}

juce::String categoryDisplayTitle (const juce::String& key)
{
    if (key == "PIANOS")         return categoriesUtf8 ("Piano ac\xc3\xbastico");
    if (key == "EP & TECLAS")    return "EP & Teclas";
    if (key == "ORGAOS")         return categoriesUtf8 ("\xc3\x93rg\xc3\xa3o");
    if (key == "PADS")           return categoriesUtf8 ("Pad atmosf\xc3\xa9rico");
    if (key == "AMBIENCIAS")     return categoriesUtf8 ("Ambi\xc3\xaancia");
    if (key == "BELLS")          return "Bell";
    if (key == "STRINGS")        return "Strings";
    if (key == "LEADS & SYNTHS") return "Lead / Synth";
    // OUTROS and PLUGINS have no title of their own and end here, as does an unknown key.
    return "Instrumento";
}

juce::String categoryCaptionTitle (const juce::String& key)
{
    if (key == "PIANOS") return "Piano";
    if (key == "PADS")   return "Pad";
    return categoryDisplayTitle (key);
}

juce::Colour kindColour (int glyphKind)
{
    switch (glyphKind)
    {
        case 1: case 9:  return juce::Colour (0xff66818au);
        case 2:          return juce::Colour (0xff94643fu);
        case 3:          return juce::Colour (0xff557f76u);
        case 4:          return juce::Colour (0xff55728fu);
        case 5: case 6:  return juce::Colour (0xff78678bu);
        case 7:          return juce::Colour (0xffa38a54u);
        case 10: case 11: return juce::Colour (0xff96643fu);
        // Kinds without a case, such as the 0 of the import commands, get this neutral grey.
        default:         return juce::Colour (0xffa3a1adu);
    }
}

int filterIndexForCategory (const juce::String& key)
{
    if (key == "PIANOS" || key == "EP & TECLAS") return 3;
    if (key == "ORGAOS") return 4;
    if (key == "PADS" || key == "AMBIENCIAS") return 5;
    if (key == "BELLS") return 6;
    if (key == "STRINGS") return 7;
    if (key == "LEADS & SYNTHS") return 8;
    if (key == "PLUGINS") return 9;
    // Keys without a filter of their own, OUTROS among them, give -1, so callers must test for it
    // before using the result as an index.
    return -1;
}

const juce::StringArray& categoryOrder()
{
    // appendSampleTimbreEntries walks this list, so a timbre gets a row just when its category is
    // in it. PLUGINS is absent because hosted instruments are appended in a separate step.
    static const juce::StringArray order { "PIANOS", "EP & TECLAS", "ORGAOS", "PADS", "AMBIENCIAS", "BELLS", "STRINGS",
                                           "LEADS & SYNTHS", "OUTROS" };
    return order;
}

} // namespace belvarion::picker

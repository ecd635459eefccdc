// Sound names as Nord libraries spell them, reduced to hashes, candidate stems and family keys.

#include "nord/library/NordSoundNames.h"

#include "nord/formats/NordFormat.h"

namespace belvarion::nord
{

namespace
{
    bool isNameDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

    juce::String underscoresAsSpaces (const juce::String& text) { return text.replaceCharacter ('_', ' '); }

    juce::String afterFirstDoubleUnderscore (const juce::String& text)
    {
        const auto at = text.indexOf ("__");
        return at >= 0 ? text.substring (at + 2) : text;
    }

    juce::String lastComponentOfPath (const juce::String& text)
    {
        const auto cut = juce::jmax (text.lastIndexOfChar ('/'), text.lastIndexOfChar ('\\'));
        return text.substring (cut + 1);
    }

    void addCandidateStem (juce::StringArray& list, const juce::String& value)
    {
        if (value.isNotEmpty() && ! list.contains (value))
            list.add (value);
    }
}

uint32_t nordSoundNameHash (const juce::String& text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*> (text.toRawUTF8());
    const auto length = text.getNumBytesAsUTF8();

    if (length == 0)
        return 0;

    constexpr uint32_t m = 0x5bd1e995u;
    auto h = (uint32_t) length;
    size_t i = 0;

    for (; i + 4 <= length; i += 4)
    {
        auto k = ((uint32_t) bytes[i] << 24) | ((uint32_t) bytes[i + 1] << 16) | ((uint32_t) bytes[i + 2] << 8) | (uint32_t) bytes[i + 3];
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = (h * m) ^ k;
    }

    switch (length - i)
    {
        case 3: h ^= (uint32_t) bytes[i + 2] << 16; [[fallthrough]];
        case 2: h ^= (uint32_t) bytes[i + 1] << 8; [[fallthrough]];
        case 1: h ^= (uint32_t) bytes[i]; h *= m; break;
        default: break;
    }

    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h == 0 ? 1u : h;
}

juce::String nordNameStem (const juce::String& name)
{
    const auto unified = name.replaceCharacter ('\\', '/');
    const auto last = nordDisplayStem (unified.substring (unified.lastIndexOfChar ('/') + 1));
    return afterFirstDoubleUnderscore (last).trim();
}

juce::String nordListName (const juce::String& path)
{
    return nordDisplayStem (path.substring (path.lastIndexOfChar ('/') + 1));
}

juce::String stripBrowserDuplicateSuffix (const juce::String& text)
{
    const auto s = text.trim();
    const int length = s.length();

    if (length < 2 || ! s.endsWithChar (')'))
        return s;

    int i = length - 2, digits = 0;

    while (i >= 0 && digits < 3 && isNameDigit (s[i]))
    {
        --i;
        ++digits;
    }

    if (digits == 0 || i < 0)
        return s;

    if (s[i] != '(' || i == 0 || (s[i - 1] != ' ' && s[i - 1] != '_'))
        return s;

    return s.substring (0, i - 1).trim();
}

juce::String collapseRepeatedSpaces (const juce::String& text)
{
    auto s = text.trim();

    while (s.contains ("  "))
        s = s.replace ("  ", " ");

    return s;
}

juce::String stripNordVersionSuffix (const juce::String& text)
{
    const auto s = text.trim();
    const int length = s.length();

    if (length == 0)
        return s;

    int trailing = 0;

    while (trailing < length && isNameDigit (s[length - 1 - trailing]))
        ++trailing;

    if (trailing == 0 || trailing == length)
        return s;

    const int dot = length - 1 - trailing;

    if (s[dot] != '.' || dot == 0)
        return s;

    int j = dot - 1, leading = 0;

    while (j >= 0 && isNameDigit (s[j]))
    {
        --j;
        ++leading;
    }

    if (leading == 0 || j < 0)
        return s;

    if (s[j] == 'v' || s[j] == 'V')
        --j;

    if (j < 0 || (s[j] != ' ' && s[j] != '_'))
        return s;

    return s.substring (0, j).trim();
}

juce::String stripNordEditionSuffix (const juce::String& text)
{
    auto s = stripBrowserDuplicateSuffix (text);
    s = collapseRepeatedSpaces (underscoresAsSpaces (stripNordVersionSuffix (s)));

    for (const auto* suffix : { " XL", " Lrg", " Med", " Sml", " Large", " Medium", " Small" })
        if (s.endsWithIgnoreCase (suffix))
            return stripNordVersionSuffix (s.dropLastCharacters ((int) std::strlen (suffix)).trim());

    return s;
}

juce::StringArray buildNordCandidateStems (const juce::String& pathOrName)
{
    const auto base = lastComponentOfPath (pathOrName);
    const auto raw = nordDisplayStem (base);
    const auto core = afterFirstDoubleUnderscore (raw).trim();
    const auto dup = stripBrowserDuplicateSuffix (core);
    const auto spaced = underscoresAsSpaces (core);
    const auto clean = collapseRepeatedSpaces (underscoresAsSpaces (dup));
    const auto dupNoVersion = stripNordVersionSuffix (dup);
    const auto cleanNoVersion = stripNordVersionSuffix (clean);
    const auto family = stripNordEditionSuffix (clean);

    juce::StringArray stems;
    addCandidateStem (stems, core);

    if (raw != core && raw.trim().isNotEmpty())
        addCandidateStem (stems, raw);

    for (const auto& value : { dup, spaced, clean, raw, underscoresAsSpaces (raw), dupNoVersion, cleanNoVersion, family })
        addCandidateStem (stems, value.trim());

    if (family.isNotEmpty())
    {
        for (const auto* word : { "XL", "Lrg", "Med", "Sml" })
        {
            const auto edition = family + " " + word;
            addCandidateStem (stems, edition);

            for (const auto* version : { "6.3", "6.2", "6.1", "6.0", "5.4", "5.3", "5.2", "5.0" })
                addCandidateStem (stems, edition + " " + version);
        }
    }

    return stems;
}

juce::String normalizeNordFamilyKey (const juce::String& pathOrName)
{
    auto s = pathOrName.replaceCharacter ('\\', '/');

    if (s.containsChar ('/'))
        s = s.substring (s.lastIndexOfChar ('/') + 1);

    s = nordDisplayStem (s).trim();

    if (s.contains ("__"))
        s = afterFirstDoubleUnderscore (s).trim();

    return stripNordEditionSuffix (stripBrowserDuplicateSuffix (s)).toLowerCase();
}

juce::String formatCatalogDisplayKey (const char* utf8Key)
{
    if (utf8Key == nullptr || *utf8Key == 0)
        return {};

    juce::StringArray tokens;
    tokens.addTokens (juce::String::fromUTF8 (utf8Key), " _", {});
    tokens.removeEmptyStrings();

    static const juce::StringArray capitalTokens { "3d", "xl", "mk", "dx", "dx7", "ep", "mks", "jd", "tx", "a200", "b3", "st", "br" };

    for (auto& token : tokens)
    {
        const auto lower = token.toLowerCase();

        if (capitalTokens.contains (lower) || lower.startsWith ("ep") || lower.startsWith ("mk") || lower.startsWith ("cp"))
            token = token.toUpperCase();
        else if (lower == "egrand")
            token = "EGrand";
        else
            token = token.substring (0, 1).toUpperCase() + token.substring (1);
    }

    return tokens.joinIntoString (" ");
}

int inferPianoBankFromPath (const juce::String& path)
{
    const auto p = path.toLowerCase();

    if (p.contains ("grand")) return 0;
    if (p.contains ("upright")) return 1;
    if (p.contains ("clav") || p.contains ("harpsi")) return 3;

    for (const auto* word : { "electric", "/ep", "epiano", "rhodes", "wurli", "dx7" })
        if (p.contains (word))
            return 2;

    if (p.contains ("digital")) return 4;
    if (p.contains ("layer") || p.contains ("misc")) return 5;
    return -1;
}

} // namespace belvarion::nord

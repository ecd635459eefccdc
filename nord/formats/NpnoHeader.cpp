/*
 * Turns the first bytes of a piano sample file into a summary that lists can show: name, model,
 * size word, category and version text. inspectHeader looks in a process-wide cache first; on a
 * miss it reads the head of the file and hands it to inspectHeaderFromBytes, which parses plain
 * memory and does no file access. Only valid summaries are cached. One mutex guards the cache for
 * all threads and is held for the map accesses, not during the file read.
 */
#include "nord/formats/NpnoBank.h"

#include "files/RegularFiles.h"
#include "nord/formats/NordBytes.h"

#include <cstring>
#include <map>
#include <mutex>

namespace belvarion::nord
{

namespace
{
    // Covers the furthest field the parser reads: with the tag at its last position, 128, the
    // stroke count ends at byte 128 + 1570 = 1698.
    constexpr size_t inspectionBytes = 2048;
    constexpr size_t inspectionCacheLimit = 4096;

    struct PianoModelName
    {
        const char* key;
        const char* display;
    };

    /** Model abbreviations as stored in name fields, and how lists show them. */
    constexpr PianoModelName pianoModelNames[] = {
        { "elecgrand", "Electric Grand" },
        { "closideal", "Close Ideal" },
        { "custommod", "Custom Mod" },
        { "long stri", "Long String" } };

    struct PianoCategory
    {
        const char* label;
        uint32_t code;
    };

    // A known type code decides alone; the family code is the fallback, and a pair unknown in both
    // ends as "Grand". Labels can share a code, as "Digital" and "Layer EP" share 5, so a label
    // cannot be recovered from its code.
    PianoCategory pianoCategoryOf (uint8_t typeCode, uint8_t familyCode) noexcept
    {
        switch (typeCode)
        {
            case 1:  return { "CP80", 2 };
            case 2:  return { "EPiano", 3 };
            case 3:  return { "Wurlitzer", 4 };
            case 4:  return { "Clavinet", 6 };
            case 5:  return { "Grand", 0 };
            case 6:  return { "Upright", 1 };
            case 7:  return { "Harpsichord", 6 };
            case 14: return { "Digital", 5 };
            case 15: return { "Layer EP", 5 };
            case 16: return { "Mallet", 7 };
            default: break;
        }

        switch (familyCode)
        {
            case 1:  return { "Upright", 1 };
            case 2:  return { "EPiano", 3 };
            case 3:  return { "Clavinet", 6 };
            case 4:  return { "Digital", 5 };
            case 5:  return { "Misc", 7 };
            default: return { "Grand", 0 };
        }
    }

    juce::StringArray piecesOf (const juce::String& text)
    {
        juce::StringArray pieces;
        pieces.addTokens (text, " \t", {});
        pieces.removeEmptyStrings();
        return pieces;
    }

    // Returns the table's spelling, not the caller's, because sizeCodeOf compares with exact case:
    // "lrg" comes back as "Lrg" and then maps to 3.
    juce::String sizeWordOf (const juce::String& word)
    {
        for (const auto* size : { "XL", "Lrg", "Med", "Sml" })
            if (word.equalsIgnoreCase (size))
                return size;

        return {};
    }

    uint32_t sizeCodeOf (const juce::String& size)
    {
        if (size == "XL") return 4;
        if (size == "Lrg") return 3;
        if (size == "Med") return 2;
        if (size == "Sml") return 1;
        return 0;
    }

    // Example: "custommod 1.5" loses the piece "1.5", leaves the key "custommod" and is shown as
    // "Custom Mod". Text that matches no row and no prefix comes back as it was, with single
    // spaces.
    juce::String modelOf (const juce::String& modelText)
    {
        auto pieces = piecesOf (modelText);

        // A trailing piece such as "1.5" is the sound's version, not part of the model.
        if (pieces.size() > 0)
        {
            const auto& last = pieces[pieces.size() - 1];

            if (last.length() > 2 && juce::CharacterFunctions::isDigit (last[0]) && last.containsChar ('.'))
                pieces.remove (pieces.size() - 1);
        }

        const auto key = collapseExtraSpaces (pieces.joinIntoString (" "));

        if (key.isEmpty())
            return {};

        const auto lower = key.toLowerCase();

        for (const auto& row : pianoModelNames)
            if (lower == row.key)
                return row.display;

        // The prefix is tested on the lower-case copy but the rest is cut from key, so the words
        // after it keep their own case.
        if (lower.startsWith ("mk1")) return "Rhodes Mk I" + key.substring (3);
        if (lower.startsWith ("mk2")) return "Rhodes Mk II" + key.substring (3);
        if (lower.startsWith ("mk5")) return "Rhodes Mk V" + key.substring (3);

        return key;
    }

    // Values from 1000 up are divided by 4 first: 2120 becomes 530 and reads "v5.3", while 605 is
    // taken as it is and reads "v6.05". A zero last digit is dropped. Anything outside 100 to 999
    // after that step gives an empty text, which the subtitle leaves out.
    juce::String versionTextOf (int version)
    {
        const auto v = version >= 1000 ? version / 4 : version;

        if (v < 100 || v > 999)
            return {};

        juce::String text ("v");
        text << (v / 100) << "." << ((v / 10) % 10);

        if (v % 10 != 0)
            text << (v % 10);

        return text;
    }

    struct InspectionCache
    {
        std::mutex cacheMutex;
        std::map<juce::String, NpnoHeaderSummary> headerCache;
    };

    // A function-local static is built once, on first use, even when several threads arrive
    // together.
    InspectionCache& inspectionCache()
    {
        static InspectionCache cache;
        return cache;
    }
}

juce::String collapseExtraSpaces (const juce::String& text)
{
    juce::StringArray pieces;
    pieces.addTokens (text.trim(), " \t\r\n", {});
    pieces.removeEmptyStrings();
    return pieces.joinIntoString (" ");
}

// Empty parts are skipped, so no separator is left dangling. The model is also dropped when it
// would repeat the category or already appears in the name.
juce::String NpnoHeaderSummary::buildStudioSubtitle() const
{
    juce::StringArray parts;

    if (category.isNotEmpty())
        parts.add (category);

    if (model.isNotEmpty() && ! model.equalsIgnoreCase (category) && ! name.containsIgnoreCase (model))
        parts.add (model);

    if (size.isNotEmpty())
        parts.add (size);

    if (versionText.isNotEmpty())
        parts.add (versionText);

    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

NpnoHeaderSummary NpnoBank::inspectHeaderFromBytes (const void* data, size_t size, const juce::String& sourceName)
{
    NpnoHeaderSummary s;
    const auto* bytes = static_cast<const uint8_t*> (data);

    if (bytes == nullptr || size < 192)
        return s;

    const auto header = parseCbinHeader (bytes, size);
    const auto tagOk = std::memcmp (header.typeTag, "npno", 4) == 0 || std::memcmp (header.typeTag, "NPNO", 4) == 0
                    || std::memcmp (header.typeTag, "npdl", 4) == 0 || std::memcmp (header.typeTag, "NPDL", 4) == 0;

    if (! header.valid || ! tagOk)
        return s;

    // Zero can stand for "not found" because the search starts at 16. The first match ends the
    // loop.
    size_t tagAt = 0;

    for (size_t at = 16; at <= 128 && tagAt == 0; ++at)
        if (at + 4 <= size && std::memcmp (bytes + at, "CNSP", 4) == 0)
            tagAt = at;

    // 128 bytes after the tag cover the type bytes and the text field, which ends at 28 + 96 =
    // 124.
    if (tagAt == 0 || size - tagAt < 128)
        return s;

    const auto* c = bytes + tagAt;
    s.valid = true;
    s.familyCode = bytes[12];
    s.typeCode = c[24];
    s.subtypeCode = c[26];
    s.version = header.version;
    s.identityHash = header.identityHash;

    // The counts lie far behind the text, so a shorter buffer still gives a valid summary and
    // leaves both at their defaults.
    if (size - tagAt >= 1570)
    {
        s.channels = bytes::be16 (c + 1566);
        s.strokeCount = bytes::be16 (c + 1568);
    }

    const auto text = nordTextFromBytes (c + 28, 96).trim();

    // Example: "Studio Grand1#Close Ideal Lrg" splits into a name and the edition "Close Ideal
    // Lrg". The steps below then make the name "Studio Grand 1", the size "Lrg" and the model text
    // "Close Ideal".
    if (const auto hash = text.indexOfChar ('#'); hash >= 0)
    {
        s.name = collapseExtraSpaces (text.substring (0, hash));
        s.edition = text.substring (hash + 1).trim();
    }
    else
    {
        s.name = collapseExtraSpaces (text);
    }

    if (s.name.isEmpty())
        s.name = collapseExtraSpaces (nordDisplayStem (sourceName));

    if (s.name.equalsIgnoreCase ("Studio Grand2"))
        s.name = "Studio Grand 2";
    else if (s.name.equalsIgnoreCase ("Studio Grand1"))
        s.name = "Studio Grand 1";
    else if (s.name.equalsIgnoreCase ("EP3 ShallowClose"))
        s.name = "EP3 Shallow Close";

    auto modelText = s.edition;
    const auto editionPieces = piecesOf (s.edition);

    if (editionPieces.size() > 0)
    {
        if (const auto word = sizeWordOf (editionPieces[editionPieces.size() - 1]); word.isNotEmpty())
        {
            s.size = word;
            auto rest = editionPieces;
            rest.remove (rest.size() - 1);
            modelText = rest.joinIntoString (" ");
        }
    }

    if (s.size.isEmpty())
    {
        // The added spaces let a size word match at either end of the file name, and only as a
        // whole word.
        const auto stem = " " + nordDisplayStem (sourceName).toLowerCase() + " ";

        if (stem.contains (" xl ")) s.size = "XL";
        else if (stem.contains (" lrg ")) s.size = "Lrg";
        else if (stem.contains (" med ")) s.size = "Med";
        else if (stem.contains (" sml ")) s.size = "Sml";
    }

    s.sizeCode = sizeCodeOf (s.size);
    s.model = modelOf (modelText);

    const auto category = pianoCategoryOf (s.typeCode, s.familyCode);
    s.category = category.label;
    s.categoryCode = category.code;
    s.versionText = versionTextOf (s.version);
    return s;
}

uint32_t npnoCategoryCodeOf (uint8_t typeCode, uint8_t familyCode) noexcept
{
    return pianoCategoryOf (typeCode, familyCode).code;
}

namespace
{
    // Size and modification time are part of the key, so a file that changes in either gets a new
    // entry instead of its old summary.
    juce::String inspectionKey (const juce::File& file)
    {
        return file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
             + juce::String (file.getLastModificationTime().toMilliseconds());
    }
}

// Never reads the file's contents. On a miss it returns false and leaves summary untouched.
bool NpnoBank::cachedHeader (const juce::File& file, NpnoHeaderSummary& summary)
{
    if (! file.existsAsFile())
        return false;

    const auto key = inspectionKey (file);
    auto& cache = inspectionCache();
    const std::lock_guard<std::mutex> lock (cache.cacheMutex);
    const auto it = cache.headerCache.find (key);

    if (it == cache.headerCache.end())
        return false;

    summary = it->second;
    return true;
}

NpnoHeaderSummary NpnoBank::inspectHeader (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto key = inspectionKey (file);
    auto& cache = inspectionCache();

    {
        // The lock ends with this block so that slow reads do not hold up other threads. Two
        // threads may then read the same file, and the later one overwrites an entry with the same
        // key.
        const std::lock_guard<std::mutex> lock (cache.cacheMutex);

        if (const auto it = cache.headerCache.find (key); it != cache.headerCache.end())
            return it->second;
    }

    uint8_t head[inspectionBytes] = {};
    int count = 0;

    // A file that cannot be opened or read leaves count at 0, which the parser answers with an
    // invalid summary.
    if (auto stream = belvarion::files::openRegularFile (file))
        count = juce::jmax (0, stream->read (head, (int) sizeof (head)));

    const auto summary = inspectHeaderFromBytes (head, (size_t) count, file.getFileName());

    if (summary.valid)
    {
        const std::lock_guard<std::mutex> lock (cache.cacheMutex);

        // The whole map is dropped rather than single entries. The test runs before the insert, so
        // the map can reach 4097 entries.
        if (cache.headerCache.size() > inspectionCacheLimit)
            cache.headerCache.clear();

        cache.headerCache[key] = summary;
    }

    return summary;
}

size_t NpnoBank::inspectionCacheSize()
{
    auto& cache = inspectionCache();
    const std::lock_guard<std::mutex> lock (cache.cacheMutex);
    return cache.headerCache.size();
}

} // namespace belvarion::nord

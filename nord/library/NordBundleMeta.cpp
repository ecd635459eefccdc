/*
 * Reads the XML description of a bundle into a flat list of entries and a few product and version
 * numbers. parseXml first parses the text under fixed limits, then decides from the root element
 * whether it is a bundle description, and only then fills the fields and walks the tree. The two
 * token functions are shared with that walk: one tells a number from a name, the other converts
 * it. Nothing is reported as an error; text that is refused gives a value whose `valid` stays
 * false.
 */
#include "nord/library/NordBundleMeta.h"

#include "files/BoundedXml.h"
#include "nord/library/NordSoundNames.h"

namespace belvarion::nord
{

namespace
{
    bool isHexDigitChar (juce::juce_wchar c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // Returns 0 when the name has no stem, which callers take as "no hash".
    uint32_t stemHashOf (const juce::String& name)
    {
        const auto stem = nordNameStem (name);
        return stem.isEmpty() ? 0u : nordSoundNameHash (stem);
    }

    // Walks the tree depth first, so a parent's entry comes before those of its children. The
    // element passed in is not recorded itself.
    void collectMetaEntries (const juce::XmlElement& element, std::vector<NordBundleMeta::Entry>& out)
    {
        for (const auto* child : element.getChildIterator())
        {
            NordBundleMeta::Entry e;

            // The first attribute with text wins: an element with both "path" and "file" is named
            // by "path".
            for (const auto* attribute : { "name", "path", "file" })
            {
                e.name = child->getStringAttribute (attribute);

                if (e.name.isNotEmpty())
                    break;
            }

            e.crc = NordBundleMeta::parseHexOrDecU32 (child->getStringAttribute ("crc"));
            e.hash = NordBundleMeta::parseHexOrDecU32 (child->getStringAttribute ("hash"));

            // An absent, unreadable or zero "hash" is replaced by one computed from the name.
            if (e.hash == 0 && e.name.isNotEmpty())
                e.hash = stemHashOf (e.name);

            // The count comes from the document, so it is capped; a negative one makes the loop
            // run zero times.
            const int count = juce::jmin (child->getIntAttribute ("depCnt", 0), 64);

            for (int k = 0; k < count; ++k)
            {
                const auto value = child->getStringAttribute ("dep" + juce::String (k)).trim();

                if (value.isEmpty())
                    continue;

                // "0", or digits that wrap to 0, cannot serve as a hash and are kept as a name
                // instead.
                if (NordBundleMeta::isNumericOrHexToken (value) && NordBundleMeta::parseHexOrDecU32 (value) != 0)
                {
                    e.depHashes.push_back (NordBundleMeta::parseHexOrDecU32 (value));
                }
                else
                {
                    // `depNames` and `depHashes` do not run in parallel: a number adds only a
                    // hash, a name adds itself and, if it has one, its hash.
                    e.depNames.add (value);

                    if (const auto h = stemHashOf (value); h != 0)
                        e.depHashes.push_back (h);
                }
            }

            // Elements that only group others carry none of these and are left out, yet their
            // children are still visited below.
            if (e.name.isNotEmpty() || e.crc != 0 || e.hash != 0 || ! e.depHashes.empty() || ! e.depNames.isEmpty())
            {
                e.tag = child->getTagName();
                out.push_back (std::move (e));
            }

            collectMetaEntries (*child, out);
        }
    }
}

// Hexadecimal needs its "0x" prefix: "0x1F" and "31" are tokens, while "1F" and "0x" alone are
// not.
bool NordBundleMeta::isNumericOrHexToken (const juce::String& text)
{
    const auto t = text.trim();

    if (t.isEmpty())
        return false;

    if (t.startsWithIgnoreCase ("0x"))
    {
        const auto digits = t.substring (2);

        if (digits.isEmpty())
            return false;

        for (const auto c : digits)
            if (! isHexDigitChar (c))
                return false;

        return true;
    }

    for (const auto c : t)
        if (c < '0' || c > '9')
            return false;

    return true;
}

// Returns 0 both for the number zero and for text that is no number. "0x1F" gives 1 × 16 + 15 =
// 31; "4294967297" wraps to 1.
uint32_t NordBundleMeta::parseHexOrDecU32 (const juce::String& text)
{
    const auto t = text.trim();

    if (! isNumericOrHexToken (t))
        return 0;

    uint32_t value = 0;

    // Wrapping arithmetic keeps the low 32 bits of any length of digits.
    if (t.startsWithIgnoreCase ("0x"))
        for (const auto c : t.substring (2))
            value = value * 16u + (uint32_t) juce::CharacterFunctions::getHexDigitValue (c);
    else
        for (const auto c : t)
            value = value * 10u + (uint32_t) (c - '0');

    return value;
}

NordBundleMeta NordBundleMeta::parseXml (const juce::String& text)
{
    NordBundleMeta meta;

    // Written by another program: it may declare a document type, and its nesting and element count are bounded
    // like every document the program reads (the framework's reader recurses once per level). The bounded reader
    // also refuses a text that is not valid UTF-8 and a malformed character reference, which would make the
    // framework's reader step past the end of the text.
    constexpr bounded::BoundedXmlLimits limits { maxTextBytes, 32, 65536, 1048576, (int) maxTextBytes, maxTextBytes, true };
    const auto root = bounded::parseBoundedXmlText (text, limits);

    if (root == nullptr)
        return meta;

    const auto tag = root->getTagName().toLowerCase();
    const bool accepted = tag == "backup" || tag == "bundle" || root->getIntAttribute ("product_id", -1) >= 0
                       || root->hasAttribute ("product");

    if (! accepted)
        return meta;

    meta.valid = true;
    meta.fileVersion = root->getIntAttribute ("file_version", root->getIntAttribute ("version", 1));
    meta.backupFormatVersion = root->getIntAttribute ("backup_format_version", root->getIntAttribute ("format_version", 1));
    // "product_id" wins over "product" when both are present; 46 is used when neither is.
    meta.productId = root->hasAttribute ("product_id") ? root->getIntAttribute ("product_id", 46) : root->getIntAttribute ("product", 46);
    meta.productVersion = root->getIntAttribute ("product_version", 0);
    meta.productBuild = root->getIntAttribute ("product_build", 0);
    meta.managerVersion = root->getIntAttribute ("manager_version", 0);
    meta.managerBuild = root->getIntAttribute ("manager_build", 0);
    collectMetaEntries (*root, meta.entries);
    return meta;
}

} // namespace belvarion::nord

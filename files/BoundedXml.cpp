#include "files/BoundedXml.h"
#include "files/RegularFiles.h"

#include <cctype>
#include <cstring>

namespace belvarion::bounded
{

bool loadBoundedFileData (const juce::File& file, juce::MemoryBlock& out, int64_t maxBytes)
{
    out.reset();
    return maxBytes >= 0 && belvarion::files::readRegularFile (file, maxBytes, out, belvarion::files::FinalLink::refuse);
}

//==============================================================================
namespace
{
    bool isStrictUtf8WithoutNul (const uint8_t* p, size_t size)
    {
        size_t i = 0;

        while (i < size)
        {
            const auto b = p[i];

            if (b == 0)
                return false;

            if (b < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            uint32_t value = 0, minimum = 0;

            if (b >= 0xc0 && b <= 0xdf)      { extra = 1; value = b & 0x1fu; minimum = 0x80; }
            else if (b >= 0xe0 && b <= 0xef) { extra = 2; value = b & 0x0fu; minimum = 0x800; }
            else if (b >= 0xf0 && b <= 0xf7) { extra = 3; value = b & 0x07u; minimum = 0x10000; }
            else return false;

            if (extra >= size - i)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto c = p[i + k];

                if (c < 0x80 || c > 0xbf)
                    return false;

                value = (value << 6) | (c & 0x3fu);
            }

            if (value < minimum || (value >= 0xd800 && value <= 0xdfff) || value > 0x10ffff)
                return false;

            i += extra + 1;
        }

        return true;
    }

    /** Position just after `closing` searched from `from`; npos when absent. */
    size_t findAfter (const uint8_t* p, size_t size, size_t from, const char* closing)
    {
        const auto len = std::strlen (closing);

        if (len == 0 || from > size || size - from < len)
            return std::string::npos;

        for (size_t i = from; i + len <= size; ++i)
            if (std::memcmp (p + i, closing, len) == 0)
                return i + len;

        return std::string::npos;
    }

    bool startsAt (const uint8_t* p, size_t size, size_t i, const char* text)
    {
        const auto len = std::strlen (text);
        return size - i >= len && std::memcmp (p + i, text, len) == 0;
    }

    // The white space the walk allows inside a tag. The framework skips more (vertical tab, form feed, other
    // alphabets' spaces, even comments): a tag holding any of those is refused rather than read differently.
    bool isSpace (uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // The ASCII characters of the framework's names. A byte of another alphabet is refused in a name: the
    // framework's test for those letters depends on the locale.
    bool isNameByte (uint8_t c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'
               || c == '.' || c == '-';
    }

    bool startsAtIgnoringCase (const uint8_t* p, size_t size, size_t i, const char* text)
    {
        const auto len = std::strlen (text);

        if (size - i < len)
            return false;

        for (size_t k = 0; k < len; ++k)
            if (std::tolower (p[i + k]) != text[k])
                return false;

        return true;
    }

    /** How many characters the framework's parser takes for the reference at `i` (an '&'), when that is plain to
        see; 0 for a form it would read past its end. It reads a named reference up to the next ';' wherever that
        is, and a numeric one for a fixed number of characters whatever they are (then one more): either can run
        over a closing quote or a tag, so only these pass: the predefined ones, a numeric one whose digits end in
        ';', "&#" before any other character (taken as those two), and, in a document without a document type
        (whose entities could be defined), a name ending in ';' (an unknown entity, kept as its name). */
    size_t referenceLength (const uint8_t* p, size_t size, size_t i, bool namedAllowed)
    {
        for (const char* name : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
            if (startsAtIgnoringCase (p, size, i, name))
                return std::strlen (name);

        if (i + 1 >= size)
            return 0;

        if (p[i + 1] == '#')
        {
            if (i + 2 >= size)
                return 0;

            const auto c = p[i + 2];
            const bool hex = c == 'x' || c == 'X';

            if (! hex && ! (c >= '0' && c <= '9'))
                return 2;

            const size_t firstDigit = i + (hex ? 3 : 2);
            const size_t maxDigits = hex ? 8 : 12;
            size_t k = firstDigit;

            for (; k < size && p[k] != ';'; ++k)
            {
                const auto d = p[k];
                const bool digit = (d >= '0' && d <= '9') || (hex && ((d >= 'a' && d <= 'f') || (d >= 'A' && d <= 'F')));

                if (! digit || k - firstDigit >= maxDigits)
                    return 0;
            }

            return k < size ? k + 1 - i : 0;
        }

        if (! namedAllowed || ! isNameByte (p[i + 1]))
            return 0;

        size_t k = i + 1;

        while (k < size && isNameByte (p[k]))
            ++k;

        return k < size && p[k] == ';' ? k + 1 - i : 0;
    }

    // The framework builds an attribute value by appending each reference and each stretch between two of them
    // to a string that measures itself at every append: its work is about the references times half the value's
    // length. A document may cost it this much in all (a second or two), however its values share it; a list of
    // thousands of lines in one value costs a small part of it.
    constexpr uint64_t maxAttributeReferenceWork = uint64_t (1) << 32;

    /** The position after the opening tag at `i` (a '<' followed by a name character), or npos when the tag is
        not of the strict form: `<name (name = "value" | name = 'value')* >` or the same ending in "/>". `work`
        gathers what its values cost the framework's parser. */
    size_t endOfOpeningTag (const uint8_t* p, size_t size, size_t i, bool& selfClosing, uint64_t& work, bool namedAllowed)
    {
        size_t j = i + 1;

        while (j < size && isNameByte (p[j]))
            ++j;

        for (;;)
        {
            while (j < size && isSpace (p[j]))
                ++j;

            if (j >= size)
                return std::string::npos;

            if (p[j] == '>')
            {
                selfClosing = false;
                return j + 1;
            }

            if (p[j] == '/')
            {
                if (j + 1 >= size || p[j + 1] != '>')
                    return std::string::npos;

                selfClosing = true;
                return j + 2;
            }

            if (! isNameByte (p[j]))
                return std::string::npos;

            while (j < size && isNameByte (p[j]))
                ++j;

            while (j < size && isSpace (p[j]))
                ++j;

            if (j >= size || p[j] != '=')
                return std::string::npos;

            ++j;

            while (j < size && isSpace (p[j]))
                ++j;

            if (j >= size || (p[j] != '"' && p[j] != '\''))
                return std::string::npos;

            const auto quote = p[j++];
            const auto valueStart = j;
            uint64_t references = 0;

            while (j < size && p[j] != quote)
            {
                if (p[j] == '&')
                {
                    const auto n = referenceLength (p, size, j, namedAllowed);

                    if (n == 0)
                        return std::string::npos;

                    j += n;
                    ++references;
                }
                else
                {
                    ++j;
                }
            }

            if (j >= size)
                return std::string::npos;

            work += references * (uint64_t) (j - valueStart) / 2;

            if (work > maxAttributeReferenceWork)
                return std::string::npos;

            ++j;
        }
    }

    /** The position after a document type declaration at `i`, counted the way the framework skips it (angle
        brackets balanced, quotes not looked at); npos when it never closes. */
    size_t endOfDoctype (const uint8_t* p, size_t size, size_t i)
    {
        int open = 1;

        for (size_t j = i + 9; j < size; ++j)
        {
            if (p[j] == '<')
                ++open;
            else if (p[j] == '>' && --open == 0)
                return j + 1;
        }

        return std::string::npos;
    }
}

bool bytesAreStrictUtf8 (const void* data, size_t size)
{
    return data != nullptr && isStrictUtf8WithoutNul (static_cast<const uint8_t*> (data), size);
}

bool xmlBytesPassSafetyScan (const void* data, size_t size, const BoundedXmlLimits& limits)
{
    if (data == nullptr || size < 1 || (int64_t) size > limits.maxBytes)
        return false;

    const auto* p = static_cast<const uint8_t*> (data);

    if (! isStrictUtf8WithoutNul (p, size))
        return false;

    int64_t elements = 0, depth = 0;
    uint64_t referenceWork = 0;
    bool doctypeSeen = false;
    size_t i = 0;

    while (i < size)
    {
        if (p[i] == '&')
        {
            const auto n = referenceLength (p, size, i, ! doctypeSeen);

            if (n == 0)
                return false;

            i += n;
            continue;
        }

        if (p[i] != '<')
        {
            ++i;
            continue;
        }

        if (i + 1 >= size)
            return false;

        size_t end = std::string::npos;

        if (startsAt (p, size, i, "<!--"))
            end = findAfter (p, size, i + 4, "-->");
        else if (startsAt (p, size, i, "<![CDATA["))
            end = findAfter (p, size, i + 9, "]]>");
        else if (p[i + 1] == '?')
            end = findAfter (p, size, i + 2, "?>");
        else if (startsAt (p, size, i, "<!DOCTYPE"))
        {
            if (! limits.doctypeAllowed || doctypeSeen || elements > 0)
                return false;

            doctypeSeen = true;
            end = endOfDoctype (p, size, i);
        }
        else if (p[i + 1] == '/')
        {
            // The framework ends a closing tag at its first '>', quotes or not.
            if (depth == 0)
                return false;

            end = findAfter (p, size, i + 2, ">");
            --depth;
        }
        else if (isNameByte (p[i + 1]))
        {
            bool selfClosing = false;
            end = endOfOpeningTag (p, size, i, selfClosing, referenceWork, ! doctypeSeen);

            if (end != std::string::npos)
            {
                if (elements >= limits.maxNodes || (! selfClosing && depth >= limits.maxDepth))
                    return false;

                ++elements;

                if (! selfClosing)
                    ++depth;
            }
        }

        if (end == std::string::npos)
            return false;

        i = end;
    }

    return elements >= 1 && depth == 0;
}

bool xmlTreePassesSafetyLimits (const juce::XmlElement& element, const BoundedXmlLimits& limits, int depth,
                                int* nodeCount, int* attributeCount)
{
    int localNodes = 0, localAttributes = 0;

    if (nodeCount == nullptr)
        nodeCount = &localNodes;

    if (attributeCount == nullptr)
        attributeCount = &localAttributes;

    if (depth > limits.maxDepth)
        return false;

    if (*nodeCount >= limits.maxNodes)
        return false;

    ++*nodeCount;

    if (element.isTextElement())
        return (int64_t) element.getText().getNumBytesAsUTF8() <= limits.maxTextBytes;

    if ((int64_t) element.getTagName().getNumBytesAsUTF8() > limits.maxNameOrValueBytes)
        return false;

    const auto attributes = element.getNumAttributes();

    if ((int64_t) *attributeCount + attributes > limits.maxAttributes)
        return false;

    *attributeCount += attributes;

    for (int a = 0; a < attributes; ++a)
        if ((int64_t) element.getAttributeName (a).getNumBytesAsUTF8() > limits.maxNameOrValueBytes
            || (int64_t) element.getAttributeValue (a).getNumBytesAsUTF8() > limits.maxNameOrValueBytes)
            return false;

    for (auto* child = element.getFirstChildElement(); child != nullptr; child = child->getNextElement())
        if (! xmlTreePassesSafetyLimits (*child, limits, depth + 1, nodeCount, attributeCount))
            return false;

    return true;
}

std::unique_ptr<juce::XmlElement> parseBoundedXmlData (const void* data, size_t size, const BoundedXmlLimits& limits)
{
    if (! xmlBytesPassSafetyScan (data, size, limits))
        return nullptr;

    try
    {
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
        juce::XmlDocument document (text);
        auto root = document.getDocumentElement();

        if (root == nullptr || ! xmlTreePassesSafetyLimits (*root, limits))
            return nullptr;

        return root;
    }
    catch (...)
    {
        return nullptr;
    }
}

std::unique_ptr<juce::XmlElement> parseBoundedXmlData (const juce::MemoryBlock& data, const BoundedXmlLimits& limits)
{
    return parseBoundedXmlData (data.getData(), data.getSize(), limits);
}

std::unique_ptr<juce::XmlElement> loadBoundedXmlFile (const juce::File& file, const BoundedXmlLimits& limits)
{
    juce::MemoryBlock data;

    if (! loadBoundedFileData (file, data, limits.maxBytes))
        return nullptr;

    return parseBoundedXmlData (data, limits);
}

bool serializedXmlPayloadFitsSafetyLimits (const juce::String& text, const BoundedXmlLimits& limits)
{
    const auto utf8 = text.toUTF8();
    const auto bytes = utf8.sizeInBytes() - 1;

    if (bytes < 1 || (int64_t) bytes > limits.maxBytes)
        return false;

    return parseBoundedXmlData (utf8.getAddress(), bytes, limits) != nullptr;
}

std::unique_ptr<juce::XmlElement> parseBoundedXmlText (const juce::String& text, const BoundedXmlLimits& limits)
{
    const auto utf8 = text.toUTF8();
    const auto bytes = utf8.sizeInBytes() - 1;

    if (! xmlBytesPassSafetyScan (utf8.getAddress(), bytes, limits))
        return nullptr;

    try
    {
        auto root = juce::XmlDocument (text).getDocumentElement();

        if (root == nullptr || ! xmlTreePassesSafetyLimits (*root, limits))
            return nullptr;

        return root;
    }
    catch (...)
    {
        return nullptr;
    }
}

bool textIsSafeForFrameworkXmlParser (const juce::String& text, const BoundedXmlLimits& limits)
{
    const auto utf8 = text.toUTF8();
    const auto bytes = utf8.sizeInBytes() - 1;
    const auto* p = utf8.getAddress();
    int opens = 0;
    bool declaration = false;

    for (size_t i = 0; i < bytes; ++i)
    {
        if (p[i] != '<')
            continue;

        ++opens;
        declaration = declaration || (i + 1 < bytes && p[i + 1] == '!');
    }

    // Each level of the parser's descent starts at a '<' of its own; without a declaration nothing else can add
    // one (no entity of a document type is ever defined).
    if (opens == 0 || (opens <= limits.maxDepth && ! declaration))
        return true;

    return xmlBytesPassSafetyScan (p, bytes, limits);
}

std::unique_ptr<juce::XmlElement> xmlValueOf (const juce::PropertySet& settings, juce::StringRef key,
                                              const BoundedXmlLimits& limits)
{
    const auto text = settings.getValue (key);

    if (text.isEmpty())
        return nullptr;

    return parseBoundedXmlText (text, limits);
}

std::unique_ptr<juce::XmlElement> readBinaryStateXml (const void* data, int sizeInBytes, const BoundedXmlLimits& limits)
{
    // The framework's magic number of its binary XML form.
    constexpr juce::uint32 magic = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || (int64_t) sizeInBytes - 8 > limits.maxBytes)
        return nullptr;

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return nullptr;

    const auto declared = (juce::int64) (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (declared <= 0)
        return nullptr;

    auto length = (size_t) std::min<juce::int64> (declared, sizeInBytes - 8);
    const auto* text = bytes + 8;

    // The writer ends the text with a terminating zero; the framework's reader stops there too.
    if (const auto* zero = static_cast<const char*> (std::memchr (text, 0, length)))
        length = (size_t) (zero - text);

    return parseBoundedXmlData (text, length, limits);
}

//==============================================================================
bool parseStrictInteger (const juce::String& text, int& out)
{
    auto p = text.toRawUTF8();
    bool negative = false;

    if (*p == '-')
    {
        negative = true;
        ++p;
    }

    int digits = 0;
    int64_t value = 0;

    for (; *p != 0; ++p)
    {
        if (*p < '0' || *p > '9' || ++digits > 10)
            return false;

        value = value * 10 + (*p - '0');
    }

    if (digits == 0)
        return false;

    if (negative)
        value = -value;

    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return false;

    out = (int) value;
    return true;
}

bool hasStrictIntegerAttribute (const juce::XmlElement& element, const juce::String& name)
{
    int ignored = 0;
    return element.hasAttribute (name) && parseStrictInteger (element.getStringAttribute (name), ignored);
}

int strictIntegerAttributeOr (const juce::XmlElement& element, const juce::String& name, int fallback)
{
    int value = 0;

    if (element.hasAttribute (name) && parseStrictInteger (element.getStringAttribute (name), value))
        return value;

    return fallback;
}

} // namespace belvarion::bounded

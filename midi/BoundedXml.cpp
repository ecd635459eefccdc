/*
 * Loads XML from a file or from memory under size, depth and count limits, giving back a whole
 * tree or nothing. File bytes are read in full first, then scanned without recursion, and only
 * then given to the framework's parser, whose tree is measured once more. The scan must come
 * before the parser, since it bounds the nesting the parser will meet. The integer helpers at the
 * end read attributes of such trees without accepting half-numeric text.
 */
#include "midi/BoundedXml.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BelvarionMidiMapping
{

namespace
{
    // Closes the descriptor on every early return. It must not be copied, or two owners would
    // close the same number.
    struct Fd
    {
        int fd = -1;
        ~Fd() { if (fd >= 0) ::close (fd); }
    };

    // A signal that interrupts the read is no failure, so the call is repeated. The result may
    // still be short, and 0 means end of file.
    ssize_t readRetrying (int fd, void* buffer, size_t size)
    {
        for (;;)
        {
            const auto n = ::read (fd, buffer, size);

            if (n >= 0 || errno != EINTR)
                return n;
        }
    }
}

// `out` is emptied first and filled only by the last step, so a failure never leaves partial data
// in it. An empty file succeeds with an empty block.
bool loadBoundedFileData (const juce::File& file, juce::MemoryBlock& out, int64_t maxBytes)
{
    out.reset();

    if (maxBytes < 0 || ! file.existsAsFile())
        return false;

    Fd f;
    // O_NOFOLLOW makes the open fail when the last component is a symbolic link; links among the
    // parent folders are still followed.
    f.fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);

    if (f.fd < 0)
        return false;

    struct stat before {};

    // Asked of the open descriptor, not the path, so the file checked is the file read. A size of
    // exactly maxBytes passes.
    if (::fstat (f.fd, &before) != 0 || ! S_ISREG (before.st_mode) || (int64_t) before.st_size > maxBytes)
        return false;

    const auto size = (size_t) before.st_size;
    juce::MemoryBlock data;

    if (size > 0)
        data.setSize (size, false);

    size_t done = 0;

    while (done < size)
    {
        const auto n = readRetrying (f.fd, static_cast<char*> (data.getData()) + done, size - done);

        // A 0 here means the file became shorter than the size taken above.
        if (n <= 0)
            return false;

        done += (size_t) n;
    }

    // One byte past the expected size must hit the end of the file; if a byte arrives, the file
    // has grown.
    char extra = 0;

    if (readRetrying (f.fd, &extra, 1) != 0)
        return false;

    struct stat after {};

    if (::fstat (f.fd, &after) != 0 || after.st_dev != before.st_dev || after.st_ino != before.st_ino
        || after.st_size != before.st_size)
        return false;

    if (::close (f.fd) != 0)
    {
        // Marked as closed even on failure, so that ~Fd does not close a number another thread may
        // have been given since.
        f.fd = -1;
        return false;
    }

    f.fd = -1;
    out.swapWith (data);
    return true;
}

//==============================================================================
namespace
{
    // A zero byte is refused because it would end the string early, and the parser would see less
    // than was scanned.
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

            // `minimum` is the smallest code point that needs this many bytes. C0 AF decodes to
            // 0x2f, below 0x80, so that overlong form is refused further down.
            if (b >= 0xc0 && b <= 0xdf)      { extra = 1; value = b & 0x1fu; minimum = 0x80; }
            else if (b >= 0xe0 && b <= 0xef) { extra = 2; value = b & 0x0fu; minimum = 0x800; }
            else if (b >= 0xf0 && b <= 0xf7) { extra = 3; value = b & 0x07u; minimum = 0x10000; }
            else return false;

            // `size - i` counts the lead byte too: a three-byte lead with two bytes left has extra
            // 2 >= 2 and is refused before reading past the end.
            if (extra >= size - i)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                const auto c = p[i + k];

                if (c < 0x80 || c > 0xbf)
                    return false;

                value = (value << 6) | (c & 0x3fu);
            }

            // ED A0 80 decodes to 0xd800, a surrogate, and F4 90 80 80 to 0x110000, past the last
            // code point; both are refused.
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

        // `from > size` is tested first, since the unsigned subtraction after it would wrap.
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

    bool isSpace (uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
}

// Walks the bytes once, counting tags and open levels in plain variables, so deep nesting costs no
// stack. Text between tags is skipped.
bool xmlBytesPassSafetyScan (const void* data, size_t size, const BoundedXmlLimits& limits)
{
    if (data == nullptr || size < 1 || (int64_t) size > limits.maxBytes)
        return false;

    const auto* p = static_cast<const uint8_t*> (data);

    if (! isStrictUtf8WithoutNul (p, size))
        return false;

    int64_t elements = 0, depth = 0;
    size_t i = 0;

    while (i < size)
    {
        if (p[i] != '<')
        {
            ++i;
            continue;
        }

        if (i + 1 >= size)
            return false;

        if (startsAt (p, size, i, "<!--"))
        {
            // The search starts after the opening's own dashes, so "<!-->" does not count as a
            // closed comment. Any '<' inside the comment is passed over.
            const auto end = findAfter (p, size, i + 4, "-->");

            if (end == std::string::npos)
                return false;

            i = end;
            continue;
        }

        if (startsAt (p, size, i, "<![CDATA["))
        {
            const auto end = findAfter (p, size, i + 9, "]]>");

            if (end == std::string::npos)
                return false;

            i = end;
            continue;
        }

        if (p[i + 1] == '?')
        {
            const auto end = findAfter (p, size, i + 2, "?>");

            if (end == std::string::npos)
                return false;

            i = end;
            continue;
        }

        // Comments and CDATA were taken above, so this is a DOCTYPE or another declaration: no
        // entity definitions reach the parser.
        if (p[i + 1] == '!')
            return false;

        const bool closing = p[i + 1] == '/';
        uint8_t quote = 0;
        size_t j = i + 1;
        bool closed = false;

        for (; j < size; ++j)
        {
            const auto c = p[j];

            // Inside quotes a '>' does not end the tag: <a b="x>y"> ends at its last character.
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;

                continue;
            }

            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '<')
                return false;
            else if (c == '>')
            {
                closed = true;
                break;
            }
        }

        if (! closed)
            return false;

        if (closing)
        {
            // Keeps the depth from going negative; otherwise "</a><a>" would balance out to 0.
            if (depth == 0)
                return false;

            --depth;
        }
        else
        {
            size_t k = j;

            // Steps back over spaces before the '>' to find a slash, stopping short of the '<'.
            while (k > i + 1 && isSpace (p[k - 1]))
                --k;

            const bool selfClosing = k > i + 1 && p[k - 1] == '/';

            if (elements >= limits.maxNodes)
                return false;

            // With maxDepth 2, <a><b><c/></b></a> passes, but an opening <c> at that place is
            // refused because depth is already 2.
            if (! selfClosing && depth >= limits.maxDepth)
                return false;

            ++elements;

            if (! selfClosing)
                ++depth;
        }

        i = j + 1;
    }

    return elements >= 1 && depth == 0;
}

// Measures what the scan does not: names, values, texts and the number of attributes. The two
// counters are shared through pointers down the recursion, so their limits hold for the whole
// tree, not for each branch.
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

    // Text nodes count here but not in the scan: <a>x</a> is one element there and two nodes here.
    if (*nodeCount >= limits.maxNodes)
        return false;

    ++*nodeCount;

    if (element.isTextElement())
        return (int64_t) element.getText().getNumBytesAsUTF8() <= limits.maxTextBytes;

    if ((int64_t) element.getTagName().getNumBytesAsUTF8() > limits.maxNameOrValueBytes)
        return false;

    const auto attributes = element.getNumAttributes();

    // Added in 64 bits, so the sum cannot overflow before it is compared.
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
        // The cast needs a maxBytes that fits an int; the scan has already held `size` to that
        // limit.
        const auto text = juce::String::fromUTF8 (static_cast<const char*> (data), (int) size);
        juce::XmlDocument document (text);
        auto root = document.getDocumentElement();

        if (root == nullptr || ! xmlTreePassesSafetyLimits (*root, limits))
            return nullptr;

        return root;
    }
    catch (...)
    {
        // An exception while parsing, such as failed allocation, becomes the same null as
        // malformed input.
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

// Runs the full parse and drops the tree, so text accepted here also loads again under the same
// limits.
bool serializedXmlPayloadFitsSafetyLimits (const juce::String& text, const BoundedXmlLimits& limits)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes includes the terminating zero, so an empty string comes to 0 and is refused.
    const auto bytes = utf8.sizeInBytes() - 1;

    if (bytes < 1 || (int64_t) bytes > limits.maxBytes)
        return false;

    return parseBoundedXmlData (utf8.getAddress(), bytes, limits) != nullptr;
}

//==============================================================================
bool parseStrictInteger (const juce::String& text, int& out)
{
    // Takes an optional minus and one to ten digits, nothing else: no plus sign, no spaces. `out`
    // changes only on success.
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
        // Ten digits at most keep the sum well inside 64 bits. Leading zeros count towards the
        // ten.
        if (*p < '0' || *p > '9' || ++digits > 10)
            return false;

        value = value * 10 + (*p - '0');
    }

    if (digits == 0)
        return false;

    if (negative)
        value = -value;

    // Checked after the sign is applied, so "-2147483648" passes while "2147483648" does not.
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

// Malformed text gives the fallback, not its leading digits: "12px" does not become 12. Where a
// fallback must be told from a real value, hasStrictIntegerAttribute answers that.
int strictIntegerAttributeOr (const juce::XmlElement& element, const juce::String& name, int fallback)
{
    int value = 0;

    if (element.hasAttribute (name) && parseStrictInteger (element.getStringAttribute (name), value))
        return value;

    return fallback;
}

} // namespace BelvarionMidiMapping

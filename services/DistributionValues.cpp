/*
 * Checks values that come from outside, parses JSON text strictly, and reads or replaces small
 * text files. JSON goes through parseJsonStrict, which runs JsonPreflight over the characters
 * first and the bounded parser second; the resulting tree is then queried with the member helpers
 * and readBoundedInteger. The number helpers write their output only on success, while
 * parseJsonStrict and readSmallTextFile clear theirs first, so a failure leaves no old value
 * behind. No function here keeps state between calls.
 */
#include "services/DistributionValues.h"
#include "services/DistributionConfig.h"
#include "files/BoundedJson.h"
#include "files/RegularFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <cwctype>
#include <set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace BelvarionServices
{

bool readBoundedInteger (const juce::var& value, juce::int64 maximum, juce::int64& out)
{
    // Integers are compared as integers, without passing through double, so large values keep
    // every digit. A boolean is neither an int nor a double here and falls through to false.
    if (value.isInt() || value.isInt64())
    {
        const auto v = (juce::int64) value;

        if (v < 0 || v > maximum)
            return false;

        out = v;
        return true;
    }

    if (value.isDouble())
    {
        const auto d = (double) value;

        // All of these tests must come before the cast, because converting a double outside the
        // integer's range is undefined. The finite test stops NaN and infinity, and floor catches
        // fractions: 2.5 floors to 2 and is refused, while 2.0 equals its floor and passes.
        if (! std::isfinite (d) || d < 0.0 || d > (double) maximum || std::floor (d) != d)
            return false;

        out = (juce::int64) d; // a negative zero lands here as 0
        return true;
    }

    return false;
}

// Slashes, spaces and percent signs are all refused, so when isSafeWebsiteUpdateUrl applies this
// test to the middle of a link, that part cannot add a path segment, a query or an escape.
bool isSafeUpdateVersionName (const juce::String& text)
{
    const auto length = text.length();

    if (length < 1 || length > 48)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                        || c == '_' || c == '+' || c == '-';

        if (! ok)
            return false;
    }

    return true;
}

bool isSafeUpdateMessage (const juce::String& text)
{
    // The limit counts characters, not UTF-8 bytes. Empty text passes, so a caller that needs some
    // text must test for that itself.
    if (text.length() > 640)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = (juce::uint32) *p;

        // Line breaks and tabs fall under the first test. The others cover DEL, the Arabic letter
        // mark, zero-width characters and direction marks, embeddings and overrides, the invisible
        // format characters that include the direction isolates, and the byte-order mark.
        if (c < 0x20 || c == 0x7f || c == 0x61c || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e)
            || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff)
            return false;
    }

    return true;
}

bool isSafeWebsiteUpdateUrl (const juce::String& text)
{
    const auto prefix = distributionBaseUrl() + "/app/android/Belvarion-";
    const juce::String suffix ("-signed.apk");

    if (! text.startsWith (prefix) || text.length() > 320 || ! text.endsWith (suffix))
        return false;

    if (text.containsAnyOf ("?#\r\n"))
        return false;

    // The prefix ends with a hyphen and the suffix begins with one, so a link ending in
    // "/Belvarion-signed.apk" satisfies both earlier tests while sharing that hyphen. It is one
    // character shorter than the two together and stops here, before substring is given an end
    // that lies before its start.
    if (text.length() < prefix.length() + suffix.length())
        return false;

    return isSafeUpdateVersionName (text.substring (prefix.length(), text.length() - suffix.length()));
}

bool isSafeAndroidUpdateUrl (const juce::String& text)
{
    return isSafeWebsiteUpdateUrl (text) || text == builtInStorePageLink;
}

// Dots and slashes are refused, so an accepted identifier can name a single folder and can never
// be "..", a hidden name or a path. readInstalledLibraryPack relies on this for folder names as
// well as ids.
bool isSafeIdentifier (const juce::String& text)
{
    const auto length = text.length();

    if (length < 1 || length > 64)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (! (std::iswalnum ((wint_t) c) || c == '_' || c == '-'))
            return false;
    }

    return true;
}

bool isHttpsUrl (const juce::String& text)
{
    return text.startsWithIgnoreCase ("https://") && juce::URL (text).isWellFormed();
}

bool isLowerHexDigest (const juce::String& text)
{
    // The length test is also what refuses empty text, which containsOnly alone would accept.
    // SHA-256 gives 32 bytes, hence 64 digits.
    return text.length() == 64 && text.containsOnly ("0123456789abcdef");
}

bool isHexDigest (const juce::String& text)
{
    return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF");
}

bool addWithin (juce::int64& total, juce::int64 add, juce::int64 limit)
{
    // Compares with limit - add because total + add could overflow before it was tested. With a
    // limit of 100 and a total of 90, adding 10 tests 90 > 90 and passes, while adding 11 tests 90
    // > 89 and is refused.
    if (add < 0 || total > limit - add)
        return false;

    total += add;
    return true;
}

juce::String sha256Hex (const void* data, size_t size)
{
    return juce::SHA256 (data, size).toHexString().toLowerCase();
}

juce::String sha256HexOfUtf8 (const juce::String& text)
{
    // The byte count leaves out the terminating zero, so the digest equals that of a file written
    // from the same text by replaceFileWithText.
    return sha256Hex (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

size_t utf8Size (const juce::String& text)
{
    return text.getNumBytesAsUTF8();
}

juce::String memberText (const juce::var& object, const char* name)
{
    if (auto* o = object.getDynamicObject())
    {
        const auto& v = o->getProperty (name);

        // A member set to JSON null parses to a void value and reads as empty, just like an absent
        // one. Numbers are turned into text, so 3 gives "3"; callers that need a real number use
        // readBoundedInteger.
        if (v.isVoid() || v.isUndefined())
            return {};

        return v.toString().trim();
    }

    return {};
}

bool hasMember (const juce::var& object, const char* name)
{
    if (auto* o = object.getDynamicObject())
    {
        if (! o->hasProperty (name))
            return false;

        const auto& v = o->getProperty (name);
        return ! (v.isVoid() || v.isUndefined());
    }

    return false;
}

bool isJsonObject (const juce::var& value)
{
    return value.getDynamicObject() != nullptr;
}

int memberCount (const juce::var& object)
{
    // Counts members set to null too, although hasMember answers false for them.
    if (auto* o = object.getDynamicObject())
        return o->getProperties().size();

    return 0;
}

namespace
{
    // Deeper than any document of the services, and shallow enough for any thread's stack.
    constexpr int maximumJsonDepth = 64;

    // A small scanner over the JSON text, run before the framework's parser. It stops at the first thing it does not
    // understand and leaves the syntax error to the parser, whose message then names it.
    class JsonPreflight
    {
    public:
        // Keeps only a pointer into the text's own storage, so the String must outlive the
        // scanner.
        explicit JsonPreflight (const juce::String& t) : p (t.getCharPointer()) {}

        juce::String problem; // set when the text is well formed enough to show one of the three faults

        // Scans one value from the start and ignores whatever follows it; trailing text is left to
        // the parser.
        void run()
        {
            skipSpace();
            value (0);
        }

    private:
        juce::String::CharPointerType p;
        // Ends the whole scan, with or without a fault. Each nested call returns once it is set,
        // and only a non-empty problem turns the stop into a refusal by the scanner.
        bool stop = false;

        void skipSpace()
        {
            while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
                ++p;
        }

        // Decodes the string instead of just skipping it, because object() compares keys by their
        // decoded text. On success p stands just after the closing quote; false means the string
        // is broken or cut off.
        bool readString (juce::String& out)
        {
            // at the opening quote
            const auto quote = *p;
            ++p;
            juce::MemoryOutputStream text;

            for (;;)
            {
                if (p.isEmpty())
                    return false;

                auto c = p.getAndAdvance();

                if (c == quote)
                    break;

                if (c == '\\')
                {
                    if (p.isEmpty())
                        return false;

                    c = p.getAndAdvance();

                    if (c == 'u')
                    {
                        juce::juce_wchar v = 0;

                        for (int i = 0; i < 4; ++i)
                        {
                            // At the end of the text a zero is passed in, which is no hex digit
                            // and gives a negative value, so p never moves past the terminator.
                            const auto d = juce::CharacterFunctions::getHexDigitValue (p.isEmpty() ? 0 : p.getAndAdvance());

                            if (d < 0)
                                return false;

                            v = (v << 4) + (juce::juce_wchar) d;
                        }

                        c = v;
                    }
                }

                if (c == 0)
                    return false;

                text.appendUTF8Char (c);
            }

            out = text.toUTF8();
            return true;
        }

        void value (int depth)
        {
            if (stop || p.isEmpty())
            {
                stop = true;
                return;
            }

            const auto c = *p;

            if (c == '{' || c == '[')
            {
                // The outermost container arrives with depth 0 and each level adds one, so 64
                // nested containers pass and the 65th arrives with depth 64 and is refused. The
                // test comes before the recursion, which keeps the scanner's own stack use bounded
                // too.
                if (depth >= maximumJsonDepth)
                {
                    problem = "estrutura aninhada demais";
                    stop = true;
                    return;
                }

                ++p;

                if (c == '{')
                    object (depth + 1);
                else
                    array (depth + 1);

                return;
            }

            if (c == '"' || c == '\'')
            {
                juce::String ignored;

                if (! readString (ignored))
                    stop = true;

                return;
            }

            if (c == '-' || (c >= '0' && c <= '9'))
            {
                if (c == '-')
                {
                    ++p;
                    skipSpace();
                }

                int digits = 0;
                bool fractional = false;

                while (! p.isEmpty())
                {
                    const auto d = *p;

                    if (d >= '0' && d <= '9')
                        ++digits;
                    else if (d == '.' || d == 'e' || d == 'E' || d == '+' || d == '-')
                        fractional = true;
                    else
                        break;

                    ++p;
                }

                // Eighteen digits always fit in 64 bits, whose signed maximum has nineteen. Every
                // longer integer literal is refused, even one that would fit, and leading zeros
                // count as digits. Literals with a point or an exponent are exempt, since they are
                // read as floating point.
                if (! fractional && digits > 18)
                {
                    problem = "numero inteiro grande demais";
                    stop = true;
                }

                return;
            }

            while (! p.isEmpty() && juce::CharacterFunctions::isLetter (*p))
                ++p;
        }

        void object (int depth)
        {
            // One set per object, so {"a":{"a":1}} passes, while {"a":1,"a":2} fails at the second
            // insert.
            std::set<juce::String> keys;

            for (;;)
            {
                skipSpace();

                if (p.isEmpty())
                {
                    stop = true;
                    return;
                }

                if (*p == '}')
                {
                    ++p;
                    return;
                }

                // Commas are skipped wherever they stand between members. The scanner does not
                // judge their placement; that is the parser's part.
                if (*p == ',')
                {
                    ++p;
                    continue;
                }

                if (*p != '"')
                {
                    stop = true;
                    return;
                }

                juce::String key;

                if (! readString (key))
                {
                    stop = true;
                    return;
                }

                if (! keys.insert (key).second)
                {
                    problem = "chave repetida \"" + key + "\"";
                    stop = true;
                    return;
                }

                skipSpace();

                if (p.isEmpty() || *p != ':')
                {
                    stop = true;
                    return;
                }

                ++p;
                skipSpace();
                value (depth);

                if (stop)
                    return;
            }
        }

        void array (int depth)
        {
            for (;;)
            {
                skipSpace();

                if (p.isEmpty())
                {
                    stop = true;
                    return;
                }

                if (*p == ']')
                {
                    ++p;
                    return;
                }

                if (*p == ',')
                {
                    ++p;
                    continue;
                }

                value (depth);

                if (stop)
                    return;
            }
        }
    };
}

juce::Result parseJsonStrict (const juce::String& text, juce::var& out)
{
    // Cleared before any check, so a caller that ignores the result finds a void value and not an
    // earlier document. The parsed tree is handed over only after both passes succeed.
    out = juce::var();
    JsonPreflight preflight (text);
    preflight.run();

    if (preflight.problem.isNotEmpty())
        return juce::Result::fail ("JSON invalido: " + preflight.problem);

    // Parsed by the reader every JSON text of the program passes, which bounds its depth first.
    juce::var parsed;
    const auto result = belvarion::bounded::parseBoundedJson (text, parsed, maximumJsonDepth);

    if (result.failed())
        return juce::Result::fail ("JSON invalido: " + result.getErrorMessage());

    out = parsed;
    return juce::Result::ok();
}

juce::String jsonQuote (const juce::String& text)
{
    juce::String out ("\"");

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\n': out << "\\n"; break;
            case '\r': out << "\\r"; break;
            case '\t': out << "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    out << juce::String::charToString (c);
        }
    }

    return out + "\"";
}

bool readSmallTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& out, bool allowEmpty)
{
    out.clear();

    if (! file.existsAsFile())
        return false;

    const auto size = file.getSize();

    // Refuses by the reported size before opening the file, so an oversized one is never loaded.
    if (size > maxBytes || (size < 1 && ! allowEmpty))
        return false;

    const auto in = belvarion::files::openRegularFile (file);

    if (in == nullptr)
        return false;

    juce::MemoryBlock block;

    // The size may have changed since it was read: never take more than the limit. A read that failed ends short.
    if (in->readIntoMemoryBlock (block, (ssize_t) maxBytes + 1) > (size_t) maxBytes || in->getPosition() != in->getTotalLength())
        return false;

    // Tested again on the bytes actually read, because the file may have been emptied after its
    // size was taken.
    if (block.getSize() == 0 && ! allowEmpty)
        return false;

    // The length is passed explicitly because the block carries no terminating zero.
    out = juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
    return true;
}

bool replaceFileWithText (const juce::File& file, const juce::String& text)
{
    if (file == juce::File() || file.isDirectory())
        return false;

    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        return false;

    // The temporary file sits in the target's own folder because rename is atomic only within one
    // file system. The random suffix keeps simultaneous writers apart, and O_EXCL makes open fail
    // on an existing name instead of overwriting that file.
    const auto temp = folder.getChildFile ("." + file.getFileName() + ".tmp-"
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    const auto* bytes = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    const int fd = ::open (temp.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

    if (fd < 0)
        return false;

    size_t done = 0;
    bool ok = true;

    // A single write may take fewer bytes than asked, so the loop continues from where it ended.
    // Empty text skips the loop and produces an empty file.
    while (done < size)
    {
        const auto n = ::write (fd, bytes + done, size - done);

        if (n <= 0)
        {
            ok = false;
            break;
        }

        done += (size_t) n;
    }

    // The content must reach the disk before the rename; otherwise a crash could leave the final
    // name pointing at incomplete data.
    ok = ok && ::fsync (fd) == 0;
    // close stands first in the expression so that it runs even after a failed write or sync;
    // swapping the operands would leak the descriptor.
    ok = (::close (fd) == 0) && ok;

    if (ok && ::rename (temp.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) == 0)
    {
        // The rename itself is made durable by syncing the folder.
        const int dir = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        // The new content is already in place by now, so failing to open or sync the folder does
        // not change the result.
        if (dir >= 0)
        {
            ::fsync (dir);
            ::close (dir);
        }

        return true;
    }

    // Reached when writing, syncing, closing or renaming failed. The target still has its old
    // content, and only the temporary file is removed.
    temp.deleteFile();
    return false;
}

juce::String currentTimeStampText()
{
    return juce::String (juce::Time::currentTimeMillis());
}

} // namespace BelvarionServices

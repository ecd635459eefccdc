/*
 * Reads size-limited JSON files and lists or searches folders in a repeatable order. Text has to
 * pass the digit check and the bounded parse before readJsonFile hands out a value, and the
 * converters at the end turn such values into ints or tell which kind of number they are. The
 * depth-first search builds on the sorted folder listing and on real paths, which it collects in a
 * set made anew for each search. The functions keep no state between calls.
 */
#include "engine/content/LibraryFiles.h"
#include "files/BoundedJson.h"
#include "files/RegularFiles.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace VedizurLibraryFiles
{

namespace
{
    constexpr int maximumJsonNesting = 64;

    // The framework's JSON parser accumulates integer digits without an overflow check: a file passes only when no
    // integer part of a number has more than 18 digits. (Its nesting is bounded by the shared JSON walk.)
    bool integersFitTheParser (const juce::String& text)
    {
        int digitRun = 0;
        juce::juce_wchar quote = 0;
        bool escaped = false, runIsIntegerPart = false;
        juce::juce_wchar before = 0, beforeThat = 0;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;

            if (quote == 0 && c >= '0' && c <= '9')
            {
                // The first digit decides for the whole run: in 1.25e-7 only the 1 is an integer
                // part, while 25 follows a point and 7 an exponent sign. A minus that does not
                // follow an e leaves the run an integer part.
                if (digitRun++ == 0)
                    runIsIntegerPart = ! (before == '.' || before == 'e' || before == 'E'
                                          || ((before == '+' || before == '-') && (beforeThat == 'e' || beforeThat == 'E')));

                // Eighteen digits fit in 64 bits whatever they are; nineteen may not.
                if (runIsIntegerPart && digitRun > 18)
                    return false;

                beforeThat = before;
                before = c;
                continue;
            }

            // Characters inside a string also come here, digits included, so a long number in
            // quotes is not refused.
            digitRun = 0;
            beforeThat = before;
            before = c;

            // Strings open with either quote, as the parser reads them.
            if (quote != 0)
            {
                // The character after a backslash is skipped, so an escaped quote does not end the
                // string.
                if (escaped)
                    escaped = false;
                else if (c == '\\')
                    escaped = true;
                else if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
        }

        return true;
    }

    juce::Array<juce::File> sortedByName (juce::Array<juce::File> files)
    {
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            const auto c = a.getFileName().compareNatural (b.getFileName(), false);
            // Names that differ only in case tie in the natural order; the plain comparison
            // settles them, as std::sort promises no order for ties.
            return c != 0 ? c < 0 : a.getFileName() < b.getFileName();
        });
        return files;
    }

    bool walk (const juce::File& folder, const std::function<bool (const juce::File&)>& matches,
               std::set<std::string>& visited, juce::File& found)
    {
        for (auto& sub : childFolders (folder))
        {
            // The match is tested before the visited set, so a link to a folder already entered
            // can still be the result.
            if (matches (sub))
            {
                found = sub;
                return true;
            }

            if (visited.insert (realPathOf (sub)).second && walk (sub, matches, visited, found))
                return true;
        }

        return false;
    }
}

bool readJsonFile (const juce::File& file, juce::int64 maximumBytes, juce::var& result)
{
    if (! file.existsAsFile())
        return false;

    const auto size = file.getSize();

    if (size < 1 || size > maximumBytes)
        return false;

    juce::MemoryBlock data;

    // The limit is given again because the file may have changed since its size was read.
    if (! belvarion::files::readRegularFile (file, maximumBytes, data))
        return false;

    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());

    juce::var parsed;

    // The digit check has to come first: text that fails it never reaches the parser.
    if (! integersFitTheParser (text) || belvarion::bounded::parseBoundedJson (text, parsed, maximumJsonNesting).failed())
        return false;

    // Assigned only on success; after a failure the caller's value is unchanged.
    result = parsed;
    return true;
}

std::string realPathOf (const juce::File& folder)
{
    // With a null buffer realpath allocates the text itself, and it has to be freed here.
    if (char* resolved = ::realpath (folder.getFullPathName().toRawUTF8(), nullptr))
    {
        std::string path (resolved);
        std::free (resolved);
        return path;
    }

    // A path that cannot be resolved stands for itself.
    return folder.getFullPathName().toStdString();
}

juce::Array<juce::File> childFolders (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    return sortedByName (folder.findChildFiles (juce::File::findDirectories, false, "*"));
}

juce::Array<juce::File> childFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    return sortedByName (folder.findChildFiles (juce::File::findFiles, false, "*"));
}

juce::File findSubfolderDepthFirst (const juce::File& folder, const std::function<bool (const juce::File&)>& matches)
{
    if (! folder.isDirectory())
        return {};

    // The starting folder counts as entered, so a link back to it is not walked again. It is not
    // itself tested for a match.
    std::set<std::string> visited { realPathOf (folder) };
    juce::File found;
    return walk (folder, matches, visited, found) ? found : juce::File();
}

int toIntLikeJson (const juce::var& value)
{
    if (value.isDouble())
    {
        const auto d = (double) value;

        if (std::isnan (d))
            return 0;

        // Limiting before the cast matters, since converting an out-of-range double to int is
        // undefined. 1e12 gives 2147483647 and −2.9 gives −2.
        return (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, std::trunc (d));
    }

    if (value.isInt64())
        return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, (juce::int64) value);

    if (value.isString())
    {
        // The text's leading integer, as the framework reads it, but saturated instead of overflowing.
        auto p = value.toString().getCharPointer();

        while (juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        juce::int64 v = 0;

        while (*p >= '0' && *p <= '9')
        {
            // Stopping at INT_MAX + 1 keeps the next multiplication within 64 bits and still lets
            // "-2147483648" come out exactly; without the minus the same digits end at INT_MAX.
            // Text with no leading digits gives 0.
            v = juce::jmin ((juce::int64) INT_MAX + 1, v * 10 + (juce::int64) (*p - '0'));
            ++p;
        }

        return (int) juce::jlimit ((juce::int64) INT_MIN, (juce::int64) INT_MAX, negative ? -v : v);
    }

    return (int) value;
}

bool isJsonInteger (const juce::var& value)
{
    return value.isInt() || value.isInt64();
}

bool isJsonNumber (const juce::var& value)
{
    // Booleans and numbers in quotes are not numbers here, nor are infinity and NaN.
    return isJsonInteger (value) || (value.isDouble() && std::isfinite ((double) value));
}

} // namespace VedizurLibraryFiles

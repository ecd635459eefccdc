/*
 * Walks JSON text once to measure its bracket nesting, and hands it to JUCE's parser only if the
 * limit holds. Excess depth and exceptions both come back as a failed juce::Result.
 */
#include "files/BoundedJson.h"

namespace belvarion::bounded
{

bool jsonNestsWithin (const juce::String& text, int maxDepth)
{
    // Kept at 0 or above, so a stray closing bracket earns no credit for later openings.
    int depth = 0;
    juce::juce_wchar quote = 0;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            if (c == '\\')
            {
                // The escaped character is the string's whatever it is; a text ending here ends the walk.
                if ((++p).isEmpty())
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }

            continue;
        }

        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '[' || c == '{')
        {
            // With maxDepth 1, "[[1]]" is refused at its second bracket.
            if (++depth > maxDepth)
                return false;
        }
        else if (c == ']' || c == '}')
            depth = juce::jmax (0, depth - 1);
    }

    return true;
}

juce::Result parseBoundedJson (const juce::String& text, juce::var& out, int maxDepth)
{
    // Cleared first, so a refusal for depth leaves no earlier value in out.
    out = juce::var();

    if (! jsonNestsWithin (text, maxDepth))
        return juce::Result::fail ("estrutura aninhada demais");

    try
    {
        return juce::JSON::parse (text, out);
    }
    catch (...)
    {
        out = juce::var();
        return juce::Result::fail ("falha interna ao ler");
    }
}

} // namespace belvarion::bounded

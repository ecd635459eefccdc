#include "ui/look/AlertTextFit.h"

#include <cmath>

namespace belvarion::alerttext
{

namespace
{
    float widthOf (const juce::Font& font, const juce::String& text) { return font.getStringWidthFloat (text); }

    /** Pieces of a word no wider than `maxWidth`: after slashes where one fits, otherwise at any character. */
    juce::StringArray splitLongWord (const juce::String& word, const juce::Font& font, int maxWidth)
    {
        juce::StringArray pieces;
        juce::String current;

        for (int i = 0; i < word.length(); ++i)
        {
            const auto next = current + word[i];

            if (current.isNotEmpty() && widthOf (font, next) > (float) maxWidth)
            {
                // Back to the last slash in the piece, when there is one past its start.
                const int slash = current.lastIndexOfChar ('/');

                if (slash > 0 && slash < current.length() - 1)
                {
                    pieces.add (current.substring (0, slash + 1));
                    current = current.substring (slash + 1) + word[i];
                }
                else
                {
                    pieces.add (current);
                    current = juce::String::charToString (word[i]);
                }
            }
            else
            {
                current = next;
            }
        }

        if (current.isNotEmpty())
            pieces.add (current);

        return pieces;
    }
}

int widestLineFor (int screenWidth, const juce::Font& font, const juce::String& message)
{
    // The framework's own sums: the width it lays the text out at, and the box, at most 70 % of the screen, that
    // must also hold the icon column (80) and the edges (40).
    const int boxLimit = (int) ((float) screenWidth * 0.7f);
    const auto spread = (int) std::sqrt (font.getHeight() * (float) font.getStringWidth (message));
    const int layoutWidth = juce::jmin (300 + spread * 2, boxLimit);

    if (layoutWidth + 80 + 40 <= boxLimit)
        return 0;

    return juce::jmax (120, layoutWidth / 2 - 4);
}

juce::String wrap (const juce::String& message, const juce::Font& font, int maxWidth)
{
    juce::StringArray out;

    for (const auto& paragraph : juce::StringArray::fromLines (message))
    {
        if (widthOf (font, paragraph) <= (float) maxWidth)
        {
            out.add (paragraph);
            continue;
        }

        juce::String line;

        for (const auto& word : juce::StringArray::fromTokens (paragraph, " ", {}))
        {
            const auto candidate = line.isEmpty() ? word : line + " " + word;

            if (widthOf (font, candidate) <= (float) maxWidth)
            {
                line = candidate;
                continue;
            }

            if (line.isNotEmpty())
                out.add (line);

            line = word;

            if (widthOf (font, word) > (float) maxWidth)
            {
                auto pieces = splitLongWord (word, font, maxWidth);
                line = pieces[pieces.size() - 1];
                pieces.remove (pieces.size() - 1);
                out.addArray (pieces);
            }
        }

        out.add (line);
    }

    return out.joinIntoString ("\n");
}

juce::String fitForScreen (const juce::String& message)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();

    if (display == nullptr)
        return message;

    const auto font = juce::LookAndFeel::getDefaultLookAndFeel().getAlertWindowMessageFont();
    const int widest = widestLineFor (display->userArea.getWidth(), font, message);
    return widest > 0 ? wrap (message, font, widest) : message;
}

} // namespace belvarion::alerttext

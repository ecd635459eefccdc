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

namespace
{
    // The framework's own numbers: the box is at most 70 % of the width it opens in, and it adds a column of 80
    // for an icon and 40 for the edges to the width of its text.
    constexpr float boxShare = 0.7f;
    constexpr int iconColumn = 80;
    constexpr int edges = 40;

    /** The widest word (between spaces and line breaks) of `text` in `font`. */
    float widestWord (const juce::Font& font, const juce::String& text)
    {
        float widest = 0.0f;

        for (const auto& line : juce::StringArray::fromLines (text))
            for (const auto& word : juce::StringArray::fromTokens (line, " ", {}))
                widest = juce::jmax (widest, widthOf (font, word));

        return widest;
    }

    /** How wide the box's text may be: the box is at most 70 % of the screen, and of the program's window, wide, and
        holds the icon column and the edges beside its text. */
    int textRoom (BoxRoom room, bool withIcon)
    {
        const int screenLimit = (int) ((float) room.screenWidth * boxShare);
        const int boxLimit = room.windowWidth > 0 ? juce::jmin (screenLimit, (int) ((float) room.windowWidth * boxShare)) : screenLimit;
        return boxLimit - (withIcon ? iconColumn : 0) - edges;
    }
}

int widestLineFor (BoxRoom room, const juce::Font& titleFont, const juce::Font& messageFont, const juce::String& title,
                   const juce::String& message, bool withIcon)
{
    // The width the framework lays the text out at comes from the screen alone; the box must also stay inside the
    // program's window.
    const int screenLimit = (int) ((float) room.screenWidth * boxShare);
    const int textLimit = textRoom (room, withIcon);
    const auto longest = juce::jmax (messageFont.getStringWidth (message), messageFont.getStringWidth (title));
    const auto spread = (int) std::sqrt (messageFont.getHeight() * (float) longest);
    const int layoutWidth = juce::jmin (300 + spread * 2, screenLimit);

    // A word wider than the framework's lines stands out of them whatever the box.
    const bool wordsFit = widestWord (messageFont, message) <= (float) layoutWidth && widestWord (titleFont, title) <= (float) layoutWidth;

    if (layoutWidth <= textLimit && wordsFit)
        return 0;

    return juce::jmax (120, juce::jmin (textLimit, layoutWidth / 2 - 4));
}

FittedText fit (BoxRoom room, const juce::Font& titleFont, const juce::Font& messageFont, const juce::String& title,
                const juce::String& message, bool withIcon)
{
    // The title is also the box's window name: it is broken only when it is wider than the box can be. A title
    // wider than the message's lines widens the box up to that, which still holds them.
    const int titleRoom = juce::jmax (120, textRoom (room, withIcon));
    FittedText out { titleFont.getStringWidthFloat (title) > (float) titleRoom ? wrap (title, titleFont, titleRoom) : title, message };
    int widest = widestLineFor (room, titleFont, messageFont, out.title, message, withIcon);

    // The framework measures the wrapped text again, and its line breaks may make it narrower: a few rounds settle it.
    for (int round = 0; round < 4 && widest > 0; ++round)
    {
        out.message = wrap (message, messageFont, widest);
        const int again = widestLineFor (room, titleFont, messageFont, out.title, out.message, withIcon);

        if (again == 0 || again >= widest)
            break;

        widest = again;
    }

    return out;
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

BoxRoom roomFor (const juce::Component* associated)
{
    // A box that belongs to no window is laid out against its screen alone (the window that happens to be active
    // may be a splash or another box).
    const auto* window = associated != nullptr ? associated->getTopLevelComponent() : nullptr;
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = window != nullptr && window->isOnDesktop() ? displays.getDisplayForRect (window->getScreenBounds())
                                                                     : displays.getPrimaryDisplay();
    BoxRoom room;

    if (display != nullptr)
        room.screenWidth = display->userArea.getWidth();

    if (window != nullptr && window->isOnDesktop())
        room.windowWidth = window->getWidth();

    return room;
}

} // namespace belvarion::alerttext

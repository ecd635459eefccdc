// The drawing of the program-memory panel: the card, the banner, the positions, the status line and the bank tabs.

#include "ui/nordeditor/programmemory/NordProgramMemoryPanel.h"

#include "nord/library/NordPaths.h"
#include "ui/look/RoroVazuRozUder.h"

namespace belvarion::nord
{

namespace
{
    // The literals in this file spell accented letters as UTF-8 byte escapes, so they are decoded
    // explicitly; juce::String's plain char constructor expects ASCII.
    juce::String paintUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Clamps before narrowing to uint8_t, because a value of -1 would otherwise wrap to 255. Bank
    // 9 is shown as bank 7, the last one.
    juce::String paintLocationOf (int bank, int slot)
    {
        return NordPaths::formatStage4Location ((uint8_t) juce::jlimit (0, 7, bank), (uint8_t) juce::jlimit (0, 63, slot));
    }

    // `one` is used for exactly 1, so 0 takes the plural. Both texts bring their own leading
    // blank.
    juce::String paintPlural (int count, const char* one, const char* many)
    {
        return juce::String (count) + paintUtf8 (count == 1 ? one : many);
    }

    // A stroke is centred on its path, so an inset of half the thickness keeps it inside `r`: a
    // 1.5 px line at inset 0.75 touches the edge without crossing it. The size stops at zero for
    // tiny rectangles.
    juce::Rectangle<float> paintInsetOutline (juce::Rectangle<float> r, float inset)
    {
        return { r.getX() + inset, r.getY() + inset, juce::jmax (0.0f, r.getWidth() - 2.0f * inset),
                 juce::jmax (0.0f, r.getHeight() - 2.0f * inset) };
    }

    juce::Font paintFont (float height, bool bold = false)
    {
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    }
}

// Draws from the rectangles that resized() stored, back to front. Pick mode and a running backup
// each return early, so whatever follows their branch is absent in that state.
void NordProgramMemoryPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.72f));

    const auto card = cardArea.toFloat();
    g.setColour (juce::Colour (0xff14141a));
    g.fillRoundedRectangle (card, 14.0f);
    g.setColour (juce::Colour (0xff2b2b36));
    g.drawRoundedRectangle (card.reduced (0.5f), 14.0f, 1.0f);

    g.setColour (juce::Colour (0xfff5f3f4));
    g.setFont (paintFont (22.0f, true));
    g.drawText (pickMode ? juce::String ("Gravar como (STORE AS)") : paintUtf8 ("Programas da mem\xc3\xb3ria"), titleArea,
                juce::Justification::bottomLeft, true);

    g.setColour (juce::Colour (0xffa3a1ad));
    g.setFont (paintFont (14.0f));

    // Pick mode shows the same grid but replaces the subtitle and the status line, and leaves out
    // the banner, the progress bar and the clash note.
    if (pickMode)
    {
        g.drawFittedText (paintUtf8 ("Escolha o banco e clique na posi\xc3\xa7\xc3\xa3o onde ") + pickName + " vai ser gravado",
                          subtitleArea, juce::Justification::topLeft, 1, 0.85f);

        for (int s = 0; s < 64; ++s)
            paintCell (g, s);

        g.setColour (juce::Colour (pickTarget >= 0 ? 0xfff5f3f4 : 0xffa3a1ad));
        g.setFont (paintFont (13.0f, pickTarget >= 0));
        g.drawFittedText (pickSentence(), statusArea, juce::Justification::centredLeft, 2, 0.85f);
        return;
    }

    g.drawFittedText (subtitleText(), subtitleArea, juce::Justification::topLeft, 1, 0.85f);

    // resized() empties this area when there is no clash, while a backup runs and in pick mode, so
    // its size alone decides whether the banner is drawn.
    if (bannerArea.getWidth() > 0 && bannerArea.getHeight() > 0)
    {
        const auto banner = bannerArea.toFloat();
        g.setColour (juce::Colour (0xff221b0d));
        g.fillRoundedRectangle (banner, 10.0f);
        g.setColour (juce::Colour (0xff5c4718));
        g.drawRoundedRectangle (banner.reduced (0.5f), 10.0f, 1.0f);

        // The text area runs from 16 px inside the banner to 12 px before the button, so it
        // depends on the button bounds set in resized(). The 20 by 18 px sign is centred in a
        // strip of at most 22 px.
        const int contentX = bannerArea.getX() + 16;
        const int contentW = juce::jmax (0, nextConflictButton.getX() - 12 - contentX);
        const int signW = juce::jmin (contentW, 22);
        const float L = (float) contentX + (float) (signW - 20) / 2.0f;
        const float T = banner.getY() + (banner.getHeight() - 18.0f) / 2.0f;

        juce::Path triangle;
        triangle.addTriangle (L + 10.0f, T, L + 20.0f, T + 18.0f, L, T + 18.0f);
        g.setColour (juce::Colour (0xfff4b73b));
        g.strokePath (triangle, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.drawLine (L + 10.0f, T + 6.0f, L + 10.0f, T + 12.0f, 1.8f);
        g.fillEllipse (L + 10.0f - 1.2f, T + 15.0f - 1.2f, 2.4f, 2.4f);

        // The gap shrinks first when space is short, so the sentence width reaches zero but never
        // goes negative.
        const int gap = juce::jmin (12, juce::jmax (0, contentW - signW));
        const juce::Rectangle<int> sentence (contentX + signW + gap, bannerArea.getY(),
                                             juce::jmax (0, contentW - signW - gap), bannerArea.getHeight());
        g.setColour (juce::Colour (0xffffd98a));
        g.setFont (paintFont (14.5f));
        g.drawFittedText (clashSentence(), sentence, juce::Justification::centredLeft, 2, 0.85f);
    }

    for (int s = 0; s < 64; ++s)
        paintCell (g, s);

    // A negative progress means that no job runs. The value is read once, so the bar and the
    // percentage agree within one repaint.
    if (backupProgress != nullptr)
        if (const double p = backupProgress(); p >= 0.0)
        {
            // The bar takes the lowest 8 px of the status area and the text gets the rest: in a 48
            // px strip, 40 px remain for the text.
            const int b = juce::jmin (statusArea.getHeight(), 8);
            const juce::Rectangle<float> bar ((float) statusArea.getX(), (float) (statusArea.getBottom() - b),
                                              (float) juce::jmax (statusArea.getWidth() - 8, 0), (float) b);
            g.setColour (juce::Colour (0xff1c1c24));
            g.fillRoundedRectangle (bar, 4.0f);
            g.setColour (juce::Colour (0xffd92b40));
            // The filled part is at least 8 px wide, twice the corner radius, so it keeps its
            // round shape at 0 %. On a 400 px bar, 0.5 fills 200 px and 0.0 still fills 8 px.
            g.fillRoundedRectangle (bar.withWidth (juce::jmax (bar.getWidth() * (float) juce::jmin (1.0, p), 8.0f)), 4.0f);

            g.setColour (juce::Colour (0xfff5f3f4));
            g.setFont (paintFont (13.5f, true));
            g.drawText (paintUtf8 ("Salvando backup\xe2\x80\xa6  ") + juce::String ((int) std::lround (p * 100.0)) + " %",
                        statusArea.withTrimmedBottom (b), juce::Justification::centredLeft, true);
            return;
        }

    // The colour follows the same precedence as statusText(): a selection hides the notice, so the
    // warning colour applies only when nothing is selected.
    g.setFont (paintFont (13.0f, ! selection.empty()));
    g.setColour (juce::Colour (! selection.empty() ? 0xfff5f3f4 : noticeIsWarning ? 0xfff4b73b : 0xffa3a1ad));
    g.drawFittedText (statusText(), statusArea, juce::Justification::centredLeft, 2, 0.85f);

    if (clashNoteArea.getWidth() > 0 && clashNoteArea.getHeight() > 0)
    {
        // Two lines share the height and meet near the middle: at 48 px the first ends at 24 and
        // the second begins at 26.
        const int half = clashNoteArea.getHeight() / 2;
        g.setColour (juce::Colour (0xfff4b73b));
        g.setFont (paintFont (14.0f, true));
        g.drawText ("Faltam " + paintPlural (clashCount, " posi\xc3\xa7\xc3\xa3o", " posi\xc3\xa7\xc3\xb5" "es"),
                    clashNoteArea.withHeight (half), juce::Justification::bottomRight, true);
        g.setColour (juce::Colour (0xffa3a1ad));
        g.setFont (paintFont (12.0f));
        g.drawText ("para liberar o salvar", clashNoteArea.withTrimmedTop (half + 2), juce::Justification::topRight, true);
    }
}

// Draws one position of the shown bank. An empty position is finished first; for the others, being
// marked outranks a clash, and a clash outranks the plain look.
void NordProgramMemoryPanel::paintCell (juce::Graphics& g, int slot) const
{
    const auto R = cellBounds (slot).toFloat();

    // cellBounds() gives zero-sized positions when the grid is too small, and those are skipped.
    if (R.isEmpty())
        return;

    const auto& here = cells[(size_t) currentBank][(size_t) slot];
    const auto location = paintLocationOf (currentBank, slot);
    const juce::Rectangle<float> textArea (R.getX() + 9.0f, R.getY() + 6.0f, juce::jmax (R.getWidth() - 18.0f, 0.0f),
                                           juce::jmax (R.getHeight() - 12.0f, 0.0f));
    const auto labelLine = textArea.withHeight (juce::jmin (textArea.getHeight(), 15.0f));
    const auto below = textArea.withTrimmedTop (labelLine.getHeight());
    // pickTarget holds bank * 64 + slot, so a target in bank 2, slot 5 is 133 and is not
    // highlighted at slot 5 of another bank.
    const bool isPickTarget = pickMode && pickTarget == currentBank * 64 + slot;

    // Two lines of names need 34 px below the label. At full panel height a position is 67 px
    // high, which leaves 67 - 12 - 15 = 40 px; with the banner shown it is 59 px high, which
    // leaves 32 px and a single smaller line.
    const auto drawNames = [&] (const juce::String& text)
    {
        const bool twoLines = below.getHeight() >= 34.0f;
        g.setColour (juce::Colour (0xfff5f3f4));
        g.setFont (paintFont (twoLines ? 13.5f : 12.0f));
        g.drawFittedText (text, below.toNearestInt(), juce::Justification::topLeft, twoLines ? 2 : 1, 0.85f);
    };

    // The fill covers the whole position while the outline is inset, so neighbouring positions
    // keep their 6 px gap clear.
    const auto box = [&] (juce::Colour fill, juce::Colour outline, float inset, float thickness)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (R, 8.0f);
        g.setColour (outline);
        g.drawRoundedRectangle (paintInsetOutline (R, inset), 8.0f, thickness);
    };

    if (here.empty())
    {
        // An empty target previews the name of the program about to be stored there; an occupied
        // target keeps showing its present programs.
        if (isPickTarget)
        {
            box (juce::Colour (0xff5a1420).withAlpha (0.7f), juce::Colour (0xffd92b40), 0.75f, 1.5f);
            g.setColour (juce::Colour (0xffffb3bd));
            g.setFont (paintFont (11.0f));
            g.drawText (location, labelLine, juce::Justification::centredLeft, true);
            drawNames (pickName);
            return;
        }

        box (juce::Colour (0xff0a0a0d).withAlpha (0.55f), juce::Colour (0xff22222b), 0.5f, 1.0f);
        g.setColour (juce::Colour (0xff7d7b88).withAlpha (0.55f));
        g.setFont (paintFont (11.0f));
        g.drawText (location, textArea, juce::Justification::topLeft, true);
        return;
    }

    const bool clash = here.size() >= 2;
    bool marked = isPickTarget;

    // One selected program is enough to mark the whole position.
    for (int i : here)
        marked = marked || selection.count (i) != 0;

    const bool hovered = hoverCell == slot;

    if (marked)
        box (juce::Colour (0xff5a1420).withAlpha (0.7f), juce::Colour (0xffd92b40), 0.75f, 1.5f);
    else if (clash)
        box (juce::Colour (hovered ? 0xff2d2412 : 0xff221b0d), juce::Colour (0xfff4b73b), 0.75f, 1.5f);
    else
        box (juce::Colour (hovered ? 0xff23232c : 0xff1c1c24), juce::Colour (0xff22222b), 0.75f, 1.0f);

    const auto labelColour = juce::Colour (marked ? 0xffffb3bd : clash ? 0xfff4b73b : 0xff7d7b88);
    g.setColour (labelColour);
    g.setFont (paintFont (11.0f, clash));
    g.drawText (location, labelLine, juce::Justification::centredLeft, true);

    juce::StringArray names;

    for (int i : here)
        names.add (programs[(size_t) i].name);

    // Uses the colour and the bold font still set from the location label, so it has to come
    // before drawNames(), which changes both.
    if (clash)
        g.drawText (juce::String ((int) here.size()) + " programas", labelLine, juce::Justification::centredRight, true);

    drawNames (names.joinIntoString (" / "));
}

void NordProgramMemoryPanel::BankTab::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    const float a = isEnabled() ? 1.0f : 0.5f;
    // Multiplying the alpha halves each colour's own opacity, which dims the whole tab evenly
    // while updateButtons() has it disabled.
    const auto fade = [a] (juce::uint32 argb) { return juce::Colour (argb).withMultipliedAlpha (a); };
    const bool on = getToggleState();
    const auto bounds = getLocalBounds().toFloat().reduced (0.5f);

    g.setColour (fade (on ? 0xff2a1219 : isHighlighted ? 0xff23232c : 0xff1c1c24));
    g.fillRoundedRectangle (bounds, 10.0f);
    g.setColour (fade (on ? 0xff5a2430 : clashCount > 0 ? 0xff5c4718 : 0xff2b2b36));
    g.drawRoundedRectangle (bounds, 10.0f, on ? 1.4f : 1.0f);

    if (hasKeyboardFocus (false))
        RoroVazuRozUder::drawFocusMark (g, getLocalBounds().toFloat(), 10.0f);

    // The letter takes up to 22 px, then a gap of up to 8 px, and the counts share what is left.
    // Each step is limited by the remaining width, so a very narrow tab gives an empty column.
    const auto inner = getLocalBounds().reduced (12, 6);
    const int letterW = juce::jmin (inner.getWidth(), 22);
    g.setColour (fade (on ? 0xffff8a98 : usedCount > 0 ? 0xfff5f3f4 : 0xff7d7b88));
    g.setFont (paintFont (22.0f, true));
    g.drawText (letter, inner.withWidth (letterW), juce::Justification::centredLeft, false);

    auto column = inner.withTrimmedLeft (letterW);
    column.removeFromLeft (juce::jmin (8, column.getWidth()));
    const int half = inner.getHeight() / 2;

    g.setColour (fade (0xffa3a1ad));
    g.setFont (paintFont (13.0f));
    // usedCount counts occupied positions, not programs: three programs on one position add 1.
    const auto first = usedCount > 0 ? juce::String (usedCount) + paintUtf8 (" posi\xc3\xa7\xc3\xb5" "es") : juce::String ("vazio");

    // Without repeats the single line is centred over the full height; otherwise the two counts
    // are split at the middle.
    if (clashCount == 0)
    {
        g.drawFittedText (first, column, juce::Justification::centredLeft, 1, 0.8f);
        return;
    }

    g.drawFittedText (first, column.withHeight (half), juce::Justification::bottomLeft, 1, 0.8f);
    g.setColour (fade (0xfff4b73b));
    g.setFont (paintFont (13.0f, true));
    g.drawFittedText (paintPlural (clashCount, " repetida", " repetidas"), column.withTrimmedTop (half + 1),
                      juce::Justification::topLeft, 1, 0.8f);
}

} // namespace belvarion::nord

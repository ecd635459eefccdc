// The picker's drawing: backdrop, panel, header, surfaces, rows in each state, the detail column and the filter
// buttons with their icons. Two looks: the desktop-controls look and the stage look.

#include "ui/picker/TimbrePicker.h"

#include "ui/look/RoroVazuRozUder.h"

namespace
{
    juce::String pickerPaintUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::Colour pickerGrey { 0xffa3a1adu };
    const juce::Colour pickerInk { 0xfff5f3f4u };
    const juce::Colour pickerRed { 0xffd92b40u };
    const juce::Colour pickerAccent { 0xffff5a6eu };
    const juce::Colour pickerGreen { 0xff3ddc84u };

    // Keeps the text on one line, squeezing it horizontally down to minimumScale before JUCE
    // shortens it with an ellipsis.
    void drawFittedSqueezed (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                             juce::Justification just, float minimumScale)
    {
        g.drawFittedText (text, area.toNearestInt(), just, 1, minimumScale);
    }

    /** The words of `text` on lines no wider than `width` in `font`, broken at its spaces; a word wider than a line
        (a list of file types) is broken after a slash, or where it must. */
    juce::StringArray pickerLines (const juce::String& text, const juce::Font& font, float width)
    {
        juce::StringArray lines;
        juce::String line;

        const auto fits = [&font, width] (const juce::String& t) { return font.getStringWidthFloat (t) <= width; };

        // Words are taken greedily: each joins the current line while the result still fits. Empty
        // text has no words and so gives no lines.
        for (auto word : juce::StringArray::fromTokens (text, " ", {}))
        {
            const auto candidate = line.isEmpty() ? word : line + " " + word;

            if (fits (candidate))
            {
                line = candidate;
                continue;
            }

            // The word does not fit behind what is already there, so that line is finished and the
            // word is tried on a line of its own.
            if (line.isNotEmpty())
                lines.add (line);

            line.clear();

            while (! fits (word))
            {
                int cut = word.length() - 1;

                // Shortens the piece one character at a time until it fits the width.
                while (cut > 1 && ! fits (word.substring (0, cut)))
                    --cut;

                // Back to the last slash inside the piece, when there is one.
                const int slash = word.substring (0, cut).lastIndexOfChar ('/');

                // "WAV/AIFF/FLAC" with room for ten characters is first cut to "WAV/AIFF/F"; the
                // last slash is at 8, so the piece becomes "WAV/AIFF/" and "FLAC" remains. A slash
                // at the very start is ignored, as it would leave a line holding nothing else.
                if (slash > 0)
                    cut = slash + 1;

                lines.add (word.substring (0, cut));
                word = word.substring (cut);
            }

            // What is left of the word opens the next line, so the following words can still join
            // it.
            line = word;
        }

        if (line.isNotEmpty())
            lines.add (line);

        return lines;
    }

    /** An entry row's text lines, title first, how many of them are the title's, and whether they all fit the row. */
    struct PickerRowText
    {
        std::vector<belvarion::DrawnValue> lines;
        int titleLines = 0;
        bool fits = true;
    };

    /** The right-hand side's "Importar" or "Instalado" state, drawn at the right of its box, which ends 44 pixels
        from the row's right edge. */
    constexpr int rowStateRight = 44;
    // Shared by layRowText(), which reserves the space, and paintItemRow(), which draws the text,
    // so that the two measure alike.
    juce::Font rowStateFont() { return juce::Font (10.5f); }

    // The single source of a row's text layout, in the row's own coordinates. paintItemRow() draws
    // from it, rowTextLines() returns its lines and rowHeightFor() reads its fits flag. The tile
    // and right-hand measures used here must match those in paintItemRow().
    PickerRowText layRowText (const TimbrePicker::Row& r, int w, int h, bool selected)
    {
        // The column between the tile and the right-hand side: the state and the star, the download pill, or, for a
        // command, its "Importar" alone.
        const int s = std::min (h - 14, 56);
        // For an installed entry: the state text has an 80 px box ending 44 px from the right
        // edge, 124 px in all, which leaves 4 px between it and the title.
        int reserve = 128;

        // The pill is drawn 16 px wider than its text and ends 10 px from the edge, so the text's
        // width plus 28 clears it by about 2 px. A remote entry with no action text has no pill
        // and keeps only a margin.
        if (r.remote)
            reserve = r.actionText.isNotEmpty()
                          ? std::max (88, (int) RoroVazuRozUder::stageLabel (9.0f).getStringWidthFloat (r.actionText) + 28)
                          : 12;
        else if (r.importAction)
            reserve = rowStateRight + (int) std::ceil (rowStateFont().getStringWidthFloat ("Importar")) + 8;

        // The tile begins at 12 and is s wide, so the text starts 10 px after it. For w = 600 and
        // h = 56, s is 42, x is 64 and the width is 408, ending at 472, just where the 128
        // reserved pixels begin.
        const float x = (float) (s + 22);
        const float width = (float) std::max (40, w - (s + 12) - reserve - 10);
        PickerRowText out;

        // Stacks the title lines and then the subtitle lines, centred vertically in the row. It
        // appends to out.lines, so out must be empty when it is called.
        const auto stack = [&] (const juce::StringArray& title, const juce::Font& titleFont, float titleStep,
                                const juce::StringArray& subtitle, const juce::Font& subtitleFont, float subtitleStep)
        {
            const float gap = subtitle.isEmpty() ? 0.0f : 2.0f;
            const float needed = (float) title.size() * titleStep + gap + (float) subtitle.size() * subtitleStep;
            // Two title lines of 17, the gap of 2 and one subtitle line of 15 need 51 px; in a row
            // of 56 they start at 3. They still fit, as the limit is the row's height less 4, here
            // 52. Text taller than the row starts at 0 instead of above it.
            float y = std::max (0.0f, std::round (((float) h - needed) / 2.0f));

            for (const auto& line : title)
            {
                out.lines.push_back ({ line, titleFont, { x, y, width, titleStep } });
                y += titleStep;
            }

            y += gap;

            for (const auto& line : subtitle)
            {
                out.lines.push_back ({ line, subtitleFont, { x, y, width, subtitleStep } });
                y += subtitleStep;
            }

            out.titleLines = title.size();
            out.fits = needed <= (float) h - 4.0f;
        };

        if (h >= 50 && r.subtitle.isNotEmpty())
        {
            // One line each, as most entries are; else broken onto more lines, a step smaller when the row cannot
            // hold them at the full size.
            struct Faces { juce::Font title, subtitle; float titleStep, subtitleStep; };
            const Faces faces[] = { { juce::Font (15.0f, juce::Font::bold), juce::Font (12.0f), 17.0f, 15.0f },
                                    { juce::Font (13.5f, juce::Font::bold), juce::Font (11.0f), 15.0f, 13.0f } };

            for (const auto& f : faces)
            {
                const auto title = pickerLines (r.title, f.title, width);
                const auto subtitle = pickerLines (r.subtitle, f.subtitle, width);

                // The usual case uses fixed boxes rather than stack(): in a row of 56 the title
                // lies at 6 to 30 and the subtitle at 32 to 50. fits keeps its default of true.
                if (title.size() == 1 && subtitle.size() == 1)
                {
                    const float top = (float) ((h - 44) / 2);
                    out.lines.push_back ({ r.title, f.title, { x, top, width, 24.0f } });
                    out.lines.push_back ({ r.subtitle, f.subtitle, { x, top + 26.0f, width, 18.0f } });
                    out.titleLines = 1;
                    return out;
                }

                stack (title, f.title, f.titleStep, subtitle, f.subtitle, f.subtitleStep);

                if (out.fits)
                    return out;

                // Drops the lines of the failed attempt, since the next stack() would otherwise
                // add to them.
                out = {};
            }

            // Neither size fits. The smaller one is used all the same and fits stays false, which
            // is the signal for rowHeightFor() to try a taller row.
            const auto& smallest = faces[1];
            stack (pickerLines (r.title, smallest.title, width), smallest.title, smallest.titleStep,
                   pickerLines (r.subtitle, smallest.subtitle, width), smallest.subtitle, smallest.subtitleStep);
            return out;
        }

        // A title alone is bold while selected. Bold text is wider, so the same title may need
        // more lines once its row is selected.
        const juce::Font font (14.5f, selected ? juce::Font::bold : juce::Font::plain);
        const auto lines = pickerLines (r.title, font, width);
        // A single line gets a box 4 px shorter than the row and is centred in it by the drawing
        // code; several lines are stacked 17 px apart.
        stack (lines, font, lines.size() > 1 ? 17.0f : (float) h - 4.0f, {}, font, 0.0f);
        return out;
    }

    juce::Path pickerStarPath (juce::Point<float> centre, float outer, float inner)
    {
        juce::Path star;
        // JUCE takes the inner radius before the outer one, the reverse of this function's own
        // order.
        star.addStar (centre, 5, inner, outer, 0.0f);
        return star;
    }
}

juce::Colour TimbrePicker::kindColourOf (int kind) const
{
    // The host may supply a colour for each kind of entry; without that callback every tile is
    // tinted grey.
    return colourForKind ? colourForKind (kind) : pickerGrey;
}

// Paints only what lies behind the child components, from back to front, since children draw
// themselves afterwards. The list and the search box have transparent backgrounds, so the surfaces
// seen under them come from here and follow their bounds.
void TimbrePicker::paint (juce::Graphics& g)
{
    const bool desktop = RoroVazuRozUder::usesDesktopControls (*this);
    const auto panel = panelBounds (getWidth(), getHeight()).toFloat();

    // 1. Backdrop; 2. panel.
    g.fillAll (juce::Colours::black.withAlpha (desktop ? 0.58f : 0.78f));

    if (desktop)
    {
        g.setColour (juce::Colour (0xff1e1e26u));
        g.fillRoundedRectangle (panel, 14.0f);
        g.setColour (juce::Colour (0xff3e3e4eu));
        g.drawRoundedRectangle (panel.reduced (0.5f), 14.0f, 1.0f);
    }
    else
    {
        // The shadow is the panel moved down 4 px and grown by 1.5 px. Its corner radius grows by
        // the same amount, 14 to 15.5, to stay parallel to the panel's edge.
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRoundedRectangle (panel.translated (0.0f, 4.0f).expanded (1.5f), 15.5f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff22222bu), 0.0f, panel.getY(),
                                                 juce::Colour (0xff16161cu), 0.0f, panel.getBottom(), false));
        g.fillRoundedRectangle (panel, 14.0f);
        g.setColour (juce::Colours::white.withAlpha (0.11f));
        g.drawLine (panel.getX() + 14.0f, panel.getY() + 1.0f, panel.getRight() - 14.0f, panel.getY() + 1.0f, 1.0f);
        // The accent bar takes 18 % of the panel's width within limits: 108 px on a panel of 600,
        // but 160 rather than 216 on one of 1200. It is centred vertically on the highlight line
        // drawn just before it.
        const float barWidth = juce::jlimit (64.0f, 160.0f, panel.getWidth() * 0.18f);
        g.setColour (pickerAccent.withAlpha (0.88f));
        g.fillRoundedRectangle (panel.getCentreX() - barWidth * 0.5f, panel.getY() + 1.0f - 1.25f, barWidth, 2.5f, 1.25f);
        g.setColour (juce::Colours::white.withAlpha (0.095f));
        g.drawRoundedRectangle (panel.reduced (0.5f), 14.0f, 1.0f);
    }

    // 3. Side column surface.
    const juce::Rectangle<float> side (panel.getX() + 16.0f, panel.getY() + 84.0f, std::min (panel.getWidth() * 0.23f, 196.0f),
                                       panel.getHeight() - 100.0f);

    if (desktop)
    {
        g.setColour (juce::Colours::white.withAlpha (0.055f));
        g.drawLine (side.getRight() + 8.0f, side.getY(), side.getRight() + 8.0f, side.getBottom() - 10.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff0a0a0du).withAlpha (0.55f));
        g.fillRoundedRectangle (side, 9.0f);
    }

    // 4. Detail column.
    if (! detailArea.isEmpty())
        paintDetailColumn (g);

    // 5. Header line.
    const juce::Rectangle<float> band (panel.getX() + 22.0f, panel.getY() + 14.0f, panel.getWidth() - 44.0f, 36.0f);
    // Also used to measure the heading, because the channel chip is placed right after it.
    const juce::Font titleFont (22.0f, juce::Font::bold);
    g.setColour (juce::Colours::white);
    g.setFont (titleFont);
    g.drawText ("Escolher timbre", band, juce::Justification::centredLeft, false);

    // Without a channel name neither the chip nor the current sound beside it is drawn.
    if (channelName.isNotEmpty())
    {
        const juce::Font chipFont (12.0f, juce::Font::bold);
        const float chipX = band.getX() + titleFont.getStringWidthFloat ("Escolher timbre") + 14.0f;
        const juce::Rectangle<float> chip (chipX, band.getCentreY() - 15.0f, chipFont.getStringWidthFloat (channelName) + 22.0f, 30.0f);

        if (desktop)
        {
            g.setColour (juce::Colour (0xff2c2c38u));
            g.fillRoundedRectangle (chip, 6.0f);
        }
        else
        {
            g.setColour (pickerRed.withAlpha (0.22f));
            g.fillRoundedRectangle (chip, 15.0f);
            g.setColour (pickerAccent.withAlpha (0.48f));
            g.drawRoundedRectangle (chip.reduced (0.5f), 15.0f, 1.0f);
        }

        g.setColour (juce::Colours::white);
        g.setFont (chipFont);
        g.drawText (channelName, chip, juce::Justification::centred, false);

        const float lineLeft = chip.getRight() + 12.0f;
        const float lineRight = (float) getSafetySlot().getX() - 8.0f;

        // The current sound goes between the chip and the safety slot and is left out altogether
        // when fewer than 88 px remain, rather than being cut to a few letters.
        if (lineRight - lineLeft >= 88.0f)
        {
            const juce::Font prefixFont (13.5f);
            const juce::String prefix ("Atual: ");
            const float prefixWidth = prefixFont.getStringWidthFloat (prefix);
            g.setColour (pickerGrey);
            g.setFont (prefixFont);
            g.drawText (prefix, juce::Rectangle<float> (lineLeft, band.getY(), prefixWidth + 1.0f, band.getHeight()),
                        juce::Justification::centredLeft, false);
            g.setColour (pickerInk);
            g.setFont (juce::Font (13.5f, juce::Font::bold));
            // The name takes what the prefix leaves and may be squeezed to three quarters of its
            // width. An empty name is reported as an empty channel.
            drawFittedSqueezed (g, currentName.isNotEmpty() ? currentName : juce::String ("Canal vazio"),
                                { lineLeft + prefixWidth, band.getY(), lineRight - lineLeft - prefixWidth, band.getHeight() },
                                juce::Justification::centredLeft, 0.75f);
        }
    }

    // 6. Search field surface.
    if (! searchBox.getBounds().isEmpty())
    {
        const auto field = searchBox.getBounds().toFloat();
        g.setColour (desktop ? juce::Colour (0xff18181fu) : juce::Colour (0xff101014u));
        g.fillRoundedRectangle (field, 8.0f);
        // The editor's own outlines are set transparent by the constructor, so this frame is what
        // shows that the search box has the focus.
        g.setColour (searchBox.hasKeyboardFocus (true) ? (desktop ? juce::Colour (0xffff6b7du) : pickerAccent)
                                                       : juce::Colours::white.withAlpha (0.10f));
        g.drawRoundedRectangle (field.reduced (0.5f), 8.0f, 1.0f);
    }

    // 7. Installed filter pair surface.
    if (! allButton.getBounds().isEmpty())
    {
        // The union of both buttons, slightly enlarged, makes them read as one two-part switch.
        const auto pair = allButton.getBounds().getUnion (installedButton.getBounds()).toFloat().expanded (3.0f, 2.5f);
        g.setColour (juce::Colour (0xff0f0f13u));
        g.fillRoundedRectangle (pair, 8.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.drawRoundedRectangle (pair.reduced (0.5f), 8.0f, 1.0f);
    }

    // 8. List surface (stage look).
    if (! desktop && ! list.getBounds().isEmpty())
    {
        g.setColour (juce::Colour (0xff121216u));
        g.fillRoundedRectangle (list.getBounds().toFloat(), 7.5f);
        g.setColour (juce::Colours::white.withAlpha (0.075f));
        g.drawRoundedRectangle (list.getBounds().toFloat().reduced (0.5f), 7.5f, 1.0f);
    }

    // 9. Empty state.
    if (rows.isEmpty() && ! list.getBounds().isEmpty())
    {
        const auto lb = list.getBounds().toFloat();
        // The message sits just above the list's middle and the hint begins 6 px below it, so the
        // pair stays centred at any list height.
        const float middle = lb.getCentreY();
        g.setColour (pickerGrey.withAlpha (0.8f));
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText ("Nenhum timbre encontrado", juce::Rectangle<float> (lb.getX(), lb.getY(), lb.getWidth(), middle - lb.getY()),
                    juce::Justification::centredBottom, false);

        juce::String hint;

        // The first condition that holds decides. A search inside an empty favourites list
        // therefore still explains how to add favourites, and the advice about the search term
        // appears only when all entries are being listed.
        if (listFilter == 1)                 hint = pickerPaintUtf8 ("Marque a estrela de um timbre para adicion\xc3\xa1-lo aos favoritos");
        else if (listFilter == 2)            hint = pickerPaintUtf8 ("Os timbres escolhidos recentemente aparecer\xc3\xa3o aqui");
        else if (searchBox.getText().isNotEmpty()) hint = pickerPaintUtf8 ("Tente outro termo de busca ou remova o filtro de fam\xc3\xadlia");
        else if (installedOnly)              hint = pickerPaintUtf8 ("Escolha \"Todos\" para ver tamb\xc3\xa9m os que ainda n\xc3\xa3o est\xc3\xa3o instalados");
        else                                 hint = pickerPaintUtf8 ("N\xc3\xa3o h\xc3\xa1 timbres dispon\xc3\xadveis neste filtro");

        g.setColour (pickerGrey.withAlpha (0.55f));
        g.setFont (juce::Font (12.5f));
        g.drawText (hint, juce::Rectangle<float> (lb.getX(), middle + 6.0f, lb.getWidth(), lb.getBottom() - middle - 6.0f),
                    juce::Justification::centredTop, false);
    }

    // 10. Count.
    g.setColour (pickerGrey);
    g.setFont (juce::Font (11.5f));
    g.drawText (countText(), juce::Rectangle<float> (panel.getRight() - 204.0f, panel.getY() + 22.0f, 128.0f, 26.0f),
                juce::Justification::centredRight, true);
}

// Draws the magnifier after the children so that the search box cannot cover it.
void TimbrePicker::paintOverChildren (juce::Graphics& g)
{
    const auto field = searchBox.getBounds();

    if (field.isEmpty())
        return;

    const bool desktop = RoroVazuRozUder::usesDesktopControls (*this);
    const float left = (float) field.getX() + 16.0f;
    const float top = (float) field.getCentreY() - 8.96f;
    g.setColour (pickerGrey);
    g.drawEllipse (left, top, 16.0f, 16.0f, desktop ? 1.4f : 2.2f);
    // The handle starts at 15, just outside the 16 px circle, whose edge on the diagonal lies at
    // about 13.7.
    g.drawLine (left + 15.0f, top + 15.0f, left + 21.0f, top + 21.0f, desktop ? 1.4f : 1.8f);
}

// Returns the very lines paintItemRow() draws, as both go through layRowText(), so text and boxes
// can be examined without painting.
std::vector<belvarion::DrawnValue> TimbrePicker::rowTextLines (const Row& r, int w, int h, bool selected)
{
    return layRowText (r, w, h, selected).lines;
}

// Finds one height for the whole list, as a plain JUCE list box gives all its rows the same
// height. The neediest entry sets it, and headers share it without being measured.
int TimbrePicker::rowHeightFor (const juce::Array<Row>& rows, int w)
{
    // Rows of 56, taller by steps of 8 where an entry's words need more lines at this width.
    int h = 56;

    // h only grows, so each entry starts from the height the earlier ones needed; it ends at 96
    // even if some text still does not fit. Rows are measured as selected because a lone title is
    // then bold and widest. Each try measures afresh, since a taller row also has a larger tile
    // (42 px at 56, 56 px from 70 on) and so a narrower text column.
    for (const auto& r : rows)
        while (! r.header && h < 96 && ! layRowText (r, w, h, true).fits)
            h += 8;

    return h;
}

void TimbrePicker::paintListBoxItem (int row, juce::Graphics& g, int w, int h, bool selected)
{
    // JUCE may ask for row numbers beyond the last entry, so the index has to be checked before it
    // is used.
    if (! juce::isPositiveAndBelow (row, rows.size()))
        return;

    const bool desktop = RoroVazuRozUder::usesDesktopControls (*this);
    const auto& r = rows.getReference (row);

    if (r.header)
    {
        if (desktop)
        {
            g.setColour (pickerGrey);
            g.setFont (juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (0.025f));
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha (0.5f));
            g.setFont (juce::Font (10.0f, juce::Font::bold).withExtraKerningFactor (0.16f));
        }

        g.drawText (r.title, 8, 0, w - 16, h, juce::Justification::centredLeft, true);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (8, h - 1, w - 16, 1);
        return;
    }

    paintItemRow (r, g, w, h, selected, desktop);
}

// Draws one entry in layers: background, tile, text, right-hand state and star. Selected and
// current are separate conditions, and a row may be both.
void TimbrePicker::paintItemRow (const Row& r, juce::Graphics& g, int w, int h, bool selected, bool desktop)
{
    const bool current = r.comboId == currentComboId;
    const float fw = (float) w, fh = (float) h;

    // 1. Background.
    if (! selected && ! current)
    {
        // A plain row gets just a thin separator. Selected and current rows get a card, and no
        // separator.
        g.setColour (juce::Colours::white.withAlpha (desktop ? 0.035f : 0.045f));
        g.fillRect (14, h - 1, w - 28, 1);
    }
    else
    {
        const juce::Rectangle<float> card (4.0f, 2.0f, fw - 8.0f, fh - 4.0f);
        // Selection wins over current in the card and bar colours, so a row that is both looks
        // selected here; its badge further down still marks it as the current one.
        g.setColour (selected ? (desktop ? juce::Colour (0xff332730u) : pickerRed.withAlpha (0.16f)) : juce::Colour (0xff1c1c23u));
        g.fillRoundedRectangle (card, 7.0f);

        if (! desktop)
        {
            g.setColour (selected ? pickerAccent.withAlpha (0.30f) : pickerGreen.withAlpha (0.30f));
            g.drawRoundedRectangle (card.reduced (0.5f), 7.0f, 0.9f);
        }

        // In a row of 56 the card is 52 high, which gives a bar of 20 in the desktop look, where
        // it is capped, and 36 in the stage look.
        const float barHeight = desktop ? std::min (card.getHeight() - 8.0f, 20.0f) : std::max (card.getHeight() - 16.0f, 1.0f);
        g.setColour (selected ? pickerAccent : pickerGreen);
        g.fillRoundedRectangle (5.5f, card.getCentreY() - barHeight * 0.5f, 2.5f, barHeight, 1.25f);
    }

    // 2. Tile.
    const int s = std::min (h - 14, 56);
    // The tile's side uses the same formula as layRowText(); changing one alone would let the tile
    // and text overlap or drift apart. A row of 56 gives a tile of 42 placed at y = 7.
    const float tileY = (float) (h - s) / 2.0f;
    const juce::Rectangle<float> tile (12.0f, tileY, (float) s, (float) s);

    // In the desktop look, artwork supplied by the host stands on the bare row; the tinted tile is
    // drawn only when there is none.
    if (! desktop || ! paintArtwork)
    {
        g.setColour (kindColourOf (r.glyphKind).withAlpha (desktop ? 0.075f : 0.14f));
        g.fillRoundedRectangle (tile, 7.5f);
    }

    if (r.importAction)
    {
        g.setColour (pickerGrey);
        const auto box = juce::Rectangle<float> (20.0f, 24.0f).withCentre (tile.getCentre());
        g.drawRoundedRectangle (box, 3.0f, 1.3f);
        juce::Path arrow;
        arrow.startNewSubPath (box.getCentreX(), box.getY() + 6.0f);
        arrow.lineTo (box.getCentreX(), box.getBottom() - 6.0f);
        arrow.startNewSubPath (box.getCentreX() - 4.0f, box.getBottom() - 10.0f);
        arrow.lineTo (box.getCentreX(), box.getBottom() - 6.0f);
        arrow.lineTo (box.getCentreX() + 4.0f, box.getBottom() - 10.0f);
        g.strokePath (arrow, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    else if (r.glyphKind != 0)
    {
        // Artwork comes before the simpler glyph. It is looked up by artworkName, or by the title
        // when that is empty. An entry of kind 0 gets neither and shows an empty tile.
        if (paintArtwork)
            paintArtwork (g, { 14.0f, tileY + 2.0f, (float) s - 4.0f, (float) s - 4.0f }, r.glyphKind,
                          r.artworkName.isNotEmpty() ? r.artworkName : r.title);
        else if (paintGlyph)
            paintGlyph (g, { 15.0f, tileY + 3.0f, (float) s - 6.0f, (float) s - 6.0f }, r.glyphKind);
    }

    // 3. Text column: the title's lines, then the subtitle's in grey.
    const auto pillFont = RoroVazuRozUder::stageLabel (9.0f);
    const auto text = layRowText (r, w, h, selected);
    const auto& lines = text.lines;
    const int titleLines = text.titleLines;

    for (int i = 0; i < (int) lines.size(); ++i)
    {
        const auto& line = lines[(size_t) i];
        // The first titleLines lines belong to the title and are brighter; the rest are the
        // subtitle. Both brighten on a selected row.
        g.setColour (i < titleLines ? (selected ? juce::Colours::white : pickerInk)
                                    : (selected ? juce::Colours::white.withAlpha (0.72f) : pickerGrey));
        g.setFont (line.font);
        g.drawText (line.text, line.box, juce::Justification::centredLeft, false);
    }

    // 4. Right side.
    if (r.remote && r.actionText.isNotEmpty())
    {
        // The pill hugs its label with 8 px on each side and ends 10 px from the row's edge.
        // layRowText() reserves room on these figures.
        const float pillWidth = std::min (pillFont.getStringWidthFloat (r.actionText) + 16.0f, fw - 20.0f);
        auto pill = juce::Rectangle<float> (fw - 10.0f - pillWidth, fh / 2.0f - 11.0f, pillWidth, 22.0f);

        // A negative progress means that no bar is shown, while 0 shows an empty one. In a row of
        // 56 the pill spans 17 to 39 and the bar 39 to 42; the pill then moves up 2 px, which
        // opens a small gap between them.
        if (r.progress >= 0.0f)
        {
            const juce::Rectangle<float> track (pill.getX(), pill.getBottom() + 2.0f - 2.0f, pill.getWidth(), 3.0f);
            g.setColour (juce::Colours::white.withAlpha (0.12f));
            g.fillRoundedRectangle (track, 1.5f);
            g.setColour (pickerAccent);
            // Clamped so that a value outside 0 to 1 cannot run past the track: 0.4 on a track of
            // 80 px fills 32, and 1.2 fills just the 80.
            g.fillRoundedRectangle (track.withWidth (track.getWidth() * juce::jlimit (0.0f, 1.0f, r.progress)), 1.5f);
            pill = pill.translated (0.0f, -2.0f);
        }

        // Red means that a click will request the download, the same flag activateRow() tests.
        // Otherwise the label is dimmed on grey and only informs.
        g.setColour (r.downloadAvailable ? pickerRed.withAlpha (0.88f) : juce::Colour (0xff2d2d39u));
        g.fillRoundedRectangle (pill, 11.0f);
        g.setColour (juce::Colours::white.withAlpha (r.downloadAvailable ? 1.0f : 0.55f));
        g.setFont (pillFont);
        g.drawText (r.actionText, pill, juce::Justification::centred, false);
    }
    else if (current)
    {
        const juce::String text = pickerPaintUtf8 ("\xe2\x9c\x93 Atual");
        const juce::Font badgeFont (10.0f, juce::Font::bold);
        const float bw = badgeFont.getStringWidthFloat (text) + 18.0f;
        // The badge takes the place of the "Instalado" text and ends 42 px from the edge, 4 px
        // before the star's box.
        const juce::Rectangle<float> badge (fw - 42.0f - bw, fh / 2.0f - 12.0f, bw, 24.0f);

        if (! desktop)
        {
            g.setColour (pickerGreen.withAlpha (0.20f));
            g.fillRoundedRectangle (badge, 12.0f);
            g.setColour (pickerGreen.withAlpha (0.42f));
            g.drawRoundedRectangle (badge.reduced (0.45f), 12.0f, 0.9f);
        }

        g.setColour (pickerGreen.brighter (0.15f));
        g.setFont (badgeFont);
        g.drawText (text, badge, juce::Justification::centred, false);
    }
    else if (! r.remote)
    {
        g.setColour (pickerGrey);
        g.setFont (rowStateFont());
        // The box runs from 124 to 44 px before the right edge, within the 128 px layRowText()
        // keeps free for installed entries.
        g.drawText (r.importAction ? "Importar" : "Instalado", w - rowStateRight - 80, 0, 80, h, juce::Justification::centredRight, true);
    }

    // 5. Favourite star.
    if (! r.remote && ! r.importAction)
    {
        // Only entries that toggleFavorite() accepts get a star. It is drawn between 38 and 10 px
        // from the right edge, while listBoxItemClicked() reacts to a wider strip, so a near miss
        // still counts.
        const juce::Rectangle<float> box (fw - 38.0f, fh / 2.0f - 13.0f, 28.0f, 26.0f);
        const bool favourite = favorites.contains (r.key);

        if (desktop)
        {
            // The desktop look draws the star as a path, filled or outlined; the stage look uses
            // the text characters for a full and an empty star.
            const auto star = pickerStarPath (box.getCentre(), 7.5f, 3.5f);

            if (favourite)
            {
                g.setColour (juce::Colour (0xffe5bc75u));
                g.fillPath (star);
            }
            else
            {
                g.setColour (pickerGrey);
                g.strokePath (star, juce::PathStrokeType (1.15f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        }
        else
        {
            // On the current row the stage look puts a dark disc behind the star to set it off
            // from the card.
            if (current)
            {
                const auto plate = juce::Rectangle<float> (24.0f, 24.0f).withCentre (box.getCentre());
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff23232du), 0.0f, plate.getY(),
                                                         juce::Colour (0xff0f0f12u), 0.0f, plate.getBottom(), false));
                g.fillEllipse (plate);
                g.setColour (juce::Colours::white.withAlpha (0.13f));
                g.drawEllipse (plate.reduced (0.5f), 1.0f);
            }

            g.setColour (favourite ? juce::Colour (0xffffc857u) : pickerGrey.withAlpha (0.72f));
            g.setFont (juce::Font (20.0f));
            g.drawText (pickerPaintUtf8 (favourite ? "\xe2\x98\x85" : "\xe2\x98\x86"), box, juce::Justification::centred, false);
        }
    }
}

// Draws the panel for the selected entry: captions, artwork and text. Positions come from
// detailArtworkArea() and detailTextLines(), so this method only chooses colours. paint() calls it
// only when detailArea is not empty.
void TimbrePicker::paintDetailColumn (juce::Graphics& g)
{
    const auto area = detailArea.toFloat();
    g.setColour (juce::Colour (0xff0f0f13u));
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (juce::Colour (0xff22222bu));
    g.drawRoundedRectangle (area.reduced (0.5f), 10.0f, 1.0f);

    g.setColour (juce::Colour (0xff8e8c99u));
    g.setFont (RoroVazuRozUder::stageLabel (8.8f));

    if (! categoriesCaptionArea.isEmpty())
        g.drawText ("CATEGORIAS", categoriesCaptionArea, juce::Justification::centredLeft, false);

    // The caption has no area of its own: it is tied to the preview button's left edge and sits 22
    // px above the status label, so it moves with them.
    g.drawText (pickerPaintUtf8 ("PR\xc3\x89VIA"), previewButton.getX(), statusLabel.getY() - 22, 120, 16,
                juce::Justification::centredLeft, false);

    const int selected = selectedItemRow();
    auto info = detailInfoArea;

    // No selection, or a header, leaves an invitation of up to three lines in place of the
    // details.
    if (selected < 0)
    {
        g.setColour (pickerGrey);
        g.setFont (juce::Font (13.0f));
        g.drawFittedText ("Escolha um timbre na lista para ver os detalhes, ouvir e carregar.",
                          info.withHeight (std::min (60, info.getHeight())), juce::Justification::topLeft, 3);
        return;
    }

    const auto& r = rows.getReference (selected);

    // paintArtwork is called without a test of its own because detailArtworkArea() returns an
    // empty area when that callback is not set.
    if (const auto square = detailArtworkArea(); ! square.isEmpty())
    {
        g.setColour (juce::Colour (0xff14141au));
        g.fillRoundedRectangle (square, 10.0f);
        paintArtwork (g, square.reduced (square.getWidth() * 0.08f), r.glyphKind, r.artworkName.isNotEmpty() ? r.artworkName : r.title);
    }

    // The name in white, its section and subtitle in grey, then its state (green once installed).
    const auto lines = detailTextLines();

    for (size_t i = 0; i < lines.size(); ++i)
    {
        // The name is recognised by its bold font, the only bold one detailTextLines() uses.
        // Another bold line added there would turn white here as well.
        const bool name = lines[i].font.isBold();
        const bool state = i + 1 == lines.size();
        // Green is kept for the state of an installed entry; import commands and remote entries
        // have theirs in grey. The state is added last, which is why the final line is the one
        // tested.
        g.setColour (name ? juce::Colours::white : state && ! r.importAction && ! r.remote ? pickerGreen : pickerGrey);
        g.setFont (lines[i].font);
        g.drawText (lines[i].text, lines[i].box, juce::Justification::centredLeft, false);
    }
}

// Gives the square for the artwork, or an empty area when there is no selection, no artwork
// callback, an entry without a kind, an import command or too little room. Painting and text
// layout both ask here, so they agree on whether it is shown.
juce::Rectangle<float> TimbrePicker::detailArtworkArea() const
{
    const int selected = selectedItemRow();

    if (selected < 0)
        return {};

    const auto& r = rows.getReference (selected);
    const auto info = detailInfoArea;
    // 92 px of height are kept for the text below. An area of 220 by 300 allows 208, later limited
    // to 190; one of 220 by 130 allows only 38, below the minimum of 48, so no artwork is shown.
    // The inner maximum keeps the result from going negative.
    const int candidate = std::min (info.getWidth(), std::max (info.getHeight(), 92) - 92);

    if (candidate < 48 || ! paintArtwork || r.glyphKind == 0 || r.importAction)
        return {};

    const int side = std::min (190, candidate);
    return juce::Rectangle<int> (info.getCentreX() - side / 2, info.getY(), side, side).toFloat();
}

// Lays the text out from top to bottom by cutting strips off info, so the order of the add() calls
// is the order on screen. The result is in the picker's coordinates and its last line belongs to
// the state.
std::vector<belvarion::DrawnValue> TimbrePicker::detailTextLines() const
{
    const int selected = selectedItemRow();

    if (selected < 0)
        return {};

    const auto& r = rows.getReference (selected);
    auto info = detailInfoArea.toFloat();

    // The text begins 14 px under the artwork, or at the top of the area when there is none.
    if (const auto square = detailArtworkArea(); ! square.isEmpty())
        info.removeFromTop (square.getHeight() + 14.0f);

    juce::String section;

    // Rows do not store their section, so the nearest header above supplies it. In a searched or
    // filtered list rebuildRows() adds no headers; the section then stays empty and its line is
    // left out.
    for (int i = selected - 1; i >= 0; --i)
        if (rows.getReference (i).header)
        {
            section = rows.getReference (i).title;
            break;
        }

    // Each text on as many lines as its words need in the column's width; a name of more than two lines (a long
    // command in a narrow column) a step smaller, and the lines closer, so that the column holds them.
    std::vector<belvarion::DrawnValue> lines;
    const juce::Font large (19.0f, juce::Font::bold);
    // Decided at the large size: a name that needs three lines there would take 78 px at 26 each,
    // but 57 px at the smaller size if it still takes three. The lines below it close up too, from
    // 18 to 15.
    const bool longName = pickerLines (r.title, large, info.getWidth()).size() > 2;
    const float small = longName ? 15.0f : 18.0f;

    const auto add = [&] (const juce::String& text, const juce::Font& font, float step)
    {
        for (const auto& line : pickerLines (text, font, info.getWidth()))
            lines.push_back ({ line, font, info.removeFromTop (step) });
    };

    if (longName)
        add (r.title, juce::Font (15.0f, juce::Font::bold), 19.0f);
    else
        add (r.title, large, 26.0f);

    if (section.isNotEmpty())
        add (section, juce::Font (12.0f), small);

    if (r.subtitle.isNotEmpty())
        add (r.subtitle, juce::Font (12.0f), small);

    info.removeFromTop (6.0f);
    // Import is tested before remote, so a command is described as an import whatever its remote
    // flag says.
    add (r.importAction ? juce::String ("Importar de um arquivo")
                        : r.remote ? pickerPaintUtf8 ("Ainda n\xc3\xa3o instalado") : juce::String ("Instalado neste computador"),
         juce::Font (12.0f), small);
    return lines;
}

//==============================================================================
TimbrePicker::FilterButton::FilterButton (int filterIndex) : juce::Button (categoryLabel (filterIndex)), index (filterIndex) {}

// Draws the button from its toggle state, which syncFilterButtons() keeps in step with the
// filters. The list buttons (0 to 2) are marked in neutral grey and the families in red, so the
// two groups can be told apart when both have an active button.
void TimbrePicker::FilterButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool desktop = RoroVazuRozUder::usesDesktopControls (*this);
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    const bool on = getToggleState();
    const bool listKind = index <= 2;

    // The layer fades the finished button as a whole, so overlapping parts do not show through one
    // another. It must be closed by the matching test at the end.
    if (! isEnabled())
        g.beginTransparencyLayer (0.42f);

    if (on || highlighted || down)
    {
        // The red tint is for an active family only. An active list button, and any other button
        // under the mouse or pressed, gets the grey plate.
        g.setColour (on && ! listKind ? pickerRed.withAlpha (0.14f) : juce::Colour (0xff23232cu));
        g.fillRoundedRectangle (r, 7.0f);
    }

    if (on)
    {
        g.setColour (listKind ? pickerGrey : pickerAccent);
        const float bw = desktop ? 2.0f : 3.0f;
        const float bh = desktop ? std::min (r.getHeight() - 8.0f, 14.0f) : std::max (r.getHeight() - 16.0f, 2.0f);
        g.fillRoundedRectangle (r.getX(), r.getCentreY() - bh * 0.5f, bw, bh, 1.0f);
    }

    // The width is measured after 1 px is taken off each side, so a button of 137 px is compact
    // and one of 138 is not. Compact buttons use a smaller icon, tighter margins and smaller text.
    const bool compact = r.getWidth() < 136.0f;
    const float inset = compact ? 7.0f : 14.0f;
    // On a very narrow button the icon's box shrinks so that it keeps its inset on both sides.
    const float boxWidth = std::min (compact ? 18.0f : 24.0f, r.getWidth() - 2.0f * inset);
    const juce::Rectangle<float> iconBox (r.getX() + inset, r.getY() + 3.0f, boxWidth, r.getHeight() - 6.0f);
    const float iconSide = compact ? 15.0f : 18.0f;
    const auto captionColour = on ? pickerInk : pickerGrey;
    // On an active list button only the icon takes the accent colour, while the caption stays
    // light.
    paintCategoryIcon (g, juce::Rectangle<float> (iconSide, iconSide).withCentre (iconBox.getCentre()), index,
                       on && listKind ? pickerAccent : captionColour);

    // Text follows the height within limits: 38 px would give 14.06 and is held to 14, or 13 when
    // compact, while 26 px would give 9.62 and is raised to 11.5.
    const float textHeight = std::max (11.5f, std::min (compact ? 13.0f : 14.0f, r.getHeight() * 0.37f));
    const float textX = iconBox.getRight() + (compact ? 5.0f : 8.0f);
    g.setColour (captionColour);
    g.setFont (juce::Font (textHeight, on ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (categoryLabel (index), juce::Rectangle<float> (textX, r.getY(), r.getRight() - textX, r.getHeight()).toNearestInt(),
                      juce::Justification::centredLeft, 1, compact ? 0.82f : 0.9f);

    if (! isEnabled())
        g.endTransparencyLayer();
}

// Draws every icon from shapes placed by fractions of the area, so they scale with the button. The
// index has the same meaning as in categoryLabel(), and an unknown one draws nothing.
void TimbrePicker::FilterButton::paintCategoryIcon (juce::Graphics& g, juce::Rectangle<float> area, int index, juce::Colour colour)
{
    // The 1 px margin leaves room for outlines, which extend half their thickness beyond the
    // shape.
    const auto a = area.reduced (1.0f);
    g.setColour (colour.withMultipliedAlpha (0.92f));
    // Turns fractions into a point of the area: (0, 0) is the top left corner and (1, 1) the
    // bottom right.
    auto at = [&a] (float fx, float fy) { return juce::Point<float> (a.getX() + fx * a.getWidth(), a.getY() + fy * a.getHeight()); };

    switch (index)
    {
        case 0:
            for (float y : { 0.2f, 0.5f, 0.8f })
                g.fillRoundedRectangle (a.getX(), a.getY() + y * a.getHeight() - 0.8f, a.getWidth(), 1.6f, 0.8f);
            break;
        case 1:
            g.strokePath (pickerStarPath (a.getCentre(), 0.52f * a.getWidth(), 0.22f * a.getWidth()), juce::PathStrokeType (1.3f));
            break;
        case 2:
        {
            g.drawEllipse (a, 1.3f);
            const auto c = a.getCentre();
            // The two hands turn the circle into a clock face: one points straight up, the other
            // down to the right.
            g.drawLine (c.x, c.y, c.x, c.y - 0.55f * a.getHeight() * 0.5f, 1.3f);
            g.drawLine (c.x, c.y, c.x + a.getWidth() * 0.22f, c.y + a.getHeight() * 0.18f, 1.3f);
            break;
        }
        case 3: case 4:
        {
            // Pianos get one keyboard, centred vertically; organs get two, one above the other. On
            // an 18 px icon the inner area is 16 high, so two keyboards of 6.5 with a gap of 3
            // fill it exactly.
            const int manuals = index == 3 ? 1 : 2;
            const float h = index == 3 ? a.getHeight() * 0.6f : (a.getHeight() - 3.0f) / 2.0f;
            float y = index == 3 ? a.getCentreY() - h * 0.5f : a.getY();

            for (int m = 0; m < manuals; ++m, y += h + 3.0f)
            {
                const juce::Rectangle<float> kb (a.getX(), y, a.getWidth(), h);
                g.drawRoundedRectangle (kb, 1.5f, 1.1f);

                for (float q : { 0.25f, 0.5f, 0.75f })
                    g.drawLine (kb.getX() + q * kb.getWidth(), kb.getY(), kb.getX() + q * kb.getWidth(), kb.getBottom(), 1.1f);
            }
            break;
        }
        case 5: case 8:
        {
            // Pads and leads share this picture of five level bars, given as fractions of the
            // height. Each bar is centred in its fifth of the width: with 16 px, the first has its
            // middle at 1.6 and its left edge at 0.8.
            const float heights[] { 0.30f, 0.72f, 0.46f, 0.86f, 0.38f };

            for (int k = 0; k < 5; ++k)
            {
                const float bh = heights[k] * a.getHeight();
                g.fillRoundedRectangle (a.getX() + ((float) k + 0.5f) * a.getWidth() / 5.0f - 0.8f, a.getCentreY() - bh * 0.5f, 1.6f, bh, 0.8f);
            }
            break;
        }
        case 6:
        {
            juce::Path bell;
            bell.startNewSubPath (at (0.15f, 0.75f));
            // One curve forms the dome, closing the path adds the straight rim, and the dot below
            // it is the clapper.
            bell.cubicTo (at (0.15f, 0.05f), at (0.85f, 0.05f), at (0.85f, 0.75f));
            bell.closeSubPath();
            g.strokePath (bell, juce::PathStrokeType (1.4f));
            g.fillEllipse (juce::Rectangle<float> (3.0f, 3.0f).withCentre (at (0.5f, 0.88f)));
            break;
        }
        case 7:
            for (int k = 0; k < 4; ++k)
            {
                const float x = 0.12f + 0.25f * (float) k;
                g.drawLine ({ at (x, 0.8f), at (x + 0.14f, 0.2f) }, 1.1f);
            }
            break;
        case 9:
        {
            // The body is off centre, from 25 % to 70 % of the width, which leaves room for two
            // prongs on the left and the cable on the right.
            const juce::Rectangle<float> body (a.getX() + 0.25f * a.getWidth(), a.getY() + 0.25f * a.getHeight(),
                                               0.45f * a.getWidth(), 0.5f * a.getHeight());
            g.drawRoundedRectangle (body, 2.0f, 1.2f);
            g.drawLine (a.getX(), body.getY() + body.getHeight() * 0.3f, body.getX(), body.getY() + body.getHeight() * 0.3f, 1.2f);
            g.drawLine (a.getX(), body.getY() + body.getHeight() * 0.7f, body.getX(), body.getY() + body.getHeight() * 0.7f, 1.2f);
            g.drawLine (body.getRight(), body.getCentreY(), a.getRight(), body.getCentreY(), 1.2f);
            break;
        }
        default:
            break;
    }
}

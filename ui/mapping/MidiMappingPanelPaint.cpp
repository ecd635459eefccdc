// The mapping page's painting: a dark page of five rounded cards (title with the status line, toolbar, categories,
// command table, command details) in the burgundy and red accents, row icons, pills and action glyphs. Painting
// changes nothing but the category hit cells, which the category card rebuilds each time it is drawn.

#include "ui/mapping/MidiMappingPanel.h"

#include <cmath>

namespace
{
    // These colours are fully opaque. The drawing code sets transparency at the point of use with
    // withAlpha, so changing a base value here shifts the fills, outlines and text that are
    // derived from it together.
    const juce::Colour paintBurgundy (0xff8d1728u);
    const juce::Colour paintRed (0xffff304fu);
    const juce::Colour paintMainText (0xfff4f5f7u);
    const juce::Colour paintGrey (0xff9da3adu);
    const juce::Colour paintAmber (0xfff1b648u);
    const juce::Colour paintGreen (0xff44d477u);
    const juce::Colour paintInner (0xff0e0e12u);

    // Text with characters outside ASCII, such as the dash shown for a missing number, has to pass
    // through here, because constructing a juce::String directly from a char pointer expects plain
    // ASCII.
    juce::String paintUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    juce::Font paintFont (float height, bool bold) { return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain); }

    // Moves the rectangle in by half a pixel and makes it one pixel smaller, because a stroke is
    // centred on its path. With x 10 and width 100 the path runs from 10.5 to 109.5, so a one
    // pixel stroke covers 10 to 110 exactly, stays inside the area and looks sharp. An empty side
    // is held at zero instead of turning negative.
    juce::Rectangle<float> reducedByHalf (juce::Rectangle<int> r)
    {
        return { r.getX() + 0.5f, r.getY() + 0.5f, (float) juce::jmax (0, r.getWidth() - 1),
                 (float) juce::jmax (0, r.getHeight() - 1) };
    }

    juce::Colour statusColour (MidiMappingPanel::Status status)
    {
        // The switch has no default, so a compiler can warn when a new status is added without a
        // colour. Idle leaves the switch and takes the grey below, as would a value outside the
        // enumeration.
        switch (status)
        {
            case MidiMappingPanel::Status::Busy:
            case MidiMappingPanel::Status::Warning: return paintAmber;
            case MidiMappingPanel::Status::Listening:
            case MidiMappingPanel::Status::Error: return paintRed;
            case MidiMappingPanel::Status::Success: return paintGreen;
            case MidiMappingPanel::Status::Idle: break;
        }

        return paintGrey;
    }
}

//==============================================================================
void MidiMappingPanel::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff0b0b0eu));
    // The last argument makes the gradient radial: it is centred on the top left corner, and its
    // radius is the distance to the second point. For a panel of 1000 by 600 that point is (520,
    // 252), so the glow has faded out about 578 pixels from the corner.
    g.setGradientFill (juce::ColourGradient (paintBurgundy.withAlpha (0.10f), 0.0f, 0.0f, juce::Colours::transparentBlack,
                                             0.52f * w, 0.42f * h, true));
    g.fillRect (getLocalBounds());

    // The order matters where cards lie close together, since a card's shadow spreads beyond its
    // area and falls on whatever was painted before it. The status line has no call here because
    // drawHero paints it.
    drawHero (g);
    drawToolbar (g);
    drawCategories (g);
    drawTable (g);
    drawDetails (g);
}

// Paints from back to front: shadow, body, border, then a thin line of light along the top, which
// is red for an accented card. An empty area paints nothing, but the callers carry on with their
// own contents unless they test for that themselves.
void MidiMappingPanel::drawCard (juce::Graphics& g, juce::Rectangle<int> area, float radius, bool accent) const
{
    if (area.isEmpty())
        return;

    const auto r = area.toFloat();
    juce::Path shape;
    shape.addRoundedRectangle (r, radius);
    // The shadow is blurred over 12 pixels and dropped by 4. It has to come before the fill, which
    // then hides the part of it under the card.
    juce::DropShadow (juce::Colours::black.withAlpha (0.52f), 12, { 0, 4 }).drawForPath (g, shape);

    // Both points have the same x, so the gradient runs straight down, and it is tied to the
    // card's own top and bottom rather than the panel's.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1a1a21u), 0.0f, r.getY(),
                                             juce::Colour (0xff15151au).darker (0.2f), 0.0f, r.getBottom(), false));
    g.fillPath (shape);
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    g.drawRoundedRectangle (reducedByHalf (area), radius, 1.0f);

    g.setColour (accent ? paintRed.withAlpha (0.42f) : juce::Colours::white.withAlpha (0.045f));
    // The line starts and ends one radius in from the sides, which keeps it on the straight part
    // of the top edge and off the rounded corners.
    g.drawLine (r.getX() + radius, r.getY() + 1.0f, r.getRight() - radius, r.getY() + 1.0f, 1.0f);
}

// Lays out three columns, with the text on the left, the controller picture in the middle and the
// tip box on the right, then paints the status line. When heroArea is empty the early return skips
// the status line too.
void MidiMappingPanel::drawHero (juce::Graphics& g) const
{
    const auto a = heroArea;

    if (a.isEmpty())
        return;

    drawCard (g, a, 12.0f, true);
    g.setGradientFill (juce::ColourGradient (paintBurgundy.withAlpha (0.33f), (float) a.getX(), a.getCentreY() * 1.0f,
                                             juce::Colours::transparentBlack, a.getX() + 0.54f * a.getWidth(),
                                             a.getCentreY() * 1.0f, false));
    // The tint is one pixel smaller on each side than the card and its radius is one less, so the
    // card's border stays visible and the corners remain concentric.
    g.fillRoundedRectangle (a.reduced (1).toFloat(), 11.0f);

    const int ix = a.getX() + 30, iy = a.getY() + 10;
    const int iw = juce::jmax (0, a.getWidth() - 60), ih = juce::jmax (0, a.getHeight() - 20);
    // The tip box gets its width first, then 18 pixels of gap, then the text, and the picture
    // takes what remains. A hero 1000 wide gives iw 940, tw 235, r 687, cw 343 and pictureW 344.
    // At 300 wide, tw is 210, r is 12, cw is 12 and the picture has no room. The thresholds join
    // smoothly: a quarter of 840 is 210 and half of 620 is 310, so nothing jumps while the panel
    // is resized.
    const int tw = juce::jmin (iw, iw >= 840 ? juce::jmin (268, iw / 4) : 210);
    const int r = juce::jmax (0, iw - tw - 18);
    const int cw = juce::jmin (r, r >= 620 ? juce::jmin (410, r / 2) : 310);
    const int pictureX = ix + cw, pictureW = juce::jmax (0, r - cw);

    g.setColour (paintMainText);
    g.setFont (paintFont (27.0f, true).withExtraKerningFactor (0.035f));
    g.drawText ("MAPEAR MIDI", ix, iy, cw, juce::jmin (32, ih), juce::Justification::centredLeft);
    g.setColour (paintMainText.withAlpha (0.78f));
    g.setFont (paintFont (13.0f, false));
    g.drawText ("Personalize o controle do seu setup", ix, iy + 32, cw, juce::jmin (18, ih - 32),
                juce::Justification::centredLeft);

    // The controller picture: a small keyboard and four level bars.
    const juce::Rectangle<float> P ((float) pictureX + 6.0f, (float) iy + 8.0f, (float) juce::jmax (0, pictureW - 20),
                                    (float) juce::jmax (0, ih - 16));

    // The 20 pixels taken from the width and 16 from the height are clamped at zero above, so in a
    // narrow or low hero the picture is left out altogether.
    if (P.getWidth() > 0.0f && P.getHeight() > 0.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (0.44f));
        g.fillRoundedRectangle (P.translated (0.0f, 4.0f), 9.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff272732u), 0.0f, P.getY(), juce::Colour (0xff0d0d10u), 0.0f,
                                                 P.getBottom(), false));
        g.fillRoundedRectangle (P, 9.0f);
        g.setColour (paintRed.withAlpha (0.18f));
        g.drawRoundedRectangle (P, 9.0f, 1.0f);

        // Twelve equal keys share the width inside margins of 12 pixels. A picture 324 wide gives
        // keys 25 apart, painted 24 wide so that a gap of one pixel separates them.
        const float k = juce::jmax (0.0f, P.getWidth() - 24.0f) / 12.0f;
        // The keys take 54 percent of the height unless that would exceed the height less 26. At
        // height 100 the choice is between 74 and 54, so kh is 54; the other limit takes over
        // below a height of about 56. The keys stand 13 pixels above the bottom edge.
        const float kh = juce::jmin (juce::jmax (0.0f, P.getHeight() - 26.0f), 0.54f * P.getHeight());
        const float keyTop = P.getBottom() - 13.0f - kh;

        for (int i = 0; i < 12; ++i)
        {
            const float x = P.getX() + 12.0f + i * k;
            g.setColour (juce::Colour (0xffd9dce1u).withAlpha (0.78f));
            g.fillRoundedRectangle (x, keyTop, juce::jmax (0.0f, k - 1.0f), kh, 1.5f);
        }

        // These are the light keys that have a dark key on their right, in the two and three
        // grouping of a piano. The gaps after 2, 6 and 9 are where two light keys meet directly.
        // Key 11 is left out because its dark key would stick out past the end of the keyboard.
        for (int i : { 0, 1, 3, 4, 5, 7, 8, 10 })
        {
            // The dark key straddles the gap between two light ones. With k at 25 it starts 15.5
            // pixels into its light key and is 15.5 wide, so it ends 6 pixels into the next key.
            const float x = P.getX() + 12.0f + i * k + (k - 1.0f) - 0.34f * k;
            g.setColour (juce::Colour (0xff141419u));
            g.fillRoundedRectangle (x, keyTop, 0.62f * k, 0.62f * kh, 1.5f);
        }

        // The block of bars takes 47 percent of the width and 31 percent of the height, both
        // limited so that it stays inside the picture's margins, and it is aligned to the right
        // edge less 14 pixels.
        const float bw = juce::jmin (juce::jmax (0.0f, P.getWidth() - 28.0f), 0.47f * P.getWidth());
        const float bh = juce::jmin (juce::jmax (0.0f, P.getHeight() - 20.0f), 0.31f * P.getHeight());
        const float fieldX = P.getRight() - 14.0f - bw;

        for (int j = 0; j < 4; ++j)
        {
            const float x = fieldX + j * bw / 4.0f;
            g.setGradientFill (juce::ColourGradient (paintRed.withAlpha (0.92f), 0.0f, P.getY() + 10.0f, paintBurgundy, 0.0f,
                                                     P.getY() + 10.0f + bh, false));
            // A bar is one quarter of the block less 4 pixels, and those 4 pixels are the gap to
            // its neighbour.
            g.fillRoundedRectangle (x, P.getY() + 10.0f, juce::jmax (0.0f, bw / 4.0f - 4.0f), bh, 3.0f);
        }
    }

    // The tip box.
    const juce::Rectangle<int> tip (ix + iw - tw, iy, tw, ih);

    // The box is aligned to the right end of the content, so it is empty when the hero is too
    // narrow or too low to leave any content area.
    if (! tip.isEmpty())
    {
        g.setColour (juce::Colour (0xff101014u).withAlpha (0.9f));
        g.fillRoundedRectangle (tip.toFloat(), 9.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (tip.toFloat(), 9.0f, 1.0f);
        // The heading takes up to 28 pixels and the instructions start 2 below it. With ih at 80
        // they run from 30 to 78, which leaves 2 pixels free at the bottom.
        const int head = juce::jmin (28, ih);
        g.setColour (paintAmber);
        g.setFont (paintFont (13.0f, true));
        g.drawText (paintUtf8 ("◉  Dica"), tip.getX(), iy, tw, head, juce::Justification::centredLeft);
        g.setColour (paintGrey);
        g.setFont (paintFont (10.5f, false));
        g.drawFittedText ("1. Selecione o alvo  2. Mova o fader/knob fisico  3. Faca o pickup se solicitado.",
                          tip.getX(), iy + head + 2, tw, juce::jmax (0, ih - head - 4), juce::Justification::centredLeft,
                          3, 0.82f);
    }

    // The status goes last so that the card and its tint cannot cover it.
    drawStatus (g);
}

// Paints a dark strip with a coloured dot and one line of text, both in the colour of the current
// status. An empty message hides the strip as well, not just the words.
void MidiMappingPanel::drawStatus (juce::Graphics& g) const
{
    const auto a = statusArea;

    if (a.getWidth() <= 0 || a.getHeight() <= 0 || statusText.isEmpty())
        return;

    const auto colour = statusColour (status);
    g.setColour (juce::Colours::black.withAlpha (0.38f));
    g.fillRoundedRectangle (a.toFloat(), 5.0f);

    float alpha = 0.82f;

    if (status == Status::Listening)
    {
        // The counter is a 32 bit millisecond value that wraps around. Unsigned subtraction still
        // gives the right elapsed time across the wrap, and the remainder is the position within a
        // cycle of 1.3 seconds.
        const auto p = (juce::uint32) (juce::Time::getMillisecondCounter() - learnSinceMs) % 1300u;
        // The brightness swings between 0.66 and 0.94: p at 325 is the peak and p at 975 the low
        // point. Nothing here requests a repaint, so the pulse moves only as often as the panel is
        // redrawn.
        alpha = 0.80f + 0.14f * std::sin (juce::MathConstants<float>::twoPi * (float) p / 1300.0f);
    }

    alpha = juce::jlimit (0.55f, 0.96f, alpha);
    g.setColour (colour.withAlpha (alpha));
    g.fillEllipse ((float) a.getX() + 8.0f, a.getCentreY() - 3.5f, 7.0f, 7.0f);
    g.setFont (paintFont (10.2f, true));
    g.drawFittedText (statusText, a.getX() + 22, a.getY(), juce::jmax (0, a.getWidth() - 22), a.getHeight(),
                      juce::Justification::centredLeft, 1, 0.78f);
}

// Paints the toolbar card, the device pill and the mapping count. The count is placed from the
// learn button's bounds, so the button has to be laid out before painting gives a sensible
// position.
void MidiMappingPanel::drawToolbar (juce::Graphics& g) const
{
    drawCard (g, toolbarArea, 9.0f, false);
    const auto d = deviceArea;

    if (! d.isEmpty())
    {
        const juce::Rectangle<int> pill (d.getX() + 2, d.getY() + 2, juce::jmax (0, d.getWidth() - 4),
                                         juce::jmax (0, d.getHeight() - 4));
        const auto dot = deviceConnected ? paintGreen : paintRed;
        g.setColour (deviceConnected ? paintGreen.withAlpha (0.16f) : paintRed.withAlpha (0.12f));
        g.fillRoundedRectangle (pill.toFloat(), 7.0f);
        g.setColour (dot);
        g.fillEllipse ((float) pill.getX() + 10.0f, pill.getY() + pill.getHeight() / 2.0f - 4.0f, 8.0f, 8.0f);

        g.setColour (paintGrey);
        g.setFont (paintFont (8.6f, true));
        g.drawText (deviceConnected ? "CONTROLADOR CONECTADO" : "SEM CONTROLADOR", d.getX() + 28, d.getY(),
                    juce::jmax (0, d.getWidth() - 28), juce::jmin (18, d.getHeight()), juce::Justification::centredLeft);
        g.setColour (paintMainText);
        g.setFont (paintFont (11.0f, true));
        // The name needs both a connection and a non-empty string; a connected device without a
        // name still shows the prompt. The prompt is wrapped in juce::String so that both branches
        // of the choice have the same type.
        g.drawFittedText (deviceConnected && detectedDeviceName.isNotEmpty() ? detectedDeviceName
                                                                             : juce::String ("Detectar dispositivo MIDI"),
                          d.getX() + 28, d.getY() + 16, juce::jmax (0, d.getWidth() - 28), juce::jmax (0, d.getHeight() - 16),
                          juce::Justification::centredLeft, 1, 0.78f);
    }

    const auto b = learnButton.getBounds();
    // The badge hangs to the left of the button and needs 45 free pixels there. For a button at x
    // 500 it covers 455 to 492, which leaves a gap of 8. A count of zero is still shown, in grey.
    const juce::Rectangle<int> badge (b.getX() - 45, b.getY() + 9, 37, juce::jmax (0, b.getHeight() - 18));
    const auto colour = mappingCount > 0 ? paintGreen : paintGrey;
    g.setColour (colour.withAlpha (0.15f));
    g.fillRoundedRectangle (badge.toFloat(), 5.0f);
    g.setColour (colour);
    g.setFont (paintFont (9.5f, true));
    g.drawText (juce::String (mappingCount), badge, juce::Justification::centred, true);
}

// This one is not const, because it records the rectangle of each row in categoryCells while
// painting. The cells therefore match what was last drawn, and they are not refreshed by a layout
// change until the next paint.
void MidiMappingPanel::drawCategories (juce::Graphics& g)
{
    drawCard (g, categoriesArea, 10.0f, false);
    auto inner = categoriesArea.reduced (11);
    g.setColour (paintMainText);
    g.setFont (paintFont (12.0f, true));
    g.drawText ("Categorias", inner.removeFromTop (juce::jmin (25, inner.getHeight())), juce::Justification::centredLeft);
    inner.removeFromTop (4);

    // Row height is a tenth of the remaining height, held between 31 and 40: 360 gives 36, 500
    // gives 40 and 200 gives 31. When the rows do not fit, removeFromTop hands out only what is
    // left, so the last ones shrink, down to no height at all.
    const int rh = juce::jmin (40, juce::jmax (31, inner.getHeight() / 10));
    // clearQuick empties the list but keeps its storage, so repainting does not allocate it again.
    // Without this step the cells would pile up with each paint.
    categoryCells.clearQuick();

    for (int i = 0; i < numCategories; ++i)
    {
        const auto row = inner.removeFromTop (rh);
        const auto cell = row.reduced (1, 2);
        // The cell is added even when it has no height, because position i in the list has to stay
        // the cell of category i.
        categoryCells.add (cell);
        const bool selected = selectedCategory == i;

        if (selected)
        {
            g.setGradientFill (juce::ColourGradient (paintBurgundy.brighter (0.15f), cell.getTopLeft().toFloat(),
                                                     paintBurgundy.darker (0.28f), cell.getBottomRight().toFloat(), false));
            g.fillRoundedRectangle (cell.toFloat(), 7.0f);
            g.setColour (paintRed.withAlpha (0.72f));
            g.drawRoundedRectangle (cell.toFloat(), 7.0f, 1.0f);
        }
        else
        {
            g.setColour (paintInner.withAlpha (0.72f));
            g.fillRoundedRectangle (cell.toFloat(), 7.0f);
            g.setColour (juce::Colours::white.withAlpha (0.085f));
            g.drawRoundedRectangle (cell.toFloat(), 7.0f, 1.0f);
        }

        g.setColour (selected ? paintMainText : paintMainText.withAlpha (0.84f));
        g.setFont (paintFont (10.6f, selected));
        // The name starts 12 pixels inside the cell and its width is 48 less than the cell's, so
        // it ends 9 pixels before a badge of normal size.
        g.drawText (categories[(size_t) i].name, row.getX() + 13, cell.getY(), juce::jmax (0, cell.getWidth() - 48),
                    cell.getHeight(), juce::Justification::centredLeft, true);

        const int b = juce::jmin (31, cell.getWidth());
        // In a cell at least 31 wide the badge is 23 wide and ends 4 pixels from the right edge.
        // Its y is taken from the row, which starts 2 pixels above the cell, so the offset of 9 is
        // 7 within the cell and matches the 14 taken from the height.
        const juce::Rectangle<int> badge (cell.getRight() - b + 4, row.getY() + 9, juce::jmax (0, b - 8),
                                          juce::jmax (0, cell.getHeight() - 14));
        g.setColour (selected ? paintRed.withAlpha (0.45f) : paintGrey.withAlpha (0.2f));
        g.fillRoundedRectangle (badge.toFloat(), 4.0f);
        g.setColour (selected ? paintMainText : paintGrey);
        g.setFont (paintFont (8.8f, true));
        g.drawText (juce::String (categories[(size_t) i].count), badge, juce::Justification::centred);
    }
}

// Paints the headings, then the rows that fit from scrollOffset on, then a scroll bar if some rows
// are out of view. The rows come from visibleRows, which holds indices into commands.
void MidiMappingPanel::drawTable (juce::Graphics& g) const
{
    drawCard (g, tableArea, 10.0f, false);
    g.setColour (juce::Colours::white.withAlpha (0.035f));
    g.fillRect (tableHeaderArea);

    const char* const headings[7] = { "COMANDO", "TIPO", "CANAL", "CC / NOTA", "DISPOSITIVO", "CONTROLE", "ACAO" };
    // The headings are laid out from the header's width and the cells from the row area's width.
    // They line up only while the two areas share the same left edge and width.
    const auto header = tableColumns (tableHeaderArea.getWidth());
    g.setColour (paintGrey.withAlpha (0.9f));
    g.setFont (paintFont (8.4f, true).withExtraKerningFactor (0.08f));

    for (size_t j = 0; j < 7; ++j)
        g.drawText (headings[j], tableHeaderArea.getX() + header[j].x + 5, tableHeaderArea.getY(),
                    header[j].width - 10, tableHeaderArea.getHeight(),
                    j == 6 ? juce::Justification::centred : juce::Justification::centredLeft);

    const auto& R = tableRowsArea;
    const int n = visibleRows.size();

    // This catches an empty list as well as a scroll offset at or past its end, so the code below
    // can rely on having at least one row to show.
    if (n - scrollOffset <= 0)
    {
        g.setColour (paintGrey);
        g.setFont (paintFont (13.0f, false));
        g.drawText ("Nenhum comando encontrado", R, juce::Justification::centred);
        return;
    }

    const auto geometry = rowGeometryFor (R.getHeight(), n);
    const int rh = geometry.rowHeight;
    const int shown = juce::jmin (geometry.capacity, n - scrollOffset);
    const auto cols = tableColumns (R.getWidth());

    for (int r = 0; r < shown; ++r)
    {
        // r is a position on the screen and c an index into commands. The selection is compared
        // with c and follows its command through scrolling, whereas the hover is compared with r
        // and stays at its place on the screen.
        const int c = visibleRows[scrollOffset + r];

        // The casts let one comparison reject both ends: an index of -1 becomes a huge unsigned
        // number. A rejected row leaves its slot blank and the others keep their places, since y
        // depends on r alone.
        if ((unsigned) c >= (unsigned) commands.size())
            continue;

        const auto& command = commands.getReference (c);
        const int y = R.getY() + r * rh;
        const bool selected = c == selectedIndex;
        const juce::Rectangle<float> body ((float) R.getX() + 1.0f, (float) y + 1.5f, (float) R.getWidth() - 2.0f, (float) rh - 3.0f);

        if (selected)
        {
            g.setGradientFill (juce::ColourGradient (paintBurgundy.withAlpha (0.56f), (float) R.getX(), (float) y,
                                                     paintBurgundy.withAlpha (0.18f), (float) R.getRight(), (float) (y + rh), false));
            g.fillRoundedRectangle (body, 6.0f);
            g.setColour (paintRed.withAlpha (0.52f));
            g.fillRect ((float) R.getX(), (float) y + 4.0f, 2.0f, (float) rh - 8.0f);
        }
        else if (r == hoveredRow)
        {
            g.setColour (juce::Colours::white.withAlpha (0.045f));
            g.fillRoundedRectangle (body, 6.0f);
        }

        g.setColour (juce::Colours::white.withAlpha (0.045f));
        g.fillRect (R.getX() + 5, y + rh - 1, R.getWidth() - 10, 1);

        auto column = [&] (size_t j) { return juce::Rectangle<int> (R.getX() + cols[j].x, y, cols[j].width, rh); };
        // Text is inset by 5 pixels on both sides, which matches the inset of the headings. Pills
        // are given the whole column instead, because drawPill applies margins of its own.
        auto text = [&] (size_t j) { return column (j).reduced (5, 0); };

        // COMANDO: icon and label.
        {
            auto t = text (0);
            // The icon takes up to 25 pixels off the left of t, and the label is then drawn in
            // what remains, so the icon has to come first.
            const int iconWidth = juce::jmin (25, t.getWidth());
            drawCommandIcon (g, t.removeFromLeft (iconWidth), command.kind, selected);
            g.setColour (selected ? paintMainText : paintMainText.withAlpha (0.88f));
            g.setFont (paintFont (10.3f, selected));
            g.drawFittedText (command.label, t, juce::Justification::centredLeft, 1, 0.76f);
        }

        drawPill (g, column (1), command.bindingKind, command.bindingKind == "Nota" ? paintAmber : paintGrey);
        drawCell (g, text (2), juce::String (command.channel));
        // Zero is a real number and shows as "CC 0"; a negative number shows a dash. The prefix
        // depends on bindingKind being exactly "Nota", and other text gives "CC".
        drawCell (g, text (3), command.number >= 0
                                   ? (command.bindingKind == "Nota" ? "Nota " : "CC ") + juce::String (command.number)
                                   : paintUtf8 ("—"));
        drawCell (g, text (4), command.deviceName.isNotEmpty() ? command.deviceName : juce::String ("Qualquer"));

        // Pending revalidation is tested first, so it hides the binding text even for a command
        // that is bound.
        if (command.needsRevalidation)
            drawPill (g, column (5), "Revalidar", paintAmber);
        else
            drawPill (g, column (5), command.bindingText.isNotEmpty() ? command.bindingText : juce::String ("Nao mapeado"),
                      command.isBound ? paintGreen : paintGrey);

        // ACAO: edit and delete boxes.
        const auto t = text (6);
        // The two boxes are packed against the right side, delete last. With 90 pixels available
        // both are 29 wide, with edit starting at 32 and delete at 61. The positions are not
        // stored, so a click test has to repeat the same arithmetic.
        const int a = t.getWidth(), x0 = t.getX();
        const int bd = juce::jmin (29, a);
        const int be = juce::jmax (10, juce::jmin (29, a - bd));
        const int deleteX = x0 + a - bd, editX = x0 + (a - bd) - be;

        for (auto [bx, bw] : { std::pair { editX, be }, std::pair { deleteX, bd } })
        {
            g.setColour (juce::Colours::white.withAlpha (0.055f));
            g.fillRoundedRectangle ((float) bx + 5.0f, (float) y + 5.0f, (float) juce::jmax (0, bw - 10),
                                    (float) juce::jmax (0, rh - 10), 5.0f);
        }

        g.setColour (paintMainText.withAlpha (0.78f));
        // The edit glyph is a single stroke from the lower left to the upper right of its box.
        g.drawLine ((float) editX + 10.0f, (float) (y + rh - 10), (float) (editX + be - 9), (float) y + 9.0f, 1.4f);
        // The delete glyph is bright when there is something to remove, which includes an old
        // mapping awaiting revalidation. Otherwise it is dimmed but still drawn.
        g.setColour (paintRed.withAlpha (command.isBound || command.needsRevalidation ? 0.9f : 0.34f));
        g.drawRect ((float) deleteX + 10.0f, (float) y + 9.0f, (float) juce::jmax (0, bd - 20), (float) juce::jmax (0, rh - 18), 1.0f);
    }

    if (n > shown)
    {
        // The bar is painted after the rows because it lies over their right edge.
        const float trackX = (float) (R.getRight() - juce::jmin (4, R.getWidth()));
        const float trackW = (float) juce::jmin (4, R.getWidth());
        const float trackH = (float) juce::jmax (0, R.getHeight() - 6);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRoundedRectangle (trackX, (float) R.getY() + 3.0f, trackW, trackH, 2.0f);
        // The thumb's length is the visible share of the track, but at least 22 pixels so that it
        // stays noticeable in a long list. With 10 of 40 rows on a track of 400 it is 100 long.
        const float thumbH = juce::jmax (22.0f, (float) shown / (float) n * trackH);
        // The offset is scaled to the free part of the track. In the same example an offset of 15
        // out of 30 gives 150, which is halfway, and an offset of 30 puts the thumb's end on the
        // track's end.
        const float thumbY = (float) R.getY() + 3.0f + scrollOffset * (trackH - thumbH) / (float) juce::jmax (1, n - shown);
        g.setColour (paintRed.withAlpha (0.72f));
        g.fillRoundedRectangle (trackX, thumbY, trackW, thumbH, 2.0f);
    }
}

void MidiMappingPanel::drawDetails (juce::Graphics& g) const
{
    // As in the table, the unsigned comparison rejects a negative index together with one past the
    // end, so commands is read only for a real selection.
    const bool valid = (unsigned) selectedIndex < (unsigned) commands.size();
    drawCard (g, detailsArea, 10.0f, selectedIndex >= 0);
    auto inner = detailsArea.reduced (12);

    g.setColour (paintMainText);
    g.setFont (paintFont (11.8f, true));
    g.drawText ("Detalhes do Comando", inner.removeFromTop (juce::jmin (23, inner.getHeight())),
                juce::Justification::centredLeft, true);
    inner.removeFromTop (4);
    // The height is taken before the box is cut off. The box gets at most 72 of it and the label
    // at most 31, so the label line is never taller than the box.
    const int below = inner.getHeight();
    const auto box = inner.removeFromTop (juce::jmin (72, inner.getHeight()));

    g.setColour (paintInner);
    g.fillRoundedRectangle ((float) box.getX(), (float) box.getY(), (float) (box.getWidth() - 1), (float) (box.getHeight() - 1), 8.0f);
    g.setColour (juce::Colours::white.withAlpha (0.085f));
    g.drawRoundedRectangle ((float) box.getX() + 0.5f, (float) box.getY() + 0.5f, (float) (box.getWidth() - 1),
                            (float) (box.getHeight() - 1), 8.0f, 1.0f);

    if (valid)
    {
        const auto& c = commands.getReference (selectedIndex);
        // The icon column is 38 pixels when there is room, and 7 pixels of margin on both sides
        // leave 24 for an icon of 18. The text to the right starts at m, so it follows when the
        // column shrinks.
        const int m = juce::jmin (38, box.getWidth());
        drawCommandIcon (g, { box.getX() + 7, box.getY() + 7, juce::jmax (0, m - 14), box.getHeight() - 14 }, c.kind, true);
        const int nh = juce::jmin (31, below);
        g.setColour (paintMainText);
        g.setFont (paintFont (11.8f, true));
        g.drawFittedText (c.label, box.getX() + m, box.getY(), juce::jmax (0, box.getWidth() - m - 5), nh,
                          juce::Justification::centredLeft, 1, 0.76f);
        g.setColour (paintGrey);
        g.setFont (paintFont (9.3f, false));
        // The order sets the priority: an old mapping asks for revalidation even if it is bound,
        // then comes the bound state, and last the hint on how to learn a control.
        const auto line = c.needsRevalidation ? juce::String ("Mapa antigo pendente: confira o alvo e clique Revalidar")
                                              : (c.isBound ? juce::String ("Mapeamento ativo e persistido")
                                                           : juce::String ("Selecione e mova um controle MIDI"));
        g.drawFittedText (line, box.getX() + m, box.getY() + nh, juce::jmax (0, box.getWidth() - m - 5),
                          juce::jmax (0, box.getHeight() - nh), juce::Justification::centredLeft, 2, 0.78f);
    }
    else
    {
        g.setColour (paintGrey);
        g.setFont (paintFont (10.5f, false));
        g.drawFittedText ("Selecione um comando na tabela para editar ou aprender.", box.getX() + 12, box.getY() + 12,
                          juce::jmax (0, box.getWidth() - 24), juce::jmax (0, box.getHeight() - 24),
                          juce::Justification::centredLeft, 2, 0.78f);
    }

    static const char* const labels[6] = { "Tipo", "Canal MIDI", "CC / Nota", "Dispositivo", "Controle fisico", "Modo" };
    g.setColour (paintGrey);
    g.setFont (paintFont (8.8f, true));

    // The labels are paired with fieldCells by position, so both have to keep the same order.
    // Taking the smaller count means that nothing is read from the list while it holds fewer than
    // six cells.
    for (int i = 0; i < juce::jmin (6, fieldCells.size()); ++i)
    {
        const auto cell = fieldCells.getReference (i);
        // The caption uses the top 10 pixels of its cell at most.
        g.drawText (labels[i], cell.getX(), cell.getY(), cell.getWidth(), juce::jmin (10, cell.getHeight()),
                    juce::Justification::centredLeft);
    }
}

//==============================================================================
void MidiMappingPanel::drawCommandIcon (juce::Graphics& g, juce::Rectangle<int> area, TargetKind kind, bool selected)
{
    // The icon has a fixed size of 18 by 18 and is centred, not scaled. The glyphs below use
    // offsets within that square, so they would need changing along with its size.
    const auto square = juce::Rectangle<float> (18.0f, 18.0f).withCentre (area.toFloat().getCentre());
    g.setColour ((selected ? paintRed : paintGrey).withAlpha (0.16f));
    g.fillRoundedRectangle (square, 4.0f);
    g.setColour (selected ? paintMainText : paintGrey.brighter (0.15f));
    const auto c = square.getCentre();
    const float sx = square.getX(), sy = square.getY();

    // The scene commands share one glyph, panic has a warning triangle, and other kinds fall to
    // the default of three small faders. A new kind therefore gets an icon without a change here.
    switch (kind)
    {
        case TargetKind::NextScene:
        case TargetKind::PreviousScene:
        case TargetKind::LoadScene:
            g.drawRoundedRectangle (sx + 4.0f, sy + 4.0f, 10.0f, 10.0f, 2.0f, 1.2f);
            g.drawLine (c.x - 2.0f, c.y, c.x + 3.0f, c.y, 1.2f);
            break;

        case TargetKind::Panic:
        {
            juce::Path triangle;
            triangle.addTriangle (c.x, sy + 3.0f, sx + 15.0f, sy + 15.0f, sx + 3.0f, sy + 15.0f);
            g.strokePath (triangle, juce::PathStrokeType (1.3f));
            g.fillEllipse (c.x - 0.8f, c.y + 2.5f, 1.6f, 1.6f);
            break;
        }

        default:
        {
            const float xs[3] = { c.x - 4.0f, c.x, c.x + 4.0f };
            // The knobs step down by 2 pixels from left to right, so the faders look set to
            // different levels.
            const float knobs[3] = { c.y - 2.0f, c.y, c.y + 2.0f };

            for (int i = 0; i < 3; ++i)
            {
                g.drawLine (xs[i], sy + 4.0f, xs[i], sy + 14.0f, 1.1f);
                g.fillEllipse (xs[i] - 1.7f, knobs[i] - 1.7f, 3.4f, 3.4f);
            }

            break;
        }
    }
}

// Draws a rounded label at the left of its column. The width comes from pillWidth, which is given
// the text and the space available, and the height is the area's less 7 pixels at the top and
// bottom, so a row of 36 gives a ph of 22.
void MidiMappingPanel::drawPill (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour colour)
{
    const int pw = pillWidth (text, area.getWidth());
    const int ph = juce::jmax (0, area.getHeight() - 14);
    const juce::Rectangle<float> pill ((float) area.getX() + 2.0f, (float) area.getY() + 7.0f, (float) juce::jmax (0, pw - 1),
                                       (float) juce::jmax (0, ph - 1));
    g.setColour (colour.withAlpha (0.12f));
    g.fillRoundedRectangle (pill, 5.0f);
    g.setColour (colour.withAlpha (0.34f));
    // The half pixel shift puts the outline on whole pixels, and the one pixel already taken from
    // the width and height keeps it from growing past the pill's bounds.
    g.drawRoundedRectangle (pill.translated (0.5f, 0.5f), 5.0f, 1.0f);
    g.setColour (colour.brighter (0.25f));
    g.setFont (paintFont (8.6f, true));
    g.drawFittedText (text, area.getX() + 7, area.getY() + 7, juce::jmax (0, pw - 10), ph, juce::Justification::centred, 1, 0.72f);
}

// Keeps a plain value on one line: a long one is first squeezed to 72 percent of its width and
// then cut short, so it does not run into the next column.
void MidiMappingPanel::drawCell (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text)
{
    g.setColour (paintMainText.withAlpha (0.78f));
    g.setFont (paintFont (9.4f, false));
    g.drawFittedText (text, area, juce::Justification::centredLeft, 1, 0.72f);
}

// The keyboard-response editor's layout and drawing.

#include "ui/picker/VelocityCurvePanel.h"

#include <cmath>

namespace
{
    // Lays out and draws the keyboard-response editor. resized cuts the panel into rectangles and
    // stores them together with the compact flag, and the paint methods read those stored values,
    // so a change of size must pass through resized before the next paint. One table of output
    // values, displayTable, feeds the large curve, the selected tile's thumbnail, the handles, the
    // touch marks and the status text, which keeps them in agreement. pathFor turns such a table
    // into a line for both the graph and the tiles. Drawing changes no panel state.
    const juce::Colour curvePaintAccent { 0xffff5a6eu };
    const juce::Colour curvePaintAmber { 0xffffb648u };
    const juce::Colour curvePaintText { 0xfff5f3f4u };
    const juce::Colour curvePaintMuted { 0xffa3a1adu };
    const juce::Colour curvePaintDim { 0xff8e8c99u };
    const juce::Colour curvePaintLine { 0xff22222bu };

    // The accented texts and arrows here are written as UTF-8 bytes, so they must be decoded as
    // UTF-8 rather than handed to juce::String as plain characters.
    juce::String curvePaintUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

//==============================================================================
void VelocityCurvePanel::resized()
{
    // Set before anything else because layoutTileCard and the paint methods read it too. Either
    // limit is enough: 800 by 519 is compact, 700 by 520 is not.
    compact = getHeight() < 520 || getWidth() < 700;
    const int margin = compact ? 12 : 24;
    headerHeight = compact ? 50 : 84;
    auto area = getLocalBounds();

    headerArea = area.removeFromTop (headerHeight);
    const auto headerInner = headerArea.reduced (margin, 0);
    // The 48 pixels kept free on the right hold the 40 pixel close button and an 8 pixel gap. At a
    // width of 900 the title spans 24 to 828 and the button 836 to 876.
    titleArea = { headerInner.getX(), headerArea.getY() + (compact ? 6 : 15), headerInner.getWidth() - 48, compact ? 22 : 30 };
    subtitleArea = { headerInner.getX(), headerArea.getY() + (compact ? 27 : 48), headerInner.getWidth() - 48, compact ? 18 : 20 };
    closeButton.setBounds (headerInner.getRight() - 40, headerArea.getCentreY() - 20, 40, 40);

    // Emptied on every pass, because paint takes an empty footerArea as the sign to draw no
    // footer. Without this a panel shrunk to compact would keep its old footer.
    footerArea = {};
    footerHintArea = {};

    if (! compact)
    {
        footerArea = area.removeFromBottom (std::min (68, area.getHeight()));
        const int doneWidth = std::min (120, footerArea.getWidth());
        doneButton.setBounds (footerArea.getRight() - 24 - doneWidth, footerArea.getY() + 14, doneWidth,
                              std::max (0, footerArea.getHeight() - 28));
        // The hint ends 16 pixels before the button, so doneButton must have its bounds by now.
        footerHintArea = footerArea.withLeft (footerArea.getX() + margin).withRight (doneButton.getX() - 16);
    }

    // The compact layout has no footer to hold this button; closing is then left to the close
    // button and Escape.
    doneButton.setVisible (! compact);

    auto body = area.reduced (margin, 0);
    body.removeFromTop (compact ? 8 : 20);
    body.removeFromBottom (std::min (body.getHeight(), compact ? 8 : 20));
    const int gap = compact ? 10 : 16;

    // A body at least a quarter wider than high puts the tiles on the right, otherwise they go
    // below. A 900 by 600 panel leaves a body of 852 by 408, and 852 is above 510, so the tiles go
    // right, 307 wide (0.36 of 852), and the graph card keeps 529 after the gap of 16.
    if ((float) body.getWidth() >= 1.25f * (float) body.getHeight())
    {
        const int tileWidth = juce::jlimit (compact ? 236 : 300, 400, juce::roundToInt (0.36f * (float) body.getWidth()));
        tileCard = body.removeFromRight (std::min (tileWidth, body.getWidth()));
        body.removeFromRight (std::min (gap, body.getWidth()));
    }
    else
    {
        // The two rules meet at the threshold: 0.42 of 453 rounds to 190, so the card does not
        // jump in height there. The cap of 330 takes effect from a body height of about 786.
        const int tileHeight = body.getHeight() < 453 ? 190 : std::min (330, juce::roundToInt (0.42f * (float) body.getHeight()));
        tileCard = body.removeFromBottom (std::min (tileHeight, body.getHeight()));
        body.removeFromBottom (std::min (gap, body.getHeight()));
    }

    // The graph card gets what is left, so the tile card and the gap must be removed first.
    graphCard = body;

    // Graph card: the graph above the description and the status line.
    auto inner = graphCard.reduced (compact ? 10 : 18, compact ? 8 : 14);
    // The cap of a quarter means the two text lines together take at most half of a very low card,
    // leaving the rest to the graph.
    const int lineHeight = std::min (compact ? 17 : 20, inner.getHeight() / 4);
    statusArea = inner.removeFromBottom (lineHeight);
    descriptionArea = inner.removeFromBottom (lineHeight);
    inner.removeFromBottom (std::min (compact ? 4 : 8, inner.getHeight()));
    graph.setBounds (inner);

    layoutTileCard (tileCard);
}

// Splits the tile card into heading, tile grid and button row. It needs compact to be up to date
// and all eleven tileButtons to exist, since the last loop dereferences each of them.
void VelocityCurvePanel::layoutTileCard (juce::Rectangle<int> card)
{
    auto inner = card.reduced (compact ? 10 : 20, compact ? 10 : 18);
    headingArea = {};

    if (! compact)
    {
        headingArea = inner.removeFromTop (std::min (28, inner.getHeight()));
        inner.removeFromTop (std::min (12, inner.getHeight()));
    }

    auto row = inner.removeFromBottom (std::min (compact ? 38 : 40, inner.getHeight()));
    inner.removeFromBottom (std::min (compact ? 8 : 14, inner.getHeight()));

    // Two buttons get a third of the row less 12 and the undo button takes the remainder, which
    // comes out wider. A row of 267 gives 77, 77 and 101 with two gaps of 6.
    const int third = std::max (0, row.getWidth() / 3 - 12);
    addPointButton.setBounds (row.removeFromLeft (third));
    row.removeFromLeft (6);
    removePointButton.setBounds (row.removeFromLeft (third));
    row.removeFromLeft (6);
    undoButton.setBounds (row);
    removePointButton.setButtonText (inner.getWidth() < 366 ? "Remover" : "Remover ponto");

    // The column count whose tiles come out largest; a tie keeps fewer columns.
    const int tileGap = compact ? 6 : 8;
    const int maxHeight = compact ? 76 : 104;
    int bestColumns = 2;
    float bestScore = -1.0f, bestWidth = 0.0f, bestHeight = 0.0f;

    for (int columns = 2; columns <= 6; ++columns)
    {
        // Division rounded up: 11 tiles in 3 columns need (11 + 2) / 3 = 4 rows.
        const int rows = (tileCount + columns - 1) / columns;
        const float w = (float) (inner.getWidth() - tileGap * (columns - 1)) / (float) columns;
        const float h = juce::jlimit (40.0f, (float) maxHeight, (float) (inner.getHeight() - tileGap * (rows - 1)) / (float) rows);
        // The score is the height of the largest 13:10 box that fits in a tile, so neither very
        // flat nor very narrow tiles win. For an inner area of 267 by 278 with gaps of 8, two
        // columns score 40, three score 63.5 and four score 46.7, so three are used.
        const float score = std::min (h, w * 10.0f / 13.0f);

        if (score > bestScore)
        {
            bestScore = score;
            bestColumns = columns;
            bestWidth = w;
            bestHeight = h;
        }
    }

    for (int i = 0; i < tileCount; ++i)
    {
        const int column = i % bestColumns, line = i / bestColumns;
        // Left and right edges are each rounded from the exact position, so rounding errors do not
        // add up along a row. With a width of 83.67 and a gap of 8 the columns become 0 to 84, 92
        // to 175 and 183 to 267.
        const int x = inner.getX() + juce::roundToInt ((float) column * (bestWidth + (float) tileGap));
        const int y = inner.getY() + juce::roundToInt ((float) line * (bestHeight + (float) tileGap));
        int right = inner.getX() + juce::roundToInt ((float) column * (bestWidth + (float) tileGap) + bestWidth);

        // The last tile stretches over the unused columns of its row. With three columns, tile 10
        // starts in the middle column and covers the right one as well.
        if (i == tileCount - 1)
            right = inner.getRight();

        tileButtons[i]->setBounds (x, y, right - x, juce::roundToInt (bestHeight));
    }
}

//==============================================================================
juce::String VelocityCurvePanel::descriptionText() const
{
    // The index is clamped because it goes straight into a fixed array.
    const auto& tile = tiles[juce::jlimit (0, tileCount - 1, selectedTile)];
    return curvePaintUtf8 (tile.title) + ": " + curvePaintUtf8 (tile.description);
}

juce::String VelocityCurvePanel::statusText() const
{
    // A selected point takes precedence over the last touch. The value −1 for no selection fails
    // this test, as does an index left over from a longer curve.
    if (juce::isPositiveAndBelow (selectedPoint, current.count))
    {
        const int input = current.points[(size_t) selectedPoint].in;
        // The output is read from displayTable, not from the point itself, so the number matches
        // the height at which the handle is drawn.
        return "Ponto " + juce::String (selectedPoint + 1) + " de " + juce::String (current.count) + ":  toque "
               + juce::String (input) + curvePaintUtf8 ("  \xe2\x86\x92  som ") + juce::String ((int) displayTable[(size_t) input]);
    }

    if (touchCount > 0)
    {
        // Entry 0 is the newest touch. Its age plays no part here, so the text stays after the
        // mark on the graph has faded.
        const int v = touches[0].velocity;
        return curvePaintUtf8 ("Seu \xc3\xbaltimo toque: ") + juce::String (v) + curvePaintUtf8 ("  \xe2\x86\x92  o instrumento recebeu ")
               + juce::String ((int) displayTable[(size_t) v]);
    }

    return "Toque uma tecla para ver onde o seu toque cai.";
}

void VelocityCurvePanel::paintCard (juce::Graphics& g, juce::Rectangle<int> card) const
{
    g.setColour (juce::Colour (0xff0d0d11u));
    g.fillRoundedRectangle (card.toFloat(), 14.0f);
    g.setColour (curvePaintLine);
    // Moving the outline in by half a pixel keeps the whole 1 pixel stroke inside the card.
    g.drawRoundedRectangle (card.toFloat().reduced (0.5f), 14.0f, 1.0f);
}

void VelocityCurvePanel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff14141au));
    g.fillRoundedRectangle (bounds, cornerRadius);
    g.setColour (juce::Colour (0xff2b2b36u));
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerRadius, 1.0f);

    g.setColour (curvePaintText);
    g.setFont (juce::Font (compact ? 16.0f : 24.0f, juce::Font::bold));
    g.drawText ("Resposta das teclas", titleArea, juce::Justification::centredLeft, true);
    g.setColour (curvePaintMuted);
    g.setFont (juce::Font (compact ? 11.5f : 14.0f));
    // The literal is split because a hex escape swallows every hex digit after it: without the
    // break, the letter a would become part of the escape.
    g.drawText (curvePaintUtf8 ("Desenhe como a for\xc3\xa7""a do seu toque vira som."), subtitleArea, juce::Justification::centredLeft, true);

    g.setColour (curvePaintLine);
    g.fillRect (headerArea.getX(), headerArea.getBottom() - 1, headerArea.getWidth(), 1);

    if (! footerArea.isEmpty())
    {
        // Still uses the line colour set for the header rule above, so this must come before the
        // next setColour.
        g.fillRect (footerArea.getX(), footerArea.getY(), footerArea.getWidth(), 1);
        g.setColour (curvePaintDim);
        g.setFont (juce::Font (13.0f));
        g.drawFittedText (curvePaintUtf8 ("Arraste um ponto para mudar a curva. Puxe a linha para criar um ponto; dois cliques num ponto apagam."),
                          footerHintArea, juce::Justification::centredLeft, 2, 0.9f);
    }

    paintCard (g, graphCard);
    paintCard (g, tileCard);

    if (! headingArea.isEmpty())
    {
        g.setColour (curvePaintText);
        g.setFont (juce::Font (18.0f, juce::Font::bold));
        g.drawText ("Curvas prontas", headingArea, juce::Justification::centredLeft, true);
    }

    g.setFont (juce::Font (compact ? 12.0f : 13.5f));
    g.setColour (curvePaintMuted);
    g.drawFittedText (descriptionText(), descriptionArea, juce::Justification::centredLeft, 1, 0.8f);

    // The same test as in statusText, so the colour fits the text: light for a point, amber for a
    // touch, dim for the prompt.
    const bool pointShown = juce::isPositiveAndBelow (selectedPoint, current.count);
    g.setColour (pointShown ? curvePaintText : touchCount > 0 ? curvePaintAmber : curvePaintDim);
    g.drawFittedText (statusText(), statusArea, juce::Justification::centredLeft, 1, 0.8f);
}

//==============================================================================
juce::Path VelocityCurvePanel::pathFor (const Table& table, juce::Rectangle<float> area)
{
    // Draws entries 1 to 127 of the table; entry 0 is ignored. An area without width or height
    // gives an empty path, so callers can stroke the result without checking.
    juce::Path path;

    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return path;

    auto pointAt = [&] (int input, float value)
    {
        // Both axes map 1..127 to the full side, and y is counted up from the bottom because
        // screen coordinates grow downwards. Input 64 with value 64 lands in the exact centre, as
        // 63 / 126 is 0.5.
        return juce::Point<float> (area.getX() + (float) (input - 1) / 126.0f * area.getWidth(),
                                   area.getBottom() - (value - 1.0f) / 126.0f * area.getHeight());
    };

    // Entries 2..126 smoothed over a centred window that shrinks towards the ends.
    std::array<float, 128> smooth {};

    for (int v = 1; v <= 127; ++v)
    {
        // The shrinking radius keeps the window inside 1..127 and centred, so a straight run keeps
        // its slope. Entry 64 averages 60 to 68, entry 3 averages 1 to 5, and entries 1 and 127
        // keep their own value.
        const int radius = std::min ({ 4, v - 1, 127 - v });
        float sum = 0.0f;

        for (int k = v - radius; k <= v + radius; ++k)
            sum += (float) table[(size_t) k];

        smooth[(size_t) v] = sum / (float) (2 * radius + 1);
    }

    path.startNewSubPath (pointAt (1, table[1]));

    for (int v = 2; v <= 126; ++v)
    {
        // Each smoothed entry is a control point, and each piece ends halfway to the next one.
        // Neighbouring pieces therefore share a tangent where they join and the line shows no
        // corners.
        const auto control = pointAt (v, smooth[(size_t) v]);
        const auto next = pointAt (v + 1, v + 1 <= 126 ? smooth[(size_t) v + 1] : (float) table[127]);
        path.quadraticTo (control, (control + next) * 0.5f);
    }

    // The last piece stops halfway between 126 and 127, so this short line brings the path to its
    // true end.
    path.lineTo (pointAt (127, table[127]));
    return path;
}

void VelocityCurvePanel::Graph::paint (juce::Graphics& g)
{
    const auto plot = plotArea();

    if (plot.getWidth() <= 0 || plot.getHeight() <= 0)
        return;

    for (int i = 0; i <= 8; ++i)
    {
        const float alpha = (i % 4 == 0) ? 0.11f : (i % 2 == 0 ? 0.065f : 0.035f);
        g.setColour (juce::Colours::white.withAlpha (alpha));
        const float x = plot.getX() + (float) i / 8.0f * plot.getWidth();
        const float y = plot.getY() + (float) i / 8.0f * plot.getHeight();
        g.fillRect (x, plot.getY(), 1.0f, plot.getHeight());
        g.fillRect (plot.getX(), y, plot.getWidth(), 1.0f);
    }

    {
        // This diagonal marks output equal to input: a table whose entries equal their index would
        // lie right on it.
        juce::Path diagonal, dashed;
        diagonal.startNewSubPath (plot.getBottomLeft());
        diagonal.lineTo (plot.getTopRight());
        const float dashes[] = { 4.0f, 5.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, diagonal, dashes, 2);
        g.setColour (juce::Colours::white.withAlpha (0.17f));
        g.fillPath (dashed);
    }

    const auto curve = VelocityCurvePanel::pathFor (panel.displayTable, plot);
    // The fill uses a closed copy. The stroke below takes the open path, otherwise the line would
    // also run along the sides and bottom of the plot.
    auto area = curve;
    area.lineTo (plot.getBottomRight());
    area.lineTo (plot.getBottomLeft());
    area.closeSubPath();
    g.setColour (curvePaintAccent.withAlpha (0.075f));
    g.fillPath (area);
    g.setColour (curvePaintAccent);
    g.strokePath (curve, juce::PathStrokeType (2.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Touches: older ones fade out, the newest stays (dimmed).
    const auto now = juce::Time::getMillisecondCounter();

    // Runs from oldest to newest so that the newest mark ends up on top.
    for (int i = panel.touchCount - 1; i >= 0; --i)
    {
        const auto& touch = panel.touches[(size_t) i];
        // The unsigned subtraction stays right when the millisecond counter wraps: a touch 10 ms
        // before the wrap, seen at counter 5, is 15 ms old.
        const float age = (float) (now - touch.timeMs) / (float) VelocityCurvePanel::touchFadeMs;
        const int v = juce::jlimit (1, 127, touch.velocity);
        const juce::Point<float> at (xOf (v), yOf (panel.displayTable[(size_t) v]));

        if (i > 0)
        {
            if (age < 1.0f)
            {
                g.setColour (curvePaintAmber.withAlpha ((1.0f - age) * 0.45f));
                g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (at));
            }

            continue;
        }

        // Falls from 1 to 0 over touchFadeMs. The halo vanishes with it, while the guide lines
        // keep an alpha of 0.16 and the dot 0.6.
        const float f = juce::jlimit (0.0f, 1.0f, 1.0f - age);
        g.setColour (curvePaintAmber.withAlpha (0.16f + 0.34f * f));
        g.fillRect (at.x, at.y, 1.0f, plot.getBottom() - at.y);
        g.fillRect (plot.getX(), at.y, at.x - plot.getX(), 1.0f);
        g.setColour (curvePaintAmber.withAlpha (0.22f * f));
        g.fillEllipse (juce::Rectangle<float> (26.0f, 26.0f).withCentre (at));
        g.setColour (juce::Colour (0xff0d0d11u));
        g.fillEllipse (juce::Rectangle<float> (14.0f, 14.0f).withCentre (at));
        g.setColour (curvePaintAmber.withAlpha (0.6f + 0.4f * f));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (at));
    }

    for (int i = 0; i < panel.current.count; ++i)
    {
        const int input = panel.current.points[(size_t) i].in;
        // The height comes from displayTable, so handles follow the shown response. They are drawn
        // after the touches and cover them where both meet.
        const juce::Point<float> at (xOf (input), yOf (panel.displayTable[(size_t) input]));
        const bool selected = i == panel.selectedPoint;
        g.setColour (juce::Colour (0xff0d0d11u));
        g.fillEllipse (juce::Rectangle<float> (selected ? 20.0f : 15.0f, selected ? 20.0f : 15.0f).withCentre (at));
        g.setColour (juce::Colours::white.withAlpha (selected ? 1.0f : 0.92f));
        g.fillEllipse (juce::Rectangle<float> (selected ? 16.0f : 11.0f, selected ? 16.0f : 11.0f).withCentre (at));

        if (selected)
        {
            g.setColour (curvePaintAccent);
            g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (at));
        }
    }

    const float labelSize = panel.compact ? 10.0f : 11.0f;
    g.setFont (juce::Font (labelSize));
    g.setColour (curvePaintDim);
    const juce::Rectangle<float> strip (plot.getX(), plot.getBottom() + 2.0f, plot.getWidth(), (float) getHeight() - plot.getBottom() - 2.0f);
    g.drawText ("suave", strip, juce::Justification::centredLeft, false);
    g.drawText ("forte", strip, juce::Justification::centredRight, false);
    g.drawText ("SEU TOQUE", strip, juce::Justification::centred, false);

    {
        // Limits the rotation to this block; the saved state puts the transform back at its end.
        juce::Graphics::ScopedSaveState state (g);
        const float cx = plot.getX() * 0.5f, cy = plot.getCentreY();
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, cy));
        // Width and height are swapped on purpose: the box is as wide as the plot is high, and the
        // quarter turn about its centre fits it into the left margin, with the text reading
        // upwards.
        g.drawText ("SOM QUE SAI", juce::Rectangle<float> (plot.getHeight(), plot.getX()).withCentre ({ cx, cy }),
                    juce::Justification::centred, false);
    }
}

//==============================================================================
void VelocityCurvePanel::TileButton::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const bool selected = panel.selectedTile == index;
    const auto r = getLocalBounds().toFloat();
    g.setColour (juce::Colour (selected ? 0xff1c1c24u : highlighted ? 0xff19191fu : 0xff14141au));
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (selected ? curvePaintAccent : curvePaintLine);
    g.drawRoundedRectangle (r.reduced (selected ? 0.75f : 0.5f), 10.0f, selected ? 1.5f : 1.0f);

    // The selected tile follows the live table, so its thumbnail changes while a point is dragged.
    // The others compute the table of the curve they stand for.
    const auto table = selected ? panel.displayTable : VelocityCurvePanel::tableForTile (index, panel.curveForTile (index));
    // Leaves 15 pixels below for the title, which the text at the end relies on. A tile of 84 by
    // 64 has a thumbnail of 64 by 39.
    const auto thumb = r.withTrimmedBottom (15.0f).reduced (10.0f, 0.0f).withTrimmedTop (8.0f).withTrimmedBottom (2.0f);
    g.setColour (selected ? curvePaintAccent : curvePaintMuted.withAlpha (0.75f));
    g.strokePath (VelocityCurvePanel::pathFor (table, thumb), juce::PathStrokeType (1.6f));

    g.setColour (selected ? curvePaintText : curvePaintMuted);
    g.setFont (juce::Font (11.5f, selected ? juce::Font::bold : juce::Font::plain));
    g.drawFittedText (getButtonText(), r.withTop (r.getBottom() - 15.0f).toNearestInt().reduced (4, 0),
                      juce::Justification::centred, 1, 0.75f);
}

/*
 * Paints an instrument-like screen in one of three layouts picked by height. Content arrives by
 * two routes, setProgram for title, subtitle and rows and poll for chord and levels; both compare
 * it with what is stored and call changed only on a difference. paint works from that stored state
 * alone. Each layout cuts pieces off one rectangle, so the order of the cuts decides who gets
 * space first and what is left for the rest. The compact and full layouts end in paintChannelList,
 * which picks a set of sizes and passes it to paintRow for each row that fits.
 */
#include "ui/look/OledDisplay.h"
#include "ui/look/RoroVazuRozUder.h"

#include <cmath>

namespace
{
    constexpr juce::uint32 screenBlack = 0xff0d0d0f;
    constexpr juce::uint32 badgeTop = 0xffff5a6e;
    constexpr juce::uint32 badgeBottom = 0xffd92b40;
    constexpr juce::uint32 chordAmber = 0xffffb648;

    juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }
    juce::Font plain (float height) { return juce::Font (height, juce::Font::plain); }

    /** The look's small spaced-out caption face. */
    juce::Font captionFont (float height) { return RoroVazuRozUder::stageLabel (height); }

    /** "A gap up to n": n pixels, or what is left when less. */
    float gapUpTo (float n, float left) { return juce::jmax (0.0f, juce::jmin (n, left)); }
}

// Pixel sizes of one list row. paintChannelList fills it by position and the fields are all
// floats, so reordering or inserting one would shift the values without a compile error.
struct OledDisplay::ListSizes
{
    float numberFont, labelFont, valueFont, valueColumn, barCell;
    float numberColumn, iconWidth, iconHeight, iconCell, iconGap, labelGap;
};

OledDisplay::OledDisplay()
{
    setInterceptsMouseClicks (false, false);
    startTimerHz (20);
}

OledDisplay::~OledDisplay()
{
    stopTimer();
}

//==============================================================================
void OledDisplay::setProgram (const juce::String& newTitle, const juce::String& newSubtitle, std::vector<Row> newRows)
{
    // Rows that count as equal are dropped, not stored, so small volume changes are measured from
    // the value on show. With -3.00 stored, -3.04 is ignored, but a following -3.08 differs by
    // 0.08 and is taken.
    if (newTitle == title && newSubtitle == subtitle && sameRows (newRows))
        return;

    title = newTitle;
    subtitle = newSubtitle;
    rows = std::move (newRows);
    changed();
}

bool OledDisplay::sameRows (const std::vector<Row>& other) const
{
    // Must come first: the loop indexes both vectors with the same i.
    if (other.size() != rows.size())
        return false;

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& a = rows[i];
        const auto& b = other[i];

        // Being a negated <=, the volume test counts a NaN difference as a change.
        if (a.number != b.number || a.levelChannel != b.levelChannel || a.icon != b.icon || a.label != b.label
            || a.value != b.value || a.on != b.on || a.highlighted != b.highlighted || a.empty != b.empty
            || ! (std::abs (a.valueDb - b.valueDb) <= 0.05f))
            return false;
    }

    return true;
}

void OledDisplay::poll()
{
    // While hidden or without area the providers are not called; the stored chord and levels stay
    // as they were until a later poll finds the display showing.
    if (! isShowing() || getWidth() <= 0 || getHeight() <= 0)
        return;

    bool dirty = false;

    if (chordTextProvider)
    {
        auto text = chordTextProvider();

        if (text != chordText)
        {
            chordText = std::move (text);
            dirty = true;
        }
    }

    if (channelLevelProvider)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            const float level = channelLevelProvider (c);

            // Compared with the last stored level, not the last one read, so a slow drift still
            // gets through: from 0.500, a reading of 0.510 is ignored and 0.513 is taken. A NaN
            // fails the test and leaves the stored level alone.
            if (std::abs (level - channelLevels[(size_t) c]) > 0.012f)
            {
                channelLevels[(size_t) c] = level;
                dirty = true;
            }
        }
    }

    // One call for the whole poll: a new chord and several moved levels together raise the
    // revision by one.
    if (dirty)
        changed();
}

void OledDisplay::changed()
{
    ++revision;
    repaint();
}

OledDisplay::Layout OledDisplay::layoutFor (int height) noexcept
{
    // Height 39 is still a strip, 40 to 89 is compact, and 90 and above is full.
    return height < 40 ? Layout::strip : height < 90 ? Layout::compact : Layout::full;
}

int OledDisplay::barChannelOf (const Row& row) noexcept
{
    // A negative levelChannel means "use the row's own number", which counts from 1: row 3 shows
    // channel 2. The clamp keeps the result a valid index into channelLevels, so number 0 gives 0
    // and number 20 gives 13.
    return juce::jlimit (0, numChannels - 1, row.levelChannel < 0 ? row.number - 1 : row.levelChannel);
}

float OledDisplay::barFillOf (float level) noexcept
{
    // The square root lifts quiet levels: 0.01 fills a tenth of the track and 0.25 half of it.
    // Negatives are raised to 0 first, since their root would be NaN. Levels up to about 0.0001
    // draw nothing.
    const float v = juce::jmin (1.0f, std::sqrt (juce::jmax (0.0f, level)));
    return v > 0.01f ? v : 0.0f;
}

//==============================================================================
void OledDisplay::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return;

    const juce::Rectangle<float> frame (0.5f, 0.5f, w - 1.0f, h - 1.0f);
    g.setColour (juce::Colour (screenBlack));
    g.fillRoundedRectangle (frame, 18.0f);
    g.setColour (juce::Colours::black.withAlpha (0.9f));
    g.drawRoundedRectangle (frame.reduced (0.5f), 18.0f, 1.4f);
    g.setColour (juce::Colours::white.withAlpha (0.06f));
    g.drawRoundedRectangle (frame.reduced (2.0f), 17.0f, 1.0f);

    switch (layoutFor (getHeight()))
    {
        case Layout::strip:   paintStrip (g, frame.reduced (8.0f, 3.0f)); break;
        case Layout::compact: paintCompact (g, frame.reduced (12.0f, 3.0f)); break;
        case Layout::full:    paintFull (g, frame.reduced (18.0f, 12.0f)); break;
    }
}

void OledDisplay::paintBadge (juce::Graphics& g, juce::Rectangle<float> badge, float radius)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (badgeTop), badge.getTopLeft(),
                                             juce::Colour (badgeBottom), badge.getBottomLeft(), false));
    g.fillRoundedRectangle (badge, radius);
}

// The badge takes its space on the left, then the chord chip on the right, and the subtitle gets
// what remains between them.
void OledDisplay::paintStrip (juce::Graphics& g, juce::Rectangle<float> line)
{
    if (title.isNotEmpty())
    {
        const auto font = bold (10.0f);
        // A long title is cut at 24% of the line, for example 96 pixels of 400, and then drawn
        // with an ellipsis.
        const float width = juce::jmin (font.getStringWidthFloat (title) + 15.0f, 0.24f * line.getWidth());
        const float height = juce::jmin (18.0f, line.getHeight());
        auto badge = line.removeFromLeft (width).withSizeKeepingCentre (width, height);
        paintBadge (g, badge, 3.0f);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (title, badge.reduced (6.0f, 0.0f), juce::Justification::centred, true);
        line.removeFromLeft (gapUpTo (7.0f, line.getWidth()));
    }

    // The chip is at most 76 wide, so the limit of 90 leaves the subtitle some room after the chip
    // and its gap.
    if (chordText.isNotEmpty() && line.getWidth() > 90.0f)
    {
        const auto font = bold (12.0f);
        const float width = juce::jmin (font.getStringWidthFloat (chordText) + 18.0f, 76.0f);
        const float height = juce::jmin (18.0f, line.getHeight());
        auto chip = line.removeFromRight (width).withSizeKeepingCentre (width, height);
        g.setColour (juce::Colour (chordAmber).withAlpha (0.12f));
        g.fillRoundedRectangle (chip, 3.0f);
        g.setColour (juce::Colour (chordAmber));
        g.setFont (font);
        g.drawText (chordText, chip, juce::Justification::centred, true);
        line.removeFromRight (gapUpTo (7.0f, line.getWidth()));
    }

    if (subtitle.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (bold (17.0f));
        // The text is squeezed to no less than 78% of its width before it is shortened.
        g.drawFittedText (subtitle, line.toNearestInt(), juce::Justification::centredLeft, 1, 0.78f);
    }
}

void OledDisplay::paintCompact (juce::Graphics& g, juce::Rectangle<float> content)
{
    // Of 500 pixels the header gets 170, the gap 12 and the channel list 318. This layout does not
    // draw the chord, though a new one still counts as a visible change in poll.
    auto header = content.removeFromLeft (0.34f * content.getWidth());
    content.removeFromLeft (gapUpTo (12.0f, content.getWidth()));

    if (title.isNotEmpty())
    {
        const auto font = bold (12.0f);
        // Capped at half the header so that a long title cannot push the subtitle out.
        const float width = juce::jmin (font.getStringWidthFloat (title) + 20.0f, header.getWidth() / 2.0f);
        auto badge = header.removeFromLeft (width).withSizeKeepingCentre (width, juce::jmin (20.0f, header.getHeight()));
        paintBadge (g, badge, 3.5f);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (title, badge.reduced (9.0f, 0.0f), juce::Justification::centred, true);
        header.removeFromLeft (gapUpTo (10.0f, header.getWidth()));
    }

    if (subtitle.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (bold (25.0f));
        g.drawText (subtitle, header, juce::Justification::centredLeft, true);
    }

    paintChannelList (g, content, false);
}

void OledDisplay::paintFull (juce::Graphics& g, juce::Rectangle<float> content)
{
    // Of 500 pixels the text column gets 260, the gap 22 and the channel list 218.
    auto column = content.removeFromLeft (0.52f * content.getWidth());
    content.removeFromLeft (gapUpTo (22.0f, content.getWidth()));

    if (title.isNotEmpty())
    {
        const auto font = bold (14.0f);
        const float height = juce::jmin (22.0f, column.getHeight());
        const float width = juce::jmin (font.getStringWidthFloat (title) + 24.0f, column.getWidth());
        // The whole row is taken off the column and only then narrowed, so the subtitle starts
        // below the badge and not beside it.
        const auto badge = column.removeFromTop (height).withWidth (width);
        paintBadge (g, badge, 3.5f);
        g.setColour (juce::Colours::white.withAlpha (0.18f));
        g.fillRect (badge.getX() + 3.0f, badge.getY() + 1.0f, juce::jmax (0.0f, badge.getWidth() - 6.0f), 1.0f);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (title, badge.reduced (11.0f, 0.0f), juce::Justification::centredLeft, true);
        column.removeFromTop (gapUpTo (10.0f, column.getHeight()));
    }

    if (subtitle.isNotEmpty())
    {
        const auto band = column.removeFromTop (juce::jmin (40.0f, column.getHeight()));
        g.setFont (bold (32.0f));
        // Two faint copies, one and two pixels lower, form a soft shadow. They have to be drawn
        // before the solid text, which covers them.
        g.setColour (juce::Colours::white.withAlpha (0.13f));
        g.drawText (subtitle, band.translated (0.0f, 1.0f), juce::Justification::centredLeft, true);
        g.drawText (subtitle, band.translated (0.0f, 2.0f), juce::Justification::centredLeft, true);
        g.setColour (juce::Colours::white);
        g.drawText (subtitle, band, juce::Justification::centredLeft, true);
    }

    // The gap comes out of the 26 pixels tested here, so with exactly 26 left the chip is 20 high.
    // Below a title and a subtitle, which use 22 + 10 + 40, the chord first appears at a display
    // height of 123.
    if (chordText.isNotEmpty() && column.getHeight() >= 26.0f)
    {
        column.removeFromTop (gapUpTo (6.0f, column.getHeight()));
        const auto font = bold (19.0f);
        const auto chip = column.removeFromTop (juce::jmin (26.0f, column.getHeight()))
                              .withWidth (juce::jmin (font.getStringWidthFloat (chordText) + 26.0f, column.getWidth()));
        g.setColour (juce::Colour (chordAmber).withAlpha (0.13f));
        g.fillRoundedRectangle (chip, 6.0f);
        g.setColour (juce::Colour (chordAmber).withAlpha (0.45f));
        g.drawRoundedRectangle (chip.reduced (0.5f), 6.0f, 1.0f);
        g.setColour (juce::Colour (chordAmber));
        g.setFont (font);
        g.drawText (chordText, chip, juce::Justification::centred, true);
    }

    paintChannelList (g, content, true);
}

//==============================================================================
void OledDisplay::paintChannelList (juce::Graphics& g, juce::Rectangle<float> area, bool full)
{
    g.setColour (juce::Colours::white.withAlpha (0.38f));
    g.setFont (captionFont (full ? 9.0f : 7.5f));
    g.drawText ("CANAIS", area.removeFromTop (juce::jmin (full ? 11.0f : 7.0f, area.getHeight())),
                juce::Justification::centredLeft, false);
    area.removeFromTop (gapUpTo (full ? 2.0f : 1.0f, area.getHeight()));

    if (area.getHeight() >= 1.0f)
    {
        g.setColour (juce::Colours::white.withAlpha (0.16f));
        g.fillRect (area.removeFromTop (1.0f));
    }

    area.removeFromTop (gapUpTo (full ? 4.0f : 2.0f, area.getHeight()));

    // Aims at five rows, within limits. A full display 90 high has 47 pixels here, and 9.4 is
    // raised to 10; one 200 high has 157, and 31.4 is lowered to 16, so more than five rows fit.
    const float rowHeight = juce::jlimit (full ? 10.0f : 7.5f, 16.0f, area.getHeight() / 5.0f);
    ListSizes sizes {};

    if (full)
    {
        const bool roomy = rowHeight >= 12.0f;
        // Values follow the field order of ListSizes. Rows of 12 pixels or more get the larger
        // fonts and wider columns; the number and icon sizes are the same for both.
        sizes = { roomy ? 9.0f : 8.0f, roomy ? 10.0f : 8.5f, roomy ? 12.0f : 10.0f, roomy ? 52.0f : 46.0f,
                  roomy ? 40.0f : 32.0f, 11.0f, 11.0f, 9.0f, 14.0f, 5.0f, 6.0f };
    }
    else
    {
        sizes = { 7.0f, 7.2f, 8.2f, 38.0f, 26.0f, 8.0f, 8.0f, 7.0f, 10.0f, 2.0f, 3.0f };
    }

    for (const auto& row : rows)
    {
        // The last row may be up to one pixel short; rows after it are not drawn. At display
        // height 40 the list has 22 pixels: two rows of 7.5 and a third of 7.
        if (area.getHeight() < rowHeight - 1.0f)
            break;

        paintRow (g, row, area.removeFromTop (juce::jmin (rowHeight, area.getHeight())), sizes);
    }
}

// Number and icon are cut from the left, volume and bar from the right, and the label gets the
// middle. Each cut is limited to the width left, so a narrow row loses its label first and no
// width goes negative.
void OledDisplay::paintRow (juce::Graphics& g, const Row& row, juce::Rectangle<float> r, const ListSizes& s)
{
    // Multiplied into the row's other colours to dim a channel that is off; the highlight band
    // below keeps its full strength.
    const float a = row.on ? 1.0f : 0.38f;

    if (row.highlighted)
    {
        g.setColour (juce::Colour (badgeBottom).withAlpha (0.28f));
        g.fillRoundedRectangle (r.expanded (3.0f, 0.5f), 2.5f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.45f * a));
    g.setFont (bold (s.numberFont));
    g.drawText (juce::String (row.number), r.removeFromLeft (juce::jmin (s.numberColumn, r.getWidth())),
                juce::Justification::centredLeft, false);

    const auto iconCell = r.removeFromLeft (juce::jmin (s.iconCell, r.getWidth()));
    r.removeFromLeft (gapUpTo (s.iconGap, r.getWidth()));

    // An empty row has given up its icon cell all the same, so its label lines up with the others,
    // but it may run on to the right edge.
    if (! row.empty)
    {
        paintIcon (g, row.icon, iconCell.withSizeKeepingCentre (s.iconWidth, s.iconHeight),
                   juce::Colours::white.withAlpha (0.85f * a));

        // Without a volume text no column is reserved, and the bar moves to the right edge.
        if (row.value.isNotEmpty())
        {
            const auto valueColumn = r.removeFromRight (juce::jmin (s.valueColumn, r.getWidth()));
            // Exactly 0 dB is still amber and exactly -3 dB is plain white.
            const auto colour = row.valueDb > 0.0f ? juce::Colour (0xffe0503a).withMultipliedAlpha (a)
                              : row.valueDb > -3.0f ? juce::Colour (0xffe0a83a).withMultipliedAlpha (a)
                                                    : juce::Colours::white.withAlpha (0.65f * a);
            g.setColour (colour);
            g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), s.valueFont, juce::Font::bold));
            g.drawText (row.value, valueColumn, juce::Justification::centredRight, false);
        }

        const auto cell = r.removeFromRight (juce::jmin (s.barCell, r.getWidth()));
        const float trackLength = juce::jmax (0.0f, s.barCell - 6.0f);
        const auto track = cell.withSizeKeepingCentre (trackLength, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.10f * a));
        g.fillRoundedRectangle (track, 1.5f);

        // A level of 0.25 gives v = 0.5: on a track of 34 pixels the fill is 17 long, with alpha
        // 0.775 when the row is on. Louder channels are thus both longer and stronger.
        if (const float v = barFillOf (channelLevels[(size_t) barChannelOf (row)]); v > 0.0f)
        {
            g.setColour (juce::Colour (badgeTop).withAlpha ((0.45f * v + 0.55f) * a));
            g.fillRoundedRectangle (track.withWidth (v * trackLength), 1.5f);
        }

        r.removeFromRight (gapUpTo (s.labelGap, r.getWidth()));
    }

    // Highlighting wins over empty, so a highlighted empty row has a full-strength label.
    g.setColour (juce::Colours::white.withAlpha ((row.highlighted ? 1.0f : row.empty ? 0.35f : 0.88f) * a));
    g.setFont (row.highlighted ? bold (s.labelFont) : plain (s.labelFont));
    g.drawText (row.label, r, juce::Justification::centredLeft, true);
}

// Shapes are placed as fractions of the box, so the same drawing serves the 11 by 9 icons of the
// full list and the 8 by 7 ones of the compact list.
void OledDisplay::paintIcon (juce::Graphics& g, Icon icon, juce::Rectangle<float> b, juce::Colour colour)
{
    g.setColour (colour);
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    switch (icon)
    {
        case Icon::Keys:
        {
            g.fillRoundedRectangle (b, 1.0f);
            // The black keys use the panel's own colour and so look like notches cut into the
            // white block.
            g.setColour (juce::Colour (screenBlack));
            g.fillRect (x + 0.24f * w, y, 0.13f * w, 0.62f * h);
            g.fillRect (x + 0.60f * w, y, 0.13f * w, 0.62f * h);
            break;
        }

        case Icon::Drawbars:
            g.fillRect (x + 0.06f * w, y + 0.35f * h, 0.18f * w, 0.65f * h);
            g.fillRect (x + 0.40f * w, y, 0.18f * w, h);
            g.fillRect (x + 0.74f * w, y + 0.55f * h, 0.18f * w, 0.45f * h);
            break;

        case Icon::Zigzag:
        {
            juce::Path p;

            for (int i = 0; i < 3; ++i)
            {
                // Three separate rising strokes, not one joined line. The last starts at 0.695 of
                // the width and ends at 0.995, just inside the box.
                const float left = x + (0.035f + 0.33f * (float) i) * w;
                p.startNewSubPath (left, y + h);
                p.lineTo (left + 0.3f * w, y);
            }

            g.strokePath (p, juce::PathStrokeType (1.2f));
            break;
        }

        case Icon::Wave:
        {
            juce::Path p;
            p.startNewSubPath (x, y + 0.5f * h);
            // The control points lie outside the box, but the curve goes only part of the way
            // towards them: its crest is at 0.175 of the height and its trough at 0.825.
            p.quadraticTo (x + 0.25f * w, y - 0.15f * h, x + 0.5f * w, y + 0.5f * h);
            p.quadraticTo (x + 0.75f * w, y + 1.15f * h, x + w, y + 0.5f * h);
            g.strokePath (p, juce::PathStrokeType (1.3f));
            break;
        }

        case Icon::Bell:
        {
            juce::Path p;
            p.startNewSubPath (x + 0.5f * w, y);
            p.quadraticTo (x + 0.86f * w, y + 0.05f * h, x + 0.92f * w, y + 0.78f * h);
            p.lineTo (x + 0.08f * w, y + 0.78f * h);
            p.quadraticTo (x + 0.14f * w, y + 0.05f * h, x + 0.5f * w, y);
            p.closeSubPath();
            g.fillPath (p);
            // The clapper starts at 0.80 of the height, just under the body's edge at 0.78, which
            // leaves a thin gap between them.
            g.fillEllipse (x + 0.38f * w, y + 0.80f * h, 0.24f * w, 0.20f * h);
            break;
        }

        case Icon::Module:
            g.drawRoundedRectangle (b.reduced (0.6f), 1.5f, 1.2f);
            g.fillRect (x + 0.42f * w, y + 0.30f * h, 0.16f * w, 0.40f * h);
            break;

        // An icon value without a drawing of its own also ends here, so a non-empty row still
        // shows a plain block.
        case Icon::None:
        default:
            g.fillRoundedRectangle (b.reduced (0.18f * w, 0.22f * h), 1.5f);
            break;
    }
}

/*
 * Turns the bar's public display fields into a tooltip and into one of four drawings, chosen
 * afresh in `paint` from the layout flags. Compact wins over desktop, and the rail flag picks a
 * look only when the bar is desktop and not compact. The two desktop looks split the bar into
 * cells, and one helper draws each cell inside its own clip; the chip looks share a single chip
 * routine. The fields are plain data, so nothing here notices a write to them: after changing one,
 * the writer has to repaint and, if the tooltip shows it, rebuild the tooltip. Sizes are worked
 * out from the current bounds on each paint, with clamps that stop a small bar from giving
 * negative widths.
 */
#include "ui/look/DeviceInfoBar.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <cmath>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    constexpr juce::uint32 cardColour = 0xff14141a;
    constexpr juce::uint32 chipOutline = 0xff22222b;
    constexpr juce::uint32 blockOutline = 0xff2b2b36;
    constexpr juce::uint32 mutedBright = 0xffa3a1ad;
    constexpr juce::uint32 mutedDim = 0xff8e8c99;
    constexpr juce::uint32 lightText = 0xfff5f3f4;

    enum StatusIcon { keyboardIcon, speakerIcon, gaugeIcon };

    juce::Rectangle<int> nearest (juce::Rectangle<float> r)
    {
        // Position and size are rounded separately, so the right edge can land a pixel away from
        // the rounded true edge: x 10.5 and width 20.5 give 11 and 21, ending at 32 rather than
        // 31.
        return { (int) std::lround (r.getX()), (int) std::lround (r.getY()),
                 (int) std::lround (r.getWidth()), (int) std::lround (r.getHeight()) };
    }

    juce::Font defaultFont (float height, bool bold, float kerning = 0.0f)
    {
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor (kerning);
    }

    /** The header's faces: SemiBold sans for names, the monospaced face for figures, 1.2 x the quoted size. */
    juce::Font skinFont (bool monospaced, float size, float kerning)
    {
        return SolmeaLiveSkin::font (monospaced ? SolmeaLiveSkin::Face::jetBrainsMonoSemiBold
                                                : SolmeaLiveSkin::Face::barlowSemiBold,
                                     size, kerning);
    }

    float textWidth (const juce::Font& font, const juce::String& text)
    {
        return font.getStringWidthFloat (text) + font.getExtraKerningFactor() * font.getHeight() * (float) text.length();
    }

    // Only exactly 1 takes the singular, so 0 reads as a plural. Both words must bring their own
    // leading space, since none is put after the number.
    juce::String countText (int count, const char* one, const char* many)
    {
        return juce::String (count) + (count == 1 ? one : many);
    }

    void strokeIconPath (juce::Graphics& g, const juce::Path& p, float thickness)
    {
        g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    /** The status block's icons, in the navigation buttons' line style, in a 16 x 16 square at (x, y). */
    void drawStatusIcon (juce::Graphics& g, StatusIcon icon, float x, float y)
    {
        const float s = 16.0f;
        // Maps fractions of the square to points, so 0.5, 0.5 is the centre, 8 px in from each
        // side.
        const auto at = [x, y, s] (float a, float b) { return juce::Point<float> (x + a * s, y + b * s); };
        juce::Path p;

        switch (icon)
        {
            case keyboardIcon:
                p.addRoundedRectangle (x + 0.8f, y + 1.5f, s - 1.6f, s - 3.0f, 2.0f);

                for (float a : { 0.25f, 0.5f, 0.75f })
                {
                    p.startNewSubPath (at (a, 0.12f));
                    p.lineTo (at (a, 0.88f));
                }
                break;

            case speakerIcon:
                p.startNewSubPath (at (0.17f, 0.4f));
                p.lineTo (at (0.17f, 0.6f));
                p.lineTo (at (0.31f, 0.6f));
                p.lineTo (at (0.5f, 0.77f));
                p.lineTo (at (0.5f, 0.23f));
                p.lineTo (at (0.31f, 0.4f));
                p.closeSubPath();
                // JUCE measures arc angles clockwise from 12 o'clock, in radians. 0.72 to 2.42 is
                // centred on about 1.57, a quarter turn, so the wave opens to the right of the
                // cone. The outer wave is centred the same way.
                p.addCentredArc (x + 0.54f * s, y + 0.5f * s, 0.167f * s, 0.167f * s, 0.0f, 0.72f, 2.42f, true);
                p.addCentredArc (x + 0.54f * s, y + 0.5f * s, 0.3125f * s, 0.3125f * s, 0.0f, 0.75f, 2.39f, true);
                break;

            case gaugeIcon:
                // From a quarter turn before 12 o'clock to a quarter turn after it: the upper half
                // circle of the dial. The needle then starts at the same centre point.
                p.addCentredArc (x + 8.0f, y + 13.0f, 6.5f, 6.5f, 0.0f, -juce::MathConstants<float>::halfPi,
                                 juce::MathConstants<float>::halfPi, true);
                p.startNewSubPath (x + 8.0f, y + 13.0f);
                p.lineTo (x + 11.2f, y + 8.0f);
                break;
        }

        // Each icon is gathered into one path and stroked once, in whatever colour the caller has
        // set on the graphics context.
        strokeIconPath (g, p, 1.35f);
    }
}

DeviceInfoBar::DeviceInfoBar()
{
    // The bar takes the clicks itself and child components get none, so releases reach `mouseUp`
    // here.
    setInterceptsMouseClicks (true, false);
}

DeviceInfoBar::~DeviceInfoBar() = default;

//==============================================================================
void DeviceInfoBar::setLatency (const juce::String& latency, const juce::String& detail)
{
    if (latency == latencyText && detail == latencyDetail)
        return;

    // Compared before the assignment below, which would make the two texts equal and lose the
    // repaint.
    const bool latencyChanged = latency != latencyText;
    latencyText = latency;
    latencyDetail = detail;
    updateTooltip();

    if (latencyChanged && railLayout)
        repaint();
}

juce::String DeviceInfoBar::tooltipText() const
{
    // Builds one device line, such as "TECLADO (USB): Name — conectado". The kind and its brackets
    // vanish when empty, and an empty name becomes "Nenhum". Accented text is written as UTF-8
    // bytes and has to go through `utf8`.
    const auto line = [] (const char* device, const juce::String& kind, const juce::String& name, bool connected)
    {
        auto text = utf8 (device);

        if (kind.isNotEmpty())
            text << " (" << kind << ")";

        text << ": " << (name.isNotEmpty() ? name : "Nenhum");
        text << (connected ? utf8 (" \xe2\x80\x94 conectado") : utf8 (" \xe2\x80\x94 n\xc3\xa3o conectado"));
        return text;
    };

    auto first = line ("TECLADO", keyboardKind, keyboardName, keyboardConnected);

    // Appended before the line break, so the map count stays on the keyboard's line.
    if (mapCount > 0)
        first << " | " << countText (mapCount, " mapa MIDI", " mapas MIDI");

    auto text = first + "\n" + line ("\xc3\x81UDIO", audioKind, audioName, audioConnected);

    // The latency detail depends on the rail flag, so a change of that flag also calls for a
    // tooltip rebuild.
    if (railLayout && latencyDetail.isNotEmpty())
        text << "\n" << latencyDetail;

    return text;
}

void DeviceInfoBar::updateTooltip()
{
    setTooltip (tooltipText());
}

// The first matching rule wins, so a name holding both "Automated CC" and "Launchkey" gives
// "Automated CC". An empty name matches no rule and comes back empty.
juce::String DeviceInfoBar::shortControllerName (const juce::String& name)
{
    if (name.containsIgnoreCase ("Automated CC"))
        return "Automated CC";

    if (const int at = name.indexOfIgnoreCase ("Launchkey"); at >= 0)
    {
        // Drops whatever stands before the product name and everything from the first double space
        // after it: "2- Launchkey 49  Port" becomes "Launchkey 49". Without a double space the
        // rest is kept whole, however long.
        const auto rest = name.substring (at);
        const int gap = rest.indexOf ("  ");
        return gap >= 0 ? rest.substring (0, gap) : rest;
    }

    if (name.containsIgnoreCase ("loopMIDI"))
        return "loopMIDI";

    if (name.length() <= 16)
        return name;

    // Fifteen characters and the ellipsis make 16, the same limit as the names passed through
    // unchanged above.
    return name.substring (0, 15) + juce::String::charToString ((juce::juce_wchar) 0x2026);
}

// With kind "USB" and two maps the full title is "USB TECLADO  •  2 MAPAS". With no kind and no
// maps just the base word is left.
juce::String DeviceInfoBar::keyboardChipTitle() const
{
    juce::String title = compactLayout ? "MIDI" : "TECLADO";

    if (keyboardKind.isNotEmpty())
        title = keyboardKind + " " + title;

    if (mapCount > 0)
        title << "  " << juce::String::charToString ((juce::juce_wchar) 0x2022) << "  " << mapCountText (mapCount);

    return title;
}

juce::String DeviceInfoBar::mapCountText (int count)
{
    return countText (count, " MAPA", " MAPAS");
}

// The three parts add up to w for any width from 0 up. 200 gives 96, 8, 96; 201 gives 96, 8, 97,
// the odd pixel going to the audio chip; 5 gives 0, 5, 0, all of it gap.
DeviceInfoBar::ChipSplit DeviceInfoBar::chipSplit (int w) noexcept
{
    // A bar narrower than the gap gets no keyboard chip at all, never one of negative width.
    const int kw = juce::jmax (0, juce::jmin (w, (w - 8) / 2));
    const int gap = juce::jmin (w - kw, 8);
    return { kw, gap, w - kw - gap };
}

// The card is 35 px high and centred while the bar has room: a height of 56 leaves 10.5 above and
// below. In a lower bar the margin stops at half a pixel, so a height of 30 gives a card of 29.
juce::Rectangle<float> DeviceInfoBar::statusBlockArea (juce::Rectangle<float> a) noexcept
{
    const float c = juce::jmax (0.5f, (a.getHeight() - 35.0f) / 2.0f);
    return { a.getX() + 0.5f, a.getY() + c, juce::jmax (0.0f, a.getWidth() - 1.0f), juce::jmax (0.0f, a.getHeight() - 2.0f * c) };
}

//==============================================================================
bool DeviceInfoBar::releaseRunsClick (const juce::MouseEvent& e) const
{
    // On a release the modifiers still name the button that went up.
    return onClick != nullptr && e.mods.isLeftButtonDown() && ! e.mods.isRightButtonDown() && ! e.mods.isMiddleButtonDown()
           && ! e.mouseWasDraggedSinceMouseDown() && getLocalBounds().contains (e.getPosition());
}

// The cursor is chosen on entry because `onClick` can be assigned or cleared at any time after
// construction. The repaint shows the hover tint, which two of the looks draw.
void DeviceInfoBar::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (onClick != nullptr ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void DeviceInfoBar::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void DeviceInfoBar::mouseUp (const juce::MouseEvent& e)
{
    // `releaseRunsClick` has already checked that the hook is set, so it is not tested again here.
    if (releaseRunsClick (e))
        onClick();
}

//==============================================================================
void DeviceInfoBar::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const auto bounds = getLocalBounds().toFloat();

    // Compact is tested here as well, so a bar with both flags set falls through to the single
    // chip below.
    if (desktopLayout && ! compactLayout)
    {
        if (railLayout)
            drawStatusBlock (g, bounds);
        else
            drawIntegratedRack (g, bounds);

        return;
    }

    const auto title = keyboardChipTitle();

    if (compactLayout)
    {
        auto value = keyboardName;

        // A chip under 38 px has room for one line of text, so the name is shortened first; from
        // 38 px up the full name may wrap onto two.
        if (h < 38)
            value = shortControllerName (value);

        // Tested after the shortening, which returns an empty name unchanged, so one check serves
        // both heights.
        if (value.isEmpty())
            value = "Nenhum";

        drawChip (g, bounds, title, value, keyboardConnected, Glyph::keyboard, keyboardActive, h >= 38 ? 2 : 1);
        return;
    }

    // Both chips take their place from the same split, so the audio chip starts exactly where the
    // gap ends.
    const auto split = chipSplit (w);
    const auto keyboardArea = bounds.withWidth ((float) split.keyboardWidth);
    const auto audioArea = bounds.withTrimmedLeft ((float) (split.keyboardWidth + split.gap));
    drawChip (g, keyboardArea, title, keyboardName.isNotEmpty() ? keyboardName : "Nenhum", keyboardConnected,
              Glyph::keyboard, keyboardActive, 1);

    const auto audioTitle = (audioKind.isNotEmpty() ? audioKind + " " : juce::String()) + utf8 ("\xc3\x81UDIO");
    drawChip (g, audioArea, audioTitle, audioName.isNotEmpty() ? audioName : "Nenhum", audioConnected, Glyph::speaker,
              false, 1);
}

void DeviceInfoBar::drawChip (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title,
                              const juce::String& value, bool connected, Glyph glyph, bool active, int maxLines)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    // The card sits half a pixel in at the sides and 1.5 px at top and bottom, which leaves room
    // for its 1 px outline inside the area.
    const float cw = juce::jmax (0.0f, w - 1.0f), ch = juce::jmax (0.0f, h - 3.0f);
    const juce::Rectangle<float> card (x + 0.5f, y + 1.5f, cw, ch);

    g.setColour (juce::Colour (cardColour));
    g.fillRoundedRectangle (card, 7.0f);
    g.setColour (juce::Colour (chipOutline));
    g.drawRoundedRectangle (card, 7.0f, 1.0f);

    // Padding is 8 px at each side and 5 px above and below the content; the icon column takes up
    // to 20 px of the width. At a height of 40 the card is 37 high, the content 27, and `m` falls
    // at 20, the middle of the chip.
    const float iw = juce::jmax (0.0f, cw - 16.0f), ih = juce::jmax (0.0f, ch - 10.0f);
    const float gc = juce::jmin (iw, 20.0f);
    const float tx = x + 8.5f + gc, ty = y + 6.5f;
    const float m = ty + ih / 2.0f;

    // Arriving MIDI decides the colour before the connection state does, so an active chip shows
    // the bright green whatever `connected` says.
    const auto dot = active ? juce::Colour (0xff3ddc84).brighter (0.25f)
                            : juce::Colour (connected ? 0xff5fd08a : 0xff6a6d75);
    // The 12 px halo and the 7 px dot share a centre, 12 px from the left edge and 5.5 px above
    // the middle. Moving one means moving the other.
    g.setColour (dot.withAlpha (0.25f));
    g.fillEllipse (x + 6.0f, m - 11.5f, 12.0f, 12.0f);
    g.setColour (dot);
    g.fillEllipse (x + 8.5f, m - 9.0f, 7.0f, 7.0f);

    g.setColour (juce::Colours::white.withAlpha (connected ? 0.55f : 0.3f));
    const juce::Rectangle<float> box (x + 7.5f, m + 1.0f, 13.0f, 11.0f);

    if (glyph == Glyph::speaker)
    {
        drawSpeakerIcon (g, box);
    }
    else
    {
        g.drawRoundedRectangle (box, 1.6f, 1.0f);
        g.fillRect (box.getX() + 4.29f, box.getY(), 1.0f, box.getHeight());
        g.fillRect (box.getX() + 8.58f, box.getY(), 1.0f, box.getHeight());

        for (float k : { 1.86f, 5.5f, 9.14f })
            g.fillRect (box.getX() + k, box.getY(), 2.0f, 6.05f);
    }

    // The title takes up to 10 px and the value gets what is left, so a very low chip loses the
    // value's space first. With 27 px of content the value has 17.
    const float th = juce::jmin (ih, 10.0f);
    g.setColour (juce::Colours::white.withAlpha (0.68f));
    g.setFont (defaultFont (9.2f, true, 0.1f));
    g.drawText (title, nearest ({ tx, ty, iw - gc, th }), juce::Justification::bottomLeft, false);

    g.setColour (juce::Colours::white.withAlpha (connected ? 0.92f : 0.34f));
    g.setFont (defaultFont (maxLines >= 2 ? 10.5f : 11.6f, true));
    // The text may be squeezed to 68 % of its width before it is cut short.
    g.drawFittedText (value, nearest ({ tx, ty + th, iw - gc, ih - th }), juce::Justification::centredLeft, maxLines, 0.68f);
}

// All points are fractions of the box, so the icon scales with it. It uses the colour the caller
// has set.
void DeviceInfoBar::drawSpeakerIcon (juce::Graphics& g, juce::Rectangle<float> b)
{
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    juce::Path p;
    p.startNewSubPath (x, y + 0.32f * h);
    p.lineTo (x + 0.28f * w, y + 0.32f * h);
    p.lineTo (x + 0.52f * w, y + 0.1f * h);
    p.lineTo (x + 0.52f * w, y + 0.9f * h);
    p.lineTo (x + 0.28f * w, y + 0.68f * h);
    p.lineTo (x, y + 0.68f * h);
    p.closeSubPath();
    g.fillPath (p);
    g.drawLine (x + 0.66f * w, y + 0.32f * h, x + 0.66f * w, y + 0.68f * h, 1.0f);
    g.drawLine (x + 0.82f * w, y + 0.18f * h, x + 0.82f * w, y + 0.82f * h, 1.0f);
}

//==============================================================================
void DeviceInfoBar::drawStatusBlock (juce::Graphics& g, juce::Rectangle<float> area)
{
    const auto b = statusBlockArea (area);

    g.setColour (juce::Colour (cardColour));
    g.fillRoundedRectangle (b, 8.0f);

    if (hovered())
    {
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.fillRoundedRectangle (b, 8.0f);
    }

    // This colour also paints the two cell dividers further down, so it has to stay current until
    // they are drawn.
    g.setColour (juce::Colour (blockOutline));
    g.drawRoundedRectangle ({ b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax (0.0f, b.getWidth() - 1.0f),
                              juce::jmax (0.0f, b.getHeight() - 1.0f) }, 8.0f, 1.0f);

    // The two device cells take 37 % each and latency takes the remainder, found by subtraction so
    // that the cells fill the card exactly: a width of 300 gives 111, 111 and 78.
    const float w1 = juce::jmin (b.getWidth(), 0.37f * b.getWidth());
    const float w2 = juce::jmin (b.getWidth() - w1, 0.37f * b.getWidth());
    const float w3 = b.getWidth() - w1 - w2;

    g.fillRect (b.getX() + w1, b.getY() + 1.0f, 1.0f, b.getHeight() - 2.0f);
    g.fillRect (b.getX() + w1 + w2, b.getY() + 1.0f, 1.0f, b.getHeight() - 2.0f);

    const auto cell = [&b] (float left, float width) { return juce::Rectangle<float> (b.getX() + left, b.getY(), width, b.getHeight()); };
    const auto missing = utf8 ("N\xc3\xa3o conectado");

    drawStatusCell (g, cell (0.0f, w1), "TECLADO", keyboardName.isNotEmpty() ? keyboardName : missing,
                    keyboardConnected, keyboardIcon, false, mapCount);
    // The literal is split because a hex escape takes in every hex digit after it: without the
    // break, the D and A of the word would become part of the escape. Adjacent literals are joined
    // again by the compiler.
    drawStatusCell (g, cell (w1, w2), utf8 ("SA\xc3\x8d" "DA DE \xc3\x81UDIO"), audioName.isNotEmpty() ? audioName : missing,
                    audioConnected, speakerIcon, false, 0);
    // An empty latency shows a dash in the dim colours; there is no connection flag for this cell,
    // so the text itself decides the brightness.
    drawStatusCell (g, cell (w1 + w2, w3), utf8 ("LAT\xc3\x8ANCIA"),
                    latencyText.isNotEmpty() ? latencyText : utf8 ("\xe2\x80\x94"), latencyText.isNotEmpty(), gaugeIcon,
                    true, 0);
}

void DeviceInfoBar::drawStatusCell (juce::Graphics& g, juce::Rectangle<float> c, const juce::String& caption,
                                    const juce::String& value, bool bright, int icon, bool monospacedValue, int count)
{
    // The clip keeps long text and the fixed-size icon inside the cell, and the saved state lifts
    // it again on return, so the next cell is not cut by this one.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (c.getSmallestIntegerContainer());

    const float cx = c.getX(), cy = c.getY(), cw = c.getWidth(), ch = juce::jmax (c.getHeight(), 0.0f);
    // What is left after 12 px of padding at each side is handed out in order: icon, gap, text. A
    // cell 111 wide has 87 px, which go to 16, 8 and 63; a narrow one runs out of text width
    // first.
    const float s = juce::jmax (0.0f, cw - 24.0f);
    const float ic = juce::jmin (s, 16.0f);

    g.setColour (juce::Colour (bright ? mutedBright : mutedDim));
    // The icon is always drawn 16 px wide; in a narrower slot the offset centres it there and the
    // clip trims it. The icon travels as an int because its enum is local to this source file and
    // the header cannot name it.
    drawStatusIcon (g, (StatusIcon) icon, cx + 12.0f + (ic - 16.0f) / 2.0f, cy + (ch - 16.0f) / 2.0f);

    const float gt = juce::jmin (s - ic, 8.0f);
    const float tx = cx + 12.0f + ic + gt;
    float tw = s - ic - gt;
    const float m = cy + ch / 2.0f;

    const auto captionFont = skinFont (false, 8.8f, 0.1f);
    g.setFont (captionFont);
    g.setColour (juce::Colour (mutedDim));

    if (count > 0)
    {
        const auto countLabel = mapCountText (count);
        g.drawText (countLabel, nearest ({ tx, m - 12.0f, tw, 10.0f }), juce::Justification::centredRight, true);
        // The caption gives up the label's width and 6 px more, and the `jmin` stops it at zero.
        tw -= juce::jmin (tw, textWidth (captionFont, countLabel) + 6.0f);
    }

    g.drawText (caption, nearest ({ tx, m - 12.0f, tw, 10.0f }), juce::Justification::centredLeft, true);

    g.setFont (skinFont (monospacedValue, monospacedValue ? 10.4f : 11.2f, 0.0f));
    g.setColour (juce::Colour (bright ? lightText : mutedBright));
    // The value line uses the full text width rather than `tw`, which the count label may have
    // reduced: that label stands on the caption's line only.
    g.drawText (value, nearest ({ tx, m, s - ic - gt, 13.0f }), juce::Justification::centredLeft, true);
}

//==============================================================================
void DeviceInfoBar::drawIntegratedRack (juce::Graphics& g, juce::Rectangle<float> area)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (hovered())
    {
        g.setColour (juce::Colours::white.withAlpha (0.025f));
        g.fillRoundedRectangle ({ x + 1.0f, y + 2.0f, juce::jmax (0.0f, w - 2.0f), juce::jmax (0.0f, h - 4.0f) }, 8.0f);
    }

    // The divider keeps a quarter of the height free at each end, up to 13 px: a height of 40
    // leaves a 20 px line, 60 leaves 34.
    const float inset = juce::jmin (h / 4.0f, 13.0f);
    // Ends on a whole pixel, so the 1 px line is not blurred over two columns. A width of 300 from
    // x 0 puts it at 151.
    const float column = (float) std::lround (std::floor (x + w / 2.0f) + 0.5f);
    g.setColour (juce::Colours::white.withAlpha (0.075f));
    g.fillRect (column, y + inset, 1.0f, juce::jmax (0.0f, h - 2.0f * inset));

    const float lw = juce::jmin (w, w / 2.0f);
    const bool clickable = onClick != nullptr;
    drawIntegratedDevice (g, { x, y, lw, h }, "TECLADO", keyboardName.isNotEmpty() ? keyboardName : utf8 ("N\xc3\xa3o conectado"),
                          keyboardConnected, Glyph::keyboard, keyboardActive, mapCount, clickable);
    // The audio half always passes false for activity and 0 for the count, so it shows neither the
    // halo nor a badge.
    drawIntegratedDevice (g, { x + lw, y, w - lw, h }, utf8 ("SA\xc3\x8d" "DA DE \xc3\x81UDIO"),
                          audioName.isNotEmpty() ? audioName : utf8 ("N\xc3\xa3o conectado"), audioConnected,
                          Glyph::speaker, false, 0, clickable);
}

// Space is handed out from the left and right edges inwards, with `tx` and `tw` tracking what
// remains for text. The order matters, because the thresholds for the chevron and the short title
// are tested against the width left at that point. At a width of 200 the padding leaves 172, the
// icon 139 and the chevron 124, which still fits the full title.
void DeviceInfoBar::drawIntegratedDevice (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& titleText,
                                          const juce::String& value, bool connected, Glyph glyph, bool active, int count,
                                          bool clickable)
{
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (area.getSmallestIntegerContainer());

    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float p = w < 155.0f ? 9.0f : 14.0f;
    const float iw = juce::jmax (0.0f, w - 2.0f * p), ih = juce::jmax (0.0f, h);

    if (iw <= 0.0f || ih <= 0.0f)
        return;

    const auto accent = juce::Colour (connected ? 0xff64d8ad : 0xffd7ac70);
    float tx = x + p, tw = iw;
    // When the icon is left out, its status dot goes too, and a smaller one is drawn beside the
    // value at the end.
    const bool withIcon = ih >= 32.0f && iw >= 110.0f;

    if (withIcon)
    {
        const juce::Rectangle<float> glyphBox (x + p, y + ih / 2.0f - 8.0f, 20.0f, 16.0f);
        g.setColour (juce::Colours::white.withAlpha (connected ? 0.68f : 0.4f));
        drawRackIcon (g, glyphBox, glyph);

        const float dx = glyphBox.getX() + 17.0f, dy = glyphBox.getY() + 14.0f;

        if (active)
        {
            g.setColour (accent.withAlpha (0.17f));
            g.fillEllipse (dx - 2.5f, dy - 2.5f, 10.0f, 10.0f);
        }

        // A dark disc 1.5 px larger all round cuts the status dot out of the icon beneath. It must
        // come after the halo and before the dot, since all three share one centre.
        g.setColour (juce::Colour (0xff191920));
        g.fillEllipse (dx - 1.5f, dy - 1.5f, 8.0f, 8.0f);
        g.setColour (accent);
        g.fillEllipse (dx, dy, 5.0f, 5.0f);

        // 23 px for the icon with its overhanging dot, then a 10 px gap, each limited to the width
        // there is.
        const float a = juce::jmin (iw, 23.0f);
        const float b = juce::jmin (iw - a, 10.0f);
        tx += a + b;
        tw -= a + b;
    }

    // The chevron uses 15 px with its gap, so the smallest width that gets one keeps 115, just
    // enough for the full title tested below. The chevron alone never forces the short title.
    if (clickable && tw >= 130.0f)
    {
        const float c = juce::jmin (tw, 10.0f);
        const float qx = tx + tw - c / 2.0f, qy = y + ih / 2.0f;
        juce::Path chevron;
        chevron.startNewSubPath (qx - 2.0f, qy - 3.0f);
        chevron.lineTo (qx + 1.0f, qy);
        chevron.lineTo (qx - 2.0f, qy + 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.24f));
        strokeIconPath (g, chevron, 1.2f);
        tw -= c;
        tw -= juce::jmin (tw, 5.0f);
    }

    const auto title = tw < 115.0f ? (glyph == Glyph::speaker ? utf8 ("\xc3\x81UDIO") : juce::String ("MIDI")) : titleText;
    // Title and value form a block of at most 32 px centred in the height: 12 for the title, a gap
    // of 2 and 18 for the value. In 40 px it starts 4 px down.
    const float bh = juce::jmin (ih, 32.0f);
    const float ty = y + (ih - bh) / 2.0f;
    const float th = juce::jmin (bh, 12.0f);
    const auto titleFont = defaultFont (8.6f, true, 0.08f);
    float titleWidth = tw;

    if (count > 0)
    {
        const auto badgeText = mapCountText (count);
        // The badge is its text plus 10 px, but at most 58 % of the text width, so the title
        // always keeps some room. The title then ends up to 5 px before the badge.
        const float bw = juce::jmin (tw, juce::jmin (0.58f * tw, textWidth (titleFont, badgeText) + 10.0f));
        const juce::Rectangle<float> badge (tx + tw - bw, ty + 0.5f, juce::jmax (0.0f, bw), juce::jmax (0.0f, th - 1.0f));
        g.setColour (juce::Colours::white.withAlpha (0.055f));
        g.fillRoundedRectangle (badge, 3.0f);
        g.setColour (juce::Colours::white.withAlpha (0.57f));
        g.setFont (titleFont);
        g.drawText (badgeText, nearest ({ badge.getX() + 4.0f, ty, juce::jmax (0.0f, bw - 8.0f), juce::jmax (0.0f, th) }),
                    juce::Justification::centred, true);
        titleWidth = tw - bw - juce::jmin (tw - bw, 5.0f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.43f));
    g.setFont (titleFont);
    g.drawText (title, nearest ({ tx, ty, titleWidth, th }), juce::Justification::centredLeft, true);

    const float rest = bh - th;
    const float gv = juce::jmin (rest, 2.0f);
    juce::Rectangle<float> valueBox (tx, ty + th + gv, tw, rest - gv);

    // The dot takes the start of the value line and pushes the value 9 px right; the title above
    // stays where it was.
    if (! withIcon)
    {
        g.setColour (accent);
        g.fillEllipse (tx, valueBox.getCentreY() - 2.0f, 4.0f, 4.0f);
        const float shift = juce::jmin (tw, 9.0f);
        valueBox = valueBox.withTrimmedLeft (shift);
    }

    g.setColour (juce::Colour (connected ? 0xffeef1f5 : mutedBright));
    g.setFont (defaultFont (13.0f, false));
    g.drawText (value, nearest (valueBox), juce::Justification::centredLeft, true);
}

void DeviceInfoBar::drawRackIcon (juce::Graphics& g, juce::Rectangle<float> b, Glyph glyph)
{
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    if (glyph == Glyph::keyboard)
    {
        g.drawRoundedRectangle (x + 0.7f, y + 0.7f, juce::jmax (0.0f, w - 1.4f), juce::jmax (0.0f, h - 1.4f), 2.1f, 1.2f);

        for (float a : { w / 4.0f, w / 2.0f, 3.0f * w / 4.0f })
        {
            // The divider runs through the lower half only, because the short filled key on the
            // same centre line covers the upper part.
            g.fillRect (x + a - 0.5f, y + h / 2.0f, 1.0f, h / 2.0f - 1.3f);
            g.fillRoundedRectangle (x + a - 1.1f, y + 1.4f, 2.2f, 0.44f * h, 0.5f);
        }

        return;
    }

    // Cone and sound waves go into one path and are stroked, so the cone is an outline here.
    // Horizontal offsets are fixed to the 20 px wide box the caller passes.
    juce::Path p;
    p.startNewSubPath (x + 1.0f, y + 5.5f);
    p.lineTo (x + 5.0f, y + 5.5f);
    p.lineTo (x + 9.0f, y + 2.0f);
    p.lineTo (x + 9.0f, y + h - 2.0f);
    p.lineTo (x + 5.0f, y + h - 5.5f);
    p.lineTo (x + 1.0f, y + h - 5.5f);
    p.closeSubPath();
    p.startNewSubPath (x + 12.0f, y + 5.0f);
    p.quadraticTo (x + 15.0f, y + h / 2.0f, x + 12.0f, y + h - 5.0f);
    p.startNewSubPath (x + 15.0f, y + 2.0f);
    // A quadratic curve reaches only halfway to its control point, so this wave bulges to 17.5 px
    // and stays inside the box although the control point is at 20.
    p.quadraticTo (x + 20.0f, y + h / 2.0f, x + 15.0f, y + h - 2.0f);
    strokeIconPath (g, p, 1.25f);
}

// Toggle switches, tick boxes and the procedural logo mark of the default look.

#include "ui/look/RoroVazuRozUder.h"

#include "ui/look/LookRules.h"

using namespace BelvarionLook;

namespace
{
    // Draws the caption on one line from x to the right edge. Text that is too long is squeezed
    // horizontally down to minScale and then shortened with an ellipsis.
    void drawLabelText (juce::Graphics& g, juce::ToggleButton& toggle, float x, float fontHeight, float minScale, float a)
    {
        // The alpha multiplies the one already in the text colour, so a translucent colour set on
        // the toggle stays translucent when enabled and fades further when disabled.
        g.setColour (toggle.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (a));
        g.setFont (juce::Font (fontHeight));
        const auto left = juce::roundToInt (x);
        // The width is what remains right of the switch: a toggle 100 wide with x 36.3 leaves 64.
        // It is held at 0 when the switch alone is wider than the component.
        g.drawFittedText (toggle.getButtonText(), left, 0, juce::jmax (0, toggle.getWidth() - left), toggle.getHeight(),
                          juce::Justification::centredLeft, 1, minScale);
    }
}

// Chooses between three drawings: a desktop button, a desktop switch and the classic switch. Each
// desktop drawing returns once finished, so the code after them runs for the classic look only. Of
// the three, only the desktop switch reacts to down.
void RoroVazuRozUder::drawToggleButton (juce::Graphics& g, juce::ToggleButton& toggle, bool highlighted, bool down)
{
    const auto w = (float) toggle.getWidth();
    const auto h = (float) toggle.getHeight();
    const auto on = toggle.getToggleState();
    const auto focused = toggle.hasKeyboardFocus (false);

    if (usesDesktopControls (toggle))
    {
        if (w <= 0.0f || h <= 0.0f)
            return;

        // The property is looked up on every paint, and a toggle that lacks it is drawn as a
        // switch.
        if ((bool) toggle.getProperties().getWithDefault ("solmeaToggleAsButton", false))
        {
            // The half pixel offset and the size reduced by one put the one pixel outline wholly
            // inside: a width of 100 gives edges at 0.5 and 99.5. The floors keep the size from
            // going negative below one pixel.
            const juce::Rectangle<float> b (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
            const auto a = toggle.isEnabled() ? 1.0f : 0.42f;
            // The on state wins over hovering, so a toggled button does not change when the mouse
            // passes over it.
            g.setColour (col (on ? 0xff2a1219u : highlighted ? 0xff23232cu : 0xff1c1c24u).withMultipliedAlpha (a));
            g.fillRoundedRectangle (b, 6.0f);
            g.setColour (col (on ? 0xff5a2430u : 0xff2b2b36u).withMultipliedAlpha (a));
            g.drawRoundedRectangle (b, 6.0f, 1.0f);
            g.setColour ((on ? Palette::toggledRedText : Palette::text).withMultipliedAlpha (a));
            g.setFont (juce::Font (juce::jlimit (12.0f, 14.0f, 0.4f * h)));
            g.drawFittedText (toggle.getButtonText(), toggle.getLocalBounds().reduced (4, 1), juce::Justification::centred, 1, 0.8f);

            // This drawing has no focus outline of its own.
            if (focused)
                drawFocusMark (g, toggle.getLocalBounds().toFloat(), 6.0f);

            return;
        }

        // Narrow toggles get a smaller switch to leave room for the caption. At h 24 the compact
        // track is 16 high and about 28.5 wide, the regular one 18 high and 33.3 wide.
        const auto compact = w < 126.0f;
        const auto th = compact ? juce::jlimit (13.0f, 16.0f, h - 4.0f) : juce::jlimit (13.0f, 18.0f, h - 2.0f);
        const auto tw = th * (compact ? 1.78f : 1.85f);
        const auto ty = h / 2.0f - th / 2.0f;
        const auto a = toggle.isEnabled() ? 1.0f : 0.42f;
        const juce::Rectangle<float> track (1.0f, ty, tw, th);

        g.setColour (col (on ? 0xffa43d53u : (highlighted || down) ? 0xff454557u : 0xff383847u).withAlpha (a));
        g.fillRoundedRectangle (track, th / 2.0f);

        if (focused)
        {
            g.setColour (Palette::focusRed.withAlpha (a));
            g.drawRoundedRectangle (1.5f, ty + 0.5f, tw - 1.0f, th - 1.0f, th / 2.0f, 1.5f);
        }

        const auto d = th - 5.0f;
        // The track starts at x 1 and ends at tw + 1, and the knob keeps 2.5 pixels from whichever
        // end it is at. With tw 33.3 and d 13, the on position is 18.8 and the off position 3.5.
        const auto kx = on ? tw + 1.0f - d - 2.5f : 3.5f;
        g.setColour (col (on ? 0xfff5f3f4u : 0xffb4bdc9u).withAlpha (a));
        g.fillEllipse (kx, ty + th / 2.0f - d / 2.0f, d, d);

        // The caption offset counts from x 0 while the track ends at tw + 1, so the visible gap is
        // one pixel less than the number added here.
        drawLabelText (g, toggle, compact ? tw + 6.5f : tw + 8.0f,
                       compact ? juce::jlimit (11.0f, 12.0f, 0.75f * h) : juce::jlimit (11.0f, 13.0f, 0.75f * h), 0.88f, a);
        return;
    }

    // Classic switch.
    const auto th = juce::jlimit (14.0f, 20.0f, h - 2.0f);
    // The classic switch follows the height alone: h 24 gives a track 20 high and 37.2 wide,
    // whatever the width of the toggle.
    const auto tw = 1.86f * th;
    const auto ty = h / 2.0f - th / 2.0f;
    const auto a = toggle.isEnabled() ? 1.0f : 0.4f;
    const juce::Rectangle<float> track (1.0f, ty, tw, th);

    if (on)
        g.setGradientFill (juce::ColourGradient (col (0xffc21f3au).withMultipliedAlpha (a), 0.0f, track.getY(),
                                                 col (0xff8a1427u).withMultipliedAlpha (a), 0.0f, track.getBottom(), false));
    else
        g.setColour (col (0xff1d1d25u).withMultipliedAlpha (a));

    g.fillRoundedRectangle (track, th / 2.0f);

    // The order of the tests sets the priority: focus, then on, then hover. A focused switch that
    // is on differs from an unfocused one by the full strength of the same colour.
    const auto outline = focused     ? Palette::lightAccent
                         : on          ? Palette::lightAccent.withAlpha (0.55f)
                         : highlighted ? Palette::mutedText
                                       : col (0xff3a3a49u);
    g.setColour (outline.withMultipliedAlpha (a));
    g.drawRoundedRectangle (1.5f, ty + 0.5f, tw - 1.0f, th - 1.0f, th / 2.0f, 1.0f);

    const auto d = th - 5.0f;
    const auto kx = on ? tw + 1.0f - d - 2.5f : 3.5f;
    const auto ky = ty + th / 2.0f - d / 2.0f;
    g.setColour (juce::Colours::black.withAlpha (0.35f * a));
    // The shadow is the same circle one pixel lower, so it has to be painted before the knob.
    g.fillEllipse (kx, ky + 1.0f, d, d);
    g.setColour ((on ? juce::Colours::white : col (0xffb6bfccu)).withMultipliedAlpha (a));
    g.fillEllipse (kx, ky, d, d);

    drawLabelText (g, toggle, tw + 9.0f, juce::jlimit (11.5f, 13.0f, 0.62f * h), 0.86f, a);
}

void RoroVazuRozUder::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                   bool ticked, bool enabled, bool highlighted, bool down)
{
    const auto box = insetClamped ({ x, y, w, h }, 2.0f);

    // Builds the tick from three points given as fractions of the box, so it scales with the box.
    // y grows downwards, which makes the middle point, with the largest y, the bottom of the tick.
    const auto tickPath = [&box] (float ax, float ay, float bx, float by, float cx, float cy)
    {
        juce::Path p;
        p.startNewSubPath (box.getX() + ax * box.getWidth(), box.getY() + ay * box.getHeight());
        p.lineTo (box.getX() + bx * box.getWidth(), box.getY() + by * box.getHeight());
        p.lineTo (box.getX() + cx * box.getWidth(), box.getY() + cy * box.getHeight());
        return p;
    };

    if (usesDesktopControls (component))
    {
        // A box too small to survive the inset has nothing to show, so the desktop drawing stops.
        if (box.isEmpty())
            return;

        const auto a = enabled ? 1.0f : 0.42f;
        g.setColour (col (ticked ? 0xff8f3446u : (highlighted || down) ? 0xff23232cu : 0xff1c1c24u).withMultipliedAlpha (a));
        g.fillRoundedRectangle (box, 4.0f);

        const auto outlineBox = insetClamped (box, 0.5f);

        // The focus outline replaces the state outline instead of being added to it; the fill and
        // the tick still show whether the box is ticked.
        if (component.hasKeyboardFocus (false))
        {
            g.setColour (Palette::focusRed.withMultipliedAlpha (a));
            g.drawRoundedRectangle (outlineBox, 4.0f, 1.5f);
        }
        else
        {
            g.setColour ((ticked ? Palette::lightAccent.withAlpha (0.7f) : highlighted ? Palette::mutedText : Palette::outline)
                             .withMultipliedAlpha (a));
            g.drawRoundedRectangle (outlineBox, 4.0f, 1.0f);
        }

        if (ticked)
        {
            g.setColour (Palette::text.withAlpha (a));
            g.strokePath (tickPath (0.23f, 0.5f, 0.43f, 0.71f, 0.77f, 0.29f),
                          juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        return;
    }

    // In this drawing the fill and outline depend on ticked alone, and enabled affects only the
    // colour of the tick.
    g.setColour (ticked ? Palette::accent.withAlpha (0.85f) : Palette::widget);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (ticked ? Palette::lightAccent : Palette::outline);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);

    if (ticked)
    {
        g.setColour (enabled ? Palette::text : col (0xff7d7b88u));
        g.strokePath (tickPath (0.22f, 0.5f, 0.43f, 0.75f, 0.82f, 0.23f),
                      juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

// Draws the emblem entirely from shapes, with positions as fractions of its side, so it can be
// painted at different sizes. The order matters: the keyboard overlaps the foot of the chapel and
// has to come after it.
void RoroVazuRozUder::drawBelvarionMark (juce::Graphics& g, juce::Rectangle<float> area)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;

    // Restores the caller's colour and other graphics settings when the method returns.
    juce::Graphics::ScopedSaveState state (g);

    // The mark is square and uses the shorter side of the area. For S = 100 the emblem is 93 wide,
    // leaving a margin of 3.5 on each side.
    const auto S = juce::jmin (area.getWidth(), area.getHeight());
    const auto E = S - 2.0f * 0.035f * S;
    const auto emblem = juce::Rectangle<float> (E, E).withCentre (area.getCentre());
    const auto ox = emblem.getX();
    const auto oy = emblem.getY();
    // Maps fractions of the emblem to pixels: (0, 0) is its top left corner and (1, 1) its bottom
    // right.
    const auto pt = [=] (float a, float b) { return juce::Point<float> (ox + a * E, oy + b * E); };
    const auto corner = 0.21f * S;

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (emblem.translated (0.0f, 2.0f), corner);
    g.setColour (col (0xff790018u));
    g.fillRoundedRectangle (emblem, corner);
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.drawRoundedRectangle (emblem.reduced (0.025f * S), 0.88f * corner, 0.018f * S);
    g.setColour (col (0xffff6a7eu).withAlpha (0.9f));
    // Line widths scale with the mark but have a floor of one pixel, so outlines do not fade away
    // at small sizes: S = 32 would give 0.8 here.
    g.drawRoundedRectangle (emblem, corner, juce::jmax (0.025f * S, 1.0f));

    // Sound bars, mirrored on both sides.
    const float starts[] = { 0.10f, 0.145f, 0.19f, 0.235f };
    // The three arrays are read with the same index: bars grow taller and brighter towards the
    // middle. All need four entries to match the loop.
    const float heights[] = { 0.10f, 0.135f, 0.17f, 0.205f };
    const float alphas[] = { 0.28f, 0.36f, 0.44f, 0.52f };
    const auto barWidth = juce::jmax (0.024f * S, 1.0f);

    for (int k = 0; k < 4; ++k)
    {
        g.setColour (juce::Colours::white.withAlpha (alphas[k]));
        const auto h = heights[k] * E;
        // Bars of different heights share one centre line, at 51 percent of the emblem height.
        const auto top = oy + 0.51f * E - h / 2.0f;
        g.fillRoundedRectangle (ox + starts[k] * E, top, barWidth, h, 0.012f * S);
        // The bar width is subtracted as well so that the outer gaps match. With S = 100 the first
        // left bar starts 9.3 from the left edge, and its twin ends 9.3 from the right edge.
        g.fillRoundedRectangle (ox + E - starts[k] * E - barWidth, top, barWidth, h, 0.012f * S);
    }

    // Chapel.
    juce::Path chapel;
    // The outline starts at the roof's peak and runs down the left eave, along the wall and floor,
    // and up the right side. closeSubPath draws the last roof slope back to the peak.
    chapel.startNewSubPath (pt (0.5f, 0.27f));

    // Only the first entry names std::pair; it gives the list its element type, and the plain
    // braces after it rely on that.
    for (auto [a, b] : { std::pair { 0.28f, 0.47f }, { 0.33f, 0.47f }, { 0.33f, 0.83f }, { 0.67f, 0.83f }, { 0.67f, 0.47f },
                         { 0.72f, 0.47f } })
        chapel.lineTo (pt (a, b));

    chapel.closeSubPath();
    g.setColour (col (0xfff8f5f1u));
    g.fillPath (chapel);
    g.setColour (col (0xff4a050fu));
    g.strokePath (chapel, juce::PathStrokeType (juce::jmax (0.025f * S, 1.0f), juce::PathStrokeType::curved,
                                                juce::PathStrokeType::rounded));

    // Window.
    const juce::Rectangle<float> window (ox + 0.445f * E, oy + 0.39f * E, 0.11f * E, 0.18f * E);
    g.setColour (col (0xff6c0717u));
    g.fillRoundedRectangle (window, 0.045f * E);
    g.setColour (col (0xffff3655u));
    g.drawRoundedRectangle (window, 0.045f * E, juce::jmax (0.014f * S, 1.0f));

    // Keyboard.
    const juce::Rectangle<float> keys (ox + 0.31f * E, oy + 0.57f * E, 0.38f * E, 0.27f * E);
    const auto keyStroke = juce::jmax (0.014f * S, 1.0f);
    g.setColour (col (0xfff7f5f2u));
    g.fillRoundedRectangle (keys, 0.025f * S);
    g.setColour (col (0xff4a4545u));
    g.drawRoundedRectangle (keys, 0.025f * S, keyStroke);

    // The rounded line positions are kept because the black keys below are centred on them;
    // computing those separately could put them off the lines.
    float keyLines[4];

    for (int k = 1; k <= 4; ++k)
    {
        // Four lines make five white keys, each moved to a whole pixel. With S = 100 in an area
        // starting at x 0, they fall at 39, 46, 54 and 61.
        keyLines[k - 1] = (float) juce::roundToInt (keys.getX() + (float) k * keys.getWidth() / 5.0f);
        g.drawLine (keyLines[k - 1], keys.getY(), keyLines[k - 1], keys.getBottom(), keyStroke);
    }

    g.setColour (col (0xff171315u));
    const auto blackWidth = 0.4f * (keys.getWidth() / 5.0f);
    const auto blackHeight = 0.61f * keys.getHeight();

    // Index 2 is left out, so the black keys form a pair and a single one with a gap between, as
    // on a real keyboard.
    for (int line : { 0, 1, 3 })
        g.fillRoundedRectangle (keyLines[line] - blackWidth / 2.0f, keys.getY(), blackWidth, blackHeight, 0.012f * S);

    // Cross.
    const auto c = juce::jmax (0.045f * S, 1.5f);
    g.setColour (juce::Colours::white);
    // The upright ends at 0.265 of the height, just above the roof's peak at 0.27. Its thickness
    // is at least 1.5 pixels so that the cross stays visible on a small mark.
    g.fillRoundedRectangle (ox + 0.5f * E - c / 2.0f, oy + 0.075f * E, c, 0.19f * E, 0.45f * c);
    // The crossbar runs from 0.425 to 0.575, which centres it on the upright at 0.5.
    g.fillRoundedRectangle (ox + 0.425f * E, oy + 0.12f * E, 0.15f * E, c, 0.45f * c);
}

// The line icons of the navigation and header buttons, the desktop navigation contents, icon buttons, and the small
// rules the buttons, menus and stage skin share.

#include "ui/look/RoroVazuRozUder.h"

#include "ui/look/LookRules.h"

using namespace BelvarionLook;

namespace
{
    /** Builds one icon in the square (x, y, s): lines into one path stroked once at the end, dots filled first. */
    struct IconPen
    {
        // Top-left corner and side length of the icon square, in pixels. The drawing methods take
        // positions as fractions of s, so one set of numbers serves both the 15 px and the 17 px
        // navigation icons.
        float x, y, s;
        juce::Path lines;
        std::vector<juce::Rectangle<float>> dots;

        // Maps a fraction of the square to pixels. With x = 10, y = 3 and s = 17, p (0.5, 0.5)
        // gives (18.5, 11.5).
        juce::Point<float> p (float a, float b) const { return { x + a * s, y + b * s }; }

        // Starts its own sub-path, so the segment is not joined to whatever was drawn before it.
        // It also becomes the current sub-path, which a later quadTo, lineTo or closeSubPath would
        // act on.
        void line (float a0, float b0, float a1, float b1)
        {
            lines.startNewSubPath (p (a0, b0));
            lines.lineTo (p (a1, b1));
        }

        // Needs at least one point, because the first is read before the loop tests for the end.
        // When not closed, the sub-path stays open at the last point, so quadTo and lineTo can
        // carry on from there.
        void polyline (std::initializer_list<std::pair<float, float>> points, bool closed = false)
        {
            auto it = points.begin();
            lines.startNewSubPath (p (it->first, it->second));

            for (++it; it != points.end(); ++it)
                lines.lineTo (p (it->first, it->second));

            if (closed)
                lines.closeSubPath();
        }

        // Both quadTo and lineTo continue from the end of the current sub-path, so they belong
        // directly after a polyline or each other. The first pair given to quadTo is the control
        // point, the second the end point.
        void quadTo (float ca, float cb, float a, float b) { lines.quadraticTo (p (ca, cb), p (a, b)); }
        void lineTo (float a, float b) { lines.lineTo (p (a, b)); }

        // The centre is given in fractions but the diameter in pixels, so a constant diameter does
        // not grow with the icon. A caller that wants scaling multiplies by s itself, as navMore
        // does.
        void dot (float a, float b, float diameter)
        {
            dots.push_back (juce::Rectangle<float> (diameter, diameter).withCentre (p (a, b)));
        }

        // Position and size are fractions of the square; corner is a radius in pixels and stays
        // the same at each icon size.
        void roundedBox (float a, float b, float w, float h, float corner)
        {
            lines.addRoundedRectangle (x + a * s, y + b * s, w * s, h * s, corner);
        }

        // Angles are in radians, clockwise from twelve o'clock, so a span centred on about 1.57
        // faces right. The final true starts a new sub-path; without it a straight line would join
        // the arc to the previous shape.
        void arc (float a, float b, float radius, float from, float to)
        {
            const auto c = p (a, b);
            lines.addCentredArc (c.x, c.y, radius * s, radius * s, 0.0f, from, to, true);
        }
    };

    void mixerIcon (IconPen& pen)
    {
        // Each stem is split around its box: here it stops at 0.25, the box covers 0.26 to 0.44,
        // and it resumes at 0.45. Boxes are outlined and not filled, so an unbroken stem would
        // show through. Moving a box means moving both stem ends too.
        pen.line (0.18f, 0.12f, 0.18f, 0.25f);
        pen.line (0.18f, 0.45f, 0.18f, 0.88f);
        pen.roundedBox (0.07f, 0.26f, 0.22f, 0.18f, 1.0f);
        pen.line (0.5f, 0.12f, 0.5f, 0.53f);
        pen.line (0.5f, 0.73f, 0.5f, 0.88f);
        pen.roundedBox (0.39f, 0.54f, 0.22f, 0.18f, 1.0f);
        pen.line (0.82f, 0.12f, 0.82f, 0.25f);
        pen.line (0.82f, 0.45f, 0.82f, 0.88f);
        pen.roundedBox (0.71f, 0.26f, 0.22f, 0.18f, 1.0f);
    }

    /** Fills the pen's icon for an id; false for an id without an icon. */
    bool buildIcon (IconPen& pen, const juce::String& id, juce::Rectangle<float> area, bool recording)
    {
        // The insets in this branch are pixels taken from area, not fractions. An inset of 0.8
        // leaves room for half of the 1.35 px stroke, about 0.68, so the outline is not painted
        // outside the square.
        if (id == "navInstruments" || id == "navStage")
        {
            pen.lines.addRoundedRectangle (area.getX() + 0.8f, area.getY() + 1.5f, area.getWidth() - 1.6f,
                                           area.getHeight() - 3.0f, 2.0f);
            for (auto a : { 0.25f, 0.5f, 0.75f })
                pen.line (a, 0.12f, a, 0.88f);
        }
        else if (id == "navScenes")
        {
            for (auto b : { 0.22f, 0.5f, 0.78f })
            {
                pen.dot (0.14f, b, 2.4f);
                pen.line (0.36f, b, 0.92f, b);
            }
        }
        else if (id == "navPerformance")
        {
            // The session: a setlist with a play mark.
            for (auto b : { 0.24f, 0.5f, 0.76f })
                pen.line (0.08f, b, 0.46f, b);

            pen.polyline ({ { 0.6f, 0.28f }, { 0.94f, 0.5f }, { 0.6f, 0.72f } }, true);
        }
        else if (id == "navLive")
        {
            pen.line (0.12f, 0.34f, 0.12f, 0.66f);
            pen.line (0.31f, 0.22f, 0.31f, 0.78f);
            pen.line (0.5f, 0.1f, 0.5f, 0.9f);
            pen.line (0.69f, 0.22f, 0.69f, 0.78f);
            pen.line (0.88f, 0.34f, 0.88f, 0.66f);
        }
        else if (id == "navMidi")
        {
            // The 1 px inset keeps the stroke's outer half inside the area.
            pen.lines.addEllipse (area.getX() + 1.0f, area.getY() + 1.0f, area.getWidth() - 2.0f, area.getHeight() - 2.0f);
            pen.dot (0.28f, 0.55f, 1.6f);
            pen.dot (0.38f, 0.34f, 1.6f);
            pen.dot (0.62f, 0.34f, 1.6f);
            pen.dot (0.72f, 0.55f, 1.6f);
            pen.line (0.39f, 0.77f, 0.61f, 0.77f);
        }
        else if (id == "navSave")
        {
            pen.polyline ({ { 0.18f, 0.51f }, { 0.41f, 0.73f }, { 0.83f, 0.26f } });
        }
        else if (id == "navSaveFailed")
        {
            pen.polyline ({ { 0.5f, 0.09f }, { 0.93f, 0.88f }, { 0.07f, 0.88f } }, true);
            pen.line (0.5f, 0.35f, 0.5f, 0.57f);
            pen.dot (0.5f, 0.73f, 1.6f);
        }
        else if (id == "navPad")
        {
            // Naming std::pair on the first entry fixes the element type of the list; the bare
            // braces after it could not be deduced on their own.
            for (auto [a, b] : { std::pair { 0.08f, 0.08f }, { 0.58f, 0.08f }, { 0.08f, 0.58f }, { 0.58f, 0.58f } })
                pen.roundedBox (a, b, 0.34f, 0.34f, 2.0f);
        }
        else if (id == "navPlugins")
        {
            pen.line (0.35f, 0.08f, 0.35f, 0.3f);
            pen.line (0.66f, 0.08f, 0.66f, 0.3f);
            // The body is one sub-path: top edge, right side, two curves through the bottom
            // centre, then closeSubPath draws the left side back up to the start. The cable line
            // has to come after the close, since line() begins a new sub-path.
            pen.polyline ({ { 0.21f, 0.32f }, { 0.79f, 0.32f }, { 0.79f, 0.49f } });
            pen.quadTo (0.79f, 0.76f, 0.5f, 0.76f);
            pen.quadTo (0.21f, 0.76f, 0.21f, 0.49f);
            pen.lines.closeSubPath();
            pen.line (0.5f, 0.76f, 0.5f, 0.94f);
        }
        else if (id == "navLiveCam")
        {
            if (recording)
                return true; // the filled dot is drawn by the caller; nothing is stroked

            pen.roundedBox (0.06f, 0.25f, 0.6f, 0.5f, 2.0f);
            // Left open on the side facing the box, whose right edge at 0.66 already stands there.
            pen.polyline ({ { 0.67f, 0.39f }, { 0.93f, 0.26f }, { 0.93f, 0.74f }, { 0.67f, 0.61f } });
        }
        else if (id == "navLibraries")
        {
            pen.roundedBox (0.08f, 0.15f, 0.55f, 0.72f, 1.5f);
            pen.line (0.29f, 0.17f, 0.29f, 0.86f);
            pen.line (0.78f, 0.15f, 0.95f, 0.84f);
        }
        else if (id == "navClear")
        {
            pen.line (0.14f, 0.24f, 0.86f, 0.24f);
            pen.polyline ({ { 0.38f, 0.24f }, { 0.38f, 0.12f }, { 0.62f, 0.12f }, { 0.62f, 0.24f } });
            pen.polyline ({ { 0.24f, 0.24f }, { 0.29f, 0.88f }, { 0.71f, 0.88f }, { 0.76f, 0.24f } });
            pen.line (0.42f, 0.42f, 0.42f, 0.7f);
            pen.line (0.58f, 0.42f, 0.58f, 0.7f);
        }
        else if (id == "headerNav" || id == "navAudio")
        {
            mixerIcon (pen);
        }
        else if (id == "navSpeaker")
        {
            pen.polyline ({ { 0.17f, 0.4f }, { 0.17f, 0.6f }, { 0.31f, 0.6f }, { 0.5f, 0.77f }, { 0.5f, 0.23f }, { 0.31f, 0.4f } },
                          true);
            // Both waves share a centre and differ in radius. Their spans are symmetrical about
            // 1.57 radians, a quarter turn, so they open to the right of the speaker.
            pen.arc (0.54f, 0.5f, 0.167f, 0.72f, 2.42f);
            pen.arc (0.54f, 0.5f, 0.3125f, 0.75f, 2.39f);
        }
        else if (id == "undo")
        {
            pen.polyline ({ { 0.33f, 0.17f }, { 0.17f, 0.33f }, { 0.33f, 0.5f } });
            // Goes back to the arrow tip to start the shaft, because the curves below must
            // continue from (0.58, 0.33) and not from the end of the arrow head.
            pen.polyline ({ { 0.17f, 0.33f }, { 0.58f, 0.33f } });
            pen.quadTo (0.83f, 0.33f, 0.83f, 0.58f);
            pen.quadTo (0.83f, 0.83f, 0.58f, 0.83f);
            pen.lineTo (0.46f, 0.83f);
        }
        else if (id == "redo")
        {
            // Mirror image of undo: each horizontal fraction a becomes 1 - a, for example 0.33 to
            // 0.67 and 0.46 to 0.54. Change the two together to keep them a pair.
            pen.polyline ({ { 0.67f, 0.17f }, { 0.83f, 0.33f }, { 0.67f, 0.5f } });
            pen.polyline ({ { 0.83f, 0.33f }, { 0.42f, 0.33f } });
            pen.quadTo (0.17f, 0.33f, 0.17f, 0.58f);
            pen.quadTo (0.17f, 0.83f, 0.42f, 0.83f);
            pen.lineTo (0.54f, 0.83f);
        }
        else if (id == "notes")
        {
            pen.polyline ({ { 0.38f, 0.75f }, { 0.38f, 0.25f }, { 0.79f, 0.17f }, { 0.79f, 0.67f } });
            // The note heads are placed so that their right edges touch the stems: 0.17 + 0.21 =
            // 0.38 and 0.58 + 0.21 = 0.79, the two stem positions in the polyline above.
            pen.lines.addEllipse (pen.x + 0.17f * pen.s, pen.y + 0.65f * pen.s, 0.21f * pen.s, 0.21f * pen.s);
            pen.lines.addEllipse (pen.x + 0.58f * pen.s, pen.y + 0.57f * pen.s, 0.21f * pen.s, 0.21f * pen.s);
        }
        else if (id == "navMore")
        {
            for (auto a : { 0.22f, 0.5f, 0.78f })
                pen.dot (a, 0.5f, 0.16f * pen.s);
        }
        else if (id == "lock")
        {
            pen.roundedBox (0.2f, 0.45f, 0.6f, 0.43f, 2.0f);
            // Starts and ends at 0.45, the top edge of the body, so the shackle meets it on both
            // sides.
            pen.polyline ({ { 0.33f, 0.45f }, { 0.33f, 0.32f } });
            pen.quadTo (0.33f, 0.12f, 0.5f, 0.12f);
            pen.quadTo (0.67f, 0.12f, 0.67f, 0.32f);
            pen.lineTo (0.67f, 0.45f);
        }
        else if (id == "power")
        {
            pen.line (0.5f, 0.12f, 0.5f, 0.46f);
            // Runs from 0.7 radians round to 0.7 short of a full turn, leaving a gap of 1.4
            // radians, about 80 degrees, at the top for the vertical bar.
            pen.arc (0.5f, 0.55f, 0.31f, 0.7f, juce::MathConstants<float>::twoPi - 0.7f);
        }
        else
        {
            return false;
        }

        return true;
    }

    /** The button's text colour for its toggle state. */
    juce::Colour textColourFor (const juce::Button& b)
    {
        return b.findColour (b.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    }
}

//==============================================================================
void RoroVazuRozUder::drawDesktopNavigationIcon (juce::Graphics& g, const juce::String& id, juce::Rectangle<float> area,
                                                 bool recording)
{
    // Paints in whatever colour the caller has set on g. The scale comes from the width alone, so
    // area should be square. An id without an icon paints nothing and is not reported back.
    IconPen pen { area.getX(), area.getY(), area.getWidth(), {}, {} };

    if (! buildIcon (pen, id, area, recording))
        return;

    if (id == "navLiveCam" && recording)
    {
        // Insets the recording dot by 4 px a side, so a 17 px icon gives a 9 px dot. The clamps
        // turn an icon narrower than 8 px into an empty ellipse rather than one with a negative
        // size.
        g.fillEllipse (area.getX() + 4.0f, area.getY() + 4.0f, juce::jmax (0.0f, area.getWidth() - 8.0f),
                       juce::jmax (0.0f, area.getHeight() - 8.0f));
        return;
    }

    for (auto& d : pen.dots)
        g.fillEllipse (d);

    // Icons made only of dots, such as navMore, leave the path empty. The stroke width is fixed in
    // pixels, so lines keep the same weight at each icon size.
    if (! pen.lines.isEmpty())
        g.strokePath (pen.lines, juce::PathStrokeType (1.35f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::String RoroVazuRozUder::saveStatusLabel (const juce::Button& button)
{
    // Kept in a local because p points into this string's characters; it has to outlive the loop
    // and the copy made on return.
    const auto text = button.getButtonText();
    auto p = text.getCharPointer();

    // Leading status marks: check mark U+2713, warning sign U+26A0, spaces.
    while (! p.isEmpty() && (*p == 0x2713 || *p == 0x26a0 || *p == ' '))
        ++p;

    // Copies from the first character that is not a mark. Marks further inside the text stay, and
    // a text made only of marks and spaces gives an empty label.
    return juce::String (p);
}

bool RoroVazuRozUder::saveStatusFailed (const juce::Button& button)
{
    // Either sign is enough: a leading warning mark, or the word in the label in any letter case.
    // The second test also catches a failure text that carries no mark.
    const auto text = button.getButtonText().trimStart();
    return text.startsWithChar (0x26a0) || saveStatusLabel (button).containsIgnoreCase ("falhou");
}

bool RoroVazuRozUder::isDesktopPrimaryAction (const juce::Button& button, juce::Colour c)
{
    const auto id = button.getComponentID();

    // Toggling buttons, buttons that are on, and these ids are ruled out before the colour is
    // looked at, so a red fill on them does not count.
    if (button.getClickingTogglesState() || button.getToggleState() || id == "emptyChannelAdd" || id == "panicOutline"
        || id == "consoleSolo")
        return false;

    // Accepts clearly red fills: saturated, with the strongest channel at 133 or more, and red
    // well ahead of green and blue. RGB (181, 31, 56) passes, as 181 exceeds both 41.9 and 61.6.
    // An orange of (230, 180, 60) fails, because 1.35 * 180 = 243.
    return c.getSaturation() > 0.3f && c.getBrightness() >= 0.52f && (float) c.getRed() > 1.35f * (float) c.getGreen()
           && (float) c.getRed() > 1.1f * (float) c.getBlue();
}

bool RoroVazuRozUder::navigationLabelHidden (juce::TextButton& button)
{
    const auto id = button.getComponentID();

    // navMore and ids that are not navigation never report a hidden label, however narrow the
    // button.
    if (! isNavigationId (id) || id == "navMore")
        return false;

    auto& look = button.getLookAndFeel();
    // The same font call is used when the contents are painted, so the measured width matches what
    // is drawn.
    const auto font = look.getTextButtonFont (button, button.getHeight());
    const auto label = id == "navSave" ? saveStatusLabel (button) : button.getButtonText();
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();

    // Hides the label when it would not fit even squeezed to 84%, the minimum scale given to
    // drawFittedText below. The 20 and 25 are icon plus gap there, 15 + 5 and 17 + 8, so these
    // values must change together. At width 120 an ordinary button has 120 - 20 - 25 = 75 px,
    // which holds a label up to about 89 px wide.
    if (usesDesktopShell (button))
        return 0.84f * font.getStringWidthFloat (label) > juce::jmax (w - 20.0f, 0.0f) - (id == "navSave" ? 20.0f : 25.0f);

    // Outside the desktop shell the label is measured in capitals and may shrink to 72%. The
    // subtracted part is an icon of at most 14 px plus 7. At 90 by 30 that leaves 78 - 21 = 57 px,
    // enough for about 79 px of unsqueezed text.
    return 0.72f * font.getStringWidthFloat (label.toUpperCase())
           > juce::jmax (w - 12.0f, 0.0f) - (juce::jmin (juce::jmax (h - 4.0f, 0.0f) - 4.0f, 14.0f) + 7.0f);
}

void RoroVazuRozUder::drawDesktopNavigationContents (juce::Graphics& g, juce::TextButton& button, bool highlighted,
                                                     bool toggleOn)
{
    // Contents keep a margin of 10 px left and right and 3 px above and below. A button with less
    // than 1 px left inside them gets neither icon nor label.
    const auto bounds = button.getLocalBounds().toFloat();
    const auto iw = bounds.getWidth() - 20.0f;
    const auto ih = bounds.getHeight() - 6.0f;

    if (iw < 1.0f || ih < 1.0f)
        return;

    const auto id = button.getComponentID();
    const auto save = id == "navSave";
    const auto s = save ? 15.0f : 17.0f;
    const auto gap = save ? 5.0f : 8.0f;
    const auto label = save ? saveStatusLabel (button) : button.getButtonText();
    const auto failed = save && saveStatusFailed (button);

    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, label, 0.0f, 0.0f);
    // The -1 takes in all glyphs from index 0, and true counts white space as well. An empty label
    // has no glyphs to measure and is set to zero.
    const auto tw = label.isEmpty() ? 0.0f : glyphs.getBoundingBox (0, -1, true).getWidth();

    const auto hidden = navigationLabelHidden (button);
    // The cap at iw keeps an overlong label from pushing the icon past the left margin; the text
    // is squeezed instead. With the label hidden, the icon is centred alone.
    const auto groupWidth = hidden ? s : juce::jmin (s + gap + tw, iw);
    const auto a = button.isEnabled() ? 1.0f : 0.4f;
    const auto recording = (bool) button.getProperties().getWithDefault ("recording", false);
    const auto offText = button.findColour (juce::TextButton::textColourOffId);

    juce::Colour iconColour;

    // The order sets the priority: recording wins over the rest, and the save button keeps its own
    // text colour, which ignores the toggle state.
    if (recording)
        iconColour = Palette::lightAccent;
    else if (save)
        iconColour = offText;
    else if (toggleOn)
        iconColour = col (0xffffbec8u);
    else
        iconColour = Palette::mutedText;

    // Centres the icon and label as one group. For a 120 px wide ordinary button with a 51 px
    // label, iw is 100 and the group 76, so the icon starts at 10 + 50 - 38 = 22 and the label at
    // 22 + 17 + 8 = 47.
    const juce::Rectangle<float> icon (bounds.getX() + 10.0f + std::floor (iw / 2.0f) - groupWidth / 2.0f,
                                       bounds.getY() + 3.0f + std::floor (ih / 2.0f) - s / 2.0f, s, s);
    g.setColour (iconColour.withMultipliedAlpha (a));
    drawDesktopNavigationIcon (g, failed ? "navSaveFailed" : id, icon, recording);

    if (hidden)
        return;

    juce::Colour labelColour;

    // A failed save gives the label the same colour as its icon; otherwise the save label is muted
    // while its icon is not. Recording has no case here, so it changes the icon only.
    if (failed)
        labelColour = offText;
    else if (save)
        labelColour = Palette::mutedText;
    else if (highlighted || toggleOn)
        labelColour = col (0xfff6f2efu);
    else
        labelColour = col (0xffb7bdc7u);

    // Rounded to a whole pixel first, so that the width passed below is worked out from the same
    // left edge the text starts at.
    const auto x = (float) juce::roundToInt (icon.getX() + s + gap);
    g.setColour (labelColour.withMultipliedAlpha (a));
    g.setFont (font);
    g.drawFittedText (label,
                      juce::Rectangle<float> (x, bounds.getY() + 3.0f, juce::jmax (bounds.getX() + 10.0f + iw - x, 0.0f), ih)
                          .toNearestInt(),
                      juce::Justification::centredLeft, 1, 0.84f);
}

bool RoroVazuRozUder::drawIconButtonText (juce::Graphics& g, juce::TextButton& button)
{
    // Returns true once it has painted the contents and false when the button has neither
    // property, leaving the text to the caller.
    const auto& props = button.getProperties();
    const auto bounds = button.getLocalBounds().toFloat();
    const auto colour = textColourFor (button).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.42f);

    // Tested before the icon, so a button with both properties shows text only.
    if ((bool) props.getWithDefault ("solmeaPlainText", false))
    {
        g.setColour (colour);
        g.setFont (juce::Font (14.0f, button.getToggleState() ? juce::Font::bold : juce::Font::plain));
        g.drawFittedText (button.getButtonText(),
                          juce::Rectangle<float> (bounds.getX() + 6.0f, bounds.getY() + 1.0f,
                                                  juce::jmax (bounds.getWidth() - 12.0f, 0.0f),
                                                  juce::jmax (bounds.getHeight() - 2.0f, 0.0f))
                              .toNearestInt(),
                          juce::Justification::centred, 1, 0.8f);
        return true;
    }

    const auto iconId = props.getWithDefault ("solmeaBtnIcon", juce::var()).toString();

    if (iconId.isEmpty())
        return false;

    // The font follows 40% of the height within 12 to 15 px: a 34 px high button gets 13.6.
    const juce::Font font (juce::jlimit (12.0f, 15.0f, 0.4f * bounds.getHeight()), juce::Font::bold);
    const juce::Rectangle<float> inner (bounds.getX() + 8.0f, bounds.getY() + 2.0f, juce::jmax (bounds.getWidth() - 16.0f, 0.0f),
                                       juce::jmax (bounds.getHeight() - 4.0f, 0.0f));
    // The icon is 6 px shorter than the inner height and at most 18. Heights of 24 and 30 give 14
    // and 18.
    const auto s = juce::jmin (inner.getHeight() - 6.0f, 18.0f);
    const auto text = button.getButtonText();
    // Both stay zero without text, so the group is just the icon and sits in the middle.
    float gap = 0.0f, tw = 0.0f;

    if (text.isNotEmpty())
    {
        gap = 8.0f;
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        tw = glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    const auto groupWidth = juce::jmin (gap + s + tw, inner.getWidth());
    const juce::Rectangle<float> icon (inner.getCentreX() - groupWidth / 2.0f, inner.getCentreY() - s / 2.0f, s, s);
    g.setColour (colour);
    // An id that buildIcon does not know leaves the icon's space blank; the text keeps its place
    // and the method still returns true.
    drawDesktopNavigationIcon (g, iconId, icon, (bool) props.getWithDefault ("recording", false));

    if (text.isNotEmpty())
    {
        const auto x = icon.getX() + s + gap;
        g.setFont (font);
        g.drawFittedText (text, juce::Rectangle<float> (x, inner.getY(), juce::jmax (inner.getRight() - x, 1.0f), inner.getHeight())
                                    .toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.8f);
    }

    return true;
}

juce::String RoroVazuRozUder::plainNoDeviceText (const juce::String& text)
{
    // The two markers take three characters each. The length test rejects "<< >>", where both
    // would share one space, and returns it unchanged.
    if (! (text.startsWith ("<< ") && text.endsWith (" >>") && text.length() > 6))
        return text;

    // Cuts three characters from each end, then trims. "<< none >>" has 10 characters, so 3 to 7
    // is kept and the result is "None".
    const auto inner = text.substring (3, text.length() - 3).trim();

    if (inner.isEmpty())
        return inner;

    return inner.substring (0, 1).toUpperCase() + inner.substring (1);
}

juce::TextLayout RoroVazuRozUder::desktopTooltipLayout (const juce::String& text, float maxWidth)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setLineSpacing (2.0f);
    s.append (text, juce::Font (12.5f), Palette::text);

    juce::TextLayout layout;
    // Wraps the text at maxWidth, raised to at least 1 px so that a zero or negative width still
    // gives a usable line width.
    layout.createLayout (s, juce::jmax (maxWidth, 1.0f));
    return layout;
}

//==============================================================================
RoroVazuRozUder::PremiumTitleBarButton::PremiumTitleBarButton (const juce::String& name, int buttonType)
    : juce::Button (name), type (buttonType)
{
    // Stops the button taking keyboard focus, so a click on it leaves the focus where it was.
    setWantsKeyboardFocus (false);
}

void RoroVazuRozUder::PremiumTitleBarButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto b = getLocalBounds().toFloat();
    const auto cx = b.getCentreX();
    const auto cy = b.getCentreY();
    const auto close = type == juce::DocumentWindow::closeButton;

    if (highlighted || down)
    {
        // Being pressed outranks hovering and gives the stronger tint. Only the close button turns
        // red; the others get a faint white wash.
        g.setColour (close ? col (0xffb51f38u).withAlpha (down ? 0.92f : 0.74f)
                           : juce::Colours::white.withAlpha (down ? 0.105f : 0.06f));
        g.fillRect (b);
    }

    // A hairline on the left edge, 7 px short at top and bottom. It is drawn after the fill so
    // that the highlight does not cover it.
    g.setColour (juce::Colours::white.withAlpha (0.026f));
    g.fillRect (juce::Rectangle<float> (b.getX(), b.getY() + 7.0f, 1.0f, juce::jmax (b.getHeight() - 14.0f, 1.0f)));

    // Disabled is tested first, so a disabled button stays dim even under the mouse. This colour
    // is used for whichever symbol follows.
    g.setColour (juce::Colours::white.withAlpha (! isEnabled() ? 0.28f : highlighted ? 0.94f : 0.7f));

    if (close)
    {
        g.drawLine (cx - 4.3f, cy - 4.3f, cx + 4.3f, cy + 4.3f, 1.25f);
        g.drawLine (cx + 4.3f, cy - 4.3f, cx - 4.3f, cy + 4.3f, 1.25f);
    }
    else if (type == juce::DocumentWindow::maximiseButton)
    {
        // Toggled on, it shows two overlapping 8 by 7 frames, offset by 2 px each way; together
        // they span 10 by 9 px around the centre. Toggled off, it shows a single frame.
        if (getToggleState())
        {
            g.drawRect (juce::Rectangle<float> (cx - 3.0f, cy - 4.5f, 8.0f, 7.0f), 1.0f);
            g.drawRect (juce::Rectangle<float> (cx - 5.0f, cy - 2.5f, 8.0f, 7.0f), 1.0f);
        }
        else
        {
            g.drawRect (juce::Rectangle<float> (cx - 5.0f, cy - 4.0f, 10.0f, 8.0f), 1.0f);
        }
    }
    else
    {
        // A type that is neither close nor maximise ends up here and gets the single low bar.
        g.drawLine (cx - 5.0f, cy + 3.5f, cx + 5.0f, cy + 3.5f, 1.15f);
    }
}

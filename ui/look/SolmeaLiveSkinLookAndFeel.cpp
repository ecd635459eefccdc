// The stage skin's look: role-driven buttons, hidden combo boxes and labels, and the stage faders.

#include "ui/look/SolmeaLiveSkin.h"

#include "ui/look/LookRules.h"

namespace SolmeaLiveSkin
{

using BelvarionLook::insetClamped;

namespace
{
    juce::Colour col (juce::uint32 argb) { return juce::Colour (argb); }

    /** Single-line text without an ellipsis. */
    void plainText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Justification j)
    {
        g.drawText (text, area, j, false);
    }

    /** The icon square of a centred icon-and-text group. */
    juce::Rectangle<float> groupIcon (juce::Rectangle<float> bounds, float s, float groupWidth)
    {
        // Only the icon is placed here; callers put the text one gap to the right of it. In bounds
        // 200 wide, a group of 100 starts 50 in, and the icon is centred vertically.
        return { bounds.getX() + bounds.getWidth() / 2.0f - groupWidth / 2.0f, bounds.getY() + bounds.getHeight() / 2.0f - s / 2.0f,
                 s, s };
    }
}

juce::String LookAndFeel::role (const juce::Component& c)
{
    // An absent property is a void var, whose string is empty, and the drawing methods take an
    // empty role as the sign to use the default look.
    return c.getProperties().getWithDefault ("solmeaSkin", juce::var()).toString();
}

float LookAndFeel::metrics (const juce::Component& c)
{
    // Unlike metricsOf, this does not look at the component's size: without the property the scale
    // is 1, and a stored 0 is raised to 0.3.
    const auto u = (float) (double) c.getProperties().getWithDefault ("solmeaU", 1.0);
    return juce::jlimit (0.3f, 2.0f, u);
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& background,
                                        bool highlighted, bool down)
{
    const auto r = role (button);

    // Only an empty role goes to the base look. A role that matches none of the branches below
    // gets no background at all.
    if (r.isEmpty())
    {
        RoroVazuRozUder::drawButtonBackground (g, button, background, highlighted, down);
        return;
    }

    const auto u = metrics (button);
    const auto a = button.isEnabled() ? 1.0f : 0.4f;
    const auto bounds = button.getLocalBounds().toFloat();
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    // A rail entry takes its state from its properties through railIsActive, while the other roles
    // use the plain toggle state.
    const auto active = r == "rail" ? railIsActive (button) : button.getToggleState();

    if (r == "switch")
    {
        g.setColour (col (active ? 0xffd92b40u : 0xff2c2c36u).withMultipliedAlpha (a));
        g.fillRoundedRectangle (bounds, h / 2.0f);
        // The knob keeps an eighth of the height free on all sides. In a switch 80 by 40 the inset
        // is 5 and the knob 30, so its left edge is at 5 when off and at 45 when on.
        const auto i = 0.125f * h;
        const auto d = h - 2.0f * i;
        g.setColour ((active ? juce::Colours::white : col (0xffb9b7c2u)).withMultipliedAlpha (a));
        g.fillEllipse (active ? bounds.getX() + w - i - d : bounds.getX() + i, bounds.getY() + i, d, d);
    }
    else if (r == "mute" || r == "solo")
    {
        // The role picks the colour only while the button is on; when it is off, mute and solo
        // look alike and a press just lightens the fill.
        const auto fill = active ? col (r == "mute" ? 0xfff4b73bu : 0xff4fa8ffu) : col (down ? 0xff2d2d38u : 0xff23232cu);
        const auto corner = juce::jmax (14.0f * u, 6.0f);
        g.setColour (fill);
        g.fillRoundedRectangle (bounds, corner);

        if (! active)
        {
            g.setColour (col (0xff2b2b36u).withAlpha (0.8f));
            g.drawRoundedRectangle (insetClamped (bounds, 0.5f), corner, 1.0f);
        }
    }
    else if (r == "edit")
    {
        const auto corner = juce::jmax (16.0f * u, 8.0f);
        g.setColour (col (down ? 0xff23232cu : 0xff1c1c24u).withMultipliedAlpha (a));
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (col (0xff2b2b36u).withMultipliedAlpha (a));
        g.drawRoundedRectangle (insetClamped (bounds, 0.5f), corner, 1.0f);
    }
    else if (r == "panic" || r == "primary")
    {
        const auto panic = r == "panic";
        // Both roles share one recipe of a vertical gradient with a light outline, and panic has
        // the rounder corner for most scales and the stronger outline.
        auto top = col (panic ? 0xffe8384fu : 0xffe03048u);
        auto bottom = col (panic ? 0xffb01b2eu : 0xffb82035u);

        if (down)
        {
            // Both ends are darkened by the same amount, so a pressed button keeps its gradient.
            top = top.darker (0.15f);
            bottom = bottom.darker (0.15f);
        }

        const auto corner = panic ? juce::jmax (18.0f * u, 8.0f) : juce::jmax (16.0f * u, 8.0f);
        // Both gradient points have x = 0, so the colour changes only from top to bottom.
        g.setGradientFill (juce::ColourGradient (top.withMultipliedAlpha (a), 0.0f, bounds.getY(),
                                                 bottom.withMultipliedAlpha (a), 0.0f, bounds.getBottom(), false));
        g.fillRoundedRectangle (bounds, corner);
        // withAlpha replaces the alpha rather than scaling it, so the dimming factor a is
        // multiplied in by hand.
        g.setColour (col (0xffff7a8au).withAlpha (a * (panic ? 0.95f : 0.55f)));
        // The inset is half of the panic outline's 1.5, which keeps that stroke from spilling over
        // the button's edge.
        g.drawRoundedRectangle (insetClamped (bounds, 0.75f), corner, panic ? 1.5f : 1.0f);
    }
    else if (r == "arrow" || r == "chip" || r == "pill")
    {
        auto fill = col (down ? 0xff23232cu : 0xff14141au);
        auto outline = col (0xff2b2b36u);

        // A pill lights up only if a click toggles it, so one used as a plain action stays dark
        // even when its toggle state is set. drawRoleContents repeats this test for the text
        // colour, and the two must agree.
        if (r == "pill" && active && button.getClickingTogglesState())
        {
            fill = col (0xff2a1219u);
            outline = col (0xff5a2430u);
        }

        const auto corner = juce::jmax (14.0f * u, 6.0f);
        g.setColour (fill.withMultipliedAlpha (a));
        g.fillRoundedRectangle (bounds, corner);
        g.setColour (outline.withMultipliedAlpha (a));
        g.drawRoundedRectangle (insetClamped (bounds, 0.5f), corner, 1.0f);
    }
    else if (r == "rail")
    {
        // drawButtonText uses the same two insets and the same corner for the keyboard focus ring,
        // so a change here has to be made there too.
        const auto px = juce::jmax (8.0f * u, 3.0f);
        const auto py = juce::jmax (2.0f * u, 1.0f);
        const auto inner = insetClamped (bounds, px, py);
        const auto c = juce::jmax (14.0f * u, 6.0f);

        // The active state wins over hover and press, which add nothing to an active entry.
        if (active)
        {
            g.setColour (col (0xff2a1219u));
            g.fillRoundedRectangle (inner, c);
            g.setColour (col (0xffff5a6eu));
            // The marker sits at the button's own left edge, outside the filled box. It skips 18%
            // of the box's height at the top and covers 64%, which leaves 18% below: in a box 50
            // high it starts 9 down and is 32 tall.
            g.fillRoundedRectangle (bounds.getX(), inner.getY() + 0.18f * inner.getHeight(), juce::jmax (3.0f * u, 2.0f),
                                    0.64f * inner.getHeight(), 1.5f);
        }
        else if (highlighted || down)
        {
            g.setColour (juce::Colours::white.withAlpha (down ? 0.07f : 0.04f));
            g.fillRoundedRectangle (inner, c);
        }
    }
}

namespace
{
    /** The label, icon or sign of a button with a role. */
    void drawRoleContents (juce::Graphics& g, juce::TextButton& button, const juce::String& r)
    {
        // Scale, dimming and active state are worked out just as in drawButtonBackground, so that
        // the contents match the body already painted beneath them.
        const auto u = LookAndFeel::metrics (button);
        const auto a = button.isEnabled() ? 1.0f : 0.4f;
        const auto bounds = button.getLocalBounds().toFloat();
        const auto w = bounds.getWidth();
        const auto h = bounds.getHeight();
        const auto active = r == "rail" ? railIsActive (button) : button.getToggleState();
        const auto text = button.getButtonText();

        if (r == "switch")
        {
            // This return skips only the word; drawButtonText still goes on to the focus ring.
            if ((bool) button.getProperties().getWithDefault ("solmeaNoLabel", false))
                return;

            g.setFont (font (Face::barlowBold, juce::jmax (16.0f * u, 10.0f), 0.02f));
            g.setColour ((active ? juce::Colours::white : col (0xffa3a1adu)).withMultipliedAlpha (a));
            // The word takes the side the knob leaves free: the left when on, the right when off.
            // The inset follows the height, 10.8 for a switch 40 high.
            const auto area = insetClamped (bounds, 0.27f * h, 0.0f);
            plainText (g, active ? "ON" : "OFF", area, active ? juce::Justification::centredLeft : juce::Justification::centredRight);
        }
        else if (r == "mute" || r == "solo")
        {
            g.setFont (font (Face::barlowBold, juce::jmax (21.0f * u, 13.0f), 0.0f));
            // Dark text is used on the bright active fill and light text on the dark one.
            g.setColour (col (active ? 0xff0a0a0du : 0xfff5f3f4u));
            plainText (g, text, bounds, juce::Justification::centred);
        }
        else if (r == "panic")
        {
            const auto f = font (Face::barlowCondensedExtraBold, juce::jmax (36.0f * u, 15.0f), 0.14f);
            const auto tw = textWidth (f, text);
            const auto s = juce::jmax (34.0f * u, 16.0f);
            const auto gap = juce::jmax (10.0f * u, 5.0f);
            // The cap keeps the icon inside a narrow button. With w = 100, s = 34, gap = 10 and tw
            // = 80 the group would need 124 and is held to 96, so the icon starts at 2, the text
            // at 46, and 54 is left for the text.
            const auto icon = groupIcon (bounds, s, juce::jmin (s + gap + tw, w - 4.0f));
            g.setColour (juce::Colours::white.withMultipliedAlpha (a));
            RoroVazuRozUder::drawDesktopNavigationIcon (g, "navSaveFailed", icon, false);
            g.setFont (f);
            const auto x = icon.getRight() + gap;
            plainText (g, text, { x, bounds.getY(), juce::jmax (bounds.getRight() - x, 0.0f), h }, juce::Justification::centredLeft);
        }
        else if (r == "edit")
        {
            const auto f = font (Face::barlowBold, juce::jmax (21.0f * u, 12.5f), 0.0f);
            const auto tw = textWidth (f, text);
            const auto s = juce::jmax (24.0f * u, 14.0f);
            const auto gap = juce::jmax (10.0f * u, 5.0f);
            const auto icon = groupIcon (bounds, s, juce::jmin (s + gap + tw, w - 6.0f));
            g.setColour (juce::Colours::white.withMultipliedAlpha (a));

            // The icon depends on the visible text, in either case of letters, so rewording the
            // button's label can change its picture.
            if (text.containsIgnoreCase ("palco"))
                RoroVazuRozUder::drawDesktopNavigationIcon (g, "navPad", icon, false);
            else
                drawPencil (g, icon, juce::jmax (0.09f * s, 1.2f));

            // The colour set before the icon still applies to the text, because drawPencil changes
            // no colour.
            g.setFont (f);
            const auto x = icon.getRight() + gap;
            plainText (g, text, { x, bounds.getY(), juce::jmax (bounds.getRight() - x, 1.0f), h }, juce::Justification::centredLeft);
        }
        else if (r == "primary")
        {
            g.setFont (font (Face::barlowBold, juce::jmax (19.0f * u, 11.5f), 0.08f));
            g.setColour (juce::Colours::white.withMultipliedAlpha (a));
            const auto p = juce::jmax (10.0f * u, 4.0f);
            // The text stays on one line and may be squeezed to 70% of its width before it is
            // shortened.
            g.drawFittedText (text, insetClamped (bounds, p, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.7f);
        }
        else if (r == "pill")
        {
            const auto colour = (active && button.getClickingTogglesState()) ? col (0xffff8a98u) : col (0xfff5f3f4u);
            g.setColour (colour.withMultipliedAlpha (a));
            const auto trimmed = text;

            // The signs are drawn as lines, which centres them exactly whatever the font. The
            // comparison is exact too, so a sign with spaces round it is drawn as text.
            if (trimmed == "+" || trimmed == "-")
            {
                // L is half the length of a stroke: a pill whose shorter side is 36 gives 6.5, and
                // the limits of 4 and 8 hold it for very small and very large ones.
                const auto L = juce::jlimit (4.0f, 8.0f, 0.18f * juce::jmin (w, h));
                const auto c = bounds.getCentre();
                g.drawLine (c.x - L, c.y, c.x + L, c.y, 2.0f);

                // A minus is the horizontal line alone; a plus adds the vertical one.
                if (trimmed == "+")
                    g.drawLine (c.x, c.y - L, c.x, c.y + L, 2.0f);
            }
            else
            {
                g.setFont (font (Face::barlowBold, juce::jmax (18.0f * u, 11.0f), 0.04f));
                g.drawFittedText (text, insetClamped (bounds, juce::jmax (8.0f * u, 3.0f), 0.0f).toNearestInt(),
                                  juce::Justification::centred, 1, 0.7f);
            }
        }
        else if (r == "arrow")
        {
            g.setColour (col (0xfff5f3f4u).withMultipliedAlpha (a));
            // The chevron's size follows the shorter side, so a button 40 by 60 gets a square of
            // 10.4 in its centre, whatever its text says.
            const auto side = 0.26f * juce::jmin (w, h);
            drawChevron (g, juce::Rectangle<float> (side, side).withCentre (bounds.getCentre()), 1, juce::jmax (3.0f * u, 1.8f));
        }
        else if (r == "chip")
        {
            // The words come from the save status, not from the button's text, and are measured in
            // that form to centre the group.
            const auto label = RoroVazuRozUder::saveStatusLabel (button);
            const auto failed = RoroVazuRozUder::saveStatusFailed (button);
            // The status colours only the icon: green normally, and the button's own text colour
            // after a failed save. The label keeps one colour in both cases.
            const auto status = failed ? button.findColour (juce::TextButton::textColourOffId) : col (0xff3ddc84u);
            const auto f = font (Face::barlowSemiBold, juce::jmax (20.0f * u, 12.0f), 0.0f);
            const auto tw = textWidth (f, label);
            const auto s = juce::jmax (24.0f * u, 14.0f);
            const auto gap = juce::jmax (10.0f * u, 5.0f);
            const auto icon = groupIcon (bounds, s, juce::jmin (s + gap + tw, w - 8.0f));
            g.setColour (status.withMultipliedAlpha (a));
            RoroVazuRozUder::drawDesktopNavigationIcon (g, failed ? "navSaveFailed" : "navSave", icon, false);
            g.setFont (f);
            g.setColour (col (0xfff5f3f4u).withMultipliedAlpha (a));
            const auto x = icon.getRight() + gap;
            g.drawFittedText (label, juce::Rectangle<float> (x, bounds.getY(), juce::jmax (bounds.getRight() - x, 1.0f), h).toNearestInt(),
                              juce::Justification::centredLeft, 1, 0.8f);
        }
        else if (r == "rail")
        {
            auto iconId = button.getProperties().getWithDefault ("solmeaIcon", juce::var()).toString();

            // The property lets an entry show an icon that differs from its component ID; without
            // it the ID doubles as the icon's name.
            if (iconId.isEmpty())
                iconId = button.getComponentID();

            const auto px = juce::jmax (4.0f * u, 1.0f);
            const auto py = juce::jmax (6.0f * u, 2.0f);
            const auto inner = insetClamped (bounds, px, py);
            const auto f = juce::jmax (13.0f * u, 9.0f);
            const auto s = juce::jmax (28.0f * u, 18.0f);
            // The group is centred as one block. With u = 1 it takes 28 + 6 + 16.25 = 50.25, and
            // the text row, 4 below the icon and 18.2 high, ends at 50.2, just inside it. A change
            // to the gap or the row height has to keep this sum.
            const auto groupHeight = s + py + 1.25f * f;
            const juce::Rectangle<float> icon (inner.getCentreX() - s / 2.0f, inner.getCentreY() - groupHeight / 2.0f, s, s);
            g.setColour (col (active ? 0xffff8a98u : 0xffa3a1adu).withMultipliedAlpha (a));
            RoroVazuRozUder::drawDesktopNavigationIcon (g, iconId, icon, false);
            g.setFont (font (Face::barlowSemiBold, f, 0.0f));
            g.setColour ((active ? juce::Colours::white : col (0xffa3a1adu)).withMultipliedAlpha (a));
            g.drawFittedText (text, juce::Rectangle<float> (inner.getX(), icon.getBottom() + px, inner.getWidth(), 1.4f * f).toNearestInt(),
                              juce::Justification::centred, 1, 0.7f);
        }
    }
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    const auto r = role (button);

    if (r.isEmpty())
    {
        RoroVazuRozUder::drawButtonText (g, button, highlighted, down);
        return;
    }

    // The contents come first so that the focus ring lies on top of them.
    drawRoleContents (g, button, r);

    // The argument false asks about the button itself and leaves out focus held by a child
    // component.
    if (! button.hasKeyboardFocus (false))
        return;

    // The ring follows the shape the role's background gives the button: the rail's entry round the box its
    // active state fills, every other role round its whole body.
    const auto u = metrics (button);
    const auto bounds = button.getLocalBounds().toFloat();

    if (r == "rail")
    {
        // These are the insets and corner of the rail's background; different numbers would let
        // the ring drift off the filled box.
        drawFocusMark (g, insetClamped (bounds, juce::jmax (8.0f * u, 3.0f), juce::jmax (2.0f * u, 1.0f)), juce::jmax (14.0f * u, 6.0f));
        return;
    }

    // This corner serves mute, solo, arrow, chip and pill; the roles below replace it with the one
    // their background uses.
    float corner = juce::jmax (14.0f * u, 6.0f);

    if (r == "switch")
        corner = bounds.getHeight() / 2.0f;
    else if (r == "edit" || r == "primary")
        corner = juce::jmax (16.0f * u, 8.0f);
    else if (r == "panic")
        corner = juce::jmax (18.0f * u, 8.0f);

    // The red bodies: the panic key, the primary action and a switch that is on.
    const auto onRed = r == "panic" || r == "primary" || (r == "switch" && button.getToggleState());
    drawFocusMark (g, bounds, corner, onRed);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                                int buttonW, int buttonH, juce::ComboBox& box)
{
    // Any role at all leaves the box unpainted. It is still a component with its bounds, so it can
    // still take the mouse.
    if (role (box).isNotEmpty())
        return;

    RoroVazuRozUder::drawComboBox (g, width, height, isButtonDown, buttonX, buttonY, buttonW, buttonH, box);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    if (role (box).isNotEmpty())
    {
        // The role sits on the box and not on its label, so drawLabel would still draw the text.
        // Empty bounds leave it no room.
        label.setBounds ({});
        return;
    }

    RoroVazuRozUder::positionComboBoxText (box, label);
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only this one value hides a label; any other role on a label still gets the default drawing.
    if (role (label) == "hidden")
        return;

    RoroVazuRozUder::drawLabel (g, label);
}

// For the vertical faders this gives half the height of the cap that drawLinearSlider paints, so
// the two must be changed together.
int LookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    const auto r = role (slider);

    if (r.endsWith ("Fader") && slider.getSliderStyle() == juce::Slider::LinearVertical)
    {
        // Any role that ends in Fader, other than masterFader, is sized as a channel fader.
        const auto c = r == "masterFader" ? 56.0f : 48.0f;
        const auto u = metrics (slider);
        // With u = 1 a master fader 400 high gives min(200, 56) / 2 = 28. One only 40 high gives
        // 20 / 2 = 10, as the cap may take at most half the height.
        return juce::roundToInt (0.5f * juce::jmin (0.5f * (float) slider.getHeight(), juce::jmax (u * c, 24.0f)));
    }

    return RoroVazuRozUder::getSliderThumbRadius (slider);
}

void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                    juce::Slider& slider)
{
    const auto r = role (slider);

    // Both the role and the style must match: a fader role on a horizontal or rotary slider falls
    // back to the base drawing.
    if ((r != "channelFader" && r != "masterFader") || style != juce::Slider::LinearVertical)
    {
        RoroVazuRozUder::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    const auto u = metrics (slider);
    const auto a = slider.isEnabled() ? 1.0f : 0.4f;
    const auto master = r == "masterFader";
    const auto cx = (float) x + (float) width / 2.0f;
    // The ends of the travel are asked from the slider, so groove, marks and cap share one scale.
    // The maximum of a vertical slider is at the top, which makes top the smaller y.
    const auto top = (float) slider.getPositionOfValue (slider.getMaximum());
    const auto bottom = (float) slider.getPositionOfValue (slider.getMinimum());
    const auto m = juce::jmax (4.0f * u, 2.0f);

    // Scale marks: dB on the master fader, linear gain on a channel fader.
    for (const auto dB : { 6.0, 0.0, -6.0, -12.0, -24.0 })
    {
        // A channel fader holds gain, so each mark is converted: 6 dB becomes 1.995, 0 dB becomes
        // 1 and -6 dB becomes 0.501. The master's value is already in dB and is used as it is.
        const auto value = master ? dB : (dB <= -100.0 ? 0.0 : std::pow (10.0, dB / 20.0));

        // Marks outside the slider's range are left out, so a channel fader that ends at 1.0 has
        // no +6 mark. The small tolerance keeps a mark that should equal the maximum but lands a
        // hair above it after pow.
        if (value > slider.getMaximum() + 0.000001 || value < slider.getMinimum())
            continue;

        const auto pos = (float) slider.getPositionOfValue (value);
        const auto zero = dB == 0.0;
        g.setColour (juce::Colours::white.withAlpha (a * (zero ? 0.30f : 0.11f)));
        // The mark for 0 dB is thicker and brighter than the others, and all of them stop m short
        // of either side.
        g.fillRect (juce::Rectangle<float> ((float) x + m, pos - 0.5f, (float) width - 2.0f * m, zero ? 1.5f : 1.0f));
    }

    const auto gw = juce::jmax (8.0f * u, 4.0f);
    // The groove, the level and the cap are painted in this order because each one covers part of
    // the one before.
    const juce::Rectangle<float> groove (cx - gw / 2.0f, top, gw, juce::jmax (bottom - top, 0.0f));
    g.setColour (col (0xff08080bu).withMultipliedAlpha (a));
    g.fillRoundedRectangle (groove, gw / 2.0f);

    // The filled part runs from the current value down to the bottom. At the minimum its height is
    // 0 and the test below skips it.
    const juce::Rectangle<float> level (groove.getX(), sliderPos, gw, juce::jmax (bottom - sliderPos, 0.0f));

    if (! level.isEmpty())
    {
        // The gradient starts at the cap and not at the top of the groove, so the bright end moves
        // with the value.
        g.setGradientFill (juce::ColourGradient (col (0xffff5a6eu).withMultipliedAlpha (a), 0.0f, sliderPos,
                                                 col (0xffa81b2eu).withMultipliedAlpha (a), 0.0f, bottom, false));
        g.fillRoundedRectangle (level, gw / 2.0f);
    }

    const auto W = master ? 100.0f : 92.0f;
    // These heights and the lower limit of 24 are the same as in getSliderThumbRadius.
    const auto H = master ? 56.0f : 48.0f;
    // The cap leaves 1 free on each side of a narrow slider: at u = 1 a channel fader 60 wide gets
    // a cap of 58 instead of 92.
    const auto cw = juce::jmin ((float) slider.getWidth() - 2.0f, juce::jmax (W * u, 30.0f));
    const auto ch = juce::jmin ((float) slider.getHeight() / 2.0f, juce::jmax (H * u, 24.0f));
    // A slider less than 2 wide would make cw negative, so both sizes are held at 0 or above
    // before the cap is centred on the value.
    const auto cap = juce::Rectangle<float> (juce::jmax (cw, 0.0f), juce::jmax (ch, 0.0f)).withCentre ({ cx, sliderPos });
    const auto corner = juce::jmax (10.0f * u, 4.0f);
    g.setGradientFill (juce::ColourGradient (col (0xff54545fu).withMultipliedAlpha (a), 0.0f, cap.getY(),
                                             col (0xff2a2a33u).withMultipliedAlpha (a), 0.0f, cap.getBottom(), false));
    g.fillRoundedRectangle (cap, corner);
    g.setColour (col (0xff666673u).withMultipliedAlpha (a));
    g.drawRoundedRectangle (insetClamped (cap, 0.5f), corner, 1.0f);

    // The grip line takes 11/23 of the cap's width, which is 44 on a full channel cap of 92, and
    // borrows m as its thickness.
    const auto lineWidth = cap.getWidth() * 11.0f / 23.0f;
    g.setColour (juce::Colours::white.withMultipliedAlpha (a));
    g.fillRoundedRectangle (juce::Rectangle<float> (lineWidth, m).withCentre (cap.getCentre()), m / 2.0f);

    // The focus mark comes last so that neither the cap nor the groove covers it.
    drawSliderFocusMark (g, slider);
}

} // namespace SolmeaLiveSkin

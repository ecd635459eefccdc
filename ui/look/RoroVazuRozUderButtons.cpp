// Push buttons of the default look: their bodies, fonts, texts and the icons of the navigation buttons outside the
// desktop shell.

#include "ui/look/RoroVazuRozUder.h"

#include "ui/look/LookRules.h"

using namespace BelvarionLook;

namespace
{
    // The kerning is a fraction of the font height, so letter spacing grows with the face: 0.035
    // at height 12 adds about 0.4 px after each letter.
    juce::Font boldFont (float height, float kerning = 0.0f)
    {
        return juce::Font (height, juce::Font::bold).withExtraKerningFactor (kerning);
    }

    // The same colour that the framework's text button hands to drawButtonBackground, looked up
    // again for the methods that are not given it. Focus and text decisions must use this colour,
    // or they would judge a different body from the one painted.
    juce::Colour buttonBackground (const juce::Button& b)
    {
        return b.findColour (b.getToggleState() ? juce::TextButton::buttonOnColourId : juce::TextButton::buttonColourId);
    }

    // The colour comes back undimmed for a disabled button, so callers multiply in their own
    // alpha.
    juce::Colour buttonTextColour (const juce::Button& b)
    {
        return b.findColour (b.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    }
}

//==============================================================================
void RoroVazuRozUder::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& c,
                                            bool highlighted, bool down)
{
    // The shell navigation style, the desktop controls and the classic look are tried in that
    // order, and the first two return at their end. The classic code below can therefore assume
    // that neither applies.
    const auto id = button.getComponentID();
    const auto nav = isNavigationId (id);
    const auto shell = usesDesktopShell (button);

    // A clear background means no body, hover or focus outline at all. Shell navigation buttons
    // are let through because their branch picks its own fills from the state. drawsNoButtonFocus
    // repeats this condition, so the two must change together.
    if (c.isTransparent() && ! (nav && shell))
        return;

    const auto body = insetClamped (button.getLocalBounds().toFloat(), 1.0f);

    if (body.isEmpty())
        return;

    // A stroke is centred on its path, so the extra half pixel lets a 1 px outline cover exactly
    // the outermost pixel of the body. The 1.5 px focus outline reaches 0.25 px beyond the body,
    // still inside the button.
    const auto outlineRect = insetClamped (body, 0.5f);
    const auto focused = button.hasKeyboardFocus (false);
    const auto toggled = button.getToggleState();

    if (nav && shell)
    {
        // The save button is left out, so it shows no selected fill or underline here, whatever
        // its colour or toggle state.
        const auto active = id != "navSave" && isActiveColour (toggled, c);
        const auto a = button.isEnabled() ? 1.0f : 0.38f;
        juce::Colour base;

        // Selection wins over hover and press, and those win over focus. A button at rest with
        // none of these returns without painting, so the shell's background shows through. A
        // selected button still reacts to a press, through the darkening below.
        if (active)
            base = col (0xff30242cu);
        else if (highlighted || down)
            base = col (0xff272732u);
        else if (focused)
            base = col (0xff1c1c23u);
        else
            return;

        g.setColour ((down ? base.darker (0.1f) : base).withAlpha (a));
        g.fillRoundedRectangle (body, 9.0f);

        if (focused)
        {
            g.setColour (Palette::lightAccent.withAlpha (a));
            g.drawRoundedRectangle (outlineRect, 9.0f, 1.5f);
        }

        if (active)
        {
            // The underline is 22 % of the body's width, held between 16 and 26 px: a body 100
            // wide gets 22, one 60 wide would get 13.2 and is raised to 16. It lies flush with the
            // body's lower edge.
            const auto w = juce::jlimit (16.0f, 26.0f, 0.22f * body.getWidth());
            g.setColour (Palette::lightAccent.withAlpha (0.78f * a));
            g.fillRoundedRectangle (body.getCentreX() - w / 2.0f, body.getBottom() - 2.0f, w, 2.0f, 1.0f);
        }

        return;
    }

    if (usesDesktopControls (button))
    {
        const auto a = button.isEnabled() ? 1.0f : 0.4f;
        // A quarter of the height, at most 6: a body 20 high gets 5, and from 24 up it stays at 6.
        // drawButtonFocusMark repeats this formula so that its ring follows the same corners.
        const auto r = juce::jmin (0.25f * body.getHeight(), 6.0f);
        const auto primary = isDesktopPrimaryAction (button, c);
        // The solo key is amber whatever its colour. For other buttons the amber test comes before
        // the green one, and what is left falls back to the red accent.
        const auto accent = (id == "consoleSolo" || isAmberDesktop (c)) ? Palette::amber
                            : isGreenColour (c)                          ? Palette::green
                                                                         : Palette::accent;
        // A primary action has its own full red fill and the add key stays neutral, so neither may
        // also take the toned-down active fill and outline.
        const auto active = isActiveColour (toggled, c) && id != "emptyChannelAdd" && ! primary;

        juce::Colour base = Palette::widget;

        // The first match decides the fill, so a panic key that counts as active gets the active
        // fill rather than its own. Red uses a fixed dark tone, while amber and green are mixed at
        // 12 % into the neutral widget colour.
        if (primary)
            base = Palette::accent;
        else if (id == "emptyChannelAdd")
            base = Palette::widget;
        else if (active)
            base = accent == Palette::accent ? col (0xff2a1219u) : Palette::widget.interpolatedWith (accent, 0.12f);
        else if (id == "panicOutline")
            base = col (0xff30232au);

        auto fill = base;

        if (down)
            fill = base.darker (0.08f);
        else if (highlighted)
            fill = base.brighter (primary ? 0.10f : 0.07f);

        g.setColour (fill.withAlpha (a));
        g.fillRoundedRectangle (body, r);

        // The solid red body stands without an outline. With the keys on it the method goes on,
        // because the outline is this family's focus mark and drawButtonFocusMark adds no ring for
        // it.
        if (primary && ! focused)
            return;

        juce::Colour outline;

        // Focus comes first so that no other state can hide which button holds the keys. The hover
        // outline comes after the active and panic ones, which therefore keep their tint under the
        // mouse.
        if (focused)
            outline = Palette::lightAccent;
        else if (active)
            outline = accent.withAlpha (0.45f);
        else if (id == "panicOutline")
            outline = Palette::accent.withAlpha (0.26f);
        else if (highlighted || down)
            outline = Palette::outline.brighter (0.35f);
        else
            outline = Palette::outline;

        // Multiplying keeps the outline's own transparency: an active outline at 0.45 on a
        // disabled button ends at 0.45 × 0.4 = 0.18. Setting the alpha outright would make it
        // stronger than when enabled.
        g.setColour (outline.withMultipliedAlpha (a));
        g.drawRoundedRectangle (outlineRect, r, focused ? 1.5f : 1.0f);
        return;
    }

    // Classic.
    const auto a = button.isEnabled() ? 1.0f : 0.42f;
    // The classic corner is 24 % of the height, at most 8, a cap reached at a body of about 33 px.
    // drawButtonFocusMark uses the same formula for its ring.
    const auto r = juce::jmin (0.24f * body.getHeight(), 8.0f);
    const auto amber = isAmberClassic (c);
    const auto bright = isBrightRedClassic (c, id);
    const auto active = isActiveColour (toggled, c);

    if (nav)
    {
        // A selected button gets a gradient body, any other only a faint plate under the mouse or
        // while pressed, and nothing at rest. No path here looks at focus: drawsNoButtonFocus
        // reports that, and the ring is drawn after the label.
        if (id != "navSave" && active)
        {
            auto top = col (bright ? 0xffad1e35u : 0xff461a26u);
            auto bottom = col (bright ? 0xff7d1324u : 0xff2b1018u);

            if (down)
            {
                top = top.darker (0.12f);
                bottom = bottom.darker (0.12f);
            }

            g.setGradientFill (juce::ColourGradient (top.withMultipliedAlpha (a), 0.0f, body.getY(),
                                                     bottom.withMultipliedAlpha (a), 0.0f, body.getBottom(), false));
            g.fillRoundedRectangle (body, r);
            g.setColour (Palette::lightAccent.withAlpha ((bright ? 0.72f : 0.46f) * a));
            g.drawRoundedRectangle (outlineRect, r, 1.0f);

            if (! bright)
            {
                // The darker selected body carries an underline of 34 % of its width, between 16
                // and 26 px, so 60 gives 20.4. It ends half a pixel above the body's lower edge.
                // The bright red body goes without it.
                const auto w = juce::jlimit (16.0f, 26.0f, 0.34f * body.getWidth());
                g.setColour (Palette::lightAccent.withAlpha (0.92f * a));
                g.fillRoundedRectangle (body.getCentreX() - w / 2.0f, body.getBottom() - 2.5f, w, 2.0f, 1.0f);
            }
        }
        else if (down || highlighted)
        {
            g.setColour (juce::Colours::white.withAlpha ((down ? 0.085f : 0.06f) * a));
            // The plate is 2 px shorter than the body at top and bottom. The lower limit of zero
            // keeps a very low button from producing a negative height.
            g.fillRoundedRectangle (body.getX(), body.getY() + 2.0f, body.getWidth(), juce::jmax (0.0f, body.getHeight() - 4.0f), r);
            g.setColour (juce::Colours::white.withAlpha ((highlighted ? 0.11f : 0.055f) * a));
            g.drawRoundedRectangle (body.getX() + 0.5f, body.getY() + 2.5f, juce::jmax (0.0f, body.getWidth() - 1.0f),
                                    juce::jmax (0.0f, body.getHeight() - 5.0f), r, 1.0f);
        }

        return;
    }

    if (id == "emptyChannelAdd")
    {
        // Pressed wins over hover. The outline ignores focus, so this key relies on the ring from
        // drawButtonFocusMark.
        g.setColour (col (down ? 0xff262630u : highlighted ? 0xff23232cu : 0xff1c1c24u).withMultipliedAlpha (a));
        g.fillRoundedRectangle (body, r);
        g.setColour (juce::Colours::white.withAlpha (0.08f * a));
        g.drawRoundedRectangle (outlineRect, r, 1.0f);
        return;
    }

    juce::Colour top, bottom, outline;

    // The order settles overlaps: the panic key keeps its dark red whatever its colour or toggle
    // state, and bright red comes before the active and amber tests. Only the last branch is the
    // neutral button.
    if (id == "panicOutline")
    {
        top = col (0xff3c1b23u);
        bottom = col (0xff261117u);
        outline = Palette::lightAccent.withAlpha (0.58f);
    }
    else if (bright)
    {
        top = col (0xffc41f3au);
        bottom = col (0xff8c1327u);
        outline = col (0xffff6b81u).withAlpha (0.62f);
    }
    else if ((active || amber) && (id == "consoleSolo" || amber))
    {
        // An amber background arrives here toggled or not, the solo key only when it is active.
        // The toggle state then chooses between the lit and the dim amber, so an untoggled amber
        // button still reads as amber.
        top = col (toggled ? 0xff785216u : 0xff40321du);
        bottom = col (toggled ? 0xff4e340du : 0xff2c2214u);
        outline = Palette::amber.withAlpha (toggled ? 0.78f : 0.48f);
    }
    else if ((active || amber) && isGreenColour (c))
    {
        // Amber colours were taken by the branch above, so a green button gets here only when
        // active. An inactive green one falls through to the neutral grey.
        top = col (0xff1e593fu);
        bottom = col (0xff133b29u);
        outline = Palette::green.withAlpha (0.68f);
    }
    else if (active || amber)
    {
        top = col (0xff6e1b2bu);
        bottom = col (0xff46101bu);
        outline = Palette::lightAccent.withAlpha (0.68f);
    }
    else
    {
        top = col (0xff292934u);
        bottom = col (0xff1e1e26u);
        outline = col (0xff3c3c4cu).withAlpha (0.78f);
    }

    if (down)
    {
        top = top.darker (0.14f);
        bottom = bottom.darker (0.06f);
    }
    else if (highlighted)
    {
        top = top.brighter (0.08f);
        bottom = bottom.brighter (0.05f);
    }

    // The shadow is the body's own shape moved down 1.2 px and must be painted before the body,
    // which leaves just a thin lower edge visible. A disabled button has a translucent body that
    // would let the shadow show through, so it gets none.
    if (button.isEnabled() && ! down && body.getHeight() >= 26.0f)
    {
        g.setColour (juce::Colours::black.withAlpha (bright ? 0.36f : 0.24f));
        g.fillRoundedRectangle (body.translated (0.0f, 1.2f), r);
    }

    g.setGradientFill (juce::ColourGradient (top.withMultipliedAlpha (a), 0.0f, body.getY(), bottom.withMultipliedAlpha (a),
                                             0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, r);

    if (body.getWidth() > 14.0f && ! down && body.getHeight() >= 22.0f)
    {
        // The light line along the top edge is shortened at both ends by 0.55 of the corner radius
        // to stay clear of the rounding: with a radius of 8, a body 100 wide gets a line of 91.2.
        const auto i = 0.55f * r;
        const auto w = body.getWidth() - 2.0f * i;

        if (w > 4.0f)
        {
            g.setColour (juce::Colours::white.withAlpha ((bright ? 0.18f : 0.075f) * a));
            g.fillRect (juce::Rectangle<float> (body.getX() + i, body.getY() + 1.0f, w, 1.0f));
        }
    }

    // Focus replaces the colour of whichever family was chosen above and thickens the line, so
    // these classic buttons need no ring.
    g.setColour ((focused ? Palette::lightAccent : outline).withMultipliedAlpha (a));
    g.drawRoundedRectangle (outlineRect, r, focused ? 1.5f : 1.0f);
}

//==============================================================================
bool RoroVazuRozUder::keepsRowFont (const juce::Component& component)
{
    static const juce::Identifier property ("solmeaRowFont");

    // The search starts at the component itself and climbs to the top. A property set to false
    // does not end it, so a child cannot opt out of a row font that an ancestor asks for.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<const juce::AlertWindow*> (c) != nullptr || (bool) c->getProperties().getWithDefault (property, false))
            return true;

    return false;
}

// The height proposes a size, the width may lower it, and the style family then sets its own cap
// and weight. The framework's text drawing, the red buttons and the navigation labels all ask
// here, so a change moves measured widths as well as painted text.
juce::Font RoroVazuRozUder::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    static const juce::Identifier fontWidth ("solmeaFontWidth");
    const auto id = button.getComponentID();
    // A key of a row whose keys differ in width by what the division leaves takes the face of the row's narrowest.
    const auto width = (int) button.getProperties().getWithDefault (fontWidth, button.getWidth());
    // 55 % of the height within 9 to 15: a button 24 high gives 13.2, one 16 high is raised from
    // 8.8 to 9, and one 30 high is cut from 16.5 to 15.
    const auto h0 = juce::jlimit (9.0f, 15.0f, 0.55f * (float) buttonHeight);
    // Narrow buttons get a smaller face, unless they stand in a row of keys that must read alike, or in a box.
    const bool rowFont = keepsRowFont (button);

    // The width can only lower the size: up to 43 px wide it is at most 9.5, from 44 to 63 at most
    // 11, and from 64 up it stays. A height of 24 in a button 60 wide thus goes from 13.2 to 11.
    const auto widthLimited = [width, rowFont] (float h)
    {
        if (rowFont)
            return h;

        if (width <= 43)
            return juce::jmin (h, 9.5f);

        if (width <= 63)
            return juce::jmin (h, 11.0f);

        return h;
    };

    if (isNavigationId (id))
    {
        if (usesDesktopShell (button))
        {
            // Shell navigation ignores the button's height and the row-font rule. Below 100 px
            // wide all its labels share 11.5, the size the save button has at any width.
            auto h = id == "navSave" ? 11.5f : 12.5f;

            if (width < 100)
                h = juce::jmin (h, 11.5f);

            return boldFont (h, 0.008f);
        }

        // The 11.6 cap comes before the width limit, so a navigation button 40 wide still drops to
        // 9.5.
        return boldFont (widthLimited (juce::jmin (11.6f, h0)), 0.035f);
    }

    auto h = widthLimited (h0);

    if (usesDesktopControls (button))
    {
        // Buttons at least 36 high may reach 14, lower ones 13. Bold covers the same widths, below
        // 64, that the width limit shrinks, and a row font turns off both, so keys of unequal
        // width keep one weight.
        h = juce::jmin (h, buttonHeight >= 36 ? 14.0f : 13.0f);
        return juce::Font (h, width < 64 && ! rowFont ? juce::Font::bold : juce::Font::plain);
    }

    return boldFont (h);
}

//==============================================================================
bool RoroVazuRozUder::drawsNoButtonFocus (const juce::Button& button)
{
    // This answer has to mirror the branches of drawButtonBackground. If a branch there gains or
    // loses its focus outline without a change here, a focused button shows two marks or none.
    const auto id = button.getComponentID();
    const auto nav = isNavigationId (id);

    // The shell's navigation buttons are drawn, with their focus outline, even on a clear background.
    if (nav && usesDesktopShell (button))
        return false;

    // A clear background draws no body at all; the classic navigation buttons and add key have no focus outline.
    return buttonBackground (button).isTransparent() || (! usesDesktopControls (button) && (nav || id == "emptyChannelAdd"));
}

void RoroVazuRozUder::drawButtonFocusMark (juce::Graphics& g, juce::Button& button)
{
    // Passing false asks about the button alone, so focus held by a child does not count. The last
    // test skips buttons whose background already drew a focus outline.
    if (! button.hasKeyboardFocus (false) || marksItsOwnFocus (button) || ! drawsNoButtonFocus (button))
        return;

    // The body, corners and fill drawButtonBackground gives the button's family.
    const auto body = insetClamped (button.getLocalBounds().toFloat(), 1.0f);
    const auto id = button.getComponentID();
    const auto nav = isNavigationId (id);
    const auto background = buttonBackground (button);

    // With a button 30 high the body is 28, giving a radius of 6 here and 6.72 in the classic
    // look. Navigation buttons are excluded from the red test, so their ring keeps the accent
    // colour.
    if (usesDesktopControls (button))
        drawFocusMark (g, body, juce::jmin (0.25f * body.getHeight(), 6.0f), ! nav && isDesktopPrimaryAction (button, background));
    else
        drawFocusMark (g, body, juce::jmin (0.24f * body.getHeight(), 8.0f), ! nav && isBrightRedClassic (background, id));
}

void RoroVazuRozUder::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // The label code returns early from many branches. Keeping the ring in this wrapper gives it
    // to every one of them and paints it last, over the label and over the background drawn
    // earlier.
    drawButtonLabel (g, button, highlighted, down);
    drawButtonFocusMark (g, button);
}

void RoroVazuRozUder::drawButtonLabel (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    // The cases are tried from specific to general and the first match returns, so their order is
    // part of the behaviour: a button with one of the first ids never reaches the icon or
    // navigation cases.
    const auto id = button.getComponentID();
    const auto bounds = button.getLocalBounds();
    const auto boundsF = bounds.toFloat();
    const auto enabled = button.isEnabled();
    const auto text = button.getButtonText();

    // 1. The close sign of overlay panels.
    if (id == "timbrePickerClose")
    {
        // The sign is fixed; the button's own text is not drawn.
        g.setColour (juce::Colours::white.withAlpha (enabled ? 0.94f : 0.42f));
        g.setFont (juce::Font (20.0f));
        g.drawText (juce::String::fromUTF8 ("\xc3\x97"), bounds, juce::Justification::centred, false);
        return;
    }

    // 2. Wastebasket and label.
    if (id == "timbrePickerRemove")
    {
        g.setColour (Palette::lightAccent.withAlpha (enabled ? 0.92f : 0.42f));
        const auto inner = bounds.reduced (16, 5);
        const auto x = (float) bounds.getX();
        // The icon follows the height up to 18 px. For a button 36 high, the inner height is 26,
        // so s is 18 and the can is 10 wide and 7 high, starting 20 px from the left. The label
        // then begins at 16 + 28 = 44, clear of the lid, in the same colour as the icon.
        const auto s = juce::jmin ((float) inner.getHeight() - 4.0f, 18.0f);
        const auto cy = (float) (inner.getY() + inner.getHeight() / 2);
        const auto t = cy - s / 2.0f + 4.0f;
        const auto cw = juce::jmax (s - 8.0f, 0.0f);
        g.drawRoundedRectangle (x + 20.0f, t + 3.0f, cw, juce::jmax (cw - 3.0f, 0.0f), 1.2f, 1.4f);
        g.drawLine (x + 19.0f, t + 2.0f, x + 21.0f + cw, t + 2.0f, 1.4f);
        const auto canCentre = x + 20.0f + cw / 2.0f;
        g.drawLine (canCentre - 2.5f, t, canCentre + 2.5f, t, 1.4f);
        g.setFont (boldFont (11.5f));
        auto label = inner;
        label.removeFromLeft (juce::jmin (juce::roundToInt (s + 10.0f), label.getWidth()));
        g.drawFittedText (text, label, juce::Justification::centredLeft, 1, 0.8f);
        return;
    }

    const auto desktop = usesDesktopControls (button);

    // 3. The panic button.
    if (id == "panicOutline")
    {
        if (desktop)
        {
            g.setColour (Palette::text.withAlpha (enabled ? 1.0f : 0.42f));
            g.setFont (boldFont (12.0f, 0.035f));
            g.drawFittedText (text, bounds.reduced (5, 1), juce::Justification::centred, 1);
        }
        else
        {
            g.setFont (boldFont (13.5f, 0.16f));
            // The dark copy, 1.2 px lower, must come first, so that the light text lies over it
            // and keeps just a shadow beneath.
            g.setColour (juce::Colours::black.withAlpha (0.8f));
            g.drawText (text, boundsF.translated (0.0f, 1.2f), juce::Justification::centred, false);
            g.setColour (highlighted || down ? juce::Colours::white : col (0xfffff0f2u));
            g.drawText (text, boundsF, juce::Justification::centred, false);
        }

        return;
    }

    // 4. Icon buttons.
    if (drawIconButtonText (g, button))
        return;

    // 5. The buttons of an increment/decrement slider: drawn signs instead of text.
    if (auto* slider = dynamic_cast<juce::Slider*> (button.getParentComponent());
        slider != nullptr && slider->getSliderStyle() == juce::Slider::IncDecButtons)
    {
        // Each arm is 18 % of the shorter side, between 4 and 7 px: a button 30 px across gets
        // 5.4, a stroke of 10.8 in all.
        const auto arm = juce::jlimit (4.0f, 7.0f, 0.18f * (float) juce::jmin (bounds.getWidth(), bounds.getHeight()));
        const auto c = boundsF.getCentre();
        g.setColour (Palette::text.withMultipliedAlpha (enabled ? 1.0f : 0.42f));
        g.drawLine (c.x - arm, c.y, c.x + arm, c.y, 2.0f);

        // The horizontal stroke is common to both signs, so any text other than a plus shows as a
        // minus.
        if (text.trim() == "+")
            g.drawLine (c.x, c.y - arm, c.x, c.y + arm, 2.0f);

        return;
    }

    // 6. Action buttons of mixer strips and zone editors.
    if (id == "stripAction")
    {
        g.setColour (buttonTextColour (button).withMultipliedAlpha (enabled ? 1.0f : 0.42f));

        // Low buttons switch to a 9-point upper-case face that may be squeezed to 62 %, even among
        // desktop controls: one 22 high takes it, one 24 high keeps its text as written at 13.5.
        if (desktop && bounds.getHeight() >= 24)
        {
            g.setFont (boldFont (13.5f));
            g.drawFittedText (text, bounds.reduced (3, 1), juce::Justification::centred, 1, 0.75f);
        }
        else
        {
            g.setFont (boldFont (9.0f));
            g.drawFittedText (text.toUpperCase(), bounds.reduced (2, 1), juce::Justification::centred, 1, 0.62f);
        }

        return;
    }

    // 7. Navigation buttons of the desktop shell.
    if (isNavigationId (id) && usesDesktopShell (button))
    {
        drawDesktopNavigationContents (g, button, highlighted, button.getToggleState());
        return;
    }

    // 8. Navigation buttons elsewhere: icon and upper-case label.
    if (id.startsWith ("nav"))
    {
        // The test is on the prefix alone. An id with no icon of its own still gets its label,
        // with the icon's space left empty beside it.
        drawNavigationIconAndLabel (g, button);
        return;
    }

    // 9. Everything else.
    if (desktop && id != "emptyChannelAdd")
    {
        const auto background = buttonBackground (button);
        const auto primary = isDesktopPrimaryAction (button, background);
        // Red means clearly more red than green. A toggled (180, 40, 60) passes, as 180 exceeds
        // 54; an amber (200, 150, 50) fails, as 200 is below 202.5, and goes to the framework's
        // drawing with its own text colour.
        const auto redToggled = button.getToggleState() && background.getSaturation() > 0.3f
                                && (float) background.getRed() > 1.35f * (float) background.getGreen();

        if (primary || redToggled)
        {
            // These two cases need a text colour other than the button's own, which the
            // framework's routine would use. The font still comes from getTextButtonFont, so sizes
            // match the neighbouring buttons.
            auto font = getTextButtonFont (button, button.getHeight());

            if (primary)
                font = font.boldened();

            g.setFont (font);
            g.setColour ((primary ? juce::Colours::white : Palette::toggledRedText).withMultipliedAlpha (enabled ? 1.0f : 0.5f));

            // The framework's own text layout.
            const auto yIndent = juce::jmin (4, button.proportionOfHeight (0.3f));
            // For a button 80 by 30 with a font of 13, the side indent is the smaller of 8 and 2 +
            // 15 / 2 = 9, leaving 64 px for text. A side joined to another button takes 2 + 15 / 4
            // = 5. Changing these sums would shift red buttons against those drawn by the
            // framework.
            const auto cornerSize = juce::jmin (button.getHeight(), button.getWidth()) / 2;
            const auto fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
            const auto leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
            const auto rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
            const auto textWidth = button.getWidth() - leftIndent - rightIndent;

            if (textWidth > 0)
                g.drawFittedText (text, leftIndent, yIndent, textWidth, button.getHeight() - yIndent * 2,
                                  juce::Justification::centred, 2);

            return;
        }
    }

    // The framework's version calls back into getTextButtonFont, so the sizes chosen above apply
    // here too.
    juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
}

//==============================================================================
void RoroVazuRozUder::drawNavigationIconAndLabel (juce::Graphics& g, juce::TextButton& button)
{
    const auto id = button.getComponentID();
    // Upper-casing comes before the measuring below, since capitals are wider and the group would
    // otherwise sit off centre.
    const auto label = (id == "navSave" ? saveStatusLabel (button) : button.getButtonText()).toUpperCase();
    const auto font = getTextButtonFont (button, button.getHeight());

    const auto inner = button.getLocalBounds().reduced (6, 2);
    const auto cx = inner.getCentreX();
    const auto cy = inner.getCentreY();
    // The icon's side follows the height up to 14 px. The shapes below mix fractions of it with
    // fixed pixel offsets, so raising the cap changes their proportions too.
    const auto s = juce::jmin ((float) inner.getHeight() - 4.0f, 14.0f);
    const auto labelWidth = font.getStringWidthFloat (label);
    // Icon, gap of 7 and label are centred as one group. In a button 100 by 28 with a label 41
    // wide, the group is 62, the icon starts at 19 and the label at 40. Limiting the group to the
    // inner width keeps the icon inside when the label is too long.
    const auto gw = juce::jmin (s + 7.0f + labelWidth, (float) inner.getWidth());
    const auto hidden = navigationLabelHidden (button);
    const auto ox = hidden ? (float) cx - s / 2.0f : (float) cx - gw / 2.0f;
    const auto oy = (float) cy - s / 2.0f;

    auto colour = buttonTextColour (button).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.45f);

    // The override happens before the colour is first set, so the icon and the label both turn to
    // the accent.
    if (id == "navLive" && button.getToggleState())
        colour = Palette::lightAccent;

    g.setColour (colour);
    // The helper turns offsets from the icon's corner into button coordinates. The line and dot
    // helpers take finished points, so pass them either this helper's result or sums that already
    // include ox and oy.
    const auto at = [ox, oy] (float a, float b) { return juce::Point<float> (ox + a, oy + b); };
    const auto line = [&g] (juce::Point<float> p, juce::Point<float> q, float w = 1.0f) { g.drawLine ({ p, q }, w); };
    const auto dot = [&g] (juce::Point<float> c) { g.fillEllipse (c.x - 1.0f, c.y - 1.0f, 2.0f, 2.0f); };

    if (id == "navInstruments" || id == "navStage" || id == "navLibraries")
    {
        if (id == "navLibraries")
        {
            g.drawRoundedRectangle (ox + 1.0f, oy + 1.0f, s - 2.0f, s - 2.0f, 2.0f, 1.0f);
            const auto y = (float) juce::roundToInt (oy + 3.5f);
            line ({ ox + 1.0f, y }, { ox + s - 1.0f, y });
        }
        else
        {
            g.drawRoundedRectangle (ox + 0.5f, oy + 0.5f, s - 1.0f, s - 1.0f, 1.5f, 1.0f);

            if (id == "navInstruments")
            {
                for (auto f : { 0.25f, 0.5f, 0.75f })
                {
                    // Centring can leave the icon on a fraction of a pixel. Rounding each divider
                    // separately keeps them all at whole coordinates.
                    const auto x = (float) juce::roundToInt (ox + f * s);
                    line ({ x, oy + 1.5f }, { x, oy + s - 1.5f });
                }
            }
            else
            {
                // The horizontal line at 42 % of the height splits the box: the dividers run from
                // it down to the lower edge, and the two dots sit above it.
                const auto y = oy + 0.42f * s;
                line ({ ox + 1.0f, y }, { ox + s - 1.0f, y });

                for (auto f : { 0.25f, 0.5f, 0.75f })
                {
                    const auto x = (float) juce::roundToInt (ox + f * s);
                    line ({ x, y }, { x, oy + s - 1.5f });
                }

                dot (at (0.28f * s, 0.22f * s));
                dot (at (0.72f * s, 0.22f * s));
            }
        }
    }
    else if (id == "navScenes")
    {
        for (auto f : { 0.22f, 0.5f, 0.78f })
        {
            dot (at (0.14f * s, f * s));
            line (at (0.36f * s, f * s), at (s - 1.0f, f * s), 1.1f);
        }
    }
    else if (id == "navPerformance")
    {
        for (auto f : { 0.24f, 0.5f, 0.76f })
            line (at (0.05f * s, f * s), at (0.46f * s, f * s), 1.1f);

        juce::Path play;
        play.addTriangle (at (0.6f * s, 0.26f * s), at (s - 0.5f, 0.5f * s), at (0.6f * s, 0.74f * s));
        g.strokePath (play, juce::PathStrokeType (1.0f));
    }
    else if (id == "navLive")
    {
        const float heights[] = { 0.28f, 0.44f, 0.6f, 0.44f, 0.28f };

        for (int k = 0; k < 5; ++k)
        {
            // Bars are a fifth of the icon apart and each is centred vertically. At a side of 14
            // they stand 2.8 px apart and grow from 3.9 to 8.4 px in the middle.
            const auto h = heights[k] * s;
            g.fillRoundedRectangle (ox + (float) k * s / 5.0f, oy + s / 2.0f - h / 2.0f, 1.2f, h, 0.6f);
        }
    }
    else if (id == "navLiveCam")
    {
        if ((bool) button.getProperties().getWithDefault ("recording", false))
        {
            // While recording, a filled disc in the accent colour takes the place of the camera
            // outline; the label keeps the button's colour.
            g.setColour (Palette::lightAccent);
            g.fillEllipse (ox + 2.0f, oy + 2.0f, juce::jmax (0.0f, s - 4.0f), juce::jmax (0.0f, s - 4.0f));
            g.setColour (colour);
        }
        else
        {
            // At a side of 14 the body is 8.6 by 9 and the lens narrows from 8 px at the icon's
            // edge to 4 px where it meets the body. The limits of zero guard against a negative
            // size in very low buttons.
            const juce::Rectangle<float> body (ox + 0.7f, oy + 2.5f, juce::jmax (0.0f, s - 5.4f), juce::jmax (0.0f, s - 5.0f));
            g.drawRoundedRectangle (body, 1.8f, 1.1f);
            juce::Path lens;
            lens.startNewSubPath (ox + s, oy + 3.0f);
            lens.lineTo (body.getRight(), oy + s / 2.0f - 2.0f);
            lens.lineTo (body.getRight(), oy + s / 2.0f + 2.0f);
            lens.lineTo (ox + s, oy + s - 3.0f);
            g.strokePath (lens, juce::PathStrokeType (1.1f));
        }
    }
    else if (id == "navMidi")
    {
        line ({ ox + 1.0f, oy + s / 2.0f }, { ox + s - 1.0f, oy + s / 2.0f }, 1.1f);
        g.drawEllipse (ox + 1.0f - 2.0f, oy + s / 2.0f - 2.0f, 4.0f, 4.0f, 1.0f);
        g.drawEllipse (ox + s - 1.0f - 2.0f, oy + s / 2.0f - 2.0f, 4.0f, 4.0f, 1.0f);
    }
    else if (id == "navSave")
    {
        // The tick would claim a success, so a failed save takes the icon shared with the desktop
        // drawing, in the colour already set.
        if (saveStatusFailed (button))
        {
            drawDesktopNavigationIcon (g, "navSaveFailed", { ox, oy, s, s }, false);
        }
        else
        {
            juce::Path tick;
            tick.startNewSubPath (ox + 1.0f, oy + s / 2.0f);
            tick.lineTo (ox + 4.5f, oy + s - 2.0f);
            tick.lineTo (ox + s - 1.0f, oy + 2.0f);
            g.strokePath (tick, juce::PathStrokeType (1.7f));
        }
    }
    else if (id == "navPad")
    {
        // Two squares and a 2 px gap fill the side: 14 gives squares of 6.
        const auto side = (s - 2.0f) / 2.0f;

        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 2; ++column)
                g.drawRoundedRectangle (ox + (float) column * (side + 2.0f), oy + (float) row * (side + 2.0f), side, side, 1.0f, 0.8f);
    }
    else if (id == "navPlugins")
    {
        juce::Path bolt;
        bolt.startNewSubPath (at (0.5f * s + 1.0f, 0.0f));
        bolt.lineTo (at (2.0f, 0.5f * s + 1.0f));
        bolt.lineTo (at (0.5f * s, 0.5f * s + 1.0f));
        bolt.lineTo (at (0.5f * s - 1.0f, s));
        bolt.lineTo (at (s - 1.0f, 0.5f * s - 2.0f));
        bolt.lineTo (at (0.5f * s + 1.0f, 0.5f * s - 2.0f));
        bolt.closeSubPath();
        g.fillPath (bolt);
    }

    // The icon was centred on its own for this case, so there is no room reserved for a label.
    if (hidden)
        return;

    g.setColour (colour);
    g.setFont (font);
    // The start repeats the 7 px gap counted in the group width, so the two must change together.
    // The label may be squeezed to 72 %, and the width is kept at 1 or more when the icon takes
    // all the room.
    const auto x = juce::roundToInt (ox + s + 7.0f);
    g.drawFittedText (label, x, inner.getY(), juce::jmax (1, inner.getRight() - x), inner.getHeight(),
                      juce::Justification::centredLeft, 1, 0.72f);
}

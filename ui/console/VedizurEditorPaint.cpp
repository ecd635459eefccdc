// What the console draws behind and above its children: background, tab row, cards and their veils, strip and
// master modules, the status dot and the unity marks.

#include "ui/console/VedizurEditor.h"

#include "engine/state/VedizurProcessor.h"
#include "ui/look/BelvarionArtwork.h"
#include "ui/look/RoroVazuRozUder.h"

namespace
{
    // Paints the console from back to front: a black ground, the tab row, the channel cards, the
    // master section, the status dot and the unity marks, with a second pass that darkens
    // switched-off channels once the children have drawn. Geometry is read from rectangles held by
    // the strips and the master section, and an empty rectangle means that the part is not drawn.
    // Two flags, desktopGridActive and focusedLayoutActive, choose between the looks, so a change
    // to one branch usually has counterparts in the others. Channel state comes from the engine's
    // parameters and names at the moment of painting.
    const juce::Colour paintConsoleBlack (0xff0a0a0du);
    const juce::Colour paintCaptionGrey (0xffa3a1adu);
    const juce::Colour paintDimCaption (0xff8e8c99u);
    const juce::Colour paintDimGrey (0xff7d7b88u);
    const juce::Colour paintRule (0xff2b2b36u);
    const juce::Colour paintAccent (0xffff5a6eu);
    const juce::Colour paintMuteGold (0xfff4b73bu);

    // Parameter values are normalised to 0..1, so one half separates off from on. A null parameter
    // counts as off, which lets callers pass a layer's pointers unchecked.
    bool paramSet (juce::RangedAudioParameter* p) { return p != nullptr && p->getValue() >= 0.5f; }

    // The dashed stroke is built as a filled shape, hence fillPath rather than strokePath. The
    // lengths on and off are in pixels, and the closing 2 in the call is the number of entries in
    // dashes, so it must follow that array's size.
    void paintDashedRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, float on, float off, float width)
    {
        juce::Path path;
        path.addRoundedRectangle (r, corner);
        juce::Path dashed;
        const float dashes[] { on, off };
        juce::PathStrokeType (width).createDashedStroke (dashed, path, dashes, 2);
        g.fillPath (dashed);
    }
}

void VedizurEditor::paint (juce::Graphics& g)
{
    paintClassic (g);
}

void VedizurEditor::paintClassic (juce::Graphics& g)
{
    // The area being repainted is read once; cards and the status dot that lie clear of it are
    // skipped, which keeps small repaints cheap.
    const auto clip = g.getClipBounds();
    g.fillAll (paintConsoleBlack);

    if (! desktopGridActive)
    {
        auto& graphite = BelvarionArtwork::graphite();

        if (graphite.isValid())
        {
            g.setOpacity (0.16f);
            g.drawImage (graphite, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
            // Opacity is a lasting setting of the graphics context, so it is put back before
            // anything else is drawn.
            g.setOpacity (1.0f);
        }
    }

    // Whether a solo is engaged concerns the whole console, so it is asked once here and compared
    // with each strip's own solo and mute further down.
    const bool soloActive = engine.hasAnyLoadedSolo();
    const auto visible = buildVisibleMixerChannels();

    // Shared by the strips and the master section. The order inside matters: body, texture,
    // selection outline, then the solo or mute veil, because each step covers the ones before it.
    auto cardPainter = [&] (juce::Rectangle<int> areaInt, bool selected, bool empty, bool muted, bool soloedOut, bool isMaster)
    {
        // The 8 pixel margin keeps a card in the pass when the repainted area touches only its
        // immediate surroundings.
        if (areaInt.isEmpty() || ! areaInt.expanded (8).intersects (clip))
            return;

        const auto a = areaInt.toFloat();

        // An empty channel on the desktop grid is only a faint dashed slot. The early return keeps
        // the glass body, selection outline and veils away from it.
        if (empty && desktopGridActive && ! isMaster)
        {
            const juce::Rectangle<float> r (a.getX() + 2.0f, a.getY() + 1.5f, a.getWidth() - 4.0f, a.getHeight() - 3.0f);
            g.setColour (juce::Colours::white.withAlpha (0.016f));
            g.fillRoundedRectangle (r, 18.0f);
            g.setColour (juce::Colours::white.withAlpha (0.07f));
            paintDashedRounded (g, r, 18.0f, 4.0f, 5.0f, 1.0f);
            return;
        }

        // The focused view does not pass the selection on to the glass card; it gets the thin
        // white outline drawn below instead.
        RoroVazuRozUder::drawGlassCard (g, a, 18.0f, selected && ! focusedLayoutActive, {}, empty, isMaster,
                                        desktopGridActive && ! isMaster);

        if (! desktopGridActive && ! empty)
        {
            auto& graphite = BelvarionArtwork::graphite();

            if (graphite.isValid())
            {
                // The rounded clip and the lowered opacity must end with this block. Without the
                // saved state, the veils below and everything painted after this card would stay
                // clipped to its outline.
                juce::Graphics::ScopedSaveState save (g);
                juce::Path outline;
                outline.addRoundedRectangle (a, 18.0f);
                g.reduceClipRegion (outline);
                g.setOpacity (0.22f);
                // The texture is stretched over a band 110 pixels high at the top, whatever the
                // card's height; on a shorter card the clip cuts off the rest.
                g.drawImage (graphite, { a.getX(), a.getY(), a.getWidth(), 110.0f }, juce::RectanglePlacement::stretchToFit);
            }
        }

        if (selected && focusedLayoutActive)
        {
            g.setColour (juce::Colours::white.withAlpha (0.14f));
            g.drawRoundedRectangle (a, 18.0f, 1.4f);
        }

        // The strip loop never sets soloedOut together with muted, so a card carries at most one
        // of the two veils.
        if (soloedOut)
        {
            g.setColour (juce::Colours::black.withAlpha (0.22f));
            g.fillRoundedRectangle (a, 18.0f);
        }

        if (muted)
        {
            g.setColour (paintConsoleBlack.withAlpha (0.28f));
            g.fillRoundedRectangle (a, 18.0f);
            g.setColour (paintMuteGold.withAlpha (0.92f));
            // The gold bar stands 3 pixels in from the left edge and leaves 12 pixels free above
            // and below, so a card 300 pixels high gets a bar of 276.
            g.fillRoundedRectangle (a.getX() + 3.0f, a.getY() + 12.0f, 4.0f, a.getHeight() - 24.0f, 2.0f);
        }
    };

    // 2. Tab row of the focused view.
    if (focusedLayoutActive)
    {
        // Collects the area covered by every tab that has bounds, the master's included. It stays
        // empty when no tab is laid out, and then no tray is drawn.
        juce::Rectangle<int> u;

        for (auto& s : strips)
            if (! s.tabBounds.isEmpty())
                u = u.isEmpty() ? s.tabBounds : u.getUnion (s.tabBounds);

        if (! masterTabBounds.isEmpty())
            u = u.isEmpty() ? masterTabBounds : u.getUnion (masterTabBounds);

        if (! u.isEmpty())
        {
            const juce::Rectangle<float> r ((float) u.getX() - 2.0f, (float) u.getY() - 1.0f, (float) u.getWidth() + 4.0f, (float) u.getHeight() + 2.0f);
            g.setColour (juce::Colours::black.withAlpha (0.4f));
            g.fillRoundedRectangle (r.translated (0.0f, 1.5f), 8.0f);
            g.setColour (juce::Colour (0xff16161cu));
            g.fillRoundedRectangle (r, 8.0f);
            g.setColour (juce::Colours::white.withAlpha (0.07f));
            // Trimming one pixel and moving by half of one puts the one pixel stroke fully inside
            // the tray. With a tray from x 8 to 112, the line's centre runs from 8.5 to 111.5 and
            // covers whole pixels instead of blurring over two.
            g.drawRoundedRectangle (r.withTrimmedRight (1.0f).withTrimmedBottom (1.0f).translated (0.5f, 0.5f), 8.0f, 1.0f);
        }

        for (int layer = 0; layer < 14; ++layer)
        {
            const auto t = strips[(size_t) layer].tabBounds;

            if (t.getWidth() < 1 || t.getHeight() < 1)
                continue;

            const auto T = t.toFloat();
            // selectedStrip may still name a channel while the master page is shown, so the page
            // flag is tested first; otherwise two tabs could look selected.
            const bool selected = ! masterPageShown && layer == selectedStrip;
            const bool occupied = isLayerOccupied (layer);
            // An unoccupied channel takes the general accent in place of a category colour.
            const auto colour = occupied ? categoryColourFor (layer) : paintAccent;

            if (selected)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff404051u), 0.0f, T.getY(), juce::Colour (0xff2d2d39u), 0.0f, T.getBottom(), false));
                g.fillRoundedRectangle (T, 6.0f);
                g.setColour (juce::Colours::white.withAlpha (0.22f));
                g.drawRoundedRectangle (T.reduced (1.0f), 6.0f, 2.0f);
                g.setColour (colour);
                g.fillRoundedRectangle (T.getX() + 2.0f, T.getY() + 7.0f, std::min (3.0f, T.getWidth()), T.getHeight() - 14.0f, 1.5f);
                g.fillRoundedRectangle (T.getX() + 8.0f, T.getBottom() - 4.0f, T.getWidth() - 16.0f, 3.0f, 1.5f);
            }
            else
            {
                g.setColour (juce::Colours::white.withAlpha (0.025f));
                g.fillRoundedRectangle (T, 5.0f);
            }

            // The number counts visible channels, not layers: if layer 5 is third in the list, its
            // index is 2 and the tab reads C3.
            const int position = visible.indexOf (layer);
            const auto number = "C" + juce::String (position >= 0 ? position + 1 : 1);
            g.setFont (selected ? RoroVazuRozUder::stageLabel (11.5f) : RoroVazuRozUder::stageLabel (10.2f));
            g.setColour (selected ? juce::Colours::white : paintCaptionGrey);
            // The lower limit of zero keeps very small tabs from producing a negative text size.
            const juce::Rectangle<int> inner (t.getX() + 7, t.getY() + 5, std::max (0, t.getWidth() - 14), std::max (0, t.getHeight() - 10));

            // Below 92 pixels only the number fits and takes the whole tab. From 92 up it keeps
            // the first 28 pixels and the name gets the rest: a tab of 120 has an inner width of
            // 106, which leaves 78 for the name.
            if (t.getWidth() < 92)
                g.drawText (number, inner, juce::Justification::centred, true);
            else
                g.drawText (number, inner.withWidth (std::min (28, inner.getWidth())), juce::Justification::centred, true);

            // In this view the tab shows the keyboard focus held by the channel's card component.
            // The false argument means that focus on a child of the card does not count.
            if (channelCards[(size_t) layer].hasKeyboardFocus (false))
            {
                g.setColour (juce::Colours::white.withAlpha (0.9f));
                g.drawRoundedRectangle (T.reduced (2.0f), 5.0f, 2.0f);
            }

            if (t.getWidth() >= 92)
            {
                const auto name = channelTabCaption (layer);

                g.setFont (selected ? juce::Font (12.0f, juce::Font::bold) : juce::Font (10.5f, juce::Font::bold));
                g.setColour (selected ? juce::Colours::white.withAlpha (0.95f) : paintCaptionGrey);
                // The name stays on one line and may be squeezed to 78 percent of its width before
                // it is shortened.
                g.drawFittedText (name, inner.withTrimmedLeft (28), juce::Justification::centredLeft, 1, 0.78f);
                g.setColour (occupied ? colour.withAlpha (selected ? 1.0f : 0.78f) : paintDimGrey.withAlpha (0.35f));
                g.fillEllipse (T.getRight() - 9.0f, T.getCentreY() - 2.5f, 5.0f, 5.0f);
            }
        }

        if (! masterTabBounds.isEmpty())
        {
            const auto M = masterTabBounds.toFloat();

            if (masterPageShown)
            {
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3c3136u), 0.0f, M.getY(), juce::Colour (0xff292329u), 0.0f, M.getBottom(), false));
                g.fillRoundedRectangle (M, 6.0f);
                g.setColour (paintAccent);
                g.fillRoundedRectangle (M.getX() + 8.0f, M.getBottom() - 4.0f, M.getWidth() - 16.0f, 3.0f, 1.5f);
            }
            else
            {
                g.setColour (juce::Colours::white.withAlpha (0.025f));
                g.fillRoundedRectangle (M, 5.0f);
            }

            // The master tab changes its caption at the same 92 pixel width as the channel tabs,
            // so the row switches to short captions by one rule.
            const bool narrow = masterTabBounds.getWidth() < 92;
            g.setFont (RoroVazuRozUder::stageLabel (narrow ? 9.5f : 10.5f));
            g.setColour (masterPageShown ? juce::Colours::white : juce::Colour (0xfff5f3f4u).withAlpha (0.86f));
            g.drawFittedText (narrow ? "MST" : "MASTER", masterTabBounds.reduced (4), juce::Justification::centred, 1);

            if (masterCard.hasKeyboardFocus (false))
            {
                g.setColour (juce::Colours::white.withAlpha (0.9f));
                g.drawRoundedRectangle (M.reduced (2.0f), 5.0f, 2.0f);
            }
        }
    }

    // 3. Desktop backdrop.
    if (desktopGridActive)
    {
        juce::Rectangle<int> u;

        for (auto& s : strips)
            if (! s.cardBounds.isEmpty())
                u = u.isEmpty() ? s.cardBounds : u.getUnion (s.cardBounds);

        if (! u.isEmpty())
        {
            g.setColour (paintConsoleBlack);
            g.fillRoundedRectangle (u.toFloat().expanded (3.0f, 2.0f), 10.0f);
        }
    }

    // 4. Strips.
    for (int layer = 0; layer < 14; ++layer)
    {
        auto& s = strips[(size_t) layer];
        const auto c = s.cardBounds;

        if (c.isEmpty() || ! c.expanded (10).intersects (clip))
            continue;

        auto& l = engine.layers[(size_t) layer];
        const bool occupied = isLayerOccupied (layer);
        const bool muted = occupied && paramSet (l.mute);
        // Mute wins over solo. With channel A soloed, B neither and C muted, A stays clear, B gets
        // the solo veil and C only the mute veil. Empty channels get neither.
        const bool soloedOut = occupied && soloActive && ! muted && ! paramSet (l.solo);
        const bool selected = ! masterPageShown && layer == selectedStrip;

        cardPainter (c, selected, ! occupied, muted, soloedOut, false);
        // Called for every layout; the method itself returns at once outside the desktop grid.
        drawDesktopChannelChrome (g, layer, occupied);

        if (! desktopGridActive && occupied)
        {
            // These wells lie behind the label components, which draw their text over them later,
            // so they follow the labels' current bounds.
            if (! s.levelReadout.getBounds().isEmpty())
            {
                const auto L = s.levelReadout.getBounds().toFloat();
                const juce::Rectangle<float> R (L.getX() + 4.0f, L.getY() + 2.0f, L.getWidth() - 8.0f, L.getHeight() - 4.0f);
                g.setColour (juce::Colours::black.withAlpha (0.28f));
                g.fillRoundedRectangle (R.translated (0.0f, 1.0f), 5.0f);
                g.setColour (juce::Colour (0xff0b0c0eu).withAlpha (0.82f));
                g.fillRoundedRectangle (R, 5.0f);
                g.setColour (juce::Colours::white.withAlpha (0.045f));
                g.drawRoundedRectangle (R.reduced (0.4f), 5.0f, 0.8f);
            }

            if (! s.categoryLabel.getBounds().isEmpty())
            {
                const auto K = s.categoryLabel.getBounds().toFloat();
                const juce::Rectangle<float> R (K.getX() + 1.0f, K.getY() + 2.0f, K.getWidth() - 2.0f, K.getHeight() - 4.0f);
                const auto colour = categoryColourFor (layer);
                g.setColour (colour.withAlpha (0.16f));
                g.fillRoundedRectangle (R, 4.0f);
                g.setColour (colour.withAlpha (0.46f));
                g.drawRoundedRectangle (R.reduced (0.4f), 4.0f, 0.9f);
            }
        }

        if (! occupied)
        {
            // On the desktop grid the plus sign has already been drawn by
            // drawDesktopChannelChrome.
            if (desktopGridActive)
                continue;

            juce::Point<float> p;
            bool draw = true;
            const auto add = s.addButton.getBounds();

            if (! add.isEmpty())
            {
                // The plus sign is centred 42 pixels above the add button and dropped when that
                // comes closer than 58 pixels to the card's top. With the card at y 100, a button
                // at 210 puts it at 168 and it is drawn; a button at 190 gives 148 and it is not.
                p = { (float) add.getCentreX(), (float) (add.getY() - 42) };
                draw = p.y >= (float) (c.getY() + 58);
            }
            else
                p = c.getCentre().toFloat().translated (0.0f, -26.0f);

            if (draw)
            {
                g.setColour (paintCaptionGrey.withAlpha (0.28f));
                juce::Path circle;
                circle.addEllipse (p.x - 30.0f, p.y - 30.0f, 60.0f, 60.0f);
                juce::Path dashed;
                const float dashes[] { 2.0f, 5.0f };
                juce::PathStrokeType (1.0f).createDashedStroke (dashed, circle, dashes, 2);
                g.fillPath (dashed);
                g.setColour (paintCaptionGrey.withAlpha (0.7f));
                g.drawLine (p.x - 11.0f, p.y, p.x + 11.0f, p.y, 2.2f);
                g.drawLine (p.x, p.y - 11.0f, p.x, p.y + 11.0f, 2.2f);
            }

            // An empty channel ends here, so the module panels and tone captions below belong to
            // occupied channels only.
            continue;
        }

        drawStripModule (g, s.routingBounds, "MIDI");
        drawStripModule (g, s.clearRowBounds, "FX / PLUGINS");

        const auto b = s.toneBounds;

        if (! b.isEmpty())
        {
            // tonePage tells which of the two pages the area is showing. The focused layout uses
            // its own shorter captions and ignores this one.
            const juce::String caption = s.tonePage ? "EQ 3 BANDAS" : "EFEITOS";

            if (focusedLayoutActive)
            {
                g.setColour (juce::Colours::white.withAlpha (0.13f));
                g.drawRoundedRectangle (juce::Rectangle<float> ((float) b.getX() - 5.0f, (float) b.getY() - 3.0f, (float) b.getWidth() + 10.0f,
                                                                (float) b.getHeight() + 4.0f), 4.0f, 1.0f);
                g.setFont (RoroVazuRozUder::stageLabel (10.0f));
                g.setColour (paintCaptionGrey.withAlpha (0.75f));
                g.drawText (s.tonePage ? "EQ" : "SOM", b.getX() + 5, b.getY() + 1, b.getWidth() - 10, std::min (b.getHeight() - 4, 14),
                            juce::Justification::centredLeft);
            }
            else if (desktopGridActive)
            {
                g.setFont (RoroVazuRozUder::stageLabel (8.8f));
                g.setColour (paintDimCaption);
                g.drawText (caption, b.getX(), b.getY() - 10, b.getWidth(), 12, juce::Justification::centredLeft);
            }
            else
            {
                const auto font = RoroVazuRozUder::stageLabel (9.4f);
                g.setFont (font);
                // The rule is broken around its caption. For an area from x 100 to 300 and a text
                // 50 wide, the box is 60 wide and runs from 170 to 230, so the lines go from 95 to
                // 170 and from 230 to 305, level with the box's middle.
                const int tw = font.getStringWidth (caption) + 10;
                const juce::Rectangle<int> box (b.getCentreX() - tw / 2, b.getY() - 10, tw, 12);
                g.setColour (paintCaptionGrey.withAlpha (0.76f));
                g.drawText (caption, box, juce::Justification::centred);
                g.setColour (juce::Colours::white.withAlpha (0.095f));
                g.drawLine ((float) b.getX() - 5.0f, (float) b.getY() - 4.0f, (float) box.getX(), (float) b.getY() - 4.0f, 0.9f);
                g.drawLine ((float) box.getRight(), (float) b.getY() - 4.0f, (float) b.getRight() + 5.0f, (float) b.getY() - 4.0f, 0.9f);
            }
        }
    }

    // 8. Master section.
    cardPainter (masterBounds, false, false, false, false, true);
    // The titles passed here are also the keys by which drawMasterModule picks the style and the
    // displayed text, so the two places must change together.
    drawMasterModule (g, masterFxBounds, "MASTER FX");
    drawMasterModule (g, masterFaderBounds, "MASTER BUS");
    drawMasterModule (g, masterUtilityBounds, "LIVE UTILITY & EMERGENCY");

    if (! masterArtBounds.isEmpty())
        BelvarionArtwork::plugin (g, masterArtBounds.toFloat(), masterArtPluginName, false);

    if (! masterRuleBounds.isEmpty())
    {
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.fillRect (masterRuleBounds);
        // A faint light line one pixel below the dark one makes the rule look engraved.
        g.setColour (juce::Colours::white.withAlpha (0.06f));
        g.fillRect (masterRuleBounds.translated (0, 1));
    }

    // 9. Status dot.
    const auto sb = statusLabel.getBounds();

    // The dot can fall to the left of the label when the text fills it, so the test reaches 24
    // pixels beyond the sides.
    if (! sb.isEmpty() && sb.expanded (24, 8).intersects (clip))
    {
        const int w = statusLabel.getFont().getStringWidth (statusLabel.getText());
        // The dot is placed as if the text ended at the label's right edge, 12 pixels before its
        // start. A label from x 500 to 700 with a text 80 wide puts the centre at 608.
        const float cx = (float) (sb.getX() + sb.getWidth() - w - 12);
        const float cy = (float) (sb.getY() + sb.getHeight() / 2);
        g.setColour (statusColour.withAlpha (0.28f));
        g.fillEllipse (cx - 6.5f, cy - 6.5f, 13.0f, 13.0f);
        g.setColour (statusColour);
        g.fillEllipse (cx - 4.5f, cy - 4.5f, 9.0f, 9.0f);
    }

    // 10. Unity marks.
    auto unityMark = [&g] (juce::Slider& slider, double value, float size)
    {
        const auto q = slider.getBounds();

        if (! slider.isVisible() || q.isEmpty())
            return;

        // The slider answers in its own coordinates, so its bounds are added below to reach the
        // console's.
        const float p = (float) slider.getPositionOfValue (value);
        g.setColour (juce::Colours::white.withAlpha (0.4f));
        g.setFont (RoroVazuRozUder::stageLabel (8.0f));

        if (slider.isHorizontal())
        {
            g.fillRect ((float) q.getX() + p - 0.75f, (float) q.getY() + 2.0f, 1.5f, std::min (size, 10.0f));
            g.drawText ("0", (int) ((float) q.getX() + p - 7.0f), q.getY() - 9, 14, 9, juce::Justification::centred);
        }
        else
        {
            const float cx = (float) (q.getX() + q.getWidth() / 2);
            const float y = (float) q.getY() + p;
            // The two ticks leave the middle of the track free. A size of 13 gives a gap of 7.15
            // and ticks of 11.05; the minimums of 5 and 7 keep the mark readable for small sizes.
            const float gap = std::max (0.55f * size, 5.0f), len = std::max (0.85f * size, 7.0f);
            g.fillRect (cx - gap - len, y - 0.75f, len, 1.5f);
            g.fillRect (cx + gap, y - 0.75f, len, 1.5f);
            g.drawText ("0", juce::roundToInt (cx - gap - len - 13.0f), juce::roundToInt (y - 5.0f), 11, 10, juce::Justification::centredRight);
        }
    };

    // Unity is given on each slider's own scale, 0.0 for the master and 1.0 for a strip, while the
    // printed mark is 0 for both.
    unityMark (masterFader, 0.0, 10.0f);

    if (focusedLayoutActive && juce::isPositiveAndBelow (selectedStrip, 14))
        unityMark (strips[(size_t) selectedStrip].fader, 1.0, 13.0f);
}

// Adds what only the desktop grid shows on top of a card: separator lines and the footer caption
// for an occupied channel, a plus sign above the add button for an empty one.
void VedizurEditor::drawDesktopChannelChrome (juce::Graphics& g, int layer, bool occupied)
{
    auto& s = strips[(size_t) layer];
    const auto c = s.cardBounds;

    if (! desktopGridActive || c.isEmpty())
        return;

    if (occupied)
    {
        g.setColour (paintRule.withAlpha (0.85f));

        for (int y : { s.instrumentRuleY, s.toneRuleY, s.footerRuleY })
            if (y > 0)
                g.fillRect (c.getX() + 11, y, c.getWidth() - 22, 1);

        if (! s.footerBounds.isEmpty())
        {
            const auto f = s.footerBounds;
            g.setFont (RoroVazuRozUder::stageLabel (8.8f));
            g.setColour (paintDimCaption);
            g.drawText ("MIDI", f.getX(), f.getY() + 2, 30, f.getHeight() - 2, juce::Justification::centredLeft);
        }

        return;
    }

    const auto add = s.addButton.getBounds();
    const juce::Point<float> p ((float) add.getCentreX(), (float) (add.getY() - 42));
    g.setColour (paintDimGrey.withAlpha (0.52f));
    g.drawEllipse (p.x - 17.0f, p.y - 17.0f, 34.0f, 34.0f, 0.8f);
    g.setColour (paintCaptionGrey.withAlpha (0.8f));
    g.fillRoundedRectangle (p.x - 6.0f, p.y - 0.7f, 12.0f, 1.4f, 0.7f);
    g.fillRoundedRectangle (p.x - 0.7f, p.y - 6.0f, 1.4f, 12.0f, 0.7f);
}

// The panel reaches 3 pixels past the area at the sides and 1 above and below, so neighbouring
// modules need that much room. The outline is inset by 0.4, half its thickness, to stay within the
// panel; the title takes the top 13 pixels of the area.
void VedizurEditor::drawStripModule (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    if (area.isEmpty())
        return;

    const auto a = area.toFloat();
    g.setColour (juce::Colour (0xff17171eu).withAlpha (0.88f));
    g.fillRoundedRectangle (a.getX() - 3.0f, a.getY() - 1.0f, a.getWidth() + 6.0f, a.getHeight() + 2.0f, 5.0f);
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.drawRoundedRectangle (a.getX() - 2.6f, a.getY() - 0.6f, a.getWidth() + 5.2f, a.getHeight() + 1.2f, 5.0f, 0.8f);
    g.setFont (RoroVazuRozUder::stageLabel (8.4f));
    g.setColour (paintCaptionGrey.withAlpha (0.8f));
    g.drawText (title, area.getX() + 5, area.getY(), area.getWidth() - 10, 13, juce::Justification::centredLeft);
}

void VedizurEditor::drawMasterModule (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    if (area.isEmpty())
        return;

    const auto a = area.toFloat();
    const bool bus = title == "MASTER BUS";
    // The literal is split after \x8d because a hexadecimal escape takes in every hex digit that
    // follows, and the D and A of the word would be read as part of it. An unknown title is shown
    // unchanged here, while the desktop branch shows AO VIVO for it.
    const juce::String shown = bus ? juce::String::fromUTF8 ("SA\xc3\x8d" "DA EST\xc3\x89REO")
                               : title == "MASTER FX" ? juce::String ("EFEITOS DO MASTER")
                               : title == "LIVE UTILITY & EMERGENCY" ? juce::String ("AO VIVO") : title;

    if (desktopGridActive)
    {
        // The bus module has no separating line above it on the grid, unlike the other two.
        if (! bus)
        {
            g.setColour (paintRule.withAlpha (0.85f));
            g.fillRect (a.getX() + 8.0f, a.getY() - 4.0f, a.getWidth() - 16.0f, 1.0f);
        }

        g.setFont (RoroVazuRozUder::stageLabel (8.8f));
        g.setColour (paintDimCaption);
        g.drawText (bus || title == "MASTER FX" ? shown : juce::String ("AO VIVO"),
                    area.getX() + 8, area.getY() + 5, std::max (0, area.getWidth() - 16), std::max (0, std::min (area.getHeight() - 10, 15)),
                    juce::Justification::centredLeft);
        return;
    }

    const juce::Rectangle<float> d (a.getX() - 1.0f, a.getY() - 0.5f, a.getWidth() + 2.0f, a.getHeight() + 1.0f);
    g.setColour (bus ? juce::Colour (0xff1c1c24u) : juce::Colour (0xff14141au));
    g.fillRoundedRectangle (d, 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawRoundedRectangle (d.reduced (0.5f), 7.0f, 1.0f);
    const auto font = juce::Font (bus ? 9.7f : 9.2f, juce::Font::bold).withExtraKerningFactor (0.085f);
    g.setFont (font);
    const int tw = font.getStringWidth (shown);
    const int ty = std::max (juce::roundToInt (d.getY() + 3.0f), 1);
    g.setColour (paintCaptionGrey);
    g.drawText (shown, juce::roundToInt (d.getX() + 12.0f), ty, tw + 4, 11, juce::Justification::centredLeft);
    g.setColour (juce::Colours::white.withAlpha (0.055f));
    // The line fills what the caption leaves free. With the panel from x 100 to 400 and a text 90
    // wide, it runs from 213 to 390, at half the height of the 11 pixel text row.
    g.drawLine (d.getX() + 12.0f + (float) tw + 11.0f, (float) ty + 5.5f, d.getRight() - 10.0f, (float) ty + 5.5f, 0.8f);
}

// Runs after the children have painted, so the veil over a switched-off channel dims its knobs and
// labels as well as its card.
void VedizurEditor::paintOverChildren (juce::Graphics& g)
{
    // Open editors and the picker are children too, and the veils would land on top of them. Their
    // areas are cut out, provided the pointer is set and the component is visible and still
    // attached to this console.
    for (auto* overlay : { organEditor, nordStageEditor, zoneEditor, picker })
        if (overlay != nullptr && overlay->isVisible() && overlay->getParentComponent() == this)
            g.excludeClipRegion (overlay->getBounds());

    const auto clip = g.getClipBounds();

    // An overlay that covers the whole repainted area leaves nothing to veil.
    if (clip.isEmpty())
        return;

    for (int layer = 0; layer < 14; ++layer)
    {
        auto& s = strips[(size_t) layer];
        auto* on = engine.layers[(size_t) layer].on;

        // A veil needs a laid-out card with content shown and an on parameter that reads off; a
        // channel without that parameter is left clear.
        if (s.cardBounds.isEmpty() || ! s.shownHasContent || ! s.cardBounds.expanded (4).intersects (clip) || on == nullptr
            || static_cast<juce::AudioProcessorParameter*> (on)->getValue() >= 0.5f)
            continue;

        juce::Graphics::ScopedSaveState save (g);

        // The power button keeps its full brightness, as it is the control that brings the channel
        // back. The saved state ends this cut-out with the strip, so it does not carry over to the
        // next one.
        if (! s.powerButton.getBounds().isEmpty())
            g.excludeClipRegion (s.powerButton.getBounds());

        g.setColour (juce::Colour (0xff08090bu).withAlpha (0.55f));
        g.fillRoundedRectangle (s.cardBounds.toFloat(), 9.0f);
    }
}

// Chooses the tab's text: the plug-in name first, then the timbre, then an invitation to add a
// sound. An index outside the 14 layers gives an empty text.
juce::String VedizurEditor::channelTabCaption (int layer) const
{
    if (! juce::isPositiveAndBelow (layer, 14))
        return {};

    juce::String name;
    // Records that the text is only the invitation, so that a sound still loading may replace it
    // at the end. A channel with a name keeps that name during a load, unless its sound font is
    // being rebuilt.
    bool empty = false;
    const auto& session = engine.nordSession;

    {
        // Both names are read under the engine's lock and the result is kept in a local string, so
        // the lock is released before the loading questions are put to the engine.
        const juce::ScopedLock names (engine.namesLock);

        // The base layer of an active session that owns layers shows its timbre as it stands,
        // ahead of any plug-in name and without prettyLabel. It also leaves empty false, even if
        // the timbre has no text.
        if (session.active && session.ownedLayerMask != 0 && session.baseLayer == layer)
            name = engine.layers[(size_t) layer].timbre;
        else
        {
            const auto& l = engine.layers[(size_t) layer];
            name = VedizurProcessor::prettyLabel (l.vstName.isNotEmpty() ? l.vstName : l.timbre.isNotEmpty() ? l.timbre : juce::String ("Adicionar"));
            empty = l.vstName.isEmpty() && l.timbre.isEmpty();
        }
    }

    // A channel whose sound is on its way, with nothing playing meanwhile, says so as its strip does.
    if ((empty || engine.isSoundFontRebuilding (layer)) && engine.layerLoadingName (layer).isNotEmpty())
        return belvarion::console::loadingChannelText ({});

    return name;
}

// What the main window draws itself, under its children: the background, the header band with the rail's chrome,
// the brand, the display row's decoration, the audio status, the rack's cards and arrows, and the docked editor's
// toolbar line or the hint over an empty workspace. Everything is read from the last layout pass.

#include "app/MainComponent.h"
#include "app/Utf8.h"
#include "ui/look/BelvarionArtwork.h"
#include "ui/look/SolmeaLiveSkin.h"

using namespace belvarion::mainlayout;
using namespace belvarion::mainpaint;

namespace
{
    using belvarion::utf8;

    juce::Colour argb (juce::uint32 value) { return juce::Colour (value); }

    using Face = SolmeaLiveSkin::Face;

    /** The default look's small bold label: bold, with extra letter spacing. */
    juce::Font stageLabel (float size) { return RoroVazuRozUder::stageLabel (size); }

    // Guards the optional areas: one the layout left without width or height is skipped instead of
    // drawn as a stray line or text.
    bool positive (juce::Rectangle<int> r) { return r.getWidth() > 0 && r.getHeight() > 0; }

    // Strokes with the colour already set on g. The half-pixel inset keeps the one-pixel line
    // inside r: for r from 0 to 100 the path runs from 0.5 to 99.5, so the stroke covers whole
    // pixels and its edges stay sharp.
    void outlineRounded (juce::Graphics& g, juce::Rectangle<int> r, float corner)
    {
        g.drawRoundedRectangle (r.toFloat().reduced (0.5f), corner, 1.0f);
    }
}

// The order is the stacking order: the fill covers the whole window first, and the brand must
// follow the header, whose band would otherwise paint over it.
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (argb (0xff0a0a0d));
    paintHeader (g);
    paintBrand (g);
    paintDisplayRow (g);
    paintStatusArea (g);
    paintRackAndLowerArea (g);
}

// The rail, the two-row desktop shell and the compact artwork exclude each other, and the rail is
// tested first, so a layout with both desktop flags set gets the rail's chrome. The bottom line
// and the hover highlight are common to all three.
void MainComponent::paintHeader (juce::Graphics& g)
{
    const auto& l = layout;
    const auto c = l.contentArea;
    // Held to the window's height so the bottom line stays visible: a header of 64 in a window 50
    // high puts that line at y 49.
    const int hh = std::min (l.headerHeight, getHeight());
    const auto header = headerBandFor (l, getHeight());
    const auto band = header.band;

    g.setColour (header.fill);
    g.fillRect (band);

    if (l.desktopRail)
    {
        const auto rail = l.railArea;
        g.setColour (argb (0xff0f0f13));
        // The fill starts at the window's top whatever the rail area's own top is, and a negative
        // bottom counts as no height.
        g.fillRect (rail.getX(), 0, rail.getWidth(), std::max (0, rail.getBottom()));
        g.setColour (argb (0xff22222b));
        // Unlike the fill, the edge line runs down the whole window, past the rail area's bottom.
        g.fillRect (rail.getRight() - 1, 0, 1, getHeight());

        // Each title belongs to the group area of the same index, so the order here, the count in
        // the loop below and groupTitleAreas must change together.
        const char* titles[] = { "TOCAR", "FERRAMENTAS", "SISTEMA" };
        g.setFont (SolmeaLiveSkin::font (Face::barlowCondensedBold, 9.6f, 0.1f));
        g.setColour (argb (0xff8e8c99));

        for (size_t i = 0; i < 3; ++i)
            if (positive (l.rail.groupTitleAreas[i]))
                g.drawText (titles[i], l.rail.groupTitleAreas[i], juce::Justification::bottomLeft, false);

        if (positive (l.rail.separatorArea))
        {
            g.setColour (argb (0xff22222b));
            g.fillRect (l.rail.separatorArea);
        }
    }
    else if (l.desktopShell)
    {
        // The line between the brand row and the navigation row.
        g.setColour (juce::Colours::white.withAlpha (0.035f));
        // Inset by 18 on both sides, hence the 36 taken off the width: a content area 1000 wide at
        // x 0 gets a line from 18 to 982.
        g.fillRect (c.getX() + 18, c.getY() + 56, std::max (0, c.getWidth() - 36), 1);
    }
    else if (header.artworkOpacity > 0.0f)
    {
        // Without a valid picture the band keeps the plain fill painted above.
        if (const auto& graphite = BelvarionArtwork::graphite(); graphite.isValid())
        {
            g.setOpacity (header.artworkOpacity);
            g.drawImage (graphite, band.toFloat(), juce::RectanglePlacement::stretchToFit);
            g.setOpacity (1.0f);
        }
    }

    g.setColour (argb (0xff22222b));
    g.fillRect (c.getX(), hh - 1, c.getWidth(), 1);

    // Drawn after the artwork and the bottom line so it lies over both, yet under the logo and
    // wordmark, which paintBrand adds afterwards.
    if (hotspotHover)
    {
        const bool desktop = l.desktopShell;
        const float corner = desktop ? 6.0f : 9.0f;
        g.setColour (juce::Colours::white.withAlpha (desktop ? 0.06f : 0.05f));
        g.fillRoundedRectangle (l.brandArea.toFloat(), corner);
        g.setColour (juce::Colours::white.withAlpha (desktop ? 0.1f : 0.07f));
        outlineRounded (g, l.brandArea, corner);
    }
}

void MainComponent::paintBrand (juce::Graphics& g)
{
    const auto& l = layout;
    const auto c = l.contentArea;
    const auto second = juce::String (wordmarkSecondWord);

    switch (brandFormFor (l))
    {
        case BrandForm::railWordmark:
            // The skin's wordmark at the rail's scale: its bars, then "SOLMEA" and the second word on one line.
            SolmeaLiveSkin::drawWordmark (g, l.brandArea.toFloat(), { railWordmarkScale }, second);
            break;

        case BrandForm::shellText:
        {
            const juce::Font font (23.0f, juce::Font::bold);
            // The first word is measured so the second starts right where it ends. A width of 96.4
            // gives w1 = 96 and puts the second word at 18 + 96 = 114 from the content's left
            // edge; the 2 and 4 extra pixels in the text boxes absorb the rounding, which could
            // otherwise cut a word with an ellipsis.
            const int w1 = (int) std::lround (font.getStringWidthFloat ("SOLMEA"));
            const int w2 = (int) std::lround (font.getStringWidthFloat (second));
            g.setFont (font);
            g.setColour (juce::Colours::white);
            g.drawText ("SOLMEA", c.getX() + 18, c.getY() + 12, w1 + 2, 32, juce::Justification::centredLeft, true);
            g.setColour (argb (0xffff5a6e));
            g.drawText (second, c.getX() + 18 + w1, c.getY() + 12, w2 + 4, 32, juce::Justification::centredLeft, true);
            break;
        }

        case BrandForm::compactLogo:
        {
            const auto b = compactBrandFor (l);
            const auto box = b.logoBox;

            // With no picture or an empty box the shadow is left out as well; the wordmark, tag
            // line and divider below do not depend on it.
            if (logoImage.isValid() && box.getWidth() >= 1 && box.getHeight() >= 1)
            {
                const auto& shadow = logoShadowImage.get ({ box, b.shadowRadius }, [&]
                {
                    return renderBoxShadow (box.getWidth(), box.getHeight(), 16, b.cornerRadius,
                                            juce::Colours::black.withAlpha (0.55f), b.shadowRadius, b.shadowOffset);
                });
                // The offset must equal the margin of 16 passed to renderBoxShadow, or the shadow
                // slips away from the logo: a box at (40, 20) puts the image at (24, 4).
                g.drawImageAt (shadow, box.getX() - 16, box.getY() - 16);

                // The rounded clip must end with this block. Without the saved state the wordmark,
                // tag line and divider would be clipped to the logo's box too.
                juce::Graphics::ScopedSaveState saved (g);
                juce::Path clip;
                clip.addRoundedRectangle (box.toFloat(), b.cornerRadius);
                g.reduceClipRegion (clip);

                // The round mark sits in the picture's upper part; its lower part carries no artwork.
                const int srcHeight = std::max (1, (int) std::lround (0.73 * logoImage.getHeight()));
                // A picture 512 rows high keeps round(0.73 * 512) = 374 of them; the minimum of
                // one row keeps the source from being empty for a very small picture.
                const auto top = logoImage.getClippedImage ({ 0, 0, logoImage.getWidth(), srcHeight });
                const auto m = b.logoMargin;
                // Images are drawn at the context's current opacity, so a translucent colour set
                // earlier would fade the logo.
                g.setOpacity (1.0f);
                // The target grows by logoMargin on each side and the clip cuts off what passes
                // the box. The placement keeps the picture's proportions.
                g.drawImage (top, box.toFloat().expanded (m), juce::RectanglePlacement::centred);
            }

            if (b.wordmark)
            {
                const juce::Font font (b.wordmarkHeight, juce::Font::bold | juce::Font::italic);
                // Rounded up, not to the nearest, so the second word does not start inside the
                // first: 87.2 becomes 88.
                const int c1 = (int) std::ceil (font.getStringWidthFloat ("SOLMEA"));
                g.setFont (font);
                g.setColour (juce::Colours::white);
                g.drawText ("SOLMEA", b.wordmarkX, c.getY(), c1 + 4, l.headerHeight, juce::Justification::centredLeft, true);
                g.setColour (argb (0xffff5a6e));
                g.drawText (second, b.wordmarkX + c1, c.getY(), 200, l.headerHeight, juce::Justification::centredLeft, true);
            }

            if (b.tagLine)
            {
                g.setFont (stageLabel (8.0f));
                g.setColour (juce::Colours::white.withAlpha (0.68f));
                g.drawFittedText (brandTagLine, b.tagLineArea, juce::Justification::centredLeft, 1, 0.8f);
            }

            // A dark line with a light one right beside it reads as a groove cut into the header.
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.fillRect (b.dividerX, b.dividerTop, 1, b.dividerHeight);
            g.setColour (juce::Colours::white.withAlpha (0.08f));
            g.fillRect (b.dividerX + 1, b.dividerTop, 1, b.dividerHeight);
            break;
        }
    }
}

// Finds the panel whose shadow paintDisplayRow draws; the first one shown wins, in the order
// learn, program, scenes. No value means none is shown, while an empty rectangle means one counts
// as shown but has no bounds; the caller treats the two differently.
std::optional<juce::Rectangle<int>> MainComponent::shownDisplayRowPanel()
{
    // Widgets this window does not hold count as the layout left them: the program display starts shown, the
    // learn and scene panels hidden.
    auto shown = [this] (Control control, bool initially) -> std::optional<juce::Rectangle<int>>
    {
        // A component that exists decides alone: when it is hidden the answer is no value, even if
        // the layout marks it visible.
        if (auto* component = componentFor (control))
            return component->isVisible() ? std::optional (component->getBounds()) : std::nullopt;

        if (layout[control].visible.value_or (initially))
            return layout[control].bounds.value_or (juce::Rectangle<int>());

        return std::nullopt;
    };

    if (auto learn = shown (Control::midiLearnPanel, false))
        return learn;

    if (auto program = shown (Control::programDisplay, true))
        return program;

    return shown (Control::liveScenePanel, false);
}

// Two forms: a scene strip row draws its labels and returns, with no panel shadow; otherwise the
// row is a backdrop for the panel shown in it.
void MainComponent::paintDisplayRow (juce::Graphics& g)
{
    const auto& l = layout;
    const auto row = l.displayRow;

    if (! positive (row))
        return;

    if (l.sceneStripRow)
    {
        g.setColour (argb (0xff0a0a0d));
        g.fillRect (row);
        g.setColour (juce::Colours::white.withAlpha (0.05f));
        g.fillRect (row.getX(), row.getY(), row.getWidth(), 1);
        g.setColour (l.desktopShell ? juce::Colours::white.withAlpha (0.04f) : argb (0xffd92b40).withAlpha (0.78f));
        g.fillRect (row.getX(), row.getBottom() - 1, row.getWidth(), 1);

        if (l.desktopShell)
        {
            const auto chip = l.workspaceChipArea;

            if (l.desktopRail)
            {
                // The title follows a property set on the stage button; while it has not been set,
                // the row reads "Mesa".
                const bool stage = (bool) stageButton.getProperties().getWithDefault ("solmeaActiveOverride", false);
                g.setFont (SolmeaLiveSkin::font (Face::barlowSemiBold, 14.4f, 0.0f));
                g.setColour (argb (0xfff5f3f4));
                g.drawText (stage ? "Stage" : "Mesa", chip, juce::Justification::centredLeft, true);
            }
            else
            {
                g.setColour (argb (0xffa3a1ad).withAlpha (0.65f));
                g.fillRoundedRectangle ((float) chip.getX(), (float) chip.getCentreY() - 3.5f, 2.0f, 7.0f, 1.0f);
                g.setFont (stageLabel (9.6f));
                g.setColour (argb (0xfff5f3f4).withAlpha (0.9f));
                // The 8 pixels clear the marker at the chip's left edge; a chip narrower than that
                // loses no more than its own width.
                g.drawText ("MESA AO VIVO", chip.withTrimmedLeft (std::min (chip.getWidth(), 8)),
                            juce::Justification::centredLeft, true);
            }

            // The master marker over the strip's column.
            const int pw = juce::jlimit (232, 292, (int) std::lround (row.getWidth() * 0.239));
            // The strip takes 23.9% of the row, held between 232 and 292, and the marker stands 18
            // inside it. A row 1000 wide gives pw = 239 and the marker at 1000 - 239 + 18 = 779; a
            // row 1400 wide would give 335 and is held at 292.
            const int x0 = row.getX() + row.getWidth() - pw + 18;
            g.setColour (argb (0xffd92b40));
            g.fillRoundedRectangle ((float) x0, (float) row.getCentreY() - 3.5f, 2.0f, 7.0f, 1.0f);
            g.setFont (stageLabel (9.6f));
            g.setColour (argb (0xfff5f3f4).withAlpha (0.9f));
            // The text starts 26 inside the strip, so taking 44 off its width ends it 18 before
            // the right edge, matching the left inset.
            g.drawText ("MASTER", x0 + 8, row.getY(), std::max (0, pw - 44), row.getHeight(), juce::Justification::centredLeft, true);
        }
        else if (row.getHeight() >= 14)
        {
            // A row lower than 14 pixels goes without its label.
            g.setFont (stageLabel (10.0f));
            g.setColour (juce::Colours::white.withAlpha (0.72f));
            g.drawFittedText ("MIXER", juce::Rectangle<int> (row.getX() + 18, row.getY(), std::max (0, row.getWidth() - 36), row.getHeight()),
                              juce::Justification::centredLeft, 1, 0.82f);
        }

        return;
    }

    const auto panel = shownDisplayRowPanel();

    // With no panel shown the row is not even filled, and the window's background stays.
    if (! panel.has_value())
        return;

    // A visibility the layout has not set counts as hidden. The bottom line is amber for the learn
    // panel and red for the others.
    const bool learnShown = layout[Control::midiLearnPanel].visible.value_or (false);
    g.setColour (argb (0xff14141a));
    g.fillRect (row);
    g.setColour (argb (0xff22222b));
    g.fillRect (row.getX(), row.getY(), row.getWidth(), 1);
    g.setColour ((learnShown ? argb (0xffffb648) : argb (0xffd92b40)).withAlpha (0.85f));
    g.fillRect (row.getX(), row.getBottom() - 1, row.getWidth(), 1);

    // A panel shown without bounds still gets the row's fill and lines, but no shadow.
    if (positive (*panel))
    {
        const auto box = *panel;
        const auto& shadow = panelShadowImage.get ({ box, 16 }, [&]
        {
            return renderBoxShadow (box.getWidth(), box.getHeight(), 24, 7.0f, juce::Colours::black.withAlpha (0.75f), 16, { 0, 3 });
        });
        // The same pairing as for the logo, here with a margin of 24, which leaves room for the
        // radius of 16 and the 3 pixels downwards. The panel itself is a child drawn later, over
        // the shadow's middle.
        g.drawImageAt (shadow, box.getX() - 24, box.getY() - 24);
    }
}

// One of three forms, each of the first two ending in a return: the compact card, the desktop
// shell's chip glyph, and the rail's pill. The rail is looked at only once the desktop shell is
// established.
void MainComponent::paintStatusArea (juce::Graphics& g)
{
    const auto& l = layout;
    const auto s = l.statusArea;

    if (s.getWidth() < 1 || s.getHeight() < 1)
        return;

    if (! l.desktopShell)
    {
        const juce::Rectangle<int> card (s.getX(), s.getY() + 1, s.getWidth(), std::max (0, s.getHeight() - 2));
        g.setColour (argb (0xff14141a));
        g.fillRoundedRectangle (card.toFloat(), 7.0f);
        g.setColour (argb (0xff22222b));
        outlineRounded (g, card, 7.0f);
        g.setFont (stageLabel (8.0f));
        g.setColour (juce::Colours::white.withAlpha (0.64f));
        // The caption takes a band of at most 10 pixels at the card's top: an area 30 high gives
        // 10, one 12 high gives 8, and one of 4 or less gives none.
        g.drawText (utf8 ("ÁUDIO ENGINE"),
                    juce::Rectangle<int> (s.getX() + 8, s.getY() + 2, std::max (0, s.getWidth() - 16),
                                          std::min (std::max (0, s.getHeight() - 4), 10)),
                    juce::Justification::centred, false);
        return;
    }

    if (! l.desktopRail)
    {
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRect (s.getX(), s.getY() + 8, 1, std::max (0, s.getHeight() - 16));

        // A chip glyph: the outline, the die and three pins above and below.
        const float x0 = (float) s.getX() + 11.0f, y0 = (float) (s.getY() + s.getHeight() / 2 - 7);
        g.setColour (argb (0xffa3a1ad));
        g.drawRoundedRectangle (x0, y0, 14.0f, 14.0f, 2.0f, 1.25f);
        g.drawRect (x0 + 4.0f, y0 + 4.0f, 6.0f, 6.0f, 1.0f);

        // The pins stand 4 apart, the middle one over the die, and reach 3 beyond the outline on
        // both sides, so the glyph is 20 high in all.
        for (float px : { 3.0f, 7.0f, 11.0f })
        {
            g.fillRect (x0 + px, y0 - 3.0f, 1.0f, 3.0f);
            g.fillRect (x0 + px, y0 + 14.0f, 1.0f, 3.0f);
        }

        g.setFont (stageLabel (8.0f));
        g.setColour (argb (0xff7d7b88));
        // The glyph's outline ends at 11 + 14 = 25, so the text at 38 leaves a gap of 13.
        g.drawText ("ENGINE", s.getX() + 38, s.getY() + 6, std::max (0, s.getWidth() - 38), 14, juce::Justification::centredLeft, true);
        return;
    }

    // The rail's status pill.
    const auto pill = statusPillFor (audioReadyForPlaying(), audioDeviceHost.lastAudioError);
    // Half the height as corner radius turns both ends into half circles.
    const float corner = (float) s.getHeight() / 2.0f;
    g.setColour (pill.fill);
    g.fillRoundedRectangle (s.toFloat(), corner);
    g.setColour (pill.outline);
    outlineRounded (g, s, corner);

    // The dot and the text box are worked out from the text itself, so the same text must be
    // passed here and drawn below.
    const auto geometry = pillGeometryFor (s, pill.text);
    g.setColour (pill.dot);
    g.fillEllipse (geometry.dot);
    g.setFont (statusPillFont());
    g.setColour (argb (0xfff5f3f4));
    // A text too wide for its box is first squeezed to as little as 80% of its width, on a single
    // line, before it is cut.
    g.drawFittedText (pill.text, geometry.text, juce::Justification::centredLeft, 1, 0.8f);
}

void MainComponent::paintRackAndLowerArea (juce::Graphics& g)
{
    const auto& l = layout;

    auto card = [&g] (juce::Rectangle<int> r)
    {
        // A slot or master area the layout left out gets no card.
        if (! positive (r))
            return;

        g.setColour (argb (0xff14141a));
        g.fillRoundedRectangle (r.toFloat(), 18.0f);
        g.setColour (argb (0xff2b2b36));
        outlineRounded (g, r, 18.0f);
    };

    for (auto& area : l.slotAreas)
        card (area);

    card (l.masterArea);

    // The signal runs from each slot into the next.
    g.setColour (argb (0xffff5a6e).withAlpha (0.85f));

    // Comparing i + 1 instead of subtracting from the unsigned size keeps the loop from running
    // when there are no slots. The last slot has no arrow, not even towards the master card.
    for (size_t i = 0; i + 1 < l.slotAreas.size(); ++i)
    {
        const auto a = l.slotAreas[i], b = l.slotAreas[i + 1];

        if (positive (a) && positive (b))
        {
            // The arrow is 14 long and centred on the gap, whatever its width: slots ending at 300
            // and starting at 330 give m = 315 and an arrow from 308 to 322.
            const float m = (float) (a.getRight() + b.getX()) / 2.0f;
            const float y = (float) a.getCentreY();
            g.drawArrow ({ m - 7.0f, y, m + 7.0f, y }, 2.0f, 8.0f, 8.0f);
        }
    }

    // Any docked editor rules out the hint below, including the layer engine's, which gets no
    // toolbar line.
    if (dockedEditor != nullptr)
    {
        if (! dockedEditorIsLayerEngine && positive (l.editorToolbarArea))
        {
            const auto bar = l.editorToolbarArea;
            g.setColour (argb (0xff14141a));
            g.fillRect (bar);
            // A bar only one pixel high gets a one-pixel line, so it does not rise above the bar.
            const int line = std::min (2, bar.getHeight());
            g.setColour (argb (0xffd92b40));
            g.fillRect (bar.getX(), bar.getBottom() - line, bar.getWidth(), line);
        }

        return;
    }

    // The layout decides whether there is a hint and where its three parts go; without a value the
    // workspace stays bare.
    if (const auto hint = emptyWorkspaceHint (l))
    {
        if (logoImage.isValid())
        {
            // At 5% the logo is a watermark behind the text. The opacity goes back to full so it
            // does not carry over to later drawing.
            g.setOpacity (0.05f);
            g.drawImage (logoImage, hint->logo.toFloat(), juce::RectanglePlacement::centred);
            g.setOpacity (1.0f);
        }

        g.setColour (juce::Colours::white.withAlpha (0.42f));
        g.setFont (juce::Font (19.0f, juce::Font::bold));
        g.drawText ("Pronto para tocar", hint->title, juce::Justification::centred, true);
        g.setColour (juce::Colours::white.withAlpha (0.26f));
        g.setFont (juce::Font (13.5f));
        g.drawText ("Abra o Solmea Live no card acima para montar a mesa", hint->subtitle, juce::Justification::centred, true);
    }
}

// The console's grid layouts: the shared frame (mode, margins, title row, paging, width sharing, skin roles), the
// card of each channel strip and the master section.

#include "ui/console/VedizurEditor.h"

#include "ui/look/LimiterReductionMeter.h"
#include "engine/state/VedizurProcessor.h"
#include "ui/console/ConsoleLayoutMath.h"
#include "ui/look/LevelMeter.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/SolmeaLiveSkin.h"

using Rect = juce::Rectangle<int>;
namespace lm = belvarion::console::layoutmath;

namespace
{
    /** Takes up to `h` pixels from the top of `area` (never more than it has). */
    Rect takeTop (Rect& area, int h) { return area.removeFromTop (juce::jlimit (0, area.getHeight(), h)); }
    // The clamp turns a negative request into an empty slice and an oversized one into all that is
    // left. Layout code can therefore chain cuts in a tiny window, where later pieces simply come
    // out empty.
    Rect takeBottom (Rect& area, int h) { return area.removeFromBottom (juce::jlimit (0, area.getHeight(), h)); }
    Rect takeLeft (Rect& area, int w) { return area.removeFromLeft (juce::jlimit (0, area.getWidth(), w)); }
    Rect takeRight (Rect& area, int w) { return area.removeFromRight (juce::jlimit (0, area.getWidth(), w)); }
    void skipTop (Rect& area, int h) { takeTop (area, h); }

    /** A knob with its caption below: caption the bottom min(h, 11), 3 px skipped, the knob a centred square. */
    void consoleKnobCell (Rect cell, juce::Slider& knob, juce::Label& caption, int maxSide)
    {
        // Cuts are made on a copy because the full cell width is still needed below to leave 2 px
        // free on each side of the knob.
        auto c = cell;
        caption.setBounds (takeBottom (c, 11));
        skipTop (c, 0);
        takeBottom (c, 3);
        // A cell 50 wide and 43 high keeps 29 px after the caption and gap, so with maxSide 34 the
        // knob is min(29, 46, 34) = 29 px square. The floor of 1 keeps the slider from getting an
        // empty or negative size in a squashed cell.
        const int side = std::max (1, std::min ({ c.getHeight(), cell.getWidth() - 4, maxSide }));
        knob.setBounds (Rect (side, side).withCentre (c.getCentre()).withY (c.getY() + (c.getHeight() - side) / 2));
    }

    // Hides by size: a component with empty bounds paints nothing and gets no clicks, while its
    // visible flag stays as it was. Giving it bounds again is enough to bring it back, unless
    // something else made it invisible. Null entries are skipped.
    void clearBounds (std::initializer_list<juce::Component*> components)
    {
        for (auto* c : components)
            if (c != nullptr)
                c->setBounds ({});
    }

    // Raises the overlays when the scope ends, whichever return is taken. Layout brings the paging
    // arrows to the front, so without this last step they could end up above an open editor.
    struct OverlayTopGuard
    {
        explicit OverlayTopGuard (VedizurEditor& e) : editor (e) {}
        ~OverlayTopGuard()
        {
            // The last one raised lies on top, so the picker ends above the three editors. The
            // false argument raises without taking keyboard focus.
            for (auto* c : { editor.organEditor, editor.nordStageEditor, editor.zoneEditor, editor.picker })
                if (c != nullptr)
                    c->toFront (false);
        }
        VedizurEditor& editor;
    };
}

//==============================================================================
void VedizurEditor::hideStrip (Strip& s)
{
    // The stored rectangles are wiped along with the components, so a caller that still needs the
    // card or the footer must save them first and put them back, as the empty-channel branch of
    // layoutStrip does.
    s.cardBounds = s.tabBounds = s.toneBounds = s.instrumentBounds = s.footerBounds = s.routingBounds = s.clearRowBounds = {};

    clearBounds ({ &s.nameLabel, &s.categoryLabel, &s.transposeLabel, &s.octaveLabel, &s.levelReadout, &s.glyph,
                   &s.activityBar, &s.instrumentBox, &s.midiInputBox, &s.midiChannelBox, &s.zoneBox, &s.fader,
                   &s.transposeKnob, &s.octaveKnob, &s.muteButton, &s.soloButton, &s.powerButton, &s.autoEqButton,
                   &s.tonePageButton, &s.openButton, &s.addButton, &s.zoneEditButton, &s.sourceButton, &s.clearButton,
                   &s.rotaryModeBox });

    for (int t = 0; t < 9; ++t)
        clearBounds ({ &s.toneKnobs[(size_t) t], &s.toneLabels[(size_t) t] });

    // The fader is also made invisible, not just emptied. Giving it bounds does not bring it back,
    // so each layout that places it must call setVisible (true) as well.
    s.fader.setVisible (false);

    if (s.meter != nullptr)
        s.meter->setBounds ({});
}

// Runs on every resize but works only when the window crosses between desktop and compact, so
// ordinary resizing does not reassign looks or repaint these controls.
void VedizurEditor::applyDesktopSolmeaLiveRoles (bool desktop)
{
    if (desktop == desktopRolesApplied)
        return;

    desktopRolesApplied = desktop;
    auto& skin = SolmeaLiveSkin::lookAndFeel();

    // Puts one control into or out of the skin. The name and scale travel as component properties,
    // so they are set before the look is attached and removed when it is detached; the explicit
    // repaint covers the property change, which does not redraw by itself.
    auto role = [&skin, desktop] (juce::Component& c, const char* name, double scale)
    {
        if (desktop)
        {
            c.getProperties().set ("solmeaSkin", name);
            c.getProperties().set ("solmeaU", scale);
            c.setLookAndFeel (&skin);
        }
        else
        {
            c.getProperties().remove ("solmeaSkin");
            c.getProperties().remove ("solmeaU");
            // A null look makes the component inherit from its parent again, or from the default
            // look if no parent has one.
            c.setLookAndFeel (nullptr);
        }

        c.repaint();
    };

    for (auto& s : strips)
    {
        role (s.powerButton, "switch", 0.6);
        // This property is not handled by the role helper: in compact mode it stays on the button
        // with the value false instead of being removed.
        s.powerButton.getProperties().set ("solmeaNoLabel", desktop);
        role (s.muteButton, "mute", 0.55);
        role (s.soloButton, "solo", 0.55);

        // The scale is 0.55 in both modes, so after the first pass only a change of ledStyle
        // causes a repaint. The exact float comparison works because the same literal is stored
        // and compared.
        if (s.meter != nullptr && (s.meter->ledStyle != desktop || s.meter->ledScale != 0.55f))
        {
            s.meter->ledStyle = desktop;
            s.meter->ledScale = 0.55f;
            s.meter->repaint();
        }
    }

    role (panicButton, "panic", 0.5);

    if (masterMeter != nullptr && (masterMeter->ledStyle != desktop || masterMeter->ledScale != 0.55f))
    {
        masterMeter->ledStyle = desktop;
        masterMeter->ledScale = 0.55f;
        masterMeter->repaint();
    }
}

// Needs stripsPerPage and an already clamped firstVisibleStrip, so resized computes both before
// calling it. With 14 channels and 8 per page, first = 0 shows only the next arrow, first = 3
// shows both and first = 6 shows only the previous one.
void VedizurEditor::posicionarSetasDeCanal (Rect area, int stripWidth)
{
    const int n = buildVisibleMixerChannels().count;
    const bool wantPrev = n > stripsPerPage && firstVisibleStrip > 0;
    const bool wantNext = n > stripsPerPage && firstVisibleStrip < n - stripsPerPage;

    prevChannelsButton.setVisible (wantPrev);
    prevChannelsButton.setEnabled (wantPrev);
    nextChannelsButton.setVisible (wantNext);
    nextChannelsButton.setEnabled (wantNext);

    if (n <= stripsPerPage)
    {
        prevChannelsButton.setBounds ({});
        nextChannelsButton.setBounds ({});
        return;
    }

    // Half of the 46 px arrow height, so the arrows sit at the vertical middle of the grid.
    const int top = area.getCentreY() - 23;
    prevChannelsButton.setBounds (wantPrev ? Rect (area.getX(), top, 14, 46) : Rect());
    // The right edge of the arrow meets the end of a full page of common-width strips: with the
    // area at x = 8 and 8 strips of 100 px, it spans 794 to 808.
    nextChannelsButton.setBounds (wantNext ? Rect (area.getX() + stripWidth * stripsPerPage - 14, top, 14, 46) : Rect());

    // The arrows lie over the outer strips, so they have to be in front of them to be seen and
    // clicked.
    if (wantPrev)
        prevChannelsButton.toFront (false);

    if (wantNext)
        nextChannelsButton.toFront (false);
}

//==============================================================================
void VedizurEditor::resized()
{
    // Must stay a named local at the top: its destructor then runs after both the focused return
    // and the full grid pass. An unnamed temporary would be destroyed at once, before any layout.
    const OverlayTopGuard overlays (*this);

    // 1. Reset pass.
    for (auto& label : masterFxLabels)
        label.setBounds ({});

    // Removed on every pass so that a value left by an earlier layout cannot linger in one that
    // does not want it.
    sustainToggle.getProperties().remove ("solmeaToggleAsButton");
    pedalInvertToggle.getProperties().remove ("solmeaToggleAsButton");
    channelEffectsButton.setBounds ({});
    channelEffectsButton.setVisible (false);

    // The editors cover the whole window, not the reduced area used for the grid. The picker gets
    // no bounds here, though it is raised with them at the end.
    for (auto* overlay : { organEditor, nordStageEditor, zoneEditor })
        if (overlay != nullptr)
            overlay->setBounds (getLocalBounds());

    // These parts are placed only by some strip variants. Emptying them first means a variant that
    // leaves one out need not hide it itself.
    for (auto& s : strips)
    {
        s.routingBounds = s.clearRowBounds = s.instrumentBounds = s.footerBounds = {};
        clearBounds ({ &s.zoneEditButton, &s.sourceButton, &s.clearButton });
    }

    // Decided once from the window size and handed down, so all strips and the master section use
    // the same variant in a pass.
    const bool desktop = lm::isDesktop (getWidth(), getHeight());
    applyDesktopSolmeaLiveRoles (desktop);

    // 2. Margins and the compact title row.
    auto area = getLocalBounds().reduced (desktop ? 8 : 12);
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));

    brandLabel.setVisible (! desktop);
    statusLabel.setVisible (! desktop);
    focusButton.setVisible (! desktop);

    if (desktop)
    {
        clearBounds ({ &brandLabel, &statusLabel, &focusButton });
    }
    else
    {
        // The title row exists only in compact mode and uses 32 px with its gap. At an area width
        // of 376 the status text gets 376 - 180 - 112 - 8 = 76 px, or 52 when the focused view
        // widens the button to 136.
        auto row = takeTop (area, 26);
        brandLabel.setBounds (takeLeft (row, 180));
        auto button = takeRight (row, focusedMode ? 136 : 112);
        focusButton.setBounds (button.withTrimmedTop (1).withTrimmedBottom (1));
        takeRight (row, 8);
        statusLabel.setBounds (row);
        skipTop (area, 6);
    }

    masterBounds = masterFxBounds = masterFaderBounds = masterUtilityBounds = masterArtBounds = masterRuleBounds = {};

    // 3. Focused view or grid.
    focusedLayoutActive = focusedMode;

    // The host's rail marks read this pair; it is told once per change, whichever control made it.
    if (const int navigation = (focusedLayoutActive ? 1 : 0) | (masterPageShown ? 2 : 0); navigation != navigationToldToHost)
    {
        // Stored before the callback runs, so a resize triggered from inside it sees no change and
        // does not notify again. Bit 0 is the focused view and bit 1 the master page, so a focused
        // master page gives 3.
        navigationToldToHost = navigation;

        if (onNavigationChanged)
            onNavigationChanged();
    }
    // A desktop-sized window in focused mode does not count as a desktop grid.
    desktopGridActive = desktop && ! focusedMode;

    for (auto& card : channelCards)
    {
        card.setVisible (focusedMode);

        if (! focusedMode)
            card.setBounds ({});
    }

    masterCard.setVisible (focusedMode);

    if (! focusedMode)
        masterCard.setBounds ({});

    // The focused view takes over here and nothing below runs, so the slider styles and tab
    // rectangles that the grid resets are left to that layout. Both arrows are hidden because
    // paging belongs to the grid.
    if (focusedMode)
    {
        prevChannelsButton.setVisible (false);
        nextChannelsButton.setVisible (false);
        clearBounds ({ &prevChannelsButton, &nextChannelsButton });
        layoutFocusedMobile (area);
        return;
    }

    masterTabBounds = {};

    // Returns the strips to their grid state after a focused layout. The delay and rotary cells
    // start empty, and layoutStrip places them again only where the strip shows them.
    for (auto& s : strips)
    {
        s.fader.setSliderStyle (juce::Slider::LinearVertical);
        clearBounds ({ &s.toneKnobs[delay], &s.toneKnobs[rotary], &s.toneLabels[delay], &s.toneLabels[rotary], &s.rotaryModeBox });
        s.tabBounds = {};
    }

    masterFader.setSliderStyle (juce::Slider::LinearVertical);
    consoleBounds = area;

    // 4. Sharing the width.
    const auto visible = buildVisibleMixerChannels();
    const auto share = lm::gridShare (area.getWidth(), visible.count);
    stripsPerPage = share.stripsPerPage;
    // The order matters: the page size must be known before the first strip can be clamped, and
    // both the arrows and layoutStrip read the clamped value. Widening the window can raise the
    // page size and so pull the first strip back.
    firstVisibleStrip = lm::clampFirstVisible (firstVisibleStrip, visible.count, stripsPerPage);
    posicionarSetasDeCanal (area, share.commonWidth);

    // 5. Unequal widths on the desktop.
    std::array<int, 14> widthOf {};
    // The table is indexed by layer, not by place on the page. Layers off the page keep the common
    // width, which has no effect because layoutStrip returns before cutting a slot for them.
    widthOf.fill (share.commonWidth);

    // The page is collected in display order so that widths[k] belongs to layersOnPage[k]. If the
    // visible layers begin 0, 3, 5, the second width goes to widthOf[3]. The returned list must
    // hold at least one width per strip on the page.
    if (desktop)
    {
        std::vector<bool> occupied;
        std::vector<int> layersOnPage;

        for (int k = firstVisibleStrip; k < std::min (visible.count, firstVisibleStrip + stripsPerPage); ++k)
        {
            layersOnPage.push_back (visible.layers[(size_t) k]);
            occupied.push_back (isLayerOccupied (visible.layers[(size_t) k]));
        }

        const auto widths = lm::desktopStripWidths (share.commonWidth, occupied);

        for (size_t k = 0; k < layersOnPage.size(); ++k)
            widthOf[(size_t) layersOnPage[k]] = widths[k];
    }

    // 7. Strips, then the master section in what is left.
    auto grid = area;

    // Each call cuts its slot from the left of the shared grid rectangle, so the strips stand from
    // left to right in layer order. The master section takes the remainder and must therefore come
    // last.
    for (int layer = 0; layer < 14; ++layer)
        layoutStrip (layer, grid, widthOf[(size_t) layer], desktop);

    layoutMaster (grid, desktop);
    refreshMasterUtilityLabels();

    for (int layer = 0; layer < 14; ++layer)
        updateTonePageVisibility (layer);
}

//==============================================================================
void VedizurEditor::layoutStrip (int layer, Rect& area, int slotWidth, bool desktop)
{
    auto& s = strips[(size_t) layer];
    const auto visible = buildVisibleMixerChannels();
    const int position = visible.indexOf (layer);

    // Channels that are not visible (negative position) or lie outside the page are emptied before
    // any width is taken from area. With first = 2 and 8 per page, positions 2 to 9 pass.
    if (position < 0 || position - firstVisibleStrip < 0 || position - firstVisibleStrip >= stripsPerPage)
    {
        hideStrip (s);
        return;
    }

    // The number shown counts visible channels from 1 and is not the layer index: layer 5 in
    // position 2 is shown as 3.
    const int number = position + 1;
    auto slot = takeLeft (area, slotWidth);
    const auto card = desktop ? slot.reduced (2, 0) : slot.reduced (5, 0);
    s.cardBounds = card;
    s.tabBounds = {};
    s.instrumentRuleY = s.toneRuleY = s.footerRuleY = 0;
    // In a compact slot of 120 px the card is 110 wide and the bar 86, which leaves 12 px on both
    // sides. On the desktop the bar stops at 30 px.
    s.activityBar.setBounds (card.getX() + 12, card.getY() + 6,
                             desktop ? std::min (std::max (slot.getWidth() - 28, 0), 30) : std::max (slot.getWidth() - 34, 0), 3);
    auto inner = card.reduced (desktop ? 11 : 10);
    inner.setSize (std::max (0, inner.getWidth()), std::max (0, inner.getHeight()));
    const int r = lm::desktopRowHeight (card.getHeight());

    // Text and icon property are switched together, so changing between window sizes never leaves
    // the button with both.
    if (desktop)
    {
        s.clearButton.setButtonText ({});
        s.clearButton.getProperties().set ("solmeaBtnIcon", "navClear");
    }
    else
    {
        s.clearButton.getProperties().remove ("solmeaBtnIcon");
        s.clearButton.setButtonText (juce::String::fromUTF8 ("\xe2\x9c\x95"));
    }

    Rect footer;

    // The footer is cut from the bottom before the rows above are shared out, with its rule in the
    // middle of the 8 px gap. On a lower card it stays empty, and later steps test for that: the
    // clear button moves to the mute row and the channel box is hidden.
    if (desktop && card.getHeight() >= 430)
    {
        footer = takeBottom (inner, r);
        s.footerBounds = footer;
        s.footerRuleY = footer.getY() - 4;
        takeBottom (inner, 8);
    }

    const auto twoDigits = juce::String (number).paddedLeft ('0', 2);
    const bool occupied = isLayerOccupied (layer);

    if (! occupied)
    {
        // Every component but the name and the add button is hidden by empty bounds.
        const auto addTip = "Adicionar instrumento ao canal " + juce::String (number);
        // hideStrip wipes these three or depends on them being rebuilt, so they are saved around
        // the call. The footer and its rule come back only on the desktop; the compact card has
        // none.
        auto keepCard = s.cardBounds;
        auto keepFooter = s.footerBounds;
        auto keepRule = s.footerRuleY;
        hideStrip (s);
        s.cardBounds = keepCard;
        s.footerBounds = desktop ? keepFooter : Rect();
        s.footerRuleY = desktop ? keepRule : 0;

        if (desktop)
        {
            s.nameLabel.setText (twoDigits, juce::dontSendNotification);
            s.nameLabel.setFont (juce::Font (14.0f, juce::Font::bold));
            s.nameLabel.setJustificationType (juce::Justification::centredLeft);
            s.nameLabel.setBounds (inner.getX(), inner.getY() + std::min (inner.getHeight(), 2), inner.getWidth(),
                                   std::min (std::max (0, inner.getHeight() - 2), 26));
        }
        else
        {
            s.nameLabel.setText ("Canal " + juce::String (number), juce::dontSendNotification);
            s.nameLabel.setFont (RoroVazuRozUder::stageLabel (11.0f));
            s.nameLabel.setJustificationType (juce::Justification::centred);
            s.nameLabel.setBounds (inner.getX(), inner.getY() + std::min (inner.getHeight(), 6), inner.getWidth(),
                                   std::min (std::max (0, inner.getHeight() - 6), 16));
        }

        // The refresh puts this back once a failed load's tooltip has had its say.
        s.addButton.getProperties().set ("belvarionAddTip", addTip);

        // After a failed load the tooltip already there is left alone; the property set just above
        // keeps the normal text for later.
        if (! engine.loadFailed[(size_t) layer].load())
            s.addButton.setTooltip (addTip);

        // Starts 16 px below the middle of the card, inset 10 px on each side: a card at y = 8 and
        // 400 high puts it at 224.
        s.addButton.setBounds (card.getX() + 10, card.getY() + card.getHeight() / 2 + 16, std::max (0, card.getWidth() - 20), 40);
        return;
    }

    s.addButton.setBounds ({});
    // Tests the height of the whole window, not of the card, so all compact strips switch variant
    // together.
    const bool shortVariant = ! desktop && getHeight() <= 359;
    const auto i = (size_t) layer;
    const bool hasPlugin = engine.layers[i].instrument != nullptr;
    const bool rotaryFlag = engine.organLike[i];
    const bool ownEditor = layerHasOwnEditor (layer);

    // Captions and texts of the variant.
    static const char* const longCaptions[9] { "COMP", "REVERB", "DELAY", "ROTARY", "ATTACK", "RELEASE", "LOW", "MID", "HIGH" };
    // Both tables use the same index order as toneKnobs and toneLabels, so a change to that order
    // has to be made in both.
    static const char* const shortCaptions[9] { "CMP", "REV", "DELAY", "ROTARY", "ATK", "REL", "LO", "MID", "HI" };

    for (int t = 0; t < 9; ++t)
    {
        s.toneLabels[(size_t) t].setText (shortVariant ? shortCaptions[t] : longCaptions[t], juce::dontSendNotification);
        s.toneLabels[(size_t) t].setFont (desktop ? juce::Font (9.0f).withExtraKerningFactor (0.015f) : juce::Font (10.5f, juce::Font::bold));
    }

    s.autoEqButton.setButtonText (shortVariant ? "EQ" : desktop ? "Auto EQ" : "AUTO");
    s.categoryLabel.setFont (desktop ? juce::Font (9.8f, juce::Font::bold).withExtraKerningFactor (0.035f) : juce::Font (10.25f, juce::Font::bold));
    // None of the strip variants below places the transpose control, so it is emptied once for all
    // of them.
    clearBounds ({ &s.transposeKnob, &s.transposeLabel });

    if (shortVariant)
    {
        // Short compact variant.
        skipTop (inner, 3);
        auto title = takeTop (inner, 24);
        s.nameLabel.setText ("Canal " + juce::String (number), juce::dontSendNotification);
        auto powerCell = takeRight (title, 40);
        s.nameLabel.setBounds (title);
        s.powerButton.setBounds (Rect (38, 24).withCentre (powerCell.getCentre()));
        clearBounds ({ &s.categoryLabel, &s.glyph, &s.midiInputBox, &s.midiChannelBox, &s.zoneBox });
        skipTop (inner, 3);
        s.instrumentBox.setBounds (takeTop (inner, 22));
        skipTop (inner, 3);

        // The bottom rows are cut before the fader, which gets what is left. Rows and gaps take 55
        // px at the top and 98 at the bottom, so an inner height of 240 leaves 87 for fader and
        // octave. When space runs out, the fader vanishes first.
        auto buttons = takeBottom (inner, 18);
        takeBottom (inner, 7);
        auto toneRow = takeBottom (inner, 38);
        takeBottom (inner, 13);
        auto muteLine = takeBottom (inner, 20);
        takeBottom (inner, 2);
        auto faderArea = inner;

        // A quarter of the width, held between 38 and 44 px: 120 gives 38 and 168 gives 42. A
        // strip narrower than that gives the whole width to the octave column.
        const int column = std::min (inner.getWidth(), juce::jlimit (38, 44, inner.getWidth() / 4));
        auto octave = takeRight (faderArea, column);
        s.octaveLabel.setBounds (takeBottom (octave, 10));
        s.octaveKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.octaveKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 30, 13);
        s.octaveKnob.setBounds (octave.getX() + 1, octave.getY(), std::max (0, column - 2), octave.getHeight());
        const int e = std::min (faderArea.getHeight(), 14);
        auto meterArea = faderArea.withTrimmedBottom (e);

        if (s.meter != nullptr)
            s.meter->setBounds (takeRight (meterArea, 21));

        takeRight (meterArea, 3);
        s.fader.setBounds (meterArea);
        s.fader.setVisible (true);
        s.levelReadout.setBounds (faderArea.getX(), faderArea.getBottom() - e, std::max (0, inner.getWidth() - column - 22), e);

        // Each button is at most 42 px wide. At an inner width of 80 it is 40 - 3 = 37, and 2 * 37
        // + 6 fills the 80 exactly.
        const int pairW = std::min (inner.getWidth() / 2, 45) - 3;
        const int pairX = muteLine.getCentreX() - (2 * pairW + 6) / 2;
        s.muteButton.setBounds (pairX, muteLine.getY(), std::max (0, pairW), 20);
        s.soloButton.setBounds (pairX + pairW + 6, muteLine.getY(), std::max (0, pairW), 20);

        s.toneBounds = toneRow;
        const auto shortCell = [] (Rect cell, juce::Slider& knob, juce::Label& caption)
        {
            auto c = cell;
            caption.setBounds (takeBottom (c, 9));
            const int side = std::max (1, std::min ({ c.getHeight(), cell.getWidth(), 28 }));
            knob.setBounds (Rect (side, side).withCentre (c.getCentre()));
        };

        // All nine cells are emptied first because the set shown changes with the tone page and
        // the instrument; a knob from the previous set would otherwise stay on top of the new
        // ones.
        for (int t = 0; t < 9; ++t)
            clearBounds ({ &s.toneKnobs[(size_t) t], &s.toneLabels[(size_t) t] });

        clearBounds ({ &s.rotaryModeBox });
        // One row has to do here, so the choice is narrower than in the taller variants: delay and
        // rotary are not offered, and attack and release appear only without a plug-in. The list
        // is never empty, so the division below has a non-zero divisor.
        std::vector<int> items;

        if (s.tonePage)
            items = { low, mid, high };
        else if (hasPlugin)
            items = { comp, reverb };
        else
            items = { comp, reverb, attack, release };

        const int cw = std::max (1, toneRow.getWidth() / (int) items.size());
        auto row = toneRow;

        for (size_t k = 0; k < items.size(); ++k)
        {
            // The last cell takes the rounding remainder: three knobs in 110 px get 36, 36 and 38.
            auto cell = k + 1 == items.size() ? row : takeLeft (row, cw);
            shortCell (cell, s.toneKnobs[(size_t) items[k]], s.toneLabels[(size_t) items[k]]);
        }

        const int group = std::min (inner.getWidth(), 168);
        auto line = Rect (buttons.getCentreX() - group / 2, buttons.getY(), group, 18);
        const int cells = ownEditor ? 3 : 2;
        // With three cells in the full 168 px, the first two get (168 - 8) / 3 = 53 and the last
        // takes the remaining 54.
        const int cellW = (group - 4 * (cells - 1)) / cells;

        if (ownEditor)
        {
            s.openButton.setBounds (takeLeft (line, cellW));
            takeLeft (line, 4);
        }
        else
            s.openButton.setBounds ({});

        s.tonePageButton.setBounds (takeLeft (line, cellW));
        takeLeft (line, 4);
        s.autoEqButton.setBounds (line);
        return;
    }

    if (desktop)
    {
        // 6. Desktop rows from the top.
        auto title = takeTop (inner, 28);
        s.nameLabel.setText (twoDigits, juce::dontSendNotification);
        s.nameLabel.setFont (SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowCondensedBold, 21.0f, 0.0f));
        s.nameLabel.setJustificationType (juce::Justification::centredLeft);
        s.nameLabel.setBounds (takeLeft (title, 30));
        auto powerCell = takeRight (title, 42);
        s.powerButton.setBounds (Rect (40, 24).withCentre (powerCell.getCentre()));
        takeRight (title, 4);
        s.categoryLabel.setBounds (title);

        skipTop (inner, std::min (inner.getHeight(), 5) + 2);
        // The picture grows with the window: 24 px below 492, and still (492 - 420) / 3 = 24 at
        // 492, so there is no jump. A height of 600 gives 60, and from 642 on it stays at 74.
        const int pictureHeight = std::min (getHeight() < 492 ? 24 : std::min ((getHeight() - 420) / 3, 74), inner.getHeight());
        auto picture = takeTop (inner, pictureHeight);
        s.glyph.setBounds (picture.getX() + 5, picture.getY(), std::max (0, picture.getWidth() - 10), std::max (0, pictureHeight - 4));
        const auto backdrop = s.glyph.getBounds().expanded (4, 2);
        skipTop (inner, 4);
        s.instrumentBox.setBounds (takeTop (inner, std::max (r, 30)));
        // Joins the picture's backdrop and the instrument box into one rectangle, so it must
        // follow the placing of both.
        s.instrumentBounds = backdrop.getUnion (s.instrumentBox.getBounds());

        clearBounds ({ &s.midiInputBox, &s.zoneBox, &s.zoneEditButton });
        s.routingBounds = {};
        skipTop (inner, 5);
        s.instrumentRuleY = inner.getY() + 1;
        skipTop (inner, 5);

        // A footer of 150 by 30 gives a 30 px square for the clear button, a 6 px gap and 30 px
        // left free at the left, so the channel box gets 84.
        if (! footer.isEmpty())
        {
            auto f = footer;
            const int side = std::min (f.getWidth(), f.getHeight());
            s.clearButton.setBounds (takeRight (f, side).withSizeKeepingCentre (side, side));
            takeRight (f, 6);
            takeLeft (f, 30);
            s.midiChannelBox.setBounds (f);
            // The 1 is an item id, not an index, and the box must already contain it. The compact
            // branch sets a longer text for the same item, so both branches write it on every
            // pass.
            s.midiChannelBox.changeItemText (1, "Todos");
            s.midiChannelBox.setTextWhenNothingSelected ("Todos");
        }
        else
        {
            s.midiChannelBox.setBounds ({});
        }
    }
    else
    {
        // 7. Compact rows from the top.
        s.nameLabel.setText ("Canal " + juce::String (number), juce::dontSendNotification);
        s.nameLabel.setFont (RoroVazuRozUder::stageLabel (11.0f));
        s.nameLabel.setJustificationType (juce::Justification::centred);
        s.nameLabel.setBounds (takeTop (inner, 18));
        skipTop (inner, 4);

        auto line = takeTop (inner, 32);
        auto glyphCell = takeLeft (line, 29);
        s.glyph.setBounds (Rect (26, 26).withCentre (glyphCell.getCentre()));
        auto powerCell = takeRight (line, std::max (0, std::min (line.getWidth() - 3, 35)));
        s.powerButton.setBounds (Rect (33, 26).withCentre (powerCell.getCentre()));
        s.categoryLabel.setBounds (line.reduced (3, 0));

        skipTop (inner, 7);
        s.instrumentBox.setBounds (takeTop (inner, 28));
        skipTop (inner, 4);
        // No component is placed in this 13 px row; it only becomes the top of routingBounds.
        auto caption = takeTop (inner, 13);
        s.midiInputBox.setBounds (takeTop (inner, 24));
        skipTop (inner, 3);
        s.midiChannelBox.setBounds (takeTop (inner, 24));
        s.midiChannelBox.changeItemText (1, "Canal: Todos");
        s.midiChannelBox.setTextWhenNothingSelected ("Canal: Todos");
        skipTop (inner, 3);
        auto zoneLine = takeTop (inner, 24);
        s.zoneEditButton.setBounds (takeRight (zoneLine, std::min (inner.getWidth() / 5, 22)));
        takeRight (zoneLine, 3);
        s.zoneBox.setBounds (zoneLine);
        // A union is the smallest rectangle around its parts, so the channel box between the input
        // box and the zone row is covered without being named.
        s.routingBounds = caption.getUnion (s.midiInputBox.getBounds()).getUnion (s.zoneEditButton.getBounds());
        skipTop (inner, 6);
    }

    // 8. Upper block: fader and octave.
    const int R = inner.getHeight();
    int L, U;

    if (desktop)
    {
        // The lower block is held between its tightest and its full height. With r = 30 that is
        // 148 to 187: R = 320 gives L = 172 and U = 140, while R = 400 gives L = 187 and U = 205.
        // Beyond the limit, extra height goes to the fader.
        L = std::min (R, juce::jlimit (2 * r + 88, 2 * r + 127, R - 148));
        U = R - L - std::min (R - L, 8);
    }
    else
    {
        // The 104 is the smallest upper block, 90, plus the 14 px gap. R = 260 gives U = 90 and L
        // = 156; R = 400 gives 186 and 200. At R = 450 both are at their limits, 210 and 200.
        const int lowerWanted = juce::jlimit (24, 200, R - 104);
        U = std::min (R, juce::jlimit (90, 210, R - 14 - lowerWanted));
        L = std::max (0, std::min (R - U - 14, lowerWanted));
    }

    auto upper = takeTop (inner, std::max (0, U));
    // The lower block is anchored to the bottom, so surplus height widens the gap above it. In
    // compact mode R = 450 leaves 40 px there instead of 14.
    inner = inner.withTop (std::max (inner.getY(), inner.getBottom() - std::max (0, L)));

    const int c = desktop ? std::min (upper.getWidth(), 46) : std::min (upper.getWidth(), juce::jlimit (44, 54, upper.getWidth() / 3));
    auto octave = takeRight (upper, c);

    if (desktop)
    {
        s.octaveKnob.setSliderStyle (juce::Slider::IncDecButtons);
        s.octaveKnob.setTextBoxStyle (juce::Slider::TextBoxAbove, true, 40, 22);
        // Label, value box and buttons are kept together and centred in the column. With r = 30
        // the group is 100 px if the upper block allows it: 12 for the label, 2 for the gap and 86
        // for the control.
        const int together = std::min (2 * r + 40, U);
        auto block = Rect (octave.getX(), octave.getY() + (octave.getHeight() - together) / 2, octave.getWidth(), together);
        s.octaveLabel.setBounds (takeTop (block, 12));
        skipTop (block, 2);
        s.octaveKnob.setBounds (block.getX() + 3, block.getY(), std::max (0, c - 6), block.getHeight());
    }
    else
    {
        // The same slider is reused by all variants, so style and text box are set on every pass;
        // otherwise the desktop's buttons would remain after shrinking the window.
        s.octaveKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        s.octaveKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 30, 14);
        s.octaveLabel.setBounds (octave.getX(), octave.getBottom() - std::min (U, 12), octave.getWidth(), std::min (U, 12));
        s.octaveKnob.setBounds (octave.getX() + 1, octave.getY(), std::max (0, c - 2), std::max (0, U - 12));
    }

    {
        auto faderArea = upper;
        const int meterW = std::min (faderArea.getWidth(), desktop ? 20 : 21);
        const int meterH = faderArea.getHeight() - std::min (faderArea.getHeight(), 20);
        auto meter = Rect (faderArea.getRight() - meterW, faderArea.getY(), meterW, meterH);

        if (s.meter != nullptr)
            s.meter->setBounds (meter);

        auto faderBounds = Rect (faderArea.getX(), faderArea.getY(), std::max (0, faderArea.getWidth() - meterW - (desktop ? 2 : 4)), meterH);

        if (desktop)
        {
            faderBounds = faderBounds.withTrimmedTop (3).withTrimmedBottom (3);

            // Widens a narrow fader to 38 px while holding its right edge beside the meter, so it
            // grows to the left: 30 px wide becomes 8 px further left, into the card's margin.
            if (faderBounds.getWidth() < 38)
                faderBounds = faderBounds.withX (faderBounds.getRight() - 38).withWidth (38);
        }

        s.fader.setBounds (faderBounds);
        s.fader.setVisible (true);
        // The readout may reach 10 px under the octave column, which gives the text more room than
        // the fader has, but stops 11 px inside the card.
        const int readoutRight = std::min (faderArea.getRight() + 10, card.getRight() - 11);
        // The 3 px on the desktop make up for the trim at the bottom of the fader, so the readout
        // starts level with the bottom of the meter in both modes.
        s.levelReadout.setBounds (inner.getX(), faderBounds.getBottom() + (desktop ? 3 : 0),
                                  std::max (0, readoutRight - inner.getX()), std::min (faderArea.getHeight(), 20));
    }

    // 9. Lower block.
    const int maxLower = desktop ? 2 * r + 127 : 200;
    // maxLower is the sum of the rows and gaps below at full size. Desktop: r + 10 + 15 + 92 + 10
    // + r. Compact: 24 + 34 + 5 + 15 + 92 + 10 + 20 = 200. Changing any of these steps means
    // changing the sum too.
    int shortfall = std::max (0, maxLower - L);
    const bool tight = ! desktop && shortfall >= 40;

    // Tight mode drops the source and clear row with its gap, 34 + 5 = 39 px, so that much of the
    // shortfall is already covered.
    if (tight)
        shortfall -= 39;

    // The shortfall is taken in order: up to 5 px above the knob grid, then up to 5 above the
    // buttons, the rest from the grid. A shortfall of 20 cuts 5, 5 and 10, leaving a grid of 82.
    // The grid stops at 63, so these cuts cover 39 px at most.
    const int gridGapCut = std::min (shortfall, 5);
    const int buttonGapCut = juce::jlimit (0, 5, shortfall - 5);
    const int gridCut = std::max (0, shortfall - 10);
    const int g = std::max (63, 92 - gridCut);
    const int rowH = desktop ? r : 24;

    clearBounds ({ &s.sourceButton });
    s.clearRowBounds = {};

    if (inner.getHeight() >= rowH)
    {
        auto row = takeTop (inner, rowH);

        if (desktop)
        {
            // Without a footer the clear button takes a square at the right end of this row, and
            // mute and solo share what remains.
            if (footer.isEmpty())
            {
                const int side = std::min (row.getWidth(), r);
                s.clearButton.setBounds (takeRight (row, side));
                takeRight (row, 8);
            }

            const int m = std::min (row.getWidth(), (row.getWidth() - 5) / 2);
            s.muteButton.setBounds (takeLeft (row, m));
            takeLeft (row, 5);
            s.soloButton.setBounds (row);
        }
        else if (! tight)
        {
            const int bw = std::min ((row.getWidth() - 6) / 2, 40);
            const int x = row.getCentreX() - (2 * bw + 6) / 2;
            s.muteButton.setBounds (x, row.getY() + (rowH - 20) / 2, std::max (0, bw), 20);
            s.soloButton.setBounds (x + bw + 6, row.getY() + (rowH - 20) / 2, std::max (0, bw), 20);
        }
        else
        {
            // The 40 px beside the two buttons are a 6 px gap, a 14 px gap and the 20 px clear
            // button, which moves here because its own row is gone. A row of 110 gives two buttons
            // of 35.
            const int bw = std::min ((row.getWidth() - 40) / 2, 40);
            const int group = 2 * std::max (0, bw) + 40;
            const int x = row.getCentreX() - group / 2;
            const int y = row.getY() + (rowH - 20) / 2;
            s.muteButton.setBounds (x, y, std::max (0, bw), 20);
            s.soloButton.setBounds (x + bw + 6, y, std::max (0, bw), 20);
            s.clearButton.setBounds (x + group - 20, y, 20, 20);
        }
    }
    else
    {
        clearBounds ({ &s.muteButton, &s.soloButton });
    }

    // The top 13 px of this row hold no component, and the buttons use the 21 below. If only 13 px
    // or a little more are left, that strip alone is kept and the buttons stay empty from the
    // reset in resized.
    if (! desktop && ! tight)
    {
        if (inner.getHeight() >= 34)
        {
            auto rowArea = takeTop (inner, 34);
            s.clearRowBounds = rowArea;
            auto line = rowArea.withTrimmedTop (13);
            s.clearButton.setBounds (takeRight (line, std::min (line.getWidth(), 20)));
            takeRight (line, 2);
            s.sourceButton.setBounds (line);
        }
        else if (inner.getHeight() >= 13)
        {
            s.clearRowBounds = takeTop (inner, 13);
        }

        if (inner.getHeight() >= 5)
            skipTop (inner, 5);
    }

    if (desktop && inner.getHeight() >= 10)
    {
        s.toneRuleY = inner.getWidth() > 0 ? inner.getY() + 5 : 0;
        skipTop (inner, 10);
    }

    skipTop (inner, 15 - gridGapCut);

    for (int t = 0; t < 9; ++t)
        clearBounds ({ &s.toneKnobs[(size_t) t], &s.toneLabels[(size_t) t] });

    clearBounds ({ &s.rotaryModeBox });

    // The grid is all or nothing: with less than g pixels left, the knobs stay emptied and
    // toneBounds is cleared too.
    if (inner.getHeight() >= g)
    {
        auto gridArea = takeTop (inner, g);
        s.toneBounds = gridArea;
        const int w = gridArea.getWidth();
        // A full grid of 92 gives rows of 43 and 44 around the 5 px gap; the smallest, 63, gives
        // 29 and 29, which leaves 15 px for a knob above its caption.
        auto row1 = takeTop (gridArea, (g - 5) / 2);
        skipTop (gridArea, 5);
        auto row2 = gridArea;
        const int maxSide = desktop ? 34 : 43;
        auto cell = [&] (Rect area, int knob) { consoleKnobCell (area, s.toneKnobs[(size_t) knob], s.toneLabels[(size_t) knob], maxSide); };

        if (desktop)
        {
            const int c1 = w / 3, c2 = std::min (w - w / 3, w / 3);
            const std::array<int, 3> top = s.tonePage ? std::array<int, 3> { low, mid, high } : std::array<int, 3> { comp, reverb, delay };
            auto r1 = row1;
            cell (takeLeft (r1, c1), top[0]);
            cell (takeLeft (r1, c2), top[1]);
            cell (r1, top[2]);

            // The tone page needs only the first row. Otherwise the second row holds rotary and
            // its mode box, or attack and release if there is no plug-in; a plug-in without the
            // rotary flag leaves it empty.
            if (! s.tonePage)
            {
                auto r2 = row2;
                auto left = takeLeft (r2, r2.getWidth() / 2);

                if (rotaryFlag)
                {
                    cell (left, rotary);
                    const int h = row2.getHeight() < 26 ? row2.getHeight() - 4 : 22;
                    s.rotaryModeBox.setBounds (Rect (std::max (0, r2.getWidth() - 8), std::max (0, h)).withCentre (r2.getCentre()));
                }
                else if (! hasPlugin)
                {
                    cell (left, attack);
                    cell (r2, release);
                }
            }
        }
        else
        {
            const int c1 = w / 2;
            auto r1 = row1;
            auto left1 = takeLeft (r1, c1);
            cell (left1, s.tonePage ? low : comp);
            cell (r1, s.tonePage ? mid : reverb);
            auto r2 = row2;
            auto left2 = takeLeft (r2, c1);

            // With two columns, the third tone knob is centred below the other two, using the
            // untouched row2. On the other page delay has no fixed place: it appears only for a
            // plug-in without the rotary flag.
            if (s.tonePage)
                cell (Rect (row2.getCentreX() - c1 / 2, row2.getY(), c1, row2.getHeight()), high);
            else if (rotaryFlag)
            {
                cell (left2, rotary);
                s.rotaryModeBox.setBounds (r2.getX() + 3, r2.getY() + 12, std::max (0, r2.getWidth() - 6), std::max (0, r2.getHeight() - 24));
            }
            else if (! hasPlugin)
            {
                cell (left2, attack);
                cell (r2, release);
            }
            else
                cell (left2, delay);
        }
    }
    else
    {
        s.toneBounds = {};
    }

    skipTop (inner, 10 - buttonGapCut);
    const int lineH = desktop ? r : 20;

    if (inner.getHeight() >= lineH && inner.getWidth() > 0)
    {
        auto line = takeTop (inner, lineH);
        // Compact strips always show the open button, while the desktop gives it a cell only if
        // the layer has its own editor. A desktop line of 150 px is split into three cells of 46
        // or two of 72.
        const bool withOpen = ownEditor || ! desktop;
        const int cells = withOpen ? 3 : 2;
        const int gap = desktop ? 6 : 4;
        const int cellW = (line.getWidth() - gap * (cells - 1)) / cells;

        if (withOpen)
        {
            s.openButton.setBounds (takeLeft (line, cellW));
            takeLeft (line, gap);
        }
        else
            s.openButton.setBounds ({});

        s.tonePageButton.setBounds (takeLeft (line, cellW));
        takeLeft (line, gap);
        s.autoEqButton.setBounds (line);
    }
    else
    {
        // A line that does not fit hides all three buttons, so none keeps its position from an
        // earlier, taller layout.
        clearBounds ({ &s.openButton, &s.tonePageButton, &s.autoEqButton });
    }
}

/*
 * Lays out and draws the plugin cards and turns input on a card into calls to its owner. The grid
 * function is plain arithmetic from viewport size and card count, and a card paints whatever its
 * public item and selected flag hold. Presses go through one hit test shared by the three pointer
 * actions, while Return and double click open the plugin. The card changes only its hover flag
 * itself; selection, favourites and opening are left to the callbacks, each of which may be unset.
 */
#include "ui/plugins/PluginCards.h"
#include "ui/look/BelvarionArtwork.h"
#include "ui/look/RoroVazuRozUder.h"

namespace BelvarionPluginCards
{

void drawStar (juce::Graphics& g, juce::Rectangle<float> area, float fontHeight, bool filled)
{
    const auto outer = fontHeight * 0.4f;
    juce::Path star;
    star.addStar (area.getCentre(), 5, outer * 0.45f, outer);

    // The outline thickens with the size but stays at least 1 pixel: at height 19 it is 1.33, and
    // below about 14.3 the minimum applies.
    if (filled)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (juce::jmax (1.0f, fontHeight * 0.07f), juce::PathStrokeType::mitered));
}

void drawGear (juce::Graphics& g, juce::Rectangle<float> area, float fontHeight)
{
    const auto outer = fontHeight * 0.42f;
    const auto c = area.getCentre();
    juce::Path gear;
    gear.addStar (c, 8, outer * 0.74f, outer);
    gear.addEllipse (c.x - outer * 0.32f, c.y - outer * 0.32f, outer * 0.64f, outer * 0.64f);
    // Even-odd filling turns the inner circle into a hole; with non-zero winding it could be
    // filled in with the teeth.
    gear.setUsingNonZeroWinding (false);
    g.fillPath (gear);
}

// For example, a 900-wide viewport gives 892 of content, 906 / 216 = 4 columns and cards (892 -
// 42) / 4 = 212 wide. At 640 it gives 632, 646 / 216 = 2 columns and cards 309 wide.
CardGrid cardGridFor (int viewportWidth, int viewportHeight, int numCards)
{
    CardGrid grid;
    grid.contentWidth = juce::jmax (1, viewportWidth - 8);
    grid.columns = viewportWidth < 210 ? 1 : juce::jlimit (1, 4, (grid.contentWidth + CardGrid::gap) / 216);
    grid.cardWidth = juce::jmax (1, (grid.contentWidth - CardGrid::gap * (grid.columns - 1)) / grid.columns);

    // Rounds up so a part-filled last row counts: 9 cards in 4 columns make 3 rows. They need 3 *
    // 222 - 14 = 652, as no gap follows the last row.
    const int rows = (numCards + grid.columns - 1) / grid.columns;
    const int needed = numCards > 0 ? rows * CardGrid::rowPitch - CardGrid::gap : 0;
    grid.contentHeight = juce::jmax (needed, viewportHeight);
    return grid;
}

//==============================================================================
PluginRow::PluginRow()
{
    setWantsKeyboardFocus (true);
    RoroVazuRozUder::drawsItsOwnFocusMark (*this);
}

PluginRow::~PluginRow() = default;

// Depends only on the point and the width, so it needs no card instance. The menu is tested first,
// which leaves the star the band from w - 68 to w - 35.
PluginRow::Hit PluginRow::hitAt (juce::Point<int> p, int w)
{
    if (p.y <= 37)
    {
        if (p.x >= w - 34)
            return Hit::menu;

        if (p.x >= w - 68)
            return Hit::favourite;
    }

    return Hit::select;
}

void PluginRow::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void PluginRow::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

// Acts on the press, not the release, and for any mouse button.
void PluginRow::mouseDown (const juce::MouseEvent& e)
{
    const auto call = [] (const std::function<void()>& f) { if (f) f(); };

    switch (hitAt (e.getPosition(), getWidth()))
    {
        case Hit::menu:      call (onShowMenu); break;
        case Hit::favourite: call (onToggleFavourite); break;
        case Hit::select:    call (onSelect); break;
    }
}

void PluginRow::mouseDoubleClick (const juce::MouseEvent& e)
{
    // The top strip is left out so that two quick presses on the star or menu do not also open the
    // plugin. The presses themselves have already gone through mouseDown.
    if (e.y >= 38 && ! item.failed && onOpen)
        onOpen();
}

bool PluginRow::keyPressed (const juce::KeyPress& key)
{
    // Returning false lets other keys travel on to the parent components.
    if (key != juce::KeyPress::returnKey)
        return false;

    // Return is this card's own key even on a failed card, which has nothing to open.
    if (! item.failed && onOpen)
        onOpen();

    return true;
}

std::unique_ptr<juce::AccessibilityHandler> PluginRow::createAccessibilityHandler()
{
    // The accessible press selects, like a press on the card's body; it does not open.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [this]
        {
            if (onSelect)
                onSelect();
        }));
}

void PluginRow::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const auto shape = getLocalBounds().toFloat().reduced (1.0f);
    const auto muted = juce::Colour (0xffa3a1adu);

    g.setColour (juce::Colour (selected ? 0xff272732u : hovered ? 0xff25252fu : 0xff1f1f27u));
    g.fillRoundedRectangle (shape, 12.0f);

    // With the 1-pixel inset the artwork spans y 32 to 142, between the top strip's text and the
    // name at 147.
    BelvarionArtwork::plugin (g, { shape.getX() + 10.0f, shape.getY() + 31.0f, juce::jmax (0.0f, shape.getWidth() - 20.0f), 110.0f },
                              item.displayName(), item.description.isInstrument);

    juce::Colour outline;

    // Focus outranks selection, and selection outranks hover, so the keyboard position stays
    // visible on a selected card.
    if (hasKeyboardFocus (false))
        outline = juce::Colour (0xffff5a6eu);
    else if (selected)
        outline = juce::Colour (0xffd92b40u).withAlpha (0.6f);
    else
        outline = juce::Colours::white.withAlpha (hovered ? 0.13f : 0.065f);

    g.setColour (outline);
    g.drawRoundedRectangle ({ shape.getX() + 0.5f, shape.getY() + 0.5f, shape.getWidth() - 1.0f, shape.getHeight() - 1.0f },
                            12.0f, 1.0f);

    g.setColour (muted);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawText (item.formatName(), 14, 8, juce::jmin (68, w - 28), juce::jmin (24, h - 16),
                juce::Justification::centredLeft, true);

    // The star ("★" for a favourite, "☆" otherwise) at 19 points.
    g.setColour (item.favourite ? juce::Colour (0xfff4b73bu) : muted);
    // Centred at w - 52, inside the star's band in hitAt; moving one means moving the other.
    drawStar (g, { (float) (w - 67), 7.0f, 30.0f, 24.0f }, 19.0f, item.favourite);

    g.setColour (muted);

    // The three menu dots lie within the right 34 pixels that hitAt reports as the menu.
    for (int y : { 15, 19, 23 })
        g.fillRect (w - 21, y, 2, 2);

    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    // The text heights shrink towards 0 on a card too short for them, so no negative height
    // reaches drawText.
    const int nameHeight = juce::jmax (0, juce::jmin (24, h - 147));
    g.drawText (item.displayName(), 15, 147, w - 30, nameHeight, juce::Justification::centredLeft, true);

    const int subtitleTop = 147 + nameHeight;
    const auto subtitle = item.failed ? juce::String::fromUTF8 ("Requer verificação")
                        : item.description.manufacturerName.isNotEmpty() ? item.description.manufacturerName
                                                                          : BelvarionPluginCollection::categoryLabel (item);
    g.setColour (muted);
    g.setFont (juce::Font (11.5f));
    g.drawText (subtitle, 15, subtitleTop, w - 30, juce::jmax (0, juce::jmin (20, h - subtitleTop)),
                juce::Justification::centredLeft, true);

    // Failure takes the colour when both flags are set, since only one dot is drawn.
    if (item.failed || item.inUse)
    {
        g.setColour (juce::Colour (item.failed ? 0xffff1744u : 0xff3ddc84u));
        g.fillEllipse ((float) (w - 22), (float) (h - 22), 5.0f, 5.0f);
    }
}

} // namespace BelvarionPluginCards

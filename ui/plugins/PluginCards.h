#pragma once

#include "ui/plugins/PluginCollection.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The collection's cards and their scrolling grid. Message thread only. */
namespace BelvarionPluginCards
{

/** Where the cards of a grid go, from the viewport's size. */
struct CardGrid
{
    static constexpr int cardHeight = 208;
    static constexpr int gap = 14;
    static constexpr int rowPitch = cardHeight + gap;

    int columns = 1;
    int cardWidth = 1;
    int contentWidth = 1;
    int contentHeight = 0;

    juce::Rectangle<int> cardBounds (int index) const
    {
        const int column = index % columns, row = index / columns;
        return { column * (cardWidth + gap), row * rowPitch, cardWidth, cardHeight };
    }
};

/** The page's symbols drawn as shapes, centred in the area and sized like a glyph of the given font height: the
    typefaces of the look carry no star or gear. A filled star for "★", an outlined one for "☆". */
void drawStar (juce::Graphics&, juce::Rectangle<float> area, float fontHeight, bool filled);
void drawGear (juce::Graphics&, juce::Rectangle<float> area, float fontHeight);

/** One column below a 210-wide viewport, else (content width + 14) / 216 columns up to four; the content as high as
    the rows need and never lower than the viewport. */
CardGrid cardGridFor (int viewportWidth, int viewportHeight, int numCards);

/** One card: format badge, favourite star, menu mark, artwork, name, maker and status dot. The top strip (up to
    y 37) holds the menu mark (the right 34 px) and the star (the 34 px left of it); everything else selects. */
class PluginRow : public juce::Component
{
public:
    PluginRow();
    ~PluginRow() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    /** The card outlines itself while it holds the keys, so it is drawn again when they come or go. */
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void()> onSelect, onOpen, onToggleFavourite, onShowMenu;
    BelvarionPluginCollection::PluginItem item;
    bool selected = false;
    bool hovered = false;

    /** What a press at a point of the card does. */
    enum class Hit { select, favourite, menu };
    static Hit hitAt (juce::Point<int> position, int width);
};

} // namespace BelvarionPluginCards

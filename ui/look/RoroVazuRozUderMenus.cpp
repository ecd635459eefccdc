// Menus, combo boxes, labels, text editors, tooltips, bubbles, scroll bars, the level meter, the title bar of
// document windows and alert boxes, in the default look.

#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/AlertTextFit.h"

#include "ui/look/LookRules.h"

using namespace BelvarionLook;

namespace
{
    // The path is left open, so stroking it gives two joined lines and no base. The same three
    // points serve as arrowheads in menus and combo boxes and, with a longer second leg, as the
    // tick in drawPopupMenuItem.
    juce::Path chevron (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
    {
        juce::Path p;
        p.startNewSubPath (a);
        p.lineTo (b);
        p.lineTo (c);
        return p;
    }

    bool popupShowing (juce::ComboBox& box) { return box.isPopupActive(); }
}

//==============================================================================
// Pop-up menus.

int RoroVazuRozUder::getPopupMenuBorderSize() { return 6; }

// One font serves both measuring and drawing of items: getIdealPopupMenuItemSize sizes the row
// with it and drawPopupMenuItem writes with it. A size changed in only one of those places would
// cut text short or leave a gap.
juce::Font RoroVazuRozUder::getPopupMenuFont() { return juce::Font (13.5f); }

void RoroVazuRozUder::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    if (width < 1 || height < 1)
        return;

    // Without per-pixel transparency the corners outside the rounded shape would stay unpainted,
    // so the whole rectangle is filled first and the menu then looks square.
    if (! juce::Desktop::canUseSemiTransparentWindows())
        g.fillAll (Palette::widget);

    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (Palette::widget);
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (col (0xff454558u));
    g.drawRoundedRectangle (insetClamped (area, 0.5f), 10.0f, 1.0f);
}

void RoroVazuRozUder::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight,
                                                 int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // The extra 100 pays for everything drawPopupMenuItem puts beside the text: 12 of margin at
    // each end, 22 for the tick, 26 for an icon with its gap and 16 for the submenu arrow, 88
    // together. Text 80 wide asks for 180 and still has 92 left with all of those present. A wider
    // column there needs a larger number here.
    idealWidth = juce::roundToInt (getPopupMenuFont().getStringWidthFloat (text)) + 100;
    idealHeight = juce::jmax (standardHeight, 34);
}

void RoroVazuRozUder::getIdealPopupMenuSectionHeaderSize (const juce::String& text, int standardHeight,
                                                          int& idealWidth, int& idealHeight)
{
    idealWidth = juce::roundToInt (getPopupMenuFont().getStringWidthFloat (text)) + 100;
    idealHeight = juce::jmax (standardHeight, 30);
}

// Routes the framework's measuring to one of the two plain methods above. A header arrives without
// a usable height, so the menu's standard item height is read from the options instead. A
// separator goes the ordinary way even at −1, because its size ignores the standard height.
void RoroVazuRozUder::getIdealPopupMenuItemSizeWithOptions (const juce::String& text, bool isSeparator,
                                                            int standardHeight, int& idealWidth, int& idealHeight,
                                                            const juce::PopupMenu::Options& options)
{
    // Section headers are the only items the framework measures with a standard height of −1.
    if (standardHeight == -1 && ! isSeparator)
    {
        int w = 0, h = 0;
        getIdealPopupMenuSectionHeaderSize (text, options.getStandardItemHeight(), w, h);
        // Header sizes are not handed back as measured: width and height each pass through their
        // preGrow helper first, which item sizes do not.
        idealWidth = preGrowHeaderWidth (w);
        idealHeight = preGrowHeaderHeight (h);
        return;
    }

    getIdealPopupMenuItemSize (text, isSeparator, standardHeight, idealWidth, idealHeight);
}

void RoroVazuRozUder::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& text)
{
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    auto r = area;
    // Taking 4 pixels off the top lowers the text: in a header 30 high it is centred in the lower
    // 26 rows, 2 pixels below the true middle, nearer to the items it introduces.
    r.removeFromTop (juce::jmin (4, r.getHeight()));
    g.drawText (text, r.reduced (12, 0), juce::Justification::centredLeft, true);
}

void RoroVazuRozUder::drawPopupMenuUpDownArrow (juce::Graphics& g, int width, int height, bool isScrollUpArrow)
{
    g.setColour (Palette::widget);
    g.fillRect (0, 0, width, height);

    const auto cx = (float) width / 2.0f;
    const auto cy = (float) height / 2.0f;
    // The sign mirrors the arrow about the middle line. Down puts the ends at cy − 1.5 and the tip
    // at cy + 2; up puts the ends at cy + 1.5 and the tip at cy − 2.
    const auto d = isScrollUpArrow ? -1.0f : 1.0f;
    g.setColour (Palette::mutedText);
    g.strokePath (chevron ({ cx - 4.0f, cy - 1.5f * d }, { cx, cy + 2.0f * d }, { cx + 4.0f, cy - 1.5f * d }), roundStroke (1.4f));
}

// Lays a row out as columns. Tick and icon are taken from the left, submenu arrow and shortcut
// from the right, and the text gets what remains, so it must be drawn last. The order of the steps
// is the order of the columns, and a new column has to reduce the remaining width as the others
// do.
void RoroVazuRozUder::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const juce::String& text, const juce::String& shortcutText,
                                         const juce::Drawable* icon, const juce::Colour* textColour)
{
    // The inset leaves 2 pixels between the highlights of neighbouring rows and 2 at each side of
    // the menu.
    const auto inner = area.reduced (2, 1);

    if (inner.getWidth() <= 0 || inner.getHeight() <= 0)
        return;

    if (isSeparator)
    {
        g.setColour (juce::Colours::white.withAlpha (0.075f));
        // The line keeps the text's margins: in a row 200 wide at 0 it runs from 12 to 188. A very
        // narrow row still gets one pixel.
        g.fillRect (area.getX() + 12, inner.getY() + inner.getHeight() / 2, juce::jmax (inner.getWidth() - 20, 1), 1);
        return;
    }

    if (isActive && (isHighlighted || isTicked))
    {
        // Highlight wins over tick when a row is both. An inactive row gets no background at all,
        // even if ticked or under the pointer.
        g.setColour (isHighlighted ? findColour (juce::PopupMenu::highlightedBackgroundColourId) : col (0xff2b2b37u));
        g.fillRoundedRectangle (inner.toFloat(), 6.0f);
    }

    // A colour given for the item beats the highlighted text colour as well as the normal one.
    auto colour = textColour != nullptr ? *textColour
                  : isHighlighted       ? findColour (juce::PopupMenu::highlightedTextColourId)
                                        : findColour (juce::PopupMenu::textColourId);

    // Fading here, before anything is drawn with it, also dims the submenu arrow and the shortcut,
    // which derive their colours from this one. The tick and icon do not, so they apply 0.42
    // themselves.
    if (! isActive)
        colour = colour.withMultipliedAlpha (0.42f);

    const auto cy = (float) inner.getY() + (float) inner.getHeight() / 2.0f;
    // From here on x + left is the right edge of the free space. A row 200 wide at 0 starts with
    // 12 and 176, ending at 188.
    auto x = area.getX() + 12;
    auto left = inner.getWidth() - 20;

    // Hands out the next column from the left and moves the free space past it. The width is cut
    // to what remains, and to zero when nothing does, so a narrow row loses columns instead of
    // running over its edge. Only x and width of the result mean anything; y and height are zero.
    const auto take = [&x, &left] (int wanted)
    {
        const auto w = juce::jmin (left, wanted);
        juce::Rectangle<int> column (x, 0, juce::jmax (w, 0), 0);
        x += juce::jmax (w, 0);
        left -= juce::jmax (w, 0);
        return column;
    };

    // Taken whether or not the row is ticked, so the text of all rows without icons starts in the
    // same place. In a row at 0 that is 34.
    const auto tickColumn = take (22);

    if (isTicked)
    {
        const auto tx = (float) tickColumn.getX() + (float) tickColumn.getWidth() / 2.0f;
        g.setColour (Palette::lightAccent.withAlpha (isActive ? 1.0f : 0.42f));
        g.strokePath (chevron ({ tx - 4.5f, cy }, { tx - 1.0f, cy + 3.5f }, { tx + 5.0f, cy - 3.5f }), roundStroke (1.6f));
    }

    if (icon != nullptr)
    {
        // This column exists only for rows with an icon: with its 4 pixel gap it moves the text
        // from 34 to 60. The icon is fitted into a 16 pixel square centred in the 22.
        const auto iconColumn = take (22);
        const auto square = juce::Rectangle<float> (16.0f, 16.0f)
                                .withCentre ({ (float) iconColumn.getX() + (float) iconColumn.getWidth() / 2.0f, cy });
        icon->drawWithin (g, square, juce::RectanglePlacement::centred, isActive ? 1.0f : 0.42f);
        take (4);
    }

    // Columns on the right lower both right and left by the same amount. x stays put, as it is
    // where the text begins.
    auto right = x + left;

    if (hasSubMenu)
    {
        const auto w = juce::jmin (left, 16);
        const auto ax = (float) (right - w) + (float) w / 2.0f;
        right -= w;
        left -= w;
        g.setColour (colour.withMultipliedAlpha (0.8f));
        g.strokePath (chevron ({ ax - 2.0f, cy - 3.5f }, { ax + 1.5f, cy }, { ax - 2.0f, cy + 3.5f }),
                      juce::PathStrokeType (1.3f));
    }

    if (shortcutText.isNotEmpty())
    {
        const juce::Font shortcutFont (11.5f);
        // The shortcut gets its own width plus 12, but gives way to keep 40 pixels for the item's
        // text. With 100 left and a shortcut measuring 80, it gets 60 rather than 92; with 30 left
        // it gets nothing and the text keeps the 30.
        const auto w = juce::jmin (juce::roundToInt (shortcutFont.getStringWidthFloat (shortcutText)) + 12,
                                   juce::jmax (left - 40, 0), left);
        right -= w;
        left -= w;
        g.setFont (shortcutFont);
        g.setColour (colour.withMultipliedAlpha (0.62f));
        g.drawText (shortcutText, juce::Rectangle<int> (right, inner.getY(), w, inner.getHeight()),
                    juce::Justification::centredRight, true);
        const auto gap = juce::jmin (left, 8);
        right -= gap;
        left -= gap;
    }

    g.setFont (getPopupMenuFont());
    g.setColour (colour);
    // The text passes through plainNoDeviceText just before drawing, as it does in drawLabel, so
    // an item reads the same in the open menu and in the closed box.
    g.drawText (plainNoDeviceText (text), juce::Rectangle<int> (x, inner.getY(), juce::jmax (left, 0), inner.getHeight()),
                juce::Justification::centredLeft, true);
}

//==============================================================================
// Combo boxes and labels.

void RoroVazuRozUder::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                    juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto h = (float) height;
    // Half a pixel in, a one-pixel outline falls on whole pixels. The size stops at zero, so a
    // tiny box cannot give a negative rectangle.
    const juce::Rectangle<float> body (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    // The radius follows the height up to a cap of 7: a box 20 high gets 4.8, and the cap takes
    // over a little above 29.
    const auto rc = juce::jmin (0.24f * h, 7.0f);
    const auto a = box.isEnabled() ? 1.0f : 0.42f;
    // Counts as open while pressed and also while its menu is up, so the look does not drop back
    // when the mouse button is released.
    const auto open = isButtonDown || popupShowing (box);
    const auto focused = box.hasKeyboardFocus (true);

    if (usesDesktopControls (box))
    {
        if (body.isEmpty())
            return;

        // An open box counts as hovered for its outline and arrow wherever the pointer is, while
        // its fill has a colour of its own. A disabled box never shows hover.
        const auto hover = box.isEnabled() && (open || box.isMouseOver (true));
        g.setColour (col (open ? 0xff2c2c38u : hover ? 0xff30303du : 0xff292934u).withAlpha (a));
        g.fillRoundedRectangle (body, rc);

        if (focused)
        {
            g.setColour (Palette::lightAccent.withMultipliedAlpha (a));
            g.drawRoundedRectangle (body, rc, 1.5f);
        }
        else
        {
            g.setColour (juce::Colours::white.withAlpha ((hover ? 0.18f : 0.11f) * a));
            g.drawRoundedRectangle (body, rc, 1.0f);
        }

        // The arrow is centred in a square at the right end, as wide as the box is high but at
        // most 30. A box 150 by 24 has it at 138. positionComboBoxText keeps the text out of the
        // same square, so both must use the same limit.
        const juce::Point<float> c (w - juce::jmin (h, 30.0f) / 2.0f, h / 2.0f);
        g.setColour ((hover || focused ? Palette::text : Palette::mutedText).withAlpha (a));
        g.strokePath (chevron (c.translated (-3.2f, -1.3f), c.translated (0.0f, 1.8f), c.translated (3.2f, -1.3f)), roundStroke (1.3f));
        return;
    }

    juce::Colour top, bottom;

    if (open)
    {
        top = col (0xff23232cu);
        bottom = col (0xff1e1821u);
    }
    else
    {
        top = col (box.isMouseOver (true) ? 0xff25252fu : 0xff19191fu);
        bottom = col (0xff212129u);
    }

    g.setGradientFill (juce::ColourGradient (top.withMultipliedAlpha (a), 0.0f, body.getY(), bottom.withMultipliedAlpha (a),
                                             0.0f, body.getBottom(), false));
    g.fillRoundedRectangle (body, rc);
    g.setColour ((open || focused ? Palette::lightAccent.withAlpha (0.8f) : col (0xff3a3a49u).withAlpha (0.85f)).withMultipliedAlpha (a));
    g.drawRoundedRectangle (body, rc, focused ? 1.5f : 1.0f);

    float cx, half;

    // For whole-number widths this is the same split as the "w < 72" test in positionComboBoxText,
    // and the two must move together. In a small box the label ends at w − 13 and the arrow's left
    // end is at w − 10.6, so they do not meet.
    if (w > 71.0f)
    {
        cx = w - juce::jmax (0.4f * h, 13.0f);
        // The arrow grows with the box within limits: at a height of 28 it sits 13 from the right
        // edge with a half-width of 3.2, at 40 it sits 16 away with 4.4.
        half = juce::jlimit (3.2f, 4.4f, 0.11f * h);
    }
    else
    {
        cx = w - 8.0f;
        half = 2.6f;
    }

    g.setColour ((open || focused ? Palette::lightAccent : Palette::mutedText).withMultipliedAlpha (a));
    g.strokePath (chevron ({ cx - half, h / 2.0f - 1.5f }, { cx, h / 2.0f + 2.0f }, { cx + half, h / 2.0f - 1.5f }),
                  juce::PathStrokeType (1.5f));
}

juce::Font RoroVazuRozUder::getComboBoxFont (juce::ComboBox& box)
{
    // Text takes 48% of the height, held between 13 and 18. The width caps below come afterwards
    // and may go under 13: a box 24 high gets 13 when 126 wide, 12.5 at 125 and 10.5 at 90.
    auto h = juce::jlimit (13.0f, 18.0f, 0.48f * (float) box.getHeight());

    if (box.getWidth() < 96)
        h = juce::jmin (h, 10.5f);
    else if (box.getWidth() <= 125)
        h = juce::jmin (h, 12.5f);

    return juce::Font (h);
}

void RoroVazuRozUder::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const auto w = box.getWidth();
    const auto h = box.getHeight();
    label.setFont (getComboBoxFont (box));

    if (usesDesktopControls (box))
    {
        const auto narrow = w < 96;
        // The 4 added for a narrow box makes up for its text starting at 5 instead of 9, so both
        // cases end 2 pixels before the arrow's square. At 90 by 24 the width is 59, the label
        // spans 5 to 64 and the square begins at 66.
        auto width = w + (narrow ? 4 : 0) - juce::jmin (h, 30) - 9 - 2;

        if (width < 1)
            width = 0;

        label.setBounds (narrow ? 5 : 9, 1, width, juce::jmax (0, h - 2));
        label.setBorderSize (w < 120 ? juce::BorderSize<int> (1, 2, 1, 2) : juce::BorderSize<int> (1, 5, 1, 5));
        return;
    }

    if (w < 72)
    {
        label.setBorderSize ({ 0, 1, 0, 1 });
        label.setBounds (4, 1, juce::jmax (0, w - 17), juce::jmax (0, h - 2));
        // Small boxes let the text be squeezed to 68% of its width before it is cut short; wider
        // ones below stop at 78%.
        label.setMinimumHorizontalScale (0.68f);
        return;
    }

    const auto x = w < 116 ? 6 : 9;
    label.setBorderSize ({ 1, 5, 1, 5 });
    // The label ends 2 pixels before a strip of at most 22 kept for the arrow. A box 100 by 24
    // gives x = 6 and a width of 70, ending at 76.
    label.setBounds (x, 1, juce::jmax (0, w - 2 - juce::jmin (h, 22) - x), juce::jmax (0, h - 2));
    label.setMinimumHorizontalScale (0.78f);
}

void RoroVazuRozUder::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only the label inside a combo box is treated here, and not while it is being edited. The
    // replaced text is used for painting alone: the label keeps its real text, so code that reads
    // it is unaffected.
    if (dynamic_cast<juce::ComboBox*> (label.getParentComponent()) != nullptr && ! label.isBeingEdited())
    {
        const auto text = label.getText();
        const auto plain = plainNoDeviceText (text);

        // When nothing was replaced the framework's drawing does the job. This branch repeats its
        // steps with the other text: background, text, then outline.
        if (plain != text)
        {
            const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
            g.fillAll (label.findColour (juce::Label::backgroundColourId));
            const auto font = getLabelFont (label);
            g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
            g.setFont (font);
            const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
            // As many lines as fit the height, but at least one: an area 20 high with a font 13
            // high gives one line, even though a fraction is left over.
            g.drawFittedText (plain, area, label.getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
            g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
            g.drawRect (label.getLocalBounds());
            return;
        }
    }

    juce::LookAndFeel_V4::drawLabel (g, label);
}

//==============================================================================
// Text editors.

void RoroVazuRozUder::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! usesDesktopControls (editor))
    {
        juce::LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
        return;
    }

    const auto background = editor.findColour (juce::TextEditor::backgroundColourId);

    // A clear background means the field draws nothing and lets the surface behind it show.
    if (background.isTransparent())
        return;

    g.setColour (background);

    // An opaque component has promised to paint every pixel, and the rounded shape below leaves
    // the corners out, so they are filled here.
    if (editor.isOpaque())
        g.fillAll();

    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
}

void RoroVazuRozUder::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! usesDesktopControls (editor))
    {
        juce::LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
        return;
    }

    // The focused outline is in the colour the field's page gives it (clear on the instrument picker's search, whose
    // picker borders the surface under it instead).
    const auto focusedState = editor.hasKeyboardFocus (true) && ! editor.isReadOnly() && editor.isEnabled();
    // A read-only or disabled field keeps the ordinary outline even when it holds the focus.
    auto colour = editor.findColour (focusedState ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId);

    if (colour.isTransparent())
        return;

    // Disabled is tested first, so a disabled field fades and never brightens under the pointer.
    if (! editor.isEnabled())
        colour = colour.withMultipliedAlpha (0.42f);
    else if (editor.isMouseOver (true) && ! editor.isReadOnly() && ! focusedState)
        colour = colour.brighter (0.14f);

    g.setColour (colour);
    // The inset of 0.75 is half the thicker stroke, so the focused outline stays inside the field.
    // The thin outline uses the same rectangle, which keeps the frame from jumping when focus
    // changes.
    g.drawRoundedRectangle (0.75f, 0.75f, (float) width - 1.5f, (float) height - 1.5f, 6.0f, focusedState ? 1.5f : 1.0f);
}

//==============================================================================
// Tooltips and bubbles.

juce::Rectangle<int> RoroVazuRozUder::getTooltipBounds (const juce::String& text, juce::Point<int> pointer,
                                                        juce::Rectangle<int> parentArea)
{
    // Text wraps at 340, or sooner in a small parent, where 24 pixels are kept for the padding.
    // The lower limit of 1 keeps the layout width positive.
    const auto maxWidth = juce::jmin (340.0f, (float) juce::jmax (1, parentArea.getWidth() - 24));
    const auto layout = desktopTooltipLayout (text, maxWidth);
    // The 24 and 18 are the padding that drawTooltip takes off again, 12 at each side and 9 above
    // and below. Rounding up matters: that method lays the text out anew in the remaining width,
    // and a lost fraction could wrap a line that fitted here.
    const auto w = juce::jmin ((int) std::ceil (layout.getWidth()) + 24, parentArea.getWidth());
    const auto h = juce::jmin ((int) std::ceil (layout.getHeight()) + 18, parentArea.getHeight());
    // The tip opens towards the middle of the parent. With a parent 1000 wide at 0, a pointer at
    // 800 and a tip 200 wide, it starts at 588 and ends 12 before the pointer. The same choice is
    // made for y, and whatever still sticks out is pushed back inside by the last line.
    const auto x = pointer.x > parentArea.getCentreX() ? pointer.x - w - 12 : pointer.x + 18;
    const auto y = pointer.y > parentArea.getCentreY() ? pointer.y - h - 8 : pointer.y + 12;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void RoroVazuRozUder::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (area, 7.0f);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (insetClamped (area, 0.5f), 7.0f, 1.0f);

    const auto textWidth = juce::jmax ((float) width - 24.0f, 1.0f);
    desktopTooltipLayout (text, textWidth).draw (g, { 12.0f, 9.0f, (float) width - 24.0f, (float) height - 18.0f });
}

void RoroVazuRozUder::setComponentEffectForBubbleComponent (juce::BubbleComponent& bubble)
{
    bubble.setComponentEffect (nullptr);
}

// Paints a plain rounded box. The position of the tip is ignored, so no pointer is drawn towards
// the target.
void RoroVazuRozUder::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>&,
                                  const juce::Rectangle<float>& body)
{
    if (bubble.getComponentEffect() != nullptr)
    {
        // Not inside the paint: the framework is about to apply the effect it painted through.
        juce::Component::SafePointer<juce::BubbleComponent> safe (&bubble);
        // The callback runs after this paint has returned, and the bubble may be deleted by then,
        // which is why it goes through the safe pointer. Once the effect is gone, later paints
        // skip this block.
        juce::MessageManager::callAsync ([safe]
        {
            if (auto* b = safe.getComponent())
                setComponentEffectForBubbleComponent (*b);
        });
    }

    if (usesDesktopControls (bubble))
    {
        g.setColour (Palette::widget);
        g.fillRoundedRectangle (body, 6.0f);
        g.setColour (col (0xff4a515du));
        g.drawRoundedRectangle (insetClamped (body, 0.5f), 6.0f, 1.0f);
        return;
    }

    // The shadow is the body's own shape 2 pixels lower. It goes first, so that the body covers
    // all but its lower edge.
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (body.translated (0.0f, 2.0f), 6.0f);
    g.setColour (col (0xff101014u));
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (Palette::accent.withAlpha (0.55f));
    g.drawRoundedRectangle (insetClamped (body, 0.5f), 6.0f, 1.2f);
}

//==============================================================================
// Scroll bars and the level meter.

void RoroVazuRozUder::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                     bool isVertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    const juce::Rectangle<float> area ((float) x, (float) y, (float) width, (float) height);
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);

    if (usesDesktopControls (bar))
    {
        if (area.isEmpty() || thumbSize <= 0)
            return;

        // The desktop bar has no track, only a thumb that thickens from 5 to 7 under the pointer.
        // It is centred across the bar and never thicker than the bar itself.
        const auto t = (isMouseOver || isMouseDown) ? 7.0f : 5.0f;
        const auto across = isVertical ? area.getWidth() : area.getHeight();
        const auto thickness = juce::jmin (t, across);
        auto thumb = isVertical ? juce::Rectangle<float> (area.getCentreX() - thickness / 2.0f, (float) thumbStart, thickness, (float) thumbSize)
                                : juce::Rectangle<float> ((float) thumbStart, area.getCentreY() - thickness / 2.0f, (float) thumbSize, thickness);
        // Clipping to the bar comes before the inset, so the rounded ends are drawn inside the bar
        // even when the thumb would reach past it.
        thumb = thumb.getIntersection (area);
        thumb = insetClamped (thumb, 0.5f);

        // Pressed is tested before hover, since both are usually true during a drag.
        if (isMouseDown)
            colour = colour.brighter (0.28f);
        else if (isMouseOver)
            colour = colour.brighter (0.16f);

        if (! bar.isEnabled())
            colour = colour.withMultipliedAlpha (0.42f);

        g.setColour (colour);
        g.fillRoundedRectangle (thumb, (isVertical ? thumb.getWidth() : thumb.getHeight()) / 2.0f);
        return;
    }

    const auto track = isVertical ? insetClamped (area, 2.0f, 0.0f) : insetClamped (area, 0.0f, 2.0f);
    g.setColour (bar.findColour (juce::ScrollBar::trackColourId));
    g.fillRoundedRectangle (track, 4.0f);

    if (isMouseDown)
        colour = colour.brighter (0.16f);
    else if (isMouseOver)
        colour = colour.brighter (0.08f);

    // Across the bar the thumb is as wide as the track but at least 4, so it can still be seen in
    // a very thin bar.
    auto thumb = isVertical ? juce::Rectangle<float> (track.getX(), (float) thumbStart, juce::jmax (track.getWidth(), 4.0f), (float) thumbSize)
                            : juce::Rectangle<float> ((float) thumbStart, track.getY(), (float) thumbSize, juce::jmax (track.getHeight(), 4.0f));
    g.setColour (colour);
    g.fillRoundedRectangle (insetClamped (thumb, 0.5f), 4.0f);
}

void RoroVazuRozUder::drawLevelMeter (juce::Graphics& g, int width, int height, float level)
{
    const juce::Rectangle<float> box (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);

    if (box.getWidth() <= 0.0f || box.getHeight() <= 0.0f)
        return;

    const auto corner = juce::jmin (0.24f * ((float) height - 1.0f), 6.0f);
    g.setColour (col (0xff1a1e24u));
    g.fillRoundedRectangle (box, corner);
    g.setColour (col (0xff22222bu));
    g.drawRoundedRectangle (box, corner, 1.0f);

    const auto areaW = (float) width - 11.0f;
    const auto areaH = (float) height - 11.0f;

    if (areaW <= 0.0f || areaH <= 0.0f)
        return;

    // Twelve segments share the width left after eleven gaps of 2. A meter 177 wide has 166 inside
    // its margins, so each segment is 12 wide; the last starts at 159.5 and ends at 171.5, 5.5
    // from the edge, like the first.
    const auto s = (areaW - 22.0f) / 12.0f;

    // Reached at a width of 39 or less: the empty box stays and the segments are left out.
    if (s <= 0.5f)
        return;

    for (int i = 0; i < 12; ++i)
    {
        juce::Colour colour (0xff252a32u);

        // Unlit segments are painted too, in the dark colour. Lit ones are coloured by position
        // and not by level: the first eight green, the next three amber, the last red.
        if (levelMeterSegmentLit (i, level))
            colour = col (i < 8 ? 0xff3ddc84u : i < 11 ? 0xfff4b73bu : 0xffff1744u);

        g.setColour (colour);
        g.fillRoundedRectangle (5.5f + (float) i * (s + 2.0f), 5.5f, s, areaH, 1.5f);
    }
}

//==============================================================================
// Document windows.

void RoroVazuRozUder::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                  int titleSpaceX, int titleSpaceW, const juce::Image* icon, bool)
{
    if (w < 1 || h < 1)
        return;

    g.setColour (Palette::windowBlack);
    g.fillRect (0, 0, w, h);
    g.setColour (col (0xff22222bu));
    g.fillRect (0, h - 1, w, 1);

    const auto active = window.isActiveWindow();
    // The title never starts closer than 10 to the left edge, even when the framework offers the
    // space from 0.
    const auto x0 = (float) juce::jmax (titleSpaceX, 10);
    float titleStart;

    if (icon != nullptr && icon->isValid())
    {
        g.setOpacity (active ? 0.92f : 0.62f);
        g.drawImage (*icon, juce::Rectangle<float> (x0, ((float) h - 18.0f) / 2.0f, 18.0f, 18.0f), juce::RectanglePlacement::centred);
        g.setOpacity (1.0f);
        // An 18 pixel icon and a gap of 8. Without a valid icon an 11 pixel bar and a gap of 7
        // take its place.
        titleStart = x0 + 26.0f;
    }
    else
    {
        g.setColour (Palette::lightAccent.withAlpha (0.88f));
        g.fillRoundedRectangle (x0, (float) h / 2.0f - 1.5f, 11.0f, 3.0f, 1.5f);
        titleStart = x0 + 18.0f;
    }

    // The title ends where the framework's title space ends, or 8 before the window's edge if that
    // comes first. The width below is held at 1 or more, as the start can lie beyond this point in
    // a narrow window.
    const auto right = (float) juce::jmin (titleSpaceX + titleSpaceW, w - 8);
    g.setColour (Palette::text.withAlpha (active ? 0.92f : 0.54f));
    g.setFont (juce::Font (11.5f, juce::Font::bold).withExtraKerningFactor (0.045f));
    const auto left = juce::roundToInt (titleStart);
    g.drawFittedText (window.getName(), left, 0, juce::jmax (1, juce::roundToInt (right) - left), h,
                      juce::Justification::centredLeft, 1, 0.86f);
}

// The caller takes ownership of the new button. Any type other than close and maximise gives a
// minimise button.
juce::Button* RoroVazuRozUder::createDocumentWindowButton (int buttonType)
{
    if (buttonType == juce::DocumentWindow::closeButton)
        return new PremiumTitleBarButton ("close", buttonType);

    if (buttonType == juce::DocumentWindow::maximiseButton)
        return new PremiumTitleBarButton ("maximise", buttonType);

    return new PremiumTitleBarButton ("minimise", buttonType);
}

void RoroVazuRozUder::positionDocumentWindowButtons (juce::DocumentWindow&, int x, int y, int w, int h,
                                                     juce::Button* minimiseButton, juce::Button* maximiseButton,
                                                     juce::Button* closeButton, bool positionOnLeft)
{
    // The width is fixed and the height follows the title bar. Close is placed first on either
    // side, so it is the outermost. A missing button is passed as null and leaves no gap: with the
    // right edge at 400, close is at 354, maximise at 308 and minimise at 262, or at 308 if there
    // is no maximise.
    constexpr int buttonWidth = 46;

    if (positionOnLeft)
    {
        auto left = x;

        for (auto* b : { closeButton, maximiseButton, minimiseButton })
        {
            if (b == nullptr)
                continue;

            b->setBounds (left, y, buttonWidth, h);
            left += buttonWidth;
        }

        return;
    }

    auto right = x + w;

    for (auto* b : { closeButton, maximiseButton, minimiseButton })
    {
        if (b == nullptr)
            continue;

        right -= buttonWidth;
        b->setBounds (right, y, buttonWidth, h);
    }
}

//==============================================================================
// Alert boxes.

namespace
{
    // The framework's alert window lays its text out from these: the title's top line and the column it keeps
    // for an icon.
    constexpr int alertTextTop = 30;
    constexpr int alertIconColumn = 80;
}

juce::AlertWindow* RoroVazuRozUder::createAlertWindow (const juce::String& title, const juce::String& message,
                                                      const juce::String& button1, const juce::String& button2,
                                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                                      int numButtons, juce::Component* associatedComponent)
{
    // The title and message stand as given unless a screen width is known; with none there is
    // nothing to fit them to.
    auto text = belvarion::alerttext::FittedText { title, message };

    // Fitting has to come before the window is built, since the window lays out its text when it
    // is created. It uses the alert's own title and message fonts and is told whether there is an
    // icon, because the icon column narrows the text.
    if (const auto room = belvarion::alerttext::roomFor (associatedComponent); room.screenWidth > 0)
        text = belvarion::alerttext::fit (room, getAlertWindowTitleFont(), getAlertWindowMessageFont(), title, message,
                                          iconType != juce::MessageBoxIconType::NoIcon);

    auto* alert = juce::LookAndFeel_V4::createAlertWindow (text.title, text.message, button1, button2, button3, iconType,
                                                          numButtons, associatedComponent);
    alert->setComponentID ("alertBox");
    return alert;
}

// Gives the square for the icon, centred in its column with its top level with the text. The side
// is 48 but shrinks in a low window: for bounds at 0, a height of 60 leaves 17, and 43 or less
// leaves an empty square, which drawAlertBox checks for.
juce::Rectangle<float> RoroVazuRozUder::alertIconArea (juce::Rectangle<int> alertBounds)
{
    const auto inner = alertBounds.reduced (1);
    const int side = juce::jlimit (0, 48, inner.getBottom() - alertTextTop - 12);
    return { (float) (inner.getX() + (alertIconColumn - side) / 2), (float) alertTextTop, (float) side, (float) side };
}

void RoroVazuRozUder::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&,
                                    juce::TextLayout& textLayout)
{
    constexpr float corner = 4.0f;
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The stroke is centred on the window's edge, so its outer half falls outside. The background,
    // one pixel in, then covers nothing of the inner half, and a one-pixel line remains.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), corner, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    // The clip stays in force for the icon and text that follow, so neither can paint over the
    // outline.
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), corner);

    int iconSpace = 0;
    const auto type = alert.getAlertType();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        // The column is reserved even if the icon turns out too small to draw, so the text keeps
        // its place.
        iconSpace = alertIconColumn;
        const auto area = alertIconArea (alert.getLocalBounds());

        if (! area.isEmpty())
        {
            const bool warning = type == juce::MessageBoxIconType::WarningIcon;
            juce::Path shape;
            juce::Rectangle<float> glyphArea;

            if (warning)
            {
                shape.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(),
                                   area.getBottom());
                shape = shape.createPathWithRoundedCorners (area.getWidth() * 0.08f);
                // The mark sits in the triangle's wide lower part.
                glyphArea = area.withTrimmedTop (area.getHeight() * 0.3f).withTrimmedBottom (area.getHeight() * 0.06f);
            }
            else
            {
                shape.addEllipse (area);
                glyphArea = area;
            }

            g.setColour (warning ? Palette::amber : Palette::mutedText);
            g.fillPath (shape);
            g.setColour (Palette::panel);
            // The mark scales with its area. At a side of 48 the circle gives a font of about 37,
            // while the triangle's trimmed area, 30.7 high, gives about 24.
            g.setFont (juce::Font (glyphArea.getHeight() * 0.78f, juce::Font::bold));
            // The question mark stands for every remaining type, not just for questions.
            const char* const mark = warning ? "!" : (type == juce::MessageBoxIconType::InfoIcon ? "i" : "?");
            g.drawText (mark, glyphArea, juce::Justification::centred, false);
        }
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text arrives already laid out, so this rectangle only places it: right of the icon
    // column, level with the icon's top, with the button row and 20 more pixels left out of the
    // height.
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpace, alertTextTop, bounds.getWidth(),
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

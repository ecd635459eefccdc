/*
 * Lays out, draws and handles the mouse for a card of rows over a dimmed background. resized()
 * turns the item list into rectangles in the same order, and paint() and rowAt() read those
 * rectangles, so an index means the same entry in both lists once a layout has run. A press stores
 * its row for the highlight; the release looks the row up again, clears the highlight and then
 * acts.
 */
#include "ui/more/MoreSheet.h"
#include "ui/look/RoroVazuRozUder.h"

MoreSheet::MoreSheet (std::vector<Item> list) : items (std::move (list))
{
    // onDismiss is read when the click happens, so the owner may set it after construction.
    closeButton.onClick = [this] { if (onDismiss) onDismiss(); };
    addAndMakeVisible (closeButton);
}

int MoreSheet::sectionCount() const noexcept
{
    // A section that comes back is counted again: tools, system, tools gives 3. An empty list
    // gives 0.
    int sections = 0;

    for (size_t i = 0; i < items.size(); ++i)
        sections += startsSection (i) ? 1 : 0;

    return sections;
}

void MoreSheet::resized()
{
    const int w = getWidth(), h = getHeight();
    const int n = (int) items.size();
    const int headerHeight = 72 + 22 * sectionCount();
    // An empty list is laid out as one row, which keeps the division below from dividing by zero.
    const int rowCount = juce::jmax (n, 1);

    // Rows share what the header leaves, held to 50..58 each. Six items in two sections make a
    // header of 116: at h = 600 the share is 78, the pitch 58 and the card 464 high from y = 68;
    // at h = 400 the share is 44, the pitch 50, and the card stops at 384, which cuts the last row
    // from 44 to 14.
    const int each = (h - 16 - headerHeight) / rowCount;
    const int pitch = each < 50 ? 50 : juce::jmin (each, 58);
    const int rowHeight = pitch - 6;

    const int cardWidth = juce::jmin (w - leftInset, 456) - 16;
    const int fullHeight = headerHeight + rowCount * pitch;
    card = { leftInset + 8, juce::jmax ((h - fullHeight) / 2, 8), cardWidth, juce::jmin (fullHeight, h - 16) };

    auto content = juce::Rectangle<int> (card.getX() + 16, card.getY() + 12,
                                         juce::jmax (juce::jmin (w - leftInset, 456) - 48, 0),
                                         juce::jmax (card.getHeight() - 24, 0));

    // Never takes more than is left, so in a short window the later rows shrink, then become
    // empty, and stay inside the card.
    auto take = [&content] (int amount) { return content.removeFromTop (juce::jmin (amount, content.getHeight())); };

    auto topLine = take (44);
    closeButton.setBounds (juce::Rectangle<int> (104, 40).withCentre (topLine.getCentre())
                               .withX (topLine.getRight() - 104));
    title = topLine.withRight (closeButton.getX());
    take (8);

    rows.clear();

    for (size_t i = 0; i < items.size(); ++i)
    {
        if (i > 0)
            take (6);

        if (startsSection (i))
            take (22);

        rows.push_back (take (rowHeight));
    }
}

void MoreSheet::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto cardF = card.toFloat();
    g.setColour (juce::Colour (0xff14141au));
    g.fillRoundedRectangle (cardF, 16.0f);
    g.setColour (juce::Colour (0xff2b2b36u));
    g.drawRoundedRectangle (cardF.reduced (0.5f), 16.0f, 1.0f);

    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText ("Mais", title, juce::Justification::centredLeft, true);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto row = rows[i];
        const auto& item = items[i];

        // The heading goes into the 22 pixels resized() kept free above this row; both places must
        // use the same height.
        if (startsSection (i))
        {
            g.setColour (juce::Colour (0xff8e8c99u));
            g.setFont (RoroVazuRozUder::stageLabel (10.0f));
            g.drawText (item.tools ? "FERRAMENTAS" : "SISTEMA",
                        juce::Rectangle<int> (row.getX() + 4, row.getY() - 22, juce::jmax (0, row.getWidth() - 4), 22),
                        juce::Justification::centredLeft, true);
        }

        const auto background = row.toFloat().withTrimmedTop (2.0f).withHeight (juce::jmax (0.0f, (float) row.getHeight() - 4.0f));
        g.setColour (juce::Colour ((int) i == pressedRow ? 0xff23232cu : 0xff1c1c24u));
        g.fillRoundedRectangle (background, 12.0f);

        g.setColour (juce::Colour (0xffa3a1adu));
        RoroVazuRozUder::drawDesktopNavigationIcon (g, item.componentId,
                                                    juce::Rectangle<float> (22.0f, 22.0f)
                                                        .withCentre ({ 0.0f, background.getCentreY() })
                                                        .withX ((float) row.getX() + 14.0f),
                                                    false);

        // A row of 52 leaves 36 for text: 18 for the title, a gap of 2 and 16 for the subtitle.
        const int textHeight = juce::jmax (row.getHeight() - 16, 0);
        const juce::Rectangle<int> column (row.getX() + 52, row.getY() + 8, juce::jmax (row.getWidth() - 52, 0), textHeight);
        const auto titleArea = column.withHeight (textHeight / 2);
        const int subtitleHeight = textHeight - textHeight / 2 - 2;

        g.setColour (juce::Colour (0xfff5f3f4u));
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawText (item.title, titleArea, juce::Justification::bottomLeft, true);

        g.setColour (juce::Colour (0xffa3a1adu));
        g.setFont (juce::Font (12.5f));
        g.drawFittedText (item.subtitle,
                          column.withY (titleArea.getBottom() + 2).withHeight (subtitleHeight < 1 ? 0 : subtitleHeight),
                          juce::Justification::topLeft, 1, 0.85f);
    }
}

int MoreSheet::rowAt (juce::Point<int> p) const
{
    // The gaps between rows and the heading strips belong to no row and give -1.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].contains (p))
            return (int) i;

    return -1;
}

void MoreSheet::mouseDown (const juce::MouseEvent& e)
{
    pressedRow = rowAt (e.getPosition());
    repaint();
}

void MoreSheet::mouseUp (const juce::MouseEvent& e)
{
    const int row = rowAt (e.getPosition());
    pressedRow = -1;
    repaint();

    // A press that turned into a drag only loses its highlight.
    if (! e.mouseWasClicked())
        return;

    if (row < 0)
    {
        if (! card.contains (e.getPosition()) && onDismiss)
            onDismiss();

        return;
    }

    // The sheet asks to go first; the button's click then runs with the sheet on its way out.
    auto* target = items[(size_t) row].target;

    // The target was copied out first, so nothing below reads the sheet's members after the
    // owner's callback. triggerClick() posts the click, which runs once this handler has returned.
    if (onDismiss)
        onDismiss();

    if (target != nullptr)
        target->triggerClick();
}

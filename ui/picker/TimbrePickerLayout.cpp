// The picker's layout: the centred panel, the side column of filter buttons, the search row, the list and the
// detail column; the state of the action controls for the selected row; the free header slot for the safety dock.

#include "ui/picker/TimbrePicker.h"

namespace
{
    // Accented literals need this, because a juce::String built straight from a char pointer
    // expects plain ASCII.
    juce::String pickerLayoutUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// The height is settled first and limits the width to 1.5 times itself. A 1280 x 800 picker gives
// 772 high and min (1244, 1158) = 1158 wide, placed at 61, 14. The lower limits keep the panel at
// 320 x 280 or more, even if the picker is smaller.
juce::Rectangle<int> TimbrePicker::panelBounds (int w, int h)
{
    const int height = std::min (900, std::max (h, 308) - 28);
    const int width = std::min (std::min (1380, std::max (w, 356) - 36), (int) std::lround (height * 1.5));
    return { w / 2 - width / 2, h / 2 - height / 2, width, height };
}

void TimbrePicker::parentSizeChanged()
{
    // In a parent below 640 x 520 the picker keeps that size and extends past the right or bottom
    // edge.
    if (auto* parent = getParentComponent())
        setBounds (0, 0, std::max (640, parent->getWidth()), std::max (520, parent->getHeight()));
}

void TimbrePicker::layoutInstalledFilter (juce::Rectangle<int>& row, int width)
{
    // With a width of 196 the row must have 416 px. The two buttons get 96 px each with 4 between
    // them, and the caller's row shrinks by 208, leaving the rest to the search field.
    if (row.getWidth() >= width + 220)
    {
        auto pair = row.removeFromRight (width).reduced (0, 3);
        allButton.setBounds (pair.removeFromLeft ((width - 4) / 2));
        pair.removeFromLeft (4);
        installedButton.setBounds (pair);
        row.removeFromRight (12);
        return;
    }

    allButton.setBounds ({});
    installedButton.setBounds ({});

    // With its buttons gone the user could no longer switch this filter off, so it is cleared.
    if (installedOnly)
        setInstalledOnly (false);
}

void TimbrePicker::resized()
{
    const auto panel = panelBounds (getWidth(), getHeight());
    closeButton.setBounds (panel.getRight() - 54, panel.getY() + 18, 40, 40);

    auto inner = panel.reduced (24, 18);
    const int innerWidth = inner.getWidth();
    inner.removeFromTop (62);
    auto body = inner.withHeight (std::max (0, panel.getHeight() - 98));

    // Detail column, stacked from the bottom up.
    detailArea = body.removeFromRight (std::min (300, (int) (innerWidth * 0.27)));
    body.removeFromRight (16);
    auto detail = detailArea.reduced (18);
    // The fixed parts take 210 px from the bottom, and detailInfoArea gets what remains. A short
    // panel therefore shrinks the info area first.
    loadButton.setBounds (detail.removeFromBottom (40));
    detail.removeFromBottom (12);

    auto previewRow = detail.removeFromBottom (36);
    const bool wide = innerWidth > 911;
    previewButton.setBounds (previewRow.removeFromLeft (std::min (wide ? 88 : 56, previewRow.getWidth())));
    previewRow.removeFromLeft (wide ? 10 : 8);
    volumeSlider.setBounds (previewRow);

    // Too narrow a slider would lose its track to a 52 px box beside it, so the box moves below.
    // At the 640 x 520 minimum only 50 px are left here.
    if (previewRow.getWidth() >= 112)
        volumeSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 22);
    else
        volumeSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 52, 16);

    detail.removeFromBottom (6);
    statusLabel.setBounds (detail.removeFromBottom (34));
    detail.removeFromBottom (22); // the "PRÉVIA" heading
    detail.removeFromBottom (12);
    favoriteButton.setBounds (detail.removeFromBottom (36).withWidth (std::min (150, detail.getWidth())));
    favoriteButton.setVisible (true);
    detail.removeFromBottom (12);
    detailInfoArea = detail;

    // Side column of filters, then the list column.
    const int leftWidth = body.getWidth();
    auto side = body.removeFromLeft (std::min (188, leftWidth / 4));
    body.removeFromLeft (24);

    // Takes its 46 px before the filter heights are worked out, so its visibility has to be set
    // before the layout runs.
    if (removeButton.isVisible())
    {
        removeButton.setBounds (side.removeFromBottom (36));
        side.removeFromBottom (10);
    }
    else
    {
        removeButton.setBounds ({});
    }

    // The 62 px are the 26 px caption band plus nine gaps of 4 between ten buttons. At a height of
    // 292 this gives 23, the same as the fixed value below it, and from 462 on the cap of 40
    // applies.
    const int buttonHeight = side.getHeight() > 291 ? std::min (40, (side.getHeight() - 62) / 10) : 23;

    for (auto* b : filterButtons)
    {
        if (b->index == 3)
        {
            const auto band = side.removeFromTop (26);
            categoriesCaptionArea = { band.getX() + 12, band.getY() + 8, band.getWidth() - 12, band.getHeight() - 8 };
        }

        // When the column runs out, the last buttons shrink to no height and don't spill over.
        b->setBounds (side.removeFromTop (std::min (buttonHeight, side.getHeight())));
        side.removeFromTop (4);
    }

    auto listColumn = body;
    auto searchRow = listColumn.removeFromTop (44);
    // Must come before the search field is placed, as it cuts the filter buttons out of searchRow.
    layoutInstalledFilter (searchRow, 196);
    searchBox.setBounds (searchRow);
    searchBox.setIndents (42, 10);
    clearSearchButton.setBounds (searchBox.getRight() - 34, searchRow.getY() + 6, 28, 32);
    listColumn.removeFromTop (16);
    list.setBounds (listColumn);

    auto& bar = list.getVerticalScrollBar();
    bar.setColour (juce::ScrollBar::backgroundColourId, juce::Colours::transparentBlack);
    bar.setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff1a1a21u));
    bar.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff7d7b88u).withAlpha (0.8f));
    if (auto* viewport = list.getViewport())
        viewport->setScrollBarThickness (9);

    // Comes last because it reads the list's width and the scroll bar thickness, both set just
    // above.
    fitRowHeight();
}

void TimbrePicker::fitRowHeight()
{
    // The row width the list hands its rows (less the scroll bar it may show); the width is known once laid out.
    if (list.getWidth() <= 0)
        return;

    // The bar's thickness is subtracted whether or not it shows, so its appearing doesn't change
    // the row height.
    const int w = list.getWidth() - (list.getViewport() != nullptr ? list.getViewport()->getScrollBarThickness() : 0);

    if (const int h = rowHeightFor (rows, w); h != list.getRowHeight())
        list.setRowHeight (h);
}

void TimbrePicker::syncSelectionControls()
{
    const int r = selectedItemRow();
    // Points into rows, so the hooks called below must not rebuild the list while it is in use.
    const Row* entry = r >= 0 ? &rows.getReference (r) : nullptr;

    // Ids 0 and 1 count as no entry, which leaves the favourite and load buttons disabled.
    const bool hasEntry = entry != nullptr && entry->comboId > 1;
    const bool isImport = hasEntry && entry->importAction;
    const bool canPreview = hasEntry && ! isImport && canAudition && canAudition (entry->comboId);
    const bool playing = isAuditioning && isAuditioning();
    const bool remote = hasEntry && entry->remote;

    // Stays enabled while something plays, so the sound can be stopped after the selection moves
    // to an entry without a preview.
    previewButton.setEnabled (canPreview || playing);
    previewButton.setButtonText (playing ? "Parar" : "Ouvir");
    previewButton.setTitle (playing ? pickerLayoutUtf8 ("Parar pr\xc3\xa9-escuta") : juce::String ("Ouvir amostra do timbre"));
    volumeSlider.setEnabled (canPreview || playing);

    const bool favourite = hasEntry && favorites.contains (entry->key);
    favoriteButton.setEnabled (hasEntry && ! isImport && ! remote);
    favoriteButton.setButtonText (favourite ? "Nos favoritos" : "Favoritar");
    // Only mirrors the state, so no click or change callback may follow from it.
    favoriteButton.setToggleState (favourite, juce::dontSendNotification);

    const bool isCurrent = hasEntry && entry->comboId == currentComboId;
    // downloadAvailable matters for remote entries alone; the timbre already on the channel can't
    // be loaded again.
    loadButton.setEnabled (hasEntry && ! isCurrent && (! remote || entry->downloadAvailable));

    juce::String loadText;

    // The first match wins: a remote entry reads "Baixar" even if it is current. With nothing
    // selected the text falls through to the loading wording, on a disabled button.
    if (isImport)               loadText = "Importar arquivo";
    else if (remote)            loadText = "Baixar";
    else if (isCurrent)         loadText = "No canal";
    else if (channelName.isEmpty()) loadText = "Carregar timbre";
    else                        loadText = "Carregar no " + channelName.toLowerCase();

    loadButton.setButtonText (loadText);
    loadButton.setColour (juce::TextButton::buttonColourId, loadButton.isEnabled() ? juce::Colour (0xffd92b40u) : juce::Colour (0xff1c1c24u));
    loadButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);

    juce::String status;

    // An import entry is told apart by "nord" in its key or title, in either case. For others the
    // host's status comes before the remote hint, so a remote entry that can be previewed shows
    // the host's text.
    if (isImport)
        status = (entry->key.containsIgnoreCase ("nord") || entry->title.containsIgnoreCase ("nord"))
                     ? "Escolha um arquivo ou pacote Nord (.npno, .nsmp*, .ns4p, .ns4b)."
                     : "Escolha um arquivo SoundFont (.sf2).";
    else if (canPreview && auditionStatus)
        status = auditionStatus();
    else if (! remote)
        status = pickerLayoutUtf8 ("Pr\xc3\xa9-escuta dispon\xc3\xadvel para timbres com amostras locais");
    else
        status = "Instale a biblioteca para ouvir suas amostras";

    statusLabel.setText (status, juce::dontSendNotification);
    // The picker paints the entry's details itself, so updating the child controls alone would
    // leave the old ones on screen.
    repaint (detailArea);
}

juce::String TimbrePicker::countText() const
{
    int n = 0;

    // Counts the rows now in the list, so the number follows the search and filters. The width of
    // this text also shifts getSafetySlot.
    for (auto& row : rows)
        if (! row.header && ! row.importAction)
            ++n;

    return juce::String (n) + (listFilter == 1 ? " favoritos" : listFilter == 2 ? " recentes" : " timbres");
}

juce::Rectangle<int> TimbrePicker::getSafetySlot() const
{
    const auto panel = panelBounds (getWidth(), getHeight());
    // The close button starts 54 px from the panel's right edge, so 76 leaves 22 px between it and
    // the count.
    const int countLeft = panel.getRight() - (int) std::lround (juce::Font (11.5f).getStringWidthFloat (countText())) - 76;
    float titleRight = (float) panel.getX() + 22.0f + juce::Font (22.0f, juce::Font::bold).getStringWidthFloat ("Escolher timbre");

    if (channelName.isNotEmpty())
        titleRight += juce::Font (12.0f, juce::Font::bold).getStringWidthFloat (channelName) + 14.0f + 22.0f;

    // Between 48 and 88 px the slot takes all the free width. The 16 px held back here, less the
    // 10 px gap before the count, leave 6 px after the title. With less room it still keeps 48 px.
    const int freeWidth = countLeft - (int) std::lround (titleRight) - 16;
    const int slotWidth = std::min (88, std::max (48, freeWidth));
    return { countLeft - slotWidth - 10, panel.getY() + 10, slotWidth, 44 };
}

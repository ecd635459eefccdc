// The page's face: regions and control places, painting, keys, the look of its buttons and its menus.

#include "ui/plugins/PluginListHolder.h"
#include "ui/look/BelvarionArtwork.h"

namespace
{
    // The accented literals hold UTF-8 bytes, which the plain const char* constructor of
    // juce::String does not decode, so text beyond ASCII has to pass through here.
    juce::String viewText (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    // Kerning is a proportion of the font height: 0.1 at height 11 adds 1.1 pixels to each
    // character. paint() and getSafetySlot() both build the small heading's font here, which keeps
    // the measured width equal to the drawn one.
    juce::Font kernedBold (float height, float kerning)
    {
        return juce::Font (height, juce::Font::bold).withExtraKerningFactor (kerning);
    }
}

//==============================================================================
void PluginListHolder::PluginManagerLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The focus mark comes second so that it lies over the label. The two unnamed flags, mouse
    // over and button down, do not affect the text.
    drawButtonLabel (g, button);
    drawButtonFocusMark (g, button);
}

// Picks one of four drawings from the button's text, tested in this order: the gear alone, a
// leading star, a sidebar name with a count, then plain centred text. Changing a button's text can
// therefore change how it is drawn.
void PluginListHolder::PluginManagerLookAndFeel::drawButtonLabel (juce::Graphics& g, juce::TextButton& button)
{
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId)
                            .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f);
    // A button opts in to the sidebar look through this property; without it the wider text size
    // and narrower insets apply.
    const bool sidebar = (bool) button.getProperties().getWithDefault ("pluginSidebar", false);
    const int left = sidebar ? 14 : 10;
    // The width gives up twice the left inset, so a sidebar button 160 wide gets text from 14 to
    // 146. The height stops at zero for buttons lower than 4 pixels.
    const juce::Rectangle<int> area (left, 2, button.getWidth() - (sidebar ? 28 : 20), juce::jmax (0, button.getHeight() - 4));
    const auto text = button.getButtonText();
    g.setColour (colour);
    g.setFont (juce::Font (sidebar ? 13.0f : 13.5f));

    // The star of the favourite button and the gear of the settings button are drawn as shapes.
    const auto star = juce::String::fromUTF8 ("\xe2\x98\x85"), hollowStar = juce::String::fromUTF8 ("\xe2\x98\x86");
    const auto fontHeight = sidebar ? 13.0f : 13.5f;

    // The whole text must be the gear character; a gear followed by a word would be drawn as
    // ordinary text.
    if (text == juce::String::fromUTF8 ("\xe2\x9a\x99"))
    {
        BelvarionPluginCards::drawGear (g, area.toFloat(), fontHeight * 1.4f);
        return;
    }

    if (text.startsWith (star) || text.startsWith (hollowStar))
    {
        // juce::String counts characters, not bytes, so dropping one removes the whole three-byte
        // star.
        const auto label = text.substring (1).trim();
        const auto font = juce::Font (fontHeight);
        const auto symbolWidth = fontHeight * 1.2f;
        // Star and label are centred as one group. The two spaces are only measured, never drawn:
        // with the label right-aligned in what the star leaves, their width becomes the gap
        // between both. The cap keeps a long label inside the button, where it ends in an
        // ellipsis.
        const auto groupWidth = juce::jmin ((float) area.getWidth(), symbolWidth + font.getStringWidthFloat ("  " + label));
        auto group = area.toFloat().withSizeKeepingCentre (groupWidth, (float) area.getHeight());
        BelvarionPluginCards::drawStar (g, group.removeFromLeft (symbolWidth), fontHeight * 1.2f, text.startsWith (star));
        g.drawText (label, group, juce::Justification::centredRight, true);
        return;
    }

    // Five spaces separate a name from its count. In "Efeitos     12" the split is at 7, the name
    // is characters 0 to 6 and the count starts at 7 + 5 = 12. A change to this separator must be
    // made where the button texts are built too.
    const int split = text.indexOf ("     ");

    if (sidebar && split >= 0)
    {
        auto label = area;
        // The count takes its place, at most 28 pixels, before the name is drawn, so a long name
        // is shortened instead of running into the number.
        const auto countArea = label.removeFromRight (juce::jmin (28, juce::jmax (0, area.getWidth())));
        g.drawText (text.substring (0, split), label, juce::Justification::centredLeft, true);
        g.setColour (colour.withMultipliedAlpha (0.62f));
        g.setFont (juce::Font (11.5f));
        g.drawText (text.substring (split + 5), countArea, juce::Justification::centredRight, false);
        return;
    }

    // Sidebar buttons without the five spaces also end up here and are centred.
    g.drawFittedText (text, area, juce::Justification::centred, 1);
}

void PluginListHolder::PluginManagerLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text starts at 10 and stops 24 pixels before the right edge: 10 + (width - 34).
    label.setBounds (10, 1, box.getWidth() - 34, box.getHeight() - 2);
    label.setFont (juce::Font (12.0f));
}

//==============================================================================
void PluginListHolder::resized()
{
    // The layout depends on which optional buttons are visible, so a change of visibility needs
    // another resized() call before places and painting agree. The first category button speaks
    // for the whole group.
    BelvarionPluginPage::PageLayoutInput input;
    input.width = getWidth();
    input.height = getHeight();
    input.categoryButtonsShown = categoryButtons[0].isVisible();
    input.addFolderShown = addFolderButton.isVisible();
    input.revealShown = revealButton.isVisible();
    // The result is kept because paint(), its helpers and getSafetySlot() read the same rectangles
    // later; none of them computes the page layout again.
    pageLayout = BelvarionPluginPage::computePageLayout (input);
    const auto& l = pageLayout;

    // These buttons have no place on the page; empty bounds keep them from being drawn or clicked.
    for (auto* hidden : { &changeFolderButton, &removeFolderButton, &moveUpButton, &moveDownButton })
        hidden->setBounds ({});

    pluginViewport.setBounds (l.listArea);
    layoutPluginRows();

    // Buttons and rectangles are paired by index, so the layout must supply a rectangle for each
    // button, in the same order. The same holds for the categories below.
    for (size_t i = 0; i < filterButtons.size(); ++i)
        filterButtons[i].setBounds (l.filterButtons[i]);

    for (size_t i = 0; i < categoryButtons.size(); ++i)
        categoryButtons[i].setBounds (l.categoryButtons[i]);

    addFolderButton.setBounds (l.addFolderButton);
    sortChooser.setBounds (l.sortChooser);
    formatChooser.setBounds (l.formatChooser);
    openButton.setBounds (l.openButton);
    favouriteButton.setBounds (l.favouriteButton);
    revealButton.setBounds (l.revealButton);
    scanButton.setBounds (l.scanButton);
    closeButton.setBounds (l.closeButton);
    closeCrossButton.setBounds (l.closeCrossButton);
    settingsButton.setBounds (l.settingsButton);
    searchEditor.setBounds (l.searchEditor);
    clearSearchButton.setBounds (l.clearSearchButton);

    // Raised in turn, so the last one ends up highest among them. Passing false leaves the
    // keyboard focus where it is, which matters while someone types in the search field during a
    // resize.
    for (auto* c : std::initializer_list<juce::Component*> { &clearSearchButton, &closeCrossButton, &closeButton, &scanButton })
        c->toFront (false);

    refreshPluginRows();
}

// Gives the free part of the header between title and search field, or an empty rectangle when too
// little is left. It reads the stored layout, so it is meaningful only after resized().
juce::Rectangle<int> PluginListHolder::getSafetySlot() const
{
    // Right of the title as paint() draws it ("BELVARION" over "Plugins", or "Plugins" alone when compact).
    const auto& l = pageLayout;
    const auto header = l.headerArea;
    // The same limit of 68 decides the title's form in paint(); the two must change together, as
    // must the fonts and the insets 14 and 26.
    const bool compact = header.getHeight() < 68;
    // The tall header stacks two lines, so the wider one sets the edge.
    const float titleWidth = compact ? juce::Font (20.0f, juce::Font::bold).getStringWidthFloat ("Plugins")
                                     : juce::jmax (juce::Font (24.0f, juce::Font::bold).getStringWidthFloat ("Plugins"),
                                                   kernedBold (11.0f, 0.1f).getStringWidthFloat ("BELVARION"));
    // Rounding up keeps the slot clear of a fractional last pixel: a compact title 70.3 wide puts
    // the left edge at 14 + 71 + 12 = 97 from the header's start.
    const int left = header.getX() + (compact ? 14 : 26) + (int) std::ceil (titleWidth) + 12;
    const int right = l.searchEditor.isEmpty() ? header.getRight() : l.searchEditor.getX() - 10;

    // The header's bottom row holds its rule.
    if (right - left < 44 || header.getHeight() < 25)
        return {};

    // The checks above guarantee a slot at least 44 wide and 24 high.
    return juce::Rectangle<int>::leftTopRightBottom (left, header.getY(), right, header.getBottom() - 1);
}

void PluginListHolder::paint (juce::Graphics& g)
{
    const auto& l = pageLayout;
    const bool compact = l.headerArea.getHeight() < 68;
    const auto muted = juce::Colour (0xffa3a1adu);
    const auto bright = juce::Colour (0xfff5f3f4u);
    const auto rule = juce::Colour (0xff22222bu);

    // Child components are painted after this method, so everything here lies beneath the buttons,
    // the list and the search field.
    g.fillAll (juce::Colour (0xff0a0a0du));

    // Header.
    const auto header = l.headerArea;
    g.setColour (juce::Colour (0xff14141au));
    g.fillRect (header);
    g.setColour (rule);
    g.fillRect (header.getX(), header.getBottom() - 1, header.getWidth(), 1);
    g.setColour (bright);

    if (compact)
    {
        g.setFont (juce::Font (20.0f, juce::Font::bold));
        g.drawText ("Plugins", header.getX() + 14, header.getY(), 118, header.getHeight(), juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (juce::Colour (0xff8e8c99u));
        g.setFont (kernedBold (11.0f, 0.1f));
        // The heights 17 and 34 are counted from the top of the page, not from the header. The
        // large title's box ends at 34 + 34 = 68, exactly the lowest header height that uses this
        // form.
        g.drawText ("BELVARION", header.getX() + 26, 17, header.getWidth() - 52, 16, juce::Justification::centredLeft, true);
        g.setColour (bright);
        g.setFont (juce::Font (24.0f, juce::Font::bold));
        g.drawText ("Plugins", header.getX() + 26, 34, header.getWidth() - 52, 34, juce::Justification::centredLeft, true);
    }

    // Sidebar labels and the line right of the sidebar.
    const auto side = l.sidebarArea;
    g.setColour (muted);
    g.setFont (kernedBold (10.5f, 0.07f));
    const int labelX = side.getX() + (compact ? 8 : 15);
    const int labelW = side.getWidth() - (compact ? 16 : 30);
    g.drawText (viewText ("COLEÇÃO"), labelX, side.getY() + (compact ? 4 : 10), labelW, 20, juce::Justification::centredLeft, true);

    // The same test feeds categoryButtonsShown in resized(), so the label and its buttons come and
    // go together.
    if (categoryButtons[0].isVisible())
        g.drawText ("LOCAIS", labelX, l.locationsLabel.getY(), labelW, l.locationsLabel.getHeight(), juce::Justification::centredLeft, true);

    g.setColour (rule);
    g.fillRect (side.getRight() + (compact ? 6 : 12), side.getY(), 1, side.getHeight());

    // Collection title and count.
    const char* titles[] = { "Sua coleção", "Instrumentos", "Efeitos", "Favoritos", "Requer atenção" };
    const auto titleArea = l.collectionHeaderArea;
    g.setColour (bright);
    g.setFont (juce::Font (compact ? 16.0f : 20.0f, juce::Font::bold));
    // The titles stand in the order of the filter numbers; a new filter needs a title at its index
    // and a higher upper limit. Until then the clamp shows the nearest title rather than reading
    // past the array.
    g.drawText (viewText (titles[juce::jlimit (0, 4, selectedFilter)]), titleArea.withHeight (compact ? 22 : 28),
                juce::Justification::centredLeft, true);
    g.setColour (muted);
    g.setFont (juce::Font (compact ? 11.0f : 12.0f));
    // This counts the items now shown, while footerText() counts the whole collection.
    g.drawText (juce::String ((int) visibleItems.size()) + viewText (" plugins · ") + "VST3",
                titleArea.withY (titleArea.getY() + (compact ? 23 : 30)).withHeight (20), juce::Justification::centredLeft, true);

    // Only the search text chooses the message: with text in the field the name is to blame,
    // otherwise the user is invited to scan.
    if (visibleItems.empty())
    {
        g.setFont (juce::Font (compact ? 14.0f : 16.0f));
        g.drawFittedText (searchEditor.getText().isNotEmpty() ? viewText ("Nenhum plugin encontrado. Tente outro nome.")
                                                              : viewText ("Sua coleção começa aqui. Escaneie seus plugins."),
                          l.listArea.reduced (16), juce::Justification::centred, 3);
    }

    paintDetails (g);
    paintFooter (g);
}

void PluginListHolder::paintDetails (juce::Graphics& g)
{
    const auto& l = pageLayout;
    const bool compact = l.compact;
    const auto area = l.detailsArea;
    const auto muted = juce::Colour (0xffa3a1adu);

    g.setColour (juce::Colour (0xff1c1c23u));
    g.fillRoundedRectangle (area.toFloat(), 14.0f);
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // The outline is one pixel wide and centred on its path. Moving the path in by half a pixel
    // makes the straight edges fill whole pixels instead of blurring over two.
    g.drawRoundedRectangle ({ area.getX() + 0.5f, area.getY() + 0.5f, area.getWidth() - 1.0f, area.getHeight() - 1.0f }, 14.0f, 1.0f);

    const auto inner = area.reduced (compact ? 12 : 20);
    const int innerX = inner.getX(), innerW = inner.getWidth();
    // The rows come from the stored layout; an empty rectangle means that the row is left out, as
    // the tests for artwork, status and type line below rely on.
    const auto rows = BelvarionPluginPage::computeDetailsRows (l);
    g.setColour (muted);
    g.setFont (kernedBold (10.5f, 0.06f));
    const auto label = rows.label;
    g.drawText ("SELECIONADO", label, juce::Justification::centredLeft, true);

    // The index can be negative for no selection or lie past the end after the list has shrunk;
    // both show the hint, and the access below depends on this test.
    if (selectedItem < 0 || selectedItem >= (int) visibleItems.size())
    {
        g.setFont (juce::Font (14.0f));
        const int top = juce::jmax (label.getBottom(), inner.getY()) + 6;
        // The hint ends 36 pixels above the format chooser. With the top at 66 and the chooser at
        // 300 it is 300 - 36 - 66 = 198 high; a cramped panel gives zero, not a negative height.
        const juce::Rectangle<int> hint (innerX + 6, top, innerW - 12, juce::jmax (0, l.formatChooser.getY() - 36 - top));
        g.drawFittedText ("Selecione um plugin para ver os detalhes e abrir sua interface.", hint, juce::Justification::centred, 4);
        return;
    }

    const auto& item = visibleItems[(size_t) selectedItem];

    if (! rows.artwork.isEmpty())
        BelvarionArtwork::plugin (g, rows.artwork.toFloat(), item.displayName(), item.description.isInstrument);

    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (juce::Font (compact ? 16.5f : 22.0f, juce::Font::bold));
    g.drawFittedText (item.displayName(), rows.name, juce::Justification::centredLeft, 1);

    const auto makerFont = juce::Font (compact ? 11.5f : 13.0f);
    g.setColour (muted);
    g.setFont (makerFont);
    g.drawText (item.description.manufacturerName, rows.maker, juce::Justification::centredLeft, true);

    if (const auto status = rows.status; ! status.isEmpty())
    {
        const auto statusColour = juce::Colour (item.failed ? 0xffff1744u : 0xff3ddc84u);
        g.setColour (statusColour);
        g.fillEllipse ((float) status.getX(), status.getCentreY() - 3.0f, 6.0f, 6.0f);
        // A failure outranks use in the project, so a failed item that is also in use shows the
        // failure, in line with the red dot.
        g.drawText (item.failed ? viewText ("Requer verificação") : item.inUse ? juce::String ("Em uso no projeto")
                                                                                : juce::String ("Pronto para usar"),
                    status.withTrimmedLeft (15), juce::Justification::centredLeft, true);
    }

    g.setColour (juce::Colour (0xff22222bu));
    g.fillRect (rows.rule);

    const auto typeLine = rows.typeLine;

    // The hint below hangs from this row, so it disappears with it.
    if (typeLine.isEmpty())
        return;

    g.setColour (muted);
    g.setFont (juce::Font (12.0f));
    g.drawText (viewText (item.description.isInstrument ? "Instrumento virtual" : "Efeito de áudio") + viewText (" · ")
                    + item.formatName(), typeLine, juce::Justification::centredLeft, true);

    // The extra text appears only if more than 40 pixels lie between the type line and the
    // chooser.
    if (typeLine.getBottom() + 40 < l.formatChooser.getY())
    {
        const auto hint = item.failed ? juce::String ("Use o menu do card para verificar o plugin novamente.")
                        : item.usageText.isNotEmpty() ? "Em uso: " + item.usageText
                                                      : juce::String ("Escolha o formato e abra a interface do plugin.");
        // The text wraps to the panel's width without a limit on its lines, and the given y is the
        // baseline of the first one. A long list of uses can therefore grow past the gap, hence
        // the clip.
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (juce::Font (11.5f), hint, (float) innerX, (float) typeLine.getBottom() + 15.0f,
                                 (float) innerW, juce::Justification::left, 3.0f);
        // Restores the former clip at the end of this block; without it, later painting would stay
        // confined to the gap.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (innerX, typeLine.getBottom(), innerW, l.formatChooser.getY() - typeLine.getBottom());
        g.setColour (juce::Colour (0xff7d7b88u));
        glyphs.draw (g);
    }
}

juce::String PluginListHolder::footerText() const
{
    // During a batch the running status stands alone; the counts return when it ends.
    if (batchRunning)
        return statusText;

    // With 40 items and 55 known types this reads "40 produtos / 55 formatos instalados".
    const auto counts = juce::String ((int) allItems.size()) + " produtos / " + juce::String (knownPlugins.getNumTypes())
                        + " formatos instalados";

    // A scan that ends at once (nothing new in the folders) or is refused would otherwise leave no trace on screen.
    return lastBatchOutcome.isEmpty() ? counts : lastBatchOutcome + juce::String::fromUTF8 ("  ·  ") + counts;
}

void PluginListHolder::paintFooter (juce::Graphics& g)
{
    const auto footer = pageLayout.footerArea;
    g.setColour (juce::Colour (0xff0a0a0du));
    g.fillRect (footer);
    g.setColour (juce::Colour (0xff22222bu));
    g.fillRect (footer.getX(), footer.getY(), footer.getWidth(), 1);

    // The footer text is bounded by the close button's real position, so that button must have
    // been placed first. With the footer at 0 and the button at 600, the dot sits at 26 and the
    // text runs from 42 to 582.
    const int textRight = closeButton.getX() - 18;
    const int dotX = juce::jmin (footer.getX() + 26, textRight);
    g.setColour (juce::Colour (batchRunning ? 0xffff5a6eu : 0xff3ddc84u));
    g.fillEllipse ((float) dotX, footer.getCentreY() - 3.0f, 6.0f, 6.0f);

    const int textX = juce::jmin (dotX + 16, textRight);
    const auto text = footerText();
    g.setColour (juce::Colour (0xffa3a1adu));
    g.setFont (juce::Font (12.0f));
    g.drawText (text, textX, footer.getY(), juce::jmax (0, textRight - textX), footer.getHeight(), juce::Justification::centredLeft, true);

    if (batchRunning)
    {
        const auto bar = pageLayout.progressArea;
        g.setColour (juce::Colour (0xffd92b40u));
        // The clamp keeps the bar within its track even if the progress is reported below 0 or
        // above 1; half of a track 300 wide gives 150.
        g.fillRect (bar.withWidth ((int) std::lround (juce::jlimit (0.0, 1.0, scanProgress) * bar.getWidth())));
    }
}

//==============================================================================
bool PluginListHolder::keyPressed (const juce::KeyPress& key)
{
    // This comparison includes modifiers, so only a bare Escape closes the page, whereas the
    // arrows below are matched by key code alone.
    if (key == juce::KeyPress::escapeKey)
    {
        // triggerClick() posts the click instead of running it here, so this call returns before
        // the close action begins.
        closeButton.triggerClick();
        return true;
    }

    // Unhandled keys go on to the parent. This test also protects moveSelectionBy(), whose range
    // needs at least one row.
    if (pluginRows.isEmpty())
        return false;

    // Up and down move by a full row of the grid, so the column count is taken from the viewport's
    // present size. With 3 columns, down from card 4 selects card 7.
    const int columns = BelvarionPluginCards::cardGridFor (pluginViewport.getWidth(), pluginViewport.getHeight(),
                                                           pluginRows.size()).columns;
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey)  { moveSelectionBy (-1); return true; }
    if (code == juce::KeyPress::rightKey) { moveSelectionBy (1); return true; }
    if (code == juce::KeyPress::upKey)    { moveSelectionBy (-columns); return true; }
    if (code == juce::KeyPress::downKey)  { moveSelectionBy (columns); return true; }

    return false;
}

std::unique_ptr<juce::ComponentTraverser> PluginListHolder::createKeyboardFocusTraverser()
{
    // An unset callback falls back to the framework's own focus order.
    return keyTraverser ? keyTraverser() : juce::Component::createKeyboardFocusTraverser();
}

void PluginListHolder::moveSelectionBy (int step)
{
    // Steps past an end stop at the first or last card: with 3 columns, up from card 1 gives -2
    // and so selects card 0. Having nothing selected, at -1, a step right also lands on 0.
    const int index = juce::jlimit (0, pluginRows.size() - 1, selectedItem + step);
    selectedItem = index;
    refreshPluginRows();

    auto* row = pluginRows[index];
    row->grabKeyboardFocus();

    const auto bounds = row->getBounds();
    const int top = pluginViewport.getViewPositionY();
    const int visible = pluginViewport.getViewHeight();

    // Scrolls only as far as needed and not at all if the card is fully in view. With the view at
    // 200 and 300 high, a card from 480 to 560 moves it to 560 - 300 = 260.
    if (bounds.getY() < top)
        pluginViewport.setViewPosition (pluginViewport.getViewPositionX(), bounds.getY());
    else if (bounds.getBottom() > top + visible)
        pluginViewport.setViewPosition (pluginViewport.getViewPositionX(), bounds.getBottom() - visible);
}

//==============================================================================
juce::PopupMenu PluginListHolder::buildOptionsMenu()
{
    // The ids are the contract with showOptionsMenu(). None may be 0, which a popup menu reports
    // when it is dismissed.
    juce::PopupMenu menu;
    menu.addItem (1, "Limpar lista de plugins");
    menu.addItem (2, "Remover plugins selecionados");

    const int disabled = BelvarionPluginCollection::distinctDisabled (quarantine, listScanner.blacklistForReading()).size();
    // Also enabled at a count of zero if the problem list file exists, since that file may still
    // hold something to recheck.
    menu.addItem (3, "Revalidar desativados (" + juce::String (disabled) + ")", disabled > 0 || problemListFile.existsAsFile());
    menu.addSeparator();

    // The id carries the format's index in the manager, not its place in the menu: if only formats
    // 0 and 2 can scan, their ids are 100 and 102. Fixed entries must stay below 100.
    for (int i = 0; i < formatManager.getNumFormats(); ++i)
        if (auto* format = formatManager.getFormat (i); format != nullptr && format->canScanForPlugins())
            menu.addItem (100 + i, "Escanear " + format->getName());

    return menu;
}

void PluginListHolder::showOptionsMenu()
{
    if (! showMenu)
        return;

    // The choice arrives through this callback, which uses the page directly, so the page must
    // still exist when it is called. An id of 0 matches no branch.
    showMenu (buildOptionsMenu(), &settingsButton, [this] (int id)
    {
        if (id == 1)
        {
            knownPlugins.clear();
            // The cards mirror the known list, so they are rebuilt right after it is emptied.
            rebuildPluginRows();
        }
        else if (id == 2)
        {
            listScanner.removeSelectedPlugins();
        }
        else if (id == 3)
        {
            // The empty list names no particular file, unlike the call in showPluginMenu(), which
            // passes one.
            revalidateDisabledPlugins ({});
        }
        else if (id >= 100)
        {
            // Looks the format up again by index and does nothing if it is no longer there.
            if (auto* format = formatManager.getFormat (id - 100))
                scanSingleFormat (*format);
        }
    });
}

juce::PopupMenu PluginListHolder::buildPluginMenu (const PluginItem& item)
{
    juce::PopupMenu menu;

    if (item.failed)
    {
        // A failed item offers only this action, which is greyed out while a batch runs.
        menu.addItem (1, "Revalidar este plugin", ! batchRunning);
        return menu;
    }

    menu.addItem (2, item.favourite ? "Remover dos favoritos" : "Adicionar aos favoritos");
    menu.addItem (3, "Mostrar arquivo");
    menu.addSeparator();
    menu.addItem (4, viewText ("Desativar com segurança"), ! batchRunning);
    return menu;
}

void PluginListHolder::showPluginMenu (int index)
{
    if (index < 0 || index >= (int) visibleItems.size())
        return;

    // The actions work on this copy, so a rebuild before the choice does not change their target.
    const auto item = visibleItems[(size_t) index];
    // The card is selected before the menu opens, so the details panel shows the item the menu is
    // about, and it stays selected even if no menu can be shown.
    selectedItem = index;
    refreshPluginRows();

    if (! showMenu)
        return;

    showMenu (buildPluginMenu (item), nullptr, [this, item] (int id)
    {
        switch (id)
        {
            // The file is wrapped in a list of one, which limits the recheck to this plug-in. Only
            // the menu of a failed item contains this id.
            case 1: revalidateDisabledPlugins (juce::StringArray (item.failedFile)); break;
            case 2: toggleFavourite (item); break;
            case 3: revealSelectedPlugin(); break;
            case 4: disablePlugin (item); break;
            default: break;
        }
    });
}

void PluginListHolder::revealSelectedPlugin()
{
    if (selectedItem < 0 || selectedItem >= (int) visibleItems.size())
        return;

    const auto path = BelvarionPluginCollection::fileOf (visibleItems[(size_t) selectedItem]);

    // Some formats identify a plug-in by a string that is not a path. juce::File expects an
    // absolute path, so that is tested before a File is made from it.
    if (juce::File::isAbsolutePath (path) && juce::File (path).exists())
    {
        // With no callback set, an existing file leads to nothing at all, not to the message
        // below.
        if (revealFile)
            revealFile (juce::File (path));

        return;
    }

    if (showAlert)
        showAlert (juce::MessageBoxIconType::InfoIcon, "Local do plugin",
                   viewText ("Este formato usa um identificador do sistema e não possui um arquivo que possa ser "
                             "mostrado em uma pasta."));
}

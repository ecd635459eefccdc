// The effect browser of a dock and the channel-effects sheet.

#include "ui/console/fx/ChannelFxDock.h"

namespace
{
    // Each label's position is its filter value: 0 lets every kind through, and 1 to 5 are
    // compared with the numeric value of Kind in refreshList, so the order here has to follow that
    // enum. Accented letters are raw UTF-8 bytes and need fromUTF8 when used.
    const char* const browserChipTexts[6] { "Todos", "EQ", "Din\xc3\xa2mica", "Reverb", "Delay", "Modula\xc3\xa7\xc3\xa3o" };
}

ChannelFxDock::Browser::Browser (ChannelFxDock& d) : dock (d)
{
    searchBox.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff0d0d11u));
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff2b2b36u));
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffd92b40u).withAlpha (0.7f));
    searchBox.setColour (juce::TextEditor::textColourId, juce::Colour (0xfff5f3f4u));
    searchBox.setFont (juce::Font (15.0f));
    // The 40 pixel indent leaves room for the magnifier that paintOverChildren draws between x 14
    // and 30, and lines typed text up with the placeholder.
    searchBox.setIndents (40, 0);
    searchBox.onTextChange = [this] { refreshList(); };
    // While the editor has the focus it handles Escape itself, so closing is wired here as well as
    // in keyPressed.
    searchBox.onEscapeKey = [this] { setVisible (false); };
    addAndMakeVisible (searchBox);

    for (int i = 0; i < 6; ++i)
    {
        auto& chip = kindChips[(size_t) i];
        chip.setButtonText (juce::String::fromUTF8 (browserChipTexts[i]));
        chip.setClickingTogglesState (true);
        chip.setRadioGroupId (20215);
        chip.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff5a1420u));
        chip.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffff8a98u));
        chip.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff5f3f4u));
        chip.getProperties().set ("solmeaPlainText", true);
        // Chips refuse the focus so that the caret stays in the search box while the filter is
        // switched.
        chip.setWantsKeyboardFocus (false);
        chip.setMouseClickGrabsKeyboardFocus (false);
        chip.onClick = [this, i]
        {
            // Turning one chip on turns the rest of the radio group off, and those may report a
            // click too. Testing the state lets just the chip that ended up on set the filter.
            if (kindChips[(size_t) i].getToggleState())
            {
                filterKind = i;
                refreshList();
            }
        };
        addAndMakeVisible (chip);
    }

    // No notification is sent, so onClick does not run refreshList before the list has its model.
    kindChips[0].setToggleState (true, juce::dontSendNotification);

    list.setModel (this);
    list.setRowHeight (60);
    list.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    list.setOutlineThickness (0);
    addAndMakeVisible (list);

    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);
    setWantsKeyboardFocus (true);
}

ChannelFxDock::Browser::~Browser()
{
    // The list is a member and outlives this destructor body, so it is detached first and cannot
    // call back into a browser that is being torn down.
    list.setModel (nullptr);
}

bool ChannelFxDock::Browser::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        setVisible (false);
        return true;
    }

    return false;
}

// Rebuilds the visible rows from the current plugin list, search text and chip. Without an
// effectPlugins callback the result is simply empty, and paint then explains why.
void ChannelFxDock::Browser::refreshList()
{
    shown.clearQuick();

    if (dock.source.effectPlugins)
    {
        const auto query = searchBox.getText().trim();

        for (auto& d : dock.source.effectPlugins())
        {
            // One field containing the text is enough, whatever the case: " verb " is trimmed to
            // "verb" and finds a plugin named "Reverb". An empty query matches everything.
            const bool matches = query.isEmpty() || d.name.containsIgnoreCase (query) || d.manufacturerName.containsIgnoreCase (query)
                                 || d.category.containsIgnoreCase (query);

            if (matches && (filterKind <= 0 || (int) ChannelFxDock::kindOf (d) == filterKind))
                shown.add (d);
        }

        // Natural order compares digits as numbers, so "Comp 2" comes before "Comp 10". The stable
        // sort leaves plugins with equal names in the order the source gave them.
        std::stable_sort (shown.begin(), shown.end(), [] (const juce::PluginDescription& a, const juce::PluginDescription& b)
                          { return a.name.compareNatural (b.name, false) < 0; });
    }

    list.updateContent();
    list.repaint();
    // The hint under the list depends on whether shown is empty, so the browser itself is redrawn
    // along with the rows.
    repaint();
}

int ChannelFxDock::Browser::getNumRows()
{
    return shown.size();
}

// The list passes ownership of the old component in and takes ownership of the returned one. A Row
// is reused by giving it a new index; it reads its plugin from shown when painted or clicked, so
// no other data has to be copied.
juce::Component* ChannelFxDock::Browser::refreshComponentForRow (int row, bool, juce::Component* existing)
{
    if (auto* r = dynamic_cast<Row*> (existing))
    {
        r->row = row;
        r->repaint();
        return r;
    }

    // A component that is not reused has to be freed here. On the first call it is null, which
    // delete accepts.
    delete existing;
    auto* r = new Row (*this);
    r->row = row;
    return r;
}

void ChannelFxDock::Browser::addRow (int row)
{
    if (! juce::isPositiveAndBelow (row, shown.size()))
        return;

    // The identifier is copied before the browser hides and the load starts, so neither step
    // depends on the row index any more. Passing -1 asks the dock for its first free slot; if all
    // four are taken, nothing is loaded.
    const auto identifier = shown.getReference (row).createIdentifierString();
    setVisible (false);
    dock.addByIdentifier (identifier, -1);
}

// Builds the second text line of a row, such as "Maker · Reverb · já é o Efeito 2". The plugin
// format stands in for a missing manufacturer, and the last part appears only when a slot of the
// current channel holds an effect of the same name.
juce::String ChannelFxDock::Browser::detailsFor (const juce::PluginDescription& d) const
{
    juce::StringArray parts;
    parts.add (d.manufacturerName.isNotEmpty() ? d.manufacturerName : d.pluginFormatName);
    parts.add (ChannelFxDock::kindName (ChannelFxDock::kindOf (d)));
    const int channel = dock.currentChannel();

    if (channel >= 0)
        for (int i = 0; i < 4; ++i)
            if (dock.effectIn (channel, i).name == d.name)
            {
                parts.add (juce::String::fromUTF8 ("j\xc3\xa1 \xc3\xa9 o Efeito ") + juce::String (i + 1));
                break;
            }

    // Manufacturer and format can both be empty; dropping that part avoids a line that starts with
    // a separator.
    parts.removeEmptyStrings();
    return parts.joinIntoString (juce::String::fromUTF8 (" \xc2\xb7 "));
}

void ChannelFxDock::Browser::resized()
{
    const int W = getWidth(), H = getHeight();
    const int iw = std::max (W - 36, 0), ih = std::max (H - 32, 0);
    int y = 16;
    int rest = ih;
    // Hands out strips from the top and never more than is left, so a short browser squeezes its
    // lower parts to zero instead of giving negative heights.
    auto take = [&rest, &y] (int h) { const int t = juce::jlimit (0, rest, h); const int top = y; y += t; rest -= t; return std::pair<int, int> (top, t); };

    const auto titleRow = take (48);
    const int bw = std::min (iw, 96);
    titleArea = { 18, titleRow.first, iw - bw - std::min (iw - bw, 12), titleRow.second };
    const int closeH = std::min (ih, 40);
    // The button is always 96 wide. With room to spare it ends at the right margin; if the inner
    // width is smaller, (96 - bw) / 2 centres it over that width.
    closeButton.setBounds (18 + iw - bw - (96 - bw) / 2, titleRow.first + (titleRow.second - closeH) / 2, 96, closeH);

    take (12);
    const auto search = take (44);
    searchBox.setBounds (18, search.first, iw, search.second);
    take (10);
    const auto chips = take (36);
    int x = 18;
    const juce::Font chipFont (14.0f);

    for (auto& chip : kindChips)
    {
        const int wanted = juce::roundToInt (chipFont.getStringWidthFloat (chip.getButtonText())) + 28;
        // Chips that no longer fit are cut at the right margin: with the margin at 342, a chip at
        // x 300 that wants 90 gets 42, and those after it get 0.
        const int w = juce::jlimit (0, std::max (0, 18 + iw - x), wanted);
        chip.setBounds (x, chips.first, w, chips.second);
        x += w + 6;
    }

    take (10);
    // The hint is pinned to the bottom and the list gets the rest less a 4 pixel gap. At a height
    // of 500, y is 176 and rest 308, so the list covers 176 to 442 and the hint 446 to 484.
    hintArea = { 18, y + std::max (0, rest - 38), iw, std::min (rest, 38) };
    const int listH = std::max (0, rest - 38 - 4);
    list.setBounds (18, y, iw, listH);
}

void ChannelFxDock::Browser::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff14141au));
    g.fillRoundedRectangle (b.withTrimmedRight (1.0f).withTrimmedBottom (1.0f), 14.0f);
    g.setColour (juce::Colour (0xff2b2b36u));
    // Trimming one pixel and shifting by half puts the one pixel outline on pixel centres, inside
    // the bounds.
    g.drawRoundedRectangle (b.withTrimmedRight (1.0f).withTrimmedBottom (1.0f).translated (0.5f, 0.5f), 14.0f, 1.0f);

    const int th = titleArea.getHeight();
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xfff5f3f4u));
    g.drawText ("Adicionar efeito", titleArea.withHeight (th - th / 2), juce::Justification::bottomLeft, true);

    const int channel = dock.currentChannel();
    juce::String subtitle;

    if (channel >= 0)
    {
        const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
        subtitle = "Canal " + juce::String (channel + 1);
        const auto name = dock.source.channelName ? dock.source.channelName (channel) : juce::String();

        if (name.isNotEmpty())
            subtitle << dot << name;

        subtitle << dot;
        // addSlot comes from the dock's last layoutParts. When it is -1 every slot is taken, and
        // the text points to dragging onto an effect to replace it.
        subtitle << (dock.addSlot >= 0 ? "entra como Efeito " + juce::String (dock.addSlot + 1)
                                       : juce::String::fromUTF8 ("as 4 vagas est\xc3\xa3o ocupadas: arraste em cima de um efeito para trocar"));
    }

    g.setFont (juce::Font (13.5f));
    g.setColour (juce::Colour (0xffa3a1adu));
    g.drawFittedText (subtitle, titleArea.getX(), titleArea.getY() + th / 2 + 3, titleArea.getWidth(), th - th / 2 - 3,
                      juce::Justification::topLeft, 1, 0.8f);

    juce::String hint;

    // An empty list has two causes with different advice: plugins exist but the search or chip
    // excludes them, or there are no effect plugins at all.
    if (shown.isEmpty())
        hint = dock.source.effectPlugins && ! dock.source.effectPlugins().isEmpty()
                   ? juce::String ("Nenhum plugin com esse nome ou tipo.")
                   : juce::String ("Nenhum plugin de efeito: procure em Plugins, no trilho.");
    else
        hint = juce::String::fromUTF8 ("Adicionar p\xc3\xb5" "e o efeito no fim. Para escolher a posi\xc3\xa7\xc3\xa3o, segure os pontinhos e arraste at\xc3\xa9 a faixa de efeitos.");

    g.setFont (juce::Font (12.5f));
    g.drawFittedText (hint, hintArea, juce::Justification::centredLeft, 2, 0.85f);
}

// The search box is a child and would cover anything drawn in paint, so the magnifier and the
// placeholder are drawn after the children.
void ChannelFxDock::Browser::paintOverChildren (juce::Graphics& g)
{
    const auto e = searchBox.getBounds().toFloat();
    g.setColour (juce::Colour (0xffa3a1adu));
    g.drawEllipse (e.getX() + 14.0f, e.getCentreY() - 8.0f, 12.0f, 12.0f, 1.6f);
    g.drawLine (e.getX() + 25.0f, e.getCentreY() + 3.0f, e.getX() + 30.0f, e.getCentreY() + 8.0f, 1.8f);

    if (searchBox.getText().isEmpty())
    {
        g.setFont (juce::Font (15.0f));
        g.setColour (juce::Colour (0xff7d7b88u));
        g.drawText ("Buscar plugin", searchBox.getBounds().withTrimmedLeft (40), juce::Justification::centredLeft, true);
    }
}

//==============================================================================
ChannelFxDock::Browser::Row::Row (Browser& o) : owner (o)
{
    addButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1c1c24u));
    addButton.setMouseClickGrabsKeyboardFocus (false);
    // The index is read at click time, so a reused row adds the plugin it shows now.
    addButton.onClick = [this] { owner.addRow (row); };
    addAndMakeVisible (addButton);
}

void ChannelFxDock::Browser::Row::resized()
{
    const int W = getWidth(), H = getHeight();
    // The right 124 pixels belong to the button, with 12 of margin on each side: a 500 wide row
    // puts it at 388 to 488.
    addButton.setBounds (W - std::min (W, 124) + 12, 10, std::max (0, std::min (W, 124) - 24), std::max (0, H - 20));
}

void ChannelFxDock::Browser::Row::mouseDown (const juce::MouseEvent& e)
{
    // Only a press on the strip around the dots can begin a drag. The strip is wider than the dots
    // themselves, and mouseUp uses the same limits.
    dragArmed = e.x >= 4 && e.x <= 37;
}

void ChannelFxDock::Browser::Row::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragArmed || e.getDistanceFromDragStart() <= 4 || ! juce::isPositiveAndBelow (row, owner.shown.size()))
        return;

    // Disarmed before starting, because further drag events arrive during the same gesture and
    // would start it again.
    dragArmed = false;

    if (auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this))
        container->startDragging (juce::String (ChannelFxDock::dragPrefix) + owner.shown.getReference (row).createIdentifierString(),
                                  this, juce::ScaledImage(), true);
}

void ChannelFxDock::Browser::Row::mouseUp (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() || ! juce::isPositiveAndBelow (row, owner.shown.size()))
        return;

    // A plain click on the handle does nothing; elsewhere on the row it adds the plugin just as
    // the button does.
    if (e.x >= 4 && e.x <= 37)
        return;

    owner.addRow (row);
}

void ChannelFxDock::Browser::Row::paint (juce::Graphics& g)
{
    // The list may hold row components past the last entry, and shown can shrink under an old
    // index; such rows stay blank.
    if (! juce::isPositiveAndBelow (row, owner.shown.size()))
        return;

    const auto& d = owner.shown.getReference (row);
    const int W = getWidth(), H = getHeight();
    g.setColour (isMouseOver (true) ? juce::Colour (0xff23232cu) : juce::Colour (0xff1c1c24u));
    g.fillRoundedRectangle (0.0f, 3.0f, (float) W, (float) H - 6.0f, 10.0f);

    g.setColour (juce::Colour (0xff7d7b88u));

    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            g.fillEllipse ((float) (16 + 7 * c) - 1.6f, (float) H / 2.0f - 8.5f + 7.0f * (float) r, 3.2f, 3.2f);

    const int bx = addButton.getX();
    const int x = std::min (bx - 10, 42);
    // Text runs from x 42, past the dots, to 10 pixels before the button. A 60 high row gives hh
    // 42: the name takes 9 to 30 and the details 32 to 51.
    const int width = std::max (bx - 10 - 42, 0);
    const int hh = std::max (H - 18, 0);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xfff5f3f4u));
    g.drawFittedText (d.name, x, 9, width, hh / 2, juce::Justification::bottomLeft, 1, 0.85f);
    g.setFont (juce::Font (12.5f));
    g.setColour (juce::Colour (0xffa3a1adu));
    g.drawFittedText (owner.detailsFor (d), x, hh / 2 + 11, width, hh - hh / 2 - 2, juce::Justification::topLeft, 1, 0.85f);
}

//==============================================================================
ChannelFxSheet::ChannelFxSheet (const ChannelFxDock::Source& source)
{
    dock.source = source;
    // Both source and stacked have to be set before layoutParts, which chooses the card layout
    // from one and finds the free slot through the other.
    dock.stacked = true;
    dock.layoutParts();
    addAndMakeVisible (dock);
    doneButton.setButtonText ("Concluir");
    doneButton.onClick = [this]
    {
        if (onClose)
            onClose();
    };
    addAndMakeVisible (doneButton);
    setWantsKeyboardFocus (true);
}

void ChannelFxSheet::resized()
{
    const int x0 = 0, y0 = 0, W = getWidth(), H = getHeight();
    const int pw = std::min (W, 644), ph = std::min (H, 436);
    // The panel sits centred at the bottom edge, at most 620 by 420. In an 800 by 600 sheet it
    // starts at (90, 172) and ends 8 pixels above the bottom.
    panelArea = { x0 + (W - (pw - 24)) / 2, y0 + H - ph + 8, pw - 24, ph - 16 };
    const int ix = panelArea.getX() + 16, ty = y0 + H - ph + 20;
    const int iw = std::max (pw - 56, 0), ih = std::max (ph - 40, 0);
    const int hh = std::min (ih, 48);
    const int bw = std::min (iw, 112);
    const int buttonH = std::min (ih, 44);
    doneButton.setBounds (ix + iw - (bw + (112 - bw) / 2), ty + (hh - buttonH) / 2, 112, buttonH);
    titleArea = { ix, ty, iw - bw - std::min (iw - bw, 10), hh };
    // Gap, hint and dock are taken in turn from the height that remains, each capped by it. With
    // ph 436 this leaves 348, then 338, then 316, and the dock gets 310.
    const int r = ih - hh;
    const int g1 = std::min (r, 10);
    const int r2 = r - g1;
    const int hintH = std::min (r2, 22);
    hintArea = { ix, ty + hh + g1 + (r2 - hintH), iw, hintH };
    const int d = r2 - hintH;
    dock.setBounds (ix, ty + hh + g1, iw, d - std::min (d, 6));
}

void ChannelFxSheet::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.62f));
    const auto p = panelArea.toFloat();
    g.setColour (juce::Colour (0xff14141au));
    g.fillRoundedRectangle (p, 16.0f);
    g.setColour (juce::Colour (0xff2b2b36u));
    g.drawRoundedRectangle (p.withTrimmedRight (1.0f).withTrimmedBottom (1.0f).translated (0.5f, 0.5f), 16.0f, 1.0f);

    const int channel = dock.currentChannel();
    const int th = titleArea.getHeight();
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xfff5f3f4u));
    g.drawText (channel < 0 ? juce::String ("Efeitos do canal") : "Efeitos do canal " + juce::String (channel + 1),
                titleArea.withHeight (th - th / 2), juce::Justification::bottomLeft, true);

    const auto name = channel >= 0 && dock.source.channelName ? dock.source.channelName (channel) : juce::String();
    const auto subtitle = (name.isNotEmpty() ? name + juce::String::fromUTF8 (" \xc2\xb7 ") : juce::String())
                          + juce::String::fromUTF8 ("at\xc3\xa9 4 efeitos, um depois do outro");
    g.setFont (juce::Font (13.0f));
    g.setColour (juce::Colour (0xffa3a1adu));
    g.drawFittedText (subtitle, titleArea.getX(), titleArea.getY() + th / 2 + 2, titleArea.getWidth(), th - th / 2 - 2,
                      juce::Justification::topLeft, 1, 0.85f);
    g.drawFittedText (juce::String::fromUTF8 ("Toque no nome para abrir o plugin \xc2\xb7 \xe2\x8b\xaf para desligar ou tirar"), hintArea,
                      juce::Justification::centred, 1, 0.85f);
}

void ChannelFxSheet::mouseUp (const juce::MouseEvent& e)
{
    // A click on the dimmed area closes the sheet. A drag that ends there does not count, nor does
    // a click inside the panel.
    if (! e.mouseWasDraggedSinceMouseDown() && ! panelArea.contains (e.getPosition()) && onClose)
        onClose();
}

bool ChannelFxSheet::keyPressed (const juce::KeyPress& key)
{
    // Escape is consumed only when there is a close callback; otherwise the key passes on.
    if (key == juce::KeyPress::escapeKey && onClose)
    {
        onClose();
        return true;
    }

    return false;
}

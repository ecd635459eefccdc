/*
 * Shows the organ's presets as a searchable, filterable grid of cards. `refresh` copies each
 * summary into the card of the same index, marks the one the snapshot names as current and ends in
 * `applyFilter`. That hides the cards the search text and category reject, then calls `resized` to
 * lay out the remaining ones without holes. Typing or choosing a category enters the same path at
 * `applyFilter`, so the filter outlives a refresh. `presets` and `presetCards` are parallel lists:
 * index i must mean the same preset in both.
 */
#include "ui/organeditor/SolmeaOrganPresetsPage.h"

namespace belvarion::organ
{

using PresetTokens = SolmeaOrganDesignTokens;

PresetButton::PresetButton() : juce::Button ("Preset")
{
    setClickingTogglesState (false);
    // Lets a card take keyboard focus, which the ring at the end of `paintButton` depends on.
    setWantsKeyboardFocus (true);
}

void PresetButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool current = getToggleState();
    const auto r = getLocalBounds().toFloat().reduced (1.0f);

    // The current preset's fill wins over the hover fill, so hovering does not change the fill of
    // the marked card; pressing brightens whichever was chosen.
    auto fill = current ? PresetTokens::control : (highlighted ? PresetTokens::raised.brighter (0.08f) : PresetTokens::panel);

    if (down)
        fill = fill.brighter (0.12f);

    g.setColour (fill);
    g.fillRoundedRectangle (r, 10.0f);
    g.setColour (PresetTokens::outline.withAlpha (0.86f));
    g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);

    if (current)
    {
        g.setColour (PresetTokens::accent);
        g.fillRoundedRectangle (r.withWidth (4.0f), 10.0f);
        g.drawRoundedRectangle (r, 10.0f, 1.5f);
    }

    const int w = getWidth(), h = getHeight();
    // Three text bands share the height left after 9 pixels of margin above and below, each taking
    // what the one before leaves. A card 86 high has 68: category 16, name 24, tags 28. One 40
    // high has 22: category 16, name 6, tags 0, so no band gets a negative height.
    const int left = 14, width = juce::jmax (w - 28, 0), top = 9, available = juce::jmax (h - 18, 0);
    const int c = juce::jmin (16, available);
    const juce::Rectangle<int> categoryBand (left, top, width, c);

    g.setFont (PresetTokens::stageLabelFont (9.0f));
    g.setColour (PresetTokens::gold);
    g.drawText (summary.category.toUpperCase(), categoryBand, juce::Justification::centredLeft, true);

    if (summary.favourite)
    {
        g.setColour (PresetTokens::pickup);
        g.drawText ("*", categoryBand, juce::Justification::centredRight, true);
    }

    const int n = juce::jmin (24, available - c);
    g.setColour (PresetTokens::textPrimary);
    g.setFont (PresetTokens::valueFont (14.0f));
    g.drawFittedText (summary.name, { left, top + c, width, n }, juce::Justification::centredLeft, 1);

    g.setColour (PresetTokens::textMuted);
    g.setFont (PresetTokens::bodyFont (10.0f));
    g.drawFittedText (summary.tags, { left, top + c + n, width, juce::jmax (0, available - c - n) },
                      juce::Justification::centredLeft, 1);

    // Drawn last so the ring stays visible over the accent outline of the current card. The false
    // asks about the card itself, not its children.
    if (hasKeyboardFocus (false))
    {
        g.setColour (PresetTokens::focus);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.5f), 10.0f, 2.0f);
    }
}

//==============================================================================================================
PresetsEditingPage::PresetsEditingPage (SolmeaOrganParameterSink& s)
    : EditingPageBase (juce::String::fromUTF8 ("Memória de performance"), "Presets",
                       "Encontre e troque sons sem cortar notas sustentadas ou caudas."),
      sink (s)
{
    searchField.setMultiLine (false);
    searchField.setTitle ("Search presets");
    searchField.setDescription ("Search by preset name, category or tags");
    searchField.setTooltip ("Search presets");
    searchField.setTextToShowWhenEmpty ("Buscar preset, tag ou categoria", PresetTokens::textFaint);
    searchField.onTextChange = [this] { applyFilter(); };
    addAndMakeVisible (searchField);

    categoryBox.setTitle ("Preset category");
    categoryBox.setDescription ("Filter preset category");
    categoryBox.setTooltip ("Preset category filter");
    // Item ids start at 1 because a ComboBox uses 0 for "nothing selected".
    int id = 1;

    // `applyFilter` passes the chosen item's text, not its id, to `matches`. "All" and
    // "Favourites" must therefore stay spelled as they are there, and the other items must equal a
    // preset's category apart from case.
    for (auto* item : { "All", "Classic", "Gospel", "Vavazoz", "Pipe", "Transistor", "Favourites" })
        categoryBox.addItem (item, id++);

    categoryBox.setSelectedId (1, juce::sendNotificationAsync);
    categoryBox.onChange = [this] { applyFilter(); };
    addAndMakeVisible (categoryBox);
}

PresetsEditingPage::~PresetsEditingPage()
{
    // Last card first, as they were built.
    while (! presetCards.empty())
        presetCards.pop_back();
}

// The index counts hidden cards too and gives null when out of range. The page owns the card, and
// the pointer dies when `refresh` rebuilds the list.
PresetButton* PresetsEditingPage::getCard (int index) const
{
    return index >= 0 && index < (int) presetCards.size() ? presetCards[(size_t) index].get() : nullptr;
}

void PresetsEditingPage::refresh (const SolmeaOrganUiSnapshot& snapshot, std::vector<SolmeaOrganPresetSummary> summaries)
{
    if (presetCards.size() != summaries.size())
    {
        while (! presetCards.empty())
            presetCards.pop_back();

        for (size_t i = 0; i < summaries.size(); ++i)
        {
            // The raw pointer captured below stays valid after the move into the vector, since
            // moving a unique_ptr leaves the card where it is. The click handler belongs to the
            // card, so it cannot outlive it.
            auto card = std::make_unique<PresetButton>();
            auto* shown = card.get();
            // The card asks for the preset it shows at the moment of the click.
            card->onClick = [this, shown] { sink.selectPreset (shown->summary.id); };
            addAndMakeVisible (*card);
            presetCards.push_back (std::move (card));
        }
    }

    // From here both lists have equal length, which the unchecked `presets[i]` in the loop below
    // relies on.
    presets = std::move (summaries);
    currentPresetId = snapshot.presetId;

    for (size_t i = 0; i < presetCards.size(); ++i)
    {
        auto& card = *presetCards[i];
        const auto& p = presets[i];
        card.summary = p;
        card.setTitle ("Preset " + p.name);
        card.setDescription (p.category + ". " + p.tags);
        card.setTooltip ("Load " + p.name + " with seamless switching");
        // Writing `summary` is a plain assignment that the button does not notice, so the repaint
        // has to be asked for.
        card.repaint();
        // Without notification, so marking the current preset is not taken for a click that would
        // load it again.
        card.setToggleState (p.id == currentPresetId, juce::dontSendNotification);
    }

    applyFilter();
}

bool PresetsEditingPage::matches (const SolmeaOrganPresetSummary& p, const juce::String& query, const juce::String& category)
{
    // The three fields are joined with spaces, so one query can span them: "soft vava" finds a
    // preset named "Soft Vavazoz". Only the haystack is lower-cased here; a query with capitals
    // would never match.
    const auto haystack = (p.name + " " + p.category + " " + p.tags).toLowerCase();
    const bool textMatches = query.isEmpty() || haystack.contains (query);
    // An empty category passes everything, like "All". "Favourites" tests the flag rather than the
    // preset's category.
    const bool categoryMatches = category.isEmpty() || category == "All" || (category == "Favourites" && p.favourite)
                                 || category.equalsIgnoreCase (p.category);
    return textMatches && categoryMatches;
}

void PresetsEditingPage::applyFilter()
{
    const auto query = searchField.getText().trim().toLowerCase();
    const auto category = categoryBox.getText();

    for (size_t i = 0; i < presetCards.size() && i < presets.size(); ++i)
        presetCards[i]->setVisible (matches (presets[i], query, category));

    // Visibility alone moves nothing; the layout must run again so the visible cards close up.
    resized();
}

void PresetsEditingPage::resized()
{
    const auto body = bodyBounds();
    const int x = body.getX(), y = body.getY(), w = body.getWidth(), h = body.getHeight();
    // The breakpoints here and for the columns test the page's full width, while the sizes come
    // from the body inside it.
    const bool narrow = getWidth() < 500;
    const int toolbar = juce::jmin (h, narrow ? 100 : 50);

    if (narrow)
    {
        // Stacked, a toolbar of 100 splits into 46 for the search, a gap of 6 and 48 for the
        // category.
        const int s = juce::jmin (toolbar, 46);
        searchField.setBounds (x, y, w, s);
        const int gap = juce::jmin (toolbar - s, 6);
        categoryBox.setBounds (x, y + s + gap, w, toolbar - s - gap);
    }
    else
    {
        // Side by side, the search takes two thirds: a body 600 wide gives 400, a gap of 9 and
        // 191.
        const int sw = juce::jmin (w, 2 * w / 3);
        searchField.setBounds (x, y, sw, toolbar);
        const int gap = juce::jmin (w - sw, 9);
        categoryBox.setBounds (x + sw + gap, y, w - sw - gap, toolbar);
    }

    const int top = y + toolbar + juce::jmin (h - toolbar, 9);
    const int columns = getWidth() >= 620 ? 2 : 1;
    int visible = 0;

    for (auto& card : presetCards)
        visible += card->isVisible() ? 1 : 0;

    // Rounds up, so 7 visible cards in 2 columns need 4 rows. At least 1, because the height below
    // divides by it.
    const int rows = juce::jmax (1, (visible + columns - 1) / columns);
    const int cardWidth = juce::jmax (1, (w - 9 * (columns - 1)) / columns);
    // Each row is charged one gap of 9, the first being the gap under the toolbar. With h 500,
    // toolbar 50 and 4 rows: (450 - 36) / 4 = 103. A card is never lower than 86.
    const int cardHeight = juce::jmax (86, (juce::jmax (h - toolbar, 9) - 9 * rows) / rows);
    int k = 0;

    for (auto& card : presetCards)
    {
        if (! card->isVisible())
            continue;

        const int column = k % columns, row = k / columns;
        // The last column takes the rest, so the division loses no pixel at the right edge: 700
        // wide gives 345 and 346.
        const int width = column == columns - 1 ? w - column * (cardWidth + 9) : cardWidth;
        card->setBounds (x + column * (cardWidth + 9), top + row * (cardHeight + 9), width, cardHeight);
        ++k;
    }
}

} // namespace belvarion::organ

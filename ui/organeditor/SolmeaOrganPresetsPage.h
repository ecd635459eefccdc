#pragma once

#include "ui/organeditor/SolmeaOrganEditingPage.h"

namespace belvarion::organ
{

/** One preset as a card: category, favourite mark, name and tags. Its toggle state marks the preset the organ
    plays, set only by the page's refresh; a click never toggles it. */
class PresetButton : public juce::Button
{
public:
    PresetButton();

    SolmeaOrganPresetSummary summary;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

/** The PRESETS page: a search field and a category filter over a grid of cards, one per preset the sink offers.
    A click asks the sink to load the preset; the highlight follows the snapshot's current preset, never the click.
    Cards are rebuilt only when the number of presets changes. */
class PresetsEditingPage : public EditingPageBase
{
public:
    explicit PresetsEditingPage (SolmeaOrganParameterSink& sink);
    ~PresetsEditingPage() override;

    void refresh (const SolmeaOrganUiSnapshot&, std::vector<SolmeaOrganPresetSummary> summaries);
    void applyFilter();
    void resized() override;

    juce::TextEditor& getSearchField() noexcept { return searchField; }
    juce::ComboBox& getCategoryBox() noexcept { return categoryBox; }
    int getNumCards() const noexcept { return (int) presetCards.size(); }
    PresetButton* getCard (int index) const;
    const juce::String& getCurrentPresetId() const noexcept { return currentPresetId; }

    /** Whether a preset passes a query (trimmed, lower-cased by the caller) and a category filter text. */
    static bool matches (const SolmeaOrganPresetSummary&, const juce::String& lowerQuery, const juce::String& category);

private:
    SolmeaOrganParameterSink& sink;
    juce::TextEditor searchField;
    juce::ComboBox categoryBox;
    std::vector<SolmeaOrganPresetSummary> presets;
    std::vector<std::unique_ptr<PresetButton>> presetCards;
    juce::String currentPresetId;
};

} // namespace belvarion::organ

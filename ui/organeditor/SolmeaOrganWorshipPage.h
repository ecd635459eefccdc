#pragma once

#include "ui/organeditor/SolmeaOrganEditingPage.h"
#include "ui/organeditor/SolmeaOrganVisualisers.h"

namespace belvarion::organ
{

/** One gesture for the worship layers: the intensity slider with its picture, and the automatic mix switch, which
    shows what the organ runs, as the refresh reports it. */
class WorshipMacroCard : public juce::Component
{
public:
    explicit WorshipMacroCard (SolmeaOrganParameterSink& sink);

    void showSnapshot (const SolmeaOrganUiSnapshot&);
    void resized() override;

    SolmeaOrganPanel& getPanel() noexcept { return panel; }
    SolmeaOrganParameterSlider& getIntensitySlider() noexcept { return intensitySlider; }
    SolmeaOrganWorshipLayers& getLayers() noexcept { return layers; }
    juce::TextButton& getAutoMixButton() noexcept { return autoMixButton; }

private:
    SolmeaOrganParameterSink& sink;
    SolmeaOrganPanel panel;
    SolmeaOrganParameterSlider intensitySlider;
    SolmeaOrganWorshipLayers layers;
    juce::TextButton autoMixButton;
};

/** The WORSHIP page: the macro card and the worship layers' own knobs. */
class WorshipEditingPage : public EditingPageBase
{
public:
    explicit WorshipEditingPage (SolmeaOrganParameterSink& sink);

    void showSnapshot (const SolmeaOrganUiSnapshot&) override;
    void resized() override;

    WorshipMacroCard& getMacroCard() noexcept { return macroCard; }
    ParameterGroup& getLayerGroup() noexcept { return layerGroup; }

private:
    WorshipMacroCard macroCard;
    ParameterGroup layerGroup;
};

} // namespace belvarion::organ

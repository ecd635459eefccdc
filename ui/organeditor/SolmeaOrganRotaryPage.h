#pragma once

#include "ui/organeditor/SolmeaOrganEditingPage.h"
#include "ui/organeditor/SolmeaOrganVisualisers.h"

namespace belvarion::organ
{

/** The rotary cabinet's picture over its four speed choices. */
class RotaryStage : public juce::Component
{
public:
    explicit RotaryStage (SolmeaOrganParameterSink& sink);

    void showSnapshot (const SolmeaOrganUiSnapshot&);
    void resized() override;

    SolmeaOrganPanel& getPanel() noexcept { return panel; }
    SolmeaOrganRotaryVisualizer& getVisualizer() noexcept { return visualizer; }
    SolmeaOrganSegmentedControl& getSpeedControl() noexcept { return speedControl; }

private:
    SolmeaOrganParameterSink& sink;
    SolmeaOrganPanel panel;
    SolmeaOrganRotaryVisualizer visualizer;
    SolmeaOrganSegmentedControl speedControl;
};

/** The ROTARY page: the stage, and the cabinet's levels, motors, microphones and room as knobs. */
class RotaryEditingPage : public EditingPageBase
{
public:
    explicit RotaryEditingPage (SolmeaOrganParameterSink& sink);

    void showSnapshot (const SolmeaOrganUiSnapshot&) override;
    void resized() override;

    RotaryStage& getStage() noexcept { return stage; }
    ParameterGroup& getAdvancedGroup() noexcept { return advancedGroup; }

private:
    RotaryStage stage;
    ParameterGroup advancedGroup;
};

} // namespace belvarion::organ

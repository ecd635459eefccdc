#pragma once

#include "ui/organeditor/SolmeaOrganControls.h"
#include "ui/organeditor/SolmeaOrganParameterSink.h"
#include "ui/organeditor/SolmeaOrganVisualisers.h"

namespace belvarion::organ
{

/** One performance card of the LIVE page. A gesture makes one sink call at once; what the card shows comes only
    from `showSnapshot`, which sets every control without notification so a refresh never echoes into the sink. */
class LivePerformanceCard : public juce::Component
{
public:
    enum Kind { percussion = 0, chorusVibrato, drive, rotary, expression, worshipBlend, reverb };

    LivePerformanceCard (int kind, SolmeaOrganParameterSink& sink);
    ~LivePerformanceCard() override;

    void showSnapshot (const SolmeaOrganUiSnapshot& snapshot);
    void resized() override;

    int getKind() const noexcept { return kind; }
    SolmeaOrganPanel& getPanel() noexcept { return panel; }
    juce::TextButton* getPercussionButton() const noexcept { return percussionButton.get(); }
    SolmeaOrganSegmentedControl* getSegmentedControl() const noexcept { return segmentedControl.get(); }
    SolmeaOrganParameterSlider* getParameterSlider() const noexcept { return parameterSlider.get(); }
    SolmeaOrganWorshipLayers* getWorshipLayers() const noexcept { return worshipLayers.get(); }

    static juce::String titleFor (int kind);
    /** The chorus mode each LIVE option stands for: OFF, V1, C2, C3. */
    static int chorusModeForOption (int option) noexcept;
    static int chorusOptionForMode (int mode) noexcept;
    /** The height a linear slider's value box needs (its text box is 22 high). */
    static constexpr int sliderValueBoxHeight = 22;

private:
    void createControls();
    void createSlider (const juce::String& label, SolmeaOrganParameter parameter,
                       SolmeaOrganParameterSlider::Presentation presentation);

    int kind = 0;
    SolmeaOrganParameterSink& sink;
    SolmeaOrganPanel panel;
    std::unique_ptr<juce::TextButton> percussionButton;
    std::unique_ptr<SolmeaOrganSegmentedControl> segmentedControl;
    std::unique_ptr<SolmeaOrganParameterSlider> parameterSlider;
    std::unique_ptr<SolmeaOrganWorshipLayers> worshipLayers;
    SolmeaOrganParameter sliderParameter = SolmeaOrganParameter::count;
};

} // namespace belvarion::organ

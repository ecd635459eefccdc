#pragma once

#include "ui/organeditor/SolmeaOrganEditingPage.h"

namespace belvarion::organ
{

/** The DRAWBARS page: the upper manual's nine drawbars, the percussion switch and harmonic, and the seven scanner
    settings. The percussion button asks the sink and shows the answer only after the next refresh. */
class DrawbarsEditingPage : public EditingPageBase
{
public:
    explicit DrawbarsEditingPage (SolmeaOrganParameterSink& sink);

    void showSnapshot (const SolmeaOrganUiSnapshot&) override;
    void resized() override;

    SolmeaOrganPanel& getDrawbarPanel() noexcept { return drawbarPanel; }
    SolmeaOrganDrawbarBank& getDrawbarBank() noexcept { return drawbarBank; }
    SolmeaOrganPanel& getPercussionPanel() noexcept { return percussionPanel; }
    SolmeaOrganPanel& getChorusPanel() noexcept { return chorusPanel; }
    juce::TextButton& getPercussionButton() noexcept { return percussionButton; }
    SolmeaOrganSegmentedControl& getHarmonicControl() noexcept { return harmonicControl; }
    SolmeaOrganSegmentedControl& getScannerControl() noexcept { return scannerControl; }

private:
    SolmeaOrganParameterSink& sink;
    SolmeaOrganPanel drawbarPanel;
    SolmeaOrganDrawbarBank drawbarBank;
    SolmeaOrganPanel percussionPanel;
    SolmeaOrganPanel chorusPanel;
    juce::TextButton percussionButton;
    SolmeaOrganSegmentedControl harmonicControl;
    SolmeaOrganSegmentedControl scannerControl;
};

} // namespace belvarion::organ

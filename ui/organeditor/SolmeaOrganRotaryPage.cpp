/*
 * Lays out the rotary cabinet page and joins its controls to the sink. A speed choice goes out
 * through `setRotaryMode`; the picture does not change at that moment but when `showSnapshot` next
 * brings the mode back. The page hands each snapshot to both the stage and the knob group, and
 * gives the same sink to both.
 */
#include "ui/organeditor/SolmeaOrganRotaryPage.h"

namespace belvarion::organ
{

RotaryStage::RotaryStage (SolmeaOrganParameterSink& s)
    : sink (s),
      panel ("ROTARY CABINET", "PERFORMANCE", false),
      speedControl ("Rotary speed", { "STOP", "SLOW", "FAST", "BRAKE" })
{
    addAndMakeVisible (panel);
    addAndMakeVisible (visualizer);
    addAndMakeVisible (speedControl);

    // Anything but slow, fast and brake asks for stop.
    speedControl.onSelectionChanged = [this] (int i)
    {
        // The option index is cast straight to the mode, so the labels above must keep the order
        // of the enum's values 0 to 3.
        sink.setRotaryMode (i >= 1 && i <= 3 ? static_cast<SolmeaOrganRotaryMode> (i) : SolmeaOrganRotaryMode::stop);
    };
}

void RotaryStage::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    const int mode = static_cast<int> (s.rotaryMode);
    // Without notification, since the callback would otherwise send the shown mode back to the
    // sink. A mode outside 1 to 3 selects STOP.
    speedControl.setSelectedIndex (mode >= 1 && mode <= 3 ? mode : 0, juce::dontSendNotification);
    visualizer.setMode (s.rotaryMode);
    visualizer.setBalance (s.parameter (SolmeaOrganParameter::hornLevel), s.parameter (SolmeaOrganParameter::drumLevel));
}

void RotaryStage::resized()
{
    panel.setBounds (getLocalBounds());
    const auto c = panel.getContentBounds();
    // The speed buttons take a quarter of the height, at most 60. With 300 they get 60, the gap 8
    // and the picture 232; with 160 they get 40 and the picture 112.
    const int s = juce::jmin (c.getHeight() / 4, 60, c.getHeight());
    speedControl.setBounds (c.getX(), c.getBottom() - s, c.getWidth(), s);
    const int above = c.getHeight() - s;
    visualizer.setBounds (c.getX(), c.getY(), c.getWidth(), above - juce::jmin (above, 8));
}

//==============================================================================================================
RotaryEditingPage::RotaryEditingPage (SolmeaOrganParameterSink& sink)
    : EditingPageBase ("Motor de movimento", "Rotary",
                       juce::String::fromUTF8 ("Velocidades de performance com controles físicos da caixa.")),
      stage (sink),
      advancedGroup (sink, "CABINET, MOTORS & MICS", "ADVANCED",
                     { { "HORN", SolmeaOrganParameter::hornLevel },
                       { "DRUM", SolmeaOrganParameter::drumLevel },
                       { "ACCEL", SolmeaOrganParameter::acceleration },
                       { "DECEL", SolmeaOrganParameter::deceleration },
                       { "DISTANCE", SolmeaOrganParameter::micDistance },
                       { "ANGLE", SolmeaOrganParameter::micAngle },
                       { "WIDTH", SolmeaOrganParameter::stereoWidth },
                       { "ROOM", SolmeaOrganParameter::room } })
{
    addAndMakeVisible (stage);
    addAndMakeVisible (advancedGroup);
}

void RotaryEditingPage::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    stage.showSnapshot (s);
    advancedGroup.showSnapshot (s);
}

void RotaryEditingPage::resized()
{
    const auto body = bodyBounds();
    const int bx = body.getX(), by = body.getY(), bw = body.getWidth(), bh = body.getHeight();

    if (getWidth() >= 780)
    {
        // Two fifths for the stage, at most 420: a body 1000 wide gives 400, a gap of 10 and 590
        // for the knobs. Beyond 1050 the extra width goes to the knobs.
        const int stageWidth = juce::jmin (2 * bw / 5, 420, bw);
        stage.setBounds (bx, by, stageWidth, bh);
        const int gap = juce::jmin (bw - stageWidth, 10);
        advancedGroup.setBounds (bx + stageWidth + gap, by, bw - stageWidth - gap, bh);
    }
    else
    {
        // Stacked, the stage takes the upper half up to 430, so a body 700 high gives 350, a gap
        // of 10 and 340.
        const int stageHeight = juce::jmin (bh / 2, 430);
        stage.setBounds (bx, by, bw, stageHeight);
        const int gap = juce::jmin (bh - stageHeight, 10);
        advancedGroup.setBounds (bx, by + stageHeight + gap, bw, bh - stageHeight - gap);
    }
}

} // namespace belvarion::organ

#pragma once

#include "ui/look/RoroVazuRozUder.h"

namespace solmeastudio
{

/** The studio's dark, red-accented controls: rounded buttons with small line icons (named by the button property
    "liveCamIcon": "camera", "record", "stop", "back", "play"), a red record button (component id
    "liveCamRecord"), switch-style toggles, dark combo boxes with a chevron and thin red sliders with a white
    thumb. Everything else comes from the application's look. Message thread. */
class LiveCamLookAndFeel : public RoroVazuRozUder
{
public:
    LiveCamLookAndFeel();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardHeight, int& idealWidth,
                                    int& idealHeight) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

/** A horizontal level meter of 36 segments with a decibel readout; the owner writes `level` (linear, 0..1) and
    repaints it. Message thread. */
class LevelMeter : public juce::Component
{
public:
    float level = 0.0f;

    void paint (juce::Graphics&) override;

    /** The readout for a level: the decibels with " dB", or "−∞ dB" at or below 0.001. */
    static juce::String readoutFor (float level);
    /** How many of the 36 segments a level lights. */
    static int litSegmentsFor (float level);
};

} // namespace solmeastudio

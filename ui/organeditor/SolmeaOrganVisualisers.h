#pragma once

#include "ui/organeditor/SolmeaOrganControls.h"
#include "ui/organeditor/SolmeaOrganParameterSink.h"

namespace belvarion::organ
{

/** The rotary cabinet at a glance: a still picture of the speed mode with the horn and drum levels. It has no timer
    and repaints only when the refresh hands it a different value. */
class SolmeaOrganRotaryVisualizer : public juce::Component
{
public:
    SolmeaOrganRotaryVisualizer();

    void setMode (SolmeaOrganRotaryMode mode);
    void setBalance (float horn, float drum);
    SolmeaOrganRotaryMode getMode() const noexcept { return mode; }

    /** "H 68  D 61" for the stored levels. */
    juce::String levelsText() const;
    /** The mode word, colour and arc alpha the picture uses; an unknown mode reads as STOP. */
    static juce::String modeWord (SolmeaOrganRotaryMode mode);
    static juce::Colour modeColour (SolmeaOrganRotaryMode mode);
    static float arcAlpha (SolmeaOrganRotaryMode mode);

    void paint (juce::Graphics&) override;

private:
    SolmeaOrganRotaryMode mode = SolmeaOrganRotaryMode::slow;
    float hornBalance = 0.68f, drumBalance = 0.61f;
};

/** Which of the five worship layers the intensity brings in: organ, pad, air, strings, shimmer. */
class SolmeaOrganWorshipLayers : public juce::Component
{
public:
    SolmeaOrganWorshipLayers();

    void setIntensity (float intensity);
    float getIntensity() const noexcept { return intensity; }
    bool isCellLit (int cell) const noexcept;
    juce::Rectangle<int> getCellBounds (int cell) const;
    float labelHeight (int cell) const;

    void paint (juce::Graphics&) override;

private:
    float intensity = 0.42f;
};

} // namespace belvarion::organ

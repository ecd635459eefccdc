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
    /** The face a layer's name is drawn in, `nameHeight` high: the card's spaced title face, or the same bold face
        unspaced where the name would not fit so. */
    juce::Font labelFont (int cell) const;
    static juce::String layerName (int cell);

    /** The height of the names: that of the card's detail beside its title (10 on the LIVE page's cards), as a
        player reads them at the same distance. */
    static constexpr float nameHeight = 10.0f;
    /** Whether a strip `w` × `h` shows every layer's name whole in its cell at that height; a card gives a strip
        that would not the slider's room instead. */
    static bool namesFitIn (int w, int h);

    void paint (juce::Graphics&) override;

private:
    static constexpr int labelInset = 3;
    static juce::Rectangle<int> cellBoundsIn (int w, int h, int cell);
    static juce::Font labelFontIn (juce::Rectangle<int> cell, int index);

    float intensity = 0.42f;
};

} // namespace belvarion::organ

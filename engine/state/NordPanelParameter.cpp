#include "engine/state/NordPanelParameter.h"

#include <cmath>

const std::array<VedizurProcessor::NordPanelParameter::Control, VedizurProcessor::numNordPanelParameters>&
VedizurProcessor::NordPanelParameter::controls() noexcept
{
    // The panel's continuous controls and the names the panel shows for them: section volumes carry " VOLUME",
    // the synth encoders "SYNTH ", the drawbars their footage.
    static const std::array<Control, numNordPanelParameters> table { {
        { 3, "MASTER LEVEL" },
        { 5, "ROTARY DRIVE" },
        { 9, "ORGAN A VOLUME" },
        { 10, "ORGAN B VOLUME" },
        { 29, "DRAWBAR 16'" },
        { 30, "DRAWBAR 5 1/3'" },
        { 31, "DRAWBAR 8'" },
        { 32, "DRAWBAR 4'" },
        { 33, "DRAWBAR 2 2/3'" },
        { 34, "DRAWBAR 2'" },
        { 35, "DRAWBAR 1 3/5'" },
        { 36, "DRAWBAR 1 1/3'" },
        { 37, "DRAWBAR 1'" },
        { 39, "PIANO A VOLUME" },
        { 40, "PIANO B VOLUME" },
        { 91, "SYNTH A VOLUME" },
        { 92, "SYNTH B VOLUME" },
        { 93, "SYNTH C VOLUME" },
        { 102, "SYNTH ENCODER 1" },
        { 103, "SYNTH ENCODER 2" },
        { 104, "SYNTH ENCODER 3" },
        { 111, "ARP RATE/TIME" },
        { 113, "ARP RANGE" },
        { 116, "GLIDE" },
        { 120, "LFO MOD AMT" },
        { 121, "LFO RATE" },
        { 125, "OSC CTRL" },
        { 126, "OSC ENV AMT" },
        { 129, "FILTER ENV AMT" },
        { 130, "FILTER FREQ" },
        { 131, "FILTER RES" },
        { 141, "MOD 1 RATE" },
        { 142, "MOD 1 AMOUNT" },
        { 151, "MOD 2 RATE" },
        { 152, "MOD 2 AMOUNT" },
        { 161, "AMP DRIVE" },
        { 162, "EQ MID FREQ" },
        { 163, "EQ BASS" },
        { 164, "EQ MID" },
        { 165, "EQ TREBLE" },
        { 174, "DELAY TEMPO" },
        { 175, "DELAY FEEDBACK" },
        { 176, "DELAY MIX" },
        { 189, "COMP AMOUNT" },
        { 202, "REVERB AMOUNT" },
    } };

    return table;
}

VedizurProcessor::NordPanelParameter::NordPanelParameter (VedizurProcessor& o, int c, const juce::String& name)
    : juce::AudioProcessorParameterWithID (juce::ParameterID ("nordPanel" + juce::String (c), 1), name),
      code (c),
      owner (o)
{
}

void VedizurProcessor::NordPanelParameter::setValue (float newValue)
{
    // NaN counts as 0: a parameter value must always be a position on the panel.
    const float v = newValue > 0.0f ? std::min (newValue, 1.0f) : 0.0f;
    value.store (v, std::memory_order_relaxed);

    // Only the message thread may touch the panel; a value set on another thread is only stored.
    if (juce::MessageManager::existsAndIsCurrentThread() && owner.onNordPanelParameterChanged)
        owner.onNordPanelParameterChanged (code, v);
}

juce::String VedizurProcessor::NordPanelParameter::getText (float normalisedValue, int) const
{
    return juce::String ((int) std::lround (normalisedValue * 100.0f)) + "%";
}

float VedizurProcessor::NordPanelParameter::getValueForText (const juce::String& text) const
{
    return juce::jlimit (0.0f, 1.0f, text.getFloatValue() / 100.0f);
}

void VedizurProcessor::addNordPanelParameters()
{
    for (const auto& c : NordPanelParameter::controls())
    {
        auto* p = new NordPanelParameter (*this, c.code, "Nord " + juce::String (c.displayName));
        addParameter (p);
        nordPanelParameters.add (p);
    }
}

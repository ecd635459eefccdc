#include "engine/state/NordPanelParameter.h"

#include "model/PanelMap.h"

#include <cmath>

const std::array<VedizurProcessor::NordPanelParameter::Control, VedizurProcessor::numNordPanelParameters>&
VedizurProcessor::NordPanelParameter::controls() noexcept
{
    // The panel's own list of mapping targets is the one source: its continuous targets, in its order, become the
    // parameters, named as the mapping page names them. Host indices follow this order, so the list must keep it.
    static const std::array<Control, numNordPanelParameters> table = []
    {
        std::array<Control, numNordPanelParameters> rows {};
        size_t n = 0;

        for (const auto& target : belvarion::nord::panelmap::targets())
            if (target.mode == belvarion::nord::panelmap::continuous)
            {
                jassert (n < rows.size());
                if (n < rows.size())
                    rows[n++] = { target.code, belvarion::nord::panelmap::displayName (target) };
            }

        jassert (n == rows.size());
        return rows;
    }();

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

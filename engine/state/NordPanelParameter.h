#pragma once

#include "engine/state/VedizurProcessor.h"

/** One continuous control of the on-screen Nord Stage 4 panel (knob, slider, drawbar or encoder), published as a
    host parameter so that a host or MIDI learn can address it. It holds a normalised value 0 … 1; a value set on
    the message thread is forwarded to the panel through the engine's `onNordPanelParameterChanged`. Not
    automatable and not part of the saved state. */
class VedizurProcessor::NordPanelParameter : public juce::AudioProcessorParameterWithID
{
public:
    /** A panel control that becomes a parameter: its control code and its display name on the panel. */
    struct Control
    {
        int code = 0;
        juce::String displayName;
    };

    /** The 45 continuous panel controls in ascending code order, taken from the panel's mapping targets; this order
        is the parameters' index order. Built once (thread-safe); any thread. */
    static const std::array<Control, numNordPanelParameters>& controls() noexcept;

    /** Only the engine's constructor creates these. Message thread. */
    NordPanelParameter (VedizurProcessor& owner, int code, const juce::String& name);

    /** Any thread. */
    float getValue() const override { return value.load (std::memory_order_relaxed); }

    /** Any thread: stores the value clamped to 0 … 1; on the message thread also tells the panel. */
    void setValue (float newValue) override;

    float getDefaultValue() const override { return 0.0f; }
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    bool isAutomatable() const override { return false; }

    int getCode() const noexcept { return code; }

    /** The control's normalised position. Written by `setValue` on any thread and directly by the Nord overlay's
        timer on the message thread; read by the host on any thread. */
    std::atomic<float> value { 0.0f };

private:
    const int code;
    VedizurProcessor& owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordPanelParameter)
};

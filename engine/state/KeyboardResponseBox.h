#pragma once

#include "engine/state/VedizurProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a combo box of the audio settings page to the keyboard response: items 1..5 are the ready responses of
    "velcurve", item 6 "Personalizada" is the drawn curve ("velcustomon"). The box and the two parameters follow
    each other both ways; the box never writes a parameter back in answer to that parameter's own change.
    Built, used and destroyed on the message thread; the engine and the combo box must outlive it. */
class VedizurProcessor::KeyboardResponseBox : public juce::ComboBox::Listener,
                                              public juce::AudioProcessorParameter::Listener,
                                              public juce::AsyncUpdater
{
public:
    static constexpr int customItemId = 6;

    KeyboardResponseBox (VedizurProcessor& engine, juce::ComboBox& box);
    ~KeyboardResponseBox() override;

    void comboBoxChanged (juce::ComboBox*) override;

    /** Any thread: on the message thread the box follows at once, elsewhere on the next message loop turn. */
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void handleAsyncUpdate() override;

private:
    void showCurrentResponse();

    VedizurProcessor& engine;
    juce::ComboBox& box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardResponseBox)
};

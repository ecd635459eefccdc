#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace belvarion::audiopage
{

/** The main window's button of the "Áudio e MIDI" page: lit while the page is open. On the desktop rail the stage
    skin draws it, in the desktop shell the shared look draws it as a navigation button, and otherwise it draws
    itself: as a flat header entry (component id "headerNav") or as a raised card with a status light. Clicking does
    not toggle it; its owner wires the click. Message thread. */
class AudioMidiButton : public juce::TextButton
{
public:
    AudioMidiButton();

    /** The text the button draws (its owner sets it with the button text, by layout). */
    juce::String label;
    /** The active state used without a callback. */
    bool active = false;
    /** Whether the page is open. */
    std::function<bool()> isActive;

    bool activeNow() const { return isActive != nullptr ? isActive() : active; }

    /** The card form's measures for a size and state. */
    struct CardGeometry
    {
        float corner = 0, lightRadius = 0, iconSize = 0, textHeight = 0;
        juce::Point<float> lightCentre, iconTopLeft;
        bool keyboardIcon = false;
        /** Where the text starts; the text is drawn only when more than 10 px remain up to the right inset. */
        float textX = 0, textRight = 0, contentTop = 0;
        bool textShown = false;
    };

    static CardGeometry cardGeometry (juce::Rectangle<float> bounds, bool down, const juce::String& label);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    void paintFlatHeader (juce::Graphics&, bool highlighted, bool down, bool isOn);
    void paintCard (juce::Graphics&, bool highlighted, bool down, bool isOn);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioMidiButton)
};

} // namespace belvarion::audiopage

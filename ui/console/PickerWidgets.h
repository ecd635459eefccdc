#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small widgets the console's strips share with the instrument picker. The picker side draws them in full;
    here they carry the fields the console writes. Message thread. */

/** The instrument icon of a strip: a glyph kind (0..8 by name, 9 piano picture, 10 and 11 plug-ins), whether the
    layer sounds, and the name it stands for. Ignores the mouse. */
class TimbreGlyph : public juce::Component
{
public:
    TimbreGlyph() { setInterceptsMouseClicks (false, false); }

    /** The icon kind 0..8 of a timbre label, by the words in it. */
    static int kindForName (const juce::String& label);

    void paint (juce::Graphics&) override;

    int kind = 0;
    bool active = false;
    juce::String name;
};

/** A combo box whose popup is replaced by a hook (the picker), when one is set. */
class PickerComboBox : public juce::ComboBox
{
public:
    std::function<void()> onPopup;

    void showPopup() override
    {
        if (onPopup)
            onPopup();
        else
            juce::ComboBox::showPopup();
    }
};

/** The small zone button of a strip, component ID "zoneEdit". */
class ZoneEditButton : public juce::TextButton
{
public:
    ZoneEditButton()
    {
        setComponentID ("zoneEdit");
        setButtonText (juce::String::fromUTF8 ("\xe2\x86\x94"));
    }
};

#pragma once

#include "ui/picker/TimbreGlyph.h"
#include "ui/picker/ZoneEditorPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small widgets of the console's strips that belong to choosing an instrument. Message thread. */

/** A combo box whose popup is replaced by a hook (the picker), when one is set. */
class PickerComboBox : public juce::ComboBox
{
public:
    std::function<void()> onPopupRequest;

    void showPopup() override
    {
        if (onPopupRequest)
            onPopupRequest();
        else
            juce::ComboBox::showPopup();
    }
};

#pragma once

// The guide strip shown while MIDI learn is on: which step the user is in, what was just learned, refused or
// released, whether a keyboard is connected and how many mappings exist. It never takes a click (neither itself
// nor through children): learn clicks belong to the controls under the console overlay.
//
// Thread contract: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class MidiLearnPanel : public juce::Component
{
public:
    enum class Stage { chooseTarget = 0, waiting = 1, done = 2, information = 3, confirmation = 4, warning = 5 };

    MidiLearnPanel();

    void setContent (Stage stage, const juce::String& title, const juce::String& headline, const juce::String& detail);

    void showChooseTarget();
    void showMoveHardware (const juce::String& name);
    void showPlayNote (const juce::String& name);
    void showUnmappedNote (int note, const juce::String& detail);
    void showReceipt (const juce::String& target, const juce::String& device, int channel, int number, bool isNote,
                      bool saved, int value);
    void showActivity (const juce::String& target, int number, int value);
    void showPickup (const juce::String& target, int number);
    void showClearConfirmation();
    void showAviso (const juce::String& headline, const juce::String& detail);

    /** Repaints only when the count changed. */
    void setMappingCount (int count);
    void setKeyboard (bool connected, const juce::String& deviceName);

    Stage getStage() const noexcept { return stage; }
    const juce::String& getStepTitle() const noexcept { return title; }
    const juce::String& getHeadline() const noexcept { return headline; }
    const juce::String& getDetail() const noexcept { return detail; }
    int getMappingCount() const noexcept { return mappingCount; }
    bool isKeyboardConnected() const noexcept { return keyboardConnected; }
    const juce::String& getKeyboardName() const noexcept { return connectedDeviceName; }

    /** The accent colour of a stage. */
    static juce::Colour accentFor (Stage stage);

    /** Where the parts of the wide layout fall (for drawing and for tests): empty boxes when a part is not drawn. */
    struct Parts
    {
        bool oneLine = false;
        juce::Rectangle<int> content, deviceColumn, badge, headline, detail, countColumn;
    };
    Parts layoutParts() const;

    void paint (juce::Graphics&) override;

private:
    Stage stage = Stage::chooseTarget;
    juce::String title, headline, detail;
    int mappingCount = 0;
    bool keyboardConnected = false;
    juce::String connectedDeviceName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnPanel)
};

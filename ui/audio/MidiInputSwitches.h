#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace belvarion::audiopage
{

/** One switch per MIDI input the system sees (on = the input is enabled in the device manager), with a
    "recebendo" mark on the first enabled input while MIDI arrives. Rows are rebuilt only when the inputs'
    identifiers change; otherwise they mirror the device manager in place. Message thread. */
class MidiInputSwitches : public juce::Component
{
public:
    static constexpr int rowHeight = 44;

    MidiInputSwitches() = default;

    /** The user flipped a switch. */
    std::function<void (const juce::String& identifier, bool on)> onToggle;

    /** Rebuilds rows when the identifiers differ (contents or order), mirrors each input's enabled state without
        notification, and updates the receiving mark. */
    void sync (const juce::Array<juce::MidiDeviceInfo>& devices, juce::AudioDeviceManager& manager, bool receivingNow);
    /** The same with the enabled state asked of a function. */
    void sync (const juce::Array<juce::MidiDeviceInfo>& devices, const std::function<bool (const juce::String&)>& isEnabled,
               bool receivingNow);

    int getNumRows() const noexcept { return rows.size(); }
    juce::ToggleButton* getRow (int index) const noexcept { return rows[index]; }
    int getFirstEnabledRow() const noexcept { return firstEnabledRow; }
    bool isReceiving() const noexcept { return receiving; }
    /** Times the rows were built. */
    int getRebuildCount() const noexcept { return rebuilds; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    juce::OwnedArray<juce::ToggleButton> rows;
    juce::StringArray identifiers;
    int firstEnabledRow = -1;
    bool receiving = false;
    int rebuilds = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputSwitches)
};

/** The segmented meter of the audio input: 6 px segments with 3 px gaps, lit by the square root of the device
    manager's input level (green, the top 15 % red). Holding the manager's meter is what makes it measure the
    input. It samples the meter 20 times a second and repaints only for a change above 0.004. Message thread. */
class InputLevelBar : public juce::Component,
                      public juce::Timer
{
public:
    /** The device manager's input level meter, or null. */
    juce::AudioDeviceManager::LevelMeter::Ptr meter;
    float level = 0.0f;

    /** Segments across a width, the lit ones for a level, and where green ends. */
    static int segmentsFor (int width) noexcept;
    static int litSegments (int segments, float level) noexcept;
    static int greenSegments (int segments) noexcept { return segments * 85 / 100; }

    /** Repaints it asked for. */
    int getRepaintCount() const noexcept { return repaints; }

    /** Takes one reading of the meter: repaints when it moved by more than 0.004. */
    void takeLevel (float reading);

    void timerCallback() override;
    void paint (juce::Graphics&) override;

private:
    int repaints = 0;
};

} // namespace belvarion::audiopage

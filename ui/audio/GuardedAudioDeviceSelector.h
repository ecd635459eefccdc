#pragma once

#include "ui/audio/SymbolTextButton.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <functional>

namespace belvarion::audiopage
{

/** Searches the framework's device selector. Message thread. */
namespace BelvarionAudioUI
{
    /** Rebinds the framework's output "Test" button(s) under `root` (matched by their translated text and tooltip,
        or by the id a first binding gave them) to `action`; returns how many were bound. */
    int bindOutputTest (juce::Component& root, const std::function<void()>& action);

    /** The buffer-size combo under `root`: the first combo a label "Audio buffer size:" (translated) or "Buffer:" is
        attached to; null when none. */
    juce::ComboBox* findBufferSizeCombo (juce::Component& root);

    inline constexpr const char* protectedTestId = "belvarion-protected-output-test";
}

/** Four quick buffer sizes and a button that opens the driver's full list, laid over the framework's buffer-size
    combo, which stays in place (invisible) and keeps applying the size. Message thread. */
class BufferSizeButtons : public juce::Component
{
public:
    static constexpr std::array<int, 4> sizes { 64, 128, 256, 512 };

    BufferSizeButtons();

    /** The framework's buffer-size combo (item id = size in samples, text ending in "(5.3 ms)"), or null. */
    juce::Component::SafePointer<juce::ComboBox> driverCombo;

    /** Mirrors the combo onto the buttons: offered sizes enabled, the selected one on, the latency on `moreButton`. */
    void refresh();

    void paint (juce::Graphics&) override;
    void resized() override;

    std::array<juce::TextButton, 4> sizeButtons;
    SymbolTextButton moreButton;

private:
    void choose (int size);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BufferSizeButtons)
};

/** The framework's device selector, output side only, with two guards re-applied after every layout: its "Test"
    button plays the application's diagnostic tone through the protected output path instead of the framework's
    sound, and its buffer-size combo is covered by a replacement component (the page's quick buffer buttons). The
    framework rebuilds its controls whenever the device or the driver changes, which is why the guards are applied
    again after each layout and each page refresh. Message thread. */
class GuardedAudioDeviceSelector : public juce::AudioDeviceSelectorComponent,
                                   private juce::ComponentListener
{
public:
    GuardedAudioDeviceSelector (juce::AudioDeviceManager& manager, std::function<void()> outputTestAction);
    ~GuardedAudioDeviceSelector() override;

    void resized() override;

    /** Hides the framework's buffer combo and lays `replacement` over it (hidden without a visible combo). */
    void placeBufferReplacement();

    /** What the rebound "Test" button does. */
    std::function<void()> onOutputTest;
    /** The component laid over the buffer combo (not owned; a child the owner added), or null. */
    juce::Component* replacement = nullptr;
    /** Called after every placement. */
    std::function<void()> onReplacementPlaced;
    /** The buffer combo found last. */
    juce::Component::SafePointer<juce::Component> trackedBufferCombo;

private:
    void componentVisibilityChanged (juce::Component&) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuardedAudioDeviceSelector)
};

} // namespace belvarion::audiopage

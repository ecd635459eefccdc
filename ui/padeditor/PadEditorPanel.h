#pragma once

#include "ui/padeditor/SamplePadEditorPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PadSynthProcessor;

/** The "PAD EDITOR" page of the main window: a short toolbar ("Pads de samples", "Pad contínuo" and "X") over the
    sample-pad editor of one layer of the layer engine. The page owns the switching of the sample-pad editor's
    refresh: it runs only while the page shows.

    Message thread only. */
class PadEditorPanel : public juce::Component
{
public:
    explicit PadEditorPanel (PadSynthProcessor& padSynth);
    ~PadEditorPanel() override;

    std::function<void()> onClose;
    std::function<void()> onOpenPadWindow;
    std::function<void()> onStateChanged;

    /** Points the sample-pad editor at a layer (a negative channel changes nothing). */
    void setSourceChannel (int channel, const juce::String& name);
    /** Makes the sample-pad editor re-read its layer, only while its refresh is on. */
    void refreshFromProcessor();

    void resized() override;
    void paint (juce::Graphics&) override;
    void visibilityChanged() override;

    /** The refresh switch of the sample-pad editor (after construction, on visibility changes, after a channel and
        after a click on "Pads de samples"). */
    void runRefreshCheck();

    SamplePadEditorPanel& getSamplePadEditor() noexcept { return samplePadEditor; }
    juce::Rectangle<int> getToolbarBand() const noexcept { return toolbarBand; }
    juce::Rectangle<int> getStrip() const noexcept { return strip; }

    juce::TextButton closeButton, samplesButton, padWindowButton;

private:
    PadSynthProcessor& padSynth;
    SamplePadEditorPanel samplePadEditor;
    juce::Rectangle<int> toolbarBand, strip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadEditorPanel)
};

#pragma once

#include "ui/organeditor/SolmeaOrganEditor.h"
#include "ui/organeditor/VedizurSolmeaOrganUiSink.h"

#include <functional>

/** The full-window component in which the console shows the organ editor over one organ layer, with its own
    "← MIXER" button. Closing it never touches the layer: the organ keeps sounding. */
class VedizurSolmeaOrganOverlay final : public juce::Component
{
public:
    VedizurSolmeaOrganOverlay (VedizurProcessor& processor, int layer);
    ~VedizurSolmeaOrganOverlay() override;

    /** Called by "← MIXER" and Escape; the owner closes the overlay asynchronously. */
    std::function<void()> onClose;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    belvarion::organ::SolmeaOrganEditor& getEditor() noexcept { return editor; }
    VedizurSolmeaOrganUiSink& getSink() noexcept { return sink; }
    juce::TextButton& getMixerButton() noexcept { return mixerButton; }

private:
    VedizurSolmeaOrganUiSink sink;
    belvarion::organ::SolmeaOrganEditor editor;
    juce::TextButton mixerButton;

    JUCE_DECLARE_NON_COPYABLE (VedizurSolmeaOrganOverlay)
};

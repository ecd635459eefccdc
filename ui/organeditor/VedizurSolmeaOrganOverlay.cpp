/*
 * Hosts the organ editor across its whole area, with a button laid over the editor's header that
 * asks the owner to close. The editor works on the sink held here, so the sink must be built
 * before it and outlive it.
 */
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"

VedizurSolmeaOrganOverlay::VedizurSolmeaOrganOverlay (VedizurProcessor& processor, int layer)
    : sink (processor, layer), editor (sink)
{
    setOpaque (true);
    setWantsKeyboardFocus (true);
    addAndMakeVisible (editor);

    mixerButton.setButtonText (juce::String::fromUTF8 ("← MIXER"));
    mixerButton.setTooltip ("Fechar o editor do Solmea Organ sem interromper o som");
    mixerButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff25252e));
    mixerButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white.withAlpha (0.85f));
    mixerButton.onClick = [this] { if (onClose) onClose(); };
    addAndMakeVisible (mixerButton);
}

VedizurSolmeaOrganOverlay::~VedizurSolmeaOrganOverlay()
{
    // Refreshing stops first, while the editor and the sink it reads are both still whole.
    editor.stopModelRefresh();
}

void VedizurSolmeaOrganOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0d0d10));
}

bool VedizurSolmeaOrganOverlay::keyPressed (const juce::KeyPress& key)
{
    // Escape counts as handled even with no onClose set, so it does not travel on to a parent.
    if (key == juce::KeyPress::escapeKey)
    {
        if (onClose)
            onClose();

        return true;
    }

    // The overlay holds the focus when the console opens it, so the page keys reach the editor from here.
    if (editor.keyPressed (key))
        return true;

    return juce::Component::keyPressed (key);
}

void VedizurSolmeaOrganOverlay::resized()
{
    const bool narrow = getWidth() < 480;
    // The inset goes in before the bounds, and the header is read back after them, so the button
    // is placed from the current layout. The inset is 4 more than the button's distance from the
    // right edge: 102 against 98, or 84 against 80.
    editor.setHeaderRightInset (narrow ? 84 : 102);
    editor.setBounds (getLocalBounds());

    const auto header = editor.getShellLayout().header;
    // A header 58 high gives a button of 48, a low one stops at 34, and an empty one falls back to
    // 38.
    const int height = header.isEmpty() ? 38 : juce::jmax (34, header.getHeight() - 10);
    mixerButton.setBounds (getWidth() - (narrow ? 80 : 98), header.getY() + 5, narrow ? 74 : 92, height);
    mixerButton.toFront (false);
}

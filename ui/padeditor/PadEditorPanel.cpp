/*
 * Frames the sample pad editor with a title bar, a strip of buttons and a close button. Layout,
 * button clicks and channel changes all go through resized and runRefreshCheck, and the latter
 * switches the inner editor's periodic refresh on while the panel is showing and off when it is
 * not. Closing, opening the other pad window and reporting a layer change are left to the owner
 * through callbacks, which may be unset.
 */
#include "ui/padeditor/PadEditorPanel.h"

PadEditorPanel::PadEditorPanel (PadSynthProcessor& synth) : padSynth (synth)
{
    closeButton.setButtonText ("X");
    closeButton.setTooltip ("Fechar o PAD EDITOR");
    samplesButton.setButtonText ("Pads de samples");
    samplesButton.setClickingTogglesState (true);
    padWindowButton.setButtonText (juce::String::fromUTF8 ("Pad contínuo"));
    padWindowButton.setTooltip ("Abrir o Pad Continuo de loops por tom");

    for (auto* b : { &closeButton, &samplesButton, &padWindowButton })
    {
        b->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b1b22u));
        b->setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffbc1738u));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffd7d9deu));
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        b->setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff373745u));
    }

    closeButton.onClick = [this] { if (onClose) onClose(); };
    // The click flips the toggle, and resized then sets it back on, so the button always ends up
    // lit.
    samplesButton.onClick = [this]
    {
        resized();
        runRefreshCheck();
    };
    padWindowButton.onClick = [this] { if (onOpenPadWindow) onOpenPadWindow(); };

    // Added hidden; resized makes it visible along with its bounds.
    addChildComponent (samplePadEditor);
    samplePadEditor.onLayerChanged = [this] { if (onStateChanged) onStateChanged(); };
    addAndMakeVisible (padWindowButton);
    addAndMakeVisible (samplesButton);
    addAndMakeVisible (closeButton);

    setOpaque (true);
    setWantsKeyboardFocus (true);
    resized();
    runRefreshCheck();
    repaint();
}

PadEditorPanel::~PadEditorPanel() = default;

void PadEditorPanel::setSourceChannel (int channel, const juce::String&)
{
    // A negative channel keeps the present target layer.
    if (channel < 0)
        return;

    samplePadEditor.setTargetLayer (channel);
    resized();
    runRefreshCheck();
    repaint();
}

void PadEditorPanel::refreshFromProcessor()
{
    // While the refresh is off this does nothing; runRefreshCheck performs the same updates when
    // it turns the refresh on.
    if (! samplePadEditor.refreshEnabled)
        return;

    samplePadEditor.refreshChannelBox();
    samplePadEditor.refreshPadEntries (false);
    samplePadEditor.rebuildAttachments();
    samplePadEditor.repaint();
}

// Acts only when the showing state and the refresh flag disagree, so repeated calls neither
// rebuild the attachments nor restart the timer. The lists and attachments are brought up to date
// before the timer starts at 12 ticks a second, so the first view is not stale.
void PadEditorPanel::runRefreshCheck()
{
    auto& editor = samplePadEditor;

    if (isShowing() && ! editor.refreshEnabled)
    {
        editor.refreshEnabled = true;
        editor.refreshChannelBox();
        editor.refreshPadEntries (false);
        editor.rebuildAttachments();
        editor.repaint();
        editor.startTimerHz (12);
    }
    else if (! isShowing() && editor.refreshEnabled)
    {
        editor.refreshEnabled = false;
        editor.stopTimer();
    }
}

void PadEditorPanel::visibilityChanged()
{
    runRefreshCheck();
}

// Two layouts: above 419 high there is a title bar of 58 and a button strip of 44; otherwise one
// strip of at most 46 holds all three buttons. Sizes are floored at zero because the constructor
// calls this before the panel has any size.
void PadEditorPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    auto nonNegative = [] (int v) { return std::max (0, v); };

    if (H > 419)
    {
        toolbarBand = { 0, 0, W, 58 };
        const int closeW = nonNegative (std::min (W - 28, 38));
        closeButton.setBounds (W - 14 - closeW, 9, closeW, 40);
        strip = { 0, 58, W, 44 };
        const int A = nonNegative (W - 28);
        // At 400 wide, A is 372 and B is 182, so the buttons start at 14 and 203. At 200 wide, A
        // is 172 and B rises to its minimum of 120; the first button takes that and the second
        // gets the 45 left after the gap.
        const int B = juce::jlimit (120, 210, (A - 7) / 2);
        const int first = std::min (A, B);
        const int gap = std::min (A - first, 7);
        const int second = std::min (nonNegative (A - first - gap), B);
        samplesButton.setBounds (14, 63, first, 34);
        padWindowButton.setBounds (14 + first + gap, 63, second, 34);
        samplePadEditor.setBounds (0, 102, W, nonNegative (H - 102));
    }
    else
    {
        // An empty band tells paint to leave out the title bar.
        toolbarBand = {};
        const int S = std::min (H, 46);
        strip = { 0, 0, W, S };
        const int closeW = nonNegative (std::min (W - 24, 42));
        closeButton.setBounds (W - 12 - closeW, 4, closeW, nonNegative (S - 8));
        // The close button shares this row, so its width, the margins and up to 8 of spacing come
        // off first. At 400 wide the two buttons get 159 each and end at 337, clear of the close
        // button at 346.
        const int left = nonNegative (W - 24 - closeW);
        const int A = left - std::min (left, 8);
        const int B = juce::jlimit (112, 210, (A - 7) / 2);
        const int first = std::min (A, B);
        const int gap = std::min (A - first, 7);
        const int second = std::min (nonNegative (A - first - gap), B);
        samplesButton.setBounds (12, 4, first, nonNegative (S - 8));
        padWindowButton.setBounds (12 + first + gap, 4, second, nonNegative (S - 8));
        samplePadEditor.setBounds (0, S, W, nonNegative (H - S));
    }

    samplesButton.setVisible (true);
    padWindowButton.setVisible (true);
    samplesButton.setToggleState (true, juce::dontSendNotification);
    samplePadEditor.setVisible (true);

    // Each call puts its component above the earlier ones, so the close button ends on top.
    // Passing false leaves the keyboard focus where it is.
    samplePadEditor.toFront (false);
    padWindowButton.toFront (false);
    samplesButton.toFront (false);
    closeButton.toFront (false);
}

void PadEditorPanel::paint (juce::Graphics& g)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff191920u), 0.0f, 0.0f, juce::Colour (0xff0b0b0du), (float) getWidth(),
                                             (float) getHeight(), false));
    // The panel is declared opaque, so this fill has to cover every pixel before anything else is
    // drawn.
    g.fillAll();

    if (! toolbarBand.isEmpty())
    {
        g.setColour (juce::Colour (0xff0a0a0du));
        g.fillRect (toolbarBand);
        g.setColour (juce::Colour (0xff2b2b36u));
        g.fillRect (toolbarBand.getX(), toolbarBand.getBottom() - 1, toolbarBand.getWidth(), 1);
        // Text keeps 16 free on each side and is at most 360 wide: a band of 300 gives 268, and a
        // very narrow one gives 0.
        const int boxW = std::max (0, std::min (toolbarBand.getWidth() - 32, 360));
        g.setColour (juce::Colour (0xfff5f3f4u));
        g.setFont (juce::Font (22.0f, juce::Font::bold));
        g.drawText ("Pads de samples", toolbarBand.getX() + 16, toolbarBand.getY(), boxW, 35, juce::Justification::bottomLeft, true);
        g.setColour (juce::Colour (0xffa3a1adu));
        g.setFont (juce::Font (13.0f));
        g.drawText (juce::String::fromUTF8 ("Biblioteca instalada · edição real do canal"), toolbarBand.getX() + 16,
                    toolbarBand.getY() + 37, boxW, std::max (0, toolbarBand.getHeight() - 37), juce::Justification::topLeft, true);
    }

    g.setColour (juce::Colour (0xff0e0e12u));
    g.fillRect (strip);
    g.setColour (juce::Colour (0xff2e2e3au));
    g.fillRect (strip.getX(), strip.getBottom() - 1, strip.getWidth(), 1);
}

/*
 * Shows the organ's drawbar, percussion and chorus state and sends user edits to a sink. Edits
 * leave through the callbacks wired in the constructor; state comes back through showSnapshot,
 * which sets the controls without notification so that a refresh isn't sent out again as an edit.
 * The panels are siblings of the controls, so resized places each panel first and then fits the
 * controls into its content area.
 */
#include "ui/organeditor/SolmeaOrganDrawbarsPage.h"

namespace belvarion::organ
{

DrawbarsEditingPage::DrawbarsEditingPage (SolmeaOrganParameterSink& s)
    : EditingPageBase ("Controle tonewheel", "Drawbars",
                       juce::String::fromUTF8 ("Molde o espectro harmônico com resposta MIDI imediata.")),
      sink (s),
      drawbarPanel ("UPPER MANUAL", "9 HARMONICS", true),
      percussionPanel ("PERCUSSION", "TRANSIENT", false),
      chorusPanel ("CHORUS / VIBRATO", "SCANNER", false),
      percussionButton ("ON"),
      harmonicControl ("Percussion harmonic", { "2ND", "3RD" }),
      scannerControl ("Scanner chorus and vibrato", { "OFF", "V1", "V2", "V3", "C1", "C2", "C3" })
{
    // Each panel is added before the controls that lie on it, which keeps it behind them in
    // z-order.
    addAndMakeVisible (drawbarPanel);
    addAndMakeVisible (drawbarBank);
    addAndMakeVisible (percussionPanel);
    addAndMakeVisible (chorusPanel);
    addAndMakeVisible (percussionButton);
    addAndMakeVisible (harmonicControl);
    addAndMakeVisible (scannerControl);

    drawbarBank.onDrawbarChanged = [this] (int drawbar, int position) { sink.setDrawbar (drawbar, position); };

    // A click leaves the toggle state alone, so onClick still reads the old state and sends its
    // opposite; the button lights up only when a snapshot confirms it.
    percussionButton.setClickingTogglesState (false);
    percussionButton.setTitle ("Percussion power");
    percussionButton.setTooltip ("Enable or disable harmonic percussion");
    percussionButton.onClick = [this] { sink.setPercussionEnabled (! percussionButton.getToggleState()); };

    harmonicControl.onSelectionChanged = [this] (int i) { sink.setPercussionHarmonic (i == 0 ? 2 : 3); };
    // The option index is itself the chorus mode, here and in showSnapshot, so reordering the
    // labels would change the mode each one selects.
    scannerControl.onSelectionChanged = [this] (int i) { sink.setChorusMode (i); };
}

void DrawbarsEditingPage::showSnapshot (const SolmeaOrganUiSnapshot& s)
{
    drawbarBank.setValues (s.drawbars, juce::dontSendNotification);
    drawbarBank.setMidiFeedback (s.midiDrawbar, s.midiDrawbarPickup);

    percussionButton.setToggleState (s.percussionEnabled, juce::dontSendNotification);
    const juce::String text (s.percussionEnabled ? "ON" : "OFF");

    if (percussionButton.getButtonText() != text)
        percussionButton.setButtonText (text);

    // Any harmonic other than 2 shows as 3RD.
    harmonicControl.setSelectedIndex (s.percussionHarmonic == 2 ? 0 : 1, juce::dontSendNotification);
    harmonicControl.setSelectionLit (s.percussionEnabled);
    scannerControl.setSelectedIndex (s.chorusMode, juce::dontSendNotification);
}

void DrawbarsEditingPage::resized()
{
    const auto body = bodyBounds();
    const int w = getWidth();
    const int bx = body.getX(), by = body.getY(), bw = body.getWidth(), bh = body.getHeight();

    // The outer limit keeps the panel inside a short body: when wide, a body height of 60 gives 30
    // + 40 = 70, cut to 60.
    const int panelHeight = juce::jmin (bh, w <= 599 ? juce::jmin (3 * bh / 5, 420) : juce::jmin (bh / 2, 330) + 40);
    drawbarPanel.setBounds (bx, by, bw, panelHeight);
    drawbarBank.setTwoRowLayout (w < 480);
    // Content bounds are relative to the panel, so adding its position converts them to page
    // coordinates.
    drawbarBank.setBounds (drawbarPanel.getContentBounds() + drawbarPanel.getPosition());

    int y = by + panelHeight;
    int rest = bh - panelHeight;
    const int gap = juce::jmin (rest, 10);
    y += gap;
    rest -= gap;

    if (w <= 599)
    {
        // With 230 left, each panel gets 110 around a gap of 10; with 6 left, (6 - 10) / 2 is
        // negative, so percussion gets 0 and the gap takes all 6.
        const int percussionHeight = juce::jmax (0, juce::jmin (rest, (rest - 10) / 2));
        percussionPanel.setBounds (bx, y, bw, percussionHeight);
        const int gap2 = juce::jmin (rest - percussionHeight, 10);
        chorusPanel.setBounds (bx, y + percussionHeight + gap2, bw, rest - percussionHeight - gap2);
    }
    else
    {
        const int percussionWidth = juce::jmax (0, juce::jmin (bw, (bw - 10) / 2));
        percussionPanel.setBounds (bx, y, percussionWidth, rest);
        const int gap2 = juce::jmin (bw - percussionWidth, 10);
        chorusPanel.setBounds (bx + percussionWidth + gap2, y, bw - percussionWidth - gap2, rest);
    }

    const auto p = percussionPanel.getContentBounds() + percussionPanel.getPosition();
    const int b = juce::jmin (p.getWidth() / 3, 72, p.getWidth());
    percussionButton.setBounds (p.getX(), p.getY(), b, p.getHeight());
    const int gap3 = juce::jmin (p.getWidth() - b, 6);
    harmonicControl.setBounds (p.getX() + b + gap3, p.getY(), p.getWidth() - b - gap3, p.getHeight());

    scannerControl.setBounds (chorusPanel.getContentBounds() + chorusPanel.getPosition());
}

} // namespace belvarion::organ

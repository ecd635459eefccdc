// The conflict chooser of the program-memory panel: which of the programs claiming one position stays.

#include "ui/nordeditor/programmemory/NordProgramMemoryPanel.h"

#include "nord/library/NordPaths.h"

namespace belvarion::nord
{

namespace
{
    juce::String chooserUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
}

// programList holds indices into panel.programs, and their order is the order of the rows: row i
// shows candidates[i] and has listenButtons[i]. Code that takes a row must go through candidates
// to reach a program.
NordProgramMemoryPanel::ConflictChooser::ConflictChooser (NordProgramMemoryPanel& owner, int bank, int slot,
                                                          std::vector<int> programList)
    : panel (owner), candidates (std::move (programList))
{
    // Clamped before the cast to uint8_t, where a bank of -1 would otherwise turn into 255.
    locationText = NordPaths::formatStage4Location ((uint8_t) juce::jlimit (0, 7, bank), (uint8_t) juce::jlimit (0, 63, slot));

    for (int candidate : candidates)
    {
        auto* listen = listenButtons.add (new juce::TextButton ("Ouvir"));
        // The program index is captured, not the row, and its range is tested on the click,
        // against panel.programs as it is then.
        listen->onClick = [this, candidate]
        {
            if (panel.onListen && candidate >= 0 && candidate < (int) panel.programs.size())
                panel.onListen (candidate);
        };
        addAndMakeVisible (listen);
    }

    chooserCancelButton.setButtonText ("Cancelar");
    chooserCancelButton.onClick = [this] { dismiss(); };
    addAndMakeVisible (chooserCancelButton);

    keepButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd92b40));
    keepButton.onClick = [this] { keepChosen(); };
    keepButton.setButtonText ("Ficar com " + candidateName (0));
    addAndMakeVisible (keepButton);

    // The clash being resolved is not counted: with clashCount 2 there is one other and the label
    // is singular. With 1 there is none and the toggle stays hidden.
    const int others = panel.clashCount - 1;
    sameForOthersToggle.setButtonText ("Fazer o mesmo nas outras " + juce::String (others)
                                       + chooserUtf8 (others == 1 ? " posi\xc3\xa7\xc3\xa3o repetida"
                                                           : " posi\xc3\xa7\xc3\xb5" "es repetidas"));
    // addChildComponent does not show the toggle. Its visibility is decided on the next line and
    // read again for the height below and in programsToRemove.
    addChildComponent (sameForOthersToggle);
    sameForOthersToggle.setVisible (panel.clashCount >= 2);

    const int n = (int) candidates.size();
    // Comes last because setSize calls resized(), which places the children made above. Two
    // candidates give 128 + 168 = 296 pixels, or 336 with the 40 the toggle needs.
    setSize (460, 64 * n + (sameForOthersToggle.isVisible() ? 208 : 168));
}

// Both the row and the index it holds are checked, so an empty candidate list or an outdated index
// gives an empty name.
juce::String NordProgramMemoryPanel::ConflictChooser::candidateName (int row) const
{
    if (row < 0 || row >= (int) candidates.size())
        return {};

    const int index = candidates[(size_t) row];
    return index >= 0 && index < (int) panel.programs.size() ? panel.programs[(size_t) index].name : juce::String();
}

void NordProgramMemoryPanel::ConflictChooser::resized()
{
    const int W = getWidth();

    // The button sits in the last 126 pixels of its row. At width 460 it starts at 460 - 126 + 28
    // = 362 and is 70 wide; 12 pixels above and below centre its 32 in the 56-pixel card.
    for (int i = 0; i < listenButtons.size(); ++i)
    {
        const int strip = juce::jmin (W, 126);
        listenButtons[i]->setBounds (W - strip + 28, 92 + 64 * i + 12, juce::jmax (strip - 56, 0), 32);
    }

    sameForOthersToggle.setBounds (18, 64 * (int) candidates.size() + 92, W - 36, 32);

    auto bottom = getLocalBounds().removeFromBottom (juce::jmin (getHeight(), 64)).reduced (18, 0);
    const int by = bottom.getY() + (bottom.getHeight() - 44) / 2;
    // At width 460 the strip is 424 wide: two thirds would be 282, so the cap of 260 applies. That
    // leaves 164, or 154 after the gap, and the cancel button gets its full 120.
    const int keepW = juce::jmin (2 * (W - 36) / 3, W - 36, 260);
    keepButton.setBounds (bottom.getRight() - keepW, by, keepW, 44);
    bottom.removeFromRight (keepW);
    bottom.removeFromRight (juce::jmin (10, bottom.getWidth()));
    const int cancelW = juce::jmin (bottom.getWidth(), 120);
    chooserCancelButton.setBounds (bottom.getRight() - cancelW, by, cancelW, 44);
}

void NordProgramMemoryPanel::ConflictChooser::paint (juce::Graphics& g)
{
    const int W = getWidth();
    const int n = (int) candidates.size();

    g.setColour (juce::Colour (0xfff5f3f4));
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (locationText + " tem " + juce::String (n) + " programas", juce::Rectangle<int> (18, 14, W - 36, 26),
                juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffa3a1ad));
    g.setFont (juce::Font (13.5f));
    g.drawFittedText (chooserUtf8 ("Escolha qual fica nesta posi\xc3\xa7\xc3\xa3o. O outro sai da mem\xc3\xb3ria; nenhum arquivo \xc3\xa9 apagado."),
                      { 18, 42, W - 36, 38 }, juce::Justification::topLeft, 2, 0.9f);

    // Text starts at 62 and so ends at W - 114, 16 pixels short of the listen button at W - 98.
    const int textW = juce::jmax (W - 176, 0);

    for (int i = 0; i < n; ++i)
    {
        // Cards are 56 high and repeat every 64 pixels from 92. resized() and mouseUp() use the
        // same numbers, so a change here must be made there too.
        const int y = 92 + 64 * i;
        const bool on = i == chosen;

        g.setColour (juce::Colour (on ? 0xff2a1219 : 0xff1c1c24));
        g.fillRoundedRectangle (juce::Rectangle<float> (18.0f, (float) y, (float) (W - 36), 56.0f), 10.0f);
        g.setColour (juce::Colour (on ? 0xff5a2430 : 0xff2b2b36));
        g.drawRoundedRectangle ({ 18.5f, (float) y + 0.5f, (float) juce::jmax (W - 37, 0), 55.0f }, 10.0f, 1.0f);

        g.setColour (juce::Colour (on ? 0xffd92b40 : 0xff7d7b88));
        g.drawEllipse ({ 32.0f, (float) y + 19.0f, 18.0f, 18.0f }, 1.6f);

        if (on)
            g.fillEllipse ({ 36.5f, (float) y + 23.5f, 9.0f, 9.0f });

        const int index = candidates[(size_t) i];

        // An outdated index leaves the empty card in place, so the rows below keep their
        // positions.
        if (index < 0 || index >= (int) panel.programs.size())
            continue;

        const auto& program = panel.programs[(size_t) index];
        g.setColour (juce::Colour (0xfff5f3f4));
        g.setFont (juce::Font (15.0f, juce::Font::bold));
        g.drawFittedText (program.name, { 62, y + 9, textW, 19 }, juce::Justification::bottomLeft, 1, 0.85f);

        if (program.origin.isNotEmpty())
        {
            g.setColour (juce::Colour (0xffa3a1ad));
            g.setFont (juce::Font (12.5f));
            g.drawFittedText ("do " + originLabel (program.origin), { 62, y + 30, textW, 17 },
                              juce::Justification::topLeft, 1, 0.85f);
        }
    }
}

// Rows outside the list are ignored, which keeps the row passed on to keepChosen() a real one.
void NordProgramMemoryPanel::ConflictChooser::choose (int row)
{
    if (row < 0 || row >= (int) candidates.size())
        return;

    chosen = row;
    keepButton.setButtonText ("Ficar com " + candidateName (row));
    repaint();
}

void NordProgramMemoryPanel::ConflictChooser::mouseUp (const juce::MouseEvent& e)
{
    // The event may come from a child component, so its position is converted to this component's
    // coordinates first.
    const auto p = e.getEventRelativeTo (this).getPosition();

    if (p.x <= 17 || p.x >= getWidth() - 18)
        return;

    // Row 0 covers y 92 to 147 and row 1 starts at 156; a click at 150 falls in the gap and
    // changes nothing.
    for (int i = 0; i < (int) candidates.size(); ++i)
        if (p.y >= 92 + 64 * i && p.y < 148 + 64 * i)
            choose (i);
}

// Returns program indices, not rows. The losers of this position come first; with the toggle on,
// those of the other clashes follow.
std::vector<int> NordProgramMemoryPanel::ConflictChooser::programsToRemove() const
{
    const int count = (int) panel.programs.size();
    const auto valid = [count] (int i) { return i >= 0 && i < count; };
    std::vector<int> toRemove;

    for (int i = 0; i < (int) candidates.size(); ++i)
        if (i != chosen && valid (candidates[(size_t) i]))
            toRemove.push_back (candidates[(size_t) i]);

    const int keptIndex = chosen < (int) candidates.size() ? candidates[(size_t) chosen] : -1;

    // A hidden toggle counts as off whatever its state, and without a valid kept program there is
    // no origin to look for elsewhere.
    if (! sameForOthersToggle.isVisible() || ! sameForOthersToggle.getToggleState() || ! valid (keptIndex))
        return toRemove;

    const auto& origin = panel.programs[(size_t) keptIndex].origin;

    for (const auto& bank : panel.cells)
        for (const auto& list : bank)
        {
            // Positions without a clash are passed over, and so is the clash already handled
            // above, recognised by its equal list of indices. Without that its losers would be
            // added twice.
            if (list.size() < 2 || list == candidates)
                continue;

            // The first program with the kept one's origin wins. For a position holding 4, 9 and
            // 12, with 9 from that origin, 4 and 12 are removed; a position without that origin is
            // left as it is.
            const auto same = std::find_if (list.begin(), list.end(), [&] (int i)
            {
                return valid (i) && panel.programs[(size_t) i].origin == origin;
            });

            if (same == list.end())
                continue;

            for (int i : list)
                if (i != *same && valid (i))
                    toRemove.push_back (i);
        }

    return toRemove;
}

void NordProgramMemoryPanel::ConflictChooser::keepChosen()
{
    // The list and the panel reference are taken before dismiss(), so nothing after it depends on
    // this chooser still being there.
    const auto toRemove = programsToRemove();
    auto& owner = panel;
    dismiss();

    if (! toRemove.empty() && owner.onRemovePrograms)
        owner.onRemovePrograms (toRemove);
}

// Outside a CallOutBox there is no parent to find and the call does nothing.
void NordProgramMemoryPanel::ConflictChooser::dismiss()
{
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

} // namespace belvarion::nord

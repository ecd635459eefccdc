// The program-memory panel: its model, layout, selection, keys and pick mode. The drawing lives in
// NordProgramMemoryPaint.cpp and the conflict chooser in NordProgramMemoryChooser.cpp.

#include "ui/nordeditor/programmemory/NordProgramMemoryPanel.h"

#include "nord/library/NordPaths.h"

namespace belvarion::nord
{

namespace
{
    juce::String panelUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // Limits both values before the cast to uint8_t, so an out-of-range number gives the nearest
    // valid location instead of a wrapped one.
    juce::String locationOf (int bank, int slot)
    {
        return NordPaths::formatStage4Location ((uint8_t) juce::jlimit (0, 7, bank), (uint8_t) juce::jlimit (0, 63, slot));
    }

    juce::String plural (int count, const char* one, const char* many)
    {
        return juce::String (count) + panelUtf8 (count == 1 ? one : many);
    }
}

//==============================================================================
NordProgramMemoryPanel::NordProgramMemoryPanel()
{
    // keyPressed() needs the focus that this allows and that mouseDown() takes. Intercepting
    // clicks keeps those beside the card from reaching the components behind the panel.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    static const char* letters[] = { "A", "B", "C", "D", "E", "F", "G", "H" };

    for (int i = 0; i < 8; ++i)
    {
        auto& tab = bankTabs[(size_t) i];
        tab.letter = letters[i];
        // Toggling together with the radio group keeps one tab on at a time: switching one on
        // switches the others off, and clicking the active tab leaves it on.
        tab.setClickingTogglesState (true);
        tab.setRadioGroupId (radioGroup);
        tab.onClick = [this, i] { showBank (i); };
        addAndMakeVisible (tab);
    }

    // Sets the look only; without dontSendNotification the button would also report a click.
    bankTabs[0].setToggleState (true, juce::dontSendNotification);

    const auto text = [this] (juce::TextButton& b, const juce::String& t, std::function<void()> click)
    {
        b.setButtonText (t);
        b.onClick = std::move (click);
        addAndMakeVisible (b);
    };

    // One button with two roles: in pick mode it abandons the pick, otherwise it asks the owner to
    // close the panel.
    text (closeButton, "Fechar", [this]
    {
        if (pickMode)
            leavePickMode();
        else if (onClose)
            onClose();
    });
    text (listenButton, "Ouvir", [this]
    {
        // The size check also protects the dereference: begin() of an empty set must not be read.
        if (selection.size() == 1 && onListen)
            onListen (*selection.begin());
    });
    text (removeButton, panelUtf8 ("Tirar da memória"), [this] { removeSelection(); });
    text (undoButton, "Desfazer", [this] { if (onUndo) onUndo(); });
    text (restoreButton, "Restaurar removidos", [this] { if (onRestoreRemoved) onRestoreRemoved(); });
    // The same button confirms the position in pick mode and starts the backup otherwise;
    // updateButtons() changes its text to match.
    text (backupButton, panelUtf8 ("Salvar backup\xe2\x80\xa6"), [this]
    {
        if (pickMode)
            confirmPick();
        else if (onSaveBackup)
            onSaveBackup();
    });
    text (cancelBackupButton, "Cancelar", [this] { if (onCancelBackup) onCancelBackup(); });
    text (nextConflictButton, panelUtf8 ("Ir para a pr\xc3\xb3xima"), [this] { showNextConflict(); });

    backupButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd92b40));
    nextConflictButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a2112));
    nextConflictButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xfff4b73b));
    closeButton.setTooltip ("Esc");
    removeButton.setTooltip (panelUtf8 ("Delete \xc2\xb7 o programa sai dos bancos; nenhum arquivo \xc3\xa9 apagado"));
    undoButton.setTooltip (panelUtf8 ("Ctrl+Z / \xe2\x8c\x98Z"));

    updateButtons();
    // Progress is pulled through backupProgress rather than announced, so the timer is what
    // notices a backup starting or ending.
    startTimerHz (15);
}

NordProgramMemoryPanel::~NordProgramMemoryPanel()
{
    stopTimer();
}

//==============================================================================
void NordProgramMemoryPanel::setPrograms (std::vector<Program> newPrograms, int removed, bool canUndo, int live)
{
    // A chooser opened on the old model must not act on the new one.
    if (auto* chooser = openChooser.getComponent())
        if (auto* box = chooser->findParentComponentOfClass<juce::CallOutBox>())
            box->dismiss();

    // `cells` and `selection` hold indices into `programs`, so replacing the list invalidates
    // both; they are cleared and `cells` is rebuilt before anything draws again.
    programs = std::move (newPrograms);
    removedCount = removed;
    liveCount = live;
    undoButton.setEnabled (canUndo);

    selection.clear();
    anchorCell = -1;

    for (auto& bank : cells)
        for (auto& list : bank)
            list.clear();

    // Several programs may share a position, in list order. A bank or slot out of range goes to
    // the nearest end, so bank 9 is listed under H and may count as a clash there.
    for (size_t i = 0; i < programs.size(); ++i)
        cells[(size_t) juce::jlimit (0, 7, programs[i].bank)][(size_t) juce::jlimit (0, 63, programs[i].slot)]
            .push_back ((int) i);

    clashCount = 0;

    // Both counts are in positions: a position with three programs adds 1 to usedCount and 1 to
    // clashCount.
    for (size_t b = 0; b < 8; ++b)
    {
        auto& tab = bankTabs[b];
        tab.usedCount = 0;
        tab.clashCount = 0;

        for (const auto& list : cells[b])
        {
            tab.usedCount += list.empty() ? 0 : 1;
            tab.clashCount += list.size() >= 2 ? 1 : 0;
        }

        tab.repaint();
        clashCount += tab.clashCount;
    }

    origins.clear();

    // Labels are compared after the ending is dropped, so "Set.ns4b" and "Set.ns4p" give one
    // origin.
    for (const auto& p : programs)
        origins.addIfNotAlreadyThere (originLabel (p.origin));

    // Runs backwards so that a removal does not shift the entries still to be checked.
    for (int i = origins.size(); --i >= 0;)
        if (origins[i].trim().isEmpty())
            origins.remove (i);

    // updateButtons() has to come before resized(), which skips hidden buttons and sizes the
    // visible ones by their text.
    updateButtons();
    resized();
    repaint();
}

// Drops one known file ending, ignoring case: "Set.NS4B" becomes "Set". Other names are returned
// unchanged.
juce::String NordProgramMemoryPanel::originLabel (const juce::String& origin)
{
    for (const char* ending : { ".ns4pbundle", ".ns4b", ".ns4p" })
        if (origin.endsWithIgnoreCase (ending))
            return origin.dropLastCharacters ((int) std::strlen (ending));

    return origin;
}

// The anchor is a slot number without its bank, so it is dropped here; kept, a Shift click would
// select a range starting from a position of the previous bank. The selection itself survives and
// may span banks.
void NordProgramMemoryPanel::showBank (int bank)
{
    currentBank = juce::jlimit (0, 7, bank);
    bankTabs[(size_t) currentBank].setToggleState (true, juce::dontSendNotification);
    anchorCell = -1;
    repaint();
}

// Progress 0.0 already counts as running; an unset function or a negative value means no backup.
bool NordProgramMemoryPanel::backupRuns() const
{
    return backupProgress != nullptr && backupProgress() >= 0.0;
}

//==============================================================================
void NordProgramMemoryPanel::resized()
{
    // The card keeps a 16 px margin and grows to at most 1180 by 820. On a width of 1400 it is
    // 1180 wide and starts at x = 110.
    const int W = getWidth(), H = getHeight();
    const int w1 = juce::jmin (W, 1212), h1 = juce::jmin (H, 852);
    cardArea = { (W - (w1 - 32)) / 2, (H - (h1 - 32)) / 2, juce::jmax (0, w1 - 32), juce::jmax (0, h1 - 32) };

    // Content is inset by 24 px at the sides and 20 px at the top and bottom, hence 32 + 48 = 80
    // and 32 + 40 = 72 taken off the sizes.
    const int cx = cardArea.getX() + 24, cy = cardArea.getY() + 20;
    const int cw = juce::jmax (w1 - 80, 0), ch = juce::jmax (h1 - 72, 0);
    int y = cy, remaining = ch;

    // Moves down by the amount asked for or by what is left, so `remaining` never becomes negative
    // on a short panel.
    const auto take = [&] (int amount) { amount = juce::jmin (amount, remaining); y += amount; remaining -= amount; return amount; };

    const int hh = juce::jmin (ch, 56);
    const int closeStrip = juce::jmin (cw, 104);
    closeButton.setBounds (cx + cw - closeStrip + (closeStrip - 104) / 2, cy + (hh - 40) / 2, 104, 40);
    titleArea = { cx, cy, cw - closeStrip, juce::jmin (ch, 30) };
    subtitleArea = { cx, cy + titleArea.getHeight() + 4, cw - closeStrip, juce::jmax (hh - titleArea.getHeight() - 4, 0) };
    take (hh);
    take (12);

    const bool running = backupRuns();
    const bool clashesShown = clashCount > 0 && ! running && ! pickMode;

    if (clashesShown)
    {
        bannerArea = { cx, y, cw, juce::jmin (remaining, 56) };
        // The button keeps its 176 px width even when its strip is narrower; it is then centred on
        // the strip and overhangs both sides. The 10 px are its distance from the banner's right
        // edge.
        const int strip = cw <= 10 ? 0 : juce::jmin (cw - 10, 176);
        const int stripRight = bannerArea.getRight() - 10;
        nextConflictButton.setBounds (stripRight - strip + (strip - 176) / 2,
                                      bannerArea.getY() + (bannerArea.getHeight() - 40) / 2, 176, 40);
        nextConflictButton.setVisible (true);
        take (bannerArea.getHeight());
        take (12);
    }
    else
    {
        bannerArea = {};
        nextConflictButton.setVisible (false);
        nextConflictButton.setBounds ({});
    }

    const int tabHeight = juce::jmin (remaining, 54);
    // 56 is seven gaps of 8 px. At the full content width of 1132 each tab gets (1132 - 56) / 8 =
    // 134 px.
    const int tabWidth = (cw - 56) / 8;
    int tx = cx, widthLeft = cw;

    for (auto& tab : bankTabs)
    {
        const int w = juce::jmax (0, juce::jmin (tabWidth, widthLeft, 140));
        tab.setBounds (tx, y, w, tabHeight);
        tx += w;
        widthLeft -= w;
        const int gap = juce::jmax (0, juce::jmin (8, widthLeft));
        tx += gap;
        widthLeft -= gap;
    }

    take (tabHeight);
    take (14);

    // The button row is cut from the bottom first and the grid gets what remains, so it is the
    // grid that gives way when the banner appears.
    const int fh = juce::jmin (remaining, 48);
    const int fy = y + remaining - fh;
    remaining -= fh;
    remaining -= juce::jmin (14, remaining);
    gridArea = { cx, y, cw, remaining };

    int right = cx + cw;
    widthLeft = cw;
    const int by = fy + (fh - 44) / 2;

    // Fills the row from right to left. Each strip is limited to the remaining width, so calls
    // made earlier win when space is short; the component itself keeps its full size.
    const auto placeFromRight = [&] (juce::Component& c, int stripWanted, int buttonWidth, int gapAfter)
    {
        const int strip = juce::jmin (widthLeft, stripWanted);
        c.setBounds (right - strip + (strip - buttonWidth) / 2, by, buttonWidth, 44);
        right -= strip;
        widthLeft -= strip;
        const int gap = juce::jmin (gapAfter, widthLeft);
        right -= gap;
        widthLeft -= gap;
    };

    placeFromRight (backupButton, 190, 190, 12);

    if (clashesShown)
    {
        const int strip = juce::jmin (widthLeft, 176);
        clashNoteArea = { right - strip, fy, strip, fh };
        right -= strip;
        widthLeft -= strip;
        const int gap = juce::jmin (12, widthLeft);
        right -= gap;
        widthLeft -= gap;
    }
    else
    {
        clashNoteArea = {};
    }

    if (running)
    {
        placeFromRight (cancelBackupButton, 120, 120, 12);
    }
    else
    {
        // Listed from right to left, so on screen Ouvir comes first and Restaurar stands nearest
        // the backup button. Hidden buttons are skipped and leave no gap, which is why visibility
        // must be set beforehand.
        for (auto* b : { &restoreButton, &undoButton, &removeButton, &listenButton })
        {
            if (! b->isVisible())
                continue;

            // Text widths below 68 give 96 px, and longer ones get 28 px of padding up to 230 px:
            // 120 becomes 148, and 250 is cut to 202 + 28.
            const int best = b->getBestWidthForHeight (44);
            const int w = best < 68 ? 96 : juce::jmin (best, 202) + 28;
            placeFromRight (*b, w, w, 8);
        }
    }

    // The status line takes what the buttons left over and may end up with no width at all.
    statusArea = { cx, fy, juce::jmax (widthLeft - 8, 0), fh };
}

//==============================================================================
juce::Rectangle<int> NordProgramMemoryPanel::cellBounds (int slot) const
{
    // 42 is seven gaps of 6 px. A grid of 1132 by 514 gives positions of 136 by 59, so slot 10
    // (row 1, column 2) lies 284 px right and 65 px down from the grid's corner.
    const int cw8 = (gridArea.getWidth() - 42) / 8, ch8 = (gridArea.getHeight() - 42) / 8;
    const int r = slot / 8, c = slot % 8;

    // A grid too small for its gaps gives zero-sized positions, never negative ones.
    return { gridArea.getX() + c * (cw8 + 6), gridArea.getY() + r * (ch8 + 6), juce::jmax (cw8, 0), juce::jmax (ch8, 0) };
}

// The inverse of cellBounds(), using the same arithmetic; a change to one must be made in the
// other. Returns -1 outside the grid and in the gaps.
int NordProgramMemoryPanel::slotAt (juce::Point<int> p) const
{
    const int cw8 = (gridArea.getWidth() - 42) / 8, ch8 = (gridArea.getHeight() - 42) / 8;

    if (cw8 <= 0 || ch8 <= 0 || ! gridArea.contains (p))
        return -1;

    const int dx = p.x - gridArea.getX(), dy = p.y - gridArea.getY();
    const int c = dx / (cw8 + 6), r = dy / (ch8 + 6);

    // With positions 136 px wide, x = 140 falls in column 0 but past its width, so it is a gap.
    // The test against 7 is needed because the pixels lost in the division by 8 can reach into a
    // ninth column.
    if (c > 7 || r > 7 || dx - c * (cw8 + 6) >= cw8 || dy - r * (ch8 + 6) >= ch8)
        return -1;

    return r * 8 + c;
}

//==============================================================================
void NordProgramMemoryPanel::updateButtons()
{
    const bool running = backupRuns();
    const int n = (int) selection.size();

    // This branch sets the texts and states that pick mode changes and returns; the normal branch
    // sets them all again, so leaving pick mode needs just another call.
    if (pickMode)
    {
        closeButton.setButtonText ("Cancelar");
        closeButton.setEnabled (true);

        for (auto* b : { &listenButton, &removeButton, &undoButton, &restoreButton, &cancelBackupButton })
            b->setVisible (false);

        // Splits the combined position again: 133 gives bank 133 / 64 = 2 and slot 133 % 64 = 5.
        backupButton.setButtonText (pickTarget >= 0 ? "Gravar em " + locationOf (pickTarget / 64, pickTarget % 64)
                                                    : juce::String ("Gravar"));
        backupButton.setEnabled (pickTarget >= 0);
        backupButton.getProperties().remove ("solmeaBtnIcon");

        for (auto& tab : bankTabs)
            tab.setEnabled (true);

        return;
    }

    closeButton.setButtonText ("Fechar");
    // Closing is blocked while a backup runs, matching keyPressed(), which swallows Escape then.
    closeButton.setEnabled (! running);
    listenButton.setVisible (! running);
    listenButton.setEnabled (n == 1);
    removeButton.setVisible (! running);
    removeButton.setButtonText (n > 0 ? panelUtf8 ("Tirar da mem\xc3\xb3ria (") + juce::String (n) + ")"
                                      : panelUtf8 ("Tirar da mem\xc3\xb3ria"));
    removeButton.setEnabled (n > 0);
    undoButton.setVisible (! running);
    restoreButton.setButtonText ("Restaurar removidos (" + juce::String (removedCount) + ")");
    restoreButton.setVisible (! running && removedCount > 0);
    backupButton.setButtonText (panelUtf8 ("Salvar backup\xe2\x80\xa6"));
    // A backup needs at least one program and no position holding two; the Live programs alone do
    // not enable it.
    backupButton.setEnabled (! running && clashCount == 0 && ! programs.empty());
    cancelBackupButton.setVisible (running);

    if (clashCount > 0)
        backupButton.getProperties().set ("solmeaBtnIcon", "lock");
    else
        backupButton.getProperties().remove ("solmeaBtnIcon");

    for (auto& tab : bankTabs)
        tab.setEnabled (! running);
}

// Changes the set only. Callers follow with positionSelectionChanged() to update the buttons and
// the picture.
void NordProgramMemoryPanel::setSelected (int programIndex, bool selected)
{
    if (selected)
        selection.insert (programIndex);
    else
        selection.erase (programIndex);
}

void NordProgramMemoryPanel::removeSelection()
{
    if (selection.empty() || onRemovePrograms == nullptr)
        return;

    // Hands over a copy in ascending order, so the list stays intact if setPrograms() clears the
    // selection during the callback.
    onRemovePrograms (std::vector<int> (selection.begin(), selection.end()));
}

void NordProgramMemoryPanel::positionSelectionChanged()
{
    updateButtons();
    repaint();
}

//==============================================================================
void NordProgramMemoryPanel::beginPick (juce::String programName, int bank, std::function<void (int, int)> picked)
{
    pickMode = true;
    pickName = std::move (programName);
    // No position is preselected: the given bank is merely shown, and storing stays disabled until
    // a position is clicked.
    pickTarget = -1;
    onPicked = std::move (picked);
    // The selection and the notice belong to the normal view and would otherwise reappear once the
    // pick ends.
    selection.clear();
    notice.clear();
    // The bank is limited to the eight tabs, so a stored bank above 7 opens the last one.
    currentBank = juce::jlimit (0, 7, bank);
    bankTabs[(size_t) currentBank].setToggleState (true, juce::dontSendNotification);
    anchorCell = -1;
    repaint();
    updateButtons();
    resized();
    repaint();
}

void NordProgramMemoryPanel::confirmPick()
{
    if (! pickMode || pickTarget < 0)
        return;

    // The callback and the target are taken out and pick mode ended before the call, so the
    // callback meets a panel in its normal state and may begin another pick. The explicit nullptr
    // is needed because a moved-from std::function has no guaranteed value.
    auto picked = std::move (onPicked);
    onPicked = nullptr;
    const int target = pickTarget;
    pickMode = false;
    pickTarget = -1;
    updateButtons();
    resized();
    repaint();

    if (picked)
        picked (target / 64, target % 64);
}

// Drops the callback uncalled and asks to close the panel, whereas confirmPick() leaves closing to
// its callback. onClose comes last, after the state is reset.
void NordProgramMemoryPanel::leavePickMode()
{
    pickMode = false;
    pickTarget = -1;
    onPicked = nullptr;
    updateButtons();
    resized();
    repaint();

    if (onClose)
        onClose();
}

juce::String NordProgramMemoryPanel::pickSentence() const
{
    if (pickTarget < 0)
        return panelUtf8 ("Clique numa posi\xc3\xa7\xc3\xa3o. No Nord cada posi\xc3\xa7\xc3\xa3o guarda um programa s\xc3\xb3.");

    const auto location = locationOf (pickTarget / 64, pickTarget % 64);
    const auto& there = cells[(size_t) (pickTarget / 64)][(size_t) (pickTarget % 64)];

    if (there.empty())
        return location + panelUtf8 (" est\xc3\xa1 vazia: ") + pickName + panelUtf8 (" vai para l\xc3\xa1.");

    // Storing over the same name, ignoring case, is worded as an overwrite. With two or more
    // programs there, the replacement sentence below is used even if one of them has that name.
    if (there.size() == 1 && programs[(size_t) there.front()].name.equalsIgnoreCase (pickName))
        return location + ": grava por cima de " + pickName + ".";

    juce::StringArray names;

    for (int i : there)
        names.add (programs[(size_t) i].name);

    return location + ": " + pickName + " fica no lugar de " + names.joinIntoString (" / ")
         + panelUtf8 (", que sai da mem\xc3\xb3ria (o arquivo dele fica no disco).");
}

// One affected bank is named inside the sentence, several in brackets at its end: three positions
// in A and C read "3 posições têm dois programas (bancos A, C)".
juce::String NordProgramMemoryPanel::clashSentence() const
{
    juce::StringArray banks;

    for (const auto& tab : bankTabs)
        if (tab.clashCount > 0)
            banks.add (tab.letter);

    auto s = plural (clashCount, " posi\xc3\xa7\xc3\xa3o", " posi\xc3\xa7\xc3\xb5" "es");

    if (banks.size() == 1)
        s << " do banco " << banks[0];

    s << panelUtf8 (clashCount == 1 ? " tem dois programas" : " t\xc3\xaam dois programas");

    if (banks.size() > 1)
        s << " (bancos " << banks.joinIntoString (", ") << ")";

    return s + panelUtf8 (". Clique numa posi\xc3\xa7\xc3\xa3o amarela e escolha qual fica. Depois disso o backup pode ser salvo.");
}

juce::String NordProgramMemoryPanel::subtitleText() const
{
    juce::StringArray parts;

    // Up to three origins are named; with four the line says "4 backups" instead.
    if (! origins.isEmpty())
        parts.add (origins.size() <= 3 ? origins.joinIntoString (" + ") : juce::String (origins.size()) + " backups");

    parts.add (plural ((int) programs.size(), " programa", " programas") + panelUtf8 (" nos bancos A\xe2\x80\x93H"));

    if (removedCount > 0)
        parts.add (plural (removedCount, " tirado", " tirados"));

    if (liveCount > 0)
        parts.add (panelUtf8 ("os programas Live v\xc3\xa3o junto no backup"));

    return parts.joinIntoString (panelUtf8 (" \xc2\xb7 "));
}

// The order is selection, then notice, then the general hint; paint() chooses its colour by the
// same order.
juce::String NordProgramMemoryPanel::statusText() const
{
    if (! selection.empty())
        return plural ((int) selection.size(), " selecionado", " selecionados");

    if (notice.isNotEmpty())
        return notice;

    return panelUtf8 ("Clique para selecionar \xc2\xb7 arraste para marcar v\xc3\xa1rios \xc2\xb7 clique duas vezes para ouvir");
}

//==============================================================================
void NordProgramMemoryPanel::mouseMove (const juce::MouseEvent& e)
{
    const int slot = slotAt (e.getEventRelativeTo (this).getPosition());

    // Repaints only when the pointer enters another position or a gap, not on each movement.
    if (slot != hoverCell)
    {
        hoverCell = slot;
        repaint (gridArea);
    }
}

void NordProgramMemoryPanel::mouseExit (const juce::MouseEvent&)
{
    hoverCell = -1;
    repaint (gridArea);
}

void NordProgramMemoryPanel::mouseDown (const juce::MouseEvent& e)
{
    // Comes before the early returns, so a click anywhere on the panel gives it the keyboard, even
    // during a backup.
    grabKeyboardFocus();

    if (backupRuns())
        return;

    const int slot = slotAt (e.getEventRelativeTo (this).getPosition());

    if (slot < 0)
        return;

    if (pickMode)
    {
        // Empty, occupied and clashing positions can all be picked, and another click just moves
        // the target.
        pickTarget = currentBank * 64 + slot;
        updateButtons();
        repaint();
        return;
    }

    const auto& here = cells[(size_t) currentBank][(size_t) slot];

    if (here.empty())
        return;

    // A clashing position opens the chooser and changes neither the selection nor the anchor.
    if (here.size() >= 2)
    {
        showConflictChooser (slot);
        return;
    }

    const int p = here.front();

    // Adds the positions between anchor and click in either direction: anchor 10 and slot 5 cover
    // 5 to 10. Empty and clashing ones are passed over, and nothing already selected is removed.
    if (e.mods.isShiftDown() && anchorCell >= 0)
    {
        for (int s = juce::jmin (anchorCell, slot); s <= juce::jmax (anchorCell, slot); ++s)
            if (const auto& list = cells[(size_t) currentBank][(size_t) s]; list.size() == 1)
                selection.insert (list.front());

        dragSelects = true;
    }
    else
    {
        // The first press decides what the whole drag does: starting on an unselected program
        // selects along the way, starting on a selected one deselects.
        dragSelects = selection.count (p) == 0;
        setSelected (p, dragSelects);
    }

    anchorCell = slot;
    positionSelectionChanged();
}

void NordProgramMemoryPanel::mouseDrag (const juce::MouseEvent& e)
{
    if (backupRuns() || pickMode)
        return;

    const int slot = slotAt (e.getEventRelativeTo (this).getPosition());

    if (slot < 0)
        return;

    // Acts only where the state differs from the drag's direction, so moving within one position
    // causes no repeated updates. Clashing positions are left alone.
    if (const auto& here = cells[(size_t) currentBank][(size_t) slot]; here.size() == 1)
        if ((selection.count (here.front()) != 0) != dragSelects)
        {
            setSelected (here.front(), dragSelects);
            positionSelectionChanged();
        }
}

// The two presses of a double click also reach mouseDown() and toggle the program twice, so
// without Shift the selection ends as it began.
void NordProgramMemoryPanel::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onListen == nullptr || backupRuns() || pickMode)
        return;

    const int slot = slotAt (e.getEventRelativeTo (this).getPosition());

    if (slot < 0)
        return;

    if (const auto& here = cells[(size_t) currentBank][(size_t) slot]; here.size() == 1)
        onListen (here.front());
}

void NordProgramMemoryPanel::selectBankForKeys (int bank)
{
    // Adding 8 keeps the remainder non-negative: left from bank 0 gives (-1 + 8) % 8 = 7, and
    // right from bank 7 gives 0.
    showBank ((bank + 8) % 8);
}

// Adds to the selection, keeping programs chosen in other banks. Clashing positions are skipped
// because they are settled through the chooser.
void NordProgramMemoryPanel::selectAllSinglesOfShownBank()
{
    for (const auto& list : cells[(size_t) currentBank])
        if (list.size() == 1)
            selection.insert (list.front());

    positionSelectionChanged();
}

bool NordProgramMemoryPanel::keyPressed (const juce::KeyPress& key)
{
    // Reports every key as handled during a backup, so none has an effect here or passes on to a
    // parent component.
    if (backupRuns())
        return true;

    const int code = key.getKeyCode();
    const bool command = key.getModifiers().isCommandDown();

    // Escape undoes one level at a time: the pick, then the selection, and the panel closes only
    // when neither is left.
    if (code == juce::KeyPress::escapeKey)
    {
        if (pickMode)
            leavePickMode();
        else if (! selection.empty())
        {
            selection.clear();
            positionSelectionChanged();
        }
        else if (onClose)
            onClose();

        return true;
    }

    // Handled before the pick-mode branch so that banks can be changed while picking; a target
    // already chosen keeps its own bank.
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        selectBankForKeys (currentBank + (code == juce::KeyPress::leftKey ? -1 : 1));
        return true;
    }

    if (pickMode)
    {
        if (code == juce::KeyPress::returnKey)
        {
            confirmPick();
            return true;
        }

        // Returning here keeps Delete, select all and undo from changing the memory during a pick.
        return false;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        removeSelection();
        return true;
    }

    if (command && (code == 'A' || code == 'a'))
    {
        selectAllSinglesOfShownBank();
        return true;
    }

    if (command && (code == 'Z' || code == 'z'))
    {
        // The button's enabled state carries canUndo from setPrograms(). The key counts as handled
        // even with nothing to undo, so it does not reach a parent component.
        if (undoButton.isEnabled() && onUndo)
            onUndo();

        return true;
    }

    return false;
}

void NordProgramMemoryPanel::timerCallback()
{
    const bool running = backupRuns();

    // The layout is redone only when a backup starts or ends, since the cancel button then trades
    // places with the others; in between, repainting the status line is enough to move the bar.
    if (running != backupRunning)
    {
        backupRunning = running;
        updateButtons();
        resized();
        repaint();
    }

    if (running)
        repaint (statusArea.expanded (0, 8));
}

juce::String NordProgramMemoryPanel::getTooltip()
{
    if (hoverCell < 0)
        return {};

    juce::StringArray lines;

    // Shows each origin in full, including the file ending that the subtitle drops. An empty
    // position gives an empty text.
    for (int i : cells[(size_t) currentBank][(size_t) hoverCell])
        lines.add (programs[(size_t) i].name + panelUtf8 ("  \xc2\xb7  ") + programs[(size_t) i].origin);

    return lines.joinIntoString ("\n");
}

//==============================================================================
void NordProgramMemoryPanel::showNextConflict()
{
    // Continues just after the last conflict opened in the shown bank: bank 1 and slot 10 start at
    // 64 + 10 + 1 = 75.
    const int start = currentBank * 64 + juce::jmax (lastConflictCell, 0) + 1;

    // 512 steps cover all eight banks once, wrapping from the last position to the first, so a
    // lone conflict is found again on the final step.
    for (int i = 0; i < 512; ++i)
    {
        const int position = (start + i) % 512;
        const int bank = position / 64, slot = position % 64;

        if (cells[(size_t) bank][(size_t) slot].size() >= 2)
        {
            // The bank must be switched first, because showConflictChooser() reads currentBank.
            currentBank = bank;
            bankTabs[(size_t) bank].setToggleState (true, juce::dontSendNotification);
            anchorCell = -1;
            repaint();
            showConflictChooser (slot);
            return;
        }
    }
}

void NordProgramMemoryPanel::showConflictChooser (int slot)
{
    // Recorded for clicks on a position too, so the next-conflict button goes on from whichever
    // one was opened last.
    lastConflictCell = slot;
    auto chooser = std::make_unique<ConflictChooser> (*this, currentBank, slot, cells[(size_t) currentBank][(size_t) slot]);
    // The pointer is kept before the call-out box takes ownership of the chooser; setPrograms()
    // uses it to find and dismiss that box.
    openChooser = chooser.get();
    juce::CallOutBox::launchAsynchronously (std::move (chooser), cellBounds (slot), this);
}

} // namespace belvarion::nord

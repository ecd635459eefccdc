// The mapping page's data, layout and interaction; its painting is MidiMappingPanelPaint.cpp.

#include "ui/mapping/MidiMappingPanel.h"

#include <cmath>

namespace
{
    // The labels hold accents and bullets, and juce::String's plain char pointer constructor
    // accepts ASCII only, so such literals must pass through here.
    juce::String mappingPageText (const char* utf8) { return juce::String::fromUTF8 (utf8); }

    const juce::Colour mappingPageBurgundy (0xff8d1728u);
    const juce::Colour mappingPageRed (0xffff304fu);
    const juce::Colour mappingPageInner (0xff0e0e12u);
    const juce::Colour mappingPageMainText (0xfff4f5f7u);
    const juce::Colour mappingPageGrey (0xff9da3adu);

    // Buttons refuse keyboard focus both from the tab order and from clicks, so pressing one
    // leaves the caret where it was, for example in the search box.
    void configureMappingButton (juce::TextButton& button, bool accent)
    {
        button.setWantsKeyboardFocus (false);
        button.setMouseClickGrabsKeyboardFocus (false);

        if (accent)
        {
            button.setColour (juce::TextButton::buttonColourId, mappingPageBurgundy.darker (0.24f));
            button.setColour (juce::TextButton::buttonOnColourId, mappingPageBurgundy);
            button.setColour (juce::TextButton::textColourOffId, mappingPageRed.brighter (0.12f));
            button.setColour (juce::TextButton::textColourOnId, mappingPageMainText);
        }
        else
        {
            button.setColour (juce::TextButton::buttonColourId, mappingPageInner);
            button.setColour (juce::TextButton::buttonOnColourId, mappingPageBurgundy);
            button.setColour (juce::TextButton::textColourOffId, mappingPageMainText);
            button.setColour (juce::TextButton::textColourOnId, mappingPageMainText);
        }
    }

    void setupMappingCombo (juce::ComboBox& box)
    {
        box.setColour (juce::ComboBox::backgroundColourId, mappingPageInner);
        box.setColour (juce::ComboBox::outlineColourId, juce::Colours::white.withAlpha (0.085f));
        box.setColour (juce::ComboBox::textColourId, mappingPageMainText);
        box.setColour (juce::ComboBox::arrowColourId, mappingPageRed);
        box.setWantsKeyboardFocus (false);
    }

    // The cast turns a negative index into a huge unsigned one, so a single comparison rejects
    // both ends: −1 becomes 4294967295, which fails for every size, zero included.
    bool indexesMappingCommand (int index, int size) noexcept { return (unsigned) index < (unsigned) size; }
}

//==============================================================================
bool MidiMappingPanel::Command::sameSelectedParameterIdentity (const Command& a, const Command& b)
{
    // The parameter's index plays no part in this test, so a parameter that moves to another index
    // still matches by its id or name.
    if (a.slotIndex != b.slotIndex || a.insertIndex != b.insertIndex || a.processorIdentity != b.processorIdentity)
        return false;

    // When a has an id, it alone decides; b without an id then compares unequal even if the names
    // agree.
    if (a.parameterId.isNotEmpty())
        return a.parameterId == b.parameterId;

    // Names count when both ids are empty. With a's id empty and b's id set, the result is false
    // whatever the names say.
    return b.parameterId.isEmpty() && a.parameterName == b.parameterName;
}

bool MidiMappingPanel::Command::sameStableIdentity (const Command& a, const Command& b)
{
    // A changed channel, number, mode or binding kind makes two rows different. Label, device
    // name, binding text and parameterIndex are left out, so a new list may reword those and
    // setCommands still finds the selected row.
    return a.bindingKind == b.bindingKind && a.channel == b.channel && a.number == b.number && a.mode == b.mode
           && a.kind == b.kind && a.value == b.value && sameSelectedParameterIdentity (a, b)
           && a.hasStoredTarget == b.hasStoredTarget && a.storedSlotIndex == b.storedSlotIndex
           && a.storedParameterIndex == b.storedParameterIndex && a.storedInsertIndex == b.storedInsertIndex
           && a.storedParameterId == b.storedParameterId && a.storedParameterName == b.storedParameterName
           && a.storedProcessorIdentity == b.storedProcessorIdentity && a.storedSource == b.storedSource
           && a.storedSourceName == b.storedSourceName && a.storedChannel == b.storedChannel
           && a.storedNumber == b.storedNumber && a.storedIsNote == b.storedIsNote && a.subIndex == b.subIndex;
}

//==============================================================================
MidiMappingPanel::MidiMappingPanel()
{
    // An opaque component must fill its whole area when painting, because JUCE then skips drawing
    // what lies behind it.
    setOpaque (true);
    setMouseClickGrabsKeyboardFocus (false);

    // Position 0 means no category filter. The other names must equal Command::category character
    // for character, because counting and filtering compare the text; changing a name here without
    // changing the commands empties that category.
    const char* const names[numCategories] = { "Todos", "Transporte", "Mixer", "Instrumentos", "Efeitos", "Pad / Trigger",
                                               "Macros", "Navegação", "Live / Sessão", "Revalidar mapas" };

    for (int i = 0; i < numCategories; ++i)
        categories[(size_t) i] = { mappingPageText (names[i]), 0 };

    saveButton.setButtonText (mappingPageText ("Salvar alterações"));
    quickMapButton.setTooltip ("Voltar ao Belvarion, tocar um knob ou fader na tela e mover o controle MIDI");
    // JUCE flips the toggle before it calls onClick, so learnButtonClicked reads the new state
    // from the button instead of inverting `learning`.
    learnButton.setClickingTogglesState (true);

    for (auto* b : { &detectButton, &quickMapButton, &learnButton, &importButton, &exportButton, &armButton })
        configureMappingButton (*b, false);

    configureMappingButton (clearButton, true);
    configureMappingButton (saveButton, true);

    // These ids are read back by number in saveButtonClicked and set by number in updateDetails,
    // so the three places must agree.
    typeBox.addItem ("CC (Control Change)", 1);
    typeBox.addItem ("Nota", 2);

    for (int i = 1; i <= 16; ++i)
        channelBox.addItem ("Canal " + juce::String (i), i);

    // Ids run one above the MIDI number because JUCE reserves id 0 for "nothing selected": number
    // 0 has id 1 and number 127 has id 128.
    for (int i = 0; i < 128; ++i)
        numberBox.addItem (juce::String (i), i + 1);

    deviceBox.addItem ("Qualquer dispositivo", 1);
    controlBox.addItem ("Aguardando MIDI", 1);
    // The mode ids are stored unchanged in Command::mode, so renumbering them changes the meaning
    // of commands the owner already holds.
    modeBox.addItem ("Absoluto", 1);
    modeBox.addItem ("Relativo", 2);
    modeBox.addItem ("Alternar", 3);
    modeBox.addItem ("Momentaneo", 4);

    for (auto* box : { &typeBox, &channelBox, &numberBox, &deviceBox, &controlBox, &modeBox })
        setupMappingCombo (*box);

    // The channel and number boxes stay without a selection here; updateDetails fills them once a
    // command is selected.
    for (auto* box : { &typeBox, &deviceBox, &controlBox, &modeBox })
        box->setSelectedId (1, juce::dontSendNotification);

    searchBox.setTextToShowWhenEmpty (mappingPageText ("Buscar: Volume Canal, Pad Contínuo…"),
                                      mappingPageGrey.withAlpha (0.72f));
    searchBox.setColour (juce::TextEditor::backgroundColourId, mappingPageInner);
    searchBox.setColour (juce::TextEditor::outlineColourId, juce::Colours::white.withAlpha (0.085f));
    searchBox.setColour (juce::TextEditor::focusedOutlineColourId, mappingPageRed.withAlpha (0.72f));
    searchBox.setColour (juce::TextEditor::textColourId, mappingPageMainText);
    searchBox.setColour (juce::TextEditor::highlightColourId, mappingPageRed.withAlpha (0.3f));
    searchBox.setFont (juce::Font (12.5f));

    for (juce::Component* c : { (juce::Component*) &searchBox, (juce::Component*) &detectButton,
                                (juce::Component*) &quickMapButton, (juce::Component*) &learnButton,
                                (juce::Component*) &importButton, (juce::Component*) &exportButton,
                                (juce::Component*) &clearButton, (juce::Component*) &armButton,
                                (juce::Component*) &saveButton, (juce::Component*) &typeBox,
                                (juce::Component*) &channelBox, (juce::Component*) &numberBox,
                                (juce::Component*) &deviceBox, (juce::Component*) &controlBox,
                                (juce::Component*) &modeBox })
        addAndMakeVisible (c);

    // A new search starts at the top, since the old offset counted rows of a different filtered
    // list.
    searchBox.onTextChange = [this]
    {
        scrollOffset = 0;
        rebuildVisibleRows();
    };

    learnButton.onClick = [this] { learnButtonClicked(); };

    detectButton.onClick = [this]
    {
        // The status is set before the callback so that anything the owner reports during the call
        // replaces this text instead of being overwritten by it.
        setStatus ("Procurando controladores MIDI...", Status::Busy);

        if (onDetectDevices)
            onDetectDevices();
    };

    quickMapButton.onClick = [this]
    {
        setStatus ("Modo rapido: toque um controle na tela e depois mova o MIDI", Status::Listening);

        if (onQuickMap)
            onQuickMap();
    };

    importButton.onClick = [this] { if (onImport) onImport(); };
    exportButton.onClick = [this] { if (onExport) onExport(); };
    clearButton.onClick = [this] { clearButtonClicked(); };

    armButton.onClick = [this]
    {
        // Until setCommands first runs updateDetails the button is still enabled, so this index
        // test is what makes an early click do nothing. The callback receives a reference into
        // `commands`, which holds only until the list is replaced.
        if (indexesMappingCommand (selectedIndex, commands.size()) && onArm)
            onArm (commands.getReference (selectedIndex));
    };

    saveButton.onClick = [this] { saveButtonClicked(); };
}

MidiMappingPanel::~MidiMappingPanel()
{
    // Ticks must end before the members that timerStep touches are destroyed.
    stopTimer();
}

//==============================================================================
MidiMappingPanel::RowGeometry MidiMappingPanel::rowGeometryFor (int areaHeight, int rowCount)
{
    RowGeometry g;
    const int h = juce::jmax (0, areaHeight);
    // The aim is to fill the area with up to 12 rows. The lower limit of 1 also prevents a
    // division by zero for an empty list.
    const int q = h / juce::jlimit (1, 12, rowCount);
    // Height is held to 29..38 px. An area of 400 px with 20 rows gives 400 / 12 = 33 px, a
    // capacity of 12 and a maximum scroll of 8; with 3 rows 133 is cut to 38 and nothing scrolls.
    g.rowHeight = q < 30 ? 29 : (q > 38 ? 38 : q);
    // At least one row counts as fitting, even in an area of zero height, so callers need no
    // special case before layout.
    g.capacity = juce::jmax (1, h / g.rowHeight);
    g.maximumScroll = juce::jmax (0, rowCount - g.capacity);
    return g;
}

std::array<MidiMappingPanel::Column, 7> MidiMappingPanel::tableColumns (int width)
{
    // The six shares add up to 0.89 and the seventh column takes what is left, rounding errors
    // included. A width of 1000 gives 285, 85, 80, 115, 170, 155 and 110.
    static constexpr double shares[6] = { 0.285, 0.085, 0.08, 0.115, 0.17, 0.155 };
    std::array<Column, 7> columns;
    int x = 0;

    for (size_t j = 0; j < 7; ++j)
    {
        const int raw = j < 6 ? (int) std::lround (shares[j] * width) : width - x;
        columns[j] = { x, juce::jmax (10, raw) };
        // The offset advances by the unclamped share, so the columns keep their proportions when a
        // narrow one is widened to 10. At width 100 the third column has a share of 8 but a width
        // of 10, and the fourth starts 8 px after it.
        x += raw;
    }

    return columns;
}

int MidiMappingPanel::pillWidth (const juce::String& text, int areaWidth)
{
    // The width is estimated at 6 px a character, at least 16, plus 14 of padding, without
    // measuring the font. "CC 74" gives 30 + 14 = 44 px, cut to 36 in an area 40 px wide.
    return juce::jmin (juce::jmax (16, 6 * text.length()) + 14, juce::jmax (0, areaWidth - 4));
}

//==============================================================================
void MidiMappingPanel::setCommands (juce::Array<Command> list)
{
    // The selected command is copied before the swap, because its index means nothing in the new
    // list and its old storage is about to be released.
    Command kept;
    const bool hadSelection = indexesMappingCommand (selectedIndex, commands.size());

    if (hadSelection)
        kept = commands.getReference (selectedIndex);

    commands.swapWith (list);
    list.clear();
    selectedIndex = -1;

    if (hadSelection)
    {
        for (int i = 0; i < commands.size(); ++i)
        {
            // The first match wins if several rows share an identity. With no match the selection
            // stays at −1, and onSelect is not called either way.
            if (Command::sameStableIdentity (commands.getReference (i), kept))
            {
                selectedIndex = i;
                break;
            }
        }
    }

    // The selection must be restored before the rows are rebuilt, because rebuildVisibleRows drops
    // a selection the filter hides. updateDetails runs last since the rebuild refreshes the
    // editors only when it drops one.
    rebuildCategoryCounts();
    rebuildVisibleRows();
    updateDetails();
}

void MidiMappingPanel::setDevice (const juce::String& name, bool connected)
{
    detectedDeviceName = name;
    deviceConnected = connected;
    deviceBox.clear (juce::dontSendNotification);
    // A name that arrives with connected = false is remembered but not offered; updateDetails
    // likewise uses it only while the device is connected.
    deviceBox.addItem (connected && name.isNotEmpty() ? name : juce::String ("Qualquer dispositivo"), 1);
    deviceBox.setSelectedId (1, juce::dontSendNotification);
    repaint (toolbarArea);
}

void MidiMappingPanel::setStatus (const juce::String& text, Status kind)
{
    statusText = text;
    status = kind;
    statusSinceMs = juce::Time::getMillisecondCounter();
    repaintStatus();
}

void MidiMappingPanel::showMapped (const juce::String& target, int channel, int number, bool saved, bool isNote)
{
    // Target "Volume", channel 2, number 7, saved, reads "Mapeamento salvo: Volume  •  Ch 2  •  CC
    // 7". A mapping that lives only for the session gets the warning kind instead of success.
    setStatus ((saved ? juce::String ("Mapeamento salvo: ") : mappingPageText ("Mapeado nesta sessão: ")) + target
                   + mappingPageText ("  •  Ch ") + juce::String (channel) + mappingPageText ("  •  ")
                   + (isNote ? "Nota " : "CC ") + juce::String (number),
               saved ? Status::Success : Status::Warning);
}

void MidiMappingPanel::showActivity (const juce::String& target, int channel, int controller, int value)
{
    // The value is clamped before scaling, so the percentage stays within 0..100: 64 gives 50, 127
    // gives 100 and an out-of-range 200 also gives 100.
    const int percent = (int) std::lround (juce::jlimit (0, 127, value) * 100.0 / 127.0);
    setStatus ("ATIVO: " + target + mappingPageText ("  •  Ch ") + juce::String (channel) + mappingPageText ("  •  CC ")
                   + juce::String (controller) + mappingPageText ("  •  ") + juce::String (percent) + "%",
               Status::Success);
}

void MidiMappingPanel::showPickup (const juce::String& target, int channel, int controller)
{
    setStatus ("PICKUP: aproxime CC " + juce::String (controller) + mappingPageText (" do valor atual  •  Ch ")
                   + juce::String (channel) + mappingPageText ("  •  ") + target,
               Status::Warning);
}

void MidiMappingPanel::showConflict (const juce::String& text)
{
    setStatus (text, Status::Error);
}

void MidiMappingPanel::setLearning (bool on, bool notify)
{
    learning = on;
    // Setting the toggle silently keeps this call from coming back through learnButton.onClick.
    learnButton.setToggleState (on, juce::dontSendNotification);
    learnSinceMs = juce::Time::getMillisecondCounter();

    if (on)
    {
        setStatus (selectedIndex < 0 ? "Selecione um comando e mova um controle MIDI"
                                     : "Mova o controle que voce quer mapear",
                   Status::Listening);

        // A timer already running for the clear confirmation is left at its 12 Hz; one timer
        // serves both uses.
        if (timerHz == 0)
            startTimerAt (24);
    }
    else
    {
        // The text is replaced only if it still belongs to learning, so a success or error
        // reported meanwhile stays readable.
        if (status == Status::Listening)
            setStatus ("Modo de aprendizado pausado", Status::Idle);

        // A pending clear confirmation still needs ticks to expire, so the timer is kept for it.
        if (! clearConfirmPending)
            stopTimerNow();
    }

    // learnButtonClicked passes false and calls the callback itself, so the owner hears of a click
    // once.
    if (notify && onLearningChanged)
        onLearningChanged (on);
}

//==============================================================================
void MidiMappingPanel::rebuildCategoryCounts()
{
    // The first entry counts the whole list, so a command whose category matches none of the names
    // still appears in this total.
    categories[0].count = commands.size();

    for (int i = 1; i < numCategories; ++i)
    {
        int n = 0;

        for (const auto& c : commands)
            if (c.category == categories[(size_t) i].name)
                ++n;

        categories[(size_t) i].count = n;
    }
}

void MidiMappingPanel::rebuildVisibleRows()
{
    // visibleRows holds indices into `commands`, not copies, so it must be rebuilt whenever that
    // list changes.
    visibleRows.clearQuick();
    const auto query = searchBox.getText().trim();
    const auto& categoryName = categories[(size_t) juce::jlimit (0, numCategories - 1, selectedCategory)].name;

    for (int i = 0; i < commands.size(); ++i)
    {
        const auto& c = commands.getReference (i);

        if (selectedCategory != 0 && c.category != categoryName)
            continue;

        // A row passes if the query occurs in any one of the three texts, ignoring case. The match
        // is by substring: "cc 7" finds "CC 7" and also "CC 74".
        if (query.isNotEmpty() && ! c.label.containsIgnoreCase (query) && ! c.bindingText.containsIgnoreCase (query)
            && ! c.deviceName.containsIgnoreCase (query))
            continue;

        visibleRows.add (i);
    }

    // A selection that the filter hides is dropped, so arm and save cannot act on a command the
    // table no longer lists.
    if (selectedIndex >= 0 && (visibleRows.isEmpty() || ! visibleRows.contains (selectedIndex)))
    {
        selectedIndex = -1;
        updateDetails();
    }

    const auto geometry = rowGeometryFor (tableRowsArea.getHeight(), visibleRows.size());
    // A shorter list can leave the offset past its end. Going from 20 rows with 12 fitting to 5
    // rows lowers the maximum from 8 to 0, and the offset follows.
    scrollOffset = juce::jlimit (0, geometry.maximumScroll, scrollOffset);
    // hoveredRow is a position on screen, so after a rebuild it would mark a different command;
    // the next mouse move sets it again.
    hoveredRow = -1;
    repaint (tableArea);
}

void MidiMappingPanel::updateDetails()
{
    const bool valid = indexesMappingCommand (selectedIndex, commands.size());

    for (auto* box : { &typeBox, &channelBox, &numberBox, &deviceBox, &controlBox, &modeBox })
        box->setEnabled (valid);

    armButton.setEnabled (valid);
    saveButton.setEnabled (valid);

    if (! valid)
    {
        // Without a selection the boxes keep their last values, greyed out; only the button text
        // returns to its default.
        saveButton.setButtonText (mappingPageText ("Salvar alterações"));
        return;
    }

    const auto& c = commands.getReference (selectedIndex);
    saveButton.setButtonText (c.needsRevalidation ? juce::String ("Confirmar e revalidar")
                                                  : mappingPageText ("Salvar alterações"));
    typeBox.setSelectedId (c.bindingKind == "Nota" ? 2 : 1, juce::dontSendNotification);
    channelBox.setSelectedId (juce::jlimit (1, 16, c.channel), juce::dontSendNotification);
    // A command's default number of −1 is shown as 0, because the box has no entry for "none"; 74
    // selects id 75.
    numberBox.setSelectedId (juce::jlimit (0, 127, c.number) + 1, juce::dontSendNotification);

    juce::String device ("Qualquer dispositivo");

    // The command's own device comes first, then the connected one, then the text for any device.
    if (c.deviceName.isNotEmpty())
        device = c.deviceName;
    else if (deviceConnected && detectedDeviceName.isNotEmpty())
        device = detectedDeviceName;

    // The name is set as text, not by id, because a command may name a device that is not in the
    // list. saveButtonClicked reads it back as text for the same reason.
    deviceBox.setText (device, juce::dontSendNotification);
    controlBox.setText (c.bindingText.isNotEmpty() ? c.bindingText : juce::String ("Aguardando MIDI"),
                        juce::dontSendNotification);
    modeBox.setSelectedId (juce::jlimit (1, 4, c.mode), juce::dontSendNotification);
}

void MidiMappingPanel::repaintStatus()
{
    // The repaint reaches 8 px beyond the status line on each side, so a 280 × 19 line refreshes
    // 296 × 35.
    repaint (statusArea.getX() - 8, statusArea.getY() - 8, juce::jmax (0, statusArea.getWidth() + 16),
             juce::jmax (0, statusArea.getHeight() + 16));
}

//==============================================================================
void MidiMappingPanel::learnButtonClicked()
{
    const bool s = learnButton.getToggleState();
    // The order matters to the owner: the mode is switched and announced first, and only then is
    // the already selected command passed on as the target.
    setLearning (s, false);

    if (onLearningChanged)
        onLearningChanged (s);

    if (s && indexesMappingCommand (selectedIndex, commands.size()) && onSelect)
        onSelect (commands.getReference (selectedIndex));
}

void MidiMappingPanel::clearButtonClicked()
{
    // The first click only asks and passes false to onClearAll; a second one before the deadline
    // passes true. If the time runs out, timerStep puts the button back.
    if (! clearConfirmPending)
    {
        clearConfirmPending = true;
        clearButton.setButtonText ("Confirmar limpeza");
        setStatus ("Clique novamente para apagar todos os mapas", Status::Warning);
        clearDeadlineMs = juce::Time::getMillisecondCounter() + 4200;
        // This replaces a faster learning timer instead of running beside it, and learning goes on
        // at 12 Hz.
        startTimerAt (12);

        if (onClearAll)
            onClearAll (false);

        return;
    }

    // The pending flag is cleared before the callback, so the owner sees the finished state. The
    // timer is not stopped here: the next timerStep finds nothing pending and stops it, unless
    // learning is on.
    clearConfirmPending = false;
    clearButton.setButtonText ("Limpar mapas");

    if (onClearAll)
        onClearAll (true);
}

void MidiMappingPanel::saveButtonClicked()
{
    if (selectedIndex < 0 || ! indexesMappingCommand (selectedIndex, commands.size()) || ! onSave)
        return;

    // `auto` drops the reference, so the edits go to a copy and the list stays as it is until the
    // owner calls setCommands. Fields not assigned below, the stored ones included, go out as the
    // owner supplied them.
    auto copy = commands.getReference (selectedIndex);
    copy.bindingKind = typeBox.getSelectedId() == 2 ? "Nota" : "CC";
    copy.channel = juce::jlimit (1, 16, channelBox.getSelectedId());

    const int id = numberBox.getSelectedId();
    // This undoes the id offset of the number box: id 75 becomes 74, and id 0, meaning no
    // selection, becomes 0.
    copy.number = id > 128 ? 127 : (id <= 0 ? 0 : id - 1);
    copy.mode = juce::jlimit (1, 4, modeBox.getSelectedId());
    copy.deviceName = deviceBox.getText();
    // The text is built from the edited kind and number so that it cannot disagree with them.
    copy.bindingText = (copy.bindingKind == "Nota" ? "Nota " : "CC ") + juce::String (copy.number);
    onSave (copy);
}

//==============================================================================
void MidiMappingPanel::startTimerAt (int hz)
{
    // timerHz mirrors the JUCE timer and setLearning relies on it, so starting the timer elsewhere
    // without setting it would leave the two out of step.
    timerHz = hz;
    startTimerHz (hz);
}

void MidiMappingPanel::stopTimerNow()
{
    timerHz = 0;
    stopTimer();
}

void MidiMappingPanel::timerCallback()
{
    timerStep (juce::Time::getMillisecondCounter());
}

void MidiMappingPanel::timerStep (juce::uint32 nowMs)
{
    // The signed difference stays right when the 32-bit millisecond counter wraps. With a deadline
    // of 100 just after the wrap and a clock of 4294967290, the difference is −106, so it has not
    // expired.
    if (clearConfirmPending && (juce::int32) (nowMs - clearDeadlineMs) >= 0)
    {
        clearConfirmPending = false;
        clearButton.setButtonText ("Limpar mapas");
        setStatus ("Limpeza cancelada", Status::Idle);
    }

    // Learning has no deadline: its ticks refresh the status line and keep the timer alive until
    // setLearning (false, …).
    if (learning)
    {
        repaintStatus();
        return;
    }

    if (! clearConfirmPending)
        stopTimerNow();
}

//==============================================================================
void MidiMappingPanel::resized()
{
    const int W = getWidth(), H = getHeight();
    auto area = getLocalBounds().reduced (10, 9);
    const int areaWidth = area.getWidth();

    // The title card takes 18 % of the height, held to 96..124 and to what is available: a height
    // of 600 gives 108, and 1000 gives 124.
    heroArea = area.removeFromTop (juce::jmin (124, juce::jmin (area.getHeight(), juce::jmax (96, (int) std::lround (0.18 * H)))));
    area.removeFromTop (10);
    toolbarArea = area.removeFromTop (48);
    area.removeFromTop (10);

    auto body = area;
    // The side cards are cut first and the table gets the rest. At a width of 1000 they take 165
    // and 225, which leaves 570 for the table after margins and gaps.
    categoriesArea = body.removeFromLeft (juce::jmin (196, juce::jmin (body.getWidth(), juce::jmax (158, (int) std::lround (0.165 * W)))));
    body.removeFromLeft (10);
    detailsArea = body.removeFromRight (juce::jmin (270, juce::jmin (body.getWidth(), juce::jmax (214, (int) std::lround (0.225 * W)))));
    body.removeFromRight (10);
    tableArea = body;

    // Toolbar row.
    auto row = toolbarArea.reduced (9, 6);
    // Both cases meet at 968, where the row is 950 wide and a fifth of it is 190, so the device
    // field does not jump while the window is resized.
    deviceArea = row.removeFromLeft (juce::jmin (row.getWidth(), areaWidth >= 968 ? juce::jmin (238, row.getWidth() / 5) : 190));
    row.removeFromLeft (8);
    detectButton.setBounds (row.removeFromLeft (136));
    row.removeFromLeft (juce::jmin (row.getWidth(), juce::jmax (8, row.getWidth() / 18)));
    // From here on the buttons are cut from the right edge inwards. A cut yields at most what is
    // left, so in a narrow window the quick map button, cut last, shrinks first.
    clearButton.setBounds (row.removeFromRight (118));
    row.removeFromRight (7);
    exportButton.setBounds (row.removeFromRight (86));
    row.removeFromRight (7);
    importButton.setBounds (row.removeFromRight (86));
    row.removeFromRight (9);
    learnButton.setBounds (row.removeFromRight (154));
    row.removeFromRight (7);
    quickMapButton.setBounds (row.removeFromRight (132));

    // Table card.
    auto table = tableArea.reduced (9);
    searchBox.setBounds (table.removeFromTop (34));
    table.removeFromTop (8);
    tableHeaderArea = table.removeFromTop (28);
    tableRowsArea = table;

    // Details card: three rows of two editor cells, then the button strip.
    auto details = detailsArea.reduced (12);
    details.removeFromTop (103);
    fieldCells.clearQuick();
    // fieldCells receives the cells in this reading order: type, channel, number, device, control,
    // mode.
    juce::ComboBox* const rows[3][2] = { { &typeBox, &channelBox }, { &numberBox, &deviceBox }, { &controlBox, &modeBox } };

    for (auto& pair : rows)
    {
        // In a short card the last rows shrink, down to zero height, instead of running out of the
        // card.
        const int r = juce::jmin (40, details.getHeight());
        auto line = details.removeFromTop (r);
        const int w = line.getWidth();
        // An odd pixel goes to the right cell: a line of 246 splits into 119, a gap of 7 and 120.
        auto left = line.removeFromLeft (juce::jmin (w, (w - 7) / 2));
        line.removeFromLeft (juce::jmin (7, line.getWidth()));
        auto right = line;

        for (auto [cell, box] : { std::pair { left, pair[0] }, std::pair { right, pair[1] } })
        {
            fieldCells.add (cell);
            // The top 10 px of a cell are kept free above the box. A full row of 40 leaves 5 px
            // under the 25 px box, and a row of 20 cuts the box to 10.
            const int label = juce::jmin (10, r);
            box->setBounds (cell.getX(), cell.getY() + label, cell.getWidth(), juce::jmin (25, r - label));
        }
    }

    details.removeFromTop (juce::jmin (4, details.getHeight()));
    auto strip = details.removeFromBottom (juce::jmin (38, details.getHeight()));
    armButton.setBounds (strip.removeFromLeft (juce::jmin (82, strip.getWidth() / 3)));
    strip.removeFromLeft (7);
    saveButton.setBounds (strip);

    // The status line inside the title card.
    const int innerHeight = juce::jmax (0, heroArea.getHeight() - 20);
    // The upper 52 px stay clear above the status line. A card of 108 has 88 inside, so the line
    // starts 62 px down at its full 19; a card of 60 leaves it no height.
    const int t = juce::jmin (52, innerHeight);
    statusArea = { heroArea.getX() + 30, heroArea.getY() + 10 + t,
                   juce::jmin (juce::jmax (0, heroArea.getWidth() - 60),
                               heroArea.getWidth() >= 560 ? juce::jmin (470, heroArea.getWidth() / 2) : 280),
                   juce::jmin (19, innerHeight - t) };

    // This comes last because the scroll limit depends on the new tableRowsArea.
    rebuildVisibleRows();
}

//==============================================================================
void MidiMappingPanel::mouseMove (const juce::MouseEvent& e)
{
    const auto& R = tableRowsArea;
    const int n = visibleRows.size();
    const auto g = rowGeometryFor (R.getHeight(), n);
    int row = -1;

    if (R.contains (e.getPosition()))
    {
        const int r = (e.y - R.getY()) / g.rowHeight;

        // Pixels below the last whole row belong to no row: with 400 px and rows of 33, the final
        // 4 px give r = 12, which equals the capacity.
        if (r < juce::jmin (g.capacity, n))
            row = r;
    }

    // Repainting only when the row changes spares a redraw of the table for every pixel the mouse
    // travels.
    if (row != hoveredRow)
    {
        hoveredRow = row;
        repaint (R);
    }
}

void MidiMappingPanel::mouseExit (const juce::MouseEvent&)
{
    hoveredRow = -1;
    repaint (tableRowsArea);
}

void MidiMappingPanel::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    if (categoriesArea.contains (p))
    {
        for (int i = 0; i < categoryCells.size(); ++i)
        {
            if (categoryCells.getReference (i).contains (p))
            {
                // A cell's position in categoryCells is its category number, so the two must keep
                // the same order.
                selectedCategory = juce::jlimit (0, numCategories - 1, i);
                scrollOffset = 0;
                rebuildVisibleRows();
                repaint (categoriesArea);
                return;
            }
        }

        return;
    }

    const auto& R = tableRowsArea;
    const int n = visibleRows.size();
    const auto g = rowGeometryFor (R.getHeight(), n);

    // The scrollbar strip is tested before the rows because it overlaps their delete zone. It
    // exists only while rows overflow, and then leaves 19 of that zone's 31 px for deleting.
    if (R.contains (p) && p.x >= R.getRight() - juce::jmin (12, R.getWidth()) && n > g.capacity)
    {
        draggingScrollbar = true;
        scrollToPointer (p.y);
        return;
    }

    if (! R.contains (p))
        return;

    const int r = (p.y - R.getY()) / g.rowHeight;

    if (r >= juce::jmin (g.capacity, n))
        return;

    // A click passes through two lookups: with an offset of 5, the third row on screen is
    // visibleRows[7], and that value is the index into `commands`.
    const int i = scrollOffset + r;

    if (i >= n)
        return;

    const int c = visibleRows[i];

    if (! indexesMappingCommand (c, commands.size()))
        return;

    // A press here asks the owner to delete and leaves selection and list untouched; the row goes
    // or changes when the owner sends a new list.
    if (p.x >= R.getRight() - juce::jmin (31, R.getWidth()))
    {
        if (onDelete)
            onDelete (commands.getReference (c));

        return;
    }

    selectedIndex = c;
    // The editors are filled before onSelect runs, so the owner finds them already showing the new
    // command. Clicking the selected row again calls onSelect again.
    updateDetails();

    if (learning)
        setStatus ("Mova o controle que voce quer mapear para " + commands.getReference (c).label, Status::Listening);

    if (onSelect)
        onSelect (commands.getReference (c));

    repaint (R);
    repaint (detailsArea);
}

void MidiMappingPanel::mouseDrag (const juce::MouseEvent& e)
{
    // JUCE keeps sending drags to the component where the press began, so the pointer may leave
    // the table; scrollToPointer clamps its position.
    if (draggingScrollbar)
        scrollToPointer (e.getPosition().y);
}

void MidiMappingPanel::mouseUp (const juce::MouseEvent&)
{
    draggingScrollbar = false;
}

void MidiMappingPanel::scrollToPointer (int y)
{
    const auto& R = tableRowsArea;
    const int m = rowGeometryFor (R.getHeight(), visibleRows.size()).maximumScroll;

    // The track loses 3 px at each end. A track under 2 px is refused, which also keeps the
    // division below away from zero.
    if (R.getHeight() - 6 < 2 || m <= 0)
        return;

    // In an area 406 px high with a maximum scroll of 8, a pointer 203 px below the top gives 200
    // / 400 = 0.5 and so an offset of 4.
    const double f = juce::jlimit (0.0, 1.0, (double) (y - R.getY() - 3) / (double) (R.getHeight() - 6));
    scrollOffset = juce::jlimit (0, m, (int) std::lround (m * f));
    hoveredRow = -1;
    repaint (R);
}

void MidiMappingPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const int n = visibleRows.size();

    if (n == 0)
        return;

    // The stronger axis decides, so a sideways swipe scrolls the list too.
    float d = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? wheel.deltaX : wheel.deltaY;

    // The system's reversed ("natural") scrolling is undone here, so the direction follows the
    // physical movement.
    if (wheel.isReversed)
        d = -d;

    // Each event moves three rows whatever its size; a negative delta goes towards later rows, and
    // zero moves nothing.
    const int step = d < 0.0f ? 3 : (d > 0.0f ? -3 : 0);
    const int m = rowGeometryFor (tableRowsArea.getHeight(), n).maximumScroll;
    const int next = juce::jlimit (0, m, scrollOffset + step);

    // At either end the clamped offset does not change, so the hover mark stays and nothing is
    // redrawn.
    if (next != scrollOffset)
    {
        scrollOffset = next;
        hoveredRow = -1;
        repaint (tableRowsArea);
    }
}

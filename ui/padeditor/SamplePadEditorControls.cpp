// The sample-pad editor's controls: set-up, bindings to the target layer's parameters, the three editor pages,
// the layout of the three columns and the drawing of the panel and its list rows.

#include "ui/padeditor/SamplePadEditorPanel.h"

#include "midi/BelvarionMidiLearnTarget.h"
#include "ui/padeditor/SamplePadValueText.h"

namespace
{
    // Sets separate on and off colours, so a toggling button shows its state by turning red.
    // Callers that want another colour set it after this call, as the load button does.
    void styleSamplePadButton (juce::TextButton& b)
    {
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1b1b22u));
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffa81831u));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffe0e2e6u));
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    }

    void styleSamplePadBox (juce::ComboBox& box)
    {
        box.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff0d0d11u));
        box.setColour (juce::ComboBox::textColourId, juce::Colour (0xffeceef2u));
        box.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff373746u));
        box.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xffff3158u));
    }

    // Removes the seven properties that make a control a MIDI learn target. rebuildAttachments()
    // tags just those controls whose parameter it finds, so without this a control with no
    // parameter on the new layer would keep pointing at the previous layer's one.
    void clearSamplePadLearnTag (juce::Component& c)
    {
        auto& props = c.getProperties();

        for (auto* id : { &BelvarionMidiLearnTarget::processorPointerProperty, &BelvarionMidiLearnTarget::parameterIndexProperty,
                          &BelvarionMidiLearnTarget::slotIndexProperty, &BelvarionMidiLearnTarget::nodeIdProperty,
                          &BelvarionMidiLearnTarget::actionKindProperty, &BelvarionMidiLearnTarget::actionArgProperty,
                          &BelvarionMidiLearnTarget::displayNameProperty })
            props.remove (*id);
    }

    juce::String samplePadOnText (bool on)
    {
        return on ? "Canal ligado" : "Canal desligado";
    }
}

// Builds the panel in its unbound state: every control is styled, given its callbacks and added,
// but no attachment exists until rebuildAttachments() runs with an engine. The constructor
// therefore ends by hiding the pages that are not current and disabling the controls.
SamplePadEditorPanel::SamplePadEditorPanel()
{
    padList.setName (juce::String::fromUTF8 ("Pads disponíveis"));
    // The panel is its own list model, so the rows come from padEntries through getNumRows() and
    // paintListBoxItem().
    padList.setModel (this);
    // paintListBoxItem() draws its badge at y 13 with a height of 20, which is centred for this
    // row height: (46 - 20) / 2 = 13. A new height needs a new badge position.
    padList.setRowHeight (46);
    padList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    padList.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff333341u));
    padList.setOutlineThickness (1);
    addAndMakeVisible (padList);

    styleSamplePadBox (channelBox);
    channelBox.onChange = [this] { onChannelBoxChanged(); };
    addAndMakeVisible (channelBox);

    loadButton.setButtonText ("Carregar no canal");
    styleSamplePadButton (loadButton);
    // Has to follow styleSamplePadButton(), which sets the same colour id and would overwrite this
    // red.
    loadButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xffd92b40u));
    loadButton.onClick = [this] { loadSelectedPad(); };
    addAndMakeVisible (loadButton);

    refreshButton.setButtonText ("Atualizar lista");
    styleSamplePadButton (refreshButton);
    refreshButton.onClick = [this] { refreshPadEntries (true); };
    addAndMakeVisible (refreshButton);

    onSwitch.setButtonText (samplePadOnText (false));
    styleSamplePadButton (onSwitch);
    onSwitch.setClickingTogglesState (true);
    // The text follows every change of the switch (a click, or the parameter moved from elsewhere), so it never
    // reads "Canal ligado" on a layer that is off.
    onSwitch.onStateChange = [this] { onSwitch.setButtonText (samplePadOnText (onAttachment != nullptr && onSwitch.getToggleState())); };
    onSwitch.onClick = [this]
    {
        // With no attachment the switch controls no parameter, so the text stays "Canal desligado"
        // whatever the toggle state is.
        onSwitch.setButtonText (samplePadOnText (onAttachment != nullptr && onSwitch.getToggleState()));

        // JUCE calls a button's listeners before its onClick, so the attachment has already
        // written the new value to the parameter when onLayerChanged runs.
        if (onLayerChanged)
            onLayerChanged();
    };
    addAndMakeVisible (onSwitch);

    configureSlider (volumeKnob, "VOLUME", true);
    configureSlider (attackKnob, "ATTACK", false);
    configureSlider (releaseKnob, "RELEASE", false);
    configureSlider (lowCutKnob, "LOW CUT", false);
    configureSlider (highCutKnob, "HIGH CUT", false);
    configureSlider (reverbKnob, "REVERB", false);
    configureSlider (delayKnob, "DELAY", false);
    configureSlider (transposeKnob, "TRANSPOSE", false);

    int tabIndex = 0;

    // The order of this list fixes the page numbers: 0 for sample, 1 for filter, 2 for amp.
    // showEditorPage(), updateEditorPageVisibility() and resized() use the same numbers.
    for (auto* tab : { &sampleTab, &filterTab, &ampTab })
    {
        styleSamplePadButton (*tab);
        tab->setClickingTogglesState (true);
        // The radio group switches the other two tabs off on a click, and a click on the tab that
        // is already on leaves it on, so one page stays marked.
        tab->setRadioGroupId (0x5ad);
        // tabIndex is captured by value. A reference would dangle after the constructor and would
        // not keep a separate number for each tab.
        tab->onClick = [this, tabIndex] { showEditorPage (tabIndex); };
        addAndMakeVisible (*tab);
        ++tabIndex;
    }

    sampleTab.setButtonText ("Sample");
    filterTab.setButtonText ("Filtro Nord");
    ampTab.setButtonText ("Amp e EQ");
    // Without a notification the tab lights up but its onClick does not run, so no page change and
    // no layout happen during construction.
    sampleTab.setToggleState (true, juce::dontSendNotification);

    filterOnSwitch.setButtonText ("FILTRO ON");
    brightSwitch.setButtonText ("BRIGHT");
    velocitySwitch.setButtonText ("VELOCITY");
    ampEqSwitch.setButtonText ("AMP EQ ON");

    // These toggles get no radio group, so each one switches independently of the others.
    for (auto* s : { &filterOnSwitch, &brightSwitch, &velocitySwitch, &ampEqSwitch })
    {
        styleSamplePadButton (*s);
        s->setClickingTogglesState (true);
        addAndMakeVisible (*s);
    }

    // Item ids start at 1 because JUCE keeps 0 for "nothing selected". The combo attachment works
    // with the item's index over the item count less one, so the third of six entries stands for 2
    // / 5 = 0.4 of the range. The lists must thus be filled before rebuildAttachments() runs, and
    // their order and length must match the parameter's choices.
    filterTypeBox.addItemList ({ "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" }, 1);
    keyTrackBox.addItemList ({ "Off", "1/3", "2/3", "1:1" }, 1);
    driveBox.addItemList ({ "Off", "Drive 1", "Drive 2", "Drive 3" }, 1);

    for (auto* box : { &filterTypeBox, &keyTrackBox, &driveBox })
    {
        styleSamplePadBox (*box);
        addAndMakeVisible (*box);
    }

    configureSlider (cutoffKnob, "CUTOFF", false);
    configureSlider (resonanceKnob, "RES / HP", false);
    configureSlider (envAmountKnob, "ENV AMT", false);
    configureSlider (filterAttackKnob, "FILTER ATTACK", false);
    configureSlider (filterDecayKnob, "FILTER DECAY", false);
    configureSlider (filterReleaseKnob, "FILTER RELEASE", false);
    configureSlider (bassKnob, "BASS", false);
    configureSlider (midKnob, "MID", false);
    configureSlider (midFreqKnob, "MID FREQ", false);
    configureSlider (trebleKnob, "TREBLE", false);
    configureSlider (compressorKnob, "COMPRESSOR", false);

    // Every knob reads its value in its unit ("18000 Hz", "0.55 s", "+3.0 dB", "25%"), with or without a layer bound.
    for (auto* knob : boundKnobs())
        applyKnobReading (*knob);

    addAndMakeVisible (waveform);

    statusText = "Selecione um pad instalado";
    // Valid because paint() starts by filling the whole panel with a colour of full alpha. JUCE
    // then skips painting what lies behind it.
    setOpaque (true);
    // Has to come after the addAndMakeVisible() calls, which have made the controls of all three
    // pages visible at once.
    updateEditorPageVisibility();
    setControlsEnabled (false);
}

// Gives a slider its look and behaviour but no range or parameter; those come with the attachment.
// The name given here is not the caption on screen, which layoutKnobGrid() stores and paint()
// draws.
void SamplePadEditorPanel::configureSlider (juce::Slider& slider, const juce::String& name, bool fader)
{
    slider.setName (name);
    slider.setSliderStyle (fader ? juce::Slider::LinearVertical : juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, fader ? 62 : 66, 18);
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff3158u));
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffd5d8deu));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // A turn of the mouse wheel over the panel must not change a sound value, so the slider leaves
    // wheel events alone.
    slider.setScrollWheelEnabled (false);
    // Keeps an enclosing viewport from taking a drag on the knob as a scroll gesture.
    slider.setViewportIgnoreDragFlag (true);
    // The value bubble shows while dragging, not while hovering, and is a child of this panel
    // instead of a desktop window.
    slider.setPopupDisplayEnabled (true, false, this);
    // Reports once when the drag ends instead of at every value on the way. The callback is
    // optional, hence the test.
    slider.onDragEnd = [this] { if (onLayerChanged) onLayerChanged(); };
    addAndMakeVisible (slider);
}

// Finds the unit of a knob by its address, not by its name or parameter. The table holds the same
// nineteen knobs as boundKnobs(), and a knob added there needs a row here too.
belvarion::padeditor::KnobReading SamplePadEditorPanel::readingOf (const juce::Slider& knob) const
{
    using R = belvarion::padeditor::KnobReading;
    const std::pair<const juce::Slider*, R> readings[] = {
        { &volumeKnob, R::level }, { &attackKnob, R::seconds }, { &releaseKnob, R::seconds }, { &lowCutKnob, R::percent },
        { &highCutKnob, R::percent }, { &reverbKnob, R::percent }, { &delayKnob, R::percent }, { &transposeKnob, R::semitones },
        { &cutoffKnob, R::hertz }, { &resonanceKnob, R::percent }, { &envAmountKnob, R::signedPercent },
        { &filterAttackKnob, R::seconds }, { &filterDecayKnob, R::seconds }, { &filterReleaseKnob, R::seconds },
        { &bassKnob, R::decibels }, { &midKnob, R::decibels }, { &midFreqKnob, R::hertz }, { &trebleKnob, R::decibels },
        { &compressorKnob, R::percent },
    };

    for (const auto& [k, reading] : readings)
        if (k == &knob)
            return reading;

    // A knob missing from the table falls back to percent, so it shows a wrong unit instead of
    // failing.
    return R::percent;
}

// Installs the knob's unit and its conversions in both directions, so that typed text is parsed by
// the same rule that wrote it. It runs in the constructor and again after each slider attachment,
// which replaces these functions.
void SamplePadEditorPanel::applyKnobReading (juce::Slider& knob)
{
    const auto reading = readingOf (knob);
    knob.setTextValueSuffix (belvarion::padeditor::knobSuffix (reading));
    // The lambda holds a copy of the reading and no reference to the knob or the panel.
    knob.textFromValueFunction = [reading] (double v) { return belvarion::padeditor::knobValueText (reading, v); };
    knob.valueFromTextFunction = [reading] (const juce::String& t) { return belvarion::padeditor::knobValueFromText (reading, t); };
    // Assigning the functions does not change the text on screen, so the box is refreshed here,
    // even if the value stays the same.
    knob.updateText();
}

// The order is a contract with knobStems in rebuildAttachments(), which pairs the two by index:
// entry 8 is cutoffKnob and goes with "nFilterCut". The size is fixed at 19, and an entry dropped
// without changing it would leave a null pointer that the loops dereference.
std::array<juce::Slider*, 19> SamplePadEditorPanel::boundKnobs()
{
    return { &volumeKnob, &attackKnob, &releaseKnob, &lowCutKnob, &highCutKnob, &reverbKnob, &delayKnob, &transposeKnob,
             &cutoffKnob, &resonanceKnob, &envAmountKnob, &filterAttackKnob, &filterDecayKnob, &filterReleaseKnob,
             &bassKnob, &midKnob, &midFreqKnob, &trebleKnob, &compressorKnob };
}

// Looks a parameter up by its id, made of the stem and the layer number: "vol" with targetLayer 3
// gives "vol3". The result is null when there is no engine or no parameter has that id, and
// callers skip the control in that case.
juce::AudioProcessorParameter* SamplePadEditorPanel::layerParameter (const char* stem) const
{
    if (engine == nullptr)
        return nullptr;

    const auto id = juce::String (stem) + juce::String (targetLayer);

    for (auto* p : engine->getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
            if (withId->paramID == id)
                return p;

    return nullptr;
}

// Binds every control to the parameters of targetLayer. It must run again whenever the engine or
// the target layer changes, as the attachments hold on to the parameters they were built with.
void SamplePadEditorPanel::rebuildAttachments()
{
    // The old attachments go first. A new attachment moves its control to the new layer's value at
    // once, and an old one still listening would write that value into the previous layer.
    onAttachment.reset();
    sliderAttachments.clear();
    buttonAttachments.clear();
    comboAttachments.clear();

    // Tags are cleared for every control before the engine test, so an unbound panel offers no
    // MIDI learn targets.
    for (auto* knob : boundKnobs())
        clearSamplePadLearnTag (*knob);

    for (juce::Component* c : { (juce::Component*) &onSwitch, (juce::Component*) &filterOnSwitch, (juce::Component*) &brightSwitch,
                                (juce::Component*) &velocitySwitch, (juce::Component*) &ampEqSwitch, (juce::Component*) &filterTypeBox,
                                (juce::Component*) &keyTrackBox, (juce::Component*) &driveBox })
        clearSamplePadLearnTag (*c);

    // With no engine the panel stays unbound: old bindings and tags are already gone, the controls
    // are disabled and the switch reads off.
    if (engine == nullptr)
    {
        setControlsEnabled (false);
        onSwitch.setButtonText (samplePadOnText (false));
        return;
    }

    setControlsEnabled (true);

    // Must keep the order of boundKnobs(), since the loop below pairs stem i with knob i. A swap
    // would compile and bind a knob to the wrong parameter.
    const char* const knobStems[19] = { "vol", "attack", "release", "lcut", "hcut", "rvb", "dly", "transp", "nFilterCut",
                                        "nFilterRes", "nFilterEnvAmt", "nFilterEnvA", "nFilterEnvD", "nFilterEnvR", "nAmpBass",
                                        "nAmpMid", "nAmpMidHz", "nAmpTreble", "comp" };
    const auto knobs = boundKnobs();

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        // The attachment needs a ranged parameter. A missing one, or one of another type, leaves
        // this knob unbound and untagged while the loop goes on with the rest.
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (layerParameter (knobStems[i])))
        {
            sliderAttachments.push_back (std::make_unique<juce::SliderParameterAttachment> (*p, *knobs[i], nullptr));
            BelvarionMidiLearnTarget::tag (*knobs[i], *engine, *p, {}, -1, 0);
            // The attachment installs the parameter's own texts (seven decimals for a continuous range).
            applyKnobReading (*knobs[i]);
        }
    }

    // Kept outside the block so that the last line can read the switch's real state after
    // everything is bound.
    juce::AudioProcessorParameter* onParameter = nullptr;

    if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (layerParameter ("on")))
    {
        onParameter = p;
        // Held in its own member, not in buttonAttachments, because the callbacks of onSwitch test
        // it to tell a bound switch from an unbound one.
        onAttachment = std::make_unique<juce::ButtonParameterAttachment> (*p, onSwitch, nullptr);
        BelvarionMidiLearnTarget::tag (onSwitch, *engine, *p, {}, -1, 0);
    }

    const std::pair<const char*, juce::Button*> switches[] = { { "nFilterOn", &filterOnSwitch }, { "nFilterBright", &brightSwitch },
                                                                { "nFilterVel", &velocitySwitch }, { "nAmpEqOn", &ampEqSwitch } };

    for (const auto& [stem, button] : switches)
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (layerParameter (stem)))
        {
            buttonAttachments.push_back (std::make_unique<juce::ButtonParameterAttachment> (*p, *button, nullptr));
            BelvarionMidiLearnTarget::tag (*button, *engine, *p, {}, -1, 0);
        }
    }

    const std::pair<const char*, juce::ComboBox*> boxes[] = { { "nFilterType", &filterTypeBox }, { "nFilterTrack", &keyTrackBox },
                                                               { "nFilterDrive", &driveBox } };

    for (const auto& [stem, box] : boxes)
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (layerParameter (stem)))
        {
            comboAttachments.push_back (std::make_unique<juce::ComboBoxParameterAttachment> (*p, *box, nullptr));
            BelvarionMidiLearnTarget::tag (*box, *engine, *p, {}, -1, 0);
        }
    }

    // While the attachment is being built onAttachment is still null, so a toggle made by its
    // first update writes "Canal desligado" even for a layer that is on. Reading the parameter
    // here puts the text right, with the 0.5 threshold that the button attachment uses.
    onSwitch.setButtonText (samplePadOnText (onParameter != nullptr && onParameter->getValue() >= 0.5f));
}

// Covers the controls bound to parameters and the load button. The tabs, the channel box and the
// refresh button are left out, so they still work without an engine.
void SamplePadEditorPanel::setControlsEnabled (bool enabled)
{
    for (auto* knob : boundKnobs())
        knob->setEnabled (enabled);

    for (juce::Component* c : { (juce::Component*) &filterOnSwitch, (juce::Component*) &brightSwitch, (juce::Component*) &velocitySwitch,
                                (juce::Component*) &ampEqSwitch, (juce::Component*) &filterTypeBox, (juce::Component*) &keyTrackBox,
                                (juce::Component*) &driveBox, (juce::Component*) &onSwitch })
        c->setEnabled (enabled);

    // Loading also needs at least one row. The count is read at this moment, so the button follows
    // a changed list when this method is called again.
    loadButton.setEnabled (enabled && getNumRows() > 0);
}

// Switches page in a fixed order: the number and the tabs, then visibility, then layout, then
// repaint. A page outside the range is clamped, so 5 opens page 2.
void SamplePadEditorPanel::showEditorPage (int page)
{
    editorPage = juce::jlimit (0, 2, page);
    // The tabs are set without a notification because their onClick calls this method, which would
    // then run again from inside itself.
    sampleTab.setToggleState (editorPage == 0, juce::dontSendNotification);
    filterTab.setToggleState (editorPage == 1, juce::dontSendNotification);
    ampTab.setToggleState (editorPage == 2, juce::dontSendNotification);
    updateEditorPageVisibility();
    // A layout is needed even at the same size, since reverb and delay have other cells on each
    // page: reverb is item 4 on page 0 (second row, first column) and item 6 on page 2 (second
    // row, third column).
    resized();
    // The captions are painted by the panel itself, so moving the child controls does not refresh
    // all of them.
    repaint (areas.editorColumn);
}

void SamplePadEditorPanel::updateEditorPageVisibility()
{
    const bool p0 = editorPage == 0, p1 = editorPage == 1, p2 = editorPage == 2;

    for (juce::Component* c : { (juce::Component*) &waveform, (juce::Component*) &volumeKnob, (juce::Component*) &attackKnob,
                                (juce::Component*) &releaseKnob, (juce::Component*) &lowCutKnob, (juce::Component*) &highCutKnob,
                                (juce::Component*) &transposeKnob })
        c->setVisible (p0);

    for (juce::Component* c : { (juce::Component*) &filterOnSwitch, (juce::Component*) &filterTypeBox, (juce::Component*) &cutoffKnob,
                                (juce::Component*) &resonanceKnob, (juce::Component*) &keyTrackBox, (juce::Component*) &driveBox,
                                (juce::Component*) &brightSwitch, (juce::Component*) &velocitySwitch, (juce::Component*) &envAmountKnob,
                                (juce::Component*) &filterAttackKnob, (juce::Component*) &filterDecayKnob, (juce::Component*) &filterReleaseKnob })
        c->setVisible (p1);

    for (juce::Component* c : { (juce::Component*) &ampEqSwitch, (juce::Component*) &bassKnob, (juce::Component*) &midKnob,
                                (juce::Component*) &midFreqKnob, (juce::Component*) &trebleKnob, (juce::Component*) &compressorKnob })
        c->setVisible (p2);

    // These two appear on pages 0 and 2, so they stay out of the lists above, where the last
    // setVisible() call would win and hide them on page 0.
    reverbKnob.setVisible (p0 || p2);
    delayKnob.setVisible (p0 || p2);
}

//==============================================================================
void SamplePadEditorPanel::layoutKnobGrid (juce::Rectangle<int> area, int columns, int rows,
                                           const std::vector<std::pair<juce::Component*, juce::String>>& items, bool compact, int gap)
{
    // The gaps are taken off before the division: 430 wide with four columns and a gap of 10 gives
    // (430 - 30) / 4 = 100. Below the minimum the cells stop shrinking and the grid runs past the
    // area.
    const int cellW = std::max ((area.getWidth() - gap * (columns - 1)) / columns, compact ? 44 : 58);
    const int cellH = std::max ((area.getHeight() - gap * (rows - 1)) / rows, compact ? 38 : 54);

    // Each item needs a caption slot, so an item beyond the number of slots gets neither a caption
    // nor bounds.
    for (size_t i = 0; i < items.size() && i < areas.captions.size(); ++i)
    {
        // Items fill the grid row by row: with four columns, item 6 lands in column 2 of row 1,
        // counted from zero.
        const int col = (int) i % columns, row = (int) i / columns;
        juce::Rectangle<int> cell (area.getX() + col * (cellW + gap), area.getY() + row * (cellH + gap), cellW, cellH);
        auto& slot = areas.captions[i];
        // Cuts the caption band off the top of the cell, so the code below places the control in
        // what is left.
        slot.area = cell.removeFromTop (std::min (cellH, compact ? 13 : 17));
        slot.text = items[i].second;
        auto* c = items[i].first;

        if (dynamic_cast<juce::Slider*> (c) != nullptr)
        {
            c->setBounds (cell.reduced (compact ? 2 : 4, 0));
        }
        else
        {
            // Buttons and boxes do not stretch like a knob: they are at most 32 high and centred.
            // A cell 100 wide gives a width of 92 and a margin of 4 on each side.
            const int w = std::max (20, cellW - (compact ? 4 : 8));
            const int h = std::min (32, cell.getHeight());
            c->setBounds (cell.getX() + (cellW - w) / 2, cell.getY() + (cell.getHeight() - h) / 2, w, h);
        }
    }
}

// Computes every rectangle that paint() uses as well as the children's bounds, so the two stay in
// step. The outer columns are cut off first and the editor column gets the rest.
void SamplePadEditorPanel::resized()
{
    const bool compact = getWidth() < 900 || getHeight() < 420;
    const int G = compact ? 6 : 10;
    auto inner = getLocalBounds().reduced (compact ? 8 : 12, compact ? 6 : 10);
    const int W = inner.getWidth();

    // Each minimum meets its fraction at the threshold, so a column does not jump as the window
    // grows: 1125 / 5 = 225 and 1290 / 6 = 215. A panel 1000 wide and not compact has W = 976, so
    // the columns take 225 and 215, and two gaps of 10 leave 516 for the editor.
    const int listW = compact ? (W < 644 ? 148 : std::min (W * 23 / 100, 200)) : (W < 1125 ? 225 : std::min (W / 5, 310));
    const int channelW = compact ? (W < 661 ? 152 : std::min (W * 23 / 100, 196)) : (W < 1290 ? 215 : std::min (W / 6, 270));

    // Clears the captions of the previous page. The filter page uses twelve and the others eight,
    // so four old ones would otherwise still be painted.
    areas = {};
    areas.listColumn = inner.removeFromLeft (std::min (listW, inner.getWidth()));
    inner.removeFromLeft (std::min (G, inner.getWidth()));
    areas.channelColumn = inner.removeFromRight (std::min (channelW, inner.getWidth()));
    inner.removeFromRight (std::min (G, inner.getWidth()));
    areas.editorColumn = inner;

    // Cuts a strip off r and returns it, limited to the height that is left, so a short panel ends
    // in empty strips and not in negative sizes. Calls that ignore the result just make a gap.
    auto clampedTake = [] (juce::Rectangle<int>& r, int h, bool fromBottom)
    {
        h = std::max (0, std::min (h, r.getHeight()));
        return fromBottom ? r.removeFromBottom (h) : r.removeFromTop (h);
    };

    // List column.
    {
        // The 28 at the top leaves room for the title, which drawPanel() draws from 8 to 24 below
        // the panel's edge.
        auto c = areas.listColumn.reduced (compact ? 8 : 12, compact ? 22 : 28);
        areas.countLine = clampedTake (c, compact ? 20 : 28, true);
        clampedTake (c, compact ? 4 : 6, true);
        refreshButton.setBounds (clampedTake (c, compact ? 32 : 30, true));
        clampedTake (c, compact ? 5 : 7, true);
        padList.setBounds (c);
    }

    // Editor column.
    {
        auto c = areas.editorColumn.reduced (compact ? 8 : 13, compact ? 22 : 29);
        auto header = clampedTake (c, compact ? 28 : 48, false);
        const int badgeZone = compact ? 58 : 66;
        const int R = std::max (0, c.getWidth() - badgeZone);
        const int nameW = std::min (R, std::max (R * 44 / 100, compact ? 96 : 140));
        areas.selectionName = header.withWidth (nameW);
        areas.infoLine = { header.getX() + nameW, header.getY(), std::max (0, R - nameW), header.getHeight() };
        const int badgeW = compact ? 54 : 62;
        const auto zone = juce::Rectangle<int> (header.getX() + R, header.getY(), badgeZone, header.getHeight());
        areas.badge = juce::Rectangle<int> (badgeW, 20).withCentre (zone.getCentre());

        clampedTake (c, compact ? 4 : 7, false);
        auto tabs = clampedTake (c, compact ? 32 : 31, false);
        const int tabW = std::max ((c.getWidth() - 12) / 3, 64);
        sampleTab.setBounds (tabs.getX(), tabs.getY(), tabW, tabs.getHeight());
        filterTab.setBounds (tabs.getX() + tabW + 6, tabs.getY(), tabW, tabs.getHeight());
        // The last tab runs to the right edge and takes up the pixels lost in the division: for
        // 490 the first two are 159 wide and this one is 160.
        ampTab.setBounds (tabs.getX() + 2 * (tabW + 6), tabs.getY(), std::max (0, tabs.getRight() - (tabs.getX() + 2 * (tabW + 6))),
                          tabs.getHeight());
        clampedTake (c, compact ? 5 : 8, false);

        if (editorPage == 0)
        {
            // The waveform takes a share of the height between a minimum and a maximum. The
            // thresholds are where the share reaches the minimum, as in 316 * 38 / 100 = 120, so
            // the height grows without a jump.
            int h = compact ? (c.getHeight() < 154 ? 40 : std::min (c.getHeight() * 26 / 100, 68))
                            : (c.getHeight() < 316 ? 120 : std::min (c.getHeight() * 38 / 100, 220));
            waveform.setBounds (clampedTake (c, h, false));
            clampedTake (c, compact ? 5 : 8, false);
            layoutKnobGrid (c, 4, 2, { { &attackKnob, "ATTACK" }, { &releaseKnob, "RELEASE" }, { &lowCutKnob, "HPF LEGADO" },
                                       { &highCutKnob, "LPF LEGADO" }, { &reverbKnob, "REVERB" }, { &delayKnob, "DELAY" },
                                       { &transposeKnob, "TRANSPOSE" }, { &volumeKnob, "VOLUME" } },
                            compact, G);
        }
        else if (editorPage == 1)
        {
            waveform.setBounds ({});
            layoutKnobGrid (c, 4, 3, { { &filterOnSwitch, "FILTRO" }, { &filterTypeBox, "TIPO" }, { &cutoffKnob, "CUTOFF" },
                                       { &resonanceKnob, "RES / FREQ HP" }, { &keyTrackBox, "KEY TRACK" }, { &driveBox, "DRIVE" },
                                       { &brightSwitch, "BRIGHT" }, { &velocitySwitch, "VELOCITY" }, { &envAmountKnob, "ENV AMOUNT" },
                                       { &filterAttackKnob, "ENV ATTACK" }, { &filterDecayKnob, "ENV DECAY" },
                                       { &filterReleaseKnob, "ENV RELEASE" } },
                            compact, G);
        }
        else
        {
            waveform.setBounds ({});
            layoutKnobGrid (c, 4, 2, { { &ampEqSwitch, "AMP EQ" }, { &bassKnob, "BASS 100 HZ" }, { &midKnob, "MID" },
                                       { &midFreqKnob, "MID FREQ" }, { &trebleKnob, "TREBLE 4 KHZ" },
                                       { &compressorKnob, "COMPRESSOR" }, { &reverbKnob, "REVERB" }, { &delayKnob, "DELAY" } },
                            compact, G);
        }
    }

    // Channel column.
    {
        auto c = areas.channelColumn.reduced (compact ? 8 : 13, compact ? 22 : 30);
        areas.currentCaption = clampedTake (c, compact ? 14 : 16, false);
        areas.currentName = clampedTake (c, compact ? 22 : 30, false);
        clampedTake (c, compact ? 4 : 8, false);
        channelBox.setBounds (clampedTake (c, 32, false));
        clampedTake (c, compact ? 5 : 8, false);
        onSwitch.setBounds (clampedTake (c, 32, false));
        clampedTake (c, compact ? 6 : 12, false);
        // From here the strips are taken from the bottom, which keeps the load button at the foot
        // of the column. The meter gets what remains in the middle.
        loadButton.setBounds (clampedTake (c, compact ? 40 : 44, true));
        clampedTake (c, compact ? 4 : 8, true);
        // The status takes half of the remaining height within its limits: 60 left gives 30, and
        // 200 left gives 50 in the normal layout.
        areas.status = clampedTake (c, juce::jlimit (18, compact ? 34 : 50, c.getHeight() / 2), true);
        clampedTake (c, compact ? 4 : 10, true);
        const int meterH = std::min (c.getHeight(), 210);
        areas.meter = { c.getCentreX() - 13, c.getY(), std::min (26, c.getWidth()), meterH };
    }
}

//==============================================================================
void SamplePadEditorPanel::drawPanel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title)
{
    if (area.isEmpty())
        return;

    // Half a pixel inward puts the one-pixel outline on whole pixels and keeps it inside the area.
    const auto r = area.toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xff14141au));
    g.fillRoundedRectangle (r, 14.0f);
    g.setColour (juce::Colour (0xff2b2b36u));
    g.drawRoundedRectangle (r, 14.0f, 1.0f);
    g.setColour (juce::Colour (0xff8e8c99u));
    g.setFont (juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (0.1f));
    g.drawText (title, area.getX() + 14, area.getY() + 8, std::max (0, area.getWidth() - 28), std::min (16, area.getHeight()),
                juce::Justification::centredLeft, true);
}

// Draws from the rectangles stored by resized() and the current selection, without laying anything
// out. The child controls paint themselves on top.
void SamplePadEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0du));
    drawPanel (g, areas.listColumn, juce::String::fromUTF8 ("PADS DISPONÍVEIS"));
    drawPanel (g, areas.editorColumn, editorPage == 0 ? "EDITOR DE SAMPLE" : editorPage == 1 ? "FILTRO E ENVELOPE NORD" : "AMP E EQ NORD");
    drawPanel (g, areas.channelColumn, "PAD NO CANAL");

    int padRows = 0;

    // Import rows are list entries but not installed pads, so they are left out of the count.
    for (const auto& e : padEntries)
        padRows += isImportRow (e) ? 0 : 1;

    g.setColour (juce::Colour (0xff8e949eu));
    g.setFont (juce::Font (10.0f));
    g.drawText (juce::String (padRows) + " pads sampleados instalados", areas.countLine, juce::Justification::centredLeft, true);

    // The selected row can be -1 or lie past the end of the list, and getReference() does not
    // check its index in a release build. Each later use of the row therefore depends on this
    // test.
    const bool valid = selectedPadRow >= 0 && selectedPadRow < padEntries.size();
    const bool importSelected = valid && isImportRow (padEntries.getReference (selectedPadRow));

    g.setColour (juce::Colour (0xfff1f2f5u));
    g.setFont (juce::Font (22.0f, juce::Font::bold));
    g.drawText (! valid ? "Selecione um pad" : importSelected ? "Importar Pad Nord"
                                                             : VedizurProcessor::prettyLabel (padEntries.getReference (selectedPadRow).name),
                areas.selectionName, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffef214bu));
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText (importSelected ? "IMPORTAR" : "SAMPLE", areas.badge, juce::Justification::centred, false);

    if (valid)
    {
        const auto& e = padEntries.getReference (selectedPadRow);
        // A copy, because text is appended below and the entry must stay as it is. A pad with
        // files reads as library, first file name and size, and the leading separator is dropped
        // when the library is empty.
        auto info = e.library;

        if (importSelected)
            info += juce::String::fromUTF8 ("  ·  .nsmp / .nsmp3 / .nsmp4 / .ns4y / .ns4b");
        else if (! e.files.isEmpty())
            info += (info.isNotEmpty() ? juce::String::fromUTF8 ("  ·  ") : juce::String()) + e.files.getFirst().getFileName()
                    + juce::String::fromUTF8 ("  ·  ") + juce::File::descriptionOfSizeInBytes (e.files.getFirst().getSize());

        g.setColour (juce::Colour (0xff9ba1abu));
        g.setFont (juce::Font (10.0f));
        g.drawFittedText (info, areas.infoLine, juce::Justification::centredLeft, 1, 0.9f);
    }

    g.setColour (juce::Colour (0xff8f96a1u));
    g.setFont (juce::Font (9.0f, juce::Font::bold));

    // Slots the current page does not use are empty after the reset in resized(), and are skipped
    // here.
    for (const auto& slot : areas.captions)
        if (! slot.area.isEmpty() && slot.text.isNotEmpty())
            g.drawText (slot.text, slot.area, juce::Justification::centred, false);

    if (! areas.meter.isEmpty())
    {
        const auto m = areas.meter.toFloat();
        g.setColour (juce::Colour (0xff070709u));
        g.fillRoundedRectangle (m, 4.0f);
        g.setColour (juce::Colour (0xff2d2d39u));
        g.drawRoundedRectangle (m.reduced (0.5f), 4.0f, 1.0f);

        if (meterLevel > 0.002f)
        {
            const auto inner = m.reduced (3.0f);
            // The level is capped at 1, so a louder signal fills the track and does not leave it.
            // A meter 210 high has a track of 204, and a level of 0.5 gives a bar of 102.
            const float h = std::min (meterLevel, 1.0f) * (m.getHeight() - 6.0f);

            // Bars thinner than 1.5 pixels are left out. On a track of 204 that means levels below
            // about 0.0074.
            if (h >= 1.5f)
            {
                const juce::Rectangle<float> bar (inner.getX(), inner.getBottom() - h, inner.getWidth(), h);
                // The gradient spans the bar and not the track, so the bright colour stays at the
                // top of the bar at any level.
                g.setGradientFill (juce::ColourGradient (juce::Colour (0xffff3158u), 0.0f, bar.getY(), juce::Colour (0xff7f0d20u), 0.0f,
                                                         bar.getBottom(), false));
                g.fillRoundedRectangle (bar, 2.0f);
            }
        }
    }

    g.setColour (juce::Colour (0xff8f96a1u));
    g.setFont (juce::Font (9.0f, juce::Font::bold));
    g.drawText ("PAD ATUAL", areas.currentCaption, juce::Justification::centredLeft, false);

    // The name is asked for on every paint, so a repaint is enough to show a newly loaded pad. An
    // empty name shows the grey "CANAL VAZIO" instead.
    const auto current = VedizurProcessor::prettyLabel (layerTimbreName (targetLayer));
    g.setColour (current.isNotEmpty() ? juce::Colour (0xfff0f1f4u) : juce::Colour (0xff777d87u));
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawFittedText (current.isNotEmpty() ? current : juce::String ("CANAL VAZIO"), areas.currentName, juce::Justification::centredLeft, 1,
                      0.86f);

    g.setColour (statusIsError ? juce::Colour (0xffe7a62fu) : juce::Colour (0xff55d789u));
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    g.drawFittedText (statusText, areas.status, juce::Justification::centred, 2, 0.86f);
}

void SamplePadEditorPanel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // JUCE may ask for rows beyond the end of the list to fill the visible area, and those must
    // draw nothing.
    if (row < 0 || row >= padEntries.size())
        return;

    const auto& e = padEntries.getReference (row);
    const bool importing = isImportRow (e);
    const auto card = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height).reduced (2.0f);
    g.setColour (juce::Colour (selected ? 0xff5a1322u : 0xff15151au));
    g.fillRoundedRectangle (card, 5.0f);
    g.setColour (selected ? juce::Colour (0xffff3158u).withAlpha (0.72f) : juce::Colour (0xff2f2f3cu));
    g.drawRoundedRectangle (card.reduced (0.5f), 5.0f, 1.0f);

    // In a row of 46 the name takes 23 from y 3, and the library line has the 17 from y 26 to y
    // 43.
    const int nameH = std::min (height - 6, 23);
    g.setColour (juce::Colour (0xffeef0f3u));
    g.setFont (juce::Font (12.0f, selected ? juce::Font::bold : juce::Font::plain));
    // The text starts at 12 and is width - 78 wide, so it ends at width - 66, two pixels before
    // the badge. An import row shows its name unchanged, without prettyLabel().
    g.drawFittedText (importing ? e.name : VedizurProcessor::prettyLabel (e.name), 12, 3, width - 78, nameH,
                      juce::Justification::centredLeft, 1, 0.88f);
    g.setColour (juce::Colour (0xff8a919cu));
    g.setFont (juce::Font (8.5f));
    g.drawFittedText (e.library, 12, 3 + nameH, width - 78, std::max (0, height - 3 - (3 + nameH)), juce::Justification::centredLeft, 1,
                      0.82f);

    // Placed from the right edge: 52 wide from width - 64 leaves a margin of 12, the same as the
    // text has on the left.
    const juce::Rectangle<float> badge ((float) width - 64.0f, 13.0f, 52.0f, 20.0f);
    g.setColour (juce::Colour (0xffef214bu).withAlpha (selected ? 0.24f : 0.10f));
    g.fillRoundedRectangle (badge, 4.0f);
    g.setColour (juce::Colour (0xffd9dce2u));
    g.setFont (juce::Font (8.0f, juce::Font::bold));
    g.drawText (importing ? "IMPORTAR" : "SAMPLE", badge, juce::Justification::centred, false);
}

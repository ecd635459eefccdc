// The focused view: a tab per visible channel and one for the master, then one channel's large card or the master
// page.

#include "ui/console/VedizurEditor.h"

#include "ui/look/LimiterReductionMeter.h"
#include "engine/state/VedizurProcessor.h"
#include "ui/console/ConsoleLayoutMath.h"
#include "ui/look/LevelMeter.h"

using FocusRect = juce::Rectangle<int>;

namespace
{
    // These four clamp the request to what is left of the area. With 30 pixels left, asking for 48
    // gives 30 and leaves none, and a negative request gives an empty strip. Rows and cells that
    // no longer fit therefore shrink to nothing instead of overlapping.
    FocusRect focusTakeTop (FocusRect& a, int h) { return a.removeFromTop (juce::jlimit (0, a.getHeight(), h)); }
    FocusRect focusTakeBottom (FocusRect& a, int h) { return a.removeFromBottom (juce::jlimit (0, a.getHeight(), h)); }
    FocusRect focusTakeLeft (FocusRect& a, int w) { return a.removeFromLeft (juce::jlimit (0, a.getWidth(), w)); }
    FocusRect focusTakeRight (FocusRect& a, int w) { return a.removeFromRight (juce::jlimit (0, a.getWidth(), w)); }

    /** Knob and caption with an optional extra component below them. */
    void focusKnobCell (FocusRect cell, juce::Slider& knob, juce::Label& caption, juce::Component* extra)
    {
        // `c` shrinks as pieces are cut off, while `cell` keeps the full width that limits the
        // knob.
        auto c = cell;

        if (extra != nullptr)
        {
            extra->setBounds (focusTakeBottom (c, 48).reduced (2, 0));
            focusTakeBottom (c, 3);
        }

        // Knob and caption form a block of at most 94 pixels, centred in the cell. A 100 by 120
        // cell without an extra leaves 80 above the caption, and the knob is capped at 76 by 76.
        // In a cell 40 wide the minimum of 48 would stick out, so the width is cut back to 40.
        const int groupH = std::min (c.getHeight(), 94);
        auto group = FocusRect (c.getX(), c.getY() + (c.getHeight() - groupH) / 2, c.getWidth(), groupH);
        caption.setBounds (focusTakeBottom (group, 14));
        const int s = juce::jlimit (48, 76, std::min (group.getHeight(), cell.getWidth() - 4));
        const int w = std::min (cell.getWidth(), s), h = std::min (group.getHeight(), s);
        knob.setBounds (FocusRect (w, h).withCentre (group.getCentre()));
    }
}

// Takes the master page off the screen by emptying its rectangles and bounds. The second group is
// also made invisible, and the master page turns the reverb controls it uses visible again.
// masterTabBounds and masterCard are left alone, since the tab stays on screen beside a channel
// page.
void VedizurEditor::hideMasterPage()
{
    masterBounds = masterFxBounds = masterFaderBounds = masterUtilityBounds = masterRuleBounds = {};

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &masterTitleLabel, &masterFxTitleLabel, &masterFader, &globalTransposeKnob, &globalTransposeLabel, &panicButton,
             &sustainToggle, &pedalInvertToggle, &masterAutoEqButton, &masterPunchButton, &masterFxBoxes[0], &masterFxBoxes[1],
             &masterFxOpenButtons[0], &masterFxOpenButtons[1], limiterMeter.get(), masterMeter.get() })
        if (c != nullptr)
            c->setBounds ({});

    for (juce::Component* c : std::initializer_list<juce::Component*> { &reverbMachineBox, &reverbReturnSlider, &reverbReturnLabel,
                                                                         &reverbEditButton, &masterFxRouteButtons[0], &masterFxRouteButtons[1] })
    {
        c->setBounds ({});
        c->setVisible (false);
    }
}

void VedizurEditor::layoutFocusedMobile (FocusRect area)
{
    const auto visible = buildVisibleMixerChannels();

    // 1. Which channel is selected.
    int chosen = selectedStrip;

    // A selected layer may be hidden behind another one, so it is mapped first and the result is
    // range-checked again below.
    if (juce::isPositiveAndBelow (chosen, 14))
        chosen = mapHiddenProgramLayer (chosen);

    // With no valid selection, the first occupied visible channel wins, then the first visible
    // one, then layer 0. With layers 2, 5 and 7 visible and only 5 occupied, 5 is chosen; with
    // none occupied, 2.
    if (! juce::isPositiveAndBelow (chosen, 14))
    {
        chosen = -1;

        for (int k = 0; k < visible.count && chosen < 0; ++k)
            if (isLayerOccupied (visible.layers[(size_t) k]))
                chosen = visible.layers[(size_t) k];

        if (chosen < 0)
            chosen = visible.count > 0 ? visible.layers[0] : 0;
    }

    // The engine is written to only when the choice changed. The fields are set directly because
    // selectStrip would post a further resized().
    if (chosen != selectedStrip)
    {
        selectedStrip = chosen;
        engine.selectedLayer.exchange (juce::jlimit (-1, 13, chosen));
    }

    for (int i = 0; i < 14; ++i)
        strips[(size_t) i].nameLabel.setColour (juce::Label::textColourId, i == selectedStrip ? juce::Colours::white : juce::Colour (0xffa3a1adu));

    // 2. Clearing.
    for (int i = 0; i < 14; ++i)
    {
        // All strips and cards are cleared before anything is placed, so the branches below just
        // lay out what they show. Their early returns rely on this: a control they skip stays
        // hidden.
        hideStrip (strips[(size_t) i]);
        channelCards[(size_t) i].setBounds ({});
    }

    // 3. Tab row.
    const auto row = belvarion::console::layoutmath::tabRow (area, visible.count);

    // `k` is the place in the tab row and `layer` the channel index; the two differ as soon as a
    // layer is missing from the visible list.
    for (int k = 0; k < visible.count; ++k)
    {
        const int layer = visible.layers[(size_t) k];
        strips[(size_t) layer].tabBounds = row.tabs[(size_t) k];
        channelCards[(size_t) layer].setBounds (row.tabs[(size_t) k]);
    }

    masterTabBounds = row.masterTab;
    masterCard.setBounds (row.masterTab);
    auto page = row.page;

    // 4. Master page.
    if (masterPageShown)
    {
        masterBounds = page;
        // The column is at most 760 wide and centred. A page 1000 wide gives 760 starting 120 from
        // its left edge; a page 400 wide gives 368 starting at 16.
        const int W = std::max (0, std::min (page.getWidth() - 32, 760));
        const int x0 = page.getX() + 16 + ((page.getWidth() - 32) - W) / 2;
        masterFader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        masterFader.setSliderStyle (juce::Slider::LinearHorizontal);
        sustainToggle.setButtonText ("SUSTAIN");
        pedalInvertToggle.setButtonText ("INV. PEDAL");
        masterAutoEqButton.setButtonText ("AUTO EQ");
        masterPunchButton.setButtonText ("PUNCH / PESO");

        for (juce::Component* c : std::initializer_list<juce::Component*> { &globalTransposeKnob, &globalTransposeLabel, &masterFxTitleLabel })
            c->setBounds ({});

        for (juce::Component* c : std::initializer_list<juce::Component*> { &reverbEditButton, limiterMeter.get(), &masterFxBoxes[0], &masterFxBoxes[1],
                                                                             &masterFxOpenButtons[0], &masterFxOpenButtons[1], &masterFxRouteButtons[0],
                                                                             &masterFxRouteButtons[1] })
            if (c != nullptr)
            {
                c->setBounds ({});
                c->setVisible (false);
            }

        const int hp = page.getHeight();
        // The rows begin 16 pixels down on a page at least 430 high, and 12 down on a shorter one
        // that still has room.
        const int f = hp - (hp < 430 ? 16 : 24);
        auto rows = FocusRect (x0, page.getY() + 8 + (hp >= 430 ? 4 : 0) + std::min (f, 4), W,
                               std::max (0, page.getBottom() - (page.getY() + 8 + (hp >= 430 ? 4 : 0) + std::min (f, 4))));

        // From here each row is cut from the top of what remains, 399 pixels in all with the gaps.
        // A page 400 high offers 388, so the last row of toggles gets 37 of its 48. Adding or
        // enlarging a row costs the ones below it.
        masterTitleLabel.setBounds (focusTakeTop (rows, 32));
        focusTakeTop (rows, 6);
        auto reverbRow = focusTakeTop (rows, 48);
        reverbMachineBox.setBounds (reverbRow);
        reverbMachineBox.setVisible (true);
        focusTakeTop (rows, 6);
        auto returnRow = focusTakeTop (rows, 48);
        reverbReturnLabel.setBounds (focusTakeLeft (returnRow, std::min (W / 4, 76)));
        reverbReturnLabel.setVisible (true);
        reverbReturnSlider.setBounds (returnRow);
        reverbReturnSlider.setVisible (true);
        // This rectangle spans the reverb row and the return row. The height of at least 1 covers
        // pages too short to give either row any space.
        masterFxBounds = reverbRow.getUnion (reverbReturnSlider.getBounds().getUnion (reverbReturnLabel.getBounds()));

        if (masterFxBounds.getHeight() < 1)
            masterFxBounds.setHeight (1);

        focusTakeTop (rows, 11);
        masterRuleBounds = focusTakeTop (rows, 1);
        focusTakeTop (rows, 11);
        auto faderRow = focusTakeTop (rows, 56);
        // Taken before the meter is cut off, so it covers both fader and meter. The fader gets
        // whatever the meter leaves, or the full row when there is no meter.
        masterFaderBounds = faderRow;

        if (masterMeter != nullptr)
        {
            auto meterCell = focusTakeRight (faderRow, std::min (page.getWidth() - 32, 30));
            masterMeter->setBounds (meterCell.getX() + 3, meterCell.getY() + 1, std::max (0, meterCell.getWidth() - 6),
                                    std::max (0, meterCell.getHeight() - 2));
            focusTakeRight (faderRow, 6);
        }

        masterFader.setBounds (faderRow);
        focusTakeTop (rows, 14);
        auto panicRow = focusTakeTop (rows, 54);
        panicButton.setBounds (panicRow);
        focusTakeTop (rows, 8);
        auto toggles1 = focusTakeTop (rows, 48);
        sustainToggle.setBounds (focusTakeLeft (toggles1, W / 2 - 4));
        focusTakeLeft (toggles1, 8);
        pedalInvertToggle.setBounds (toggles1);
        focusTakeTop (rows, 8);
        auto toggles2 = focusTakeTop (rows, 48);
        masterAutoEqButton.setBounds (focusTakeLeft (toggles2, (W - 8) / 2));
        focusTakeLeft (toggles2, 8);
        masterPunchButton.setBounds (toggles2);
        // The union runs from the panic row to the second row of toggles and so takes in the first
        // row, which lies between them.
        masterUtilityBounds = panicRow.getUnion (masterPunchButton.getBounds()).getUnion (masterAutoEqButton.getBounds());

        if (masterUtilityBounds.getHeight() < 1)
            masterUtilityBounds.setHeight (1);

        return;
    }

    // 5. Channel page.
    hideMasterPage();

    if (! juce::isPositiveAndBelow (selectedStrip, 14))
        return;

    auto& s = strips[(size_t) selectedStrip];
    // The name follows the channel's place among the visible tabs, not its layer index: layer 5 in
    // second place reads "Canal 2".
    const int position = visible.indexOf (selectedStrip);
    s.nameLabel.setText ("Canal " + juce::String (position + 1), juce::dontSendNotification);
    const auto card = belvarion::console::layoutmath::focusedCard (page);
    // mouseDown hit-tests this rectangle and selectStrip repaints it.
    s.cardBounds = card;
    s.activityBar.setBounds (card.getX() + 14, card.getY() + 6, std::max (0, card.getWidth() - 28), 4);

    const int iw = std::max (0, card.getWidth() - 32);
    const int ih = std::max (0, card.getHeight() - 24);
    // `W` is capped for the content, while `iw` keeps the card's real inner width, which later
    // decides between the side-by-side and the stacked arrangement.
    const int W = std::min (iw, 760);
    const int cx = card.getX() + 16 + (iw - W) / 2;
    const int top = card.getY() + 12 + std::min (ih, 4);
    auto content = FocusRect (cx, top, W, std::max (0, card.getBottom() - 12 - top));

    // 6. Header row.
    auto header = focusTakeTop (content, 48);
    // The header is cut from both ends and the category label takes the remainder. From 368 pixels
    // the power button and its gap leave 296, the picture and its gap 242, the name takes a third,
    // 80, and the category 162.
    s.powerButton.setBounds (focusTakeRight (header, std::min (iw, 64)));
    focusTakeRight (header, 8);
    auto pictureCell = focusTakeLeft (header, 48);
    s.glyph.setBounds (FocusRect (34, 34).withCentre (pictureCell.getCentre()));
    focusTakeLeft (header, 6);
    s.nameLabel.setBounds (focusTakeLeft (header, std::min (header.getWidth() / 3, 104)));
    s.categoryLabel.setBounds (header);

    // 7. Empty channel.
    if (! isLayerOccupied (selectedStrip))
    {
        // The button is the lower 58 pixels of a 130-pixel block centred below the header. The
        // space above it is for the plus: mouseDown accepts presses in a square from 76 to 8
        // pixels above the button's top, so moving the button moves that square.
        const int bw = std::max (0, std::min (iw, 380) - 20);
        const int y = header.getBottom() + std::max ((content.getHeight() - 130) / 2, 0) + 72;
        s.addButton.setBounds (content.getCentreX() - bw / 2, y, bw, 58);
        return;
    }

    // 8. Occupied channel.
    static const char* const captions[9] { "COMP", "REVERB", "DELAY", "ROTARY", "ATK", "REL", "LOW", "MID", "HIGH" };

    // Index t must mean the same control here as in toneKnobs and toneLabels, which are indexed by
    // comp, reverb and the others further down.
    for (int t = 0; t < 9; ++t)
        s.toneLabels[(size_t) t].setText (captions[t], juce::dontSendNotification);

    s.autoEqButton.setButtonText ("AUTO EQ");
    focusTakeTop (content, 4);
    s.instrumentBox.setBounds (focusTakeTop (content, 48));
    focusTakeTop (content, 8);
    auto buttons = focusTakeTop (content, 48);
    const bool own = layerHasOwnEditor (selectedStrip);
    const int cells = own ? 5 : 4;
    // Five cells in 368 pixels are (368 - 32) / 5 = 67 wide, four are 86. The last button takes
    // the remainder, so rounding leaves no gap at the right edge.
    const int cellW = std::max ((W - 8 * (cells - 1)) / cells, 48);

    s.muteButton.setBounds (focusTakeLeft (buttons, cellW));
    focusTakeLeft (buttons, 8);
    s.soloButton.setBounds (focusTakeLeft (buttons, cellW));
    focusTakeLeft (buttons, 8);

    if (own)
    {
        s.openButton.setBounds (focusTakeLeft (buttons, cellW));
        focusTakeLeft (buttons, 8);
    }

    s.tonePageButton.setBounds (focusTakeLeft (buttons, cellW));
    focusTakeLeft (buttons, 8);
    s.autoEqButton.setBounds (buttons);
    const bool rotaryFlag = engine.organLike[(size_t) selectedStrip];
    focusTakeTop (content, 8);

    const bool sideBySide = iw >= 560;
    FocusRect faderSection, tone;

    // At the threshold, 560 pixels split into 212 for the fader section, a gap of 10 and 338 for
    // the tone area. Below it, the fader lies flat in a strip 96 high above the tone area.
    if (sideBySide)
    {
        faderSection = focusTakeLeft (content, W * 38 / 100);
        focusTakeLeft (content, 10);
        tone = content;
        s.fader.setSliderStyle (juce::Slider::LinearVertical);
    }
    else
    {
        faderSection = focusTakeTop (content, 96);
        focusTakeTop (content, 8);
        tone = content;
        s.fader.setSliderStyle (juce::Slider::LinearHorizontal);
    }

    // 9. Fader section.
    s.levelReadout.setBounds (focusTakeBottom (faderSection, 16));
    const int hh = faderSection.getHeight();
    const int blockH = std::min (hh, 110);
    auto block = FocusRect (faderSection.getX(), faderSection.getY() + (hh - blockH) / 2, faderSection.getWidth(), blockH);
    // One caption line is cut from the block and shared by both knobs, so their captions sit
    // level.
    auto captionLine = focusTakeBottom (block, 13);
    // Each call cuts a column off the right of faderSection, so the first knob placed ends up
    // outermost and the call order is the order on screen. A section 368 wide gives a column of
    // 73, then 289 remain and a fifth of that, 57, is raised to 62. The inner max keeps jlimit's
    // upper bound from falling below its lower one.
    auto column = [&] (juce::Slider& knob, juce::Label& caption, int boxWidth)
    {
        const int w = std::min (juce::jlimit (62, std::max (62, faderSection.getWidth()), faderSection.getWidth() / 5), 76);
        auto col = focusTakeRight (faderSection, w);
        caption.setBounds (col.getX(), captionLine.getY(), col.getWidth(), captionLine.getHeight());
        knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, 15);
        knob.setBounds (col.getX(), block.getY(), col.getWidth(), block.getHeight());
        focusTakeRight (faderSection, 6);
    };
    column (s.transposeKnob, s.transposeLabel, 44);
    column (s.octaveKnob, s.octaveLabel, 30);

    if (s.meter != nullptr)
    {
        auto meterCell = focusTakeRight (faderSection, 28);
        s.meter->setBounds (meterCell.getX() + 3, meterCell.getY() + 1, std::max (0, meterCell.getWidth() - 6),
                            std::max (0, meterCell.getHeight() - 2));
        focusTakeRight (faderSection, 6);
    }

    // Placed last, the fader gets what the knobs and the meter leave.
    s.fader.setBounds (faderSection);
    s.fader.setVisible (true);

    // 10 to 12. Tone area.
    s.toneBounds = tone;

    // The tone page shows the three equaliser knobs instead of the effect and envelope ones. The
    // third column takes the rounding: 100 pixels split into 33, 33 and 34.
    if (s.tonePage)
    {
        auto t = tone;
        const int c = std::max (t.getWidth() / 3, 1);
        auto c1 = focusTakeLeft (t, c);
        auto c2 = focusTakeLeft (t, c);
        focusKnobCell (c1, s.toneKnobs[low], s.toneLabels[low], nullptr);
        focusKnobCell (c2, s.toneKnobs[mid], s.toneLabels[mid], nullptr);
        focusKnobCell (t, s.toneKnobs[high], s.toneLabels[high], nullptr);
        return;
    }

    const auto i = (size_t) selectedStrip;
    // Attack and release are offered only when the layer has no instrument instance and none of
    // the other three sources is set.
    const bool withEnvelope = engine.layers[i].instrument == nullptr && ! engine.solmeaOrgan[i].load()
                              && ! engine.soundFont[i].load() && ! engine.nordActive[i].load();
    // These three must stay first, because the two-row arrangement below places them by name and
    // takes the rest from the fourth item on.
    std::vector<int> items { comp, reverb, delay };

    if (rotaryFlag)
        items.push_back (rotary);

    if (withEnvelope)
    {
        items.push_back (attack);
        items.push_back (release);
    }

    auto place = [&] (FocusRect rowArea, const std::vector<int>& knobs)
    {
        // The list must not be empty, as its size is the divisor; both arrangements below pass at
        // least two knobs. The last cell takes what the division leaves over.
        const int cw = std::max (rowArea.getWidth() / (int) knobs.size(), 1);

        for (size_t k = 0; k < knobs.size(); ++k)
        {
            auto cell = k + 1 == knobs.size() ? rowArea : focusTakeLeft (rowArea, cw);
            focusKnobCell (cell, s.toneKnobs[(size_t) knobs[k]], s.toneLabels[(size_t) knobs[k]],
                           knobs[k] == rotary ? &s.rotaryModeBox : nullptr);
        }
    };

    const int k = (int) items.size();

    // Two rows are used when one would leave 55 pixels or less per knob and there is height for
    // two rows of 56. Six knobs in 300 pixels get 50 each and split three and three; in 338 they
    // get 56 and stay in one row. The envelope condition ensures that the second row has something
    // in it.
    if (withEnvelope && tone.getWidth() / k <= 55 && tone.getHeight() >= 112)
    {
        auto t = tone;
        auto first = focusTakeTop (t, tone.getHeight() / 2);
        place (first, { comp, reverb, delay });
        place (t, std::vector<int> (items.begin() + 3, items.end()));
    }
    else
    {
        place (tone, items);
    }
}

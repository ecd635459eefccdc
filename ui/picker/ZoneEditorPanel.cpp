// The key zone page: the drawn keyboard with its drag gestures, the page around it, and the strip button that opens it.

#include "ui/picker/ZoneEditorPanel.h"

#include "ui/look/RoroVazuRozUder.h"

#include <cmath>

namespace
{
    // Lets the user pick the range of notes a channel answers to, by dragging on a drawn keyboard
    // or pressing a ready range. ZoneKeyEditor holds the current zone and turns mouse positions
    // into notes; ZoneEditorPanel wraps it with a label, buttons and the callbacks to its opener.
    // During a drag the keyboard calls onZoneChanging, which just updates the label, and on
    // release onZoneChosen, which the page passes on as onZoneChanged. Setting a zone from code
    // calls neither, so chooseZone updates the label and informs the opener itself. Key positions
    // are rebuilt on a resize or when a zone set from code leaves the drawn range.
    juce::String zonePageUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const juce::Colour zoneAccent { 0xffd92b40u };
}

//==============================================================================
ZoneKeyEditor::ZoneKeyEditor()
{
    // Neither focus nor clicks move the keyboard focus here, so the page around it can go on
    // receiving Escape.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

bool ZoneKeyEditor::isBlackKey (int note) noexcept
{
    // The second modulo keeps negative notes in 0..11: −1 becomes 11, a white key, instead of
    // matching no case by accident.
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

void ZoneKeyEditor::setZone (int low, int high)
{
    // Keeps 0 <= zoneLow <= zoneHigh <= 127. High is limited from below by the clamped low, so a
    // reversed pair collapses: 60 and 40 become 60 and 60.
    const int lo = juce::jlimit (0, 127, low);
    const int hi = juce::jlimit (lo, 127, high);

    if (lo == zoneLow && hi == zoneHigh)
        return;

    zoneLow = lo;
    zoneHigh = hi;

    // Before the first layout there is no width, and resized does this work later. A zone that
    // fits the drawn range leaves the keys where they are.
    if (getWidth() > 0 && (zoneLow < firstNote || zoneHigh > lastNote))
        computeDrawnRange();

    repaint();
}

void ZoneKeyEditor::computeDrawnRange()
{
    // 1. The size decides the default range; 2. a partial zone widens it; 3. the ends land on white keys.
    if (getWidth() >= 700) { firstNote = 21; lastNote = 108; }
    else                   { firstNote = 36; lastNote = 96; }

    // The full zone does not widen the drawing, otherwise opening an unrestricted channel would
    // squeeze all 128 keys into the width.
    if (! (zoneLow == 0 && zoneHigh == 127))
    {
        firstNote = std::min (firstNote, zoneLow);
        lastNote = std::max (lastNote, zoneHigh);
    }

    // Both loops end on a white key, as notes 0 and 127 are white themselves. A zone starting at
    // 30 on a narrow keyboard makes the drawing start at 29. rebuildKeys needs this, since it
    // places a black key around the border between two white ones.
    while (firstNote > 0 && isBlackKey (firstNote))
        --firstNote;

    while (lastNote < 127 && isBlackKey (lastNote))
        ++lastNote;

    rebuildKeys();
}

void ZoneKeyEditor::resized()
{
    computeDrawnRange();
}

// The upper note is excluded, so the result is also the number of white key widths to the left of
// that note: 36 to 48 gives 7.
int ZoneKeyEditor::whiteKeysBetween (int fromNote, int toNoteExclusive) const
{
    int count = 0;

    for (int n = fromNote; n < toNoteExclusive; ++n)
        if (! isBlackKey (n))
            ++count;

    return count;
}

void ZoneKeyEditor::rebuildKeys()
{
    // Cleared before the size check, so a keyboard too small to draw ends with no keys and a width
    // of 0. The mouse and paint methods use the empty list as their signal to do nothing.
    whiteKeys.clear();
    blackKeys.clear();
    whiteKeyWidth = 0.0f;

    const float w = (float) getWidth(), h = (float) getHeight();
    // paint computes the same ruler height with the same formula, so the two must change together.
    // At a height of 100 the ruler takes 14, the keys start at 23 and are 72 high.
    const float ruler = juce::jlimit (10.0f, 18.0f, 0.14f * h);
    const float top = 5.0f + ruler + 4.0f;
    const float keyHeight = h - 5.0f - top;
    const int whites = whiteKeysBetween (firstNote, lastNote + 1);

    if (whites <= 0 || w - 12.0f <= 0.0f || keyHeight <= 0.0f)
        return;

    // Leaves 6 pixels free at each side. Notes 36 to 96 contain 36 white keys, so a width of 588
    // gives 16 pixels per key.
    whiteKeyWidth = (w - 12.0f) / (float) whites;
    const float wk = whiteKeyWidth;
    int whitesBefore = 0;

    for (int note = firstNote; note <= lastNote; ++note)
    {
        if (isBlackKey (note))
        {
            // Centred on the border after the white keys counted so far, half its width of 0.62 to
            // each side. With 16 pixel keys, note 37 is centred on x = 22.
            blackKeys.push_back ({ note, 6.0f + (float) whitesBefore * wk - 0.31f * wk, top, 0.62f * wk, 0.62f * keyHeight });
        }
        else
        {
            whiteKeys.push_back ({ note, 6.0f + (float) whitesBefore * wk, top, wk, keyHeight });
            ++whitesBefore;
        }
    }
}

float ZoneKeyEditor::lowEdgeX() const
{
    // The left side of a white key, or the centre of a black one. With drawing from 36 and 16
    // pixel keys, note 48 gives 6 + 7 * 16 = 118.
    return 6.0f + (float) whiteKeysBetween (firstNote, zoneLow) * whiteKeyWidth;
}

float ZoneKeyEditor::highEdgeX() const
{
    // A white key adds its own width to reach its right side; a black key ends at its centre. Note
    // 59 thus ends at 230, exactly where note 60 begins.
    return 6.0f + (float) whiteKeysBetween (firstNote, zoneHigh) * whiteKeyWidth + (isBlackKey (zoneHigh) ? 0.0f : whiteKeyWidth);
}

int ZoneKeyEditor::noteAtX (float x) const
{
    // Black keys overlap the white ones, so they must be tested first. The height of the pointer
    // is not considered: below a black key, its note still wins.
    for (auto& k : blackKeys)
        if (x >= k.x && x < k.x + k.width)
            return k.note;

    for (auto& k : whiteKeys)
        if (x >= k.x && x < k.x + k.width)
            return k.note;

    if (whiteKeys.empty() || whiteKeyWidth <= 0.0f)
        return juce::jlimit (0, 127, firstNote);

    // Reached for positions in the side margins or outside the component, as happens when a drag
    // leaves it; they count as the first or last drawn white key.
    const int index = juce::jlimit (0, (int) whiteKeys.size() - 1, (int) std::floor ((x - 6.0f) / whiteKeyWidth));
    return whiteKeys[(size_t) index].note;
}

void ZoneKeyEditor::reportChanging()
{
    // A selection reaching the first or last drawn key reads as open towards that end while the finger is down.
    const int low = zoneLow <= firstNote ? 0 : zoneLow;
    const int high = zoneHigh >= lastNote ? 127 : zoneHigh;

    if (onZoneChanging)
        onZoneChanging (low, high);
}

void ZoneKeyEditor::mouseDown (const juce::MouseEvent& e)
{
    if (whiteKeys.empty())
        return;

    const float x = e.position.x;
    // At least 14 pixels to each side, so the edges stay easy to catch on narrow keys: 16 pixel
    // keys would otherwise give 11.2.
    const float grab = std::max (0.7f * whiteKeyWidth, 14.0f);

    // The low edge is tested first and wins when both are in reach, as inside a zone of one narrow
    // key. Mode 1 moves the low end, 2 the high end and 3 draws a new zone.
    if (std::abs (x - lowEdgeX()) <= grab)
    {
        dragMode = 1;
    }
    else if (std::abs (x - highEdgeX()) <= grab)
    {
        dragMode = 2;
    }
    else
    {
        dragMode = 3;
        anchorNote = noteAtX (x);
        // A press away from both edges drops the old zone at once and starts from a single note.
        // The fields are set directly, so the drawn range stays fixed under the finger.
        zoneLow = zoneHigh = anchorNote;
    }

    dragging = true;
    reportChanging();
    repaint();
}

void ZoneKeyEditor::mouseDrag (const juce::MouseEvent& e)
{
    // Still false when the press found no keys, so such a gesture has no effect.
    if (! dragging)
        return;

    const int note = noteAtX (e.position.x);
    int low = zoneLow, high = zoneHigh;

    // A new zone may grow to both sides of its anchor: from 60, the pointer at 55 gives 55 to 60
    // and at 64 gives 60 to 64. A moved end stops at the other end instead of crossing it, which
    // keeps low <= high.
    if (dragMode == 3)      { low = std::min (note, anchorNote); high = std::max (note, anchorNote); }
    else if (dragMode == 2) { high = std::max (note, low); }
    else if (dragMode == 1) { low = std::min (note, high); }

    // Moves within the same key change nothing, so listeners are not called again for them.
    if (low == zoneLow && high == zoneHigh)
        return;

    zoneLow = low;
    zoneHigh = high;
    reportChanging();
    repaint();
}

void ZoneKeyEditor::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;

    // The drag state is cleared before the callback, so code run from there finds the gesture
    // finished.
    dragging = false;
    dragMode = 0;
    repaint();

    if (onZoneChosen)
        onZoneChosen (zoneLow, zoneHigh);
}

void ZoneKeyEditor::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (juce::Colour (0xff1c1c24u));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (juce::Colour (0xff2b2b36u));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    if (whiteKeys.empty())
        return;

    // Ruler with the selected span and its two handles.
    const float ruler = juce::jlimit (10.0f, 18.0f, 0.14f * bounds.getHeight());
    const juce::Rectangle<float> band (6.0f, 5.0f, bounds.getWidth() - 12.0f, ruler);
    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (band, 4.0f);

    const float lx = lowEdgeX(), hx = highEdgeX();
    // The intersection is needed because a zone can reach past the drawn keys: 0 to 127 on a
    // keyboard ending at 96 has its high edge beyond the right side.
    const auto span = juce::Rectangle<float> (lx, band.getY(), hx - lx, band.getHeight()).getIntersection (band);

    if (span.getWidth() > 1.0f)
    {
        g.setColour (zoneAccent.withAlpha (dragging ? 0.95f : 0.8f));
        g.fillRoundedRectangle (span, 4.0f);
    }

    g.setColour (juce::Colours::white.withAlpha (0.92f));

    for (float edge : { lx, hx })
        g.fillRoundedRectangle (edge - 1.5f, band.getY() - 1.0f, 3.0f, band.getHeight() + 2.0f, 1.5f);

    auto inZone = [this] (int note) { return note >= zoneLow && note <= zoneHigh; };

    // White keys go first, since the black ones lie over them.
    for (auto& k : whiteKeys)
    {
        // Taking 0.6 from each side leaves a gap of 1.2 pixels between neighbours. The stored
        // rectangles keep touching, so a click in the gap still finds a key.
        const juce::Rectangle<float> r (k.x + 0.6f, k.y, k.width - 1.2f, k.height);
        const bool inside = inZone (k.note);
        g.setGradientFill (juce::ColourGradient (juce::Colour (inside ? 0xfff6f6f8u : 0xffa8abb2u), 0.0f, r.getY(),
                                                 juce::Colour (inside ? 0xffc6cad0u : 0xff74777du), 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, 3.0f);
        g.setColour (juce::Colours::black.withAlpha (0.3f));
        g.drawRoundedRectangle (r, 3.0f, 0.8f);

        if (inside)
        {
            g.setColour (zoneAccent.withAlpha (0.55f));
            g.fillRoundedRectangle (r.getX() + 1.0f, r.getBottom() - 5.0f, r.getWidth() - 2.0f, 5.0f, 2.0f);
        }

        // Marks each drawn C, provided the key is at least 13 pixels wide to hold the name.
        if (k.note % 12 == 0 && k.width >= 13.0f)
        {
            g.setColour (juce::Colour (0xff333341u).withAlpha (inside ? 1.0f : 0.75f));
            g.setFont (RoroVazuRozUder::stageLabel (juce::jlimit (7.0f, 9.5f, 0.42f * k.width)));
            g.drawText (ZoneEditorPanel::noteName (k.note), r.withTop (r.getBottom() - 14.0f).toNearestInt(),
                        juce::Justification::centred, false);
        }
    }

    for (auto& k : blackKeys)
    {
        const juce::Rectangle<float> r (k.x, k.y, k.width, k.height);
        const bool inside = inZone (k.note);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (r.translated (0.0f, 1.5f), 2.5f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (inside ? 0xff343442u : 0xff23232du), 0.0f, r.getY(),
                                                 juce::Colour (inside ? 0xff0f0f12u : 0xff0d0d10u), 0.0f, r.getBottom(), false));
        g.fillRoundedRectangle (r, 2.5f);
        g.setColour (juce::Colours::white.withAlpha (inside ? 0.22f : 0.08f));
        g.fillRoundedRectangle (r.getX() + 1.5f, r.getY() + 1.0f, r.getWidth() - 3.0f, std::max (0.0f, 0.16f * r.getHeight() - 2.0f), 1.5f);

        if (inside)
        {
            g.setColour (juce::Colour (0xffff5a6eu).withAlpha (0.75f));
            g.fillRoundedRectangle (r.getX(), r.getBottom() - 4.0f, r.getWidth(), 4.0f, 1.5f);
        }
    }
}

//==============================================================================
const ZoneEditorPanel::ReadyRange ZoneEditorPanel::readyRanges[7] = {
    { "Todo o teclado", 0, 127 }, { "Abaixo de C3", 0, 47 }, { "De C3", 48, 127 }, { "Abaixo de C4", 0, 59 },
    { "De C4", 60, 127 },         { "Abaixo de C5", 0, 71 }, { "De C5", 72, 127 },
};

// The clamped opening zone is kept unchanged for the life of the page, because the undo button
// returns to it. The high end gets the same limits as in ZoneKeyEditor::setZone.
ZoneEditorPanel::ZoneEditorPanel (int channel, juce::String name, int low, int high)
    : channelNumber (channel), channelName (std::move (name)),
      openedLow (juce::jlimit (0, 127, low)), openedHigh (juce::jlimit (juce::jlimit (0, 127, low), 127, high))
{
    // Holds because paint begins by filling the whole component.
    setOpaque (true);
    setWantsKeyboardFocus (true);

    keyboard.setZone (openedLow, openedHigh);
    // A running drag stays inside the page; the opener hears about the zone on release, through
    // the handler below.
    keyboard.onZoneChanging = [this] (int lo, int hi) { updateRangeLabel (lo, hi); };
    keyboard.onZoneChosen = [this] (int lo, int hi)
    {
        updateRangeLabel (lo, hi);

        if (onZoneChanged)
            onZoneChanged (lo, hi);
    };
    addAndMakeVisible (keyboard);

    rangeLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    rangeLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (rangeLabel);

    hintLabel.setText ("Arraste sobre o teclado para escolher a faixa deste canal", juce::dontSendNotification);
    hintLabel.setColour (juce::Label::textColourId, juce::Colour (0xffa3a1adu));
    hintLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (hintLabel);

    backButton.setButtonText (zonePageUtf8 ("\xe2\x86\x90  MIXER"));
    // onClose is looked up at the click, so the opener may set it after construction.
    backButton.onClick = [this] { if (onClose) onClose(); };
    undoButton.setButtonText ("DESFAZER");
    // Goes back to the zone the page was opened with, however many changes were made since, and
    // reports it like any other choice.
    undoButton.onClick = [this] { chooseZone (openedLow, openedHigh); };

    for (auto* b : { &backButton, &undoButton })
    {
        b->setComponentID ("stripAction");
        b->setWantsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }

    for (auto& range : readyRanges)
    {
        auto* b = rangeButtons.add (new juce::TextButton (range.title));
        b->setComponentID ("stripAction");
        b->setWantsKeyboardFocus (false);
        // The limits are copied into the handler, which then depends on nothing but the page. The
        // ready ranges meet without overlap: one ends at 47 and its partner starts at 48.
        b->onClick = [this, lo = range.low, hi = range.high] { chooseZone (lo, hi); };
        addAndMakeVisible (*b);
    }

    // setZone calls no handler, so the first text has to be set here.
    updateRangeLabel (openedLow, openedHigh);
}

juce::String ZoneEditorPanel::noteName (int note)
{
    // The arguments ask for sharps, an octave number and 4 as the octave of middle C, so note 60
    // reads C4 and 61 reads C#4.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 4);
}

juce::String ZoneEditorPanel::rangeText (int low, int high)
{
    // Other ranges show both ends, even if one is open: 0 to 59 reads as C-1 to B3.
    if (low <= 0 && high >= 127)
        return "Todo o teclado";

    return noteName (low) + zonePageUtf8 ("  \xe2\x80\x93  ") + noteName (high);
}

void ZoneEditorPanel::updateRangeLabel (int low, int high)
{
    rangeLabel.setText (rangeText (low, high), juce::dontSendNotification);
}

void ZoneEditorPanel::chooseZone (int low, int high)
{
    keyboard.setZone (low, high);
    // Reads the zone back from the keyboard, so label and opener get the clamped values and not
    // the arguments.
    updateRangeLabel (keyboard.zoneLow, keyboard.zoneHigh);

    if (onZoneChanged)
        onZoneChanged (keyboard.zoneLow, keyboard.zoneHigh);
}

bool ZoneEditorPanel::keyPressed (const juce::KeyPress& key)
{
    // Other keys are returned as unused, so a parent can still handle them. Escape counts as
    // handled even when no onClose is set.
    if (key != juce::KeyPress::escapeKey)
        return false;

    if (onClose)
        onClose();

    return true;
}

void ZoneEditorPanel::resized()
{
    // Both limits must hold: 900 by 439 still gets the smaller layout, with its taller header and
    // buttons.
    const bool wide = getWidth() >= 900 && getHeight() >= 440;
    const int inset = wide ? 14 : 10;
    auto area = getLocalBounds();

    headerBounds = area.removeFromTop (wide ? 44 : 52);
    auto header = headerBounds.reduced (inset, 6);
    const int bw = wide ? 104 : 92, bh = wide ? 28 : 34;
    backButton.setBounds (header.removeFromLeft (bw).withSizeKeepingCentre (bw, bh));
    undoButton.setBounds (header.removeFromRight (bw).withSizeKeepingCentre (bw, bh));
    titleBounds = header.reduced (12, 0);

    auto content = area.reduced (inset, 0);
    content.removeFromTop (wide ? 12 : 8);
    auto labelRow = content.removeFromTop (wide ? 34 : 30);
    // At most half of the row, so the hint on its right keeps space on a narrow page.
    const int labelWidth = std::min (260, labelRow.getWidth() / 2);
    rangeLabel.setBounds (labelRow.removeFromLeft (labelWidth));
    rangeLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), wide ? 22.0f : 19.0f, juce::Font::bold));
    hintLabel.setBounds (labelRow);
    hintLabel.setFont (RoroVazuRozUder::stageLabel (wide ? 10.0f : 9.0f));

    content.removeFromTop (std::min (6, content.getHeight()));
    content.removeFromBottom (std::min (inset, content.getHeight()));
    auto buttonRow = content.removeFromBottom (std::min (content.getHeight(), wide ? 34 : 46));
    content.removeFromBottom (std::min (10, content.getHeight()));
    // The keyboard takes the height left over, so this must follow the removal of the button row.
    // A new size makes it choose its drawn range and rebuild its keys.
    keyboard.setBounds (content);

    const int count = rangeButtons.size();
    // Seven buttons share the row with six gaps of 6. A row of 872 gives 119.43 each.
    const float each = ((float) buttonRow.getWidth() - 6.0f * (float) (count - 1)) / (float) count;

    for (int i = 0; i < count; ++i)
    {
        // Rounding both ends from exact positions keeps the gaps even and ends the last button at
        // the row's end: the first spans 0 to 119, the second 125 to 245.
        const int x0 = buttonRow.getX() + juce::roundToInt ((float) i * (each + 6.0f));
        const int x1 = buttonRow.getX() + juce::roundToInt ((float) i * (each + 6.0f) + each);
        rangeButtons[i]->setBounds (x0, buttonRow.getY(), x1 - x0, buttonRow.getHeight());
    }
}

void ZoneEditorPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0du));
    g.setColour (juce::Colour (0xff14141au));
    g.fillRect (headerBounds);
    g.setColour (zoneAccent.withAlpha (0.55f));
    g.fillRect (headerBounds.getX(), headerBounds.getBottom() - 2, headerBounds.getWidth(), 2);

    auto title = "ZONA DO CANAL " + juce::String (channelNumber);

    // The separator goes in together with the name, so an unnamed channel shows no dangling dot.
    if (channelName.isNotEmpty())
        title << zonePageUtf8 ("  \xc2\xb7  ") << channelName;

    g.setColour (juce::Colour (0xffa3a1adu));
    g.setFont (RoroVazuRozUder::stageLabel (10.0f));
    g.drawText (title, titleBounds, juce::Justification::centredLeft, true);
}

//==============================================================================
ZoneEditButton::ZoneEditButton() : juce::Button ("zoneEdit")
{
    setComponentID ("zoneEdit");
    setWantsKeyboardFocus (false);
}

void ZoneEditButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = getLocalBounds().toFloat().reduced (1.0f);
    // Pressed takes precedence over hovered, since both are normally true during a click.
    g.setColour (juce::Colour (down ? 0xff262630u : highlighted ? 0xff21212au : 0xff1c1c23u));
    g.fillRoundedRectangle (r, 4.0f);
    g.setColour (juce::Colours::white.withAlpha (highlighted ? 0.16f : 0.07f));
    g.drawRoundedRectangle (r, 4.0f, 0.8f);

    const float w = (float) getWidth(), h = (float) getHeight();
    // The icon takes about 60% of the width and 44% of the height, with minimum margins of 3 and 4
    // pixels. Its lines are placed as shares of this box and scale with it.
    const auto bed = getLocalBounds().toFloat().reduced (std::max (0.2f * w, 3.0f), std::max (0.28f * h, 4.0f));
    const auto ink = juce::Colours::white.withAlpha (isEnabled() ? 0.86f : 0.35f);
    g.setColour (ink);
    g.drawRoundedRectangle (bed, 1.3f, 1.0f);

    // Two thin dividers make three cells; the loop below adds three thicker bars hanging from the
    // top edge over 55% of the height, which together read as a small keyboard.
    for (float f : { 0.33f, 0.66f })
        g.fillRect (bed.getX() + f * bed.getWidth() - 0.4f, bed.getY(), 0.8f, bed.getHeight());

    for (float f : { 0.22f, 0.5f, 0.78f })
        g.fillRect (bed.getX() + f * bed.getWidth() - 0.9f, bed.getY(), 1.8f, 0.55f * bed.getHeight());
}

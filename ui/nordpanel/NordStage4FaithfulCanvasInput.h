/*
 * Turns mouse, touch and wheel events on the panel image into processor writes, injected MIDI on
 * channel 1 and button actions. A screen position is mapped into photo coordinates and hit-tested
 * to a control Id, and that Id picks the handler. A press records pressedId, pressRow and a
 * dragMode; drag calls act on these until handlePointerUp clears the Id and the mode. Touches
 * first pass through snapping and a hold stage, where a long press is replayed as a right-button
 * press. Layer, drawbar and transpose edits are also copied into snapshot, from which the next
 * wheel step starts.
 */
#pragma once
// header-check: part of ui/nordpanel/NordStage4FaithfulCanvas.h

// Pointer, touch and wheel input of the panel canvas. Included by NordStage4FaithfulCanvas.h only.

namespace belvarion::nord
{

namespace canvasdetail
{
    /** Section and sub-layer of a layer fader Id, or {-1, -1}. */
    inline std::pair<int, int> faderLayer (faithful::Id id)
    {
        switch (id)
        {
            case 9: return { 0, 0 };
            case 10: return { 0, 1 };
            case 39: return { 1, 0 };
            case 40: return { 1, 1 };
            case 91: return { 2, 0 };
            case 92: return { 2, 1 };
            case 93: return { 2, 2 };
            default: return { -1, -1 };
        }
    }

    inline juce::String layerName (int section, int sub) { return juce::String (sectionName (section)) + " " + letter (sub); }

    // Tells whether a near miss may be moved onto this control. resolveTouchPos asks this about
    // the nearest control after the search, so an excluded control can still win and thereby stop
    // the touch from snapping to a neighbour.
    inline bool touchSnapAllowed (faithful::Id id)
    {
        const auto& it = faithful::item (id);
        const int k = (int) it.kind;

        if (id == faithful::noControl || id == faithful::keyboardId || (it.w <= 0.0f && it.h <= 0.0f))
            return false;

        if (k >= 11 && k <= 13)
            return false;

        switch (id)
        {
            case 1: case 2: case 68: case 72: case 73: case 74: case 75: case 76: case 89: case 140: return false;
            default: return ! (id >= 78 && id <= 85);
        }
    }
}

// Makes velocity depend on how far down the key it is struck: 54 at the top edge, 122 at the front
// edge or beyond. Black keys are measured over their own shorter length, so the same depth on the
// photo plays them harder. Halfway down either kind gives 54 + 34 = 88.
template <typename E>
int NordStage4FaithfulCanvas<E>::velocityAt (int note, float photoY) const
{
    const int pc = note % 12;
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    const float length = black ? faithful::blackKeysBottom - faithful::keysTop : 213.0f;
    const float v = (photoY - faithful::keysTop) / length;
    const int velocity = v < 0.0f ? 54 : (int) std::lround (54.0f + 68.0f * juce::jmin (v, 1.0f));
    return juce::jlimit (46, 124, velocity);
}

// Refreshes the cached on state and level of one layer after a write. When the layer is on, the
// processor's effective level is read back, which may differ from the one requested; when it is
// off, the requested level is kept so the fader stays where it was put.
template <typename E>
void NordStage4FaithfulCanvas<E>::writeBackLayer (int section, int sub, int level)
{
    const bool on = processor.isEffectiveNordSubLayerActive (channel, section, sub);
    snapshot.layerOn[(size_t) slotOf (section, sub)] = on;
    snapshot.layerLevel[(size_t) slotOf (section, sub)] = on ? processor.getEffectiveNordSubLayerLevel (channel, section, sub) : level;
}

// Expects faderSection, faderSub and faderGrab to be set by the press, as the Id is used here just
// for the slot geometry.
template <typename E>
void NordStage4FaithfulCanvas<E>::applyFaderFromPhotoY (Id id, float y)
{
    const auto& slot = faithful::item (id);
    // The cap is 13.7943 high and its centre stops half of that, 6.89715, short of each slot end,
    // so the travel is the slot height less one cap. y + faderGrab is the wanted cap centre; the
    // lowest position gives 0 and the highest 1. Mid-travel gives e = 0.5, level 64 and a display
    // of 50%.
    const float e = juce::jlimit (0.0f, 1.0f, (slot.y + slot.h - 6.89715f - (y + faderGrab)) / (slot.h - 13.7943f));
    const int level = juce::jlimit (0, 127, (int) std::lround (127.0f * e));
    // Runs before the level is written, as in the wheel and double-click paths, so a listener that
    // reads the processor here still finds the previous level.
    if (onLayersChanged) onLayersChanged();
    processor.setNordProgramSubLayerLevel (channel, faderSection, faderSub, level);
    writeBackLayer (faderSection, faderSub, level);
    showHud (canvasdetail::layerName (faderSection, faderSub) + "  " + juce::String ((int) std::lround (100.0f * e)) + "%");
    notifyMutated();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::applyDrawbarFromPhotoY (int k, float y)
{
    static const char* const feet[] = { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
    k = juce::jlimit (0, 8, k);
    // Photo y grows downwards, so pulling a bar down raises its value. Zero sits at y = 254.78 and
    // each step is 7.965 lower: y = 286.64 gives 4, and 318.5 or more gives 8.
    const int value = juce::jlimit (0, 8, (int) std::lround ((y - 21.5757f - 233.20392f) / 7.9653244f));
    processor.setNordProgramOrganDrawbar (channel, organSub, k, value);
    snapshot.drawbars[(size_t) k] = value;
    showHud ("DRAWBAR " + juce::String (feet[k]) + ": " + juce::String (value));
    notifyMutated();
}

// Bends relative to the point of the press, not to the stick's drawn centre, so the first call
// from a press sends the neutral value.
template <typename E>
void NordStage4FaithfulCanvas<E>::applyPitchStick (juce::Point<float> p)
{
    // Full bend takes 3% of the panel width, but at least 16 units, so a small panel does not
    // become too twitchy.
    const float range = juce::jmax (0.03f * computeView().upper.getWidth(), 16.0f);
    const float v = juce::jlimit (-1.0f, 1.0f, (p.x - pressPoint.x) / range);
    const int e = (int) std::lround (8191.0f * v);
    // Shifts the signed bend into the 14-bit MIDI range, where 8192 is neutral. Half right is e =
    // 4096, sent as 12288 and shown as +1.0 ST; full right is 16383.
    const int value = e < -8192 ? 0 : e >= 8191 ? 16383 : e + 8192;
    inject (juce::MidiMessage::pitchWheel (1, value));
    pitchStickValue = v;
    showHud ("PITCH STICK: " + juce::String (v >= 0.0f ? "+" : "") + juce::String (2.0f * v, 1) + " ST");
}

template <typename E>
void NordStage4FaithfulCanvas<E>::applyModWheel (juce::Point<float> photo)
{
    const auto& it = faithful::item (2);
    const juce::Rectangle<float> r (it.x, it.y, it.w, it.h);
    // Rotating the point about the wheel's centre cancels the tilt of the wheel in the photo, so
    // its height can be measured against an upright rectangle. The position is absolute: a press
    // jumps the wheel to the pointer.
    const auto q = photo.transformedBy (juce::AffineTransform::rotation (0.255f, r.getCentreX(), r.getCentreY()));
    const float g = juce::jlimit (0.0f, 1.0f, (r.getBottom() - q.y) / r.getHeight());
    inject (juce::MidiMessage::controllerEvent (1, 1, juce::jlimit (0, 127, (int) std::lround (127.0f * g))));
    modWheelValue = g;
    showHud ("WHEEL MORPH: " + juce::String ((int) std::lround (100.0f * g)) + "%");
}

// Starts a gesture. Branches that act at once, such as buttons, latched notes and clock sync,
// leave dragMode at 0, which makes the later drag calls do nothing.
template <typename E>
void NordStage4FaithfulCanvas<E>::handlePointerDownAt (juce::Point<float> p, const juce::ModifierKeys& mods)
{
    const auto view = computeView();
    // Row of the press: 2 for the keyboard strip of the two-row layout, 1 for the lower part, 0
    // for the upper. It is kept for the whole gesture so a drag that leaves its row is still
    // mapped through the row it began in.
    pressRow = view.twoRow && p.y >= view.keysTop ? 2 : view.lowerClip.contains (p) ? 1 : 0;
    const auto photo = canvasview::screenToPhoto (view, p);
    pressPoint = lastPoint = p;
    // Modes set below: 1 plays keys, 2 pitch stick, 3 control 2, 4 drawbar, 5 layer fader, 6
    // continuous knob, 7 stepped encoder; 0 means nothing to drag.
    dragMode = 0;
    pressedId = canvasview::hitTest (photo);
    dialRemainder = knobRemainder = 0.0f;

    if (learnMode && pressedId != 0 && pressedId != faithful::keyboardId)
    {
        // In learn mode a control with a nonzero panel code is reported instead of operated.
        // Controls without one, and the keyboard, carry on as normal presses.
        bool mappable = false;
        for (const auto& [code, id] : panelmap::codes())
            mappable = mappable || (id == pressedId && code != 0);

        if (mappable)
        {
            const auto id = pressedId;
            // Cleared before the callback, so the rest of this gesture finds no pressed control.
            pressedId = 0;
            if (onMidiLearn) onMidiLearn (id, mods.isShiftDown() || mods.isRightButtonDown());
            return;
        }
    }

    if (pressedId == 0)
        return;

    activeId = hudControl = pressedId;
    const auto& it = faithful::item (pressedId);
    const auto fader = canvasdetail::faderLayer (pressedId);

    if (pressedId == 1)
    {
        dragMode = 2;
        pitchTouched = true;
        applyPitchStick (p);
    }
    else if (pressedId == 2)
    {
        dragMode = 3;
        applyModWheel (photo);
    }
    else if (fader.first >= 0)
    {
        selectSectionAndSub (fader.first, fader.second);
        dragMode = 5;
        faderSection = fader.first;
        faderSub = fader.second;
        const int level = snapshot.layerLevel[(size_t) slotOf (fader.first, fader.second)];
        // Inverse of the formula in applyFaderFromPhotoY: the photo y of the cap's centre for the
        // current level. The two must change together, or the cap would jump when it is grabbed.
        const float cap = it.y + it.h - 13.7943f - juce::jlimit (0.0f, 1.0f, (float) level / 127.0f) * (it.h - 13.7943f) + 6.89715f;

        if (std::abs (photo.y - cap) <= 11.3184f)
        {
            // A press on the cap keeps its distance from the centre and leaves the level alone.
            // With the cap at 200 and the press at 195 the offset is 5, so a drag to 190 puts the
            // cap at 195. A press elsewhere in the slot moves the cap there at once.
            faderGrab = cap - photo.y;
            showHud (canvasdetail::layerName (fader.first, fader.second) + "  "
                     + juce::String ((int) std::lround ((float) level * 100.0f / 127.0f)) + "%");
        }
        else
        {
            faderGrab = 0.0f;
            applyFaderFromPhotoY (pressedId, photo.y);
        }
    }
    else if (it.kind == faithful::Kind::Drawbar)
    {
        selectSection (SectionFocus::Organ);
        // Ids from 29 upwards map to drawbar indexes from 0, here and in the drag and wheel code.
        dragMode = 4;
        applyDrawbarFromPhotoY (pressedId - 29, photo.y);
    }
    else if (pressedId == faithful::keyboardId)
    {
        const int note = faithful::noteAtPhotoPoint (photo.x, photo.y);

        // 21 to 108 is the range of an 88-key keyboard; a result outside it plays nothing.
        if (note >= 21 && note <= 108)
        {
            const auto velocity = (juce::uint8) velocityAt (note, photo.y);

            if (mods.isShiftDown() || mods.isRightButtonDown())
            {
                // Shift or the right button toggles a latched note. dragMode stays 0 and mouseNote
                // is untouched, so the release sends no note-off and the note sounds until it is
                // toggled again.
                const bool wasLatched = latchedNotes[(size_t) note];
                latchedNotes[(size_t) note] = ! wasLatched;
                inject (wasLatched ? juce::MidiMessage::noteOff (1, note, (juce::uint8) 0) : juce::MidiMessage::noteOn (1, note, velocity));
                showHud ((wasLatched ? "SOLTO: " : "HOLD: ") + canvasview::noteName (note));
            }
            else
            {
                dragMode = 1;
                mouseNote = note;
                inject (juce::MidiMessage::noteOn (1, note, velocity));
            }
            syncTelemetryNow();
        }
    }
    else if (pressedId == 57 || pressedId == 72)
    {
        dragMode = 7;
        showHud (canvasview::knobTitle (pressedId));
    }
    else if (! faithful::isRound (it.kind))
    {
        handleButtonPress (pressedId, mods);
    }
    else if (! (mods.isRightButtonDown() && toggleMasterClockSync (pressedId)))
    {
        dragMode = 6;
        if (pressedId == 3)
            if (auto* volume = volumeParameter())
                volume->beginChangeGesture();
        showHud (canvasview::knobTitle (pressedId));
    }

    repaint();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::handlePointerDragAt (juce::Point<float> p, const juce::ModifierKeys& mods)
{
    if (dragMode == 0)
        return;

    if (dragMode == 2)
    {
        applyPitchStick (p);
        return;
    }

    // Positive when the pointer moves up, since screen y grows downwards.
    const float dy = lastPoint.y - p.y;
    lastPoint = p;

    if (dragMode == 7)
    {
        dialRemainder += dy;
        // One encoder step per 14 units of travel, with the rest carried over to the next event. A
        // move of 30 up gives two steps and leaves 2, so slow drags are not lost.
        while (std::abs (dialRemainder) >= 14.0f)
        {
            const int step = dialRemainder > 0.0f ? 1 : -1;
            dialRemainder -= 14.0f * (float) step;
            encoderStep (pressedId, step);
        }
        return;
    }

    if (dragMode == 6)
    {
        // Shift makes the knob four times finer: 13 units of travel give 0.1 normally and 0.025
        // with Shift.
        if (std::abs (dy) > 0.05f)
            knobDelta (pressedId, mods.isShiftDown() ? dy / 520.0f : dy / 130.0f);
        return;
    }

    const auto view = computeView();
    auto q = p;
    juce::Rectangle<float> rect = pressRow == 1 ? view.lower : view.upper;

    if (pressRow == 2)
    {
        rect = view.full;
        // The keyboard strip is stretched vertically by keysScaleY; dividing it out gives the
        // position the photo mapping expects.
        q.y = view.keysTop + (p.y - view.keysTop) / view.keysScaleY;
    }

    auto photo = canvasview::screenToPhotoVia (rect, q);
    // Bounds positions far outside the panel before they reach the geometry and rounding below.
    photo = { juce::jlimit (-4000.0f, 8000.0f, photo.x), juce::jlimit (-4000.0f, 8000.0f, photo.y) };

    if (dragMode == 3)
    {
        applyModWheel (photo);
    }
    else if (dragMode == 4)
    {
        applyDrawbarFromPhotoY (pressedId - 29, photo.y);
    }
    else if (dragMode == 5)
    {
        applyFaderFromPhotoY (pressedId, photo.y);
    }
    else if (dragMode == 1)
    {
        // Holds a slide on the keys when the pointer strays past them. The side limits widen with
        // y, following the photo's perspective: x may run from 76 to 2098 at y = 560, but from
        // about 103 to 2071 at y = 374.
        const float y = juce::jlimit (374.0f, 601.0f, photo.y);
        const float d = (y - 560.0f) * 0.0001414f + 1.0f;
        const float x = juce::jlimit (1087.0f - 1011.0f * d, 1085.0f + 1013.0f * d, photo.x);
        const int note = faithful::noteAtPhotoPoint (x, y);

        if (note < 21 || note > 108 || note == mouseNote)
        {
            if ((photo.y < 348.0f || photo.y > 627.0f) && mouseNote >= 0)
            {
                inject (juce::MidiMessage::noteOff (1, mouseNote, (juce::uint8) 0));
                mouseNote = -1;
                syncTelemetryNow();
            }
            return;
        }

        // The old key is released before the new one starts, so a slide sounds one note at a time.
        // mouseNote is -1 while none is held.
        if (mouseNote >= 0)
            inject (juce::MidiMessage::noteOff (1, mouseNote, (juce::uint8) 0));

        mouseNote = note;
        inject (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocityAt (note, y)));
        syncTelemetryNow();
    }
}

// Ends whatever gesture is active and may be called when there is none. The gesture branches come
// first because they depend on dragMode and pressedId, which are reset at the end.
template <typename E>
void NordStage4FaithfulCanvas<E>::handlePointerUp()
{
    if (dragMode == 6 && pressedId == 3)
        if (auto* volume = volumeParameter())
            volume->endChangeGesture();

    if (dragMode == 2 && pitchTouched)
    {
        pitchTouched = false;
        // The pitch stick springs back to neutral on release; the modulation value stays where it
        // was left.
        inject (juce::MidiMessage::pitchWheel (1, 8192));
        pitchStickValue = 0.0f;
        showHud ("PITCH STICK: 0");
    }

    if (dragMode == 1 && mouseNote >= 0)
    {
        inject (juce::MidiMessage::noteOff (1, mouseNote, (juce::uint8) 0));
        mouseNote = -1;
        syncTelemetryNow();
    }

    dragMode = 0;
    pressedId = activeId = 0;
    faderGrab = 0.0f;
    repaint();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::handleWheelDeltaAt (juce::Point<float> p, float dy)
{
    const auto id = canvasview::hitTest (canvasview::screenToPhoto (computeView(), p));

    if (id == 0)
        return;

    hudControl = id;
    const auto& it = faithful::item (id);
    // Scales the wheel movement for the 0 to 127 controls, with at least 2 per event so that small
    // movements still register. A delta of 0.5 gives 7; 0.1 rounds to 1 and is raised to 2.
    const int magnitude = (int) std::lround (std::abs (dy) * 14.0f);
    const int n = (magnitude < 3 ? 2 : magnitude) * (dy > 0.0f ? 1 : -1);
    const auto fader = canvasdetail::faderLayer (id);

    if (fader.first >= 0)
    {
        selectSectionAndSub (fader.first, fader.second);
        const int level = juce::jlimit (0, 127, snapshot.layerLevel[(size_t) slotOf (fader.first, fader.second)] + n);
        if (onLayersChanged) onLayersChanged();
        processor.setNordProgramSubLayerLevel (channel, fader.first, fader.second, level);
        writeBackLayer (fader.first, fader.second, level);
        showHud (canvasdetail::layerName (fader.first, fader.second) + "  "
                 + juce::String ((int) std::lround ((float) level * 100.0f / 127.0f)) + "%");
        notifyMutated();
    }
    else if (id == 2)
    {
        const int value = juce::jlimit (0, 127, (int) std::lround (127.0f * modWheelValue) + n);
        inject (juce::MidiMessage::controllerEvent (1, 1, value));
        modWheelValue = (float) value / 127.0f;
        repaint();
    }
    else if (it.kind == faithful::Kind::Drawbar)
    {
        selectSection (SectionFocus::Organ);
        const int k = juce::jlimit (0, 8, id - 29);
        // Scrolling up pushes the bar in and so lowers the value, matching the drag direction.
        const int value = juce::jlimit (0, 8, snapshot.drawbars[(size_t) k] + (dy > 0.0f ? -1 : 1));
        processor.setNordProgramOrganDrawbar (channel, organSub, k, value);
        snapshot.drawbars[(size_t) k] = value;
        showHud ("DRAWBAR " + juce::String (k + 1) + ": " + juce::String (value));
        notifyMutated();
    }
    else if (id == 57 || id == 72)
    {
        encoderStep (id, dy > 0.0f ? 1 : -1);
    }
    else if (id == 66)
    {
        // One semitone per event, limited to 6 either way. Reaching 0 also switches transposing
        // off.
        const int t = snapshot.transpose + (dy > 0.0f ? 1 : -1);
        snapshot.transpose = juce::jlimit (-6, 6, t);
        processor.ensureActiveNordProgramForLayer (channel);
        processor.setNordProgramTranspose (channel, t != 0, snapshot.transpose);
        processor.refreshNordSessionSplitsAndZones();
        snapshot.transposeOn = t != 0;
        showHud ("TRANSPOSE: " + juce::String (t > 0 ? "+" : "") + juce::String (snapshot.transpose));
        notifyMutated();
    }
    else if (faithful::isRound (it.kind))
    {
        knobDelta (id, dy * 0.14f);
    }
}

// Moves a touch that missed every control onto a close, unambiguous one. Touches that already hit
// something, or that fall in the keyboard strip, come back unchanged.
template <typename E>
juce::Point<float> NordStage4FaithfulCanvas<E>::resolveTouchPos (juce::Point<float> p) const
{
    const auto view = computeView();

    if (canvasview::hitTest (canvasview::screenToPhoto (view, p)) != 0 || (view.twoRow && p.y >= view.keysTop))
        return p;

    // Dividing by the display scale keeps the finger tolerances constant on screen: at a scale of
    // 2, the limits of 22 and 6 become 11 and 3 component units.
    const float s = juce::jmax (0.5f, juce::Component::getApproximateScaleFactorForComponent (const_cast<NordStage4FaithfulCanvas*> (this)));
    const auto area = panelArea (view);
    float best = std::numeric_limits<float>::max(), second = best;
    Id bestId = 0;
    juce::Rectangle<float> bestRect;

    for (Id id = 1; id < faithful::keyboardId; ++id)
    {
        const auto& it = faithful::item (id);

        if (it.id == 0 || (it.w <= 0.0f && it.h <= 0.0f))
            continue;

        const auto c = canvasview::controlScreenRect (view, id);

        // Controls whose centre is clipped out of view must not attract a touch.
        if (! area.contains (c.getCentre()) || (view.twoRow && ! view.upperClip.contains (c.getCentre()) && ! view.lowerClip.contains (c.getCentre())))
            continue;

        float d;
        // Distance to the control's edge, 0 inside it: a circle for round controls, the nearest
        // point of the rectangle for the rest.
        if (faithful::isRound (it.kind))
            d = juce::jmax (p.getDistanceFrom (c.getCentre()) - c.getWidth() * 0.5f, 0.0f);
        else
            d = p.getDistanceFrom ({ juce::jlimit (c.getX(), c.getRight(), p.x), juce::jlimit (c.getY(), c.getBottom(), p.y) });

        if (d < best)
        {
            // The former best becomes the runner-up, which the ambiguity test below needs.
            second = best;
            best = d;
            bestId = id;
            bestRect = c;
        }
        else if (d < second)
        {
            second = d;
        }
    }

    // Gives up when the nearest control is too far away for its size, or when the runner-up is
    // almost as close. With a single candidate, second keeps its huge start value and the test
    // passes.
    if (bestId == 0 || best > juce::jmin (0.85f * juce::jmin (bestRect.getWidth(), bestRect.getHeight()), 22.0f / s)
        || second - best < 6.0f / s || ! canvasdetail::touchSnapAllowed (bestId))
        return p;

    // Aims slightly inside the edge, by at most 1.5 units or a quarter of the side. The result is
    // hit-tested again because another control may claim that spot; the centre is the second try.
    const float ix = juce::jmin (0.25f * bestRect.getWidth(), 1.5f), iy = juce::jmin (0.25f * bestRect.getHeight(), 1.5f);
    const auto inner = bestRect.reduced (ix, iy);
    const juce::Point<float> q (juce::jlimit (inner.getX(), inner.getRight(), p.x), juce::jlimit (inner.getY(), inner.getBottom(), p.y));

    if (canvasview::hitTest (canvasview::screenToPhoto (view, q)) == bestId)
        return q;

    if (canvasview::hitTest (canvasview::screenToPhoto (view, bestRect.getCentre())) == bestId)
        return bestRect.getCentre();

    return p;
}

// Starts the long-press wait for controls that have a secondary action. Returning true means the
// press has been taken over, so mouseDown must not deliver it again.
template <typename E>
bool NordStage4FaithfulCanvas<E>::beginTouchHold (juce::Point<float> p, const juce::ModifierKeys& mods)
{
    const auto id = canvasview::hitTest (canvasview::screenToPhoto (computeView(), p));

    if (id == 0 || id == faithful::keyboardId)
        return false;

    const bool eligible = panelmap::shiftName (id).isNotEmpty() || id == 70 || id == 71 || id == 101
                       || (id == 89 && libraryBrowse >= 0);

    if (! eligible)
        return false;

    holdPending = true;
    // Buttons act on press, so theirs is held back until it is known whether the touch is a tap or
    // a hold. Knobs start at once and can be turned during the wait, except in learn mode, where a
    // press would already trigger the mapping.
    holdDeferred = ! faithful::isRound (faithful::item (id).kind) || learnMode;
    holdStart = p;
    // Each hold gets its own number, so a timer left over from an earlier touch cannot fire for a
    // newer one.
    const int serial = ++holdSerial;

    if (holdDeferred)
    {
        // Highlights the control while its press is still being held back.
        activeId = id;
        repaint();
    }
    else
    {
        handlePointerDownAt (p, mods);
    }

    // The canvas may be deleted within the 500 ms, so the timer holds a pointer that becomes null
    // instead of a bare this.
    juce::Component::SafePointer<NordStage4FaithfulCanvas> safe (this);
    juce::Timer::callAfterDelay (500, [safe, serial]
    {
        auto* canvas = safe.getComponent();

        if (canvas == nullptr || canvas->detached || ! canvas->holdPending || canvas->holdSerial != serial)
            return;

        canvas->fireTouchHold();
    });
    return true;
}

// Replaces the touch with a right-button press at the place where it began. The release comes
// first to close a knob drag, and any volume gesture, already started by beginTouchHold.
template <typename E>
void NordStage4FaithfulCanvas<E>::fireTouchHold()
{
    holdPending = holdDeferred = false;
    handlePointerUp();
    handlePointerDownAt (holdStart, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
    repaint();
}

//==============================================================================
template <typename E>
void NordStage4FaithfulCanvas<E>::mouseMove (const juce::MouseEvent& e)
{
    const auto id = canvasview::hitTest (canvasview::screenToPhoto (computeView(), e.position));

    if (id != hoveredId)
        setHover (id);

    setMouseCursor (id != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseExit (const juce::MouseEvent&)
{
    if (hoveredId != 0)
        setHover (0);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseDown (const juce::MouseEvent& e)
{
    const bool touch = e.source.isTouch();
    // The snap distance is kept for the whole gesture and added to each drag position, so a
    // snapped control does not jump on the first move. It is zero for a mouse.
    touchOffset = touch ? resolveTouchPos (e.position) - e.position : juce::Point<float>();
    const auto p = e.position + touchOffset;

    if (touch && beginTouchHold (p, e.mods))
        return;

    handlePointerDownAt (p, e.mods);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.position + touchOffset;

    if (holdPending)
    {
        // Movement cancels the hold: beyond 10 units for a held-back press, which is then dropped,
        // and beyond 4 for a knob, which keeps turning. Smaller knob movements are passed on
        // without ending the wait.
        if (p.getDistanceFrom (holdStart) > (holdDeferred ? 10.0f : 4.0f))
        {
            holdPending = false;

            if (holdDeferred)
            {
                holdDeferred = false;
                handlePointerUp(); // the deferred press never happens
            }
            else
            {
                handlePointerDragAt (p, e.mods);
            }
        }
        else if (! holdDeferred)
        {
            handlePointerDragAt (p, e.mods);
        }
        return;
    }

    if (! holdDeferred)
        handlePointerDragAt (p, e.mods);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseUp (const juce::MouseEvent& e)
{
    if (holdPending)
    {
        const bool deferred = holdDeferred;
        // Clearing holdPending also disarms the timer, which checks it before firing.
        holdPending = holdDeferred = false;

        if (deferred)
            handlePointerDownAt (holdStart, e.mods); // a short tap is an ordinary press
    }
    else
    {
        holdDeferred = false;
    }

    handlePointerUp();
}

// Resets a layer fader to level 100, which is 100 / 127 or about 79%. Other controls are ignored.
template <typename E>
void NordStage4FaithfulCanvas<E>::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto id = canvasview::hitTest (canvasview::screenToPhoto (computeView(), e.position));
    const auto fader = canvasdetail::faderLayer (id);

    if (fader.first < 0)
        return;

    selectSectionAndSub (fader.first, fader.second);
    if (onLayersChanged) onLayersChanged();
    processor.setNordProgramSubLayerLevel (channel, fader.first, fader.second, 100);
    writeBackLayer (fader.first, fader.second, 100);
    showHud (canvasdetail::layerName (fader.first, fader.second) + "  79% (NOMINAL)");
    notifyMutated();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    // Ignores mainly horizontal scrolling and near-zero deltas. handleWheelDeltaAt takes anything
    // not above zero as a downward step, so an empty event would otherwise change a value.
    if (std::abs (w.deltaY) > 0.00001f && std::abs (w.deltaY) >= std::abs (w.deltaX))
        handleWheelDeltaAt (e.position, w.deltaY);
}

} // namespace belvarion::nord

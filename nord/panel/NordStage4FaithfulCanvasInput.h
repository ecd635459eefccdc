#pragma once

// Pointer and wheel input, painting and the periodic refresh of the panel canvas. Included by
// NordStage4FaithfulCanvas.h only.

namespace belvarion::nord
{

template <typename E>
int NordStage4FaithfulCanvas<E>::velocityAt (int note, float photoY) const
{
    const int pc = note % 12;
    const bool black = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    const float length = black ? faithful::blackKeysBottom - faithful::keysTop : faithful::keysBottom - faithful::keysTop - 18.0f;
    const float v = (photoY - faithful::keysTop) / length;
    const int velocity = v < 0.0f ? 54 : (int) std::lround (54.0f + 68.0f * juce::jmin (v, 1.0f));
    return juce::jlimit (46, 124, velocity);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::applyFaderFromPhotoY (Id id, float y, int section, int sub)
{
    const auto& slot = faithful::item (id);
    const float e = juce::jlimit (0.0f, 1.0f, (slot.y + slot.h - 6.89715f - (y + faderGrab)) / (slot.h - 13.7943f));
    const int level = juce::jlimit (0, 127, (int) std::lround (127.0f * e));
    if (onLayersChanged) onLayersChanged();
    processor.setNordProgramSubLayerLevel (channel, section, sub, level);
    const bool on = processor.isEffectiveNordSubLayerActive (channel, section, sub);
    snapshot.layerOn[(size_t) slotOf (section, sub)] = on;
    snapshot.layerLevel[(size_t) slotOf (section, sub)] = on ? processor.getEffectiveNordSubLayerLevel (channel, section, sub) : level;
    showHud (juce::String (canvasdetail::sectionName (section)) + " " + canvasdetail::letter (sub) + "  "
             + juce::String ((int) std::lround (100.0f * e)) + "%");
    notifyMutated();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::applyDrawbarFromPhotoY (int k, float y)
{
    static const char* const feet[] = { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
    k = juce::jlimit (0, 8, k);
    const int value = juce::jlimit (0, 8, (int) std::lround ((y - 21.5757f - 233.20392f) / 7.9653244f));
    processor.setNordProgramOrganDrawbar (channel, organSub, k, value);
    snapshot.drawbars[(size_t) k] = value;
    showHud ("DRAWBAR " + juce::String (feet[k]) + ": " + juce::String (value));
    notifyMutated();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::handlePointerDownAt (juce::Point<float> p, const juce::ModifierKeys& mods)
{
    const auto view = computeView();
    pressRow = view.twoRow && p.y >= view.keysTop ? 2 : view.lowerClip.contains (p) ? 1 : 0;
    const auto photo = canvasview::screenToPhoto (view, p);
    pressPoint = lastPoint = p;
    dragMode = 0;
    pressedId = canvasview::hitTest (photo);
    dialRemainder = knobRemainder = 0.0f;

    if (learnMode && pressedId != 0 && pressedId != faithful::keyboardId)
    {
        const auto id = pressedId;
        pressedId = 0;
        if (onMidiLearn) onMidiLearn (id, mods.isShiftDown() || mods.isRightButtonDown());
        return;
    }

    if (pressedId == 0)
        return;

    activeId = hudControl = pressedId;
    const auto& it = faithful::item (pressedId);

    if (pressedId == faithful::keyboardId)
    {
        const int note = faithful::noteAtPhotoPoint (photo.x, photo.y);

        if (note >= 21 && note <= 108)
        {
            const auto velocity = (juce::uint8) velocityAt (note, photo.y);

            if (mods.isShiftDown() || mods.isRightButtonDown())
            {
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
        repaint();
        return;
    }

    if (it.kind == faithful::Kind::Drawbar)
    {
        selectSection (SectionFocus::Organ);
        dragMode = 4;
        applyDrawbarFromPhotoY (pressedId - 29, photo.y);
        return;
    }

    if (pressedId == 57 || pressedId == 72)
    {
        dragMode = 7;
        showHud (canvasview::knobTitle (pressedId));
        return;
    }

    if (! faithful::isRound (it.kind))
    {
        if (it.kind != faithful::Kind::LevelFader && it.kind != faithful::Kind::Area)
            handleButtonPress (pressedId, mods);
        return;
    }

    if (mods.isRightButtonDown() && toggleMasterClockSync (pressedId))
        return;

    dragMode = 6;
    showHud (canvasview::knobTitle (pressedId));
}

template <typename E>
void NordStage4FaithfulCanvas<E>::handlePointerDragAt (juce::Point<float> p, const juce::ModifierKeys& mods)
{
    if (dragMode == 0)
        return;

    const float dy = lastPoint.y - p.y;
    lastPoint = p;

    if (dragMode == 7)
    {
        dialRemainder += dy;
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
        q.y = view.keysTop + (p.y - view.keysTop) / view.keysScaleY;
    }

    auto photo = canvasview::screenToPhotoVia (rect, q);
    photo = { juce::jlimit (-4000.0f, 8000.0f, photo.x), juce::jlimit (-4000.0f, 8000.0f, photo.y) };

    if (dragMode == 4)
    {
        applyDrawbarFromPhotoY (pressedId - 29, photo.y);
    }
    else if (dragMode == 1)
    {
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

        if (mouseNote >= 0)
            inject (juce::MidiMessage::noteOff (1, mouseNote, (juce::uint8) 0));

        mouseNote = note;
        inject (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocityAt (note, y)));
        syncTelemetryNow();
    }
}

template <typename E>
void NordStage4FaithfulCanvas<E>::handlePointerUp()
{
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

    if (it.kind == faithful::Kind::Drawbar)
    {
        selectSection (SectionFocus::Organ);
        const int k = juce::jlimit (0, 8, id - 29);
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
    else if (faithful::isRound (it.kind))
    {
        knobDelta (id, dy * 0.14f);
    }
}

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseDown (const juce::MouseEvent& e) { handlePointerDownAt (e.position, e.mods); }

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseDrag (const juce::MouseEvent& e) { handlePointerDragAt (e.position, e.mods); }

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseUp (const juce::MouseEvent&) { handlePointerUp(); }

template <typename E>
void NordStage4FaithfulCanvas<E>::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& w)
{
    handleWheelDeltaAt (e.position, w.deltaY);
}

//==============================================================================
template <typename E>
void NordStage4FaithfulCanvas<E>::syncTelemetryNow()
{
    if (detached)
        return;

    bool keysChanged = false, animating = false;

    if (auto state = keyState)
    {
        for (int i = 0; i < 88; ++i)
        {
            const int note = 21 + i;
            const bool held = state->heldChannels[note].load (std::memory_order_relaxed) != 0;
            const bool sounding = state->soundingChannels[note].load (std::memory_order_relaxed) != 0;

            if (held != keyHeld[(size_t) i] || sounding != keySounding[(size_t) i])
            {
                keyHeld[(size_t) i] = held;
                keySounding[(size_t) i] = sounding;
                keysChanged = true;
            }

            const int strikes = state->strikeCount[note].load (std::memory_order_relaxed);

            if (strikes != keyStrikes[(size_t) i])
            {
                if (keysPrimed) { keyFlash[(size_t) i] = 1.0f; keysChanged = true; }
                keyStrikes[(size_t) i] = strikes;
            }

            if (keyFlash[(size_t) i] > 0.01f)
            {
                keyFlash[(size_t) i] *= 0.84f;
                if (keyFlash[(size_t) i] < 0.015f) keyFlash[(size_t) i] = 0.0f;
                keysChanged = animating = true;
            }

            if (held || sounding || latchedNotes[(size_t) note])
                animating = true;
        }

        keysPrimed = true;
    }

    const float bend = processor.liveNordPitchBend.load (std::memory_order_relaxed);
    const float wheel = processor.liveNordModWheel.load (std::memory_order_relaxed);

    if (std::abs (bend - pitchStickValue) > 0.004f || std::abs (wheel - modWheelValue) > 0.004f)
    {
        if (! pitchTouched) pitchStickValue = bend;
        modWheelValue = wheel;
        repaint();
    }

    if (hudAlpha > 0.0f)
    {
        animating = true;
        const float alpha = canvasview::hudAlphaAt (now() - hudShownAt);

        if (std::abs (alpha - hudAlpha) > 0.001f)
        {
            hudAlpha = alpha;
            repaint();
        }
    }

    const int rate = animating || dragMode != 0 ? 60 : 24;

    if (rate != timerHz)
    {
        timerHz = rate;
        startTimerHz (rate);
    }

    if (keysChanged)
    {
        const auto view = computeView();
        repaint (juce::Rectangle<float> (view.full.getX(), view.keysTop, view.full.getWidth(),
                                         juce::jmax (0.0f, (float) getHeight() - view.keysTop)).getSmallestIntegerContainer());
    }
}

template <typename E>
void NordStage4FaithfulCanvas<E>::timerCallback()
{
    if (detached)
        return;

    syncTelemetryNow();

    if (pixelScaleKnown)
        artwork.releaseIdleStrips();

    if (liveStoreDueMs > 0.0 && now() >= liveStoreDueMs)
    {
        performLiveStore();
        repaint();
    }
}

//==============================================================================
template <typename E>
void NordStage4FaithfulCanvas<E>::paint (juce::Graphics& g)
{
    artwork.setPixelScaleFrom (g);
    pixelScale = artwork.getPixelScale();
    pixelScaleKnown = true;
    const auto view = computeView();

    if (view.upper.isEmpty())
        return;

    const auto clip = g.getClipBounds().toFloat();
    auto toPhoto = [] (const juce::Rectangle<float>& mapping)
    {
        const float k = mapping.getWidth() / 2130.0f;
        return juce::AffineTransform::translation (-21.0f, -97.0f).scaled (k).translated (mapping.getX(), mapping.getY());
    };

    if (view.twoRow)
    {
        g.fillAll (juce::Colour (0xff871c26));

        for (const auto* row : { &view.upper, &view.lower })
        {
            const auto& stripClip = row == &view.upper ? view.upperClip : view.lowerClip;

            if (! stripClip.intersects (clip))
                continue;

            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (stripClip.getSmallestIntegerContainer());
            artwork.drawStaticStrip (g, *row, 126.0f, 350.0f, true, 1.0f);
            g.addTransform (toPhoto (*row));
            visiblePhotoRect = stripClip.getIntersection (clip).transformedBy (toPhoto (*row).inverted());
            paintDynamicPanel (g);
        }

        const juce::Rectangle<float> band (0.0f, view.keysTop, (float) getWidth(), (float) getHeight() - view.keysTop);

        if (band.intersects (clip))
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (band.getSmallestIntegerContainer());
            artwork.drawStaticStrip (g, view.full, 350.0f, 617.0f, false, view.keysScaleY);
            g.addTransform (toPhoto (view.full).followedBy (juce::AffineTransform::scale (1.0f, view.keysScaleY, 0.0f, view.keysTop)));
            paintKeysLive (g);
        }

        g.setColour (juce::Colour (0xd0050506));
        g.fillRect (0.0f, view.keysTop - 1.0f, (float) getWidth(), 2.0f);
    }
    else
    {
        artwork.drawStaticStrip (g, view.upper, 97.0f, 641.0f, false, 1.0f);
        juce::Graphics::ScopedSaveState save (g);
        g.addTransform (toPhoto (view.upper));
        visiblePhotoRect = clip.transformedBy (toPhoto (view.upper).inverted());

        if (view.keysTop > clip.getY())
            paintDynamicPanel (g);

        if (clip.getBottom() > view.keysTop)
            paintKeysLive (g);
    }

    paintValueChip (g, view);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintDynamicPanel (juce::Graphics& g)
{
    static constexpr Id layerKeys[7] = { 11, 12, 41, 42, 94, 95, 96 };
    const auto highlight = juce::Colour (0xffffb02a);
    const auto& leds = faithful::ledTable();

    for (int i = 0; i < 7; ++i)
    {
        const auto r = canvasview::itemPhotoRect (layerKeys[i]);

        if (! visiblePhotoRect.isEmpty() && ! visiblePhotoRect.intersects (r.expanded (4.0f)))
            continue;

        faithful::drawGrayKey (g, r, activeId == layerKeys[i]);

        if (! snapshot.layerOn[(size_t) i])
            continue;

        const int section = i < 2 ? 0 : i < 4 ? 1 : 2;
        const int sub = i < 2 ? i : i < 4 ? i - 2 : i - 4;
        const bool target = snapshot.fxTargetSection == section && (section == 0 || sub == subOf (section));
        bool drawn = false;

        for (const auto& led : leds)
            if (led.id == layerKeys[i] && led.index == 0)
            {
                faithful::drawLedShape (g, led, true, target ? highlight : juce::Colour (led.colour));
                drawn = true;
            }

        // Until the LED table is filled the layer LED sits on the key's upper face.
        if (! drawn)
            faithful::drawLed (g, r.getCentreX(), r.getY() + r.getHeight() * 0.3f, true,
                               target ? highlight : juce::Colour (0xfff25a52), 2.0f);
    }
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintKeysLive (juce::Graphics& g)
{
    int white = 0, black = 1;

    for (int note = 21; note <= 108; ++note)
    {
        const int pc = note % 12;
        const bool isBlack = pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
        const int i = note - 21;
        const bool down = keyHeld[(size_t) i] || keySounding[(size_t) i] || latchedNotes[(size_t) note] || note == mouseNote;
        const float flash = keyFlash[(size_t) i];

        if (down || flash > 0.0f)
        {
            juce::Path key = isBlack ? faithful::blackKeyQuad (note == 22 ? 0 : black, faithful::keysTop, faithful::blackKeysBottom, 1.0f)
                                     : faithful::whiteKeyQuad (white, faithful::keysTop, faithful::keysBottom, 1.0f);
            g.setColour (juce::Colour (0xffffb02a).withAlpha (down ? 0.55f : 0.4f * flash));
            g.fillPath (key);
        }

        if (isBlack) { if (note != 22) ++black; }
        else ++white;
    }
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintValueChip (juce::Graphics& g, const View& view)
{
    if (hudAlpha <= 0.02f || hudText.isEmpty() || view.upper.isEmpty() || hudIsContinuous())
        return;

    const auto font = SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, 13.5f, 0.02f);
    const auto area = getLocalBounds().toFloat().reduced (6.0f);
    const float w = juce::jmin (font.getStringWidthFloat (hudText) + 22.0f, area.getWidth());
    const float h = juce::jmin (23.0f, area.getHeight());
    juce::Rectangle<float> box (area.getCentreX() - w * 0.5f, area.getBottom() - 4.0f - h, w, h);

    if (hudControl != 0 && hudControl != faithful::keyboardId)
    {
        const auto c = canvasview::controlScreenRect (view, hudControl);
        box.setPosition (c.getCentreX() - w * 0.5f, c.getY() - 6.0f - h);
        if (box.getY() < area.getY()) box.setY (c.getBottom() + 6.0f);
        box.setX (juce::jmax (area.getX(), juce::jmin (box.getX(), area.getRight() - w)));
        box.setY (juce::jmax (area.getY(), juce::jmin (box.getY(), area.getBottom() - h)));
    }

    g.setColour (juce::Colour (0xff0b0d12).withAlpha (0.93f * hudAlpha));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f * hudAlpha));
    g.drawRoundedRectangle (box.reduced (0.5f), 7.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (hudAlpha));
    g.setFont (font);
    g.drawFittedText (hudText, box.reduced (10.0f, 0.0f).toNearestInt(), juce::Justification::centred, 1, 0.75f);
}

} // namespace belvarion::nord

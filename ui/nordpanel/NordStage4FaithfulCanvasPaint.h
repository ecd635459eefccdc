/*
 * Draws the panel in layers: cached static strips first, then the moving parts under a transform
 * that lets them use photo coordinates, then the overlays in screen pixels. Between paints the
 * timer compares live values from the key state and the processor with the copies held by the
 * canvas and repaints just the regions that changed. The area functions serve both sides, giving
 * the painters their boxes and the refresh its dirty rectangles, so a change to what is drawn has
 * to be matched there or stale pixels remain.
 */
#pragma once
// header-check: part of ui/nordpanel/NordStage4FaithfulCanvas.h

// Painting, the screen areas of the overlays, the heads-up message and the periodic refresh of the panel canvas.
// Included by NordStage4FaithfulCanvas.h only.

namespace belvarion::nord
{

namespace canvasdetail
{
    // Photo point 21, 97 lands on the top left corner of the mapping, and 2130 photo units span
    // its width; its height plays no part. With a mapping at 10, 20 that is 1065 wide, the scale
    // is 0.5 and photo point 1021, 297 goes to 510, 120.
    inline juce::AffineTransform photoToScreen (const juce::Rectangle<float>& mapping)
    {
        return juce::AffineTransform::translation (-21.0f, -97.0f)
            .scaled (mapping.getWidth() / 2130.0f)
            .translated (mapping.getX(), mapping.getY());
    }

    inline juce::Font overlayFont() { return SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, 13.5f, 0.02f); }

    inline float textWidth (const juce::Font& font, const juce::String& text)
    {
        return font.getStringWidthFloat (text) + (float) text.length() * font.getHeight() * font.getExtraKerningFactor();
    }

    /** Keeps a box inside an area; the area's start wins when the box is larger. */
    inline juce::Rectangle<float> keepInside (juce::Rectangle<float> box, const juce::Rectangle<float>& area)
    {
        // The inner minimum pulls the box back from the far edge, and the outer maximum has the
        // last word. In an area from 0 to 100, a box 30 wide at 90 moves to 70, while one 120 wide
        // gets -20 and then 0.
        box.setX (juce::jmax (area.getX(), juce::jmin (box.getX(), area.getRight() - box.getWidth())));
        box.setY (juce::jmax (area.getY(), juce::jmin (box.getY(), area.getBottom() - box.getHeight())));
        return box;
    }

    /** A photo rectangle on screen through the mapping the control's place chooses (no keyboard squeeze). */
    inline juce::Rectangle<float> mapForArea (const canvasview::View& view, juce::Rectangle<float> photo)
    {
        const auto c = photo.getCentre();
        // The centre decides, so a control lying across a border is mapped as a whole. In two rows
        // a centre at 1500, 200 uses the lower row, one at 500, 200 the upper, and one at y 350 or
        // beyond the full-width mapping of the keys.
        const auto& m = ! view.twoRow ? view.upper : c.y >= 350.0f ? view.full : c.x >= 1115.0f ? view.lower : view.upper;
        return photo.transformedBy (photoToScreen (m));
    }
}

//==============================================================================
template <typename E>
juce::Rectangle<float> NordStage4FaithfulCanvas<E>::panelArea (const View& view) const
{
    const auto b = getLocalBounds().toFloat();

    if (! view.twoRow)
        return b;

    // With two rows the area ends at keysTop, so tags and captions that fit inside it stay off the
    // keys.
    return { b.getX(), juce::jmin (view.keysTop, b.getY()), b.getWidth(), juce::jmax (view.keysTop - b.getY(), 0.0f) };
}

template <typename E>
juce::Rectangle<float> NordStage4FaithfulCanvas<E>::hoverTagRect (const View& view, Id id, const juce::Font& font) const
{
    const auto& it = faithful::item (id);

    if (id == 0 || id == faithful::keyboardId || it.label == nullptr)
        return {};

    const auto c = canvasview::controlScreenRect (view, id);
    const auto label = canvasview::knobTitle (id);
    const float th = 1.5f * font.getHeight();
    const float tw = canvasdetail::textWidth (font, label) + 1.1f * th;
    const auto area = panelArea (view).reduced (4.0f);
    juce::Rectangle<float> tag (c.getCentreX() - tw * 0.5f, c.getY() - th - 5.0f, tw, th);

    // The tag stands 5 pixels above its control and flips below when it would leave the panel:
    // with a tag 21 high over a control at y 20, the top would be -6.
    if (tag.getY() < panelArea (view).getY())
        tag.setY (c.getBottom() + 5.0f);

    return canvasdetail::keepInside (tag, area);
}

template <typename E>
juce::Rectangle<int> NordStage4FaithfulCanvas<E>::hoverArea (const View& view, Id id) const
{
    if (id == 0 || id == faithful::keyboardId || view.upper.isEmpty())
        return {};

    auto photo = canvasview::itemPhotoRect (id);

    // A level fader's region is widened to at least 17.19 photo units at the top and bottom of its
    // rectangle, so the repaint reaches beyond a narrower item box there.
    if (faithful::item (id).kind == faithful::Kind::LevelFader)
    {
        const float cx = photo.getCentreX();
        photo = photo.getUnion ({ cx - 8.5949f, photo.getY(), 17.1898f, 13.7943f })
                     .getUnion ({ cx - 8.5949f, photo.getBottom() - 13.7943f, 17.1898f, 13.7943f });
    }

    auto area = canvasdetail::mapForArea (view, photo.expanded (1.5f)).expanded (2.0f);
    // The same size formula stands in paintHoverTag and the two must agree, otherwise the
    // repainted region no longer fits the drawn tag. In one row a mapping 1420 wide gives 14.7,
    // and one 1065 wide gives 11, which is raised to 13.
    const float fontSize = view.twoRow ? 8.0f * view.upper.getWidth() / 2130.0f
                                       : juce::jlimit (13.0f, 16.0f, 22.0f * view.upper.getWidth() / 2130.0f);
    const auto tag = hoverTagRect (view, id, SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, fontSize, 0.02f));

    if (! tag.isEmpty())
        area = area.getUnion (tag.expanded (2.0f));

    return area.getSmallestIntegerContainer();
}

template <typename E>
juce::Rectangle<int> NordStage4FaithfulCanvas<E>::bayArea (const View& view)
{
    if (view.upper.isEmpty())
        return {};

    // Transforming a rectangle yields the upright box around the turned shape. The turn is -0.255
    // radians, about 14.6 degrees, around the rectangle's own centre.
    auto rotatedBox = [] (juce::Rectangle<float> r)
    {
        return r.transformedBy (juce::AffineTransform::rotation (-0.255f, r.getCentreX(), r.getCentreY()));
    };

    const auto stick = canvasview::itemPhotoRect (1);
    auto wheel = canvasview::itemPhotoRect (2);
    // Extends the box to the left by 80% of its width and keeps the right edge: x 100 with width
    // 10 becomes x 92 with width 18. This happens before the turn, so the turn's centre moves too.
    wheel = { wheel.getX() - 0.8f * wheel.getWidth(), wheel.getY(), 1.8f * wheel.getWidth(), wheel.getHeight() };
    const auto photo = rotatedBox (stick).getUnion (rotatedBox (wheel)).expanded (2.0f);
    return canvasdetail::mapForArea (view, photo).expanded (2.0f).getSmallestIntegerContainer();
}

template <typename E>
juce::Rectangle<int> NordStage4FaithfulCanvas<E>::masterArea (const View& view)
{
    if (view.upper.isEmpty())
        return {};

    return canvasdetail::mapForArea (view, canvasview::itemPhotoRect (3).expanded (1.5f)).expanded (2.0f).getSmallestIntegerContainer();
}

template <typename E>
juce::Rectangle<float> NordStage4FaithfulCanvas<E>::chipBox (const View& view) const
{
    // Continuous messages get no chip; syncTelemetryNow repaints control 77 for them instead. An
    // empty result tells the painter and the refresh alike that there is nothing to draw.
    if (hudAlpha <= 0.02f || hudText.isEmpty() || view.upper.isEmpty() || hudIsContinuous())
        return {};

    const auto font = canvasdetail::overlayFont();
    const auto area = panelArea (view).reduced (6.0f);
    const float w = juce::jmin (canvasdetail::textWidth (font, hudText) + 22.0f, area.getWidth());
    const float h = juce::jmin (23.0f, area.getHeight());

    // A message without a control of its own goes to the bottom centre of the panel, 10 pixels
    // above its edge: 6 from the reduced area and 4 here.
    if (hudControl == 0 || hudControl == faithful::keyboardId)
        return canvasdetail::keepInside ({ area.getCentreX() - w * 0.5f, area.getBottom() - 4.0f - h, w, h }, area);

    const auto c = canvasview::controlScreenRect (view, hudControl);
    juce::Rectangle<float> box (c.getCentreX() - w * 0.5f, c.getY() - 6.0f - h, w, h);

    if (box.getY() < area.getY())
        box.setY (c.getBottom() + 6.0f);

    return canvasdetail::keepInside (box, area);
}

template <typename E>
juce::Rectangle<float> NordStage4FaithfulCanvas<E>::learnTargetArea (const View& view, juce::Rectangle<float>* ringOut,
                                                                      juce::Rectangle<float>* captionOut) const
{
    // On this early return the two output rectangles are left untouched, so callers check the
    // result before using them. Either pointer may be null, as in the refresh, which needs just
    // the combined area.
    if (learnTargetId == 0 || view.upper.isEmpty())
        return {};

    const auto ring = canvasview::controlScreenRect (view, learnTargetId).expanded (4.0f);
    const auto font = canvasdetail::overlayFont();
    const auto area = panelArea (view).reduced (6.0f);
    const float w = juce::jmin (canvasdetail::textWidth (font, learnText) + 24.0f, area.getWidth());
    const float h = juce::jmin (23.0f, area.getHeight());
    juce::Rectangle<float> caption (ring.getCentreX() - w * 0.5f, ring.getY() - 5.0f - h, w, h);

    if (caption.getY() < area.getY())
        caption.setY (ring.getBottom() + 5.0f);

    caption = canvasdetail::keepInside (caption, area);

    if (ringOut != nullptr) *ringOut = ring;
    if (captionOut != nullptr) *captionOut = caption;

    // Half of the ring's 2 pixel stroke falls outside the rectangle, and the extra 3 pixels bring
    // it into the repainted region.
    return (ring.isEmpty() ? caption : ring.getUnion (caption)).expanded (3.0f);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::setHover (Id id)
{
    const auto view = computeView();
    // Taken before hoveredId changes, because the old tag has to be erased as well as the new one
    // drawn.
    const auto before = hoverArea (view, hoveredId);
    hoveredId = id;
    const auto after = hoverArea (view, hoveredId);

    if (! before.isEmpty()) repaint (before);
    if (! after.isEmpty()) repaint (after);
}

//==============================================================================
template <typename E>
void NordStage4FaithfulCanvas<E>::syncTelemetryNow()
{
    if (detached)
        return;

    bool keysChanged = false, animating = false;
    const auto view = computeView();
    juce::Rectangle<int> dirty;

    if (auto state = keyState)
    {
        for (int i = 0; i < 88; ++i)
        {
            // The 88 keys cover MIDI notes 21 to 108, so index 0 is note 21 and index 87 is note
            // 108.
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
                // The first pass only adopts the counters; without keysPrimed, strikes from before
                // the canvas started looking would all flash at once. Testing for a difference
                // rather than an increase also catches a counter that restarts.
                if (keysPrimed) { keyFlash[(size_t) i] = 1.0f; keysChanged = true; }
                keyStrikes[(size_t) i] = strikes;
            }

            if (keyFlash[(size_t) i] > 0.01f)
            {
                // A flash of 1.0 drops to 0.84 in the very tick that starts it and falls below
                // 0.015 on the 25th, where it snaps to 0. At 60 Hz that takes about 0.4 seconds.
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
        // While the stick is touched on the canvas it keeps its own value, and the incoming bend
        // is taken up afterwards.
        if (! pitchTouched) pitchStickValue = bend;
        modWheelValue = wheel;
        if (! view.twoRow) dirty = bayArea (view);
    }

    if (auto* volume = volumeParameter())
    {
        const float g = volume->getValue();

        if (std::abs (g - masterLevelValue) > 0.003f)
        {
            masterLevelValue = g;
            // A union with an empty rectangle at 0, 0 would stretch the region to the component's
            // corner, so the first area is assigned instead.
            dirty = dirty.isEmpty() ? masterArea (view) : dirty.getUnion (masterArea (view));
        }
    }

    if (hudAlpha > 0.0f)
    {
        animating = true;
        const float alpha = canvasview::hudAlphaAt (now() - hudShownAt);

        if (std::abs (alpha - hudAlpha) > 0.001f)
        {
            // Measured with the old alpha on purpose. When a chip fades from 0.03 to 0, chipBox
            // would return nothing for the new value and the last visible frame would stay on
            // screen.
            const auto area = hudIsContinuous() ? canvasview::controlScreenRect (view, 77) : chipBox (view);
            hudAlpha = alpha;
            if (! area.isEmpty()) repaint (area.expanded (2.0f).getSmallestIntegerContainer());
        }
    }

    if (learnTargetId != 0)
    {
        // Again measured before the target is cleared, so the final repaint removes it. A
        // confirmed target goes after 2.5 seconds; an unconfirmed one stays and is repainted on
        // each tick for its pulse.
        const auto area = learnTargetArea (view, nullptr, nullptr);
        if (learnConfirmed && now() - learnShownAt > 2500.0) learnTargetId = 0;
        if (! area.isEmpty()) repaint (area.getSmallestIntegerContainer());
    }

    // Held, sounding or latched keys, flashes, a visible message or a drag ask for 60 Hz. A learn
    // target alone does not, so its pulse then runs at 24 Hz.
    const int rate = animating || dragMode != 0 ? 60 : 24;

    if (rate != timerHz)
    {
        timerHz = rate;
        startTimerHz (rate);
    }

    if (keysChanged)
    {
        const auto b = getLocalBounds().toFloat();
        const auto band = view.twoRow
            ? juce::Rectangle<float> (b.getX(), view.keysTop, b.getWidth(), juce::jmax (b.getBottom() - view.keysTop, 0.0f))
            : juce::Rectangle<float> (view.upper.getX(), view.keysTop, view.upper.getWidth(), juce::jmax (view.upper.getBottom() - view.keysTop, 0.0f));
        repaint (band.getSmallestIntegerContainer());
    }

    if (! dirty.isEmpty())
        repaint (dirty);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::refreshStripUse (bool force)
{
    // The strips returned here are not used. The calls name the same photo ranges that paint
    // draws, 126 to 350 and 350 to 617 for two rows or 97 to 641 for one, and come ahead of the
    // release of idle strips. A hidden canvas skips them unless forced.
    if (force || isShowing())
    {
        const auto view = computeView();
        const float ps = artwork.getPixelScale();

        if (view.twoRow)
        {
            artwork.stripFor (ps * view.upper.getWidth() / 2130.0f, 126.0f, 350.0f, true, 1.0f);
            artwork.stripFor (ps * view.lower.getWidth() / 2130.0f, 126.0f, 350.0f, true, 1.0f);
            artwork.stripFor (ps * view.full.getWidth() / 2130.0f, 350.0f, 617.0f, false, view.keysScaleY);
        }
        else if (! view.upper.isEmpty())
        {
            artwork.stripFor (ps * view.upper.getWidth() / 2130.0f, 97.0f, 641.0f, false, 1.0f);
        }
    }

    artwork.releaseIdleStrips();
}

template <typename E>
void NordStage4FaithfulCanvas<E>::timerCallback()
{
    if (detached)
        return;

    syncTelemetryNow();

    // The pixel scale is known from the first paint onwards; before that a strip could be
    // requested at a scale the screen does not use.
    if (pixelScaleKnown)
        refreshStripUse (false);

    // A due time of 0 means that no store is waiting.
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
    // Has to come before any strip is drawn, since the scale of this graphics context sets the
    // resolution of the artwork. It also opens the strip upkeep in timerCallback.
    artwork.setPixelScaleFrom (g);
    pixelScale = artwork.getPixelScale();
    pixelScaleKnown = true;
    const auto view = computeView();

    if (view.upper.getWidth() <= 0.0f || view.upper.getHeight() <= 0.0f)
        return;

    const auto bounds = getLocalBounds().toFloat();
    const auto clip = g.getClipBounds().toFloat();

    if (view.twoRow)
    {
        const juce::Rectangle<float> panelBand (bounds.getX(), bounds.getY(), bounds.getWidth(), juce::jmax (0.0f, view.keysTop - bounds.getY()));

        if (panelBand.intersects (clip))
        {
            juce::Graphics::ScopedSaveState save (g);
            const auto band = panelBand.getIntersection (clip);
            // Rounded outwards, so a keysTop of 300.4 lets the panel reach 301. The key band is
            // rounded outwards too and shares that pixel row, which the seam line drawn afterwards
            // crosses.
            g.reduceClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (band.getX()), (int) std::floor (band.getY()),
                                                                          (int) std::ceil (band.getRight()), (int) std::ceil (band.getBottom())));
            g.setColour (juce::Colour (0xff871c26));
            g.fillRect (band);
            paintRow (g, clip, view.upper, view.upperClip);
            paintRow (g, clip, view.lower, view.lowerClip);
        }

        const juce::Rectangle<float> keyBand (bounds.getX(), view.keysTop, bounds.getWidth(), juce::jmax (0.0f, bounds.getBottom() - view.keysTop));

        if (keyBand.intersects (clip))
        {
            juce::Graphics::ScopedSaveState save (g);
            g.reduceClipRegion (keyBand.getSmallestIntegerContainer());
            artwork.drawStaticStrip (g, view.full, 350.0f, 617.0f, false, view.keysScaleY);
            // The vertical squeeze is applied after the photo mapping and around keysTop, which
            // therefore stays in place. With keysTop at 300 and a factor of 0.8, a point 100
            // pixels below it moves to 380.
            const auto toScreen = canvasdetail::photoToScreen (view.full)
                                      .followedBy (juce::AffineTransform::scale (1.0f, view.keysScaleY, 0.0f, view.keysTop));
            g.addTransform (toScreen);
            // Converts the part to be redrawn into photo coordinates. It is shared state, so it
            // must be set anew before the live painters of each band or row run.
            visiblePhotoRect = clip.getIntersection (keyBand).transformedBy (toScreen.inverted());
            paintKeysLive (g);
            paintSplitMarkers (g);
        }

        g.setColour (juce::Colour (0xd0050506));
        g.fillRect (bounds.getX(), view.keysTop - 1.0f, bounds.getWidth(), 2.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.34f), 0.0f, view.keysTop + 1.0f,
                                                 juce::Colours::transparentBlack, 0.0f, view.keysTop + 7.0f, false));
        g.fillRect (bounds.getX(), view.keysTop + 1.0f, bounds.getWidth(), 6.0f);
    }
    else
    {
        artwork.drawStaticStrip (g, view.upper, 97.0f, 641.0f, false, 1.0f);
        // The strip above is placed by its mapping in screen pixels, so it is drawn before the
        // transform is added. The saved state ends with this block, and the overlays after it are
        // back in screen pixels.
        juce::Graphics::ScopedSaveState save (g);
        const auto toScreen = canvasdetail::photoToScreen (view.upper);
        g.addTransform (toScreen);
        visiblePhotoRect = clip.transformedBy (toScreen.inverted());

        // A clip that starts at or below keysTop contains no panel, so a repaint confined to the
        // keys skips this work.
        if (view.keysTop > clip.getY())
            paintDynamicPanel (g);

        if (clip.getBottom() > view.keysTop)
        {
            paintKeysLive (g);
            paintSplitMarkers (g);
        }
    }

    paintHoverTag (g, view);
    paintValueChip (g, view);
    paintLearnTarget (g, view);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintRow (juce::Graphics& g, const juce::Rectangle<float>& clip,
                                           const juce::Rectangle<float>& mapping, const juce::Rectangle<float>& stripClip)
{
    // The mapping places the whole photo, while stripClip limits the part this row shows; a row
    // outside the clip costs nothing more than this test.
    if (stripClip.getIntersection (clip).isEmpty())
        return;

    juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (stripClip.getSmallestIntegerContainer());
    artwork.drawStaticStrip (g, mapping, 126.0f, 350.0f, true, 1.0f);
    const auto toScreen = canvasdetail::photoToScreen (mapping);
    g.addTransform (toScreen);
    visiblePhotoRect = stripClip.getIntersection (clip).transformedBy (toScreen.inverted());
    paintDynamicPanel (g);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintHoverTag (juce::Graphics& g, const View& view) const
{
    // The tag gives way during a drag and while a message is visible, so it does not compete with
    // the value chip beside the same control.
    if (hoveredId == 0 || hoveredId == faithful::keyboardId || dragMode != 0 || hudAlpha > 0.02f)
        return;

    const float size = view.twoRow ? 8.0f * view.upper.getWidth() / 2130.0f
                                   : juce::jlimit (13.0f, 16.0f, 22.0f * view.upper.getWidth() / 2130.0f);
    const auto font = SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, size, 0.02f);
    const auto tag = hoverTagRect (view, hoveredId, font);

    if (tag.isEmpty())
        return;

    const float radius = 0.45f * font.getHeight();
    g.setColour (juce::Colour (0xf20b0d12));
    g.fillRoundedRectangle (tag, radius);
    g.setColour (juce::Colours::white.withAlpha (0.22f));
    g.drawRoundedRectangle (tag.reduced (0.5f), radius, 1.0f);
    g.setColour (juce::Colours::white);
    g.setFont (font);
    g.drawText (canvasview::knobTitle (hoveredId), tag, juce::Justification::centred, false);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintValueChip (juce::Graphics& g, const View& view) const
{
    const auto box = chipBox (view);

    if (box.isEmpty())
        return;

    const float a = hudAlpha;
    // Background, outline and text are all scaled by the same alpha, so the chip fades as one.
    g.setColour (juce::Colour (0xff0b0d12).withAlpha (0.93f * a));
    g.fillRoundedRectangle (box, 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.2f * a));
    g.drawRoundedRectangle (box.reduced (0.5f), 7.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (a));
    g.setFont (canvasdetail::overlayFont());
    // chipBox adds 22 pixels to the text width and the insets use 20, so a full-width chip needs
    // no shrinking. Only when the panel caps the width is the text squeezed, down to 75%.
    g.drawFittedText (hudText, juce::Rectangle<float> (box.getX() + 10.0f, box.getY(), juce::jmax (box.getWidth() - 20.0f, 0.0f), box.getHeight()).toNearestInt(),
                      juce::Justification::centred, 1, 0.75f);
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintLearnTarget (juce::Graphics& g, const View& view) const
{
    juce::Rectangle<float> ring, caption;

    if (learnTargetArea (view, &ring, &caption).isEmpty())
        return;

    // The pulse swings between 0.4 and 1.0 in opacity, one cycle taking about 785 milliseconds;
    // once confirmed the colour is steady.
    const auto colour = learnConfirmed ? juce::Colour (0xff2ecc71)
                                       : juce::Colour (0xffffa800).withAlpha ((float) (0.7 + 0.3 * std::sin ((now() - learnShownAt) * 0.008)));
    g.setColour (colour);
    g.drawRoundedRectangle (ring, 5.0f, 2.0f);
    g.setColour (juce::Colour (0xf412151d));
    g.fillRoundedRectangle (caption, 6.0f);
    g.setColour (colour.withAlpha (0.95f));
    g.drawRoundedRectangle (caption.reduced (0.5f), 6.0f, 1.2f);
    g.setColour (learnConfirmed ? juce::Colour (0xff98ffad) : juce::Colours::white);
    g.setFont (canvasdetail::overlayFont());
    g.drawFittedText (learnText, juce::Rectangle<float> (caption.getX() + 8.0f, caption.getY(), juce::jmax (caption.getWidth() - 16.0f, 0.0f), caption.getHeight()).toNearestInt(),
                      juce::Justification::centred, 1, 0.7f);
}

} // namespace belvarion::nord

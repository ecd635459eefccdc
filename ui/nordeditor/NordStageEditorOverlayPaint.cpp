// What is drawn around the children: the background, the header's texts and line, the frame around the canvas, the
// section panels with their captions and labels; and the expression pedal bar.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/library/NordPaths.h"

#include "ui/nordeditor/NordOverlayDrawing.h"
#include "ui/nordeditor/NordOverlayValues.h"

namespace belvarion::nord
{

namespace
{
    // All four are fully opaque. A weaker tint is made where it is needed with withAlpha, as for
    // the red glow in paint.
    const juce::Colour paintBackground (0xff0b0c10), paintRed (0xffd92b40), paintBright (0xfff5f3f4),
        paintMuted (0xffa3a1ad);

    juce::Font boldFont (float height, float kerning)
    {
        // The kerning is a share of the font height, not a number of pixels: 0.04 at height 11.5
        // adds about half a pixel per letter, so the spacing scales with the text.
        return juce::Font (height, juce::Font::bold).withExtraKerningFactor (kerning);
    }
}

//==============================================================================
template <typename E>
int NordStageEditorOverlay<E>::PedalBar::valueAt (int x, int width) noexcept
{
    // Maps the pointer's x to 0..127 over the full width. Widths below 2 divide by 1, so a bar
    // that has no size yet cannot divide by zero, and the clamp lets a drag past either end rest
    // at 0 or 127. In the default rounding mode std::nearbyint sends halves to the even number: x
    // = 100 of 200 is 63.5 and gives 64, x = 5 of 254 is 2.5 and gives 2.
    const float d = width >= 2 ? (float) width : 1.0f;
    const float v = (float) x * 127.0f / d;
    return juce::jlimit (0, 127, (int) std::nearbyint (v));
}

template <typename E>
void NordStageEditorOverlay<E>::PedalBar::setFromPointer (int x)
{
    // Several neighbouring pixels can map to one value. Leaving early on these keeps
    // onValueChanged to real changes and saves the repaint.
    const int v = valueAt (x, getWidth());
    if (v == value)
        return;
    // The value is stored before the callback runs, so a listener that reads the bar back sees the
    // number it was handed. The callback may be unset.
    value = v;
    repaint();
    if (onValueChanged) onValueChanged (value);
}

template <typename E>
void NordStageEditorOverlay<E>::PedalBar::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    // The track leaves 2 px free on each side, hence the 4; a bar narrower than that gets an empty
    // track instead of a negative width.
    const int tw = juce::jmax (b.getWidth() - 4, 0);
    const juce::Rectangle<float> track ((float) b.getX() + 2.0f, (float) b.getBottom() - 7.0f, (float) tw, 4.0f);
    g.setColour (juce::Colour (0xff2c303a));
    g.fillRoundedRectangle (track, 2.0f);
    if (value > 0)
    {
        g.setColour (paintRed);
        // The filled part is at least 4 px wide, twice the corner radius, so that the smallest
        // values still show as a round dot. With a 196 px track, value 1 would be 1.5 px and is
        // drawn as 4, while value 64 is drawn about 99 px wide.
        g.fillRoundedRectangle (track.withWidth (juce::jmax ((float) value * (float) tw / 127.0f, 4.0f)), 2.0f);
    }

    // The label and the percentage share this rectangle, one at its left and one at its right. It
    // ends 8 px above the bottom, just clear of the track: in a bar 30 high the text has 0..22 and
    // the track 23..27.
    const juce::Rectangle<int> text (b.getX() + 2, juce::jmin (b.getBottom() - 8, b.getY()), tw, juce::jmax (b.getHeight() - 8, 0));
    g.setFont (boldFont (11.5f, 0.04f));
    g.setColour (paintMuted);
    g.drawText (juce::String::fromUTF8 ("EXPRESS\xc3\x83O"), text, juce::Justification::centredLeft, false);
    g.setColour (juce::Colours::white.withAlpha (value > 0 ? 0.95f : 0.7f));
    // Full scale is 127, so 64 reads 50%. A value of 1 already reads 1%, and only 127 reads 100%,
    // since 126 rounds to 99%.
    g.drawText (juce::String (juce::roundToInt ((float) value * 100.0f / 127.0f)) + "%", text,
                juce::Justification::centredRight, false);
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::paintHeader (juce::Graphics& g, bool narrow, bool shortH)
{
    // Space is handed out by priority: the badge first, then the title, then the voice count in
    // what the title leaves. In full Nord mode with the programs button visible, the method stops
    // after the voice count.
    const auto header = headerArea;

    // Full Nord mode gets no bar of its own, so the vignette that paint has already drawn shows
    // through behind the header.
    if (! fullNordMode)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d151a), 0.0f, (float) header.getY(), juce::Colour (0xff111318),
                                                 0.0f, (float) header.getBottom(), false));
        g.fillRect (header);
        g.setColour (paintRed);
        g.fillRect (juce::Rectangle<float> ((float) header.getX(), (float) header.getY(), (float) header.getWidth(), 2.5f));
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        g.fillRect (header.getX(), header.getBottom() - 1, header.getWidth(), 1);
    }

    // Where the text of the header may go: up to the nearest visible control right of x.
    const auto rightLimit = [this] (int x, std::initializer_list<const juce::Component*> among, bool all)
    {
        // Starts from the right edge of the whole overlay and moves left to the closest obstacle.
        // Only a control's left edge is compared: with x = 200 and visible controls at 150, 420
        // and 600 the result is 420. A control that begins left of x is ignored even if it reaches
        // past it.
        int right = getWidth();
        const auto consider = [&] (const juce::Component* c)
        {
            if (c->isVisible() && c->getX() >= x)
                right = juce::jmin (right, c->getX());
        };
        if (all)
            for (auto* b : headerButtons())
                consider (b);
        for (auto* c : among)
            consider (c);
        // The pedal caption is painted text and not a component, so the loops above cannot find it
        // and it has to be considered separately.
        if (fullNordMode && ! pedalCaptionArea.isEmpty() && pedalCaptionArea.getX() >= x)
            right = juce::jmin (right, pedalCaptionArea.getX());
        return right;
    };

    // The count is only shown, and no other data depends on its order, so a relaxed load is enough
    // here.
    const auto voices = headerVoiceText (activeVoiceCount, processor.liveNordSustain.load (std::memory_order_relaxed));
    const auto voiceFont = juce::Font (narrow ? 11.0f : 12.5f);

    // Full Nord with its program chip: only the voice count, after the chip.
    if (fullNordMode && programsButton.isVisible())
    {
        // The text starts 12 px after the last visible button of the program chip, which is the
        // next button or, when that is hidden, the programs button.
        const int left = (nextButton.isVisible() ? nextButton.getRight() : programsButton.getRight()) + 12;
        const int right = rightLimit (left, { &wholeViewButton, &fullNordButton, &padButton, &reverbButton, &camButton,
                                              &midiLearnButton, &releaseNotesButton, &panicButton, &pedalBar }, false) - 8;
        // The voice count is drawn whole or left out; it is never shortened.
        if (right - left >= voiceFont.getStringWidth (voices))
        {
            g.setColour (paintMuted);
            g.setFont (voiceFont);
            g.drawText (voices, juce::Rectangle<int> (left, header.getY(), right - left, header.getHeight()),
                        juce::Justification::centredLeft, false);
        }
        return;
    }

    const auto badge = nordBadgeArea();
    g.setColour (paintRed);
    g.fillRoundedRectangle (badge.toFloat(), 4.5f);
    g.setColour (juce::Colours::white);
    g.setFont (boldFont (shortH ? 10.5f : 12.0f, 0.08f));
    g.drawText ("NORD", badge, juce::Justification::centred, false);

    const int titleLeft = badge.getRight() + (narrow ? 8 : 12);
    // The title must stop before any visible header button and before the pedal bar, as both may
    // stand to its right. If 44 px or less remain, the method ends here and the voice count is
    // dropped along with the title.
    const int titleRight = rightLimit (titleLeft, { &pedalBar }, true);
    if (titleRight - titleLeft <= 44)
        return;

    // The program's place on the instrument and its name, shortened until it fits.
    juce::String location;
    if (hasProgramSession())
    {
        // A negative index means the current program was not found in stage4Programs, and the
        // stored location is used instead. Without a program session the location stays empty and
        // is passed on like that.
        const int index = findCurrentStage4ProgramIndex (false);
        location = index >= 0 ? stage4Programs[(size_t) index].location
                              : storedProgramLocation();
    }
    const auto titleFont = boldFont (narrow ? 12.0f : 14.5f, 0.03f);
    const int space = titleRight - titleLeft;
    const auto candidates = headerTitleCandidates (location, programText, narrow);
    // The candidates are measured with the same font and space they are drawn with, so these must
    // change together. A negative result means that none was chosen, and then neither the title
    // nor the voice count appears.
    if (const int chosen = pickHeaderTitle (candidates, titleFont, space); chosen >= 0)
    {
        const auto& title = candidates[(size_t) chosen];
        const float width = titleFont.getStringWidthFloat (title);
        g.setColour (paintBright);
        g.setFont (titleFont);
        g.drawFittedText (title, juce::Rectangle<int> (titleLeft, header.getY(), space, header.getHeight()),
                          juce::Justification::centredLeft, 1, 0.85f);

        // The voice count follows 16 px after the end of the title. The title's width is rounded
        // up and limited to its space, because drawFittedText may squeeze a longer one. With
        // titleLeft 100, a width of 120.4 and 300 px of space, the voices get 237..392.
        const int voicesLeft = titleLeft + (int) std::ceil (juce::jmin (width, (float) space)) + 16;
        const int voicesRight = titleRight - 8;
        if (voicesRight - voicesLeft >= voiceFont.getStringWidth (voices))
        {
            g.setColour (paintMuted);
            g.setFont (voiceFont);
            g.drawText (voices, juce::Rectangle<int> (voicesLeft, header.getY(), voicesRight - voicesLeft, header.getHeight()),
                        juce::Justification::centredLeft, false);
        }
    }
}

//==============================================================================
template <typename E>
juce::Rectangle<int> NordStageEditorOverlay<E>::nordBadgeArea() const
{
    // Beside "← Mesa" when that button stands on the left, else at the header's left edge.
    const auto header = headerArea;
    // These limits must match the ones in paint, which hands its own narrow and shortH to
    // paintHeader; otherwise badge and text would switch size at different window sizes.
    const bool narrow = getWidth() < 800, shortH = getHeight() < 420;
    const int badgeW = narrow ? 46 : 60, badgeH = shortH ? 20 : 24;
    // A back button in the right half of the header does not push the badge. In a wide header
    // starting at x = 0 without a left back button, the badge covers 14..74 and the title starts
    // at 86.
    const int badgeX = backButton.isVisible() && backButton.getX() < header.getCentreX() ? backButton.getRight() + 10
                                                                                          : header.getX() + (narrow ? 8 : 14);
    return { badgeX, header.getCentreY() - badgeH / 2, badgeW, badgeH };
}

template <typename E>
void NordStageEditorOverlay<E>::paint (juce::Graphics& g)
{
    // Each layer covers the one before, so the order counts: background, header, canvas frame,
    // then cards, and the captions last on top of the cards.
    g.fillAll (paintBackground);
    const bool narrow = getWidth() < 800, shortH = getHeight() < 420;

    if (fullNordMode)
    {
        // The instrument on its own: a dark vignette and a faint red glow behind it.
        const auto centre = getLocalBounds().getCentre().toFloat();
        // The empty braces are the point (0, 0). The radius of this radial gradient is therefore
        // the distance from the centre to a corner, and the darkest colour is reached exactly in
        // the corners.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d2230), centre, juce::Colour (0xff050609), {}, true));
        g.fillAll();
        // The glow fades out at 42% of the width from the centre, so at 1000 px wide it has a
        // radius of 420 px.
        g.setGradientFill (juce::ColourGradient (paintRed.withAlpha (0.13f), centre, juce::Colours::transparentBlack,
                                                 centre.translated (0.42f * (float) getWidth(), 0.0f), true));
        g.fillAll();
    }

    if (! headerArea.isEmpty())
        paintHeader (g, narrow, shortH);

    if (fullNordMode && ! pedalCaptionArea.isEmpty())
    {
        g.setColour (paintMuted);
        g.setFont (juce::Font (narrow ? 11.0f : 12.0f));
        g.drawText ("Pedais", pedalCaptionArea, juce::Justification::centredRight, false);
    }

    if (! canvasArea.isEmpty() && ! fullNordMode)
    {
        juce::ColourGradient frame (juce::Colour (0xff171a26), 0.0f, (float) canvasArea.getY(), juce::Colour (0xff121520), 0.0f,
                                    (float) canvasArea.getBottom(), false);
        g.setGradientFill (frame);
        g.fillRoundedRectangle (canvasArea.toFloat(), 8.0f);
        g.setColour (juce::Colours::white.withAlpha (0.07f));
        // A 1 px line is centred on its path. Moving the path in by half a pixel keeps the line
        // inside the canvas area and sharp.
        g.drawRoundedRectangle (canvasArea.toFloat().reduced (0.5f), 8.0f, 1.0f);
    }

    // The labels share their index with quickMixSliders and quickMixLabelAreas. They are drawn
    // before the full Nord return below, so they appear in that mode too when their sliders are
    // visible.
    static const char* mixLabels[] = { "ORG", "PNO", "PAD" };
    g.setFont (boldFont (10.0f, 0.04f));
    g.setColour (paintMuted);
    for (int i = 0; i < 3; ++i)
        if (! quickMixLabelAreas[(size_t) i].isEmpty() && quickMixSliders[(size_t) i].isVisible())
            g.drawFittedText (mixLabels[i], quickMixLabelAreas[(size_t) i], juce::Justification::centredRight, 1, 0.85f);

    if (fullNordMode)
        return;

    // The section cards, then what each section draws on them.
    const auto size = OverlaySizeClass::of (getWidth(), getHeight());
    // compactPanels is set by layoutCompactPanels, so the captions follow the layout that was
    // really used, not just the window's height.
    const bool compact = shortH || compactPanels;
    // The section is used as an index into the captions table, so it has to stay within its four
    // rows.
    const int s = juce::jlimit (0, 3, currentSection);
    const auto pick = [narrow] (const char* wide, const char* small) { return juce::String (narrow ? small : wide); };

    juce::String registration ("REGISTRO: ");
    // The rounded values are joined without separators: three bars at 8 and six at 0 give
    // 888000000.
    for (const auto& bar : drawbarSliders)
        registration << roundHalfEven (bar.getValue());

    // Indexed by section, card and then title or subtitle. The rows follow the case numbers of the
    // layout methods, so a new or moved section has to change in both places. The table is built
    // at each paint because it holds texts that change, such as engineInfoText and splitText. An
    // empty title means that the section has no such card.
    const juce::String captions[4][3][2] = {
        { { "NORD C2D ORGAN & 9 DRAWBARS", registration }, { "PERCUSSION, VIBRATO & ROTARY", "LESLIE SPEAKER" }, { {}, {} } },
        { { "PIANO TIMBRE / MODELO", engineInfoText },
          { juce::String::fromUTF8 ("KB TOUCH  \xc2\xb7  DYN COMP  \xc2\xb7  UNISON"),
            pianoIsElectricOrClav ? "ELECTRIC / TINE" : "ACOUSTIC HAMMER" },
          { pick ("ACOUSTIC STRING RESONANCE & PEDALS", "STRING RES & PEDALS"),
            stringResAvailable ? "AMOSTRAS DE PEDAL" : "MODELO DIRETO" } },
        { { "NORD SYNTH / SAMPLE ENGINE", engineInfoText }, { "LADDER / SVF FILTER", "FILTRO DEDICADO" },
          { "AMP ENVELOPE & OSC CTRL", "MODULACAO EM TEMPO REAL" } },
        { { "NORD STAGE 4 MULTI-EFFECTS", juce::String::fromUTF8 ("FX1 \xc2\xb7 FX2 \xc2\xb7 COMP \xc2\xb7 DELAY \xc2\xb7 REVERB") },
          { "KEYBOARD SPLITS, CROSSFADE & TRANSPOSE", splitText }, { {}, {} } },
    };
    for (int i = 0; i < 3; ++i)
        if (captions[s][i][0].isNotEmpty())
            drawSectionCard (g, panelAreas[(size_t) i], captions[s][i][0], captions[s][i][1], 0, size);
    // The fourth card is the stage EQ in every section. Its on button sits in the top right corner
    // of the card, so its width plus 8 px is passed along, 78 for a button 70 wide, or 0 while the
    // button is hidden.
    drawSectionCard (g, panelAreas[3], pick ("STAGE AMP / 3-BAND EQUALIZER", "STAGE AMP / EQ"), {},
                     eqOnButton.isVisible() ? eqOnButton.getWidth() + 8 : 0, size);

    // A caption takes its place from the knob's current bounds and disappears with the knob, so
    // the layout methods need not place captions.
    const auto caption = [&g, compact] (const juce::Slider& knob, const juce::String& label, const juce::String& value)
    {
        if (knob.isVisible())
            drawKnobCaption (g, knob.getBounds(), label, value, compact);
    };
    // Expects a value already on a 0..100 scale; callers whose slider runs on another scale
    // convert first.
    const auto percent = [] (double v) { return juce::String (roundHalfEven (v)) + "%"; };

    if (s == 0)
    {
        // Same order as drawbarSliders. The fractions are UTF-8 bytes, so the text has to go
        // through fromUTF8.
        static const char* feet[] = { "16'", "5\xe2\x85\x93'", "8'", "4'", "2\xe2\x85\x94'", "2'", "1\xe2\x85\x97'", "1\xe2\x85\x93'", "1'" };
        g.setColour (paintMuted);
        g.setFont (boldFont (9.0f, 0.0f));
        for (int i = 0; i < 9; ++i)
        {
            const auto& bar = drawbarSliders[(size_t) i];
            // The label takes the 14 px right below the bar, the strip that layoutStudioPanels
            // cuts off for it, and is 4 px wider than the bar on each side.
            if (bar.isVisible())
                g.drawFittedText (juce::String::fromUTF8 (feet[i]), bar.getX() - 4, bar.getBottom(), bar.getWidth() + 8, 14,
                                  juce::Justification::centred, 1, 0.85f);
        }
        caption (rotaryDriveSlider, "DRIVE", percent (rotaryDriveSlider.getValue()));
    }
    else if (s == 1)
    {
        if (! pianoPhotoArea.isEmpty())
            drawRealPianoPhoto (g, pianoPhotoArea.toFloat(), pianoText, pianoCategory);
        // The order matches the rows that the layout methods store in rowLabelAreas: touch,
        // compression, unison.
        const juce::String rows[] = { pick ("KB TOUCH", "TOUCH"), pick ("DYN COMP", "COMP"), "UNISON" };
        for (int i = 0; i < 3; ++i)
            if (! rowLabelAreas[(size_t) i].isEmpty())
                drawSubLabel (g, rowLabelAreas[(size_t) i], rows[i]);
        caption (resLevelSlider, "RES LEVEL", percent (resLevelSlider.getValue()));
    }
    else if (s == 2)
    {
        // The synth section reuses the third label area and the unison buttons of the piano
        // section, hence the index 2 with no 0 or 1.
        if (! rowLabelAreas[2].isEmpty())
            drawSubLabel (g, rowLabelAreas[2], pick ("SYNTH UNISON", "UNISON"));
        if (cutoffSlider.isVisible())
        {
            caption (cutoffSlider, "CUTOFF", formatHzValue (cutoffSlider.getValue()));
            // Resonance and envelope amount are scaled by 100 here, so 0.5 reads 50%; the other
            // percentages in this method use the slider's value differently.
            caption (resonanceSlider, pick ("RESONANCE", "RESO"), percent (resonanceSlider.getValue() * 100.0));
            caption (envAmountSlider, "ENV AMT", percent (envAmountSlider.getValue() * 100.0));
        }
        // The attack knob stands for the whole row, since layoutStudioPanels places these four
        // knobs together or not at all.
        if (attackSlider.isVisible())
        {
            // The decay knob's last positions hold the note: the hardware calls that sustain.
            const auto [decayLabel, decayValue] = decayKnobCaption (decaySlider.getValue());
            caption (attackSlider, "ATTACK", juce::String (roundHalfEven (attackSlider.getValue())));
            caption (decaySlider, decayLabel, decayValue);
            caption (releaseSlider, "RELEASE", juce::String (roundHalfEven (releaseSlider.getValue())));
            // Dividing by 1.27 turns 127 into 100%; a value of 64 reads 50%.
            caption (oscCtrlSlider, "OSC CTRL", percent (oscCtrlSlider.getValue() / 1.27));
        }
    }
    else
    {
        static const char* fxNames[] = { "FX 1", "FX 2", "COMP", "DELAY", "REVERB" };
        for (int i = 0; i < 5; ++i)
            caption (fxAmountSliders[(size_t) i], fxNames[i], percent (fxAmountSliders[(size_t) i].getValue()));
    }

    // Outside the section branches because the EQ belongs to every section. layoutCompactPanels
    // places no EQ knobs.
    if (eqBassSlider.isVisible())
    {
        caption (eqBassSlider, "BASS", formatDbValue (eqBassSlider.getValue()));
        caption (eqMidSlider, "MID", formatDbValue (eqMidSlider.getValue()));
        caption (eqMidFreqSlider, pick ("MID FREQ", "FREQ"), formatHzValue (eqMidFreqSlider.getValue()));
        caption (eqTrebleSlider, "TREBLE", formatDbValue (eqTrebleSlider.getValue()));
    }
}

// The product's one engine.
template int NordStageEditorOverlay<VedizurProcessor>::PedalBar::valueAt (int x, int width) noexcept;
// The template's members are defined in this .cpp, so other files can link to them only through
// these explicit instantiations. A new member defined here and used elsewhere needs its own line.
template void NordStageEditorOverlay<VedizurProcessor>::PedalBar::setFromPointer (int x);
template void NordStageEditorOverlay<VedizurProcessor>::PedalBar::paint (juce::Graphics& g);
template void NordStageEditorOverlay<VedizurProcessor>::paint (juce::Graphics& g);
template void NordStageEditorOverlay<VedizurProcessor>::paintHeader (juce::Graphics&, bool, bool);
template juce::Rectangle<int> NordStageEditorOverlay<VedizurProcessor>::nordBadgeArea() const;

} // namespace belvarion::nord

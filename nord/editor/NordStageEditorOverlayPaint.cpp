// What is drawn around the children: the background, the header's texts and line, the frame around the canvas, the
// section panels with their captions and labels; and the expression pedal bar.

#include "nord/editor/NordStageEditorOverlay.h"

#include "nord/editor/NordOverlayDrawing.h"
#include "nord/editor/NordOverlayValues.h"

namespace belvarion::nord
{

namespace
{
    const juce::Colour paintBackground (0xff0b0c10), paintRed (0xffd92b40), paintBright (0xfff5f3f4),
        paintMuted (0xffa3a1ad);

    juce::Font boldFont (float height, float kerning)
    {
        return juce::Font (height, juce::Font::bold).withExtraKerningFactor (kerning);
    }
}

//==============================================================================
template <typename E>
int NordStageEditorOverlay<E>::PedalBar::valueAt (int x, int width) noexcept
{
    // A bar narrower than 2 pixels is divided by 1, so a width of 0 cannot cause a division by
    // zero.
    const float d = width >= 2 ? (float) width : 1.0f;
    // With a width of 200, x = 50 gives 31.75 and x = 100 gives 63.5; under the default rounding
    // mode these become 32 and 64, a half going to the even number.
    const float v = (float) x * 127.0f / d;
    // A drag can leave the bar, so x may be negative or beyond the width; x = -5 gives 0.
    return juce::jlimit (0, 127, (int) std::nearbyint (v));
}

// Reduces pointer movement to value changes: a position that rounds to the current value causes
// neither a repaint nor a callback.
template <typename E>
void NordStageEditorOverlay<E>::PedalBar::setFromPointer (int x)
{
    const int v = valueAt (x, getWidth());
    if (v == value)
        return;
    // The new value is stored before the callback runs, so a listener that reads the bar sees the
    // value it is handed.
    value = v;
    repaint();
    if (onValueChanged) onValueChanged (value);
}

template <typename E>
void NordStageEditorOverlay<E>::PedalBar::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds();
    const int tw = juce::jmax (b.getWidth() - 4, 0);
    const juce::Rectangle<float> track ((float) b.getX() + 2.0f, (float) b.getBottom() - 7.0f, (float) tw, 4.0f);
    g.setColour (juce::Colour (0xff2c303a));
    g.fillRoundedRectangle (track, 2.0f);
    // At value 0 the fill must be skipped, because the 4-pixel minimum below would still show a
    // red stub.
    if (value > 0)
    {
        g.setColour (paintRed);
        // On a 196-pixel track, value 64 fills about 98.8 pixels. Value 1 would fill 1.5 and is
        // raised to 4, twice the corner radius, so the ends stay round.
        g.fillRoundedRectangle (track.withWidth (juce::jmax ((float) value * (float) tw / 127.0f, 4.0f)), 2.0f);
    }

    // The text keeps out of the bottom 8 pixels, where the track lies: a bar 24 high leaves 16 for
    // it. Below 8 the box collapses to height 0 instead of going negative.
    const juce::Rectangle<int> text (b.getX() + 2, juce::jmin (b.getBottom() - 8, b.getY()), tw, juce::jmax (b.getHeight() - 8, 0));
    g.setFont (boldFont (11.5f, 0.04f));
    g.setColour (paintMuted);
    // The bytes are UTF-8 and need fromUTF8, since the plain char pointer constructor of
    // juce::String expects ASCII. Caption and percentage share one rectangle and are kept apart by
    // their justification.
    g.drawText (juce::String::fromUTF8 ("EXPRESS\xc3\x83O"), text, juce::Justification::centredLeft, false);
    g.setColour (juce::Colours::white.withAlpha (value > 0 ? 0.95f : 0.7f));
    g.drawText (juce::String (juce::roundToInt ((float) value * 100.0f / 127.0f)) + "%", text,
                juce::Justification::centredRight, false);
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::paint (juce::Graphics& g)
{
    g.fillAll (paintBackground);
    const bool narrow = getWidth() < 800, shortH = getHeight() < 420;

    if (fullNordMode)
    {
        // The instrument on its own: a dark vignette and a faint red glow behind it.
        const auto centre = getLocalBounds().getCentre().toFloat();
        // The default end point is the top left corner, so the radius is the distance from the
        // centre to a corner, about 583 pixels for 1000 x 600, and the dark end falls on the
        // corners.
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d2230), centre, juce::Colour (0xff050609), {}, true));
        g.fillAll();
        g.setGradientFill (juce::ColourGradient (paintRed.withAlpha (0.13f), centre, juce::Colours::transparentBlack,
                                                 centre.translated (0.42f * (float) getWidth(), 0.0f), true));
        g.fillAll();
    }

    if (! headerArea.isEmpty() && ! fullNordMode)
    {
        g.setColour (juce::Colour (0xff111319));
        g.fillRect (headerArea);
        g.setColour (paintRed);
        g.fillRect (headerArea.getX(), headerArea.getBottom() - 2, headerArea.getWidth(), 2);

        // The program and what plays, left of the first header control.
        int right = headerArea.getRight();
        // The text may run up to the leftmost visible control; a hidden button does not limit it.
        for (auto* b : headerButtons())
            if (b->isVisible())
                right = juce::jmin (right, b->getX());
        if (pedalBar.isVisible())
            right = juce::jmin (right, pedalBar.getX());

        // In a wide header starting at 0 with its first control at 500, the text runs from 12 to
        // 494; in a narrow one, from 6 to 496. The 2 pixels off the height keep it clear of the
        // red line.
        auto text = juce::Rectangle<int> (headerArea.getX() + (narrow ? 6 : 12), headerArea.getY(),
                                          juce::jmax (right - headerArea.getX() - (narrow ? 10 : 18), 0), headerArea.getHeight() - 2);
        if (text.getWidth() > 40)
        {
            // removeFromTop also cuts the strip off text, which then holds the second line. A
            // header 52 high leaves 50, split into 27 and 23 in a window of normal height.
            const auto first = text.removeFromTop (text.getHeight() / 2 + (shortH ? 4 : 2));
            g.setColour (paintBright);
            g.setFont (boldFont (shortH ? 11.0f : 14.0f, 0.02f));
            g.drawFittedText (programText, first, juce::Justification::bottomLeft, 1, 0.85f);
            g.setColour (paintMuted);
            g.setFont (juce::Font (shortH ? 9.0f : 10.5f));
            juce::String line = splitText;
            if (activeVoiceCount > 0)
                line << juce::String::fromUTF8 ("  \xc2\xb7  ") << activeVoiceCount << " vozes";
            g.drawFittedText (line, text, juce::Justification::topLeft, 1, 0.85f);
        }
    }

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
        // A stroke is centred on its path, so the half-pixel inset keeps the one-pixel line inside
        // the canvas area.
        g.drawRoundedRectangle (canvasArea.toFloat().reduced (0.5f), 8.0f, 1.0f);
    }

    static const char* mixLabels[] = { "ORG", "PNO", "PAD" };
    g.setFont (boldFont (10.0f, 0.04f));
    g.setColour (paintMuted);
    // Drawn before the full mode return below, so quick mix sliders that are visible in that mode
    // keep their labels.
    for (int i = 0; i < 3; ++i)
        if (! quickMixLabelAreas[(size_t) i].isEmpty() && quickMixSliders[(size_t) i].isVisible())
            g.drawFittedText (mixLabels[i], quickMixLabelAreas[(size_t) i], juce::Justification::centredRight, 1, 0.85f);

    if (fullNordMode)
        return;

    // The section cards, then what each section draws on them.
    const auto size = OverlaySizeClass::of (getWidth(), getHeight());
    const bool compact = shortH || compactPanels;
    // The section indexes the captions table, which has four entries, so it is clamped first.
    const int s = juce::jlimit (0, 3, currentSection);
    const auto pick = [narrow] (const char* wide, const char* small) { return juce::String (narrow ? small : wide); };

    // The rounded bar values are joined without separators: bars at 8, 8, 8 and 0 begin the text
    // "REGISTRO: 8880".
    juce::String registration ("REGISTRO: ");
    for (const auto& bar : drawbarSliders)
        registration << roundHalfEven (bar.getValue());

    // Indexed by section, panel, then title and subtitle. The section order must match the
    // branches on s below, and an empty title means that the panel gets no card.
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
    // The fourth panel is the equaliser in each section. A visible on button passes its width plus
    // 8 along, so a button 42 wide gives 50.
    drawSectionCard (g, panelAreas[3], pick ("STAGE AMP / 3-BAND EQUALIZER", "STAGE AMP / EQ"), {},
                     eqOnButton.isVisible() ? eqOnButton.getWidth() + 8 : 0, size);

    const auto caption = [&g, compact] (const juce::Slider& knob, const juce::String& label, const juce::String& value)
    {
        if (knob.isVisible())
            drawKnobCaption (g, knob.getBounds(), label, value, compact);
    };
    const auto percent = [] (double v) { return juce::String (roundHalfEven (v)) + "%"; };

    if (s == 0)
    {
        static const char* feet[] = { "16'", "5\xe2\x85\x93'", "8'", "4'", "2\xe2\x85\x94'", "2'", "1\xe2\x85\x97'", "1\xe2\x85\x93'", "1'" };
        g.setColour (paintMuted);
        g.setFont (boldFont (9.0f, 0.0f));
        for (int i = 0; i < 9; ++i)
        {
            const auto& bar = drawbarSliders[(size_t) i];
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
        const juce::String rows[] = { pick ("KB TOUCH", "TOUCH"), pick ("DYN COMP", "COMP"), "UNISON" };
        for (int i = 0; i < 3; ++i)
            if (! rowLabelAreas[(size_t) i].isEmpty())
                drawSubLabel (g, rowLabelAreas[(size_t) i], rows[i]);
        caption (resLevelSlider, "RES LEVEL", percent (resLevelSlider.getValue()));
    }
    else if (s == 2)
    {
        // The synth's unison label uses the third row area, the same slot as the piano's unison
        // row.
        if (! rowLabelAreas[2].isEmpty())
            drawSubLabel (g, rowLabelAreas[2], pick ("SYNTH UNISON", "UNISON"));
        // The cutoff knob's visibility stands for the filter group here; caption still tests each
        // knob itself.
        if (cutoffSlider.isVisible())
        {
            caption (cutoffSlider, "CUTOFF", formatHzValue (cutoffSlider.getValue()));
            caption (resonanceSlider, pick ("RESONANCE", "RESO"), percent (resonanceSlider.getValue() * 100.0));
            caption (envAmountSlider, "ENV AMT", percent (envAmountSlider.getValue() * 100.0));
        }
        if (attackSlider.isVisible())
        {
            // The decay knob's last positions hold the note: the hardware calls that sustain.
            const int decay = roundHalfEven (decaySlider.getValue());
            caption (attackSlider, "ATTACK", juce::String (roundHalfEven (attackSlider.getValue())));
            // A decay of 124 reads "DECAY" and "124"; from 125 on it reads "SUSTAIN" and "FULL".
            caption (decaySlider, decay >= 125 ? "SUSTAIN" : "DECAY", decay >= 125 ? juce::String ("FULL") : juce::String (decay));
            caption (releaseSlider, "RELEASE", juce::String (roundHalfEven (releaseSlider.getValue())));
            // The slider counts 0..127, so dividing by 1.27 gives a percentage: 127 reads 100%.
            caption (oscCtrlSlider, "OSC CTRL", percent (oscCtrlSlider.getValue() / 1.27));
        }
    }
    else
    {
        static const char* fxNames[] = { "FX 1", "FX 2", "COMP", "DELAY", "REVERB" };
        for (int i = 0; i < 5; ++i)
            caption (fxAmountSliders[(size_t) i], fxNames[i], percent (fxAmountSliders[(size_t) i].getValue()));
    }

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
// The member templates are defined in this .cpp, so other translation units link against these
// explicit instantiations. Another overlay member defined here and used elsewhere needs its own
// line.
template void NordStageEditorOverlay<VedizurProcessor>::PedalBar::setFromPointer (int x);
template void NordStageEditorOverlay<VedizurProcessor>::PedalBar::paint (juce::Graphics& g);
template void NordStageEditorOverlay<VedizurProcessor>::paint (juce::Graphics& g);

} // namespace belvarion::nord

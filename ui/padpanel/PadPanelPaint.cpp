// Drawing of the pad panel: body, title, grip, knob tray, display and the twelve tiles, in a flat desktop look or a
// stage look with gradients, shadows and glows. The playing tile breathes with the millisecond counter.

#include "ui/padpanel/PadPanel.h"

#include "pads/PadProcessor.h"
#include "ui/look/RoroVazuRozUder.h"

#include <cmath>

namespace
{
    // Pulls each edge in by half a pixel so that a one-pixel stroke, which is centred on its path,
    // stays inside the filled shape: an edge at 10.0 moves to 10.5 and the stroke covers 10 to 11.
    juce::Rectangle<float> padPaintInset (juce::Rectangle<float> r)
    {
        return r.reduced (0.5f);
    }

    // Rounds position and size separately, so the right edge is not itself rounded: x 10.4 with w
    // 20.4 gives 10 and 20 and ends at 30, although the exact edge is 30.8.
    juce::Rectangle<int> padPaintRounded (float x, float y, float w, float h)
    {
        return { juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h) };
    }

    // Tones count semitones from C = 0, so these five are the black keys. Any other number,
    // including a negative "no tone", answers false.
    bool padPaintIsSharp (int tone)
    {
        return tone == 1 || tone == 3 || tone == 6 || tone == 8 || tone == 10;
    }
}

juce::String PadPanel::customPadNameIfAny() const
{
    // Without a processor, or without a custom pad, the name is empty. The display tests for that
    // to decide whether to draw the "NORD" line at all.
    if (processor == nullptr || ! processor->hasCustomNordPad())
        return {};

    return processor->getCustomNordPadName();
}

void PadPanel::paint (juce::Graphics& g)
{
    // The look is decided once per paint and handed to both helpers, so body, display and tiles
    // cannot disagree within one frame.
    const bool desktop = RoroVazuRozUder::usesDesktopControls (*this);
    // The margin also gives the stage shadow its room: it is shifted 3 px down, well inside even
    // the compact 8 px.
    const auto B = getLocalBounds().toFloat().reduced (compact ? 8.0f : 12.0f);

    if (desktop)
    {
        g.setColour (juce::Colour (0xff1e1e26u));
        g.fillRoundedRectangle (B, 14.0f);
        g.setColour (juce::Colour (0xff3e3e4eu));
        g.drawRoundedRectangle (padPaintInset (B), 14.0f, 1.0f);
    }
    else
    {
        // The shadow has to be filled before the body, which then covers all but the 3 px strip
        // that shows below it.
        g.setColour (juce::Colours::black.withAlpha (0.46f));
        g.fillRoundedRectangle (B.translated (0.0f, 3.0f), 14.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff22222bu), 0.0f, B.getY(), juce::Colour (0xff16161cu), 0.0f, B.getBottom(), false));
        g.fillRoundedRectangle (B, 14.0f);
        g.setColour (juce::Colours::white.withAlpha (0.13f));
        // The highlight starts 14 px in, which is the corner radius, so it runs only along the
        // straight part of the top edge. The max keeps the width from going negative on a body
        // narrower than 28 px.
        g.fillRect (B.getX() + 14.0f, B.getY() + 1.0f, std::max (B.getWidth() - 28.0f, 0.0f), 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.09f));
        g.drawRoundedRectangle (padPaintInset (B), 14.0f, 1.0f);
        // The accent bar takes 22 % of the body width up to 88 px, a limit reached at a width of
        // 400.
        const float a = std::min (0.22f * B.getWidth(), 88.0f);
        g.setColour (juce::Colour (0xffff5a6eu).withAlpha (0.88f));
        g.fillRoundedRectangle (B.getCentreX() - a / 2.0f, B.getY() + 0.5f, a, 2.0f, 1.0f);

        if (volumeKnob.isVisible() && cutoffKnob.isVisible())
        {
            juce::Rectangle<int> U;

            // The tray is the union of the knobs and their labels, so it follows wherever the
            // layout puts them. Components with empty bounds are left out.
            for (auto* c : { (juce::Component*) &volumeLabel, (juce::Component*) &volumeKnob, (juce::Component*) &cutoffKnob,
                             (juce::Component*) &cutoffLabel })
                if (! c->getBounds().isEmpty())
                    U = U.isEmpty() ? c->getBounds() : U.getUnion (c->getBounds());

            const auto tray = U.toFloat().expanded (4.0f, 2.5f);
            g.setColour (juce::Colour (0xff121216u).withAlpha (0.82f));
            g.fillRoundedRectangle (tray, 8.0f);
            g.setColour (juce::Colours::white.withAlpha (0.065f));
            g.drawRoundedRectangle (padPaintInset (tray), 8.0f, 1.0f);
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            // The divider stands at the left edge of the cut-off label and stops 5 px short of the
            // tray at both ends, but is never less than 4 px high.
            g.fillRect ((float) cutoffLabel.getX(), tray.getY() + 5.0f, 1.0f, std::max (tray.getHeight() - 10.0f, 4.0f));
        }
    }

    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (juce::Font (compact ? 15.0f : 18.0f, juce::Font::bold));
    g.drawText (juce::String::fromUTF8 (desktop ? "Pad Contínuo" : "PAD CONTÍNUO"), titleArea, juce::Justification::centred, true);

    g.setColour (juce::Colour (0xffa3a1adu).withAlpha (0.45f));

    // Three columns by two rows of dots form the grip. They are placed from the body corner, so
    // they move with the compact margin.
    for (float dx : { 20.0f, 25.0f, 30.0f })
        for (float dy : { 16.0f, 21.0f })
            g.fillEllipse (B.getX() + dx, B.getY() + dy, 2.2f, 2.2f);

    desenharDisplay (g, desktop);

    // The loop index is the tone itself, 0 for C to 11 for B, and also the index into the tile
    // areas and the key mappings.
    for (int i = 0; i < 12; ++i)
        desenharPad (g, i, desktop);
}

// Shows exactly one state, tested in order of priority: a tone waiting for its key, MIDI learning,
// edit mode, a chosen tone, and last the invitation to choose one. Each of the first four returns,
// so moving a block changes which message wins when several states hold at once.
void PadPanel::desenharDisplay (juce::Graphics& g, bool desktop)
{
    const auto D = displayArea;

    if (D.getWidth() <= 0.0f || D.getHeight() <= 0.0f)
        return;

    if (desktop)
    {
        g.setColour (juce::Colour (0xff18181fu));
        g.fillRoundedRectangle (D, 8.0f);
        g.setColour (juce::Colours::white.withAlpha (0.055f));
        g.drawRoundedRectangle (padPaintInset (D), 8.0f, 1.0f);
    }
    else
    {
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (D.translated (0.0f, 1.5f), 9.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff0c1512u), 0.0f, D.getY(), juce::Colour (0xff070a09u), 0.0f, D.getBottom(), false));
        g.fillRoundedRectangle (D, 9.0f);
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawRoundedRectangle (padPaintInset (D), 9.0f, 1.0f);
    }

    // The background is drawn with the exact area, the text with whole pixels taken from it. All
    // text boxes below are built from these four numbers.
    const int X = juce::roundToInt (D.getX()), Y = juce::roundToInt (D.getY());
    const int W = juce::roundToInt (D.getWidth()), H = juce::roundToInt (D.getHeight());
    // The label line is at most 11 px high and shrinks with the display: a height of 40 leaves 24
    // and gives 11, a height of 20 gives 4, and below 16 it is empty rather than negative.
    const juce::Rectangle<int> labelLine (X + 14, Y + 8, std::max (W - 28, 0), std::min (std::max (H - 16, 0), 11));
    // This box overlaps the label line on purpose of layout: the label sits at the left and the
    // message in the centre, so they share the height of a low display.
    const juce::Rectangle<int> message (X + 14, Y + 4, std::max (W - 28, 0), std::max (H - 8, 0));
    const auto labelFont = juce::Font (9.5f, juce::Font::bold).withExtraKerningFactor (0.2f);

    auto labelAndMessage = [&] (const juce::String& label, juce::Colour colour, const juce::String& text)
    {
        g.setFont (labelFont);
        g.setColour (colour);
        g.drawText (label, labelLine, juce::Justification::centredLeft, true);
        g.setFont (juce::Font (12.5f));
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.drawText (text, message, juce::Justification::centred, true);
    };

    // Comes before the other modes, so the request for a key stays on show even if learning or
    // editing is also active. Any negative number means that no tone is waiting.
    if (toneAwaitingKey >= 0)
    {
        labelAndMessage ("ATRIBUIR TECLA", juce::Colour (0xfff59e0bu), "Aperte a tecla do tom " + noteName (toneAwaitingKey) + "   (ESC cancela)");
        return;
    }

    if (midiLearnMode)
    {
        labelAndMessage ("MAPEAR NOTAS", juce::Colour (0xffff5a6eu), "Toque no tom que quer mapear");
        return;
    }

    if (editMode)
    {
        labelAndMessage ("CONFIGURAR", juce::Colour (0xfff59e0bu), juce::String::fromUTF8 ("Toque num tom para configurá-lo"));
        return;
    }

    const auto N = customPadNameIfAny();

    if (currentTone >= 0)
    {
        // The size of this box is used again for the status text, so a change here also moves the
        // bottom right corner. It is 140 px wide unless the display is narrower than 168.
        const juce::Rectangle<int> tomBox (X + 14, Y + 8, std::min (std::max (W - 28, 0), 140), labelLine.getHeight());
        g.setFont (labelFont);
        g.setColour (juce::Colour (0xffa3a1adu));
        g.drawText ("TOM", tomBox, juce::Justification::centredLeft, true);

        // A tone whose sound the pad could not prepare is never shown playing: its name goes grey, the line
        // beside "TOM" names the file and the reason, and the status says that it does not play.
        const bool unavailable = currentToneUnavailable();
        // The processor is used here without a null test, so currentToneUnavailable() must answer
        // false whenever there is no processor.
        const auto failure = unavailable ? processor->selectedKeyFailure() : PadProcessor::UnavailableKey {};

        // The failure line takes the place of the pad name, and below a height of 36 neither is
        // drawn, which leaves the room to the tone name. Both start 66 px in, to the right of
        // "TOM", and end 14 px before the right edge: with a width of 300 they run from 66 to 286.
        if (unavailable && H >= 36)
        {
            g.setColour (juce::Colour (0xfff59e0bu));
            g.setFont (juce::Font (9.0f, juce::Font::bold));
            g.drawFittedText (failure.isEmpty() ? juce::String() : failure.file + ": " + failure.reason,
                              { X + 66, Y + 8, std::max (W - 80, 0), std::min (std::max (H - 16, 0), 12) },
                              juce::Justification::centredRight, 1, 0.85f);
        }
        else if (N.isNotEmpty() && H >= 36)
        {
            g.setColour (juce::Colour (0xfff43f5eu).withAlpha (0.88f));
            g.setFont (juce::Font (9.0f, juce::Font::bold));
            g.drawFittedText (juce::String::fromUTF8 ("NORD · ") + N,
                              { X + 66, Y + 8, std::max (W - 80, 0), std::min (std::max (H - 16, 0), 12) },
                              juce::Justification::centredRight, 1, 0.85f);
        }

        g.setFont (juce::Font (compact ? 24.0f : 30.0f, juce::Font::bold));
        const juce::Rectangle<int> whole (X, Y, W, H);

        // The glow is the same name in a translucent red, one pixel lower, and must be drawn
        // before the sharp copy that covers it. An unavailable tone gets none.
        if (! desktop && ! unavailable)
        {
            g.setColour (juce::Colour (0xffe5484du).withAlpha (0.35f));
            g.drawText (noteName (currentTone), whole.translated (0, 1), juce::Justification::centred, true);
        }

        g.setColour (unavailable ? juce::Colour (0xffa3a1adu) : juce::Colour (0xfff43f5eu));
        g.drawText (noteName (currentTone), whole, juce::Justification::centred, true);

        const juce::Rectangle<int> inner (X + 14, Y + 8, std::max (W - 28, 0), std::max (H - 16, 0));
        // Anchors the status to the bottom right of the inner area: with a height of 60 the inner
        // area ends at 52, and an 11 px line starts at 41.
        const juce::Rectangle<int> status (inner.getRight() - tomBox.getWidth(), inner.getBottom() - tomBox.getHeight(),
                                           tomBox.getWidth(), tomBox.getHeight());
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.setColour (unavailable ? juce::Colour (0xfff59e0bu) : juce::Colour (0xff22c55eu));
        g.drawText (textoDoEstado(), status, juce::Justification::centredRight, true);
        return;
    }

    if (N.isNotEmpty() && H >= 38)
    {
        g.setColour (juce::Colour (0xfff43f5eu).withAlpha (0.9f));
        g.setFont (juce::Font (9.5f, juce::Font::bold));
        g.drawFittedText (juce::String::fromUTF8 ("NORD · ") + N, { X + 14, Y + 6, std::max (W - 28, 0), 13 },
                          juce::Justification::centred, 1, 0.85f);
    }

    g.setColour (juce::Colour (0xffa3a1adu).withAlpha (0.75f));
    g.setFont (juce::Font (compact ? 12.0f : 13.5f));
    // With a custom pad name the box starts 10 px lower and is 10 px shorter, which moves the
    // centred text down by 5 px, away from the name above.
    g.drawText (juce::String::fromUTF8 ("Escolha o tom da música"),
                N.isNotEmpty() ? juce::Rectangle<int> (X, Y + 10, W, std::max (H - 10, 0)) : juce::Rectangle<int> (X, Y, W, H),
                juce::Justification::centred, true);
}

// Paints one tile from the back to the front: halo or shadow, fill, outline, texts, and the moving
// bar of the playing tile. Fill and outline follow the same priority of pressed, playing, hovered,
// resting. The index must be 0 to 11, as it goes straight into two arrays.
void PadPanel::desenharPad (juce::Graphics& g, int i, bool desktop)
{
    auto R = areasDosTons[(size_t) i];

    if (R.getWidth() <= 0.0f || R.getHeight() <= 0.0f)
        return;

    const bool P = i == pressedTone;
    // The current tone whose sound could not be prepared is drawn as a silent tile with an amber outline, never
    // with the playing tile's red, "HOLD" and pulse.
    const bool refused = i == currentTone && currentToneUnavailable();
    // A playing tile that is also pressed keeps this flag: it gets the fill and outline of a press
    // but still shows "HOLD" and the bar.
    const bool K = i == currentTone && ! refused;
    const bool V = i == hoverTone && ! P;
    const bool S = padPaintIsSharp (i);
    const bool awaiting = i == toneAwaitingKey;
    // Chooses the long form of the mapping label, with its "MIDI" prefix, while the user is
    // editing, mapping, pressing or pointing at the tile.
    const bool E = editMode || awaiting || P || midiLearnMode || V;
    const auto& mapped = teclasMapeadas[(size_t) i];
    const bool M = mapped.rotulo.isNotEmpty();
    // A sine over 2200 ms scaled to 0 ... 1: it is 0.5 at the start, 1 at 550 ms and 0 at 1650 ms.
    // The remainder is taken on the integer, before the conversion to float, which would lose
    // milliseconds on a large counter. The value only moves on screen if something repaints the
    // panel.
    const float pulse = 0.5f + 0.5f * std::sin (juce::MathConstants<float>::twoPi
                                                * (float) (juce::Time::getMillisecondCounter() % 2200u) / 2200.0f);

    juce::Colour top, bottom;

    if (P)
    {
        if (! desktop)
        {
            g.setColour (juce::Colour (0xfff43f5eu).withAlpha (0.26f));
            g.fillRoundedRectangle (R.expanded (2.5f), 10.5f);
        }

        // The tile shrinks by 1 % on each side, so one 100 px wide becomes 98. The halo above used
        // the full area, and everything below uses the smaller one.
        R = R.reduced (R.getWidth() * 0.01f, R.getHeight() * 0.01f);
        top = juce::Colour (0xfff43f5eu);
        bottom = juce::Colour (0xffe5484du);
    }
    else
    {
        if (! desktop)
        {
            g.setColour (juce::Colours::black.withAlpha (V ? 0.45f : 0.3f));
            g.fillRoundedRectangle (R.translated (0.0f, V ? 2.2f : 1.4f), 8.0f);
        }

        if (K)
        {
            top = juce::Colour (0xffe5484du).darker (desktop ? 0.34f : 0.14f);
            bottom = juce::Colour (0xffe5484du).darker (desktop ? 0.6f : 0.54f);
        }
        else if (V)
        {
            top = juce::Colour (S ? 0xff1e1e27u : 0xff25252fu);
            bottom = top.darker (S ? 0.22f : 0.2f);
        }
        else if (S)
        {
            top = juce::Colour (desktop ? 0xff131318u : 0xff18181fu);
            bottom = juce::Colour (desktop ? 0xff0f0f13u : 0xff101014u);
        }
        else
        {
            top = juce::Colour (desktop ? 0xff18181eu : 0xff292934u);
            bottom = desktop ? top.darker (0.22f) : juce::Colour (0xff1c1c23u);
        }
    }

    if (desktop)
    {
        // The desktop look has no gradient, so it mixes the two colours into one, 35 % of the way
        // from top to bottom.
        g.setColour (top.interpolatedWith (bottom, 0.35f));
        g.fillRoundedRectangle (R, 8.0f);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (top, 0.0f, R.getY(), bottom, 0.0f, R.getBottom(), false));
        g.fillRoundedRectangle (R, 8.0f);

        // Only resting or hovered white-key tiles get the highlight. The width test guarantees a
        // line of more than 4 px after the 8 px insets.
        if (! P && ! K && ! S && R.getWidth() > 20.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.11f));
            g.fillRect (R.getX() + 8.0f, R.getY() + 1.0f, R.getWidth() - 16.0f, 1.0f);
        }
    }

    if (P)
    {
        g.setColour (juce::Colours::white.withAlpha (0.55f));
        g.drawRoundedRectangle (padPaintInset (R), 8.0f, 1.6f);
    }
    else if (K)
    {
        g.setColour (juce::Colour (0xfff43f5eu).withAlpha (0.36f + 0.2f * pulse));
        g.drawRoundedRectangle (R.getX() + 0.6f, R.getY() + 0.6f, R.getWidth() - 1.2f, R.getHeight() - 1.2f, 8.0f, 2.0f);
    }
    else if (V)
    {
        g.setColour (desktop ? juce::Colour (0xffa3a1adu).withAlpha (0.45f) : juce::Colour (0xfff43f5eu).withAlpha (0.55f));
        g.drawRoundedRectangle (padPaintInset (R), 8.0f, desktop ? 1.0f : 1.4f);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.075f));
        g.drawRoundedRectangle (padPaintInset (R), 8.0f, 1.0f);

        // On the stage every resting tile has this side mark, brighter when a key is mapped; on
        // the desktop only mapped tiles have it. It covers the middle 40 % of the height.
        if (! desktop || M)
        {
            g.setColour (juce::Colour (0xffe5484du).withAlpha (M ? 0.55f : 0.18f));
            g.fillRoundedRectangle (R.getX() + 2.0f, R.getY() + 0.3f * R.getHeight(), 3.0f, 0.4f * R.getHeight(), 1.5f);
        }
    }

    // Drawn in addition to the outline above and further in, so a tile keeps its pressed or
    // hovered look under the amber frame.
    if (awaiting || refused)
    {
        g.setColour (juce::Colour (0xfff59e0bu).withAlpha (0.85f));
        g.drawRoundedRectangle (R.getX() + 2.0f, R.getY() + 2.0f, R.getWidth() - 4.0f, R.getHeight() - 4.0f, 6.5f, 1.8f);
    }

    const auto primary = (P || K) ? juce::Colours::white : juce::Colour (0xfff3f4f6u);
    const auto secondary = (P || K) ? juce::Colours::white.withAlpha (0.85f) : juce::Colour (0xff9ca3afu);
    const float ix = std::min (0.07f * R.getWidth(), 10.0f), iy = std::min (0.13f * R.getHeight(), 6.0f);
    const auto I = R.reduced (ix, iy);
    // The name size follows the tighter side: a tile of 80 by 60 allows 24 by width and 31.2 by
    // height, so 24 is used. The result is held between 15 and 32.
    const float n = juce::jlimit (15.0f, 32.0f, std::min (0.30f * R.getWidth(), 0.52f * R.getHeight()));
    const auto keyText = textoDaTeclaDoComputador (i);
    auto rounded = [] (juce::Rectangle<float> r) { return padPaintRounded (r.getX(), r.getY(), r.getWidth(), r.getHeight()); };

    // Grey marks a mapping whose keyboard is not connected, whatever the tile state, and ignores
    // the alpha passed in. Otherwise the text is white on the red fills and red on the dark ones.
    auto keyColour = [&] (float connectedAlpha)
    {
        if (! mapped.tecladoLigado)
            return juce::Colour (0xff9ca3afu).withAlpha (0.55f);

        return (P || K) ? juce::Colours::white.withAlpha (connectedAlpha) : juce::Colour (0xfff43f5eu).withAlpha (connectedAlpha);
    };

    // Below 44 px there is no room for separate strips, so all texts share one line: mapping left,
    // name centre, and on the right either "HOLD" or the computer key, never both.
    if (R.getHeight() < 44.0f)
    {
        g.setColour (primary);
        g.setFont (juce::Font (n, juce::Font::bold));
        g.drawText (noteName (i), rounded (I), juce::Justification::centred, true);
        g.setFont (juce::Font (8.5f, juce::Font::bold));

        if (M)
        {
            const bool litByPlay = mapped.tecladoLigado && (P || K);
            g.setColour (! mapped.tecladoLigado ? juce::Colour (0xff9ca3afu).withAlpha (0.55f)
                                                : litByPlay ? juce::Colours::white.withAlpha (0.92f)
                                                            : juce::Colour (0xfff43f5eu).withAlpha (0.9f));
            g.drawText (mapped.rotulo, rounded (I), juce::Justification::centredLeft, false);
        }

        if (K)
        {
            g.setColour (juce::Colours::white.withAlpha (0.95f));
            g.drawText ("HOLD", rounded (I), juce::Justification::centredRight, false);
        }
        else if (keyText.isNotEmpty())
        {
            g.setColour (secondary);
            g.drawText (keyText, rounded (I), juce::Justification::centredRight, false);
        }
    }
    else
    {
        // The strips are cut off first and the name gets what remains: a 60 px tile has 48 inside
        // its padding, so 12 + 24 + 12.
        auto rest = I;
        const float a = std::min (rest.getHeight(), 12.0f);
        const auto topStrip = rest.removeFromTop (a);
        const float b = std::min (rest.getHeight(), 12.0f);
        const auto bottomStrip = rest.removeFromBottom (b);

        g.setColour (primary);
        g.setFont (juce::Font (n, juce::Font::bold));
        g.drawText (noteName (i), rounded (rest), juce::Justification::centred, true);

        g.setFont (juce::Font (9.0f, juce::Font::bold).withExtraKerningFactor (0.06f));

        if (M)
        {
            g.setColour (keyColour (0.92f));
            // The question mark for a disconnected keyboard appears only in the long form; in the
            // short form the grey colour alone tells it.
            g.drawText (E ? "MIDI " + mapped.rotulo + (mapped.tecladoLigado ? "" : " (?)") : mapped.rotulo, rounded (topStrip),
                        juce::Justification::centredLeft, false);
        }

        if (keyText.isNotEmpty())
        {
            g.setColour (secondary);
            g.drawText (keyText, rounded (topStrip), juce::Justification::centredRight, false);
        }

        if (K)
        {
            g.setColour (juce::Colours::white.withAlpha (0.95f));
            g.setFont (RoroVazuRozUder::stageLabel (9.0f));
            g.drawText (juce::String::fromUTF8 (toneOrigin == originOutside ? "HOLD • MIDI" : "HOLD"), rounded (bottomStrip),
                        juce::Justification::centredRight, false);
        }
    }

    if (K)
    {
        // The bar follows the clock and not the sound level. Its fill swings between 40 % and 95 %
        // of the width: at a pulse of 0.5 and a width of 84 it is 56.7 px long.
        const float w = std::max (R.getWidth() - 16.0f, 0.0f), h = std::min (R.getHeight(), 3.0f);

        if (w > 0.0f && h > 0.0f)
        {
            const float x = R.getX() + 8.0f, y = R.getBottom() - h - 2.0f;
            g.setColour (juce::Colours::black.withAlpha (0.3f));
            g.fillRoundedRectangle (x, y, w, h, 1.5f);
            g.setColour (juce::Colour (0xff22c55eu).withAlpha (0.55f + 0.3f * pulse));
            g.fillRoundedRectangle (x, y, std::max ((0.4f + 0.55f * pulse) * w, 0.0f), h, 1.5f);
        }
    }
}

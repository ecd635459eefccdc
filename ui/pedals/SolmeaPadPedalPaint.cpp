// The pad pedal's drawing; screws, knob faces, the footswitch and the typeface come from the reverb pedal.

#include "ui/pedals/SolmeaPadPedal.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Colours are written as 0xAARRGGBB, and the leading ff makes each of them opaque.
    // Translucency is added where they are used, through withAlpha or withMultipliedAlpha.
    const juce::Colour padPaintBodyTop (0xff3b3e45);
    const juce::Colour padPaintBodyBottom (0xff2b2d32);
    const juce::Colour padPaintStroke (0xff17181b);
    const juce::Colour padPaintAccent (0xfff43f5e);
    const juce::Colour padPaintStripIdle (0xff1c1d21);
    const juce::Colour padPaintDisplayFill (0xff0f1013);
    const juce::Colour padPaintGrey (0xff9298a2);
    const juce::Colour padPaintAmber (0xfff59e0b);
    const juce::Colour padPaintKeyText (0xffffe4e8);
    const juce::Colour padPaintOffText (0xff737882);
    const juce::Colour padPaintKeyBed (0xff15161a);
    const juce::Colour padPaintWhiteKey (0xffe9e4da);
    const juce::Colour padPaintBlackKey (0xff1b1c20);
    const juce::Colour padPaintLetter (0xff3a3d44);
    const juce::Colour padPaintLedOff (0xff2a1a1e);

    // Holds for one octave counted from C = 0. Nothing wraps the index, so a 13 would count as a
    // white key.
    bool padPaintIsBlack (int key)
    {
        return key == 1 || key == 3 || key == 6 || key == 8 || key == 10;
    }

    void padPaintLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, juce::Font f,
                       juce::Colour colour, juce::Justification j = juce::Justification::centredLeft)
    {
        SolmeaReverbPedal::drawLine (g, text, area, f, colour, j);
    }
}

// The layout is computed once and handed to the drawing steps, so the parts agree on one size.
// Later steps paint over earlier ones, which is why the body has to come first.
void SolmeaPadPedal::paint (juce::Graphics& g)
{
    const auto l = computeLayout();

    if (l.body.getWidth() < 4.0f || l.body.getHeight() < 4.0f)
        return;

    const float s = l.scale;
    // A key outside 0 ... numKeys - 1 counts as silence. Code that runs under `playing` can
    // therefore use shown.key as an index without checking it again.
    const bool playing = shown.installed && shown.key >= 0 && shown.key < numKeys;

    SolmeaReverbPedal::drawBody (g, l.body, s, padPaintBodyTop, padPaintBodyBottom, 0.1f, padPaintStroke);

    // The status strip along the top edge glows while the pad sounds.
    const auto strip = l.statusStrip;

    if (strip.getHeight() > 0.0f)
    {
        if (playing)
        {
            // The glow has to be painted before the strip, because it covers the same place. It
            // reaches 0.9 strip heights out on each side: a strip 10 high gets a glow 10 + 2 * 9 =
            // 28 high.
            g.setColour (padPaintAccent.withAlpha (0.3f));
            g.fillRoundedRectangle (strip.expanded (0.9f * strip.getHeight()), strip.getHeight());
        }

        g.setColour (playing ? padPaintAccent : padPaintStripIdle);
        g.fillRoundedRectangle (strip, 0.5f * strip.getHeight());
    }

    drawDisplay (g, l, playing);
    drawKeys (g, l, playing);

    static const char* const labels[] = { "VOLUME", "CORTE" };

    // The label order must follow the knob numbers, because k also picks the face, the value and
    // the highlight.
    for (int k = 0; k < 2; ++k)
    {
        SolmeaReverbPedal::drawKnobFace (g, l.knobs[(size_t) k], knobValue (k), padPaintAccent, shownKnob == k);
        const auto label = l.knobLabels[(size_t) k];
        // The text grows with the scale until it fills 95 % of its box. With s = 300 and a label
        // 12 high, min(13.8, 11.4) gives 11.4.
        padPaintLine (g, labels[k], label,
                      SolmeaReverbPedal::font (std::min (0.046f * s, 0.95f * label.getHeight()), true).withExtraKerningFactor (0.05f),
                      juce::Colours::white.withAlpha (0.88f), juce::Justification::centredTop);
    }

    SolmeaReverbPedal::drawSwitch (g, l.footswitch, l.led, "ON / OFF", padPaintAccent, padPaintLedOff, playing,
                                   pressedPart == partFootswitch, s);

    padPaintLine (g, "BELVARION", l.brand, SolmeaReverbPedal::font (0.038f * s, true).withExtraKerningFactor (0.12f),
                  juce::Colours::white.withAlpha (0.42f), juce::Justification::centred);
}

// A knob being adjusted takes over the whole display: its name and value are drawn and the method
// returns before the pad's own state is looked at.
void SolmeaPadPedal::drawDisplay (juce::Graphics& g, const Layout& l, bool playing) const
{
    const auto d = l.display;

    if (d.getHeight() < 2.0f)
        return;

    const float s = l.scale;
    g.setColour (padPaintDisplayFill);
    g.fillRoundedRectangle (d, 0.025f * s);
    g.setColour (juce::Colours::black.withAlpha (0.5f));
    g.drawRoundedRectangle (d, 0.025f * s, std::max (1.0f, 0.006f * s));

    // Both insets are shares of the height. A display 100 high loses 10 at the top and bottom and
    // 14 at each side; of the remaining 80, the title row takes 28.8 and the main line keeps 51.2.
    auto text = d.reduced (0.14f * d.getHeight(), 0.1f * d.getHeight());
    auto titleRow = text.removeFromTop (0.36f * text.getHeight());
    const auto mainLine = text;
    // Measured before the status is cut off the row, so the 0.46 below is a share of the full
    // width.
    const float textWidth = titleRow.getWidth();
    const auto titleFont = SolmeaReverbPedal::font (std::min (0.075f * textWidth, 0.95f * titleRow.getHeight()), true)
                               .withExtraKerningFactor (0.08f);

    if (shownKnob == volumeKnob || shownKnob == cutoffKnob)
    {
        padPaintLine (g, shownKnob == volumeKnob ? "VOLUME" : "CORTE", titleRow, titleFont, padPaintGrey);
        padPaintLine (g, knobText (shownKnob, knobValue (shownKnob)), mainLine,
                      SolmeaReverbPedal::font (0.8f * mainLine.getHeight(), true), juce::Colours::white);
        return;
    }

    if (shown.installed)
    {
        // removeFromRight also shortens titleRow, so this must happen before the title is drawn,
        // or the two texts would share the same space.
        const auto statusArea = titleRow.removeFromRight (0.46f * textWidth);
        padPaintLine (g, playing ? juce::String ("TOCANDO") : "LIGA EM " + juce::String (keyName (shown.footswitchKey)),
                      statusArea, titleFont, playing ? padPaintAccent : padPaintGrey, juce::Justification::centredRight);
    }

    // The accented letter is given as UTF-8 bytes and needs fromUTF8. The escape ends at the N
    // only because N is no hex digit; a letter from A to F there would be read as part of it.
    padPaintLine (g, juce::String::fromUTF8 ("PAD CONT\xc3\x8dNUO"), titleRow, titleFont, padPaintGrey);

    if (! shown.installed)
        padPaintLine (g, juce::String::fromUTF8 ("N\xc3\x83O INSTALADO"), mainLine,
                      SolmeaReverbPedal::font (0.62f * mainLine.getHeight(), true), padPaintAmber);
    else if (playing)
        padPaintLine (g, keyName (shown.key), mainLine, SolmeaReverbPedal::font (0.95f * mainLine.getHeight(), true),
                      padPaintKeyText);
    else
        padPaintLine (g, "DESLIGADO", mainLine,
                      SolmeaReverbPedal::font (0.62f * mainLine.getHeight(), true).withExtraKerningFactor (0.04f),
                      padPaintOffText);
}

void SolmeaPadPedal::drawKeys (juce::Graphics& g, const Layout& l, bool playing) const
{
    if (l.keysArea.getHeight() < 2.0f)
        return;

    const float s = l.scale;
    // Without an installed pad the key fills and letters fade to 45 %; the bed and the outlines
    // keep their strength.
    const float dim = shown.installed ? 1.0f : 0.45f;

    g.setColour (padPaintKeyBed);
    g.fillRoundedRectangle (l.keysArea.expanded (0.012f * s), 0.012f * s);

    // White keys go in the first pass and black keys in the second, so a black key stays on top
    // wherever it overlaps its neighbours.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int key = 0; key < numKeys; ++key)
        {
            const bool black = padPaintIsBlack (key);

            if (black != (pass == 1))
                continue;

            auto r = l.keys[(size_t) key];

            // Narrowing only the white keys lets the bed show through as a thin gap between them.
            if (! black)
                r = r.reduced (0.004f * s, 0.0f);

            const bool sounding = playing && key == shown.key;
            const auto fill = sounding ? padPaintAccent : (black ? padPaintBlackKey : padPaintWhiteKey);
            g.setColour (fill.withMultipliedAlpha (dim));
            g.fillRoundedRectangle (r, 0.008f * s);
            g.setColour (juce::Colours::black.withAlpha (0.45f));
            g.drawRoundedRectangle (r, 0.008f * s, std::max (1.0f, 0.003f * s));

            if (! black)
            {
                const auto letterArea = r.withTrimmedTop (0.64f * r.getHeight());
                // The floor of 6 wins over both upper bounds. With s = 300, a key 20 wide gets
                // min(14.4, 10) = 10, while one 10 wide gets 5, raised to 6.
                const float height = std::max (6.0f, std::min (0.048f * s, 0.5f * r.getWidth()));
                padPaintLine (g, keyName (key), letterArea, SolmeaReverbPedal::font (height, true),
                              (sounding ? juce::Colours::white : padPaintLetter).withMultipliedAlpha (dim),
                              juce::Justification::centred);
            }

            // The key the footswitch will start, while the pad rests.
            if (shown.installed && ! playing && key == shown.footswitchKey)
            {
                const float w = l.keys[(size_t) key].getWidth();
                const float dot = std::max (4.0f, (black ? 0.34f : 0.24f) * w);
                // On a black key the dot's centre lies one diameter above the lower edge. On a
                // white key it lies at 52 % of the height, above the letter area that starts at 64
                // %.
                const float cy = black ? r.getBottom() - dot : r.getY() + 0.52f * r.getHeight();
                g.setColour (padPaintAccent);
                g.fillEllipse (juce::Rectangle<float> (dot, dot).withCentre ({ r.getCentreX(), cy }));
            }
        }
    }
}

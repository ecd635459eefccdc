/*
 * Turns polled key and pedal state into fading light levels, then paints them as a chord readout,
 * a keyboard and a pedal lamp, with up to two buttons between or beside them. Becoming visible
 * starts the timer; each tick goes through avancar, which updates notas, sustain and the chord
 * tracker, and a repaint follows only if one of them changed. Painting reads those fields and does
 * not advance them, so the animation speed does not depend on how often the dock is painted.
 * calcularAreas is the one source of the layout, shared by paint and the mouse handlers, so a
 * click lands where the drawing is.
 */
#include "scenes/PerformanceDock.h"

#include "ui/look/RoroVazuRozUder.h"

#include <cmath>

namespace
{
    // Text with accents or the middle dot has to be decoded as UTF-8 explicitly, because
    // juce::String treats a plain char pointer as ASCII.
    juce::String dockUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    // MIDI notes of an 88-key piano, A0 to C8: 52 white keys and 36 black ones. The divisions by
    // 52 below depend on this range.
    constexpr int firstKey = 21, lastKey = 108;

    bool isBlackKey (int note)
    {
        const int pc = note % 12;
        return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
    }

    // Moves a level exponentially towards 1 or 0, with separate time constants for rising and
    // falling, so the result depends on elapsed time rather than on the tick count. With dt at
    // 1/60 s and tauUp at 0.010, a level of 0 goes to about 0.81, then 0.96.
    float approach (float level, bool target, float dt, float tauUp, float tauDown)
    {
        const float goal = target ? 1.0f : 0.0f;
        const float tau = goal > level ? tauUp : tauDown;
        level += (1.0f - std::exp (-dt / tau)) * (goal - level);
        // An exponential never arrives by itself. Snapping within 0.004 gives exactly 0 or 1,
        // which the exact comparisons in avancar need in order to see that a key has come to rest.
        return std::abs (goal - level) < 0.004f ? goal : level;
    }

    // Sharps only, with middle C as C4: note 60 gives index 0 and 60 / 12 - 1 = 4, and note 21
    // gives A0.
    juce::String sharpName (int note)
    {
        static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
    }
}

// The timer is not started here; visibilityChanged does that once the dock is shown.
PerformanceDock::PerformanceDock (std::shared_ptr<PianoVisualState> s) : state (std::move (s))
{
    setComponentID ("performanceDock");
    setTitle ("Monitor de notas MIDI");
    setDescription ("Teclas recebidas, notas sustentadas e leitura de acordes da sessao.");
    setTooltip (dockUtf8 ("Acompanha as notas MIDI recebidas e o sustain. O nome do acorde descreve as notas tocadas; "
                          "inversões podem ter mais de uma leitura."));
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

PerformanceDock::~PerformanceDock()
{
    // The Timer base outlives the members during destruction, so the ticks end here, while the
    // members still exist.
    stopTimer();
}

// Takes over the current strike counters without lighting anything. Without it, notes struck while
// the dock was hidden would all flash on the first tick after it is shown.
void PerformanceDock::sincronizarGolpes()
{
    if (state == nullptr)
        return;

    for (int n = 0; n < 128; ++n)
        notas[(size_t) n].golpes = state->strikeCount[n].load (std::memory_order_relaxed);
}

void PerformanceDock::visibilityChanged()
{
    if (isVisible())
    {
        // The counters and the clock are both brought up to date before the first tick, so that
        // tick sees neither old strikes nor the hidden time as elapsed.
        sincronizarGolpes();
        lastTickMs = juce::Time::getMillisecondCounterHiRes();
        // Set directly rather than through setRate, which does nothing for an unchanged rate and
        // does not start a stopped timer.
        rate = 30;
        startTimerHz (rate);
    }
    else
    {
        stopTimer();
    }
}

void PerformanceDock::setRate (int hz)
{
    // avancar asks for a rate on each tick; restarting the timer only on a change leaves its
    // interval undisturbed otherwise.
    if (hz != rate)
    {
        rate = hz;

        // A stopped timer stays stopped, so calling avancar directly records the rate without
        // starting any ticks.
        if (isTimerRunning())
            startTimerHz (rate);
    }
}

void PerformanceDock::timerCallback()
{
    // A component can be visible while a parent is hidden. The tick is then skipped whole, so the
    // levels and strike counters stay as they were until the dock shows again.
    if (! isShowing())
        return;

    if (avancar (juce::Time::getMillisecondCounterHiRes()))
        repaint();
}

// Reads the shared state once, moves the levels by the time since the last call and chooses the
// next timer rate. The return value covers the levels, the pedal and the chord.
bool PerformanceDock::avancar (double nowMs)
{
    if (state == nullptr)
        return false;

    // A clock that steps back counts as 0, and a long stall as 0.1 s: after a 2 s pause the fades
    // carry on from where they were instead of jumping to their end.
    const float dt = (float) juce::jlimit (0.0, 0.1, (nowMs - lastTickMs) / 1000.0);
    lastTickMs = nowMs;
    // Decay factor of the flash for this tick, about 0.83 at 60 Hz. A flash drops from 1 to the
    // 0.02 cut-off in roughly 0.35 s.
    const float k = std::exp (-dt / 0.09f);
    bool changed = false, moving = false;
    bool sounding[128];

    for (int n = 0; n < 128; ++n)
    {
        auto& s = notas[(size_t) n];
        const auto before = s;
        const auto strikes = state->strikeCount[n].load (std::memory_order_relaxed);

        // Any difference counts as a strike, so a wrapped counter still works, and several strikes
        // between two ticks give one flash. A note pressed and released between ticks is caught
        // here although its held flag was never seen set.
        if (strikes != s.golpes)
        {
            s.golpes = strikes;
            s.flash = 1.0f;
        }

        s.held = state->heldChannels[n].load (std::memory_order_relaxed) != 0;
        s.sounding = state->soundingChannels[n].load (std::memory_order_relaxed) != 0;
        // Held light rises and falls fast, while the sounding light fades over 0.2 s, so a
        // released note lingers a little.
        s.heldLevel = approach (s.heldLevel, s.held, dt, 0.010f, 0.045f);
        s.soundingLevel = approach (s.soundingLevel, s.sounding, dt, 0.020f, 0.200f);

        if (s.flash > 0.0f)
        {
            s.flash *= k;

            // Ends the tail at exactly 0; otherwise moving would stay true long after the flash
            // could be seen, and the timer would stay at 60 Hz.
            if (s.flash < 0.02f)
                s.flash = 0.0f;
        }

        sounding[n] = s.sounding;
        changed = changed || s.held != before.held || s.sounding != before.sounding || s.heldLevel != before.heldLevel
                  || s.soundingLevel != before.soundingLevel || s.flash != before.flash;
        // Tests for unfinished fades, not for changes in this tick: it stays true until flash is 0
        // and both levels equal their goals.
        moving = moving || s.flash > 0.0f || s.heldLevel != (s.held ? 1.0f : 0.0f)
                 || s.soundingLevel != (s.sounding ? 1.0f : 0.0f);
    }

    const bool pedal = state->sustainChannels.load (std::memory_order_relaxed) != 0;
    changed = changed || pedal != sustain;
    sustain = pedal;

    // The update stands on the left of the or so that it runs on each tick. With changed first,
    // short-circuiting would skip the tracker while keys are fading.
    changed = tracker.update (sounding, nowMs) || changed;
    setRate (moving ? 60 : 30);
    return changed;
}

// Counts all 128 notes, including those outside the drawn keyboard, so the count can exceed the
// number of names in nomesDasNotas.
int PerformanceDock::notasSoando() const
{
    int count = 0;

    for (const auto& n : notas)
        count += n.sounding ? 1 : 0;

    return count;
}

juce::String PerformanceDock::linhaDoPedal() const
{
    const int n = notasSoando();
    return n == 0 ? juce::String ("Monitor MIDI") : juce::String (n) + (n == 1 ? " nota" : " notas");
}

// Names the lowest six sounding notes on the keyboard, from low to high; further ones are left out
// without a mark. C, E and G from middle C read "C4 · E4 · G4".
juce::String PerformanceDock::nomesDasNotas() const
{
    juce::StringArray names;

    for (int n = firstKey; n <= lastKey && names.size() < 6; ++n)
        if (notas[(size_t) n].sounding)
            names.add (sharpName (n));

    return names.joinIntoString (dockUtf8 (" · "));
}

//==============================================================================
PerformanceDock::Areas PerformanceDock::calcularAreas() const
{
    Areas a;
    const auto b = getLocalBounds();
    const int x0 = b.getX() + 18, cw = juce::jmax (b.getWidth() - 36, 0);
    const int y0 = b.getY() + 7, ch = juce::jmax (b.getHeight() - 14, 0);
    const int hw = juce::jmin (cw, 186);
    const int gp = juce::jmin (cw - hw, 16);
    int r = cw - hw - gp;
    a.harmony = { x0, y0, hw, ch };

    // This button is placed first and takes 150 from r before the effects button is tested. With r
    // = 560 it is shown, and the remaining 410 is too little for the other.
    if (onShowStagePanel != nullptr && mostrarBotaoNord && r >= 520)
    {
        const int bh = juce::jmin (ch, 34);
        a.nord = { x0 + cw - 137, y0 + (ch - bh) / 2, 136, bh };
        r -= 150;
    }

    if (onShowEffects != nullptr && r >= 420)
    {
        const int bh = juce::jmin (ch, 34);
        a.effects = { x0 + hw + gp + r - 78, y0 + (ch - bh) / 2, 78, bh };
        r -= 92;
    }

    // In the 1200-wide example with both buttons, r is 962 - 150 - 92 = 720. The pedal takes 114,
    // a gap takes 20 and the keyboard gets 586. When r is 0, both come out with zero width.
    const int pw = juce::jmin (r, 114);
    a.pedal = { x0 + hw + gp + r - pw, y0, pw, ch };
    a.keyboard = { x0 + hw + gp, y0, r - pw - juce::jmin (r - pw, 20), ch };
    return a;
}

void PerformanceDock::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0f0f13));
    g.setColour (juce::Colour (0xff22222b));
    g.drawHorizontalLine (0, 0.0f, (float) getWidth());

    painted = calcularAreas();

    // An area that calcularAreas did not assign is empty, which is how a button stays undrawn.
    if (! painted.nord.isEmpty())
    {
        const auto r = painted.nord.toFloat();
        g.setColour (hoverNord ? juce::Colour (0xffd92b40).withAlpha (0.22f) : juce::Colour (0xff1e1e26));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colour (0xffd92b40).withAlpha (hoverNord ? 0.95f : 0.7f));
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
        g.setColour (hoverNord ? juce::Colours::white : juce::Colour (0xffff5a6e));
        g.setFont (juce::Font (11.0f, juce::Font::bold).withExtraKerningFactor (0.06f));
        g.drawText ("NORD STAGE 4", painted.nord, juce::Justification::centred, false);
    }

    if (! painted.effects.isEmpty())
    {
        const auto r = painted.effects.toFloat();
        g.setColour (juce::Colour (0xff1c1c24));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colour (0xff22222b));
        g.drawRoundedRectangle (r.reduced (0.5f), 6.0f, 1.0f);
        g.setColour (juce::Colour (0xffa3a1ad));
        g.setFont (juce::Font (12.5f));
        g.drawText ("Efeitos", painted.effects, juce::Justification::centred, true);
    }

    paintHarmony (g, painted.harmony);
    paintKeyboard (g, painted.keyboard.toFloat());
    paintPedal (g, painted.pedal);
}

void PerformanceDock::paintHarmony (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const int top = juce::jmin (area.getHeight(), 13);
    g.setFont (RoroVazuRozUder::stageLabel (8.8f));
    g.setColour (juce::Colour (0xff8e8c99));
    g.drawText ("TOCANDO AGORA", area.withHeight (top), juce::Justification::centredLeft, true);
    auto rest = area.withTrimmedTop (top);

    if (tracker.result.kind == 0)
    {
        g.setFont (juce::Font (12.0f));
        g.setColour (juce::Colour (0xffa3a1ad));
        g.drawFittedText ("Aguardando notas", rest, juce::Justification::centredLeft, 1, 0.65f);
        return;
    }

    // Leaves 13 pixels for the note names when there is room. A rest of 33 gives the chord 20 and
    // the names 13; below 26 the chord keeps 12 and the names get what is left.
    const int band = juce::jmin (rest.getHeight() >= 26 ? rest.getHeight() - 13 : 12, rest.getHeight());
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.setColour (juce::Colour (0xfff5f3f4));
    g.drawFittedText (tracker.result.name, rest.withHeight (band), juce::Justification::centredLeft, 1, 0.65f);
    g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 9.6f, juce::Font::plain));
    g.setColour (juce::Colour (0xffa3a1ad));
    g.drawFittedText (nomesDasNotas(), rest.withTrimmedTop (band), juce::Justification::centredLeft, 1, 0.8f);
}

// Redraws the resting keyboard only when its size or the clamped scale changes. Position is not
// compared, because the picture is drawn from its own origin and can be placed anywhere.
void PerformanceDock::ensureRestingBedCached (juce::Rectangle<int> area, float scale) const
{
    scale = juce::jlimit (1.0f, 3.0f, scale);

    if (bed.isValid() && bedBounds.getWidth() == area.getWidth() && bedBounds.getHeight() == area.getHeight()
        && bedScale == scale)
        return;

    bedBounds = area;
    bedScale = scale;
    ++bedRenders;
    bed = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (area.getWidth() * scale)),
                       juce::jmax (1, juce::roundToInt (area.getHeight() * scale)), true);
    juce::Graphics g (bed);
    g.addTransform (juce::AffineTransform::scale (scale));

    // The margins of 4 and 3 pixels match those that paintKeyboard adds around the keys. Both must
    // change together, or lit keys would shift against the resting ones.
    const float kw = (float) area.getWidth() - 8.0f, kh = (float) area.getHeight() - 6.0f;
    g.setColour (juce::Colour (0xff07080a));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight(), 5.0f);
    g.setColour (juce::Colour (0xffd92b40).withAlpha (0.82f));
    g.fillRect (0.0f, 0.0f, (float) area.getWidth(), 2.0f);

    const float wk = kw / 52.0f;
    int whites = 0;

    for (int n = firstKey; n <= lastKey; ++n)
        if (! isBlackKey (n))
            paintWhiteKey (g, { 4.0f + whites++ * wk, 3.0f + 2.5f, juce::jmax (wk - 1.0f, 1.0f), juce::jmax (kh - 2.5f, 1.0f) },
                           n, wk, 0.0f, 0.0f, 0.0f);

    // Black keys need a second pass because they overlap the white ones. The count restarts and
    // now means the white keys to the left of the current note.
    whites = 0;

    for (int n = firstKey; n <= lastKey; ++n)
    {
        if (! isBlackKey (n))
        {
            ++whites;
            continue;
        }

        // Centres the black key on the line between two white keys: with wk = 10 and one white key
        // before it, it runs from 6.8 to 13.2, around 10, plus the margin.
        paintBlackKey (g, { 4.0f + (whites - 0.32f) * wk, 3.0f + 2.5f, 0.64f * wk, 0.62f * (kh - 2.5f) }, 0.0f, 0.0f, 0.0f);
    }
}

void PerformanceDock::paintKeyboard (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const float kh = juce::jmin (area.getHeight(), 46.0f);

    if (kh < 12.0f)
        return;

    // Aims for a width of 26 times the height, but at least 740, and never more than the area
    // offers. A height of 46 asks for 1196, and one of 20 asks for 740.
    const float kw = juce::jmin (juce::jmax (26.0f * kh, 740.0f), area.getWidth());

    if (kw < 120.0f)
        return;

    const float x = area.getX() + (area.getWidth() - kw) / 2.0f;
    const float y = area.getY() + (area.getHeight() - kh) / 2.0f;
    const juce::Rectangle<int> bedArea ((int) (x - 4.0f), (int) (y - 3.0f), (int) (kw + 8.0f), (int) (kh + 6.0f));
    const float displayScale = (float) g.getInternalContext().getPhysicalPixelScaleFactor();
    ensureRestingBedCached (bedArea, displayScale);
    g.drawImage (bed, bedArea.toFloat());

    const float wk = kw / 52.0f;
    // At rest the levels are exactly 0, so such keys are skipped and the cached picture shows
    // through.
    const auto lit = [this] (int n)
    {
        const auto& s = notas[(size_t) n];
        return s.heldLevel > 0.001f || s.soundingLevel > 0.001f || s.flash > 0.001f;
    };
    const auto args = [this] (int n, float& held, float& light, float& sustained)
    {
        const auto& s = notas[(size_t) n];
        held = s.heldLevel;
        light = juce::jmax (s.flash, s.heldLevel);
        // The sustain tint grows as the held light fades: a held key gives 0, and a released key
        // that still sounds ends at 1.
        sustained = (1.0f - s.heldLevel) * s.soundingLevel;
    };

    int whites = 0;

    for (int n = firstKey; n <= lastKey; ++n)
    {
        if (isBlackKey (n))
            continue;

        if (lit (n))
        {
            float h, l, s;
            args (n, h, l, s);
            paintWhiteKey (g, { x + whites * wk, y + 2.5f, juce::jmax (wk - 1.0f, 1.0f), juce::jmax (kh - 2.5f, 1.0f) },
                           n, wk, h, l, s);
        }

        // Unlit white keys must be counted too, since the count gives the next key its position.
        ++whites;
    }

    whites = 0;

    for (int n = firstKey; n <= lastKey; ++n)
    {
        if (! isBlackKey (n))
        {
            ++whites;
            continue;
        }

        // A lit white neighbour has just been painted over part of this black key, so the key is
        // drawn again even if it is at rest. The lowest black key is 22, so n - 1 stays on the
        // keyboard.
        if (lit (n) || lit (n - 1) || (n + 1 <= lastKey && lit (n + 1)))
        {
            float h, l, s;
            args (n, h, l, s);
            paintBlackKey (g, { x + (whites - 0.32f) * wk, y + 2.5f, 0.64f * wk, 0.62f * (kh - 2.5f) }, h, l, s);
        }
    }
}

// Draws one white key for both the cached picture, with all levels at 0, and the lit overlay. Full
// light replaces the ivory entirely, while a note that is only sustained is tinted by 34 percent.
void PerformanceDock::paintWhiteKey (juce::Graphics& g, juce::Rectangle<float> r, int note, float wk, float held,
                                     float lit, float sustainedOnly) const
{
    const auto top = juce::Colour (0xfff5f2eb).interpolatedWith (juce::Colour (0xffff5a6e), lit)
                         .interpolatedWith (juce::Colour (0xffff5a6e), 0.34f * sustainedOnly);
    const auto bottom = juce::Colour (0xffd9d4ca).interpolatedWith (juce::Colour (0xffd92b40), lit)
                            .interpolatedWith (juce::Colour (0xffd92b40), 0.34f * sustainedOnly);
    g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    juce::Path body;
    body.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 2.2f, 2.2f, false, false, true, true);
    g.fillPath (body);

    // The front lip shrinks from 3 to 1.5 pixels as the key goes down, which makes it look
    // pressed.
    const float lip = 3.0f - 1.5f * held;
    g.setColour (juce::Colour (0xffb7b1a5).withAlpha (1.0f - 0.3f * sustainedOnly)
                     .interpolatedWith (juce::Colour (0xff5a1420).withAlpha (0.75f), held));
    g.fillRoundedRectangle (r.withTop (r.getBottom() - lip), juce::jmin (2.2f, lip / 2.0f));

    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.24f), r.getX(), r.getY(),
                                             juce::Colours::transparentBlack, r.getX(), r.getY() + 5.0f, false));
    g.fillRect (r.withHeight (5.0f));

    // Only C keys carry a label, and only when keys are at least 14 wide, which takes a keyboard
    // of 728 or more. Middle C is bold and darker.
    if (note % 12 == 0 && wk >= 14.0f)
    {
        const float boxH = juce::jmin (r.getHeight() - 4.0f, 11.0f);
        g.setFont (juce::Font (juce::jmin (0.42f * wk, 9.0f), note == 60 ? juce::Font::bold : juce::Font::plain));
        g.setColour (held > 0.5f ? juce::Colours::white.withAlpha (0.92f)
                                 : juce::Colour (note == 60 ? 0xff4d515au : 0xff9c978du));
        g.drawText ("C" + juce::String (note / 12 - 1), r.withTop (r.getBottom() - 4.0f - boxH).withHeight (boxH),
                    juce::Justification::centred, false);
    }
}

void PerformanceDock::paintBlackKey (juce::Graphics& g, juce::Rectangle<float> r, float held, float lit,
                                     float sustainedOnly) const
{
    g.setColour (juce::Colours::black.withAlpha (0.34f));
    g.fillRoundedRectangle (r.translated (1.3f, 1.2f), 2.0f);

    const auto top = juce::Colour (0xff2f2f3b).interpolatedWith (juce::Colour (0xffd92b40), lit)
                         .interpolatedWith (juce::Colour (0xffd92b40), 0.5f * sustainedOnly);
    const auto bottom = juce::Colour (0xff0d0d10).interpolatedWith (juce::Colour (0xff5a1420), lit)
                            .interpolatedWith (juce::Colour (0xff5a1420), 0.5f * sustainedOnly);
    g.setGradientFill (juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    juce::Path body;
    body.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), 1.8f, 1.8f, false, false, true, true);
    g.fillPath (body);

    // The light strip at the front edge narrows to 2 pixels when held. For a key 27 high it starts
    // near 3.5 and is about 2.75 at half press.
    const float h0 = juce::jmax (0.13f * r.getHeight(), 3.0f);
    const float highlight = h0 + (2.0f - h0) * held;
    g.setColour (juce::Colours::white.withAlpha (0.14f - 0.02f * held));
    g.fillRect (r.withTop (r.getBottom() - highlight));
    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.fillRect (r.withWidth (1.0f));
}

void PerformanceDock::paintPedal (juce::Graphics& g, juce::Rectangle<int> area) const
{
    const float cy = (float) area.getCentreY();

    if (sustain)
    {
        g.setColour (juce::Colour (0xff3ddc84).withAlpha (0.22f));
        g.fillEllipse ((float) area.getX(), cy - 7.5f, 15.0f, 15.0f);
        g.setColour (juce::Colour (0xff3ddc84));
    }
    else
    {
        g.setColour (juce::Colour (0xff3d3d4d));
    }

    g.fillEllipse ((float) area.getX() + 4.0f, cy - 3.5f, 7.0f, 7.0f);

    const auto text = area.withTrimmedLeft (16);
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    g.setColour (juce::Colour (sustain ? 0xfff5f3f4u : 0xffa3a1adu));
    // Cuts the text area to the 14 pixels above the centre line; the count line below starts 2
    // pixels under it.
    g.drawText (sustain ? "Sustain preso" : "Sustain solto", text.withBottom (area.getCentreY()).withTrimmedTop (text.getHeight() / 2 - 14),
                juce::Justification::bottomLeft, true);
    g.setFont (juce::Font (10.5f));
    g.setColour (juce::Colour (0xff7d7b88));
    g.drawText (linhaDoPedal(), text.withTop (area.getCentreY() + 2).withHeight (14), juce::Justification::topLeft, true);
}

//==============================================================================
void PerformanceDock::mouseMove (const juce::MouseEvent& e)
{
    const auto a = calcularAreas();
    const bool overNord = ! a.nord.isEmpty() && a.nord.contains (e.getPosition());

    if (overNord != hoverNord)
    {
        hoverNord = overNord;
        // Only the button and a small margin are repainted, and only when the hover state flips,
        // not on each mouse move.
        repaint (a.nord.expanded (4));
    }

    // The keyboard area exists with or without a hook, so the hand cursor over it also needs
    // onShowStagePanel to be set.
    const bool hand = overNord || (! a.effects.isEmpty() && a.effects.contains (e.getPosition()))
                      || (onShowStagePanel != nullptr && a.keyboard.contains (e.getPosition()));
    setMouseCursor (hand ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void PerformanceDock::mouseExit (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);

    if (hoverNord)
    {
        hoverNord = false;
        repaint();
    }
}

void PerformanceDock::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not a click and opens nothing.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    const auto a = calcularAreas();

    if (! a.effects.isEmpty() && a.effects.contains (e.getPosition()))
    {
        if (onShowEffects != nullptr)
            onShowEffects();
    }
    else if ((! a.nord.isEmpty() && a.nord.contains (e.getPosition())) || a.keyboard.contains (e.getPosition()))
    {
        // The keyboard can be clicked even when no hook is set, and calling an empty std::function
        // would throw.
        if (onShowStagePanel != nullptr)
            onShowStagePanel();
    }
}

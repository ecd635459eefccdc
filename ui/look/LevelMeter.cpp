/*
 * Turns polled linear levels into falling bars or LED columns with held peaks, plus clip and
 * limiter lights. A timer tick reads the providers, moves levelDb and peakDb, and copies them to
 * shownLevelDb and shownPeakDb once the change is worth drawing; then it asks for a full or
 * partial repaint and reports the overall level. The bar style paints from the shown values, while
 * the LED style compares and paints the frames skinFrame() derives from the moving ones. Hiding
 * the meter puts its levels back to rest, and the first visible tick after that only empties the
 * providers.
 */
#include "ui/look/LevelMeter.h"

#include <cmath>

namespace
{
    constexpr float indicatorStripHeight = 13.0f;
    constexpr float readoutStripHeight = 17.0f;
    constexpr float labelStripHeight = 13.0f;
    constexpr float scaleColumnWidth = 14.0f;
    constexpr float minimumBarHeight = 12.0f;

    constexpr juce::uint32 clipRed = 0xffff1744;
    constexpr juce::uint32 limitAmber = 0xffffb020;

    // Mixes two colours with the smoothstep weight 3t² - 2t³, which is flat at both ends so
    // neighbouring colour bands join without a visible edge. With t = 0.25 the weight is 2.5 *
    // 0.0625 = 0.156; t outside 0..1 gives one of the end colours.
    juce::Colour blend (juce::uint32 from, juce::uint32 to, float t)
    {
        t = juce::jlimit (0.0f, 1.0f, t);
        const float w = (3.0f - 2.0f * t) * t * t;
        return juce::Colour (from).interpolatedWith (juce::Colour (to), w);
    }

    juce::Font monospaced (float height)
    {
        return juce::Font (juce::Font::getDefaultMonospacedFontName(), height, juce::Font::plain);
    }

    // Sizes shared by skinFrame() and paintLeds(), so the frame compared on a tick matches what is
    // drawn. Columns and labels are in component coordinates, and segment 0 is the lowest.
    struct LedGeometry
    {
        float segment = 7.0f, gap = 3.0f, radius = 1.26f;
        int count = 1;
        std::array<juce::Rectangle<float>, 2> columns;
        juce::Rectangle<float> labels;

        float stackHeight() const noexcept { return (float) count * segment + (float) (count - 1) * gap; }
    };

    // The label strip is cut off first, so the segments are counted in the height that is left.
    // The minimum sizes keep LEDs visible at a small scale. The columns array has two entries, so
    // channels must be 1 or 2.
    LedGeometry ledGeometry (juce::Rectangle<float> area, int channels, bool labels, float s)
    {
        LedGeometry g;
        g.segment = juce::jmax (7.0f * s, 3.0f);
        g.gap = juce::jmax (3.0f * s, 1.5f);
        g.radius = juce::jmax (0.18f * g.segment, 1.0f);

        if (channels == 2 && labels)
            g.labels = area.removeFromBottom (juce::jmax (20.0f * s, 12.0f));

        const float separation = channels == 2 ? juce::jmax (6.0f * s, 2.0f) : 0.0f;
        const float columnWidth = juce::jmax (0.0f, (area.getWidth() - separation) / (float) channels);

        for (int c = 0; c < channels; ++c)
            g.columns[(size_t) c] = area.withX (area.getX() + (float) c * (columnWidth + separation)).withWidth (columnWidth);

        // The gap is added to the height because the top segment needs none above it: 100 px with
        // 7 px segments and 3 px gaps gives floor(103 / 10) = 10 segments, a stack of 97 px. At
        // least one segment remains even when the area is too short for it.
        g.count = juce::jmax (1, (int) std::floor ((area.getHeight() + g.gap) / (g.segment + g.gap)));
        return g;
    }
}

// The clamp also keeps channel numbers inside the two-element arrays. The rates are worked out
// from timerHz, which must stay declared before them in the class because members are initialised
// in declaration order. At 45 Hz the bar falls 0.8 dB and the peak 0.53 dB per tick, and the hold
// is 67.5 rounded up to 68 ticks.
LevelMeter::LevelMeter (int channelCount, LevelProvider levels, FlagProvider clip)
    : channels (juce::jlimit (1, 2, channelCount)),
      levelProvider (std::move (levels)),
      clipProvider (std::move (clip)),
      decayDbPerTick (36.0f / (float) timerHz),
      peakFallDbPerTick (24.0f / (float) timerHz),
      peakHoldTicks (juce::jmax (1, (int) std::lround ((double) timerHz * 1.5)))
{
    for (int c = 0; c < 2; ++c)
        rest (c);

    startTimerHz (timerHz);
}

LevelMeter::~LevelMeter()
{
    // Stopped before the members are destroyed, since a tick calls the provider functions they
    // hold.
    stopTimer();
}

// Puts one channel on the floor and forgets its drawn LED frame. The clip light is not touched, so
// a latched clip survives hiding the meter.
void LevelMeter::rest (int c) noexcept
{
    levelDb[c] = peakDb[c] = shownLevelDb[c] = shownPeakDb[c] = floorDb;
    holdTicks[c] = 0;
    // An empty frame has -1 lit segments, which skinFrame() never returns, so the next comparison
    // is sure to find a difference.
    ledCache[c] = {};
}

//==============================================================================
void LevelMeter::timerCallback()
{
    // 1. Hidden: rest, and say so once.
    if (getWidth() <= 0 || getHeight() <= 0 || ! isShowing())
    {
        // The parked flag makes this happen once per hiding. A meter that has not been visible yet
        // starts parked, so it reports nothing here.
        if (! parked)
        {
            for (int c = 0; c < 2; ++c)
                rest (c);

            limitLit = false;
            parked = true;
            lastReported = 0.0f;

            if (onLevelChanged)
                onLevelChanged (0.0f);
        }

        return;
    }

    // 2. The first visible tick drains what the providers gathered while the meter was hidden.
    if (parked)
    {
        parked = false;

        // The answers are thrown away on purpose: using them would show a clip or peak from the
        // hidden time as if it were new. Metering starts on the following tick.
        if (clipProvider)
            clipProvider();

        if (levelProvider)
            for (int c = 0; c < channels; ++c)
                levelProvider (c);

        return;
    }

    // Set for changes to the clip and limiter lights, because the chip and the frame around the
    // meter are not covered by barRepaintArea().
    bool fullRepaint = false;

    // 3. The clip indicator.
    if (clipProvider)
    {
        const bool clip = clipProvider();
        // With onClipReset set, the owner holds the clip state and the light follows it. Without
        // it the meter latches by itself: once lit, the light stays on until mouseDown() clears
        // it.
        const bool lit = (clipFollowsSource == 1 || onClipReset) ? clip : (clipLit || clip);

        if (lit != clipLit)
        {
            clipLit = lit;
            fullRepaint = true;
        }
    }

    // 4. The limiter indicator.
    if (limitProvider)
    {
        const bool limiting = limitProvider();

        if (limiting != limitLit)
        {
            limitLit = limiting;
            fullRepaint = true;
        }
    }

    // 5. The bars.
    bool barsDirty = false, ledsDirty = false, allIdle = true;

    for (int c = 0; c < channels; ++c)
    {
        const float level = levelProvider ? levelProvider (c) : 0.0f;

        // Written as a negated comparison so that a NaN reading counts as silence. The shown
        // values are tested too, so a channel is not skipped while the values last taken for
        // drawing are still above the floor.
        if (! (level > silenceLevel) && levelDb[c] <= floorDb && peakDb[c] <= floorDb
            && shownLevelDb[c] <= floorDb && shownPeakDb[c] <= floorDb)
        {
            holdTicks[c] = 0;
            continue;
        }

        allIdle = false;
        // Converts to dB, with the logarithm taken only of levels above silence. A level of 0.5
        // becomes about -6 dB, and levels below 0.001 end up on the -60 dB floor.
        const float m = level > silenceLevel ? juce::jmax (floorDb, 20.0f * std::log10 (level)) : floorDb;

        if (m > levelDb[c])
        {
            // At 45 Hz each tick closes 86 % of the distance. A jump from -60 to 0 dB passes -8.4,
            // -1.2 and -0.16, and the fourth tick comes within 0.08 dB and snaps to the target
            // instead of creeping towards it.
            levelDb[c] += (m - levelDb[c]) * (timerHz < 40 ? 1.0f : 0.86f);

            if (m - levelDb[c] < 0.08f)
                levelDb[c] = m;
        }
        else
        {
            levelDb[c] = juce::jmax (levelDb[c] - decayDbPerTick, floorDb);
        }

        // The peak takes the reading itself, not the smoothed bar, so it reaches a short peak at
        // once while the bar is still rising.
        if (m > peakDb[c])
        {
            peakDb[c] = m;
            holdTicks[c] = peakHoldTicks;
        }
        else if (holdTicks[c] > 0)
        {
            --holdTicks[c];
        }
        else
        {
            peakDb[c] = juce::jmax (peakDb[c] - peakFallDbPerTick, floorDb);
        }

        // LEDs move in whole segments and whole pixels, so the finished frame is compared rather
        // than the dB values; movement too small to alter the picture costs no repaint.
        if (ledStyle)
        {
            shownLevelDb[c] = levelDb[c];
            shownPeakDb[c] = peakDb[c];
            const auto frame = skinFrame (c);

            if (frame != ledCache[c])
            {
                ledCache[c] = frame;
                ledsDirty = true;
            }
        }
        else
        {
            // Crossing the floor limit counts as a change of its own. A peak going from -59.4 to
            // -59.6 dB moves less than the 0.3 dB threshold, yet its marker has to disappear
            // because paintBars() draws it only above -59.5.
            const bool crossesLevelFloor = (levelDb[c] > -59.95f) != (shownLevelDb[c] > -59.95f);
            const bool crossesPeakFloor = (peakDb[c] > -59.5f) != (shownPeakDb[c] > -59.5f);

            // Compared with the values last taken for drawing, not with the previous tick, so slow
            // drift adds up until it passes a threshold.
            if (crossesLevelFloor || crossesPeakFloor || std::abs (levelDb[c] - shownLevelDb[c]) > 0.16f
                || std::abs (peakDb[c] - shownPeakDb[c]) > 0.3f)
            {
                shownLevelDb[c] = levelDb[c];
                shownPeakDb[c] = peakDb[c];
                barsDirty = true;
            }
        }
    }

    // 6. Repaint what changed.
    if (fullRepaint || ledsDirty)
        repaint();
    else if (barsDirty)
        repaint (barRepaintArea());

    // 7. The level report.
    reportLevel (allIdle);
}

// Reports the louder channel's smoothed level as a fraction of the scale: with the top at 6 dB,
// -27 dB gives 33 / 66 = 0.5. lastReported starts at -1, so the first pass through here reports
// even silence.
void LevelMeter::reportLevel (bool allIdle)
{
    if (allIdle && lastReported == 0.0f)
        return;

    float overall = 0.0f;

    for (int c = 0; c < channels; ++c)
        overall = juce::jmax (overall, juce::jlimit (0.0f, 1.0f, (levelDb[c] - floorDb) / (topDb - floorDb)));

    // The second condition catches a small final drop that 0.04 would swallow, such as 0.05 to
    // 0.015.
    if (std::abs (overall - lastReported) > 0.04f || (overall < 0.02f && lastReported > 0.02f))
    {
        lastReported = overall;

        if (onLevelChanged)
            onLevelChanged (overall);
    }
}

void LevelMeter::resized()
{
    // Segment count and peak position depend on the size, so frames from the old size must not be
    // compared with new ones.
    for (auto& frame : ledCache)
        frame = {};
}

// A click anywhere on the meter counts, not just on the chip. The owner is told first; if
// clipProvider still returns true on the next tick, the light comes back on.
void LevelMeter::mouseDown (const juce::MouseEvent& e)
{
    if (! clipLit)
        return;

    if (onClipReset)
        onClipReset (e);

    clipLit = false;
    repaint();
}

//==============================================================================
juce::Colour LevelMeter::colourForDb (float dB)
{
    // From 0 dB up the colour is plain red, a deliberate step from the amber just below. The bands
    // under it share their end colours, so the colour runs on smoothly down to -60 dB, where it
    // stays at the darkest.
    if (dB >= 0.0f)
        return juce::Colour (clipRed);

    if (dB >= -6.0f)
        return blend (0xffef4055, 0xffffb020, (dB + 6.0f) / 6.0f);

    if (dB >= -12.0f)
        return blend (0xffb6263b, 0xffef4055, (dB + 12.0f) / 6.0f);

    if (dB >= -30.0f)
        return blend (0xff741829, 0xffb6263b, (dB + 30.0f) / 18.0f);

    return blend (0xff43101a, 0xff741829, (dB + 60.0f) / 30.0f);
}

// Linear in dB and clamped, so 0 dB sits at 60 / 66 = 0.91 of the height when topDb is 6. topDb
// must stay above floorDb, or the division fails.
float LevelMeter::scaleFraction (float dB) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, (dB - floorDb) / (topDb - floorDb));
}

// A segment lights once the level reaches its lower edge. With 10 segments of 7 px and 3 px gaps
// and a 66 dB span, the edges are 6.8 dB apart, so 0 dB lights nine. The 0.01 dB allowance absorbs
// rounding at an edge.
LevelMeter::LedFrame LevelMeter::skinFrame (int c) const
{
    const auto g = ledGeometry (getLocalBounds().toFloat(), channels, showChannelLabels, ledScale);
    const float stack = g.stackHeight();
    const float span = topDb - floorDb;
    LedFrame frame;
    frame.litSegments = 0;

    // A channel resting on the floor lights nothing: a lit segment would read as signal on a silent output.
    if (levelDb[c] > floorDb)
        for (int k = 0; k < g.count; ++k)
            if (levelDb[c] + 0.01f >= floorDb + span * ((float) k * (g.segment + g.gap) / stack))
                frame.litSegments = k + 1;

    if (peakDb[c] > -59.5f)
    {
        // Rounded to a whole pixel so a falling peak changes the frame only when the marker really
        // moves. peakY keeps its default -1 when there is no peak to draw.
        frame.peakY = std::round (g.columns[(size_t) c].getBottom() - scaleFraction (peakDb[c]) * stack);
        frame.peakRed = peakDb[c] >= -0.05f;
    }

    return frame;
}

// Cuts strips from the outside inwards and leaves the rest to the bars. A part that is off or does
// not fit stays an empty rectangle, which the paint code takes as "do not draw".
LevelMeter::BarLayout LevelMeter::barLayout() const
{
    BarLayout l;
    auto area = getLocalBounds().toFloat();

    if (clipProvider || limitProvider)
        l.indicator = area.removeFromTop (indicatorStripHeight);

    const bool wantReadout = showReadout && channels == 2;
    const bool wantLabels = showChannelLabels && channels == 2;
    float below = (wantReadout ? readoutStripHeight : 0.0f) + (wantLabels ? labelStripHeight : 0.0f);
    bool readout = wantReadout, labels = wantLabels;

    // The readout gives way before the labels. At 50 px with an indicator, 37 px remain; both
    // strips would leave 7 px for the bars, so the readout goes, and the labels can stay with 24
    // px.
    if (readout && area.getHeight() - below < minimumBarHeight)
    {
        readout = false;
        below -= readoutStripHeight;
    }

    if (labels && area.getHeight() - below < minimumBarHeight)
        labels = false;

    if (labels)
        l.labels = area.removeFromBottom (labelStripHeight);

    if (readout)
        l.readout = area.removeFromBottom (readoutStripHeight);

    if (showScale && getWidth() >= 34)
    {
        l.scale = area.removeFromRight (scaleColumnWidth);

        if (! l.labels.isEmpty())
            l.labels.removeFromRight (scaleColumnWidth);

        if (! l.readout.isEmpty())
            l.readout.removeFromRight (scaleColumnWidth);
    }

    l.bars = area;
    return l;
}

juce::Rectangle<int> LevelMeter::barRepaintArea() const
{
    auto area = getLocalBounds().reduced (1, 0);
    area.removeFromTop ((clipProvider || limitProvider) ? (getWidth() >= 31 ? 13 : 10) : 1);
    // The labels never change with the level and are left out, unless the readout is on: it sits
    // above them and changes with the peak, so the area then reaches almost to the bottom.
    area.removeFromBottom (channels == 2 && showChannelLabels && ! showReadout ? 13 : 1);
    return area;
}

//==============================================================================
void LevelMeter::paint (juce::Graphics& g)
{
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    if (ledStyle)
        paintLeds (g);
    else
        paintBars (g);
}

// One chip serves both lights, and a latched clip takes precedence over the limiter. Unlit, it
// carries the limiter's name if there is a limiter. Below 31 px it is colour alone, and a
// clip-only chip shortens its text below 50 px.
void LevelMeter::paintIndicatorChip (juce::Graphics& g, juce::Rectangle<float> strip)
{
    const bool latchedClip = clipLatches() && clipLit;
    const bool clipKind = clipLatches() && ! limitProvider;
    const bool lit = latchedClip || limitLit;
    const bool showsClip = clipKind || latchedClip;
    juce::String text;

    if (getWidth() >= 31)
        text = showsClip ? (clipKind && getWidth() < 50 ? "CL" : "CLIP") : "LIM";

    const auto chip = strip.reduced (2.0f, 2.0f);
    const float radius = 2.0f;

    if (lit)
    {
        const auto colour = juce::Colour (latchedClip ? clipRed : limitAmber);
        g.setColour (colour.withAlpha (0.38f));
        g.drawRoundedRectangle (chip.expanded (1.2f), radius + 1.2f, 1.3f);
        g.setColour (colour);
        g.fillRoundedRectangle (chip, radius);
        g.setColour (latchedClip ? juce::Colours::white : juce::Colour (0xff1a1207));
    }
    else
    {
        g.setColour (juce::Colour (clipKind ? 0xff3a2226 : 0xff2e2718));
        g.fillRoundedRectangle (chip, radius);
        g.setColour (juce::Colours::white.withAlpha (0.34f));
    }

    if (text.isNotEmpty())
    {
        g.setFont (juce::Font (7.5f, juce::Font::bold).withExtraKerningFactor (0.08f));
        g.drawText (text, chip, juce::Justification::centred, false);
    }
}

void LevelMeter::paintBars (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const auto layout = barLayout();

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff151014), bounds.getTopLeft(),
                                             juce::Colour (0xff050607), bounds.getBottomRight(), true));
    g.fillRoundedRectangle (bounds, 4.0f);

    if (clipLatches() && clipLit)
    {
        g.setColour (juce::Colour (clipRed).withAlpha (0.85f));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.5f);
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha (0.028f));
        g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 0.8f);
    }

    if (! layout.indicator.isEmpty())
        paintIndicatorChip (g, layout.indicator);

    const auto bars = layout.bars.reduced (2.0f, 2.0f);
    const float gap = 2.0f;
    const float trackWidth = juce::jmax (0.0f, (bars.getWidth() - gap * (float) (channels - 1)) / (float) channels);
    const float height = bars.getHeight();

    for (int c = 0; c < channels; ++c)
    {
        const auto track = bars.withX (bars.getX() + (float) c * (trackWidth + gap)).withWidth (trackWidth);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b0d12), track.getTopLeft(),
                                                 juce::Colour (0xff07080a), track.getBottomLeft(), false));
        g.fillRect (track);
        g.setColour (juce::Colours::white.withAlpha (0.03f));
        g.drawRect (track, 0.7f);

        const float litHeight = scaleFraction (shownLevelDb[c]) * height;

        // Reads the shown values, not the moving ones, so a repaint for another reason draws the
        // state the tick last settled on.
        if (shownLevelDb[c] > floorDb && litHeight > 0.0f)
        {
            g.setColour (colourForDb (shownLevelDb[c]));
            g.fillRect (track.withTop (track.getBottom() - litHeight));
        }

        g.setColour (juce::Colours::white.withAlpha (0.28f));

        // Drawn after the bar so the marks stay visible across its lit part.
        for (float tick : { -3.0f, -6.0f, -12.0f, -30.0f, -48.0f })
            g.fillRect (track.getX(), std::round (track.getBottom() - scaleFraction (tick) * height), track.getWidth(), 1.0f);

        if (shownPeakDb[c] > -59.5f)
        {
            const float y = track.getBottom() - scaleFraction (shownPeakDb[c]) * height;
            g.setColour (shownPeakDb[c] >= -0.05f ? juce::Colour (clipRed) : juce::Colour (0xffffd740).withAlpha (0.85f));
            // The marker is 2.2 px high and centred on the level; the clamp keeps it from sticking
            // out above the track at the top of the scale.
            g.fillRect (track.getX(), juce::jmax (track.getY(), y - 1.1f), track.getWidth(), 2.2f);
        }

        if (! layout.readout.isEmpty())
        {
            const auto cell = layout.readout.withX (track.getX()).withWidth (trackWidth).toNearestInt();
            const float peak = shownPeakDb[c];
            // The limit that hides the marker also replaces the number with a fixed text. Only the
            // plus sign is added by hand, as negative numbers bring their own sign.
            const auto text = peak <= -59.5f ? juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x88\x9e")
                                             : (peak >= 0.0f ? "+" : "") + juce::String (peak, 1);
            g.setColour (peak >= -0.05f ? juce::Colour (clipRed) : juce::Colours::white.withAlpha (0.72f));
            g.setFont (monospaced (9.0f));
            g.drawFittedText (text, cell, juce::Justification::centred, 1, 0.72f);
        }

        if (! layout.labels.isEmpty())
        {
            const auto cell = layout.labels.withX (track.getX()).withWidth (trackWidth);
            g.setColour (juce::Colours::white.withAlpha (0.45f));
            g.setFont (juce::Font (10.0f, juce::Font::bold));
            g.drawText (c == 0 ? "L" : "R", cell, juce::Justification::centred, false);
        }
    }

    if (! layout.scale.isEmpty())
    {
        g.setColour (juce::Colours::white.withAlpha (0.44f));
        g.setFont (monospaced (7.0f));

        for (float mark : { 0.0f, -6.0f, -12.0f, -24.0f, -40.0f })
        {
            // Uses the same bottom and height as the tracks so the numbers line up with the bars;
            // the 8 px text box is centred on the mark.
            const float y = bars.getBottom() - scaleFraction (mark) * height;
            g.drawText (juce::String ((int) mark), layout.scale.withY (y - 4.0f).withHeight (8.0f),
                        juce::Justification::centred, false);
        }
    }
}

void LevelMeter::paintLeds (juce::Graphics& g)
{
    const auto geometry = ledGeometry (getLocalBounds().toFloat(), channels, showChannelLabels, ledScale);
    const float stack = geometry.stackHeight();

    for (int c = 0; c < channels; ++c)
    {
        const auto column = geometry.columns[(size_t) c];
        const auto frame = skinFrame (c);

        for (int k = 0; k < geometry.count; ++k)
        {
            const float bottom = column.getBottom() - (float) k * (geometry.segment + geometry.gap);
            const auto segment = juce::Rectangle<float> (column.getX(), bottom - geometry.segment, column.getWidth(), geometry.segment);
            // The colour depends on where the segment's centre sits in the stack, not on dB, so
            // changing topDb does not move the zones. With 10 segments, 0 to 5 are green, 6 and 7
            // amber (0.65 and 0.76), 8 and 9 red.
            const float p = ((float) k * (geometry.segment + geometry.gap) + geometry.segment * 0.5f) / stack;
            const auto colour = juce::Colour (p >= 0.82f ? 0xfff2495c : p >= 0.6f ? 0xfff4b73b : 0xff2fcb74);
            g.setColour (k < frame.litSegments ? colour : colour.withAlpha (0.12f));
            g.fillRoundedRectangle (segment, geometry.radius);
        }

        if (frame.peakY >= 0.0f)
        {
            g.setColour (frame.peakRed ? juce::Colour (0xfff2495c) : juce::Colours::white.withAlpha (0.85f));
            g.fillRect (column.getX(), frame.peakY - 1.0f, column.getWidth(), 2.0f);
        }

        if (channels == 2 && showChannelLabels)
        {
            g.setColour (juce::Colour (0xffa3a1ad));
            g.setFont (juce::Font (juce::jmax (14.0f * ledScale, 9.0f), juce::Font::bold));
            g.drawText (c == 0 ? "L" : "R", geometry.labels.withX (column.getX()).withWidth (column.getWidth()),
                        juce::Justification::centred, false);
        }
    }

    // This style draws no indicator chip, so a latched clip is shown as a red frame.
    if (clipLatches() && clipLit)
    {
        g.setColour (juce::Colour (clipRed).withAlpha (0.9f));
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.75f), 3.0f, 1.5f);
    }
}

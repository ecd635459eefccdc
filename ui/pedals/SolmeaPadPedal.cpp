/*
 * Places the parts of the pad pedal and turns mouse actions into key and knob changes. The layout
 * is computed afresh from the bounds for each use, and partAt maps a point in it to a part number
 * on which the mouse handlers branch. A user change is written to the shown state first and then
 * reported to the owner. The timer copies the owner's state back, but only while no part is
 * pressed, so pressedPart must be set on mouse down and cleared on mouse up.
 */
#include "ui/pedals/SolmeaPadPedal.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** White keys in order (C D E F G A B) and the black keys with the white key they follow. */
    constexpr int padWhiteKeys[7] = { 0, 2, 4, 5, 7, 9, 11 };
    constexpr int padBlackKeys[5] = { 1, 3, 6, 8, 10 };
    // Each number counts the white keys to the left of the boundary on which the black key sits:
    // C# follows one white key, F# follows four.
    constexpr int padBlackAfterWhite[5] = { 1, 2, 4, 5, 6 };

    // Hands out at most what is left and lowers the remainder, so a pedal that is too small gives
    // its later parts zero height instead of overlapping them.
    float padTake (float size, float& free)
    {
        const float taken = std::max (0.0f, std::min (size, free));
        free -= taken;
        return taken;
    }

    juce::Rectangle<float> padSquareAround (juce::Point<float> centre, float side)
    {
        return { centre.x - side * 0.5f, centre.y - side * 0.5f, side, side };
    }

    void padPlaceKnobs (SolmeaPadPedal::Layout& l, float x, float top, float width, float rowHeight, float labelHeight)
    {
        const float column = width / 2.0f;
        // The diameter is limited by the row, less the label and 2 px, and by half a column: a
        // width of 200, a row of 60 and a label of 11 give min (47, 50) = 47.
        const float d = std::max (0.0f, std::min (rowHeight - labelHeight - 2.0f, 0.5f * column));

        for (int k = 0; k < 2; ++k)
        {
            const float centre = x + column * ((float) k + 0.5f);
            l.knobs[(size_t) k] = { centre - 0.5f * d, top, d, d };
            l.knobLabels[(size_t) k] = { x + column * (float) k, top + d + 1.0f, column, labelHeight };
        }
    }

    void padPlaceFootswitch (SolmeaPadPedal::Layout& l, juce::Rectangle<float> switchArea, float widthLimit)
    {
        const float s = std::max (0.0f, std::min (0.5f * switchArea.getHeight(), 0.3f * widthLimit));
        // The switch sits slightly below the centre because the LED goes above it, leaving a gap
        // of 0.9 LED sides between the two.
        l.footswitch = padSquareAround ({ switchArea.getCentreX(), switchArea.getCentreY() + 0.08f * s }, s);
        const float side = 0.2f * s;
        l.led = padSquareAround ({ l.footswitch.getCentreX(), l.footswitch.getY() - 1.4f * side }, side);
    }

    // Uses the horizontal movement only when there is no vertical one, and undoes a reversed
    // scrolling direction so that the knobs turn the same way in both settings.
    float padWheelDelta (const juce::MouseWheelDetails& wheel)
    {
        const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
        return wheel.isReversed ? -delta : delta;
    }
}

//======================================================================================================================
SolmeaPadPedal::SolmeaPadPedal()
{
    setInterceptsMouseClicks (true, false);
    startTimerHz (20);
}

SolmeaPadPedal::~SolmeaPadPedal()
{
    stopTimer();
}

const char* SolmeaPadPedal::keyName (int key)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return key >= 0 && key < numKeys ? names[key] : "";
}

juce::String SolmeaPadPedal::knobText (int knob, float value)
{
    const double v = value;

    if (knob == volumeKnob)
        return juce::String (std::lround (150.0 * v)) + " %";

    if (v >= 0.999)
        return "aberto";

    // The scale is exponential, so equal turns give equal frequency ratios: 0 is 120 Hz and 0.5 is
    // about 1518 Hz, shown as "1,5 kHz".
    const double hz = 120.0 * std::pow (160.0, v);

    if (hz >= 1000.0)
    {
        // Rounding to whole tenths before splitting carries correctly: 1960 Hz becomes 20 tenths
        // and reads "2,0", not "1,10".
        const long long tenths = std::llround (hz / 100.0);
        return juce::String (tenths / 10) + "," + juce::String (tenths % 10) + " kHz";
    }

    return juce::String (std::lround (hz)) + " Hz";
}

//======================================================================================================================
SolmeaPadPedal::Layout SolmeaPadPedal::computeLayout() const
{
    Layout l;
    l.body = SolmeaReverbPedal::bodyOf (getLocalBounds().toFloat());
    const float W = l.body.getWidth(), H = l.body.getHeight();
    l.wide = W > 1.6f * H;

    if (! l.wide)
    {
        l.scale = W;
        l.statusStrip = { l.body.getX() + 0.16f * W, l.body.getY() + 0.045f * W, 0.68f * W, 0.028f * W };

        const float p = 0.07f * W;
        const float left = l.body.getX() + p, W1 = W - 2.0f * p;
        float y = l.body.getY() + p;
        float free = std::max (0.0f, H - 2.0f * p);

        // Cuts the next strip from the top and moves y on, so the order of the calls is the order
        // on the pedal. Calls whose result is dropped are gaps.
        const auto block = [&] (float size)
        {
            const float h = padTake (size, free);
            const juce::Rectangle<float> r (left, y, W1, h);
            y += h;
            return r;
        };

        block (0.035f * W);
        l.display = block (0.24f * W);
        block (0.045f * W);
        l.keysArea = block (0.28f * W);
        block (0.05f * W);
        const auto knobRow = block (0.25f * W);
        padPlaceKnobs (l, left, knobRow.getY(), W1, knobRow.getHeight(), std::max (8.0f, 0.055f * W));

        // The brand is fixed to the bottom and the footswitch gets the space between. For a body
        // of 200 by 320, 112 px remain here: 12 for the brand and 100 for the switch area, which
        // makes a switch of 50.
        const float brandHeight = std::min (0.06f * W, free);
        l.brand = { left, y + free - brandHeight, W1, brandHeight };
        padPlaceFootswitch (l, { left, y, W1, free - brandHeight }, W1);
    }
    else
    {
        // Stands in for the width of the tall form, so label sizes and the knob drag distance
        // follow the height when the pedal is wide.
        l.scale = 1.25f * H;
        l.statusStrip = { l.body.getX() + 0.1f * W, l.body.getY() + 0.045f * H, 0.8f * W, 0.045f * H };

        const float g = 0.08f * H;
        const float innerX = l.body.getX() + g, Wi = W - 2.0f * g;
        const float top = l.body.getY() + g + 0.05f * H;
        const float F = std::max (0.0f, H - 2.0f * g - 0.05f * H);

        // Left column: display, a gap, the keys, the brand.
        const float L = 0.46f * Wi;
        float free = F, y = top;
        const float displayHeight = padTake (0.5f * F, free);
        l.display = { innerX, y, L, displayHeight };
        y += displayHeight;
        y += padTake (0.6f * g, free);
        const float keysHeight = padTake (0.78f * free, free);
        l.keysArea = { innerX, y, L, keysHeight };
        y += keysHeight;
        l.brand = { innerX, y, L, free };

        // Right column: knobs over the footswitch.
        const float rightX = innerX + L + g, Rw = Wi - L - g;
        const float rowHeight = 0.52f * F;
        padPlaceKnobs (l, rightX, top, Rw, rowHeight, std::max (8.0f, 0.055f * l.scale));
        padPlaceFootswitch (l, { rightX, top + rowHeight, Rw, F - rowHeight }, Rw);
    }

    const float ww = l.keysArea.getWidth() / 7.0f, kh = l.keysArea.getHeight();

    for (int i = 0; i < 7; ++i)
        l.keys[(size_t) padWhiteKeys[i]] = { l.keysArea.getX() + ww * (float) i, l.keysArea.getY(), ww, kh };

    for (int i = 0; i < 5; ++i)
    {
        const float boundary = l.keysArea.getX() + ww * (float) padBlackAfterWhite[i];
        // A black key is 62 % of a white one in width, centred on the boundary, and 60 % in
        // height.
        l.keys[(size_t) padBlackKeys[i]] = { boundary - 0.31f * ww, l.keysArea.getY(), 0.62f * ww, 0.6f * kh };
    }

    return l;
}

int SolmeaPadPedal::partAt (const Layout& l, juce::Point<float> p) const
{
    if (! l.body.contains (p))
        return partNothing;

    // Knobs are tested before the keys, with a margin of 12 % around them. The returned number
    // relies on partCutoff directly following partVolume.
    for (int k = 0; k < 2; ++k)
    {
        const auto knob = l.knobs[(size_t) k];

        if (! knob.isEmpty() && knob.expanded (0.12f * knob.getWidth()).contains (p))
            return partVolume + k;
    }

    // Black keys first: they lie over the white ones.
    for (int key : padBlackKeys)
        if (l.keys[(size_t) key].contains (p))
            return partFirstKey + key;

    for (int key : padWhiteKeys)
        if (l.keys[(size_t) key].contains (p))
            return partFirstKey + key;

    if (! l.footswitch.isEmpty() && l.footswitch.expanded (0.15f * l.footswitch.getWidth()).contains (p))
        return partFootswitch;

    if (l.display.contains (p))
        return partDisplay;

    return partBody;
}

bool SolmeaPadPedal::hitTest (int x, int y)
{
    // Points outside the drawn body do not belong to the pedal, so clicks there reach whatever
    // lies behind it.
    return computeLayout().body.contains ((float) x, (float) y);
}

//======================================================================================================================
void SolmeaPadPedal::showKnob (int knob)
{
    shownKnob = knob;
    shownUntil = (clock ? clock() : juce::Time::getMillisecondCounter()) + (juce::uint32) knobShowMs;
}

void SolmeaPadPedal::setKnobValue (int knob, float value)
{
    // Drags and wheel steps may overshoot, so the range is enforced here. A value that is not
    // finite is replaced by the current one.
    value = juce::jlimit (0.0f, 1.0f, std::isfinite (value) ? value : knobValue (knob));
    (knob == volumeKnob ? shown.volume : shown.cutoff) = value;
    showKnob (knob);

    if (onKnobChanged)
        onKnobChanged (knob, value);

    repaint();
}

void SolmeaPadPedal::changeKey (int key)
{
    // Does not repaint by itself; both mouse handlers that call it do so at their end.
    shown.key = juce::jlimit (-1, numKeys - 1, key);

    if (onKeyChanged)
        onKeyChanged (shown.key);
}

void SolmeaPadPedal::mouseDown (const juce::MouseEvent& e)
{
    pressedPart = partAt (computeLayout(), e.position);
    boundsAtPress = getBounds();
    moved = false;

    if (pressedPart == partVolume || pressedPart == partCutoff)
    {
        const int knob = pressedPart - partVolume;
        knobValueAtPress = knobValue (knob);
        showKnob (knob);
    }
    else if (pressedPart >= partFirstKey && pressedPart < partFirstKey + numKeys)
    {
        if (shown.installed)
        {
            const int key = pressedPart - partFirstKey;
            // Pressing the key that is already sounding stops the pad.
            changeKey (key == shown.key ? -1 : key);
        }
        else if (onNotInstalled)
        {
            onNotInstalled();
        }
    }
    else if (pressedPart == partDisplay && ! shown.installed && onNotInstalled)
    {
        onNotInstalled();
    }

    repaint();
}

void SolmeaPadPedal::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedPart == partVolume || pressedPart == partCutoff)
    {
        // Movement is measured from the press and added to the value held then, so nothing
        // accumulates between events. At a scale of 200 the full range takes 180 px upwards, or
        // 720 with shift.
        const float sensitivity = std::max (0.9f * computeLayout().scale, 80.0f);
        const float fine = e.mods.isShiftDown() ? 0.25f : 1.0f;
        const float dragged = e.position.y - e.mouseDownPosition.y;
        setKnobValue (pressedPart - partVolume, knobValueAtPress + (-dragged / sensitivity) * fine);
    }
    else if (pressedPart == partBody && movable)
    {
        SolmeaReverbPedal::dragInsideParent (*this, boundsAtPress, e.getOffsetFromDragStart(), dragLimit);
        moved = true;
    }
}

void SolmeaPadPedal::mouseUp (const juce::MouseEvent& e)
{
    // The footswitch acts on release, and only if the pointer is still on it, so sliding off
    // cancels the press.
    if (pressedPart == partFootswitch && partAt (computeLayout(), e.position) == partFootswitch)
    {
        if (shown.installed)
            changeKey (shown.key < 0 ? shown.footswitchKey : -1);
        else if (onNotInstalled)
            onNotInstalled();
    }

    if (moved && onMoved)
        onMoved (getBounds());

    moved = false;
    pressedPart = partNothing;
    repaint();
}

void SolmeaPadPedal::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int part = partAt (computeLayout(), e.position);

    // The reset values equal the defaults in State: 0.6, which reads 90 %, and a fully open
    // filter.
    if (part == partVolume)
        setKnobValue (volumeKnob, 0.6f);
    else if (part == partCutoff)
        setKnobValue (cutoffKnob, 1.0f);
}

void SolmeaPadPedal::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int part = partAt (computeLayout(), e.position);

    if (part == partVolume || part == partCutoff)
    {
        const int knob = part - partVolume;
        setKnobValue (knob, knobValue (knob) + 0.12f * padWheelDelta (wheel));
    }
}

//======================================================================================================================
void SolmeaPadPedal::timerCallback()
{
    // Pulling during a press could overwrite the value being dragged with an older one from the
    // owner.
    if (getState && pressedPart == partNothing)
    {
        const State next = getState();

        // The fields are compared one by one, so a new field in State has to be added here, or its
        // change alone will never be shown.
        if (next.key != shown.key || next.footswitchKey != shown.footswitchKey || next.installed != shown.installed
            || next.volume != shown.volume || next.cutoff != shown.cutoff)
        {
            shown = next;
            repaint();
        }
    }

    if (shownKnob >= 0 && pressedPart == partNothing)
    {
        const auto now = clock ? clock() : juce::Time::getMillisecondCounter();

        // The signed difference survives the wrap of the counter: with a deadline of 5 just after
        // the wrap and now at 0xfffffff0 it is -21, so the knob text stays.
        if ((juce::int32) (now - shownUntil) >= 0)
        {
            shownKnob = -1;
            repaint();
        }
    }
}

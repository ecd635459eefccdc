/*
 * Lays out the reverb pedal and turns mouse input, menu answers and timer ticks into changes of
 * one shown state. Layouts are recomputed from the current size whenever they are needed, and
 * partAt translates a point into a part number, so the hit areas follow every resize. mouseDown
 * records the pressed part, mouseDrag and mouseUp act on that record, and mouseUp clears it; until
 * then the timer neither replaces the shown state nor hides the knob readout. Knob changes meet in
 * setKnob and machine changes in selectMachine, and both update the shown state before they call
 * the owner.
 */
#include "ui/pedals/SolmeaReverbPedal.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** `value` with `places` decimals and a decimal comma, halves rounded away from zero. */
    juce::String reverbDecimalComma (double value, int places)
    {
        const double factor = std::pow (10.0, places);
        // The number is handled as a scaled integer: 1.04 with two places becomes 104, then whole
        // 1 and fraction 4.
        const long long scaled = std::llround (std::abs (value) * factor);
        const long long whole = scaled / (long long) factor;
        juce::String fraction (scaled % (long long) factor);

        // The remainder has lost its leading zeros, so 4 has to become 04; otherwise 1.04 would
        // read 1,4.
        while (fraction.length() < places)
            fraction = "0" + fraction;

        // The sign depends on the rounded number too, so -0.001 with two places reads 0,00 and not
        // -0,00.
        return juce::String (value < 0.0 && scaled != 0 ? "-" : "") + juce::String (whole)
               + (places > 0 ? "," + fraction : juce::String());
    }

    juce::Rectangle<float> reverbSquareAround (juce::Point<float> centre, float side)
    {
        return { centre.x - side * 0.5f, centre.y - side * 0.5f, side, side };
    }

    /** Takes min(size, free) off the free height and returns what it took. */
    float reverbTake (float size, float& free)
    {
        // A request larger than the rest gets only the rest: 30 out of 20 takes 20 and leaves 0,
        // and later requests then get 0. A negative size takes nothing.
        const float taken = std::max (0.0f, std::min (size, free));
        free -= taken;
        return taken;
    }

    /** The knob row: `count` columns over (x, top, width), knob diameter min(row − label − 2, share · column). */
    template <size_t N>
    void reverbPlaceKnobs (std::array<juce::Rectangle<float>, N>& knobs, std::array<juce::Rectangle<float>, N>& labels,
                           float x, float top, float width, float rowHeight, float labelHeight, float share,
                           bool labelFullColumn)
    {
        const float column = width / (float) N;
        // The 2 covers the 1 pixel gap above the label and 1 pixel below it. Five columns over 300
        // are 60 wide each, so with a row of 75 and labels of 16 the diameter is min(57, 49.2) =
        // 49.2.
        const float diameter = std::max (0.0f, std::min (rowHeight - labelHeight - 2.0f, share * column));

        for (size_t k = 0; k < N; ++k)
        {
            const float centre = x + column * ((float) k + 0.5f);
            knobs[k] = { centre - diameter * 0.5f, top, diameter, diameter };
            labels[k] = labelFullColumn ? juce::Rectangle<float> (x + column * (float) k, top + diameter + 1.0f, column, labelHeight)
                                        : juce::Rectangle<float> (centre - 0.45f * column, top + diameter + 1.0f, 0.9f * column, labelHeight);
        }
    }

    juce::Rectangle<float> reverbGrown (juce::Rectangle<float> r, float share)
    {
        return r.expanded (share * r.getWidth());
    }

    float reverbWheelDelta (const juce::MouseWheelDetails& wheel)
    {
        // Sideways movement counts only when there is no vertical movement at all.
        const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
        return wheel.isReversed ? -delta : delta;
    }
}

//======================================================================================================================
SolmeaReverbPedal::SolmeaReverbPedal()
{
    // The pedal takes the clicks itself and lets none through to child components.
    setInterceptsMouseClicks (true, false);
    // One tick every 50 ms, so the knob readout can outlast its time by about one tick.
    startTimerHz (20);
}

SolmeaReverbPedal::~SolmeaReverbPedal()
{
    stopTimer();
}

const char* SolmeaReverbPedal::machineName (int machine)
{
    static const char* const names[] = { "BLOOM", "CLOUD", "CHORALE", "SHIMMER", "MAGNETO", "NONLINEAR",
                                         "REFLECTIONS", "ROOM", "HALL", "PLATE", "SPRING", "SWELL" };
    // An unknown number gives an empty string rather than a null pointer, so the result can go
    // straight into a juce::String.
    return machine >= 0 && machine < numMachines ? names[machine] : "";
}

const char* SolmeaReverbPedal::knobFullName (int knob)
{
    static const char* const names[] = { "DECAY", "PRE-DELAY", "MIX", "TONE", "MOD" };
    return knob >= 0 && knob < numKnobs ? names[knob] : "";
}

const char* SolmeaReverbPedal::knobLabel (int knob)
{
    static const char* const names[] = { "DECAY", "PRE-DLY", "MIX", "TONE", "MOD" };
    return knob >= 0 && knob < numKnobs ? names[knob] : "";
}

juce::String SolmeaReverbPedal::nativeKnobText (int knob, float value)
{
    const double v = value;
    const auto asMachine = juce::String::fromUTF8 ("como a m\xc3\xa1quina");
    const auto times = juce::String::fromUTF8 ("\xc3\x97");

    switch (knob)
    {
        case decay:
            // The exact comparison works because setKnob snaps values near the centre to precisely
            // 0.5. Otherwise the factor doubles with every quarter turn of the range: 0 gives
            // 0,25, 0.75 gives 2,00 and 1 gives 4,00.
            return v == 0.5 ? asMachine : times + reverbDecimalComma (std::pow (2.0, 4.0 * (v - 0.5)), 2);

        case preDelay:
            // The two halves use different units: above the centre milliseconds are added, up to
            // +140 ms at 1, and below it the text is a percentage cut, so 0.25 reads as minus 50 %
            // and 0 as minus 100 %.
            if (v == 0.5)
                return asMachine;

            if (v > 0.5)
                return "+" + juce::String (std::lround (280.0 * (v - 0.5))) + " ms";

            return juce::String::fromUTF8 ("\xe2\x88\x92") + juce::String (std::lround (100.0 * (1.0 - 2.0 * v))) + " %";

        case mix:
            return juce::String (std::lround (100.0 * v)) + " %";

        case tone:
            if (v == 0.5)
                return "neutro";

            // Each side runs up to 10: 0.75 reads "aberto 5" and 0 reads "escuro 10".
            return v > 0.5 ? "aberto " + juce::String (std::lround (20.0 * (v - 0.5)))
                           : "escuro " + juce::String (std::lround (20.0 * (0.5 - v)));

        case mod:
            return v == 0.5 ? asMachine : times + reverbDecimalComma (2.0 * v, 1);

        default:
            return {};
    }
}

//======================================================================================================================
juce::Rectangle<float> SolmeaReverbPedal::bodyOf (juce::Rectangle<float> b)
{
    // Leaves 4 pixels at the left and top, 10 at the right and 14 at the bottom. Bounds of 200 x
    // 300 give a body of 186 x 282, and tiny bounds give an empty one instead of a negative size.
    return { b.getX() + 4.0f, b.getY() + 4.0f, std::max (b.getWidth() - 14.0f, 0.0f), std::max (b.getHeight() - 18.0f, 0.0f) };
}

SolmeaReverbPedal::Layout SolmeaReverbPedal::computeLayout() const
{
    Layout l;
    l.body = bodyOf (getLocalBounds().toFloat());
    const float W = l.body.getWidth(), H = l.body.getHeight();
    // Multiplying instead of dividing W by H keeps a body of zero height from causing a division
    // by zero.
    l.wide = W > 1.6f * H;

    if (! l.wide)
    {
        l.scale = W;
        const float p = 0.07f * W;
        const float left = l.body.getX() + p, W1 = W - 2.0f * p;
        float y = l.body.getY() + p;
        float free = std::max (0.0f, H - 2.0f * p);

        // Each call cuts the next slice from the top, so the order of the calls is the order on
        // screen, and calls with an unused result are gaps. When the height runs out, the lowest
        // blocks collapse first. With W = 200 and H = 400, free starts at 372 and the five calls
        // leave 180.
        const auto block = [&] (float size)
        {
            const float h = reverbTake (size, free);
            const juce::Rectangle<float> r (left, y, W1, h);
            y += h;
            return r;
        };

        l.display = block (0.22f * W);
        block (0.04f * W);
        l.machineArea = block (0.4f * W);
        block (0.05f * W);
        const auto knobRow = block (0.25f * W);

        const float lh = std::max (8.0f, 0.055f * W);
        reverbPlaceKnobs (l.knobs, l.knobLabels, left, knobRow.getY(), W1, knobRow.getHeight(), lh, 0.82f, false);

        // The brand line sits at the very bottom of what is left and the switches share the space
        // above it. In the same example that is 12 for the brand and 168 for the switches.
        const float brandHeight = std::min (0.06f * W, free);
        l.brand = { left, y + free - brandHeight, W1, brandHeight };
        const juce::Rectangle<float> switchArea (left, y, W1, free - brandHeight);

        // Height or width may be the limit: min(0.48 * 168, 0.22 * 172) is 37.84, so here the
        // width decides.
        const float s = std::max (0.0f, std::min (0.48f * switchArea.getHeight(), 0.22f * W1));
        const float cy = switchArea.getCentreY() + 0.05f * s;

        for (int i = 0; i < 2; ++i)
        {
            l.switches[(size_t) i] = reverbSquareAround ({ left + (i == 0 ? 0.26f : 0.74f) * W1, cy }, s);
            const float side = 0.16f * s;
            // The LED's centre lies 1.6 LED sides above the switch, which leaves 1.1 sides of
            // clear space between them.
            l.leds[(size_t) i] = reverbSquareAround ({ l.switches[(size_t) i].getCentreX(),
                                                       l.switches[(size_t) i].getY() - 1.6f * side }, side);
        }

        const float cellW = l.machineArea.getWidth() / 2.0f, cellH = l.machineArea.getHeight() / 6.0f;

        // Machines run down the first column and then the second, so machine 7 lands in column 1,
        // row 1. The 2 and 6 fit exactly twelve machines.
        for (int m = 0; m < numMachines; ++m)
            l.machineButtons[(size_t) m] = { l.machineArea.getX() + cellW * (float) (m / 6),
                                             l.machineArea.getY() + cellH * (float) (m % 6), cellW, cellH };
    }
    else
    {
        l.scale = 1.25f * H;
        const float g = 0.08f * H;
        const float innerX = l.body.getX() + g, innerY = l.body.getY() + g;
        const float Wi = W - 2.0f * g, Hi = std::max (0.0f, H - 2.0f * g);

        // Left column: display, a gap, the selector strip, the brand.
        const float L = 0.46f * Wi;
        float free = Hi;
        float y = innerY;
        // The left column is cut from the top in the same way, and the brand gets the remainder.
        // With H = 200 the inner height is 168: display 97.44, gap 9.6, strip 34, brand 26.96.
        const float displayHeight = reverbTake (0.58f * Hi, free);
        l.display = { innerX, y, L, displayHeight };
        y += displayHeight;
        y += reverbTake (0.6f * g, free);
        const float stripHeight = reverbTake (0.17f * H, free);
        const juce::Rectangle<float> strip (innerX, y, L, stripHeight);
        y += stripHeight;
        l.brand = { innerX, y, L, free };

        // Capped at half the column so that the two arrows cannot overlap; in that case the
        // machine segments between them shrink to zero width.
        const float arrowWidth = std::min (1.2f * stripHeight, L * 0.5f);
        l.previousButton = strip.withWidth (arrowWidth);
        l.nextButton = strip.withTrimmedLeft (L - arrowWidth);
        const float segment = std::max (0.0f, L - 2.0f * arrowWidth) / (float) numMachines;

        for (int m = 0; m < numMachines; ++m)
            l.machineButtons[(size_t) m] = { strip.getX() + arrowWidth + segment * (float) m, strip.getY(), segment, stripHeight };

        // Right column: the knob row over the switch area.
        const float rightX = innerX + L + g, Rw = Wi - L - g;
        const float rowHeight = 0.5f * Hi;
        const float lh = std::max (8.0f, 0.055f * l.scale);
        reverbPlaceKnobs (l.knobs, l.knobLabels, rightX, innerY, Rw, rowHeight, lh, 0.82f, false);

        const juce::Rectangle<float> switchArea (rightX, innerY + rowHeight, Rw, 0.5f * Hi);
        const float s = std::max (0.0f, std::min (0.48f * switchArea.getHeight(), 0.22f * Rw));
        const float cy = switchArea.getCentreY() + 0.05f * s;

        for (int i = 0; i < 2; ++i)
        {
            l.switches[(size_t) i] = reverbSquareAround ({ rightX + (i == 0 ? 0.26f : 0.74f) * Rw, cy }, s);
            const float side = 0.16f * s;
            l.leds[(size_t) i] = reverbSquareAround ({ l.switches[(size_t) i].getCentreX(),
                                                       l.switches[(size_t) i].getY() - 1.6f * side }, side);
        }
    }

    return l;
}

// The order of the tests decides who wins where areas overlap, since knobs and switches are tested
// with a margin around them. Whatever no test claims is partBody, the only part that moves the
// pedal when dragged.
int SolmeaReverbPedal::partAt (const Layout& l, juce::Point<float> p) const
{
    if (! l.body.contains (p))
        return partNothing;

    // The margin is 12 % of the width on each side, so a knob 40 wide answers over a square of
    // 49.6. Being tested first, it wins over a machine button or the display beside it.
    for (int k = 0; k < numKnobs; ++k)
        if (reverbGrown (l.knobs[(size_t) k], 0.12f).contains (p))
            return partFirstKnob + k;

    for (int m = 0; m < numMachines; ++m)
        if (l.machineButtons[(size_t) m].contains (p))
            return partFirstMachine + m;

    if (l.wide)
    {
        if (l.previousButton.contains (p))
            return partPrevious;

        if (l.nextButton.contains (p))
            return partNext;
    }

    for (int i = 0; i < 2; ++i)
        if (! l.switches[(size_t) i].isEmpty() && reverbGrown (l.switches[(size_t) i], 0.15f).contains (p))
            return i == 0 ? partOn : partHold;

    if (l.display.contains (p))
        return partDisplay;

    return partBody;
}

bool SolmeaReverbPedal::hitTest (int x, int y)
{
    // Points in the shadow margin do not belong to the pedal, so clicks there reach whatever lies
    // behind it.
    return computeLayout().body.contains ((float) x, (float) y);
}

//======================================================================================================================
void SolmeaReverbPedal::showKnob (int knob)
{
    shownKnob = knob;
    shownUntil = (clock ? clock() : juce::Time::getMillisecondCounter()) + (juce::uint32) knobShowMs;
}

void SolmeaReverbPedal::setKnob (int knob, float value)
{
    if (knob < 0 || knob >= numKnobs)
        return;

    // The finite check has to come before the clamp, because NaN fails every comparison and would
    // pass through it. An infinite value also becomes 0.5 and not an end of the range.
    value = juce::jlimit (0.0f, 1.0f, std::isfinite (value) ? value : 0.5f);

    // Values within 0.012 of the centre become exactly 0.5, as nativeKnobText expects: 0.51 snaps
    // and 0.52 stays. The text and the owner's call below use the snapped value.
    if (knob != mix && std::abs (value - 0.5f) <= 0.012f)
        value = 0.5f;

    shown.knobs[(size_t) knob] = value;

    // An external reverb names its own values: its text arrives with the next snapshot.
    if (shown.pluginName.isEmpty())
        shown.knobTexts[(size_t) knob] = nativeKnobText (knob, value);

    showKnob (knob);

    if (onKnobChanged)
        onKnobChanged (knob, value);

    repaint();
}

void SolmeaReverbPedal::selectMachine (int machine)
{
    // The second modulo brings negative numbers into range: -1 stays -1 after the first, becomes
    // 11 after the addition and remains 11. 12 becomes 0.
    shown.machine = ((machine % numMachines) + numMachines) % numMachines;

    if (onMachineChanged)
        onMachineChanged (shown.machine);

    repaint();
}

void SolmeaReverbPedal::mouseDown (const juce::MouseEvent& e)
{
    const auto layout = computeLayout();
    pressedPart = partAt (layout, e.position);
    boundsAtPress = getBounds();
    moved = false;

    if (pressedPart >= partFirstKnob && pressedPart < partFirstKnob + numKnobs)
    {
        const int knob = pressedPart - partFirstKnob;
        // Kept so that mouseDrag can work out each value from the press instead of adding up small
        // steps.
        knobValueAtPress = shown.knobs[(size_t) knob];
        showKnob (knob);
    }
    else if (pressedPart >= partFirstMachine && pressedPart < partFirstMachine + numMachines)
    {
        // Machines change on the press, while the footswitches wait for the release in mouseUp.
        selectMachine (pressedPart - partFirstMachine);
    }
    else if (pressedPart == partPrevious)
    {
        // Adding 11 is one step back modulo 12 without going below zero: 0 leads to 11.
        selectMachine ((shown.machine + 11) % numMachines);
    }
    else if (pressedPart == partNext)
    {
        selectMachine ((shown.machine + 1) % numMachines);
    }
    else if (pressedPart == partDisplay)
    {
        showMachineMenu();
    }

    repaint();
}

void SolmeaReverbPedal::dragInsideParent (juce::Component& pedal, juce::Rectangle<int> start, juce::Point<int> offset,
                                          juce::Rectangle<int> limit)
{
    auto bounds = start + offset;

    // With neither a limit nor a parent, the limit stays empty and the pedal moves freely.
    if (limit.isEmpty())
        if (auto* parent = pedal.getParentComponent())
            limit = parent->getLocalBounds();

    if (! limit.isEmpty())
    {
        // The size has to be settled first, because the position range is computed from it; a
        // pedal larger than the limit would turn that range upside down. In a limit from 0 to 500,
        // a pedal 200 wide keeps x within 0 ... 300.
        bounds.setSize (std::min (bounds.getWidth(), limit.getWidth()), std::min (bounds.getHeight(), limit.getHeight()));
        bounds.setPosition (juce::jlimit (limit.getX(), limit.getRight() - bounds.getWidth(), bounds.getX()),
                            juce::jlimit (limit.getY(), limit.getBottom() - bounds.getHeight(), bounds.getY()));
    }

    pedal.setBounds (bounds);
}

void SolmeaReverbPedal::mouseDrag (const juce::MouseEvent& e)
{
    if (pressedPart >= partFirstKnob && pressedPart < partFirstKnob + numKnobs)
    {
        // The full range takes 0.9 of the scale in pixels, but at least 80. At a scale of 200 that
        // is 180 pixels, so dragging up by 45 adds 0.25, or 0.0625 with Shift.
        const float sensitivity = std::max (0.9f * computeLayout().scale, 80.0f);
        const float fine = e.mods.isShiftDown() ? 0.25f : 1.0f;
        const float dragged = e.position.y - e.mouseDownPosition.y;
        // Screen y grows downwards, hence the minus. Starting from the value at the press also
        // lets a drag leave the centre again after snapping to it.
        setKnob (pressedPart - partFirstKnob, knobValueAtPress + (-dragged / sensitivity) * fine);
    }
    else if (pressedPart == partBody && movable)
    {
        dragInsideParent (*this, boundsAtPress, e.getOffsetFromDragStart(), dragLimit);
        moved = true;
    }
}

void SolmeaReverbPedal::mouseUp (const juce::MouseEvent& e)
{
    const int releasedOn = partAt (computeLayout(), e.position);

    // A footswitch toggles only when press and release hit the same one, so sliding off before
    // letting go cancels it.
    if (pressedPart == partOn && releasedOn == partOn)
    {
        shown.on = ! shown.on;

        if (onPowerToggled)
            onPowerToggled (shown.on);
    }
    else if (pressedPart == partHold && releasedOn == partHold)
    {
        shown.hold = ! shown.hold;

        if (onHoldToggled)
            onHoldToggled (shown.hold);
    }

    // The owner hears of a move once, at the end of the drag, with the final bounds.
    if (moved && onMoved)
        onMoved (getBounds());

    moved = false;
    // From here on the timer may take snapshots again.
    pressedPart = partNothing;
    repaint();
}

void SolmeaReverbPedal::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int part = partAt (computeLayout(), e.position);

    if (part >= partFirstKnob && part < partFirstKnob + numKnobs)
    {
        const int knob = part - partFirstKnob;
        // The reset values are the same as the defaults in State.
        setKnob (knob, knob == mix ? 0.72f : 0.5f);
    }
}

void SolmeaReverbPedal::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int part = partAt (computeLayout(), e.position);
    const float delta = reverbWheelDelta (wheel);

    if (part >= partFirstKnob && part < partFirstKnob + numKnobs)
    {
        const int knob = part - partFirstKnob;
        setKnob (knob, shown.knobs[(size_t) knob] + 0.12f * delta);
    }
    else if ((part == partDisplay || (part >= partFirstMachine && part < partFirstMachine + numMachines))
             && std::abs (delta) > 0.0001f)
    {
        // Scrolling up goes to the previous machine. The threshold above matters because a delta
        // of zero would otherwise fall into the second branch and step forward.
        selectMachine (delta > 0.0f ? (shown.machine + 11) % numMachines : (shown.machine + 1) % numMachines);
    }
}

//======================================================================================================================
std::function<void (int)> SolmeaReverbPedal::machineMenuCallback()
{
    return [safe = juce::Component::SafePointer<SolmeaReverbPedal> (this)] (int result)
    {
        auto* self = safe.getComponent();

        if (self == nullptr || result < 1 || result > numMachines)
            return;

        self->selectMachine (result - 1);
    };
}

void SolmeaReverbPedal::showMachineMenu()
{
    juce::PopupMenu menu;

    // Item numbers start at 1 because a dismissed menu answers 0; machineMenuCallback subtracts
    // the 1 again.
    for (int m = 0; m < numMachines; ++m)
        menu.addItem (m + 1, machineName (m), true, m == shown.machine);

    // The call returns at once, and the choice arrives later through the callback.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), machineMenuCallback());
}

//======================================================================================================================
void SolmeaReverbPedal::timerCallback()
{
    if (getState && pressedPart == partNothing)
    {
        const State next = getState();

        // Fields are compared one by one, so a new field in State has to be added here, or a
        // change in it alone would not be shown.
        if (next.machine != shown.machine || next.knobs != shown.knobs || next.knobTexts != shown.knobTexts
            || next.on != shown.on || next.hold != shown.hold || next.pluginName != shown.pluginName)
        {
            shown = next;
            repaint();
        }
    }

    if (shownKnob >= 0 && pressedPart == partNothing)
    {
        const auto now = clock ? clock() : juce::Time::getMillisecondCounter();

        // The signed difference keeps working when the millisecond counter wraps. With now =
        // 4294967290 and shownUntil = 100 it is -106, so the readout stays, where a plain now >=
        // shownUntil would hide it at once.
        if ((juce::int32) (now - shownUntil) >= 0)
        {
            shownKnob = -1;
            repaint();
        }
    }
}

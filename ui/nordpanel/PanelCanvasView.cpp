/*
 * Fits the panel picture into a component and converts between screen and photo coordinates, with
 * the small rules for hits, titles, fades and stepping beside it. computeView comes first;
 * screenToPhoto and controlScreenRect then read its View in opposite directions, so their offsets
 * and factors must agree with it. hitTest takes photo points, so a screen point passes through
 * screenToPhoto before it. The picture spans 2130 by 544 photo units with its top left at (21,
 * 97).
 */
#include "ui/nordpanel/PanelCanvasView.h"

#include <cmath>
#include <limits>

namespace belvarion::nord::canvasview
{

namespace
{
    // Rounds to the nearest device pixel: 10.3 at scale 2 gives 20.6, then 21, then 10.5. The
    // scale must not be zero; computeView raises it to at least 1.
    float canvasViewSnap (float v, float pixelScale)
    {
        return (float) std::lround (v * pixelScale) / pixelScale;
    }

    // Scales both axes by the width factor alone, so it inverts screenToPhotoVia only while the
    // rectangle keeps photoRatio.
    juce::Rectangle<float> canvasViewMapRect (const juce::Rectangle<float>& photo, const juce::Rectangle<float>& rect)
    {
        const float k = rect.getWidth() / 2130.0f;
        return { rect.getX() + (photo.getX() - 21.0f) * k, rect.getY() + (photo.getY() - 97.0f) * k,
                 photo.getWidth() * k, photo.getHeight() * k };
    }
}

View computeView (juce::Rectangle<float> b, const ViewInputs& in)
{
    View v;
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    if (w <= 0.0f || h <= 0.0f)
        return v;

    const float ps = juce::jmax (1.0f, in.pixelScale);
    const float r = photoRatio;
    const float fw = juce::jmin (r * h, w);

    auto oneRow = [&]
    {
        View o;
        const float fh = fw / r;
        o.upper = { canvasViewSnap (x + (w - fw) * 0.5f, ps), canvasViewSnap (y + (h - fh) * 0.5f, ps), canvasViewSnap (fw, ps),
                    canvasViewSnap (fh, ps) };
        o.full = o.upper;
        // 253 units below the picture's top is photo y 350, the same border controlScreenRect
        // tests.
        o.keysTop = o.upper.getY() + o.upper.getWidth() / 2130.0f * 253.0f;
        return o;
    };

    if (! in.twoRowAllowed)
        return oneRow();

    const float sx = w / 2130.0f;
    const float o = 267.0f * sx;
    const float kMin = canvasViewSnap (0.72f * o, ps);
    const float reserve = juce::jmax (in.pedalReserveLeft, 10.0f);
    // t is the width of each row. 0.6266871 is 224 / 707.4 + 224 / 722.5, the height of both rows
    // per unit of width, so the first limit leaves room for the shortest allowed keys.
    const float t = juce::jmin ((h - kMin) / 0.6266871f, w - reserve - 10.0f);

    // Two rows must enlarge the controls by at least 15 % over one row, measured on the lower row,
    // whose scale is the smaller. A negative t also ends here.
    if (t / 722.5f < 1.15f * fw / 2130.0f)
        return oneRow();

    // The 30 leaves three gaps of 10 around the rows. Keys stay between 72 % and 100 % of their
    // natural height, and the gaps absorb the difference.
    const float kh = juce::jmax (juce::jmin (canvasViewSnap (h - 0.6266871f * t - 30.0f, ps), canvasViewSnap (o, ps)), kMin);
    v.keysTop = y + h - kh;
    v.keysScaleY = kh / o;
    v.twoRow = true;

    const float e = x + w * 0.5f - t * 0.5f;
    float f = juce::jmax (x + reserve, e);

    // Centres the rows between the pedal block and the right edge, moving only rightwards and
    // keeping 10 free. With x 0, w 1000, t 600 and the block ending at 100, f goes from 200 to
    // 250, leaving 150 on each side.
    if (x < in.pedalBlockRight && in.pedalBlockRight <= f && (e >= x + reserve || ! in.pedalBlockFixed))
        f = juce::jmax (juce::jmin (x + w - 10.0f - t, (in.pedalBlockRight + x + w - t) * 0.5f), f);

    const float lu = 224.0f * t / 707.4f, ll = 224.0f * t / 722.5f;
    const float g = juce::jmax ((v.keysTop - y - lu - ll) / 3.0f, 0.0f);

    // Rounding down keeps the enlarged picture on whole pixels without outgrowing t. The row shows
    // picture units 384 to 1091.4, and its clip adds 3 units on each side.
    const float wu = std::floor (t * 2130.0f / 707.4f * ps) / ps;
    const float ku = wu / 2130.0f;
    const float top = canvasViewSnap (y + g, ps);
    v.upper = { canvasViewSnap (f - 384.0f * ku, ps), top - 29.0f * ku, wu, wu / r };
    v.upperClip = b.getIntersection ({ v.upper.getX() + 381.0f * ku, top, 713.4f * ku, lu });

    const float wl = std::floor (t * 2130.0f / 722.5f * ps) / ps;
    const float kl = wl / 2130.0f;
    const float top2 = canvasViewSnap (y + 2.0f * g + lu, ps);
    v.lower = { canvasViewSnap (f - 1096.8f * kl, ps), top2 - 29.0f * kl, wl, wl / r };
    v.lowerClip = b.getIntersection ({ v.lower.getX() + 1093.8f * kl, top2, 728.5f * kl, ll });

    // Puts photo y 350 exactly on keysTop at full width; the vertical squeeze is applied
    // separately by the mapping functions.
    v.full = { x, v.keysTop - 253.0f * sx, w, w / r };
    return v;
}

juce::Point<float> screenToPhotoVia (const juce::Rectangle<float>& rect, juce::Point<float> p)
{
    if (rect.getWidth() <= 0.0f || rect.getHeight() <= 0.0f)
        return {};

    return { (p.x - rect.getX()) / rect.getWidth() * 2130.0f + 21.0f,
             (p.y - rect.getY()) / rect.getHeight() * 544.0f + 97.0f };
}

juce::Point<float> screenToPhoto (const View& v, juce::Point<float> p)
{
    if (! v.twoRow)
        return screenToPhotoVia (v.upper, p);

    // Undoes the key squeeze before mapping: with keysTop 400 and scale 0.8, screen y 480 becomes
    // 500.
    if (p.y >= v.keysTop)
        return screenToPhotoVia (v.full, { p.x, v.keysTop + (p.y - v.keysTop) / v.keysScaleY });

    if (v.upperClip.contains (p))
        return screenToPhotoVia (v.upper, p);

    if (v.lowerClip.contains (p))
        return screenToPhotoVia (v.lower, p);

    return { -1000000.0f, -1000000.0f };
}

juce::Rectangle<float> itemPhotoRect (faithful::Id id)
{
    const auto& it = faithful::item (id);

    // Round items store their centre in x and y and their radius in w.
    if (faithful::isRound (it.kind))
        return { it.x - it.w, it.y - it.w, 2.0f * it.w, 2.0f * it.w };

    return { it.x, it.y, it.w, it.h };
}

juce::Rectangle<float> controlScreenRect (const View& v, faithful::Id id)
{
    const auto photo = itemPhotoRect (id);

    if (photo.isEmpty())
        return {};

    if (! v.twoRow)
        return canvasViewMapRect (photo, v.upper);

    const auto centre = photo.getCentre();

    if (centre.y >= 350.0f)
    {
        auto r = canvasViewMapRect (photo, v.full);
        // Only the part below keysTop is squeezed, so a rectangle across the border keeps its
        // upper edge.
        auto squeeze = [&v] (float yy) { return yy > v.keysTop ? v.keysTop + (yy - v.keysTop) * v.keysScaleY : yy; };
        const float top = squeeze (r.getY()), bottom = squeeze (r.getBottom());
        return { r.getX(), top, r.getWidth(), bottom - top };
    }

    return canvasViewMapRect (photo, centre.x >= 1115.0f ? v.lower : v.upper);
}

faithful::Id hitTest (juce::Point<float> p)
{
    if (! std::isfinite (p.x) || ! std::isfinite (p.y))
        return faithful::noControl;

    // The key band belongs to the keyboard alone; its gaps hit nothing.
    if (p.y >= 372.0f && p.y <= 603.0f)
        return faithful::noteAtPhotoPoint (p.x, p.y) >= 0 ? faithful::keyboardId : faithful::noControl;

    // The smallest distance wins. Ids run downwards and the comparison is strict, so the higher id
    // wins a tie.
    faithful::Id best = faithful::noControl;
    float bestDistance = std::numeric_limits<float>::max();

    auto containsHalfOpen = [] (const juce::Rectangle<float>& r, juce::Point<float> q)
    {
        return q.x >= r.getX() && q.y >= r.getY() && q.x < r.getRight() && q.y < r.getBottom();
    };

    for (faithful::Id id = faithful::keyboardId - 1; id > 0; --id)
    {
        const auto& it = faithful::item (id);

        if (it.id == faithful::noControl || (it.w <= 0.0f && it.h <= 0.0f))
            continue;

        float distance = -1.0f;
        const juce::Rectangle<float> rect (it.x, it.y, it.w, it.h);

        if (id == 1 || id == 2)
        {
            const auto c = rect.getCentre();
            // Turns the point instead of the rectangle, which tests a tilted shape with a plain
            // contains.
            const auto q = p.transformedBy (juce::AffineTransform::rotation (0.255f, c.x, c.y));
            if (rect.expanded (1.4148f).contains (q))
                distance = 0.0f;
        }
        else if (it.kind == faithful::Kind::LevelFader)
        {
            if (rect.expanded (6.3666f, 7.074f).contains (p))
                distance = std::abs (p.x - rect.getCentreX());
        }
        else if (faithful::isRound (it.kind))
        {
            const float d = p.getDistanceFrom ({ it.x, it.y });
            if (d <= it.w + 1.8f)
                distance = d;
        }
        else if (containsHalfOpen (rect.expanded (0.8f), p))
        {
            distance = 0.0f;
        }

        if (distance >= 0.0f && distance < bestDistance)
        {
            bestDistance = distance;
            best = id;
        }
    }

    return best;
}

// Note 60 gives "C4", 0 gives "C-1" and 127 gives "G9".
juce::String noteName (int note)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    note = juce::jlimit (0, 127, note);
    return juce::String (names[note % 12]) + juce::String (note / 12 - 1);
}

juce::String knobTitle (faithful::Id id)
{
    const auto* label = faithful::item (id).label;

    if (label == nullptr)
        return {};

    auto text = juce::String::fromUTF8 (label);
    const int cut = text.indexOf ("  (");
    return cut >= 0 ? text.substring (0, cut) : text;
}

bool isContinuousHud (faithful::Id id)
{
    if (id == faithful::noControl || id == faithful::keyboardId)
        return false;

    if (id == 1 || id == 2)
        return true;

    // Compares enumerator numbers, so reordering Kind changes the result.
    const int k = (int) faithful::item (id).kind;
    return (k >= 6 && k <= 10) || k == 12 || k == 13;
}

float hudAlphaAt (double elapsedMs)
{
    if (elapsedMs < 1100.0)
        return 1.0f;

    return (float) juce::jmax (0.0, 1.0 - (elapsedMs - 1100.0) / 300.0);
}

// A delta of 0.01 gives 1.27: one step now, 0.27 carried over. Negative turns carry a negative
// remainder.
int stepsFromDelta (float delta, float& remainder)
{
    const float x = delta * 127.0f + remainder;
    const int steps = (int) x; // truncation toward zero
    remainder = x - (float) steps;
    return steps;
}

// Position 0 is off and keeps v for the next switch-on. With m 1 the modes are 0, 2 and 4, so v 2
// is position 2 and a step up gives mode 4, then off.
VibSetting vibCycle (int m, bool vibOn, int v, int direction)
{
    int p = 0;

    if (vibOn)
        p = m == 1 ? v / 2 + 1 : m == 2 ? juce::jmin (v, 3) + 1 : v + 1;

    const int n = m == 1 ? 4 : m == 2 ? 5 : 7;
    const int next = wrapChoice (p, direction, n);

    if (next == 0)
        return { false, v };

    return { true, m == 1 ? 2 * next - 2 : next - 1 };
}

// Must stay the inverse of kFamRows: family 1 gives row 2, and kFamRows[2] is 1.
int familyRow (int type)
{
    switch (type / 2) // -1 / 2 is 0: an unset type counts as family 0
    {
        case 1: return 2;
        case 2: return 0;
        case 3: return 1;
        case 4: return 3;
        case 0: return 4;
        case 5: return 5;
        default: return -1;
    }
}

// Runs 5, 7, 3, 8, 1, 9 and back to 5; 6, 4 and 2 continue like 5, 3 and 1.
int nextAmpType (bool ampOn, int type)
{
    if (! ampOn)
        return 5;

    switch (type)
    {
        case 5: case 6: return 7;
        case 7: return 3;
        case 3: case 4: return 8;
        case 8: return 1;
        case 1: case 2: return 9;
        case 9: return 5;
        default: return 5;
    }
}

// Halving drops the variation, so 7 counts as 3 and leads to 8. The even values run 0, 6, 8, 4,
// 10, 2 and back to 0.
int nextDelayEffect (int x)
{
    static constexpr int kNext[6] = { 3, 0, 5, 4, 2, 1 };
    const int c = x < -1 ? 0 : juce::jmin (x / 2, 5);
    return kNext[juce::jmax (0, c)] * 2;
}

// An interval of 500 after an average of 600 gives 550, so older taps lose half their weight each
// time.
double tapAverage (double intervalMs, double previous)
{
    if (intervalMs < 250.0 || intervalMs > 2000.0)
        return 0.0;

    return previous > 0.0 ? (intervalMs + previous) * 0.5 : intervalMs;
}

} // namespace belvarion::nord::canvasview

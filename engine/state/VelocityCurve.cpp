/*
 * Turns a handful of drawn points into a 128-entry velocity lookup table, and converts such points
 * to and from text. Both fromString and buildTable go through sanitised, which falls back to
 * identity when fewer than two distinct inputs remain, so the interpolation can count on at least
 * two knots with strictly rising inputs. The functions share no mutable state. builtInResponse
 * stands apart: it computes its responses directly and uses no curve.
 */
#include "engine/state/VelocityCurve.h"

#include <algorithm>
#include <cmath>

namespace belvarion::velocity
{

namespace
{
    constexpr int minVelocity = 1;
    constexpr int maxVelocity = 127;

    int clampVelocity (int v) noexcept { return std::clamp (v, minVelocity, maxVelocity); }

    // A stable insertion sort by input: at most 12 points, and no temporary buffer (std::stable_sort may
    // allocate one).
    void sortByInputStable (Point* p, int n) noexcept
    {
        for (int i = 1; i < n; ++i)
        {
            const auto moving = p[i];
            int j = i - 1;

            // The strict comparison leaves equal inputs in their given order, which sanitised
            // relies on when it keeps the first of several duplicates.
            while (j >= 0 && p[j].in > moving.in)
            {
                p[j + 1] = p[j];
                --j;
            }

            p[j + 1] = moving;
        }
    }

    // Reads one decimal integer: leading white space, one optional sign, then at least one digit. The value is
    // saturated well outside 0..1000 so that long digit runs cannot overflow.
    bool readNumber (juce::CharPointer_UTF8& p, int& value) noexcept
    {
        while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
            ++p;

        bool negative = false;

        if (*p == '+' || *p == '-')
        {
            negative = (*p == '-');
            ++p;
        }

        if (! juce::CharacterFunctions::isDigit (*p))
            return false;

        int64_t magnitude = 0;

        while (juce::CharacterFunctions::isDigit (*p))
        {
            // Capping after every digit keeps the intermediate value at 10000009 or less, far
            // inside int64_t.
            magnitude = std::min<int64_t> (magnitude * 10 + (*p - '0'), 1000000);
            ++p;
        }

        value = (int) (negative ? -magnitude : magnitude);
        return true;
    }
}

Curve identity() noexcept
{
    Curve c;
    c.points[0] = { 1, 1 };
    c.points[1] = { 127, 127 };
    c.count = 2;
    return c;
}

Curve sanitised (Curve curve) noexcept
{
    const int n = std::clamp<int> (curve.count, 0, Curve::maxPoints);
    std::array<Point, Curve::maxPoints> sorted {};

    for (int i = 0; i < n; ++i)
        sorted[(size_t) i] = { clampVelocity (curve.points[(size_t) i].in), clampVelocity (curve.points[(size_t) i].out) };

    sortByInputStable (sorted.data(), n);

    Curve result;
    int kept = 0;

    // The first point of each input survives: 64:10 followed by 64:90 keeps 64:10. Clamping came
    // earlier, so inputs 0 and 1 also collide, both at 1.
    for (int i = 0; i < n; ++i)
        if (kept == 0 || sorted[(size_t) i].in != result.points[(size_t) kept - 1].in)
            result.points[(size_t) kept++] = sorted[(size_t) i];

    if (kept < 2)
        return identity();

    result.count = kept;
    // The outer inputs are stretched to the full range while their outputs stay: 20:30,100:90
    // becomes 1:30,127:90. Inner inputs already lie strictly between the two, so the order holds.
    result.points[0].in = minVelocity;
    result.points[(size_t) kept - 1].in = maxVelocity;
    return result;
}

Table buildTable (const Curve& curve) noexcept
{
    const auto s = sanitised (curve);
    const int n = s.count;

    std::array<double, Curve::maxPoints> x {}, y {}, d {}, m {};

    for (int k = 0; k < n; ++k)
    {
        x[(size_t) k] = s.points[(size_t) k].in;
        y[(size_t) k] = s.points[(size_t) k].out;
    }

    // Secant slope of each segment. Strictly rising whole-number inputs make every divisor at
    // least 1.
    for (int k = 0; k < n - 1; ++k)
        d[(size_t) k] = (y[(size_t) k + 1] - y[(size_t) k]) / (x[(size_t) k + 1] - x[(size_t) k]);

    // Shape-preserving tangents: one-sided secants at the ends, a weighted harmonic mean inside, and a flat
    // tangent wherever the curve turns, so that it never overshoots between two knots.
    m[0] = d[0];
    m[(size_t) n - 1] = d[(size_t) n - 2];

    for (int k = 1; k < n - 1; ++k)
    {
        const auto d0 = d[(size_t) k - 1];
        const auto d1 = d[(size_t) k];

        if (d0 * d1 <= 0.0)
        {
            m[(size_t) k] = 0.0;
            continue;
        }

        const auto h0 = x[(size_t) k] - x[(size_t) k - 1];
        const auto h1 = x[(size_t) k + 1] - x[(size_t) k];
        const auto w1 = 2.0 * h1 + h0;
        const auto w2 = h1 + 2.0 * h0;
        // Example: two gaps of 10 with slopes 1 and 3 give w1 = w2 = 30 and a tangent of 60 / (30
        // + 10) = 1.5, nearer the flatter slope than the plain mean of 2.
        m[(size_t) k] = (w1 + w2) / (w1 / d0 + w2 / d1);
    }

    Table table {};
    table[0] = 0;
    int k = 0;

    for (int v = 1; v <= 127; ++v)
    {
        // Since v rises, k only moves forward, and it stops at the last segment. A v that equals
        // an inner knot stays in the segment to its left, where t = 1 yields that knot's output.
        while (k < n - 2 && (double) v > x[(size_t) k + 1])
            ++k;

        const auto h = x[(size_t) k + 1] - x[(size_t) k];
        const auto t = ((double) v - x[(size_t) k]) / h;
        const auto t2 = t * t;
        const auto t3 = t2 * t;

        const auto value = (2.0 * t3 - 3.0 * t2 + 1.0) * y[(size_t) k]
                         + (t3 - 2.0 * t2 + t) * h * m[(size_t) k]
                         + (-2.0 * t3 + 3.0 * t2) * y[(size_t) k + 1]
                         + (t3 - t2) * h * m[(size_t) k + 1];

        table[(size_t) v] = (uint8_t) clampVelocity ((int) std::lround (value));
    }

    return table;
}

juce::String toString (const Curve& curve)
{
    const int n = std::clamp<int> (curve.count, 0, Curve::maxPoints);
    juce::String text;

    for (int i = 0; i < n; ++i)
    {
        if (i > 0)
            text << ",";

        text << juce::String (curve.points[(size_t) i].in) << ":" << juce::String (curve.points[(size_t) i].out);
    }

    return text;
}

Curve fromString (const juce::String& text)
{
    if (text.isEmpty())
        return identity();

    Curve parsed;
    auto p = text.getCharPointer();

    // Reading ends after 12 points; text beyond the twelfth point's comma is not examined.
    while (parsed.count < Curve::maxPoints)
    {
        int in = 0, out = 0;

        // White space is skipped before a number but not after it, so "1 :1" gives the identity
        // curve.
        if (! readNumber (p, in) || *p != ':')
            return identity();

        ++p;

        if (! readNumber (p, out))
            return identity();

        if (! p.isEmpty() && *p != ',')
            return identity();

        parsed.points[(size_t) parsed.count++] = { std::clamp (in, 0, 1000), std::clamp (out, 0, 1000) };

        if (p.isEmpty())
            break;

        ++p; // the comma

        if (p.isEmpty())
            break; // one trailing comma is accepted
    }

    return sanitised (parsed);
}

int builtInResponse (int choiceIndex, int velocity) noexcept
{
    if (velocity <= 0)
        return velocity;

    const auto power = [velocity] (float exponent) noexcept
    {
        // Exponents below 1 raise soft notes and those above 1 lower them: velocity 64 gives 93
        // with 0.45 and 42 with 1.6. The ratio is capped at 1, so velocities above 127 give 127.
        const float r = std::pow (std::min (1.0f, (float) velocity / 127.0f), exponent) * 127.0f;
        return clampVelocity ((int) std::nearbyint (r)); // the default rounding mode: halves to even
    };

    switch (choiceIndex)
    {
        case 0:  return power (0.45f);
        case 1:  return power (0.65f);
        case 3:  return power (1.6f);
        case 4:  return 100;
        default: return velocity;
    }
}

} // namespace belvarion::velocity

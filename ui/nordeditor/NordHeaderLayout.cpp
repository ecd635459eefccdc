/*
 * Computes header bars and button or knob grids from sizes and flags alone, with no state between
 * calls. Both header functions fill a row from its right end and keep a running count of the free
 * width; each optional control is tested against that count, so the order of the tests decides
 * which controls survive in a tight bar. The Full Nord bar tests and places in one pass, while the
 * stage header first decides what fits, records the rest as overflow and only then places.
 * Changing a width therefore means checking the thresholds that follow it.
 */
#include "ui/nordeditor/NordHeaderLayout.h"

#include <cmath>

namespace belvarion::nord
{

namespace
{
    /** A bar row filled from its right end: each control takes min(wanted, remaining) at the end of what remains. */
    struct RightFill
    {
        // The free stretch runs from left to left + remaining; left stays put while remaining
        // shrinks.
        int left = 0, top = 0, height = 0, remaining = 0;

        juce::Rectangle<int> take (int wanted, int gap)
        {
            // With left 70 and remaining 100, take (78, 4) gives x = 92 and leaves 18. When
            // nothing remains the rectangle has zero width, and remaining never goes negative.
            const int w = juce::jmin (wanted, remaining);
            const juce::Rectangle<int> r (left + remaining - w, top, w, height);
            remaining -= w;
            remaining -= juce::jmin (gap, remaining);
            return r;
        }

        void skip (int width) { remaining -= juce::jmin (width, remaining); }
    };
} // namespace

FullNordBar layoutFullNordBar (const FullNordBarInput& in)
{
    FullNordBar out;
    auto& p = out.placement;
    const auto area = in.area;
    const bool narrow = in.narrow;

    // Below scale 1 the height grows so that scaling brings it back to 36: at 0.75 it is 48. From
    // scale 1 up it is 30.
    const int wanted = in.layoutScale < 1.0f ? (int) std::lround (36.0 / (double) in.layoutScale) : 30;
    const int barHeight = juce::jmin (area.getHeight(), wanted);
    out.headerArea = { area.getX(), area.getY(), area.getWidth(), barHeight };

    RightFill row;
    row.top = area.getY() + 3;
    row.height = juce::jmax (barHeight - 6, 0);
    row.remaining = juce::jmax (area.getWidth() - 12, 0);
    const int B = narrow ? 66 : 80;

    const int backWidth = juce::jmin (row.remaining, 64);
    p.set (HeaderControl::back, { area.getX() + 6, row.top, backWidth, row.height });
    row.left = area.getX() + 6 + backWidth;
    row.remaining -= backWidth;
    // A reference, not a copy: every take() and skip() below lowers W, so each threshold is
    // compared with what is left at that point.
    int& W = row.remaining;

    // While Full Nord shows, the main window's stage-safety dock is gone and this PANIC is the only one on screen:
    // it stands beside "← Mesa", where the player finds it at every width, and is never traded for another button.
    const int panicGap = juce::jmin (4, W);
    W -= panicGap;
    const int panicWidth = juce::jmin (narrow ? 60 : 76, W);
    const juce::Rectangle<int> panic (row.left + panicGap, row.top, panicWidth, row.height);
    p.set (HeaderControl::panic, panic);
    out.panicPrimarySkin = panic.getWidth() < 74;
    row.left = panic.getRight();
    W -= panicWidth;

    // At exactly 230 the button and its gap use 82; after the two skips of 8, 132 remain, enough
    // for the full width of the Full Nord button.
    if (W >= 230)
        p.set (HeaderControl::releaseNotes, row.take (78, 4));

    if (in.learnHost && W >= 330)
        p.set (HeaderControl::midiLearn, row.take (88, 4));

    if (in.cameraButton && W >= 300)
        p.set (HeaderControl::camera, row.take (narrow ? 92 : 84, 0));
    row.skip (8);

    const int pw = narrow ? 120 : 96;
    // The bar needs 376, or 386 when narrow. It is placed by hand because it is inset 4 from the
    // top and bottom where the buttons are inset 3.
    if (W >= B + 96 + pw + 104)
    {
        const int w = juce::jmin (pw, W);
        p.set (HeaderControl::pedalBar, { row.left + W - w, area.getY() + 4, w, juce::jmax (barHeight - 8, 0) });
        W -= w;
        row.skip (8);
    }

    const int rb = narrow ? 64 : 76;
    const int T = rb + 108;
    const bool reverbShown = W >= B + rb + 284;
    if (reverbShown)
        p.set (HeaderControl::reverb, row.take (80, 0));

    // Wide, B is 80 and T is 184, so Pad shows from 428 up and also from 348 to 359. The lower
    // range is met only without Reverb, which leaves at least 360 once placed. In a narrow bar
    // both ends of that range are 334, so it is empty.
    if (in.continuousPad && (W >= B + T + 164 || (W >= B + 268 && W < B + 96 + T)))
    {
        p.set (HeaderControl::pad, { row.left + W - 4 - 64, row.top, 64, row.height });
        row.skip (68);
    }

    // Without room for a Pad button, one "Pedais" button shows and hides both pedals.
    out.pedalButtonsMerged = in.continuousPad && reverbShown && ! p.shows (HeaderControl::pad);

    if (reverbShown && ! out.pedalButtonsMerged && (W >= B + T + 146 || (W >= B + 250 && W < B + 96 + T)))
    {
        // Ends 4 pixels short of the free stretch's right end, hence 50 skipped for a caption of
        // 46.
        out.pedalCaptionArea = { row.left + W - 50, row.top, 46, row.height };
        row.skip (50);
    }

    row.skip (8);
    p.set (HeaderControl::fullNord, row.take (narrow ? 64 : 76, 0));

    if (W >= B + 196)
    {
        // The button and its gap use 100 of the B + 196 required, which leaves the gap after PANIC
        // and exactly the 96 the chip needs.
        p.set (HeaderControl::view, { row.left + W - 4 - 96, row.top, 96, row.height });
        row.skip (100);
    }

    // The stretch after PANIC: a fixed gap, so that a hurried press on PANIC does not land on "◀", then the
    // program chip between its arrows.
    const int lw = juce::jmin (B, W);
    W -= lw;

    if (W >= 96)
    {
        int cursor = row.left + lw;
        // 160 is the sum of 28 + 4 for the left arrow, 96 for the chip and 4 + 28 for the right
        // arrow. Below that the chip stands alone and takes the whole stretch.
        const bool arrows = W >= 160;

        if (arrows)
        {
            p.set (HeaderControl::previous, { cursor, row.top, 28, row.height });
            cursor += 32;
            W -= 32;
        }

        // W no longer includes the left arrow here. The chip stays at 96 up to W = 198, grows with
        // W to 210 at 312, then stops; both joins are without a jump.
        int chipWidth = arrows ? (W < 198 ? 96 : W < 312 ? W - 102 : 210) : juce::jmin (W, 210);
        chipWidth = juce::jmin (chipWidth, W);
        p.set (HeaderControl::chip, { cursor, row.top, chipWidth, row.height });

        if (arrows)
        {
            int rest = W - chipWidth;
            const int gap = juce::jmin (4, rest);
            rest -= gap;
            p.set (HeaderControl::next, { cursor + chipWidth + gap, row.top, juce::jmin (rest, 28), row.height });
        }
    }

    const int canvasTop = area.getY() + barHeight + 2;
    out.canvas = { area.getX(), canvasTop, juce::jmax (area.getWidth(), 0), juce::jmax (area.getHeight() - barHeight - 4, 0) };
    return out;
}

float fullNordPedalColumnWidth (bool reverbShown, bool padShown, bool twoRowLayout, float pedalRestHeight) noexcept
{
    if (! (reverbShown || padShown))
        return 0.0f;

    if (! twoRowLayout)
        return 200.0f;

    // A tall pedal for half the rest height (content ratio 1.45, frame 14 × 18) plus a 21-pixel margin.
    const float tall = (pedalRestHeight * 0.5f - 18.0f) / 1.45f + 14.0f + 21.0f;
    // A rest height of 600 gives about 229. Up to 514.5 the lower limit of 200 holds, and from
    // 804.5 the upper limit of 300.
    return juce::jlimit (200.0f, 300.0f, tall);
}

StageHeader layoutStageHeader (const StageHeaderInput& in)
{
    StageHeader out;
    auto& p = out.placement;
    auto& flags = out.overflow;
    const bool narrow = in.narrow;
    const bool programs = in.programsShown;

    const int pad = narrow ? 6 : 12;
    const int W = juce::jmax (in.headerArea.getWidth() - 2 * pad, 0);

    // Room for the controls that are placed regardless of D, with the overflow button included
    // even if it turns out not to be needed: with gaps they use 330 of 394, or 282 of 334 when
    // narrow.
    const int reserve = narrow ? 334 : 394;
    const int chip = narrow ? (programs ? 112 : 104) : (programs ? (W >= 900 ? 144 : 112) : 132);
    const int bar = narrow ? 116 : 118;

    const int t = W - reserve;
    const int chipW = t >= chip ? chip : juce::jmax (t, 72);
    // What the optional controls may spend. A wide header of 1000 without programs has W = 976, t
    // = 582 and D = 450: release, scene, view and listen fit and leave 80, so import overflows.
    int D = juce::jmax (t - chip, 0);

    if (in.shortWindow && t - chip >= bar)
        D -= bar; // a short window keeps the expression bar before anything else

    auto check = [&D] (int width)
    {
        // A refusal costs nothing, so a later, narrower control can still fit: with D = 89 in a
        // wide bar, release (90) fails and scene (88) passes.
        if (D >= width)
        {
            D -= width;
            return true;
        }
        return false;
    };

    const bool release = check (narrow ? 88 : 90);
    const bool scene = check (narrow ? 72 : 88);
    const bool view = check (narrow ? 78 : 98);
    // Without programs the catalogue takes the chip's place, so it must neither spend D nor count
    // as overflow.
    const bool catalogue = programs && check (narrow ? 108 : 136);
    const bool listen = check (narrow ? 72 : 94);
    const bool import = check (narrow ? 80 : 108);

    flags.releaseNotes = ! release;
    flags.scene = ! scene;
    flags.view = ! view;
    flags.catalogue = programs && ! catalogue;
    flags.listen = ! listen;
    flags.import = ! import;
    flags.sectionAndLayer = in.sectionOverflow;

    RightFill row;
    row.left = in.headerArea.getX() + pad;
    row.top = in.headerArea.getY() + (in.shortWindow ? 4 : 6);
    row.height = juce::jmax (in.headerArea.getHeight() - (in.shortWindow ? 8 : 12), 0);
    row.remaining = W;
    const int G = narrow ? 4 : 6;

    // Placement runs from the right end, so "← Mesa" ends up rightmost here. The widths tested
    // above are these widths plus their gaps; change both together.
    p.set (HeaderControl::back, row.take (narrow ? 68 : 90, G));
    if (flags.any())
        p.set (HeaderControl::more, row.take (56, G));
    if (import)
        p.set (HeaderControl::import, row.take (narrow ? 76 : 102, G));
    if (listen)
        p.set (HeaderControl::listen, row.take (narrow ? 68 : 88, G));
    if (release)
        p.set (HeaderControl::releaseNotes, row.take (84, G));
    p.set (HeaderControl::fullNord, row.take (narrow ? 78 : 96, G));
    if (view)
        p.set (HeaderControl::console, row.take (narrow ? 74 : 92, G));
    if (scene)
        p.set (HeaderControl::scene, row.take (narrow ? 68 : 82, G));
    p.set (HeaderControl::next, row.take (28, 4));

    if (programs)
    {
        if (catalogue)
            p.set (HeaderControl::catalogue, row.take (narrow ? 104 : 132, 4));
        p.set (HeaderControl::chip, row.take (chipW, 4));
        out.chipShowsProgramMenu = true;
    }
    else
    {
        p.set (HeaderControl::catalogue, row.take (chipW, 4));
    }

    p.set (HeaderControl::previous, row.take (28, G));

    // In a short window D has already paid for the bar, so the test goes back to the amount before
    // that deduction.
    if ((in.shortWindow ? t - chip : D) >= bar)
    {
        const int w = juce::jmin (row.remaining, 112);
        p.set (HeaderControl::pedalBar, { row.left + row.remaining - w, row.top + 1, w, juce::jmax (row.height - 2, 0) });
    }

    return out;
}

std::vector<juce::Rectangle<int>> buttonStripBounds (juce::Rectangle<int> area, int n, int maxGap)
{
    std::vector<juce::Rectangle<int>> out;
    const int width = area.getWidth();

    if (width < 1 || area.getHeight() < 1 || n < 1)
        return out;

    // The single-button case avoids a division by zero. Width 200 with 4 buttons and maxGap 6
    // gives a gap of 6 and widths 45, 45, 45 and 47, the last one absorbing the rounding.
    const int gap = n == 1 ? 0 : juce::jmin (juce::jmax (width - 20 * n, 0) / (n - 1), maxGap);
    const int bw = juce::jmax (20, (width - gap * (n - 1)) / n);
    int x = area.getX();
    int rest = width;

    for (int i = 0; i < n; ++i)
    {
        // At width 50 with 4 buttons the gap is 0 and the widths are 20, 20, 10 and 0; the result
        // still has n entries.
        const int w = i < n - 1 ? juce::jmin (rest, bw) : rest;
        out.emplace_back (x, area.getY(), w, area.getHeight());
        x += w;
        rest -= w;

        if (i < n - 1 && rest > gap)
        {
            x += gap;
            rest -= gap;
        }
    }

    return out;
}

std::vector<juce::Rectangle<int>> knobRowBounds (juce::Rectangle<int> area, int n, bool compact)
{
    std::vector<juce::Rectangle<int>> out;
    const int width = area.getWidth(), height = area.getHeight();

    if (width < 1 || height < 1 || n < 1)
        return out;

    const int caption = compact ? 16 : 26;
    const int largest = height - caption >= 23 ? height - caption : 22;
    const int cell = width / n;
    int x = area.getX();

    for (int i = 0; i < n; ++i)
    {
        // The last cell takes the remainder of the division: 203 over 4 gives 50, 50, 50 and 53.
        const int cw = i < n - 1 ? cell : area.getRight() - x;
        // The side never drops below 22. A compact area of 200 × 80 with 4 knobs has cells of 50
        // and gives a side of 46, a band of 16 and a top offset of 9, so knob and caption are
        // centred together.
        const int side = juce::jmin (cw >= 27 ? cw - 4 : 22, largest);
        const int band = juce::jmax (juce::jmin (height - side, caption), 0);
        const int y = area.getY() + (height - band - side) / 2;
        out.emplace_back (x + (cw - side) / 2, y, side, side);
        x += cw;
    }

    return out;
}

} // namespace belvarion::nord

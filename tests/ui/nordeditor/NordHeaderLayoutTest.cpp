// The overlay's header rules at the widths a laptop and a stage monitor give: the Full Nord bar, the studio view's
// narrow bar with its "Mais ▾" flags, and the button strip and knob row divisions.

#include "ui/nordeditor/NordHeaderLayout.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

namespace
{

using C = HeaderControl;

FullNordBarInput everything (int width, float scale = 1.0f)
{
    FullNordBarInput in;
    in.area = { 0, 0, width, 600 };
    in.narrow = width < 800;
    in.layoutScale = scale;
    in.learnHost = in.cameraButton = in.continuousPad = true;
    return in;
}

} // namespace

TEST (NordFullNordBar, StageMonitorAndLaptopWidths)
{
    const auto wide = layoutFullNordBar (everything (1280));
    for (auto c : { C::back, C::panic, C::releaseNotes, C::midiLearn, C::camera, C::pedalBar, C::reverb, C::pad,
                    C::fullNord, C::view, C::previous, C::chip, C::next })
        EXPECT_TRUE (wide.placement.shows (c)) << (int) c;
    EXPECT_EQ (wide.placement.get (C::chip).getWidth(), 158);
    EXPECT_FALSE (wide.pedalCaptionArea.isEmpty());
    EXPECT_FALSE (wide.pedalButtonsMerged);
    EXPECT_FALSE (wide.panicPrimarySkin);
    EXPECT_EQ (wide.placement.get (C::back), juce::Rectangle<int> (6, 3, 64, 24));
    EXPECT_EQ (wide.placement.get (C::panic), juce::Rectangle<int> (74, 3, 76, 24));
    EXPECT_EQ (wide.placement.get (C::releaseNotes).getRight(), 1280 - 6);
    EXPECT_EQ (wide.placement.get (C::pedalBar).getY(), 4);
    EXPECT_EQ (wide.placement.get (C::pedalBar).getHeight(), 22);
    EXPECT_EQ (wide.canvas, juce::Rectangle<int> (0, 32, 1280, 566));

    // Nothing overlaps, left to right in the bar.
    std::vector<juce::Rectangle<int>> shown;
    for (auto& b : wide.placement.bounds)
        if (b)
            shown.push_back (*b);
    shown.push_back (wide.pedalCaptionArea);
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE (shown[i].intersects (shown[j])) << shown[i].toString() << " / " << shown[j].toString();

    const auto narrow = layoutFullNordBar (everything (700));
    for (auto c : { C::releaseNotes, C::midiLearn, C::camera, C::chip, C::fullNord, C::back, C::panic })
        EXPECT_TRUE (narrow.placement.shows (c)) << (int) c;
    for (auto c : { C::pedalBar, C::reverb, C::pad, C::view, C::previous, C::next })
        EXPECT_FALSE (narrow.placement.shows (c)) << (int) c;
    EXPECT_EQ (narrow.placement.get (C::chip).getWidth(), 148);
    EXPECT_EQ (narrow.placement.get (C::camera).getWidth(), 92);
    EXPECT_TRUE (narrow.panicPrimarySkin);
    EXPECT_TRUE (narrow.pedalCaptionArea.isEmpty());
}

// With the stage-safety dock hidden behind Full Nord, the bar's PANIC is the player's only one: beside "← Mesa" at
// the left, whole, at every width a window can have, with the other functions after it in their fixed order.
TEST (NordFullNordBar, PanicStandsWholeBesideMesaAtEveryWidth)
{
    // Left to right, as far as each is shown.
    const C order[] = { C::back, C::panic, C::previous, C::chip, C::next, C::view, C::fullNord, C::pad,
                        C::reverb, C::pedalBar, C::camera, C::midiLearn, C::releaseNotes };

    for (const int width : { 700, 760, 799, 800, 960, 1024, 1280, 1366, 1920, 2560 })
        for (const bool everyButton : { true, false })
        {
            auto in = everything (width);
            in.learnHost = in.cameraButton = in.continuousPad = everyButton;
            const auto bar = layoutFullNordBar (in);
            const auto at = "width " + std::to_string (width) + (everyButton ? " with every button" : " bare");

            ASSERT_TRUE (bar.placement.shows (C::back)) << at;
            ASSERT_TRUE (bar.placement.shows (C::panic)) << at;
            const auto back = bar.placement.get (C::back), panic = bar.placement.get (C::panic);
            EXPECT_EQ (back, juce::Rectangle<int> (6, 3, 64, 24)) << at;
            EXPECT_EQ (panic, juce::Rectangle<int> (74, 3, width < 800 ? 60 : 76, 24)) << at << " " << panic.toString();
            EXPECT_EQ (bar.panicPrimarySkin, width < 800) << at;

            juce::Rectangle<int> previous;
            C previousControl = C::count;
            for (const auto c : order)
            {
                if (! bar.placement.shows (c))
                    continue;
                const auto r = bar.placement.get (c);
                EXPECT_FALSE (r.isEmpty()) << at << " control " << (int) c;
                EXPECT_TRUE (bar.headerArea.contains (r)) << at << " control " << (int) c << " " << r.toString();
                if (previousControl != C::count)
                    EXPECT_LE (previous.getRight(), r.getX()) << at << ": control " << (int) previousControl << " "
                                                              << previous.toString() << " before " << (int) c << " "
                                                              << r.toString();
                previous = r;
                previousControl = c;
            }
        }
}

TEST (NordFullNordBar, OptionalButtonsAndScale)
{
    auto in = everything (1280);
    in.continuousPad = false;
    const auto noPad = layoutFullNordBar (in);
    EXPECT_FALSE (noPad.placement.shows (C::pad));
    EXPECT_TRUE (noPad.placement.shows (C::reverb));
    EXPECT_FALSE (noPad.pedalButtonsMerged); // stays "Reverb"

    in = everything (1280);
    in.learnHost = false;
    in.cameraButton = false;
    const auto bare = layoutFullNordBar (in);
    EXPECT_FALSE (bare.placement.shows (C::midiLearn));
    EXPECT_FALSE (bare.placement.shows (C::camera));
    EXPECT_EQ (bare.placement.get (C::chip).getWidth(), 210); // the freed room goes to the chip, up to 210

    EXPECT_EQ (layoutFullNordBar (everything (1280, 0.8f)).headerArea.getHeight(), 45);
    EXPECT_EQ (layoutFullNordBar (everything (1280, 1.4f)).headerArea.getHeight(), 30);

    // A width where the Reverb button fits but the Pad button does not: one "Pedais" button for both.
    bool sawMerged = false;
    for (int w = 700; w <= 1280 && ! sawMerged; w += 2)
    {
        const auto bar = layoutFullNordBar (everything (w));
        if (bar.pedalButtonsMerged)
        {
            sawMerged = true;
            EXPECT_TRUE (bar.placement.shows (C::reverb));
            EXPECT_FALSE (bar.placement.shows (C::pad));
            EXPECT_TRUE (bar.pedalCaptionArea.isEmpty());
        }
    }
    EXPECT_TRUE (sawMerged);

    // A tiny window still gets a header row that does not go negative.
    const auto tiny = layoutFullNordBar (everything (40));
    EXPECT_GE (tiny.placement.get (C::panic).getWidth(), 0);
    EXPECT_FALSE (tiny.placement.shows (C::chip));
}

TEST (NordFullNordBar, PedalColumnWidth)
{
    EXPECT_FLOAT_EQ (fullNordPedalColumnWidth (false, false, true, 500.0f), 0.0f);
    EXPECT_FLOAT_EQ (fullNordPedalColumnWidth (true, false, false, 500.0f), 200.0f);
    EXPECT_FLOAT_EQ (fullNordPedalColumnWidth (false, true, true, 300.0f), 200.0f);  // raised to 200
    EXPECT_NEAR (fullNordPedalColumnWidth (true, true, true, 700.0f), (350.0f - 18.0f) / 1.45f + 35.0f, 1.0e-3f);
    EXPECT_FLOAT_EQ (fullNordPedalColumnWidth (true, true, true, 2000.0f), 300.0f);
}

TEST (NordStageHeader, FunctionsMoveIntoTheOverflowMenu)
{
    struct Case
    {
        int width; bool shortWindow; bool programs;
        bool release, scene, view, catalogue, listen, import, more, pedalBar;
    };
    // W = width − 2·pad; D = W − reserve − chip; the checks take release, scene, view, catalogue, listen, import.
    const Case cases[] = {
        // wide, programs: W 1416 → chip 144, D 878: everything fits, the bar too.
        { 1440, false, true, false, false, false, false, false, false, false, true },
        // wide, programs: W 776 → chip 112, D 270: release 90 and scene 88 fit; view 98 no longer does (92 left).
        { 800, false, true, false, false, true, true, true, true, true, false },
        // narrow, no programs: W 688 → chip 104, D 250: release 88, scene 72, view 78 (238); listen, import out.
        { 700, false, false, false, false, false, false, true, true, true, false },
        // narrow, short, programs: W 608 → t 274, chip 112, bar reserved: D 46 → everything overflows, bar shown.
        { 620, true, true, true, true, true, true, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        StageHeaderInput in;
        in.headerArea = { 0, 0, c.width, 44 };
        in.narrow = c.width < 800;
        in.shortWindow = c.shortWindow;
        in.programsShown = c.programs;
        const auto h = layoutStageHeader (in);
        const auto at = "width " + std::to_string (c.width);

        EXPECT_EQ (h.overflow.releaseNotes, c.release) << at;
        EXPECT_EQ (h.overflow.scene, c.scene) << at;
        EXPECT_EQ (h.overflow.view, c.view) << at;
        EXPECT_EQ (h.overflow.catalogue, c.catalogue) << at;
        EXPECT_EQ (h.overflow.listen, c.listen) << at;
        EXPECT_EQ (h.overflow.import, c.import) << at;
        EXPECT_EQ (h.placement.shows (C::more), c.more) << at;
        EXPECT_EQ (h.placement.shows (C::pedalBar), c.pedalBar) << at;

        // What overflowed is not in the bar, and what stayed is.
        EXPECT_NE (h.placement.shows (C::releaseNotes), c.release) << at;
        EXPECT_NE (h.placement.shows (C::scene), c.scene) << at;
        EXPECT_NE (h.placement.shows (C::console), c.view) << at;
        EXPECT_NE (h.placement.shows (C::listen), c.listen) << at;
        EXPECT_NE (h.placement.shows (C::import), c.import) << at;
        EXPECT_TRUE (h.placement.shows (C::fullNord)) << at;
        EXPECT_TRUE (h.placement.shows (C::back)) << at;
        EXPECT_EQ (h.chipShowsProgramMenu, c.programs) << at;
        EXPECT_EQ (h.placement.shows (C::chip), c.programs) << at;
        EXPECT_TRUE (h.placement.shows (C::catalogue) || c.catalogue) << at;
    }

    StageHeaderInput in;
    in.headerArea = { 0, 0, 1440, 44 };
    in.sectionOverflow = true;
    const auto withSections = layoutStageHeader (in);
    EXPECT_TRUE (withSections.overflow.sectionAndLayer);
    EXPECT_TRUE (withSections.placement.shows (C::more));

    // "← Mesa" sits at the right end of the row, "Mais ▾" just left of it.
    EXPECT_EQ (withSections.placement.get (C::back), juce::Rectangle<int> (1440 - 12 - 90, 6, 90, 32));
    EXPECT_EQ (withSections.placement.get (C::more).getRight(), 1440 - 12 - 90 - 6);
}

TEST (NordHeaderStrips, ButtonStripAndKnobRow)
{
    const auto tight = buttonStripBounds ({ 0, 0, 100, 20 }, 6, 3);
    ASSERT_EQ (tight.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (tight[(size_t) i], juce::Rectangle<int> (i * 20, 0, 20, 20));
    EXPECT_EQ (tight[5].getWidth(), 0);

    const auto roomy = buttonStripBounds ({ 10, 5, 300, 24 }, 4, 6);
    ASSERT_EQ (roomy.size(), 4u);
    EXPECT_EQ (roomy[0], juce::Rectangle<int> (10, 5, 70, 24)); // gap 6, (300 − 18) ÷ 4 = 70
    EXPECT_EQ (roomy[1].getX(), 86);
    EXPECT_EQ (roomy[3].getRight(), 310);                       // the last takes the rest
    EXPECT_TRUE (buttonStripBounds ({ 0, 0, 0, 20 }, 3, 4).empty());
    EXPECT_EQ (buttonStripBounds ({ 0, 0, 50, 20 }, 1, 4)[0].getWidth(), 50);

    const auto knobs = knobRowBounds ({ 0, 0, 90, 40 }, 3, true);
    ASSERT_EQ (knobs.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (knobs[i].getWidth(), 24);
        EXPECT_EQ (knobs[i].getHeight(), 24);
        EXPECT_EQ (knobs[i].getX(), (int) i * 30 + 3);
        EXPECT_EQ (knobs[i].getY(), 0);   // (40 − 16 − 24) ÷ 2
    }
    // Cells narrower than 27 still get 22-pixel knobs, capped by the largest knob the height allows.
    const auto small = knobRowBounds ({ 0, 0, 50, 60 }, 5, false);
    EXPECT_EQ (small[0].getWidth(), 22);
    EXPECT_TRUE (knobRowBounds ({ 0, 0, 40, 0 }, 2, false).empty());
}


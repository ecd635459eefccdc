// The overlay's layout where it depends on the window's size class: the compact columns of the console view, the
// piano's voicing rows, the stage EQ of a short window, the pedal column Full Nord keeps beside a two-row panel, and
// the Full Nord pedals dragged by the player: kept over the drawn instrument and where they were left.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "tests/ui/pedals/PedalTestSupport.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{

using Overlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

using belvarion::test::canvas::EmptyEngine;

/** An engine that offers the continuous pad, so both pedals are shown. */
struct EngineWithPad : EmptyEngine
{
    EngineWithPad()
    {
        belvarion::engine::ExternalPadBridge bridge;
        bridge.setPadKey = [] (int) {};
        engine.hostHooks.setExternalPadBridge (bridge);
    }
};

/** A point of a pedal's own body (no knob, key, switch or display), where a press starts moving the pedal. */
template <typename Pedal>
juce::Point<float> bodyPoint (const Pedal& pedal)
{
    const auto layout = pedal.computeLayout();
    for (int y = 2; y < pedal.getHeight(); y += 3)
        for (int x = 2; x < pedal.getWidth(); x += 3)
            if (pedal.partAt (layout, { (float) x, (float) y }) == Pedal::partBody)
                return { (float) x, (float) y };
    ADD_FAILURE() << "no body point on the pedal";
    return {};
}

} // namespace

//==============================================================================
TEST (NordOverlayPanels, CompactColumnsOfTheConsoleViewHoldEveryControlTheirSectionShows)
{
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    overlay.sectionChosenByUser = true;
    overlay.setSize (1400, 900);
    overlay.consoleButton.onClick();
    ASSERT_TRUE (overlay.compactPanels);

    // PIANO: the picture, the model arrows with the categories between them, the voicings below, the three rows of
    // the right column.
    overlay.currentSection = 1;
    overlay.resized();
    EXPECT_EQ (overlay.pianoPhotoArea, juce::Rectangle<int> (26, 766, 84, 119));
    EXPECT_EQ (overlay.prevModelButton.getBounds(), juce::Rectangle<int> (118, 766, 60, 20));
    EXPECT_EQ (overlay.nextModelButton.getBounds(), juce::Rectangle<int> (625, 766, 60, 20));
    for (const auto& b : overlay.pianoCategoryButtons)
    {
        EXPECT_TRUE (b.isVisible());
        EXPECT_EQ (b.getY(), 766);
        EXPECT_GE (b.getX(), 182);
        EXPECT_LE (b.getRight(), 621);
    }
    EXPECT_EQ (overlay.voicingButtons[0].getBounds().withWidth (1), juce::Rectangle<int> (118, 822, 1, 30));
    EXPECT_EQ (overlay.voicingButtons[5].getRight(), 685);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (overlay.rowLabelAreas[(size_t) i], juce::Rectangle<int> (715, 766 + 31 * i, 70, 28)) << i;

    // SYNTH / PAD: the wave arrows with the engines between them, the editor button, the unison label and buttons.
    overlay.currentSection = 2;
    overlay.resized();
    EXPECT_EQ (overlay.prevWaveButton.getBounds(), juce::Rectangle<int> (26, 766, 74, 20));
    EXPECT_EQ (overlay.nextWaveButton.getBounds(), juce::Rectangle<int> (638, 766, 74, 20));
    for (const auto& b : overlay.synthEngineButtons)
        EXPECT_TRUE (b.isVisible() && b.getX() >= 104 && b.getRight() <= 634) << b.getBounds().toString();
    EXPECT_EQ (overlay.sampleEditorButton.getBounds(), juce::Rectangle<int> (472, 822, 240, 30));
    EXPECT_EQ (overlay.rowLabelAreas[2], juce::Rectangle<int> (26, 790, 82, 95));
    EXPECT_EQ (overlay.unisonButtons[0].getBounds().withWidth (1), juce::Rectangle<int> (108, 822, 1, 30));
    EXPECT_EQ (overlay.unisonButtons[3].getRight(), 462);
    EXPECT_EQ (overlay.filterOnButton.getButtonText(), "FILTER");

    // A tall studio window too low for the studio panels keeps the studio view's gap of 10 between the columns.
    overlay.consoleButton.onClick();
    overlay.currentSection = 0;
    overlay.setSize (1400, 600);
    ASSERT_TRUE (overlay.compactPanels);
    EXPECT_EQ (overlay.panelAreas[0], juce::Rectangle<int> (14, 380, 735, 210));
    EXPECT_EQ (overlay.panelAreas[1], juce::Rectangle<int> (759, 380, 627, 210));
    overlay.detachFromProcessor();
}

TEST (NordOverlayPanels, PianoVoicingsAndTheStageEqFollowTheRoomLeft)
{
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    overlay.sectionChosenByUser = true;
    overlay.currentSection = 1;

    // Each case: the window, then the first and fourth voicing buttons (two rows of three, or one row of six).
    struct Case { int w, h; juce::Rectangle<int> first, fourth; };
    const Case cases[] = {
        // Under the model row the content is 45 high: the row moves it down 22, not 24, and two rows of 21 fit.
        { 900, 600, { 103, 408, 106, 21 }, { 103, 432, 106, 21 } },
        // A short window 250 high leaves 44: all six side by side in one row 34 high, centred.
        { 1000, 250, { 28, 132, 73, 34 }, { 256, 132, 73, 34 } },
    };
    for (const auto& c : cases)
    {
        overlay.setSize (c.w, c.h);
        EXPECT_EQ (overlay.voicingButtons[0].getBounds(), c.first) << c.w << "x" << c.h;
        EXPECT_EQ (overlay.voicingButtons[3].getBounds(), c.fourth) << c.w << "x" << c.h;
    }

    // A short window: the EQ card's content starts 2 below its top like the synth's, under a caption band of 20.
    overlay.setSize (1000, 400);
    EXPECT_EQ (overlay.panelAreas[3], juce::Rectangle<int> (502, 260, 484, 137));
    EXPECT_EQ (overlay.eqOnButton.getBounds(), juce::Rectangle<int> (902, 262, 70, 18));
    EXPECT_EQ (overlay.eqBassSlider.getBounds(), juce::Rectangle<int> (524, 282, 97, 97));
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayHeader, TheStudioPlanStandsOnlyWhileEveryFunctionFitsWithBothArrows)
{
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    overlay.sectionChosenByUser = true;

    // At 800 the catalogue takes the last 68 pixels and "◀" gets none: the header is planned again with "Mais ▾".
    struct Case { int width; bool replanned; };
    for (const auto& c : { Case { 1400, false }, Case { 900, false }, Case { 800, true } })
    {
        overlay.setSize (c.width, 900);
        EXPECT_EQ (overlay.moreButton.isVisible(), c.replanned) << c.width;
        EXPECT_EQ (overlay.consoleButton.isVisible(), ! c.replanned) << c.width << ": the view switch fits only in the plan";
        EXPECT_TRUE (overlay.prevButton.isVisible() && overlay.prevButton.getWidth() >= 20) << c.width;
        EXPECT_TRUE (overlay.sectionButtons[0].isVisible()) << c.width;
    }
    EXPECT_TRUE (overlay.headerOverflow[1]) << "the view switch went into the menu";
    overlay.detachFromProcessor();
}

// The studio header paints its "NORD" badge at the left edge: at no width, tall or short, with or without a program
// list, does a control of the header stand over it (at 960 the "◀" used to cover the badge's last letter).
TEST (NordOverlayHeader, NoControlCoversTheBadgeAtAnyWidth)
{
    EmptyEngine f;
    Overlay overlay (f.engine, 0);
    overlay.sectionChosenByUser = true;

    for (const bool programs : { false, true })
    {
        overlay.programMemoryHasList = programs;

        for (const int height : { 900, 400 })
            for (int width = 640; width <= 1600; width += 8)
            {
                overlay.setSize (width, height);
                const auto badge = overlay.nordBadgeArea();
                ASSERT_FALSE (badge.isEmpty());

                for (auto* b : overlay.headerButtons())
                    if (b->isVisible() && ! b->getBounds().isEmpty())
                        EXPECT_FALSE (b->getBounds().intersects (badge))
                            << width << "x" << height << (programs ? " with programs: " : ": ") << b->getButtonText()
                            << " at " << b->getBounds().toString() << " covers the badge at " << badge.toString();
            }
    }
    overlay.detachFromProcessor();
}

TEST (NordOverlayFullNord, PedalColumnAndViewButtonFollowTheCanvas)
{
    EngineWithPad f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    overlay.fullNordMode = true;

    struct Case { bool reverb, pad, twoRows; };
    const Case cases[] = { { true, false, false }, { false, true, false }, { false, false, false },
                           { true, true, true }, { false, false, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "reverb " << c.reverb << " pad " << c.pad << " two rows " << c.twoRows);
        overlay.reverbPedalShown = c.reverb;
        overlay.padPedalShown = c.pad;
        overlay.canvas.twoRowAllowed = c.twoRows;
        overlay.canvas.pedalBlockRight = 123.0f; // what an earlier studio layout left
        overlay.resized();

        const auto view = overlay.canvas.computeView();
        EXPECT_EQ (view.twoRow, c.twoRows) << "a 1400 × 900 window has room for the two rows";
        EXPECT_EQ (overlay.wholeViewButton.getButtonText(), c.twoRows ? "Ver inteiro" : "Ver painel");

        const bool anyPedal = c.reverb || c.pad;
        if (! anyPedal)
            EXPECT_EQ (overlay.canvas.pedalReserveLeft, 0.0f);
        else if (! c.twoRows)
            EXPECT_EQ (overlay.canvas.pedalReserveLeft, 200.0f);
        else
        {
            // A tall pedal for half the rest height plus its margin, between 200 and 300.
            const float rest = (float) overlay.canvas.getPedalRestArea().getHeight();
            EXPECT_NEAR (overlay.canvas.pedalReserveLeft, juce::jlimit (200.0f, 300.0f, (rest * 0.5f - 18.0f) / 1.45f + 35.0f), 0.5f);
        }

        // One row: nothing is held off a pedal block; two rows: the block ends where the placed pedals end.
        if (! c.twoRows || ! anyPedal)
            EXPECT_EQ (overlay.canvas.pedalBlockRight, 0.0f);
        else
        {
            const auto canvas = overlay.canvas.getBounds();
            const int right = juce::jmax (overlay.reverbPedal.getRight(), overlay.padPedal.getRight());
            EXPECT_EQ (overlay.canvas.pedalBlockRight, (float) (right - canvas.getX()));
        }
    }

    // Back in the console view no pedal stands beside the two-row panel: it is placed as if Full Nord never was.
    overlay.reverbPedalShown = overlay.padPedalShown = true;
    overlay.canvas.twoRowAllowed = true;
    overlay.resized();
    ASSERT_GT (overlay.canvas.pedalReserveLeft, 0.0f);
    ASSERT_GT (overlay.canvas.pedalBlockRight, 0.0f);
    EmptyEngine fresh;
    Overlay untouched (fresh.engine, 0);
    for (auto* o : { &overlay, &untouched })
    {
        o->fullNordMode = false;
        o->canvas.twoRowAllowed = true;
        o->consoleMode = true;
        o->setSize (1400, 900);
        o->resized();
    }
    EXPECT_EQ (overlay.canvas.pedalReserveLeft, 0.0f);
    EXPECT_EQ (overlay.canvas.computeView().upper, untouched.canvas.computeView().upper);
    untouched.detachFromProcessor();
    overlay.detachFromProcessor();
}

TEST (NordOverlayFullNord, TheChipNamesTheRunningProgramAsSoonAsTheBarIsLaidOut)
{
    belvarion::test::canvas::EngineWithProgram f;
    Overlay overlay (f.engine, 0);
    overlay.setSize (1400, 900);
    ASSERT_FALSE (overlay.stage4Programs.empty());
    EXPECT_EQ (overlay.programsButton.getButtonText(), juce::String::fromUTF8 ("Programas A\xe2\x80\x93H \xe2\x96\xbe"));

    overlay.fullNordMode = true;
    overlay.resized();
    ASSERT_TRUE (overlay.programsButton.isVisible());
    const auto text = overlay.programsButton.getButtonText();
    EXPECT_TRUE (text.contains (overlay.programText)) << text;
    EXPECT_FALSE (text.startsWith ("Programas A")) << text;
    overlay.detachFromProcessor();
}

//==============================================================================
TEST (NordOverlayPedals, ADraggedPedalStaysOverTheInstrumentAndWhereThePlayerLeftIt)
{
    EngineWithPad f;
    Overlay overlay (f.engine, 0);
    overlay.sectionChosenByUser = true;

    struct Case { bool twoRows; int w, h; juce::Point<float> drag; };
    const Case cases[] = {
        { false, 1280, 720, { -3000.0f, -3000.0f } },   // towards the bar: stops at the canvas's top-left
        { false, 1280, 720, { 3000.0f, 3000.0f } },     // and at its bottom-right corner
        { true, 1400, 900, { -3000.0f, -3000.0f } },    // the same beside the two-row panel
        { true, 1400, 900, { 3000.0f, 3000.0f } },
    };
    overlay.fullNordMode = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.twoRows ? "two rows " : "one row ") << c.w << "x" << c.h << " "
                                         << c.drag.toString());
        overlay.canvas.twoRowAllowed = c.twoRows;
        overlay.reverbPedalPosition[0] = overlay.reverbPedalPosition[1] = -1.0f;
        overlay.setSize (c.w, c.h);
        overlay.resized();
        const auto canvas = overlay.canvas.getBounds();
        ASSERT_TRUE (overlay.reverbPedal.isVisible());
        EXPECT_EQ (overlay.reverbPedal.dragLimit, canvas);
        EXPECT_EQ (overlay.padPedal.dragLimit, canvas);

        belvarion::test::pedals::Hand<SolmeaReverbPedal> hand (overlay.reverbPedal);
        hand.press (bodyPoint (overlay.reverbPedal));
        hand.dragBy (c.drag);
        hand.releaseBy (c.drag);

        const auto dropped = overlay.reverbPedal.getBounds();
        EXPECT_TRUE (canvas.contains (dropped)) << dropped.toString() << " in " << canvas.toString();
        if (c.drag.x < 0)
            EXPECT_EQ (dropped.getPosition(), canvas.getPosition());
        else
            EXPECT_EQ (dropped.getBottomRight(), canvas.getBottomRight());

        // The next layout (a refresh, a resize of the same window) leaves it there.
        overlay.resized();
        EXPECT_EQ (overlay.reverbPedal.getBounds(), dropped);
    }

    // A larger window keeps the pedal at the same share of the overlay, still over the instrument.
    overlay.setSize (1400, 900);
    overlay.resized();
    belvarion::test::pedals::Hand<SolmeaReverbPedal> hand (overlay.reverbPedal);
    hand.press (bodyPoint (overlay.reverbPedal));
    hand.dragBy ({ 40.0f, 10.0f });
    hand.releaseBy ({ 40.0f, 10.0f });
    const auto at = overlay.reverbPedal.getPosition();
    EXPECT_FLOAT_EQ (overlay.reverbPedalPosition[0], (float) at.x / 1400.0f);
    EXPECT_FLOAT_EQ (overlay.reverbPedalPosition[1], (float) at.y / 900.0f);
    overlay.setSize (1600, 1000);
    const auto canvas = overlay.canvas.getBounds();
    EXPECT_TRUE (canvas.contains (overlay.reverbPedal.getBounds()));
    const int expectedX = (int) std::nearbyint (overlay.reverbPedalPosition[0] * 1600.0f);
    EXPECT_EQ (overlay.reverbPedal.getX(), juce::jlimit (canvas.getX(), canvas.getRight() - overlay.reverbPedal.getWidth(), expectedX));
    overlay.detachFromProcessor();
}

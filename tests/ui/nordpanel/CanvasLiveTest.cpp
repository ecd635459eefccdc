// The live state of the panel canvas on a recording fake engine: where rotary controls stand, meter segments, the
// value readout's split, the PROGRAMA button of a location, key shapes and split markers, the pedal areas, the change
// detection of snapshot and signature, mapped values and presses, and painting every live look into an image.

#include "tests/ui/nordpanel/CanvasFakeEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace belvarion::test::canvas;
namespace faithful = belvarion::nord::faithful;

namespace
{

using LiveRig = CountingCanvasRig;

// Runs the painter as if it drew on the whole photo: the translation moves the area's top left
// corner to pixel (0, 0), so image x plus photoArea.getX() is a photo x again.
juce::Image livePaintPhoto (const std::function<void (juce::Graphics&)>& painter, juce::Rectangle<int> photoArea)
{
    // The last argument clears the image to transparent, so a pixel the painter leaves alone has
    // alpha 0 and cannot pass as amber.
    juce::Image image (juce::Image::ARGB, photoArea.getWidth(), photoArea.getHeight(), true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::translation ((float) -photoArea.getX(), (float) -photoArea.getY()));
    painter (g);
    return image;
}

// The alpha limit drops faint antialiased edges, and the blue limit keeps white and light grey
// from counting as amber.
bool liveIsAmber (juce::Colour c) { return c.getAlpha() > 100 && c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 120; }

} // namespace

TEST (PanelCanvasLive, KnobPositions)
{
    // setup puts the canvas or engine into the state under test before knobNorm is read; an empty
    // setup tests the value a fresh rig gives.
    struct Row { const char* what; std::function<void (LiveRig&)> setup; int id; float expected; };
    // The expected values fix each control's scale. A stored master level of 1.25 passes through
    // unclamped, while a drive of 300 is held at 1. Unison 2 gives 2/3, so its full scale is 3.
    // The endless dials do not report a share of a turn: a quarter turn reads 1 and three quarters
    // read 0.
    const Row rows[] = {
        { "master level as stored", [] (LiveRig& r) { r.canvas.masterLevelValue = 1.25f; }, 3, 1.25f },
        { "rotary drive /127", [] (LiveRig& r) { r.canvas.snapshot.rotaryDrive = 127; }, 5, 1.0f },
        { "rotary drive clamped", [] (LiveRig& r) { r.canvas.snapshot.rotaryDrive = 300; }, 5, 1.0f },
        { "program dial quarter turn", [] (LiveRig& r) { r.canvas.programDialAngle = juce::MathConstants<float>::halfPi; }, 72, 1.0f },
        { "piano dial three quarters", [] (LiveRig& r) { r.canvas.pianoModelDialAngle = 3.0f * juce::MathConstants<float>::halfPi; }, 57, 0.0f },
        { "encoder 1 page 0 attack", [] (LiveRig& r) { r.canvas.snapshot.synthKnobs[4] = 0.3f; }, 102, 0.3f },
        { "encoder 2 page 1 resonance", [] (LiveRig& r) { r.canvas.synthPage = 1; r.canvas.snapshot.synthKnobs[1] = 0.7f; }, 103, 0.7f },
        { "encoder 3 page 2 unison", [] (LiveRig& r) { r.canvas.synthPage = 2; r.canvas.snapshot.synthUnison = 2; }, 104, 2.0f / 3.0f },
        { "encoder 3 page 3 without session", [] (LiveRig& r) { r.canvas.synthPage = 3; }, 104, 0.0f },
        { "encoder 2 page 3 vibrato amount", [] (LiveRig& r) { r.canvas.synthPage = 3; r.engine.nordSession.active = true;
                                                               // A vibratoAmount of 25 reads 0.5, so this control's
                                                               // full scale is 50, not 127. The session must be
                                                               // active for the layer's value to be used.
                                                               r.engine.nordSession.program.synth.layers[0].vibratoAmount = 25; }, 103, 0.5f },
        { "LFO RATE without session", [] (LiveRig&) {}, 121, 0.5f },
        { "ARP RATE without session", [] (LiveRig&) {}, 111, 0.5f },
        { "ARP RANGE without session", [] (LiveRig&) {}, 113, 0.0f },
        { "LFO RATE of the selected synth layer", [] (LiveRig& r) { r.engine.nordSession.active = true; r.canvas.synthSub = 2;
                                                                    // The rate is set in layer 2 alone and synthSub
                                                                    // selects that layer, so reading another layer would
                                                                    // miss the 127 that gives 1.0.
                                                                    r.engine.nordSession.program.synth.layers[2].lfoRate = 127; }, 121, 1.0f },
        { "EQ bass as stored", [] (LiveRig& r) { r.canvas.snapshot.eqBass = 0.35f; }, 163, 0.35f },
        { "delay tempo clamped", [] (LiveRig& r) { r.canvas.snapshot.fx.delayTempo = 40000; }, 174, 1.0f },
        { "reverb amount", [] (LiveRig& r) { r.canvas.snapshot.fx.reverbAmount = 0; }, 202, 0.0f },
        { "OSC ENV AMT", [] (LiveRig&) {}, 126, 0.5f },
        { "a button", [] (LiveRig&) {}, 11, 0.5f },
    };

    for (const auto& row : rows)
    {
        // A new rig for each row keeps a page, session or dial angle set by one row from reaching
        // the next.
        LiveRig rig;
        row.setup (rig);
        EXPECT_NEAR (rig.canvas.knobNorm (row.id), row.expected, 1.0e-5f) << row.what;
    }
}

TEST (PanelCanvasLive, MeterSegments)
{
    // The meter has 12 segments and rounds to the nearest: 64/127 × 12 is about 6.05 and lights 6,
    // 0.04 × 12 = 0.48 lights none, and 1/24, exactly half a segment, already lights one.
    const std::pair<float, int> rows[] = { { 1.0f, 12 }, { 64.0f / 127.0f, 6 }, { 0.0f, 0 }, { 1.0f / 24.0f, 1 }, { 0.04f, 0 } };

    for (const auto& [level, lit] : rows)
        EXPECT_EQ (faithful::litMeterSegments (level), lit) << level;
}

TEST (PanelCanvasLive, ReadoutTexts)
{
    struct Row { juce::String text; int control; std::function<void (Canvas&)> setup; const char* label; const char* value; bool bipolar; };
    // A text splits at its double space or at its colon; in "A  B: c" the double space wins and
    // the colon stays in the value. A text with neither takes its value from the control: EQ bass
    // 0.35 lies 0.15 below the centre of a half-range of 0.5, hence -30%, and treble 0.8 gives
    // 60%. An endless dial leaves the value empty.
    const Row rows[] = {
        { "DRAWBAR 1: 4", 29, [] (Canvas& c) { c.snapshot.drawbars[0] = 4; }, "DRAWBAR 1", "4", false },
        { "ORGAN A  100%", 9, [] (Canvas& c) { c.snapshot.layerLevel[0] = 127; }, "ORGAN A", "100%", false },
        { "A  B: c", 3, [] (Canvas&) {}, "A", "B: c", false },
        { "EQ BASS", 163, [] (Canvas& c) { c.snapshot.eqBass = 0.35f; }, "EQ BASS", "-30%", true },
        { "EQ TREBLE", 165, [] (Canvas& c) { c.snapshot.eqTreble = 0.8f; }, "EQ TREBLE", "60%", true },
        { "COMP AMOUNT", 189, [] (Canvas& c) { c.snapshot.fx.compAmount = 127; }, "COMP AMOUNT", "100%", false },
        { "PIANO MODEL", 57, [] (Canvas&) {}, "PIANO MODEL", "", false },
    };

    for (const auto& row : rows)
    {
        LiveRig rig;
        row.setup (rig.canvas);
        rig.canvas.hudText = row.text;
        rig.canvas.hudControl = row.control;
        juce::String label, value;
        float norm = 0.0f;
        bool bipolar = false;
        rig.canvas.hudLabelAndValue (label, value, norm, bipolar);
        EXPECT_EQ (label, row.label) << row.text;
        EXPECT_EQ (value, row.value) << row.text;
        EXPECT_EQ (bipolar, row.bipolar) << row.text;
    }

    // The endless dials have no bar.
    LiveRig rig;
    rig.canvas.hudControl = 72;
    // Starts as true so that the check below proves hudNorm writes the flag even when it returns a
    // negative value for "no bar".
    bool bipolar = true;
    EXPECT_LT (rig.canvas.hudNorm (bipolar), 0.0f);
    EXPECT_FALSE (bipolar);
}

TEST (PanelCanvasLive, ProgramButtonOfTheLocation)
{
    // The last digit picks the button, less one and held to 0..7: "A:13" gives 2, "C:29" would
    // give 8 and is held at 7, "A:10" would give -1 and is held at 0. Without a colon followed by
    // two digits the result is -1, meaning no button.
    const std::pair<const char*, int> rows[] = { { "A:11", 0 }, { "A:13", 2 }, { "B:18", 7 }, { "C:29", 7 }, { "A:10", 0 },
                                                 { "A11", -1 }, { "A:", -1 }, { "A:1", -1 } };

    for (const auto& [location, button] : rows)
    {
        LiveRig rig;
        rig.canvas.snapshot.location = location;
        EXPECT_EQ (rig.canvas.currentProgramButton(), button) << location;
    }
}

TEST (PanelCanvasLive, KeyShapesFollowTheirBlackNeighbours)
{
    // A0 is notched only on its right, under A#0 (left edge 108.5082 in key space); B0 only on its left; C8 not at all.
    const auto a0 = faithful::whiteKeyShape (0, 0.0f);
    // This height crosses the black keys, where the notches are; the checks at 560 and 590 lie in
    // the front part, where a white key has its full width.
    const float y = 400.0f;
    EXPECT_TRUE (a0.contains (faithful::toPhotoX (78.0f, y), y));
    EXPECT_TRUE (a0.contains (faithful::toPhotoX (107.5f, y), y));
    EXPECT_FALSE (a0.contains (faithful::toPhotoX (109.5f, y), y));
    EXPECT_TRUE (a0.contains (faithful::toPhotoX (109.5f, 560.0f), 560.0f));

    // The right edge of A#0 falls between 129.5 and 131.5 in key space, so B0 begins there at this
    // height.
    const auto b0 = faithful::whiteKeyShape (1, 0.0f);
    EXPECT_FALSE (b0.contains (faithful::toPhotoX (129.5f, y), y));
    EXPECT_TRUE (b0.contains (faithful::toPhotoX (131.5f, y), y));

    const auto c8 = faithful::whiteKeyShape (51, 0.0f);
    // Equal bounds alone would not rule out a notch, because the full-width front part sets them.
    // The point one unit inside the left edge at y 400 is what would expose one.
    const auto full = faithful::whiteKeyQuad (51, faithful::keysTop, faithful::keysBottom, 0.0f);
    EXPECT_NEAR (c8.getBounds().getX(), full.getBounds().getX(), 1.0e-3f);
    EXPECT_NEAR (c8.getBounds().getRight(), full.getBounds().getRight(), 1.0e-3f);
    const float mid = 0.5f * (faithful::whiteEdge (50) + faithful::keysRight);
    EXPECT_TRUE (c8.contains (faithful::toPhotoX (faithful::whiteEdge (50) + 1.0f, y), y));
    EXPECT_TRUE (c8.contains (faithful::toPhotoX (mid, 590.0f), 590.0f));
}

TEST (PanelCanvasLive, SplitMarkersStandAtTheirBoundaries)
{
    const juce::Rectangle<int> band (60, 340, 2060, 30);
    // Returns the photo x of each amber pixel on photo row 353, repainting the markers on each
    // call so that later changes to the split show.
    auto amberColumns = [&band] (Canvas& canvas)
    {
        const auto image = livePaintPhoto ([&canvas] (juce::Graphics& g) { canvas.paintSplitMarkers (g); }, band);
        std::vector<int> xs;
        for (int x = 0; x < image.getWidth(); ++x)
            if (liveIsAmber (image.getPixelAt (x, 353 - band.getY())))
                xs.push_back (x + band.getX());
        return xs;
    };
    // Takes a white key boundary from key space to the photo at the sampled row, shrinking
    // distances from x 1086: a boundary 500 units to its right lands about 486.7 to its right.
    auto expectedX = [] (int boundary) { return (faithful::whiteEdge (boundary) - 1086.0f) * 0.9734168f + 1086.0f; };

    LiveRig rig;
    // A reference into the canvas's own snapshot, so the assignments below reach the painter
    // without being copied back.
    auto& split = rig.canvas.snapshot.split;
    split.on = true;
    split.lowOn = true;
    // White keys count from A0 = 0, which makes C2 key 9; its left edge is boundary 8.
    split.lowPosition = 0;   // before C2
    split.highOn = true;
    // C7 is white key 44, so the clamped position has to appear at boundary 43.
    split.highPosition = 14; // stored out of range: C7
    split.midOn = false;
    const auto xs = amberColumns (rig.canvas);
    ASSERT_FALSE (xs.empty());

    // The tolerance of 2.5 pixels allows for the marker's width and antialiasing; one amber column
    // close enough is a match.
    auto near = [&xs] (float x) { for (int v : xs) if (std::abs ((float) v - x) <= 2.5f) return true; return false; };
    EXPECT_TRUE (near (expectedX (8)));
    EXPECT_TRUE (near (expectedX (43)));
    EXPECT_FALSE (near (expectedX (22))); // the mid point is off

    split.on = false; // flags stay set
    EXPECT_TRUE (amberColumns (rig.canvas).empty());
}

TEST (PanelCanvasLive, PedalAreasInTheOneRowView)
{
    // 2130 wide and 598 high: the instrument is 544 high at y 27, so the band above reaches photo y 29 at 56 pixels:
    // exactly the smallest area (60 × 40 after the inset); the 27 pixels below hold nothing.
    LiveRig rig;
    rig.canvas.setBounds (0, 0, 2130, 598);
    auto areas = rig.canvas.getPedalFreeAreas();
    ASSERT_EQ (areas.size(), 1u);
    // An inset of 8 on each side turns the 2130 × 56 band into 2114 × 40.
    EXPECT_EQ (areas[0].area, juce::Rectangle<int> (8, 8, 2114, 40));
    EXPECT_FALSE (areas[0].below);
    EXPECT_EQ (rig.canvas.getPedalRestArea(), juce::Rectangle<int> (64, 8, 1534, 48));

    // The instrument is centred, so two pixels less height move it up by one: the band is 55 high
    // and the inset leaves 39, below the minimum of 40.
    rig.canvas.setBounds (0, 0, 2130, 596); // one pixel less: dropped
    EXPECT_TRUE (rig.canvas.getPedalFreeAreas().empty());

    // A tall canvas: the room below the instrument is offered for pedals standing on its top edge.
    rig.canvas.setBounds (0, 0, 2130, 900);
    areas = rig.canvas.getPedalFreeAreas();
    ASSERT_EQ (areas.size(), 2u);
    EXPECT_TRUE (areas[1].below);
    // The spare 900 − 544 = 356 pixels are split evenly, so the instrument ends at 178 + 544 = 722
    // with 178 pixels below it, less 8 at both top and bottom.
    EXPECT_EQ (areas[1].area, juce::Rectangle<int> (8, 722 + 8, 2114, 178 - 16));

    // An instrument filling a small canvas's height leaves no room at all.
    rig.canvas.setBounds (0, 0, 392, 100);
    EXPECT_TRUE (rig.canvas.getPedalFreeAreas().empty());
    // With no room the rest area is still returned as a rectangle; a height of zero or less is the
    // sign to look for.
    EXPECT_LE (rig.canvas.getPedalRestArea().getHeight(), 0);
}

TEST (PanelCanvasLive, PedalRestAreaInTheTwoRowViewNeedsA150PixelColumn)
{
    for (const float reserve : { 60.0f, 420.0f })
    {
        LiveRig rig;
        rig.canvas.twoRowAllowed = true;
        rig.canvas.pedalReserveLeft = reserve;
        rig.canvas.setBounds (0, 0, 1400, 900);
        const auto view = rig.canvas.computeView();
        ASSERT_TRUE (view.twoRow);
        // The two strips may start at different x positions, so the free column ends at the
        // leftmost of them.
        const float left = juce::jmin (view.upperClip.getX(), view.lowerClip.getX());
        // The 16 pixels are a margin of 8 on both sides of the column; strips starting at x 166
        // leave exactly 150, which is just enough.
        const float free = juce::jmax (left - 16.0f, 0.0f);
        const auto rest = rig.canvas.getPedalRestArea();

        // The branch follows the computed view instead of assuming which reserve is wide enough. A
        // wide column is used from y 8 to 8 pixels above the keyboard; otherwise the rest area
        // starts 8 pixels below the keyboard's top edge.
        if (free >= 150.0f)
            EXPECT_EQ (rest, juce::Rectangle<int> (8, 8, (int) std::nearbyint (free), (int) std::nearbyint (view.keysTop - 16.0f))) << reserve;
        else
            EXPECT_EQ (rest.getY(), (int) std::nearbyint (view.keysTop + 8.0f)) << reserve;
    }
}

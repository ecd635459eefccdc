// The panel canvas painted offscreen: the one-row view builds only the artwork tiles its clip reaches, the two-row view
// paints its background, strips, keyboard band and separator, the strip upkeep marks the bands of the current view,
// and a component without size paints nothing.

#include "tests/ui/nordpanel/CanvasFakeEngine.h"
#include "tests/ui/nordpanel/CanvasLeds.h"

#include <gtest/gtest.h>

using namespace belvarion::test::canvas;

namespace
{

int canvasPaintBuiltTiles (const Canvas& canvas)
{
    int built = 0;

    for (const auto& strip : canvas.artwork.strips())
        for (const auto& tile : strip.tiles)
            built += tile.isValid() ? 1 : 0;

    return built;
}

juce::Image canvasPaintOffscreen (Canvas& canvas, juce::Rectangle<int> clip, juce::Colour background = juce::Colours::black)
{
    juce::Image image (juce::Image::ARGB, canvas.getWidth(), canvas.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (background);
    g.reduceClipRegion (clip);
    canvas.paint (g);
    return image;
}

} // namespace

TEST (PanelCanvasPaint, OneRowBuildsOnlyTheTilesItsClipReaches)
{
    FakeEngine engine;
    Canvas canvas (engine, 0);
    canvas.setBounds (0, 0, 2200, 562); // 2200 pixels wide: three tiles of at most 1024

    const auto image = canvasPaintOffscreen (canvas, { 0, 0, 300, 562 });
    ASSERT_EQ (canvas.artwork.strips().size(), 4u);
    EXPECT_EQ (canvasPaintBuiltTiles (canvas), 1);

    // Outside the clip nothing was drawn; inside, the red body.
    EXPECT_EQ (image.getPixelAt (1500, 300), juce::Colours::black);
    const auto body = image.getPixelAt (120, 200);
    EXPECT_GT (body.getRed(), body.getGreen() + 40);

    // A full repaint builds the rest, and a second one builds nothing more.
    canvasPaintOffscreen (canvas, canvas.getLocalBounds());
    EXPECT_EQ (canvasPaintBuiltTiles (canvas), 3);
    canvasPaintOffscreen (canvas, canvas.getLocalBounds());
    EXPECT_EQ (canvasPaintBuiltTiles (canvas), 3);
}

TEST (PanelCanvasPaint, TwoRowsPaintBackgroundStripsKeyboardAndSeparator)
{
    FakeEngine engine;
    Canvas canvas (engine, 0);
    canvas.twoRowAllowed = true;
    canvas.setBounds (0, 0, 1400, 900);
    const auto view = canvas.computeView();
    ASSERT_TRUE (view.twoRow);

    // A clip that stops just above the keyboard band still gets the separator; nothing below it is painted.
    const int top = (int) std::floor (view.keysTop);
    const auto edge = canvasPaintOffscreen (canvas, { 0, top - 4, 1400, 4 }, juce::Colours::white);
    EXPECT_LT (edge.getPixelAt (700, top - 1).getBrightness(), 0.1f);
    EXPECT_EQ (edge.getPixelAt (700, top + 30), juce::Colours::white);
    EXPECT_EQ (edge.getPixelAt (700, 10), juce::Colours::white);

    const auto image = canvasPaintOffscreen (canvas, canvas.getLocalBounds());

    if (const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {})); folder.isDirectory())
        if (auto out = folder.getChildFile ("panel-canvas-two-rows.png").createOutputStream())
            juce::PNGImageFormat().writeImageToStream (image, *out);

    EXPECT_EQ (image.getPixelAt (3, 10), juce::Colour (0xff871c26)); // background outside the strips
    const auto strip = view.upperClip.getCentre().toInt();
    EXPECT_NE (image.getPixelAt (strip.x, strip.y), juce::Colour (0xff871c26));
    const auto whiteKey = image.getPixelAt (700, (int) (view.keysTop + (900.0f - view.keysTop) * 0.85f));
    EXPECT_GT (whiteKey.getBrightness(), 0.6f);

    // Three bands are in use: the two panel strips and the keyboard.
    int used = 0;
    for (const auto& s : canvas.artwork.strips())
        used += s.tiles.empty() ? 0 : 1;
    EXPECT_EQ (used, 3);

    canvas.refreshStripUse (true);
    used = 0;
    for (const auto& s : canvas.artwork.strips())
        used += s.tiles.empty() ? 0 : 1;
    EXPECT_EQ (used, 3);
}

TEST (PanelCanvasPaint, AComponentWithoutSizePaintsNothing)
{
    FakeEngine engine;
    Canvas canvas (engine, 0);
    canvas.setBounds (0, 0, 0, 300);
    juce::Image image (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (image);
    canvas.paint (g);
    EXPECT_EQ (canvasPaintBuiltTiles (canvas), 0);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (PanelCanvasPaint, TheFxTargetsLayerLedIsHighlighted)
{
    FakeEngine engine;
    Canvas canvas (engine, 0);
    canvas.setBounds (0, 0, 2130, 544); // photo = screen + (21, 97)
    canvas.snapshot.layerOn = { true, true, true, true, false, false, false };

    auto ledPixel = [&canvas] (int id)
    {
        const auto image = canvasPaintOffscreen (canvas, canvas.getLocalBounds());
        const auto led = canvasLayerLed (id);
        return image.getPixelAt ((int) std::lround (led.x - 21.0f), (int) std::lround (led.y - 97.0f));
    };
    // A lit LED's hot centre is brighter than its colour: amber keeps red on top and green well above blue; a
    // layer key's own green keeps green on top.
    auto amber = [] (juce::Colour c) { return c.getRed() > 200 && c.getRed() >= c.getGreen() && c.getGreen() - c.getBlue() > 60; };
    auto green = [] (juce::Colour c) { return c.getGreen() > c.getRed() + 20 && c.getGreen() - c.getBlue() > 60; };

    // The piano is the target with piano B selected: B amber, A its own green.
    canvas.snapshot.fxTargetSection = 1;
    canvas.pianoSub = 1;
    EXPECT_TRUE (amber (ledPixel (42)));
    EXPECT_TRUE (green (ledPixel (41)));

    // The organ is the target: both organ LEDs amber, the pianos green.
    canvas.snapshot.fxTargetSection = 0;
    EXPECT_TRUE (amber (ledPixel (11)));
    EXPECT_TRUE (amber (ledPixel (12)));
    EXPECT_TRUE (green (ledPixel (42)));
}

TEST (PanelCanvasPaint, HoverTagsStayInsideThePanelArea)
{
    FakeEngine engine;
    Canvas canvas (engine, 0);
    canvas.setBounds (0, 0, 1065, 272);
    const auto view = canvas.computeView();
    const auto font = SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, 13.0f, 0.02f);

    // PIANO sits at the top of the panel: its tag would leave the component, so it goes below the button.
    const auto piano = Canvas::controlScreenRect (view, 38);
    const auto below = canvas.hoverTagRect (view, 38, font);
    EXPECT_GE (below.getY(), piano.getBottom() + 5.0f - 0.01f);

    // A control placed 5 pixels from the right edge: its tag is pushed left to stay 4 pixels inside.
    const auto store = belvarion::nord::canvasview::itemPhotoRect (68);
    auto edge = view;
    edge.upper.setX (1060.0f - (store.getCentreX() - 21.0f) * edge.upper.getWidth() / 2130.0f);
    const auto c = Canvas::controlScreenRect (edge, 68);
    ASSERT_NEAR (c.getCentreX(), 1060.0f, 0.01f);
    const auto tag = canvas.hoverTagRect (edge, 68, font);
    EXPECT_NEAR (tag.getRight(), 1065.0f - 4.0f, 0.01f);
    EXPECT_LT (tag.getCentreX(), c.getCentreX() - 10.0f);

    // The keyboard and Id 0 have no tag.
    EXPECT_TRUE (canvas.hoverTagRect (view, belvarion::nord::faithful::keyboardId, font).isEmpty());
    EXPECT_TRUE (canvas.hoverTagRect (view, 0, font).isEmpty());
}

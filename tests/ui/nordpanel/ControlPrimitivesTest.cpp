// The drawing primitives of one control or LED, rendered at a high scale: faces by state, the pressed face lower, LEDs
// dark but never their raw colour when off, triangles pointing their way, knob scales by Id, and degenerate sizes.

#include "ui/nordpanel/PanelArtwork.h"
#include "tests/ui/nordpanel/PanelArtTestSupport.h"

#include <gtest/gtest.h>

namespace fa = belvarion::nord::faithful;
namespace look = belvarion::test::look;
using namespace belvarion::test::panelart;

namespace
{

constexpr float primScale = 16.0f;
const juce::Rectangle<float> primWindow (0.0f, 0.0f, 40.0f, 40.0f);
const juce::Rectangle<float> wideButton (5.0f, 5.0f, fa::buttonW, fa::buttonH);

juce::Image renderPrimitive (const std::function<void (juce::Graphics&)>& paint)
{
    return renderPhotoWindow (primWindow, primScale, paint, juce::Colours::white);
}

juce::Colour primPixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt ((int) (x * primScale), (int) (y * primScale));
}

// The top edge of the face: the first row, going down the button's middle column from the cap, that has the face's
// colour.
int faceTopRow (const juce::Image& image, juce::Colour face)
{
    const int x = (int) (wideButton.getCentreX() * primScale);
    for (int y = (int) (wideButton.getY() * primScale); y < (int) (wideButton.getBottom() * primScale); ++y)
        if (look::near (image.getPixelAt (x, y), face, 8))
            return y;
    return -1;
}

} // namespace

TEST (PanelPrimitives, PushControlFacesByState)
{
    struct Case
    {
        const char* what;
        std::function<void (juce::Graphics&)> draw;
        juce::uint32 face;
    };

    const Case cases[] = {
        { "black released", [] (juce::Graphics& g) { fa::drawBlackButton (g, wideButton, false); }, 0xff2c2d28 },
        { "black pressed", [] (juce::Graphics& g) { fa::drawBlackButton (g, wideButton, true); }, 0xff21221e },
        { "red dark", [] (juce::Graphics& g) { fa::drawRedButton (g, wideButton, false, false); }, 0xffb84a44 },
        { "red lit", [] (juce::Graphics& g) { fa::drawRedButton (g, wideButton, true, true); }, 0xffdb5d55 },
        { "grey released", [] (juce::Graphics& g) { fa::drawGrayKey (g, wideButton, false); }, 0xff9d9996 },
        { "grey lit", [] (juce::Graphics& g) { fa::drawGrayKey (g, wideButton, true); }, 0xff8b8784 },
    };

    for (const auto& c : cases)
    {
        const auto image = renderPrimitive (c.draw);
        const auto got = primPixel (image, wideButton.getCentreX(), wideButton.getCentreY());
        EXPECT_TRUE (look::near (got, juce::Colour (c.face), 10)) << c.what << ": " << look::hex (got);
    }

    // A lit grey key's face sits half a photo unit lower.
    const auto released = renderPrimitive ([] (juce::Graphics& g) { fa::drawGrayKey (g, wideButton, false); });
    const auto pressed = renderPrimitive ([] (juce::Graphics& g) { fa::drawGrayKey (g, wideButton, true); });
    const int releasedTop = faceTopRow (released, juce::Colour (0xffa5a19e));
    const int pressedTop = faceTopRow (pressed, juce::Colour (0xff908c89));
    ASSERT_GE (releasedTop, 0);
    EXPECT_NEAR (pressedTop - releasedTop, 0.5f * primScale, 2.0f);
}

TEST (PanelPrimitives, DegenerateSizesDrawNothingOutsideTheirPlace)
{
    for (auto size : { juce::Point<float> (0.5f, 0.5f), { 0.0f, 0.0f }, { 30.0f, 0.2f } })
    {
        const juce::Rectangle<float> r (10.0f, 10.0f, size.x, size.y);
        const auto image = renderPrimitive ([&] (juce::Graphics& g)
        {
            fa::drawBlackButton (g, r, true);
            fa::drawRedButton (g, r, true, false);
            fa::drawGrayKey (g, r, true);
        });
        const auto ink = look::boundsWhere (image, [] (juce::Colour c) { return c != juce::Colours::white; });
        // The shadow lies 0.8 lower and is 0.8 larger; the highlight line keeps its 1.6 insets, so on a cap of no
        // width it reaches 1.6 past either side.
        const auto allowed = juce::Rectangle<float>::leftTopRightBottom (r.getX() - 1.8f, r.getY() - 0.2f, r.getRight() + 2.6f,
                                                                         r.getBottom() + 1.8f) * primScale;
        EXPECT_TRUE (ink.isEmpty() || allowed.toNearestIntEdges().expanded (1).contains (ink))
            << size.x << "x" << size.y << " ink " << ink.toString() << " allowed " << allowed.toString();
    }
}

TEST (PanelPrimitives, LedsOffAreDarkenedAndLitOnesGlow)
{
    const juce::Colour green (0xff9be02e);
    const float x = 20.0f, y = 20.0f, rho = fa::splitLedRadius;

    const auto off = renderPrimitive ([&] (juce::Graphics& g) { fa::drawLed (g, x, y, false, green, rho); });
    const auto lit = renderPrimitive ([&] (juce::Graphics& g) { fa::drawLed (g, x, y, true, green, rho); });
    const auto shapeOff = renderPrimitive ([&] (juce::Graphics& g) { fa::drawLedShape (g, { 1, x, y, 0, green.getARGB(), 0 }, false, green); });

    const auto darkened = green.interpolatedWith (juce::Colour (0xff595554), 0.97f);
    EXPECT_TRUE (look::near (primPixel (off, x, y + 0.5f * rho), darkened, 6)) << look::hex (primPixel (off, x, y + 0.5f * rho));
    EXPECT_TRUE (look::near (primPixel (shapeOff, x, y + 0.5f * rho), darkened, 6));
    EXPECT_TRUE (look::near (primPixel (lit, x, y + 0.5f * rho), green, 12)) << look::hex (primPixel (lit, x, y + 0.5f * rho));

    // The glow reaches past the body only when lit.
    EXPECT_EQ (primPixel (off, x + 2.0f * rho, y), juce::Colours::white);
    EXPECT_NE (primPixel (lit, x + 2.0f * rho, y), juce::Colours::white);
}

TEST (PanelPrimitives, TriangleLedsPointTheirWay)
{
    const juce::Colour red (0xfff25a52);
    const float x = 20.0f, y = 20.0f;

    // The ink's extent across the pointing direction, near the tip and near the base.
    const auto extentAcross = [&] (const juce::Image& image, bool horizontalPointing, float offset)
    {
        int n = 0;
        for (int i = -60; i <= 60; ++i)
        {
            const float along = offset, across = (float) i / primScale;
            const auto c = horizontalPointing ? primPixel (image, x + along, y + across) : primPixel (image, x + across, y + along);
            n += look::near (c, juce::Colour (0xff5c5c5d), 20) ? 1 : 0;
        }
        return n;
    };

    struct Case
    {
        std::uint8_t shape;
        bool horizontal;
        float tipSide; // -1: the tip lies towards smaller x (or y)
    };

    for (const auto& c : { Case { 1, true, -1.0f }, Case { 2, true, 1.0f }, Case { 3, false, -1.0f }, Case { 4, false, 1.0f } })
    {
        const auto image = renderPrimitive ([&] (juce::Graphics& g) { fa::drawLedShape (g, { 1, x, y, 0, red.getARGB(), c.shape }, false, red); });
        const int nearTip = extentAcross (image, c.horizontal, 1.2f * c.tipSide);
        const int nearBase = extentAcross (image, c.horizontal, -1.2f * c.tipSide);
        EXPECT_LT (nearTip * 2, nearBase) << "shape " << (int) c.shape;
        EXPECT_GT (nearTip, 0) << "shape " << (int) c.shape;
    }

    // Lit, the triangle takes its colour and a glow.
    const auto lit = renderPrimitive ([&] (juce::Graphics& g) { fa::drawLedShape (g, { 1, x, y, 0, red.getARGB(), 2 }, true, red); });
    EXPECT_GT (primPixel (lit, x, y).getRed(), 220);
    EXPECT_NE (primPixel (lit, x + 4.0f, y), juce::Colours::white);
}

TEST (PanelPrimitives, KnobScaleFiguresAreDarkOnlyOnTheLightPlates)
{
    const juce::Point<float> c (20.0f, 20.0f);

    struct Case
    {
        fa::Id id;
        bool dark;
    };

    for (const auto& k : { Case { 120, true }, Case { 121, true }, Case { 126, true }, Case { 129, true }, Case { 131, true },
                           Case { 5, false }, Case { 125, false }, Case { 127, false }, Case { 130, false }, Case { 202, false } })
    {
        const auto image = renderPhotoWindow (primWindow, primScale, [&] (juce::Graphics& g) { fa::drawKnobScale (g, k.id, c, fa::knobRadius); },
                                              juce::Colour (0xff7f7f7f));
        const float darkShare = look::shareWhere (image, image.getBounds(), [] (juce::Colour p) { return p.getBrightness() < 0.2f; });
        const float lightShare = look::shareWhere (image, image.getBounds(), [] (juce::Colour p) { return p.getBrightness() > 0.85f; });
        EXPECT_EQ (darkShare > 0.001f, k.dark) << k.id;
        EXPECT_EQ (lightShare > 0.001f, ! k.dark) << k.id;
    }

    // ARP RANGE carries its four red sectors.
    const auto range = renderPrimitive ([&] (juce::Graphics& g) { fa::drawKnobScale (g, 113, c, fa::knobRadius); });
    EXPECT_GT (look::shareNear (range, range.getBounds(), juce::Colour (0xffb5222f), 6), 0.02f);
    // Straight up, between the second and third sector, there is a gap.
    EXPECT_EQ (primPixel (range, c.x, c.y - 1.3f * fa::knobRadius), juce::Colours::white);
    EXPECT_TRUE (look::near (primPixel (range, c.x + 1.3f * fa::knobRadius * std::sin (0.5f), c.y - 1.3f * fa::knobRadius * std::cos (0.5f)),
                             juce::Colour (0xffb5222f), 6));
}

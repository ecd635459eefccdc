// The drawn keyboard: the key outlines agree with the note hit-test everywhere, the perspective narrows the back, the
// end keys' highlight spans, and the rendered keys and split dots.

#include "ui/nordpanel/PanelArtwork.h"
#include "tests/ui/nordpanel/PanelArtTestSupport.h"

#include <gtest/gtest.h>

namespace fa = belvarion::nord::faithful;
namespace look = belvarion::test::look;
using namespace belvarion::test::panelart;

TEST (KeyboardArt, EveryDrawnKeyOutlineHitsItsOwnNote)
{
    for (int k = 0; k < fa::numWhiteKeys; ++k)
    {
        // The front of the white key lies below the black keys.
        const auto centre = fa::whiteKeyQuad (k, 530.0f, 600.0f, 0.75f).getBounds().getCentre();
        EXPECT_EQ (fa::noteAtPhotoPoint (centre.x, centre.y), fa::whiteIndexToMidi (k)) << "white " << k;
    }

    for (int j = 0; j < fa::numBlackKeys; ++j)
    {
        const auto quad = fa::blackKeyQuad (j, 376.0f, 514.0f, 0.0f);
        const int note = j == 0 ? 22 : fa::blackIndexToMidi (j - 1);
        const auto centre = quad.getBounds().getCentre();
        EXPECT_EQ (fa::noteAtPhotoPoint (centre.x, centre.y), note) << "black " << j;

        // Just inside both side edges, at the top and at the front.
        for (float y : { 380.0f, 510.0f })
            for (float side : { -10.8f, 10.8f })
                EXPECT_EQ (fa::noteAtPhotoPoint (fa::toPhotoX (fa::blackKeyCentre (j) + side, y), y), note) << j << " " << side;
    }

    EXPECT_EQ (fa::blackIndexToMidi (34), 106); // the last black key drawn is A#7
}

TEST (KeyboardArt, PerspectiveAndEndKeys)
{
    const auto back = fa::whiteKeyQuad (0, 372.0f, 372.5f, 0.0f).getBounds().getUnion (fa::whiteKeyQuad (51, 372.0f, 372.5f, 0.0f).getBounds());
    const auto front = fa::whiteKeyQuad (0, 602.5f, 603.0f, 0.0f).getBounds().getUnion (fa::whiteKeyQuad (51, 602.5f, 603.0f, 0.0f).getBounds());
    EXPECT_LT (back.getWidth(), front.getWidth() - 10.0f);
    EXPECT_NEAR (back.getCentreX(), 1086.0f, 30.0f);

    // The front edge highlights of the end keys (drawn at y 585.4).
    const auto first = fa::whiteKeyQuad (0, 585.4f, 585.4f, 0.75f).getBounds();
    EXPECT_NEAR (first.getX(), 72.12f, 0.01f);
    EXPECT_NEAR (first.getRight(), 112.95f, 0.01f);
    const auto last = fa::whiteKeyQuad (51, 585.4f, 585.4f, 0.75f).getBounds();
    EXPECT_NEAR (last.getRight(), (2099.0f - 0.75f - 1086.0f) * 1.0035915f + 1086.0f, 0.01f);

    EXPECT_NEAR (fa::blackKeyQuad (0, 500.0f, 500.0f, 0.0f).getBounds().getCentreX(), fa::toPhotoX (119.5082f, 500.0f), 0.001f);
}

TEST (KeyboardArt, RenderedKeysAndSplitDots)
{
    const float scale = 2.0f;
    const auto image = renderPhotoBand (scale, 350.0f, 617.0f, [] (juce::Graphics& g)
    {
        fa::paintKeys (g);
        fa::paintSplitDots (g);
    });
    dumpImage (image, "keys");

    // Every white key shows white near its front and every black key dark near its middle.
    for (int k = 0; k < fa::numWhiteKeys; ++k)
    {
        const auto c = fa::whiteKeyQuad (k, 540.0f, 570.0f, 3.0f).getBounds().getCentre();
        EXPECT_GT (photoPixel (image, scale, 350.0f, c.x, c.y).getBrightness(), 0.85f) << k;
    }

    for (int j = 0; j < fa::numBlackKeys; ++j)
    {
        const auto c = fa::blackKeyQuad (j, 420.0f, 480.0f, 4.0f).getBounds().getCentre();
        EXPECT_LT (photoPixel (image, scale, 350.0f, c.x, c.y).getBrightness(), 0.2f) << j;
    }

    // The gap between two white keys shows the keybed.
    const float gapX = fa::toPhotoX (fa::whiteEdge (20), 560.0f);
    EXPECT_LT (photoPixel (image, scale, 350.0f, gapX, 560.0f).getBrightness(), 0.5f);

    // Eleven split dots, off, over the keys' back edge at the split points.
    for (int i = 0; i < fa::numSplitPoints; ++i)
    {
        const auto dot = fa::splitLedCentre (i);
        EXPECT_NEAR (dot.x, fa::toPhotoX (fa::whiteEdge (fa::splitLedPos (i)), 372.0f), 0.02f);
        const auto c = photoPixel (image, scale, 350.0f, dot.x, dot.y);
        EXPECT_TRUE (look::near (c, juce::Colour (0xffffb02a).interpolatedWith (juce::Colour (0xff595554), 0.97f), 16)) << i << " " << look::hex (c);
    }
}

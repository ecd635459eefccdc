// The timbre glyph's classification of names, its pictures by kind, and what a badge draws at 24 and at 40 px.

#include "ui/look/BelvarionArtwork.h"
#include "ui/picker/TimbreGlyph.h"

#include <gtest/gtest.h>

// Each row pins one naming rule or the order between two of them. The expected kinds are plain
// integers, so renumbering the enum fails here even when the classification itself is unchanged.
TEST (TimbreGlyph, NamesGiveKindsInRuleOrder)
{
    struct Case { const char* name; int kind; };
    const Case cases[] {
        { "", 0 }, { "Grand Piano", 1 }, { "Ambience Heaven", 6 }, { "Tubular Bells", 7 }, { "B3 Organ", 2 },
        { "SynthStrings 1", 3 },   // strings are tested before synth
        { "Violin", 3 }, { "EP Vintage", 1 }, { "Layer EP", 1 }, // starts with and ends with " ep"
        { "Synth Lead", 4 },       // lead before synth
        { "Pad Vox", 5 }, { "Choir Aahs", 8 }, { "Brass Section", 8 },
        { "Reverse Cymbal", 5 },   // "rev" anywhere is a pad
        { "Marimba Soft", 7 }, { "Clavinet D6", 1 }, { "MKS-20 Piano", 1 }, { "Saw Stack", 4 },
    };

    for (auto& c : cases)
        EXPECT_EQ ((int) TimbreGlyph::kindForName (c.name), c.kind) << c.name;
}

TEST (TimbreGlyph, PicturesByKind)
{
    // An invalid image is how a kind says it has no picture. That does not mean an empty badge:
    // kind 10 has none, yet paintBadge still fills its area, as a later test checks.
    EXPECT_FALSE (TimbreGlyph::imageForKind (0).isValid());
    EXPECT_FALSE (TimbreGlyph::imageForKind (12).isValid());
    EXPECT_FALSE (TimbreGlyph::imageForKind (10).isValid());

    const auto shared = TimbreGlyph::imageForKind (4);
    // Images compare by the pixel data they share, not by content, and two null images are equal.
    // Without this stop, the loop below would pass if none of these kinds had a picture.
    ASSERT_TRUE (shared.isValid());

    for (int kind : { 5, 6, 8 })
        EXPECT_EQ (TimbreGlyph::imageForKind (kind), shared) << kind;

    EXPECT_NE (TimbreGlyph::imageForKind (1), shared);
}

TEST (TimbreGlyph, BadgeIsDrawnBelowThirtyPixelsAndThePictureAbove)
{
    struct Case { int side; bool picture; };

    for (auto c : { Case { 24, false }, Case { 40, true } })
    {
        // The image starts out cleared, so pixels the badge leaves alone match the equally cleared
        // expected image. The inner scope ends the Graphics before any pixel is read.
        juce::Image drawn (juce::Image::ARGB, c.side, c.side, true);
        {
            juce::Graphics g (drawn);
            TimbreGlyph::paintBadge (g, drawn.getBounds().toFloat(), 1);
        }

        // The drawn badge's plate is #32323F; the piano picture drawn fitted gives the same pixels as drawing it
        // directly.
        juce::Image expected (juce::Image::ARGB, c.side, c.side, true);
        {
            juce::Graphics g (expected);
            // The comparison is pixel for pixel, so the resampling quality and placement here have
            // to give the same result as the badge's own drawing.
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImageWithin (BelvarionArtwork::piano(), 0, 0, c.side, c.side, juce::RectanglePlacement::centred);
        }

        int same = 0, plate = 0;

        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x)
            {
                same += drawn.getPixelAt (x, y) == expected.getPixelAt (x, y) ? 1 : 0;
                plate += drawn.getPixelAt (x, y).getARGB() == 0xff32323fu ? 1 : 0;
            }

        if (c.picture)
        {
            EXPECT_EQ (same, c.side * c.side) << "40 px shows the piano picture";
        }
        else
        {
            // A quarter of 24 × 24 is 144, so more than 144 of the 576 pixels must have exactly
            // the plate colour. Blended edge pixels do not count.
            EXPECT_GT (plate, c.side * c.side / 4) << "24 px shows the drawn key-bed badge on its plate";
            // the three black keys and the key bed's outline are drawn in the ink colour
            EXPECT_EQ (drawn.getPixelAt (c.side / 2, c.side / 2 - 1).getARGB() == 0xff32323fu, false);
        }
    }
}

TEST (TimbreGlyph, EmptyKindDrawsNothingAndPluginsGetBrandArt)
{
    juce::Image image (juce::Image::ARGB, 40, 40, true);
    {
        juce::Graphics g (image);
        TimbreGlyph::paintBadge (g, image.getBounds().toFloat(), 0);
    }
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0);

    struct Case { int kind; juce::uint32 fill; };

    for (auto c : { Case { 10, 0xff2c2c37u }, Case { 11, 0xff363645u } })
    {
        juce::Image art (juce::Image::ARGB, 40, 40, true);
        {
            juce::Graphics g (art);
            TimbreGlyph::paintBadge (g, art.getBounds().toFloat(), c.kind);
        }
        EXPECT_EQ (art.getPixelAt (4, 36).getARGB(), c.fill) << c.kind;
    }
}

TEST (TimbreGlyph, ASilentLayersBadgeIsDimmed)
{
    struct Case { bool active; int alpha; };

    for (auto c : { Case { true, 255 }, Case { false, 115 } })
    {
        // No window is needed: the fields are set directly and the component paints into an image.
        // Passing false keeps the component's own alpha in force, so dimming shows whether it
        // comes from that or from the painting. 115 of 255 is about 45 %, and the tolerance of 2
        // absorbs rounding.
        TimbreGlyph glyph;
        glyph.setBounds (0, 0, 24, 24);
        glyph.kind = TimbreGlyph::strings;
        glyph.name = "Strings";
        glyph.active = c.active;
        juce::Image image (juce::Image::ARGB, 24, 24, true);
        {
            juce::Graphics g (image);
            glyph.paintEntireComponent (g, false);
        }
        EXPECT_NEAR (image.getPixelAt (4, 12).getAlpha(), c.alpha, 2) << c.active;
    }
}

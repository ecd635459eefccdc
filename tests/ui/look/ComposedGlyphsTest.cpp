// The characters no embedded face has: the drawbar footages' thirds and fifths and the symbols ◉ ★ ☆ ⚙ ↻ are
// composed by every face of the look instead of drawn as its empty box; what no face has nor composes stays a box
// and is said to be one.

#include "tests/ui/look/LookTestSupport.h"
#include "ui/look/FallbackTypeface.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <gtest/gtest.h>

using namespace belvarion::test::look;
using SolmeaLiveSkin::Face;

namespace
{
    constexpr juce::juce_wchar composedCharacters[] = { 0x2153, 0x2154, 0x2157, 0x25c9, 0x2605, 0x2606, 0x2699, 0x21bb };

    juce::Path outlineOf (juce::Typeface& face, juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
        juce::Path path;
        if (glyphs.size() == 1)
            face.getOutlineForGlyph (glyphs.getFirst(), path);
        return path;
    }

    bool inked (juce::Colour c) { return c.getAlpha() > 160; }

    /** A text drawn in black at a large size on a transparent image, as a page draws it. */
    juce::Image drawn (Face face, const juce::String& text)
    {
        return paintInto (200, 120, [&] (juce::Graphics& g)
        {
            g.setColour (juce::Colours::black);
            g.setFont (SolmeaLiveSkin::font (face, 60.0f, 0.0f));
            g.drawSingleLineText (text, 20, 90);
        });
    }

    /** Whether the pixel at a share of the ink's bounds is inked. */
    bool inkAt (const juce::Image& image, juce::Rectangle<int> ink, float x, float y)
    {
        return inked (image.getPixelAt (ink.getX() + juce::roundToInt (x * (float) ink.getWidth()),
                                        ink.getY() + juce::roundToInt (y * (float) ink.getHeight())));
    }
}

TEST (ComposedGlyphs, EveryFaceDrawsTheCharactersNoFaceHas)
{
    for (int f = 0; f < SolmeaLiveSkin::numFaces; ++f)
    {
        auto typeface = SolmeaLiveSkin::typefaceFor ((Face) f);
        auto* face = dynamic_cast<FallbackTypeface*> (typeface.get());
        ASSERT_NE (face, nullptr) << "face " << f;

        const auto box = outlineOf (*face, 0xe0ff);
        ASSERT_FALSE (box.isEmpty());
        const auto capital = outlineOf (*face, 'H').getBounds().getHeight();

        for (const auto c : composedCharacters)
        {
            EXPECT_TRUE (face->draws (c)) << "face " << f << ", U+" << juce::String::toHexString ((int) c);
            const auto outline = outlineOf (*face, c);
            EXPECT_FALSE (outline.isEmpty() || outline == box) << "face " << f << ", U+" << juce::String::toHexString ((int) c);
            // Sized to the face's capitals: neither a speck nor a glyph towering over the line.
            const auto height = outline.getBounds().getHeight();
            EXPECT_GT (height, 0.8f * capital) << "face " << f << ", U+" << juce::String::toHexString ((int) c);
            EXPECT_LT (height, 1.4f * capital) << "face " << f << ", U+" << juce::String::toHexString ((int) c);
        }

        // A character neither face has nor one composed stays the box, said to be one, and is not taken from the
        // second face's box either.
        EXPECT_FALSE (face->draws (0x2b50)) << "face " << f;
        EXPECT_FALSE (face->takesFromFallback (0x2b50)) << "face " << f;
        EXPECT_TRUE (face->draws ('A') && face->draws (0x00cd) && face->draws (' ') && face->draws ('\n')) << "face " << f;

        // In a footage the fraction takes its own room between the digit and the foot mark.
        const auto footage = juce::String::fromUTF8 ("5\xe2\x85\x93'");
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face->getGlyphPositions (footage, glyphs, offsets);
        ASSERT_EQ (glyphs.size(), 3) << "face " << f;
        EXPECT_EQ (glyphs[1], 0x2153);
        EXPECT_GT (offsets[2] - offsets[1], 0.5f * capital) << "face " << f;
        EXPECT_GT (offsets[3], offsets[2]) << "face " << f;
        EXPECT_NEAR (face->getStringWidth (footage), offsets[3], 1.0e-5f);
    }
}

TEST (ComposedGlyphs, ShapesKeepTheirHolesAndTheFractionItsParts)
{
    struct Case
    {
        const char* utf8;
        const char* name;
        std::vector<std::tuple<float, float, bool>> probes; // (x, y) as shares of the ink's bounds, inked or not
    };

    const Case cases[] = {
        { "\xe2\x97\x89", "fisheye", { { 0.5f, 0.5f, true }, { 0.5f, 0.2f, false }, { 0.5f, 0.03f, true } } },
        { "\xe2\x98\x85", "black star", { { 0.5f, 0.5f, true }, { 0.5f, 0.1f, true } } },
        { "\xe2\x98\x86", "white star", { { 0.5f, 0.55f, false }, { 0.5f, 0.05f, true } } },
        { "\xe2\x9a\x99", "gear", { { 0.5f, 0.5f, false }, { 0.5f, 0.2f, true }, { 0.5f, 0.03f, true } } },
        { "\xe2\x86\xbb", "circle arrow", { { 0.5f, 0.5f, false }, { 0.5f, 0.97f, true } } },
        // ⅓: the numerator's one at the top left, the denominator's three at the bottom right, nothing at the
        // bottom left or the top right corner.
        { "\xe2\x85\x93", "one third", { { 0.02f, 0.98f, false }, { 0.98f, 0.02f, false } } },
    };

    for (const auto face : { Face::barlowBold, Face::barlowCondensedBold, Face::jetBrainsMonoSemiBold })
        for (const auto& c : cases)
        {
            const auto image = drawn (face, juce::String::fromUTF8 (c.utf8));
            const auto ink = boundsWhere (image, inked);
            ASSERT_FALSE (ink.isEmpty()) << c.name;

            for (const auto& [x, y, expected] : c.probes)
                EXPECT_EQ (inkAt (image, ink, x, y), expected) << c.name << " in face " << (int) face << " at " << x << ", " << y;

            if (juce::String (c.name) == "one third")
            {
                const auto top = boundsWhere (image, inked, ink.withHeight (ink.getHeight() / 3));
                const auto bottom = boundsWhere (image, inked, ink.withTrimmedTop (2 * ink.getHeight() / 3));
                EXPECT_LT (top.getCentreX(), bottom.getCentreX()) << "numerator left of the denominator";
            }
        }

    // The holes are cut by direction, not by the winding rule: the same under either.
    auto typeface = SolmeaLiveSkin::typefaceFor (Face::barlowBold);
    for (const auto c : { (juce::juce_wchar) 0x25c9, (juce::juce_wchar) 0x2606, (juce::juce_wchar) 0x2699 })
    {
        auto outline = outlineOf (*typeface, c);
        outline.applyTransform (juce::AffineTransform::scale (80.0f).translated (10.0f, 90.0f));
        const auto fill = [&outline] (bool nonZero)
        {
            auto p = outline;
            p.setUsingNonZeroWinding (nonZero);
            return paintInto (120, 120, [&p] (juce::Graphics& g) { g.setColour (juce::Colours::black); g.fillPath (p); });
        };
        const auto a = fill (true), b = fill (false);
        int differing = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                differing += inked (a.getPixelAt (x, y)) != inked (b.getPixelAt (x, y)) ? 1 : 0;
        EXPECT_EQ (differing, 0) << "U+" << juce::String::toHexString ((int) c);
    }

    // A picture of them for the developer who asks for one.
    const auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));
    if (folder.isDirectory())
    {
        const auto picture = paintInto (900, 300, [] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::white);
            g.setColour (juce::Colours::black);
            const char* lines[] = { "16' 5\xe2\x85\x93' 8' 2\xe2\x85\x94' 1\xe2\x85\x97' 1\xe2\x85\x93'",
                                    "\xe2\x97\x89  Dica \xe2\x98\x85 \xe2\x98\x86 \xe2\x9a\x99 \xe2\x86\xbb Reiniciar \xe2\x86\x90 Mesa" };
            for (int i = 0; i < 2; ++i)
            {
                g.setFont (SolmeaLiveSkin::font (i == 0 ? Face::barlowBold : Face::barlowSemiBold, 40.0f, 0.0f));
                g.drawSingleLineText (juce::String::fromUTF8 (lines[i]), 10, 70 + 70 * i);
            }
            g.setFont (SolmeaLiveSkin::font (Face::jetBrainsMonoSemiBold, 40.0f, 0.0f));
            g.drawSingleLineText (juce::String::fromUTF8 (lines[0]), 10, 250);
        });
        juce::PNGImageFormat png;
        const auto file = folder.getChildFile ("composed-glyphs.png");
        file.deleteFile();
        if (auto out = file.createOutputStream())
            png.writeImageToStream (picture, *out);
    }
}

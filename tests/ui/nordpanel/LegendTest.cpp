// Legends: outlining with marks, placement by ink edges and baseline, fitting to a width, bad UTF-8, the tone colours
// and boxes, and the stretched lettering of the wordmark.

#include "ui/nordpanel/PanelArtwork.h"
#include "tests/ui/nordpanel/PanelArtTestSupport.h"

#include <gtest/gtest.h>

namespace fa = belvarion::nord::faithful;
namespace look = belvarion::test::look;
using namespace belvarion::test::panelart;
using Face = SolmeaLiveSkin::Face;

namespace
{

// Every row is anchored at x 500, y 200 with the height 3.197448, so the expected edges in the
// tests below are offsets from those numbers. A fit of 0 leaves the width to the lettering itself.
fa::Txt legendRow (const char* text, std::uint8_t justification = 0, fa::Tone tone = fa::Tone::Light, float fit = 0.0f)
{
    return { 500.0f, 200.0f, text, 3.197448f, justification, tone, fit };
}

// Letters and hollow marks come back in two paths, and either may be empty: a lone hollow mark
// leaves no outline, and text without one leaves the mark path empty. The empty path must not add
// its bounds to the result.
juce::Rectangle<float> inkOf (const juce::Path& a, const juce::Path& b)
{
    if (a.isEmpty())
        return b.getBounds();
    if (b.isEmpty())
        return a.getBounds();
    return a.getBounds().getUnion (b.getBounds());
}

} // namespace

TEST (PanelLegends, ToneColours)
{
    // The tones are given as numbers, so reordering the enum breaks this test. 4, 5, 7, 8 and 255
    // all give the same colour as 0, which makes that the fallback for values without a colour of
    // their own.
    const std::pair<int, juce::uint32> cases[] = { { 0, 0xfff4f2f0 }, { 1, 0xffb2bacb }, { 2, 0xff17181d }, { 3, 0xff383c46 },
                                                   { 4, 0xfff4f2f0 }, { 5, 0xfff4f2f0 }, { 6, 0xff111216 }, { 7, 0xfff4f2f0 },
                                                   { 8, 0xfff4f2f0 }, { 255, 0xfff4f2f0 } };
    for (const auto& [tone, colour] : cases)
        EXPECT_EQ (fa::toneColour ((fa::Tone) tone).getARGB(), colour) << tone;
}

TEST (PanelLegends, OutlinesCarryTheirMarksWhereAsked)
{
    EXPECT_TRUE (fa::txtOutline ({}, 3.2f, Face::barlowBold, 1.0f, nullptr).isEmpty());

    // Only marks: the hollow triangle goes to the mark path when one is given; the filled marks stay in the outline.
    juce::Path symbols;
    const auto hollowOnly = fa::txtOutlineOfBytes ("\x01", 3.2f, Face::barlowBold, 1.0f, &symbols);
    EXPECT_TRUE (hollowOnly.isEmpty());
    EXPECT_FALSE (symbols.isEmpty());
    EXPECT_FALSE (fa::txtOutlineOfBytes ("\x01", 3.2f, Face::barlowBold, 1.0f, nullptr).isEmpty());

    // Filled marks are part of the outline even when a mark path is offered, and that path must
    // then stay empty. Only the hollow mark moves over.
    for (const char* filled : { "\x02", "\x03", "\x04", "\x05" })
    {
        juce::Path none;
        EXPECT_FALSE (fa::txtOutlineOfBytes (filled, 3.2f, Face::barlowBold, 1.0f, &none).isEmpty()) << (int) filled[0];
        EXPECT_TRUE (none.isEmpty()) << (int) filled[0];
    }

    // The pen advances over blanks before a closing mark.
    const auto spaced = fa::txtOutlineOfBytes ("\x03  BANK  \x04", 3.2f, Face::barlowBold, 1.0f, nullptr).getBounds();
    // The literal is split because a hex escape takes every hex digit after it: written in one
    // piece, "\x03BANK" would swallow the B and the A. The spaced text needs no split after its
    // first mark, since a blank ends the escape.
    const auto tight = fa::txtOutlineOfBytes ("\x03" "BANK" "\x04", 3.2f, Face::barlowBold, 1.0f, nullptr).getBounds();
    EXPECT_GT (spaced.getWidth(), tight.getWidth() + 2.0f);

    // Malformed bytes are outlined as U+FFFD, the rest as usual.
    const auto bad = fa::txtOutlineOfBytes ("A\x80" "B\xc3", 3.2f, Face::barlowBold, 1.0f, nullptr).getBounds();
    // 0x80 is a continuation byte with no lead and 0xc3 a lead byte with nothing after it, so each
    // becomes one U+FFFD, written here as its three UTF-8 bytes.
    const auto replaced = fa::txtOutline (juce::String::fromUTF8 ("A\xef\xbf\xbd" "B\xef\xbf\xbd"), 3.2f, Face::barlowBold, 1.0f, nullptr).getBounds();
    EXPECT_EQ (bad, replaced);
}

TEST (PanelLegends, PlacementByInkEdgeBaselineAndFitWidth)
{
    struct Case
    {
        const char* what;
        fa::Txt row;
        float expectedLeft, expectedRight; // NaN: not checked
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Justification 0 puts the left ink edge on x, 1 the centre, and 2 or more the right edge.
    // With a fit width both edges are known: 23.3442 centred on 500 runs from 488.3279 to
    // 511.6721. In the last two rows the fitted width covers the letters and the mark together,
    // not the letters alone.
    const Case cases[] = {
        { "left", legendRow ("PIPE1", 0), 500.0f, nan },
        { "centred", legendRow ("ROTARY", 1, fa::Tone::Title, 23.3442f), 500.0f - 23.3442f / 2, 500.0f + 23.3442f / 2 },
        { "right", legendRow ("FARF", 2), nan, 500.0f },
        { "right for any higher value", legendRow ("FARF", 9), nan, 500.0f },
        { "fit with marks", legendRow ("KEEP EDITS\x02", 0, fa::Tone::Box, 30.0f), 500.0f, 530.0f },
        { "fit with a hollow mark", legendRow ("GLOBAL\x01", 1, fa::Tone::WideBox, 20.0f), 490.0f, 510.0f },
    };

    for (const auto& c : cases)
    {
        juce::Path marks;
        const auto outline = fa::txtPlaced (c.row, &marks);
        // The hollow mark lies in its own path, so the outline by itself would end short of the
        // fitted right edge.
        const auto ink = inkOf (outline, marks);
        ASSERT_FALSE (ink.isEmpty()) << c.what;

        if (! std::isnan (c.expectedLeft))
        {
            EXPECT_NEAR (ink.getX(), c.expectedLeft, 0.002f) << c.what;
        }
        if (! std::isnan (c.expectedRight))
        {
            EXPECT_NEAR (ink.getRight(), c.expectedRight, 0.002f) << c.what;
        }
    }

    // Capitals sit on the baseline at y + height / 2 and are the row's height tall.
    const auto e = fa::txtPlaced (legendRow ("EH"), nullptr).getBounds();
    // The baseline is 200 + 1.598724 = 201.598724. E and H are flat-footed letters, so their
    // lowest ink lies on it with no overshoot.
    EXPECT_NEAR (e.getBottom(), 200.0f + 3.197448f / 2, 0.05f);
    EXPECT_NEAR (e.getHeight(), 3.197448f, 0.2f);
}

TEST (PanelLegends, RowsWithoutInkPlaceNothing)
{
    juce::Path marks;
    marks.addRectangle (1.0f, 2.0f, 3.0f, 4.0f);
    const auto before = marks.getBounds();

    // The cast lets the list deduce one element type, as a bare nullptr would not deduce to const
    // char*. A null text has to behave like an empty one.
    for (const char* text : { "   ", "", static_cast<const char*> (nullptr) })
    {
        EXPECT_TRUE (fa::txtPlaced (legendRow (text), &marks).isEmpty());
        EXPECT_EQ (marks.getBounds(), before) << "the caller's marks keep their content";
    }

    // A mark alone is placed by the mark's own bounds.
    const auto onlyMark = fa::txtPlaced (legendRow ("\x01", 0), &marks);
    EXPECT_TRUE (onlyMark.isEmpty());
    // The path still holds the rectangle at x 1 from above. A left edge at 500 therefore means
    // that a row with ink replaces the caller's marks, while a row without ink leaves them alone.
    EXPECT_NEAR (marks.getBounds().getX(), 500.0f, 0.002f);
}

TEST (PanelLegends, EntriesDrawTheirBoxesAndMarksInTheirColours)
{
    const float scale = 12.0f;
    // At 12 pixels per unit this gives 720 by 240 pixels, with the row's anchor at pixel (240,
    // 120). The ground is white, which differs from the light tone by 11, 13 and 15 in its
    // channels, so bare ground is not counted as lettering.
    const juce::Rectangle<float> window (480.0f, 190.0f, 60.0f, 20.0f);
    const auto render = [&] (const fa::Txt& row)
    {
        return renderPhotoWindow (window, scale, [&] (juce::Graphics& g) { fa::drawTxtEntry (g, row); }, juce::Colours::white);
    };
    const auto share = [&] (const juce::Image& image, juce::uint32 colour)
    {
        return look::shareNear (image, image.getBounds(), juce::Colour (colour), 6);
    };

    const auto wide = render (legendRow ("LFO", 1, fa::Tone::WideBox, 10.0f));
    EXPECT_GT (share (wide, 0xff323b46), 0.02f);
    EXPECT_GT (share (wide, 0xfff4f2f0), 0.005f);

    // A box on the panel takes the panel's colour at its height.
    const auto boxed = render (legendRow ("MOD 1", 1, fa::Tone::Box, 12.0f));
    // t is 52.25 / 200.90161, about 0.26, which blends the two greys to roughly (60, 70, 82).
    const float t = (200.0f - 147.75f) / 200.90161f;
    EXPECT_GT (share (boxed, juce::Colour (0xff404a56).interpolatedWith (juce::Colour (0xff323b46), t).getARGB()), 0.02f);

    // Hollow marks: pale blue on the light and muted tones, the tone's own colour otherwise.
    const auto lightMark = render (legendRow ("MIDI\x01", 0, fa::Tone::Light));
    EXPECT_GT (share (lightMark, 0xffa3b8d2), 0.001f);
    const auto darkMark = render (legendRow ("MIDI\x01", 0, fa::Tone::Dark));
    EXPECT_EQ (share (darkMark, 0xffa3b8d2), 0.0f);
    EXPECT_EQ (share (render (legendRow ("MIDI", 0, fa::Tone::Light)), 0xffa3b8d2), 0.0f);

    EXPECT_EQ (share (render (legendRow ("   ")), 0xfff4f2f0), 0.0f);
}

TEST (PanelLegends, StretchedLetteringCoversItsRectangleExactly)
{
    const float scale = 8.0f;
    const juce::Rectangle<float> area (1869.0f, 343.4f, 196.0f, 4.3f);
    const juce::Rectangle<float> window (1860.0f, 340.0f, 214.0f, 12.0f);
    const auto image = renderPhotoWindow (window, scale, [&] (juce::Graphics& g)
    {
        fa::fillStretchedText (g, "HAMMER ACTION 88", SolmeaLiveSkin::font (Face::barlowSemiBold, 7.0f, 0.45f), area,
                               juce::Colour (0xffffb3b8), 0.0f);
    });
    const auto ink = look::boundsWhere (image, [] (juce::Colour c) { return c.getAlpha() > 127; });
    // The edges expected in pixels are left 72, right 1640, top 27.2 and bottom 61.6. One pixel of
    // tolerance covers the antialiased rim, of which only the part above half alpha counts as ink.
    EXPECT_NEAR ((float) ink.getX(), (area.getX() - window.getX()) * scale, 1.0f);
    EXPECT_NEAR ((float) ink.getRight(), (area.getRight() - window.getX()) * scale, 1.0f);
    EXPECT_NEAR ((float) ink.getY(), (area.getY() - window.getY()) * scale, 1.0f);
    EXPECT_NEAR ((float) ink.getBottom(), (area.getBottom() - window.getY()) * scale, 1.0f);

    // Blank text has no ink bounds to stretch from, so nothing may be drawn, whatever the size of
    // the target rectangle.
    const auto blank = renderPhotoWindow (window, 1.0f, [&] (juce::Graphics& g)
    {
        fa::fillStretchedText (g, "   ", SolmeaLiveSkin::font (Face::barlowSemiBold, 7.0f, 0.45f), area, juce::Colours::red, 0.0f);
    });
    EXPECT_EQ (look::inkCount (blank), 0);
}

// The painting decisions of the main window: the status pill, the brand in each form, the hint over an empty
// workspace, and the drop shadows rendered only when their key changes.

#include "app/MainPaintPlan.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <gtest/gtest.h>

using namespace belvarion::mainlayout;
using namespace belvarion::mainpaint;

namespace
{
    MainLayout layoutAt (int w, int h)
    {
        LayoutInput in;
        in.width = w;
        in.height = h;
        return computeMainLayout (in);
    }
}

TEST (MainPaintStatusPill, TextAndColoursFollowTheDevice)
{
    struct Case { bool ready; const char* error; const char* text; juce::uint32 fill, outline, dot; };
    const Case cases[] = {
        { true, "", "Pronto para tocar", 0xff0f1f17, 0xff1f5c3b, 0xff3ddc84 },
        { true, "placa sumiu", "Pronto para tocar", 0xff0f1f17, 0xff1f5c3b, 0xff3ddc84 },   // running again
        { false, "placa sumiu", "Falha de áudio", 0xff1f190f, 0xff5c4a1f, 0xfff4b73b },
        { false, "", "Sem áudio", 0xff1f190f, 0xff5c4a1f, 0xfff4b73b },
    };

    for (const auto& c : cases)
    {
        const auto pill = statusPillFor (c.ready, c.error);
        EXPECT_EQ (pill.text, juce::String::fromUTF8 (c.text));
        EXPECT_EQ (pill.fill, juce::Colour (c.fill)) << c.text;
        EXPECT_EQ (pill.outline, juce::Colour (c.outline)) << c.text;
        EXPECT_EQ (pill.dot, juce::Colour (c.dot)) << c.text;
    }

    // The dot and the text are centred as one group in the pill; a long text is squeezed, never pushed out.
    const auto g = pillGeometry ({ 1022, 15, 136, 26 }, 80.0f);
    EXPECT_FLOAT_EQ (g.dot.getX(), 1022.0f + 68.0f - 46.2f);
    EXPECT_FLOAT_EQ (g.dot.getY(), 15.0f + 13.0f - 3.2f);
    EXPECT_EQ (g.text, juce::Rectangle<int> (1056, 15, 80, 26));

    const auto tight = pillGeometry ({ 748, 15, 124, 26 }, 400.0f);
    EXPECT_FLOAT_EQ (tight.dot.getX(), 754.0f);
    EXPECT_LE (tight.text.getRight(), 748 + 124);
}

TEST (MainPaintStatusPill, ItsTextIsMeasuredAndDrawnInTheSkinsSemiBoldFace)
{
    // The group is as wide as the skin measures the text in its own face: measured in another font, the text's box
    // is cut short (and the fitted text squeezed) or left too wide, and the dot stands off the text's centre.
    const auto skinFont = SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, 10.4f, 0.0f);
    EXPECT_EQ (statusPillFont(), skinFont);

    const juce::Rectangle<int> pill (1022, 15, 136, 26);

    for (const auto* text : { "Pronto para tocar", "Falha de áudio", "Sem áudio" })
    {
        const auto t = juce::String::fromUTF8 (text);
        const float tw = SolmeaLiveSkin::textWidth (skinFont, t);
        ASSERT_GT (tw, 20.0f) << text;
        ASSERT_LT (tw + 12.4f, (float) pill.getWidth() - 12.0f) << text << " fits the rail's pill";

        const auto g = pillGeometryFor (pill, t);
        EXPECT_EQ (g.text.getWidth(), (int) std::lround (tw)) << text;
        EXPECT_NEAR (g.dot.getX(), (float) pill.getCentreX() - (tw + 12.4f) / 2.0f, 0.01f) << text;
        EXPECT_EQ (g.text.getX(), (int) std::lround (g.dot.getX() + 12.4f)) << text;
    }
}

TEST (MainPaintHeaderBand, TheCompactHeaderLiesOnTheGraphiteArtwork)
{
    struct Case { int w, h, componentHeight; juce::uint32 fill; float artwork; };
    const Case cases[] = {
        { 800, 700, 700, 0xff0a0a0d, 0.35f },    // compact, two-row header
        { 1300, 560, 560, 0xff0a0a0d, 0.35f },   // compact, one row
        { 950, 700, 700, 0xff18181e, 0.0f },     // desktop shell without the rail
        { 1280, 720, 720, 0xff0a0a0d, 0.0f },    // rail: its own chrome, no artwork
    };

    for (const auto& c : cases)
    {
        const auto l = layoutAt (c.w, c.h);
        const auto band = headerBandFor (l, c.componentHeight);
        const auto what = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (band.band, juce::Rectangle<int> (l.contentArea.getX(), 0, l.contentArea.getWidth(), l.headerHeight)) << what;
        EXPECT_EQ (band.fill, juce::Colour (c.fill)) << what;
        EXPECT_FLOAT_EQ (band.artworkOpacity, c.artwork) << what;
    }

    // A component lower than the header cuts the band; with nothing left of it there is nothing to draw the art on.
    auto compact = layoutAt (800, 700);
    EXPECT_EQ (headerBandFor (compact, 40).band.getHeight(), 40);
    EXPECT_FLOAT_EQ (headerBandFor (compact, 0).artworkOpacity, 0.0f);
    compact.headerHeight = 0;
    EXPECT_TRUE (headerBandFor (compact, 700).band.isEmpty());
    EXPECT_FLOAT_EQ (headerBandFor (compact, 700).artworkOpacity, 0.0f);
}

TEST (MainPaintBrand, EachFormDrawsItsOwnBrand)
{
    EXPECT_EQ (brandFormFor (layoutAt (1280, 720)), BrandForm::railWordmark);
    EXPECT_EQ (brandFormFor (layoutAt (950, 700)), BrandForm::shellText);
    EXPECT_EQ (brandFormFor (layoutAt (899, 800)), BrandForm::compactLogo);
    EXPECT_EQ (brandFormFor (layoutAt (1280, 560)), BrandForm::compactLogo);

    struct Case
    {
        int w, h;
        juce::Rectangle<int> logo;
        bool wordmark;
        float wordmarkHeight;
        int wordmarkX;
        bool tagLine;
        int dividerX, dividerTop, dividerHeight;
    };

    const Case cases[] = {
        // 1000 x 560: header 82, brand block 300; the logo at (8, 25), the wordmark at 62 in 20 px, no tag line.
        { 1000, 560, { 8, 25, 32, 32 }, true, 20.0f, 62, false, 304, 6, 70 },
        // Tall: a 46-px logo, a 28-px wordmark at 107, the tag line, the divider after the 264-px block.
        { 800, 700, { 17, 25, 46, 46 }, true, 28.0f, 107, true, 272, 11, 74 },
        // Short with a one-row header (46 high).
        { 1300, 560, { 8, 7, 32, 32 }, true, 20.0f, 62, false, 304, 6, 34 },
        // Narrow and short: the logo and the divider only.
        { 760, 560, { 8, 25, 32, 32 }, false, 20.0f, 62, false, 74, 6, 70 },
    };

    for (const auto& c : cases)
    {
        const auto b = compactBrandFor (layoutAt (c.w, c.h));
        const auto what = juce::String (c.w) + "x" + juce::String (c.h);
        EXPECT_EQ (b.logoBox, c.logo) << what;
        EXPECT_EQ (b.wordmark, c.wordmark) << what;
        EXPECT_FLOAT_EQ (b.wordmarkHeight, c.wordmarkHeight) << what;
        EXPECT_EQ (b.wordmarkX, c.wordmarkX) << what;
        EXPECT_EQ (b.tagLine, c.tagLine) << what;
        EXPECT_EQ (b.dividerX, c.dividerX) << what;
        EXPECT_EQ (b.dividerTop, c.dividerTop) << what;
        EXPECT_EQ (b.dividerHeight, c.dividerHeight) << what;
    }

    const auto tall = compactBrandFor (layoutAt (800, 700));
    EXPECT_EQ (tall.tagLineArea, juce::Rectangle<int> (107, 57, 149, 14));
    EXPECT_FLOAT_EQ (tall.cornerRadius, 11.0f);
    EXPECT_EQ (tall.shadowRadius, 8);
}

TEST (MainPaintEmptyWorkspace, HintAppearsFrom151FreePixelsAndItsLogoGrowsUpTo190)
{
    struct Case { int free; bool shown; int logo; };
    const Case cases[] = {
        { 0, false, 0 }, { 150, false, 0 }, { 151, true, 120 }, { 329, true, 120 }, { 330, true, 120 },
        { 331, true, 121 }, { 399, true, 189 }, { 400, true, 190 }, { 1000, true, 190 },
    };

    for (const auto& c : cases)
    {
        MainLayout l;
        l.contentArea = { 84, 0, 1196, 56 + 30 + 168 + c.free };
        l.headerHeight = 56;
        l.displayRowHeight = 30;
        l.rackHeight = 168;
        const auto hint = emptyWorkspaceHint (l);
        ASSERT_EQ (hint.has_value(), c.shown) << c.free;

        if (! hint)
            continue;

        EXPECT_EQ (hint->logo.getWidth(), c.logo) << c.free;
        EXPECT_EQ (hint->logo.getX(), 84 + (1196 - c.logo) / 2) << c.free;
        EXPECT_EQ (hint->logo.getY(), 254 + (c.free - c.logo) / 2 - c.logo / 3 - 10) << c.free;
        EXPECT_EQ (hint->title, juce::Rectangle<int> (84, hint->logo.getBottom() + 16, 1196, 24));
        EXPECT_EQ (hint->subtitle, juce::Rectangle<int> (84, hint->logo.getBottom() + 44, 1196, 20));
    }

    // A window whose rows fill it shows no hint at all.
    MainLayout full;
    full.contentArea = { 0, 0, 800, 200 };
    full.headerHeight = 96;
    full.displayRowHeight = 96;
    full.rackHeight = 168;
    EXPECT_FALSE (emptyWorkspaceHint (full).has_value());
}

TEST (MainPaintShadows, AreRenderedOnlyWhenTheirKeyChanges)
{
    ShadowCache cache;
    int renders = 0;
    auto render = [&renders]
    {
        ++renders;
        return renderBoxShadow (46, 46, 16, 11.0f, juce::Colours::black.withAlpha (0.55f), 8, { 0, 2 });
    };

    const ShadowCache::Key a { { 17, 25, 46, 46 }, 8 };
    const ShadowCache::Key moved { { 17, 26, 46, 46 }, 8 };
    const ShadowCache::Key softer { { 17, 26, 46, 46 }, 5 };

    const struct { ShadowCache::Key key; int renders; } steps[] = {
        { a, 1 }, { a, 1 }, { a, 1 }, { moved, 2 }, { moved, 2 }, { softer, 3 }, { a, 4 },
    };

    for (const auto& step : steps)
    {
        const auto& image = cache.get (step.key, render);
        EXPECT_EQ (renders, step.renders);
        EXPECT_EQ (cache.renderCount(), step.renders);
        EXPECT_EQ (image.getWidth(), 46 + 32);
    }

    // The shadow falls around the box and under it, darker below (the offset) than above.
    const auto image = renderBoxShadow (46, 46, 16, 11.0f, juce::Colours::black.withAlpha (0.55f), 8, { 0, 2 });
    EXPECT_GT (image.getPixelAt (39, 63).getAlpha(), image.getPixelAt (39, 14).getAlpha());
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

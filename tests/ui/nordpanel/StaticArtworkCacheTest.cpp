// The static artwork cache with a counting painter and a settable clock: strip reuse within the tolerances, the choice
// of the strip to replace, tiny strips, tiles built only where the clip reaches, tile placement, and idle release.

#include "ui/nordpanel/StaticArtworkCache.h"
#include "tests/ui/nordpanel/PanelArtTestSupport.h"

#include <gtest/gtest.h>

namespace look = belvarion::test::look;
using belvarion::nord::StaticArtworkCache;

namespace
{

struct CacheHarness
{
    juce::uint32 now = 100000;
    int paints = 0;
    std::vector<bool> panelOnlyCalls;

    // Paints the photo band in columns: green left of photo x 1086, blue from there on, and a red marker square
    // at photo (2000..2010, 200..210).
    StaticArtworkCache cache { [this] (juce::Graphics& g, bool panelOnly)
                               {
                                   ++paints;
                                   panelOnlyCalls.push_back (panelOnly);
                                   g.setColour (juce::Colours::green);
                                   g.fillRect (0.0f, 0.0f, 1086.0f, 700.0f);
                                   g.setColour (juce::Colours::blue);
                                   g.fillRect (1086.0f, 0.0f, 1100.0f, 700.0f);
                                   g.setColour (juce::Colours::red);
                                   g.fillRect (2000.0f, 200.0f, 10.0f, 10.0f);
                               },
                               [this] { return now; } };
};

} // namespace

TEST (StaticArtworkCache, StripsMatchWithinTolerances)
{
    CacheHarness h;
    auto& first = h.cache.stripFor (1.0f, 97.0f, 641.0f, false, 1.0f);
    EXPECT_EQ (first.widthPx, 2130);
    EXPECT_EQ (first.heightPx, 544);
    EXPECT_EQ (first.tiles.size(), 3u);

    struct Case
    {
        const char* what;
        float scale, y0, y1;
        bool panelOnly;
        float yStretch;
        bool same;
    };

    const Case cases[] = {
        { "scale within 0.0001", 1.00009f, 97.0f, 641.0f, false, 1.0f, true },
        { "band edges within 0.01", 1.0f, 97.009f, 640.991f, false, 1.0f, true },
        { "scale off", 1.0002f, 97.0f, 641.0f, false, 1.0f, false },
        { "top off", 1.0f, 97.02f, 641.0f, false, 1.0f, false },
        { "panel only", 1.0f, 97.0f, 641.0f, true, 1.0f, false },
        { "stretch off", 1.0f, 97.0f, 641.0f, false, 1.0002f, false },
    };

    for (const auto& c : cases)
    {
        CacheHarness fresh;
        auto& a = fresh.cache.stripFor (1.0f, 97.0f, 641.0f, false, 1.0f);
        auto& b = fresh.cache.stripFor (c.scale, c.y0, c.y1, c.panelOnly, c.yStretch);
        EXPECT_EQ (&a == &b, c.same) << c.what;
    }
}

TEST (StaticArtworkCache, ReplacesTheLastEmptyStripElseTheLeastRecentlyUsed)
{
    CacheHarness h;
    const auto& held = h.cache.strips();

    // Empty strips are filled from the last one down.
    auto* s0 = &h.cache.stripFor (1.0f, 0.0f, 10.0f, false, 1.0f);
    EXPECT_EQ (s0, &held[3]);
    h.now += 10;
    auto* s1 = &h.cache.stripFor (2.0f, 0.0f, 10.0f, false, 1.0f);
    EXPECT_EQ (s1, &held[2]);
    h.now += 10;
    h.cache.stripFor (3.0f, 0.0f, 10.0f, false, 1.0f);
    h.now += 10;
    h.cache.stripFor (4.0f, 0.0f, 10.0f, false, 1.0f);

    // Touch the oldest: the next new band replaces the second oldest, never the one just used.
    h.now += 10;
    EXPECT_EQ (&h.cache.stripFor (1.0f, 0.0f, 10.0f, false, 1.0f), s0);
    auto& fifth = h.cache.stripFor (5.0f, 0.0f, 10.0f, false, 1.0f);
    EXPECT_EQ (&fifth, s1);
    EXPECT_FLOAT_EQ (fifth.scale, 5.0f);

    // On a tie the lower index goes.
    CacheHarness tie;
    for (float s : { 1.0f, 2.0f, 3.0f, 4.0f })
        tie.cache.stripFor (s, 0.0f, 10.0f, false, 1.0f);
    EXPECT_EQ (&tie.cache.stripFor (5.0f, 0.0f, 10.0f, false, 1.0f), &tie.cache.strips()[0]);
}

TEST (StaticArtworkCache, TinyStripsHaveOnePixelAndOneTile)
{
    CacheHarness h;
    auto& tiny = h.cache.stripFor (0.0003f, 97.0f, 641.0f, false, 1.0f);
    EXPECT_EQ (tiny.widthPx, 1);
    EXPECT_EQ (tiny.heightPx, 1);
    ASSERT_EQ (tiny.tiles.size(), 1u);
    h.cache.buildTile (tiny, 0);
    EXPECT_EQ (tiny.tiles[0].getWidth(), 1);
    EXPECT_EQ (tiny.tiles[0].getHeight(), 1);

    // A width exactly at a tile boundary, and one pixel over.
    EXPECT_EQ (h.cache.stripFor (2048.0f / 2130.0f, 97.0f, 641.0f, false, 1.0f).tiles.size(), 2u);
    EXPECT_EQ (h.cache.stripFor (2049.0f / 2130.0f, 97.0f, 641.0f, false, 1.0f).tiles.size(), 3u);
}

TEST (StaticArtworkCache, BuildsAndDrawsOnlyTheTilesInTheClip)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> clip;
        std::vector<bool> built;
    };

    // A 2130-pixel view: three tiles (0..1023, 1024..2047, 2048..2129).
    const Case cases[] = {
        { "right end only", { 2100, 0, 30, 544 }, { false, false, true } },
        { "middle", { 1030, 0, 10, 544 }, { false, true, false } },
        { "across a boundary", { 1000, 0, 40, 544 }, { true, true, false } },
        { "everything", { 0, 0, 2130, 544 }, { true, true, true } },
    };

    for (const auto& c : cases)
    {
        CacheHarness h;
        auto image = look::blankImage (2130, 544, juce::Colours::white);
        {
            juce::Graphics g (image);
            g.reduceClipRegion (c.clip);
            h.cache.drawStaticStrip (g, { 0.0f, 0.0f, 2130.0f, 544.0f }, 97.0f, 641.0f, false, 1.0f);
        }

        const auto& strip = h.cache.strips()[3];
        ASSERT_EQ (strip.tiles.size(), 3u) << c.what;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (strip.tiles[i].isValid(), c.built[i]) << c.what << " tile " << i;
        EXPECT_EQ (h.paints, (int) std::count (c.built.begin(), c.built.end(), true)) << c.what;
    }

    // A clip left of a view that starts further right draws nothing; one reaching into it draws tile 0.
    for (auto [clipRight, expectBuilt] : { std::pair<int, bool> { 100, false }, { 101, true } })
    {
        CacheHarness h;
        auto image = look::blankImage (1200, 300, juce::Colours::white);
        juce::Graphics g (image);
        g.reduceClipRegion (0, 0, clipRight, 300);
        h.cache.drawStaticStrip (g, { 100.0f, 0.0f, 1065.0f, 272.0f }, 97.0f, 641.0f, false, 1.0f);
        EXPECT_EQ (h.paints, expectBuilt ? 1 : 0) << clipRight;
    }
}

TEST (StaticArtworkCache, TilesLandWhereTheBandBelongs)
{
    // A view at half size, offset, on a screen of pixel scale 2: tiles are at device resolution, so the band's strip
    // has the view's logical width times 2.
    CacheHarness h;
    h.cache.setPixelScale (2.0f);
    const juce::Rectangle<float> view (40.0f, 30.0f, 1065.0f, 272.0f);
    auto image = look::blankImage (1200, 400, juce::Colours::white);
    {
        juce::Graphics g (image);
        h.cache.drawStaticStrip (g, view, 126.0f, 350.0f, true, 1.0f);
    }

    const auto& strip = h.cache.strips()[3];
    EXPECT_EQ (strip.widthPx, 2130);
    EXPECT_TRUE (h.panelOnlyCalls.size() == 3 && h.panelOnlyCalls[0]);

    // Photo (x, y) lands at view.x + (x - 21) * k, view.y + (y - 97) * k with k = 0.5.
    const auto screen = [&] (float x, float y) { return image.getPixelAt ((int) (view.getX() + (x - 21.0f) * 0.5f), (int) (view.getY() + (y - 97.0f) * 0.5f)); };
    EXPECT_EQ (screen (2005.0f, 205.0f), juce::Colours::red);
    EXPECT_EQ (screen (2020.0f, 205.0f), juce::Colours::blue);
    EXPECT_EQ (screen (1000.0f, 200.0f), juce::Colours::green);
    EXPECT_EQ (screen (1100.0f, 200.0f), juce::Colours::blue);
    EXPECT_EQ (screen (1000.0f, 120.0f), juce::Colours::white); // above the band's top (126)
}

TEST (StaticArtworkCache, StripsIdleFor15SecondsAreReleased)
{
    CacheHarness h;
    h.cache.stripFor (1.0f, 97.0f, 641.0f, false, 1.0f);
    h.now += 10000;
    h.cache.stripFor (1.0f, 126.0f, 350.0f, true, 1.0f);

    h.now += 5000; // the first was used 15 000 ms ago: kept
    h.cache.releaseIdleStrips();
    EXPECT_FALSE (h.cache.strips()[3].tiles.empty());

    h.now += 1; // now more than 15 000 ms
    h.cache.releaseIdleStrips();
    EXPECT_TRUE (h.cache.strips()[3].tiles.empty());
    EXPECT_FALSE (h.cache.strips()[2].tiles.empty());

    // A released strip no longer matches: asking again refills it (the last empty strip).
    auto& again = h.cache.stripFor (1.0f, 97.0f, 641.0f, false, 1.0f);
    EXPECT_EQ (&again, &h.cache.strips()[3]);
    EXPECT_FALSE (again.tiles.front().isValid());
}

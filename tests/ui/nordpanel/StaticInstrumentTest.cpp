// The static instrument painted offscreen: what lies where (body, panels, controls, displays, keys, wordmark), the
// panel-only band, and the legend and LED rows it is given. Set BELVARION_PANEL_ART_DUMP to a folder to keep the
// rendered images.

#include "ui/nordpanel/PanelArtwork.h"
#include "tests/ui/nordpanel/PanelArtTestSupport.h"

#include <gtest/gtest.h>

namespace fa = belvarion::nord::faithful;
namespace look = belvarion::test::look;
using namespace belvarion::test::panelart;

namespace
{

// Painted on first use and shared afterwards, since rendering the whole instrument is the costly
// step; the dump is also written just once. At scale 1 the photo point (x, y) is image pixel (x -
// 21, y - 97).
const juce::Image& wholeInstrumentAtScale1()
{
    static const juce::Image image = []
    {
        auto rendered = renderPhotoBand (1.0f, 97.0f, 641.0f, [] (juce::Graphics& g) { fa::paintStaticInstrument (g, false); });
        dumpImage (rendered, "instrument");
        return rendered;
    }();
    return image;
}

// Round items store their centre in x and y, the others their top left corner, so the kind decides
// whether half the size is added: a box with x = 100 and w = 20 has its centre at 110.
juce::Point<float> itemCentre (fa::Id id)
{
    const auto& row = fa::item (id);
    return fa::isRound (row.kind) ? juce::Point<float> (row.x, row.y) : juce::Point<float> (row.x + row.w / 2, row.y + row.h / 2);
}

// White key k lies between edges k - 1 and k. The result is in the keyboard's reference units and
// needs toPhotoX, with a height, before it can be used to sample the picture.
float whiteKeyMiddle (int k) { return (fa::whiteEdge (k - 1) + fa::whiteEdge (k)) * 0.5f; }

} // namespace

TEST (StaticInstrument, EachPartOfTheInstrumentLiesWhereItBelongs)
{
    const auto& image = wholeInstrumentAtScale1();
    // 641 - 97 = 544 rows. A picture of another size would shift every sample below, so the test
    // stops here.
    ASSERT_EQ (image.getWidth(), 2130);
    ASSERT_EQ (image.getHeight(), 544);

    struct Case
    {
        const char* what;
        juce::Point<float> at;
        juce::uint32 colour;
        int tolerance;
    };

    // The tolerance goes with the surface: 6 for the flat displays, up to 36 for the shaded red
    // plates. The key samples pass the same y to toPhotoX as they sample at, because the photo x
    // of a key depends on the height.
    const Case cases[] = {
        { "red top plate", { 250.0f, 115.0f }, 0xff8f242f, 36 },
        { "left cheek", { 50.0f, 420.0f }, 0xff742027, 36 },
        { "organ panel", { 763.0f, 200.0f }, 0xff3c4652, 12 },
        { "effects panel header tab", { 1600.0f, 144.0f }, 0xffb9c2cf, 16 },
        { "ORGAN button face", itemCentre (8), 0xff2c2d28, 16 },
        { "STORE red button face", itemCentre (68), 0xffb84a44, 30 },
        { "LIVE MODE grey key face", itemCentre (75), 0xff9d9996, 24 },
        { "program display", itemCentre (77), 0xff06090c, 6 },
        { "synth display", itemCentre (101), 0xff06090c, 6 },
        { "knob cap", itemCentre (202), 0xff413d3a, 24 },
        { "white key C4", { fa::toPhotoX (whiteKeyMiddle (23), 560.0f), 560.0f }, 0xfff2f2f0, 14 },
        { "black key C#4", { fa::toPhotoX (fa::blackCentreRef (15), 450.0f), 450.0f }, 0xff2b2a2b, 14 },
        { "shade under the panel", { 1000.0f, 373.5f }, 0xff000000, 30 },
        { "base", { 1000.0f, 630.0f }, 0xff080808, 12 },
    };

    for (const auto& c : cases)
    {
        const auto got = photoPixel (image, 1.0f, 97.0f, c.at.x, c.at.y);
        EXPECT_TRUE (look::near (got, juce::Colour (c.colour), c.tolerance))
            << c.what << ": " << look::hex (got) << " expected " << look::hex (juce::Colour (c.colour));
    }

    // The wordmark: light ink centred on (1967, 323) within 198 × 26, and the stretched lettering below it.
    const auto inkOfMark = look::boundsWhere (image, [] (juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 180; },
                                              { 1840, 200, 260, 60 });
    // The searched area is in image pixels and covers photo x 1861 to 2121 and y 297 to 357.
    // Without ink the bounds would be empty and the centre checks meaningless, hence the assert.
    ASSERT_FALSE (inkOfMark.isEmpty());
    // Adding 21 and 97 turns image pixels back into photo units. The size limits below are 2
    // pixels over the nominal 198 × 26.
    EXPECT_NEAR (inkOfMark.getCentreX() + 21, 1967, 3);
    EXPECT_NEAR (inkOfMark.getCentreY() + 97, 323, 3);
    EXPECT_LE (inkOfMark.getWidth(), 200);
    EXPECT_LE (inkOfMark.getHeight(), 28);
}

TEST (StaticInstrument, PanelOnlyBandLeavesOutKeysWordmarkAndConnectorLegends)
{
    // Dark rows on the bare red plate, away from the real legends, so any dark pixel near them is
    // their ink. The empty and null rows have no check of their own; both paints simply have to
    // get past them.
    const std::vector<fa::Txt> texts {
        { 200.0f, 128.0f, "MMMM", 3.197448f, 0, fa::Tone::Dark, 0.0f },     // above the panel band: left out
        { 260.0f, 130.065f, "MMMM", 3.197448f, 0, fa::Tone::Dark, 0.0f },   // at the limit: drawn
        { 320.0f, 200.0f, "", 3.197448f, 0, fa::Tone::Dark, 0.0f },         // empty: skipped
        { 320.0f, 220.0f, nullptr, 3.197448f, 0, fa::Tone::Dark, 0.0f },    // null: skipped
    };
    const std::vector<fa::LedPos> leds { { 5, 380.0f, 200.0f, 0, 0xff9be02e, 0 } };

    const float scale = 4.0f;
    const auto paintBand = [&] (bool panelOnly)
    {
        return renderPhotoBand (scale, 126.0f, 360.0f, [&] (juce::Graphics& g) { fa::paintStaticInstrument (g, panelOnly, texts, leds); });
    };
    // The two pictures differ in the panelOnly flag alone, so each difference found below comes
    // from it.
    const auto band = paintBand (true);
    const auto full = paintBand (false);
    dumpImage (band, "panel-only");

    const auto darkInk = [&] (const juce::Image& image, float x, float y)
    {
        // A box from the row's left anchor, 14 units wide and 3 units above and below its y. For
        // the row at (260, 130.065) it starts at pixel (956, 4) and measures 56 × 24.
        const juce::Rectangle<int> area ((int) ((x - 21.0f) * scale), (int) ((y - 3.0f - 126.0f) * scale), (int) (14 * scale), (int) (6 * scale));
        return look::shareWhere (image, area, [] (juce::Colour c) { return c.getBrightness() < 0.2f; });
    };

    EXPECT_EQ (darkInk (band, 200.0f, 128.0f), 0.0f);
    EXPECT_GT (darkInk (band, 260.0f, 130.065f), 0.05f);
    EXPECT_GT (darkInk (full, 200.0f, 128.0f), 0.05f);

    // A plain body colour in place of the shaded, grained plate; no wordmark.
    EXPECT_EQ (photoPixel (band, scale, 126.0f, 250.0f, 200.0f), juce::Colour (0xff871c26));
    // The exact comparisons work because the reduced picture fills the body with one flat colour;
    // in the full one the shading moves this pixel away from it.
    EXPECT_NE (photoPixel (full, scale, 126.0f, 250.0f, 200.0f), juce::Colour (0xff871c26));
    const juce::Rectangle<int> wordmark ((int) ((1869 - 21) * scale), (int) ((312 - 126) * scale), (int) (196 * scale), (int) (34 * scale));
    // A share of 1 means that not one pixel of the area departs from the body colour, so even a
    // faint trace of the lettering would fail.
    EXPECT_EQ (look::shareNear (band, wordmark, juce::Colour (0xff871c26), 2), 1.0f);
    EXPECT_GT (look::shareWhere (full, wordmark, [] (juce::Colour c) { return c.getRed() > 240 && c.getGreen() > 180; }), 0.05f);

    // Split dots sit above the keys, in the keyboard band only.
    const auto dot = fa::splitLedCentre (4);
    EXPECT_TRUE (look::near (photoPixel (full, scale, 126.0f, dot.x, dot.y), juce::Colour (0xff5e5853), 16));
    EXPECT_FALSE (look::near (photoPixel (band, scale, 126.0f, dot.x, dot.y), juce::Colour (0xff5e5853), 16));

    // Controls, panels and LEDs are in both, the LED off.
    for (const auto* image : { &band, &full })
    {
        // Item 8 is the ORGAN button, whose face was sampled in the whole picture too.
        const auto face = itemCentre (8);
        EXPECT_TRUE (look::near (photoPixel (*image, scale, 126.0f, face.x, face.y), juce::Colour (0xff2c2d28), 16));
        const auto led = photoPixel (*image, scale, 126.0f, 380.0f, 200.0f);
        // An unlit LED keeps 3% of its lit colour over grey: here about (91, 89, 83), against
        // (155, 224, 46) when lit, so an LED painted as lit is far outside the tolerance.
        EXPECT_TRUE (look::near (led, juce::Colour (0xff9be02e).interpolatedWith (juce::Colour (0xff595554), 0.97f), 10)) << look::hex (led);
    }
}

TEST (StaticInstrument, TheBodyCastsTheFrameworksDropShadowBelowIt)
{
    // Below the base nothing but the shadow is drawn: it must match the framework's own shadow of the body outline,
    // which the painter keeps blurred once.
    const juce::Rectangle<float> window (900.0f, 641.0f, 300.0f, 40.0f);
    // The outline ends at y = 104 + 536 = 640, so this window starts one unit below the body and
    // sees just the shadow on white.
    const auto painted = renderPhotoWindow (window, 1.0f, [] (juce::Graphics& g) { fa::paintBody (g); }, juce::Colours::white);
    const auto direct = renderPhotoWindow (window, 1.0f, [] (juce::Graphics& g)
    {
        juce::Path outline;
        outline.addRoundedRectangle (30.0f, 104.0f, 2112.0f, 536.0f, 14.0f);
        juce::DropShadow (juce::Colours::black.withAlpha (0.55f), 26, { 0, 12 }).drawForPath (g, outline);
    }, juce::Colours::white);

    // Keeps the largest difference over the window rather than a mean, so a single wrong pixel or
    // a seam is enough to fail.
    int worst = 0;
    for (int y = 0; y < painted.getHeight(); ++y)
        for (int x = 0; x < painted.getWidth(); ++x)
            worst = juce::jmax (worst, look::distance (painted.getPixelAt (x, y), direct.getPixelAt (x, y)));
    EXPECT_LE (worst, 6);

    // And it is there: darker just below the body than further down.
    EXPECT_LT (painted.getPixelAt (150, 4).getBrightness(), 0.8f);
    // Row 39 is the last of the window's 40 rows. The match above would also hold for two pictures
    // without any shadow; these two checks rule that out.
    EXPECT_GT (painted.getPixelAt (150, 39).getBrightness(), painted.getPixelAt (150, 4).getBrightness());
}

TEST (StaticInstrument, SharedPiecesAreBuiltOnce)
{
    const auto& noise = fa::noiseTile();
    // The same address on both calls shows that the tile is shared, not rebuilt for each caller.
    EXPECT_EQ (&noise, &fa::noiseTile());
    ASSERT_EQ (noise.getWidth(), 160);
    ASSERT_EQ (noise.getHeight(), 160);

    int light = 0, dark = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const auto c = noise.getPixelAt (x, y);
            // 0.06 × 255 = 15.3, so 16 leaves just the rounding.
            EXPECT_LE (c.getAlpha(), 16) << x << "," << y; // at most α 0.06: a grain, never a blot
            (c.getBrightness() > 0.5f ? light : dark) += 1;
        }
    // Each of the 25,600 pixels is counted once, as light or dark. With more than 10,000 of each,
    // neither can exceed about 61%, so the grain doesn't tint the surface strongly one way.
    EXPECT_GT (light, 10000);
    EXPECT_GT (dark, 10000);

    EXPECT_EQ (&fa::labelBoxTable(), &fa::labelBoxTable());
    EXPECT_EQ (fa::labelBoxTable().size(), 22u);

    const auto cheek = fa::cheekPath().getBounds();
    // The cheek has to span the full photo height from 97 to 641 almost exactly, while its sides
    // may be off by up to one unit.
    EXPECT_NEAR (cheek.getX(), 22.0f, 1.0f);
    EXPECT_NEAR (cheek.getRight(), 112.0f, 1.0f);
    EXPECT_NEAR (cheek.getY(), 97.0f, 0.01f);
    EXPECT_NEAR (cheek.getBottom(), 641.0f, 0.01f);
}

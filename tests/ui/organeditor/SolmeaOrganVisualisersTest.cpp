/*
 * Checks the two drawn parts of the organ editor, the strip of worship layers and the rotary
 * picture, without a page or a sink. Values are set directly, then the tests read back lit cells,
 * bounds, fonts, texts and colours. Input outside the range 0 to 1 is limited to it.
 */
#include "ui/organeditor/SolmeaOrganVisualisers.h"
#include "ui/look/RoroVazuRozUder.h"

#include <gtest/gtest.h>

using namespace belvarion::organ;

TEST (SolmeaOrganWorshipLayers, IntensityLightsTheLayersInTurn)
{
    SolmeaOrganWorshipLayers strip;
    struct Case { float intensity; int lit; };

    // The first cell is lit even at 0. The step at 0.55 lights two cells at once: 0.549 still
    // gives 2 and 0.55 gives 4.
    for (const auto& c : { Case { 0.0f, 1 }, Case { 0.25f, 2 }, Case { 0.549f, 2 }, Case { 0.55f, 4 }, Case { 0.8f, 5 },
                           Case { 1.0f, 5 }, Case { -2.0f, 1 } })
    {
        strip.setIntensity (c.intensity);
        int lit = 0;
        for (int i = 0; i < 5; ++i)
            lit += strip.isCellLit (i) ? 1 : 0;
        EXPECT_EQ (lit, c.lit) << c.intensity;
    }

    strip.setIntensity (1.7f);
    EXPECT_EQ (strip.getIntensity(), 1.0f);

    // Five cells of 20 and four gaps of 4 make 116, so the cells start 24 apart.
    strip.setSize (116, 30);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (strip.getCellBounds (i), juce::Rectangle<int> (24 * i, 0, 20, 30)) << i;
}

TEST (SolmeaOrganWorshipLayers, TheNamesAreDrawnWholeAtTheHeightOfTheCardsCaptionsOrNotAtAll)
{
    // The program's face, as the editor draws it.
    RoroVazuRozUder look;
    // The default look is shared by the whole process, so it has to be put back at the end of the
    // test.
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    // Drops typefaces cached under the earlier look, which could otherwise be measured in place of
    // this one's.
    juce::Typeface::clearTypefaceCache();

    // The strip of the LIVE page's worship card at 960 x 600 (whose names once came out 5 pixels high), a wide one,
    // one too narrow for the names at that height and one too low.
    struct Case { int w, h; bool fits; };

    for (const auto& c : { Case { 231, 18, true }, Case { 400, 30, true }, Case { 150, 30, false }, Case { 231, 9, false } })
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        EXPECT_EQ (SolmeaOrganWorshipLayers::namesFitIn (c.w, c.h), c.fits);

        if (! c.fits)
            continue;

        SolmeaOrganWorshipLayers strip;
        strip.setSize (c.w, c.h);

        for (int i = 0; i < 5; ++i)
        {
            const auto font = strip.labelFont (i);
            EXPECT_EQ (font.getHeight(), SolmeaOrganWorshipLayers::nameHeight) << SolmeaOrganWorshipLayers::layerName (i);
            EXPECT_TRUE (font.isBold());
            // The name needs 6 pixels to spare: a cell 43 wide leaves 37 for the text.
            EXPECT_LE (font.getStringWidthFloat (SolmeaOrganWorshipLayers::layerName (i)), (float) strip.getCellBounds (i).getWidth() - 6.0f)
                << SolmeaOrganWorshipLayers::layerName (i);
        }
    }

    // Must come before look goes out of scope, or the default would point to a destroyed object.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

TEST (SolmeaOrganRotaryVisualizer, LevelsAndModeLook)
{
    SolmeaOrganRotaryVisualizer picture;
    EXPECT_EQ (picture.levelsText(), "H 68  D 61");
    picture.setBalance (0.5f, 0.5f);
    EXPECT_EQ (picture.levelsText(), "H 50  D 50");
    // Both ends are limited: -1 shows as 0 and 2 as 100.
    picture.setBalance (-1.0f, 2.0f);
    EXPECT_EQ (picture.levelsText(), "H 0  D 100");

    EXPECT_EQ (SolmeaOrganRotaryVisualizer::modeColour (SolmeaOrganRotaryMode::fast), SolmeaOrganDesignTokens::accent);
    EXPECT_FLOAT_EQ (SolmeaOrganRotaryVisualizer::arcAlpha (SolmeaOrganRotaryMode::fast), 0.52f);
    EXPECT_EQ (SolmeaOrganRotaryVisualizer::modeColour (SolmeaOrganRotaryMode::stop), SolmeaOrganDesignTokens::gold);
    EXPECT_FLOAT_EQ (SolmeaOrganRotaryVisualizer::arcAlpha (SolmeaOrganRotaryMode::stop), 0.336f);
    // 9 is no known mode, and the word falls back to STOP.
    EXPECT_EQ (SolmeaOrganRotaryVisualizer::modeWord (static_cast<SolmeaOrganRotaryMode> (9)), "STOP");

    // Too small for its insets: it still paints, the hub outline in the FAST colour at the centre.
    picture.setMode (SolmeaOrganRotaryMode::fast);
    picture.setSize (60, 60);
    juce::Image image (juce::Image::ARGB, 60, 60, true);
    {
        // The block ends the graphics context before the pixels are read.
        juce::Graphics g (image);
        picture.paint (g);
    }
    EXPECT_GT (image.getPixelAt (30, 30).getAlpha(), 0);
}

// The studio view's drawn elements rendered into images: card title box and fill, subtitles left out of narrow
// windows, the piano photo and its family fallbacks, and the caption sizes.

#include "nord/editor/NordOverlayDrawing.h"
#include "ui/look/BelvarionArtwork.h"

#include <gtest/gtest.h>

using namespace belvarion::nord;

namespace
{

juce::Image blank (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    return image;
}

int paintedPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    return n;
}

} // namespace

TEST (NordOverlayDrawing, SectionCardTitleBox)
{
    const OverlaySizeClass narrow { false, false, true };
    struct Case { int reserve; int width; };
    for (const auto& c : { Case { 0, 70 }, Case { 20, 50 }, Case { 40, 70 } })
        EXPECT_EQ (sectionCardTitleBox ({ 0, 0, 100, 80 }, c.reserve, narrow).getWidth(), c.width) << c.reserve;

    const auto roomy = sectionCardTitleBox ({ 10, 20, 300, 200 }, 0, OverlaySizeClass::of (1280, 720));
    EXPECT_EQ (roomy, juce::Rectangle<int> (32, 28, 256, 16));
    const auto veryShort = sectionCardTitleBox ({ 10, 20, 300, 200 }, 0, OverlaySizeClass::of (1280, 400));
    EXPECT_EQ (veryShort, juce::Rectangle<int> (32, 23, 256, 12));
    EXPECT_EQ (sectionCardTitleBox ({ 0, 0, 20, 10 }, 0, narrow).getWidth(), 0);
}

TEST (NordOverlayDrawing, CardsAndCaptions)
{
    auto wide = blank (320, 120);
    {
        juce::Graphics g (wide);
        drawSectionCard (g, { 10, 10, 300, 100 }, "PIANO", "Velvet Grand", 0, OverlaySizeClass::of (1280, 720));
    }
    EXPECT_EQ (wide.getPixelAt (160, 80).getARGB(), 0xff14161du);            // the card fill
    EXPECT_GT (wide.getPixelAt (24, 24).getRed(), 180);                      // the red accent bar
    EXPECT_GT (paintedPixels (wide, { 200, 18, 100, 16 }), 0);               // the subtitle, right-aligned

    auto narrowImage = blank (320, 120);
    {
        juce::Graphics g (narrowImage);
        drawSectionCard (g, { 10, 10, 300, 100 }, "PIANO", "Velvet Grand", 0, OverlaySizeClass::of (700, 720));
    }
    // Nothing but the card fill where the wide card wrote its subtitle.
    int lit = 0;
    for (int x = 200; x < 300; ++x)
        for (int y = 18; y < 34; ++y)
            lit += narrowImage.getPixelAt (x, y).getARGB() != 0xff14161du ? 1 : 0;
    EXPECT_EQ (lit, 0);

    EXPECT_FLOAT_EQ (subLabelFontSize ({ 0, 0, 50, 12 }), 8.5f);
    EXPECT_FLOAT_EQ (subLabelFontSize ({ 0, 0, 56, 12 }), 10.0f);

    auto caption = blank (100, 100);
    {
        juce::Graphics g (caption);
        drawKnobCaption (g, { 30, 10, 40, 40 }, "DECAY", "64", false);
        drawSubLabel (g, {}, "never");
        drawKnobCaption (g, {}, "never", "never", true);
    }
    EXPECT_GT (paintedPixels (caption, { 20, 49, 60, 13 }), 0); // label just below the knob
    EXPECT_GT (paintedPixels (caption, { 20, 62, 60, 13 }), 0); // value below the label
    EXPECT_EQ (paintedPixels (caption, { 0, 0, 100, 48 }), 0);
}

TEST (NordOverlayDrawing, PianoPhotoAndFamilyFallbacks)
{
    EXPECT_EQ (&fallbackNordPianoPhotoForFamily (7), &BelvarionArtwork::nordGrandConcert());
    EXPECT_EQ (&fallbackNordPianoPhotoForFamily (-1), &BelvarionArtwork::nordGrandBlackMedium());
    EXPECT_EQ (&fallbackNordPianoPhotoForFamily (3), &BelvarionArtwork::nordClavinet());
    for (int family = 0; family <= 5; ++family)
        EXPECT_TRUE (fallbackNordPianoPhotoForFamily (family).isValid()) << family;

    auto tooNarrow = blank (40, 220);
    {
        juce::Graphics g (tooNarrow);
        drawRealPianoPhoto (g, { 5.0f, 5.0f, 15.0f, 200.0f }, "Velvet Grand", 0);
    }
    EXPECT_EQ (paintedPixels (tooNarrow, tooNarrow.getBounds()), 0); // not even the frame

    // A name without artwork shows the family's photo: the box is filled edge to edge inside its frame.
    auto photo = blank (200, 140);
    {
        juce::Graphics g (photo);
        drawRealPianoPhoto (g, { 0.0f, 0.0f, 200.0f, 140.0f }, "No such instrument", 7);
    }
    EXPECT_EQ (photo.getPixelAt (100, 70).getAlpha(), 255);
    EXPECT_EQ (paintedPixels (photo, { 8, 8, 184, 124 }), 184 * 124);

    // Another family draws another picture in the same frame.
    auto grand = blank (200, 140);
    {
        juce::Graphics g (grand);
        drawRealPianoPhoto (g, { 0.0f, 0.0f, 200.0f, 140.0f }, "No such instrument", 0);
    }
    int differing = 0;
    for (int y = 10; y < 130; y += 2)
        for (int x = 10; x < 190; x += 2)
            differing += photo.getPixelAt (x, y) != grand.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (differing, 100);
}


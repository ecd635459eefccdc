// The studio view's drawn elements rendered into images: card title box and fill, subtitles left out of narrow
// windows, the piano photo and its family fallbacks, and the caption sizes.

#include "ui/nordeditor/NordOverlayDrawing.h"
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

TEST (NordOverlayDrawing, HeaderTextsAndTheTitleThatFits)
{
    struct Voices { int count; bool sustain; const char* text; };
    for (const auto& v : { Voices { 1, false, "1 voz" }, Voices { 0, false, "0 vozes" }, Voices { 7, false, "7 vozes" },
                           Voices { 1, true, "1 voz  \xc2\xb7  SUSTAIN" } })
        EXPECT_EQ (headerVoiceText (v.count, v.sustain), juce::String::fromUTF8 (v.text)) << v.count << " " << v.sustain;

    // The location and the name; without an active program only the name; a narrow window drops the model prefix.
    struct Titles { const char* location; bool narrow; std::array<const char*, 3> expected; };
    const Titles titles[] = {
        { "A:16", false, { "STAGE 4  \xc2\xb7  A:16  Culto", "A:16  Culto", "A:16" } },
        { "A:16", true, { "A:16  Culto", "A:16  Culto", "A:16" } },
        { "", false, { "STAGE 4  \xc2\xb7  Culto", "Culto", "" } },
    };
    for (const auto& t : titles)
    {
        const auto got = headerTitleCandidates (t.location, "Culto", t.narrow);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ (got[i], juce::String::fromUTF8 (t.expected[i])) << t.location << " " << t.narrow << " " << i;
    }

    // Each candidate is taken only while 88 % of its width fits the space less 8; an empty location is never drawn.
    const juce::Font font (14.5f, juce::Font::bold);
    const auto withLocation = headerTitleCandidates ("A:16", "Culto", false);
    const auto needed = [&] (size_t i) { return (int) std::ceil (font.getStringWidthFloat (withLocation[i]) * 0.88f) + 8; };
    struct Pick { int space; int chosen; };
    for (const auto& p : { Pick { needed (0), 0 }, Pick { needed (0) - 1, 1 }, Pick { needed (1) - 1, 2 }, Pick { needed (2) - 1, -1 } })
        EXPECT_EQ (pickHeaderTitle (withLocation, font, p.space), p.chosen) << p.space;
    const auto nameOnly = headerTitleCandidates ({}, "Culto", false);
    const int nameNeeds = (int) std::ceil (font.getStringWidthFloat ("Culto") * 0.88f) + 8;
    EXPECT_EQ (pickHeaderTitle (nameOnly, font, nameNeeds), 1);
    EXPECT_EQ (pickHeaderTitle (nameOnly, font, nameNeeds - 1), -1) << "without a location there is no shorter fallback";
    // Nothing loaded: no title, not the model's name before nothing.
    EXPECT_EQ (pickHeaderTitle (headerTitleCandidates ({}, {}, false), font, 1000), -1);

    struct Decay { double value; const char* label; const char* text; };
    for (const auto& d : { Decay { 124.0, "DECAY", "124" }, Decay { 124.5, "DECAY", "124" }, Decay { 125.0, "SUSTAIN", "FULL" },
                           Decay { 127.0, "SUSTAIN", "FULL" }, Decay { 0.0, "DECAY", "0" } })
    {
        const auto [label, text] = decayKnobCaption (d.value);
        EXPECT_EQ (label, d.label) << d.value;
        EXPECT_EQ (text, d.text) << d.value;
    }
}

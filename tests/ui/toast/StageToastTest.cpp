// The stage notice: its size follows the scale and the text within its clamps, narrow and flat areas bound it,
// and a second notice restarts the 2.6 s.

#include "tests/support/ShortNotices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TimerMoment.h"
#include "ui/toast/StageToast.h"

#include <gtest/gtest.h>

using belvarion::test::TimerMoment;

TEST (StageToast, ScaleAndAreaClampTheNotice)
{
    struct Case
    {
        float scale;
        juce::Rectangle<int> area;
        float fontSize;        // the skin font's size (its height is 1.2 times that)
        int height;
        int maxWidth;
    };

    const Case cases[] = {
        { 0.2f, { 0, 0, 1200, 400 }, 13.0f, 30, 1184 },    // below the floor: treated as 0.44
        { 3.0f, { 0, 0, 1200, 400 }, 19.0f, 46, 1184 },    // above the ceiling: treated as 1.4
        { 1.0f, { 0, 0, 50, 400 }, 19.0f, 46, 40 },        // a narrow area: never wider than 40
        { 1.0f, { 0, 0, 1200, 1 }, 19.0f, 1, 1184 },       // a flat area: as flat as the area
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.scale) + " in " + c.area.toString());
        StageToast toast;
        toast.show ("Cena 3 vazia", c.area, c.scale);

        EXPECT_NEAR (toast.noticeFont().getHeight(), 1.2f * c.fontSize, 0.01f);
        EXPECT_EQ (toast.getHeight(), c.height);
        EXPECT_LE (toast.getWidth(), c.maxWidth);
        EXPECT_GT (toast.getWidth(), 0);
        EXPECT_TRUE (toast.isVisible());
        EXPECT_EQ (toast.getDescription(), "Aviso: Cena 3 vazia");
    }

    StageToast toast;
    toast.show ("x", {}, 1.4f);
    EXPECT_EQ (toast.getScale(), 1.4f);
    toast.show ("x", {}, -5.0f);
    EXPECT_EQ (toast.getScale(), 0.44f);
}

TEST (StageToast, SitsCentredAtTheTopOfTheAreaAndFitsItsText)
{
    StageToast toast;
    const juce::Rectangle<int> area (100, 80, 1000, 600);
    toast.show ("Cena 3 vazia", area, 1.0f);

    EXPECT_EQ (toast.getY(), 80);
    EXPECT_NEAR (toast.getBounds().getCentreX(), area.getCentreX(), 1);

    // A longer text makes a wider pill, up to the area's width less 16.
    const int shortWidth = toast.getWidth();
    toast.show (juce::String::fromUTF8 ("Áudio em 44100 Hz (o driver tinha aberto em 22050 Hz)"), area, 1.0f);
    EXPECT_GT (toast.getWidth(), shortWidth);
    EXPECT_LE (toast.getWidth(), 1000 - 16);

    // It never stands between the player and a control.
    EXPECT_FALSE (toast.getWantsKeyboardFocus());
    bool selfClicks = true, childClicks = true;
    toast.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);
}

TEST (StageToast, HidesAfterItsTimeAndASecondNoticeRestartsIt)
{
    // A player's notice keeps its product time: nothing shortens it unless a test asks.
    ASSERT_EQ (belvarion::notices::onScreenMs (StageToast::visibleMs), StageToast::visibleMs);

    // The notices' times halved, the moments below with them: the order of the hides is what is checked, on the
    // timer clock the notice's own hide runs on.
    belvarion::test::ShortNotices notices (2);
    const auto scaled = [] (int productMs) { return belvarion::notices::onScreenMs (productMs); };
    StageToast toast;
    toast.show ("primeiro", { 0, 0, 800, 600 }, 1.0f);
    TimerMoment firstsTime (scaled (StageToast::visibleMs) + 200);
    ASSERT_TRUE (TimerMoment (scaled (800)).come());
    ASSERT_TRUE (toast.isVisible());

    // 0.8 s in, a second notice: still up once the first's 2.6 s have passed and just before its own have, gone
    // just after.
    toast.show ("segundo", { 0, 0, 800, 600 }, 1.0f);
    TimerMoment beforeItsTime (scaled (StageToast::visibleMs) - 200), afterItsTime (scaled (StageToast::visibleMs) + 200);
    EXPECT_EQ (toast.getText(), "segundo");
    ASSERT_TRUE (firstsTime.come());
    EXPECT_TRUE (toast.isVisible()) << "the first notice's time does not hide the second";
    ASSERT_TRUE (beforeItsTime.come());
    EXPECT_TRUE (toast.isVisible()) << "not before its own time";
    ASSERT_TRUE (afterItsTime.come());
    EXPECT_FALSE (toast.isVisible()) << "gone once its own time has passed";
}

TEST (StageToast, PaintsAPillWithItsText)
{
    StageToast toast;
    toast.show ("Cena 3 vazia", { 0, 0, 800, 600 }, 1.0f);
    juce::Image image (juce::Image::ARGB, toast.getWidth(), toast.getHeight(), true);
    juce::Graphics g (image);
    toast.paintEntireComponent (g, false);

    // The pill's fill in the middle of its left cap, bright text pixels somewhere in the middle.
    EXPECT_EQ (image.getPixelAt (toast.getHeight() / 2, 4).getRed(), 0x1c);
    bool bright = false;

    for (int x = toast.getHeight() / 2; x < toast.getWidth() - toast.getHeight() / 2 && ! bright; ++x)
        for (int y = 0; y < toast.getHeight() && ! bright; ++y)
            bright = image.getPixelAt (x, y).getBrightness() > 0.8f;

    EXPECT_TRUE (bright);
}

TEST (StageToast, ALongNoticeTakesMoreLinesAndStaysUpLongEnoughToBeRead)
{
    const auto longText = juce::String::fromUTF8 ("PLAYBACK: 2 stems tocando · multipista.wav tem 8 canais: tocam o 1 e o 2 · "
                                                  "não li: quebrado.wav (danificado ou não é áudio)");
    const juce::Rectangle<int> area (0, 0, 600, 400);

    struct Case
    {
        const char* label;
        juce::String text;
        int lines;
    };
    const Case cases[] = {
        { "a short text", "Cena 3 vazia", 1 },
        { "a text wider than the area", longText, 2 },
        { "a line break", "AUTO PATCH: Pad\nCanal 1: falha ao carregar Piano", 2 },
    };

    StageToast single;
    single.show ("Cena 3 vazia", area, 1.0f);

    for (const auto& c : cases)
    {
        StageToast toast;
        toast.show (c.text, area, 1.0f);
        EXPECT_EQ (toast.getNumLines(), c.lines) << c.label;
        EXPECT_EQ (toast.getHeight() > single.getHeight(), c.lines > 1) << c.label;
        EXPECT_LE (toast.getWidth(), 600 - 16) << c.label;

        // Every line is drawn: bright text pixels in the band of each.
        juce::Image image (juce::Image::ARGB, toast.getWidth(), toast.getHeight(), true);
        juce::Graphics g (image);
        toast.paintEntireComponent (g, false);

        for (int line = 0; line < c.lines; ++line)
        {
            const int top = toast.getHeight() * line / c.lines, bottom = toast.getHeight() * (line + 1) / c.lines;
            bool bright = false;

            for (int y = top; y < bottom && ! bright; ++y)
                for (int x = 0; x < toast.getWidth() && ! bright; ++x)
                    bright = image.getPixelAt (x, y).getBrightness() > 0.8f;

            EXPECT_TRUE (bright) << c.label << ", line " << line + 1;
        }
    }

    // A short notice keeps its 2.6 s; a long one stays longer, never more than 8 s.
    EXPECT_EQ (StageToast::visibleMsFor ("Cena 3 vazia"), StageToast::visibleMs);
    EXPECT_GT (StageToast::visibleMsFor (longText), StageToast::visibleMs);
    EXPECT_EQ (StageToast::visibleMsFor (longText + longText + longText), StageToast::longestVisibleMs);
}

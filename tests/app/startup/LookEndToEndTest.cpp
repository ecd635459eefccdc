// The real Belvarion executable under a private X server, with a note map written by a newer version in its private
// settings: the warning box it raises is read from the screen and must wear the product's look — the panel and
// button colours, and a button label whose ink is as wide as it is in Barlow (not in the system's sans face).

#include "app/BootRecovery.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/startup/XScreen.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>

using namespace belvarion::test;

namespace
{
    struct Shot
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> rgb;

        juce::Colour at (int x, int y) const { return juce::Colour ((juce::uint32) (0xff000000u | rgb[(size_t) (y * width + x)])); }

        juce::Image image() const
        {
            juce::Image i (juce::Image::RGB, width, height, false);

            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    i.setPixelAt (x, y, at (x, y));

            return i;
        }
    };

    int distance (juce::Colour a, juce::uint32 argb)
    {
        const juce::Colour b (argb);
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    template <typename Test>
    juce::Rectangle<int> boundsWhere (const Shot& s, juce::Rectangle<int> area, Test test)
    {
        int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (test (s.at (x, y)))
                {
                    left = juce::jmin (left, x);
                    top = juce::jmin (top, y);
                    right = juce::jmax (right, x);
                    bottom = juce::jmax (bottom, y);
                }

        return left == INT_MAX ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    float inkWidth (juce::Font font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }
}

TEST (LookEndToEnd, TheNewerMapWarningBoxWearsTheProductsLook)
{
    EndToEndTurn turn;
    ASSERT_TRUE (turn.take());
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    XScreen screen;
    ASSERT_TRUE (screen.open()) << "no X server with XTEST";
    setEnv ("BELVARION_SELFTEST", "1");
    keepWorkstationOffTheInternet();

    // A note map of a newer schema beside the settings file.
    const auto noteMap = belvarionSettingsFile().getSiblingFile ("midi-note-map.xml");
    ASSERT_TRUE (noteMap.replaceWithText ("<NOTEMAP schema=\"2\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>"));

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", waitBoundMs, &lines)) << lines.joinIntoString ("\n");

    const auto title = juce::String::fromUTF8 ("Arquivo de uma versão mais nova");
    std::vector<XScreen::Window> boxes;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs;

    while (boxes.empty() && juce::Time::getMillisecondCounter() < end)
    {
        boxes = screen.viewableWindowsNamed (title.toStdString());
        juce::Thread::sleep (100);
    }

    ASSERT_EQ (boxes.size(), 1u) << "the warning box";

    // A loaded machine may map the box before it paints: grab until its panel shows.
    Shot shot;
    shot.width = boxes[0].width;
    shot.height = boxes[0].height;

    // The look's alert background over the box (a share of its pixels).
    const auto panelShare = [&shot]
    {
        int panel = 0;

        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                panel += distance (shot.at (x, y), 0xff14141au) <= 3 ? 1 : 0;

        return (float) panel / (float) juce::jmax (1, shot.width * shot.height);
    };

    // Under the sanitizers the first paint may come many seconds after the box is mapped. Read once the background
    // is there and two looks a moment apart show the same pixels: the rest of that paint has come too.
    const auto paintedBy = juce::Time::getMillisecondCounter() + (juce::uint32) waitBoundMs;

    for (;;)
    {
        const auto before = shot.rgb;
        juce::Thread::sleep (250);
        ASSERT_TRUE (screen.grab (boxes[0], shot.rgb));

        if ((panelShare() > 0.6f && shot.rgb == before) || juce::Time::getMillisecondCounter() > paintedBy)
            break;
    }

    // Kept to be looked at.
    {
        auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

        if (! folder.isDirectory())
            folder = freshFolder ("snapshots");

        auto file = folder.getChildFile ("look-warning-box.png");
        file.deleteFile();

        if (auto out = file.createOutputStream())
            juce::PNGImageFormat().writeImageToStream (shot.image(), *out);
    }

    const juce::Rectangle<int> all (0, 0, shot.width, shot.height);

    // The panel: the look's alert background fills most of the box.
    EXPECT_GT (panelShare(), 0.6f);

    // The button, in the lower part of the box: its outline (pink while it has the keyboard focus, as the box's
    // default button does, else the look's outline grey) around the look's widget grey.
    // (The box's own outline runs along its edges, in the same grey: kept out.)
    const auto lower = juce::Rectangle<int> (0, shot.height * 6 / 10, shot.width, shot.height - shot.height * 6 / 10).reduced (8);
    const auto outline = boundsWhere (shot, lower, [] (juce::Colour c) { return distance (c, 0xffff5a6eu) <= 40 || distance (c, 0xff2b2b36u) <= 4; });
    ASSERT_FALSE (outline.isEmpty());
    EXPECT_GT (outline.getWidth(), 40);
    EXPECT_LT (outline.getWidth(), shot.width / 2);
    EXPECT_NEAR (outline.getCentreX(), shot.width / 2, 2) << "centred";
    const auto body = outline.reduced (2);
    EXPECT_LE (distance (shot.at (body.getX() + 2, body.getY() + 2), 0xff1c1c24u), 4) << "the widget grey inside";

    // Its label "Entendi": the ink is as wide as Barlow draws it at the look's button font, and clearly narrower
    // than the system's sans face would.
    const auto ink = boundsWhere (shot, body, [] (juce::Colour c) { return c.getRed() > 120 && c.getGreen() > 120; });
    ASSERT_FALSE (ink.isEmpty());

    const auto buttonW = outline.getWidth() + 2, buttonH = outline.getHeight() + 2;
    auto h = juce::jlimit (9.0f, 15.0f, 0.55f * (float) buttonH);
    h = buttonW <= 43 ? juce::jmin (h, 9.5f) : buttonW <= 63 ? juce::jmin (h, 11.0f) : h;
    h = juce::jmin (h, buttonH >= 36 ? 14.0f : 13.0f);
    const auto bold = buttonW < 64;

    auto barlow = juce::Font (SolmeaLiveSkin::typefaceFor (bold ? SolmeaLiveSkin::Face::barlowBold : SolmeaLiveSkin::Face::barlowRegular));
    barlow.setHeight (h);
    const auto dejaVu = juce::Font ("DejaVu Sans", h, bold ? juce::Font::bold : juce::Font::plain);
    const auto expected = inkWidth (barlow, "Entendi");
    const auto system = inkWidth (dejaVu, "Entendi");

    ASSERT_GT (std::abs (system - expected), 4.0f) << "the two faces must be told apart";
    EXPECT_NEAR ((float) ink.getWidth(), expected, 2.0f) << "Barlow " << expected << ", system sans " << system;

    app.sendSignal (SIGTERM);
    EXPECT_TRUE (app.waitForExit (waitBoundMs));
    noteMap.deleteFile();
}

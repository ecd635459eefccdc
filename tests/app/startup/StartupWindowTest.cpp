// The start-up window on a private X server: placement, component tree, and snapshots of the checking and starter
// states checked at a few regions (saved as PNG files in the test's working folder); the desktop's screen saver
// switched off during an install and back on afterwards.

#include "app/startup/StartupWindow.h"
#include "tests/app/startup/StartupTestSupport.h"
#include "tests/app/startup/XScreen.h"
#include "tests/support/Xvfb.h"
#include "ui/look/RoroVazuRozUder.h"
#include "BelvarionBinaryData.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::startup;

namespace
{
    struct OnScreen : public ::testing::Test
    {
        void SetUp() override
        {
            ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
            XScreen::ignoreErrors();
            ASSERT_NE (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
        }

        void TearDown() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        static juce::Image logo()
        {
            return juce::ImageCache::getFromMemory (BelvarionBinaryData::logo_round_png,
                                                    BelvarionBinaryData::logo_round_pngSize);
        }

        static void save (const juce::Image& image, const juce::String& name)
        {
            auto file = juce::File::getCurrentWorkingDirectory().getChildFile (name);
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat png;
            EXPECT_TRUE (out.openedOk() && png.writeImageToStream (image, out)) << file.getFullPathName();
        }

        /** Within `tolerance` per channel. */
        static bool near (juce::Colour c, juce::uint32 argb, int tolerance)
        {
            const juce::Colour e (argb);
            return std::abs (c.getRed() - e.getRed()) <= tolerance && std::abs (c.getGreen() - e.getGreen()) <= tolerance
                   && std::abs (c.getBlue() - e.getBlue()) <= tolerance;
        }

        /** How many pixels of a region satisfy `test`. */
        template <typename Test>
        static int count (const juce::Image& image, juce::Rectangle<int> area, Test test)
        {
            int n = 0;

            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    n += test (image.getPixelAt (x, y)) ? 1 : 0;

            return n;
        }

        RoroVazuRozUder look;
        ScopedPlaces places;
    };
}

TEST_F (OnScreen, TheStartupWindowShowsCheckingThenTheStarterChoice)
{
    StartupWindow window (logo());
    auto& panel = window.getPanel();
    FakeScreenSaver screenSaver;
    panel.setScreenSaverSwitch (screenSaver.makeSwitch());
    panel.showChecking();
    pumpMessages (300);

    // A small always-on-top window in the middle of the 1920 x 1080 screen.
    EXPECT_EQ (window.getName(), "Belvarion");
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.isAlwaysOnTop());
    EXPECT_TRUE (window.isOpaque());
    EXPECT_EQ (window.getScreenBounds(), juce::Rectangle<int> (550, 270, 820, 540));

    // Component tree: the window holds the panel, the panel its two buttons.
    ASSERT_EQ (window.getNumChildComponents(), 1);
    EXPECT_EQ (window.getChildComponent (0), &panel);
    EXPECT_EQ (panel.getBounds(), window.getLocalBounds()) << "no safe-area insets on this display";
    ASSERT_EQ (panel.getNumChildComponents(), 2);
    EXPECT_EQ (panel.getChildComponent (0), &panel.getPrimaryButton());
    EXPECT_EQ (panel.getChildComponent (1), &panel.getSecondaryButton());

    const auto l = StartupPanel::layoutPaint (panel.getLocalBounds().toFloat(), true);
    const auto checking = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    save (checking, "startup-window-checking.png");

    // Background corner, card, the round logo with its colours, the crimson header text, the sweep on the track.
    EXPECT_TRUE (near (checking.getPixelAt (2, 2), 0xff0a0a0du, 3)) << checking.getPixelAt (2, 2).toString();
    const auto cardPoint = l.card.getCentre().toInt().withY ((int) l.card.getY() + 10);
    EXPECT_TRUE (near (checking.getPixelAt (cardPoint.x, cardPoint.y), 0xff18181fu, 6))
        << checking.getPixelAt (cardPoint.x, cardPoint.y).toString();

    const auto logoArea = l.logoEllipse.toNearestInt().reduced (8);
    EXPECT_GT (count (checking, logoArea, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 50)
        << "the logo is drawn in its circle";
    EXPECT_EQ (count (checking, { (int) l.logoEllipse.getRight() - 2, (int) l.logoEllipse.getY() + 1, 2, 2 },
                      [] (juce::Colour c) { return c.getBrightness() > 0.3f; }),
               0)
        << "clipped to the circle: its bounding box's corner stays dark";

    const auto redText = [] (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 140 && c.getBlue() < 150; };
    EXPECT_GT (count (checking, l.headerText.toNearestInt(), redText), 20) << "the header text is crimson";
    EXPECT_GT (count (checking, l.track.toNearestInt(), redText), 10) << "the sweep moves along the track";
    EXPECT_EQ (count (checking, { l.inner.toNearestInt().getX(), l.inner.toNearestInt().getBottom() - 58,
                                  l.inner.toNearestInt().getWidth(), 58 },
                      [] (juce::Colour c) { return c.getBrightness() > 0.5f; }),
               0)
        << "no buttons while checking";

    // Offline first start: retry on the right, open without downloading on the left.
    panel.onRetry = [] {};
    panel.showStarterChoice (std::nullopt, false);
    pumpMessages (200);
    const auto choice = window.createComponentSnapshot (window.getLocalBounds(), true, 1.0f);
    save (choice, "startup-window-starter-choice.png");

    const auto secondary = panel.getSecondaryButton().getBounds();
    const auto primary = panel.getPrimaryButton().getBounds();
    EXPECT_EQ (secondary, juce::Rectangle<int> (96, 412, 309, 58));
    EXPECT_EQ (primary, juce::Rectangle<int> (415, 412, 309, 58));

    // Button faces, sampled beside their centred labels: the look draws a plain button in its widget grey and the
    // crimson one as the primary action.
    const auto face = [] (juce::Rectangle<int> b) { return juce::Point<int> (b.getX() + 12, b.getCentreY()); };
    const auto s = choice.getPixelAt (face (secondary).x, face (secondary).y);
    const auto p = choice.getPixelAt (face (primary).x, face (primary).y);
    EXPECT_TRUE (near (s, 0xff1c1c24u, 6)) << s.toString();
    EXPECT_TRUE (near (p, 0xffd92b40u, 30)) << p.toString();
    EXPECT_GT (count (choice, primary.reduced (20, 12), [] (juce::Colour c) { return c.getBrightness() > 0.9f; }), 20)
        << "white label on the primary button";
    EXPECT_EQ (count (choice, l.track.toNearestInt(), redText), 0) << "an empty track in the choice";
}

TEST_F (OnScreen, TheDesktopScreenSaverIsBackOnAfterAnInstall)
{
    FakeInstalls installs;
    StartupPanel panel { logo() };
    panel.setInstallFactory (installs.factory());

    juce::Desktop::setScreenSaverEnabled (true);
    panel.showStarterChoice (downloadablePack ("dezav-offline", 1000, 2000), true);
    panel.beginStarterDownload();
    ASSERT_TRUE (panel.isInstalling());
    EXPECT_FALSE (juce::Desktop::isScreenSaverEnabled());

    installs.last().completion (juce::Result::fail ("x"));
    EXPECT_TRUE (juce::Desktop::isScreenSaverEnabled());
}

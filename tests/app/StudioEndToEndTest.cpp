// The started workstation's recording studio under a private X server without a window manager, at 1920 × 1080,
// 1280 × 720 and 960 × 600, pressed with the real pointer and keys (tests/app/RealPointer.h): SolmeaCam opens the
// studio over the mixer, whole on the screen with its "Voltar para a DAW" in reach; a press on that button brings
// the mixer over the studio with the keyboard (a scene key reaches the main window), SolmeaCam brings the open
// studio back over it, and after a second "Voltar para a DAW" a press on the mixer's channel button opens the
// timbre picker while the studio stays open.

#include "tests/app/EndToEndSupport.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace studioEndToEnd
{

namespace
{
    class StudioEndToEnd : public PointerEndToEnd
    {
    protected:
        // The studio draws its preview through OpenGL: the server is started with it, before the fixture asks for one.
        void SetUp() override
        {
            ASSERT_TRUE (ensureDisplay (DisplayNeeds::openGL)) << "Xvfb could not be started";
            PointerEndToEnd::SetUp();
        }
    };

    juce::String fromUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The screen once two looks a moment apart show the same pixels (the windows have painted), or after five
        seconds. */
    juce::Image settledScreen()
    {
        auto screen = grabScreen();
        pumpUntil ([&]
        {
            juce::Thread::sleep (150);
            const auto next = grabScreen();
            bool same = next.isValid() && screen.isValid() && next.getBounds() == screen.getBounds();

            for (int y = 0; same && y < next.getHeight(); y += 3)
                for (int x = 0; same && x < next.getWidth(); x += 3)
                    same = next.getPixelAt (x, y) == screen.getPixelAt (x, y);

            screen = next;
            return same;
        }, 5000);
        return screen;
    }

    /** Of the light pixels (texts, outlines) `earlier` had over an area, the share the screen draws the same now:
        near 1 where the window that drew them is in front again, low where another one covers them. The dark
        grounds, alike in both windows, tell nothing and are left out. */
    float inkAsBefore (const juce::Image& earlier, juce::Rectangle<int> area)
    {
        const auto now = grabScreen();
        area = area.getIntersection (now.getBounds()).getIntersection (earlier.getBounds());
        int same = 0, counted = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto b = earlier.getPixelAt (x, y);

                if (b.getBrightness() < 0.35f)
                    continue;

                const auto a = now.getPixelAt (x, y);
                same += std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                            + std::abs (a.getBlue() - b.getBlue()) <= 24 ? 1 : 0;
                ++counted;
            }

        return counted > 0 ? (float) same / (float) counted : 0.0f;
    }
}

TEST_F (StudioEndToEnd, VoltarParaADawBringsTheMixerOverTheStudioAtEverySize)
{
    const auto backText = fromUtf8 ("Voltar para a DAW");

    for (const auto* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        const auto all = [&] { return lines.joinIntoString ("\n"); };
        ASSERT_TRUE (controls.waitFor ({}, "stageSafetyPanic", 5000).has_value());
        const auto mixer = settledScreen();

        // The studio opens over the mixer, whole on the screen.
        ASSERT_TRUE (controls.click ({}, "navLiveCam")) << all();
        const auto back = controls.waitFor (backText, {}, 15000);
        const auto studio = controls.waitFor (fromUtf8 ("Belvarion · SolmeaCam"), {}, 5000);
        ASSERT_TRUE (back.has_value() && studio.has_value()) << all();
        const auto screenArea = mixer.getBounds();
        EXPECT_TRUE (screenArea.contains (studio->bounds)) << studio->bounds.toString();
        EXPECT_TRUE (studio->bounds.contains (back->bounds)) << back->bounds.toString();
        EXPECT_GE (back->bounds.getWidth() * back->bounds.getHeight(), 140 * 28) << "the back button drawn at a size to press";

        // A channel's button of the mixer the studio lies over.
        std::optional<ScreenControl> channel;

        for (const auto& c : controls.now())
            if (! channel && c.id == "emptyChannelAdd" && studio->bounds.contains (c.bounds))
                channel = c;

        ASSERT_TRUE (channel.has_value()) << "the studio covers a channel of the mixer";
        // The mixer's texts and outlines under the studio, as they were before it opened.
        const auto mixerShows = [&] { return inkAsBefore (mixer, studio->bounds); };
        const bool covered = pumpUntil ([&] { return mixerShows() < 0.3f; }, 8000);
        keepScreen (juce::String ("studio-open-") + size);
        ASSERT_TRUE (covered) << "the studio is drawn over the mixer";

        // "Voltar para a DAW": the mixer comes in front, and the keys go to its window.
        ASSERT_TRUE (RealPointer::click (back->bounds.getCentre()));
        EXPECT_TRUE (pumpUntil ([&] { return mixerShows() > 0.9f; }, 5000)) << "the mixer is in front of the studio";
        keepScreen (juce::String ("studio-back-") + size);
        ASSERT_TRUE (RealPointer::typeKey ("3"));
        EXPECT_TRUE (controls.waitFor ("Cena 3 vazia", "stageToast", 4000).has_value()) << "the scene key reached the main window";
        EXPECT_TRUE (controls.waitUntilGone ("Cena 3 vazia", 10000));

        // SolmeaCam brings the open studio back in front; its back button the mixer again.
        ASSERT_TRUE (controls.click ({}, "navLiveCam")) << all();
        EXPECT_TRUE (pumpUntil ([&] { return mixerShows() < 0.3f; }, 5000)) << "the studio is in front again";
        ASSERT_TRUE (RealPointer::click (back->bounds.getCentre()));
        EXPECT_TRUE (pumpUntil ([&] { return mixerShows() > 0.9f; }, 5000)) << "the mixer is in front again";

        // The press on the channel reaches the mixer: its timbre picker opens, and the studio stays open.
        ASSERT_TRUE (RealPointer::click (channel->bounds.getCentre()));
        EXPECT_TRUE (controls.waitFor ({}, "timbrePickerClose", 5000).has_value()) << all();
        EXPECT_TRUE (controls.waitFor (backText, {}, 2000).has_value()) << "the studio is still open";
        keepScreen (juce::String ("studio-back-picker-") + size);
        quit (app);
    }
}

} // namespace studioEndToEnd

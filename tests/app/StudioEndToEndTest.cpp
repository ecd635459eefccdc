// The started workstation's recording studio under a private X server without a window manager, at 1920 × 1080,
// 1280 × 720 and 960 × 600, pressed with the real pointer and keys (tests/app/RealPointer.h): SolmeaCam opens the
// studio over the mixer, whole on the screen with its "Voltar para a DAW" in reach; where it lies over the main
// window's stage-safety dock, the dock's copy stands in front of it over none of its buttons and none of the texts it
// draws (its status pill among them), and a press on the copy's PANIC acts; a press on that button brings
// the mixer over the studio with the keyboard (a scene key reaches the main window), SolmeaCam brings the open
// studio back over it, and after a second "Voltar para a DAW" a press on the mixer's channel button opens the
// timbre picker while the studio stays open; left behind the mixer, the studio leaves one dock, the window's own,
// also over and after a file chooser, and SolmeaCam's entry dark while the page's own is lit.

#include "tests/app/EndToEndSupport.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"
#include "tests/support/Xvfb.h"
#include "studio/StudioWindow.h"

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
            // What follows a notice is tested here, not how long it shows: each one stays up half its time.
            setEnv ("BELVARION_QA_NOTICE_DIVISOR", "2");
        }

        void TearDown() override
        {
            PointerEndToEnd::TearDown();
            setEnv ("BELVARION_QA_NOTICE_DIVISOR", {});
        }
    };

    juce::String fromUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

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

    bool sameControl (const ScreenControl& a, const ScreenControl& b)
    {
        return a.text == b.text && a.id == b.id && a.bounds == b.bounds;
    }

    /** The boxes the studio panel draws its texts in, on the screen, for the studio window standing at `window`: the
        panel is laid out for the window's size over its scale and drawn at that scale from the window's corner. */
    std::vector<juce::Rectangle<int>> studioTextsOnScreen (juce::Rectangle<int> window)
    {
        const float s = solmeastudio::Window::ScaledPanel::scaleFor (window.getWidth(), window.getHeight());
        const int w = (int) std::ceil ((float) window.getWidth() / s), h = (int) std::ceil ((float) window.getHeight() / s);
        std::vector<juce::Rectangle<int>> onScreen;

        for (const auto& r : solmeastudio::Panel::drawnTextAreas (w, h, false))
            onScreen.push_back ((r.toFloat() * s).getSmallestIntegerContainer() + window.getPosition());

        return onScreen;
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
        const auto dockPanic = controls.waitFor ({}, "stageSafetyPanic");
        ASSERT_TRUE (dockPanic.has_value());
        const auto mixer = settledScreen();
        const auto mainControls = controls.now();

        // The studio opens over the mixer, whole on the screen.
        ASSERT_TRUE (controls.click ({}, "navLiveCam")) << all();
        const auto back = controls.waitFor (backText);
        const auto studio = controls.waitFor (fromUtf8 ("Belvarion · SolmeaCam"));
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
        const bool covered = pumpUntil ([&] { return mixerShows() < 0.3f; }, waitBoundMs);
        keepScreen (juce::String ("studio-open-") + size);
        ASSERT_TRUE (covered) << "the studio is drawn over the mixer";

        // Over the main window's dock, the dock's copy in front of the studio: over none of the studio's buttons,
        // lists and sliders, and none of the texts it draws, and its PANIC answers a real press.
        if (studio->bounds.intersects (dockPanic->bounds))
        {
            std::vector<ScreenControl> copyParts, studioControls;
            pumpUntil ([&]
            {
                copyParts.clear();
                studioControls.clear();

                for (const auto& c : controls.now())
                {
                    if (c.id == "stageSafetyPanic" || c.id == "stageSafetyRelease")
                        copyParts.push_back (c);
                    else if (studio->bounds.intersects (c.bounds) && c.text != studio->text
                             && std::none_of (mainControls.begin(), mainControls.end(),
                                              [&] (const ScreenControl& m) { return sameControl (m, c); }))
                        studioControls.push_back (c);
                }

                // The window's own dock and its copy.
                return std::count_if (copyParts.begin(), copyParts.end(), [] (const ScreenControl& c) { return c.id == "stageSafetyPanic"; }) >= 2;
            }, waitBoundMs);

            // The copy's parts are the ones away from the window's dock; a copy at the dock's own place is the one
            // in front there.
            std::optional<juce::Rectangle<int>> copyPanic;
            juce::Rectangle<int> copyArea;

            for (const auto& part : copyParts)
            {
                const bool windowsOwn = std::any_of (mainControls.begin(), mainControls.end(),
                                                     [&] (const ScreenControl& m) { return sameControl (m, part); });

                if (windowsOwn && std::count_if (copyParts.begin(), copyParts.end(),
                                                 [&] (const ScreenControl& c) { return sameControl (c, part); }) < 2)
                    continue;

                copyArea = copyArea.isEmpty() ? part.bounds : copyArea.getUnion (part.bounds);

                if (part.id == "stageSafetyPanic")
                    copyPanic = part.bounds;
            }

            ASSERT_TRUE (copyPanic.has_value()) << "the dock's copy shows over the studio\n" << all();
            EXPECT_TRUE (studio->bounds.contains (copyArea)) << "in front of the studio: " << copyArea.toString();
            ASSERT_FALSE (studioControls.empty()) << "the studio's controls are told apart from the mixer's";

            for (const auto& c : studioControls)
                EXPECT_FALSE (c.bounds.intersects (copyArea)) << "the copy " << copyArea.toString() << " over the studio's \""
                                                              << c.text << "\" " << c.id << " " << c.bounds.toString();

            for (const auto& text : studioTextsOnScreen (studio->bounds))
                EXPECT_FALSE (text.intersects (copyArea)) << "the copy " << copyArea.toString() << " over the studio's text at "
                                                          << text.toString();

            ASSERT_TRUE (RealPointer::click (copyPanic->getCentre()));
            EXPECT_TRUE (controls.waitForLine ("PANIC: botao fixo")) << "a press on the copy's PANIC acts\n" << all();
            keepScreen (juce::String ("studio-copy-panic-") + size);

            // Its answer goes before the mixer's pixels are looked at again (one that has gone already is not
            // waited for).
            if (const auto answer = controls.waitFor ({}, "stageToast", 3000))
                EXPECT_TRUE (controls.waitUntilGone (answer->text));
        }

        // "Voltar para a DAW": the mixer comes in front, and the keys go to its window.
        ASSERT_TRUE (RealPointer::click (back->bounds.getCentre()));
        EXPECT_TRUE (pumpUntil ([&] { return mixerShows() > 0.9f; }, waitBoundMs)) << "the mixer is in front of the studio";
        keepScreen (juce::String ("studio-back-") + size);
        ASSERT_TRUE (RealPointer::typeKey ("3"));
        EXPECT_TRUE (controls.waitFor ("Cena 3 vazia", "stageToast").has_value()) << "the scene key reached the main window";
        EXPECT_TRUE (controls.waitUntilGone ("Cena 3 vazia"));

        // SolmeaCam brings the open studio back in front; its back button the mixer again.
        ASSERT_TRUE (controls.click ({}, "navLiveCam")) << all();
        EXPECT_TRUE (pumpUntil ([&] { return mixerShows() < 0.3f; }, waitBoundMs)) << "the studio is in front again";
        ASSERT_TRUE (RealPointer::click (back->bounds.getCentre()));
        EXPECT_TRUE (pumpUntil ([&] { return mixerShows() > 0.9f; }, waitBoundMs)) << "the mixer is in front again";

        // The press on the channel reaches the mixer: its timbre picker opens, and the studio stays open.
        ASSERT_TRUE (RealPointer::click (channel->bounds.getCentre()));
        EXPECT_TRUE (controls.waitFor ({}, "timbrePickerClose").has_value()) << all();
        EXPECT_TRUE (controls.waitFor (backText, {}, 2000).has_value()) << "the studio is still open";
        keepScreen (juce::String ("studio-back-picker-") + size);
        quit (app);
    }
}

// Left open behind the mixer ("Voltar para a DAW"), the studio hides nothing of the main window: one dock shows, the
// window's own, also while a file chooser of the session page is open and after it has saved; and the lit entry is
// the page that shows, not SolmeaCam's, until SolmeaCam brings the studio back in front.
TEST_F (StudioEndToEnd, LeftBehindTheMixerTheStudioLeavesOneDockAndItsEntryDark)
{
    const auto backText = fromUtf8 ("Voltar para a DAW");
    const auto chooserTitle = fromUtf8 ("Exportar sessão (Dezav)");

    for (const auto* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        const bool rail = juce::String (size) != "960x600";
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        const auto all = [&] { return lines.joinIntoString ("\n"); };
        const auto ownPanic = controls.waitFor ({}, "stageSafetyPanic");
        ASSERT_TRUE (ownPanic.has_value());

        // Where the dock's parts show; one dock is one place.
        const auto dockPlaces = [&] (const std::vector<ScreenControl>& shown)
        {
            std::vector<juce::Rectangle<int>> places;

            for (const auto& c : shown)
                if (c.id == "stageSafetyPanic" && std::find (places.begin(), places.end(), c.bounds) == places.end())
                    places.push_back (c.bounds);

            return places;
        };
        const auto oneDockAtItsPlace = [&]
        {
            const auto places = dockPlaces (controls.now());
            return places.size() == 1 && places.front() == ownPanic->bounds;
        };
        // The studio's entry dark, and in the rail the page's own entry lit.
        const auto entries = [&] (const char* page)
        {
            const auto cam = controls.waitFor ({}, "navLiveCam"), own = controls.waitFor ({}, page);
            EXPECT_TRUE (cam.has_value() && own.has_value());
            return std::pair { cam.value_or (ScreenControl {}), own.value_or (ScreenControl {}) };
        };
        const auto camLit = [&] (const juce::Image& screen, const ScreenControl& cam)
        {
            return rail ? railEntryMarked (screen, cam.bounds) : litRedShare (screen, cam.bounds.reduced (3)) > 0.4f;
        };

        // Lit with the studio in front, where the studio leaves the entry in sight.
        const auto litInFront = [&] (const juce::String& what)
        {
            const auto studio = controls.waitFor (fromUtf8 ("Belvarion · SolmeaCam"));
            ASSERT_TRUE (studio.has_value()) << all();
            const auto cam = entries ("navLive").first;

            if (! studio->bounds.intersects (cam.bounds))
                EXPECT_TRUE (pumpUntil ([&] { return camLit (grabScreen(), cam); }, 3000)) << what;
        };

        ASSERT_TRUE (controls.click ({}, "navLiveCam")) << all();
        const auto back = controls.waitFor (backText);
        ASSERT_TRUE (back.has_value()) << all();
        litInFront ("SolmeaCam is lit with the studio in front");

        ASSERT_TRUE (RealPointer::click (back->bounds.getCentre()));
        EXPECT_TRUE (pumpUntil (oneDockAtItsPlace, waitBoundMs)) << "a second dock stays over the mixer";
        {
            const auto entry = entries ("navLive");
            const auto& cam = entry.first;
            const auto& own = entry.second;
            juce::Image screen;
            const bool dark = pumpUntil ([&]
            {
                screen = grabScreen();
                return ! camLit (screen, cam) && (! rail || railEntryMarked (screen, own.bounds));
            }, 3000);
            keepScreen (juce::String ("studio-behind-mixer-") + size);
            EXPECT_TRUE (dark) << "SolmeaCam stays lit beside the page's own entry";
        }

        // The session page's chooser over the mixer: the window's dock, or a copy at its very place in front of the
        // chooser, and nothing of it over the chooser's title.
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        ASSERT_TRUE (controls.waitFor ("PIANO SEGURO").has_value()) << all();
        ASSERT_TRUE (controls.click ("EXPORTAR DEZAV"));
        const auto chooser = controls.waitFor (chooserTitle);
        ASSERT_TRUE (chooser.has_value()) << all();
        ASSERT_TRUE (controls.waitFor ("Salvar").has_value());
        {
            const auto shown = controls.now();
            const auto title = chooser->bounds.withHeight (30).reduced (chooser->bounds.getWidth() / 4, 0);
            const auto places = dockPlaces (shown);
            EXPECT_EQ (places.size(), 1u) << "one dock at a time";

            for (const auto& c : shown)
                if (c.id.startsWith ("stageSafety"))
                    EXPECT_FALSE (c.bounds.intersects (title)) << c.text << " at " << c.bounds.toString() << " over the chooser's title "
                                                               << title.toString();

            keepScreen (juce::String ("studio-behind-chooser-") + size);
        }

        // Saved: the chooser goes, and the dock stands alone at its place.
        ASSERT_TRUE (controls.click ("Salvar"));
        ASSERT_TRUE (controls.waitUntilGone (chooserTitle)) << all();
        ASSERT_TRUE (controls.waitForLine ("SESSAO: exportada em ")) << all();
        EXPECT_TRUE (pumpUntil (oneDockAtItsPlace, waitBoundMs)) << "a second dock stays over the header after the save";
        settledScreen();
        keepScreen (juce::String ("studio-behind-saved-") + size);

        for (const auto& l : lines)
            if (l.startsWith ("SESSAO: exportada em "))
                juce::File (l.fromFirstOccurrenceOf ("SESSAO: exportada em ", false, false)).deleteFile();

        // SolmeaCam brings the studio back in front, lit again.
        ASSERT_TRUE (controls.click ({}, "navLiveCam")) << all();
        litInFront ("SolmeaCam is lit with the studio in front again");

        quit (app);
    }
}

} // namespace studioEndToEnd

// The started workstation at 1920 × 1080, 1280 × 720 and 960 × 600 under a private X server, pressed with the real
// pointer and keys (tests/app/RealPointer.h), one start per size: every rail entry shows its label under its icon;
// the lit entry is the page that shows (Mesa on the mixer, Stage on the Stage page) and Live leaves the Stage page
// and the scenes page; in the compact header "Cenas" pressed again leaves its page too, and every press of Live
// toggles its row of scene buttons, lit exactly while the row shows, its ten keys in one face; with a box open PANIC
// and "Soltar notas" still act (their log lines) and the box stays; over the plug-in page the dock is in sight without covering any of the
// page's controls, PANIC acts and its answer is drawn in front of the page; over the audio settings page and the
// About card the dock stands at the top centre and acts; in Full Nord the dock goes, the editor's bar shows its own
// PANIC whole at its left beside "← Mesa", which acts and answers with the dock's notice, every notice then shown
// stands whole in front of the pedals, the dock comes back with the console and "← Mesa" brings the mixer back; and a press on the session page followed by the scene key "3" reaches the window (its "Cena 3 vazia"
// notice) instead of a text field of the page.

#include "tests/app/EndToEndSupport.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

using namespace belvarion::test;

namespace navigationAndDockEndToEnd
{

namespace
{
    class NavigationAndDockEndToEnd : public PointerEndToEnd
    {
    };

    juce::String fromUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The frontmost showing control with this component ID (a window opened later is listed later). */
    std::optional<ScreenControl> frontmost (ControlsOnScreen& controls, const juce::String& id)
    {
        std::optional<ScreenControl> found;

        for (auto& c : controls.now())
            if (c.id == id)
                found = c;

        return found;
    }

    /** The share of pixels of an area lighter than the rail's dark ground: where the label's glyphs are. */
    float inkShare (const juce::Image& screen, juce::Rectangle<int> area)
    {
        area = area.getIntersection (screen.getBounds());
        int ink = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += screen.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;

        return area.isEmpty() ? 0.0f : (float) ink / (float) (area.getWidth() * area.getHeight());
    }

    /** The rail's mark of the entry that shows: its accent bar at the entry's left edge. */
    bool railMarked (const juce::Image& screen, const ScreenControl& entry) { return railEntryMarked (screen, entry.bounds); }

    /** The screen once the rail has repainted its mark on `lit` and off `unlit` (or once the wait is over, for the
        checks to say which is wrong). */
    juce::Image litOnceRepainted (const ScreenControl& lit, const ScreenControl& unlit)
    {
        juce::Image screen;
        pumpUntil ([&]
        {
            screen = grabScreen();
            return railMarked (screen, lit) && ! railMarked (screen, unlit);
        }, waitBoundMs);
        return screen;
    }

    /** The share of a notice's top and bottom inner rows (above and below its text, clear of its rounded ends) in
        the notice's own dark ground: whatever stands over a part of the notice shows there instead. */
    float noticeGroundShare (const juce::Image& screen, juce::Rectangle<int> notice)
    {
        const int inset = notice.getHeight() / 2;
        int ground = 0, all = 0;

        for (const int y : { notice.getY() + 3, notice.getBottom() - 4 })
        {
            const auto row = juce::Rectangle<int> (notice.getX() + inset, y, notice.getWidth() - 2 * inset, 1)
                                 .getIntersection (screen.getBounds());

            for (int x = row.getX(); x < row.getRight(); ++x, ++all)
            {
                const auto c = screen.getPixelAt (x, row.getY());
                ground += std::abs (c.getRed() - 0x1c) <= 16 && std::abs (c.getGreen() - 0x1c) <= 16
                              && std::abs (c.getBlue() - 0x24) <= 16 ? 1 : 0;
            }
        }

        return all == 0 ? 0.0f : (float) ground / (float) all;
    }

    /** The controls of the plug-in page as the program lists them (after the page's window), and the parts of the
        stage-safety dock frontmost over it: its copy's, listed after the page, else the main window's own. */
    struct OverThePluginPage
    {
        std::vector<ScreenControl> pageControls, dockParts;
    };

    OverThePluginPage overThePluginPage (const std::vector<ScreenControl>& shown)
    {
        OverThePluginPage over;
        const auto isDock = [] (const ScreenControl& c) { return c.id.startsWith ("stageSafety"); };
        const auto page = std::find_if (shown.begin(), shown.end(),
                                        [] (const ScreenControl& c) { return c.text.startsWith (juce::String::fromUTF8 ("Plugins — ")); });

        if (page == shown.end())
            return over;

        const auto copy = std::find_if (page + 1, shown.end(), isDock);

        for (auto it = page + 1; it != copy; ++it)
            if (it->id != "stageToast")
                over.pageControls.push_back (*it);

        if (copy != shown.end())
            std::copy_if (copy, shown.end(), std::back_inserter (over.dockParts), isDock);
        else
            std::copy_if (shown.begin(), page, std::back_inserter (over.dockParts), isDock);

        return over;
    }

    juce::String windowLineOf (const juce::StringArray& lines)
    {
        for (const auto& l : lines)
            if (l.startsWith ("WINDOW: outer="))
                return l;

        return {};
    }

    /** Two screen rectangles the same but for the rounding of the window's scale. */
    bool sameWithinAPixel (juce::Rectangle<int> a, juce::Rectangle<int> b)
    {
        return std::abs (a.getX() - b.getX()) <= 1 && std::abs (a.getY() - b.getY()) <= 1
               && std::abs (a.getRight() - b.getRight()) <= 1 && std::abs (a.getBottom() - b.getBottom()) <= 1;
    }

    bool anyWithId (const std::vector<ScreenControl>& shown, const char* id)
    {
        return std::any_of (shown.begin(), shown.end(), [id] (const ScreenControl& c) { return c.id == id; });
    }

    const char* const railEntries[] = { "navLive", "navScenes", "navPerformance", "navStage", "navPad", "navMidi",
                                        "navLiveCam", "navPlugins", "navLibraries", "headerNav" };
}

TEST_F (NavigationAndDockEndToEnd, RailLabelsLitPagesTheDockOverBoxesAndKeysAfterTheSessionPage)
{
    for (const auto* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        const bool rail = juce::String (size) != "960x600";
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        const auto all = [&] { return lines.joinIntoString ("\n"); };
        ASSERT_TRUE (controls.waitFor ({}, "stageSafetyPanic").has_value());

        // The rail: each entry's label in the lower part of its box, under the icon.
        if (rail)
        {
            // All from one answer; an entry it lacks is waited for.
            const auto shown = controls.now();
            std::vector<ScreenControl> entries;

            for (const auto* id : railEntries)
            {
                const auto first = std::find_if (shown.begin(), shown.end(), [id] (const ScreenControl& c) { return c.id == id; });
                const auto entry = first != shown.end() ? std::optional<ScreenControl> (*first) : controls.waitFor ({}, id);

                ASSERT_TRUE (entry.has_value()) << id;
                entries.push_back (*entry);
            }

            const auto labelBand = [] (const ScreenControl& entry)
            {
                const auto b = entry.bounds;
                return juce::Rectangle<int> (b.getX() + 4, b.getY() + b.getHeight() * 72 / 100, b.getWidth() - 8, b.getHeight() * 20 / 100);
            };
            // Read once the window has painted its labels.
            juce::Image screen;
            pumpUntil ([&]
            {
                screen = grabScreen();
                return std::all_of (entries.begin(), entries.end(),
                                    [&] (const ScreenControl& e) { return inkShare (screen, labelBand (e)) > 0.03f; });
            }, waitBoundMs);

            for (const auto& entry : entries)
                EXPECT_GT (inkShare (screen, labelBand (entry)), 0.03f) << entry.id << " \"" << entry.text << "\" shows no label";

            keepScreen (juce::String ("rail-labels-") + size);
        }

        // The lit entry follows the page; Live leaves the Stage page.
        const auto listen = fromUtf8 ("\xe2\x96\xb6 Ouvir");
        ASSERT_TRUE (controls.click ({}, "navStage"));
        ASSERT_TRUE (controls.waitFor (listen).has_value()) << all();

        if (rail)
        {
            const auto stage = controls.waitFor ({}, "navStage"), live = controls.waitFor ({}, "navLive");
            ASSERT_TRUE (stage.has_value() && live.has_value());
            const auto screen = litOnceRepainted (*stage, *live);
            EXPECT_TRUE (railMarked (screen, *stage)) << "Stage is lit on the Stage page";
            EXPECT_FALSE (railMarked (screen, *live)) << "Mesa is not";
            keepScreen (juce::String ("rail-stage-") + size);
        }

        ASSERT_TRUE (controls.click ({}, "navLive"));
        EXPECT_TRUE (controls.waitUntilGone (listen)) << "Live brought the mixer back";

        if (rail)
        {
            const auto live = controls.waitFor ({}, "navLive"), stage = controls.waitFor ({}, "navStage");
            ASSERT_TRUE (live.has_value() && stage.has_value());
            const auto screen = litOnceRepainted (*live, *stage);
            EXPECT_TRUE (railMarked (screen, *live)) << "Mesa is lit on the mixer";
            EXPECT_FALSE (railMarked (screen, *stage));
        }
        else
        {
            keepScreen (juce::String ("header-mixer-") + size);
        }

        // The scenes page: Live (Mesa in the rail) brings the mixer back. In the compact header "Cenas" pressed again
        // does too, and every press of Live toggles its row of scene buttons, lit exactly while the row shows.
        const auto scenesPage = fromUtf8 ("Zerar timbres");
        ASSERT_TRUE (controls.click ({}, "navScenes"));
        ASSERT_TRUE (controls.waitFor (scenesPage).has_value()) << all();
        ASSERT_TRUE (controls.click ({}, "navLive"));
        EXPECT_TRUE (controls.waitUntilGone (scenesPage)) << "Live left the scenes page";

        if (rail)
        {
            const auto live = controls.waitFor ({}, "navLive"), scenes = controls.waitFor ({}, "navScenes");
            ASSERT_TRUE (live.has_value() && scenes.has_value());
            const auto screen = litOnceRepainted (*live, *scenes);
            EXPECT_TRUE (railMarked (screen, *live)) << "Mesa is lit back on the mixer";
            EXPECT_FALSE (railMarked (screen, *scenes));
        }

        keepScreen (juce::String ("scenes-page-live-") + size);

        if (! rail)
        {
            ASSERT_TRUE (controls.click ({}, "navScenes"));
            ASSERT_TRUE (controls.waitFor (scenesPage).has_value()) << all();
            ASSERT_TRUE (controls.click ({}, "navScenes"));
            EXPECT_TRUE (controls.waitUntilGone (scenesPage)) << "\"Cenas\" pressed again left its page";

            // The page hid the row: the presses show it, hide it, show it and hide it.
            for (int press = 1; press <= 4; ++press)
            {
                SCOPED_TRACE (press);
                const bool shows = press % 2 == 1;
                ASSERT_TRUE (controls.click ({}, "navLive"));

                if (shows)
                    EXPECT_TRUE (controls.waitFor ("LIMPAR").has_value()) << "the row of scene buttons shows";
                else
                    EXPECT_TRUE (controls.waitUntilGone ("LIMPAR")) << "the row of scene buttons goes";

                // One row, one face: "Cena 10" drawn as high as "Cena 1" to "Cena 9".
                if (press == 1)
                {
                    std::vector<ScreenControl> keys;

                    for (const auto& c : controls.now())
                        if (c.text.startsWith ("Cena ") && c.text.substring (5).containsOnly ("0123456789"))
                            keys.push_back (c);

                    ASSERT_EQ (keys.size(), 10u);
                    const auto inkHeight = [] (const juce::Image& screen, const ScreenControl& key)
                    {
                        return lightInkBounds (screen, key.bounds.reduced (2), 100).getHeight();
                    };
                    juce::Image screen;
                    pumpUntil ([&]
                    {
                        screen = grabScreen();
                        return std::all_of (keys.begin(), keys.end(), [&] (const ScreenControl& k) { return inkHeight (screen, k) > 0; });
                    }, 3000);

                    for (const auto& key : keys)
                        EXPECT_EQ (inkHeight (screen, key), inkHeight (screen, keys.front()))
                            << "\"" << key.text << "\" at " << key.bounds.toString() << " in another face than \"" << keys.front().text << "\"";
                }

                const auto live = controls.waitFor ({}, "navLive");
                ASSERT_TRUE (live.has_value());
                float lit = 0.0f;
                pumpUntil ([&] { lit = litRedShare (grabScreen(), live->bounds.reduced (3)); return shows == (lit > 0.4f); }, waitBoundMs);
                EXPECT_EQ (lit > 0.4f, shows) << "Live is lit exactly while the row shows (red share " << lit << ")";
                keepScreen (juce::String ("compact-live-press-") + juce::String (press) + "-" + size);
            }
        }

        // A box open (the continuous pad has no content on a first start): the dock still acts.
        ASSERT_TRUE (controls.click ({}, "navPad"));
        ASSERT_TRUE (controls.waitFor (fromUtf8 ("Agora não")).has_value()) << all();
        ASSERT_TRUE (controls.click ("PANIC", "stageSafetyPanic"));
        EXPECT_TRUE (controls.waitForLine ("PANIC: botao fixo")) << all();
        ASSERT_TRUE (controls.click ("Soltar notas", "stageSafetyRelease"));
        EXPECT_TRUE (controls.waitForLine ("PANIC: notas soltas pelo botao fixo (Soltar notas)")) << all();
        keepScreen (juce::String ("dock-over-box-") + size);
        EXPECT_TRUE (controls.waitFor (fromUtf8 ("Agora não"), {}, 1000).has_value()) << "the box stays open";
        ASSERT_TRUE (controls.click (fromUtf8 ("Agora não")));
        ASSERT_TRUE (controls.waitUntilGone (fromUtf8 ("Agora não")));

        // The plug-in page over the window: the dock stays in sight in front of it, covering none of the page's
        // controls, and PANIC acts. The page lists its locations once it has read them, and the dock's copy takes its
        // place against them at its next placement.
        ASSERT_TRUE (controls.click ({}, "navPlugins"));
        ASSERT_TRUE (controls.waitFor ("Escanear plugins").has_value()) << all();
        ASSERT_TRUE (controls.waitForMatch ([] (const ScreenControl& c) { return c.text.startsWith ("Downloads"); }).has_value())
            << "the page's locations";
        OverThePluginPage over;
        const auto coveredBy = [&over] (const ScreenControl& part)
        {
            return std::find_if (over.pageControls.begin(), over.pageControls.end(),
                                 [&part] (const ScreenControl& control) { return part.bounds.intersects (control.bounds); });
        };
        const auto clear = [&]
        {
            return std::none_of (over.dockParts.begin(), over.dockParts.end(),
                                 [&] (const ScreenControl& part) { return coveredBy (part) != over.pageControls.end(); });
        };
        pumpUntil ([&] { over = overThePluginPage (controls.now()); return ! over.dockParts.empty() && clear(); }, waitBoundMs);
        EXPECT_FALSE (over.pageControls.empty()) << "the plug-in page's controls are listed";

        for (const auto& part : over.dockParts)
            if (const auto control = coveredBy (part); control != over.pageControls.end())
                ADD_FAILURE() << part.text << " at " << part.bounds.toString() << " covers \"" << control->text << "\" at "
                              << control->bounds.toString();

        const auto panic = std::find_if (over.dockParts.begin(), over.dockParts.end(),
                                         [] (const ScreenControl& c) { return c.id == "stageSafetyPanic"; });
        ASSERT_NE (panic, over.dockParts.end());
        const auto panicStripe = panic->bounds.reduced (panic->bounds.getWidth() / 8, 2).withWidth (6);
        float panicRed = 0.0f;
        pumpUntil ([&] { return (panicRed = shareNear (grabScreen(), panicStripe, juce::Colour (0xffd02a40u), 60)) > 0.5f; }, waitBoundMs);
        EXPECT_GT (panicRed, 0.5f) << "PANIC is drawn in front of the plug-in page at " << panic->bounds.toString();
        keepScreen (juce::String ("dock-over-plugins-") + size);
        ASSERT_TRUE (RealPointer::click (panic->bounds.getCentre()));
        EXPECT_TRUE (controls.waitForLine ("PANIC: botao fixo")) << all();

        // Its answer is drawn where the player looks, in front of the page.
        {
            // Looked for while the notice is up (it stays 2.6 s).
            const auto answer = fromUtf8 ("PANIC: notas, pads e efeitos cortados");
            std::optional<ScreenControl> notice;
            bool drawn = false;
            pumpUntil ([&]
            {
                if (auto frontNotice = frontmost (controls, "stageToast"); frontNotice.has_value() && frontNotice->text == answer)
                {
                    notice = frontNotice;
                    drawn = stageNoticeDrawn (grabScreen(), notice->bounds);
                }

                return drawn;
            }, waitBoundMs);
            ASSERT_TRUE (notice.has_value()) << all();
            EXPECT_TRUE (drawn) << "the answer at " << notice->bounds.toString() << " is not drawn in front of the plug-in page";
            keepScreen (juce::String ("panic-answer-over-plugins-") + size);
        }

        EXPECT_TRUE (controls.waitFor ("Escanear plugins", {}, 1000).has_value()) << "the plug-in page stays";
        ASSERT_TRUE (controls.click ("Fechar"));
        ASSERT_TRUE (controls.waitUntilGone ("Escanear plugins"));

        // The pages that cover the window: the dock stands in front of them at their top centre, whole, and acts.
        {
            const auto windowLine = windowLineOf (lines);
            ASSERT_TRUE (windowLine.isNotEmpty()) << all();
            const auto main = scaledContentOnScreen (windowLine, size);
            const auto topCentre = main.toScreen ({ (main.logicalWidth - 88) / 2, 33, 88, 44 });
            const auto dockAtTopCentre = [&]
            {
                return controls.waitForMatch ([&] (const ScreenControl& c)
                {
                    return c.id == "stageSafetyPanic" && sameWithinAPixel (c.bounds, topCentre);
                });
            };
            const auto pressDock = [&] (const ScreenControl& panic, const juce::String& shot)
            {
                float red = 0.0f;
                const auto stripe = panic.bounds.reduced (panic.bounds.getWidth() / 8, 2).withWidth (6);
                pumpUntil ([&] { return (red = shareNear (grabScreen(), stripe, juce::Colour (0xffd02a40u), 60)) > 0.5f; }, waitBoundMs);
                EXPECT_GT (red, 0.5f) << "PANIC is drawn in front of the page at " << panic.bounds.toString();
                keepScreen (shot);
                ASSERT_TRUE (RealPointer::click (panic.bounds.getCentre()));
                EXPECT_TRUE (controls.waitForLine ("PANIC: botao fixo")) << all();
            };

            const auto audioPage = fromUtf8 ("Inverter pedal de sustain");
            ASSERT_TRUE (controls.click ({}, "headerNav"));
            ASSERT_TRUE (controls.waitFor (audioPage).has_value()) << all();
            const auto overAudio = dockAtTopCentre();
            ASSERT_TRUE (overAudio.has_value()) << "the dock is not at " << topCentre.toString() << " over the audio page";
            pressDock (*overAudio, juce::String ("dock-over-audio-page-") + size);
            ASSERT_TRUE (controls.click ("Concluir"));
            ASSERT_TRUE (controls.waitUntilGone (audioPage));

            const auto about = fromUtf8 ("Enviar log de diagnóstico");
            ASSERT_TRUE (RealPointer::click (mainBrandOnScreen (windowLine, size)));
            ASSERT_TRUE (controls.waitFor (about).has_value()) << all();
            const auto overAbout = dockAtTopCentre();
            ASSERT_TRUE (overAbout.has_value()) << "the dock is not at " << topCentre.toString() << " over the About card";
            pressDock (*overAbout, juce::String ("dock-over-about-") + size);
            ASSERT_TRUE (controls.click ("Fechar"));
            ASSERT_TRUE (controls.waitUntilGone (about));
            EXPECT_TRUE (controls.waitForMatch ([&] (const ScreenControl& c)
            {
                return c.id == "stageSafetyPanic" && ! sameWithinAPixel (c.bounds, topCentre);
            }).has_value()) << "the dock went back to its place";
        }

        // Full Nord: the editor over the whole window shows its own PANIC in its bar and the dock goes; that PANIC,
        // the only one left on screen, stands whole at the bar's left beside "← Mesa", acts and answers as the dock's
        // does, and no pedal hides a notice; with the console back
        // the dock is back, and "← Mesa" in the bar brings the mixer back.
        {
            const auto mesa = fromUtf8 ("\xe2\x86\x90 Mesa");
            const auto windowLine = windowLineOf (lines);
            ASSERT_TRUE (windowLine.isNotEmpty()) << all();
            const auto main = scaledContentOnScreen (windowLine, size);
            const auto content = main.toScreen ({ 0, 0, main.logicalWidth, main.logicalHeight });
            const auto openFullNord = [&]
            {
                EXPECT_TRUE (controls.click ("Full Nord"));
                return controls.waitFor ({}, "nordBarPanic");
            };

            ASSERT_TRUE (controls.click ({}, "navStage"));
            ASSERT_TRUE (controls.waitFor (listen).has_value()) << all();
            const auto barPanic = openFullNord();
            ASSERT_TRUE (barPanic.has_value()) << all();
            EXPECT_EQ (barPanic->text, "PANIC");
            bool dockGone = false;
            pumpUntil ([&] { return dockGone = ! anyWithId (controls.now(), "stageSafetyPanic"); }, waitBoundMs);
            EXPECT_TRUE (dockGone) << "the dock stays over the Full Nord editor";

            // "← Mesa" at the bar's left edge and PANIC right after it, in the same row at the top of the window,
            // nothing between or over them, and PANIC drawn in its red.
            const auto shown = controls.now();
            const auto back = std::find_if (shown.begin(), shown.end(), [&] (const ScreenControl& c) { return c.text == mesa; });
            ASSERT_NE (back, shown.end()) << all();
            const auto panic = barPanic->bounds, backBounds = back->bounds;
            EXPECT_TRUE (content.contains (backBounds) && content.contains (panic))
                << backBounds.toString() << " / " << panic.toString() << " outside " << content.toString();
            EXPECT_LE (backBounds.getX() - content.getX(), 12) << backBounds.toString();
            EXPECT_LE (backBounds.getY() - content.getY(), 12) << backBounds.toString();
            EXPECT_TRUE (std::abs (panic.getY() - backBounds.getY()) <= 1 && std::abs (panic.getBottom() - backBounds.getBottom()) <= 1)
                << backBounds.toString() << " / " << panic.toString();
            EXPECT_GE (panic.getX(), backBounds.getRight()) << backBounds.toString() << " / " << panic.toString();
            EXPECT_LE (panic.getX() - backBounds.getRight(), 8) << backBounds.toString() << " / " << panic.toString();
            EXPECT_GE (panic.getWidth(), 60) << panic.toString();
            // The answer lists back to front: what comes after "← Mesa" is the rest of the bar and whatever stands in
            // front of it (a passing notice aside).
            const auto between = backBounds.getUnion (panic);
            for (auto c = back + 1; c != shown.end(); ++c)
                if (c->id != "nordBarPanic" && c->id != "stageToast" && c->bounds.intersects (between))
                    ADD_FAILURE() << "\"" << c->text << "\" (" << c->id << ") at " << c->bounds.toString()
                                  << " covers the bar's left end " << between.toString();
            const auto panicStripe = panic.reduced (panic.getWidth() / 8, 2).withWidth (6);
            float panicRed = 0.0f;
            pumpUntil ([&] { return (panicRed = shareNear (grabScreen(), panicStripe, juce::Colour (0xffd02a40u), 60)) > 0.5f; }, waitBoundMs);
            EXPECT_GT (panicRed, 0.5f) << "the bar's PANIC is not drawn at " << panic.toString();
            keepScreen (juce::String ("full-nord-own-panic-") + size);

            // Every notice shown meanwhile is drawn whole, in front of the pedals and inside the window: the empty
            // engine's "nothing loaded" on the instrument, then PANIC's answer, the dock's own.
            const auto expectWholeInFront = [&] (const ScreenControl& notice, const juce::String& what)
            {
                EXPECT_TRUE (content.contains (notice.bounds)) << what << " at " << notice.bounds.toString() << " outside "
                                                               << content.toString();
                float ground = 0.0f;
                pumpUntil ([&]
                {
                    const auto screen = grabScreen();
                    return stageNoticeDrawn (screen, notice.bounds) && (ground = noticeGroundShare (screen, notice.bounds)) > 0.97f;
                }, waitBoundMs);
                EXPECT_GT (ground, 0.97f) << what << " at " << notice.bounds.toString() << " is partly hidden";
            };

            const auto nothingLoaded = controls.waitFor ({}, "nordNothingLoaded");
            ASSERT_TRUE (nothingLoaded.has_value()) << "the started program's engine holds no sound";
            expectWholeInFront (*nothingLoaded, "\"" + nothingLoaded->text + "\"");

            // The answer to the dock's PANIC pressed over the About card has gone first, so the one read is this press's.
            const auto answer = fromUtf8 ("PANIC: notas, pads e efeitos cortados");
            ASSERT_TRUE (controls.waitUntilGone (answer)) << all();
            ASSERT_TRUE (RealPointer::click (panic.getCentre()));
            EXPECT_TRUE (controls.waitForLine ("PANIC: barra do Full Nord")) << all();
            {
                std::optional<ScreenControl> notice;
                pumpUntil ([&]
                {
                    notice = frontmost (controls, "stageToast");
                    return notice.has_value() && notice->text == answer;
                }, waitBoundMs);
                ASSERT_TRUE (notice.has_value() && notice->text == answer)
                    << "the bar's PANIC says nothing on screen: " << (notice.has_value() ? notice->text : juce::String ("no notice"));
                expectWholeInFront (*notice, "PANIC's answer");
                keepScreen (juce::String ("full-nord-panic-answer-") + size);
            }

            ASSERT_TRUE (controls.click ("Console"));
            EXPECT_TRUE (controls.waitFor ({}, "stageSafetyPanic").has_value()) << "the dock came back with the console";

            ASSERT_TRUE (openFullNord().has_value()) << all();
            ASSERT_TRUE (controls.click (mesa));
            EXPECT_TRUE (controls.waitUntilGone (listen)) << "\"" << mesa << "\" in the Full Nord bar did not bring the mixer back";
            bool barGone = false;
            pumpUntil ([&] { return barGone = ! anyWithId (controls.now(), "nordBarPanic"); }, waitBoundMs);
            EXPECT_TRUE (barGone) << "the Full Nord bar stays over the mixer";
            EXPECT_TRUE (controls.waitFor ({}, "stageSafetyPanic").has_value()) << "the dock came back with the mixer";
            keepScreen (juce::String ("full-nord-mesa-to-mixer-") + size);
        }

        // The session page: a press on it, then the scene key, which the window takes.
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        const auto close = controls.waitFor ("FECHAR", "performanceClose");
        ASSERT_TRUE (close.has_value());
        ASSERT_TRUE (RealPointer::click (close->bounds.getCentre() - juce::Point<int> (close->bounds.getWidth() * 3, 0)));
        ASSERT_TRUE (RealPointer::typeKey ("3"));
        EXPECT_TRUE (controls.waitFor ("Cena 3 vazia", "stageToast").has_value()) << "the scene key reached the window";
        keepScreen (juce::String ("session-key-") + size);
        quit (app);
    }
}

} // namespace navigationAndDockEndToEnd

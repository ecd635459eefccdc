// The started workstation's MIDI mapping at 1920 × 1080, 1280 × 720 and 960 × 600 under a private X server, pressed
// with the real pointer (tests/app/RealPointer.h), one start per size: "Mapear MIDI" pressed over the session page
// brings the console back under the learn overlay; "Sessão" pressed while mapping opens the page under the overlay,
// where a press on a scene button or on "TAP" arms that scene's or the tap tempo's action instead of acting; and
// every control of the mapping header stands clear of the others, so that a press on "Cenas" reaches it.

#include "tests/app/PointerEndToEnd.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace mappingEndToEnd
{

namespace
{
    class MappingEndToEnd : public PointerEndToEnd
    {
    };

    juce::String fromUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    const char* const learnOpened = "MIDI MAP: modo de aprendizado visual aberto sobre o console";
}

TEST_F (MappingEndToEnd, LearnOverTheSessionPageItsScenesAndTapArmedAndTheHeaderClearWhileMapping)
{
    for (const auto* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);
        const auto all = [&] { return lines.joinIntoString ("\n"); };
        ASSERT_TRUE (controls.waitFor ({}, "stageSafetyPanic").has_value());

        // Learn started with the session page open: the page gives way to the console under the overlay.
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        ASSERT_TRUE (controls.waitFor ({}, "performanceClose").has_value()) << all();
        ASSERT_TRUE (controls.click ({}, "navMidi"));
        ASSERT_TRUE (controls.waitForLine (learnOpened)) << all();
        EXPECT_TRUE (controls.waitUntilGone ("FECHAR")) << "the session page stays over the console while mapping";
        EXPECT_TRUE (controls.waitFor ({}, "masterFader").has_value()) << "the console is not in sight";
        keepScreen (juce::String ("mapping-over-console-") + size);

        // The mapping header: every control of it in a place of its own.
        {
            const char* const headerIds[] = { "navScenes", "navPerformance", "mappingPageButton", "navMidi", "stageSafetyPanic",
                                              "stageSafetyRelease" };
            std::vector<ScreenControl> header;
            ASSERT_TRUE (controls.waitFor ({}, "mappingPageButton").has_value()) << "\"Lista de mapas\" is not in sight";

            for (const auto& c : controls.now())
                for (const auto* id : headerIds)
                    if (c.id == id)
                        header.push_back (c);

            for (size_t i = 0; i < header.size(); ++i)
                for (size_t j = i + 1; j < header.size(); ++j)
                    EXPECT_FALSE (header[i].bounds.intersects (header[j].bounds))
                        << header[i].text << " " << header[i].bounds.toString() << " lies on " << header[j].text << " "
                        << header[j].bounds.toString();
        }

        // "Sessão" while mapping: the page opens under the overlay and learn stays on; its scene button "3" and
        // "TAP" arm their actions.
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        const auto three = controls.waitFor ({}, "performanceScene2");
        const auto tap = controls.waitFor ({}, "performanceTap");
        ASSERT_TRUE (three.has_value() && tap.has_value()) << all();
        ASSERT_TRUE (RealPointer::click (three->bounds.getCentre()));
        EXPECT_TRUE (controls.waitForLine (fromUtf8 ("MIDI MAP: ação selecionada: Cena 3 (kind=3 arg=2)"))) << all();
        keepScreen (juce::String ("mapping-session-scene-armed-") + size);
        ASSERT_TRUE (RealPointer::click (tap->bounds.getCentre()));
        EXPECT_TRUE (controls.waitForLine (fromUtf8 ("MIDI MAP: ação selecionada: Tap Tempo (kind=8 arg=-1)"))) << all();
        keepScreen (juce::String ("mapping-session-tap-armed-") + size);
        EXPECT_EQ (lines.joinIntoString ("\n").indexOf ("MIDI MAP: concluido"), -1) << "learn ended on the session page";

        // "Concluir" ends learn; learn again, and "Cenas" opens its page (which ends learn first).
        ASSERT_TRUE (controls.click ({}, "navMidi"));
        ASSERT_TRUE (controls.waitForLine ("MIDI MAP: concluido com")) << all();
        ASSERT_TRUE (controls.click ({}, "navLive"));
        ASSERT_TRUE (controls.waitUntilGone ("FECHAR"));
        lines.clear();   // the next learn's opening line, not the first one's
        ASSERT_TRUE (controls.click ({}, "navMidi"));
        ASSERT_TRUE (controls.waitForLine (learnOpened)) << all();

        // The compact header holds "Cenas" beside the mapping buttons (the rail holds the mapping entries only).
        if (juce::String (size) == "960x600")
        {
            ASSERT_TRUE (controls.waitFor ({}, "mappingPageButton").has_value());
            const auto scenes = controls.waitFor ({}, "navScenes");
            ASSERT_TRUE (scenes.has_value()) << "the compact header shows no \"Cenas\" while mapping over the console";
            keepScreen (juce::String ("mapping-header-") + size);
            ASSERT_TRUE (RealPointer::click (scenes->bounds.getCentre()));
            EXPECT_TRUE (controls.waitFor (fromUtf8 ("Zerar timbres")).has_value()) << "\"Cenas\" did not open its page";
        }

        quit (app);
    }
}

} // namespace mappingEndToEnd

// The started workstation under a private X server while its splash is still up: every control of the main window
// stays where it first showed, and showing, until the start has ended (the mixer docks a moment after the window
// shows, and the window is laid out for it from its first showing); and a real press (tests/app/RealPointer.h) on
// the header's "Pad" the moment it first shows opens the pad panel instead of landing on the button beside it.

#include "tests/app/PointerEndToEnd.h"
#include "tests/app/StageSounds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace belvarion::test;

namespace startLayoutEndToEnd
{

namespace
{
    class StartLayoutEndToEnd : public PointerEndToEnd
    {
    protected:
        /** The pad folder a case fills; it goes after each case, so that no later start finds its sounds. */
        static juce::File padFolder()
        {
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Belvarion Pads");
        }

        void TearDown() override
        {
            PointerEndToEnd::TearDown();
            padFolder().deleteRecursively();
        }
    };

    /** The main window's controls of one answer by name: the component ID, else the text in quotes, and a number
        after it for the second and later of one name. The windows named after the workstation (the splash, which goes
        when the start ends, and the main window itself) are left out, and so is a control told only because it holds
        the keys. */
    std::map<juce::String, juce::Rectangle<int>> byName (const std::vector<ScreenControl>& shown)
    {
        std::map<juce::String, juce::Rectangle<int>> named;
        std::map<juce::String, int> seen;

        for (const auto& c : shown)
        {
            if (isAWindowNamedAfterTheWorkstation (c) || (c.id.isEmpty() && c.text.isEmpty()))
                continue;

            const auto name = c.id.isNotEmpty() ? c.id : "\"" + c.text + "\"";
            const int n = seen[name]++;
            named[n == 0 ? name : name + " #" + juce::String (n + 1)] = c.bounds;
        }

        return named;
    }

    /** The control whose rectangle holds a screen point in one answer (the last listed: the frontmost), for a
        message. */
    juce::String controlAt (const std::vector<ScreenControl>& shown, juce::Point<int> point)
    {
        juce::String found = "nothing";

        for (const auto& c : shown)
            if (c.bounds.contains (point) && ! isAWindowNamedAfterTheWorkstation (c))
                found = c.id.isNotEmpty() ? c.id : "\"" + c.text + "\"";

        return found;
    }
}

TEST_F (StartLayoutEndToEnd, NoControlMovesOrGoesFromItsFirstShowingUntilTheStartHasEnded)
{
    // The rail, drawn at two scales, and the compact header of two rows.
    for (const char* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);
        emptyTheQaFolders();
        keepWorkstationOffTheInternet();
        setEnv ("BELVARION_QA_WINDOW", size);

        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
        ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines));

        // Asked back to back from the moment the window is placed, so that the first answer comes while the start
        // still brings what it brings; the one after the splash went is the layout the window keeps.
        ControlsOnScreen controls (app, &lines);
        std::map<juce::String, std::pair<juce::Rectangle<int>, juce::uint32>> first;
        juce::StringArray faults;
        const auto started = juce::Time::getMillisecondCounter();
        const auto end = started + (juce::uint32) waitBoundMs;
        bool ended = false;

        while (! ended && juce::Time::getMillisecondCounter() < end)
        {
            const auto shown = controls.now();

            // No answer in time tells nothing.
            if (shown.empty())
                continue;

            const auto at = juce::Time::getMillisecondCounter() - started;
            const auto now = byName (shown);
            ended = ! first.empty() && theSplashHasGone (shown);

            // A control that moved or went is told once, from where it first showed.
            for (auto was = first.begin(); was != first.end();)
            {
                const auto it = now.find (was->first);
                const auto from = was->first + " shown at " + was->second.first.toString() + " ("
                                  + juce::String (was->second.second) + " ms) ";

                if (it != now.end() && it->second == was->second.first)
                {
                    ++was;
                    continue;
                }

                faults.add (from + (it == now.end() ? "went" : "moved to " + it->second.toString()) + " by "
                            + juce::String (at) + " ms");
                was = first.erase (was);
            }

            for (const auto& [name, bounds] : now)
                first.emplace (name, std::make_pair (bounds, at));
        }

        EXPECT_TRUE (ended) << "the splash did not go\n" << lines.joinIntoString ("\n");
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
        keepScreen (juce::String ("start-") + size);
        quit (app);
    }
}

TEST_F (StartLayoutEndToEnd, APressOnPadTheMomentItFirstShowsOpensThePadPanel)
{
    emptyTheQaFolders();
    keepWorkstationOffTheInternet();
    setEnv ("BELVARION_QA_WINDOW", "960x600");

    // With its seven sounds the press opens the panel (without them it asks for the files).
    const auto pads = padFolder();

    for (const char letter : { 'A', 'B', 'C', 'D', 'E', 'F', 'G' })
        writeSineWav (pads.getChildFile ("pad_" + juce::String::charToString (letter) + ".wav"), 48000.0,
                      110.0 * std::pow (2.0, (letter - 'A') / 7.0), 0.3f, 0.5);

    ChildRunner app;
    juce::StringArray lines;
    ASSERT_TRUE (app.start ({ BELVARION_EXECUTABLE }));
    ASSERT_TRUE (app.waitForLineContaining ("WINDOW: outer=", startTimeoutMs, &lines));

    ControlsOnScreen controls (app, &lines);
    const auto pad = controls.waitFor ({}, "navPad", startTimeoutMs);
    ASSERT_TRUE (pad.has_value()) << lines.joinIntoString ("\n");
    const auto pressed = pad->bounds.getCentre();
    ASSERT_TRUE (RealPointer::click (pressed));

    EXPECT_TRUE (controls.waitFor ({}, "padPanel").has_value())
        << "pressed \"Pad\" where it first showed, " << pad->bounds.toString() << ", over which now stands "
        << controlAt (controls.now(), pressed) << "\n" << lines.joinIntoString ("\n");
    quit (app);
}

} // namespace startLayoutEndToEnd

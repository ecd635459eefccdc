// The started workstation at 1920 × 1080, 1280 × 720 and 960 × 600 under a private X server, walked with the real
// Tab key (tests/app/RealPointer.h) round every page its entries open, the plug-in page's own window included, from a
// first start for each page: every Tab moves the keys to a control the screen shows, and the screen shows them come
// there (the control's own focus look or the ring, in whatever colour) along a side of it, so no Tab leaves the
// player without a sign of where Return or Space would act.

#include "tests/app/EndToEndSupport.h"
#include "tests/app/FocusRing.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/ChildRunner.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace tabStopsEndToEnd
{

namespace
{
    class TabStopsEndToEnd : public PointerEndToEnd
    {
    protected:
        void walkEveryPageAt (const char* size);
    };

    bool sameControl (const ScreenControl& a, const ScreenControl& b) { return a.id == b.id && a.text == b.text && a.bounds == b.bounds; }

    juce::String described (const ScreenControl& c) { return "\"" + c.text + "\" '" + c.id + "' at " + c.bounds.toString(); }

    struct Page
    {
        const char* name;
        /** The ID of the entry that opens it (none: the mixer, as the start shows it). */
        const char* entry;
        /** A control it shows once it is open, by text or, with `byId`, by ID. */
        const char* shows;
        bool byId;
    };

    const Page pages[] = {
        { "the mixer", nullptr, nullptr, false },
        { "Cenas", "navScenes", "scenesResetTimbres", true },
        { "Sessão", "navPerformance", "performanceEditor6", true },
        { "Stage", "navStage", "nordBarBack", true },
        { "Áudio e MIDI", "headerNav", "audioDriver", true },
        { "Bibliotecas", "navLibraries", "Atualizar catálogo", false },
        // A first start knows no plug-in: the page scans at once and says so on its scan button until it is done.
        { "Plugins", "navPlugins", "Escanear plugins", false },
    };
}

void TabStopsEndToEnd::walkEveryPageAt (const char* size)
{
    for (const auto& page : pages)
    {
        const auto what = juce::String (size) + ", " + juce::String::fromUTF8 (page.name);
        SCOPED_TRACE (what);
        emptyTheQaFolders();
        keepWorkstationOffTheInternet();
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        if (page.entry != nullptr)
        {
            ASSERT_TRUE (controls.click ({}, page.entry));
            const auto shows = juce::String::fromUTF8 (page.shows);
            ASSERT_TRUE ((page.byId ? controls.waitFor ({}, shows) : controls.waitFor (shows)).has_value()) << shows;
        }

        auto holder = controls.waitForMatch ([] (const ScreenControl& c) { return c.holdsKeys; });
        ASSERT_TRUE (holder.has_value()) << "nothing holds the keys";
        const auto presses = controls.now().size() + 2;
        auto before = settledScreen();
        std::vector<ScreenControl> stops;

        // The window is drawn scaled above 1280 x 672: the marks and the depth they are looked for at grow with it.
        const auto depth = juce::roundToInt (8.0 * juce::jmax (1.0, contentScale (lines, size)));

        for (size_t i = 0; i < presses; ++i)
        {
            ASSERT_TRUE (RealPointer::typeKey ("Tab"));
            const auto from = *holder;
            holder = controls.waitForMatch ([&from] (const ScreenControl& c) { return c.holdsKeys && ! sameControl (c, from); });

            if (! holder.has_value())
            {
                ADD_FAILURE() << "Tab from " << described (from) << " moved the keys nowhere the screen shows";
                break;
            }

            const auto after = settledScreen (controls);

            if (i == 1)
                keepScreen ("tab-stops-" + juce::String (size) + "-" + juce::String (page.entry != nullptr ? page.entry : "mixer"));

            EXPECT_TRUE (app::markedOnASide (after, before, holder->bounds, depth))
                << "Tab from " << described (from) << " to " << described (*holder) << ": nothing on the screen shows it";
            before = after;

            if (std::any_of (stops.begin(), stops.end(), [&] (const ScreenControl& c) { return sameControl (c, *holder); }))
                break;

            stops.push_back (*holder);
        }

        EXPECT_GE (stops.size(), 2u) << "the walk found no round of controls";
        quit (app);
    }
}

TEST_F (TabStopsEndToEnd, AtTheLargestWindowEveryTabOnEveryPageShowsWhereTheKeysWent) { walkEveryPageAt ("1920x1080"); }
TEST_F (TabStopsEndToEnd, AtTheRailWindowEveryTabOnEveryPageShowsWhereTheKeysWent) { walkEveryPageAt ("1280x720"); }
TEST_F (TabStopsEndToEnd, AtTheSmallestWindowEveryTabOnEveryPageShowsWhereTheKeysWent) { walkEveryPageAt ("960x600"); }

} // namespace tabStopsEndToEnd

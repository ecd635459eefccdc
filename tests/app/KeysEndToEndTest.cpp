// The started workstation at 1920 × 1080, 1280 × 720 and 960 × 600 under a private X server, pressed with the real
// pointer and keys (tests/app/RealPointer.h): an edit on the mixer (its transposition raised), the session page
// opened over it, "0,5" typed into its transition field, then Tab and Return, as a player met it. The keys stay with
// what the page and the window around it show: the mixer's edit stands in the chain the program saves when it quits
// (no "Desfazer" under the page took it back), the master's saturation was not switched under the page, and the
// scene key pressed next still reaches the window. Tab on from there reaches a navigation entry (of the rail, or of
// the header's row in the 960 × 600 window), which wears the ring of the keys on the screen until the next Tab.

#include "audio/host/ChainStateXml.h"
#include "tests/app/EndToEndSupport.h"
#include "tests/app/FocusRing.h"
#include "tests/app/PointerEndToEnd.h"
#include "tests/app/RealPointer.h"
#include "tests/support/ChildRunner.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace keysEndToEnd
{

namespace
{
    class KeysEndToEnd : public PointerEndToEnd
    {
    };

    /** The transposition of the layer engine in the first slot, from the chain the settings file holds. */
    std::optional<int> transpositionOnDisk()
    {
        juce::PropertiesFile store (belvarionSettingsFile(), belvarionSettingsOptions());
        const auto chain = juce::parseXML (store.getValue ("chain"));

        if (chain == nullptr)
            return std::nullopt;

        for (auto* slot : chain->getChildIterator())
        {
            juce::MemoryBlock block;

            if (slot->getStringAttribute ("id") != "internal:timbres"
                || ! belvarion::audiohost::decodeStateText (slot->getStringAttribute ("state"), block))
                continue;

            if (const auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
                return state->getIntAttribute ("gtransp");
        }

        return std::nullopt;
    }

    bool isNavigationEntry (const ScreenControl& c) { return c.id == "headerNav" || (c.id.startsWith ("nav") && c.id != "navSave"); }

    bool sameControl (const ScreenControl& a, const ScreenControl& b) { return a.id == b.id && a.text == b.text && a.bounds == b.bounds; }

    /** Presses Tab until the keys come to a navigation entry, each press once the last one has moved them; the entry,
        or nothing when a press moved them nowhere or the walk came round without finding one. */
    std::optional<ScreenControl> tabToNavigationEntry (ControlsOnScreen& controls)
    {
        auto holder = controls.waitForMatch ([] (const ScreenControl& c) { return c.holdsKeys; });
        const auto presses = controls.now().size() + 2;

        for (size_t i = 0; holder.has_value() && i < presses; ++i)
        {
            if (! RealPointer::typeKey ("Tab"))
                return std::nullopt;

            const auto from = *holder;
            holder = controls.waitForMatch ([&from] (const ScreenControl& c) { return c.holdsKeys && ! sameControl (c, from); });

            if (holder.has_value() && isNavigationEntry (*holder))
                return holder;
        }

        return std::nullopt;
    }
}

TEST_F (KeysEndToEnd, TabAndReturnAfterTheSessionPagesTransitionLeaveTheMixersEditStandingAndTabOnRingsANavigationEntry)
{
    for (const char* size : { "1920x1080", "1280x720", "960x600" })
    {
        SCOPED_TRACE (size);

        // Each size from a first start: no transposition, no scene.
        emptyTheQaFolders();

        keepWorkstationOffTheInternet();
        ChildRunner app;
        juce::StringArray lines;
        ASSERT_TRUE (start (app, size, lines)) << lines.joinIntoString ("\n");
        ControlsOnScreen controls (app, &lines);

        // The edit: the mixer's transposition raised a semitone with its "+".
        ASSERT_TRUE (controls.click ("+"));

        // "Sessão", its transition field, "0,5", Tab, Return.
        ASSERT_TRUE (controls.click ({}, "navPerformance"));
        ASSERT_TRUE (controls.click ({}, "performanceEditor6")) << lines.joinIntoString ("\n");
        const int keysFrom = lines.size();

        for (const auto* key : { "0", "comma", "5", "Tab" })
            ASSERT_TRUE (RealPointer::typeKey (key));

        ASSERT_TRUE (controls.waitFor ({}, "performanceEditor6").has_value());
        keepScreen (juce::String ("keys-session-tab-") + size);
        ASSERT_TRUE (RealPointer::typeKey ("Return"));
        ASSERT_TRUE (RealPointer::typeKey ("3"));
        EXPECT_TRUE (controls.waitFor ("Cena 3 vazia", "stageToast").has_value()) << "the scene key reached the window";
        keepScreen (juce::String ("keys-session-return-") + size);

        for (int i = keysFrom; i < lines.size(); ++i)
            EXPECT_FALSE (lines[i].startsWith ("OMBRAST:")) << "a key switched the saturation under the page: " << lines[i];

        // Tab on to a navigation entry: the screen shows the ring on it, and no more once the next Tab moves the keys.
        const auto entry = tabToNavigationEntry (controls);
        ASSERT_TRUE (entry.has_value()) << "Tab reached no navigation entry";
        const auto with = settledScreen();
        keepScreen (juce::String ("keys-navigation-ring-") + size);
        ASSERT_TRUE (RealPointer::typeKey ("Tab"));
        ASSERT_TRUE (controls.waitForMatch ([&] (const ScreenControl& c) { return c.holdsKeys && ! sameControl (c, *entry); }).has_value());
        const auto without = settledScreen();
        const auto scale = contentScale (lines, size);
        ASSERT_GE (scale, 1.0) << lines.joinIntoString ("\n");
        const auto missing = app::sidesWithoutRing (with, without, entry->bounds, juce::roundToInt (10.0 * scale));
        EXPECT_TRUE (missing.isEmpty()) << entry->id << " at " << entry->bounds.toString() << ": no ring on the "
                                        << missing.joinIntoString (", ");

        quit (app);
        EXPECT_EQ (transpositionOnDisk(), std::optional<int> (1)) << "the mixer's edit was taken back";
    }
}

} // namespace keysEndToEnd


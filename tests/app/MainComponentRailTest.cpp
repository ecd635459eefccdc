// The navigation of the main window as a player reads it: every rail entry draws its label under its icon at every
// rail height, in mapping mode too; the entry that shows lit is the page that is showing (Mesa for the mixer, Stage
// for the Nord editor over the desk, Cenas for the scenes page), in the rail and in the header outside it; Live
// leaves the Stage page at every size.

#include "app/MainLayout.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/app/MainComponentRig.h"
#include "tests/support/TestEnvironment.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/SolmeaLiveSkin.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using belvarion::mainlayout::Control;

namespace
{
    /** The button drawn as it is, and drawn with no text: where they differ, its label was drawn. */
    juce::Rectangle<int> labelInk (juce::TextButton& button)
    {
        const auto drawn = button.createComponentSnapshot (button.getLocalBounds(), false);
        const auto text = button.getButtonText();
        button.setButtonText ({});
        const auto bare = button.createComponentSnapshot (button.getLocalBounds(), false);
        button.setButtonText (text);

        juce::Rectangle<int> ink;

        for (int y = 0; y < drawn.getHeight(); ++y)
            for (int x = 0; x < drawn.getWidth(); ++x)
                if (drawn.getPixelAt (x, y) != bare.getPixelAt (x, y))
                    ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

        return ink;
    }

    struct ProductLook
    {
        ProductLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~ProductLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        RoroVazuRozUder look;
    };

    bool nordOverDesk (MainComponent& mc)
    {
        auto* console = mc.getConsole();
        return console != nullptr && console->nordStageEditor != nullptr && console->nordStageEditor->isVisible();
    }
}

TEST (MainComponentRail, EveryEntryDrawsItsLabelUnderItsIconAtEveryRailHeight)
{
    ProductLook product;
    MainComponentRig rig;
    auto& mc = rig.start();

    for (auto [w, h, mapping] : { std::tuple { 984, 580, false }, { 1280, 700, false }, { 1280, 720, false },
                                  { 1400, 1000, false }, { 1280, 700, true } })
    {
        if (mapping != mc.isMidiLearnActive())
            dynamic_cast<juce::Button&> (*mc.componentFor (Control::midiMapButton)).triggerClick();

        mc.setSize (w, h);
        pumpMessages (20);
        ASSERT_TRUE (mc.getLayout().desktopRail);
        ASSERT_FALSE (mc.getLayout().rail.placed.empty());

        for (auto& [control, bounds] : mc.getLayout().rail.placed)
        {
            const auto what = juce::String (w) + "x" + juce::String (h) + (mapping ? " mapping " : " ")
                              + belvarion::mainlayout::nameOf (control);
            auto* button = dynamic_cast<juce::TextButton*> (mc.componentFor (control));
            ASSERT_NE (button, nullptr) << what;
            ASSERT_EQ (button->getBounds(), bounds) << what;
            EXPECT_EQ (&button->getLookAndFeel(), &SolmeaLiveSkin::lookAndFeel()) << what << ": the stage skin draws it";

            // The label is drawn, below the icon's middle and inside the button.
            const auto ink = labelInk (*button);
            EXPECT_FALSE (ink.isEmpty()) << what << " \"" << button->getButtonText() << "\" shows no label";
            EXPECT_GT (ink.getCentreY(), button->getHeight() / 2) << what;
            EXPECT_TRUE (button->getLocalBounds().contains (ink)) << what;
        }
    }

    if (mc.isMidiLearnActive())
        dynamic_cast<juce::Button&> (*mc.componentFor (Control::midiMapButton)).triggerClick();

    // Out of the rail the buttons go back to the default look.
    mc.setSize (960, 570);
    pumpMessages (20);
    EXPECT_NE (&mc.getLiveButton().getLookAndFeel(), &SolmeaLiveSkin::lookAndFeel());
    rig.stop();
}

TEST (MainComponentRail, TheLitEntryIsThePageThatShowsAndLiveLeavesTheStagePage)
{
    ProductLook product;
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, 20000));

    auto& mesa = mc.getLiveButton();
    auto& stage = dynamic_cast<juce::Button&> (*mc.componentFor (Control::stageButton));
    auto& scenes = dynamic_cast<juce::Button&> (*mc.componentFor (Control::scenesButton));

    // What a player sees lit: the skin's active state in the rail, the toggle (or Cenas' red) in the header.
    const auto lit = [&] (juce::Button& b)
    {
        if (mc.getLayout().desktopRail)
            return SolmeaLiveSkin::railIsActive (b);

        if (&b == &scenes && ! mc.getLayout().desktopShell)
            return b.findColour (juce::TextButton::buttonColourId) == juce::Colour (0xffc4112eu);

        return b.getToggleState();
    };

    struct Expect { bool mesa, stage, scenes; };
    const auto check = [&] (const juce::String& what, Expect e)
    {
        EXPECT_EQ (lit (mesa), e.mesa) << what << ": Mesa / Live";
        EXPECT_EQ (lit (stage), e.stage) << what << ": Stage";
        EXPECT_EQ (lit (scenes), e.scenes) << what << ": Cenas";
    };

    for (auto [w, h] : { std::pair { 1280, 700 }, { 950, 700 }, { 960, 570 } })
    {
        mc.setSize (w, h);
        pumpMessages (30);
        const auto size = juce::String (w) + "x" + juce::String (h);
        ASSERT_NE (mc.getConsole(), nullptr) << size;
        // Mesa marks the mixer; the compact header's Live marks its row of scene buttons instead.
        const bool desktop = mc.getLayout().desktopShell;
        check (size + " mixer", { desktop, false, false });

        mc.openInstrumentWorkspace();
        pumpMessages (50);
        ASSERT_TRUE (nordOverDesk (mc)) << size;
        check (size + " Stage page", { false, true, false });

        mesa.triggerClick();
        pumpMessages (50);
        EXPECT_FALSE (nordOverDesk (mc)) << size << ": Live left the Stage page";
        // (The compact header's Live, unlit on the Stage page, shows its row with the mixer.)
        check (size + " back on the mixer", { true, false, false });
        EXPECT_EQ (mc.getLiveScenePanel().isVisible(), ! desktop) << size;

        mc.showScenesPage();
        pumpMessages (20);
        check (size + " scenes page", { false, false, true });
        mc.closeScenesPage();
        pumpMessages (20);
        check (size + " scenes page closed", { desktop, false, false });
    }

    rig.stop();
}

// The organ editor in the main window on a private X server: the docked console opens it over itself from an organ
// strip's open action; keys 1 to 6 switch its pages, each page is checked in the component tree and in a picture;
// Escape closes it and the organ goes on sounding.

#include "ui/organeditor/SolmeaOrganEditingPage.h"
#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using OrganWindowPage = belvarion::organ::SolmeaOrganLayout::Page;

namespace
{
    // The snapshots are read in the main component's coordinates, while page layouts use the
    // page's own. getLocalPoint walks the parents between the two, so a point stays right wherever
    // the overlay places its page.
    juce::Point<int> organWindowPoint (juce::Component& inside, juce::Component& top, juce::Point<int> p)
    {
        return top.getLocalPoint (&inside, p);
    }
}

// One long scenario in which each phase needs the state left by the one before: the organ in layer
// 0, the open overlay, then the note that is still held when Escape is pressed.
TEST (MainComponentOrganEditor, TheConsoleOpensItPagesSwitchByKeyAndEscapeClosesWhileTheOrganSounds)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    // JUCE takes a process with this pointer set for a standalone application; returning null
    // leaves it without an application object.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    MainComponentRig rig;
    auto& mc = rig.start();

    {
        // The inner scope ends the on-screen window while the rig still runs, because the window's
        // destructor calls into `mc`.
        MainComponentOnScreen screen (mc, 1366, 768);
        auto* console = mc.getConsole();
        auto* engine = rig.engine();
        ASSERT_NE (console, nullptr);
        ASSERT_NE (engine, nullptr);

        ASSERT_TRUE (engine->loadSolmeaOrganIntoLayer (0, solmeaorgan::SolmeaOrganFamily::tonewheel, nullptr, true));
        engine->sendChangeMessage();
        // The change message is asynchronous, so its listeners hear of the new organ only while
        // messages are pumped.
        pumpMessages (100);

        // The strip's open action.
        console->strips[0].openButton.triggerClick();
        // triggerClick only posts the click, so the overlay cannot be expected until the message
        // loop has run.
        ASSERT_TRUE (pumpUntil ([&] { return console->getSolmeaOrganOverlay() != nullptr; }, 2000));
        auto& overlay = *console->getSolmeaOrganOverlay();
        auto& editor = overlay.getEditor();
        // The bare server has no window manager: the window's own focus events arrive late and can hand the keyboard
        // back to the main component, so the overlay takes it again until it holds before each key.
        auto focusTheEditor = [&]
        {
            return pumpUntil ([&]
            {
                // Passing true also counts focus held by a child of the overlay, so focus already
                // inside the editor is not pulled away from it.
                if (! overlay.hasKeyboardFocus (true))
                    overlay.grabKeyboardFocus();

                return overlay.hasKeyboardFocus (true);
            }, 5000);
        };
        ASSERT_TRUE (focusTheEditor());

        EXPECT_TRUE (overlay.isShowing());
        EXPECT_EQ (overlay.getParentComponent(), console);
        EXPECT_EQ (overlay.getBounds(), console->getLocalBounds());
        // JUCE paints the last child on top, so this index means no other child of the console
        // covers the overlay.
        EXPECT_EQ (console->getIndexOfChildComponent (&overlay), console->getNumChildComponents() - 1);
        EXPECT_EQ (console->organEditorLayer, 0);
        EXPECT_EQ (editor.getHeaderButton ("preset")->getButtonText(), "CLASSIC  Velvet Chapel");

        auto* peer = mc.getPeer();
        ASSERT_NE (peer, nullptr);

        struct Case { int key; OrganWindowPage page; const char* title; const char* picture; };
        // Key 1 comes last so that it is pressed from the presets page and has to cause a real
        // page change.
        const Case cases[] = {
            { '2', OrganWindowPage::drawbars, "Drawbars", "organ-page-drawbars" },
            { '3', OrganWindowPage::character, "Character", "organ-page-character" },
            { '4', OrganWindowPage::rotary, "Rotary", "organ-page-rotary" },
            { '5', OrganWindowPage::worship, "Vavazoz", "organ-page-worship" },
            { '6', OrganWindowPage::presets, "Presets", "organ-page-presets" },
            { '1', OrganWindowPage::live, "", "organ-page-live" },
        };

        for (const auto& c : cases)
        {
            ASSERT_TRUE (focusTheEditor());
            // The digit serves as both key code and typed character: '2' is 50 in both places.
            peer->handleKeyPress (juce::KeyPress (c.key, {}, (juce::juce_wchar) c.key));
            pumpMessages (150);
            auto* focused = juce::Component::getCurrentlyFocusedComponent();
            EXPECT_EQ (editor.getActivePage(), c.page) << c.picture << " focus: "
                << (focused != nullptr ? typeid (*focused).name() : "none") << " " << (focused != nullptr ? focused->getTitle() : juce::String()).toStdString();
            const auto image = keepWindowSnapshot (mc, c.picture);

            // The live page is checked by its number and picture only; its empty title is never
            // compared.
            if (c.page == OrganWindowPage::live)
                continue;

            auto* page = dynamic_cast<belvarion::organ::EditingPageBase*> (editor.getEditingPage (c.page));
            ASSERT_NE (page, nullptr) << c.picture;
            EXPECT_TRUE (page->isShowing()) << c.picture;
            EXPECT_EQ (page->getTitle(), c.title);

            // The page's canvas beside its header, and the eyebrow's gold somewhere in its band.
            const auto header = page->headerLayout();
            const auto canvas = image.getPixelAt (organWindowPoint (*page, mc, { page->getWidth() - 4, 4 }).x,
                                                  organWindowPoint (*page, mc, { page->getWidth() - 4, 4 }).y);
            // An exact match: opaque red 14, green 16, blue 20. The sample lies 4 pixels in from
            // the top right corner, so anything drawn there fails the test.
            EXPECT_EQ (canvas, juce::Colour (0xff0e1014u)) << c.picture;

            int gold = 0;
            for (int x = header.eyebrow.getX(); x < header.eyebrow.getX() + 200; ++x)
            {
                for (int y = header.eyebrow.getY(); y < header.eyebrow.getBottom(); ++y)
                {
                    const auto at = organWindowPoint (*page, mc, { x, y });
                    const auto px = image.getPixelAt (at.x, at.y);
                    // A pixel of 200, 160, 60 counts; white fails on its blue of 255, and the
                    // canvas on its red of 14.
                    gold += px.getRed() > 150 && px.getGreen() > 100 && px.getBlue() < 120 ? 1 : 0;
                }
            }

            EXPECT_GT (gold, 20) << c.picture << ": the eyebrow is drawn in gold";
        }

        // The layer's organ sounds with the editor open, and after Escape closed it.
        rig.world.openDevice()->resetPeak();
        // The uint8 cast selects the overload taking velocity as 0 to 127; the float one expects 0
        // to 1.
        rig.inject (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        ASSERT_TRUE (rig.world.runBlocks (40));
        EXPECT_GT (rig.world.openDevice()->peakSinceReset(), 0.001f);

        ASSERT_TRUE (focusTheEditor());
        peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
        // Past this point `overlay`, `editor` and `focusTheEditor` must not be used; the remaining
        // checks go through the console and the engine.
        ASSERT_TRUE (pumpUntil ([&] { return console->getSolmeaOrganOverlay() == nullptr; }, 2000));
        EXPECT_EQ (console->organEditor, nullptr);
        // Layer 0 is a valid layer, so -1 marks that none is being edited.
        EXPECT_EQ (console->organEditorLayer, -1);
        keepWindowSnapshot (mc, "organ-editor-closed");

        // Clearing the peak drops what was measured with the editor open. No new note is sent, so
        // any level now comes from the one held since before Escape.
        rig.world.openDevice()->resetPeak();
        ASSERT_TRUE (rig.world.runBlocks (20));
        EXPECT_GT (rig.world.openDevice()->peakSinceReset(), 0.001f) << "the held note still sounds";
        EXPECT_TRUE (engine->solmeaOrgan[0].load());
        EXPECT_TRUE (engine->layers[0].on->get());
        rig.inject (juce::MidiMessage::noteOff (1, 60));
        rig.world.runBlocks (10);
    }

    rig.stop();
}

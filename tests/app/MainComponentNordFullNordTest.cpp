// Full Nord in the real main window on a private X server: the Nord editor overlay is lifted out of the console into
// the desktop shell (the main component) with its header bar laid out for the width, and put back when Full Nord
// ends; the bar is checked in the component tree and in a picture.

#include "ui/nordeditor/NordHeaderLayout.h"
#include "ui/nordeditor/NordOverlayControls.h"
#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/LayoutScale.h"
#include "ui/look/SolmeaLiveSkin.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using NordOverlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;
using belvarion::nord::HeaderControl;

namespace
{
    /** The bar the rules give for the overlay's width and what the window offers. */
    belvarion::nord::FullNordBar expectedBar (NordOverlay& overlay, bool camera)
    {
        belvarion::nord::FullNordBarInput in;
        in.area = overlay.getLocalBounds();
        in.narrow = overlay.getWidth() < 800;
        in.layoutScale = belvarion::layoutScale();
        in.learnHost = true;
        in.cameraButton = camera;
        in.continuousPad = static_cast<bool> (overlay.processor.hostHooks.externalPadBridge().setPadKey);
        return belvarion::nord::layoutFullNordBar (in);
    }

    void expectBarMatches (NordOverlay& o, const belvarion::nord::FullNordBar& bar, const char* at)
    {
        const std::pair<HeaderControl, juce::Component*> controls[] = {
            { HeaderControl::back, &o.backButton },      { HeaderControl::panic, &o.panicButton },
            { HeaderControl::releaseNotes, &o.releaseNotesButton }, { HeaderControl::midiLearn, &o.midiLearnButton },
            { HeaderControl::camera, &o.camButton },     { HeaderControl::pedalBar, &o.pedalBar },
            { HeaderControl::reverb, &o.reverbButton },  { HeaderControl::pad, &o.padButton },
            { HeaderControl::fullNord, &o.fullNordButton }, { HeaderControl::view, &o.wholeViewButton },
            { HeaderControl::previous, &o.prevButton },  { HeaderControl::chip, &o.programsButton },
            { HeaderControl::next, &o.nextButton },
        };

        for (const auto& [control, component] : controls)
        {
            EXPECT_EQ (component->isVisible(), bar.placement.shows (control)) << at << " control " << (int) control;
            if (bar.placement.shows (control))
                EXPECT_EQ (component->getBounds(), bar.placement.get (control)) << at << " control " << (int) control;
        }

        for (auto* hidden : { (juce::Component*) &o.consoleButton, (juce::Component*) &o.sceneButton,
                              (juce::Component*) &o.catalogButton, (juce::Component*) &o.moreButton })
            EXPECT_FALSE (hidden->isVisible()) << at;
    }
}

TEST (MainComponentNordFullNord, LiftsIntoTheShellWithTheBarForTheWidthAndReturns)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    MainComponentRig rig;
    auto& mc = rig.start();
    MainComponentOnScreen screen (mc, 1280, 672);
    auto* console = mc.getConsole();
    ASSERT_NE (console, nullptr);

    console->openNordStageEditor (0, true);
    pumpMessages (100);
    auto* overlay = dynamic_cast<NordOverlay*> (console->nordStageEditor);
    ASSERT_NE (overlay, nullptr);
    auto* home = overlay->getParentComponent();
    ASSERT_NE (home, nullptr);
    ASSERT_NE (home, &mc);
    const auto homeBounds = overlay->getBounds();

    overlay->setFullNordMode (true);
    pumpMessages (100);

    EXPECT_EQ (overlay->getParentComponent(), &mc);
    EXPECT_EQ (overlay->getBounds(), mc.getLocalBounds());
    // Above every other child of the shell but those that always stay on top (notices).
    for (int i = mc.getIndexOfChildComponent (overlay) + 1; i < mc.getNumChildComponents(); ++i)
        EXPECT_TRUE (mc.getChildComponent (i)->isAlwaysOnTop()) << mc.getChildComponent (i)->getName();
    EXPECT_EQ (overlay->fullNordButton.getButtonText(), "Console");

    // The main window's camera button is found and the main component is a MIDI-learn host.
    auto* camera = belvarion::nord::findAppButton (&mc, overlay, "navLiveCam");
    ASSERT_NE (camera, nullptr);
    EXPECT_EQ (overlay->studioNavButton.get(), camera);
    expectBarMatches (*overlay, expectedBar (*overlay, true), "1280");
    EXPECT_TRUE (overlay->midiLearnButton.isVisible());
    EXPECT_TRUE (overlay->camButton.isVisible());

    const auto wide = keepWindowSnapshot (mc, "nord-full-nord-1280");
    const auto bar = wide.getClippedImage ({ 0, 0, 1280, 30 });
    keepWindowSnapshot (*overlay, "nord-full-nord-1280-overlay");
    // The bar is drawn (not the console behind it) and PANIC is red beside "← Mesa".
    const auto panic = overlay->panicButton.getBounds();
    const auto panicColour = bar.getPixelAt (panic.getCentreX(), panic.getY() + 3);
    EXPECT_GT (panicColour.getRed(), panicColour.getGreen() + 40) << panicColour.toDisplayString (true);

    // A laptop-narrow window: the bar keeps release, learn and camera; the pedal bar, pedal buttons, the view
    // button and the arrows go; the chip takes what is left.
    mc.setSize (700, 672);
    pumpMessages (100);
    EXPECT_EQ (overlay->getBounds(), mc.getLocalBounds());
    expectBarMatches (*overlay, expectedBar (*overlay, true), "700");
    for (auto* shown : { &overlay->releaseNotesButton, &overlay->midiLearnButton, &overlay->camButton })
        EXPECT_TRUE (shown->isVisible()) << shown->getButtonText();
    for (auto* gone : { (juce::Component*) &overlay->pedalBar, (juce::Component*) &overlay->reverbButton,
                        (juce::Component*) &overlay->padButton, (juce::Component*) &overlay->wholeViewButton,
                        (juce::Component*) &overlay->prevButton, (juce::Component*) &overlay->nextButton })
        EXPECT_FALSE (gone->isVisible());
    EXPECT_EQ (overlay->programsButton.getWidth(), 148);
    keepWindowSnapshot (mc, "nord-full-nord-700");

    mc.setSize (1280, 672);
    pumpMessages (50);
    overlay->setFullNordMode (false);
    pumpMessages (100);
    EXPECT_EQ (overlay->getParentComponent(), home);
    EXPECT_EQ (overlay->getBounds(), homeBounds);
    EXPECT_EQ (overlay->fullNordButton.getButtonText(), "Full Nord");

    console->closeNordStageEditor();
    pumpMessages (100);
}

// The Stage button opens the console's Nord editor (on the selected strip when no layer plays Nord), and while it
// covers the desk the rail shows Stage, not Mesa, as the active workspace; closing it gives the mark back.
TEST (MainComponentNordFullNord, TheStageButtonOpensTheNordEditorAndTheRailMarksStage)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    MainComponentRig rig;
    auto& mc = rig.start();
    MainComponentOnScreen screen (mc, 1280, 672);
    using belvarion::mainlayout::Control;
    auto* stage = dynamic_cast<juce::Button*> (mc.componentFor (Control::stageButton));
    auto& live = mc.getLiveButton();
    ASSERT_NE (stage, nullptr);

    stage->triggerClick();
    pumpMessages (100);
    auto* console = mc.getConsole();
    ASSERT_NE (console, nullptr);
    auto* overlay = dynamic_cast<NordOverlay*> (console->nordStageEditor);
    ASSERT_NE (overlay, nullptr);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), console->getLocalBounds());

    // The editor is what the window shows over the desk: the drawn instrument is painted inside the console's area.
    const auto shot = keepWindowSnapshot (mc, "nord-stage-entry");
    const auto canvas = overlay->canvas.getBounds() + console->getScreenPosition() - mc.getScreenPosition();
    ASSERT_FALSE (canvas.isEmpty());
    const auto middle = shot.getPixelAt (canvas.getCentreX(), canvas.getY() + canvas.getHeight() / 3);
    EXPECT_NE (middle, shot.getPixelAt (canvas.getX() + 2, canvas.getBottom() + 1)) << middle.toDisplayString (true);

    // The rail is laid out at this size and Mesa is lit while the console is docked: the override moves the mark.
    ASSERT_TRUE (live.getToggleState());
    EXPECT_TRUE ((bool) stage->getProperties()["solmeaActiveOverride"]);
    EXPECT_FALSE ((bool) live.getProperties()["solmeaActiveOverride"]);
    EXPECT_TRUE (live.getProperties().contains ("solmeaActiveOverride"));
    EXPECT_TRUE (SolmeaLiveSkin::railIsActive (*stage));
    EXPECT_FALSE (SolmeaLiveSkin::railIsActive (live));

    console->closeNordStageEditor();
    pumpMessages (100);
    EXPECT_FALSE (stage->getToggleState());
    EXPECT_FALSE (stage->getProperties().contains ("solmeaActiveOverride"));
    EXPECT_FALSE (live.getProperties().contains ("solmeaActiveOverride"));
}

// "Mesa" brings the mixer back from the Stage page (the Nord editor leaves the desk), and whatever fills the
// workspace, one item of the rail's "TOCAR" group shows as active: a page over the Nord editor takes the mark from
// Stage, and the session page takes it from the desk.
TEST (MainComponentNordFullNord, MesaFromTheStagePageBringsTheMixerBackAndTheRailLightsOneItemAtATime)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    MainComponentRig rig;
    auto& mc = rig.start();
    MainComponentOnScreen screen (mc, 1280, 700);
    using belvarion::mainlayout::Control;
    ASSERT_TRUE (mc.getLayout().desktopRail);

    const auto lit = [&mc]
    {
        juce::StringArray names;

        for (auto control : { Control::liveButton, Control::scenesButton, Control::performanceButton, Control::stageButton,
                              Control::padButton })
            if (SolmeaLiveSkin::railIsActive (*dynamic_cast<juce::Button*> (mc.componentFor (control))))
                names.add (belvarion::mainlayout::nameOf (control));

        return names.joinIntoString (",");
    };
    const auto nordOverDesk = [&mc]
    {
        auto* console = mc.getConsole();
        return console != nullptr && console->nordStageEditor != nullptr && console->nordStageEditor->isVisible();
    };
    const auto click = [] (juce::Button& b)
    {
        b.triggerClick();
        pumpMessages (100);
    };
    auto& stage = *dynamic_cast<juce::Button*> (mc.componentFor (Control::stageButton));
    auto& scenes = *dynamic_cast<juce::Button*> (mc.componentFor (Control::scenesButton));

    EXPECT_EQ (lit(), "liveButton");

    click (stage);
    ASSERT_TRUE (nordOverDesk());
    EXPECT_EQ (lit(), "stageButton");

    // Pages over the Nord editor take the mark.
    click (scenes);
    EXPECT_EQ (lit(), "scenesButton");
    click (mc.getPerformanceButton());
    EXPECT_FALSE (mc.isScenesPageOpen()) << "the session page takes the scenes page's place";
    EXPECT_EQ (lit(), "performanceButton");
    mc.showPadEditor (0, "Canal 1");
    pumpMessages (50);
    EXPECT_FALSE (mc.isPerformancePanelOpen()) << "the pad editor takes the session page's place";
    EXPECT_EQ (lit(), "padButton");
    mc.closePadEditor();
    pumpMessages (50);
    EXPECT_EQ (lit(), "stageButton") << "the Nord editor is still over the desk";

    // Mesa: the Nord editor leaves, the desk shows, Mesa alone is lit.
    click (mc.getLiveButton());
    EXPECT_FALSE (nordOverDesk());
    EXPECT_TRUE (mc.getLiveButton().getToggleState());
    EXPECT_EQ (lit(), "liveButton");
    keepWindowSnapshot (mc, "rail-mesa-after-stage");

    // The same from the session page over the Nord editor.
    click (stage);
    click (mc.getPerformanceButton());
    ASSERT_TRUE (mc.isPerformancePanelOpen());
    click (mc.getLiveButton());
    EXPECT_FALSE (mc.isPerformancePanelOpen());
    EXPECT_FALSE (nordOverDesk());
    EXPECT_EQ (lit(), "liveButton");
}

// What the player reads while Full Nord covers the window: a PANIC pressed on an engine's own screen (the console's,
// the Full Nord bar's) answers with the dock's notice, in front of the lifted editor, and so does the bar's "Soltar
// notas" on the Stage page and in Full Nord; and every notice shown then,
// the editor's own "nothing loaded" one included, stands whole in front of the pedals and inside the window, at the
// sizes the window is played at.
TEST (MainComponentNordFullNord, ItsPanicAnswersLikeTheDockAndEveryNoticeStandsWholeInFront)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    MainComponentRig rig;
    auto& mc = rig.start();
    ScaledMainOnScreen screen (mc, 1280, 720);
    auto* console = mc.getConsole();
    ASSERT_NE (console, nullptr);
    const auto& toast = mc.getStageToast();
    const auto answer = juce::String::fromUTF8 ("PANIC: notas, pads e efeitos cortados");

    // Nothing in front of `notice` among its siblings covers any of it, and it lies inside `within`.
    const auto expectInFront = [] (juce::Component& notice, juce::Rectangle<int> within, const juce::String& at)
    {
        auto* parent = notice.getParentComponent();
        ASSERT_NE (parent, nullptr) << at;
        EXPECT_TRUE (within.contains (notice.getBounds())) << at << ": " << notice.getBounds().toString() << " outside "
                                                           << within.toString();

        for (int i = parent->getIndexOfChildComponent (&notice) + 1; i < parent->getNumChildComponents(); ++i)
            if (auto* c = parent->getChildComponent (i); c->isVisible() && c->getBounds().intersects (notice.getBounds()))
                ADD_FAILURE() << at << ": " << c->getName() << " " << c->getComponentID() << " at " << c->getBounds().toString()
                              << " covers the notice at " << notice.getBounds().toString();
    };

    // The console's PANIC runs the engine's stage-panic hook: the window answers as for the dock's PANIC.
    mc.showStageNotice ("antes");
    console->panicButton.triggerClick();
    pumpMessages (50);
    EXPECT_TRUE (toast.isVisible());
    EXPECT_EQ (toast.getText(), answer) << "the console's PANIC";

    console->openNordStageEditor (0, true);
    pumpMessages (100);
    auto* overlay = dynamic_cast<NordOverlay*> (console->nordStageEditor);
    ASSERT_NE (overlay, nullptr);

    // The bar's "Soltar notas", on the Stage page and in Full Nord: the dock's answer, and a line of where it was
    // pressed.
    const auto released = juce::String::fromUTF8 ("Notas soltas; Pad e efeitos seguem tocando");
    const auto pressRelease = [&] (const char* where)
    {
        const auto line = juce::String ("PANIC: notas soltas pela barra do ") + where + " (Soltar notas)";
        const auto before = rig.log.count (line);
        mc.showStageNotice ("antes");
        overlay->releaseNotesButton.triggerClick();
        pumpMessages (50);
        EXPECT_TRUE (toast.isVisible()) << where;
        EXPECT_EQ (toast.getText(), released) << where;
        EXPECT_EQ (rig.log.count (line), before + 1) << where;
    };
    pressRelease ("Stage");

    overlay->setFullNordMode (true);
    pumpMessages (100);
    ASSERT_EQ (overlay->getParentComponent(), &mc);
    pressRelease ("Full Nord");

    for (const auto& [w, h] : { std::pair { 1920, 1080 }, std::pair { 1280, 720 }, std::pair { 960, 600 } })
    {
        const auto at = juce::String (w) + "x" + juce::String (h);
        SCOPED_TRACE (at);
        screen.setContentSize (w, h);
        pumpMessages (100);
        ASSERT_EQ (overlay->getBounds(), mc.getLocalBounds());
        ASSERT_TRUE (overlay->reverbPedal.isVisible());

        // The empty engine's notice on the drawn instrument, in front of the pedals, its text in full.
        auto& empty = overlay->nothingLoadedNotice;
        ASSERT_TRUE (empty.isVisible()) << "the rig's engine holds no sound";
        expectInFront (empty, overlay->getLocalBounds(), at + " nothing loaded");
        const auto border = empty.getBorderSize();
        EXPECT_LE (SolmeaLiveSkin::textWidth (empty.getFont(), empty.getText()), (float) (empty.getWidth() - border.getLeftAndRight()))
            << empty.getText();

        // The bar's PANIC: the same answer, in front of the editor and inside the window.
        mc.showStageNotice ("antes");
        overlay->panicButton.triggerClick();
        pumpMessages (50);
        EXPECT_TRUE (toast.isVisible());
        EXPECT_EQ (toast.getText(), answer) << "the Full Nord bar's PANIC";
        EXPECT_GT (mc.getIndexOfChildComponent (&toast), mc.getIndexOfChildComponent (overlay)) << "the notice is under the editor";
        expectInFront (const_cast<StageToast&> (toast), mc.getLocalBounds(), at + " PANIC");
        keepWindowSnapshot (screen.content, "nord-full-nord-panic-" + at);
    }

    screen.setContentSize (1280, 720);
    overlay->setFullNordMode (false);
    console->closeNordStageEditor();
    pumpMessages (100);
}

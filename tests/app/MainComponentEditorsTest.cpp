// The slot editors of the main component on a private X server: a chosen plug-in's editor docked with its title and
// buttons, only the latest dock request of a turn docked, "Destacar" and "Fechar", floating windows cascaded from the
// main window and closed through the owner, a node's editor leaving with the node, the generic editor, windows kept
// on top, and the layer engine's console docked bare with its hooks, undo history and master page, putting the row of
// scene buttons away when it docks in the desktop layout.

#include "audio/host/LayerEngineEditor.h"
#include "ui/plugins/PluginWindows.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/app/RealPointer.h"
#include "tests/app/ScreenGrab.h"
#include "tests/support/FakePluginFormat.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

using namespace belvarion::test;
using namespace belvarion::test::app;
using NodeID = juce::AudioProcessorGraph::NodeID;

namespace
{
    bool windowsReady()
    {
        if (! ensureDisplay())
            return false;

        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
        return true;
    }

    /** The main component in a window of its own, with the fake plug-in format added to its catalogue. */
    struct EditorRig
    {
        EditorRig()
        {
            mc = &rig.start();
            mc->stopHousekeepingTimer();
            format = new FakePluginFormat();
            mc->getFormatManager().addFormat (format);
            mc->setSize (1280, 720);
            mc->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            mc->setVisible (true);
            pumpMessages (100);
        }

        ~EditorRig()
        {
            mc->setVisible (false);
            mc->removeFromDesktop();
            rig.stop();
        }

        /** Offers a plug-in and chooses it in the slot's chooser, as the user does; waits until it is in. */
        NodeID choose (int slot, FakePluginSpec kind)
        {
            const auto d = format->add (kind);
            mc->getKnownPluginList().addType (d);
            pumpMessages (20);
            auto& s = mc->getChain().slot (slot);
            int item = 0;

            for (int i = 0; i < s.choices.size(); ++i)
                if (s.choices.getReference (i).createIdentifierString() == d.createIdentifierString())
                    item = 2 + i;

            EXPECT_GT (item, 0) << kind.name;
            s.chooser.setSelectedId (item, juce::sendNotificationSync);
            pumpUntil ([&s, d] { return s.slotId == d.createIdentifierString() && s.nodeId != NodeID(); }, 5000);
            pumpMessages (50);
            return s.nodeId;
        }

        MainComponentRig rig;
        MainComponent* mc = nullptr;
        FakePluginFormat* format = nullptr;
    };

    FakePluginSpec withEditor (const char* name, int w = 500, int h = 300)
    {
        FakePluginSpec k;
        k.name = name;
        k.editorWidth = w;
        k.editorHeight = h;
        return k;
    }

    /** A stand-in console for the layer engine. */
    struct TestConsole : juce::AudioProcessorEditor, belvarion::audiohost::LayerEngineEditor
    {
        explicit TestConsole (VedizurProcessor& p) : juce::AudioProcessorEditor (p) { setSize (900, 500); latest = this; }
        ~TestConsole() override { if (latest == this) latest = nullptr; }

        juce::UndoManager* editUndoManager() override { return &history; }
        bool usesFocusedLayout() const override { return focused; }
        bool masterPageActive() const override { return master; }
        void setPluginWindowsOnTop (bool onTop) override { windowsOnTop = onTop; }

        juce::UndoManager history;
        bool focused = false, master = false, windowsOnTop = false;
        static inline TestConsole* latest = nullptr;
    };

    struct ConsoleFactory
    {
        ConsoleFactory() { VedizurProcessor::setEditorFactory ([] (VedizurProcessor& p) -> juce::AudioProcessorEditor* { return new TestConsole (p); }); }
        ~ConsoleFactory() { VedizurProcessor::setEditorFactory (nullptr); }
    };

    struct Step : juce::UndoableAction
    {
        bool perform() override { return true; }
        bool undo() override { return true; }
    };
}

TEST (MainComponentEditors, AChosenPlugInsEditorDocksWithItsTitleAndButtons)
{
    ASSERT_TRUE (windowsReady());
    EditorRig r;
    auto& mc = *r.mc;
    const auto node = r.choose (1, withEditor ("Eco Grande"));
    ASSERT_NE (node, NodeID());

    EXPECT_EQ (mc.getDockedNodeId(), node);
    ASSERT_NE (mc.getDockedEditor(), nullptr);
    EXPECT_FALSE (mc.isDockedEditorLayerEngine());
    EXPECT_EQ (mc.getDockedEditor()->getWidth(), 500);
    EXPECT_EQ (mc.getEditorTitle().getText(), "Eco Grande");

    for (const juce::Component* c : { (const juce::Component*) &mc.getEditorTitle(), (const juce::Component*) &mc.getUndockButton(),
                                      (const juce::Component*) &mc.getCloseEditorButton(), (const juce::Component*) &mc.getEditorViewport() })
        EXPECT_TRUE (c->isVisible());

    EXPECT_TRUE (mc.getEditorViewport().getBounds().intersects (mc.getLocalBounds()));
    EXPECT_EQ (mc.getDockedEditor()->getParentComponent(), &mc.getEditorHolder());
    EXPECT_EQ (mc.getDockedEditor()->getBounds().getCentre(), mc.getEditorHolder().getLocalBounds().getCentre()) << "centred";

    // On screen: the toolbar with the name and its two buttons above the plug-in's own editor.
    const auto image = keepWindowSnapshot (mc, "main-docked-plugin-editor-1280x720");
    const auto editorArea = mc.getLocalArea (mc.getDockedEditor(), mc.getDockedEditor()->getLocalBounds());
    EXPECT_GT (shareNear (image, editorArea.reduced (20), juce::Colour (0xff2a6f97u), 8), 0.9f) << editorArea.toString();
    EXPECT_LT (mc.getUndockButton().getBottom(), editorArea.getY() + 1);

    // Asking again for the docked node changes nothing.
    auto* editor = mc.getDockedEditor();
    mc.dockNode (node);
    pumpMessages (30);
    EXPECT_EQ (mc.getDockedEditor(), editor);

    // "Fechar" empties the dock and hides its frame.
    mc.getCloseEditorButton().triggerClick();
    pumpMessages (30);
    EXPECT_EQ (mc.getDockedEditor(), nullptr);
    EXPECT_EQ (mc.getDockedNodeId(), NodeID());

    for (juce::Component* c : { (juce::Component*) &mc.getUndockButton(), (juce::Component*) &mc.getCloseEditorButton(),
                                (juce::Component*) &mc.getEditorViewport() })
        EXPECT_FALSE (c->isVisible());

    // "Abrir interface" docks it again.
    mc.getChain().slot (1).openEditorButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (mc.getDockedNodeId(), node);
}

TEST (MainComponentEditors, OnlyTheLatestDockRequestOfATurnIsDocked)
{
    ASSERT_TRUE (windowsReady());
    EditorRig r;
    auto& mc = *r.mc;
    const auto a = r.choose (1, withEditor ("A"));
    const auto b = r.choose (2, withEditor ("B"));
    mc.undockEditor();

    mc.dockNode (a);
    mc.dockNode (b);
    EXPECT_EQ (mc.getDockedEditor(), nullptr) << "docking waits a turn";
    pumpMessages (50);
    EXPECT_EQ (mc.getDockedNodeId(), b);
    EXPECT_EQ (mc.getEditorTitle().getText(), "B");

    // Requests for nothing or for a node the graph does not hold do nothing.
    mc.dockNode ({});
    mc.dockNodeNow (NodeID { 99999 });
    pumpMessages (30);
    EXPECT_EQ (mc.getDockedNodeId(), NodeID()) << "docking a node the graph lacks undocks and docks nothing";
}

TEST (MainComponentEditors, DestacarOpensACascadedWindowThatClosesThroughTheOwner)
{
    ASSERT_TRUE (windowsReady());
    EditorRig r;
    auto& mc = *r.mc;
    const auto a = r.choose (1, withEditor ("Janela A", 300, 200));
    const auto b = r.choose (2, withEditor ("Janela B", 300, 200));
    ASSERT_EQ (mc.getDockedNodeId(), b);

    mc.getUndockButton().triggerClick();
    pumpMessages (50);
    EXPECT_EQ (mc.getDockedEditor(), nullptr);
    auto* windowB = mc.getPluginWindow (b);
    ASSERT_NE (windowB, nullptr);
    EXPECT_TRUE (windowB->isVisible());
    EXPECT_EQ (windowB->getScreenPosition(), mc.getScreenPosition() + juce::Point<int> (40, 40));
    EXPECT_TRUE (windowB->showsOwnEditor());
    const auto floating = keepWindowSnapshot (*windowB, "plugin-window-300x200");
    EXPECT_GE (windowB->getHeight(), 200 + PluginWindow::titleBarHeight);
    EXPECT_GT (shareNear (floating, windowB->getLocalArea (windowB->getContentComponent(), windowB->getContentComponent()->getLocalBounds()).reduced (10),
                          juce::Colour (0xff2a6f97u), 8), 0.9f);

    mc.openFloatingWindowForNode (a);
    auto* windowA = mc.getPluginWindow (a);
    ASSERT_NE (windowA, nullptr);
    EXPECT_EQ (windowA->getScreenPosition(), mc.getScreenPosition() + juce::Point<int> (80, 80));
    EXPECT_EQ (mc.getPluginWindowCount(), 2);

    // Asking again raises the same window.
    mc.openFloatingWindowForNode (a);
    EXPECT_EQ (mc.getPluginWindow (a), windowA);

    // Always on top, and back.
    mc.setHostedPluginWindowsOnTop (true);
    EXPECT_TRUE (windowA->isAlwaysOnTop());
    EXPECT_TRUE (windowB->isAlwaysOnTop());
    mc.setHostedPluginWindowsOnTop (false);
    EXPECT_FALSE (windowA->isAlwaysOnTop());

    // The window's own close button: it stays until the owner's posted deletion; then a fresh one can open.
    windowA->closeButtonPressed();
    EXPECT_EQ (mc.getPluginWindow (a), windowA);
    pumpMessages (30);
    EXPECT_EQ (mc.getPluginWindow (a), nullptr);
    EXPECT_EQ (mc.getPluginWindowCount(), 1);

    // Docking a node that floats closes its window first.
    mc.showSlotEditor (2);
    pumpMessages (30);
    EXPECT_EQ (mc.getPluginWindow (b), windowB) << "the slot's editor floats: its window comes to the front";
    mc.dockNode (b);
    pumpMessages (50);
    EXPECT_EQ (mc.getPluginWindow (b), nullptr);
    EXPECT_EQ (mc.getDockedNodeId(), b);
}

TEST (MainComponentEditors, ANodesEditorLeavesWithTheNode)
{
    ASSERT_TRUE (windowsReady());
    EditorRig r;
    auto& mc = *r.mc;
    const auto first = r.choose (1, withEditor ("Primeiro"));
    ASSERT_EQ (mc.getDockedNodeId(), first);
    mc.getUndockButton().triggerClick();
    pumpMessages (30);
    ASSERT_NE (mc.getPluginWindow (first), nullptr);
    EXPECT_TRUE (mc.getPluginWindow (first)->showsOwnEditor());

    // Replaced in its slot: its window goes; the new one's editor docks.
    const auto second = r.choose (1, withEditor ("Segundo"));
    EXPECT_NE (second, first);
    EXPECT_EQ (mc.getPluginWindow (first), nullptr);
    EXPECT_EQ (mc.getGraph().getNodeForId (first), nullptr);
    EXPECT_EQ (mc.getDockedNodeId(), second);

    // Emptied: the docked editor goes with it.
    mc.getChain().slot (1).chooser.setSelectedId (1, juce::sendNotificationSync);
    pumpMessages (30);
    EXPECT_EQ (mc.getDockedEditor(), nullptr);

    // A plug-in without an editor of its own gets the generic one.
    FakePluginSpec plain;
    plain.name = "Sem Tela";
    r.choose (2, plain);
    ASSERT_NE (mc.getDockedEditor(), nullptr);
    EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (mc.getDockedEditor()), nullptr);
}

TEST (MainComponentEditors, TheLayerEnginesConsoleDocksBareWithItsHooks)
{
    ASSERT_TRUE (windowsReady());
    setEnv ("BELVARION_QA_OLED_CHANNEL", "20");   // the program display's content is computed even while hidden
    EditorRig r;
    setEnv ("BELVARION_QA_OLED_CHANNEL", {});
    auto& mc = *r.mc;

    // The main component links the mixer console, docked at start; the stand-in takes its place.
    ASSERT_TRUE (mc.isDockedEditorLayerEngine());
    mc.undockEditor();
    ConsoleFactory factory;
    mc.showSlotEditor (0);
    pumpMessages (50);
    auto* console = TestConsole::latest;
    ASSERT_NE (console, nullptr);
    EXPECT_EQ (mc.getDockedEditor(), console);
    EXPECT_TRUE (mc.isDockedEditorLayerEngine());
    EXPECT_FALSE (mc.getEditorTitle().isVisible());
    EXPECT_FALSE (mc.getUndockButton().isVisible());
    EXPECT_FALSE (mc.getCloseEditorButton().isVisible());
    EXPECT_TRUE (mc.getEditorViewport().isVisible());
    EXPECT_TRUE (mc.getLiveButton().getToggleState()) << "the desktop layout marks Live";
    EXPECT_FALSE (mc.componentFor (belvarion::mainlayout::Control::slotChooser0)->isVisible()) << "the console covers the rack";

    // Its hooks reach the window.
    console->onOpenChannelEffects (3);
    EXPECT_EQ (r.rig.engine()->selectedLayer.load(), 3);
    console->onNavigationChanged();

    // The header's undo and redo follow its history on the next tick.
    mc.runHousekeepingTick();
    EXPECT_FALSE (mc.getUndoButtonState().first);
    console->history.beginNewTransaction();
    console->history.perform (new Step());
    mc.runHousekeepingTick();
    EXPECT_TRUE (mc.getUndoButtonState().first);
    EXPECT_FALSE (mc.getUndoButtonState().second);

    // Its master page turns the program display into the master's.
    console->focused = true;
    console->master = true;
    mc.runHousekeepingTick();
    EXPECT_TRUE (mc.getProgramDisplay().title.startsWith (juce::String::fromUTF8 ("MASTER · "))) << mc.getProgramDisplay().title;
    EXPECT_EQ (mc.getProgramDisplay().subtitle, juce::String::fromUTF8 ("Saída principal"));

    mc.setHostedPluginWindowsOnTop (true);
    EXPECT_TRUE (console->windowsOnTop);

    mc.undockEditor();
    EXPECT_EQ (TestConsole::latest, nullptr);
    EXPECT_FALSE (mc.getLiveButton().getToggleState());
    EXPECT_EQ (r.rig.engine()->getActiveEditor(), nullptr) << "the engine was told its editor went";
}

TEST (MainComponentEditors, TheConsoleDockedInTheDesktopLayoutPutsTheSceneRowAway)
{
    ASSERT_TRUE (windowsReady());
    BELVARION_SKIP_WITHOUT_REAL_POINTER();
    EditorRig r;
    auto& mc = *r.mc;
    auto& row = mc.getLiveScenePanel();
    using belvarion::mainlayout::Control;

    // Pressed with the real pointer once the window has it under that point; the press and what it posted handled.
    const auto press = [&mc] (juce::Component& control)
    {
        ASSERT_TRUE (control.isShowing()) << control.getName();
        const auto screen = control.getScreenBounds().getCentre();
        auto* hit = mc.getComponentAt (mc.getLocalPoint (nullptr, screen));
        ASSERT_TRUE (hit == &control || control.isParentOf (hit)) << control.getName() << " is covered";
        ASSERT_TRUE (RealPointer::moveTo (screen));
        pumpPending();
        ASSERT_TRUE (RealPointer::clickHere());
        pumpPending();
        pumpMessages (50);
    };

    // The window's content at 1280 x 720 and 1920 x 1080, each grown from the content of a 960 x 600 window.
    for (const auto size : { juce::Point<int> (1280, 690), juce::Point<int> (1920, 1050) })
    {
        const auto what = juce::String (size.x) + "x" + juce::String (size.y);

        // The compact window with slot 0's editor undocked: Live opens the row of scene buttons over the rack.
        mc.setSize (960, 570);
        mc.undockEditor();
        row.setVisible (false);
        mc.getLiveButton().setToggleState (false, juce::dontSendNotification);
        pumpMessages (50);
        ASSERT_FALSE (mc.getLayout().desktopShell) << what;
        press (mc.getLiveButton());
        ASSERT_TRUE (pumpUntil ([&] { return row.isShowing(); }, 2000)) << what;

        // The window grows into the desktop layout; "Abrir interface" of slot 0 docks the console.
        mc.setSize (size.x, size.y);
        pumpMessages (50);
        ASSERT_TRUE (mc.getLayout().desktopShell) << what;
        ASSERT_TRUE (row.isVisible()) << what << ": the resize alone leaves the row as it was";
        auto* open = mc.componentFor (Control::slotButton0);
        ASSERT_NE (open, nullptr);
        press (*open);
        ASSERT_TRUE (pumpUntil ([&] { return mc.isDockedEditorLayerEngine() && mc.getDockedEditor() != nullptr; }, 5000)) << what;
        pumpMessages (50);
        keepWindowSnapshot (mc, "console-docked-from-compact-row-" + what);

        EXPECT_TRUE (mc.getLiveButton().getToggleState()) << what << ": Mesa is lit over the console";
        EXPECT_FALSE (row.isVisible()) << what << ": the row of scene buttons no longer lies over the mixer";
        EXPECT_TRUE (mc.componentFor (Control::sceneStrip)->isVisible()) << what << ": the scene strip carries the scenes";
    }
}

TEST (MainComponentEditors, WithoutALinkedConsoleTheLayerEngineDocksNothing)
{
    ASSERT_TRUE (windowsReady());
    EditorRig r;
    r.mc->undockEditor();
    VedizurProcessor::setEditorFactory (nullptr);
    r.mc->showSlotEditor (0);
    pumpMessages (50);
    EXPECT_EQ (r.mc->getDockedEditor(), nullptr);
    EXPECT_TRUE (r.mc->componentFor (belvarion::mainlayout::Control::slotChooser0)->isVisible()) << "the rack stays";
}

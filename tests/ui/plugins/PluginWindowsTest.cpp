// The plug-in editor windows on a private X server: the plug-in's own editor or the generic one, the size rules,
// a close button that only calls the owner, and an editor detached from its processor before it is deleted.

#include "tests/ui/plugins/PluginPageTestSupport.h"
#include "ui/plugins/PluginWindows.h"

using namespace belvarion::test;
using namespace belvarion::test::pluginpage;
using Editor = FakeEditorInstance::Editor;

// The table pairs each kind of fake editor with the window it must produce. The first three rows
// end in the generic editor, resizable up to 2560 by 1600. The last two keep the plug-in's own
// editor with a limit of 3840 by 2160, and there resizing depends on the editor.
TEST (PluginWindows, InsertWindowsFallBackToTheGenericEditorAndKeepTheirSizeRules)
{
    ASSERT_TRUE (openPluginPageDisplay());

    struct Case { Editor editor; bool generic; bool resizable; int maxW, maxH; };
    const Case cases[] = {
        { Editor::none, true, true, 2560, 1600 },
        { Editor::throwsStandard, true, true, 2560, 1600 },
        { Editor::throwsOther, true, true, 2560, 1600 },
        { Editor::fixed, false, false, 3840, 2160 },
        { Editor::resizable, false, true, 3840, 2160 },
    };

    for (auto& c : cases)
    {
        // Declared before the window, so it is destroyed after it in each pass; the window refers
        // to this very object until it closes.
        FakeEditorInstance plugin ("Chorus", c.editor);
        InsertPluginWindow window (plugin, nullptr);
        pumpMessages (30);

        EXPECT_EQ (window.getName(), "Chorus");
        EXPECT_TRUE (window.isShowing());
        EXPECT_EQ (&window.plugin, &plugin);
        EXPECT_EQ (dynamic_cast<juce::GenericAudioProcessorEditor*> (window.getContentComponent()) != nullptr, c.generic)
            << (int) c.editor;
        EXPECT_EQ (window.showsOwnEditor(), ! c.generic) << (int) c.editor;
        EXPECT_EQ (window.isResizable(), c.resizable) << (int) c.editor;
        // An ASSERT, because the four lines after it dereference this pointer.
        ASSERT_NE (window.getConstrainer(), nullptr);
        EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 200);
        EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), 150);
        EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), c.maxW);
        EXPECT_EQ (window.getConstrainer()->getMaximumHeight(), c.maxH);
        EXPECT_EQ (window.getTitleBarHeight(), PluginWindow::titleBarHeight);
        EXPECT_FALSE (window.isUsingNativeTitleBar());
        EXPECT_EQ (window.getScreenPosition(), juce::Point<int> (220, 160));
    }
}

TEST (PluginWindows, TheCloseButtonOnlyCallsTheOwnerAndDeletionDetachesTheEditorFirst)
{
    ASSERT_TRUE (openPluginPageDisplay());
    FakeEditorInstance plugin ("Chorus", Editor::resizable);
    int closes = 0;

    {
        auto window = std::make_unique<InsertPluginWindow> (plugin, [&closes] { ++closes; });
        // Fixes the starting point: the processor knows the window's content as its active editor,
        // so finding none after the deletion proves that the window detached it.
        ASSERT_EQ (plugin.getActiveEditor(), window->getContentComponent());

        window->closeButtonPressed();
        EXPECT_EQ (closes, 1);
        EXPECT_TRUE (window->isShowing()) << "the window waits for its owner";
        // Deletes the window while the plug-in still lives, so what the fake recorded during the
        // deletion can be read below.
        window.reset();
    }

    EXPECT_EQ (plugin.editorDeletions, 1);
    EXPECT_FALSE (plugin.editorStillActiveAtDeletion);
    EXPECT_EQ (plugin.getActiveEditor(), nullptr);

    // The processor can open an editor again afterwards.
    InsertPluginWindow again (plugin, nullptr);
    EXPECT_NE (dynamic_cast<FakeEditorInstance::RecordingEditor*> (again.getContentComponent()), nullptr);
}

TEST (PluginWindows, AGraphNodesWindowShowsItsProcessorsEditor)
{
    ASSERT_TRUE (openPluginPageDisplay());
    juce::AudioProcessorGraph graph;
    auto node = graph.addNode (std::make_unique<FakeEditorInstance> ("Delay", Editor::fixed));
    // The graph owns the processor, so the test keeps only a reference. A cast to a reference
    // throws on a wrong type, which is why no null check follows.
    auto& processor = dynamic_cast<FakeEditorInstance&> (*node->getProcessor());
    int closes = 0;

    {
        PluginWindow window (node.get(), [&closes] { ++closes; });
        EXPECT_EQ (window.getName(), "Delay");
        EXPECT_TRUE (window.isShowing());
        EXPECT_FALSE (window.isResizable());
        EXPECT_EQ (processor.getActiveEditor(), window.getContentComponent());
        window.closeButtonPressed();
        EXPECT_EQ (closes, 1);
    }

    // Read after the inner scope has destroyed the window but while the graph still keeps the node
    // alive.
    EXPECT_FALSE (processor.editorStillActiveAtDeletion);
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

// Covers two owners competing for one editor: while the first holds it, a window falls back to the
// generic editor, and closing that window must leave the processor's active editor unchanged.
TEST (PluginWindows, AnEditorThatSomeoneElseShowsIsNeverTakenOver)
{
    ASSERT_TRUE (openPluginPageDisplay());
    FakeEditorInstance plugin ("Chorus", Editor::resizable);

    // The dock shows the plug-in's editor: a window made meanwhile must not own that same editor too.
    std::unique_ptr<juce::AudioProcessorEditor> docked (createEditorAndMakeActive (plugin));
    ASSERT_NE (docked, nullptr);
    // A second request while an editor is active gives null, not the same pointer, which two
    // owners would both delete.
    EXPECT_EQ (createEditorAndMakeActive (plugin), nullptr);

    {
        InsertPluginWindow window (plugin, nullptr);
        EXPECT_FALSE (window.showsOwnEditor());
        EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window.getContentComponent()), nullptr);
        EXPECT_EQ (plugin.getActiveEditor(), docked.get());
    }

    EXPECT_EQ (plugin.getActiveEditor(), docked.get()) << "closing the window leaves the dock's editor alone";
    EXPECT_EQ (plugin.editorDeletions, 0);
    // The processor is told before the editor is deleted, the order a window's own teardown must
    // follow too. Only then can the next window get the plug-in's editor.
    plugin.editorBeingDeleted (docked.get());
    docked.reset();

    InsertPluginWindow again (plugin, nullptr);
    EXPECT_TRUE (again.showsOwnEditor());
}

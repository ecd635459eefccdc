// The plug-in editor windows on a private X server: the plug-in's own editor (fixed or resizable), the generic
// editor for a plug-in without one or whose editor throws, a close button that only calls the owner, and the
// processor told before its active editor goes.

#include "plugins/PluginWindow.h"
#include "tests/support/FakePluginFormat.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    /** A private X server, and the framework set up as the application sets it up before its first window. */
    bool screenReady()
    {
        if (! ensureDisplay())
            return false;

        if (juce::JUCEApplicationBase::createInstance == nullptr)
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

        return true;
    }

    struct GraphWithPlugin
    {
        explicit GraphWithPlugin (const FakePluginKind& kind)
        {
            node = graph.addNode (std::make_unique<FakeFormatPlugin> (kind)).get();
        }

        ~GraphWithPlugin() { graph.clear(); }

        FakeFormatPlugin& plugin() { return *static_cast<FakeFormatPlugin*> (node->getProcessor()); }

        juce::AudioProcessorGraph graph;
        juce::AudioProcessorGraph::Node* node = nullptr;
    };
}

TEST (PluginWindow, ShowsThePlugInsOwnEditorAtItsSizeAndResizableOnlyWhenItSaysSo)
{
    ASSERT_TRUE (screenReady());

    for (const bool resizable : { false, true })
    {
        FakePluginKind kind;
        kind.name = "Com Editor";
        kind.editorWidth = 420;
        kind.editorHeight = 260;
        kind.editorResizable = resizable;
        GraphWithPlugin g (kind);
        int closes = 0;

        {
            PluginWindow window (g.node, [&closes] { ++closes; });
            EXPECT_TRUE (window.isOnDesktop());
            EXPECT_TRUE (window.isVisible());
            EXPECT_TRUE (window.showsOwnEditor());
            EXPECT_EQ (window.getName(), "Com Editor");
            EXPECT_EQ (window.getTitleBarHeight(), PluginEditorWindowBase::titleBarHeight);
            EXPECT_FALSE (window.isUsingNativeTitleBar());
            EXPECT_EQ (window.isResizable(), resizable);
            EXPECT_EQ (window.getContentComponent()->getWidth(), 420);
            EXPECT_EQ (window.getContentComponent()->getHeight(), 260);
            EXPECT_EQ (g.plugin().getActiveEditor(), window.getContentComponent());
            EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), 3840);
            EXPECT_EQ (window.getConstrainer()->getMinimumHeight(), 150);

            // The close button only calls the owner: the window stays until the owner deletes it.
            window.closeButtonPressed();
            pumpMessages (20);
            EXPECT_EQ (closes, 1);
            EXPECT_TRUE (window.isVisible());
        }

        // Deleting the window told the processor first, so a new editor can be made.
        EXPECT_EQ (g.plugin().getActiveEditor(), nullptr);
        PluginWindow again (g.node, nullptr);
        EXPECT_TRUE (again.showsOwnEditor());
        again.closeButtonPressed();   // no owner: nothing happens
    }
}

TEST (PluginWindow, APlugInWithoutAnEditorOrWhoseEditorThrowsGetsTheGenericOne)
{
    ASSERT_TRUE (screenReady());

    for (const bool throws : { false, true })
    {
        FakePluginKind kind;
        kind.name = throws ? "Editor Quebrado" : "Sem Editor";
        kind.editorWidth = throws ? 300 : 0;
        kind.editorHeight = 200;
        kind.editorThrows = throws;
        GraphWithPlugin g (kind);

        PluginWindow window (g.node, nullptr);
        EXPECT_FALSE (window.showsOwnEditor());
        EXPECT_NE (dynamic_cast<juce::GenericAudioProcessorEditor*> (window.getContentComponent()), nullptr);
        EXPECT_TRUE (window.isResizable());
        EXPECT_EQ (window.getConstrainer()->getMaximumWidth(), 2560);
        EXPECT_EQ (window.getConstrainer()->getMaximumHeight(), 1600);
        EXPECT_EQ (window.getConstrainer()->getMinimumWidth(), 200);
    }
}

TEST (PluginWindow, AnInsertWindowStartsAtItsFixedPlace)
{
    ASSERT_TRUE (screenReady());
    FakePluginKind kind;
    kind.name = "Insert";
    kind.editorWidth = 320;
    kind.editorHeight = 200;
    FakeFormatPlugin plugin (kind);

    {
        InsertPluginWindow window (plugin, nullptr);
        EXPECT_EQ (&window.plugin, &plugin);
        EXPECT_EQ (window.getScreenPosition(), juce::Point<int> (220, 160));
    }

    EXPECT_EQ (plugin.getActiveEditor(), nullptr);
}

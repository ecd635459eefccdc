// The console's organ editor: opened over the whole console for an organ layer, one at a time, closed by its own
// button, by the back request and by a refresh after the layer stopped playing the organ; the organ plays on.

#include "ui/organeditor/VedizurSolmeaOrganOverlay.h"
#include "tests/ui/console/ConsoleTestRig.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

namespace
{
    bool loadConsoleOrgan (ConsoleRig& rig, int layer, solmeaorgan::SolmeaOrganFamily family = solmeaorgan::SolmeaOrganFamily::tonewheel)
    {
        return rig.engine().loadSolmeaOrganIntoLayer (layer, family, nullptr, true);
    }
}

TEST (ConsoleOrganEditor, OpensOverTheConsoleForAnOrganLayerOnly)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    ASSERT_TRUE (loadConsoleOrgan (rig, 2));
    rig.giveTimbre (4, "Piano");
    rig.refresh();

    // Layers without the organ, and layers out of range, open nothing.
    for (int layer : { -1, 0, 4, 14 })
    {
        console.openSolmeaOrganEditor (layer);
        EXPECT_EQ (console.getSolmeaOrganOverlay(), nullptr) << layer;
        EXPECT_EQ (console.organEditorLayer, -1) << layer;
    }

    // The strip's open action on the organ layer: the editor fills the console, above every other child.
    console.openLayerPlugin (2);
    auto* overlay = console.getSolmeaOrganOverlay();
    ASSERT_NE (overlay, nullptr);
    EXPECT_EQ (console.organEditor, overlay);
    EXPECT_EQ (console.organEditorLayer, 2);
    EXPECT_EQ (overlay->getParentComponent(), &console);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_EQ (overlay->getBounds(), console.getLocalBounds());
    EXPECT_EQ (console.getIndexOfChildComponent (overlay), console.getNumChildComponents() - 1);
    EXPECT_EQ (overlay->getSink().getLayerIndex(), 2);
    EXPECT_TRUE (overlay->getEditor().isModelRefreshRunning());
    EXPECT_FALSE (overlay->getEditor().isBypassShown()) << "the editor reads the layer's own organ";

    // The console's later layouts keep it over the whole console.
    console.setSize (900, 600);
    EXPECT_EQ (overlay->getBounds(), console.getLocalBounds());

    // Asking again for the same layer keeps the same editor.
    console.openSolmeaOrganEditor (2);
    EXPECT_EQ (console.getSolmeaOrganOverlay(), overlay);
    EXPECT_EQ (console.getNumChildComponents() - 1, console.getIndexOfChildComponent (overlay));
}

TEST (ConsoleOrganEditor, AnotherOrganLayerReplacesTheEditorAndTheOldOneIsDeletedLater)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    ASSERT_TRUE (loadConsoleOrgan (rig, 0));
    ASSERT_TRUE (loadConsoleOrgan (rig, 5, solmeaorgan::SolmeaOrganFamily::pipe));

    console.openSolmeaOrganEditor (0);
    juce::Component::SafePointer<VedizurSolmeaOrganOverlay> first (console.getSolmeaOrganOverlay());
    ASSERT_NE (first, nullptr);

    console.openSolmeaOrganEditor (5);
    auto* second = console.getSolmeaOrganOverlay();
    ASSERT_NE (second, nullptr);
    EXPECT_NE (second, first.getComponent());
    EXPECT_EQ (console.organEditorLayer, 5);
    EXPECT_EQ (second->getEditor().getHeaderButton ("preset")->getButtonText(), "PIPE  Cathedral Principal");

    // The first one left the console at once, stopped refreshing, and goes on the next turn of the loop.
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->getParentComponent(), nullptr);
    EXPECT_FALSE (first->getEditor().isModelRefreshRunning());
    pumpMessages (20);
    EXPECT_EQ (first, nullptr);
    EXPECT_EQ (console.getSolmeaOrganOverlay(), second);
}

TEST (ConsoleOrganEditor, MixerButtonBackRequestAndRefreshCloseItWhileTheOrganStaysLoaded)
{
    ConsoleRig rig;
    auto& console = rig.ui();
    auto& engine = rig.engine();
    ASSERT_TRUE (loadConsoleOrgan (rig, 1));
    rig.refresh();

    struct Case { const char* how; std::function<void()> close; };
    const Case cases[] = {
        { "mixer button", [&] { console.getSolmeaOrganOverlay()->getMixerButton().triggerClick(); } },
        { "escape", [&] { console.getSolmeaOrganOverlay()->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); } },
        { "back request", [&] { EXPECT_TRUE (console.handleBackRequest()); } },
    };

    for (const auto& c : cases)
    {
        console.openSolmeaOrganEditor (1);
        juce::Component::SafePointer<VedizurSolmeaOrganOverlay> overlay (console.getSolmeaOrganOverlay());
        ASSERT_NE (overlay, nullptr) << c.how;

        c.close();
        pumpMessages (30);

        EXPECT_EQ (overlay, nullptr) << c.how;
        EXPECT_EQ (console.getSolmeaOrganOverlay(), nullptr) << c.how;
        EXPECT_EQ (console.organEditor, nullptr) << c.how;
        EXPECT_EQ (console.organEditorLayer, -1) << c.how;
        EXPECT_TRUE (engine.solmeaOrgan[1].load()) << c.how << ": closing the editor changes nothing in the layer";
        EXPECT_TRUE (engine.layers[1].on->get()) << c.how;
    }

    EXPECT_FALSE (console.handleBackRequest()) << "nothing left to close";

    // A refresh leaves the editor open while the layer plays the organ, and closes it once it does not.
    console.openSolmeaOrganEditor (1);
    rig.refresh();
    ASSERT_NE (console.getSolmeaOrganOverlay(), nullptr);
    engine.clearLayer (1);
    rig.refresh();
    EXPECT_EQ (console.getSolmeaOrganOverlay(), nullptr);
    EXPECT_EQ (console.organEditorLayer, -1);
    pumpMessages (20);
}

TEST (ConsoleOrganEditor, ACloseThatArrivesAfterTheConsoleIsGoneDoesNothing)
{
    auto rig = std::make_unique<ConsoleRig>();
    ASSERT_TRUE (loadConsoleOrgan (*rig, 3));
    rig->ui().openSolmeaOrganEditor (3);
    ASSERT_NE (rig->ui().getSolmeaOrganOverlay(), nullptr);

    // The editor posts its close; the console goes before the message is delivered.
    rig->ui().getSolmeaOrganOverlay()->onClose();
    rig->console.reset();
    pumpMessages (30);
    rig.reset();
    SUCCEED();
}

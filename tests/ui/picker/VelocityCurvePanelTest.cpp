// The keyboard-response editor on a real layer engine: which tile it reads from the engine's response, what every
// edit writes back (parameters, drawn curve, own-curve text), undo, point editing by mouse and keys, the poll that
// follows outside changes and touches, and the compact layout.

#include "engine/state/VedizurProcessor.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"
#include "tests/ui/picker/EditorMouse.h"
#include "ui/picker/VelocityCurvePanel.h"

#include <gtest/gtest.h>

namespace
{
using belvarion::velocity::Curve;
using belvarion::test::utf8;
using namespace belvarion::test::picker;

// Sets up a real VedizurProcessor, opens a VelocityCurvePanel on it and compares both sides after
// each action. A test prepares the engine first, because the panel reads the response and the
// own-curve text when it opens. Edits then travel from the panel to the engine at once, and
// outside changes travel back when timerCallback runs, which the tests call by hand instead of
// waiting. Clicks made with triggerClick are posted, so the message loop must run before their
// effect is checked. Curves are built from and turned back into number pairs for comparison.
Curve curveOf (std::initializer_list<std::pair<int, int>> points)
{
    Curve c;

    // The count doubles as the write index, so the pairs are stored in the order given and must be
    // listed by rising input.
    for (auto& p : points)
        c.points[(size_t) c.count++] = { p.first, p.second };

    return c;
}

// Only the first count entries are copied, so whatever the unused slots hold cannot affect a
// comparison.
std::vector<std::pair<int, int>> pointsOf (const Curve& c)
{
    std::vector<std::pair<int, int>> out;

    for (int i = 0; i < c.count; ++i)
        out.emplace_back (c.points[(size_t) i].in, c.points[(size_t) i].out);

    return out;
}

// The engine is declared before the panel, so it is destroyed after it. The panel works on the
// engine by reference and still clears a flag on it when it goes away.
struct CurveRig
{
    CurveRig() : engine (std::make_unique<VedizurProcessor>()) {}

    // Kept apart from the constructor so that a test can set the engine's state first. The
    // returned reference ends when the panel is reset or open is called again.
    VelocityCurvePanel& open (int width = 1000, int height = 700)
    {
        panel = std::make_unique<VelocityCurvePanel> (*engine, 18.0f);
        panel->onClose = [this] { ++closes; };
        panel->setSize (width, height);
        return *panel;
    }

    // Writes the engine's parameters directly, as a change made outside the panel would.
    void setResponse (int index, bool custom)
    {
        *engine->velcurve = index;
        *engine->velcustomon = custom;
    }

    // The height comes from the display table at the point's input, not from the point's own
    // output, so the position lies on the drawn line. Ask again after an edit, because the handle
    // moves.
    juce::Point<float> handleOf (int point) const
    {
        auto& g = panel->graph;
        const int input = panel->current.points[(size_t) point].in;
        return { g.xOf (input), g.yOf (panel->displayTable[(size_t) input]) };
    }

    std::unique_ptr<VedizurProcessor> engine;
    std::unique_ptr<VelocityCurvePanel> panel;
    int closes = 0;
};

} // namespace

TEST (VelocityCurvePanel, OpensOnTheTileOfTheEnginesResponse)
{
    // The engine's choices and the tiles are numbered differently: choice 2, "Natural", is tile 0
    // and choice 0, "Muito leve", is tile 2. A custom case carries choice 2 as well, so landing on
    // tile 6 or 10 shows that the drawn curve takes precedence.
    struct Case { const char* what; int velcurve; bool custom; Curve drawn; int tile; std::vector<std::pair<int, int>> shown; };
    const auto compressor = curveOf ({ { 1, 12 }, { 13, 25 }, { 102, 36 }, { 118, 76 }, { 127, 127 } });
    // These points equal no ready curve, which is what sends the panel to tile 10.
    const auto odd = curveOf ({ { 1, 5 }, { 40, 90 }, { 127, 120 } });
    const Case cases[] = {
        { "Natural", 2, false, {}, 0, { { 1, 1 }, { 127, 127 } } },
        { "Muito leve", 0, false, {}, 2, { { 1, 14 }, { 8, 37 }, { 24, 60 }, { 56, 88 }, { 96, 112 }, { 127, 127 } } },
        { "Leve", 1, false, {}, 1, { { 1, 5 }, { 8, 21 }, { 24, 43 }, { 56, 75 }, { 96, 106 }, { 127, 127 } } },
        { "Pesada", 3, false, {}, 3, { { 1, 1 }, { 8, 2 }, { 24, 9 }, { 56, 34 }, { 96, 81 }, { 127, 127 } } },
        { "Fixa", 4, false, {}, 4, { { 1, 100 }, { 127, 100 } } },
        { "ready Compressor", 2, true, compressor, 6, pointsOf (compressor) },
        { "a drawn curve of its own", 2, true, odd, 10, pointsOf (odd) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CurveRig rig;
        // This text differs from all the curves in the table, so the last check can tell whether
        // the own curve was taken from here or replaced.
        rig.engine->velmine = "1:1,64:100,127:127";
        rig.setResponse (c.velcurve, c.custom);

        if (c.custom)
            rig.engine->setVelCustomCurve (c.drawn);

        auto& panel = rig.open();
        EXPECT_EQ (panel.selectedTile, c.tile);
        EXPECT_EQ (pointsOf (panel.current), c.shown);
        EXPECT_EQ (panel.selectedPoint, -1);

        // A ready curve leaves the own curve to the engine's text; an unknown drawn curve becomes the own curve.
        if (c.tile == 10)
            EXPECT_EQ (pointsOf (panel.own), c.shown);
        else
            EXPECT_EQ (belvarion::velocity::toString (panel.own), "1:1,64:100,127:127");
    }
}

TEST (VelocityCurvePanel, ChoosingTilesWritesTheEnginesResponse)
{
    CurveRig rig;
    rig.setResponse (2, false);
    rig.engine->velmine = "1:1,64:20,127:127";
    auto& panel = rig.open();

    // A ready curve switches the drawn curve on with its points; the own curve is untouched.
    panel.tileButtons[7]->triggerClick();
    belvarion::test::pumpMessages (20);
    EXPECT_TRUE (rig.engine->velcustomon->get());
    EXPECT_EQ (pointsOf (rig.engine->velCustomCurve), pointsOf (VelocityCurvePanel::readyCurve (2)));
    EXPECT_EQ (rig.engine->velmine, "1:1,64:20,127:127");

    // A built-in tile switches the drawn curve off and sets the choice.
    panel.chooseTile (1);
    EXPECT_FALSE (rig.engine->velcustomon->get());
    EXPECT_EQ (rig.engine->velcurve->getIndex(), 1);
    EXPECT_EQ (panel.activeResponse(), 1);

    // "Minha curva" brings the own curve back.
    panel.chooseTile (10);
    // The points come from the velmine text read at opening. They survived a ready curve and a
    // built-in choice in between.
    EXPECT_TRUE (rig.engine->velcustomon->get());
    EXPECT_EQ (pointsOf (rig.engine->velCustomCurve), (std::vector<std::pair<int, int>> { { 1, 1 }, { 64, 20 }, { 127, 127 } }));
}

TEST (VelocityCurvePanel, DraggingAPesadaPointMakesItMinhaCurvaWithOneUndo)
{
    CurveRig rig;
    rig.setResponse (3, false);
    auto& panel = rig.open();
    ASSERT_EQ (panel.selectedTile, 3);

    // Point 4 of "Pesada" is (56, 34); drag it up and to the right.
    const auto from = rig.handleOf (3);
    // Input 60 lies between the neighbours at 24 and 96, so the point can reach it without being
    // stopped.
    const auto to = juce::Point<float> (panel.graph.xOf (60), panel.graph.yOf (70));
    editorDrag (panel.graph, from, to);

    EXPECT_EQ (panel.selectedTile, 10);
    EXPECT_EQ (pointsOf (panel.current),
               (std::vector<std::pair<int, int>> { { 1, 1 }, { 8, 2 }, { 24, 9 }, { 60, 70 }, { 96, 81 }, { 127, 127 } }));
    EXPECT_TRUE (rig.engine->velcustomon->get());
    // The first edit of a built-in curve copies all its points into the own curve, the untouched
    // ones included, and then switches the engine to the drawn curve.
    EXPECT_EQ (rig.engine->velmine, "1:1,8:2,24:9,60:70,96:81,127:127");
    EXPECT_EQ (pointsOf (rig.engine->velCustomCurve), pointsOf (panel.current));
    EXPECT_TRUE (panel.undoButton.isEnabled());

    // One undo goes back to "Pesada" before the whole drag; the second does nothing.
    panel.undoButton.triggerClick();
    belvarion::test::pumpMessages (20);
    EXPECT_EQ (panel.selectedTile, 3);
    EXPECT_FALSE (rig.engine->velcustomon->get());
    EXPECT_EQ (rig.engine->velcurve->getIndex(), 3);
    EXPECT_EQ (pointsOf (panel.current)[3], (std::pair<int, int> { 56, 34 }));
    EXPECT_FALSE (panel.undoButton.isEnabled());
    // Called directly because the disabled button would not pass a click on. With no snapshot left
    // it must change nothing.
    panel.undo();
    EXPECT_EQ (panel.selectedTile, 3);
}

TEST (VelocityCurvePanel, AddingPointsUpToTwelve)
{
    CurveRig rig;
    rig.setResponse (2, false);
    auto& panel = rig.open();

    // The straight line gets (64, 64), selected.
    panel.addPointButton.triggerClick();
    belvarion::test::pumpMessages (20);
    // The only gap runs from 1 to 127, so the new point takes its middle, (1 + 127) / 2 = 64. Its
    // output is read from the line, so the sound does not change.
    EXPECT_EQ (pointsOf (panel.current), (std::vector<std::pair<int, int>> { { 1, 1 }, { 64, 64 }, { 127, 127 } }));
    EXPECT_EQ (panel.selectedPoint, 1);
    EXPECT_EQ (panel.selectedTile, 10);
    EXPECT_TRUE (panel.removePointButton.isEnabled());

    // Starts from three points and needs nine more. The loop ends only because each call adds a
    // point while there is room.
    while (panel.current.count < 12)
        panel.addPointInWidestGap();

    EXPECT_FALSE (panel.addPointButton.isEnabled());

    // At twelve points pulling the line creates nothing, and the drag moves nothing.
    const auto before = pointsOf (panel.current);
    const int input = 120;
    const juce::Point<float> onLine (panel.graph.xOf (input), panel.graph.yOf (panel.displayTable[(size_t) input]));
    // A handle at this spot would be dragged instead, and the test would then fail for the wrong
    // reason.
    ASSERT_EQ (panel.graph.handleNear (onLine), -1) << "the test presses the line, not a handle";
    editorDrag (panel.graph, onLine, onLine.translated (0.0f, -60.0f));
    EXPECT_EQ (pointsOf (panel.current), before);
}

TEST (VelocityCurvePanel, PullingTheLineInsertsAPointAndDoubleClickRemovesIt)
{
    CurveRig rig;
    rig.setResponse (2, false);
    auto& panel = rig.open();
    // On the straight line output equals input, so (40, 40) is exactly on it and away from both
    // end handles.
    const juce::Point<float> onLine (panel.graph.xOf (40), panel.graph.yOf (40));
    // The press inserts the point and the same drag carries it from 40 up to 90, in one gesture.
    editorDrag (panel.graph, onLine, { panel.graph.xOf (40), panel.graph.yOf (90) });
    EXPECT_EQ (pointsOf (panel.current), (std::vector<std::pair<int, int>> { { 1, 1 }, { 40, 90 }, { 127, 127 } }));

    const auto handle = rig.handleOf (1);
    // The handle's place was worked out after the drag, as the point is no longer where the line
    // was pressed.
    panel.graph.mouseDoubleClick (editorMouse (panel.graph, handle, handle, false, 2));
    EXPECT_EQ (pointsOf (panel.current), (std::vector<std::pair<int, int>> { { 1, 1 }, { 127, 127 } }));
    EXPECT_EQ (rig.engine->velmine, "1:1,127:127");
}

TEST (VelocityCurvePanel, KeysMoveTheSelectedPointAndKeepTheEnds)
{
    CurveRig rig;
    rig.setResponse (0, false); // "Muito leve"
    auto& panel = rig.open();
    auto& graph = panel.graph;

    // No selection: keys pass on.
    EXPECT_FALSE (graph.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));

    // An end point: Delete is consumed and changes nothing; left and right keep its input; up moves it.
    panel.selectedPoint = 0;
    // The selection was set as a plain field, so the buttons do not know about it until refresh
    // runs.
    panel.refresh();
    EXPECT_FALSE (panel.removePointButton.isEnabled());
    const auto before = pointsOf (panel.current);
    EXPECT_TRUE (graph.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (graph.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (pointsOf (panel.current), before);
    // With Shift the step is 8, which takes the output from 14 to 22. The input stays at 1.
    EXPECT_TRUE (graph.keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (pointsOf (panel.current)[0], (std::pair<int, int> { 1, 22 }));

    // An inner point moves sideways within its neighbours.
    panel.selectedPoint = 1; // (8, 37)
    // The neighbour on the left has input 1, so the point stops at 2 however often the key is
    // pressed. Two points never share an input, and the output of 37 is kept.
    for (int i = 0; i < 4; ++i)
        graph.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0));
    EXPECT_EQ (pointsOf (panel.current)[1], (std::pair<int, int> { 2, 37 }));
    EXPECT_TRUE (graph.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    // The curve began with six points. Backspace removes an inner point, while Delete on the end
    // point above removed nothing.
    EXPECT_EQ (panel.current.count, 5);

    // Escape closes through the hook; other keys pass.
    EXPECT_TRUE (panel.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (panel.keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ (rig.closes, 1);
}

TEST (VelocityCurvePanel, AnOutsideChangeIsReadWithinOneTick)
{
    CurveRig rig;
    rig.setResponse (2, false);
    auto& panel = rig.open();
    // Leaves a snapshot to undo, so that the outside change below has something to discard.
    panel.chooseTile (1);
    ASSERT_TRUE (panel.undoButton.isEnabled());

    // The settings page's box chooses "Pesada".
    *rig.engine->velcurve = 3;
    panel.timerCallback();
    EXPECT_EQ (panel.selectedTile, 3);
    // The snapshot is dropped because undoing now would overwrite a choice that was made
    // elsewhere.
    EXPECT_FALSE (panel.undoButton.isEnabled());

    // A restored state puts a drawn curve with other points.
    rig.engine->setVelCustomCurve (curveOf ({ { 1, 1 }, { 30, 100 }, { 127, 127 } }));
    *rig.engine->velcustomon = true;
    panel.timerCallback();
    EXPECT_EQ (panel.selectedTile, 10);
    EXPECT_EQ (pointsOf (panel.current), (std::vector<std::pair<int, int>> { { 1, 1 }, { 30, 100 }, { 127, 127 } }));

    // Its own write is no outside change: the snapshot stays.
    panel.chooseTile (5);
    panel.timerCallback();
    EXPECT_TRUE (panel.undoButton.isEnabled());
}

TEST (VelocityCurvePanel, TouchesAreCapturedWhileOpen)
{
    CurveRig rig;
    rig.setResponse (3, false);
    // The low eight bits hold the velocity and the bits above them a running number. Here touch 7
    // has velocity 100, stored as 7 * 256 + 100 = 1892.
    rig.engine->lastNoteOnVelocity.store ((7u << 8) | 100u); // a touch played before the panel opened
    {
        auto& panel = rig.open();
        EXPECT_TRUE (rig.engine->velocityPanelOpen.load());
        panel.timerCallback();
        // The number present at opening is taken as already seen, so an old touch is not shown as
        // a new one.
        EXPECT_EQ (panel.touchCount, 0);
        EXPECT_EQ (panel.statusText(), "Toque uma tecla para ver onde o seu toque cai.");

        // Ten touches arrive, numbered 8 to 17, and eight are kept. Nine have velocity 60, so it
        // is the changed number, not the velocity, that marks a new touch.
        for (juce::uint32 hit = 8; hit < 18; ++hit)
        {
            rig.engine->lastNoteOnVelocity.store ((hit << 8) | (hit == 17 ? 90u : 60u));
            // One tick follows each store because the engine holds just the latest touch. Without
            // it the earlier ones would be overwritten unseen.
            panel.timerCallback();
        }

        EXPECT_EQ (panel.touchCount, 8);
        // The newest touch is kept at index 0, so the final velocity of 90 is found there.
        EXPECT_EQ (panel.touches[0].velocity, 90);
        const int heard = belvarion::velocity::builtInResponse (3, 90);
        EXPECT_EQ (panel.statusText(), utf8 ("Seu último toque: 90  →  o instrumento recebeu ") + juce::String (heard));

        // A selected point takes over the status line.
        panel.selectedPoint = 3;
        EXPECT_EQ (panel.statusText(), utf8 ("Ponto 4 de 6:  toque 56  →  som ") + juce::String (belvarion::velocity::builtInResponse (3, 56)));
    }
    // Destroying the panel clears the engine's flag. The inner block has ended by now, so no
    // reference to the panel is left in scope.
    rig.panel.reset();
    EXPECT_FALSE (rig.engine->velocityPanelOpen.load());
}

TEST (VelocityCurvePanel, LayoutCompactAndFull)
{
    struct Case { int w, h; bool compact; bool side; };
    // Compact and side by side are separate decisions. 650 x 600 is compact with the tiles below
    // the graph, while 980 x 480 is compact because it is low and still has room for them beside
    // it.
    const Case cases[] = { { 650, 600, true, false }, { 1000, 700, false, true }, { 980, 480, true, true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + "x" + juce::String (c.h));
        CurveRig rig;
        auto& panel = rig.open (c.w, c.h);
        EXPECT_EQ (panel.compact, c.compact);
        EXPECT_EQ (panel.doneButton.isVisible(), ! c.compact);
        EXPECT_EQ (panel.footerArea.isEmpty(), c.compact);
        EXPECT_EQ (panel.headingArea.isEmpty(), c.compact);
        // Tiles that start above the graph's bottom edge must be beside it, and otherwise they are
        // stacked below.
        EXPECT_EQ (panel.tileCard.getY() < panel.graphCard.getBottom(), c.side);
        EXPECT_TRUE (panel.getLocalBounds().contains (panel.tileCard));
        EXPECT_FALSE (panel.graph.getBounds().isEmpty());

        // Tiles fit in their card without overlapping; "Minha curva" reaches the card's inner right edge.
        for (int i = 0; i < VelocityCurvePanel::tileCount; ++i)
        {
            EXPECT_TRUE (panel.tileCard.contains (panel.tileButtons[i]->getBounds())) << i;

            // Starting at i + 1 compares each pair once and never a tile with itself.
            for (int k = i + 1; k < VelocityCurvePanel::tileCount; ++k)
                EXPECT_FALSE (panel.tileButtons[i]->getBounds().intersects (panel.tileButtons[k]->getBounds())) << i << " " << k;
        }

        // The undo button ends at the card's inner right edge, so it serves as the reference for
        // the last tile.
        EXPECT_EQ (panel.tileButtons[10]->getRight(), panel.undoButton.getRight());
        EXPECT_GE (panel.tileButtons[0]->getHeight(), 40);
    }
}

TEST (VelocityCurvePanel, FindInLooksDepthFirst)
{
    CurveRig rig;
    juce::Component outer, middle;
    auto& panel = rig.open();
    outer.addAndMakeVisible (middle);
    // The panel exists but has no parent yet, so a search from outer must come back empty.
    EXPECT_EQ (VelocityCurvePanel::findIn (outer), nullptr);
    middle.addAndMakeVisible (panel);
    EXPECT_EQ (VelocityCurvePanel::findIn (outer), &panel);
    // The component the search starts from counts as a match too.
    EXPECT_EQ (VelocityCurvePanel::findIn (panel), &panel);
    // The rig owns the panel and middle is a local, so the panel is detached before middle is
    // destroyed.
    middle.removeChildComponent (&panel);
}

// The pad pedal on fake hooks, without a screen: its two layouts, the keyboard's hit order, the knob texts, the keys
// and the footswitch starting, changing and stopping the pad, the missing-content path, the knob gestures, the
// 1.4 s value display and the refresh from the owner's snapshot.

#include "ui/pedals/SolmeaPadPedal.h"
#include "tests/ui/pedals/PedalTestSupport.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <vector>

using belvarion::test::utf8;
using namespace belvarion::test::pedals;

namespace
{
    /** A pedal on a fake pad: the snapshot comes from `engine`, every hook records what it is told. */
    struct PadPedalRig
    {
        // The hooks capture this, so a rig must stay where it was built and not be copied or
        // moved. Time comes from the hand-driven clock, which moves only when a test changes it.
        explicit PadPedalRig (int w = 300, int h = 500)
        {
            pedal.setSize (w, h);
            pedal.clock = clock.source();
            // Returns a copy of engine, so a change to engine reaches the pedal only at the next
            // timerCallback, which the tests call themselves.
            pedal.getState = [this] { return engine; };
            pedal.onKeyChanged = [this] (int k) { keys.push_back (k); };
            pedal.onKnobChanged = [this] (int k, float v) { knobs.push_back ({ k, v }); };
            pedal.onNotInstalled = [this] { ++notInstalled; };
            pedal.onMoved = [this] (juce::Rectangle<int> b) { moves.push_back (b); };
        }

        // The layout is worked out on each call, so the point is right for whatever size the pedal
        // has at that moment.
        juce::Point<float> keyCentre (int key) const { return pedal.computeLayout().keys[(size_t) key].getCentre(); }
        juce::Point<float> footswitch() const { return pedal.computeLayout().footswitch.getCentre(); }

        SolmeaPadPedal pedal;
        SolmeaPadPedal::State engine;
        // Tied to the pedal by reference, so the pedal has to be declared before it.
        Hand<SolmeaPadPedal> hand { pedal };
        HandClock clock;
        std::vector<int> keys;
        std::vector<std::pair<int, float>> knobs;
        int notInstalled = 0;
        std::vector<juce::Rectangle<int>> moves;
    };
}

// Checks the two forms against exact rectangles, then a size too small for either to fit
// completely.
TEST (PadPedal, NormalAndWideLayouts)
{
    {
        PadPedalRig rig (300, 500); // body 286 × 482
        const auto l = rig.pedal.computeLayout();
        EXPECT_FALSE (l.wide);
        // In the normal form the scale is the body's width, and other sizes are shares of it: a
        // knob is 0.188 × 286 = 53.77 wide and the footswitch 0.258 × 286 = 73.788.
        EXPECT_FLOAT_EQ (l.scale, 286.0f);
        expectRectNear (l.statusStrip, 49.76f, 16.87f, 194.48f, 8.008f, "status strip");
        expectRectNear (l.display, 24.02f, 34.03f, 245.96f, 68.64f, "display");
        expectRectNear (l.keysArea, 24.02f, 115.54f, 245.96f, 80.08f, "keys");
        expectRectNear (l.keys[0], 24.02f, 115.54f, 35.1371f, 80.08f, "C");
        // Seven white keys share the width: 245.96 / 7 = 35.137. A black key is 0.62 of that wide,
        // 21.785, and centred on the line between two white ones, so C# begins at 24.02 + 35.137 -
        // 10.893 = 48.265.
        expectRectNear (l.keys[1], 48.2646f, 115.54f, 21.785f, 48.048f, "C#");
        expectRectNear (l.keys[10], 223.9509f, 115.54f, 21.785f, 48.048f, "A#");
        expectRectNear (l.keys[11], 234.8429f, 115.54f, 35.1371f, 80.08f, "B");
        expectRectNear (l.knobs[0], 58.625f, 209.92f, 53.77f, 53.77f, "VOLUME");
        expectRectNear (l.knobs[1], 181.605f, 209.92f, 53.77f, 53.77f, "CUTOFF");
        expectRectNear (l.knobLabels[1], 147.0f, 264.69f, 122.98f, 15.73f, "CUTOFF label");
        expectRectNear (l.footswitch, 110.106f, 334.129f, 73.788f, 73.788f, "footswitch");
        expectRectNear (l.led, 139.6212f, 306.0896f, 14.7576f, 14.7576f, "LED");
        expectRectNear (l.brand, 24.02f, 448.82f, 245.96f, 17.16f, "brand");
    }
    {
        PadPedalRig rig (800, 300);
        const auto l = rig.pedal.computeLayout();
        EXPECT_TRUE (l.wide);
        // Here the scale no longer follows the width: 352.5 is 1.25 × 282, the height of 300 less
        // the 18 that the body also gives up in the normal form.
        EXPECT_FLOAT_EQ (l.scale, 352.5f);
        expectRectNear (l.statusStrip, 82.6f, 16.69f, 628.8f, 12.69f, "status strip");
        expectRectNear (l.display, 26.56f, 40.66f, 340.805f, 111.39f, "display");
        expectRectNear (l.keysArea, 26.56f, 165.586f, 340.805f, 76.3261f, "keys");
        // The brand strip starts exactly where the keys end: 165.586 + 76.326 = 241.912.
        expectRectNear (l.brand, 26.56f, 241.9121f, 340.805f, 21.5279f, "brand");
        EXPECT_NEAR (l.keys[2].getWidth(), 340.8048f / 7.0f, 1.0e-3f);
        expectRectNear (l.knobs[0], 437.1142f, 40.66f, 94.379f, 94.379f, "VOLUME");
        EXPECT_NEAR (l.knobLabels[0].getHeight(), 19.3875f, 1.0e-3f);
        expectRectNear (l.footswitch, 551.9488f, 187.5166f, 53.467f, 53.467f, "footswitch");
    }
    {
        // Too short for everything: the blocks at the bottom come out empty, nothing reaches outside the body.
        PadPedalRig rig (300, 200);
        const auto l = rig.pedal.computeLayout();
        EXPECT_FALSE (l.wide);
        EXPECT_EQ (l.knobs[0].getHeight(), 0.0f);
        EXPECT_TRUE (l.footswitch.isEmpty());

        // An empty rectangle may lie anywhere, so only blocks that still have an area must be
        // inside the body.
        for (auto r : { l.display, l.keysArea, l.brand })
            EXPECT_TRUE (r.isEmpty() || l.body.contains (r)) << r.toString();

        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        // Nothing is compared here; the call makes sure that painting copes with blocks of no
        // size.
        rig.pedal.paint (g);
    }
}

// partAt numbers what it finds: 0 is outside the body, 1 the body, 2 the display, 3 and 4 the
// knobs, 5 to 16 the keys from C to B, and 17 the footswitch. Overlaps are settled by the order of
// the tests, black keys first.
TEST (PadPedal, BlackKeysWinOverWhiteKeys)
{
    for (auto size : { juce::Point<int> (300, 500), juce::Point<int> (800, 300) })
    {
        PadPedalRig rig (size.x, size.y);
        auto& p = rig.pedal;
        const auto l = p.computeLayout();
        SCOPED_TRACE (size.toString());

        // Each centre belongs to its own key even where black keys crowd a white one. In the
        // normal form D's centre is at x = 76.7, between the end of C# at 70.0 and the start of D#
        // at 83.4.
        for (int key = 0; key < 12; ++key)
            EXPECT_EQ (p.partAt (l, l.keys[(size_t) key].getCentre()), 5 + key) << key;

        // C# near its bottom edge is C#; just below it, the white key C.
        const auto cSharp = l.keys[1];
        // C# straddles the line between C and D, so 3 to the left of its centre lies over C. Half
        // a pixel above its lower edge is still C# (5 + 1 = 6), and half a pixel below is C (5).
        EXPECT_EQ (p.partAt (l, { cSharp.getCentreX() - 3.0f, cSharp.getBottom() - 0.5f }), 6);
        EXPECT_EQ (p.partAt (l, { cSharp.getCentreX() - 3.0f, cSharp.getBottom() + 0.5f }), 5);
        EXPECT_EQ (p.partAt (l, { l.keys[10].getRight() - 0.5f, l.keys[10].getY() + 1.0f }), 15); // A# over A and B

        for (int k = 0; k < 2; ++k)
        {
            const auto knob = l.knobs[(size_t) k];
            // The touch area reaches past the drawn knob and has square corners: a point 0.1 of
            // the width out both ways still hits, while 0.14 to the side misses. At a width of
            // 53.77 that is about 5.4 against 7.5 pixels.
            EXPECT_EQ (p.partAt (l, { knob.getX() - 0.1f * knob.getWidth(), knob.getBottom() + 0.1f * knob.getWidth() }), 3 + k);
            EXPECT_NE (p.partAt (l, { knob.getX() - 0.14f * knob.getWidth(), knob.getCentreY() }), 3 + k);
        }

        const auto fs = l.footswitch;
        // The footswitch has a margin too: 0.13 of its width below the edge, 9.6 pixels in the
        // normal form, still counts, but at 0.17, 12.5 pixels, the touch falls through to the
        // body.
        EXPECT_EQ (p.partAt (l, { fs.getCentreX(), fs.getBottom() + 0.13f * fs.getWidth() }), 17);
        EXPECT_EQ (p.partAt (l, { fs.getCentreX(), fs.getBottom() + 0.17f * fs.getWidth() }), 1);
        EXPECT_EQ (p.partAt (l, l.display.getCentre()), 2);
        EXPECT_EQ (p.partAt (l, l.brand.getCentre()), 1);
        EXPECT_EQ (p.partAt (l, { 1.0f, 1.0f }), 0);
        // Outside the body hitTest says no, so JUCE passes the click to whatever lies behind the
        // pedal's corner.
        EXPECT_FALSE (p.hitTest (size.x - 5, size.y - 5));
    }
}

TEST (PadPedal, KnobTexts)
{
    struct Case { int knob; float value; const char* text; };
    const Case cases[] = {
        { 0, 0.6f, "90 %" }, { 0, 1.0f, "150 %" }, { 0, 0.0f, "0 %" }, { 0, 0.5f, "75 %" },
        { 1, 0.0f, "120 Hz" }, { 1, 0.5f, "1,5 kHz" }, { 1, 0.999f, "aberto" }, { 1, 1.0f, "aberto" },
        { 1, 0.25f, "427 Hz" }, { 1, 0.9f, "11,6 kHz" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SolmeaPadPedal::knobText (c.knob, c.value), utf8 (c.text)) << c.knob << " at " << c.value;

    EXPECT_STREQ (SolmeaPadPedal::keyName (1), "C#");
    EXPECT_STREQ (SolmeaPadPedal::keyName (11), "B");
    // An index outside 0 to 11 gives an empty string and not a null pointer, so callers can print
    // the result unchecked.
    EXPECT_STREQ (SolmeaPadPedal::keyName (12), "");
    EXPECT_STREQ (SolmeaPadPedal::keyName (-1), "");
}

TEST (PadPedal, KeysStartChangeAndStopThePad)
{
    PadPedalRig rig;
    rig.engine.footswitchKey = 4;
    // The timer is driven by hand; this call loads the snapshot, including the footswitch key,
    // before the first touch.
    rig.pedal.timerCallback();

    rig.hand.click (rig.keyCentre (7));  // silent: G sounds
    rig.hand.click (rig.keyCentre (1));  // straight to C#, no stop between
    rig.hand.click (rig.keyCentre (1));  // the sounding key stops it
    // Going from G to C# sends only the new key, with no -1 in between that would interrupt the
    // sound. The fake engine does not follow these calls, so the key shown comes from the pedal's
    // own copy of the state.
    EXPECT_EQ (rig.keys, std::vector<int> ({ 7, 1, -1 }));
    EXPECT_EQ (rig.pedal.getShownState().key, -1);
    EXPECT_EQ (rig.pedal.getShownState().footswitchKey, 4); // keys never move the footswitch key
    EXPECT_EQ (rig.notInstalled, 0);

    // The key changes on the press, at once.
    rig.hand.press (rig.keyCentre (9));
    EXPECT_EQ (rig.pedal.getShownState().key, 9);
    rig.hand.releaseBy();
}

// Unlike a key, the footswitch acts on the release, and only if press and release both fall on it.
// That lets the user slide off to call it back.
TEST (PadPedal, FootswitchStartsAndStopsOnPressAndReleaseOnIt)
{
    PadPedalRig rig;
    rig.engine.footswitchKey = 2; // D
    rig.pedal.timerCallback();

    rig.hand.press (rig.footswitch());
    EXPECT_TRUE (rig.keys.empty()); // drawn pressed, nothing yet
    EXPECT_EQ (rig.pedal.getPressedPart(), 17);
    rig.hand.releaseBy();
    EXPECT_EQ (rig.keys, std::vector<int> ({ 2 }));
    // The first click made the pedal show key 2, so this one finds a sounding pad and sends -1.
    rig.hand.click (rig.footswitch());
    EXPECT_EQ (rig.keys, std::vector<int> ({ 2, -1 }));

    // Pressed on the footswitch, released elsewhere: nothing.
    rig.hand.press (rig.footswitch());
    rig.hand.releaseAt (rig.pedal.computeLayout().display.getCentre());
    // Pressed elsewhere, released on it: nothing either.
    rig.hand.press (rig.pedal.computeLayout().brand.getCentre());
    rig.hand.releaseAt (rig.footswitch());
    EXPECT_EQ (rig.keys, std::vector<int> ({ 2, -1 }));

    // While a key sounds, the footswitch stops it.
    rig.hand.click (rig.keyCentre (11));
    // What sounds is B (11), not the footswitch's own key. It is stopped all the same, and key 2
    // is not started in its place.
    rig.hand.click (rig.footswitch());
    EXPECT_EQ (rig.keys, std::vector<int> ({ 2, -1, 11, -1 }));
}

// While content is missing, keys, footswitch and display call onNotInstalled and change nothing
// else, so the key in the snapshot stays 5 even after a click on that very key.
TEST (PadPedal, WithoutPadContentEveryTouchAsksForIt)
{
    PadPedalRig rig;
    rig.engine.installed = false;
    rig.engine.key = 5;
    rig.pedal.timerCallback();

    rig.hand.click (rig.keyCentre (3));
    rig.hand.click (rig.keyCentre (5));
    rig.hand.click (rig.pedal.computeLayout().display.getCentre());
    rig.hand.click (rig.footswitch());
    rig.hand.click (rig.pedal.computeLayout().brand.getCentre()); // the body does not ask
    // One request each for key 3, key 5, the display and the footswitch; the click on the brand
    // adds none.
    EXPECT_EQ (rig.notInstalled, 4);
    EXPECT_TRUE (rig.keys.empty());
    EXPECT_EQ (rig.pedal.getShownState().key, 5);

    // The display asks only while no content is installed.
    rig.engine.installed = true;
    rig.pedal.timerCallback();
    rig.hand.click (rig.pedal.computeLayout().display.getCentre());
    EXPECT_EQ (rig.notInstalled, 4);
}

// Dragging up raises a value and down lowers it. The travel for the full range is 0.9 × the body's
// width of 286 = 257.4.
TEST (PadPedal, KnobGestures)
{
    // Normal 300 × 500: the sensitivity is 257.4 pixels; no centre snap on this pedal.
    struct Drag { int knob; float start; float dy; bool shift; float expected; };
    // The first drag gives 0.6 - 0.095 = 0.505, which a snap to the centre would turn into 0.5.
    // With Shift a drag counts a quarter: 0.2 + 0.4 / 4 = 0.3. The last two run a full range past
    // the ends and stop at 1 and 0.
    const Drag drags[] = {
        { 0, 0.6f, 0.095f * 257.4f, false, 0.505f },
        { 1, 0.2f, -0.4f * 257.4f, true, 0.3f },
        { 0, 0.9f, -257.4f, false, 1.0f },
        { 1, 0.1f, 257.4f, false, 0.0f },
    };

    for (const auto& d : drags)
    {
        PadPedalRig rig;
        // Both knobs start from the same value, so a row can name either one without a field of
        // its own for the other.
        rig.engine.volume = rig.engine.cutoff = d.start;
        rig.pedal.timerCallback();
        const auto at = rig.pedal.computeLayout().knobs[(size_t) d.knob].getCentre();
        rig.hand.press (at);
        EXPECT_EQ (rig.pedal.getShownKnob(), d.knob);
        rig.hand.dragBy ({ 0.0f, d.dy }, d.shift);
        rig.hand.releaseBy ({ 0.0f, d.dy });
        // Neither the press nor a release at the same offset reports a value, so a single drag
        // step gives a single call.
        ASSERT_EQ (rig.knobs.size(), 1u);
        EXPECT_EQ (rig.knobs[0].first, d.knob);
        EXPECT_NEAR (rig.knobs[0].second, d.expected, 1.0e-4f);
        EXPECT_TRUE (rig.moves.empty());
    }

    PadPedalRig rig;
    rig.engine.volume = 0.2f;
    rig.engine.cutoff = 0.3f;
    rig.pedal.timerCallback();
    const auto l = rig.pedal.computeLayout();

    // A double click restores the default: 0.6 for the volume, which reads 90 %, and a fully open
    // cutoff.
    rig.hand.doubleClick (l.knobs[0].getCentre());
    rig.hand.doubleClick (l.knobs[1].getCentre());
    EXPECT_FLOAT_EQ (rig.pedal.getShownState().volume, 0.6f);
    EXPECT_FLOAT_EQ (rig.pedal.getShownState().cutoff, 1.0f);

    // The double clicks were reported as well, so the list is emptied to leave only what the wheel
    // does.
    rig.knobs.clear();
    rig.hand.wheel (l.keysArea.getCentre(), 1.0f);
    rig.hand.wheel (l.display.getCentre(), 1.0f);
    rig.hand.wheel (l.footswitch.getCentre(), -1.0f);
    EXPECT_TRUE (rig.knobs.empty());

    // One wheel unit is worth 0.12. The steps build on each other, so the third starts from the
    // 0.48 that the first one left.
    rig.hand.wheel (l.knobs[0].getCentre(), -1.0f);             // 0.6 − 0.12
    rig.hand.wheel (l.knobs[1].getCentre(), 0.0f, -0.5f);       // horizontal: 1.0 − 0.06
    rig.hand.wheel (l.knobs[0].getCentre(), -1.0f, 0.0f, true); // reversed: 0.48 + 0.12
    ASSERT_EQ (rig.knobs.size(), 3u);
    EXPECT_NEAR (rig.knobs[0].second, 0.48f, 1.0e-5f);
    EXPECT_NEAR (rig.knobs[1].second, 0.94f, 1.0e-5f);
    EXPECT_NEAR (rig.knobs[2].second, 0.6f, 1.0e-5f);
    EXPECT_EQ (rig.knobs[1].first, 1);
}

// Checks when the pedal reads its owner's state, and for how long a changed value stays on the
// display.
TEST (PadPedal, RefreshAndTheValueDisplay)
{
    PadPedalRig rig;
    int polls = 0;
    // Replaces the rig's hook with one that counts, so a skipped read can be told from a read that
    // changed nothing.
    rig.pedal.getState = [&] { ++polls; return rig.engine; };

    rig.engine.key = 3;
    rig.engine.volume = 0.4f;
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownState().key, 3);
    EXPECT_FLOAT_EQ (rig.pedal.getShownState().volume, 0.4f);

    // No snapshot while a part is held, and the value stays on the display meanwhile.
    const auto volume = rig.pedal.computeLayout().knobs[0].getCentre();
    rig.hand.press (volume);
    rig.hand.dragBy ({ 0.0f, -25.74f }); // +0.1
    // More than twice the 1.4 s display time passes while the knob is held. The timer must neither
    // read the snapshot, which still says 0.4 and would undo the drag, nor take the value off the
    // display.
    rig.clock.now += 3000;
    rig.pedal.timerCallback();
    EXPECT_EQ (polls, 1);
    EXPECT_NEAR (rig.pedal.getShownState().volume, 0.5f, 1.0e-4f);
    EXPECT_EQ (rig.pedal.getShownKnob(), 0);
    rig.hand.releaseBy ({ 0.0f, -25.74f });

    // The fake engine takes over the dragged value by hand, or the next snapshot would put the
    // volume back to 0.4.
    rig.engine.volume = 0.5f; // the engine followed
    rig.engine.cutoff = 0.25f;
    rig.pedal.timerCallback();
    EXPECT_EQ (polls, 2);
    EXPECT_FLOAT_EQ (rig.pedal.getShownState().cutoff, 0.25f);
    // The 1.4 s count from the last change and not from the release. The clock moved 3 s after the
    // drag step, so the value goes at the first tick after the hand lets go.
    EXPECT_EQ (rig.pedal.getShownKnob(), -1); // the drag ended 3 s ago

    rig.hand.doubleClick (rig.pedal.computeLayout().knobs[1].getCentre());
    // At 1399 ms the value is still shown, and at exactly 1400 ms it is gone, though only once a
    // timer tick looks at the clock.
    rig.clock.now += 1399;
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownKnob(), 1);
    rig.clock.now += 1;
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownKnob(), -1);

    // Each field of the snapshot counts.
    rig.engine.footswitchKey = 9;
    rig.pedal.timerCallback();
    EXPECT_EQ (rig.pedal.getShownState().footswitchKey, 9);
    rig.engine.installed = false;
    rig.pedal.timerCallback();
    EXPECT_FALSE (rig.pedal.getShownState().installed);
}

// The pedal moves with the hand but reports only once, on release, with its final bounds. Its
// position is held inside the parent, or inside dragLimit when the owner sets one.
TEST (PadPedal, DraggingTheBodyReportsWhere)
{
    juce::Component overlay;
    overlay.setSize (900, 700);
    PadPedalRig rig;
    overlay.addAndMakeVisible (rig.pedal);
    rig.pedal.setBounds (500, 100, 300, 500);
    const auto body = rig.pedal.computeLayout().brand.getCentre();

    rig.hand.press (body);
    rig.hand.dragBy ({ -120.0f, 60.0f });
    // Offsets count from the press and do not add up. The target (500 + 300, 100 + 300) = (800,
    // 400) is held at (900 - 300, 700 - 500) = (600, 200), so the whole pedal stays inside the
    // overlay.
    rig.hand.dragBy ({ 300.0f, 300.0f });
    rig.hand.releaseBy ({ 300.0f, 300.0f });
    EXPECT_EQ (rig.moves, std::vector<juce::Rectangle<int>> ({ { 600, 200, 300, 500 } }));

    // A key press or a footswitch drag never moves the pedal.
    rig.hand.press (rig.keyCentre (0));
    rig.hand.dragBy ({ -50.0f, -50.0f });
    rig.hand.releaseBy ({ -50.0f, -50.0f });
    rig.hand.press (rig.footswitch());
    rig.hand.dragBy ({ -50.0f, -50.0f });
    rig.hand.releaseBy ({ -50.0f, -50.0f });
    EXPECT_EQ (rig.pedal.getPosition(), juce::Point<int> (600, 200));
    EXPECT_EQ (rig.moves.size(), 1u);
    // Only the key press sounded something. The footswitch was released 50 pixels away in both
    // directions, beyond its margin, so it sent nothing.
    EXPECT_EQ (rig.keys, std::vector<int> ({ 0 }));

    // Confined by its owner, the body stops at the limit's edges.
    rig.pedal.dragLimit = { 50, 40, 700, 560 };
    rig.hand.press (body);
    rig.hand.dragBy ({ 400.0f, 400.0f });
    rig.hand.releaseBy ({ 400.0f, 400.0f });
    EXPECT_EQ (rig.moves.back(), juce::Rectangle<int> (450, 100, 300, 500));
    rig.hand.press (body);
    rig.hand.dragBy ({ -900.0f, -900.0f });
    rig.hand.releaseBy ({ -900.0f, -900.0f });
    EXPECT_EQ (rig.moves.back(), juce::Rectangle<int> (50, 40, 300, 500));
    // A JUCE component does not own its children, and the pedal belongs to the rig, so it is
    // detached before either of the two is destroyed.
    overlay.removeChildComponent (&rig.pedal);
}

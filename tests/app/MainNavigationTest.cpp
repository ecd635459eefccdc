// The window-free rules of the main window's navigation: the About card's scale and margins, the load gate's
// report over the slots' engines, the continuous pad's key labels, the key table of a live set, the stage
// notice's area, the channels' effect-slot numbering, and which controls the keys may go to (what the player sees
// of a window laid out, and Tab among them).

#include "app/MainNavigation.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <set>

using namespace belvarion::mainnav;
using belvarion::test::utf8;

// The card keeps its natural size when it fits and is only ever scaled down. A scaled card is
// placed in its own coordinates, so a test has to multiply topLeft by the scale to get back to
// window pixels.
TEST (MainNavigation, TheAboutCardShrinksToItsAreaAndIsCentredWithMargins)
{
    // Room enough: unscaled and centred.
    auto p = placeAboutPanel ({ 0, 100, 1280, 600 }, { 0, 0, 1280, 720 }, 428, 512);
    // With margins of 4 a side the area offers 1272 × 592, more than 428 × 512, so the scale stops
    // at 1 instead of growing. The exact comparison holds because 1 is the cap, not a computed
    // ratio.
    EXPECT_EQ (p.scale, 1.0f);
    EXPECT_FALSE (p.transformed);
    EXPECT_EQ (p.topLeft, juce::Point<int> ((1280 - 428) / 2, 100 + (600 - 512) / 2));

    // 300 × 200: min(292 / 428, 192 / 512) = 0.375; the card's top 4 below the area's (its margin), in the
    // card's own coordinates.
    p = placeAboutPanel ({ 0, 50, 300, 200 }, { 0, 0, 1280, 720 }, 428, 512);
    EXPECT_FLOAT_EQ (p.scale, 0.375f);
    EXPECT_TRUE (p.transformed);
    // The area starts at 50 and the margin adds 4, so the card's top is 54 in the window and 54 /
    // 0.375 = 144 in the card's own coordinates.
    EXPECT_EQ (p.topLeft.y, juce::roundToInt ((50 + 4) / 0.375f));
    // Scaling back gives the left edge in window pixels. The upper bound below allows one pixel
    // more than the margin, because topLeft holds whole numbers and is rounded before it is
    // scaled.
    const float left = (float) p.topLeft.x * p.scale;
    EXPECT_GE (left, 2.0f);
    EXPECT_LE (left + 428.0f * p.scale, 300.0f - 2.0f + 1.0f);

    // No content area yet: the whole component; a tiny one keeps the margins of 2.
    p = placeAboutPanel ({}, { 0, 0, 428 + 8, 512 + 8 }, 428, 512);
    // The component is exactly the card plus 4 on each side: 436 - 8 = 428 and 520 - 8 = 512. Both
    // ratios are therefore 1, the last size at which the card is not scaled.
    EXPECT_EQ (p.scale, 1.0f);
    EXPECT_EQ (p.topLeft, juce::Point<int> (4, 4));

    // Taking 8 from a side of 5 would leave -3 and so a negative scale. The scale has to stay
    // above zero, since positions in the card's coordinates are divided by it.
    p = placeAboutPanel ({ 0, 0, 5, 5 }, {}, 428, 512);
    EXPECT_GT (p.scale, 0.0f);
    // The bound is 1.9 and not 2 because the integer position loses a fraction when it is
    // multiplied by the small scale.
    EXPECT_GE (p.topLeft.x * p.scale, 1.9f);
}

// Two answers come from one list in different ways: progress and detail follow the first engine,
// in slot order, that is still working, while stillLoading is true as soon as one engine in the
// list is loading.
TEST (MainNavigation, TheLoadReportNamesTheFirstEngineStillWorking)
{
    const auto reading = utf8 ("Lendo as bibliotecas de samples...");
    const auto loading = utf8 ("Carregando os timbres dos canais...");
    const auto ready = utf8 ("Preparando áudio e plugins...");

    struct Case
    {
        const char* what;
        // In each pair the first flag false means the libraries are still being read, and the
        // second flag true means a load is running. An engine at rest is { true, false }.
        std::vector<EngineLoadState> engines;
        bool stillLoading;
        float progress;
        juce::String detail;
    };

    // "first scanning" reports 0.5 with stillLoading false, because reading alone does not set
    // that flag. In "a load in slot 2" the third engine is still reading, yet the second comes
    // first and gives 0.88. When one engine does both, reading is the one reported.
    const Case cases[] = {
        { "no engine", {}, false, 1.0f, ready },
        { "all ready", { { true, false }, { true, false }, { true, false }, { true, false } }, false, 1.0f, ready },
        { "first scanning", { { false, false }, { true, false } }, false, 0.5f, reading },
        { "scan wins over a later load", { { false, false }, { true, true } }, true, 0.5f, reading },
        { "a load in slot 2", { { true, false }, { true, true }, { false, false } }, true, 0.88f, loading },
        { "scanning and loading", { { false, true } }, true, 0.5f, reading },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = loadReportFor (c.engines);
        EXPECT_EQ (r.stillLoading, c.stillLoading);
        // Exact float equality is meant here: the progress values are fixed steps (0.5, 0.88, 1),
        // not sums that could carry rounding.
        EXPECT_EQ (r.progress, c.progress);
        EXPECT_EQ (r.detail, c.detail);
    }
}

TEST (MainNavigation, PadKeyLabelsPreferConnectedKeyboardsAndMarkMoreKeysOnce)
{
    const juce::StringArray connected { "teclado-ligado" };
    // Kind 1 plays the tone whose index is arg, 0 to 11, and kind 2 is the stop, shown in its own
    // label. The source names the keyboard after "midi:", and that name is what is looked up in
    // the connected list.
    const auto key = [] (int note, const char* source, int kind, int arg) { return PadKeyMapping { note, source, kind, arg }; };

    // Middle C is C3; the first key on an absent keyboard gives way to a plugged one, with a "+".
    auto labels = padKeyLabelsFor ({ key (60, "midi:teclado-ausente", 1, 0), key (62, "midi:teclado-ligado", 1, 0) }, connected);
    // Note 60 comes first in the list but its keyboard is absent, so note 62 gives the name, D3.
    // The "+" still counts the absent key as a further one.
    EXPECT_EQ (labels.tones[0], "D3+");

    // Three keys: one trailing "+", never two.
    labels = padKeyLabelsFor ({ key (60, "midi:teclado-ligado", 1, 4), key (61, "midi:teclado-ligado", 1, 4),
                                key (62, "midi:teclado-ligado", 1, 4) },
                              connected);
    EXPECT_EQ (labels.tones[4], "C3+");

    // The stop; other actions and tones out of range are left out; a prefix before "midi:" is cut too.
    labels = padKeyLabelsFor ({ key (48, "usb/midi:teclado-ligado", 2, 0), key (50, "midi:teclado-ligado", 3, 0),
                                key (52, "midi:teclado-ligado", 1, 12), key (53, "midi:teclado-ligado", 1, 11) },
                              connected);
    // With 60 as C3 the octave is note / 12 - 2, so 48 gives C2 and 53 gives F2. No "+" appears,
    // as each label has a single key.
    EXPECT_EQ (labels.stop, "C2");
    EXPECT_EQ (labels.tones[11], "F2");

    // The empty labels prove that the dropped mappings went nowhere: kind 3 with argument 0 must
    // not name tone 0, and tone 12 must not wrap round to tone 0.
    for (int t = 0; t < 11; ++t)
        EXPECT_TRUE (labels.tones[(size_t) t].isEmpty()) << t;

    // Two absent keyboards: the first name, then "+".
    labels = padKeyLabelsFor ({ key (60, "midi:a", 1, 1), key (64, "midi:b", 1, 1) }, connected);
    EXPECT_EQ (labels.tones[1], "C3+");
}

// Each row is one key press in one state of the window. The order of the rules matters: a focused
// text field and learn mode are weighed before the scene and pad keys, so that typing or learning
// does not change the sound.
TEST (MainNavigation, TheKeyTableOfALiveSet)
{
    using A = KeyDecision::Action;
    const std::set<int> filled { 1, 3, 6 };   // scenes 2, 4 and 7

    struct Case
    {
        const char* what;
        juce::KeyPress key;
        int active;
        bool learn, mapOn, textFocus;
        // consumed and action are separate answers: a key can be swallowed and still do nothing,
        // as an arrow with no filled scene left in its direction. When consumed is false the key
        // is left for others to handle.
        bool consumed;
        A action;
        int scene;
    };

    const juce::KeyPress left (juce::KeyPress::leftKey), right (juce::KeyPress::rightKey),
        escape (juce::KeyPress::escapeKey), space (juce::KeyPress::spaceKey);

    // Scenes count from 0 here, while keys and row names count from 1. Arrows skip empty scenes:
    // left from 6 passes 5 and 4 and lands on 3. They do not wrap round, so right from 9 gives
    // none. Without an active scene both arrows go to the first filled one, 1. Escape means panic
    // only while neither mapping nor learn is on.
    const Case cases[] = {
        { "2 → filled scene 2", juce::KeyPress ('2'), -1, false, false, false, true, A::applyScene, 1 },
        { "1 → empty scene 1", juce::KeyPress ('1'), -1, false, false, false, true, A::warnEmptyScene, 0 },
        { "8 → empty scene 8", juce::KeyPress ('8'), -1, false, false, false, true, A::warnEmptyScene, 7 },
        { "9 has no scene", juce::KeyPress ('9'), -1, false, false, false, false, A::none, -1 },
        { "0 has no scene", juce::KeyPress ('0'), -1, false, false, false, false, A::none, -1 },
        { "typing in a text field", juce::KeyPress ('2'), -1, false, false, true, false, A::none, -1 },
        { "left from scene 7", left, 6, false, false, false, true, A::applyScene, 3 },
        { "left from scene 1", left, 0, false, false, false, true, A::none, -1 },
        { "left without a scene", left, -1, false, false, false, true, A::applyScene, 1 },
        { "left from scene 2: none below", left, 1, false, false, false, true, A::none, -1 },
        { "right from scene 2", right, 1, false, false, false, true, A::applyScene, 3 },
        { "right without a scene", right, -1, false, false, false, true, A::applyScene, 1 },
        { "right from scene 10", right, 9, false, false, false, true, A::none, -1 },
        { "escape: panic", escape, -1, false, false, false, true, A::panic, -1 },
        { "escape with mapping on", escape, -1, false, true, false, true, A::finishLearn, -1 },
        { "escape in learn", escape, -1, true, true, false, true, A::finishLearn, -1 },
        { "space in learn", space, -1, true, true, false, false, A::none, -1 },
        { "digit in learn", juce::KeyPress ('2'), -1, true, true, false, false, A::none, -1 },
        { "space: continuous pad", space, 3, false, false, false, true, A::togglePad, -1 },
        { "another key", juce::KeyPress ('a'), -1, false, false, false, false, A::none, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeyContext context;
        context.activeScene = c.active;
        context.midiLearnActive = c.learn;
        context.midiMapOn = c.mapOn;
        context.textEditorHasFocus = c.textFocus;
        // decideKey learns which scenes are filled only through this callback. It captures the set
        // by reference, which is fine as the set outlives every context made in the loop.
        context.sceneIsFilled = [&filled] (int s) { return filled.count (s) > 0; };

        const auto d = decideKey (c.key, context);
        EXPECT_EQ (d.consumed, c.consumed);
        EXPECT_EQ (d.action, c.action);
        EXPECT_EQ (d.scene, c.scene);
    }
}

// The scene's key is used only if three things hold together: a scene is active, it is filled, and
// its key is not -1. Otherwise the last key played is used, and key 0 when that is -1 too. The
// rows break one condition at a time.
TEST (MainNavigation, ThePadResumesOnTheScenesKeyElseItsLast)
{
    EXPECT_EQ (padResumeKey (2, true, 3, 7), 3);
    EXPECT_EQ (padResumeKey (2, false, 3, 7), 7);     // an empty scene has no key of its own
    EXPECT_EQ (padResumeKey (2, true, -1, 7), 7);     // a scene without a pad key
    EXPECT_EQ (padResumeKey (-1, true, 3, 7), 7);     // no active scene
    EXPECT_EQ (padResumeKey (-1, false, -1, -1), 0);  // never played: the first key
}

TEST (MainNavigation, StageNoticesSitBelowTheHeadersWithAScaleOfTheWindow)
{
    // The top is 64 + 112 plus a gap of 6, so 182, and the height is the rest of the window, 720 -
    // 182 = 538. Margins of 8 on both sides leave 1280 - 16 = 1264.
    EXPECT_EQ (stageNoticeArea ({ 0, 0, 1280, 720 }, 64, 112), juce::Rectangle<int> (8, 182, 1264, 538));
    // A window smaller than the headers gives an empty area, not a negative one: the top is held
    // at the window's bottom, 100, and the width 10 - 16 becomes 0.
    EXPECT_EQ (stageNoticeArea ({ 0, 0, 10, 100 }, 64, 112), juce::Rectangle<int> (8, 100, 0, 0));

    // The scale is the smaller of width / 1600 and height / 900, held between 0.44 and 1.4. 800 ×
    // 900 gives 0.5 from the width. 400 × 300 gives 0.25, raised to 0.44, and 4000 × 3000 gives
    // 2.5, lowered to 1.4.
    EXPECT_FLOAT_EQ (stageNoticeScale (1600, 900), 1.0f);
    EXPECT_FLOAT_EQ (stageNoticeScale (800, 900), 0.5f);
    EXPECT_FLOAT_EQ (stageNoticeScale (400, 300), 0.44f);
    EXPECT_FLOAT_EQ (stageNoticeScale (4000, 3000), 1.4f);
}

// Inserts 0 and 1 belong to the master, then come four slots for each of 14 channels: insert = 2 +
// channel * 4 + slot. Channel 13, slot 3 is the last one, 2 + 52 + 3 = 57.
TEST (MainNavigation, EffectSlotsOfAChannelNeverReachTheMasterOrPastTheLastInsert)
{
    struct Case
    {
        int channel, slot, insert;
    };

    // The range has to be checked on channel and slot, not on the result. Unchecked, (-1, 3) and
    // (0, -1) would both give 1, a master insert, and (0, 4) would give 6, the first slot of
    // channel 1. Both look like valid numbers.
    const Case cases[] = {
        { 0, 0, 2 }, { 0, 3, 5 }, { 13, 3, 57 }, { 1, 0, 6 },
        // Out of range: nothing, not a master insert (0, 1) or a neighbour's slot.
        { -1, 0, -1 }, { -1, 3, -1 }, { 0, -1, -1 }, { 0, -2, -1 }, { 0, 4, -1 }, { 14, 0, -1 }, { 13, 4, -1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (insertIndexFor (c.channel, c.slot), c.insert) << c.channel << "/" << c.slot;

    // The learn argument is 200 plus the insert index, so channel 0, slot 0 gives 200 + 2 and
    // channel 13, slot 3 gives 200 + 57.
    EXPECT_EQ (effectToggleLearnArgument (0, 0), 202);
    EXPECT_EQ (effectToggleLearnArgument (13, 3), 257);
    // An empty effect name leaves its surrounding spaces in place, hence three in a row. The label
    // counts channels from 1, so index 4 reads "Canal 5".
    EXPECT_EQ (effectToggleLearnLabel ({}, 0), "Liga/desliga   Canal 1");
    EXPECT_EQ (effectToggleLearnLabel ("Eco", 4), "Liga/desliga Eco  Canal 5");

    // The range is -1 to 13. The lower end is -1 and not 0, so that a negative selection does not
    // turn into channel 0.
    EXPECT_EQ (clampSelectedChannel (20), 13);
    EXPECT_EQ (clampSelectedChannel (-5), -1);
    EXPECT_EQ (clampSelectedChannel (7), 7);
}

// Several flags can be set at once, but one mark comes out. The pad, scenes and session pages win
// over the Nord flag, and that flag counts only while the desk's own flag is on.
TEST (MainNavigation, TheRailMarksOneWorkspaceItemForWhatFillsTheWorkspace)
{
    struct Case { const char* what; WorkspaceState state; RailMark mark; };
    // The flags are, in order, pad editor, scenes page, session page, Nord editor and desk. The
    // second and the last row differ only in the desk flag, which decides between stage and none.
    const Case cases[] = {
        { "the desk", { false, false, false, false, true }, RailMark::mesa },
        { "the Nord editor over the desk", { false, false, false, true, true }, RailMark::stage },
        { "the scenes page over the Nord editor", { false, true, false, true, false }, RailMark::scenes },
        { "the session page over the Nord editor", { false, false, true, true, false }, RailMark::session },
        { "the pad editor", { true, false, false, true, false }, RailMark::pad },
        // Mesa's own toggle is off (mapping, or no console docked): nothing of "TOCAR" is marked.
        { "no console", { false, false, false, false, false }, RailMark::none },
        { "a stale Nord flag without the desk", { false, false, false, true, false }, RailMark::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (railMarkFor (c.state), c.mark) << c.what;
}

// The answer has three forms: no value when the setting is blank, so the real chooser is used; a
// list of files; and an empty list, which stands for a cancelled choice.
TEST (MainNavigation, QaFileAnswersTakeAbsolutePathsAndNeverLeaveAChooserWaiting)
{
    // Paths are built from the temp directory so that they are absolute on the machine running the
    // test. The files are not created, so the answer cannot depend on their existence.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();
    const auto a = root + "/culto.solmeaset.xml";
    const auto b = root + "/baixo.wav";

    struct Case { juce::String value; bool answers; juce::StringArray files; };
    const Case cases[] = {
        { {}, false, {} },                                   // unset: the real chooser asks
        { "   ", false, {} },
        { a, true, { a } },
        { " " + a + " ; " + b + ";", true, { a, b } },          // order kept, spaces and empty parts dropped
        { "relativo.wav;" + b, true, { b } },                 // a relative path is never guessed at
        { "cancelar", true, {} },                              // set but no path: a cancelled choice
    };

    for (const auto& c : cases)
    {
        const auto answer = qaChosenFiles (c.value);
        // Only the presence of an answer is compared here. An empty list has a value, so
        // "cancelar" goes on to the comparison of files below, while a blank setting is done after
        // this line.
        ASSERT_EQ (answer.has_value(), c.answers) << c.value;

        if (! answer.has_value())
            continue;

        juce::StringArray got;

        for (const auto& f : *answer)
            got.add (f.getFullPathName());

        // Comparing the arrays as a whole checks the order of the files as well as their names.
        EXPECT_EQ (got, c.files) << c.value;
    }
}

TEST (MainNavigation, TheWindowsFocusTraverserNeverHandsTheKeysToATextFieldByDefault)
{
    // A page whose first focusable control, in the framework's order (top to bottom), is a text field.
    juce::Component page;
    page.setBounds (0, 0, 400, 300);
    juce::TextEditor field;
    juce::ListBox list;
    juce::TextEditor lowerField;
    field.setBounds (10, 10, 200, 24);
    list.setBounds (10, 60, 200, 100);
    lowerField.setBounds (10, 200, 200, 24);

    // The list's element type is spelled out because pointers to a TextEditor and to a ListBox
    // have no common type to deduce. Adding a child does not hand over ownership: the controls
    // remain locals of this test.
    for (auto* c : std::initializer_list<juce::Component*> { &field, &list, &lowerField })
        page.addAndMakeVisible (c);

    belvarion::mainnav::WindowFocusTraverser traverser;
    juce::KeyboardFocusTraverser framework;
    // This is the premise of the test: if the framework did not pick the text field here, the next
    // check would pass without proving anything about the window's own traverser.
    ASSERT_EQ (framework.getDefaultComponent (&page), &field) << "the framework's own choice";
    EXPECT_EQ (traverser.getDefaultComponent (&page), &list) << "the first control that is not a text field";

    list.setVisible (false);
    EXPECT_EQ (traverser.getDefaultComponent (&page), nullptr) << "text fields only: the window is asked next";

    // Tab still moves through every control, text fields included.
    list.setVisible (true);
    // The filter applies to the default choice only. From the field Tab goes down to the list and
    // from there to the lower field, so a player can still reach a text field on purpose.
    EXPECT_EQ (traverser.getNextComponent (&field), &list);
    EXPECT_EQ (traverser.getNextComponent (&list), &lowerField);
}

TEST (MainNavigation, TheKeysGoOnlyToWhatThePlayerSeesOfTheWindow)
{
    // A window laid out (not on the screen: judged by its layout): a header button, a workspace with two controls,
    // and whatever a case puts in front of them.
    struct Window
    {
        // In root coordinates undo covers x 10 to 90 and ombrast x 300 to 380, both y 60 to 90,
        // since the workspace starts at 50. The rectangles in the cases below are chosen against
        // these numbers.
        Window()
        {
            root.setBounds (0, 0, 400, 300);
            root.addAndMakeVisible (header);
            root.addAndMakeVisible (workspace);
            workspace.addAndMakeVisible (undo);
            workspace.addAndMakeVisible (ombrast);
            header.setBounds (10, 10, 80, 30);
            workspace.setBounds (0, 50, 400, 250);
            undo.setBounds (10, 10, 80, 30);
            ombrast.setBounds (300, 10, 80, 30);
        }

        juce::Component root, workspace;
        juce::TextButton header { "Cenas" }, undo { "Desfazer" }, ombrast { "Ombrast" };
    };

    struct Cover : juce::Component
    {
        // Being opaque and taking presses are set apart from each other, so the cases can show
        // that either one alone is enough to hide what lies behind. Nothing is drawn in the test,
        // so paint stays empty.
        explicit Cover (bool opaque) { setOpaque (opaque); }
        void paint (juce::Graphics&) override {}
    };

    struct Case
    {
        const char* what;
        // The second argument keeps the added components alive for the length of the case. A
        // parent does not own its children, and a component that is destroyed leaves its parent,
        // so a cover not kept would cover nothing.
        std::function<void (Window&, std::vector<std::unique_ptr<juce::Component>>&)> arrange;
        bool headerSeen, undoSeen, ombrastSeen;
    };

    const auto inFront = [] (juce::Component& parent, juce::Rectangle<int> r, bool opaque, bool takesPresses)
    {
        auto c = std::make_unique<Cover> (opaque);
        c->setInterceptsMouseClicks (takesPresses, takesPresses);
        c->setBounds (r);
        // A child added last stands in front of its siblings, which is what makes this a cover.
        // One case undoes it afterwards by bringing the workspace to the front.
        parent.addAndMakeVisible (*c);
        return c;
    };

    // A control counts as seen by what lies over its middle. The strip from y 60 to 80 leaves the
    // lower third of undo free, yet it holds the middle at y 75 and so hides it. The sheet uses
    // workspace coordinates: x 290 to 400 and y 0 to 60 enclose ombrast alone.
    const Case cases[] = {
        { "nothing over them", [] (Window&, auto&) {}, true, true, true },
        { "a page over the workspace, taking presses",
          [&] (Window& w, auto& keep) { keep.push_back (inFront (w.root, { 0, 50, 400, 250 }, false, true)); }, true, false, false },
        { "an opaque page that takes no press",
          [&] (Window& w, auto& keep) { keep.push_back (inFront (w.root, { 0, 50, 400, 250 }, true, false)); }, true, false, false },
        { "a notice that takes no press and paints no ground",
          [&] (Window& w, auto& keep) { keep.push_back (inFront (w.root, { 0, 50, 400, 250 }, false, false)); }, true, true, true },
        { "a page over one control's middle only",
          [&] (Window& w, auto& keep) { keep.push_back (inFront (w.root, { 0, 60, 200, 20 }, false, true)); }, true, false, true },
        { "a page behind the workspace",
          [&] (Window& w, auto& keep) { keep.push_back (inFront (w.root, { 0, 50, 400, 250 }, true, true)); w.workspace.toFront (false); },
          true, true, true },
        { "a sheet inside the workspace over one control",
          [&] (Window& w, auto& keep) { keep.push_back (inFront (w.workspace, { 290, 0, 110, 60 }, false, true)); }, true, true, false },
        { "a page whose own control stands over the workspace",
          [] (Window& w, auto& keep)
          {
              auto page = std::make_unique<juce::Component>();
              page->setBounds (0, 50, 400, 250);
              // The page lets presses through but its children take them, so only the button hides
              // something. In root coordinates the button covers x 5 to 105 and y 55 to 95, all of
              // undo and nothing of ombrast.
              page->setInterceptsMouseClicks (false, true);
              auto button = std::make_unique<juce::TextButton> ("FECHAR");
              button->setBounds (5, 5, 100, 40);
              page->addAndMakeVisible (*button);
              w.root.addAndMakeVisible (*page);
              // The button goes into the list as well as the page because neither is owned by its
              // parent, and because the loop further down looks for buttons in this list to add
              // them to the expected ring.
              keep.push_back (std::move (button));
              keep.push_back (std::move (page));
          },
          true, false, true },
        { "a control hidden", [] (Window& w, auto&) { w.undo.setVisible (false); }, true, false, true },
        { "a control of no size", [] (Window& w, auto&) { w.undo.setBounds (10, 10, 0, 0); }, true, false, true },
        { "a control outside its parent", [] (Window& w, auto&) { w.ombrast.setTopLeftPosition (420, 10); }, true, true, false },
        { "a control outside the window", [] (Window& w, auto&) { w.workspace.setTopLeftPosition (0, 310); }, true, false, false },
        { "a transparent control", [] (Window& w, auto&) { w.ombrast.setAlpha (0.0f); }, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        // Declared after the window, so the covers are destroyed first and leave a window that
        // still exists.
        std::vector<std::unique_ptr<juce::Component>> keep;
        c.arrange (w, keep);
        EXPECT_EQ (playerSees (w.header), c.headerSeen);
        EXPECT_EQ (playerSees (w.undo), c.undoSeen);
        EXPECT_EQ (playerSees (w.ombrast), c.ombrastSeen);

        // Tab, both ways, and the ring the window starts again from, hold only what the player sees.
        WindowFocusTraverser traverser;
        std::vector<juce::Component*> seen;

        for (auto* control : { static_cast<juce::Component*> (&w.header), static_cast<juce::Component*> (&w.undo),
                               static_cast<juce::Component*> (&w.ombrast) })
            if (playerSees (*control))
                seen.push_back (control);

        // A button brought in by a case is a stop for Tab too, though it is not one of the
        // window's three. Plain covers and pages are not buttons and are passed over.
        for (auto& k : keep)
            if (dynamic_cast<juce::Button*> (k.get()) != nullptr)
                seen.push_back (k.get());

        const auto ring = traverser.getAllComponents (&w.root);
        // Sets are compared because only membership matters here; the order of the ring is checked
        // through the steps of Tab.
        EXPECT_EQ (std::set<juce::Component*> (ring.begin(), ring.end()), std::set<juce::Component*> (seen.begin(), seen.end()));

        for (auto* from : ring)
        {
            // Null is accepted in both directions: it marks the end of the ring, which does not
            // wrap round by itself.
            for (auto* next : { traverser.getNextComponent (from), traverser.getPreviousComponent (from) })
                if (next != nullptr)
                    EXPECT_TRUE (std::find (ring.begin(), ring.end(), next) != ring.end()) << "Tab went to a control the player does not see";
        }

        // The header is seen in every case and lies highest, so it opens the ring and Tab from it
        // gives the second stop. When a page hides everything else the ring has one entry and the
        // answer is null.
        EXPECT_EQ (traverser.getNextComponent (&w.header), ring.size() > 1 ? ring[1] : nullptr);
    }
}

TEST (MainNavigation, AContainerThatAStopInsideItCoversWholeIsNoStopOfItsOwn)
{
    // A window laid out: a header button, and a container that takes the keys (as the main component does) with a
    // page inside it, whose button Tab stops at too.
    struct Window
    {
        Window()
        {
            root.setBounds (0, 0, 400, 300);
            root.addAndMakeVisible (header);
            root.addAndMakeVisible (container);
            container.addAndMakeVisible (page);
            page.addAndMakeVisible (button);
            header.setBounds (10, 5, 80, 30);
            container.setBounds (0, 40, 400, 260);
            // Container and page both ask for the keys, so each would be a stop by the framework's
            // rule. The cases then vary the page's size, visibility and wish for the keys.
            container.setWantsKeyboardFocus (true);
            page.setWantsKeyboardFocus (true);
            button.setBounds (20, 20, 100, 30);
        }

        juce::Component root, container, page;
        juce::TextButton header { "Cenas" }, button { "Concluir" };
    };

    struct Case
    {
        const char* what;
        std::function<void (Window&)> arrange;
        bool containerIsAStop;
    };

    // The container loses its stop only if the page covers all of it, is visible and takes the
    // keys. At 400 × 240 the page leaves 20 pixels of the 260 free, which is enough to keep the
    // stop.
    const Case cases[] = {
        { "a page as large as the container", [] (Window& w) { w.page.setBounds (w.container.getLocalBounds()); }, false },
        { "a page larger than the container", [] (Window& w) { w.page.setBounds (w.container.getLocalBounds().expanded (8)); }, false },
        { "a page that leaves a strip of the container", [] (Window& w) { w.page.setBounds (0, 0, 400, 240); }, true },
        { "a page as large that takes no keys",
          [] (Window& w) { w.page.setBounds (w.container.getLocalBounds()); w.page.setWantsKeyboardFocus (false); }, true },
        { "a page as large that is hidden",
          [] (Window& w) { w.page.setBounds (w.container.getLocalBounds()); w.page.setVisible (false); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Window w;
        c.arrange (w);
        WindowFocusTraverser traverser;
        const auto ring = traverser.getAllComponents (&w.root);
        EXPECT_EQ (std::find (ring.begin(), ring.end(), &w.container) != ring.end(), c.containerIsAStop);

        // Tab walks the same stops, both ways, from the header on.
        ASSERT_FALSE (ring.empty());
        EXPECT_EQ (ring.front(), &w.header);
        // Each walk starts with its own first stop already in the list, because the traverser only
        // returns the neighbours of a component, not the component itself.
        std::vector<juce::Component*> forwards { &w.header }, backwards { ring.back() };

        // The size limit ends the walk if the traverser goes round in circles. The list is then
        // one longer than the ring, and the comparison below fails instead of the test hanging.
        for (auto* n = traverser.getNextComponent (&w.header); n != nullptr && forwards.size() <= ring.size(); n = traverser.getNextComponent (n))
            forwards.push_back (n);

        // Each stop is put in at the front, so the backward walk ends up in the ring's order and
        // can be compared with it directly.
        for (auto* n = traverser.getPreviousComponent (ring.back()); n != nullptr && backwards.size() <= ring.size(); n = traverser.getPreviousComponent (n))
            backwards.insert (backwards.begin(), n);

        EXPECT_EQ (forwards, ring);
        EXPECT_EQ (backwards, ring);
    }
}

// The parameter edit history: finished gestures that changed a value become undoable edits; its own writes, tiny
// changes and gestures off the message thread are not recorded; a step of many edits is undone in one press, without
// the changes of it the player cannot see; the last 50 edits are kept. And the activity bar.

#include "ui/console/ParameterEditHistory.h"
#include "tests/support/StubProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    struct TwoParameters : belvarion::test::StubProcessor<>
    {
        TwoParameters()
        {
            addParameter (level = new juce::AudioParameterFloat ("level", "Level", 0.0f, 1.0f, 0.5f));
            addParameter (on = new juce::AudioParameterBool ("on", "Ligado", true));
        }

        const juce::String getName() const override { return "two"; }

        juce::AudioParameterFloat* level;
        juce::AudioParameterBool* on;
    };

    /** A gesture as a control makes it: begin, set, end. */
    void gesture (juce::AudioProcessorParameter& p, float value)
    {
        p.beginChangeGesture();
        p.setValueNotifyingHost (value);
        p.endChangeGesture();
    }

    struct HistoryRig
    {
        HistoryRig() : history (processor.getParameters())
        {
            history.onChange = [this] { ++changes; };
        }

        TwoParameters processor;
        ParameterEditHistory history;
        int changes = 0;
    };
}

TEST (ParameterEditHistory, GesturesBecomeEditsThatUndoAndRedo)
{
    HistoryRig rig;
    auto& level = *rig.processor.level;

    gesture (level, 0.8f);
    EXPECT_EQ (rig.changes, 1);
    ASSERT_TRUE (rig.history.undoManager.canUndo());
    EXPECT_EQ (rig.history.undoManager.getUndoDescription(), "Level");
    EXPECT_FLOAT_EQ (level.get(), 0.8f); // recording does not set the value again

    // Undo puts the value back, notifying the host, and that change is not recorded as a new edit.
    int hostChanges = 0;
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        explicit Counter (int& n) : count (n) {}
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int& count;
    } counter (hostChanges);
    level.addListener (&counter);

    ASSERT_TRUE (rig.history.undoManager.undo());
    EXPECT_FLOAT_EQ (level.get(), 0.5f);
    EXPECT_EQ (hostChanges, 1);
    EXPECT_EQ (rig.changes, 1);
    EXPECT_FALSE (rig.history.undoManager.canUndo());
    EXPECT_TRUE (rig.history.undoManager.canRedo());

    ASSERT_TRUE (rig.history.undoManager.redo());
    EXPECT_FLOAT_EQ (level.get(), 0.8f);
    EXPECT_EQ (rig.changes, 1);
    level.removeListener (&counter);
}

TEST (ParameterEditHistory, NothingIsRecordedWithoutAChange)
{
    HistoryRig rig;
    juce::AudioProcessorParameter& level = *rig.processor.level;

    struct Case { const char* what; std::function<void()> act; };
    const Case cases[] {
        { "a click that changes nothing", [&] { gesture (level, level.getValue()); } },
        { "a change below a millionth", [&] { gesture (level, level.getValue() + 0.0000005f); } },
        { "a gesture end without a start", [&] { level.setValueNotifyingHost (0.1f); level.endChangeGesture(); } },
        { "a gesture on another thread", [&] { std::thread ([&] { gesture (level, 0.9f); }).join(); } },
    };

    for (auto& c : cases)
    {
        c.act();
        EXPECT_FALSE (rig.history.undoManager.canUndo()) << c.what;
        EXPECT_EQ (rig.changes, 0) << c.what;
    }
}

TEST (ParameterEditHistory, KeepsTheLastFiftyEdits)
{
    HistoryRig rig;
    auto& level = *rig.processor.level;

    for (int i = 1; i <= 51; ++i)
        gesture (level, (float) i / 100.0f);

    EXPECT_EQ (rig.changes, 51);
    int undone = 0;

    while (rig.history.undoManager.undo())
        ++undone;

    EXPECT_EQ (undone, 50);
    // The oldest edit (0.5 → 0.01) was dropped: the value stops at the first kept edit's start.
    EXPECT_NEAR (level.get(), 0.01f, 1.0e-6f);
}

TEST (ParameterEditHistory, ANewEditDropsWhatCouldBeRedone)
{
    HistoryRig rig;
    gesture (*rig.processor.level, 0.7f);
    gesture (*rig.processor.on, 0.0f);
    ASSERT_TRUE (rig.history.undoManager.undo());
    EXPECT_TRUE (rig.processor.on->get());
    gesture (*rig.processor.level, 0.2f);
    EXPECT_FALSE (rig.history.undoManager.canRedo());
}

TEST (ParameterEditHistory, AStepOfManyEditsUndoesAndRedoesInOnePress)
{
    HistoryRig rig;
    auto& level = *rig.processor.level;
    auto& on = *rig.processor.on;
    gesture (level, 0.6f);

    // A tool's setup over both parameters, with a step begun inside it (which joins it).
    rig.history.beginStep ("AUTO PATCH");
    gesture (level, 0.9f);
    rig.history.beginStep ("inside");
    gesture (on, 0.0f);
    rig.history.endStep();
    gesture (level, 1.0f);
    rig.history.endStep();
    gesture (level, 0.3f);

    EXPECT_EQ (rig.history.undoManager.getUndoDescriptions(), juce::StringArray ({ "Level", "AUTO PATCH", "Level" }));
    ASSERT_TRUE (rig.history.undoManager.undo());
    ASSERT_TRUE (rig.history.undoManager.undo());
    EXPECT_FLOAT_EQ (level.get(), 0.6f) << "the whole step went back in one press";
    EXPECT_TRUE (on.get());
    ASSERT_TRUE (rig.history.undoManager.redo());
    EXPECT_FLOAT_EQ (level.get(), 1.0f);
    EXPECT_FALSE (on.get());

    // A step that recorded nothing leaves nothing to undo.
    rig.history.undoManager.clearUndoHistory();
    rig.history.beginStep ("PIANO SEGURO");
    gesture (level, level.get());
    rig.history.endStep();
    EXPECT_FALSE (rig.history.undoManager.canUndo());
}

TEST (ParameterEditHistory, AStepsChangeThePlayerCannotSeeIsNeverAnUndoStep)
{
    // The console shows the level only: a tool's switch of the other one is neither undone nor redone, inside its step
    // or as a step of its own; the player's own gesture on it (made where it showed) is kept.
    HistoryRig rig;
    auto& level = *rig.processor.level;
    auto& on = *rig.processor.on;
    rig.history.seenByPlayer = [&level] (juce::AudioProcessorParameter& p) { return &p == &level; };

    rig.history.beginStep ("AUTO PATCH");
    gesture (on, 0.0f);
    rig.history.endStep();
    EXPECT_FALSE (rig.history.undoManager.canUndo());
    EXPECT_EQ (rig.changes, 0);

    rig.history.beginStep ("AUTO PATCH");
    gesture (on, 1.0f);
    gesture (level, 0.8f);
    gesture (on, 0.0f);
    rig.history.endStep();
    EXPECT_EQ (rig.history.undoManager.getUndoDescriptions(), juce::StringArray ({ "AUTO PATCH" }));
    ASSERT_TRUE (rig.history.undoManager.undo());
    EXPECT_FLOAT_EQ (level.get(), 0.5f);
    EXPECT_FALSE (rig.history.undoManager.canUndo());

    gesture (on, 1.0f);
    EXPECT_EQ (rig.history.undoManager.getUndoDescriptions(), juce::StringArray ({ "Ligado" }));
}

TEST (ActivityBar, DrawsFromItsThresholdWithTheGlow)
{
    auto pixelsOf = [] (float level)
    {
        ActivityBar bar;
        bar.setBounds (0, 0, 30, 4);
        bar.level = level;
        juce::Image image (juce::Image::ARGB, 40, 14, true);
        {
            juce::Graphics g (image);
            g.setOrigin (5, 5);
            bar.paint (g);
        }
        return image;
    };

    const auto none = pixelsOf (0.02f);
    EXPECT_EQ (none.getPixelAt (20, 7).getAlpha(), 0);

    const auto half = pixelsOf (0.5f);
    // The bar's middle at full strength, the glow around it at 15 %.
    const auto core = half.getPixelAt (20, 7);
    EXPECT_EQ (core.getAlpha(), 255);
    EXPECT_EQ (core.getRed(), 0xff);
    EXPECT_NEAR (half.getPixelAt (20, 3).getAlpha(), 0.15 * 255, 3.0);
}

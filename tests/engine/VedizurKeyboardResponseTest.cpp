/*
 * Checks how the keyboard's velocity response is stored, shown and switched. A drawn curve turns
 * into a table of 128 values, a snapshot collects the settings, and a combo box mirrors two
 * parameters: velcurve picks the ready response, velcustomon puts the drawn curve in its place.
 * Changes made on the message thread reach the box at once, those from another thread only when
 * messages are pumped.
 */
#include "engine/state/KeyboardResponseBox.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
    // Stores the points unsorted and unclamped, so that tests can hand raw input to
    // setVelCustomCurve. The list must not be longer than points has room for.
    belvarion::velocity::Curve curveOf (std::initializer_list<std::pair<int, int>> points)
    {
        belvarion::velocity::Curve c;

        for (auto [in, out] : points)
            c.points[(size_t) c.count++] = { in, out };

        return c;
    }

    struct ParameterChangeCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++changes; }
        void parameterGestureChanged (int, bool) override {}
        // Atomic, since the listener is called on whichever thread moves the parameter.
        std::atomic<int> changes { 0 };
    };
}

TEST (VedizurKeyboardResponse, DrawnCurveBecomesTheTableTheEngineApplies)
{
    auto engine = std::make_unique<VedizurProcessor>();

    for (int v = 0; v < 128; ++v)
        ASSERT_EQ ((int) engine->velCustomTable[(size_t) v].load(), v) << "the default drawn curve is the identity";

    // Inputs are brought into 1 to 127 and outputs down to 127 at most: 0:200 becomes 1:127 and
    // 300:90 becomes 127:90. Of the two points on input 64 the first one stays.
    engine->setVelCustomCurve (curveOf ({ { 0, 200 }, { 64, 64 }, { 64, 10 }, { 300, 90 } }));

    EXPECT_EQ (belvarion::velocity::toString (engine->velCustomCurve), "1:127,64:64,127:90");
    // A note on with velocity 0 means note off in MIDI, so entry 0 must not be lifted along with
    // entry 1.
    EXPECT_EQ (engine->velCustomTable[0].load(), 0);
    EXPECT_EQ (engine->velCustomTable[1].load(), 127);
    EXPECT_EQ (engine->velCustomTable[64].load(), 64);
    EXPECT_EQ (engine->velCustomTable[127].load(), 90);
    EXPECT_FALSE (engine->velcustomon->get()) << "setting a curve does not switch it on";

    // One point alone makes no curve, so the identity comes back.
    engine->setVelCustomCurve (curveOf ({ { 40, 90 } }));
    EXPECT_EQ (belvarion::velocity::toString (engine->velCustomCurve), "1:1,127:127");
    EXPECT_EQ (engine->velCustomTable[90].load(), 90);
}

TEST (VedizurKeyboardResponse, SnapshotCarriesTheWholeResponse)
{
    auto engine = std::make_unique<VedizurProcessor>();
    engine->setVelCustomCurve (curveOf ({ { 1, 30 }, { 127, 120 } }));
    engine->velmine = "1:10,127:100";
    *engine->velcurve = 3;

    auto r = engine->getKeyboardResponse();
    EXPECT_EQ (r.activeCurve, 3);
    EXPECT_EQ (r.baseCurve, 3);
    EXPECT_EQ (r.velmine, "1:10,127:100");
    EXPECT_EQ (belvarion::velocity::toString (r.customCurve), "1:30,127:120");

    *engine->velcustomon = true;
    // The snapshot is a copy and has to be taken again. Index 5 stands for the drawn curve, while
    // baseCurve keeps the ready one.
    r = engine->getKeyboardResponse();
    EXPECT_EQ (r.activeCurve, 5);
    EXPECT_EQ (r.baseCurve, 3);
}

TEST (VedizurKeyboardResponse, BoxOffersTheReadyResponsesAndTheDrawnCurve)
{
    auto engine = std::make_unique<VedizurProcessor>();
    juce::ComboBox combo;
    *engine->velcurve = 1;

    {
        VedizurProcessor::KeyboardResponseBox box (*engine, combo);

        ASSERT_EQ (combo.getNumItems(), 6);
        const juce::StringArray texts { "Muito leve", "Leve", "Natural", "Pesada", "Fixa", "Personalizada" };

        for (int i = 0; i < 6; ++i)
        {
            // Ids are the curve index plus one, because 0 means no selection in a ComboBox.
            EXPECT_EQ (combo.getItemId (i), i + 1);
            EXPECT_EQ (combo.getItemText (i), texts[i]);
        }

        EXPECT_EQ (combo.getSelectedId(), 2);

        // "Personalizada" switches the drawn curve on and keeps the ready response for the way back.
        combo.setSelectedId (6, juce::sendNotificationSync);
        EXPECT_TRUE (engine->velcustomon->get());
        EXPECT_EQ (engine->velcurve->getIndex(), 1);
        EXPECT_EQ (combo.getSelectedId(), 6);

        // A ready response switches the drawn curve off.
        combo.setSelectedId (5, juce::sendNotificationSync);
        EXPECT_EQ (engine->velcurve->getIndex(), 4);
        EXPECT_FALSE (engine->velcustomon->get());
        EXPECT_EQ (combo.getSelectedId(), 5);

        // Parameters moved on the message thread show at once.
        *engine->velcustomon = true;
        EXPECT_EQ (combo.getSelectedId(), 6);
        *engine->velcustomon = false;
        *engine->velcurve = 0;
        EXPECT_EQ (combo.getSelectedId(), 1);
    }

    // Once the box is gone, nothing listens any more.
    *engine->velcurve = 2;
    // Id 3 would show here if the box were still listening.
    EXPECT_EQ (combo.getSelectedId(), 1);
}

TEST (VedizurKeyboardResponse, AutomationFromAnotherThreadReachesTheBoxLaterWithoutEcho)
{
    auto engine = std::make_unique<VedizurProcessor>();
    juce::ComboBox combo;
    VedizurProcessor::KeyboardResponseBox box (*engine, combo);
    ParameterChangeCounter counter;
    engine->velcurve->addListener (&counter);
    engine->velcustomon->addListener (&counter);

    std::thread host ([&] { engine->velcurve->setValueNotifyingHost (engine->velcurve->convertTo0to1 (3.0f)); });
    host.join();

    // Listeners run inside setValueNotifyingHost, so the one change has been counted by the time
    // the thread ends.
    EXPECT_EQ (counter.changes.load(), 1);
    EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return combo.getSelectedId() == 4; }, 5000));
    // Gives a late write-back the chance to turn up in the counter.
    belvarion::test::pumpMessages (20);
    EXPECT_EQ (counter.changes.load(), 1) << "the box never writes a parameter back";
    EXPECT_EQ (engine->velcurve->getIndex(), 3);

    // The counter is destroyed before the engine, so it has to be detached first.
    engine->velcurve->removeListener (&counter);
    engine->velcustomon->removeListener (&counter);
}

// The main component's displays on the fake device: the main key picture following the keyboards, the live engine
// and the transport reset; each placed engine feeding its own picture; the master meter's hooks over the master
// processor; the program display's hooks over the live engine.

#include "dsp/MasterProcessor.h"
#include "tests/app/MainComponentRig.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    juce::MidiMessage on (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
    juce::MidiMessage off (int note) { return juce::MidiMessage::noteOff (1, note); }
    juce::MidiMessage pedal (int value) { return juce::MidiMessage::controllerEvent (1, 64, value); }

    /** Once slot 0's console has docked, as it does after the start, takes it away: the window shows its slot rack
        and display row without it. */
    void undockTheConsole (MainComponent& mc)
    {
        ASSERT_TRUE (pumpUntil ([&] { return mc.getConsole() != nullptr; }, waitBoundMs));
        mc.undockEditor();
    }

    juce::MouseEvent clickOn (juce::Component& c)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 2.0f }, juce::ModifierKeys::leftButtonModifier,
                 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 2.0f, 2.0f }, now, 1, false };
    }
}

TEST (MainComponentDisplays, TheMainKeyPictureFollowsTheKeyboardsAndEachEngineFeedsItsOwn)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (rig.world.openDevice(), nullptr);
    rig.world.runBlocks (2);

    const auto& keys = *mc.getPianoVisualState();
    const auto own = mc.getChain().slot (0).engineKeyState;
    ASSERT_NE (own, nullptr);
    EXPECT_NE (own.get(), &keys) << "the engine has a picture of its own";

    // A keyboard key: the road writes the main picture at once, the engine's block its own.
    rig.inject (on (60));
    EXPECT_TRUE (keys.isHeld (60));
    EXPECT_EQ (keys.strikeCount[60].load(), 1);
    rig.world.runBlocks (2);
    EXPECT_TRUE (own->isHeld (60));

    // The pedal, through the live engine, sustains every channel of both pictures.
    rig.inject (pedal (127));
    rig.inject (off (60));
    rig.world.runBlocks (2);

    for (const PianoVisualState* picture : { &keys, static_cast<const PianoVisualState*> (own.get()) })
    {
        EXPECT_EQ (picture->sustainChannels.load(), 0xffffu);
        EXPECT_FALSE (picture->isHeld (60));
        EXPECT_TRUE (picture->isSounding (60));
    }

    rig.inject (pedal (0));
    rig.world.runBlocks (2);
    EXPECT_FALSE (keys.isSounding (60));
    EXPECT_FALSE (own->isSounding (60));

    // A key played on the screen into the live engine shows in both pictures.
    engine->injectLiveMidiMessage (on (72));
    EXPECT_TRUE (keys.isHeld (72));
    EXPECT_TRUE (own->isHeld (72));
    engine->injectLiveMidiMessage (off (72));
    EXPECT_FALSE (keys.isHeld (72));

    // The transport reset forgets the keys but not their strikes, and presses the held pedal again everywhere.
    rig.inject (pedal (127));
    rig.inject (on (64));
    mc.resetMidiTransportState (true);
    EXPECT_FALSE (keys.isHeld (64));
    EXPECT_EQ (keys.strikeCount[64].load(), 1);
    EXPECT_EQ (keys.sustainChannels.load(), 0xffffu);

    mc.resetMidiTransportState (false);
    EXPECT_EQ (keys.sustainChannels.load(), 0u);
}

TEST (MainComponentDisplays, TheLiveEnginesGlobalSustainReachesTheMainPictureWithinASecond)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (engine->gsus, nullptr);

    const auto& keys = *mc.getPianoVisualState();
    EXPECT_FALSE (keys.sustainLatched.load());

    // Switched on screen, nothing played: the one-second tick brings it.
    engine->gsus->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return keys.sustainLatched.load(); }, 3000));
    EXPECT_EQ (keys.sustainChannels.load(), 0xffffu);

    engine->gsus->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! keys.sustainLatched.load(); }, 3000));
    EXPECT_EQ (keys.sustainChannels.load(), 0u);
}

TEST (MainComponentDisplays, TheMasterMeterReadsTheMasterProcessor)
{
    MainComponentRig rig;
    auto& mc = rig.start();
    auto* meter = mc.getMasterMeter();
    auto* master = mc.getMasterProcessor();
    ASSERT_NE (meter, nullptr);
    ASSERT_NE (master, nullptr);
    EXPECT_EQ (meter->channels, 2);
    EXPECT_EQ (meter->getParentComponent(), &mc);

    // It stands in the slot rack's master strip, whose place the docked console takes.
    undockTheConsole (mc);
    EXPECT_TRUE (meter->isVisible());

    // Each peak is read once: a second read without new audio returns 0.
    master->peakForMainWindow[0].store (0.5f);
    master->peakForMainWindow[1].store (0.25f);
    EXPECT_EQ (meter->levelProvider (0), 0.5f);
    EXPECT_EQ (meter->levelProvider (0), 0.0f);
    EXPECT_EQ (meter->levelProvider (3), 0.25f) << "channel 1 and above read the right peak";
    master->peakForMainWindow[0].store (0.75f);
    EXPECT_EQ (meter->levelProvider (-1), 0.75f) << "channel 0 and below read the left peak";

    // The clip flag stays until the lit indicator is clicked.
    master->overloadFlag.store (true);
    EXPECT_TRUE (meter->clipProvider());
    meter->clipLit = true;
    meter->mouseDown (clickOn (*meter));
    EXPECT_FALSE (master->overloadFlag.load());
    EXPECT_FALSE (meter->clipProvider());

    // The limiter lights it while it reduces by more than half a decibel.
    for (auto [reduction, lit] : { std::pair { 0.0f, false }, { -0.4f, false }, { -0.5f, false }, { -0.6f, true }, { -12.0f, true } })
    {
        master->gainReductionDb.store (reduction);
        EXPECT_EQ (meter->limitProvider(), lit) << reduction;
    }

    // The teardown takes the meter away before the master goes.
    rig.stop();
}

TEST (MainComponentDisplays, TheProgramDisplayNamesTheChordTheLiveEngineHolds)
{
    setEnv ("BELVARION_QA_OLED_CHANNEL", "9");
    MainComponentRig rig;
    auto& mc = rig.start();
    setEnv ("BELVARION_QA_OLED_CHANNEL", {});
    auto* engine = rig.engine();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (rig.world.openDevice(), nullptr);
    rig.world.runBlocks (2);

    auto& display = mc.getProgramDisplay();
    ASSERT_TRUE (display.chordTextProvider != nullptr);
    ASSERT_TRUE (display.channelLevelProvider != nullptr);

    // It holds the display row wherever the docked console's scene strip does not.
    undockTheConsole (mc);
    EXPECT_TRUE (display.isVisible());
    EXPECT_EQ (display.chordTextProvider(), "");

    for (int note : { 52, 57, 60 })
        rig.inject (on (note));

    rig.world.runBlocks (2);
    EXPECT_EQ (display.chordTextProvider(), "Am/E");

    rig.inject (off (57));
    rig.world.runBlocks (2);
    EXPECT_EQ (display.chordTextProvider(), "") << "a sixth is no chord";

    rig.inject (on (59));
    rig.inject (off (60));
    rig.world.runBlocks (2);
    EXPECT_EQ (display.chordTextProvider(), "E5") << "a power chord is";

    // The fixed test picture on channels 7 and 8; every other channel reads the engine.
    EXPECT_EQ (display.channelLevelProvider (7), 0.12f);
    EXPECT_EQ (display.channelLevelProvider (8), 0.88f);
    EXPECT_EQ (display.channelLevelProvider (0), engine->getLayerLevelShown (0));
}

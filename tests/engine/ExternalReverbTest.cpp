// A reverb plug-in in a global insert slot taking over the engine's reverb bus: which slot holds the role, its
// "MIX" held wet and given back, and the machine choice and pedal knobs mapped onto its parameters by name.

#include "tests/engine/HostedPluginRig.h"

using namespace belvarion::test;
using namespace belvarion::test::hosted;

namespace
{
    // The position in this list is the machine number the tests use, so the order matters: 8 is
    // Hall, 9 is Plate and 11, the last, is Swell.
    const char* const machineNames[] = { "Bloom", "Cloud", "Chorale", "Shimmer", "Magneto", "Nonlinear",
                                         "Reflections", "Room", "Hall", "Plate", "Spring", "Swell" };

    /** A reverb plug-in with a mix, a machine selector whose text is its machine's name, and per-machine knobs. */
    FakePluginSpec reverbSpec (const juce::String& name, float mix = 0.35f)
    {
        // The selector starts on 8/11, which is Hall. Its place as the second parameter is relied
        // on by the machine-reading test, which overwrites parameters[1].
        auto s = effectSpec (name);
        s.parameters = { { "MIX", mix }, { "EFFECT TYPE", 8.0f / 11.0f }, { "HALL_Decay", 0.1f }, { "HALL_PreDelay", 0.1f },
                         { "CLOUD_MOD", 0.1f }, { "plate_predelay", 0.25f }, { "HALL_Hold", 0.0f } };
        // Turns the position back into a list index: 8/11 times 11 rounds to 8, "Hall". The clamp
        // keeps the lookup inside the twelve names.
        s.parameterText["EFFECT TYPE"] = [] (float v) { return juce::String (machineNames[juce::jlimit (0, 11, (int) std::lround (v * 11.0f))]); };
        // The default of 0.25 reads as "125 ms", the text the pedal test expects.
        s.parameterText["plate_predelay"] = [] (float v) { return juce::String (juce::roundToInt (v * 500.0f)) + " ms"; };
        return s;
    }

    // Returns -1 for a missing plug-in or parameter, which lies outside the normal 0 to 1 range,
    // so a wrong name fails the comparison instead of passing as 0.
    float valueOf (FakeHostedPlugin* plugin, const char* name)
    {
        auto* p = plugin != nullptr ? plugin->parameterNamed (name) : nullptr;
        return p != nullptr ? p->getValue() : -1.0f;
    }
}

TEST (ExternalReverb, APreparedBigSkyOnAnAutomaticRouteTakesTheRoleAnInsertRouteOrAnUnpreparedOneDoesNot)
{
    PluginRig rig;
    // Route -1 is the automatic one, 0 an insert route and 1 a send. Setting it before the load
    // means that loading alone must be enough to give the role.
    rig.engine->setInsertRoute (0, -1);
    ASSERT_TRUE (rig.loadInsert (0, rig.host.add (reverbSpec ("BiGsKy Fake"))).ok);
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), 0);
    // While the role is held the reported tail must be at least 30 seconds.
    EXPECT_GE (rig.engine->getTailLengthSeconds(), 30.0);

    rig.engine->setInsertRoute (0, 0);
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), -1);

    rig.engine->setInsertRoute (0, -1);
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), 0);

    // The flag is written directly, past the engine's own methods, so the role has to be worked
    // out again by an explicit refresh.
    rig.engine->insertPrepared[0] = false;
    rig.engine->refreshExternalReverbSlot (-1);
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), -1);

    // Any other name takes the role only when routed as a send.
    ASSERT_TRUE (rig.loadInsert (1, rig.host.add (reverbSpec ("Sala Qualquer"))).ok);
    // Slot 0 is unprepared and slot 1 has an ordinary name on a route that isn't a send, so nobody
    // qualifies.
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), -1);
    rig.engine->setInsertRoute (1, 1);
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), 1);

    rig.engine->insertPrepared[0] = true;
    rig.engine->refreshExternalReverbSlot (-1);
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), 0) << "slot 0 wins when both qualify";
}

TEST (ExternalReverb, TheMixIsHeldWetWhileTheRoleLastsAndGivenBackWhenItMovesAway)
{
    PluginRig rig;
    rig.engine->setInsertRoute (0, 1);
    ASSERT_TRUE (rig.loadInsert (0, rig.host.add (reverbSpec ("Primeira", 0.35f))).ok);
    auto* first = rig.insertOf (0);
    // The plug-in came with 0.35; taking the role pushes its mix to fully wet.
    EXPECT_FLOAT_EQ (valueOf (first, "MIX"), 1.0f);

    // Slot 1 becomes a send too, but the lower slot already qualifies and keeps the role, so this
    // plug-in's 0.6 must stay untouched.
    ASSERT_TRUE (rig.loadInsert (1, rig.host.add (reverbSpec ("Segunda", 0.6f))).ok);
    rig.engine->setInsertRoute (1, 1);
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), 0);
    EXPECT_FLOAT_EQ (valueOf (rig.insertOf (1), "MIX"), 0.6f) << "not the holder: its own mix";

    // The role moves to slot 1 while the first plug-in stays in its slot: its mix comes back.
    rig.engine->setInsertRoute (0, 0);
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), 1);
    EXPECT_FLOAT_EQ (valueOf (first, "MIX"), 0.35f);
    EXPECT_FLOAT_EQ (valueOf (rig.insertOf (1), "MIX"), 1.0f);

    // The holder leaves its slot: what it had saved is dropped, nowhere written.
    rig.engine->unloadInsert (1);
    // Slot 0 is still on its insert route, so the role doesn't fall back to it once slot 1 is
    // empty.
    EXPECT_EQ (rig.engine->externalReverbSlot.load(), -1);
    EXPECT_FALSE (rig.engine->reverbMixSaved[1]);
    EXPECT_FLOAT_EQ (valueOf (first, "MIX"), 0.35f);
}

TEST (ExternalReverb, TheMachineIsReadFromTheSelectorsTextOrItsPosition)
{
    struct Case { const char* text; float value; int machine; };
    // A known name wins over the position, with spaces and letter case ignored: " hall " at 0.2
    // gives 8, though 0.2 times 11 would round to 2. An unknown name falls back to the position:
    // 0.5 times 11 is 5.5, rounded up to 6.
    const Case cases[] = { { " hall ", 0.2f, 8 }, { "PLATE", 0.0f, 9 }, { "Cathedral", 0.5f, 6 }, { "Cathedral", 1.0f, 11 },
                           { "Cathedral", 0.0f, 0 } };

    for (const auto& c : cases)
    {
        PluginRig rig;
        auto spec = reverbSpec ("BigSky");
        spec.parameters[1].second = c.value;
        // The lambda keeps its own copy of the string, since the plug-in may ask for the text at
        // any time after the load.
        const juce::String text (c.text);
        spec.parameterText["EFFECT TYPE"] = [text] (float) { return text; };
        rig.engine->setInsertRoute (0, -1);
        ASSERT_TRUE (rig.loadInsert (0, rig.host.add (spec)).ok);
        EXPECT_EQ (rig.engine->getReverbMachine(), c.machine) << "'" << c.text << "' at " << c.value;
    }

    PluginRig plain;
    EXPECT_EQ (plain.engine->getReverbMachine(), plain.engine->rvbpreset->getIndex()) << "without a holder, the built-in choice";

    PluginRig noSelector;
    noSelector.engine->setInsertRoute (0, 1);
    ASSERT_TRUE (noSelector.loadInsert (0, noSelector.host.add (effectSpec ("Sem Seletor"))).ok);
    // A holder without a selector gives -1, not the built-in choice: the built-in machine isn't
    // what sounds then.
    EXPECT_EQ (noSelector.engine->getReverbMachine(), -1);
    EXPECT_EQ (noSelector.engine->getReverbPedalPluginText (0), "");
}

TEST (ExternalReverb, SettingTheMachineMovesTheBuiltInChoiceAndThePlugInsSelector)
{
    PluginRig rig;
    rig.engine->setInsertRoute (0, -1);
    ASSERT_TRUE (rig.loadInsert (0, rig.host.add (reverbSpec ("bigsky"))).ok);

    // 12 is one past the last machine. The built-in choice must read 1 afterwards and the
    // plug-in's selector must stay on Hall.
    rig.engine->setReverbMachine (12);
    EXPECT_EQ (rig.engine->rvbpreset->getIndex(), 1);
    EXPECT_FLOAT_EQ (valueOf (rig.insertOf (0), "EFFECT TYPE"), 8.0f / 11.0f);

    rig.engine->setReverbMachine (3);
    EXPECT_EQ (rig.engine->rvbpreset->getIndex(), 3);
    EXPECT_FLOAT_EQ (valueOf (rig.insertOf (0), "EFFECT TYPE"), 3.0f / 11.0f);
    // Read back through the plug-in: the selector at 3/11 shows "Shimmer", which is number 3 in
    // the list.
    EXPECT_EQ (rig.engine->getReverbMachine(), 3);
}

TEST (ExternalReverb, PedalKnobsSetTheEngineAndTheMachinesOwnParameters)
{
    PluginRig rig;
    rig.engine->setInsertRoute (0, -1);
    ASSERT_TRUE (rig.loadInsert (0, rig.host.add (reverbSpec ("BigSky"))).ok);
    auto* plugin = rig.insertOf (0);
    // The checks below look at the HALL_ parameters, so they mean something only while Hall is the
    // machine.
    ASSERT_EQ (rig.engine->getReverbMachine(), 8);

    // Knob 2 goes to the engine's reverb return instead of the plug-in, whose MIX is held at 1 as
    // long as it has the role.
    rig.engine->setReverbPedalKnob (2, 0.6f);
    EXPECT_FLOAT_EQ (rig.engine->rvbreturn->get(), 0.6f);
    EXPECT_FLOAT_EQ (valueOf (plugin, "MIX"), 1.0f) << "the plug-in's mix stays wet";
    EXPECT_FLOAT_EQ (valueOf (plugin, "HALL_Decay"), 0.1f);

    // A value that isn't a number lands on the middle, 0.5, in both the engine and the plug-in.
    rig.engine->setReverbPedalKnob (0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ (rig.engine->rvbdecay->get(), 0.5f);
    EXPECT_FLOAT_EQ (valueOf (plugin, "HALL_Decay"), 0.5f);

    // Values above the range are cut to 1 before they reach either side.
    rig.engine->setReverbPedalKnob (1, 2.0f);
    EXPECT_FLOAT_EQ (rig.engine->rvbpredelay->get(), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (plugin, "HALL_PreDelay"), 1.0f);

    rig.engine->setReverbPedalHold (true);
    EXPECT_TRUE (rig.engine->rvbhold->get());
    EXPECT_FLOAT_EQ (valueOf (plugin, "HALL_Hold"), 1.0f);

    // The plate machine: knob 1 reaches the plate's pre-delay whatever the letter case; knob 2 never has a text.
    rig.engine->setReverbMachine (9);
    // The earlier turn of knob 1 went to the Hall parameter alone. Had the change of machine
    // carried it over, this would read "500 ms".
    EXPECT_EQ (rig.engine->getReverbPedalPluginText (1), "125 ms");
    EXPECT_EQ (rig.engine->getReverbPedalPluginText (2), "");
    EXPECT_EQ (rig.engine->getReverbPedalPluginText (3), "") << "a knob the plug-in has no parameter for";
    EXPECT_EQ (rig.engine->getReverbPedalPluginText (5), "");
}

TEST (ExternalReverb, TheLargestLayerSendCountsOnlyFinitePositiveValues)
{
    PluginRig rig;
    EXPECT_FLOAT_EQ (rig.engine->getMaxLayerReverbSend(), 0.0f);

    *rig.engine->layers[9].rvb = 0.4f;
    // One layer well past the first is raised, so the search has to go beyond the start of the
    // list to find it.
    EXPECT_FLOAT_EQ (rig.engine->getMaxLayerReverbSend(), 0.4f);

    EXPECT_EQ (VedizurProcessor::reverbMachineName (8), "Hall");
    // Numbers on either side of 0 to 11 give an empty name.
    EXPECT_EQ (VedizurProcessor::reverbMachineName (12), "");
    EXPECT_EQ (VedizurProcessor::reverbMachineName (-1), "");
}

TEST (ExternalReverb, TheHoldersOutputReplacesTheBuiltInReverbOnTheSendBus)
{
    // A short note sent fully to the reverb bus: the built-in reverb leaves a tail after it; a muting plug-in that
    // holds the role leaves none, because the bus runs through it instead.
    const auto tailPeak = [] (bool withPlugIn)
    {
        // A fresh rig for each run, so no tail is carried from one into the other.
        PluginRig rig;
        *rig.engine->rvbon = true;
        *rig.engine->rvbreturn = 1.0f;
        *rig.engine->layers[0].rvb = 1.0f;
        // EXPECT is used inside this lambda because the ASSERT macros return without a value,
        // which doesn't compile in a function returning float.
        EXPECT_TRUE (rig.loadInstrument (0, rig.host.add (instrumentSpec ("Fonte"))).ok);

        if (withPlugIn)
        {
            auto mute = reverbSpec ("BigSky Mudo");
            // With a gain of 0 the plug-in outputs silence, so any tail left over must come from
            // the built-in reverb.
            mute.gain = 0.0f;
            rig.engine->setInsertRoute (0, -1);
            EXPECT_TRUE (rig.loadInsert (0, rig.host.add (mute)).ok);
            EXPECT_EQ (rig.engine->externalReverbSlot.load(), 0);
        }

        juce::AudioBuffer<float> buffer (2, 256);
        float peak = 0.0f;

        for (int block = 0; block < 100; ++block)
        {
            juce::MidiBuffer midi;

            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);

            if (block == 10)
                midi.addEvent (juce::MidiMessage::noteOff (1, 69), 0);

            buffer.clear();
            rig.engine->processBlock (buffer, midi);

            // The note ends at block 10 and listening starts at block 40, so 30 blocks, or 7680
            // samples, pass first and the peak catches the reverb's tail instead of the note
            // itself.
            if (block >= 40)
                peak = std::max (peak, buffer.getMagnitude (0, 0, 256));
        }

        return peak;
    };

    // The run without a plug-in shows that this setup does produce a tail; without it, the silence
    // below could come from a rig that never sounded.
    EXPECT_GT (tailPeak (false), 0.001f);
    EXPECT_LT (tailPeak (true), 1.0e-5f);
}

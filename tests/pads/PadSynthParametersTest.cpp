/*
 * Pins down what a host sees of the pad processor: its parameters with their order, ids, names,
 * ranges and defaults, the state it starts in, the change messages it sends and the bus layouts it
 * accepts. A table of sample rows is compared with the live parameter list, and a small listener
 * counts change messages while the message loop is pumped. Each test builds its own processor and
 * never prepares it, so nothing here renders audio.
 */
#include "tests/pads/PadTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <set>

using namespace belvarion::test::pads;

namespace
{
    // One expected parameter. `index` is its position in the host's list, so inserting a parameter
    // in the middle would shift every later one.
    struct ParameterRow
    {
        int index;
        const char* id;
        const char* name;
        float start, end, interval, skew, defaultValue;
    };

    // Host index, id, display name, range and default, in the parameter's own unit (choices and bools as 0 .. n-1).
    const ParameterRow rows[] {
        { 0, "padEngineEnabled", "Pad Engine Ativo", 0, 1, 1, 1, 0 },
        { 1, "padMasterDb", "Pad Master", -60, 6, 0.1f, 1, -9 },
        { 2, "padMidiChannel", "Pad Canal MIDI", 0, 16, 1, 1, 0 },
        { 4, "padVelocityCurve", "Pad Curva de Velocidade", 0, 3, 1, 1, 1 },
        { 6, "padColour", "Pad Cor", 0, 9, 1, 1, 0 },
        { 8, "padHoldMode", "Pad Hold", 0, 1, 1, 1, 1 },
        { 10, "padToneLow", "Pad EQ Low", -12, 12, 0.01f, 1, 0 },
        { 16, "padDelayTime", "Pad Delay Time", 0.08f, 1.2f, 0.001f, 0.45f, 0.42f },
        { 17, "padDelayFeedback", "Pad Delay Feedback", 0, 0.82f, 0.001f, 1, 0.28f },
        { 28, "padFadeIn", "Pad Fade In", 0.01f, 5, 0.01f, 0.45f, 0.55f },
        { 33, "padGateRate", "Pad Gate Rate", 0, 3, 1, 1, 1 },
        { 34, "padGateDepth", "Pad Gate Depth", 0, 1, 0.01f, 1, 0.65f },
        { 35, "padL1Enabled", "Pad Camada 1 Ativa", 0, 1, 1, 1, 1 },
        { 36, "padL1Osc1Wave", "Pad Camada 1 OSC 1 Forma", 0, 4, 1, 1, 2 },
        { 43, "padL1SubOct", "Pad Camada 1 Sub Oitava", -3, 0, 1, 1, -2 },
        { 49, "padL1Cutoff", "Pad Camada 1 Cutoff", 70, 18000, 0.1f, 0.28f, 2800 },
        { 53, "padL1Attack", "Pad Camada 1 Attack", 0.003f, 8, 0.001f, 0.34f, 0.75f },
        { 67 + 0, "padL2Enabled", "Pad Camada 2 Ativa", 0, 1, 1, 1, 1 },
        { 67 + 21, "padL2Release", "Pad Camada 2 Release", 0.04f, 14, 0.001f, 0.34f, 5.8f },
        { 99, "padL3Enabled", "Pad Camada 3 Ativa", 0, 1, 1, 1, 0 },
        { 131 + 9, "padL4Osc2Tune", "Pad Camada 4 OSC 2 Tune", -50, 50, 0.01f, 1, -5 },
        { 162, "padL4LfoPhase", "Pad Camada 4 LFO Phase", 0, 360, 0.01f, 1, 0 },
    };
}

TEST (PadSynthParameters, HostIndexOrderRangesAndDefaults)
{
    PadSynthProcessor p;
    const auto& parameters = p.getParameters();
    ASSERT_EQ (parameters.size(), 163);

    std::set<juce::String> ids;

    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        ids.insert (ranged->getParameterID());
    }

    // The set drops duplicates, so 163 entries from 163 parameters mean that no id is used twice.
    EXPECT_EQ (ids.size(), 163u);

    // The first 35 indices are global, and each layer then takes 32, so a layer parameter sits at
    // 35 + 32 * layer + its place in the layer. Place 9 of the fourth layer gives 35 + 96 + 9 =
    // 140 for `padL4Osc2Tune`.
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[row.index]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (row.id));
        EXPECT_EQ (ranged->getName (100), juce::String (row.name));

        const auto& range = ranged->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.start);
        EXPECT_FLOAT_EQ (range.end, row.end);
        EXPECT_FLOAT_EQ (range.interval, row.interval);
        EXPECT_FLOAT_EQ (range.skew, row.skew);
        // getDefaultValue is 0 to 1 and is converted back to the row's unit. This is the
        // parameter's default, not the starting state: the master is -9 here but -8 in a fresh
        // processor, which has a program loaded.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), row.defaultValue, 1.0e-4f);
        EXPECT_EQ (p.getParameterById (row.id), ranged);
    }

    // The enum positions that index these arrays must agree with the host order; the first global
    // and the last layer parameter check both ends.
    EXPECT_EQ (p.globalParameters[PadSynthProcessor::engineEnabled], parameters[0]);
    EXPECT_EQ (p.layerParameters[3][PadSynthProcessor::lfoPhase], parameters[162]);
}

TEST (PadSynthParameters, FreshProcessorHoldsProgramFourWithTheEngineOff)
{
    PadSynthProcessor p;
    const auto s = p.readBlockSettings();

    EXPECT_FALSE (s.engineOn);
    // Programs count from 0 here, so index 3 is the fourth.
    EXPECT_EQ (p.getCurrentProgram(), 3);
    EXPECT_EQ (p.getProgramName (3), juce::String ("Ambience Heaven"));

    // Program 4 (t = 1): layer cutoffs 5400, 6300, 7200, 8100 Hz and pans -0.3, 0.3, -0.3, 0.3.
    const float cutoffs[] { 5400, 6300, 7200, 8100 };
    const float pans[] { -0.3f, 0.3f, -0.3f, 0.3f };

    for (int layer = 0; layer < 4; ++layer)
    {
        EXPECT_NEAR (s.layers[(size_t) layer].cutoff, cutoffs[layer], 0.05f);
        EXPECT_NEAR (s.layers[(size_t) layer].pan, pans[layer], 1.0e-5f);
    }

    EXPECT_NEAR (s.masterDb, -8.0f, 1.0e-4f);
    EXPECT_TRUE (s.hold);
}

namespace
{
    struct ChangeCounter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    };
}

TEST (PadSynthParameters, SetEngineEnabledAlwaysSendsAChangeMessage)
{
    PadSynthProcessor p;
    ChangeCounter counter;
    p.addChangeListener (&counter);

    p.setEngineEnabled (true);
    // Waits for the first message before the second call, because a ChangeBroadcaster merges
    // messages that are still pending and two quick calls could count as one.
    ASSERT_TRUE (belvarion::test::pumpUntil ([&] { return counter.count == 1; }, 5000));
    EXPECT_TRUE (p.readBlockSettings().engineOn);

    // The value does not change this time, yet a message must still go out.
    p.setEngineEnabled (true);
    EXPECT_TRUE (belvarion::test::pumpUntil ([&] { return counter.count == 2; }, 5000));
    EXPECT_TRUE (p.readBlockSettings().engineOn);

    // The counter is destroyed before the processor, so it has to leave the listener list first.
    p.removeChangeListener (&counter);
}

TEST (PadSynthParameters, AcceptsOnlyAStereoFirstOutput)
{
    PadSynthProcessor p;
    using Set = juce::AudioChannelSet;

    juce::AudioProcessor::BusesLayout stereoOut;
    stereoOut.outputBuses.add (Set::stereo());
    EXPECT_TRUE (p.isBusesLayoutSupported (stereoOut));

    auto withInput = stereoOut;
    // The input does not count against a layout: even 5.1 passes as long as the first output is
    // stereo.
    withInput.inputBuses.add (Set::create5point1());
    EXPECT_TRUE (p.isBusesLayoutSupported (withInput));

    juce::AudioProcessor::BusesLayout monoOut;
    monoOut.outputBuses.add (Set::mono());
    EXPECT_FALSE (p.isBusesLayoutSupported (monoOut));

    // With no output bus there is no first output to look at, and the answer has to be no.
    juce::AudioProcessor::BusesLayout none;
    EXPECT_FALSE (p.isBusesLayoutSupported (none));

    EXPECT_EQ (p.getName(), juce::String ("Belvarion Pad Engine"));
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 9.0);
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.hasEditor());
}

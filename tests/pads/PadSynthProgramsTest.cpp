/*
 * Checks the 16 factory programs, switching between them, renaming, and saving and restoring the
 * processor's state. The helpers read and write parameters in their own units and turn a state
 * into XML and back, so a test can save a state, edit the document and restore it. A state holds
 * the live parameters under PARAMETERS, the programs with their names and snapshots under
 * PROGRAMS, and the current index. The engine switch and the MIDI channel stay outside programs
 * and state.
 */
#include "tests/pads/PadTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test::pads;

namespace
{
    float actual (PadSynthProcessor& p, const juce::String& id)
    {
        // The parameter stores 0 to 1. Converting back also snaps to its step, so comparisons
        // allow for some rounding.
        auto* parameter = p.getParameterById (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    void setActual (PadSynthProcessor& p, const juce::String& id, float value)
    {
        auto* parameter = p.getParameterById (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Saves the whole state and not just one program.
    juce::MemoryBlock programStateOf (PadSynthProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> programXml (const juce::MemoryBlock& block)
    {
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    juce::MemoryBlock binaryOf (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    struct ProgramRow
    {
        const char* name;
        float masterDb, reverb, chorus, delay, ambience, macroReverb;
        bool layer3;
        int colour, group;
    };

    // The values follow from the index b and t = (b % 4) / 3. Reverb is 0.28 + 0.34 t, so index 1
    // has 0.3933, which snaps to 0.393. Delay is 0.08 + 0.1 t, but 0.22 where b is a multiple of
    // 3. Layer 3 is on from b = 6, the colour is b % 10 and the group is b / 4 rounded down.
    const ProgramRow programRows[16] {
        { "Warm Pad", -11, 0.28f, 0.19f, 0.22f, 0.38f, 0.42f, false, 0, 0 },
        { "Heaven Pad", -10, 0.393f, 0.26f, 0.113f, 0.51f, 0.55f, false, 1, 0 },
        { "Soft Pad", -9, 0.507f, 0.33f, 0.147f, 0.65f, 0.69f, false, 2, 0 },
        { "Ambience Heaven", -8, 0.62f, 0.12f, 0.22f, 0.78f, 0.82f, false, 3, 0 },
        { "Deep Atmos", -11, 0.28f, 0.19f, 0.08f, 0.38f, 0.42f, false, 4, 1 },
        { "Cloud Pad", -10, 0.393f, 0.26f, 0.113f, 0.51f, 0.55f, false, 5, 1 },
        { "Dark Pad", -9, 0.507f, 0.33f, 0.22f, 0.65f, 0.69f, true, 6, 1 },
        { "Bright Ambience", -8, 0.62f, 0.12f, 0.18f, 0.78f, 0.82f, true, 7, 1 },
        { "Ethereal", -11, 0.28f, 0.19f, 0.08f, 0.38f, 0.42f, true, 8, 2 },
        { "Ocean Pad", -10, 0.393f, 0.26f, 0.22f, 0.51f, 0.55f, true, 9, 2 },
        { "Air Pad", -9, 0.507f, 0.33f, 0.147f, 0.65f, 0.69f, true, 0, 2 },
        { "Choir Pad", -8, 0.62f, 0.12f, 0.18f, 0.78f, 0.82f, true, 1, 2 },
        { "Drone Pad", -11, 0.28f, 0.19f, 0.22f, 0.38f, 0.42f, true, 2, 3 },
        { "Shimmer", -10, 0.393f, 0.26f, 0.113f, 0.51f, 0.55f, true, 3, 3 },
        { "Space Pad", -9, 0.507f, 0.33f, 0.147f, 0.65f, 0.69f, true, 4, 3 },
        { "Infinity", -8, 0.62f, 0.12f, 0.22f, 0.78f, 0.82f, true, 5, 3 },
    };
}

TEST (PadSynthPrograms, FactoryProgramsMatchTheirFormulas)
{
    PadSynthProcessor p;

    for (int b = 0; b < 16; ++b)
    {
        SCOPED_TRACE (b);
        const auto& row = programRows[b];
        // One processor moves through all the programs, so a listed value that a program failed to
        // set could show up as a leftover from the one before.
        p.setCurrentProgram (b);

        EXPECT_EQ (p.getProgramName (b), juce::String (row.name));
        EXPECT_NEAR (actual (p, "padMasterDb"), row.masterDb, 1.0e-4f);
        EXPECT_NEAR (actual (p, "padReverbMix"), row.reverb, 1.0e-4f);
        EXPECT_NEAR (actual (p, "padChorusMix"), row.chorus, 1.0e-4f);
        EXPECT_NEAR (actual (p, "padDelayMix"), row.delay, 1.0e-4f);
        EXPECT_NEAR (actual (p, "padMacroAmbience"), row.ambience, 1.0e-4f);
        EXPECT_NEAR (actual (p, "padMacroReverb"), row.macroReverb, 1.0e-4f);
        EXPECT_EQ (actual (p, "padColour"), (float) row.colour);
        EXPECT_EQ (actual (p, "padGroup"), (float) row.group);
        EXPECT_EQ (actual (p, "padL1Enabled"), 1.0f);
        EXPECT_EQ (actual (p, "padL2Enabled"), 1.0f);
        EXPECT_EQ (actual (p, "padL3Enabled"), row.layer3 ? 1.0f : 0.0f);
        EXPECT_EQ (actual (p, "padL4Enabled"), 0.0f);

        const auto t = (float) (b % 4) / 3.0f;

        for (int i = 0; i < 4; ++i)
        {
            // For index 6, t is 2/3 and the cutoffs are 4000, 4900, 5800 and 6700 Hz. The
            // tolerance is just over half of the 0.1 Hz step.
            EXPECT_NEAR (actual (p, PadSynthProcessor::layerId (i, "Cutoff")), 4200.0f * t + 900.0f * i + 1200.0f, 0.06f);
            EXPECT_NEAR (actual (p, PadSynthProcessor::layerId (i, "Release")), 4.5f * t + i + 2.8f, 6.0e-4f);
            // b + i wraps at 5, so neighbouring layers get different rates: 0.085, 0.12, 0.155 and
            // 0.19 for index 6.
            EXPECT_NEAR (actual (p, PadSynthProcessor::layerId (i, "LfoRate")), 0.035f * ((b + i) % 5) + 0.05f, 6.0e-4f);
        }

        // Layer defaults the programs do not touch stay at the parameters' own defaults.
        EXPECT_NEAR (actual (p, "padL1Osc2Tune"), 7.0f, 1.0e-4f);
        EXPECT_NEAR (actual (p, "padL1SubLevel"), 0.16f, 1.0e-4f);
    }
}

TEST (PadSynthPrograms, ProgramIndexIsClampedAndEditsSurviveASwitch)
{
    PadSynthProcessor p;

    // An index out of range goes to the nearest end, 15 or 0. The cutoff tells them apart: 5400 Hz
    // with t = 1, 1200 Hz with t = 0.
    p.setCurrentProgram (20);
    EXPECT_EQ (p.getCurrentProgram(), 15);
    EXPECT_NEAR (actual (p, "padL1Cutoff"), 5400.0f, 0.06f);

    p.setCurrentProgram (-1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_NEAR (actual (p, "padL1Cutoff"), 1200.0f, 0.06f);

    p.setCurrentProgram (3);
    // The edit must be kept with program 3 when it is left, so that coming back loads 999 Hz and
    // not the factory value of 6300.
    setActual (p, "padL2Cutoff", 999.0f);
    p.setCurrentProgram (0);
    EXPECT_NEAR (actual (p, "padL2Cutoff"), 2100.0f, 0.06f);
    p.setCurrentProgram (3);
    EXPECT_NEAR (actual (p, "padL2Cutoff"), 999.0f, 0.06f);

    EXPECT_EQ (p.getProgramName (16), juce::String());
    EXPECT_EQ (p.getProgramName (-1), juce::String());
}

TEST (PadSynthPrograms, EngineSwitchAndChannelNeverTravelWithProgramsOrState)
{
    PadSynthProcessor p;
    // Both are moved away from their defaults, off and 0, so that a program or state that carried
    // them would visibly overwrite them.
    p.setEngineEnabled (true);
    setActual (p, "padMidiChannel", 5);

    p.setCurrentProgram (9);
    EXPECT_TRUE (p.readBlockSettings().engineOn);
    EXPECT_EQ (p.readBlockSettings().midiChannel, 5);
    EXPECT_FALSE (p.captureParameterState().hasProperty ("padEngineEnabled"));
    // The 163 parameters less the engine switch and the MIDI channel.
    EXPECT_EQ (p.captureParameterState().getNumProperties(), 161);

    PadSynthProcessor other;
    const auto state = programStateOf (other);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (p.readBlockSettings().engineOn);
    EXPECT_EQ (p.readBlockSettings().midiChannel, 5);
}

TEST (PadSynthPrograms, ProgramNamesAreTrimmedCutAndNeverEmpty)
{
    PadSynthProcessor p;

    // Nothing is left after trimming, so the name falls back to one numbered from 1: index 2
    // becomes Pad 3.
    p.changeProgramName (2, "   ");
    EXPECT_EQ (p.getProgramName (2), juce::String ("Pad 3"));

    // Trimming comes before cutting: 54 characters become 50 letters and then 40. Cut first, the
    // two leading spaces would have cost two letters.
    p.changeProgramName (5, "  " + juce::String::repeatedString ("abcde", 10) + "  ");
    EXPECT_EQ (p.getProgramName (5), juce::String::repeatedString ("abcde", 8));

    // Out of range renames are ignored, not clamped; clamping -1 would have renamed program 0.
    p.changeProgramName (-1, "x");
    p.changeProgramName (16, "x");
    EXPECT_EQ (p.getProgramName (0), juce::String ("Warm Pad"));
}

TEST (PadSynthPrograms, StateRoundTripsToTheSameDocument)
{
    PadSynthProcessor p;
    p.setCurrentProgram (6);
    setActual (p, "padL3Drive", 0.4f);
    p.changeProgramName (11, juce::String::fromUTF8 ("Coro \xc3\x8dntimo"));
    p.favourites[4] = true;

    const auto first = programStateOf (p);
    const auto xml = programXml (first);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), juce::String ("PADSYNTH"));
    EXPECT_EQ (xml->getIntAttribute ("version"), 1);
    EXPECT_EQ (xml->getIntAttribute ("currentProgram"), 6);
    EXPECT_EQ (xml->getChildByName ("PARAMETERS")->getNumChildElements(), 161);
    EXPECT_EQ (xml->getChildByName ("PROGRAMS")->getNumChildElements(), 16);

    PadSynthProcessor restored;
    restored.setStateInformation (first.getData(), (int) first.getSize());
    EXPECT_EQ (restored.getCurrentProgram(), 6);
    EXPECT_TRUE (restored.favourites[4]);
    EXPECT_EQ (restored.getProgramName (11), p.getProgramName (11));
    EXPECT_NEAR (actual (restored, "padL3Drive"), 0.4f, 1.0e-4f);

    const auto second = programStateOf (restored);
    // Comparing the whole text also covers what is not checked one by one above, and shows that a
    // save and restore does not let values drift.
    EXPECT_EQ (programXml (second)->toString(), xml->toString());
}

TEST (PadSynthPrograms, RestoreTakesLiveValuesLegacyNamesAndClampsNamesAndTheIndex)
{
    PadSynthProcessor source;
    setActual (source, "padL1Cutoff", 333.0f);
    auto xml = programXml (programStateOf (source));

    auto* programs = xml->getChildByName ("PROGRAMS");
    programs->getChildElement (1)->setAttribute ("name", "Vavazoz Warm");
    programs->getChildElement (2)->setAttribute ("name", "Minha Igreja");
    // An entry goes to the slot its index names, not to its position in the list, so its new name
    // must not reach program 2.
    programs->getChildElement (2)->setAttribute ("index", 40);   // out of range: skipped
    programs->getChildElement (3)->setAttribute ("name", "  ");
    programs->getChildElement (4)->setAttribute ("name", juce::String::repeatedString ("abcde", 10));
    xml->setAttribute ("currentProgram", 99);

    PadSynthProcessor p;
    // Renamed before restoring, so that keeping the current name can be told apart from falling
    // back to the factory's Heaven Pad.
    p.changeProgramName (1, "Renamed");
    const auto block = binaryOf (*xml);
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_EQ (p.getProgramName (1), juce::String ("Renamed"));   // a legacy factory name keeps the current name
    EXPECT_EQ (p.getProgramName (2), juce::String ("Soft Pad"));
    // A saved name is taken the way renaming takes one: never blank, at most 40 characters.
    EXPECT_EQ (p.getProgramName (3), juce::String ("Pad 4"));
    EXPECT_EQ (p.getProgramName (4), juce::String::repeatedString ("abcde", 8));
    // Clamped to the last program, whose factory cutoff is 5400 Hz; that is what makes the 333 Hz
    // below telling.
    EXPECT_EQ (p.getCurrentProgram(), 15);
    // The live parameters come from "PARAMETERS", not from the current program's snapshot.
    EXPECT_NEAR (actual (p, "padL1Cutoff"), 333.0f, 0.06f);

    // Without an index the state means program 0, and the 15 from the previous restore must not
    // stay.
    xml->removeAttribute ("currentProgram");
    const auto withoutIndex = binaryOf (*xml);
    p.setStateInformation (withoutIndex.getData(), (int) withoutIndex.getSize());
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (PadSynthPrograms, UnreadableStatesChangeNothing)
{
    PadSynthProcessor p;
    const auto before = programXml (programStateOf (p))->toString();

    juce::String deep;

    // 5000 opening tags that are never closed check that extreme nesting is refused as a whole.
    for (int i = 0; i < 5000; ++i)
        deep << "<A>";

    // Well-formed XML in the right binary form, refused for its root tag, which is not PADSYNTH.
    const juce::XmlElement wrongRoot ("PAD");
    const auto wrong = binaryOf (wrongRoot);

    juce::MemoryBlock deepBlock;
    {
        // The inner scope ends the stream before the block is used, because its destructor trims
        // the block to the bytes written.
        juce::MemoryOutputStream out (deepBlock, false);
        out.writeInt (0x21324356);
        out.writeInt (deep.getNumBytesAsUTF8() + 1);
        // Index 9 differs from the fresh processor's 3, so even a partial restore of this text
        // would show.
        out << "<PADSYNTH currentProgram=\"9\">" << deep;
        out.writeByte (0);
    }

    const char garbage[] = "not a state at all, just bytes";
    juce::MemoryBlock lying;
    {
        juce::MemoryOutputStream out (lying, false);
        out.writeInt (0x21324356);
        // A negative length stands in front of a complete element, so the text alone must not be
        // enough to have it restored.
        out.writeInt (-5);
        out << "<PADSYNTH currentProgram=\"9\"/>";
    }

    p.setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_EQ (programXml (programStateOf (p))->toString(), before);
    p.setStateInformation (wrong.getData(), (int) wrong.getSize());
    EXPECT_EQ (programXml (programStateOf (p))->toString(), before);
    p.setStateInformation (deepBlock.getData(), (int) deepBlock.getSize());
    EXPECT_EQ (programXml (programStateOf (p))->toString(), before);
    p.setStateInformation (lying.getData(), (int) lying.getSize());
    EXPECT_EQ (programXml (programStateOf (p))->toString(), before);
    p.setStateInformation (nullptr, 0);
    EXPECT_EQ (programXml (programStateOf (p))->toString(), before);
}

TEST (PadSynthPrograms, ValuesOutsideTheRangeAreClampedAndUnknownIdsKept)
{
    PadSynthProcessor source;
    auto xml = programXml (programStateOf (source));
    auto* parameters = xml->getChildByName ("PARAMETERS");

    for (auto* p : parameters->getChildIterator())
    {
        // `v` holds the 0 to 1 form, so 7.5 is clamped to 1 and gives 18000 Hz. Read as Hz, it
        // would have ended at the lower limit of 70.
        if (p->getStringAttribute ("id") == "padL1Cutoff")
            p->setAttribute ("v", 7.5);
        else if (p->getStringAttribute ("id") == "padL1Drive")
            p->removeAttribute ("v");
    }

    // Program 0 is used because the current one is 3, so this snapshot is not the one in live use
    // while the foreign entry is followed through.
    auto* state = xml->getChildByName ("PROGRAMS")->getChildElement (0)->getChildByName ("STATE");
    auto* unknown = state->createNewChildElement ("P");
    unknown->setAttribute ("id", "padFutureThing");
    unknown->setAttribute ("v", 0.25);

    PadSynthProcessor p;
    // Moved off 0 first, so that the 0 read below must come from the restore and not from an
    // untouched parameter.
    setActual (p, "padL1Drive", 0.5f);
    const auto block = binaryOf (*xml);
    p.setStateInformation (block.getData(), (int) block.getSize());

    EXPECT_NEAR (actual (p, "padL1Cutoff"), 18000.0f, 0.1f);
    EXPECT_NEAR (actual (p, "padL1Drive"), 0.0f, 1.0e-6f);   // a missing value reads as 0

    // An id without a matching parameter must come out again, so that saving does not lose what
    // the state held.
    const auto again = programXml (programStateOf (p));
    const auto* rewritten = again->getChildByName ("PROGRAMS")->getChildElement (0)->getChildByName ("STATE");
    EXPECT_NE (rewritten->getChildByAttribute ("id", "padFutureThing"), nullptr);
}

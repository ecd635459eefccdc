// The pads' saved states, damaged (the continuous pad's and the synth pad's): a state that cannot be read changes
// nothing, and one that can be read leaves every setting in its range and saves back to itself.

#include "tests/pads/PadTestSupport.h"
#include "tests/support/Mutation.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace belvarion::test::pads;
using belvarion::test::freshFolder;
using belvarion::test::Mutator;
using belvarion::test::mutationInputs;

namespace
{
    // Gives the pad's settings as the bytes a host would store; the tests compare these bytes, not
    // single fields, to see whether anything changed.
    juce::MemoryBlock padStateOf (PadProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

TEST (PadStateMutation, DamagedStatesAreRefusedWholeOrReadIntoRange)
{
    installServices (freshFolder ("managed"));
    juce::MemoryBlock good;

    {
        PadProcessor p;

        // The keys get differing values, all inside the ranges checked below: k = 7 gives oitava
        // 2, nota 43, modoVel 1, velFixa 97 and disparo 2.
        for (int k = 0; k < 12; ++k)
        {
            p.tomSettings[(size_t) k].oitava = k % 5;
            p.tomSettings[(size_t) k].nota = 36 + k;
            p.tomSettings[(size_t) k].modoVel = k % 3;
            p.tomSettings[(size_t) k].velFixa = 90 + k;
            p.tomSettings[(size_t) k].disparo = (k + 1) % 3;
        }

        good = padStateOf (p);
    }

    // The state of a pad with just key 5 changed. The good state has disparo 0 there ((5 + 1) %
    // 3), so reading it intact cannot leave the pad looking like this one.
    juce::MemoryBlock before;

    {
        PadProcessor p;
        p.tomSettings[5].disparo = 1;
        before = padStateOf (p);
    }

    Mutator mutator (4907);
    const int inputs = mutationInputs (300);

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        // A new pad for each input, so nothing read from an earlier one carries over. The
        // assertion also proves that equal settings save to equal bytes, which the comparison with
        // `before` depends on.
        PadProcessor p;
        p.tomSettings[5].disparo = 1;
        ASSERT_TRUE (padStateOf (p) == before);
        p.setStateInformation (damaged.getData(), (int) damaged.getSize());
        const auto after = padStateOf (p);

        // Equal bytes mean that the input changed nothing, so there are no newly read values to
        // check.
        if (after == before)
            continue;

        // Damage may leave a well-formed state with absurd numbers, and reading has to bring them
        // into range. PadStateTest shows how: oitava 20 becomes 8 and velFixa 0 becomes 1, but
        // modoVel 5 becomes 0, not 2.
        for (const auto& t : p.tomSettings)
        {
            EXPECT_TRUE (t.oitava >= -2 && t.oitava <= 8) << t.oitava;
            EXPECT_TRUE (t.nota >= -1 && t.nota <= 127) << t.nota;
            EXPECT_TRUE (t.modoVel >= 0 && t.modoVel <= 2) << t.modoVel;
            EXPECT_TRUE (t.velFixa >= 1 && t.velFixa <= 127) << t.velFixa;
            EXPECT_TRUE (t.disparo >= 0 && t.disparo <= 2) << t.disparo;
        }

        // What was read saves back to itself.
        p.setStateInformation (after.getData(), (int) after.getSize());
        EXPECT_TRUE (padStateOf (p) == after);
    }
}

TEST (PadStateMutation, DamagedSynthPadStatesChangeNothingOrReadIntoRange)
{
    const auto synthStateOf = [] (PadSynthProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    };

    juce::MemoryBlock good;

    {
        PadSynthProcessor p;
        p.setCurrentProgram (6);
        // The name has a character outside ASCII, two bytes in UTF-8, so the round trip covers
        // more than plain ASCII names.
        p.changeProgramName (11, juce::String::fromUTF8 ("Coro \xc3\x8dntimo"));
        p.favourites[4] = true;
        auto* drive = p.getParameterById ("padL3Drive");
        ASSERT_NE (drive, nullptr);
        drive->setValueNotifyingHost (0.4f);
        good = synthStateOf (p);
    }

    // One processor serves all the inputs here, unlike the test above, so it is put back to
    // `before` at the start of each round. That works only if the saved state covers whatever a
    // damaged one may have changed, which the assertion in the loop checks.
    PadSynthProcessor p;
    const auto before = synthStateOf (p);

    Mutator mutator (4909);
    const int inputs = mutationInputs (150);

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        p.setStateInformation (before.getData(), (int) before.getSize());
        ASSERT_TRUE (synthStateOf (p) == before);
        p.setStateInformation (damaged.getData(), (int) damaged.getSize());
        const auto after = synthStateOf (p);

        if (after == before)
            continue;

        for (auto* parameter : p.getParameters())
        {
            // getValue gives the normalised value, so 0 to 1 fits all parameters, whatever their
            // own units.
            const auto value = parameter->getValue();
            EXPECT_TRUE (std::isfinite (value) && value >= 0.0f && value <= 1.0f) << parameter->getName (40) << " " << value;
        }

        EXPECT_TRUE (juce::isPositiveAndBelow (p.getCurrentProgram(), PadSynthProcessor::numFactoryPrograms));

        // A program name read from a state follows the rules of renaming: never empty, at most 40 characters.
        for (int program = 0; program < PadSynthProcessor::numFactoryPrograms; ++program)
        {
            // Trimming first makes a name of nothing but spaces count as empty.
            const auto name = p.getProgramName (program);
            EXPECT_TRUE (name.trim().isNotEmpty() && name.length() <= 40) << program << ": \"" << name << "\"";
        }

        // What was read saves back to itself.
        PadSynthProcessor again;
        // A second processor reads the state, so a value still held by the first cannot make the
        // comparison pass.
        again.setStateInformation (after.getData(), (int) after.getSize());
        EXPECT_TRUE (synthStateOf (again) == after);
    }
}

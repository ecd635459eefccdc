/*
 * Tests two helpers of the scan. The first merges a requested description, the one read from the
 * live instance and the measured evidence into the final role of a plug-in. The second group reads
 * and edits the list of problem files, and here it is given a FIFO and a missing file. The role
 * cases are a table, and its rows together spell out which source wins.
 */
#include "plugins/scan/PluginRoles.h"
#include "files/RegularFiles.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionPluginScan;

TEST (PluginRoles, AValidatedDescriptionIsCorrectedByTheRequestAndTheLiveInstance)
{
    struct Side { const char* category; bool instrument; int ins, outs; };
    struct Case
    {
        const char* name;
        Side requested, runtime;
        // Filled in the order MIDI input accepted, input channels, output channels; -1 stands for
        // a count that was not obtained.
        RuntimePluginRoleEvidence evidence;
        bool changed;
        const char* category;
        bool instrument;
        int ins, outs;
    };

    // Channel counts come from the evidence and not from the request: evidence 2/2 turns runtime
    // 0/0 into 2/2, while evidence -1/-1 keeps runtime 1/1 although the request says 2/2. The
    // instrument flag can come from the request, from a category token or from MIDI without
    // inputs, and it is only ever added. A blank runtime category takes the requested text with
    // its spaces, so " Synth " stays as it is and still counts as an instrument token.
    const Case cases[] = {
        { "empty runtime category taken from the request, MIDI instrument evidence",
          { "Synth", false, 0, 0 }, { "", false, 0, 0 }, { true, 0, 2 }, true, "Synth", true, 0, 2 },
        { "effect with MIDI and equal channels keeps its role and is unchanged",
          { "Fx", false, 2, 2 }, { "Fx", false, 2, 2 }, { true, 2, 2 }, false, "Fx", false, 2, 2 },
        { "effect whose channel counts differ is changed but stays an effect",
          { "Fx", false, 2, 2 }, { "Fx", false, 0, 0 }, { true, 2, 2 }, true, "Fx", false, 2, 2 },
        { "negative evidence leaves the channel counts alone",
          { "Fx", false, 2, 2 }, { "Fx", false, 1, 1 }, { false, -1, -1 }, false, "Fx", false, 1, 1 },
        { "the requested flag makes an instrument",
          { "Fx", true, 0, 2 }, { "Fx", false, 0, 2 }, { false, -1, -1 }, true, "Fx", true, 0, 2 },
        { "a flag once set is never cleared",
          { "Fx", false, 2, 2 }, { "Fx", true, 2, 2 }, { false, 2, 2 }, false, "Fx", true, 2, 2 },
        { "a runtime category with an instrument token",
          { "", false, 0, 2 }, { "Fx|Instrument", false, 0, 2 }, { false, -1, -1 }, true, "Fx|Instrument", true, 0, 2 },
        { "MIDI with inputs is not instrument evidence",
          { "", false, 2, 2 }, { "", false, 2, 2 }, { true, 2, 2 }, false, "", false, 2, 2 },
        { "a blank runtime category is replaced by the untrimmed request",
          { " Synth ", false, 0, 2 }, { "  ", false, 0, 2 }, { false, -1, -1 }, true, " Synth ", true, 0, 2 },
    };

    for (auto& c : cases)
    {
        juce::PluginDescription requested, runtime;
        requested.category = c.requested.category;
        requested.isInstrument = c.requested.instrument;
        requested.numInputChannels = c.requested.ins;
        requested.numOutputChannels = c.requested.outs;
        runtime.category = c.runtime.category;
        runtime.isInstrument = c.runtime.instrument;
        runtime.numInputChannels = c.runtime.ins;
        runtime.numOutputChannels = c.runtime.outs;

        // The call edits runtime in place and returns whether anything changed, so the checks
        // below must follow it. A row with false also proves that an already correct description
        // is not reported as changed.
        EXPECT_EQ (normalizarPapelDoPluginValidado (requested, runtime, c.evidence), c.changed) << c.name;
        EXPECT_EQ (runtime.category, c.category) << c.name;
        EXPECT_EQ (runtime.isInstrument, c.instrument) << c.name;
        EXPECT_EQ (runtime.numInputChannels, c.ins) << c.name;
        EXPECT_EQ (runtime.numOutputChannels, c.outs) << c.name;
    }
}

TEST (PluginRoles, ADeadMansPedalThatIsNoRegularFileIsUnreadableAndNeverOpened)
{
    // The scan reads the pedal on the message thread before it starts and on its own thread around every file: a
    // FIFO in its place must make neither wait.
    const auto folder = belvarion::test::freshFolder ("pedal-fifo");
    const auto fifo = belvarion::test::makeFifo (folder.getChildFile ("PluginsComProblema.txt"));
    // An empty File here means the FIFO could not be made, and the checks below would then prove
    // nothing.
    ASSERT_NE (fifo, juce::File());
    // Must exist before the first read, so that an opening by either helper is noticed.
    const belvarion::test::FifoTripwire tripwire { fifo };

    const auto read = lerListaDeProblemas (fifo);
    // readOk separates "could not be read" from "has no entries"; both give an empty list of
    // lines.
    EXPECT_FALSE (read.readOk);
    EXPECT_TRUE (read.lines.isEmpty());
    EXPECT_EQ (removerAudioUnitsDeSistemaDoDeadMansPedal (fifo), 0);
    // The removal must not put a regular file in place of the FIFO either.
    EXPECT_EQ (belvarion::files::kindOf (fifo), belvarion::files::FileKind::fifo) << "left as it is";
    EXPECT_TRUE (tripwire.opened().isEmpty());

    EXPECT_TRUE (lerListaDeProblemas (folder.getChildFile ("absent.txt")).readOk) << "no pedal is an empty one";
}

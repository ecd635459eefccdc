// The samples a SoundFont preset plays, judged from their headers: a sample without a sample rate, one whose end
// lies beyond the file's sample data and one that ends where it starts are named for the preset that plays them,
// and only for it; a damaged file, a cut one and a FIFO give no verdict (and never a crash, a read past the file or
// a wait).

#include "soundfont/SoundFontEngine.h"
#include "soundfont/SoundFontSamples.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/Mutation.h"
#include "tests/support/SoundFontBuilder.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using Fault = solmeasf2::UnplayableSample::Fault;

namespace
{
    /** One preset per kind of sample: "Bom" (0, 0) whole; "Sem Taxa" (0, 1) whole below middle C and without a
        rate above it; "Fora" (0, 2) ending far beyond the data; "Vazia" (8, 2) ending where it starts. */
    juce::File fontOfDamagedSamples()
    {
        SoundFontBuilder b;
        const auto whole = b.addSineSample ("limpa", 100, 10, 44100, 60);
        const auto rateless = b.addSineSample ("muda", 100, 10, 0, 60);
        const auto beyond = b.addSineSample ("longa", 100, 10, 44100, 60);
        const auto empty = b.addSineSample ("vazia", 100, 10, 44100, 60);
        b.claimSampleEnd (beyond, 0xFFFFFFF0u);
        b.claimSampleEnd (empty, 0);

        SoundFontBuilder::Zone low { whole }, high { rateless };
        low.keyHi = 59;
        high.keyLo = 60;

        b.addPreset ("Bom", 0, 0, b.addInstrument ("bom", { { whole } }));
        b.addPreset ("Sem Taxa", 0, 1, b.addInstrument ("sem taxa", { low, high }));
        b.addPreset ("Fora", 0, 2, b.addInstrument ("fora", { { beyond } }));
        b.addPreset ("Vazia", 8, 2, b.addInstrument ("vazia", { { empty } }));
        auto file = freshFolder ("sf2-samples").getChildFile ("danificadas.sf2");
        EXPECT_TRUE (b.writeTo (file));
        return file;
    }
}

TEST (SoundFontSamples, NamesTheFirstDamagedSampleOfThePresetThatPlaysIt)
{
    const auto file = fontOfDamagedSamples();
    const struct
    {
        int bank, program;
        Fault fault;
        const char* sample;
    } cases[] = {
        { 0, 0, Fault::none, "" },
        { 0, 1, Fault::noSampleRate, "muda" },
        { 0, 2, Fault::outsideTheData, "longa" },
        { 8, 2, Fault::outsideTheData, "vazia" },
        { 0, 99, Fault::none, "" },   // no such preset
    };

    for (const auto& c : cases)
    {
        const auto found = solmeasf2::firstUnplayableSample (file, c.bank, c.program);
        EXPECT_EQ (found.fault, c.fault) << c.bank << ":" << c.program;
        EXPECT_EQ (found.name, c.sample) << c.bank << ":" << c.program;
    }

    // The player's presets carry the bank and program the headers are looked up by.
    auto player = solmeasf2::SoundFontInstance::load (file, 48000.0, 16);
    ASSERT_NE (player, nullptr);
    ASSERT_EQ (player->getPresets().size(), 4);
    EXPECT_EQ (player->getPresets()[3].name, "Vazia");
    EXPECT_EQ (player->getPresets()[3].bank, 8);
    EXPECT_EQ (player->getPresets()[3].program, 2);
}

TEST (SoundFontSamples, ADamagedCutOrNonRegularFileGivesNoVerdict)
{
    const auto good = fontOfDamagedSamples();
    const auto folder = good.getParentDirectory();
    juce::MemoryBlock whole;
    ASSERT_TRUE (good.loadFileAsData (whole));

    EXPECT_EQ (solmeasf2::firstUnplayableSample (folder.getChildFile ("nada.sf2"), 0, 1).fault, Fault::none);
    EXPECT_EQ (solmeasf2::firstUnplayableSample (folder, 0, 1).fault, Fault::none) << "a folder";

    const auto fifo = makeFifo (folder.getChildFile ("fila.sf2"));
    ASSERT_NE (fifo, juce::File());
    {
        const FifoTripwire tripwire ({ fifo });
        EXPECT_EQ (solmeasf2::firstUnplayableSample (fifo, 0, 1).fault, Fault::none);
        EXPECT_TRUE (tripwire.opened().isEmpty()) << "the FIFO was opened";
    }

    // The preset records close the file: cut anywhere, they cannot be followed.
    const auto cut = folder.getChildFile ("cortado.sf2");

    for (size_t size : { (size_t) 4, (size_t) 12, whole.getSize() / 2, whole.getSize() - 30 })
    {
        ASSERT_TRUE (cut.replaceWithData (whole.getData(), size));
        EXPECT_EQ (solmeasf2::firstUnplayableSample (cut, 0, 1).fault, Fault::none) << "cut at " << size;
    }

    // Damaged copies of every kind: an answer, never a read outside what was read.
    Mutator mutator (20240917);
    const auto damaged = folder.getChildFile ("danificado.sf2");

    for (int i = 0; i < mutationInputs (300); ++i)
    {
        juce::String kind;
        const auto bytes = mutator.next (whole, kind);
        ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));

        for (int program = 0; program < 3; ++program)
            (void) solmeasf2::firstUnplayableSample (damaged, 0, program);
    }
}

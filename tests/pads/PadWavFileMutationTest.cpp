// The pad's WAV reader fed damaged copies of a good file: every copy is either refused with a reason or read with
// no more frames than its bytes hold, every one of which reads, to the end and without the reader stalling, as a
// finite sample.

#include "pads/PadWavFile.h"
#include "tests/pads/PadTestSupport.h"
#include "tests/support/Mutation.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace belvarion::test::pads;

TEST (PadWavFileMutation, ADamagedCopyIsRefusedWithAReasonOrReadOnlyAsFarAsItsBytesGo)
{
    // A short stereo pad with a loop in its sampler chunk, as players' files often have.
    const auto folder = belvarion::test::freshFolder ("wav-mutation");
    const auto good = folder.getChildFile ("good.wav");
    writeWav (good, 16000.0, 2, 4000, [] (int i, int ch) { return padTone (i, ch, 16000.0, 220.0); }, 1000, 3999);
    juce::MemoryBlock original;
    ASSERT_TRUE (good.loadFileAsData (original));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    belvarion::test::Mutator mutator (20240611);
    const auto damaged = folder.getChildFile ("pad_G.wav");
    const int inputs = belvarion::test::mutationInputs (300);

    for (int step = 0; step < inputs; ++step)
    {
        juce::String kind;
        const auto bytes = mutator.next (original, kind);
        damaged.deleteFile();
        ASSERT_TRUE (bytes.getSize() == 0 ? damaged.create().wasOk() : damaged.replaceWithData (bytes.getData(), bytes.getSize()));
        SCOPED_TRACE ("step " + juce::String (step) + ": " + kind);

        auto wav = belvarion::pads::openPadWav (damaged, formats);

        if (wav.reader == nullptr)
        {
            EXPECT_TRUE (wav.refusal.isNotEmpty());
            continue;
        }

        EXPECT_TRUE (wav.refusal.isEmpty()) << wav.refusal;
        auto& reader = *wav.reader;
        ASSERT_GE ((int) reader.numChannels, 1);
        ASSERT_GT (reader.sampleRate, 0.0);
        ASSERT_GE (reader.lengthInSamples, 1);

        // A header's sizes never promise frames the file does not hold.
        const bool riff = bytes.getSize() >= 4 && std::memcmp (bytes.getData(), "RIFF", 4) == 0;
        const auto bytesPerFrame = (juce::int64) reader.numChannels * (juce::int64) std::max (1u, reader.bitsPerSample / 8);

        if (riff)
        {
            EXPECT_LE (reader.lengthInSamples * bytesPerFrame, (juce::int64) bytes.getSize());
        }

        const auto frames = (int) std::min<juce::int64> (reader.lengthInSamples, 100000);
        juce::AudioBuffer<float> read (juce::jlimit (1, 2, (int) reader.numChannels), frames);
        reader.read (&read, 0, frames, 0, true, true);
        EXPECT_TRUE (allFinite (read));
    }
}

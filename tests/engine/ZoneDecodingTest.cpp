// Decoding a timbre's files into zones: what stays in memory and what streams, the trimmed lead-in, the measured
// level, names, channels, unreadable files, the decoder threads (file order kept) and cancellation.

#include "engine/content/TimbreZone.h"
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <unistd.h>

using namespace belvarion::test;
using Library = VedizurTimbreLibrary;

namespace
{
    juce::File wav (const juce::String& name, double rate, int channels, int frames,
                    const std::function<float (int, int)>& f, const juce::String& folder = "decode")
    {
        auto file = freshFolder (folder).getChildFile (name);
        library::writeWav (file, rate, channels, frames, f);
        return file;
    }

    Library::ZoneList decodeOne (const juce::File& file)
    {
        return Library::decodeZonesSerial ({ file }, nullptr, nullptr);
    }
}

TEST (ZoneDecoding, DecoderThreadsFollowTheFileAndProcessorCounts)
{
    const struct { int processors, files, threads; } cases[] = {
        { 8, 63, 1 }, { 8, 64, 4 }, { 16, 200, 4 }, { 6, 64, 3 }, { 5, 64, 2 }, { 4, 64, 2 },
        { 3, 200, 1 }, { 2, 200, 1 }, { 1, 500, 1 }, { 0, 100, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Library::decoderThreadsFor (c.processors, c.files), c.threads) << c.processors << " " << c.files;
}

TEST (ZoneDecoding, AShortFileLivesWhollyInMemory)
{
    const auto file = wav ("Grand-C4-V90-1.wav", 48000.0, 2, 24000, [] (int, int) { return 0.25f; });
    const auto zones = decodeOne (file);
    ASSERT_EQ (zones.size(), 1u);
    const auto& z = *zones[0];

    EXPECT_EQ (z.fileName, "Grand-C4-V90-1.wav");
    EXPECT_EQ (z.rootNote, 72);
    EXPECT_EQ (z.velHi, 90);
    EXPECT_TRUE (z.rootFromName);
    EXPECT_DOUBLE_EQ (z.sampleRate, 48000.0);
    EXPECT_EQ (z.head.getNumChannels(), 2);
    EXPECT_EQ (z.head.getNumSamples(), 24000);
    EXPECT_EQ (z.totalFrames, 24000);
    EXPECT_FALSE (z.streams);
    EXPECT_EQ (z.source->file, file);
    EXPECT_EQ (z.source->length, 24000);
    EXPECT_NEAR (z.levelDb, 20.0f * std::log10 (0.25f), 0.01f);
}

TEST (ZoneDecoding, AQuietLeadInIsTrimmedAndTheRestStreams)
{
    // 10 s at 44.1 kHz whose first 50 ms are silent.
    const int lead = 2205, frames = 441000;
    const auto file = wav ("C3.wav", 44100.0, 1, frames, [] (int i, int) { return i < lead ? 0.0f : 0.5f; });
    const auto zones = decodeOne (file);
    ASSERT_EQ (zones.size(), 1u);
    const auto& z = *zones[0];

    EXPECT_EQ (z.source->startFrame, lead);
    EXPECT_EQ (z.head.getNumChannels(), 1);
    EXPECT_EQ (z.head.getNumSamples(), 33075 - lead);
    EXPECT_FLOAT_EQ (z.head.getSample (0, 0), 0.5f);
    EXPECT_EQ (z.totalFrames, frames - lead);
    EXPECT_EQ (z.source->length, frames - lead);
    EXPECT_EQ (z.source->numChannels, 1);
    EXPECT_TRUE (z.streams);
    EXPECT_NEAR (z.levelDb, 20.0f * std::log10 (0.5f), 0.01f);
}

TEST (ZoneDecoding, LeadInAndLevelRules)
{
    // Silent for more than 0.12 s: nothing is trimmed. Silent throughout: no level.
    const auto late = decodeOne (wav ("late.wav", 44100.0, 1, 44100, [] (int i, int) { return i < 6000 ? 0.0f : 0.5f; }));
    ASSERT_EQ (late.size(), 1u);
    EXPECT_EQ (late[0]->source->startFrame, 0);
    EXPECT_EQ (late[0]->head.getNumSamples(), 33075);
    EXPECT_NEAR (late[0]->levelDb, 20.0f * std::log10 (0.5f), 0.05f);

    const auto silent = decodeOne (wav ("silent.wav", 44100.0, 2, 22050, [] (int, int) { return 0.0f; }));
    ASSERT_EQ (silent.size(), 1u);
    EXPECT_EQ (silent[0]->levelDb, -100.0f);
    EXPECT_EQ (silent[0]->source->startFrame, 0);
}

TEST (ZoneDecoding, OnlyTheFirstTwoOfFourChannelsAreUsed)
{
    const auto zones = decodeOne (wav ("quad.wav", 44100.0, 4, 4410, [] (int, int c) { return 0.1f * (float) (c + 1); }));
    ASSERT_EQ (zones.size(), 1u);
    EXPECT_EQ (zones[0]->head.getNumChannels(), 2);
    EXPECT_EQ (zones[0]->source->numChannels, 2);
    EXPECT_NEAR (zones[0]->head.getSample (0, 100), 0.1f, 0.001f);
    EXPECT_NEAR (zones[0]->head.getSample (1, 100), 0.2f, 0.001f);
}

TEST (ZoneDecoding, NamesNoParserReadsPlayFromMiddleC)
{
    const auto zones = decodeOne (wav ("whatever take 3.wav", 44100.0, 1, 4410, [] (int, int) { return 0.2f; }));
    ASSERT_EQ (zones.size(), 1u);
    EXPECT_EQ (zones[0]->rootNote, 60);
    EXPECT_EQ (zones[0]->velHi, 127);
    EXPECT_FALSE (zones[0]->rootFromName);
}

TEST (ZoneDecoding, UnreadableAndEmptyFilesYieldNoZone)
{
    const auto folder = freshFolder ("unreadable");
    const auto text = folder.getChildFile ("C3.wav");
    library::writeText (text, "RIFF but not really");
    const auto empty = folder.getChildFile ("D3.wav");
    library::writeWav (empty, 44100.0, 1, 0, [] (int, int) { return 0.0f; });
    const auto good = folder.getChildFile ("E3.wav");
    library::writeWav (good, 44100.0, 1, 4410, [] (int, int) { return 0.2f; });

    const auto zones = Library::decodeZones ({ text, empty, good, folder.getChildFile ("missing.wav") }, nullptr, nullptr);
    ASSERT_EQ (zones.size(), 1u);
    EXPECT_EQ (zones[0]->fileName, "E3.wav");
}

TEST (ZoneDecoding, AFileCutShortKeepsTheFramesItHoldsAndOneWithNoneIsRefused)
{
    // Files whose header claims one second while the file was cut after `kept` frames (0: the header alone).
    struct Case { const char* name; bool aiff; int channels; int bits; int kept; };
    const Case cases[] = {
        { "C3.wav", false, 1, 16, 1000 },
        { "D3.wav", false, 2, 24, 777 },
        { "E3.aif", true, 1, 16, 1500 },
        { "F3.aif", true, 2, 24, 333 },
        { "G3.wav", false, 2, 16, 0 },
        { "A3.aif", true, 1, 16, 0 },
    };
    constexpr int claimed = 44100;
    const auto folder = freshFolder ("cut-short");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        {
            std::unique_ptr<juce::AudioFormat> format;

            if (c.aiff)
                format = std::make_unique<juce::AiffAudioFormat>();
            else
                format = std::make_unique<juce::WavAudioFormat>();

            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
            ASSERT_NE (stream, nullptr);
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream.get(), 44100.0, (unsigned) c.channels,
                                                                                      c.bits, {}, 0));
            ASSERT_NE (writer, nullptr);
            stream.release();
            juce::AudioBuffer<float> buffer (c.channels, claimed);

            for (int ch = 0; ch < c.channels; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, claimed);

            writer->writeFromAudioSampleBuffer (buffer, 0, claimed);
        }

        const auto bytesPerFrame = (juce::int64) c.channels * c.bits / 8;
        const auto header = file.getSize() - claimed * bytesPerFrame;
        ASSERT_GT (header, 0);
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), header + c.kept * bytesPerFrame), 0);

        const auto zones = decodeOne (file);

        if (c.kept == 0)
        {
            EXPECT_TRUE (zones.empty()) << "a zone of silence is refused";
            continue;
        }

        ASSERT_EQ (zones.size(), 1u);
        const auto& z = *zones[0];
        EXPECT_EQ (z.totalFrames, c.kept);
        EXPECT_EQ (z.source->length, c.kept);
        EXPECT_FALSE (z.streams) << "nothing is left to stream past the frames in the file";
        ASSERT_EQ (z.head.getNumSamples(), c.kept);

        for (int ch = 0; ch < z.head.getNumChannels(); ++ch)
            EXPECT_NEAR (z.head.getMagnitude (ch, 0, c.kept), 0.5f, 0.001f);

        EXPECT_NEAR (z.head.getSample (0, c.kept - 1), 0.5f, 0.001f) << "the last kept frame is sound, not padding";
        EXPECT_NEAR (z.levelDb, 20.0f * std::log10 (0.5f), 0.05f);
    }
}

TEST (ZoneDecoding, UpperCaseExtensionsDecodeLikeLowerCaseOnes)
{
    const auto folder = freshFolder ("cases");
    std::vector<juce::File> files;

    for (const auto* name : { "C3.WAV", "D3.Wav", "E3.wav" })
    {
        files.push_back (folder.getChildFile (name));
        library::writeWav (files.back(), 44100.0, 1, 4410, [] (int, int) { return 0.2f; });
    }

    const auto zones = Library::decodeZones (files, nullptr, nullptr);
    ASSERT_EQ (zones.size(), 3u);
    EXPECT_EQ (zones[0]->rootNote, 60);
    EXPECT_EQ (zones[1]->rootNote, 62);
    EXPECT_EQ (zones[2]->rootNote, 64);
}

TEST (ZoneDecoding, DecoderThreadsKeepTheFileOrder)
{
    const auto folder = freshFolder ("many");
    std::vector<juce::File> files;

    for (int i = 0; i < 64; ++i)
    {
        // Roots from the names, in an order unlike the file order.
        const auto name = "Set-C" + juce::String ((i * 7) % 6 + 1) + "-V" + juce::String (i + 1) + "-" + juce::String (i) + ".wav";
        files.push_back (folder.getChildFile (name));
        library::writeWav (files.back(), 44100.0, 1, 2205, [] (int, int) { return 0.2f; });
    }

    const auto serial = Library::decodeZones (files, nullptr, nullptr, 1);
    const auto parallel = Library::decodeZones (files, nullptr, nullptr, 8);
    ASSERT_EQ (serial.size(), 64u);
    ASSERT_EQ (parallel.size(), 64u);

    for (size_t i = 0; i < 64; ++i)
    {
        EXPECT_EQ (parallel[i]->fileName, files[i].getFileName());
        EXPECT_EQ (parallel[i]->rootNote, serial[i]->rootNote);
        EXPECT_EQ (parallel[i]->keyLo, serial[i]->keyLo);
        EXPECT_EQ (parallel[i]->keyHi, serial[i]->keyHi);
        EXPECT_EQ (parallel[i]->velLo, serial[i]->velLo);
        EXPECT_EQ (parallel[i]->velHi, serial[i]->velHi);
    }
}

TEST (ZoneDecoding, ARaisedFlagReturnsNothingAndEveryDecoderThreadEnds)
{
    const auto folder = freshFolder ("cancelled");
    std::vector<juce::File> files;

    for (int i = 0; i < 200; ++i)
    {
        files.push_back (folder.getChildFile ("f" + juce::String (i) + ".wav"));
        library::writeWav (files.back(), 44100.0, 2, 44100, [] (int j, int) { return 0.3f * (float) std::sin (j * 0.05); });
    }

    std::atomic<bool> cancel { true }, stopping { false };
    EXPECT_TRUE (Library::decodeZones (files, &stopping, &cancel, 8).empty());
    EXPECT_TRUE (Library::decodeZones (files, &cancel, nullptr, 8).empty());

    // Raised while the decoder threads read.
    cancel = false;
    std::thread raiser ([&] { juce::Thread::sleep (5); cancel = true; });
    const auto zones = Library::decodeZones (files, &stopping, &cancel, 8);
    raiser.join();
    EXPECT_TRUE (zones.empty());
}

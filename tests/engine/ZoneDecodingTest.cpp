// Decoding a timbre's files into zones: what stays in memory and what streams, the trimmed lead-in, the measured
// level, names, channels, unreadable files and why each was left out, the decoder threads (file order kept) and
// cancellation.

#include "engine/content/TimbreZone.h"
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/RawWav.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

#include <unistd.h>

using namespace belvarion::test;
using Library = VedizurTimbreLibrary;

namespace
{
    // The sample function receives the frame first and the channel second.
    juce::File wav (const juce::String& name, double rate, int channels, int frames,
                    const std::function<float (int, int)>& f, const juce::String& folder = "decode")
    {
        auto file = freshFolder (folder).getChildFile (name);
        library::writeWav (file, rate, channels, frames, f);
        return file;
    }

    Library::ZoneList decodeOne (const juce::File& file)
    {
        // Goes straight to the serial decoder with no flags to cancel it, so these tests do not
        // depend on threads.
        return Library::decodeZonesSerial ({ file }, nullptr, nullptr);
    }
}

// Below 64 files one thread does the work. From there on it is half the processors, rounded down
// and kept between 1 and 4: 5 processors give 2, 16 give 4, and 0 still gives 1.
TEST (ZoneDecoding, DecoderThreadsFollowTheFileAndProcessorCounts)
{
    const struct { int processors, files, threads; } cases[] = {
        { 8, 63, 1 }, { 8, 64, 4 }, { 16, 200, 4 }, { 6, 64, 3 }, { 5, 64, 2 }, { 4, 64, 2 },
        { 3, 200, 1 }, { 2, 200, 1 }, { 1, 500, 1 }, { 0, 100, 1 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Library::decoderThreadsFor (c.processors, c.files), c.threads) << c.processors << " " << c.files;
}

// Half a second of sound lies below the 0.75 s that a zone keeps in memory, so there is nothing
// left to stream.
TEST (ZoneDecoding, AShortFileLivesWhollyInMemory)
{
    const auto file = wav ("Grand-C4-V90-1.wav", 48000.0, 2, 24000, [] (int, int) { return 0.25f; });
    const auto zones = decodeOne (file);
    ASSERT_EQ (zones.size(), 1u);
    const auto& z = *zones[0];

    EXPECT_EQ (z.fileName, "Grand-C4-V90-1.wav");
    // C4 is 72 in this numbering, which puts middle C, note 60, at C3.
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
    // A constant 0.25 measures about -12.04 dB.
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

    // The start frame is a position in the file. Playback begins there, so the 2205 silent frames
    // are skipped and not shifted into the zone.
    EXPECT_EQ (z.source->startFrame, lead);
    EXPECT_EQ (z.head.getNumChannels(), 1);
    // The limit of 33075 frames, 0.75 s at 44.1 kHz, is counted from the start of the file, so
    // trimming shortens the part in memory to 30870 frames.
    EXPECT_EQ (z.head.getNumSamples(), 33075 - lead);
    EXPECT_FLOAT_EQ (z.head.getSample (0, 0), 0.5f);
    // Both lengths count from the trimmed start: 441000 - 2205 = 438795.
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
    // The silent beginning must not pull the level down: an average over all 33075 frames would
    // come out almost 0.9 dB lower, far outside the tolerance.
    EXPECT_NEAR (late[0]->levelDb, 20.0f * std::log10 (0.5f), 0.05f);

    const auto silent = decodeOne (wav ("silent.wav", 44100.0, 2, 22050, [] (int, int) { return 0.0f; }));
    ASSERT_EQ (silent.size(), 1u);
    // The floor stands in for the logarithm of zero, which would be minus infinity.
    EXPECT_EQ (silent[0]->levelDb, -100.0f);
    EXPECT_EQ (silent[0]->source->startFrame, 0);
}

TEST (ZoneDecoding, OnlyTheFirstTwoOfFourChannelsAreUsed)
{
    // Each channel has its own constant, 0.1 to 0.4, so the values show which channels were taken
    // and that the others were not mixed in.
    const auto zones = decodeOne (wav ("quad.wav", 44100.0, 4, 4410, [] (int, int c) { return 0.1f * (float) (c + 1); }));
    ASSERT_EQ (zones.size(), 1u);
    EXPECT_EQ (zones[0]->head.getNumChannels(), 2);
    EXPECT_EQ (zones[0]->source->numChannels, 2);
    EXPECT_NEAR (zones[0]->head.getSample (0, 100), 0.1f, 0.001f);
    EXPECT_NEAR (zones[0]->head.getSample (1, 100), 0.2f, 0.001f);
}

// The digit in the name must not be taken for a note. The root falls back to 60 at full velocity,
// and the flag records that it was not read from the name.
TEST (ZoneDecoding, NamesNoParserReadsPlayFromMiddleC)
{
    const auto zones = decodeOne (wav ("whatever take 3.wav", 44100.0, 1, 4410, [] (int, int) { return 0.2f; }));
    ASSERT_EQ (zones.size(), 1u);
    EXPECT_EQ (zones[0]->rootNote, 60);
    EXPECT_EQ (zones[0]->velHi, 127);
    EXPECT_FALSE (zones[0]->rootFromName);
}

// A bad file is passed over without stopping the ones after it, which is why the good file stands
// behind two bad ones.
TEST (ZoneDecoding, UnreadableAndEmptyFilesYieldNoZone)
{
    const auto folder = freshFolder ("unreadable");
    const auto text = folder.getChildFile ("C3.wav");
    library::writeText (text, "RIFF but not really");
    const auto empty = folder.getChildFile ("D3.wav");
    library::writeWav (empty, 44100.0, 1, 0, [] (int, int) { return 0.0f; });
    const auto good = folder.getChildFile ("E3.wav");
    library::writeWav (good, 44100.0, 1, 4410, [] (int, int) { return 0.2f; });

    // The last path is never created, so a file that has disappeared is covered as well.
    const auto zones = Library::decodeZones ({ text, empty, good, folder.getChildFile ("missing.wav") }, nullptr, nullptr);
    ASSERT_EQ (zones.size(), 1u);
    EXPECT_EQ (zones[0]->fileName, "E3.wav");
}

// Each row writes one kind of damaged file and names the report it should give. A report appears
// for files that were refused and also for a file kept in part, so zones and reports are not
// opposites: G4.wav is in both lists.
TEST (ZoneDecoding, EveryFileLeftOutOrKeptInPartIsSaidWithWhyInFileOrder)
{
    namespace why = belvarion::engine::leftout;
    using belvarion::engine::LeftOutFile;
    const auto folder = freshFolder ("left-out");

    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> write;   // null: no file at all
        LeftOutFile said;                                // empty name: a whole zone, nothing said
    };
    // These two build writers that run later, once the row's path is known. Inside this test the
    // name wav hides the helper function above.
    const auto wav = [] (RawWav w) { return [w] (const juce::File& f) { return w.writeTo (f); }; };
    const auto text = [] (const char* t) { return [t] (const juce::File& f) { return f.replaceWithText (t); }; };
    // The numbers given to a raw file are its channels, sample rate, frames written, frames the
    // header claims (-1 for no false claim) and the byte length it is cut to. A WAV file opens
    // with a 12-byte RIFF header and then the "fmt " chunk, so 10 bytes end inside the first and
    // 30 inside the second. D4.wav has no known signature, while E4.wav starts like FLAC and fails
    // later, hence the different reasons.
    const Case cases[] = {
        { "C3.wav", wav ({}), {} },
        { "D3.wav", wav ({ 1, 44100, 0, 44100 }), { "D3.wav", why::noFramesPresent (44100) } },   // a size that lies
        { "E3.wav", wav ({ 1, 44100, 22050, -1, 30 }), { "E3.wav", why::headerCutShort() } },     // cut inside "fmt "
        { "F3.wav", wav ({ 1, 44100, 22050, -1, 10 }), { "F3.wav", why::headerCutShort() } },     // cut inside "RIFF"
        { "G3.wav", text (""), { "G3.wav", why::emptyFile() } },
        { "A3.wav", wav ({ 0 }), { "A3.wav", why::noChannels() } },
        { "B3.wav", wav ({ 1, 0 }), { "B3.wav", why::noSampleRate() } },
        { "C4.wav", wav ({ 1, 44100, 0 }), { "C4.wav", why::noAudio() } },
        { "D4.wav", text ("isto nao e audio"), { "D4.wav", why::notAudio() } },
        { "E4.wav", text ("fLaC e depois nada"), { "E4.wav", why::unreadableAudio() } },
        { "F4.wav", nullptr, { "F4.wav", belvarion::engine::loadfailure::missingFile() } },
        // Kept, but only with the frames the file holds.
        { "G4.wav", wav ({ 1, 44100, 1000, 44100 }), { "G4.wav", {}, 1000, 44100 } },
    };

    std::vector<juce::File> files;
    std::vector<LeftOutFile> expected;

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        // A row without a writer leaves its path empty on purpose and still goes into the list.
        ASSERT_TRUE (c.write == nullptr || c.write (file)) << c.name;
        files.push_back (file);

        // The rows are walked in file order, so the expected reports are in file order too. Eleven
        // of the twelve rows expect one.
        if (c.said.fileName.isNotEmpty())
            expected.push_back (c.said);
    }

    std::vector<LeftOutFile> leftOut;
    const auto zones = Library::decodeZones (files, nullptr, nullptr, 0, &leftOut);
    ASSERT_EQ (zones.size(), 2u);
    EXPECT_EQ (zones[0]->fileName, "C3.wav");
    EXPECT_EQ (zones[1]->fileName, "G4.wav");
    // Written as a sum so that the check holds whether or not a lead-in was trimmed.
    EXPECT_EQ (zones[1]->source->startFrame + zones[1]->totalFrames, 1000) << "the frames in the file";
    // The sizes must agree before the loop below indexes both lists.
    ASSERT_EQ (leftOut.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (leftOut[i], expected[i]) << expected[i].fileName << ": " << leftOut[i].fileName << " (" << leftOut[i].reason << ")";

    // Spread over decoder threads, a large timbre says the same, in the same order.
    for (int i = 0; (int) files.size() < 64; ++i)
    {
        // The twelve rows are filled up to 64 files, the count from which several decoder threads
        // are used. The added files are whole and come last, so the expected reports stay the
        // same.
        files.push_back (folder.getChildFile ("good " + juce::String (i) + ".wav"));
        ASSERT_TRUE (RawWav {}.writeTo (files.back()));
    }

    std::vector<LeftOutFile> serial, parallel;
    // The fourth argument sets the number of threads, here one against eight.
    EXPECT_EQ (Library::decodeZones (files, nullptr, nullptr, 1, &serial).size(), Library::decodeZones (files, nullptr, nullptr, 8, &parallel).size());
    EXPECT_EQ (serial, expected);
    EXPECT_EQ (parallel, expected);
}

// The header still promises 44100 frames after the cut. Trusting it would give a zone mostly made
// of the silence that the reader fills in.
TEST (ZoneDecoding, AFileCutShortKeepsTheFramesItHoldsAndOneWithNoneIsRefused)
{
    // Files whose header claims one second while the file was cut after `kept` frames (0: the header alone).
    struct Case { const char* name; bool aiff; int channels; int bits; int kept; };
    // Both byte orders, one and two channels and two sample sizes are covered, because each
    // changes how many bytes make a frame.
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
            // The enclosing block matters: the writer must be destroyed, and with it the header
            // completed and the file closed, before the size is measured and the file is cut.
            std::unique_ptr<juce::AudioFormat> format;

            if (c.aiff)
                format = std::make_unique<juce::AiffAudioFormat>();
            else
                format = std::make_unique<juce::WavAudioFormat>();

            std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
            ASSERT_NE (stream, nullptr);
            // On success the writer takes over the stream, but on failure the caller still owns
            // it. That is why the pointer is released only after the null check.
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
        // What remains after subtracting the audio is the header, so the test needs no fixed
        // header size for either format.
        const auto header = file.getSize() - claimed * bytesPerFrame;
        ASSERT_GT (header, 0);
        // For D3.wav a frame takes 2 * 24 / 8 = 6 bytes, so 777 frames leave the header plus 4662
        // bytes.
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
        // Fatal on a mismatch, because the checks below read up to the last kept frame.
        ASSERT_EQ (z.head.getNumSamples(), c.kept);

        for (int ch = 0; ch < z.head.getNumChannels(); ++ch)
            EXPECT_NEAR (z.head.getMagnitude (ch, 0, c.kept), 0.5f, 0.001f);

        EXPECT_NEAR (z.head.getSample (0, c.kept - 1), 0.5f, 0.001f) << "the last kept frame is sound, not padding";
        // Averaging in padded silence would lower this level, so it also shows that the
        // measurement stops at the real end.
        EXPECT_NEAR (z.levelDb, 20.0f * std::log10 (0.5f), 0.05f);
    }
}

namespace
{
    /** Never near zero (0.1 to 0.5), so that any frame a reader pads with silence stands out from the sound. */
    float neverSilent (int i, int channel)
    {
        // A cosine with a period of 20 frames: channel 0 gives 0.5 at frame 0 and 0.1 at frame 10.
        // The other channel runs five frames ahead, a quarter period, so swapped channels would
        // differ.
        return 0.3f + 0.2f * (float) std::cos (juce::MathConstants<double>::twoPi * (i + 5 * channel) / 20.0);
    }

    /** Where the audio of an Ogg Vorbis file starts: the first page that ends a packet of sound (granule above 0). */
    juce::int64 oggAudioStart (const juce::MemoryBlock& bytes)
    {
        const auto* b = static_cast<const uint8_t*> (bytes.getData());
        size_t at = 0;

        // An Ogg page begins with a fixed header of 27 bytes, so fewer remaining bytes cannot hold
        // another page.
        while (at + 27 <= bytes.getSize() && std::memcmp (b + at, "OggS", 4) == 0)
        {
            int64_t granule = 0;

            // The granule position is stored lowest byte first from offset 6, so it is put
            // together from the highest byte down. Pages on which no packet ends carry -1, which
            // fails the test for a value above 0 just as the header pages' 0 does.
            for (int k = 7; k >= 0; --k)
                granule = (granule << 8) | b[at + 6 + (size_t) k];

            if (granule > 0)
                return (juce::int64) at;

            const size_t segments = b[at + 26];
            size_t body = 0;

            // The table after the fixed header holds one length byte per segment, and their sum is
            // the page's body. The second condition keeps a truncated table from being read past
            // the end.
            for (size_t k = 0; k < segments && at + 27 + k < bytes.getSize(); ++k)
                body += b[at + 27 + k];

            // A page with a single segment of 30 bytes takes 27 + 1 + 30 = 58 bytes.
            at += 27 + segments + body;
        }

        // No page with sound was found. The position may then equal the file size, which the
        // caller rejects.
        return (juce::int64) at;
    }

    /** An MP3 stream of silent MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, stereo: 417 bytes and 1152 frames of
        sound each): an information frame that claims `claimed` frames when `claimed` is above 0, then `frames`
        frames, then the first `partialBytes` of one more. */
    juce::MemoryBlock silentMp3 (int claimed, int frames, int partialBytes)
    {
        std::vector<uint8_t> out;

        // Appends one zero-filled frame with its header and returns its offset. An offset is used
        // and not a pointer because the next resize may move the bytes.
        const auto frame = [&out]
        {
            const auto at = out.size();
            out.resize (at + 417, 0);
            out[at] = 0xff;
            out[at + 1] = 0xfb;
            out[at + 2] = 0x90;
            return at;
        };

        if (claimed > 0)
        {
            const auto at = frame();
            // The tag sits after the 4-byte frame header and the 32 bytes of side information that
            // a stereo MPEG-1 frame has.
            std::memcpy (out.data() + at + 36, "Xing", 4);
            out[at + 43] = 1;                                    // flags: the frame count follows
            // The count is a big-endian number in bytes 44 to 47, of which only the lower two are
            // filled, so claimed must stay below 65536.
            out[at + 46] = (uint8_t) (claimed >> 8);
            out[at + 47] = (uint8_t) claimed;
        }

        for (int i = 0; i < frames; ++i)
            frame();

        if (partialBytes > 0)
        {
            frame();
            // A full frame is appended and then cut back, so 200 leaves its header and the first
            // 200 bytes. The value may not exceed 417.
            out.resize (out.size() - 417 + (size_t) partialBytes);
        }

        return { out.data(), out.size() };
    }

    /** The frames a fresh reader of `file` gives as sound before its silence padding begins. */
    int soundBeforePadding (const juce::File& file, int frames)
    {
        juce::AudioFormatManager formats;
        // Without this the manager knows no formats and would open nothing.
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

        // A file that cannot be opened counts as having no sound, which the test takes to mean
        // that it must be refused.
        if (reader == nullptr)
            return 0;

        juce::AudioBuffer<float> buffer ((int) reader->numChannels, frames);
        // Frames that the reader leaves unwritten then count as silence instead of holding random
        // memory.
        buffer.clear();
        reader->read (&buffer, 0, frames, 0, true, true);
        int sound = 0;

        // Keeps the last frame above the threshold, so the result is that index plus one. It works
        // for sound that never comes near zero; silent MP3 frames would give 0.
        for (int i = 0; i < frames; ++i)
            if (std::abs (buffer.getSample (0, i)) > 0.01f)
                sound = i + 1;

        return sound;
    }
}

TEST (ZoneDecoding, ACompressedFileCutShortPlaysOnlyTheFramesItDecodesAndOneWithNoneIsRefused)
{
    // Two seconds of sound, cut at a share of the bytes after the file's headers: 1 keeps the whole file, 0 keeps
    // the headers alone. MP3 rows give their frames outright (silent frames: their count is the check).
    enum class Kind { flac, ogg, mp3 };
    // An expected value of -1 means that the count depends on where the codec's blocks fall, so it
    // is measured on the cut file. The extra bytes are added after the share, to end a file inside
    // its first frame.
    struct Case { const char* name; Kind kind; int channels; int bits; double kept; int extraBytes; int mp3Claimed, mp3Frames, mp3Partial; int expected; };
    constexpr int written = 88200;
    // The MP3 rows claim more than they hold: 40 frames promised and 10 whole ones present give 10
    // * 1152 = 11520, and the partial frame adds nothing. The row without a tag checks that the
    // count does not come from the tag alone.
    const Case cases[] = {
        { "whole.flac",           Kind::flac, 2, 16, 1.0,  0,   0, 0, 0,   written },
        { "three quarters.flac",  Kind::flac, 2, 16, 0.75, 0,   0, 0, 0,   -1 },
        { "two fifths.flac",      Kind::flac, 2, 16, 0.4,  0,   0, 0, 0,   -1 },
        { "a few frames.flac",    Kind::flac, 2, 16, 0.06, 0,   0, 0, 0,   -1 },
        { "half 24 bit.flac",     Kind::flac, 1, 24, 0.5,  0,   0, 0, 0,   -1 },
        { "first frame cut.flac", Kind::flac, 2, 16, 0.0,  100, 0, 0, 0,   0 },
        { "headers only.flac",    Kind::flac, 2, 16, 0.0,  0,   0, 0, 0,   0 },
        { "whole.ogg",            Kind::ogg,  2, 16, 1.0,  0,   0, 0, 0,   written },
        { "three fifths.ogg",     Kind::ogg,  2, 16, 0.6,  0,   0, 0, 0,   -1 },
        { "headers only.ogg",     Kind::ogg,  2, 16, 0.0,  0,   0, 0, 0,   0 },
        { "whole.mp3",            Kind::mp3,  2, 0,  0.0,  0,   20, 20, 0,  20 * 1152 },
        { "cut.mp3",              Kind::mp3,  2, 0,  0.0,  0,   40, 10, 200, 10 * 1152 },
        { "cut untagged.mp3",     Kind::mp3,  2, 0,  0.0,  0,   0, 10, 300, 10 * 1152 },
        { "tag only.mp3",         Kind::mp3,  2, 0,  0.0,  0,   40, 0, 0,   0 },
    };
    const auto folder = freshFolder ("cut-compressed");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);

        if (c.kind == Kind::mp3)
        {
            const auto bytes = silentMp3 (c.mp3Claimed, c.mp3Frames, c.mp3Partial);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        }
        else
        {
            juce::FlacAudioFormat flac;
            juce::OggVorbisAudioFormat ogg;
            // The casts give both branches the common base type that the conditional needs. The
            // last argument is the quality index, used here for Ogg only.
            library::writeAudio (c.kind == Kind::flac ? (juce::AudioFormat&) flac : (juce::AudioFormat&) ogg, file, 44100.0,
                                 c.channels, c.bits, written, neverSilent, c.kind == Kind::ogg ? 5 : 0);
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file.loadFileAsData (bytes));
            const auto audio = c.kind == Kind::flac ? library::flacAudioStart (bytes) : oggAudioStart (bytes);
            // Both bounds are needed: an audio start at 0 or at the end would mean that the
            // headers were not found, and the cut would then test something else.
            ASSERT_GT (audio, 0);
            ASSERT_LT (audio, (juce::int64) bytes.getSize());
            // With audio from byte 8000 in a file of 108000, a share of 0.4 keeps 8000 + 40000 =
            // 48000 bytes. A share of 1 gives the full size, so the cut changes nothing.
            const auto keep = audio + (juce::int64) (c.kept * (double) ((juce::int64) bytes.getSize() - audio)) + c.extraBytes;
            ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), (off_t) keep), 0);
        }

        // Must come after the cut, since a reader of the shortened file sets the number that the
        // decoder is held to.
        const int expected = c.expected >= 0 ? c.expected : soundBeforePadding (file, written);
        const auto zones = decodeOne (file);

        if (expected == 0)
        {
            EXPECT_TRUE (zones.empty()) << "a file that gives no frames is refused, never a zone of silence";
            continue;
        }

        // Guards the measured rows against proving nothing: a cut that removed all the sound, or
        // none, would not exercise the partial case.
        if (c.expected < 0)
        {
            ASSERT_GT (expected, 0) << "the cut leaves some frames";
            ASSERT_LT (expected, written) << "the cut takes some frames";
        }

        ASSERT_EQ (zones.size(), 1u);
        const auto& z = *zones[0];
        EXPECT_EQ (z.source->startFrame, 0);
        EXPECT_EQ (z.totalFrames, expected) << "the zone plays the frames that decode, not the header's count";
        EXPECT_EQ (z.source->length, expected);
        // 33075 frames are 0.75 s at 44.1 kHz. The whole MP3 with 23040 frames stays in memory,
        // while the whole FLAC with 88200 streams.
        EXPECT_EQ (z.streams, expected > 33075);
        EXPECT_EQ (z.head.getNumSamples(), std::min (expected, 33075));

        // The MP3 frames are silent, so their last sample cannot be told from padding.
        if (c.kind != Kind::mp3)
        {
            const int head = z.head.getNumSamples();
            // The sound never falls below 0.1 before encoding. The lower bound leaves room for
            // what lossy coding changes.
            EXPECT_GT (std::abs (z.head.getSample (0, head - 1)), 0.05f) << "the last frame in memory is sound, not padding";
        }
    }
}

TEST (ZoneDecoding, UpperCaseExtensionsDecodeLikeLowerCaseOnes)
{
    const auto folder = freshFolder ("cases");
    std::vector<juce::File> files;

    // The roots 60, 62 and 64 below show that the note is still read from the name whatever the
    // case of the extension.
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

// Several threads finish in an unpredictable order, so the results have to be put back in the
// order of the files. The serial run serves as the reference.
TEST (ZoneDecoding, DecoderThreadsKeepTheFileOrder)
{
    const auto folder = freshFolder ("many");
    std::vector<juce::File> files;

    for (int i = 0; i < 64; ++i)
    {
        // Roots from the names, in an order unlike the file order.
        const auto name = "Set-C" + juce::String ((i * 7) % 6 + 1) + "-V" + juce::String (i + 1) + "-" + juce::String (i) + ".wav";
        // For i = 8 the name is Set-C3-V9-8.wav. The octaves repeat every six files, so a result
        // sorted by root would not match the list.
        files.push_back (folder.getChildFile (name));
        library::writeWav (files.back(), 44100.0, 1, 2205, [] (int, int) { return 0.2f; });
    }

    // The thread count is given outright, so the comparison does not depend on the machine's
    // processors.
    const auto serial = Library::decodeZones (files, nullptr, nullptr, 1);
    const auto parallel = Library::decodeZones (files, nullptr, nullptr, 8);
    ASSERT_EQ (serial.size(), 64u);
    ASSERT_EQ (parallel.size(), 64u);

    for (size_t i = 0; i < 64; ++i)
    {
        // Compared with the input list itself, since two runs with the same wrong order would
        // agree with each other.
        EXPECT_EQ (parallel[i]->fileName, files[i].getFileName());
        EXPECT_EQ (parallel[i]->rootNote, serial[i]->rootNote);
        // Key and velocity ranges are compared between the runs only; no absolute values are
        // expected here.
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
        // 200 stereo files of one second each give the decoders enough work for the flag to rise
        // while they are still reading.
        library::writeWav (files.back(), 44100.0, 2, 44100, [] (int j, int) { return 0.3f * (float) std::sin (j * 0.05); });
    }

    std::atomic<bool> cancel { true }, stopping { false };
    // Each of the two flags must be enough on its own, so the raised one is passed first as the
    // second flag and then in the place of the first.
    EXPECT_TRUE (Library::decodeZones (files, &stopping, &cancel, 8).empty());
    EXPECT_TRUE (Library::decodeZones (files, &cancel, nullptr, 8).empty());

    // Raised while the decoder threads read.
    cancel = false;
    // The flag is lowered before this thread starts, so the run begins normally and is interrupted
    // after about 5 ms.
    std::thread raiser ([&] { juce::Thread::sleep (5); cancel = true; });
    const auto zones = Library::decodeZones (files, &stopping, &cancel, 8);
    // Joined before the result is checked, because the thread refers to the local flag and must
    // end before it goes out of scope.
    raiser.join();
    // Zones finished before the flag rose are dropped too: a cancelled load gives nothing and not
    // a partial timbre.
    EXPECT_TRUE (zones.empty());
}

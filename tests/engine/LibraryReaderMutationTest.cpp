// The library's readers of outside bytes fed damaged copies of good files: the sample decoder (WAV and FLAC), the
// timbre sidecar and the index cache. None may crash, hang or hand on values outside their ranges, and none writes
// to the file it reads.

#include "engine/realtime/SampleZone.h"
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/Mutation.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>

using namespace belvarion::test;
using namespace belvarion::test::library;
using Library = VedizurTimbreLibrary;

namespace
{
    // A file that can't be read comes back as an empty block, the same as an empty file, so
    // callers that need content check the size first.
    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock b;
        f.loadFileAsData (b);
        return b;
    }

    /** A short stereo sine with a loop and a unity note in its metadata, in the given format. */
    void writeLoopedSample (const juce::File& file, juce::AudioFormat& format)
    {
        // JUCE's output stream appends to an existing file, so an older sample has to go first or
        // the new audio would follow its bytes.
        file.deleteFile();
        juce::StringPairArray meta;
        meta.set ("MidiUnityNote", "60");
        meta.set ("NumSampleLoops", "1");
        meta.set ("Loop0Type", "0");
        meta.set ("Loop0Start", "400");
        meta.set ("Loop0End", "3600");

        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
        ASSERT_NE (stream, nullptr);
        // The writer takes ownership of the stream only when it is created. Until the assertion
        // has passed, the unique_ptr keeps the stream, so a refused format leaks nothing; after
        // it, release() prevents a double delete.
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), 44100.0, 2, 16, meta, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();

        juce::AudioBuffer<float> buffer (2, 4000);

        // 0.0627 radians per frame is about 440 Hz at 44100 Hz, and the second channel runs at
        // twice that, so the two channels differ.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.3f * (float) std::sin (0.0627 * i * (ch + 1)));

        // The writer completes the file when it is destroyed at the end of this function, so the
        // bytes may be read only after the return. A failed assertion here leaves just this
        // helper; the calling test goes on to its own size check.
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    // Checks the ranges a decoded zone must keep. The head may be shorter than the sample but not
    // longer, and the low and high ends of a range may be equal but not crossed: keys 60..60 pass,
    // 60..59 fail.
    void expectSaneZone (const SampleZone& z)
    {
        EXPECT_LE (z.numChannels(), 2);
        EXPECT_GE (z.headFrames(), 0);
        EXPECT_GE (z.totalFrames, z.headFrames());
        EXPECT_TRUE (std::isfinite (z.sampleRate) && z.sampleRate > 0.0);
        EXPECT_TRUE (z.rootNote >= 0 && z.rootNote <= 127) << z.rootNote;
        EXPECT_TRUE (0 <= z.keyLo && z.keyLo <= z.keyHi && z.keyHi <= 127) << z.keyLo << ".." << z.keyHi;
        EXPECT_TRUE (0 <= z.velLo && z.velLo <= z.velHi && z.velHi <= 127) << z.velLo << ".." << z.velHi;

        // Loop points count only when hasLoop is set. The end may equal the frame count, and an
        // empty loop fails: with 4000 frames, 400..4000 passes and 400..400 does not.
        if (z.hasLoop)
        {
            EXPECT_TRUE (0 <= z.loopStart && z.loopStart < z.loopEnd && z.loopEnd <= z.totalFrames)
                << z.loopStart << ".." << z.loopEnd << " of " << z.totalFrames;
        }

        // Stops at the first bad sample, so a ruined head gives one failure rather than thousands.
        // Only NaN and infinity are refused; loud values pass.
        for (int ch = 0; ch < z.numChannels(); ++ch)
            for (int i = 0; i < z.headFrames(); ++i)
                if (! std::isfinite (z.head.getSample (ch, i)))
                {
                    ADD_FAILURE() << "non-finite sample at " << i;
                    return;
                }
    }
}

TEST (LibraryReaderMutation, DamagedSampleFilesDecodeToSaneZonesOrToNone)
{
    juce::WavAudioFormat wav;
    juce::FlacAudioFormat flac;
    const auto folder = freshFolder ("decode-mutation");
    const int inputs = mutationInputs (120);

    // Both pointers are cast to the base class because a braced list needs a single element type.
    // The input count applies to each format separately.
    for (auto* format : { static_cast<juce::AudioFormat*> (&wav), static_cast<juce::AudioFormat*> (&flac) })
    {
        SCOPED_TRACE (format->getFormatName());
        const auto file = folder.getChildFile ("Grand-C3-V100-1" + format->getFileExtensions()[0]);
        writeLoopedSample (file, *format);
        const auto good = bytesOf (file);
        ASSERT_GT (good.getSize(), 100u);

        {
            // The undamaged file must give exactly one zone. Without this check, a decoder that
            // refused everything would pass the loop below, where an empty list is accepted.
            const auto zones = Library::decodeZonesSerial ({ file }, nullptr, nullptr);
            ASSERT_EQ (zones.size(), 1u);
            expectSaneZone (*zones[0]);
        }

        Mutator mutator (format == &wav ? 4903 : 4904);

        for (int i = 0; i < inputs; ++i)
        {
            juce::String kind;
            // Damage starts from the good bytes each time, so it doesn't pile up from one input to
            // the next.
            const auto damaged = mutator.next (good, kind);
            // Given zero bytes, JUCE deletes the file instead of writing it, so an empty input
            // exercises a missing file. bytesOf then returns an empty block, and the comparison at
            // the end of the loop still holds.
            ASSERT_TRUE (file.replaceWithData (damaged.getData(), damaged.getSize()) || damaged.getSize() == 0);
            SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

            // Running out of memory is the one exception accepted; another type escapes and fails
            // the test. The file comparison after the block runs in either case.
            try
            {
                const auto zones = Library::decodeZonesSerial ({ file }, nullptr, nullptr);
                EXPECT_LE (zones.size(), 1u);

                for (const auto& z : zones)
                    expectSaneZone (*z);
            }
            catch (const std::bad_alloc&)
            {
                // Documented: a buffer that cannot be had is thrown to the load job, which reports the timbre.
            }

            // Compared with the damaged bytes, not the good ones: a reader that repaired or
            // rewrote its input would fail here.
            EXPECT_TRUE (bytesOf (file) == damaged);
        }
    }
}

TEST (LibraryReaderMutation, DamagedSidecarsLeaveEveryZoneInItsRanges)
{
    const auto folder = freshFolder ("sidecar-mutation");
    const juce::StringArray names { "Grand-C3-V100-1.wav", "Grand-E3-V100-1.wav", "Grand-G3-V60-1.wav" };
    // These are paths only; no audio is written, and the sidecar is the one file the test puts in
    // the folder.
    std::vector<juce::File> files;

    for (const auto& n : names)
        files.push_back (folder.getChildFile (n));

    const auto sidecar = folder.getChildFile (Library::sidecarFileName);
    // Numbers, strings, booleans, arrays and nested objects all appear, so damage can fall on
    // different kinds of value. The three key ranges meet without gaps: 0..50, 51..54, 55..127.
    writeText (sidecar, R"({
  "zones": [
    {"file": "Grand-C3-V100-1.wav", "keyLo": 0, "keyHi": 50, "root": 48, "velLo": 0, "velHi": 127},
    {"file": "Grand-E3-V100-1.wav", "keyLo": 51, "keyHi": 54, "root": 52, "velLo": 61, "velHi": 127},
    {"file": "Grand-G3-V60-1.wav", "keyLo": 55, "keyHi": 127, "root": 55, "velLo": 0, "velHi": 60}
  ],
  "sourceLoops": [{"file": "Grand-C3-V100-1.wav", "startFrame": 10, "endFrame": 200}],
  "globalGain": 0.9, "globalDetune": -3,
  "tone": {"profileRevision": 4, "volumeLinear": 0.8, "attackSeconds": 0.2, "releaseSeconds": 1.5,
           "filterEnabled": true, "filterType": "LPM", "filterCutoffHz": 4000, "filterResonance": 0.3,
           "eqLowDb": -2, "eqMidDb": 1, "eqMidHz": 900, "eqHighDb": 2, "reverbSend": 0.2,
           "rotaryMode": "slow", "rotaryAmount": 0.4, "playback": "linear", "octave": -1, "cents": 12}
})");
    const auto good = bytesOf (sidecar);
    Mutator mutator (4905);
    const int inputs = mutationInputs (300);

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        ASSERT_TRUE (sidecar.replaceWithData (damaged.getData(), damaged.getSize()) || damaged.getSize() == 0);
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        // Zones are built afresh for each input, so values from an earlier sidecar can't hide or
        // cause a failure. Their roots and top velocities start in range, and their names match
        // the sidecar's entries.
        Library::ZoneList zones;
        zones.push_back (zone (48, 127, true, names[0]));
        zones.push_back (zone (52, 127, true, names[1]));
        zones.push_back (zone (55, 60, true, names[2]));
        Library::applyZoneMapFromSidecar (zones, files);

        // zone() fills in no audio, so only the root, key and velocity ranges are checked here,
        // not the whole of expectSaneZone.
        for (const auto& z : zones)
        {
            EXPECT_TRUE (z->rootNote >= 0 && z->rootNote <= 127) << z->rootNote;
            EXPECT_TRUE (0 <= z->keyLo && z->keyLo <= z->keyHi && z->keyHi <= 127) << z->keyLo << ".." << z->keyHi;
            EXPECT_TRUE (0 <= z->velLo && z->velLo <= z->velHi && z->velHi <= 127) << z->velLo << ".." << z->velHi;
        }

        EXPECT_TRUE (bytesOf (sidecar) == damaged);
    }
}

TEST (LibraryReaderMutation, ADamagedIndexCacheIsRefusedOrReadWithinTheLibrary)
{
    const auto library = freshFolder ("cache-mutation");

    // One and two folder levels and two extensions give the scan some variety. The contents are a
    // single letter, not audio.
    for (const auto* path : { "Bells/a.wav", "Bells/b.wav", "Pads/Warm/a.wav", "Pads/Warm/b.wav", "Keys/c.flac" })
        writeText (library.getChildFile (path), "x");

    juce::Array<Library::LibraryDef> libraries;
    libraries.add ({ "Solmea Live", library });
    auto entries = Library::scanVedizur (library, nullptr);

    for (auto& e : entries)
        e.library = "Solmea Live";

    const auto cache = Library::entriesCacheFile();
    cache.getParentDirectory().createDirectory();
    Library::saveEntriesCache (libraries, entries);
    const auto good = bytesOf (cache);
    // saveEntriesCache's outcome isn't looked at, so a cache that was not written shows up here as
    // too few bytes.
    ASSERT_GT (good.getSize(), 16u);

    {
        // The undamaged cache must load with the same number of entries, which ties the refusals
        // counted below to the damage.
        juce::Array<Library::TimbreEntry> out;
        ASSERT_TRUE (Library::loadEntriesCache (libraries, out));
        ASSERT_EQ (out.size(), entries.size());
    }

    Mutator mutator (4906);
    const int inputs = mutationInputs (300);
    int refused = 0;

    for (int i = 0; i < inputs; ++i)
    {
        juce::String kind;
        const auto damaged = mutator.next (good, kind);
        ASSERT_TRUE (cache.replaceWithData (damaged.getData(), damaged.getSize()) || damaged.getSize() == 0);
        SCOPED_TRACE ("input " + juce::String (i) + ": " + kind);

        juce::Array<Library::TimbreEntry> out;

        // Either outcome is allowed, since damage may leave a readable cache. A refusal must leave
        // the output empty, not half filled.
        if (Library::loadEntriesCache (libraries, out))
        {
            // Every timbre read names at least one file, and its first file is there.
            for (const auto& e : out)
            {
                // This one is an assertion because getFirst() on an empty array gives a default
                // File, which would make the next check meaningless.
                ASSERT_FALSE (e.files.isEmpty());
                EXPECT_TRUE (e.files.getFirst().existsAsFile()) << e.files.getFirst().getFullPathName();
            }
        }
        else
        {
            ++refused;
            EXPECT_TRUE (out.isEmpty());
        }

        EXPECT_TRUE (bytesOf (cache) == damaged);
    }

    // At least one input must have been refused; otherwise the refusal branch above would have
    // gone untested.
    EXPECT_GT (refused, 0);
}

// The recorder: the file it chooses, what it trims, the texts of its failures and warnings, and the movie it
// leaves, read back with the media libraries.

#include "studio/Recorder.h"
#include "tests/studio/DiskFull.h"
#include "tests/studio/MediaProbe.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <thread>

using namespace belvarion::test;
using namespace belvarion::test::studio;
using solmeastudio::AudioTap;
using solmeastudio::Recorder;
using solmeastudio::VisualState;

namespace
{
    /** Plays the part of the device callbacks and of the 3-D view: audio blocks of 480 frames into the taps, as
        many as the clock says a 48 kHz device has played (a loaded machine may wake this thread late), and a
        1280 x 720 frame every 33 ms. */
    struct StudioFeeder
    {
        StudioFeeder (std::shared_ptr<VisualState> v, std::shared_ptr<AudioTap> d, std::shared_ptr<AudioTap> m)
            : visual (std::move (v)), daw (std::move (d)), mic (std::move (m))
        {
            visual->outputWidth = 1280;
            thread = std::thread ([this] { run(); });
        }

        ~StudioFeeder()
        {
            running = false;
            thread.join();
        }

        void playBlock()
        {
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = right[i] = dawLevel.load() * (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * 440.0 / 48000.0;
            }

            const float* channels[] = { left.data(), right.data() };

            if (restartDevice.exchange (false))
                daw->resetForDeviceStart (48000.0);

            daw->push (channels, 2, 480);

            if (mic != nullptr)
            {
                std::fill (voice.begin(), voice.end(), micLevel.load());
                const float* micChannels[] = { voice.data() };
                mic->push (micChannels, 1, 480);
            }
        }

        void run()
        {
            double nextFrame = 0.0;
            const double begin = juce::Time::getMillisecondCounterHiRes();
            int64_t blocksPlayed = 0;

            while (running)
            {
                const auto due = (int64_t) ((juce::Time::getMillisecondCounterHiRes() - begin) / 10.0);

                for (; blocksPlayed < due; ++blocksPlayed)
                    playBlock();

                const double now = juce::Time::getMillisecondCounterHiRes();

                if (frames.load() && now >= nextFrame)
                {
                    if (noisy.load())
                    {
                        visual->submit (noiseFrames()[(size_t) (framesSent++ % 2)], now);
                    }
                    else
                    {
                        juce::Image frame (juce::Image::ARGB, 1280, 720, false, juce::SoftwareImageType());
                        frame.clear (frame.getBounds(), juce::Colour (0xff336699));
                        visual->submit (frame, now);
                    }

                    nextFrame = now + 33.0;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        std::vector<float> left = std::vector<float> (480), right = std::vector<float> (480), voice = std::vector<float> (480);
        double phase = 0.0;
        std::shared_ptr<VisualState> visual;
        std::shared_ptr<AudioTap> daw, mic;
        /** Two pictures of noise, in turn: each frame differs wholly from the one before, so the movie grows by
            tens of kilobytes a frame (a plain colour adds almost nothing until the movie is finished). */
        static const std::array<juce::Image, 2>& noiseFrames()
        {
            static const auto images = []
            {
                std::array<juce::Image, 2> made;
                juce::Random random (11);

                for (auto& image : made)
                {
                    image = juce::Image (juce::Image::ARGB, 1280, 720, false, juce::SoftwareImageType());
                    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

                    for (int y = 0; y < 720; ++y)
                        for (int x = 0; x < 1280; ++x)
                            reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y))[x] = (juce::uint32) random.nextInt() | 0xff000000u;
                }

                return made;
            }();

            return images;
        }

        std::atomic<bool> running { true }, frames { true }, noisy { false }, restartDevice { false };
        int64_t framesSent = 0;
        std::atomic<float> dawLevel { 0.5f }, micLevel { 0.25f };
        std::thread thread;
    };

    struct RecorderRig
    {
        RecorderRig()
        {
            daw->resetForDeviceStart (48000.0);
            mic->resetForDeviceStart (48000.0);
        }

        bool waitFinished (Recorder& r, int ms = 30000)
        {
            const auto start = juce::Time::getMillisecondCounter();

            while (! r.finished.load() && juce::Time::getMillisecondCounter() - start < (juce::uint32) ms)
                juce::Thread::sleep (10);

            return r.finished.load();
        }

        /** Records for `ms` milliseconds into `target`; returns the finished recorder. */
        std::unique_ptr<Recorder> record (const juce::File& target, int ms, bool useMic = false,
                                          const std::function<void()>& during = {})
        {
            auto r = std::make_unique<Recorder> (visual, daw, mic);
            EXPECT_TRUE (r->start (target, true, useMic, 0.85f, 0.75f)) << r->getError();

            // The time counts from the start of capture: opening the movie takes long on a busy machine.
            const auto opening = juce::Time::getMillisecondCounter();

            while (! r->started.load() && ! r->finished.load() && juce::Time::getMillisecondCounter() - opening < 20000)
                juce::Thread::sleep (5);

            juce::Thread::sleep (ms);

            if (during)
                during();

            juce::Thread::sleep (ms);
            r->stop();
            EXPECT_TRUE (waitFinished (*r));
            return r;
        }

        static juce::Array<juce::File> workFoldersIn (const juce::File& folder)
        {
            return folder.findChildFiles (juce::File::findDirectories, false, ".belvarion-recording-*");
        }

        std::shared_ptr<VisualState> visual = std::make_shared<VisualState>();
        std::shared_ptr<AudioTap> daw = std::make_shared<AudioTap>(), mic = std::make_shared<AudioTap>();
    };
}

TEST (Recorder, AnExistingFileIsKeptAndTheMovieGoesBesideIt)
{
    RecorderRig rig;
    StudioFeeder feeder (rig.visual, rig.daw, rig.mic);
    const auto folder = freshFolder ("recorder-sibling");
    const auto show = folder.getChildFile ("Show.mp4");
    show.replaceWithText ("already here");

    const auto r = rig.record (show, 400, true);
    EXPECT_EQ (r->getError(), "");
    EXPECT_EQ (r->getNotice(), "");
    EXPECT_EQ (r->getDestination(), folder.getChildFile ("Show (2).mp4"));
    EXPECT_EQ (show.loadFileAsString(), "already here");
    EXPECT_TRUE (RecorderRig::workFoldersIn (folder).isEmpty()) << "the work folder goes after success";

    const auto probe = probeMedia (r->getDestination(), true);
    ASSERT_TRUE (probe.opened);
    EXPECT_EQ (probe.videoCodec, "h264");
    EXPECT_EQ (probe.audioCodec, "aac");
    EXPECT_EQ (probe.width, 1280);
    EXPECT_EQ (probe.height, 720);
    EXPECT_NEAR (probe.durationSeconds, 0.8, 0.25);
    // The DAW sine at 0.5 and the voice at 0.25, both at their gains, 0.85 x 0.5 + 0.75 x 0.25 = 0.6125.
    EXPECT_NEAR (peakBetween (probe, 0.3, 0.6), 0.6125f, 0.06f)
        << probe.audioLeft.size() << " samples over " << probe.durationSeconds << " s";
}

TEST (Recorder, AFileCreatedUnderTheChosenNameMeanwhileIsNeverReplaced)
{
    RecorderRig rig;
    StudioFeeder feeder (rig.visual, rig.daw, nullptr);
    const auto folder = freshFolder ("recorder-late-file");
    const auto clip = folder.getChildFile ("Clip.mp4");

    const auto r = rig.record (clip, 300, false, [&] { clip.replaceWithText ("written by someone else"); });
    EXPECT_EQ (r->getError(), "");
    EXPECT_EQ (clip.loadFileAsString(), "written by someone else");
    EXPECT_EQ (r->getDestination(), folder.getChildFile ("Clip (2).mp4"));
    EXPECT_TRUE (probeMedia (r->getDestination(), false).opened);
}

TEST (Recorder, StartRefusesWhatCannotBeRecorded)
{
    struct Case
    {
        const char* name;
        bool withDawTap, useDaw, useMic;
        float dawGain, micGain;
        const char* error;
    };

    const Case cases[] = {
        { "the DAW at volume 0 and no microphone", true, true, false, 0.0f, 0.75f, "Selecione uma fonte de audio com volume antes de gravar." },
        { "neither source", true, false, false, 0.85f, 0.75f, "Selecione uma fonte de audio com volume antes de gravar." },
        { "the DAW without a tap", false, true, false, 0.85f, 0.75f, "A fonte de audio selecionada nao esta conectada." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecorderRig rig;
        const auto folder = freshFolder ("recorder-refused");
        Recorder r (rig.visual, c.withDawTap ? rig.daw : nullptr, rig.mic);
        EXPECT_FALSE (r.start (folder.getChildFile ("x.mp4"), c.useDaw, c.useMic, c.dawGain, c.micGain));
        EXPECT_EQ (r.getError(), c.error);
        EXPECT_TRUE (RecorderRig::workFoldersIn (folder).isEmpty());
    }
}

TEST (Recorder, AStopBeforeCaptureBeganSavesNothing)
{
    RecorderRig rig;
    const auto folder = freshFolder ("recorder-cancel");
    Recorder r (rig.visual, rig.daw, nullptr);
    ASSERT_TRUE (r.start (folder.getChildFile ("a.mp4"), true, false, 0.85f, 0.0f));
    r.stop();
    ASSERT_TRUE (rig.waitFinished (r));
    EXPECT_EQ (r.getError(), "Gravacao cancelada antes de iniciar.");
    EXPECT_FALSE (folder.getChildFile ("a.mp4").exists());
}

TEST (Recorder, FailuresKeepTheWorkFolderWithTheirFirstText)
{
    struct Case
    {
        const char* name;
        std::function<void (StudioFeeder&, RecorderRig&)> during;
        bool frames;
        const char* error;
    };

    const Case cases[] = {
        { "a device restart", [] (StudioFeeder& f, RecorderRig&) { f.restartDevice = true; }, true,
          "O dispositivo de audio mudou durante a gravacao. Os arquivos parciais foram preservados." },
        { "a lost block counted by the tap", [] (StudioFeeder&, RecorderRig& rig) { rig.daw->droppedBlocks += 1; }, true,
          "Perda de audio durante a gravacao; arquivos parciais preservados." },
        { "no frame at all", {}, false,
          "Nenhum quadro foi recebido. Deixe a janela do Studio visivel durante a gravacao." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecorderRig rig;
        StudioFeeder feeder (rig.visual, rig.daw, nullptr);
        feeder.frames = c.frames;
        const auto folder = freshFolder ("recorder-failure");
        const auto target = folder.getChildFile ("Fail.mp4");

        const auto r = rig.record (target, 300, false, [&] { if (c.during) c.during (feeder, rig); });
        EXPECT_EQ (r->getError(), c.error);
        EXPECT_FALSE (target.exists());

        const auto kept = RecorderRig::workFoldersIn (folder);
        ASSERT_EQ (kept.size(), 1) << "the partial files are kept";
        EXPECT_TRUE (r->getKeptFiles().contains (kept[0].getFullPathName() + " (daw.wav, video.mov)")) << r->getKeptFiles();
        EXPECT_TRUE (kept[0].getChildFile ("daw.wav").existsAsFile());
        EXPECT_FALSE (kept[0].getChildFile ("final.mp4").exists());

        // A movie that got frames is finished and playable; without frames it is left unfinished.
        const auto partial = probeMedia (kept[0].getChildFile ("video.mov"), false);
        EXPECT_EQ (partial.opened, c.frames);
    }
}

TEST (Recorder, AFailureOfItsFilesSaysWhyAndTheKeptFolderIsNamed)
{
    // A name the file system takes, but not with " (2)" added: the finished movie cannot be put beside it.
    const auto longestName = juce::String::repeatedString ("x", 251) + ".mp4";
    const char* full = "Disco cheio: não há espaço livre para gravar.";

    struct Case
    {
        const char* fills;       // the file that meets a full disk (none: the disk has room)
        juce::int64 fitsBytes;   // what still fits of that file before the disk is full
        bool useMic, noisy;
        juce::String target;     // the chosen file's name; it exists already when it is the longest name
        juce::String error;
        const char* kept;        // a file the work folder holds afterwards
    };

    const auto u8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    const Case cases[] = {
        // The movie writer's failures are its own text, nothing in front: opening the movie (its 36-byte header), a
        // frame (noise fills the writer's 32 KB buffer, and so the disk, while frames come), finishing it, making the
        // MP4. A plain picture's frames stay in the buffer until the finish writes them with the index; how many
        // bytes they take depends on how many threads the encoder cuts each frame for, which follows the cores it may
        // use (the whole movie is under 3 KB on two cores), so that budget holds the header and none of a movie.
        { "video.mov", 0, false, false, "Culto.mp4", u8 (full), "video.mov" },
        { "video.mov", 4096, false, true, "Culto.mp4", u8 (full), "video.mov" },
        { "video.mov", 512, false, false, "Culto.mp4", u8 (full), "video.mov" },
        { "final.mp4", 0, false, false, "Culto.mp4", u8 (full), "final.mp4" },
        // A track's failure is the recorder's sentence, and the system's reason on a line of its own.
        { "daw.wav", 0, false, false, "Culto.mp4", "Nao foi possivel gravar o audio da DAW.\n" + u8 (full), "daw.wav" },
        // The disk fills in the middle of a write: part of it lands, and the cause is still said.
        { "daw.wav", 10000, false, false, "Culto.mp4", "Nao foi possivel gravar o audio da DAW.\n" + u8 (full), "daw.wav" },
        { "microfone.wav", 0, true, false, "Culto.mp4", "Nao foi possivel gravar o microfone.\n" + u8 (full), "microfone.wav" },
        { nullptr, 0, false, false, longestName, "Nao foi possivel mover o video para a pasta escolhida.", "final.mp4" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.fills != nullptr ? juce::String (c.fills) + " after " + juce::String (c.fitsBytes) + " bytes"
                                                + (c.noisy ? " of noise" : "")
                                          : "the movie cannot be moved beside " + c.target.substring (0, 8) + "…").toStdString());
        RecorderRig rig;
        StudioFeeder feeder (rig.visual, rig.daw, c.useMic ? rig.mic : nullptr);
        feeder.noisy = c.noisy;
        const auto folder = freshFolder ("recorder-disk-full");
        const auto target = folder.getChildFile (c.target);

        if (c.fills == nullptr)
        {
            ASSERT_TRUE (target.create().wasOk());
        }

        std::unique_ptr<Recorder> r;

        {
            std::optional<DiskFull> diskFull;

            if (c.fills != nullptr)
                diskFull.emplace (folder, c.fills, c.fitsBytes);

            r = rig.record (target, 300, c.useMic);
        }

        EXPECT_EQ (r->getError(), c.error);
        EXPECT_FALSE (r->getDestination().exists());

        const auto kept = RecorderRig::workFoldersIn (folder);
        ASSERT_EQ (kept.size(), 1);
        EXPECT_EQ (kept[0], r->getWorkFolder());

        // What the folder holds depends on how far the recording got; the file that failed is there.
        juce::StringArray names;
        for (const auto& f : kept[0].findChildFiles (juce::File::findFiles, false))
            names.add (f.getFileName());
        names.sort (true);
        EXPECT_TRUE (names.contains (c.kept)) << names.joinIntoString (", ");
        EXPECT_EQ (r->getKeptFiles(), juce::String::fromUTF8 ("Os arquivos parciais ficaram na pasta oculta ")
                                          + kept[0].getFullPathName() + " (" + names.joinIntoString (", ") + ").");
    }
}

TEST (Recorder, SilenceSavesTheMovieWithAWarning)
{
    struct Case
    {
        const char* name;
        float dawLevel, micLevel;
        const char* notice;
    };

    const Case cases[] = {
        { "a silent DAW", 0.0f, 0.25f, "Vídeo salvo, mas não houve sinal da DAW. Confira o instrumento e o MIDI." },
        { "a silent microphone", 0.5f, 0.0f, "Vídeo salvo, mas o microfone não recebeu sinal. Confira a entrada selecionada." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RecorderRig rig;
        StudioFeeder feeder (rig.visual, rig.daw, rig.mic);
        feeder.dawLevel = c.dawLevel;
        feeder.micLevel = c.micLevel;
        const auto folder = freshFolder ("recorder-silence");

        const auto r = rig.record (folder.getChildFile ("Quiet.mp4"), 250, true);
        EXPECT_EQ (r->getError(), "");
        EXPECT_EQ (r->getNotice(), juce::String::fromUTF8 (c.notice));
        EXPECT_TRUE (folder.getChildFile ("Quiet.mp4").existsAsFile());
    }
}

namespace
{
    AudioTap::Block rampBlock (double timestampMs, int64_t position, uint64_t generation)
    {
        AudioTap::Block block;
        block.numFrames = 2048;
        block.sampleRate = 48000.0;
        block.timestampMs = timestampMs;
        block.position = position;
        block.generation = generation;

        for (int i = 0; i < 2048; ++i)
            block.left[i] = block.right[i] = (float) (position + i) / 100000.0f;

        return block;
    }

    std::vector<float> wavLeft (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return {};

        juce::AudioBuffer<float> buffer (2, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    }
}

TEST (Recorder, BlocksAreTrimmedToTheRecordingAndMustFollowEachOther)
{
    RecorderRig rig;
    const auto folder = freshFolder ("recorder-trim");
    const auto file = folder.getChildFile ("daw.wav");
    Recorder r (rig.visual, rig.daw, nullptr);
    Recorder::Track track;

    // Capture began 10 ms into the first block: its first 480 frames are skipped.
    r.startMs = 1010.0;
    r.stopRequested = false;
    ASSERT_TRUE (r.writeBlock (track, rampBlock (1000.0, 0, 7), file, 0.85f));
    EXPECT_DOUBLE_EQ (track.startSeconds, 0.0);
    EXPECT_EQ (track.nextPosition, 2048);
    EXPECT_EQ (track.gain, 0.85f);

    // The stop came 20 ms into the second block: 960 of its frames are kept.
    const double second = 1000.0 + 2048.0 * 1000.0 / 48000.0;
    r.stopRequested = true;
    r.stopMs = second + 20.0;
    ASSERT_TRUE (r.writeBlock (track, rampBlock (second, 2048, 7), file, 0.85f));
    EXPECT_FLOAT_EQ (track.peak, (2048.0f + 959.0f) / 100000.0f);

    // Nothing of a block wholly after the stop.
    ASSERT_TRUE (r.writeBlock (track, rampBlock (second + 100.0, 4096, 7), file, 0.85f));
    track.writer.reset();

    const auto written = wavLeft (file);
    ASSERT_EQ (written.size(), (size_t) (2048 - 480 + 960));
    EXPECT_NEAR (written.front(), 480.0f / 100000.0f, 1.0e-6f);
    EXPECT_NEAR (written.back(), (2048.0f + 959.0f) / 100000.0f, 1.0e-6f);

    // A gap in the positions, then a device change, each refuses the block with its text.
    struct Case { int64_t position; uint64_t generation; const char* error; };
    const Case cases[] = {
        { 6144, 7, "Houve perda de blocos de audio. Os arquivos parciais foram preservados." },
        { 3008, 8, "O dispositivo de audio mudou durante a gravacao. Os arquivos parciais foram preservados." },
    };

    for (const auto& c : cases)
    {
        Recorder fresh (rig.visual, rig.daw, nullptr);
        Recorder::Track t;
        fresh.startMs = 1000.0;
        fresh.stopRequested = false;
        const auto f = folder.getChildFile (juce::String (c.position) + ".wav");
        ASSERT_TRUE (fresh.writeBlock (t, rampBlock (1000.0, 960, 7), f, 1.0f));
        EXPECT_FALSE (fresh.writeBlock (t, rampBlock (second, c.position, c.generation), f, 1.0f));
        EXPECT_EQ (fresh.getError(), c.error);
    }
}

TEST (Recorder, ATrackFileThatMeetsAFullDiskSaysWhyWhereverItsBytesWere)
{
    RecorderRig rig;
    const auto folder = freshFolder ("recorder-track-full");
    const auto disco = juce::String::fromUTF8 ("Nao foi possivel gravar o audio da DAW.\nDisco cheio: não há espaço livre para gravar.");

    struct Case
    {
        const char* name;
        juce::int64 fitsBytes;
        int blocksWritten;   // blocks the track took before it failed; -1: both, it fails when it closes
    };

    // A block is 12 KiB in the file; the file keeps 32 KiB in memory before it writes.
    const Case cases[] = {
        // Part of a write lands, the rest of it does not: the short write is not the end of it, the next one says why.
        { "in the middle of a write", 10000, 2 },
        // Everything is still in memory when the recording ends: the failure comes with the last bytes and the header.
        { "when the file closes", 0, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Recorder r (rig.visual, rig.daw, nullptr);
        Recorder::Track track;
        r.startMs = 1000.0;
        r.stopRequested = false;
        const auto file = folder.getChildFile (juce::String (c.fitsBytes) + "/daw.wav");
        file.getParentDirectory().createDirectory();
        belvarion::test::studio::DiskFull full (file.getParentDirectory(), "daw.wav", c.fitsBytes);

        int taken = 0;

        const int offered = c.blocksWritten >= 0 ? 4 : 2;

        for (int i = 0; i < offered && r.writeBlock (track, rampBlock (1000.0 + i * 2048.0 / 48.0, i * 2048, 7), file, 1.0f); ++i)
            ++taken;

        if (c.blocksWritten >= 0)
        {
            EXPECT_EQ (taken, c.blocksWritten);
            EXPECT_EQ (solmeastudio::writeFailureReason (track.writeError), juce::String::fromUTF8 ("Disco cheio: não há espaço livre para gravar."));
        }
        else
        {
            EXPECT_EQ (taken, 2) << "both wait in memory";
            EXPECT_FALSE (r.closeTrack (track, "Nao foi possivel gravar o audio da DAW."));
            EXPECT_EQ (r.getError(), disco);
        }

        EXPECT_GT (belvarion::test::studio::DiskFull::refusedWrites(), 0);
    }
}

TEST (Recorder, TheFreeSiblingNameCountsUp)
{
    const auto folder = freshFolder ("recorder-names");
    const auto show = folder.getChildFile ("Show.mp4");
    EXPECT_EQ (Recorder::freeSiblingOf (show), show);
    show.create();
    EXPECT_EQ (Recorder::freeSiblingOf (show), folder.getChildFile ("Show (2).mp4"));
    folder.getChildFile ("Show (2).mp4").create();
    EXPECT_EQ (Recorder::freeSiblingOf (show), folder.getChildFile ("Show (3).mp4"));
}

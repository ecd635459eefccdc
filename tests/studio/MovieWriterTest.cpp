// The movie writer on the media libraries: frames in order, refused frames, the finished length, the final MP4's
// mix of WAV tracks read back and decoded, and a system without the libraries.

#include "studio/MovieWriter.h"
#include "tests/studio/DiskFull.h"
#include "tests/studio/MediaProbe.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

// The FFmpeg headers are plain C and declare no linkage for C++ themselves.
extern "C"
{
#include <libavutil/error.h>
}

using namespace belvarion::test;
using namespace belvarion::test::studio;
using solmeastudio::AudioFile;
using solmeastudio::MovieWriter;

namespace
{
    // The image is created uncleared because the fill covers every pixel.
    juce::Image solidFrame (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, w, h, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), colour);
        return image;
    }

    /** A stereo WAV of a 440 Hz sine at `peak` for `seconds`. */
    juce::File sineWav (const juce::File& file, double rate, double seconds, float peak)
    {
        // A JUCE file output stream starts at the end of an existing file, so an old one would be
        // appended to.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes over the released stream. Its destruction on return closes the file, so
        // callers get a finished WAV.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), rate, 2, 24, {}, 0));
        juce::AudioBuffer<float> buffer (2, (int) (rate * seconds));

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // Both channels carry the same samples, so a check of the first channel, the only one
            // the probe keeps, speaks for both.
            const float v = peak * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }

        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    /** A silent movie of `frames` frames at 30 a second, finished at `seconds`. */
    juce::File smallMovie (const juce::File& folder, int frames, double seconds)
    {
        // The name is fixed, so a second movie in the same folder would use the same path.
        const auto file = folder.getChildFile ("video.mov");
        MovieWriter writer;
        EXPECT_TRUE (writer.open (file, 320, 180).wasOk());

        // Frame i starts at i / 30 s. With 60 frames the last starts at about 1.967 s, and
        // finishing at 2.0 gives it the same length as the others.
        for (int i = 0; i < frames; ++i)
            EXPECT_TRUE (writer.append (solidFrame (320, 180, juce::Colour (0xff204080)), i / 30.0).wasOk());

        EXPECT_TRUE (writer.finish (seconds).wasOk());
        return file;
    }
}

TEST (MovieWriter, IsSupportedWithTheInstalledEncoders)
{
    // An expectation and not a skip: a machine without the encoders fails here by name, which
    // helps to explain failures in the tests that write movies.
    EXPECT_TRUE (MovieWriter::supported());
}

TEST (MovieWriter, FramesMustMoveForwardAndTheMovieLastsUntilItsEnd)
{
    const auto folder = freshFolder ("movie-frames");
    const auto file = folder.getChildFile ("video.mov");
    MovieWriter writer;
    ASSERT_TRUE (writer.open (file, 1280, 720).wasOk());

    EXPECT_TRUE (writer.append (solidFrame (1280, 720, juce::Colours::red), 0.0).wasOk());
    EXPECT_TRUE (writer.append (solidFrame (1280, 720, juce::Colours::green), 0.0).wasOk()) << "accepted, not written";
    EXPECT_TRUE (writer.append (solidFrame (1280, 720, juce::Colours::blue), 0.033).wasOk());

    // Both the size and the time differ from the last good frame, so the next check can tell
    // whether the refusal moved the clock to 0.5.
    const auto refused = writer.append (solidFrame (1920, 1080, juce::Colours::white), 0.5);
    EXPECT_EQ (refused.getErrorMessage(), "Dimensoes de quadro invalidas.");
    EXPECT_DOUBLE_EQ (writer.lastFrameTime(), 0.033) << "a refused frame keeps the last time";

    ASSERT_TRUE (writer.finish (1.0).wasOk());

    const auto probe = probeMedia (file, false);
    ASSERT_TRUE (probe.opened);
    EXPECT_TRUE (probe.containerName.contains ("mov"));
    EXPECT_EQ (probe.videoCodec, "h264");
    EXPECT_EQ (probe.width, 1280);
    EXPECT_EQ (probe.height, 720);
    // Four frames were offered: the one repeating time 0.0 was dropped and the one of another size
    // refused, which leaves red and blue.
    EXPECT_EQ (probe.videoPackets, 2);
    // The blue frame starts at 0.033 s and no other follows, so only a duration stretched by
    // finish can bring the end to 1.0.
    EXPECT_NEAR (probe.videoSeconds, 1.0, 0.001) << "the last frame lasts until the end time";
}

TEST (MovieWriter, FinishingWithoutAnOpenMovieFails)
{
    MovieWriter writer;
    EXPECT_EQ (writer.finish (1.0).getErrorMessage(), "Gravacao nao iniciada.");
}

TEST (MovieWriter, FailuresSayTheSystemsReasonOrTheLibrariesOwnText)
{
    struct Case
    {
        // AVERROR turns an errno value into the libraries' negative code. EHOSTDOWN stands for
        // system errors without a phrase of their own: the message falls back to the number, 112
        // on Linux.
        int code;
        const char* text;
    };

    // A system error in the player's language; the libraries' own errors in their own words; nothing to say
    // (no code, or one the libraries have no text for) as the encoder's failure.
    const Case cases[] = {
        { AVERROR (ENOSPC), "Disco cheio: não há espaço livre para gravar." },
        { AVERROR (EACCES), "Sem permissão para gravar na pasta escolhida." },
        { AVERROR (EIO), "Erro de leitura ou gravação no disco." },
        { AVERROR (EHOSTDOWN), "Falha ao gravar o arquivo (erro 112)." },
        { AVERROR_INVALIDDATA, "Invalid data found when processing input" },
        { AVERROR_ENCODER_NOT_FOUND, "Encoder not found" },
        { FFERRTAG ('B', 'L', 'V', 'X'), "Falha no codificador de video." },
        { 0, "Falha no codificador de video." },
    };

    // The expected texts hold accented letters, which juce::String must be told to read as UTF-8.
    for (const auto& c : cases)
        EXPECT_EQ (solmeastudio::failure (c.code).getErrorMessage(), juce::String::fromUTF8 (c.text)) << c.code;
}

TEST (MovieWriter, AFullDiskFailsTheMovieInPortuguese)
{
    const auto folder = freshFolder ("movie-disk-full");
    const auto file = folder.getChildFile ("video.mov");
    MovieWriter writer;
    ASSERT_TRUE (writer.open (file, 640, 360).wasOk());

    // A few kilobytes fit; the encoder's output does not.
    DiskFull full (folder, "video.mov", 4096);
    // Noise hardly compresses, so the output soon passes 4096 bytes, where flat frames might fit.
    // The fixed seed gives the same pictures on every run.
    juce::Random noise (7);
    juce::Result result = juce::Result::ok();

    // Stops at the first failure so that a later call cannot replace the message being checked.
    for (int i = 0; i < 90 && result.wasOk(); ++i)
    {
        juce::Image frame (juce::Image::ARGB, 640, 360, false, juce::SoftwareImageType());
        juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x)
                pixels.setPixelColour (x, y, juce::Colour ((juce::uint32) noise.nextInt() | 0xff000000u));

        result = writer.append (frame, i / 30.0);
    }

    // An encoder may hold frames back, so the refused write can surface only when finish flushes
    // them.
    if (result.wasOk())
        result = writer.finish (3.0);

    EXPECT_EQ (result.getErrorMessage(), juce::String::fromUTF8 ("Disco cheio: não há espaço livre para gravar."));
    // Shows that the budget really was hit, and that the message did not come from some other
    // failure.
    EXPECT_GT (DiskFull::refusedWrites(), 0);
}

TEST (MovieWriter, TrackVolumesKeepTheSumOfPeaksWithinBudget)
{
    // After the file, an AudioFile here lists its start in seconds, its gain and its peak;
    // expected holds the resulting gain of each track.
    struct Case
    {
        std::vector<AudioFile> files;
        std::vector<float> expected;
    };

    // When the sum of gain times peak exceeds 0.98, every gain is scaled by 0.98 / sum, which
    // keeps the balance between tracks. The first case sums to 1.4, so both gains become 0.7. The
    // second gives 0.5 x 0.9 + 0.5 = 0.95 and stays as it is. The last gives 2.0 x 0.98 = 1.96, so
    // 2.0 becomes 1.0.
    const Case cases[] = {
        { { { {}, 0.0, 1.0f, 0.9f }, { {}, 0.0, 1.0f, 0.5f } }, { 0.7f, 0.7f } },   // 1.4 > 0.98
        { { { {}, 0.0, 0.5f, 0.9f }, { {}, 0.0, 1.0f, 0.5f } }, { 0.5f, 1.0f } },   // 0.95 fits
        { { { {}, 0.0, 0.8f, 1.0f } }, { 0.8f } },
        { { { {}, 0.0, 2.0f, 0.98f } }, { 1.0f } },                               // 1.96 → halved
    };

    for (const auto& c : cases)
    {
        const auto volumes = MovieWriter::mixVolumes (c.files);
        // Must stop the test on a mismatch, because the loop indexes both vectors by the size of
        // one.
        ASSERT_EQ (volumes.size(), c.expected.size());

        for (size_t i = 0; i < volumes.size(); ++i)
            EXPECT_NEAR (volumes[i], c.expected[i], 1.0e-6f);
    }
}

TEST (MovieWriter, CombineMixesTheTracksIntoAacWithTheIndexFirst)
{
    const auto folder = freshFolder ("movie-combine");
    const auto video = smallMovie (folder, 60, 2.0);
    const auto daw = sineWav (folder.getChildFile ("daw.wav"), 48000.0, 2.0, 0.9f);
    const auto mic = sineWav (folder.getChildFile ("microfone.wav"), 48000.0, 2.0, 0.5f);
    const auto output = folder.getChildFile ("final.mp4");

    // Same sine, same phase: the mix peaks at 0.7 x (0.9 + 0.5) = 0.98.
    ASSERT_TRUE (MovieWriter::combine (video, { { daw, 0.0, 1.0f, 0.9f }, { mic, 0.0, 1.0f, 0.5f } }, output, 2.0).wasOk());

    const auto probe = probeMedia (output, true);
    ASSERT_TRUE (probe.opened);
    EXPECT_TRUE (probe.indexFirst) << "the movie index is at the front";
    EXPECT_EQ (probe.videoCodec, "h264");
    EXPECT_EQ (probe.audioCodec, "aac");
    EXPECT_EQ (probe.audioRate, 48000);
    EXPECT_EQ (probe.audioChannels, 2);
    EXPECT_EQ (probe.videoPackets, 60);
    // The tolerance leaves room for AAC's whole frames of 1024 samples, about 0.021 s each at
    // 48000 Hz.
    EXPECT_NEAR (probe.durationSeconds, 2.0, 0.05);
    // Nine windows, starting at 0.1 and ending with 1.7. Each lasts 0.1 s, or 44 periods of the
    // 440 Hz sine, so it must contain full crests. The first and last moments are left out, and
    // the tolerance of 0.04 allows for lossy coding.
    for (double from = 0.1; from < 1.8; from += 0.2)
        EXPECT_NEAR (peakBetween (probe, from, from + 0.1), 0.98f, 0.04f) << "at " << from << " s";
}

TEST (MovieWriter, CombinePlacesALateTrackAndSkipsSilentOrLateOnes)
{
    const auto folder = freshFolder ("movie-offsets");
    const auto video = smallMovie (folder, 120, 4.0);
    // Three seconds placed at 2.5 s would run to 5.5, past the movie's 4.0, so this track also
    // tests the cut at the end.
    const auto late = sineWav (folder.getChildFile ("late.wav"), 48000.0, 3.0, 0.5f);
    const auto muted = sineWav (folder.getChildFile ("muted.wav"), 48000.0, 4.0, 0.9f);
    // Placed at 4.0, exactly where the movie ends, so not one of its samples may be heard.
    const auto afterEnd = sineWav (folder.getChildFile ("after.wav"), 48000.0, 1.0, 0.9f);
    const auto output = folder.getChildFile ("final.mp4");

    // The mix scale is 0.98 / 1.4 = 0.7, so the late track's peak of 0.5 comes out at 0.35. If the
    // track after the end were left out of the budget, the sum would be 0.5 and the peak would
    // stay at 0.5.
    ASSERT_TRUE (MovieWriter::combine (video, { { late, 2.5, 1.0f, 0.5f }, { muted, 0.0, 0.0f, 0.9f }, { afterEnd, 4.0, 1.0f, 0.9f } },
                                       output, 4.0).wasOk());

    const auto probe = probeMedia (output, true);
    ASSERT_TRUE (probe.opened);
    EXPECT_EQ (probe.videoPackets, 120) << "the picture is exported whole";
    // The window closes 0.1 s before the track enters, because lossy coding can spread a little
    // sound ahead of an onset.
    EXPECT_LT (peakBetween (probe, 0.1, 2.4), 0.01f) << "nothing before the late track, the muted one left out";
    // The budget counts every listed track (0.5 + 0 + 0.9 = 1.4), so the late one plays at 0.7 of its gain.
    EXPECT_NEAR (peakBetween (probe, 2.7, 3.9), 0.35f, 0.03f) << "the late track from 2.5 s, cut at the end";
    EXPECT_NEAR (probe.durationSeconds, 4.0, 0.05);
}

TEST (MovieWriter, CombineRefusesAMovieWithoutPictureAndAnUnreadableTrack)
{
    const auto folder = freshFolder ("movie-refusals");
    // A readable media file that has sound only, so the refusal is about the missing picture and
    // not about a file that cannot be opened.
    const auto wavOnly = sineWav (folder.getChildFile ("only.wav"), 48000.0, 1.0, 0.5f);
    EXPECT_EQ (MovieWriter::combine (wavOnly, {}, folder.getChildFile ("a.mp4"), 1.0).getErrorMessage(),
               "O video nao possui quadros validos.");

    // The picture is valid here, which leaves the track as the only reason to refuse.
    const auto video = smallMovie (folder, 10, 1.0);
    const auto notAudio = folder.getChildFile ("broken.wav");
    // The extension says WAV but the content does not, so the track has to be judged by what it
    // holds.
    notAudio.replaceWithText ("not a wave file");
    EXPECT_EQ (MovieWriter::combine (video, { { notAudio, 0.0, 1.0f, 0.5f } }, folder.getChildFile ("b.mp4"), 1.0).getErrorMessage(),
               "Faixa de audio invalida.");
}

TEST (MovieWriter, WithoutTheMediaLibrariesNothingIsRecordedAndTheMissingOneIsNamed)
{
    // A movie made while the libraries the build found are opened; then the codec library under a name that
    // cannot be opened, as on a system without it.
    const auto folder = freshFolder ("movie-no-libraries");
    // Must come before the variable is set, since smallMovie itself needs a working writer.
    const auto video = smallMovie (folder, 10, 1.0);
    const auto wav = sineWav (folder.getChildFile ("a.wav"), 48000.0, 1.0, 0.5f);

    // Starts before the first failed attempt, because the message is logged only once and would
    // otherwise be missed.
    LogCapture log;
    const juce::String missing ("libbelvarion-missing-codecs.so.0");
    setEnv ("BELVARION_QA_AVCODEC_LIBRARY", missing);

    EXPECT_FALSE (MovieWriter::supported());
    MovieWriter writer;
    EXPECT_EQ (writer.open (folder.getChildFile ("b.mov"), 320, 180).getErrorMessage(), "Formato de video indisponivel.");
    // The failed open leaves the writer unopened, so append and finish answer as if open had never
    // been called.
    EXPECT_EQ (writer.append (solidFrame (320, 180, juce::Colours::red), 0.0).getErrorMessage(), "Gravacao nao iniciada.");
    EXPECT_EQ (writer.finish (1.0).getErrorMessage(), "Gravacao nao iniciada.");
    EXPECT_EQ (MovieWriter::combine (video, { { wav, 0.0, 1.0f, 0.5f } }, folder.getChildFile ("c.mp4"), 1.0).getErrorMessage(),
               "Formato de video indisponivel.");
    // Asked again after the failures: the answer has to stay the same, and the extra attempt gives
    // the log another chance to repeat itself.
    EXPECT_FALSE (MovieWriter::supported());

    // The environment belongs to the whole process, so the override is lifted here for the checks
    // below and for later tests.
    setEnv ("BELVARION_QA_AVCODEC_LIBRARY", {});

    // A refusal must not leave an empty or partial file behind.
    EXPECT_FALSE (folder.getChildFile ("b.mov").exists());
    EXPECT_FALSE (folder.getChildFile ("c.mp4").exists());

    // Said once, however often the studio asks.
    const auto named = log.startingWith (juce::String::fromUTF8 ("Estúdio: biblioteca de vídeo indisponível (") + missing + "): ");
    EXPECT_EQ (named.size(), 1) << log.all().joinIntoString ("\n");

    // The earlier failure must not stick: once the override is gone, the same process can combine
    // the same movie and track that were refused above.
    EXPECT_TRUE (MovieWriter::supported());
    EXPECT_TRUE (MovieWriter::combine (video, { { wav, 0.0, 1.0f, 0.5f } }, folder.getChildFile ("c.mp4"), 1.0).wasOk());
}

TEST (MovieWriter, PermissionIsGrantedBeforeTheRequestReturns)
{
    for (const bool video : { true, false })
    {
        // The callback writes to these locals by reference, so it has to run before the request
        // returns. Counting the answers tells a missing one (0) from a repeated one (2), which the
        // flag alone could not.
        int answers = 0;
        bool granted = false;
        solmeastudio::requestMediaPermission (video, [&] (bool g) { ++answers; granted = g; });
        EXPECT_EQ (answers, 1);
        EXPECT_TRUE (granted);
    }
}

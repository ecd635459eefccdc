// The output test tone (lengths, fades, restart) and the stem player (cleaning, chunks, channel spreading).

#include "audio/host/BelvarionPlaybackEngine.h"
#include "audio/host/DiagnosticTestTone.h"
#include "tests/audio/host/HostTestSupport.h"

#include <cmath>
#include <thread>

using belvarion::audiohost::DiagnosticTestTone;

namespace
{
    /** Renders the tone into one channel, `blockSize` samples at a time, for `total` samples. */
    std::vector<float> render (DiagnosticTestTone& tone, int total, int blockSize = 256)
    {
        // The tone is added to what the buffer holds, so it has to start out silent.
        std::vector<float> out ((size_t) total, 0.0f);

        for (int pos = 0; pos < total; pos += blockSize)
        {
            float* channel = out.data() + pos;
            // The last block is cut to what is left: 60000 samples in blocks of 256 end with one
            // of 96.
            tone.processAdd (&channel, 1, std::min (blockSize, total - pos));
        }

        return out;
    }

    int lastNonZero (const std::vector<float>& v)
    {
        // The decrement sits in the condition, so the scan begins at the last sample; an empty or
        // silent vector gives -1.
        for (int i = (int) v.size(); --i >= 0;)
            if (v[(size_t) i] != 0.0f)
                return i;

        return -1;
    }

    // The range excludes its end, and the caller must keep it inside the vector.
    float peakIn (const std::vector<float>& v, int from, int to)
    {
        float p = 0.0f;

        for (int i = from; i < to; ++i)
            p = std::max (p, std::abs (v[(size_t) i]));

        return p;
    }
}

TEST (DiagnosticTestTone, LengthsFollowTheDeviceRateWithASaneFallback)
{
    // The lengths are fractions of the rate: one second in all, a tenth rising, a quarter falling
    // and 5 ms for the cut, so 48000 gives 4800, 12000 and 240. 4000, NaN and 800000 are not
    // accepted as rates and take the 44100 lengths.
    struct Case { double rate; int length, fadeIn, fadeOut, cut; };
    const Case cases[] = {
        { 44100.0, 44100, 4410, 11025, 221 },   // 220.5 rounds away from zero
        { 48000.0, 48000, 4800, 12000, 240 },
        { 96000.0, 96000, 9600, 24000, 480 },
        { 4000.0, 44100, 4410, 11025, 221 },    // below 8 kHz: the tone keeps to 44.1 kHz
        { std::nan (""), 44100, 4410, 11025, 221 },
        { 800000.0, 44100, 4410, 11025, 221 },
    };

    for (const auto& c : cases)
    {
        DiagnosticTestTone tone;
        tone.request.store (1);
        tone.prepare (c.rate);
        EXPECT_EQ (tone.lengthSamples, c.length) << c.rate;
        EXPECT_EQ (tone.fadeInSamples, c.fadeIn) << c.rate;
        EXPECT_EQ (tone.fadeOutSamples, c.fadeOut) << c.rate;
        EXPECT_EQ (tone.cutFadeSamples, c.cut) << c.rate;
        EXPECT_EQ (tone.request.load(), 0) << "a device start drops an older request";
    }
}

TEST (DiagnosticTestTone, OnePressGivesOneSecondOfA440HzSineAtHalfScale)
{
    DiagnosticTestTone tone;
    tone.prepare (48000.0);
    tone.request.store (1);
    const auto out = render (tone, 60000);

    EXPECT_EQ (lastNonZero (out), 47999) << "exactly one second";
    // The steady part runs from the end of the rise at 4800 to the start of the fall at 48000 -
    // 12000 = 36000.
    EXPECT_NEAR (peakIn (out, 4800, 36000), 0.5f, 1.0e-3f);
    // After 1200 of the 4800 rising samples the gain is a quarter, so the peak stays near 0.125.
    // The fall is checked likewise over its last 3000 of 12000 samples.
    EXPECT_LT (peakIn (out, 0, 1200), 0.5f * 0.25f + 1.0e-3f) << "linear 100 ms rise";
    EXPECT_LT (peakIn (out, 45000, 48000), 0.5f * 0.25f + 1.0e-3f) << "linear 250 ms fall";

    // 440 Hz: upward zero crossings in the steady part, 440 per second.
    int crossings = 0;

    for (int i = 4801; i < 4800 + 24000; ++i)
        if (out[(size_t) i - 1] < 0.0f && out[(size_t) i] >= 0.0f)
            ++crossings;

    // The loop spans 24000 samples, half a second, so 440 Hz gives 220 crossings; one more or less
    // depends on the phase at the edges.
    EXPECT_NEAR (crossings, 220, 1);
    EXPECT_FALSE (tone.playing);
}

TEST (DiagnosticTestTone, EachStartPlaysAtTheLevelAskedForWithIt)
{
    // The stage test asks for its quiet level, the audio page for half scale; a start keeps the level it was asked
    // with, and a restart takes the new one.
    DiagnosticTestTone tone;
    tone.prepare (48000.0);
    tone.requestAt (DiagnosticTestTone::stageAmplitude);
    auto out = render (tone, 48000);
    EXPECT_NEAR (peakIn (out, 0, 48000), 0.1f, 0.001f);

    tone.requestAt (DiagnosticTestTone::pageAmplitude);
    out = render (tone, 48000);
    EXPECT_NEAR (peakIn (out, 0, 48000), 0.5f, 0.001f);

    tone.requestAt (DiagnosticTestTone::stageAmplitude);
    render (tone, 12000);
    tone.requestAt (2.0f);
    out = render (tone, 36000);
    // The old tone is cut over 240 samples and the new one rises over 4800, so it is at full level
    // from 5040. Its fall starts at 36240, which leaves the whole range checked here steady.
    EXPECT_NEAR (peakIn (out, 12000, 36000), 1.0f, 0.001f) << "clamped to full scale";
}

TEST (DiagnosticTestTone, ASecondPressFadesOutIn5msAndStartsAgainButNeverRestartsARunningFade)
{
    for (const bool pressDuringFade : { false, true })
    {
        DiagnosticTestTone tone;
        tone.prepare (48000.0);
        tone.request.store (1);
        auto first = render (tone, 10000, 100);

        tone.request.store (1);
        // This covers 100 of the cut's 240 samples, so 140 are left for the next render and a
        // press in between lands inside the fade.
        auto fade = render (tone, 100, 100);

        if (pressDuringFade)
            tone.request.store (1);

        auto rest = render (tone, 60000, 100);

        // The cut fade takes 240 samples whatever was pressed during it; a whole new second follows.
        EXPECT_EQ (lastNonZero (rest), 140 + 47999) << pressDuringFade;
        EXPECT_LT (std::abs (rest[140]), 1.0e-6f) << "the new tone starts from silence";
        EXPECT_LT (peakIn (rest, 100, 140), peakIn (fade, 0, 40)) << "the old tone is fading";
        EXPECT_GT (peakIn (first, 5000, 10000), 0.49f);
    }
}

TEST (DiagnosticTestTone, AnEmptyBlockLeavesTheRequestPending)
{
    DiagnosticTestTone tone;
    tone.prepare (44100.0);
    tone.request.store (1);
    float sample = 0.0f;
    float* channel = &sample;
    // A channel is supplied but no samples, so the block has no time in which to start and must
    // not use up the request.
    tone.processAdd (&channel, 1, 0);
    EXPECT_EQ (tone.request.load(), 1);
    EXPECT_FALSE (tone.playing);

    tone.processAdd (nullptr, 0, 64);
    EXPECT_TRUE (tone.playing) << "time runs even without channels";
    EXPECT_EQ (tone.position, 64);
}

//==============================================================================
namespace
{
    juce::File writeWav (const juce::String& name, const std::vector<float>& left, const std::vector<float>& right,
                         double rate = 48000.0)
    {
        auto file = belvarion::test::freshFolder ("stems").getChildFile (name);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
        const int channels = right.empty() ? 1 : 2;
        // 32 bits makes a float WAV, so values above full scale and NaN reach the player as they
        // were written.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, 32, {}, 0));
        EXPECT_NE (writer, nullptr);
        // Once created, the writer owns the stream and deletes it; keeping it here as well would
        // delete it twice.
        stream.release();

        juce::AudioBuffer<float> buffer (channels, (int) left.size());
        std::copy (left.begin(), left.end(), buffer.getWritePointer (0));

        if (channels == 2)
            std::copy (right.begin(), right.end(), buffer.getWritePointer (1));

        // The writer completes the file when it is destroyed on return, so the caller can open it
        // straight away.
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        return file;
    }

    // Rises in equal steps from scale / n to exactly scale. No two samples are equal and none is
    // zero, so a skipped, repeated or shifted sample shows up.
    std::vector<float> ramp (int n, float scale)
    {
        std::vector<float> v ((size_t) n);

        for (int i = 0; i < n; ++i)
            v[(size_t) i] = scale * (float) (i + 1) / (float) n;

        return v;
    }
}

TEST (StemPlayback, RefusesBadRequestsAndDoesNotRunWithoutAStem)
{
    // With false there is no read-ahead thread, so a block's contents do not depend on timing.
    BelvarionPlaybackEngine engine (false);
    const auto file = writeWav ("a.wav", ramp (100, 0.5f), {});
    EXPECT_FALSE (engine.loadStem (4, file));
    EXPECT_FALSE (engine.loadStem (-1, file));
    EXPECT_FALSE (engine.loadStem (0, file.getSiblingFile ("nada.wav")));

    // This file exists and has the right extension, but its content is not audio, unlike the
    // missing file above.
    auto text = belvarion::test::freshFolder ("stems").getChildFile ("texto.wav");
    text.replaceWithText ("isto nao e audio");
    EXPECT_FALSE (engine.loadStem (0, text));

    engine.startPlayback();
    EXPECT_FALSE (engine.isRunning());
}

TEST (StemPlayback, ChunksCleanAndSpreadTheStemsOverEveryOutput)
{
    const int n = 4096;
    auto left = ramp (n, 0.5f);
    auto right = ramp (n, -0.25f);
    // One bad sample of each kind: 30 must come out limited to 24, while NaN and minus infinity
    // become 0 without disturbing their neighbours.
    left[10] = 30.0f;
    right[11] = std::nanf ("");
    right[12] = -std::numeric_limits<float>::infinity();

    BelvarionPlaybackEngine engine (false);
    ASSERT_TRUE (engine.loadStem (1, writeWav ("s.wav", left, right)));
    engine.prepareToPlay (512, 48000.0);
    // The chunk is 2048 although the host announced 512, so the 4096-sample block below takes two
    // chunks.
    EXPECT_EQ (engine.preparedChunkSize(), 2048);
    engine.startPlayback();
    ASSERT_TRUE (engine.isRunning());

    juce::AudioBuffer<float> out (6, n);
    out.clear();
    out.setSample (0, 0, 1.0f);   // the graph's output stays and is added to
    engine.getNextAudioBlock (out.getArrayOfWritePointers(), 6, n);

    EXPECT_FLOAT_EQ (out.getSample (0, 0), 1.0f + left[0]);
    EXPECT_FLOAT_EQ (out.getSample (0, 10), 24.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 11), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (1, 12), 0.0f);

    // Two chunks of 2048 cover the block without a seam.
    for (int i : { 2046, 2047, 2048, 2049, 4095 })
    {
        EXPECT_FLOAT_EQ (out.getSample (0, i), left[(size_t) i]) << i;

        // Output 0 carries the left side, and each further output repeats the right one.
        for (int ch = 1; ch < 6; ++ch)
            EXPECT_FLOAT_EQ (out.getSample (ch, i), right[(size_t) i]) << ch << " " << i;
    }

    // A mono output gets only the left side.
    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    engine.stopPlayback();
    EXPECT_FALSE (engine.isRunning());
    engine.getNextAudioBlock (mono.getArrayOfWritePointers(), 1, 256);
    EXPECT_EQ (mono.getMagnitude (0, 0, 256), 0.0f) << "a stopped player adds nothing";
}

TEST (StemPlayback, TheReadAheadThreadFeedsTheStems)
{
    BelvarionPlaybackEngine engine;
    ASSERT_TRUE (engine.loadStem (0, writeWav ("r.wav", std::vector<float> (48000, 0.25f), {})));
    engine.prepareToPlay (256, 48000.0);
    engine.startPlayback();

    juce::AudioBuffer<float> out (2, 256);
    bool heard = false;

    // The thread fills its buffer in the background; the first blocks may still be silent.
    for (int attempt = 0; attempt < 500 && ! heard; ++attempt)
    {
        // The player adds to the buffer, so without clearing, each retry would pile onto the one
        // before.
        out.clear();
        engine.getNextAudioBlock (out.getArrayOfWritePointers(), 2, 256);
        // The last sample of the block is checked on both outputs, since a mono stem has to reach
        // each of them. The retries allow the thread about 5 s (500 times 10 ms).
        heard = std::abs (out.getSample (0, 255) - 0.25f) < 1.0e-6f && std::abs (out.getSample (1, 255) - 0.25f) < 1.0e-6f;

        if (! heard)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    EXPECT_TRUE (heard);
}

TEST (StemPlayback, AnEmptiedStemStaysSilentAndAReaderMadeElsewhereCanBeInstalled)
{
    BelvarionPlaybackEngine engine (false);
    // The two levels differ, so the output tells which stems play: 0.375 for both, 0.25 for the
    // second alone.
    const auto first = writeWav ("primeiro.wav", std::vector<float> (4096, 0.125f), {});
    const auto second = writeWav ("segundo.wav", std::vector<float> (4096, 0.25f), {});
    ASSERT_TRUE (engine.loadStem (0, first));

    // A reader made off the message thread goes into stem 1; a null one changes nothing.
    juce::AudioFormatManager formats;
    // Without registered formats createReaderFor() would recognise nothing and return null.
    formats.registerBasicFormats();
    EXPECT_FALSE (engine.installStem (1, nullptr, second));
    EXPECT_FALSE (engine.isLoaded (1));
    EXPECT_FALSE (engine.installStem (4, std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (second)), second));
    ASSERT_TRUE (engine.installStem (1, std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (second)), second));
    EXPECT_EQ (engine.stemFile (1), second);

    engine.prepareToPlay (256, 48000.0);
    engine.startPlayback();
    juce::AudioBuffer<float> out (2, 256);
    out.clear();
    engine.getNextAudioBlock (out.getArrayOfWritePointers(), 2, 256);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.375f);

    // Stem 0 emptied while playing: only stem 1 is heard, and a new start leaves stem 0 out.
    engine.clearStem (0);
    // There is no stem 7; clearing it must do nothing and leave stem 1 playing.
    engine.clearStem (7);
    EXPECT_FALSE (engine.isLoaded (0));
    EXPECT_EQ (engine.stemFile (0), juce::File());
    out.clear();
    engine.getNextAudioBlock (out.getArrayOfWritePointers(), 2, 256);
    EXPECT_FLOAT_EQ (out.getSample (0, 100), 0.25f);

    engine.clearStem (1);
    engine.startPlayback();
    EXPECT_FALSE (engine.isRunning()) << "no stem left to play";
}

#include "tests/engine/SampleVoiceTestRig.h"

#include <gtest/gtest.h>

using namespace voicetest;
using belvarion::test::freshFolder;

namespace
{
    /** A sample whose every frame differs, so a frame read from the wrong place shows. */
    juce::AudioBuffer<float> rampingSample (int frames, int channels = 2)
    {
        return makeSample (channels, frames, [] (int c, int i)
        {
            return 0.4f * (float) std::sin (i * 0.0123 + c * 0.7) + 0.05f * (float) std::sin (i * 0.731);
        });
    }

    /** A stream of a streamer whose thread is not running: the test drives `fillImpl` itself. */
    struct ManualStreams
    {
        ManualStreams() { streamer.createStreams (1); }

        SampleStreamer::VoiceStream& stream() { return streamer.getStream (0); }

        bool fill()
        {
            int locked = -1, generation = -1;
            int64_t frame = -1;
            const SampleStreamer::Source* source = nullptr;
            return streamer.fillImpl (stream(), locked, generation, frame, source);
        }

        SampleStreamer streamer;
    };
}

TEST (SampleStreamer, VoicePlaysOnFromDiskBeyondItsHead)
{
    for (int channels : { 2, 1 })
    {
        Rig rig (256);
        const auto full = rampingSample (48000 * 3, channels);
        auto& zone = rig.addZone (0, 0, 127, juce::AudioBuffer<float> (channels, 1));
        rig.makeStreamed (zone, full, 9000, freshFolder ("stream").getChildFile ("zone.wav"));

        // Real time is simulated by letting the disk thread finish its requests after each block.
        const auto out = rig.render (0, 48000 * 2, 256, [] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (1, 60), 0); },
                                     [&] { ASSERT_TRUE (rig.waitForStreams()); });

        EXPECT_EQ (rig.pool.streamMisses.load(), 0u);
        const float g = minusFourDb;

        for (int i = 100; i < 48000 * 2; ++i)
        {
            ASSERT_EQ (out[0][(size_t) i], full.getSample (0, i) * g) << channels << " " << i;
            ASSERT_EQ (out[1][(size_t) i], full.getSample (channels - 1, i) * g) << channels << " " << i;
        }
    }
}

TEST (SampleStreamer, TransposedStreamedVoiceSoundsAsTheSameVoiceFromMemory)
{
    const auto full = rampingSample (48000 * 3);
    Rig streamed (128), memory (128);
    auto& zone = streamed.addZone (0, 0, 127, juce::AudioBuffer<float> (2, 1), 44100.0);
    streamed.makeStreamed (zone, full, 6000, freshFolder ("transposed").getChildFile ("zone.wav"));
    memory.addZone (0, 0, 127, full, 44100.0);

    const auto play = [] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (1, 66), 0); };
    const auto a = streamed.render (0, 48000, 128, play, [&] { ASSERT_TRUE (streamed.waitForStreams()); });
    const auto b = memory.render (0, 48000, 128, play);

    EXPECT_EQ (streamed.pool.streamMisses.load(), 0u);
    EXPECT_TRUE (streamed.findVoice (0, 66)->antiAlias);

    for (size_t i = 0; i < a[0].size(); ++i)
        ASSERT_NEAR (a[0][i], b[0][i], 1.0e-5f) << i;
}

TEST (SampleStreamer, LateWindowIsAMissThatFadesOutAndBackIn)
{
    Rig rig (256);
    const auto full = constantSample (0.5f, 48000 * 3);
    auto& zone = rig.addZone (0, 0, 127, juce::AudioBuffer<float> (2, 1));
    rig.makeStreamed (zone, full, 4096, freshFolder ("miss").getChildFile ("zone.wav"));
    const float level = 0.5f * minusFourDb;

    rig.render (0, 256 * 40, 256, [] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (1, 60), 0); },
                [&] { ASSERT_TRUE (rig.waitForStreams()); });
    auto* voice = rig.findVoice (0, 60);
    ASSERT_NE (voice, nullptr);
    ASSERT_GT (voice->position, 4096.0);
    ASSERT_EQ (rig.pool.streamMisses.load(), 0u);

    // The stream loses its windows (as when the disk falls behind): the next block misses.
    auto& stream = rig.streamer.getStream (rig.pool.indexOf (*voice));
    stream.retarget (stream.source.load());
    const double before = voice->position;
    const auto missed = rig.render (0, 256, 256);
    EXPECT_EQ (rig.pool.streamMisses.load(), 1u);
    EXPECT_DOUBLE_EQ (voice->position, before + 256.0); // timing is kept

    // Silence within 5 ms, reached by a straight fade of the last output.
    EXPECT_NEAR (missed[0][0], level * (1.0f - 1.0f / 240.0f), 1.0e-6f);
    EXPECT_NEAR (missed[0][119], level * 0.5f, 1.0e-6f);
    EXPECT_EQ (missed[0][239], 0.0f);
    EXPECT_EQ (missed[0][255], 0.0f);

    // Once the window is there the voice comes back over 5 ms, then plays on as before.
    ASSERT_TRUE (rig.waitForStreams());
    const auto back = rig.render (0, 512, 256);
    EXPECT_EQ (rig.pool.streamMisses.load(), 1u);
    EXPECT_NEAR (back[0][0], level / 240.0f, 1.0e-6f);
    EXPECT_NEAR (back[0][119], level * 0.5f, 1.0e-6f);
    EXPECT_NEAR (back[0][300], level, 1.0e-6f);
}

TEST (SampleStreamer, AcquireLendsOnlyWholeRangesOfTheCurrentGeneration)
{
    const auto folder = freshFolder ("acquire");
    const auto data = rampingSample (100000);
    SampleStreamer::Source source { writeWav (folder.getChildFile ("a.wav"), data, rate), 100000, 2, 0 };
    ManualStreams m;
    auto& s = m.stream();
    s.retarget (&source);
    ASSERT_TRUE (s.post (20000));
    EXPECT_FALSE (s.post (30000)); // one request at a time
    EXPECT_TRUE (m.fill());
    EXPECT_FALSE (s.hasPendingRequest());

    const float* l = nullptr;
    const float* r = nullptr;
    int offset = -1;
    SampleStreamer::VoiceStream::ReadAccess access;
    EXPECT_FALSE (s.acquire (20000, 16387, l, r, offset, access));
    ASSERT_TRUE (s.acquire (20000, 16386, l, r, offset, access));
    EXPECT_EQ (offset, 0);
    EXPECT_EQ (l[100], data.getSample (0, 20100));
    EXPECT_EQ (r[100], data.getSample (1, 20100));
    EXPECT_EQ (s.readAhead.load(), 16386);

    // A lent window is never refilled underneath the reader: the streamer takes the other one.
    ASSERT_TRUE (s.post (40000));
    EXPECT_TRUE (m.fill());
    EXPECT_EQ (s.windowStart[access.window].load(), 20000);
    access.release();

    // A range that crosses the end of the window, or starts before it, is refused.
    EXPECT_FALSE (s.acquire (19999, 100, l, r, offset, access));
    EXPECT_TRUE (s.acquire (40000 + 32768 - 100, 100, l, r, offset, access));
    EXPECT_FALSE (s.acquire (40000 + 32768 - 99, 100, l, r, offset, access));

    // After a retarget no old window is lent, even for the same source.
    s.retarget (&source);
    EXPECT_FALSE (s.acquire (40000, 100, l, r, offset, access));
}

TEST (SampleStreamer, RequestAtTheEndIsDroppedAndItsWindowInvalidated)
{
    const auto folder = freshFolder ("end");
    SampleStreamer::Source source { writeWav (folder.getChildFile ("e.wav"), rampingSample (50000), rate), 50000, 2, 0 };
    ManualStreams m;
    auto& s = m.stream();
    s.retarget (&source);
    ASSERT_TRUE (s.post (50000));
    EXPECT_FALSE (m.fill());
    EXPECT_FALSE (s.hasPendingRequest());
    EXPECT_EQ (s.windowGeneration[0].load(), -1);
    EXPECT_EQ (s.windowFrames[0].load(), 0);
}

TEST (SampleStreamer, FailedReadsBackOffExponentiallyUpTo250ms)
{
    const auto folder = freshFolder ("backoff");
    // The file holds 1000 frames but the zone claims 90,000: a short file is a failed read.
    SampleStreamer::Source shortFile { writeWav (folder.getChildFile ("short.wav"), rampingSample (1000), rate), 90000, 2, 0 };
    SampleStreamer::Source missing { folder.getChildFile ("missing.wav"), 90000, 2, 0 };

    for (const auto* source : { &shortFile, &missing })
    {
        ManualStreams m;
        auto& s = m.stream();
        s.retarget (source);
        ASSERT_TRUE (s.post (500));

        for (int attempt = 1; attempt <= 9; ++attempt)
        {
            while (s.retryAt > SampleStreamer::nowMs())
            {
                EXPECT_FALSE (m.fill()); // still backing off: nothing is claimed
                EXPECT_EQ (s.request.load(), 500);
                juce::Thread::sleep (1);
            }

            const double now = SampleStreamer::nowMs();
            EXPECT_FALSE (m.fill());
            EXPECT_EQ (s.request.load(), 500); // put back for a later try
            EXPECT_EQ (s.retryAttempts, std::min (attempt, 8));
            const double wait = std::min (std::ldexp (1.0, std::min (attempt, 8)), 250.0);
            EXPECT_GE (s.retryAt - now, wait - 0.5);
            EXPECT_LE (s.retryAt - now, wait + 50.0);

            if (attempt == 4)
                break;
        }

        // The back-off stops growing at 250 ms.
        s.retryAttempts = 7;
        s.retryAt = 0.0;

        for (int i = 0; i < 2; ++i)
        {
            const double now = SampleStreamer::nowMs();
            EXPECT_FALSE (m.fill());
            EXPECT_EQ (s.retryAttempts, 8);
            EXPECT_NEAR (s.retryAt - now, 250.0, 50.0);
            s.retryAt = 0.0;
        }

        // A request for another position starts again at 2 ms.
        int64_t expected = 500;
        ASSERT_TRUE (s.request.compare_exchange_strong (expected, 700));
        s.retryAt = 0.0;
        const double before = SampleStreamer::nowMs();
        EXPECT_FALSE (m.fill());
        const double after = SampleStreamer::nowMs();
        EXPECT_EQ (s.retryAttempts, 1);
        // The fill read the clock between the two readings here.
        EXPECT_GE (s.retryAt - before, 2.0 - 1.0e-6);
        EXPECT_LE (s.retryAt - after, 2.0 + 1.0e-6);
    }
}

TEST (SampleStreamer, PreparedThreadServesRequestsAndWakesOnDemand)
{
    const auto folder = freshFolder ("thread");
    const auto data = rampingSample (70000, 1);
    SampleStreamer::Source source { writeWav (folder.getChildFile ("m.wav"), data, rate), 70000, 1, 1000 };
    SampleStreamer streamer;
    streamer.prepare (4);
    EXPECT_TRUE (streamer.isThreadRunning());
    auto& s = streamer.getStream (3);
    s.retarget (&source);
    ASSERT_TRUE (s.post (100));
    streamer.wakeIfPending();
    EXPECT_FALSE (streamer.wakePending.load());

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (s.hasPendingRequest() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    // The zone starts 1000 frames into the file; a mono file fills both channels.
    const float* l = nullptr;
    const float* r = nullptr;
    int offset = 0;
    SampleStreamer::VoiceStream::ReadAccess access;
    ASSERT_TRUE (s.acquire (200, 1000, l, r, offset, access));
    EXPECT_EQ (l[offset], data.getSample (0, 1200));
    EXPECT_EQ (r[offset], data.getSample (0, 1200));
    access.release();
}

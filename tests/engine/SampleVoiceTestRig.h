#pragma once

// A sample voice stage of its own for the tests: pool, streamer, render worker 0, the 14 layer and worker buffers,
// and zones built in memory (or written to WAV files for streamed zones).

#include "engine/realtime/SampleVoiceStage.h"
#include "tests/engine/SignalMeasures.h"
#include "tests/support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace voicetest
{

constexpr double rate = 48000.0;
constexpr float minusFourDb = 0.6309573f;
constexpr double twoPi = 6.283185307179586;

/** Channel data of a test sample: `frames` frames of f(channel, frame). */
inline juce::AudioBuffer<float> makeSample (int channels, int frames, const std::function<float (int, int)>& f)
{
    juce::AudioBuffer<float> b (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, f (c, i));

    return b;
}

inline juce::AudioBuffer<float> sineSample (double hz, double sampleRate, int frames, float amplitude = 0.5f, int channels = 2)
{
    return makeSample (channels, frames, [=] (int c, int i)
    {
        return amplitude * (float) std::sin (twoPi * hz * i / sampleRate + c * 0.3);
    });
}

inline juce::AudioBuffer<float> constantSample (float value, int frames, int channels = 2)
{
    return makeSample (channels, frames, [=] (int, int) { return value; });
}

/** Writes a 32-bit float WAV file of `data` (exact round trip) and returns it. */
inline juce::File writeWav (const juce::File& file, const juce::AudioBuffer<float>& data, double sampleRate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream().release());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) data.getNumChannels(),
                                                                          32, {}, 0));

    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());
    }

    return file;
}

struct Rig
{
    explicit Rig (int blockSize = 128, bool startStreamer = true)
    {
        if (startStreamer)
            streamer.prepare (SampleVoicePool::numVoices);
        else
            streamer.createStreams (SampleVoicePool::numVoices);

        pool.prepare (rate);
        stage.prepare (blockSize);

        for (int layer = 0; layer < 14; ++layer)
        {
            layerBuffers[(size_t) layer].setSize (2, std::max (blockSize, 8192));
            workerBuffers[(size_t) layer].setSize (2, std::max (blockSize, 8192));
            outputs.layerBuffers[(size_t) layer] = &layerBuffers[(size_t) layer];
            outputs.workerBuffers[(size_t) layer] = &workerBuffers[(size_t) layer];
            velocityGains[(size_t) layer].fill (1.0f);
            auto& settings = pool.layers[(size_t) layer];
            settings.on = true;
            settings.zones = &indexes[(size_t) layer];
            settings.velocityGain = velocityGains[(size_t) layer].data();
            settings.attack = 0.001f;
        }

        outputs.layerSounding = &sounding;
    }

    ~Rig()
    {
        // The threads stop before the zones (and the stream sources they own) go.
        worker.stopWhenIdle();
        streamer.stopStreaming();
    }

    /** Adds a zone to a layer for the played notes low … high. */
    SampleZone& addZone (int layer, int low, int high, juce::AudioBuffer<float> head, double sampleRate = rate, int root = 60)
    {
        auto zone = std::make_unique<SampleZone>();
        zone->head = std::move (head);
        zone->sampleRate = sampleRate;
        zone->rootNote = root;
        auto& index = indexes[(size_t) layer];

        for (int n = std::max (0, low); n <= std::min (127, high); ++n)
            index.byNote[(size_t) n].push_back (zone.get());

        ++index.zoneCount;
        zones.push_back (std::move (zone));
        return *zones.back();
    }

    /** Makes `zone` stream: its head keeps `headFrames` of `full`, the rest is read from a WAV file. */
    void makeStreamed (SampleZone& zone, const juce::AudioBuffer<float>& full, int headFrames, const juce::File& file)
    {
        writeWav (file, full, zone.sampleRate);
        zone.head = juce::AudioBuffer<float> (full.getNumChannels(), headFrames);

        for (int c = 0; c < full.getNumChannels(); ++c)
            zone.head.copyFrom (c, 0, full, c, 0, headFrames);

        zone.source->file = file;
        zone.source->length = full.getNumSamples();
        zone.source->numChannels = full.getNumChannels();
        zone.totalFrames = full.getNumSamples();
        zone.streams = true;
    }

    /** Renders one block: buffers cleared, the stage run, returns nothing (read `layerBuffers`). */
    void renderBlock (const juce::MidiBuffer& midi, int n) { renderBlockWith (stage, midi, n); }

    /** `renderBlock` through another stage over this rig's pool and streamer (for instance one whose worker 0
        behaves differently). */
    void renderBlockWith (SampleVoiceStage& through, const juce::MidiBuffer& midi, int n)
    {
        pool.beginBlock();
        sounding.fill (false);

        for (int layer = 0; layer < 14; ++layer)
        {
            layerBuffers[(size_t) layer].clear();
            workerBuffers[(size_t) layer].clear();
        }

        through.render (midi, n, outputs, parallelVoices);
        pool.updateIdleEpoch();
    }

    /** Renders `frames` frames in blocks of `blockSize` and returns the left and right output of `layer`.
        `events` may add MIDI to a block (given its first frame); `afterBlock` runs after each block. */
    std::array<std::vector<float>, 2> render (int layer, int frames, int blockSize,
                                              const std::function<void (juce::MidiBuffer&, int)>& events = {},
                                              const std::function<void()>& afterBlock = {})
    {
        std::array<std::vector<float>, 2> out;

        for (int done = 0; done < frames; done += blockSize)
        {
            const int n = std::min (blockSize, frames - done);
            juce::MidiBuffer midi;

            if (events)
                events (midi, done);

            renderBlock (midi, n);

            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), layerBuffers[(size_t) layer].getReadPointer (c),
                                        layerBuffers[(size_t) layer].getReadPointer (c) + n);

            if (afterBlock)
                afterBlock();
        }

        return out;
    }

    void noteOn (int channel, int note, int velocity) { pool.beginBlock(); pool.noteOn (channel, note, velocity); }

    int activeVoices (int layer = -1) const
    {
        int count = 0;

        for (const auto& v : pool.voices)
            if (v.active && (layer < 0 || v.layer == layer))
                ++count;

        return count;
    }

    SampleVoice* findVoice (int layer, int note, int channel = -1)
    {
        for (auto& v : pool.voices)
            if (v.active && v.layer == layer && v.note == note && (channel < 0 || v.channel == channel))
                return &v;

        return nullptr;
    }

    /** Waits (up to `timeoutMs`) until no stream has a request posted or being served. */
    bool waitForStreams (int timeoutMs = 5000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            bool pending = false;

            for (int i = 0; i < streamer.getNumStreams(); ++i)
                pending = pending || streamer.getStream (i).hasPendingRequest();

            if (! pending)
                return true;

            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            streamer.wakeNow();
            juce::Thread::sleep (1);
        }
    }

    SampleStreamer streamer;
    SampleVoicePool pool { streamer };
    BelvarionVoiceRenderWorker worker;
    SampleVoiceStage stage { pool, streamer, worker };
    bool parallelVoices = false;

    std::array<juce::AudioBuffer<float>, 14> layerBuffers, workerBuffers;
    std::array<bool, 14> sounding {};
    SampleVoiceStage::Outputs outputs;
    std::vector<std::unique_ptr<SampleZone>> zones;
    std::array<SampleZoneIndex, 14> indexes;
    std::array<std::array<float, 128>, 14> velocityGains {};
};

inline juce::MidiMessage on (int channel, int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity);
}

inline juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }

inline juce::MidiBuffer midiOf (std::initializer_list<std::pair<juce::MidiMessage, int>> events)
{
    juce::MidiBuffer midi;

    for (const auto& [message, position] : events)
        midi.addEvent (message, position);

    return midi;
}

/** Frequency from the rising zero crossings of `data` over [from, to), located to a fraction of a frame. */
inline double frequencyOf (const std::vector<float>& data, int from, int to, double sampleRate)
{
    return belvarion::test::risingCrossingFrequency (data, from + 1, to, sampleRate);
}

inline float peakOf (const std::vector<float>& data, int from, int to)
{
    return belvarion::test::peakBetween (data, from, to);
}

} // namespace voicetest

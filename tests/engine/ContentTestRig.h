#pragma once

// A layer engine over a library folder of generated WAV files: the library places point into fresh folders, the
// tests write timbres (one sine file per root note) before the engine scans, then load them into layers, render
// blocks through the engine and measure what comes out.

#include "engine/content/TimbreZone.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/engine/LibraryTestSupport.h"
#include "tests/engine/SignalMeasures.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace belvarion::test::content
{

/** "C3" for 60 (middle C is C3), sharps with "#". */
inline juce::String noteName (int note)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return juce::String (names[note % 12]) + juce::String (note / 12 - 2);
}

inline double hzOf (double note) { return 440.0 * std::pow (2.0, (note - 69.0) / 12.0); }

/** Frequency from the rising zero crossings of `data` over [from, to), to a fraction of a frame. */
inline double frequencyOf (const std::vector<float>& data, int from, int to, double sampleRate)
{
    return risingCrossingFrequency (data, std::max (1, from), std::min (to, (int) data.size()), sampleRate);
}

inline float rmsOf (const std::vector<float>& data, int from, int to)
{
    double sum = 0.0;
    to = std::min (to, (int) data.size());

    for (int i = from; i < to; ++i)
        sum += (double) data[(size_t) i] * data[(size_t) i];

    return to > from ? (float) std::sqrt (sum / (to - from)) : 0.0f;
}

inline float peakOf (const std::vector<float>& data, int from = 0, int to = -1)
{
    return peakBetween (data, from, to < 0 ? (int) data.size() : std::min (to, (int) data.size()));
}

struct ContentRig
{
    explicit ContentRig (double rate = 48000.0, int block = 256) : sampleRate (rate), blockSize (block) {}

    ~ContentRig()
    {
        engine.reset();
    }

    /** The built-in library's folder ("Solmea Live"). */
    juce::File libraryFolder() const { return places.managed.getChildFile ("Libraries").getChildFile ("Library"); }

    /** A timbre folder (relative to the library folder) of one sine file per root, named by the root ("C3.wav"),
        `seconds` long at `fileRate`. */
    juce::File makeTimbre (const juce::String& relativeFolder, std::vector<int> roots, double seconds = 2.0,
                           float amplitude = 0.5f, double fileRate = 44100.0)
    {
        const auto folder = libraryFolder().getChildFile (relativeFolder);

        for (const int root : roots)
        {
            const double hz = hzOf (root);
            library::writeWav (folder.getChildFile (noteName (root) + ".wav"), fileRate, 2, (int) (seconds * fileRate),
                               [=] (int frame, int) { return amplitude * (float) std::sin (2.0 * M_PI * hz * frame / fileRate); });
        }

        return folder;
    }

    /** Builds the engine (it scans the libraries at once), waits for its catalogue and prepares it. */
    void start (bool prepare = true)
    {
        engine = std::make_unique<VedizurProcessor>();
        EXPECT_TRUE (waitForCatalogue());

        if (prepare)
            engine->prepareToPlay (sampleRate, blockSize);
    }

    bool waitForCatalogue (int timeoutMs = 15000)
    {
        return pumpUntil ([this] { return engine->entriesReady; }, timeoutMs);
    }

    const VedizurProcessor::TimbreEntry* entry (const juce::String& name) const
    {
        for (const auto& e : engine->entries)
            if (e.name == name)
                return &e;

        return nullptr;
    }

    /** Requests the load and waits for its hand-back; true when the layer then holds the timbre. */
    bool load (int layer, const juce::String& name, bool applyToneDefaults = true)
    {
        const auto* e = entry (name);

        if (e == nullptr)
            return false;

        engine->loadTimbreIntoLayer (layer, *e, applyToneDefaults);
        waitForLoads();
        return timbreOf (layer) == name;
    }

    bool waitForLoads (int timeoutMs = 15000)
    {
        return pumpUntil ([this] { return engine->loadsInFlight->load() == 0; }, timeoutMs);
    }

    juce::String timbreOf (int layer) const
    {
        const juce::ScopedLock names (engine->namesLock);
        return engine->layers[(size_t) layer].timbre;
    }

    /** Waits until no voice stream has a window request posted or being served. */
    bool waitForStreams (int timeoutMs = 5000)
    {
        auto& streamer = engine->sampleVoices.streamer;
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

    /** Renders `frames` frames in blocks; `events` adds host MIDI to the block starting at a frame. Between blocks
        the disk thread is let finish its requests, so the figures do not depend on the machine's speed. Returns
        the engine's left and right output. */
    std::array<std::vector<float>, 2> play (int frames, const std::function<void (juce::MidiBuffer&, int)>& events = {})
    {
        std::array<std::vector<float>, 2> out;
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int done = 0; done < frames; done += blockSize)
        {
            const int n = std::min (blockSize, frames - done);
            buffer.setSize (2, n, false, false, true);
            juce::MidiBuffer midi;

            if (events)
                events (midi, done);

            engine->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);

            waitForStreams();
        }

        return out;
    }

    /** `play` with one note held from the first frame (and released at `releaseAt` when that is within range). */
    std::array<std::vector<float>, 2> playNote (int note, int velocity, int frames, int channel = 1, int releaseAt = -1)
    {
        return play (frames, [=] (juce::MidiBuffer& m, int first)
        {
            if (first == 0)
                m.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), 0);

            if (releaseAt >= first && releaseAt < first + blockSize)
                m.addEvent (juce::MidiMessage::noteOff (channel, note), releaseAt - first);
        });
    }

    int activeVoices (int layer = -1) const
    {
        int count = 0;

        for (const auto& v : engine->sampleVoices.pool.voices)
            if (v.active && (layer < 0 || v.layer == layer))
                ++count;

        return count;
    }

    /** A weak hold on each zone's disk source: it expires when the zone is freed. */
    std::vector<std::weak_ptr<SampleStreamSource>> watchZones (int layer) const
    {
        std::vector<std::weak_ptr<SampleStreamSource>> watched;

        for (const auto& z : engine->layers[(size_t) layer].zones)
            watched.push_back (z->source);

        return watched;
    }

    static bool allFreed (const std::vector<std::weak_ptr<SampleStreamSource>>& watched)
    {
        for (const auto& w : watched)
            if (! w.expired())
                return false;

        return true;
    }

    library::ScopedLibraryPlaces places;
    library::LogCapture log;
    double sampleRate;
    int blockSize;
    std::unique_ptr<VedizurProcessor> engine;
};

} // namespace belvarion::test::content

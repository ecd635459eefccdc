#pragma once

#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

/** Reaches the continuous pad's audio-thread and cache state from the tests (declared a friend of the processor). */
struct PadProcessorInspector
{
    static int playingKey (const PadProcessor& p) { return p.playingKey; }
    static uint32_t generation (const PadProcessor& p) { return p.sourceGeneration.load(); }
    static const PadProcessor::Voice& voice (const PadProcessor& p, int i) { return p.voices[(size_t) i]; }
    static int declickRemaining (const PadProcessor& p) { return p.declickRemaining; }
    static float smoothedCutoff (const PadProcessor& p) { return p.smoothedCutoffHz; }
    static int rampLength (const PadProcessor& p) { return p.volumeSmoother.length; }
    static int rampRemaining (const PadProcessor& p) { return p.volumeSmoother.remaining; }
    static int64_t failedPreparation (const PadProcessor& p) { return p.failedPreparation.load(); }

    static int cachedEntries (PadProcessor& p)
    {
        const juce::SpinLock::ScopedLockType lock (p.cacheLock);
        return (int) p.cache.size();
    }

    static int retiredEntries (PadProcessor& p)
    {
        const juce::SpinLock::ScopedLockType lock (p.cacheLock);
        return (int) p.retiredEntries.size();
    }

    static bool hasEntry (PadProcessor& p, char letter, uint32_t generation)
    {
        const juce::SpinLock::ScopedLockType lock (p.cacheLock);
        const auto it = p.cache.find (letter);
        return it != p.cache.end() && it->second.generation == generation;
    }

    static int users (PadProcessor& p, char letter)
    {
        const juce::SpinLock::ScopedLockType lock (p.cacheLock);
        const auto it = p.cache.find (letter);
        return it != p.cache.end() ? it->second.users.load() : -1;
    }

    /** Moves to a new source generation the way a change of custom source does. */
    static void bumpGeneration (PadProcessor& p)
    {
        p.sourceGeneration.fetch_add (1);
        p.invalidateCacheForSourceSwap();
    }
};

namespace belvarion::test::pads
{

/** A rendered sound standing in for a Nord sample bank or synth layer: a sine at the note's pitch (or silence),
    recording every call. */
class FakeRenderSource : public belvarion::pads::PadRenderSource
{
public:
    explicit FakeRenderSource (juce::String nameToUse, bool succeeds = true, float amplitude = 0.5f)
        : name (std::move (nameToUse)), ok (succeeds), level (amplitude) {}

    bool renderContinuousPad (juce::AudioBuffer<float>& out, double sampleRate, double seconds, int midiNote,
                              const std::function<bool()>&) const override;

    juce::String getDisplayName() const override { return name; }

    struct Call { double sampleRate; double seconds; int note; };
    std::vector<Call> calls() const;

private:
    juce::String name;
    bool ok;
    float level;
    mutable std::mutex mutex;
    mutable std::vector<Call> recorded;
};

/** Writes a 24-bit WAV file of `numSamples` frames from a generator (frame, channel) -> sample; a loop is stored in
    a sampler chunk when loopStart >= 0 (end inclusive, as files store it). */
void writeWav (const juce::File& file, double sampleRate, int channels, int numSamples,
               const std::function<float (int frame, int channel)>& generator, int loopStart = -1, int loopEndInclusive = -1);

/** A steady two-tone pad sound at `frequency` (stereo, slightly different right channel). */
float padTone (int frame, int channel, double sampleRate, double frequency);

/** Writes pad_<letter>.wav for each letter of `letters` into the folder: `seconds` of a steady tone at sampleRate. */
void writePadSet (const juce::File& folder, const juce::String& letters, double sampleRate, double seconds);

/** Installs services whose managed data folder is `managed` (so that managed/Libraries/Pads is found first). */
void installServices (const juce::File& managed);

// Measurements.
float peakOf (const juce::AudioBuffer<float>& b, int channel, int start = 0, int count = -1);
float rmsOf (const juce::AudioBuffer<float>& b, int channel, int start = 0, int count = -1);
bool allFinite (const juce::AudioBuffer<float>& b);
float largestStep (const juce::AudioBuffer<float>& b, int channel, int start = 0, int count = -1);

/** Frequency estimated from rising zero crossings over a channel range. */
double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int channel, double sampleRate, int start = 0, int count = -1);

/** Renders `blocks` blocks of `blockSize` samples into one long stereo buffer, calling `before` (block index,
    MIDI of the block) ahead of each block. */
juce::AudioBuffer<float> render (juce::AudioProcessor& p, int blocks, int blockSize,
                                 const std::function<void (int, juce::MidiBuffer&)>& before = {});

/** Runs blocks of the continuous pad until `done` holds or `timeoutMs` passes (the loader works meanwhile). */
bool processUntil (PadProcessor& p, int blockSize, const std::function<bool()>& done, int timeoutMs);

/** Selects a key the way the host does. */
void selectKey (PadProcessor& p, int key);

} // namespace belvarion::test::pads

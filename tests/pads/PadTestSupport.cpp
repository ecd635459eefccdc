/*
 * Builds the sound, files and measurements that the pad tests rest on. A fake source and a WAV
 * writer produce tones of known pitch and level, the drivers push blocks through a processor, and
 * the measuring functions reduce the resulting buffers to numbers a test can compare. The fake
 * source shares its call log between threads under a mutex. Tests that load pads from disk write
 * the files and install the services first, then select a key and run blocks until the loader has
 * caught up.
 */
#include "tests/pads/PadTestSupport.h"

#include <cmath>

namespace belvarion::test::pads
{

// Leaves `out` untouched on failure. On success it is resized to two identical channels, and the
// callback is ignored, so a render runs to its end.
bool FakeRenderSource::renderContinuousPad (juce::AudioBuffer<float>& out, double sampleRate, double seconds, int midiNote,
                                            const std::function<bool()>&) const
{
    {
        // The call is logged before the success check, so refused renders are counted too. The
        // lock covers just the log, so renders on several threads don't wait for each other.
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back ({ sampleRate, seconds, midiNote });
    }

    if (! ok)
        return false;

    // Rounded, not truncated, so a product just below a whole number doesn't lose a frame: 0.5 s
    // at 44100 Hz gives 22050.
    const auto n = (int) std::lround (seconds * sampleRate);
    out.setSize (2, n);
    // Equal temperament around note 69: note 81 gives 880 Hz and note 57 gives 220 Hz.
    const auto frequency = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0);

    for (int i = 0; i < n; ++i)
    {
        const auto v = level * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        out.setSample (0, i, v);
        out.setSample (1, i, v);
    }

    return true;
}

// Returns a copy taken under the lock, so a test can walk it while another thread is still
// rendering.
std::vector<FakeRenderSource::Call> FakeRenderSource::calls() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return recorded;
}

void writeWav (const juce::File& file, double sampleRate, int channels, int numSamples,
               const std::function<float (int, int)>& generator, int loopStart, int loopEndInclusive)
{
    // An output stream on an existing file appends to it, so the old file has to go first.
    file.deleteFile();
    juce::StringPairArray metadata;

    // The end is the last frame played, not one past it: 1000 to 3999 loops 3000 frames. A
    // negative start writes no loop at all.
    if (loopStart >= 0)
    {
        metadata.set ("NumSampleLoops", "1");
        metadata.set ("Loop0Start", juce::String (loopStart));
        metadata.set ("Loop0End", juce::String (loopEndInclusive));
        metadata.set ("Loop0Type", "0");
        metadata.set ("Loop0Identifier", "0");
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    jassert (stream != nullptr);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned) channels,
                                                                          24, metadata, 0));
    jassert (writer != nullptr);
    // The writer owns the stream from here and deletes it, so the smart pointer must let go or it
    // would be deleted twice. The writer's own destruction on return completes the file.
    stream.release();

    juce::AudioBuffer<float> buffer (channels, numSamples);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, generator (i, ch));

    writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
}

float padTone (int frame, int channel, double sampleRate, double frequency)
{
    const auto t = frame / sampleRate;
    const auto twoPi = juce::MathConstants<double>::twoPi;
    // The second partial, a fifth above, is shifted by 0.3 radians per channel, which makes left
    // and right differ. The sum stays within 1.5, so the result never passes 0.45 and cannot clip.
    const auto a = std::sin (twoPi * frequency * t) + 0.5 * std::sin (twoPi * frequency * 1.5 * t + channel * 0.3);
    return (float) (0.3 * a);
}

void writePadSet (const juce::File& folder, const juce::String& letters, double sampleRate, double seconds)
{
    folder.createDirectory();
    const auto n = (int) (seconds * sampleRate);

    for (auto c : letters)
    {
        // Each letter is a seventh of an octave above the one before, so the pitch tells which
        // file is sounding: A is 110 Hz, B about 121.4 and G about 199.3.
        const auto frequency = 110.0 * std::pow (2.0, (c - 'A') / 7.0);
        writeWav (folder.getChildFile ("pad_" + juce::String::charToString (c) + ".wav"), sampleRate, 2, n,
                  [=] (int i, int ch) { return padTone (i, ch, sampleRate, frequency); });
    }
}

void installServices (const juce::File& managed)
{
    belvarion::pads::PadServices services;
    // Captured by value, because the function is called after this one has returned.
    services.managedDataFolder = [managed] { return managed; };
    PadProcessor::setServices (services);
}

//==============================================================================
static int countOf (const juce::AudioBuffer<float>& b, int start, int count)
{
    return count < 0 ? b.getNumSamples() - start : count;
}

float peakOf (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    return b.getMagnitude (channel, start, countOf (b, start, count));
}

float rmsOf (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    return b.getRMSLevel (channel, start, countOf (b, start, count));
}

bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (ch, i)))
                return false;

    return true;
}

float largestStep (const juce::AudioBuffer<float>& b, int channel, int start, int count)
{
    const auto n = countOf (b, start, count);
    float largest = 0.0f;

    // Begins at the second sample, so a jump from the sample before `start` is not seen, and a
    // range of one sample gives 0.
    for (int i = start + 1; i < start + n; ++i)
        largest = std::max (largest, std::abs (b.getSample (channel, i) - b.getSample (channel, i - 1)));

    return largest;
}

// The first rising crossing only starts the measurement; later ones each close a period. Crossings
// at 100, 200 and 300 at 48000 Hz make 2 periods in 200 samples, so 480 Hz. With fewer than two
// crossings the result is 0.
double zeroCrossingFrequency (const juce::AudioBuffer<float>& b, int channel, double sampleRate, int start, int count)
{
    const auto n = countOf (b, start, count);
    int first = -1, last = -1, crossings = 0;

    for (int i = start + 1; i < start + n; ++i)
    {
        if (b.getSample (channel, i - 1) < 0.0f && b.getSample (channel, i) >= 0.0f)
        {
            if (first < 0)
                first = i;
            else
                ++crossings;

            last = i;
        }
    }

    return crossings > 0 ? crossings * sampleRate / (last - first) : 0.0;
}

juce::AudioBuffer<float> render (juce::AudioProcessor& p, int blocks, int blockSize,
                                 const std::function<void (int, juce::MidiBuffer&)>& before)
{
    juce::AudioBuffer<float> all (2, blocks * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);

    for (int b = 0; b < blocks; ++b)
    {
        juce::MidiBuffer midi;

        if (before)
            before (b, midi);

        p.processBlock (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            all.copyFrom (ch, b * blockSize, block, ch, 0, blockSize);
    }

    return all;
}

bool processUntil (PadProcessor& p, int blockSize, const std::function<bool()>& done, int timeoutMs)
{
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        // Asks once more at the deadline, so a condition met during the last sleep still counts.
        if (juce::Time::getMillisecondCounter() >= end)
            return done();

        p.processBlock (block, midi);
        // Gives the loader thread time to work between blocks.
        juce::Thread::sleep (2);
    }

    return true;
}

// Keys above 11 become 11 and negative ones become -1, meaning none. Deselecting leaves lastKey at
// the previous key. The wake signal comes last so that the loader finds the new values when it
// runs.
void selectKey (PadProcessor& p, int key)
{
    p.selectedKey.store (key < 0 ? -1 : std::min (key, 11));

    if (key >= 0)
        p.lastKey.store (std::min (key, 11));

    p.loaderWakeEvent.signal();
}

} // namespace belvarion::test::pads

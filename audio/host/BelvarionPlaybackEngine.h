#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <memory>

/** Backing-track playback: up to four stem files played together and mixed at unity gain into the device output
    after the graph. Files are read ahead on the "Belvarion Playback Read-Ahead" thread and resampled to the
    device rate by each stem's transport.

    Thread contract: `loadStem`, `startPlayback` and `stopPlayback` on the message thread; `prepareToPlay`,
    `releaseStems` and `getNextAudioBlock` on the audio thread (prepare and release at device start and stop, which
    never overlap a block). The transports guard their own source swaps; `loaded` and `running` are atomics. */
class BelvarionPlaybackEngine
{
public:
    static constexpr int numStems = 4;
    static constexpr int minimumChunk = 2048;
    static constexpr int readAheadSamples = 32768;

    /** Starts the read-ahead thread; without it (or when it fails to start) stems are read on the audio thread. */
    explicit BelvarionPlaybackEngine (bool startReadAheadThread = true);
    ~BelvarionPlaybackEngine();

    /** Message thread. False for an index outside 0..3, a missing file or one no basic format can read. */
    bool loadStem (int index, const juce::File& file);

    /** Message thread. Puts a reader made elsewhere (a big file's header is read off the message thread) into a
        stem, as `loadStem` does with the reader it makes; the stem takes ownership. False, with the stem as it was
        and the reader deleted, for an index outside 0..3 or a null reader. */
    bool installStem (int index, std::unique_ptr<juce::AudioFormatReader> reader, const juce::File& file);

    /** Message thread. Empties a stem: it stops, lets go of its file and counts as never loaded, so a later start
        leaves it silent. Nothing for an index outside 0..3. */
    void clearStem (int index);

    /** Message thread. Starts every stem that has a file when at least one stem is loaded. */
    void startPlayback();
    void stopPlayback();

    /** Any thread. */
    bool isRunning() const noexcept { return running.load (std::memory_order_relaxed); }
    bool isLoaded (int index) const noexcept;
    juce::File stemFile (int index) const;
    /** Message thread. The stem played to the end of its file (false for an index outside 0..3). */
    bool stemFinished (int index) const noexcept;

    /** Audio thread, at device start. */
    void prepareToPlay (int blockSize, double sampleRate);
    /** Audio thread, at device stop: the transports let go of their resources. */
    void releaseStems();
    /** Audio thread. Adds the playing stems into the outputs (channel 0 gets the stems' left, every further channel
        their right); non-finite samples become 0 and the rest is limited to ±24. */
    void getNextAudioBlock (float* const* outputs, int numChannels, int numSamples) noexcept;

    /** Any thread. The prepared chunk size (0 until prepared). */
    int preparedChunkSize() const noexcept { return prepared.load() ? blockSize : 0; }

private:
    struct Stem
    {
        juce::AudioTransportSource transport;
        std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
        juce::File file;
    };

    juce::AudioFormatManager formatManager;
    juce::TimeSliceThread readAheadThread { "Belvarion Playback Read-Ahead" };
    bool readAheadRunning = false;
    std::array<Stem, numStems> stems;
    std::array<std::atomic<bool>, numStems> loaded {};
    std::atomic<bool> running { false };
    std::atomic<bool> prepared { false };
    juce::AudioBuffer<float> scratch;
    bool scratchClear = false;
    int blockSize = minimumChunk;
    double sampleRate = 44100.0;

    JUCE_DECLARE_NON_COPYABLE (BelvarionPlaybackEngine)
};

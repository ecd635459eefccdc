#pragma once

#include "audio/host/AudioTap.h"
#include "studio/MovieWriter.h"
#include "ui/look/StudioVisualState.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace solmeastudio
{

/** The file stream of a recorded WAV track. Unlike the framework's file stream it goes on after a short write,
    so a disk that fills in the middle of a write answers with its error (ENOSPC) instead of none, and it keeps
    the first system error of a failed call. The recording thread only. */
class TrackFileStream : public juce::OutputStream
{
public:
    /** Creates or empties the file. */
    explicit TrackFileStream (const juce::File& file);
    ~TrackFileStream() override;

    bool openedOk() const noexcept { return fd >= 0; }
    /** The system error of the first call that failed (0: none). */
    int systemError() const noexcept { return error; }

    void flush() override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeAll (const char* data, size_t numBytes);
    bool flushBuffer();
    void fail (int systemErrorNumber);

    static constexpr size_t bufferSize = 32768;
    int fd = -1;
    int error = 0;
    juce::int64 position = 0;
    juce::HeapBlock<char> buffer;
    size_t used = 0;

    JUCE_DECLARE_NON_COPYABLE (TrackFileStream)
};

/** Turns one recording request into one finished movie. Its thread ("Belvarion Video Encoder") takes the composed
    frames of the frame state into a silent H.264 movie and the blocks of the DAW and microphone taps into one WAV
    file each, all in a hidden work folder beside the chosen file; at the end the movie writer combines picture
    and sound into an MP4 that is moved to a free name beside the chosen file. An existing file is never
    overwritten. On any failure the work folder stays with whatever was written, and the first failure's text is
    kept in `error`.

    A recorder serves one recording. `start` and destruction run on the message thread (destruction waits for the
    movie to be complete); `stop` runs on any thread; the texts are read under `messageLock`. */
class Recorder : private juce::Thread
{
public:
    Recorder (std::shared_ptr<VisualState> visual, std::shared_ptr<AudioTap> dawTap, std::shared_ptr<AudioTap> micTap);
    ~Recorder() override;

    /** Message thread. True when the recording thread was started; false with `error` set (or, when a recording
        already runs or movies cannot be written here, without a text). */
    bool start (const juce::File& target, bool useDaw, bool useMic, float dawGain, float micGain);

    /** Any thread; idempotent. Ends capture: disarms the frame state and both taps and wakes the thread. */
    void stop();

    /** The text of the first failure (empty when none), and the warning of a recording that was saved. */
    juce::String getError() const;
    juce::String getNotice() const;
    /** Any thread (read under `messageLock`). After a failed recording (`finished` set): where the work folder with
        the partial files stayed and which files it holds ("Os arquivos parciais ficaram na pasta oculta …"); empty
        when it holds none. */
    juce::String getKeptFiles() const;

    /** The file the finished movie went to (decided again at the move, so it never replaces a file). */
    juce::File getDestination() const;
    juce::File getWorkFolder() const { return workFolder; }

    /** The next name beside `target` that no file has: the target itself, else "Name (2).ext", "Name (3).ext"… */
    static juce::File freeSiblingOf (const juce::File& target);

    juce::CriticalSection messageLock;
    std::atomic<int> framesWritten { 0 };
    std::atomic<bool> stopRequested { true };
    std::atomic<bool> finished { false };
    std::atomic<bool> started { false };
    std::atomic<double> stopMs { 0.0 };
    std::atomic<double> startMs { 0.0 };

    /** One recorded tap's WAV file, local to the recording thread. */
    struct Track
    {
        std::unique_ptr<juce::AudioFormatWriter> writer;
        juce::File file;
        double startSeconds = 0.0;
        float gain = 1.0f;
        float peakSoFar = 0.0f;
        double sampleRate = 0.0;
        int64_t nextPosition = 0;
        uint64_t generation = 0;
        float peak = 0.0f;
        int writeError = 0;   // the system error of the failed file call (0: none, or not known)
        TrackFileStream* stream = nullptr;   // the writer's stream, owned by `writer`
    };

    /** The recording thread. Writes the part of `block` that falls between the start of capture and the stop
        request into the track's WAV file (opened at the first block); false on a write failure, a device change
        or a gap in the positions (the last two also set `error`). */
    bool writeBlock (Track& track, const AudioTap::Block& block, const juce::File& file, float gain);

    /** The recording thread. Writes what the track's file still holds in memory and its header, and closes it;
        false, with `error` set to `failure` and the system's reason, when that could not be written. */
    bool closeTrack (Track& track, const char* failure);

private:
    void run() override;
    void drainAudio (Track& dawTrack, Track& micTrack);
    void setError (const juce::String& text);
    void setErrorUtf8 (const char* text) { setError (juce::String::fromUTF8 (text)); }
    /** `text`, followed on a line of its own by why the track's file call failed when the system said so. */
    static juce::String withWriteReason (const char* text, const Track& track);

    std::shared_ptr<VisualState> visual;
    std::shared_ptr<AudioTap> dawTap, micTap;
    juce::File requestedTarget, destination, workFolder;
    juce::String error, notice, keptFiles;
    int width = 1280, height = 720;
    bool useDaw = false, useMic = false;
    float dawGain = 1.0f, micGain = 1.0f;
    uint64_t dawDroppedAtStart = 0, micDroppedAtStart = 0;

    JUCE_DECLARE_NON_COPYABLE (Recorder)
};

} // namespace solmeastudio

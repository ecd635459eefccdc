#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

namespace solmeastudio
{

/** One WAV track handed to `MovieWriter::combine`: where it starts on the movie's time line, the gain it is mixed
    with, and the largest absolute sample it holds. */
struct AudioFile
{
    juce::File file;
    double startSeconds = 0.0;
    float gain = 1.0f;
    float peak = 0.0f;
};

/** A failure for a media library error code: a system error (the libraries' codes for errno values) is said in
    Portuguese (`writeFailureReason`), the libraries' own errors by the libraries' own text, and no error code (0 or
    positive), or one the libraries have no text for, as "Falha no codificador de video.". */
juce::Result failure (int errorCode);

/** The Portuguese sentence for a system error met while writing a file ("Disco cheio: não há espaço livre para gravar." for ENOSPC);
    an error without a sentence of its own gives its number. Any thread. */
juce::String writeFailureReason (int systemError);

/** The studio's only contact with the media libraries. It writes the recorder's frames into a silent H.264
    QuickTime movie (time scale 60000 per second, 30 frames a second expected, a key frame at least every 60
    frames, 12 Mbit/s above 1280 pixels of width and 6 Mbit/s otherwise), finishes it at a given time, and combines
    a finished movie with WAV tracks into an MP4 with AAC sound and its index at the front.

    A writer is opened once, fed frames, finished once and discarded; `combine` stands on its own. Every call
    runs on the recorder thread and blocks until its work is done. */
class MovieWriter
{
public:
    MovieWriter();
    ~MovieWriter();

    /** True when an H.264 and an AAC encoder are available. */
    static bool supported();

    /** Creates the movie at `file` for frames of `width` x `height`; time starts at zero. */
    juce::Result open (const juce::File& file, int width, int height);

    /** Appends one ARGB frame of the opened size at `seconds`; a frame not later than the previous one is
        accepted without writing anything. */
    juce::Result append (const juce::Image& image, double seconds);

    /** Ends the movie at `seconds` and closes the file. */
    juce::Result finish (double seconds);

    /** Builds `output` (MP4) from the picture of `video` up to `seconds` and the audio files mixed with their
        gains; the gains are scaled down together when the sum of gain x peak would pass 0.98. A file that does
        not exist, has no gain or starts at or after `seconds` is left out. */
    static juce::Result combine (const juce::File& video, const std::vector<AudioFile>& audioFiles,
                                 const juce::File& output, double seconds);

    /** The mixing volume every audio file gets: gain x the common scale (0 for a file left out). */
    static std::vector<float> mixVolumes (const std::vector<AudioFile>& audioFiles);

    /** Presentation time in seconds of the last appended frame (-1 before the first). */
    double lastFrameTime() const noexcept;

private:
    struct Private;
    std::unique_ptr<Private> d;

    JUCE_DECLARE_NON_COPYABLE (MovieWriter)
};

/** Asks for camera (`video` true) or microphone access. This platform asks nothing: `done(true)` runs at once,
    on the calling thread. Message thread. */
void requestMediaPermission (bool video, std::function<void (bool granted)> done);

} // namespace solmeastudio

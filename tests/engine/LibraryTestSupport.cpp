/*
 * Gives the library tests their surroundings: fresh folders, replaced process-wide settings, and
 * small audio and text files. ScopedLibraryPlaces and LogCapture each save the current global
 * value when built and put it back when destroyed, so nested objects must end in reverse order.
 * Audio goes through writeAudio, with writeWav and writeToneWav as narrower ways in.
 */
#include "tests/engine/LibraryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <cmath>

namespace belvarion::test::library
{

// The previous places are read in the initialiser list, before install() replaces them. userRoot
// and findLibraryDeep start empty; a test that sets them must call install() again.
ScopedLibraryPlaces::ScopedLibraryPlaces()
    : app (freshFolder ("app")), managed (freshFolder ("managed")), shared (freshFolder ("shared")),
      previous (VedizurTimbreLibrary::libraryPlaces())
{
    install();
}

ScopedLibraryPlaces::~ScopedLibraryPlaces()
{
    VedizurTimbreLibrary::setLibraryPlaces (previous);
}

void ScopedLibraryPlaces::install()
{
    VedizurTimbreLibrary::LibraryPlaces p;
    // The lambdas hold copies rather than this object, so changing a member has no effect until
    // the next install().
    auto a = app, m = managed, s = shared, u = userRoot;
    p.appFolder = [a] { return a; };
    p.managedDataFolder = [m] { return m; };
    p.sharedBelvarionFolder = [s] { return s; };
    p.userLibraryRoot = [u] { return u; };
    p.findLibraryDeep = findLibraryDeep;
    VedizurTimbreLibrary::setLibraryPlaces (std::move (p));
}

LogCapture::LogCapture() : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

LogCapture::~LogCapture()
{
    juce::Logger::setCurrentLogger (previous);
}

juce::StringArray LogCapture::lines() const
{
    const std::lock_guard<std::mutex> l (lock);
    return collected;
}

// Works on the copy from lines() and takes no lock itself; the mutex isn't recursive, so locking
// here as well would deadlock.
juce::StringArray LogCapture::linesStartingWith (const juce::String& prefix) const
{
    juce::StringArray found;

    for (auto& line : lines())
        if (line.startsWith (prefix))
            found.add (line);

    return found;
}

void LogCapture::logMessage (const juce::String& message)
{
    const std::lock_guard<std::mutex> l (lock);
    collected.add (message);
}

void writeWav (const juce::File& file, double sampleRate, int channels, int frames,
               const std::function<float (int, int)>& generator)
{
    juce::WavAudioFormat wav;
    writeAudio (wav, file, sampleRate, channels, 16, frames, generator);
}

void writeAudio (juce::AudioFormat& format, const juce::File& file, double sampleRate, int channels, int bits, int frames,
                 const std::function<float (int, int)>& generator, int quality)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (stream.get(), sampleRate, (unsigned) channels,
                                                                             bits, {}, quality));

    // A refused format returns without reporting a failure, and the stream is still owned here and
    // freed.
    if (writer == nullptr)
        return;

    stream.release();
    // The buffer has room for at least one frame, but only `frames` are written, so 0 gives a file
    // without audio.
    juce::AudioBuffer<float> buffer (channels, juce::jmax (1, frames));

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (ch, i, generator (i, ch));

    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}

// Steps over each metadata block by its four-byte header plus its 24-bit length. With a single
// 34-byte block, the result is 4 + 4 + 34 = 42. Only the header is checked against the size, so a
// cut-off block can give an offset past the end.
juce::int64 flacAudioStart (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const uint8_t*> (bytes.getData());
    size_t at = 4;

    for (bool last = false; ! last && at + 4 <= bytes.getSize();)
    {
        // The top bit of the first header byte marks the last metadata block.
        last = (b[at] & 0x80) != 0;
        at += 4 + (((size_t) b[at + 1] << 16) | ((size_t) b[at + 2] << 8) | (size_t) b[at + 3]);
    }

    return (juce::int64) at;
}

void writeToneWav (const juce::File& file, double sampleRate, int frames)
{
    writeWav (file, sampleRate, 1, frames, [sampleRate] (int i, int)
    {
        return 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / sampleRate);
    });
}

std::unique_ptr<VedizurTimbreLibrary::Zone> zone (int root, int velocity, bool rootFromName, const juce::String& fileName)
{
    auto z = std::make_unique<VedizurTimbreLibrary::Zone>();
    z->rootNote = root;
    z->velHi = velocity;
    z->rootFromName = rootFromName;
    z->fileName = fileName;
    return z;
}

void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text);
}

} // namespace belvarion::test::library

#pragma once

#include "engine/content/TimbreZone.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <mutex>

namespace belvarion::test::library
{

/** Installs library places that point into fresh test folders (the application folder, the managed data folder,
    the computer-wide folder) for the life of the object; the previous places come back afterwards. */
struct ScopedLibraryPlaces
{
    ScopedLibraryPlaces();
    ~ScopedLibraryPlaces();

    /** Re-installs the places after a member changed. */
    void install();

    juce::File app, managed, shared, userRoot;
    std::function<juce::File (const juce::StringArray&, int)> findLibraryDeep;
    VedizurTimbreLibrary::LibraryPlaces previous;
};

/** Collects the log lines written while it lives (any thread). */
class LogCapture : public juce::Logger
{
public:
    LogCapture();
    ~LogCapture() override;

    juce::StringArray lines() const;
    juce::StringArray linesStartingWith (const juce::String& prefix) const;

private:
    void logMessage (const juce::String& message) override;

    mutable std::mutex lock;
    juce::StringArray collected;
    juce::Logger* previous = nullptr;
};

/** A 16-bit WAV of `frames` frames whose samples `generator (frame, channel)` gives. */
void writeWav (const juce::File& file, double sampleRate, int channels, int frames,
               const std::function<float (int, int)>& generator);

/** A file in `format` (`bits` per sample, the format's quality option `quality`) of `frames` frames whose samples
    `generator (frame, channel)` gives. */
void writeAudio (juce::AudioFormat& format, const juce::File& file, double sampleRate, int channels, int bits, int frames,
                 const std::function<float (int, int)>& generator, int quality = 0);

/** Where the audio of FLAC file bytes starts: after the "fLaC" mark and its metadata blocks. */
juce::int64 flacAudioStart (const juce::MemoryBlock& bytes);

/** A short quiet sine WAV (enough to be a timbre file). */
void writeToneWav (const juce::File& file, double sampleRate = 44100.0, int frames = 256);

/** A zone with the given root, velocity number (in velHi) and name origin; everything else default. */
std::unique_ptr<VedizurTimbreLibrary::Zone> zone (int root, int velocity, bool rootFromName = true,
                                                 const juce::String& fileName = {});

/** Writes text to a file (creating its folder). */
void writeText (const juce::File& file, const juce::String& text);

} // namespace belvarion::test::library

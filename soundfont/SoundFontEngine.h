#pragma once

#include "soundfont/SoundFontKit.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The SoundFont layer source: one player per layer, playing one preset of a SoundFont 2 file through the kit
    (soundfont/SoundFontKit.h) on the kit's channel 0.

    Design aims:
    - Everything that costs memory happens in `load`, on the thread that loads the file (never the message or the
      audio thread in the program): the whole file is parsed, the voices (16 to 256) and an 8192-float render
      buffer are allocated once. After that the player belongs to the audio
      thread, and none of its operations allocates, locks, logs or touches a file; it is not thread-safe.
    - A player is built for one sample rate; another rate means a new player.
    - Ending every note ends it, also the notes the sustain pedal holds. */
namespace solmeasf2
{

/** A SoundFont file is refused above this size (exactly this size is accepted). */
constexpr juce::int64 maximumSoundFontBytes = 536870912;

/** True when the file exists and is not above `maximumSoundFontBytes`. Any thread. */
bool isWithinSizeLimit (const juce::File& file);

/** Closes the kit synthesizer the player owns. */
struct TsfDeleter
{
    void operator() (KitSynth* synth) const noexcept;
};

struct PresetInfo
{
    juce::String name;
    int bank = 0;
    int program = 0;
};

class SoundFontInstance
{
public:
    static constexpr int renderChunkFrames = 4096;

    /** Any thread but the audio thread. A ready player for the file at `sampleRate` with `voiceCount` voices
        (clamped to 16..256), preset 0 selected; null when the rate is not above 0, the file is missing, cannot be
        parsed, has no preset, or its voices cannot be allocated. */
    static std::unique_ptr<SoundFontInstance> load (const juce::File& file, double sampleRate, int voiceCount);

    ~SoundFontInstance();

    //==============================================================================
    // Audio thread (one thread at a time).

    /** Nothing for an index outside 0 .. presets − 1 or the current one; otherwise the sounding notes end with
        their release and the preset changes. */
    void selectPreset (int index) noexcept;
    /** Nothing outside 0..127; velocity clamped to 0..1, where 0 is a note-off. */
    void noteOn (int note, float velocity) noexcept;
    void noteOff (int note) noexcept;
    void setSustain (bool on) noexcept;
    /** 0..16383, 8192 centre. */
    void pitchWheel (int value) noexcept;
    /** Cuts every voice at once, then lifts the sustain (which releases what it held). */
    void allSoundOff() noexcept;
    /** Ends every sounding note with its release, pedal-held notes included; the sustain state stays. */
    void allNotesOff() noexcept;
    /** Renders `frames` frames and adds them to the outputs, 4096 frames at a time. */
    void renderAdd (float* left, float* right, int frames) noexcept;
    /** True while no voice sounds. */
    bool isQuiet() const noexcept;

    //==============================================================================
    // Any thread once loaded (fixed after `load`).

    const juce::Array<PresetInfo>& getPresets() const noexcept { return presets; }
    int getCurrentPreset() const noexcept { return currentPreset; }
    const juce::String& getPath() const noexcept { return path; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumVoices() const noexcept;

private:
    std::unique_ptr<KitSynth, TsfDeleter> synth;
    juce::String path;
    double sampleRate = 48000.0;
    int currentPreset = -1;
    juce::Array<PresetInfo> presets;
    juce::HeapBlock<float> renderBuffer; // 4096 frames: the left block, then the right block

    SoundFontInstance() = default;
    JUCE_DECLARE_NON_COPYABLE (SoundFontInstance)
};

} // namespace solmeasf2

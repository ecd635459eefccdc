#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace solmeasf2
{

/** The SoundFont 2 synthesizer kit the SoundFont layer source plays through: a small set of operations over
    FluidSynth, shaped after what the player needs. One kit synthesizer serves one layer.

    FluidSynth is not linked: the first `open` opens it (FluidSynthLibrary.h), and without it `open` gives null.

    Threads: `open` runs on the thread that loads the file (the layer engine's library pool, never the audio
    thread), the destructor where the player is retired (the message thread, or the loading thread for a player no
    layer took); after `open`, the synthesizer is used from one thread at a time (the loading thread while it hears
    the preset, then the audio thread), and none of its operations allocates, locks or logs. FluidSynth's own
    API lock is switched off for that reason, and its log output is silenced process-wide. */
class KitSynth
{
public:
    ~KitSynth();

    /** Parses the whole file (samples included) and readies the output at `sampleRate` frames per second (the
        whole number; below 1 counts as 44100) with `maximumVoices` preallocated voices. Rates above the
        synthesizer's own limit are rendered at an integer fraction and interpolated up. Null when the file
        cannot be read or parsed, holds no preset, or the rate or voices cannot be had. Any thread but the audio
        thread (it reads the whole file). */
    static std::unique_ptr<KitSynth> open (const juce::File& file, double sampleRate, int maximumVoices);

    int presetCount() const noexcept;
    /** The preset's name as stored (may be empty); presets are indexed by bank, then program. */
    juce::String presetName (int index) const;
    /** The preset's bank and program number as stored (0 for an index outside the presets). */
    int presetBank (int index) const noexcept;
    int presetProgram (int index) const noexcept;

    int maximumVoices() const noexcept;
    int outputSampleRate() const noexcept { return outputRate; }

    //==============================================================================
    // The audio thread's operations (channel 0 .. 15).

    void channelSetPresetIndex (int channel, int index) noexcept;
    void channelNoteOn (int channel, int note, int velocity) noexcept;
    void channelNoteOff (int channel, int note) noexcept;
    /** Ends every sounding voice of the channel with its release, those held by the sustain pedal included;
        the pedal itself stays as it was. */
    void channelNoteOffAll (int channel) noexcept;
    /** Cuts every voice of the channel at once. */
    void channelSoundsOffAll (int channel) noexcept;
    void channelSetSustain (int channel, bool on) noexcept;
    void channelSetPitchWheel (int channel, int value) noexcept;

    /** Overwrites `frames` frames of unweaved stereo: the left block `buffer[0 .. frames)`, then the right block
        `buffer[frames .. 2·frames)`. */
    void renderFloat (float* buffer, int frames) noexcept;

    int activeVoiceCount() const noexcept;

private:
    struct Native;
    std::unique_ptr<Native> native;
    int outputRate = 44100;

    KitSynth();
    JUCE_DECLARE_NON_COPYABLE (KitSynth)
};

} // namespace solmeasf2

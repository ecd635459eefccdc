#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <memory>

namespace belvarion::pads
{

/** A sound that the continuous pad renders instead of reading a WAV file: a decoded Nord sample bank, or a Nord
    synth layer played as a sustained chord. The Nord readers and engines implement it; the pad only asks for one
    letter's buffer at a time.

    Thread contract: an instance is immutable once made and is shared read-only (through a shared pointer) by the
    message thread, which installs it, and the "PadLoader" thread, which renders from it. */
class PadRenderSource
{
public:
    virtual ~PadRenderSource() = default;

    /** Loader thread. Fills `out` with a seamless loop `seconds` long at `sampleRate`, rendered at `midiNote`; the
        pad publishes it with the loop 0 .. length. `shouldStop` is polled by long loops: when it returns true the
        render gives up. Returns false when nothing usable was rendered (or it was stopped). */
    virtual bool renderContinuousPad (juce::AudioBuffer<float>& out, double sampleRate, double seconds, int midiNote,
                                      const std::function<bool()>& shouldStop) const = 0;

    /** Any thread. The display name of the sound (a bank's or a program's name); may be empty. */
    virtual juce::String getDisplayName() const = 0;
};

/** A custom Nord pad ready to install: a sample bank, or a synth layer (with the bank its oscillator plays, if
    any). `subPath` is what the saved state records next to the file path. */
struct CustomNordPad
{
    std::shared_ptr<const PadRenderSource> bank;
    std::shared_ptr<const PadRenderSource> synth;
    juce::String name;
    juce::String subPath;
};

} // namespace belvarion::pads

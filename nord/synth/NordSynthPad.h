#pragma once

#include "nord/formats/NsmpBank.h"
#include "nord/synth/maps/NordSynthParams.h"
#include "pads/PadRenderSource.h"

#include <functional>
#include <memory>

namespace belvarion::nord
{

/** The lengths of one rendered synth-pad letter at a rate: the attack skipped before the loop, the loop itself and
    the audio rendered after it that the seam blends into the loop's beginning. */
struct SynthPadRenderLengths
{
    int preRoll = 0, loop = 0, seam = 0;

    static SynthPadRenderLengths forRate (double sampleRate, double seconds) noexcept;
};

/** Loader thread. Renders one letter of a synth pad offline with a private synth engine: a four-note chord around
    `note` (an octave below, the root, the fifth and the octave above), its attack skipped, its end blended into its
    beginning so that the buffer loops seamlessly from its last sample to its first. `bank` (may be null) is the
    sample bank a sample oscillator plays. `shouldStop` is polled between blocks; when it returns true the render
    gives up and returns false. Returns false for a rate below 8 kHz, a length below 1 s, and a render that is
    silent or has died away before its last quarter. */
bool renderSynthContinuousPadBuffer (const NordSynthParams& params, std::shared_ptr<const NsmpBank> bank,
                                     juce::AudioBuffer<float>& out, double sampleRate, double seconds, int note,
                                     const std::function<bool()>& shouldStop = {});

/** A Nord synth layer played as the continuous pad: each letter is a fresh offline render.

    Thread contract: immutable once made; shared read-only by the message thread and the "PadLoader" thread. */
class NordSynthPadRenderSource : public pads::PadRenderSource
{
public:
    NordSynthPadRenderSource (const NordSynthParams& params, std::shared_ptr<const NsmpBank> bank, juce::String name);

    /** Loader thread. */
    bool renderContinuousPad (juce::AudioBuffer<float>& out, double sampleRate, double seconds, int midiNote,
                              const std::function<bool()>& shouldStop) const override;

    /** Any thread. */
    juce::String getDisplayName() const override { return name; }

    const NordSynthParams& getParams() const noexcept { return params; }
    const std::shared_ptr<const NsmpBank>& getBank() const noexcept { return bank; }

private:
    NordSynthParams params;
    std::shared_ptr<const NsmpBank> bank;
    juce::String name;
};

} // namespace belvarion::nord

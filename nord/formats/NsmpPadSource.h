#pragma once

#include "nord/formats/NsmpBank.h"
#include "pads/PadRenderSource.h"

#include <memory>

namespace belvarion::nord
{

/** A decoded Nord sample bank as a sound the continuous pad renders: each letter's buffer is the bank's pad
    loop at the letter's note.

    Thread contract: immutable once made; shared read-only by the message thread and the "PadLoader" thread. */
class NsmpPadRenderSource : public pads::PadRenderSource
{
public:
    explicit NsmpPadRenderSource (std::shared_ptr<const NsmpBank> bank);

    /** Loader thread. */
    bool renderContinuousPad (juce::AudioBuffer<float>& out, double sampleRate, double seconds, int midiNote,
                              const std::function<bool()>& shouldStop) const override;

    /** Any thread. */
    juce::String getDisplayName() const override;

    const NsmpBank& getBank() const noexcept { return *bank; }

private:
    std::shared_ptr<const NsmpBank> bank;
};

/** Any thread (the message thread or the pad's loader). Decodes a Nord sample file of the pad content folder;
    null when it does not load or holds no playable sample. The last file loaded is kept, so that one file shared
    by every letter is decoded once rather than once per letter. */
std::shared_ptr<const pads::PadRenderSource> loadNordSamplePadSource (const juce::File& file);

} // namespace belvarion::nord

/*
 * Wraps a loaded bank as a pad sound and keeps the most recently loaded one in a process-wide
 * slot. A lookup that matches the slot returns the same shared source; otherwise the file is
 * decoded and replaces it.
 */
#include "nord/formats/NsmpPadSource.h"

#include <mutex>

namespace belvarion::nord
{

NsmpPadRenderSource::NsmpPadRenderSource (std::shared_ptr<const NsmpBank> b) : bank (std::move (b)) {}

bool NsmpPadRenderSource::renderContinuousPad (juce::AudioBuffer<float>& out, double sampleRate, double seconds,
                                               int midiNote, const std::function<bool()>& shouldStop) const
{
    if (bank == nullptr || ! bank->loaded || bank->samples.empty())
        return false;

    return bank->renderContinuousPadBuffer (out, sampleRate, seconds, midiNote, shouldStop);
}

juce::String NsmpPadRenderSource::getDisplayName() const
{
    return bank != nullptr ? bank->name : juce::String();
}

std::shared_ptr<const pads::PadRenderSource> loadNordSamplePadSource (const juce::File& file)
{
    struct LastLoaded
    {
        std::mutex lock;
        juce::String key;
        std::shared_ptr<const pads::PadRenderSource> source;
    };

    static LastLoaded last;
    // Size and modification time are part of the key, so a file changed on disk under the same
    // path is decoded again.
    const auto key = file.getFullPathName() + "|" + juce::String (file.getSize()) + "|"
                   + juce::String (file.getLastModificationTime().toMilliseconds());

    {
        const std::lock_guard<std::mutex> guard (last.lock);

        if (last.source != nullptr && last.key == key)
            return last.source;
    }

    // Decoded outside the lock: a large file must not hold up another thread's lookup.
    auto bank = std::make_shared<NsmpBank>();

    // A failure is not remembered: the slot keeps its old source and the next call tries the file
    // again.
    if (! bank->loadFromFile (file, true, nullptr) || bank->samples.empty())
        return nullptr;

    auto source = std::make_shared<const NsmpPadRenderSource> (std::move (bank));

    // Two threads may decode the same file at once; each gets its own source and the later one
    // stays in the slot. Holders of a replaced source keep it alive through their shared pointer.
    const std::lock_guard<std::mutex> guard (last.lock);
    last.key = key;
    last.source = source;
    return source;
}

} // namespace belvarion::nord

#pragma once

// Changing an organ's rendering quality by taking its state, editing "quality" and giving the state back. A change
// that fails must not leave the layer silent: the previous state is put back and the reason is returned for the
// user.

#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>

namespace solmeaorgan
{

/** `Organ` offers createState() and restoreState(const juce::ValueTree&) → bool. A restore whose re-preparation
    fails leaves the organ unprepared, and giving the previous state back to an unprepared organ only stores it; so
    after that `prepareAgain()` → bool must bring the organ back to a prepared state (true when it is prepared).
    Message thread, with the organ suspended. */
template <typename Organ, typename PrepareAgain>
bool changeQualityKeepingPrevious (Organ& organ, int quality, juce::String& error, PrepareAgain&& prepareAgain)
{
    const auto previous = organ.createState();
    auto edited = previous.createCopy();
    edited.setProperty ("quality", std::clamp (quality, 0, 2), nullptr);

    if (organ.restoreState (edited))
        return true;

    if (organ.restoreState (previous) && prepareAgain())
    {
        error = juce::String::fromUTF8 ("Não foi possível mudar a qualidade do órgão; a qualidade anterior foi mantida.");
        return false;
    }

    error = juce::String::fromUTF8 ("Não foi possível mudar a qualidade do órgão nem voltar à anterior; o órgão está em silêncio.");
    return false;
}

} // namespace solmeaorgan

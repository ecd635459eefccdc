#pragma once

#include "files/BoundedXml.h"

namespace belvarion::pads
{

/** What a pad processor's saved state (the framework's binary XML form) may be when the bounded reader takes it:
    the state comes from the saved settings and from sessions. */
constexpr bounded::BoundedXmlLimits padStateXmlLimits { 4 * 1024 * 1024, 16, 65536, 262144, 4 * 1024 * 1024,
                                                        4 * 1024 * 1024 };

/** The roots of the continuous pad's and the pad synthesizer's saved states. */
inline const char* const padStateRoot = "PAD";
inline const char* const padSynthStateRoot = "PADSYNTH";

/** A pad's saved state as its processor's restore reads it: within the limits above and with the given root; null
    for a state the processor would not take. The processors restore through it, and whoever must know beforehand
    whether a pad state will be taken (a session's import, the chain's restore) asks it too. Any thread. */
inline std::unique_ptr<juce::XmlElement> readPadStateXml (const void* data, int sizeInBytes, const char* root)
{
    auto xml = bounded::readBinaryStateXml (data, sizeInBytes, padStateXmlLimits);
    return xml != nullptr && xml->hasTagName (root) ? std::move (xml) : nullptr;
}

} // namespace belvarion::pads

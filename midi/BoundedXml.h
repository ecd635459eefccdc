#pragma once

// The bounded reader through which every map file, journal, marker and bundle passes: a size-limited read that
// notices a file changed while it was read, a byte scan that refuses bad encodings and deep or huge markup before
// the parser runs, and a tree check of the parsed document. Every refusal is only a result (false or null).
//
// Thread contract: no shared state; callable from any thread (the program calls them on the message thread).

#include <juce_core/juce_core.h>

#include <memory>

namespace BelvarionMidiMapping
{

struct BoundedXmlLimits
{
    int64_t maxBytes;
    int maxDepth;
    int maxNodes;
    int maxAttributes;
    int maxNameOrValueBytes;
    int64_t maxTextBytes;
};

constexpr int64_t mapFileMaxBytes = 8388608;

/** Every map file and last-good copy, every map text taken from a bundle and every map text before it is written. */
constexpr BoundedXmlLimits mapXmlLimits { mapFileMaxBytes, 32, 16384, 131072, 65536, mapFileMaxBytes };

/** The exported bundle. */
constexpr BoundedXmlLimits bundleXmlLimits { 16777216, 40, 32768, 196608, 65536, 16777216 };

/** Reads a whole regular file of at most maxBytes without following a final symbolic link. Refuses a file that
    grew, shrank or was replaced while it was read. A file of 0 bytes is a success with an empty block. */
bool loadBoundedFileData (const juce::File& file, juce::MemoryBlock& out, int64_t maxBytes);

bool xmlBytesPassSafetyScan (const void* data, size_t size, const BoundedXmlLimits& limits);

bool xmlTreePassesSafetyLimits (const juce::XmlElement& element, const BoundedXmlLimits& limits, int depth = 1,
                                int* nodeCount = nullptr, int* attributeCount = nullptr);

/** The whole document when the bytes pass the scan, parse, and pass the tree check; null otherwise. */
std::unique_ptr<juce::XmlElement> parseBoundedXmlData (const void* data, size_t size, const BoundedXmlLimits& limits);
std::unique_ptr<juce::XmlElement> parseBoundedXmlData (const juce::MemoryBlock& data, const BoundedXmlLimits& limits);

std::unique_ptr<juce::XmlElement> loadBoundedXmlFile (const juce::File& file, const BoundedXmlLimits& limits);

/** True when the text's UTF-8 form has 1 to maxBytes bytes and parses under the limits. */
bool serializedXmlPayloadFitsSafetyLimits (const juce::String& text, const BoundedXmlLimits& limits);

/** Present, an optional single "-" followed by 1 to 10 ASCII digits and nothing else, within 32 bits. */
bool hasStrictIntegerAttribute (const juce::XmlElement& element, const juce::String& name);

/** The attribute's value when it is a strict integer, else the fallback. */
int strictIntegerAttributeOr (const juce::XmlElement& element, const juce::String& name, int fallback);

/** Exact, case-sensitive tag comparison (the framework's own ignores case). */
inline bool tagIs (const juce::XmlElement& element, const juce::String& tag)
{
    return ! element.isTextElement() && element.getTagName() == tag;
}

/** A strict decimal text (same grammar as the attribute). */
bool parseStrictInteger (const juce::String& text, int& out);

} // namespace BelvarionMidiMapping

#pragma once

// The one reader through which every XML text the program takes from disk, from a player or from another process
// passes before the framework's parser sees it. The framework's parser recurses once per nesting level (and its
// element tree is copied and freed the same way), so a document nested a hundred thousand levels deep, well under a
// megabyte, runs any thread out of stack. Here the bytes are first walked without recursion, by the same rules the
// framework's parser tokenises them with, within a reader's limits of size, depth and element count; only a
// document that passes is parsed, and the tree it gives is checked once more. Every refusal is only a result (false
// or null): the caller treats it as the damaged file it treats today.
//
// The walk accepts a strict form of what the framework reads: tag and attribute names of ASCII name characters,
// every attribute value quoted, and only the five predefined and the numeric character references. Anything the
// framework would tokenise differently from the walk (a stray quote in a tag, a reference that runs past its value,
// a name character of another alphabet) is refused, since past such a point the two would disagree about what is
// nested in what. So is a document whose attribute values hold so many references that the framework's parser,
// whose work on a value grows with its references times its length, would take minutes over it.
//
// Thread contract: no shared state; callable from any thread.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace belvarion::bounded
{

struct BoundedXmlLimits
{
    int64_t maxBytes;
    int maxDepth;
    int maxNodes;
    int maxAttributes;
    int maxNameOrValueBytes;
    int64_t maxTextBytes;
    /** A document type declaration before the root is allowed (files written by other programs); its entities
        are never expanded, since only predefined and numeric references pass. */
    bool doctypeAllowed = false;
};

/** "Belvarion.settings" as a whole, and every XML value inside it (the chain, the audio setups, the plug-in list,
    the legacy scenes and MIDI maps): a value sits two levels below the file's root. */
constexpr int64_t settingsFileMaxBytes = 64 * 1024 * 1024;
constexpr BoundedXmlLimits settingsXmlLimits { settingsFileMaxBytes, 48, 262144, 4194304, (int) settingsFileMaxBytes,
                                               settingsFileMaxBytes };

/** Reads a whole regular file of at most maxBytes without following a final symbolic link. Refuses a file that
    grew, shrank or was replaced while it was read. A file of 0 bytes is a success with an empty block. */
bool loadBoundedFileData (const juce::File& file, juce::MemoryBlock& out, int64_t maxBytes);

/** Whether the bytes are UTF-8 by the walk's own rule: no zero byte, every sequence whole, no overlong form, no
    surrogate and nothing past U+10FFFF. A reader that names the encoding of a file it refuses asks this. */
bool bytesAreStrictUtf8 (const void* data, size_t size);

/** Whether the bytes are one document the framework's parser can take within the limits: valid UTF-8 without a
    zero byte, at least one element, every element closed, nesting and element count within the limits. */
bool xmlBytesPassSafetyScan (const void* data, size_t size, const BoundedXmlLimits& limits);

bool xmlTreePassesSafetyLimits (const juce::XmlElement& element, const BoundedXmlLimits& limits, int depth = 1,
                                int* nodeCount = nullptr, int* attributeCount = nullptr);

/** The whole document when the bytes pass the scan, parse, and pass the tree check; null otherwise. */
std::unique_ptr<juce::XmlElement> parseBoundedXmlData (const void* data, size_t size, const BoundedXmlLimits& limits);
std::unique_ptr<juce::XmlElement> parseBoundedXmlData (const juce::MemoryBlock& data, const BoundedXmlLimits& limits);

/** The same for a text already decoded (the readers that took the framework's text of their bytes, with its
    byte-order mark handling): the text is walked exactly as the parser then reads it. */
std::unique_ptr<juce::XmlElement> parseBoundedXmlText (const juce::String& text, const BoundedXmlLimits& limits);

std::unique_ptr<juce::XmlElement> loadBoundedXmlFile (const juce::File& file, const BoundedXmlLimits& limits);

/** True when the text's UTF-8 form has 1 to maxBytes bytes and parses under the limits. */
bool serializedXmlPayloadFitsSafetyLimits (const juce::String& text, const BoundedXmlLimits& limits);

/** Whether the framework's parser may be handed the text at all (the settings store parses every value it saves,
    and every value it is asked for as XML): a text without '<', a document that passes the scan, or a text with
    fewer '<' than the depth limit and no declaration ("<!"), which can nest no deeper than that. */
bool textIsSafeForFrameworkXmlParser (const juce::String& text, const BoundedXmlLimits& limits);

/** A settings value read as XML (the bounded form of the store's own getXmlValue); null when it is absent, not
    XML or past the limits. */
std::unique_ptr<juce::XmlElement> xmlValueOf (const juce::PropertySet& settings, juce::StringRef key,
                                              const BoundedXmlLimits& limits = settingsXmlLimits);

/** A processor state in the framework's binary XML form (a magic number, a length and UTF-8 text ending at the
    length or at a zero byte), read under the limits: the bounded form of the framework's getXmlFromBinary. */
std::unique_ptr<juce::XmlElement> readBinaryStateXml (const void* data, int sizeInBytes, const BoundedXmlLimits& limits);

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

} // namespace belvarion::bounded

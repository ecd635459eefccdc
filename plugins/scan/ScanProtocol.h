#pragma once

#include "files/BoundedXml.h"
#include "plugins/scan/PluginHostDiagnostics.h"

#include <juce_core/juce_core.h>

/** The contract between the scan coordinator and its scanner worker children: one request per child, answered by
    any number of "PROGRESS" messages and one "SCAN_RESULT". Pure functions; any thread. */
namespace BelvarionPluginScan
{

constexpr int protocolVersion = 3;
constexpr const char* workerCommandLineId = "belvarion-plugin-scan";

enum Phase
{
    phaseDiscovery = 1,
    phaseValidation = 2,
    phaseVst3Inventory = 3,
    phaseVst3ClassValidation = 4,
    phaseEnumeration = 5
};

struct ScanRequest
{
    int phase = phaseDiscovery;
    juce::String token, format, path, payload, environment;
    int classIndex = -1;
};

/** "discovery", "validation", "vst3_inventory", "vst3_class_validation", "enumeration"; "unknown" otherwise. */
juce::String phaseName (int phase);

/** Milliseconds since 1970 and a 64-bit random value, both in lower-case hexadecimal, joined by "-". */
juce::String makeScanToken();

juce::MemoryBlock serialiseRequest (const ScanRequest& request);

/** True when the request is acceptable; otherwise error holds the rejection text. Whatever could be read is
    stored in out either way (a bad protocol number or phase leaves the phase as it was). */
bool deserialiseRequest (const juce::MemoryBlock& block, ScanRequest& out, juce::String& error);

/** The "PROGRESS" element of one host-call event. */
std::unique_ptr<juce::XmlElement> diagnosticEventToXml (const juce::PluginHostDiagnostics::Event& event,
                                                        const ScanRequest& request);

/** The single-line text of an element (declaration, one space, the element), as sent on the channel. */
juce::String replyText (const juce::XmlElement& element);

/** The message block of a reply: the UTF-8 bytes of replyText, no terminating zero. */
juce::MemoryBlock replyMessage (const juce::XmlElement& element);

/** What a message of the channel may be, either way: a reply with the descriptions of a whole folder of plug-ins,
    three levels deep. A child that a plug-in took over may send anything. */
constexpr belvarion::bounded::BoundedXmlLimits scanMessageXmlLimits { 64 * 1024 * 1024, 16, 1 << 20, 1 << 23,
                                                                      64 * 1024 * 1024, 64 * 1024 * 1024 };

/** Parses an XML text of the channel (a reply, or a request's payload or environment) within the limits; null
    when it is not XML or past them. */
std::unique_ptr<juce::XmlElement> parseScanXml (const juce::String& text);

/** Parses a reply; null when the bytes are not XML or past the limits. */
std::unique_ptr<juce::XmlElement> parseReply (const juce::MemoryBlock& message);

/** The "SEARCH_PATHS" element of an enumeration. */
std::unique_ptr<juce::XmlElement> makeSearchPathsElement (const juce::StringArray& folders);

} // namespace BelvarionPluginScan

/*
 * Turns a scan request into a flat binary block and back, and turns host-call events and replies
 * into XML text and back. The request is binary because a worker must be able to read it before
 * anything else works: protocol number first, then phase, five strings and the class index, with
 * no field names or lengths. The writer and the reader must therefore keep the same field order.
 * Replies travel as UTF-8 XML, and incoming XML text passes through one parser that applies the
 * shared limits. Nothing here keeps state between calls.
 */
#include "plugins/scan/ScanProtocol.h"

namespace BelvarionPluginScan
{

juce::String phaseName (int phase)
{
    switch (phase)
    {
        case phaseDiscovery:           return "discovery";
        case phaseValidation:          return "validation";
        case phaseVst3Inventory:       return "vst3_inventory";
        case phaseVst3ClassValidation: return "vst3_class_validation";
        case phaseEnumeration:         return "enumeration";
        default:                       return "unknown";
    }
}

juce::String makeScanToken()
{
    // The time makes tokens of different moments differ, the random half those of the same
    // millisecond. 1700000000000 ms gives "18bcfe56800-" followed by the random digits.
    // Hexadecimal digits hold no "-", so ReportWriter can cut the token at its last one.
    const auto now = (juce::uint64) juce::Time::currentTimeMillis();
    const auto random = (juce::uint64) juce::Random::getSystemRandom().nextInt64();
    return juce::String::toHexString ((juce::int64) now).toLowerCase() + "-"
         + juce::String::toHexString ((juce::int64) random).toLowerCase();
}

juce::MemoryBlock serialiseRequest (const ScanRequest& request)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // writeInt stores four little-endian bytes and writeString UTF-8 with a closing zero byte,
    // which is what Reader expects. A change to this sequence needs the same change in
    // deserialiseRequest and a new protocolVersion.
    out.writeInt (protocolVersion);
    out.writeInt (request.phase);
    out.writeString (request.token);
    out.writeString (request.format);
    out.writeString (request.path);
    out.writeString (request.payload);
    out.writeString (request.environment);
    out.writeInt (request.classIndex);
    // The stream may have grown the block beyond its contents; flushing trims it to the bytes
    // written before it is returned.
    out.flush();
    return block;
}

namespace
{
    /** Reads within the block only: a missing integer is 0, a missing string empty, a string ends at its zero byte
        or at the end of the block. */
    struct Reader
    {
        // Held by reference, so the block must outlive the reader.
        const juce::MemoryBlock& block;
        size_t pos = 0;

        int readInt()
        {
            // With 10 bytes and pos at 8, 12 is past the end: the result is 0 and pos moves to 10,
            // so later reads give zero or empty values instead of picking up the leftover bytes.
            if (pos + 4 > block.getSize())
            {
                pos = block.getSize();
                return 0;
            }

            const auto* p = static_cast<const juce::uint8*> (block.getData()) + pos;
            pos += 4;
            return (int) juce::ByteOrder::littleEndianInt (p);
        }

        juce::String readString()
        {
            const auto* data = static_cast<const char*> (block.getData());
            const auto size = block.getSize();
            const auto start = pos;

            while (pos < size && data[pos] != 0)
                ++pos;

            auto text = juce::String::fromUTF8 (data + start, (int) (pos - start));

            if (pos < size)
                ++pos;   // the zero byte

            return text;
        }
    };
}

bool deserialiseRequest (const juce::MemoryBlock& block, ScanRequest& out, juce::String& error)
{
    Reader reader { block };

    // An empty or very short block reads as 0 here, which is not the protocol number, so it is
    // refused before any other field is looked at.
    if (reader.readInt() != protocolVersion)
    {
        error = "unsupported scanner protocol";
        return false;
    }

    const auto phase = reader.readInt();

    // Relies on the phases being consecutive, 1 to 5 at present. A phase added after
    // phaseEnumeration is refused until this upper bound moves with it.
    if (phase < phaseDiscovery || phase > phaseEnumeration)
    {
        error = "invalid scanner phase";
        return false;
    }

    // From here on the fields are taken in exactly the order serialiseRequest wrote them.
    out.phase = phase;
    out.token = reader.readString();
    out.format = reader.readString();
    out.path = reader.readString();
    out.payload = reader.readString();
    out.environment = reader.readString();
    out.classIndex = reader.readInt();

    if (out.token.isEmpty() || out.format.isEmpty() || out.path.isEmpty())
    {
        error = "scanner request is missing token, format or identifier";
        return false;
    }

    // ScanRequest starts with classIndex -1, meaning no class; the other phases accept that value.
    if (out.phase == phaseVst3ClassValidation && out.classIndex < 0)
    {
        error = "VST3 class validation is missing its class index";
        return false;
    }

    error.clear();
    return true;
}

std::unique_ptr<juce::XmlElement> diagnosticEventToXml (const juce::PluginHostDiagnostics::Event& event,
                                                        const ScanRequest& request)
{
    using Kind = juce::PluginHostDiagnostics::EventKind;
    auto e = std::make_unique<juce::XmlElement> ("PROGRESS");
    e->setAttribute ("protocol", protocolVersion);
    e->setAttribute ("token", request.token);
    e->setAttribute ("phase", phaseName (request.phase));

    if (request.classIndex >= 0)
        e->setAttribute ("classIndex", request.classIndex);

    e->setAttribute ("stage", event.stage);
    e->setAttribute ("call", event.call);
    e->setAttribute ("event", event.kind == Kind::begin ? "begin" : event.kind == Kind::end ? "end"
                            : event.kind == Kind::info ? "info" : "unknown");
    // Flags are written as "1" and "0"; failedCallOf in the report code compares attributes of
    // these names with exactly such texts.
    e->setAttribute ("success", event.success ? "1" : "0");
    e->setAttribute ("critical", event.critical ? "1" : "0");
    e->setAttribute ("code", juce::String (event.code));
    e->setAttribute ("elapsedMs", juce::String (event.elapsedMs));
    e->setAttribute ("detail", event.detail);
    return e;
}

juce::String replyText (const juce::XmlElement& element)
{
    return element.toString (juce::XmlElement::TextFormat().singleLine());
}

juce::MemoryBlock replyMessage (const juce::XmlElement& element)
{
    const auto text = replyText (element);
    return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> parseReply (const juce::MemoryBlock& message)
{
    // The message carries no terminating zero, so its size has to be passed along to bound the
    // text.
    return parseScanXml (juce::String::fromUTF8 (static_cast<const char*> (message.getData()), (int) message.getSize()));
}

std::unique_ptr<juce::XmlElement> parseScanXml (const juce::String& text)
{
    return belvarion::bounded::parseBoundedXmlText (text, scanMessageXmlLimits);
}

std::unique_ptr<juce::XmlElement> makeSearchPathsElement (const juce::StringArray& folders)
{
    auto e = std::make_unique<juce::XmlElement> ("SEARCH_PATHS");

    // One "PATH" child per folder, in list order; an empty list gives an element without children.
    for (auto& f : folders)
        e->createNewChildElement ("PATH")->setAttribute ("value", f);

    return e;
}

} // namespace BelvarionPluginScan

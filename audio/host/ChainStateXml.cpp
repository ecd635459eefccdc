/*
 * Converts the chain's settings to and from their XML element, and plug-in or engine state between
 * raw bytes and text. On the way in, fromXml fills the struct, stateFor picks a slot's text and
 * decodeStateText turns it into bytes after checking it; on the way out, encodeStateText makes the
 * text and toXml writes it. States stay text inside the struct, so a damaged one does not stop the
 * rest of the chain from being read. The functions share no mutable state.
 */
#include "audio/host/ChainStateXml.h"

namespace belvarion::audiohost
{

namespace
{
    // The 64 characters of JUCE's memory-block text, which begins with a dot and so differs from
    // ordinary Base64. The string only serves to test characters; JUCE does the decoding.
    constexpr const char* encodingAlphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

    /** An attribute written as a number; a text that is none (which the framework would read as 0, a silent pad)
        counts as absent. */
    std::optional<double> numberAttribute (const juce::XmlElement& e, const char* name)
    {
        const auto text = e.getStringAttribute (name).trim();

        // The last test rejects texts such as "-" or "e", which use permitted characters but hold
        // no digit. "-12.5" passes; "abc" and an empty text count as absent.
        if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE") || ! text.containsAnyOf ("0123456789"))
            return std::nullopt;

        return text.getDoubleValue();
    }
}

std::unique_ptr<juce::XmlElement> ChainStateXml::toXml() const
{
    auto chain = std::make_unique<juce::XmlElement> ("CHAIN");
    chain->setAttribute ("inputEnabled", inputEnabled ? 1 : 0);
    chain->setAttribute ("masterDb", masterDb);
    chain->setAttribute ("masterAutoEq", masterAutoEq ? 1 : 0);
    chain->setAttribute ("masterPunchSchema", 1);
    chain->setAttribute ("masterPunch", masterPunch ? 1 : 0);

    // Presence is what counts, not content: an empty text is still written and comes back as
    // present, while an absent one leaves no attribute.
    if (padState.has_value())
        chain->setAttribute ("padState", *padState);

    if (padSynthState.has_value())
        chain->setAttribute ("padSynthState", *padSynthState);

    if (padGain.has_value())
        chain->setAttribute ("padGain", *padGain);

    if (padCutoff.has_value())
        chain->setAttribute ("padCutoff", *padCutoff);

    if (liveSceneMark.isNotEmpty())
        chain->setAttribute ("liveScene", liveSceneMark);

    for (auto& slot : slots)
    {
        auto* e = chain->createNewChildElement ("SLOT");
        e->setAttribute ("index", slot.index);
        e->setAttribute ("id", slot.id);

        if (slot.state.has_value())
            e->setAttribute ("state", *slot.state);
    }

    return chain;
}

std::optional<ChainStateXml> ChainStateXml::fromXml (const juce::XmlElement* element)
{
    if (element == nullptr || ! element->hasTagName ("CHAIN"))
        return std::nullopt;

    ChainStateXml chain;
    chain.inputEnabled = element->getBoolAttribute ("inputEnabled", false);
    chain.masterDb = element->getDoubleAttribute ("masterDb", 0.0);
    chain.masterAutoEq = element->getBoolAttribute ("masterAutoEq", false);
    // Since toXml always writes 1, a 0 here means that the element carried no such attribute or
    // held 0.
    chain.masterPunchSchema = element->getIntAttribute ("masterPunchSchema", 0);
    chain.masterPunch = element->getBoolAttribute ("masterPunch", false);

    if (element->hasAttribute ("padState"))
        chain.padState = element->getStringAttribute ("padState");

    if (element->hasAttribute ("padSynthState"))
        chain.padSynthState = element->getStringAttribute ("padSynthState");

    chain.padGain = numberAttribute (*element, "padGain");
    chain.padCutoff = numberAttribute (*element, "padCutoff");

    chain.liveSceneMark = element->getStringAttribute ("liveScene");

    for (auto* child : element->getChildIterator())
    {
        Slot slot;
        // An entry without an index is kept with -1, which matches no real slot position.
        slot.index = child->getIntAttribute ("index", -1);
        slot.id = child->getStringAttribute ("id");

        if (child->hasAttribute ("state"))
            slot.state = child->getStringAttribute ("state");

        chain.slots.push_back (std::move (slot));
    }

    return chain;
}

std::optional<juce::String> ChainStateXml::stateFor (int index, const juce::String& id) const
{
    // The id must match as well as the index, so a slot that now holds something else does not get
    // the old state. An entry without a state is passed over, and among duplicates the first one
    // with a state wins.
    for (auto& slot : slots)
        if (slot.index == index && slot.id == id && slot.state.has_value())
            return slot.state;

    return std::nullopt;
}

bool decodeStateText (const juce::String& text, juce::MemoryBlock& out, size_t maximumBytes)
{
    // Emptied before the first check, so every early return leaves nothing behind.
    out.reset();
    const int dot = text.indexOfChar ('.');

    // Rejects a text with no dot (-1) or with nothing before it (0). At most 12 digits remain,
    // which fit easily in 64 bits, also when multiplied by 8 below.
    if (dot <= 0 || dot > 12)
        return false;

    const auto countText = text.substring (0, dot);

    if (! countText.containsOnly ("0123456789"))
        return false;

    const auto count = (uint64_t) countText.getLargeIntValue();

    if (count > maximumBytes)
        return false;

    const auto data = text.substring (dot + 1);
    // Each character carries 6 bits, rounded up to whole characters: 1 byte needs (8 + 5) / 6 = 2,
    // 3 bytes need 29 / 6 = 4, and 0 bytes need none.
    const auto expectedChars = (count * 8 + 5) / 6;

    if ((uint64_t) data.length() != expectedChars || ! data.containsOnly (encodingAlphabet))
        return false;

    juce::MemoryBlock decoded;

    // Decodes into a local block, so the caller's block receives the bytes only once their number
    // agrees with the count.
    if (! decoded.fromBase64Encoding (text) || decoded.getSize() != count)
        return false;

    out = std::move (decoded);
    return true;
}

juce::String encodeStateText (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

int layerEngineInstanceOf (const juce::String& slotId)
{
    // The position in this array is the instance number returned, so the order must not change:
    // "internal:vedizur3" gives 2. The comparison is exact, including letter case.
    const char* ids[4] = { "internal:timbres", "internal:vedizur2", "internal:vedizur3", "internal:vedizur4" };

    for (int i = 0; i < 4; ++i)
        if (slotId == ids[i])
            return i;

    return -1;
}

} // namespace belvarion::audiohost

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <vector>

namespace belvarion::audiohost
{

/** The chain as the settings key "chain" stores it: one `CHAIN` element with the audio-input switch, the master
    section, the two pads' states and one `SLOT` per chain slot. Pure data and text; any thread. */
struct ChainStateXml
{
    struct Slot
    {
        int index = -1;
        juce::String id;
        std::optional<juce::String> state;   // the framework's memory-block text, absent when not written
    };

    bool inputEnabled = false;
    double masterDb = 0.0;
    bool masterAutoEq = false;
    int masterPunchSchema = 0;
    bool masterPunch = false;
    std::optional<juce::String> padState;
    std::optional<juce::String> padSynthState;
    /** The continuous pad's levels ("padGain", "padCutoff") where `padState` is a text the pad could not read and
        is written back unchanged: the levels that scenes and the player gave the pad meanwhile, which the text
        cannot carry. Written only when present. */
    std::optional<double> padGain, padCutoff;
    /** Which live-scene application the live layer engine's state descends from, as the scenes word it; written
        only when not empty. */
    juce::String liveSceneMark;
    std::vector<Slot> slots;   // in document order

    /** The element, attributes in the written order; masterPunchSchema is always written as 1. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** Reads a `CHAIN` element; nothing for a missing element or another root tag. Children are read whatever
        their tag; attributes that are absent keep the defaults above. */
    static std::optional<ChainStateXml> fromXml (const juce::XmlElement* element);

    /** The stored state text of the slot entry with this index and id, when there is one. */
    std::optional<juce::String> stateFor (int index, const juce::String& id) const;
};

/** The framework's memory-block text ("<byte count>.<data>"), checked before anything is decoded: the count must
    be a plain decimal within `maximumBytes`, the data exactly as long as that count needs and made only of the
    encoding's own characters. The framework's own decoder trusts the count and skips unknown characters, so a
    damaged text would otherwise become a huge allocation or partial bytes. Returns false, leaving `out` empty,
    for any text that fails a check. */
bool decodeStateText (const juce::String& text, juce::MemoryBlock& out, size_t maximumBytes = 64u * 1024u * 1024u);

/** The framework's memory-block text of a block. */
juce::String encodeStateText (const juce::MemoryBlock& block);

/** The layer engine instance (0 to 3) that a slot's id names ("internal:timbres", "internal:vedizur2" …
    "internal:vedizur4"); -1 for any other id (a hosted plug-in's, whose state is the plug-in's own). */
int layerEngineInstanceOf (const juce::String& slotId);

} // namespace belvarion::audiohost

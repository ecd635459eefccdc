#pragma once

// The road every message of every open MIDI input takes, on that input's thread: notes and controllers bound to
// actions are consumed (their actions posted to the message thread), learned controls are offered to the
// controller routes or to learn, sustain pedals of several keyboards are merged, note-offs of consumed notes are
// swallowed, forced channels are applied, and everything else goes to the graph player's MIDI queue.
//
// Nothing here waits for the message thread or touches the user interface. Every capacity limit fails open.
// Thread contract: MIDI input threads; the MIDI callback lock serialises them, so the road runs for one message
// at a time.

#include "midi/MidiMappingState.h"
#include "midi/MidiSideHost.h"

namespace BelvarionMidiMapping
{

class MidiSide;

/** The input a message came from; `present` false for a message without input. */
struct MidiInputOrigin
{
    bool present = false;
    juce::String identifier;
    juce::String name;
};

class MidiInputRoad
{
public:
    explicit MidiInputRoad (MidiSide& side);

    /** Message thread, once: the weak reference posted actions carry back to the message thread. */
    void setSelfReference (juce::WeakReference<MidiSide> self) { selfReference = std::move (self); }

    /** MIDI thread. The whole road for one message. */
    void handle (const MidiInputOrigin& origin, const juce::MidiMessage& message);

    /** MIDI thread, MIDI callback lock held. The note message was consumed (an action, a learn binding, a
        refusal, a transaction suppression or a swallowed note-off). */
    bool notaFoiConsumida (const MidiInputOrigin& origin, const juce::MidiMessage& message);

    /** MIDI thread, MIDI callback lock held. The controller was consumed as an action button, a learn binding or
        a learn refusal. `channel` is the raw channel of the message. */
    bool ccDeAcaoFoiConsumido (int number, int value, const juce::String& source, int channel,
                               const juce::String& sourceName);

    /** MIDI thread, MIDI callback lock held. Offers a control to learn or to the routes. */
    bool processControllerCC (int number, int value, const juce::String& source, int channel, bool isNote,
                              const juce::String& sourceName);

    /** Any thread. */
    static ControllerKey montarChaveDeNota (const MidiInputOrigin& origin, const juce::MidiMessage& message, int note);

    /** Map lock held. Acquires a ledger entry and keeps the suppressed-note mask in step. */
    bool reservarNotaSuprimidaUnderMapLock (const ControllerKey& key);

    /** The normalised source of an input ("unknown" for a message without input or identifier). */
    static juce::String sourceOf (const MidiInputOrigin& origin);

private:
    void postAction (NoteAction action, uint64_t generation);
    void postDecision (NoteAction action, DecisaoDeBotaoCC decision, uint64_t generation);
    void queueToGraph (const juce::MidiMessage& message, LayerEngineAccess* engine, bool pedalInverted);

    MidiSide& side;
    juce::WeakReference<MidiSide> selfReference;

    JUCE_DECLARE_NON_COPYABLE (MidiInputRoad)
};

} // namespace BelvarionMidiMapping

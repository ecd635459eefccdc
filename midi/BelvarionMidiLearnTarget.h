#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The component properties that mark a control as a MIDI-learn target: the parameter it edits (processor address
    and parameter index) or the application action it triggers (kind and argument), with the name shown in the
    learn steps. Many pages write them; the learn code reads them when the user clicks a control in learn mode.
    Message thread. */
namespace BelvarionMidiLearnTarget
{
    extern const juce::Identifier processorPointerProperty;  // "belvarionMidiLearnProcessor", 64-bit address
    extern const juce::Identifier parameterIndexProperty;    // "belvarionMidiLearnParameterIndex", int
    extern const juce::Identifier actionKindProperty;        // "belvarionMidiLearnActionKind", int (> 0: an action)
    extern const juce::Identifier actionArgProperty;         // "belvarionMidiLearnActionArg", int
    extern const juce::Identifier displayNameProperty;       // "belvarionMidiLearnDisplayName", text
    extern const juce::Identifier slotIndexProperty;         // "belvarionMidiLearnSlotIndex", int 0..3
    extern const juce::Identifier nodeIdProperty;            // "belvarionMidiLearnNodeId", 64-bit
    extern const juce::Identifier selfHandledProperty;       // "belvarionMidiLearnSelfHandled", presence only

    /** Marks the component as the learn target of a parameter. The slot key is written only for a slot of 0 or
        more, the node key only for a non-zero node, the name only when not empty; other keys stay as they were. */
    void tag (juce::Component& component, juce::AudioProcessor& processor, juce::AudioProcessorParameter& parameter,
              const juce::String& displayName, int slotIndex = -1, juce::uint32 nodeId = 0);

    /** Marks the component as the learn target of an application action; the name only when not empty. */
    void tagAction (juce::Component& component, int kind, int argument, const juce::String& displayName);

    /** The action a component is tagged with: false when it carries no kind (outputs untouched); otherwise the
        kind, the argument (-1 when absent) and the name (empty when absent), and true when the kind is above 0. */
    bool readAction (const juce::Component& component, int& kind, int& argument, juce::String& displayName);

    /** The name a component is tagged with, or empty. */
    juce::String readDisplayName (const juce::Component& component);

    /** The parameter a component is tagged with: its processor's address (not dereferenced here) and index; false
        unless both are present, the address is not null and the index is 0 or more. */
    bool readParameter (const juce::Component& component, juce::AudioProcessor*& processor, int& parameterIndex);

    /** What pages that the main component does not wire directly reach learn through: they find it as the first
        ancestor component implementing it. Message thread. */
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual bool isMidiLearnModeActive() const = 0;
        virtual void setMidiLearnModeActive (bool active) = 0;
        virtual bool armMidiLearnParameterTarget (juce::AudioProcessor& processor, int parameterIndex,
                                                  const juce::String& displayName) = 0;
        virtual bool armMidiLearnActionTarget (int kind, int argument, const juce::String& displayName) = 0;
        /** Moves each time a mapping is completed. */
        virtual juce::uint32 getMidiLearnMappedSerial() const = 0;
        virtual juce::String getMidiLearnMappedText() const = 0;
    };

    /** The first ancestor of the component (itself included) that is a host, or null. */
    Host* findHost (juce::Component* component);
}

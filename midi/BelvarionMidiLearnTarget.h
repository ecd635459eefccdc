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
}

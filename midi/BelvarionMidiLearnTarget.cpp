#include "midi/BelvarionMidiLearnTarget.h"

namespace BelvarionMidiLearnTarget
{
    const juce::Identifier processorPointerProperty ("belvarionMidiLearnProcessor");
    const juce::Identifier parameterIndexProperty ("belvarionMidiLearnParameterIndex");
    const juce::Identifier actionKindProperty ("belvarionMidiLearnActionKind");
    const juce::Identifier actionArgProperty ("belvarionMidiLearnActionArg");
    const juce::Identifier displayNameProperty ("belvarionMidiLearnDisplayName");
    const juce::Identifier slotIndexProperty ("belvarionMidiLearnSlotIndex");
    const juce::Identifier nodeIdProperty ("belvarionMidiLearnNodeId");
    const juce::Identifier selfHandledProperty ("belvarionMidiLearnSelfHandled");

    void tag (juce::Component& component, juce::AudioProcessor& processor, juce::AudioProcessorParameter& parameter,
              const juce::String& displayName, int slotIndex, juce::uint32 nodeId)
    {
        auto& properties = component.getProperties();
        properties.set (processorPointerProperty, (juce::int64) (juce::pointer_sized_int) &processor);
        properties.set (parameterIndexProperty, parameter.getParameterIndex());

        if (slotIndex >= 0)
            properties.set (slotIndexProperty, slotIndex);

        if (nodeId != 0)
            properties.set (nodeIdProperty, (juce::int64) nodeId);

        if (displayName.isNotEmpty())
            properties.set (displayNameProperty, displayName);
    }

    void tagAction (juce::Component& component, int kind, int argument, const juce::String& displayName)
    {
        auto& properties = component.getProperties();
        properties.set (actionKindProperty, kind);
        properties.set (actionArgProperty, argument);

        if (displayName.isNotEmpty())
            properties.set (displayNameProperty, displayName);
    }
}

/*
 * Keeps a control's learn target in the component's own property set, so a control of whatever
 * class can carry one. The tag functions write the keys, and the read functions take them back in
 * the same types and check them before handing anything out. Parameter and action tags use
 * separate keys but share the display name, so the last non-empty name written wins. A component
 * tagged both ways answers to both readers.
 */
#include "midi/BelvarionMidiLearnTarget.h"

namespace BelvarionMidiLearnTarget
{
    // These are built during static initialisation, so another file's static initialisers must not
    // rely on them.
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
        // The address goes in as a plain integer, which keeps nothing alive: the processor must
        // outlive every use of the tag.
        properties.set (processorPointerProperty, (juce::int64) (juce::pointer_sized_int) &processor);
        properties.set (parameterIndexProperty, parameter.getParameterIndex());

        // Tagging again with slot -1 keeps an earlier slot: 2, then -1, still leaves 2.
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

    bool readAction (const juce::Component& component, int& kind, int& argument, juce::String& displayName)
    {
        const auto& properties = component.getProperties();

        if (! properties.contains (actionKindProperty))
            return false;

        // From here the outputs are written even when the result is false: a kind of 0 with
        // argument 5 returns false but sets the argument to 5.
        kind = (int) properties[actionKindProperty];
        argument = properties.contains (actionArgProperty) ? (int) properties[actionArgProperty] : -1;
        displayName = properties.contains (displayNameProperty) ? properties[displayNameProperty].toString() : juce::String();
        return kind > 0;
    }

    juce::String readDisplayName (const juce::Component& component)
    {
        const auto& properties = component.getProperties();
        return properties.contains (displayNameProperty) ? properties[displayNameProperty].toString() : juce::String();
    }

    bool readParameter (const juce::Component& component, juce::AudioProcessor*& processor, int& parameterIndex)
    {
        const auto& properties = component.getProperties();

        if (! properties.contains (processorPointerProperty) || ! properties.contains (parameterIndexProperty))
            return false;

        const auto address = (juce::int64) properties[processorPointerProperty];
        const int index = (int) properties[parameterIndexProperty];

        // A parameter not yet added to a processor has index -1, so a tag made from it is turned
        // down here.
        if (address == 0 || index < 0)
            return false;

        processor = reinterpret_cast<juce::AudioProcessor*> ((juce::pointer_sized_int) address);
        parameterIndex = index;
        return true;
    }

    Host* findHost (juce::Component* component)
    {
        // Host is not a Component, hence the cast at each step up; a null start skips the loop and
        // gives null.
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
            if (auto* host = dynamic_cast<Host*> (c))
                return host;

        return nullptr;
    }
}

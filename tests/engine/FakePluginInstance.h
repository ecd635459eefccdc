#pragma once

#include "engine/state/VedizurProcessor.h"
#include "tests/support/StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <stdexcept>

namespace belvarion::test
{

/** A hosted plug-in stand-in: a fixed description and a state that is either a few known bytes or a throw. It
    records whether its engine was suspended when its state was asked for. */
class FakePluginInstance : public StubProcessor<juce::AudioPluginInstance>
{
public:
    FakePluginInstance (juce::String pluginName, juce::MemoryBlock stateBytes, bool throwsOnState = false)
        : name (std::move (pluginName)), state (std::move (stateBytes)), throws (throwsOnState) {}

    VedizurProcessor* watchedEngine = nullptr;
    bool engineWasSuspendedDuringStateCall = false;
    int stateCalls = 0;

    void fillInPluginDescription (juce::PluginDescription& d) const override
    {
        d.name = name;
        d.pluginFormatName = "VST3";
        d.fileOrIdentifier = "/opt/vst3/" + name + ".vst3";
        d.uniqueId = 0x1234;
        d.deprecatedUid = 0x1234;
    }

    void getStateInformation (juce::MemoryBlock& dest) override
    {
        ++stateCalls;

        if (watchedEngine != nullptr)
            engineWasSuspendedDuringStateCall = watchedEngine->isSuspended();

        if (throws)
            throw std::runtime_error ("state failed");

        dest = state;
    }

    const juce::String getName() const override { return name; }

private:
    juce::String name;
    juce::MemoryBlock state;
    bool throws;
};

} // namespace belvarion::test

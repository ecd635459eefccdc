#pragma once

// A layer engine with the host's plug-in resources pointing at the tests' own plug-in format, and the small helpers
// the hosted plug-in tests share: a completion that records what it was told, waiting for it, and the effects and
// instruments most tests load.

#include "engine/state/VedizurProcessor.h"
#include "tests/support/FakePluginFormat.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace belvarion::test::hosted
{

/** What a load's completion was told; `calls` counts every call. */
struct Outcome
{
    int calls = 0;
    bool ok = false;
    juce::String message;
};

inline VedizurProcessor::PluginLoadCompletion recordInto (Outcome& outcome)
{
    return [&outcome] (bool ok, const juce::String& message)
    {
        ++outcome.calls;
        outcome.ok = ok;
        outcome.message = message;
    };
}

inline FakePluginSpec effectSpec (const juce::String& name, int channels = 2)
{
    FakePluginSpec s;
    s.name = name;
    s.category = "Fx";
    s.inputs = channels;
    s.outputs = channels;
    return s;
}

inline FakePluginSpec instrumentSpec (const juce::String& name, int outputs = 2)
{
    FakePluginSpec s;
    s.name = name;
    s.declaredInstrument = true;
    s.category = "Instrument";
    s.inputs = 0;
    s.outputs = outputs;
    s.acceptsMidi = true;
    s.gain = 0.2f;
    return s;
}

struct PluginRig
{
    explicit PluginRig (bool prepare = true)
    {
        engine = std::make_unique<VedizurProcessor>();
        engine->setPluginResources (&host.known, &host.formats, &host.quarantine);

        if (prepare)
            engine->prepareToPlay (48000.0, 256);
    }

    ~PluginRig()
    {
        engine.reset();
        pumpMessages (20);
    }

    FakeHostedPlugin* instrumentOf (int layer) const
    {
        const juce::ScopedLock plugins (engine->pluginLock);
        return dynamic_cast<FakeHostedPlugin*> (engine->layers[(size_t) layer].instrument.get());
    }

    FakeHostedPlugin* insertOf (int slot) const
    {
        return dynamic_cast<FakeHostedPlugin*> (engine->insertPlugins[(size_t) slot].get());
    }

    /** Loads an instrument (a fresh choice unless `state` is given as a restore) and waits for its completion. */
    Outcome loadInstrument (int layer, const juce::PluginDescription& d, bool userLoad = true, const juce::MemoryBlock* state = nullptr)
    {
        Outcome outcome;
        EXPECT_TRUE (engine->loadInstrumentPlugin (layer, d, userLoad, state, recordInto (outcome)));
        EXPECT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 5000)) << d.name;
        return outcome;
    }

    Outcome loadInsert (int slot, const juce::PluginDescription& d, const juce::MemoryBlock* state = nullptr, bool restoring = false)
    {
        Outcome outcome;
        EXPECT_TRUE (engine->loadInsert (slot, d, state, recordInto (outcome), restoring));
        EXPECT_TRUE (pumpUntil ([&] { return outcome.calls > 0; }, 5000)) << d.name;
        return outcome;
    }

    /** The engine's saved state as its XML document. */
    std::unique_ptr<juce::XmlElement> capture()
    {
        juce::MemoryBlock block;
        engine->getStateInformation (block);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    void restore (const juce::XmlElement& document)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (document, block);
        engine->setStateInformation (block.getData(), (int) block.getSize());
    }

    static const juce::XmlElement* layerElement (const juce::XmlElement& document, int layer)
    {
        for (auto* e : document.getChildWithTagNameIterator ("LAYER"))
            if (e->getIntAttribute ("index", -1) == layer)
                return e;

        return nullptr;
    }

    static const juce::XmlElement* insertElement (const juce::XmlElement& document, int slot)
    {
        for (auto* e : document.getChildWithTagNameIterator ("INSERT"))
            if (e->getIntAttribute ("slot", -1) == slot)
                return e;

        return nullptr;
    }

    FakePluginHost host;
    std::unique_ptr<VedizurProcessor> engine;
};

/** A MemoryBlock of a few known bytes. */
inline juce::MemoryBlock bytes (std::initializer_list<uint8_t> values)
{
    juce::MemoryBlock block;

    for (auto v : values)
        block.append (&v, 1);

    return block;
}

} // namespace belvarion::test::hosted

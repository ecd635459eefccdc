#pragma once

// Shared fixtures of the audio host tests: a log that keeps its lines, a small processor with chosen channels that
// records what it hears, and a properties file in a fresh folder.

#include "tests/support/StubProcessor.h"
#include "tests/support/TestEnvironment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace belvarion::test::host
{

/** Installs itself as the current logger for its lifetime and keeps every line. */
class LogCapture : public juce::Logger
{
public:
    LogCapture() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (previous); }

    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> l (mutex);
        lines.add (message);
    }

    juce::StringArray all() const
    {
        const std::lock_guard<std::mutex> l (mutex);
        return lines;
    }

    int count (const juce::String& prefix) const
    {
        int n = 0;

        for (auto& line : all())
            if (line.startsWith (prefix))
                ++n;

        return n;
    }

    juce::String first (const juce::String& prefix) const
    {
        for (auto& line : all())
            if (line.startsWith (prefix))
                return line;

        return {};
    }

    bool has (const juce::String& line) const { return all().contains (line); }

    void clear()
    {
        const std::lock_guard<std::mutex> l (mutex);
        lines.clear();
    }

private:
    juce::Logger* previous;
    mutable std::mutex mutex;
    juce::StringArray lines;
};

/** A processor with a chosen number of inputs and outputs; it writes `outputValue` into every output sample and
    remembers the largest input it saw. */
class ProbeProcessor : public StubProcessor<>
{
public:
    ProbeProcessor (int ins, int outs, bool midi = false, juce::String processorName = "Sonda")
        : StubProcessor (busesFor (ins, outs)), takesMidi (midi), name (std::move (processorName))
    {
    }

    static BusesProperties busesFor (int ins, int outs)
    {
        BusesProperties b;

        if (ins > 0)
            b = b.withInput ("Entrada", juce::AudioChannelSet::canonicalChannelSet (ins), true);

        if (outs > 0)
            b = b.withOutput ("Saida", juce::AudioChannelSet::canonicalChannelSet (outs), true);

        return b;
    }

    const juce::String getName() const override { return name; }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        for (int ch = 0; ch < getTotalNumInputChannels(); ++ch)
            inputPeak = juce::jmax (inputPeak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));

        midiEvents += midi.getNumEvents();

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), outputValue, buffer.getNumSamples());

        // A late block: it takes at least this long, whatever the machine.
        if (const int ms = lateByMs.load(); ms > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (ms));
    }

    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
    bool acceptsMidi() const override { return takesMidi; }

    std::atomic<float> outputValue { 0.0f };
    /** Each block takes at least this long (0: as long as it takes). */
    std::atomic<int> lateByMs { 0 };
    float inputPeak = 0.0f;
    int midiEvents = 0;

private:
    bool takesMidi;
    juce::String name;
};

/** A properties file of its own in a fresh folder, with the application's storage options. */
struct ScratchSettings
{
    ScratchSettings() : folder (freshFolder ("settings")), file (folder.getChildFile ("Belvarion.settings"))
    {
        juce::PropertiesFile::Options options;
        options.applicationName = "Belvarion";
        options.filenameSuffix = "settings";
        properties = std::make_unique<juce::PropertiesFile> (file, options);
    }

    juce::File folder, file;
    std::unique_ptr<juce::PropertiesFile> properties;
};

} // namespace belvarion::test::host

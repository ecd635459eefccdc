#pragma once

// The "Áudio e MIDI" page over the fake device type, with a host that records what the page asks of the main
// component.

#include "engine/state/VedizurProcessor.h"
#include "tests/audio/host/AudioRig.h"
#include "ui/audio/AudioSettingsHolder.h"

namespace belvarion::test::audiopage
{

using belvarion::audiopage::AudioSettingsHolder;

struct FakePageHost : belvarion::audiopage::AudioPageHost
{
    explicit FakePageHost (juce::AudioDeviceManager& m) : manager (m) {}

    juce::AudioDeviceManager& audioDeviceManager() override { return manager; }
    void startOutputTestTone() override { ++testTones; }
    juce::ToggleButton& audioInputSwitch() override { return inputSwitch; }
    void setAudioPageOpen (bool open) override
    {
        pageOpen = open;

        // As in the main component, the device side hears of it.
        if (deviceOwner != nullptr)
            deviceOwner->pageOpen = open;
    }
    bool launchkeyMappingOn() override { return launchkey; }
    void setLaunchkeyMappingEnabled (bool on) override { launchkey = on; }
    VedizurProcessor* liveEngine() override { return engine; }
    const juce::Array<juce::MidiDeviceInfo>& cachedMidiInputs (juce::uint32) override { return midiInputs; }
    juce::uint32 lastMidiActivityMs() override { return lastActivity; }
    void restartAudioDevice() override
    {
        ++restarts;

        if (deviceSide != nullptr)
            deviceSide->restartAudioDevice();
    }

    juce::String audioFailureText() override { return deviceSide != nullptr ? deviceSide->lastAudioError : juce::String(); }
    belvarion::audiohost::AudioDeviceHost::OfferedOutput offeredOutput() override
    {
        return deviceSide != nullptr ? deviceSide->offeredOutput() : belvarion::audiohost::AudioDeviceHost::OfferedOutput {};
    }
    void saveAudioStateNow() override { ++saves; }
    void closeAudioSettingsPage() override { ++closes; }
    std::unique_ptr<juce::Component> makeCurveEditor (VedizurProcessor&, std::function<void()> onClose) override
    {
        if (! curveEditorLinked)
            return nullptr;

        curveClose = std::move (onClose);
        return std::make_unique<juce::Component> ("curva");
    }

    juce::AudioDeviceManager& manager;
    juce::ToggleButton inputSwitch { juce::String::fromUTF8 ("Entrada de áudio (guitarra/mic)") };
    juce::Array<juce::MidiDeviceInfo> midiInputs;
    VedizurProcessor* engine = nullptr;
    juce::uint32 lastActivity = 0;
    bool pageOpen = false, launchkey = true, curveEditorLinked = false;
    int testTones = 0, restarts = 0, saves = 0, closes = 0;
    std::function<void()> curveClose;
    /** When set, the restart and the failure are the real device side's. */
    belvarion::audiohost::AudioDeviceHost* deviceSide = nullptr;
    /** When set, the device side's owner knows whether the page is open. */
    host::RecordingOwner* deviceOwner = nullptr;
};

/** A running fake device (48 kHz, 256 samples), the page's host, and the owner component the page watches. */
struct PageRig
{
    explicit PageRig (std::vector<FakeDeviceSpec> devices = { spec48k() }) : audio (std::move (devices))
    {
        audio.start();
    }

    /** Nothing but what the drivers of `typeNames` offer; only `tellingTypes` tell of a change in their lists. The
        page's host is the real device side's, as the main component's is. */
    PageRig (std::vector<FakeDeviceSpec> devices, juce::StringArray typeNames, juce::StringArray tellingTypes)
        : audio (std::move (devices), std::move (typeNames))
    {
        audio.world.tellingTypes = std::move (tellingTypes);
        audio.start();
        host.deviceSide = audio.host.get();
        host.deviceOwner = &audio.owner;
    }

    static FakeDeviceSpec spec48k()
    {
        FakeDeviceSpec s;
        s.sampleRates = { 48000.0 };
        s.bufferSizes = { 128, 256, 512, 1024 };
        s.defaultBufferSize = 256;
        return s;
    }

    std::unique_ptr<AudioSettingsHolder> open (int width = 1020, int height = 650)
    {
        auto page = std::make_unique<AudioSettingsHolder> (owner, host);
        page->setSize (width, height);
        return page;
    }

    host::AudioRig audio;
    juce::Component owner;
    FakePageHost host { *audio.manager };
};

} // namespace belvarion::test::audiopage

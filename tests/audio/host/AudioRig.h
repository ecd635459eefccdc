#pragma once

// The device side as the main component runs it, over the fake device type: a device manager, the audio device
// host and an owner that records what the host shows the user.

#include "audio/host/AudioDeviceHost.h"
#include "audio/host/BelvarionAudioDeviceManager.h"
#include "tests/audio/host/HostTestSupport.h"
#include "tests/support/FakeAudioDevice.h"

namespace belvarion::test::host
{

using belvarion::audiohost::AudioDeviceHost;

struct RecordingOwner : AudioDeviceHost::Owner
{
    explicit RecordingOwner (juce::PropertiesFile& p) : properties (p) {}
    juce::PropertiesFile* audioSettings() override { return &properties; }
    bool audioPageOpen() override { return pageOpen; }
    bool constructing() override { return building; }
    void showStageNotice (const juce::String& t) override { notices.add (t); }
    void showLowRateWarning (const juce::String& t) override { warnings.add (t); }
    void setAudioStatusTooltip (const juce::String& t) override { tooltip = t; }
    bool settleBetweenDriverTypes() override { return false; }

    juce::PropertiesFile& properties;
    bool pageOpen = false, building = false;
    juce::StringArray notices, warnings;
    juce::String tooltip;
};

/** The device side as the main component runs it: a manager on the fake world, the host, and a listener that
    hands every device change to the host. */
struct AudioRig : juce::ChangeListener
{
    explicit AudioRig (std::vector<FakeDeviceSpec> devices, juce::StringArray typeNames = { "Fake" })
        : world (std::move (devices), std::move (typeNames))
    {
        world.install();
        manager = std::make_unique<belvarion::audiohost::BelvarionAudioDeviceManager>();
        host = std::make_unique<AudioDeviceHost> (*manager, authorised, owner);
    }

    ~AudioRig() override
    {
        manager->removeChangeListener (this);
        host.reset();
        manager.reset();
    }

    AudioDeviceHost::StartupResult start (bool safeMode = false)
    {
        auto r = host->openAtStartup (safeMode);
        manager->addChangeListener (this);
        return r;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override { host->handleDeviceChange(); }

    juce::AudioIODevice* device() const { return manager->getCurrentAudioDevice(); }

    FakeAudioWorld world;
    ScratchSettings settings;
    RecordingOwner owner { *settings.properties };
    std::atomic<bool> authorised { false };
    std::unique_ptr<belvarion::audiohost::BelvarionAudioDeviceManager> manager;
    std::unique_ptr<AudioDeviceHost> host;
    LogCapture log;
};

} // namespace belvarion::test::host

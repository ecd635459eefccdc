#pragma once

// A main component on the fake audio device, with the log kept, and helpers to read the settings it writes.

#include "app/BootRecovery.h"
#include "app/MainComponent.h"
#include "engine/state/VedizurProcessor.h"
#include "tests/audio/host/HostTestSupport.h"
#include "tests/support/FakeAudioDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace belvarion::test::app
{

using host::LogCapture;

struct MainComponentRig
{
    explicit MainComponentRig (std::vector<FakeDeviceSpec> devices = { FakeDeviceSpec() }) : world (std::move (devices))
    {
        world.install();
    }

    MainComponent& start (bool safeMode = false)
    {
        component = std::make_unique<MainComponent> (safeMode, &gate);
        return *component;
    }

    void stop() { component.reset(); }

    MainComponent& mc() { return *component; }
    VedizurProcessor* engine() { return component->getChain().getSolmeaLive(); }

    /** A fresh read of the settings file on disk. */
    static std::unique_ptr<juce::PropertiesFile> settingsOnDisk()
    {
        return std::make_unique<juce::PropertiesFile> (belvarionSettingsFile(), belvarionSettingsOptions());
    }

    static juce::String chainOnDisk()
    {
        return settingsOnDisk()->getValue ("chain");
    }

    static void writeSetting (const juce::String& key, const juce::String& value)
    {
        auto s = settingsOnDisk();
        s->setValue (key, value);
        ASSERT_TRUE (s->save());
    }

    /** One message of an input with an identifier and a name, stamped now. */
    void inject (const juce::MidiMessage& message, const juce::String& identifier = "teclado-1",
                 const juce::String& name = "Teclado Teste")
    {
        auto m = message;
        m.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
        component->getMidiSide().handleIncomingMidi (true, identifier, name, m);
    }

    LogCapture log;
    FakeAudioWorld world;
    BelvarionMidiMapping::DeferredOwnerTeardownGate gate;
    std::unique_ptr<MainComponent> component;
};

/** For as long as this lives, a requested save of the setup waits `ms` instead of the product's two seconds, and
    the quiet it asks for shrinks in proportion: for tests of what the debounce does, not of its length. */
struct ShortSetupSaveDelay
{
    static constexpr int ms = 800;

    ShortSetupSaveDelay() { setEnv ("BELVARION_QA_SETUP_SAVE_DELAY_MS", juce::String (ms)); }
    ~ShortSetupSaveDelay() { setEnv ("BELVARION_QA_SETUP_SAVE_DELAY_MS", {}); }
};

/** The fake device's callback driven in real time from a thread of its own, a block every 5 ms, for as long as
    this lives: what a real device does while the message thread waits on the audio thread (a stopping transport
    waits up to a second for its next block). Never while the device may be closed or the test runs blocks itself. */
struct RunningDevice
{
    explicit RunningDevice (FakeAudioWorld& w) : world (w)
    {
        thread = std::thread ([this]
        {
            while (running)
            {
                world.runBlocks (1);
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        });
    }

    ~RunningDevice()
    {
        running = false;
        thread.join();
    }

    FakeAudioWorld& world;
    std::atomic<bool> running { true };
    std::thread thread;
};

} // namespace belvarion::test::app

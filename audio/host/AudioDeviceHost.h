#pragma once

#include "audio/host/AudioRatePolicy.h"
#include "files/SettingsSave.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace belvarion::audiohost
{

/** The audio device as the user left it: opened from the saved setup at start-up with the audio-input
    authorisation applied, saved as pending when the user chooses it, promoted to the last-good copy once it has
    run, reconnected when the output interface comes back, restarted on request, kept at 44,100 Hz or above, and
    with its inputs open only while the user authorises audio input.

    Settings keys: "audioSetup", "audioSetupPending", "audioSetupGood", "audioSetupHealthy", "bufferSize",
    "sampleRate", "desktopFirstRunAudioTuned"; "chain" is only read (its "inputEnabled").

    Thread contract: message thread only. The authorisation flag it shares with the device callback is an atomic
    that only the message thread writes. */
class AudioDeviceHost
{
public:
    /** What the device side needs of the main component. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        /** The user settings; null when none are open (nothing is stored then). */
        virtual juce::PropertiesFile* audioSettings() = 0;
        /** Writes the settings once the audio setup is in them; true when the file holds them. The owner may write
            them its own way and keep what came of it; by default the settings file's one writer. */
        virtual bool saveAudioSettings (juce::PropertiesFile& settings) { return belvarion::settingssave::saveIfNeeded (settings).ok; }
        /** The "Áudio e MIDI" page is open: device changes are the user's and are saved. */
        virtual bool audioPageOpen() { return false; }
        /** The main component is still being built. */
        virtual bool constructing() { return false; }
        /** A short notice over the main window (the raised rate). */
        virtual void showStageNotice (const juce::String& text) {}
        /** A warning box about a rate that could not be raised. */
        virtual void showLowRateWarning (const juce::String& message) {}
        /** The audio status label's tooltip (a restart failure). */
        virtual void setAudioStatusTooltip (const juce::String& text) {}
        /** The framework's pause of a second and a half between closing the device of one driver type and opening
            another, for the drivers of the system to settle. Fake devices have nothing to settle. */
        virtual bool settleBetweenDriverTypes() { return true; }
    };

    AudioDeviceHost (juce::AudioDeviceManager& manager, std::atomic<bool>& audioInputAuthorised, Owner& owner);

    /** The audio input authorisation a chain text carries: true only for a "CHAIN" root with "inputEnabled" on. */
    static bool inputAuthorisedByChain (const juce::XmlElement* chain);

    //==============================================================================
    struct StartupResult
    {
        juce::String error;
        bool policyOk = true;
        bool deviceOpen = false;
    };

    /** Start-up: reads the saved setup and the authorisation (none of either in safe mode), opens the device,
        applies the input policy, records "audioSetupHealthy", logs "AUDIO_STARTUP" and tunes a first run. With
        nothing offered to open, the driver the device manager lists and opens through is its named current one. */
    StartupResult openAtStartup (bool safeMode);

    /** Later in the start-up: re-applies the saved "bufferSize" and "sampleRate" when they differ. */
    void reapplySavedBufferAndRate();

    /** The device manager broadcast a change: input policy, "AUDIO_CHANGE" line, rate floor, reconnection, and a
        save when the user made the change on the audio page. The caller rewires the graph afterwards. */
    void handleDeviceChange();

    /** Stores the running setup as "audioSetup" (pending when it changed), "bufferSize" and "sampleRate". */
    void saveAudioStateNow();

    /** Copies the open setup to "audioSetupGood" and clears "audioSetupPending", and saves. Nothing is promoted
        while the device is not running, and a failed save takes the promotion back (the log says which). True when
        the promotion is on disk. */
    bool promoteGoodAudioNow();

    /** The housekeeping tick (about once a second), with the device blocks processed so far. A device that stopped
        behind the program's back (a sound server that went away: its shutdown closes the device) or whose
        callbacks stopped arriving is taken as lost: it is logged, closed, never promoted, and its setup is opened
        again as soon as its device is back. While no device is open at all, the drivers are looked at again on
        every tick: a driver that tells nobody when its list changes (a sound server's, which learns of a server
        only when it looks) has its new devices told as a driver that tells would have told them, so the
        reconnection opens an output that came after the start. An output that came while the audio page was open
        was only offered there; the first tick after the page closed runs the reconnection that waited for it. */
    void watchDevice (uint64_t blocksProcessed);

    /** True while a lost device waits to be opened again. */
    bool deviceLost() const noexcept { return lost; }

    /** The open device runs and is not lost: the only state a setup may be promoted in. */
    bool deviceRunning() const { return ! lost && deviceOpenAndPlaying(); }

    /** Ticks without a single block before a running device counts as lost. */
    static constexpr int stalledTicks = 5;
    /** The limit for a "BELVARION_QA_AUDIO_STALL_TICKS" value (end-to-end tests that wait out the watch rather than
        test its length): its whole ticks from 3 to `stalledTicks`, else `stalledTicks`. Pure. */
    static int stalledTicksFrom (const juce::String& qaTicks);

    /** Reopens the remembered output device once per distinct device list while no device is open. The driver is
        the current one while it offers an output, else the first that does. */
    void reconnectAudioOutputIfAvailable();

    /** Closes and reopens the last device, after the drivers have looked again at what they offer; when no device
        was open, opens the output the reconnection would choose. A failure is kept as `lastAudioError`. */
    void restartAudioDevice();

    /** An output a driver offers while no device is open, as the drivers listed it when they last looked. */
    struct OfferedOutput
    {
        juce::String driver, output;
    };

    /** While no device is open: the output the reconnection (and a restart) would open, and its driver. Both empty
        while a device is open, while a lost device waits to be opened again, or when no driver offers an output. */
    OfferedOutput offeredOutput();

    //==============================================================================
    // Policies (AudioDevicePolicies.cpp)
    void raiseLowSampleRateIfNeeded();
    void tuneDesktopFirstRunAudio();
    bool reconcileAudioInputPolicy();
    bool setAudioInputChannelsEnabled (bool enable);

    /** The device's input channels in the current setup, the open device's active ones (0 without a device). */
    int setupInputChannelCount() const;
    int activeInputChannelCount() const;

    /** The last driver error or restart failure; empty while the device runs normally. */
    juce::String lastAudioError;
    /** The type and output-device names the reconnection last saw, joined by "|". */
    juce::String lastOutputDeviceSignature;
    /** The low-rate situation last handled: type, device and rate joined by "|". */
    juce::String lastLowRateKey;

private:
    std::unique_ptr<juce::XmlElement> currentStateWithInputsGated() const;
    bool deviceOpenAndPlaying() const;
    /** Every driver looks again at the devices it offers; true when what any of them offers changed. */
    bool rescanDeviceTypes();
    /** The driver whose outputs are opened: the current one while it offers one, else the first that does; the
        current one (or null) when none does. */
    juce::AudioIODeviceType* outputOfferingType();
    /** The output of `type` the reconnection opens: the remembered one when it is offered, else the default. */
    juce::String outputToOpen (juce::AudioIODeviceType& type);
    /** Every driver's name and the outputs it listed when it last looked. */
    juce::String outputsOffered();
    /** Opens the remembered output of `type` when it is offered, else its default, with no input unless input is
        authorised, not as the user's choice. The name chosen; the framework's error in `error`. */
    juce::String openOfferedOutput (juce::AudioIODeviceType& type, juce::String& error);
    void declareDeviceLost (const juce::String& reason);
    void tryReopenLostDevice();
    /** The lost device plays again: healthy, no error, no tooltip, and the reopening logged (" via=…" in `suffix`
        when something else opened it). */
    void endDeviceLoss (const juce::String& deviceName, const juce::String& suffix);
    void setHealthy (bool healthy);

    // The device watch (message thread).
    bool lost = false;
    juce::String lostType;
    juce::AudioDeviceManager::AudioDeviceSetup lostSetup;
    juce::String lastReopenError;
    uint64_t lastBlocks = 0;
    int quietTicks = 0;
    /** `stalledTicks`, or what "BELVARION_QA_AUDIO_STALL_TICKS" says, read once. */
    const int stallLimit = stalledTicksFrom (juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_AUDIO_STALL_TICKS", {}));
    bool blocksSeen = false;
    /** The drivers' outputs when a device change was last handled. */
    juce::String outputsSeen;
    /** An output came while the audio page was open and no device was: the reconnection waits for the page to
        close. A device that opens meanwhile (the player's choice, a restart) ends the wait. */
    bool reconnectionWaits = false;

    juce::AudioDeviceManager& deviceManager;
    std::atomic<bool>& authorised;
    Owner& owner;
};

} // namespace belvarion::audiohost

#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>
#include <functional>

/** The texts and the periodic rules of the main component's one-second housekeeping tick: the header's device
    status and latency, the "DIAG:" line with its repeat rule, the device bar's MIDI summary and its activity
    window. Pure functions and small state holders; message thread. Every period is measured as the unsigned
    difference of the framework's 32-bit millisecond counter, so the wrap-around after 49 days changes nothing. */
namespace belvarion::audiohost
{

/** At least `period` ms from `since` to `now` (unsigned, wrap-safe). */
inline bool periodElapsed (uint32_t now, uint32_t since, uint32_t period) noexcept
{
    return (uint32_t) (now - since) >= period;
}

//==============================================================================
/** What the tick reads of the audio device. */
struct DeviceStatusInput
{
    /** A current device that is open and playing. */
    bool running = false;
    double sampleRate = 0.0;
    int bufferSize = 0;
    /** The device manager's CPU usage, 0..1. */
    double cpuUsage = 0.0;
    juce::String deviceName;
    /** A driver error or a restart failure is on record. */
    bool errorOnRecord = false;
};

/** What the header and the device bar show of it. */
struct DeviceStatusTexts
{
    /** "48.0 kHz  •  256 smp  •  CPU 12%", or the text that asks to reopen the audio. */
    juce::String status;
    /** "5,3 ms · 48 kHz"; empty without a running device. */
    juce::String latency;
    /** The short device name; empty without a running device. */
    juce::String audioName;
    bool audioOk = false;
};

DeviceStatusTexts deviceStatusTexts (const DeviceStatusInput& in);

/** "5,3 ms · 48 kHz": one buffer's duration with a decimal comma and the rate in kHz (a whole number when it lies
    within 0.01 of one, else one decimal with a comma). */
juce::String latencyText (double sampleRate, int bufferSize);

//==============================================================================
/** The counters of one "DIAG:" line, summed over the slot engines. */
struct DiagCounts
{
    int engines = 0;
    uint64_t steals = 0;
    uint64_t nonFinite = 0;
    uint64_t streamMisses = 0;
    /** The open device's dropouts, each once whoever told of it (0 without a device). */
    int xruns = 0;
    /** The xruns the open device's driver counted (negative counts as 0; 0 without a device). */
    int driverXruns = 0;
    int clips = 0;
    /** The device blocks whose callback overran (0 without a device). */
    int callbackOverruns = 0;
};

/** "DIAG: timbre_processors=… steals=… nan=… stream_misses=… xruns=… driver_xruns=… callback_overruns=… clips=…". */
juce::String diagLine (const DiagCounts& counts);

/** A line written when it changed, and repeated unchanged at most every `repeatMs` (an idle program adds one short
    line every five minutes). */
class RepeatedLogLine
{
public:
    explicit RepeatedLogLine (uint32_t repeatPeriodMs = 300000) : repeatMs (repeatPeriodMs) {}

    /** Logs the line when it differs from the last or the period has passed; returns whether it was written. */
    bool write (const juce::String& line, uint32_t now);

    const juce::String& lastLine() const noexcept { return last; }

private:
    uint32_t repeatMs;
    juce::String last;
    uint32_t lastWriteMs = 0;
};

//==============================================================================
/** The device bar's keyboard cell. */
struct MidiInputSummary
{
    /** The first enabled input's short name, with "  +n" for n more enabled inputs. */
    juce::String text;
    /** "BLE", "USB" or empty. */
    juce::String tag;
    bool hasMidi = false;
    int enabledCount = 0;
};

/** Summarises the enabled inputs of a list (in list order). */
MidiInputSummary summariseMidiInputs (const juce::Array<juce::MidiDeviceInfo>& inputs,
                                      const std::function<bool (const juce::String& identifier)>& isEnabled);

/** MIDI counts as arriving for 1,100 ms after the last note or mapped controller. */
inline bool midiActivityLit (uint32_t now, uint32_t lastActivityMs) noexcept
{
    return (uint32_t) (now - lastActivityMs) < 1100u;
}

} // namespace belvarion::audiohost

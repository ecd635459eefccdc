#pragma once

#include <juce_core/juce_core.h>

namespace belvarion::stage
{

/** What the stage test found. */
struct StageDiagnosticInput
{
    /** A current device that is open and playing. */
    bool deviceRunning = false;
    juce::String deviceName, deviceType;
    double sampleRate = 0.0;
    int blockSize = 0;
    /** The device manager's load, 0..1. */
    double cpuUsage = 0.0;
    int outputChannels = 0;
    /** Dropouts since the device started, each once whoever told of it, and of those the ones during the test. */
    int xruns = 0;
    int xrunsDuringTest = 0;
    /** The device went on asking for blocks while the test tone was due. */
    bool blocksFlowed = false;
    /** The tone's peak level in dBFS. */
    int toneLevelDb = -20;
    /** The MIDI inputs the system offers, by name, and whether each one is open to play. */
    juce::StringArray midiInputs;
    juce::Array<bool> midiInputOpen;
};

/** The short report the player reads: a headline and one line each for the device, its timing, the audio failures
    (what they are and what to do about them), the test tone and the MIDI inputs. */
struct StageDiagnosticReport
{
    /** Nothing in the way of playing: the device runs, the tone went out and a keyboard is there. */
    bool ready = false;
    juce::String headline;
    juce::StringArray lines;

    /** The headline and the lines, one a line. */
    juce::String text() const;
};

/** Any thread. */
StageDiagnosticReport makeStageDiagnosticReport (const StageDiagnosticInput& in);

} // namespace belvarion::stage

#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace belvarion::audiohost
{

/** A status line that periodic code builds again and again (the audio page every 700 ms, the housekeeping tick
    every second): it reaches the log only when it differs from the line written last, so an idle program does
    not fill its log with copies. Message thread. */
class ChangeOnlyLogLine
{
public:
    /** Logs the line when it changed; returns whether it was written. */
    bool write (const juce::String& line);
    /** The next line is written whatever it holds. */
    void forget() { last.clear(); }

private:
    juce::String last;
};

/** "AUDIO_DIALOG type=… output=… input=… inChannels=… buffer=… rate=… open=…" for the device manager's current
    setup, as the audio page reports it. */
juce::String audioDialogLine (juce::AudioDeviceManager& manager);

/** "AUDIO_IDLE …" for blocks whose input was withheld since the last report. */
juce::String audioIdleLine (bool inputAuthorised, int setupInputs, int activeInputs, uint64_t blockedCallbacks,
                            int widestBlockedInputs);

} // namespace belvarion::audiohost

/*
 * Builds one-line status reports as key=value text and filters repeats before they reach the log.
 * The two builders only return text; ChangeOnlyLogLine::write is what logs.
 */
#include "audio/host/StatusLogLines.h"

#include <cmath>

namespace belvarion::audiohost
{

// Compares with the last written line only, so A, A, B, A is logged as A, B, A.
bool ChangeOnlyLogLine::write (const juce::String& line)
{
    if (line == last)
        return false;

    last = line;
    juce::Logger::writeToLog (line);
    return true;
}

juce::String audioDialogLine (juce::AudioDeviceManager& manager)
{
    const auto setup = manager.getAudioDeviceSetup();
    auto* type = manager.getCurrentDeviceTypeObject();
    auto* device = manager.getCurrentAudioDevice();
    auto quoted = [] (const juce::String& t) { return "\"" + t + "\""; };

    // The names and counts come from the stored setup, not from the open device, so they can be
    // filled in while the line ends in open=NO. The rate is rounded to a whole number, and a
    // missing device type gives empty quotes.
    auto line = "AUDIO_DIALOG type=" + quoted (type != nullptr ? type->getTypeName() : juce::String())
                + " output=" + quoted (setup.outputDeviceName) + " input=" + quoted (setup.inputDeviceName)
                + " inChannels=" + juce::String (setup.inputChannels.countNumberOfSetBits())
                + " buffer=" + juce::String (setup.bufferSize) + " rate=" + juce::String ((juce::int64) std::llround (setup.sampleRate));

    if (device != nullptr)
        line << " open=yes " << quoted (device->getName());
    else
        line << " open=NO";

    return line;
}

juce::String audioIdleLine (bool inputAuthorised, int setupInputs, int activeInputs, uint64_t blockedCallbacks,
                            int widestBlockedInputs)
{
    // The level fields are fixed text for silence; only the fields from input_authorised on vary
    // with the arguments.
    return "AUDIO_IDLE peak=0.000000000 peak_dbfs=-200.00 rms=0.000000000 rms_dbfs=-200.00 samples=0 non_finite=0"
           " input_authorised=" + juce::String (inputAuthorised ? 1 : 0) + " setup_inputs=" + juce::String (setupInputs)
           + " active_inputs=" + juce::String (activeInputs) + " blocked_input_callbacks=" + juce::String ((juce::uint64) blockedCallbacks)
           + " max_blocked_input_channels=" + juce::String (widestBlockedInputs);
}

} // namespace belvarion::audiohost

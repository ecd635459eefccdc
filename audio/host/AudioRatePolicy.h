#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The sample-rate floor of the program: its sample libraries and engines are made for 44,100 Hz and above, so a
    driver that opens lower is raised to the lowest rate it offers at or above the floor. Message thread. */
namespace BelvarionAudioRatePolicy
{

/** A rate counts as low when it is above 0 and below 44,099.5 Hz (drivers that report 44,099.99… are fine). */
constexpr double floorRate = 44099.5;
bool isLowRate (double rate) noexcept;

struct RateRaiseResult
{
    enum Status : int32_t { Unchanged = 0, Raised = 1, Refused = 2, NoSupportedRate = 3 };

    int32_t status = Unchanged;
    double rateBefore = 0.0;
    double targetRate = 0.0;   // -1 when no offered rate reaches the floor; 0 when nothing was to be done
    double rateAfter = 0.0;
    juce::String error;
};

/** Raises an open device that runs below the floor to the lowest offered rate at or above it; the new setup is the
    user's chosen one only with `treatAsChosenDevice`. */
RateRaiseResult raiseIfLow (juce::AudioDeviceManager& manager, bool treatAsChosenDevice);

/** A double as a default-formatted stream writes it (six significant digits: 48000, 44100, 44.1). */
juce::String streamText (double value);

} // namespace BelvarionAudioRatePolicy

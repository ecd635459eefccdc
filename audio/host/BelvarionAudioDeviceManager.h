#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

namespace belvarion::audiohost
{

/** The program's device manager: the framework's own, with one seam. When a device-type factory is installed
    (tests install an in-process fake device type before they build a main component), the manager offers exactly
    the types it makes instead of the platform's ALSA and JACK types. Message thread. */
class BelvarionAudioDeviceManager : public juce::AudioDeviceManager
{
public:
    using DeviceTypeFactory = std::function<void (juce::OwnedArray<juce::AudioIODeviceType>&)>;

    /** Message thread, before a manager creates its types; an empty factory restores the platform's types. */
    static void setDeviceTypeFactory (DeviceTypeFactory factory);

    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};

} // namespace belvarion::audiohost

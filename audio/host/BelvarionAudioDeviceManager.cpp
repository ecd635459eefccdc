#include "audio/host/BelvarionAudioDeviceManager.h"

#include <jack/jack.h>

namespace belvarion::audiohost
{

namespace
{
    void dropJackLibraryMessage (const char*) {}

    BelvarionAudioDeviceManager::DeviceTypeFactory& installedFactory()
    {
        static BelvarionAudioDeviceManager::DeviceTypeFactory factory;
        return factory;
    }
}

void BelvarionAudioDeviceManager::setDeviceTypeFactory (DeviceTypeFactory factory)
{
    installedFactory() = std::move (factory);
}

void BelvarionAudioDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    if (auto& factory = installedFactory())
    {
        factory (types);
        return;
    }

    // The JACK library prints its own lines ("Cannot connect to server socket", "jack server is not running…") each
    // time the JACK type looks for a server, which without one is every start: a player's terminal needs none of
    // them, and the JACK type reports a device that fails to open itself.
    static const bool jackQuiet = []
    {
        jack_set_error_function (dropJackLibraryMessage);
        jack_set_info_function (dropJackLibraryMessage);
        return true;
    }();
    juce::ignoreUnused (jackQuiet);

    juce::AudioDeviceManager::createAudioDeviceTypes (types);
}

} // namespace belvarion::audiohost

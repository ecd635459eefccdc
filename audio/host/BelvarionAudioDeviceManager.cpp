#include "audio/host/BelvarionAudioDeviceManager.h"

namespace belvarion::audiohost
{

namespace
{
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
        factory (types);
    else
        juce::AudioDeviceManager::createAudioDeviceTypes (types);
}

} // namespace belvarion::audiohost

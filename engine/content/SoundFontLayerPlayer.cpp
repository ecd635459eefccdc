/*
 * Loads a SoundFont file into a layer's player, and makes a player for another sample rate by
 * reading the same file again.
 */
#include "engine/content/SoundFontLayerPlayer.h"

namespace belvarion::engine
{

std::unique_ptr<SoundFontLayerPlayer> SoundFontLayerPlayer::load (const juce::File& file, double sampleRate, int voices)
{
    auto instance = solmeasf2::SoundFontInstance::load (file, sampleRate, voices);
    return instance != nullptr ? std::make_unique<SoundFontLayerPlayer> (std::move (instance)) : nullptr;
}

SoundFontLayerPlayer::SoundFontLayerPlayer (std::unique_ptr<solmeasf2::SoundFontInstance> instance) noexcept
    : player (std::move (instance))
{
}

std::unique_ptr<SoundFontLayerSource> SoundFontLayerPlayer::createForSampleRate (double sampleRate, int maximumVoices) const
{
    auto fresh = load (juce::File (player->getPath()), sampleRate, maximumVoices);

    // A fresh player does not know the old one's preset, so it is carried over; held notes and the
    // pedal are not.
    if (fresh != nullptr)
        fresh->selectPreset (player->getCurrentPreset());

    return fresh;
}

} // namespace belvarion::engine

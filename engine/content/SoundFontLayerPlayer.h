#pragma once

#include "engine/realtime/LayerSources.h"
#include "soundfont/SoundFontEngine.h"

namespace belvarion::engine
{

/** A layer's SoundFont player as the engine's block sees it: the SoundFont kit's player behind the engine's
    SoundFont source interface. Built on the library pool (heard there once before any layer takes it); afterwards
    only the audio thread drives it, except for the preset list, which is fixed once loaded. */
class SoundFontLayerPlayer final : public SoundFontLayerSource
{
public:
    /** Any thread but the audio thread (it reads the whole file). A player for the file at `sampleRate` with
        `voices` voices, or null (see `solmeasf2::SoundFontInstance::load`). */
    static std::unique_ptr<SoundFontLayerPlayer> load (const juce::File& file, double sampleRate, int voices);

    explicit SoundFontLayerPlayer (std::unique_ptr<solmeasf2::SoundFontInstance> instance) noexcept;

    void selectPreset (int preset) noexcept override { player->selectPreset (preset); }
    void noteOn (int note, float velocity) noexcept override { player->noteOn (note, velocity); }
    void noteOff (int note) noexcept override { player->noteOff (note); }
    void setSustain (bool down) noexcept override { player->setSustain (down); }
    void pitchWheel (int value) noexcept override { player->pitchWheel (value); }
    void allSoundOff() noexcept override { player->allSoundOff(); }
    void allNotesOff() noexcept override { player->allNotesOff(); }
    void renderAdd (float* left, float* right, int n) noexcept override { player->renderAdd (left, right, n); }
    bool isQuiet() const noexcept override { return player->isQuiet(); }
    double getSampleRate() const noexcept override { return player->getSampleRate(); }

    /** Message thread, while the engine does not process: the same file at another rate, its preset selected. */
    std::unique_ptr<SoundFontLayerSource> createForSampleRate (double sampleRate, int maximumVoices) const override;

    /** Any thread once loaded. */
    const solmeasf2::SoundFontInstance& instance() const noexcept { return *player; }

private:
    std::unique_ptr<solmeasf2::SoundFontInstance> player;
};

} // namespace belvarion::engine

/*
 * Plays one preset of a SoundFont through a kit synthesizer, turning plain note, pedal and wheel
 * values into calls on one fixed channel. Loading builds the synthesizer, the preset list and the
 * render buffer together, and a player is handed out only when all of it succeeded, so the playing
 * methods use the synthesizer without testing for null. Rendering mixes into the caller's buffers
 * in pieces that fit the render buffer.
 */
#include "soundfont/SoundFontEngine.h"

namespace solmeasf2
{

namespace
{
    constexpr int channel = 0;
}

bool isWithinSizeLimit (const juce::File& file)
{
    return file.existsAsFile() && file.getSize() <= maximumSoundFontBytes;
}

void TsfDeleter::operator() (KitSynth* s) const noexcept
{
    delete s;
}

std::unique_ptr<SoundFontInstance> SoundFontInstance::load (const juce::File& file, double rate, int voiceCount)
{
    // Written as a negation so that a NaN rate is refused too.
    if (! (rate > 0.0) || ! file.existsAsFile())
        return nullptr;

    auto kit = KitSynth::open (file, rate, juce::jlimit (16, 256, voiceCount));

    if (kit == nullptr || kit->presetCount() == 0)
        return nullptr;

    // The constructor is private, which `std::make_unique` could not reach.
    std::unique_ptr<SoundFontInstance> player (new SoundFontInstance());
    player->synth.reset (kit.release());
    player->path = file.getFullPathName();
    player->sampleRate = rate;
    player->renderBuffer.calloc ((size_t) renderChunkFrames * 2);

    for (int i = 0; i < player->synth->presetCount(); ++i)
    {
        const auto name = player->synth->presetName (i);
        // An unnamed preset is numbered from 1, so index 2 becomes "Preset 3". The list keeps the
        // kit's order, which lets one index serve both.
        player->presets.add ({ name.isNotEmpty() ? name : "Preset " + juce::String (i + 1), player->synth->presetBank (i),
                               player->synth->presetProgram (i) });
    }

    player->synth->channelSetPresetIndex (channel, 0);
    player->currentPreset = 0;
    return player;
}

SoundFontInstance::~SoundFontInstance()
{
    renderBuffer.free();
    presets.clear();
    synth.reset();
}

void SoundFontInstance::selectPreset (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, presets.size()) || index == currentPreset)
        return;

    // The old preset's notes are released before the switch, pedal-held ones included.
    synth->channelNoteOffAll (channel);
    synth->channelSetPresetIndex (channel, index);
    currentPreset = index;
}

void SoundFontInstance::noteOn (int note, float velocity) noexcept
{
    if (! juce::isPositiveAndBelow (note, 128) || currentPreset < 0)
        return;

    const auto v = juce::jlimit (0.0f, 1.0f, velocity);

    if (v <= 0.0f)
    {
        // Leaves before the raise to 1 below, which would otherwise turn a velocity of 0 into a
        // sounding note.
        synth->channelNoteOff (channel, note);
        return;
    }

    // The smallest velocity above 0 still plays a note.
    synth->channelNoteOn (channel, note, juce::jmax (1, (int) std::lround (v * 127.0f)));
}

void SoundFontInstance::noteOff (int note) noexcept
{
    if (juce::isPositiveAndBelow (note, 128))
        synth->channelNoteOff (channel, note);
}

void SoundFontInstance::setSustain (bool on) noexcept
{
    synth->channelSetSustain (channel, on);
}

void SoundFontInstance::pitchWheel (int value) noexcept
{
    synth->channelSetPitchWheel (channel, juce::jlimit (0, 16383, value));
}

void SoundFontInstance::allSoundOff() noexcept
{
    synth->channelSoundsOffAll (channel);
    synth->channelSetSustain (channel, false);
}

void SoundFontInstance::allNotesOff() noexcept
{
    synth->channelNoteOffAll (channel);
}

void SoundFontInstance::renderAdd (float* left, float* right, int frames) noexcept
{
    while (frames > 0)
    {
        const auto chunk = juce::jmin (frames, renderChunkFrames);
        synth->renderFloat (renderBuffer.get(), chunk);

        juce::FloatVectorOperations::add (left, renderBuffer.get(), chunk);
        // The right block follows the left one directly, at `chunk` and not at 4096: for 5000
        // frames the second pass renders 904, and its right block starts at 904.
        juce::FloatVectorOperations::add (right, renderBuffer.get() + chunk, chunk);

        left += chunk;
        right += chunk;
        frames -= chunk;
    }
}

bool SoundFontInstance::isQuiet() const noexcept
{
    return synth->activeVoiceCount() == 0;
}

int SoundFontInstance::getMaximumVoices() const noexcept
{
    return synth->maximumVoices();
}

} // namespace solmeasf2

/*
 * Follows held keys and the sustain pedal from each block's MIDI. render sorts the messages into
 * keyDown, keyUp and controller changes. A count per note and channel feeds a channel mask per
 * note, and the atomic heldSet bit follows that mask.
 */
#include "engine/realtime/HeldKeyStage.h"

namespace belvarion::engine
{

void HeldKeyStage::stopAllVoices() noexcept
{
    sustainPedalDown = false;

    for (auto& note : counts)
        note.fill (0);

    channelMask.fill (0);

    for (auto& word : heldSet)
        word.store (0);
}

uint32_t HeldKeyStage::heldNoteWord (int word) const noexcept
{
    return word >= 0 && word < 4 ? heldSet[(size_t) word].load (std::memory_order_relaxed) : 0u;
}

void HeldKeyStage::keyDown (int channel, int note) noexcept
{
    auto& count = counts[(size_t) note][(size_t) channel - 1];

    // Stops at 255 instead of wrapping to 0, which would read as not held.
    if (count < 255)
        ++count;

    // Channel 3, note 60 sets mask bit 2, then bit 28 of word 1.
    channelMask[(size_t) note] = (uint16_t) (channelMask[(size_t) note] | (1u << (channel - 1)));
    heldSet[(size_t) note / 32].fetch_or (1u << (note % 32));
}

void HeldKeyStage::keyUp (int channel, int note) noexcept
{
    auto& count = counts[(size_t) note][(size_t) channel - 1];
    // A note-off without a counted note-on also passes as the last one; clearing an already clear
    // bit changes nothing.
    bool last = count == 0;

    if (count > 0)
        last = --count == 0;

    auto& mask = channelMask[(size_t) note];

    if (last)
        mask = (uint16_t) (mask & ~(1u << (channel - 1)));

    // Another channel may still hold the note, so its bit drops only with the last channel.
    if (mask == 0)
        heldSet[(size_t) note / 32].fetch_and (~(1u << (note % 32)));
}

void HeldKeyStage::render (const SampleVoiceBlock& block) noexcept
{
    if (block.midi == nullptr)
        return;

    for (const auto meta : *block.midi)
    {
        const auto* d = meta.data;

        if (meta.numBytes < 3 || d[0] < 0x80 || d[0] >= 0xF0)
            continue;

        const int type = d[0] & 0xF0;
        const int channel = (d[0] & 0x0F) + 1;

        if (type == 0x90 && d[2] > 0 && d[1] <= 127)
        {
            keyDown (channel, d[1]);
        }
        else if ((type == 0x80 || type == 0x90) && d[1] <= 127)
        {
            keyUp (channel, d[1]);
        }
        else if (type == 0xB0)
        {
            // Controller 121 lifts the pedal but keeps the keys; 120 and 123 clear the keys of all
            // channels, whichever channel sent them.
            if (d[1] == 64)
                sustainPedalDown = d[2] >= 64;
            else if (d[1] == 121)
                sustainPedalDown = false;
            else if (d[1] == 120 || d[1] == 123)
                stopAllVoices();
        }
    }
}

} // namespace belvarion::engine

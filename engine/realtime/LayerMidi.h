#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

namespace belvarion::engine
{

/** One event of a block meant for a single layer: what a layer back from a hold is given so that it catches up
    with the keys and the pedal as they stand, which every other layer already follows. */
struct LayerEvent
{
    uint8_t bytes[3] {};
    int8_t layer = -1;
};

/** The MIDI one layer reads in a block: the events meant for it alone (all at position 0, in their order), then
    the block's own MIDI. Iterated as a juce::MidiBuffer is; nothing is copied. Audio thread only. */
class LayerMidi
{
public:
    LayerMidi (const LayerEvent* ownEvents, int ownCount, int layerIndex, const juce::MidiBuffer& blockMidi) noexcept
        : events (ownEvents), count (ownCount), layer (layerIndex), block (blockMidi)
    {
    }

    class Iterator
    {
    public:
        Iterator (const LayerMidi& m, int ownIndex, juce::MidiBufferIterator blockPosition) noexcept
            : midi (&m), own (ownIndex), inBlock (blockPosition)
        {
            skipOthers();
        }

        juce::MidiMessageMetadata operator*() const noexcept
        {
            if (own < midi->count)
                return { midi->events[own].bytes, 3, 0 };

            return *inBlock;
        }

        Iterator& operator++() noexcept
        {
            if (own < midi->count)
            {
                ++own;
                skipOthers();
            }
            else
            {
                ++inBlock;
            }

            return *this;
        }

        bool operator!= (const Iterator& other) const noexcept { return own != other.own || inBlock != other.inBlock; }

    private:
        void skipOthers() noexcept
        {
            while (own < midi->count && midi->events[own].layer != midi->layer)
                ++own;
        }

        const LayerMidi* midi;
        int own;
        juce::MidiBufferIterator inBlock;
    };

    Iterator begin() const noexcept { return { *this, 0, block.cbegin() }; }
    Iterator end() const noexcept { return { *this, count, block.cend() }; }

private:
    const LayerEvent* events;
    int count;
    int layer;
    const juce::MidiBuffer& block;
};

} // namespace belvarion::engine

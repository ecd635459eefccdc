#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <cstring>

/** Three devices that keep a live performance free of stuck notes and stuck bends. All of them use fixed storage
    only, allocate nothing and take no lock; they run on the audio thread inside the layer engine. */
namespace BelvarionPerformanceMidiSafety
{

/** Appends, at `samplePosition`, for channel 1, then 2, … 16: controller 64 value 0, controller 121 value 0, pitch
    wheel 8192, all notes off and all sound off (80 messages). What the buffer already holds is left as it is.
    Any thread; allocation-free when the buffer has the capacity. */
void appendFullPanic (juce::MidiBuffer& buffer, int samplePosition);

/** For each layer, channel and key, how far each waiting note-on was shifted, so that its note-off reaches the note
    that actually sounds even when the transposition changed while the key was down.

    A layer's entries are touched only by the thread that renders that layer in the current block (or by the
    message thread while processing is suspended), so the ledger needs no lock. */
template <size_t NumLayers>
class NoteTransposeLedger
{
public:
    static constexpr int ringSize = 8;

    struct Entry
    {
        int8_t offsets[ringSize];
        uint64_t readIndex;
        uint64_t pending;
    };

    NoteTransposeLedger() noexcept = default;

    /** Records a note-on about to be delivered as `playedNote` (0..127, clamped by the caller). False means refused:
        an argument out of range, or eight note-ons of this key already waiting for their note-offs. */
    bool recordNoteOn (int layer, int channel, int note, int playedNote) noexcept
    {
        if (! inRange (layer, channel, note))
            return false;

        auto& e = entries[(size_t) layer][(size_t) channel - 1][(size_t) note];

        if (e.pending >= (uint64_t) ringSize)
            return false;

        const int offset = juce::jlimit (-127, 127, playedNote - note);
        e.offsets[(e.readIndex + e.pending) % (uint64_t) ringSize] = (int8_t) offset;
        ++e.pending;
        layerUsed[(size_t) layer] = true;
        return true;
    }

    /** The note a note-off for (channel, note) goes to on `layer`. A note-off on another channel than its note-on
        takes the offset of the lowest channel of the same layer and key that has one waiting. */
    int translatedNoteOff (int layer, int channel, int note) noexcept
    {
        if (! inRange (layer, channel, note))
            return juce::jlimit (0, 127, note);

        auto* e = &entries[(size_t) layer][(size_t) channel - 1][(size_t) note];

        if (e->pending == 0)
        {
            e = nullptr;

            for (int c = 0; c < 16 && e == nullptr; ++c)
            {
                auto& candidate = entries[(size_t) layer][(size_t) c][(size_t) note];

                if (candidate.pending > 0)
                    e = &candidate;
            }

            if (e == nullptr)
                return note;
        }

        const int offset = e->offsets[e->readIndex];
        e->readIndex = (e->readIndex + 1) % (uint64_t) ringSize;

        if (--e->pending == 0)
            e->readIndex = 0;

        return juce::jlimit (0, 127, note + offset);
    }

    /** Forgets one layer; cheap when nothing was recorded for it since it was last wiped. */
    void forgetLayer (int layer) noexcept
    {
        if (layer < 0 || layer >= (int) NumLayers || ! layerUsed[(size_t) layer])
            return;

        std::memset (&entries[(size_t) layer], 0, sizeof (entries[0]));
        layerUsed[(size_t) layer] = false;
    }

    /** Forgets everything (only the layers that hold records are wiped). */
    void forgetAll() noexcept
    {
        for (int l = 0; l < (int) NumLayers; ++l)
            forgetLayer (l);
    }

    /** Read-outs. Same thread rules as the writers. */
    int pendingCount (int layer, int channel, int note) const noexcept
    {
        return inRange (layer, channel, note) ? (int) entries[(size_t) layer][(size_t) channel - 1][(size_t) note].pending
                                              : 0;
    }

    bool isLayerUsed (int layer) const noexcept
    {
        return layer >= 0 && layer < (int) NumLayers && layerUsed[(size_t) layer];
    }

private:
    static bool inRange (int layer, int channel, int note) noexcept
    {
        return layer >= 0 && layer < (int) NumLayers && channel >= 1 && channel <= 16 && note >= 0 && note <= 127;
    }

    Entry entries[NumLayers][16][128] {};
    bool layerUsed[NumLayers] {};
};

/** Rewrites each block's MIDI before it is routed to the layers: re-centres a pitch wheel left bent after every
    note of its channel was released, centres all wheels after a controller reset, and merges bursts of all sound
    off and all notes off at one position into one clean reset. Audio thread only. */
class PitchBendGuard
{
public:
    struct Channel
    {
        std::array<uint8_t, 128> noteDepth {};
        int32_t heldNotes = 0;
        int32_t bend = 8192;
        bool sustained = false;
        bool recentrePending = false;
    };

    PitchBendGuard() noexcept { reset (false); }

    /** Clears `output`, then writes the guarded copy of `input` into it. `holdAll` is the latched global sustain;
        `pedalState` the engine's sustain pedal as 0 or 1 (negative: leave the guard's own pedal state). */
    void process (const juce::MidiBuffer& input, juce::MidiBuffer& output, bool holdAll, int pedalState) noexcept;

    /** Every channel back to rest; `centreOnNextBlock` arms the 16 wheel centres for the next block. */
    void reset (bool centreOnNextBlock) noexcept;

    const Channel& channel (int midiChannel) const noexcept { return channels[(size_t) juce::jlimit (1, 16, midiChannel) - 1]; }
    bool isPedalDown() const noexcept { return pedalDown; }
    bool isCentreArmed() const noexcept { return centreOnNextBlock; }

private:
    struct ReleaseMark
    {
        bool set = false;
        int position = -1;
    };

    void arm (int channelIndex, int position) noexcept;
    void flushResetGroup (juce::MidiBuffer& output, bool holdAll) noexcept;
    /** The sixteen wheel centres at `position`, unless this call wrote them there already and no wheel has left the
        centre since: a full panic resets the controllers of every channel at one position, and each reset would
        centre every wheel again, hundreds of messages that every layer then walks through. */
    void centreAllWheels (juce::MidiBuffer& output, int position) noexcept;

    std::array<Channel, 16> channels;
    bool pedalDown = false;
    bool centreOnNextBlock = false;

    // Working state of one process call.
    std::array<ReleaseMark, 16> marks;
    uint16_t soundOffMask = 0, notesOffMask = 0;
    bool groupOpen = false;
    int groupPosition = 0;
    int centredAt = -1;   // where every wheel was last centred, while none has moved since
};

} // namespace BelvarionPerformanceMidiSafety

// The pad synthesizer's MIDI: the fixed event queue of a block and what each event does to the voices.

#include "pads/PadSynthEngine.h"
#include "pads/PadVoicePick.h"

#include <algorithm>

namespace belvarion::pads
{

// The buffer is already in time order, so once the queue is full it is the latest events of the
// block that are deferred or dropped.
void PadSynthEngine::queueMidi (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    eventCount = 0;
    // An empty block gives 0, which keeps the limits of the clamp below in order.
    const auto lastPosition = std::max (0, numSamples - 1);

    for (const auto meta : midi)
    {
        if (meta.numBytes < 1)
            continue;

        RawMidiEvent e;
        e.position = juce::jlimit (0, lastPosition, meta.samplePosition);
        e.status = meta.data[0];
        e.data1 = meta.numBytes > 1 ? meta.data[1] : 0;
        e.data2 = meta.numBytes > 2 ? meta.data[2] : 0;

        if (eventCount < eventQueueSize)
        {
            events[(size_t) eventCount++] = e;
            continue;
        }

        const auto type = e.status & 0xf0;
        // A note-on with velocity 0 is a note-off in MIDI. handleMidiEvent makes the same test; if
        // the two differed, a key release could be dropped here and leave its note sounding.
        const bool isNoteOff = type == 0x80 || (type == 0x90 && e.data2 == 0);

        if (isNoteOff && e.data1 < 128)
        {
            // The channel counts from 0 here, and dispatchDeferredNoteOffs puts the same number
            // back into the status byte.
            auto& count = overflowNoteOffs[e.status & 0x0f][e.data1];

            // The counter is one byte, so it stops at 255; wrapping to 0 would lose every release
            // counted so far.
            if (count < 255)
                ++count;

            hasOverflowNoteOffs = true;
            deferredNoteOffs.fetch_add (1, std::memory_order_relaxed);
        }
        else
        {
            droppedEvents.fetch_add (1, std::memory_order_relaxed);
        }
    }
}

// Turns each count back into that many note-offs, so a key struck twice and released twice in the
// overflow releases both voices. The table is zero again afterwards, even when hold or toggle
// makes noteOff ignore the events.
void PadSynthEngine::dispatchDeferredNoteOffs (const PadSynthBlockSettings& settings) noexcept
{
    hasOverflowNoteOffs = false;

    for (int ch = 0; ch < 16; ++ch)
    {
        for (int note = 0; note < 128; ++note)
        {
            for (auto& count = overflowNoteOffs[ch][note]; count > 0; --count)
            {
                RawMidiEvent e;
                e.status = (uint8_t) (0x80 | ch);
                e.data1 = (uint8_t) note;
                handleMidiEvent (e, settings);
            }
        }
    }
}

// Also puts up all sixteen pedals, through allNotesOff. Events already queued stay in the queue.
void PadSynthEngine::panic() noexcept
{
    for (int ch = 1; ch <= 16; ++ch)
        allNotesOff (ch, true);
}

//==============================================================================
void PadSynthEngine::handleMidiEvent (const RawMidiEvent& e, const PadSynthBlockSettings& s) noexcept
{
    // Data bytes and system messages carry no channel, so they stop here.
    if (e.status < 0x80 || e.status >= 0xf0)
        return;

    // Status 0x93 splits into type 0x90 and channel 4. Voices store channels 1 to 16, while pedal
    // and bend are indexed from 0.
    const auto type = e.status & 0xf0;
    const auto channel = (e.status & 0x0f) + 1;

    if (s.midiChannel != 0 && s.midiChannel != channel)
        return;

    // Comes before the engineOn test, so that keys still held when the engine is switched off can
    // release their voices.
    if (type == 0x80 || (type == 0x90 && e.data2 == 0))
    {
        noteOff (e.data1, channel, s.hold || s.toggle);
        return;
    }

    if (type == 0x90)
    {
        if (! s.engineOn)
            return;

        noteOn (e.data1, channel, shapeVelocity (e.data2, s.velocityCurve, s.fixedVelocity), s.toggle);
        // A voice started inside a block cannot wait for the next block start to get its
        // increments.
        prepareActiveVoiceIncrements (s, channel);
        return;
    }

    if (type == 0xb0)
    {
        if (e.data1 == 64)
        {
            const bool down = e.data2 >= 64;
            pedal[(size_t) channel - 1] = down;

            if (! down)
            {
                for (auto& v : voices)
                {
                    // A key that is still down keeps its note when the pedal comes up.
                    if (v.active && v.channel == channel && v.sustained && ! v.keyDown)
                    {
                        v.sustained = false;
                        releaseVoiceEnvelopes (v);
                    }
                }
            }
        }
        else if (e.data1 == 123)
        {
            allNotesOff (channel, false);
        }
        else if (e.data1 == 120)
        {
            allNotesOff (channel, true);
        }

        return;
    }

    if (type == 0xe0)
    {
        // Scales the 14-bit wheel value to -2..2: 0 gives -2, 16383 gives 2, and the centre 8192
        // gives 32768 / 16383 - 2, about 0.0001.
        bend[(size_t) channel - 1] = (float) (e.data2 * 512 + e.data1 * 4) / 16383.0f - 2.0f;
        prepareActiveVoiceIncrements (s, channel);
    }
}

void PadSynthEngine::noteOn (int note, int channel, float velocity, bool toggle) noexcept
{
    // In toggle mode a second press ends the note: the matching voice is released and no new one
    // starts. Key releases do nothing in this mode.
    if (toggle)
    {
        for (auto& v : voices)
        {
            if (v.active && v.note == note && v.channel == channel)
            {
                v.keyDown = false;
                v.sustained = false;
                releaseVoiceEnvelopes (v);
                return;
            }
        }
    }

    Voice* chosen = &freeVoiceOrLowest (voices, [] (const Voice& v) { return v.order; });

    // A voice taken while still sounding hands its last output to the new note as carry. It is
    // read before resetVoice and written back after it, so the reset cannot discard it.
    float carryLeft = 0.0f, carryRight = 0.0f;

    if (chosen->active)
    {
        carryLeft = chosen->lastOut[0];
        carryRight = chosen->lastOut[1];
    }

    resetVoice (*chosen);
    auto& v = *chosen;
    v.carry[0] = carryLeft;
    v.carry[1] = carryRight;
    v.active = true;
    v.keyDown = true;
    v.sustained = false;
    v.note = note;
    v.channel = channel;
    v.velocity = velocity;

    const auto previous = noteCounter;
    noteCounter += 1;
    v.order = noteCounter;
    // The counter makes the same key on the same channel start from a different seed at the next
    // press.
    v.random = (uint32_t) (previous + (uint32_t) note * 65537u + (uint32_t) channel * 97u + 1u) ^ 0x9e3779b9u;

    for (auto& st : v.layers)
    {
        st.ampStage = attackStage;
        st.modStage = attackStage;
        st.ampLevel = 0.0f;
        st.modLevel = 0.0f;
    }
}

void PadSynthEngine::noteOff (int note, int channel, bool holdOrToggle) noexcept
{
    if (holdOrToggle)
        return;

    // When one key has several voices, each note-off ends the earliest one still held, so releases
    // pair with presses in order.
    Voice* oldest = nullptr;

    for (auto& v : voices)
        if (v.active && v.note == note && v.channel == channel && v.keyDown)
            if (oldest == nullptr || v.order < oldest->order)
                oldest = &v;

    if (oldest == nullptr)
        return;

    oldest->keyDown = false;

    if (pedal[(size_t) juce::jlimit (1, 16, channel) - 1])
        oldest->sustained = true;
    else
        releaseVoiceEnvelopes (*oldest);
}

void PadSynthEngine::allNotesOff (int channel, bool immediate) noexcept
{
    // Later note-offs on this channel release at once until a new pedal-down arrives.
    pedal[(size_t) juce::jlimit (1, 16, channel) - 1] = false;

    for (auto& v : voices)
    {
        if (! v.active || v.channel != channel)
            continue;

        if (immediate)
        {
            resetVoice (v);
        }
        else
        {
            v.keyDown = false;
            v.sustained = false;
            releaseVoiceEnvelopes (v);
        }
    }
}

} // namespace belvarion::pads

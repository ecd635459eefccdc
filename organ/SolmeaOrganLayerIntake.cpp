// The organ layer's MIDI intake: channels 1, 2 and 3 become the upper, lower and pedal manuals; events wait in a
// fixed queue ordered by sample position, are handed to the active family before the sub-block they fall in, and
// MIDI volume and expression become sample-stamped gain events. The transistor and pipe families have no sustain
// input of their own, so the intake holds their sustain pedal itself. Audio thread only; never allocates.

#include "organ/SolmeaOrganLayerProcessor.h"

#include <algorithm>
#include <cstring>

namespace solmeaorgan
{

namespace
{
    using Type = SolmeaOrganLayerProcessor::AdapterEventType;

    // Used as the tie-break at equal sample positions: the two "all off" messages sort behind the
    // rest, so they also end a note that starts on the same sample.
    int eventPriority (Type type) noexcept
    {
        return (type == Type::allNotesOff || type == Type::allSoundOff) ? 1 : 0;
    }

    PipeOrganManual pipeManual (Manual m) noexcept
    {
        return m == Manual::lower ? 1 : (m == Manual::pedal ? 2 : 0);
    }

    // On a channel outside 1 to 3 the returned upper manual is a mere filler; callers must test
    // the flag before using it.
    Manual manualForChannel (int channel, bool& valid) noexcept
    {
        valid = channel >= 1 && channel <= 3;
        return valid ? static_cast<Manual> (channel - 1) : Manual::upper;
    }
}

// Forgets waiting events and the sustain bookkeeping. When engines are in use it has to go
// together with resetEngines: a note still sounding after its held flag is gone would no longer be
// ended by lifting the pedal. MIDI volume and expression are kept.
void SolmeaOrganLayerProcessor::clearIntake() noexcept
{
    for (auto& s : externalSustain)
    {
        std::memset (s.keyDown, 0, sizeof s.keyDown);
        std::memset (s.heldBySustain, 0, sizeof s.heldBySustain);
        s.pedalDown = false;
    }

    eventCount = 0;
    gainCount = 0;
}

// Runs once per processBlock, before the first sub-block, so the offsets are positions in the
// whole buffer. carryAdapterEvents rebases them as the sub-blocks go by.
void SolmeaOrganLayerProcessor::collectMidi (const juce::MidiBuffer& midi) noexcept
{
    for (const auto metadata : midi)
    {
        // Counts everything that arrives, including messages that are skipped further down.
        ++midiEvents;

        if (metadata.numBytes <= 0 || metadata.data == nullptr)
            continue;

        const auto status = metadata.data[0];

        // Passes channel messages alone: a first byte below 0x80 is not a status byte, and 0xF0
        // upwards are system messages with no channel.
        if (status < 0x80 || status > 0xEF)
            continue;

        // The high half is the message kind and the low half the channel counted from 0: 0x91
        // gives kind 0x90 on channel 2, hence the lower manual.
        const auto kind = status & 0xF0;
        bool validChannel = false;
        const auto manual = manualForChannel ((status & 0x0F) + 1, validChannel);

        if (! validChannel)
        {
            // Counts just the kinds of message that the intake handles on its own channels; a
            // program change on channel 5 is skipped without being counted.
            if (kind == 0x80 || kind == 0x90 || kind == 0xB0 || kind == 0xE0)
                ++ignoredChannelEvents;

            continue;
        }

        AdapterEvent e;
        e.manual = manual;
        // The mask keeps both values within 0 to 127, as the 128-entry note tables require. A
        // missing byte reads as 0, so a note-on without velocity becomes a note-off below.
        e.data1 = metadata.numBytes >= 2 ? static_cast<std::uint8_t> (metadata.data[1] & 0x7F) : 0;
        e.data2 = metadata.numBytes >= 3 ? static_cast<std::uint8_t> (metadata.data[2] & 0x7F) : 0;
        e.sampleOffset = static_cast<std::uint32_t> (std::max (0, metadata.samplePosition));

        switch (kind)
        {
            // MIDI lets a note-on with velocity 0 stand for a note-off.
            case 0x90: e.type = e.data2 == 0 ? AdapterEventType::noteOff : AdapterEventType::noteOn; break;
            case 0x80: e.type = AdapterEventType::noteOff; break;
            case 0xE0: e.type = AdapterEventType::pitchBend; break;
            case 0xB0:
                switch (e.data1)
                {
                    case 7:   e.type = AdapterEventType::volume; break;
                    case 11:  e.type = AdapterEventType::expression; break;
                    case 64:  e.type = AdapterEventType::sustain; break;
                    case 120: e.type = AdapterEventType::allSoundOff; break;
                    case 121: e.type = AdapterEventType::resetControllers; break;
                    case 123: e.type = AdapterEventType::allNotesOff; break;
                    // Leaves both switches and moves to the next message, so other controllers
                    // take no room in the queue.
                    default:  continue;
                }
                break;
            default:
                continue;
        }

        queueAdapterEvent (e);
    }
}

// Inserts the event so that the queue stays sorted, which dispatchCurrentBlockEvents relies on
// when it stops at the first event beyond the sub-block. False means the event was dropped and
// counted, either as rejected or as an overflow.
bool SolmeaOrganLayerProcessor::queueAdapterEvent (const AdapterEvent& e) noexcept
{
    // Everything downstream indexes per-note and per-manual tables with these fields: refuse anything out of range
    // here rather than trusting every caller.
    if (static_cast<unsigned> (e.type) > 8u || ! validManual (e.manual) || e.data1 > 127 || e.data2 > 127)
    {
        ++rejectedEvents;
        return false;
    }

    // When the queue is full the new event is lost and those already waiting stay.
    if (eventCount >= static_cast<std::size_t> (eventCapacity))
    {
        ++queueOverflows;
        return false;
    }

    const auto priority = eventPriority (e.type);
    auto pos = eventCount;

    // Walks back from the end, shifting later events up. With all-notes-off at 64 and a note at
    // 100 waiting, a new note-on at 64 moves both and lands in front of the all-notes-off. Events
    // with equal position and priority keep their order of arrival, so a note-off followed by a
    // note-on of the same key is not reversed.
    while (pos > 0)
    {
        const auto& prev = eventQueue[pos - 1];

        if (prev.sampleOffset > e.sampleOffset || (prev.sampleOffset == e.sampleOffset && eventPriority (prev.type) > priority))
        {
            eventQueue[pos] = prev;
            --pos;
            continue;
        }

        break;
    }

    eventQueue[pos] = e;
    ++eventCount;
    return true;
}

// Called before each sub-block is rendered, with offsets counted from its start. The gain list is
// emptied first because it is refilled here and used up by applyControllerGain after rendering.
void SolmeaOrganLayerProcessor::dispatchCurrentBlockEvents (std::size_t length) noexcept
{
    gainCount = 0;
    std::size_t i = 0;

    while (i < eventCount && eventQueue[i].sampleOffset < length)
    {
        // An event refused by an engine is counted and not tried again.
        if (! dispatchEvent (eventQueue[i]))
            ++rejectedEvents;

        ++i;
    }

    carryAdapterEvents (i, length);
}

// Moves the undispatched events to the front and counts their offsets from the next sub-block:
// after 256 samples, an event at 300 becomes 44. An event beyond the end of the buffer stays
// queued for the next processBlock. Copying upwards is sound because the target index is at or
// below the source index.
void SolmeaOrganLayerProcessor::carryAdapterEvents (std::size_t first, std::size_t length) noexcept
{
    const auto remaining = eventCount - first;

    for (std::size_t k = 0; k < remaining; ++k)
    {
        auto e = eventQueue[first + k];
        e.sampleOffset = e.sampleOffset > length ? e.sampleOffset - static_cast<std::uint32_t> (length) : 0;
        eventQueue[k] = e;
    }

    eventCount = remaining;
}

// Scales 0..127 to 0..1, so 64 becomes about 0.504. Events are appended in dispatch order, which
// is sample order, and applyControllerGain depends on that.
bool SolmeaOrganLayerProcessor::appendGainEvent (const AdapterEvent& e) noexcept
{
    if (gainCount >= static_cast<std::size_t> (gainEventCapacity))
    {
        ++queueOverflows;
        return false;
    }

    gainQueue[gainCount++] = { e.type, static_cast<float> (e.data2) / 127.0f, e.sampleOffset };
    return true;
}

// Volume, expression and pitch bend are settled here for all families; reset controllers is split
// into simpler events, and the rest goes to the active family. True means handled, which includes
// events that are deliberately ignored.
bool SolmeaOrganLayerProcessor::dispatchEvent (const AdapterEvent& e) noexcept
{
    switch (e.type)
    {
        case AdapterEventType::volume:
        case AdapterEventType::expression:
        {
            // The atomic is stored after the gain event has found room, because processBlock takes
            // its starting target from it; storing a value whose event was dropped would make the
            // gain move in the next block instead.
            if (! appendGainEvent (e))
                return false;

            (e.type == AdapterEventType::volume ? midiVolume : midiExpression).store (static_cast<float> (e.data2) / 127.0f);
            return true;
        }

        case AdapterEventType::resetControllers:
        {
            AdapterEvent release = e;
            release.type = AdapterEventType::sustain;
            release.data2 = 0;
            // Lifting the pedal goes through dispatchEvent again so that each family releases its
            // held notes in its own way. Expression then returns to full, while MIDI volume is
            // left alone. The result speaks for the pedal part; a full gain list is counted by
            // appendGainEvent.
            const bool result = dispatchEvent (release);

            AdapterEvent fullExpression = e;
            fullExpression.type = AdapterEventType::expression;
            fullExpression.data2 = 127;

            if (appendGainEvent (fullExpression))
                midiExpression.store (1.0f);

            return result;
        }

        case AdapterEventType::pitchBend:
            ++unsupportedEvents;
            return true;

        default:
            break;
    }

    switch (activeFamily())
    {
        case SolmeaOrganFamily::tonewheel:     return dispatchTonewheelEvent (e);
        case SolmeaOrganFamily::transistor:    return dispatchTransistorEvent (e);
        case SolmeaOrganFamily::pipe:          return dispatchPipeEvent (e);
        case SolmeaOrganFamily::worshipHybrid: return dispatchHybridEvent (e);
    }

    return false;
}

bool SolmeaOrganLayerProcessor::dispatchTonewheelEvent (const AdapterEvent& e) noexcept
{
    switch (e.type)
    {
        case AdapterEventType::noteOn:      return tonewheel.queueNoteOn (e.manual, e.data1, e.data2, e.sampleOffset);
        case AdapterEventType::noteOff:     return tonewheel.queueNoteOff (e.manual, e.data1, e.sampleOffset);
        // Values from 64 up mean pedal down, 63 and below mean up. This engine and the hybrid keep
        // their own sustain state, so externalSustain is not used for them.
        case AdapterEventType::sustain:     return tonewheel.queueSustain (e.manual, e.data2 >= 64, e.sampleOffset);
        case AdapterEventType::allNotesOff:
        case AdapterEventType::allSoundOff: return tonewheel.queueAllNotesOff (e.manual, e.sampleOffset);
        default:                            return false;
    }
}

bool SolmeaOrganLayerProcessor::dispatchHybridEvent (const AdapterEvent& e) noexcept
{
    switch (e.type)
    {
        case AdapterEventType::noteOn:      return hybrid.queueNoteOn (e.manual, e.data1, e.data2, e.sampleOffset);
        case AdapterEventType::noteOff:     return hybrid.queueNoteOff (e.manual, e.data1, e.sampleOffset);
        case AdapterEventType::sustain:     return hybrid.queueSustain (e.manual, e.data2 >= 64, e.sampleOffset);
        case AdapterEventType::allNotesOff:
        case AdapterEventType::allSoundOff: return hybrid.queueAllNotesOff (e.manual, e.sampleOffset);
        default:                            return false;
    }
}

// A note for the lower manual or the pedal is counted as ignored and reported as handled, so that
// it is not counted as rejected too. Upper-manual events share the pipe path, where the
// queueActive calls choose the engine.
bool SolmeaOrganLayerProcessor::dispatchTransistorEvent (const AdapterEvent& e) noexcept
{
    if (! activeFamilySupportsManual (e.manual))
    {
        ++ignoredChannelEvents;
        return true;
    }

    return dispatchPipeEvent (e);
}

bool SolmeaOrganLayerProcessor::dispatchPipeEvent (const AdapterEvent& e) noexcept
{
    switch (e.type)
    {
        case AdapterEventType::noteOn:      return dispatchExternalSustainNoteOn (e);
        case AdapterEventType::noteOff:     return dispatchExternalSustainNoteOff (e);
        case AdapterEventType::sustain:     return dispatchExternalSustain (e);
        case AdapterEventType::allNotesOff:
        case AdapterEventType::allSoundOff: return dispatchExternalAllNotesOff (e);
        default:                            return false;
    }
}

bool SolmeaOrganLayerProcessor::dispatchExternalSustainNoteOn (const AdapterEvent& e) noexcept
{
    auto& s = externalSustain[manualIndex (e.manual)];
    s.keyDown[e.data1] = 1;
    // A key struck again under the pedal belongs to the finger once more. With the flag left set,
    // a lifted pedal would depend on keyDown alone to spare it.
    s.heldBySustain[e.data1] = 0;
    return queueActiveNoteOn (e.manual, e.data1, e.data2, e.sampleOffset);
}

bool SolmeaOrganLayerProcessor::dispatchExternalSustainNoteOff (const AdapterEvent& e) noexcept
{
    auto& s = externalSustain[manualIndex (e.manual)];
    s.keyDown[e.data1] = 0;

    // The engine is not told about this release. If key 60 is let go with the pedal down, it keeps
    // sounding and is marked; dispatchExternalSustain sends its note-off when the pedal comes up.
    if (s.pedalDown)
    {
        s.heldBySustain[e.data1] = 1;
        return true;
    }

    s.heldBySustain[e.data1] = 0;
    return queueActiveNoteOff (e.manual, e.data1, e.sampleOffset);
}

bool SolmeaOrganLayerProcessor::dispatchExternalSustain (const AdapterEvent& e) noexcept
{
    auto& s = externalSustain[manualIndex (e.manual)];
    const bool down = e.data2 >= 64;

    // Continuous pedals send many values; 70 followed by 90 is no change, and just a crossing of
    // 64 goes further.
    if (s.pedalDown == down)
        return true;

    s.pedalDown = down;

    if (down)
        return true;

    bool allAccepted = true;

    for (int note = 0; note < 128; ++note)
    {
        if (s.heldBySustain[note] != 0 && s.keyDown[note] == 0)
        {
            s.heldBySustain[note] = 0;
            // The call stands before the && so that each held note is still released after an
            // earlier one was refused.
            allAccepted = queueActiveNoteOff (e.manual, note, e.sampleOffset) && allAccepted;
        }
    }

    return allAccepted;
}

// Also treats the pedal as up: note-offs that follow go straight to the engine until a sustain
// value of 64 or more arrives.
bool SolmeaOrganLayerProcessor::dispatchExternalAllNotesOff (const AdapterEvent& e) noexcept
{
    auto& s = externalSustain[manualIndex (e.manual)];
    std::memset (s.keyDown, 0, sizeof s.keyDown);
    std::memset (s.heldBySustain, 0, sizeof s.heldBySustain);
    s.pedalDown = false;
    return queueActiveAllNotesOff (e.manual, e.sampleOffset);
}

// Serves the two families without sustain input; the others return false because their events go
// to their own queues. The transistor call drops the manual, since dispatchTransistorEvent has let
// just the upper one through.
bool SolmeaOrganLayerProcessor::queueActiveNoteOn (Manual manual, int note, int velocity, std::uint32_t offset) noexcept
{
    switch (activeFamily())
    {
        case SolmeaOrganFamily::pipe:       return pipe.queueNoteOn (pipeManual (manual), note, velocity, offset);
        case SolmeaOrganFamily::transistor: return transistor.queueUpperNoteOn (note, velocity, offset);
        default:                            return false;
    }
}

bool SolmeaOrganLayerProcessor::queueActiveNoteOff (Manual manual, int note, std::uint32_t offset) noexcept
{
    switch (activeFamily())
    {
        case SolmeaOrganFamily::pipe:       return pipe.queueNoteOff (pipeManual (manual), note, offset);
        case SolmeaOrganFamily::transistor: return transistor.queueUpperNoteOff (note, offset);
        default:                            return false;
    }
}

bool SolmeaOrganLayerProcessor::queueActiveAllNotesOff (Manual manual, std::uint32_t offset) noexcept
{
    switch (activeFamily())
    {
        case SolmeaOrganFamily::pipe:       return pipe.queueAllNotesOff (pipeManual (manual), offset);
        case SolmeaOrganFamily::transistor: return transistor.queueUpperAllNotesOff (offset);
        default:                            return false;
    }
}

bool SolmeaOrganLayerProcessor::activeFamilySupportsManual (Manual manual) const noexcept
{
    if (! validManual (manual))
        return false;

    return ! (activeFamily() == SolmeaOrganFamily::transistor && manual != Manual::upper);
}

} // namespace solmeaorgan

/*
 * Folds MIDI messages into per-note channel words that other threads can read at any moment.
 * Per-channel messages go through observe and touch one bit; observeHost handles pedal, controller
 * reset and note-clearing messages for all channels itself and hands the rest to observe. A
 * note-off drops the held bit at once, but the sounding bit goes only when that channel's sustain
 * is up, otherwise when the sustain is released.
 */
#include "model/PianoVisualState.h"

namespace
{
    constexpr int sustainController = 64;
    constexpr int allSoundOffController = 120;
    constexpr int resetAllControllers = 121;
    constexpr int allNotesOffController = 123;

    bool isNoteClearing (const juce::MidiMessage& m) noexcept
    {
        if (! m.isController())
            return false;

        const int n = m.getControllerNumber();
        return n == allNotesOffController || n == allSoundOffController;
    }
}

PianoVisualState::PianoVisualState() noexcept
{
    for (int n = 0; n < numNotes; ++n)
    {
        heldChannels[n].store (0);
        soundingChannels[n].store (0);
        strikeCount[n].store (0);
    }
}

bool PianoVisualState::isHeld (int note) const noexcept
{
    return note >= 0 && note < numNotes && heldChannels[note].load() != 0;
}

bool PianoVisualState::isSounding (int note) const noexcept
{
    return note >= 0 && note < numNotes && soundingChannels[note].load() != 0;
}

//==============================================================================
void PianoVisualState::observe (const juce::MidiMessage& m) noexcept
{
    const int channel = m.getChannel();

    if (channel < 1 || channel > 16)
        return;

    // Channel 10, for example, gives 1 << 9 = 0x200.
    const uint32_t bit = 1u << (channel - 1);

    // The two flags belong together: a note-on with velocity 0 is refused here and taken as a
    // note-off below, so it never counts as a strike.
    if (m.isNoteOn (false))
    {
        noteOn (m.getNoteNumber(), bit);
        return;
    }

    if (m.isNoteOff (true))
    {
        noteOff (m.getNoteNumber(), bit);
        return;
    }

    if (! m.isController())
        return;

    const int number = m.getControllerNumber();

    if (number == sustainController)
    {
        if (m.getControllerValue() >= 64)
            sustainChannels.fetch_or (bit);
        else
            releaseChannelSustain (bit);
    }
    else if (number == resetAllControllers)
    {
        // Lifts the pedal only; keys still down stay held and sounding.
        releaseChannelSustain (bit);
    }
    else if (number == allNotesOffController || number == allSoundOffController)
    {
        clearChannel (bit);
    }
}

void PianoVisualState::observeHost (const juce::MidiMessage& m, bool invertPedal) noexcept
{
    if (m.isController())
    {
        const int number = m.getControllerNumber();

        if (number == sustainController)
        {
            // With inversion, value 0 gives false != true, so the pedal is down, and value 127
            // means up.
            hostPedalDown.store ((m.getControllerValue() >= 64) != invertPedal);
            reevaluateSustain();
            return;
        }

        if (number == resetAllControllers)
        {
            // Stored as up whatever invertPedal says; a set latch still keeps the sustain down in
            // the re-evaluation.
            hostPedalDown.store (false);
            reevaluateSustain();
            return;
        }

        if (isNoteClearing (m))
        {
            clearAll();
            return;
        }
    }

    observe (m);
}

void PianoVisualState::applySustainLatch (bool latched) noexcept
{
    sustainLatched.store (latched);
    reevaluateSustain();
}

void PianoVisualState::clearAll() noexcept
{
    // Sounding before held: a note-on racing on another thread then ends up at worst sounding without being held
    // (a hint that goes with its note-off), never held without sounding.
    for (int n = 0; n < numNotes; ++n)
    {
        soundingChannels[n].store (0);
        heldChannels[n].store (0);
    }

    sustainChannels.store (0);
    hostPedalDown.store (false);
}

//==============================================================================
void PianoVisualState::noteOn (int note, uint32_t bit) noexcept
{
    if (note < 0 || note >= numNotes)
        return;

    // Held is set before sounding. A silenceUnheld running at the same time then either sees the
    // new held bit or has its AND followed by the OR below.
    heldChannels[note].fetch_or (bit);
    soundingChannels[note].fetch_or (bit);
    strikeCount[note].fetch_add (1);
}

void PianoVisualState::noteOff (int note, uint32_t bit) noexcept
{
    if (note < 0 || note >= numNotes)
        return;

    // Must come before the sustain test and silenceUnheld, which spares every bit still held.
    heldChannels[note].fetch_and (~bit);

    if ((sustainChannels.load() & bit) != 0)
        return;

    silenceUnheld (note, bit);
}

void PianoVisualState::releaseChannelSustain (uint32_t bit) noexcept
{
    // Sustain bit first, then the held words; noteOff goes the opposite way round. Whichever
    // thread comes second sees the other's change, so a key released during the pedal lift is
    // silenced by at least one of them.
    sustainChannels.fetch_and (~bit);

    for (int n = 0; n < numNotes; ++n)
        if ((heldChannels[n].load() & bit) == 0)
            silenceUnheld (n, bit);
}

void PianoVisualState::clearChannel (uint32_t bit) noexcept
{
    for (int n = 0; n < numNotes; ++n)
    {
        // Sounding before held, for the same reason as in clearAll.
        soundingChannels[n].fetch_and (~bit);
        heldChannels[n].fetch_and (~bit);
    }
}

void PianoVisualState::reevaluateSustain() noexcept
{
    // Pedal and latch are combined, so lifting one keeps the sustain while the other is on. The
    // result is all channels or none and replaces bits that observe set for single channels.
    const uint32_t target = (hostPedalDown.load() || sustainLatched.load()) ? allChannels : 0u;

    // Repeated pedal values that change nothing end here, without a pass over the notes.
    if (sustainChannels.load() == target)
        return;

    const uint32_t old = sustainChannels.exchange (target);

    if (target == 0 && old != 0)
        for (int n = 0; n < numNotes; ++n)
            silenceUnheld (n, allChannels);
}

void PianoVisualState::silenceUnheld (int note, uint32_t mask) noexcept
{
    // Bits outside the mask and held bits survive: sounding 0x3, held 0x1 and mask 0xffff leave
    // 0x1.
    soundingChannels[note].fetch_and (~mask | heldChannels[note].load());

    // A key pressed on the other writer between the read above and the AND would otherwise stay held without
    // sounding until it is played again, and the chord caption would lose it.
    if (const uint32_t held = heldChannels[note].load() & mask; held != 0)
        soundingChannels[note].fetch_or (held);
}

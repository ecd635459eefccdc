#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

/** Which keys are down, which notes still sound, where the sustain is down and how often each key was struck,
    recorded without locks so that keyboards can be drawn while they are played.

    Writers are the MIDI input thread and the audio thread (each operation is a handful of atomic read-modify-writes
    and at most one pass over the 128 notes: no allocation, no lock, no wait). Readers (message thread, OpenGL
    render thread) load single words directly and treat what they see as a display hint: there is no snapshot
    across words.

    Bit c-1 of a channel word stands for MIDI channel c (1..16); the upper 16 bits are always 0. For every note the
    sounding word contains every bit of the held word once the writers are quiet, even when two writers race: each
    operation that takes bits out of a sounding word puts the bits that are held at that moment back afterwards,
    and a reset clears the sounding words before the held ones.

    The main instance is shared by the main component, the note monitor and the recording studio; every layer
    engine has its own. Both are held through shared pointers, so the last holder frees them. */
struct PianoVisualState
{
    static constexpr int numNotes = 128;
    static constexpr uint32_t allChannels = 0xffffu;

    PianoVisualState() noexcept;

    /** Any thread (real-time safe). Bit c-1 set while the key is down on channel c. */
    std::atomic<uint32_t> heldChannels[numNotes];
    /** Any thread (real-time safe). Bit c-1 set while the note sounds on channel c: held, or released while that
        channel's sustain was down. */
    std::atomic<uint32_t> soundingChannels[numNotes];
    /** Any thread (real-time safe). Bit c-1 set while channel c's sustain is down; 0xffff is all channels. */
    std::atomic<uint32_t> sustainChannels { 0 };
    /** Any thread (real-time safe). One more on every note-on of the note, on any channel; never reset, wraps. */
    std::atomic<int32_t> strikeCount[numNotes];
    /** Any thread (real-time safe). The engine-side pedal, after pedal inversion. */
    std::atomic<bool> hostPedalDown { false };
    /** Any thread (real-time safe). The live engine's global sustain; while set the sustain stays down everywhere. */
    std::atomic<bool> sustainLatched { false };

    /** Any thread (real-time safe). One MIDI message with per-channel rules (keys played on a keyboard or the
        screen). System messages change nothing. */
    void observe (const juce::MidiMessage& message) noexcept;

    /** Any thread (real-time safe). One message of the engine-side stream, where the sustain pedal acts on all
        channels at once; `invertPedal` is the engine's pedal-inversion switch. */
    void observeHost (const juce::MidiMessage& message, bool invertPedal) noexcept;

    /** Any thread (real-time safe). Stores the latch and re-evaluates the sustain. */
    void applySustainLatch (bool latched) noexcept;

    /** Any thread (real-time safe). Forgets held and sounding notes, the sustain and the host pedal; the strike
        counts and the latch stay, so that a reader does not see a strike on every key after a reset. */
    void clearAll() noexcept;

    /** Any thread. Whether any channel of the note is down, or sounds. */
    bool isHeld (int note) const noexcept;
    bool isSounding (int note) const noexcept;

private:
    void noteOn (int note, uint32_t bit) noexcept;
    void noteOff (int note, uint32_t bit) noexcept;
    void releaseChannelSustain (uint32_t bit) noexcept;
    void clearChannel (uint32_t bit) noexcept;
    void reevaluateSustain() noexcept;
    /** Takes the bits of `mask` out of the note's sounding word, except those held, then puts back what is held
        of `mask` now (a note-on on another thread may have landed between the two reads). */
    void silenceUnheld (int note, uint32_t mask) noexcept;

    PianoVisualState (const PianoVisualState&) = delete;
    PianoVisualState& operator= (const PianoVisualState&) = delete;
};

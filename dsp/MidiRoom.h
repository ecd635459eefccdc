#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace belvarion::realtime
{

/** Writes over memory the audio thread will fill, once, before it does. The allocator hands out room that is not
    yet the process's own until it is first written (a fresh stretch of the heap, a new mapping, pages known to be
    zero): the first pedal broadcast or panic that reached such a page took a page fault on the audio thread, and a
    fault sleeps while another thread of the program maps or frees memory. Not for the audio thread. */
inline void touchMemory (void* data, size_t bytes) noexcept
{
    if (data != nullptr && bytes > 0)
        std::memset (data, 0, bytes);
}

/** Reserves room for `bytes` of events in a buffer the audio thread fills, and writes over all of the room once
    (see touchMemory). Leaves the buffer empty. Not for the audio thread. */
inline void reserveMidiRoom (juce::MidiBuffer& buffer, int bytes)
{
    buffer.clear();
    buffer.ensureSize ((size_t) std::max (0, bytes));
    touchMemory (buffer.data.begin(), (size_t) std::max (0, bytes));
}

} // namespace belvarion::realtime

#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace belvarion
{

/** The process-wide count of the notes that entered the program: every note-on with velocity above 0 and every
    note-off (a note-on with velocity 0 included), per MIDI channel and key. The MIDI input road writes it; each
    layer engine compares it with what its own blocks saw to repair note-offs that never reached it.

    Lock-free: the writer stores the time, then raises the revision, then the counter, all atomically, so a reader
    that sees the same revision before and after a scan knows no event arrived during it. */
class HostKeyLedger
{
public:
    static constexpr int numKeys = 16 * 128;

    /** The program's ledger. Any thread. */
    static HostKeyLedger& app() noexcept;

    /** Index of (channel 1..16, note 0..127), or −1 out of range. */
    static int indexOf (int channel, int note) noexcept
    {
        return channel >= 1 && channel <= 16 && note >= 0 && note <= 127 ? (channel - 1) * 128 + note : -1;
    }

    /** Counts one note event at time `nowMs` (the framework's millisecond counter). Any thread, one writer at a
        time (the MIDI input road). Out-of-range events are ignored. */
    void record (int channel, int note, bool noteOff, uint32_t nowMs) noexcept;

    /** Counts one raw MIDI message when it is a note-on or note-off; other messages are ignored. */
    void recordMessage (const uint8_t* data, int size, uint32_t nowMs) noexcept;

    std::array<std::atomic<uint32_t>, numKeys> noteOnCounts {};
    std::array<std::atomic<uint32_t>, numKeys> noteOffCounts {};
    std::atomic<uint32_t> revision { 0 };
    std::atomic<uint32_t> lastEventMs { 0 };
};

} // namespace belvarion

/*
 * Counts note events per channel and key in atomics: recordMessage filters and decodes raw MIDI,
 * then record does the counting.
 */
#include "engine/realtime/HostKeyLedger.h"

namespace belvarion
{

HostKeyLedger& HostKeyLedger::app() noexcept
{
    static HostKeyLedger ledger;
    return ledger;
}

void HostKeyLedger::record (int channel, int note, bool noteOff, uint32_t nowMs) noexcept
{
    const int index = indexOf (channel, note);

    // Channel 2, note 60 gives index 188; a note byte above 127 gives −1 and leaves time and
    // revision untouched.
    if (index < 0)
        return;

    lastEventMs.store (nowMs);
    revision.fetch_add (1);
    (noteOff ? noteOffCounts : noteOnCounts)[(size_t) index].fetch_add (1);
}

void HostKeyLedger::recordMessage (const uint8_t* data, int size, uint32_t nowMs) noexcept
{
    if (data == nullptr || size < 3)
        return;

    const int type = data[0] & 0xF0;

    if (type != 0x80 && type != 0x90)
        return;

    const bool off = type == 0x80 || data[2] == 0;
    record ((data[0] & 0x0F) + 1, data[1], off, nowMs);
}

} // namespace belvarion

#pragma once

// The organ engines' fixed event queues: each block's events stay sorted by sample offset as they arrive.

namespace solmeaorgan
{

/** Inserts `e` among the first `count` events of `queue` (already sorted by `sampleOffset`) after every event at the
    same or an earlier offset, so events at one offset keep their arrival order, and counts it. The caller has
    checked that the queue has room. Audio thread; no allocation. */
template <typename Event, typename Count>
void insertByOffset (Event* queue, Count& count, const Event& e) noexcept
{
    auto pos = count;

    while (pos > 0 && queue[pos - 1].sampleOffset > e.sampleOffset)
    {
        queue[pos] = queue[pos - 1];
        --pos;
    }

    queue[pos] = e;
    ++count;
}

} // namespace solmeaorgan

#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace belvarion::audiohost
{

/** The audio dropouts of a device run, each counted once whoever reports it.

    A dropout shows in two ways, alone or together: the program's callback did not finish a block within the time
    the block lasts (a callback overrun), and the driver counts an xrun. The same dropout usually shows in both,
    the driver's report coming later, on the driver's own thread, a block or several after the late block; and a
    driver counts dropouts of its own too (another program on the same sound server, the server itself), with no
    overrun of ours. So an overrun and a driver xrun that come within `matchSeconds` of each other, in either order,
    are one dropout; each report pairs with at most one of the other kind, the earliest one still waiting.

    Thread contract: `start` runs at the device start, while no block runs; `blockEnded` on the audio thread, once
    per block; the counts are read from any thread. Nothing here allocates, locks or logs. */
class DropoutCounter
{
public:
    /** How far apart an overrun and the driver's xrun may be to be one dropout. */
    static constexpr double matchSeconds = 0.25;
    /** Reports waiting for their pair; a burst beyond that pairs its oldest reports with nothing. */
    static constexpr int maxWaiting = 16;

    /** A device run starts at `sampleRate`, its driver having counted `driverXruns` so far (negative: the driver
        does not count). Every count starts again from 0. */
    void start (double sampleRate, int driverXruns) noexcept;

    /** One block of `numSamples` ended; `callbackOverran` when it took longer than it lasts; `driverXruns` is what
        the driver has counted by now (negative: it does not count). Audio thread. */
    void blockEnded (int numSamples, bool callbackOverran, int driverXruns) noexcept;

    /** Any thread. The dropouts since the start, each once. */
    int dropouts() const noexcept { return dropoutCount.load (std::memory_order_relaxed); }
    /** Any thread. The xruns the driver counted since the start, as the blocks read them. */
    int driverXruns() const noexcept { return driverCount.load (std::memory_order_relaxed); }
    /** Any thread. The blocks whose callback overran since the start. */
    int callbackOverruns() const noexcept { return overrunCount.load (std::memory_order_relaxed); }

private:
    /** Reports of one kind that wait for a report of the other kind: the sample positions where they came, oldest
        first. */
    struct Waiting
    {
        std::array<int64_t, maxWaiting> at {};
        int first = 0, size = 0;

        void clear() noexcept { first = size = 0; }
        void forgetOlderThan (int64_t position) noexcept;
        bool takeOne() noexcept;
        void add (int64_t position) noexcept;
    };

    /** A report of one kind: paired with a waiting one of the other kind, or a new dropout that waits itself. */
    void report (Waiting& otherKind, Waiting& ownKind) noexcept;

    // The audio thread's, and `start`'s while no block runs.
    int64_t position = 0, window = 0;
    int lastDriverXruns = -1;
    Waiting waitingOverruns, waitingDriverXruns;

    std::atomic<int> dropoutCount { 0 }, driverCount { 0 }, overrunCount { 0 };
};

} // namespace belvarion::audiohost

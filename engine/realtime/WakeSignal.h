#pragma once

#include <semaphore.h>

#include <cerrno>
#include <ctime>

/** Wakes a waiting thread from the audio thread without a lock: a POSIX semaphore, whose post is one atomic
    operation and a futex wake (a framework thread's notify takes a mutex, which the audio thread must never do).
    Posts while nobody waits are kept, so a wake is never lost; the waiter may see a spurious one and looks again. */
class BelvarionWakeSignal
{
public:
    BelvarionWakeSignal() noexcept { ::sem_init (&semaphore, 0, 0); }
    ~BelvarionWakeSignal() { ::sem_destroy (&semaphore); }

    /** Any thread, audio thread included. Lock-free. */
    void post() noexcept { ::sem_post (&semaphore); }

    /** The waiting thread only. Waits until a post, or `timeoutMs` (negative: no limit); true when posted. */
    bool wait (int timeoutMs) noexcept
    {
        if (timeoutMs < 0)
        {
            while (::sem_wait (&semaphore) != 0)
                if (errno != EINTR)
                    return false;

            return true;
        }

        timespec until {};
        ::clock_gettime (CLOCK_MONOTONIC, &until);
        until.tv_sec += timeoutMs / 1000;
        until.tv_nsec += (long) (timeoutMs % 1000) * 1000000L;

        if (until.tv_nsec >= 1000000000L)
        {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000L;
        }

        while (::sem_clockwait (&semaphore, CLOCK_MONOTONIC, &until) != 0)
            if (errno != EINTR)
                return false;

        return true;
    }

    BelvarionWakeSignal (const BelvarionWakeSignal&) = delete;
    BelvarionWakeSignal& operator= (const BelvarionWakeSignal&) = delete;

private:
    sem_t semaphore;
};

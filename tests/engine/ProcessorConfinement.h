#pragma once

// Confines the calling thread (and the threads it starts meanwhile) to the first processor it may run on, for
// the lifetime of the object; the thread's own set comes back afterwards.

#include <sched.h>

namespace belvarion::test
{

class ProcessorConfinement
{
public:
    ProcessorConfinement() noexcept
    {
        CPU_ZERO (&before);
        held = sched_getaffinity (0, sizeof before, &before) == 0;

        for (int c = 0; held && c < CPU_SETSIZE; ++c)
        {
            if (CPU_ISSET (c, &before))
            {
                cpu_set_t one;
                CPU_ZERO (&one);
                CPU_SET (c, &one);
                held = sched_setaffinity (0, sizeof one, &one) == 0;
                break;
            }
        }
    }

    ~ProcessorConfinement()
    {
        if (held)
            sched_setaffinity (0, sizeof before, &before);
    }

    /** True once the thread runs on one processor. */
    bool confined() const noexcept { return held; }

    /** The processors the thread could run on before. */
    int processorsBefore() const noexcept { return CPU_COUNT (&before); }

private:
    cpu_set_t before;
    bool held = false;
};

} // namespace belvarion::test

#pragma once

// What the processor can run, asked once. Code with a wide (AVX2) variant of a loop picks it at run time with this,
// so one program serves every x86-64 machine.

namespace belvarion::realtime
{
/** True when the processor runs AVX2 code. The first call asks the processor and the answer is kept; make that
    call off the audio thread (a constructor or a static initialiser), later calls only read. Any thread. */
inline bool processorHasAvx2() noexcept
{
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") != 0;
    }();
    return has;
#else
    return false;
#endif
}
} // namespace belvarion::realtime

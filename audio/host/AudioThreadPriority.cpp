#include "audio/host/AudioThreadPriority.h"

#if JUCE_LINUX
 #include <sched.h>
#endif

namespace belvarion::audiohost
{

namespace
{
    std::atomic<bool> liftDeviceThreads { false };
}

void setLiftDeviceThreads (bool lift) noexcept
{
    liftDeviceThreads.store (lift);
}

bool liftsDeviceThreads() noexcept
{
    return liftDeviceThreads.load (std::memory_order_relaxed);
}

AudioThreadScheduling raiseCallingThreadToRealtime() noexcept
{
#if JUCE_LINUX
    // The calling thread's own policy (id 0 is the caller): the kernel's call, not the thread library's, which
    // takes the thread descriptor's lock.
    const int policy = sched_getscheduler (0);

    if (policy == SCHED_FIFO || policy == SCHED_RR)
        return AudioThreadScheduling::alreadyRealtime;

    // Priority 9 of the framework's 0..10 scale, as the render workers start.
    const int low = std::max (0, sched_get_priority_min (SCHED_RR));
    const int high = std::max (1, sched_get_priority_max (SCHED_RR));
    sched_param param {};
    param.sched_priority = low + (high - low) * 9 / 10;

    return sched_setscheduler (0, SCHED_RR, &param) == 0 ? AudioThreadScheduling::raised
                                                         : AudioThreadScheduling::refused;
#else
    return AudioThreadScheduling::refused;
#endif
}

void touchCallingThreadStack (size_t bytes) noexcept
{
    // A frame of the whole size, written one byte per page through a volatile pointer the compiler cannot drop.
    constexpr size_t page = 4096;
    auto* frame = static_cast<volatile char*> (__builtin_alloca (bytes));

    for (size_t i = 0; i < bytes; i += page)
        frame[i] = 0;
}

juce::String audioThreadSchedulingLine (AudioThreadScheduling scheduling)
{
    switch (scheduling)
    {
        case AudioThreadScheduling::alreadyRealtime: return juce::String::fromUTF8 ("AUDIO: thread do dispositivo já em tempo real");
        case AudioThreadScheduling::raised:          return "AUDIO: thread do dispositivo passou a tempo real";
        case AudioThreadScheduling::refused:         return juce::String::fromUTF8 ("AUDIO: thread do dispositivo sem tempo real (sistema recusou); blocos podem atrasar com o processador ocupado");
        case AudioThreadScheduling::leftAsItIs:
        case AudioThreadScheduling::unknown:         break;
    }

    return {};
}

} // namespace belvarion::audiohost

#pragma once

/** Marks the stretches of work that run on the audio side: the device callback, a render worker while it runs a
    job, and the organ and pad renderers while they render. On such a thread nothing may allocate, free, lock a
    mutex or wait; the mark is what lets the test executables' trap see every such call, wherever it happens.

    The mark is a per-thread depth and costs one thread-local increment and decrement; it allocates nothing (a
    trivially initialised thread-local needs no guard). Any thread may use it, for itself only. */
namespace belvarion::realtime
{
    /** Depth of audio-side work on the calling thread. */
    inline int& audioSideDepth() noexcept
    {
        static thread_local int depth = 0;
        return depth;
    }

    /** True while the calling thread is inside audio-side work. */
    inline bool onAudioSide() noexcept { return audioSideDepth() > 0; }

    /** Marks the calling thread as audio-side for its lifetime (nests). */
    struct AudioSideScope
    {
        AudioSideScope() noexcept { ++audioSideDepth(); }
        ~AudioSideScope() noexcept { --audioSideDepth(); }

        AudioSideScope (const AudioSideScope&) = delete;
        AudioSideScope& operator= (const AudioSideScope&) = delete;
    };
}

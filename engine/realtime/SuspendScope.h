#pragma once

#include "dsp/BlockTimeRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace belvarion::engine
{

/** Suspends a processor's processing for a scope unless it already is suspended, and resumes it on every exit
    (an exception included) only when this scope suspended it. The device blocks at both ends carry the cause
    "content change" in the block times. Not the audio thread. */
class SuspendScope
{
public:
    explicit SuspendScope (juce::AudioProcessor& p) : processor (p), suspendedHere (! p.isSuspended())
    {
        markContentChange();

        if (suspendedHere)
            processor.suspendProcessing (true);
    }

    ~SuspendScope()
    {
        if (suspendedHere)
            processor.suspendProcessing (false);

        markContentChange();
    }

    SuspendScope (const SuspendScope&) = delete;
    SuspendScope& operator= (const SuspendScope&) = delete;

private:
    static void markContentChange() noexcept
    {
        belvarion::realtime::BlockTimeRecorder::program().mark (belvarion::realtime::BlockTimeRecorder::contentChange);
    }

    juce::AudioProcessor& processor;
    const bool suspendedHere;
};

} // namespace belvarion::engine

#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace belvarion::engine
{

/** Suspends a processor's processing for a scope unless it already is suspended, and resumes it on every exit
    (an exception included) only when this scope suspended it. Not the audio thread. */
class SuspendScope
{
public:
    explicit SuspendScope (juce::AudioProcessor& p) : processor (p), suspendedHere (! p.isSuspended())
    {
        if (suspendedHere)
            processor.suspendProcessing (true);
    }

    ~SuspendScope()
    {
        if (suspendedHere)
            processor.suspendProcessing (false);
    }

    SuspendScope (const SuspendScope&) = delete;
    SuspendScope& operator= (const SuspendScope&) = delete;

private:
    juce::AudioProcessor& processor;
    const bool suspendedHere;
};

} // namespace belvarion::engine

#include "dsp/FinalStereoOutputGuard.h"

namespace belvarion::fx
{

void logOutputGuardFailure (const char* utf8Text) noexcept
{
    // The failure happened because memory ran short; writing the line may fail the same way, and nothing may
    // escape into the device-start callback.
    try
    {
        juce::Logger::writeToLog ("AUDIO: " + juce::String::fromUTF8 (utf8Text));
    }
    catch (...)
    {
    }
}

} // namespace belvarion::fx

template class FinalStereoOutputGuard<StereoLookaheadLimiter>;

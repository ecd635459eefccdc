#pragma once

#include <atomic>
#include <cstdint>

namespace belvarion::audiohost
{

/** The output test of the audio page: one second of a 440 Hz sine at half full scale with a 100 ms linear rise and
    a 250 ms linear fall; a new start while it sounds fades it out over 5 ms and begins again. The message thread
    starts it with one store of 1 into `request`; everything else belongs to the audio thread (and to the device
    start and stop, which never overlap a block). */
struct DiagnosticTestTone
{
    /** Any thread stores 1; the audio thread takes it by exchange. */
    std::atomic<int32_t> request { 0 };

    double rate = 44100.0;
    double phaseIncrement = 2764.601535159018 / 44100.0;
    double phase = 0.0;
    int32_t lengthSamples = 44100;
    int32_t fadeInSamples = 4410;
    int32_t fadeOutSamples = 11025;
    int32_t cutFadeSamples = 221;
    int32_t position = 0;
    int32_t cutFadeRemaining = 0;
    bool playing = false;
    bool restartPending = false;

    /** Device start: the constants for a rate (44,100 Hz when it is not finite or outside 8,000 … 768,000 Hz) and
        nothing pending. */
    void prepare (double deviceRate) noexcept;

    /** Device stop: silent, nothing pending. */
    void clear() noexcept;

    /** Audio thread. Adds the tone into every non-null channel. */
    void processAdd (float* const* channels, int numChannels, int numSamples) noexcept;

private:
    void start() noexcept;
};

} // namespace belvarion::audiohost

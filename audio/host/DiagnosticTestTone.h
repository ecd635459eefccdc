#pragma once

#include <atomic>
#include <cstdint>

namespace belvarion::audiohost
{

/** The output test: one second of a 440 Hz sine with a 100 ms linear rise and a 250 ms linear fall; a new start
    while it sounds fades it out over 5 ms and begins again. The audio page's test plays it at half full scale; the
    stage test asks for a level a PA takes without a jump (`stageAmplitude`). The message thread starts it with one
    store of 1 into `request` (at the last level asked for, half scale unless `requestAt` said otherwise);
    everything else belongs to the audio thread (and to the device start and stop, which never overlap a block). */
struct DiagnosticTestTone
{
    /** The audio page's level: half full scale (−6 dBFS). */
    static constexpr float pageAmplitude = 0.5f;
    /** The stage test's level: −20 dBFS. */
    static constexpr float stageAmplitude = 0.1f;

    /** Any thread stores 1; the audio thread takes it by exchange. */
    std::atomic<int32_t> request { 0 };
    /** The peak level of the next start, 0..1; read by the audio thread when it takes the request. */
    std::atomic<float> requestedAmplitude { pageAmplitude };

    /** Any thread: a start at `amplitude` (clamped to 0..1). */
    void requestAt (float amplitude) noexcept
    {
        requestedAmplitude.store (amplitude > 0.0f ? (amplitude < 1.0f ? amplitude : 1.0f) : 0.0f);
        request.store (1);
    }

    double rate = 44100.0;
    double phaseIncrement = 2764.601535159018 / 44100.0;
    double phase = 0.0;
    int32_t lengthSamples = 44100;
    int32_t fadeInSamples = 4410;
    int32_t fadeOutSamples = 11025;
    int32_t cutFadeSamples = 221;
    int32_t position = 0;
    int32_t cutFadeRemaining = 0;
    /** The level of the tone that sounds (audio thread). */
    float amplitude = pageAmplitude;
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

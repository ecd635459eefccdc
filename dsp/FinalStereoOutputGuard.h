#pragma once

#include "dsp/StereoLookaheadLimiter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace belvarion::fx
{
    /** Writes "AUDIO: " and the reason a guard preparation failed to the log; never throws. */
    void logOutputGuardFailure (const char* utf8Text) noexcept;
}

/** The last processing applied to the device's output buffers, after the graph, the stems and the test tone and
    before the recording tap: one look-ahead limiter per pair of output channels (limiter i serves channels 2i and
    2i + 1), so that no output channel carries NaN, infinity or a sample above -1 dBFS, and channels the guard was
    not prepared for are silenced. While the guard is not prepared (before the first device start, after a stop
    or after a failed prepare) every processed block comes out silent rather than unguarded.

    prepare and release run from the device's start and stop notifications, process from the device callback;
    the device layer never overlaps them. No call throws: a preparation that runs out of memory leaves the guard
    unprepared (silent) and reports the failure. */
template <typename LimiterType>
class FinalStereoOutputGuard
{
public:
    static constexpr int maxChannels = 256;
    static constexpr int minBlockLength = 64;
    static constexpr int maxBlockLength = 8192;

    FinalStereoOutputGuard() = default;
    ~FinalStereoOutputGuard() = default;

    /** Device start (not the audio thread). Rebuilds one limiter per channel pair for the device's rate, buffer
        size and active output channel count. Returns false, and leaves the guard unprepared and silent, when the
        parameters are unusable or memory runs out; the reason is logged once ("AUDIO: " + reason, never throwing)
        and getLastError says it. */
    bool prepare (double sampleRate, int blockSize, int numChannels) noexcept
    {
        prepared.store (false);
        lastError = nullptr;

        try
        {
            limiters.clear();

            if (numChannels < 0 || numChannels > maxChannels || ! std::isfinite (sampleRate) || sampleRate < 8000.0)
                return fail ("Parâmetros do dispositivo de áudio inválidos para a proteção final de saída.");

            preparedChannels = numChannels;
            preparedBlockLength = juce::jlimit (minBlockLength, maxBlockLength, blockSize);
            scratch.setSize (2, preparedBlockLength, false, true, false);
            scratch.clear();

            const int pairs = (numChannels + 1) / 2;
            limiters.reserve ((size_t) pairs);

            for (int i = 0; i < pairs; ++i)
            {
                auto limiter = std::make_unique<LimiterType>();
                limiter->prepare (sampleRate, preparedBlockLength);
                limiters.push_back (std::move (limiter));
            }
        }
        catch (const std::bad_alloc&)
        {
            return fail ("Sem memória para preparar a proteção final de saída; a saída fica em silêncio.");
        }
        catch (...)
        {
            return fail ("Falha ao preparar a proteção final de saída; a saída fica em silêncio.");
        }

        prepared.store (true);
        return true;
    }

    /** Audio thread. Limits the device's output channels in place; true when every channel was covered by a
        limiter. Allocates nothing. */
    bool process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        if (numSamples <= 0)
            return true;

        if (numChannels < 0 || ! prepared.load (std::memory_order_acquire))
        {
            if (channels != nullptr && numChannels > 0)
                for (int c = 0; c < numChannels; ++c)
                    if (channels[c] != nullptr)
                        juce::FloatVectorOperations::clear (channels[c], numSamples);

            return false;
        }

        bool covered = true;

        for (int c = preparedChannels; c < numChannels; ++c)
        {
            covered = false;

            if (channels != nullptr && channels[c] != nullptr)
                juce::FloatVectorOperations::clear (channels[c], numSamples);
        }

        auto deviceChannel = [&] (int index) -> float*
        {
            if (channels == nullptr || index >= numChannels || index >= preparedChannels)
                return nullptr;

            return channels[index];
        };

        for (size_t i = 0; i < limiters.size(); ++i)
        {
            float* left = deviceChannel (2 * (int) i);
            float* right = deviceChannel (2 * (int) i + 1);

            for (int start = 0; start < numSamples; start += preparedBlockLength)
            {
                const int length = std::min (preparedBlockLength, numSamples - start);

                if (left != nullptr)
                    scratch.copyFrom (0, 0, left + start, length);
                else
                    scratch.clear (0, 0, length);

                if (right != nullptr)
                    scratch.copyFrom (1, 0, right + start, length);
                else
                    scratch.clear (1, 0, length);

                juce::AudioBuffer<float> pair (scratch.getArrayOfWritePointers(), 2, length);
                limiters[i]->process (pair);

                if (left != nullptr)
                    juce::FloatVectorOperations::copy (left + start, scratch.getReadPointer (0), length);

                if (right != nullptr)
                    juce::FloatVectorOperations::copy (right + start, scratch.getReadPointer (1), length);
            }
        }

        return covered;
    }

    /** Device stop (not the audio thread). Resets every limiter and leaves the guard unprepared, so that until the
        next prepare every processed block is silenced. */
    void release() noexcept
    {
        for (auto& limiter : limiters)
            limiter->reset();

        scratch.clear();
        prepared.store (false);
    }

    /** Any thread. */
    bool isPrepared() const noexcept { return prepared.load(); }

    /** Device start/stop thread. Why the last prepare failed, or an empty string after a success. */
    juce::String getLastError() const { return lastError != nullptr ? juce::String::fromUTF8 (lastError) : juce::String(); }

    /** Device start/stop thread. */
    int getNumLimiters() const noexcept { return (int) limiters.size(); }
    int getPreparedBlockLength() const noexcept { return preparedBlockLength; }
    int getPreparedChannelCount() const noexcept { return preparedChannels; }

private:
    bool fail (const char* text) noexcept
    {
        limiters.clear();
        preparedChannels = 0;
        lastError = text;
        belvarion::fx::logOutputGuardFailure (text);
        return false;
    }

    std::vector<std::unique_ptr<LimiterType>> limiters;
    juce::AudioBuffer<float> scratch;
    int preparedChannels = 0;
    int preparedBlockLength = minBlockLength;
    std::atomic<bool> prepared { false };
    const char* lastError = nullptr;

    JUCE_DECLARE_NON_COPYABLE (FinalStereoOutputGuard)
};

extern template class FinalStereoOutputGuard<StereoLookaheadLimiter>;

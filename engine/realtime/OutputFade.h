#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace belvarion::engine
{

/** The layer engine's whole output on its way through a scene change. A recall stops every sound of the engine;
    cut at once, a held note or a ringing tail would click through the speakers. So the output first falls to
    silence over the engine's short fade, stays silent while the change stops everything, and comes back once the
    stopped sources have settled, rising over the same short fade for whatever is played next.

    The block applies it to its output (audio thread: no allocation, lock or wait). The message thread asks for the
    fall, sees when the output is silent, and lets it come back while the engine does not process. Between two
    changes it costs the block one atomic exchange and one clock read. */
class OutputFade
{
public:
    /** The engine's short fade, the one a late sample stream fades its voice over. */
    static constexpr double fadeSeconds = 0.005;

    /** Preparation (message thread, the engine not processing): the output open, nothing pending. */
    void prepare (double sampleRate) noexcept
    {
        fadeSamples = std::max (1, (int) std::floor (fadeSeconds * sampleRate));
        phase = Phase::open;
        gain = 1.0f;
        holdRemaining = 0;
        fallRequested.store (false);
        silent.store (false);
    }

    /** Message thread. The next block starts the fall; `isSilent` says when it is over. */
    void requestFall() noexcept { fallRequested.store (true, std::memory_order_release); }

    /** Any thread. The output has fallen to silence and stays there until `comeBack`. */
    bool isSilent() const noexcept { return silent.load (std::memory_order_acquire); }

    /** Message thread, while the engine does not process: a fall not begun yet is forgotten, and the output comes
        back after one short fade of silence (what was just stopped settles there), rising over the next. */
    void comeBack() noexcept
    {
        fallRequested.store (false);
        silent.store (false);
        phase = Phase::holding;
        gain = 0.0f;
        holdRemaining = fadeSamples;
    }

    /** Any thread. Milliseconds since the last block began, or a large number before the first. */
    double millisecondsSinceLastBlock() const noexcept
    {
        const auto last = lastBlockTicks.load (std::memory_order_relaxed);

        if (last == 0)
            return 1.0e9;

        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - last) * 1000.0;
    }

    /** Any thread. How long the last block lasts at its rate, in milliseconds (0 before the first). */
    double lastBlockMilliseconds() const noexcept { return lastBlockMs.load (std::memory_order_relaxed); }

    /** Audio thread. Notes that a block of `numSamples` at `sampleRate` runs; call once per processed block. */
    void blockBegins (int numSamples, double sampleRate) noexcept
    {
        lastBlockTicks.store (juce::Time::getHighResolutionTicks(), std::memory_order_relaxed);
        lastBlockMs.store (sampleRate > 0.0 ? 1000.0 * numSamples / sampleRate : 0.0, std::memory_order_relaxed);
    }

    /** Audio thread. Applies the fade to the first `n` samples of every channel of `buffer`. */
    void apply (juce::AudioBuffer<float>& buffer, int n) noexcept
    {
        if (fallRequested.exchange (false, std::memory_order_acquire) && phase != Phase::silent)
            phase = Phase::falling;

        if (phase == Phase::open)
            return;

        const float step = 1.0f / (float) fadeSamples;
        int done = 0;

        while (done < n && phase != Phase::open)
        {
            const int left = n - done;

            switch (phase)
            {
                case Phase::falling:
                {
                    const int m = std::min (left, std::max (1, (int) std::ceil (gain / step)));
                    const float end = std::max (0.0f, gain - step * (float) m);
                    buffer.applyGainRamp (done, m, gain, end);
                    gain = end;
                    done += m;

                    if (gain <= 0.0f)
                    {
                        gain = 0.0f;
                        phase = Phase::silent;
                        silent.store (true, std::memory_order_release);
                    }

                    break;
                }

                case Phase::silent:
                    clear (buffer, done, left);
                    done = n;
                    break;

                case Phase::holding:
                {
                    const int m = std::min (left, holdRemaining);
                    clear (buffer, done, m);
                    holdRemaining -= m;
                    done += m;

                    if (holdRemaining <= 0)
                        phase = Phase::rising;

                    break;
                }

                case Phase::rising:
                {
                    const int m = std::min (left, std::max (1, (int) std::ceil ((1.0f - gain) / step)));
                    const float end = std::min (1.0f, gain + step * (float) m);
                    buffer.applyGainRamp (done, m, gain, end);
                    gain = end;
                    done += m;

                    if (gain >= 1.0f)
                    {
                        gain = 1.0f;
                        phase = Phase::open;
                    }

                    break;
                }

                case Phase::open:
                    break;
            }
        }
    }

private:
    static void clear (juce::AudioBuffer<float>& buffer, int start, int count) noexcept
    {
        if (count > 0)
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (c, start), count);
    }

    enum class Phase { open, falling, silent, holding, rising };

    // Audio thread (and the message thread while the engine does not process).
    Phase phase = Phase::open;
    float gain = 1.0f;
    int holdRemaining = 0;
    int fadeSamples = 240;

    std::atomic<bool> fallRequested { false };
    std::atomic<bool> silent { false };
    std::atomic<int64_t> lastBlockTicks { 0 };
    std::atomic<double> lastBlockMs { 0.0 };
};

} // namespace belvarion::engine

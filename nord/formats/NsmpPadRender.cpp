/*
 * Renders a seamless stereo loop by playing five transposed copies of the bank into scratch
 * buffers a little longer than the loop, then folding the surplus back over the start. Each voice
 * picks its own zone and sample through findZone and getSampleForZone, so voices may read
 * different recordings. `out` is written only after all voices are done, which is why a stopped or
 * empty render leaves it as it was. Normalising comes last, because the crossfade can change the
 * peak.
 */
#include "nord/formats/NsmpBank.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

namespace
{
    // `cents` detunes on top of `semitones`. In each row of the table the squares of the left and
    // right gains add up to about 1 (0.60 and 0.80 exactly), so panning a voice does not change
    // its power; `level` alone sets its loudness.
    struct PadVoice
    {
        int semitones;
        double cents;
        float level;
        float leftGain;
        float rightGain;
    };

    /** Five transposed, slightly detuned copies spread across the stereo field. */
    constexpr PadVoice padVoices[5] = {
        { -12, -4.0, 0.34f, 0.78f, 0.62f },
        { -5, 5.0, 0.26f, 0.55f, 0.83f },
        { 0, 0.0, 0.38f, 0.71f, 0.71f },
        { 7, -6.0, 0.24f, 0.84f, 0.54f },
        { 12, 6.0, 0.20f, 0.60f, 0.80f } };

    /** Longest loop a render accepts (about ten minutes at 192 kHz). */
    constexpr double maxPadFrames = 120000000.0;
}

bool NsmpBank::renderContinuousPadBuffer (juce::AudioBuffer<float>& out, double sampleRate, double seconds, int rootNote,
                                          const std::function<bool()>& shouldStop) const
{
    // The negated comparisons also reject NaN. The frame cap keeps the rounding and the later cast
    // to int in range.
    if (! loaded || ! (seconds >= 1.0) || ! (sampleRate >= 8000.0) || samples.empty()
        || seconds * sampleRate > maxPadFrames)
        return false;

    // Ten seconds at 44100 Hz give n = 441000, fade = 66150 and total = 507150. The limit of n / 3
    // keeps the fade inside the start of short loops.
    const auto n = (size_t) std::lround (seconds * sampleRate);
    const auto fade = std::min<size_t> (n / 3, (size_t) std::lround (1.5 * sampleRate));
    const auto total = n + fade;
    std::vector<float> left (total, 0.0f), right (total, 0.0f);
    bool rendered = false;

    for (const auto& voice : padVoices)
    {
        if (shouldStop != nullptr && shouldStop())
            return false;

        // Near the ends of the keyboard the voice moves to the last key: root 5 with -12 plays key
        // 0, not -7.
        const auto key = std::clamp (rootNote + voice.semitones, 0, 127);
        const auto* zone = findZone (key, 100);

        if (zone == nullptr)
            continue;

        const auto* sample = getSampleForZone (*zone);

        if (sample == nullptr || sample->numFrames < 16)
            continue;

        rendered = true;
        // Key 67 on a zone rooted at 60 with -6 cents is 6.94 semitones, a step of about 1.493
        // source frames at equal rates. A fixed-pitch zone keeps only the detune.
        const auto semitones = voice.cents / 100.0 + (zone->fixedPitch == 1 ? 0.0 : (double) (key - zone->rootKey));
        const auto step = sample->sampleRate / sampleRate * std::exp2 (semitones / 12.0);
        const auto g = getRecordingGain (*sample, key);
        const auto* srcLeft = sample->audio.getReadPointer (0);
        const auto* srcRight = sample->audio.getReadPointer (sample->numChannels >= 2 ? 1 : 0);
        const auto frames = sample->numFrames;
        const bool looped = sample->loopLength >= 16 && (int64_t) sample->loopStart + sample->loopLength <= frames;
        const auto loopEnd = (double) sample->loopStart + sample->loopLength;
        // Without a loop, the voice plays from frame 0 and then repeats the stretch from 25% to
        // 80% of the sample: with 1000 frames, position 800 returns to 250.
        const auto windowStart = 0.25 * frames;
        const auto windowLength = std::max (0.55 * frames, 16.0);
        const auto leftGain = voice.level * voice.leftGain * g;
        const auto rightGain = voice.level * voice.rightGain * g;
        double p = 0.0;

        for (size_t i = 0; i < total; ++i)
        {
            if (looped)
            {
                // One subtraction of whole loop lengths however far a steep step overshoots, then the plain rule.
                if (p >= loopEnd)
                    p -= sample->loopLength * std::floor ((p - sample->loopStart) / sample->loopLength);

                while (p >= loopEnd)
                    p -= sample->loopLength;
            }
            else if (p >= windowStart + windowLength)
            {
                p = std::fmod (p - windowStart, windowLength) + windowStart;
            }

            // The clamp matters for very short unlooped samples: 16 frames give a window from 4 to
            // 20, beyond the last frame, which is then held.
            const auto idx = std::clamp ((int) p, 0, frames - 1);
            auto next = std::min (idx + 1, frames - 1);

            // Interpolation across the loop end blends towards the loop's first frame, so the join
            // does not click.
            if (looped && idx + 1 >= (int) loopEnd)
                next = sample->loopStart;

            const auto frac = (float) (p - std::floor (p));
            const auto l = srcLeft[idx] + (srcLeft[next] - srcLeft[idx]) * frac;
            const auto r = srcRight[idx] + (srcRight[next] - srcRight[idx]) * frac;
            left[i] += l * leftGain;
            right[i] += r * rightGain;
            p += step;
        }
    }

    if (! rendered)
        return false;

    if ((size_t) out.getNumSamples() != n || out.getNumChannels() != 2)
        out.setSize (2, (int) n);

    std::copy (left.begin(), left.begin() + (ptrdiff_t) n, out.getWritePointer (0));
    std::copy (right.begin(), right.begin() + (ptrdiff_t) n, out.getWritePointer (1));

    // Fold the rendered tail over the start with an equal-power crossfade: frame 0 continues from frame n - 1.
    const float* tails[2] = { left.data() + n, right.data() + n };

    for (int c = 0; c < 2; ++c)
    {
        auto* o = out.getWritePointer (c);

        // At i = 0 the output is purely the tail's first frame, the one rendered right after frame
        // n - 1; the start then fades in as the tail fades out.
        for (size_t i = 0; i < fade; ++i)
        {
            const auto theta = 1.5707963267948966 * (double) i / (double) fade;
            o[i] = (float) (o[i] * std::sin (theta) + tails[c][i] * std::cos (theta));
        }
    }

    // One gain for both channels keeps the stereo balance; a nearly silent render is left alone
    // rather than divided by almost zero.
    const auto peak = std::max (out.getMagnitude (0, 0, (int) n), out.getMagnitude (1, 0, (int) n));

    if (peak > 0.00001f)
        out.applyGain (0.5f / peak);

    return true;
}

} // namespace belvarion::nord
